// menufile_test.cpp -- menu and font files (layouts, version boxes, refusal of cut or oversized
// input), the page stack and input switch, key-map checks and recorded setup dialogs.
#include "launcher/launcher.h"

#include <algorithm>
#include <filesystem>

#include "datagen/launcher_files.h"
#include "launcher/launcher_fixture.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

namespace {

using datagen::Bytes;

// Writes menu and font bytes under fixed names in the temporary folder and loads them through the
// real file loaders. SetUp empties the message-box script and log, so each test sees only its own
// boxes.
class MenuFile : public LauncherFolder {
protected:
    void SetUp() override
    {
        LauncherFolder::SetUp();
        plat::MessageBoxScript({});
        plat::MessageBoxClearLog();
    }
    // Passes MENU_FILE_VERSION as the expected version, so a file built with any other version
    // brings up the error box.
    MenuSet* Load(const Bytes& bytes)
    {
        Put("single.mnu", bytes);
        return LoadMenuFile(PathOf("single.mnu").c_str(), MENU_FILE_VERSION);
    }
    BitmapFont* LoadFonts(const Bytes& bytes)
    {
        Put("fontbmp.bmf", bytes);
        return LoadFontFile(PathOf("fontbmp.bmf").c_str());
    }
};

// The sample file must load with no message box, giving the sizes, page names, colours and flags
// checked below.
TEST_F(MenuFile, SampleMenuFileReadsPagesColoursAndSizes)
{
    MenuSet* set = Load(datagen::BuildMenuFile(datagen::SampleMenuFileSpec()));
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    EXPECT_EQ(set->clientWidth, 632);
    EXPECT_EQ(set->clientHeight, 453);
    EXPECT_EQ(set->designWidth, 640);
    EXPECT_EQ(set->designHeight, 480);
    EXPECT_EQ(set->pageNameCount, 8);
    EXPECT_EQ(set->pageNames[0], "RETURN");
    EXPECT_EQ(set->pageNames[1], "MAIN");
    EXPECT_EQ(set->pageNames[5], "LANJOINHOST");
    EXPECT_EQ(set->pageNames[6], "SETUP");
    EXPECT_EQ(set->bitmapsFromResources, 1);
    EXPECT_EQ(set->stackBase, 1);
    // Colour entry 15 has both a value and its set flag, while entry 14 is left unset.
    EXPECT_EQ(set->systemColours[15].colour, 0x00202020u);
    EXPECT_EQ(set->systemColours[15].set, 1);
    EXPECT_EQ(set->systemColours[14].set, 0);
    // A freshly loaded set has input switched on and an empty page stack.
    EXPECT_EQ(set->inputOn, 1);
    EXPECT_EQ(set->stackDepth, 0);
    FreeMenuSet(set);
}

// A version mismatch is not fatal: one box is shown and the rest of the file is still read, as
// pageNames[1] shows.
TEST_F(MenuFile, WrongVersionShowsTheBoxAndReadingGoesOn)
{
    datagen::MenuFileSpec spec;
    spec.version = 104;
    // The output is only captured to keep it quiet and is not checked here.
    testing::internal::CaptureStderr();
    MenuSet* set = Load(datagen::BuildMenuFile(spec));
    testing::internal::GetCapturedStderr();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->pageNames[1], "MAIN");
    const auto& log = plat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Incorrect file read, Ulmar2 file(s) may be corrupted!");
    EXPECT_EQ(log[0].title, "Error");
    FreeMenuSet(set);
}

