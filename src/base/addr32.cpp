// addr32.cpp -- the one checked conversion of a pointer into a 32-bit address.
#include "base/addr32.h"

#include <cstdio>
#include <cstdlib>

uint32_t Addr32(const void* p)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (address > 0xFFFFFFFFu) {
        // A truncated address would point somewhere else entirely: stop rather than corrupt.
        std::fprintf(stderr, "Addr32: address %p does not fit in 32 bits\n", p);
        std::fflush(stderr);
        std::abort();
    }
    return static_cast<uint32_t>(address);
}
