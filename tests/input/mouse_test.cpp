// mouse_test.cpp -- the mouse: averaging, look and turn amounts, menu steps, the wheel, button
// marks and the console's mouse operations.
#include <cmath>

#include "input/console.h"
#include "input_fixture.h"

namespace {

using Mouse = InputTest;

// One read of dx counts of X motion, dt milliseconds after the previous one.
int32_t ReadX(int32_t dx, uint64_t dt)
{
    // Advancing the shared test clock by dt before each feed lets the averaging work on rates,
    // counts per millisecond, rather than on raw counts.
    g_InputTestMs += dt;
    plat::dev::FeedMouseMotion(dx, 0, 0);
    // Each call feeds exactly one motion, so a read must report 1 before its X is taken.
    EXPECT_EQ(ReadMouseState(), 1);
    return LastMouseReading().x;
}

TEST_F(Mouse, AveragingKeepsASteadyMotionAndClearsOnReversalAndOnANewCount)
{
    EXPECT_EQ(ReadX(7, 10), 7) << "n 0: unchanged";

    g_CommandLine.mouseAveraging = 1;
    EXPECT_EQ(ReadX(10, 10), 10);
    EXPECT_EQ(ReadX(10, 10), 10);
    EXPECT_EQ(ReadX(10, 10), 10) << "a steady 10 per 10 ms stays 10";
    // Rates of 1 and 3 counts per ms average to 2, and 2 times the 10 ms since the last read gives
    // 20.
    EXPECT_EQ(ReadX(30, 10), 20) << "the mean of the last rate and this one";
    EXPECT_EQ(ReadX(-10, 10), -10) << "a reversal passes unchanged";

    g_CommandLine.mouseAveraging = 3;
    // Without the clearing, -40 would be averaged with the -10 read under the count of 1.
    EXPECT_EQ(ReadX(-40, 10), -40) << "a new count clears the history";
    EXPECT_EQ(ReadX(-40, 10), -40);
    // Rates of -4, -4 and -1 per ms have a mean of -3, and -3 times 10 ms gives -30.
    EXPECT_EQ(ReadX(-10, 10), -30) << "(-4 -4 -1) / 3 x 10";

    // Two reads in the same millisecond: no division by zero, no NaN.
    const int32_t x = ReadX(-40, 0);
    // The bounds only require a result between zero and the raw -40, leaving the exact value open.
    EXPECT_LT(x, 0);
    EXPECT_GE(x, -40);
}

TEST_F(Mouse, YLooksByHalfDegreesTimesSensitivityAndXTurns)
{
    g_GameState.settings.controls[0].verticalSensitivity = 255;
    g_GameState.settings.controls[0].horizontalSensitivity = 255;
    plat::dev::FeedMouseMotion(20, 10, 0);
    PollAfter(10);
    // Both deltas match half a degree per count at sensitivity 255: Y 10 gives 5 degrees, 0.0873
    // rad, and X 20 gives 10 degrees, 0.1745 rad.
    EXPECT_NEAR(Ext().lookDelta, 0.0873f, 1e-4f) << "Y 10, sign -1, vsens 255";
    EXPECT_EQ(Ext().lookActive, 1u);
    EXPECT_NEAR(Ext().turnDelta, 0.1745f, 1e-4f) << "X 20, hsens 255";
    // Motion used for looking and turning sets no pad buttons.
    EXPECT_EQ(State().buttons, 0);

    // LOOKMOD turns Y to moving: beyond the threshold it presses C down.
    Key(0x35, true);
    plat::dev::FeedMouseMotion(0, 10, 0);
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_C_DOWN);
    EXPECT_FLOAT_EQ(Ext().axis0, 5.0f);
}

TEST_F(Mouse, InAMenuContinuousYStepsAndReadsZeroOnceAfter136Ms)
{
    OutsidePlay();
    // Held motion repeats the same Y of 10 at every poll, so no poll sees motion stop.
    plat::dev::SetMouseHeldMotion(0, 10, 0);
    int32_t pressed = 0;
    int32_t released = 0;
    // Poll i lands (i + 1) x 10 ms in, so i 13 at 140 ms is the first past 136; the release lasts
    // that one poll, giving 15 pressed and 1 released.
    for (int32_t i = 0; i < 16; ++i) {
        PollAfter(10);
        if ((State().buttons & PAD_C_DOWN) != 0) {
            pressed += 1;
        } else {
            released += 1;
            EXPECT_EQ(i, 13) << "the first poll more than 136 ms after the last zero reading";
        }
    }
    EXPECT_EQ(released, 1);
    EXPECT_EQ(pressed, 15);

    // A page opening drops the next motion.
    SkipNextMouseMotion();
    PollAfter(10);
    EXPECT_EQ(State().buttons, 0);
}

