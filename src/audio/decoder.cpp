// decoder.cpp -- the coded-sample decoder: one table row per block, each code by shift and mask.
#include "audio/decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "audio/satdata.h"
#include "base/bytes.h"
#include "base/vector_intrinsics.h"

#ifdef ULMAR_X86_VECTORS
#define ULMAR_DECODER_WIDE 1
#endif

namespace {

std::atomic<uint32_t> s_DecodeCalls{0};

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
        uint32_t w = ReadU32(src);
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
            w = ReadU32(src);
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


#ifdef ULMAR_DECODER_WIDE
// ---- Wide decoding: 32 samples per vector step (processors with 512-bit byte and word
// permutes). Two passes over runs of about 2,000 samples that stay in the first-level cache:
//  1. per block, the steps T[c] are looked up 32 codes at a time and stored as 16-bit values
//     where the samples go: the codes' bytes are moved into 16-bit lanes by a byte permute,
//     shifted down to their code, and the row (repeated to 32 entries, so the bits above the
//     code do not matter) is indexed by a word permute;
//  2. the run is turned into samples in place, 256 at a time: transposed inside each 128-bit
//     quarter so that every lane walks 8 consecutive samples, the 32 pieces are summed side by
//     side (d, then s), and each piece then gets the d and s that the pieces before it carry
//     in; the last samples of a run go 32 at a time by running sums across the lanes.
// 16-bit adds wrap exactly as the scalar decoder's, so the output is the same bit for bit.
#define ULMAR_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2")))

// A chunk is the samples of up to 32 codes that one vector step handles: the block's first
// word with some further words (A), or further words only (B), always whole words.
template <int WIDTH>
struct WideLayout : CodeLayout<WIDTH> {
    static constexpr uint32_t A_WORDS = WIDTH == 1 ? 1 : WIDTH == 2 ? 2 : WIDTH == 3 ? 3 : 4;
    static constexpr uint32_t B_WORDS = WIDTH == 1 ? 1 : WIDTH == 2 ? 2 : WIDTH == 3 ? 3 : 4;
};

// Bit position (from the chunk's first byte) of lane l's code.
constexpr uint32_t CodeBitPosition(int width, bool withFirst, uint32_t lane)
{
    const uint32_t first = static_cast<uint32_t>(24 / width);
    const uint32_t further = width == 3 ? 10 : static_cast<uint32_t>(32 / width);
    const uint32_t w = static_cast<uint32_t>(width);
    if (withFirst) {
        if (lane < first)
            return 8 + w * lane;
        lane -= first;
        return 32 + 32 * (lane / further) + w * (lane % further);
    }
    return 32 * (lane / further) + w * (lane % further);
}

struct alignas(64) ChunkPattern {
    uint8_t bytes[64];     // per 16-bit lane: the code's first byte and the one after it
    uint16_t shifts[32];   // per lane: the code's bit within its first byte
};

constexpr ChunkPattern MakeChunkPattern(int width, bool withFirst)
{
    ChunkPattern p{};
    for (uint32_t lane = 0; lane < 32; ++lane) {
        const uint32_t bit = CodeBitPosition(width, withFirst, lane);
        p.bytes[2 * lane] = static_cast<uint8_t>(bit / 8);
        p.bytes[2 * lane + 1] = static_cast<uint8_t>(bit / 8 + 1);
        p.shifts[lane] = static_cast<uint16_t>(bit % 8);
    }
    return p;
}

constexpr ChunkPattern CHUNK_PATTERNS[4][2] = {
    {MakeChunkPattern(1, false), MakeChunkPattern(1, true)},
    {MakeChunkPattern(2, false), MakeChunkPattern(2, true)},
    {MakeChunkPattern(3, false), MakeChunkPattern(3, true)},
    {MakeChunkPattern(4, false), MakeChunkPattern(4, true)},
};

// The largest chunk pattern reads bytes up to 13; loads of 64 bytes are cut at the source's end.
static_assert(CodeBitPosition(3, false, 31) / 8 + 1 < 64);

template <int WIDTH>
ULMAR_WIDE_TARGET inline __m512i WideRow(const int16_t* row)
{
    if constexpr (WIDTH == 4)
        return _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
    else if constexpr (WIDTH == 3)
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    else if constexpr (WIDTH == 2) {
        int64_t v;
        std::memcpy(&v, row, sizeof v);
        return _mm512_set1_epi64(v);
    } else {
        int32_t v;
        std::memcpy(&v, row, sizeof v);
        return _mm512_set1_epi32(v);
    }
}

// Stores the steps of one chunk (count samples) at out; lanes past count are written too
// (the next chunk overwrites them) unless the output ends within 32 samples.
ULMAR_WIDE_TARGET inline void WideChunk(const uint8_t* p, const uint8_t* srcEnd, const ChunkPattern& pattern,
                                        __m512i row, int16_t* out, const int16_t* outEnd)
{
    __m512i bytes;
    if (srcEnd - p >= 64)
        bytes = _mm512_loadu_si512(p);
    else
        bytes = _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, static_cast<uint32_t>(srcEnd - p)), p);
    __m512i codes = _mm512_permutexvar_epi8(_mm512_load_si512(pattern.bytes), bytes);
    codes = _mm512_srlv_epi16(codes, _mm512_load_si512(pattern.shifts));
    const __m512i steps = _mm512_permutexvar_epi16(codes, row);
    if (outEnd - out >= 32)
        _mm512_storeu_si512(out, steps);
    else
        _mm512_mask_storeu_epi16(out, _bzhi_u32(~0u, static_cast<uint32_t>(outEnd - out)), steps);
}

