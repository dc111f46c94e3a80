// The host core on its own, driven message by message as a backend's window would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vexo_host/core.hpp"
#include "vexo_plugin/shared_heap.hpp"

namespace {

using namespace vexo;
using host::Refusal;

// What ReturnData received, as a plug-in's frame would keep it.
struct Delivered {
    // Stays null until a delivery arrives; a test that receives a block here frees it with
    // shared_free.
    void* data = nullptr;
    // -1 means that nothing was delivered, which keeps it apart from a delivery of zero records.
    int count = -1;
};
// A file-wide variable because the callback takes no context argument; SetUp resets it before each
// HostCore test.
Delivered g_delivered;

// Passed to BeginRun as the delivery callback. It overwrites the previous delivery without freeing
// it, so a test releases g_delivered.data before it asks for another table.
int KeepDelivery(void* data, int count) {
    g_delivered = {data, count};
    return 1;
}

// Disowns each block it is asked about, so a refusal over ownership can be provoked with ordinary
// arrays.
bool NothingIsOurs(const void*) { return false; }

// Each test starts with its own core inside an open run, because requests are answered only
// between BeginRun and EndRun.
class HostCore : public ::testing::Test {
protected:
    void SetUp() override {
        g_delivered = {};
        core.BeginRun(&KeepDelivery, log);
    }
    LRESULT Send(unsigned code, WPARAM first = 0, LPARAM second = 0) { return core.Handle(code, first, second); }

    host::Core core;
    // Filled through the reference given to BeginRun; tests read it while the run is still open.
    host::RunResult log;
};

TEST_F(HostCore, GetDeliversACopyAndSetReplacesTheTable) {
    core.model().points = {PointRecord{1, 2, 3, 0, 0, 1}};
    ASSERT_EQ(Send(HM_GETPOINTS), 1);
    ASSERT_EQ(g_delivered.count, 1);
    EXPECT_EQ(static_cast<PointRecord*>(g_delivered.data)->z, 3.0f);
    // The delivered copy is a shared heap block that now belongs to the receiver, so it would leak
    // without this call.
    shared_free(g_delivered.data);

    const std::vector<FaceRecord> faces{{{0, 0, 0}, 1, 2}, {{0, 0, 0}, 3, 4}};
    EXPECT_EQ(Send(HM_SETFACES, reinterpret_cast<WPARAM>(faces.data()), 2), 1);
    EXPECT_EQ(core.model().faces.size(), 2u);
    ASSERT_EQ(log.requests.size(), 2u);
    EXPECT_EQ(log.requests[1].count, 2);
    EXPECT_FALSE(log.requests[1].refused);
}

// A refused request returns 0 and leaves its reason in the log entry it adds.
TEST_F(HostCore, EveryRefusalSaysWhy) {
    struct Case {
        unsigned code;
        WPARAM first;
        LPARAM second;
        Refusal why;
    };
    // A real record, so that the negative count is the only thing wrong with the second case.
    const FaceRecord face{};
    const Case cases[] = {
        {HM_SETFACES, 0, 3, Refusal::kMalformed},                                      // records without an array
        {HM_SETFACES, reinterpret_cast<WPARAM>(&face), -1, Refusal::kMalformed},       // negative count
        {1234, 0, 0, Refusal::kUnknown},                                               // connections are not set
        {1243, 0, 0, Refusal::kUnknown},                                               // texture names are not got
        {HM_COMMAND, 7, 0, Refusal::kUnknown},                                         // no such command
    };
    // The cases share one run, so back() picks the entry of the request just sent.
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.code, c.first, c.second), 0) << c.code;
        EXPECT_TRUE(log.requests.back().refused) << c.code;
        EXPECT_EQ(log.requests.back().refusal, c.why) << c.code;
    }
    // HM_GETFACES is otherwise answered, so the reason kOnPurpose can come only from this call.
    core.RefuseCode(HM_GETFACES);
    EXPECT_EQ(Send(HM_GETFACES), 0);
    EXPECT_EQ(log.requests.back().refusal, Refusal::kOnPurpose);
    EXPECT_EQ(g_delivered.count, -1) << "nothing delivered for a refused request";
}

TEST_F(HostCore, AnimationBlocksTheAllocatorDoesNotOwnAreRefused) {
    // Allocating and freeing stay those of the shared heap; only the ownership answer changes, so
    // the refusal hangs on it alone.
    core.SetAllocator({&shared_alloc, &shared_free, &NothingIsOurs});
    // Six floats make 24 bytes, the size the host tests allocate for one frame of one vertex.
    float vertices[6] = {};
    char extra[12] = {};
    AnimationRecord a{};
    a.frame_count = 1;
    a.vertex_count = 1;
    a.vertices = vertices;
    a.extra = extra;
    EXPECT_EQ(Send(HM_SETANIMATIONS, reinterpret_cast<WPARAM>(&a), 1), 0);
    EXPECT_EQ(log.requests.back().refusal, Refusal::kMalformed);
    EXPECT_EQ(core.model().animations.size(), 0u) << "the host would free blocks that are not its heap's";
}

