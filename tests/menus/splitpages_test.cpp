// splitpages_test.cpp -- the split-screen pages: the final score and the end of a team match, the
// player set-up lines and steps, the character load and blood colour pages, and the round
// statistics in their openings.
#include "save_fixture.h"

#include "menus/flowpages.h"
#include "menus/menus.h"

namespace {

// Reads an item's data as a C string, so it is only meaningful for items whose update hook has
// already formatted text into that data.
const char* TextOf(const MenuPage* page, int32_t item) { return static_cast<const char*>(page->items[item].data); }

// Copies the name without its terminator over a field that was first filled with spaces. The
// record therefore holds a space-padded name, and the page is expected to show it trimmed
// ("Alice").
void SetName(PlayerControlRecord* c, const char* name)
{
    std::memset(c->name, ' ', sizeof c->name);
    std::memcpy(c->name, name, std::strlen(name));
}

} // namespace

class SplitPagesTest : public SaveFlowTest {
protected:
    // Every test starts in split-screen mode with a fresh match. The player's control record is
    // the second controls slot, reset and named Alice, and the pages read and write the player's
    // settings through that same record.
    void SetUp() override
    {
        SaveFlowTest::SetUp();
        g_GameState.settings.splitScreen = 1;
        g_GameState.match = SplitScreenMatch{};
        g_GameState.match.timeLeft = -1.0f;
        player->control = &g_GameState.settings.controls[1];
        *player->control = PlayerControlRecord{};
        SetName(player->control, "Alice");
    }
    void TearDown() override
    {
        // Split screen and the match are reset before the base teardown, so later tests in other
        // suites do not open these pages in split-screen mode.
        g_GameState.settings.splitScreen = 0;
        g_GameState.match = SplitScreenMatch{};
        SaveFlowTest::TearDown();
    }

    // Opens a page definition on the shared page stack with the fixture's pad and no parent or
    // arguments.
    MenuPage* OpenFor(const MenuPageDef* def) { return MenuOpenPage(&g_MenuPages, def, nullptr, 0, &pad, 0); }
};

// Scores are printed as four zero-padded digits (12 becomes "0012", 345 becomes "0345"), and the
// blue line is padded to the width of the red one. The page itself ends the match on its 120th
// update.
TEST_F(SplitPagesTest, FinalScoreShowsBothTeamsAndEndsTheMatchAfter120Ticks)
{
    g_GameState.match.teamGame = 1;
    g_GameState.match.teamGameOver = 1;
    g_GameState.match.teamScores[0] = 12;
    g_GameState.match.teamScores[1] = 345;
    player->cameraMode = 1;
    MenuPage* page = OpenFor(&g_FinalScorePage);
    ASSERT_NE(page, nullptr);
    MenuItem* blue = &page->items[1];
    MenuItem* red = &page->items[2];
    // The score items only hold text after their update hooks run, so both hooks are called before
    // the texts are compared.
    blue->def->update(blue, page, &g_MenuPages);
    red->def->update(red, page, &g_MenuPages);
    EXPECT_STREQ(TextOf(page, 1), "blue blood score :0012");
    EXPECT_STREQ(TextOf(page, 2), " red blood score :0345");
    EXPECT_STREQ(TextOf(page, 3), "please wait.....");
    // Updates 1 to 119 must return 0 (stay open) and leave gameOver untouched. Only the 120th
    // returns 1 and sets gameOver.
    for (int32_t tick = 1; tick < 120; ++tick) {
        ASSERT_EQ(page->def->update(page, &g_MenuPages), 0) << "tick " << tick;
    }
    EXPECT_EQ(g_GameState.match.gameOver, 0);
    EXPECT_EQ(page->def->update(page, &g_MenuPages), 1);
    // The match is over for every player now: the game over leads on to the statistics.
    EXPECT_EQ(g_GameState.match.gameOver, 1);
    EXPECT_EQ(g_GameState.match.teamGame, 1) << "still a team game";
    EXPECT_EQ(player->state, 18);
}

