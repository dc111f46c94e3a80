#include "md2_model.hpp"

#include <array>
#include <bit>
#include <cstring>

#include <vexo_common/byte_reader.hpp>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VEXO_MD2_SSE2 1
#endif
// An AVX2 path chosen at run time where the CPU has it; not on Windows, whose 32-bit stack
// alignment GCC does not keep for 32-byte registers.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#include <immintrin.h>
#define VEXO_MD2_AVX2 1
#endif

namespace vexo::md2 {

namespace {

// Up to this many vertices per frame each coordinate is decoded on its own; above it, a
// table of the 256 byte values per axis is cheaper.
constexpr std::size_t kDirectDecodeLimit = 64;

}  // namespace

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

// A 4-byte word read from the file as stored (little-endian) into its value.
std::uint32_t LittleEndian(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
    }
    return word;
}

// A float with its sign bit flipped when `negate` is set, as -x does (NaNs included).
float Signed(float x, bool negate) { return negate ? -x : x; }

// table[b] = the decoded, possibly negated value of byte b, for all 256 bytes: the same
// operations in the same order as Axis, two doubles at a time where SSE2 is there.
void FillAxisTable(float* table, const Axis& axis, bool negate) {
#ifdef VEXO_MD2_SSE2
    // The byte values as doubles, loaded rather than counted up so that the four lanes
    // of one step do not wait on the step before.
    alignas(16) static const auto kBytes = [] {
        std::array<double, 256> bytes{};
        for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = b;
        return bytes;
    }();
    const __m128d scale = _mm_set1_pd(axis.scale);
    const __m128d translate = _mm_set1_pd(axis.translate);
    const __m128d eight = _mm_set1_pd(8.0);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(negate ? static_cast<int>(0x80000000u) : 0));
    const auto decode = [&](std::size_t b) {
        return _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(&kBytes[b]), scale), translate), eight));
    };
    for (std::size_t b = 0; b < 256; b += 4)
        _mm_store_ps(table + b, _mm_xor_ps(_mm_movelh_ps(decode(b), decode(b + 2)), sign));
#else
    for (int b = 0; b < 256; ++b) table[b] = Signed(axis(static_cast<std::uint8_t>(b)), negate);
#endif
}

// out[j] = table[j][byte Aj of the vertex] for the vertices from v to end: one 4-byte load
// per vertex, its bytes taken apart in registers.
template <unsigned A0, unsigned A1, unsigned A2>
void LookUp(const float (&table)[3][256], const std::uint8_t* v, const std::uint8_t* end, float* out) {
    for (; v != end; v += kFrameVertexSize, out += 3) {
        std::uint32_t word;
        std::memcpy(&word, v, sizeof word);
        word = LittleEndian(word);
        out[0] = table[0][(word >> (8 * A0)) & 0xFF];
        out[1] = table[1][(word >> (8 * A1)) & 0xFF];
        out[2] = table[2][(word >> (8 * A2)) & 0xFF];
    }
}

#ifdef VEXO_MD2_AVX2
// Four decoded values: lanes b x (8 x scale) + 8 x translate in double, stored as float
// with the sign bits of `sign` flipped. The same bits as (b x scale + translate) x 8:
// b x scale is exact in double, and scaling by 8 is exact and commutes with the one
// rounding of the sum, as no double from float inputs comes near overflow or underflow;
// NaNs and infinities come out of the same operations on the same operands.
__attribute__((target("avx2"))) inline __m128 DecodeFour(__m128i bytes, __m256d scale8, __m256d translate8,
                                                         __m128 sign) {
    const __m256d b = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
    return _mm_xor_ps(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(b, scale8), translate8)), sign);
}

// The constants of a decode N lanes wide. Four vertices give 12 values, value i being
// vertex i / 3, output axis i % 3; `pick` gathers their bytes from the vertices' 16. Lane i
// of group g holds value N x g + i.
template <int N>
struct Lanes {
    alignas(64) double scale8[3][N];
    alignas(64) double translate8[3][N];
    alignas(64) std::uint32_t sign[3][N];
    alignas(16) std::int8_t pick[16];

    // Built for every frame, so the value -> axis pattern is a constant.
    Lanes(const Axis (&axis)[3], const std::size_t (&at)[3], const AxisOrder& order) {
        static constexpr auto kAxisOf = [] {
            std::array<std::uint8_t, 3 * N> a{};
            for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<std::uint8_t>(k % 3);
            return a;
        }();
        for (std::size_t i = 0; i < 16; ++i)
            pick[i] = i < 12 ? static_cast<std::int8_t>(4 * (i / 3) + at[kAxisOf[i]]) : -1;
        const double s8[3] = {axis[0].scale * 8.0, axis[1].scale * 8.0, axis[2].scale * 8.0};
        const double t8[3] = {axis[0].translate * 8.0, axis[1].translate * 8.0, axis[2].translate * 8.0};
        const std::uint32_t n[3] = {order.negate[0] ? 0x80000000u : 0u, order.negate[1] ? 0x80000000u : 0u,
                                    order.negate[2] ? 0x80000000u : 0u};
        for (std::size_t g = 0; g < 3; ++g) {
            for (std::size_t i = 0; i < N; ++i) {
                const std::size_t j = kAxisOf[N * g + i];
                scale8[g][i] = s8[j];
                translate8[g][i] = t8[j];
                sign[g][i] = n[j];
            }
        }
    }
};

