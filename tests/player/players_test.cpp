// players_test.cpp -- the players manager's set-ups and queries, and the weapons and vitals a
// player starts with.
#include <string>
#include <vector>

#include "menus/menus.h"
#include "player_fixture.h"
#include "base/framestate.h"
#include "data/cache.h"
#include "menus/flowpages.h"
#include "menus/missionpages.h"
#include "menus/savepages.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"

namespace {

// Collects the indices of the weapons whose owned flag is nonzero, in ascending order, so one
// vector comparison checks both which weapons are owned and that no others are.
std::vector<int32_t> Owned(const PlayerRecord& p)
{
    std::vector<int32_t> out;
    for (int32_t w = 0; w < WEAPON_COUNT; ++w)
        if (p.owned[w]) out.push_back(w);
    return out;
}

// Reads the count the list header stores; it does not walk the list.
int32_t Count(const ListHeader& list) { return list.count; }

} // namespace

TEST_F(PlayerTest, ResetWeaponsByKindOfPlay)
{
    // Each row gives a kind of play, the character and the network game type and arena mask, and
    // then the exact owned list and pending weapon that PlayerResetWeapons must leave. The rows
    // run in order on the same fixture player, so an exact match in a row also shows that the
    // reset dropped whatever the row before it left owned. For example, single player's {0, 2, 23}
    // must give way to split-screen's {24, 32}.
    struct Case {
        const char* what;
        Play play;
        int32_t character;
        int32_t gameType;
        uint32_t arenaMask;
        std::vector<int32_t> owned;
        int16_t pending;
    } cases[] = {
        {"single player", Play::Single, 0, 0, 0, {0, 2, 23}, 0},
        {"split-screen", Play::SplitScreen, 0, 0, 0, {24, 32}, 24},
        {"split-screen claws", Play::SplitScreen, 10, 0, 0, {34}, 34},
        {"network", Play::Network, 0, 0, 0, {1, 4}, 4},
        {"network character 3", Play::Network, 3, 0, 0, {1, 4, 8}, 8},
        {"network character 4", Play::Network, 4, 0, 0, {1, 4, 8}, 8},
        {"arena mask 0 counts as 1", Play::Network, 0, 2, 0, {1}, 1},
        {"arena bit 2 puts 4 in hand", Play::Network, 0, 3, 0x6, {3, 4}, 4},
    };
    for (const Case& c : cases) {
        // Labels any failure with the row's name, since every row runs through the same
        // expectations.
        SCOPED_TRACE(c.what);
        UsePlay(c.play);
        // The network game type and arena mask are globals that the reset reads. They are put back
        // to 0 after the loop so that later tests start from them unset.
        g_NetGameType = c.gameType;
        g_NetGame.arenaWeapons = c.arenaMask;
        p().character = c.character;
        PlayerResetWeapons(&p());
        EXPECT_EQ(Owned(p()), c.owned);
        EXPECT_EQ(p().pendingWeapon, c.pending);
        // Only single play is checked for its starting ammo and for slot 2 of the medium weapons,
        // which the message calls the riding weapon.
        if (c.play == Play::Single) {
            EXPECT_EQ(p().ammo[0], 20);
            EXPECT_EQ(p().ammo[21], 1);
            EXPECT_EQ(p().ammo[23], 1);
            EXPECT_EQ(p().mediumWeapon[2], 19) << "the riding weapon";
        }
        // In network play the current weapon stays at -1. The weapon comes into hand only through
        // the pending weapon that the row checks above.
        if (c.play == Play::Network) {
            EXPECT_EQ(p().currentWeapon, -1) << "the switch goes through the pending weapon";
        }
    }
    g_NetGameType = 0;
    g_NetGame.arenaWeapons = 0;
}

