// gamemodes_test.cpp -- the game modes: screens, cut-scene modes, title, gameplay starts,
// credits, the transition and the connection mode.
#include <cstring>

#include "audio/audio.h"
#include "datagen/cartridge.h"
#include "datagen/level_writer.h"
#include "gameloop_fixture.h"
#include "input/input.h"
#include "menus/menus.h"
#include "menus/savepages.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "platform/cdaudio/cdaudio.h"
#include "support/cinema_state.h"

namespace {

TEST_F(GameLoopTest, FirstLegalScreenIgnoresButtonsForFifteenTicks)
{
    // EnterMode sets fadeState to 0 and brightness to 1, so each showing below starts unfaded, and
    // a fadeState of 2 marks the screen asking to fade out.
    EnterMode(MODE_LEGAL_SCREEN);
    g_AnyPad.latchedHeld = PAD_A;
    g_FrameTicks = 1.0f;
    // Fifteen updates of one tick each bring play time to exactly 15, which is not past the hold,
    // so the held A must not start the fade yet.
    for (int32_t i = 0; i < 15; ++i) {
        GameModeRow(1).update(&g_GameState);
        g_GameState.playTime += 1.0f;
    }
    EXPECT_NE(g_GameState.fadeState, 2);
    // Play time 15.5 is just past the hold; the test looks for the fade, and the move to the first
    // intro, only after both updates that follow.
    g_GameState.playTime = 15.5f;
    GameModeRow(1).update(&g_GameState);   // play time above 15: the hold ends
    GameModeRow(1).update(&g_GameState);
    EXPECT_EQ(g_GameState.fadeState, 2);
    EXPECT_EQ(g_GameState.nextMode, MODE_INTRO_1);

    // A later showing skips on the first button, and ends by itself after 90 ticks.
    EnterMode(MODE_LEGAL_SCREEN);
    // Entering the legal screen again counts as a later showing, so B starts the fade on the first
    // update, with no hold.
    g_AnyPad.latchedHeld = PAD_B;
    GameModeRow(1).update(&g_GameState);
    EXPECT_EQ(g_GameState.fadeState, 2);
    EnterMode(MODE_LEGAL_SCREEN);
    // At exactly 90 ticks the screen stays; only past 90, at 90.5, does it fade out by itself.
    g_GameState.playTime = 90.0f;
    GameModeRow(1).update(&g_GameState);
    EXPECT_NE(g_GameState.fadeState, 2);
    g_GameState.playTime = 90.5f;
    GameModeRow(1).update(&g_GameState);
    EXPECT_EQ(g_GameState.fadeState, 2);
}

// The title menu opens one page, the title page, and keeps an idle count in play time that a
// button press sets back to zero.
TEST_F(GameLoopTest, TitleMenuReturnsToThePictureAfterIdleTicks)
{
    EnterMode(MODE_TITLE_MENU);
    ASSERT_EQ(MenuCountOpen(&g_MenuPages), 1);
    EXPECT_EQ(static_cast<MenuPage*>(g_MenuPages.header.head)->def, g_TitleMenuPage);
    // One tick short of 450, a Start press sets play time back to 0, so a player using the menu
    // never reaches the idle limit.
    g_GameState.playTime = 449.0f;
    g_AnyPad.latchedHeld = PAD_START;
    GameModeRow(MODE_TITLE_MENU).update(&g_GameState);
    EXPECT_FLOAT_EQ(g_GameState.playTime, 0.0f);
    // Past 450 idle ticks the menu fades toward the title picture, and the title page is closed
    // along with the mode.
    g_GameState.playTime = 450.5f;
    GameModeRow(MODE_TITLE_MENU).update(&g_GameState);
    EXPECT_EQ(g_GameState.fadeState, 2);
    EXPECT_EQ(g_GameState.nextMode, MODE_TITLE_PICTURE);
    EXPECT_EQ(g_MenuPages.header.count, 0) << "the title page does not outlive its mode";
}

// One cut-scene mode: the key passed to CinemaStart on entry, the next mode when Start is pressed,
// and the next mode when the cut scene ends by itself.
struct CinemaCase {
    int32_t mode;
    int32_t key;
    int32_t onStart;
    int32_t onIdle;
};

TEST_F(GameLoopTest, CutSceneModesFadeOnStartAndSwitchAtOnceWhenIdle)
{
    // The two targets may differ: mode 10 with key 111 goes to 8 on Start but to 13 when the cut
    // scene ends, and modes 9 to 11 share key 111.
    const CinemaCase cases[] = {
        {4, 100, 5, 5}, {5, 90, 7, 7}, {9, 111, 8, 7}, {10, 111, 8, 13}, {11, 111, 12, 12}, {12, 141, 13, 13},
    };
    for (const CinemaCase& c : cases) {
        SCOPED_TRACE(c.mode);
        StandInClear();
        CinemaTestPlay(1);
        EnterMode(c.mode);
        EXPECT_EQ(StandInLastArgument("CinemaStart", -1), c.key);
        // ~-1 is 0, so the requested level must stay 0.
        EXPECT_EQ(g_WorldState.requestedLevelId, ~-1) << "no descriptor: no destination level";
        g_AnyPad.latchedHeld = PAD_START;
        GameModeRow(c.mode).update(&g_GameState);
        EXPECT_EQ(g_GameState.fadeState, 2);
        EXPECT_EQ(g_GameState.nextMode, c.onStart);
        // The update clears the latched Start, so the same press cannot act again.
        EXPECT_EQ(g_AnyPad.latchedHeld, 0u);

        EnterMode(c.mode);
        // Once the cut scene reports it has stopped, the update switches at once: it makes the
        // transition current itself with fadeState 1 and brightness 0 rather than asking for a
        // fade.
        CinemaTestPlay(0);
        GameModeRow(c.mode).update(&g_GameState);
        EXPECT_EQ(g_GameState.currentMode, MODE_TRANSITION);
        EXPECT_EQ(g_GameState.previousMode, c.mode);
        EXPECT_EQ(g_GameState.nextMode, c.onIdle);
        EXPECT_EQ(g_GameState.fadeState, 1);
        EXPECT_FLOAT_EQ(g_GameState.brightness, 0.0f);
    }
    // With the benchmark flag set, the attract mode leaves for gameplay.
    g_CommandLine.benchmark = 1;
    EnterMode(MODE_ATTRACT_A);
    GameModeRow(MODE_ATTRACT_A).update(&g_GameState);
    EXPECT_EQ(g_GameState.nextMode, MODE_GAMEPLAY);
}

TEST_F(GameLoopTest, GameplayLevelAndKeepFollowThePreviousMode)
{
    struct Case {
        int32_t previous;
        int32_t warp;
        int32_t expectLevel;
        int32_t expectWarp;
        int32_t expectStartPage;   // from the title menu the player's "start game" page opens
    } cases[] = {{12, 0, 1000, 0, 0}, {11, 0, 1000, 0, 0}, {12, 1, 77, 0, 0}, {8, 0, 77, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        StandInClear();
        g_GameState.settings.localPlayerCount = 1;
        PlayersInitForMode(&g_Players, 1, 0);
        // gameEnded is raised first so the PlayerEndOfGame check of 0 below shows the player
        // records were rebuilt on entry.
        PlayersFirst(&g_Players)->gameEnded = 1;   // the records are always made afresh
        g_GameState.levelArgument = 77;
        g_GameState.warpFlag = c.warp;
        g_NewGameRequested = 1;
        EnterMode(MODE_GAMEPLAY, c.previous);
        EXPECT_EQ(g_GameState.levelArgument, c.expectLevel);
        EXPECT_EQ(g_GameState.warpFlag, c.expectWarp);
        EXPECT_EQ(PlayerEndOfGame(PlayersFirst(&g_Players)), 0);
        int32_t startPages = 0;
        for (auto* page = static_cast<MenuPage*>(g_MenuPages.header.head); page != nullptr; page = page->next)
            startPages += page->def == &g_StartGamePage ? 1 : 0;
        EXPECT_EQ(startPages, c.expectStartPage);
        // All pages are closed so the next case counts only the pages its own entry opened.
        MenuCloseAll(&g_MenuPages);
        // The level asked of the world is the one the level argument settled on.
        EXPECT_EQ(g_WorldState.requestedLevelId, c.expectLevel);
        EXPECT_EQ(g_NewGameRequested, 0);
    }
}

TEST_F(GameLoopTest, TransitionKeepsTheMusicOnlyFromTitleMenuIntoPlay)
{
    struct Case {
        int32_t previous;
        int32_t next;
        bool stops;
    } cases[] = {{8, 13, false}, {7, 8, false}, {11, 12, false}, {7, 13, true}, {1, 4, true}};
    plat::CdSetDisc({});
    ASSERT_EQ(CdOpenFirstDrive(nullptr), 1);
    CdSetUserMode(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // Each case starts both the music and a CD track, so the check after the transition shows
        // whether MusicStop ran.
        MusicPlay(5);
        CdPlayGameMusic(-1);   // served at once, and so is the request after it
        CdPlayGameMusic(7);
        ASSERT_NE(CdCurrentTrack(), -1);
        StandInClear();
        // Speech is queued so the transition's SoundStopAll shows as an empty queue; CinemaAbort
        // runs once on every transition, kept or not.
        QueueSpeechSamples(3, 2);
        EnterMode(c.next, c.previous);
        EXPECT_EQ(CdCurrentTrack() == -1, c.stops) << "MusicStop";
        EXPECT_EQ(MusicCurrent() == -1, c.stops);
        EXPECT_EQ(SpeechQueuedCount(), 0) << "SoundStopAll stops speech";
        EXPECT_EQ(StandInCount("CinemaAbort"), 1);
    }
    CdClose();
    CdSetUserMode(1);
    // Mode 14 makes play current at once.
    EnterMode(MODE_LOAD_GAME);
    // Entering the load-game mode leaves gameplay current once EnterMode returns.
    EXPECT_EQ(g_GameState.currentMode, MODE_GAMEPLAY);
}

TEST_F(GameLoopTest, TitlePictureGoesToMenuOnAButtonAndToTheDemoLater)
{
    EnterMode(MODE_TITLE_PICTURE);
    // Entering the title picture starts music 16.
    EXPECT_EQ(MusicCurrent(), 16);
    g_AnyPad.latchedHeld = PAD_A;
    GameModeRow(MODE_TITLE_PICTURE).update(&g_GameState);
    EXPECT_EQ(g_GameState.nextMode, MODE_TITLE_MENU);
    EnterMode(MODE_TITLE_PICTURE);
    // Play time 105.5 is past the picture's wait, and gameplay comes next in place of the menu.
    g_GameState.playTime = 105.5f;
    GameModeRow(MODE_TITLE_PICTURE).update(&g_GameState);
    EXPECT_EQ(g_GameState.nextMode, MODE_GAMEPLAY);
}

// The credits advance in the draw handler, so frames are drawn here at one tick each; each frame's
// display list lives on the stack and is closed before it goes out of scope.
void RunCreditsToTheEnd(GameLoopTest* /*test*/, int32_t frames)
{
    g_FrameTicks = 1.0f;
    // The fadeState check comes before each frame, so the loop stops at the first frame that asks
    // for a fade, and draws nothing if one is already asked.
    for (int32_t i = 0; i < frames && g_GameState.fadeState != 2; ++i) {
        DisplayListCommand buffer[64];
        DisplayListOpen(buffer, 64);
        GameModeRow(g_GameState.currentMode).draw(&g_GameState);
        DisplayListClose();
    }
}

TEST_F(GameLoopTest, CreditsEndWithSpeechThenLoadTheEndingLevel)
{
    LoadQuietSpeechRuns({614});
    PlayersInitForMode(&g_Players, 1, 0);
    // gameEnded set on entry gives endingMode 1; it is lowered again once the credits have
    // started.
    PlayersFirst(&g_Players)->gameEnded = 1;
    g_GameState.currentMode = 13;
    EnterMode(MODE_CREDITS, 13);
    PlayersFirst(&g_Players)->gameEnded = 0;
    EXPECT_EQ(GetCreditsState().endingMode, 1);
    // The ending level has a warp destination in the image.
    datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
    datagen::WarpDestSpec ending;
    ending.key = 1999;
    ending.levelSlot = 1999;
    spec.warpDests = datagen::WarpDestsEntry({ending});
    // The warp destination keyed 1999 names level slot 1999, which the end of the credits puts in
    // the level argument.
    UseImage(datagen::CartridgeWriter(spec).Build());
    // Scroll until the null line, then count the frames of the wait: 67.5 ticks at one a frame.
    g_FrameTicks = 1.0f;
    int32_t scrolled = 0;
    // The 5000 frames only bound the scroll; it normally stops when the credits report finished.
    for (; scrolled < 5000 && GetCreditsState().finished == 0; ++scrolled) {
        DisplayListCommand buffer[64];
        DisplayListOpen(buffer, 64);
        GameModeRow(g_GameState.currentMode).draw(&g_GameState);
        DisplayListClose();
    }
    ASSERT_EQ(GetCreditsState().finished, 1);
    EXPECT_FLOAT_EQ(GetCreditsState().wait, 67.5f);
    EXPECT_NE(g_GameState.fadeState, 2);
    int32_t waited = 0;
    for (; waited < 100 && g_GameState.fadeState != 2; ++waited) RunCreditsToTheEnd(this, 1);
    // Starting from 67.5 and losing one tick a frame, 67 frames leave 0.5 and the 68th leaves
    // -0.5, the first value at or below 0, so the fade starts on frame 68.
    EXPECT_EQ(waited, 68);
    // Phrase 614, loaded as a quiet speech run, is the one spoken at the end.
    EXPECT_EQ(SpeechCurrentPhrase(), 614);
    EXPECT_EQ(SpeechQueuedCount(), 1) << "one entry for the phrase's slot";
    EXPECT_EQ(GetCreditsState().finished, 1);
    EXPECT_EQ(g_GameState.nextMode, MODE_LOAD_GAME);
    EXPECT_EQ(g_GameState.levelArgument, 1999);
    // The wait after the last line: 67.5 ticks at one tick a frame.
    EXPECT_LE(GetCreditsState().wait, 0.0f);
    EXPECT_GT(GetCreditsState().wait, -1.0f);

    // With no warp destinations in the image, the credits end with level argument 0.
    UseImage(datagen::CartridgeWriter(datagen::DefaultCartridgeSpec()).Build());   // no destinations
    g_GameState.fadeState = 0;
    PlayersFirst(&g_Players)->gameEnded = 1;
    EnterMode(MODE_CREDITS, 13);
    RunCreditsToTheEnd(this, 5000);
    EXPECT_EQ(g_GameState.levelArgument, 0);
}

TEST_F(GameLoopTest, CreditsFromTheWarpCheatLeaveOnStart)
{
    EnterMode(MODE_CREDITS_WARP);
    // The warp-cheat credits set endFlag, not endingMode, and Start takes them back to the legal
    // screen.
    EXPECT_EQ(GetCreditsState().endFlag, 1);
    EXPECT_EQ(GetCreditsState().endingMode, 0);
    g_AnyPad.latchedHeld = PAD_START;
    GameModeRow(MODE_CREDITS_WARP).update(&g_GameState);
    EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);
}

TEST_F(GameLoopTest, ConnectionFailureShowsTheErrorAndEscQuits)
{
    ClearQuitRequest();
    InputSetEscReport(0);
    g_GameState.currentMode = MODE_NET_CONNECT;
    g_GameState.fadeState = 0;
    g_NetSessionOpen = 1;
    g_NetGame.hasServerAddress = false;   // no server to create the engine for: step 3 fails
    g_NetConnectStep = 3;
    // The failed step closes the session, sets the step back to 0 and logs the error, but asks
    // nothing of the program until Escape is reported.
    NetworkConnectUpdate(&g_GameState);
    EXPECT_EQ(g_NetSessionOpen, 0);
    EXPECT_EQ(g_NetConnectStep, 0);
    ASSERT_GE(MessageLogCount(), 1);
    EXPECT_STREQ(MessageLogLine(MessageLogCount() - 1), "Connection error. Press ESC to continue.");
    EXPECT_EQ(QuitRequested(), 0);
    InputSetEscReport(1);
    // With Escape reported, the same update now asks the program to quit.
    NetworkConnectUpdate(&g_GameState);
    EXPECT_EQ(QuitRequested(), 1);
    // The Escape report and the quit request are cleared so later tests start without them.
    InputSetEscReport(0);
    ClearQuitRequest();
}

// While the session offers Escape (a connect attempt retried, names given again, a break while
// joining), Escape in the connect mode ends the program; once it is withdrawn it does nothing.
TEST_F(GameLoopTest, EscapeOfferedByTheSessionQuitsTheConnectMode)
{
    ClearQuitRequest();
    g_GameState.currentMode = MODE_NET_CONNECT;
    g_GameState.fadeState = 0;
    g_NetSessionOpen = 1;
    g_NetConnectStep = 0;
    g_NetJoining = 1;   // still joining: the mode waits
    // The quit request must follow escapeAllowed exactly: none when it is 0, one when it is 1,
    // with Escape reported both times.
    for (const int32_t offered : {0, 1}) {
        g_Net->escapeAllowed = offered;
        InputSetEscReport(1);
        NetworkConnectUpdate(&g_GameState);
        EXPECT_EQ(QuitRequested(), offered) << offered;
        ClearQuitRequest();
    }
    // The session globals go back to closed and idle, since the fixture does not reset g_Net or
    // g_NetJoining.
    g_Net->escapeAllowed = 0;
    InputSetEscReport(0);
    g_NetJoining = 0;
    g_NetSessionOpen = 0;
}

} // namespace
