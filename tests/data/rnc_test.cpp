// rnc_test.cpp -- RNC unpacking: blocks of the published format written by another packer, round
// trips through the packer, the hand vectors of the format note, the packer's chunk ends and last
// word, header refusals, one-defect corruption table and replay of kept fuzz cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "data/rnc.h"
#include "datagen/rnc_pack.h"
#include "support/fuzz_cases.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t CANARY = 0xC7;
constexpr size_t CANARY_BYTES = 16;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Unpacks into a destination of exactly dstCap bytes followed by canary bytes; the source is an
// exact-size heap copy so the sanitizer sees any read past the block.
struct Unpacked {
    RncResult result;
    Bytes out;            // dstCap bytes
    bool canaryIntact;
};

Unpacked UnpackInto(const Bytes& block, size_t dstCap)
{
    Bytes src(block);
    Bytes dst(dstCap + CANARY_BYTES, CANARY);
    Unpacked u;
    u.result = RncUnpack(src.data(), src.size(), dst.data(), dstCap);
    u.canaryIntact = std::all_of(dst.begin() + std::ptrdiff_t(dstCap), dst.end(),
                                 [](uint8_t b) { return b == CANARY; });
    dst.resize(dstCap);
    u.out = std::move(dst);
    return u;
}

Bytes AllByteValues()
{
    Bytes b(256);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i);
    return b;
}

Bytes RunOfOneByte()
{
    Bytes b = FromText("run:");
    b.insert(b.end(), 150, uint8_t('z'));
    return b;
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

const std::filesystem::path DATA_DIR = TestSourceFolder(std::filesystem::path(__FILE__).parent_path());

// ---- Hand vectors of docs/formats/rnc.md ---------------------------------------------------
// Method 2, "abababab" as the packer writes it: two literals, a match, the end-of-stream marker.
const Bytes HAND_M2_STREAM = {0x09, 0x61, 0x62, 0x3C, 0x01, 0x00};
// Method 2, the same output in two chunks: "ab", chunk end (bit 1), the match, end (bit 0).
const Bytes HAND_M2_CHUNKS_STREAM = {0x0F, 0x61, 0x62, 0x00, 0xC9, 0x01, 0xE0, 0x00};
// Method 1, "xyxyxyxyxyxy": its last word holds one bit and is written as one byte.
const Bytes HAND_M1_STREAM = {0x8C, 0x80, 0x10, 0x10, 0x05, 0x00, 0x20,
                              0x04, 0x00, 0x02, 0x78, 0x79, 0x00};
const std::string HAND_M1_TEXT = "xyxyxyxyxyxy";

Bytes HandM2Block() { return RncBlock(2, FromText("abababab"), HAND_M2_STREAM); }
Bytes HandM1Block() { return RncBlock(1, FromText(HAND_M1_TEXT), HAND_M1_STREAM); }

// ---- Method 2 chunk ends -------------------------------------------------------------------
// Walks a method 2 stream step by step without writing the output, and notes each `1111` +
// byte 0 marker: the output bytes before it and its chunk bit. Stops at a marker with bit 0.
struct ChunkEnd {
    size_t outputBefore;
    uint32_t bit;
};

struct M2Walk {
    std::vector<ChunkEnd> ends;
    size_t output = 0;
    size_t streamUsed = 0;   // bytes of the stream read up to the last marker
    bool ok = true;
};

M2Walk WalkMethod2(const Bytes& stream)
{
    M2Walk walk;
    size_t pos = 0;
    uint32_t bitByte = 0;
    uint32_t bitsLeft = 0;
    auto byte = [&]() -> uint32_t {
        if (pos >= stream.size()) {
            walk.ok = false;
            return 0;
        }
        return stream[pos++];
    };
    auto bit = [&]() -> uint32_t {
        if (bitsLeft == 0) {
            bitByte = byte();
            bitsLeft = 8;
        }
        return bitByte >> --bitsLeft & 1;
    };
    auto bits = [&](uint32_t n) {
        uint32_t v = 0;
        while (n-- > 0)
            v = v << 1 | bit();
        return v;
    };
    auto distance = [&] {   // the high part's code, then the low byte
        if (bit()) {
            uint32_t a = bit();
            if (bit()) {
                bit();
                if (!bit())
                    bit();
            } else if (!a) {
                bit();
            }
        }
        byte();
    };
    bits(2);
    while (walk.ok) {
        if (!bit()) {
            byte();
            ++walk.output;
        } else if (!bit()) {
            uint32_t length = 4 + bit();
            if (bit()) {
                length = (length - 1) * 2 + bit();
                if (length == 9) {
                    uint32_t run = (bits(4) + 3) * 4;
                    pos += run;
                    walk.output += run;
                    continue;
                }
            }
            distance();
            walk.output += length;
        } else if (!bit()) {
            byte();
            walk.output += 2;
        } else if (!bit()) {
            distance();
            walk.output += 3;
        } else {
            uint32_t count = byte();
            if (count == 0) {
                walk.ends.push_back({walk.output, bit()});
                walk.streamUsed = pos;
                if (walk.ends.back().bit == 0)
                    break;
                continue;
            }
            distance();
            walk.output += count + 8;
        }
    }
    walk.ok = walk.ok && pos <= stream.size();
    return walk;
}

// ---- Method 1 stream pieces for defect rows --------------------------------------------------
// A table whose only used symbol is s (code `0`).
void PutSingleSymbolTable(RncWordWriter& w, uint32_t symbol)
{
    RncPutBits(w, symbol + 1, 5);
    for (uint32_t s = 0; s <= symbol; ++s)
        RncPutBits(w, s == symbol ? 1 : 0, 4);
}

// One chunk of one group giving "12345678": a raw table with the given code lengths (symbol 4,
// value 8, must hold the code `0`), empty distance and length tables, the run and its bytes.
Bytes EightLiteralsStream(const std::vector<uint32_t>& rawLengths, uint32_t groups = 1)
{
    RncWordWriter w;
    RncPutBits(w, 0, 2);
    RncPutBits(w, uint32_t(rawLengths.size()), 5);
    for (uint32_t len : rawLengths)
        RncPutBits(w, len, 4);
    RncPutBits(w, 0, 5);
    RncPutBits(w, 0, 5);
    RncPutBits(w, groups, 16);
    RncPutBits(w, 0, 1);   // symbol 4
    RncPutBits(w, 0, 3);   // value 8 + 0
    for (char c : std::string("12345678"))
        RncPutByte(w, uint8_t(c));
    return w.stream;
}

}  // namespace

