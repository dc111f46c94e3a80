// The user32 stand-in on its own (no host installed).
#include <gtest/gtest.h>

#include <string>

#include "vexo_common/cp1251.hpp"
#include "vexo_platform/user32.h"
#include "vexo_test/harness.hpp"

namespace {

// The context must point to an int that outlives the window. Adding up the arguments shows that
// each arrived: 1000 + 20 + 3 = 1023.
LRESULT Echo(void* context, HWND, UINT message, WPARAM first, LPARAM second) {
    *static_cast<int*>(context) += 1;
    return static_cast<LRESULT>(message + first + static_cast<WPARAM>(second));
}

TEST(User32, SendMessageReachesTheRegisteredProcedureOnly) {
    int calls = 0;
    const HWND w = vexo_user32_create_window(&Echo, &calls);
    EXPECT_EQ(SendMessageA(w, 1000, 20, 3), 1023);
    EXPECT_EQ(calls, 1);
    vexo_user32_destroy_window(w);
    // A destroyed window's handle and a null one both give 0 without reaching Echo, so the count
    // stays at 1.
    EXPECT_EQ(SendMessageA(w, 1000, 20, 3), 0);
    EXPECT_EQ(SendMessageA(nullptr, 1000, 20, 3), 0);
    EXPECT_EQ(calls, 1);
}

// The text goes in as CP1251 and comes out as UTF-8 behind its caption in brackets; a null caption
// is printed as "Error".
TEST(User32, DefaultMessageBoxPrintsUtf8ToStandardError) {
    const std::string text = vexo::test::ToCp1251("Модель не содержит граней");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Edge Splitter", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "error executing dll function", nullptr, MB_OK), IDOK);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[Edge Splitter] Модель не содержит граней"), std::string::npos) << out;
    EXPECT_NE(out.find("[Error] error executing dll function"), std::string::npos) << out;
}

// The failure shows as -1, and the calls on null handles report failure through their return
// values.
TEST(User32, DialogWithoutDriverCannotBeShown) {
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr,
                              [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return TRUE; }, 0),
              -1);
    EXPECT_EQ(GetDlgItem(nullptr, 1000), nullptr);
    char buffer[4] = "xyz";
    EXPECT_EQ(GetWindowTextA(nullptr, buffer, 4), 0);
    EXPECT_FALSE(SetWindowTextA(nullptr, "a"));
    EXPECT_FALSE(EndDialog(nullptr, 1));
}

INT_PTR CALLBACK Truncating(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        const HWND edit = GetDlgItem(dialog, 1000);
        SetWindowTextA(edit, "123456789012345678901234");
        // Of the 24 characters set, 19 fit beside the terminating zero; a size of 1 leaves room
        // for the zero alone.
        char buffer[20];
        EXPECT_EQ(GetWindowTextA(edit, buffer, 20), 19);
        EXPECT_STREQ(buffer, "1234567890123456789");
        EXPECT_EQ(GetWindowTextA(edit, buffer, 1), 0);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(GetDlgItem(dialog, 1000), edit);
        EndDialog(dialog, 42);  // ended during creation: no driver needed
    }
    return TRUE;
}

TEST(User32, WindowTextIsTruncatedToTheBuffer) {
    int noop = 0;
    (void)noop;
    VexoDialogDriver previous = nullptr;
    void* previous_context = nullptr;
    // Without a driver DialogBoxParamA returns -1, so one that does nothing is installed. The 42
    // comes from EndDialog in Truncating.
    vexo_user32_set_dialog_driver([](void*, HWND, LPCSTR) { return 0; }, nullptr, &previous, &previous_context);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, &Truncating, 0), 42);
    // Puts back the driver and context saved above, so that later tests do not inherit this one.
    vexo_user32_set_dialog_driver(previous, previous_context, nullptr, nullptr);
}

TEST(User32, WsprintfWritesAtMost1024Characters) {
    // Large enough for the 1024 characters kept of the 1500 and their terminating zero.
    char buffer[2048];
    EXPECT_EQ(wsprintfA(buffer, "%s%d", "Object", 7), 7);
    EXPECT_STREQ(buffer, "Object7");
    const std::string longer(1500, 'a');
    EXPECT_EQ(wsprintfA(buffer, "%s", longer.c_str()), 1024);
    EXPECT_EQ(std::string(buffer).size(), 1024u);
}

TEST(Cp1251, CompileTimeConversionMatchesIconv) {
    constexpr auto converted = vexo::Cp1251("Ёё Привет, мир! №«»—€ abc");
    EXPECT_EQ(std::string(converted.c_str()), vexo::test::ToCp1251("Ёё Привет, мир! №«»—€ abc"));
    // Every byte back to UTF-8 and through iconv again.
    std::string all;
    for (int b = 0x20; b < 0x100; ++b) {
        // CP1251 assigns no character to 0x98, so it could not make the round trip; the delete
        // control 0x7F is left out as well.
        if (b != 0x98 && b != 0x7F) all += static_cast<char>(b);
    }
    EXPECT_EQ(vexo::test::ToCp1251(vexo::Cp1251ToUtf8(all)), all);
}

}  // namespace
