// mouse.cpp -- the system mouse: its buttons mark game functions, X turns or strafes, Y looks or
// moves, the wheel changes weapons; motion may be averaged over earlier reads.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "input/console.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputhooks.h"
#include "pads/pads.h"
#include "platform/devices/devices.h"

namespace {

namespace dev = plat::dev;

// Size of each axis history ring; a g_CommandLine.mouseAveraging value above this, or below 1,
// turns averaging off rather than being clamped.
constexpr int32_t MAX_AVERAGING = 10;
// In menus, how long a continuous vertical push may run, counted from its last zero or blanked
// read, before one read is blanked.
constexpr uint64_t MENU_STEP_MS = 136;
// Wheel delta per reported step when the device gives no usable granularity of its own; a delta of
// 240 reads as 2, and one of 60 truncates to 0.
constexpr int32_t DEFAULT_GRANULARITY = 120;
// Radians per mouse count at full sensitivity: half a degree, about 0.0087.
constexpr float HALF_DEGREE = 0.5f * 3.14159265358979f / 180.0f;

dev::Mouse* s_Mouse = nullptr;
dev::MouseCaps s_Caps{};
int32_t s_Granularity = DEFAULT_GRANULARITY;
// Counts every failed device read, including those later recovered by reacquiring; only
// MouseResetState clears it.
int32_t s_ReadErrors = 0;
// The last reading, as averaged and possibly zeroed by PollMouseButtons; PollMouseMotion and
// LastMouseReading use it without reading the device again.
MouseReading s_State{};

// Recent rates of one axis, in counts per millisecond, and how many of them are real; cleared
// whenever the motion stops, reverses or the averaging count changes.
struct AxisHistory {
    double rate[MAX_AVERAGING];
    int32_t filled;
    int32_t sign;       // 1 positive, 2 negative, 0 none
};
// Index 0 is X, index 1 is Y.
AxisHistory s_History[2] = {};
// Ring slot shared by both axes, so it advances once per read, after both have been averaged.
int32_t s_NextEntry = 0;
// -1 never equals a valid count, so the first averaged read after a reset clears both histories.
int32_t s_PreviousCount = -1;
uint64_t s_PreviousReadMs = 0;

// Set when a vertical move beyond the threshold pressed a C button; it only matters while outside
// play.
int32_t s_YStepped = 0;
uint64_t s_ZeroYMs = 0;
// Set by SkipNextMouseMotion; the next PollMouseMotion discards its whole reading.
int32_t s_SkipNext = 0;

// Matches the encoding of AxisHistory::sign, so a reversal from 1 to 2 counts as a change of sign.
int32_t SignOf(int32_t v) { return v > 0 ? 1 : (v < 0 ? 2 : 0); }

// One axis through the averaging: the mean rate of the history and this read, over dt.
int32_t Average(AxisHistory& h, int32_t motion, int32_t n, bool countChanged, double dt)
{
    // A rate rather than a count, so reads at uneven intervals are weighed by speed.
    const double v = static_cast<double>(motion) / dt;
    const int32_t sign = SignOf(motion);
    // Stopping, reversing or a new averaging count returns the raw motion unchanged and starts the
    // history over.
    if (motion == 0 || sign != h.sign || countChanged) {
        // A cleared history forgets its rates too, so none enters a later mean.
        std::memset(h.rate, 0, sizeof h.rate);
        h.filled = 0;
        h.sign = sign;
    } else {
        // Sums all n slots; unused ones hold 0, so dividing by filled + 1 instead of n counts only
        // real rates. With n = 3, stored rates 2 and 4, and 9 counts over dt 3 (rate 3): (3 + 2 +
        // 4 + 0) / 3 * 3 = 9.
        double sum = v;
        for (int32_t i = 0; i < n; ++i) {
            sum += h.rate[i];
        }
        // The mean rate turns back into counts over this read's dt; trunc rounds toward zero for
        // both signs.
        motion = static_cast<int32_t>(std::trunc(sum / (h.filled + 1) * dt));
    }
    // The raw rate is stored, not the averaged one, so averaging does not compound from read to
    // read.
    h.rate[s_NextEntry] = v;
    // filled saturates at n.
    h.filled = h.filled + 1 < n ? h.filled + 1 : n;
    return motion;
}

// A held A or B is what lets motion drive the digital stick in PollMouseButtons.
bool PadHoldsAorB(int32_t p) { return (PadGetButtons(p) & (PAD_A | PAD_B)) != 0; }

// The digital stick from the direction of the motion, by octant.
void MotionToDirection(int32_t x, int32_t y, int32_t p)
{
    // m is the slope with y negated, split into bands at 0.5 and 2. For x = 10, y = -10, m = 1
    // lies in (0.5, 2] and sets right and up.
    const float m = -static_cast<float>(y) / static_cast<float>(x);
    // The half-plane picks the bands, since m alone cannot tell (10, -10) from (-10, 10): both
    // give m = 1.
    if (x >= 0) {
        if (m > 2.0f) {
            PadExtSetStickRight(1, p);
            PadExtSetStickUp(0, p);
            PadExtSetStickDown(0, p);
        } else if (m > 0.5f) {
            PadExtSetStickRight(1, p);
            PadExtSetStickUp(1, p);
        } else if (m > -0.5f) {
            PadExtSetStickUp(1, p);
            PadExtSetStickRight(0, p);
            PadExtSetStickLeft(0, p);
        } else if (m > -2.0f) {
            PadExtSetStickUp(1, p);
            PadExtSetStickLeft(1, p);
        } else {
            PadExtSetStickLeft(1, p);
            PadExtSetStickUp(0, p);
            PadExtSetStickDown(0, p);
        }
    } else {
        if (m < -2.0f) {
            PadExtSetStickRight(1, p);
            PadExtSetStickUp(0, p);
            PadExtSetStickDown(0, p);
        } else if (m < -0.5f) {
            PadExtSetStickRight(1, p);
            PadExtSetStickDown(1, p);
        } else if (m < 0.5f) {
            PadExtSetStickDown(1, p);
            PadExtSetStickRight(0, p);
            PadExtSetStickLeft(0, p);
        } else if (m < 2.0f) {
            PadExtSetStickDown(1, p);
            PadExtSetStickLeft(1, p);
        } else {
            PadExtSetStickLeft(1, p);
            PadExtSetStickUp(0, p);
            PadExtSetStickDown(0, p);
        }
    }
}

} // namespace

