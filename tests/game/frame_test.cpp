// frame_test.cpp -- the frame step: frame-time rules, fade, play clock, passes, the frame's
// display list and its hand-over.
#include <cmath>
#include <vector>

#include "audio/channels.h"
#include "audio/soundengine.h"
#include "base/addr32.h"
#include "datagen/demo_writer.h"
#include "menus/menus.h"
#include "render/displaylist.h"
#include "render/renderdriver.h"
#include "gameloop_fixture.h"
#include "support/cinema_state.h"

namespace {

struct FrameTimeCase {
    const char* name;
    uint32_t history[4];
    int32_t mode;
    int32_t players;
    int32_t network;
    int32_t cinemaCamera;
    int32_t limitMs;          // 0: no frame-rate limit
    int32_t height;           // g_ScreenHeight
    uint32_t expectMs;
};

TEST_F(GameLoopTest, FrameTimeFollowsFloorsCameraAndLimit)
{
    const FrameTimeCase cases[] = {
        {"one slow frame is ignored", {20, 20, 20, 200}, 13, 1, 0, 0, 0, 240, 26},
        {"three players raise the floor", {30, 30, 30, 30}, 13, 3, 0, 0, 0, 240, 39},
        {"not in a network game", {30, 30, 30, 30}, 13, 3, 1, 0, 0, 240, 30},
        {"camera in the legal screen", {20, 20, 20, 20}, 1, 1, 0, 1, 0, 240, 26},
        {"camera in play", {20, 20, 20, 20}, 13, 1, 0, 1, 0, 240, 52},
        {"camera in the credits", {20, 20, 20, 20}, 16, 1, 0, 1, 0, 240, 52},
        {"camera in the warp credits, tall", {20, 20, 20, 20}, 17, 1, 0, 1, 0, 223, 52},
        {"camera in the credits, short screen", {20, 20, 20, 20}, 16, 1, 0, 1, 0, 222, 26},
        {"camera in play, short screen", {20, 20, 20, 20}, 13, 1, 0, 1, 0, 222, 52},
        {"limit replaces the floors", {20, 20, 20, 20}, 13, 3, 0, 0, 25, 240, 25},
        {"slow frames stand", {60, 60, 60, 60}, 13, 1, 0, 0, 0, 240, 60},
    };
    for (const FrameTimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < 4; ++i) g_FrameMsHistory[i] = c.history[i];
        g_GameState.currentMode = c.mode;
        PlayersInitForMode(&g_Players, c.players, 0);
        g_NetSessionOpen = c.network;
        CinemaTestPlay(c.cinemaCamera, c.cinemaCamera, -1);
        g_CommandLine.frameLimitOn = c.limitMs != 0;
        g_CommandLine.frameLimitMs = c.limitMs;
        g_ScreenHeight = c.height;
        ComputeFrameTime(&g_GameState, 0.5f);
        EXPECT_EQ(g_FrameMs, c.expectMs);
        // The camera's cut-scene runs on real time: the measured ticks stand.
        const float expectTicks = c.cinemaCamera != 0 ? 0.5f : c.expectMs * 15.0f / 1000.0f;
        EXPECT_FLOAT_EQ(g_FrameTicks, expectTicks);
        g_NetSessionOpen = 0;
    }
    g_ScreenHeight = 240;
}

TEST_F(GameLoopTest, MeasuredFrameTimesAreCappedAndKeptPlusOne)
{
    RecordFrameMs(300);
    EXPECT_EQ(g_FrameMsHistory[3], 126u);
    RecordFrameMs(20);
    EXPECT_EQ(g_FrameMsHistory[2], 126u);
    EXPECT_EQ(g_FrameMsHistory[3], 21u);
    const uint32_t h[4] = {20, 20, 20, 200};
    EXPECT_EQ(FrameMsMean3(h), 20u);
}

