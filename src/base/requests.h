// requests.h -- what the game asks of the start-up shell: quit, show the launcher, go back to the
// game, lose focus, open a setup page. The requests are words and messages that the main thread
// reads and acts on; the shell keeps the routines that carry them out.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat { struct Window; struct Menu; }

// ---- Private messages of the launcher window and the main thread --------------------------
inline constexpr uint32_t MSG_EXIT_PROGRAM = 0x8001;        // leave the launcher loop, end
inline constexpr uint32_t MSG_START_GAME = 0x8002;          // start the game (launcher loop)
inline constexpr uint32_t MSG_SHOW_LAUNCHER = 0x8003;       // launcher request
inline constexpr uint32_t MSG_BACK_TO_GAME = 0x8004;        // launcher request
inline constexpr uint32_t MSG_FOCUS_LOST = 0x8005;          // launcher request
inline constexpr uint32_t MSG_MENU_ACTION = 0x8006;         // first parameter: the action
inline constexpr uint32_t MSG_RETURN_TO_CONTROLLERS = 0x8007;
inline constexpr uint32_t MSG_RETURN_TO_LAUNCHER = 0x8008;

// ---- Words the shell fills --------------------------------------------------------------
// The main thread's id once the shell runs (0 before): requests wake its message loop.
extern std::atomic<uint64_t> g_MainThreadId;
// The launcher window once it exists; null before and after.
extern plat::Window* g_LauncherWindow;
// The launcher window, the owner of the console's CD commands; null before and after.
plat::Window* GetMainWindow();
// The launcher menu (menu 113) the shell makes at start-up; the input setup dialogs grey and
// check its items. Null before and after.
extern plat::Menu* g_LauncherMenuBar;
// 0, or one of MSG_SHOW_LAUNCHER, MSG_BACK_TO_GAME, MSG_FOCUS_LOST. Both threads store into it.
extern std::atomic<uint32_t> g_LauncherRequest;
// Non-zero while the full-screen game is shown: set when the game thread starts and when the
// launcher hands the screen back, cleared when the launcher is shown and at quit. Input polls
// only while it is set.
extern std::atomic<int32_t> g_GameScreenActive;
// Non-zero while the launcher window is shown instead of the game; input polls only while clear.
extern std::atomic<int32_t> g_LauncherShown;
// Non-zero while the shell has suspended the game (its window lost the focus, or the launcher is
// shown over it): the game thread holds between passes until it clears, so the world, the
// creatures, the player and the clock stand still.
extern std::atomic<int32_t> g_GameSuspended;

// ---- Requests from anywhere -------------------------------------------------------------
// Posts WM_QUIT to the main thread.
void RequestQuit();
// Quit requests made since the last clear (tests).
int32_t QuitRequested();
void ClearQuitRequest();
// Stores MSG_SHOW_LAUNCHER as the launcher request unless one is pending.
void RequestShowLauncher();
// Stores a launcher request unless one is pending; true when stored.
bool StoreLauncherRequest(uint32_t request);
void PostReturnToLauncher();
void PostReturnToControllerPage();
