// The JSON model: every table written and read back byte for byte, from real imports and
// from records holding every awkward value; damaged files refused with one clear message.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "convert_fixtures.hpp"
#include "model_json.hpp"
#include "vexo_plugin/shared_heap.hpp"

namespace {

using namespace vexo;
using namespace vexo::test::convert;

// Writes models as JSON text, reads the text into an empty model and compares both the tables and
// a second writing, so a loss on either side shows. Real imports and the hand-built AwkwardModel
// go through this round trip. The later tests start from hand-written text instead: one partial
// model that must load, then a table of damaged ones, put together by small string helpers, which
// must fail and leave the target model as it was.
std::string ToJson(const host::Model& model) {
    std::ostringstream out;
    vexo::convert::WriteModelJson(model, out);
    return out.str();
}

// A view without a copy, so the string has to outlive the call that reads it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every field of every animation record and every position of its frames, bit for bit.
void ExpectAnimationsEqual(const host::AnimationTable& actual, const host::AnimationTable& expected) {
    // The loop indexes both tables by the same number. ASSERT leaves just this helper, and
    // ExpectRoundTrip still goes on to compare the texts.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t a = 0; a < actual.size(); ++a) {
        const AnimationRecord& x = actual.records()[a];
        const AnimationRecord& y = expected.records()[a];
        // Compares the whole field, as bytes after the NUL must survive too. A string comparison
        // would stop before them.
        EXPECT_EQ(std::memcmp(x.name, y.name, sizeof x.name), 0) << "animation " << a;
        EXPECT_EQ(x.frame_count, y.frame_count);
        EXPECT_EQ(x.fixed, y.fixed);
        EXPECT_EQ(x.vertex_count, y.vertex_count);
        EXPECT_EQ(x.reserved, y.reserved);
        // Compares whether a block exists and not its address, since each model has blocks of its
        // own.
        ASSERT_EQ(x.vertices == nullptr, y.vertices == nullptr) << "animation " << a;
        if (x.vertices == nullptr) continue;
        EXPECT_NE(x.extra, nullptr) << "every vertex block comes with its extra block";
        // Widened to size_t before multiplying, so large counts do not overflow an int. Two frames
        // of three vertices give 18 floats. The spare position after the frames is not counted.
        const std::size_t floats = std::size_t{x.frame_count} * static_cast<std::size_t>(x.vertex_count) * 3;
        // Compared as bytes, because a NaN is not equal to itself and -0.0 equals 0.0 as floats.
        EXPECT_EQ(std::memcmp(x.vertices, y.vertices, floats * sizeof(float)), 0) << "frames of animation " << a;
    }
}

// Written, read into a fresh model, written again: the same tables and the same text.
void ExpectRoundTrip(const host::Model& model) {
    const std::string text = ToJson(model);
    host::Model back;
    std::string error;
    ASSERT_TRUE(vexo::convert::ReadModelJson(Bytes(text), back, error)) << error;
    // The texts alone would not show a field that the writer leaves out, because it would be
    // absent from both. Comparing the tables catches that.
    vexo::test::ExpectTablesEqual(back, model);
    ExpectAnimationsEqual(back.animations, model.animations);
    EXPECT_EQ(ToJson(back), text);
}

TEST(ModelJson, ImportedModelsReadBackIdentical) {
    std::vector<fs::path> files = SampleModels();
    // ModelsIn returns an empty list for a folder it cannot open, and without this check the loop
    // would pass without testing anything. The corpus added next may be empty.
    ASSERT_FALSE(files.empty()) << "no samples found in " << VEXO_SOURCE_DIR << "/samples";
    for (const auto& f : CorpusModels()) files.push_back(f);
    for (const auto& file : files) {
        // Adds the file to failures reported inside ExpectRoundTrip, which does not know which
        // model it was given.
        SCOPED_TRACE(file.string());
        // The session owns the model, so it has to stay alive until the round trip is done.
        const auto session = Import(file);
        ASSERT_NE(session, nullptr);
        ExpectRoundTrip(session->model());
    }
}

