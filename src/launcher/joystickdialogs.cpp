// joystickdialogs.cpp -- the controller dialogs: Setup Joystick/Pad (135) and Controller Setup
// (119) choose the joystick and its owner; Assign Buttons (117) and Assign Hats (118) bind game
// functions to its buttons and hat directions, by click or by pressing them; "Create Default"
// writes the joystick's definition as its model's .jdf file. Also the launcher menu's input
// items.
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "base/requests.h"
#include "base/switches.h"
#include "input/input.h"
#include "launcher/inputdialogs.h"
#include "launcher/keyconfig.h"
#include "launcher/pages.h"
#include "launcher/setupcontrols.h"
#include "launcher/inputsetup.h"
#include "platform/ui/menu.h"

// The joystick the controller dialogs are working on, shared with the Assign Buttons and Assign
// Hats dialogs and with "Create Default"; -1 means none.
int32_t g_SelectedJoystick = -1;

namespace {

using namespace setup;

constexpr int32_t ID_CONTROLLERS = 1130;
constexpr int32_t ID_BUTTONS = 1166, ID_HATS = 1167, ID_AXES = 1168;
constexpr uintptr_t LEARN_TIMER = 1;
constexpr uint32_t LEARN_PERIOD_MS = 50;
constexpr const char* NO_JOYSTICK_TEXT =
    "DirectInput reports that no joysticks are currently active or connected\n"
    "Check to insure that the proper drivers for your joystick are installed.";

// A joystick index is usable only from 0 up to JoystickCount() - 1; -1 and stale indices fail this
// test.
bool ValidJoystick(int32_t joystick) { return joystick >= 0 && joystick < JoystickCount(); }

std::string ListText(int32_t joystick)
{
    return std::string(JoystickInstanceName(joystick)) + ":" + JoystickProductName(joystick);
}

// For an invalid index, such as -1 from the "NONE" row, this makes the same SetPlayerJoystick call
// as TakeJoystickFrom, so the player is left without a joystick.
void GiveJoystick(int32_t joystick, int32_t player)
{
    if (ValidJoystick(joystick)) {
        AssignJoystick(joystick, player);
    } else if (JoystickCount() > 0) {
        SetPlayerJoystick(0, player + 1, 0);
    }
}

void TakeJoystickFrom(int32_t player)
{
    // A negative player, such as a previous owner of -1, changes nothing.
    if (player >= 0 && JoystickCount() > 0) {
        SetPlayerJoystick(0, player + 1, 0);
    }
}

void EnableJoystickConfigButtons(plat::Window* dialog, int32_t joystick)
{
    // All three buttons are disabled first, so an invalid joystick leaves them all grey; a valid
    // one enables each only when its caps report at least one such control.
    Enable(dialog, ID_HATS, false);
    Enable(dialog, ID_AXES, false);
    Enable(dialog, ID_BUTTONS, false);
    if (ValidJoystick(joystick)) {
        const JoystickCapsView caps = JoystickCaps(joystick);
        Enable(dialog, ID_HATS, caps.hats > 0);
        Enable(dialog, ID_AXES, caps.axes > 0);
        Enable(dialog, ID_BUTTONS, caps.buttons > 0);
    }
}

// The product name as a file name inside "data": every character but letters, digits, blank,
// '-', '_', '.', '(' and ')' becomes '_'.
std::string DefinitionFileName(const char* product)
{
    // Example: the product "Pad/Pro: X" becomes "Pad_Pro_ X", giving the path data\Pad_Pro_ X.jdf
    // below.
    std::string name = product;
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '-' || c == '_' || c == '.' || c == '(' || c == ')';
        if (!keep) {
            c = '_';
        }
    }
    return name;
}