// The rows give lives, level frame and expected phrase. Frame 10 speaks nothing where frame 11
// does, and 11 lives speak nothing even at frame 11. Every row must still leave 60 of
// invulnerability, full health and state 2.
TEST_F(PlayerTest, VitalsMakeThePlayerInvulnerableAndSpeakTheLivesOnlyLateInTheLevel)
{
    g_GameState.currentMode = MODE_GAMEPLAY;
    struct Case {
        int16_t lives;
        int32_t frame;
        int32_t phrase;   // 0 none
    } cases[] = {{1, 11, 354}, {3, 11, 352}, {10, 11, 345}, {3, 10, 0}, {11, 11, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lives);
        StandInClear();
        StopSpeech();
        p().lives = c.lives;
        g_WorldState.levelFrameCounter = c.frame;
        PlayerResetVitals(&p());
        EXPECT_FLOAT_EQ(p().invulnerable, 60.0f);
        EXPECT_EQ(p().health, HEALTH_FULL);
        EXPECT_EQ(p().state, 2);
        // A row expecting phrase 0 passes only if nothing is queued. Any other row must find its
        // phrase current. The streamed value shows which phrase played when the check fails.
        EXPECT_EQ(SpeechCurrentPhrase() == c.phrase || (c.phrase == 0 && SpeechQueuedCount() == 0), true)
            << SpeechCurrentPhrase();
    }
    g_WorldState.levelFrameCounter = 0;
}

TEST_F(PlayerTest, ManagerSetUpsForEachKindOfPlay)
{
    // Each row gives the count passed to PlayersInitForMode and the resulting record count, active
    // count and corpse count. Network play allocates 36 records, 4 of them corpses, whatever count
    // it is given. Split-screen makes one record per count but activates only the players whose
    // controller is active.
    struct Case {
        const char* what;
        Play play;
        int32_t count;
        int32_t records;
        int32_t active;
        int32_t corpses;
    } cases[] = {
        {"single player", Play::Single, 1, 1, 1, 0},
        {"split-screen, two of three active", Play::SplitScreen, 3, 3, 2, 0},
        {"network: 36 records, 4 corpses", Play::Network, 1, 36, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsePlay(c.play);
        // Only controller records 1 and 3 are active, so split-screen's three records give two
        // active players. The other kinds of play keep their single active player.
        for (int32_t i = 0; i < CONTROL_RECORDS; ++i) g_GameState.settings.controls[i].active = 0;
        g_GameState.settings.controls[1].active = 1;
        g_GameState.settings.controls[3].active = 1;
        // Clears the manager before each set-up, so records from the previous row are not counted.
        PlayersClear(&g_Players);
        PlayersInitForMode(&g_Players, c.count, 0);
        EXPECT_EQ(g_Players.count, c.records);
        EXPECT_EQ(Count(g_Players.active), c.active);
        EXPECT_EQ(Count(g_Players.corpses), c.corpses);
        // Each record must sit on exactly one of the three lists, so their counts add up to the
        // record count.
        EXPECT_EQ(Count(g_Players.active) + Count(g_Players.inactive) + Count(g_Players.corpses), c.records)
            << "every record sits on one list";
        EXPECT_EQ(g_Players.ready, 1);
        // The first player starts in camera mode 1, and a lookup by its own pad must lead back to
        // the same record.
        PlayerRecord* first = PlayersFirst(&g_Players);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->cameraMode, 1);
        EXPECT_EQ(PlayerByController(&g_Players, first->input.pad), first);
    }
    // Network games give four death rows other keys.
    EXPECT_EQ(g_PlayerStates[PLAYER_STATE_DEATH_FIRE].animKey, 7000);
    // These four rows now hold the values checked here because the network row ran last.
    EXPECT_EQ(g_PlayerStates[PLAYER_STATE_DEATH_SLIDING].animKey, 7000);
    EXPECT_EQ(g_PlayerStates[PLAYER_STATE_DEATH_LIQUID].animKey, 7021);
    EXPECT_EQ(g_PlayerStates[PLAYER_STATE_DEATH_BOTTOMLESS].animKey, 7021);
    // Sets the four death rows to fixed keys, so that the keys written by the network set-up do
    // not carry into later tests.
    g_PlayerStates[PLAYER_STATE_DEATH_FIRE].animKey = 7400;
    g_PlayerStates[PLAYER_STATE_DEATH_SLIDING].animKey = 7011;
    g_PlayerStates[PLAYER_STATE_DEATH_LIQUID].animKey = 7020;
    g_PlayerStates[PLAYER_STATE_DEATH_BOTTOMLESS].animKey = 7010;
    // A count of 0 in single play allocates no records, and PlayersFirst then returns null rather
    // than a stale record.
    UsePlay(Play::Single);
    PlayersClear(&g_Players);
    PlayersInitForMode(&g_Players, 0, 0);
    EXPECT_EQ(g_Players.count, 0);
    EXPECT_EQ(PlayersFirst(&g_Players), nullptr);
}

