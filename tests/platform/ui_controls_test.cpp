// ui_controls_test.cpp -- the shared dialog controls in a modal dialog made from a template:
// messages, clicks, keys, typed text, selections and slides, state read back and the picture
// probed; DialogBox's answers; bitmap files of every form and refused ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "datagen/launcher_files.h"
#include "platform/ui/bmp.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/menu.h"
#include "platform/ui/uiscript.h"
#include "platform/ui/window.h"

namespace {

using namespace plat;

// What a dialog under test heard from its controls.
struct Heard {
    // Each WM_COMMAND is split into the low 16 bits of wParam as the control id and the high 16
    // bits as the code, so MakeCommandParam(77, 0) is recorded as {77, 0}.
    std::vector<std::pair<int32_t, int32_t>> commands;   // id, code
    // Only the code field of each WM_NOTIFY header is kept; the tooltip and list view checks look
    // for TTN_GETDISPINFO and LVN_ITEMCHANGED here.
    std::vector<int32_t> notifies;                       // codes
    // For the trackbar the kept wParam carries the scroll code in its low word and the position in
    // its high word, which the checks at the end of the trackbar test compare.
    std::vector<std::pair<uint32_t, uintptr_t>> scrolls; // message, first parameter
    // RunStepsOnce empties this before calling it, so each Run's steps run at most once.
    std::function<void(Window*)> atIdle;                 // the test's steps, run once when idle
    // Ids of the owner-drawn buttons the dialog was asked to draw over, in the order asked.
    std::vector<int32_t> drawnOver;                      // ids of WM_DRAWITEM
    // The dialog procedure answers WM_CTLCOLOREDIT with this brush's address, so the brush must
    // outlive every paint of the dialog; it lives in the fixture for the whole test.
    Brush editBrush = SolidBrush(Rgb(0, 0, 255));
};
// TestDialogProc and RunStepsOnce are plain functions with no user pointer, so they reach the
// fixture's record only through this global; SetUp points it at the fixture and TearDown clears
// it, and both functions must only run between the two.
Heard* g_Heard = nullptr;

// Records what the controls report and answers 1 for the messages it handles and 0 for every other
// message; it ends the dialog only for IDOK, IDCANCEL and the test's own command 77.
intptr_t TestDialogProc(Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return 1;
    case WM_COMMAND:
        g_Heard->commands.push_back({static_cast<int32_t>(wParam & 0xFFFF), static_cast<int32_t>(wParam >> 16)});
        // OK and Cancel end the dialog with their own id as DialogBox's answer, which is how
        // Return and Escape come back as IDOK and IDCANCEL in the first test.
        if ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL)
            EndDialog(dialog, static_cast<intptr_t>(wParam & 0xFFFF));
        // A command id only the test sends; ending with 4242 gives an answer that can only have
        // come from EndDialog's value.
        if ((wParam & 0xFFFF) == 77)
            EndDialog(dialog, 4242);
        return 1;
    case WM_NOTIFY:
        g_Heard->notifies.push_back(reinterpret_cast<NotifyHeader*>(lParam)->code);
        return 1;
    case WM_HSCROLL:
    case WM_VSCROLL:
        g_Heard->scrolls.push_back({message, wParam});
        return 1;
    case WM_DRAWITEM: {
        // A red mark in the button's top left corner.
        const auto* item = reinterpret_cast<const DrawItemRecord*>(lParam);
        g_Heard->drawnOver.push_back(item->id);
        // Paints a small red square near the button's top left; the pixel at (3, 3) inside the
        // button lies within it however the rectangle's edges are counted.
        FillRect(*item->dc, Rect{2, 2, 6, 6}, SolidBrush(Rgb(255, 0, 0)));
        return 1;
    }
    case WM_CTLCOLOREDIT: {
        // For this message wParam carries the edit field's drawing context; yellow text and the
        // returned blue brush give the blue ground and yellow stars the list test probes.
        auto* dc = reinterpret_cast<DrawContext*>(wParam);
        dc->textColour = Rgb(255, 255, 0);
        return reinterpret_cast<intptr_t>(&g_Heard->editBrush);
    }
    default:
        return 0;
    }
}

