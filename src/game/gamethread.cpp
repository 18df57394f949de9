// gamethread.cpp -- the game thread: its loop of passes, the frame step with its timing rules,
// the frame's display-list build and hand-over, the fade and the mode requests.
#include "actors/particles.h"
#include "game/gamethread.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>

#include "audio/audio.h"
#include "base/gamewords.h"
#include "base/addr32.h"
#include "base/console.h"
#include "base/crashguard.h"
#include "base/framestate.h"
#include "base/helpers.h"
#include "base/math.h"
#include "base/requests.h"
#include "base/switches.h"
#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "game/gamemodes.h"
#include "input/input.h"
#include "multiplayer/messagelog.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/window.h"
#include "menus/menus.h"
#include "menus/paks.h"
#include "multiplayer/multiplayer.h"
#include "pads/demo.h"
#include "pads/pads.h"
#include "player/player.h"
#include "player/views.h"
#include "render/draw2d.h"
#include "render/framedriver.h"
#include "render/lights.h"
#include "world/world.h"

uint32_t g_FrameMsHistory[FRAME_HISTORY] = {};
uint32_t g_FrameMsRaw = 0;
int32_t g_PassCounter = 0;
float g_FrameBuildMs = 0.0f;
std::atomic<int32_t> g_StopGameThread{0};

