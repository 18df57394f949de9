// profile_test.cpp -- INI profile files: case-blind names, trimmed values, defaults, and writes
// that keep every other line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/profile/profile.h"

namespace {

// Each test gets a fresh temporary folder, so settings.ini starts out absent, and TearDown deletes
// the folder with everything in it.
class ProfileFile : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the name of the folder
        // it created.
        char pattern[] = "/tmp/profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/settings.ini";
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    void Put(const std::string& text)
    {
        // Binary mode writes \r bytes exactly as given, so the tests can check how CRLF line ends
        // are read and kept.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Get() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The returned count must equal the length up to the terminator, so it counts characters
    // written without the NUL. The local buffer is 128 bytes, so capacity must not go above 128.
    std::string Read(const char* section, const char* key, const char* def = "dflt",
                     size_t capacity = 128)
    {
        char buffer[128];
        size_t n = plat::ProfileReadString(path, section, key, def, buffer, capacity);
        EXPECT_EQ(n, std::string(buffer).size());
        return buffer;
    }

    std::string folder;
    std::string path;
};

TEST_F(ProfileFile, ReadsByTheHostRules)
{
    // Two sections are named Audio in different case, and the expected "mono" shows that lookups
    // take the first matching section.
    Put("; comment\n[Audio]\n  Mode =  mono \t\r\nSampleRate=22khz\n[ Game ]\nSkill=Hard\n"
        "[audio]\nMode=second section\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Audio", "Mode", "mono"},          // trimmed, CR of the line end dropped
        {"AUDIO", "mode", "mono"},          // names without regard to case
        {"Audio", "SampleRate", "22khz"},
        {"Game", "Skill", "Hard"},          // blanks inside the brackets
        {"Audio", "Skill", "dflt"},         // key of another section
        {"Missing", "Mode", "dflt"},
        {"Audio", "Absent", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
    // A capacity of 4 holds three characters and the terminator, so "22khz" comes back as "22k".
    EXPECT_EQ(Read("Audio", "SampleRate", "", 4), "22k");   // cut to the capacity
}

TEST_F(ProfileFile, MissingFileGivesTheDefault)
{
    EXPECT_EQ(Read("Audio", "Mode", "stereo"), "stereo");
    char none[1] = {'x'};
    // With zero capacity nothing can be stored, and the call returns 0 even though a default is
    // given.
    EXPECT_EQ(plat::ProfileReadString(path, "a", "b", "c", none, 0), 0u);
}

TEST_F(ProfileFile, WriteCreatesFileAndSectionAndKeepsEveryOtherLine)
{
    // Writing to a file that does not exist creates it with the section header and the key, each
    // line ending in \n.
    ASSERT_TRUE(plat::ProfileWriteString(path, "Audio", "Mode", "mono"));
    EXPECT_EQ(Get(), "[Audio]\nMode=mono\n");

    Put("; keep me\n[Audio]\r\nMode=stereo\r\n\r\n[Game]\nSkill = Easy\n# odd line\n");
    ASSERT_TRUE(plat::ProfileWriteString(path, "audio", "MODE", "mono"));   // replaced in place
    ASSERT_TRUE(plat::ProfileWriteString(path, "Audio", "EffectsVolume", "248"));   // added
    ASSERT_TRUE(plat::ProfileWriteString(path, "Player", "Port", "12888"));   // new section
    // The replaced line takes the key's case as passed (MODE) and keeps its CRLF end. The new key
    // goes after the section's last key, before the blank line, with a \n end. The new section is
    // added at the end of the file.
    EXPECT_EQ(Get(), "; keep me\n[Audio]\r\nMODE=mono\r\nEffectsVolume=248\n\r\n[Game]\n"
                     "Skill = Easy\n# odd line\n[Player]\nPort=12888\n");
    EXPECT_EQ(Read("Game", "Skill"), "Easy");

    // A line break would change other entries: refused, nothing written.
    const std::string before = Get();
    EXPECT_FALSE(plat::ProfileWriteString(path, "Audio", "Mode", "a\nb=c"));
    // The whole file is compared byte for byte, so a partly written file would also fail.
    EXPECT_EQ(Get(), before);
}

} // namespace
