// pads_test.cpp -- emulated controllers: update and latching, gathering, menu tests, the PC
// extension, the pad lock and the per-player control input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/menus.h"
#include "pads_fixture.h"
#include "player/views.h"
#include "support/cinema_state.h"

namespace {

// One scripted call of PadUpdate: the buttons held, the stick position and the ticks that the
// update covers.
struct Step {
    uint32_t buttons;
    int32_t x;
    int32_t y;
    uint32_t ticks;
};

// Selects which of the pad's five latched masks Latched returns.
enum class Mask { Held, Pressed, Tap, Double, Repeat };

uint32_t Latched(const PadRecord& pad, Mask mask)
{
    switch (mask) {
    case Mask::Held: return pad.latchedHeld;
    case Mask::Pressed: return pad.latchedPressed;
    case Mask::Tap: return pad.latchedTap;
    case Mask::Double: return pad.latchedDouble;
    case Mask::Repeat: return pad.latchedRepeat;
    }
    // This is reached only for a value outside the five enumerators.
    return 0;
}

// n updates of one tick with the buttons held.
void Hold(std::vector<Step>& steps, uint32_t buttons, int32_t n)
{
    // The stick stays centred, so only the button bits change across these steps.
    for (int32_t i = 0; i < n; ++i) steps.push_back({buttons, 0, 0, 1});
}

// Each press is one update holding PAD_A, followed by apart - 1 empty updates, so presses land at
// indices 0, apart, 2*apart and so on. With 4 presses 10 apart, they are at 0, 10, 20 and 30.
std::vector<Step> PressesApart(int32_t presses, int32_t apart)
{
    std::vector<Step> steps;
    for (int32_t p = 0; p < presses; ++p) {
        Hold(steps, PAD_A, 1);
        Hold(steps, 0, apart - 1);
    }
    return steps;
}

// PAD_A is held for heldUpdates one-tick updates, so the release is seen at index heldUpdates. The
// three empty updates after it give the release a step of its own.
std::vector<Step> HeldThenReleased(int32_t heldUpdates)
{
    std::vector<Step> steps;
    Hold(steps, PAD_A, heldUpdates);
    Hold(steps, 0, 3);
    return steps;
}

// One row of the script table: a step list, the latched mask to watch, the bit within it, and the
// step indices where the bit is expected.
struct UpdateCase {
    std::string name;
    std::vector<Step> steps;
    Mask mask;
    uint32_t bit;
    std::vector<int32_t> expectedSteps;   // the updates (= ticks here) after whose latch the bit shows
};

class PadUpdateScript : public PadWorld {};

// Each case starts from a reset pad and latches after every update. A bit therefore shows at step
// i only if that single update produced it, because latching clears the accumulators.
TEST_F(PadUpdateScript, LatchedMasksFollowTheScript)
{
    // Sixty one-tick updates with A held. The table expects the first repeat on the press, then
    // one at 48 ticks, then one every 5 ticks.
    std::vector<Step> held60;
    Hold(held60, PAD_A, 60);
    // The stick threshold lies between 30 and 31 on either axis. A double is expected on the
    // second and fourth presses 10 apart, which shows the third press does not pair with the
    // second.
    const std::vector<UpdateCase> cases = {
        {"x 31 sets stick right", {{0, 31, 0, 1}}, Mask::Held, PAD_STICK_RIGHT, {0}},
        {"x 30 does not", {{0, 30, 0, 1}}, Mask::Held, PAD_STICK_RIGHT, {}},
        {"x -31 sets stick left", {{0, -31, 0, 1}}, Mask::Held, PAD_STICK_LEFT, {0}},
        {"y 31 sets stick up", {{0, 0, 31, 1}}, Mask::Held, PAD_STICK_UP, {0}},
        {"y -31 sets stick down", {{0, 0, -31, 1}}, Mask::Held, PAD_STICK_DOWN, {0}},
        {"held button repeats at 48, 53, 58", held60, Mask::Repeat, PAD_A, {0, 48, 53, 58}},
        {"presses 10 apart pair up", PressesApart(4, 10), Mask::Double, PAD_A, {10, 30}},
        {"presses 30 apart never pair", PressesApart(3, 30), Mask::Double, PAD_A, {}},
        {"release after 10 ticks is a tap", HeldThenReleased(10), Mask::Tap, PAD_A, {10}},
        {"release after 16 ticks is a tap", HeldThenReleased(16), Mask::Tap, PAD_A, {16}},
        {"release after 20 ticks is not", HeldThenReleased(20), Mask::Tap, PAD_A, {}},
        {"a press shows once in pressed", held60, Mask::Pressed, PAD_A, {0}},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, timers and accumulators from the previous case would shift the
        // indices seen in this one.
        PadReset(&g_Pads[0], 0);
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            PadUpdate(&g_Pads[0], s.x, s.y, s.buttons, s.ticks);
            PadLatch(&g_Pads[0]);
            if ((Latched(g_Pads[0], c.mask) & c.bit) != 0) {
                seen.push_back(static_cast<int32_t>(i));
            }
        }
        // An empty expectation means the bit must never show in the whole script.
        EXPECT_EQ(seen, c.expectedSteps);
    }
}

