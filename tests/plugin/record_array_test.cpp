// RecordArray, in the test process (the frame library linked directly).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexo_plugin/record_array.hpp"
#include "vexo_plugin/records.hpp"

namespace {

using namespace vexo;
using namespace vexo::plugin;

// A kind and the record size in bytes expected for it.
struct KindSize {
    int kind;
    std::size_t size;
};

// Kinds are single bits from 1 to 2048, and the sizes are written as literals so that a changed
// record layout fails here. A new array already owns room for 10000 records before the first Add.
TEST(RecordArray, EveryKindHasItsRecordSize) {
    const KindSize table[] = {{1, 24},   {2, 20},    {4, 24},     {8, 8},    {16, 104},
                              {32, 8},   {64, 60},   {128, 76},   {256, 12}, {512, 524},
                              {1024, 36}, {2048, sizeof(AnimationRecord)}};
    for (const auto& [kind, size] : table) {
        RecordArray a(kind);
        EXPECT_TRUE(a.valid()) << kind;
        EXPECT_EQ(a.record_size(), size) << kind;
        EXPECT_EQ(RecordSizeOfKind(kind), size) << kind;
        EXPECT_EQ(a.capacity(), 10000) << kind;
        EXPECT_EQ(a.GetCount(), 0) << kind;
        EXPECT_NE(a.GetData(), nullptr) << kind;
    }
    // The animation record is the one whose size follows the pointer width: 56 bytes exactly when
    // pointers have 4 bytes.
    EXPECT_EQ(sizeof(AnimationRecord) == 56, sizeof(void*) == 4);
}

// Besides 0 and -1, the list has combinations of two valid bits (3 is 1 + 2, 2049 is 2048 + 1) and
// bits above the last kind. A kind must match exactly; sharing a bit with a valid one is not
// enough.
TEST(RecordArray, UnknownKindHoldsNoStorageAndRefusesEverything) {
    for (const int kind : {0, 3, -1, 4096, 2049, 1 << 30}) {
        RecordArray a(kind);
        EXPECT_FALSE(a.valid()) << kind;
        EXPECT_EQ(a.GetData(), nullptr) << kind;
        const PointRecord p{};
        EXPECT_FALSE(a.Add(&p)) << kind;
        EXPECT_THROW(a.AddOrThrow(p), std::bad_alloc) << kind;
        EXPECT_EQ(a.GetCount(), 0) << kind;
        // Release may be repeated, and may be called on an array that never had storage.
        a.Release();
        a.Release();
        EXPECT_EQ(a.GetData(), nullptr);
    }
}

TEST(RecordArray, GrowthAt10001KeepsTheFirst10000) {
    RecordArray a(kKindFaces);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(a.Add(FaceRecord{{i, i + 1, i + 2}, i, -i}));
    }
    // Kept for comparison only: growth moves the records, so an address taken from GetData must
    // not be used after an Add that may grow.
    const void* first_block = a.GetData();
    EXPECT_EQ(a.capacity(), 10000);
    ASSERT_TRUE(a.Add(FaceRecord{{-1, -2, -3}, 7, 8}));
    EXPECT_EQ(a.capacity(), 20000);
    EXPECT_EQ(a.GetCount(), 10001);
    EXPECT_NE(a.GetData(), first_block);
    const auto* f = static_cast<const FaceRecord*>(a.GetData());
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(f[i].point[0], i);
        ASSERT_EQ(f[i].point[2], i + 2);
        ASSERT_EQ(f[i].flags, i);
        ASSERT_EQ(f[i].colour, -i);
    }
    EXPECT_EQ(f[10000].point[1], -2);
    // Linear growth: the next step is 30000, not 40000.
    for (int i = 10001; i < 20001; ++i) ASSERT_TRUE(a.Add(FaceRecord{}));
    // The 20001st record no longer fits in 20000, which forces the second growth.
    EXPECT_EQ(a.capacity(), 30000);
}

// The check compares sizes, not types: a 20-byte face is refused by an array of 24-byte records,
// while a normal passes as a point.
TEST(RecordArray, TypedAddRefusesARecordOfAnotherSize) {
    RecordArray a(kKindPoints);
    EXPECT_FALSE(a.Add(FaceRecord{}));
    EXPECT_TRUE(a.Add(PointRecord{}));
    EXPECT_TRUE(a.Add(NormalRecord{}));  // kind 1 takes any 24-byte record
    EXPECT_EQ(a.GetCount(), 2);
}

