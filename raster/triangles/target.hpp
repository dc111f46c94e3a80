// The instruction sets of the kernels chosen at run time, switched on for the rest of the
// file that begins one and off again where it ends (span_level.cpp checks at run time that
// the CPU has the same sets).
#pragma once

#if defined(__clang__)
#define VEXO_TARGET_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VEXO_TARGET_BEGIN_AVX512 \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512vl,avx512vbmi,bmi2\"))), apply_to = function)")
#define VEXO_TARGET_END _Pragma("clang attribute pop")
#else
#define VEXO_TARGET_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VEXO_TARGET_BEGIN_AVX512 \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512vl,avx512vbmi,bmi2\")")
#define VEXO_TARGET_END _Pragma("GCC pop_options")
#endif