bool InputMousePresent() { return s_Mouse != nullptr; }

void MouseShutdown()
{
    // Unacquires before releasing; clearing the pointer makes every other function treat the mouse
    // as absent.
    if (s_Mouse != nullptr) {
        dev::MouseUnacquire(s_Mouse);
        dev::MouseRelease(s_Mouse);
        s_Mouse = nullptr;
    }
}

void MouseResetState()
{
    s_State = {};
    for (AxisHistory& h : s_History) {
        h = {};
    }
    s_NextEntry = 0;
    s_PreviousCount = -1;
    // Timestamps restart from now, so the first averaged read measures dt from the reset rather
    // than from an older read.
    s_PreviousReadMs = InputNowMs();
    s_YStepped = 0;
    s_ZeroYMs = InputNowMs();
    s_SkipNext = 0;
    s_ReadErrors = 0;
}

MouseReading LastMouseReading() { return s_State; }

int32_t MouseButtonCount() { return s_Mouse != nullptr ? s_Caps.buttons : 0; }

int32_t MouseAxisCount() { return s_Mouse != nullptr ? s_Caps.axes : 0; }

int32_t CreateMouseDevice(plat::Window* /*window*/)
{
    // Any earlier device is released first, so a second call replaces it.
    MouseShutdown();
    s_Mouse = dev::MouseCreate();
    if (s_Mouse == nullptr) {
        return 0;
    }
    dev::MouseSetExclusive(s_Mouse, g_CommandLine.exclusiveMouse != 0);
    s_Caps = dev::MouseGetCaps(s_Mouse);
    s_Granularity = DEFAULT_GRANULARITY;
    // The device's granularity is used only when it has a third axis and reports a positive value.
    if (s_Caps.axes > 2 && s_Caps.granularity > 0) {
        s_Granularity = s_Caps.granularity;
    }
    MouseResetState();
    // A failed acquire still leaves the device in place, so InputMousePresent is true and
    // MouseAcquire can try again later.
    return dev::MouseAcquire(s_Mouse) == dev::Result::Ok ? 1 : 0;
}