namespace {

constexpr int32_t DISPLAY_LIST_BUFFERS = 4;
constexpr int32_t GAME_THREAD_ID = 1;
constexpr int32_t GAME_THREAD_PRIORITY = 3;
constexpr uint32_t SUSPENDED_POLL_MS = 10;

// Static storage keeps the buffers below 4 GB, where a 32-bit command operand can point.
DisplayListCommand s_Buffers[DISPLAY_LIST_BUFFERS][DISPLAY_LIST_COMMANDS];

// The viewport record of each parity: scale then translation, four signed 16-bit values each.
struct ViewportRecord {
    int16_t scale[4];
    int16_t translation[4];
};
ViewportRecord s_Viewports[2];

// Colour-buffer words of the two ring slots; 0 on this host.
constexpr uint32_t kColourBufferWords[FRAME_RING_SLOTS] = {0, 0};

EmulatedThread s_GameThread;
int32_t s_GameThreadCreated = 0;
int32_t s_PassLimit = 0;
std::atomic<int32_t> s_FrameQuitLimit{0};   // submitted frames before the quit request
std::atomic<int32_t> s_LoopEnded{0};
std::atomic<int32_t> s_NetworkPacing{0};
bool s_PaceAnchored = false;
std::chrono::steady_clock::time_point s_PaceWallStart;
uint64_t s_PaceClockStart = 0;

uint64_t s_LastStepClockMs = 0;   // g_FrameClockMs at the previous frame step
float s_PerSecond = 1000.0f;
int32_t s_MenusOpenCount = 0;
int32_t s_CinemaPlayedLastPass = 0;
int32_t s_SoundPassCount = 0;
int32_t s_LastReleasedSet = -1;
int32_t s_SubmittedFrames = 0;
// The any-pad held masks latched by the frames since the last update pass: the mode update
// handlers run on every other pass, and a button held for one frame between two of them (a tap at
// a low frame rate) still reaches them.
uint32_t s_HeldSinceUpdate = 0;
double s_GameTimeMs = 0.0;   // the game time the frame steps stepped by (their ticks), in ms
int32_t s_LastTextureResets = 0;
int32_t s_LastLoggedMode = -1;
ModeLogEntry s_ModeLog[MODE_LOG_ENTRIES];
std::atomic<int32_t> s_ModeTrace{0};
int32_t s_ModeLogCount = 0;

// ---- Helpers ------------------------------------------------------------------------------
uint32_t ApplyFloor(uint32_t mean3, uint32_t floor) { return mean3 < floor ? floor : mean3; }

uint32_t FloorOrLimit(uint32_t floor)
{
    return g_CommandLine.frameLimitOn != 0 ? static_cast<uint32_t>(g_CommandLine.frameLimitMs) : floor;
}

void AssignBuildSlot(GameState* state)
{
    FrameSlot* slot = &state->ring[g_FrameCounter % FRAME_RING_SLOTS];
    state->buildSlot = slot;
    slot->mainStart = g_FrameParity == 1 ? s_Buffers[DL_MAIN_B] : s_Buffers[DL_MAIN_A];
    slot->companionStart = g_FrameParity == 1 ? s_Buffers[DL_COMPANION_A] : s_Buffers[DL_COMPANION_B];
}

// While a network session is open, waits until real time has caught up with the frame clock.
void PaceNetworkFrame()
{
    if (s_NetworkPacing.load() == 0 || g_NetSessionOpen == 0) {
        s_PaceAnchored = false;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const uint64_t clock = g_FrameClockMs.load();
    if (!s_PaceAnchored) {
        s_PaceAnchored = true;
        s_PaceWallStart = now;
        s_PaceClockStart = clock;
        return;
    }
    const auto due = s_PaceWallStart + std::chrono::milliseconds(clock - s_PaceClockStart);
    if (now + std::chrono::seconds(1) < due || due + std::chrono::seconds(1) < now) {
        s_PaceWallStart = now;
        s_PaceClockStart = clock;
        return;
    }
    if (now < due) {
        std::this_thread::sleep_until(due);
    }
}

// The frame count and the first player's health as the suspend and resume lines give them.
void ReportHold(const char* what, bool soundHeld)
{
    const PlayerRecord* p = PlayersFirst(&g_Players);
    char line[96];
    std::snprintf(line, sizeof line, "Game %s at frame %d, health %d%s\n", what, s_SubmittedFrames,
                  p != nullptr ? p->health / 256 : -1, soundHeld ? ", sound held" : "");
    plat::DebugOutput(line);
}

// While the shell has suspended the game (its window lost the focus, or the launcher is shown
// over it), the thread waits before its next pass: nothing ticks, nothing is hurt, no frame is
// built, and the sound output stands still unless the launcher, whose clicks sound, is up. A
// network game goes on: its peers do not wait for one player's window. False when the program
// quits meanwhile.
bool HoldWhileSuspended()
{
    if (g_GameSuspended.load() == 0 || g_NetSessionOpen != 0) {
        return true;
    }
    const bool soundHeld = g_LauncherShown.load() == 0;
    if (soundHeld) {
        SoundPauseOutput(1);
    }
    ReportHold("suspended", soundHeld);
    while (g_GameSuspended.load() != 0 && g_StopGameThread.load() == 0) {
        plat::Sleep(SUSPENDED_POLL_MS);
    }
    if (soundHeld) {
        SoundPauseOutput(0);
    }
    if (g_StopGameThread.load() != 0) {
        return false;
    }
    ReportHold("resumed", false);
    return true;
}

void AdvanceFrame(GameState* state)
{
    g_FrameCounter += 1;
    g_SecondFrameCounter += 1;
    g_FrameParity ^= 1;
    AssignBuildSlot(state);
}

} // namespace

void DrawFadeOverlay(GameState* state)
{
    float b = state->brightness;
    b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    const uint32_t alpha = 255u - static_cast<uint32_t>(std::lround(b * 255.0f));
    FillScreenRect(state, alpha << 24, 0, 0, g_ScreenWidth, g_ScreenHeight);
}

namespace {

void EndList()
{
    DisplayListUseReserve();
}

uint32_t ListBytes(const DisplayListCommand* start)
{
    const DisplayListCommand* end = DisplayListPosition();
    return end != nullptr ? static_cast<uint32_t>(end - start) * sizeof(DisplayListCommand) : 0;
}

void NoteMode(const GameState* state)
{
    g_GameModeNow.store(state->currentMode);
    if (state->currentMode == s_LastLoggedMode) {
        return;
    }
    s_LastLoggedMode = state->currentMode;
    if (s_ModeTrace.load() != 0) {
        char line[48];
        std::snprintf(line, sizeof line, "Mode %d at pass %d\n", state->currentMode, g_PassCounter);
        plat::DebugOutput(line);
    }
    if (s_ModeLogCount < MODE_LOG_ENTRIES) {
        s_ModeLog[s_ModeLogCount] = {state->currentMode, g_PassCounter};
        s_ModeLogCount += 1;
    }
}

int32_t ActivePlayerCount() { return g_Players.players != nullptr ? g_Players.count : 0; }

void GameThreadBody(void* arg) { GameMainLoop(static_cast<GameState*>(arg)); }

void FillUnitQuad()
{
    static const int16_t positions[4][3] = {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}};
    constexpr int16_t C = 1024;   // the whole built-in 16 x 16 texture at the usual 0x8000 scale
    static const int16_t coords[4][2] = {{0, 0}, {C, 0}, {C, C}, {0, C}};
    for (int32_t i = 0; i < 4; ++i) {
        DisplayVertex& v = g_UnitQuad[i];
        v = DisplayVertex{};
        v.x = positions[i][0];
        v.y = positions[i][1];
        v.z = positions[i][2];
        v.s = coords[i][0];
        v.t = coords[i][1];
        v.r = v.g = v.b = v.a = 255;
    }
}

} // namespace

