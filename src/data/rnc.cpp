// rnc.cpp -- RNC unpacking: header checks, CRC-16, the method 1 (canonical codes over 16-bit
// words) and method 2 (byte-oriented) unpackers. Every read and write is bounded.
#include "data/rnc.h"

#include <array>
#include <cstring>

namespace {

constexpr uint8_t RNC_SIGNATURE[3] = {0x52, 0x4E, 0x43};
constexpr uint32_t RNC_TABLE_ENTRIES = 16;   // symbols 0..15: values up to 32767
constexpr uint32_t RNC_MAX_CODE_BITS = 15;   // a 4-bit length field
constexpr uint32_t RNC_FAST_BITS = 9;        // codes this short decode with one look-up

uint32_t ReadLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t ReadLe32(const uint8_t* p) { return ReadLe16(p) | ReadLe16(p + 2) << 16; }

// ---- CRC-16, eight bytes per step ---------------------------------------------------------
struct CrcTables {
    uint16_t t[8][256];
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
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = uint16_t((prev >> 8) ^ tables.t[0][prev & 0xFF]);
        }
    return tables;
}

constexpr CrcTables g_CrcTables = MakeCrcTables();

// ---- Method 1: bits from 16-bit little-endian words, least significant first ----------------
// cnt bits (0 to 15) of the current word remain in buf; the next word (not yet taken) sits at
// pos, and literal bytes are taken from pos too, ahead of that word.
struct WordReader {
    const uint8_t* stream;
    size_t len;
    size_t pos;
    uint32_t buf;
    uint32_t cnt;
    bool bad;
};

uint32_t NextWord(const WordReader& r)
{
    if (r.pos + 2 <= r.len)
        return ReadLe16(r.stream + r.pos);
    return r.pos < r.len ? r.stream[r.pos] : 0;
}

// The next 16 stream bits (zeros past the stream; Consume refuses to take those).
uint32_t Peek16(const WordReader& r) { return (r.buf | NextWord(r) << r.cnt) & 0xFFFF; }

void Consume(WordReader& r, uint32_t n)
{
    if (n <= r.cnt) {
        r.buf >>= n;
        r.cnt -= n;
        return;
    }
    if (r.pos + 2 > r.len) {
        r.bad = true;
        r.cnt = 0;
        r.buf = 0;
        return;
    }
    r.buf = (r.buf | ReadLe16(r.stream + r.pos) << r.cnt) >> n;
    r.cnt += 16 - n;
    r.pos += 2;
}

uint32_t ReadBits(WordReader& r, uint32_t n)
{
    uint32_t value = Peek16(r) & ((1u << n) - 1);
    Consume(r, n);
    return value;
}

struct FastEntry {
    uint8_t symbol;
    uint8_t length;   // 0: no code of RNC_FAST_BITS bits or fewer starts this way
};

struct CodeTable {
    std::array<FastEntry, 1u << RNC_FAST_BITS> fast;
    std::array<uint8_t, RNC_MAX_CODE_BITS + 1> count;     // codes per length
    std::array<uint8_t, RNC_TABLE_ENTRIES> sorted;         // symbols in canonical order
};

uint32_t Reverse(uint32_t code, uint32_t bits)
{
    uint32_t out = 0;
    for (uint32_t i = 0; i < bits; ++i, code >>= 1)
        out = out << 1 | (code & 1);
    return out;
}

bool ReadTable(WordReader& r, CodeTable& table)
{
    uint32_t entries = ReadBits(r, 5);
    if (entries > RNC_TABLE_ENTRIES)
        return false;
    uint8_t lengths[RNC_TABLE_ENTRIES] = {};
    table.count.fill(0);
    for (uint32_t s = 0; s < entries; ++s) {
        lengths[s] = uint8_t(ReadBits(r, 4));
        ++table.count[lengths[s]];
    }
    if (r.bad)
        return false;
    table.count[0] = 0;

    int32_t left = 1;
    for (uint32_t len = 1; len <= RNC_MAX_CODE_BITS; ++len) {
        left = left * 2 - table.count[len];
        if (left < 0)
            return false;   // over-subscribed
    }

    table.fast.fill(FastEntry{0, 0});
    uint32_t index = 0;
    uint32_t code = 0;
    for (uint32_t len = 1; len <= RNC_MAX_CODE_BITS; ++len) {
        for (uint32_t s = 0; s < entries; ++s) {
            if (lengths[s] != len)
                continue;
            table.sorted[index++] = uint8_t(s);
            if (len <= RNC_FAST_BITS) {
                for (uint32_t k = Reverse(code, len); k < table.fast.size(); k += 1u << len)
                    table.fast[k] = FastEntry{uint8_t(s), uint8_t(len)};
            }
            ++code;
        }
        code <<= 1;
    }
    return true;
}

