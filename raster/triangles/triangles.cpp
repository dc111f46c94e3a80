// The exported triangle functions.
#include "vexo/triangles.h"

#include "triangles/draw.hpp"

using namespace vexo::raster::tri;

// The depth pointer is float* only in the signature: the span loops load and store its cells as
// 32-bit integers. A pixel is drawn only where its depth is greater than the cell's, so callers
// clear the buffer to the lowest integer, and a second triangle at an equal depth does not draw
// over the first.
void DrawGouroTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                       float* depth, tagPOINT* pts, float* depths) {
    flat<Flat16, AllRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawGouroTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                         float* depth, tagPOINT* pts, float* depths) {
    // For 24-bit pixels the table is read as bytes, at channel * 256 + level, so its 32,768 shorts
    // are 65,536 table bytes. The colour carries red in its low byte, while pixels lie in memory
    // as blue, green, red.
    flat<Flat24, AllRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawGouroGlassTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                            float* depth, tagPOINT* pts, float* depths) {
    // Glass differs from the solid call only in the row policy: rows left out keep what was drawn
    // behind them, and nothing is blended.
    flat<Flat16, GlassRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawGouroGlassTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer, int colour,
                              float* depth, tagPOINT* pts, float* depths) {
    flat<Flat24, GlassRows>(vp, pad, table, shades, buffer, colour, depth, pts, depths);
}

void DrawTexturedGouroTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                               float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    // The colour comes from the texture, hence no colour argument. Entry i of shades, pts, tex and
    // depths describes the same corner, so reordering one means reordering them together.
    textured<Textured16, AllRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

void DrawTexturedGouroTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                                 float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    textured<Textured24, AllRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

void DrawTexturedGouroGlassTriangle(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                                    float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    textured<Textured16, GlassRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

void DrawTexturedGouroGlassTriangle24(tagRECT vp, int pad, unsigned short* table, float* shades, char* buffer,
                                      float* depth, tagPOINT* pts, tagPOINT* tex, float* depths, char* texture) {
    textured<Textured24, GlassRows>(vp, pad, table, shades, buffer, depth, pts, tex, depths, texture);
}

int TestTriangle(tagPOINT point, tagRECT vp, int unused, char* no_buffer, float* depth, tagPOINT* pts,
                 float* depths) {
    return test_triangle(point, vp, unused, no_buffer, depth, pts, depths);
}
