// The reference host: invariant checker, animation ownership, loading, logging hooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "vexo_plugin/shared_heap.hpp"
#include "vexo_test/harness.hpp"

namespace {

using namespace vexo;
using host::CheckInvariants;
using host::Tables;
using vexo::test::Box;
using vexo::test::Req;
using vexo::test::Session;

// A small set of tables that the checker accepts. The breakage cases each damage a fresh copy of
// it, so whatever is then reported comes from that one change.
Tables Sound() {
    Tables t;
    t.points.resize(3);
    t.faces = {FaceRecord{{0, 1, 2}, 0, 0}};
    t.normals = {NormalRecord{0, 1, 0, 0, 0, 2}};
    t.dimensions = {DimensionRecord{{0, 2}}};
    t.connections.resize(3);
    // A parent has to come before its child: record 1 names 0 and record 2 names 1.
    t.connections[1].parent = 0;
    t.connections[2].parent = 1;
    t.connections[0].parent = 40;  // record 0's parent is never read
    // The fields are reserved, connection and point: connection 2 is the last of the three, point
    // 1 lies inside the range.
    t.bindings = {BindingRecord{0, 2, 1}};
    t.texture_names.resize(1);
    t.texture_faces = {TextureFaceRecord{0, 0, 0, {}}};
    return t;
}

// One way to damage sound tables. The edit works on the tables in place, and mentions is text that
// at least one reported line must contain.
struct Breakage {
    const char* name;
    std::function<void(Tables&)> apply;
    const char* mentions;
};

TEST(Invariants, SoundTablesPass) { EXPECT_TRUE(CheckInvariants(Sound()).empty()); }

// Several cases use the first invalid value, such as point 3 of 3 points or texture 1 of 1 name,
// which catches a comparison that is off by one.
TEST(Invariants, EachBrokenTableIsReported) {
    const Breakage cases[] = {
        {"face point index = point count", [](Tables& t) { t.faces[0].point[2] = 3; }, "face 0"},
        {"negative face point index", [](Tables& t) { t.faces[0].point[0] = -1; }, "face 0"},
        {"normal point index", [](Tables& t) { t.normals[0].point = 3; }, "normal 0"},
        {"dimension point index", [](Tables& t) { t.dimensions[0].point[1] = 9; }, "dimension 0"},
        {"binding point index", [](Tables& t) { t.bindings[0].point = 3; }, "binding 0"},
        {"binding connection index", [](Tables& t) { t.bindings[0].connection = 3; }, "connection index"},
        {"texture face face index", [](Tables& t) { t.texture_faces[0].face = 1; }, "face index"},
        {"texture face texture index", [](Tables& t) { t.texture_faces[0].texture = 1; }, "texture index"},
        {"parent after its child", [](Tables& t) { t.connections[1].parent = 2; }, "connection 1"},
        {"parent is itself", [](Tables& t) { t.connections[2].parent = 2; }, "connection 2"},
        {"points removed under the faces", [](Tables& t) { t.points.clear(); }, "face 0"},
    };
    for (const auto& c : cases) {
        Tables t = Sound();
        c.apply(t);
        const auto v = CheckInvariants(t);
        // Has to be fatal, because the message further down reads v[0].
        ASSERT_FALSE(v.empty()) << c.name;
        bool mentioned = false;
        // One matching line is enough: clearing the points, for example, also breaks the normals,
        // the dimensions and the binding, so several lines come back.
        for (const auto& line : v) mentioned = mentioned || line.find(c.mentions) != std::string::npos;
        EXPECT_TRUE(mentioned) << c.name << ": " << v[0];
    }
}

// Every violation of every table, in table order, record order and field order, worded
// as the run log shows it.
TEST(Invariants, ReportListsEveryViolationInOrder) {
    Tables t;
    t.points.resize(3);
    // A sound face stands between two bad ones, so the numbers in the report must be table
    // positions (0 and 2) and not a running count of violations.
    t.faces = {FaceRecord{{0, 3, -1}, 0, 0}, FaceRecord{{0, 1, 2}, 0, 0}, FaceRecord{{7, 1, 2}, 0, 0}};
    t.normals = {NormalRecord{0, 1, 0, 0, 0, 2}, NormalRecord{0, 0, 0, 0, 0, -5}};
    t.dimensions = {DimensionRecord{{3, 2}}};
    t.connections.resize(4);
    // Parent 40 on record 0 yields no line. Record 1 naming itself does, record 2 with parent 0 is
    // valid, and record 3 is measured against the 3 connections before it, not against all 4.
    t.connections[0].parent = 40;
    t.connections[1].parent = 1;
    t.connections[2].parent = 0;
    t.connections[3].parent = 65535;
    t.bindings = {BindingRecord{0, 4, 3}, BindingRecord{0, 1, 1}};
    t.texture_names.resize(1);
    t.texture_faces = {TextureFaceRecord{0, 1, 3, {}}, TextureFaceRecord{0, -2, 0, {}}};
    // Face 0 gives two lines in the order of its corners. Binding 0 names its point before its
    // connection, and texture face 0 its face before its texture, the reverse of their places in
    // the records.
    const std::vector<std::string> expected = {
        "face 0: point index 3 is outside the 3 points",
        "face 0: point index -1 is outside the 3 points",
        "face 2: point index 7 is outside the 3 points",
        "normal 1: point index -5 is outside the 3 points",
        "dimension 0: point index 3 is outside the 3 points",
        "binding 0: point index 3 is outside the 3 points",
        "binding 0: connection index 4 is outside the 4 connections",
        "texture face 0: face index 3 is outside the 3 faces",
        "texture face 0: texture index 1 is outside the 1 texture names",
        "texture face 1: texture index -2 is outside the 1 texture names",
        "connection 1: parent index 1 is outside the 1 connections before it",
        "connection 3: parent index 65535 is outside the 3 connections before it",
    };
    EXPECT_EQ(CheckInvariants(t), expected);
}

// A violation far into a large table is found, whatever the position the checker's
// passes group records by.
TEST(Invariants, LoneViolationInLargeTableIsFound) {
    // 0 and 99999 are the two ends of the table. The expected list holds exactly one line, so
    // reporting the bad record twice fails as well.
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{4094}, std::size_t{99999}}) {
        Tables t;
        t.points.resize(4);
        t.faces.assign(100000, FaceRecord{{0, 1, 2}, 0, 0});
        t.faces[at].point[1] = 4;
        EXPECT_EQ(CheckInvariants(t),
                  std::vector<std::string>{"face " + std::to_string(at) + ": point index 4 is outside the 4 points"})
            << at;
    }
}

