#include "md2_model.hpp"

#include <vexo_common/byte_reader.hpp>

namespace vexo::md2 {

std::string clean_frame_name(std::string_view name) {
    const std::size_t zero = name.find('0');
    if (zero != std::string_view::npos && zero + 1 != name.size()) return std::string(name.substr(0, zero));
    const std::size_t digit = name.find_first_of("123456789");
    return std::string(name.substr(0, digit));
}

namespace {

bool continues(const std::string& animation, std::string_view frame) {
    if (frame.find(animation) == std::string_view::npos) return false;
    // Containing the name guarantees the frame name is at least as long.
    if (frame.size() == animation.size()) return true;
    const char next = frame[animation.size()];
    return next >= '0' && next <= '9';
}

}  // namespace

std::vector<Animation> group_frames(std::span<const std::string> names) {
    std::vector<Animation> out;
    if (names.empty()) return out;
    out.push_back({clean_frame_name(names[0]), 0, 0});
    for (std::size_t k = 1; k + 1 < names.size(); ++k) {
        if (!continues(out.back().name, names[k])) out.push_back({clean_frame_name(names[k]), k, 0});
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t end = i + 1 < out.size() ? out[i + 1].first_frame : names.size();
        out[i].frame_count = end - out[i].first_frame;
    }
    return out;
}

namespace {

// One axis of a frame: x = (byte x scale + translate) x 8, in double, stored as float.
struct Axis {
    double scale;
    double translate;
    float operator()(std::uint8_t b) const {
        return static_cast<float>((static_cast<double>(b) * scale + translate) * 8.0);
    }
};

}  // namespace

void Model::decode_frame(std::size_t f, float* out, const AxisOrder& order) const {
    const Frame& fr = frames[f];
    // Output axis j: the file axis it takes, its decoding, and where its byte sits.
    Axis axis[3];
    std::size_t at[3];
    for (std::size_t j = 0; j < 3; ++j) {
        const auto k = static_cast<std::size_t>(order.source[j]);
        axis[j] = {fr.scale[k], fr.translate[k]};
        at[j] = k;
    }
    const auto sign = [&](std::size_t j, float x) { return order.negate[j] ? -x : x; };
    const auto v = fr.vertices;
    if (vertex_count > 256) {
        // Cheaper to decode every byte value once per axis and look the vertices up.
        float table[3][256];
        for (std::size_t j = 0; j < 3; ++j)
            for (int b = 0; b < 256; ++b) table[j][b] = sign(j, axis[j](static_cast<std::uint8_t>(b)));
        for (std::size_t i = 0; i < v.size(); i += kFrameVertexSize, out += 3) {
            out[0] = table[0][v[i + at[0]]];
            out[1] = table[1][v[i + at[1]]];
            out[2] = table[2][v[i + at[2]]];
        }
    } else {
        for (std::size_t i = 0; i < v.size(); i += kFrameVertexSize, out += 3) {
            out[0] = sign(0, axis[0](v[i + at[0]]));
            out[1] = sign(1, axis[1](v[i + at[1]]));
            out[2] = sign(2, axis[2](v[i + at[2]]));
        }
    }
}

std::vector<float> Model::decode_frame(std::size_t f) const {
    std::vector<float> out(vertex_count * 3);
    decode_frame(f, out.data());
    return out;
}

namespace {

struct Header {
    std::int32_t skin_width;
    std::int32_t skin_height;
    std::int32_t skin_count;
    std::int32_t vertex_count;
    std::int32_t texcoord_count;
    std::int32_t triangle_count;
    std::int32_t frame_count;
};

Header read_header(ByteReader& r) {
    Header h{};
    r.skip(8);  // identifier, version
    h.skin_width = r.i32();
    h.skin_height = r.i32();
    r.skip(4);  // stored frame size: the size used follows from the vertex count
    h.skin_count = r.i32();
    h.vertex_count = r.i32();
    h.texcoord_count = r.i32();
    h.triangle_count = r.i32();
    r.skip(4);  // GL command count
    h.frame_count = r.i32();
    r.skip(24);  // section offsets: the sections are read in order behind the header
    return h;
}

LoadError parse_into(ByteReader& r, Model& m) {
    const Header h = read_header(r);
    if (!r.ok()) return LoadError::truncated;
    if (h.skin_count < 0 || h.vertex_count < 0 || h.texcoord_count < 0 || h.triangle_count < 0 || h.frame_count < 0)
        return LoadError::negative_count;
    m.skin_width = h.skin_width;
    m.skin_height = h.skin_height;

    const auto skins = static_cast<std::size_t>(h.skin_count);
    if (!r.can_hold(skins, kSkinNameSize)) return LoadError::truncated;
    m.skins.reserve(skins);
    for (std::size_t i = 0; i < skins; ++i) m.skins.push_back(r.fixed_string(kSkinNameSize));

    const auto texcoords = static_cast<std::size_t>(h.texcoord_count);
    if (!r.can_hold(texcoords, kTexCoordSize)) return LoadError::truncated;
    std::vector<TexCoord> st(texcoords);
    for (auto& c : st) {
        c.s = r.i16();
        c.t = r.i16();
    }

    const auto triangles = static_cast<std::size_t>(h.triangle_count);
    if (!r.can_hold(triangles, kTriangleSize)) return LoadError::truncated;
    m.vertex_count = static_cast<std::size_t>(h.vertex_count);
    m.triangles.resize(triangles);
    for (auto& t : m.triangles) {
        std::int16_t v[3];
        std::int16_t s[3];
        for (auto& x : v) x = r.i16();
        for (auto& x : s) x = r.i16();
        for (int k = 0; k < 3; ++k) {
            // Corners stored c, b, a.
            const std::int16_t vi = v[2 - k];
            const std::int16_t si = s[2 - k];
            if (vi < 0 || static_cast<std::size_t>(vi) >= m.vertex_count) return LoadError::vertex_index;
            if (si < 0 || static_cast<std::size_t>(si) >= st.size()) return LoadError::texcoord_index;
            t.vertex[k] = vi;
            t.st[k] = st[static_cast<std::size_t>(si)];
        }
    }

    const auto frames = static_cast<std::size_t>(h.frame_count);
    const std::uint64_t frame_size = kFrameHeadSize + kFrameVertexSize * std::uint64_t{m.vertex_count};
    if (!r.can_hold(frames, frame_size)) return LoadError::truncated;
    if (frames == 0 && triangles != 0) return LoadError::no_frames;
    m.frame_names.reserve(frames);
    m.frames.resize(frames);
    for (auto& fr : m.frames) {
        ByteReader head = r.child(kFrameHeadSize);
        for (auto& x : fr.scale) x = head.f32();
        for (auto& x : fr.translate) x = head.f32();
        m.frame_names.push_back(head.fixed_string(kFrameNameSize));
        fr.vertices = r.view(kFrameVertexSize * m.vertex_count);
    }
    if (!r.ok()) return LoadError::truncated;

    m.animations = group_frames(m.frame_names);
    for (const auto& a : m.animations)
        if (a.frame_count > kMaxAnimationFrames) return LoadError::animation_too_long;
    return LoadError::none;
}

}  // namespace

LoadError parse(std::span<const std::uint8_t> bytes, Model& out) {
    out = Model{};
    ByteReader r(bytes);
    const LoadError e = parse_into(r, out);
    if (e != LoadError::none) out = Model{};
    return e;
}

}  // namespace vexo::md2
