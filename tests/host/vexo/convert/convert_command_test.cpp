// vexo convert on the command line, and models in JSON taken by every subcommand.
#include "vexo_fixtures.hpp"

namespace vexo::test::cli {
namespace {

// Runs the vexo program in scratch folders and judges it by its exit code, its two output streams
// and the files it leaves. Models come from the samples folder, and each test writes into a
// Scratch of its own, whose folder is also handed to RunVexo. CrateAsJson prepares the JSON model
// that the first two tests start from. The table at the end holds command lines that must fail,
// with short path prefixes expanded before each run.
fs::path Sample(const std::string& name) { return SamplesDir() / name; }

// The crate sample and its texture in the scratch folder, converted there to JSON.
fs::path CrateAsJson(const Scratch& s) {
    // The render test compares crate.json with the textured original, so the picture has to lie
    // beside the JSON as well.
    fs::copy_file(Sample("crate.bmp"), s / "crate.bmp");
    const Outcome o = RunVexo({"convert", Sample("crate.3ds").string(), "-o", (s / "crate.json").string()}, s.dir());
    // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns a
    // path. After a failed conversion the caller still gets the path.
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.out, "wrote " + (s / "crate.json").string() + "\n");
    return s / "crate.json";
}

TEST(VexoConvert, JsonModelRendersAsTheModelItCameFrom) {
    const Scratch s;
    const fs::path json = CrateAsJson(s);
    const Outcome a = RunVexo({"render", Sample("crate.3ds").string(), "-o", (s / "a.png").string()}, s.dir());
    const Outcome b = RunVexo({"render", json.string(), "-o", (s / "b.png").string()}, s.dir());
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    // The text before the first colon names the picture, a.png or b.png, and would always differ.
    // What follows it must match.
    EXPECT_EQ(a.out.substr(a.out.find(':')), b.out.substr(b.out.find(':'))) << "the same faces drawn and textured";
    const Picture pa = ReadPng(s / "a.png"), pb = ReadPng(s / "b.png");
    // Checked before the pixels, since two pictures that both failed to load could compare equal.
    ASSERT_TRUE(pa.ok && pb.ok);
    EXPECT_EQ(pa.rgb, pb.rgb);
}

TEST(VexoConvert, JsonModelGoesThroughToolsInfoAndBackUnchanged) {
    const Scratch s;
    const fs::path json = CrateAsJson(s);
    const Outcome tool = RunVexo({"run", "EdgeSplitter", "--in", json.string(), "--select-all"}, s.dir());
    EXPECT_EQ(tool.exit_code, 0) << tool.err;
    const Outcome info = RunVexo({"info", json.string()}, s.dir());
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_THAT(info.out, ::testing::HasSubstr("Crate 0"));
    const Outcome again = RunVexo({"convert", json.string(), "-o", (s / "again.json").string()}, s.dir());
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(Slurp(s / "again.json"), Slurp(json)) << "a round trip through the command is lossless";
    const Outcome split =
        RunVexo({"convert", json.string(), "--select-all", "--tool", "EdgeSplitter", "-o", (s / "split.json").string()},
                s.dir());
    ASSERT_EQ(split.exit_code, 0) << split.err;
    // Splitting edges adds records, so the text must grow. Equal sizes would mean that the tool's
    // work never reached the file.
    EXPECT_GT(Slurp(s / "split.json").size(), Slurp(json).size()) << "the tools run before the model is written";
}

TEST(VexoConvert, ObjWritesItsMaterialsAndTexturesBeside) {
    const Scratch s;
    const Outcome o = RunVexo({"convert", Sample("crate.3ds").string(), "-o", (s / "box.obj").string()}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.out, "wrote " + (s / "box.obj").string() + ": 16 triangles\nwrote " + (s / "box_1.png").string() +
                         "\nwrote " + (s / "box.mtl").string() + "\n");
    // The bare file name has to follow map_Kd, so a full path into the scratch folder would fail
    // here.
    EXPECT_THAT(Slurp(s / "box.mtl"), ::testing::HasSubstr("map_Kd box_1.png"));
    EXPECT_TRUE(ReadPng(s / "box_1.png").ok);
}

TEST(VexoConvert, FormatsThatHoldNoAnimationsSaySo) {
    const Scratch s;
    const Outcome o = RunVexo({"convert", Sample("gem.md2").string(), "-o", (s / "gem.stl").string()}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(o.err, ::testing::HasSubstr("animations are not written"));
    const Outcome glb = RunVexo({"convert", Sample("gem.md2").string(), "-o", (s / "gem.glb").string()}, s.dir());
    // An empty error stream shows that the warning belongs to the format and not to the model,
    // which is the same in both runs.
    EXPECT_EQ(glb.err, "");
}

TEST(VexoConvert, ModelFileNamesThatAreNotUtf8NameTheNodesInUtf8) {
    const Scratch s;
    // Not valid UTF-8 from the start: 0xCA opens a two-byte sequence, but 0xF0 cannot continue
    // one.
    const std::string stem = "\xca\xf0\xfb\xf8\xe0";  // "Крыша" in Windows-1251
    fs::copy_file(Sample("box.bvn"), s / (stem + ".bvn"));
    const Outcome o = RunVexo({"convert", (s / (stem + ".bvn")).string(), "-o", (s / "roof.gltf").string()}, s.dir());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_THAT(Slurp(s / "roof.gltf"), ::testing::HasSubstr("\"name\": \"Крыша\""));
}

struct Refused {
    const char* name;
    std::vector<std::string> args;  // "@/" leads into the scratch folder
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class VexoConvertRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(VexoConvertRefuses, WithOneLineAndNoFile) {
    const Scratch s;
    WriteFile(s / "bad.json", {'{', '"', 'f'});
    // A folder whose name ends in a writable extension, so the refusal comes from the folder and
    // not from the format.
    fs::create_directory(s / "folder.stl");
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        // "@/out.obj" loses two characters and becomes out.obj in the scratch folder. Arguments
        // with neither prefix, such as "-o" or "-", pass unchanged.
        if (a.starts_with("@/")) a = (s.dir() / a.substr(2)).string();
        if (a.starts_with("samples/")) a = Sample(a.substr(8)).string();
        args.push_back(a);
    }
    const Outcome o = RunVexo(args, s.dir());
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_THAT(o.err, ::testing::HasSubstr(GetParam().message));
    // The first and the last "vexo:" are at the same place unless the prefix was printed twice.
    EXPECT_EQ(o.err.find("vexo:"), o.err.rfind("vexo:")) << "one message: " << o.err;
    // The convert cases with a bad model or two models name out.obj as their output, so a file
    // created before the model was checked would show here.
    EXPECT_FALSE(fs::exists(s / "out.obj"));
}

// No name generator is given, so the tests are numbered from 0 and a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VexoConvertRefuses,
    ::testing::Values(
        Refused{"NoOutput", {"convert", "samples/crate.3ds"}, "convert needs an output file: -o OUT (.glb, .gltf"},
        Refused{"UnknownFormat", {"convert", "samples/crate.3ds", "-o", "@/out.3ds"}, "cannot write \".3ds\" files"},
        Refused{"NoExtension", {"convert", "samples/crate.3ds", "-o", "@/out"}, "cannot write \"\" files"},
        Refused{"StandardOutput", {"convert", "samples/crate.3ds", "-o", "-"}, "-o - cannot choose a format"},
        Refused{"TwoModels", {"convert", "samples/crate.3ds", "samples/gem.md2", "-o", "@/out.obj"},
                "convert needs exactly one model file"},
        Refused{"MissingModel", {"convert", "@/none.3ds", "-o", "@/out.obj"}, "model file not found"},
        Refused{"DamagedJson", {"convert", "@/bad.json", "-o", "@/out.obj"}, "bad.json: not valid JSON"},
        Refused{"DamagedJsonToRender", {"render", "@/bad.json", "-o", "@/out.png"}, "bad.json: not valid JSON"},
        Refused{"OutputIsAFolder", {"convert", "samples/crate.3ds", "-o", "@/folder.stl"}, "is a folder; it is not replaced"},
        Refused{"OutputFolderMissing", {"convert", "samples/crate.3ds", "-o", "@/no/out.stl"}, "cannot create"}));

}  // namespace
}  // namespace vexo::test::cli
