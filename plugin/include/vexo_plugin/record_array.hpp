// RecordArray: the growable array in which importers and the point binder collect the
// records of one table before a set request hands it to the host.
//
// The kind code fixes the record size (table below). Storage is one block of
// capacity x record size bytes from the shared heap, records contiguous from its start;
// capacity is 10000 at creation and grows by 10000 (never doubling), the old records
// kept at the start of the grown block (the heap's reallocate moves it without a copy
// where it can). The first GetCount() records are the ones added,
// in order; everything behind them is unset.
//
//   kind  size  records             kind  size  records
//   1     24    point               128   76    (none built)
//   2     20    face                256   12    binding
//   4     24    (none built)        512   524   texture name
//   8     8     (none built)        1024  36    texture face
//   16    104   object              2048  sizeof(AnimationRecord): 56 on 32-bit targets,
//   32    8     (none built)                64 on 64-bit ones, where its two pointers widen
//   64    60    (none built)
//
// Refusals instead of undefined behaviour: a kind outside the table, or an allocation
// that fails, leaves the array without storage (valid() false): Add refuses and returns
// false, GetData returns null, GetCount 0, Release does nothing. A growth that fails
// returns false and keeps the records held so far. Single-threaded, like every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "vexo_plugin/record_catalogue.hpp"

namespace vexo::plugin {

// Where RecordArray storage comes from: the shared heap unless replaced. The seam lets a
// test make allocation fail; it is per library, like all frame state. `reallocate`
// (realloc's contract: contents kept, null with the block untouched on failure) lets a
// growth move a large block without copying it; without one, a growth allocates, copies
// and frees.
struct RecordArrayHeap {
    void* (*allocate)(std::size_t bytes);
    void (*free)(void* block);
    void* (*reallocate)(void* block, std::size_t bytes) = nullptr;
};
// Installs `heap` and returns the one it replaces; {nullptr, nullptr} restores the shared heap.
RecordArrayHeap SetRecordArrayHeap(RecordArrayHeap heap) noexcept;

class RecordArray {
public:
    static constexpr int kInitialCapacity = 10000;
    static constexpr int kGrowth = 10000;

    // Create(kind): count 0, capacity 10000, storage for 10000 records allocated at once.
    // Check valid(): a bad kind or a failed allocation leaves no storage.
    explicit RecordArray(int kind) noexcept;
    ~RecordArray();  // Release
    RecordArray(RecordArray&& other) noexcept;
    RecordArray& operator=(RecordArray&& other) noexcept;
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;

    bool valid() const noexcept { return storage_ != nullptr; }

    // Appends a copy of record-size bytes taken from `record`, growing the storage first
    // when it is full. False when the array has no storage or the growth failed (the
    // array is then unchanged).
    bool Add(const void* record) noexcept;

    // Typed form: the record type must have the kind's size (checked at run time: false).
    // Inline, so that building a table of many records copies each with a fixed size.
    template <class Record>
    bool Add(const Record& record) noexcept {
        if (sizeof(Record) != record_size_ || (count_ >= capacity_ && !GrowForOne())) return false;
        std::memcpy(storage_ + static_cast<std::size_t>(count_) * sizeof(Record), &record, sizeof(Record));
        ++count_;
        return true;
    }

    // Appends n records of the kind's size read one after another from `records`, as n
    // Adds would (to the same capacity), moving the storage at most once and copying them
    // in one go. False with nothing added when `records` is null (n > 0) or the storage
    // cannot grow enough.
    bool AddRange(const void* records, std::size_t n) noexcept;

    // Room for n more records: the capacity that n single Adds would reach (10000 more
    // at a time), grown in one move. False when the array has no storage or cannot grow
    // that far (it is then unchanged).
    bool Reserve(std::size_t n) noexcept;

    // Appends records written in place, at most n: write(slots) gets room for n records
    // of type Record, writes the first k of them and returns k (k <= n; the rest stays
    // unset); those k become the next records. Room is made as Reserve(n) would. False
    // with nothing added (write not called) where Reserve fails or Record is not of the
    // kind's size. write must not throw.
    template <class Record, class Write>
    bool Append(std::size_t n, Write&& write) noexcept {
        if (sizeof(Record) != record_size_ || !Reserve(n)) return false;
        void* slots = storage_ + static_cast<std::size_t>(count_) * sizeof(Record);
        const std::size_t written = write(static_cast<Record*>(slots));
        count_ += static_cast<int>(written < n ? written : n);
        return true;
    }

    // As Append, but throws std::bad_alloc where Append returns false.
    template <class Record, class Write>
    void AppendOrThrow(std::size_t n, Write&& write) {
        if (!Append<Record>(n, write)) throw std::bad_alloc();
    }

    // Appends n records written in place: each is value-initialised (zeroed) and handed to
    // fill(record), once per record, in order. As n Adds would, but growing at most once
    // and without a copy of each record. False with nothing added (fill not called) where
    // AddRange would fail. fill must not throw.
    template <class Record, class Fill>
    bool AddEach(std::size_t n, Fill&& fill) noexcept {
        return Append<Record>(n, [&](Record* out) {
            for (std::size_t i = 0; i < n; ++i) fill(*::new (static_cast<void*>(out + i)) Record{});
            return n;
        });
    }

    // As Add, but throws std::bad_alloc where Add returns false, so a run that cannot build
    // its table ends in the frame's failure message instead of sending a partial table.
    template <class Record>
    void AddOrThrow(const Record& record) {
        if (!Add(record)) throw std::bad_alloc();
    }

    int GetCount() const noexcept { return count_; }

    // Address of the first record (the first parameter of a set request); valid until an
    // Add that grows the storage, or Release. Null without storage.
    void* GetData() noexcept { return storage_; }
    const void* GetData() const noexcept { return storage_; }

    // Frees the storage; the array then holds nothing (count 0, no storage).
    void Release() noexcept;

    int kind() const noexcept { return kind_; }
    std::size_t record_size() const noexcept { return record_size_; }
    int capacity() const noexcept { return capacity_; }

private:
    // Grows a full storage by 10000 records; false without storage or when the growth
    // fails (the records held are then kept).
    bool GrowForOne() noexcept { return Reserve(1); }

    int kind_;
    std::size_t record_size_;
    int capacity_ = 0;
    int count_ = 0;
    unsigned char* storage_ = nullptr;
};

}  // namespace vexo::plugin
