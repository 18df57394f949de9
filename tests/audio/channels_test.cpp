// channels_test.cpp -- the sound channels and the engine's bridge: volume and pan conversions,
// the time base, reserved channels, reuse by sample and by age, looping and one-shot buffers,
// lost buffers, failing locks, faded loops, fills and the speech buffer.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "audio/decoder.h"
#include "device_fixture.h"

namespace {

// Every test has a 30-entry RIFF bank and a device with its channels. Volume and Pan read back
// what a channel's buffer holds.
class SoundChannels : public AudioDevice {
protected:
    void SetUp() override
    {
        AudioDevice::SetUp();
        OpenRiffBank(30);
        CreateDeviceAndChannels();
    }

    int32_t Volume(int32_t channel)
    {
        int32_t v = 1;
        EXPECT_EQ(plat::SoundBufferGetVolume(BufferOfChannel(channel), &v), plat::SOUND_OK);
        return v;
    }

    int32_t Pan(int32_t channel)
    {
        int32_t p = 1;
        EXPECT_EQ(plat::SoundBufferGetPan(BufferOfChannel(channel), &p), plat::SOUND_OK);
        return p;
    }
};

// Amplitudes from 0 to 32000 are accepted: 32000 gives 0, 16000 gives -1030 and 0 gives -5000.
// Out-of-range 32001 and -1 answer 0 and leave the buffer at its previous -5000.
TEST_F(SoundChannels, VolumeAmplitudesBecomeAttenuation)
{
    const int32_t channel = AudioBridgeAllocate(3);
    ASSERT_GE(channel, 0);
    ASSERT_EQ(AudioBridgeSelect(channel), 1);
    struct Case {
        int32_t amplitude;
        int32_t answer;
        int32_t attenuation;   // what the buffer holds afterwards
    };
    const Case cases[] = {{32000, 1, 0}, {0, 1, -5000}, {32001, 0, -5000}, {-1, 0, -5000},
                          {16000, 1, -1030}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        EXPECT_EQ(AudioBridgeSetVolume(c.amplitude), c.answer);
        EXPECT_EQ(Volume(channel), c.attenuation);
    }
    // Volume byte 255 gives the same -1030 as amplitude 16000.
    EXPECT_EQ(VolumeByteToAttenuation(255), -1030);
    EXPECT_EQ(VolumeByteToAttenuation(0), -5000);
    EXPECT_EQ(AmplitudeToAttenuation(32000), 0);
}

// Pan 0, 64 and 128 map to -maxPan, 0 and +maxPan. Both 255 with maxPan 10000 and 384 with maxPan
// 600 end at +maxPan, so the result never exceeds it.
TEST_F(SoundChannels, PanFollowsMaxPanAndIsClamped)
{
    const int32_t channel = AudioBridgeAllocate(4);
    ASSERT_GE(channel, 0);
    ASSERT_EQ(AudioBridgeSelect(channel), 1);
    struct Case {
        float maxPan;
        int32_t pan;
        int32_t expected;
    };
    const Case cases[] = {{600, 0, -600},     {600, 64, 0},        {600, 128, 600},
                          {10000, 255, 10000}, {10000, 0, -10000}, {600, 256 + 128, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        g_MaxPan = c.maxPan;
        EXPECT_EQ(AudioBridgeSetPan(c.pan), 1);
        EXPECT_EQ(Pan(channel), c.expected);
    }
}

// Selecting 17 or -1 fails, and without a selection volume, play and the playing test answer 0. On
// channel 0, which has no buffer, a stop answers 0 while pitch, effect mix and priority answer 1,
// except a priority of 24.
TEST_F(SoundChannels, OperationsWithoutASelectedChannelAnswerZero)
{
    EXPECT_EQ(AudioBridgeSelect(17), 0);
    EXPECT_EQ(AudioBridgeSelect(-1), 0);
    EXPECT_EQ(AudioBridgeSetVolume(100), 0);
    EXPECT_EQ(AudioBridgePlay(), 0);
    EXPECT_EQ(AudioBridgeIsPlaying(), 0);
    ASSERT_EQ(AudioBridgeSelect(0), 1);   // a channel with no buffer yet
    EXPECT_EQ(AudioBridgeStop(), 0);
    EXPECT_EQ(AudioBridgeSetPitch(2.0f), 1);
    EXPECT_EQ(AudioBridgeSetEffectMix(5), 1);
    EXPECT_EQ(AudioBridgeSetPriority(23, 9), 1);
    EXPECT_EQ(AudioBridgeSetPriority(24, 9), 0);
}

// Each call returns the whole 16 ms ticks since the previous call and carries the rest. The 15 ms
// that gave no tick still count: 40 ms gives 2 ticks and keeps 8, and 8 more make 1.
TEST_F(SoundChannels, SoundTicksCountSixteenMillisecondsAndCarryTheRest)
{
    EXPECT_EQ(SoundTicks(), 0u);   // the first call sets the reference
    g_SoundTestNow += 15;
    EXPECT_EQ(SoundTicks(), 0u);
    g_SoundTestNow += 25;          // 40 ms after the reference
    EXPECT_EQ(SoundTicks(), 2u);
    g_SoundTestNow += 8;           // the 8 ms kept make a tick with 8 more
    EXPECT_EQ(SoundTicks(), 1u);
}

// With 17 channels and 4 reserved, allocations take only channels 13 to 16, and a fifth sample
// finds none. Counts of 18 and -1 are refused, leaving 4, while 17 reserves every channel so
// effects start at 0.
TEST_F(SoundChannels, ReservedBuffersLimitEffectsToTheLastChannels)
{
    ASSERT_EQ(g_SoundChannelCount, SOUND_ENGINE_CHANNELS);
    ASSERT_EQ(SoundBuffersReserve(4), 1);
    EXPECT_EQ(SoundBuffersReserved(), 4);
    std::vector<int32_t> used;
    for (int32_t sample = 0; sample < 4; ++sample)
        used.push_back(AudioBridgeAllocate(sample));
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, (std::vector<int32_t>{13, 14, 15, 16}));
    EXPECT_EQ(AudioBridgeAllocate(5), -1) << "every effect channel is owned";
    EXPECT_EQ(SoundBuffersReserve(18), 0);
    EXPECT_EQ(SoundBuffersReserve(-1), 0);
    EXPECT_EQ(SoundBuffersReserved(), 4);
    EXPECT_EQ(SoundBuffersReserve(17), 1);
    EXPECT_EQ(g_FirstEffectChannel, 0);
}

// A second start of sample 7 while the first still owns a channel gets another channel. Once the
// first is freed, it is taken again with its loaded buffer, its reuseCount goes to 1 and startTick
// takes the clock. Sample ids -1 and 30 fall outside the 30-entry bank.
TEST_F(SoundChannels, SecondStartWhileOwnedLoadsASecondChannelThenReusesTheFreedOne)
{
    const int32_t first = AudioBridgeAllocate(7);
    const int32_t second = AudioBridgeAllocate(7);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    const int32_t buffers = plat::SoundBufferCount();
    plat::SoundBuffer* loaded = BufferOfChannel(first);
    ASSERT_EQ(AudioBridgeFree(first), 1);
    g_SoundTestNow += 10;
    EXPECT_EQ(AudioBridgeAllocate(7), first);
    EXPECT_EQ(BufferOfChannel(first), loaded) << "reused without reloading";
    EXPECT_EQ(plat::SoundBufferCount(), buffers);
    EXPECT_EQ(g_SoundChannels[first].reuseCount, 1);
    EXPECT_EQ(g_SoundChannels[first].startTick, g_SoundTestNow);
    EXPECT_EQ(AudioBridgeAllocate(-1), -1);
    EXPECT_EQ(AudioBridgeAllocate(30), -1) << "beyond the bank";
}

TEST_F(SoundChannels, OldestAvailableChannelIsTakenLaterOneOnEqualTimes)
{
    // Every channel starts with time 0: the last one is taken first.
    EXPECT_EQ(AudioBridgeAllocate(1), SOUND_ENGINE_CHANNELS - 1);
    g_SoundTestNow += 5;
    EXPECT_EQ(AudioBridgeAllocate(2), SOUND_ENGINE_CHANNELS - 2);
    // Freed channels keep their start times of 0 and 5, so they are not older than the untouched
    // channels.
    AudioBridgeFree(SOUND_ENGINE_CHANNELS - 1);
    AudioBridgeFree(SOUND_ENGINE_CHANNELS - 2);
    // Now the channels 0..14 are older (time 0) than both freed ones.
    EXPECT_EQ(AudioBridgeAllocate(3), SOUND_ENGINE_CHANNELS - 3);
}

// The second argument 0 gives sample 22 a looping buffer and 1 gives it a one-shot buffer, with
// loopingFlag set to match. Playing the looping one reports both the playing and looping status
// bits.
TEST_F(SoundChannels, LoopingSampleAskedOneShotUsesTheOneShotBuffer)
{
    const int32_t loop = PlayChannelSound(22, 0);
    ASSERT_GE(loop, 0);
    EXPECT_NE(g_SoundChannels[loop].looping, nullptr);
    EXPECT_EQ(g_SoundChannels[loop].oneShot, nullptr);
    EXPECT_EQ(g_SoundChannels[loop].loopingFlag, 1);
    const int32_t once = PlayChannelSound(22, 1);
    ASSERT_GE(once, 0);
    EXPECT_EQ(g_SoundChannels[once].looping, nullptr);
    EXPECT_NE(g_SoundChannels[once].oneShot, nullptr);
    EXPECT_EQ(g_SoundChannels[once].loopingFlag, 0);

    ASSERT_EQ(AudioBridgeSelect(loop), 1);
    ASSERT_EQ(AudioBridgePlay(), 1);
    uint32_t status = 0;
    ASSERT_EQ(plat::SoundBufferGetStatus(g_SoundChannels[loop].looping, &status), plat::SOUND_OK);
    EXPECT_EQ(status, plat::SOUND_STATUS_PLAYING | plat::SOUND_STATUS_LOOPING);
    EXPECT_EQ(AudioBridgeIsPlaying(), 1);
    ASSERT_EQ(AudioBridgeStop(), 1);
    EXPECT_EQ(AudioBridgeIsPlaying(), 0);
}

// A buffer lost while its channel was free appears in the release log by serial when the sample is
// allocated again. The new buffer's status is 0.
TEST_F(SoundChannels, LostBufferMetWhileReusingIsReleased)
{
    const int32_t channel = AudioBridgeAllocate(9);
    ASSERT_GE(channel, 0);
    plat::SoundBuffer* lost = BufferOfChannel(channel);
    const uint32_t serial = plat::SoundBufferSerial(lost);
    AudioBridgeFree(channel);
    plat::SoundLoseBuffer(lost);
    plat::SoundReleaseLogClear();
    const int32_t again = AudioBridgeAllocate(9);
    ASSERT_GE(again, 0);
    const std::vector<uint32_t> released = plat::SoundReleaseLog();
    EXPECT_NE(std::find(released.begin(), released.end(), serial), released.end());
    uint32_t status = 99;
    ASSERT_EQ(plat::SoundBufferGetStatus(BufferOfChannel(again), &status), plat::SOUND_OK);
    EXPECT_EQ(status, 0u) << "loaded afresh";
}

// A failed lock during loading leaves no new buffer and every channel available, not looping and
// bufferless. The following allocation succeeds.
TEST_F(SoundChannels, FailingLockFreesTheChannel)
{
    const int32_t buffers = plat::SoundBufferCount();
    plat::SoundFaults faults;
    faults.failLocks = 1;
    plat::SoundSetFaults(faults);
    EXPECT_EQ(AudioBridgeAllocate(5), -1);
    EXPECT_EQ(plat::SoundBufferCount(), buffers);
    for (int32_t i = 0; i < g_SoundChannelCount; ++i) {
        EXPECT_EQ(g_SoundChannels[i].available, 1) << i;
        EXPECT_EQ(g_SoundChannels[i].loopingFlag, 0) << i;
        EXPECT_EQ(BufferOfChannel(i), nullptr) << i;
    }
    EXPECT_GE(AudioBridgeAllocate(5), 0) << "the next start loads";
}

// Loops at -4999 or lower are stopped once more than 1000 ms have passed: 1001 ms stops, 1000 ms
// or -4998 do not. SoundStopLoopChannels then stops the channel in every case.
TEST_F(SoundChannels, FadedLoopsStopPastOneSecondAtMinus4999)
{
    struct Case {
        uint64_t after;
        int32_t volume;
        bool stopped;
    };
    const Case cases[] = {{1001, -4999, true}, {1000, -4999, false}, {1001, -4998, false},
                          {5000, -10000, true}};
    for (const Case& c : cases) {
        // The trace label packs both fields, e.g. 1001 ms and -4999 become 100104999.
        SCOPED_TRACE(c.after * 100000 + static_cast<uint64_t>(-c.volume));
        const int32_t channel = PlayChannelSound(27, 0);
        ASSERT_GE(channel, 0);
        ASSERT_EQ(SelectChannel(channel), 1);
        ASSERT_EQ(PlaySelectedChannel(), 1);
        ASSERT_EQ(plat::SoundBufferSetVolume(g_SoundChannels[channel].looping, c.volume),
                  plat::SOUND_OK);
        g_SoundTestNow += c.after;
        StopFadedChannels();
        EXPECT_EQ(ChannelIsPlaying(), c.stopped ? 0 : 1);
        SoundStopLoopChannels();
        EXPECT_EQ(ChannelIsPlaying(), 0);
        FreeChannel(channel);
    }
}

TEST_F(SoundChannels, ClearSoundStopsEveryOwnedChannel)
{
    const int32_t a = PlayChannelSound(1, 0);
    const int32_t b = PlayChannelSound(2, 0);
    for (int32_t c : {a, b}) {
        SelectChannel(c);
        PlaySelectedChannel();
    }
    SoundStopAllChannels();
    for (int32_t c : {a, b}) {
        SelectChannel(c);
        EXPECT_EQ(ChannelIsPlaying(), 0);
    }
}

// A coded entry is decoded once when first played. The channel's format comes from the decoded
// sample: 11025 Hz mono.
TEST_F(SoundChannels, CodedEntriesPlayThroughTheDecodedSampleCache)
{
    datagen::SampleBankWriter bank;
    bank.entries.push_back(datagen::CodedSilence(600, 11025));
    ASSERT_EQ(OpenEffectsBank(Write("coded.22c", bank.Build()).c_str(), nullptr), 1);
    const uint32_t decodes = DecodeSampleCallCount();
    const int32_t channel = PlayChannelSound(0, 0);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(DecodeSampleCallCount(), decodes + 1);
    EXPECT_EQ(g_SoundChannels[channel].format.samplesPerSec, 11025u);
    EXPECT_EQ(g_SoundChannels[channel].format.channels, 1);
}

// With sound off, only the bridge's allocation is refused.
TEST_F(SoundChannels, SoundOffRefusesAllocation)
{
    g_SoundOn.store(0);
    EXPECT_EQ(AudioBridgeAllocate(1), -1);
    EXPECT_GE(PlayChannelSound(1, 0), 0) << "the channels themselves still load";
}

// The speech buffer is 16-bit mono at SPEECH_STREAM_RATE and locks as SPEECH_STREAM_BYTES. The
// taunt record starts empty, with current -1, count 0 and queue entry 15 at -1.
TEST_F(SoundChannels, SpeechBufferAndTauntRecordAreMadeWithTheChannels)
{
    ASSERT_NE(g_SpeechStream.buffer, nullptr);
    WaveFormat format;
    ASSERT_EQ(plat::SoundBufferGetFormat(g_SpeechStream.buffer, &format), plat::SOUND_OK);
    EXPECT_EQ(format.samplesPerSec, SPEECH_STREAM_RATE);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    void* a = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(plat::SoundBufferLock(g_SpeechStream.buffer, 0, 0, &a, &n, nullptr, nullptr,
                                    plat::SOUND_LOCK_ENTIRE_BUFFER),
              plat::SOUND_OK);
    EXPECT_EQ(n, SPEECH_STREAM_BYTES);
    EXPECT_EQ(g_TauntPlayback.current, -1);
    EXPECT_EQ(g_TauntPlayback.count, 0);
    EXPECT_EQ(g_TauntPlayback.queue[15].entry, -1);
}

// The file holds 100 bytes. Filling a buffer of SPEECH_STREAM_BYTES with a 100-byte tail succeeds
// and sets the play position to SPEECH_STREAM_BYTES-100. A tail larger than the size fails before
// reading, and a size beyond the buffer fails too.
TEST_F(SoundChannels, TailFillsTheEndOfTheBufferAndSetsThePlayPosition)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::vector<int16_t> data(50, 77);
    std::fwrite(data.data(), 2, data.size(), file);
    std::rewind(file);
    plat::SoundBuffer* speech = g_SpeechStream.buffer;
    EXPECT_EQ(FillBufferFromFile(speech, file, SPEECH_STREAM_BYTES, 100), 0);
    uint32_t play = 0;
    ASSERT_EQ(plat::SoundBufferGetPosition(speech, &play, nullptr), plat::SOUND_OK);
    EXPECT_EQ(play, SPEECH_STREAM_BYTES - 100);
    std::rewind(file);
    EXPECT_NE(FillBufferFromFile(speech, file, 100, 101), 0) << "a tail larger than the buffer";
    EXPECT_EQ(std::ftell(file), 0L) << "nothing was read";
    EXPECT_NE(FillBufferFromFile(speech, file, SPEECH_STREAM_BYTES + 2, 0), 0);
    std::fclose(file);
}

