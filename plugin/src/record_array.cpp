/*
 * Growable array of fixed-size records, held as raw bytes and copied with memcpy. The record size
 * is looked up once from the kind, and storage is taken, grown and released through one heap table
 * shared by all arrays. Null storage is the failed or emptied state: Reserve, Add and AddRange
 * then return false, and only assigning from another array brings storage back.
 */
#include "vexo_plugin/record_array.hpp"

#include <cstring>
#include <limits>
#include <utility>

#include "vexo_plugin/records.hpp"
#include "vexo_plugin/shared_heap.hpp"

namespace vexo::plugin {

namespace {

void* SharedAlloc(std::size_t bytes) { return shared_alloc(bytes); }
void SharedFree(void* block) { shared_free(block); }
void* SharedRealloc(void* block, std::size_t bytes) { return shared_realloc(block, bytes); }

constexpr RecordArrayHeap kSharedHeap{&SharedAlloc, &SharedFree, &SharedRealloc};
// Blocks are released through whichever table is current, not the one that allocated them, so swap
// heaps only while no array holds storage.
RecordArrayHeap g_heap = kSharedHeap;

// Bytes of `capacity` records, or 0 when the size does not fit.
std::size_t StorageBytes(int capacity, std::size_t record_size) {
    if (capacity <= 0 || record_size == 0) return 0;
    const auto n = static_cast<std::size_t>(capacity);
    if (n > std::numeric_limits<std::size_t>::max() / record_size) return 0;
    return n * record_size;
}

// Storage for `capacity` records, or null when the size does not fit or the heap refuses.
unsigned char* Allocate(int capacity, std::size_t record_size) {
    const std::size_t bytes = StorageBytes(capacity, record_size);
    return bytes == 0 ? nullptr : static_cast<unsigned char*>(g_heap.allocate(bytes));
}

// `storage` (old_capacity records) moved into a block of new_capacity records, its
// records kept; null with `storage` untouched on failure.
unsigned char* Grow(unsigned char* storage, int old_capacity, int new_capacity, std::size_t record_size) {
    // Works from capacities because the record count is not known here, so the copying path below
    // moves unused slots too. A reallocate hook must leave the old block valid when it returns
    // null, since the array goes on using it.
    const std::size_t bytes = StorageBytes(new_capacity, record_size);
    if (bytes == 0) return nullptr;
    if (g_heap.reallocate != nullptr) return static_cast<unsigned char*>(g_heap.reallocate(storage, bytes));
    auto* block = static_cast<unsigned char*>(g_heap.allocate(bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, storage, static_cast<std::size_t>(old_capacity) * record_size);
    g_heap.free(storage);
    return block;
}

}  // namespace

RecordArrayHeap SetRecordArrayHeap(RecordArrayHeap heap) noexcept {
    const RecordArrayHeap old = g_heap;
    // A table lacking allocate or free restores the shared heap; a missing reallocate is accepted
    // because Grow can allocate, copy and free instead.
    g_heap = heap.allocate != nullptr && heap.free != nullptr ? heap : kSharedHeap;
    return old;
}

RecordArray::RecordArray(int kind) noexcept : kind_(kind), record_size_(RecordSizeOfKind(kind)) {
    storage_ = Allocate(kInitialCapacity, record_size_);
    if (storage_ != nullptr) capacity_ = kInitialCapacity;
}

RecordArray::~RecordArray() { Release(); }

RecordArray::RecordArray(RecordArray&& other) noexcept
    : kind_(other.kind_),
      record_size_(other.record_size_),
      capacity_(std::exchange(other.capacity_, 0)),
      count_(std::exchange(other.count_, 0)),
      storage_(std::exchange(other.storage_, nullptr)) {}

RecordArray& RecordArray::operator=(RecordArray&& other) noexcept {
    if (this != &other) {
        // Frees the current block before its pointer is overwritten; the self-assignment test
        // keeps this from destroying the source.
        Release();
        kind_ = other.kind_;
        record_size_ = other.record_size_;
        capacity_ = std::exchange(other.capacity_, 0);
        count_ = std::exchange(other.count_, 0);
        storage_ = std::exchange(other.storage_, nullptr);
    }
    return *this;
}

bool RecordArray::Reserve(std::size_t n) noexcept {
    // n counts records beyond count_, not a total capacity. Comparing against the room left below
    // INT_MAX avoids overflow in the sum.
    if (storage_ == nullptr || n > static_cast<std::size_t>(std::numeric_limits<int>::max() - count_)) return false;
    const std::size_t needed = static_cast<std::size_t>(count_) + n;
    if (needed <= static_cast<std::size_t>(capacity_)) return true;
    // Rounds the shortfall up to whole growth steps: were kGrowth 8, needing 21 with capacity 10
    // gives (11 + 7) / 8 = 2 steps, so 26.
    const std::size_t steps = (needed - static_cast<std::size_t>(capacity_) + kGrowth - 1) / kGrowth;
    if (steps > static_cast<std::size_t>((std::numeric_limits<int>::max() - capacity_) / kGrowth)) return false;
    const int grown = capacity_ + static_cast<int>(steps) * kGrowth;
    unsigned char* block = Grow(storage_, capacity_, grown, record_size_);
    if (block == nullptr) return false;
    storage_ = block;
    capacity_ = grown;
    return true;
}

bool RecordArray::Add(const void* record) noexcept {
    if (storage_ == nullptr || record == nullptr) return false;
    if (count_ >= capacity_ && !GrowForOne()) return false;
    std::memcpy(storage_ + static_cast<std::size_t>(count_) * record_size_, record, record_size_);
    ++count_;
    return true;
}

bool RecordArray::AddRange(const void* records, std::size_t n) noexcept {
    if (storage_ == nullptr || (records == nullptr && n != 0)) return false;
    // May move the block, so records must not point into this array's own storage.
    if (!Reserve(n)) return false;
    if (n != 0) std::memcpy(storage_ + static_cast<std::size_t>(count_) * record_size_, records, n * record_size_);
    // The cast cannot truncate, as Reserve has already refused any n that would take the count
    // past INT_MAX.
    count_ += static_cast<int>(n);
    return true;
}

void RecordArray::Release() noexcept {
    if (storage_ != nullptr) g_heap.free(storage_);
    storage_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}

}  // namespace vexo::plugin
