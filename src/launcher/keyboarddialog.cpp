// keyboarddialog.cpp -- Keyboard Setup (dialog 104): game functions bound to keys by clicking key
// buttons laid out as a keyboard and a numeric keypad; each bound key shows its function's short
// code in its player's colours.
#include <cstring>

#include "input/input.h"
#include "launcher/inputdialogs.h"
#include "launcher/keyconfig.h"
#include "launcher/pages.h"
#include "launcher/setupcontrols.h"
#include "launcher/inputsetup.h"

namespace {

using namespace setup;

constexpr int32_t ID_SYSTEM_KEYS = 1169;
// The scan code of the "`" key in ROW_NUMBERS; its button is disabled at opening.
constexpr int32_t DISABLED_KEY = 0x29;
constexpr uint32_t LABEL_PERIOD_MS = 100;

// A key button: scan code, resource label and width in tenths of a key.
struct Key {
    // Used both as the index into the key arrays and as the offset of the button id from
    // FIRST_BUTTON.
    uint8_t scan;
    const char* label;
    int32_t tenths;
};
struct KeyRow {
    int32_t x;   // left of the row in tenths of a key
    int32_t y;   // row
    const Key* keys;
    int32_t count;
};

constexpr Key ROW_NUMBERS[] = {{0x29, "`", 10},  {0x02, "1", 10}, {0x03, "2", 10}, {0x04, "3", 10}, {0x05, "4", 10},
                               {0x06, "5", 10},  {0x07, "6", 10}, {0x08, "7", 10}, {0x09, "8", 10}, {0x0A, "9", 10},
                               {0x0B, "0", 10},  {0x0C, "-", 10}, {0x0D, "=", 10}, {0x0E, "Back", 20}};
constexpr Key ROW_TOP[] = {{0x0F, "Tab", 15}, {0x10, "Q", 10}, {0x11, "W", 10}, {0x12, "E", 10}, {0x13, "R", 10},
                           {0x14, "T", 10},   {0x15, "Y", 10}, {0x16, "U", 10}, {0x17, "I", 10}, {0x18, "O", 10},
                           {0x19, "P", 10},   {0x1A, "[", 10}, {0x1B, "]", 10}, {0x2B, "\\", 15}};
constexpr Key ROW_HOME[] = {{0x3A, "Caps", 18}, {0x1E, "A", 10}, {0x1F, "S", 10}, {0x20, "D", 10}, {0x21, "F", 10},
                            {0x22, "G", 10},    {0x23, "H", 10}, {0x24, "J", 10}, {0x25, "K", 10}, {0x26, "L", 10},
                            {0x27, ";", 10},    {0x28, "'", 10}, {0x1C, "Enter", 22}};
constexpr Key ROW_BOTTOM[] = {{0x2A, "Shift", 23}, {0x2C, "Z", 10}, {0x2D, "X", 10}, {0x2E, "C", 10},
                              {0x2F, "V", 10},     {0x30, "B", 10}, {0x31, "N", 10}, {0x32, "M", 10},
                              {0x33, ",", 10},     {0x34, ".", 10}, {0x35, "/", 10}, {0x36, "Shift", 27}};
constexpr Key ROW_SPACE[] = {{0x1D, "Ctrl", 15}, {0x38, "Alt", 15}, {0x39, "Space", 70}, {0xB8, "Alt", 15},
                             {0x9D, "Ctrl", 15}};
constexpr Key NAV_TOP[] = {{0xD2, "Ins", 10}, {0xC7, "Home", 10}, {0xC9, "PgUp", 10}};
constexpr Key NAV_MIDDLE[] = {{0xD3, "Del", 10}, {0xCF, "End", 10}, {0xD1, "PgDn", 10}};
constexpr Key NAV_UP[] = {{0xC8, "Up", 10}};
constexpr Key NAV_ARROWS[] = {{0xCB, "Left", 10}, {0xD0, "Down", 10}, {0xCD, "Right", 10}};
constexpr Key PAD_0[] = {{0x45, "Num", 10}, {0xB5, "/", 10}, {0x37, "*", 10}, {0x4A, "-", 10}};
constexpr Key PAD_1[] = {{0x47, "7", 10}, {0x48, "8", 10}, {0x49, "9", 10}, {0x4E, "+", 10}};
constexpr Key PAD_2[] = {{0x4B, "4", 10}, {0x4C, "5", 10}, {0x4D, "6", 10}};
constexpr Key PAD_3[] = {{0x4F, "1", 10}, {0x50, "2", 10}, {0x51, "3", 10}, {0x9C, "Enter", 10}};
constexpr Key PAD_4[] = {{0x52, "0", 20}, {0x53, ".", 10}};

constexpr int32_t KEY_UNIT = 38;   // pixels of one key's width
constexpr int32_t KEY_HEIGHT = 44;
constexpr int32_t NAV_X = 160;     // tenths of a key
constexpr int32_t PAD_X = 200;
constexpr int32_t KEYS_LEFT = 20, KEYS_TOP = 30;

// Row offsets place the navigation block at 16 key widths and the pad at 20; the Up key sits one
// key in, above Down.
constexpr KeyRow ROWS[] = {
    {0, 0, ROW_NUMBERS, 14},    {0, 1, ROW_TOP, 14},         {0, 2, ROW_HOME, 13}, {0, 3, ROW_BOTTOM, 12},
    {0, 4, ROW_SPACE, 5},       {NAV_X, 0, NAV_TOP, 3},      {NAV_X, 1, NAV_MIDDLE, 3},
    {NAV_X + 10, 3, NAV_UP, 1}, {NAV_X, 4, NAV_ARROWS, 3},   {PAD_X, 0, PAD_0, 4}, {PAD_X, 1, PAD_1, 4},
    {PAD_X, 2, PAD_2, 3},       {PAD_X, 3, PAD_3, 4},        {PAD_X, 4, PAD_4, 2},
};

struct KeyboardDialog {
    // Working copies of the function and player of each scan code, taken from g_InputSettings at
    // opening and copied back only on OK.
    int32_t keyFunction[256];
    int32_t keyPlayer[256];
    int32_t selectedFunction = FUNCTION_NONE;
    // Stays 0 here, since the player radios are hidden and no handler changes it.
    int32_t selectedPlayer = 0;
    plat::Window* tooltip = nullptr;
};
KeyboardDialog* s_Dialog = nullptr;

// Colours of a player's labels: text, then background.
constexpr uint32_t PLAYER_COLOURS[LOCAL_PLAYERS][2] = {
    {plat::Rgb(255, 255, 255), plat::Rgb(0, 0, 255)},
    {plat::Rgb(0, 0, 0), plat::Rgb(255, 255, 0)},
    {plat::Rgb(255, 255, 255), plat::Rgb(255, 0, 0)},
    {plat::Rgb(0, 0, 0), plat::Rgb(0, 255, 0)},
};

std::vector<int32_t> KeyIds()
{
    // One id per key in ROWS, FIRST_BUTTON plus its scan code; extended codes such as 0xC8 still
    // fit below 256.
    std::vector<int32_t> ids;
    for (const KeyRow& row : ROWS) {
        for (int32_t i = 0; i < row.count; ++i) {
            ids.push_back(FIRST_BUTTON + row.keys[i].scan);
        }
    }
    return ids;
}

plat::DialogTemplate MakeTemplate()
{
    // The keys reach 24 key widths from the left; the dialog keeps a 1024-pixel screen's room.
    Layout layout("Keyboard Setup", KEYS_LEFT + 24 * KEY_UNIT + 28, 560);
    // Example: Tab in ROW_TOP spans 15 tenths, so it is 15 * 38 / 10 - 2 = 55 pixels wide and Q
    // starts at x 20 + 57 = 77.
    layout.Group("Keyboard", 0, KEYS_LEFT - 10, KEYS_TOP - 22, 15 * KEY_UNIT + 20, 5 * KEY_HEIGHT + 32);
    layout.Group("Num Pad", 0, KEYS_LEFT + PAD_X * KEY_UNIT / 10 - 10, KEYS_TOP - 22, 4 * KEY_UNIT + 20,
                 5 * KEY_HEIGHT + 32);
    for (const KeyRow& row : ROWS) {
        int32_t x = row.x;
        for (int32_t i = 0; i < row.count; ++i) {
            const Key& key = row.keys[i];
            layout.Push(key.label, FIRST_BUTTON + key.scan, KEYS_LEFT + x * KEY_UNIT / 10, KEYS_TOP + row.y * KEY_HEIGHT,
                        key.tenths * KEY_UNIT / 10 - 2, KEY_HEIGHT - 2);
            x += key.tenths;
        }
    }
    const int32_t below = KEYS_TOP + 5 * KEY_HEIGHT + 30;
    layout.Label("Game Function", 0, 20, below, 200, 14);
    layout.List(ID_FUNCTION_LIST, 20, below + 16, 320, 230);
    layout.Check("Enable System Keys", ID_SYSTEM_KEYS, 360, below + 16, 200);
    layout.Group("Player", 1005, 360, below + 50, 200, 60);
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        static const char* const NAMES[LOCAL_PLAYERS] = {"1", "2", "3", "4"};
        // Player radios take ids 1001 to 1004 inside group 1005; InitDialog hides all five.
        layout.Radio(NAMES[p], 1001 + p, 370 + 45 * p, below + 74, 40, p == 0);
    }
    layout.CloseButtons(360, below + 210, true, true);
    return layout.Template();
}

