// The host's answer to every request of a running plug-in, independent of the platform:
// the tables per record kind, get and set, 1224 with 101 and 113, the ownership of the
// animation blocks, refusals on purpose, the request log and the invariant check after a
// run. A backend owns the window and the plug-in loading and hands every message of its
// host window to Handle: the user32 stand-in's window on Linux (host.hpp), a real window
// procedure on Windows.
//
//     vexo::host::Core core;
//     vexo::host::RunResult log;
//     core.BeginRun(plugin.ReturnData, log);
//     plugin.ExecFunction(argument);            // requests reach core.Handle meanwhile
//     core.EndRun();                            // log.violations
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo_host/model.hpp"
#include "vexo_plugin/win32.hpp"

namespace vexo::host {

// Why the host answered 0.
enum class Refusal {
    kNone,
    kOnPurpose,  // a refusal the caller asked for
    kUnknown,    // a code or command that no host answers
    kMalformed,  // a set with a negative count, a null array with records, or foreign blocks
    kNoMemory,   // the answer could not be allocated
};

// One request a plug-in sent during a run.
struct Request {
    unsigned code;
    WPARAM first;   // set: address of the first record; 1224: the command
    LPARAM second;  // set: record count
    int count;      // records delivered (get) or handed over (set); -1 for commands
    bool refused;   // the host answered 0
    Refusal refusal = Refusal::kNone;
};

// One message box shown during a run. `caption` is empty with has_caption false for a
// null caption (the system's default caption).
struct MessageBoxCall {
    std::string text;  // Windows-1251 bytes as given
    std::string caption;
    bool has_caption;
    UINT style;  // MB_* buttons and icon
    HWND owner;
};

// One modal dialog shown during a run.
struct DialogCall {
    std::uintptr_t template_id;          // MAKEINTRESOURCE number, or 0 for a named template
    HWND owner;                          // the owner window given (null for none)
    std::map<int, std::string> initial;  // text of every control after WM_INITDIALOG
    bool shown;                          // the script let it run
    bool ended;                          // the pressed button ended it (EndDialog)
};

struct RunResult {
    int result = 0;                         // ExecFunction's result
    std::vector<Request> requests;          // in the order sent
    std::vector<MessageBoxCall> boxes;      // in the order shown
    std::vector<DialogCall> dialogs;        // in the order shown
    std::vector<std::string> violations;    // CheckInvariants after the run
    bool import_done = false;               // 1224 with 113 arrived
};

// The allocator shared with the plug-ins (get answers out, animation blocks in).
// `owns`, when set, tells whether a block came from it; a set of animations whose blocks
// it does not own is refused, since freeing them later would corrupt the heap.
struct SharedAllocator {
    void* (*allocate)(std::size_t bytes);
    void (*free)(void* block);
    bool (*owns)(const void* block) = nullptr;
};

class Core {
public:
    using ReturnDataFn = int (*)(void*, int);

    Core();

    Model& model() noexcept { return model_; }
    const Model& model() const noexcept { return model_; }

    // Requests are answered between BeginRun and EndRun only, through `return_data` of
    // the running plug-in, and logged into `log` (which must outlive the run).
    void BeginRun(ReturnDataFn return_data, RunResult& log);
    // Ends the run and checks the invariants into the log's violations.
    void EndRun();
    bool running() const noexcept { return log_ != nullptr; }

    // The answer to one message of the host window. Never throws: a request the host
    // cannot serve is refused.
    LRESULT Handle(UINT message, WPARAM first, LPARAM second) noexcept;

    // Refusals, kept until cleared: the n-th request of each run (1-based; 0 = none), and
    // every request with a given code (for 1224 also matching the command when given).
    void RefuseRequestNumber(int n) noexcept { refuse_number_ = n; }
    void RefuseCode(unsigned code, std::optional<WPARAM> command = std::nullopt);
    void ClearRefusals() noexcept;

    // Misbehaviour for robustness tests: answer get requests with this code non-zero
    // without calling ReturnData (0 = off).
    void SkipReturnDataFor(unsigned code) noexcept { skip_return_data_ = code; }

    // Empty tables are answered with a null pointer instead of an empty block.
    void DeliverEmptyAsNull(bool on) noexcept { empty_as_null_ = on; }

    // Replaces the shared heap of the plug-in frame (a backend that watches releases).
    void SetAllocator(SharedAllocator allocator) noexcept { allocator_ = allocator; }

private:
    LRESULT Answer(UINT message, WPARAM first, LPARAM second, Request& request);
    bool RefusedOnPurpose(UINT message, WPARAM first) const;
    LRESULT AnswerGet(UINT message, Request& request);
    LRESULT AcceptSet(UINT message, WPARAM first, LPARAM second, Request& request);

    Model model_;
    // The tables set in this run, one bit each in ForEachRecord order, and what their
    // indices need, summarised while they were copied in; the others are summarised when
    // the run ends. The model changes only through set requests while a run lasts.
    unsigned arrived_ = 0;
    IndexNeeds arrived_needs_;
    std::int32_t edit_mode_answer_ = 0;
    ReturnDataFn return_data_ = nullptr;
    RunResult* log_ = nullptr;
    SharedAllocator allocator_;

    int refuse_number_ = 0;
    std::vector<std::pair<unsigned, std::optional<WPARAM>>> refuse_codes_;
    unsigned skip_return_data_ = 0;
    bool empty_as_null_ = false;
};

// A plug-in's six entry points, found by name in a loaded library.
struct EntryPoints {
    int (*GetType)() = nullptr;
    const char* (*GetInfo)(int) = nullptr;
    const char* (*ReturnLabel)(int) = nullptr;
    int (*InitWindow)(HWND) = nullptr;
    int (*ReturnData)(void*, int) = nullptr;
    int (*ExecFunction)(const char*) = nullptr;
};

// Looks the six names up through `symbol` (dlsym, GetProcAddress). False, with the first
// missing name in `missing`, when one is not exported.
bool FindEntryPoints(void* module, void* (*symbol)(void* module, const char* name), EntryPoints& out,
                     std::string& missing);

}  // namespace vexo::host
