// configstore_test.cpp -- the registry-like store: lookups, in-place rewrites padded with '~',
// names with blanks, values cut to the caller's capacity.
#include "launcher/launcher.h"

#include "datagen/launcher_files.h"
#include "launcher/launcher_fixture.h"

namespace {

// The fixture points the store at a file in the test folder and at a key; TearDown passes nullptr
// so that no path outlives the test.
class ConfigStore : public LauncherFolder {
protected:
    void SetUp() override
    {
        LauncherFolder::SetUp();
        ConfigStoreSetFilePath(PathOf("config.vrd").c_str());
        ConfigStoreSetKey("Brellan\\Ulmar");
    }
    void TearDown() override
    {
        ConfigStoreSetFilePath(nullptr);
        LauncherFolder::TearDown();
    }
    // The value of name, "" with found 0 when missing.
    std::string Query(const char* name, size_t capacity = 60, int32_t* foundOut = nullptr)
    {
        // The junk contents, a found of -1 and a length of 77 catch any output the call leaves
        // unset.
        char buffer[128] = "junk";
        int32_t found = -1;
        uint32_t length = 77;
        int32_t result = ConfigStoreQueryValue(name, &found, buffer, capacity, &length);
        // The result is 0 when found and 1 when missing, and the length always equals the C-string
        // length of the buffer.
        EXPECT_EQ(result, found ? 0 : 1);
        EXPECT_EQ(length, std::string(buffer).size());
        if (foundOut)
            *foundOut = found;
        return buffer;
    }
};

TEST_F(ConfigStore, NoFileFindsNothing)
{
    int32_t found = -1;
    EXPECT_EQ(Query("Driver", 60, &found), "");
    EXPECT_EQ(found, 0);
}

TEST_F(ConfigStore, SettingDriverTwiceLeavesOneEntryWithTheSecondValuePadded)
{
    ASSERT_EQ(ConfigStoreSetValue("Driver", "Video_LongerName"), 0);
    // An entry is one line: the key, a backslash, the name, a blank, the value and a newline.
    EXPECT_EQ(Get("config.vrd"), "Brellan\\Ulmar\\Driver Video_LongerName\n");
    ASSERT_EQ(ConfigStoreSetValue("Driver", "Video_Null"), 0);
    const std::string entry = "Brellan\\Ulmar\\Driver Video_Null\n";
    // The 38-character line holding Video_LongerName becomes 32 characters with Video_Null, so 6
    // '~' keep the file at its old length.
    const std::string expected =
        entry + std::string(std::string("Brellan\\Ulmar\\Driver Video_LongerName\n").size() -
                                entry.size(),
                            '~');
    EXPECT_EQ(Get("config.vrd"), expected);
    int32_t found = 0;
    EXPECT_EQ(Query("Driver", 60, &found), "Video_Null");
    EXPECT_EQ(found, 1);
}

TEST_F(ConfigStore, SetValueMovesTheEntryLastAndRewritesLaterLinesTrimmed)
{
    const std::string before = "Other\\Key  kept as is  \nBrellan\\Ulmar\\Driver Old\n"
                               "Late\\One    spaced   \n~~~~~~~~";
    PutText("config.vrd", before);
    ASSERT_EQ(ConfigStoreSetValue("Driver", "New"), 0);
    const std::string text = Get("config.vrd");
    // The entry moves to the end; lines before it stay as they were, and lines after it have their
    // blank runs collapsed and trailing blanks dropped.
    EXPECT_EQ(text.substr(0, text.find('~')),
              "Other\\Key  kept as is  \nLate\\One spaced\nBrellan\\Ulmar\\Driver New\n");
    EXPECT_EQ(text.size(), before.size());   // never shorter than before
    // Everything from the first '~' on is padding.
    EXPECT_EQ(text.find_first_not_of('~', text.find('~')), std::string::npos);
    ConfigStoreSetKey("Late");
    EXPECT_EQ(Query("One"), "spaced");
}

TEST_F(ConfigStore, LeadingBlanksAreDroppedAndPaddingEndsTheData)
{
    // The blanks and the tab before the value are dropped, as are trailing blanks; the '~' run
    // ends the data, so Hidden after it is never seen.
    PutText("config.vrd",
            "Brellan\\Ulmar\\Driver   \t  Video_Soft  \n~~~~ Brellan\\Ulmar\\Hidden x\n");
    EXPECT_EQ(Query("Driver"), "Video_Soft");
    int32_t found = -1;
    EXPECT_EQ(Query("Hidden", 60, &found), "");
    EXPECT_EQ(found, 0);
}

TEST_F(ConfigStore, KeyPathWithBlanksIsStoredWithCaretsAndMatched)
{
    ConfigStoreSetKey("My Company\\Ulmar Two");
    ASSERT_EQ(ConfigStoreSetValue("Last Driver", "Video Null"), 0);
    // Blanks in the key and name are stored as '^', while the value keeps its blank.
    EXPECT_EQ(Get("config.vrd"), "My^Company\\Ulmar^Two\\Last^Driver Video Null\n");
    EXPECT_EQ(Query("Last Driver"), "Video Null");
    EXPECT_EQ(Query("Last^Driver"), "Video Null");   // the stored form names the same entry
}

TEST_F(ConfigStore, LongValueIsCutToTheCapacity)
{
    const std::string longValue(80, 'v');
    Put("config.vrd", datagen::BuildConfigStoreFile({{"Brellan\\Ulmar", "Driver", longValue}}));
    // A capacity of 60 holds 59 characters and the NUL, and a capacity of 1 holds only the NUL.
    EXPECT_EQ(Query("Driver"), std::string(59, 'v'));   // a 60-byte buffer
    EXPECT_EQ(Query("Driver", 1), "");
    EXPECT_EQ(Query("Driver", 128), longValue);
    // A line gives at most 99 characters after its name, the separating blank included.
    Put("config.vrd",
        datagen::BuildConfigStoreFile({{"Brellan\\Ulmar", "Driver", std::string(150, 'w')}}));
    EXPECT_EQ(Query("Driver", 128), std::string(CONFIG_STORE_MAX_VALUE - 1, 'w'));
}

TEST_F(ConfigStore, RefusesLineBreaksAndUnwritableFiles)
{
    // A value with a line break would write a second entry, so it is refused with 1.
    EXPECT_EQ(ConfigStoreSetValue("Driver", "a\nBrellan\\Ulmar\\Other b"), 1);
    ConfigStoreSetFilePath(PathOf("no/such/folder/config.vrd").c_str());
    // A file in a folder that does not exist cannot be written, and the call returns 1.
    EXPECT_EQ(ConfigStoreSetValue("Driver", "Video_Null"), 1);
}

TEST_F(ConfigStore, LastLineWithoutLineEndKeepsItsValue)
{
    // With no line end on the old last line, appending the new entry must not merge into its
    // value.
    PutText("config.vrd", "Brellan\\Ulmar\\Sound on");
    ASSERT_EQ(ConfigStoreSetValue("Driver", "Video_Null"), 0);
    EXPECT_EQ(Query("Sound"), "on");
    EXPECT_EQ(Query("Driver"), "Video_Null");
}

} // namespace
