// Import3DS run by the reference host: messages, tables, texts and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include <unistd.h>

#include "vexo_host/host.hpp"
#include "vexo_plugin/messages.hpp"
#include "vexo_writers/writer3ds.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vexo;
using namespace vexo::test3ds;

// Each test loads its own copy of the library, so the object counter starts at 0.
class Import3ds : public ::testing::Test {
protected:
    // The process id and the serial make the folder unique even when test programs run side by
    // side. A library loaded from a new file gets static data of its own, whereas loading the same
    // file twice could share it and carry object numbers from one test into the next.
    void SetUp() override {
        static std::atomic<int> serial{0};
        dir_ = fs::temp_directory_path() / ("import3ds_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(dir_);
        const fs::path lib = dir_ / "Import3DS.so";
        fs::copy_file(fs::path(VEXO_BIN_DIR) / "Import3DS.so", lib);
        std::string error;
        plugin_ = host::Plugin::Load(lib.string(), error);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use plugin_
        // without checking it.
        ASSERT_TRUE(plugin_) << error;
    }
    void TearDown() override {
        // The library is released before its file is deleted. The error_code form of remove_all
        // keeps a failed clean-up from throwing out of TearDown.
        plugin_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The temporary stream closes at the end of its statement, so the bytes are on disk before the
    // path is returned. Repeated calls with the default name overwrite the same file; a test that
    // needs two files at once passes a name.
    std::string write(const std::vector<std::uint8_t>& bytes, const char* name = "model.3ds") {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    // Every run in a test goes through the same host and plug-in, so the object counter and the
    // last delivered model carry over from one call to the next.
    host::RunResult import(const std::vector<std::uint8_t>& bytes) { return run(write(bytes)); }
    host::RunResult run(const std::string& path) { return host_.Run(*plugin_, path.c_str()); }

    fs::path dir_;
    host::Host host_;
    std::unique_ptr<host::Plugin> plugin_;
};

std::vector<unsigned> codes(const host::RunResult& r) {
    std::vector<unsigned> out;
    for (const auto& q : r.requests) out.push_back(q.code);
    return out;
}

using NameEntryForTest = std::pair<std::string, std::string>;  // material, texture file

// The requests of a complete import in the order they are sent: five tables, then the closing
// command. A refused run must show the first part of this list, and files without meshes must
// still show all of it.
const std::vector<unsigned> kOrder = {HM_SETFACES, HM_SETPOINTS, HM_SETTEXTURENAMES, HM_SETOBJECTS, HM_SETTEXTUREFACES,
                                      HM_COMMAND};

// Two textured meshes: "Box" in material "wood" with a map, "Roof" without mapping.
std::vector<std::uint8_t> two_meshes() {
    // The group is a child of the face list, so it has to be added before the list is put into the
    // mesh. Its numbers are face positions: both faces of the box belong to "wood".
    auto box_faces = face_list({{0, 1, 2}, {0, 2, 3}});
    box_faces.add(face_group("wood", {0, 1}));
    return file({material("wood", "wood.bmp"),
                 mesh_object("Box", {vertex_list({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}), box_faces,
                                     mapping({{0, 0}, {1, 0}, {1, 1}, {0.5f, 0.2f}})}),
                 mesh_object("Roof", {vertex_list({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}), face_list({{2, 1, 0}})})});
}

TEST_F(Import3ds, MessagesAndTablesOfATexturedFile) {
    auto r = import(two_meshes());
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(r.violations.empty());
    ASSERT_EQ(codes(r), kOrder);
    EXPECT_EQ(r.requests.back().first, WPARAM{HC_IMPORTDONE});
    EXPECT_EQ(r.requests.back().second, LPARAM{0});
    EXPECT_TRUE(r.import_done);

    const auto& m = host_.model();
    ASSERT_EQ(m.points.size(), 7u);
    // Y and Z exchanged, no sign changed; the object number is 1-based per file.
    EXPECT_EQ(m.points[1].x, 4.0f);
    // The file's second vertex (4, 5, 6) arrives as x 4, y 6, z 5.
    EXPECT_EQ(m.points[1].y, 6.0f);
    EXPECT_EQ(m.points[1].z, 5.0f);
    EXPECT_EQ(m.points[1].object, 1);
    // Four points of the box come first, so index 4 is the first point of "Roof"; its height 5,
    // third in the file, becomes y.
    EXPECT_EQ(m.points[4].object, 2);
    EXPECT_EQ(m.points[4].y, 5.0f);
    for (const auto& p : m.points) {
        EXPECT_EQ(p.reserved, 0);
        EXPECT_EQ(p.selected, 0);
    }

    ASSERT_EQ(m.faces.size(), 3u);
    EXPECT_EQ((std::vector<int>{m.faces[1].point[0], m.faces[1].point[1], m.faces[1].point[2]}), (std::vector<int>{0, 2, 3}));
    // The second mesh's points follow the first's.
    EXPECT_EQ((std::vector<int>{m.faces[2].point[0], m.faces[2].point[1], m.faces[2].point[2]}), (std::vector<int>{6, 5, 4}));
    // All three faces count as textured: the box's through their group, the roof's because a mesh
    // without groups takes texture 0. A face left without a texture would have 0x50C1 instead.
    for (const auto& f : m.faces) {
        EXPECT_EQ(f.flags, 0x30C1);
        EXPECT_EQ(f.colour, 0x9B9B9B);
    }

    // "Roof" names no material and so adds no entry of its own.
    ASSERT_EQ(m.texture_names.size(), 1u);
    EXPECT_STREQ(m.texture_names[0].name, "wood.bmp");
    EXPECT_EQ(m.texture_names[0].reserved[0], 0);
    EXPECT_EQ(m.texture_names[0].reserved[1], 0);

    ASSERT_EQ(m.objects.size(), 2u);
    // The number in the name starts at 0 and belongs to the loaded library, unlike the 1-based
    // object number in the points.
    EXPECT_STREQ(m.objects[0].name, "Box 0");
    EXPECT_STREQ(m.objects[1].name, "Roof 1");
    // The rest of the field, from the terminator on, must be zero too, so no stale memory reaches
    // the host.
    for (std::size_t i = std::strlen(m.objects[1].name); i < sizeof m.objects[1].name; ++i) EXPECT_EQ(m.objects[1].name[i], 0);

    ASSERT_EQ(m.texture_faces.size(), 3u);
    // The last v shows why precision matters: 0.2f is slightly above 0.2, so in double precision
    // 255 - 51.0000008 gives 203.9999992, cut to 203. Single precision would round the product to
    // 51 and give 204.
    const auto& t1 = m.texture_faces[1];
    EXPECT_EQ(t1.reserved, 0);
    EXPECT_EQ(t1.texture, 0);
    EXPECT_EQ(t1.face, 1);
    // Corners 0, 2, 3: (0,0) -> (0,255); (1,1) -> (255,0); (0.5,0.2) -> (127, 203: in double precision).
    EXPECT_EQ((std::vector<int>{t1.uv[0][0], t1.uv[0][1], t1.uv[1][0], t1.uv[1][1], t1.uv[2][0], t1.uv[2][1]}),
              (std::vector<int>{0, 255, 255, 0, 127, 203}));
    // A mesh without mapping: a record for every face, all coordinates 0.
    const auto& t2 = m.texture_faces[2];
    EXPECT_EQ(t2.face, 2);
    EXPECT_EQ(t2.texture, 0);
    for (auto& c : t2.uv) EXPECT_EQ(c[0] | c[1], 0);
}

TEST_F(Import3ds, ObjectNumbersGoOnAcrossImports) {
    // This import uses numbers 0 and 1, which is why the third one below starts at 2.
    ASSERT_EQ(import(two_meshes()).result, 1);
    // A light adds nothing and leaves the counter alone.
    Chunk light(0x4000);
    // The named object holds a 0x4600 chunk where a mesh would hold 0x4100, so it yields no object
    // record and takes no number.
    light.str("Lamp").add(Chunk(0x4600).f32(0).f32(0).f32(0));
    ASSERT_EQ(import(file({light})).result, 1);
    // Empty tables here also show that an import replaces the previous model and does not add to
    // it.
    EXPECT_TRUE(host_.model().objects.empty());
    ASSERT_EQ(import(two_meshes()).result, 1);
    ASSERT_EQ(host_.model().objects.size(), 2u);
    EXPECT_STREQ(host_.model().objects[0].name, "Box 2");
    EXPECT_STREQ(host_.model().objects[1].name, "Roof 3");
    // Object numbers in the point records count within the file.
    EXPECT_EQ(host_.model().points[0].object, 1);
}

TEST_F(Import3ds, GroupsChooseTexturesAndUnlistedFacesStayPlain) {
    // The three faces are identical, so any difference in their flags or texture records can only
    // come from the groups.
    auto faces = face_list({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    faces.add(face_group("b", {2})).add(face_group("a", {0}));
    auto r = import(file({material("a", "a.pcx"),
                          mesh_object("o", {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faces})}));
    ASSERT_EQ(r.result, 1);
    EXPECT_TRUE(r.violations.empty());
    const auto& m = host_.model();
    // Materials take their indices before groups do: "a" gets 0 although the group "b" comes first
    // in the face list. A group whose material is not defined appends its own name as the texture
    // file, here at index 1.
    ASSERT_EQ(m.texture_names.size(), 2u);
    EXPECT_STREQ(m.texture_names[0].name, "a.pcx");
    EXPECT_STREQ(m.texture_names[1].name, "b");  // only a group names it
    EXPECT_EQ(m.faces[0].flags, 0x30C1);
    EXPECT_EQ(m.faces[1].flags, 0x50C1);
    EXPECT_EQ(m.faces[2].flags, 0x30C1);
    // Face 1 has no record, so a record's position is not its face number: record 1 describes face
    // 2.
    ASSERT_EQ(m.texture_faces.size(), 2u);
    EXPECT_EQ(m.texture_faces[0].face, 0);
    EXPECT_EQ(m.texture_faces[0].texture, 0);
    EXPECT_EQ(m.texture_faces[1].face, 2);
    EXPECT_EQ(m.texture_faces[1].texture, 1);
}

TEST_F(Import3ds, EachMeshMapsFromItsOwnTable) {
    // A's pairs would all give (255, 0), a result none of B's corners has, so reading the wrong
    // mesh's table shows up at once.
    auto r = import(file({mesh_object("A", {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), face_list({{0, 1, 2}}),
                                            mapping({{1, 1}, {1, 1}, {1, 1}})}),
                          mesh_object("B", {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), face_list({{2, 0, 1}}),
                                            mapping({{0, 0}, {0.5f, 0.5f}, {1, 0}})})}));
    ASSERT_EQ(r.result, 1);
    const auto& m = host_.model();
    EXPECT_EQ((std::vector<int>{m.faces[1].point[0], m.faces[1].point[1], m.faces[1].point[2]}), (std::vector<int>{5, 3, 4}));
    // The pairs are found by the vertex number within the mesh: point 5 is B's vertex 2, because
    // A's three points come before it. For vertex 1, 0.5 gives 127.5 both as u * 255 and as 255 -
    // v * 255, cut to 127.
    const auto& t = m.texture_faces.at(1);
    EXPECT_EQ(t.face, 1);
    // Corners are B's vertices 2, 0, 1: (1,0), (0,0), (0.5,0.5).
    EXPECT_EQ((std::vector<int>{t.uv[0][0], t.uv[0][1], t.uv[1][0], t.uv[1][1], t.uv[2][0], t.uv[2][1]}),
              (std::vector<int>{255, 255, 0, 255, 127, 127}));
}

TEST_F(Import3ds, MappingCoordinates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float u, v;
        int tu, tv;
    };
    // The rule is u * 255 and 255 - v * 255, cut towards zero: -0.5 gives -127.5 and so -127, and
    // v = -1 gives 510. Values outside 0 to 1 are kept, not wrapped; those beyond 32 bits stop at
    // the type's limits and NaN becomes 0, cases a plain C++ cast leaves undefined.
    const std::vector<Case> cases = {
        {0, 0, 0, 255}, {1, 1, 255, 0}, {2, -1, 510, 510}, {-0.5f, 1.5f, -127, -127},
        {1e20f, -1e20f, INT32_MAX, INT32_MAX}, {-1e20f, 1e20f, INT32_MIN, INT32_MIN}, {nan, nan, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
        // Corner 1 has no pair: its coordinates stay 0.
        auto r = import(file({mesh_object("o", {vertex_list({{0, 0, 0}, {1, 0, 0}}), face_list({{0, 1, 0}}),
                                                mapping({{c.u, c.v}})})}));
        ASSERT_EQ(r.result, 1);
        const auto& t = host_.model().texture_faces.at(0);
        EXPECT_EQ(t.uv[0][0], c.tu);
        EXPECT_EQ(t.uv[0][1], c.tv);
        EXPECT_EQ(t.uv[1][0], 0);
        EXPECT_EQ(t.uv[1][1], 0);
        // Corner 2 is vertex 0 again, so it repeats corner 0: pairs belong to vertices, not to
        // corners.
        EXPECT_EQ(t.uv[2][0], c.tu);
    }
}

TEST_F(Import3ds, FileWithoutMaterialsOrMeshes) {
    // Nothing checks the first chunk: a text file is walked as chunks like any other.
    const std::string text = "This is not a 3D Studio file, only some words.";
    for (const auto& bytes : {std::vector<std::uint8_t>{}, file({}), file({Chunk(0x4000).str("Empty")}),
                              std::vector<std::uint8_t>(text.begin(), text.end())}) {
        auto r = import(bytes);
        ASSERT_EQ(r.result, 1);
        // Empty tables are still sent, each with its own request.
        EXPECT_EQ(codes(r), kOrder);
        const auto& m = host_.model();
        // The name table is not left empty here: one placeholder entry stands in it when neither a
        // material nor a group supplies a name.
        ASSERT_EQ(m.texture_names.size(), 1u);
        EXPECT_STREQ(m.texture_names[0].name, "unknown file name");
        EXPECT_TRUE(m.points.empty());
        EXPECT_TRUE(m.faces.empty());
        EXPECT_TRUE(m.texture_faces.empty());
    }
}

TEST_F(Import3ds, NamesAreCutOnlyByTheirRecordFields) {
    const std::string long_object(300, 'o');
    const std::string long_file(600, 'f');
    Chunk editor(0x3D3D);
    // Materials m0 to m149 take indices 0 to 149, which puts "long" at 150 and shows that the
    // number of names has no small limit.
    for (int i = 0; i < 150; ++i) editor.add(material(("m" + std::to_string(i)).c_str(), ("t" + std::to_string(i) + ".bmp").c_str()));
    editor.add(material("long", long_file.c_str()));
    editor.add(mesh_object(long_object, {vertex_list({{0, 0, 0}}), face_list({{0, 0, 0}}).add(face_group("long", {0}))}));
    auto r = import(Chunk(0x4D4D).add(editor).bytes());
    ASSERT_EQ(r.result, 1);
    EXPECT_TRUE(r.violations.empty());
    const auto& m = host_.model();
    ASSERT_EQ(m.texture_names.size(), 151u);
    EXPECT_STREQ(m.texture_names[149].name, "t149.bmp");
    // Of 600 characters the record keeps 515, followed by the terminator.
    EXPECT_EQ(std::string(m.texture_names[150].name), long_file.substr(0, 515));
    EXPECT_EQ(m.texture_faces.at(0).texture, 150);
    ASSERT_EQ(m.objects.size(), 1u);
    // The number is appended after the name and is cut along with it: 300 characters leave only
    // the first 103, with no trace of " 0".
    EXPECT_EQ(std::string(m.objects[0].name), long_object.substr(0, 103));
}

TEST_F(Import3ds, RefusingEachRequestEndsTheRun) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        // Request n is the one refused, so the n - 1 before it have been accepted; with n = 3 the
        // run ends after faces, points and texture names.
        host_.RefuseRequestNumber(n);
        auto r = import(two_meshes());
        EXPECT_EQ(r.result, 0);
        ASSERT_EQ(r.requests.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(codes(r), std::vector<unsigned>(kOrder.begin(), kOrder.begin() + n));
        EXPECT_TRUE(r.requests.back().refused);
        // Unlike a load error, this failure is reported without a caption or an icon, and only
        // after requests have begun.
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].text, "error executing dll function");
        EXPECT_FALSE(r.boxes[0].has_caption);
        EXPECT_EQ(r.boxes[0].style, MB_OK);
        EXPECT_EQ(r.boxes[0].owner, nullptr);
    }
}

