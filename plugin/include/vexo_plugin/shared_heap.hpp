// The one allocator shared by the host and every plug-in for arrays whose ownership
// crosses the boundary: get answers (host allocates, plug-in frees) and the blocks an
// animation record points to (plug-in allocates, host frees).
//
// On Windows it is the process heap, which every module reaches whatever C runtime it
// was linked with; elsewhere all modules share the one C runtime's malloc/free.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace vexo {

// Null on failure. A zero size yields a block that shared_free accepts.
inline void* shared_alloc(std::size_t bytes) {
#ifdef _WIN32
    return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
#else
    return std::malloc(bytes == 0 ? 1 : bytes);
#endif
}

// `block` (from shared_alloc) resized to `bytes`, its contents kept up to the smaller
// size; large blocks move by remapping rather than copying. Null on failure, `block`
// then left as it was.
inline void* shared_realloc(void* block, std::size_t bytes) {
#ifdef _WIN32
    return HeapReAlloc(GetProcessHeap(), 0, block, bytes == 0 ? 1 : bytes);
#else
    return std::realloc(block, bytes == 0 ? 1 : bytes);
#endif
}

// Null is accepted and ignored.
inline void shared_free(void* block) {
    if (block == nullptr) return;
#ifdef _WIN32
    HeapFree(GetProcessHeap(), 0, block);
#else
    std::free(block);
#endif
}

}  // namespace vexo