// The test's steps run once, the first time the dialog is idle; after that the dialog ends as
// Cancel unless a step ended it.
int64_t RunStepsOnce()
{
    // The steps are moved out and the field set to nullptr before they run: a moved-from
    // std::function is not certain to be empty, and a step that pumps messages may let the loop go
    // idle again, which must not start the steps a second time.
    if (g_Heard && g_Heard->atIdle) {
        auto steps = std::move(g_Heard->atIdle);
        g_Heard->atIdle = nullptr;
        // The hook gets no window, so the steps are handed the dialog that is currently modal.
        steps(TopModalDialog());
        return 0;
    }
    // Every idle call after the steps ran, or with no steps set, returns -1.
    return -1;
}

class Controls : public testing::Test {
protected:
    void SetUp() override
    {
        // Wired before any Run, since the hook fires from inside DialogBox's modal loop.
        g_Heard = &heard;
        SetThreadIdleHook(RunStepsOnce);
    }
    void TearDown() override
    {
        // Undone in the reverse order, so an idle hook left behind can never reach a Heard that no
        // longer exists.
        SetThreadIdleHook(nullptr);
        g_Heard = nullptr;
    }
    // Runs a dialog of these controls; steps(dialog) runs when it is first idle.
    intptr_t Run(std::vector<DialogItem> items, std::function<void(Window*)> steps)
    {
        // A 300 by 200 dialog titled "Test" holding exactly the given items.
        DialogTemplate t{"Test", 300, 200, std::move(items)};
        // Stored before DialogBox is called because the steps are started from inside its loop.
        heard.atIdle = std::move(steps);
        return DialogBox(t, nullptr, TestDialogProc, 0);
    }
    // Takes and dispatches the input the steps posted, as the modal loop would.
    static void Pump()
    {
        Message m;
        // PeekMessage with true removes each message it returns; the loop stops at the first empty
        // look.
        while (PeekMessage(m, true))
            DispatchMessage(m);
    }
    Heard heard;
};