DisplayListCommand* DisplayListBuffer(int32_t id)
{
    return id >= 0 && id < DISPLAY_LIST_BUFFERS ? s_Buffers[id] : nullptr;
}

// ---- Thread -------------------------------------------------------------------------------
bool StartGameThread()
{
    for (auto& buffer : s_Buffers) {
        for (DisplayListCommand& c : buffer) {
            c = DisplayListCommand{0, 0};
        }
    }
    g_StopGameThread.store(0);
    s_LoopEnded.store(0);
    s_GameThread = EmulatedThread{};
    const int32_t result = ThreadCreate(&s_GameThread, GAME_THREAD_ID, GameThreadEntry, nullptr, nullptr,
                                        GAME_THREAD_PRIORITY);
    if (result != 0) {
        s_GameThreadCreated = 0;
        return false;
    }
    s_GameThreadCreated = 1;
    ThreadStart(&s_GameThread);
    return true;
}

bool StopGameThread(uint32_t timeoutMs)
{
    g_StopGameThread.store(1);
    if (s_GameThreadCreated == 0) {
        return true;
    }
    const bool ended = ThreadJoin(&s_GameThread, timeoutMs);
    if (ended) {
        s_GameThreadCreated = 0;
    }
    return ended;
}

void GameThreadEntry(void* /*arg*/) { RunWithCrashGuard("game thread", GameThreadBody, &g_GameState); }

void SetGameLoopPassLimit(int32_t passes) { s_PassLimit = passes < 0 ? 0 : passes; }

// ---- Loop ---------------------------------------------------------------------------------
void GameInitOnce(GameState* state)
{
    HandDownWorldHooks();
    HandDownRenderHooks();
    state->previousMode = -1;
    state->fadeState = 1;
    state->brightness = 0.0f;
    state->fastFade = 0;
    DisplayListClose();
    state->players = &g_Players;
    state->views = &g_Views;
    state->menuPages = &g_MenuPages;
    MenuListInit(&g_MenuPages);
    // Streaming has just started the cache afresh: the blocks an earlier game run left in the
    // world went with the old cache, and freeing them now would free other owners' blocks.
    WorldContextReset();
    state->world = &g_WorldState;
    state->automap = &g_Automap;

    static float identity[16];
    MatLoadIdentity(identity);

    ClearPendingRestore();
    LoadGameSettings(&state->settings);

    AutomapInitBuffers(state->automap);
    CinemaReset();
    FillUnitQuad();

    state->paused = 0;
    state->endingStarted = 0;

    for (int32_t i = 0; i < FRAME_RING_SLOTS; ++i) {
        FrameSlot& slot = state->ring[i];
        slot.state = 2;
        slot.colourBuffer = kColourBufferWords[i];
        slot.next = &state->ring[(i + 1) % FRAME_RING_SLOTS];
        slot.previous = &state->ring[(i + FRAME_RING_SLOTS - 1) % FRAME_RING_SLOTS];
    }
    AdvanceFrame(state);
    SoundEngineInit();
    // Game music: the first CD drive, notifying the launcher window; the game now chooses the
    // tracks.
    CdOpenFirstDrive(SoundDeviceWindow());
    CdSetUserMode(0);
}