struct alignas(64) LaneIndex {
    uint16_t lanes[32];
};

constexpr LaneIndex MakeLaneBelow()
{
    LaneIndex index{};
    for (uint16_t lane = 1; lane < 32; ++lane)
        index.lanes[lane] = static_cast<uint16_t>(lane - 1);
    return index;
}

constexpr LaneIndex LANE_BELOW = MakeLaneBelow();

// The lanes of v moved up by `lanes` 16-bit places (lanes below filled with 0).
template <int LANES>
ULMAR_WIDE_TARGET inline __m512i ShiftLanesUp(__m512i v)
{
    if constexpr (LANES == 1) {
        return _mm512_maskz_permutexvar_epi16(0xFFFFFFFEu, _mm512_load_si512(LANE_BELOW.lanes), v);
    } else {
        return _mm512_alignr_epi32(v, _mm512_setzero_si512(), 16 - LANES / 2);
    }
}

// Running sum over the 32 lanes: within each 128-bit quarter by byte shifts (which stay inside
// quarters and are cheap), then each quarter gets the totals of the quarters below it, moved
// across by two whole-quarter shifts.
ULMAR_WIDE_TARGET inline __m512i RunningSum(__m512i v)
{
    v = _mm512_add_epi16(v, _mm512_bslli_epi128(v, 2));
    v = _mm512_add_epi16(v, _mm512_bslli_epi128(v, 4));
    v = _mm512_add_epi16(v, _mm512_bslli_epi128(v, 8));
    const __m512i top = _mm512_shuffle_epi8(v, _mm512_set1_epi16(0x0F0E));   // each quarter's total
    __m512i below = _mm512_add_epi16(top, _mm512_alignr_epi32(top, _mm512_setzero_si512(), 12));
    below = _mm512_add_epi16(below, _mm512_alignr_epi32(below, _mm512_setzero_si512(), 8));
    return _mm512_add_epi16(v, _mm512_sub_epi16(below, top));
}

