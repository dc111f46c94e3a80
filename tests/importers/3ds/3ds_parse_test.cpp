// The chunk walk, from bytes built next to each assertion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>

#include "3ds_model.hpp"
#include "vexo_writers/writer3ds.hpp"

namespace vexo::import3ds {
namespace {

using namespace vexo::test3ds;

// The model and the parse's verdict together, as most checks want both, with the bytes
// the model views into.
struct Parsed {
    // Owns the file data that the model's lists point into. Moving a Parsed keeps this vector's
    // heap buffer, so those views stay valid through the return from parsed() and through an
    // assignment such as r = parsed(...); a copied Parsed would still view the original's buffer.
    std::vector<std::uint8_t> bytes;
    Model model;
    LoadError error;
};

// Copies the input first, so callers may pass temporaries or a span over part of a larger buffer.
Parsed parsed(std::span<const std::uint8_t> bytes) {
    Parsed p;
    p.bytes.assign(bytes.begin(), bytes.end());
    // Parses the copy, not the argument: the views must refer to p.bytes, which lives as long as
    // the model beside it.
    p.error = parse(p.bytes, p.model);
    return p;
}

// A square of two triangles sharing the edge from vertex 0 to vertex 2, with one mapping pair per
// vertex. The last vertex is (0, 1, 2), three different values, so swapped axes would show.
Chunk quad_mesh(std::string_view name) {
    return mesh_object(name, {vertex_list({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}}),
                              face_list({{0, 1, 2}, {0, 2, 3}}),
                              mapping({{0, 0}, {1, 0}, {1, 1}, {0, 1}})});
}

TEST(Parse3ds, MeshVerticesFacesAndMappingInFileOrder) {
    auto r = parsed(file({quad_mesh("Box")}));
    ASSERT_EQ(r.error, LoadError::none);
    ASSERT_EQ(r.model.meshes.size(), 1u);
    const Mesh& m = r.model.meshes[0];
    EXPECT_EQ(m.object_name, "Box");
    ASSERT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.vertices[3].x, 0.0f);
    EXPECT_EQ(m.vertices[3].y, 1.0f);
    EXPECT_EQ(m.vertices[3].z, 2.0f);
    ASSERT_EQ(m.faces.size(), 2u);
    EXPECT_EQ(m.faces[1].a, 0);
    EXPECT_EQ(m.faces[1].b, 2);
    EXPECT_EQ(m.faces[1].c, 3);
    ASSERT_EQ(m.mapping.size(), 4u);
    EXPECT_EQ(m.mapping[2].u, 1.0f);
    EXPECT_EQ(m.face_texture, (std::vector<std::int32_t>{0, 0}));  // no groups: texture 0
    EXPECT_TRUE(r.model.names.empty());
}