TEST_F(SplitPagesTest, PlayerSetupLinesAndSteps)
{
    MenuPage* page = OpenFor(&g_PlayerSetupPage);
    ASSERT_NE(page, nullptr);
    // On opening, the selection starts on item 4, the play item, not on the name.
    EXPECT_EQ(page->selected, 4) << "play";
    PlayerControlRecord* c = player->control;
    struct Row {
        int32_t handicap, scheme;
        const char* handicapLine;
        const char* controlLine;
    };
    // The handicap line prints 0 as "none", 10 as "max", and any other value as two zero-padded
    // digits right-aligned under them. Control scheme 0 is "expert" and 1 is "arcade".
    const Row rows[] = {
        {0, 0, "handicap : none", "control :expert"},
        {7, 1, "handicap :   07", "control :arcade"},
        {10, 0, "handicap :  max", "control :expert"},
    };
    for (const Row& r : rows) {
        c->handicap = static_cast<uint8_t>(r.handicap);
        c->controlScheme = static_cast<uint8_t>(r.scheme);
        // Items 1 to 3 are reformatted after each change, because their text is only rebuilt by
        // their hooks.
        for (int32_t i = 1; i <= 3; ++i) page->items[i].def->update(&page->items[i], page, &g_MenuPages);
        EXPECT_STREQ(TextOf(page, 1), "Alice");
        EXPECT_STREQ(TextOf(page, 2), r.handicapLine);
        EXPECT_STREQ(TextOf(page, 3), r.controlLine);
    }
    // Right steps the handicap up to 10, left down to 0; the control toggles.
    c->handicap = 9;
    pad.latchedRepeat = PAD_RIGHT;
    Choose(page, 2);
    Choose(page, 2);
    EXPECT_EQ(c->handicap, 10);
    pad.latchedRepeat = PAD_LEFT;
    c->handicap = 0;
    Choose(page, 2);
    EXPECT_EQ(c->handicap, 0);
    // With no direction latched, choosing the control item toggles the scheme (0 to 1). It returns
    // 0, so the page stays open.
    pad.latchedRepeat = 0;
    c->controlScheme = 0;
    EXPECT_EQ(Choose(page, 3), 0);
    EXPECT_EQ(c->controlScheme, 1);
    // The name item opens the name entry page above this one instead of editing in place.
    Choose(page, 1);
    EXPECT_NE(Find(&g_NameEntryPage), nullptr) << "edit name";
    player->sittingOut = 1;
    EXPECT_EQ(Choose(page, 4), 1) << "play closes";
    EXPECT_EQ(player->sittingOut, 0) << "play brings the player into the match";

    // The split-screen pages close once the round or the game is over.
    EXPECT_EQ(page->def->update(page, &g_MenuPages), 0);
    for (int32_t flag = 0; flag < 3; ++flag) {
        g_GameState.match = SplitScreenMatch{};
        (flag == 0 ? g_GameState.match.gameOver : flag == 1 ? g_GameState.match.finished
                                                            : g_GameState.match.teamGameOver) = 1;
        EXPECT_EQ(page->def->update(page, &g_MenuPages), 1) << "flag " << flag;
    }
}

TEST_F(SplitPagesTest, BloodColourThenCharacterLoadThenSetUp)
{
    player->character = 5;
    player->control->character = 5;
    // Both the player's character and the record's character start at 5, so the test can see the
    // blood choice reset them.
    MenuPage* blood = OpenFor(&g_BloodColourPage);
    ASSERT_NE(blood, nullptr);
    EXPECT_STREQ(TextOf(blood, 2), "red blood");
    // Choosing red sets team 1, puts both character fields back to 0, closes this page and opens
    // the character load page with the model item selected.
    EXPECT_EQ(Choose(blood, 2), 1);
    EXPECT_EQ(player->team, 1);
    EXPECT_EQ(player->character, 0);
    EXPECT_EQ(player->control->character, 0);
    MenuPage* load = Find(&g_CharacterLoadPage);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->selected, 1) << "the model";
    // Reads the model definition held in item 1's data, so the test can check the model follows
    // the record's character.
    const auto Shown = [&] { return static_cast<const MenuModelDef*>(load->items[1].data)->classWord; };
    EXPECT_EQ(Shown(), 0);

    // Left from the first character wraps to the last; right steps on.
    pad.latchedRepeat = PAD_LEFT;
    EXPECT_EQ(Choose(load, 1), 0);
    EXPECT_EQ(player->control->character, 10);
    EXPECT_EQ(Shown(), 10);
    pad.latchedRepeat = PAD_RIGHT;
    Choose(load, 1);
    Choose(load, 1);
    EXPECT_EQ(player->control->character, 1);
    EXPECT_EQ(Shown(), 1);
    pad.latchedRepeat = 0;
    // A press of A on the model commits the record's character to the player, closes the page and
    // returns to player setup.
    pad.latchedPressed = PAD_A;
    EXPECT_EQ(Choose(load, 1), 1);
    pad.latchedPressed = 0;
    EXPECT_EQ(player->character, 1);
    EXPECT_NE(Find(&g_PlayerSetupPage), nullptr);

    // "load" asks the pak for the character notes.
    Choose(load, 2);
    EXPECT_NE(Find(&g_LoadCharacterNotesPage), nullptr);
}

