// The scripted host that runs every deliverable through its real loading path and writes a
// transcript of what each one did.
//
// The same scenarios are built twice, both answering requests through the host core: as a
// Win32 program (backend_win32.cpp: the host's Windows backend for the window and the
// loading, the process heap, message boxes and the soft splitter's dialog caught with a
// CBT hook) and as a native program (backend_native.cpp: dlopen and the vexo_user32
// stand-in). Both print the same transcript for the same
// behaviour, so scripts/test-windows compares the Windows run with the native one line by
// line; checks that only one platform can make (dialog resource, heap ownership) and the
// values worked out by hand are reported as failures of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vexo_plugin/win32.hpp"

namespace vexo::harness {

// What a message box showed, as far as the platform can tell.
struct BoxSeen {
    std::string owner;    // "none", "host" (the host window) or "other"
    std::string caption;  // system default for a null caption: "Error"
    std::string text;
    std::string icon;     // "none", "error", "warning", "question", "information"
    std::string buttons;  // "ok", "okcancel", "yesno", ...
};

// How the "user" answers the soft splitter's dialog.
struct DialogPlan {
    std::string type;      // text typed into the edit field 1000 (replacing what it holds)
    std::string press;     // "ok", "cancel", "close" (the close box), "escape" or "enter" (keys)
};

// What the dialog showed; the resource texts are known only on Windows.
struct DialogSeen {
    std::string edit_text;                 // field 1000 when the dialog appeared
    bool resource_known = false;           // the fields below were read from a real dialog
    bool has_owner = false;
    std::string caption;
    std::vector<int> tab_order;            // control ids in creation order
    std::string ok_text, cancel_text, label_text;
    std::vector<int> tab_stops;            // ids of the controls with WS_TABSTOP, in order
    bool edit_digits_scrolls = false;      // ES_NUMBER | ES_AUTOHSCROLL and a border
    bool modal_frame_caption_menu = false; // DS_MODALFRAME, WS_CAPTION, WS_SYSMENU
    std::string layout_error;              // empty when every rectangle is where the template says
};

// What the scenarios installed through CreateHostWindow and WatchDialogs; each platform's
// window procedure, box catcher and dialog driver call these.
struct Hooks {
    std::function<LRESULT(UINT, WPARAM, LPARAM)> procedure;
    std::function<void(const BoxSeen&)> on_box;
    std::function<const DialogPlan*()> plan;
    std::function<void(const DialogSeen&)> on_dialog;
};
inline Hooks g_hooks;

// ---- Implemented once per platform ----

// Creates the host window whose messages go to `procedure`.
void CreateHostWindow(std::function<LRESULT(UINT, WPARAM, LPARAM)> procedure);
HWND HostWindow();

// A library loaded from the folder of the built deliverables; null when it cannot load.
void* LoadModule(const std::string& file_name, std::string& error);
void* ModuleSymbol(void* module, const char* name);
void UnloadModule(void* module);
// The file name of a plug-in or of the raster library on this platform.
std::string PluginFile(const std::string& base);

// The allocator shared with the plug-ins.
void* SharedAlloc(std::size_t bytes);
void SharedFree(void* block);
// Whether `block` is a live block of the shared allocator, and its size; platforms that
// cannot tell say true and 0.
bool IsSharedBlock(const void* block);
std::size_t SharedBlockSize(const void* block);

// Message boxes and dialogs shown from now on are reported to these callbacks; every box
// is answered with OK, every dialog with `plan` (a null plan refuses to show it).
void WatchDialogs(std::function<void(const BoxSeen&)> on_box,
                  std::function<const DialogPlan*()> plan,
                  std::function<void(const DialogSeen&)> on_dialog);

// Get answers handed out since the last call that the plug-in has not released, and
// releases of blocks the shared heap did not know, counted since the last call (both then
// start again from 0). Platforms that cannot watch the plug-ins' releases say 0.
std::size_t TakeUnreleasedAnswers();
// The id of the first control of the soft splitter's dialog that received the focus since
// the last call; -1 where the platform has no focus to watch, 0 when none did.
int TakeDialogFirstFocus();
std::size_t TakeRefusedReleases();

const char* PlatformName();

}  // namespace vexo::harness