// Decodes vertices from v, four at a time (16 file bytes to 12 floats), while four remain;
// returns how many it did, the caller decodes the rest.
__attribute__((target("avx2"))) std::size_t DecodeAvx2(const Axis (&axis)[3], const std::size_t (&at)[3],
                                                        const AxisOrder& order, const std::uint8_t* v,
                                                        std::size_t vertices, float* out) {
    const Lanes<4> c(axis, at, order);
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(c.pick));
    __m256d scale[3];
    __m256d translate[3];
    __m128 sign[3];
    for (int g = 0; g < 3; ++g) {
        scale[g] = _mm256_load_pd(c.scale8[g]);
        translate[g] = _mm256_load_pd(c.translate8[g]);
        sign[g] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(c.sign[g])));
    }
    std::size_t done = 0;
    for (; done + 4 <= vertices; done += 4, v += 4 * kFrameVertexSize, out += 12) {
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), shuffle);
        _mm_storeu_ps(out, DecodeFour(bytes, scale[0], translate[0], sign[0]));
        _mm_storeu_ps(out + 4, DecodeFour(_mm_srli_si128(bytes, 4), scale[1], translate[1], sign[1]));
        _mm_storeu_ps(out + 8, DecodeFour(_mm_srli_si128(bytes, 8), scale[2], translate[2], sign[2]));
    }
    return done;
}

// GCC's AVX-512 headers start some conversions from an undefined register, which its
// own uninitialised-use analysis flags.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// DecodeFour eight lanes wide.
__attribute__((target("avx512f"))) inline __m256 DecodeEight(__m128i bytes, __m512d scale8, __m512d translate8,
                                                             __m256 sign) {
    const __m512d b = _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(bytes));
    return _mm256_xor_ps(_mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(b, scale8), translate8)), sign);
}

// Eight vertices at a time with AVX-512 (32 file bytes to 24 floats), the same decoding
// as DecodeFour eight lanes wide; returns how many it did.
__attribute__((target("avx512f"))) std::size_t DecodeAvx512(const Axis (&axis)[3], const std::size_t (&at)[3],
                                                             const AxisOrder& order, const std::uint8_t* v,
                                                             std::size_t vertices, float* out) {
    const Lanes<8> c(axis, at, order);
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(c.pick));
    __m512d scale[3];
    __m512d translate[3];
    __m256 sign[3];
    for (int g = 0; g < 3; ++g) {
        scale[g] = _mm512_load_pd(c.scale8[g]);
        translate[g] = _mm512_load_pd(c.translate8[g]);
        sign[g] = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(c.sign[g])));
    }
    std::size_t done = 0;
    for (; done + 8 <= vertices; done += 8, v += 8 * kFrameVertexSize, out += 24) {
        // Values 0..11 from the first four vertices, 12..23 from the next four.
        const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), shuffle);
        const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16)), shuffle);
        _mm256_storeu_ps(out, DecodeEight(lo, scale[0], translate[0], sign[0]));
        _mm256_storeu_ps(out + 8, DecodeEight(_mm_unpacklo_epi32(_mm_srli_si128(lo, 8), hi), scale[1], translate[1], sign[1]));
        _mm256_storeu_ps(out + 16, DecodeEight(_mm_srli_si128(hi, 4), scale[2], translate[2], sign[2]));
    }
    return done;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") != 0;
    return has;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

DecodeLimit g_decode_limit = DecodeLimit::any;

}  // namespace

void limit_decode(DecodeLimit limit) { g_decode_limit = limit; }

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
    const std::uint8_t* v = fr.vertices.data();
    const std::uint8_t* const end = v + fr.vertices.size();
    bool grouped = false;
#ifdef VEXO_MD2_AVX2
    if (g_decode_limit != DecodeLimit::portable && HasAvx2()) {
        // Groups of eight or of four vertices here, the last few one by one below.
        const std::size_t vertices = fr.vertices.size() / kFrameVertexSize;
        // After groups of eight, the few left are not worth another set of constants.
        const std::size_t done = g_decode_limit == DecodeLimit::any && HasAvx512()
                                     ? DecodeAvx512(axis, at, order, v, vertices, out)
                                     : DecodeAvx2(axis, at, order, v, vertices, out);
        v += done * kFrameVertexSize;
        out += done * 3;
        grouped = true;
    }
#endif
    if (!grouped && vertex_count > kDirectDecodeLimit) {
        // Cheaper to decode every byte value once per axis and look the vertices up.
        alignas(16) float table[3][256];
        for (std::size_t j = 0; j < 3; ++j) FillAxisTable(table[j], axis[j], order.negate[j]);
        // The two orders in use get their byte positions as constants.
        if (at[0] == 0 && at[1] == 2 && at[2] == 1) {
            LookUp<0, 2, 1>(table, v, end, out);
        } else if (at[0] == 0 && at[1] == 1 && at[2] == 2) {
            LookUp<0, 1, 2>(table, v, end, out);
        } else {
            for (; v != end; v += kFrameVertexSize, out += 3) {
                out[0] = table[0][v[at[0]]];
                out[1] = table[1][v[at[1]]];
                out[2] = table[2][v[at[2]]];
            }
        }
        return;
    }
    for (; v != end; v += kFrameVertexSize, out += 3) {
        out[0] = Signed(axis[0](v[at[0]]), order.negate[0]);
        out[1] = Signed(axis[1](v[at[1]]), order.negate[1]);
        out[2] = Signed(axis[2](v[at[2]]), order.negate[2]);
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

// The little-endian int16 at p; the caller has checked that its two bytes are there.
std::int16_t I16At(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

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
