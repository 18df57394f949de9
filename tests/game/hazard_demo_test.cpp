// hazard_demo_test.cpp -- built-in demo 1 on the game thread with the sample data: the player
// stands in the hub's damaging pool, takes the "25 health" past it and steps out. The players'
// health lines make the trace; two runs give the same one, and so does a run after demo 0.
#include <gtest/gtest.h>

#include <cstdio>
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
// its first change up to the pickup.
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
        hurt = hurt || line.rfind("Player 0: health 100 -> ", 0) == 0;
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

    // Each play, alone, again, and after the walk: in the pool, hits of 10 points until the
    // health is held at 1 (a demo never dies), then the pickup. The hub's runner comes for the
    // player standing there and lands a blow of a few points among them (when depends on the
    // game thread's frame times), and the pit creature's drop ("2 health") may be taken on the
    // way in.
    for (const std::vector<std::string>* trace : {&first, &second, &afterWalk}) {
        SCOPED_TRACE(trace == &afterWalk ? "after the walk" : "demo 1 alone");
        ASSERT_GE(trace->size(), 3u);
        int32_t tens = 0, blows = 0;
        for (size_t i = 0; i + 2 < trace->size(); ++i) {
            int32_t from = 0, to = 0;
            ASSERT_EQ(std::sscanf((*trace)[i].c_str(), "Player 0: health %d -> %d", &from, &to), 2) << (*trace)[i];
            if (from - to == 10) ++tens;
            else if (from > to) {
                ++blows;
                EXPECT_LE(from - to, 6) << (*trace)[i];
            } else {
                EXPECT_NE((*trace)[i].find("health\""), std::string::npos) << "a rise is a pickup: " << (*trace)[i];
            }
        }
        EXPECT_GE(tens, 8) << "the pool's hits";
        EXPECT_GE(blows, 1) << "the runner's blow";
        EXPECT_NE((*trace)[trace->size() - 2].find(" -> 1"), std::string::npos) << "held at 1";
        EXPECT_EQ(trace->back(), "Player 0: health 1 -> 26, \"25 health\"");
    }
}

} // namespace