// The untyped Add has no length argument, so the caller must supply a whole record, here 8 bytes.
TEST(RecordArray, AddCopiesRecordSizeBytes) {
    RecordArray a(kKind8);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(a.Add(bytes));
    EXPECT_EQ(std::memcmp(a.GetData(), bytes, 8), 0);
}

// A heap that fails from the n-th allocation on.
int g_allocations_left = 0;
// With g_allocations_left at 1, the first call gets a block and leaves 0; the second returns null
// and leaves -1. From then on it keeps failing until a test sets the counter again.
void* Limited(std::size_t bytes) { return g_allocations_left-- > 0 ? std::malloc(bytes) : nullptr; }
void Free(void* p) { std::free(p); }

// Installs a heap without a reallocate function. The heap setting is shared by all arrays, so
// TearDown must put the old one back; arrays local to a test body are destroyed before that and
// still release through Free.
class RecordArrayHeapFailure : public ::testing::Test {
protected:
    void SetUp() override { old_ = SetRecordArrayHeap({&Limited, &Free}); }
    void TearDown() override { SetRecordArrayHeap(old_); }
    RecordArrayHeap old_{};
};

TEST_F(RecordArrayHeapFailure, CreationFailureLeavesNoStorage) {
    g_allocations_left = 0;
    RecordArray a(kKindPoints);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_FALSE(a.Add(PointRecord{}));
}

// The single allocation goes to creation, so the array fills to 10000 and the growth for record
// 10001 fails. Add reports this with false, AddOrThrow with std::bad_alloc.
TEST_F(RecordArrayHeapFailure, GrowthFailureIsReportedAndKeepsTheRecords) {
    g_allocations_left = 1;
    RecordArray a(kKindBindings);
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(a.Add(BindingRecord{0, i, i}));
    EXPECT_FALSE(a.Add(BindingRecord{0, -1, -1}));
    EXPECT_THROW(a.AddOrThrow(BindingRecord{}), std::bad_alloc);
    EXPECT_EQ(a.GetCount(), 10000);
    EXPECT_EQ(a.capacity(), 10000);
    const auto* b = static_cast<const BindingRecord*>(a.GetData());
    EXPECT_EQ(b[9999].point, 9999);
}

// A heap whose reallocate is counted and fails once g_allocations_left runs out.
int g_reallocations = 0;
// Draws on the same budget as Limited and counts refused calls too. A refusal leaves the block at
// p untouched, so the array still owns it.
void* LimitedRealloc(void* p, std::size_t bytes) {
    ++g_reallocations;
    return g_allocations_left-- > 0 ? std::realloc(p, bytes) : nullptr;
}

TEST(RecordArrayReallocate, GrowthGoesThroughReallocateAndKeepsTheRecords) {
    const RecordArrayHeap old = SetRecordArrayHeap({&Limited, &Free, &LimitedRealloc});
    g_allocations_left = 3;  // creation and two growths
    g_reallocations = 0;
    {
        // Lives in an inner block so that it is destroyed before the old heap returns; otherwise
        // its block would be released by a different heap than the one that supplied it.
        RecordArray a(kKindBindings);
        for (int i = 0; i < 30000; ++i) ASSERT_TRUE(a.Add(BindingRecord{0, i, -i}));
        EXPECT_EQ(g_reallocations, 2);
        EXPECT_EQ(a.capacity(), 30000);
        EXPECT_FALSE(a.Add(BindingRecord{}));  // the third growth is refused
        EXPECT_EQ(g_reallocations, 3);
        EXPECT_EQ(a.GetCount(), 30000);
        EXPECT_EQ(a.capacity(), 30000);
        const auto* b = static_cast<const BindingRecord*>(a.GetData());
        for (int i = 0; i < 30000; ++i) {
            ASSERT_EQ(b[i].connection, i);
            ASSERT_EQ(b[i].point, -i);
        }
    }
    SetRecordArrayHeap(old);
}

// 25001 records round up to three steps of 10000. A null address is accepted only together with a
// count of 0.
TEST(RecordArray, AddRangeGrowsLikeSingleAdds) {
    RecordArray a(kKindBindings);
    ASSERT_TRUE(a.Add(BindingRecord{0, -1, -1}));
    std::vector<BindingRecord> more;
    for (int i = 0; i < 25000; ++i) more.push_back(BindingRecord{0, i, 2 * i});
    ASSERT_TRUE(a.AddRange(more.data(), more.size()));
    EXPECT_EQ(a.GetCount(), 25001);
    EXPECT_EQ(a.capacity(), 30000);  // +10000 at a time, never doubled
    ASSERT_TRUE(a.AddRange(nullptr, 0));
    EXPECT_FALSE(a.AddRange(nullptr, 1));
    EXPECT_EQ(a.GetCount(), 25001);
    const auto* b = static_cast<const BindingRecord*>(a.GetData());
    EXPECT_EQ(b[0].point, -1);
    for (int i = 0; i < 25000; ++i) ASSERT_EQ(b[i + 1].point, 2 * i);
}