void GameLoopStart(GameState* state)
{
    StartStreaming();
    EffectHandlesReset(&g_EffectHandles);
    EffectHandlesRelease(&g_EffectHandles);
    // The game takes the screen as its thread starts: input polls from now on.
    g_GameScreenActive.store(1);
    s_PerSecond = 1000.0f;
    DemoResetState();
    for (uint32_t& h : g_FrameMsHistory) {
        h = 0;
    }
    g_FrameMs = 0;
    g_FrameMsRaw = 0;
    g_FrameTicks = 0.0f;
    g_FrameCounter = 0;
    g_FrameParity = 0;
    g_SecondFrameCounter = 0;
    g_PassCounter = 0;
    s_LastStepClockMs = g_FrameClockMs.load();
    s_MenusOpenCount = 0;
    s_CinemaPlayedLastPass = 0;
    s_SoundPassCount = 0;
    s_LastReleasedSet = -1;
    s_SubmittedFrames = 0;
    s_GameTimeMs = 0.0;
    s_HeldSinceUpdate = 0;
    s_LastLoggedMode = -1;
    s_ModeLogCount = 0;
    GameModesReset();

    GameInitOnce(state);
    ViewsReset(&g_Views);
    PlayersClear(&g_Players);
    CollisionInitClasses();
    state->dataImageBase = g_DataImageBase;

    if (!(g_NetSessionOpen != 0 && g_Players.count > 0)) {
        ViewsInit(&g_Views, 0);
        PlayersInitForMode(&g_Players, 0, 0);
    }
    LoadGameData(state->world, state->dataImageBase);

    if (PadsInitialised() == 0) {
        PadInit();
    }
    InitFonts();
    PakInit();
    g_BootPakCheckDelay = 120.0f;
    PadWatchAllPaks();

    if (g_NetSessionOpen != 0) {
        state->fadeState = 2;
        state->nextMode = MODE_NET_CONNECT;
    } else {
        MessageLogReset(112, 60.0f);
        state->previousMode = state->currentMode;
        state->brightness = 0.0f;
        state->fadeState = 1;
        state->currentMode = MODE_TRANSITION;
        if (g_CommandLine.benchmark != 0) {
            ArmAttractDemo();
            state->nextMode = MODE_GAMEPLAY;
        } else {
            state->nextMode = MODE_LEGAL_SCREEN;
        }
    }
    NoteMode(state);
}

