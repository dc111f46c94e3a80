// ImportMD2 on real .md2 files written by other programs (Debian's assimp-testmodels),
// checked against an independent reader (libassimp) and against a header read done here.
#include "md2_model.hpp"
#include "vexo_test/harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef VEXO_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

using namespace vexo;
using namespace vexo::test;
namespace fs = std::filesystem;

namespace {

constexpr char kCorpus[] = "/usr/share/assimp/models";

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(kCorpus, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(kCorpus, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (e.is_regular_file() && ext == ".md2") out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The header fields this test needs, read straight from the bytes: the md2 header is
// seventeen little-endian int32 (identifier, version, skin width, skin height, frame
// size, skins, vertices, texture coordinates, triangles, GL commands, frames, offsets).
struct Header {
    std::int32_t field[17];
    std::int32_t skins() const { return field[5]; }
    std::int32_t vertices() const { return field[6]; }
    std::int32_t triangles() const { return field[8]; }
    std::int32_t frames() const { return field[10]; }
    std::int32_t frame_size() const { return field[4]; }
};

Header ReadHeader(const std::vector<std::uint8_t>& bytes) {
    Header h{};
    for (int i = 0; i < 17 && bytes.size() >= 68; ++i) {
        const std::uint8_t* p = bytes.data() + 4 * i;
        h.field[i] = static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                               std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    }
    return h;
}

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); }

}  // namespace

TEST(Md2CorpusFiles, EachImportsAndAgreesWithItsHeaderAndWithAssimp) {
    const auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no .md2 files under " << kCorpus << ": install the Debian package assimp-testmodels";
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        const auto bytes = ReadAll(path);
        const Header h = ReadHeader(bytes);
        // The layout these files use: sections in order behind the header, frame size 40 + 4n.
        EXPECT_EQ(h.frame_size(), 40 + 4 * h.vertices());

        Session s("ImportMD2");
        ASSERT_TRUE(s.loaded());
        const RunResult run = s.Run(path.c_str());
        ASSERT_EQ(run.result, 1);
        ExpectRequests(run, {HM_SETFACES, HM_SETPOINTS, HM_SETANIMATIONS, HM_SETTEXTURENAMES, HM_SETTEXTUREFACES});
        ExpectBoxes(run, {}, s.host().window());
        const auto& model = s.model();

        ASSERT_EQ(model.faces.size(), static_cast<std::size_t>(h.triangles()));
        ASSERT_EQ(model.texture_faces.size(), model.faces.size());
        EXPECT_EQ(model.points.size(), static_cast<std::size_t>(h.vertices()));
        int frames = 0;
        for (const auto& a : model.animations.records()) {
            frames += a.frame_count;
            EXPECT_EQ(a.vertex_count, h.vertices());
        }
        EXPECT_EQ(frames, h.frames());
        ASSERT_EQ(model.texture_names.size(), 1u);
        EXPECT_STREQ(model.texture_names[0].name, "texture");

        md2::Model parsed;
        ASSERT_EQ(md2::parse(bytes, parsed), md2::LoadError::none);
        EXPECT_EQ(parsed.skins.size(), static_cast<std::size_t>(h.skins()));

#ifdef VEXO_HAVE_ASSIMP
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMeshes, 1u);
        const aiMesh* mesh = scene->mMeshes[0];
        ASSERT_EQ(mesh->mNumFaces, model.faces.size());
        // Assimp reads frame 0 and puts the exchange of y and z into the root node:
        // (x, y, z) -> (x, z, -y), the same exchange as ours; our positions are 8 times larger.
        const aiMatrix4x4 root = scene->mRootNode->mTransformation;
        int differing = 0;
        for (unsigned i = 0; i < mesh->mNumFaces && differing < 10; ++i) {
            const aiFace& face = mesh->mFaces[i];
            ASSERT_EQ(face.mNumIndices, 3u);
            for (int k = 0; k < 3; ++k) {
                const aiVector3D theirs = root * mesh->mVertices[face.mIndices[k]];
                const PointRecord& ours = model.points[static_cast<std::size_t>(model.faces[i].point[k])];
                const bool same = Near(ours.x / 8, theirs.x) && Near(ours.y / 8, theirs.y) && Near(ours.z / 8, theirs.z);
                if (!same) ++differing;
                EXPECT_TRUE(same) << "triangle " << i << " corner " << k << ": ours/8 (" << ours.x / 8 << ", "
                                  << ours.y / 8 << ", " << ours.z / 8 << ") assimp (" << theirs.x << ", " << theirs.y
                                  << ", " << theirs.z << ")";
                // Assimp keeps u = s / width and v = 1 - t / height; ours are truncated texels of 256.
                if (mesh->mTextureCoords[0] != nullptr) {
                    const aiVector3D uv = mesh->mTextureCoords[0][face.mIndices[k]];
                    const auto& c = model.texture_faces[i].uv[k];
                    EXPECT_LT(std::fabs(static_cast<float>(c[0]) - uv.x * 256), 1.001f) << "triangle " << i;
                    EXPECT_LT(std::fabs(static_cast<float>(c[1]) - (1 - uv.y) * 256), 1.001f) << "triangle " << i;
                }
            }
        }
        // The texture file name: assimp names the file's first skin, or its placeholder
        // when the file has none.
        ASSERT_EQ(scene->mNumMaterials, 1u);
        aiString texture;
        ASSERT_EQ(scene->mMaterials[0]->GetTexture(aiTextureType_DIFFUSE, 0, &texture), AI_SUCCESS);
        if (parsed.skins.empty()) {
            EXPECT_STREQ(texture.C_Str(), "$texture_dummy.bmp");
        } else {
            EXPECT_EQ(parsed.skins[0], texture.C_Str());
        }
#else
        GTEST_SKIP() << "the comparison with an independent reader needs the Debian package libassimp-dev";
#endif
    }
}
