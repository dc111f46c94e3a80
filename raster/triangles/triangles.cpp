// The exported triangle functions: each one picks pixel format, colour source, row rule
// or probe for the one rasteriser core.
#include "vexo/triangles.h"

#include "triangles/rasteriser.hpp"

namespace {

using namespace vexo::raster::tri;

template <class Format, class Source, class Rows>
DrawSink<Format, Source, Rows> sink(const tagRECT& vp, int padding, const unsigned short* table, char* buffer,
                                    float* depth, Source source) {
    const std::ptrdiff_t stride = Format::kBytes * std::ptrdiff_t{vp.right} + padding;
    return {buffer, stride, reinterpret_cast<unsigned char*>(depth), vp.right, table, source};
}

template <class Format, class Rows>
void flat(tagRECT vp, int padding, unsigned short* table, float* shades, char* buffer, int colour, float* depth,
          tagPOINT* pts, float* depths) {
    auto s = sink<Format, FlatSource<Format>, Rows>(vp, padding, table, buffer, depth, {Format::flat(colour)});
    walk(vp, pts, depths, shades, nullptr, s);
}

template <class Format, class Rows>
void textured(tagRECT vp, int padding, unsigned short* table, float* shades, char* buffer, float* depth,
              tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    const TextureSource<Format> source{reinterpret_cast<const unsigned char*>(texture)};
    auto s = sink<Format, TextureSource<Format>, Rows>(vp, padding, table, buffer, depth, source);
    walk(vp, pts, depths, shades, tex, s);
}

}  // namespace

void DrawGouroTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                       float* depth, tagPOINT* pts, float* depths) {
    flat<Pixel16, AllRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawGouroTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                         float* depth, tagPOINT* pts, float* depths) {
    flat<Pixel24, AllRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawGouroGlassTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                            float* depth, tagPOINT* pts, float* depths) {
    flat<Pixel16, GlassRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawGouroGlassTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                              float* depth, tagPOINT* pts, float* depths) {
    flat<Pixel24, GlassRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawTexturedGouroTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                               float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    textured<Pixel16, AllRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

void DrawTexturedGouroTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                                 float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    textured<Pixel24, AllRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

void DrawTexturedGouroGlassTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                                    float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    textured<Pixel16, GlassRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

void DrawTexturedGouroGlassTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                                      float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    textured<Pixel24, GlassRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

int TestTriangle(tagPOINT point, tagRECT vp, int, char*, float* depth, tagPOINT* pts, float* depths) {
    ProbeSink probe{point, reinterpret_cast<const unsigned char*>(depth), vp.right};
    walk(vp, pts, depths, nullptr, nullptr, probe);
    return probe.hit ? 1 : 0;
}