TEST_F(MenuFile, CutOrOversizedMenuFilesAreRefused)
{
    testing::internal::CaptureStderr();
    // A file may end where a list begins (the rest are empty); anywhere else it is refused.
    const datagen::MenuFileSpec sample = datagen::SampleMenuFileSpec();
    const Bytes whole = datagen::BuildMenuFile(sample);
    // Records the file length when only the first lists lists are written, for 0 through 15. These
    // are the lengths at which a menu file may legally end.
    std::vector<size_t> boundaries;
    for (size_t lists = 0; lists <= 15; ++lists) {
        datagen::MenuFileSpec part = sample;
        part.listsWritten = lists;
        boundaries.push_back(datagen::BuildMenuFile(part).size());
    }
    // Tries every prefix shorter than the whole file. A prefix must load exactly when its length
    // is one of the recorded boundaries.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // Parses the bytes straight from memory, with no file. FreeMenuSet is also called on null
        // results.
        MenuSet* set = ReadMenuSetFromBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)),
                                            MENU_FILE_VERSION);
        const bool boundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        EXPECT_EQ(set != nullptr, boundary) << "cut at " << cut;
        FreeMenuSet(set);
    }

    struct Case {
        const char* what;
        datagen::MenuFileSpec spec;
        bool loads;
    };
    std::vector<Case> cases;
    datagen::MenuFileSpec spec;
    // 255 page names load, while 256 and 300 are refused.
    spec.pageNames.assign(255, "P");
    cases.push_back({"255 pages", spec, true});
    spec.pageNames.assign(256, "P");
    cases.push_back({"256 pages", spec, false});
    spec.pageNames.assign(300, "P");
    cases.push_back({"300 pages", spec, false});
    // A file whose only page is RETURN has no MAIN page, and that is refused.
    spec.pageNames.assign(1, "RETURN");
    cases.push_back({"no MAIN page", spec, false});
    spec = datagen::MenuFileSpec{};
    // A 511-character page name loads, while 512 characters is refused.
    spec.pageNames = {"RETURN", "MAIN", std::string(511, 'x')};
    cases.push_back({"511-character name", spec, true});
    spec.pageNames = {"RETURN", "MAIN", std::string(512, 'x')};
    cases.push_back({"512-character name", spec, false});
    spec = datagen::MenuFileSpec{};
    // Any control in list 14 makes the file unreadable.
    spec.listCounts[14] = 1;
    cases.push_back({"a control in the last list", spec, false});
    spec = datagen::MenuFileSpec{};
    spec.listCounts[0] = -1;
    cases.push_back({"a negative count", spec, false});
    for (const Case& c : cases) {
        MenuSet* set = Load(datagen::BuildMenuFile(c.spec));
        EXPECT_EQ(set != nullptr, c.loads) << c.what;
        FreeMenuSet(set);
    }
    // The page-name count field itself: a negative count.
    Bytes bytes = datagen::BuildMenuFile(datagen::MenuFileSpec{});
    // All four bytes 0xFF make the 32-bit count -1.
    bytes[20] = 0xFF, bytes[21] = 0xFF, bytes[22] = 0xFF, bytes[23] = 0xFF;
    EXPECT_EQ(Load(bytes), nullptr);
    EXPECT_EQ(LoadMenuFile(PathOf("missing.mnu").c_str(), MENU_FILE_VERSION), nullptr);
    testing::internal::GetCapturedStderr();
    // None of these refusals may bring up a message box.
    EXPECT_TRUE(plat::MessageBoxLog().empty());
}

// Two fonts load as a list linked through next in file order, with null after the last.
TEST_F(MenuFile, FontFileReadsEveryFontAndItsGlyphs)
{
    datagen::FontSpec large = datagen::SampleFontSpec("Large");
    large.maskName = "largemask.bmp";
    large.defaultWidth = 11;
    BitmapFont* first =
        LoadFonts(datagen::BuildFontFile({datagen::SampleFontSpec("Small"), large}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(first->name, "Small");
    EXPECT_EQ(first->maskName, "");   // absent
    EXPECT_EQ(first->height, 12);
    EXPECT_EQ(first->glyphs['A'].defined, 1);
    // Glyphs sit 16 to a row from character 32, each 8 wide and height 12 tall. 'A' (65) is glyph
    // 33, so x = 1*8 = 8 and y = 2*12 = 24.
    EXPECT_EQ(first->glyphs['A'].x, (('A' - 32) % 16) * 8);
    EXPECT_EQ(first->glyphs['A'].y, (('A' - 32) / 16) * 12);
    // Character 200 is left undefined in the sample font.
    EXPECT_EQ(first->glyphs[200].defined, 0);
    EXPECT_EQ(first->next->name, "Large");
    EXPECT_EQ(first->next->maskName, "largemask.bmp");
    EXPECT_EQ(first->next->defaultWidth, 11);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    FreeFontFile(first);
}

// A font with the wrong version still loads but brings up one box. Any cut, a bad count or an
// empty font list is refused with no box.
TEST_F(MenuFile, FontVersionBoxAndRefusedFontFiles)
{
    datagen::FontSpec old = datagen::SampleFontSpec("Old");
    old.version = 3;
    BitmapFont* font = LoadFonts(datagen::BuildFontFile({old}));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name, "Old");
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0].text, "Incorrect FontBMP version number!");
    EXPECT_EQ(plat::MessageBoxLog()[0].title, "Error");
    FreeFontFile(font);
    plat::MessageBoxClearLog();

    testing::internal::CaptureStderr();
    const Bytes whole = datagen::BuildFontFile({datagen::SampleFontSpec("A"),
                                                datagen::SampleFontSpec("B")});
    // Tries every cut below 64 bytes and then every 97th byte. Unlike a menu file, a font file has
    // no legal early end.
    for (size_t cut = 0; cut < whole.size(); cut += (cut < 64 ? 1 : 97)) {
        Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        BitmapFont* cutFont = LoadFonts(part);
        EXPECT_EQ(cutFont, nullptr) << "cut at " << cut;
        FreeFontFile(cutFont);
    }
    EXPECT_EQ(LoadFonts(Bytes(whole.begin(), whole.end() - 1)), nullptr);
    // A count larger than the fonts that follow, a negative count, no font at all.
    Bytes more = whole;
    // The first four bytes hold the font count. Only two fonts follow, so a count of 3 is refused,
    // and so is -1 (all 0xFF).
    more[0] = 3;
    EXPECT_EQ(LoadFonts(more), nullptr);
    more[0] = 0xFF, more[1] = 0xFF, more[2] = 0xFF, more[3] = 0xFF;
    EXPECT_EQ(LoadFonts(more), nullptr);
    EXPECT_EQ(LoadFonts(datagen::BuildFontFile({})), nullptr);
    EXPECT_EQ(LoadFontFile(PathOf("missing.bmf").c_str()), nullptr);
    testing::internal::GetCapturedStderr();
}

