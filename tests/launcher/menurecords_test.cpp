// menurecords_test.cpp -- the fifteen record kinds of the menu file: written and read back field
// by field, the layout pinned by golden bytes, the objects made on reading, the refused forms,
// and the replayed fuzz finds.
#include "launcher/launcher.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "datagen/launcher_files.h"
#include "launcher/launcher_fixture.h"
#include "platform/ui/bmp.h"
#include "platform/ui/messagebox.h"

namespace {

using datagen::Bytes;

// Fixture for the record tests: it keeps LauncherFolder's setup and adds a fresh message-box
// state, so each test counts only the boxes it raises itself.
class MenuRecords : public LauncherFolder {
protected:
    void SetUp() override
    {
        LauncherFolder::SetUp();
        // An empty script comes first and the log is cleared after, so no scripted answers or
        // earlier boxes carry into the test.
        plat::MessageBoxScript({});
        plat::MessageBoxClearLog();
    }
};

TEST_F(MenuRecords, EveryKindReadsBackFieldByFieldInOrder)
{
    const Bytes bytes = datagen::BuildMenuFile(datagen::EveryKindMenuFileSpec());
    MenuSet* set = ReadMenuSetFromBytes(bytes, MENU_FILE_VERSION);
    ASSERT_NE(set, nullptr);
    // Writing the set read gives the writer's bytes: every field of every record in order.
    EXPECT_EQ(WriteMenuSet(*set, MENU_FILE_VERSION), bytes);
    EXPECT_EQ(set->buttons.size(), 2u);
    EXPECT_EQ(set->buttons[1].caption, "Radio");
    EXPECT_EQ(set->tButtons[0].clickSound, "sounds\\ClickSound.wav");
    EXPECT_EQ(set->fTextButtons[0].highlightFont, "Large");
    EXPECT_EQ(set->onOffButtons[0].highlightMask, "offm.bmp");
    EXPECT_EQ(set->recBoxes[0].pos.w, 63);
    EXPECT_EQ(set->edits[0].editKind, EDIT_HORIZONTAL);
    EXPECT_EQ(set->listViews[0].page, 2);
    // A well-formed file must be read without raising any message box.
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    FreeMenuSet(set);
}

TEST_F(MenuRecords, GoldenBytesOfATinySet)
{
    datagen::MenuFileSpec spec;
    spec.pageNames = {"RETURN", "MAIN"};
    spec.lists[datagen::LIST_RECBOX].push_back(datagen::RecBoxSpec({1, 2, 3, 4}, {5, 6, 7}, 1));
    // All fifteen list counts are written, so the written file holds fourteen zero counts followed
    // by RECBOX's count and its one record.
    spec.listsWritten = 15;
    MenuSet* set = ReadMenuSetFromBytes(datagen::BuildMenuFile(spec), MENU_FILE_VERSION);
    ASSERT_NE(set, nullptr);
    const Bytes written = WriteMenuSet(*set, MENU_FILE_VERSION);
    // Reads a little-endian 32-bit word at byte offset at of the written file; bytes 105, 0, 0, 0
    // give 105.
    auto i32 = [&](size_t at) {
        return static_cast<int32_t>(written[at] | written[at + 1] << 8 | written[at + 2] << 16 | written[at + 3] << 24);
    };
    // version, client 632 x 453, design 640 x 480, 2 pages, resources 1, stack base 1
    const int32_t head[] = {105, 632, 453, 640, 480, 2, 1, 1};
    for (size_t i = 0; i < std::size(head); ++i)
        EXPECT_EQ(i32(i * 4), head[i]) << "word " << i;
    // Page names begin at byte 32, after the eight head words, each ending in a NUL:
    // "RETURN\0MAIN\0" is 12 bytes, and the 3 bytes after them must be zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()) + 32, 15), std::string("RETURN\0MAIN\0", 12) + std::string(3, '\0'));
    // The list counts begin at byte 32 + 12 + 200 = 244.
    const size_t lists = 32 + 12 + 25 * 8;
    for (size_t list = 0; list < 14; ++list)
        EXPECT_EQ(i32(lists + list * 4), 0) << "list " << list;
    const int32_t recbox[] = {1, 1, 2, 3, 4, 5, 6, 7, 1};   // count, position, colour, page
    for (size_t i = 0; i < std::size(recbox); ++i)
        EXPECT_EQ(i32(lists + 14 * 4 + i * 4), recbox[i]);
    // The file ends right after the RECBOX record: 244 + 56 + 36 = 336 bytes, so nothing is
    // written past the last list.
    EXPECT_EQ(written.size(), lists + 14 * 4 + std::size(recbox) * 4);
    FreeMenuSet(set);
}

TEST_F(MenuRecords, ObjectsMadeOnReadingAndTheFirstHelpLineStays)
{
    datagen::MenuFileSpec spec = datagen::EveryKindMenuFileSpec();
    auto& l = spec.lists;
    // A second HELPLINE is appended; only the first is kept, which its x of 25 below confirms.
    l[datagen::LIST_HELPLINE].push_back(datagen::HelpLineSpec({9, 9, 9, 9}, {1, 1, 1}, {2, 2, 2}, {}, 2));
    // Appended as the third button, so it is buttons[2] below, where a hollow brush is expected.
    l[datagen::LIST_BUTTON].push_back(datagen::ButtonSpec(2, {0, 0, 1, 1}, "", {}, 99, {1, 1, 1}, {-1, 0, 0}, -1, 1, "", 1));
    MenuSet* set = ReadMenuSetFromBytes(datagen::BuildMenuFile(spec), MENU_FILE_VERSION);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->helpLines.size(), 1u);
    EXPECT_EQ(set->helpLines[0].rect.x, 25);   // the first one
    EXPECT_TRUE(set->listBoxes[0].brush.exists);
    EXPECT_EQ(set->listBoxes[0].brush.colour, plat::Rgb(4, 5, 6));
    EXPECT_FALSE(set->buttons[0].brush.exists);   // push button, BACKCOLOR red -1: no brush
    EXPECT_TRUE(set->buttons[1].brush.hollow);    // radio without BACKCOLOR
    EXPECT_TRUE(set->buttons[2].brush.hollow);    // check box without BACKCOLOR
    EXPECT_TRUE(set->recBoxes[0].pen.exists);
    EXPECT_EQ(set->recBoxes[0].brush.colour, plat::Rgb(43, 44, 45));
    EXPECT_EQ(set->texts[0].font.font.height, 14);
    // An empty string reads as absent.
    EXPECT_TRUE(set->buttons[1].tooltip.empty());
    // An empty string in the file leaves this field empty too.
    EXPECT_TRUE(set->fTextButtons[0].unused.empty());
    FreeMenuSet(set);
}