void CreateJoystickDefault(plat::Window* dialog, int32_t joystick)
{
    if (!ValidJoystick(joystick)) {
        ShowNotice(dialog, "Please select a joystick first!", "Error");
        return;
    }
    const DeviceDefinition* def = JoystickDefinition(joystick);
    char path[1200];
    std::snprintf(path, sizeof path, "%s\\%s%s", "data", DefinitionFileName(def->productName).c_str(), ".jdf");
    if (WriteDeviceDefinitionFile(path, def) == 0) {
        ShowNotice(dialog, "Unable to write joystick default file", "Error");
        return;
    }
    // After the file is written, the in-memory definition list is updated: the slot holding the
    // joystick's matched definition is replaced, or the definition is appended when no match
    // exists.
    const DeviceDefinition* matched = JoystickMatchedDefinition(joystick);
    int32_t index = -1;
    // The loop has no break, so with duplicates the last equal slot is the one replaced.
    for (int32_t i = 0; matched != nullptr && i < DeviceDefinitionCount(); ++i) {
        if (DeviceDefinitionAt(i) == matched) {
            index = i;
        }
    }
    if (index >= 0) {
        ReplaceDeviceDefinition(index, def);
    } else {
        AddDeviceDefinition(def);
    }
}

void OpenSubDialog(plat::Window* dialog, int32_t id)
{
    if (id == ID_BUTTONS) {
        RunAssignButtonsDialog(dialog);
    } else if (id == ID_HATS) {
        RunAssignHatsDialog(dialog);
    } else {
        RunAxisDialog(dialog);
    }
}

void AddListRow(plat::Window* list, const std::string& text)
{
    plat::SendMessage(list, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

// Gives -1 when the list control is absent, otherwise the combo box's current row.
int32_t ComboRow(plat::Window* dialog)
{
    plat::Window* list = Item(dialog, ID_CONTROLLERS);
    return list != nullptr ? static_cast<int32_t>(plat::SendMessage(list, plat::CB_GETCURSEL, 0, 0)) : -1;
}

// ---- Setup Joystick/Pad (135) --------------------------------------------------------------

// The controller list and the configuration buttons that dialogs 135 and 119 share.
Layout ControllerLayout(const char* title, const char* configure, int32_t height)
{
    // Dialogs 135 and 119 differ only in the titles, the height and what the caller adds below
    // this shared part.
    Layout layout(title, 460, height);
    layout.Group("Select Controller", 0, 10, 10, 440, 70);
    layout.Combo(ID_CONTROLLERS, 20, 34, 420, 160);
    layout.Group(configure, 1011, 10, 100, 440, 70);
    layout.Push("Buttons", ID_BUTTONS, 30, 126, 120, 28).Push("Hats", ID_HATS, 170, 126, 120, 28);
    layout.Push("Axes", ID_AXES, 310, 126, 120, 28);
    return layout;
}

// The commands both controller dialogs take alike; false for any other.
bool ControllerCommand(plat::Window* dialog, int32_t id)
{
    if (id == ID_BUTTONS || id == ID_HATS || id == ID_AXES) {
        OpenSubDialog(dialog, id);
    } else if (id == ID_CREATE_DEFAULT) {
        CreateJoystickDefault(dialog, g_SelectedJoystick);
    } else {
        return false;
    }
    return true;
}

plat::DialogTemplate SetupJoystickTemplate()
{
    Layout layout = ControllerLayout("Setup Joystick/Pad", "Configure", 260);
    layout.CloseButtons(10, 200, false, false);
    return layout.Template();
}

void InitSetupJoystick(plat::Window* dialog)
{
    // With no joystick at all, the notice is shown and the dialog ends at once with IDCANCEL, so
    // RunSetupJoystickDialog returns 0.
    if (JoystickCount() == 0) {
        ShowNotice(dialog, NO_JOYSTICK_TEXT, "Error");
        plat::EndDialog(dialog, plat::IDCANCEL);
        return;
    }
    // This dialog serves the first player only: every other player loses its joystick on opening,
    // and again on each selection change.
    for (int32_t player = 1; player < LOCAL_PLAYERS; ++player) {
        TakeJoystickFrom(player);
    }
    plat::Window* list = Item(dialog, ID_CONTROLLERS);
    // Row 0 is "NONE", so row r stands for joystick r - 1.
    AddListRow(list, "NONE");
    for (int32_t j = 0; j < JoystickCount(); ++j) {
        AddListRow(list, ListText(j));
    }
    g_SelectedJoystick = PlayerJoystickIndex(0);
    // Example: if player 0 owns joystick 1, row 2 is selected; if it owns none, row 0 ("NONE").
    plat::SendMessage(list, plat::CB_SETCURSEL, ValidJoystick(g_SelectedJoystick) ? g_SelectedJoystick + 1 : 0, 0);
    EnableJoystickConfigButtons(dialog, g_SelectedJoystick);
    ShowCreateDefault(dialog);
    SetBackground(dialog);
}

intptr_t SetupJoystickProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == plat::WM_INITDIALOG) {
        InitSetupJoystick(dialog);
        return 1;
    }
    if (message != plat::WM_COMMAND) {
        return 0;
    }
    const int32_t id = CommandId(wParam);
    if (ControllerCommand(dialog, id)) {
        return 1;
    }
    if (id == ID_CONTROLLERS) {
        if (CommandCode(wParam) == plat::CBN_SELCHANGE) {
            // Row 0 yields -1, which GiveJoystick turns into taking player 0's joystick away.
            g_SelectedJoystick = ComboRow(dialog) - 1;
            GiveJoystick(g_SelectedJoystick, 0);
            for (int32_t player = 1; player < LOCAL_PLAYERS; ++player) {
                TakeJoystickFrom(player);
            }
            EnableJoystickConfigButtons(dialog, g_SelectedJoystick);
        }
    } else if (id == ID_OK) {
        // Conflicts are checked on both OK and Cancel, but only OK saves the key map.
        CheckControllerConflicts(dialog);
        SaveDefaultKeyMap(dialog);
        plat::EndDialog(dialog, plat::IDOK);
    } else if (id == ID_CANCEL) {
        CheckControllerConflicts(dialog);
        plat::EndDialog(dialog, plat::IDCANCEL);
    }
    return 1;
}

