// cache_test.cpp -- the 16-slot decoded-sample cache: hits, least-recently-used replacement,
// partial last blocks and the answered format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "audio/banks.h"
#include "audio/decoder.h"
#include "audio_fixture.h"
#include "datagen/sound_writers.h"

namespace {

// A clock the test moves by hand, installed as the tick source, so the least-recently-used order
// follows the test's own steps.
uint64_t g_Now = 0;
uint64_t TestClock() { return g_Now; }

class SampleCache : public AudioFolder {
protected:
    void SetUp() override
    {
        AudioFolder::SetUp();
        g_Now = 1000;
        plat::SetTickSource(TestClock);
    }

    // Entry n decodes to a block whose first sample tells n apart.
    void OpenCodedBank(int32_t entries)
    {
        datagen::SampleBankWriter w;
        for (int32_t n = 0; n < entries; ++n)
            w.entries.push_back(datagen::CodedEntryFromWords(
                4, 1, 6, {static_cast<uint32_t>(n) | (15u << 8)}, 11025));
        ASSERT_EQ(OpenEffectsBank(Write("q5snd.11c", w.Build()).c_str(), nullptr), 1);
    }

    // Takes entry n at the next millisecond; answers whether it was decoded now.
    bool Use(int32_t n)
    {
        // Every use gets a later time than the one before, so no two slots ever tie for least
        // recently used.
        g_Now += 1;
        // The decoder's call count rising across the call tells a miss, which decodes, from a hit,
        // which does not.
        const uint32_t before = DecodeSampleCallCount();
        const int16_t* pcm = GetEffectSample(n, nullptr, nullptr);
        EXPECT_NE(pcm, nullptr) << n;
        if (pcm) {
            EXPECT_EQ(pcm[0], static_cast<int16_t>(94.7265625 * (n + 1))) << n;
        }
        return DecodeSampleCallCount() != before;
    }
};

TEST_F(SampleCache, SeventeenthSampleReplacesTheLeastRecentlyUsed)
{
    OpenCodedBank(17);
    // Fills all 16 slots, each with its own entry.
    for (int32_t n = 0; n < 16; ++n)
        EXPECT_TRUE(Use(n)) << n;
    EXPECT_FALSE(Use(0)) << "a second use decodes nothing";
    EXPECT_TRUE(Use(16));      // replaces entry 1, the least recently used
    // These hits refresh their times, leaving entry 3, last used on the fourth step, the oldest in
    // the cache.
    for (int32_t n : {0, 2, 9, 15, 16})
        EXPECT_FALSE(Use(n)) << n;
    EXPECT_TRUE(Use(1));       // entry 1 was gone; now entry 3 makes room
    EXPECT_TRUE(Use(3));
}

TEST_F(SampleCache, ResetEmptiesEverySlot)
{
    OpenCodedBank(3);
    EXPECT_TRUE(Use(2));
    EXPECT_FALSE(Use(2));
    // Reset(0) empties the slots but leaves the cache ready; Reset(1) also empties them, so either
    // one makes the next use decode again.
    SampleCacheReset(0);
    EXPECT_EQ(SampleCacheReady(), 1);
    EXPECT_TRUE(Use(2));
    SampleCacheReset(1);
    EXPECT_TRUE(Use(2));
    // Entry 3 is past the three entries, and -1 is below them: both answer null.
    EXPECT_EQ(GetEffectSample(3, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetEffectSample(-1, nullptr, nullptr), nullptr);
}

TEST_F(SampleCache, ClosingTheBanksForgetsTheirSamples)
{
    OpenCodedBank(3);
    EXPECT_TRUE(Use(2));
    SoundBanksClose();
    OpenCodedBank(3);
    EXPECT_TRUE(Use(2)) << "a sample of the closed bank was served again";
}

TEST_F(SampleCache, PartialLastBlockDecodesWholeAndReportsTheSampleCount)
{
    // 4-bit, W = 2: 14 samples a block; 20 samples take 2 blocks (28 decoded).
    std::vector<uint32_t> words = {0x87654321u, 0x12345678u, 0x0000FF10u, 0xFEDCBA98u};
    const datagen::SampleEntryDesc entry = datagen::CodedEntryFromWords(4, 2, 20, words, 22050);
    datagen::SampleBankWriter w;
    w.entries = {entry};
    ASSERT_EQ(OpenEffectsBank(Write("q5snd.22c", w.Build()).c_str(), nullptr), 1);

    WaveFormat format;
    uint32_t size = 0;
    const int16_t* pcm = GetEffectSample(0, &format, &size);
    ASSERT_NE(pcm, nullptr);
    // 40 bytes is the entry's 20 samples, not the 28 decoded from two whole blocks.
    EXPECT_EQ(size, 40u);
    const std::vector<int16_t> reference = datagen::ReferenceDecode(entry);
    ASSERT_EQ(reference.size(), 28u);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 28), reference);   // ASan: 28 samples were room

    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samplesPerSec, 22050u);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.blockAlign, 2);
    // 22050 samples a second * 2 bytes a sample, mono = 44100.
    EXPECT_EQ(format.avgBytesPerSec, 44100u);
    EXPECT_EQ(format.extraSize, 0);

    // A hit answers the same.
    WaveFormat again;
    uint32_t againSize = 0;
    // A hit answers the same buffer, along with the same size and format.
    EXPECT_EQ(GetEffectSample(0, &again, &againSize), pcm);
    EXPECT_EQ(againSize, 40u);
    EXPECT_EQ(again.samplesPerSec, 22050u);
}

