// controllers.cpp -- the per-poll sequence that fills the four local controller states from the
// keyboard, the mouse and the joysticks, the table of game functions, the 17-ms input ticks and
// the mouse-and-joystick conflict warning.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/requests.h"
#include "input/console.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputhooks.h"
#include "pads/pads.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

ControllerState g_ControllerStates[CONTROLLER_STATES];
int32_t g_FunctionPressed[GAME_FUNCTIONS][LOCAL_PLAYERS];

namespace {

constexpr uint64_t INPUT_TICK_MS = 17;

float s_PollInterval = 0.0f;
uint64_t s_LastPollMs = 0;
bool s_Polled = false;

uint64_t s_LastTicksMs = 0;
bool s_TicksStarted = false;

uint64_t s_LastInputMs = 0;

// Posted by ClearAllControllers on the main thread; the next poll carries it out.
std::atomic<int32_t> s_ClearRequested{0};

const ControllerState* s_ScriptPolls = nullptr;
int32_t s_ScriptPollCount = 0;
int32_t s_ScriptPollNext = 0;

// Button bits of the console's layout.
constexpr uint16_t BUTTON_OF[18] = {0x0800, 0x0400, 0x0100, 0x0200, 0x0020, 0x0010, 0x2000, 0x1000, 0x8000,
                                    0x4000, 0x0008, 0x0004, 0x0001, 0x0002, 0, 0, 0, 0};

bool Held(int32_t function, int32_t player) { return g_FunctionPressed[function][player] != 0; }

void StartChatEntry(int32_t player)
{
    if (g_NetSessionOpen == 0 || !InputInPlay() || *g_InputHooks.consoleIsOpen != 0) {
        return;
    }
    ClearController(player);
    std::strcpy(g_InputHooks.consoleLine, " ");
    InputSetChatEntry(1);
    g_InputHooks.chatRecipientsRebuild();
}

void OpenConsole(int32_t player)
{
    if (!InputInPlay() || ChatEntryActive() != 0) {
        return;
    }
    ClearController(player);
    TextEntryReset();
    g_InputHooks.consoleOpen();
}

// Scripted states merge after the devices: buttons OR-ed, a non-zero scripted stick wins.
void MergeScripted(const ControllerState* states)
{
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        ControllerState& s = g_ControllerStates[p];
        s.buttons = static_cast<uint16_t>(s.buttons | states[p].buttons);
        if (states[p].stickX != 0) {
            s.stickX = states[p].stickX;
        }
        if (states[p].stickY != 0) {
            s.stickY = states[p].stickY;
        }
    }
}

// Game functions by their console keywords (the values the key, button and hat bindings hold).
constexpr int32_t FUNCTION_BACKWARD = 11;     // 0-11: the controller's buttons
constexpr int32_t FUNCTION_STRAFER = 12;
constexpr int32_t FUNCTION_STRAFEL = 13;
constexpr int32_t FUNCTION_LOOKD = 14;
constexpr int32_t FUNCTION_LOOKU = 15;
constexpr int32_t FUNCTION_TURNR = 16;
constexpr int32_t FUNCTION_TURNL = 17;
constexpr int32_t FUNCTION_STRAFEMOD = 18;
constexpr int32_t FUNCTION_CENTERLOOK = 20;
constexpr int32_t FUNCTION_LOOKDC = 21;
constexpr int32_t FUNCTION_LOOKUC = 22;
constexpr int32_t FUNCTION_TUSK = 25;         // 25-48: weapon selection by value - 25
constexpr int32_t FUNCTION_WEAPON_GAP = 44;   // no weapon
constexpr int32_t FUNCTION_FLARE = 48;
constexpr int32_t FUNCTION_PLAYDEAD = 49;
constexpr int32_t FUNCTION_MAPUP = 50;
constexpr int32_t FUNCTION_MAPDOWN = 51;
constexpr int32_t FUNCTION_MAPRIGHT = 52;
constexpr int32_t FUNCTION_MAPLEFT = 53;
constexpr int32_t FUNCTION_MAPCENTER = 54;
constexpr int32_t FUNCTION_ZOOMIN = 57;
constexpr int32_t FUNCTION_ZOOMOUT = 58;