// Transposes, inside each 128-bit quarter, the 8 x 8 matrix of 16-bit lanes that the quarter
// holds across v0..v7: afterwards lane k of vi holds what lane i of vk held.
#define ULMAR_TRANSPOSE_QUARTERS(v0, v1, v2, v3, v4, v5, v6, v7)                                  \
    do {                                                                                          \
        const __m512i b0 = _mm512_unpacklo_epi16(v0, v1), b1 = _mm512_unpackhi_epi16(v0, v1);      \
        const __m512i b2 = _mm512_unpacklo_epi16(v2, v3), b3 = _mm512_unpackhi_epi16(v2, v3);      \
        const __m512i b4 = _mm512_unpacklo_epi16(v4, v5), b5 = _mm512_unpackhi_epi16(v4, v5);      \
        const __m512i b6 = _mm512_unpacklo_epi16(v6, v7), b7 = _mm512_unpackhi_epi16(v6, v7);      \
        const __m512i c0 = _mm512_unpacklo_epi32(b0, b2), c1 = _mm512_unpackhi_epi32(b0, b2);      \
        const __m512i c2 = _mm512_unpacklo_epi32(b1, b3), c3 = _mm512_unpackhi_epi32(b1, b3);      \
        const __m512i c4 = _mm512_unpacklo_epi32(b4, b6), c5 = _mm512_unpackhi_epi32(b4, b6);      \
        const __m512i c6 = _mm512_unpacklo_epi32(b5, b7), c7 = _mm512_unpackhi_epi32(b5, b7);      \
        v0 = _mm512_unpacklo_epi64(c0, c4), v1 = _mm512_unpackhi_epi64(c0, c4);                    \
        v2 = _mm512_unpacklo_epi64(c1, c5), v3 = _mm512_unpackhi_epi64(c1, c5);                    \
        v4 = _mm512_unpacklo_epi64(c2, c6), v5 = _mm512_unpackhi_epi64(c2, c6);                    \
        v6 = _mm512_unpacklo_epi64(c3, c7), v7 = _mm512_unpackhi_epi64(c3, c7);                    \
    } while (0)

constexpr LaneIndex MakePieceOrder(bool toTime)
{
    LaneIndex index{};
    for (uint16_t q = 0; q < 4; ++q)
        for (uint16_t k = 0; k < 8; ++k) {
            const uint16_t lane = static_cast<uint16_t>(8 * q + k);
            const uint16_t piece = static_cast<uint16_t>(4 * k + q);
            if (toTime)
                index.lanes[piece] = lane;
            else
                index.lanes[lane] = piece;
        }
    return index;
}

// After the transpose, lane 8q + k (quarter q, lane k) runs through the 8 samples that start at
// 32k + 8q: piece 4k + q of the 32 pieces of 8 in time order.
constexpr LaneIndex PIECES_IN_TIME = MakePieceOrder(true);
constexpr LaneIndex PIECES_IN_LANES = MakePieceOrder(false);

// 256 steps at x turned into samples in place: the 32 pieces of 8 are summed side by side in
// the lanes (from d = s = 0), then each piece gets what the pieces before it carry in: d_in,
// and s_in + (i + 1) d_in at its i-th sample. dv and sv carry d and s (in every lane).
ULMAR_WIDE_TARGET inline void GroupSums(int16_t* x, __m512i& dv, __m512i& sv)
{
    __m512i v0 = _mm512_loadu_si512(x), v1 = _mm512_loadu_si512(x + 32);
    __m512i v2 = _mm512_loadu_si512(x + 64), v3 = _mm512_loadu_si512(x + 96);
    __m512i v4 = _mm512_loadu_si512(x + 128), v5 = _mm512_loadu_si512(x + 160);
    __m512i v6 = _mm512_loadu_si512(x + 192), v7 = _mm512_loadu_si512(x + 224);
    ULMAR_TRANSPOSE_QUARTERS(v0, v1, v2, v3, v4, v5, v6, v7);
    __m512i d = v0;
    __m512i s = v0;
    v0 = s;
#define ULMAR_PIECE_STEP(v) d = _mm512_add_epi16(d, v), s = _mm512_add_epi16(s, d), v = s
    ULMAR_PIECE_STEP(v1);
    ULMAR_PIECE_STEP(v2);
    ULMAR_PIECE_STEP(v3);
    ULMAR_PIECE_STEP(v4);
    ULMAR_PIECE_STEP(v5);
    ULMAR_PIECE_STEP(v6);
    ULMAR_PIECE_STEP(v7);
#undef ULMAR_PIECE_STEP
    const __m512i inTime = _mm512_load_si512(PIECES_IN_TIME.lanes);
    const __m512i inLanes = _mm512_load_si512(PIECES_IN_LANES.lanes);
    const __m512i last = _mm512_set1_epi16(31);
    const __m512i dt = _mm512_permutexvar_epi16(inTime, d);
    const __m512i st = _mm512_permutexvar_epi16(inTime, s);
    const __m512i dUpTo = _mm512_add_epi16(RunningSum(dt), dv);                 // d after each piece
    const __m512i dIn = _mm512_sub_epi16(dUpTo, dt);                             // d before it
    const __m512i grow = _mm512_add_epi16(_mm512_slli_epi16(dIn, 3), st);       // s gained in it
    const __m512i sUpTo = _mm512_add_epi16(RunningSum(grow), sv);
    const __m512i sIn = _mm512_sub_epi16(sUpTo, grow);
    dv = _mm512_permutexvar_epi16(last, dUpTo);
    sv = _mm512_permutexvar_epi16(last, sUpTo);
    const __m512i dInLanes = _mm512_permutexvar_epi16(inLanes, dIn);
    __m512i add = _mm512_add_epi16(_mm512_permutexvar_epi16(inLanes, sIn), dInLanes);
#define ULMAR_PIECE_CARRY(v) v = _mm512_add_epi16(v, add), add = _mm512_add_epi16(add, dInLanes)
    ULMAR_PIECE_CARRY(v0);
    ULMAR_PIECE_CARRY(v1);
    ULMAR_PIECE_CARRY(v2);
    ULMAR_PIECE_CARRY(v3);
    ULMAR_PIECE_CARRY(v4);
    ULMAR_PIECE_CARRY(v5);
    ULMAR_PIECE_CARRY(v6);
    ULMAR_PIECE_CARRY(v7);
#undef ULMAR_PIECE_CARRY
    ULMAR_TRANSPOSE_QUARTERS(v0, v1, v2, v3, v4, v5, v6, v7);
    _mm512_storeu_si512(x, v0);
    _mm512_storeu_si512(x + 32, v1);
    _mm512_storeu_si512(x + 64, v2);
    _mm512_storeu_si512(x + 96, v3);
    _mm512_storeu_si512(x + 128, v4);
    _mm512_storeu_si512(x + 160, v5);
    _mm512_storeu_si512(x + 192, v6);
    _mm512_storeu_si512(x + 224, v7);
}