// ---- Controller Setup (119) ----------------------------------------------------------------

int32_t s_PreviousOwner = -1;

// The four player radios get ids ID_OWNER_FIRST + 0 to 3 and "NONE" gets ID_OWNER_NONE, placed 86
// pixels apart from x = 20.
plat::DialogTemplate ControllerSetupTemplate()
{
    Layout layout = ControllerLayout("Controller Setup", "Options", 330);
    layout.Group("Owner", 1005, 10, 180, 440, 70);
    static const char* const OWNERS[5] = {"Player 1", "Player 2", "Player 3", "Player 4", "NONE"};
    for (int32_t i = 0; i < 5; ++i) {
        layout.Radio(OWNERS[i], i < 4 ? ID_OWNER_FIRST + i : ID_OWNER_NONE, 20 + 86 * i, 210, 84, i == 0);
    }
    layout.CloseButtons(10, 270, false, false);
    return layout.Template();
}

// The first player whose joystick index equals joystick, or -1 when none owns it.
int32_t OwnerOf(int32_t joystick)
{
    for (int32_t player = 0; player < LOCAL_PLAYERS; ++player) {
        if (PlayerJoystickIndex(player) == joystick) {
            return player;
        }
    }
    return -1;
}

void SetOwnerRadios(plat::Window* dialog, int32_t owner)
{
    // Exactly one radio ends up checked: the owner's, or "NONE" when owner is negative.
    for (int32_t player = 0; player < LOCAL_PLAYERS; ++player) {
        SetCheck(dialog, ID_OWNER_FIRST + player, owner == player);
    }
    SetCheck(dialog, ID_OWNER_NONE, owner < 0);
}