TEST_F(Import3ds, LoadErrorsSendNothingAndKeepTheModel) {
    ASSERT_EQ(import(two_meshes()).result, 1);
    // The count is copied as a number because the model it is read from belongs to the host and
    // may change with later runs.
    const auto before = host_.model().points.size();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing file", (dir_ / "no such file.3ds").string()},
        {"a directory", dir_.string()},
        {"face names a missing vertex",
         write(file({mesh_object("o", {vertex_list({{0, 0, 0}}), face_list({{0, 0, 1}})})}), "bad.3ds")},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        auto r = run(path);
        EXPECT_EQ(r.result, 0);
        // A file is found bad before the first request goes out, which is what leaves the host's
        // earlier model whole.
        EXPECT_TRUE(r.requests.empty());
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].text, "error loading 3ds file");
        EXPECT_EQ(r.boxes[0].caption, "3ds Import");
        // Icon and buttons occupy separate bits of the style, so each is masked out and compared
        // alone.
        EXPECT_EQ(r.boxes[0].style & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(r.boxes[0].style & MB_TYPEMASK, MB_OK);
        EXPECT_EQ(r.boxes[0].owner, nullptr);
        EXPECT_EQ(host_.model().points.size(), before);
    }
    // The failed imports used no object numbers.
    ASSERT_EQ(import(two_meshes()).result, 1);
    EXPECT_STREQ(host_.model().objects[0].name, "Box 2");
}

