// mousedialog.cpp -- Mouse Setup (dialog 136) and its owner-choosing twin (dialog 106): the game
// functions of mouse buttons 1-4, what the axes do, ignored axes, the look direction, the wheel
// and whether (or for whom) the mouse is used.
#include "input/input.h"
#include "launcher/inputdialogs.h"
#include "launcher/keyconfig.h"
#include "launcher/setupcontrols.h"
#include "launcher/inputsetup.h"

namespace {

using namespace setup;

constexpr int32_t ID_X_ROTATE = 1147, ID_X_STRAFE = 1148, ID_Y_MOVE = 1149, ID_Y_LOOK = 1150;
constexpr int32_t ID_IGNORE_X = 1151, ID_IGNORE_Y = 1152, ID_WHEEL = 1156;
constexpr int32_t ID_LOOKS_UP = 1158, ID_LOOKS_DOWN = 1160, ID_DISABLE = 1170;
constexpr int32_t MOUSE_BUTTONS = 4;

// Working copy of the mouse settings. Clicks change only this copy, and it reaches g_InputSettings
// only through StoreState when OK is pressed. The buttonFunction array has no initialiser;
// InitDialog fills it before anything reads it.
struct MouseDialog {
    bool withOwner = false;
    int32_t buttonFunction[MOUSE_BUTTONS];
    int32_t xUse = 0;
    int32_t yUse = 0;
    // 1 means forward looks up. Any other value shows and acts as "forward looks down".
    int32_t lookSign = -1;
    // xActive, yActive and wheelActive hold 1 for used and 0 for ignored; the Ignore boxes show
    // the inverse.
    int32_t xActive = 1;
    int32_t yActive = 1;
    int32_t wheelActive = 1;
    // Seeded from mousePlayer != 0. In dialog 136, a stored owner of 2 therefore opens as
    // disabled, and pressing OK writes it back as -1.
    bool disabled = false;   // dialog 136
    int32_t owner = 0;       // dialog 106: 0..3, -1 none
    // The function picked in the list. A click on a mouse button assigns this value.
    int32_t selectedFunction = FUNCTION_NONE;
};
// The handlers below all dereference this without a check, so it must point at the running
// dialog's state before any message arrives.
MouseDialog* s_Dialog = nullptr;

// The owner radios go three to a row: i % 3 picks the column and i / 3 the row. NONE (i = 4) lands
// at x = 350 + 90 = 440, y = 220 + 22 = 242, next to Player 4.
plat::DialogTemplate MakeTemplate(bool withOwner)
{
    // Two columns of options right of the function list, each wide enough for its longest text.
    Layout layout("Mouse Setup", 700, 420);
    layout.Label("Game Function", 0, 20, 10, 200, 14);
    layout.List(ID_FUNCTION_LIST, 20, 26, 300, 250);
    static const char* const NAMES[MOUSE_BUTTONS] = {"Button1", "Button2", "Button3", "Button4"};
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
        // The four buttons sit 70 pixels apart (x = 340, 410, 480, 550). Each is 64 wide, which
        // leaves 6-pixel gaps.
        layout.Push(NAMES[b], FIRST_BUTTON + b, 340 + 70 * b, 26, 64, 44);
    }
    // RIGHT is LEFT + 175, so a 170-wide column leaves a 5-pixel gap between the two columns.
    constexpr int32_t LEFT = 340, RIGHT = 515, COLUMN = 170;
    layout.Check("rotate left/right", ID_X_ROTATE, LEFT, 86, COLUMN).Check("strafe left/right", ID_X_STRAFE, RIGHT, 86, COLUMN);
    layout.Check("move forward/back", ID_Y_MOVE, LEFT, 108, COLUMN).Check("look up/down", ID_Y_LOOK, RIGHT, 108, COLUMN);
    layout.Check("Ignore X Axis", ID_IGNORE_X, LEFT, 130, COLUMN).Check("Ignore Y Axis", ID_IGNORE_Y, RIGHT, 130, COLUMN);
    layout.Check("forward looks up", ID_LOOKS_UP, LEFT, 152, COLUMN);
    layout.Check("forward looks down", ID_LOOKS_DOWN, RIGHT, 152, COLUMN);
    layout.Check(withOwner ? "use mouse wheel" : "enable wheel weapon select", ID_WHEEL, 340, 174, 280);
    if (withOwner) {
        layout.Group("Owner", 1005, 340, 200, 280, 70);
        static const char* const OWNERS[5] = {"Player 1", "Player 2", "Player 3", "Player 4", "NONE"};
        for (int32_t i = 0; i < 5; ++i) {
            layout.Radio(OWNERS[i], i < 4 ? ID_OWNER_FIRST + i : ID_OWNER_NONE, 350 + 90 * (i % 3), 220 + 22 * (i / 3),
                         85, i == 0);
        }
    } else {
        layout.Check("Disable Mouse", ID_DISABLE, 340, 210, 200);
    }
    layout.CloseButtons(20, 300, true, true);
    return layout.Template();
}

