// Rendering a host model with Vexo_Main: a perspective camera fitted to the model, per-vertex
// brightness from one light, flat and textured faces, into a 24-bit buffer with a depth buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "textures.hpp"
#include "vexo_host/model.hpp"

namespace vexo::cli {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// The pixels drawn into: Vexo_Main's 24-bit functions, or its 16-bit ones in the 5-5-5 or
// 5-6-5 layout (the picture is then widened to 24 bits as GetRGBColor does).
enum class PixelFormat { k24, k555, k565 };

// Faces first to last (table indices, both included).
struct FaceRange {
    int first = 0, last = 0;
};

struct RenderSettings {
    int width = 640;
    int height = 480;
    float yaw_degrees = 30.0f;    // camera turned about the vertical axis; 0 looks along +z
    float pitch_degrees = 20.0f;  // camera raised above the model's centre (looks down)
    float zoom = 1.0f;            // magnification of the fitted view about the picture's centre
    Rgb background{40, 44, 52};
    char up = 'y';                // the model's vertical axis, 'y' or 'z'
    PixelFormat format = PixelFormat::k24;
    bool wire = false;            // every edge of a drawn face as a line over the picture
    bool selected_edges = false;  // edges between two selected points in the selected-line pattern
    std::vector<FaceRange> glass;  // faces drawn with the glass functions, over the others
    // The camera is fitted to these points instead of the drawn ones (every frame of a
    // sequence framed alike), and scaled so that the views from every yaw listed fit as well
    // (a turntable keeps its size). Empty: the drawn points, this view alone.
    std::shared_ptr<const std::vector<PointRecord>> framing;
    std::vector<float> framing_yaws;
};

// Sizes the command accepts (each side), so a buffer can always be allocated.
inline constexpr int kMinSide = 1;
inline constexpr int kMaxSide = 8192;

// The drawn 24-bit colour buffer: rows top to bottom, `stride` = 3 x width + (width mod 2)
// bytes apart, three bytes per pixel in blue, green, red order.
struct Image {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<char> bgr;
    std::vector<std::int32_t> depth;  // the 16.16 depth buffer drawn with it, width per row

    Rgb At(int x, int y) const noexcept;
};

struct RenderStats {
    int faces = 0;     // face records
    int drawn = 0;     // faces handed to a triangle function
    int textured = 0;  // of those, drawn with their texture
    int skipped = 0;   // faces with a corner outside the point table or not a finite position
};

// Draws every face of `model`. Faces whose flags mark them textured (0x2000), that have a
// texture face record and whose texture loaded, are drawn textured; all others in their
// colour (a COLORREF-style value: red in bits 0-7). Both sides of a face are drawn and lit.
// Drawing calls only Vexo_Main's triangle and line functions, which keep no state, so
// pictures may be drawn on several threads at once; the 16-bit formats set the library's
// colour mode first, once per format change, so threads share one format at a time.
Image Render(const host::Tables& model, const TextureSet& textures, const RenderSettings& settings,
             RenderStats& stats);

// Where each point of `model` lands in the picture Render draws with `settings`: column and
// row in pixels, unrounded; NaN for a point that no drawable face uses or that lies behind
// the eye.
struct ScreenXY {
    double x = 0, y = 0;
};
std::vector<ScreenXY> ProjectPoints(const host::Tables& model, const RenderSettings& settings);

// The face visible at pixel (x, y) of `drawn`, the picture Render drew of `model` with
// `settings`: the last face in table order that TestTriangle finds at that pixel in the
// picture's depth buffer (the one whose colour shows). -1 where the background shows.
int PickFace(const host::Tables& model, const RenderSettings& settings, const Image& drawn, int x, int y);

// Of the corners of face `face` (a drawable face), the point drawn nearest pixel (x, y),
// with `at` the points' places from ProjectPoints.
std::int32_t NearestCorner(const host::Tables& model, const std::vector<ScreenXY>& at, int face, int x, int y);

}  // namespace vexo::cli
