// inputsetup.h -- the input setup dialogs inside the launcher folder: each runs modally and
// answers 1 when it closed with OK.
#pragma once

#include <cstdint>

namespace plat { struct Window; }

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