TEST(Parse3ds, MaterialNamesAndTextures) {
    // One input file and the name table it must give, entry by entry.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<NameEntry> names;
    };
    // An entry keeps the position of its first mention and later materials of that name only
    // overwrite its texture. With m/one.bmp, x/x.bmp, m/two.bmp, the second "m" rewrites entry 0
    // and adds nothing, which leaves m/two.bmp before x/x.bmp.
    const std::vector<Case> cases = {
        {"no material chunk", file({quad_mesh("a")}), {}},
        {"material without a map keeps the unknown name", file({material("wood", nullptr)}),
         {{"wood", kUnknownFileName}}},
        {"material without a name is entered under the empty name", file({material(nullptr, "w.bmp")}),
         {{"", "w.bmp"}}},
        {"same name shares one entry, later map wins",
         file({material("m", "one.bmp"), material("x", "x.bmp"), material("m", "two.bmp")}),
         {{"m", "two.bmp"}, {"x", "x.bmp"}}},
        {"names compare with case", file({material("M", "a.bmp"), material("m", "b.bmp")}),
         {{"M", "a.bmp"}, {"m", "b.bmp"}}},
        {"a name only a group mentions is its own texture",
         file({mesh_object("o", {vertex_list({{0, 0, 0}}), face_list({{0, 0, 0}}).add(face_group("stone", {0}))})}),
         {{"stone", "stone"}}},
        {"a later material of a group's name replaces the texture",
         file({mesh_object("o", {vertex_list({{0, 0, 0}}), face_list({{0, 0, 0}}).add(face_group("stone", {0}))}),
               material("stone", "stone.pcx")}),
         {{"stone", "stone.pcx"}}},
        {"a later material without a map sets the unknown name",
         file({mesh_object("o", {vertex_list({{0, 0, 0}}), face_list({{0, 0, 0}}).add(face_group("stone", {0}))}),
               material("stone", nullptr)}),
         {{"stone", kUnknownFileName}}},
        {"only the first texture map is entered",
         file({Chunk(0xAFFF)
                   .add(Chunk(0xA000).str("m"))
                   .add(Chunk(0xA210).add(Chunk(0xA300).str("opacity.bmp")))
                   .add(Chunk(0xA200).add(Chunk(0xA351).u16(0)).add(Chunk(0xA300).str("tex.bmp")))
                   .add(Chunk(0xA33A).add(Chunk(0xA300).str("second.bmp")))}),
         {{"m", "tex.bmp"}}},
        {"a map file name directly in the material is read",
         file({Chunk(0xAFFF).add(Chunk(0xA000).str("m")).add(Chunk(0xA300).str("direct.bmp"))}), {{"m", "direct.bmp"}}},
        {"an empty material is entered under the empty name", file({Chunk(0xAFFF)}), {{"", kUnknownFileName}}},
        {"names have no length limit", file({material(std::string(700, 'n').c_str(), std::string(900, 'f').c_str())}),
         {{std::string(700, 'n'), std::string(900, 'f')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = parsed(c.bytes);
        ASSERT_EQ(r.error, LoadError::none);
        // Stops the test on a size mismatch, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(r.model.names.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(r.model.names[i].material, c.names[i].material);
            EXPECT_EQ(r.model.names[i].texture, c.names[i].texture);
        }
    }
}

TEST(Parse3ds, GroupsGiveEachListedFaceItsMaterial) {
    // Faces 0 and 2 in "b", face 3 in "a", face 1 in no group; face numbers past the list are ignored.
    auto faces = face_list({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    // Face 2 is listed by "b" and again by the second "a" group, yet the expected result keeps it
    // with "b": the first group to list a face decides. Number 40 lies beyond the four faces and
    // changes nothing.
    faces.add(face_group("b", {2, 0, 40})).add(face_group("a", {3})).add(face_group("a", {2}));
    auto r = parsed(file({material("a", "a.bmp"), mesh_object("o", {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faces})}));
    ASSERT_EQ(r.error, LoadError::none);
    ASSERT_EQ(r.model.names.size(), 2u);
    EXPECT_EQ(r.model.names[1].material, "b");
    // Values are indexes into the name table. The material chunk comes first and makes "a" entry
    // 0, the group then makes "b" entry 1, so the faces read b, none, b, a.
    EXPECT_EQ(r.model.meshes[0].face_texture, (std::vector<std::int32_t>{1, kNoTexture, 1, 0}));
}

TEST(Parse3ds, GroupsOutsideTheFaceListStillCount) {
    // A group directly in the mesh (not inside the face list) is walked the same way.
    auto r = parsed(file({mesh_object("o", {vertex_list({{0, 0, 0}}), face_list({{0, 0, 0}, {0, 0, 0}}),
                                           face_group("g", {1})})}));
    ASSERT_EQ(r.error, LoadError::none);
    // Once a mesh has a group, a face that no group lists gets kNoTexture; texture 0 is the
    // default only for a mesh without groups.
    EXPECT_EQ(r.model.meshes[0].face_texture, (std::vector<std::int32_t>{kNoTexture, 0}));
}

// The face names vertex 1, which arrives only with the second vertex list. That this gives no
// error shows that indexes are checked against the finished vertex list, not against what has been
// read when the face list turns up.
TEST(Parse3ds, ListsOfOneMeshAppend) {
    auto r = parsed(file({mesh_object("o", {vertex_list({{0, 0, 0}}), mapping({{0.5f, 0.5f}}), face_list({{0, 1, 0}}),
                                           vertex_list({{1, 1, 1}}), mapping({{1, 1}})})}));
    ASSERT_EQ(r.error, LoadError::none);
    EXPECT_EQ(r.model.meshes[0].vertices.size(), 2u);
    EXPECT_EQ(r.model.meshes[0].mapping.size(), 2u);
}

TEST(Parse3ds, SubChunksOfTheFaceListBelongToTheMesh) {
    // Whatever follows the faces inside a face list is walked as part of the mesh, a vertex list too.
    auto faces = face_list({{0, 1, 2}});
    faces.add(vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})).add(mapping({{1, 1}}));
    // The face list is the mesh's only child, so the three vertices can come from nowhere but
    // inside it, and the face is valid only because they are counted before the check.
    auto r = parsed(file({mesh_object("o", {faces})}));
    ASSERT_EQ(r.error, LoadError::none);
    ASSERT_EQ(r.model.meshes.size(), 1u);
    EXPECT_EQ(r.model.meshes[0].vertices.size(), 3u);
    EXPECT_EQ(r.model.meshes[0].mapping.size(), 1u);
}

// A mesh is entered for an object's 0x4100 chunk, not for the object itself, so a named object
// holding a light, a camera or nothing adds no entry and leaves no gap before "Box".
TEST(Parse3ds, ObjectsWithoutAMeshGiveNothing) {
    Chunk light(0x4000);
    light.str("Lamp").add(Chunk(0x4600).f32(1).f32(2).f32(3));
    Chunk camera(0x4000);
    camera.str("Cam").add(Chunk(0x4700).f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).f32(0).f32(45));
    Chunk bare(0x4000);
    bare.str("Bare");
    auto r = parsed(file({light, camera, bare, quad_mesh("Box")}));
    ASSERT_EQ(r.error, LoadError::none);
    ASSERT_EQ(r.model.meshes.size(), 1u);
    EXPECT_EQ(r.model.meshes[0].object_name, "Box");
}