// Both axes are limited to plus or minus 80 when latched. An input of -128 comes out as -80 rather
// than being rejected.
TEST_F(PadUpdateScript, SticksAreClampedAndMinus128IsKept)
{
    PadUpdate(&g_Pads[0], -128, 127, 0, 1);
    PadLatch(&g_Pads[0]);
    EXPECT_EQ(g_Pads[0].latchedStickX, -80);
    EXPECT_EQ(g_Pads[0].latchedStickY, 80);
}

// A single 500-tick update pushes each timer past its limit. sinceLastPress stops at 30, heldTime
// at 255, and the repeat countdown goes below zero. Index 15 is the timer slot the test reads for
// PAD_A.
TEST_F(PadUpdateScript, LongFramesSaturateTheTimers)
{
    PadRecord& pad = g_Pads[0];
    const int32_t bitA = 15;
    PadUpdate(&pad, 0, 0, PAD_A, 500);
    EXPECT_EQ(pad.timers[bitA].sinceLastPress, 30);
    EXPECT_EQ(pad.timers[bitA].heldTime, 255);
    EXPECT_LT(pad.timers[bitA].repeatCountdown, 0);
    // A second long update keeps heldTime at its cap, and the spent countdown puts A into the
    // repeat accumulator.
    PadUpdate(&pad, 0, 0, PAD_A, 500);
    EXPECT_EQ(pad.timers[bitA].heldTime, 255);
    EXPECT_NE(pad.repeatAcc & PAD_A, 0u);
    // A release after the long hold is no tap and re-arms the repeat.
    PadUpdate(&pad, 0, 0, 0, 1);
    EXPECT_EQ(pad.tapAcc & PAD_A, 0u);
    // 48 matches the first repeat delay in the script test.
    EXPECT_EQ(pad.timers[bitA].repeatCountdown, 48);
}

// An update for a pad marked absent changes nothing, so held keeps its reset value.
TEST_F(PadUpdateScript, AbsentPadIgnoresUpdates)
{
    g_Pads[0].present = 0;
    PadUpdate(&g_Pads[0], 50, 0, PAD_A, 1);
    EXPECT_EQ(g_Pads[0].held, 0u);
}

// Two updates are latched at once. latchedHeld shows only the state of the last update, which is
// stick bits with no buttons. Pressed and tap gather across both updates, since A was pressed in
// the first and released in the second.
TEST_F(PadUpdateScript, LatchCopiesAndClearsTheAccumulators)
{
    PadRecord& pad = g_Pads[0];
    PadUpdate(&pad, 40, -50, PAD_A, 1);
    PadUpdate(&pad, 40, -50, 0, 1);
    PadLatch(&pad);
    EXPECT_EQ(pad.latchedHeld, PAD_STICK_RIGHT | PAD_STICK_DOWN);
    EXPECT_EQ(pad.latchedPressed & PAD_A, PAD_A);
    EXPECT_EQ(pad.latchedTap & PAD_A, PAD_A);
    EXPECT_EQ(pad.latchedStickX, 40);
    EXPECT_EQ(pad.latchedStickY, -50);
    EXPECT_EQ(pad.pressedAcc | pad.tapAcc | pad.doubleAcc | pad.repeatAcc, 0u);
    // A latch with no update in between yields empty event masks. The previous-held mask keeps
    // what the first latch held.
    PadLatch(&pad);
    EXPECT_EQ(pad.latchedPressed, 0u);
    EXPECT_EQ(pad.latchedTap, 0u);
    EXPECT_EQ(pad.latchedPreviousHeld, PAD_STICK_RIGHT | PAD_STICK_DOWN);
}

// ---- Gathering ----------------------------------------------------------------------------

