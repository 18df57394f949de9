// sampletree_test.cpp -- the launcher's files in the sample tree load, and level-set files carry
// their trailer only when asked.
#include "launcher/launcher.h"

#include <cstring>
#include <set>

#include "datagen/launcher_files.h"
#include "datagen/sample.h"
#include "launcher/launcher_fixture.h"
#include "platform/kernel/fileio.h"
#include "platform/ui/bmp.h"
#include "platform/ui/surface.h"
#include "platform/ui/messagebox.h"

namespace {

using SampleTreeLauncher = LauncherFolder;

TEST_F(SampleTreeLauncher, MenuFontAndSettingsFilesLoadAndNoDriverIsStored)
{
    // Every check below reads files that WriteSampleTree puts in the fixture's folder, so a
    // failure here stops the test before any of them run.
    ASSERT_TRUE(datagen::WriteSampleTree(folder));
    // Cleared first so the log check after the font load sees only message boxes raised by the
    // menu and font loaders.
    plat::MessageBoxClearLog();
    for (const char* menu : {"data\\single.mnu", "data\\singleItalian.mnu",
                             "data\\singleSpanish.mnu", "data\\singleFrench.mnu"}) {
        // The folder is joined with "/" while the menu names keep backslashes, so LoadMenuFile
        // must accept both separators in one path.
        const std::string path = folder + "/" + menu;
        MenuSet* set = LoadMenuFile(path.c_str(), MENU_FILE_VERSION);
        ASSERT_NE(set, nullptr) << menu;
        EXPECT_EQ(set->pageNames[MENU_PAGE_RETURN], "RETURN");
        EXPECT_EQ(set->pageNames[MENU_PAGE_MAIN], "MAIN");
        // No window is passed; a return of 1 shows that the named page exists in each language's
        // file.
        EXPECT_EQ(MenuGotoPage(nullptr, set, "CONTROLLER"), 1);
        EXPECT_EQ(MenuGotoPage(nullptr, set, "INTERNETSTARTGAME"), 1);
        FreeMenuSet(set);
    }
    BitmapFont* fonts = LoadFontFile((folder + "/data\\FONTBMP.BMF").c_str());   // any case
    ASSERT_NE(fonts, nullptr);
    // A non-null next means the file held more than one font, chained as a list that one
    // FreeFontFile call releases.
    EXPECT_NE(fonts->next, nullptr);
    FreeFontFile(fonts);
    EXPECT_TRUE(plat::MessageBoxLog().empty());

    SetSettingsFile((folder + "/ulmar2.ini").c_str());
    // 248 comes from the sample settings file; a missing key would give the default 0.
    EXPECT_EQ(ReadSettingInt("Audio", "EffectsVolume", 0), 248);
    EXPECT_STREQ(ReadSettingString("Audio", "SampleRate", ""), "22khz");
    // Null returns the settings layer to its default file, so later reads do not reach the sample
    // one.
    SetSettingsFile(nullptr);

    for (const char* bank : {"data/q5snd.11c", "data/q5snd.11k", "data/q5snd.22c"}) {
        // Only the existence of the three sound banks is checked, not their content.
        EXPECT_TRUE(plat::FileExists(PathOf(bank)));
    }
    ConfigStoreSetFilePath((folder + "/data\\config.vrd").c_str());
    ConfigStoreSetKey("Brellan\\Ulmar");
    char driver[60];
    // Preset to -1 so the check below shows the call wrote it; a query that returns 1 yet sets
    // found to 0 means the store was read and holds no Driver value.
    int32_t found = -1;
    uint32_t length = 9;
    EXPECT_EQ(ConfigStoreQueryValue("Driver", &found, driver, sizeof driver, &length), 1);
    EXPECT_EQ(found, 0);
    ConfigStoreSetFilePath(nullptr);

    // The keyboard and mouse defaults files hold the bindings a fresh block has.
    SetInputDefaults();
    KeyboardDefaults keys{};
    ASSERT_EQ(ReadKeyboardDefaults((folder + "/data\\keyboard.dft").c_str(), &keys), 1);
    // SetInputDefaults fills g_InputSettings with the built-in bindings, so the whole table read
    // from keyboard.dft must match them byte for byte.
    EXPECT_EQ(std::memcmp(keys.keyFunction, g_InputSettings.keyFunction, sizeof keys.keyFunction), 0);
    MouseDefaults mouse{};
    ASSERT_EQ(ReadMouseDefaults((folder + "/data/mouse.dft").c_str(), &mouse), 1);
    EXPECT_EQ(mouse.xUse, g_InputSettings.mouseXUse);
    EXPECT_EQ(mouse.yUse, g_InputSettings.mouseYUse);
    // The file keeps the look direction as a flag while the settings keep a sign: 1 maps to +1 and
    // any other value to -1.
    EXPECT_EQ(mouse.lookDirection == 1 ? 1 : -1, g_InputSettings.mouseLookSign);
    for (int32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(mouse.buttonFunction[b], g_InputSettings.mouseButtonFunction[b]) << b;
    }
}

TEST(LevelSetFile, TrailerHoldsTheMarkerAndScrambledTexts)
{
    const datagen::Bytes image = {1, 2, 3, 4, 5, 6, 7, 8};
    // Without a trailer the builder returns the image unchanged.
    EXPECT_EQ(datagen::BuildLevelSetFile(image, false), image);

    const datagen::Bytes file = datagen::BuildLevelSetFile(image, true, "Hub", "Worlds");
    // The trailer has a fixed size whatever the lengths of the two texts.
    ASSERT_EQ(file.size(), image.size() + datagen::LEVEL_SET_TRAILER_BYTES);
    const uint8_t* trailer = file.data() + image.size();
    // The marker sits little-endian in the first two bytes; << binds before |, so this is
    // trailer[0] + 256 * trailer[1].
    EXPECT_EQ(trailer[0] | trailer[1] << 8, datagen::LEVEL_SET_TRAILER_MARKER);
    // Bytes 2 and 3 hold the lengths of the two texts, 3 for "Hub" and 6 for "Worlds"; the first
    // text starts at byte 4 and the second LEVEL_SET_TRAILER_TEXT bytes after it.
    EXPECT_EQ(trailer[2], 3);
    EXPECT_EQ(trailer[3], 6);
    EXPECT_NE(trailer[4], 'H');   // stored scrambled
    // Scrambling twice gives the text back.
    std::string plain;
    // Each stored byte is put at its own index i in a string of i + 1 copies and scrambled again,
    // so a scramble that depends on position is undone there; for i = 2 the string holds three
    // copies and element 2 is kept.
    for (size_t i = 0; i < trailer[3]; ++i) {
        char stored = static_cast<char>(trailer[4 + datagen::LEVEL_SET_TRAILER_TEXT + i]);
        plain += static_cast<char>(datagen::ScrambleTrailerText(std::string(i + 1, stored))[i]);
    }
    EXPECT_EQ(plain, "Worlds");
}

// Everything of the sample pages lies on the design screen, and every control that carries no
// caption of its own (lists, combo and edit boxes, list views, switches, pictures) has a text
// label of its page beside it: above it, or to its left or right on its line.
TEST_F(SampleTreeLauncher, EveryControlOfTheSamplePagesIsOnTheScreenAndLabelled)
{
    ASSERT_TRUE(datagen::WriteSampleTree(folder));
    MenuSet* set = LoadMenuFile((folder + "/data\\single.mnu").c_str(), MENU_FILE_VERSION);
    ASSERT_NE(set, nullptr);
    // Only the name, rectangle and page are kept; the name feeds the failure messages.
    struct Control {
        std::string what;
        MenuPosition pos;
        int32_t page;
    };
    std::vector<Control> controls;
    // These six kinds carry no caption of their own, so each needs a nearby text label.
    for (const ListBoxRecord& r : set->listBoxes) controls.push_back({"list " + std::to_string(r.winId), r.pos, r.page});
    for (const ComboBoxRecord& r : set->comboBoxes) controls.push_back({"combo box " + std::to_string(r.winId), r.pos, r.page});
    for (const EditRecord& r : set->edits) controls.push_back({"edit box " + std::to_string(r.winId), r.pos, r.page});
    for (const ListViewRecord& r : set->listViews) controls.push_back({"list view " + std::to_string(r.winId), r.pos, r.page});
    for (const OnOffButtonRecord& r : set->onOffButtons) controls.push_back({"switch " + std::to_string(r.winId), r.pos, r.page});
    for (const BitmapRecord& r : set->bitmaps) controls.push_back({"picture " + r.mapName, r.pos, r.page});
    // Buttons and text buttons are labelled by their own caption, so an empty caption fails
    // instead.
    for (const ButtonRecord& r : set->buttons)
        EXPECT_FALSE(r.caption.empty()) << "button " << r.winId << " on page " << set->pageNames[static_cast<size_t>(r.page)];
    for (const TextButtonRecord& r : set->textButtons)
        EXPECT_FALSE(r.caption.empty()) << "text button " << r.winId;
    // Everything of every page lies inside the design screen.
    std::vector<Control> placed = controls;
    for (const ButtonRecord& r : set->buttons) placed.push_back({"button " + r.caption, r.pos, r.page});
    for (const TextButtonRecord& r : set->textButtons) placed.push_back({"text button " + r.caption, r.pos, r.page});
    for (const TButtonRecord& r : set->tButtons) placed.push_back({"picture button " + r.normalMap, r.pos, r.page});
    // Menu buttons are placed by their hit rectangle.
    for (const FTextButtonRecord& r : set->fTextButtons) placed.push_back({"menu button " + r.caption, r.hit, r.page});
    for (const TextRecord& r : set->texts) placed.push_back({"text " + r.caption, r.pos, r.page});
    for (const Control& c : placed) {
        // A rectangle must end within the design size: on a 640-wide screen, x 600 with width 60
        // ends at 660 and fails.
        EXPECT_TRUE(c.pos.x >= 0 && c.pos.y >= 0 && c.pos.x + c.pos.w <= set->designWidth &&
                    c.pos.y + c.pos.h <= set->designHeight)
            << c.what << " on page " << set->pageNames[static_cast<size_t>(c.page)] << " at (" << c.pos.x << ", "
            << c.pos.y << ") size " << c.pos.w << " x " << c.pos.h;
    }
    // Half-open ranges: [0, 10) and [10, 20) touch but do not overlap.
    auto overlaps = [](int32_t a0, int32_t a1, int32_t b0, int32_t b1) { return a0 < b1 && b0 < a1; };
    for (const Control& c : controls) {
        bool labelled = false;
        for (const TextRecord& t : set->texts) {
            // Only captioned texts of the control's own page can label it.
            if (t.page != c.page || t.caption.empty()) continue;
            const MenuPosition& p = t.pos;
            // Above: the text ends at or above the control's top by at most 24, so for a control
            // at y 100 the text must end between 76 and 100, and the two must share some
            // horizontal span.
            const bool above = p.y + p.h <= c.pos.y && p.y + p.h >= c.pos.y - 24 &&
                               overlaps(p.x, p.x + p.w, c.pos.x, c.pos.x + c.pos.w);
            // Beside: the two share some vertical span, and the text ends at most 24 left of the
            // control or starts at most 24 past its right edge.
            const bool beside = overlaps(p.y, p.y + p.h, c.pos.y, c.pos.y + c.pos.h) &&
                                ((p.x + p.w <= c.pos.x && p.x + p.w >= c.pos.x - 24) ||
                                 (p.x >= c.pos.x + c.pos.w && p.x <= c.pos.x + c.pos.w + 24));
            labelled = labelled || above || beside;
        }
        EXPECT_TRUE(labelled) << c.what << " on page " << set->pageNames[static_cast<size_t>(c.page)] << " at ("
                              << c.pos.x << ", " << c.pos.y << ")";
    }
    FreeMenuSet(set);
}

// Every page of the sample menu file but RETURN has its heading near its top (MAIN the game's
// name), and each control of the Setup page shows something a player can see: no drop-down that
// nothing fills, a picture of more than a plain box, a switch whose two states look different.
TEST_F(SampleTreeLauncher, EverySamplePageHasItsHeadingAndTheSetupPageShowsEachControl)
{
    ASSERT_TRUE(datagen::WriteSampleTree(folder));
    MenuSet* set = LoadMenuFile((folder + "/data\\single.mnu").c_str(), MENU_FILE_VERSION);
    ASSERT_NE(set, nullptr);
    // Index 0 is skipped; names left empty are unused page slots.
    for (size_t page = 1; page < set->pageNames.size(); ++page) {
        if (set->pageNames[page].empty()) continue;
        bool headed = false;
        for (const TextRecord& t : set->texts)
            headed = headed || (t.page == static_cast<int32_t>(page) && !t.caption.empty() && t.pos.y < 40);
        for (const FTextRecord& t : set->fTexts)
            headed = headed || (t.page == static_cast<int32_t>(page) && !t.caption.empty() && t.pos.y < 60);
        EXPECT_TRUE(headed) << "page " << set->pageNames[page] << " has no heading";
    }
    const int32_t setup = datagen::SAMPLE_PAGE_SETUP;
    // Any combo box on the Setup page fails.
    for (const ComboBoxRecord& r : set->comboBoxes)
        EXPECT_NE(r.page, setup) << "combo box " << r.winId << " on the Setup page: nothing fills its list";
    // The distinct colours of a picture of the tree (bitmap names resolve under res/).
    auto colours = [&](const std::string& name) {
        plat::Surface picture;
        // The extension is dropped and .bmp added; a name without a dot makes rfind return npos
        // and is kept whole.
        const std::string base = name.substr(0, name.rfind('.'));
        EXPECT_TRUE(plat::LoadBmpFile(folder + "/res/" + base + ".bmp", picture)) << name;
        // The number of distinct pixel values tells a picture from a flat box.
        std::set<uint32_t> seen(picture.pixels.begin(), picture.pixels.end());
        return seen;
    };
    int32_t pictures = 0, switches = 0;
    for (const BitmapRecord& r : set->bitmaps) {
        if (r.page != setup) continue;
        pictures += 1;
        // Fewer than four distinct colours counts as a plain box.
        EXPECT_GE(colours(r.mapName).size(), 4u) << "the picture " << r.mapName << " is a plain box";
    }
    for (const OnOffButtonRecord& r : set->onOffButtons) {
        if (r.page != setup) continue;
        switches += 1;
        const auto off = colours(r.normalMap), on = colours(r.highlightMap);
        // The states are compared as sets of colours, so two pictures that only rearrange the same
        // colours count as looking the same.
        EXPECT_NE(off, on) << "the switch's two states look the same";
        // The highlight picture must not be the first background's; with no backgrounds it is
        // compared against an empty name.
        EXPECT_NE(r.highlightMap, set->backgrounds.empty() ? std::string() : set->backgrounds[0].mapName);
    }
    // Exactly one picture and one switch must sit on the Setup page.
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(switches, 1);
    FreeMenuSet(set);
}

} // namespace
