// The host core on its own, driven message by message as a backend's window would.
#include <gtest/gtest.h>

#include <vector>

#include "vexo_host/core.hpp"
#include "vexo_plugin/shared_heap.hpp"

namespace {

using namespace vexo;
using host::Refusal;

// What ReturnData received, as a plug-in's frame would keep it.
struct Delivered {
    void* data = nullptr;
    int count = -1;
};
Delivered g_delivered;

int KeepDelivery(void* data, int count) {
    g_delivered = {data, count};
    return 1;
}

bool NothingIsOurs(const void*) { return false; }

class HostCore : public ::testing::Test {
protected:
    void SetUp() override {
        g_delivered = {};
        core.BeginRun(&KeepDelivery, log);
    }
    LRESULT Send(unsigned code, WPARAM first = 0, LPARAM second = 0) { return core.Handle(code, first, second); }

    host::Core core;
    host::RunResult log;
};

TEST_F(HostCore, GetDeliversACopyAndSetReplacesTheTable) {
    core.model().points = {PointRecord{1, 2, 3, 0, 0, 1}};
    ASSERT_EQ(Send(HM_GETPOINTS), 1);
    ASSERT_EQ(g_delivered.count, 1);
    EXPECT_EQ(static_cast<PointRecord*>(g_delivered.data)->z, 3.0f);
    shared_free(g_delivered.data);

    const std::vector<FaceRecord> faces{{{0, 0, 0}, 1, 2}, {{0, 0, 0}, 3, 4}};
    EXPECT_EQ(Send(HM_SETFACES, reinterpret_cast<WPARAM>(faces.data()), 2), 1);
    EXPECT_EQ(core.model().faces.size(), 2u);
    ASSERT_EQ(log.requests.size(), 2u);
    EXPECT_EQ(log.requests[1].count, 2);
    EXPECT_FALSE(log.requests[1].refused);
}

TEST_F(HostCore, EveryRefusalSaysWhy) {
    struct Case {
        unsigned code;
        WPARAM first;
        LPARAM second;
        Refusal why;
    };
    const FaceRecord face{};
    const Case cases[] = {
        {HM_SETFACES, 0, 3, Refusal::kMalformed},                                      // records without an array
        {HM_SETFACES, reinterpret_cast<WPARAM>(&face), -1, Refusal::kMalformed},       // negative count
        {1234, 0, 0, Refusal::kUnknown},                                               // connections are not set
        {1243, 0, 0, Refusal::kUnknown},                                               // texture names are not got
        {HM_COMMAND, 7, 0, Refusal::kUnknown},                                         // no such command
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.code, c.first, c.second), 0) << c.code;
        EXPECT_TRUE(log.requests.back().refused) << c.code;
        EXPECT_EQ(log.requests.back().refusal, c.why) << c.code;
    }
    core.RefuseCode(HM_GETFACES);
    EXPECT_EQ(Send(HM_GETFACES), 0);
    EXPECT_EQ(log.requests.back().refusal, Refusal::kOnPurpose);
    EXPECT_EQ(g_delivered.count, -1) << "nothing delivered for a refused request";
}

TEST_F(HostCore, AnimationBlocksTheAllocatorDoesNotOwnAreRefused) {
    core.SetAllocator({&shared_alloc, &shared_free, &NothingIsOurs});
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

}  // namespace