// Statuses print by name in failure messages.
void PrintTo(RncStatus status, std::ostream* os) { *os << RncStatusName(status); }

TEST(RncCrc, MatchesTheCheckValueAndTheBitwiseWriterAtEveryLength)
{
    Bytes check = FromText("123456789");
    EXPECT_EQ(RncCrc16(check.data(), check.size()), 0xBB3D);
    EXPECT_EQ(RncCrc16(nullptr, 0), 0);
    Bytes data = SampleRandomBytes(70, 11);
    for (size_t n = 0; n <= data.size(); ++n)
        ASSERT_EQ(RncCrc16(data.data(), n), RncPackCrc16(std::span(data).first(n))) << n;
    // Long blocks go 64 bytes a step: every length and start around those steps, and one large.
    Bytes longer = SampleRandomBytes(1200, 12);
    for (size_t start = 0; start < 4; ++start)
        for (size_t n = 0; start + n <= longer.size(); n += n < 400 ? 1 : 13)
            ASSERT_EQ(RncCrc16(longer.data() + start, n),
                      RncPackCrc16(std::span(longer).subspan(start, n)))
                << "start " << start << " length " << n;
    Bytes large = SampleRandomBytes(300001, 13);
    EXPECT_EQ(RncCrc16(large.data(), large.size()), RncPackCrc16(large));
}

TEST(RncUnpack, RoundTripsEveryShapeWithBothMethods)
{
    struct Case {
        const char* name;
        Bytes data;
        bool compressible;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"one byte", {0x5A}, false},
        {"8191 random", SampleRandomBytes(8191, 1), false},
        {"8192 random", SampleRandomBytes(8192, 2), false},
        {"8193 random", SampleRandomBytes(8193, 3), false},
        {"64 KB text", SampleTextBytes(65536, 4), true},
        {"run of one byte", RunOfOneByte(), true},
        {"all byte values", AllByteValues(), false},
        {"mixed over several chunks", SampleMixedBytes(40000, 5), true},
    };
    for (int method : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", " << c.name);
            Bytes block = RncPack(method, c.data);
            ASSERT_GE(block.size(), RNC_HEADER_SIZE);
            Unpacked u = UnpackInto(block, c.data.size());
            EXPECT_EQ(u.result.status, RncStatus::Ok) << RncStatusName(u.result.status);
            EXPECT_EQ(u.result.size, c.data.size());
            EXPECT_TRUE(u.out == c.data);
            EXPECT_TRUE(u.canaryIntact);
            if (c.compressible) {
                EXPECT_LT(block.size(), c.data.size() / 2);   // matches were really used
            }
        }
    }
}

