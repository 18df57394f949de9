// soundprog_test.cpp -- program and speech run tables: round trips, weights, the command-line
// switch, and refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/soundprog.h"
#include "audio_fixture.h"
#include "datagen/sound_writers.h"

namespace {

using datagen::ShortFloatBits;
using datagen::SoundEnvelopeDesc;
using datagen::SoundLayerDesc;
using datagen::SoundProgramDesc;
using datagen::SoundProgramWriter;

// Three effects: 5 with weighted programs, 7 with an empty program, 9 with layers that use
// every envelope table.
SoundProgramWriter SampleTable()
{
    SoundProgramWriter w;
    SoundLayerDesc plain;
    plain.sampleId = 12;
    plain.delay = 3;
    plain.priority = 100;
    plain.chance = 40;
    // The top two flag bits are read as the curve: 0xC000 gives curve 3 and leaves flags 0x1001,
    // and the 0x4000 on shaped gives curve 1 and leaves 0x4.
    plain.flags = 0xC000 | 0x1001;
    plain.effectMix = -5;
    plain.volumeStep = -90;
    plain.pitchOffset = 7;
    plain.pitchSpreadLow = -20;
    plain.pitchSpreadHigh = 30;
    SoundLayerDesc shaped;
    shaped.sampleId = 949;
    shaped.flags = 0x4000 | 0x4;
    shaped.volumeEnvelope = 1;
    shaped.pitchEnvelope = 0;
    shaped.panEnvelope = 0;
    shaped.volumeStep = 90;
    // The fields are effect id, weight, volume minimum, volume maximum, name and layers; effect
    // 7's program has no layers.
    w.programs = {
        {5, 1, 80, 100, "hit-a", {plain}},
        {5, 1, 100, 100, "hit-b", {plain, shaped}},
        {5, 2, 50, 60, "hit-c", {shaped}},
        {7, 1, 100, 100, "silent", {}},
        {9, 1, 100, 100, "door", {shaped, plain, shaped}},
    };
    // Two volume envelopes, one pitch and one pan, so valid indices are 0 to 1 for volume and 0
    // for the others.
    w.volumeEnvelopes = {{ShortFloatBits(-12.0f), ShortFloatBits(1.0f), ShortFloatBits(0.0f), 30, 2},
                         {ShortFloatBits(90.0f), ShortFloatBits(0.5f), ShortFloatBits(1.0f), 0, 0}};
    w.pitchEnvelopes = {{0, ShortFloatBits(1.0f), ShortFloatBits(2.0f), 10, 0}};
    w.panEnvelopes = {{0, ShortFloatBits(0.0f), ShortFloatBits(128.0f), 64, -1}};
    return w;
}

class SoundPrograms : public AudioFolder {
protected:
    void SetUp() override
    {
        AudioFolder::SetUp();
        // Reading with nullptr leaves no table loaded, which the first checks of the accessor test
        // depend on.
        SoundReadProgramTable(nullptr);
    }
};

TEST_F(SoundPrograms, RoundTripKeepsNamesLayersAndEnvelopes)
{
    // The reader returns 1 when the table is accepted.
    ASSERT_EQ(SoundReadProgramTable(Write("q5snd.spc", SampleTable().Build()).c_str()), 1);
    ASSERT_EQ(SoundProgramCount(), 5);
    const char* names[] = {"hit-a", "hit-b", "hit-c", "silent", "door"};
    const int32_t ids[] = {5, 5, 5, 7, 9};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(SoundName(i), names[i]);
        EXPECT_EQ(SoundParam(i), ids[i]);
        EXPECT_EQ(SoundEffectIds()[i], static_cast<uint32_t>(ids[i]));
    }
    EXPECT_EQ(SoundVolumeRangeAt(2)->minimum, 50);
    EXPECT_EQ(SoundVolumeRangeAt(2)->maximum, 60);
    EXPECT_EQ(SoundProgramAt(3)->layerCount, 0);