TEST(Parse3ds, SkippedChunksHideWhatIsInsideThem) {
    // Keyframer data holding a mesh-like chunk, and an unknown chunk around a material.
    Chunk keyframer(0xB000);
    keyframer.add(quad_mesh("ghost"));
    // Both extra chunks follow the complete file at top level. The walk steps over each by its
    // declared length, which covers the children, so the object and the material inside are never
    // visited.
    auto bytes = concat({file({quad_mesh("real")}), keyframer.bytes(), Chunk(0x1234).add(material("hidden", "h.bmp")).bytes()});
    auto r = parsed(bytes);
    ASSERT_EQ(r.model.meshes.size(), 1u);
    EXPECT_EQ(r.model.meshes[0].object_name, "real");
    EXPECT_TRUE(r.model.names.empty());
}

TEST(Parse3ds, MainAndEditorLengthsAreNotUsed) {
    // The main chunk claims only its header, yet the editor data after it is read.
    Chunk editor(0x3D3D);
    // Six bytes is the bare chunk header, a two-byte id and a four-byte length. A reader that
    // bounded the children by this length would find no mesh at all.
    editor.add(quad_mesh("Box")).length(6);
    auto bytes = Chunk(0x4D4D).add(editor).length(6).bytes();
    auto r = parsed(bytes);
    ASSERT_EQ(r.model.meshes.size(), 1u);
}

TEST(Parse3ds, EmptyAndTinyInputs) {
    // None of these sizes holds a six-byte chunk header. The fill value makes the first two bytes
    // read as the main chunk's id 0x4D4D when n is 5, so it is the missing length that ends the
    // walk, and that is no error.
    for (std::size_t n : {0u, 1u, 5u}) {
        std::vector<std::uint8_t> bytes(n, 0x4D);
        auto r = parsed(bytes);
        EXPECT_EQ(r.error, LoadError::none);
        EXPECT_TRUE(r.model.meshes.empty());
        EXPECT_TRUE(r.model.names.empty());
    }
}

// name, bytes, expected error, meshes, faces of the first mesh, vertices of the first mesh
struct Corrupt {
    const char* what;
    std::vector<std::uint8_t> bytes;
    LoadError error;
    // When this is 0, faces and vertices are not compared, as there is no first mesh to look at.
    std::size_t meshes;
    std::size_t faces;
    std::size_t vertices;
};

// Drops the last cut bytes. The parameter is a copy, so the caller's vector keeps its size; cut
// must not exceed b.size(), or the unsigned subtraction wraps to a huge size.
std::vector<std::uint8_t> truncate(std::vector<std::uint8_t> b, std::size_t cut) {
    b.resize(b.size() - cut);
    return b;
}

