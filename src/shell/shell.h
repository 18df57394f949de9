// shell.h -- the start-up shell: WinMain and the main thread's life, the launcher window and its
// procedure, the game message loop, the launcher requests and the quit sequence.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/requests.h"   // the private messages and the requests the game makes of the shell

namespace plat { struct Window; }
struct MenuSet;
struct BitmapFont;

inline constexpr const char* SINGLE_INSTANCE_NAME = "Ulmar2AppMutex";
inline constexpr const char* LAUNCHER_CLASS_NAME = "UlmarWinClass";
inline constexpr const char* LAUNCHER_TITLE = "Ulmar 2 Game Launcher ";
inline constexpr const char* LAUNCHER_VERSION = "v1.04";
inline constexpr int32_t LAUNCHER_CLIENT_WIDTH = 632;
inline constexpr int32_t LAUNCHER_CLIENT_HEIGHT = 453;
inline constexpr int32_t LAUNCHER_FONT_HEIGHT = 12;
inline constexpr uint32_t LAUNCHER_TIMER_ID = 1;
inline constexpr uint32_t LAUNCHER_TIMER_MS = 45000;
inline constexpr uint32_t GAME_THREAD_JOIN_MS = 5000;
inline constexpr int32_t STATUS_LINE_SIZE = 256;
inline constexpr int32_t LAUNCHER_TITLE_SIZE = 512;
inline constexpr int32_t LAUNCHER_TITLE_CUT = 128;   // the title before "    FILE: " and the path

// ---- Main-thread state ------------------------------------------------------------------
// The flags the main thread keeps; the game thread may read them, so they are atomic.
struct ShellState {
    std::atomic<int32_t> driverInitialised{0};
    std::atomic<int32_t> gameRunning{0};
    std::atomic<int32_t>& gameSuspended = g_GameSuspended;   // the game thread holds while it is set
    std::atomic<int32_t> shownFromGame{0};
    std::atomic<int32_t> cursorShown{1};
    std::atomic<int32_t> screenGrabRequested{0};
    std::atomic<int32_t> systemKeysLocked{0};
    std::atomic<int32_t> firstStart{0};          // set at the game start, read by the game loop
    std::atomic<int32_t> mainPriorityLowered{0}; // main thread below normal while the game runs
    int32_t launcherFontMade = 0;                // WM_CREATE made the launcher font
    int32_t driverDialogPending = 0;             // the driver choice asks for its dialog
    int32_t netLan = 0;                          // the join page chosen: 1 LAN, 0 Internet
    int32_t joinSpectator = 0;                   // join-as-spectator bit
    int32_t commandFileRun = 0;                  // the command line's command file has run
    uint32_t soundTimer = 0;                     // periodic timer id (0 none)
    uint32_t soundTimerPeriod = 0;
    int32_t stopping = 0;                        // the window is being torn down
    int32_t splashShown = 0;                     // the start-up picture is shown (resource 134)
    int32_t demoPictureShown = 0;                // "data/demo.bmp" is shown
};
extern ShellState g_Shell;

extern MenuSet* g_LauncherMenu;
extern BitmapFont* g_LauncherFonts;

// ---- Entry ------------------------------------------------------------------------------
// Runs WinMain under the crash guard "main thread" and answers its result.
int32_t WinMainEntry(void* instance, const char* commandLine, int32_t showCommand);
// The main thread's life: start-up, the launcher loop, the game start, the game message loop
// and the quit. 0 after a normal quit (and for a second instance), 1 after a refused start or a
// failure that ends the program.
int32_t WinMain(void* instance, const char* commandLine, int32_t showCommand);

// "%s %s  (%s)": the launcher title, version and the chosen driver's display name.
void UpdateLauncherTitle();

// ---- Status line ------------------------------------------------------------------------
// The shared status text of the launcher: the bank loader writes it through its sink.
void SetStatusLine(const char* text);
const char* StatusLineText();
// Draws the status text (yellow, transparent) 30 pixels from the left, 2 pixels above the bottom
// less the font height, into the launcher window; answers the y it drew at.
int32_t DrawStatusLine();
int32_t StatusLineDrawCount();
// Invalidates the bottom 7 percent of the client area and paints at once.
void RepaintStatusStrip();