class Gathering : public PadWorld {
protected:
    // The polls are laid out as four pads per poll: poll i starts at polls[4 * i], as the tick
    // test writes.
    ControllerState polls[4 * 4] = {};

    // The clock advance sets how many input ticks the gather covers. The tick test shows 17 ms per
    // tick, so the default is one tick.
    void Gather(int32_t advanceMs = 17)
    {
        g_PadTestClockMs += static_cast<uint64_t>(advanceMs);
        GatherControllers(&g_GameState);
    }
};

// The merged record ORs the buttons and stick direction bits of every local pad. It keeps no stick
// position, while pad 0 keeps its own.
TEST_F(Gathering, MergedRecordOrsTheLocalPadsAndKeepsNoStick)
{
    polls[0] = {PAD_A, 60, 0, {}};
    polls[1] = {PAD_B, 0, -60, {}};
    polls[3] = {PAD_Z, 0, 0, {}};
    InputScriptPolls(polls, 1);
    Gather();
    EXPECT_EQ(g_AnyPad.latchedHeld, PAD_A | PAD_B | PAD_Z | PAD_STICK_RIGHT | PAD_STICK_DOWN);
    EXPECT_EQ(g_AnyPad.latchedPressed & 0xFFFF, PAD_A | PAD_B | PAD_Z);
    EXPECT_EQ(g_AnyPad.latchedStickX, 0);
    EXPECT_EQ(g_AnyPad.latchedStickY, 0);
    EXPECT_EQ(g_Pads[0].latchedStickX, 60);
    // PadGetButtons reports the pad's buttons without the stick direction bits that latchedHeld
    // carries for pad 1.
    EXPECT_EQ(PadGetButtons(1), PAD_B);
    // The next poll holds nothing: the merged record follows.
    Gather();
    EXPECT_EQ(g_AnyPad.latchedHeld, 0u);
}

TEST_F(Gathering, NetworkStatesMaskTheLocalButtons)
{
    struct Case {
        const char* name;
        int32_t joining, levelOver, broken, globalMenu, viewMenu;
        uint32_t allowed;
    };
    // In a network game, the allowed mask depends on joining, level over, a broken link, and
    // whether a menu page is open globally or in the player's view.
    const uint32_t cButtons = PAD_C_UP | PAD_C_DOWN | PAD_C_LEFT | PAD_C_RIGHT;
    const Case cases[] = {
        {"playing", 0, 0, 0, 0, 0, 0xFFFF},
        {"joining", 1, 0, 0, 0, 0, PAD_START},
        {"broken", 0, 0, 1, 0, 0, PAD_START},
        {"level change", 0, 1, 0, 0, 0, PAD_START | PAD_Z | PAD_R},
        {"joining, global menu", 1, 0, 0, 1, 0, PAD_START | PAD_Z | cButtons},
        {"level change, view menu", 0, 1, 0, 0, 1, PAD_START | PAD_Z | PAD_R | cButtons},
    };
    // The session flag is set for PadInit, cleared only around PlayersClear, and set again before
    // the player is added to the active list.
    g_NetSessionOpen = 1;
    PadInit();
    MenuPage page{};
    page.state = 2;
    MenuPageList listWithPage{};
    listWithPage.header.head = &page;
    listWithPage.header.tail = &page;
    listWithPage.header.count = 1;
    ViewRecord view = {};
    PlayerRecord player = {};
    player.view = &view;
    PlayerInputBind(&player.input, &g_Pads[0]);
    g_NetSessionOpen = 0;
    PlayersClear(&g_Players);
    g_NetSessionOpen = 1;
    g_Players.players = &player;
    g_Players.count = 1;
    ListPushTail(&g_Players.active, &player);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_NetJoining = c.joining;
        g_NetLevelOver = c.levelOver;
        g_NetConnectionBroken = c.broken;
        // A menu counts as open when its list holds the single page built above, whether that list
        // is global or belongs to the view.
        g_MenuPages = c.globalMenu != 0 ? listWithPage : MenuPageList{};
        view.pages = c.viewMenu != 0 ? listWithPage : MenuPageList{};
        // All sixteen button bits are held, so PadGetButtons shows exactly the mask the current
        // state lets through.
        polls[0] = {0xFFFF, 0, 0, {}};
        InputScriptPolls(polls, 1);
        Gather();
        EXPECT_EQ(PadGetButtons(0), c.allowed);
    }
}

