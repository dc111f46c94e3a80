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

struct RawHost {
    int (*return_data)(void*, int) = nullptr;
    const Answer* answer = nullptr;
    std::int32_t edit_mode = EDIT_MODE_POINTS;
    std::vector<std::string> boxes;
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
    static_cast<RawHost*>(context)->boxes.emplace_back(text != nullptr ? text : "");
    return IDOK;
}

class FrameRawHost : public ::testing::TestWithParam<Answer> {};

TEST_P(FrameRawHost, ImpossibleAnswersEndTheRunWithoutTouchingThem) {
    const Answer& a = GetParam();
    void* lib = dlopen((std::string(VEXO_BIN_DIR) + "/test_probe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto init = reinterpret_cast<int (*)(HWND)>(dlsym(lib, "InitWindow"));
    auto exec = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "ExecFunction"));
    RawHost host;
    host.return_data = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "ReturnData"));
    ASSERT_TRUE(init != nullptr && exec != nullptr && host.return_data != nullptr);
    host.answer = &a;
    const HWND window = vexo_user32_create_window(&Procedure, &host);
    VexoMessageBoxHandler previous = nullptr;
    void* previous_context = nullptr;
    vexo_user32_set_message_box_handler(&Box, &host, &previous, &previous_context);

    EXPECT_EQ(init(window), 1);
    EXPECT_EQ(exec(a.commands), a.result);

    vexo_user32_set_message_box_handler(previous, previous_context, nullptr, nullptr);
    vexo_user32_destroy_window(window);
    dlclose(lib);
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

}  // namespace