TEST_F(Controls, DialogAnswersEndDialogAndTheDialogKeys)
{
    struct Case {
        const char* what;
        std::function<void(Window*)> steps;
        intptr_t answer;
    };
    // Five cases; the last posts nothing, so the dialog reaches the idle end that answers Cancel.
    const Case cases[] = {
        {"EndDialog's value", [](Window* d) { SendMessage(d, WM_COMMAND, MakeCommandParam(77, 0), 0); }, 4242},
        {"Return is OK", [](Window* d) { InjectKey(GetDlgItem(d, 10), VK_RETURN, true); }, IDOK},
        {"Escape is Cancel", [](Window* d) { InjectKey(d, VK_ESCAPE, true); }, IDCANCEL},
        {"the close box is Cancel", [](Window* d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"an idle dialog ends as Cancel", [](Window*) {}, IDCANCEL},
    };
    for (const Case& c : cases) {
        // Each Run records into the same Heard, so the commands are cleared between cases.
        heard.commands.clear();
        // One edit field with id 10; the Return key is aimed at it, not at the dialog.
        EXPECT_EQ(Run({{EDIT_CLASS, "", 0, 10, 10, 100, 20, 10}}, c.steps), c.answer) << c.what;
    }
    // Once every dialog has ended, no modal dialog is left on top.
    EXPECT_TRUE(TopModalDialog() == nullptr);
}

// A dialog opens centred over its owner; where the centred place would pass the screen's right or
// bottom edge (an owner near that edge, a dialog wider than the room), it is pulled back to keep
// 12 pixels from it, and it never starts nearer the left or top edge than that.
TEST_F(Controls, DialogsOpenCentredOverTheirOwnerAndKeepClearOfTheScreensEdges)
{
    // Static, so the owner class is registered only once however often the test body runs.
    static bool registered = RegisterWindowClass(WindowClass{"PlaceOwner", DefWindowProc, 0, 0});
    ASSERT_TRUE(registered);
    constexpr int32_t W = HEADLESS_SCREEN_WIDTH, H = HEADLESS_SCREEN_HEIGHT, M = DIALOG_SCREEN_MARGIN;
    struct Case {
        const char* what;
        int32_t ownerX, ownerY, ownerW, ownerH, w, h;
        int32_t x, y;   // where the dialog opens
    } cases[] = {
        {"centred over the owner", 200, 150, 640, 480, 300, 200, 200 + 170, 150 + 140},
        {"pulled back from the right and bottom edges", W - 300, H - 200, 640, 480, 600, 400, W - M - 600, H - M - 400},
        {"wider than the owner near the right edge", W - 660, 100, 640, 480, 960, 560, W - M - 960, 100 + (480 - 560) / 2 < M ? M : 100 + (480 - 560) / 2},
        {"kept from the left and top edges", -100, -80, 200, 100, 400, 300, M, M},
    };
    for (const Case& c : cases) {
        Window* owner = CreateWindow("PlaceOwner", "owner", c.ownerX, c.ownerY, c.ownerW, c.ownerH);
        ASSERT_NE(owner, nullptr);
        int32_t x = -1, y = -1;
        // The step only reads the dialog's place; the dialog then ends through the idle Cancel.
        heard.atIdle = [&](Window* d) { WindowPosition(d, x, y); };
        // No controls: placement depends only on the dialog's size and its owner.
        DialogTemplate t{"Placed", c.w, c.h, {}};
        DialogBox(t, owner, TestDialogProc, 0);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
        // Whatever the case, the dialog's right and bottom edges stay at least M inside the
        // screen.
        EXPECT_LE(x + c.w, W - M) << c.what;
        EXPECT_LE(y + c.h, H - M) << c.what;
        DestroyWindow(owner);
    }
    // Along one axis of a desktop whose screen starts elsewhere than 0.
    EXPECT_EQ(DialogPlaceAxis(1000, 640, 960, 0, 1280), 1280 - M - 960);
    // A screen spanning 1280 to 2560: the centred start 1670 ends at 1970, inside it, so it stays;
    // the next case centres at 1200, before 1280 + M, and is raised to the margin.
    EXPECT_EQ(DialogPlaceAxis(1500, 640, 300, 1280, 1280), 1500 + 170);
    EXPECT_EQ(DialogPlaceAxis(1300, 200, 400, 1280, 1280), 1280 + M);
}

TEST_F(Controls, ButtonsClickCheckAndGroupRadios)
{
    Surface picture;
    // Radio A starts a group with WS_GROUP and the group box starts the next one, so A and B form
    // one group and clicking B clears A.
    Run({{BUTTON_CLASS, "Push", BS_PUSHBUTTON, 10, 10, 80, 24, 1},
         {BUTTON_CLASS, "Check", BS_AUTOCHECKBOX, 10, 40, 80, 20, 2},
         {BUTTON_CLASS, "A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 80, 20, 3},
         {BUTTON_CLASS, "B", BS_AUTORADIOBUTTON, 10, 90, 80, 20, 4},
         {BUTTON_CLASS, "Group", BS_GROUPBOX | WS_GROUP, 120, 10, 100, 60, 5}},
        [&](Window* d) {
            UiClickControl(GetDlgItem(d, 1));
            UiClickControl(GetDlgItem(d, 2));
            UiClickControl(GetDlgItem(d, 3));
            UiClickControl(GetDlgItem(d, 4));
            Pump();
            EXPECT_EQ(SendMessage(GetDlgItem(d, 2), BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_EQ(SendMessage(GetDlgItem(d, 3), BM_GETCHECK, 0, 0), BST_UNCHECKED);
            EXPECT_EQ(SendMessage(GetDlgItem(d, 4), BM_GETCHECK, 0, 0), BST_CHECKED);
            // Holding the push button pushed with BM_SETSTATE makes the picture taken below show
            // it in its pushed look.
            SendMessage(GetDlgItem(d, 1), BM_SETSTATE, 1, 0);
            EXPECT_EQ(SendMessage(GetDlgItem(d, 1), BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
            ComposeWindow(d, picture);
        });
    const std::vector<std::pair<int32_t, int32_t>> clicked = {{1, BN_CLICKED}, {2, BN_CLICKED}, {3, BN_CLICKED},
                                                              {4, BN_CLICKED}};
    // Only the four clicks produce commands; the pushed state set by message reports nothing.
    EXPECT_EQ(heard.commands.size(), 4u);   // four clicks; the idle end sends no command
    for (size_t i = 0; i < clicked.size(); ++i)
        EXPECT_EQ(heard.commands[i], clicked[i]);
    // The pushed button shows the shadow colour; the checked box its mark in the window text colour.
    EXPECT_EQ(SurfacePixel(picture, 50, 15), PixelOf(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(SurfacePixel(picture, 16, 50), PixelOf(GetSysColor(COLOR_WINDOWTEXT)));
}

// A drop list opened with a click shows its rows under its field; Escape, or the focus going to
// another control, closes it again without cancelling the dialog, and Escape on a closed one
// cancels as before.
TEST_F(Controls, ADroppedComboListsItsRowsAndClosesOnEscape)
{
    struct Case {
        const char* what;
        bool byFocus;
    };
    // Two runs of the same dialog: one closes the dropped list by Escape, the other by moving the
    // focus to edit 13.
    for (const Case c : {Case{"Escape", false}, Case{"the focus elsewhere", true}}) {
        heard.commands.clear();
        bool droppedShown = false;
        int32_t inkInList = 0;
        Window* combo = nullptr;
        // The combo's 100 pixels of height include its dropped list; the edit field sits to the
        // right, clear of the list.
        Run({{COMBOBOX_CLASS, "", CBS_DROPDOWNLIST, 20, 20, 120, 100, 12}, {EDIT_CLASS, "", 0, 160, 20, 100, 20, 13}},
            [&](Window* d) {
                combo = GetDlgItem(d, 12);
                for (const char* row : {"Vull Match", "Arena", "CTF"})
                    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(row));
                // Coordinates are the combo's own: (60, 8) is on its field, which drops the list.
                InjectClick(combo, 60, 8);
                Pump();
                droppedShown = SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 1;
                Surface picture;
                ASSERT_TRUE(ComposeWindow(d, picture));
                // The list's rows below the field: text of the window-text colour on its ground.
                const uint32_t ink = PixelOf(GetSysColor(COLOR_WINDOWTEXT));
                // Scans the part of the combo's rectangle below its 24-pixel field, from y 44 to
                // 119 and x 20 to 139, counting pixels in the window-text colour; more than 20
                // means rows of text were drawn there.
                for (int32_t y = 20 + 24; y < 20 + 100; ++y)
                    for (int32_t x = 20; x < 140; ++x)
                        inkInList += picture.pixels[static_cast<size_t>(y * picture.width + x)] == ink;
                if (c.byFocus) {
                    SetFocus(GetDlgItem(d, 13));
                } else {
                    // The posted key only arrives after the steps return and the dialog's loop
                    // dispatches it, so the list must take Escape while the dialog is running.
                    InjectKey(combo, VK_ESCAPE, true);   // posted: the dialog's own loop takes it
                }
            });
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(droppedShown) << "the click drops the list";
        EXPECT_GT(inkInList, 20) << "the dropped list shows its rows";
        // Both ways of closing must report CBN_CLOSEUP from combo 12 and no Cancel command.
        const auto closed = std::find(heard.commands.begin(), heard.commands.end(), std::pair<int32_t, int32_t>{12, CBN_CLOSEUP});
        EXPECT_TRUE(closed != heard.commands.end()) << "the list closed";
        EXPECT_TRUE(std::find(heard.commands.begin(), heard.commands.end(), std::pair<int32_t, int32_t>{IDCANCEL, 0}) ==
                    heard.commands.end())
            << "the key closed the list, not the dialog";
    }
    // The dropped list lies over a control made after it below its field: a click on a row there
    // chooses that row.
    int32_t chosen = -1;
    bool stillDropped = true;
    // Here the edit field lies at 20..140 by 50..70, right under where the list drops.
    Run({{COMBOBOX_CLASS, "", CBS_DROPDOWNLIST, 20, 20, 120, 100, 12}, {EDIT_CLASS, "", 0, 20, 50, 120, 20, 13}},
        [&](Window* d) {
            Window* combo = GetDlgItem(d, 12);
            for (const char* row : {"Vull Match", "Arena", "CTF"})
                SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(row));
            // Dialog coordinates this time: (80, 28) is on the combo's field and drops the list.
            InjectClick(d, 80, 28);
            Pump();
            // With rows starting at y 38 and 14 high, row 0 covers 38..51 and row 1 covers 52..65,
            // so y 55 picks row 1 even though the edit field is under that point.
            InjectClick(d, 80, 55);   // over the edit box, on the list's second row (rows from 38, 14 high)
            Pump();
            // Read after the click: the selection must be row 1 and the list must have closed.
            chosen = static_cast<int32_t>(SendMessage(combo, CB_GETCURSEL, 0, 0));
            stillDropped = SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 1;
        });
    EXPECT_EQ(chosen, 1) << "the row over the edit box took the click";
    EXPECT_FALSE(stillDropped);
    // Escape over a closed list is the dialog's Cancel.
    heard.commands.clear();
    // With the list closed, Escape on the combo reaches the dialog as a Cancel command with code
    // 0, ending it as IDCANCEL.
    EXPECT_EQ(Run({{COMBOBOX_CLASS, "", CBS_DROPDOWNLIST, 20, 20, 120, 100, 12}},
                  [](Window* d) { InjectKey(GetDlgItem(d, 12), VK_ESCAPE, true); }),
              IDCANCEL);
    EXPECT_TRUE(std::find(heard.commands.begin(), heard.commands.end(), std::pair<int32_t, int32_t>{IDCANCEL, 0}) !=
                heard.commands.end());
}

TEST_F(Controls, ListsCombosEditsAndViewsKeepWhatThePlayerChose)
{
    Surface picture;
    // A multiple-selection list box that reports changes, a drop list, an editable combo, a
    // password edit and a report-style list view, ids 1 to 5.
    Run({{LISTBOX_CLASS, "", LBS_NOTIFY | LBS_MULTIPLESEL, 10, 10, 100, 60, 1},
         {COMBOBOX_CLASS, "", CBS_DROPDOWNLIST, 120, 10, 100, 80, 2},
         {COMBOBOX_CLASS, "", CBS_DROPDOWN, 120, 100, 100, 80, 3},
         {EDIT_CLASS, "", ES_PASSWORD, 10, 80, 100, 20, 4},
         {LISTVIEW_CLASS, "", LVS_REPORT, 10, 110, 100, 80, 5}},
        [&](Window* d) {
            Window* list = GetDlgItem(d, 1);
            for (const char* row : {"one", "two", "three"})
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(row));
            SendMessage(list, LB_SETITEMDATA, 2, 333);
            // With LBS_MULTIPLESEL selecting row 2 keeps row 0 selected, so LB_GETSELITEMS with
            // room for 3 returns a count of 2 and fills {0, 2}.
            EXPECT_TRUE(UiSelectRow(list, 0));
            EXPECT_TRUE(UiSelectRow(list, 2));
            int32_t chosen[3] = {};
            EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 3, reinterpret_cast<intptr_t>(chosen)), 2);
            EXPECT_EQ(chosen[1], 2);
            EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, static_cast<uintptr_t>(chosen[1]), 0), 333);
            // A start of -1 searches from the first row; "TWO" finding "two" at row 1 shows the
            // exact match ignores letter case.
            EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>("TWO")), 1);

            Window* drop = GetDlgItem(d, 2);
            SendMessage(drop, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("11khz"));
            SendMessage(drop, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("22khz"));
            EXPECT_TRUE(UiSelectRow(drop, 1));
            EXPECT_EQ(SendMessage(drop, CB_GETCURSEL, 0, 0), 1);
            EXPECT_EQ(GetWindowText(drop), "22khz");
            // A drop list has no edit field, so typing is refused and reports false.
            EXPECT_FALSE(UiTypeText(drop, "x"));   // a drop list takes no text
            EXPECT_TRUE(UiTypeText(GetDlgItem(d, 3), "typed"));
            EXPECT_EQ(GetWindowText(GetDlgItem(d, 3)), "typed");

            Window* edit = GetDlgItem(d, 4);
            // A limit of 6: typing the 8 characters of "secret!!" keeps only "secret", and the
            // posted Backspace, once pumped, removes the last one.
            SendMessage(edit, EM_SETLIMITTEXT, 6, 0);
            EXPECT_TRUE(UiTypeText(edit, "secret!!"));
            EXPECT_EQ(GetWindowText(edit), "secret");
            InjectKey(edit, VK_BACK, true);
            Pump();
            EXPECT_EQ(GetWindowText(edit), "secre");
            // Text set by the program bypasses the typing limit, as the check below states.
            SetWindowText(edit, "set by the program");
            EXPECT_EQ(GetWindowText(edit), "set by the program") << "the limit holds for typing only";
            SetWindowText(edit, "secre");

            Window* view = GetDlgItem(d, 5);
            ListViewColumn column{"Game", 60};
            SendMessage(view, LVM_INSERTCOLUMN, 0, reinterpret_cast<intptr_t>(&column));
            for (int32_t i = 0; i < 2; ++i) {
                ListViewItem item;
                // The mask marks text and param as filled, so each row carries param 100 + i.
                item.mask = LVIF_TEXT | LVIF_PARAM;
                item.item = i;
                item.text = i ? "second" : "first";
                item.param = 100 + i;
                SendMessage(view, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&item));
            }
            EXPECT_TRUE(UiSelectRow(view, 1));
            // Searching from -1 for the next selected row returns the first selected one, row 1.
            EXPECT_EQ(SendMessage(view, LVM_GETNEXTITEM, static_cast<uintptr_t>(-1), LVNI_SELECTED), 1);
            ListViewItem got;
            got.item = 1;
            SendMessage(view, LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&got));
            EXPECT_EQ(got.param, 101);
            ComposeWindow(d, picture);
        });
    // The list box is the first control the steps act on, so its selection change is the first
    // command heard.
    EXPECT_EQ(heard.commands[0], (std::pair<int32_t, int32_t>{1, LBN_SELCHANGE}));
    EXPECT_NE(std::find(heard.commands.begin(), heard.commands.end(), std::pair<int32_t, int32_t>{2, CBN_SELCHANGE}),
              heard.commands.end());
    EXPECT_NE(std::find(heard.commands.begin(), heard.commands.end(), std::pair<int32_t, int32_t>{4, EN_CHANGE}),
              heard.commands.end());
    EXPECT_NE(std::find(heard.notifies.begin(), heard.notifies.end(), LVN_ITEMCHANGED), heard.notifies.end());
    // The edit field takes the dialog's colour answer: a blue background with '*' in yellow.
    EXPECT_EQ(SurfacePixel(picture, 100, 90), 0x0000FFu);
    bool yellow = false;
    for (int32_t x = 10; x < 60; ++x)
        for (int32_t y = 80; y < 100; ++y)
            yellow = yellow || SurfacePixel(picture, x, y) == 0xFFFF00u;
    EXPECT_TRUE(yellow);
    // The selected list rows are drawn in the highlight colour.
    EXPECT_EQ(SurfacePixel(picture, 100, 12), PixelOf(GetSysColor(COLOR_HIGHLIGHT)));
}

