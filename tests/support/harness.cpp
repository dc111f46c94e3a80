/*
 * Runs a built plug-in on a host of its own and turns any departure from the expected outcome into
 * GoogleTest failures. A row's tables, edit mode, refusals and dialog answers go into the
 * session's host before the run, and the run's log and the host's model are checked afterwards.
 * The checks report through non-fatal failures, so one run can show wrong requests, boxes and
 * tables together. Comparisons use raw values and Windows-1251 bytes; the text forms serve only
 * the failure messages.
 */
#include "vexo_test/harness.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <sstream>
#include <type_traits>

#include "vexo_common/cp1251.hpp"
#include "vexo_host/record_text.hpp"
#include "vexo_plugin/record_catalogue.hpp"

namespace vexo::test {

namespace {

std::string Readable(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// Every field, reserved ones too: the comparison is byte-exact (-0.0 and 0.0 differ).
template <class Record>
std::string Show(const Record& r) {
    return host::DescribeRecord(r, host::kFullRecord);
}

// Compares the records both tables have by position, so one inserted record makes the later ones
// differ too.
template <class Record>
void ExpectTable(const char* name, const std::vector<Record>& actual, const std::vector<Record>& expected) {
    EXPECT_EQ(actual.size(), expected.size()) << name << " count";
    const std::size_t n = std::min(actual.size(), expected.size());
    int shown = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::memcmp(&actual[i], &expected[i], sizeof(Record)) == 0) continue;
        // The 21st difference prints this notice and ends the loop, but the unmatched tail below
        // is still listed.
        if (++shown > 20) {
            ADD_FAILURE() << name << ": further differences not shown";
            break;
        }
        ADD_FAILURE() << name << " " << i << ":\n  actual   " << Show(actual[i]) << "\n  expected " << Show(expected[i]);
    }
    // Only the longer table has a tail, so at most one of these two loops prints. With 12 actual
    // and 4 expected records, n is 4 and records 4 to 8 are listed.
    for (std::size_t i = n; i < actual.size() && i < n + 5; ++i) ADD_FAILURE() << name << " " << i << " extra: " << Show(actual[i]);
    for (std::size_t i = n; i < expected.size() && i < n + 5; ++i) {
        ADD_FAILURE() << name << " " << i << " missing: " << Show(expected[i]);
    }
}

std::string Show(const host::Request& r) {
    std::ostringstream s;
    s << r.code;
    if (r.code == HM_COMMAND) s << "/" << r.first;
    if (r.refused) s << " (refused)";
    return s.str();
}

std::string Show(const Req& r) {
    std::ostringstream s;
    s << r.code;
    if (r.command) s << "/" << *r.command;
    return s.str();
}

}  // namespace

std::string PluginPath(const std::string& deliverable) {
    return std::string(VEXO_BIN_DIR) + "/" + deliverable + VEXO_PLUGIN_SUFFIX;
}

std::string ToCp1251(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert UTF-8 to CP1251";
        return {};
    }
    // Windows-1251 needs one byte per character and UTF-8 at least one, so the output cannot
    // outgrow the input.
    std::string out(utf8.size() + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* o = out.data();
    std::size_t out_left = out.size();
    const std::size_t rc = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    // Checked after iconv_close so that the failure path releases the descriptor too.
    if (rc == static_cast<std::size_t>(-1) || in_left != 0) {
        ADD_FAILURE() << "not Windows-1251 text: " << utf8;
        return {};
    }
    // iconv lowers out_left by the bytes it wrote. A two-byte Cyrillic letter gives a buffer of 3
    // with 2 left, so 1 byte is kept.
    out.resize(out.size() - out_left);
    return out;
}

Box FailureBox() { return Box{"error executing dll function", std::nullopt, MB_OK, false}; }