// Gives exact bits that a float literal cannot express, such as the payload 0x123 in 0x7FC00123.
float Bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Zeroes the field first, so short names end in zeros. N comes from the array itself. Text of N
// bytes or more is cut and leaves no terminating NUL.
template <std::size_t N>
void SetBytes(char (&field)[N], const std::string& bytes) {
    std::memset(field, 0, N);
    std::memcpy(field, bytes.data(), std::min(bytes.size(), N));
}

// Records with every value a careless writer would lose: NaNs with payloads, infinities,
// negative zero, the smallest subnormal, the largest floats and integers, reserved bytes
// that are not zero, Russian names, the one byte Windows-1251 leaves unassigned, bytes
// after a name's NUL, a name that fills its field.
host::Model AwkwardModel() {
    host::Model m;
    constexpr float kMax = std::numeric_limits<float>::max();
    m.points = {
        {Bits(0x7FC00123), -0.0f, std::numeric_limits<float>::infinity(), 2, 7, 5},
        {Bits(0x00000001), kMax, -kMax, 0, 0, 1},
        {0.1f, 1.0f / 3, Bits(0xFFF00001), 1, 0, 0},
    };
    // 0xFF9B9B9B is beyond the largest int32, so it needs the cast and becomes negative. Flags of
    // -1 set all 32 bits.
    m.faces = {{{0, 1, 2}, 0x30C1, static_cast<std::int32_t>(0xFF9B9B9Bu)}, {{2, 1, 0}, -1, 0}};
    m.normals = {{0, 0, 1, -1, 3, 1}, {Bits(0x7F800000), 0.5f, -0.5f, 0, 0, 2}};
    m.dimensions = {{{0, 2}}};
    ConnectionRecord c0{}, c1{};
    // Bytes wrap at 256, so i = 7 gives 259 - 256 = 3. As 37 is odd, no value repeats within 256
    // bytes, and a dropped or swapped byte shows.
    for (std::size_t i = 0; i < sizeof c1.host0; ++i) c1.host0[i] = static_cast<std::uint8_t>(i * 37);
    // A single byte that is not zero, so the block must not be taken for an empty one and left
    // out.
    c1.host2[17] = 0xFF;
    c0.x = 1, c0.y = 2, c0.z = 3;
    c1.parent = 0, c1.x = -1;
    // The largest parent that 16 bits hold. One more, 65536, is among the refusals below.
    c0.parent = 0xFFFF;
    m.connections = {c0, c1};
    m.bindings = {{9, 1, 2}};
    m.texture_faces = {{4, 0, 1, {{0, 256}, {-3, 7}, {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}}}};
    TextureNameRecord russian{}, unassigned{}, tail{};
    SetBytes(russian.name, vexo::test::ToCp1251("текстура.bmp"));
    russian.reserved[0] = 1, russian.reserved[1] = -2;
    // The hex escape ends at 0x98 because z is not a hexadecimal digit. A letter from a to f there
    // would be read as part of it.
    SetBytes(unassigned.name, std::string("a\x98z.pcx"));
    // The length is given because the constructor would otherwise stop at the NUL: four bytes, the
    // NUL and four more make 9.
    SetBytes(tail.name, std::string("skin\0junk", 9));
    m.texture_names = {russian, unassigned, tail};
    ObjectRecord named{}, full{};
    // The quote, the line break and the backslash each need an escape in JSON.
    SetBytes(named.name, vexo::test::ToCp1251("Объект \"1\"\n\\"));
    SetBytes(full.name, std::string(sizeof full.name - 1, 'x'));
    m.objects = {named, full};

    constexpr int kVertices = 3, kFrames = 2;
    // Room for one position beyond the frames: (2 * 3 + 1) * 3 = 21 floats, of which the 18 values
    // below fill the frames.
    auto* block = static_cast<float*>(shared_alloc((kFrames * kVertices + 1) * 3 * sizeof(float)));
    const float values[] = {Bits(0x7FC00000), -0.0f, 1e-38f, 3.5f, -2, kMax, 0.25f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::memcpy(block, values, sizeof values);
    AnimationRecord stand{};
    SetBytes(stand.name, "stand");
    stand.frame_count = kFrames, stand.fixed = 100, stand.vertex_count = kVertices, stand.reserved = 3;
    stand.vertices = block;
    stand.extra = shared_alloc(12);
    AnimationRecord empty{};
    SetBytes(empty.name, std::string(35, 'e'));
    empty.frame_count = 0, empty.fixed = 7, empty.vertex_count = kVertices;
    // No frames, yet a block that holds just the spare position, 3 floats. Reading back must keep
    // it apart from the next record, which counts 4 frames but has no block at all.
    empty.vertices = static_cast<float*>(shared_alloc(3 * sizeof(float)));
    empty.extra = shared_alloc(12);
    AnimationRecord blockless{};
    SetBytes(blockless.name, "none");
    blockless.frame_count = 4, blockless.fixed = 100, blockless.vertex_count = 2;
    const AnimationRecord records[] = {stand, empty, blockless};
    m.animations.Replace(records, 3);
    return m;
}

TEST(ModelJson, AwkwardValuesReadBackIdentical) { ExpectRoundTrip(AwkwardModel()); }

TEST(ModelJson, ReadableWhereTheValuesAllowIt) {
    const std::string text = ToJson(AwkwardModel());
    EXPECT_NE(text.find("\"name\":\"текстура.bmp\""), std::string::npos) << "Russian names as UTF-8 text";
    EXPECT_NE(text.find("\"y\":-0.0"), std::string::npos);
    // The comma belongs to the search: it rules out longer spellings of the same float, such as
    // 0.100000001.
    EXPECT_NE(text.find("\"x\":0.1,"), std::string::npos) << "floats in their shortest form";
    // JSON has no literal for a NaN, so the value goes out as text in hexadecimal.
    EXPECT_NE(text.find("\"x\":\"0x7fc00123\""), std::string::npos) << "a NaN as its bits";
    // Two digits for each of the nine bytes, with 00 in the middle. The closing quote shows that
    // the zeros after them are not written.
    EXPECT_NE(text.find("\"name_bytes\":\"736b696e006a756e6b\""), std::string::npos) << "bytes after the NUL kept";
    EXPECT_EQ(text.find("\"reserved\":0"), std::string::npos) << "zero reserved fields are left out";
}

TEST(ModelJson, HandWrittenModelWithOnlySomeTables) {
    const std::string text = R"({"format": "vexo model", "version": 1,
        "points": [{"x": 0, "y": 0, "z": 0, "object": 0, "selected": 0},
                   {"x": 1, "y": 0, "z": 0, "object": 0, "selected": 0},
                   {"x": 0, "y": 1, "z": 0, "object": 0, "selected": 0}],
        "faces": [{"points": [0, 1, 2], "flags": 16577, "colour": 255}],
        "objects": [{"name": "[[[[[[\"{{{{{{ brackets in text are not nesting"}],
        "animations": [{"name": "wave", "frame_count": 1, "vertex_count": 3, "fixed": 100,
                        "frames": [[0, 0, 0, 1, 0, 0, 0, 2, "0x3f800000"]]}]})";
    host::Model m;
    std::string error;
    ASSERT_TRUE(vexo::convert::ReadModelJson(Bytes(text), m, error)) << error;
    ASSERT_EQ(m.points.size(), 3u);
    EXPECT_EQ(m.faces[0].colour, 255);
    EXPECT_TRUE(m.normals.empty());
    // The escaped quote between the brackets has to be recognised too. Taking it for the end of
    // the text would make the braces after it look like nesting.
    EXPECT_STREQ(m.objects[0].name, "[[[[[[\"{{{{{{ brackets in text are not nesting");
    ASSERT_EQ(m.animations.size(), 1u);
    // Vertex 2 of the frame takes floats 6 to 8, which are 0, 2 and the one given by its bits.
    EXPECT_EQ(m.animations.Vertex(0, 0, 2)[1], 2.0f);
    EXPECT_EQ(m.animations.Vertex(0, 0, 2)[2], 1.0f) << "a float given by its bits";
    // One frame of three vertices fills floats 0 to 8, so 9 is the first float of the spare
    // position.
    EXPECT_EQ(m.animations.records()[0].vertices[9], 0.0f) << "the spare position after the frames is zero";
}

