// dialogkit.h -- what the launcher's setup dialogs share: template items, the background picture,
// the tooltip window, check and enable helpers, and the box shown when settings cannot be saved.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

// The background picture every setup dialog carries; the launcher bitmap is set into it.
inline constexpr int32_t DIALOG_BACKGROUND_ID = 1082;

plat::DialogItem DialogButton(std::string_view text, int32_t id, int32_t x, int32_t y, int32_t w,
                              int32_t h, uint32_t kind = 0);
plat::DialogItem DialogLabel(std::string_view text, int32_t id, int32_t x, int32_t y, int32_t w,
                            int32_t h);
plat::DialogItem DialogControl(const char* className, uint32_t style, int32_t id, int32_t x,
                               int32_t y, int32_t w, int32_t h, std::string_view text = {});
// The picture item; first in every template, so the controls draw over it.
plat::DialogItem DialogBackground(int32_t w, int32_t h);

// Sets the launcher bitmap into the background picture and makes the tooltip window.
plat::Window* DialogOpenCommon(plat::Window* dialog);
void DialogAddTooltip(plat::Window* tooltips, plat::Window* dialog, int32_t id, const char* text);

// A row of a dialog's tooltip table: the control and the text it shows.
struct DialogTip {
    int32_t id;
    const char* text;
};
void DialogAddTooltips(plat::Window* tooltips, plat::Window* dialog, std::span<const DialogTip> tips);

bool DialogIsChecked(plat::Window* dialog, int32_t id);
void DialogSetCheck(plat::Window* dialog, int32_t id, bool checked);
void DialogEnable(plat::Window* dialog, int32_t id, bool enabled);
std::string DialogText(plat::Window* dialog, int32_t id);
void DialogSetText(plat::Window* dialog, int32_t id, std::string_view text);

// A WM_COMMAND of OK runs accept (which ends the dialog when the values can be kept), one of
// Cancel ends the dialog with cancelValue. True when the command was one of the two.
bool DialogOkOrCancel(plat::Window* dialog, uintptr_t wParam, void (*accept)(plat::Window*),
                      intptr_t cancelValue);

// "Unable to save settings to %s." titled "Error": the dialog then stays open.
void DialogShowSaveFailure(plat::Window* dialog, const std::string& path);
void DialogShowError(plat::Window* dialog, const std::string& text);
// Makes the file (a stored path) readable and writable by its owner alone, creating it empty
// when missing, before a password is written into it; later rewrites keep that. 1 when done.
int32_t DialogKeepPrivate(const char* path);

// The launcher's own generator (seeded by LauncherRandomSeed, setupdialogs.h).
uint32_t LauncherRandom();
