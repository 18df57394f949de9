// play_view_test.cpp -- a new game on the sample data as a player starts it: through the title
// menu's "start game" and "new game" into the hub, drawn by the software driver. The player
// stands at the hub's start with the eye at its height over the floor, facing into the hub, and
// the lower half of the picture shows the level (floor, kerbs, the land round the hub), not the
// clear colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "datagen/sample.h"
#include "platform/ui/surface.h"
#include "player/player.h"
#include "soft_run.h"

namespace {

constexpr int32_t PLAY_PASSES = 640;
constexpr float EYE_HEIGHT = 82.944f;   // without a character record

TEST(PlayView, ANewGameStandsTheEyeOverTheHubFloorAndTheLowerHalfShowsTheLevel)
{
    HubRun run("playview", datagen::BuildSampleDataImage(), 20);
    const std::string pad = NewGameScript();
    ASSERT_FALSE(pad.empty());
    run.Play(pad, PLAY_PASSES, nullptr);

    // The player as the run left it: on the hub's floor (height 0) at its start, facing +z.
    const PlayerRecord* p = PlayersFirst(&g_Players);
    ASSERT_NE(p, nullptr) << "no player was placed";
    EXPECT_NEAR(p->body.header.position[0], datagen::SampleHubAt(datagen::SAMPLE_HUB_START_CELL[0]), 2.0f)
        << "at the hub's start";
    EXPECT_NEAR(p->body.header.position[2], datagen::SampleHubAt(datagen::SAMPLE_HUB_START_CELL[1]), 2.0f)
        << "at the hub's start";
    EXPECT_NEAR(p->body.header.position[1], 0.0f, 1.0f) << "the body stands on the floor";
    EXPECT_NEAR(p->eyeHeight, EYE_HEIGHT, 16.0f) << "the eye over the feet (with the idle bob)";
    EXPECT_NEAR(std::fabs(p->body.yaw), 3.14159f, 0.2f) << "the start faces into the hub";

    plat::Surface last;
    ASSERT_TRUE(plat::SurfaceReadPng((run.Folder() / "frame000620.png").string(), last));
    EXPECT_GT(LowerHalfDrawn(last), 0.9) << "the lower half shows the floor and the land round the hub";
}

} // namespace