TEST(Parse3ds, CorruptCases) {
    // Damage ends in one of three ways. A face naming a missing vertex fails the whole load, so
    // even the good mesh "a" is dropped. Data shorter than announced keeps its whole records: two
    // vertices are 24 bytes, cut by 5 leaves 19, which holds one 12-byte vertex. A chunk longer
    // than its parent is clipped to the parent, while a length below 6 ends the walk at that
    // level, since a step of 0 would never move on.
    const std::vector<Corrupt> cases = {
        {"face names a missing vertex",
         file({mesh_object("o", {vertex_list({{0, 0, 0}, {1, 0, 0}}), face_list({{0, 1, 2}})})}),
         LoadError::vertex_index, 0, 0, 0},
        {"face in a later mesh names a vertex of an earlier one",
         file({quad_mesh("a"), mesh_object("b", {vertex_list({{0, 0, 0}}), face_list({{0, 0, 3}})})}),
         LoadError::vertex_index, 0, 0, 0},
        {"faces without any vertex list", file({mesh_object("o", {face_list({{0, 0, 0}})})}),
         LoadError::vertex_index, 0, 0, 0},
        {"file cut inside the vertex list keeps whole vertices",
         truncate(file({mesh_object("o", {vertex_list({{0, 0, 0}, {1, 1, 1}})})}), 5),
         LoadError::none, 1, 0, 1},
        {"file cut inside the face list keeps whole faces",
         truncate(file({mesh_object("o", {vertex_list({{0, 0, 0}}), face_list({{0, 0, 0}, {0, 0, 0}})})}), 3),
         LoadError::none, 1, 1, 1},
        {"vertex count larger than its chunk",
         file({mesh_object("o", {Chunk(0x4110).u16(1000).f32(1).f32(2).f32(3), vertex_list({{4, 5, 6}})})}),
         LoadError::none, 1, 0, 2},
        {"face count larger than its chunk skips the face list",
         file({mesh_object("o", {vertex_list({{0, 0, 0}}), Chunk(0x4120).u16(9).u16(0).u16(0).u16(0).u16(0),
                                 vertex_list({{1, 1, 1}})})}),
         LoadError::none, 1, 1, 2},
        {"sub-chunk longer than its mesh is read to the mesh's end, the walk goes on after the mesh",
         file({mesh_object("o", {vertex_list({{0, 0, 0}}), Chunk(0x4110).u16(0).length(500), vertex_list({{1, 1, 1}})}),
               quad_mesh("next")}),
         LoadError::none, 2, 0, 1},
        {"sub-chunk length below 6 ends the mesh walk",
         file({mesh_object("o", {vertex_list({{0, 0, 0}}), Chunk(0x4110).length(0), vertex_list({{1, 1, 1}})}),
               quad_mesh("next")}),
         LoadError::none, 2, 0, 1},
        {"top-level chunk length below 6 ends the import",
         concat({file({quad_mesh("a")}), Chunk(0x1111).length(3).bytes(), file({quad_mesh("b")})}),
         LoadError::none, 1, 2, 4},
        {"top-level chunk past the end of the file is read as far as it goes",
         concat({file({}), Chunk(0x4000).str("cut").add(Chunk(0x4100).add(vertex_list({{1, 2, 3}}))).length(100000).bytes()}),
         LoadError::none, 1, 0, 1},
        {"named object whose name has no NUL",
         concat({file({}), Chunk(0x4000).raw("NoTerminator").bytes(), file({quad_mesh("b")})}),
         LoadError::none, 1, 2, 4},
        {"mesh chunk longer than its object is read to the object's end",
         concat({file({}), Chunk(0x4000).str("o").add(Chunk(0x4100).add(vertex_list({{1, 2, 3}})).length(4000)).bytes(),
                 file({quad_mesh("b")})}),
         LoadError::none, 2, 0, 1},
        {"few stray bytes at the end of a chunk", file({Chunk(0x4000).str("o").add(Chunk(0x4100).add(vertex_list({{1, 2, 3}})).raw("xyz"))}),
         LoadError::none, 1, 0, 1},
        {"map chunk longer than its material is read to the material's end",
         file({Chunk(0xAFFF).add(Chunk(0xA000).str("m")).add(Chunk(0xA200).add(Chunk(0xA300).str("t.bmp")).length(900)),
               quad_mesh("b")}),
         LoadError::none, 1, 2, 4},
        {"a string chunk longer than the file", concat({file({}), Chunk(0xAFFF).add(Chunk(0xA000).raw("abc").length(80)).bytes()}),
         LoadError::none, 0, 0, 0},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = parsed(c.bytes);
        EXPECT_EQ(r.error, c.error);
        // Must stop on a mismatch, unlike the error check above, because the lines below index the
        // first mesh.
        ASSERT_EQ(r.model.meshes.size(), c.meshes);
        if (c.meshes != 0) {
            EXPECT_EQ(r.model.meshes[0].faces.size(), c.faces);
            EXPECT_EQ(r.model.meshes[0].vertices.size(), c.vertices);
        }
        // A failed load must leave no names either, so a caller cannot pick up half a model.
        if (c.error != LoadError::none) {
            EXPECT_TRUE(r.model.names.empty());
        }
    }
}

