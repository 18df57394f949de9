// gamepages_test.cpp -- the "start game" page and the pause page: which items each kind of game
// shows and enables.
#include "save_fixture.h"

#include "base/bytes.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"

namespace {

// Indices of the pause page's items in page order, P_BACKDROP = 0 to P_EXIT = 18, so PAUSE_ITEMS
// is 19; each index is also a bit position in the masks below.
enum : int32_t {
    P_BACKDROP, P_TITLE, P_RESUME, P_MISSION, P_INVENTORY, P_JOIN_GAME, P_JOIN_TEAM, P_FIND_ACTION,
    P_CHANGE_TEAM, P_CHANGE_CHARACTER, P_CHANGE_COLOR, P_OPTIONS, P_SOUND_OPTIONS, P_ENTER_CHEAT, P_CHEATS,
    P_SAVE, P_LOAD, P_QUIT, P_EXIT, PAUSE_ITEMS
};

// Builds a mask with bit i set when item i carries the flag, so a whole page can be compared with
// one expected mask built by Of.
uint32_t Bits(const MenuPage* page, uint32_t flag)
{
    uint32_t bits = 0;
    for (int32_t i = 0; i < page->itemCount; ++i)
        if ((page->items[i].flags & flag) != 0) bits |= 1u << i;
    return bits;
}

// Turns item indices into a mask; for example {P_RESUME, P_OPTIONS} sets bits 2 and 11, giving
// 0x804.
uint32_t Of(std::initializer_list<int32_t> items)
{
    uint32_t bits = 0;
    for (int32_t i : items) bits |= 1u << i;
    return bits;
}

} // namespace

TEST_F(SaveFlowTest, PausePageShowsWhatEachKindOfGameAllows)
{
    // general holds the items every kind of game shows; single adds the single-player items on top
    // of them.
    const uint32_t general = Of({P_RESUME, P_OPTIONS, P_SOUND_OPTIONS, P_ENTER_CHEAT, P_CHEATS, P_EXIT});
    const uint32_t single = general | Of({P_BACKDROP, P_TITLE, P_MISSION, P_INVENTORY, P_SAVE, P_LOAD, P_QUIT});
    TypeAttributes platformType{};
    ActorRecord platform{};
    platform.header.objectClass = 2;
    platform.header.attributes = &platformType;
    const float rise = 64.0f;
    NetPlayer netRecord{};
    // Stores 64.0f at byte offset 64 of the platform's type attributes, so the type the player
    // stands on carries a non-zero value there in the moving-platform row.
    std::memcpy(reinterpret_cast<uint8_t*>(&platformType) + 64, &rise, 4);

    struct Row {
        const char* what;
        int32_t network, arena, onPlatform;
        uint32_t netFlags;   // the session's record: observing 0x1000, queued 0x2000
        int32_t gameType;
        uint32_t visible, enabled;
    };
    const Row rows[] = {
        {"single player", 0, 0, 0, 0, 0, single, single},
        {"arena level", 0, 1, 0, 0, 0, single, single & ~Of({P_SAVE})},
        {"moving platform", 0, 0, 1, 0, 0, single, single & ~Of({P_SAVE})},
        {"spectator, no teams", 1, 0, 0, NETP_OBSERVING, 0, general | Of({P_JOIN_GAME, P_FIND_ACTION, P_CHANGE_CHARACTER, P_CHANGE_COLOR}),
         general | Of({P_JOIN_GAME, P_FIND_ACTION, P_CHANGE_CHARACTER, P_CHANGE_COLOR})},
        {"queued for the arena", 1, 0, 0, NETP_OBSERVING | NETP_QUEUED, 2,
         general | Of({P_CHANGE_CHARACTER, P_CHANGE_COLOR}), general | Of({P_CHANGE_CHARACTER, P_CHANGE_COLOR})},
        {"team game", 1, 0, 0, 0, 3, general | Of({P_CHANGE_TEAM, P_CHANGE_CHARACTER}),
         general | Of({P_CHANGE_TEAM, P_CHANGE_CHARACTER})},
    };
    // Each row sets the globals and the player's records before opening the page; closing all
    // pages at the end of the loop lets the next row open a fresh page.
    for (const Row& r : rows) {
        g_NetSessionOpen = r.network;
        g_ArenaLevel = r.arena;
        player->body.standingOn = r.onPlatform ? &platform.header : nullptr;
        g_NetGameType = r.gameType;
        netRecord.flags = r.netFlags;
        player->netPlayer = r.network ? &netRecord : nullptr;
        MenuPage* page = Open(&g_PausePage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->selected, P_RESUME) << r.what;
        EXPECT_EQ(Bits(page, MENU_VISIBLE), r.visible) << r.what;
        // The enabled mask is checked only over visible items, so enable bits on hidden items
        // never affect the result.
        EXPECT_EQ(Bits(page, MENU_VISIBLE) & Bits(page, MENU_ENABLED), r.enabled) << r.what;
        if (r.network) {
            EXPECT_EQ(Bits(page, MENU_VISIBLE) & Of({P_SAVE, P_LOAD, P_QUIT}), 0u) << r.what;
        }
        MenuCloseAll(&g_MenuPages);
    }
    // Resets every global the rows changed, so later tests start from a single-player game.
    g_NetSessionOpen = 0;
    g_ArenaLevel = 0;
    g_NetGameType = 0;
    player->body.standingOn = nullptr;
    player->netPlayer = nullptr;
}

