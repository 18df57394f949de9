// hazard_demo_test.cpp -- built-in demo 1 on the game thread with the sample data: the player
// stands in the hub's damaging pool, takes the "25 health" past it and steps out. The players'
// health lines make the trace; two runs give the same one, and so does a run after demo 0.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "data/cache.h"
#include "data/dataimage.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "pads/demo.h"
#include "player/player.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"

namespace {

constexpr int32_t DEMO_PASSES = 900;

std::mutex s_LinesLock;
std::vector<std::string> s_Lines;

void KeepHealthLines(const char* text)
{
    if (std::strstr(text, "Player 0: health") == nullptr) return;
    std::lock_guard<std::mutex> hold(s_LinesLock);
    s_Lines.emplace_back(text);
}

// The demos of the list played on the game thread; the health lines of demo 1's first play, from
// its first hurt in the pool up to the pickup.
std::vector<std::string> RunDemos(const DemoRecord* const* list, int32_t passes)
{
    {
        std::lock_guard<std::mutex> hold(s_LinesLock);
        s_Lines.clear();
    }
    g_DemoList = list;
    g_GameState = {};
    RunGameThreadPasses(passes);
    g_DemoList = g_BuiltInDemos;
    std::lock_guard<std::mutex> hold(s_LinesLock);
    std::vector<std::string> play;
    bool hurt = false;
    for (const std::string& line : s_Lines) {
        hurt = hurt || line == "Player 0: health 100 -> 90";
        if (!hurt) continue;
        play.push_back(line);
        if (line.find("25 health") != std::string::npos) break;
    }
    return play;
}

TEST(HazardDemo, HealthFallsInThePoolAndThePickupRestoresItTheSameWayTwice)
{
    TempSettingsFile settings;
    ResetCommandLine();
    ParseCommandLine("-GameIndex");
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image));
    ASSERT_NE(g_BuiltInDemos[0], nullptr);
    ASSERT_NE(g_BuiltInDemos[1], nullptr);
    g_PlayersReportHandler = KeepHealthLines;
    const LoadsAtOnce loadsAtOnce;   // the same course on any machine

    const DemoRecord* hazard[] = {g_BuiltInDemos[1], nullptr};
    const std::vector<std::string> first = RunDemos(hazard, DEMO_PASSES);
    const std::vector<std::string> second = RunDemos(hazard, DEMO_PASSES);
    // As the benchmark plays it: after the walk (demo 0), whose switch sets off the hub's chain.
    const std::vector<std::string> afterWalk = RunDemos(g_BuiltInDemos, 2 * DEMO_PASSES);

    g_PlayersReportHandler = nullptr;
    UnbindRenderDriver();
    ResetCommandLine();

    // Ten hits of 10 points in the pool, the last held at 1 (a demo never dies), then the pickup;
    // nothing else is taken on the way (the walk keeps out of the hub switch's reach and is over
    // before the pit creature's drop flies past).
    std::vector<std::string> expected;
    for (int32_t h = 100; h > 10; h -= 10)
        expected.push_back("Player 0: health " + std::to_string(h) + " -> " + std::to_string(h - 10) +
                           (h - 10 == 10 ? ", low health" : ""));
    expected.push_back("Player 0: health 10 -> 1");
    expected.push_back("Player 0: health 1 -> 26, \"25 health\"");
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, first);
    EXPECT_EQ(afterWalk, expected);
}

} // namespace
