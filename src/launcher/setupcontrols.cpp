// setupcontrols.cpp -- the input setup dialogs' shared parts: templates, background picture,
// function list and labels, tooltips, questions and button labels.
#include "launcher/setupcontrols.h"

#include <cstdio>

#include "base/switches.h"
#include "input/input.h"
#include "launcher/inputdialogs.h"
#include "launcher/pages.h"
#include "platform/ui/messagebox.h"

const FunctionLabel g_FunctionLabels[FUNCTION_LABELS] = {
    {"alam", "alternate ammo"},
    {"crch", "crouch toggle"},
    {"snpr", "sniper mode"},
    {"alwp", "alternate weapon"},
    {"map", "map toggle"},
    {"jump", "jump"},
    {"fire", "fire"},
    {"strt", "START button"},
    {"wpnu", "weapon up"},
    {"wpnd", "weapon down"},
    {"fwd", "forward"},
    {"back", "backward"},
    {"stfr", "strafe right"},
    {"stfl", "strafe left"},
    {"lkup", "look up"},
    {"lkdn", "look down"},
    {"trnr", "turn right"},
    {"trnl", "turn left"},
    {"stfmd", "strafe modifier"},
    {"lkmd", "look modifier"},
    {"cnty", "center y axis"},
    {"lkuc", "look down cumulative"},
    {"lkdc", "look up cumulative"},
    {"grow", "grow view"},
    {"shrk", "shrink view"},
    {"wp1", "tusk"},
    {"wp2", "long knife"},
    {"wp3", "bow"},
    {"wp4", "volt bow"},
    {"wp5", "pistol"},
    {"wp6", "mag 45"},
    {"wp7", "tranquilizer gun"},
    {"wp8", "shock dart rifle"},
    {"wp9", "shotgun"},
    {"wp10", "shredder"},
    {"wp11", "plasma rifle"},
    {"wp12", "heatwave cannon"},
    {"wp13", "flash pod"},
    {"wp14", "skull drill"},
    {"wp15", "mine layer"},
    {"wp16", "grenade launcher"},
    {"wp17", "scorpion launcher"},
    {"wp22", "harpoon gun"},
    {"wp23", "torpedo launcher"},
    {"*wp24*", "*riding gun*"},
    {"wp18", "flame thrower"},
    {"wp19", "blade wheel"},
    {"wp20", "nuke"},
    {"wp21", "flare"},
    {"dead", "play dead"},
    {"mapu", "move map up"},
    {"mapd", "move map down"},
    {"mapr", "move map right"},
    {"mapl", "move map left"},
    {"mapc", "center map"},
    {"*qturn*", "reverse direction"},
    {"*gamma*", "change Gamma"},
    {"zumi", "zoom in (sniper mode)"},
    {"zumo", "zoom out (sniper mode)"},
    {"msg", "send message"},
    {"con", "console"},
    {"*escape*", "escape menu key"},
};

namespace {

// The list's functions after "(none)".
constexpr int32_t LIST_ORDER[FUNCTION_LIST_ROWS - 1] = {
    7,  6,  5,  10, 11, 13, 12, 18, 14, 15, 17, 16, 20, 0,  3,  9,  8,  1,  49, 59, 2,  57, 58, 4,  54, 51, 53,
    52, 50, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 45, 46, 47, 48, 42, 43, 19,
};

const plat::Font LABEL_FONT = plat::CreateFont("", 8);

} // namespace

// Row 0 is the "(none)" entry and row r (1 to FUNCTION_LIST_ROWS - 1) is LIST_ORDER[r - 1]; any
// other row, negative ones included, gives FUNCTION_NONE. Example: row 1 gives LIST_ORDER[0] = 7,
// the "strt" entry of g_FunctionLabels.
int32_t FunctionOfListRow(int32_t row)
{
    return row >= 1 && row < FUNCTION_LIST_ROWS ? LIST_ORDER[row - 1] : FUNCTION_NONE;
}