// Whatever a damaged file holds, the host never receives tables that contradict each other.
TEST_F(Import3ds, DamagedFilesNeverBreakTheInvariants) {
    // One byte at a time is replaced in an otherwise intact file, so chunk ids, lengths, counts,
    // indices, names and floats all get their turn.
    const auto full = two_meshes();
    for (std::size_t i = 0; i < full.size(); ++i) {
        for (std::uint8_t value : {0x00, 0x07, 0xFF}) {
            auto bytes = full;
            bytes[i] = value;
            auto r = import(bytes);
            // The streamed text is evaluated only when the assertion fails, so violations[0] is
            // not read from an empty list.
            ASSERT_TRUE(r.violations.empty()) << i << ": " << r.violations[0];
            if (r.result == 0) {
                // There is no middle way: a rejected file sends nothing, an accepted one sends the
                // complete sequence.
                ASSERT_TRUE(r.requests.empty()) << i;
            } else {
                ASSERT_EQ(codes(r), kOrder) << i;
            }
        }
    }
}

// A seeded model large enough for every table to grow past its first 10,000 records, with
// lists split over several chunks, groups that list some faces, several faces or a face
// twice, and mapping lists shorter than the vertex lists.
struct LargeMesh {
    std::string name;
    // The lists join in order, and face corners count through all of them.
    std::vector<std::vector<V3>> vertex_lists;
    std::vector<std::vector<Tri>> face_lists;
    // Joined like the vertex lists: pair i belongs to vertex i, and vertices past the last pair
    // have none.
    std::vector<std::vector<UV>> mappings;
    // The face numbers count through all face lists of the mesh, not just the list that holds the
    // groups.
    std::vector<std::pair<std::string, std::vector<std::uint16_t>>> groups;  // in the last face list

