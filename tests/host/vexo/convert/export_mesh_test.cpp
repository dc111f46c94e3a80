// The mesh every writer reads: which faces go where, with which normals, coordinates and
// materials.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "export_mesh.hpp"
#include "textures.hpp"
#include "vexo_test/harness.hpp"

namespace {

using namespace vexo;
using vexo::convert::BuildExportMesh;
using vexo::convert::ConvertInput;
using vexo::convert::ExportMesh;
using vexo::convert::MeshVertex;

// Builds tiny models by hand, passes them through BuildExportMesh and checks the nodes, parts,
// vertices and materials that come out. P and F fill in the record fields a test does not care
// about, Fold makes two triangles hinged on an edge, and Build supplies the remaining inputs.
// Corners are looked up as part.vertices[part.indices[i]], where i follows the order of the faces
// within that part.
PointRecord P(float x, float y, float z, std::int32_t object = 0) { return {x, y, z, object, 0, 0}; }
// Takes the colour before the flags, though the record stores the flags first. The default flags
// are those of a face not flagged as textured.
FaceRecord F(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t colour = 0x9B9B9B,
             std::int32_t flags = 0x50C1) {
    return {{a, b, c}, flags, colour};
}

// Pictures are matched to texture_names by index, and the default empty span supplies none.
// "model" is the name expected later for the node of faces without a known object.
ExportMesh Build(const host::Model& m, std::span<char* const> textures = {}) {
    const std::vector<int> mappings = vexo::cli::TextureMappings(m);
    return BuildExportMesh(ConvertInput{m, mappings, textures, "model"});
}

// Drops the indices, so it suits checks that identify a corner by its point number and not by its
// place in a face.
std::vector<MeshVertex> AllVertices(const ExportMesh& mesh) {
    std::vector<MeshVertex> out;
    for (const auto& node : mesh.nodes) {
        for (const auto& part : node.parts) out.insert(out.end(), part.vertices.begin(), part.vertices.end());
    }
    return out;
}

// Two faces folded along the edge 0-1 by `degrees` from flat.
host::Model Fold(double degrees) {
    host::Model m;
    const double a = degrees * 3.14159265358979323846 / 180;
    // At 0 degrees the last point is (0.5, -1, 0), in the plane of the first face. At 90 it stands
    // at (0.5, 0, 1).
    m.points = {P(0, 0, 0), P(1, 0, 0), P(0.5f, 1, 0),
                P(0.5f, static_cast<float>(-std::cos(a)), static_cast<float>(std::sin(a)))};
    // The second face runs along the shared edge backwards, from 1 to 0. That makes its normal (0,
    // sin a, cos a), equal to the first face's when flat.
    m.faces = {F(0, 1, 2), F(1, 0, 3)};
    return m;
}

TEST(MeshForWriters, SmoothNormalsAcrossAGentleFoldSharedVertices) {
    const ExportMesh mesh = Build(Fold(30));
    ASSERT_EQ(mesh.nodes.size(), 1u);
    ASSERT_EQ(mesh.nodes[0].parts.size(), 1u);
    const auto& part = mesh.nodes[0].parts[0];
    EXPECT_EQ(part.vertices.size(), 4u) << "the two corners on the fold are shared";
    EXPECT_EQ(part.indices.size(), 6u);
    // On the fold the mean of both faces' normals, (0, 0, 1) and (0, sin 30, cos 30).
    const MeshVertex& v0 = part.vertices[part.indices[0]];
    EXPECT_NEAR(v0.normal[0], 0, 1e-6);
    // The mean lies 15 degrees from either face. Both triangles have the same size and shape, so
    // weighting by area or by corner angle would give the same result.
    EXPECT_NEAR(v0.normal[1], std::sin(15 * 3.14159265358979323846 / 180), 1e-6);
    EXPECT_NEAR(std::hypot(v0.normal[0], v0.normal[1], v0.normal[2]), 1, 1e-6);
}

TEST(MeshForWriters, CreaseOverSixtyDegreesKeepsEachFaceNormal) {
    // Folded by 150 degrees, the mean normal on the fold is 75 degrees off either face.
    const ExportMesh mesh = Build(Fold(150));
    const auto& part = mesh.nodes[0].parts[0];
    EXPECT_EQ(part.vertices.size(), 6u) << "the corners on the crease are split";
    // Indices keep the order of the faces: 0 to 2 belong to the first face, 3 to 5 to the second.
    for (std::size_t i = 0; i < 3; ++i) {
        const MeshVertex& v = part.vertices[part.indices[i]];
        EXPECT_NEAR(v.normal[2], 1, 1e-6) << "first face lies in z = 0, normal +z";
    }
    for (std::size_t i = 3; i < 6; ++i) {
        const MeshVertex& v = part.vertices[part.indices[i]];
        EXPECT_NEAR(v.normal[1], 0.5, 1e-6) << "second face's normal (0, sin 150, cos 150)";
        EXPECT_NEAR(v.normal[2], -std::sqrt(0.75), 1e-6);
    }
}

TEST(MeshForWriters, TheModelsOwnNormalsComeFirst) {
    host::Model m = Fold(90);
    // The last field of each record is the point it belongs to. Point 1 has two records, and the
    // first, of length 2, must win and be scaled to 1.
    m.normals = {{0, 0, 0, 0, 0, 0} /* zero: unusable */, {0, 2, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 1} /* second */};
    const ExportMesh mesh = Build(m);
    for (const MeshVertex& v : AllVertices(mesh)) {
        if (v.point == 1) {
            EXPECT_EQ(v.normal[1], 1.0f) << "the first record of point 1, unit length";
        } else if (v.point == 0) {
            // At 90 degrees the mean is 45 degrees off either face, below the crease limit, so y
            // is about 0.707. The second face's own normal has y = 1 and would fail here.
            EXPECT_NE(v.normal[1], 1.0f) << "point 0's zero normal is replaced by the computed one";
        }
    }
}

TEST(MeshForWriters, FacesWithoutAreaOrFinitePointsGetUsableNormalsOrAreLeftOut) {
    host::Model m;
    m.points = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(std::numeric_limits<float>::quiet_NaN(), 0, 0)};
    // The first face has its corners on one line and so no area, but still counts as a triangle.
    // The second uses the NaN point and is skipped.
    m.faces = {F(0, 1, 2), F(0, 1, 3)};
    const ExportMesh mesh = Build(m);
    EXPECT_EQ(mesh.triangles, 1u);
    EXPECT_EQ(mesh.skipped, 1u);
    for (const MeshVertex& v : AllVertices(mesh)) {
        EXPECT_EQ(std::hypot(v.normal[0], v.normal[1], v.normal[2]), 1.0f) << "a unit normal even without area";
    }
}