TEST_F(GameLoopTest, FadeOutTakesTenFramesThenFiveAtBlackThenFadesIn)
{
    g_GameState.currentMode = 13;
    g_GameState.brightness = 1.0f;
    RequestGameMode(&g_GameState, 7);
    g_FrameTicks = 1.0f;
    int32_t toBlack = 0;
    while (g_GameState.brightness > 0.0f && toBlack < 20) {
        UpdateFade(&g_GameState);
        toBlack += 1;
    }
    EXPECT_EQ(toBlack, 10);
    int32_t atBlack = 0;
    while (g_GameState.currentMode == 13 && atBlack < 20) {
        UpdateFade(&g_GameState);
        atBlack += 1;
    }
    EXPECT_EQ(atBlack, 5);
    EXPECT_EQ(g_GameState.currentMode, MODE_TRANSITION);
    EXPECT_EQ(g_GameState.previousMode, 13);
    EXPECT_EQ(g_GameState.fadeState, 1);
    g_FrameTicks = 0.2f;   // the fade-in moves at least half a tick's worth
    UpdateFade(&g_GameState);
    EXPECT_FLOAT_EQ(g_GameState.brightness, 0.05f);
}

TEST_F(GameLoopTest, PlayClockStopsWhilePausedAndCarries)
{
    g_FrameTicks = 3.0f;
    g_GameState.paused = 1;
    AdvancePlayClock(&g_GameState);
    EXPECT_FLOAT_EQ(g_GameState.playTime, 3.0f);
    EXPECT_FLOAT_EQ(g_GameState.clockTicks, 0.0f);

    g_GameState.paused = 0;
    g_GameState.clockTicks = 14.0f;
    g_GameState.clockSeconds = 59.0f;
    g_GameState.clockMinutes = 59.0f;
    g_FrameTicks = 1.0f;
    AdvancePlayClock(&g_GameState);
    EXPECT_FLOAT_EQ(g_GameState.clockTicks, 0.0f);
    EXPECT_FLOAT_EQ(g_GameState.clockSeconds, 0.0f);
    EXPECT_FLOAT_EQ(g_GameState.clockMinutes, 0.0f);
    EXPECT_FLOAT_EQ(g_GameState.clockHours, 1.0f);

    g_FrameTicks = 31.0f;   // a long frame carries twice
    AdvancePlayClock(&g_GameState);
    EXPECT_FLOAT_EQ(g_GameState.clockTicks, 1.0f);
    EXPECT_FLOAT_EQ(g_GameState.clockSeconds, 2.0f);
}

TEST_F(GameLoopTest, NetworkGameIsNeverPausedButTheMenuCountIsKept)
{
    static const MenuItemDef item = {MENU_ITEM_TEXT, 0, 0, 0, {0, 0, 0, 0}, "x", nullptr, nullptr, nullptr, 0};
    static const MenuPageDef def = {&item, 1, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr};
    ASSERT_NE(MenuOpen(&g_MenuPages, &def, 0, nullptr, 0), nullptr);
    g_GameState.currentMode = MODE_GAMEPLAY;
    g_NetSessionOpen = 1;
    FrameStep(&g_GameState);
    EXPECT_EQ(g_GameState.paused, 0);
    EXPECT_EQ(GetMenusOpenCount(), 1);
    g_NetSessionOpen = 0;
    FrameStep(&g_GameState);
    EXPECT_EQ(g_GameState.paused, 1);
    g_MenuPages = {};
}

TEST_F(GameLoopTest, FrameBeginsWithTheSetUpWords)
{
    g_ScreenWidth = 320;
    g_ScreenHeight = 240;
    BeginDisplayList(&g_GameState);
    const DisplayListCommand* list = g_GameState.buildSlot->mainStart;
    EXPECT_EQ(list[0].w0, 0x060000BCu);
    EXPECT_EQ(list[0].w1, 0u);
    EXPECT_EQ(list[1].w0, 0x06u);
    EXPECT_EQ(list[2].w0, 0x06u);
    EXPECT_EQ(list[1].w1, Addr32(SetupListA()));
    EXPECT_EQ(list[2].w1, Addr32(SetupListB()));
    EXPECT_EQ(list[3].w0, 0xFEu);
    EXPECT_EQ(list[3].w1, 0u);
    EXPECT_EQ(list[4].w0, 0x00108003u);
    const int16_t* viewport = reinterpret_cast<const int16_t*>(uintptr_t{list[4].w1});
    const int16_t expect[8] = {640, 480, 1023, 0, 640, 480, 0, 0};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(viewport[i], expect[i]) << i;
    EXPECT_EQ(list[5].w0, 0xEDu);
    EXPECT_EQ(list[5].w1, 0x3BC4FC00u);
    EXPECT_EQ(DisplayListPosition(), list + 6);
    DisplayListClose();
}