    std::size_t vertex_count() const {
        std::size_t n = 0;
        for (const auto& l : vertex_lists) n += l.size();
        return n;
    }
    Chunk chunk() const {
        Chunk mesh(0x4100);
        for (const auto& l : vertex_lists) mesh.add(vertex_list(l));
        for (std::size_t i = 0; i < face_lists.size(); ++i) {
            Chunk faces = face_list(face_lists[i]);
            if (i + 1 == face_lists.size()) {
                for (const auto& [material, numbers] : groups) faces.add(face_group(material, numbers));
            }
            mesh.add(faces);
        }
        for (const auto& l : mappings) mesh.add(mapping(l));
        return Chunk(0x4000).str(name).add(mesh);
    }
};

std::vector<LargeMesh> large_meshes() {
    // One generator feeds all the lambdas, so reordering the calls changes the data of everything
    // after them. The file and the expected tables are both built from the same meshes, so their
    // agreement doesn't depend on the particular values.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> position(-1000, 1000), coordinate(-1.5f, 2.5f);
    const auto vertices = [&](std::size_t n) {
        std::vector<V3> v(n);
        for (V3& p : v) p = {position(random), position(random), position(random)};
        return v;
    };
    const auto faces = [&](std::size_t n, std::size_t vertex_count) {
        // Both bounds are inclusive, hence the - 1; the vertex count must be at least 1.
        std::uniform_int_distribution<int> index(0, static_cast<int>(vertex_count) - 1);
        std::vector<Tri> f(n);
        for (Tri& t : f) {
            t = {static_cast<std::uint16_t>(index(random)), static_cast<std::uint16_t>(index(random)),
                 static_cast<std::uint16_t>(index(random))};
        }
        return f;
    };
    const auto pairs = [&](std::size_t n) {
        std::vector<UV> uv(n);
        for (UV& t : uv) t = {coordinate(random), coordinate(random)};
        return uv;
    };
    // The end is exclusive: numbers(0, 15000, 2) stops at 14998. Results are stored in 16 bits, so
    // last may not exceed 65536.
    const auto numbers = [](std::size_t first, std::size_t last, std::size_t step) {
        std::vector<std::uint16_t> out;
        for (std::size_t i = first; i < last; i += step) out.push_back(static_cast<std::uint16_t>(i));
        return out;
    };
    std::vector<LargeMesh> meshes(3);
    meshes[0].name = "Grouped";
    meshes[0].vertex_lists = {vertices(7000), vertices(6000)};
    meshes[0].face_lists = {faces(12000, 13000), faces(9000, 13000)};
    // 9,000 pairs for 13,000 vertices: corners at vertex 9,000 and above must keep coordinates 0.
    meshes[0].mappings = {pairs(5000), pairs(4000)};
    // Even faces below 15,000 in m1; the others from 9,000 to 19,999 in "stone"; the odd
    // faces 3 (listed twice) and 20,500 in m0; every other face without a record.
    meshes[0].groups = {{"m1", numbers(0, 15000, 2)}, {"stone", numbers(9000, 20000, 1)}, {"m0", {3, 3, 20500}}};
    meshes[1].name = "Plain";
    meshes[1].vertex_lists = {vertices(4000)};
    meshes[1].face_lists = {faces(11000, 4000)};
    meshes[2].name = "Reversed";
    meshes[2].vertex_lists = {vertices(3000)};
    meshes[2].face_lists = {faces(8000, 3000)};
    meshes[2].mappings = {pairs(3000)};
    std::vector<std::uint16_t> all = numbers(0, 8000, 1);
    // The group lists the faces from 7,999 down to 0, yet the texture records are expected in face
    // order.
    std::reverse(all.begin(), all.end());
    meshes[2].groups = {{"m0", all}};
    return meshes;
}