    const SoundProgram* door = SoundProgramAt(4);
    ASSERT_EQ(door->layerCount, 3);
    const SoundLayer* plain = &door->layers[1];
    EXPECT_EQ(LayerSampleId(plain), 12);
    EXPECT_EQ(LayerDelay(plain), 3);
    EXPECT_EQ(LayerPriority(plain), 100);
    EXPECT_EQ(LayerChance(plain), 40);
    EXPECT_EQ(LayerCurve(plain), 3);
    EXPECT_EQ(LayerFlags(plain), 0x1001);
    EXPECT_EQ(LayerEffectMix(plain), -5);
    EXPECT_EQ(plain->volumeStep, -90);
    EXPECT_EQ(plain->pitchOffset, 7);
    EXPECT_EQ(LayerPitchSpreadLow(plain), -20);
    EXPECT_EQ(LayerPitchSpreadHigh(plain), 30);
    const SoundLayer* shaped = &door->layers[2];
    EXPECT_EQ(LayerSampleId(shaped), 949);
    EXPECT_EQ(LayerCurve(shaped), 1);
    EXPECT_EQ(LayerFlags(shaped), 0x4);
    EXPECT_EQ(shaped->volumeEnvelope, 1);

    EXPECT_EQ(VolumeEnvelope(0)->scaleStep, ShortFloatBits(-12.0f));
    EXPECT_EQ(VolumeEnvelope(0)->duration, 30);
    EXPECT_EQ(VolumeEnvelope(0)->delay, 2);
    EXPECT_EQ(PitchEnvelope(0)->targetValue, ShortFloatBits(2.0f));
    EXPECT_EQ(PanEnvelope(0)->delay, -1);
    // An index equal to the table's count, or a negative one, returns null.
    EXPECT_EQ(VolumeEnvelope(2), nullptr);
    EXPECT_EQ(PitchEnvelope(1), nullptr);
    EXPECT_EQ(PanEnvelope(-1), nullptr);
}

TEST_F(SoundPrograms, AccessorsAnswerNoneOutsideTheTable)
{
    EXPECT_EQ(SoundName(0), nullptr) << "before any table is read";
    EXPECT_EQ(SoundProgramCount(), 0);
    ASSERT_EQ(SoundReadProgramTable(Write("q5snd.spc", SampleTable().Build()).c_str()), 1);
    EXPECT_EQ(SoundName(5), nullptr);
    EXPECT_EQ(SoundName(-1), nullptr);
    EXPECT_EQ(SoundParam(5), -1);
    EXPECT_EQ(SoundProgramAt(5), nullptr);
    EXPECT_EQ(SoundVolumeRangeAt(-1), nullptr);
    EXPECT_EQ(LayerFlags(nullptr), -1);
    // A file that does not exist reads as failure, 0.
    EXPECT_EQ(SoundReadProgramTable((m_Root / "missing.spc").c_str()), 0);
    EXPECT_EQ(SoundName(0), nullptr) << "a failed read keeps no table";
}

TEST_F(SoundPrograms, AttenuateAllSoundsFollowsDistanceOnEveryLayer)
{
    const std::string path = Write("q5snd.spc", SampleTable().Build());
    // The switch is parsed before the table is read, and every layer read afterwards carries flag
    // 0x400.
    ParseCommandLine("-attenuateAllsounds");
    ASSERT_EQ(SoundReadProgramTable(path.c_str()), 1);
    int32_t layers = 0;
    for (int32_t i = 0; i < SoundProgramCount(); ++i) {
        const SoundProgram* p = SoundProgramAt(i);
        for (int32_t l = 0; l < p->layerCount; ++l, ++layers)
            EXPECT_NE(LayerFlags(&p->layers[l]) & 0x400, 0) << i << "/" << l;
    }
    // The layers add up to 1 + 2 + 1 + 0 + 3 = 7.
    EXPECT_EQ(layers, 7);
    EXPECT_EQ(LayerCurve(&SoundProgramAt(0)->layers[0]), 3) << "the curve bits stay";
}