TEST_F(PlayerTest, EachSplitScreenPlayerSetsUpOnItsOwnViewWhileSittingOut)
{
    // Gives the definition of the page at the head of a page list, or null when the list is empty.
    const auto top = [](const MenuPageList& list) {
        const auto* page = static_cast<const MenuPage*>(list.header.head);
        return page != nullptr ? page->def : nullptr;
    };
    struct Case {
        const char* what;
        int32_t teamGame;
        const MenuPageDef* page;
    } cases[] = {
        {"free for all: the character", 0, &g_CharacterLoadPage},
        {"team game: the blood colour first", 1, &g_BloodColourPage},
    };
    // Every row runs in split-screen. Each row expects a different single page on each player's
    // own view, depending on whether the match is a team game.
    UsePlay(Play::SplitScreen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewsReset(&g_Views);
        ViewsInit(&g_Views, 4);
        // The match and all controller records are reset in each row, so the previous row's team
        // flag and character choices cannot leak into it.
        g_GameState.match = SplitScreenMatch{};
        g_GameState.match.teamGame = c.teamGame;
        for (int32_t i = 0; i < CONTROL_RECORDS; ++i) g_GameState.settings.controls[i] = PlayerControlRecord{};
        // Controllers 1 and 2 are active with character 6, so the test can see the set-up put that
        // character back to 0.
        for (int32_t i = 1; i <= 2; ++i) {
            g_GameState.settings.controls[i].active = 1;
            g_GameState.settings.controls[i].character = 6;
        }
        PlayersClear(&g_Players);
        PlayersInitForMode(&g_Players, 2, 0);
        for (int32_t i = 0; i < 2; ++i) {
            // Player i is driven by controller record i + 1. Both the player record's character
            // and that controller's character are expected back at 0 while the player sits out,
            // with exactly one page on its view.
            PlayerRecord& q = g_Players.players[i];
            ASSERT_NE(q.view, nullptr);
            EXPECT_EQ(top(q.view->pages), c.page) << "player " << i;
            EXPECT_EQ(q.view->pages.header.count, 1);
            EXPECT_EQ(q.sittingOut, 1);
            EXPECT_EQ(q.character, 0);
            EXPECT_EQ(g_GameState.settings.controls[i + 1].character, 0);
        }
        // The set-up pages go to each player's own view, and the shared menu list stays empty.
        EXPECT_EQ(g_MenuPages.header.count, 0) << "the game itself is not held";
        // The views' pages are closed before the next row, so that row's view starts with no page.
        for (int32_t i = 0; i < 2; ++i) MenuCloseAll(&g_Players.players[i].view->pages);
    }
    g_GameState.match = SplitScreenMatch{};
    PlayersClear(&g_Players);
}

TEST_F(PlayerTest, AFailedAllocationIsReportedAndLeavesNoRecordsAndReadyAsItWas)
{
    // The refusal runs once from a cleared manager (ready 0) and once after a successful set-up
    // (ready 1). A failed set-up must leave the ready flag as it found it in both cases.
    for (int32_t before : {0, 1}) {
        SCOPED_TRACE(before);
        PlayersClear(&g_Players);
        if (before == 1) PlayersInitForMode(&g_Players, 1, 0);
        ASSERT_EQ(g_Players.ready, before);
        // Makes the cache refuse the next allocation tagged "Players". Its error report is
        // captured from stderr and searched for the count that was asked for.
        CacheRefuseNextAlloc("Players");
        testing::internal::CaptureStderr();
        PlayersInitForMode(&g_Players, 1, 0);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("Players: cannot allocate 1 players"), std::string::npos) << report;
        // After a failed set-up there are no records, the records pointer is null and all three
        // lists are empty, even when an earlier set-up had filled them.
        EXPECT_EQ(g_Players.count, 0);
        EXPECT_EQ(g_Players.players, nullptr);
        EXPECT_EQ(PlayersFirst(&g_Players), nullptr);
        EXPECT_EQ(Count(g_Players.active) + Count(g_Players.inactive) + Count(g_Players.corpses), 0);
        EXPECT_EQ(g_Players.ready, before);
    }
    // The next set-up is served again.
    PlayersInitForMode(&g_Players, 1, 0);
    // The refusal applied only to one allocation, so this set-up gets its one record and sets
    // ready.
    EXPECT_EQ(g_Players.count, 1);
    EXPECT_EQ(g_Players.ready, 1);
}