// The five tables of the meshes, record by record, from the importer's rules.
host::Tables expected_tables(const std::vector<LargeMesh>& meshes, const std::vector<NameEntryForTest>& materials) {
    host::Tables m;
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [material, texture] : materials) names.emplace_back(material, texture);
    // Returns the index of the first entry with that material name, or appends one that uses the
    // name itself as its file. "stone" is in no material, so it becomes index 2 after m0 and m1.
    const auto lookup = [&names](const std::string& material) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].first == material) return static_cast<std::int32_t>(i);
        names.emplace_back(material, material);
        return static_cast<std::int32_t>(names.size() - 1);
    };
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        const LargeMesh& mesh = meshes[k];
        // Taken before this mesh's points are added: 0, 13,000 and 17,000 for the three meshes.
        const auto point_base = static_cast<std::int32_t>(m.points.size());
        const auto object = static_cast<std::int32_t>(k + 1);
        // The braces zero the whole record; the later comparison is by bytes and covers the part
        // behind the name too.
        ObjectRecord o{};
        // Using k as the number holds only for the first import after loading, while the library's
        // counter is still 0.
        std::snprintf(o.name, sizeof o.name, "%s %d", mesh.name.c_str(), static_cast<int>(k));
        m.objects.push_back(o);
        for (const auto& list : mesh.vertex_lists) {
            for (const V3& v : list) m.points.push_back(PointRecord{v[0], v[2], v[1], object, 0, 0});
        }
        std::vector<Tri> faces;
        for (const auto& list : mesh.face_lists) faces.insert(faces.end(), list.begin(), list.end());
        std::vector<UV> uv;
        for (const auto& list : mesh.mappings) uv.insert(uv.end(), list.begin(), list.end());
        // -1 marks a face no group has claimed. A mesh without groups starts at 0 instead, so all
        // its faces get a record.
        std::vector<std::int32_t> texture(faces.size(), mesh.groups.empty() ? 0 : -1);
        for (const auto& [material, numbers] : mesh.groups) {
            const std::int32_t index = lookup(material);
            // The first group to list a face keeps it: face 10,000 is in both "m1" and "stone" and
            // stays with m1, while 10,001 goes to "stone". Face 3, listed twice, still gets one
            // record.
            for (std::uint16_t f : numbers)
                if (f < texture.size() && texture[f] < 0) texture[f] = index;
        }
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const auto face_index = static_cast<std::int32_t>(m.faces.size());
            FaceRecord r{{point_base + faces[f][0], point_base + faces[f][1], point_base + faces[f][2]},
                         texture[f] < 0 ? 0x50C1 : 0x30C1, 0x9B9B9B};
            m.faces.push_back(r);
            // An unclaimed face is already in the face table by now; it only lacks a texture
            // record.
            if (texture[f] < 0) continue;
            TextureFaceRecord t{};
            t.texture = texture[f];
            t.face = face_index;
            for (int c = 0; c < 3; ++c) {
                // A vertex without a pair leaves the corner at the zeros set above.
                if (faces[f][c] >= uv.size()) continue;
                // The product is formed in double precision before it is cut, as the importer's
                // results require. The generated values lie between -1.5 and 2.5, so the limits of
                // 32 bits never come into play here.
                t.uv[c][0] = static_cast<std::int32_t>(static_cast<double>(uv[faces[f][c]][0]) * 255.0);
                t.uv[c][1] = static_cast<std::int32_t>(255.0 - static_cast<double>(uv[faces[f][c]][1]) * 255.0);
            }
            m.texture_faces.push_back(t);
        }
    }
    // The names are written last because the groups may have appended some; here the table ends as
    // zero.bmp, one.pcx, stone.
    for (const auto& entry : names) {
        TextureNameRecord r{};
        std::snprintf(r.name, sizeof r.name, "%s", entry.second.c_str());
        m.texture_names.push_back(r);
    }
    return m;
}