TEST_F(HostCore, NothingIsAnsweredOutsideARun) {
    core.EndRun();
    EXPECT_EQ(Send(HM_GETPOINTS), 0);
    EXPECT_EQ(g_delivered.count, -1);
}

// The check at the end of a run names exactly what the checker names in the tables the
// run leaves, whether a table arrived in the run, arrived twice, or was there before.
TEST(HostCoreEndOfRun, ViolationsAreThoseOfTheTablesLeft) {
    const std::vector<PointRecord> three_points(3);
    const std::vector<FaceRecord> sound{{{0, 1, 2}, 0, 0}};
    // With three points the valid indices are 0 to 2; these records miss that range on both sides,
    // with 3 and with -1.
    const std::vector<FaceRecord> beyond{{{0, 1, 3}, 0, 0}, {{-1, 0, 0}, 0, 0}};
    // Over several copy blocks, the one bad index in the last block.
    std::vector<FaceRecord> many(5000, FaceRecord{{0, 1, 2}, 0, 0});
    // The last of 5000 records has index 4999, the number the expected text names.
    many.back().point[1] = 3;
    struct Send {
        unsigned code;
        const void* records;
        std::size_t count;
    };
    struct Case {
        const char* name;
        std::vector<NormalRecord> normals_before;
        std::vector<Send> sends;
        std::vector<std::string> expected;
    };
    // In each case the points arrive after the faces, so the result depends on the tables left at
    // the end and not on those present when a request came in.
    const Case cases[] = {
        {"sound faces, then their points", {}, {{HM_SETFACES, sound.data(), 1}, {HM_SETPOINTS, three_points.data(), 3}}, {}},
        {"faces beyond the points that follow",
         {},
         {{HM_SETFACES, beyond.data(), 2}, {HM_SETPOINTS, three_points.data(), 3}},
         {"face 0: point index 3 is outside the 3 points", "face 1: point index -1 is outside the 3 points"}},
        {"bad faces replaced by sound ones in the same run",
         {},
         {{HM_SETFACES, beyond.data(), 2}, {HM_SETFACES, sound.data(), 1}, {HM_SETPOINTS, three_points.data(), 3}},
         {}},
        {"a table the run left alone no longer fits the new points",
         {NormalRecord{0, 0, 0, 0, 0, 5}},
         {{HM_SETFACES, sound.data(), 1}, {HM_SETPOINTS, three_points.data(), 3}},
         {"normal 0: point index 5 is outside the 3 points"}},
        {"a violation in the last of several copy blocks",
         {},
         {{HM_SETFACES, many.data(), many.size()}, {HM_SETPOINTS, three_points.data(), 3}},
         {"face 4999: point index 3 is outside the 3 points"}},
        {"a large table, then a smaller one in its storage",
         {},
         {{HM_SETFACES, many.data(), many.size()}, {HM_SETFACES, beyond.data(), 1}, {HM_SETPOINTS, three_points.data(), 3}},
         {"face 0: point index 3 is outside the 3 points"}},
    };
    for (const Case& c : cases) {
        // A new core for each case, because tables such as normals carry over into a run.
        host::Core core;
        core.model().normals = c.normals_before;
        host::RunResult log;
        core.BeginRun(&KeepDelivery, log);
        for (const auto& send : c.sends) {
            ASSERT_EQ(core.Handle(send.code, reinterpret_cast<WPARAM>(send.records), static_cast<LPARAM>(send.count)), 1)
                << c.name;
        }
        // The violations enter the log here, so this has to come before the comparisons; the model
        // can still be read afterwards.
        core.EndRun();
        EXPECT_EQ(log.violations, c.expected) << c.name;
        EXPECT_EQ(log.violations, host::CheckInvariants(core.model())) << c.name;
        // Searching from the back finds the face table sent last, the one that must have replaced
        // an earlier one. Each case sends faces, so the search result can be dereferenced.
        const Send& last_faces = *std::find_if(c.sends.rbegin(), c.sends.rend(), [](const Send& s) { return s.code == HM_SETFACES; });
        const auto* faces = static_cast<const FaceRecord*>(last_faces.records);
        ASSERT_EQ(core.model().faces.size(), last_faces.count) << c.name;
        // Comparing bytes covers flags and colour as well as the indices.
        EXPECT_EQ(std::memcmp(core.model().faces.data(), faces, last_faces.count * sizeof(FaceRecord)), 0) << c.name;
    }
}

}  // namespace