TEST_F(PlayerTest, NearestPlayersKeepTheFirstOfEqualsAndSkipTheDeadAndTheExcluded)
{
    UsePlay(Play::SplitScreen);
    // Four active controllers in split-screen give four active records, at indices 0 to 3.
    for (int32_t i = 1; i <= 4; ++i) g_GameState.settings.controls[i].active = 1;
    PlayersClear(&g_Players);
    PlayersInitForMode(&g_Players, 4, 0);
    ASSERT_EQ(Count(g_Players.active), 4);
    PlayerRecord* r = g_Players.players;
    // Only the x coordinates are given. From the origin, r[3] at 5 is nearest. Once r[3] moves to
    // 50, r[0] and r[1] tie at 10 and the first one, r[0], wins. After that, r[0] is dead, and
    // excluding r[1] leaves r[2] at 30 ahead of r[3] at 50.
    const float xs[4] = {10.0f, -10.0f, 30.0f, 5.0f};
    for (int32_t i = 0; i < 4; ++i) {
        r[i].body.header.position[0] = xs[i];
        r[i].health = HEALTH_FULL;
    }
    EXPECT_EQ(PlayersNearest(&g_Players, 0.0f, 0.0f, 0.0f), &r[3]);
    r[3].body.header.position[0] = 50.0f;
    EXPECT_EQ(PlayersNearest(&g_Players, 0.0f, 0.0f, 0.0f), &r[0]) << "the first of equals";
    r[0].health = 0;
    EXPECT_EQ(PlayersNearestAlive(&g_Players, 0.0f, 0.0f, 0.0f, nullptr), &r[1]);
    EXPECT_EQ(PlayersNearestAlive(&g_Players, 0.0f, 0.0f, 0.0f, &r[1]), &r[2]);
    // PlayerIndex gives the record's position in the players array.
    EXPECT_EQ(PlayerIndex(&g_Players, &r[2]), 2u);
    // With no records, both searches return null.
    PlayersClear(&g_Players);
    EXPECT_EQ(PlayersNearestAlive(&g_Players, 0.0f, 0.0f, 0.0f, nullptr), nullptr);
    EXPECT_EQ(PlayersNearest(&g_Players, 0.0f, 0.0f, 0.0f), nullptr);
}

TEST_F(PlayerTest, ParkingDuringTheFrameSkipsAndRepeatsNoOne)
{
    // Three network records in play (0 and the inactive 5 and 6); one of them is due to be
    // parked, which its own tick does. Each tick counts the effect timer down once.
    for (int32_t parks = 0; parks < 3; ++parks) {
        SCOPED_TRACE(parks);
        UsePlay(Play::Network);
        PlayersClear(&g_Players);
        PlayersInitForMode(&g_Players, 1, 0);
        PlayerRecord* r = g_Players.players;
        ASSERT_NE(r, nullptr);
        // Records 5 and 6 are moved from the inactive list to the active list beside record 0. The
        // parked one is in turn the first, middle and last of the three active records.
        PlayerRecord* inPlay[3] = {&r[0], &r[5], &r[6]};
        for (PlayerRecord* q : {inPlay[1], inPlay[2]}) {
            ASSERT_TRUE(ListContains(&g_Players.inactive, q));
            ListRemove(&g_Players.inactive, q);
            ListPushTail(&g_Players.active, q);
        }
        // Each record's effect timer starts at 10, so one tick of 1 should leave each one at
        // exactly 9. A record that was skipped would stay at 10, and one visited twice would drop
        // to 8.
        for (PlayerRecord* q : inPlay) {
            q->effectTimer = 10.0f;
            q->lives = 0;
        }
        // netParked and a nonzero anim key make this record's own tick move it to the parked list
        // during the same pass over the active list.
        inPlay[parks]->netParked = 1;
        inPlay[parks]->animKey = 1;
        g_FrameTicks = 1.0f;
        PlayersUpdate(&g_Players);
        for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(inPlay[i]->effectTimer, 9.0f) << "record " << i;
        // The parked record leaves the active list, so two records remain active and one is
        // parked.
        EXPECT_TRUE(ListContains(&g_Players.parked, inPlay[parks]));
        EXPECT_EQ(Count(g_Players.active), 2);
        EXPECT_EQ(Count(g_Players.parked), 1);
    }
    // Later tests expect single play, which the fixture otherwise uses.
    UsePlay(Play::Single);
}

