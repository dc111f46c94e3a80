// Quake II model (.md2) files: bytes -> plain model. Pure: no host, no file system.
//
// Layout read (all little-endian): a 68-byte header of seventeen int32 (identifier,
// version, skin width, skin height, frame size, skin count, vertex count, texture
// coordinate count, triangle count, GL command count, frame count, six offsets), then the
// sections one after another in the format's usual order: skins (64-byte names),
// texture coordinates (int16 s, t), triangles (int16 a, b, c, ta, tb, tc), frames
// (3 float scale, 3 float translate, 16-byte name, vertex count x 4 bytes x, y, z,
// normal index). The identifier, version, stored frame size, offsets and GL commands are
// not read; the frame size used is 40 + 4 x vertex count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::md2 {

enum class LoadError {
    none,
    truncated,           // the file ends before the sections its header announces
    negative_count,      // a count in the header is below zero
    vertex_index,        // a triangle names a vertex the frames do not have
    texcoord_index,      // a triangle names a texture coordinate the table does not have
    no_frames,           // triangles but no frame to take their points from
    animation_too_long,  // an animation of more frames than its 16-bit record field holds
};

inline constexpr std::size_t kHeaderSize = 68;
inline constexpr std::size_t kSkinNameSize = 64;
inline constexpr std::size_t kTexCoordSize = 4;
inline constexpr std::size_t kTriangleSize = 12;
inline constexpr std::size_t kFrameHeadSize = 40;
inline constexpr std::size_t kFrameNameSize = 16;
inline constexpr std::size_t kFrameVertexSize = 4;
inline constexpr std::size_t kMaxAnimationFrames = 65535;

struct TexCoord {
    std::int16_t s;
    std::int16_t t;
};

struct Triangle {
    std::int32_t vertex[3];  // c, b, a: the file's order reversed
    TexCoord st[3];          // (s, t) of the corners in the same order
};

struct Animation {
    std::string name;  // cleaned name of its first frame, full length (records cut it)
    std::size_t first_frame;
    std::size_t frame_count;
};

// One frame as stored: its decoding per axis and its vertices inside the parsed bytes.
struct Frame {
    float scale[3];
    float translate[3];
    std::span<const std::uint8_t> vertices;  // vertex count x 4 bytes: x, y, z, normal index
};

// The axes a decoded position is written in: out[j] = the file's axis source[j], negated
// where negate[j] is set.
struct AxisOrder {
    int source[3];
    bool negate[3];
};
inline constexpr AxisOrder kFileAxes{{0, 1, 2}, {false, false, false}};

// The widest decoding decode_frame may use, so that every path can be checked against the
// others on one CPU: `any` lets the CPU choose, up to eight vertices at a time with
// AVX-512; `avx2` at most four at a time; `portable` per-vertex arithmetic, or the
// per-axis tables above 64 vertices. A path the CPU lacks falls back to the next one.
enum class DecodeLimit { any, avx2, portable };

struct Model {
    std::int32_t skin_width = 0;
    std::int32_t skin_height = 0;
    std::vector<std::string> skins;  // names as stored; the importer does not send them
    std::vector<Triangle> triangles;
    std::size_t vertex_count = 0;  // vertices per frame
    std::vector<std::string> frame_names;
    // Views into the bytes given to parse, which must outlive the model: frames are
    // decoded when they are delivered, straight into their destination.
    std::vector<Frame> frames;
    std::vector<Animation> animations;

    [[nodiscard]] std::size_t frame_count() const { return frame_names.size(); }

    // Writes frame f's positions, vertex_count triples in the given axes, to out: each
    // coordinate (byte x scale + translate) x 8, computed in double, stored as float.
    // Every path gives the same bits (md2_decode.cpp).
    void decode_frame(std::size_t f, float* out, const AxisOrder& order = kFileAxes,
                      DecodeLimit limit = DecodeLimit::any) const;
    [[nodiscard]] std::vector<float> decode_frame(std::size_t f, DecodeLimit limit = DecodeLimit::any) const;
};

// Fills out (cleared first) or returns why the file is not a model; out is left
// empty on failure. The model views `bytes` (see Model::frames).
LoadError parse(std::span<const std::uint8_t> bytes, Model& out);

// The animation name a frame name gives: the frame number cut off ("stand01" -> "stand",
// "pain101" -> "pain1", "frame0" stays).
std::string clean_frame_name(std::string_view name);

// Frames grouped into animations by their names; the last frame always joins the
// animation before it.
std::vector<Animation> group_frames(std::span<const std::string> names);

}  // namespace vexo::md2
