// arena_demos_test.cpp -- the built-in demos into the sample's wide arenas on the game thread with
// the sample data: in 7601 the giant finds its six arena objects, its gate, its four props and
// its minion's record, and drops a pickup before the demo ends; in 7602 the last boss finds its
// five devices, its prop and its minion's record, shows its meter and sends out its first
// minions.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "actors/bosses.h"
#include "actors/particles.h"
#include "datagen/demo_writer.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "pads/demo.h"
#include "render/draw2d.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"
#include "world/world.h"

namespace {

// Enough passes to play the arena demo through and stop inside the totem demo after it, which
// leaves the fights' records as the arena demo's end left them.
constexpr int32_t DEMO_PASSES = 820;
constexpr int32_t ITEM_APPEARS = 285;

std::mutex s_Lock;
int32_t s_GiantDrops = 0;      // pickups appearing in arena 7601
std::string s_LastBossMeter;   // the primary meter's label when a pickup appears in arena 7602

void KeepAppearances(int32_t effect)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    if (effect != ITEM_APPEARS) return;
    if (g_CurrentLevelId == 7601) ++s_GiantDrops;
    if (g_CurrentLevelId == 7602 && g_Draw2D.meters.primary.label) s_LastBossMeter = g_Draw2D.meters.primary.label;
}

// Plays the arena demo, then into the totem arena's demo (no boss there).
void PlayDemo(const std::vector<uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> hold(s_Lock);
        s_GiantDrops = 0;
        s_LastBossMeter.clear();
    }
    const DemoRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    const std::vector<uint8_t> after = DemoArena7400Record();
    const DemoRecord next = {after.data(), static_cast<uint32_t>(after.size())};
    const DemoRecord* list[] = {&record, &next, nullptr};
    g_DemoList = list;
    g_GameState = {};
    g_Draw2D.meters = HudMeters{};
    RunGameThreadPasses(DEMO_PASSES);
    g_DemoList = g_BuiltInDemos;
}

class ArenaDemos : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommandLine();
        ParseCommandLine("-GameIndex");
        image_ = datagen::BuildSampleDataImage();
        ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image_));
        ParticleSpawnWatch(KeepAppearances);
    }

    void TearDown() override
    {
        ParticleSpawnWatch(nullptr);
        UnbindRenderDriver();
        ResetCommandLine();
        g_Giant = GiantBoss{};
        g_FinalBoss = FinalBoss{};
        g_Draw2D.meters = HudMeters{};
    }

    TempSettingsFile settings_;
    datagen::Bytes image_;
};

TEST_F(ArenaDemos, TheGiantFindsItsArenaAndDropsAPickup)
{
    g_Giant = GiantBoss{};
    PlayDemo(DemoArena7601Record());
    EXPECT_EQ(g_Giant.arenaObjectCount, GIANT_ARENA_OBJECTS);
    EXPECT_NE(g_Giant.gate, nullptr);
    EXPECT_EQ(g_Giant.propCount, GIANT_PROPS);
    EXPECT_NE(g_Giant.minion, nullptr);
    EXPECT_EQ(g_Giant.stage, 0);
    std::lock_guard<std::mutex> hold(s_Lock);
    EXPECT_GE(s_GiantDrops, 1) << "no pickup dropped";
}

TEST_F(ArenaDemos, TheLastBossFindsItsDevicesShowsItsMeterAndSendsOutMinions)
{
    g_FinalBoss = FinalBoss{};
    PlayDemo(DemoArena7602Record());
    for (int32_t i = 0; i < FINAL_DEVICES; ++i) EXPECT_NE(g_FinalBoss.devices[i], nullptr) << 200 + i;
    EXPECT_EQ(g_FinalBoss.propCount, 1);
    EXPECT_NE(g_FinalBoss.minion, nullptr);
    EXPECT_EQ(g_FinalBoss.stage, 1);
    // The wave script's second row has sent out all four of its minions (and holds for them, or
    // has gone on once they are gone).
    const bool sent = g_FinalBoss.waveRow > 1 || (g_FinalBoss.waveRow == 1 && g_FinalBoss.waveStarted == 1);
    EXPECT_TRUE(sent) << "row " << g_FinalBoss.waveRow << ": the doors never opened for the wave";
    EXPECT_EQ(g_FinalBoss.toSpawn, 0);
    std::lock_guard<std::mutex> hold(s_Lock);
    EXPECT_EQ(s_LastBossMeter, "Vorgath") << "no pickups, or no meter";
}

} // namespace