TEST_F(PlayerTest, StartPausesClosesTheWheelAndResetsTwoPanels)
{
    // Sets up one view and clears the fixture player's view, so that the set-up assigns the first
    // player a view of its own.
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 1);
    p().view = nullptr;
    PlayersClear(&g_Players);
    PlayersInitForMode(&g_Players, 1, 0);
    PlayerRecord* first = PlayersFirst(&g_Players);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->view, nullptr);
    // Opens the weapon wheel with a selection and gives two panels cached values. The pause must
    // close the wheel and set both cached values to -1.
    first->health = HEALTH_FULL;
    first->wheel.wheelState = 2;
    first->wheel.openness = 1.0f;
    first->wheel.selected = 3;
    first->panels[PANEL_LIVES].lastValue = 3;
    first->panels[PANEL_LIFE_FORCE].lastValue = 9;
    g_GameState.nextMode = MODE_GAMEPLAY;
    // A loop sound on slot 0. Its handle is compared before and after the pause to show that
    // resuming starts the loop again.
    PlayerLoopSoundStart0(first, 424);
    ASSERT_NE(first->loopSounds[0], nullptr);
    PadRecord* pad = first->input.pad;
    // START is both held and newly pressed, as the latched pad state tells this frame.
    pad->latchedHeld = PAD_START;
    pad->latchedPressed = PAD_START;
    // The engine's play log counts plays of effect 300, so the pause must add exactly one confirm
    // play.
    const int32_t confirms = QuietPlaysOf(300);
    PlayersUpdate(&g_Players);
    EXPECT_EQ(g_GameState.paused, 1);
    EXPECT_EQ(QuietPlaysOf(300), confirms + 1) << "START plays the confirm sound, which the pause keeps";
    EXPECT_EQ(first->wheel.wheelState, 0);
    EXPECT_EQ(first->wheel.selected, -1);
    EXPECT_FLOAT_EQ(first->wheel.openness, 0.0f);
    EXPECT_EQ(first->panels[PANEL_LIVES].lastValue, -1);
    EXPECT_EQ(first->panels[PANEL_LIFE_FORCE].lastValue, -1);
    ASSERT_NE(g_PauseMenuPage, nullptr);
    ASSERT_EQ(g_MenuPages.header.count, 1) << "the pause page opens";
    EXPECT_EQ(GetSoundLoops()->paused, 1) << "the pause page stops the loops";
    const SoundHandle pausedHandle = first->loopSounds[0]->handle;
    // The next frame the world stands still.
    pad->latchedPressed = 0;
    PlayersUpdate(&g_Players);
    EXPECT_EQ(g_WorldFrozen, 1);
    // "resume game" plays the loops again.
    auto* page = static_cast<MenuPage*>(g_MenuPages.header.head);
    MenuItem* resume = &page->items[page->selected];
    ASSERT_STREQ(static_cast<const char*>(resume->data), "resume game");
    const int32_t plays = QuietPlaysOf(424);
    resume->def->select(resume, page, &g_MenuPages);
    EXPECT_EQ(GetSoundLoops()->paused, 0);
    EXPECT_EQ(QuietPlaysOf(424), plays + 1) << "the loop plays again";
    EXPECT_NE(first->loopSounds[0]->handle, pausedHandle);
    // Once the menu is closed and the pause flag dropped, the next update unfreezes the world.
    MenuCloseAll(&g_MenuPages);
    g_GameState.paused = 0;
    PlayersUpdate(&g_Players);
    EXPECT_EQ(g_WorldFrozen, 0);
    PlayerStopLoopSounds(first);
}

