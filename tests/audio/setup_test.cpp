// setup_test.cpp -- the sound side of start-up and shut-down: bank presence, the device and its
// failures, the text-to-speech box, bank loading by rate, missing tables, -NoSound, the launcher's
// wave files, the release order, the stream table and audio's clock.
#include <algorithm>
#include <string>
#include <vector>

#include "audio/soundprog.h"
#include "base/framestate.h"
#include "datagen/sample_sound.h"
#include "device_fixture.h"
#include "platform/speech/speech.h"

namespace {

// Texts of every logged message box, in the order shown.
std::vector<std::string> BoxTexts()
{
    std::vector<std::string> texts;
    for (const plat::MessageBoxRecord& box : plat::MessageBoxLog())
        texts.push_back(box.text);
    return texts;
}

// Splits at each newline and keeps empty lines: "a\n\nb" gives "a", "", "b", and an empty text
// gives one empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

class SoundSetup : public AudioDevice {
protected:
    // The three effects banks with 3, 4 and 5 entries, so that the one opened tells itself.
    void WriteBanks(bool c11, bool k11, bool c22)
    {
        // Coded entries are 60 samples of silence and plain entries are four RIFF samples, both at
        // 11,025 Hz.
        auto bank = [](int32_t n, bool coded) {
            datagen::SampleBankWriter w;
            for (int32_t i = 0; i < n; ++i)
                w.entries.push_back(coded ? datagen::CodedSilence(60, 11025)
                                          : datagen::RiffEntry({1, 2, 3, 4}, 11025));
            return w.Build();
        };
        if (c11) Write("q5snd.11c", bank(3, true));
        if (k11) Write("q5snd.11k", bank(4, false));
        if (c22) Write("q5snd.22c", bank(5, true));
    }
    void WriteTables()
    {
        Write("q5snd.spc", datagen::SampleProgramTable());
        Write("q5snd.bpc", datagen::SampleSpeechRunTable());
    }
    void WriteClick(const datagen::Bytes& bytes)
    {
        ASSERT_TRUE(datagen::WriteFile((m_Root / "sounds" / "ClickSound.wav").string(), bytes));
    }
};

// Each bank sets its own bit in the mask; all three together give 7. No case shows a box.
TEST_F(SoundSetup, BankPresenceMaskNamesTheBanksThere)
{
    struct Case {
        bool c11, k11, c22;
        uint32_t mask;
    };
    const Case cases[] = {{false, true, false, SOUND_BANK_11K},
                          {true, false, false, SOUND_BANK_11C},
                          {false, false, true, SOUND_BANK_22C},
                          {true, true, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // The data folder is cleared each round so a bank from an earlier case is not counted.
        std::filesystem::remove_all(m_Root / "data");
        WriteBanks(c.c11, c.k11, c.c22);
        EXPECT_EQ(SoundBankPresence(nullptr), c.mask);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A missing bank is named, and the game goes on: an effects bank of another rate plays, and taunts
// or speech without their bank stay silent.
TEST_F(SoundSetup, MissingBanksAreNamedAndTheGameGoesOn)
{
    // Only the 22 kHz coded bank exists. Loading at 22,050 Hz coded still answers 1, and the log
    // names each missing file but never the bank present.
    WriteBanks(false, false, true);
    WriteTables();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SoundBankPresence(nullptr), SOUND_BANK_22C);
    EXPECT_EQ(SoundLoadBanks(nullptr, 22050, 1), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* name : {"\"data\\q5snd.11c\" is missing", "\"data\\q5snd.11k\" is missing",
                             "\"data\\taunts.11k\" is missing or damaged", "\"data\\q5spch.11k\" is missing or damaged"})
        EXPECT_NE(log.find(name), std::string::npos) << name << "\n" << log;
    EXPECT_EQ(log.find("q5snd.22c"), std::string::npos) << log;
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(SoundEffectsAvailable(), 1);
}

TEST_F(SoundSetup, NoBankShowsTheBoxAndAnswersZero)
{
    EXPECT_EQ(SoundBankPresence(nullptr), 0u);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No sound effect files found!\nVital Ulmar2 files may have been deleted.");
    EXPECT_EQ(plat::MessageBoxLog()[0].title, "Error");
}

// The entry counts tell which bank loaded: 4 for the plain 11 kHz bank, 3 for the coded 11 kHz, 5
// for the coded 22 kHz. The trace values 11025, 11026 and 22051 keep the three cases apart.
TEST_F(SoundSetup, EachRateLoadsItsBank)
{
    WriteBanks(true, true, true);
    WriteTables();
    struct Case {
        int32_t rate;
        int32_t coded;
        int32_t entries;
    };
    for (const Case c : {Case{11025, 0, 4}, Case{11025, 1, 3}, Case{22050, 1, 5}}) {
        SCOPED_TRACE(c.rate + c.coded);
        EXPECT_EQ(SoundLoadBanks(nullptr, c.rate, c.coded), 1);
        EXPECT_EQ(EffectsBankCount(), c.entries);
        EXPECT_EQ(g_EffectsSampleRate, c.rate);
        EXPECT_EQ(SoundEffectsAvailable(), 1);
    }
    EXPECT_EQ(SoundLoadBanks(nullptr, 44100, 1), 0) << "no bank for another rate";
}

// The speech run table is written but the program table is not. Loading still succeeds, the
// missing table is logged, and effects are refused.
TEST_F(SoundSetup, MissingProgramTableIsLoggedAndEffectsAreRefused)
{
    WriteBanks(false, false, true);
    Write("q5snd.bpc", datagen::SampleSpeechRunTable());
    testing::internal::CaptureStderr();
    EXPECT_EQ(SoundLoadBanks(nullptr, 22050, 1), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("q5snd.spc"), std::string::npos) << log;
    EXPECT_EQ(SoundEffectsAvailable(), 0);
    EXPECT_EQ(SoundProgramCount(), 0);
    EXPECT_EQ(EffectsBankCount(), 5) << "the banks load all the same";
}

// Clearing the on flag after loading keeps the banks but refuses channel allocation and wave
// files.
TEST_F(SoundSetup, NoSoundLoadsTheBanksButAllocatesNothing)
{
    WriteBanks(false, false, true);
    WriteTables();
    CreateDeviceAndChannels();
    ASSERT_EQ(SoundLoadBanks(nullptr, 22050, 1), 1);
    g_SoundOn.store(0);   // what the shell does for -NoSound
    EXPECT_EQ(EffectsBankCount(), 5);
    EXPECT_EQ(AudioBridgeAllocate(1), -1);
    EXPECT_EQ(PlayWaveFile("data\\q5snd.22c", 0, 0, 0, 0), 0);
}

// Text-to-speech mode with no voices gives one box of ten lines, including an empty fifth line.
// After a release, a second create without the speech flag adds no box.
TEST_F(SoundSetup, SpeechWithoutVoicesShowsItsTenLineBoxOnce)
{
    plat::SpeechSetVoices({});   // no speech engine installed
    g_CommandLine.speech = 1;
    EXPECT_EQ(CreateSoundDevice(nullptr), 1);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = Lines(boxes[0]);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "You have started Ulmar 2 in Text-To-Speech mode,");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[6], "Right click on the Ulmar 2 CD Icon and click on \"Install Speech API 1.0.\"");
    EXPECT_EQ(lines[8], "\"Install Text-to-Speech Engine.\" This will install everything necessary");
    EXPECT_EQ(lines[9], "to run Ulmar 2 with Text-to-Speech enabled.");
    EXPECT_EQ(plat::MessageBoxLog()[0].title, "Error");
    ReleaseSound();
    g_CommandLine.speech = 0;
    EXPECT_EQ(CreateSoundDevice(nullptr), 1);
    EXPECT_EQ(BoxTexts().size(), 1u) << "no box without -Speech";
    plat::SpeechResetVoices();
}

// Each fault makes create answer 0 and write a line with "Sound:" to stderr. The faults are
// cleared right after create, so the later refusals come from the device never starting. Release
// then leaves no buffers, and no box is ever shown.
TEST_F(SoundSetup, DeviceFailuresLeaveSoundOffAndEverythingSilent)
{
    struct Case {
        const char* what;
        plat::SoundFaults faults;
    };
    plat::SoundFaults noDevice;
    noDevice.failCreate = true;
    plat::SoundFaults noLevel;
    noLevel.failCooperativeLevel = true;
    plat::SoundFaults noPrimary;
    noPrimary.failBufferCreates = 1;
    WriteClick(datagen::BuildWaveFile(datagen::RiffEntry({1, 2, 3}, 11025)));
    for (const Case& c : {Case{"device", noDevice}, Case{"cooperative level", noLevel},
                          Case{"primary buffer", noPrimary}}) {
        SCOPED_TRACE(c.what);
        plat::SoundSetFaults(c.faults);
        testing::internal::CaptureStderr();
        EXPECT_EQ(CreateSoundDevice(nullptr), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Sound:"), std::string::npos);
        plat::SoundSetFaults({});
        EXPECT_EQ(g_SoundOn.load(), 0);
        EXPECT_EQ(PrimarySoundFormat(), nullptr);
        EXPECT_EQ(CreateSoundChannels(17), 0);
        EXPECT_EQ(PlayWaveFile("sounds\\ClickSound.wav", 0, 0, 0, 0), 0);
        ReleaseSound();
        EXPECT_EQ(plat::SoundBufferCount(), 0);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// Priority 3, 44,100 Hz and stereo 0 give cooperative level 3 and a one-channel, 16-bit primary
// format at that rate.
TEST_F(SoundSetup, CooperativeLevelAndPrimaryFormatFollowTheCommandLine)
{
    g_CommandLine.soundPriority = 3;
    g_CommandLine.outputRate = 44100;
    g_CommandLine.stereo = 0;
    ASSERT_EQ(CreateSoundDevice(nullptr), 1);
    EXPECT_EQ(g_SoundOn.load(), 1);
    EXPECT_EQ(plat::SoundCooperativeLevel(SoundDeviceObject()), 3);
    const WaveFormat out = plat::SoundOutputFormat(SoundDeviceObject());
    EXPECT_EQ(out.samplesPerSec, 44100u);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.bitsPerSample, 16);
}

TEST_F(SoundSetup, WaveFileWithKeepLeavesAPlayingClickAlone)
{
    // 100 ms of click at 11,025 Hz.
    WriteClick(datagen::BuildWaveFile(
        datagen::RiffEntry(datagen::ToneSamples(1000.0, 100, 11025, 8000), 11025)));
    ASSERT_EQ(CreateSoundDevice(nullptr), 1);
    // The click lasts 100 ms. With the second argument 1, a play 50 ms later is refused, even with
    // the name in other letter case. With 0 it restarts the click. 200 ms after that restart the
    // click has ended, so it plays again.
    EXPECT_EQ(PlayWaveFile("sounds\\ClickSound.wav", 1, 0, -100, 0), 1);
    g_SoundTestNow += 50;
    EXPECT_EQ(PlayWaveFile("sounds\\clicksound.wav", 1, 0, -100, 0), 0) << "still playing";
    EXPECT_EQ(PlayWaveFile("sounds\\ClickSound.wav", 0, 0, -100, 0), 1) << "restarted";
    g_SoundTestNow += 200;
    EXPECT_EQ(PlayWaveFile("sounds\\ClickSound.wav", 1, 0, -100, 0), 1) << "ended: plays again";
    EXPECT_EQ(StopWaveFile(), 1);
    // A refused file releases the wave buffer, so stopping afterwards finds nothing.
    EXPECT_EQ(PlayWaveFile("sounds\\missing.wav", 0, 0, 0, 0), 0);
    EXPECT_EQ(StopWaveFile(), 0) << "the buffer went with the refused file";
}

TEST_F(SoundSetup, BadWaveFilesPlayNothing)
{
    ASSERT_EQ(CreateSoundDevice(nullptr), 1);
    const datagen::SampleEntryDesc good = datagen::RiffEntry({100, 200, 300, 400}, 11025);
    datagen::SampleEntryDesc claimsMore = good;
    claimsMore.damage = datagen::SampleEntryDamage::TruncatedData;
    datagen::SampleEntryDesc fmt18 = good;
    fmt18.damage = datagen::SampleEntryDamage::FmtSize18;
    datagen::SampleEntryDesc threeChannels = good;
    threeChannels.channels = 3;
    // Six damaged or empty files, each refused without leaving a buffer behind; the buffer count
    // must stay where it began.
    const datagen::Bytes files[] = {datagen::BuildWaveFile(good, 50),
                                    datagen::BuildWaveFile(good, 20),
                                    datagen::BuildWaveFile(claimsMore),
                                    datagen::BuildWaveFile(fmt18),
                                    datagen::BuildWaveFile(threeChannels),
                                    datagen::BuildWaveFile(datagen::RiffEntry({}, 11025))};
    const int32_t buffers = plat::SoundBufferCount();
    for (const datagen::Bytes& bytes : files) {
        WriteClick(bytes);
        EXPECT_EQ(PlayWaveFile("sounds\\ClickSound.wav", 0, 0, 0, 0), 0);
        EXPECT_EQ(plat::SoundBufferCount(), buffers);
    }
    WriteClick(datagen::BuildWaveFile(good));
    EXPECT_EQ(PlayWaveFile("sounds\\ClickSound.wav", 0, 1, 0, 0), 1);
}

TEST_F(SoundSetup, ReleaseOrderIsChannelsSpeechTauntPrimaryDevice)
{
    OpenRiffBank(5);
    CreateDeviceAndChannels();
    std::vector<uint32_t> expected;
    // Three samples on three channels; only channels that hold a buffer join the expected order,
    // in channel index order.
    for (int32_t sample = 0; sample < 3; ++sample)
        ASSERT_GE(PlayChannelSound(sample, 0), 0);
    for (int32_t i = 0; i < g_SoundChannelCount; ++i)
        if (BufferOfChannel(i))
            expected.push_back(plat::SoundBufferSerial(BufferOfChannel(i)));
    ASSERT_EQ(expected.size(), 3u);
    expected.push_back(plat::SoundBufferSerial(g_SpeechStream.buffer));
    WaveFormat format;
    MakeWaveFormat(&format, 11025, 0, 1);
    // A 64-byte taunt buffer is made by hand so the release of the taunt buffer can be seen.
    ASSERT_EQ(CreateSoundBuffer(SoundDeviceObject(), &g_TauntPlayback.buffer, 64, &format, 0, 0),
              plat::SOUND_OK);
    expected.push_back(plat::SoundBufferSerial(g_TauntPlayback.buffer));
    expected.push_back(plat::SoundBufferSerial(PrimarySoundBuffer()));
    // The final 0 in the log stands for the device itself.
    expected.push_back(0);
    plat::SoundReleaseLogClear();
    ReleaseSound();
    EXPECT_EQ(plat::SoundReleaseLog(), expected);
    EXPECT_EQ(g_SoundOn.load(), 0);
    EXPECT_EQ(g_ChannelsCreated.load(), 0);
    ReleaseSound();   // a second release finds nothing
    EXPECT_EQ(plat::SoundReleaseLog(), expected);
}

// Tracks run from 0 to 18, so 19 and -1 give null, and track 0 has an empty intro name. Playing
// and stopping a stream both answer 0.
TEST_F(SoundSetup, StreamTableHasNineteenTracksAndNeverStreams)
{
    EXPECT_EQ(StreamTrackCount(), 19);
    EXPECT_STREQ(StreamTrackName(2, 1), "Level3Intro.raw");
    EXPECT_STREQ(StreamTrackName(2, 0), "Level3.raw");
    EXPECT_STREQ(StreamTrackName(0, 1), "");
    EXPECT_STREQ(StreamTrackName(16, 0), "TotemDefend.raw");
    EXPECT_STREQ(StreamTrackName(18, 0), "UlmarIntro.raw");
    EXPECT_EQ(StreamTrackName(19, 0), nullptr);
    EXPECT_EQ(StreamTrackName(-1, 0), nullptr);
    EXPECT_EQ(PlayStreamMusic(3, 255), 0);
    EXPECT_EQ(StopStreamMusic(), 0);
    EXPECT_EQ(SoundAvailable(), 1);
}

TEST_F(SoundSetup, AWaveRunFollowsTheFrameClock)
{
    const std::string path = (m_Root / "out.wav").string();
    SoundOutputToWav(path.c_str());
    const uint64_t start = g_FrameClockMs.load();
    // With wave output chosen, audio's clock reads the frame clock even before the device exists.
    EXPECT_EQ(SoundClockMs(), start);
    ASSERT_EQ(CreateSoundDevice(nullptr), 1);
    g_SoundTestNow += 100000;   // the host's clock does not matter any more
    g_FrameClockMs.fetch_add(500);
    SoundMixToClock();
    ReleaseSound();
    SoundOutputToWav(nullptr);
    EXPECT_EQ(SoundClockMs(), g_SoundTestNow);
    // A 44-byte WAVE header plus 44100 bytes of data mixed for the frame clock's 500 ms advance.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 11025u * 4);
}

// A pause holds audio's clock where it began, so nothing is mixed meanwhile; afterwards the clock
// goes on from there, leaving out the time paused (pauses add up, a second pause or resume changes
// nothing); a released device's clock is the host's again.
TEST_F(SoundSetup, APauseHoldsAudiosClockAndLeavesItsTimeOut)
{
    ASSERT_EQ(CreateSoundDevice(nullptr), 1);
    const uint64_t start = SoundClockMs();
    // The clock runs 40 ms, then the pause holds it at start + 40 through 5000 ms of host time,
    // ignoring the second pause.
    g_SoundTestNow += 40;
    SoundPauseOutput(1);
    g_SoundTestNow += 5000;
    SoundPauseOutput(1);
    EXPECT_EQ(SoundClockMs(), start + 40);
    SoundPauseOutput(0);
    SoundPauseOutput(0);
    EXPECT_EQ(SoundClockMs(), start + 40);
    g_SoundTestNow += 10;
    // After resuming, 10 ms more gives start + 50. The later 300 ms pause is left out, so 1 ms on
    // gives start + 51.
    EXPECT_EQ(SoundClockMs(), start + 50);
    SoundPauseOutput(1);
    g_SoundTestNow += 300;
    SoundPauseOutput(0);
    g_SoundTestNow += 1;
    EXPECT_EQ(SoundClockMs(), start + 51);
    ReleaseSound();
    // Once released, audio's clock reads the host's clock directly, with no paused time taken off.
    EXPECT_EQ(SoundClockMs(), g_SoundTestNow);
}

} // namespace
