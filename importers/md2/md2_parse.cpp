// The parse of a Quake II model and the grouping of its frames into animations; the
// frames themselves are decoded by md2_decode.cpp.
#include "md2_model.hpp"

#include <vexo_common/byte_reader.hpp>

namespace vexo::md2 {

// Two rules. A first '0' that is not the last character cuts the name there: "pain101" has it at
// index 5 of 7 and gives "pain1". Otherwise the cut is at the first digit 1 to 9, so "run10" gives
// "run", and a name with none is kept whole.
std::string clean_frame_name(std::string_view name) {
    const std::size_t zero = name.find('0');
    if (zero != std::string_view::npos && zero + 1 != name.size()) return std::string(name.substr(0, zero));
    const std::size_t digit = name.find_first_of("123456789");
    return std::string(name.substr(0, digit));
}

namespace {

// The character at the index just past the animation's length decides: "stand02" continues "stand"
// through '0', while "runner1" does not continue "run" because of 'n'.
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
    // Counts start at 0 and are filled in by the second loop, once each animation's successor is
    // known.
    out.push_back({clean_frame_name(names[0]), 0, 0});
    // Stops one short of the end, so the last frame never opens an animation: stand01, stand02,
    // run1, jump1 gives "stand" with 2 frames and "run" with 2.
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

// Counts stay signed as stored, so parse_into can reject negative ones before converting them to
// size_t.
struct Header {
    std::int32_t skin_width;
    std::int32_t skin_height;
    std::int32_t skin_count;
    std::int32_t vertex_count;
    std::int32_t texcoord_count;
    std::int32_t triangle_count;
    std::int32_t frame_count;
};

// The little-endian int16 at p; the caller has checked that its two bytes are there.
std::int16_t I16At(const std::uint8_t* p) {
    // The bytes combine as an int, and the last cast restores the sign: FF FF becomes 65535, then
    // -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Reads and skips add up to the 68 header bytes, leaving the reader at the skins. Nothing is
// checked here; the caller tests r.ok() before using a value.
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
    // Not range-checked here: TexCoordScale turns a size of zero or less into scale 0.
    m.skin_width = h.skin_width;
    m.skin_height = h.skin_height;

    const auto skins = static_cast<std::size_t>(h.skin_count);
    // Each section's count is tested against the reader before it sizes an allocation or a view.
    if (!r.can_hold(skins, kSkinNameSize)) return LoadError::truncated;
    m.skins.reserve(skins);
    for (std::size_t i = 0; i < skins; ++i) m.skins.push_back(r.fixed_string(kSkinNameSize));

    const auto texcoords = static_cast<std::size_t>(h.texcoord_count);
    if (!r.can_hold(texcoords, kTexCoordSize)) return LoadError::truncated;
    // Sections of many small records are taken as one checked view and decoded from it.
    const std::uint8_t* in = r.view(texcoords * kTexCoordSize).data();
    std::vector<TexCoord> st(texcoords);
    for (auto& c : st) {
        c.s = I16At(in);
        c.t = I16At(in + 2);
        in += kTexCoordSize;
    }

    const auto triangles = static_cast<std::size_t>(h.triangle_count);
    if (!r.can_hold(triangles, kTriangleSize)) return LoadError::truncated;
    // Set before the triangles are read, as their vertex indices are checked against it.
    m.vertex_count = static_cast<std::size_t>(h.vertex_count);
    in = r.view(triangles * kTriangleSize).data();
    m.triangles.resize(triangles);
    for (auto& t : m.triangles) {
        std::int16_t v[3];
        std::int16_t s[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = I16At(in + 2 * k);
            s[k] = I16At(in + 6 + 2 * k);
        }
        in += kTriangleSize;
        for (int k = 0; k < 3; ++k) {
            // Corners stored c, b, a.
            const std::int16_t vi = v[2 - k];
            const std::int16_t si = s[2 - k];
            // Indices are signed 16-bit, so a stored 0x8000 reads as -32768 and is refused
            // whatever the vertex count.
            if (vi < 0 || static_cast<std::size_t>(vi) >= m.vertex_count) return LoadError::vertex_index;
            if (si < 0 || static_cast<std::size_t>(si) >= st.size()) return LoadError::texcoord_index;
            t.vertex[k] = vi;
            t.st[k] = st[static_cast<std::size_t>(si)];
        }
    }

    const auto frames = static_cast<std::size_t>(h.frame_count);
    // Computed in 64 bits: the largest vertex count, 2147483647, gives 8589934628 bytes, too many
    // for a 32-bit size_t.
    const std::uint64_t frame_size = kFrameHeadSize + kFrameVertexSize * std::uint64_t{m.vertex_count};
    if (!r.can_hold(frames, frame_size)) return LoadError::truncated;
    // A file with neither triangles nor frames passes and yields no animations.
    if (frames == 0 && triangles != 0) return LoadError::no_frames;
    m.frame_names.reserve(frames);
    m.frames.resize(frames);
    for (auto& fr : m.frames) {
        // The 40-byte head is 12 bytes of scale, 12 of translate and 16 of name.
        ByteReader head = r.child(kFrameHeadSize);
        for (auto& x : fr.scale) x = head.f32();
        for (auto& x : fr.translate) x = head.f32();
        m.frame_names.push_back(head.fixed_string(kFrameNameSize));
        fr.vertices = r.view(kFrameVertexSize * m.vertex_count);
    }
    if (!r.ok()) return LoadError::truncated;

    m.animations = group_frames(m.frame_names);
    // BuildRecords narrows this count to 16 bits, where 65536 would become 0.
    for (const auto& a : m.animations)
        if (a.frame_count > kMaxAnimationFrames) return LoadError::animation_too_long;
    return LoadError::none;
}

}  // namespace

LoadError parse(std::span<const std::uint8_t> bytes, Model& out) {
    out = Model{};
    ByteReader r(bytes);
    const LoadError e = parse_into(r, out);
    // Drops whatever sections were filled before the error.
    if (e != LoadError::none) out = Model{};
    return e;
}

}  // namespace vexo::md2
