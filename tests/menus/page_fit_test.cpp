// page_fit_test.cpp -- the pages a player meets in the middle of a game (the pause page of both
// editions, its confirmations, the mission status, the mission briefing with the longest lines of
// the Italian edition, and the character, colour and character-load pages) lie inside the screen at 320 x 240 and at 640 x 480: every
// visible item's box, as the page draw places it, is on the screen.
#include "save_fixture.h"

#include "menus/flowpages.h"
#include "menus/menus.h"
#include "menus/missionpages.h"

namespace {

struct Screen {
    int32_t width, height;
};
constexpr Screen SCREENS[] = {{320, 240}, {640, 480}};

// The Italian briefing's longest level name and objective lines, and the pause item that opens it.
const char* const LONGEST_BRIEFING[8] = {"missione",
                                         "la tana degli esseri pallidi",
                                         "distruggere 2 portali degli spiriti",
                                         "attivare il portale di distorsione",
                                         "difendere il totem di energia",
                                         "impianti d\x92" "assemblaggio",
                                         "embrioni della regina",
                                         "sigillare 3 sfiatatoi termali"};

} // namespace

TEST_F(SaveFlowTest, MidGamePagesLieInsideTheScreenAtBothSizes)
{
    struct Row {
        const char* what;
        const MenuPageDef* def;
        bool briefing;
    };
    const Row rows[] = {
        {"pause", &g_PausePage, false},
        {"pause with objectives", &g_PausePageBriefing, false},
        {"exit question", &g_ExitToWindowsPage, false},
        {"quit question", &g_QuitGamePage, false},
        {"mission status", &g_MissionStatusPage, false},
        {"briefing from the pause page", &g_ObjectivesPageFromPause, true},
        {"briefing on entering a hub", &g_ObjectivesPageAuto, true},
        {"character", &g_CharacterPage, false},
        {"colour", &g_ColourPage, false},
        {"character load", &g_CharacterLoadPage, false},
    };
    for (const Screen screen : SCREENS) {
        g_ScreenWidth = screen.width;
        g_ScreenHeight = screen.height;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(screen.width) + " x " +
                         std::to_string(screen.height));
            MenuPage* page = MenuOpen(&list, r.def, 0, &pad, 0);
            ASSERT_NE(page, nullptr);
            if (r.briefing) {
                for (int32_t i = 0; i < 8; ++i) page->items[1 + i].data = LONGEST_BRIEFING[i];
            }
            if (r.def == &g_PausePageBriefing) page->items[4].data = "obiettivi";
            const MenuViewRect view = MenuListView(&list);
            MenuItemBox boxes[MENU_MAX_ITEMS];
            ASSERT_EQ(MenuPlaceItems(page, &view, boxes), 1);
            int32_t placed = 0;
            for (int32_t i = 0; i < page->itemCount; ++i) {
                const MenuItem& item = page->items[i];
                if ((item.flags & MENU_VISIBLE) == 0 || (item.flags & MENU_FULL_VIEW) != 0) continue;
                const MenuItemBox& b = boxes[i];
                const char* text = item.kind == MENU_ITEM_TEXT ? static_cast<const char*>(item.data) : "";
                EXPECT_GE(b.left, 0) << "item " << i << " \"" << text << "\"";
                EXPECT_LE(b.right, screen.width) << "item " << i << " \"" << text << "\"";
                EXPECT_GE(b.top, 0) << "item " << i << " \"" << text << "\"";
                EXPECT_LE(b.bottom, screen.height) << "item " << i << " \"" << text << "\"";
                EXPECT_GT(b.bottom, b.top) << "item " << i << " has a height";
                placed += 1;
            }
            EXPECT_GE(placed, 2) << "the page places its items";
            MenuCloseAll(&list);
        }
    }
}