TEST_F(SaveFlowTest, StartPageLoadClearsTheLoadFromPauseSwitchAndNewGameAsksForOne)
{
    g_SaveLoadFromPause = 1;
    g_NewGameRequested = 0;
    MenuPage* start = Open(&g_StartGamePage);
    ASSERT_NE(start, nullptr);
    // Item 2 is "new game" and item 3 is "load"; choosing load must clear the switch set above and
    // open the load list.
    EXPECT_EQ(start->selected, 2);
    Choose(start, 3);
    EXPECT_EQ(g_SaveLoadFromPause, 0);
    EXPECT_NE(Find(&g_LoadGamePage), nullptr);
    Choose(start, 2);
    EXPECT_EQ(g_NewGameRequested, 1);
    g_NewGameRequested = 0;

    // "load game" on the pause page sets the switch; cancelling the load goes back there.
    MenuCloseAll(&g_MenuPages);
    MenuPage* pause = Open(&g_PausePage);
    ASSERT_NE(pause, nullptr);
    Choose(pause, P_LOAD);
    EXPECT_EQ(g_SaveLoadFromPause, 1);
    MenuPage* list = Find(&g_LoadGamePage);
    ASSERT_NE(list, nullptr);
    // Item 21 of the load list is taken as its cancel; choosing it must bring back the pause page,
    // because the switch was set by the pause page.
    Choose(list, 21);
    EXPECT_NE(Find(&g_PausePage), nullptr);
}

TEST_F(SaveFlowTest, GameOverNoticeAsksForTheTitleOnTheUpdateAfter120Ticks)
{
    g_FrameTicks = 1.0f;
    g_GameState.nextMode = -1;
    // The notice opens on the fixture's own list; at one tick per update, 120 updates leave
    // nextMode unset and the 121st asks for the title.
    MenuPage* notice = MenuOpen(&list, &g_GameOverNoticePage, 0, &pad, 0);
    ASSERT_NE(notice, nullptr);
    for (int32_t update = 1; update <= 120; ++update) {
        MenuUpdateAll(&list);
        ASSERT_EQ(g_GameState.nextMode, -1) << "update " << update;
    }
    MenuUpdateAll(&list);
    EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);
    g_GameState.nextMode = -1;
    // nextMode is reset first so a second request would show; up to ten more updates let the
    // notice finish closing.
    for (int32_t i = 0; i < 10 && list.header.count > 0; ++i) MenuUpdateAll(&list);
    EXPECT_EQ(list.header.count, 0);
    EXPECT_EQ(g_GameState.nextMode, -1) << "the title is asked for once";
}
