// The reference host: answers the requests of a running plug-in inside the send.
#include "vexo_host/host.hpp"

#include <cstring>
#include <limits>

#include "vexo_plugin/shared_heap.hpp"

namespace vexo::host {

namespace {

constexpr LRESULT kAccepted = 1;
constexpr LRESULT kRefused = 0;

// The host's table for each get/set code, as a byte view.
template <class Fn>
bool WithTable(Model& m, UINT message, Fn&& fn) {
    switch (message) {
        case HM_GETPOINTS: case HM_SETPOINTS: fn(m.points); return true;
        case HM_GETFACES: case HM_SETFACES: fn(m.faces); return true;
        case HM_GETNORMALS: case HM_SETNORMALS: fn(m.normals); return true;
        case HM_GETDIMENSIONS: case HM_SETDIMENSIONS: fn(m.dimensions); return true;
        case HM_GETCONNECTIONS: fn(m.connections); return true;
        case HM_GETBINDINGS: case HM_SETBINDINGS: fn(m.bindings); return true;
        case HM_GETTEXTUREFACES: case HM_SETTEXTUREFACES: fn(m.texture_faces); return true;
        case HM_SETTEXTURENAMES: fn(m.texture_names); return true;
        case HM_SETOBJECTS: fn(m.objects); return true;
        default: return false;
    }
}

bool IsGet(UINT message) {
    switch (message) {
        case HM_GETPOINTS: case HM_GETFACES: case HM_GETNORMALS: case HM_GETDIMENSIONS:
        case HM_GETCONNECTIONS: case HM_GETBINDINGS: case HM_GETTEXTUREFACES: return true;
        default: return false;
    }
}

}  // namespace

Host::Host() {
    window_ = vexo_user32_create_window(&Host::WindowProc, this);
    vexo_user32_set_message_box_handler(&Host::MessageBoxHook, this, &previous_box_, &previous_box_context_);
    vexo_user32_set_dialog_driver(&Host::DialogHook, this, &previous_driver_, &previous_driver_context_);
}

Host::~Host() {
    vexo_user32_set_dialog_driver(previous_driver_, previous_driver_context_, nullptr, nullptr);
    vexo_user32_set_message_box_handler(previous_box_, previous_box_context_, nullptr, nullptr);
    vexo_user32_destroy_window(window_);
}

void Host::RefuseCode(unsigned code, std::optional<WPARAM> command) { refuse_codes_.emplace_back(code, command); }

void Host::ClearRefusals() noexcept {
    refuse_number_ = 0;
    refuse_codes_.clear();
}

RunResult Host::Run(Plugin& plugin, const char* argument) {
    RunResult result;
    running_ = &plugin;
    log_ = &result;
    if (!plugin.initialised_) {
        plugin.init_window_(window_);
        plugin.initialised_ = true;
    }
    result.result = plugin.exec_function_(argument);
    running_ = nullptr;
    log_ = nullptr;
    result.violations = CheckInvariants(model_);
    return result;
}

LRESULT Host::WindowProc(void* self, HWND, UINT message, WPARAM first, LPARAM second) {
    try {
        return static_cast<Host*>(self)->Handle(message, first, second);
    } catch (...) {
        // Nothing may unwind through the plug-in; a request the host cannot serve is refused.
        return kRefused;
    }
}

bool Host::Refused(UINT message, WPARAM first) const {
    if (refuse_number_ > 0 && static_cast<int>(log_->requests.size()) == refuse_number_) return true;
    for (const auto& [code, command] : refuse_codes_) {
        if (code == message && (!command || *command == first)) return true;
    }
    return false;
}

LRESULT Host::Handle(UINT message, WPARAM first, LPARAM second) {
    // Requests come only from the plug-in that is running.
    if (running_ == nullptr || log_ == nullptr) return kRefused;
    log_->requests.push_back(Request{message, first, second, -1, false});
    if (Refused(message, first)) {
        log_->requests.back().refused = true;
        return kRefused;
    }
    LRESULT answer = kRefused;
    if (message == HM_COMMAND) {
        if (first == static_cast<WPARAM>(HC_GETEDITMODE)) {
            edit_mode_answer_ = model_.edit_mode;
            running_->return_data_(&edit_mode_answer_, 1);
            answer = kAccepted;
        } else if (first == static_cast<WPARAM>(HC_IMPORTDONE)) {
            log_->import_done = true;
            answer = kAccepted;
        }
    } else if (IsGet(message)) {
        answer = AnswerGet(message);
    } else {
        answer = AcceptSet(message, first, second);
    }
    if (answer == kRefused) log_->requests.back().refused = true;
    return answer;
}

LRESULT Host::AnswerGet(UINT message) {
    void* block = nullptr;
    int count = 0;
    bool ok = true;
    WithTable(model_, message, [&](auto& table) {
        using Record = typename std::decay_t<decltype(table)>::value_type;
        if (table.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            ok = false;
            return;
        }
        count = static_cast<int>(table.size());
        if (table.empty() && empty_as_null_) return;
        block = shared_alloc(table.size() * sizeof(Record));
        if (block == nullptr) {
            ok = false;
            return;
        }
        if (!table.empty()) std::memcpy(block, table.data(), table.size() * sizeof(Record));
    });
    if (!ok) return kRefused;
    log_->requests.back().count = count;
    if (skip_return_data_ == message) {
        shared_free(block);
        return kAccepted;
    }
    running_->return_data_(block, count);
    return kAccepted;
}

LRESULT Host::AcceptSet(UINT message, WPARAM first, LPARAM second) {
    const auto* data = reinterpret_cast<const void*>(first);
    if (second < 0 || (second > 0 && data == nullptr)) return kRefused;
    const auto count = static_cast<std::size_t>(second);
    if (message == HM_SETANIMATIONS) {
        model_.animations.Replace(static_cast<const AnimationRecord*>(data), count);
    } else {
        const bool known = WithTable(model_, message, [&](auto& table) {
            using Record = typename std::decay_t<decltype(table)>::value_type;
            const auto* records = static_cast<const Record*>(data);
            table.assign(records, records + count);
        });
        if (!known) return kRefused;
    }
    log_->requests.back().count = static_cast<int>(second);
    return kAccepted;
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
    return host->box_answer_;
}

int Host::DialogHook(void* self, HWND dialog, LPCSTR template_name) {
    auto* host = static_cast<Host*>(self);
    const DialogScript& script = host->dialog_script_;
    try {
        DialogCall call{};
        call.template_id = IS_INTRESOURCE(template_name) ? reinterpret_cast<std::uintptr_t>(template_name) : 0;
        call.owner = vexo_user32_dialog_owner(dialog);
        int ids[64];
        const int n = vexo_user32_dialog_controls(dialog, ids, 64);
        for (int i = 0; i < n && i < 64; ++i) {
            char text[1024];
            GetWindowTextA(GetDlgItem(dialog, ids[i]), text, sizeof text);
            call.initial[ids[i]] = text;
        }
        call.shown = script.show;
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