// Decodes one symbol and turns it into its value; sets r.bad when no code matches.
uint32_t ReadValue(WordReader& r, const CodeTable& table)
{
    uint32_t bits = Peek16(r);
    FastEntry entry = table.fast[bits & ((1u << RNC_FAST_BITS) - 1)];
    uint32_t symbol;
    if (entry.length != 0) {
        Consume(r, entry.length);
        symbol = entry.symbol;
    } else {
        // Longer codes: walk the canonical code one bit at a time.
        int32_t code = 0;
        int32_t first = 0;
        int32_t index = 0;
        uint32_t len = 1;
        for (;; ++len) {
            if (len > RNC_MAX_CODE_BITS) {
                r.bad = true;
                return 0;
            }
            code |= int32_t(bits >> (len - 1) & 1);
            int32_t count = table.count[len];
            if (code - first < count)
                break;
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Consume(r, len);
        symbol = table.sorted[size_t(index + code - first)];
    }
    if (symbol < 2)
        return symbol;
    return (1u << (symbol - 1)) | ReadBits(r, symbol - 1);
}

// Forward byte-by-byte copy semantics: an overlapping source repeats the last dist bytes.
void CopyMatch(uint8_t* out, uint32_t dist, uint32_t len)
{
    const uint8_t* from = out - dist;
    if (dist >= len) {
        std::memcpy(out, from, len);
    } else if (dist == 1) {
        std::memset(out, *from, len);
    } else {
        for (uint32_t i = 0; i < len; ++i)
            out[i] = from[i];
    }
}

// ---- Method 2: bits from single bytes, most significant first -----------------------------
struct ByteReader {
    const uint8_t* stream;
    size_t len;
    size_t pos;
    uint32_t buf;
    uint32_t cnt;
    bool bad;
};

uint32_t GetByte(ByteReader& r)
{
    if (r.pos >= r.len) {
        r.bad = true;
        return 0;
    }
    return r.stream[r.pos++];
}

uint32_t GetBit(ByteReader& r)
{
    if (r.cnt == 0) {
        r.buf = GetByte(r);
        r.cnt = 8;
    }
    --r.cnt;
    return r.buf >> r.cnt & 1;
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
    const auto& t = g_CrcTables.t;
    uint32_t crc = 0;
    while (len >= 8) {
        crc = t[7][(data[0] ^ crc) & 0xFF] ^ t[6][(data[1] ^ crc >> 8) & 0xFF] ^ t[5][data[2]] ^
              t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        len -= 8;
    }
    while (len-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF];
    return uint16_t(crc);
}

RncStatus RncUnpackMethod1(const uint8_t* stream, size_t streamLen, uint8_t* out, size_t outLen)
{
    if (outLen == 0)
        return RncStatus::Ok;
    WordReader r{stream, streamLen, 0, 0, 0, false};
    CodeTable raw, dist, len;
    uint8_t* const start = out;
    uint8_t* const end = out + outLen;

    Consume(r, 2);   // the two flag bits
    while (out < end) {
        if (!ReadTable(r, raw) || !ReadTable(r, dist) || !ReadTable(r, len))
            return RncStatus::Corrupt;
        uint32_t groups = ReadBits(r, 16);
        if (r.bad || groups == 0)
            return RncStatus::Corrupt;
        for (;;) {
            uint32_t run = ReadValue(r, raw);
            if (r.bad || run > size_t(end - out) || run > r.len - r.pos)
                return RncStatus::Corrupt;
            std::memcpy(out, r.stream + r.pos, run);
            out += run;
            r.pos += run;
            if (--groups == 0)
                break;
            uint32_t distance = ReadValue(r, dist) + 1;
            uint32_t length = ReadValue(r, len) + 2;
            if (r.bad || distance > size_t(out - start) || length > size_t(end - out))
                return RncStatus::Corrupt;
            CopyMatch(out, distance, length);
            out += length;
        }
    }
    return RncStatus::Ok;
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
        if (r.bad)
            return RncStatus::Corrupt;
        if (!GetBit(r)) {
            uint32_t literal = GetByte(r);
            if (r.bad)
                return RncStatus::Corrupt;
            *out++ = uint8_t(literal);
            continue;
        }
        uint32_t length;
        uint32_t distance;
        if (!GetBit(r)) {
            length = 4 + GetBit(r);
            if (GetBit(r)) {
                length = ((length - 1) << 1) + GetBit(r);
                if (length == 9) {
                    uint32_t run = (GetBits(r, 4) + 3) * 4;
                    if (r.bad || run > size_t(end - out) || run > r.len - r.pos)
                        return RncStatus::Corrupt;
                    std::memcpy(out, r.stream + r.pos, run);
                    out += run;
                    r.pos += run;
                    continue;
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
                if (GetBit(r))
                    return RncStatus::Corrupt;   // end of stream before the output is full
                continue;                        // end of a chunk
            }
            length = count + 8;
            distance = GetDistance(r);
        }
        if (r.bad || distance > size_t(out - start) || length > size_t(end - out))
            return RncStatus::Corrupt;
        CopyMatch(out, distance, length);
        out += length;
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
    h.unpackedSize = ReadLe32(src + 4);
    h.packedSize = ReadLe32(src + 8);
    h.unpackedCrc = uint16_t(ReadLe16(src + 12));
    h.packedCrc = uint16_t(ReadLe16(src + 14));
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