TEST(RncUnpack, LargerDestinationIsFilledOnlyUpToTheUnpackedSize)
{
    Bytes data = SampleTextBytes(1000, 6);
    Unpacked u = UnpackInto(RncPack(1, data), 1500);
    ASSERT_EQ(u.result.status, RncStatus::Ok);
    EXPECT_EQ(u.result.size, 1000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), u.out.begin()));
    EXPECT_TRUE(std::all_of(u.out.begin() + 1000, u.out.end(), [](uint8_t b) { return b == CANARY; }));
}

// Blocks of the published format written by another packer (tests/data/rnc_vectors/README.md):
// each must unpack to its original byte for byte, through RncUnpack and through the method's
// own unpacker on the bare stream.
TEST(RncUnpack, PublishedFormatBlocksUnpackByteForByte)
{
    struct Case {
        const char* block;
        const char* original;
        uint8_t method;
        uint8_t chunks;
    };
    const Case cases[] = {
        {"text.txt.m1.rnc", "text.txt", 1, 2},
        {"text.txt.m2.rnc", "text.txt", 2, 2},
        {"records.bin.m1.rnc", "records.bin", 1, 2},
        {"records.bin.m2.rnc", "records.bin", 2, 2},
        {"picture.rgba.m1.rnc", "picture.rgba", 1, 1},
        {"picture.rgba.m2.rnc", "picture.rgba", 2, 1},
        {"runs.bin.m1.rnc", "runs.bin", 1, 5},
        {"runs.bin.m2.rnc", "runs.bin", 2, 5},
        {"short.bin.m2.rnc", "short.bin", 2, 1},
    };
    const std::filesystem::path dir = DATA_DIR / "rnc_vectors";
    std::vector<std::string> listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        listed.emplace_back(c.block);
        const Bytes block = ReadFile(dir / c.block);
        const Bytes original = ReadFile(dir / "orig" / c.original);
        ASSERT_FALSE(original.empty());
        RncHeader h;
        ASSERT_EQ(RncReadHeader(block.data(), block.size(), &h), RncStatus::Ok);
        EXPECT_EQ(h.method, c.method);
        EXPECT_EQ(h.chunkCount, c.chunks);
        ASSERT_EQ(h.unpackedSize, original.size());

        Unpacked u = UnpackInto(block, original.size());
        EXPECT_EQ(u.result.status, RncStatus::Ok) << RncStatusName(u.result.status);
        EXPECT_EQ(u.result.size, original.size());
        EXPECT_TRUE(u.out == original);
        EXPECT_TRUE(u.canaryIntact);

        Bytes bare(original.size(), CANARY);
        auto unpacker = c.method == 1 ? RncUnpackMethod1 : RncUnpackMethod2;
        EXPECT_EQ(unpacker(block.data() + RNC_HEADER_SIZE, h.packedSize, bare.data(), bare.size()),
                  RncStatus::Ok);
        EXPECT_TRUE(bare == original);

        // Damaged copies are still refused: a stream declared half as long (checksum made right),
        // and a flipped byte inside the stream.
        Bytes halved = block;
        RncPatch32(halved, 8, h.packedSize / 2);
        RncResealPackedCrc(halved);
        Unpacked cut = UnpackInto(halved, original.size());
        EXPECT_EQ(cut.result.status, RncStatus::Corrupt) << RncStatusName(cut.result.status);
        EXPECT_TRUE(cut.canaryIntact);
        Bytes flipped = block;
        RncFlipByte(flipped, RNC_HEADER_SIZE + h.packedSize / 2, 0x04);
        EXPECT_EQ(UnpackInto(flipped, original.size()).result.status, RncStatus::BadChecksum);
    }
    // Every block of the folder is in the table.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".rnc") {
            EXPECT_NE(std::find(listed.begin(), listed.end(), entry.path().filename().string()),
                      listed.end())
                << entry.path().filename() << " is not in the table";
        }
    }
}