int32_t MouseAcquire()
{
    if (s_Mouse == nullptr) {
        return 0;
    }
    return dev::MouseAcquire(s_Mouse) == dev::Result::Ok ? 1 : 0;
}

int32_t MouseUnacquire()
{
    if (s_Mouse == nullptr) {
        return 0;
    }
    return dev::MouseUnacquire(s_Mouse) == dev::Result::Ok ? 1 : 0;
}

int32_t ReadMouseState()
{
    const int32_t player = g_InputSettings.mousePlayer;
    // A mouse player outside 0..LOCAL_PLAYERS-1 disables reading entirely.
    if (s_Mouse == nullptr || player < 0 || player >= LOCAL_PLAYERS) {
        return 0;
    }
    dev::MouseState raw{};
    for (int32_t tries = 1;; ++tries) {
        const dev::Result r = dev::MouseRead(s_Mouse, &raw);
        if (r == dev::Result::Ok) {
            break;
        }
        s_ReadErrors += 1;
        // Only a lost or unacquired device is reacquired and read again, up to READ_TRIES reads in
        // all; any other failure returns at once and leaves s_State from the previous read.
        if ((r != dev::Result::InputLost && r != dev::Result::NotAcquired) || tries >= READ_TRIES) {
            return 0;
        }
        dev::MouseAcquire(s_Mouse);
    }
    s_State.x = raw.dx;
    s_State.y = raw.dy;
    // The wheel counts in whole steps: with granularity 120, dz = 240 gives 2 and dz = -130 gives
    // -1.
    s_State.wheel = s_Caps.axes > 2 && raw.dz != 0 ? raw.dz / s_Granularity : 0;
    std::memcpy(s_State.buttons, raw.buttons, sizeof s_State.buttons);

    const uint64_t now = InputNowMs();
    const int32_t n = g_CommandLine.mouseAveraging;
    // Outside 1..MAX_AVERAGING the raw deltas pass through; s_PreviousCount still records n, so
    // turning averaging back on starts with cleared histories.
    if (n >= 1 && n <= MAX_AVERAGING) {
        // A read in the same millisecond counts as one, so no rate divides by zero.
        const double dt = now > s_PreviousReadMs ? static_cast<double>(now - s_PreviousReadMs) : 1.0;
        const bool countChanged = n != s_PreviousCount;
        if (countChanged || s_NextEntry >= n) {
            s_NextEntry = 0;
        }
        s_State.x = Average(s_History[0], s_State.x, n, countChanged, dt);
        s_State.y = Average(s_History[1], s_State.y, n, countChanged, dt);
        s_NextEntry = (s_NextEntry + 1) % n;
    }
    s_PreviousCount = n;
    s_PreviousReadMs = now;
    return 1;
}

