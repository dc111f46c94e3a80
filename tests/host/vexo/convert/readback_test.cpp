// What other programs read from our files: libassimp, the best-known importer, reads every
// written .glb, .gltf, .obj, .ply and .stl of the samples and the corpus back with the same
// triangles at the same positions; the glTF holds the texture block the renderer draws and
// one morph target per animation frame.
#include <png.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "convert.hpp"
#include "convert_fixtures.hpp"
#include "mesh_writers.hpp"
#include "textures.hpp"

namespace {

using namespace vexo;
using namespace vexo::test::convert;
using Triangle = std::array<float, 9>;

// A model imported and its textures found as the command finds them.
struct Loaded {
    // Null after a failed import. Load then leaves the other members empty, so each test asserts
    // on this one before it calls Input.
    std::unique_ptr<vexo::test::Session> session;
    vexo::cli::TextureSet textures;
    // Parallel to the model's texture names: blocks[i] is what the texture set holds for name i.
    // Nothing here frees these pointers.
    std::vector<char*> blocks;
    std::vector<int> mappings;
    std::string name;

    // Dereferences session, so it needs a successful import. Each call builds a new input, which
    // lets one Loaded feed BuildExportMesh and then several Convert calls.
    vexo::convert::ConvertInput Input() const { return {session->model(), mappings, blocks, name}; }
};

// Textures are looked up in the model's own folder with the file's stem as the model name, so
// samples/gem.md2 can find gem.pcx beside it.
Loaded Load(const fs::path& file) {
    Loaded l;
    l.session = Import(file);
    if (!l.session) return l;
    std::vector<std::string> notes;
    l.textures = vexo::cli::TextureSet::Load(l.session->model(), file.parent_path(), file.stem().string(), notes);
    // Every name gets an entry, whether or not an image was found for it, because the position in
    // the vector is the texture index.
    for (std::size_t i = 0; i < l.session->model().texture_names.size(); ++i) {
        l.blocks.push_back(l.textures.Block(static_cast<std::int32_t>(i)));
    }
    l.mappings = vexo::cli::TextureMappings(l.session->model());
    l.name = file.stem().string();
    return l;
}

// Compares the nine floats lexicographically. The order of the triangles is lost, as a writer or
// importer may change it, but the order of the corners within one is kept, so a triangle with
// reversed winding still counts as different.
std::vector<Triangle> Sorted(std::vector<Triangle> t) {
    std::sort(t.begin(), t.end());
    return t;
}

// Follows the indices down to bare positions, so it makes no difference how a format shares or
// splits vertices. The step of three expects whole triangles in every part.
std::vector<Triangle> Expected(const vexo::convert::ExportMesh& mesh) {
    std::vector<Triangle> out;
    for (const auto& node : mesh.nodes) {
        for (const auto& part : node.parts) {
            for (std::size_t i = 0; i < part.indices.size(); i += 3) {
                Triangle t;
                for (std::size_t k = 0; k < 3; ++k) {
                    // Corner k fills slots 3k to 3k + 2; corner 2, for example, fills slots 6, 7
                    // and 8.
                    std::memcpy(&t[3 * k], part.vertices[part.indices[i + k]].position, 3 * sizeof(float));
                }
                out.push_back(t);
            }
        }
    }
    return Sorted(out);
}

// Every triangle of every mesh as assimp reads it (node transforms are none of ours).
std::vector<Triangle> ReadBack(const aiScene& scene) {
    std::vector<Triangle> out;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            EXPECT_EQ(face.mNumIndices, 3u);
            // The expectation above has already failed the test. Skipping the face keeps the loop
            // below from reading a third index that a point or a line does not have.
            if (face.mNumIndices != 3) continue;
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D& v = mesh.mVertices[face.mIndices[k]];
                t[3 * k] = v.x, t[3 * k + 1] = v.y, t[3 * k + 2] = v.z;
            }
            out.push_back(t);
        }
    }
    return Sorted(out);
}

