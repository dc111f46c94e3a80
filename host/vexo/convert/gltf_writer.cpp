// glTF 2.0 through tinygltf: one buffer holds every accessor's data and the PNG images, so
// the binary form (.glb) keeps it in its BIN chunk and the text form (.gltf) embeds it.
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

#include "mesh_writers.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_png/png_writer.hpp"

namespace vexo::convert {

namespace {

namespace gltf = tinygltf;

// sRGB channel to the linear value glTF factors hold.
double Linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    // The sRGB curve is linear near black (channels 0 to 10) and a power curve above: 255 gives
    // 1.0, 128 about 0.216.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Appends data to buffer 0 and describes it by views and accessors, returning each one's index for
// the caller to store. It keeps a reference to the model, so the model must outlive it and buffer
// 0 must stay in place while it is used.
class Builder {
public:
    explicit Builder(gltf::Model& model) : model_(model) { model_.buffers.emplace_back(); }

    // A view of `bytes` in the buffer, 4-byte aligned; `target` 0 for none.
    int View(const void* bytes, std::size_t size, int target) {
        std::vector<unsigned char>& data = model_.buffers[0].data;
        // Rounds the end up to a multiple of 4 (5 becomes 8, 8 stays 8), since glTF wants 4-byte
        // components at aligned offsets. It must happen before the offset is taken; the padding
        // belongs to no view.
        data.resize((data.size() + 3) / 4 * 4);
        gltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = size;
        view.target = target;
        const auto* p = static_cast<const unsigned char*>(bytes);
        data.insert(data.end(), p, p + size);
        model_.bufferViews.push_back(view);
        return static_cast<int>(model_.bufferViews.size() - 1);
    }

    // Floats, `width` per element (1 = SCALAR, 2 = VEC2, 3 = VEC3), with their bounds.
    int Floats(const std::vector<float>& values, int width, bool bounds, int target) {
        gltf::Accessor a;
        a.bufferView = View(values.data(), values.size() * sizeof(float), target);
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        // Counts elements, not floats: 12 values of width 3 are 4 vectors. The number of values
        // must be a multiple of `width`.
        a.count = values.size() / width;
        a.type = width == 1 ? TINYGLTF_TYPE_SCALAR : width == 2 ? TINYGLTF_TYPE_VEC2 : TINYGLTF_TYPE_VEC3;
        if (bounds) {
            // Starting from the opposite extremes lets the first element replace both bounds. The
            // remainder i % width picks the component: (1, 5, 2) and (3, 4, 0) give the minimum
            // (1, 4, 0) and the maximum (3, 5, 2).
            a.minValues.assign(width, std::numeric_limits<double>::max());
            a.maxValues.assign(width, std::numeric_limits<double>::lowest());
            for (std::size_t i = 0; i < values.size(); ++i) {
                a.minValues[i % width] = std::min<double>(a.minValues[i % width], values[i]);
                a.maxValues[i % width] = std::max<double>(a.maxValues[i % width], values[i]);
            }
        }
        return Add(std::move(a));
    }

