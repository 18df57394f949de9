// rnc.cpp -- RNC unpacking: header checks, CRC-16, and the unpackers of the published RNC
// ProPack methods 1 (canonical codes over 16-bit words) and 2 (bits in single bytes). Every read
// and write is bounded. The decoders take bits from a 64-bit buffer, decode a value (code and
// extra bits) with one table look-up, and copy matches 8 or 16 bytes at a time where the output
// has room; bounds are tested once per step instead of once per byte.
#include "data/rnc.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/bytes.h"
#include "base/vector_intrinsics.h"

#ifdef ULMAR_X86_VECTORS
#include <cpuid.h>
#define ULMAR_RNC_WIDE_CRC 1
#endif

namespace {

constexpr uint8_t RNC_SIGNATURE[3] = {0x52, 0x4E, 0x43};

// Eight bytes as a little-endian number.
inline uint64_t ReadLe64(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | p[i];
        return v;
    }
}

// ---- CRC-16, sixteen bytes per step ---------------------------------------------------------
constexpr int CRC_SLICES = 16;

struct CrcTables {
    uint16_t t[CRC_SLICES][256];
};

constexpr CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        tables.t[0][i] = uint16_t(crc);
    }
    for (int k = 1; k < CRC_SLICES; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = uint16_t((prev >> 8) ^ tables.t[0][prev & 0xFF]);
        }
    return tables;
}

constexpr CrcTables g_CrcTables = MakeCrcTables();

uint32_t CrcBytes(uint32_t crc, const uint8_t* data, size_t len)
{
    const auto& t = g_CrcTables.t;
    while (len >= 16) {
        crc = t[15][(data[0] ^ crc) & 0xFF] ^ t[14][(data[1] ^ crc >> 8) & 0xFF] ^
              t[13][data[2]] ^ t[12][data[3]] ^ t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^
              t[8][data[7]] ^ t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^
              t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]];
        data += 16;
        len -= 16;
    }
    while (len-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF];
    return crc;
}

#ifdef ULMAR_RNC_WIDE_CRC
// ---- CRC-16 by carry-less multiplication, 64 or 256 bytes per step --------------------------
// With a start value of 0 the CRC of a message depends only on the message as a polynomial
// modulo the generator x^16 + x^15 + x^2 + 1. So 64 bytes are kept as four 128-bit parts, and
// each step multiplies them by x^512 (each part's two halves by x^576 and x^512, reduced modulo
// the generator first, which keeps the products within 128 bits) and adds the next 64 bytes:
// the parts stay congruent to everything read so far. Their 64 bytes, then the bytes left over,
// go through the table CRC at the end. The format's bit order is reflected: the first byte's
// lowest bit is the highest power, so a product of two reflected 64-bit halves reads as one
// power of x too high, which the constants take back with one power less.
constexpr uint64_t ReflectedPowerOfX(uint32_t n)
{
    uint32_t r = 1;   // x^n modulo the generator, normal bit order
    for (uint32_t i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000u)
            r ^= 0x18005u;
    }
    uint64_t reflected = 0;   // coefficient of x^m at bit 63 - m
    for (uint32_t m = 0; m < 16; ++m)
        if (r >> m & 1u)
            reflected |= uint64_t(1) << (63 - m);
    return reflected;
}

constexpr uint64_t FOLD_FIRST_HALF = ReflectedPowerOfX(512 + 64 - 1);   // a part's first 8 bytes
constexpr uint64_t FOLD_SECOND_HALF = ReflectedPowerOfX(512 - 1);       // its last 8 bytes
constexpr uint64_t FOLD4_FIRST_HALF = ReflectedPowerOfX(2048 + 64 - 1); // the same, 256 bytes on
constexpr uint64_t FOLD4_SECOND_HALF = ReflectedPowerOfX(2048 - 1);

// parts times the power of x that fold holds, plus next: all four 128-bit parts at once.
__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i Fold(__m512i parts, __m512i fold,
                                                                   __m512i next)
{
    const __m512i first = _mm512_clmulepi64_epi128(parts, fold, 0x00);
    const __m512i second = _mm512_clmulepi64_epi128(parts, fold, 0x11);
    return _mm512_ternarylogic_epi64(first, second, next, 0x96);   // xor of the three
}

