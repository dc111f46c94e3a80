// The six line functions: one Bresenham walk, a different plot for each kind.

#include "vexo/lines.h"

#include <cstring>

#include "colour/fixed16.hpp"

namespace vexo::raster {
namespace {

// Where the walk stands: pixel coordinates and the running offsets into the buffers.
// Offsets are 64-bit because they keep moving while the walk is outside the buffer.
struct Cursor {
    std::int64_t x, y;
    std::int64_t cell;   // y x width + x: 16-bit pixel and depth cell
    std::int64_t byte;   // y x (3 x width + width mod 2) + 3 x x: 24-bit pixel
};

// Steps until a coordinate at c moving by s first lies in [0, size); INT64_MAX when never.
std::int64_t steps_to_enter(std::int64_t c, int s, int size) {
    if (size <= 0) return INT64_MAX;
    if (c >= 0 && c < size) return 0;
    if (c < 0) return s > 0 ? -c : INT64_MAX;
    return s < 0 ? c - (size - 1) : INT64_MAX;
}

// The walk after k steps (1 <= k <= major) in closed form. The error stays in the window
// (2 minor - 2 major, 2 minor], which fixes the number of minor steps: floor((2 minor k +
// major - 1) / (2 major)), ties staying behind as the test 'error > 0' does. 2 minor k may
// not fit in 64 bits, so k is taken in two 16-bit-shifted parts.
struct Advance {
    std::int64_t minor_steps, error;
};
Advance advance(std::uint64_t minor, std::uint64_t major, std::uint64_t k) {
    const std::uint64_t a = 2 * minor, d = 2 * major;
    const std::uint64_t high = a * (k >> 16);
    const std::uint64_t rest = (high % d << 16) + a * (k & 0xFFFF) + (major - 1);
    return {std::int64_t((high / d << 16) + rest / d),
            2 * std::int64_t(minor) - 2 * std::int64_t(major) + 1 + std::int64_t(rest % d)};
}

// Integer Bresenham walk over max(dx, dy) + 1 pixels, both ends included. An error of
// exactly 0 does not step the minor axis, so a line and its reverse may differ.
// Plot::step() runs at every step before the plot; Plot::put() only for inside pixels;
// Plot::skip(k) stands for k steps whose pixels all lie outside.
template <class Plot>
void walk(int x1, int y1, int x2, int y2, int width, int height, Plot& plot) {
    const std::int64_t dx = x2 >= x1 ? std::int64_t(x2) - x1 : std::int64_t(x1) - x2;
    const std::int64_t dy = y2 >= y1 ? std::int64_t(y2) - y1 : std::int64_t(y1) - y2;
    const int sx = x2 < x1 ? -1 : 1;
    const int sy = y2 < y1 ? -1 : 1;
    const std::int64_t row24 = 3 * std::int64_t(width) + (width & 1);
    const std::int64_t cell_x = sx, cell_y = sy * std::int64_t(width);
    const std::int64_t byte_x = 3 * sx, byte_y = sy * row24;

    Cursor at{x1, y1, std::int64_t(y1) * width + x1, std::int64_t(y1) * row24 + 3 * std::int64_t(x1)};
    const auto inside = [&] { return at.x >= 0 && at.x < width && at.y >= 0 && at.y < height; };
    // Both coordinates move monotonically: once past the far edge of either axis the walk can
    // never come back, and the rest of it would plot nothing.
    const auto gone = [&] {
        return (sx > 0 ? at.x >= width : at.x < 0) || (sy > 0 ? at.y >= height : at.y < 0);
    };
    const bool x_major = dx >= dy;
    const std::int64_t major = x_major ? dx : dy;
    const std::int64_t minor = x_major ? dy : dx;
    plot.begin(major);
    if (inside()) plot.put(at);

    std::int64_t error = 2 * minor - major;
    // A start far outside would take up to 2^32 idle steps to reach the buffer: the steps
    // before the major coordinate enters its range are taken at once.
    const std::int64_t enter = x_major ? steps_to_enter(at.x, sx, width) : steps_to_enter(at.y, sy, height);
    if (enter > major) return;  // no later pixel can be inside
    std::int64_t first = 0;
    if (enter > 1) {
        first = enter - 1;
        const Advance moved = advance(std::uint64_t(minor), std::uint64_t(major), std::uint64_t(first));
        if (x_major) {
            at.x += sx * first, at.y += sy * moved.minor_steps;
        } else {
            at.y += sy * first, at.x += sx * moved.minor_steps;
        }
        at.cell = at.y * width + at.x;
        at.byte = at.y * row24 + 3 * at.x;
        error = moved.error;
        plot.skip(first);
    }
    for (std::int64_t i = first; i < major && !gone(); ++i) {
        if (x_major) {
            at.x += sx, at.cell += cell_x, at.byte += byte_x;
        } else {
            at.y += sy, at.cell += cell_y, at.byte += byte_y;
        }
        if (error > 0) {
            if (x_major) {
                at.y += sy, at.cell += cell_y, at.byte += byte_y;
            } else {
                at.x += sx, at.cell += cell_x, at.byte += byte_x;
            }
            error += 2 * (minor - major);
        } else {
            error += 2 * minor;
        }
        plot.step();
        if (inside()) plot.put(at);
    }
}

// Depth cells are declared float but hold 16.16 integers.
void store_depth(float* depth, std::int64_t cell, std::int32_t value) {
    std::memcpy(depth + cell, &value, sizeof value);
}

struct Pixel16 {
    std::uint16_t* buffer;
    void write(const Cursor& at, std::uint16_t colour) const { buffer[at.cell] = colour; }
};

struct Pixel24 {
    _COLOR* buffer;
    void write(const Cursor& at, _COLOR colour) const {
        std::memcpy(reinterpret_cast<std::uint8_t*>(buffer) + at.byte, &colour, sizeof colour);
    }
};

template <class Target, class Colour>
struct PlainPlot {
    Target target;
    Colour colour;
    void begin(std::int64_t) {}
    void step() {}
    void skip(std::int64_t) {}
    void put(const Cursor& at) { target.write(at, colour); }
};

template <class Target, class Colour>
struct SelectedPlot {
    Target target;
    float* depth;
    Colour black, white;
    bool at_start = true;  // the start pixel is black and does not toggle the pattern
    bool next_white = false;
    void begin(std::int64_t) {}
    void step() { at_start = false; }
    void skip(std::int64_t) { at_start = false; }
    void put(const Cursor& at) {
        if (at_start) {
            target.write(at, black);
        } else {
            target.write(at, next_white ? white : black);
            next_white = !next_white;
        }
        store_depth(depth, at.cell, 0);
    }
};

template <class Target, class Colour>
struct DepthPlot {
    Target target;
    float* depth;
    Colour colour;
    float z1, z2;
    std::int32_t z = 0, dz = 0;
    void begin(std::int64_t major) {
        z = to_fixed16(-z1);
        // A single point never steps, so its increment is not needed.
        if (major != 0) dz = to_fixed16(((-z2) - (-z1)) / static_cast<float>(major));
    }
    void step() { z = fixed_add(z, dz); }
    // k additions of dz, wrapping as they would.
    void skip(std::int64_t k) {
        z = fixed_add(z, static_cast<std::int32_t>(static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(dz)));
    }
    void put(const Cursor& at) {
        target.write(at, colour);
        store_depth(depth, at.cell, z);
    }
};

// The pattern colours of selected lines: all bits clear or all set, in any colour mode.
constexpr std::uint16_t kBlack16 = 0x0000, kWhite16 = 0xFFFF;
constexpr _COLOR kBlack24{0x00, 0x00, 0x00}, kWhite24{0xFF, 0xFF, 0xFF};

}  // namespace
}  // namespace vexo::raster