    int Indices(const std::vector<std::uint32_t>& indices) {
        gltf::Accessor a;
        // Indices are stored with 32 bits whatever the size of the part, so no part needs
        // splitting for its vertex count.
        a.bufferView = View(indices.data(), indices.size() * sizeof(std::uint32_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        a.count = indices.size();
        a.type = TINYGLTF_TYPE_SCALAR;
        return Add(std::move(a));
    }

private:
    int Add(gltf::Accessor a) {
        model_.accessors.push_back(std::move(a));
        return static_cast<int>(model_.accessors.size() - 1);
    }

    gltf::Model& model_;
};

// Every frame of every animation in table order, or none with a note when the frames do
// not belong to the points.
struct Frames {
    // These point into the model's animation data and are not copies, so that data must stay
    // unchanged while they are used.
    std::vector<const float*> positions;  // one per frame: x, y, z of every point
    std::vector<std::string> names;       // "stand 0", "stand 1", ...
};

std::string AnimationName(const AnimationRecord& r) {
    return Cp1251ToUtf8(std::string_view(r.name, strnlen(r.name, sizeof r.name)));
}

// All or nothing: one animation that does not fit the points discards the frames gathered so far
// and those to come, leaving a single note. The caller then writes the model without animations.
Frames AnimationFrames(const host::Model& m, std::vector<std::string>& notes) {
    Frames frames;
    for (const AnimationRecord& r : m.animations.records()) {
        // Skipped before the check, so an animation without frames cannot cause the others to be
        // dropped.
        if (r.frame_count == 0) continue;
        // Displacements finds a frame position by point number, so each frame must hold exactly
        // one position per point.
        if (r.vertices == nullptr || r.vertex_count < 0 || static_cast<std::size_t>(r.vertex_count) != m.points.size()) {
            notes.push_back("animations not written: animation \"" + AnimationName(r) + "\" has " +
                            std::to_string(r.vertex_count) + " positions per frame, the model " +
                            std::to_string(m.points.size()) + " points");
            return {};
        }
        for (int f = 0; f < r.frame_count; ++f) {
            // Frames lie one after another, three floats per point: with 10 points, frame 2 starts
            // at float 60.
            frames.positions.push_back(r.vertices + static_cast<std::size_t>(f) * 3 * r.vertex_count);
            frames.names.push_back(AnimationName(r) + " " + std::to_string(f));
        }
    }
    return frames;
}

// The morph target of one frame for one part: each vertex's way from its point's position
// to the frame's. A frame position that is not a finite number leaves the vertex in place.
std::vector<float> Displacements(const MeshPart& part, const float* frame, bool& bad) {
    // Starts as zeros, which is what a component that is not finite keeps; the other components of
    // the same vertex still move.
    std::vector<float> d(part.vertices.size() * 3);
    for (std::size_t v = 0; v < part.vertices.size(); ++v) {
        const MeshVertex& vertex = part.vertices[v];
        const float* to = frame + 3 * static_cast<std::size_t>(vertex.point);
        for (int k = 0; k < 3; ++k) {
            // glTF adds the weighted target to the base position, so the difference is stored:
            // from 1.0 to 1.5 is 0.5.
            const float delta = to[k] - vertex.position[k];
            if (std::isfinite(delta)) {
                d[3 * v + k] = delta;
            } else {
                // Only ever set, never cleared, so one flag collects the outcome over all parts
                // and frames.
                bad = true;
            }
        }
    }
    return d;
}

}  // namespace

// Writes materials first, then nodes with their meshes and morph targets, then animations, and
// serialises the whole last. The order matters because later steps refer to earlier ones by index.
// `bytes` is assigned only on success.
std::string WriteGltf(const ConvertInput& input, const ExportMesh& mesh, bool binary, std::string& bytes,
                      std::vector<std::string>& notes) {
    gltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "vexo";
    Builder builder(model);

    // One image and texture per distinct block (names that resolve to one file share it).
    std::map<const char*, int> texture_of;
    for (const MeshMaterial& mm : mesh.materials) {
        gltf::Material material;
        material.name = mm.name;
        material.doubleSided = true;  // the renderer draws and lights both sides
        // The metallic factor must be set, because glTF takes 1 where it is absent, which would
        // show the surfaces as metal.
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 1;
        if (mm.texture >= 0) {
            const char* block = input.textures[mm.texture];
            // Keyed by the address of the block: two materials with the same block get the same
            // texture index, and the image is encoded once.
            auto [it, added] = texture_of.emplace(block, static_cast<int>(model.textures.size()));
            if (added) {
                std::vector<unsigned char> png;
                // The last number before the output is the row length in bytes: 3 * 256 = 768,
                // without padding.
                const std::string error = png::encode_bgr24(kTextureSide, kTextureSide,
                                                            reinterpret_cast<const unsigned char*>(block),
                                                            3 * kTextureSide, png);
                if (!error.empty()) return "cannot encode texture \"" + mm.name + "\": " + error;
                gltf::Image image;
                image.name = mm.name;
                image.mimeType = "image/png";
                // Target 0, as image bytes are neither vertex nor index data.
                image.bufferView = builder.View(png.data(), png.size(), 0);
                model.images.push_back(std::move(image));
                // One sampler serves all textures and is made with the first of them, so an
                // untextured model has none.
                if (model.samplers.empty()) {
                    gltf::Sampler sampler;  // texels as the renderer draws them, repeated
                    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
                    sampler.wrapS = sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
                    model.samplers.push_back(sampler);
                }
                gltf::Texture texture;
                texture.source = static_cast<int>(model.images.size() - 1);
                texture.sampler = 0;
                model.textures.push_back(texture);
            }
            material.pbrMetallicRoughness.baseColorTexture.index = it->second;
        } else {
            material.pbrMetallicRoughness.baseColorFactor = {Linear(mm.rgb[0]), Linear(mm.rgb[1]), Linear(mm.rgb[2]), 1.0};
        }
        // Exactly one glTF material per mesh material in the same order, which lets the primitives
        // below use `part.material` unchanged.
        model.materials.push_back(std::move(material));
    }

    // Gathered before the nodes, because each primitive carries a morph target for every frame.
    const Frames frames = AnimationFrames(input.model, notes);
    bool bad_frame = false;
    gltf::Scene scene;
    scene.name = input.name;
    std::vector<int> animated;  // nodes with a mesh
    for (const MeshNode& mn : mesh.nodes) {
        gltf::Node node;
        node.name = mn.name;
        // An object without faces still becomes a node but gets no mesh, since a glTF mesh needs
        // at least one primitive.
        if (!mn.parts.empty()) {
            gltf::Mesh gm;
            gm.name = mn.name;
            for (const MeshPart& part : mn.parts) {
                gltf::Primitive primitive;
                primitive.mode = TINYGLTF_MODE_TRIANGLES;
                primitive.material = static_cast<int>(part.material);
                std::vector<float> positions, normals, uvs;
                for (const MeshVertex& v : part.vertices) {
                    positions.insert(positions.end(), v.position, v.position + 3);
                    normals.insert(normals.end(), v.normal, v.normal + 3);
                    uvs.insert(uvs.end(), v.uv, v.uv + 2);
                }
                // Bounds are asked for because glTF requires them on POSITION.
                primitive.attributes["POSITION"] = builder.Floats(positions, 3, true, TINYGLTF_TARGET_ARRAY_BUFFER);
                primitive.attributes["NORMAL"] = builder.Floats(normals, 3, false, TINYGLTF_TARGET_ARRAY_BUFFER);
                if (mesh.materials[part.material].texture >= 0) {
                    primitive.attributes["TEXCOORD_0"] = builder.Floats(uvs, 2, false, TINYGLTF_TARGET_ARRAY_BUFFER);
                }
                primitive.indices = builder.Indices(part.indices);
                // Targets follow the order of `frames.positions`, which the weights below count
                // on. All primitives get the same number, as glTF demands within a mesh.
                for (const float* frame : frames.positions) {
                    const int target = builder.Floats(Displacements(part, frame, bad_frame), 3, true,
                                                      TINYGLTF_TARGET_ARRAY_BUFFER);
                    primitive.targets.push_back({{"POSITION", target}});
                }
                gm.primitives.push_back(std::move(primitive));
            }
            // With all weights at zero a viewer shows the model's own points until an animation
            // plays.
            gm.weights.assign(frames.positions.size(), 0.0);
            if (!frames.names.empty()) {
                // Viewers show the targets by these names (a convention of glTF tools).
                gltf::Value::Array names;
                for (const std::string& name : frames.names) names.emplace_back(name);
                gm.extras = gltf::Value(gltf::Value::Object{{"targetNames", gltf::Value(std::move(names))}});
            }
            model.meshes.push_back(std::move(gm));
            node.mesh = static_cast<int>(model.meshes.size() - 1);
            // The node is appended only a few lines below, so the current size is the index it
            // will have.
            animated.push_back(static_cast<int>(model.nodes.size()));
        }
        scene.nodes.push_back(static_cast<int>(model.nodes.size()));
        model.nodes.push_back(std::move(node));
    }
    if (bad_frame) notes.push_back("animation positions that are not finite numbers are left at the model's");
    model.scenes.push_back(std::move(scene));
    model.defaultScene = 0;

    // Each animation weighs in its own frames' targets one after the other, blending
    // linearly between neighbours as the frames play.
    const std::size_t targets = frames.positions.size();
    // Position of the current animation's first frame among all targets.
    std::size_t first = 0;
    for (const AnimationRecord& r : input.model.animations.records()) {
        // There is nothing to animate when the frames were rejected or absent, or when no node has
        // a mesh.
        if (targets == 0 || animated.empty()) break;
        // Must skip the same records as AnimationFrames, or `first` would no longer match the
        // targets.
        if (r.frame_count == 0) continue;
        // One row per frame, one column per target of all animations, so the other animations'
        // targets stay at zero.
        std::vector<float> times(r.frame_count), weights(static_cast<std::size_t>(r.frame_count) * targets, 0.0f);
        for (int f = 0; f < r.frame_count; ++f) {
            times[f] = static_cast<float>(f) / kFramesPerSecond;
            // With animations of 2 and 3 frames there are 5 targets. For the second one `first` is
            // 2, so its frame 1 sets element 1 * 5 + 2 + 1 = 8.
            weights[f * targets + first + f] = 1.0f;
        }
        first += r.frame_count;
        gltf::Animation animation;
        animation.name = AnimationName(r);
        gltf::AnimationSampler sampler;
        // glTF requires bounds on the key times. The weights are plain scalars, frames times
        // targets in number, and need none.
        sampler.input = builder.Floats(times, 1, true, 0);
        sampler.output = builder.Floats(weights, 1, false, 0);
        sampler.interpolation = "LINEAR";
        animation.samplers.push_back(sampler);
        // One sampler can drive all nodes, because each mesh carries the full set of targets in
        // the same order.
        for (const int node : animated) {
            gltf::AnimationChannel channel;
            channel.sampler = 0;
            channel.target_node = node;
            channel.target_path = "weights";
            animation.channels.push_back(channel);
        }
        model.animations.push_back(std::move(animation));
    }

    // Done after the last use of the builder, which writes to buffer 0.
    if (model.buffers[0].data.empty()) model.buffers.clear();  // a buffer may not be empty
    std::ostringstream out;
    gltf::TinyGLTF writer;
    // The fourth argument selects the binary container; the third indents the JSON, wanted only in
    // the text form.
    if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary)) return "the glTF writer failed";
    bytes = std::move(out).str();
    return {};
}

}  // namespace vexo::convert
