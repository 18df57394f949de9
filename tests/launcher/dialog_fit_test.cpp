// dialog_fit_test.cpp -- every setup dialog of the launcher, as it opens, lies on the screen with
// room for a window frame, keeps its controls inside it, and shows every caption whole: a check
// box's or radio button's text beside its box, a button's inside its face, a group's on its frame
// and a label's in its place, '&' markers shown as the underlined letter rather than as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input_setup_fixture.h"
#include "launcher/dialogs.h"
#include "launcher/inputdialogs.h"
#include "launcher/setupdialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/draw.h"

namespace {

// Room for a window manager's frame round a dialog's client area.
constexpr int32_t FRAME_ROOM = 12;
constexpr int32_t CHECK_BOX_ROOM = 13 + 4;   // the box and the gap before the text
constexpr int32_t COMBO_FIELD = 24;          // a combo box's field above its list

// The faults of the open dialog's layout, one line each.
std::vector<std::string> LayoutFaults(plat::Window* dialog)
{
    std::vector<std::string> faults;
    const plat::Rect client = plat::ClientRect(dialog);
    int32_t x = 0, y = 0;
    plat::WindowPosition(dialog, x, y);
    const std::string title = plat::WindowTitle(dialog);
    if (x < FRAME_ROOM || y < FRAME_ROOM || x + client.right > plat::HEADLESS_SCREEN_WIDTH - FRAME_ROOM ||
        y + client.bottom > plat::HEADLESS_SCREEN_HEIGHT - FRAME_ROOM)
        faults.push_back(title + " at (" + std::to_string(x) + ", " + std::to_string(y) + ") size " +
                         std::to_string(client.right) + " x " + std::to_string(client.bottom) + " leaves the screen");
    for (plat::Window* child : plat::ChildWindows(dialog)) {
        if (!plat::IsWindowVisible(child)) continue;
        const std::string cls = plat::WindowClassName(child);
        if (cls == plat::TOOLTIP_CLASS) continue;
        const plat::Rect r = plat::ControlRectInTop(child);
        const std::string text = plat::GetWindowText(child);
        const std::string name = "\"" + text + "\" (" + cls + " " + std::to_string(plat::GetDlgCtrlID(child)) + ")";
        // A combo box's rectangle holds its dropped list, which may reach past the dialog; its
        // field may not.
        const int32_t bottom = cls == plat::COMBOBOX_CLASS ? std::min(r.bottom, r.top + COMBO_FIELD) : r.bottom;
        if (r.left < 0 || r.top < 0 || r.right > client.right || bottom > client.bottom)
            faults.push_back(name + " lies outside the dialog");
        if (text.empty() || (cls != plat::BUTTON_CLASS && cls != plat::STATIC_CLASS)) continue;
        const uint32_t style = plat::WindowStyle(child);
        if (cls == plat::STATIC_CLASS && (style & 0x1F) == plat::SS_BITMAP) continue;
        const auto* font = reinterpret_cast<const plat::Font*>(plat::SendMessage(child, plat::WM_GETFONT, 0, 0));
        const bool raw = cls == plat::STATIC_CLASS && (style & plat::SS_NOPREFIX) != 0;
        const int32_t width = raw ? plat::TextWidth(font, text) : plat::CaptionWidth(font, text);
        const int32_t height = plat::FontPixelHeight(font);
        int32_t room = r.right - r.left;
        const uint32_t type = style & 0xF;
        if (cls == plat::BUTTON_CLASS && type == plat::BS_GROUPBOX) {
            room -= 8 + 2;
        } else if (cls == plat::BUTTON_CLASS && type != plat::BS_PUSHBUTTON && type != plat::BS_DEFPUSHBUTTON) {
            room -= CHECK_BOX_ROOM;
        } else if (cls == plat::BUTTON_CLASS) {
            room -= 4;   // the face's frame
        }
        if (width > room)
            faults.push_back(name + " needs " + std::to_string(width) + " pixels, has " + std::to_string(room));
        if (!(cls == plat::BUTTON_CLASS && type == plat::BS_GROUPBOX) && height > r.bottom - r.top)
            faults.push_back(name + " is " + std::to_string(height) + " pixels high in " +
                             std::to_string(r.bottom - r.top));
        if (!raw && plat::CaptionShown(text).find('&') != std::string::npos && text.find("&&") == std::string::npos)
            faults.push_back(name + " shows a marker");
    }
    return faults;
}

class DialogFit : public InputSetup {};

} // namespace

TEST_F(DialogFit, EverySetupDialogLiesOnTheScreenWithItsCaptionsWhole)
{
    Attach("Ulmar Test Pad");
    Start();
    struct Row {
        const char* what;
        int32_t (*open)();
    };
    const Row rows[] = {
        {"Keyboard Setup", [] { return RunInputSetupDialog(nullptr, DIALOG_KEYBOARD); }},
        {"Mouse Setup", [] { return RunInputSetupDialog(nullptr, DIALOG_MOUSE_SETUP); }},
        {"Mouse Setup with owners", [] { return RunInputSetupDialog(nullptr, DIALOG_MOUSE_OWNER); }},
        {"Setup Joystick/Pad", [] { return RunInputSetupDialog(nullptr, DIALOG_SETUP_JOYSTICK); }},
        {"Controller Setup", [] { return RunInputSetupDialog(nullptr, DIALOG_CONTROLLER_SETUP); }},
        {"Assign Buttons", [] { return RunInputSetupDialog(nullptr, DIALOG_ASSIGN_BUTTONS); }},
        {"Assign Hats", [] { return RunInputSetupDialog(nullptr, DIALOG_ASSIGN_HATS); }},
        {"axis assignments", [] { return RunInputSetupDialog(nullptr, DIALOG_AXES); }},
        {"Audio", [] { return ShowAudioDialog(nullptr); }},
        {"IP Address", [] { return ShowIpAddressDialog(nullptr); }},
        {"Arena Weapons", [] { return ShowArenaWeaponsDialog(nullptr); }},
        {"Video", [] { return ShowVideoDialog(nullptr); }},
        {"Host a Game", [] { return ShowHostGameDialog(nullptr); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bool seen = false;
        std::vector<std::string> faults;
        g_DialogSteps.clear();
        g_DialogSteps.push_back([&](plat::Window* dialog) {
            seen = dialog != nullptr;
            if (dialog != nullptr) faults = LayoutFaults(dialog);
        });
        row.open();
        EXPECT_TRUE(seen) << "the dialog opened";
        for (const std::string& fault : faults) ADD_FAILURE() << fault;
    }
}

// "&x" shows x and marks it; "&&" shows one '&'.
TEST(DialogCaptions, MarkersShowTheirLetterOnce)
{
    struct Case {
        const char* caption;
        const char* shown;
        int32_t underlined;
    } cases[] = {
        {"&22 kHz Compressed", "22 kHz Compressed", 0},
        {"11 kHz &Uncompressed", "11 kHz Uncompressed", 7},
        {"Salt && Pepper", "Salt & Pepper", -1},
        {"Plain", "Plain", -1},
        {"End&", "End", -1},
        // Two markers: the first marked letter is the access key, the second shows plainly.
        {"&Save and E&xit", "Save and Exit", 0},
        {"Salt && &Pepper &Now", "Salt & Pepper Now", 7},
    };
    for (const Case& c : cases) {
        int32_t underlined = -2;
        EXPECT_EQ(plat::CaptionShown(c.caption, &underlined), c.shown) << c.caption;
        EXPECT_EQ(underlined, c.underlined) << c.caption;
    }
}