TEST_F(PlayerTest, TheBriefingOpensOnceOnEnteringEachHubAfterADueMissionStatus)
{
    // A briefing with texts for two hubs, so both hub 1 and hub 2 can be briefed.
    static const BriefingTexts briefing = {"briefing", "objectives", {{"hub one", "line"}, {"hub two", "line"}}};
    ObjectivesSetBriefing(&briefing);
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 1);
    p().view = nullptr;
    PlayersClear(&g_Players);
    PlayersInitForMode(&g_Players, 1, 0);
    PlayerRecord* first = PlayersFirst(&g_Players);
    ASSERT_NE(first, nullptr);
    // Counts the pages on the shared menu list whose definition is the given one, so that a page
    // opened twice would count 2.
    const auto opened = [](const MenuPageDef* def) {
        int32_t n = 0;
        for (auto* page = static_cast<MenuPage*>(g_MenuPages.header.head); page != nullptr; page = page->next)
            n += page->def == def ? 1 : 0;
        return n;
    };
    g_FrameTicks = 1.0f;
    // Hub 1 entered at the start: its briefing once.
    g_CurrentLevelId = 1000;
    PlayersUpdate(&g_Players);
    EXPECT_EQ(opened(&g_ObjectivesPageAuto), 1);
    EXPECT_EQ(first->briefedHubs, 1u);
    EXPECT_EQ(first->hubEntered, 0);
    // Entering the same hub again clears the entry flag but finds bit 1 set, so the briefing page
    // is not opened a second time.
    first->hubEntered = 1;
    PlayersUpdate(&g_Players);
    EXPECT_EQ(opened(&g_ObjectivesPageAuto), 1) << "a hub is briefed once";
    EXPECT_EQ(first->hubEntered, 0);
    MenuCloseAll(&g_MenuPages);
    // Outside the hubs the entry waits.
    g_CurrentLevelId = 7100;
    first->hubEntered = 1;
    PlayersUpdate(&g_Players);
    EXPECT_EQ(g_MenuPages.header.count, 0);
    EXPECT_EQ(first->hubEntered, 1);
    // Hub 2 with its mission status due: the mission-failed page first, the briefing a frame later.
    g_CurrentLevelId = 2000;
    first->visitedHubs |= 2;
    first->missionStatusDue = 1;
    PlayersUpdate(&g_Players);
    EXPECT_EQ(opened(&g_MissionFailedPage), 1);
    EXPECT_EQ(opened(&g_MissionStatusPage), 0);
    EXPECT_EQ(opened(&g_ObjectivesPageAuto), 0);
    EXPECT_EQ(first->hubEntered, 1);
    PlayersUpdate(&g_Players);
    EXPECT_EQ(opened(&g_ObjectivesPageAuto), 1);
    // The briefing for hub 2 then opens and adds bit 2, so briefedHubs becomes 1 | 2 = 3.
    EXPECT_EQ(first->briefedHubs, 3u);
    MenuCloseAll(&g_MenuPages);
    // No briefing while a demo plays, nor in an edition without one.
    first->briefedHubs = 0;
    first->hubEntered = 1;
    // One update with a demo playing, then one with no briefing set. Neither may open a page or
    // mark a hub as briefed.
    g_DemoPlaying = 1;
    PlayersUpdate(&g_Players);
    g_DemoPlaying = 0;
    ObjectivesSetBriefing(nullptr);
    PlayersUpdate(&g_Players);
    EXPECT_EQ(g_MenuPages.header.count, 0);
    EXPECT_EQ(first->briefedHubs, 0u);
    // Puts back the edition's own briefing for later tests.
    ObjectivesUseEditionBriefing();
    MenuCloseAll(&g_MenuPages);
}