// The owner radio for player (-1 "NONE"): true when the change was accepted.
bool ConfirmJoystickOwner(plat::Window* dialog, int32_t joystick, int32_t player)
{
    // If the player already owns a different valid joystick, the change is confirmed first; a
    // refusal restores the radios to s_PreviousOwner and changes nothing else.
    if (player >= 0) {
        const int32_t owned = PlayerJoystickIndex(player);
        if (ValidJoystick(owned) && owned != joystick) {
            char text[4400];
            std::snprintf(text, sizeof text, "Player %d is currently owns %s:%s,\nPress OK to change to %s:%s\n",
                          player + 1, JoystickInstanceName(owned), JoystickProductName(owned),
                          JoystickInstanceName(joystick), JoystickProductName(joystick));
            if (!AskOkCancel(dialog, text, "Notice")) {
                SetOwnerRadios(dialog, s_PreviousOwner);
                return false;
            }
        }
        GiveJoystick(joystick, player);
    }
    // Example: joystick 2 owned by player 0, "Player 2" clicked: joystick 2 goes to player 1, then
    // player 0's joystick is taken away and s_PreviousOwner becomes 1. Choosing "NONE" only takes
    // it from the previous owner.
    if (player != s_PreviousOwner) {
        TakeJoystickFrom(s_PreviousOwner);
        s_PreviousOwner = player;
    }
    return true;
}

void ShowControllerOwner(plat::Window* dialog)
{
    // After the list selection changes, the owner is found again and re-assigned, and the radios
    // and s_PreviousOwner follow it, so later owner clicks compare against this joystick's owner.
    const int32_t owner = OwnerOf(g_SelectedJoystick);
    if (owner >= 0) {
        AssignJoystick(g_SelectedJoystick, owner);
    }
    SetOwnerRadios(dialog, owner);
    s_PreviousOwner = owner;
    EnableJoystickConfigButtons(dialog, g_SelectedJoystick);
}

void InitControllerSetup(plat::Window* dialog)
{
    if (JoystickCount() == 0) {
        ShowNotice(dialog, NO_JOYSTICK_TEXT, "Error");
        plat::EndDialog(dialog, plat::IDCANCEL);
        return;
    }
    plat::Window* list = Item(dialog, ID_CONTROLLERS);
    // Unlike dialog 135 there is no "NONE" row, so row numbers equal joystick indices.
    for (int32_t j = 0; j < JoystickCount(); ++j) {
        AddListRow(list, ListText(j));
    }
    // Falls back to joystick 0 when player 0 owns no valid joystick; the list is non-empty because
    // of the count check above.
    g_SelectedJoystick = ValidJoystick(PlayerJoystickIndex(0)) ? PlayerJoystickIndex(0) : 0;
    plat::SendMessage(list, plat::CB_SETCURSEL, g_SelectedJoystick, 0);
    const int32_t owner = OwnerOf(g_SelectedJoystick);
    SetOwnerRadios(dialog, owner);
    s_PreviousOwner = owner;
    EnableJoystickConfigButtons(dialog, g_SelectedJoystick);
    ShowCreateDefault(dialog);
    SetBackground(dialog);
}

intptr_t ControllerSetupProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == plat::WM_INITDIALOG) {
        InitControllerSetup(dialog);
        return 1;
    }
    if (message != plat::WM_COMMAND) {
        return 0;
    }
    const int32_t id = CommandId(wParam);
    if (ControllerCommand(dialog, id)) {
        return 1;
    }
    if (id == ID_CONTROLLERS) {
        if (CommandCode(wParam) == plat::CBN_SELCHANGE) {
            g_SelectedJoystick = ComboRow(dialog);
            ShowControllerOwner(dialog);
        }
    } else if (id >= ID_OWNER_FIRST && id < ID_OWNER_FIRST + LOCAL_PLAYERS) {
        ConfirmJoystickOwner(dialog, g_SelectedJoystick, id - ID_OWNER_FIRST);
    } else if (id == ID_OWNER_NONE) {
        ConfirmJoystickOwner(dialog, g_SelectedJoystick, -1);
    } else if (id == ID_OK) {
        SaveDefaultKeyMap(dialog);
        plat::EndDialog(dialog, plat::IDOK);
    } else if (id == ID_CANCEL) {
        plat::EndDialog(dialog, plat::IDCANCEL);
    }
    return 1;
}