// Long blocks go 256 bytes per step in four independent sums (so the multiplications overlap
// instead of waiting on each other): sum j holds the 64-byte pieces j, j + 4, j + 8, ..., each
// step multiplying by x^2048. Then the four become one, sum 0 first (times x^512 before the next
// is added), and 64-byte steps take the rest.
__attribute__((target("avx512f,vpclmulqdq"))) uint32_t CrcWide(const uint8_t* data, size_t len)
{
    const __m512i fold = _mm512_set_epi64(FOLD_SECOND_HALF, FOLD_FIRST_HALF, FOLD_SECOND_HALF,
                                          FOLD_FIRST_HALF, FOLD_SECOND_HALF, FOLD_FIRST_HALF,
                                          FOLD_SECOND_HALF, FOLD_FIRST_HALF);
    __m512i parts = _mm512_loadu_si512(data);
    size_t at = 64;
    if (len >= 512) {
        const __m512i fold4 = _mm512_set_epi64(FOLD4_SECOND_HALF, FOLD4_FIRST_HALF,
                                               FOLD4_SECOND_HALF, FOLD4_FIRST_HALF,
                                               FOLD4_SECOND_HALF, FOLD4_FIRST_HALF,
                                               FOLD4_SECOND_HALF, FOLD4_FIRST_HALF);
        __m512i sum1 = _mm512_loadu_si512(data + 64);
        __m512i sum2 = _mm512_loadu_si512(data + 128);
        __m512i sum3 = _mm512_loadu_si512(data + 192);
        for (at = 256; len - at >= 256; at += 256) {
            parts = Fold(parts, fold4, _mm512_loadu_si512(data + at));
            sum1 = Fold(sum1, fold4, _mm512_loadu_si512(data + at + 64));
            sum2 = Fold(sum2, fold4, _mm512_loadu_si512(data + at + 128));
            sum3 = Fold(sum3, fold4, _mm512_loadu_si512(data + at + 192));
        }
        parts = Fold(Fold(Fold(parts, fold, sum1), fold, sum2), fold, sum3);
    }
    for (; len - at >= 64; at += 64)
        parts = Fold(parts, fold, _mm512_loadu_si512(data + at));
    uint8_t kept[64];
    _mm512_storeu_si512(kept, parts);
    return CrcBytes(CrcBytes(0, kept, sizeof kept), data + at, len - at);
}

bool WideCrcUsable()
{
    static const bool usable = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return usable;
}
#endif

// ---- Match copies --------------------------------------------------------------------------
inline void WriteLe64(uint8_t* p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (int i = 0; i < 8; ++i, v >>= 8)
            p[i] = uint8_t(v);
    }
}

// Distances under 8: the match is the distance's bytes over and over, so 8 of them are made
// once (the bytes masked out of one load, spread by a multiplication) and stored every `step`
// bytes, the largest multiple of the distance up to 8. Entry 8 stands for every distance from 8
// on: the whole load, stored every 8 bytes.
struct ShortPattern {
    uint64_t mask;
    uint64_t spread;
    uint8_t step;
};

constexpr std::array<ShortPattern, 9> MakeShortPatterns()
{
    std::array<ShortPattern, 9> patterns{};
    for (uint32_t d = 1; d < 8; ++d) {
        uint64_t spread = 0;
        for (uint32_t at = 0; at < 8; at += d)
            spread |= uint64_t(1) << (8 * at);
        patterns[d] = ShortPattern{(uint64_t(1) << (8 * d)) - 1, spread, uint8_t(8 / d * d)};
    }
    patterns[8] = ShortPattern{~uint64_t(0), 1, 8};
    return patterns;
}

constexpr std::array<ShortPattern, 9> SHORT_PATTERNS = MakeShortPatterns();

// Copies a match of at most 8 bytes, where the output has 16 bytes of room past it, without a
// branch on the distance (which the processor would often guess wrong): two stores of the
// pattern, which for a distance of 8 or more is simply the 8 bytes at the distance.
inline void CopyShortMatchWithRoom(uint8_t* out, size_t distance)
{
    const ShortPattern& p = SHORT_PATTERNS[distance < 8 ? distance : 8];
    uint64_t pattern = (ReadLe64(out - distance) & p.mask) * p.spread;
    WriteLe64(out, pattern);
    WriteLe64(out + p.step, pattern);
}

// Copies a match of length bytes from distance bytes back, where the output has 16 bytes of
// room past the match: 16 or 8 bytes at a time, so up to 15 bytes past the match are written
// too, which later steps overwrite.
inline void CopyMatchWithRoom(uint8_t* out, size_t distance, size_t length)
{
    const uint8_t* from = out - distance;
    if (distance >= 16) {
        for (size_t i = 0; i < length; i += 16)
            std::memcpy(out + i, from + i, 16);
    } else if (distance >= 8) {
        for (size_t i = 0; i < length; i += 8)
            std::memcpy(out + i, from + i, 8);
    } else if (distance == 1 && length > 32) {
        std::memset(out, *from, length);
    } else {
        const ShortPattern& p = SHORT_PATTERNS[distance];
        uint64_t pattern = (ReadLe64(from) & p.mask) * p.spread;
        for (size_t i = 0; i < length; i += p.step)
            WriteLe64(out + i, pattern);
    }
}

// Copies a long match where the output has 32 bytes of room past it: from distances of 32 on,
// 32 bytes at a time (half the turns of 16).
inline void CopyLongMatchWithRoom(uint8_t* out, size_t distance, size_t length)
{
    if (distance < 32) {
        CopyMatchWithRoom(out, distance, length);
        return;
    }
    const uint8_t* from = out - distance;
    for (size_t i = 0; i < length; i += 32)
        std::memcpy(out + i, from + i, 32);
}

// Copies a match of length bytes from distance bytes back in the output, forward, so that a
// distance shorter than the length repeats the last distance bytes; near the output's end,
// exactly.
inline void CopyMatch(uint8_t* out, size_t distance, size_t length, const uint8_t* end)
{
    if (size_t(end - out) >= length + 16) {
        CopyMatchWithRoom(out, distance, length);
        return;
    }
    const uint8_t* from = out - distance;
    if (distance >= length) {
        std::memcpy(out, from, length);
    } else {
        for (size_t i = 0; i < length; ++i)
            out[i] = from[i];
    }
}