TEST(MeshForWriters, NodesFollowTheObjectOfTheFirstCorner) {
    host::Model m;
    // The fourth argument is the object, counted from 1. Point 4 names object 9 of three, and
    // point 5 has 0, which stands for none.
    m.points = {P(0, 0, 0, 1), P(1, 0, 0, 1), P(0, 1, 0, 1), P(0, 0, 1, 2), P(1, 0, 1, 9), P(0, 1, 1, 0)};
    // The last three faces use the same three points, so the first corner alone decides: point 3
    // leads to object 2, points 4 and 5 to the extra node.
    m.faces = {F(0, 1, 2), F(3, 4, 5), F(4, 3, 5), F(5, 3, 4)};
    ObjectRecord a{}, b{}, c{};
    std::strcpy(a.name, "Crate");
    std::strcpy(b.name, vexo::test::ToCp1251("Крыша").c_str());
    std::strcpy(c.name, "Empty");
    m.objects = {a, b, c};
    const ExportMesh mesh = Build(m);
    ASSERT_EQ(mesh.nodes.size(), 4u);
    EXPECT_EQ(mesh.nodes[0].name, "Crate");
    EXPECT_EQ(mesh.nodes[1].name, "Крыша") << "names as UTF-8";
    EXPECT_EQ(mesh.nodes[2].name, "Empty");
    EXPECT_TRUE(mesh.nodes[2].parts.empty()) << "an object without faces is still a node";
    EXPECT_EQ(mesh.nodes[3].name, "model") << "faces whose first corner has no (known) object";
    EXPECT_EQ(mesh.nodes[0].parts[0].indices.size(), 3u);
    EXPECT_EQ(mesh.nodes[1].parts[0].indices.size(), 3u);
    EXPECT_EQ(mesh.nodes[3].parts[0].indices.size(), 6u);
}

