// flowpages_test.cpp -- the inventory page and its icons, "continue ?", the pages the death and end
// states open, the editions' briefing and its pause page, and START held at the boot check.
#include "save_fixture.h"

#include "menus/flowpages.h"
#include "menus/menus.h"
#include "menus/missionpages.h"
#include "player/damage.h"
#include "menus/savepages.h"
#include "game/gamestate.h"

namespace {

constexpr int32_t INVENTORY_ICONS = 40;
constexpr int32_t PAUSE_MISSION = 3;
constexpr int32_t PAUSE_INVENTORY = 4;

int32_t Count(const MenuPageDef* def)
{
    int32_t n = 0;
    for (auto* p = static_cast<MenuPage*>(g_MenuPages.header.head); p != nullptr; p = p->next)
        if (p->def == def && p->state != MENU_FADE_OUT) ++n;
    return n;
}

} // namespace

TEST_F(SaveFlowTest, InventoryIconsShowWhatThePlayerOwns)
{
    PlayerRecord& p = *player;
    p.items[4310 - 4000] = 0x20;   // two of the first keys collected
    p.items[4361 - 4000] = 0x10;
    p.levelKeys[4] = 1;
    p.levelKeys[5] = 3;
    p.nukeParts[2] = 1;
    struct Row {
        int32_t kind, index, owned;
    };
    const Row rows[] = {
        {4310, 0, 1}, {4310, 1, 1}, {4310, 2, 0}, {4320, 0, 0}, {4361, 0, 1}, {4362, 0, 0},
        {4350, 0, 1}, {4350, 1, 0}, {4350, 2, 0}, {4350, 3, 1}, {4350, 5, 1},
        {4500, 2, 1}, {4500, 3, 0}, {4500, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(InventoryIconOwned(&p, r.kind, r.index), r.owned) << r.kind << " index " << r.index;
    EXPECT_EQ(InventoryIconOwned(nullptr, 4310, 0), 0);

    // The page: 49 items, 40 icons each carrying its kind and index, "ok" chosen, six nuke parts in
    // row order; "ok" goes back to the pause page.
    MenuPage* pause = Open(&g_PausePage);
    ASSERT_NE(pause, nullptr);
    EXPECT_NE(pause->items[PAUSE_INVENTORY].flags & MENU_ENABLED, 0u);
    Choose(pause, PAUSE_INVENTORY);
    MenuPage* inventory = Find(&g_InventoryPage);
    ASSERT_NE(inventory, nullptr);
    ASSERT_EQ(inventory->itemCount, INVENTORY_ITEMS);
    EXPECT_EQ(inventory->selected, INVENTORY_ITEMS - 1);
    int32_t icons = 0, nukes = 0;
    for (int32_t i = 0; i < inventory->itemCount; ++i) {
        const MenuItemDef* d = inventory->items[i].def;
        if (d->kind != MENU_ITEM_PICTURE || d->extra == 0) continue;
        ++icons;
        if (d->extra >> 8 == 4500) {
            EXPECT_EQ(static_cast<int32_t>(d->extra & 0xFF), nukes);
            ++nukes;
        }
    }
    EXPECT_EQ(icons, INVENTORY_ICONS);
    EXPECT_EQ(nukes, 6);
    const int32_t pauses = Count(&g_PausePage);
    Choose(inventory, INVENTORY_ITEMS - 1);
    EXPECT_EQ(Count(&g_PausePage), pauses + 1);
}

TEST_F(SaveFlowTest, ContinueNoEndsTheGameForTheLastPlayerAndLetsOthersPlayOn)
{
    g_GameState.nextMode = -1;
    OpenContinuePage(0);
    MenuPage* page = Find(&g_ContinuePage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selected, 1) << "yes";
    EXPECT_EQ(page->pad, &pad);
    EXPECT_EQ(Choose(page, 2), 1);
    EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN) << "one player: back to the title";

    // With a second player in the game, the one who says no leaves; the game goes on.
    g_GameState.nextMode = -1;
    PlayerRecord other{};
    ListPushTail(&g_Players.active, &other);
    player->cameraMode = 1;
    EXPECT_EQ(Choose(page, 2), 1);
    EXPECT_EQ(g_GameState.nextMode, -1);
    EXPECT_EQ(player->cameraMode, 0);
    ListRemove(&g_Players.active, &other);
}

TEST_F(SaveFlowTest, DeathAndEndStatesOpenTheirPages)
{
    ShowGameOverNotice(0);
    EXPECT_EQ(Count(&g_GameOverNoticePage), 1);
    OpenFinalScorePage(0);
    EXPECT_EQ(Count(&g_FinalScorePage), 1);
    // Without a split-screen view the statistics open on the global list, for the player given.
    OpenRoundStatsPage(0);
    EXPECT_EQ(Count(&g_RoundStatsPages[STATS_ROUND_END][0]), 1);
    OpenFinalStatsPage(0);
    MenuPage* stats = Find(&g_RoundStatsPages[STATS_GAME_END][0]);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->userValue, 0);
}

