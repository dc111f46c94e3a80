// Invariant checks of the fuzz targets: a broken invariant is reported like a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

// Aborts (so libFuzzer keeps the input) when a parsed model breaks an invariant that every
// consumer of it relies on. Active in every build type, unlike assert.
#define FUZZ_REQUIRE(condition)                                                                      \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)
