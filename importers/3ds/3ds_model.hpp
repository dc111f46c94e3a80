// The part of a 3D Studio file that a textured mesh needs, read into plain values.
//
// parse() is pure: bytes in, model out, no plug-in state touched. Everything the walk
// keeps from the file is here in file order, the long lists as views into the file's
// bytes; turning them into exchange records (axis exchange, point bases, object numbers,
// texel coordinates) is the delivery's work, done in one pass from the file.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vexo_importers/texture_placeholders.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo::import3ds {

// Chunk identifiers the walk handles; every other chunk is skipped whole.
enum ChunkId : std::uint16_t {
    kMain = 0x4D4D,           // stepped into: its sub-chunks are top-level chunks
    kEditor = 0x3D3D,         // stepped into, as kMain
    kNamedObject = 0x4000,    // object name (to NUL), then sub-chunks
    kTriangleMesh = 0x4100,   // sub-chunks only
    kVertexList = 0x4110,     // u16 n, n x (f32 X, f32 Y, f32 Z)
    kFaceList = 0x4120,       // u16 n, n x (u16 a, b, c, flags), then sub-chunks of the mesh
    kFaceMaterial = 0x4130,   // material name (to NUL), u16 n, n x u16 face number
    kMappingCoords = 0x4140,  // u16 n, n x (f32 u, f32 v)
    kMaterial = 0xAFFF,       // sub-chunks only
    kMaterialName = 0xA000,   // name (to NUL)
    kTextureMap1 = 0xA200,    // stepped into: its sub-chunks belong to the material
    kMapFileName = 0xA300,    // file name (to NUL)
};

inline constexpr const char* kUnknownFileName = importers::kNoMapFileName;

// Little-endian values at p; the caller has checked that their bytes are there.
inline std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline float f32_at(const std::uint8_t* p) {
    return std::bit_cast<float>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                (std::uint32_t{p[3]} << 24));
}

struct Vertex {
    static constexpr std::size_t kFileSize = 12;
    static Vertex read(const std::uint8_t* p) { return {f32_at(p), f32_at(p + 4), f32_at(p + 8)}; }
    float x, y, z;  // file axes (Z up)
};

struct Face {
    static constexpr std::size_t kFileSize = 8;  // the face flags follow a, b, c and are not used
    static Face read(const std::uint8_t* p) { return {u16_at(p), u16_at(p + 2), u16_at(p + 4)}; }
    std::uint16_t a, b, c;  // vertex numbers in the mesh's own vertex list
};

struct Uv {
    static constexpr std::size_t kFileSize = 8;
    static Uv read(const std::uint8_t* p) { return {f32_at(p), f32_at(p + 4)}; }
    float u, v;
};

// The records of one kind that a mesh's lists hold, left where they lie in the file: one
// run of whole records per list chunk, in file order. Records are decoded when read, so
// the file's bytes must outlive the list. Loops over many records go run by run; indexing
// and iterating the whole list are for checks.
template <class T>
class FileList {
public:
    struct Run {
        const std::uint8_t* at;
        std::size_t count;
        T operator[](std::size_t i) const { return T::read(at + i * T::kFileSize); }
    };

    class iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(const Run* run) : run_(run) {}
        T operator*() const { return (*run_)[index_]; }
        iterator& operator++() {
            if (++index_ == run_->count) {
                ++run_;
                index_ = 0;
            }
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return run_ == other.run_ && index_ == other.index_; }

    private:
        const Run* run_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const Run> runs() const { return runs_; }
    iterator begin() const { return iterator(runs_.data()); }
    iterator end() const { return iterator(runs_.data() + runs_.size()); }
    T operator[](std::size_t i) const {
        for (const Run& run : runs_) {
            if (i < run.count) return run[i];
            i -= run.count;
        }
        return T{};  // past the end: no record
    }

    // Adds count whole records from `at` (kFileSize bytes each) as the next run.
    void append(const std::uint8_t* at, std::size_t count) {
        if (count == 0) return;
        runs_.push_back({at, count});
        size_ += count;
    }

private:
    std::vector<Run> runs_;
    std::size_t size_ = 0;
};

// One triangle mesh of a named object.
struct Mesh {
    std::string object_name;
    FileList<Vertex> vertices;  // every vertex list of the mesh, in file order
    FileList<Face> faces;       // every face list of the mesh, in file order
    FileList<Uv> mapping;       // every mapping list of the mesh, in file order
    // Per face: the texture index of its texture face record, or kNoTexture for a face
    // that no material group of a grouped mesh lists. A mesh without groups maps every
    // face to texture 0.
    std::vector<std::int32_t> face_texture;
    std::size_t textured_faces = 0;  // the faces whose texture is not kNoTexture
};

inline constexpr std::int32_t kNoTexture = -1;

// One entry of the name table; its position is the texture index.
struct NameEntry {
    std::string material;
    std::string texture;
};

struct Model {
    std::vector<Mesh> meshes;
    std::vector<NameEntry> names;
};

enum class LoadError {
    none,
    vertex_index,  // a face names a vertex its mesh does not have
};

// Walks the chunks of a whole file into out (cleared first), which then views into file.
// Never fails on truncation or unknown chunks: what could be read is kept. Fails only
// where a table would break the invariants; out is then left empty.
LoadError parse(std::span<const std::uint8_t> file, Model& out);

// A mapping coordinate scaled to texels: trunc(value), saturated to the int range, NaN 0.
// Inline and without a branch on the value's range: the delivery converts two per vertex.
inline std::int32_t texel(double value) {
    if (value != value) return 0;  // NaN
    // Clamped first, the conversion (which truncates toward zero) is defined and saturates.
    return static_cast<std::int32_t>(std::min(std::max(value, -2147483648.0), 2147483647.0));
}

// The texel coordinates of n mapping pairs as they lie in the file (Uv::kFileSize bytes
// each): trunc(u x 255) and trunc(255 - v x 255) in double precision, each as texel()
// gives it. SSE2 converts a pair at once.
inline void texel_pairs(const std::uint8_t* pairs, std::size_t n, std::array<std::int32_t, 2>* out) {
#if defined(__SSE2__)
    // Lane 0: u x 255 + 0; lane 1: v x -255 + 255, the same sums exactly.
    const __m128d scale = _mm_set_pd(-255.0, 255.0);
    const __m128d offset = _mm_set_pd(255.0, 0.0);
    const __m128d low = _mm_set1_pd(-2147483648.0);
    const __m128d high = _mm_set1_pd(2147483647.0);
    for (std::size_t i = 0; i < n; ++i) {
        const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + i * Uv::kFileSize)));
        const __m128d value = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(pair), scale), offset);
        const __m128i number = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(value, low), high));  // NaN gives low
        const __m128i ordered = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpord_pd(value, value)), _MM_SHUFFLE(2, 2, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(number, ordered));
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
        const Uv pair = Uv::read(pairs + i * Uv::kFileSize);
        out[i] = {texel(static_cast<double>(pair.u) * 255.0), texel(255.0 - static_cast<double>(pair.v) * 255.0)};
    }
#endif
}

}  // namespace vexo::import3ds