TEST_F(Controls, TrackbarsUpDownsAndTooltips)
{
    // A 101-wide trackbar, an edit field at 10..60 and an up-down beside it at 60..76 that writes
    // its value into the edit.
    Run({{TRACKBAR_CLASS, "", 0, 10, 10, 101, 20, 1},
         {EDIT_CLASS, "", 0, 10, 40, 50, 20, 2},
         {UPDOWN_CLASS, "", UDS_SETBUDDYINT, 60, 40, 16, 20, 3}},
        [&](Window* d) {
            Window* track = GetDlgItem(d, 1);
            // The range is packed into lParam: minimum 0 in the low word, maximum 20 in the high
            // word.
            SendMessage(track, TBM_SETRANGE, 1, 0 | 20 << 16);
            EXPECT_TRUE(UiSlide(track, 15));
            EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 15);
            // 99 is beyond the maximum 20, so the position is clamped to it.
            EXPECT_TRUE(UiSlide(track, 99));   // held to the range
            EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 20);
            // x 10 in dialog coordinates is the trackbar's left edge, which moves it to the
            // minimum 0.
            InjectClick(d, 10, 20);            // the left end
            Pump();
            EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 0);

            Window* spin = GetDlgItem(d, 3);
            SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<uintptr_t>(GetDlgItem(d, 2)), 0);
            // Packs 10 in the low word and 1 in the high word of lParam; the position then starts
            // at 5.
            SendMessage(spin, UDM_SETRANGE, 0, 10 | 1 << 16);
            SendMessage(spin, UDM_SETPOS, 0, 5);
            // The up-down spans y 40..60, so y 42 is in its upper half: 5 becomes 6, and
            // UDS_SETBUDDYINT writes "6" into the edit buddy.
            InjectClick(d, 66, 42);   // upper half: up
            Pump();
            EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), 6);
            EXPECT_EQ(GetWindowText(GetDlgItem(d, 2)), "6");

            Window* tip = CreateChildWindow(TOOLTIP_CLASS, "", 0, 0, 0, 0, 0, d, 0);
            ToolInfo byRect;
            byRect.window = d;
            byRect.id = 7;
            byRect.text = "rect tool";
            SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&byRect));
            // The rect tool is added first and given its area 200..250 by 100..150 afterwards with
            // TTM_NEWTOOLRECT; (210, 110) falls inside it.
            byRect.rect = Rect{200, 100, 250, 150};
            SendMessage(tip, TTM_NEWTOOLRECT, 0, reinterpret_cast<intptr_t>(&byRect));
            ToolInfo byWindow;
            // TTF_IDISHWND makes the id the trackbar window itself, and textOnRequest makes the
            // tooltip ask the dialog with TTN_GETDISPINFO; TestDialogProc records that notify but
            // fills in nothing, so the text comes back empty.
            byWindow.flags = TTF_IDISHWND | TTF_SUBCLASS;
            byWindow.window = d;
            byWindow.id = reinterpret_cast<uintptr_t>(track);
            byWindow.textOnRequest = true;
            SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&byWindow));
            EXPECT_EQ(TooltipTextAt(tip, d, 210, 110), "rect tool");
            EXPECT_EQ(TooltipTextAt(tip, d, 20, 15), "");   // asked for: the dialog writes nothing
            EXPECT_EQ(heard.notifies.back(), TTN_GETDISPINFO);
            // Deactivated, the tooltip gives no text even over the rect tool.
            SendMessage(tip, TTM_ACTIVATE, 0, 0);
            EXPECT_EQ(TooltipTextAt(tip, d, 210, 110), "");
        });
    ASSERT_GE(heard.scrolls.size(), 2u);
    EXPECT_EQ(heard.scrolls[0].first, WM_HSCROLL);
    // The first scroll is the slide to 15: TB_THUMBPOSITION in the low word and 15 in the high
    // word.
    EXPECT_EQ(heard.scrolls[0].second, static_cast<uintptr_t>(TB_THUMBPOSITION | 15 << 16));
    // The up-down click is the last step that scrolls, and it reports as WM_VSCROLL.
    EXPECT_EQ(heard.scrolls.back().first, WM_VSCROLL);
}

