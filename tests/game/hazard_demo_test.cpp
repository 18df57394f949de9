// hazard_demo_test.cpp -- built-in demo 1 on the game thread with the sample data: the player
// walks through the hub's damaging pool and takes the "25 health" past it. The players' health
// lines make the trace; two runs give the same one.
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

std::vector<std::string> RunDemo()
{
    {
        std::lock_guard<std::mutex> hold(s_LinesLock);
        s_Lines.clear();
    }
    g_GameState = {};
    RunGameThreadPasses(DEMO_PASSES);
    // The first play of the demo: up to the pickup.
    std::lock_guard<std::mutex> hold(s_LinesLock);
    std::vector<std::string> play;
    for (const std::string& line : s_Lines) {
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
    const DemoRecord* hazard[] = {g_BuiltInDemos[1], nullptr};
    g_DemoList = hazard;
    g_PlayersReportHandler = KeepHealthLines;

    const std::vector<std::string> first = RunDemo();
    const std::vector<std::string> second = RunDemo();

    g_PlayersReportHandler = nullptr;
    g_DemoList = g_BuiltInDemos;
    UnbindRenderDriver();
    ResetCommandLine();

    std::vector<std::string> expected;
    for (int32_t h = 100; h > 10; h -= 10)
        expected.push_back("Player 0: health " + std::to_string(h) + " -> " + std::to_string(h - 10) +
                           (h - 10 == 10 ? ", low health" : ""));
    expected.push_back("Player 0: health 10 -> 1");
    // The walk also passes the hub's switch, whose chain drops "2 health" items: one is taken while
    // still in the pool, which takes those points back.
    expected.push_back("Player 0: health 1 -> 3, \"2 health\"");
    expected.push_back("Player 0: health 3 -> 1");
    expected.push_back("Player 0: health 1 -> 26, \"25 health\"");
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, first);
}

} // namespace
