// bytes.h -- the words of the tables and records the program hands a driver, read at any
// alignment in the host's order (the program writes them in its own). Named apart from the
// program's own readers, which the test programs link beside a driver's code.
#pragma once

#include <stdint.h>
#include <string.h>

inline uint32_t DriverReadU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline int16_t DriverReadI16(const uint8_t* p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

inline float DriverReadF32(const uint8_t* p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}
