// Quake II model parsing from arbitrary bytes, and the invariants its delivery relies on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "check.hpp"
#include "md2_model.hpp"

using namespace vexo::md2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Model model;
    const LoadError error = parse(std::span<const std::uint8_t>(data, size), model);
    if (error != LoadError::none) {
        // A failed parse leaves the model empty.
        FUZZ_REQUIRE(model.triangles.empty() && model.frame_names.empty() && model.frames.empty() &&
                     model.skins.empty() && model.animations.empty() && model.vertex_count == 0);
        return 0;
    }
    const std::size_t frames = model.frame_count();
    FUZZ_REQUIRE(model.frames.size() == frames);
    // Every frame views its vertices inside the parsed bytes, and every decoding path the
    // CPU has (lanes of 8 and of 4, tables, per vertex) gives the same bits, in the file's
    // axes and in the host's. (Without a frame the vertex count is only a header value,
    // not bounded by the file's size.)
    const std::size_t values = frames == 0 ? 0 : model.vertex_count * 3;
    std::vector<float> widest(values), other(values);
    const AxisOrder host_axes{{0, 2, 1}, {false, false, true}};
    for (std::size_t f = 0; f < frames; ++f) {
        const auto vertices = model.frames[f].vertices;
        FUZZ_REQUIRE(vertices.size() == model.vertex_count * kFrameVertexSize);
        FUZZ_REQUIRE(vertices.empty() || (vertices.data() >= data && vertices.data() + vertices.size() <= data + size));
        for (const AxisOrder& order : {kFileAxes, host_axes}) {
            model.decode_frame(f, widest.data(), order, DecodeLimit::any);
            for (const DecodeLimit limit : {DecodeLimit::avx2, DecodeLimit::portable}) {
                model.decode_frame(f, other.data(), order, limit);
                FUZZ_REQUIRE(values == 0 || std::memcmp(widest.data(), other.data(), values * sizeof(float)) == 0);
            }
        }
    }
    FUZZ_REQUIRE(model.triangles.empty() || frames > 0);
    for (const Triangle& t : model.triangles)
        for (const std::int32_t v : t.vertex) FUZZ_REQUIRE(v >= 0 && static_cast<std::size_t>(v) < model.vertex_count);
    // The animations cover the frames in order, without gaps or overlaps.
    std::size_t next = 0;
    for (const Animation& a : model.animations) {
        FUZZ_REQUIRE(a.first_frame == next);
        FUZZ_REQUIRE(a.frame_count > 0 && a.frame_count <= kMaxAnimationFrames);
        next += a.frame_count;
    }
    FUZZ_REQUIRE(next == frames);
    return 0;
}
