// The reference host on Linux: loads plug-ins, keeps a model, and answers their requests
// the way the modelling application does (through the platform-independent core.hpp). Also the test and tool harness: every run is logged
// (requests, message boxes, dialogs), requests can be refused on purpose, and the
// invariants between tables are checked after every run.
//
// Non-Windows only: the host's window lives in the vexo_user32 stand-in's window table,
// which every plug-in loaded in the process shares. One Host at a time owns the stand-in's
// message-box handler and dialog driver (installed by the constructor, restored by the
// destructor). Single-threaded, like the plug-ins.
//
//     vexo::host::Host host;
//     std::string error;
//     auto area = vexo::host::Plugin::Load(path, error);   // null + error on failure
//     host.model().points = ...;
//     vexo::host::RunResult r = host.Run(*area);           // InitWindow on first use
//     // r.result, r.requests, r.boxes, r.violations, host.model() ...
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo_host/core.hpp"
#include "vexo_host/model.hpp"
#include "vexo_platform/user32.h"

namespace vexo::host {

// One loaded plug-in library and its six entry points.
class Plugin {
public:
    using GetTypeFn = int (*)();
    using TextFn = const char* (*)(int);
    using InitWindowFn = int (*)(HWND);
    using ReturnDataFn = int (*)(void*, int);
    using ExecFunctionFn = int (*)(const char*);

    // dlopen()s the library at `path` and finds the six entry points by name. Null, with
    // `error` set, when the library cannot be loaded or lacks an entry point.
    static std::unique_ptr<Plugin> Load(const std::string& path, std::string& error);
    ~Plugin();  // dlclose
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const noexcept { return path_; }
    int GetType() const { return entry_.GetType(); }
    const char* GetInfo(int language) const { return entry_.GetInfo(language); }
    const char* ReturnLabel(int language) const { return entry_.ReturnLabel(language); }

private:
    friend class Host;
    Plugin() = default;

    std::string path_;
    void* handle_ = nullptr;
    EntryPoints entry_;
    bool initialised_ = false;  // InitWindow called
};

// How the "user" answers a dialog: text typed into controls (replacing their text), then
// one button pressed. `show` false makes DialogBoxParamA fail (returns -1).
struct DialogScript {
    bool show = true;
    std::vector<std::pair<int, std::string>> typed;
    int button = IDOK;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The window InitWindow receives; every request arrives here.
    HWND window() const noexcept { return window_; }

    Model& model() noexcept { return core_.model(); }
    const Model& model() const noexcept { return core_.model(); }

    // One run: InitWindow first if this plug-in has not had it, then ExecFunction(argument).
    // The log of the returned result covers this run only.
    RunResult Run(Plugin& plugin, const char* argument = nullptr);

    // Refusals, kept until cleared: the n-th request of each run (1-based; 0 = none), and
    // every request with a given code (for 1224 also matching the command when given).
    void RefuseRequestNumber(int n) noexcept { core_.RefuseRequestNumber(n); }
    void RefuseCode(unsigned code, std::optional<WPARAM> command = std::nullopt) { core_.RefuseCode(code, command); }
    void ClearRefusals() noexcept { core_.ClearRefusals(); }

    // Misbehaviour for robustness tests: answer get requests with this code non-zero
    // without calling ReturnData (0 = off).
    void SkipReturnDataFor(unsigned code) noexcept { core_.SkipReturnDataFor(code); }

    // Empty tables are answered with a null pointer instead of an empty block.
    void DeliverEmptyAsNull(bool on) noexcept { core_.DeliverEmptyAsNull(on); }

    // The answer of every message box (default IDOK) and an observer (e.g. to print it).
    void SetMessageBoxAnswer(int button) noexcept { box_answer_ = button; }
    void SetMessageBoxObserver(std::function<void(const MessageBoxCall&)> observer) {
        box_observer_ = std::move(observer);
    }

    // The script every dialog of the following runs plays.
    void SetDialogScript(DialogScript script) { dialog_script_ = std::move(script); }

private:
    static LRESULT WindowProc(void* self, HWND window, UINT message, WPARAM first, LPARAM second);
    static int MessageBoxHook(void* self, HWND owner, LPCSTR text, LPCSTR caption, UINT style);
    static int DialogHook(void* self, HWND dialog, LPCSTR template_name);

    HWND window_ = nullptr;
    Core core_;
    RunResult* log_ = nullptr;  // the run in progress, for message boxes and dialogs

    int box_answer_ = IDOK;
    std::function<void(const MessageBoxCall&)> box_observer_;
    DialogScript dialog_script_;

    VexoMessageBoxHandler previous_box_ = nullptr;
    void* previous_box_context_ = nullptr;
    VexoDialogDriver previous_driver_ = nullptr;
    void* previous_driver_context_ = nullptr;
};

}  // namespace vexo::host