// Every refusal names the file and says what is wrong, and which of the two files it is; a file
// longer than either can be is refused unread at one byte over the bound (a sparse 3 GB file
// too); a load that works leaves no problem behind.
TEST_F(MenuFile, EachRefusedMenuOrFontFileIsNamedWithWhatIsWrong)
{
    const std::string menu = PathOf("single.mnu");
    const std::string fonts = PathOf("fontbmp.bmf");
    // Menu and font files share the bound MENU_FILE_MAX_BYTES, as the font message below shows.
    const std::string bound = std::to_string(MENU_FILE_MAX_BYTES);
    const Bytes goodMenu = datagen::BuildMenuFile(datagen::SampleMenuFileSpec());
    const Bytes goodFonts = datagen::BuildFontFile({datagen::SampleFontSpec("Small")});
    struct Case {
        const char* what;
        bool menuFile;
        uint64_t size;           // 0: as the bytes stand
        size_t keep;             // bytes of the good file kept (all when larger)
        std::string problem;
    };
    const Case cases[] = {
        {"menu cut short", true, 0, 40, menu + ": not a readable menu file"},
        {"menu one byte over", true, MENU_FILE_MAX_BYTES + 1, SIZE_MAX,
         menu + ": " + std::to_string(MENU_FILE_MAX_BYTES + 1) +
             " bytes, longer than a menu file can be (at most " + bound + ")"},
        {"menu 3 GB", true, 3ull << 30, SIZE_MAX,
         menu + ": 3221225472 bytes, longer than a menu file can be (at most " + bound + ")"},
        {"font cut short", false, 0, 40, fonts + ": not a readable font file"},
        {"font 3 GB", false, 3ull << 30, SIZE_MAX,
         fonts + ": 3221225472 bytes, longer than a font file can be (at most " + bound + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& good = c.menuFile ? goodMenu : goodFonts;
        // Keeps min(keep, size) bytes, so SIZE_MAX keeps the whole good file.
        Put(c.menuFile ? "single.mnu" : "fontbmp.bmf",
            Bytes(good.begin(), good.begin() + static_cast<long>(std::min(c.keep, good.size()))));
        // Extends the file to the case's size, and resize_file fills the added part with zeros.
        // The checks expect the size alone to cause the refusal.
        if (c.size != 0)
            std::filesystem::resize_file(c.menuFile ? menu : fonts, c.size);
        testing::internal::CaptureStderr();
        if (c.menuFile)
            EXPECT_EQ(LoadMenuFile(menu.c_str(), MENU_FILE_VERSION), nullptr);
        else
            EXPECT_EQ(LoadFontFile(fonts.c_str()), nullptr);
        // The problem goes to stderr with a newline, and MenuLoadProblem returns the same text
        // without it.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.problem + "\n");
        EXPECT_EQ(MenuLoadProblem(), c.problem);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadMenuFile(PathOf("missing.mnu").c_str(), MENU_FILE_VERSION), nullptr);
    // An absent file gets its own message, naming the path.
    EXPECT_EQ(MenuLoadProblem(), PathOf("missing.mnu") + ": the menu file cannot be opened or read");
    BitmapFont* loaded = LoadFonts(goodFonts);
    EXPECT_NE(loaded, nullptr);
    // A load that works resets the problem to the empty string.
    EXPECT_EQ(MenuLoadProblem(), "");
    FreeFontFile(loaded);
    testing::internal::GetCapturedStderr();
}

// Builds a four-page MenuSet in memory with no file, so the page stack can be tested on its own.
class MenuPages : public testing::Test {
protected:
    void SetUp() override
    {
        set.pageNames[0] = "RETURN";
        set.pageNames[1] = "MAIN";
        set.pageNames[2] = "CONTROLLER";
        set.pageNames[3] = "LANJOINHOST";
        set.pageNameCount = 4;
        set.inputOn = 1;
    }
    MenuSet set;
};

TEST_F(MenuPages, PushPopAndUnknownNames)
{
    // With an empty stack, the current page is MAIN.
    EXPECT_EQ(MenuCurrentPage(&set), MENU_PAGE_MAIN);
    EXPECT_EQ(MenuGotoPage(nullptr, &set, "CONTROLLER"), 1);
    EXPECT_EQ(MenuGotoPage(nullptr, &set, "LANJOINHOST"), 1);
    // The current page is the top page's index in pageNames, and LANJOINHOST is 3.
    EXPECT_EQ(MenuCurrentPage(&set), 3);
    EXPECT_EQ(MenuGotoPage(nullptr, &set, "controller"), 0);   // names match exactly
    EXPECT_EQ(MenuGotoPage(nullptr, &set, "NOWHERE"), 0);
    // The two refused names pushed nothing, so the depth is still 2.
    EXPECT_EQ(set.stackDepth, 2);
    EXPECT_EQ(MenuGotoPage(nullptr, &set, "RETURN"), 1);
    EXPECT_EQ(MenuCurrentPage(&set), 2);
    // A null name pops the stack just as "RETURN" does.
    EXPECT_EQ(MenuGotoPage(nullptr, &set, nullptr), 1);   // none pops too
    EXPECT_EQ(MenuCurrentPage(&set), MENU_PAGE_MAIN);
    EXPECT_EQ(MenuGotoPage(nullptr, &set, "RETURN"), 1);   // popping an empty stack keeps MAIN
    EXPECT_EQ(set.stackDepth, 0);
    EXPECT_EQ(MenuCurrentPage(&set), MENU_PAGE_MAIN);

    // A full stack takes no more pages.
    testing::internal::CaptureStderr();
    // Pushes MENU_MAX_PAGES + 3 pages, alternating between two names. The pushes past the limit
    // are dropped and the depth stays at MENU_MAX_PAGES.
    for (int32_t i = 0; i < MENU_MAX_PAGES + 3; ++i)
        MenuGotoPage(nullptr, &set, i % 2 ? "CONTROLLER" : "LANJOINHOST");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set.stackDepth, MENU_MAX_PAGES);
    // Clears the stack in one call and returns to MAIN.
    MenuEmptyPageStack(nullptr, &set);
    EXPECT_EQ(set.stackDepth, 0);
    EXPECT_EQ(MenuCurrentPage(&set), MENU_PAGE_MAIN);
}

