// The Windows backend of the host: a top-level host window of a registered class whose
// procedure hands every message to the host (the core's Handle, core.hpp), and plug-in
// libraries loaded with LoadLibraryA. Windows builds only.
#pragma once

#include <functional>
#include <string>

#include "vexo_plugin/win32.hpp"

namespace vexo::host::win32 {

// The answer to one message; -1 leaves it to DefWindowProcA.
using Procedure = std::function<LRESULT(UINT message, WPARAM first, LPARAM second)>;

// Creates the (never shown) host window; null when the system refuses it.
HWND CreateHostWindow(Procedure procedure);

// A library loaded with LoadLibraryA, null with `error` set on failure; its symbols by name.
HMODULE LoadModule(const std::string& path, std::string& error);
void* ModuleSymbol(void* module, const char* name);

}  // namespace vexo::host::win32