TEST(UiMenus, GreyAndCheckStatesAndChoices)
{
    Menu* bar = CreateMenu();
    Menu* sub = CreateMenu();
    AppendMenu(sub, 0, 40018, "&Stereo");
    AppendMenu(sub, MF_GRAYED, 40014, "&Mono");
    AppendMenu(bar, MF_POPUP, 0, "&Setup", sub);
    // The command id is found inside the Setup popup through the bar; CheckMenuItem returns the
    // state before the change.
    EXPECT_EQ(CheckMenuItem(bar, 40018, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(bar, 40018), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 40014), MF_GRAYED);
    // An id found nowhere in the menu gives all bits set.
    EXPECT_EQ(GetMenuState(bar, 99), 0xFFFFFFFFu);
    // EnableMenuItem also returns the state it replaced.
    EXPECT_EQ(EnableMenuItem(bar, 40014, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(MenuItemText(bar, 40014), "&Mono");
    DestroyMenu(bar);
}

TEST(UiBitmaps, EveryFormReadsAndBadFilesAreRefused)
{
    // Twelve palette indices for a 4 by 3 picture, and the colours they stand for listed top row
    // first; every form below must read back to exactly these colours.
    const std::vector<uint32_t> indices = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0};
    std::vector<uint32_t> rgb;
    for (uint32_t i : indices)
        rgb.push_back(i ? 0x00FF8040u : 0x00102030u);
    // Index 0 and 1 map to the same two colours as rgb, so the indexed forms read back equal to
    // the 24-bit form.
    const std::vector<uint32_t> palette = {0x00102030, 0x00FF8040};
    struct Case {
        const char* what;
        datagen::Bytes bytes;
    };
    const Case cases[] = {
        {"1-bit bottom-up", datagen::BuildBmp(4, 3, 1, indices, false, palette)},
        {"4-bit top-down", datagen::BuildBmp(4, 3, 4, indices, true, palette)},
        {"8-bit bottom-up", datagen::BuildBmp(4, 3, 8, indices, false, palette)},
        {"24-bit top-down", datagen::BuildBmp(4, 3, 24, rgb, true)},
    };
    for (const Case& c : cases) {
        Surface s;
        ASSERT_TRUE(ReadBmp(c.bytes, s)) << c.what;
        ASSERT_EQ(s.width, 4);
        ASSERT_EQ(s.height, 3);
        EXPECT_EQ(s.pixels, rgb) << c.what;
    }
    // The 8-bit bottom-up file is the sound file each refused case is derived from.
    datagen::Bytes good = cases[2].bytes;
    // Returns a copy of the good file with value written little-endian over the four bytes at
    // offset at.
    auto with = [&](size_t at, uint32_t value) {
        datagen::Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    // The offsets are fields of the standard BMP headers: 10 the pixel data offset, 18 width, 22
    // height, 30 compression and 46 the palette colour count; the 30-byte cut stops before the
    // compression field ends.
    const Case bad[] = {
        {"cut in the rows", datagen::Bytes(good.begin(), good.end() - 1)},
        {"cut in the headers", datagen::Bytes(good.begin(), good.begin() + 30)},
        {"no signature", with(0, 0)},
        {"zero width", with(18, 0)},
        {"wider than 4096", with(18, 5000)},
        {"compressed", with(30, 1)},
        {"pixel offset past the end", with(10, 0x7FFFFFFF)},
        {"palette larger than 256", with(46, 300)},
        {"huge height", with(22, 0x80000000u)},
    };
    for (const Case& c : bad) {
        Surface out;
        EXPECT_FALSE(ReadBmp(c.bytes, out)) << c.what;
        // A refused file leaves the output surface with width 0.
        EXPECT_EQ(out.width, 0) << c.what;
    }
}

TEST(UiDrawing, StretchesRectanglesAndText)
{
    Surface target;
    // A 20 by 20 white target and a 2 by 2 source whose top row is red, green and bottom row blue,
    // white.
    SurfaceResize(target, 20, 20, 0x00FFFFFF);
    Surface source;
    SurfaceResize(source, 2, 2, 0);
    source.pixels = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    DrawContext dc = ContextFor(target);
    // Stretching 2 by 2 to 10 by 10 makes each source pixel a 5 by 5 block: (4, 4) is red, (5, 4)
    // green and (9, 9) white.
    StretchBlit(dc, 0, 0, 10, 10, source, 0, 0, 2, 2, RasterOp::Copy);
    EXPECT_EQ(SurfacePixel(target, 4, 4), 0x00FF0000u);
    EXPECT_EQ(SurfacePixel(target, 5, 4), 0x0000FF00u);
    EXPECT_EQ(SurfacePixel(target, 9, 9), 0x00FFFFFFu);
    // AND of the target with the same source changes nothing, since x & x is x.
    StretchBlit(dc, 0, 0, 10, 10, source, 0, 0, 2, 2, RasterOp::And);   // AND with itself keeps it
    EXPECT_EQ(SurfacePixel(target, 5, 4), 0x0000FF00u);
    StretchBlit(dc, 0, 0, 10, 10, source, 1, 0, 4, 4, RasterOp::Or);    // outside the source: nothing
    EXPECT_EQ(SurfacePixel(target, 9, 9), 0x00FFFFFFu);
    dc.pen = SolidPen(Rgb(0, 0, 0));
    dc.brush = SolidBrush(Rgb(255, 0, 0));
    // The black pen draws the outline on 10 and 14 and the red brush fills inside; (15, 15) stays
    // white, so the far edges 15 are excluded.
    DrawRectangle(dc, 10, 10, 15, 15);
    EXPECT_EQ(SurfacePixel(target, 10, 10), 0u);
    EXPECT_EQ(SurfacePixel(target, 14, 14), 0u);
    EXPECT_EQ(SurfacePixel(target, 12, 12), 0x00FF0000u);
    EXPECT_EQ(SurfacePixel(target, 15, 15), 0x00FFFFFFu);
    Font font = CreateFont("any", 18);
    EXPECT_EQ(FontPixelHeight(&font), 18);
    // A height above FONT_MAX_HEIGHT yields a font whose exists flag is false.
    EXPECT_FALSE(CreateFont("any", FONT_MAX_HEIGHT + 1).exists);
}

} // namespace

namespace {

TEST_F(Controls, PushButtonsLetTheirParentDrawOverThem)
{
    Surface picture;
    // Only the push button with id 5 asks its parent to draw; the auto checkbox with id 6 does
    // not.
    Run({{BUTTON_CLASS, "Push", BS_PUSHBUTTON, 10, 10, 80, 24, 5},
         {BUTTON_CLASS, "Check", BS_AUTOCHECKBOX, 10, 40, 80, 20, 6}},
        [&](Window* d) { ComposeWindow(d, picture); });
    EXPECT_EQ(heard.drawnOver, std::vector<int32_t>{5});
    // (13, 13) is 3 pixels into button 5 at (10, 10), inside the red mark; the same offset into
    // the checkbox stays unmarked.
    EXPECT_EQ(SurfacePixel(picture, 10 + 3, 10 + 3), 0xFF0000u);
    EXPECT_NE(SurfacePixel(picture, 10 + 3, 40 + 3), 0xFF0000u);
}

} // namespace