// The index of the first record that differs byte for byte, or the shorter size.
template <class Record>
std::size_t first_difference(const std::vector<Record>& got, const std::vector<Record>& want) {
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(Record)) != 0) return i;
    // This result also occurs when one table is merely longer, so callers must compare the sizes
    // separately.
    return n;
}

TEST_F(Import3ds, LargeFileDeliversEveryRecordByTheRules) {
    const std::vector<LargeMesh> meshes = large_meshes();
    const std::vector<NameEntryForTest> materials = {{"m0", "zero.bmp"}, {"m1", "one.pcx"}};
    Chunk editor(0x3D3D);
    for (const auto& [name, texture] : materials) editor.add(material(name.c_str(), texture.c_str()));
    for (const LargeMesh& mesh : meshes) editor.add(mesh.chunk());
    auto r = import(Chunk(0x4D4D).add(editor).bytes());
    ASSERT_EQ(r.result, 1);
    EXPECT_TRUE(r.violations.empty());
    ASSERT_EQ(codes(r), kOrder);

    const host::Tables want = expected_tables(meshes, materials);
    const host::Tables& got = host_.model();
    // These guard the test data itself: 21,000 + 11,000 + 8,000 faces and 13,000 + 4,000 + 3,000
    // points just reach the bounds. 15,502 faces of the first mesh have a texture, giving 34,502
    // texture records in all.
    ASSERT_GE(want.faces.size(), 40000u);
    ASSERT_GE(want.points.size(), 20000u);
    ASSERT_GT(want.texture_faces.size(), 20000u);
    ASSERT_LT(want.texture_faces.size(), want.faces.size());
    const auto same = [](const auto& g, const auto& w, const char* table) {
        EXPECT_EQ(g.size(), w.size()) << table;
        const std::size_t at = first_difference(g, w);
        EXPECT_EQ(at, std::min(g.size(), w.size())) << table << " record " << at << " differs";
    };
    same(got.points, want.points, "points");
    same(got.faces, want.faces, "faces");
    same(got.texture_faces, want.texture_faces, "texture faces");
    same(got.objects, want.objects, "objects");
    same(got.texture_names, want.texture_names, "texture names");
}

