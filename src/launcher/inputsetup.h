// inputsetup.h -- the input setup dialogs inside the launcher folder: each runs modally and
// answers 1 when it closed with OK.
#pragma once

#include <cstdint>

namespace plat { struct Window; }

// The owner radio buttons of the mouse and joystick dialogs: the first player's button, and the
// one for no owner (the players' buttons run from the first in order).
inline constexpr int32_t ID_OWNER_FIRST = 1001;
inline constexpr int32_t ID_OWNER_NONE = 1010;
// The timer that refreshes the labels of the keyboard and mouse dialogs.
inline constexpr uintptr_t LABEL_TIMER = 1;

int32_t RunKeyboardDialog(plat::Window* owner);
// Dialog 136, or with withOwner dialog 106 (owner radios instead of "Disable Mouse").
int32_t RunMouseDialog(plat::Window* owner, bool withOwner);
int32_t RunSetupJoystickDialog(plat::Window* owner);
int32_t RunControllerSetupDialog(plat::Window* owner);
int32_t RunAssignButtonsDialog(plat::Window* owner);
int32_t RunAssignHatsDialog(plat::Window* owner);
int32_t RunAxisDialog(plat::Window* owner);

// Writes data\default.key; on failure shows "Unable to write data\default.key." titled "Error".
void SaveDefaultKeyMap(plat::Window* dialog);