TEST_F(SplitPagesTest, RoundStatisticsOpeningsLinesAndChoices)
{
    PlayerControlRecord& c = *player->control;
    c.roundCounters[0] = 1;   // suicides
    c.roundCounters[1] = 2;   // deaths
    c.roundCounters[2] = 3;   // frags
    c.roundCounters[3] = 4;   // tags
    c.opponentCounters[3][0] = 7;    // frags of player 0 (the player itself)
    c.opponentCounters[1][0] = 42;   // tags of player 0
    MenuPage* page = MenuOpenPage(&g_MenuPages, &g_RoundStatsPages[STATS_ROUND_END][0], nullptr, 0, &pad, 0);
    ASSERT_NE(page, nullptr);
    // The round-end opening selects "yes" (item 12) and marks the player as sitting out.
    EXPECT_EQ(page->selected, 12) << "yes";
    EXPECT_EQ(player->sittingOut, 1);
    // Items without an update hook are skipped, because calling a null hook would crash the test.
    for (int32_t i = 0; i < page->itemCount; ++i)
        if (page->items[i].def->update != nullptr) page->items[i].def->update(&page->items[i], page, &g_MenuPages);
    struct Line {
        int32_t item;
        const char* text;
    };
    // Player names are padded to eight columns before the colon, and counts are four digits. Item
    // 3 shows the second player, whose default name is "two", with no frags against them.
    const Line lines[] = {
        {1, "you fragged"}, {2, "Alice   :0007"}, {3, "two     :0000"}, {7, "tags    :0004"},
        {8, "frags   :0003"}, {9, "deaths  :0002"}, {10, "suicides:0001"},
    };
    for (const Line& l : lines) EXPECT_STREQ(TextOf(page, l.item), l.text) << "item " << l.item;
    // Outside tag mode the tags line is disabled, "no" is visible, and "save" and "done" are
    // hidden.
    EXPECT_EQ(page->items[7].flags & MENU_ENABLED, 0u) << "tags only in tag mode";
    EXPECT_NE(page->items[13].flags & MENU_VISIBLE, 0u) << "no";
    EXPECT_EQ(page->items[14].flags & MENU_VISIBLE, 0u) << "save";
    EXPECT_EQ(page->items[15].flags & MENU_VISIBLE, 0u) << "done";
    // The page returns 0 while the round runs and 1 once gameOver is set. The flag is then cleared
    // so the reopened page below stays open.
    EXPECT_EQ(page->def->update(page, &g_MenuPages), 0);
    g_GameState.match.gameOver = 1;
    EXPECT_EQ(page->def->update(page, &g_MenuPages), 1) << "closes when the round ends";
    g_GameState.match.gameOver = 0;

    // Tag mode: the tag counts, and "no" from the chosen player restarts the roulette; the last
    // player's "no" asks for the title.
    g_GameState.match.fragTagGame = 1;
    c.chosen = 1;
    MenuCloseAll(&g_MenuPages);
    page = MenuOpenPage(&g_MenuPages, &g_RoundStatsPages[STATS_ROUND_END][0], nullptr, 0, &pad, 0);
    for (int32_t i = 0; i < page->itemCount; ++i)
        if (page->items[i].def->update != nullptr) page->items[i].def->update(&page->items[i], page, &g_MenuPages);
    EXPECT_STREQ(TextOf(page, 1), "you tagged");
    EXPECT_STREQ(TextOf(page, 2), "Alice   :0042");
    EXPECT_NE(page->items[7].flags & MENU_ENABLED, 0u);
    // nextMode is set to -1 first, so the check below proves that choosing "no" set it.
    g_GameState.nextMode = -1;
    // For the chosen player, "no" closes the page, restarts the roulette (state 1) and asks for
    // the title screen.
    EXPECT_EQ(Choose(page, 13), 1);
    EXPECT_EQ(g_GameState.match.rouletteState, 1);
    EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);

    // The end of the game: the counters, "save" first while the pad holds a pak, and "done".
    MenuCloseAll(&g_MenuPages);
    // The game-end opening probes pak 0, leaving its status ready, hides items 11 to 13 and
    // selects "save".
    page = MenuOpenPage(&g_MenuPages, &g_RoundStatsPages[STATS_GAME_END][0], nullptr, 0, &pad, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(g_PakStatus[0], PAK_STATUS_READY) << "probed";
    EXPECT_EQ(page->selected, 14);
    for (int32_t i : {11, 12, 13}) EXPECT_EQ(page->items[i].flags & MENU_VISIBLE, 0u) << "item " << i;
    EXPECT_NE(page->items[14].flags & MENU_VISIBLE, 0u);
    EXPECT_NE(page->items[15].flags & MENU_VISIBLE, 0u);
    g_GameState.match.gameOver = 1;
    // This opening has no update hook, so setting gameOver cannot close it. Only "done" closes it,
    // and doing so marks the record finished.
    EXPECT_EQ(page->def->update, nullptr) << "stays open after the game";
    EXPECT_EQ(Choose(page, 15), 1);
    EXPECT_EQ(c.finished, 1);
    // Back from the pak pages without a pak: only "done", and no probe.
    MenuCloseAll(&g_MenuPages);
    // The status is reset so the check below shows that the pak-return opening does not probe.
    g_PakStatus[0] = PAK_STATUS_NOT_PROBED;
    page = MenuOpenPage(&g_MenuPages, &g_RoundStatsPages[STATS_PAK_RETURN][0], nullptr, 0, &pad, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(g_PakStatus[0], PAK_STATUS_NOT_PROBED);
    EXPECT_EQ(page->selected, 15);
    EXPECT_EQ(page->items[14].flags & MENU_VISIBLE, 0u);
    // "save" writes the character note of this player.
    Choose(page, 14);
    EXPECT_NE(Find(&g_SaveCharacterPage), nullptr);
}
