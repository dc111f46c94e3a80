// ImportBorvin through the reference host: messages, records, failures.
#include "import_checks.hpp"
#include "temp_file.hpp"
#include "vexo_test/harness.hpp"
#include "vexo_writers/bvn_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace w = vexo::test::bvn;
using vexo::test::TempFile;
using namespace vexo;
using namespace vexo::test;

namespace {

constexpr char kPlugin[] = "ImportBorvin";

// The plug-in must send the requests in this order. The same list drives the refusal test, so a
// new order has to be entered only here.
const std::vector<Req> kAllRequests = {HM_SETFACES, HM_SETPOINTS, HM_SETTEXTURENAMES, HM_SETTEXTUREFACES,
                                       Req(HM_COMMAND, HC_IMPORTDONE)};

Box LoadErrorBox() { return Box{"error loading *.bvn file", std::string("3ds Import"), MB_OK | MB_ICONERROR, false}; }

// Faces 0 and 2 textured (modes 0 and -1), face 1 not; face 2 with every used flag bit.
w::File ThreeFaces() {
    // The four points make 0 to 3 the valid indices, and the three faces stay inside that range,
    // so a test can break exactly one thing. The used flag bits are 0, 3 and 4, together 0x19.
    w::File f;
    f.faces = {
        {{0, 1, 2}, 0x00102030, 0, 0, {1, 2, 3, 4, 5, 6}},
        {{1, 2, 3}, 0x00405060, 1, 0, {7, 7, 7, 7, 7, 7}},
        {{3, 2, 0}, 0x00FFFFFF, -1, 0x19, {-1, 256, 300, -7, 0, 255}},
    };
    f.points = {{0.1, 0.2, 0.3}, {1.5, -2.25, 3}, {1e-50, 123456789.123, -0.0}, {3.0e38, -1.0 / 3, 7}};
    f.texture = "skin.bmp";
    return f;
}

TextureNameRecord NameRecord(const std::string& name) {
    // The record starts zeroed and memcpy adds no terminator, so the zero behind the name comes
    // from this initialisation. The caller must pass a name that fits in r.name.
    TextureNameRecord r{};
    std::memcpy(r.name, name.data(), name.size());
    return r;
}

}  // namespace

TEST(ImportBorvin, EntryPointTexts) {
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    EXPECT_EQ(s.plugin().GetType(), 1);
    const std::string info = s.plugin().GetInfo(0);
    const std::string head = ToCp1251("Импорт файлов Orlo Borvin\nДля внутреннего пользования\nАвтор : ");
    EXPECT_EQ(info.substr(0, head.size()), head);
    // An author line, then a maker line after one more line feed.
    const std::string rest = info.substr(head.size());
    // Stops the test when the line feed is missing: npos + 1 wraps to 0, so the next check would
    // look at the whole rest and could pass without a maker line.
    ASSERT_NE(rest.find('\n'), std::string::npos);
    EXPECT_FALSE(rest.substr(rest.find('\n') + 1).empty());
    EXPECT_EQ(std::string(s.plugin().GetInfo(1)), info);
    EXPECT_EQ(std::string(s.plugin().ReturnLabel(0)), ToCp1251("Borvin файл (*.bvn)|*.bvn|"));
    EXPECT_EQ(std::string(s.plugin().ReturnLabel(5)), ToCp1251("Borvin файл (*.bvn)|*.bvn|"));
}

