// The frame against a host that answers get requests with pairs the reference host never
// sends: the probe plug-in loaded directly, its window procedure written here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "vexo_platform/user32.h"
#include "vexo_plugin/messages.hpp"
#include "vexo_plugin/records.hpp"
#include "vexo_plugin/shared_heap.hpp"

namespace {

using namespace vexo;

constexpr char kFailure[] = "error executing dll function";

// What the raw host answers for every get request and for 1224/101.
struct Answer {
    const char* name;
    bool allocate;  // a new shared block (the plug-in must release it whatever it decides)
    int count;
    const char* commands;
    int result;
    const char* box;  // the one message box of the run, null for none
};

void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

// A host of the probe: the plug-in's ReturnData and the texts of the message boxes shown.
struct ProbeHost {
    int (*return_data)(void*, int) = nullptr;
    std::vector<std::string> boxes;
};

struct RawHost : ProbeHost {
    const Answer* answer = nullptr;
    std::int32_t edit_mode = EDIT_MODE_POINTS;
};

LRESULT Procedure(void* context, HWND, UINT message, WPARAM first, LPARAM) {
    auto* host = static_cast<RawHost*>(context);
    const bool get = message == HM_GETFACES || message == HM_GETPOINTS;
    const bool mode = message == HM_COMMAND && first == static_cast<WPARAM>(HC_GETEDITMODE);
    if (!get && !mode) return 1;  // sets are accepted and ignored
    void* block = nullptr;
    if (host->answer->allocate) block = mode ? static_cast<void*>(&host->edit_mode) : shared_alloc(sizeof(FaceRecord));
    host->return_data(block, host->answer->count);
    return 1;
}

int Box(void* context, HWND, LPCSTR text, LPCSTR, UINT) {
    static_cast<ProbeHost*>(context)->boxes.emplace_back(text != nullptr ? text : "");
    return IDOK;
}

// Loads the probe plug-in, hands it a window whose messages go to `procedure` (context
// `host`) and runs `commands`; ExecFunction's result, -1 when the probe cannot be loaded.
int RunProbe(ProbeHost& host, VexoWindowProc procedure, const char* commands) {
    void* lib = dlopen((std::string(VEXO_BIN_DIR) + "/test_probe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    if (lib == nullptr) return -1;
    auto init = reinterpret_cast<int (*)(HWND)>(dlsym(lib, "InitWindow"));
    auto exec = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "ExecFunction"));
    host.return_data = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "ReturnData"));
    int result = -1;
    EXPECT_TRUE(init != nullptr && exec != nullptr && host.return_data != nullptr);
    if (init != nullptr && exec != nullptr && host.return_data != nullptr) {
        const HWND window = vexo_user32_create_window(procedure, &host);
        VexoMessageBoxHandler previous = nullptr;
        void* previous_context = nullptr;
        vexo_user32_set_message_box_handler(&Box, &host, &previous, &previous_context);
        EXPECT_EQ(init(window), 1);
        result = exec(commands);
        vexo_user32_set_message_box_handler(previous, previous_context, nullptr, nullptr);
        vexo_user32_destroy_window(window);
    }
    dlclose(lib);
    return result;
}

class FrameRawHost : public ::testing::TestWithParam<Answer> {};

TEST_P(FrameRawHost, ImpossibleAnswersEndTheRunWithoutTouchingThem) {
    const Answer& a = GetParam();
    RawHost host;
    host.answer = &a;
    EXPECT_EQ(RunProbe(host, &Procedure, a.commands), a.result);
    const std::vector<std::string> expected = a.box != nullptr ? std::vector<std::string>{a.box}
                                                               : std::vector<std::string>{};
    EXPECT_EQ(host.boxes, expected);
    // Under the sanitizer preset LeakSanitizer reports a delivered block the frame dropped,
    // and ASan a block it freed twice or read through.
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRawHost,
    ::testing::Values(
        Answer{"negative_count_with_a_block", true, -1, "faces", 0, kFailure},
        Answer{"negative_count_without_a_block", false, -5, "faces", 0, kFailure},
        Answer{"records_without_an_address", false, 3, "faces", 0, kFailure},
        Answer{"empty_as_null", false, 0, "faces points echo", 1, nullptr},
        Answer{"edit_mode_without_an_address", false, 1, "mode", 0, kFailure},
        Answer{"edit_mode_delivered", true, 1, "mode", 1, "mode 1"}),
    [](const auto& p) { return std::string(p.param.name); });

// A host that calls ReturnData while no get request is waiting (during a set), then answers
// the next get request non-zero without calling ReturnData. The stray pair must not pass
// for the answer: the get counts as refused.
LRESULT StrayProcedure(void* context, HWND, UINT message, WPARAM, LPARAM) {
    if (message == HM_SETFACES) static_cast<ProbeHost*>(context)->return_data(nullptr, 0);
    return 1;
}

TEST(FrameRawHostStray, ReturnDataBetweenRequestsIsNotTheNextAnswer) {
    ProbeHost host;
    EXPECT_EQ(RunProbe(host, &StrayProcedure, "send:1228:0:0 points"), 0) << "the points request was never answered";
    EXPECT_EQ(host.boxes, std::vector<std::string>{kFailure});
}

}  // namespace