bool GameLoopPass(GameState* state)
{
    if (!HoldWhileSuspended()) {
        return false;
    }
    FrameSlot* slot = &state->ring[g_FrameCounter % FRAME_RING_SLOTS];
    slot->state = (g_PassCounter % 2 == 0) ? 1 : 2;
    const int32_t cinemaNow = CinemaIsPlaying();
    if (cinemaNow == 0 && s_CinemaPlayedLastPass != 0) {
        slot->state = 1;   // the pass after a cut-scene ends updates the mode
    }
    s_CinemaPlayedLastPass = cinemaNow;
    g_PassCounter += 1;
    if (g_StopGameThread.load() != 0) {
        return false;
    }
    if (s_PassLimit > 0 && g_PassCounter > s_PassLimit) {
        return false;
    }

    // What the sound engine reads of the game, handed over once a pass: with -soundThread the
    // sound timer's update reads only this copy, never the views and settings the frame writes.
    SoundTakeGameCopy();
    s_SoundPassCount += 1;
    if (s_SoundPassCount > g_CommandLine.soundFrameSkip) {
        s_SoundPassCount = 0;
        UpdateTauntPlayback();
        UpdateSpeechStream();
        CdPlayGameMusic(MusicCurrent());
        if (g_CommandLine.soundThread == 0) {
            SoundUpdate();
        }
    }

    const uint32_t ms = DriverWaitAndGetFrameMs(slot->frameMs);
    g_FrameMsRaw = ms;
    RecordFrameMs(ms);
    // A headless run's clock stops at its last frame: the passes that run while the program
    // quits add no time, so what follows the clock (the sound file) repeats exactly.
    const int32_t frameLimit = s_FrameQuitLimit.load();
    if (frameLimit == 0 || s_SubmittedFrames < frameLimit) {
        g_FrameClockMs.fetch_add(ms);
    }
    PaceNetworkFrame();
    SoundMixToClock();

    if (slot->state == 1) {
        PendingRestoreTick();
        g_AnyPad.latchedHeld |= s_HeldSinceUpdate;
        s_HeldSinceUpdate = 0;
        GameModeRow(state->currentMode).update(state);
    }
    if (state->currentMode != MODE_TRANSITION) {
        FrameStep(state);
    }
    NoteMode(state);
    return true;
}

void GameMainLoop(GameState* state)
{
    GameLoopStart(state);
    while (GameLoopPass(state)) {
    }
    s_LoopEnded.store(1);
}

int32_t GameLoopEnded() { return s_LoopEnded.load(); }

// ---- Frame timing ------------------------------------------------------------------------
void RecordFrameMs(uint32_t ms)
{
    if (ms > FRAME_MS_CAP) {
        ms = FRAME_MS_CAP;
    }
    for (int32_t i = 0; i + 1 < FRAME_HISTORY; ++i) {
        g_FrameMsHistory[i] = g_FrameMsHistory[i + 1];
    }
    g_FrameMsHistory[FRAME_HISTORY - 1] = ms + 1;
}

uint32_t FrameMsMean3(const uint32_t history[FRAME_HISTORY])
{
    uint32_t sum = 0;
    uint32_t largest = 0;
    for (int32_t i = 0; i < FRAME_HISTORY; ++i) {
        sum += history[i];
        largest = history[i] > largest ? history[i] : largest;
    }
    return (sum - largest) / 3;
}

void ComputeFrameTime(GameState* state, float measuredTicks)
{
    const uint32_t mean3 = FrameMsMean3(g_FrameMsHistory);
    const int32_t mode = state->currentMode;
    const bool cinemaCamera = CinemaCameraActive() != 0;
    if (mode == 1 || mode == 3 || mode == 4) {
        g_FrameMs = ApplyFloor(mean3, FloorOrLimit(26));
    } else {
        g_FrameMs = ApplyFloor(mean3, FloorOrLimit(26));
        if (ActivePlayerCount() >= 3 && g_NetSessionOpen == 0) {
            g_FrameMs = ApplyFloor(mean3, FloorOrLimit(39));
        }
        if (cinemaCamera) {
            if (mode == MODE_CREDITS || mode == MODE_CREDITS_WARP) {
                g_FrameMs = ApplyFloor(mean3, FloorOrLimit(g_ScreenHeight >= 223 ? 52 : 26));
            } else {
                g_FrameMs = ApplyFloor(mean3, FloorOrLimit(52));
            }
        }
    }
    DemoAdvanceFrameLength();
    g_FrameTicks = static_cast<float>(g_FrameMs) * TICKS_PER_SECOND / s_PerSecond;
    if (cinemaCamera) {
        g_FrameTicks = measuredTicks;
    }
    if (IsDemoPlaying() != 0) {
        DemoApplyFrameTime();
        if (g_CommandLine.frameLimitOn != 0) {
            g_FrameMs = ApplyFloor(mean3, static_cast<uint32_t>(g_CommandLine.frameLimitMs));
        } else if (g_CommandLine.benchmark != 0) {
            g_FrameMs = ApplyFloor(mean3, 13);
        }
    }
}

