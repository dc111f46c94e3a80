/*
 * Keeps one FrameState per library, built on first use and shared by all callers.
 */
#include "frame_state.hpp"

#include "vexo_plugin/frame.hpp"

namespace vexo::plugin {

namespace detail {

FrameState& State() noexcept {
    static FrameState state;
    return state;
}

}  // namespace detail

HINSTANCE ModuleHandle() noexcept { return detail::State().module; }

}  // namespace vexo::plugin
