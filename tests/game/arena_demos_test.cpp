// arena_demos_test.cpp -- the built-in demos into the sample's wide arenas on the game thread with
// the sample data: in 7601 the giant finds its six arena objects, its gate, its four props and
// its minion's record and drops a pickup, and the player's shots take it to stage 1 and its
// rain; in 7602 the last boss finds its five devices, its prop and its minion's record, shows
// its meter and sends out its first minions, which land on the arena's floor; every point the
// fights use lies over their floors; the sample holds the fights' effects and sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "actors/bosses.h"
#include "actors/particles.h"
#include "datagen/particle_effects_writer.h"
#include "datagen/sample_sound.h"
#include "datagen/demo_writer.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "pads/demo.h"
#include "render/draw2d.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"
#include "world/collision.h"
#include "world/objects.h"
#include "world/world.h"

namespace {

// Enough passes to play the arena demo through and stop inside the totem demo after it, which
// leaves the fights' records as the arena demo's end left them.
constexpr int32_t DEMO_PASSES = 820;
constexpr int32_t ITEM_APPEARS = 285;
constexpr int32_t RAIN_DROP = 274;

std::mutex s_Lock;
int32_t s_GiantDrops = 0;      // pickups appearing in arena 7601
int32_t s_GiantRain = 0;       // rain drops falling in arena 7601
std::string s_LastBossMeter;   // the primary meter's label when a pickup appears in arena 7602

void KeepAppearances(int32_t effect)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    if (effect == RAIN_DROP && g_CurrentLevelId == 7601) ++s_GiantRain;
    if (effect != ITEM_APPEARS) return;
    if (g_CurrentLevelId == 7601) ++s_GiantDrops;
    if (g_CurrentLevelId == 7602 && g_Draw2D.meters.primary.label) s_LastBossMeter = g_Draw2D.meters.primary.label;
}