// A folder named after the process id, so test programs running at the same time keep apart. Two
// objects alive at once in one process would share the folder, and the first one destroyed would
// delete it for both.
class Scratch {
public:
    Scratch() : dir_(fs::temp_directory_path() / ("vexo_convert_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    // The overload with an error code is used because a failed removal must not throw out of a
    // destructor.
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

std::vector<fs::path> AllModels() {
    std::vector<fs::path> files = SampleModels();
    for (const auto& f : CorpusModels()) files.push_back(f);
    return files;
}

TEST(AssimpReadsBack, EveryFormatWithTheSameTrianglesAndPositions) {
    const Scratch scratch;
    const std::vector<fs::path> files = AllModels();
    // With no models the loop below would pass without checking anything. A missing corpus alone
    // only prints a line, and the samples carry the test.
    ASSERT_FALSE(files.empty());
    if (CorpusModels().empty()) std::cout << "the corpus is missing (Debian package assimp-testmodels)\n";
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const Loaded loaded = Load(file);
        ASSERT_NE(loaded.session, nullptr);
        // Built from the same input that Convert gets, so the comparison covers the writers and
        // not the import of the source model.
        const std::vector<Triangle> expected = Expected(vexo::convert::BuildExportMesh(loaded.Input()));
        for (const char* ext : {".glb", ".gltf", ".obj", ".ply", ".stl"}) {
            SCOPED_TRACE(ext);
            // Models with the same stem write to the same path, so each file has to be read back
            // before the next model is converted.
            const fs::path out = scratch / (loaded.name + ext);
            vexo::convert::ConvertReport report;
            ASSERT_EQ(vexo::convert::Convert(loaded.Input(), out, report), "");
            EXPECT_EQ(report.triangles, expected.size());
            Assimp::Importer importer;
            // Flags of 0 ask for no post-processing, so assimp neither joins vertices nor splits
            // polygons on its own. The scene belongs to the importer, which must outlive every use
            // of it.
            const aiScene* scene = importer.ReadFile(out.string(), 0);
            ASSERT_NE(scene, nullptr) << importer.GetErrorString();
            const std::vector<Triangle> actual = ReadBack(*scene);
            ASSERT_EQ(actual.size(), expected.size());
            // The other four formats must give back each float exactly.
            if (std::string(ext) != ".obj") {
                EXPECT_TRUE(actual == expected) << "positions differ";
                continue;
            }
            // Assimp's own text-to-float conversion is not always correctly rounded (our
            // text is the shortest exact form): a few units in the last place.
            for (std::size_t t = 0; t < actual.size(); ++t) {
                // The tolerance is absolute up to a magnitude of 1 and relative above it: 0.5 may
                // be off by 0.000001, 250 by 0.00025.
                for (std::size_t k = 0; k < 9; ++k) {
                    ASSERT_NEAR(actual[t][k], expected[t][k], 1e-6 * std::max(1.0f, std::fabs(expected[t][k])))
                        << "triangle " << t;
                }
            }
        }
    }
}

// The glTF's JSON and its binary chunk.
struct Glb {
    nlohmann::json doc;
    // Starts after the binary chunk's own header, so the offsets of the buffer views apply to it
    // directly.
    std::string bin;

    // glTF lets a view leave out byteOffset when it is 0, hence the default. The pointer leads
    // into bin and is good only as long as this Glb lives.
    const unsigned char* View(int view) const {
        return reinterpret_cast<const unsigned char*>(bin.data()) + doc["bufferViews"][view].value("byteOffset", 0);
    }
    // Copies count times width floats from the start of the view: a VEC3 accessor with count 8
    // gives 24. It therefore fits accessors of 32-bit floats that begin where their view begins
    // and are tightly packed. A type other than VEC3 or VEC2 is read as a scalar.
    std::vector<float> Floats(int accessor) const {
        const auto& a = doc["accessors"][accessor];
        const int width = a["type"] == "VEC3" ? 3 : a["type"] == "VEC2" ? 2 : 1;
        std::vector<float> v(a["count"].get<std::size_t>() * width);
        std::memcpy(v.data(), View(a["bufferView"]), v.size() * sizeof(float));
        return v;
    }
};

Glb ReadGlb(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t json_length = 0;
    // A .glb opens with a 12-byte header, then the JSON chunk's length at byte 12 and its type at
    // 16, so the text begins at byte 20.
    std::memcpy(&json_length, bytes.data() + 12, 4);
    Glb glb;
    glb.doc = nlohmann::json::parse(bytes.substr(20, json_length));
    // The 8 bytes skipped are the length and type of the binary chunk. With 1000 bytes of JSON the
    // text fills bytes 20 to 1019 and the binary data starts at 1028.
    glb.bin = bytes.substr(20 + json_length + 8);
    return glb;
}

TEST(GltfContents, TheTextureBlockTopRowFirstAndEveryFrameAsAMorphTarget) {
    const Scratch scratch;
    const fs::path model = fs::path(VEXO_SOURCE_DIR) / "samples" / "gem.md2";
    const Loaded loaded = Load(model);
    ASSERT_NE(loaded.session, nullptr);
    // The picture comparison below needs blocks[0], so a texture that was not found has to end the
    // test here.
    ASSERT_EQ(loaded.textures.loaded(), 1u) << "gem.pcx found";
    vexo::convert::ConvertReport report;
    ASSERT_EQ(vexo::convert::Convert(loaded.Input(), scratch / "gem.glb", report), "");
    const Glb glb = ReadGlb(scratch / "gem.glb");

    // The image is the block the renderer draws with, row 0 at the top, where glTF's v = 0 is.
    ASSERT_EQ(glb.doc["images"].size(), 1u);
    const auto& view = glb.doc["bufferViews"][glb.doc["images"][0]["bufferView"].get<int>()];
    png_image image;
    // libpng's simplified API expects a zeroed structure with the version set before reading
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, glb.View(glb.doc["images"][0]["bufferView"]),
                                                 view["byteLength"].get<std::size_t>()));
    // Beginning the read fills in the format of the file, so the wanted one is set afterwards. BGR
    // matches the byte order of the block, and PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_BGR;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(image.width, 256u);
    ASSERT_EQ(image.height, 256u);
    const char* block = loaded.blocks[0];
    // The two size checks come first because they bound this comparison to 256 x 256 x 3 = 196608
    // bytes.
    EXPECT_EQ(std::memcmp(pixels.data(), block, pixels.size()), 0);