void AdvancePlayClock(GameState* state)
{
    state->playTime += g_FrameTicks;
    if (state->paused != 0) {
        return;
    }
    state->clockTicks += g_FrameTicks;
    // A long frame (a cut-scene's real time) may pass more than one carry.
    while (state->clockTicks >= 15.0f) {
        state->clockTicks -= 15.0f;
        state->clockSeconds += 1.0f;
    }
    while (state->clockSeconds >= 60.0f) {
        state->clockSeconds -= 60.0f;
        state->clockMinutes += 1.0f;
    }
    while (state->clockMinutes >= 60.0f) {
        state->clockMinutes -= 60.0f;
        state->clockHours += 1.0f;
    }
}

void FrameStep(GameState* state)
{
    // The time since the previous step on the frame clock, the sum of the frame times the render
    // driver reports: real time with a driver that measures its frames, and the same simulated
    // time as the frames, the sound and the pad script with a driver that reports a fixed time,
    // so that a headless run's cut-scenes take the same frames on every run.
    const uint64_t now = g_FrameClockMs.load();
    const uint64_t elapsedMs = now - s_LastStepClockMs;
    s_LastStepClockMs = now;
    float measuredTicks = static_cast<float>(elapsedMs) * 0.001f * TICKS_PER_SECOND;
    const float measuredCap = static_cast<float>(FRAME_MS_CAP) * TICKS_PER_SECOND / 1000.0f;
    measuredTicks = measuredTicks > measuredCap ? measuredCap : measuredTicks;

    NetFrameUpdate();

    int32_t paused = state->currentMode == MODE_GAMEPLAY ? MenuCountOpen(&g_MenuPages) : 0;
    if (g_NewGameRequested != 0 && IsDemoPlaying() == 0 && state->currentMode == MODE_LOADED_CINEMA) {
        paused = 1;
    }
    s_MenusOpenCount = paused;
    if (g_NetSessionOpen != 0) {
        paused = 0;
    }
    state->paused = paused;

    ComputeFrameTime(state, measuredTicks);
    const float frameTicks = g_FrameTicks;
    CacheFrameTick();
    RenderFrame(state);
    // The game time counts on after the frame's build, which reads it as the time before the frame.
    s_GameTimeMs += static_cast<double>(frameTicks) * 1000.0 / TICKS_PER_SECOND;
    AdvancePlayClock(state);

    if (MenuCountOpen(&g_MenuPages) == 0 && CinemaCameraActive() != 0 && CinemaCurrentKey() == 120) {
        if (state->endingStarted == 0 && state->paused == 0) {
            state->endingStarted = 1;
            CinemaHoldAtEnd();
        }
    }
    if (state->endingStarted != 0 && CinemaIsHeld() != 0) {
        const bool requested = state->fadeState == 2 && state->nextMode == MODE_CREDITS;
        if (state->currentMode != MODE_CREDITS && !requested) {
            RequestGameMode(state, MODE_CREDITS);
        }
    }
}

// ---- Frame build ---------------------------------------------------------------------------
void BeginDisplayList(GameState* state)
{
    FrameSlot* slot = state->buildSlot;
    DisplayListOpen(slot->mainStart, DISPLAY_LIST_COMMANDS);
    DlEmit(0x060000BC, 0);
    DlEmit(DL_CALL, Addr32(SetupListA()));
    DlEmit(DL_CALL, Addr32(SetupListB()));
    DlEmit(0x000000FE, 0);

    ViewportRecord& viewport = s_Viewports[g_FrameParity & 1];
    const int16_t w2 = static_cast<int16_t>(2 * g_ScreenWidth);
    const int16_t h2 = static_cast<int16_t>(2 * g_ScreenHeight);
    viewport = ViewportRecord{{w2, h2, 1023, 0}, {w2, h2, 0, 0}};
    DlEmit(0x00108003, Addr32(&viewport));

    const uint32_t x = static_cast<uint32_t>((g_ScreenWidth - 1) * 4) & 0xFFF;
    const uint32_t y = static_cast<uint32_t>((g_ScreenHeight - 1) * 4) & 0xFFF;
    DlEmit(0x000000ED, (y << 12 | x) << 8);
}