// Turns count steps at x into samples in place, carrying d and s. With P1 the running sum of
// the steps and P2 that of P1, lane j (0..31) gets d + P1[j] and s + (j + 1) d + P2[j]: the
// carries pass from one 32 samples to the next by adds alone, off the permutes' path.
struct alignas(64) LaneCounts {
    uint16_t lanes[32];
};

constexpr LaneCounts MakeLaneCounts()
{
    LaneCounts counts{};
    for (uint16_t lane = 0; lane < 32; ++lane)
        counts.lanes[lane] = static_cast<uint16_t>(lane + 1);
    return counts;
}

constexpr LaneCounts LANE_COUNTS = MakeLaneCounts();

ULMAR_WIDE_TARGET void WideSums(int16_t* x, uint32_t count, uint32_t& s, uint32_t& d)
{
    __m512i dv = _mm512_set1_epi16(static_cast<int16_t>(d));
    __m512i sv = _mm512_set1_epi16(static_cast<int16_t>(s));
    const __m512i counts = _mm512_load_si512(LANE_COUNTS.lanes);
    const __m512i last = _mm512_set1_epi16(31);
    uint32_t i = 0;
    for (; i + 256 <= count; i += 256)
        GroupSums(x + i, dv, sv);
    for (; i + 32 <= count; i += 32) {
        const __m512i p1 = RunningSum(_mm512_loadu_si512(x + i));
        const __m512i p2 = RunningSum(p1);
        const __m512i sl = _mm512_add_epi16(_mm512_add_epi16(p2, sv), _mm512_mullo_epi16(counts, dv));
        _mm512_storeu_si512(x + i, sl);
        sv = _mm512_add_epi16(_mm512_add_epi16(sv, _mm512_slli_epi16(dv, 5)),
                              _mm512_permutexvar_epi16(last, p2));
        dv = _mm512_add_epi16(dv, _mm512_permutexvar_epi16(last, p1));
    }
    if (i < count) {
        const __mmask32 mask = _bzhi_u32(~0u, count - i);
        const __m512i p1 = RunningSum(_mm512_maskz_loadu_epi16(mask, x + i));
        const __m512i p2 = RunningSum(p1);
        const __m512i sl = _mm512_add_epi16(_mm512_add_epi16(p2, sv), _mm512_mullo_epi16(counts, dv));
        _mm512_mask_storeu_epi16(x + i, mask, sl);
        const __m512i at = _mm512_set1_epi16(static_cast<int16_t>(count - i - 1));
        sv = _mm512_permutexvar_epi16(at, sl);
        dv = _mm512_add_epi16(dv, _mm512_permutexvar_epi16(at, p1));
    }
    d = static_cast<uint16_t>(_mm_extract_epi16(_mm512_castsi512_si128(dv), 0));
    s = static_cast<uint16_t>(_mm_extract_epi16(_mm512_castsi512_si128(sv), 0));
}