// Copies count literal bytes; short runs as one or two 16-byte moves when both sides have room.
inline void CopyLiterals(uint8_t* out, const uint8_t* from, size_t count, size_t outRoom,
                         size_t inRoom)
{
    if (count <= 32 && outRoom >= 32 && inRoom >= 32) {
        std::memcpy(out, from, 16);
        std::memcpy(out + 16, from + 16, 16);
    } else {
        std::memcpy(out, from, count);
    }
}

// ---- Method 1: bits from 16-bit little-endian words, least significant first ----------------
constexpr uint32_t M1_SYMBOLS = 16;       // symbols 0..15: values up to 32767
constexpr uint32_t M1_MAX_CODE_BITS = 15; // a 4-bit length field
constexpr uint32_t M1_FAST_BITS = 10;     // codes this short decode with one look-up
constexpr uint32_t M1_FAST_SIZE = 1u << M1_FAST_BITS;
constexpr uint32_t M1_MAX_VALUE_BITS = M1_MAX_CODE_BITS + M1_SYMBOLS - 2;   // code and extra bits

// Words are read ahead into a 64-bit buffer; `pos` is where the next word not yet in the buffer
// starts. A word is taken, in the format's terms, when its first bit is used: literal bytes come
// from the stream just after the last taken word, so before a literal run the words read ahead
// are given back. Words that start at or past the end read as zeros (a last word cut to one byte
// has a zero high byte); using a bit of a word that starts past the end is reported when the
// stream is checked (Overran), and a literal run checks its bytes exactly.
struct WordReader {
    const uint8_t* stream;
    size_t len;
    size_t pos;
    uint64_t bits;   // next stream bit lowest; above `cnt` only later stream bits or zeros
    uint32_t cnt;    // bits of the buffer that are read ahead and not yet used (0 to 63)
};

// Fills the buffer with whole words up to at least 48 bits. The bits above the counted ones are
// the stream's next bits too (or zeros past its end), so OR-ing the same words in again later
// changes nothing.
inline void Refill(WordReader& r)
{
    uint64_t v;
    if (r.pos + 8 <= r.len) {
        v = ReadLe64(r.stream + r.pos);
    } else {
        v = 0;
        for (size_t i = 0; i < 8 && r.pos + i < r.len; ++i)
            v |= uint64_t(r.stream[r.pos + i]) << (8 * i);
    }
    r.bits |= v << r.cnt;
    uint32_t words = (63 - r.cnt) >> 4;
    r.pos += 2 * words;
    r.cnt += 16 * words;
}

inline void DropBits(WordReader& r, uint32_t n)
{
    r.bits >>= n;
    r.cnt -= n;
}

// n bits (at most 16) as a number, least significant first; needs n buffered bits.
inline uint32_t TakeBits(WordReader& r, uint32_t n)
{
    uint32_t value = uint32_t(r.bits) & ((1u << n) - 1);
    DropBits(r, n);
    return value;
}

// Gives back the words read ahead but not yet taken: the stream position becomes the byte after
// the word whose bits are in use (or after the last word used up).
inline void ReturnUnusedWords(WordReader& r)
{
    r.pos -= 2 * (r.cnt >> 4);
    r.cnt &= 15;
    r.bits &= (uint64_t(1) << r.cnt) - 1;
}

// True when a used bit belongs to a word that starts past the end of the stream.
inline bool Overran(const WordReader& r) { return r.pos - 2 * (r.cnt >> 4) > r.len + 1; }

// A fast-table entry: bits 0-4 the code's length, bits 8-11 the extra bits that follow it,
// bits 16-31 the value (its base 2^(s-1) when extra bits follow). SLOW: the code is longer than
// the table, or no code starts with these bits.
constexpr uint32_t ENTRY_SLOW = 1u << 15;

struct CodeTable {
    std::array<uint32_t, M1_FAST_SIZE> fast;
    std::array<uint8_t, M1_MAX_CODE_BITS + 1> count;   // codes per length
    std::array<uint8_t, M1_SYMBOLS> sorted;            // symbols in canonical order
};

uint32_t Reverse(uint32_t code, uint32_t bits)
{
    uint32_t out = 0;
    for (uint32_t i = 0; i < bits; ++i, code >>= 1)
        out = out << 1 | (code & 1);
    return out;
}

