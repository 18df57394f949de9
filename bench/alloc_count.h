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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