constexpr uint32_t WIDE_RUN = 2048;   // samples per pass pair: well inside the first-level cache

// One-word blocks of 2-, 3- and 4-bit codes hold 12, 8 and 6 samples: a vector step takes
// several blocks (GROUP_BLOCKS) at once. Their rows sit side by side in a 32- or 64-entry table
// and each lane's code gets its block's place in it (block x 2^width) above the code bits.
template <int WIDTH>
struct GroupLayout {
    static constexpr uint32_t SAMPLES = 24 / WIDTH;                    // per block
    static constexpr uint32_t GROUP_BLOCKS = WIDTH == 2 ? 2 : 4;
    static constexpr uint32_t GROUP_SAMPLES = SAMPLES * GROUP_BLOCKS;   // 24, 32, 24
};

struct alignas(64) GroupPattern {
    uint8_t bytes[64];
    uint16_t shifts[32];
    uint16_t places[32];   // the lane's block x 2^width
};

constexpr GroupPattern MakeGroupPattern(int width)
{
    GroupPattern p{};
    const uint32_t samples = static_cast<uint32_t>(24 / width);
    for (uint32_t lane = 0; lane < 32; ++lane) {
        const uint32_t block = std::min<uint32_t>(lane / samples, width == 2 ? 1 : 3);
        const uint32_t bit = 32 * block + 8 + static_cast<uint32_t>(width) * (lane - block * samples);
        const uint32_t byte = std::min<uint32_t>(bit / 8, 15);
        p.bytes[2 * lane] = static_cast<uint8_t>(byte);
        p.bytes[2 * lane + 1] = static_cast<uint8_t>(byte + 1);
        p.shifts[lane] = static_cast<uint16_t>(bit % 8);
        p.places[lane] = static_cast<uint16_t>(block << width);
    }
    return p;
}

constexpr GroupPattern GROUP_PATTERNS[3] = {MakeGroupPattern(2), MakeGroupPattern(3), MakeGroupPattern(4)};

// Steps of GROUP_BLOCKS one-word blocks at src into out (GROUP_SAMPLES of them; the store may
// run 8 lanes further, so the caller leaves room or ends with the block-by-block path).
template <int WIDTH>
ULMAR_WIDE_TARGET inline void WideGroup(const uint8_t* src, const int16_t* table, int16_t* out)
{
    const GroupPattern& pattern = GROUP_PATTERNS[WIDTH - 2];
    const __m512i bytes = _mm512_zextsi128_si512(
        WIDTH == 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))
                   : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    __m512i codes = _mm512_permutexvar_epi8(_mm512_load_si512(pattern.bytes), bytes);
    codes = _mm512_srlv_epi16(codes, _mm512_load_si512(pattern.shifts));
    // (codes & (2^width - 1)) | places
    codes = _mm512_ternarylogic_epi32(codes, _mm512_set1_epi16((1 << WIDTH) - 1),
                                      _mm512_load_si512(pattern.places), 0xEA);
    auto row = [&](uint32_t block) { return table + src[4 * block] * (1u << WIDTH); };
    __m512i steps;
    if constexpr (WIDTH == 4) {
        const __m512i low = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row(0)))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row(1))), 1);
        const __m512i high = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row(2)))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row(3))), 1);
        steps = _mm512_permutex2var_epi16(low, codes, high);
    } else if constexpr (WIDTH == 3) {
        __m512i rows = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row(0))));
        rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row(1))), 1);
        rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row(2))), 2);
        rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row(3))), 3);
        steps = _mm512_permutexvar_epi16(codes, rows);
    } else {
        int64_t r0, r1;
        std::memcpy(&r0, row(0), sizeof r0);
        std::memcpy(&r1, row(1), sizeof r1);
        steps = _mm512_permutexvar_epi16(codes, _mm512_zextsi128_si512(_mm_set_epi64x(r1, r0)));
    }
    _mm512_storeu_si512(out, steps);
}

