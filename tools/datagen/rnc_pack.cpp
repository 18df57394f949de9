// rnc_pack.cpp -- RNC packer for methods 1 and 2 (greedy parse over hash chains), bit writers,
// defect makers and sample data for tests, the fuzz corpus and benchmarks.
#include "datagen/rnc_pack.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Header layout: bytes 0..2 "RNC", 3 method, 4..7 unpacked size, 8..11 packed size, 12..13 CRC of
// the unpacked bytes, 14..15 CRC of the stream, 16 zero, 17 chunk count.
constexpr size_t HEADER_SIZE = 18;
constexpr size_t CHUNK_BYTES = 12288;        // output bytes per chunk (the writer's choice)
constexpr size_t MIN_MATCH = 3;
constexpr size_t CHAIN_DEPTH = 48;
constexpr size_t LAZY_BELOW = 32;            // a match this long is taken without looking on
constexpr uint32_t HASH_BITS = 15;
// Method 1 matches reach back up to 32,768 bytes. Method 2 matches reach back up to 4,096 bytes
// and are at most 263 bytes long, the largest values PutDistance and PutMatch encode.
constexpr size_t M1_WINDOW = 32768;
constexpr size_t M1_MAX_MATCH = 32769;
constexpr size_t M1_SYMBOLS = 16;
constexpr size_t M2_WINDOW = 4096;
constexpr size_t M2_MAX_MATCH = 263;

// ---- Greedy match finder ----------------------------------------------------------------
struct MatchFinder {
    std::span<const uint8_t> data;
    size_t window;
    // head holds, for each 15-bit hash, the most recently inserted position (-1 when empty). prev
    // links each inserted position to the previous one with the same hash, so a chain runs from
    // newest to oldest.
    std::vector<int32_t> head;
    std::vector<int32_t> prev;
};

struct Match {
    size_t length = 0;
    size_t distance = 0;
};

