// The frame's entry points and host link, through the probe plug-in on the reference host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexo_test/harness.hpp"

namespace {

using namespace vexo;
using vexo::test::Box;
using vexo::test::FailureBox;
using vexo::test::Req;
using vexo::test::Session;

// Every Session below loads this plug-in, whose command strings decide which host requests a test
// provokes.
constexpr char kProbe[] = "test_probe";

// One face over all three points, with most attribute fields set to differing values, so an echo
// that dropped or swapped a field would show. Each call builds a fresh copy, which lets a test
// compare the model after a run with data the plug-in could not have changed.
host::Tables SmallModel() {
    host::Tables t;
    t.points = {PointRecord{0, 1, 2, 0, 0, 0}, PointRecord{3, 4, 5, 1, 7, 1}, PointRecord{6, 7, 8, 0, 0, 5}};
    t.faces = {FaceRecord{{0, 1, 2}, 0x4905, 0xFF0000}};
    return t;
}

// Zero is the one language that selects the Russian texts; the other values tried, including the
// unlisted 7 and the negative -1, fall back to English.
TEST(FrameEntryPoints, TextsFollowTheLanguageArgument) {
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    EXPECT_EQ(s.plugin().GetType(), PLUGIN_TYPE_TOOL);
    for (const int language : {1, 7, -1}) {
        EXPECT_STREQ(s.plugin().GetInfo(language), "info en") << language;
        EXPECT_STREQ(s.plugin().ReturnLabel(language), "label en") << language;
    }
    EXPECT_STREQ(s.plugin().GetInfo(0), "info ru");
    EXPECT_STREQ(s.plugin().ReturnLabel(0), "label ru");
    // Static texts: the same storage every call.
    EXPECT_EQ(s.plugin().GetInfo(0), s.plugin().GetInfo(0));
}

// The probe keeps the faces it received while it asks for points, then echo sets both tables back
// in the order kept. If the second delivery reused or released the first array, the echoed faces
// would no longer match the model.
TEST(FrameHostLink, SecondGetDoesNotDisturbTheFirstArray) {
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    // Assigns only the Tables part of the model.
    static_cast<host::Tables&>(s.model()) = SmallModel();
    const auto r = s.Run("faces points echo");
    EXPECT_EQ(r.result, 1);
    test::ExpectRequests(r, {HM_GETFACES, HM_GETPOINTS, HM_SETFACES, HM_SETPOINTS});
    // Stops the test here, since the next two checks index the third and fourth requests.
    ASSERT_EQ(r.requests.size(), 4u);
    EXPECT_EQ(r.requests[2].count, 1);
    EXPECT_EQ(r.requests[3].count, 3);
    test::ExpectTablesEqual(s.model(), SmallModel());
    EXPECT_TRUE(r.boxes.empty());
}

TEST(FrameHostLink, AnswerWithoutReturnDataCountsAsRefused) {
    // The host says yes to 1225 but never delivers: the probe must not take the face
    // array (the previous delivery) for points; under ASan a double free would abort.
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    static_cast<host::Tables&>(s.model()) = SmallModel();
    s.host().SkipReturnDataFor(HM_GETPOINTS);
    const auto r = s.Run("faces points echo");
    EXPECT_EQ(r.result, 0);
    // The failed get ends the script before echo, so no set follows and the model stays as loaded.
    test::ExpectRequests(r, {HM_GETFACES, HM_GETPOINTS});
    test::ExpectBoxes(r, {FailureBox()}, s.host().window());
    test::ExpectTablesEqual(s.model(), SmallModel());
}

// The value 7 shows that the number reaches the tool as the host gave it, without being limited to
// 0 and 1.
TEST(FrameHostLink, EditModeIsDeliveredThroughReturnData) {
    for (const int mode : {1, 0, 7}) {
        Session s(kProbe);
        ASSERT_TRUE(s.loaded());
        s.model().edit_mode = mode;
        const auto r = s.Run("mode");
        EXPECT_EQ(r.result, 1);
        test::ExpectRequests(r, {Req(HM_COMMAND, HC_GETEDITMODE)});
        test::ExpectBoxes(r, {Box{"mode " + std::to_string(mode), "probe", MB_OK}}, s.host().window());
    }
}

// The host may deliver a table without records as a null address or as an empty block. Both must
// count as an answer, and echo still sends a set for each of the two empty tables.
TEST(FrameHostLink, EmptyTablesAreSuccessWhetherNullOrEmptyBlock) {
    for (const bool as_null : {false, true}) {
        Session s(kProbe);
        ASSERT_TRUE(s.loaded());
        s.host().DeliverEmptyAsNull(as_null);
        const auto r = s.Run("faces normals echo");
        EXPECT_EQ(r.result, 1) << as_null;
        test::ExpectRequests(r, {HM_GETFACES, HM_GETNORMALS, HM_SETFACES, HM_SETNORMALS});
        EXPECT_TRUE(r.boxes.empty());
    }
}

// Every way a run can fail ends in the one failure box, result 0, nothing sent after it.
struct FailureCase {
    const char* name;
    const char* commands;
    // Message code to refuse; 0 refuses none.
    unsigned refuse_code;
    // Position of the request to refuse, counted from 1; 0 refuses none. With 2, "faces points
    // echo" gets its faces and fails at the points request.
    int refuse_number;
    // The full list expected in the run, with the refused request as its last entry.
    std::vector<Req> requests;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the command string when a
// case fails.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.commands; }

class FrameFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FrameFailure, EndsWithTheFailureBoxAndZero) {
    const FailureCase& c = GetParam();
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    static_cast<host::Tables&>(s.model()) = SmallModel();
    // Refusals are set up before Run, because the probe sends its requests during that call.
    if (c.refuse_code != 0) s.host().RefuseCode(c.refuse_code);
    if (c.refuse_number != 0) s.host().RefuseRequestNumber(c.refuse_number);
    const auto r = s.Run(c.commands);
    EXPECT_EQ(r.result, 0);
    test::ExpectRequests(r, c.requests);
    test::ExpectBoxes(r, {FailureBox()}, s.host().window());
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_FALSE(r.boxes[0].has_caption);
    EXPECT_EQ(r.boxes[0].owner, nullptr);
}

// Most scripts carry a further command after the failing one, so an extra request in the record
// would reveal that the run went on. The two array cases list no set request: an array without
// storage is rejected before any message goes to the host.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFailure,
    ::testing::Values(
        FailureCase{"refused_get", "faces points", HM_GETFACES, 0, {HM_GETFACES}},
        FailureCase{"refused_second_get", "faces points echo", 0, 2, {HM_GETFACES, HM_GETPOINTS}},
        FailureCase{"refused_set", "faces points echo", HM_SETFACES, 0, {HM_GETFACES, HM_GETPOINTS, HM_SETFACES}},
        FailureCase{"refused_edit_mode", "mode faces", HM_COMMAND, 0, {Req(HM_COMMAND, HC_GETEDITMODE)}},
        FailureCase{"refused_import_done", "done faces", HM_COMMAND, 0, {Req(HM_COMMAND, HC_IMPORTDONE)}},
        FailureCase{"bad_alloc", "faces bad-alloc points", 0, 0, {HM_GETFACES}},
        FailureCase{"runtime_error", "faces throw points", 0, 0, {HM_GETFACES}},
        FailureCase{"non_standard_exception", "throw-int faces", 0, 0, {}},
        FailureCase{"array_of_unknown_kind", "bad-kind faces", 0, 0, {}},
        FailureCase{"array_without_storage", "faces no-heap points", 0, 0, {HM_GETFACES}}),
    [](const auto& p) { return std::string(p.param.name); });