TEST_F(GameLoopTest, FillScreenRectWordsAndRefusals)
{
    BeginDisplayList(&g_GameState);
    ResetRenderState();
    DisplayListCommand* start = DisplayListPosition();
    FillScreenRect(&g_GameState, 0x80000000, 0, 0, 320, 240);
    ASSERT_EQ(DisplayListPosition(), start + 6);
    EXPECT_EQ(start[0].w0, 0xE7u);
    EXPECT_EQ(start[1].w0, 0x021400BAu);
    EXPECT_EQ(start[2].w0, DL_RENDER_MODE);
    EXPECT_EQ(start[2].w1, 0x00504340u);
    EXPECT_EQ(start[3].w0, DL_MODE_WORD);
    EXPECT_EQ(start[3].w1, 25u);
    EXPECT_EQ(start[4].w0, 0xFFFF00FAu);
    EXPECT_EQ(start[4].w1, 0x80000000u);
    EXPECT_EQ(start[5].w0, 0x0F0140F6u);
    EXPECT_EQ(start[5].w1, 0u);

    // Past the 10-bit range coordinates clamp instead of wrapping to 0; below 0 they clamp to 0.
    start = DisplayListPosition();
    FillScreenRect(&g_GameState, 0xFF000000, -5, -5, 1024, 2000);
    EXPECT_EQ(start[3].w0, ((1023u << 12 | 1023u) << 8) | 0xF6u);   // state already current
    EXPECT_EQ(start[3].w1, 0u);

    start = DisplayListPosition();
    FillScreenRect(&g_GameState, 0x00FFFFFF, 0, 0, 320, 240);
    EXPECT_EQ(DisplayListPosition(), start);

    // A driver whose variable 1 is 0 takes no fill rectangles at all.
    g_DriverFillRects = 0;
    FillScreenRect(&g_GameState, 0xFF000000, 0, 0, 320, 240);
    g_DriverFillRects = 1;
    EXPECT_EQ(DisplayListPosition(), start);
    DisplayListClose();
}

TEST_F(GameLoopTest, RenderModesEmitOnlyOnChange)
{
    DisplayListCommand buffer[64];
    DisplayListOpen(buffer, 64);
    g_LevelFogOn = 0;   // a level loaded by an earlier test (the sample hub has fog) may have left it on
    ResetRenderState();
    EXPECT_EQ(SetRenderMode(29), 1);
    EXPECT_EQ(SetRenderMode(29), 0);
    SetModeWord(4);
    SetModeWord(4);
    ForgetRenderState();
    EXPECT_EQ(SetRenderMode(29), 1);
    EXPECT_EQ(SetRenderMode(31), 1);   // out of the table: recorded, nothing emitted
    EXPECT_EQ(DisplayListPosition(), buffer + 3);
    EXPECT_EQ(buffer[0].w1, 0x0C080000u | 0x104F50u);
    EXPECT_EQ(buffer[1].w0, DL_MODE_WORD);
    g_LevelFogOn = 1;
    ResetRenderState();
    EXPECT_EQ(RenderModeValue(29), 0xC8104F50u);
    EXPECT_EQ(RenderModeValue(30), 0xC4104F50u);
    EXPECT_EQ(g_FogGeometryBit, 0x10000u);
    g_LevelFogOn = 0;
    ResetRenderState();
    DisplayListClose();
}

void Overfill(GameState*)
{
    for (int32_t i = 0; i < DISPLAY_LIST_COMMANDS + 10; ++i) DlEmit(0xE7, 0);
}

TEST_F(GameLoopTest, OverfilledFrameStillEndsAndIsReportedOnce)
{
    g_GameModeTable[MODE_GAMEPLAY].draw = Overfill;
    g_GameState.currentMode = MODE_GAMEPLAY;
    const int32_t reports = DisplayListReportCount();
    FrameSlot* slot = g_GameState.buildSlot;
    RenderFrame(&g_GameState);
    PumpAll();
    EXPECT_EQ(DisplayListReportCount(), reports + 1);
    const int32_t n = static_cast<int32_t>(slot->mainLength / sizeof(DisplayListCommand));
    ASSERT_EQ(n, DISPLAY_LIST_COMMANDS - DISPLAY_LIST_RESERVE + 8);
    EXPECT_EQ(slot->mainStart[n - 2].w0, DL_FULL_SYNC);
    EXPECT_EQ(slot->mainStart[n - 1].w0, DL_END);
}

