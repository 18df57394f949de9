// bytes.h -- little-endian words of stored bytes, read and written at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

inline int32_t ReadI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline int16_t ReadI16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void PutI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

inline void PutI16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

inline void PutF32(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