TEST(RncUnpack, HandVectorsOfTheFormatNoteDecode)
{
    struct Case {
        const char* name;
        Bytes block;
        std::string expected;
    };
    const Case cases[] = {
        {"method 2: 'ab', distance 2 length 6, end", HandM2Block(), "abababab"},
        {"method 2: the same in two chunks",
         RncBlock(2, FromText("abababab"), HAND_M2_CHUNKS_STREAM, 2), "abababab"},
        {"method 1: last word cut to one byte", HandM1Block(), HAND_M1_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unpacked u = UnpackInto(c.block, c.expected.size());
        EXPECT_EQ(u.result.status, RncStatus::Ok) << RncStatusName(u.result.status);
        EXPECT_EQ(u.result.size, c.expected.size());
        EXPECT_EQ(std::string(u.out.begin(), u.out.end()), c.expected);
        EXPECT_TRUE(u.canaryIntact);
    }
}

TEST(RncUnpack, HeaderNumbersAreLittleEndian)
{
    Bytes block = HandM2Block();
    RncHeader h;
    ASSERT_EQ(RncReadHeader(block.data(), block.size(), &h), RncStatus::Ok);
    const Bytes expectedStart = {'R', 'N', 'C', 2, 8, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), block.begin()));
    EXPECT_EQ(h.method, 2);
    EXPECT_EQ(h.unpackedSize, 8u);
    EXPECT_EQ(h.packedSize, 6u);
    EXPECT_EQ(h.unpackedCrc, uint16_t(block[12] | block[13] << 8));
    EXPECT_EQ(h.packedCrc, uint16_t(block[14] | block[15] << 8));
    Bytes text = FromText("abababab");
    EXPECT_EQ(h.unpackedCrc, RncCrc16(text.data(), text.size()));
}

