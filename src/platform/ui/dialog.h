// dialog.h -- modal dialogs built from in-code templates: the controls are made, WM_INITDIALOG
// is sent, the owner is disabled and a message loop runs until EndDialog. Return gives IDOK,
// Escape and the close box IDCANCEL. When the thread has nothing to do the idle hook runs (a UI
// script); without one, or once it has nothing more to do, the dialog ends as IDCANCEL, so
// nothing waits unattended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace plat {

inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;

struct DialogItem {
    std::string className;   // "BUTTON", "EDIT", ... (controls.h)
    std::string text;
    uint32_t style = 0;      // WS_VISIBLE is added
    int32_t x = 0, y = 0, width = 0, height = 0;   // pixels of the dialog's client area
    int32_t id = 0;
};

struct DialogTemplate {
    std::string title;
    int32_t width = 0, height = 0;                 // client size in pixels
    std::vector<DialogItem> items;
};

// The dialog procedure: non-zero when it handled the message. For WM_INITDIALOG the first
// parameter is the first control, the second the caller's parameter.
using DialogProc = intptr_t (*)(Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The least room a dialog keeps from the screen's edges, for a frame round it.
inline constexpr int32_t DIALOG_SCREEN_MARGIN = 12;

// Where a dialog of `size` starts along one axis: centred over its owner (at `ownerAt`, `ownerSize`
// long), pulled back to keep DIALOG_SCREEN_MARGIN from the screen's far edge (`screenAt`,
// `screenSize` long) when the centred place passes it, and never nearer the near edge than the
// margin. The modal dialogs and the desktop's view of them place themselves by it.
int32_t DialogPlaceAxis(int32_t ownerAt, int32_t ownerSize, int32_t size, int32_t screenAt, int32_t screenSize);

// Runs the dialog modally and answers EndDialog's value (-1 when it could not be made). The
// dialog is centred over its owner (over the screen without one) and kept on the screen.
intptr_t DialogBox(const DialogTemplate& dialogTemplate, Window* owner, DialogProc proc,
                   intptr_t initParam = 0);
// Ends a modal dialog with the value; false for a window that is no open modal dialog.
bool EndDialog(Window* dialog, intptr_t result);
// The innermost open modal dialog of the calling thread; null for none.
Window* TopModalDialog();

} // namespace plat