TEST_F(Mouse, TheWheelCountsNotchesAndA2AxisMouseHasNone)
{
    // The wheel counts 120 units to a notch, so 240 reads as 2 notches here and -120 as -1 below.
    plat::dev::FeedMouseMotion(0, 0, 240);
    PollAfter(10);
    EXPECT_EQ(LastMouseReading().wheel, 2);
    EXPECT_EQ(State().buttons, PAD_A);
    plat::dev::FeedMouseMotion(0, 0, -120);
    // With the player flag set, the wheel goes to weapon cycling instead of pressing A.
    g_Pads[0].ext.playerFlag = 1;
    PollAfter(10);
    EXPECT_EQ(Ext().weaponCycle, -1);
    EXPECT_EQ(State().buttons, 0);

    plat::dev::SetMouseCaps({2, 2, 0});
    // Recreating the device applies the new caps, after which the same 240 gives no wheel reading.
    CreateMouseDevice(nullptr);
    plat::dev::FeedMouseMotion(0, 0, 240);
    PollAfter(10);
    EXPECT_EQ(LastMouseReading().wheel, 0);
}

TEST_F(Mouse, ButtonsMarkTheirFunctionsAndButtonOneIsStartOutsidePlay)
{
    plat::dev::FeedMouseButton(0, true);
    plat::dev::FeedMouseButton(1, true);
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_Z | PAD_R);
    OutsidePlay();
    // Button 1 becomes START outside play, while button 2 stays R.
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_START | PAD_R);

    g_InputSettings.mousePlayer = -1;
    PollAfter(10);
    EXPECT_EQ(State().buttons, 0) << "the mouse is off";
}

TEST_F(Mouse, ConsoleOperationsReportAndCheckTheirBounds)
{
    plat::dev::SetMouseCaps({3, 2, 120});
    CreateMouseDevice(nullptr);
    // Button numbers count from 1, so with this device 3 is refused with 0, while 2 is accepted.
    EXPECT_EQ(AssignMouseButton(3, FUNCTION_FIRE, 1), 0);
    EXPECT_STREQ(LastConsoleReport(), "INVALID BUTTON NUMBER");
    // An unknown function still returns 1 but leaves button 2, index 1, at JUMP.
    EXPECT_EQ(AssignMouseButton(2, 99, 1), 1);
    EXPECT_EQ(g_InputSettings.mouseButtonFunction[1], FUNCTION_JUMP) << "99 is ignored";
    // A last argument of 0 reports the current function instead of assigning one.
    EXPECT_EQ(AssignMouseButton(2, 0, 0), 1);
    EXPECT_STREQ(LastConsoleReport(), "MOUSE BUTTON 2 = JUMP");
    AssignMouseButton(2, FUNCTION_NONE, 1);
    AssignMouseButton(2, 0, 0);
    EXPECT_STREQ(LastConsoleReport(), "MOUSE BUTTON 2 = UNASSIGNED");
    AssignMouseButton(2, 23, 1);
    AssignMouseButton(2, 0, 0);
    // A function with no name is reported by its number.
    EXPECT_STREQ(LastConsoleReport(), "MOUSE BUTTON 2 = 23");

    EXPECT_EQ(AssignMouseAxis(1, USE_STRAFE), 1);
    EXPECT_EQ(g_InputSettings.mouseXUse, 1);
    // X refuses look, reporting why, yet still returns 1.
    EXPECT_EQ(AssignMouseAxis(1, USE_LOOK), 1);
    EXPECT_STREQ(LastConsoleReport(), "ONLY STRAFE AND TURN MAY BE ASSIGNED TO X AXIS");
    EXPECT_EQ(AssignMouseAxis(2, USE_NONE), 1);
    EXPECT_EQ(g_InputSettings.mouseYActive, 0);
    // Only axes 1 and 2 exist here; 3 returns 0.
    EXPECT_EQ(AssignMouseAxis(3, USE_MOVE), 0);
    EXPECT_STREQ(LastConsoleReport(), "INVALID AXIS");
}

} // namespace