template <int WIDTH>
ULMAR_WIDE_TARGET void DecodeBlocksWide(SampleDecodeState& st, const int16_t* table)
{
    using L = WideLayout<WIDTH>;
    const ChunkPattern& first = CHUNK_PATTERNS[WIDTH - 1][1];
    const ChunkPattern& further = CHUNK_PATTERNS[WIDTH - 1][0];
    const uint32_t w = st.wordsPerBlock;
    const uint8_t* src = st.source;
    const uint8_t* const srcEnd = src + static_cast<size_t>(st.blockCount) * w * 4;
    int16_t* dst = st.destination;
    int16_t* const dstEnd = dst + static_cast<size_t>(st.blockCount) * SamplesPerBlock(WIDTH, w);
    uint32_t s = st.s;
    uint32_t d = st.d;
    const uint32_t firstWords = std::min(w, L::A_WORDS);
    const uint32_t firstCount = L::FIRST + L::FURTHER * (firstWords - 1);
    int16_t* run = dst;
    uint32_t b = 0;
    if constexpr (WIDTH >= 2) {
        using G = GroupLayout<WIDTH>;
        if (w == 1) {
            // Whole groups while the store's 32 lanes stay inside the output.
            for (; b + G::GROUP_BLOCKS <= st.blockCount && dstEnd - dst >= 32; b += G::GROUP_BLOCKS) {
                WideGroup<WIDTH>(src, table, dst);
                src += 4 * G::GROUP_BLOCKS;
                dst += G::GROUP_SAMPLES;
                if (static_cast<uint32_t>(dst - run) >= WIDE_RUN) {
                    WideSums(run, static_cast<uint32_t>(dst - run), s, d);
                    run = dst;
                }
            }
        }
    }
    for (; b < st.blockCount; ++b) {
        const __m512i row = WideRow<WIDTH>(table + src[0] * (1u << WIDTH));
        WideChunk(src, srcEnd, first, row, dst, dstEnd);
        dst += firstCount;
        src += firstWords * 4;
        for (uint32_t left = w - firstWords; left > 0;) {
            const uint32_t words = std::min(left, L::B_WORDS);
            WideChunk(src, srcEnd, further, row, dst, dstEnd);
            dst += L::FURTHER * words;
            src += words * 4;
            left -= words;
        }
        if (static_cast<uint32_t>(dst - run) >= WIDE_RUN) {
            WideSums(run, static_cast<uint32_t>(dst - run), s, d);
            run = dst;
        }
    }
    if (dst != run)
        WideSums(run, static_cast<uint32_t>(dst - run), s, d);
    st.source = src;
    st.destination = dst;
    st.s = static_cast<uint16_t>(s);
    st.d = static_cast<uint16_t>(d);
}

bool WideDecoderUsable()
{
    static const bool usable = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
    return usable;
}
#endif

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

void DecodeSampleWordByWord(SampleDecodeState* state);

void DecodeSample(SampleDecodeState* state)
{
    s_DecodeCalls.fetch_add(1, std::memory_order_relaxed);
    if (!state || state->wordsPerBlock == 0)
        return;
#ifdef ULMAR_DECODER_WIDE
    if (WideDecoderUsable()) {
        switch (CodeWidthOf(state->codeBits)) {
        case 1: DecodeBlocksWide<1>(*state, SatTable1.data()); break;
        case 2: DecodeBlocksWide<2>(*state, SatTable2.data()); break;
        case 4: DecodeBlocksWide<4>(*state, SatTable4.data()); break;
        default: DecodeBlocksWide<3>(*state, SatTable3.data()); break;
        }
        return;
    }
#endif
    DecodeSampleWordByWord(state);
}

// The decoder for processors without the wide permutes (and the tests' second opinion): one
// code at a time.
void DecodeSampleWordByWord(SampleDecodeState* state)
{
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