TEST_F(SampleCache, EncodedPcmComesBackClose)
{
    std::vector<int16_t> tone;
    for (int32_t i = 0; i < 700; ++i)
        tone.push_back(static_cast<int16_t>(6000.0 * std::sin(i * 0.05)));
    datagen::SampleBankWriter w;
    for (uint16_t bits : {1, 2, 3, 4})
        w.entries.push_back(datagen::CodedEntryFromPcm(tone, bits, 3, 11025));
    ASSERT_EQ(OpenEffectsBank(Write("q5snd.11c", w.Build()).c_str(), nullptr), 1);
    for (int32_t n = 0; n < 4; ++n) {
        uint32_t size = 0;
        const int16_t* pcm = GetEffectSample(n, nullptr, &size);
        ASSERT_NE(pcm, nullptr);
        ASSERT_EQ(size, tone.size() * 2);
        const std::vector<int16_t> reference = datagen::ReferenceDecode(w.entries[n]);
        // The decoder must match the reference decode sample for sample over the tone's length.
        EXPECT_EQ(std::vector<int16_t>(pcm, pcm + tone.size()),
                  std::vector<int16_t>(reference.begin(), reference.begin() + tone.size()));
        double error = 0;
        for (size_t i = 0; i < tone.size(); ++i)
            error += std::abs(pcm[i] - tone[i]);
        // The mean error must stay under 600, a tenth of the tone's 6000 peak, at every width.
        EXPECT_LT(error / tone.size(), 600.0) << "width " << n + 1;
    }
}

TEST_F(SampleCache, BlockWhoseSampleCountWrapsIsRefused)
{
    // 1-bit codes, W = 2^27 + 1: a block holds 24 + 32 x 2^27 samples, which is 24 once cut to
    // 32 bits. A stored samples-per-block of 24 must not pass, or the decoder writes the true
    // block into room for 24 samples. The file is extended sparsely so the block lies inside it.
    const uint32_t words = (1u << 27) + 1;
    datagen::SampleEntryDesc entry = datagen::CodedEntryFromWords(1, 1, 24, {0}, 11025);
    // The stored samples-per-block and bytes-per-block are overwritten after building, so only
    // these two fields are wrong.
    entry.samplesPerBlock = 24;
    entry.bytesPerBlock = words * 4;
    datagen::SampleBankWriter w;
    w.entries = {entry};
    datagen::SampleBankLayout layout;
    const std::string path = Write("q5snd.11c", w.Build(&layout));
    // Extends the file sparsely so the claimed block lies wholly inside it; only the sample count
    // of the block can then refuse the entry.
    std::filesystem::resize_file(path, layout.entryStarts[0] + 84 + static_cast<uint64_t>(words) * 4);
    ASSERT_EQ(OpenEffectsBank(path.c_str(), nullptr), 1);

    EXPECT_TRUE(EffectsBankEntry(0).empty());
    EXPECT_EQ(GetEffectSample(0, nullptr, nullptr), nullptr);
}

TEST_F(SampleCache, MakeWaveFormatFillsPcmFields)
{
    struct Case {
        uint32_t rate;
        int32_t stereo;
        int32_t sixteen;
        uint16_t channels;
        uint16_t bits;
        uint16_t align;
        uint32_t average;
    };
    // e.g. 22050 Hz stereo 16-bit: align 2 channels * 2 bytes = 4, average 22050 * 4 = 88200.
    const Case cases[] = {{11025, 0, 1, 1, 16, 2, 22050},
                          {22050, 1, 1, 2, 16, 4, 88200},
                          {44100, 1, 0, 2, 8, 2, 88200},
                          {11025, 0, 0, 1, 8, 1, 11025}};
    for (const Case& c : cases) {
        WaveFormat f;
        ASSERT_EQ(MakeWaveFormat(&f, c.rate, c.stereo, c.sixteen), 1);
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.bitsPerSample, c.bits);
        EXPECT_EQ(f.blockAlign, c.align);
        EXPECT_EQ(f.avgBytesPerSec, c.average);
    }
    // A null format answers 0.
    EXPECT_EQ(MakeWaveFormat(nullptr, 11025, 0, 1), 0);
}

} // namespace
