// page_layout_test.cpp -- the pages of the title menu and of the saved games (title, options,
// sound options, cheats, start game, the saved-games list in each form, save and note info,
// messages and questions) are laid out on the screen at 320 x 240 and at 640 x 480: every visible
// item lies on the screen with its text's drop shadow, and no text item shares pixels with another item (a text or the
// saved games' emblem) or crosses the rules of the title pages' backdrop.
#include "save_fixture.h"

#include "menus/flowpages.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "menus/missionpages.h"
#include "menus/savepages.h"

#include <string>
#include <vector>

namespace {

struct Screen {
    int32_t width, height;
};
constexpr Screen SCREENS[] = {{320, 240}, {640, 480}};

bool Overlap(const MenuItemBox& a, const MenuItemBox& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(const MenuItem& item, int32_t index, const MenuItemBox& b)
{
    const char* text = item.kind == MENU_ITEM_TEXT && item.data != nullptr ? static_cast<const char*>(item.data) : "";
    return "item " + std::to_string(index) + " \"" + text + "\" at (" + std::to_string(b.left) + ", " +
           std::to_string(b.top) + ")-(" + std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

// Lays the page out on its list's view, as the page is drawn.
bool Place(const MenuPage* page, MenuItemBox* boxes)
{
    const MenuViewRect view = MenuListView(&g_MenuPages);
    return MenuPlaceItems(page, &view, boxes) == 1;
}

bool HasText(const MenuItem& item)
{
    return item.kind == MENU_ITEM_TEXT && item.data != nullptr && static_cast<const char*>(item.data)[0] != '\0';
}

} // namespace

TEST_F(SaveFlowTest, TitleAndSavePagesFitTheScreenWithoutOverlaps)
{
    struct Row {
        const char* what;
        const MenuPageDef* def;
    };
    const Row rows[] = {
        {"title menu", &g_TitleMenuPageDef},   {"options", &g_OptionsPage},
        {"sound options", &g_SoundOptionsPage}, {"enter cheat", &g_EnterCheatPage},
        {"cheats", &g_CheatsPage},              {"start game", &g_StartGamePage},
        {"load game", &g_LoadGamePage},         {"save game", &g_SaveGameSelectPage},
        {"load character", &g_LoadCharacterNotesPage}, {"save character", &g_SaveCharacterPage},
        {"boot pak manager", &g_BootPakManagerPage},   {"save info", &g_SaveInfoPage},
        {"note info", &g_NoteInfoPage},         {"message", &g_SaveMessagePage},
        {"question", &g_SaveQuestionPage},      {"exit question", &g_ExitToWindowsPage},
    };
    for (const Screen screen : SCREENS) {
        g_ScreenWidth = screen.width;
        g_ScreenHeight = screen.height;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(screen.width) + " x " +
                         std::to_string(screen.height));
            MenuCloseAll(&g_MenuPages);
            MenuPage* page = Open(r.def);
            ASSERT_NE(page, nullptr);
            MenuItemBox boxes[MENU_MAX_ITEMS];
            ASSERT_TRUE(Place(page, boxes));
            // The title pages' backdrop (the sample's picture 900) draws a rule across rows 8-10
            // and 230-232 of its 240: their texts sit between the two.
            const bool ruled = page->itemCount > 0 && (page->items[0].flags & MENU_BACKDROP) != 0 &&
                               page->items[0].data == MenuPictureId(menupages::BACKDROP_TITLE);
            for (int32_t i = 0; i < page->itemCount; ++i) {
                const MenuItem& item = page->items[i];
                if ((item.flags & MENU_VISIBLE) == 0 || (item.flags & MENU_FULL_VIEW) != 0) continue;
                const MenuItemBox& b = boxes[i];
                // A text below the title casts its drop shadow up to two units right and down.
                const bool shadowed = item.kind == MENU_ITEM_TEXT && (item.flags & MENU_TITLE) == 0;
                const int32_t shadowX = shadowed ? screen.width / 284 * 2 : 0;
                const int32_t shadowY = shadowed ? screen.height / 222 * 2 : 0;
                EXPECT_GE(b.left, 0) << Describe(item, i, b);
                EXPECT_LE(b.right + shadowX, screen.width) << Describe(item, i, b);
                EXPECT_GE(b.top, 0) << Describe(item, i, b);
                EXPECT_LE(b.bottom + shadowY, screen.height) << Describe(item, i, b);
                if (!HasText(item)) continue;
                if (ruled) {
                    EXPECT_GE(b.top, screen.height * 10 / 240) << Describe(item, i, b) << " crosses the top rule";
                    EXPECT_LE(b.bottom + shadowY, screen.height * 230 / 240) << Describe(item, i, b) << " crosses the bottom rule";
                }
                for (int32_t j = 0; j < page->itemCount; ++j) {
                    const MenuItem& other = page->items[j];
                    if (j == i || (other.flags & MENU_VISIBLE) == 0 || (other.flags & MENU_FULL_VIEW) != 0) continue;
                    if (other.kind == MENU_ITEM_TEXT && (j < i || !HasText(other))) continue;
                    EXPECT_FALSE(Overlap(b, boxes[j])) << Describe(item, i, b) << " overlaps " << Describe(other, j, boxes[j]);
                }
            }
        }
    }
    // The note list over the game's picture draws its lines without a drop shadow: a greyed line's
    // dark digits and their shadow would run together.
    for (const MenuPageDef* def : {&g_LoadGamePage, &g_SaveGameSelectPage, &g_BootPakManagerPage}) {
        MenuCloseAll(&g_MenuPages);
        MenuPage* page = Open(def);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->shadow, 0);
    }
    MenuCloseAll(&g_MenuPages);
}

