// dialogkit.cpp -- what the setup dialogs share.
#include "launcher/dialogkit.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

#include "launcher/pages.h"
#include "launcher/setupdialogs.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/controls.h"
#include "platform/ui/messagebox.h"

namespace {

// Generator state shared by LauncherRandomSeed and LauncherRandom under g_RandomLock;
// g_RandomSeeded tells LauncherRandom whether it still has to seed itself from the clock.
std::mutex g_RandomLock;
std::mt19937 g_Random;
bool g_RandomSeeded = false;

} // namespace

// WS_CHILD is added to every style, so callers pass only the class-specific bits; the text is
// copied into the item.
plat::DialogItem DialogControl(const char* className, uint32_t style, int32_t id, int32_t x,
                               int32_t y, int32_t w, int32_t h, std::string_view text)
{
    return plat::DialogItem{className, std::string(text), style | plat::WS_CHILD, x, y, w, h, id};
}

// kind carries the button style, for example BS_AUTOCHECKBOX or BS_GROUPBOX; every button also
// gets a tab stop.
plat::DialogItem DialogButton(std::string_view text, int32_t id, int32_t x, int32_t y, int32_t w,
                              int32_t h, uint32_t kind)
{
    return DialogControl(plat::BUTTON_CLASS, kind | plat::WS_TABSTOP, id, x, y, w, h, text);
}

// Labels are left-aligned statics without a tab stop, so keyboard focus passes over them.
plat::DialogItem DialogLabel(std::string_view text, int32_t id, int32_t x, int32_t y, int32_t w,
                            int32_t h)
{
    return DialogControl(plat::STATIC_CLASS, plat::SS_LEFT, id, x, y, w, h, text);
}

// The picture covers the whole dialog from 0,0 and has no text; DialogOpenCommon finds it by
// DIALOG_BACKGROUND_ID.
plat::DialogItem DialogBackground(int32_t w, int32_t h)
{
    return DialogControl(plat::STATIC_CLASS, plat::SS_BITMAP, DIALOG_BACKGROUND_ID, 0, 0, w, h);
}

plat::Window* DialogOpenCommon(plat::Window* dialog)
{
    // Without a loaded bitmap the picture stays empty, and the tooltip window is made all the
    // same.
    if (g_LauncherBitmap.Loaded())
        plat::SendMessage(plat::GetDlgItem(dialog, DIALOG_BACKGROUND_ID), plat::STM_SETIMAGE, 0,
                          reinterpret_cast<intptr_t>(g_LauncherBitmap.image.get()));
    // A child of the dialog: it goes when the dialog is destroyed.
    return plat::CreateChildWindow(plat::TOOLTIP_CLASS, "", 0, 0, 0, 0, 0, dialog, 0);
}

void DialogAddTooltip(plat::Window* tooltips, plat::Window* dialog, int32_t id, const char* text)
{
    plat::Window* control = plat::GetDlgItem(dialog, id);
    // A missing tooltip window or control adds nothing, so a tooltip table may name controls that
    // a template does not hold.
    if (!tooltips || !control)
        return;
    plat::ToolInfo tool;
    // With TTF_IDISHWND the tool is named by the control's window rather than by a number, which
    // is why id holds the control pointer.
    tool.flags = plat::TTF_IDISHWND | plat::TTF_SUBCLASS;
    tool.window = dialog;
    tool.id = reinterpret_cast<uintptr_t>(control);
    tool.text = text;
    plat::SendMessage(tooltips, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
}

void DialogAddTooltips(plat::Window* tooltips, plat::Window* dialog, std::span<const DialogTip> tips)
{
    for (const DialogTip& tip : tips)
        DialogAddTooltip(tooltips, dialog, tip.id, tip.text);
}

bool DialogIsChecked(plat::Window* dialog, int32_t id)
{
    // Only BST_CHECKED counts; any other answer reads as unchecked.
    return plat::SendMessage(plat::GetDlgItem(dialog, id), plat::BM_GETCHECK, 0, 0) ==
           plat::BST_CHECKED;
}

void DialogSetCheck(plat::Window* dialog, int32_t id, bool checked)
{
    plat::SendMessage(plat::GetDlgItem(dialog, id), plat::BM_SETCHECK,
                      checked ? plat::BST_CHECKED : plat::BST_UNCHECKED, 0);
}

void DialogEnable(plat::Window* dialog, int32_t id, bool enabled)
{
    if (plat::Window* control = plat::GetDlgItem(dialog, id))
        plat::EnableWindow(control, enabled);
}

std::string DialogText(plat::Window* dialog, int32_t id)
{
    plat::Window* control = plat::GetDlgItem(dialog, id);
    return control ? plat::GetWindowText(control) : std::string();
}

void DialogSetText(plat::Window* dialog, int32_t id, std::string_view text)
{
    if (plat::Window* control = plat::GetDlgItem(dialog, id))
        plat::SetWindowText(control, text);
}

bool DialogOkOrCancel(plat::Window* dialog, uintptr_t wParam, void (*accept)(plat::Window*),
                      intptr_t cancelValue)
{
    // Only the low word, the control id, is compared; the notification code in the high word is
    // ignored.
    switch (wParam & 0xFFFF) {
    case plat::IDOK: accept(dialog); return true;
    case plat::IDCANCEL: plat::EndDialog(dialog, cancelValue); return true;
    default: return false;
    }
}

void DialogShowError(plat::Window* dialog, const std::string& text)
{
    plat::MessageBox(dialog, text, "Error", plat::MbButtons::Ok, plat::MbIcon::Error);
}

void DialogShowSaveFailure(plat::Window* dialog, const std::string& path)
{
    char text[512];
    // snprintf cuts a long path so that the whole text fits in 512 bytes.
    std::snprintf(text, sizeof text, "Unable to save settings to %s.", path.c_str());
    DialogShowError(dialog, text);
}

int32_t DialogKeepPrivate(const char* path)
{
    // The stored path is resolved first; the boolean result becomes 1 or 0 so callers can fold it
    // into their ok chains.
    return plat::FileRestrictToOwner(plat::ResolvePath(path)) ? 1 : 0;
}

void LauncherRandomSeed(uint32_t seed)
{
    std::lock_guard<std::mutex> hold(g_RandomLock);
    g_Random.seed(seed);
    g_RandomSeeded = true;
}

uint32_t LauncherRandom()
{
    std::lock_guard<std::mutex> hold(g_RandomLock);
    // Seeds once from the steady clock when LauncherRandomSeed was never called, so unseeded runs
    // differ while a seeded run repeats its sequence.
    if (!g_RandomSeeded) {
        g_Random.seed(static_cast<uint32_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
        g_RandomSeeded = true;
    }
    return static_cast<uint32_t>(g_Random());
}