// The check boxes from the working state.
void ShowState(plat::Window* dialog)
{
    // An xUse or yUse other than 0 or 1 leaves both of its boxes unchecked. Each button is
    // repainted so its label follows the working state.
    const MouseDialog& d = *s_Dialog;
    SetCheck(dialog, ID_X_ROTATE, d.xUse == 0);
    SetCheck(dialog, ID_X_STRAFE, d.xUse == 1);
    SetCheck(dialog, ID_Y_MOVE, d.yUse == 0);
    SetCheck(dialog, ID_Y_LOOK, d.yUse == 1);
    SetCheck(dialog, ID_IGNORE_X, d.xActive == 0);
    SetCheck(dialog, ID_IGNORE_Y, d.yActive == 0);
    SetCheck(dialog, ID_LOOKS_UP, d.lookSign == 1);
    SetCheck(dialog, ID_LOOKS_DOWN, d.lookSign != 1);
    SetCheck(dialog, ID_WHEEL, d.wheelActive != 0);
    if (d.withOwner) {
        for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
            SetCheck(dialog, ID_OWNER_FIRST + p, d.owner == p);
        }
        SetCheck(dialog, ID_OWNER_NONE, d.owner < 0);
    } else {
        SetCheck(dialog, ID_DISABLE, d.disabled);
    }
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
        plat::InvalidateRect(Item(dialog, FIRST_BUTTON + b), nullptr);
    }
}

void InitDialog(plat::Window* dialog)
{
    MouseDialog& d = *s_Dialog;
    // Tooltips go on the four mouse buttons only. They are answered in the WM_NOTIFY case with the
    // name of the assigned function.
    CreateTooltips(dialog, {FIRST_BUTTON, FIRST_BUTTON + 1, FIRST_BUTTON + 2, FIRST_BUTTON + 3});
    const InputSettingsBlock& s = g_InputSettings;
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
        d.buttonFunction[b] = s.mouseButtonFunction[b];
    }
    d.xUse = s.mouseXUse;
    d.yUse = s.mouseYUse;
    d.lookSign = s.mouseLookSign;
    d.xActive = s.mouseXActive;
    d.yActive = s.mouseYActive;
    d.wheelActive = s.mouseWheelActive;
    d.disabled = s.mousePlayer != 0;
    d.owner = s.mousePlayer;
    FillFunctionList(dialog);
    d.selectedFunction = SelectedListFunction(dialog);
    // Buttons beyond what the device reports are greyed out. With a three-button mouse, Button4
    // cannot be clicked.
    const int32_t buttons = MouseButtonCount();
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
        Enable(dialog, FIRST_BUTTON + b, b < buttons);
    }
    // The wheel option needs a third axis, so a mouse reporting two axes gets it disabled.
    Enable(dialog, ID_WHEEL, MouseAxisCount() > 2);
    ShowState(dialog);
    ShowCreateDefault(dialog);
    SetBackground(dialog);
    // Every 100 ms the WM_TIMER case repaints the assigned buttons.
    plat::SetTimer(dialog, LABEL_TIMER, 100);
}

