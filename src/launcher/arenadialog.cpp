// arenadialog.cpp -- the Arena Weapons dialog (127): thirteen weapons, each chosen or not by its
// picture, kept as "ArenaWeapons" in the host configuration file.
#include "launcher/setupdialogs.h"

#include <cstdio>
#include <string>

#include "base/settingsfile.h"
#include "launcher/dialogkit.h"
#include "launcher/menufile.h"
#include "platform/ui/controls.h"

namespace {

// ID of the list view that holds one row per weapon; WM_NOTIFY messages from any other control are
// ignored by the dialog procedure.
constexpr int32_t ID_WEAPONS = 1005;
// Image indices follow the order MakeImages adds pictures: resource "123" goes in first and
// becomes index 0, "122" second and becomes index 1.
constexpr int32_t IMAGE_NOT_CHOSEN = 0;   // bitmap resource 123
constexpr int32_t IMAGE_CHOSEN = 1;       // bitmap resource 122
constexpr int32_t IMAGE_SIDE = 13;
// Compared as a whole string. It is also the fallback when the host configuration has no
// ArenaWeapons entry. Any other stored text is parsed as weapon numbers.
constexpr const char* ALL_WEAPONS = "(all)";
// Notification of Return on a row.
constexpr int32_t NM_RETURN = -4;

// A row's param carries the weapon number, so rows are found by weapon rather than by list
// position.
struct WeaponRow {
    const char* name;
    int32_t weapon;
};
constexpr WeaponRow WEAPON_ROWS[] = {
    {"Volt Bow", 1},         {"Pistol", 2},
    {"Magnum Pistol", 3},    {"Shock Dart Rifle", 4},
    {"Shotgun", 5},          {"Shredder (Shrapnel Cannon)", 6},
    {"Plasma Rifle", 7},     {"Heatwave Cannon", 8},
    {"Skull Drill", 9},      {"Grenade Launcher", 10},
    {"Scorpion Rocket Launcher", 11}, {"Flame Thrower", 12},
    {"Nuke", 13},
};
constexpr int32_t WEAPON_ROW_COUNT = static_cast<int32_t>(sizeof WEAPON_ROWS / sizeof WEAPON_ROWS[0]);
// "(all)" chooses every weapon but these.
constexpr int32_t ALL_BUT[] = {9, 13};

// Created in Open and destroyed by ShowArenaWeaponsDialog once the modal loop returns; the list
// view only refers to it while the dialog is up.
plat::ImageList* s_Images = nullptr;

// Asks only for the image and the param of a row: the image index is the chosen state and the
// param is the weapon number.
plat::ListViewItem RowItem(plat::Window* list, int32_t row)
{
    plat::ListViewItem item;
    item.mask = plat::LVIF_IMAGE | plat::LVIF_PARAM;
    item.item = row;
    plat::SendMessage(list, plat::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item));
    return item;
}

// Flips a row between the two pictures. Any row index outside the list, such as a negative index
// from a notification that hit no row, is ignored.
void Toggle(plat::Window* list, int32_t row)
{
    if (row < 0 || row >= static_cast<int32_t>(plat::SendMessage(list, plat::LVM_GETITEMCOUNT, 0, 0)))
        return;
    plat::ListViewItem item;
    item.mask = plat::LVIF_IMAGE;
    item.item = row;
    item.image = ArenaListChecked(list, row) ? IMAGE_NOT_CHOSEN : IMAGE_CHOSEN;
    plat::SendMessage(list, plat::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&item));
}

// Flips every row carrying the weapon number. A number no row carries changes nothing. A number
// given twice ends unchosen, because it is flipped twice.
void ToggleWeapon(plat::Window* list, int32_t weapon)
{
    for (int32_t row = 0; row < WEAPON_ROW_COUNT; ++row) {
        if (ArenaListWeapon(list, row) == weapon)
            Toggle(list, row);
    }
}

plat::ImageList* MakeImages()
{
    // An empty surface is added when a bitmap fails to load, so the chosen picture still lands at
    // index 1.
    plat::ImageList* images = plat::ImageListCreate(IMAGE_SIDE, IMAGE_SIDE);
    for (const char* resource : {"123", "122"}) {
        DibRecord picture;
        if (LoadResourceBitmap(resource, picture, 1) == 1)
            plat::ImageListAdd(images, *picture.image);
        else
            plat::ImageListAdd(images, plat::Surface{});
    }
    return images;
}