// Every face is checked against the vertex count, wherever in its lists it lies and
// whichever corner names the vertex; the face flags are not a vertex number.
TEST(Parse3ds, EveryCornerOfEveryFaceIsChecked) {
    // Read as a signed 16-bit number, 40000 would be -25536 and pass a signed "less than" test
    // against any count.
    constexpr std::uint16_t kVertices = 40000;  // numbers above 32,767 must compare as unsigned
    // Only the number of vertices matters here, so they all share one position.
    const std::vector<V3> vertices(kVertices, V3{0, 0, 0});
    // Counts around eight give a check that works in blocks both full blocks and leftovers: for
    // blocks of eight, 7, 8 and 9 leave 7, 0 and 1 faces over.
    for (const std::size_t faces : {1u, 2u, 3u, 7u, 8u, 9u}) {
        for (std::size_t at = 0; at < faces; ++at) {
            for (int corner = 0; corner < 3; ++corner) {
                // The last valid number, 39999, the first invalid one, 40000, and the largest a
                // 16-bit field can hold.
                for (const std::uint16_t number : {std::uint16_t{kVertices - 1}, kVertices, std::uint16_t{65535}}) {
                    SCOPED_TRACE(testing::Message() << faces << " faces, face " << at << " corner " << corner << " names " << number);
                    // Flags 0xFFFF on every face, a high vertex number on the others.
                    Chunk list(0x4120);
                    list.u16(static_cast<std::uint16_t>(faces));
                    for (std::size_t f = 0; f < faces; ++f) {
                        // These defaults, 39999, 1 and 39998, are all valid, so the one replaced
                        // corner alone decides the outcome.
                        std::uint16_t corners[3] = {kVertices - 1, 1, kVertices - 2};
                        if (f == at) corners[corner] = number;
                        // The fourth field holds the flags. Taken for a vertex number, 0xFFFF
                        // would be out of range and fail the cases that expect no error.
                        list.u16(corners[0]).u16(corners[1]).u16(corners[2]).u16(0xFFFF);
                    }
                    auto r = parsed(file({mesh_object("o", {vertex_list(vertices), list})}));
                    EXPECT_EQ(r.error, number < kVertices ? LoadError::none : LoadError::vertex_index);
                }
            }
        }
    }
}

TEST(Parse3ds, MaterialCutByTheEndOfTheFileIsStillEntered) {
    auto bytes = concat({file({}), Chunk(0xAFFF).add(Chunk(0xA000).str("m")).add(Chunk(0xA300).str("cut.bmp")).bytes()});
    // The name is stored as seven characters and a NUL. Losing three bytes removes "mp" and the
    // NUL, so the string ends where the data ends and reads "cut.b".
    bytes.resize(bytes.size() - 3);
    auto r = parsed(bytes);
    ASSERT_EQ(r.model.names.size(), 1u);
    EXPECT_EQ(r.model.names[0].material, "m");
    EXPECT_EQ(r.model.names[0].texture, "cut.b");
}

template <class T>
void expect_prefix(const FileList<T>& cut, const FileList<T>& whole, std::size_t n) {
    // A failed ASSERT returns only from this helper, not from the calling test, so the remaining
    // lists and prefixes are still compared. It also requires the function to return void.
    ASSERT_LE(cut.size(), whole.size()) << n;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        // Named copies give memcmp an address for each record. Comparing bytes makes the floats
        // match bit for bit, with no tolerance.
        const T got = cut[i], want = whole[i];
        ASSERT_EQ(std::memcmp(&got, &want, sizeof(T)), 0) << "prefix " << n << ", record " << i;
    }
}

