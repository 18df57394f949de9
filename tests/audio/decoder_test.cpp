// decoder_test.cpp -- the coded-sample decoder against hand-made words and the step tables.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/decoder.h"
#include "audio/satdata.h"
#include "datagen/sound_writers.h"
#include "support/decoder_paths.h"

namespace {

// Pairs the decoded samples with the state the decoder left, so a later call can resume from the
// accumulators s and d.
struct Decoded {
    std::vector<int16_t> samples;
    SampleDecodeState state;
};

// Decodes blocks of words with a guard sample behind the output.
using Decoder = void (*)(SampleDecodeState*);

// Packs each word low byte first (0x12345678 gives 78 56 34 12) and sizes the output at
// SamplesPerBlock × blocks plus one guard sample of 0x5A5A. It then checks three things: source
// advanced over exactly every byte, destination stopped just before the guard, and the guard is
// unchanged. The s and d arguments seed the two running sums so a split run can continue.
Decoded Decode(const std::vector<uint32_t>& words, uint16_t codeBits, uint32_t w, uint32_t blocks,
               uint16_t s = 0, uint16_t d = 0, Decoder decoder = DecodeSample)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    Decoded out;
    // For one-bit codes and one-word blocks, one block gives 24 samples, so the vector holds 25
    // with the guard last.
    out.samples.assign(SamplesPerBlock(CodeWidthOf(codeBits), w) * blocks + 1, 0x5A5A);
    out.state.source = bytes.data();
    out.state.destination = out.samples.data();
    out.state.s = s;
    out.state.d = d;
    out.state.wordsPerBlock = w;
    out.state.codeBits = codeBits;
    out.state.blockCount = blocks;
    decoder(&out.state);
    EXPECT_EQ(out.state.source, bytes.data() + bytes.size());
    EXPECT_EQ(out.state.destination, out.samples.data() + out.samples.size() - 1);
    EXPECT_EQ(out.samples.back(), 0x5A5A) << "wrote past the last sample";
    out.samples.pop_back();
    // The byte vector is destroyed on return, so the pointer is cleared rather than left pointing
    // into freed memory.
    out.state.source = nullptr;   // the bytes are gone
    return out;
}

// Each table row holds 2^width two-byte steps over 256 rows: width 1 is 256 × 2 × 2 = 1024 bytes,
// and width 4 is 256 × 16 × 2 = 8192. A width outside 1 to 4 or a row past 255 gives null.
TEST(SatTables, RowsZeroAndLastMatchTheListedSteps)
{
    struct Case {
        int32_t width;
        std::vector<int16_t> row0;
        std::vector<int16_t> row255;
    };
    const Case cases[] = {
        {1, {-32, 32}, {-8250, 8250}},
        {2, {-45, -9, 9, 45}, {-11750, -2538, 2538, 11750}},
        {3, {-63, -32, -13, -4, 4, 13, 32, 63},
         {-16250, -8320, -3510, -1040, 1040, 3510, 8320, 16250}},
        {4, {-94, -69, -48, -32, -20, -11, -6, 0, 2, 6, 11, 20, 32, 48, 69, 94},
         {-24250, -17678, -12416, -8317, -5238, -3031, -1552, 194, 654, 1552, 3031, 5238, 8317,
          12416, 17678, 24250}},
    };
    for (const Case& c : cases) {
        const int16_t* r0 = SatTableRow(c.width, 0);
        const int16_t* r255 = SatTableRow(c.width, 255);
        ASSERT_NE(r0, nullptr);
        EXPECT_EQ(std::vector<int16_t>(r0, r0 + c.row0.size()), c.row0) << "width " << c.width;
        EXPECT_EQ(std::vector<int16_t>(r255, r255 + c.row255.size()), c.row255)
            << "width " << c.width;
    }
    EXPECT_EQ(sizeof SatTable1 + sizeof SatTable2 + sizeof SatTable3 + sizeof SatTable4,
              1024u + 2048u + 4096u + 8192u);
    EXPECT_EQ(SatTableRow(5, 0), nullptr);
    EXPECT_EQ(SatTableRow(1, 256), nullptr);
}

// The word's low byte picks row 0, and the 24 remaining one-bit codes are all 0, so each step is
// -32. The delta d gains -32 per code, and the sample s gains d: -32, -96, -192, and so on. After
// 24 codes d is -768.
TEST(DecodeSample, AllZeroOneBitWordFallsByTheRunningSum)
{
    const Decoded out = Decode({0}, 1, 1, 1);
    ASSERT_EQ(out.samples.size(), 24u);
    int32_t s = 0;
    for (int32_t k = 1; k <= 24; ++k) {
        s += -32 * k;
        EXPECT_EQ(out.samples[k - 1], s) << "sample " << k;
    }
    EXPECT_EQ(out.samples[0], -32);
    EXPECT_EQ(out.samples[1], -96);
    EXPECT_EQ(out.samples[2], -192);
    EXPECT_EQ(static_cast<int16_t>(out.state.d), -32 * 24);
}

TEST(DecodeSample, FourBitRowZeroMiddleCodesAreUneven)
{
    // Codes 7, 8, 8 then three 7s, row 0: the delta gains 0, 2, 2, then nothing.
    const uint32_t word = 0 | (7u << 8) | (8u << 12) | (8u << 16) | (7u << 20) | (7u << 24) |
                          (7u << 28);
    const Decoded out = Decode({word}, 4, 1, 1);
    // Each sample adds the running delta 0, 2, 4, 4, 4, 4 to the previous sample.
    EXPECT_EQ(out.samples, (std::vector<int16_t>{0, 2, 6, 10, 14, 18}));
}