// Showing these messages is not a failure: the probe carries on from the first to the second and
// returns 1. The literals are converted because the plug-in passes single-byte Windows-1251 text.
TEST(FrameMessages, SharedToolMessagesAreExactWindows1251) {
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    const auto r = s.Run("no-faces wrong-mode");
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.requests.empty());
    test::ExpectBoxes(
        r,
        {Box{test::ToCp1251("Модель не содержит граней"), "Edge Splitter", MB_OK | MB_ICONINFORMATION},
         Box{test::ToCp1251("Переведите программу в режим точек и выделите необходимые для разбиения ребра!"),
             "Edge Splitter", MB_OK | MB_ICONERROR}},
        s.host().window());
}

TEST(FrameHostLink, ImportDoneIsOneCommandWithoutAnswer) {
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    const auto r = s.Run("done");
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.import_done);
    test::ExpectRequests(r, {Req(HM_COMMAND, HC_IMPORTDONE)});
}

// Here the tool itself returns 0 and nothing is thrown, so the frame passes the result on
// silently. A tool that returns 0 has to show its own message if it wants one.
TEST(FrameHostLink, OwnFailureReturnsZeroWithoutTheFailureBox) {
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    const auto r = s.Run("fail");
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.boxes.empty());
}

// One Session serves all three runs, so the later ones work only if the window is still known. Two
// requests per run, one get and one set, also show that tables kept by an earlier run are not
// echoed again.
TEST(FrameHostLink, WindowStaysStoredAcrossRuns) {
    Session s(kProbe);
    ASSERT_TRUE(s.loaded());
    static_cast<host::Tables&>(s.model()) = SmallModel();
    for (int run = 0; run < 3; ++run) {
        const auto r = s.Run("faces echo");
        EXPECT_EQ(r.result, 1) << run;
        EXPECT_EQ(r.requests.size(), 2u) << run;
    }
}

}  // namespace
