// walk_run_test.cpp -- the benchmark run on the real game thread with the null render driver and
// the sample data: built-in demo 0 walks the hub's corridor, jumps, takes the cave door key, wades
// into the pool and backs out, the same way on every run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/dataimage.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "player/views.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"

namespace {

// Enough passes for the hub to load and the demo's first lap (137 frames) to play out.
constexpr int32_t WALK_PASSES = 700;
constexpr int32_t CAVE_DOOR_KEY = 4020;

// What the players' report handler saw, on the game thread, as it happened.
struct WalkLog {
    std::vector<std::string> lines;   // the first lap: from the first placement to the next
    int32_t placements = 0;
    bool keyTaken = false;
    uint8_t keyByte = 0;
    bool keyNoticeQueued = false;
};
WalkLog s_Walk;

bool QueueHolds(const ViewRecord* view, const char* text)
{
    if (view == nullptr) return false;
    for (auto* l = static_cast<const MessageLine*>(view->messages.head); l != nullptr;
         l = static_cast<const MessageLine*>(l->links.next)) {
        if (std::strcmp(l->text, text) == 0) return true;
    }
    return false;
}

void TakeReport(const char* text)
{
    if (std::strstr(text, "Player 0: character") == text) s_Walk.placements += 1;
    if (s_Walk.placements != 1) return;
    s_Walk.lines.emplace_back(text);
    if (std::strstr(text, "Player 0: takes item 4020") == text && !s_Walk.keyTaken) {
        // The pickup has just run on this thread: its record and view are as it left them.
        const PlayerRecord* p = PlayersFirst(&g_Players);
        s_Walk.keyTaken = true;
        s_Walk.keyByte = p != nullptr ? p->items[CAVE_DOOR_KEY - ITEM_FIRST] : 0;
        s_Walk.keyNoticeQueued = p != nullptr && QueueHolds(p->view, "cave door key");
    }
}

// The player's states in the order entered, starting with the one it was placed in; a run of
// wading states (12 standing, 13 moving) counts as one entry, 12.
std::vector<int32_t> StateTrace(const std::vector<std::string>& lines)
{
    std::vector<int32_t> trace;
    for (const std::string& line : lines) {
        int32_t from = 0;
        int32_t to = 0;
        if (std::sscanf(line.c_str(), "Player 0: state %d -> %d", &from, &to) != 2) continue;
        if (trace.empty()) trace.push_back(from);
        if (to == 13) to = 12;
        if (trace.back() != to) trace.push_back(to);
    }
    return trace;
}

WalkLog RunWalk()
{
    s_Walk = WalkLog{};
    g_GameState = {};
    PlayersSetReportHandler(TakeReport);
    RunGameThreadPasses(WALK_PASSES);
    PlayersSetReportHandler(nullptr);
    return s_Walk;
}

TEST(WalkRun, BenchmarkDemoWalksWadesAndTakesTheKeyTheSameWayTwice)
{
    TempSettingsFile settings;
    ResetCommandLine();
    ParseCommandLine("-Benchmark");
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image));

    const WalkLog first = RunWalk();
    const WalkLog second = RunWalk();
    UnbindRenderDriver();
    ResetCommandLine();

    ASSERT_GE(first.placements, 1) << "the demo never placed its player";
    // Stand, walk, jump, fall, land walking, wade in, back out walking, stand.
    const std::vector<int32_t> expected = {2, 3, 4, 5, 3, 12, 3, 2};
    EXPECT_EQ(StateTrace(first.lines), expected);
    EXPECT_TRUE(first.keyTaken);
    EXPECT_EQ(first.keyByte, 0x11) << "one key held, collected";
    EXPECT_TRUE(first.keyNoticeQueued) << "\"cave door key\" in the view's message queue";
    EXPECT_EQ(first.lines, second.lines);
}

} // namespace
