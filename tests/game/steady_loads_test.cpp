// steady_loads_test.cpp -- steady play draws from what the data cache holds: a player standing in
// the sample hub (an idle demo on its level) copies nothing out of the data image for a hundred
// frames once the hub's creatures have shown what they do (before the fix every frame loaded the
// indexes of the objects it drew, and each tick those of the objects it ran, again).
#include <gtest/gtest.h>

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
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"

namespace {

// The hub's creatures meet their animations, and the things they make, in their first moves:
// those first loads are over well within this many frames of the first.
constexpr int32_t SETTLE_FRAMES = 150;
constexpr int32_t STEADY_FRAMES = 100;
constexpr int32_t PASS_LIMIT = 2000;

constexpr int16_t HUB_LEVEL = 1000;
constexpr int16_t IDLE_FRAMES = 400;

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
        if (frame > firstFrame + SETTLE_FRAMES + STEADY_FRAMES) break;
        frames.push_back(FrameLoads{frame, stats.imageLoads, stats.syncImageLoads});
    }
    PlayersSetReportHandler(nullptr);
    g_DemoList = g_BuiltInDemos;
    StopStreaming();
    g_Views = ViewManager{};
    UnbindRenderDriver();
    ResetCommandLine();

    ASSERT_FALSE(frames.empty()) << "the demo never placed its player on the hub";
    // The loads counted when the settling frames had ended, and a hundred frames later.
    const FrameLoads* start = nullptr;
    const FrameLoads* end = nullptr;
    for (const FrameLoads& f : frames) {
        if (!start && f.frame >= firstFrame + SETTLE_FRAMES) start = &f;
        if (f.frame <= firstFrame + SETTLE_FRAMES + STEADY_FRAMES) end = &f;
    }
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(end->frame - start->frame, static_cast<uint32_t>(STEADY_FRAMES)) << "too few frames drawn";
    EXPECT_EQ(end->loads - start->loads, 0u) << "blocks copied out of the image during steady play";
    EXPECT_EQ(end->syncLoads - start->syncLoads, 0u) << "frames that waited for the loader";
}

} // namespace
