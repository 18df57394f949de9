// satdata.cpp -- the decoder's step tables, built at compile time from the per-width bases.
#include "audio/satdata.h"

#include <cstddef>

namespace {

constexpr double BASES1[2] = {-32.2265625, 32.2265625};
constexpr double BASES2[4] = {-45.8984375, -9.9140625, 9.9140625, 45.8984375};
constexpr double BASES3[8] = {-63.4765625, -32.5, -13.7109375, -4.0625,
                              4.0625,      13.7109375, 32.5, 63.4765625};
// The middle of the 4-bit bases is deliberately uneven (0.758 and 2.558 around zero).
constexpr double BASES4[16] = {-94.7265625, -69.0557,   -48.5,      -32.4912,
                               -20.4609375, -11.8409,   -6.0625,    0.7578125,
                               2.55765,     6.0625,     11.8409,    20.4609375,
                               32.4912,     48.5,       69.0557,    94.7265625};

// Entry c of row r: the double product base[c] x (r + 1), truncated toward zero.
template <std::size_t CODES>
constexpr std::array<int16_t, SAT_ROWS * CODES> BuildTable(const double (&bases)[CODES])
{
    std::array<int16_t, SAT_ROWS * CODES> table{};
    for (int32_t r = 0; r < SAT_ROWS; ++r)
        for (std::size_t c = 0; c < CODES; ++c)
            table[static_cast<std::size_t>(r) * CODES + c] =
                static_cast<int16_t>(bases[c] * static_cast<double>(r + 1));
    return table;
}

} // namespace

constinit const std::array<int16_t, SAT_ROWS * 2> SatTable1 = BuildTable(BASES1);
constinit const std::array<int16_t, SAT_ROWS * 4> SatTable2 = BuildTable(BASES2);
constinit const std::array<int16_t, SAT_ROWS * 8> SatTable3 = BuildTable(BASES3);
constinit const std::array<int16_t, SAT_ROWS * 16> SatTable4 = BuildTable(BASES4);

const int16_t* SatTableRow(int32_t width, int32_t row)
{
    if (row < 0 || row >= SAT_ROWS)
        return nullptr;
    switch (width) {
    case 1: return SatTable1.data() + row * 2;
    case 2: return SatTable2.data() + row * 4;
    case 3: return SatTable3.data() + row * 8;
    case 4: return SatTable4.data() + row * 16;
    default: return nullptr;
    }
}