namespace setup {

// The picture item covers the whole dialog from 0,0 and carries ID_PICTURE, which is how
// SetBackground finds it later.
Layout::Layout(const char* title, int32_t width, int32_t height)
{
    t_.title = title;
    t_.width = width;
    t_.height = height;
    t_.items.push_back({plat::STATIC_CLASS, "", plat::SS_BITMAP, 0, 0, width, height, ID_PICTURE});
}

Layout& Layout::Push(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    t_.items.push_back({plat::BUTTON_CLASS, text, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x, y, w, h, id});
    return *this;
}

Layout& Layout::Check(const char* text, int32_t id, int32_t x, int32_t y, int32_t w)
{
    t_.items.push_back({plat::BUTTON_CLASS, text, plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, x, y, w, 16, id});
    return *this;
}

Layout& Layout::Radio(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, bool firstOfGroup)
{
    // Only the first radio button carries WS_GROUP, so the buttons added after it, up to the next
    // item with WS_GROUP, form one group.
    t_.items.push_back({plat::BUTTON_CLASS, text, plat::BS_AUTORADIOBUTTON | (firstOfGroup ? plat::WS_GROUP : 0u), x, y,
                        w, 16, id});
    return *this;
}

Layout& Layout::Group(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // A group box ends the radio group before it.
    t_.items.push_back({plat::BUTTON_CLASS, text, plat::BS_GROUPBOX | plat::WS_GROUP, x, y, w, h, id});
    return *this;
}

Layout& Layout::Label(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    t_.items.push_back({plat::STATIC_CLASS, text, plat::SS_LEFT, x, y, w, h, id});
    return *this;
}

Layout& Layout::List(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // LBS_NOTIFY makes the list report selection changes to the dialog.
    t_.items.push_back({plat::LISTBOX_CLASS, "", plat::LBS_NOTIFY | plat::WS_VSCROLL | plat::WS_BORDER, x, y, w, h, id});
    return *this;
}

Layout& Layout::Combo(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    t_.items.push_back({plat::COMBOBOX_CLASS, "", plat::CBS_DROPDOWNLIST, x, y, w, h, id});
    return *this;
}

Layout& Layout::Slider(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool vertical)
{
    // Style 0 gives a horizontal slider.
    t_.items.push_back({plat::TRACKBAR_CLASS, "", vertical ? plat::TBS_VERT : 0u, x, y, w, h, id});
    return *this;
}

// Each button moves x by its width plus 10. Example: x = 10 puts OK at 10, Cancel at 100, "Default
// Settings" at 190 and "Create Default" at 340. Leaving out a button closes up the row.
Layout& Layout::CloseButtons(int32_t x, int32_t y, bool cancel, bool defaults, bool createDefault)
{
    t_.items.push_back({plat::BUTTON_CLASS, "OK", plat::BS_DEFPUSHBUTTON | plat::WS_TABSTOP, x, y, 80, 24, ID_OK});
    x += 90;
    if (cancel) {
        Push("Cancel", ID_CANCEL, x, y, 80, 24);
        x += 90;
    }
    if (defaults) {
        Push("Default Settings", ID_DEFAULTS, x, y, 140, 24);
        x += 150;
    }
    if (createDefault) {
        Push("Create Default", ID_CREATE_DEFAULT, x, y, 120, 24);
    }
    return *this;
}

// Answers null when the dialog has no control with that id; the helpers below then do nothing, and
// Checked answers false.
plat::Window* Item(plat::Window* dialog, int32_t id) { return plat::GetDlgItem(dialog, id); }

void Enable(plat::Window* dialog, int32_t id, bool on)
{
    if (plat::Window* w = Item(dialog, id)) {
        plat::EnableWindow(w, on);
    }
}

void SetCheck(plat::Window* dialog, int32_t id, bool on)
{
    if (plat::Window* w = Item(dialog, id)) {
        plat::SendMessage(w, plat::BM_SETCHECK, on ? plat::BST_CHECKED : plat::BST_UNCHECKED, 0);
    }
}

// Any state other than BST_CHECKED, including a missing control, reads as unchecked.
bool Checked(plat::Window* dialog, int32_t id)
{
    plat::Window* w = Item(dialog, id);
    return w != nullptr && plat::SendMessage(w, plat::BM_GETCHECK, 0, 0) == plat::BST_CHECKED;
}

void SetText(plat::Window* dialog, int32_t id, const std::string& text)
{
    if (plat::Window* w = Item(dialog, id)) {
        plat::SetWindowText(w, text);
    }
}

// Without a loaded bitmap or a picture item, the picture is left empty.
void SetBackground(plat::Window* dialog)
{
    plat::Window* picture = Item(dialog, ID_PICTURE);
    if (picture != nullptr && g_LauncherBitmap.Loaded()) {
        plat::SendMessage(picture, plat::STM_SETIMAGE, 0, reinterpret_cast<intptr_t>(g_LauncherBitmap.image.get()));
    }
}

// The button is shown only when g_CreateDefaultsOption is non-zero and hidden otherwise, whatever
// the template put in.
void ShowCreateDefault(plat::Window* dialog)
{
    if (plat::Window* w = Item(dialog, ID_CREATE_DEFAULT)) {
        plat::ShowWindow(w, g_CreateDefaultsOption != 0 ? plat::ShowCommand::Show : plat::ShowCommand::Hide);
    }
}

// Rows are laid out to match FunctionOfListRow: "(none)" at row 0, then one row per LIST_ORDER
// entry in that order. Resetting first means a second call does not duplicate rows.
void FillFunctionList(plat::Window* dialog)
{
    plat::Window* list = Item(dialog, ID_FUNCTION_LIST);
    if (list == nullptr) {
        return;
    }
    plat::SendMessage(list, plat::LB_RESETCONTENT, 0, 0);
    plat::SendMessage(list, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("(none)"));
    char row[96];
    for (int32_t function : LIST_ORDER) {
        // snprintf cuts a row longer than 95 characters instead of overrunning the buffer.
        std::snprintf(row, sizeof row, "(%s)  %s", g_FunctionLabels[function].code, g_FunctionLabels[function].name);
        plat::SendMessage(list, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(row));
    }
    plat::SendMessage(list, plat::LB_SETCURSEL, 0, 0);
}

// With no list the row is LB_ERR, and FunctionOfListRow turns that, "(none)" and any row outside
// the list into FUNCTION_NONE.
int32_t SelectedListFunction(plat::Window* dialog)
{
    plat::Window* list = Item(dialog, ID_FUNCTION_LIST);
    const intptr_t row = list != nullptr ? plat::SendMessage(list, plat::LB_GETCURSEL, 0, 0) : plat::LB_ERR;
    return FunctionOfListRow(static_cast<int32_t>(row));
}

// Negative numbers are out of range too and fall back to the placeholder.
const char* FunctionName(int32_t function)
{
    return function >= 0 && function < FUNCTION_LABELS ? g_FunctionLabels[function].name : "UNASSIGNED";
}

const char* FunctionCode(int32_t function)
{
    return function >= 0 && function < FUNCTION_LABELS ? g_FunctionLabels[function].code : "**";
}

// Each tool is keyed by its control's window (TTF_IDISHWND), and TTF_SUBCLASS lets the tooltip
// take the control's mouse messages itself. With textOnRequest the text is asked of the dialog
// through TTN_GETDISPINFO, which TooltipRequestId decodes. Ids without a control are skipped. A
// failed creation answers null and adds no tools.
plat::Window* CreateTooltips(plat::Window* dialog, const std::vector<int32_t>& ids)
{
    plat::Window* tip = plat::CreateChildWindow(plat::TOOLTIP_CLASS, "", 0, 0, 0, 0, 0, dialog, 0);
    if (tip == nullptr) {
        return nullptr;
    }
    for (int32_t id : ids) {
        plat::ToolInfo tool;
        tool.flags = plat::TTF_IDISHWND | plat::TTF_SUBCLASS;
        tool.window = dialog;
        tool.id = reinterpret_cast<uintptr_t>(Item(dialog, id));
        tool.textOnRequest = true;
        if (tool.id != 0) {
            plat::SendMessage(tip, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
        }
    }
    return tip;
}

// lParam is read first as the notify header; only a TTN_GETDISPINFO is then read as a text
// request. In every other case request is left untouched.
int32_t TooltipRequestId(intptr_t lParam, plat::TooltipTextRequest** request)
{
    auto* header = reinterpret_cast<plat::NotifyHeader*>(lParam);
    if (header == nullptr || header->code != plat::TTN_GETDISPINFO) {
        return -1;
    }
    auto* r = reinterpret_cast<plat::TooltipTextRequest*>(lParam);
    *request = r;
    // The tool id holds the control's window, so its dialog id identifies the control.
    return plat::GetDlgCtrlID(reinterpret_cast<plat::Window*>(r->toolId));
}

bool AskYesNo(plat::Window* dialog, const char* text, const char* title)
{
    return plat::MessageBox(dialog, text, title, plat::MbButtons::YesNo, plat::MbIcon::Question) ==
           plat::MbResult::Yes;
}

bool AskOkCancel(plat::Window* dialog, const std::string& text, const char* title)
{
    return plat::MessageBox(dialog, text, title, plat::MbButtons::OkCancel, plat::MbIcon::Question) ==
           plat::MbResult::Ok;
}

// The error icon is chosen only when the title is exactly "Error"; any other title gets the
// information icon.
void ShowNotice(plat::Window* dialog, const std::string& text, const char* title)
{
    plat::MessageBox(dialog, text, title, plat::MbButtons::Ok,
                     std::string(title) == "Error" ? plat::MbIcon::Error : plat::MbIcon::Information);
}

// The draw context is a local copy, so the font, colours and background mode set here do not touch
// the item's own context. The text is centred on rect.right alone, taking the left edge as 0.
// Example: right 64, text width 20 and bottom 64 with height 10 give x = 22 and y = 47. The
// background then fills 21,46 to 43,58, one pixel around the text.
void DrawLabelText(const plat::DrawItemRecord& item, const char* text, uint32_t textColour, uint32_t backColour)
{
    plat::DrawContext dc = *item.dc;
    dc.font = LABEL_FONT;
    const int32_t h = plat::FontPixelHeight(&dc.font);
    const int32_t w = plat::TextWidth(&dc.font, text);
    const int32_t x = (item.rect.right - w) / 2;
    const int32_t y = item.rect.bottom - 7 - h;
    plat::FillRect(dc, plat::Rect{x - 1, y - 1, x + w + 1, y + h + 1}, plat::SolidBrush(backColour));
    dc.textColour = textColour;
    dc.backColour = backColour;
    dc.backMode = plat::OPAQUE;
    plat::TextOut(dc, x, y, text);
}

// Both cases draw FunctionCode, so an out-of-range function shows "**".
void DrawButtonLabel(const plat::DrawItemRecord& item, int32_t function, bool selected)
{
    if (selected) {
        DrawLabelText(item, FunctionCode(function), plat::Rgb(255, 255, 0), plat::Rgb(128, 0, 0));
    } else {
        DrawLabelText(item, FunctionCode(function), plat::Rgb(255, 255, 255), plat::Rgb(0, 0, 0));
    }
}

// A path long enough to overflow the 512-byte buffer is cut off in the message.
void ShowWriteError(plat::Window* dialog, const char* path)
{
    char text[512];
    std::snprintf(text, sizeof text, "Unable to write %s.", path);
    ShowNotice(dialog, text, "Error");
}

} // namespace setup
