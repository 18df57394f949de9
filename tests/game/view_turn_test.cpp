// view_turn_test.cpp -- the player's view on the sample hub as the software driver draws it: the
// stick turns the view the way it says (the picture pans the other way) at the same rate whatever
// the frame rate, and from every start point, facing any of 16 headings, the
// lower half of the picture shows the level, never the clear colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/framestate.h"
#include "base/switches.h"
#include "datagen/input_files.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "soft_run.h"

namespace {

namespace fs = std::filesystem;

constexpr double PI = 3.14159265358979;
constexpr uint8_t RIGHT_KEY = 0xCD;
constexpr uint8_t LEFT_KEY = 0xCB;
// The software driver writes every other frame (the even ones).
constexpr int32_t WRITE_EVERY = 2;

// ---- Turning --------------------------------------------------------------------------------------
// The player's yaw as the gameplay updates saw it, with the frame and the frame clock.
struct YawSample {
    uint32_t frame;
    uint64_t clockMs;
    float yaw;
};
std::vector<YawSample> s_Yaws;
uint32_t s_FastFromFrame = 0;   // from this frame on the game runs at 60 frames a second; 0 never

void RecordYaw(PlayerRecord* p)
{
    // Kept alive and unhurt, so that no death interrupts the turns.
    p->invulnerable = 100.0f;
    if (s_FastFromFrame != 0 && g_FrameCounter >= s_FastFromFrame && g_CommandLine.frameLimitOn == 0) {
        // -MaxFramerate 60 with a display of 60 frames a second.
        g_CommandLine.frameLimitOn = 1;
        g_CommandLine.frameLimitMs = 16;
        SetDriverVariable(7, 16);
    }
    s_Yaws.push_back({g_FrameCounter, g_FrameClockMs.load(), p->body.yaw});
}

// The turns, from these frames on, each held for HOLD frames: the test pad's stick right and left
// (the turn value the turn keys give, 60), then full right. (The keys and the mouse reach the
// same turn: the keyboard's TURNR gives the stick's x 60, and the mouse's turn is taken as the
// pad's; the player harness checks both senses.)
constexpr int32_t RIGHT_AT = 560;
constexpr int32_t LEFT_AT = 620;
constexpr int32_t FULL_AT = 680;
constexpr int32_t HOLD = 12;
constexpr int32_t TURN_PASSES = 720;
constexpr int32_t SETTLE = 4;   // frames from a press until the picture shows it
constexpr int32_t TURN_KEY_STICK = 60;

std::string TurnScript()
{
    datagen::PadScriptWriter turns;
    turns.Comment("stick right, stick left, full right");
    turns.Pad(RIGHT_AT, 0, TURN_KEY_STICK, 0).Pad(RIGHT_AT + HOLD, 0, 0, 0);
    turns.Pad(LEFT_AT, 0, -TURN_KEY_STICK, 0).Pad(LEFT_AT + HOLD, 0, 0, 0);
    turns.Pad(FULL_AT, 0, 80, 0).Pad(FULL_AT + HOLD, 0, 0, 0);
    return NewGameScript() + turns.Text();
}

// The yaw's change per second of the frame clock while a turn is held (from SETTLE frames after
// the press to its release); a growing yaw turns left.
double YawPerSecond(int32_t from)
{
    const YawSample* first = nullptr;
    const YawSample* last = nullptr;
    for (const YawSample& s : s_Yaws) {
        if (s.frame < static_cast<uint32_t>(from + SETTLE) || s.frame > static_cast<uint32_t>(from + HOLD)) continue;
        if (first == nullptr) first = &s;
        last = &s;
    }
    if (first == nullptr || last == first || last->clockMs == first->clockMs) return 0.0;
    return (last->yaw - first->yaw) * 180.0 / PI / (static_cast<double>(last->clockMs - first->clockMs) / 1000.0);
}

// The pan of the wall band (below the horizon, above the weapon) from before a turn to its end.
int32_t PanOverTurn(const fs::path& folder, int32_t from)
{
    plat::Surface before;
    plat::Surface after;
    EXPECT_TRUE(plat::SurfaceReadPng(FramePath(folder, static_cast<uint32_t>(from)).string(), before));
    EXPECT_TRUE(plat::SurfaceReadPng(FramePath(folder, static_cast<uint32_t>(from + HOLD)).string(), after));
    if (before.width == 0 || after.width == 0) return 0;
    const int32_t y0 = before.height * 5 / 12;
    const int32_t y1 = before.height * 7 / 12;
    int32_t pan = 0;
    // Frame by frame, so that no step is beyond the search.
    plat::Surface previous = before;
    for (int32_t f = from + WRITE_EVERY; f <= from + HOLD; f += WRITE_EVERY) {
        plat::Surface next;
        if (!plat::SurfaceReadPng(FramePath(folder, static_cast<uint32_t>(f)).string(), next)) continue;
        pan += BandPan(ColumnBand(previous, y0, y1), ColumnBand(next, y0, y1), next.width / 3);
        previous = next;
    }
    return pan;
}

struct TurnRates {
    double right = 0.0;
    double left = 0.0;
    double full = 0.0;
};

TurnRates PlayTurns(bool sixty, std::vector<int32_t>* pans)
{
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    HubRun run(sixty ? "turn60" : "turn30", image, WRITE_EVERY);
    s_Yaws.clear();
    s_FastFromFrame = sixty ? RIGHT_AT - 40 : 0;
    run.Play(TurnScript(), TURN_PASSES, RecordYaw);
    TurnRates rates{YawPerSecond(RIGHT_AT), YawPerSecond(LEFT_AT), YawPerSecond(FULL_AT)};
    if (pans != nullptr) {
        for (const int32_t at : {RIGHT_AT, LEFT_AT, FULL_AT}) pans->push_back(PanOverTurn(run.Folder(), at));
    }
    s_FastFromFrame = 0;
    return rates;
}

TEST(ViewTurn, TheStickTurnsTheWayItSaysAtOneRateWhateverTheFrameRate)
{
    std::vector<int32_t> pans;
    const TurnRates at30 = PlayTurns(false, &pans);
    ASSERT_EQ(pans.size(), 3u);
    // A view turned right shows the world moving left, and the yaw (growing to the left) falls.
    EXPECT_LT(pans[0], -40) << "the right key pans the picture left";
    EXPECT_GT(pans[1], 40) << "the left key pans the picture right";
    EXPECT_LT(pans[2], -40) << "full right pans the picture left";
    EXPECT_LT(at30.right, 0.0);
    EXPECT_GT(at30.left, 0.0);
    EXPECT_LT(at30.full, at30.right) << "full right turns faster";
    // The keys' turn value (TURNSPEED 60 of 80) eased by 0.7875 of a quarter of 80 degrees a tick
    // is some 177 degrees a second; the pad's stick passes through its dead zone and response.
    EXPECT_GT(-at30.right, 60.0);
    EXPECT_LT(-at30.right, 260.0);
    EXPECT_NEAR(at30.left, -at30.right, 0.1 * -at30.right) << "left as fast as right";

    const TurnRates at60 = PlayTurns(true, nullptr);
    EXPECT_NEAR(at60.right / at30.right, 1.0, 0.1) << at60.right << " against " << at30.right;
    EXPECT_NEAR(at60.left / at30.left, 1.0, 0.1) << at60.left << " against " << at30.left;
}

// ---- Every start, every heading -------------------------------------------------------------------
// The points a player starts from in the hub (single play's start, and the network levels' start
// points of keys 999, 888 and 0), each faced through 16 headings, each heading held for
// HEADING_CALLS gameplay updates; the picture checked is the one drawn at the last of them.
constexpr int32_t HEADINGS = 16;
constexpr int32_t HEADING_CALLS = 3;
constexpr uint32_t PLACING_FROM = 520;   // frames: the player is in play by then

struct Start {
    int32_t column;
    int32_t row;
};
std::vector<Start> HubStarts()
{
    std::vector<Start> starts = {{datagen::SAMPLE_HUB_START_CELL[0], datagen::SAMPLE_HUB_START_CELL[1]},
                                 {2, datagen::SAMPLE_HUB_START_CELL[1]},
                                 {3, datagen::SAMPLE_HUB_START_CELL[1]}};
    for (const int32_t column : datagen::SAMPLE_NETWORK_START_COLUMNS) {
        for (const int32_t row : datagen::SAMPLE_NETWORK_START_ROWS) starts.push_back({column, row});
    }
    return starts;
}

struct Placed {
    size_t start;
    int32_t heading;
    uint32_t checkFrame;
};
std::vector<Placed> s_Placed;
int32_t s_Calls = 0;

void PlaceThroughHeadings(PlayerRecord* p)
{
    p->invulnerable = 100.0f;
    if (g_FrameCounter < PLACING_FROM) return;
    const std::vector<Start> starts = HubStarts();
    const int32_t step = s_Calls / HEADING_CALLS;
    const int32_t within = s_Calls % HEADING_CALLS;
    s_Calls += 1;
    const size_t start = static_cast<size_t>(step / HEADINGS);
    if (start >= starts.size()) return;
    const int32_t heading = step % HEADINGS;
    if (within == 0) {
        const float point[3] = {datagen::SampleHubAt(starts[start].column), 0.0f, datagen::SampleHubAt(starts[start].row)};
        PlayerTeleport(p, point);
        p->body.yaw = static_cast<float>(2.0 * PI * heading / HEADINGS);
        p->lookPitch = 0.0f;
    }
    // The picture of this frame or the next (a written one): the heading holds until the next call.
    if (within == HEADING_CALLS - 1) s_Placed.push_back({start, heading, (g_FrameCounter + 1) / 2 * 2});
}

TEST(ViewTurn, FromEveryHubStartEverySixteenthOfATurnShowsTheLevelBelowTheHorizon)
{
    // The network levels' start points stand in the same hub as single play's.
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    const std::vector<Start> starts = HubStarts();
    HubRun run("headings", image, WRITE_EVERY);
    s_Placed.clear();
    s_Calls = 0;
    const int32_t passes = static_cast<int32_t>(PLACING_FROM) + 2 * HEADING_CALLS * HEADINGS * static_cast<int32_t>(starts.size()) + 8;
    run.Play(NewGameScript(), passes, PlaceThroughHeadings);
    ASSERT_EQ(s_Placed.size(), starts.size() * HEADINGS);
    for (const Placed& placed : s_Placed) {
        plat::Surface picture;
        ASSERT_TRUE(plat::SurfaceReadPng(FramePath(run.Folder(), placed.checkFrame).string(), picture)) << placed.checkFrame;
        EXPECT_GT(LowerHalfDrawn(picture), 0.9)
            << "start (" << starts[placed.start].column << ", " << starts[placed.start].row << ") heading "
            << placed.heading << " of 16, frame " << placed.checkFrame;
    }
}

} // namespace
