// axisdialog.cpp -- the axis assignments (dialog 120) of the selected joystick: which axis moves,
// turns, strafes and looks, the direction of each, relative axes, and every axis's dead zone,
// with the axes shown live. OK stores the edit state into the joystick's definition; dead zones
// reach the device at once, and Cancel puts back those in force at opening.
#include <cstdio>
#include <string>

#include "input/input.h"
#include "launcher/inputdialogs.h"
#include "launcher/setupcontrols.h"
#include "launcher/inputsetup.h"

namespace {

using namespace setup;

// IDs of the action list and its group box, the dead zones title, and the synchronize box.
constexpr int32_t ID_ACTIONS = 1002, ID_ACTION_GROUP = 1056, ID_DEAD_ZONES = 1054, ID_SYNC = 1171;
// Timer that polls the joystick every 20 ms, about 50 readings a second, for the live value
// sliders.
constexpr uintptr_t VALUE_TIMER = 1;
constexpr uint32_t VALUE_PERIOD_MS = 20;
// Panels are indexed the same way as the edit state's liveValue and deadZonePercent arrays.
constexpr int32_t AXES = 8;
// Value sliders run 0..160 with 80 as the rest position, and readings are shown relative to it.
constexpr int32_t CENTRE = 80;

// Control IDs of one axis's panel, plus the axis bit that the presence, use and relative masks
// test.
struct AxisPanel {
    int32_t bit;
    const char* name;
    int32_t group, useLabel, upper, lower, valueSlider, valueText, assign, swap, relativeBox, relativeLabel;
    int32_t deadZoneSlider, deadZoneLabel;
    const char* deadZoneText;
    int32_t percent;
};

constexpr AxisPanel PANELS[AXES] = {
    {AXIS_X, "X Axis", 1046, 1038, 1057, 1065, 1087, 1095, 1007, 1019, 1020, 1073, 1161, 1169, " X", 1170},
    {AXIS_Y, "Y Axis", 1047, 1039, 1058, 1066, 1088, 1096, 1014, 1024, 1025, 1074, 1172, 1173, " Y", 1174},
    {AXIS_Z, "Z Axis", 1048, 1040, 1059, 1067, 1089, 1097, 1006, 1015, 1016, 1075, 1175, 1176, " Z", 1177},
    {AXIS_RX, "Rx Axis", 1049, 1041, 1060, 1068, 1090, 1098, 1030, 1032, 1033, 1076, 1178, 1179, "Rx", 1180},
    {AXIS_RY, "Ry Axis", 1050, 1042, 1061, 1069, 1091, 1099, 1011, 1021, 1022, 1077, 1181, 1182, "Ry", 1183},
    {AXIS_RZ, "Rz Axis", 1051, 1043, 1062, 1070, 1092, 1100, 1026, 1028, 1029, 1078, 1184, 1185, "Rz", 1186},
    {AXIS_S0, "S0 Axis", 1052, 1044, 1063, 1071, 1093, 1101, 1008, 1017, 1018, 1079, 1187, 1188, "S0", 1189},
    {AXIS_S1, "S1 Axis", 1053, 1045, 1064, 1072, 1094, 1102, 1034, 1036, 1037, 1193, 1190, 1191, "S1", 1192},
};

// The action list's rows 0-3 and the uses they give; row 4 clears.
constexpr int32_t ROW_USE[4] = {USE_TURN, USE_MOVE, USE_STRAFE, USE_LOOK};
// Texts in list order. ROW_USE maps rows 0-3 to uses, and row 4 is the clear entry handled
// separately in AssignAxisUse.
constexpr const char* ROW_TEXT[5] = {"Turn Left/Right", "Move Forward/Back", "Strafe Left/Right", "Look Up/Down",
                                     "Clear Axis Action"};

struct UseText {
    const char* name;
    const char* upper;
    const char* lower;
};
// Indexed by the use value itself, not by list row, so its order follows the use constants while
// ROW_TEXT follows the list.
constexpr UseText USE_TEXT[4] = {
    {"MOVE", "Forward", "Backward"}, {"TURN", "Left", "Right"}, {"STRAFE", "Left", "Right"}, {"LOOK", "Up", "Down"}};

// AxisLabelColours hands out the addresses of these file-level brushes, so they outlive every
// paint of the dialog.
const plat::Brush RED_BRUSH = plat::SolidBrush(plat::Rgb(255, 0, 0));
const plat::Brush BLUE_BRUSH = plat::SolidBrush(plat::Rgb(0, 0, 255));
const plat::Brush WHITE_BRUSH = plat::SolidBrush(plat::Rgb(255, 255, 255));

// State of one dialog run: the joystick, the dead zones in force at opening for Cancel, and the
// last reading of each axis.
struct AxisDialog {
    int32_t joystick = -1;
    int32_t openingDeadZone[AXES] = {};
    // -1 marks an axis with no reading yet, so its first reading always counts as a zone crossing
    // and redraws the panel.
    int32_t lastValue[AXES] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
// Points at the running dialog's state. Handlers dereference it, so it must be set before the
// first message arrives.
AxisDialog* s_Dialog = nullptr;

// The edit state shared with the rest of input setup. InitAxisDialog fills it through
// LoadJoystickSettings, and OK hands it to StoreJoystickSettings.
JoystickEditState& Edit() { return g_JoystickEdit; }

// An axis counts only when the joystick has a definition and the axis bit is in the edit state's
// presence mask.
bool Present(int32_t a)
{
    return JoystickDefinition(s_Dialog->joystick) != nullptr && (Edit().presenceMask & PANELS[a].bit) != 0;
}

// The use that holds the axis, or -1.
int32_t UseOf(int32_t a)
{
    // Returns the first use whose mask holds the bit. AssignAxisUse keeps each axis in at most one
    // use, so the order rarely matters.
    for (int32_t u = 0; u < 4; ++u) {
        if ((Edit().useMask[u] & PANELS[a].bit) != 0) {
            return u;
        }
    }
    return -1;
}

plat::DialogTemplate MakeTemplate()
{
    Layout layout("AXIS_ASSIGNMENTS", 960, 540);
    for (int32_t a = 0; a < AXES; ++a) {
        const AxisPanel& p = PANELS[a];
        // Panel a starts at 10 + 118a, so the last panel starts at 836 and ends at 948, inside the
        // 960-wide dialog.
        const int32_t x = 10 + 118 * a;
        layout.Group(p.name, p.group, x, 8, 112, 290);
        layout.Label("", p.useLabel, x + 6, 28, 100, 14);
        layout.Label("", p.upper, x + 6, 48, 100, 14);
        layout.Slider(p.valueSlider, x + 10, 66, 30, 100, true);
        layout.Label("", p.valueText, x + 50, 110, 50, 14);
        layout.Label("", p.lower, x + 6, 172, 100, 14);
        layout.Push("Assign", p.assign, x + 6, 194, 100, 24);
        layout.Push("Swap", p.swap, x + 6, 222, 100, 24);
        layout.Check("", p.relativeBox, x + 6, 254, 16);
        layout.Label("Relative", p.relativeLabel, x + 26, 254, 80, 14);
        layout.Label(p.deadZoneText, p.deadZoneLabel, x + 4, 334, 20, 14);
        layout.Slider(p.deadZoneSlider, x + 24, 328, 54, 26, false);
        layout.Label("", p.percent, x + 80, 334, 32, 14);
    }
    layout.Label("Dead Zones", ID_DEAD_ZONES, 10, 310, 200, 14);
    layout.Group("Axis Action Select", ID_ACTION_GROUP, 10, 370, 300, 160);
    layout.List(ID_ACTIONS, 20, 390, 280, 130);
    layout.Check("Synchronize Dead Zones", ID_SYNC, 330, 390, 220);
    layout.Push("OK", ID_OK, 330, 490, 80, 24).Push("Cancel", ID_CANCEL, 420, 490, 80, 24);
    layout.Push("Default Settings", ID_DEFAULTS, 510, 490, 140, 24);
    return layout.Template();
}

void ShowAxisPanel(plat::Window* dialog, int32_t a)
{
    const AxisPanel& p = PANELS[a];
    const bool present = Present(a);
    if (present) {
        SetCheck(dialog, p.relativeBox, (Edit().relativeMask & p.bit) != 0);
        const int32_t use = UseOf(a);
        if (use >= 0) {
            // A sign of -1 means swapped, and then the direction words trade places, so MOVE shows
            // Backward on top.
            const bool swapped = Edit().sign[use] == -1;
            SetText(dialog, p.useLabel, USE_TEXT[use].name);
            SetText(dialog, p.upper, swapped ? USE_TEXT[use].lower : USE_TEXT[use].upper);
            SetText(dialog, p.lower, swapped ? USE_TEXT[use].upper : USE_TEXT[use].lower);
        } else {
            SetText(dialog, p.useLabel, "UNUSED");
            SetText(dialog, p.upper, "");
            SetText(dialog, p.lower, "");
        }
    } else {
        SetCheck(dialog, p.relativeBox, false);
        SetText(dialog, p.useLabel, "");
        SetText(dialog, p.upper, "");
        SetText(dialog, p.lower, "");
        SetText(dialog, p.percent, "");
    }
    // An absent axis has its whole panel disabled and its texts blanked.
    for (int32_t id : {p.group, p.assign, p.swap, p.relativeBox, p.relativeLabel, p.useLabel, p.upper, p.lower,
                       p.deadZoneSlider, p.deadZoneLabel, p.percent}) {
        Enable(dialog, id, present);
    }
    // Invalidating forces WM_CTLCOLORSTATIC to run again, so the labels pick up colours for the
    // current reading.
    for (int32_t id : {p.useLabel, p.upper, p.lower}) {
        plat::InvalidateRect(Item(dialog, id), nullptr);
    }
}

void RefreshAxisPanels(plat::Window* dialog)
{
    for (int32_t a = 0; a < AXES; ++a) {
        ShowAxisPanel(dialog, a);
    }
}

// 0 below centre, 1 at centre, 2 above centre.
int32_t Zone(int32_t v) { return v < CENTRE ? 0 : (v == CENTRE ? 1 : 2); }

void RefreshAxisValues(plat::Window* dialog)
{
    AxisDialog& d = *s_Dialog;
    // The device is read only when the joystick has a definition; without one, every panel is
    // absent anyway.
    if (JoystickDefinition(d.joystick) != nullptr) {
        ReadJoystickAxes(d.joystick);
    }
    for (int32_t a = 0; a < AXES; ++a) {
        const AxisPanel& p = PANELS[a];
        plat::Window* slider = Item(dialog, p.valueSlider);
        if (!Present(a)) {
            plat::SendMessage(slider, plat::TBM_SETPOS, 1, CENTRE);
            SetText(dialog, p.valueText, "");
            continue;
        }
        const int32_t v = Edit().liveValue[a];
        plat::SendMessage(slider, plat::TBM_SETPOS, 1, v);
        char text[16];
        // Shows the offset from centre with a sign: 95 shows "+15", 80 shows "0" and 60 shows
        // "-20".
        std::snprintf(text, sizeof text, v - CENTRE > 0 ? "+%d" : "%d", v - CENTRE);
        SetText(dialog, p.valueText, text);
        // A panel is redrawn only when its reading moves into another zone: 79 to 81 redraws, 85
        // to 90 does not. This keeps the 20 ms ticks from repainting labels every time.
        const bool crossed = d.lastValue[a] < 0 || Zone(d.lastValue[a]) != Zone(v);
        d.lastValue[a] = v;
        if (crossed) {
            ShowAxisPanel(dialog, a);
        }
    }
}

// Colours of a static text: a direction label in use shows which way the axis points.
intptr_t AxisLabelColours(plat::DrawContext* dc, plat::Window* control)
{
    const int32_t id = plat::GetDlgCtrlID(control);
    for (int32_t a = 0; a < AXES; ++a) {
        const AxisPanel& p = PANELS[a];
        const int32_t v = s_Dialog->lastValue[a];
        const bool used = Present(a) && UseOf(a) >= 0;
        // The upper word turns red while the axis sits below centre and the lower word blue while
        // above it; v >= 0 skips axes with no reading yet. Returning 0 leaves a control's normal
        // colours.
        if (id == p.upper && used && v >= 0 && v < CENTRE) {
            dc->textColour = plat::Rgb(255, 255, 0);
            dc->backColour = RED_BRUSH.colour;
            return reinterpret_cast<intptr_t>(&RED_BRUSH);
        }
        if (id == p.lower && used && v > CENTRE) {
            dc->textColour = plat::Rgb(255, 255, 0);
            dc->backColour = BLUE_BRUSH.colour;
            return reinterpret_cast<intptr_t>(&BLUE_BRUSH);
        }
        if (id == p.useLabel && Present(a)) {
            dc->textColour = plat::Rgb(0, 0, 0);
            dc->backColour = WHITE_BRUSH.colour;
            return reinterpret_cast<intptr_t>(&WHITE_BRUSH);
        }
    }
    return 0;
}

// A dead zone in percent for one axis: its text, the edit state, the device and its slider.
void SetAxisDeadZone(plat::Window* dialog, int32_t a, int32_t percent)
{
    const AxisPanel& p = PANELS[a];
    char text[16];
    // The '%' goes in through %c so the format needs no escape; 25 shows as "25%".
    std::snprintf(text, sizeof text, "%d%c", percent, '%');
    SetText(dialog, p.percent, text);
    Edit().deadZonePercent[a] = percent;
    // The new dead zone reaches the device at once, which is why Cancel has to restore the opening
    // values.
    SetJoystickDeadZone(percent, p.bit, s_Dialog->joystick);
    plat::SendMessage(Item(dialog, p.deadZoneSlider), plat::TBM_SETPOS, 1, percent);
}

void DeadZoneMoved(plat::Window* dialog, plat::Window* slider)
{
    const int32_t id = plat::GetDlgCtrlID(slider);
    for (int32_t a = 0; a < AXES; ++a) {
        // Only dead zone sliders are matched; a scroll message from any other control finds no
        // panel and changes nothing.
        if (PANELS[a].deadZoneSlider != id) {
            continue;
        }
        const int32_t percent = static_cast<int32_t>(plat::SendMessage(slider, plat::TBM_GETPOS, 0, 0));
        // With synchronize checked, every present axis takes the moved slider's percent and absent
        // axes keep theirs.
        if (Checked(dialog, ID_SYNC)) {
            for (int32_t other = 0; other < AXES; ++other) {
                if (Present(other)) {
                    SetAxisDeadZone(dialog, other, percent);
                }
            }
        } else {
            SetAxisDeadZone(dialog, a, percent);
        }
    }
}

void AssignAxisUse(plat::Window* dialog, int32_t a, int32_t row)
{
    const AxisPanel& p = PANELS[a];
    // Rows 0-3 ask first, and only when the axis does not already hold that use. Row 4 asks only
    // when the axis holds some use.
    if (row >= 0 && row < 4) {
        const int32_t use = ROW_USE[row];
        char text[96];
        std::snprintf(text, sizeof text, "Assign %s to %s?", USE_TEXT[use].name, p.name);
        if ((Edit().useMask[use] & p.bit) == 0 && AskOkCancel(dialog, text, "Question")) {
            // The bit is removed from every use and the chosen use is set to this axis alone. So
            // with Y on MOVE, assigning MOVE to X leaves Y unused.
            for (int32_t& mask : Edit().useMask) {
                mask &= ~p.bit;
            }
            Edit().useMask[use] = p.bit;
        }
    } else if (row == 4 && UseOf(a) >= 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Clear assignment for %s ?", p.name);
        if (AskOkCancel(dialog, text, "Question")) {
            for (int32_t& mask : Edit().useMask) {
                mask &= ~p.bit;
            }
        }
    }
    // Every panel is redrawn, because an assignment can take a use away from another axis.
    RefreshAxisPanels(dialog);
}

void InitAxisDialog(plat::Window* dialog)
{
    AxisDialog& d = *s_Dialog;
    // The joystick selected elsewhere in setup; its settings are loaded into the edit state before
    // any Edit() read below.
    d.joystick = g_SelectedJoystick;
    LoadJoystickSettings(d.joystick);
    plat::Window* list = Item(dialog, ID_ACTIONS);
    for (const char* row : ROW_TEXT) {
        plat::SendMessage(list, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(row));
    }
    for (int32_t a = 0; a < AXES; ++a) {
        const AxisPanel& p = PANELS[a];
        plat::Window* value = Item(dialog, p.valueSlider);
        // By operator precedence this is 160 << 16 for the high word and 0 for the low, a range of
        // 0..160. The slider is then disabled because it only displays readings.
        plat::SendMessage(value, plat::TBM_SETRANGE, 1, 0 | CENTRE * 2 << 16);
        plat::EnableWindow(value, false);
        plat::SendMessage(Item(dialog, p.deadZoneSlider), plat::TBM_SETRANGE, 1, 0 | 100 << 16);
        // Recorded for every axis, present or not, so Cancel can put each one back.
        d.openingDeadZone[a] = Edit().deadZonePercent[a];
        char text[16];
        std::snprintf(text, sizeof text, "%d%c", Edit().deadZonePercent[a], '%');
        SetText(dialog, p.percent, text);
        if (Present(a)) {
            plat::SendMessage(Item(dialog, p.deadZoneSlider), plat::TBM_SETPOS, 1, Edit().deadZonePercent[a]);
            // The stored dead zone of each present axis is pushed to the device at opening, so the
            // device matches what the sliders show.
            SetJoystickDeadZone(Edit().deadZonePercent[a], p.bit, d.joystick);
        } else {
            plat::SendMessage(Item(dialog, p.deadZoneSlider), plat::TBM_SETPOS, 1, 0);
        }
        SetText(dialog, p.valueText, "");
    }
    // Values come first so lastValue is set before the panels are drawn.
    RefreshAxisValues(dialog);
    RefreshAxisPanels(dialog);
    plat::SetTimer(dialog, VALUE_TIMER, VALUE_PERIOD_MS);
    Enable(dialog, ID_DEFAULTS, true);
    SetBackground(dialog);
}

void AxisDefaults(plat::Window* dialog)
{
    if (!AskYesNo(dialog, "Are you sure you want to reset to default Settings?", "Question")) {
        return;
    }
    const int32_t j = s_Dialog->joystick;
    // A matched definition supplies dead zones, signs, use masks and the relative mask. Its dead
    // zones are divided by 100, so 2500 becomes 25 percent.
    if (const DeviceDefinition* matched = JoystickMatchedDefinition(j)) {
        for (int32_t a = 0; a < AXES; ++a) {
            Edit().deadZonePercent[a] = matched->deadZone[a] / 100;
        }
        for (int32_t u = 0; u < 4; ++u) {
            Edit().sign[u] = matched->sign[u];
            Edit().useMask[u] = matched->useMask[u];
        }
        Edit().relativeMask = matched->relativeMask;
    } else if (const DeviceDefinition* live = JoystickDefinition(j)) {
        DeviceDefinition def = *live;
        DefaultDeviceDefinition(&def, JoystickCaps(j));
        for (int32_t a = 0; a < AXES; ++a) {
            Edit().deadZonePercent[a] = def.deadZone[a] / 100;
        }
        for (int32_t u = 0; u < 4; ++u) {
            Edit().useMask[u] = (def.useMask[u] & Edit().presenceMask) != 0 ? def.useMask[u] : 0;
        }
        Edit().relativeMask = def.relativeMask;
    }
    // Only present axes get their dead zone pushed to the device and their panel redrawn; every
    // relative box is rechecked.
    for (int32_t a = 0; a < AXES; ++a) {
        if (Present(a)) {
            SetAxisDeadZone(dialog, a, Edit().deadZonePercent[a]);
            ShowAxisPanel(dialog, a);
        }
        SetCheck(dialog, PANELS[a].relativeBox, (Edit().relativeMask & PANELS[a].bit) != 0);
    }
}

// The panel control a command came from: the axis, and which control.
bool PanelCommand(plat::Window* dialog, int32_t id)
{
    for (int32_t a = 0; a < AXES; ++a) {
        const AxisPanel& p = PANELS[a];
        if (id == p.assign) {
            plat::Window* list = Item(dialog, ID_ACTIONS);
            const intptr_t row = plat::SendMessage(list, plat::LB_GETCURSEL, 0, 0);
            // LB_ERR means no action row is selected.
            if (row == plat::LB_ERR) {
                ShowNotice(dialog, "Select an axis action first", "Error");
            } else {
                AssignAxisUse(dialog, a, static_cast<int32_t>(row));
            }
            return true;
        }
        if (id == p.swap) {
            const int32_t use = UseOf(a);
            if (use >= 0) {
                // Negating the sign flips the direction of the one axis that holds the use; an
                // axis with no use is only redrawn.
                Edit().sign[use] = -Edit().sign[use];
            }
            ShowAxisPanel(dialog, a);
            return true;
        }
        if (id == p.relativeBox) {
            // The box's state after the click decides whether the bit is set or cleared.
            if (Checked(dialog, id)) {
                Edit().relativeMask |= p.bit;
            } else {
                Edit().relativeMask &= ~p.bit;
            }
            return true;
        }
    }
    // The caller ignores this result; an ID that belongs to no panel does nothing.
    return false;
}

intptr_t AxisDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case plat::WM_INITDIALOG:
        InitAxisDialog(dialog);
        return 1;
    case plat::WM_TIMER:
        RefreshAxisValues(dialog);
        return 1;
    case plat::WM_CTLCOLORSTATIC:
        return AxisLabelColours(reinterpret_cast<plat::DrawContext*>(wParam), reinterpret_cast<plat::Window*>(lParam));
    case plat::WM_HSCROLL:
        DeadZoneMoved(dialog, reinterpret_cast<plat::Window*>(lParam));
        return 1;
    case plat::WM_COMMAND: {
        const int32_t id = CommandId(wParam);
        if (id == ID_OK) {
            // The dead zones are already on the device, so OK only stores the edit state.
            StoreJoystickSettings(s_Dialog->joystick);
            plat::EndDialog(dialog, plat::IDOK);
        } else if (id == ID_CANCEL) {
            // Cancel puts back the opening dead zones on all eight axes, absent ones included.
            for (int32_t a = 0; a < AXES; ++a) {
                SetJoystickDeadZone(s_Dialog->openingDeadZone[a], PANELS[a].bit, s_Dialog->joystick);
            }
            plat::EndDialog(dialog, plat::IDCANCEL);
        } else if (id == ID_DEFAULTS) {
            AxisDefaults(dialog);
        } else {
            PanelCommand(dialog, id);
        }
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

int32_t RunAxisDialog(plat::Window* owner)
{
    // The dialog's state lives on this stack frame for the whole modal run and is handed to
    // RunModal along with s_Dialog.
    AxisDialog dialog;
    return RunModal(dialog, s_Dialog, MakeTemplate(), AxisDialogProc, owner);
}