void RenderFrame(GameState* state)
{
    const uint64_t t0 = ConsoleTimeCounter();
    FrameSlot* slot = state->buildSlot;
    CacheOpenFrameSet(g_FrameParity);
    ResetRenderState();
    BeginDisplayList(state);
    FlipLightBuffer();
    PadTrackPakChanges();
    ViewsLayout(&g_Views);
    GatherControllers(state);
    s_HeldSinceUpdate |= g_AnyPad.latchedHeld;

    GameModeRow(state->currentMode).draw(state);

    // The frame's end always fits: it writes into the writer's reserve.
    EndList();
    if (slot->companionUsed == 0) {
        DrawFadeOverlay(state);
    }
    DlEmit(DL_FULL_SYNC, 0);
    DlEmit(DL_END, 0);
    slot->mainLength = ListBytes(slot->mainStart);
    DisplayListReportDropped();

    slot->companionUsed = state->currentMode == MODE_GAMEPLAY && g_NetSessionOpen == 0 &&
                                  AutomapIsVisible(state->automap) != 0
                              ? 1
                              : 0;
    if (slot->companionUsed != 0) {
        DisplayListOpen(slot->companionStart, DISPLAY_LIST_COMMANDS);
        AutomapDraw(state->automap);
        EndList();
        DrawFadeOverlay(state);
        DlEmit(DL_FULL_SYNC, 0);
        DlEmit(DL_END, 0);
        slot->companionLength = ListBytes(slot->companionStart);
        DisplayListReportDropped();
    } else {
        slot->companionLength = 0;
    }
    DisplayListClose();

    slot->frameMs = g_FrameMs;
    g_FrameBuildMs = static_cast<float>((ConsoleTimeCounter() - t0) * 64 / 3) * 0.000001f;

    if (CacheCloseFrameSet() != 0) {
        SubmitDisplayLists(state, slot);
    }
    UpdateFade(state);
    CinemaTick();
}

void SubmitDisplayLists(GameState* state, FrameSlot* slot)
{
    DriverBeginScene(CinemaIsPlaying());
    DriverProcessDisplayList(slot->mainStart);
    if (slot->companionUsed != 0) {
        DriverProcessDisplayList(slot->companionStart);
    }
    DriverEndScene();
    s_LastReleasedSet = slot->mainStart == s_Buffers[DL_MAIN_B] ? 1 : 0;
    CacheReleaseFrameSet(s_LastReleasedSet);

    if (g_CommandLine.showTextureResets != 0) {
        const int32_t resets = DriverTextureResets();
        if (resets != s_LastTextureResets) {
            ViewShowMessage(&g_Views, &g_Views.builtIn, "Texture Memory Reset");
            s_LastTextureResets = resets;
        }
    }
    s_SubmittedFrames += 1;
    if (s_SubmittedFrames == s_FrameQuitLimit.load()) {
        RequestQuit();
    }
    AdvanceFrame(state);
}

void UpdateFade(GameState* state)
{
    const float rate = state->fastFade != 0 ? 0.5f : 0.1f;
    if (state->fadeState == 1) {
        state->brightness += rate * (g_FrameTicks > 0.5f ? g_FrameTicks : 0.5f);
        if (state->brightness >= 1.0f) {
            state->fadeState = 0;
            state->brightness = 1.0f;
            state->fastFade = 0;
        }
    } else if (state->fadeState == 2) {
        if (state->brightness > 0.0f) {
            state->brightness -= g_FrameTicks * rate;
            if (state->brightness < 0.0f) {
                state->brightness = 0.0f;
            }
        } else {
            state->brightness -= 1.0f;
        }
        if (state->brightness < -4.0f) {
            state->brightness = 0.0f;
            state->previousMode = state->currentMode;
            state->currentMode = MODE_TRANSITION;
            state->fadeState = 1;
        }
    }
}

