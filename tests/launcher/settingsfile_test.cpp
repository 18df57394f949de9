// settingsfile_test.cpp -- the settings-file layer: encodings, defaults, the shared string
// buffer, switching files, and writes that keep the rest of the file.
#include "launcher/launcher.h"

#include <filesystem>
#include <string>
#include <thread>

#include "platform/profile/profile.h"

#include "datagen/launcher_files.h"
#include "launcher/launcher_fixture.h"

namespace {

class SettingsFile : public LauncherFolder {
protected:
    void SetUp() override
    {
        LauncherFolder::SetUp();
        ini = PathOf("ulmar2.ini");
        SetSettingsFile(ini.c_str());
    }
    void TearDown() override
    {
        SetSettingsFile(nullptr);
        LauncherFolder::TearDown();
    }
    std::string ini;
};

TEST_F(SettingsFile, ReadsDecodeEachKindOrGiveTheDefault)
{
    Put("ulmar2.ini", datagen::BuildIniFile({
                          {"Game", "Lower", "true"},
                          {"Game", "Upper", "TRUE"},
                          {"Game", "Off", "FALSE"},
                          {"Game", "Blood", "green"},
                          {"Game", "BadBlood", "purple"},
                          {"Game", "Skill", "hArD"},
                          {"Game", "Count", "12abc"},
                          {"Game", "NotCount", "abc"},
                          {"Game", "Scale", "1.250000"},
                          {"Game", "NotScale", "x"},
                      }));
    EXPECT_EQ(ReadSettingBool("Game", "Lower", 7), 7);   // case matters for TRUE
    EXPECT_EQ(ReadSettingBool("Game", "Upper", 0), 1);
    EXPECT_EQ(ReadSettingBool("Game", "Off", 1), 0);
    EXPECT_EQ(ReadSettingBloodColor("Game", "Blood", 0), 2);
    EXPECT_EQ(ReadSettingBloodColor("Game", "BadBlood", 0), 0);
    EXPECT_EQ(ReadSettingBloodColor("Game", "BadBlood", 9), 1);   // default normalised to Red
    EXPECT_EQ(ReadSettingBloodColor("Game", "Missing", 5), 1);
    EXPECT_EQ(ReadSettingDifficulty("Game", "Skill", 8), 32);
    EXPECT_EQ(ReadSettingDifficulty("Game", "Missing", 12), 8);   // default normalised to Easy
    EXPECT_EQ(ReadSettingInt("Game", "Count", 3), 12);
    EXPECT_EQ(ReadSettingInt("Game", "NotCount", 3), 3);
    EXPECT_FLOAT_EQ(ReadSettingFloat("Game", "Scale", 0.5f), 1.25f);
    EXPECT_FLOAT_EQ(ReadSettingFloat("Game", "NotScale", 0.5f), 0.5f);
    EXPECT_EQ(ReadSettingInt("Missing", "Key", -42), -42);

    int32_t found = -1;
    EXPECT_STREQ(ReadSettingString("Game", "Missing", "", &found), "");
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(ReadSettingString("Game", "Missing", "fallback", &found), "fallback");
    EXPECT_EQ(found, 1);
}

TEST_F(SettingsFile, BloodThreeAndDifficultyTwelveWriteNothing)
{
    WriteSettingBloodColor("Game", "Blood", 3);
    WriteSettingDifficulty("Game", "Skill", 12);
    EXPECT_EQ(Get("ulmar2.ini"), "");   // not even created
    WriteSettingBloodColor("Game", "Blood", 0);
    WriteSettingDifficulty("Game", "Skill", 16);
    WriteSettingBool("Game", "Flag", 0x100);   // only the low byte counts
    WriteSettingInt("Game", "Big", -2147483647 - 1);
    WriteSettingFloat("Game", "Scale", 2.5f);
    EXPECT_EQ(Get("ulmar2.ini"), "[Game]\nBlood=Off\nSkill=Medium\nFlag=FALSE\n"
                                 "Big=-2147483648\nScale=2.500000\n");
}

TEST_F(SettingsFile, TwoStringReadsShareTheBufferOfTheThread)
{
    Put("ulmar2.ini", datagen::BuildIniFile({{"Player", "Names", "first"},
                                             {"Player", "Names_0", "second"}}));
    const char* a = ReadSettingString("Player", "Names", "");
    const char* b = ReadSettingString("Player", "Names_0", "");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "second");

    // Another thread has a buffer of its own.
    const char* other = nullptr;
    std::thread reader([&] { other = ReadSettingString("Player", "Names", ""); });
    reader.join();
    EXPECT_NE(other, a);
    EXPECT_STREQ(a, "second");

    // Text is cut to 127 characters.
    WriteSettingString("Player", "Long", std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(ReadSettingString("Player", "Long", "")), std::string(127, 'n'));
}

