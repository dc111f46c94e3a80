// Real 3D Studio files written by other programs: every one imports without harm, and each
// valid one agrees with libassimp on triangles, corner positions and texture file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "vexo_host/host.hpp"
#include "vexo_plugin/messages.hpp"

#ifdef VEXO_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace vexo;

const fs::path kModels = "/usr/share/assimp/models";

std::vector<fs::path> corpus() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kModels / "3DS", ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".3ds") out.push_back(e.path());
    }
    if (fs::exists(kModels / "invalid" / "empty.3ds")) out.push_back(kModels / "invalid" / "empty.3ds");
    std::sort(out.begin(), out.end());
    return out;
}

// The package's files and our bundled sample, which our writer made.
std::vector<fs::path> files_to_compare() {
    auto out = corpus();
    if (!out.empty()) out.push_back(fs::path(VEXO_SOURCE_DIR) / "samples" / "crate.3ds");
    return out;
}

using Corner = std::array<double, 3>;
using Triangle = std::array<Corner, 3>;

struct Tri {
    Triangle corners;
    std::string texture;  // file name of the face's diffuse map, empty when none is known
};

// Ours: corners straight from the delivered point records.
std::vector<Tri> our_triangles(const host::Model& m) {
    std::vector<std::string> texture(m.faces.size());
    for (const auto& t : m.texture_faces) texture[static_cast<std::size_t>(t.face)] = m.texture_names[static_cast<std::size_t>(t.texture)].name;
    std::vector<Tri> out;
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        Tri t;
        for (int k = 0; k < 3; ++k) {
            const auto& p = m.points[static_cast<std::size_t>(m.faces[f].point[k])];
            t.corners[k] = {p.x, p.y, p.z};
        }
        t.texture = texture[f];
        out.push_back(t);
    }
    return out;
}

double edge(const Corner& a, const Corner& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

std::array<double, 3> edges(const Triangle& t) {
    std::array<double, 3> e = {edge(t[0], t[1]), edge(t[1], t[2]), edge(t[2], t[0])};
    std::sort(e.begin(), e.end());
    return e;
}

bool near(double a, double b, double scale) { return std::fabs(a - b) <= 1e-4 * scale + 1e-5; }

// The corpus files and a loaded plug-in; skips where the package is missing.
class Import3dsCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        files = files_to_compare();
        if (files.empty()) GTEST_SKIP() << "needs the Debian package assimp-testmodels";
        std::string error;
        plugin = host::Plugin::Load((fs::path(VEXO_BIN_DIR) / "Import3DS.so").string(), error);
        ASSERT_TRUE(plugin) << error;
    }
    std::vector<fs::path> files;
    host::Host h;
    std::unique_ptr<host::Plugin> plugin;
};

TEST_F(Import3dsCorpus, EveryFileImportsWithSoundTables) {
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        auto r = h.Run(*plugin, path.string().c_str());
        EXPECT_EQ(r.result, 1);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_TRUE(r.violations.empty()) << (r.violations.empty() ? "" : r.violations[0]);
        EXPECT_EQ(r.requests.size(), 6u);
        EXPECT_TRUE(r.import_done);
    }
}

// A real file cut short imports what it still holds whole: every point and face corner it
// delivers is the whole file's, none made of bytes past the cut. (A face's flags may
// differ: the material groups behind the face list are what the cut removes first.)
TEST_F(Import3dsCorpus, CutFileDeliversOnlyWhatItHoldsWhole) {
    const fs::path fels = kModels / "3DS" / "fels.3ds";
    std::ifstream in(fels, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 13326u);
    ASSERT_EQ(h.Run(*plugin, fels.string().c_str()).result, 1);
    const host::Tables whole = h.model();
    const fs::path cut_path = fs::path(::testing::TempDir()) / ("fels_cut_" + std::to_string(::getpid()) + ".3ds");
    // Inside the vertex list, between the lists, inside the face list, inside the groups.
    for (std::size_t cut : {2000u, 5000u, 8000u, 12000u}) {
        SCOPED_TRACE(cut);
        std::ofstream(cut_path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(cut));
        const auto r = h.Run(*plugin, cut_path.string().c_str());
        EXPECT_EQ(r.result, 1);
        EXPECT_TRUE(r.violations.empty());
        const host::Model& m = h.model();
        ASSERT_LE(m.points.size(), whole.points.size());
        for (std::size_t i = 0; i < m.points.size(); ++i)
            ASSERT_EQ(std::memcmp(&m.points[i], &whole.points[i], sizeof(PointRecord)), 0) << "point " << i;
        ASSERT_LE(m.faces.size(), whole.faces.size());
        for (std::size_t i = 0; i < m.faces.size(); ++i)
            ASSERT_EQ(std::memcmp(m.faces[i].point, whole.faces[i].point, sizeof m.faces[i].point), 0) << "face " << i;
    }
    fs::remove(cut_path);
}

