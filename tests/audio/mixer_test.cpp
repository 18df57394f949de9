// mixer_test.cpp -- mixer levels: saved and unmuted at start-up, each device's own levels back at
// shut-down, the wave-output level, CD music's level from the music volume, halving under water,
// repeated values, missing lines and CD music's gain.
#include <vector>

#include "device_fixture.h"

namespace {

using plat::MixerControl;
using plat::MixerLine;

// Full scale of a mixer volume control.
constexpr uint32_t MAX = 65535;

// Reads both channel values but returns only the first.
uint32_t VolumeOf(int32_t device, MixerLine line)
{
    uint32_t v[2] = {};
    EXPECT_TRUE(plat::MixerGetControl(device, line, MixerControl::Volume, v, 2));
    return v[0];
}

uint32_t MuteOf(int32_t device, MixerLine line)
{
    // Seeded with 9, which no mute state takes, so a read that writes nothing shows up.
    uint32_t m = 9;
    EXPECT_TRUE(plat::MixerGetControl(device, line, MixerControl::Mute, &m, 1));
    return m;
}

// Gives every line level on its first channel and level + 1 on its second, so a restore that
// copies one channel into both is caught.
plat::MixerDeviceSetup Device(uint32_t level, uint32_t mute)
{
    plat::MixerDeviceSetup d;
    for (plat::MixerLineSetup& line : d.lines) {
        line.volume[0] = level;
        line.volume[1] = level + 1;
        line.mute = mute;
    }
    return d;
}

class MixerLevels : public AudioDevice {};

TEST_F(MixerLevels, TwoDevicesGetTheirOwnLevelsBack)
{
    plat::MixerSetDevices({Device(1000, 1), Device(2000, 0)});
    MixerPrepare();
    for (int32_t d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        // MixerPrepare sets wave-out to 0.95 × 65535 = 62258.25, which truncates to 62258 on each
        // device.
        EXPECT_EQ(VolumeOf(d, MixerLine::WaveOut), static_cast<uint32_t>(0.95 * MAX));
        EXPECT_EQ(VolumeOf(d, MixerLine::WaveOut), 62258u);
        for (MixerLine line : {MixerLine::Auxiliary, MixerLine::CompactDisc, MixerLine::WaveOut})
            EXPECT_EQ(MuteOf(d, line), 0u);
    }
    // Restore brings back each device's own saved levels and mutes, even after the music volume
    // has changed the auxiliary and CD lines.
    SetMusicVolume(255);
    MixerRestore();
    const uint32_t levels[2] = {1000, 2000};
    const uint32_t mutes[2] = {1, 0};
    for (int32_t d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        for (MixerLine line : {MixerLine::Auxiliary, MixerLine::CompactDisc, MixerLine::WaveOut}) {
            uint32_t v[2] = {};
            ASSERT_TRUE(plat::MixerGetControl(d, line, MixerControl::Volume, v, 2));
            EXPECT_EQ(v[0], levels[d]);
            EXPECT_EQ(v[1], levels[d] + 1) << "each channel its own level";
            EXPECT_EQ(MuteOf(d, line), mutes[d]);
        }
    }
}

TEST_F(MixerLevels, MusicVolumeSetsAuxiliaryAndCdLevels)
{
    CdSetUserMode(0);   // the game drives the CD
    SetMusicVolume(255);
    EXPECT_EQ(VolumeOf(0, MixerLine::CompactDisc), MAX);
    EXPECT_EQ(VolumeOf(0, MixerLine::Auxiliary), MAX);
    g_MusicUnderwater = 1;
    SetMusicVolume(255);
    // Underwater halves the level: 127 × 65535 / 255 = 32639.
    EXPECT_EQ(VolumeOf(0, MixerLine::CompactDisc), 127u * MAX / 255u);
    EXPECT_EQ(VolumeOf(0, MixerLine::Auxiliary), 127u * MAX / 255u);
    CdSetUserMode(1);   // the player's own CD: no halving
    SetMusicVolume(255);
    EXPECT_EQ(VolumeOf(0, MixerLine::CompactDisc), MAX);
    g_MusicUnderwater = 0;
    SetMusicVolume(0);
    EXPECT_EQ(MusicVolumeOff(), 1);
    EXPECT_EQ(VolumeOf(0, MixerLine::CompactDisc), 0u);
    EXPECT_EQ(CdMusicGain(), 0.0f);
    SetMusicVolume(51);
    EXPECT_EQ(MusicVolumeOff(), 0);
    // A music volume of 51 is 51 / 255 × 65535 = 13107, so the gain is 13107 / 65535 = 0.2.
    EXPECT_FLOAT_EQ(CdMusicGain(), static_cast<float>(13107) / MAX);
    CdSetUserMode(1);
}

// Only the first of the three equal settings reaches the mixer: one write to the auxiliary line,
// then one to the CD line.
TEST_F(MixerLevels, RepeatedValueTouchesTheMixerOnce)
{
    plat::MixerSetLogClear();
    SetMusicVolume(200);
    SetMusicVolume(200);
    SetMusicVolume(200);
    const std::vector<plat::MixerSetCall> calls = plat::MixerSetLog();
    ASSERT_EQ(calls.size(), 2u) << "one auxiliary and one CD-audio setting";
    EXPECT_EQ(calls[0].line, MixerLine::Auxiliary);
    EXPECT_EQ(calls[1].line, MixerLine::CompactDisc);
    EXPECT_EQ(calls[1].values[0], static_cast<uint32_t>(200.0f / 255.0f * MAX));
}

// With the CD line absent there is no gain and no CD write, and a wave-out line without a volume
// control is skipped. With no devices at all, the same steps write nothing.
TEST_F(MixerLevels, MissingDevicesLinesAndControlsAreSkipped)
{
    plat::MixerDeviceSetup partial;
    partial.lines[static_cast<int>(MixerLine::CompactDisc)].present = false;
    partial.lines[static_cast<int>(MixerLine::WaveOut)].hasVolume = false;
    plat::MixerSetDevices({partial});
    MixerPrepare();
    SetMusicVolume(100);
    MixerRestore();
    EXPECT_EQ(CdMusicGain(), 0.0f);
    for (const plat::MixerSetCall& call : plat::MixerSetLog())
        EXPECT_NE(call.line, MixerLine::CompactDisc);
    plat::MixerSetDevices({});
    MixerPrepare();
    SetMusicVolume(10);
    MixerRestore();
    EXPECT_TRUE(plat::MixerSetLog().empty());
}

TEST_F(MixerLevels, MutedCdLineGivesNoMusicGain)
{
    plat::MixerSetDevices({Device(MAX, 1)});
    // The device's lines start muted, so there is no gain until MixerPrepare unmutes them at full
    // scale, which gives 1.0.
    EXPECT_EQ(CdMusicGain(), 0.0f);
    MixerPrepare();
    EXPECT_EQ(CdMusicGain(), 1.0f);
}

} // namespace
