// The triangle functions behind the exports: each one picks a shader, a row rule or the
// probe for the one rasteriser core. Each is inlined by force into its one export, so the
// shader is built where it is used: passed through memory, its narrow stores would stall the
// wide loads of the walk's first steps.
#pragma once

#include "triangles/rasteriser.hpp"

namespace vexo::raster::tri {

template <class Shader, class Rows>
[[gnu::always_inline]] inline void draw(const tagRECT& vp, int padding, char* buffer, float* depth, tagPOINT* pts,
                                        float* depths, float* shades, const tagPOINT* tex, const Shader& shader) {
    const std::ptrdiff_t stride = Shader::kBytes * std::ptrdiff_t{vp.right} + padding;
    DrawSink<Shader, Rows> sink(buffer, stride, reinterpret_cast<unsigned char*>(depth), vp.right, vp.bottom,
                                shader);
    walk(vp, pts, depths, shades, tex, sink);
}

template <class Shader, class Rows>
[[gnu::always_inline]] inline void flat(tagRECT vp, int padding, unsigned short* table, float* shades, char* buffer,
                                        int colour, float* depth, tagPOINT* pts, float* depths) {
    draw<Shader, Rows>(vp, padding, buffer, depth, pts, depths, shades, nullptr, Shader::of(table, colour));
}

template <class Shader, class Rows>
[[gnu::always_inline]] inline void textured(tagRECT vp, int padding, unsigned short* table, float* shades,
                                            char* buffer, float* depth, tagPOINT* pts, tagPOINT* tex, float* depths,
                                            char* texture) {
    const auto* texels = reinterpret_cast<const unsigned char*>(texture);
    Shader shader;
    if constexpr (Shader::kBytes == 2) {
        shader = {table, texels};
    } else {
        shader = {reinterpret_cast<const unsigned char*>(table), texels};
    }
    draw<Shader, Rows>(vp, padding, buffer, depth, pts, depths, shades, tex, shader);
}

inline int test_triangle(tagPOINT point, tagRECT vp, int, char*, float* depth, tagPOINT* pts, float* depths) {
    ProbeSink probe{point, reinterpret_cast<const unsigned char*>(depth), vp.right};
    walk(vp, pts, depths, nullptr, nullptr, probe);
    return probe.hit ? 1 : 0;
}

}  // namespace vexo::raster::tri
