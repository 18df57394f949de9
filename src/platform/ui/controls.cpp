// controls.cpp -- the shared dialog controls: their records, message handlers, flat drawing and
// the player's actions on them.
#include "platform/ui/controls.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/ui/window_internal.h"

namespace plat {

namespace {

// Which procedure created a record; PaintControl picks its drawing routine from this, and the Ui*
// and tooltip functions check it before touching kind-specific fields.
enum class Kind { Button, Static, ListBox, ComboBox, Edit, ListView, Trackbar, UpDown, Tooltip };

// One row of a list box or combo box; data holds the program's item value, and selected drives
// highlighting independently of the current index.
struct ListRow {
    std::string text;
    intptr_t data = 0;
    bool selected = false;
};

// One list view row; image indexes the small image list (-1 for none) and state holds the LVIS_*
// bits that SetViewState changes.
struct ViewRow {
    std::vector<std::string> texts;   // item text, then sub-items
    int32_t image = -1;
    intptr_t param = 0;
    uint32_t state = 0;
};

// Per-window record for every control class; each kind reads only its own group of fields, and the
// rest stay at their defaults.
struct Control {
    Kind kind = Kind::Static;
    Font font;
    // Buttons
    int32_t check = BST_UNCHECKED;
    // pushed is what PaintButton draws; pressing remembers that the button went down inside this
    // control, so a release counts as a click only after a press here.
    bool pushed = false;
    bool pressing = false;
    // Static pictures
    bool hasPicture = false;
    Surface picture;
    // List and combo boxes
    std::vector<ListRow> rows;
    // Index of the current row, or -1 for none; InsertRow and LB_DELETESTRING keep it pointing at
    // the same row when rows shift.
    int32_t current = -1;
    bool dropped = false;
    // Edit fields
    size_t limit = 0;
    char passwordChar = 0;
    // List views
    std::vector<ListViewColumn> columns;
    std::vector<ViewRow> viewRows;
    // Not owned here: the program frees it with ImageListDestroy, and PaintListView reads it on
    // every paint.
    ImageList* smallImages = nullptr;
    // CLR_NONE in any of these makes PaintListView fall back on a system colour, or on transparent
    // text background for textBack.
    uint32_t textColour = CLR_NONE, textBack = CLR_NONE, back = CLR_NONE;
    uint32_t exStyle = 0;
    // Trackbars and up-down controls
    int32_t low = 0, high = 100, pos = 0;
    // Up-down click increment, set from the first UDM_SETACCEL entry.
    int32_t step = 1;
    Window* buddy = nullptr;
    // Tooltips
    bool active = true;
    std::vector<ToolInfo> tools;
};

// Null for a window that has no control record, for example before WM_CREATE; every procedure
// checks this and falls back on DefWindowProc.
Control* Of(const Window* window)
{
    // The record is reached through the window's control data, so whatever SetWindowControlData
    // stored is read back here as a Control.
    return static_cast<Control*>(WindowControlData(window));
}

// The record a control window's procedure makes at WM_CREATE.
Control& MakeControl(Window* window, Kind kind)
{
    // Shared ownership is handed to the window, so the record lives as long as the window holds
    // it; the reference returned lets WM_CREATE handlers set initial fields.
    auto c = std::make_shared<Control>();
    c->kind = kind;
    SetWindowControlData(window, c);
    return *c;
}

// The low four style bits pick the button type (push, default, check, radio, group box) and are
// compared against the BS_* values.
uint32_t TypeOf(const Window* window)
{
    return WindowStyle(window) & 0xF;
}

bool IsCheckOrRadio(uint32_t type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
           type == BS_AUTORADIOBUTTON;
}

// Sends WM_COMMAND with the control's id and the notification code packed together and the control
// itself in lParam; a control without a parent notifies nobody.
void Notify(Window* control, int32_t code)
{
    Window* parent = GetParent(control);
    if (parent)
        SendMessage(parent, WM_COMMAND, MakeCommandParam(GetDlgCtrlID(control), code),
                    reinterpret_cast<intptr_t>(control));
}

// Fills in the sender and its id before sending, so callers set only the code and their own
// fields; returns the parent's reply, or 0 without a parent.
intptr_t NotifyRecord(Window* control, NotifyHeader& header)
{
    Window* parent = GetParent(control);
    header.from = control;
    header.id = GetDlgCtrlID(control);
    return parent ? SendMessage(parent, WM_NOTIFY, static_cast<uintptr_t>(header.id),
                                reinterpret_cast<intptr_t>(&header))
                  : 0;
}

// Example: a 12-pixel font gives 14-pixel list rows and an 18-pixel combo field; the hit tests and
// the painters use these same heights.
int32_t RowHeight(const Control& c) { return FontPixelHeight(&c.font) + 2; }
int32_t FieldHeight(const Control& c) { return FontPixelHeight(&c.font) + 6; }

const char* TextParam(intptr_t lParam)
{
    // A null text pointer is read as an empty string, so adding a null string inserts an empty
    // row.
    return lParam ? reinterpret_cast<const char*>(lParam) : "";
}

// ---- List rows shared by list boxes and combo boxes -------------------------------------
intptr_t InsertRow(Control& c, intptr_t at, const char* text)
{
    // Any position below zero or past the end appends; for example at 7 in a 3-row list becomes 3.
    const intptr_t count = static_cast<intptr_t>(c.rows.size());
    if (at < 0 || at > count)
        at = count;
    c.rows.insert(c.rows.begin() + at, ListRow{text, 0, false});
    // A current row at or after the insertion point moves down by one so it still names the same
    // row.
    if (c.current >= at)
        ++c.current;
    return at;
}

// Searches every row once, wrapping from the row after "after" round to it; with 5 rows and after
// 3 it tries 4, 0, 1, 2, 3, and after -1 starts at row 0.
intptr_t FindRow(const Control& c, intptr_t after, const char* text, bool exact)
{
    const std::string_view wanted(text);
    const intptr_t count = static_cast<intptr_t>(c.rows.size());
    for (intptr_t n = 0; n < count; ++n) {
        const intptr_t i = (after + 1 + n + count) % count;
        const std::string& row = c.rows[static_cast<size_t>(i)].text;
        // Without exact, only the first wanted.size() characters of the row are compared, so "ab"
        // finds "Abc"; the comparison is case-insensitive on both sides.
        std::string a = row.substr(0, exact ? row.size() : wanted.size());
        std::string b(wanted);
        std::transform(a.begin(), a.end(), a.begin(), ::tolower);
        std::transform(b.begin(), b.end(), b.begin(), ::tolower);
        // For exact matches the lengths must agree as well, so "ab" does not match "abc".
        if (a == b && (!exact || row.size() == wanted.size()))
            return i;
    }
    return LB_ERR;
}

bool ValidRow(const Control& c, intptr_t i)
{
    return i >= 0 && i < static_cast<intptr_t>(c.rows.size());
}

// Writes the text and a terminating zero to the caller's buffer; with a null buffer it only
// reports the length, which is returned in both cases without the terminator.
intptr_t CopyText(const std::string& text, intptr_t lParam)
{
    if (lParam) {
        char* out = reinterpret_cast<char*>(lParam);
        text.copy(out, text.size());
        out[text.size()] = '\0';
    }
    return static_cast<intptr_t>(text.size());
}

// ---- Procedures ---------------------------------------------------------------------------
intptr_t CommonMessage(Window* window, Control& c, uint32_t message, uintptr_t wParam,
                       intptr_t lParam, bool& handled)
{
    // Set true up front and cleared only in the default branch, so callers can tell whether the
    // message was one of the shared ones.
    handled = true;
    switch (message) {
    case WM_SETFONT:
        // The font is stored by value; a zero wParam restores the default font.
        c.font = wParam ? *reinterpret_cast<const Font*>(wParam) : Font{};
        return 0;
    case WM_GETFONT:
        // Points into the control's record, so the pointer stays usable only while the control
        // exists.
        return reinterpret_cast<intptr_t>(&c.font);
    default:
        handled = false;
        return DefWindowProc(window, message, wParam, lParam);
    }
}

void ClickButton(Window* window, Control& c)
{
    // Only the auto types change state here; plain check boxes and radio buttons just notify,
    // leaving the parent to set the check.
    const uint32_t type = TypeOf(window);
    if (type == BS_AUTOCHECKBOX) {
        c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (type == BS_AUTORADIOBUTTON) {
        // The radio buttons of one group: from the nearest WS_GROUP control before this one up
        // to the next WS_GROUP control.
        std::vector<Window*> siblings = ChildWindows(GetParent(window));
        // Walks back to the nearest WS_GROUP control at or before this button, or to the first
        // sibling when none has the style.
        auto self = std::find(siblings.begin(), siblings.end(), window);
        auto first = self;
        while (first != siblings.begin() && !(WindowStyle(*first) & WS_GROUP))
            --first;
        for (auto it = first; it != siblings.end(); ++it) {
            // The scan stops at the next group start, so radios in other groups keep their checks.
            if (it != first && (WindowStyle(*it) & WS_GROUP))
                break;
            // Only auto radio buttons are cleared; other siblings inside the group are skipped.
            if (WindowClassName(*it) == BUTTON_CLASS && TypeOf(*it) == BS_AUTORADIOBUTTON)
                if (Control* other = Of(*it))
                    other->check = BST_UNCHECKED;
        }
        // Set after the loop, since the loop also clears this button.
        c.check = BST_CHECKED;
    }
    // Every click, including one that changes nothing, reaches the parent as BN_CLICKED.
    Notify(window, BN_CLICKED);
}

intptr_t ButtonProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // WM_CREATE makes the record; every later message relies on it through Of.
    if (message == WM_CREATE) {
        MakeControl(window, Kind::Button);
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK: c->check = static_cast<int32_t>(wParam); return 0;
    // Reports the check state with the pushed bit added while the button is held down.
    case BM_GETSTATE: return c->check | (c->pushed ? BST_PUSHED : 0);
    case BM_SETSTATE: c->pushed = wParam != 0; return 0;
    case BM_CLICK: ClickButton(window, *c); return 0;
    case WM_LBUTTONDOWN:
        c->pressing = true;
        c->pushed = true;
        return 0;
    case WM_LBUTTONUP: {
        // The click fires only when the press began here and the release lands inside the client
        // area; for example a release at x = -1 or x = r.right just clears the pushed look.
        const bool was = c->pressing;
        c->pressing = false;
        c->pushed = false;
        const Rect r = ClientRect(window);
        const int32_t x = PointParamX(lParam), y = PointParamY(lParam);
        // Group boxes never click, even when pressed and released inside.
        if (was && x >= 0 && y >= 0 && x < r.right && y < r.bottom && TypeOf(window) != BS_GROUPBOX)
            ClickButton(window, *c);
        return 0;
    }
    case WM_KEYDOWN:
        // Space clicks at once on key down, without a pushed look.
        if (wParam == VK_SPACE)
            ClickButton(window, *c);
        return 0;
    default: {
        bool handled;
        return CommonMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

intptr_t StaticProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        MakeControl(window, Kind::Static);
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    // The new picture is copied into the record, so the caller's surface need not outlive the
    // call; a null lParam removes the picture.
    case STM_SETIMAGE: {
        const Surface* old = c->hasPicture ? &c->picture : nullptr;
        (void)old;
        if (lParam) {
            c->picture = *reinterpret_cast<const Surface*>(lParam);
            c->hasPicture = true;
        } else {
            c->picture = Surface{};
            c->hasPicture = false;
        }
        return 0;
    }
    case STM_GETIMAGE:
        // Points at the control's own copy, or 0 when it has none.
        return c->hasPicture ? reinterpret_cast<intptr_t>(&c->picture) : 0;
    default: {
        bool handled;
        return CommonMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

// Messages list boxes and combo boxes share (list box numbers; combo numbers are mapped).
intptr_t RowMessage(Window* window, Control& c, uint32_t message, uintptr_t wParam, intptr_t lParam,
                    bool& handled)
{
    // Combo boxes call this with their messages already mapped to the list box numbers, so both
    // share the same row handling and results.
    handled = true;
    // Row-indexed messages take the index in wParam.
    const intptr_t item = static_cast<intptr_t>(wParam);
    switch (message) {
    case LB_ADDSTRING: return InsertRow(c, -1, TextParam(lParam));
    case LB_INSERTSTRING: return InsertRow(c, item, TextParam(lParam));
    case LB_DELETESTRING:
        if (!ValidRow(c, item))
            return LB_ERR;
        c.rows.erase(c.rows.begin() + item);
        // Deleting the current row leaves no current row; deleting one above it shifts it up, and
        // the count left is returned.
        if (c.current == item)
            c.current = -1;
        else if (c.current > item)
            --c.current;
        return static_cast<intptr_t>(c.rows.size());
    case LB_RESETCONTENT: c.rows.clear(); c.current = -1; return 0;
    case LB_SETCURSEL:
        // Selection is single here: every row is cleared first, even for a multi-select list.
        for (ListRow& row : c.rows)
            row.selected = false;
        if (!ValidRow(c, item)) {
            c.current = -1;
            // -1 deliberately clears the selection and returns 0; any other bad index also clears
            // it but returns LB_ERR.
            return item == -1 ? 0 : LB_ERR;
        }
        c.current = static_cast<int32_t>(item);
        c.rows[static_cast<size_t>(item)].selected = true;
        return item;
    case LB_GETCURSEL: return c.current;
    case LB_GETTEXT: return ValidRow(c, item) ? CopyText(c.rows[static_cast<size_t>(item)].text, lParam) : LB_ERR;
    case LB_GETTEXTLEN:
        return ValidRow(c, item) ? static_cast<intptr_t>(c.rows[static_cast<size_t>(item)].text.size()) : LB_ERR;
    case LB_GETCOUNT: return static_cast<intptr_t>(c.rows.size());
    // An empty list returns LB_ERR straight away, which also keeps FindRow from taking a modulo by
    // zero.
    case LB_FINDSTRING: return c.rows.empty() ? LB_ERR : FindRow(c, item, TextParam(lParam), false);
    case LB_FINDSTRINGEXACT: return c.rows.empty() ? LB_ERR : FindRow(c, item, TextParam(lParam), true);
    case LB_GETITEMDATA: return ValidRow(c, item) ? c.rows[static_cast<size_t>(item)].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!ValidRow(c, item))
            return LB_ERR;
        c.rows[static_cast<size_t>(item)].data = lParam;
        return 0;
    default:
        handled = false;
        return CommonMessage(window, c, message, wParam, lParam, handled);
    }
}

// Either multi-select style changes how clicks, keys and LB_SETSEL behave.
bool MultiSelect(const Window* window)
{
    return (WindowStyle(window) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Out-of-range rows, such as a click below the last row, do nothing and send no notification.
void ChooseListRow(Window* window, Control& c, int32_t row)
{
    if (!ValidRow(c, row))
        return;
    if (MultiSelect(window)) {
        // Multi-select lists toggle the clicked row and move the current index to it without
        // touching other rows.
        c.rows[static_cast<size_t>(row)].selected = !c.rows[static_cast<size_t>(row)].selected;
        c.current = row;
    } else {
        for (ListRow& r : c.rows)
            r.selected = false;
        c.rows[static_cast<size_t>(row)].selected = true;
        c.current = row;
    }
    // The parent hears LBN_SELCHANGE only when the list has LBS_NOTIFY.
    if (WindowStyle(window) & LBS_NOTIFY)
        Notify(window, LBN_SELCHANGE);
}

intptr_t ListBoxProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        MakeControl(window, Kind::ListBox);
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    // LB_SETSEL takes the flag in wParam and the row in lParam, unlike the other row messages.
    const intptr_t item = static_cast<intptr_t>(lParam);
    switch (message) {
    case LB_SETSEL:
        if (!MultiSelect(window))
            return LB_ERR;
        // Row -1 sets or clears every row at once.
        if (item == -1) {
            for (ListRow& row : c->rows)
                row.selected = wParam != 0;
            return 0;
        }
        if (!ValidRow(*c, item))
            return LB_ERR;
        c->rows[static_cast<size_t>(item)].selected = wParam != 0;
        return 0;
    case LB_GETSEL:
        return ValidRow(*c, static_cast<intptr_t>(wParam)) ? (c->rows[wParam].selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT: {
        if (!MultiSelect(window))
            return LB_ERR;
        // std::count_if returns a count, which is converted to the intptr_t result.
        return std::count_if(c->rows.begin(), c->rows.end(), [](const ListRow& r) { return r.selected; });
    }
    case LB_GETSELITEMS: {
        if (!MultiSelect(window))
            return LB_ERR;
        // wParam is the caller's array capacity; a null array still counts selected rows up to
        // that capacity.
        int32_t* out = reinterpret_cast<int32_t*>(lParam);
        intptr_t n = 0;
        for (size_t i = 0; i < c->rows.size() && n < static_cast<intptr_t>(wParam); ++i) {
            if (c->rows[i].selected) {
                if (out)
                    out[n] = static_cast<int32_t>(i);
                ++n;
            }
        }
        return n;
    }
    case WM_LBUTTONDOWN:
        SetFocus(window);
        // Rows start at the top with no scrolling; with 14-pixel rows a click at y = 30 picks row
        // 2.
        ChooseListRow(window, *c, PointParamY(lParam) / RowHeight(*c));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            const int32_t next = c->current + (wParam == VK_DOWN ? 1 : -1);
            // Arrow keys move the selection only in single-select lists, and stop at either end.
            if (ValidRow(*c, next) && !MultiSelect(window))
                ChooseListRow(window, *c, next);
        }
        return 0;
    default: {
        bool handled;
        return RowMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

// The low two style bits give the combo type; only the drop-down type has an editable field that
// takes typing.
bool Editable(const Window* window)
{
    return (WindowStyle(window) & 0x3) == CBS_DROPDOWN;
}

void ChooseComboRow(Window* window, Control& c, int32_t row)
{
    if (!ValidRow(c, row))
        return;
    for (ListRow& r : c.rows)
        r.selected = false;
    c.rows[static_cast<size_t>(row)].selected = true;
    c.current = row;
    // The window title holds the field text, so choosing a row copies its text into it.
    SetWindowTitle(window, c.rows[static_cast<size_t>(row)].text);
    Notify(window, CBN_SELCHANGE);
}

intptr_t ComboBoxProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        MakeControl(window, Kind::ComboBox);
        // Starts with an empty field text, whatever title the window was created with.
        SetWindowTitle(window, "");
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    // Combo messages map onto the list box ones they mirror.
    struct Map {
        uint32_t combo, list;
    };
    // Each entry forwards a combo message unchanged to RowMessage under its list box number.
    constexpr Map MAP[] = {
        {CB_ADDSTRING, LB_ADDSTRING},       {CB_DELETESTRING, LB_DELETESTRING},
        {CB_GETCOUNT, LB_GETCOUNT},         {CB_GETCURSEL, LB_GETCURSEL},
        {CB_GETLBTEXT, LB_GETTEXT},         {CB_GETLBTEXTLEN, LB_GETTEXTLEN},
        {CB_INSERTSTRING, LB_INSERTSTRING}, {CB_RESETCONTENT, LB_RESETCONTENT},
        {CB_FINDSTRING, LB_FINDSTRING},     {CB_GETITEMDATA, LB_GETITEMDATA},
        {CB_SETITEMDATA, LB_SETITEMDATA},   {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT},
    };
    for (const Map& m : MAP) {
        if (m.combo == message) {
            bool handled;
            const intptr_t result = RowMessage(window, *c, m.list, wParam, lParam, handled);
            // Clearing the rows also clears the field text.
            if (message == CB_RESETCONTENT)
                SetWindowTitle(window, "");
            return result;
        }
    }
    switch (message) {
    case CB_SETCURSEL: {
        bool handled;
        const intptr_t result = RowMessage(window, *c, LB_SETCURSEL, wParam, lParam, handled);
        // The field shows the current row's text, or turns empty when the index was -1 or out of
        // range.
        SetWindowTitle(window, ValidRow(*c, c->current) ? c->rows[static_cast<size_t>(c->current)].text : "");
        return result;
    }
    case CB_SELECTSTRING: {
        // Prefix search starting after row wParam; a match sets the current index and field text
        // but does not change row highlighting or send CBN_SELCHANGE.
        const intptr_t found = c->rows.empty() ? CB_ERR : FindRow(*c, static_cast<intptr_t>(wParam), TextParam(lParam), false);
        if (found != CB_ERR) {
            c->current = static_cast<int32_t>(found);
            SetWindowTitle(window, c->rows[static_cast<size_t>(found)].text);
        }
        return found;
    }
    // Only records the dropped flag; PaintComboBox draws the list from it, and the reply is always
    // 1.
    case CB_SHOWDROPDOWN: c->dropped = wParam != 0; return 1;
    case CB_GETDROPPEDSTATE: return c->dropped ? 1 : 0;
    case WM_KILLFOCUS:
        // A dropped list closes when the focus goes elsewhere.
        if (c->dropped) {
            c->dropped = false;
            Notify(window, CBN_CLOSEUP);
        }
        return DefWindowProc(window, message, wParam, lParam);
    case WM_LBUTTONDOWN: {
        SetFocus(window);
        const int32_t y = PointParamY(lParam);
        // Clicks below the field pick a row when the list is open; with an 18-pixel field and
        // 14-pixel rows, y = 50 gives row (50 - 18) / 14 = 2.
        if (c->dropped && y >= FieldHeight(*c)) {
            ChooseComboRow(window, *c, (y - FieldHeight(*c)) / RowHeight(*c));
            c->dropped = false;
            Notify(window, CBN_CLOSEUP);
        } else {
            // Any other click, including one on the field while open, toggles the list.
            c->dropped = !c->dropped;
            // The dropped list lies over the controls below the field.
            if (c->dropped)
                BringWindowToTop(window);
            Notify(window, c->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (c->dropped && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
            // Escape and Return close a dropped list (keeping the row chosen), as a click on the
            // field does.
            c->dropped = false;
            Notify(window, CBN_CLOSEUP);
        } else if (wParam == VK_DOWN || wParam == VK_UP) {
            const int32_t next = c->current + (wParam == VK_DOWN ? 1 : -1);
            // ChooseComboRow ignores rows outside the list, so pressing up at row 0 or down at the
            // last row changes nothing.
            ChooseComboRow(window, *c, next);
        } else if (Editable(window) && wParam == VK_BACK) {
            std::string text = WindowTitle(window);
            if (!text.empty()) {
                text.pop_back();
                SetWindowTitle(window, text);
                Notify(window, CBN_EDITCHANGE);
            }
        }
        return 0;
    case WM_CHAR:
        // Only character codes 0x20 to 0xFF are typed; control characters are ignored.
        if (Editable(window) && wParam >= 0x20 && wParam < 0x100) {
            SetWindowTitle(window, WindowTitle(window) + static_cast<char>(wParam));
            Notify(window, CBN_EDITCHANGE);
        }
        return 0;
    default: {
        bool handled;
        return CommonMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

void EditText(Window* window, Control& c, std::string text)
{
    // Typed text is cut to the limit; for example with a limit of 4, typing a fifth character
    // leaves the text unchanged, yet EN_CHANGE is still sent.
    if (c.limit > 0 && text.size() > c.limit)
        text.resize(c.limit);
    SetWindowTitle(window, text);
    Notify(window, EN_CHANGE);
}

intptr_t EditProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        Control& c = MakeControl(window, Kind::Edit);
        // ES_PASSWORD gives '*' as the mask character from creation; EM_SETPASSWORDCHAR can change
        // it, and zero turns masking off.
        if (WindowStyle(window) & ES_PASSWORD)
            c.passwordChar = '*';
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    const bool readOnly = (WindowStyle(window) & ES_READONLY) != 0;
    switch (message) {
    case EM_SETLIMITTEXT: c->limit = static_cast<size_t>(wParam); return 0;
    case EM_SETPASSWORDCHAR: c->passwordChar = static_cast<char>(wParam); return 0;
    case WM_LBUTTONDOWN: SetFocus(window); return 0;
    case WM_KEYDOWN:
        if (wParam == VK_BACK && !readOnly) {
            std::string text = WindowTitle(window);
            if (!text.empty()) {
                text.pop_back();
                EditText(window, *c, text);
            }
        }
        return 0;
    case WM_CHAR:
        // ES_NUMBER allows only the digits 0 to 9; read-only fields take no typing at all.
        if (!readOnly && wParam >= 0x20 && wParam < 0x100 &&
            (!(WindowStyle(window) & ES_NUMBER) || (wParam >= '0' && wParam <= '9')))
            EditText(window, *c, WindowTitle(window) + static_cast<char>(wParam));
        return 0;
    case WM_SETTEXT:
        // The limit holds for what the player types; the program may set any text.
        SetWindowTitle(window, TextParam(lParam));
        // Sends no EN_CHANGE, unlike typed text.
        return 1;
    default: {
        bool handled;
        return CommonMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

bool ValidViewRow(const Control& c, intptr_t i)
{
    return i >= 0 && i < static_cast<intptr_t>(c.viewRows.size());
}

// Replaces only the bits in mask with those of state; the row must be valid. LVN_ITEMCHANGED is
// sent only when the state really changes, carrying old and new states and the row's param.
void SetViewState(Window* window, Control& c, int32_t row, uint32_t state, uint32_t mask)
{
    ViewRow& r = c.viewRows[static_cast<size_t>(row)];
    const uint32_t old = r.state;
    r.state = (r.state & ~mask) | (state & mask);
    if (old != r.state) {
        ListViewNotify n;
        n.header.code = LVN_ITEMCHANGED;
        n.item = row;
        n.newState = r.state;
        n.oldState = old;
        n.param = r.param;
        NotifyRecord(window, n.header);
    }
}

void ChooseViewRow(Window* window, Control& c, int32_t row)
{
    // Clears selection and focus on every other selected row first, each change producing its own
    // LVN_ITEMCHANGED, so the parent sees the deselection before the new selection.
    for (size_t i = 0; i < c.viewRows.size(); ++i) {
        if (static_cast<int32_t>(i) != row && (c.viewRows[i].state & LVIS_SELECTED))
            SetViewState(window, c, static_cast<int32_t>(i), 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // An invalid row, such as a click on the header or below the rows, only clears the selection.
    if (ValidViewRow(c, row))
        SetViewState(window, c, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListViewNotify click;
    click.header.code = NM_CLICK;
    // NM_CLICK goes out on every choice, with -1 when no row was hit.
    click.item = ValidViewRow(c, row) ? row : -1;
    NotifyRecord(window, click.header);
}

intptr_t ListViewProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        MakeControl(window, Kind::ListView);
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    // Most list view messages carry a ListViewItem in lParam; messages that use lParam otherwise
    // simply ignore this pointer.
    auto* item = reinterpret_cast<ListViewItem*>(lParam);
    switch (message) {
    case LVM_SETBKCOLOR: c->back = static_cast<uint32_t>(lParam); return 1;
    case LVM_SETTEXTCOLOR: c->textColour = static_cast<uint32_t>(lParam); return 1;
    case LVM_SETTEXTBKCOLOR: c->textBack = static_cast<uint32_t>(lParam); return 1;
    case LVM_SETIMAGELIST: {
        // Only the small list is stored; the reply is the previous small list for every request.
        ImageList* old = c->smallImages;
        if (wParam == LVSIL_SMALL)
            c->smallImages = reinterpret_cast<ImageList*>(lParam);
        return reinterpret_cast<intptr_t>(old);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const uint32_t old = c->exStyle;
        // A zero mask means all bits; for example old 0b0101, mask 0b0011 and lParam 0b0010 give
        // 0b0110.
        const uint32_t mask = wParam ? static_cast<uint32_t>(wParam) : 0xFFFFFFFFu;
        c->exStyle = (c->exStyle & ~mask) | (static_cast<uint32_t>(lParam) & mask);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return c->exStyle;
    case LVM_INSERTCOLUMN: {
        if (!lParam)
            return -1;
        const auto* column = reinterpret_cast<const ListViewColumn*>(lParam);
        // A column index past the end appends; the reply is where the column went.
        const size_t at = std::min(static_cast<size_t>(wParam), c->columns.size());
        c->columns.insert(c->columns.begin() + static_cast<intptr_t>(at), *column);
        return static_cast<intptr_t>(at);
    }
    case LVM_GETITEMCOUNT: return static_cast<intptr_t>(c->viewRows.size());
    case LVM_INSERTITEM: {
        if (!item)
            return -1;
        // Out-of-range item indexes are clamped, so a large index appends and a negative one
        // inserts at the top.
        const intptr_t at = std::clamp<intptr_t>(item->item, 0, static_cast<intptr_t>(c->viewRows.size()));
        ViewRow row;
        row.texts.push_back(item->mask & LVIF_TEXT ? item->text : std::string());
        row.image = item->mask & LVIF_IMAGE ? item->image : -1;
        row.param = item->mask & LVIF_PARAM ? item->param : 0;
        // Only the state bits named in stateMask are kept, and inserting sends no LVN_ITEMCHANGED.
        row.state = item->mask & LVIF_STATE ? item->state & item->stateMask : 0;
        c->viewRows.insert(c->viewRows.begin() + at, row);
        return at;
    }
    case LVM_SETITEM: {
        // Sub-items are limited to 0 to 255, which bounds how far the texts vector can grow.
        if (!item || !ValidViewRow(*c, item->item) || item->subItem < 0 || item->subItem > 255)
            return 0;
        ViewRow& row = c->viewRows[static_cast<size_t>(item->item)];
        if (item->mask & LVIF_TEXT) {
            if (row.texts.size() <= static_cast<size_t>(item->subItem))
                row.texts.resize(static_cast<size_t>(item->subItem) + 1);
            row.texts[static_cast<size_t>(item->subItem)] = item->text;
        }
        // Image, param and state belong to the row as a whole, so they are set only through
        // sub-item 0.
        if (item->subItem == 0) {
            if (item->mask & LVIF_IMAGE)
                row.image = item->image;
            if (item->mask & LVIF_PARAM)
                row.param = item->param;
            if (item->mask & LVIF_STATE)
                SetViewState(window, *c, item->item, item->state, item->stateMask);
        }
        return 1;
    }
    case LVM_GETITEM: {
        if (!item || !ValidViewRow(*c, item->item))
            return 0;
        const ViewRow& row = c->viewRows[static_cast<size_t>(item->item)];
        // A negative sub-item reads as 0, and a sub-item never set reads as empty text; every
        // field is filled whatever the mask says.
        const size_t sub = static_cast<size_t>(std::max(item->subItem, 0));
        item->text = sub < row.texts.size() ? row.texts[sub] : std::string();
        item->image = row.image;
        item->param = row.param;
        item->state = row.state;
        return 1;
    }
    case LVM_SETITEMSTATE: {
        if (!item)
            return 0;
        const intptr_t row = static_cast<intptr_t>(wParam);
        // Row -1 applies the state change to every row, each notifying on its own.
        if (row == -1) {
            for (size_t i = 0; i < c->viewRows.size(); ++i)
                SetViewState(window, *c, static_cast<int32_t>(i), item->state, item->stateMask);
            return 1;
        }
        if (!ValidViewRow(*c, row))
            return 0;
        SetViewState(window, *c, static_cast<int32_t>(row), item->state, item->stateMask);
        return 1;
    }
    case LVM_GETNEXTITEM: {
        const intptr_t start = static_cast<intptr_t>(wParam);
        // The search starts after row wParam, so -1 starts at row 0; with LVNI_SELECTED only
        // selected rows count.
        for (intptr_t i = start + 1; i < static_cast<intptr_t>(c->viewRows.size()); ++i) {
            if (!(lParam & LVNI_SELECTED) || (c->viewRows[static_cast<size_t>(i)].state & LVIS_SELECTED))
                return i;
        }
        return -1;
    }
    case LVM_DELETEITEM:
        if (!ValidViewRow(*c, static_cast<intptr_t>(wParam)))
            return 0;
        // Deleting rows sends no notification, and later rows move up by one.
        c->viewRows.erase(c->viewRows.begin() + static_cast<intptr_t>(wParam));
        return 1;
    case LVM_DELETEALLITEMS: c->viewRows.clear(); return 1;
    case WM_LBUTTONDOWN: {
        SetFocus(window);
        // Rows use the header's height of font height plus 4, and the header takes the first slot;
        // with a 12-pixel font y = 40 gives 40 / 16 - 1 = row 1, while y < 16 gives -1.
        const int32_t row = PointParamY(lParam) / (FontPixelHeight(&c->font) + 4) - 1;   // below the header
        ChooseViewRow(window, *c, row);
        return 0;
    }
    default: {
        bool handled;
        return CommonMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

void ScrollNotify(Window* window, const Control& c, bool vertical, int32_t code)
{
    Window* parent = GetParent(window);
    if (!parent)
        return;
    // The code fills the low 16 bits and the position the next 16, truncated to 16 bits; for
    // example position 300 becomes code | 300 << 16.
    const uintptr_t param = static_cast<uintptr_t>(code & 0xFFFF) |
                            static_cast<uintptr_t>(static_cast<uint16_t>(c.pos)) << 16;
    SendMessage(parent, vertical ? WM_VSCROLL : WM_HSCROLL, param, reinterpret_cast<intptr_t>(window));
}

void MoveTrackbar(Window* window, Control& c, int32_t pos)
{
    // The upper bound is never below low, so an inverted range pins the position at low.
    c.pos = std::clamp(pos, c.low, std::max(c.low, c.high));
    const bool vertical = (WindowStyle(window) & TBS_VERT) != 0;
    // The parent gets a thumb-position message followed by end-of-track, both carrying the new
    // position.
    ScrollNotify(window, c, vertical, TB_THUMBPOSITION);
    ScrollNotify(window, c, vertical, TB_ENDTRACK);
}

intptr_t TrackbarProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        MakeControl(window, Kind::Trackbar);
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case TBM_GETPOS: return c->pos;
    case TBM_GETRANGEMIN: return c->low;
    case TBM_GETRANGEMAX: return c->high;
    // Setting the position from code clamps it like a move but sends no scroll messages.
    case TBM_SETPOS: c->pos = std::clamp(static_cast<int32_t>(lParam), c->low, std::max(c->low, c->high)); return 0;
    case TBM_SETRANGE:
        // The low word is the minimum and the high word the maximum, each sign-extended from 16
        // bits; the position is clamped again into the new range.
        c->low = static_cast<int16_t>(lParam & 0xFFFF);
        c->high = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        c->pos = std::clamp(c->pos, c->low, std::max(c->low, c->high));
        return 0;
    // Unlike TBM_SETRANGE, setting one end alone does not re-clamp the position.
    case TBM_SETRANGEMIN: c->low = static_cast<int32_t>(lParam); return 0;
    case TBM_SETRANGEMAX: c->high = static_cast<int32_t>(lParam); return 0;
    case TBM_SETTICFREQ:
    case TBM_SETPAGESIZE: return 0;
    case WM_LBUTTONDOWN: {
        const Rect r = ClientRect(window);
        const bool vertical = (WindowStyle(window) & TBS_VERT) != 0;
        const int32_t along = vertical ? PointParamY(lParam) : PointParamX(lParam);
        // Maps the click to the nearest step with rounding: range 0 to 100 on a 101-pixel track
        // gives length 100, and a click at 33 gives (3300 + 50) / 100 = 33.
        const int32_t length = std::max(1, (vertical ? r.bottom : r.right) - 1);
        MoveTrackbar(window, *c, c->low + (along * (c->high - c->low) + length / 2) / length);
        return 0;
    }
    case WM_KEYDOWN:
        // Left and down lower the position by one, right and up raise it, each clamped and
        // notified.
        if (wParam == VK_LEFT || wParam == VK_DOWN)
            MoveTrackbar(window, *c, c->pos - 1);
        else if (wParam == VK_RIGHT || wParam == VK_UP)
            MoveTrackbar(window, *c, c->pos + 1);
        return 0;
    default: {
        bool handled;
        return CommonMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

void MoveUpDown(Window* window, Control& c, int32_t pos)
{
    // Up-down ranges may run either way, so the clamp uses the smaller and larger end; for example
    // low 100 and high 0 still allow 0 to 100.
    const int32_t lo = std::min(c.low, c.high), hi = std::max(c.low, c.high);
    c.pos = std::clamp(pos, lo, hi);
    // With UDS_SETBUDDYINT the buddy window's text shows the new position in decimal.
    if (c.buddy && (WindowStyle(window) & UDS_SETBUDDYINT))
        SetWindowText(c.buddy, std::to_string(c.pos));
    // Up-down controls always report through WM_VSCROLL.
    ScrollNotify(window, c, true, SB_THUMBPOSITION);
}

intptr_t UpDownProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        Control& c = MakeControl(window, Kind::UpDown);
        // A new up-down starts with an inverted range, so the upper half of a click moves towards
        // 0.
        c.high = 0;
        c.low = 100;   // as the host control starts: maximum 0, minimum 100
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case UDM_SETRANGE:
        // The low word holds the maximum and the high word the minimum, each sign-extended;
        // UDM_GETRANGE packs them back in the same order.
        c->high = static_cast<int16_t>(lParam & 0xFFFF);
        c->low = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        return 0;
    case UDM_GETRANGE: return (c->high & 0xFFFF) | (c->low & 0xFFFF) << 16;
    case UDM_SETPOS: {
        const int32_t old = c->pos;
        // Positions set from code are not clamped; the reply is the previous position.
        c->pos = static_cast<int16_t>(lParam & 0xFFFF);
        if (c->buddy && (WindowStyle(window) & UDS_SETBUDDYINT))
            SetWindowText(c->buddy, std::to_string(c->pos));
        return old;
    }
    case UDM_GETPOS: return c->pos;
    case UDM_SETBUDDY: {
        Window* old = c->buddy;
        c->buddy = reinterpret_cast<Window*>(wParam);
        return reinterpret_cast<intptr_t>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<intptr_t>(c->buddy);
    case UDM_SETACCEL: {
        const auto* accel = reinterpret_cast<const UpDownAccel*>(lParam);
        if (wParam == 0 || !accel)
            return 0;
        // Only the first acceleration entry is used, its increment held between 1 and 0x7FFF.
        c->step = static_cast<int32_t>(std::clamp<uint32_t>(accel[0].increment, 1, 0x7FFF));
        return 1;
    }
    case WM_LBUTTONDOWN: {
        // Upper half counts towards the maximum.
        const Rect r = ClientRect(window);
        // With an inverted range the step is negated, so the upper half still moves towards high:
        // range 0 to 10 at 5 goes to 6, range 10 to 0 at 5 goes to 4.
        const int32_t step = c->high >= c->low ? c->step : -c->step;
        MoveUpDown(window, *c, c->pos + (PointParamY(lParam) < r.bottom / 2 ? step : -step));
        return 0;
    }
    default: {
        bool handled;
        return CommonMessage(window, *c, message, wParam, lParam, handled);
    }
    }
}

// A tool is identified by its window together with its id; FindTool returns the first match or
// null.
ToolInfo* FindTool(Control& c, const ToolInfo& like)
{
    for (ToolInfo& tool : c.tools) {
        if (tool.window == like.window && tool.id == like.id)
            return &tool;
    }
    return nullptr;
}

intptr_t TooltipProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CREATE) {
        MakeControl(window, Kind::Tooltip);
        return 0;
    }
    Control* c = Of(window);
    if (!c)
        return DefWindowProc(window, message, wParam, lParam);
    // Every tool message carries a ToolInfo in lParam, and a null one is ignored.
    const auto* info = reinterpret_cast<const ToolInfo*>(lParam);
    switch (message) {
    case TTM_ACTIVATE: c->active = wParam != 0; return 0;
    case TTM_ADDTOOL:
        if (!info)
            return 0;
        // Adding a tool that already exists replaces its record instead of adding a second one.
        if (ToolInfo* old = FindTool(*c, *info))
            *old = *info;
        else
            c->tools.push_back(*info);
        return 1;
    case TTM_DELTOOL:
        if (info)
            std::erase_if(c->tools, [info](const ToolInfo& t) { return t.window == info->window && t.id == info->id; });
        return 0;
    case TTM_NEWTOOLRECT:
        if (info) {
            if (ToolInfo* tool = FindTool(*c, *info))
                tool->rect = info->rect;
        }
        return 0;
    case TTM_GETTOOLCOUNT: return static_cast<intptr_t>(c->tools.size());
    // Tooltips do not pass through CommonMessage, so they keep no font.
    default: return DefWindowProc(window, message, wParam, lParam);
    }
}

// ---- Drawing ----------------------------------------------------------------------------
struct Colours {
    // The brush the control fills its background with, together with the context its text is drawn
    // in.
    Brush background;
    DrawContext dc;
};

// Asks the parent for the control's colours (message), falling back on the defaults given.
Colours AskColours(Window* control, DrawContext base, uint32_t message, int32_t backElement,
                   int32_t textElement)
{
    Colours out;
    // Defaults come from the system colours, and the parent receives the context in wParam so it
    // may change text and background colours in place.
    out.dc = base;
    out.dc.textColour = GetSysColor(textElement);
    out.dc.backColour = GetSysColor(backElement);
    out.dc.backMode = OPAQUE;
    out.background = SolidBrush(GetSysColor(backElement));
    Window* parent = GetParent(control);
    if (parent) {
        const intptr_t answer = SendMessage(parent, message, reinterpret_cast<uintptr_t>(&out.dc),
                                            reinterpret_cast<intptr_t>(control));
        // A nonzero reply is read as a pointer to a Brush and copied, replacing the default
        // background.
        if (answer)
            out.background = *reinterpret_cast<const Brush*>(answer);
    }
    // Disabled controls draw grey text whatever the parent chose, because this runs after the
    // parent's reply.
    if (!IsWindowEnabled(control))
        out.dc.textColour = GetSysColor(COLOR_GRAYTEXT);
    return out;
}

void Frame(DrawContext& dc, const Rect& r, uint32_t colour)
{
    DrawContext frame = dc;
    // An empty brush leaves the inside unfilled, so only the outline is drawn.
    frame.brush = Brush{};
    frame.pen = SolidPen(colour);
    DrawRectangle(frame, r.left, r.top, r.right, r.bottom);
}

void DrawLeftText(DrawContext& dc, int32_t x, const Rect& r, std::string_view text)
{
    // Centres text vertically in r; for example r from 0 to 20 with a 12-pixel font draws at y =
    // 4.
    TextOut(dc, x, r.top + (r.bottom - r.top - FontPixelHeight(&dc.font)) / 2, text);
}

void DrawLeftCaption(DrawContext& dc, int32_t x, const Rect& r, std::string_view caption)
{
    CaptionOut(dc, x, r.top + (r.bottom - r.top - FontPixelHeight(&dc.font)) / 2, caption);
}

void PaintButton(Window* w, Control& c, DrawContext dc, const Rect& r)
{
    const uint32_t type = TypeOf(w);
    const std::string text = WindowTitle(w);
    if (type == BS_GROUPBOX || IsCheckOrRadio(type)) {
        Colours col = AskColours(w, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_BTNTEXT);
        FillRect(col.dc, r, col.background);
        if (type == BS_GROUPBOX) {
            // The frame starts half a line down, so the caption drawn at the top sits across the
            // top edge.
            const int32_t h = FontPixelHeight(&col.dc.font);
            Frame(col.dc, Rect{0, h / 2, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
            CaptionOut(col.dc, 8, 0, text);
            return;
        }
        // The mark is 13 pixels square, smaller only in a shorter control, and centred vertically;
        // a 20-pixel control gives a mark from y = 3 to 16.
        const int32_t box = std::min(13, r.bottom);
        const Rect mark{0, (r.bottom - box) / 2, box, (r.bottom - box) / 2 + box};
        FillRect(col.dc, mark, SolidBrush(GetSysColor(COLOR_WINDOW)));
        Frame(col.dc, mark, GetSysColor(COLOR_WINDOWFRAME));
        // A checked box gets a solid square inset 3 pixels inside the mark.
        if (c.check == BST_CHECKED)
            FillRect(col.dc, Rect{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3},
                     SolidBrush(GetSysColor(COLOR_WINDOWTEXT)));
        // Keeps a transparent mode the parent chose and turns any other mode into opaque.
        col.dc.backMode = col.dc.backMode == TRANSPARENT ? TRANSPARENT : OPAQUE;
        DrawLeftCaption(col.dc, box + 4, r, text);
        return;
    }
    Colours col = AskColours(w, dc, WM_CTLCOLORBTN, COLOR_BTNFACE, COLOR_BTNTEXT);
    Brush face = col.background;
    // A held button is filled with the shadow colour instead of its face.
    if (c.pushed)
        face = SolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FillRect(col.dc, r, face);
    Frame(col.dc, r, GetSysColor(COLOR_3DDKSHADOW));
    // The default push button gets a second frame one pixel inside the first.
    if (type == BS_DEFPUSHBUTTON)
        Frame(col.dc, Rect{1, 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_3DDKSHADOW));
    col.dc.backMode = TRANSPARENT;
    DrawCaptionCentred(col.dc, r, text);
    if (Window* parent = GetParent(w)) {
        // Sent after the default drawing with the context as it was before AskColours, so the
        // parent can draw over the button.
        DrawItemRecord item{w, GetDlgCtrlID(w), &dc, r};
        SendMessage(parent, WM_DRAWITEM, static_cast<uintptr_t>(item.id), reinterpret_cast<intptr_t>(&item));
    }
}

void PaintStatic(Window* w, Control& c, DrawContext dc, const Rect& r)
{
    // The low five style bits pick the static type; a bitmap static without a picture draws
    // nothing, not even its background.
    if ((WindowStyle(w) & 0x1F) == SS_BITMAP || c.hasPicture) {
        // The picture is drawn at its own size from the top-left corner, neither scaled nor
        // clipped to the control here.
        if (c.hasPicture)
            StretchBlit(dc, 0, 0, c.picture.width, c.picture.height, c.picture, 0, 0,
                        c.picture.width, c.picture.height, RasterOp::Copy);
        return;
    }
    Colours col = AskColours(w, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_BTNTEXT);
    FillRect(col.dc, r, col.background);
    const std::string text = WindowTitle(w);
    // SS_NOPREFIX draws the title as plain text; otherwise it is measured and drawn as a caption.
    const bool raw = (WindowStyle(w) & SS_NOPREFIX) != 0;
    const int32_t width = raw ? TextWidth(&col.dc.font, text) : CaptionWidth(&col.dc.font, text);
    // Centred text starts at (width of control - width of text) / 2; every other alignment starts
    // at the left edge.
    const int32_t x = (WindowStyle(w) & 0x3) == SS_CENTER ? (r.right - width) / 2 : 0;
    if (raw)
        TextOut(col.dc, x, 0, text);
    else
        CaptionOut(col.dc, x, 0, text);
}

// Draws rows from the top of r with no scrolling, stopping at the first row that starts at or
// below r.bottom.
void PaintRows(DrawContext& dc, const Control& c, const Brush& back, const Rect& r)
{
    FillRect(dc, r, back);
    const int32_t h = RowHeight(c);
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const int32_t y = r.top + static_cast<int32_t>(i) * h;
        if (y >= r.bottom)
            break;
        DrawContext row = dc;
        if (c.rows[i].selected) {
            // The highlight is inset one pixel on each side so it does not cover the frame drawn
            // last.
            FillRect(row, Rect{r.left + 1, y, r.right - 1, y + h}, SolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
            row.textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
            row.backMode = TRANSPARENT;
        }
        TextOut(row, r.left + 2, y + 1, c.rows[i].text);
    }
    Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME));
}

void PaintListBox(Window* w, Control& c, DrawContext dc, const Rect& r)
{
    Colours col = AskColours(w, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW, COLOR_WINDOWTEXT);
    PaintRows(col.dc, c, col.background, r);
}

void PaintComboBox(Window* w, Control& c, DrawContext dc, const Rect& r)
{
    // The field is at most as tall as the control; the arrow box is a square of that height at the
    // right.
    const int32_t field = std::min(FieldHeight(c), r.bottom);
    Colours col = AskColours(w, dc, WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT);
    const Rect top{0, 0, r.right, field};
    FillRect(col.dc, top, col.background);
    Frame(col.dc, top, GetSysColor(COLOR_WINDOWFRAME));
    const Rect arrow{std::max(0, r.right - field), 0, r.right, field};
    FillRect(col.dc, arrow, SolidBrush(GetSysColor(COLOR_BTNFACE)));
    Frame(col.dc, arrow, GetSysColor(COLOR_WINDOWFRAME));
    DrawLeftText(col.dc, 3, top, WindowTitle(w));
    // The open list is drawn in the rest of the client area below the field, so a combo needs a
    // tall enough window to show its rows.
    if (c.dropped) {
        Colours list = AskColours(w, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW, COLOR_WINDOWTEXT);
        PaintRows(list.dc, c, list.background, Rect{0, field, r.right, r.bottom});
    }
}

void PaintEdit(Window* w, Control& c, DrawContext dc, const Rect& r)
{
    // Read-only and disabled fields ask for static colours on a button-face default.
    const bool readOnly = (WindowStyle(w) & ES_READONLY) != 0 || !IsWindowEnabled(w);
    Colours col = readOnly ? AskColours(w, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_WINDOWTEXT)
                           : AskColours(w, dc, WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT);
    FillRect(col.dc, r, col.background);
    Frame(col.dc, r, GetSysColor(COLOR_WINDOWFRAME));
    std::string text = WindowTitle(w);
    // The mask replaces every character, keeping the length.
    if (c.passwordChar)
        text.assign(text.size(), c.passwordChar);
    DrawLeftText(col.dc, 3, r, text);
}

void PaintListView(Window*, Control& c, DrawContext dc, const Rect& r)
{
    const uint32_t back = c.back == CLR_NONE ? GetSysColor(COLOR_WINDOW) : c.back;
    FillRect(dc, r, SolidBrush(back));
    // Same row height as the WM_LBUTTONDOWN hit test in ListViewProc, so clicks and drawn rows
    // line up.
    const int32_t h = FontPixelHeight(&c.font) + 4;
    dc.textColour = c.textColour == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : c.textColour;
    // CLR_NONE as text background draws text transparently over the row.
    dc.backMode = c.textBack == CLR_NONE ? TRANSPARENT : OPAQUE;
    dc.backColour = c.textBack;
    // Header.
    DrawContext head = dc;
    head.textColour = GetSysColor(COLOR_BTNTEXT);
    head.backMode = TRANSPARENT;
    FillRect(head, Rect{0, 0, r.right, h}, SolidBrush(GetSysColor(COLOR_BTNFACE)));
    int32_t x = 0;
    std::vector<int32_t> lefts;
    for (const ListViewColumn& column : c.columns) {
        // Each column's left edge is recorded so row texts line up beneath their headers.
        lefts.push_back(x);
        TextOut(head, x + 3, 2, column.text);
        Frame(head, Rect{x, 0, x + column.width, h}, GetSysColor(COLOR_BTNSHADOW));
        x += column.width;
    }
    // Without columns the item text still draws from the left edge; sub-items are drawn only when
    // a column exists for them.
    if (lefts.empty())
        lefts.push_back(0);
    for (size_t i = 0; i < c.viewRows.size(); ++i) {
        const int32_t y = h * static_cast<int32_t>(i + 1);
        if (y >= r.bottom)
            break;
        const ViewRow& row = c.viewRows[i];
        DrawContext line = dc;
        if (row.state & LVIS_SELECTED) {
            FillRect(line, Rect{0, y, r.right, y + h}, SolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
            line.textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
            line.backMode = TRANSPARENT;
        }
        int32_t indent = 3;
        // Images are drawn only for indexes inside the list, scaled to the list's size, and push
        // the item text right by the image width plus 2.
        if (c.smallImages && row.image >= 0 &&
            row.image < static_cast<int32_t>(c.smallImages->images.size())) {
            const Surface& picture = c.smallImages->images[static_cast<size_t>(row.image)];
            StretchBlit(line, 2, y + 2, c.smallImages->width, c.smallImages->height, picture, 0, 0,
                        picture.width, picture.height, RasterOp::Copy);
            indent += c.smallImages->width + 2;
        }
        for (size_t col = 0; col < row.texts.size() && col < lefts.size(); ++col)
            TextOut(line, lefts[col] + (col == 0 ? indent : 3), y + 2, row.texts[col]);
        // Grid lines are a one-pixel line along the bottom of each row.
        if (c.exStyle & LVS_EX_GRIDLINES)
            FillRect(line, Rect{0, y + h - 1, r.right, y + h}, SolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    }
    Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME));
}

void PaintTrackbar(Window* w, Control& c, DrawContext dc, const Rect& r)
{
    Colours col = AskColours(w, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_BTNTEXT);
    FillRect(col.dc, r, col.background);
    const bool vertical = (WindowStyle(w) & TBS_VERT) != 0;
    const int32_t span = std::max(1, c.high - c.low);
    if (vertical) {
        FillRect(col.dc, Rect{r.right / 2 - 1, 0, r.right / 2 + 1, r.bottom}, SolidBrush(GetSysColor(COLOR_BTNSHADOW)));
        // The thumb sits at the position's share of the track: low 0, high 100, position 50 on a
        // 201-pixel track gives 100.
        const int32_t y = (c.pos - c.low) * std::max(0, r.bottom - 1) / span;
        // The thumb is 7 pixels thick, centred on that point.
        FillRect(col.dc, Rect{0, y - 3, r.right, y + 4}, SolidBrush(GetSysColor(COLOR_3DDKSHADOW)));
    } else {
        FillRect(col.dc, Rect{0, r.bottom / 2 - 1, r.right, r.bottom / 2 + 1}, SolidBrush(GetSysColor(COLOR_BTNSHADOW)));
        const int32_t x = (c.pos - c.low) * std::max(0, r.right - 1) / span;
        FillRect(col.dc, Rect{x - 3, 0, x + 4, r.bottom}, SolidBrush(GetSysColor(COLOR_3DDKSHADOW)));
    }
}

void PaintUpDown(Window*, Control&, DrawContext dc, const Rect& r)
{
    FillRect(dc, r, SolidBrush(GetSysColor(COLOR_BTNFACE)));
    // Two framed halves show the up and down buttons, matching the half-height click test in
    // UpDownProc.
    Frame(dc, Rect{0, 0, r.right, r.bottom / 2}, GetSysColor(COLOR_3DDKSHADOW));
    Frame(dc, Rect{0, r.bottom / 2, r.right, r.bottom}, GetSysColor(COLOR_3DDKSHADOW));
}

void PaintControl(Window* control, Surface& out, int32_t x, int32_t y)
{
    Control* c = Of(control);
    const Rect size = ClientRect(control);
    // Controls without a record, and those with an empty client area, are skipped.
    if (!c || size.right <= 0 || size.bottom <= 0)
        return;
    DrawContext dc = ContextFor(out);
    // x and y are where the control's client area starts in out; drawing is clipped to that area.
    dc.originX = x;
    dc.originY = y;
    dc.clip = Rect{x, y, x + size.right, y + size.bottom};
    dc.font = c->font;
    switch (c->kind) {
    case Kind::Button: PaintButton(control, *c, dc, size); break;
    case Kind::Static: PaintStatic(control, *c, dc, size); break;
    case Kind::ListBox: PaintListBox(control, *c, dc, size); break;
    case Kind::ComboBox: PaintComboBox(control, *c, dc, size); break;
    case Kind::Edit: PaintEdit(control, *c, dc, size); break;
    case Kind::ListView: PaintListView(control, *c, dc, size); break;
    case Kind::Trackbar: PaintTrackbar(control, *c, dc, size); break;
    case Kind::UpDown: PaintUpDown(control, *c, dc, size); break;
    // Tooltips draw nothing here.
    case Kind::Tooltip: break;
    }
}

// Paints in ChildWindows order, so later children cover earlier ones; offsets add up through
// nesting, and a hidden control hides its whole subtree.
void PaintChildren(Window* parent, Surface& out, int32_t x, int32_t y)
{
    for (Window* child : ChildWindows(parent)) {
        if (!IsWindowVisible(child))
            continue;
        const Rect at = ChildRect(child);
        PaintControl(child, out, x + at.left, y + at.top);
        PaintChildren(child, out, x + at.left, y + at.top);
    }
}

} // namespace

void RegisterControlClasses()
{
    // call_once makes repeat calls do nothing, so each class is registered only once.
    static std::once_flag once;
    std::call_once(once, [] {
        const std::pair<const char*, WindowProc> classes[] = {
            {BUTTON_CLASS, ButtonProc},     {STATIC_CLASS, StaticProc},
            {LISTBOX_CLASS, ListBoxProc},   {COMBOBOX_CLASS, ComboBoxProc},
            {EDIT_CLASS, EditProc},         {LISTVIEW_CLASS, ListViewProc},
            {TRACKBAR_CLASS, TrackbarProc}, {UPDOWN_CLASS, UpDownProc},
            {TOOLTIP_CLASS, TooltipProc},
        };
        for (const auto& [name, proc] : classes)
            RegisterWindowClass(WindowClass{name, proc, 0, 0});
    });
}

ImageList* ImageListCreate(int32_t width, int32_t height)
{
    // The list belongs to the caller, who frees it with ImageListDestroy; sides are clamped to 0
    // to WINDOW_MAX_SIDE.
    auto* list = new ImageList;
    list->width = std::clamp(width, 0, WINDOW_MAX_SIDE);
    list->height = std::clamp(height, 0, WINDOW_MAX_SIDE);
    return list;
}

int32_t ImageListAdd(ImageList* list, const Surface& picture)
{
    if (!list)
        return -1;
    // The vector holds its own copy of the picture; the reply is its index, which rows use in
    // LVIF_IMAGE.
    list->images.push_back(picture);
    return static_cast<int32_t>(list->images.size()) - 1;
}

void ImageListDestroy(ImageList* list)
{
    delete list;
}

bool TooltipIsActive(const Window* tooltip)
{
    const Control* c = Of(tooltip);
    // False for windows without a record and for controls that are not tooltips.
    return c && c->kind == Kind::Tooltip && c->active;
}

std::string TooltipTextAt(Window* tooltip, Window* window, int32_t x, int32_t y)
{
    Control* c = Of(tooltip);
    if (!c || c->kind != Kind::Tooltip || !c->active)
        return {};
    int32_t cx = x, cy = y;
    // Finds which child, if any, lies under the point in window's coordinates.
    Window* under = ChildFromPoint(window, x, y, cx, cy);
    for (const ToolInfo& tool : c->tools) {
        bool hit;
        // TTF_IDISHWND tools match a control by its window; other tools match a rectangle of
        // window itself, and only where no child lies under the point.
        if (tool.flags & TTF_IDISHWND)
            hit = reinterpret_cast<Window*>(tool.id) == under;
        else
            hit = tool.window == window && under == window && x >= tool.rect.left &&
                  x < tool.rect.right && y >= tool.rect.top && y < tool.rect.bottom;
        if (!hit)
            continue;
        // The first matching tool, in the order added, gives the text; tools with textOnRequest
        // ask their window through TTN_GETDISPINFO and return whatever text it filled in.
        if (!tool.textOnRequest)
            return tool.text;
        TooltipTextRequest request;
        request.header.from = tooltip;
        request.header.code = TTN_GETDISPINFO;
        request.toolId = tool.id;
        SendMessage(tool.window, WM_NOTIFY, tool.id, reinterpret_cast<intptr_t>(&request));
        return request.text;
    }
    return {};
}

bool ComposeWindow(Window* window, Surface& out)
{
    Surface* surface = WindowSurface(window);
    if (!surface)
        return false;
    // Starts from a copy of the window's own surface and draws every visible control over it, so
    // the window's surface is left untouched.
    out = *surface;
    PaintChildren(window, out, 0, 0);
    return true;
}

bool WindowWritePng(Window* window, const std::string& hostPath)
{
    Surface picture;
    // Fails when the window has no surface or the PNG cannot be written.
    return ComposeWindow(window, picture) && SurfaceWritePng(picture, hostPath);
}

Rect ControlRectInTop(Window* control)
{
    Rect r = ClientRect(control);
    // Adds each window's offset within its parent up to, but not including, the top-level window,
    // giving the control's area in the top-level client coordinates.
    for (Window* w = control; GetParent(w); w = GetParent(w)) {
        const Rect at = ChildRect(w);
        r.left += at.left;
        r.right += at.left;
        r.top += at.top;
        r.bottom += at.top;
    }
    return r;
}

bool UiClickControl(Window* control)
{
    if (!IsWindow(control))
        return false;
    const Rect r = ControlRectInTop(control);
    // The click goes through the normal input path at the control's centre, rather than calling
    // the control's procedure directly.
    InjectClick(TopLevelWindow(control), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return true;
}

bool UiTypeText(Window* control, std::string_view text)
{
    Control* c = Of(control);
    if (!c || !IsWindowEnabled(control))
        return false;
    if (c->kind == Kind::Edit) {
        if (WindowStyle(control) & ES_READONLY)
            return false;
        // The given text replaces the whole field, cut to the limit and announced with EN_CHANGE
        // as typing would be.
        EditText(control, *c, std::string(text));
        return true;
    }
    if (c->kind == Kind::ComboBox && Editable(control)) {
        // Editable combos take the text without any limit.
        SetWindowTitle(control, text);
        Notify(control, CBN_EDITCHANGE);
        return true;
    }
    return false;
}

bool UiSelectRow(Window* control, int32_t row)
{
    Control* c = Of(control);
    if (!c || !IsWindowEnabled(control))
        return false;
    switch (c->kind) {
    // Each kind uses the same path as a player's click, so notifications match real use; rows
    // outside the list return false.
    case Kind::ListBox:
        if (!ValidRow(*c, row))
            return false;
        ChooseListRow(control, *c, row);
        return true;
    case Kind::ComboBox:
        if (!ValidRow(*c, row))
            return false;
        ChooseComboRow(control, *c, row);
        return true;
    case Kind::ListView:
        if (!ValidViewRow(*c, row))
            return false;
        ChooseViewRow(control, *c, row);
        return true;
    default:
        return false;
    }
}

bool UiSlide(Window* control, int32_t position)
{
    Control* c = Of(control);
    if (!c || !IsWindowEnabled(control))
        return false;
    if (c->kind == Kind::Trackbar) {
        // Positions are clamped into range before the parent is told.
        MoveTrackbar(control, *c, position);
        return true;
    }
    if (c->kind == Kind::UpDown) {
        MoveUpDown(control, *c, position);
        return true;
    }
    return false;
}

Window* FindControl(Window* window, int32_t id)
{
    // Depth-first, returning the first control with the id, so an id repeated in a nested window
    // is found only if no earlier match exists.
    for (Window* child : ChildWindows(window)) {
        if (GetDlgCtrlID(child) == id)
            return child;
        if (Window* inner = FindControl(child, id))
            return inner;
    }
    return nullptr;
}

} // namespace plat