// The pages a player opens over the level show their heading, and no text row is cut by an edge of the page frame's
// bands (the title's dark bands over the top and the bottom of the screen): each row lies wholly
// inside a band or wholly between them, so no row reads half dark and half light.
TEST_F(SaveFlowTest, PagesOverTheLevelKeepEachRowOnOneSideOfTheFramesEdges)
{
    struct Row {
        const char* what;
        const MenuPageDef* def;
    };
    const Row rows[] = {
        {"pause", &g_PausePage},
        {"pause with objectives", &g_PausePageBriefing},
        {"quit question", &g_QuitGamePage},
        {"exit question", &g_ExitToWindowsPage},
        {"load game", &g_LoadGamePage},
        {"save game", &g_SaveGameSelectPage},
        {"load character", &g_LoadCharacterNotesPage},
        {"save character", &g_SaveCharacterPage},
        {"question", &g_SaveQuestionPage},
        {"save info", &g_SaveInfoPage},
        {"note info", &g_NoteInfoPage},
        {"message", &g_SaveMessagePage},
        {"mission status", &g_MissionStatusPage},
    };
    for (const Screen screen : SCREENS) {
        g_ScreenWidth = screen.width;
        g_ScreenHeight = screen.height;
        const int32_t band = static_cast<int32_t>(0.21621621621621623 * screen.height) - (screen.height < 223 ? 9 : 13);
        const int32_t edges[2] = {band, screen.height - band};
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(screen.width) + " x " +
                         std::to_string(screen.height));
            MenuCloseAll(&g_MenuPages);
            MenuPage* page = Open(r.def);
            ASSERT_NE(page, nullptr);
            MenuItemBox boxes[MENU_MAX_ITEMS];
            ASSERT_TRUE(Place(page, boxes));
            // Each has its heading: a title with a text.
            bool titled = false;
            for (int32_t i = 0; i < page->itemCount; ++i) {
                const MenuItem& item = page->items[i];
                if ((item.flags & MENU_VISIBLE) != 0 && (item.flags & MENU_TITLE) != 0 && HasText(item)) titled = true;
            }
            // (A question's or a message's title is its kind's, none before one is given.)
            if (r.def != &g_SaveQuestionPage && r.def != &g_SaveMessagePage) {
                EXPECT_TRUE(titled) << "the page shows its heading";
            }
            for (int32_t i = 0; i < page->itemCount; ++i) {
                const MenuItem& item = page->items[i];
                if ((item.flags & MENU_VISIBLE) == 0 || !HasText(item)) continue;
                const MenuItemBox& b = boxes[i];
                for (int32_t edge : edges)
                    EXPECT_FALSE(b.top < edge && edge < b.bottom) << Describe(item, i, b) << " is cut by the frame's edge at " << edge;
            }
        }
    }
    MenuCloseAll(&g_MenuPages);
}