    // One target per frame of every animation; each animation weighs in its own frames.
    const host::Model& m = loaded.session->model();
    const auto& primitive = glb.doc["meshes"][0]["primitives"][0];
    std::size_t frames = 0;
    for (const auto& r : m.animations.records()) frames += r.frame_count;
    ASSERT_EQ(primitive["targets"].size(), frames);
    const std::vector<float> base = glb.Floats(primitive["attributes"]["POSITION"]);
    const auto& indices = glb.doc["accessors"][primitive["indices"].get<int>()];
    // One entry per face corner, in the order of the model's faces: the exported vertex that
    // stands for that corner.
    std::vector<std::uint32_t> corner(indices["count"].get<std::size_t>());
    std::memcpy(corner.data(), glb.View(indices["bufferView"]), corner.size() * 4);
    // Runs on through all animations and is not reset. With animations of 3 and 2 frames, the
    // second one begins at target 3.
    std::size_t target = 0;
    ASSERT_EQ(glb.doc["animations"].size(), m.animations.size());
    for (std::size_t a = 0; a < m.animations.size(); ++a) {
        const AnimationRecord& r = m.animations.records()[a];
        const auto& animation = glb.doc["animations"][a];
        EXPECT_EQ(animation["name"], std::string(r.name));
        const std::vector<float> times = glb.Floats(animation["samplers"][0]["input"]);
        ASSERT_EQ(times.size(), r.frame_count);
        EXPECT_FLOAT_EQ(times.back(), static_cast<float>(r.frame_count - 1) / vexo::convert::kFramesPerSecond);
        const std::vector<float> weights = glb.Floats(animation["samplers"][0]["output"]);
        // One row per key frame, each with a weight for every target of the mesh, including those
        // of the other animations.
        ASSERT_EQ(weights.size(), r.frame_count * frames);
        for (int f = 0; f < r.frame_count; ++f, ++target) {
            // Row f starts at f * frames. With animations of 3 and 2 frames, frame 1 of the second
            // is target 4, so its weight is at 1 * 5 + 4 = 9.
            EXPECT_EQ(weights[f * frames + target], 1.0f);
            EXPECT_EQ(std::count(weights.begin() + f * frames, weights.begin() + (f + 1) * frames, 0.0f), frames - 1);
            // The base moved by the target lands on the frame's positions, face by face.
            const std::vector<float> moved = glb.Floats(primitive["targets"][target]["POSITION"]);
            // Index i is corner i % 3 of face i / 3, so 7 means corner 1 of face 2. This also
            // checks that the export keeps the faces in the model's order.
            for (std::size_t i = 0; i < corner.size(); ++i) {
                const std::int32_t point = m.faces[i / 3].point[i % 3];
                const float* expected = m.animations.Vertex(a, f, point);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(base[3 * corner[i] + k] + moved[3 * corner[i] + k], expected[k], 1e-5f);
                }
            }
        }
    }
}