// ---- Assign Buttons (117) and Assign Hats (118) ----------------------------------------------

struct AssignDialog {
    // State of one Assign Buttons or Assign Hats session, reached through s_Assign while the modal
    // dialog runs.
    bool hats = false;
    int32_t count = 0;              // controls: 32 buttons or 16 hat directions
    // The functions being edited, one per control; they reach the joystick's definition only on
    // OK.
    int32_t work[32];               // hats in control order: up, left, down, right
    // Which controls are lit by the learn timer; LearnGroup turns them off once released.
    bool highlighted[32] = {};
    // True when the selected joystick had a definition at opening; without one nothing is learned
    // or drawn.
    bool valid = false;
    // Set when a press has been learned; learning pauses until AnyPressed reports every control
    // released.
    bool latch = false;
    // Counts timer ticks so bound buttons are repainted every second tick.
    int32_t ticks = 0;
    int32_t selectedFunction = FUNCTION_NONE;
};
AssignDialog* s_Assign = nullptr;

// A hat's control order (up, left, down, right) against the definition's (up, right, down, left).
constexpr int32_t HAT_STORED_INDEX[4] = {0, 3, 2, 1};

// The function list, the help lines and the closing buttons that dialogs 117 and 118 share,
// below the controls each lays out itself.
plat::DialogTemplate AssignTemplate(Layout& layout)
{
    // Label, list and help lines sit to the right of and below the controls, whose area each
    // caller lays out first.
    layout.Label("Game Function", 0, 450, 10, 200, 14);
    layout.List(ID_FUNCTION_LIST, 450, 26, 250, 200);
    layout.Label("Select a Game Function and click ", 0, 20, 240, 400, 14);
    layout.Label("a button to assign a function", 0, 20, 256, 400, 14);
    layout.Label("Select (none) and a click button", 0, 20, 276, 400, 14);
    layout.Label("to remove a key assignment", 0, 20, 292, 400, 14);
    layout.CloseButtons(20, 360, true, true, false);
    return layout.Template();
}

plat::DialogTemplate AssignButtonsTemplate()
{
    Layout layout("Assign Buttons", 720, 420);
    // Eight buttons per row, four rows: button b sits in column b % 8, row b / 8, so button 10 (b
    // = 9) is at x 72, y 70.
    for (int32_t b = 0; b < 32; ++b) {
        // Static storage keeps each label's text alive after this function returns, since Push
        // receives only a pointer.
        static char labels[32][3];
        std::snprintf(labels[b], sizeof labels[b], "%d", b + 1);
        layout.Push(labels[b], FIRST_BUTTON + b, 20 + 52 * (b % 8), 20 + 50 * (b / 8), 48, 46);
    }
    return AssignTemplate(layout);
}

plat::DialogTemplate AssignHatsTemplate()
{
    Layout layout("Assign Hats", 720, 420);
    static const int32_t GROUPS[4] = {1162, 1163, 1124, 1125};
    static const char* const NAMES[4] = {"Hat 1", "Hat 2", "Hat 3", "Hat 4"};
    for (int32_t h = 0; h < 4; ++h) {
        const int32_t x = 10 + 105 * h, y = 10;
        layout.Group(NAMES[h], GROUPS[h], x, y, 100, 160);
        // Each hat's four buttons take ids FIRST_BUTTON + 4h + 0 to 3 in the order N, W, S, E,
        // matching the control order up, left, down, right.
        const int32_t id = FIRST_BUTTON + 4 * h;
        layout.Push(" N", id, x + 30, y + 20, 40, 44).Push("W", id + 1, x + 4, y + 66, 40, 44);
        layout.Push("S", id + 2, x + 30, y + 112, 40, 44).Push("E", id + 3, x + 56, y + 66, 40, 44);
    }
    return AssignTemplate(layout);
}