// Bulk appends reach the capacity single Adds would, in one reallocation.
TEST(RecordArrayReallocate, ReserveAndAddEachGrowOnceToTheCapacityOfSingleAdds) {
    const RecordArrayHeap old = SetRecordArrayHeap({&Limited, &Free, &LimitedRealloc});
    g_allocations_left = 100;
    g_reallocations = 0;
    {
        RecordArray a(kKindBindings);
        ASSERT_TRUE(a.Add(BindingRecord{0, -1, -1}));
        // Reserve takes the number of records to add, not a total: 1 + 9999 just fits in 10000.
        ASSERT_TRUE(a.Reserve(9999));  // fits: nothing moves
        EXPECT_EQ(g_reallocations, 0);
        // 1 + 25000 needs 30000, reached by one reallocation where single Adds would take two. The
        // count stays at 1.
        ASSERT_TRUE(a.Reserve(25000));
        EXPECT_EQ(g_reallocations, 1);
        EXPECT_EQ(a.capacity(), 30000);  // +10000 at a time, never doubled
        EXPECT_EQ(a.GetCount(), 1);

        int next = 0;
        // Uses the room reserved above, so no reallocation happens. The callback fills each
        // record.
        ASSERT_TRUE(a.AddEach<BindingRecord>(25000, [&](BindingRecord& b) {
            EXPECT_EQ(b.reserved, 0);  // handed over value-initialised
            b.connection = next;
            b.point = 2 * next++;
        }));
        EXPECT_EQ(g_reallocations, 1);
        EXPECT_EQ(a.GetCount(), 25001);
        // 25001 + 10000 = 35001 passes 30000, hence one more step.
        ASSERT_TRUE(a.AddEach<BindingRecord>(10000, [](BindingRecord&) {}));
        EXPECT_EQ(g_reallocations, 2);
        EXPECT_EQ(a.capacity(), 40000);
        const auto* b = static_cast<const BindingRecord*>(a.GetData());
        EXPECT_EQ(b[0].point, -1);
        for (int i = 0; i < 25000; ++i) ASSERT_EQ(b[i + 1].point, 2 * i);
        // The first record of the second AddEach, whose callback wrote nothing, so it shows the
        // zero it started with.
        EXPECT_EQ(b[25001].point, 0);

        EXPECT_FALSE(a.AddEach<PointRecord>(1, [](PointRecord&) { ADD_FAILURE(); }));  // another size
        g_allocations_left = 0;
        EXPECT_FALSE(a.Reserve(20000));
        // 35001 + 20000 needs a growth the heap now refuses. Room is secured before any callback
        // runs, so a failure leaves no partly added records.
        EXPECT_FALSE(a.AddEach<BindingRecord>(20000, [](BindingRecord&) { ADD_FAILURE(); }));
        EXPECT_EQ(a.GetCount(), 35001);
        EXPECT_EQ(a.capacity(), 40000);
        EXPECT_FALSE(a.Reserve(static_cast<std::size_t>(INT32_MAX)));  // the count would overflow
    }
    SetRecordArrayHeap(old);
}

// A range goes in whole or not at all: 10001 records need a growth and add nothing, while 10000
// still fit in the room from creation.
TEST_F(RecordArrayHeapFailure, AddRangeThatCannotGrowAddsNothing) {
    g_allocations_left = 1;
    RecordArray a(kKindBindings);
    std::vector<BindingRecord> many(10001, BindingRecord{0, 7, 7});
    EXPECT_FALSE(a.AddRange(many.data(), many.size()));
    EXPECT_EQ(a.GetCount(), 0);
    ASSERT_TRUE(a.AddRange(many.data(), 10000));
    EXPECT_EQ(a.GetCount(), 10000);
}

// The source gives up its block and does not allocate another on a later Add, so it refuses
// records like an array whose creation failed.
TEST(RecordArray, MoveLeavesTheSourceEmpty) {
    RecordArray a(kKindObjects);
    ASSERT_TRUE(a.Add(ObjectRecord{}));
    RecordArray b(std::move(a));
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(a.GetData(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is the contract
    EXPECT_FALSE(a.Add(ObjectRecord{}));
}

}  // namespace
