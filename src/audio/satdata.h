// satdata.h -- step tables of the coded-sample decoder: for each code width, 256 rows of
// 2^width signed steps, row r being the width's bases scaled by r + 1.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int32_t SAT_ROWS = 256;

extern const std::array<int16_t, SAT_ROWS * 2> SatTable1;
extern const std::array<int16_t, SAT_ROWS * 4> SatTable2;
extern const std::array<int16_t, SAT_ROWS * 8> SatTable3;
extern const std::array<int16_t, SAT_ROWS * 16> SatTable4;

// Row r (0..255) of the table for code width 1..4: 2^width steps, code 0 first. Null outside.
const int16_t* SatTableRow(int32_t width, int32_t row);