void LoadWork(AssignDialog& d, const DeviceDefinition& def)
{
    for (int32_t i = 0; i < d.count; ++i) {
        // Hat controls map through HAT_STORED_INDEX: control 5 is hat 1, control 1 (left), read
        // from hatFunction[1][3].
        d.work[i] = d.hats ? def.hatFunction[i / 4][HAT_STORED_INDEX[i % 4]] : def.buttonFunction[i];
    }
}

void StoreWork(const AssignDialog& d, DeviceDefinition& def)
{
    for (int32_t i = 0; i < d.count; ++i) {
        if (d.hats) {
            def.hatFunction[i / 4][HAT_STORED_INDEX[i % 4]] = d.work[i];
        } else {
            def.buttonFunction[i] = d.work[i];
        }
    }
}

void InitAssign(plat::Window* dialog)
{
    AssignDialog& d = *s_Assign;
    std::vector<int32_t> ids;
    // Every control starts unbound, so with no definition the dialog shows no bindings.
    for (int32_t i = 0; i < d.count; ++i) {
        ids.push_back(FIRST_BUTTON + i);
        d.work[i] = FUNCTION_NONE;
    }
    CreateTooltips(dialog, ids);
    const DeviceDefinition* def = JoystickDefinition(g_SelectedJoystick);
    d.valid = def != nullptr;
    if (d.valid) {
        LoadWork(d, *def);
        FillFunctionList(dialog);
        d.selectedFunction = SelectedListFunction(dialog);
        const JoystickCapsView caps = JoystickCaps(g_SelectedJoystick);
        // Controls beyond what the joystick reports are disabled: with 2 hats, controls 8 to 15;
        // with 12 buttons, 12 to 31.
        const int32_t usable = d.hats ? 4 * caps.hats : caps.buttons;
        for (int32_t i = usable; i < d.count; ++i) {
            Enable(dialog, FIRST_BUTTON + i, false);
        }
        Enable(dialog, ID_DEFAULTS, true);
        // The learn timer starts only with a definition, so LearnTick never polls a joystick
        // without one.
        plat::SetTimer(dialog, LEARN_TIMER, LEARN_PERIOD_MS);
    }
    SetBackground(dialog);
}

void AssignControl(plat::Window* dialog, int32_t i)
{
    AssignDialog& d = *s_Assign;
    // Overwriting a bound control asks first; a refusal keeps the old binding.
    if (d.work[i] != FUNCTION_NONE && !AskYesNo(dialog, REASSIGN_QUESTION, "Question")) {
        return;
    }
    d.work[i] = d.selectedFunction;
    plat::InvalidateRect(dialog, nullptr);
    plat::InvalidateRect(Item(dialog, FIRST_BUTTON + i), nullptr);
}

void Highlight(plat::Window* dialog, int32_t i, bool on)
{
    s_Assign->highlighted[i] = on;
    if (plat::Window* button = Item(dialog, FIRST_BUTTON + i)) {
        // BM_SETSTATE shows the button pushed while the joystick control is held.
        plat::SendMessage(button, plat::BM_SETSTATE, on ? 1 : 0, 0);
    }
}

// The control a hat value presses (0 up, 9000 right, 18000 down, 27000 left), else -1.
int32_t HatControl(uint32_t value)
{
    switch (value) {
    case 0: return 0;
    case 9000: return 3;
    case 18000: return 2;
    case 27000: return 1;
    default: return -1;
    }
}

bool AnyPressed(int32_t joystick)
{
    // With hats only the first four hats are read; with buttons all 32.
    for (int32_t i = 0; i < 32; ++i) {
        if (s_Assign->hats ? (i < 4 && HatControl(JoystickHatValue(joystick, i)) >= 0)
                           : JoystickButtonHeld(joystick, i) != 0) {
            return true;
        }
    }
    return false;
}