// ---- Requests and queries -----------------------------------------------------------------
namespace {

void ClearPlayClock(GameState* state)
{
    state->clockTicks = 0.0f;
    state->clockSeconds = 0.0f;
    state->clockMinutes = 0.0f;
    state->clockHours = 0.0f;
}

void RequestLevel(GameState* state, int32_t level, int32_t warp)
{
    uint8_t record[20];
    const int32_t found = PickWarpDests(state->world, level, -1, record, 1);
    state->levelArgument = found > 0 ? level : 0;
    ClearPlayClock(state);
    state->endingStarted = 0;
    state->warpFlag = warp;
    RequestGameMode(state, MODE_GAMEPLAY);
}

} // namespace

void RequestLoadSavedGame(GameState* state)
{
    uint8_t record[20];
    const int32_t found = PickWarpDests(state->world, -1, -1, record, 1);
    state->levelArgument = found > 0 ? -1 : 0;
    ClearPlayClock(state);
    state->warpFlag = 0;
    state->endingStarted = 0;
    RequestGameMode(state, MODE_LOADED_CINEMA);
}

void RequestStartLevel(GameState* state, int32_t level) { RequestLevel(state, level, 0); }
void RequestWarpToLevel(GameState* state, int32_t level) { RequestLevel(state, level, 1); }

int32_t IsGameplayMode() { return g_GameState.currentMode == MODE_GAMEPLAY ? 1 : 0; }
int32_t IsLegalScreenMode() { return g_GameState.currentMode == MODE_LEGAL_SCREEN ? 1 : 0; }
int32_t GetMenusOpenCount() { return s_MenusOpenCount; }

int32_t IsAnyMenuOpen()
{
    if (g_MenuPages.header.head != nullptr) {
        return 1;
    }
    for (auto* v = static_cast<const ViewRecord*>(g_Views.usedViews.head); v != nullptr;
         v = static_cast<const ViewRecord*>(v->links.next)) {
        if (v->pages.header.head != nullptr) {
            return 1;
        }
    }
    return 0;
}

void FillScreenRect(GameState* /*state*/, uint32_t rgba, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if ((rgba >> 24) == 0 || DriverFillRectsOn() == 0) {
        return;
    }
    auto clamp10 = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 1023 ? 1023 : v)); };
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0);
    SetRenderMode(19);
    SetModeWord(25);
    DlEmit(0xFFFF00FA, rgba);
    DlEmit(((clamp10(y1) << 12 | clamp10(x1)) << 8) | 0xF6, (clamp10(y0) << 12 | clamp10(x0)) << 8);
}

void ClearSpareFlag() {}

void FlipLightBuffer() { FlipLightTable(); }

int32_t LastReleasedFrameSet() { return s_LastReleasedSet; }
int32_t SubmittedFrameCount() { return s_SubmittedFrames; }

int64_t GameTimeMs() { return static_cast<int64_t>(s_GameTimeMs); }

int32_t ModeLogCount() { return s_ModeLogCount; }
void SetModeTrace(int32_t on) { s_ModeTrace.store(on != 0 ? 1 : 0); }
ModeLogEntry ModeLogAt(int32_t i)
{
    return i >= 0 && i < s_ModeLogCount ? s_ModeLog[i] : ModeLogEntry{-1, -1};
}

void SetNetworkFramePacing(int32_t on) { s_NetworkPacing.store(on != 0 ? 1 : 0); }
void SetFrameQuitLimit(int32_t frames) { s_FrameQuitLimit.store(frames < 0 ? 0 : frames); }
