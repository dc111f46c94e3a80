// The bundled samples: the committed files are what the writers make today, they import
// through the plug-ins, and their textures load in Vexo_Main.
#include "vexo_test/harness.hpp"
#include "vexo_writers/md2_bvn_samples.hpp"

#include <gtest/gtest.h>

#include <Vexo_Main.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::test;

namespace {

std::string SamplePath(const char* name) { return std::string(VEXO_SOURCE_DIR) + "/samples/" + name; }

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Md2BvnSamples, CommittedFilesAreWhatTheWritersMake) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {"gem.md2", samples::GemMd2()},
        {"gem.pcx", samples::GemTexture()},
        {"box.bvn", samples::BoxBvn()},
        {"box.pcx", samples::BoxTexture()},
    };
    for (const auto& f : files) {
        EXPECT_TRUE(ReadAll(SamplePath(f.name)) == f.bytes)
            << f.name << " differs from its writer: run samples/make-samples";
    }
}

TEST(Md2BvnSamples, GemImportsWithItsTwoAnimations) {
    Session s("ImportMD2");
    ASSERT_TRUE(s.loaded());
    const RunResult run = s.Run(SamplePath("gem.md2").c_str());
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(s.model().faces.size(), 8u);
    EXPECT_EQ(s.model().texture_faces.size(), 8u);
    EXPECT_EQ(s.model().points.size(), 6u);
    const auto& anims = s.model().animations.records();
    ASSERT_EQ(anims.size(), 2u);
    EXPECT_STREQ(anims[0].name, "idle");
    EXPECT_EQ(anims[0].frame_count, 4);
    EXPECT_STREQ(anims[1].name, "spin");
    EXPECT_EQ(anims[1].frame_count, 8);
    // Up is y in the host: the top tip stands 6 units above the bottom one.
    EXPECT_NEAR(s.model().points[4].y - s.model().points[5].y, 6.0f, 0.05f);
}

TEST(Md2BvnSamples, BoxImportsWithItsTexturedSides) {
    Session s("ImportBorvin");
    ASSERT_TRUE(s.loaded());
    const RunResult run = s.Run(SamplePath("box.bvn").c_str());
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(s.model().faces.size(), 12u);
    EXPECT_EQ(s.model().texture_faces.size(), 10u);
    EXPECT_EQ(s.model().points.size(), 8u);
    ASSERT_EQ(s.model().texture_names.size(), 1u);
    EXPECT_STREQ(s.model().texture_names[0].name, "box.pcx");
}

TEST(Md2BvnSamples, TexturesLoadInTheRasterLibrary) {
    const struct {
        const char* name;
        std::uint8_t r, g, b;  // the colour of the first square
    } textures[] = {{"gem.pcx", 200, 40, 60}, {"box.pcx", 150, 100, 50}};
    for (const auto& t : textures) {
        std::string path = SamplePath(t.name);
        char* block = LoadPCXFile(path.data(), 0);
        ASSERT_NE(block, nullptr) << t.name;
        // Texel (1, 1): inside the first square, past its border line; stored blue, green, red.
        const auto* texel = reinterpret_cast<const std::uint8_t*>(block) + 3 * (256 + 1);
        EXPECT_EQ(texel[0], t.b) << t.name;
        EXPECT_EQ(texel[1], t.g) << t.name;
        EXPECT_EQ(texel[2], t.r) << t.name;
        std::free(block);
    }
}