CacheBlock* s_Pinned = nullptr;
void PinThenEvict(GameState*)
{
    CachePinForFrame(s_Pinned);
    CacheEvictStale();
}

TEST_F(GameLoopTest, FrameWhosePinsWereGivenUpIsNotSubmitted)
{
    s_Pinned = CacheAlloc(64, 0, "pinned");
    ASSERT_NE(s_Pinned, nullptr);
    CacheRelease(s_Pinned);
    g_GameState.currentMode = MODE_GAMEPLAY;

    // A shown frame: built with parity 1 into main B, so set 1 is released.
    EXPECT_EQ(g_GameState.buildSlot->mainStart, DisplayListBuffer(DL_MAIN_B));
    RenderFrame(&g_GameState);
    PumpAll();
    EXPECT_EQ(LastReleasedFrameSet(), 1);
    EXPECT_EQ(g_FrameCounter, 2u);
    EXPECT_EQ(g_FrameParity, 0);

    g_GameModeTable[MODE_GAMEPLAY].draw = PinThenEvict;
    FrameSlot* slot = g_GameState.buildSlot;
    DisplayListCommand* buffer = slot->mainStart;
    const int32_t submitted = SubmittedFrameCount();
    RenderFrame(&g_GameState);
    PumpAll();
    EXPECT_EQ(SubmittedFrameCount(), submitted);
    EXPECT_EQ(g_FrameCounter, 2u);
    EXPECT_EQ(g_FrameParity, 0);
    EXPECT_EQ(g_GameState.buildSlot, slot);
    EXPECT_EQ(g_GameState.buildSlot->mainStart, buffer);

    g_GameModeTable[MODE_GAMEPLAY] = saved_;
    RenderFrame(&g_GameState);
    PumpAll();
    EXPECT_EQ(LastReleasedFrameSet(), 0);
    EXPECT_EQ(SubmittedFrameCount(), submitted + 1);
}

int32_t s_Updates = 0;
void CountUpdate(GameState*) { s_Updates += 1; }

TEST_F(GameLoopTest, UpdatesRunOnEvenPassesAndTransitionBuildsNoOddFrames)
{
    g_GameModeTable[MODE_GAMEPLAY].update = CountUpdate;
    g_GameState.currentMode = MODE_GAMEPLAY;
    g_GameState.fadeState = 0;
    s_Updates = 0;
    const int32_t frames = SubmittedFrameCount();
    for (int32_t i = 0; i < 6; ++i) {
        GameLoopPass(&g_GameState);
        PumpAll();
    }
    EXPECT_EQ(s_Updates, 3);
    EXPECT_EQ(SubmittedFrameCount(), frames + 6);

    // A cut-scene that ended on the last pass makes the next pass an update pass.
    CinemaTestPlay(1);
    GameLoopPass(&g_GameState);   // pass 6: update
    PumpAll();
    CinemaTestPlay(0);
    GameLoopPass(&g_GameState);   // pass 7: odd, but the cut-scene just ended
    PumpAll();
    EXPECT_EQ(s_Updates, 5);
}

TEST_F(GameLoopTest, SoundWorkEveryNPlusOnePasses)
{
    g_GameState.currentMode = MODE_GAMEPLAY;
    g_CommandLine.soundFrameSkip = 2;
    // The engine's update reads the effects volume: a new value each pass shows which passes
    // updated it. The speech service passes over one queued entry each time it runs (there is no
    // speech buffer to play it on).
    g_ChannelsCreated.store(1);
    g_SoundOn.store(1);
    QueueSpeechSamples(0, 9);
    int32_t updates = 0;
    for (int32_t i = 0; i < 9; ++i) {
        g_GameState.settings.effectsVolume = static_cast<uint8_t>(10 + i);
        GameLoopPass(&g_GameState);
        PumpAll();
        if (g_SoundEngine.effectsFactor == (10 + i) / 255.0f) {
            updates += 1;
            EXPECT_EQ(i % 3, 2) << "every third pass";
        }
    }
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(SpeechQueuedCount(), 6) << "three speech services";
    g_ChannelsCreated.store(0);
    g_SoundOn.store(0);
    StopSpeech();
}