// A list that the end of the file cuts keeps the records the file holds whole, with their
// values, and invents none: every prefix of a file yields a prefix of each of its lists.
TEST(Parse3ds, ListCutByTheEndOfTheFileKeepsOnlyWholeRecords) {
    // Each face has its corners in a different order, and the vertices run from 1 to 9, so a
    // record read from the wrong offset would not match.
    auto faces = face_list({{0, 1, 2}, {2, 1, 0}, {1, 2, 0}});
    faces.add(face_group("m", {2, 0, 1}));
    const auto whole = file({mesh_object("o", {vertex_list({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), faces,
                                               mapping({{0.5f, 0.25f}, {1, 1}, {0.75f, 0.125f}})})});
    const auto full = parsed(whole);
    ASSERT_EQ(full.model.meshes.size(), 1u);
    const Mesh& all = full.model.meshes[0];
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const auto r = parsed(std::span(whole).first(n));
        // Holds at each length because the vertex list comes before the faces: a prefix that
        // contains a face already contains all three vertices. With the lists the other way round,
        // a cut between them would give vertex_index.
        ASSERT_EQ(r.error, LoadError::none) << n;
        for (const Mesh& m : r.model.meshes) {
            expect_prefix(m.vertices, all.vertices, n);
            expect_prefix(m.faces, all.faces, n);
            expect_prefix(m.mapping, all.mapping, n);
        }
    }
    // Cut 6 bytes into the last pair: two pairs are whole.
    auto r = parsed(truncate(whole, 6));
    // Three pairs take 24 bytes; 18 are left, which is two 8-byte pairs and 2 bytes that are
    // dropped.
    ASSERT_EQ(r.model.meshes.size(), 1u);
    EXPECT_EQ(r.model.meshes[0].mapping.size(), 2u);
    // A face list announcing 65,535 faces of which the file holds one.
    const Chunk cut_faces = Chunk(0x4120).u16(65535).u16(0).u16(0).u16(0).u16(0).u16(0).length(6 + 2 + 8 * 65535);
    // Each outer length counts what its child claims, so only the end of the file cuts the list.
    // The vertex list is 6 + 2 + 12 = 20 bytes and the mesh adds its own header of 6; the object
    // below adds 8, a header plus "o" and its NUL. After the count the face data has 10 bytes: one
    // 8-byte face and 2 bytes of the next.
    const Chunk cut_mesh = Chunk(0x4100).add(vertex_list({{1, 2, 3}})).add(cut_faces).length(6 + 20 + 6 + 2 + 8 * 65535);
    r = parsed(concat({file({}), Chunk(0x4000).str("o").add(cut_mesh).length(8 + 6 + 20 + 6 + 2 + 8 * 65535).bytes()}));
    ASSERT_EQ(r.model.meshes.size(), 1u);
    EXPECT_EQ(r.model.meshes[0].faces.size(), 1u);
}

// The chunk `c` with a length `delta` bytes off its true one.
Chunk off_by(Chunk c, int delta) {
    // Changes only the declared length, not the data. The size is made signed first so that a
    // negative delta works; size plus delta must not fall below zero.
    return c.length(static_cast<std::uint32_t>(static_cast<int>(c.bytes().size()) + delta));
}

