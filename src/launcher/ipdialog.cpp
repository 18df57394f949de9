// ipdialog.cpp -- the IP Address dialog (132): the address and port of a game to join, offered
// from the recent addresses and the ten standard ports; only the address's form is checked.
#include "launcher/setupdialogs.h"

#include <cstdio>
#include <string>

#include "base/settingsfile.h"
#include "launcher/dialogkit.h"
#include "platform/ui/controls.h"

namespace {

// Control ids of the two drop-down combo boxes; the dialog procedure and template both refer to
// them.
constexpr int32_t ID_ADDRESS = 1165;
constexpr int32_t ID_PORT = 1166;
// The recent addresses are read from the "Player" settings under the keys "IPAddress_0" through
// "IPAddress_4".
constexpr int32_t RECENT_ADDRESSES = 5;
// The port list runs from FIRST_PORT for PORT_COUNT entries, so 12880 to 12889; DEFAULT_PORT 12888
// is one of them.
constexpr int32_t FIRST_PORT = 12880;
constexpr int32_t PORT_COUNT = 10;
constexpr const char* DEFAULT_PORT = "12888";
// Setting value that marks an absent entry; a stored address equal to it is skipped like a missing
// one.
constexpr const char* NONE_TEXT = "(none)";
constexpr size_t ADDRESS_CHARS = 127;

plat::Window* Item(plat::Window* dialog, int32_t id) { return plat::GetDlgItem(dialog, id); }

intptr_t Add(plat::Window* combo, const std::string& text)
{
    return plat::SendMessage(combo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

// Adds text when no entry holds it exactly, then selects it.
void AddAndSelect(plat::Window* combo, const std::string& text)
{
    // A result of CB_ERR means no exact match, so the text is appended and its new index is
    // selected instead.
    intptr_t at = plat::SendMessage(combo, plat::CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1),
                                    reinterpret_cast<intptr_t>(text.c_str()));
    if (at == plat::CB_ERR)
        at = Add(combo, text);
    plat::SendMessage(combo, plat::CB_SETCURSEL, static_cast<uintptr_t>(at), 0);
}

void Open(plat::Window* dialog)
{
    plat::Window* tips = DialogOpenCommon(dialog);
    DialogAddTooltip(tips, dialog, ID_ADDRESS, "The IP address of the server to join.");
    DialogAddTooltip(tips, dialog, ID_PORT, "The port of the server to join.");
    plat::Window* addresses = Item(dialog, ID_ADDRESS);
    for (int32_t i = 0; i < RECENT_ADDRESSES; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "%s_%d", "IPAddress", static_cast<int>(i));
        const std::string recent = ReadSettingString("Player", key, NONE_TEXT);
        if (recent != NONE_TEXT)
            Add(addresses, recent);
    }
    // Selects the first recent address, so the box shows one even when no last address is stored.
    plat::SendMessage(addresses, plat::CB_SETCURSEL, 0, 0);
    const std::string last = ReadSettingString("Player", "IPAddress", NONE_TEXT);
    // The last used address is selected, and added first when it is not among the five recent
    // ones.
    if (last != NONE_TEXT)
        AddAndSelect(addresses, last);

    plat::Window* ports = Item(dialog, ID_PORT);
    for (int32_t i = 0; i < PORT_COUNT; ++i)
        Add(ports, std::to_string(FIRST_PORT + i));
    plat::SendMessage(ports, plat::CB_SETCURSEL, 0, 0);
    // A stored port outside 12880 to 12889 is appended to the list; with no stored port, 12888 is
    // already listed and is just selected.
    AddAndSelect(ports, ReadSettingString("Player", "Port", DEFAULT_PORT));
}

void Accept(plat::Window* dialog)
{
    std::string address = DialogText(dialog, ID_ADDRESS);
    if (address.size() > ADDRESS_CHARS)
        address.resize(ADDRESS_CHARS);
    int a, b, c, d;
    if (std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4) {
        DialogShowError(dialog, "Enter a valid IP address (i.e., 127.0.0.1).");
        return;
    }
    // Both writes always run, and their results are AND-ed, so a failure of either shows the save
    // failure and keeps the dialog open.
    int32_t written = WriteSettingString("Player", "IPAddress", address.c_str());
    written &= WriteSettingString("Player", "Port", DialogText(dialog, ID_PORT).c_str());
    if (!written) {
        DialogShowSaveFailure(dialog, SettingsFilePath());
        return;
    }
    plat::EndDialog(dialog, plat::IDOK);
}

plat::DialogTemplate IpAddressTemplate()
{
    using namespace plat;
    plat::DialogTemplate t{"IP Address", 320, 150, {}};
    t.items = {
        DialogBackground(320, 150),
        DialogLabel("IP Address", 0, 20, 20, 120, 16),
        DialogControl(COMBOBOX_CLASS, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP, ID_ADDRESS, 20, 38, 170, 120),
        DialogLabel("Port", 0, 210, 20, 80, 16),
        DialogControl(COMBOBOX_CLASS, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP, ID_PORT, 210, 38, 90, 120),
        DialogButton("OK", IDOK, 60, 108, 80, 24, BS_DEFPUSHBUTTON),
        DialogButton("Cancel", IDCANCEL, 180, 108, 80, 24),
    };
    return t;
}

} // namespace

intptr_t IpAddressDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == plat::WM_INITDIALOG) {
        Open(dialog);
        return 1;
    }
    // WM_INITDIALOG returns 1; otherwise 1 only for a WM_COMMAND that DialogOkOrCancel reports
    // handled, with Accept passed as its handler.
    return message == plat::WM_COMMAND && DialogOkOrCancel(dialog, wParam, Accept, 0) ? 1 : 0;
}

int32_t ShowIpAddressDialog(plat::Window* launcher)
{
    // Answers 1 only when the dialog ended with IDOK, which only Accept does after both settings
    // were written.
    return plat::DialogBox(IpAddressTemplate(), launcher, IpAddressDialogProc) == plat::IDOK ? 1 : 0;
}
