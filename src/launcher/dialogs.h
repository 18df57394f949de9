// dialogs.h -- the launcher's setup dialogs, by dialog resource. Each request is recorded; a
// test's script answers it without opening, else the dialogs built so far open (setupdialogs.h
// and the input dialogs of inputdialogs.h) and the others answer "closed without OK".
#pragma once

#include <cstdint>
#include <vector>

namespace plat { struct Window; }

inline constexpr int32_t DIALOG_KEYBOARD = 104;
inline constexpr int32_t DIALOG_MOUSE_OWNER = 106;       // mouse editor with owner choice
inline constexpr int32_t DIALOG_CONTROLLER_SETUP = 119;  // joystick editor with owner choice
inline constexpr int32_t DIALOG_HOST_GAME = 124;
inline constexpr int32_t DIALOG_AUDIO = 126;
inline constexpr int32_t DIALOG_ARENA_WEAPONS = 127;
inline constexpr int32_t DIALOG_VIDEO = 131;
inline constexpr int32_t DIALOG_IP_ADDRESS = 132;
inline constexpr int32_t DIALOG_SETUP_JOYSTICK = 135;
inline constexpr int32_t DIALOG_MOUSE_SETUP = 136;

// Answers 1 when the dialog was closed with OK, else 0.
int32_t RunSetupDialog(plat::Window* owner, int32_t dialog);

struct SetupDialogRecord {
    plat::Window* owner;
    int32_t dialog;
    int32_t answer;
};

// Test hooks: every request is recorded; a script gives the next answers in order.
std::vector<SetupDialogRecord> SetupDialogLog();
void SetupDialogClearLog();
void SetupDialogScript(std::vector<int32_t> answers);