// Filling a lost buffer restores it: the status reads 0 afterwards.
TEST_F(SoundChannels, FillingALostBufferRestoresIt)
{
    const std::vector<int16_t> data(10, 5);
    plat::SoundBuffer* speech = g_SpeechStream.buffer;
    plat::SoundLoseBuffer(speech);
    EXPECT_EQ(FillBufferFromMemory(speech, data.data(), 20, 0), 0);
    uint32_t status = 99;
    ASSERT_EQ(plat::SoundBufferGetStatus(speech, &status), plat::SOUND_OK);
    EXPECT_EQ(status, 0u);
}

// Setting 11025 Hz with one channel gives mono output and clears g_CommandLine.stereo.
TEST_F(SoundChannels, PrimaryFormatChangesTheOutputAndTheStereoSwitch)
{
    g_CommandLine.stereo = 1;
    EXPECT_EQ(SetPrimaryFormat(0, 11025, 1), 1);
    EXPECT_EQ(g_CommandLine.stereo, 0);
    WaveFormat out;
    ASSERT_EQ(plat::SoundBufferGetFormat(PrimarySoundBuffer(), &out), plat::SOUND_OK);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.samplesPerSec, 11025u);
}

TEST_F(SoundChannels, EngineAndConsoleThreadsMeetUnderOneLock)
{
    // The engine's thread starts, shapes and frees voices while the console stops them and the
    // game loop mixes: every operation is whole when the other thread sees the channels.
    std::atomic<bool> done{false};
    // This thread keeps stopping and mixing while the main loop allocates, shapes, plays and frees
    // channels. Reserved buffers must read the full channel count throughout.
    std::thread console([&done] {
        while (!done.load()) {
            SoundStopAllChannels();
            SoundStopLoopChannels();
            StopFadedChannels();
            EXPECT_EQ(SoundBuffersReserved(), SOUND_ENGINE_CHANNELS);
            SoundMixToClock();
        }
    });
    for (int32_t i = 0; i < 400; ++i) {
        // The sample ids cycle through 0 to 28, inside the 30-entry bank, and pans run up to 399,
        // past 255.
        const int32_t channel = AudioBridgeAllocate(i % 29);
        ASSERT_GE(channel, 0);
        AudioBridgeSelect(channel);
        AudioBridgeSetVolume(i * 50);
        AudioBridgeSetPan(i);
        AudioBridgePlay();
        AudioBridgeIsPlaying();
        AudioBridgeFree(channel);
    }
    done.store(true);
    console.join();
    // After 400 cycles the buffer count is at most two more than the channel count.
    EXPECT_LE(plat::SoundBufferCount(), SOUND_ENGINE_CHANNELS + 2);
}

// Without CreateDeviceAndChannels, both creating channels and setting the primary format return 0.
TEST_F(AudioDevice, ChannelsNeedADevice)
{
    EXPECT_EQ(CreateSoundChannels(17), 0);
    EXPECT_EQ(SetPrimaryFormat(1, 22050, 1), 0);
}

} // namespace
