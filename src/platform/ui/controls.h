// controls.h -- the shared dialog controls, drawn flat into their top-level window's picture:
// push, radio and check buttons, group boxes, static texts and pictures, list boxes, combo
// boxes, edit fields, report list views, trackbars, up-down controls and tooltips. Each keeps
// its state behind the messages the game code sends; clicks and keys reach it as input, and the
// player's actions (type, select, slide) are there for scripts and tests. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/window.h"

namespace plat {

// ---- Class names ------------------------------------------------------------------------
inline constexpr const char* BUTTON_CLASS = "BUTTON";
inline constexpr const char* STATIC_CLASS = "STATIC";
inline constexpr const char* LISTBOX_CLASS = "LISTBOX";
inline constexpr const char* COMBOBOX_CLASS = "COMBOBOX";
inline constexpr const char* EDIT_CLASS = "EDIT";
inline constexpr const char* LISTVIEW_CLASS = "SysListView32";
inline constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";
inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";
inline constexpr const char* TOOLTIP_CLASS = "tooltips_class32";
// Registers the control classes (done by the first window made; harmless again).
void RegisterControlClasses();

// ---- Buttons ----------------------------------------------------------------------------
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t BS_CHECKBOX = 0x2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t BS_RADIOBUTTON = 0x4;
inline constexpr uint32_t BS_GROUPBOX = 0x7;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
inline constexpr uint32_t BS_CENTER = 0x300;
inline constexpr uint32_t BS_VCENTER = 0xC00;
inline constexpr uint32_t BM_GETCHECK = 0x00F0;
inline constexpr uint32_t BM_SETCHECK = 0x00F1;
inline constexpr uint32_t BM_GETSTATE = 0x00F2;
inline constexpr uint32_t BM_SETSTATE = 0x00F3;   // first parameter: 1 pushed look, 0 normal
inline constexpr uint32_t BM_CLICK = 0x00F5;
inline constexpr int32_t BST_UNCHECKED = 0;
inline constexpr int32_t BST_CHECKED = 1;
inline constexpr int32_t BST_PUSHED = 4;
inline constexpr int32_t BN_CLICKED = 0;

// ---- Static texts and pictures ----------------------------------------------------------
inline constexpr uint32_t SS_LEFT = 0x0;
inline constexpr uint32_t SS_CENTER = 0x1;
inline constexpr uint32_t SS_BITMAP = 0xE;
inline constexpr uint32_t SS_NOPREFIX = 0x80;   // the text shows every '&' as it stands
inline constexpr uint32_t STM_SETIMAGE = 0x0172;   // second parameter: const Surface* (copied)
inline constexpr uint32_t STM_GETIMAGE = 0x0173;   // answers the shown picture (const Surface*)

// ---- List boxes -------------------------------------------------------------------------
inline constexpr uint32_t LBS_NOTIFY = 0x0001;
inline constexpr uint32_t LBS_MULTIPLESEL = 0x0008;
inline constexpr uint32_t LBS_HASSTRINGS = 0x0040;
inline constexpr uint32_t LBS_EXTENDEDSEL = 0x0800;
inline constexpr uint32_t LB_ADDSTRING = 0x0180;      // second parameter: const char*
inline constexpr uint32_t LB_INSERTSTRING = 0x0181;
inline constexpr uint32_t LB_DELETESTRING = 0x0182;
inline constexpr uint32_t LB_RESETCONTENT = 0x0184;
inline constexpr uint32_t LB_SETSEL = 0x0185;         // first: select, second: item (-1 all)
inline constexpr uint32_t LB_SETCURSEL = 0x0186;
inline constexpr uint32_t LB_GETSEL = 0x0187;
inline constexpr uint32_t LB_GETCURSEL = 0x0188;
inline constexpr uint32_t LB_GETTEXT = 0x0189;        // first: item, second: char* (big enough)
inline constexpr uint32_t LB_GETTEXTLEN = 0x018A;
inline constexpr uint32_t LB_GETCOUNT = 0x018B;
inline constexpr uint32_t LB_FINDSTRING = 0x018F;
inline constexpr uint32_t LB_GETSELCOUNT = 0x0190;
inline constexpr uint32_t LB_GETSELITEMS = 0x0191;    // first: room, second: int32_t*
inline constexpr uint32_t LB_GETITEMDATA = 0x0199;
inline constexpr uint32_t LB_SETITEMDATA = 0x019A;
inline constexpr uint32_t LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr intptr_t LB_ERR = -1;
inline constexpr int32_t LBN_SELCHANGE = 1;
inline constexpr int32_t LBN_DBLCLK = 2;

// ---- Combo boxes ------------------------------------------------------------------------
inline constexpr uint32_t CBS_DROPDOWN = 0x2;         // editable
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x3;     // list only
inline constexpr uint32_t CBS_AUTOHSCROLL = 0x40;
inline constexpr uint32_t CBS_HASSTRINGS = 0x200;
inline constexpr uint32_t CB_ADDSTRING = 0x0143;
inline constexpr uint32_t CB_DELETESTRING = 0x0144;
inline constexpr uint32_t CB_GETCOUNT = 0x0146;
inline constexpr uint32_t CB_GETCURSEL = 0x0147;
inline constexpr uint32_t CB_GETLBTEXT = 0x0148;
inline constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
inline constexpr uint32_t CB_INSERTSTRING = 0x014A;
inline constexpr uint32_t CB_RESETCONTENT = 0x014B;
inline constexpr uint32_t CB_FINDSTRING = 0x014C;
inline constexpr uint32_t CB_SELECTSTRING = 0x014D;
inline constexpr uint32_t CB_SETCURSEL = 0x014E;
inline constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;
inline constexpr uint32_t CB_GETITEMDATA = 0x0150;
inline constexpr uint32_t CB_SETITEMDATA = 0x0151;
inline constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
inline constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;
inline constexpr intptr_t CB_ERR = -1;
inline constexpr int32_t CBN_SELCHANGE = 1;
inline constexpr int32_t CBN_EDITCHANGE = 5;
inline constexpr int32_t CBN_DROPDOWN = 7;
inline constexpr int32_t CBN_CLOSEUP = 8;

// ---- Edit fields ------------------------------------------------------------------------
inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr uint32_t ES_NUMBER = 0x2000;
inline constexpr uint32_t EM_SETLIMITTEXT = 0x00C5;
inline constexpr uint32_t EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr int32_t EN_CHANGE = 0x0300;

// ---- Report list views ------------------------------------------------------------------
inline constexpr uint32_t LVS_REPORT = 0x0001;
inline constexpr uint32_t LVS_SINGLESEL = 0x0004;
inline constexpr uint32_t LVS_EX_GRIDLINES = 0x01;
inline constexpr uint32_t LVS_EX_HEADERDRAGDROP = 0x10;
inline constexpr uint32_t LVS_EX_FULLROWSELECT = 0x20;
inline constexpr uint32_t LVS_EX_ONECLICKACTIVATE = 0x40;
inline constexpr uint32_t LVIF_TEXT = 0x1;
inline constexpr uint32_t LVIF_IMAGE = 0x2;
inline constexpr uint32_t LVIF_PARAM = 0x4;
inline constexpr uint32_t LVIF_STATE = 0x8;
inline constexpr uint32_t LVIS_FOCUSED = 0x1;
inline constexpr uint32_t LVIS_SELECTED = 0x2;
inline constexpr uint32_t LVNI_SELECTED = 0x2;
inline constexpr uintptr_t LVSIL_SMALL = 1;
inline constexpr uint32_t LVM_SETBKCOLOR = 0x1001;
inline constexpr uint32_t LVM_SETIMAGELIST = 0x1003;   // second parameter: ImageList*
inline constexpr uint32_t LVM_GETITEMCOUNT = 0x1004;
inline constexpr uint32_t LVM_GETITEM = 0x1005;        // second parameter: ListViewItem*
inline constexpr uint32_t LVM_SETITEM = 0x1006;
inline constexpr uint32_t LVM_INSERTITEM = 0x1007;     // answers the new index or -1
inline constexpr uint32_t LVM_DELETEITEM = 0x1008;
inline constexpr uint32_t LVM_DELETEALLITEMS = 0x1009;
inline constexpr uint32_t LVM_GETNEXTITEM = 0x100C;    // first: start (-1 the first), second: flags
inline constexpr uint32_t LVM_INSERTCOLUMN = 0x101B;   // first: index, second: ListViewColumn*
inline constexpr uint32_t LVM_SETTEXTCOLOR = 0x1024;
inline constexpr uint32_t LVM_SETTEXTBKCOLOR = 0x1026;
inline constexpr uint32_t LVM_SETITEMSTATE = 0x102B;
inline constexpr uint32_t LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;   // first: mask, second: bits
inline constexpr uint32_t LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037;
inline constexpr int32_t LVN_ITEMCHANGED = -101;
inline constexpr int32_t NM_CLICK = -2;
inline constexpr int32_t NM_DBLCLK = -3;
inline constexpr uint32_t CLR_NONE = 0xFFFFFFFFu;

struct ListViewColumn {
    std::string text;
    int32_t width = 0;
};
struct ListViewItem {
    uint32_t mask = 0;
    int32_t item = 0;
    int32_t subItem = 0;
    uint32_t state = 0;
    uint32_t stateMask = 0;
    std::string text;
    int32_t image = 0;
    intptr_t param = 0;
};
// WM_NOTIFY of a list view (LVN_ITEMCHANGED, NM_CLICK).
struct ListViewNotify {
    NotifyHeader header;
    int32_t item = -1;
    uint32_t newState = 0;
    uint32_t oldState = 0;
    intptr_t param = 0;
};
// Small pictures a list view shows beside its items.
struct ImageList {
    int32_t width = 0, height = 0;
    std::vector<Surface> images;
};
ImageList* ImageListCreate(int32_t width, int32_t height);
int32_t ImageListAdd(ImageList* list, const Surface& picture);   // the index, -1 for no list
void ImageListDestroy(ImageList* list);

// ---- Trackbars and up-down controls -----------------------------------------------------
inline constexpr uint32_t TBS_VERT = 0x2;
inline constexpr uint32_t TBM_GETPOS = 0x0400;
inline constexpr uint32_t TBM_GETRANGEMIN = 0x0401;
inline constexpr uint32_t TBM_GETRANGEMAX = 0x0402;
inline constexpr uint32_t TBM_SETPOS = 0x0405;        // second parameter: position
inline constexpr uint32_t TBM_SETRANGE = 0x0406;      // second: minimum | maximum << 16
inline constexpr uint32_t TBM_SETRANGEMIN = 0x0407;
inline constexpr uint32_t TBM_SETRANGEMAX = 0x0408;
inline constexpr uint32_t TBM_SETTICFREQ = 0x0414;
inline constexpr uint32_t TBM_SETPAGESIZE = 0x0415;
inline constexpr int32_t TB_THUMBPOSITION = 4;
inline constexpr int32_t TB_THUMBTRACK = 5;
inline constexpr int32_t TB_ENDTRACK = 8;
inline constexpr uint32_t UDS_SETBUDDYINT = 0x2;
inline constexpr uint32_t UDM_SETRANGE = 0x0465;      // second: maximum | minimum << 16
inline constexpr uint32_t UDM_GETRANGE = 0x0466;
inline constexpr uint32_t UDM_SETPOS = 0x0467;
inline constexpr uint32_t UDM_GETPOS = 0x0468;
inline constexpr uint32_t UDM_SETBUDDY = 0x0469;      // first parameter: Window*
inline constexpr uint32_t UDM_GETBUDDY = 0x046A;
inline constexpr uint32_t UDM_SETACCEL = 0x046B;      // first: count, second: const UpDownAccel*
// The step of a click: the first entry's increment is taken (held buttons do not speed up).
struct UpDownAccel {
    uint32_t seconds = 0;
    uint32_t increment = 1;
};
inline constexpr int32_t SB_THUMBPOSITION = 4;

// ---- Tooltips ---------------------------------------------------------------------------
inline constexpr uint32_t TTF_IDISHWND = 0x01;   // the tool is the window given as its id
inline constexpr uint32_t TTF_CENTERTIP = 0x02;
inline constexpr uint32_t TTF_SUBCLASS = 0x10;
inline constexpr uint32_t TTM_ACTIVATE = 0x0401;       // first parameter: 1 on, 0 off
inline constexpr uint32_t TTM_ADDTOOL = 0x0404;        // second parameter: const ToolInfo*
inline constexpr uint32_t TTM_DELTOOL = 0x0405;
inline constexpr uint32_t TTM_NEWTOOLRECT = 0x0406;    // the tool's rectangle, by window and id
inline constexpr uint32_t TTM_GETTOOLCOUNT = 0x040D;
inline constexpr int32_t TTN_GETDISPINFO = -520;
struct ToolInfo {
    uint32_t flags = 0;
    Window* window = nullptr;    // the window the tool lies in (or its owner)
    uintptr_t id = 0;            // with TTF_IDISHWND: the tool's own window
    Rect rect;                   // in the window's client coordinates
    std::string text;
    bool textOnRequest = false;  // asked of the window with TTN_GETDISPINFO when shown
};
// WM_NOTIFY TTN_GETDISPINFO: the window writes text.
struct TooltipTextRequest {
    NotifyHeader header;
    uintptr_t toolId = 0;
    std::string text;
};
bool TooltipIsActive(const Window* tooltip);
// The text the tooltip shows with the mouse at (x, y) of window: "" when it is switched off or no
// tool lies there.
std::string TooltipTextAt(Window* tooltip, Window* window, int32_t x, int32_t y);

// ---- Colour messages ------------------------------------------------------------------------
// Before drawing, a control asks its parent for colours: WM_CTLCOLORBTN (push buttons),
// WM_CTLCOLORSTATIC (check and radio buttons, group boxes, statics), WM_CTLCOLOREDIT (edit fields
// and a combo box's field), WM_CTLCOLORLISTBOX (list boxes and dropped lists), with the first
// parameter the DrawContext* to set colours in and the second the control. The answer is a
// const Brush* for the background (0: the control's own).

// ---- Drawing over push buttons ------------------------------------------------------------
// Once a push button is drawn, its parent gets WM_DRAWITEM (first parameter: the button's id) to
// draw over it, e.g. a label of its own; dc draws in the button's client coordinates.
struct DrawItemRecord {
    Window* control = nullptr;
    int32_t id = 0;
    DrawContext* dc = nullptr;
    Rect rect;
};

// ---- Pictures ---------------------------------------------------------------------------
// The top-level window's picture with its shown controls drawn over it.
bool ComposeWindow(Window* window, Surface& out);
// A control's place in its top-level window's client area.
Rect ControlRectInTop(Window* control);

// ---- The player's actions ---------------------------------------------------------------
// A left click in the middle of the control (posted, as input).
bool UiClickControl(Window* control);
// Text typed into an edit field or an editable combo box (EN_CHANGE or CBN_EDITCHANGE).
bool UiTypeText(Window* control, std::string_view text);
// A row chosen in a list box, combo box or list view, with the notifications a click gives.
bool UiSelectRow(Window* control, int32_t row);
// A trackbar or up-down control moved to a position (WM_HSCROLL / WM_VSCROLL to the parent).
bool UiSlide(Window* control, int32_t position);
// The first control with that id in the window or its controls (depth first); null for none.
Window* FindControl(Window* window, int32_t id);

} // namespace plat
