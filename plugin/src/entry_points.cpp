// The six entry points, the same for every plug-in; see vexo_plugin/frame.hpp.
#include "frame_state.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/host_link.hpp"

using vexo::plugin::kDescription;
using vexo::plugin::detail::State;

int GetType() noexcept { return kDescription.type; }

const char* GetInfo(int language) noexcept {
    return language == 0 ? kDescription.info_russian : kDescription.info_english;
}

const char* ReturnLabel(int language) noexcept {
    return language == 0 ? kDescription.label_russian : kDescription.label_english;
}

int InitWindow(HWND window) noexcept {
    State().window = window;
    return 1;
}

int ReturnData(void* data, int count) noexcept {
    auto& state = State();
    state.delivered = data;
    state.delivered_count = count;
    state.answered = true;
    return 1;
}

int ExecFunction(const char* argument) noexcept {
    try {
        vexo::plugin::HostLink host;
        return vexo::plugin::Run(host, argument);
    } catch (...) {
        // A refused request, an allocation that failed, or any other failure of the run.
        vexo::plugin::ShowFailure();
        return 0;
    }
}

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
    if (kDescription.keeps_module_handle) State().module = module;
    return TRUE;
}
#endif