// A sub-chunk that claims more than its parent holds is read up to the parent's end
// (whole records only), and the walk goes on after the parent.
TEST(Parse3ds, SubChunkLongerThanItsParentIsReadToTheParentsEnd) {
    const std::vector<V3> vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const std::vector<UV> uvs = {{0.5f, 0.25f}, {1, 1}, {0.75f, 0.125f}};

    // The mapping list, last in its mesh, overhangs the mesh by 4 bytes; the next mesh follows.
    auto r = parsed(file({mesh_object("o", {vertex_list(vertices), face_list({{0, 1, 2}}), off_by(mapping(uvs), 4)}),
                         quad_mesh("next")}));
    // The next object starts at the true end of "o". Had the walk trusted the overhanging length,
    // it would have resumed 4 bytes inside that object and missed its header.
    ASSERT_EQ(r.model.meshes.size(), 2u);
    EXPECT_EQ(r.model.meshes[0].mapping.size(), 3u);
    EXPECT_EQ(r.model.meshes[1].object_name, "next");
    EXPECT_EQ(r.model.meshes[1].faces.size(), 2u);

    // An object declared 2 bytes short: its mesh is kept, the last pair is cut off.
    r = parsed(file({off_by(mesh_object("o", {vertex_list(vertices), face_list({{0, 1, 2}}), mapping(uvs)}), -2)}));
    ASSERT_EQ(r.model.meshes.size(), 1u);
    EXPECT_EQ(r.model.meshes[0].vertices.size(), 3u);
    EXPECT_EQ(r.model.meshes[0].faces.size(), 1u);
    // The object's end clips both the mesh and its last list: 22 of 24 bytes remain, so two pairs
    // are whole. The 2 bytes left after the object are too few for a header, which ends the walk.
    ASSERT_EQ(r.model.meshes[0].mapping.size(), 2u);
    EXPECT_EQ(r.model.meshes[0].mapping[1].u, 1.0f);

    // A face list that overhangs its mesh still has its material group read.
    auto faces = face_list({{0, 1, 2}});
    faces.add(face_group("m", {0}));
    r = parsed(file({mesh_object("o", {vertex_list(vertices), off_by(faces, 30)}), quad_mesh("next")}));
    ASSERT_EQ(r.model.meshes.size(), 2u);
    EXPECT_EQ(r.model.meshes[0].face_texture, (std::vector<std::int32_t>{0}));
    // This is what proves that the group was read. A face texture of 0 alone would not, since a
    // mesh without groups has the same value.
    ASSERT_EQ(r.model.names.size(), 1u);

    // A texture map that overhangs its material still gives the material its file name.
    r = parsed(file({Chunk(0xAFFF).add(Chunk(0xA000).str("m")).add(off_by(Chunk(0xA200).add(Chunk(0xA300).str("t.bmp")), 900)),
                    quad_mesh("b")}));
    ASSERT_EQ(r.model.names.size(), 1u);
    EXPECT_EQ(r.model.names[0].texture, "t.bmp");
    // The claimed 900 bytes reach over the mesh that follows, so finding it shows that the walk
    // resumed at the material's end.
    EXPECT_EQ(r.model.meshes.size(), 1u);
}

