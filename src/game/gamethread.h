// gamethread.h -- the game thread and its frame loop: frame timing, passes, display-list
// buffers, the frame's build and hand-over to the render driver, the fade and the mode requests.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/gamestate.h"
#include "render/displaylist.h"

inline constexpr int32_t FRAME_HISTORY = 4;
inline constexpr uint32_t FRAME_MS_CAP = 125;
// Measured frame times, oldest first; each entry is min(measured, 125) + 1.
extern uint32_t g_FrameMsHistory[FRAME_HISTORY];
// The driver's last answer before the cap (for display).
extern uint32_t g_FrameMsRaw;
extern int32_t g_PassCounter;
// Time spent building the last frame, ms.
extern float g_FrameBuildMs;


// Set by the main thread to end the game thread.
extern std::atomic<int32_t> g_StopGameThread;

// The four display-list buffers (static storage, below 4 GB): parity 0 builds into main A and
// companion B, parity 1 into main B and companion A.
enum DisplayListBufferId : int32_t { DL_MAIN_A = 0, DL_MAIN_B = 1, DL_COMPANION_A = 2, DL_COMPANION_B = 3 };
DisplayListCommand* DisplayListBuffer(int32_t id);

// Clears the buffers, creates the game thread (console id 1, priority 3) and starts it. false
// when the host refused the thread.
bool StartGameThread();
// Sets the stop flag and waits up to timeoutMs for the thread to end; true when it ended.
bool StopGameThread(uint32_t timeoutMs);
// The thread's body: GameMainLoop(&g_GameState) under the crash guard "game thread".
void GameThreadEntry(void* arg);

// The loop: GameLoopStart, then GameLoopPass until it answers false.
void GameMainLoop(GameState* state);
// Everything the loop does before its first pass, up to and including the first mode.
void GameLoopStart(GameState* state);
// One pass of the loop; false when the loop is to end (stop flag, or the pass limit).
bool GameLoopPass(GameState* state);
// Tests and the headless run: the loop ends after this many passes (0: no limit).
void SetGameLoopPassLimit(int32_t passes);
// Non-zero once GameMainLoop has returned (any thread may ask).
int32_t GameLoopEnded();

void GameInitOnce(GameState* state);
void FrameStep(GameState* state);
void RenderFrame(GameState* state);
void SubmitDisplayLists(GameState* state, FrameSlot* slot);
void BeginDisplayList(GameState* state);
void UpdateFade(GameState* state);

// Frame-time rules, apart for tests.
// Stores a measured frame time in the history: min(ms, 125) + 1 as the newest entry.
void RecordFrameMs(uint32_t ms);
// The mean of the three smallest of four (unsigned integer arithmetic).
uint32_t FrameMsMean3(const uint32_t history[FRAME_HISTORY]);
// Steps 4-8 of the frame step: g_FrameMs and g_FrameTicks for the current mode from the history,
// the floors, the cut-scene camera and the demo; measuredTicks is the real time since the
// previous frame step.
void ComputeFrameTime(GameState* state, float measuredTicks);
// Step 11: play time and the play clock.
void AdvancePlayClock(GameState* state);

// Requests and queries of the modes.
void RequestLoadSavedGame(GameState* state);
void RequestStartLevel(GameState* state, int32_t level);
void RequestWarpToLevel(GameState* state, int32_t level);
int32_t IsGameplayMode();
int32_t IsLegalScreenMode();
// The paused value of the last frame step, before the network override.
int32_t GetMenusOpenCount();
int32_t IsAnyMenuOpen();

// A one-colour rectangle over (x0, y0)-(x1, y1), coordinates clamped to 0..1023; nothing for
// alpha 0 or when the driver turned rectangles off (variable 1).
void FillScreenRect(GameState* state, uint32_t rgba, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The fade: black over the whole screen with alpha 255 - round(clamp(brightness, 0, 1) x 255).
void DrawFadeOverlay(GameState* state);
void ClearSpareFlag();
// Swaps the halves of the dynamic-light table (render/lights.h): the write start toggles between
// entries 0 and 40.
void FlipLightBuffer();

// The frame set released after the last hand-over (0 or 1; -1 none yet).
int32_t LastReleasedFrameSet();
// Frames handed to the driver since the loop started.
int32_t SubmittedFrameCount();
// The game time the frame steps stepped by since the loop started, in ms: their ticks (a cut-scene's
// real time, a demo's recorded frames) summed, whatever the frame rate and whether the game was
// paused. The pad script's other clock.
int64_t GameTimeMs();

// Mode log: every change of the current mode seen at the end of a pass.
struct ModeLogEntry {
    int32_t mode;
    int32_t pass;
};
inline constexpr int32_t MODE_LOG_ENTRIES = 64;
int32_t ModeLogCount();
ModeLogEntry ModeLogAt(int32_t i);
// Each change of mode also written to the debug output as it happens ("Mode 8 at pass 412").
void SetModeTrace(int32_t on);

// Headless runs: after this many submitted frames the game thread asks the program to quit
// (RequestQuit, shell/shell.h), once per run of the loop (0: never).
void SetFrameQuitLimit(int32_t frames);
// Headless network play: while a network session is open, the game thread waits so that its frame
// clock keeps pace with real time (a driver that reports a fixed frame time would otherwise run
// thousands of frames a second, and the peers' clocks, timeouts and pings are real time). Off by
// default; the program turns it on. A run more than a second behind starts pacing afresh rather
// than hurrying to catch up.
void SetNetworkFramePacing(int32_t on);
