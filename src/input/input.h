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