TEST_F(Import3ds, TextsAndType) {
    EXPECT_EQ(plugin_->GetType(), 1);
    const std::string english = plugin_->GetInfo(1);
    // rfind with position 0 can match only at the start, so this is a prefix test; the author's
    // name after it is left open.
    EXPECT_EQ(english.rfind("Autodesk 3dStudio format files Import\n Autor : ", 0), 0u) << english;
    // Only 0 selects Russian; 7 here and -3 below fall back to English.
    EXPECT_EQ(std::string(plugin_->GetInfo(7)), english);
    const std::string russian = plugin_->GetInfo(0);
    // "Импорт файлов Autodesk 3dStudio\n Автор : " in Windows-1251.
    const std::string ru_head = "\xC8\xEC\xEF\xEE\xF0\xF2 \xF4\xE0\xE9\xEB\xEE\xE2 Autodesk 3dStudio\n \xC0\xE2\xF2\xEE\xF0 : ";
    EXPECT_EQ(russian.rfind(ru_head, 0), 0u);
    for (const std::string& info : {english, russian}) {
        // The first newline ends the title and the second ends the author line, so text must
        // remain after the second.
        const auto author_end = info.find('\n', info.find('\n') + 1);
        ASSERT_NE(author_end, std::string::npos);
        EXPECT_LT(author_end + 1, info.size());  // a maker line follows
    }
    EXPECT_STREQ(plugin_->ReturnLabel(1), "Autodesk 3dStudio file (*.3ds)|*.3ds|");
    EXPECT_STREQ(plugin_->ReturnLabel(-3), "Autodesk 3dStudio file (*.3ds)|*.3ds|");
    EXPECT_STREQ(plugin_->ReturnLabel(0), "Autodesk 3dStudio \xF4\xE0\xE9\xEB (*.3ds)|*.3ds|");
}

}  // namespace