TEST_F(SaveFlowTest, BriefingEditionsPauseWithTwentyItemsAndTheAutomaticBriefingStaysInPlay)
{
    EXPECT_EQ(ObjectivesBriefing(), nullptr) << "the English edition has no briefing";
    EXPECT_EQ(PausePageOfEdition(), &g_PausePage);

    static const BriefingTexts BRIEFING = {
        "missione", "obiettivi",
        {{"hub one", "a", "b", "c", "d", "e", "f"}, {"hub two", "", "", "", "", "", ""},
         {"hub three", "first", "second", "", "", "", ""}, {"", "", "", "", "", "", ""},
         {"", "", "", "", "", "", ""}, {"", "", "", "", "", "", ""}}};
    ObjectivesSetBriefing(&BRIEFING);
    EXPECT_EQ(PausePageOfEdition(), &g_PausePageBriefing);
    MenuPage* pause = Open(&g_PausePageBriefing);
    ASSERT_NE(pause, nullptr);
    ASSERT_EQ(pause->itemCount, 20);
    EXPECT_EQ(pause->selected, 2);
    EXPECT_EQ(pause->items[2].y, 25) << "the first item sits higher";
    EXPECT_STREQ(static_cast<const char*>(pause->items[PAUSE_MISSION + 1].data), "obiettivi");
    EXPECT_NE(pause->items[PAUSE_MISSION + 1].flags & MENU_VISIBLE, 0u);
    EXPECT_STREQ(static_cast<const char*>(pause->items[PAUSE_INVENTORY + 1].data), "inventory");
    // "save game" of the 20-item page is still the save, and an arena greys it.
    MenuCloseAll(&g_MenuPages);
    g_ArenaLevel = 1;
    pause = Open(&g_PausePageBriefing);
    EXPECT_STREQ(static_cast<const char*>(pause->items[16].data), "save game");
    EXPECT_EQ(pause->items[16].flags & MENU_ENABLED, 0u);
    g_ArenaLevel = 0;

    g_CurrentLevelId = 3000;
    const int32_t hub = LevelWorldNumber(3000);
    Choose(pause, PAUSE_MISSION + 1);
    MenuPage* briefing = Find(&g_ObjectivesPageFromPause);
    ASSERT_NE(briefing, nullptr);
    EXPECT_EQ(briefing->selected, 9) << "ok";
    EXPECT_STREQ(static_cast<const char*>(briefing->items[1].data), "missione");
    EXPECT_STREQ(static_cast<const char*>(briefing->items[2].data), ObjectivesLine(hub, 0));
    if (hub == 3) {
        EXPECT_STREQ(static_cast<const char*>(briefing->items[3].data), "first");
        EXPECT_STREQ(static_cast<const char*>(briefing->items[5].data), "");
    }
    EXPECT_STREQ(ObjectivesLine(0, 0), " ") << "outside the hubs every line is a blank";
    EXPECT_STREQ(ObjectivesLine(7, 3), " ");
    const int32_t pauses = Count(&g_PausePageBriefing);
    Choose(briefing, 9);
    EXPECT_EQ(Count(&g_PausePageBriefing), pauses + 1) << "back to the pause page";

    MenuCloseAll(&g_MenuPages);
    MenuPage* automatic = Open(&g_ObjectivesPageAuto);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(Choose(automatic, 9), 1);
    EXPECT_EQ(Count(&g_PausePageBriefing) + Count(&g_PausePage), 0) << "play goes on";
    ObjectivesUseEditionBriefing();
}