int32_t PollMouseButtons()
{
    // The device is read only here; PollMouseMotion works on the reading left by this call.
    if (ReadMouseState() == 0) {
        return 0;
    }
    const int32_t p = g_InputSettings.mousePlayer;
    if (s_State.x != 0 || s_State.y != 0) {
        InputNoteInput();
    }
    // With the player flag set and A or B held, motion steers the digital stick instead, needing
    // more than 4 counts on an axis; the motion is zeroed either way, so it neither turns nor
    // looks.
    if (PadExtGetPlayerFlag(p) != 0 && PadHoldsAorB(p)) {
        if (std::abs(s_State.x) > 4 || std::abs(s_State.y) > 4) {
            MotionToDirection(s_State.x, s_State.y, p);
        }
        s_State.x = 0;
        s_State.y = 0;
    }
    const bool outside = InputOutsidePlay();
    // Only four buttons map to functions, matching the four slots AssignMouseButton can set.
    for (int32_t b = 0; b < 4; ++b) {
        if (s_State.buttons[b] == 0) {
            continue;
        }
        int32_t f = g_InputSettings.mouseButtonFunction[b];
        // Outside play the first button acts as start, whatever it is assigned.
        if (b == 0 && outside) {
            f = FUNCTION_START;
        }
        // A function outside 0..GAME_FUNCTIONS-1 leaves the button with no effect.
        if (f >= 0 && f < GAME_FUNCTIONS) {
            g_FunctionPressed[f][p] = 1;
        }
    }
    return 1;
}

int32_t PollMouseMotion()
{
    const int32_t p = g_InputSettings.mousePlayer;
    if (p < 0 || p >= LOCAL_PLAYERS) {
        return 0;
    }
    const uint64_t now = InputNowMs();
    // A skipped poll also clears the menu step state, so the first read after it starts a fresh
    // step.
    if (s_SkipNext != 0) {
        s_SkipNext = 0;
        s_YStepped = 0;
        s_ZeroYMs = now;
        return 1;
    }
    ControllerState& s = g_ControllerStates[p];
    const InputSettingsBlock& set = g_InputSettings;

    if (set.mouseWheelActive != 0 && s_State.wheel != 0) {
        if (PadExtGetPlayerFlag(p) != 0) {
            PadExtSetWeaponCycle(p, s_State.wheel);
        } else {
            // Without the player flag a wheel turn becomes a button for this poll: any positive
            // step holds PAD_A, any negative one PAD_B.
            s.buttons = static_cast<uint16_t>(s.buttons | (s_State.wheel > 0 ? PAD_A : PAD_B));
        }
    }

    if (set.mouseYActive != 0) {
        int32_t y = s_State.y;
        bool look = set.mouseYUse == 1;
        // Function 19 held inverts the configured Y use for this poll; function 18 does the same
        // for X below.
        if (g_FunctionPressed[19][p] != 0) {
            look = !look;
        }
        if (!InputOutsidePlay()) {
            s_YStepped = 0;
            s_ZeroYMs = now;
        } else {
            // Outside play Y always steps like movement, whatever its use.
            look = false;
            if (y == 0) {
                s_ZeroYMs = now;
            }
            // After a step, a push that keeps going is blanked for one read once more than
            // MENU_STEP_MS have passed since the last zero or blanked read. Steady y = 8 after a
            // zero read at t = 0 is blanked at the first read past t = 136, and the timer restarts
            // there.
            if (s_YStepped != 0 && y != 0 && now - s_ZeroYMs > MENU_STEP_MS) {
                s_ZeroYMs = now;
                y = 0;
                s_YStepped = 0;
            }
        }
        if (look) {
            const float vsens = static_cast<float>(g_InputHooks.verticalSensitivity()) / 255.0f;
            // y is negated before scaling: y = 10, mouseLookSign 1 and sensitivity 255 give -10 *
            // 0.0087, about -0.087 rad.
            PadExtAddLook(-static_cast<float>(y * set.mouseLookSign) * vsens * HALF_DEGREE, p, 1);
        } else {
            const int32_t t = set.mouseYMoveThreshold;
            // Motion must exceed the threshold in either direction: with t = 2, y = -6 holds
            // PAD_C_UP and adds -3 to axis 0.
            if (y > t || y < -t) {
                s_YStepped = 1;
                if (y > t) {
                    s.buttons |= PAD_C_DOWN;
                } else {
                    s.buttons |= PAD_C_UP;
                }
                PadExtAddAxis0(static_cast<float>(y) * 0.5f, p, 1);
            }
        }
    }

    if (set.mouseXActive != 0) {
        const int32_t x = s_State.x;
        bool strafe = set.mouseXUse == 1;
        if (g_FunctionPressed[18][p] != 0) {
            strafe = !strafe;
        }
        if (!strafe) {
            if (x != 0) {
                const float hsens = static_cast<float>(g_InputHooks.horizontalSensitivity()) / 255.0f;
                // x = 20 at sensitivity 255 turns about 0.175 rad, ten degrees; at 128 about half
                // that.
                PadExtAddTurn(static_cast<float>(x) * hsens * HALF_DEGREE, p, 1);
            }
        } else {
            const int32_t t = set.mouseXStrafeThreshold;
            // With t = 3, x = -8 adds -4 to axis 3 and holds PAD_C_LEFT; x = 3 does nothing.
            if (x > t || x < -t) {
                PadExtAddAxis3(static_cast<float>(x) * 0.5f, p, 1);
                if (x < -t) {
                    s.buttons |= PAD_C_LEFT;
                } else {
                    s.buttons |= PAD_C_RIGHT;
                }
            }
        }
    }
    return 1;
}