// One group of controls (a button, or a hat's four directions) read by the learn timer: the
// pressed control (-1 none) lights up, takes the selected function and latches the dialog until
// every control is released; with none pressed, the group's lit controls go dark.
void LearnGroup(plat::Window* dialog, int32_t first, int32_t count, int32_t pressed)
{
    // Returns right after the assignment, so the pressed group's other controls keep their state
    // this tick.
    if (pressed >= 0) {
        s_Assign->latch = true;
        Highlight(dialog, pressed, true);
        AssignControl(dialog, pressed);
        return;
    }
    for (int32_t c = first; c < first + count; ++c) {
        if (s_Assign->highlighted[c]) {
            Highlight(dialog, c, false);
        }
    }
}

void LearnTick(plat::Window* dialog)
{
    AssignDialog& d = *s_Assign;
    d.ticks += 1;
    // At the 50 ms period this repaints bound buttons every 100 ms.
    if (d.ticks % 2 == 0) {
        for (int32_t i = 0; i < d.count; ++i) {
            if (d.work[i] != FUNCTION_NONE) {
                plat::InvalidateRect(Item(dialog, FIRST_BUTTON + i), nullptr);
            }
        }
    }
    if (!d.valid) {
        return;
    }
    const int32_t joystick = g_SelectedJoystick;
    PollJoystick(joystick);
    // While latched, nothing is learned; the latch clears on the first tick with everything
    // released, and learning resumes on the next tick.
    if (d.latch) {
        d.latch = AnyPressed(joystick);
        return;
    }
    if (d.hats) {
        for (int32_t h = 0; h < 4; ++h) {
            const int32_t control = HatControl(JoystickHatValue(joystick, h));
            // Example: hat 2 reading 27000 gives control 1 (left), so control 9 is pressed; a
            // centred hat passes -1 and dims its lit directions.
            LearnGroup(dialog, 4 * h, 4, control >= 0 ? 4 * h + control : -1);
        }
    } else {
        for (int32_t b = 0; b < 32; ++b) {
            LearnGroup(dialog, b, 1, JoystickButtonHeld(joystick, b) != 0 ? b : -1);
        }
    }
}

void AssignDefaults(plat::Window* dialog)
{
    AssignDialog& d = *s_Assign;
    if (!AskYesNo(dialog, RESET_KEYS_QUESTION, "Question")) {
        return;
    }
    // The matched definition is used as it stands; otherwise a copy of the joystick's definition
    // gets generated defaults for its caps. Only work changes; the definition is written only on
    // OK.
    if (const DeviceDefinition* matched = JoystickMatchedDefinition(g_SelectedJoystick)) {
        LoadWork(d, *matched);
    } else if (d.valid) {
        DeviceDefinition def = *JoystickDefinition(g_SelectedJoystick);
        const JoystickCapsView caps = JoystickCaps(g_SelectedJoystick);
        if (d.hats) {
            DefaultJoystickHats(&def, caps);
        } else {
            DefaultJoystickButtons(&def, caps);
        }
        LoadWork(d, def);
    }
    plat::InvalidateRect(dialog, nullptr);
}

