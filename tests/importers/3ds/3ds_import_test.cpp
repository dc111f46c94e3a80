// Import3DS run by the reference host: messages, tables, texts and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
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
    void SetUp() override {
        static std::atomic<int> serial{0};
        dir_ = fs::temp_directory_path() / ("import3ds_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(dir_);
        const fs::path lib = dir_ / "Import3DS.so";
        fs::copy_file(fs::path(VEXO_BIN_DIR) / "Import3DS.so", lib);
        std::string error;
        plugin_ = host::Plugin::Load(lib.string(), error);
        ASSERT_TRUE(plugin_) << error;
    }
    void TearDown() override {
        plugin_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string write(const std::vector<std::uint8_t>& bytes, const char* name = "model.3ds") {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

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

const std::vector<unsigned> kOrder = {HM_SETFACES, HM_SETPOINTS, HM_SETTEXTURENAMES, HM_SETOBJECTS, HM_SETTEXTUREFACES,
                                      HM_COMMAND};

// Two textured meshes: "Box" in material "wood" with a map, "Roof" without mapping.
std::vector<std::uint8_t> two_meshes() {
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
    EXPECT_EQ(m.points[1].y, 6.0f);
    EXPECT_EQ(m.points[1].z, 5.0f);
    EXPECT_EQ(m.points[1].object, 1);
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
    for (const auto& f : m.faces) {
        EXPECT_EQ(f.flags, 0x30C1);
        EXPECT_EQ(f.colour, 0x9B9B9B);
    }

    ASSERT_EQ(m.texture_names.size(), 1u);
    EXPECT_STREQ(m.texture_names[0].name, "wood.bmp");
    EXPECT_EQ(m.texture_names[0].reserved[0], 0);
    EXPECT_EQ(m.texture_names[0].reserved[1], 0);

    ASSERT_EQ(m.objects.size(), 2u);
    EXPECT_STREQ(m.objects[0].name, "Box 0");
    EXPECT_STREQ(m.objects[1].name, "Roof 1");
    for (std::size_t i = std::strlen(m.objects[1].name); i < sizeof m.objects[1].name; ++i) EXPECT_EQ(m.objects[1].name[i], 0);

    ASSERT_EQ(m.texture_faces.size(), 3u);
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
    ASSERT_EQ(import(two_meshes()).result, 1);
    // A light adds nothing and leaves the counter alone.
    Chunk light(0x4000);
    light.str("Lamp").add(Chunk(0x4600).f32(0).f32(0).f32(0));
    ASSERT_EQ(import(file({light})).result, 1);
    EXPECT_TRUE(host_.model().objects.empty());
    ASSERT_EQ(import(two_meshes()).result, 1);
    ASSERT_EQ(host_.model().objects.size(), 2u);
    EXPECT_STREQ(host_.model().objects[0].name, "Box 2");
    EXPECT_STREQ(host_.model().objects[1].name, "Roof 3");
    // Object numbers in the point records count within the file.
    EXPECT_EQ(host_.model().points[0].object, 1);
}

TEST_F(Import3ds, GroupsChooseTexturesAndUnlistedFacesStayPlain) {
    auto faces = face_list({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    faces.add(face_group("b", {2})).add(face_group("a", {0}));
    auto r = import(file({material("a", "a.pcx"),
                          mesh_object("o", {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faces})}));
    ASSERT_EQ(r.result, 1);
    EXPECT_TRUE(r.violations.empty());
    const auto& m = host_.model();
    ASSERT_EQ(m.texture_names.size(), 2u);
    EXPECT_STREQ(m.texture_names[0].name, "a.pcx");
    EXPECT_STREQ(m.texture_names[1].name, "b");  // only a group names it
    EXPECT_EQ(m.faces[0].flags, 0x30C1);
    EXPECT_EQ(m.faces[1].flags, 0x50C1);
    EXPECT_EQ(m.faces[2].flags, 0x30C1);
    ASSERT_EQ(m.texture_faces.size(), 2u);
    EXPECT_EQ(m.texture_faces[0].face, 0);
    EXPECT_EQ(m.texture_faces[0].texture, 0);
    EXPECT_EQ(m.texture_faces[1].face, 2);
    EXPECT_EQ(m.texture_faces[1].texture, 1);
}

TEST_F(Import3ds, EachMeshMapsFromItsOwnTable) {
    auto r = import(file({mesh_object("A", {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), face_list({{0, 1, 2}}),
                                            mapping({{1, 1}, {1, 1}, {1, 1}})}),
                          mesh_object("B", {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), face_list({{2, 0, 1}}),
                                            mapping({{0, 0}, {0.5f, 0.5f}, {1, 0}})})}));
    ASSERT_EQ(r.result, 1);
    const auto& m = host_.model();
    EXPECT_EQ((std::vector<int>{m.faces[1].point[0], m.faces[1].point[1], m.faces[1].point[2]}), (std::vector<int>{5, 3, 4}));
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
        EXPECT_EQ(codes(r), kOrder);
        const auto& m = host_.model();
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
    for (int i = 0; i < 150; ++i) editor.add(material(("m" + std::to_string(i)).c_str(), ("t" + std::to_string(i) + ".bmp").c_str()));
    editor.add(material("long", long_file.c_str()));
    editor.add(mesh_object(long_object, {vertex_list({{0, 0, 0}}), face_list({{0, 0, 0}}).add(face_group("long", {0}))}));
    auto r = import(Chunk(0x4D4D).add(editor).bytes());
    ASSERT_EQ(r.result, 1);
    EXPECT_TRUE(r.violations.empty());
    const auto& m = host_.model();
    ASSERT_EQ(m.texture_names.size(), 151u);
    EXPECT_STREQ(m.texture_names[149].name, "t149.bmp");
    EXPECT_EQ(std::string(m.texture_names[150].name), long_file.substr(0, 515));
    EXPECT_EQ(m.texture_faces.at(0).texture, 150);
    ASSERT_EQ(m.objects.size(), 1u);
    EXPECT_EQ(std::string(m.objects[0].name), long_object.substr(0, 103));
}

TEST_F(Import3ds, RefusingEachRequestEndsTheRun) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        host_.RefuseRequestNumber(n);
        auto r = import(two_meshes());
        EXPECT_EQ(r.result, 0);
        ASSERT_EQ(r.requests.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(codes(r), std::vector<unsigned>(kOrder.begin(), kOrder.begin() + n));
        EXPECT_TRUE(r.requests.back().refused);
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].text, "error executing dll function");
        EXPECT_FALSE(r.boxes[0].has_caption);
        EXPECT_EQ(r.boxes[0].style, MB_OK);
        EXPECT_EQ(r.boxes[0].owner, nullptr);
    }
}

