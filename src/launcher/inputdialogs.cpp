// inputdialogs.cpp -- the input setup dialogs by dialog number, and the key map they save.
#include "launcher/inputdialogs.h"

#include <cstdio>

#include "launcher/dialogs.h"
#include "launcher/keyconfig.h"
#include "launcher/setupcontrols.h"
#include "launcher/inputsetup.h"
#include "platform/ui/window.h"

namespace {

int32_t RunByNumber(plat::Window* owner, int32_t dialog)
{
    switch (dialog) {
    case DIALOG_KEYBOARD: return RunKeyboardDialog(owner);
    case DIALOG_MOUSE_SETUP: return RunMouseDialog(owner, false);
    case DIALOG_MOUSE_OWNER: return RunMouseDialog(owner, true);
    case DIALOG_SETUP_JOYSTICK: return RunSetupJoystickDialog(owner);
    case DIALOG_CONTROLLER_SETUP: return RunControllerSetupDialog(owner);
    case DIALOG_ASSIGN_BUTTONS: return RunAssignButtonsDialog(owner);
    case DIALOG_ASSIGN_HATS: return RunAssignHatsDialog(owner);
    case DIALOG_AXES: return RunAxisDialog(owner);
    // Unknown numbers show nothing and return -1, so callers can tell them apart from Cancel (0).
    default: return -1;
    }
}

} // namespace

int32_t RunInputSetupDialog(plat::Window* owner, int32_t dialog)
{
    const int32_t answer = RunByNumber(owner, dialog);
    // Only a dialog that actually ran is logged; any answer other than 1 is reported as Cancel.
    if (answer >= 0) {
        char line[64];
        // snprintf cuts the text to fit the 64-byte buffer, and "Setup dialog 117 closed with
        // Cancel\n" fits easily.
        std::snprintf(line, sizeof line, "Setup dialog %d closed with %s\n", dialog, answer == 1 ? "OK" : "Cancel");
        plat::DebugOutput(line);
    }
    return answer;
}

// Writes the current key map to the default path, using the given dialog as the owner of any error
// message.
void SaveDefaultKeyMap(plat::Window* dialog)
{
    // A failed write keeps the old file; the changes stay in force.
    if (WriteKeyConfig(KEY_CONFIG_DEFAULT_PATH) == 0) {
        // A return of 0 from WriteKeyConfig counts as a failed write.
        setup::ShowWriteError(dialog, KEY_CONFIG_DEFAULT_PATH);
    }
}
