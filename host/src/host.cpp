// The Linux backend of the host: the user32 stand-in's window hands every request to the
// core; message boxes and dialogs are caught through the stand-in's hooks.
#include "vexo_host/host.hpp"

namespace vexo::host {

// Each setter hands back the handler installed before it, which the destructor later restores. The
// address of this object is the context of the window and of both hooks, so the host must stay
// where it is while they are installed.
Host::Host() {
    window_ = vexo_user32_create_window(&Host::WindowProc, this);
    vexo_user32_set_message_box_handler(&Host::MessageBoxHook, this, &previous_box_, &previous_box_context_);
    vexo_user32_set_dialog_driver(&Host::DialogHook, this, &previous_driver_, &previous_driver_context_);
}

// Undoes the constructor in reverse order. As the saved handlers are put back, hosts whose
// lifetimes overlap must be destroyed last-created first.
Host::~Host() {
    vexo_user32_set_dialog_driver(previous_driver_, previous_driver_context_, nullptr, nullptr);
    vexo_user32_set_message_box_handler(previous_box_, previous_box_context_, nullptr, nullptr);
    vexo_user32_destroy_window(window_);
}

RunResult Host::Run(Plugin& plugin, const char* argument) {
    RunResult result;
    // Set before InitWindow so that boxes and dialogs raised there are recorded as well; while
    // log_ is null the hooks still answer but record nothing.
    log_ = &result;
    core_.BeginRun(plugin.entry_.ReturnData, result);
    if (!plugin.initialised_) {
        plugin.entry_.InitWindow(window_);
        plugin.initialised_ = true;
    }
    result.result = plugin.entry_.ExecFunction(argument);
    core_.EndRun();
    log_ = nullptr;
    return result;
}

LRESULT Host::WindowProc(void* self, HWND, UINT message, WPARAM first, LPARAM second) {
    return static_cast<Host*>(self)->core_.Handle(message, first, second);
}

int Host::MessageBoxHook(void* self, HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    auto* host = static_cast<Host*>(self);
    MessageBoxCall call{text != nullptr ? text : "", caption != nullptr ? caption : "", caption != nullptr, style,
                        owner};
    try {
        if (host->log_ != nullptr) host->log_->boxes.push_back(call);
        if (host->box_observer_) host->box_observer_(call);
    } catch (...) {
        // Logging must not unwind into the plug-in.
    }
    // The configured answer is given whether or not the call could be recorded.
    return host->box_answer_;
}

int Host::DialogHook(void* self, HWND dialog, LPCSTR template_name) {
    auto* host = static_cast<Host*>(self);
    const DialogScript& script = host->dialog_script_;
    try {
        DialogCall call{};
        // A template named by a string instead of a number is recorded as id 0.
        call.template_id = IS_INTRESOURCE(template_name) ? reinterpret_cast<std::uintptr_t>(template_name) : 0;
        call.owner = vexo_user32_dialog_owner(dialog);
        int ids[64];
        const int n = vexo_user32_dialog_controls(dialog, ids, 64);
        for (int i = 0; i < n && i < 64; ++i) {
            // Read before the script types anything, so call.initial keeps the texts from before
            // the scripted input.
            char text[1024];
            GetWindowTextA(GetDlgItem(dialog, ids[i]), text, sizeof text);
            call.initial[ids[i]] = text;
        }
        call.shown = script.show;
        // Known only after the button press below; it stays false for a dialog the script does not
        // show.
        call.ended = false;
        if (host->log_ != nullptr) host->log_->dialogs.push_back(call);
    } catch (...) {
        return 1;
    }
    if (!script.show) return 1;
    for (const auto& [id, text] : script.typed) SetWindowTextA(GetDlgItem(dialog, id), text.c_str());
    vexo_user32_press(dialog, script.button);
    if (host->log_ != nullptr && !host->log_->dialogs.empty()) {
        host->log_->dialogs.back().ended = vexo_user32_dialog_ended(dialog) != FALSE;
    }
    return 0;
}

}  // namespace vexo::host