// Every prefix of a valid file parses, never reads outside the buffer, and keeps a model
// whose faces index their own mesh.
TEST(Parse3ds, EveryPrefixOfAValidFile) {
    auto faces = face_list({{0, 1, 2}, {0, 2, 3}});
    faces.add(face_group("m", {1}));
    // The material comes first and takes name entry 0. The second mesh has two mapping pairs for
    // four vertices, which the parse accepts without an error.
    auto full = file({material("m", "m.bmp"), quad_mesh("first"),
                      mesh_object("second", {vertex_list({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), faces,
                                             mapping({{0, 0}, {1, 1}})})});
    for (std::size_t n = 0; n <= full.size(); ++n) {
        std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        auto r = parsed(prefix);
        ASSERT_EQ(r.error, LoadError::none) << n;
        ASSERT_LE(r.model.meshes.size(), 2u);
        for (const Mesh& m : r.model.meshes) {
            // face_texture runs parallel to faces, one entry per face, also when the face list is
            // cut short.
            ASSERT_EQ(m.face_texture.size(), m.faces.size());
            for (const Face& f : m.faces) ASSERT_LT(std::max({f.a, f.b, f.c}), m.vertices.size());
            // Texture 0 is allowed even when the name table is empty, because a mesh without
            // groups uses it by default; hence the lower limit of 1 on the bound.
            for (std::int32_t t : m.face_texture) ASSERT_TRUE(t == kNoTexture || (t >= 0 && static_cast<std::size_t>(t) < std::max<std::size_t>(1, r.model.names.size())));
        }
    }
    auto r = parsed(full);
    ASSERT_EQ(r.model.meshes.size(), 2u);
    EXPECT_EQ(r.model.meshes[1].face_texture, (std::vector<std::int32_t>{kNoTexture, 0}));
}

// Every byte of a valid file replaced by values that make lengths, counts and indices
// hostile: the walk ends, and what it keeps is either sound or a load error with nothing.
TEST(Parse3ds, EveryByteMutated) {
    auto faces = face_list({{0, 1, 2}, {0, 2, 3}});
    faces.add(face_group("m", {1, 0}));
    const auto full = file({material("m", "m.bmp"),
                            mesh_object("o", {vertex_list({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), faces,
                                              mapping({{0, 0}, {1, 1}})})});
    for (std::size_t i = 0; i < full.size(); ++i) {
        // 0x05 and 0x06 lie on either side of the smallest valid chunk length. 0x7F, 0x80 and 0xFF
        // sit around the sign bit and at the top of a byte, so in the high byte of a length they
        // claim about two gigabytes or more.
        for (std::uint8_t value : {0x00, 0x01, 0x05, 0x06, 0x7F, 0x80, 0xFF}) {
            // Starts from the intact file each time, so one byte at most differs and changes do
            // not add up.
            auto bytes = full;
            bytes[i] = value;
            auto r = parsed(bytes);
            // An error is an accepted outcome: a corner changed to 255, for instance, names a
            // vertex that four vertices do not include. What matters is that nothing is kept with
            // it.
            if (r.error != LoadError::none) {
                ASSERT_TRUE(r.model.meshes.empty() && r.model.names.empty()) << i;
                continue;
            }
            for (const Mesh& m : r.model.meshes) {
                ASSERT_EQ(m.face_texture.size(), m.faces.size());
                for (const Face& f : m.faces) ASSERT_LT(std::max({f.a, f.b, f.c}), m.vertices.size()) << i;
                // No separate test for negative values is needed, as any other negative number
                // becomes huge in the cast to size_t and fails the bound.
                for (std::int32_t t : m.face_texture)
                    ASSERT_TRUE(t == kNoTexture || static_cast<std::size_t>(t) < std::max<std::size_t>(1, r.model.names.size())) << i;
            }
        }
    }
}

TEST(Parse3ds, TexelSaturatesAndTruncates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        std::int32_t out;
    };
    // Fractions are cut toward zero, so -0.9 gives 0 and -255.5 gives -255. Values outside the
    // 32-bit range stop at its ends and NaN gives 0; a plain cast of these would be undefined
    // behaviour in C++.
    for (Case c : {Case{0.0, 0}, Case{255.0, 255}, Case{254.99, 254}, Case{-0.9, 0}, Case{-255.5, -255},
                   Case{1e12, INT32_MAX}, Case{-1e12, INT32_MIN}, Case{inf, INT32_MAX}, Case{-inf, INT32_MIN},
                   Case{nan, 0}, Case{2147483647.5, INT32_MAX}, Case{-2147483648.5, INT32_MIN}}) {
        EXPECT_EQ(texel(c.in), c.out) << c.in;
    }
}

// The pairwise conversion the delivery uses agrees with texel() on every kind of value.
TEST(Parse3ds, TexelPairsAgreeWithTexel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 8421504 is the largest whole number whose product with 255 fits in 32 bits: it gives
    // 2147483520, while 8421505 gives 2147483775 and must saturate. The rest covers signed zeros,
    // subnormals, infinities, NaN and values near the float limits.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.5f, 0.2f, -0.5f, 1.5f, 2.0f, 1e-40f, -1e-40f, 8421504.0f,
                                 -8421504.0f, 8421505.0f, 1e20f, -1e20f, inf, -inf, nan, 3.4e38f, -3.4e38f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-1e8f, 1e8f), near(-3, 3);
    // Odd rounds draw from the wide range, where most products with 255 saturate; even rounds draw
    // from -3 to 3, where the fraction is cut off. The fixed seed repeats the same draws on each
    // run with the same library.
    for (int i = 0; i < 2000; ++i) values.push_back(i % 2 ? wide(random) : near(random));
    Chunk pairs(0x4140);
    // Pairs each value with its mirror in the list, so each of them is used once as u and once as
    // v.
    for (std::size_t i = 0; i < values.size(); ++i) pairs.f32(values[i]).f32(values[values.size() - 1 - i]);
    const std::vector<std::uint8_t> bytes = pairs.bytes();
    std::vector<std::array<std::int32_t, 2>> got(values.size());
    // Skips the six-byte chunk header. No count field was written, so the pairs start right there
    // and their number is passed separately. The offset also generally puts the floats off a
    // four-byte boundary.
    texel_pairs(bytes.data() + 6, values.size(), got.data());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The expected values are computed in double, which decides some results: 0.2f is slightly
        // above 0.2, so 255 - v * 255 comes to just under 204 and truncates to 203, where float
        // arithmetic would round to 204.
        const double u = values[i], v = values[values.size() - 1 - i];
        ASSERT_EQ(got[i][0], texel(u * 255.0)) << u;
        // The v axis is flipped: 0 maps to 255 and 1 maps to 0. A large negative v therefore
        // saturates at the upper end.
        ASSERT_EQ(got[i][1], texel(255.0 - v * 255.0)) << v;
    }
}

}  // namespace
}  // namespace vexo::import3ds
