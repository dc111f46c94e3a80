// 16.16 fixed-point values: depths and their per-step increments.
#pragma once

#include <cstdint>

namespace vexo::raster {

// Saturates above 32767 and below -32768 (NaN counts as below) and rounds halves away
// from zero; everything that stores a depth uses this one conversion.
inline std::int32_t to_fixed16(float v) {
    if (v > 32767.0f) return INT32_MAX;
    if (!(v >= -32768.0f)) return INT32_MIN;
    // In double the scaling and the half are exact, so no tie is rounded twice.
    const double scaled = static_cast<double>(v) * 65536.0;
    return static_cast<std::int32_t>(v >= 0.0f ? scaled + 0.5 : scaled - 0.5);
}

// Wrapping addition: signed overflow would be undefined, so step in unsigned arithmetic.
inline std::int32_t fixed_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace vexo::raster
