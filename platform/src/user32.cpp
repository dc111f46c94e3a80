// The user32 stand-in: one window table shared by the host and every plug-in loaded in
// the process. Windows are handles into that table; a sent message calls the procedure
// the host registered; message boxes and modal dialogs go to hooks the host installs.
#include "vexo_platform/user32.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vexo_common/cp1251.hpp"

namespace {

// Selects which group of fields in a Window is meaningful. Lookups test it, so a host window or
// control handle passed to a dialog call is treated like an unknown handle.
enum class Kind { kHostWindow, kDialog, kControl };

struct Window {
    Kind kind = Kind::kHostWindow;
    std::string text;
    // host window
    VexoWindowProc procedure = nullptr;
    void* context = nullptr;
    // dialog
    DLGPROC dialog_procedure = nullptr;
    HWND owner = nullptr;
    // Ending only sets this flag and the result. The dialog and its controls stay in the table,
    // with readable text, until DialogBoxParamA removes them.
    bool ended = false;
    INT_PTR result = 0;
    // Pairs of identifier and handle. GetDlgItem searches here before it adds, so an identifier
    // appears once.
    std::vector<std::pair<int, HWND>> controls;  // creation order
    // control
    HWND parent = nullptr;
    int id = 0;
};

struct Table {
    // A map keeps pointers to its entries valid while other entries come and go, so a Window*
    // survives windows being created by a procedure it is used to call.
    std::map<HWND, Window> windows;
    std::uintptr_t next = 0x10000;

    // Handles come from a counter that only grows: the first is 0x10010, the next 0x10020. A
    // removed window's handle is therefore not given to a later one, and a stale handle simply
    // fails the lookup.
    HWND Add(Window w) {
        next += 0x10;
        const auto handle = reinterpret_cast<HWND>(next);
        windows.emplace(handle, std::move(w));
        return handle;
    }
    Window* Find(HWND h) {
        const auto it = windows.find(h);
        return it == windows.end() ? nullptr : &it->second;
    }
    Window* FindDialog(HWND h) {
        Window* w = Find(h);
        return w != nullptr && w->kind == Kind::kDialog ? w : nullptr;
    }
};

// The table is built on first use, so it is ready even if a call arrives during static
// initialisation.
Table& windows() {
    static Table table;
    return table;
}

VexoMessageBoxHandler g_box_handler = nullptr;
void* g_box_context = nullptr;
VexoDialogDriver g_dialog_driver = nullptr;
void* g_dialog_context = nullptr;

// A null text prints as an empty string, while a null caption takes the default title.
int PrintMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    const std::string t = vexo::Cp1251ToUtf8(text != nullptr ? text : "");
    const std::string c = caption != nullptr ? vexo::Cp1251ToUtf8(caption) : std::string("Error");
    std::fprintf(stderr, "[%s] %s (style 0x%X%s)\n", c.c_str(), t.c_str(), style,
                 owner != nullptr ? ", owned" : "");
    return IDOK;
}

// Erases the controls along with the dialog, since nothing else removes them and their handles
// must stop resolving.
void DestroyDialog(HWND dialog) {
    Table& table = windows();
    Window* w = table.FindDialog(dialog);
    if (w == nullptr) return;
    const auto controls = w->controls;
    for (const auto& c : controls) table.windows.erase(c.second);
    table.windows.erase(dialog);
}

}  // namespace

extern "C" {

// Nothing in the entry is touched after the procedure is entered, so a host procedure may destroy
// its own window while handling a message. Controls have no procedure and answer 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM first, LPARAM second) {
    Window* w = windows().Find(window);
    if (w == nullptr) return 0;
    if (w->kind == Kind::kHostWindow) return w->procedure(w->context, window, message, first, second);
    if (w->kind == Kind::kDialog) return w->dialog_procedure(window, message, first, second);
    return 0;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    if (g_box_handler != nullptr) return g_box_handler(g_box_context, owner, text, caption, style);
    return PrintMessageBox(owner, text, caption, style);
}

// The whole modal life happens inside this call: add, initialise, drive, read the result, destroy.
// The handle is dead once it returns, so control text must be read before then.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR template_name, HWND owner, DLGPROC procedure, LPARAM init) {
    if (procedure == nullptr || g_dialog_driver == nullptr) return -1;
    Window d;
    d.kind = Kind::kDialog;
    d.dialog_procedure = procedure;
    d.owner = owner;
    const HWND dialog = windows().Add(std::move(d));
    procedure(dialog, WM_INITDIALOG, 0, init);
    Window* w = windows().FindDialog(dialog);
    // A procedure that calls EndDialog during WM_INITDIALOG skips the driver, and its result is
    // returned directly.
    if (w != nullptr && !w->ended) {
        // A refusal gives -1 even if the dialog was ended meanwhile.
        if (g_dialog_driver(g_dialog_context, dialog, template_name) != 0) {
            DestroyDialog(dialog);
            return -1;
        }
        w = windows().FindDialog(dialog);
    }
    const INT_PTR result = (w != nullptr && w->ended) ? w->result : -1;
    DestroyDialog(dialog);
    return result;
}