// The distinct texture coordinates of the textured meshes assimp reads from `file`, in its
// convention (v counted from the bottom), and whether a material names `image`.
std::vector<std::array<float, 2>> AssimpCoordinates(const fs::path& file, const std::string& image, bool& named) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), 0);
    // An ASSERT cannot be used in a function that returns a value, so the loop condition below
    // guards against a null scene.
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    std::vector<std::array<float, 2>> uv;
    named = false;
    for (unsigned i = 0; scene != nullptr && i < scene->mNumMeshes; ++i) {
        const aiMesh& m = *scene->mMeshes[i];
        // Such a mesh adds no coordinates, and its material is not asked for the image either.
        if (!m.HasTextureCoords(0)) continue;
        for (unsigned v = 0; v < m.mNumVertices; ++v) uv.push_back({m.mTextureCoords[0][v].x, m.mTextureCoords[0][v].y});
        aiString path;
        named = named || (scene->mMaterials[m.mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS &&
                          std::string(path.C_Str()) == image);
    }
    std::sort(uv.begin(), uv.end());
    // Duplicates go because the two formats may repeat a shared vertex a different number of
    // times. unique drops only neighbours, so the sort must come first.
    uv.erase(std::unique(uv.begin(), uv.end()), uv.end());
    return uv;
}

TEST(TextureCoordinates, ReadAlikeFromObjAndGltfWithTheImageBesideTheObj) {
    const Scratch scratch;
    const Loaded loaded = Load(fs::path(VEXO_SOURCE_DIR) / "samples" / "crate.3ds");
    ASSERT_NE(loaded.session, nullptr);
    vexo::convert::ConvertReport report;
    ASSERT_EQ(vexo::convert::Convert(loaded.Input(), scratch / "crate.obj", report), "");
    ASSERT_EQ(report.written.size(), 3u);
    EXPECT_EQ(report.written[0], scratch / "crate.obj");
    EXPECT_TRUE(fs::exists(scratch / "crate.mtl"));
    EXPECT_TRUE(fs::exists(scratch / "crate_1.png"));
    ASSERT_EQ(vexo::convert::Convert(loaded.Input(), scratch / "crate.glb", report), "");

    // Ours count v from the top row; assimp's from the bottom, from either file.
    const auto mesh = vexo::convert::BuildExportMesh(loaded.Input());
    std::vector<std::array<float, 2>> ours;
    for (const auto& node : mesh.nodes) {
        for (const auto& part : node.parts) {
            // Turns the count from the top into one from the bottom: a v of 0.25 becomes 0.75.
            for (const auto& v : part.vertices) ours.push_back({v.uv[0], 1 - v.uv[1]});
        }
    }
    std::sort(ours.begin(), ours.end());
    ours.erase(std::unique(ours.begin(), ours.end()), ours.end());
    bool named = false;
    EXPECT_EQ(AssimpCoordinates(scratch / "crate.obj", "crate_1.png", named), ours);
    // Has to come before the next call, which resets the flag for the file it reads.
    EXPECT_TRUE(named) << "the OBJ's material names the image written beside";
    EXPECT_EQ(AssimpCoordinates(scratch / "crate.glb", "", named), ours);
}

}  // namespace