Session::Session(const std::string& deliverable) {
    std::string error;
    // A failed load leaves plugin_ null, and Run dereferences it, so callers test loaded() first.
    plugin_ = host::Plugin::Load(PluginPath(deliverable), error);
    EXPECT_NE(plugin_, nullptr) << error;
}

RunResult Session::Run(const char* argument, bool broken_expected) {
    RunResult r = host_.Run(*plugin_, argument);
    if (broken_expected) {
        EXPECT_FALSE(r.violations.empty()) << "the tables were expected to break an invariant";
    } else {
        for (const auto& v : r.violations) ADD_FAILURE() << "invariant broken after the run: " << v;
    }
    return r;
}

void ExpectRequests(const RunResult& run, const std::vector<Req>& expected) {
    std::string actual_list, expected_list;
    for (const auto& r : run.requests) actual_list += Show(r) + " ";
    for (const auto& r : expected) expected_list += Show(r) + " ";
    // Equal sizes are established first because the loop indexes both lists by the same i. An
    // expected request without a command accepts any command value.
    bool same = run.requests.size() == expected.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
        same = run.requests[i].code == expected[i].code &&
               (!expected[i].command || run.requests[i].first == *expected[i].command);
    }
    EXPECT_TRUE(same) << "requests\n  actual   " << actual_list << "\n  expected " << expected_list;
}

void ExpectBoxes(const RunResult& run, const std::vector<Box>& expected, HWND host_window) {
    EXPECT_EQ(run.boxes.size(), expected.size()) << "message box count";
    for (std::size_t i = 0; i < run.boxes.size() && i < expected.size(); ++i) {
        const auto& a = run.boxes[i];
        const auto& e = expected[i];
        EXPECT_EQ(a.text, e.text) << "box " << i << " text: \"" << Readable(a.text) << "\" expected \""
                                  << Readable(e.text) << "\"";
        EXPECT_EQ(a.has_caption, e.caption.has_value()) << "box " << i << " caption presence";
        if (a.has_caption && e.caption) {
            EXPECT_EQ(a.caption, *e.caption) << "box " << i << " caption";
        }
        EXPECT_EQ(a.style, e.style) << "box " << i << " style";
        EXPECT_EQ(a.owner, e.owned_by_host ? host_window : nullptr) << "box " << i << " owner";
    }
    for (std::size_t i = expected.size(); i < run.boxes.size(); ++i) {
        ADD_FAILURE() << "unexpected box: \"" << Readable(run.boxes[i].text) << "\"";
    }
}

void ExpectTablesEqual(const Tables& a, const Tables& e) {
    ForEachRecord([&](auto tag) {
        using Record = typename decltype(tag)::type;
        // Animation records are left out, so a difference in them does not fail this check.
        if constexpr (!std::is_same_v<Record, AnimationRecord>) {
            ExpectTable(RecordInfo<Record>::name, host::TableOf<Record>(a), host::TableOf<Record>(e));
        }
    });
}

RunResult RunToolRow(const std::string& deliverable, const ToolRow& row) {
    SCOPED_TRACE(row.name);
    Session session(deliverable);
    if (!session.loaded()) return {};
    host::Host& h = session.host();
    // Assigns only the Tables part of the model; the edit mode lies outside it and is set
    // separately.
    static_cast<Tables&>(h.model()) = row.input;
    h.model().edit_mode = row.edit_mode;
    // Zero, the row's default, means no request is refused by number.
    if (row.refuse_number > 0) h.RefuseRequestNumber(row.refuse_number);
    if (row.refuse_code) h.RefuseCode(*row.refuse_code);
    if (row.dialog) h.SetDialogScript(*row.dialog);
    RunResult run = session.Run(row.argument, row.violations_expected);
    EXPECT_EQ(run.result, row.result) << "ExecFunction result";
    ExpectRequests(run, row.requests);
    ExpectBoxes(run, row.boxes, h.window());
    ExpectTablesEqual(h.model(), row.output ? *row.output : row.input);
    return run;
}

}  // namespace vexo::test