// The mouse settings of the live block taken from the working state.
void StoreState(InputSettingsBlock& s)
{
    const MouseDialog& d = *s_Dialog;
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
        s.mouseButtonFunction[b] = d.buttonFunction[b];
    }
    s.mouseXUse = d.xUse;
    s.mouseYUse = d.yUse;
    s.mouseLookSign = d.lookSign;
    s.mouseXActive = d.xActive;
    s.mouseYActive = d.yActive;
    s.mouseWheelActive = d.wheelActive;
    // Dialog 106 stores the chosen owner (0..3 or -1). Dialog 136 stores 0 when enabled and -1
    // when disabled.
    s.mousePlayer = d.withOwner ? d.owner : (d.disabled ? -1 : 0);
}

// The conflict check on the settings as the dialog has them; the live block is left as it was.
void CheckWorkingConflicts(plat::Window* dialog)
{
    // The working values go into the global block for the check, and the copy taken first is put
    // back afterwards. The order matters: restoring before the check would test the old settings.
    const InputSettingsBlock live = g_InputSettings;
    StoreState(g_InputSettings);
    CheckControllerConflicts(dialog);
    g_InputSettings = live;
}

void ClickButton(plat::Window* dialog, int32_t b)
{
    MouseDialog& d = *s_Dialog;
    // Overwriting an assigned button asks first, and "no" leaves it alone. An empty button takes
    // the selected function at once, even FUNCTION_NONE.
    if (d.buttonFunction[b] != FUNCTION_NONE && !AskYesNo(dialog, REASSIGN_QUESTION, "Question")) {
        return;
    }
    d.buttonFunction[b] = d.selectedFunction;
    plat::InvalidateRect(Item(dialog, FIRST_BUTTON + b), nullptr);
}

void Defaults(plat::Window* dialog)
{
    MouseDefaults defaults;
    // When this answers false, the working state is untouched. Defaults changes neither the wheel
    // nor the owner or disabled setting.
    if (!AskAndReadDefaults(dialog, ReadMouseDefaults, MOUSE_DEFAULTS_PATH, &defaults)) {
        return;
    }
    MouseDialog& d = *s_Dialog;
    d.xUse = defaults.xUse;
    d.yUse = defaults.yUse;
    // Only 1 maps to looking up. CreateDefault saves -1 as the byte 255, which reads back here as
    // -1.
    d.lookSign = defaults.lookDirection == 1 ? 1 : -1;
    d.xActive = defaults.xActive != 0 ? 1 : 0;
    d.yActive = defaults.yActive != 0 ? 1 : 0;
    const int32_t buttons = MouseButtonCount();
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
        // Buttons the device lacks get FUNCTION_NONE whatever the defaults file holds. With two
        // buttons, Button3 and Button4 are cleared.
        d.buttonFunction[b] = b < buttons ? defaults.buttonFunction[b] : FUNCTION_NONE;
    }
    ShowState(dialog);
}

void CreateDefault(plat::Window* dialog)
{
    const MouseDialog& d = *s_Dialog;
    MouseDefaults defaults;
    defaults.xUse = static_cast<uint8_t>(d.xUse);
    defaults.yUse = static_cast<uint8_t>(d.yUse);
    defaults.lookDirection = static_cast<uint8_t>(d.lookSign);
    defaults.xActive = static_cast<uint8_t>(d.xActive);
    defaults.yActive = static_cast<uint8_t>(d.yActive);
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
        defaults.buttonFunction[b] = d.buttonFunction[b];
    }
    // A result of 0 is taken as a failed write and reported by path. The dialog state is kept
    // either way.
    if (WriteMouseDefaults(MOUSE_DEFAULTS_PATH, defaults) == 0) {
        ShowWriteError(dialog, MOUSE_DEFAULTS_PATH);
    }
}

