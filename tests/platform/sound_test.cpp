// sound_test.cpp -- the software sound device on a set clock with the memory output: gains, pan,
// resampling, 8-bit silence, saturation, locks across the end, lost buffers, the WAV file, and the
// in-memory mixer devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/bytes.h"
#include "platform/mixer/mixer.h"
#include "platform/sound/sound.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// This is the fake clock in milliseconds: SoundSetClock(TestClock) makes the device read it, and
// tests move it by hand or through Run.
uint64_t g_Now = 0;
uint64_t TestClock() { return g_Now; }

// blockAlign is bytes per frame. For example, 2 channels of 16 bits give 4, and at 22050 Hz
// avgBytesPerSec is 88200.
plat::WaveFormat Pcm(uint32_t rate, uint16_t channels, uint16_t bits)
{
    plat::WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// At 22050 Hz a 441 Hz sine has a 50-sample period, so 22050 or 2205 frames hold whole periods and
// loop without a seam.
std::vector<int16_t> Sine(uint32_t frames, uint32_t rate, double hz, double amplitude)
{
    std::vector<int16_t> v(frames);
    for (uint32_t i = 0; i < frames; ++i)
        v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * PI * hz * i / rate)));
    return v;
}

// Root mean square of one side (0 left, 1 right) of interleaved stereo, or of mono (side 0).
double Rms(const std::vector<int16_t>& samples, int channels, int side, size_t from = 0,
           size_t frames = SIZE_MAX)
{
    double sum = 0;
    size_t n = 0;
    // The loop stops at the end of the samples or after frames frames, whichever comes first. With
    // no frames it returns 0 rather than divide by zero.
    for (size_t f = from; f < samples.size() / channels && n < frames; ++f, ++n)
        sum += static_cast<double>(samples[f * channels + side]) * samples[f * channels + side];
    return n ? std::sqrt(sum / n) : 0.0;
}

// Each test starts with a device on the memory sink, a clock at 1000 ms, no faults and an empty
// release log.
class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Now = 1000;
        plat::SoundSetClock(TestClock);
        plat::SoundSetOutput(plat::SoundSinkKind::Memory);
        plat::SoundSetFaults({});
        plat::SoundReleaseLogClear();
        ASSERT_EQ(plat::SoundCreateDevice(&device_), plat::SOUND_OK);
    }
    void TearDown() override
    {
        plat::SoundReleaseDevice(device_);
        // Output, clock and faults go back to their defaults, so tests outside this fixture, such
        // as the WAV test, start from a known state.
        plat::SoundSetOutput(plat::SoundSinkKind::Null);
        plat::SoundSetClock(nullptr);
        plat::SoundSetFaults({});
        // Buffers the test never released must be gone once the device is released.
        EXPECT_EQ(plat::SoundBufferCount(), 0);
    }

    // The primary buffer's format sets the mixing rate and the channel count of the output. Tests
    // that skip this call never mix.
    void SetOutput(uint32_t rate, uint16_t channels)
    {
        plat::SoundBufferDesc desc;
        desc.flags = plat::SOUND_BUFFER_PRIMARY;
        ASSERT_EQ(plat::SoundCreateBuffer(device_, desc, &primary_), plat::SOUND_OK);
        ASSERT_EQ(plat::SoundBufferSetFormat(primary_, Pcm(rate, channels, 16)), plat::SOUND_OK);
    }

    // Make creates a buffer with volume and pan control plus any extra flags, then fills it
    // through one lock of its whole size.
    plat::SoundBuffer* Make(const plat::WaveFormat& format, const void* data, uint32_t bytes,
                            uint32_t extra = 0)
    {
        plat::SoundBufferDesc desc;
        desc.flags = plat::SOUND_BUFFER_CTRL_VOLUME | plat::SOUND_BUFFER_CTRL_PAN | extra;
        desc.bytes = bytes;
        desc.format = &format;
        plat::SoundBuffer* buffer = nullptr;
        EXPECT_EQ(plat::SoundCreateBuffer(device_, desc, &buffer), plat::SOUND_OK);
        void* a = nullptr;
        void* b = nullptr;
        uint32_t na = 0;
        uint32_t nb = 0;
        EXPECT_EQ(plat::SoundBufferLock(buffer, 0, bytes, &a, &na, &b, &nb, 0), plat::SOUND_OK);
        // A lock from offset 0 over the whole size does not wrap, so everything is in the first
        // region and the second stays empty.
        std::memcpy(a, data, na);
        EXPECT_EQ(plat::SoundBufferUnlock(buffer, a, na, b, nb), plat::SOUND_OK);
        return buffer;
    }

    // Each 16-bit mono sample takes two bytes.
    plat::SoundBuffer* MakeMono16(const std::vector<int16_t>& pcm, uint32_t rate)
    {
        return Make(Pcm(rate, 1, 16), pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    }

    // Advances the clock and mixes up to it.
    void Run(uint64_t ms)
    {
        g_Now += ms;
        plat::SoundMixToClock(device_);
    }

    plat::SoundDevice* device_ = nullptr;
    plat::SoundBuffer* primary_ = nullptr;
};

