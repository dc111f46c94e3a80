// The state a plug-in keeps while it is loaded: the host window from InitWindow, the
// pair the latest ReturnData delivered, and the module handle. Internal to the frame.
#pragma once

#include "vexo_plugin/win32.hpp"

namespace vexo::plugin::detail {

struct FrameState {
    HWND window = nullptr;  // never cleared once InitWindow stored it
    void* delivered = nullptr;
    int delivered_count = 0;
    bool answered = false;  // ReturnData was called since the last request went out
    HINSTANCE module = nullptr;
};

FrameState& State() noexcept;

}  // namespace vexo::plugin::detail