#ifdef VEXO_HAVE_ASSIMP

// Assimp's corners in its own output axes (x, z, -y of the file after its root node turns
// the scene); ours keep x and exchange y and z, so only the last sign differs.
void collect(const aiScene* s, const aiNode* n, const aiMatrix4x4& parent, std::vector<Tri>& out) {
    const aiMatrix4x4 g = parent * n->mTransformation;
    for (unsigned i = 0; i < n->mNumMeshes; ++i) {
        const aiMesh* mesh = s->mMeshes[n->mMeshes[i]];
        aiString tex;
        std::string texture;
        if (s->mMaterials[mesh->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS) texture = tex.C_Str();
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            EXPECT_EQ(face.mNumIndices, 3u);
            if (face.mNumIndices != 3) continue;
            Tri t;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D v = g * mesh->mVertices[face.mIndices[k]];
                t.corners[k] = {v.x, v.y, -static_cast<double>(v.z)};
            }
            t.texture = texture;
            out.push_back(t);
        }
    }
    for (unsigned c = 0; c < n->mNumChildren; ++c) collect(s, n->mChildren[c], g, out);
}

// Files whose keyframer places an object differently from its stored vertices at frame 0;
// assimp shows that placement, so only the triangles' shapes can be compared there.
// (RotatingCube: the box is rotated at frame 0; CameraRollAnimWithChildObject: Box02 is
// placed relative to its animated parent.)
bool placed_by_keyframer(const fs::path& p) {
    return p.filename() == "RotatingCube.3DS" || p.filename() == "CameraRollAnimWithChildObject.3ds";
}

TEST_F(Import3dsCorpus, AgreesWithAssimp) {
    int compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path.string(), 0);
        if (scene == nullptr || scene->mRootNode == nullptr) continue;  // not a valid file for assimp either
        ++compared;
        ASSERT_EQ(h.Run(*plugin, path.string().c_str()).result, 1);
        const auto ours = our_triangles(h.model());
        std::vector<Tri> theirs;
        collect(scene, scene->mRootNode, aiMatrix4x4(), theirs);
        ASSERT_EQ(ours.size(), theirs.size());

        double scale = 1;
        for (const auto& t : ours)
            for (const auto& c : t.corners)
                for (double v : c) scale = std::max(scale, std::fabs(v));

        const bool shapes_only = placed_by_keyframer(path);
        std::vector<bool> used(ours.size(), false);
        int unmatched = 0;
        for (const Tri& t : theirs) {
            bool found = false;
            for (std::size_t i = 0; i < ours.size() && !found; ++i) {
                if (used[i]) continue;
                bool same = true;
                if (shapes_only) {
                    const auto a = edges(t.corners), b = edges(ours[i].corners);
                    for (int k = 0; k < 3; ++k) same = same && near(a[k], b[k], scale);
                } else {
                    for (int k = 0; k < 3; ++k)
                        for (int d = 0; d < 3; ++d) same = same && near(t.corners[k][d], ours[i].corners[k][d], scale);
                }
                // Where assimp knows a diffuse map, the face must name the same file.
                if (same && !t.texture.empty() && !shapes_only) {
                    EXPECT_EQ(ours[i].texture, t.texture);
                }
                if (same) used[i] = found = true;
            }
            if (!found) ++unmatched;
        }
        EXPECT_EQ(unmatched, 0);

        // Every diffuse map assimp reports is one of our texture names.
        std::vector<std::string> names;
        for (const auto& n : h.model().texture_names) names.push_back(n.name);
        for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
            aiString tex;
            if (scene->mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &tex) != AI_SUCCESS) continue;
            EXPECT_NE(std::find(names.begin(), names.end(), tex.C_Str()), names.end()) << tex.C_Str();
        }
    }
    EXPECT_GT(compared, 0);
}

#else

TEST_F(Import3dsCorpus, AgreesWithAssimp) { GTEST_SKIP() << "needs the Debian package libassimp-dev"; }

#endif

}  // namespace