TEST(MeshForWriters, MaterialsPerTextureShownAndPerColourOtherwise) {
    host::Model m;
    m.points = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};
    constexpr std::int32_t kTextured = 0x30C1;
    m.faces = {F(0, 1, 2, 0x0000FF, kTextured),   // texture 0, found
               F(0, 2, 1, 0x0000FF, kTextured),   // texture 1, not found: its colour
               F(1, 0, 2, 0x00FF00, 0x50C1),      // a texture face record, but not flagged textured
               F(1, 2, 0, 0x0000FF, kTextured),   // no texture face record: its colour
               F(2, 0, 1, 0x0000FF, kTextured)};  // texture 0 again (its second record is ignored)
    m.texture_names.resize(2);
    std::strcpy(m.texture_names[0].name, "skin.pcx");
    std::strcpy(m.texture_names[1].name, "lost.bmp");
    // Each record gives the texture in its second field and the face in its third. Face 3 has
    // none, and face 4 has two.
    m.texture_faces = {{0, 0, 0, {{0, 0}, {256, 0}, {0, 128}}}, {0, 1, 1, {}}, {0, 0, 2, {}},
                       {0, 0, 4, {{64, 192}, {0, 0}, {0, 0}}}, {0, 1, 4, {}}};
    // The address is what matters here: a non-null entry marks texture 0 as found, and the null
    // one marks texture 1 as missing.
    char block[1];
    char* textures[] = {block, nullptr};
    const ExportMesh mesh = Build(m, textures);
    // Materials appear in the order of first use by faces 0, 1 and 2. Faces 3 and 4 reuse the red
    // and the textured one.
    ASSERT_EQ(mesh.materials.size(), 3u);
    EXPECT_EQ(mesh.materials[0].name, "skin.pcx");
    EXPECT_EQ(mesh.materials[0].texture, 0);
    EXPECT_EQ(mesh.materials[1].name, "colour FF0000") << "COLORREF: red in bits 0-7";
    EXPECT_EQ(mesh.materials[1].texture, -1);
    EXPECT_EQ(mesh.materials[1].rgb[0], 255);
    EXPECT_EQ(mesh.materials[2].name, "colour 00FF00");
    const auto& parts = mesh.nodes[0].parts;
    ASSERT_EQ(parts.size(), 3u);
    ASSERT_EQ(parts[0].material, 0u);
    ASSERT_EQ(parts[0].indices.size(), 6u);
    const MeshVertex& v1 = parts[0].vertices[parts[0].indices[1]];
    EXPECT_EQ(v1.uv[0], 1.0f) << "texels / 256";
    EXPECT_EQ(parts[0].vertices[parts[0].indices[2]].uv[1], 0.5f);
    // Faces 1 to 3 went to other parts, so index 3 is the first corner of face 4: texels (64, 192)
    // give 0.25 and 0.75.
    EXPECT_EQ(parts[0].vertices[parts[0].indices[3]].uv[0], 0.25f) << "face 4's first record";
    EXPECT_EQ(parts[0].vertices[parts[0].indices[3]].uv[1], 0.75f);
    EXPECT_EQ(parts[1].indices.size(), 6u) << "faces 1 and 3 in red";
}

}  // namespace
