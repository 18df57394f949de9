// texttospeech_test.cpp -- text-to-speech voices: listing with -Speech, the characters' default
// voices, speaking with a voice or as a character, the switches and failures that silence it, and
// the words' sound through the device.
#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/speech/speech.h"

namespace {

class SpeechVoices : public AudioDevice {
protected:
    // VOICEINDEX starts at 3 so the tests can see it being set back to 0 once voices are listed.
    void SetUp() override
    {
        AudioDevice::SetUp();
        plat::SpeechResetVoices();
        g_CommandLine.speech = 1;
        g_DisableVoice = 0;
        g_VoiceIndex = 3;
    }
    void TearDown() override
    {
        AudioDevice::TearDown();   // releases the voices with the device
        // The fake voices are cleared only after the device has released them.
        plat::SpeechResetVoices();
        g_DisableVoice = 0;
        g_VoiceIndex = 0;
    }

    // The voices have to be set before the device is created, because that is when they are
    // listed.
    void Init(const std::vector<std::string>& names)
    {
        plat::SpeechSetVoices(names);
        CreateDeviceAndChannels();
    }

    // Each line reads "voice: text", in the order spoken.
    static std::vector<std::string> Spoken()
    {
        std::vector<std::string> lines;
        for (const plat::SpeechRecord& r : plat::SpeechRecords())
            lines.push_back(r.voice + ": " + r.text);
        return lines;
    }
};

TEST_F(SpeechVoices, CharactersTakeTheirDefaultVoicesOrVoiceIndex)
{
    Init(plat::SpeechDefaultVoices());
    ASSERT_EQ(VoiceCount(), 9);
    EXPECT_EQ(CurrentVoiceIndex(), 0) << "VOICEINDEX is 0 once voices are listed";
    // Characters 2 and 3 share Brutus. Character 4 has no "Sam" in the default list, so it falls
    // back to VOICEINDEX, which is 0 (Mike).
    const char* expected[SPEECH_CHARACTERS] = {
        "Mike", "Mary", "Brutus", "Brutus", "Mike" /* no "Sam": VOICEINDEX */, "RoboSoft One",
        "RoboSoft Two", "Freddy", "Mike in Space", "RoboSoft Six", "RoboSoft Five"};
    for (int32_t c = 0; c < SPEECH_CHARACTERS; ++c)
        EXPECT_STREQ(VoiceName(CharacterVoice(c)), expected[c]) << c;
    EXPECT_EQ(CharacterVoice(2), CharacterVoice(3));
    // Characters outside 0..10 give -1, and with 9 voices VoiceName(9) is null.
    EXPECT_EQ(CharacterVoice(11), -1);
    EXPECT_EQ(CharacterVoice(-1), -1);
    EXPECT_EQ(VoiceName(9), nullptr);
    EXPECT_EQ(VoiceName(-1), nullptr);

    EXPECT_EQ(SpeakAsCharacter("watch out", 7), 1);
    EXPECT_EQ(SpeakAsCharacter("nobody", 11), 0);
    EXPECT_EQ(SpeakWithVoice("hello there", 2), 1);
    EXPECT_EQ(SpeakWithVoice("nothing", 9), 0);
    EXPECT_EQ(SpeakWithVoice(nullptr, 0), 0);
    g_DisableVoice = 1;
    EXPECT_EQ(SpeakWithVoice("disabled", 0), 0);
    EXPECT_EQ(SpeakAsCharacter("disabled", 0), 0);
    g_DisableVoice = 0;
    // Only the two accepted calls leave a record, so refused calls speak nothing.
    EXPECT_EQ(Spoken(), (std::vector<std::string>{"Freddy: watch out", "Brutus: hello there"}));
}

TEST_F(SpeechVoices, ChosenListsAndReassignedVoices)
{
    Init({"Sam", "Mary", "Other"});
    EXPECT_STREQ(VoiceName(CharacterVoice(4)), "Sam");
    EXPECT_STREQ(VoiceName(CharacterVoice(1)), "Mary");
    // Character 0 falls back to VOICEINDEX 0, which is "Sam" in this list.
    EXPECT_EQ(CharacterVoice(0), 0) << "no \"Mike\": VOICEINDEX";
    EXPECT_EQ(SetCharacterVoice(0, 2), 1);
    EXPECT_EQ(CharacterVoice(0), 2);
    // With three voices index 3 is refused, and so is character 11; the earlier reassignment stays
    // in place.
    EXPECT_EQ(SetCharacterVoice(0, 3), 0);
    EXPECT_EQ(SetCharacterVoice(11, 1), 0);
    EXPECT_EQ(CharacterVoice(0), 2);
    EXPECT_EQ(SpeakAsCharacter("mine now", 0), 1);
    EXPECT_EQ(Spoken(), (std::vector<std::string>{"Other: mine now"}));
    // The device is released before Init builds it again.
    ReleaseSound();

    // 255 voices at most.
    std::vector<std::string> many;
    // Of the 300 names only SPEECH_VOICES_MAX are kept, so the indexes are 0..254.
    for (int32_t i = 0; i < 300; ++i)
        many.push_back("Voice " + std::to_string(i));
    Init(many);
    EXPECT_EQ(VoiceCount(), SPEECH_VOICES_MAX);
    EXPECT_STREQ(VoiceName(254), "Voice 254");
    EXPECT_EQ(VoiceName(255), nullptr);
    EXPECT_EQ(SpeakWithVoice("last", 254), 1);
}

TEST_F(SpeechVoices, WithoutVoicesOrSpeechModeNothingSpeaks)
{
    struct Case {
        const char* what;
        std::vector<std::string> voices;
        int32_t speechMode;
    } cases[] = {{"no speech engine", {}, 1}, {"no -Speech", {"Mike", "Mary"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_CommandLine.speech = c.speechMode;
        Init(c.voices);
        EXPECT_EQ(VoiceCount(), 0);
        EXPECT_EQ(CharacterVoice(0), -1);
        EXPECT_EQ(SpeakWithVoice("hello", 0), 0);
        EXPECT_EQ(SpeakAsCharacter("hello", 1), 0);
        EXPECT_EQ(SetCharacterVoice(0, 0), 0);
        EXPECT_TRUE(plat::SpeechRecords().empty());
        ReleaseSound();
    }
}

TEST_F(SpeechVoices, AVoiceThatFailsToOpenStaysSilent)
{
    // The failing voice is still counted. Speaking with it fails, and it cannot be assigned to a
    // character.
    plat::SpeechSetFailingVoice("Mary");
    Init({"Mike", "Mary"});
    EXPECT_EQ(VoiceCount(), 2);
    EXPECT_EQ(SpeakWithVoice("fails", 1), 0);
    EXPECT_EQ(SpeakAsCharacter("fails", 1), 0);
    EXPECT_EQ(SetCharacterVoice(0, 1), 0);
    EXPECT_EQ(SpeakAsCharacter("works", 0), 1);
    plat::SpeechSetFailingVoice("");
    // Once the failure is cleared, the next call opens the voice.
    EXPECT_EQ(SpeakWithVoice("opened at last", 1), 1) << "opening is tried again";
    EXPECT_EQ(Spoken(), (std::vector<std::string>{"Mike: works", "Mary: opened at last"}));
}

TEST_F(SpeechVoices, EachWordSoundsFor150Milliseconds)
{
    Init({"Mike"});
    struct Case {
        const char* text;
        size_t words;
    } cases[] = {{"one", 1}, {"  one two  three ", 3}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Frames are interleaved stereo, so this counts frames already mixed and the scan reads
        // only the left samples after them.
        const size_t before = plat::SoundMemoryFrames().size() / 2;
        ASSERT_EQ(SpeakWithVoice(c.text, 0), 1);
        // 1000 ms covers the three words' 450 ms.
        g_SoundTestNow += 1000;
        SoundMixToClock();
        const std::vector<int16_t> frames = plat::SoundMemoryFrames();
        size_t first = 0;
        size_t last = 0;
        for (size_t f = before; f < frames.size() / 2; ++f) {
            if (frames[f * 2] != 0) {
                if (first == 0)
                    first = f;
                last = f;
            }
        }
        // A sound found at frame 0 would count as none; the empty text returns 1 but must sound
        // for 0 frames.
        const size_t sounding = first == 0 ? 0 : last - first + 1;
        // 150 ms at 22,050 frames per second is 3307.5 frames a word, so three words give 9922.5;
        // extra spaces add nothing.
        EXPECT_NEAR(static_cast<double>(sounding), c.words * 22050 * 0.150, 3.0);
    }
}

} // namespace