// Three-bit codes fill 24 bits of the first word (8 samples) and 30 of the second (10 samples), so
// the second word's top two bits must not change any sample. The fixed seed makes the trials
// repeat exactly.
TEST(DecodeSample, ThreeBitTwoWordBlockIgnoresTheTopBitsOfItsSecondWord)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 20; ++trial) {
        const uint32_t first = random();
        const uint32_t second = random() & 0x3FFFFFFFu;
        const Decoded clean = Decode({first, second}, 3, 2, 1);
        const Decoded top = Decode({first, second | 0xC0000000u}, 3, 2, 1);
        ASSERT_EQ(clean.samples.size(), 18u);
        EXPECT_EQ(clean.samples, top.samples);
    }
}

// Decode sizes its output with CodeWidthOf too, so these code-bit values also get the three-bit
// sample count.
TEST(DecodeSample, CodeBitsOtherThanOneTwoFourDecodeAsThree)
{
    const std::vector<uint32_t> words = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0x4B5A6978u};
    const Decoded three = Decode(words, 3, 2, 2);
    for (uint16_t bits : {0, 5, 7, 0xFFFF})
        EXPECT_EQ(Decode(words, bits, 2, 2).samples, three.samples) << "code bits " << bits;
}

TEST(DecodeSample, SampleAccumulatorWrapsInSixteenBits)
{
    // 4-bit row 255: code 15 (+24250), then code 7 (+194): s = 24250, then 24250 + 24444.
    const uint32_t word = 255u | (15u << 8) | (7u << 12);
    const Decoded out = Decode({word}, 4, 1, 1);
    EXPECT_EQ(out.samples[0], 24250);
    // 48694 - 65536 is -16842.
    EXPECT_EQ(out.samples[1], static_cast<int16_t>(48694 - 65536));
}

TEST(DecodeSample, AccumulatorsCarryAcrossBlocksAndCalls)
{
    struct Case {
        uint16_t bits;
        uint32_t w;
        uint32_t blocks;   // split after the first half
    };
    // A small case, then one-word blocks and long blocks over several thousand samples.
    const Case cases[] = {{2, 3, 2}, {4, 1, 600}, {1, 1, 251}, {3, 16, 60}};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        std::vector<uint32_t> words(c.w * c.blocks);
        for (uint32_t& w : words)
            w = random();
        const auto half = words.begin() + c.w * (c.blocks / 2);
        const Decoded whole = Decode(words, c.bits, c.w, c.blocks);
        const Decoded firstHalf = Decode({words.begin(), half}, c.bits, c.w, c.blocks / 2);
        const Decoded secondHalf = Decode({half, words.end()}, c.bits, c.w, c.blocks - c.blocks / 2,
                                          firstHalf.state.s, firstHalf.state.d);
        std::vector<int16_t> joined = firstHalf.samples;
        joined.insert(joined.end(), secondHalf.samples.begin(), secondHalf.samples.end());
        EXPECT_EQ(whole.samples, joined) << "bits " << c.bits << " W " << c.w;
        EXPECT_EQ(whole.state.s, secondHalf.state.s);
        EXPECT_EQ(whole.state.d, secondHalf.state.d);
        // Only the low 16 bits of s are compared, since samples are 16-bit.
        EXPECT_EQ(static_cast<int16_t>(whole.state.s), whole.samples.back());
    }
}

// Block sizes around the decoder's groups of 32 codes (one to five words, then longer), block
// counts that leave part of a group of blocks, and runs of several thousand samples.
TEST(DecodeSample, MatchesTheWritersReferenceForEveryWidthAndBlockSize)
{
    std::mt19937 random(3);
    for (uint16_t bits : {1, 2, 3, 4}) {
        for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 16u, 33u}) {
            for (uint32_t blocks : {1u, 3u, 7u, 301u}) {
                std::vector<uint32_t> words(w * blocks);
                for (uint32_t& word : words)
                    word = random();
                const datagen::SampleEntryDesc entry = datagen::CodedEntryFromWords(
                    bits, w, static_cast<uint32_t>(words.size()), words, 22050);
                const std::vector<int16_t> reference = datagen::ReferenceDecode(entry);
                // Both decoders must agree with the reference decoder for every combination of
                // width, block size and block count.
                for (Decoder decoder : {DecodeSample, DecodeSampleWordByWord})
                    EXPECT_EQ(Decode(words, bits, w, blocks, 0, 0, decoder).samples, reference)
                        << "bits " << bits << " W " << w << " blocks " << blocks
                        << (decoder == DecodeSample ? "" : " word by word");
            }
        }
    }
}

// A block's first word gives 24 bits of codes and each later word gives all its codes that fit
// whole. Width 1 with three words gives 24 + 32 + 32 = 88. Width 4 with four words gives 6 + 8 + 8
// + 8 = 30. Zero words or width 5 give 0.
TEST(DecodeSample, SamplesPerBlockFollowTheWordLayout)
{
    struct Case {
        int32_t width;
        uint32_t w;
        uint32_t samples;
    };
    const Case cases[] = {{1, 1, 24}, {1, 3, 88}, {2, 1, 12}, {2, 2, 28}, {3, 1, 8},
                          {3, 2, 18}, {4, 1, 6},  {4, 4, 30}, {4, 0, 0},  {5, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SamplesPerBlock(c.width, c.w), c.samples) << c.width << " " << c.w;
}

} // namespace