// Describes one frame of one vertex. The blocks come from the caller, so a test decides which ones
// are shared between records or left null.
AnimationRecord Animation(void* vertices, void* extra) {
    AnimationRecord a{};
    a.frame_count = 1;
    a.fixed = 100;
    a.vertex_count = 1;
    a.vertices = static_cast<float*>(vertices);
    a.extra = extra;
    return a;
}

// Replace takes ownership of the blocks in the records, so the test frees none of them itself.
TEST(AnimationTable, TakesOverBlocksAndFreesThemWhenReplaced) {
    // LeakSanitizer reports a block the table failed to free; ASan a double free.
    host::AnimationTable table;
    // Two records of the first table point at this block, yet it may be freed only once when that
    // table is replaced.
    void* shared = shared_alloc(24);
    const AnimationRecord first[] = {Animation(shared_alloc(24), shared_alloc(12)), Animation(shared, nullptr),
                                     Animation(shared, shared_alloc(12))};
    table.Replace(first, 3);
    EXPECT_EQ(table.size(), 3u);
    auto* v = static_cast<float*>(shared_alloc(24));
    // With one frame and one vertex, the 1 in Vertex(0, 0, 1) skips the first three floats, so its
    // element 0 is this v[3].
    v[3] = 7.5f;
    const AnimationRecord second[] = {Animation(v, shared_alloc(12))};
    table.Replace(second, 1);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.Vertex(0, 0, 1)[0], 7.5f);
    // Re-sending a table with the same blocks keeps them.
    const AnimationRecord same = table.records()[0];
    // The new record carries the pointers of the one it replaces. Freeing the old blocks without
    // looking for them in the new table would leave it pointing at freed memory, which the next
    // read would touch.
    table.Replace(&same, 1);
    EXPECT_EQ(table.Vertex(0, 0, 1)[0], 7.5f);
    // Both tables are destroyed at the end of the test, so the move must leave the blocks with
    // only one of them.
    host::AnimationTable moved(std::move(table));
    EXPECT_EQ(moved.size(), 1u);
}

