// One round of the triangle comparison: a frame drawn by one of our functions and by the
// straightforward walk, interleaved and timed apart. Shared by the Google Benchmark program
// and the 32-bit Windows program that runs under Wine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "Vexo_Main.h"
#include "triangle_scenes.hpp"
#include "triangle_walk.hpp"

namespace vexo::bench {

struct Function {
    const char* name;
    int bytes;
    bool textured, glass, probe;
    void (*flat)(tagRECT, int, unsigned short*, float*, char*, int, float*, tagPOINT*, float*);
    void (*tex)(tagRECT, int, unsigned short*, float*, char*, float*, tagPOINT*, tagPOINT*, float*, char*);
    bool pick = false;  // the hit test at one point for every triangle, as a click picks
};

inline const Function kFunctions[] = {
    {"DrawGouroTriangle24", 3, false, false, false, DrawGouroTriangle24, nullptr},
    {"DrawGouroTriangle", 2, false, false, false, DrawGouroTriangle, nullptr},
    {"DrawTexturedGouroTriangle24", 3, true, false, false, nullptr, DrawTexturedGouroTriangle24},
    {"DrawTexturedGouroTriangle", 2, true, false, false, nullptr, DrawTexturedGouroTriangle},
    {"DrawGouroGlassTriangle24", 3, false, true, false, DrawGouroGlassTriangle24, nullptr},
    {"DrawGouroGlassTriangle", 2, false, true, false, DrawGouroGlassTriangle, nullptr},
    {"DrawTexturedGouroGlassTriangle24", 3, true, true, false, nullptr, DrawTexturedGouroGlassTriangle24},
    {"DrawTexturedGouroGlassTriangle", 2, true, true, false, nullptr, DrawTexturedGouroGlassTriangle},
    {"TestTriangle", 3, false, false, true, nullptr, nullptr},
    {"TestTrianglePick", 3, false, false, true, nullptr, nullptr, true},
};

// The point a picking round tests: the frame's centre, which most triangles' rows miss.
constexpr tagPOINT kPickPoint{kW / 2, kH / 2};

// The walk splits the 24-bit colour into channels 0x40, 0x60 and 0x80, each choosing a 256-byte
// row of the shade table. The 16-bit colour is itself a row number, so its shades start at entry
// 0x1234 * 32.
constexpr int kColour24 = 0x00406080, kColour16 = 0x1234;

// The memory clobber makes the compiler finish pending stores here, so drawing work cannot be
// moved past the clock reading that follows.
inline void keep_memory() { asm volatile("" ::: "memory"); }

// Frames are made once per size, scene and pixel size and shared by the functions.
inline const std::vector<Tri>& frame_of(SizeClass size, SceneKind kind, int bytes) {
    // Map nodes never move, so a returned reference stays valid while other frames are added.
    // There is no lock around the insertion, so calls must come from one thread at a time.
    static std::map<std::tuple<SizeClass, SceneKind, int>, std::vector<Tri>> made;
    auto [at, fresh] = made.try_emplace({size, kind, bytes});
    // A new key starts with an empty vector, filled here once. The seed depends on the size alone:
    // 1249 for small, 1384 for medium, 11234 for large.
    if (fresh) at->second = make_frame(size, kind, bytes, 1234u + static_cast<unsigned>(size));
    return at->second;
}

struct Round {
    double ours_s = 0, walk_s = 0;
    long covered = 0;  // pixels the walk's spans covered
};

// The buffers and triangles of one function on one frame. The hit test looks at a depth
// buffer that holds the frame; its walk draws the tested row only.
class Comparison {
public:
    Comparison(const Function& f, SizeClass size, SceneKind kind)
        : f_(f), tris_(frame_of(size, kind, f.bytes)),
          target_{kW, kH, f.glass, frame_.colour_bytes(), frame_.depth.data(), frame_.table.data(),
                  frame_.texture_bytes(f.bytes)} {
        // `row_only` is still -1 at this point, so the walk draws whole triangles and leaves the
        // finished frame's depths for the hit test to look at.
        if (f.probe) {
            frame_.clear_depth();
            for (const Tri& t : tris_) walk(t);
        }
        drawn_depth_ = frame_.depth;
    }

    std::size_t triangles() const { return tris_.size(); }

    Round round() {
        using Clock = std::chrono::steady_clock;
        Round r;
        reset();
        const auto t0 = Clock::now();
        for (const Tri& t : tris_) ours(t);
        keep_memory();
        const auto t1 = Clock::now();
        reset();
        const auto t2 = Clock::now();
        for (const Tri& t : tris_) {
            if (f_.probe) target_.row_only = probe_point(t).y;
            r.covered += walk(t);
        }
        keep_memory();
        const auto t3 = Clock::now();
        r.ours_s = std::chrono::duration<double>(t1 - t0).count();
        r.walk_s = std::chrono::duration<double>(t3 - t2).count();
        return r;
    }

private:
    void reset() {
        if (f_.pick) {  // the walk drew the picked row only
            const std::ptrdiff_t row = std::ptrdiff_t{kPickPoint.y} * kW;
            std::copy_n(drawn_depth_.begin() + row, kW, frame_.depth.begin() + row);
        } else if (f_.probe) {
            frame_.depth = drawn_depth_;
        } else {
            frame_.clear_depth();
        }
    }

    // Turns the run-time pixel size and texture flag into template arguments, so the inner loop
    // does not test them. It is const, yet it writes the frame through the pointers in `target_`.
    long walk(const Tri& t) const {
        const int colour = f_.bytes == 2 ? kColour16 : kColour24;
        if (f_.bytes == 2) {
            return f_.textured ? walk_triangle<2, true>(target_, t.pts, t.depths, t.shades, t.tex, colour)
                               : walk_triangle<2, false>(target_, t.pts, t.depths, t.shades, nullptr, colour);
        }
        return f_.textured ? walk_triangle<3, true>(target_, t.pts, t.depths, t.shades, t.tex, colour)
                           : walk_triangle<3, false>(target_, t.pts, t.depths, t.shades, nullptr, colour);
    }

    tagPOINT probe_point(const Tri& t) const { return f_.pick ? kPickPoint : t.probe; }

    void ours(Tri t) {
        const tagRECT vp = frame_.viewport();
        if (f_.probe) {
            hits_ = hits_ + TestTriangle(probe_point(t), vp, 0, nullptr, frame_.zbuf(), t.pts, t.depths);
        } else if (f_.flat) {
            f_.flat(vp, 0, frame_.table.data(), t.shades, frame_.buffer(), f_.bytes == 2 ? kColour16 : kColour24,
                    frame_.zbuf(), t.pts, t.depths);
        } else {
            f_.tex(vp, 0, frame_.table.data(), t.shades, frame_.buffer(), frame_.zbuf(), t.pts, t.tex, t.depths,
                   frame_.texture_of(f_.bytes));
        }
    }

    const Function& f_;
    // Must stay declared before `target_`, which is initialised with pointers into these buffers.
    // Copying a Comparison would leave the copy's target pointing at the original's frame.
    Frame frame_;
    const std::vector<Tri>& tris_;
    WalkTarget target_;
    std::vector<std::int32_t> drawn_depth_;
    volatile int hits_ = 0;
};

}  // namespace vexo::bench