// A function not held: outside play the look functions drop the look, and the map-scroll and zoom
// requests end.
void ReleaseGameFunction(int32_t function, int32_t player, bool inPlay, ControllerState& s)
{
    switch (function) {
    case FUNCTION_LOOKDC:
        if (!inPlay) {
            PadExtAddLook(0.0f, player, 0);
            s.stickY = 0;
        }
        break;
    case FUNCTION_LOOKUC:
        if (!inPlay) {
            s.stickY = 0;
        }
        break;
    case FUNCTION_MAPUP: PadExtClearMapScroll(1, player); break;
    case FUNCTION_MAPDOWN: PadExtClearMapScroll(2, player); break;
    case FUNCTION_MAPRIGHT: PadExtClearMapScroll(4, player); break;
    case FUNCTION_MAPLEFT: PadExtClearMapScroll(8, player); break;
    case FUNCTION_ZOOMIN:
    case FUNCTION_ZOOMOUT:
        if (!Held(FUNCTION_ZOOMIN, player) && !Held(FUNCTION_ZOOMOUT, player)) {
            PadExtClearZoom(player);
        }
        break;
    default: break;
    }
}

// A held strafe, turn or look function: with STRAFEMOD held a strafe also turns the stick and a
// turn also presses the strafe button; LOOKDC and LOOKUC only look in play.
void PressMoveOrLook(int32_t function, int32_t player, bool inPlay, int32_t turn, float look, ControllerState& s)
{
    const bool strafeMod = Held(FUNCTION_STRAFEMOD, player);
    switch (function) {
    case FUNCTION_STRAFER:
        s.buttons |= 0x0001;
        if (strafeMod) {
            s.stickX = static_cast<int8_t>(turn);
        }
        break;
    case FUNCTION_STRAFEL:
        s.buttons |= 0x0002;
        if (strafeMod) {
            s.stickX = static_cast<int8_t>(-turn);
        }
        break;
    case FUNCTION_LOOKD: PadExtAddLook(look, player, 1); break;
    case FUNCTION_LOOKU: PadExtAddLook(-look, player, 1); break;
    case FUNCTION_TURNR:
        s.stickX = static_cast<int8_t>(turn);
        if (strafeMod) {
            s.buttons |= 0x0001;
        }
        break;
    case FUNCTION_TURNL:
        s.stickX = static_cast<int8_t>(-turn);
        if (strafeMod) {
            s.buttons |= 0x0002;
        }
        break;
    case FUNCTION_CENTERLOOK:
        s.stickY = 0;
        PadExtCentreView(player);
        break;
    case FUNCTION_LOOKDC:
        if (inPlay) {
            PadExtAddLook(look, player, 1);
        } else {
            PadExtAddLook(0.0f, player, 0);
            s.stickY = 0;
        }
        break;
    case FUNCTION_LOOKUC:
        if (inPlay) {
            PadExtAddLook(-look, player, 1);
        } else {
            s.stickY = 0;
        }
        break;
    default: break;   // STRAFEMOD and LOOKMOD are modifiers
    }
}

// A held play-dead, map, zoom, chat or console function.
void PressOtherFunction(int32_t function, int32_t player)
{
    switch (function) {
    case FUNCTION_PLAYDEAD: PadExtRaiseNetAction(player); break;
    case FUNCTION_MAPUP: PadExtSetMapScroll(1, player); break;
    case FUNCTION_MAPDOWN: PadExtSetMapScroll(2, player); break;
    case FUNCTION_MAPRIGHT: PadExtSetMapScroll(4, player); break;
    case FUNCTION_MAPLEFT: PadExtSetMapScroll(8, player); break;
    case FUNCTION_MAPCENTER: PadExtSetMapScroll(0, player); break;
    case FUNCTION_ZOOMIN: PadExtSetZoom(player, 1); break;
    case FUNCTION_ZOOMOUT: PadExtSetZoom(player, 0); break;
    case FUNCTION_MESSAGE: StartChatEntry(player); break;
    case FUNCTION_CONSOLE: OpenConsole(player); break;
    default: break;   // 23, 24 and 55, 56: nothing
    }
}

} // namespace

// ---- Shared with the device stages -----------------------------------------------------------

bool InputInPlay() { return g_InputHooks.gameplayMode() != 0 && g_InputHooks.menusOpenCount() == 0; }

bool InputOutsidePlay() { return !InputInPlay() || g_InputHooks.anyMenuOpen() != 0; }

void InputNoteInput() { s_LastInputMs = InputNowMs(); }

