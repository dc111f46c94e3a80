// Tool and importer tests in one row: input tables and edit mode -> the real built
// plug-in, loaded by the reference host -> expected requests, message boxes, result and
// output tables. Invariants between tables are checked after every run.
//
//     vexo::test::ToolRow row;
//     row.name = "one face";
//     row.input.points = {...};  row.input.faces = {...};
//     row.requests = {HM_GETFACES, HM_GETPOINTS, ...};
//     row.output = expected tables;                 // unset: the model must be unchanged
//     vexo::test::RunToolRow("Vexo Area", row);  // GoogleTest failures, traced by name
//
// Link vexo_test_support; plug-ins are found next to every other built library.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vexo_host/host.hpp"

namespace vexo::test {

using host::DialogScript;
using host::Model;
using host::RunResult;
using host::Tables;

// Full path of a built plug-in from its deliverable name ("Vexo Area" -> ".../Vexo Area.so").
std::string PluginPath(const std::string& deliverable);

// Windows-1251 bytes of a UTF-8 text through iconv(3), independent of the plug-ins' own
// compile-time conversion. Fails the test (and returns "") for text without such bytes.
std::string ToCp1251(const std::string& utf8);

// An expected request: the code, and for 1224 the command.
struct Req {
    Req(unsigned c) : code(c) {}  // NOLINT: rows list plain codes
    Req(unsigned c, WPARAM cmd) : code(c), command(cmd) {}
    unsigned code;
    std::optional<WPARAM> command;
};

// An expected message box. Texts are Windows-1251 bytes (ToCp1251 for Russian).
struct Box {
    std::string text;
    std::optional<std::string> caption;  // nullopt: a null caption (the system's default)
    UINT style = MB_OK;
    bool owned_by_host = false;          // owner is the host window (else no owner)
};

// The box every plug-in shows when a request is refused or a run fails.
Box FailureBox();

// One loaded plug-in on a host of its own. Loading failures fail the test (loaded() false).
class Session {
public:
    explicit Session(const std::string& deliverable);
    bool loaded() const noexcept { return plugin_ != nullptr; }
    host::Host& host() noexcept { return host_; }
    Model& model() noexcept { return host_.model(); }
    host::Plugin& plugin() noexcept { return *plugin_; }
    // One run; expects no invariant violation afterwards (or, with `broken_expected`,
    // at least one: a run refused half-way may leave faces without their points).
    RunResult Run(const char* argument = nullptr, bool broken_expected = false);

private:
    host::Host host_;
    std::unique_ptr<host::Plugin> plugin_;
};

struct ToolRow {
    std::string name;
    Tables input;
    int edit_mode = EDIT_MODE_POINTS;
    const char* argument = nullptr;
    // Host behaviour.
    int refuse_number = 0;                 // refuse the n-th request (1-based)
    std::optional<unsigned> refuse_code;   // refuse every request with this code
    std::optional<DialogScript> dialog;    // how the "user" answers dialogs
    // Expectations.
    int result = 1;
    std::vector<Req> requests;             // exactly these, in order
    std::vector<Box> boxes;                // exactly these, in order
    std::optional<Tables> output;          // the whole model afterwards; unset: unchanged
    bool violations_expected = false;      // the model breaks an invariant after the run
};

// Parameterised tests print a row by its name.
inline void PrintTo(const ToolRow& row, std::ostream* os) { *os << row.name; }

// Runs the row on a fresh session and checks every expectation. Returns the run's log
// for further checks.
RunResult RunToolRow(const std::string& deliverable, const ToolRow& row);

// Checks of one part of a run, usable on their own.
void ExpectRequests(const RunResult& run, const std::vector<Req>& expected);
void ExpectBoxes(const RunResult& run, const std::vector<Box>& expected, HWND host_window);
// Byte-exact comparison of every table, with a readable list of the differing records.
void ExpectTablesEqual(const Tables& actual, const Tables& expected);

}  // namespace vexo::test