TEST(ImportBorvin, DeliversFacesPointsTextureNameAndTexturedFaces) {
    const w::File f = ThreeFaces();
    TempFile file("model.bvn", w::write(f));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    const RunResult run = ExpectImportOver(s, file.path(), ExistingTables(), kAllRequests);
    ExpectBoxes(run, {}, s.host().window());
    EXPECT_TRUE(run.import_done);

    // The expected result starts from the tables passed to ExpectImportOver, so a table that is
    // not replaced below must come out unchanged.
    Tables expected = ExistingTables();
    // Face 2 has mode -1 and flags 0x19: 0x2000 for the mode, then 0x0800, 0x0004 and 0x0002 for
    // the set bits 4, 3 and 0, which add up to 0x2806.
    expected.faces = {
        {{0, 1, 2}, 0x3041, 0x00102030},
        {{1, 2, 3}, 0x5041, 0x00405060},
        {{3, 2, 0}, 0x2806, 0x00FFFFFF},
    };
    // Face 1 is untextured and gets no record, so the second record carries 2, the place in the
    // face list, not its own place 1. Coordinates such as -1 and 300 pass through without clamping
    // or wrapping.
    expected.texture_faces = {{0, 0, 0, {{1, 2}, {3, 4}, {5, 6}}}, {0, 0, 2, {{-1, 256}, {300, -7}, {0, 255}}}};
    // Axes as in the file, each coordinate rounded to the nearest float.
    expected.points = {
        {0.1f, 0.2f, 0.3f, 0, 0, 0},
        {1.5f, -2.25f, 3.0f, 0, 0, 0},
        {static_cast<float>(1e-50), static_cast<float>(123456789.123), -0.0f, 0, 0, 0},
        {static_cast<float>(3.0e38), static_cast<float>(-1.0 / 3), 7.0f, 0, 0, 0},
    };
    expected.texture_names = {NameRecord("skin.bmp")};
    ExpectTablesEqual(s.model(), expected);
}

TEST(ImportBorvin, TextureNameFillingAllFiftyBytesStaysTerminated) {
    w::File f = ThreeFaces();
    f.texture = std::string(50, 'T');
    TempFile file("long.bvn", w::write(f));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    ASSERT_EQ(s.Run(file.path()).result, 1);
    ASSERT_EQ(s.model().texture_names.size(), 1u);
    const TextureNameRecord expected = NameRecord(std::string(50, 'T'));
    // Comparing the whole record rather than the text also demands zero in the bytes behind the
    // fifty letters.
    EXPECT_EQ(std::memcmp(&s.model().texture_names[0], &expected, sizeof expected), 0);
}

TEST(ImportBorvin, NoFacesStillSendsPointsAndTextureName) {
    w::File f = ThreeFaces();
    f.faces.clear();
    TempFile file("nofaces.bvn", w::write(f));
    Session s(kPlugin);
    ASSERT_TRUE(s.loaded());
    const RunResult run = ExpectImportOver(s, file.path(), ExistingTables(), kAllRequests);
    // The counts follow the order of kAllRequests: no faces, 4 points, 1 texture name, no textured
    // faces. An empty table still goes out as a request of its own.
    ExpectRequestCounts(run, {0, 4, 1, 0, -1});
    EXPECT_TRUE(s.model().faces.empty());
    EXPECT_EQ(s.model().points.size(), 4u);
}

TEST(ImportBorvin, ImpossibleFileIsALoadErrorWithNothingSent) {
    // Each case changes a fresh copy of ThreeFaces, so a broken field cannot carry over into the
    // next one. A count set by hand disagrees with the stored lists.
    const auto mutated = [](auto change) {
        w::File f = ThreeFaces();
        change(f);
        return w::write(f);
    };
    auto short_name = w::write(ThreeFaces());
    short_name.resize(short_name.size() - 1);
    ExpectLoadErrors(kPlugin, ".bvn", LoadErrorBox(), ExistingTables(), {
        {"empty file", {}},
        {"negative face count", mutated([](w::File& f) { f.face_count = -3; })},
        {"negative point count", mutated([](w::File& f) { f.point_count = -1; })},
        {"face count larger than the file holds", mutated([](w::File& f) { f.face_count = 1 << 28; })},
        {"point count larger than the file holds", mutated([](w::File& f) { f.point_count = 0x7FFFFFFF; })},
        {"point index outside the point list", mutated([](w::File& f) { f.faces[2].point[0] = 4; })},
        {"negative point index", mutated([](w::File& f) { f.faces[1].point[2] = -2; })},
        {"file shorter than its texture name", short_name},
    });
}

TEST(ImportBorvin, RefusalOfEachRequestEndsTheRun) {
    TempFile file("model.bvn", w::write(ThreeFaces()));
    ExpectEachRefusalEndsTheRun(kPlugin, file.path(), kAllRequests);
}