// The joining flag masks buttons only when a network session is open.
TEST_F(Gathering, JoiningOutsideANetworkGameMasksNothing)
{
    g_NetJoining = 1;
    polls[0] = {PAD_A, 0, 0, {}};
    InputScriptPolls(polls, 1);
    Gather();
    EXPECT_EQ(PadGetButtons(0), PAD_A);
}

// Pads 32 to 35 take their state straight from g_ControllerStates. The merged record sees only
// local pad 0, so pad 1's Z never reaches it.
TEST_F(Gathering, RemotePadsUpToTheLastUpdateInANetworkGame)
{
    g_NetSessionOpen = 1;
    PadInit();
    for (int32_t i = 32; i < 36; ++i) {
        g_ControllerStates[i] = {PAD_A, 45, 0, {}};
    }
    polls[0] = {PAD_B, 0, 0, {}};
    polls[1] = {PAD_Z, 0, 0, {}};   // only one local pad in a network game
    InputScriptPolls(polls, 1);
    Gather();
    for (int32_t i = 32; i < 36; ++i) {
        EXPECT_EQ(g_Pads[i].latchedHeld, PAD_A | PAD_STICK_RIGHT) << i;
        EXPECT_EQ(g_Pads[i].latchedPressed & PAD_A, PAD_A) << i;
    }
    EXPECT_EQ(g_AnyPad.latchedHeld, PAD_B);
    // g_ControllerStates is global and not restored by the fixture, so the test clears the entries
    // it set.
    for (int32_t i = 32; i < 36; ++i) {
        g_ControllerStates[i] = {};
    }
}

// With 17 ms per tick, 20*17+5 ms gives 20 ticks and carries 5 ms. The next 12 ms brings the carry
// to 17, which is exactly one more tick.
TEST_F(Gathering, PadsStepByTheInputTicksWithTheRemainderCarried)
{
    for (int32_t i = 0; i < 3; ++i) polls[4 * i] = {PAD_A, 0, 0, {}};
    InputScriptPolls(polls, 3);
    Gather(0);             // first call: 0 ticks
    Gather(20 * 17 + 5);   // 20 ticks, 5 ms kept
    EXPECT_EQ(g_Pads[0].timers[15].heldTime, 20);
    Gather(12);            // 5 + 12 ms: one more tick
    EXPECT_EQ(g_Pads[0].timers[15].heldTime, 21);
}

// ---- Menu tests, extension, lock ----------------------------------------------------------

class PadMenus : public PadWorld {};

// During a cut scene, confirm plays sound 300 on Start, but the start test is silent. Once the
// scene ends, start plays too, so the count reaches 2. With menu sounds off, both tests still
// return 1 but play nothing, and Z satisfies neither.
TEST_F(PadMenus, ConfirmSoundsDuringACutSceneStartDoesNot)
{
    g_AnyPad.latchedPressed = PAD_START;
    CinemaTestPlay(1);
    EXPECT_EQ(PadMenuConfirm(&g_AnyPad), 1);
    EXPECT_EQ(PadMenuStart(&g_AnyPad), 1);
    ASSERT_EQ(MenuSoundPlays(), 1);
    EXPECT_EQ(LastMenuSound(), 300);
    CinemaTestPlay(0);
    EXPECT_EQ(PadMenuStart(&g_AnyPad), 1);
    EXPECT_EQ(MenuSoundPlays(), 2);

    ResetMenuSoundEngine();
    MenuSoundsOff();
    EXPECT_EQ(PadMenuConfirm(&g_AnyPad), 1);
    EXPECT_EQ(PadMenuStart(&g_AnyPad), 1);
    EXPECT_EQ(MenuSoundPlays(), 0);
    MenuSoundsOn();

    g_AnyPad.latchedPressed = PAD_Z;
    EXPECT_EQ(PadMenuConfirm(&g_AnyPad), 0);
    EXPECT_EQ(PadMenuStart(&g_AnyPad), 0);
}