TEST_F(SaveFlowTest, StartHeldAtTheBootCheckShowsTheListOfTheChosenPak)
{
    PakStoreWriter store;
    for (int32_t i = 0; i < 16; ++i)
        store.notes.push_back(paktest::MakeNote(i, "OTHER", std::string(1, static_cast<char>('A' + i)), 256,
                                                static_cast<uint8_t>(i)));
    WriteStore(store);
    g_Pads[0].held = PAD_START;
    MenuPage* boot = MenuOpenPage(&g_MenuPages, &g_BootPakCheckPage, nullptr, 0, nullptr, 0);
    g_Pads[0].held = 0;
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->pad, &g_Pads[0]) << "the chosen save pak's controller";
    EXPECT_EQ(Find(&g_SaveQuestionPage), nullptr) << "START asks for the list, not the full-pak question";
    EXPECT_EQ(g_SaveFlow.bootMode, 1);
}

// A lost game's notice is the player's only way on: whichever of the confirm buttons (A, B, START)
// is pressed at whichever moment of the banner, held for a moment or through to the end, the game
// asks for the title. A press closes the notice early (as on any page); the title then follows at
// once. While no page is open the player's out-of-lives state ticks, as in play.
TEST_F(SaveFlowTest, EveryKeyAtEveryMomentOfTheGameOverNoticeLeadsToTheTitle)
{
    struct Case {
        uint32_t buttons;
        int32_t heldFor;   // updates
    };
    const Case cases[] = {{PAD_A, 1}, {PAD_B, 1}, {PAD_START, 1}, {PAD_A, 12}, {PAD_START | PAD_A, 400}};
    g_FrameTicks = 1.0f;
    PlayerRecord* p = player.get();
    p->lives = 0;
    for (const Case& c : cases) {
        for (int32_t at = 0; at <= 125; ++at) {
            SCOPED_TRACE("buttons " + std::to_string(c.buttons) + " held " + std::to_string(c.heldFor) +
                         " from update " + std::to_string(at));
            g_GameState.fadeState = 0;
            g_GameState.nextMode = -1;
            OutOfLivesEnter(p, &p->body);
            ASSERT_EQ(Count(&g_GameOverNoticePage), 1);
            for (int32_t update = 0; update < 400 && g_GameState.fadeState != 2; ++update) {
                const bool down = update >= at && update < at + c.heldFor;
                pad.latchedPressed = down && update == at ? c.buttons : 0;
                pad.latchedHeld = down ? c.buttons : 0;
                MenuUpdateAll(&g_MenuPages);
                if (g_MenuPages.header.count == 0) OutOfLivesUpdate(p, &p->body);
            }
            EXPECT_EQ(g_GameState.fadeState, 2);
            EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);
            pad.latchedPressed = pad.latchedHeld = 0;
            MenuCloseAll(&g_MenuPages);
        }
    }
}

// Out of lives with no page open and the game going nowhere (the page could not be made, or was
// closed without a way on), the player's state opens it again: "continue ?" with lives left, the
// notice without. An open page, or a mode change on its way, leaves things as they are.
TEST_F(SaveFlowTest, OutOfLivesWithoutAPageOpensItAgain)
{
    PlayerRecord* p = player.get();
    g_GameState.fadeState = 0;
    p->lives = 0;
    OutOfLivesUpdate(p, &p->body);
    EXPECT_EQ(Count(&g_GameOverNoticePage), 1);
    OutOfLivesUpdate(p, &p->body);
    EXPECT_EQ(g_MenuPages.header.count, 1) << "an open page stays the only one";
    MenuCloseAll(&g_MenuPages);

    g_GameState.fadeState = 0;
    p->lives = 2;
    OutOfLivesUpdate(p, &p->body);
    EXPECT_EQ(Count(&g_ContinuePage), 1);
    MenuCloseAll(&g_MenuPages);

    g_GameState.fadeState = 2;
    OutOfLivesUpdate(p, &p->body);
    EXPECT_EQ(g_MenuPages.header.count, 0) << "the game is on its way to another mode";
}