// Passes every message to the platform's default handling.
intptr_t PageWindowProc(plat::Window* w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    return plat::DefWindowProc(w, m, wp, lp);
}

TEST_F(MenuPages, SwitchRedrawsAndNudgesThePointerAndTheHookAnswersZero)
{
    // Being static, the class is registered once per process even when the test runs again.
    static bool registered =
        plat::RegisterWindowClass(plat::WindowClass{"MenuPagesTest", PageWindowProc, 0, 0});
    ASSERT_TRUE(registered);
    plat::Window* window = plat::CreateWindow("MenuPagesTest", "Launcher", 0, 0, 632, 453);
    ASSERT_NE(window, nullptr);
    plat::SetActiveWindow(window);
    plat::Message m;
    // Drains the messages already queued, so the next message found is the one the page switch
    // posts.
    while (plat::PeekMessage(m, true)) {
    }
    int32_t x0, y0;
    plat::CursorPosition(x0, y0);
    ASSERT_EQ(MenuGotoPage(window, &set, "CONTROLLER"), 1);
    // After the switch, the invalid area reaches the full 632 x 453 client size.
    const plat::Rect area = plat::InvalidArea(window);
    EXPECT_EQ(area.right, 632);
    EXPECT_EQ(area.bottom, 453);
    // The switch posts a mouse move whose x is one past the cursor position taken before it.
    ASSERT_TRUE(plat::PeekMessage(m, true));
    EXPECT_EQ(m.message, plat::WM_MOUSEMOVE);
    EXPECT_EQ(plat::PointParamX(m.lParam), x0 + 1);

    // The hook answers 0 for every message, the action message included.
    EXPECT_EQ(MenuMessageHook(window, nullptr, 1, MENU_ACTION_MESSAGE, 700, 0, &set,
                              MENU_ACTION_MESSAGE, nullptr),
              0);
    // A WM_SIZE message stores its width and height into the set's client size.
    EXPECT_EQ(MenuMessageHook(window, nullptr, 1, plat::WM_SIZE, 0, plat::MakePointParam(800, 600),
                              &set, MENU_ACTION_MESSAGE, nullptr),
              0);
    EXPECT_EQ(set.clientWidth, 800);
    EXPECT_EQ(set.clientHeight, 600);
    // A paint message with no set also gets 0.
    EXPECT_EQ(MenuMessageHook(window, nullptr, 1, plat::WM_PAINT, 0, 0, nullptr,
                              MENU_ACTION_MESSAGE, nullptr),
              0);
    // Without any BUTTON records the command is not handled, and the result is 0.
    EXPECT_EQ(MenuHandleCommand(window, &set, 40012), 0);   // no BUTTON records

    MenuInputOff(&set);
    EXPECT_EQ(set.inputOn, 0);
    MenuInputOn(&set);
    EXPECT_EQ(set.inputOn, 1);
    plat::SetActiveWindow(nullptr);
    plat::DestroyWindow(window);
}