TEST_F(SoundPrograms, WeightsReadAsStoredAndAllZeroRangesWeighOne)
{
    SoundProgramWriter w;
    w.programs = {{4, 1, 100, 100, "a", {}}, {4, 1, 100, 100, "b", {}}, {4, 2, 100, 100, "c", {}},
                  {6, 0, 100, 100, "d", {}}, {6, 0, 100, 100, "e", {}}, {6, 0, 100, 100, "f", {}},
                  {8, 0, 100, 100, "g", {}}, {8, 3, 100, 100, "h", {}}};
    ASSERT_EQ(SoundReadProgramTable(Write("q5snd.spc", w.Build()).c_str()), 1);
    // The weights 1, 1, 2 of effect 4 stay as stored. Effect 6, all zeros, gets weight 1 for each
    // program. Effect 8 mixes 0 and 3 and keeps both as they are.
    const uint32_t expected[] = {1, 1, 2, 1, 1, 1, 0, 3};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(SoundWeights()[i], expected[i]) << i;

    // 214,748,364 x 10 still fits 31 bits; one more does not.
    w.programs = {{4, 214748364, 100, 100, "a", {}}};
    EXPECT_EQ(SoundReadProgramTable(Write("fits.spc", w.Build()).c_str()), 1);
    w.programs = {{4, 214748364, 100, 100, "a", {}}, {4, 1, 100, 100, "b", {}}};
    // Two weights add to 214,748,365, and times 10 that is 2,147,483,650, which is past
    // 2,147,483,647, so the table is refused.
    EXPECT_EQ(SoundReadProgramTable(Write("over.spc", w.Build()).c_str()), 0);
}

TEST_F(SoundPrograms, DamagedTablesAreRefusedWhole)
{
    // The layout records the byte offsets of the index, program heads, layers and envelope tables,
    // so that cuts can land inside each part.
    datagen::SoundProgramLayout at;
    const datagen::Bytes good = SampleTable().Build(&at);
    struct Case {
        const char* what;
        datagen::Bytes bytes;
    };
    // A prefix of the good table that is n bytes long.
    auto cut = [&](size_t n) { return datagen::Bytes(good.begin(), good.begin() + n); };
    // Builds the sample table with one field changed.
    auto edited = [&](void (*edit)(SoundProgramWriter&)) {
        SoundProgramWriter w = SampleTable();
        edit(w);
        return w.Build();
    };
    const Case cases[] = {
        {"cut in the header", cut(6)},
        {"cut in the index", cut(at.index + 12)},
        {"cut in a program head", cut(at.programStarts[1] + 10)},
        {"cut in a program name", cut(at.programStarts[1] + 19)},
        {"cut before a layer count", cut(at.programStarts[1] + 18 + 6)},
        {"cut in a layer", cut(at.layerStarts[2] + 21)},
        {"cut in the volume envelopes", cut(at.volumeEnvelopes + 13)},
        {"cut before the pitch envelopes", cut(at.pitchEnvelopes)},
        {"cut in the pan envelopes", cut(at.end - 1)},
        {"descending ids", edited([](SoundProgramWriter& w) { w.programs[3].effectId = 4; })},
        {"volume envelope index equal to its count",
         edited([](SoundProgramWriter& w) { w.programs[2].layers[0].volumeEnvelope = 2; })},
        {"pitch envelope index equal to its count",
         edited([](SoundProgramWriter& w) { w.programs[2].layers[0].pitchEnvelope = 1; })},
        {"pan envelope index -2",
         edited([](SoundProgramWriter& w) { w.programs[2].layers[0].panEnvelope = -2; })},
        {"volume step 91",
         edited([](SoundProgramWriter& w) { w.programs[0].layers[0].volumeStep = 91; })},
        {"volume step -91",
         edited([](SoundProgramWriter& w) { w.programs[4].layers[1].volumeStep = -91; })},
        {"envelope scale step 91.5", edited([](SoundProgramWriter& w) {
             w.volumeEnvelopes[1].scaleStep = ShortFloatBits(91.5f);
         })},
        {"envelope scale step not a number", edited([](SoundProgramWriter& w) {
             w.volumeEnvelopes[0].scaleStep = 0x7FC0;
         })},
    };
    // A good table is loaded first, so each refusal must also throw away the table that was
    // already held.
    ASSERT_EQ(SoundReadProgramTable(Write("good.spc", good).c_str()), 1);
    for (const Case& c : cases) {
        // Each refusal must name the file and a byte position on stderr.
        testing::internal::CaptureStderr();
        EXPECT_EQ(SoundReadProgramTable(Write("bad.spc", c.bytes).c_str()), 0) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("bad.spc"), std::string::npos) << c.what;
        EXPECT_NE(log.find("at byte"), std::string::npos) << c.what;
        // No part of a damaged table stays loaded.
        EXPECT_EQ(SoundProgramCount(), 0) << c.what;
        EXPECT_EQ(SoundName(0), nullptr) << c.what;
    }
}