// Check boxes and radios; false when the id is none of them.
bool ClickOption(plat::Window* dialog, int32_t id)
{
    MouseDialog& d = *s_Dialog;
    switch (id) {
    case ID_X_ROTATE: d.xUse = 0; break;
    case ID_X_STRAFE: d.xUse = 1; break;
    case ID_Y_MOVE: d.yUse = 0; break;
    case ID_Y_LOOK: d.yUse = 1; break;
    case ID_LOOKS_UP: d.lookSign = 1; break;
    case ID_LOOKS_DOWN: d.lookSign = -1; break;
    // Each click flips the stored 0/1, so the box follows the value through ShowState.
    case ID_IGNORE_X: d.xActive = d.xActive != 0 ? 0 : 1; break;
    case ID_IGNORE_Y: d.yActive = d.yActive != 0 ? 0 : 1; break;
    case ID_WHEEL: d.wheelActive = d.wheelActive != 0 ? 0 : 1; break;
    // This case returns on its own. The conflict check runs only when the mouse is turned back on,
    // and against the working values.
    case ID_DISABLE:
        d.disabled = !d.disabled;
        ShowState(dialog);
        if (!d.disabled) {
            CheckWorkingConflicts(dialog);
        }
        return true;
    case ID_OWNER_NONE: d.owner = -1; break;
    default:
        // Owner radios are recognised by range: ID_OWNER_FIRST + p gives owner p.
        if (id >= ID_OWNER_FIRST && id < ID_OWNER_FIRST + LOCAL_PLAYERS) {
            d.owner = id - ID_OWNER_FIRST;
            break;
        }
        // Unknown ids report false; the WM_COMMAND case ignores the result and answers 1.
        return false;
    }
    ShowState(dialog);
    return true;
}

intptr_t MouseDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case plat::WM_INITDIALOG:
        InitDialog(dialog);
        return 1;
    case plat::WM_TIMER:
        for (int32_t b = 0; b < MOUSE_BUTTONS; ++b) {
            if (s_Dialog->buttonFunction[b] != FUNCTION_NONE) {
                plat::InvalidateRect(Item(dialog, FIRST_BUTTON + b), nullptr);
            }
        }
        return 1;
    case plat::WM_DRAWITEM: {
        // Only assigned buttons get a label. It is drawn highlighted when its function equals the
        // list selection, so changing the selection changes which labels stand out.
        const auto& item = *reinterpret_cast<const plat::DrawItemRecord*>(lParam);
        const int32_t b = item.id - FIRST_BUTTON;
        if (b >= 0 && b < MOUSE_BUTTONS && s_Dialog->buttonFunction[b] != FUNCTION_NONE) {
            const int32_t f = s_Dialog->buttonFunction[b];
            DrawButtonLabel(item, f, f == s_Dialog->selectedFunction);
        }
        return 1;
    }
    case plat::WM_NOTIFY: {
        plat::TooltipTextRequest* request = nullptr;
        const int32_t b = TooltipRequestId(lParam, &request) - FIRST_BUTTON;
        if (b >= 0 && b < MOUSE_BUTTONS) {
            request->text = FunctionName(s_Dialog->buttonFunction[b]);
        }
        return 1;
    }
    case plat::WM_COMMAND: {
        const int32_t id = CommandId(wParam);
        if (id == ID_FUNCTION_LIST) {
            // Other list notifications are ignored, so the selection only updates on a change.
            if (CommandCode(wParam) == plat::LBN_SELCHANGE) {
                s_Dialog->selectedFunction = SelectedListFunction(dialog);
            }
        } else if (id >= FIRST_BUTTON && id < FIRST_BUTTON + MOUSE_BUTTONS) {
            ClickButton(dialog, id - FIRST_BUTTON);
        } else if (id == ID_OK) {
            // The order matters: the settings are stored before the key map is saved and the
            // conflict check runs. That way both of them see the new mouse setup.
            StoreState(g_InputSettings);
            SaveDefaultKeyMap(dialog);
            CheckControllerConflicts(dialog);
            plat::EndDialog(dialog, plat::IDOK);
        } else if (id == ID_CANCEL) {
            // Cancel stores nothing, so the check runs on the live block as it was.
            CheckControllerConflicts(dialog);
            plat::EndDialog(dialog, plat::IDCANCEL);
        } else if (id == ID_DEFAULTS) {
            Defaults(dialog);
        } else if (id == ID_CREATE_DEFAULT) {
            CreateDefault(dialog);
        } else {
            ClickOption(dialog, id);
        }
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

// The state lives on this stack frame for the length of the modal run. The result is whatever
// RunModal answers.
int32_t RunMouseDialog(plat::Window* owner, bool withOwner)
{
    MouseDialog dialog;
    dialog.withOwner = withOwner;
    return RunModal(dialog, s_Dialog, MakeTemplate(withOwner), MouseDialogProc, owner);
}
