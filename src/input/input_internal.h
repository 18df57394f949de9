// input_internal.h -- what the input stages share inside the folder: the play tests, the input
// clock's notes, the text entry's chat flag, the pad script's step and the function names the
// console reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/input.h"

// Gameplay with no menu count: the turn value, the look step and the axes read "in play".
bool InputInPlay();
// Not in play, or any menu page open: the keys and buttons that stand in for START and the
// directions.
bool InputOutsidePlay();
// Notes now as the time of the last device input.
void InputNoteInput();

// A function as the console's bindings report it: its keyword, "UNASSIGNED" for no function, or
// its number written into buffer.
const char* InputFunctionText(int32_t f, char* buffer, size_t size);

void InputSetChatEntry(int32_t on);
bool InputMousePresent();

// Feeds the devices and the scripted pad states from the pad script's lines up to the current
// submitted frame.
void InputScriptStep();
// The scripted local pad states while a pad script runs, else null.
const ControllerState* InputScriptPads();

// Reads of the keyboard or the mouse that found the device lost try to take it back this often.
inline constexpr int32_t READ_TRIES = 10;

// What InitInput and ShutdownInput ask of the keyboard and the mouse.
void KeyboardShutdown();
void MouseShutdown();
void KeyboardResetState();
