// inputdialogs.h -- the input setup dialogs: Keyboard Setup (104), Mouse Setup (136, and 106 with
// an owner choice), Setup Joystick/Pad (135), Controller Setup (119), Assign Buttons (117),
// Assign Hats (118) and the axis assignments (120); the game-function labels they show and the
// launcher menu's input items.
#pragma once

#include <cstdint>

namespace plat { struct Window; }

inline constexpr int32_t DIALOG_ASSIGN_BUTTONS = 117;
inline constexpr int32_t DIALOG_ASSIGN_HATS = 118;
inline constexpr int32_t DIALOG_AXES = 120;

// Runs one of the input setup dialogs modally: 1 when it closed with OK, else 0; -1 for a dialog
// number that is none of them.
int32_t RunInputSetupDialog(plat::Window* owner, int32_t dialog);

// The joystick the button, hat and axis dialogs edit; -1 for none.
extern int32_t g_SelectedJoystick;

// Short code and display name of each game function 0..61.
struct FunctionLabel {
    const char* code;
    const char* name;
};
inline constexpr int32_t FUNCTION_LABELS = 62;
extern const FunctionLabel g_FunctionLabels[FUNCTION_LABELS];
// The game-function list of the dialogs: row 0 "(none)" (function 62), then one row a function.
inline constexpr int32_t FUNCTION_LIST_ROWS = 54;
int32_t FunctionOfListRow(int32_t row);