// The directions read the repeat mask, where either the stick or the C buttons count. Each move
// plays sound 301 once, and A moves nothing.
TEST_F(PadMenus, DirectionsReadTheRepeatMask)
{
    struct Case {
        uint32_t repeat;
        int32_t left, right, up, down;
    };
    const Case cases[] = {
        {PAD_STICK_LEFT, 1, 0, 0, 0}, {PAD_C_LEFT, 1, 0, 0, 0}, {PAD_RIGHT, 0, 1, 0, 0},
        {PAD_C_UP, 0, 0, 1, 0},       {PAD_STICK_DOWN, 0, 0, 0, 1}, {PAD_A, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ResetMenuSoundEngine();
        g_AnyPad.latchedRepeat = c.repeat;
        g_AnyPad.latchedPressed = c.repeat;   // pressed alone never moves a menu
        EXPECT_EQ(PadMenuLeft(&g_AnyPad), c.left) << c.repeat;
        EXPECT_EQ(PadMenuRight(&g_AnyPad), c.right) << c.repeat;
        EXPECT_EQ(PadMenuUp(&g_AnyPad), c.up) << c.repeat;
        EXPECT_EQ(PadMenuDown(&g_AnyPad), c.down) << c.repeat;
        const int32_t moves = c.left + c.right + c.up + c.down;
        ASSERT_EQ(MenuSoundPlays(), moves);
        if (moves != 0) {
            EXPECT_EQ(LastMenuSound(), 301);
        }
    }
}

// ClearAll keeps the map scroll, zoom, player flag and net action request, but zeroes the turn,
// look, axis, weapon, centre-view and stick-up inputs.
TEST_F(PadMenus, ClearAllKeepsMapScrollZoomPlayerFlagAndNetAction)
{
    const int32_t pad = 2;
    PadExtSetMapScroll(4, pad);
    PadExtSetZoom(pad, 1);
    g_Pads[pad].ext.playerFlag = 1;
    PadExtRaiseNetAction(pad);
    PadExtAddTurn(0.25f, pad, 1);
    PadExtAddLook(0.5f, pad, 1);
    PadExtAddAxis0(3.0f, pad, 1);
    PadExtSelectWeapon(7, pad);
    PadExtSetWeaponCycle(pad, -1);
    PadExtSetStickUp(1, pad);
    PadExtCentreView(pad);

    PadExtClearAll();
    const PadExtension& ext = g_Pads[pad].ext;
    EXPECT_EQ(ext.mapScrollActive, 1u);
    EXPECT_EQ(ext.mapScrollBits, 4u);
    EXPECT_EQ(ext.zoomRequested, 1u);
    EXPECT_EQ(ext.zoomDirection, 1u);
    EXPECT_EQ(PadExtGetPlayerFlag(pad), 1u);
    EXPECT_EQ(ext.netActionRequest, 1u);
    EXPECT_EQ(ext.turnActive | ext.lookActive | ext.axis0Active | ext.weaponSelectRequested |
                  ext.centreViewRequested | ext.stickUp,
              0u);
    EXPECT_EQ(ext.turnDelta, 0.0f);
    EXPECT_EQ(ext.lookDelta, 0.0f);
    EXPECT_EQ(ext.axis0, 0.0f);
    EXPECT_EQ(ext.weaponIndex, 0);
    EXPECT_EQ(ext.weaponCycle, 0);
}

// Setting stick down clears stick up. Map scroll stays active until every set direction bit is
// cleared, and 0 means centred. AddLook sums its deltas, and the last argument of the latest call
// decides lookActive.
TEST_F(PadMenus, ExtensionWritersKeepTheirRules)
{
    const int32_t pad = 1;
    PadExtSetStickUp(1, pad);
    PadExtSetStickDown(1, pad);
    EXPECT_EQ(g_Pads[pad].ext.stickUp, 0u);
    EXPECT_EQ(g_Pads[pad].ext.stickDown, 1u);
    PadExtSetMapScroll(1, pad);
    PadExtSetMapScroll(8, pad);
    PadExtClearMapScroll(1, pad);
    EXPECT_EQ(g_Pads[pad].ext.mapScrollActive, 1u);
    PadExtClearMapScroll(8, pad);
    EXPECT_EQ(g_Pads[pad].ext.mapScrollActive, 0u);
    PadExtSetMapScroll(0, pad);   // centre: active with no bits
    EXPECT_EQ(g_Pads[pad].ext.mapScrollActive, 1u);
    EXPECT_EQ(g_Pads[pad].ext.mapScrollBits, 0u);
    PadExtAddLook(0.5f, pad, 1);
    PadExtAddLook(0.25f, pad, 0);
    EXPECT_EQ(g_Pads[pad].ext.lookActive, 0u);
    EXPECT_FLOAT_EQ(g_Pads[pad].ext.lookDelta, 0.75f);
    // Only the absence of a failure is tested here, since nothing is asserted afterwards.
    PadExtSetStickUp(1, 99);   // out of range: ignored
}

TEST_F(PadMenus, PadLockSecondTakeFailsUntilReleased)
{
    // The lock is not reentrant: a second take fails even from the same caller until it is
    // released.
    ASSERT_EQ(PadLockAcquire(0), 1);
    EXPECT_EQ(PadLockAcquire(0), 0);
    PadLockRelease();
    EXPECT_EQ(PadLockAcquire(0), 1);
    PadLockRelease();
}

// After watching and tracking, no pak is ever reported inserted, yet a pad always counts as
// connected.
TEST_F(PadMenus, PakWatchingNeverSeesAPak)
{
    PadWatchAllPaks();
    PadTrackPakChanges();
    EXPECT_EQ(PadPakInserted(0), 0);
    EXPECT_EQ(PadTakePakInserted(0), 0);
    EXPECT_EQ(AnyPadConnected(), 1);
    PadUnwatchAllPaks();
}

// ---- Player control input -----------------------------------------------------------------

class ControlInput : public PadWorld {
protected:
    PlayerControlRecord control = {};
    PlayerRecord player = {};

    void SetUp() override
    {
        PadWorld::SetUp();
        // Scheme 1 gives the accumulating look tested below, while scheme 0 makes look follow the
        // stick directly.
        control.controlScheme = 1;
        control.verticalSensitivity = 128;
        player.control = &control;
        PlayerInputBind(&player.input, &g_Pads[0]);
    }

    // This writes the latched values directly, bypassing PadUpdate, so the read sees exactly these
    // numbers.
    void Read(int8_t x, int8_t y, uint32_t held)
    {
        g_Pads[0].latchedStickX = x;
        g_Pads[0].latchedStickY = y;
        g_Pads[0].latchedHeld = held;
        PlayerInputRead(&player.input, &player);
    }
};

// A stick x of 40 gives turn 40/80 = 0.5, and its cubic response is 0.5^3 = 0.125. C-left gives a
// strafe of -1 and C-up a move of 1. The linear response of 0.5 applies only when the linear flag
// and an open session are both set.
TEST_F(ControlInput, TurnResponseIsCubicUnlessNetworkLinear)
{
    Read(40, 0, PAD_C_LEFT | PAD_C_UP);
    EXPECT_FLOAT_EQ(player.input.turn, 0.5f);
    EXPECT_FLOAT_EQ(player.input.turnResponse, 0.125f);
    EXPECT_FLOAT_EQ(player.input.strafeResponse, -1.0f);
    EXPECT_FLOAT_EQ(player.input.moveCopy, 1.0f);
    EXPECT_EQ(player.input.held, PAD_C_LEFT | PAD_C_UP);

    g_NetLinearControl = 1;
    Read(40, 0, 0);
    EXPECT_FLOAT_EQ(player.input.turnResponse, 0.125f);   // outside a network game: still cubic
    g_NetSessionOpen = 1;
    Read(40, 0, 0);
    EXPECT_FLOAT_EQ(player.input.turnResponse, 0.5f);
}

// At 4 frame ticks, a full stick of 80 adds 0.4 per read, so about three reads reach the clamp at
// 1. From -1, twenty recentring reads of 0.1 would overshoot, but the value stops at 0.
TEST_F(ControlInput, LookAccumulatesIsClampedAndRecentres)
{
    g_FrameTicks = 4.0f;
    Read(0, 80, 0);
    EXPECT_FLOAT_EQ(player.input.look, 0.4f);
    for (int32_t i = 0; i < 10; ++i) Read(0, 80, 0);
    EXPECT_FLOAT_EQ(player.input.look, 1.0f);
    for (int32_t i = 0; i < 30; ++i) Read(0, -80, 0);
    EXPECT_FLOAT_EQ(player.input.look, -1.0f);
    // Moving without looking brings the view back 0.1 per frame, never past the centre.
    Read(0, 0, PAD_C_UP);
    EXPECT_FLOAT_EQ(player.input.look, -0.9f);
    for (int32_t i = 0; i < 20; ++i) Read(0, 0, PAD_C_DOWN);
    EXPECT_FLOAT_EQ(player.input.look, 0.0f);
    EXPECT_FLOAT_EQ(player.input.lookCopy, 0.0f);
}

// Here look is simply the stick divided by 80, so -40 gives -0.5, and a centred stick gives 0 at
// once.
TEST_F(ControlInput, FreeLookFollowsTheStick)
{
    control.controlScheme = 0;
    Read(0, -40, 0);
    EXPECT_FLOAT_EQ(player.input.look, -0.5f);
    Read(0, 0, 0);
    EXPECT_FLOAT_EQ(player.input.look, 0.0f);
}

} // namespace
