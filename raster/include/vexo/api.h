// Export macro and the small Windows records the raster interface uses.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#if defined(VEXO_MAIN_BUILD)
#define VEXO_API __declspec(dllexport)
#else
#define VEXO_API __declspec(dllimport)
#endif
#else
#define VEXO_API __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
#include <windows.h>  // tagRECT, tagPOINT
#else
// The Windows RECT and POINT records: signed 32-bit members.
struct tagRECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
struct tagPOINT {
    std::int32_t x;
    std::int32_t y;
};
#endif

// One 24-bit pixel or texel: blue, green, red. Arrays of it step by 3 bytes.
struct _COLOR {
    std::uint8_t b;
    std::uint8_t g;
    std::uint8_t r;
};
static_assert(sizeof(_COLOR) == 3);
static_assert(sizeof(tagRECT) == 16 && sizeof(tagPOINT) == 8);