TEST_F(MenuRecords, BadFormsShowOneBoxAtMostAndReturnNone)
{
    // Refused files may print diagnostics; stderr is captured so they stay out of the test output
    // and is discarded at the end.
    testing::internal::CaptureStderr();
    // what labels a failing case; boxes is the number of message boxes that case must raise before
    // the read returns none.
    struct Case {
        const char* what;
        datagen::MenuFileSpec spec;
        size_t boxes;
    };
    std::vector<Case> cases;
    datagen::MenuFileSpec spec = datagen::EveryKindMenuFileSpec();
    // Three hundred page names are refused without a box.
    spec.pageNames.assign(300, "P");
    cases.push_back({"page count 300", spec, 0});
    spec = datagen::EveryKindMenuFileSpec();
    spec.lists[datagen::LIST_TEXT][0] = datagen::TextSpec({0, 0, 1, 1}, {}, "", {}, 3);
    cases.push_back({"a page past the count", spec, 0});
    spec = datagen::EveryKindMenuFileSpec();
    spec.lists[datagen::LIST_FTEXT][0] = datagen::FTextSpec({0, 0, 1, 1}, "", "", -1);
    cases.push_back({"a negative page", spec, 0});
    spec = datagen::EveryKindMenuFileSpec();
    spec.lists[datagen::LIST_BUTTON][0] = datagen::ButtonSpec(0, {}, "", {}, 1, {}, {}, 3, 1, "", 1);
    cases.push_back({"a MENUACTION past the count", spec, 0});
    spec = datagen::EveryKindMenuFileSpec();
    spec.lists[datagen::LIST_TEXT][0] = datagen::TextSpec({0, 0, 1, 1}, {}, "", {"verdana", 5000}, 1);
    cases.push_back({"a font that cannot be made", spec, 1});
    spec = datagen::EveryKindMenuFileSpec();
    // A count far larger than the bytes present must be refused, not read record by record.
    spec.listCounts[datagen::LIST_RECBOX] = 2000000000;
    cases.push_back({"a huge count", spec, 0});
    spec = datagen::EveryKindMenuFileSpec();
    spec.listCounts[datagen::LIST_RECBOX] = 2;
    cases.push_back({"the last record missing", spec, 0});
    spec = datagen::EveryKindMenuFileSpec();
    // Version 104 against MENU_FILE_VERSION raises one box about the version, and the missing
    // record still makes the read fail.
    spec.version = 104;
    spec.listCounts[datagen::LIST_RECBOX] = 2;
    cases.push_back({"the version box, then a record missing", spec, 1});
    for (const Case& c : cases) {
        plat::MessageBoxClearLog();
        EXPECT_EQ(ReadMenuSetFromBytes(datagen::BuildMenuFile(c.spec), MENU_FILE_VERSION), nullptr) << c.what;
        EXPECT_EQ(plat::MessageBoxLog().size(), c.boxes) << c.what;
    }
    plat::MessageBoxClearLog();
    // cases[4] is the unmakeable font; it is read again so the text and title of its single box
    // can be checked.
    ReadMenuSetFromBytes(datagen::BuildMenuFile(cases[4].spec), MENU_FILE_VERSION);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0].text, "unable to get font handle in line 1.");
    EXPECT_EQ(plat::MessageBoxLog()[0].title, "ERROR");
    // Cut inside any record: refused.
    const Bytes whole = datagen::BuildMenuFile(datagen::EveryKindMenuFileSpec());
    // Cuts fall every 7 bytes across the last 300 bytes, so most of them land inside a record
    // rather than at a record's edge.
    for (size_t cut = whole.size() - 300; cut < whole.size(); cut += 7)
        EXPECT_EQ(ReadMenuSetFromBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), MENU_FILE_VERSION),
                  nullptr)
            << cut;
    testing::internal::GetCapturedStderr();
}