void Open(plat::Window* dialog)
{
    DialogOpenCommon(dialog);
    plat::Window* list = plat::GetDlgItem(dialog, ID_WEAPONS);
    s_Images = MakeImages();
    plat::SendMessage(list, plat::LVM_SETIMAGELIST, plat::LVSIL_SMALL, reinterpret_cast<intptr_t>(s_Images));
    plat::ListViewColumn column{"Weapon", 230};
    plat::SendMessage(list, plat::LVM_INSERTCOLUMN, 0, reinterpret_cast<intptr_t>(&column));
    for (int32_t row = 0; row < WEAPON_ROW_COUNT; ++row) {
        plat::ListViewItem item;
        item.mask = plat::LVIF_TEXT | plat::LVIF_IMAGE | plat::LVIF_PARAM;
        item.item = row;
        item.text = WEAPON_ROWS[row].name;
        item.image = IMAGE_NOT_CHOSEN;
        item.param = WEAPON_ROWS[row].weapon;
        plat::SendMessage(list, plat::LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&item));
    }
    // Read from the host configuration by name: settings reads elsewhere (the game thread) keep
    // going to the settings file in use.
    const std::string stored = ReadSettingLongStringIn(HOST_CONFIG_PATH, "Config", "ArenaWeapons", ALL_WEAPONS);
    // Every row starts unchosen. Toggling all of them chooses every weapon, and toggling the
    // ALL_BUT weapons once more unchooses just those two.
    if (stored == ALL_WEAPONS) {
        for (const WeaponRow& row : WEAPON_ROWS)
            ToggleWeapon(list, row.weapon);
        for (int32_t weapon : ALL_BUT)
            ToggleWeapon(list, weapon);
        return;
    }
    const char* at = stored.c_str();
    int weapon = 0, used = 0;
    // %n records how many characters the number took, and the loop stops at the end or at the
    // first token that is not a number. For "3 7 " weapons 3 and 7 are chosen; empty text chooses
    // nothing.
    while (std::sscanf(at, "%d%n ", &weapon, &used) == 1) {
        ToggleWeapon(list, weapon);
        at += used;
    }
}

void Accept(plat::Window* dialog)
{
    plat::Window* list = plat::GetDlgItem(dialog, ID_WEAPONS);
    // Weapon numbers of chosen rows, each followed by a space, e.g. "2 5 ". With no row chosen an
    // empty string is written, which Open reads back as nothing chosen rather than as "(all)".
    std::string chosen;
    for (int32_t row = 0; row < WEAPON_ROW_COUNT; ++row) {
        if (ArenaListChecked(list, row))
            chosen += std::to_string(ArenaListWeapon(list, row)) + " ";
    }
    // If keeping or writing fails, the failure notice is shown and the dialog stays open.
    if (!DialogKeepPrivate(HOST_CONFIG_PATH) ||
        !WriteSettingStringIn(HOST_CONFIG_PATH, "Config", "ArenaWeapons", chosen.c_str())) {
        DialogShowSaveFailure(dialog, HOST_CONFIG_PATH);
        return;
    }
    plat::EndDialog(dialog, plat::IDOK);
}

plat::DialogTemplate ArenaTemplate()
{
    using namespace plat;
    plat::DialogTemplate t{"Arena Weapons", 300, 330, {}};
    t.items = {
        DialogBackground(300, 330),
        DialogControl(LISTVIEW_CLASS, LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, ID_WEAPONS, 20, 16, 260, 256),
        DialogButton("OK", IDOK, 50, 288, 80, 24, BS_DEFPUSHBUTTON),
        DialogButton("Cancel", IDCANCEL, 170, 288, 80, 24),
    };
    return t;
}

} // namespace

int32_t ArenaListWeapon(plat::Window* list, int32_t row)
{
    return static_cast<int32_t>(RowItem(list, row).param);
}

bool ArenaListChecked(plat::Window* list, int32_t row)
{
    return RowItem(list, row).image == IMAGE_CHOSEN;
}

intptr_t ArenaWeaponsDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case plat::WM_INITDIALOG:
        Open(dialog);
        return 1;
    case plat::WM_NOTIFY: {
        const auto* header = reinterpret_cast<const plat::NotifyHeader*>(lParam);
        if (!header || header->id != ID_WEAPONS)
            return 0;
        // Click, double click and Return all flip the row named in the list view notification.
        if (header->code == plat::NM_CLICK || header->code == plat::NM_DBLCLK || header->code == NM_RETURN) {
            const auto* n = reinterpret_cast<const plat::ListViewNotify*>(lParam);
            Toggle(header->from, n->item);
        }
        return 0;
    }
    case plat::WM_COMMAND:
        return DialogOkOrCancel(dialog, wParam, Accept, 0) ? 1 : 0;
    default:
        return 0;
    }
}

int32_t ShowArenaWeaponsDialog(plat::Window* owner)
{
    const intptr_t answer = plat::DialogBox(ArenaTemplate(), owner, ArenaWeaponsDialogProc);
    // Runs after the modal loop has ended, whether OK or Cancel closed it.
    plat::ImageListDestroy(s_Images);
    s_Images = nullptr;
    return answer == plat::IDOK ? 1 : 0;
}
