// input.h -- PC input devices and the console language: what the rest of the game uses.
// Provisional: the controller states, the poll and the input ticks stand in here until the input
// subsystem lands; the poll then reads the keyboard, the mouse and the joysticks.
#pragma once

#include <cstdint>

// The emulated controller input of one player: 0-3 local players, 4-35 remote players.
struct ControllerState {
    uint16_t buttons;
    int8_t stickX;      // -80..80, right positive
    int8_t stickY;      // -80..80, up positive
    uint8_t spare[2];
};

inline constexpr int32_t CONTROLLER_STATES = 36;
extern ControllerState g_ControllerStates[CONTROLLER_STATES];

// One input poll: clears the four local states, then (provisional) copies the next scripted set.
void PollInput();

// Whole 17-ms periods since the previous call, the remainder carried; the first call gives 0.
uint32_t InputTicks();

// Provisional: scripts the local states that the following polls copy, four per poll; after the
// last set the polls leave the states clear. Null or 0 ends the script.
void InputScriptPolls(const ControllerState* states, int32_t polls);
// Provisional: forgets the previous call of InputTicks, so the next call gives 0.
void InputTicksReset();

// ---- Game-loop services (provisional) ---------------------------------------------------
// Stand-ins for the input start-up, the launcher's controller clear, the keyboard's ESC report
// and the shadow switch of the console variables; replaced by the input devices, the keyboard
// reader and the console variables when the input subsystem lands.
namespace plat { struct Window; }

// Input start-up: 1 (no device is opened yet).
int32_t InitInput(plat::Window* window, void* instance);
void ShutdownInput();
// From the main thread (launcher activation, back to the game): the main thread never writes the
// game thread's controller states; the next poll, which always clears states 0-3, carries the
// request out.
void ClearAllControllers();
// The keyboard reader's ESC report while a connection error is shown (tests set it).
int32_t InputEscReported();
void InputSetEscReport(int32_t reported);
// Console variable: 0 gives every actor a blob shadow.
extern int32_t g_ProjectedShadowsOn;
// Console variable MAXPAN (0..10000, 600 at start): the distance for full stereo pan.
extern float g_MaxPan;
