// What every AVX-512 kernel file includes first, before it begins its target
// (VEXO_TARGET_BEGIN_AVX512): the intrinsics, the kernel interface and the target switch.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined vector. Set
// before they are read, for the rest of the including file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include "triangles/spans.hpp"
#include "triangles/target.hpp"