void RedrawLabels(plat::Window* dialog)
{
    // Only bound keys are repainted, on each timer tick and after the function selection changes,
    // so the highlight follows the selection.
    for (int32_t id : KeyIds()) {
        if (s_Dialog->keyFunction[id - FIRST_BUTTON] != FUNCTION_NONE) {
            if (plat::Window* key = Item(dialog, id)) {
                plat::InvalidateRect(key, nullptr);
            }
        }
    }
}

void InitDialog(plat::Window* dialog)
{
    KeyboardDialog& d = *s_Dialog;
    d.tooltip = CreateTooltips(dialog, KeyIds());
    SetCheck(dialog, ID_SYSTEM_KEYS, SystemKeysEnabled() != 0);
    std::memcpy(d.keyFunction, g_InputSettings.keyFunction, sizeof d.keyFunction);
    std::memcpy(d.keyPlayer, g_InputSettings.keyPlayer, sizeof d.keyPlayer);
    FillFunctionList(dialog);
    d.selectedFunction = SelectedListFunction(dialog);
    Enable(dialog, FIRST_BUTTON + DISABLED_KEY, false);
    // The keys' names in a font small enough for "Right" and "Enter" on one key's width.
    static const plat::Font KEY_FONT = plat::CreateFont("", 10);
    for (int32_t id : KeyIds()) {
        if (plat::Window* key = Item(dialog, id)) {
            plat::SendMessage(key, plat::WM_SETFONT, reinterpret_cast<uintptr_t>(&KEY_FONT), 0);
        }
    }
    // Single-player controls: the player choice stays hidden.
    for (int32_t id : {1001, 1002, 1003, 1004, 1005}) {
        plat::ShowWindow(Item(dialog, id), plat::ShowCommand::Hide);
    }
    ShowCreateDefault(dialog);
    SetBackground(dialog);
    plat::SetTimer(dialog, LABEL_TIMER, LABEL_PERIOD_MS);
}

