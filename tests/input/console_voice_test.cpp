// console_voice_test.cpp -- the console's speech on a sound device with text-to-speech voices: SAY
// through a macro, and the voice list with the characters that speak with each voice.
#include <string>
#include <vector>

#include "audio/device_fixture.h"
#include "input/console.h"
#include "platform/speech/speech.h"

namespace {

// Every test starts with speech switched on, voice output enabled, empty reports and three voices
// listed as Mike, Brutus and Mary, so voice index 0, 1 and 2 name them in that order (voiceindex 2
// speaks as Mary below).
class ConsoleVoices : public AudioDevice {
protected:
    void SetUp() override
    {
        AudioDevice::SetUp();
        plat::SpeechResetVoices();
        g_CommandLine.speech = 1;
        g_DisableVoice = 0;
        ConsoleLanguageReset();
        ConsoleReportsClear();
        plat::SpeechSetVoices({"Mike", "Brutus", "Mary"});
        CreateDeviceAndChannels();
    }
    void TearDown() override
    {
        // TearDown puts back speech off and voice index 0, so tests of other fixtures that share
        // these globals do not start with this fixture's voice state.
        ConsoleLanguageReset();
        AudioDevice::TearDown();
        plat::SpeechResetVoices();
        g_CommandLine.speech = 0;
        g_VoiceIndex = 0;
    }
    // Run takes in one typed line and gives back only the reports it produced.
    static std::vector<std::string> Run(const char* typed)
    {
        // Reports are cleared before the line runs, so the vector returned holds nothing from
        // earlier lines.
        ConsoleReportsClear();
        std::string expanded;
        // Expansion comes before execution, so "@1" becomes the text stored by DEFINE 1 and is
        // then run as an ordinary console line.
        ExpandConsoleMacros(typed, &expanded);
        ExecuteConsoleLine(expanded.c_str(), 1);
        std::vector<std::string> out;
        for (int32_t i = 0; i < ConsoleReportCount(); ++i)
            out.push_back(ConsoleReportAt(i));
        return out;
    }
};

TEST_F(ConsoleVoices, AMacroSaysItsWordsWithTheVoiceOfVoiceIndex)
{
    Run("DEFINE 1 \"say 'hi'\"");
    Run("set voiceindex 2");
    Run("@1");
    ASSERT_EQ(plat::SpeechRecords().size(), 1u);
    EXPECT_EQ(plat::SpeechRecords()[0].voice, "Mary");
    // The recorded text carries a blank after its last word, as both speech records here show.
    EXPECT_EQ(plat::SpeechRecords()[0].text, "hi ");
    Run("speak korr hello there");
    ASSERT_EQ(plat::SpeechRecords().size(), 2u);
    EXPECT_EQ(plat::SpeechRecords()[1].voice, "Brutus");
    EXPECT_EQ(plat::SpeechRecords()[1].text, "hello there ");
}

TEST_F(ConsoleVoices, VoiceListNamesTheCharactersOfEachVoice)
{
    for (int32_t c = 0; c < SPEECH_CHARACTERS; ++c)
        SetCharacterVoice(c, c == 2 || c == 3 ? 1 : 2);
    // The current voice index is the one marked with an asterisk in the list.
    g_VoiceIndex = 1;
    const std::vector<std::string> lines = Run("voicelist");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0 : Mike");
    EXPECT_EQ(lines[1], "1* : Brutus (KORR, BONEGNAWER )");
    // Only the first 17 characters are compared, because Mary's list of characters goes on past
    // ULMAR.
    EXPECT_EQ(lines[2].substr(0, 17), "2 : Mary (ULMAR, ");
    // With three voices, index 3 is out of range and the character keeps its voice.
    EXPECT_EQ(Run("assign voice korr 3"), std::vector<std::string>{"INVALID VOICE INDEX"});
    Run("assign voice korr 0");
    EXPECT_EQ(CharacterVoice(2), 0);
}

} // namespace