TEST(RncUnpack, RefusesWithoutWritingWhenNotPackedOrTooLarge)
{
    Bytes data = SampleTextBytes(3000, 7);
    Bytes packed = RncPack(2, data);
    Bytes rnx = packed;
    rnx[2] = 'x';
    struct Case {
        const char* name;
        Bytes block;
        size_t dstCap;
        RncStatus expected;
    };
    const Case cases[] = {
        {"RNx signature", rnx, data.size(), RncStatus::NotPacked},
        {"plain text", data, data.size(), RncStatus::NotPacked},
        {"two bytes of signature", FromText("RN"), 64, RncStatus::NotPacked},
        {"empty", {}, 64, RncStatus::NotPacked},
        {"destination one short", packed, data.size() - 1, RncStatus::TooLarge},
        {"destination empty", packed, 0, RncStatus::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unpacked u = UnpackInto(c.block, c.dstCap);
        EXPECT_EQ(u.result.status, c.expected) << RncStatusName(u.result.status);
        EXPECT_EQ(u.result.size, 0u);
        EXPECT_TRUE(std::all_of(u.out.begin(), u.out.end(), [](uint8_t b) { return b == CANARY; }));
        EXPECT_TRUE(u.canaryIntact);
    }
}

TEST(RncUnpack, EachDefectGivesItsStatusWithoutStrayAccess)
{
    Bytes text = SampleTextBytes(20000, 8);
    Bytes packed1 = RncPack(1, text);
    Bytes packed2 = RncPack(2, text);

    auto patched = [](Bytes block, auto&& change, bool reseal) {
        change(block);
        if (reseal)
            RncResealPackedCrc(block);
        return block;
    };
    auto withMethod = [&](const Bytes& b, uint8_t method) {
        return patched(b, [&](Bytes& x) { x[3] = method; }, false);
    };

    std::vector<uint32_t> rawLengths17(17, 0);
    rawLengths17[4] = 1;
    // Method 1: one literal 'q', then a match of distance 3 with only one byte written.
    RncWordWriter distance1;
    RncPutBits(distance1, 0, 2);
    PutSingleSymbolTable(distance1, 1);   // raw: value 1
    PutSingleSymbolTable(distance1, 2);   // dist: value 2 or 3 with one extra bit
    PutSingleSymbolTable(distance1, 0);   // len: value 0 = length 2
    RncPutBits(distance1, 2, 16);
    RncPutBits(distance1, 0, 1);
    RncPutByte(distance1, 'q');
    RncPutBits(distance1, 0, 1);
    RncPutBits(distance1, 0, 1);          // dist value 2: distance 3
    RncPutBits(distance1, 0, 1);
    RncPutBits(distance1, 0, 1);
    // Method 2: a match at distance 1 as the first step.
    RncByteWriter distance2;
    RncPutBits(distance2, 0, 2);
    RncPutBits(distance2, 0b1110, 4);     // length 3
    RncPutBits(distance2, 0, 1);          // high part 0
    RncPutByte(distance2, 0);             // distance 1
    // Method 2: a literal, then a chunk end with the given chunk bit, and nothing more.
    auto literalThenChunkEnd = [](uint32_t chunkBit) {
        RncByteWriter w;
        RncPutBits(w, 0, 3);
        RncPutByte(w, 'k');
        RncPutBits(w, 0b1111, 4);
        RncPutByte(w, 0);
        RncPutBits(w, chunkBit, 1);
        return w.stream;
    };
    // Method 2: a 12-byte literal run into an 8-byte output.
    RncByteWriter longRun;
    RncPutBits(longRun, 0, 2);
    RncPutBits(longRun, 0b10111, 5);
    RncPutBits(longRun, 0, 4);
    for (int i = 0; i < 12; ++i)
        RncPutByte(longRun, uint8_t('a' + i));

    const Bytes eight = FromText("12345678");
    const size_t handLiteral = RNC_HEADER_SIZE + 1;   // 'a' of the method 2 hand vector

    struct Case {
        std::string name;
        Bytes block;
        size_t dstCap;
        RncStatus expected;
    };
    std::vector<Case> cases = {
        {"cut inside signature", RncCut(packed1, 2), text.size(), RncStatus::NotPacked},
        {"cut after signature", RncCut(packed1, 3), text.size(), RncStatus::Truncated},
        {"cut inside header", RncCut(packed2, 11), text.size(), RncStatus::Truncated},
        {"cut after header", RncCut(packed1, 18), text.size(), RncStatus::Truncated},
        {"cut mid stream, method 1", RncCut(packed1, packed1.size() / 2), text.size(), RncStatus::Truncated},
        {"cut mid stream, method 2", RncCut(packed2, packed2.size() / 3), text.size(), RncStatus::Truncated},
        {"cut last byte", RncCut(packed2, packed2.size() - 1), text.size(), RncStatus::Truncated},
        {"packed size past the block",
         patched(packed1, [&](Bytes& b) { RncPatch32(b, 8, uint32_t(b.size())); }, false),
         text.size(), RncStatus::Truncated},
        {"packed size 0xFFFFFFFF",
         patched(packed2, [&](Bytes& b) { RncPatch32(b, 8, 0xFFFFFFFFu); }, false), text.size(),
         RncStatus::Truncated},
        {"stream declared short, method 1",
         patched(packed1, [&](Bytes& b) { RncPatch32(b, 8, uint32_t(b.size() - 18 - 40)); }, true),
         text.size(), RncStatus::Corrupt},
        {"stream declared short, method 2",
         patched(packed2, [&](Bytes& b) { RncPatch32(b, 8, uint32_t(b.size() - 18 - 40)); }, true),
         text.size(), RncStatus::Corrupt},
        {"unpacked size above the stream's output",
         patched(packed2, [&](Bytes& b) { RncPatch32(b, 4, uint32_t(text.size() + 1)); }, false),
         text.size() + 1, RncStatus::Corrupt},
        {"control for the table rows", RncBlock(1, eight, EightLiteralsStream({0, 0, 0, 0, 1})),
         eight.size(), RncStatus::Ok},
        {"table count 17", RncBlock(1, eight, EightLiteralsStream(rawLengths17)), eight.size(),
         RncStatus::Corrupt},
        {"over-subscribed lengths", RncBlock(1, eight, EightLiteralsStream({0, 0, 0, 0, 1, 1, 10})),
         eight.size(), RncStatus::Corrupt},
        {"group count 0", RncBlock(1, eight, EightLiteralsStream({0, 0, 0, 0, 1}, 0)), eight.size(),
         RncStatus::Corrupt},
        {"distance before output start, method 1", RncBlock(1, eight, distance1.stream),
         eight.size(), RncStatus::Corrupt},
        {"distance before output start, method 2", RncBlock(2, eight, distance2.stream),
         eight.size(), RncStatus::Corrupt},
        {"end of stream (chunk bit 0) before output is full",
         RncBlock(2, eight, literalThenChunkEnd(0)), eight.size(), RncStatus::Corrupt},
        {"chunk end (chunk bit 1), then the stream ends", RncBlock(2, eight, literalThenChunkEnd(1)),
         eight.size(), RncStatus::Corrupt},
        {"method 1 last word cut away",
         RncBlock(1, FromText(HAND_M1_TEXT), RncCut(HAND_M1_STREAM, HAND_M1_STREAM.size() - 1)),
         HAND_M1_TEXT.size(), RncStatus::Corrupt},
        {"literal run past the output end", RncBlock(2, eight, longRun.stream), eight.size(),
         RncStatus::Corrupt},
        {"flipped literal byte",
         patched(HandM2Block(), [&](Bytes& b) { RncFlipByte(b, handLiteral, 0x01); }, false), 8,
         RncStatus::BadChecksum},
        {"flipped literal byte, packed CRC resealed",
         patched(HandM2Block(), [&](Bytes& b) { RncFlipByte(b, handLiteral, 0x01); }, true), 8,
         RncStatus::BadChecksum},
        {"flipped method 1 literal, packed CRC resealed",
         patched(HandM1Block(), [&](Bytes& b) { RncFlipByte(b, RNC_HEADER_SIZE + 10, 0x20); }, true),
         HAND_M1_TEXT.size(), RncStatus::BadChecksum},
        {"method 3", withMethod(packed1, 3), text.size(), RncStatus::UnknownMethod},
        {"method 0", withMethod(packed2, 0), text.size(), RncStatus::UnknownMethod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unpacked u = UnpackInto(c.block, c.dstCap);
        EXPECT_EQ(u.result.status, c.expected) << RncStatusName(u.result.status);
        EXPECT_EQ(u.result.size, c.expected == RncStatus::Ok ? c.dstCap : 0u);
        EXPECT_TRUE(u.canaryIntact);
    }
}

TEST(RncUnpack, TheTwoMethodEntriesDecodeBareStreams)
{
    struct Case {
        const char* name;
        int method;
        Bytes stream;
        std::string expected;   // empty: Corrupt for an output of `size` bytes
        size_t size;
    };
    const Bytes m2NoEndMarker = RncCut(HAND_M2_STREAM, HAND_M2_STREAM.size() - 1);
    Bytes m1WholeLastWord = HAND_M1_STREAM;
    m1WholeLastWord.push_back(0);
    const Case cases[] = {
        {"method 2", 2, HAND_M2_STREAM, "abababab", 8},
        {"method 2, one byte more: the end marker comes first", 2, HAND_M2_STREAM, "", 9},
        {"method 2 stops by itself without the end marker", 2, m2NoEndMarker, "abababab", 8},
        {"method 1, last word of one byte", 1, HAND_M1_STREAM, HAND_M1_TEXT, 12},
        {"method 1, the same last word of two bytes", 1, m1WholeLastWord, HAND_M1_TEXT, 12},
        {"method 1, one byte more", 1, HAND_M1_STREAM, "", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = c.stream;   // exact-size copy
        Bytes out(c.size + CANARY_BYTES, CANARY);
        auto unpacker = c.method == 1 ? RncUnpackMethod1 : RncUnpackMethod2;
        RncStatus status = unpacker(stream.data(), stream.size(), out.data(), c.size);
        EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(c.size), out.end(),
                                [](uint8_t b) { return b == CANARY; }));
        if (c.expected.empty()) {
            EXPECT_EQ(status, RncStatus::Corrupt);
        } else {
            EXPECT_EQ(status, RncStatus::Ok);
            EXPECT_EQ(std::string(out.begin(), out.begin() + std::ptrdiff_t(c.size)), c.expected);
        }
    }
}

TEST(RncPack, WritesTheHandVectorsOfTheFormatNote)
{
    Bytes m2 = RncPack(2, FromText("abababab"));
    EXPECT_TRUE(Bytes(m2.begin() + RNC_HEADER_SIZE, m2.end()) == HAND_M2_STREAM);
    EXPECT_TRUE(m2 == HandM2Block());
    Bytes m1 = RncPack(1, FromText(HAND_M1_TEXT));
    EXPECT_TRUE(Bytes(m1.begin() + RNC_HEADER_SIZE, m1.end()) == HAND_M1_STREAM);
    EXPECT_TRUE(m1 == HandM1Block());
}

// Chunk ends as published: `1111`, byte 0, then 1 when another chunk follows and 0 after the
// last, which ends the stream.
TEST(RncPack, Method2ChunkEndsSayWhetherAnotherChunkFollows)
{
    struct Case {
        const char* name;
        Bytes data;
        size_t chunks;
    };
    const Case cases[] = {
        {"one byte", {0x41}, 1},
        {"one whole chunk", SampleTextBytes(12288, 21), 1},
        {"one byte into a second chunk", SampleTextBytes(12289, 22), 2},
        {"four chunks of mixed data", SampleMixedBytes(3 * 12288 + 700, 23), 4},
        {"three chunks of random bytes", SampleRandomBytes(3 * 12288, 24), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = RncPack(2, c.data);
        EXPECT_EQ(block[17], c.chunks);
        Bytes stream(block.begin() + RNC_HEADER_SIZE, block.end());
        M2Walk walk = WalkMethod2(stream);
        ASSERT_TRUE(walk.ok);
        ASSERT_EQ(walk.ends.size(), c.chunks);
        for (size_t i = 0; i < walk.ends.size(); ++i) {
            bool last = i + 1 == walk.ends.size();
            EXPECT_EQ(walk.ends[i].bit, last ? 0u : 1u) << "chunk " << i;
            EXPECT_EQ(walk.ends[i].outputBefore, last ? c.data.size() : (i + 1) * 12288)
                << "chunk " << i;
        }
        EXPECT_EQ(walk.streamUsed, stream.size());   // nothing after the last chunk end
        Unpacked u = UnpackInto(block, c.data.size());
        EXPECT_EQ(u.result.status, RncStatus::Ok);
        EXPECT_TRUE(u.out == c.data);
    }
}

// The last 16-bit word of a method 1 stream is written as one byte when it holds 8 bits or
// fewer and no byte follows it.
TEST(RncPack, Method1LastWordOfEightBitsOrFewerIsOneByte)
{
    struct Case {
        uint32_t lastWordBits;
        bool byteAfter;
        size_t expectedSize;   // a whole first word, then the last word (and the byte after it)
    };
    const Case cases[] = {
        {1, false, 3}, {8, false, 3}, {9, false, 4}, {16, false, 4}, {1, true, 5}, {8, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lastWordBits << " bits, byte after: " << c.byteAfter);
        RncWordWriter w;
        RncPutBits(w, 0xFFFF, 16);
        RncPutBits(w, 0x1FFFF, c.lastWordBits);
        if (c.byteAfter)
            RncPutByte(w, 0xAB);
        RncEndWords(w);
        EXPECT_EQ(w.stream.size(), c.expectedSize);
        EXPECT_EQ(w.stream[2], uint8_t((1u << std::min<uint32_t>(c.lastWordBits, 8)) - 1));
    }

    // The packer ends its streams so: the hand vector's last word holds the one bit of the
    // final literal-run value, after the literals "xy".
    Bytes block = RncPack(1, FromText(HAND_M1_TEXT));
    ASSERT_EQ(block.size(), RNC_HEADER_SIZE + 13);
    EXPECT_EQ(block.back(), 0x00);
    EXPECT_EQ(block[block.size() - 2], 'y');
    Unpacked u = UnpackInto(block, HAND_M1_TEXT.size());
    EXPECT_EQ(u.result.status, RncStatus::Ok);
    EXPECT_EQ(std::string(u.out.begin(), u.out.end()), HAND_M1_TEXT);
}

TEST(RncUnpack, StatusNamesAreDistinct)
{
    const RncStatus all[] = {RncStatus::Ok,          RncStatus::NotPacked, RncStatus::Truncated,
                             RncStatus::Corrupt,     RncStatus::BadChecksum, RncStatus::TooLarge,
                             RncStatus::UnknownMethod};
    std::vector<std::string> names;
    for (RncStatus s : all)
        names.emplace_back(RncStatusName(s));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_STREQ(RncStatusName(RncStatus::BadChecksum), "bad checksum");
}

// Inputs the fuzzer once found faulty are kept beside this file and replayed here under the
// sanitizers: each must come back with a status and touch nothing outside its buffers.
TEST(RncUnpack, KeptFuzzCasesReplayCleanly)
{
    std::filesystem::path dir = DATA_DIR / "rnc_cases";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        Bytes block = ReadFile(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        for (size_t cap : {size_t(0), size_t(64), size_t(1) << 16}) {
            Unpacked u = UnpackInto(block, cap);
            EXPECT_TRUE(u.canaryIntact);
            EXPECT_LE(u.result.size, cap);
        }
        ++replayed;
    }
    std::printf("replayed %zu kept cases\n", replayed);
}
