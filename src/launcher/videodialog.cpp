// videodialog.cpp -- the Video dialog (131): the render driver (chosen at once, kept in the
// registry-like store on OK) and the texture options filter, detail and mipmapping.
#include "launcher/setupdialogs.h"

#include <cstring>
#include <string>

#include "base/settingsfile.h"
#include "launcher/configstore.h"
#include "launcher/dialogkit.h"
#include "launcher/pages.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/controls.h"
#include "render/renderdriver.h"

namespace {

// Control IDs shared by the template, the tooltip table and the WM_COMMAND switch in
// VideoDialogProc, which takes the ID from the low word of wParam.
constexpr int32_t ID_PROPERTIES = 3;
constexpr int32_t ID_DRIVERS = 1162;
constexpr int32_t ID_MIPMAP = 1170;
constexpr int32_t ID_NORMAL_DETAIL = 1171;
constexpr int32_t ID_HIGH_DETAIL = 1172;
constexpr int32_t ID_POINT = 1173;
constexpr int32_t ID_BILINEAR = 1174;
constexpr int32_t ID_TRILINEAR = 1175;
// Marks "no driver" in s_DriverAtOpening and s_PropertiesShown. It can never equal a real driver
// index, because those run from 0 to g_RenderDriverCount - 1.
constexpr int32_t NO_DRIVER = -1;

// Settings-file section that Open reads and Accept writes FILTER, DETAIL and MIPMAP in.
constexpr const char* SECTION = "System Variables";
// Its presence allows high-detail textures.
constexpr const char* HIRES_MARKER = "HiRes/hires.txt";
// Config-store key under which Accept writes the chosen driver's name as the value "Driver".
constexpr const char* DRIVER_KEY_PATH = "Brellan\\Ulmar";

// Attached by Open through DialogAddTooltips; each entry pairs a control ID with its tip text.
constexpr DialogTip TIPS[] = {
    {ID_PROPERTIES, "Set properties of the selected driver."},
    {ID_DRIVERS, "The driver that will be used to render."},
    {ID_NORMAL_DETAIL, "Low detail texture."},
    {ID_HIGH_DETAIL, "High detail texture (may impact performance)."},
    {ID_POINT, "Point sampled textures (marginal quality, may improve performace)."},
    {ID_BILINEAR, "Bilinear sampled textures (good quality, good performance)."},
    {ID_TRILINEAR, "Trilinear sampled textures (excellent quality, may impact performance)."},
    {ID_MIPMAP, "Mipmapping improves image quality, but may impact performance."},
};

// Shows the driver's own settings. Properties calls it with 0, and Accept calls it with 1 for the
// first-time prompt. SetVideoDriverDialogRoutine can replace it.
DriverDialogRoutine s_DriverDialog = RenderDriverSettingsDialog;
// Set only while ShowVideoDialog's modal box runs, and passed as the owner to s_DriverDialog.
plat::Window* s_Launcher = nullptr;
// Driver current when the dialog opened. Accept skips the first-time settings prompt when the
// driver is unchanged.
int32_t s_DriverAtOpening = NO_DRIVER;
// Driver whose Properties were opened. Open and DriverChanged reset it, so a visit counts only for
// the driver it was made for.
int32_t s_PropertiesShown = NO_DRIVER;

void UpdateTitle()
{
    // The shell hook is optional, so the title is refreshed only when one is installed.
    if (GetLauncherShellHooks().updateTitle)
        GetLauncherShellHooks().updateTitle();
}

// Mipmapping on allows trilinear filtering; off takes it away (bilinear in its place).
void MipmapChanged(plat::Window* dialog, bool on)
{
    // The filter buttons form one radio group, but they are set by hand here, so the other two are
    // cleared explicitly.
    if (on) {
        DialogEnable(dialog, ID_TRILINEAR, true);
        DialogSetCheck(dialog, ID_TRILINEAR, true);
        DialogSetCheck(dialog, ID_POINT, false);
        DialogSetCheck(dialog, ID_BILINEAR, false);
        return;
    }
    DialogEnable(dialog, ID_TRILINEAR, false);
    // Only a checked trilinear falls back to bilinear; a checked point filter stays as it is.
    if (DialogIsChecked(dialog, ID_TRILINEAR)) {
        DialogSetCheck(dialog, ID_TRILINEAR, false);
        DialogSetCheck(dialog, ID_BILINEAR, true);
    }
}

void Open(plat::Window* dialog)
{
    // DialogOpenCommon returns the tooltip window that the tips are added to.
    plat::Window* tips = DialogOpenCommon(dialog);
    DialogAddTooltips(tips, dialog, TIPS);
    plat::Window* drivers = plat::GetDlgItem(dialog, ID_DRIVERS);
    // Drivers are added in table order, so a combo index equals a driver index. CB_SETCURSEL below
    // and DriverChanged both rely on this.
    for (int32_t i = 0; i < g_RenderDriverCount; ++i) {
        const RenderDriverRecord& record = g_RenderDrivers[i];
        // driverName need not be NUL-terminated; strnlen stops at the array's size.
        const std::string name(record.driverName, strnlen(record.driverName, sizeof record.driverName));
        plat::SendMessage(drivers, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    }
    plat::SendMessage(drivers, plat::CB_SETCURSEL, static_cast<uintptr_t>(g_RenderDriver), 0);
    s_DriverAtOpening = g_RenderDriver;
    s_PropertiesShown = NO_DRIVER;

    // FILTER 1 selects point and 3 selects trilinear; 2 (the default) or any other value selects
    // bilinear.
    const int32_t filter = ReadSettingInt(SECTION, "FILTER", 2);
    DialogSetCheck(dialog, filter == 1 ? ID_POINT : filter == 3 ? ID_TRILINEAR : ID_BILINEAR, true);
    // Only a DETAIL of 1 checks high detail; every other result checks normal detail.
    DialogSetCheck(dialog, ReadSettingIntRange(SECTION, "DETAIL", 0, 0, 1) == 1 ? ID_HIGH_DETAIL : ID_NORMAL_DETAIL, true);
    // Without the marker file, high detail is disabled and unchecked even when it was stored as 1,
    // so the next OK writes DETAIL 0.
    if (!plat::FileExists(plat::ResolvePath(HIRES_MARKER))) {
        DialogEnable(dialog, ID_HIGH_DETAIL, false);
        DialogSetCheck(dialog, ID_HIGH_DETAIL, false);
        DialogSetCheck(dialog, ID_NORMAL_DETAIL, true);
    }
    // With MIPMAP off, a stored trilinear shows as bilinear. For example, FILTER=3 with MIPMAP=0
    // opens with bilinear checked and trilinear disabled.
    const bool mipmap = ReadSettingBool(SECTION, "MIPMAP", 0) != 0;
    DialogSetCheck(dialog, ID_MIPMAP, mipmap);
    if (!mipmap)
        MipmapChanged(dialog, false);
}

void DriverChanged(plat::Window* dialog)
{
    // CB_GETCURSEL gives a negative value when nothing is selected; the range check then leaves
    // the driver as it was.
    const intptr_t chosen = plat::SendMessage(plat::GetDlgItem(dialog, ID_DRIVERS), plat::CB_GETCURSEL, 0, 0);
    if (chosen < 0 || chosen >= g_RenderDriverCount)
        return;
    // Current at once: it stays chosen even when the dialog is cancelled.
    g_RenderDriver = static_cast<int32_t>(chosen);
    // A new driver has not had its properties seen, so Accept may prompt for it.
    s_PropertiesShown = NO_DRIVER;
    UpdateTitle();
}

void Accept(plat::Window* dialog)
{
    // The filter check order mirrors Open's mapping: point 1, trilinear 3, otherwise bilinear 2.
    const int32_t filter = DialogIsChecked(dialog, ID_POINT) ? 1 : DialogIsChecked(dialog, ID_TRILINEAR) ? 3 : 2;
    // The three write results are combined with bitwise AND. A zero result shows the failure,
    // keeps the dialog open and skips the driver write.
    int32_t written = WriteSettingInt(SECTION, "FILTER", filter);
    written &= WriteSettingInt(SECTION, "DETAIL", DialogIsChecked(dialog, ID_HIGH_DETAIL) ? 1 : 0);
    written &= WriteSettingBool(SECTION, "MIPMAP", DialogIsChecked(dialog, ID_MIPMAP) ? 1 : 0);
    if (!written) {
        DialogShowSaveFailure(dialog, SettingsFilePath());
        return;
    }
    // The driver name is stored only for an index inside the table.
    if (g_RenderDriver >= 0 && g_RenderDriver < g_RenderDriverCount) {
        const RenderDriverRecord& record = g_RenderDrivers[g_RenderDriver];
        const std::string name(record.driverName, strnlen(record.driverName, sizeof record.driverName));
        ConfigStoreSetKey(DRIVER_KEY_PATH);
        // A nonzero result from the config store counts as failure; the dialog stays open.
        if (ConfigStoreSetValue("Driver", name.c_str()) != 0) {
            DialogShowSaveFailure(dialog, CONFIG_STORE_PATH);
            return;
        }
        // A driver newly chosen here whose settings were not looked at yet asks for them once.
        if (record.showDialogFirst != 0 && g_RenderDriver != s_DriverAtOpening &&
            g_RenderDriver != s_PropertiesShown)
            s_DriverDialog(s_Launcher, 1);
    }
    // Reached only after every write succeeded.
    plat::EndDialog(dialog, plat::IDOK);
}

plat::DialogTemplate VideoTemplate()
{
    using namespace plat;
    plat::DialogTemplate t{"Video", 380, 270, {}};
    // A WS_GROUP item starts a radio group. Point to trilinear form the filter group, normal and
    // high form the detail group, and OK ends the detail group.
    t.items = {
        DialogBackground(380, 270),
        DialogLabel("Driver", 0, 20, 16, 120, 16),
        DialogControl(COMBOBOX_CLASS, CBS_DROPDOWNLIST | WS_TABSTOP, ID_DRIVERS, 20, 34, 230, 120),
        DialogButton("Properties", ID_PROPERTIES, 266, 32, 94, 24),
        DialogButton("Enable Mipmapping", ID_MIPMAP, 20, 76, 200, 18, BS_AUTOCHECKBOX),
        DialogButton("Point sampled", ID_POINT, 20, 106, 160, 18, BS_AUTORADIOBUTTON | WS_GROUP),
        DialogButton("Bilinear", ID_BILINEAR, 20, 128, 160, 18, BS_AUTORADIOBUTTON),
        DialogButton("Trilinear", ID_TRILINEAR, 20, 150, 160, 18, BS_AUTORADIOBUTTON),
        DialogButton("Normal detail", ID_NORMAL_DETAIL, 210, 106, 150, 18, BS_AUTORADIOBUTTON | WS_GROUP),
        DialogButton("High detail", ID_HIGH_DETAIL, 210, 128, 150, 18, BS_AUTORADIOBUTTON),
        DialogButton("OK", IDOK, 40, 226, 80, 24, BS_DEFPUSHBUTTON | WS_GROUP),
        DialogButton("Cancel", IDCANCEL, 150, 226, 80, 24),
    };
    return t;
}

} // namespace

void SetVideoDriverDialogRoutine(DriverDialogRoutine routine)
{
    // Passing null restores the built-in settings dialog.
    s_DriverDialog = routine ? routine : RenderDriverSettingsDialog;
}

intptr_t VideoDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    // Returning 1 from WM_INITDIALOG lets the default focus be set.
    if (message == plat::WM_INITDIALOG) {
        Open(dialog);
        return 1;
    }
    if (message != plat::WM_COMMAND)
        return 0;
    // Low word is the control ID, high word the notification code.
    const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
    const int32_t code = static_cast<int32_t>((wParam >> 16) & 0xFFFF);
    switch (id) {
    case ID_DRIVERS:
        // Only a selection change acts; other combo notifications are swallowed.
        if (code == plat::CBN_SELCHANGE)
            DriverChanged(dialog);
        return 1;
    case ID_PROPERTIES:
        // Recorded before the call, so Accept knows this driver's settings were already seen.
        s_PropertiesShown = g_RenderDriver;
        s_DriverDialog(s_Launcher, 0);
        return 1;
    case ID_MIPMAP:
        MipmapChanged(dialog, DialogIsChecked(dialog, ID_MIPMAP));
        return 1;
    // Any other ID goes to DialogOkOrCancel, which runs Accept for OK.
    default: return DialogOkOrCancel(dialog, wParam, Accept, plat::IDCANCEL) ? 1 : 0;
    }
}

int32_t ShowVideoDialog(plat::Window* launcher)
{
    s_Launcher = launcher;
    // Modal: returns when Accept or Cancel ends the dialog.
    const intptr_t answer = plat::DialogBox(VideoTemplate(), launcher, VideoDialogProc);
    s_Launcher = nullptr;
    // Returns 1 only for OK. A driver picked in the combo stays current even on 0.
    return answer == plat::IDOK ? 1 : 0;
}