uint64_t InputNowMs() { return InputScriptActive() != 0 ? g_FrameClockMs.load() : plat::TickMs(); }

uint64_t InputLastInputTime() { return s_LastInputMs; }

float InputPollInterval() { return s_PollInterval; }

const char* GameFunctionKeyword(int32_t value)
{
    return value >= 0 && value < GAME_FUNCTIONS ? KeywordName(KIND_FUNCTION, value) : nullptr;
}

const char* InputFunctionText(int32_t f, char* buffer, size_t size)
{
    if (f == FUNCTION_NONE) {
        return "UNASSIGNED";
    }
    if (const char* keyword = GameFunctionKeyword(f)) {
        return keyword;
    }
    std::snprintf(buffer, size, "%d", f);
    return buffer;
}

// ---- The poll ---------------------------------------------------------------------------------

void PollInput()
{
    // The interval from the previous complete poll, in minus sixtieths of a second; the first
    // poll has none.
    const uint64_t now = InputNowMs();
    s_PollInterval = s_Polled ? static_cast<float>(static_cast<int64_t>(s_LastPollMs - now)) * 0.06f : 0.0f;
    InputScriptStep();
    if (s_ClearRequested.exchange(0) != 0) {
        for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
            ClearController(p);
        }
    }
    // Nothing is read while the game screen is not shown (the launcher has it, or the window lost
    // the focus); the local controllers keep their last state. The remote players' controllers
    // are no device of this machine: a network game goes on meanwhile, and they follow what their
    // players send.
    if (g_GameScreenActive.load() == 0 || g_LauncherShown.load() != 0) {
        if (g_NetSessionOpen != 0) {
            g_InputHooks.copyRemotePlayerPads();
        }
        return;
    }
    // The pads' PC extension starts empty, with the look input marked active.
    PadExtClearAll();
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        PadExtAddLook(0.0f, p, 1);
    }
    // The controllers and the pressed-functions table start clear; the devices set them again.
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        g_ControllerStates[p].buttons = 0;
        g_ControllerStates[p].stickX = 0;
        g_ControllerStates[p].stickY = 0;
    }
    std::memset(g_FunctionPressed, 0, sizeof g_FunctionPressed);
    // The buttons of every device first, so that the motion below knows which were read.
    const int32_t keyboard = ReadKeyboard();
    int32_t joystick[LOCAL_PLAYERS];
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        joystick[p] = PollJoystickButtons(p);
    }
    const int32_t mouse = PollMouseButtons();
    // The motion of the devices that were read.
    if (keyboard != 0) {
        PollKeyboard();
    }
    if (mouse != 0) {
        PollMouseMotion();
    }
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        if (joystick[p] != 0) {
            PollJoystickAxes(p);
        }
    }
    // Every function of every player, in order: later functions overwrite earlier stick values.
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        for (int32_t f = 0; f < GAME_FUNCTIONS; ++f) {
            ApplyGameFunction(f, Held(f, p) ? 1 : 0, p);
        }
    }
    if (s_ScriptPollNext < s_ScriptPollCount) {
        MergeScripted(s_ScriptPolls + LOCAL_PLAYERS * s_ScriptPollNext);
        s_ScriptPollNext += 1;
    }
    if (const ControllerState* pads = InputScriptPads()) {
        MergeScripted(pads);
    }
    // The remote players' controllers come from their last received buttons and stick.
    if (g_NetSessionOpen != 0) {
        g_InputHooks.copyRemotePlayerPads();
    }
    // Only a complete poll moves the time the next interval is counted from.
    s_LastPollMs = now;
    s_Polled = true;
}

void ApplyGameFunction(int32_t function, int32_t held, int32_t player)
{
    if (function < 0 || function >= FUNCTION_MENU_BACK || player < 0 || player >= LOCAL_PLAYERS) {
        return;
    }
    ControllerState& s = g_ControllerStates[player];
    const bool inPlay = InputInPlay();
    if (held == 0) {
        ReleaseGameFunction(function, player, inPlay, s);
        return;
    }
    if (function <= FUNCTION_BACKWARD) {
        s.buttons = static_cast<uint16_t>(s.buttons | BUTTON_OF[function]);
        return;
    }
    if (function >= FUNCTION_TUSK && function <= FUNCTION_FLARE && function != FUNCTION_WEAPON_GAP) {
        PadExtSelectWeapon(function - FUNCTION_TUSK, player);
        return;
    }
    int32_t turn = static_cast<int8_t>(g_InputSettings.turnSpeed & 0xFF);
    if (!inPlay) {
        turn = g_InputHooks.horizontalSensitivity() < 75 ? 80 : g_InputSettings.turnSpeed;
    }
    const float look = s_PollInterval * g_InputSettings.lookRadians;
    if (function >= FUNCTION_STRAFER && function <= FUNCTION_LOOKUC) {
        PressMoveOrLook(function, player, inPlay, turn, look, s);
    } else {
        PressOtherFunction(function, player);
    }
}

