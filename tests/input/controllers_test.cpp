// controllers_test.cpp -- the poll and the game functions: keys held together, the turn value in
// and out of play, the look step of the poll interval, a hidden screen, chat and console keys,
// and marks outside the table.
#include <cmath>

#include "input/inputhooks.h"
#include "input_fixture.h"
#include "multiplayer/messagelog.h"

namespace {

using Functions = InputTest;

TEST_F(Functions, LaterFunctionsOverwriteTheStickAndTheTurnValueFollowsPlay)
{
    struct Case {
        const char* name;
        int32_t mode;
        uint8_t horizontal;
        std::vector<uint8_t> keys;
        int8_t stickX;
        uint16_t buttons;
    };
    const Case cases[] = {
        {"TURNR and TURNL", MODE_GAMEPLAY, 128, {0xCD, 0xCB}, -60, 0},
        {"STRAFER, STRAFEMOD and TURNL", MODE_GAMEPLAY, 128, {0x34, 0x38, 0xCB}, -60, 0x0001 | 0x0002},
        {"TURNR in play", MODE_GAMEPLAY, 50, {0x49}, 60, 0},
        {"TURNR in a menu, Horizontal 50", MODE_TITLE_MENU, 50, {0x49}, 80, 0},
        {"TURNR in a menu, Horizontal 90", MODE_TITLE_MENU, 90, {0x49}, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GameState.currentMode = c.mode;
        g_GameState.settings.controls[0].horizontalSensitivity = c.horizontal;
        for (uint8_t k : c.keys) {
            Key(k, true);
        }
        PollAfter(10);
        EXPECT_EQ(State().stickX, c.stickX);
        EXPECT_EQ(State().buttons, c.buttons);
        for (uint8_t k : c.keys) {
            Key(k, false);
        }
        PollAfter(10);
        EXPECT_EQ(State().stickX, 0) << "states are cleared at every poll";
    }
}

TEST_F(Functions, LookStepCoversThePollIntervalAndAHiddenScreenSkipsThePoll)
{
    PollAfter(0);
    Key(0xC9, true);   // PRIOR: LOOKD
    PollAfter(100);
    EXPECT_NEAR(InputPollInterval(), -6.0f, 1e-4f);
    EXPECT_NEAR(Ext().lookDelta, -0.15f, 1e-5f);
    EXPECT_EQ(Ext().lookActive, 1u);

    // Hidden for two seconds: the poll reads nothing but the interval is still computed.
    g_GameScreenActive.store(0);
    Key(0xC9, false);
    Key(0xD1, true);   // NEXT: LOOKU
    PollAfter(2000);
    EXPECT_NEAR(InputPollInterval(), -120.0f, 1e-3f);
    EXPECT_NEAR(Ext().lookDelta, -0.15f, 1e-5f) << "a skipped poll leaves the pads";
    g_GameScreenActive.store(1);
    PollAfter(0);
    EXPECT_NEAR(Ext().lookDelta, 2000 * 0.06f * 0.025f, 1e-4f) << "the look step covers the hidden time";
}

// While the game screen is hidden (the window lost the focus) or the launcher is shown, nothing of
// this machine is read and the local controllers keep their last state; a network game goes on
// meanwhile, and the remote players' controllers still take what their players sent. Outside a
// network game none is copied.
TEST_F(Functions, RemotePlayersPadsFollowTheirPlayersWhateverHasTheFocus)
{
    struct Case {
        const char* name;
        int32_t screenActive;
        int32_t launcherShown;
        int32_t network;
        bool localRead;
        bool remoteCopied;
    };
    const Case cases[] = {
        {"in play, a network game", 1, 0, 1, true, true},
        {"the focus lost, a network game", 0, 0, 1, false, true},
        {"the launcher shown, a network game", 1, 1, 1, false, true},
        {"the focus lost, alone", 0, 0, 0, false, false},
        {"the launcher shown, alone", 1, 1, 0, false, false},
    };
    constexpr int32_t REMOTE = 4;
    struct Copy {
        void (*saved)() = g_InputHooks.copyRemotePlayerPads;
        ~Copy() { g_InputHooks.copyRemotePlayerPads = saved; }
    } copy;
    g_InputHooks.copyRemotePlayerPads = [] { g_ControllerStates[REMOTE] = {PAD_A, -40, 0, {0, 0}}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ControllerStates[0] = {PAD_Z, 25, 0, {0, 0}};
        g_ControllerStates[REMOTE] = {};
        g_GameScreenActive.store(c.screenActive);
        g_LauncherShown.store(c.launcherShown);
        g_NetSessionOpen = c.network;
        PollAfter(10);
        EXPECT_EQ(State(0).buttons, c.localRead ? 0 : PAD_Z) << "no key is held";
        EXPECT_EQ(State(0).stickX, c.localRead ? 0 : 25);
        EXPECT_EQ(State(REMOTE).buttons, c.remoteCopied ? PAD_A : 0);
        EXPECT_EQ(State(REMOTE).stickX, c.remoteCopied ? -40 : 0);
    }
    g_LauncherShown.store(0);
}

TEST_F(Functions, MessageStartsChatOnlyInANetworkGameInPlayWithTheConsoleClosed)
{
    Key(0x32, true);   // M: MESSAGE
    PollAfter(10);
    EXPECT_EQ(ChatEntryActive(), 0);

    g_NetSessionOpen = 1;
    g_ConsoleIsOpen = 1;
    PollAfter(10);
    EXPECT_EQ(ChatEntryActive(), 0) << "the console is open";

    g_ConsoleIsOpen = 0;
    OutsidePlay();
    PollAfter(10);
    EXPECT_EQ(ChatEntryActive(), 0) << "outside play";

    g_GameState.currentMode = MODE_GAMEPLAY;
    PollAfter(10);
    EXPECT_EQ(ChatEntryActive(), 1);
    EXPECT_STREQ(g_ConsoleLine, " ");
    EXPECT_STREQ(ChatRecipientLabel(), "To All");   // the recipients, rebuilt: everybody

    // The console key while chat entry runs does nothing.
    ApplyGameFunction(FUNCTION_CONSOLE, 1, 0);
    EXPECT_EQ(g_ConsoleIsOpen, 0);
}

// A menu page open during play (the pause page, say) counts as outside play: chat and the console
// do not open, text entry is off, and a held turn key turns at the menus' rate.
TEST_F(Functions, AMenuPageOpenDuringPlayCountsAsOutsidePlay)
{
    // The page on the full-screen list, and the frame loop's count of the pages it saw open.
    MenuPage page{};
    MenuListInit(&g_MenuPages);
    const auto showPage = [&](bool shown) {
        g_MenuPages.header.head = shown ? &page : nullptr;
        g_MenuPages.header.tail = shown ? &page : nullptr;
        g_MenuPages.header.count = shown ? 1 : 0;
    };
    struct LoopCount {
        int32_t (*saved)() = g_InputHooks.menusOpenCount;
        ~LoopCount()
        {
            g_InputHooks.menusOpenCount = saved;
            MenuListInit(&g_MenuPages);
        }
    } loopCount;
    g_InputHooks.menusOpenCount = [] { return g_MenuPages.header.count; };
    g_NetSessionOpen = 1;
    g_GameState.settings.controls[0].horizontalSensitivity = 50;

    showPage(true);
    Key(0x32, true);   // M: MESSAGE
    PollAfter(10);
    EXPECT_EQ(ChatEntryActive(), 0) << "no chat behind the page";
    Key(0x32, false);
    PollAfter(10);
    ApplyGameFunction(FUNCTION_CONSOLE, 1, 0);
    EXPECT_EQ(g_ConsoleIsOpen, 0) << "no console behind the page";
    Key(0x49, true);   // TURNR, TURNSPEED 60
    PollAfter(10);
    EXPECT_EQ(State().stickX, 80) << "the menus' rate for Horizontal 50";
    Key(0x49, false);
    PollAfter(10);

    // The page gone, the same keys act in play; a page opening over a chat line stops its entry.
    showPage(false);
    Key(0x49, true);
    PollAfter(10);
    EXPECT_EQ(State().stickX, 60);
    Key(0x49, false);
    Key(0x32, true);
    PollAfter(10);
    Key(0x32, false);
    PollAfter(10);
    ASSERT_EQ(ChatEntryActive(), 1);
    EXPECT_EQ(TextEntryActive(), 1);
    showPage(true);
    EXPECT_EQ(TextEntryActive(), 0) << "typing goes to the page";
    showPage(false);
    EXPECT_EQ(TextEntryActive(), 1);
}

TEST_F(Functions, ValuesOutsideTheTableAndPlayersOutsideTheFourMarkNothing)
{
    ControllerState before[LOCAL_PLAYERS];
    std::memcpy(before, g_ControllerStates, sizeof before);
    for (int32_t f : {-5, 61, 62, 99, 1 << 30}) {
        ApplyGameFunction(f, 1, 0);
        ApplyGameFunction(f, 0, 0);
        if (f != FUNCTION_MENU_BACK) {
            KeyToFunction(f, 1, 0x10, 0);
        }
    }
    ApplyGameFunction(FUNCTION_FIRE, 1, 4);
    ApplyGameFunction(FUNCTION_FIRE, 1, -1);
    KeyToFunction(FUNCTION_FIRE, 1, 0x10, 4);
    EXPECT_EQ(std::memcmp(before, g_ControllerStates, sizeof before), 0);
    for (int32_t f = 0; f < GAME_FUNCTIONS; ++f) {
        EXPECT_EQ(g_FunctionPressed[f][0], 0) << f;
    }

    // A binding block holding out-of-range players and functions marks nothing either.
    g_InputSettings.keyPlayer[0x10] = 7;
    g_InputSettings.keyFunction[0x11] = 400;
    Key(0x10, true);
    Key(0x11, true);
    PollAfter(10);
    EXPECT_EQ(State().buttons, 0);
}

TEST_F(Functions, WeaponMapAndZoomRowsWriteTheExtension)
{
    ApplyGameFunction(25, 1, 1);
    EXPECT_EQ(Ext(1).weaponIndex, 0);
    ApplyGameFunction(48, 1, 1);
    EXPECT_EQ(Ext(1).weaponIndex, 23);
    ApplyGameFunction(50, 1, 1);
    ApplyGameFunction(52, 1, 1);
    EXPECT_EQ(Ext(1).mapScrollBits, 5u);
    ApplyGameFunction(50, 0, 1);
    EXPECT_EQ(Ext(1).mapScrollBits, 4u);
    ApplyGameFunction(57, 1, 1);
    EXPECT_EQ(Ext(1).zoomDirection, 1u);
    EXPECT_STREQ(GameFunctionKeyword(47), "NUKE");
    EXPECT_EQ(GameFunctionKeyword(44), nullptr);
    EXPECT_EQ(GameFunctionKeyword(62), nullptr);
}

TEST_F(Functions, InputTicksCountWhole17MsPeriodsAndTheFirstCallGivesNone)
{
    EXPECT_EQ(InputTicks(), 0u);
    g_InputTestMs += 40;
    EXPECT_EQ(InputTicks(), 2u);
    g_InputTestMs += 28;
    EXPECT_EQ(InputTicks(), 2u) << "6 ms carried";
}

TEST_F(Functions, ClearAllControllersOnTheMainThreadWaitsForTheNextPoll)
{
    Key(0x1D, true);
    PollAfter(10);
    ASSERT_EQ(State().buttons, PAD_Z);
    g_MainThreadId.store(plat::CurrentThreadId());
    ClearAllControllers();
    EXPECT_EQ(State().buttons, PAD_Z) << "the main thread leaves the records";
    EXPECT_EQ(ClearAllControllersPending(), 1);
    PollAfter(10);
    EXPECT_EQ(ClearAllControllersPending(), 0);
    EXPECT_EQ(g_KeyDown[0x1D], 0) << "the key states went with the clear";
    g_MainThreadId.store(0);
}

} // namespace