intptr_t AssignProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    AssignDialog& d = *s_Assign;
    switch (message) {
    case plat::WM_INITDIALOG:
        InitAssign(dialog);
        return 1;
    case plat::WM_TIMER:
        LearnTick(dialog);
        return 1;
    case plat::WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const plat::DrawItemRecord*>(lParam);
        const int32_t i = item.id - FIRST_BUTTON;
        // Only bound controls get a label, and it is drawn highlighted when its function is the
        // one selected in the list.
        if (d.valid && i >= 0 && i < d.count && d.work[i] != FUNCTION_NONE) {
            DrawButtonLabel(item, d.work[i], d.work[i] == d.selectedFunction);
        }
        return 1;
    }
    case plat::WM_NOTIFY: {
        plat::TooltipTextRequest* request = nullptr;
        const int32_t i = TooltipRequestId(lParam, &request) - FIRST_BUTTON;
        // Tooltips name the control's current function, including unbound controls.
        if (i >= 0 && i < d.count) {
            request->text = FunctionName(d.work[i]);
        }
        return 1;
    }
    case plat::WM_COMMAND: {
        const int32_t id = CommandId(wParam);
        if (id == ID_FUNCTION_LIST) {
            if (CommandCode(wParam) == plat::LBN_SELCHANGE) {
                d.selectedFunction = SelectedListFunction(dialog);
            }
        } else if (id >= FIRST_BUTTON && id < FIRST_BUTTON + d.count) {
            AssignControl(dialog, id - FIRST_BUTTON);
        } else if (id == ID_OK) {
            // OK copies work into the joystick's definition and saves the key map; Cancel discards
            // work.
            if (DeviceDefinition* def = JoystickDefinition(g_SelectedJoystick)) {
                StoreWork(d, *def);
                SaveDefaultKeyMap(dialog);
            }
            plat::EndDialog(dialog, plat::IDOK);
        } else if (id == ID_CANCEL) {
            plat::EndDialog(dialog, plat::IDCANCEL);
        } else if (id == ID_DEFAULTS) {
            AssignDefaults(dialog);
        }
        return 1;
    }
    default:
        return 0;
    }
}

int32_t RunAssign(plat::Window* owner, bool hats)
{
    AssignDialog dialog;
    dialog.hats = hats;
    // Hats use 16 controls (four hats of four directions), buttons 32; both fit the 32-entry
    // arrays.
    dialog.count = hats ? 16 : 32;
    // The state lives on this stack frame for the modal run and is passed with s_Assign, through
    // which AssignProc and its helpers reach it.
    return RunModal(dialog, s_Assign, hats ? AssignHatsTemplate() : AssignButtonsTemplate(), AssignProc, owner);
}

} // namespace

int32_t RunSetupJoystickDialog(plat::Window* owner)
{
    return plat::DialogBox(SetupJoystickTemplate(), owner, SetupJoystickProc) == plat::IDOK ? 1 : 0;
}

int32_t RunControllerSetupDialog(plat::Window* owner)
{
    return plat::DialogBox(ControllerSetupTemplate(), owner, ControllerSetupProc) == plat::IDOK ? 1 : 0;
}

int32_t RunAssignButtonsDialog(plat::Window* owner) { return RunAssign(owner, false); }

int32_t RunAssignHatsDialog(plat::Window* owner) { return RunAssign(owner, true); }

namespace {

// Greys the device items the machine lacks and checks the sound items in use.
void MarkControlMenuItems(plat::Menu* menu)
{
    if (JoystickCount() == 0) {
        plat::EnableMenuItem(menu, 40005, plat::MF_GRAYED);
    }
    if (MouseButtonCount() == 0) {
        plat::EnableMenuItem(menu, 40006, plat::MF_GRAYED);
    }
    const bool stereo = g_CommandLine.stereo != 0;
    // Each pair of items is checked as alternatives: exactly one of 40018 and 40014, and one of
    // 40020 and 40021.
    plat::CheckMenuItem(menu, 40018, stereo ? plat::MF_CHECKED : plat::MF_UNCHECKED);
    plat::CheckMenuItem(menu, 40014, stereo ? plat::MF_UNCHECKED : plat::MF_CHECKED);
    const bool rate11 = g_EffectsSampleRate == 11025;
    plat::CheckMenuItem(menu, 40020, rate11 ? plat::MF_CHECKED : plat::MF_UNCHECKED);
    plat::CheckMenuItem(menu, 40021, rate11 ? plat::MF_UNCHECKED : plat::MF_CHECKED);
}

} // namespace

void UpdateControlMenuItems(plat::Window*)
{
    // Menu items are marked only when the launcher menu bar exists; the launcher request is made
    // either way.
    if (plat::Menu* menu = g_LauncherMenuBar) {
        MarkControlMenuItems(menu);
    }
    // The launcher is asked for; the request only acts once a game runs full screen.
    RequestShowLauncher();
}
