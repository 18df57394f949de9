// steady_loads_test.cpp -- steady play draws from what the data cache holds: a player standing in
// the sample hub (an idle demo on its level) copies nothing out of the data image for a hundred
// frames once the hub's creatures have shown what they do (before the fix every frame loaded the
// indexes of the objects it drew, and each tick those of the objects it ran, again).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/demo_writer.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "pads/demo.h"
#include "player/player.h"
#include "player/views.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"

namespace {

// The hub's creatures meet their animations, and the things they make, in their first moves; when
// each first needs one depends on their random choices and on how soon the loader ran, and a
// creature can still try something new later. A block that stays resident is loaded once, so
// play that reloads nothing holds a hundred frames in a row without a load well before the idle
// demo ends; play that reloads what it draws (the fault this catches) holds none.
constexpr int32_t SETTLE_FRAMES = 60;    // the level's own first loads are over by then
constexpr int32_t STEADY_FRAMES = 100;
constexpr int32_t PASS_LIMIT = 2000;

constexpr int16_t HUB_LEVEL = 1000;
constexpr int16_t IDLE_FRAMES = 400;
constexpr int32_t END_MARGIN = 20;   // the demo's last frames, where its end begins

int32_t s_Placements = 0;

void NotePlacement(const char* text)
{
    if (std::strstr(text, "Player 0: character") == text) s_Placements += 1;
}

struct FrameLoads {
    uint32_t frame;
    uint32_t loads;
    uint32_t syncLoads;
};

TEST(SteadyLoads, TheHubsSteadyFramesLoadNothing)
{
    TempSettingsFile settings;
    ResetCommandLine();
    ParseCommandLine("-Benchmark");
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image));
    // The benchmark run plays this demo: the player stands in the hub, nobody touches a pad.
    const std::vector<uint8_t> idle = DemoIdleRecord(HUB_LEVEL, IDLE_FRAMES, 5);
    const DemoRecord record{idle.data(), static_cast<uint32_t>(idle.size())};
    const DemoRecord* demos[] = {&record, nullptr};
    g_DemoList = demos;

    // The loop runs on this thread, as the game thread runs it, with the streaming threads live:
    // the cache's load counts are read between passes, where a frame ends.
    s_Placements = 0;
    g_GameState = {};
    PlayersSetReportHandler(NotePlacement);
    g_StopGameThread.store(0);   // an earlier game-thread run in this process leaves it raised
    SetGameLoopPassLimit(0);
    GameLoopStart(&g_GameState);
    std::vector<FrameLoads> frames;
    uint32_t firstFrame = 0;
    for (int32_t pass = 0; pass < PASS_LIMIT && GameLoopPass(&g_GameState); ++pass) {
        const CacheStats stats = CacheGetStats();
        const uint32_t frame = g_CacheFrame.load();
        if (s_Placements < 1) continue;
        if (frames.empty()) firstFrame = frame;
        if (frame > firstFrame + IDLE_FRAMES - END_MARGIN) break;
        frames.push_back(FrameLoads{frame, stats.imageLoads, stats.syncImageLoads});
    }
    PlayersSetReportHandler(nullptr);
    g_DemoList = g_BuiltInDemos;
    StopStreaming();
    g_Views = ViewManager{};
    UnbindRenderDriver();
    ResetCommandLine();

    ASSERT_FALSE(frames.empty()) << "the demo never placed its player on the hub";
    // The quietest hundred frames once the level's own first loads are over: the fewest loads
    // between a frame and the frame a hundred later.
    bool windowSeen = false;
    uint32_t fewest = UINT32_MAX;
    uint32_t fewestSync = UINT32_MAX;
    uint32_t fewestFrom = 0;
    for (size_t a = 0; a < frames.size(); ++a) {
        if (frames[a].frame < firstFrame + SETTLE_FRAMES) continue;
        for (size_t b = a; b < frames.size(); ++b) {
            if (frames[b].frame != frames[a].frame + STEADY_FRAMES) continue;
            windowSeen = true;
            const uint32_t loads = frames[b].loads - frames[a].loads;
            if (loads < fewest) {
                fewest = loads;
                fewestSync = frames[b].syncLoads - frames[a].syncLoads;
                fewestFrom = frames[a].frame - firstFrame;
            }
        }
    }
    ASSERT_TRUE(windowSeen) << "too few frames drawn";
    EXPECT_EQ(fewest, 0u) << "blocks copied out of the image in every hundred frames of steady play (fewest "
                          << fewest << ", " << fewestSync << " waited for, from frame " << fewestFrom << ")";
}

} // namespace
