// The Windows user-interface calls a plug-in makes: the real <windows.h> on Windows, the
// vexo_user32 stand-in (same names, types and values) everywhere else. Plug-in code
// includes this instead of either.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <vexo_platform/user32.h>
#endif
