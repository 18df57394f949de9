// alloc_count.h -- counts the allocations of a benchmark program: include it in exactly one file
// of the program; g_BenchAllocations then rises by one for every operator new.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<int64_t> g_BenchAllocations{0};

void* operator new(size_t size)
{
    g_BenchAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Where g++ 12 inlines this delete into code that frees a block of the operator new above, it
// reports the free() as releasing operator new's memory with the wrong function, though that
// operator new took the block from malloc: a known false positive of the compiler, silenced for
// this one line. The sized delete hands its block to this one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
#pragma GCC diagnostic pop
void operator delete(void* p, size_t) noexcept { operator delete(p); }