// Covers two failures: a file that cannot be opened, and a library that loads but lacks the
// plug-in functions. Both give a null plug-in and put the reason in error.
TEST(HostLoading, MissingFileAndMissingEntryPointsAreErrors) {
    std::string error;
    EXPECT_EQ(host::Plugin::Load(std::string(VEXO_BIN_DIR) + "/no such plug-in.so", error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    // Emptied so that the second check cannot pass on text left by the first load.
    error.clear();
    EXPECT_EQ(host::Plugin::Load(std::string(VEXO_BIN_DIR) + "/libvexo_user32.so", error), nullptr);
    EXPECT_NE(error.find("missing entry point GetType"), std::string::npos) << error;
}

TEST(HostRequests, LogHoldsCodesParametersAndCounts) {
    Session s("test_probe");
    ASSERT_TRUE(s.loaded());
    s.model().points.resize(4);
    // The probe takes one step for each word, so three words give three log entries in the same
    // order.
    const auto r = s.Run("points echo mode");
    ASSERT_EQ(r.requests.size(), 3u);
    EXPECT_EQ(r.requests[0].code, HM_GETPOINTS);
    EXPECT_EQ(r.requests[0].first, 0u);
    EXPECT_EQ(r.requests[0].second, 0);
    EXPECT_EQ(r.requests[0].count, 4);
    EXPECT_EQ(r.requests[1].code, HM_SETPOINTS);
    // The array's address differs from run to run, so only its presence is checked; the count
    // travels in the second parameter.
    EXPECT_NE(r.requests[1].first, 0u);
    EXPECT_EQ(r.requests[1].second, 4);
    EXPECT_EQ(r.requests[1].count, 4);
    EXPECT_EQ(r.requests[2].code, HM_COMMAND);
    EXPECT_EQ(r.requests[2].first, static_cast<WPARAM>(HC_GETEDITMODE));
    for (const auto& q : r.requests) EXPECT_FALSE(q.refused);
}

TEST(HostRequests, RefusalByCommandLeavesOtherCommandsAlone) {
    Session s("test_probe");
    ASSERT_TRUE(s.loaded());
    // The refusal is tied to the command in the first parameter, so HC_GETEDITMODE still gets
    // through under the same message code.
    s.host().RefuseCode(HM_COMMAND, static_cast<WPARAM>(HC_IMPORTDONE));
    auto r = s.Run("mode done");
    EXPECT_EQ(r.result, 0);
    test::ExpectRequests(r, {Req(HM_COMMAND, HC_GETEDITMODE), Req(HM_COMMAND, HC_IMPORTDONE)});
    EXPECT_TRUE(r.requests[1].refused);
    s.host().ClearRefusals();
    r = s.Run("done");
    // The same word now ends with 1, which shows that the 0 above came from the refusal.
    EXPECT_EQ(r.result, 1);
}

TEST(HostRequests, RequestsOutsideARunAreRefused) {
    // No run is started on this host: its window exists and takes messages, but both are answered
    // with 0.
    host::Host h;
    EXPECT_EQ(SendMessageA(h.window(), HM_GETPOINTS, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h.window(), HM_COMMAND, HC_IMPORTDONE, 0), 0);
}

TEST(HostRequests, MalformedAndUnknownRequestsAreRefused) {
    // Each text reads send:code:first:second in decimal, so the probe sends exactly these numbers.
    const char* cases[] = {
        "send:1226:0:-1",     // negative count
        "send:1228:0:2",      // records without an address
        "send:1234:0:0",      // a code no plug-in sends
        "send:1241:0:0",
        "send:1224:5:0",      // an unknown command
        "send:1200:0:0",
    };
    for (const char* c : cases) {
        Session s("test_probe");
        ASSERT_TRUE(s.loaded());
        s.model().points.resize(2);
        const auto r = s.Run(c);
        EXPECT_EQ(r.result, 0) << c;
        ASSERT_EQ(r.requests.size(), 1u) << c;
        EXPECT_TRUE(r.requests[0].refused) << c;
        // A refused request must leave the model alone; the two points placed before the run show
        // it.
        EXPECT_EQ(s.model().points.size(), 2u) << c;
    }
}

TEST(HostMessageBoxes, CaptureTextCaptionStyleOwnerAndAnswer) {
    Session s("test_probe");
    ASSERT_TRUE(s.loaded());
    std::vector<std::string> seen;
    // The lambda keeps a reference to seen, so the vector has to outlive the run. It gathers the
    // texts in the order the boxes appear.
    s.host().SetMessageBoxObserver([&seen](const host::MessageBoxCall& c) { seen.push_back(c.text); });
    const auto r = s.Run("mode throw");
    test::ExpectBoxes(r, {Box{"mode 1", "probe", MB_OK}, test::FailureBox()}, s.host().window());
    EXPECT_EQ(seen, (std::vector<std::string>{"mode 1", "error executing dll function"}));
}

TEST(HostDialogs, ScriptTypesTextAndPressesAButton) {
    struct Case {
        host::DialogScript script;
        const char* shown;
        bool ended;
    };
    // A script says whether the dialog is shown, which text goes into which control, and which
    // button is pressed.
    const Case cases[] = {
        {{true, {}, IDOK}, "read 50", true},
        {{true, {{1000, "73"}}, IDOK}, "read 73", true},
        {{true, {{1000, "73"}}, IDCANCEL}, "dialog 0", true},
        {{false, {}, IDOK}, "dialog -1", false},
        {{true, {}, 1234}, "dialog -1", false},  // a button the procedure ignores: never ends
    };
    for (const auto& c : cases) {
        Session s("test_probe");
        ASSERT_TRUE(s.loaded());
        s.host().SetDialogScript(c.script);
        const auto r = s.Run("dialog");
        EXPECT_EQ(r.result, 1);
        // The probe reports the outcome in a box of its own: the text read after IDOK, 0 after
        // IDCANCEL, and -1 when the dialog was not shown or did not end.
        test::ExpectBoxes(r, {Box{c.shown, "probe", MB_OK}}, s.host().window());
        ASSERT_EQ(r.dialogs.size(), 1u) << c.shown;
        EXPECT_EQ(r.dialogs[0].template_id, 101u);
        EXPECT_EQ(r.dialogs[0].owner, nullptr);
        // The initial text is recorded before the script types, so it reads 50 even where 73 is
        // typed, and also where the dialog is not shown.
        EXPECT_EQ(r.dialogs[0].initial.at(1000), "50");
        EXPECT_EQ(r.dialogs[0].shown, c.script.show);
        EXPECT_EQ(r.dialogs[0].ended, c.ended) << c.shown;
    }
}

}  // namespace
