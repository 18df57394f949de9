// vector_intrinsics.h -- the processor's vector instructions, for the routines that choose a wide
// path at run time. On x86-64 (GCC or clang) it includes them and defines ULMAR_X86_VECTORS; the
// routines that use them carry their own target attributes and keep a plain path for other
// processors.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
// Some of the compiler's vector intrinsics start from a deliberately undefined register, which
// its own uninitialised-value warnings report where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define ULMAR_X86_VECTORS 1
#endif