TEST_F(SoundPrograms, EdgeStepsAndUnsortedTrailersAreAccepted)
{
    // Volume steps of ±90 and scale steps that truncate to -90 are inside the range; 91 and 91.5
    // are not.
    SoundProgramWriter w = SampleTable();
    w.volumeEnvelopes[0].scaleStep = ShortFloatBits(-90.9f);   // truncates to -90
    datagen::Bytes bytes = w.Build();
    bytes.push_back(0xAB);   // bytes after the last table are not read
    EXPECT_EQ(SoundReadProgramTable(Write("q5snd.spc", bytes).c_str()), 1);
}

class SpeechRuns : public AudioFolder {
protected:
    void SetUp() override
    {
        AudioFolder::SetUp();
        SoundReadBankTable(nullptr);
    }
};

TEST_F(SpeechRuns, RangeIsPositionLessBase)
{
    datagen::SpeechRunWriter w;
    // The pairs are id and a second field. Ids 3, 10, 10, 10, 20 sit at positions 0 to 4, and
    // positions are reported less the base of 2.
    w.runs = {{3, 0}, {10, 0}, {10, 0}, {10, 0}, {20, 0}};
    w.base = 2;
    ASSERT_EQ(SoundReadBankTable(Write("q5snd.bpc", w.Build()).c_str()), 1);
    struct Case {
        int32_t id;
        int32_t found;
        int32_t first;
        int32_t last;
    };
    // Id 10 covers positions 1 to 3, which gives -1 to 1. Id 3 gives -2 and id 20 gives 2. Ids
    // that are missing return 0 and leave both outputs at 99.
    const Case cases[] = {{3, 1, -2, -2}, {10, 1, -1, 1}, {20, 1, 2, 2}, {4, 0, 99, 99},
                          {0, 0, 99, 99}, {-1, 0, 99, 99}};
    for (const Case& c : cases) {
        int32_t first = 99;
        int32_t last = 99;
        EXPECT_EQ(SpeechSampleRange(c.id, &first, &last), c.found) << c.id;
        EXPECT_EQ(first, c.first) << c.id;
        EXPECT_EQ(last, c.last) << c.id;
    }
}

TEST_F(SpeechRuns, DamagedTablesAreRefused)
{
    datagen::SpeechRunWriter w;
    w.runs = {{3, 0}, {10, 0}};
    const datagen::Bytes good = w.Build();
    // Both a table one byte short and a table cut to its first 7 bytes are refused.
    EXPECT_EQ(SoundReadBankTable(Write("cut.bpc", {good.begin(), good.end() - 1}).c_str()), 0);
    EXPECT_EQ(SoundReadBankTable(Write("head.bpc", {good.begin(), good.begin() + 7}).c_str()), 0);
    // Ids that go down are refused, and the log points at byte 16.
    w.runs = {{10, 0}, {3, 0}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(SoundReadBankTable(Write("down.bpc", w.Build()).c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("byte 16"), std::string::npos);
    int32_t first = 0;
    int32_t last = 0;
    // After the failed read, no speech range is found.
    EXPECT_EQ(SpeechSampleRange(10, &first, &last), 0);
    EXPECT_EQ(SoundReadBankTable((m_Root / "none.bpc").c_str()), 0);
}

} // namespace
