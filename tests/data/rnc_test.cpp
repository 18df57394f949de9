// rnc_test.cpp -- RNC unpacking: round trips through the packer, the hand vectors of the format
// note, header refusals, one-defect corruption table and replay of kept fuzz cases.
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

// ---- Hand vectors of docs/formats/rnc.md ---------------------------------------------------
const Bytes HAND_M2_STREAM = {0x09, 0x61, 0x62, 0x00, 0x01};
const Bytes HAND_M1_STREAM = {0x8C, 0x80, 0x10, 0x10, 0x03, 0x20, 0x04, 0x00, 0x02, 0x00, 0x78, 0x79};

Bytes HandM2Block() { return RncBlock(2, FromText("abababab"), HAND_M2_STREAM); }
Bytes HandM1Block() { return RncBlock(1, FromText("xyxyxy"), HAND_M1_STREAM); }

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

TEST(RncUnpack, HandVectorsOfTheFormatNoteDecode)
{
    struct Case {
        const char* name;
        Bytes block;
        std::string expected;
    };
    const Case cases[] = {
        {"method 2: 'ab', distance 2 length 6", HandM2Block(), "abababab"},
        {"method 1: two-symbol raw table", HandM1Block(), "xyxyxy"},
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
    const Bytes expectedStart = {'R', 'N', 'C', 2, 8, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), block.begin()));
    EXPECT_EQ(h.method, 2);
    EXPECT_EQ(h.unpackedSize, 8u);
    EXPECT_EQ(h.packedSize, 5u);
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
    // Method 2: a literal, then the end-of-stream marker.
    RncByteWriter endMarker;
    RncPutBits(endMarker, 0, 3);
    RncPutByte(endMarker, 'k');
    RncPutBits(endMarker, 0b1111, 4);
    RncPutByte(endMarker, 0);
    RncPutBits(endMarker, 1, 1);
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
        {"end of stream before output is full", RncBlock(2, eight, endMarker.stream), eight.size(),
         RncStatus::Corrupt},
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
         6, RncStatus::BadChecksum},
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
    Bytes out(8, CANARY);
    EXPECT_EQ(RncUnpackMethod2(HAND_M2_STREAM.data(), HAND_M2_STREAM.size(), out.data(), 8),
              RncStatus::Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abababab");
    // The same stream asked for one byte more runs out of input.
    Bytes longer(9, CANARY);
    EXPECT_EQ(RncUnpackMethod2(HAND_M2_STREAM.data(), HAND_M2_STREAM.size(), longer.data(), 9),
              RncStatus::Corrupt);
    Bytes six(6, CANARY);
    EXPECT_EQ(RncUnpackMethod1(HAND_M1_STREAM.data(), HAND_M1_STREAM.size(), six.data(), 6),
              RncStatus::Ok);
    EXPECT_EQ(std::string(six.begin(), six.end()), "xyxyxy");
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
    std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "rnc_cases";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        Bytes block((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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
