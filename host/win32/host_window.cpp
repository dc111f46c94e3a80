/*
 * Routes the messages of one hidden top-level window to a callback kept in file-level state, and
 * wraps library loading and symbol lookup; calling CreateHostWindow again replaces both callback
 * and handle.
 */
#include "vexo_host_win32/host_window.hpp"

#include <utility>

namespace vexo::host::win32 {

namespace {

HWND g_window = nullptr;
Procedure g_procedure;

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    // Messages sent while CreateWindowExA still runs, such as WM_NCCREATE, arrive before g_window
    // is assigned, so they fall through to DefWindowProcA, which lets creation proceed.
    if (window == g_window && g_procedure) {
        const LRESULT r = g_procedure(message, first, second);
        // Zero counts as an answer and is returned; only -1 falls through.
        if (r != -1) return r;
    }
    return DefWindowProcA(window, message, first, second);
}

}  // namespace

HWND CreateHostWindow(Procedure procedure) {
    g_procedure = std::move(procedure);
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = HostProcedure;
    cls.hInstance = instance;
    cls.lpszClassName = "VexoHost";
    RegisterClassA(&cls);
    // A top-level window that is never shown, like a host's main window before it appears.
    g_window = CreateWindowExA(0, cls.lpszClassName, "Vexo host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 320, 240, nullptr, nullptr, instance, nullptr);
    return g_window;
}

HMODULE LoadModule(const std::string& path, std::string& error) {
    const HMODULE module = LoadLibraryA(path.c_str());
    // On success `error` keeps whatever text it held, so test the returned handle instead.
    if (module == nullptr) error = "LoadLibraryA error " + std::to_string(GetLastError());
    return module;
}

void* ModuleSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace vexo::host::win32