void ClickKey(plat::Window* dialog, int32_t scan)
{
    KeyboardDialog& d = *s_Dialog;
    if (d.keyFunction[scan] != FUNCTION_NONE && !AskYesNo(dialog, REASSIGN_QUESTION, "Question")) {
        return;
    }
    d.keyFunction[scan] = d.selectedFunction;
    // Unbinding also resets the key's player to 0.
    d.keyPlayer[scan] = d.selectedFunction == FUNCTION_NONE ? 0 : d.selectedPlayer;
    plat::InvalidateRect(Item(dialog, FIRST_BUTTON + scan), nullptr);
}

bool BoundForFirstPlayer(int32_t function)
{
    // All 256 scan codes are searched; a binding for another player does not count.
    for (int32_t k = 0; k < 256; ++k) {
        if (s_Dialog->keyFunction[k] == function && s_Dialog->keyPlayer[k] == 0) {
            return true;
        }
    }
    return false;
}

void Ok(plat::Window* dialog)
{
    // Without all three bindings for the first player, the notice is shown and the dialog stays
    // open with nothing saved.
    if (!BoundForFirstPlayer(FUNCTION_FIRE) || !BoundForFirstPlayer(10) || !BoundForFirstPlayer(11)) {
        ShowNotice(dialog, "The fire, move forward, and move backward keys\nmust be assigned before leaving!", "Notice");
        return;
    }
    std::memcpy(g_InputSettings.keyFunction, s_Dialog->keyFunction, sizeof s_Dialog->keyFunction);
    std::memcpy(g_InputSettings.keyPlayer, s_Dialog->keyPlayer, sizeof s_Dialog->keyPlayer);
    // The checkbox state is stored, saved with the key map, then passed to whichever hook is
    // present; a missing hook is skipped.
    const bool systemKeys = Checked(dialog, ID_SYSTEM_KEYS);
    SetSystemKeysEnabled(systemKeys ? 1 : 0);
    SaveDefaultKeyMap(dialog);
    const LauncherShellHooks& hooks = GetLauncherShellHooks();
    if (systemKeys && hooks.unlockSystemKeys != nullptr) {
        hooks.unlockSystemKeys();
    } else if (!systemKeys && hooks.lockSystemKeys != nullptr) {
        hooks.lockSystemKeys();
    }
    plat::EndDialog(dialog, plat::IDOK);
}