// ---- Launcher menu ----------------------------------------------------------------------
// Menu 113's commands.
inline constexpr int32_t MENU_CMD_KEYBOARD = 40004;
inline constexpr int32_t MENU_CMD_JOYSTICK = 40005;
inline constexpr int32_t MENU_CMD_MOUSE = 40006;
inline constexpr int32_t MENU_CMD_LOAD = 40007;
inline constexpr int32_t MENU_CMD_EXIT = 40010;
inline constexpr int32_t MENU_CMD_START = 40012;
inline constexpr int32_t MENU_CMD_SAVE = 40013;
inline constexpr int32_t MENU_CMD_MONO = 40014;
inline constexpr int32_t MENU_CMD_HELP = 40017;
inline constexpr int32_t MENU_CMD_STEREO = 40018;
inline constexpr int32_t MENU_CMD_11KHZ = 40020;
inline constexpr int32_t MENU_CMD_22KHZ = 40021;
inline constexpr int32_t MENU_CMD_DRIVER_SETTINGS = 40024;
inline constexpr int32_t MENU_CMD_SYSTEM_KEYS = 40027;
inline constexpr int32_t MENU_CMD_DRIVER_FIRST = 20000;   // + driver index
inline constexpr int32_t LAUNCHER_BITMAP_RESOURCE = 121;
inline constexpr int32_t SPLASH_BITMAP_RESOURCE = 134;
inline constexpr const char* DEMO_PICTURE_PATH = "data/demo.bmp";

// ---- System keys ------------------------------------------------------------------------
// The key lock is a state flag on this host: there are no system task-switch keys to swallow.
void LockSystemKeys();
void UnlockSystemKeys();

// Multimedia-timer routine: posts WM_APP to the launcher window unless one waits already.
void SoundTimerTick(void* arg);

// ---- The launcher window ----------------------------------------------------------------
intptr_t LauncherWndProc(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Step 3 of the game message loop: carries out the pending launcher request and clears it.
void HandleLauncherRequest();

// ---- Rules kept apart for tests ---------------------------------------------------------
// The sample rate of step 14 from the bank presence mask (1 11 kHz coded, 2 11 kHz plain,
// 4 22 kHz coded), the stored [Audio] "SampleRate" text and the command line's output rate.
struct SampleRateChoice {
    int32_t rate;
    int32_t coded;
    const char* text;   // written back as "SampleRate"
};
SampleRateChoice ChooseSampleRate(uint32_t mask, const char* stored, int32_t outputRate);
// [Audio] "EffectsVolume" (clamped to 0..255) as a volume step: 16 for 255, else (v - 128) / 8.
int32_t EffectsVolumeStep(int32_t value);
// Step 17-18: sorts the driver records by sort key (largest first, stable) and chooses the one
// named by the store's "Driver" under "Brellan\Ulmar"; record 0 otherwise, whose name is then
// stored and whose settings dialog is asked for when the record wants it. Answers the index.
int32_t ChooseRenderDriverFromStore();
// A joined game's level-set name becomes g_LevelSetPath ("data/" + name) only when it is a plain
// name ending ".lsm"; true when taken.
bool TakeJoinedLevelSet(const char* name);
// This machine hosts (the host action, or -Net -Server): the hosting choice, the LAN flag and
// choice, then the host's own configuration; its level set is taken. True when it was read.
bool HostFromLauncher(plat::Window* window, int32_t lan);

// ---- Test hooks -------------------------------------------------------------------------
// Binding through a table of operations inside the program instead of a library file.
using ShellDriverResolve = void* (*)(const char* name);
void SetShellDriverResolve(ShellDriverResolve resolve);
// Called with the launcher window right before the launcher loop takes its first message (a
// test posts its script there); null: none.
using ShellLoopHook = void (*)(plat::Window* launcher);
void SetLauncherLoopHook(ShellLoopHook hook);
// The shell's trace of the quit and shut-down steps, oldest first (the newest 64 are kept).
int32_t ShellTraceCount();
const char* ShellTraceAt(int32_t i);
void ShellTraceClear();
// Every flag, request and pointer back at its start value.
void ShellReset();