TEST_F(MenuRecords, FontsLoadTheirSheetsFromTheResourceFolder)
{
    // The sheet is named by a full path, but only res/bars.bmp exists and the mask is never put;
    // the read must find the sheet by its file name in the resource folder under the current
    // directory.
    const datagen::FontSpec spec = datagen::BarFontSpec("Bars", "c:\\art\\bars.bmp", "barsmask.bmp");
    Put("res/bars.bmp", datagen::BuildGlyphSheet(spec, false));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    BitmapFont* font = ReadFontsFromBytes(datagen::BuildFontFile({spec}));
    // The directory is restored before any ASSERT, because a failed ASSERT returns at once and
    // would leave it changed for later tests.
    std::filesystem::current_path(saved);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->bitmap.Loaded());
    EXPECT_FALSE(font->mask.Loaded());   // missing: nothing loaded
    // Bar fonts make each glyph 4 + code mod 5 pixels wide: 'A' is 65, 65 mod 5 = 0, so the width
    // is 4.
    EXPECT_EQ(font->glyphs['A'].w, 4 + 'A' % 5);
    EXPECT_EQ(font->glyphs[66].defined, 0);   // 66 is divisible by 11
    // Writing the fonts back must give the builder's bytes exactly.
    EXPECT_EQ(WriteFonts(font), datagen::BuildFontFile({spec}));
    FreeFontFile(font);
}

TEST(MenuFileCases, FuzzFindsReplayCleanly)
{
    const std::filesystem::path cases = std::filesystem::path(SOURCE_FOLDER) / "tests" / "launcher" / "menufile_cases";
    testing::internal::CaptureStderr();
    for (const auto& entry : std::filesystem::directory_iterator(cases)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Empty files are skipped because the span below takes size - 1 bytes.
        if (bytes.empty())
            continue;
        // Each case's first byte is skipped and the rest is fed to all three parsers; the results
        // are freed without checks, so only a crash or a sanitizer report fails the test.
        const std::span<const uint8_t> rest(bytes.data() + 1, bytes.size() - 1);
        FreeMenuSet(ReadMenuSetFromBytes(rest, MENU_FILE_VERSION));
        FreeFontFile(ReadFontsFromBytes(rest));
        plat::Surface picture;
        plat::ReadBmp(rest, picture);
    }
    testing::internal::GetCapturedStderr();
    // This is a plain TEST without the fixture, so it clears the boxes the replayed cases raised
    // itself.
    plat::MessageBoxClearLog();
}

} // namespace
