// decoder.cpp -- the coded-sample decoder: one table row per block, each code by shift and mask.
#include "audio/decoder.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "audio/satdata.h"

namespace {

std::atomic<uint32_t> s_DecodeCalls{0};

inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap32(w);
    return w;
}

// The first word of a block carries the row in bits 0-7 and 24 bits of codes; every further
// word carries 32 bits of codes (3-bit codes use 30 of them: 10 codes, bits 30-31 unread).
template <int WIDTH>
struct CodeLayout {
    static constexpr int FIRST = 24 / WIDTH;
    static constexpr int FURTHER = 32 / WIDTH;
    static constexpr uint32_t MASK = (1u << WIDTH) - 1u;
};

// s and d are kept in 32 bits: only their low 16 bits are ever stored, and the low 16 bits of
// a sum depend only on the low 16 bits of its terms, so this equals adding modulo 2^16.
template <int WIDTH>
void DecodeBlocks(SampleDecodeState& st, const int16_t* table)
{
    using L = CodeLayout<WIDTH>;
    const uint8_t* src = st.source;
    int16_t* dst = st.destination;
    uint32_t s = st.s;
    uint32_t d = st.d;
    const uint32_t further = st.wordsPerBlock > 0 ? st.wordsPerBlock - 1 : 0;
    for (uint32_t b = 0; b < st.blockCount; ++b) {
        uint32_t w = LoadWord(src);
        src += 4;
        const int16_t* row = table + (w & 0xFFu) * (1u << WIDTH);
        w >>= 8;
        for (int i = 0; i < L::FIRST; ++i) {
            d += static_cast<uint32_t>(row[w & L::MASK]);
            s += d;
            *dst++ = static_cast<int16_t>(s);
            w >>= WIDTH;
        }
        for (uint32_t k = 0; k < further; ++k) {
            w = LoadWord(src);
            src += 4;
            for (int i = 0; i < L::FURTHER; ++i) {
                d += static_cast<uint32_t>(row[w & L::MASK]);
                s += d;
                *dst++ = static_cast<int16_t>(s);
                w >>= WIDTH;
            }
        }
    }
    st.source = src;
    st.destination = dst;
    st.s = static_cast<uint16_t>(s);
    st.d = static_cast<uint16_t>(d);
}

} // namespace

int32_t CodeWidthOf(uint32_t codeBits)
{
    return codeBits == 1 || codeBits == 2 || codeBits == 4 ? static_cast<int32_t>(codeBits) : 3;
}

uint32_t SamplesPerBlock(int32_t width, uint32_t wordsPerBlock)
{
    if (wordsPerBlock == 0)
        return 0;
    switch (width) {
    case 1: return 24 + 32 * (wordsPerBlock - 1);
    case 2: return 12 + 16 * (wordsPerBlock - 1);
    case 3: return 8 + 10 * (wordsPerBlock - 1);
    case 4: return 6 + 8 * (wordsPerBlock - 1);
    default: return 0;
    }
}

void DecodeSample(SampleDecodeState* state)
{
    s_DecodeCalls.fetch_add(1, std::memory_order_relaxed);
    if (!state || state->wordsPerBlock == 0)
        return;
    switch (CodeWidthOf(state->codeBits)) {
    case 1: DecodeBlocks<1>(*state, SatTable1.data()); break;
    case 2: DecodeBlocks<2>(*state, SatTable2.data()); break;
    case 4: DecodeBlocks<4>(*state, SatTable4.data()); break;
    default: DecodeBlocks<3>(*state, SatTable3.data()); break;
    }
}

uint32_t DecodeSampleCallCount()
{
    return s_DecodeCalls.load(std::memory_order_relaxed);
}
