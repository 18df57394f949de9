// addr32.h -- the one checked conversion of a pointer into a 32-bit address.
#pragma once

#include <cstdint>

// The console memory and the program's static data lie below 4 GB, so a 32-bit word (a display
// list operand, a field of a stored record) can hold their addresses. Any other pointer stops
// the program with "Addr32: address %p does not fit in 32 bits".
uint32_t Addr32(const void* p);