// A mono source at the default volume and centre pan reaches both output sides at unity gain, so
// each keeps the sine's RMS of amplitude over √2.
TEST_F(SoundDevice, FullScaleSineAtVolumeZeroKeepsItsRms)
{
    SetOutput(22050, 2);
    const std::vector<int16_t> sine = Sine(22050, 22050, 441.0, 32767.0);
    plat::SoundBuffer* b = MakeMono16(sine, 22050);
    ASSERT_EQ(plat::SoundBufferPlay(b, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);
    Run(500);
    const std::vector<int16_t> out = plat::SoundMemoryFrames();
    // 500 ms at 22050 Hz is 11025 frames of two samples each, which is 22050 samples.
    ASSERT_EQ(out.size(), 22050u / 2 * 2);
    const double expected = 32767.0 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(out, 2, 0), expected, expected * 0.01);
    EXPECT_NEAR(Rms(out, 2, 1), expected, expected * 0.01);
}

TEST_F(SoundDevice, VolumeMinus600HalvesTheAmplitude)
{
    SetOutput(22050, 2);
    const std::vector<int16_t> sine = Sine(2205, 22050, 441.0, 20000.0);
    plat::SoundBuffer* b = MakeMono16(sine, 22050);
    ASSERT_EQ(plat::SoundBufferSetVolume(b, -600), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferPlay(b, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);
    Run(1000);
    const std::vector<int16_t> out = plat::SoundMemoryFrames();
    // The reference is the source RMS, so ratio is the gain on the left side.
    const double ratio = Rms(out, 2, 0) / (20000.0 / std::sqrt(2.0));
    // 0.501 is 10^(-600/2000), so the volume is read as hundredths of a decibel.
    EXPECT_NEAR(ratio, 0.501, 0.501 * 0.01);
    // The accepted range is shown by its edges: 1 and -10001 lie just outside it.
    EXPECT_EQ(plat::SoundBufferSetVolume(b, 1), plat::SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(plat::SoundBufferSetVolume(b, -10001), plat::SOUND_ERR_INVALID_PARAM);
}

TEST_F(SoundDevice, PanLeftLeavesTheRightBelowMinus99Db)
{
    SetOutput(22050, 2);
    const std::vector<int16_t> sine = Sine(2205, 22050, 441.0, 32767.0);
    plat::SoundBuffer* b = MakeMono16(sine, 22050);
    ASSERT_EQ(plat::SoundBufferSetPan(b, plat::SOUND_PAN_LEFT), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferPlay(b, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);
    Run(100);
    const std::vector<int16_t> out = plat::SoundMemoryFrames();
    const double left = Rms(out, 2, 0);
    const double right = Rms(out, 2, 1);
    EXPECT_NEAR(left, 32767.0 / std::sqrt(2.0), 300.0);
    // The 1e-9 keeps log10 finite when the right side is exactly silent.
    EXPECT_LT(20.0 * std::log10((right + 1e-9) / left), -99.0);
}

TEST_F(SoundDevice, PanDoesNothingOnMonoOutput)
{
    SetOutput(22050, 1);
    const std::vector<int16_t> sine = Sine(2205, 22050, 441.0, 10000.0);
    plat::SoundBuffer* b = MakeMono16(sine, 22050);
    ASSERT_EQ(plat::SoundBufferSetPan(b, plat::SOUND_PAN_RIGHT), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferPlay(b, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);
    Run(100);
    const std::vector<int16_t> out = plat::SoundMemoryFrames();
    // 100 ms on mono output gives 2205 single samples, and the right pan leaves their level
    // unchanged.
    ASSERT_EQ(out.size(), 2205u);
    EXPECT_NEAR(Rms(out, 1, 0), 10000.0 / std::sqrt(2.0), 100.0);
}

TEST_F(SoundDevice, ElevenKilohertzDoublesItsFramesAtTwentyTwo)
{
    SetOutput(22050, 2);
    std::vector<int16_t> pcm(1000, 8000);
    plat::SoundBuffer* b = MakeMono16(pcm, 11025);
    ASSERT_EQ(plat::SoundBufferPlay(b, 0), plat::SOUND_OK);
    // 1000 source frames at 11025 Hz become 2000 frames at 22050 Hz. The rest of the 4410 frames
    // must be silent, because a buffer played without looping does not repeat.
    Run(200);   // 4410 output frames: longer than the sound
    const std::vector<int16_t> out = plat::SoundMemoryFrames();
    size_t sounding = 0;
    for (size_t f = 0; f < out.size() / 2; ++f)
        sounding += out[f * 2] != 0 ? 1 : 0;
    EXPECT_EQ(sounding, 2000u);
    uint32_t status = 99;
    ASSERT_EQ(plat::SoundBufferGetStatus(b, &status), plat::SOUND_OK);
    EXPECT_EQ(status, 0u) << "a one-shot ends";
}

// 8-bit samples are unsigned: 0x80 maps to 0, and 0xFF maps to (255 - 128) << 8 = 32512.
TEST_F(SoundDevice, EightBitMidpointIsSilenceAndEightBitFullScaleIsSixteenBit)
{
    SetOutput(22050, 2);
    const std::vector<uint8_t> silence(441, 0x80);
    const std::vector<uint8_t> high(441, 0xFF);
    plat::SoundBuffer* quiet = Make(Pcm(22050, 1, 8), silence.data(), 441);
    ASSERT_EQ(plat::SoundBufferPlay(quiet, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);
    Run(20);
    for (int16_t s : plat::SoundMemoryFrames())
        ASSERT_EQ(s, 0);
    plat::SoundBuffer* loud = Make(Pcm(22050, 1, 8), high.data(), 441);
    ASSERT_EQ(plat::SoundBufferPlay(loud, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);
    Run(10);
    // The quiet buffer still loops and adds 0, so the newest sample is the loud buffer's value
    // alone.
    EXPECT_EQ(plat::SoundMemoryFrames().back(), 127 << 8);
}

TEST_F(SoundDevice, TwoFullScaleBuffersSaturate)
{
    SetOutput(22050, 2);
    const std::vector<int16_t> high(100, 30000);
    const std::vector<int16_t> low(100, -30000);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(plat::SoundBufferPlay(MakeMono16(high, 22050), plat::SOUND_PLAY_LOOPING),
                  plat::SOUND_OK);
    // Two buffers at 30000 sum to 60000, and every sample must read 32767, so sums are clamped
    // rather than wrapped.
    Run(10);
    for (int16_t s : plat::SoundMemoryFrames())
        ASSERT_EQ(s, 32767);
    // Two more at full negative scale cancel the first two, then two further saturate downwards.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(plat::SoundBufferPlay(MakeMono16(low, 22050), plat::SOUND_PLAY_LOOPING),
                  plat::SOUND_OK);
    Run(10);
    // Net 2 × 30000 - 4 × 30000 = -60000 clamps to -32768. back() is used because the memory
    // output keeps the samples of earlier mixes too.
    EXPECT_EQ(plat::SoundMemoryFrames().back(), -32768);
}

// Each mix produces only whole frames, and the fraction left over is carried into the next call,
// so the total does not drift from the clock.
TEST_F(SoundDevice, MixingFollowsTheClockInWholeFramesWithTheRestCarried)
{
    SetOutput(22050, 2);
    for (int i = 0; i < 3; ++i)
        Run(1);   // 22.05 frames each: 22, 22, 22 (0.15 carried)
    EXPECT_EQ(plat::SoundMemoryFrames().size(), 66u * 2);
    Run(17);      // 374.85 + 0.15 = 375
    EXPECT_EQ(plat::SoundMemoryFrames().size(), (66u + 375u) * 2);
    g_Now -= 5;   // a clock that goes back mixes nothing
    plat::SoundMixToClock(device_);
    EXPECT_EQ(plat::SoundMemoryFrames().size(), (66u + 375u) * 2);
}

// No primary format is set because locking does not need one. The buffer is 200 bytes.
TEST_F(SoundDevice, LockAcrossTheEndGivesTwoRegions)
{
    const std::vector<int16_t> pcm(100, 0);
    plat::SoundBuffer* b = MakeMono16(pcm, 22050);
    void* a = nullptr;
    void* c = nullptr;
    uint32_t na = 0;
    uint32_t nc = 0;
    // 150 + 100 runs past 200, so 50 bytes come from the end and the remaining 50 wrap to the
    // start. The second region is the buffer start, and the first lies 150 bytes after it.
    ASSERT_EQ(plat::SoundBufferLock(b, 150, 100, &a, &na, &c, &nc, 0), plat::SOUND_OK);
    EXPECT_EQ(na, 50u);
    EXPECT_EQ(nc, 50u);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(a) - static_cast<uint8_t*>(c), 150);
    EXPECT_EQ(plat::SoundBufferUnlock(b, a, na, c, nc), plat::SOUND_OK);
    // 10 + 100 fits inside 200, so one region is given and the second is null with length 0.
    ASSERT_EQ(plat::SoundBufferLock(b, 10, 100, &a, &na, &c, &nc, 0), plat::SOUND_OK);
    EXPECT_EQ(na, 100u);
    EXPECT_EQ(nc, 0u);
    EXPECT_EQ(c, nullptr);
    // Offset 200 equals the size and so lies outside, and 201 bytes exceeds the whole buffer. Both
    // are refused.
    EXPECT_EQ(plat::SoundBufferLock(b, 200, 10, &a, &na, &c, &nc, 0),
              plat::SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(plat::SoundBufferLock(b, 0, 201, &a, &na, &c, &nc, 0),
              plat::SOUND_ERR_INVALID_PARAM);
    // This flag ignores the offset 7 and length 3 and locks all 200 bytes.
    ASSERT_EQ(plat::SoundBufferLock(b, 7, 3, &a, &na, &c, &nc, plat::SOUND_LOCK_ENTIRE_BUFFER),
              plat::SOUND_OK);
    EXPECT_EQ(na, 200u);
}

TEST_F(SoundDevice, LostBufferReportsTwoAndRefusesLocksUntilRestored)
{
    SetOutput(22050, 2);
    const std::vector<int16_t> pcm(100, 1000);
    plat::SoundBuffer* b = MakeMono16(pcm, 22050);
    ASSERT_EQ(plat::SoundBufferPlay(b, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);
    // The buffer is lost while it plays looping, so the silence checked below comes from the loss,
    // not from stopping.
    plat::SoundLoseBuffer(b);
    uint32_t status = 0;
    ASSERT_EQ(plat::SoundBufferGetStatus(b, &status), plat::SOUND_OK);
    EXPECT_EQ(status, plat::SOUND_STATUS_BUFFER_LOST);
    void* a = nullptr;
    uint32_t na = 0;
    EXPECT_EQ(plat::SoundBufferLock(b, 0, 10, &a, &na, nullptr, nullptr, 0),
              plat::SOUND_ERR_BUFFER_LOST);
    EXPECT_EQ(plat::SoundBufferPlay(b, 0), plat::SOUND_ERR_BUFFER_LOST);
    Run(10);
    for (int16_t s : plat::SoundMemoryFrames())
        ASSERT_EQ(s, 0) << "a lost buffer is silent";
    ASSERT_EQ(plat::SoundBufferRestore(b), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferGetStatus(b, &status), plat::SOUND_OK);
    // Status 0 has no flags set, so after the restore the buffer no longer reports playing.
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(plat::SoundBufferLock(b, 0, 10, &a, &na, nullptr, nullptr, 0), plat::SOUND_OK);
}

TEST_F(SoundDevice, ControlsAndFaults)
{
    const std::vector<int16_t> pcm(100, 0);
    plat::SoundBuffer* b = MakeMono16(pcm, 22050);
    // SetFrequency needs SOUND_BUFFER_CTRL_FREQUENCY, which Make adds only when passed as extra.
    EXPECT_EQ(plat::SoundBufferSetFrequency(b, 11025), plat::SOUND_ERR_CONTROL_UNAVAILABLE);
    plat::SoundBuffer* f =
        Make(Pcm(22050, 1, 16), pcm.data(), 200, plat::SOUND_BUFFER_CTRL_FREQUENCY);
    EXPECT_EQ(plat::SoundBufferSetFrequency(f, 11025), plat::SOUND_OK);
    uint32_t hz = 0;
    EXPECT_EQ(plat::SoundBufferGetFrequency(f, &hz), plat::SOUND_OK);
    EXPECT_EQ(hz, 11025u);
    EXPECT_EQ(plat::SoundBufferSetPan(b, 10001), plat::SOUND_ERR_INVALID_PARAM);
    uint32_t play = 1;
    ASSERT_EQ(plat::SoundBufferSetPosition(b, 51), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferGetPosition(b, &play, nullptr), plat::SOUND_OK);
    // Byte 51 in 16-bit mono falls inside frame 25, so the position rounds down to byte 50.
    EXPECT_EQ(play, 50u) << "positions fall to whole frames";

    plat::SoundFaults faults;
    // Counted faults fail that many calls: one failed lock, then the next lock succeeds.
    faults.failLocks = 1;
    faults.failBufferCreates = 1;
    plat::SoundSetFaults(faults);
    void* a = nullptr;
    uint32_t na = 0;
    EXPECT_EQ(plat::SoundBufferLock(b, 0, 10, &a, &na, nullptr, nullptr, 0),
              plat::SOUND_ERR_GENERIC);
    EXPECT_EQ(plat::SoundBufferLock(b, 0, 10, &a, &na, nullptr, nullptr, 0), plat::SOUND_OK);
    plat::SoundBufferDesc desc;
    desc.flags = plat::SOUND_BUFFER_CTRL_VOLUME;
    desc.bytes = 100;
    const plat::WaveFormat format = Pcm(22050, 1, 16);
    desc.format = &format;
    plat::SoundBuffer* none = nullptr;
    EXPECT_EQ(plat::SoundCreateBuffer(device_, desc, &none), plat::SOUND_ERR_GENERIC);
    EXPECT_EQ(none, nullptr);
    // The create fault was used up by the call above, so this refusal comes from the three-channel
    // format.
    const plat::WaveFormat odd = Pcm(22050, 3, 16);
    desc.format = &odd;
    EXPECT_EQ(plat::SoundCreateBuffer(device_, desc, &none), plat::SOUND_ERR_INVALID_PARAM);

    faults = {};
    // These faults are flags that stay on until the faults are reset, which happens before the
    // call that succeeds.
    faults.failCreate = true;
    faults.failCooperativeLevel = true;
    plat::SoundSetFaults(faults);
    plat::SoundDevice* second = nullptr;
    EXPECT_EQ(plat::SoundCreateDevice(&second), plat::SOUND_ERR_NO_DRIVER);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(plat::SoundSetCooperativeLevel(device_, nullptr, 2), plat::SOUND_ERR_GENERIC);
    plat::SoundSetFaults({});
    EXPECT_EQ(plat::SoundSetCooperativeLevel(device_, nullptr, 3), plat::SOUND_OK);
    EXPECT_EQ(plat::SoundCooperativeLevel(device_), 3);
}

TEST_F(SoundDevice, ReleaseIsLoggedInOrderAndTheDeviceReleasesWhatIsLeft)
{
    const std::vector<int16_t> pcm(10, 0);
    plat::SoundBuffer* first = MakeMono16(pcm, 22050);
    plat::SoundBuffer* second = MakeMono16(pcm, 22050);
    // Serials are what the release log records, so they are read while both buffers still exist.
    const uint32_t firstSerial = plat::SoundBufferSerial(first);
    const uint32_t secondSerial = plat::SoundBufferSerial(second);
    plat::SoundBufferRelease(second);
    plat::SoundReleaseDevice(device_);
    // Clearing device_ keeps TearDown from releasing the same device a second time.
    device_ = nullptr;
    // second was released by hand, then releasing the device released first, and the log ends with
    // a 0 entry.
    const std::vector<uint32_t> expected = {secondSerial, firstSerial, 0};
    EXPECT_EQ(plat::SoundReleaseLog(), expected);
}

// ---- The WAV file -------------------------------------------------------------------------------

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    // This reads the 32-bit field at byte offset at of the file contents.
    return ReadU32(b.data() + at);
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SoundWavOutput, HeaderMatchesTheFramesEachSecondAndAtRelease)
{
    // The process id in the name keeps test runs in parallel from sharing one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ulmar-sound-" + std::to_string(getpid()) +
                                                   ".wav"))
            .string();
    // This test builds its own device outside the fixture, so mixing counts from time 0.
    g_Now = 0;
    plat::SoundSetClock(TestClock);
    plat::SoundSetOutput(plat::SoundSinkKind::Wav, path);
    plat::SoundDevice* device = nullptr;
    ASSERT_EQ(plat::SoundCreateDevice(&device), plat::SOUND_OK);
    plat::SoundBuffer* primary = nullptr;
    plat::SoundBufferDesc desc;
    desc.flags = plat::SOUND_BUFFER_PRIMARY;
    ASSERT_EQ(plat::SoundCreateBuffer(device, desc, &primary), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferSetFormat(primary, Pcm(11025, 1, 16)), plat::SOUND_OK);

    g_Now = 1500;   // one second and a half: the sizes of the first second are on disk already
    plat::SoundMixToClock(device);
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // Offset 40 is the data size in the 44-byte header. After 1.5 s, at least one second of 11025
    // two-byte frames must be counted, and only in whole frames.
    const uint32_t early = U32(bytes, 40);
    EXPECT_GE(early, 11025u * 2);
    EXPECT_EQ(early % 2, 0u);

    g_Now = 2000;
    plat::SoundReleaseDevice(device);
    bytes = ReadAll(path);
    // At 2000 ms, 2 s × 11025 Hz gives 22050 frames of 2 bytes, after the 44-byte header.
    ASSERT_EQ(bytes.size(), 44u + 22050u * 2);
    // The RIFF size excludes its own 8-byte tag and size, so it is 36 plus the data.
    EXPECT_EQ(U32(bytes, 4), 36u + 22050u * 2);
    EXPECT_EQ(bytes[22] | bytes[23] << 8, 1);   // channels
    EXPECT_EQ(U32(bytes, 24), 11025u);          // rate
    EXPECT_EQ(U32(bytes, 28), 22050u);          // bytes per second
    EXPECT_EQ(bytes[32] | bytes[33] << 8, 2);   // block align
    EXPECT_EQ(bytes[34] | bytes[35] << 8, 16);  // bits
    EXPECT_EQ(U32(bytes, 40), 22050u * 2);
    // Defaults are restored so later tests do not write to this file or read this clock.
    plat::SoundSetOutput(plat::SoundSinkKind::Null);
    plat::SoundSetClock(nullptr);
    std::filesystem::remove(path);
}

// ---- The mixer ----------------------------------------------------------------------------------

TEST(PlatMixer, LinesControlsRangesAndTheLog)
{
    // The defaults seen below give CompactDisc two channels and a volume maximum of 65535. Only
    // Auxiliary's presence and WaveOut's mute are changed here.
    plat::MixerDeviceSetup one;
    one.lines[static_cast<int>(plat::MixerLine::Auxiliary)].present = false;
    one.lines[static_cast<int>(plat::MixerLine::WaveOut)].hasMute = false;
    plat::MixerSetDevices({one});
    EXPECT_EQ(plat::MixerDeviceCount(), 1);
    EXPECT_FALSE(plat::MixerHasLine(0, plat::MixerLine::Auxiliary, nullptr));
    int32_t channels = 0;
    EXPECT_TRUE(plat::MixerHasLine(0, plat::MixerLine::CompactDisc, &channels));
    EXPECT_EQ(channels, 2);
    uint32_t maximum = 0;
    EXPECT_TRUE(plat::MixerControlRange(0, plat::MixerLine::CompactDisc, plat::MixerControl::Volume,
                                        nullptr, &maximum));
    EXPECT_EQ(maximum, 65535u);
    // WaveOut has no mute, so the range query fails, and null out-parameters are accepted.
    EXPECT_FALSE(plat::MixerControlRange(0, plat::MixerLine::WaveOut, plat::MixerControl::Mute,
                                         nullptr, nullptr));
    const uint32_t levels[2] = {100, 200};
    EXPECT_TRUE(plat::MixerSetControl(0, plat::MixerLine::CompactDisc, plat::MixerControl::Volume,
                                      levels, 2));
    uint32_t read[2] = {};
    EXPECT_TRUE(plat::MixerGetControl(0, plat::MixerLine::CompactDisc, plat::MixerControl::Volume,
                                      read, 2));
    EXPECT_EQ(read[0], 100u);
    EXPECT_EQ(read[1], 200u);
    // Only the set call added to the log; the get after it added nothing.
    ASSERT_EQ(plat::MixerSetLog().size(), 1u);
    EXPECT_EQ(plat::MixerSetLog()[0].values[1], 200u);
    // Only device 0 was set up, so index 1 is refused.
    EXPECT_FALSE(plat::MixerSetControl(1, plat::MixerLine::CompactDisc, plat::MixerControl::Volume,
                                       levels, 2));
    // Resetting puts the mixer's default devices back for other tests.
    plat::MixerResetDevices();
}

} // namespace