void Defaults(plat::Window* dialog)
{
    KeyboardDefaults defaults;
    if (!AskAndReadDefaults(dialog, ReadKeyboardDefaults, KEYBOARD_DEFAULTS_PATH, &defaults)) {
        return;
    }
    // Loaded defaults replace the working functions and give every key to player 0; nothing is
    // kept until OK.
    std::memcpy(s_Dialog->keyFunction, defaults.keyFunction, sizeof defaults.keyFunction);
    for (int32_t& p : s_Dialog->keyPlayer) {
        p = 0;
    }
    plat::InvalidateRect(dialog, nullptr);
}

void CreateDefault(plat::Window* dialog)
{
    KeyboardDefaults defaults;
    // Writes the working bindings, not g_InputSettings, so unsaved edits go into the defaults
    // file.
    std::memcpy(defaults.keyFunction, s_Dialog->keyFunction, sizeof defaults.keyFunction);
    std::memcpy(defaults.keyPlayer, s_Dialog->keyPlayer, sizeof defaults.keyPlayer);
    if (WriteKeyboardDefaults(KEYBOARD_DEFAULTS_PATH, defaults) == 0) {
        ShowWriteError(dialog, KEYBOARD_DEFAULTS_PATH);
    }
}

void DrawLabel(const plat::DrawItemRecord& item)
{
    const int32_t scan = item.id - FIRST_BUTTON;
    if (scan < 0 || scan > 255 || s_Dialog->keyFunction[scan] == FUNCTION_NONE) {
        return;
    }
    const int32_t f = s_Dialog->keyFunction[scan];
    // The mask keeps the player a row of PLAYER_COLOURS: with four players a stored 5 draws as
    // index 1.
    const int32_t p = s_Dialog->keyPlayer[scan] & (LOCAL_PLAYERS - 1);
    // Keys bound to the selected function and player swap text and background colours.
    const bool selected = f == s_Dialog->selectedFunction && p == s_Dialog->selectedPlayer;
    DrawLabelText(item, FunctionCode(f), PLAYER_COLOURS[p][selected ? 1 : 0], PLAYER_COLOURS[p][selected ? 0 : 1]);
}

intptr_t KeyboardDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case plat::WM_INITDIALOG:
        InitDialog(dialog);
        return 1;
    case plat::WM_TIMER:
        RedrawLabels(dialog);
        return 1;
    case plat::WM_DRAWITEM:
        DrawLabel(*reinterpret_cast<const plat::DrawItemRecord*>(lParam));
        return 1;
    case plat::WM_NOTIFY: {
        plat::TooltipTextRequest* request = nullptr;
        const int32_t id = TooltipRequestId(lParam, &request);
        // Every id in the key range gets a tooltip, naming its function even when unbound.
        if (id >= FIRST_BUTTON && id < FIRST_BUTTON + 256) {
            request->text = FunctionName(s_Dialog->keyFunction[id - FIRST_BUTTON]);
        }
        return 1;
    }
    case plat::WM_COMMAND: {
        const int32_t id = CommandId(wParam);
        if (id == ID_FUNCTION_LIST) {
            if (CommandCode(wParam) == plat::LBN_SELCHANGE) {
                s_Dialog->selectedFunction = SelectedListFunction(dialog);
                RedrawLabels(dialog);
            }
        } else if (id >= FIRST_BUTTON && id < FIRST_BUTTON + 256) {
            ClickKey(dialog, id - FIRST_BUTTON);
        } else if (id == ID_OK) {
            Ok(dialog);
        } else if (id == ID_CANCEL) {
            plat::EndDialog(dialog, plat::IDCANCEL);
        } else if (id == ID_DEFAULTS) {
            Defaults(dialog);
        } else if (id == ID_CREATE_DEFAULT) {
            CreateDefault(dialog);
        }
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

int32_t RunKeyboardDialog(plat::Window* owner)
{
    KeyboardDialog dialog;
    // KeyboardDialogProc and its helpers reach this stack state through s_Dialog, passed with it
    // to RunModal.
    return RunModal(dialog, s_Dialog, MakeTemplate(), KeyboardDialogProc, owner);
}