// Reads one code table and builds its look-up. The look-up grows from 2 entries by doubling:
// before the codes of a length are placed, the entries so far are copied into the new upper
// half, which repeats each shorter code over every index that starts with it. Entries that no
// code of the table's width reaches keep the first SLOW mark. Each entry is written about once.
bool ReadTable(WordReader& r, CodeTable& table)
{
    Refill(r);
    uint32_t entries = TakeBits(r, 5);
    if (entries > M1_SYMBOLS)
        return false;
    uint8_t lengths[M1_SYMBOLS] = {};
    table.count.fill(0);
    for (uint32_t s = 0; s < entries; ++s) {
        if (s == 8)
            Refill(r);   // 48 bits hold the count and 10 lengths
        lengths[s] = uint8_t(TakeBits(r, 4));
        ++table.count[lengths[s]];
    }
    table.count[0] = 0;

    int32_t left = 1;
    for (uint32_t len = 1; len <= M1_MAX_CODE_BITS; ++len) {
        left = left * 2 - table.count[len];
        if (left < 0)
            return false;   // over-subscribed
    }

    table.fast[0] = table.fast[1] = ENTRY_SLOW;
    uint32_t filled = 2;
    uint32_t index = 0;
    uint32_t code = 0;
    for (uint32_t len = 1; len <= M1_MAX_CODE_BITS; ++len) {
        if (len > 1 && len <= M1_FAST_BITS) {
            std::memcpy(&table.fast[filled], &table.fast[0], filled * sizeof table.fast[0]);
            filled *= 2;
        }
        for (uint32_t s = 0; s < entries; ++s) {
            if (lengths[s] != len)
                continue;
            table.sorted[index++] = uint8_t(s);
            uint32_t reversed = Reverse(code++, len);
            if (len <= M1_FAST_BITS) {
                uint32_t extra = s < 2 ? 0 : s - 1;
                uint32_t base = s < 2 ? s : 1u << (s - 1);
                table.fast[reversed] = base << 16 | extra << 8 | len;
            }
        }
        code <<= 1;
    }
    return true;
}