uint32_t Hash3(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    // A multiplicative hash of the next three bytes, keeping the top 15 bits as the bucket index.
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

MatchFinder MakeFinder(std::span<const uint8_t> data, size_t window)
{
    return MatchFinder{data, window, std::vector<int32_t>(size_t(1) << HASH_BITS, -1),
                       std::vector<int32_t>(data.size(), -1)};
}

void Insert(MatchFinder& f, size_t pos)
{
    // The last two positions have no three bytes to hash and stay out of the chains; FindMatch
    // refuses them the same way.
    if (pos + MIN_MATCH > f.data.size())
        return;
    uint32_t h = Hash3(&f.data[pos]);
    f.prev[pos] = f.head[h];
    f.head[h] = int32_t(pos);
}

Match FindMatch(const MatchFinder& f, size_t pos, size_t maxLength)
{
    Match best;
    if (pos + MIN_MATCH > f.data.size() || maxLength < MIN_MATCH)
        return best;
    const uint8_t* here = &f.data[pos];
    int32_t candidate = f.head[Hash3(here)];
    // Chains run newest first, so the first candidate beyond the window ends the walk, because
    // every later one is farther still. Hash collisions do no harm because the bytes are compared
    // directly.
    for (size_t depth = 0; candidate >= 0 && depth < CHAIN_DEPTH; ++depth) {
        size_t distance = pos - size_t(candidate);
        if (distance > f.window)
            break;
        const uint8_t* there = &f.data[size_t(candidate)];
        size_t length = 0;
        // there may overlap here when the distance is below the length. maxLength is bounded by
        // the chunk end, so here never reads past the data.
        while (length < maxLength && there[length] == here[length])
            ++length;
        if (length > best.length) {
            best = Match{length, distance};
            if (length == maxLength)
                break;
        }
        candidate = f.prev[size_t(candidate)];
    }
    // A hash collision can yield a 0..2-byte match, which is returned as no match.
    if (best.length < MIN_MATCH)
        best = Match{};
    return best;
}

void InsertRange(MatchFinder& f, size_t from, size_t to)
{
    for (size_t p = from; p < to; ++p)
        Insert(f, p);
}

// The match to take at pos (length 0: a literal), with one step of lazy evaluation: a match is
// left for a literal when the match one byte later is longer. Inserts pos; the caller inserts
// the rest of a match it takes.
Match TakeMatch(MatchFinder& f, size_t pos, size_t chunkEnd, size_t maxMatch)
{
    // Bounding the length by chunkEnd keeps every match inside its chunk.
    Match m = FindMatch(f, pos, std::min(maxMatch, chunkEnd - pos));
    Insert(f, pos);
    // pos is inserted before the look at pos+1, so that search can find pos itself at distance 1.
    // Example: a 4-byte match at pos and a 6-byte one at pos+1 make pos a literal, and the caller
    // then asks again at pos+1.
    if (m.length != 0 && m.length < LAZY_BELOW && pos + 1 < chunkEnd) {
        Match next = FindMatch(f, pos + 1, std::min(maxMatch, chunkEnd - pos - 1));
        if (next.length > m.length)
            return Match{};
    }
    return m;
}

// ---- Method 1 -----------------------------------------------------------------------------
struct Group {
    // A chunk is a list of groups, each a run of literal bytes followed by one match. The chunk's
    // last group has literals only.
    size_t runStart;
    size_t runLength;
    size_t distance;   // 0 for a chunk's last group
    size_t length;
};

// Values 0 and 1 are their own symbols; larger values use their bit width. So 5 is symbol 3, and
// PutValue then sends 5 - 4 = 1 in 2 extra bits.
uint32_t SymbolOf(uint32_t value) { return value < 2 ? value : uint32_t(std::bit_width(value)); }

// Huffman code lengths for at most 16 symbols (depth stays within 15).
std::array<uint8_t, M1_SYMBOLS> CodeLengths(const std::array<uint32_t, M1_SYMBOLS>& freq)
{
    std::array<uint8_t, M1_SYMBOLS> lengths{};
    struct Node {
        uint64_t weight;
        int32_t parent;
    };
    std::vector<Node> nodes;
    std::vector<int32_t> active;
    for (size_t s = 0; s < M1_SYMBOLS; ++s) {
        nodes.push_back(Node{freq[s], -1});
        if (freq[s] > 0)
            active.push_back(int32_t(s));
    }
    // A lone used symbol still gets a 1-bit code. With no used symbols, all lengths stay 0.
    if (active.size() == 1) {
        lengths[size_t(active[0])] = 1;
        return lengths;
    }
    while (active.size() > 1) {
        // Lowest two weights; ties go to the earlier node, so the result is deterministic.
        std::stable_sort(active.begin(), active.end(), [&](int32_t a, int32_t b) {
            return nodes[size_t(a)].weight < nodes[size_t(b)].weight;
        });
        int32_t a = active[0];
        int32_t b = active[1];
        int32_t joined = int32_t(nodes.size());
        nodes.push_back(Node{nodes[size_t(a)].weight + nodes[size_t(b)].weight, -1});
        nodes[size_t(a)].parent = joined;
        nodes[size_t(b)].parent = joined;
        active.erase(active.begin(), active.begin() + 2);
        active.push_back(joined);
    }
    for (size_t s = 0; s < M1_SYMBOLS; ++s) {
        if (freq[s] == 0)
            continue;
        uint8_t depth = 0;
        // A symbol's code length is its depth, counted by walking parent links up to the root.
        for (int32_t n = int32_t(s); nodes[size_t(n)].parent >= 0; n = nodes[size_t(n)].parent)
            ++depth;
        lengths[s] = depth;
    }
    return lengths;
}

struct Code {
    std::array<uint8_t, M1_SYMBOLS> length{};
    std::array<uint32_t, M1_SYMBOLS> bits{};   // reversed, ready to send least significant first
};

Code CanonicalCode(const std::array<uint8_t, M1_SYMBOLS>& lengths)
{
    Code code;
    code.length = lengths;
    uint32_t next = 0;
    // Codes are assigned canonically: shorter codes first, equal lengths in symbol order, so
    // lengths {1,2,2} give 0, 10 and 11. Each code is bit-reversed because the word writer sends
    // the least significant bit first, which makes the code's top bit go out first.
    for (uint32_t len = 1; len <= 15; ++len) {
        for (size_t s = 0; s < M1_SYMBOLS; ++s) {
            if (lengths[s] != len)
                continue;
            uint32_t reversed = 0;
            for (uint32_t i = 0; i < len; ++i)
                reversed = reversed << 1 | (next >> i & 1);
            code.bits[s] = reversed;
            ++next;
        }
        next <<= 1;
    }
    return code;
}

void PutTable(RncWordWriter& w, const std::array<uint8_t, M1_SYMBOLS>& lengths)
{
    uint32_t entries = 0;
    // The table covers lengths only up to the highest used symbol: a 5-bit count, then 4 bits per
    // length.
    for (uint32_t s = 0; s < M1_SYMBOLS; ++s)
        if (lengths[s] != 0)
            entries = s + 1;
    RncPutBits(w, entries, 5);
    for (uint32_t s = 0; s < entries; ++s)
        RncPutBits(w, lengths[s], 4);
}

void PutValue(RncWordWriter& w, const Code& code, uint32_t value)
{
    uint32_t symbol = SymbolOf(value);
    RncPutBits(w, code.bits[symbol], code.length[symbol]);
    // Symbol s >= 2 stands for values 2^(s-1)..2^s - 1 and sends the offset within that span in
    // s-1 bits; symbols 0 and 1 carry no extra bits.
    if (symbol >= 2)
        RncPutBits(w, value - (1u << (symbol - 1)), symbol - 1);
}

std::vector<uint8_t> PackMethod1(std::span<const uint8_t> data, uint8_t* chunks)
{
    RncWordWriter w;
    if (data.empty())
        return w.stream;
    // Two leading flag bits, both zero.
    RncPutBits(w, 0, 2);   // flag bits
    MatchFinder finder = MakeFinder(data, M1_WINDOW);
    size_t pos = 0;
    uint32_t chunkCount = 0;
    while (pos < data.size()) {
        size_t chunkEnd = std::min(data.size(), pos + CHUNK_BYTES);
        std::vector<Group> groups;
        size_t runStart = pos;
        while (pos < chunkEnd) {
            Match m = TakeMatch(finder, pos, chunkEnd, M1_MAX_MATCH);
            if (m.length == 0) {
                ++pos;
                continue;
            }
            // The literals between the previous match and this one form the run of the group that
            // this match closes.
            groups.push_back(Group{runStart, pos - runStart, m.distance, m.length});
            InsertRange(finder, pos + 1, pos + m.length);
            pos += m.length;
            runStart = pos;
        }
        // Every chunk closes with a literals-only group, whose run may be empty.
        groups.push_back(Group{runStart, pos - runStart, 0, 0});

        std::array<uint32_t, M1_SYMBOLS> rawFreq{}, distFreq{}, lenFreq{};
        for (size_t i = 0; i < groups.size(); ++i) {
            ++rawFreq[SymbolOf(uint32_t(groups[i].runLength))];
            if (i + 1 < groups.size()) {
                // Distances are coded as distance - 1 and lengths as length - 2. The last group
                // has neither, so it adds no counts to those two tables.
                ++distFreq[SymbolOf(uint32_t(groups[i].distance - 1))];
                ++lenFreq[SymbolOf(uint32_t(groups[i].length - 2))];
            }
        }
        std::array<uint8_t, M1_SYMBOLS> rawLen = CodeLengths(rawFreq);
        std::array<uint8_t, M1_SYMBOLS> distLen = CodeLengths(distFreq);
        std::array<uint8_t, M1_SYMBOLS> lenLen = CodeLengths(lenFreq);
        PutTable(w, rawLen);
        PutTable(w, distLen);
        PutTable(w, lenLen);
        Code raw = CanonicalCode(rawLen);
        Code dist = CanonicalCode(distLen);
        Code len = CanonicalCode(lenLen);
        // The group count follows the three tables in 16 bits. Each group then sends its run
        // length, its raw bytes and, except for the last group, its distance and length.
        RncPutBits(w, uint32_t(groups.size()), 16);
        for (size_t i = 0; i < groups.size(); ++i) {
            const Group& g = groups[i];
            PutValue(w, raw, uint32_t(g.runLength));
            for (size_t k = 0; k < g.runLength; ++k)
                RncPutByte(w, data[g.runStart + k]);
            if (i + 1 < groups.size()) {
                PutValue(w, dist, uint32_t(g.distance - 1));
                PutValue(w, len, uint32_t(g.length - 2));
            }
        }
        ++chunkCount;
    }
    // Trims a final word that holds no more than one byte of bits.
    RncEndWords(w);
    *chunks = uint8_t(std::min<uint32_t>(chunkCount, 255));
    return w.stream;
}

// ---- Method 2 -----------------------------------------------------------------------------
void PutDistance(RncByteWriter& w, size_t distance)
{
    // Sends a prefix for the high part of distance - 1, then its low 8 bits as a whole byte.
    // Example: distance 1000 gives d = 999 and high = 3, sent as bits 100 and 1 followed by byte
    // 0xE7. The 6-bit form covers high 8..15, so d stays below 4,096.
    uint32_t d = uint32_t(distance - 1);
    uint32_t high = d >> 8;
    if (high == 0) {
        RncPutBits(w, 0, 1);
    } else if (high == 1) {
        RncPutBits(w, 0b110, 3);
    } else if (high < 4) {
        RncPutBits(w, 0b100, 3);
        RncPutBits(w, high - 2, 1);
    } else if (high < 8) {
        uint32_t a = (high - 4) >> 1, e = high & 1;
        RncPutBits(w, 1u << 4 | a << 3 | 1u << 2 | e << 1 | 1u, 5);
    } else {
        uint32_t top = high >> 1;
        uint32_t a = (top - 4) >> 1, e = top & 1;
        RncPutBits(w, 1u << 5 | a << 4 | 1u << 3 | e << 2 | 0u << 1 | (high & 1), 6);
    }
    RncPutByte(w, uint8_t(d & 0xFF));
}

// Lengths 2 (distance up to 256 only) to 263.
void PutMatch(RncByteWriter& w, size_t length, size_t distance)
{
    // Length 2 sends its distance as a single byte with no high part, so it reaches only 256 back.
    if (length == 2) {
        RncPutBits(w, 0b110, 3);
        RncPutByte(w, uint8_t(distance - 1));
        return;
    }
    if (length == 3) {
        RncPutBits(w, 0b1110, 4);
    } else if (length <= 5) {
        RncPutBits(w, 0b10, 2);
        RncPutBits(w, uint32_t(length - 4) << 1, 2);                   // a, c = 0
    } else if (length <= 8) {
        uint32_t v = uint32_t(length - 6);                              // 2a + d
        RncPutBits(w, 0b10, 2);
        RncPutBits(w, (v >> 1) << 2 | 1u << 1 | (v & 1), 3);           // a, c = 1, d
    } else {
        // Lengths 9..263 put length - 8 in a byte, giving 1..255. That leaves byte 0 free for the
        // end-of-chunk marker PackMethod2 writes.
        RncPutBits(w, 0b1111, 4);
        RncPutByte(w, uint8_t(length - 8));
    }
    PutDistance(w, distance);
}

void PutLiterals(RncByteWriter& w, std::span<const uint8_t> bytes)
{
    size_t i = 0;
    // Runs of 12 or more bytes go out in blocks of 12..72 bytes, a multiple of 4, each led by
    // 10111 and run / 4 - 3 in 4 bits. The remainder goes out one byte at a time, each a 0 bit
    // then the byte. Example: 30 bytes send one 28-byte block (count 4) and two single literals.
    while (bytes.size() - i >= 12) {
        size_t run = std::min<size_t>(72, (bytes.size() - i) & ~size_t(3));
        RncPutBits(w, 0b10111, 5);
        RncPutBits(w, uint32_t(run / 4 - 3), 4);
        for (size_t k = 0; k < run; ++k)
            RncPutByte(w, bytes[i + k]);
        i += run;
    }
    for (; i < bytes.size(); ++i) {
        RncPutBits(w, 0, 1);
        RncPutByte(w, bytes[i]);
    }
}

std::vector<uint8_t> PackMethod2(std::span<const uint8_t> data, uint8_t* chunks)
{
    RncByteWriter w;
    if (data.empty())
        return w.stream;
    RncPutBits(w, 0, 2);   // flag bits
    MatchFinder finder = MakeFinder(data, M2_WINDOW);
    size_t pos = 0;
    uint32_t chunkCount = 0;
    while (pos < data.size()) {
        size_t chunkEnd = std::min(data.size(), pos + CHUNK_BYTES);
        size_t literalStart = pos;
        while (pos < chunkEnd) {
            Match m = TakeMatch(finder, pos, chunkEnd, M2_MAX_MATCH);
            if (m.length == 0) {
                ++pos;
                continue;
            }
            // The literals gathered since the last match are flushed before the match itself.
            PutLiterals(w, data.subspan(literalStart, pos - literalStart));
            PutMatch(w, m.length, m.distance);
            InsertRange(finder, pos + 1, pos + m.length);
            pos += m.length;
            literalStart = pos;
        }
        PutLiterals(w, data.subspan(literalStart, pos - literalStart));
        ++chunkCount;
        // End of a chunk: `1111`, length byte 0, then 1 when another chunk follows and 0 at the
        // end of the stream.
        RncPutBits(w, 0b1111, 4);
        RncPutByte(w, 0);
        RncPutBits(w, pos < data.size() ? 1 : 0, 1);
    }
    *chunks = uint8_t(std::min<uint32_t>(chunkCount, 255));
    return w.stream;
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Small fixed generator for sample data.
uint32_t NextRandom(uint32_t& state)
{
    // A linear congruential step; the low 8 bits of the state are dropped from the result.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace

void RncPutBits(RncWordWriter& w, uint32_t value, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Bits go least significant first into 16-bit little-endian words. A new word is reserved
        // at the end of the stream only when the current one is full, so bytes pushed in between
        // sit after the reserved word and ahead of the next one.
        if (w.used == 16) {
            w.word = w.stream.size();
            w.stream.push_back(0);
            w.stream.push_back(0);
            w.used = 0;
        }
        if (value >> i & 1)
            w.stream[w.word + w.used / 8] |= uint8_t(1u << (w.used % 8));
        ++w.used;
    }
}

void RncPutByte(RncWordWriter& w, uint8_t byte) { w.stream.push_back(byte); }

void RncEndWords(RncWordWriter& w)
{
    // When the last word is the stream's final two bytes and holds at most 8 bits, its empty upper
    // byte is removed.
    if (w.used <= 8 && w.word + 2 == w.stream.size())
        w.stream.pop_back();
}

void RncPutBits(RncByteWriter& w, uint32_t value, uint32_t count)
{
    // Bits go most significant first, filling each byte from its top bit. A new byte is reserved
    // only when the current one is full, so pushed bytes interleave the same way as with words.
    for (uint32_t i = count; i-- > 0;) {
        if (w.used == 8) {
            w.byte = w.stream.size();
            w.stream.push_back(0);
            w.used = 0;
        }
        if (value >> i & 1)
            w.stream[w.byte] |= uint8_t(0x80u >> w.used);
        ++w.used;
    }
}

void RncPutByte(RncByteWriter& w, uint8_t byte) { w.stream.push_back(byte); }

uint16_t RncPackCrc16(std::span<const uint8_t> bytes)
{
    uint32_t crc = 0;
    for (uint8_t byte : bytes) {
        // A bitwise reflected CRC-16 with start value 0 and polynomial 0xA001, least significant
        // bit first.
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return uint16_t(crc);
}

std::vector<uint8_t> RncBlock(int method, std::span<const uint8_t> unpacked,
                              std::span<const uint8_t> stream, uint8_t chunkCount)
{
    std::vector<uint8_t> block(HEADER_SIZE + stream.size());
    block[0] = 'R';
    block[1] = 'N';
    block[2] = 'C';
    block[3] = uint8_t(method);
    // Sizes and CRCs are little-endian. Byte 16 is always 0, and the chunk count in byte 17 is
    // capped at 255 by both packers.
    Put32(&block[4], uint32_t(unpacked.size()));
    Put32(&block[8], uint32_t(stream.size()));
    Put16(&block[12], RncPackCrc16(unpacked));
    Put16(&block[14], RncPackCrc16(stream));
    block[16] = 0;
    block[17] = chunkCount;
    std::copy(stream.begin(), stream.end(), block.begin() + HEADER_SIZE);
    return block;
}

std::vector<uint8_t> RncPack(int method, std::span<const uint8_t> bytes)
{
    uint8_t chunks = 0;
    std::vector<uint8_t> stream;
    // Any other method gives an empty vector rather than a block. Empty input still gives an
    // 18-byte header with a chunk count of 0.
    if (method == 1)
        stream = PackMethod1(bytes, &chunks);
    else if (method == 2)
        stream = PackMethod2(bytes, &chunks);
    else
        return {};
    return RncBlock(method, bytes, stream, chunks);
}

std::vector<uint8_t> RncCut(std::span<const uint8_t> block, size_t length)
{
    // A length past the end keeps the whole block.
    length = std::min(length, block.size());
    return std::vector<uint8_t>(block.begin(), block.begin() + std::ptrdiff_t(length));
}

void RncPatch16(std::vector<uint8_t>& block, size_t offset, uint16_t value)
{
    // An offset that would write past the end is ignored, so patching a cut block does nothing
    // there.
    if (offset + 2 <= block.size())
        Put16(&block[offset], value);
}

void RncPatch32(std::vector<uint8_t>& block, size_t offset, uint32_t value)
{
    if (offset + 4 <= block.size())
        Put32(&block[offset], value);
}

void RncFlipByte(std::vector<uint8_t>& block, size_t offset, uint8_t mask)
{
    if (offset < block.size())
        block[offset] ^= mask;
}

void RncResealPackedCrc(std::vector<uint8_t>& block)
{
    if (block.size() < HEADER_SIZE)
        return;
    // Reads the declared packed size, clamps it to the bytes after the header and rewrites the
    // stream CRC. A defect made in the stream or the size field is then not also caught as a CRC
    // mismatch.
    size_t declared = uint32_t(block[8]) | uint32_t(block[9]) << 8 | uint32_t(block[10]) << 16 |
                      uint32_t(block[11]) << 24;
    size_t length = std::min(declared, block.size() - HEADER_SIZE);
    RncPatch16(block, 14, RncPackCrc16(std::span(block).subspan(HEADER_SIZE, length)));
}

std::vector<uint8_t> SampleRandomBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> out(count);
    uint32_t state = seed;
    // Deterministic: the same seed always gives the same bytes.
    for (uint8_t& b : out)
        b = uint8_t(NextRandom(state));
    return out;
}

std::vector<uint8_t> SampleTextBytes(size_t count, uint32_t seed)
{
    static constexpr const char* kWords[] = {
        "the",    "cache",  "level",   "block",  "frame",  "thread", "packed", "world",
        "object", "sound",  "player",  "weapon", "table",  "of",     "and",    "a",
        "runs",   "loads",  "unpacks", "draws",  "moves",  "every",  "light",  "region",
        "to",     "from",   "with",    "into",   "events", "slowly", "while",  "data"};
    std::vector<uint8_t> out;
    // The first word of each sentence is capitalised. A sentence ends after 6..13 words with '.',
    // followed by a newline one time in four and a space otherwise. The 16 extra reserved bytes
    // cover the last word running past count before the resize cuts it.
    out.reserve(count + 16);
    uint32_t state = seed;
    size_t sentence = 0;
    while (out.size() < count) {
        const char* word = kWords[NextRandom(state) % std::size(kWords)];
        for (const char* c = word; *c; ++c)
            out.push_back(uint8_t(sentence == 0 && c == word ? *c - 'a' + 'A' : *c));
        if (++sentence >= 6 + NextRandom(state) % 8) {
            out.push_back('.');
            out.push_back(NextRandom(state) % 4 == 0 ? '\n' : ' ');
            sentence = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(count);
    return out;
}

std::vector<uint8_t> SampleMixedBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> out;
    out.reserve(count);
    uint32_t state = seed;
    for (uint32_t part = 0; out.size() < count; ++part) {
        // Pieces of 1,024..5,119 bytes, the last cut to fit, cycle through text, one repeated byte
        // value and random bytes. Each piece takes a seed drawn from the running state.
        size_t size = std::min<size_t>(count - out.size(), 1024 + NextRandom(state) % 4096);
        std::vector<uint8_t> piece;
        switch (part % 3) {
        case 0: piece = SampleTextBytes(size, NextRandom(state)); break;
        case 1: piece.assign(size, uint8_t(NextRandom(state))); break;
        default: piece = SampleRandomBytes(size, NextRandom(state)); break;
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}