struct Refusal {
    const char* name;
    std::string text;
    const char* message;  // part of the error
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Leaves the outer object open after a comma. Whatever is appended has to add a member and the
// closing brace.
const std::string kHead = R"({"format": "vexo model", "version": 1, )";
const std::string kPoint = R"({"x": 0, "y": 0, "z": 0, "object": 0, "selected": 0})";
std::string Points(const std::string& point) { return kHead + R"("points": [)" + point + "]}"; }
// The caller's fields supply the counts and the frames, so a case can make them disagree. Name and
// fixed are already there and must not be repeated.
std::string Animation(const std::string& fields) {
    return kHead + R"("points": [)" + kPoint + R"(], "animations": [{"name": "a", "fixed": 100, )" + fields + "}]}";
}
std::string Texture(const std::string& fields) { return kHead + R"("texture_names": [{)" + fields + "}]}"; }
// Deep(2) gives "[[]]": balanced brackets, so the depth is what is wrong and not the syntax.
std::string Deep(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

class ModelJsonRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(ModelJsonRefuses, WithOneMessageAndTheModelKept) {
    host::Model m;
    // A point already in the model, so that a reader that clears or partly fills its target before
    // failing is noticed.
    m.points = {{1, 2, 3, 0, 0, 0}};
    std::string error;
    EXPECT_FALSE(vexo::convert::ReadModelJson(Bytes(GetParam().text), m, error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    ASSERT_EQ(m.points.size(), 1u);
    EXPECT_EQ(m.points[0].y, 2.0f);
}

// Limits are tested one step beyond: 2147483648 and -2147483649 for integers, 516 characters for a
// name. A name field holds 516 bytes, 1032 hex digits, but plain text leaves one for the NUL. The
// huge vertex count needs 2147483647 * 3 = 6442450941 floats, more than 32 bits can count, and is
// refused against a frame of 3. At 100000 levels, a parser that recursed without a limit could
// exhaust the stack.
INSTANTIATE_TEST_SUITE_P(
    Damaged, ModelJsonRefuses,
    ::testing::Values(
        Refusal{"empty", "", "not valid JSON"},
        Refusal{"truncated", kHead + R"("points": [{"x": 1)", "not valid JSON"},
        Refusal{"not an object", "[1, 2]", "not a vexo model"},
        Refusal{"another format", R"({"format": "other", "version": 1})", "not a vexo model"},
        Refusal{"later version", R"({"format": "vexo model", "version": 2})", "version 2"},
        Refusal{"unknown table", kHead + R"("pointz": []})", "pointz: is not a table"},
        Refusal{"table not an array", kHead + R"("points": {}})", "points: needs an array"},
        Refusal{"record not an object", Points("3"), "points[0]: needs an object"},
        Refusal{"field missing", Points(R"({"x": 0, "z": 0, "object": 0, "selected": 0})"), "lacks the field \"y\""},
        Refusal{"unknown field", Points(R"({"x": 0, "y": 0, "z": 0, "object": 0, "selected": 0, "w": 1})"),
                "unknown field \"w\""},
        Refusal{"float as text", Points(R"({"x": "abc", "y": 0, "z": 0, "object": 0, "selected": 0})"),
                "points[0].x: needs a number"},
        Refusal{"bad float bits", Points(R"({"x": "0x1234567890", "y": 0, "z": 0, "object": 0, "selected": 0})"),
                "points[0].x: needs a number"},
        Refusal{"float too large", Points(R"({"x": 1e39, "y": 0, "z": 0, "object": 0, "selected": 0})"),
                "too large for a float"},
        Refusal{"int too large", Points(R"({"x": 0, "y": 0, "z": 0, "object": 2147483648, "selected": 0})"),
                "out of range"},
        Refusal{"int too small", Points(R"({"x": 0, "y": 0, "z": 0, "object": -2147483649, "selected": 0})"),
                "out of range"},
        Refusal{"int with a fraction", Points(R"({"x": 0, "y": 0, "z": 0, "object": 1.5, "selected": 0})"),
                "needs a whole number"},
        Refusal{"face with two corners", kHead + R"("faces": [{"points": [0, 1], "flags": 0, "colour": 0}]})",
                "faces[0].points: needs an array of 3"},
        Refusal{"face past the points",
                kHead + R"("points": [)" + kPoint + R"(], "faces": [{"points": [0, 0, 5], "flags": 0, "colour": 0}]})",
                "the tables do not fit together"},
        Refusal{"uv pair of three", kHead + R"("texture_faces": [{"texture": 0, "face": 0, "uv": [[0,0],[0,0],[0,0,0]]}]})",
                "uv[2]: needs an array of 2"},
        Refusal{"parent beyond 16 bits", kHead + R"("connections": [{"x": 0, "y": 0, "z": 0, "parent": 65536}]})",
                "out of range 0 to 65535"},
        Refusal{"host bytes cut short", kHead + R"("connections": [{"x": 0, "y": 0, "z": 0, "parent": 0, "host1": "00"}]})",
                "needs 12 bytes"},
        Refusal{"name too long", Texture(R"("name": ")" + std::string(516, 'n') + "\""), "longer than 515 bytes"},
        Refusal{"name outside the code page", Texture(R"("name": "日本")"), "Windows-1251"},
        Refusal{"name with a NUL", Texture(R"("name": "a\u0000b")"), "Windows-1251"},
        Refusal{"name bytes odd", Texture(R"("name_bytes": "abc")"), "even number"},
        Refusal{"name bytes not hex", Texture(R"("name_bytes": "zz")"), "hexadecimal digit"},
        Refusal{"name bytes too many", Texture(R"("name_bytes": ")" + std::string(2 * 517, '1') + "\""), "at most 1032"},
        Refusal{"name twice", Texture(R"("name": "a", "name_bytes": "61")"), "both"},
        Refusal{"frames fewer than counted", Animation(R"("frame_count": 2, "vertex_count": 1, "frames": [[0,0,0]])"),
                "frames: needs an array of 2"},
        Refusal{"frame shorter than the vertices",
                Animation(R"("frame_count": 1, "vertex_count": 2, "frames": [[0,0,0]])"), "frames[0]: needs an array of 6"},
        Refusal{"huge vertex count with frames",
                Animation(R"("frame_count": 1, "vertex_count": 2147483647, "frames": [[0,0,0]])"), "needs an array of"},
        Refusal{"negative vertex count", Animation(R"("frame_count": 0, "vertex_count": -1, "frames": [])"),
                "must not be negative"},
        Refusal{"frame position not a number",
                Animation(R"("frame_count": 1, "vertex_count": 1, "frames": [[0, null, 0]])"), "frames[0][1]: needs a number"},
        Refusal{"nested too deep", kHead + R"("points": )" + Deep(100000) + "}", "nested deeper"}));

TEST(ModelJson, ModelFilesByExtension) {
    EXPECT_TRUE(vexo::convert::IsModelJsonFile("a/b.json"));
    EXPECT_TRUE(vexo::convert::IsModelJsonFile("B.JSON"));
    // The last extension decides, so .json in the middle of a name does not count. Nor does a bare
    // "json", which has no extension.
    EXPECT_FALSE(vexo::convert::IsModelJsonFile("b.json.3ds"));
    EXPECT_FALSE(vexo::convert::IsModelJsonFile("json"));
}

TEST(ModelJson, LoadingAFileNamesIt) {
    host::Model m;
    std::string error;
    EXPECT_FALSE(vexo::convert::LoadModelJsonFile("/nonexistent/model.json", m, error));
    // ReadModelJson gets bytes and no path, so the name has to come from the function that loads
    // the file.
    EXPECT_NE(error.find("/nonexistent/model.json"), std::string::npos) << error;
}

}  // namespace