// A code longer than the fast table, or none: walks the canonical code one bit at a time over
// the next stream bits. Gives the value and the bits used as a fast-table entry would (extra
// bits already added), or ENTRY_SLOW when no code matches.
uint32_t ReadValueSlow(uint64_t bits, const CodeTable& table)
{
    int32_t code = 0;
    int32_t first = 0;
    int32_t index = 0;
    uint32_t len = 1;
    for (;; ++len) {
        if (len > M1_MAX_CODE_BITS)
            return ENTRY_SLOW;
        code |= int32_t(bits >> (len - 1) & 1);
        int32_t count = table.count[len];
        if (code - first < count)
            break;
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    uint32_t symbol = table.sorted[size_t(index + code - first)];
    if (symbol < 2)
        return symbol << 16 | len;
    uint32_t extra = uint32_t(bits >> len) & ((1u << (symbol - 1)) - 1);
    return ((1u << (symbol - 1)) | extra) << 16 | (len + symbol - 1);
}

// What ReadValue gives when no code matches: larger than any literal run, distance or length
// that fits an output, so the step's bounds test refuses it.
constexpr uint64_t NO_VALUE = uint64_t(1) << 40;

// Decodes one value (symbol and extra bits); needs M1_MAX_VALUE_BITS buffered bits.
inline uint64_t ReadValue(WordReader& r, const CodeTable& table)
{
    uint32_t entry = table.fast[r.bits & (M1_FAST_SIZE - 1)];
    if (entry & ENTRY_SLOW) [[unlikely]] {
        entry = ReadValueSlow(r.bits, table);
        if (entry == ENTRY_SLOW)
            return NO_VALUE;
    }
    uint32_t n = entry & 31;
    uint32_t extra = entry >> 8 & 15;
    uint32_t value = entry >> 16 | (uint32_t(r.bits >> n) & ((1u << extra) - 1));
    DropBits(r, n + extra);
    return value;
}

static_assert(M1_MAX_VALUE_BITS <= 48, "a refill must hold one whole value");

// ---- Method 2: bits from single bytes, most significant first -----------------------------
// A bit byte is taken when a bit is needed and the last one is used up, so the bytes after it
// may be whole bytes of the stream: only the current bit byte is buffered. A run of bits that
// has no whole byte inside it (a code) may look at the bytes that follow, since those will be
// its next bit bytes.
struct ByteReader {
    const uint8_t* stream;
    size_t len;
    size_t pos;      // next byte of the stream
    uint64_t cur;    // bits left in the current bit byte, at the top, zeros below
    uint32_t cnt;    // 0 to 8
    bool bad;        // read past the stream
};

// Room for one turn of the fast loop, with a margin: an 8-byte look ahead, a bit byte and up
// to 5 literals (moved as one 8-byte copy), then a step whose codes take up to 3 bit bytes
// around its whole bytes (a length byte and a distance byte, or a literal run of up to 72, read
// and written as 80); a match is at most 263 bytes and may write 31 past its end.
constexpr size_t M2_IN_ROOM = 96;
constexpr size_t M2_OUT_ROOM = 296;
constexpr uint32_t M2_RUN_CODE = 9;            // `10` a c d with a = c = d = 1
constexpr size_t M2_LONGEST_RUN_MOVE = 80;   // a literal run of up to 72, moved in 16-byte pieces

// Step codes by their first 11 bits, the first being the `1` that starts them (the code and the
// distance's high part together): kind, bits used counting the first, and the length (or run
// bytes) and high distance part. The lower half, codes that would start with a 0, is never read;
// it is there so that the peek's top 11 bits index the table as they are.
enum M2Kind : uint32_t { M2_MATCH, M2_LONG, M2_RUN };

struct M2Step {
    uint8_t bits;   // first: on the decoding's path, read straight from the entry's low byte
    uint8_t kind;
    uint8_t length;   // match length 2 to 8, or literal run bytes
    uint8_t high;     // distance high part (M2_MATCH)
};

// Distance high part from the bits at `at` (most significant first): h and the bits used.
constexpr void DecodeHigh(uint32_t code, int at, uint32_t* high, uint32_t* used)
{
    auto bit = [&](int i) { return (code >> (9 - (at + i))) & 1; };
    if (!bit(0)) {
        *high = 0, *used = 1;
    } else if (!bit(2)) {
        *high = bit(1) ? 1 : 2 | bit(3);
        *used = bit(1) ? 3 : 4;
    } else {
        uint32_t h = 4 | bit(1) << 1 | bit(3);
        if (bit(4)) {
            *high = h, *used = 5;
        } else {
            *high = h << 1 | bit(5), *used = 6;
        }
    }
}

constexpr std::array<M2Step, 2048> MakeM2Steps()
{
    std::array<M2Step, 2048> steps{};
    for (uint32_t code = 0; code < 1024; ++code) {
        auto bit = [&](int i) { return (code >> (9 - i)) & 1; };
        M2Step step{};
        int at = 0;   // where the distance's high part starts, 0 when none follows
        if (!bit(0)) {
            uint32_t a = bit(1);
            if (!bit(2)) {
                step = M2Step{4, M2_MATCH, uint8_t(4 + a), 0};
                at = 3;
            } else {
                uint32_t d = bit(3);
                uint32_t length = 6 + 2 * a + d;
                if (length == M2_RUN_CODE) {
                    uint32_t k = code >> 2 & 15;
                    step = M2Step{9, M2_RUN, uint8_t((k + 3) * 4), 0};
                } else {
                    step = M2Step{5, M2_MATCH, uint8_t(length), 0};
                    at = 4;
                }
            }
        } else if (!bit(1)) {
            step = M2Step{3, M2_MATCH, 2, 0};   // `110`: the distance is a whole byte only
        } else if (!bit(2)) {
            step = M2Step{4, M2_MATCH, 3, 0};
            at = 3;
        } else {
            step = M2Step{4, M2_LONG, 0, 0};
        }
        if (at != 0) {
            uint32_t high = 0, used = 0;
            DecodeHigh(code, at, &high, &used);
            step.bits = uint8_t(step.bits + used);
            step.high = uint8_t(high);
        }
        steps[1024 + code] = step;
    }
    return steps;
}

constexpr std::array<M2Step, 2048> M2_STEPS = MakeM2Steps();

// How far a table step moves the stream on (its bit bytes and the whole byte after them), by
// the bits left in the bit byte (1 to 8, 1024 entries each) and the step's code bits after its
// first: looked up beside the step rather than worked out from the step's bits after it, which
// keeps three operations off the path from one step's position to the next.
constexpr size_t M2_ADVANCE_ROW = 1024;

// A table of how far a step moves the stream on, by the bits left in the bit byte (cnt, 1 to 8:
// a row each) and the step's code: advance(cnt, code) for each.
template <size_t Row, typename Advance>
constexpr std::array<uint8_t, 8 * Row> MakeM2Advances(Advance advance)
{
    std::array<uint8_t, 8 * Row> advances{};
    for (uint32_t cnt = 1; cnt <= 8; ++cnt)
        for (uint32_t code = 0; code < Row; ++code)
            advances[(cnt - 1) * Row + code] = advance(cnt, code);
    return advances;
}

constexpr std::array<uint8_t, 8 * M2_ADVANCE_ROW> M2_ADVANCES =
    MakeM2Advances<M2_ADVANCE_ROW>([](uint32_t cnt, uint32_t code) {
        return uint8_t((M2_STEPS[M2_ADVANCE_ROW + code].bits + 15 - cnt) >> 3);
    });

// The distance's high part alone, by the next 6 bits (after the length byte of `1111`).
struct M2High {
    uint8_t bits;
    uint8_t high;
};

constexpr std::array<M2High, 64> MakeM2Highs()
{
    std::array<M2High, 64> highs{};
    for (uint32_t code = 0; code < 64; ++code) {
        uint32_t high = 0, used = 0;
        DecodeHigh(code << 4, 0, &high, &used);
        highs[code] = M2High{uint8_t(used), uint8_t(high)};
    }
    return highs;
}

constexpr std::array<M2High, 64> M2_HIGHS = MakeM2Highs();

// The same for a `1111` step, by the bits left in the bit byte (1 to 8, 64 entries each) and the
// 6 bits of its high part: its bit bytes, its length byte and its distance byte.
constexpr size_t M2_FAR_ADVANCE_ROW = 64;

constexpr std::array<uint8_t, 8 * M2_FAR_ADVANCE_ROW> M2_FAR_ADVANCES =
    MakeM2Advances<M2_FAR_ADVANCE_ROW>([](uint32_t cnt, uint32_t code) {
        return uint8_t(((4 + M2_HIGHS[code].bits + 7 - cnt) >> 3) + 2);
    });

constexpr uint64_t TOP_BYTE = uint64_t(0xFF) << 56;

// Eight bytes as a big-endian number: the first byte's bits on top, as bits are taken.
inline uint64_t ReadBe64(const uint8_t* p)
{
    uint64_t v = ReadLe64(p);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

// Uses n bits (1 to 17) of a peek: the bit bytes they reach are taken, and the bits left of the
// last one taken stay (cnt - n, or that plus 8 per byte taken: both are (cnt - n) mod 8).
inline void UsePeeked(ByteReader& r, uint64_t peek, uint32_t n)
{
    r.pos += (n + 7 - r.cnt) >> 3;
    r.cnt = (r.cnt - n) & 7;
    r.cur = (peek << n) & ~(~uint64_t(0) >> r.cnt);
}

// Checked single reads, for the steps near the ends of the stream and the output.
inline uint32_t GetByte(ByteReader& r)
{
    if (r.pos >= r.len) {
        r.bad = true;
        return 0;
    }
    return r.stream[r.pos++];
}

inline uint32_t GetBit(ByteReader& r)
{
    if (r.cnt == 0) {
        r.cur = uint64_t(GetByte(r)) << 56;
        r.cnt = 8;
    }
    uint32_t bit = uint32_t(r.cur >> 63);
    r.cur <<= 1;
    --r.cnt;
    return bit;
}

uint32_t GetBits(ByteReader& r, uint32_t n)
{
    uint32_t value = 0;
    while (n-- > 0)
        value = value << 1 | GetBit(r);
    return value;
}

uint32_t GetDistance(ByteReader& r)
{
    uint32_t high = 0;
    if (GetBit(r)) {
        uint32_t a = GetBit(r);
        if (GetBit(r)) {
            high = 4 | a << 1 | GetBit(r);
            if (!GetBit(r))
                high = high << 1 | GetBit(r);
        } else {
            high = a ? 1 : 2 | GetBit(r);
        }
    }
    return (high << 8) + GetByte(r) + 1;
}

// One step with every read checked: the output position after it, or null when the stream is
// corrupt.
uint8_t* CheckedM2Step(ByteReader& r, uint8_t* start, uint8_t* out, uint8_t* end)
{
    if (!GetBit(r)) {
        uint32_t literal = GetByte(r);
        if (r.bad)
            return nullptr;
        *out = uint8_t(literal);
        return out + 1;
    }
    uint32_t length;
    uint32_t distance;
    if (!GetBit(r)) {
        length = 4 + GetBit(r);
        if (GetBit(r)) {
            length = ((length - 1) << 1) + GetBit(r);
            if (length == M2_RUN_CODE) {
                uint32_t run = (GetBits(r, 4) + 3) * 4;
                if (r.bad || run > size_t(end - out) || run > r.len - r.pos)
                    return nullptr;
                std::memcpy(out, r.stream + r.pos, run);
                r.pos += run;
                return out + run;
            }
        }
        distance = GetDistance(r);
    } else if (!GetBit(r)) {
        length = 2;
        distance = GetByte(r) + 1;
    } else if (!GetBit(r)) {
        length = 3;
        distance = GetDistance(r);
    } else {
        uint32_t count = GetByte(r);
        if (count == 0) {
            // End of a chunk: 1 when another follows, 0 at the end of the stream, which is
            // early here since the output is not full.
            return GetBit(r) && !r.bad ? out : nullptr;
        }
        length = count + 8;
        distance = GetDistance(r);
    }
    if (r.bad || distance > size_t(out - start) || length > size_t(end - out))
        return nullptr;
    CopyMatch(out, distance, length, end);
    return out + length;
}

// Steps with room for the longest one, while the stream and the output keep that room: the
// output position after them, or null when the stream is corrupt. Inlined into one plain copy and
// one built for BMI1/BMI2 and LZCNT (shifts by a register without the flags, and-not, a count of
// leading zeros in one short step), picked at run time.
__attribute__((always_inline)) inline uint8_t* M2FastSteps(ByteReader& r, uint8_t* start,
                                                           uint8_t* out, uint8_t* end)
{
    ByteReader f = r;   // no call takes its address, so it stays in registers
    // The last stream and output positions with room for a turn (the caller made sure the
    // first turn has it): one comparison each per turn.
    const size_t lastPos = f.len - M2_IN_ROOM;
    const uint8_t* const lastOut = end - M2_OUT_ROOM;
    do {
        // The next 8 stream bytes, first byte highest: the bit byte to take when none is
        // left, then the literals and the bit bytes after them.
        uint64_t ahead = ReadBe64(f.stream + f.pos);
        const bool empty = f.cnt == 0;
        f.cur = empty ? ahead & TOP_BYTE : f.cur;
        ahead = empty ? ahead << 8 : ahead;
        f.pos += empty;
        f.cnt = empty ? 8 : f.cnt;
        // Literals: each 0 bit at the top of the bit byte is one whole byte from the stream.
        // At most 5 at once, so that `ahead` keeps two bytes for the code that follows. A step
        // leaves other bits below the bit byte's in `cur` (clearing them would wait on its
        // look-up): the count stops at 5 or at the bit byte's end before them, and they are
        // cleared here, beside the count.
        const uint32_t zeros = uint32_t(std::countl_zero(f.cur | uint64_t(1) << 58));
        const uint32_t literals = zeros < f.cnt ? zeros : f.cnt;
        std::memcpy(out, f.stream + f.pos, 8);
        out += literals;
        f.pos += literals;
        f.cur = (f.cur & ~(~uint64_t(0) >> f.cnt)) << literals;
        f.cnt -= literals;
        ahead <<= 8 * literals;
        if (int64_t(f.cur) >= 0)
            continue;   // the bit byte is used up, or more literals follow
        uint64_t peek = f.cur | ahead >> f.cnt;
        // The peek's top 11 bits, made from its two parts with one shift less after the load.
        const size_t top11 = size_t(f.cur >> 53 | ahead >> (f.cnt + 53));
        // A 1 bit: a match or a literal run. `1111` (a length byte follows) is told from the
        // peek itself, before the table look-up, so that a wrong guess costs less.
        uint32_t length;
        uint32_t high;
        uint32_t low;   // the distance's low byte
        if (peek >> 60 != 15) {
            const M2Step step = M2_STEPS[top11];
            // As UsePeeked, with the distance byte that follows counted in the same addition
            // (the peek's top 11 bits start with the step's `1`: 1024 and up).
            const size_t takenAndByte =
                M2_ADVANCES[f.cnt * M2_ADVANCE_ROW + top11 - 2 * M2_ADVANCE_ROW];
            f.cnt = (f.cnt - step.bits) & 7;
            f.cur = peek << step.bits;
            length = step.length;
            high = step.high;
            if (step.kind == M2_RUN) {
                // Always the longest run's bytes (and a few more), in fixed moves: a copy of a
                // varying length would branch on it.
                f.pos += takenAndByte - 1;
                std::memcpy(out, f.stream + f.pos, M2_LONGEST_RUN_MOVE);
                out += length;
                f.pos += length;
                continue;
            }
            f.pos += takenAndByte;
            low = f.stream[f.pos - 1];
        } else {
            // The length byte sits in the peek right after the bit byte's bits when the code
            // ends inside that byte, else after the next bit byte (5 literals leave cnt at 3
            // with two bytes read ahead: the length byte is then the second, and the 7 bits
            // before it hold the whole high part). The high part follows in the bits around
            // the length byte, and both are read out of the peek.
            const uint32_t before = 4 + ((f.cnt - 4) & 7);   // peek bits before the length byte
            const uint32_t count = uint32_t(peek << before >> 56);
            if (count == 0) {
                UsePeeked(f, peek, 4);
                ++f.pos;
                if (!GetBit(f))
                    return nullptr;   // end of stream before the output is full
                continue;             // end of a chunk
            }
            length = count + 8;
            const uint64_t bits = (peek << 4 & ~(~uint64_t(0) >> (before - 4))) |
                                  peek << before << 8 >> (before - 4);
            const M2High far = M2_HIGHS[bits >> 58];
            const uint32_t used = 4 + far.bits;
            f.pos += M2_FAR_ADVANCES[f.cnt * M2_FAR_ADVANCE_ROW + (bits >> 58) -
                                     M2_FAR_ADVANCE_ROW];
            f.cnt = (f.cnt - used) & 7;
            f.cur = bits << far.bits;
            high = far.high;
            low = f.stream[f.pos - 1];
        }
        const uint32_t distance = (high << 8) + low + 1;
        if (distance > size_t(out - start))
            return nullptr;
        if (length <= 8)
            CopyShortMatchWithRoom(out, distance);
        else
            CopyLongMatchWithRoom(out, distance, length);
        out += length;
    } while (f.pos <= lastPos && out <= lastOut);
    f.cur &= ~(~uint64_t(0) >> f.cnt);   // the checked steps keep zeros below the bit byte's bits
    r = f;
    return out;
}

uint8_t* M2FastStepsPlain(ByteReader& r, uint8_t* start, uint8_t* out, uint8_t* end)
{
    return M2FastSteps(r, start, out, end);
}

using M2Fast = uint8_t* (*)(ByteReader&, uint8_t*, uint8_t*, uint8_t*);

#ifdef ULMAR_X86_VECTORS
__attribute__((target("bmi,bmi2,lzcnt"))) uint8_t* M2FastStepsBmi2(ByteReader& r,
                                                                   uint8_t* start, uint8_t* out,
                                                                   uint8_t* end)
{
    return M2FastSteps(r, start, out, end);
}

// LZCNT is flagged by bit 5 of ECX in the extended features (leaf 0x80000001).
bool LzcntUsable()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

M2Fast PickM2Fast()
{
    static const M2Fast fast =
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && LzcntUsable()
            ? M2FastStepsBmi2
            : M2FastStepsPlain;
    return fast;
}
#else
M2Fast PickM2Fast() { return M2FastStepsPlain; }
#endif

RncStatus UnpackMethod(uint8_t method, const uint8_t* stream, size_t streamLen, uint8_t* out,
                       size_t outLen)
{
    using Unpacker = RncStatus (*)(const uint8_t*, size_t, uint8_t*, size_t);
    static constexpr Unpacker kUnpackers[] = {nullptr, RncUnpackMethod1, RncUnpackMethod2};
    if (method >= std::size(kUnpackers) || kUnpackers[method] == nullptr)
        return RncStatus::UnknownMethod;
    return kUnpackers[method](stream, streamLen, out, outLen);
}

}  // namespace

uint16_t RncCrc16(const uint8_t* data, size_t len)
{
#ifdef ULMAR_RNC_WIDE_CRC
    if (len >= 256 && WideCrcUsable())
        return uint16_t(CrcWide(data, len));
#endif
    return uint16_t(CrcBytes(0, data, len));
}

RncStatus RncUnpackMethod1(const uint8_t* stream, size_t streamLen, uint8_t* out, size_t outLen)
{
    if (outLen == 0)
        return RncStatus::Ok;
    WordReader r{stream, streamLen, 0, 0, 0};
    CodeTable raw, dist, len;
    uint8_t* const start = out;
    uint8_t* const end = out + outLen;

    Refill(r);
    DropBits(r, 2);   // the two flag bits
    while (out < end) {
        if (Overran(r) || !ReadTable(r, raw) || !ReadTable(r, dist) || !ReadTable(r, len))
            return RncStatus::Corrupt;
        WordReader c = r;   // the chunk's reader: no call takes its address, so it stays in registers
        Refill(c);
        uint32_t groups = TakeBits(c, 16);
        if (groups == 0)
            return RncStatus::Corrupt;
        for (;;) {
            Refill(c);
            uint64_t run = ReadValue(c, raw);
            if (run != 0) {
                ReturnUnusedWords(c);
                if (c.pos > c.len || run > c.len - c.pos || run > size_t(end - out))
                    return RncStatus::Corrupt;
                CopyLiterals(out, c.stream + c.pos, run, size_t(end - out), c.len - c.pos);
                out += run;
                c.pos += run;
            }
            if (--groups == 0)
                break;
            Refill(c);
            uint64_t distance = ReadValue(c, dist) + 1;
            if (c.cnt < M1_MAX_VALUE_BITS)
                Refill(c);
            uint64_t length = ReadValue(c, len) + 2;
            if (distance > size_t(out - start) || length > size_t(end - out))
                return RncStatus::Corrupt;
            CopyMatch(out, distance, length, end);
            out += length;
        }
        r = c;
    }
    return Overran(r) ? RncStatus::Corrupt : RncStatus::Ok;
}

RncStatus RncUnpackMethod2(const uint8_t* stream, size_t streamLen, uint8_t* out, size_t outLen)
{
    if (outLen == 0)
        return RncStatus::Ok;
    ByteReader r{stream, streamLen, 0, 0, 0, false};
    uint8_t* const start = out;
    uint8_t* const end = out + outLen;

    GetBits(r, 2);   // the two flag bits
    while (out < end) {
        if (r.len - r.pos < M2_IN_ROOM || size_t(end - out) < M2_OUT_ROOM) {
            out = r.bad ? nullptr : CheckedM2Step(r, start, out, end);
            if (out == nullptr)
                return RncStatus::Corrupt;
            continue;
        }
        const M2Fast fast = PickM2Fast();
        out = fast(r, start, out, end);
        if (out == nullptr)
            return RncStatus::Corrupt;
    }
    return r.bad ? RncStatus::Corrupt : RncStatus::Ok;
}

RncStatus RncReadHeader(const uint8_t* src, size_t srcLen, RncHeader* header)
{
    if (src == nullptr || srcLen < sizeof RNC_SIGNATURE ||
        std::memcmp(src, RNC_SIGNATURE, sizeof RNC_SIGNATURE) != 0)
        return RncStatus::NotPacked;
    if (srcLen < RNC_HEADER_SIZE)
        return RncStatus::Truncated;
    RncHeader h;
    h.method = src[3];
    h.unpackedSize = ReadU32(src + 4);
    h.packedSize = ReadU32(src + 8);
    h.unpackedCrc = ReadU16(src + 12);
    h.packedCrc = ReadU16(src + 14);
    h.leeway = src[16];
    h.chunkCount = src[17];
    if (h.method != 1 && h.method != 2)
        return RncStatus::UnknownMethod;
    if (h.packedSize > srcLen - RNC_HEADER_SIZE)
        return RncStatus::Truncated;
    *header = h;
    return RncStatus::Ok;
}

RncResult RncUnpack(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap)
{
    RncHeader h;
    RncStatus status = RncReadHeader(src, srcLen, &h);
    if (status != RncStatus::Ok)
        return {status, 0};
    if (h.unpackedSize > dstCap)
        return {RncStatus::TooLarge, 0};
    const uint8_t* stream = src + RNC_HEADER_SIZE;
    if (RncCrc16(stream, h.packedSize) != h.packedCrc)
        return {RncStatus::BadChecksum, 0};
    status = UnpackMethod(h.method, stream, h.packedSize, dst, h.unpackedSize);
    if (status != RncStatus::Ok)
        return {status, 0};
    if (RncCrc16(dst, h.unpackedSize) != h.unpackedCrc)
        return {RncStatus::BadChecksum, 0};
    return {RncStatus::Ok, h.unpackedSize};
}

const char* RncStatusName(RncStatus status)
{
    static constexpr const char* kNames[] = {
        "ok", "not packed", "truncated", "corrupt", "bad checksum", "too large", "unknown method"};
    size_t index = size_t(status);
    return index < std::size(kNames) ? kNames[index] : "unknown status";
}