// Only whole version 202 key maps are read. Version 201, any cut, an empty file and a missing file
// all give 0.
TEST_F(MenuFile, KeyConfigReadsWholeVersion202FilesOnly)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t result;
    };
    // The two-joystick file is also the source of both cut cases.
    Bytes twoJoysticks = datagen::BuildKeyConfigFile(202, 2);
    const Case cases[] = {
        {"version 202, no joystick", datagen::BuildKeyConfigFile(202, 0), 1},
        {"version 202, two joysticks", twoJoysticks, 1},
        {"version 201", datagen::BuildKeyConfigFile(201, 0), 0},
        {"a definition cut short", Bytes(twoJoysticks.begin(), twoJoysticks.end() - 1), 0},
        {"the fixed part cut short", Bytes(twoJoysticks.begin(), twoJoysticks.begin() + 2483), 0},
        {"empty", Bytes{}, 0},
    };
    for (const Case& c : cases) {
        Put("default.key", c.bytes);
        EXPECT_EQ(ReadKeyConfig(PathOf("default.key").c_str()), c.result) << c.what;
    }
    EXPECT_EQ(ReadKeyConfig(PathOf("missing.key").c_str()), 0);
}

// The script answers the requests in order, 1 then 0, and each request is logged with its dialog,
// owner and answer.
TEST(SetupDialogs, RequestsAreRecordedAndAnsweredByScript)
{
    SetupDialogClearLog();
    SetupDialogScript({1, 0});
    // A fixed pointer value serves as the owner, and the log must give it back unchanged.
    auto* owner = reinterpret_cast<plat::Window*>(0x3000);
    EXPECT_EQ(RunSetupDialog(owner, DIALOG_IP_ADDRESS), 1);
    EXPECT_EQ(RunSetupDialog(owner, DIALOG_KEYBOARD), 0);
    auto log = SetupDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].dialog, DIALOG_IP_ADDRESS);
    EXPECT_EQ(log[0].owner, owner);
    EXPECT_EQ(log[0].answer, 1);
    EXPECT_EQ(log[1].dialog, DIALOG_KEYBOARD);
    EXPECT_EQ(log[1].answer, 0);
}

} // namespace