TEST_F(Import3ds, LoadErrorsSendNothingAndKeepTheModel) {
    ASSERT_EQ(import(two_meshes()).result, 1);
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
        EXPECT_TRUE(r.requests.empty());
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].text, "error loading 3ds file");
        EXPECT_EQ(r.boxes[0].caption, "3ds Import");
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
    const auto full = two_meshes();
    for (std::size_t i = 0; i < full.size(); ++i) {
        for (std::uint8_t value : {0x00, 0x07, 0xFF}) {
            auto bytes = full;
            bytes[i] = value;
            auto r = import(bytes);
            ASSERT_TRUE(r.violations.empty()) << i << ": " << r.violations[0];
            if (r.result == 0) {
                ASSERT_TRUE(r.requests.empty()) << i;
            } else {
                ASSERT_EQ(codes(r), kOrder) << i;
            }
        }
    }
}

TEST_F(Import3ds, TextsAndType) {
    EXPECT_EQ(plugin_->GetType(), 1);
    const std::string english = plugin_->GetInfo(1);
    EXPECT_EQ(english.rfind("Autodesk 3dStudio format files Import\n Autor : ", 0), 0u) << english;
    EXPECT_EQ(std::string(plugin_->GetInfo(7)), english);
    const std::string russian = plugin_->GetInfo(0);
    // "Импорт файлов Autodesk 3dStudio\n Автор : " in Windows-1251.
    const std::string ru_head = "\xC8\xEC\xEF\xEE\xF0\xF2 \xF4\xE0\xE9\xEB\xEE\xE2 Autodesk 3dStudio\n \xC0\xE2\xF2\xEE\xF0 : ";
    EXPECT_EQ(russian.rfind(ru_head, 0), 0u);
    for (const std::string& info : {english, russian}) {
        const auto author_end = info.find('\n', info.find('\n') + 1);
        ASSERT_NE(author_end, std::string::npos);
        EXPECT_LT(author_end + 1, info.size());  // a maker line follows
    }
    EXPECT_STREQ(plugin_->ReturnLabel(1), "Autodesk 3dStudio file (*.3ds)|*.3ds|");
    EXPECT_STREQ(plugin_->ReturnLabel(-3), "Autodesk 3dStudio file (*.3ds)|*.3ds|");
    EXPECT_STREQ(plugin_->ReturnLabel(0), "Autodesk 3dStudio \xF4\xE0\xE9\xEB (*.3ds)|*.3ds|");
}

}  // namespace