using namespace vexo::raster;

void Line(int x1, int y1, int x2, int y2, int width, int height, std::uint16_t* buffer, float*,
          std::uint16_t colour) noexcept {
    PlainPlot<Pixel16, std::uint16_t> plot{{buffer}, colour};
    walk(x1, y1, x2, y2, width, height, plot);
}

void Line24(int x1, int y1, int x2, int y2, int width, int height, _COLOR* buffer, float*, _COLOR colour) noexcept {
    PlainPlot<Pixel24, _COLOR> plot{{buffer}, colour};
    walk(x1, y1, x2, y2, width, height, plot);
}

void SelectedLine(int x1, int y1, int x2, int y2, int width, int height, std::uint16_t* buffer,
                  float* depth) noexcept {
    SelectedPlot<Pixel16, std::uint16_t> plot{{buffer}, depth, kBlack16, kWhite16};
    walk(x1, y1, x2, y2, width, height, plot);
}

void SelectedLine24(int x1, int y1, int x2, int y2, int width, int height, _COLOR* buffer, float* depth) noexcept {
    SelectedPlot<Pixel24, _COLOR> plot{{buffer}, depth, kBlack24, kWhite24};
    walk(x1, y1, x2, y2, width, height, plot);
}

void Line3d(int x1, int y1, int x2, int y2, float z1, float z2, int width, int height, std::uint16_t* buffer,
            float* depth, std::uint16_t colour) noexcept {
    DepthPlot<Pixel16, std::uint16_t> plot{{buffer}, depth, colour, z1, z2};
    walk(x1, y1, x2, y2, width, height, plot);
}

void Line3d24(int x1, int y1, int x2, int y2, float z1, float z2, int width, int height, _COLOR* buffer,
              float* depth, _COLOR colour) noexcept {
    DepthPlot<Pixel24, _COLOR> plot{{buffer}, depth, colour, z1, z2};
    walk(x1, y1, x2, y2, width, height, plot);
}