HWND GetDlgItem(HWND dialog, int id) {
    Table& table = windows();
    Window* d = table.FindDialog(dialog);
    if (d == nullptr) return nullptr;
    for (const auto& c : d->controls) {
        if (c.first == id) return c.second;
    }
    Window control;
    control.kind = Kind::kControl;
    control.parent = dialog;
    control.id = id;
    const HWND handle = table.Add(std::move(control));
    table.FindDialog(dialog)->controls.emplace_back(id, handle);
    return handle;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    Window* w = windows().Find(window);
    if (w == nullptr || buffer == nullptr || size < 1) return 0;
    // One byte is kept for the NUL: with the text "hello" and size 4, n is 3, the buffer receives
    // "hel" and 3 is returned.
    const std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(w->text.data(), n, buffer);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    Window* w = windows().Find(window);
    if (w == nullptr) return FALSE;
    w->text = text != nullptr ? text : "";
    return TRUE;
}

// May be called again before the dialog is destroyed; the last result wins.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* d = windows().FindDialog(dialog);
    if (d == nullptr) return FALSE;
    d->ended = true;
    d->result = result;
    return TRUE;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    if (buffer == nullptr || format == nullptr) return 0;
    // user32 writes at most 1024 characters and the NUL.
    char out[1025];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the full length wanted, not the length stored. For a 1500-character
    // result, n is 1500 but out holds 1024, so the count is capped before copying.
    const int written = std::min(n, 1024);
    std::copy_n(out, written, buffer);
    buffer[written] = '\0';
    return written;
}

HWND vexo_user32_create_window(VexoWindowProc procedure, void* context) {
    Window w;
    w.kind = Kind::kHostWindow;
    w.procedure = procedure;
    w.context = context;
    return windows().Add(std::move(w));
}

void vexo_user32_destroy_window(HWND window) {
    Window* w = windows().Find(window);
    if (w != nullptr && w->kind == Kind::kHostWindow) windows().windows.erase(window);
}

void vexo_user32_set_message_box_handler(VexoMessageBoxHandler handler, void* context,
                                         VexoMessageBoxHandler* previous, void** previous_context) {
    // The old pair is handed out before it is overwritten, so a caller can install a handler
    // temporarily and later pass the saved pair back.
    if (previous != nullptr) *previous = g_box_handler;
    if (previous_context != nullptr) *previous_context = g_box_context;
    g_box_handler = handler;
    g_box_context = handler != nullptr ? context : nullptr;
}

void vexo_user32_set_dialog_driver(VexoDialogDriver driver, void* context, VexoDialogDriver* previous,
                                   void** previous_context) {
    if (previous != nullptr) *previous = g_dialog_driver;
    if (previous_context != nullptr) *previous_context = g_dialog_context;
    g_dialog_driver = driver;
    g_dialog_context = driver != nullptr ? context : nullptr;
}

INT_PTR vexo_user32_dialog_send(HWND dialog, UINT message, WPARAM first, LPARAM second) {
    Window* d = windows().FindDialog(dialog);
    if (d == nullptr) return 0;
    return d->dialog_procedure(dialog, message, first, second);
}

INT_PTR vexo_user32_press(HWND dialog, int id) {
    if (windows().FindDialog(dialog) == nullptr) return 0;
    // Creates the control if the procedure has not asked for it yet, so the message carries a real
    // handle.
    const HWND control = GetDlgItem(dialog, id);
    // The identifier shares the parameter with the notification code and keeps only its low 16
    // bits: 65537 would arrive as 1.
    return vexo_user32_dialog_send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(control));
}

BOOL vexo_user32_dialog_ended(HWND dialog) {
    const Window* d = windows().FindDialog(dialog);
    return d != nullptr && d->ended ? TRUE : FALSE;
}

HWND vexo_user32_dialog_owner(HWND dialog) {
    const Window* d = windows().FindDialog(dialog);
    return d != nullptr ? d->owner : nullptr;
}

int vexo_user32_dialog_controls(HWND dialog, int* ids, int capacity) {
    const Window* d = windows().FindDialog(dialog);
    if (d == nullptr) return 0;
    const int n = static_cast<int>(d->controls.size());
    // With three controls and capacity 2, two identifiers are written and 3 is returned. A null
    // array just yields the count, which lets a caller size its buffer first.
    for (int i = 0; i < n && i < capacity && ids != nullptr; ++i) ids[i] = d->controls[static_cast<std::size_t>(i)].first;
    return n;
}

}  // extern "C"