void SkipNextMouseMotion() { s_SkipNext = 1; }

int32_t AssignMouseButton(int32_t button, int32_t function, int32_t set)
{
    // At most four buttons can be assigned: a five-button mouse offers 1..4, and with no device
    // every number is refused.
    const int32_t count = s_Mouse != nullptr ? (s_Caps.buttons < 4 ? s_Caps.buttons : 4) : 0;
    if (button < 1 || button > count) {
        ConsoleReport("INVALID BUTTON NUMBER");
        return 0;
    }
    if (set != 0) {
        // A function outside 0..FUNCTION_NONE is ignored silently; the call still returns 1.
        if (function >= 0 && function <= FUNCTION_NONE) {
            g_InputSettings.mouseButtonFunction[button - 1] = function;
        }
        return 1;
    }
    char number[16];
    char line[64];
    // Without set, the button's current function is only reported.
    std::snprintf(line, sizeof line, "MOUSE BUTTON %d = %s", button,
                  InputFunctionText(g_InputSettings.mouseButtonFunction[button - 1], number, sizeof number));
    ConsoleReport(line);
    return 1;
}

int32_t AssignMouseAxis(int32_t axis, int32_t use)
{
    InputSettingsBlock& s = g_InputSettings;
    if (axis == 1) {
        if (use == USE_TURN || use == USE_STRAFE) {
            // mouseXUse 0 turns and 1 strafes, the values PollMouseMotion compares against.
            s.mouseXUse = use == USE_TURN ? 0 : 1;
            s.mouseXActive = 1;
        } else if (use == USE_NONE) {
            s.mouseXActive = 0;
        } else {
            // Any other use is reported, but the call still returns 1 and the setting stays as it
            // was.
            ConsoleReport("ONLY STRAFE AND TURN MAY BE ASSIGNED TO X AXIS");
        }
        return 1;
    }
    if (axis == 2) {
        if (use == USE_MOVE || use == USE_LOOK) {
            // mouseYUse 0 moves and 1 looks.
            s.mouseYUse = use == USE_MOVE ? 0 : 1;
            s.mouseYActive = 1;
        } else if (use == USE_NONE) {
            s.mouseYActive = 0;
        } else {
            ConsoleReport("ONLY LOOK AND MOVE MAY BE ASSIGNED TO Y AXIS");
        }
        return 1;
    }
    ConsoleReport("INVALID AXIS");
    return 0;
}