uint32_t InputTicks()
{
    const uint64_t now = InputNowMs();
    if (!s_TicksStarted) {
        s_TicksStarted = true;
        s_LastTicksMs = now;
        return 0;
    }
    const uint64_t elapsed = now - s_LastTicksMs;
    // The remainder stays for the next call: the start moves on by whole ticks only.
    s_LastTicksMs = now - elapsed % INPUT_TICK_MS;
    return static_cast<uint32_t>(elapsed / INPUT_TICK_MS);
}

void InputTicksReset()
{
    s_TicksStarted = false;
    s_LastTicksMs = 0;
    s_Polled = false;
    s_LastPollMs = 0;
    s_PollInterval = 0.0f;
}

void InputScriptPolls(const ControllerState* states, int32_t polls)
{
    s_ScriptPolls = states;
    s_ScriptPollCount = states != nullptr && polls > 0 ? polls : 0;
    s_ScriptPollNext = 0;
}

void ClearController(int32_t player)
{
    if (player < 0 || player >= LOCAL_PLAYERS) {
        return;
    }
    g_ControllerStates[player].buttons = 0;
    g_ControllerStates[player].stickX = 0;
    g_ControllerStates[player].stickY = 0;
    g_InputSettings.playerJoystick[player].analog[0] = 0;
    g_InputSettings.playerJoystick[player].analog[1] = 0;
    if (g_InputSettings.mousePlayer == player) {
        g_InputSettings.reserved6[0] = 0;
        g_InputSettings.reserved6[1] = 0;
    }
    std::memset(g_KeyDown, 0, sizeof g_KeyDown);
}

void ClearAllControllers()
{
    const uint64_t mainThread = g_MainThreadId.load();
    if (mainThread != 0 && plat::CurrentThreadId() == mainThread) {
        // The main thread never writes the game thread's records: the next poll clears them.
        s_ClearRequested.store(1);
        return;
    }
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        ClearController(p);
    }
}

int32_t ClearAllControllersPending() { return s_ClearRequested.load(); }

int32_t CheckControllerConflicts(plat::Window* window)
{
    const int32_t player = g_InputSettings.mousePlayer;
    if (!InputMousePresent() || player < 0 || player >= LOCAL_PLAYERS) {
        return 1;
    }
    const int32_t j = PlayerJoystickIndex(player);
    const DeviceDefinition* def = JoystickDefinition(j);
    if (def == nullptr) {
        return 1;
    }
    std::string text = std::string(JoystickInstanceName(j)) + ":" + JoystickProductName(j) +
                       " and the mouse have both been activated.\nThe following potential conflict(s) exist:";
    bool conflict = false;
    const auto append = [&](const char* line) {
        text += line;
        conflict = true;
    };
    if (g_InputSettings.mouseXActive != 0) {
        if (g_InputSettings.mouseXUse == 1 && def->useMask[USE_STRAFE] != 0) {
            append("\n\tStrafe assigned to axes on both devices");
        }
        if (g_InputSettings.mouseXUse == 0 && def->useMask[USE_TURN] != 0) {
            append("\n\tTurn assigned to axes on both devices");
        }
    }
    if (g_InputSettings.mouseYActive != 0) {
        if (g_InputSettings.mouseYUse == 1 && def->useMask[USE_LOOK] != 0) {
            append("\n\tLook assigned to axes on both devices");
        }
        if (g_InputSettings.mouseYUse == 0 && def->useMask[USE_MOVE] != 0) {
            append("\n\tMove assigned to axes on both devices");
        }
    }
    if (conflict) {
        text += "\nSome axis functions may not work on one of the controllers";
        text += "\n\nYou may want to disable either mouse or joystick control.";
        plat::MessageBox(window, text, "CONTROLLER CONFLICT", plat::MbButtons::Ok, plat::MbIcon::Warning);
    }
    return 1;
}