// The shell suspends the game when its window loses the focus or the launcher is shown over it:
// the game thread then holds before its next pass, but not in a network game, whose peers do not
// wait for one player's window.
TEST_F(GameLoopTest, ASuspendedGameHoldsItsPassesButANetworkGameGoesOn)
{
    g_GameModeTable[MODE_GAMEPLAY].update = CountUpdate;
    g_GameState.currentMode = MODE_GAMEPLAY;
    g_GameState.fadeState = 0;
    g_GameSuspended.store(1);
    // Whatever the test's end, later tests find the game resumed and no session.
    struct Resume {
        ~Resume()
        {
            g_GameSuspended.store(0);
            g_StopGameThread.store(0);
            g_NetSessionOpen = 0;
        }
    } resume;
    // With the program quitting meanwhile a hold ends at once and the pass gives up before it
    // counts; a pass that does not hold counts, then sees the quit.
    struct Case {
        const char* what;
        int32_t network;
        int32_t passesCounted;
    } cases[] = {
        {"single player holds", 0, 0},
        {"a network game does not", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_NetSessionOpen = c.network;
        g_StopGameThread.store(1);
        const int32_t passes = g_PassCounter;
        EXPECT_FALSE(GameLoopPass(&g_GameState));
        ASSERT_EQ(g_PassCounter - passes, c.passesCounted);
    }
    // Suspended, the network game's passes go on updating and building frames.
    g_StopGameThread.store(0);
    g_NetSessionOpen = 1;
    s_Updates = 0;
    const int32_t frames = SubmittedFrameCount();
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(GameLoopPass(&g_GameState));
        PumpAll();
    }
    EXPECT_EQ(s_Updates, 1);
    EXPECT_EQ(SubmittedFrameCount(), frames + 2);
}

TEST_F(GameLoopTest, TransitionModeBuildsFramesOnlyOnUpdatePasses)
{
    g_GameState.currentMode = MODE_TRANSITION;
    g_GameState.nextMode = 6;   // the empty mode
    const int32_t frames = SubmittedFrameCount();
    GameLoopPass(&g_GameState);   // pass 0: the transition makes mode 6 current, then a frame
    PumpAll();
    EXPECT_EQ(g_GameState.currentMode, 6);
    EXPECT_EQ(SubmittedFrameCount(), frames + 1);
    g_GameState.currentMode = MODE_TRANSITION;
    GameLoopPass(&g_GameState);   // pass 1: odd pass in mode 18, nothing built
    PumpAll();
    EXPECT_EQ(SubmittedFrameCount(), frames + 1);
}

TEST_F(GameLoopTest, FinalCutSceneHoldsOnceThenCreditsAreRequestedOnce)
{
    g_GameState.currentMode = MODE_GAMEPLAY;
    CinemaTestPlay(1, 1, 120);
    FrameStep(&g_GameState);
    PumpAll();
    FrameStep(&g_GameState);
    PumpAll();
    EXPECT_EQ(StandInCount("CinemaHoldAtEnd"), 1);
    EXPECT_EQ(g_GameState.endingStarted, 1);
    EXPECT_NE(g_GameState.fadeState, 2);

    g_CinemaState.held = 1;
    FrameStep(&g_GameState);
    PumpAll();
    EXPECT_EQ(g_GameState.fadeState, 2);
    EXPECT_EQ(g_GameState.nextMode, MODE_CREDITS);
    EXPECT_EQ(StandInCount("CinemaHoldAtEnd"), 1);
}

} // namespace

namespace {

TEST_F(GameLoopTest, DemoFrameTimeComesFromTheRecordedFields)
{
    std::vector<uint8_t> bytes = DemoIdleRecord(1000, 4, 5);   // four 5-field frames
    const DemoRecord record{bytes.data(), static_cast<uint32_t>(bytes.size())};
    const DemoRecord* list[] = {&record, nullptr};
    g_DemoList = list;
    ArmAttractDemo();
    NextDemo();
    ASSERT_NE(IsDemoPlaying(), 0);
    for (int32_t i = 0; i < 4; ++i) g_FrameMsHistory[i] = 20;
    g_GameState.currentMode = MODE_GAMEPLAY;
    ComputeFrameTime(&g_GameState, 0.3f);
    EXPECT_EQ(g_FrameMs, 83u);
    EXPECT_FLOAT_EQ(g_FrameTicks, 1.25f);
    RestoreDemoSettings();
    g_DemoList = g_BuiltInDemos;
}

} // namespace
