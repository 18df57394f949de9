// sampletree_test.cpp -- the launcher's files in the sample tree load, and level-set files carry
// their trailer only when asked.
#include "launcher/launcher.h"

#include <cstring>

#include "datagen/launcher_files.h"
#include "datagen/sample.h"
#include "launcher/launcher_fixture.h"
#include "platform/kernel/fileio.h"
#include "platform/ui/messagebox.h"

namespace {

using SampleTreeLauncher = LauncherFolder;

TEST_F(SampleTreeLauncher, MenuFontAndSettingsFilesLoadAndNoDriverIsStored)
{
    ASSERT_TRUE(datagen::WriteSampleTree(folder));
    plat::MessageBoxClearLog();
    for (const char* menu : {"data\\single.mnu", "data\\singleItalian.mnu",
                             "data\\singleSpanish.mnu", "data\\singleFrench.mnu"}) {
        const std::string path = folder + "/" + menu;
        MenuSet* set = LoadMenuFile(path.c_str(), MENU_FILE_VERSION);
        ASSERT_NE(set, nullptr) << menu;
        EXPECT_EQ(set->pageNames[MENU_PAGE_RETURN], "RETURN");
        EXPECT_EQ(set->pageNames[MENU_PAGE_MAIN], "MAIN");
        EXPECT_EQ(MenuGotoPage(nullptr, set, "CONTROLLER"), 1);
        EXPECT_EQ(MenuGotoPage(nullptr, set, "INTERNETSTARTGAME"), 1);
        FreeMenuSet(set);
    }
    BitmapFont* fonts = LoadFontFile((folder + "/data\\FONTBMP.BMF").c_str());   // any case
    ASSERT_NE(fonts, nullptr);
    EXPECT_NE(fonts->next, nullptr);
    FreeFontFile(fonts);
    EXPECT_TRUE(plat::MessageBoxLog().empty());

    SetSettingsFile((folder + "/ulmar2.ini").c_str());
    EXPECT_EQ(ReadSettingInt("Audio", "EffectsVolume", 0), 248);
    EXPECT_STREQ(ReadSettingString("Audio", "SampleRate", ""), "22khz");
    SetSettingsFile(nullptr);

    for (const char* bank : {"data/q5snd.11c", "data/q5snd.11k", "data/q5snd.22c"}) {
        EXPECT_TRUE(plat::FileExists(PathOf(bank)));
    }
    ConfigStoreSetFilePath((folder + "/data\\config.vrd").c_str());
    ConfigStoreSetKey("Brellan\\Ulmar");
    char driver[60];
    int32_t found = -1;
    uint32_t length = 9;
    EXPECT_EQ(ConfigStoreQueryValue("Driver", &found, driver, sizeof driver, &length), 1);
    EXPECT_EQ(found, 0);
    ConfigStoreSetFilePath(nullptr);

    // The keyboard and mouse defaults files hold the bindings a fresh block has.
    SetInputDefaults();
    KeyboardDefaults keys{};
    ASSERT_EQ(ReadKeyboardDefaults((folder + "/data\\keyboard.dft").c_str(), &keys), 1);
    EXPECT_EQ(std::memcmp(keys.keyFunction, g_InputSettings.keyFunction, sizeof keys.keyFunction), 0);
    MouseDefaults mouse{};
    ASSERT_EQ(ReadMouseDefaults((folder + "/data/mouse.dft").c_str(), &mouse), 1);
    EXPECT_EQ(mouse.xUse, g_InputSettings.mouseXUse);
    EXPECT_EQ(mouse.yUse, g_InputSettings.mouseYUse);
    EXPECT_EQ(mouse.lookDirection == 1 ? 1 : -1, g_InputSettings.mouseLookSign);
    for (int32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(mouse.buttonFunction[b], g_InputSettings.mouseButtonFunction[b]) << b;
    }
}

TEST(LevelSetFile, TrailerHoldsTheMarkerAndScrambledTexts)
{
    const datagen::Bytes image = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(datagen::BuildLevelSetFile(image, false), image);

    const datagen::Bytes file = datagen::BuildLevelSetFile(image, true, "Hub", "Worlds");
    ASSERT_EQ(file.size(), image.size() + datagen::LEVEL_SET_TRAILER_BYTES);
    const uint8_t* trailer = file.data() + image.size();
    EXPECT_EQ(trailer[0] | trailer[1] << 8, datagen::LEVEL_SET_TRAILER_MARKER);
    EXPECT_EQ(trailer[2], 3);
    EXPECT_EQ(trailer[3], 6);
    EXPECT_NE(trailer[4], 'H');   // stored scrambled
    // Scrambling twice gives the text back.
    std::string plain;
    for (size_t i = 0; i < trailer[3]; ++i) {
        char stored = static_cast<char>(trailer[4 + datagen::LEVEL_SET_TRAILER_TEXT + i]);
        plain += static_cast<char>(datagen::ScrambleTrailerText(std::string(i + 1, stored))[i]);
    }
    EXPECT_EQ(plain, "Worlds");
}

} // namespace