// Where each row of the pause page is drawn, in both forms: the title "paused" at the top of the
// page, the first line 40 units below it (25 in the editions with the objectives line), then a
// line every row of the page's text (7.5 units, 8 pixels at 240 lines and 16 at 480) and its
// one-unit gap (1 and 2 pixels); the page, from the title's top to the last line's bottom, is
// centred on the screen. The numbers below are worked out from those measures, so a line drawn a
// step off fails.
TEST_F(SaveFlowTest, ThePausePagesRowsAreDrawnWhereThePageLaysThemOut)
{
    struct Layout {
        const char* what;
        const MenuPageDef* def;
        Screen screen;
        int32_t titleTop;   // (screen height - page height) / 2
        int32_t firstTop;   // titleTop + first line's y x height / 222
        int32_t pitch;      // a line's height and its gap
    };
    // 320 x 240: the plain page is 43 + 11 x 9 - 1 = 141 pixels high, so it starts at 120 - 70;
    // with the objectives 27 + 12 x 9 - 1 = 134, at 120 - 67. 640 x 480: 86 + 11 x 18 - 2 = 282,
    // at 240 - 141; 54 + 12 x 18 - 2 = 268, at 240 - 134.
    const Layout layouts[] = {
        {"pause", &g_PausePage, {320, 240}, 50, 50 + 43, 9},
        {"pause", &g_PausePage, {640, 480}, 99, 99 + 86, 18},
        {"pause with objectives", &g_PausePageBriefing, {320, 240}, 53, 53 + 27, 9},
        {"pause with objectives", &g_PausePageBriefing, {640, 480}, 106, 106 + 54, 18},
    };
    const std::vector<std::string> plain = {"resume game", "mission status", "inventory", "options", "sound options",
                                            "enter cheat", "cheats", "save game", "load game", "quit game",
                                            "exit to windows"};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::string(l.what) + " at " + std::to_string(l.screen.width) + " x " +
                     std::to_string(l.screen.height));
        g_ScreenWidth = l.screen.width;
        g_ScreenHeight = l.screen.height;
        std::vector<std::string> lines = plain;
        if (l.def == &g_PausePageBriefing) lines.insert(lines.begin() + 2, "(objectives)");
        MenuCloseAll(&g_MenuPages);
        MenuPage* page = Open(l.def);
        ASSERT_NE(page, nullptr);
        MenuItemBox boxes[MENU_MAX_ITEMS];
        ASSERT_TRUE(Place(page, boxes));
        size_t row = 0;
        for (int32_t i = 0; i < page->itemCount; ++i) {
            const MenuItem& item = page->items[i];
            // (The objectives line's text is the edition's: none in this one, yet it holds its row.)
            if ((item.flags & MENU_VISIBLE) == 0 || item.kind != MENU_ITEM_TEXT) continue;
            const std::string text = item.data != nullptr ? static_cast<const char*>(item.data) : "";
            if ((item.flags & MENU_TITLE) != 0) {
                EXPECT_EQ(text, "paused");
                EXPECT_EQ(boxes[i].top, l.titleTop) << Describe(item, i, boxes[i]);
                continue;
            }
            ASSERT_LT(row, lines.size()) << Describe(item, i, boxes[i]) << " is one line too many";
            if (lines[row] != "(objectives)") {
                EXPECT_EQ(text, lines[row]);
            }
            EXPECT_EQ(boxes[i].top, l.firstTop + static_cast<int32_t>(row) * l.pitch) << Describe(item, i, boxes[i]);
            ++row;
        }
        EXPECT_EQ(row, lines.size());
    }
    MenuCloseAll(&g_MenuPages);
}