TEST_F(SettingsFile, SetSettingsFileSwitchesAndBack)
{
    WriteSettingInt("Audio", "EffectsVolume", 200);
    SetSettingsFile(PathOf("integrated.cfg").c_str());
    EXPECT_EQ(ReadSettingInt("Audio", "EffectsVolume", 248), 248);
    WriteSettingString("Config", "ServerName", "Arena");
    SetSettingsFile(ini.c_str());
    EXPECT_EQ(ReadSettingInt("Audio", "EffectsVolume", 248), 200);
    EXPECT_EQ(Get("integrated.cfg"), "[Config]\nServerName=Arena\n");
    EXPECT_EQ(Get("ulmar2.ini"), "[Audio]\nEffectsVolume=200\n");
}

TEST_F(SettingsFile, WriteKeepsOtherSections)
{
    Put("ulmar2.ini", datagen::SampleSettingsIni());
    const std::string before = Get("ulmar2.ini");
    EXPECT_EQ(WriteSettingString("Audio", "SampleRate", "11khz"), 1);
    std::string expected = before;
    expected.replace(expected.find("22khz"), 5, "11khz");
    EXPECT_EQ(Get("ulmar2.ini"), expected);
    EXPECT_EQ(ReadSettingBool("System Variables", "MIPMAP", 1), 0);
}

// A settings file longer than any settings file is not read (a 3 GB one was once read 16 MB at a
// time at every setting, nearly hanging the program), never replaced, and reported once by name
// as too long, not as unwritable. One of exactly the bound is still read.
TEST_F(SettingsFile, AFileLongerThanASettingsFileIsNamedAndNeitherReadNorReplaced)
{
    struct Case {
        const char* what;
        uint64_t bytes;
        bool read;
    };
    const Case cases[] = {
        {"one byte over", plat::PROFILE_MAX_BYTES + 1, false},
        {"at the bound", plat::PROFILE_MAX_BYTES, true},   // said again once it grows again
        {"3 GB", 3ull << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutText("ulmar2.ini", "[Video]\nWidth=800\n");
        std::filesystem::resize_file(ini, c.bytes);   // sparse: zeros after the entry
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadSettingInt("Video", "Width", 640), c.read ? 800 : 640);
        EXPECT_EQ(ReadSettingInt("Video", "Height", 480), 480);
        EXPECT_EQ(WriteSettingInt("Video", "Height", 600), c.read ? 1 : 0);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.read) {
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(std::filesystem::file_size(ini), c.bytes);
        EXPECT_EQ(log, "Settings file " + ini + " is " + std::to_string(c.bytes) +
                           " bytes, longer than a settings file can be (at most " +
                           std::to_string(plat::PROFILE_MAX_BYTES) +
                           "): its settings are not read, and the settings changed in this run "
                           "are not kept\n");
    }
}

// A number that must lie in a range: a volume, a detail switch. No text wraps into the range (a
// number past an int32, -1 as silence): it is refused by name, and the default is used and
// written back.
TEST_F(SettingsFile, ANumberOutsideItsRangeIsRefusedByNameAndTheDefaultWrittenBack)
{
    struct Case {
        const char* stored;   // null: no key
        int32_t expected;
        const char* said;     // part of the line on standard error; null: nothing said
    };
    const Case cases[] = {
        {"200", 200, nullptr},
        {" 0 ", 0, nullptr},
        {"255", 255, nullptr},
        {nullptr, 250, nullptr},
        {"99999999999999999999", 250, "[Audio] EffectsVolume=99999999999999999999 is not a number (0..255); 250 is used"},
        {"-1", 250, "[Audio] EffectsVolume=-1 is outside 0..255; 250 is used"},
        {"256", 250, "is outside 0..255"},
        {"loud", 250, "[Audio] EffectsVolume=loud is not a number (0..255); 250 is used"},
        {"+-2147483647", 250, "is not a number"},
        {"12abc", 250, "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        PutText("ulmar2.ini", c.stored != nullptr ? std::string("[Audio]\nEffectsVolume=") + c.stored + "\n" : "");
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadSettingIntRange("Audio", "EffectsVolume", 250, 0, 255), c.expected);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.said == nullptr) {
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(log.rfind("Settings file " + ini + ": ", 0), 0u) << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_EQ(ReadSettingInt("Audio", "EffectsVolume", 7), 250) << "written back";
    }
    // A long text is named cut short.
    PutText("ulmar2.ini", "[System Variables]\nDETAIL=" + std::string(600, '7') + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSettingIntRange("System Variables", "DETAIL", 0, 0, 1), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("DETAIL=" + std::string(40, '7') + "... is not a number (0..1); 0 is used"), std::string::npos) << log;
    // The plain read takes no number past an int32 either.
    PutText("ulmar2.ini", "[Audio]\nEffectsVolume=99999999999\n");
    EXPECT_EQ(ReadSettingInt("Audio", "EffectsVolume", 250), 250);
}

} // namespace
