// setupdialogs.h -- the launcher's Audio, Video, Host a Game, IP Address and Arena Weapons
// dialogs: modal over their owner, with the launcher bitmap behind them and tooltips; each keeps
// its values in the settings file (host configurations also in "./integrated.cfg").
#pragma once

#include <cstdint>

namespace plat { struct Window; }

// The file the Host a Game and Arena Weapons dialogs write for the hosting program.
inline constexpr const char* HOST_CONFIG_PATH = "./integrated.cfg";
// The selected-levels list of Host a Game holds at most this many levels.
inline constexpr int32_t HOST_MAX_LEVELS = 100;

// Dialog 126: speech and effects volumes, sample rate, stereo or mono ("Audio" section).
// 1 for OK, 0 otherwise.
int32_t ShowAudioDialog(plat::Window* launcher);
intptr_t AudioDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Dialog 131: the render driver and the texture options ("System Variables"); the driver is
// stored as "Brellan\Ulmar" "Driver" in the registry-like store. 1 for OK, 0 otherwise.
int32_t ShowVideoDialog(plat::Window* launcher);
intptr_t VideoDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The driver's own settings dialog as the Video dialog opens it (default: the render driver's
// RenderDriverSettingsDialog); tests count its calls. Null restores the default.
using DriverDialogRoutine = int32_t (*)(plat::Window* launcher, int32_t flag);
void SetVideoDriverDialogRoutine(DriverDialogRoutine routine);

// Dialog 124: the host-game configuration ("Config" section of "./ulmar2.ini" as defaults and of
// "./integrated.cfg"). 1 for OK, 0 otherwise.
int32_t ShowHostGameDialog(plat::Window* launcher);
intptr_t HostGameDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);
// Every key of the dialog read from, or written to, the "Config" section of path (null:
// "./ulmar2.ini"); the settings file in use stays as it is. SaveHostConfig answers 1 when every
// key was written and the file left readable by its owner alone.
void LoadHostConfig(plat::Window* dialog, const char* path);
int32_t SaveHostConfig(plat::Window* dialog, const char* path);
// True when part occurs in text, ignoring ASCII case.
bool ContainsNoCase(const char* text, const char* part);

// Dialog 132: the address and port of a game to join ("Player" section). 1 for OK, 0 otherwise.
int32_t ShowIpAddressDialog(plat::Window* launcher);
intptr_t IpAddressDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);

// Dialog 127: the weapons of Arena games, "ArenaWeapons" of "./integrated.cfg". 1 for OK.
int32_t ShowArenaWeaponsDialog(plat::Window* owner);
intptr_t ArenaWeaponsDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);
// The weapon number of a row of the weapons list, and whether the row is chosen.
int32_t ArenaListWeapon(plat::Window* list, int32_t row);
bool ArenaListChecked(plat::Window* list, int32_t row);

// Seeds the launcher's generator (Host a Game's "Randomize"); without it the clock seeds it once.
void LauncherRandomSeed(uint32_t seed);