// Plays the arena demo, then into the totem arena's demo (no boss there); with fewer passes the
// run stops inside the arena demo, its level still loaded.
void PlayDemo(const std::vector<uint8_t>& bytes, int32_t passes = DEMO_PASSES)
{
    {
        std::lock_guard<std::mutex> hold(s_Lock);
        s_GiantDrops = 0;
        s_GiantRain = 0;
        s_LastBossMeter.clear();
    }
    const DemoRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    const std::vector<uint8_t> after = DemoArena7400Record();
    const DemoRecord next = {after.data(), static_cast<uint32_t>(after.size())};
    const DemoRecord* list[] = {&record, &next, nullptr};
    g_DemoList = list;
    g_GameState = {};
    g_Draw2D.meters = HudMeters{};
    RunGameThreadPasses(passes);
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

// The demo's shots strike the giant's arms through their node boxes: every stage-0 plate goes,
// and the giant leaves stage 0 for stage 1 with its rain. The run stops in the totem demo after
// it, before the list comes round to the giant's arena again.
constexpr int32_t GIANT_DEMO_PASSES = 430;

TEST_F(ArenaDemos, TheGiantFindsItsArenaDropsAPickupAndItsArmsAreShotToStageOne)
{
    g_Giant = GiantBoss{};
    PlayDemo(DemoArena7601Record(), GIANT_DEMO_PASSES);
    EXPECT_EQ(g_Giant.arenaObjectCount, GIANT_ARENA_OBJECTS);
    EXPECT_NE(g_Giant.gate, nullptr);
    EXPECT_EQ(g_Giant.propCount, GIANT_PROPS);
    EXPECT_NE(g_Giant.minion, nullptr);
    EXPECT_EQ(g_Giant.stage, 1) << "the shots left pools of " << g_Giant.totalHealth;
    std::lock_guard<std::mutex> hold(s_Lock);
    EXPECT_GE(s_GiantDrops, 1) << "no pickup dropped";
    EXPECT_GE(s_GiantRain, 1) << "no rain in stage 1";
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

// Stops the last fight's demo near its end: its first minions are out (one landed, the next
// dropping in) and the level still loaded.
constexpr int32_t LAST_FIGHT_PASSES = 540;
constexpr int16_t LAST_FIGHT_MINION = 7602;

// The points the two fights put things at, at floor height: the giant's drop spots and the
// stage-1 stand, the last boss's pickup points and its minions' spawn points. Each must lie over
// the sample arena's floor, or what comes there falls out of the world.
bool OverFloor(float x, float z)
{
    const float p[3] = {x, 0.0f, z};
    return FindRegionAtPoint(&g_WorldState, p) != nullptr;
}

TEST_F(ArenaDemos, TheLastFightsMinionsLandOnTheFloorAndItsPointsLieOverIt)
{
    g_FinalBoss = FinalBoss{};
    PlayDemo(DemoArena7602Record(), LAST_FIGHT_PASSES);
    ASSERT_EQ(g_CurrentLevelId, 7602);
    for (const auto& p : g_FinalDropPoints) EXPECT_TRUE(OverFloor(p[0], p[2])) << p[0] << ", " << p[2];
    EXPECT_TRUE(OverFloor(1670.12f, 2816.0f));
    EXPECT_TRUE(OverFloor(-1699.84f, 2877.24f));
    int32_t minions = 0;
    int32_t landed = 0;
    for (PooledActorSlot* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s;
         s = s->towardTail) {
        const ActorRecord& a = s->actor;
        if (ObjectTypeId(&a.header) != LAST_FIGHT_MINION) continue;
        ++minions;
        EXPECT_NE(a.header.region, nullptr) << "a minion off the floor";
        EXPECT_GT(a.header.position[1], -50.0f) << "a minion falling out of the world";
        EXPECT_GT(a.header.position[2], 2000.0f) << "a minion far from its spawn point";
        if (a.header.region && std::fabs(a.header.position[1]) < 1.0f) ++landed;
    }
    EXPECT_GE(minions, 1) << "no minion came out";
    EXPECT_GE(landed, 1) << "no minion reached the floor";
}

TEST_F(ArenaDemos, TheGiantsArenaHoldsEveryPointOfItsFight)
{
    g_Giant = GiantBoss{};
    PlayDemo(DemoArena7601Record(), LAST_FIGHT_PASSES / 2);
    ASSERT_EQ(g_CurrentLevelId, 7601);
    for (const GiantSpot& s : g_GiantDropSpots) EXPECT_TRUE(OverFloor(s.x, s.z)) << s.x << ", " << s.z;
    EXPECT_TRUE(OverFloor(0.0f, -2078.72f)) << "the stage-1 stand";
    EXPECT_TRUE(OverFloor(2304.0f, 0.0f)) << "the widest drop radius";
}

// The sample holds what the fights show and play: the rain (274), the giant's spilling armour
// (284) and the pickups' appearing (285); the last boss's break cry, regrow loop, roars and cue.
TEST(ArenaSample, HoldsTheFightsEffectsAndSounds)
{
    const std::vector<datagen::EffectLayerSpec> layers = datagen::SampleEffectLayers();
    for (int32_t id : {274, 284, 285}) {
        const bool found = std::any_of(layers.begin(), layers.end(), [&](const auto& l) { return l.id == id; });
        EXPECT_TRUE(found) << "effect " << id;
    }
    for (size_t i = 1; i < layers.size(); ++i) EXPECT_LE(layers[i - 1].id, layers[i].id) << "effects out of order";
    const auto programs = datagen::SampleSoundPrograms().programs;
    for (uint32_t id : {10105u, 15100u, 15101u, 15102u, 15105u, 15106u, 15107u, 15108u, 15109u, 15110u, 15111u,
                        15112u, 15113u, 15115u, 15116u, 15137u}) {
        const auto it = std::find_if(programs.begin(), programs.end(), [&](const auto& p) { return p.effectId == id; });
        EXPECT_TRUE(it != programs.end() && !it->layers.empty()) << "sound " << id;
    }
    // The engine looks effects up by a search over the table's ids: they must ascend.
    for (size_t i = 1; i < programs.size(); ++i)
        EXPECT_LT(programs[i - 1].effectId, programs[i].effectId) << "program " << i;
}

} // namespace

