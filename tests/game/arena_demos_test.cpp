// arena_demos_test.cpp -- the built-in demos into the sample's wide arenas on the game thread with
// the sample data: in 7601 the giant finds its six arena objects, its gate, its four props and
// its minion's record and drops a pickup, and the player's shots take it to stage 1 and its
// rain; in 7602 the last boss finds its five devices, its prop and its minion's record, shows
// its meter and sends out its first minions, which land on the arena's floor, and the demo's
// shots clear the wave and break one of its wings, after which its roar's sound scripts play;
// every point the fights use lies over their floors; the creatures the arenas 7400, 7401 and 7501
// spawn run at the totem and the player and stop in front of them; the sample holds the fights'
// effects and sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "actors/arena_fight.h"
#include "actors/bosses.h"
#include "actors/creatures.h"
#include "actors/particles.h"
#include "base/switches.h"
#include "data/dataimage.h"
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
#include "support/wide_view.h"
#include "thread_run.h"
#include "world/collision.h"
#include "world/objects.h"
#include "world/world.h"

namespace {

// Enough passes to play the arena demo through and stop inside the totem demo after it, which
// leaves the fights' records as the arena demo's end left them (the last fight's demo, longer,
// is still playing then, its first wave over).
constexpr int32_t DEMO_PASSES = 820;
constexpr int32_t ITEM_APPEARS = 285;
constexpr int32_t RAIN_DROP = 274;

std::mutex s_Lock;
int32_t s_GiantDrops = 0;      // pickups appearing in arena 7601
int32_t s_GiantRain = 0;       // rain drops falling in arena 7601
std::string s_LastBossMeter;   // the primary meter's label when a pickup appears in arena 7602
int32_t s_BrokenPart = -1;     // a part of the last boss seen broken (regrowing)
bool s_LastBossFought = false; // the last boss seen vulnerable, its first wave over
bool s_RoarPicked = false;     // the roar's sound script has played its pick from its table
bool s_TailPicked = false;     // the tail script after it has played its pick

// The last boss's sound scripts that follow a break open with a pick from a sound table (the
// opening script opens with a wait): the roar's from its table 0, the tail's from table 2. A
// script has played its first row once the row after it is current or it has come round again.
void WatchLastBoss()
{
    const FinalBoss& f = g_FinalBoss;
    if (g_CurrentLevelId != 7602 || !f.boss) return;
    if (f.broken && f.lastBroken >= 3 && f.lastBroken <= 6) s_BrokenPart = f.lastBroken;
    if (f.vulnerable && f.waveRow >= 2) s_LastBossFought = true;
    const FinalSoundRow* script = f.sounds;
    if (!script || script[0].kind != 2 || (f.soundRow == 0 && f.soundPassed == 0)) return;
    if (script[0].value == 0) s_RoarPicked = true;
    if (script[0].value == 2) s_TailPicked = true;
}

void KeepAppearances(int32_t effect)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    if (effect == RAIN_DROP && g_CurrentLevelId == 7601) ++s_GiantRain;
    WatchLastBoss();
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
        s_BrokenPart = -1;
        s_LastBossFought = false;
        s_RoarPicked = false;
        s_TailPicked = false;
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

    // As the program's start-up does, from the image's file: the driver then knows the sample's
    // texture sets, and a sprite that plays its frames once (the firearm's shots among them) ends
    // with its last frame. Without them every sprite lives its whole lifetime.
    void HandTexturesToDriver()
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("arena_demos_" + std::to_string(getpid()) + ".lss")).string();
        ASSERT_TRUE(datagen::WriteFile(path, image_));
        ASSERT_TRUE(SetLevelSetPath(path));
        ASSERT_EQ(OpenDataImage(), 0);
        EXPECT_GT(EnumerateTexturesToDriver(nullptr), 1) << "no texture set handed over";
        CloseOpenedDataImage();
        std::filesystem::remove(path);
    }

    TempSettingsFile settings_;
    datagen::Bytes image_;
    LoadsAtOnce loadsAtOnce_;   // the fights follow the demos' shots on any machine
};

// The demo's shots strike the giant's arms through their node boxes: every stage-0 plate goes,
// and the giant leaves stage 0 for stage 1 with its rain. The run stops in the totem demo after
// it, before the list comes round to the giant's arena again.
constexpr int32_t GIANT_DEMO_PASSES = 430;

TEST_F(ArenaDemos, TheGiantFindsItsArenaDropsAPickupAndItsArmsAreShotToStageOne)
{
    g_Giant = GiantBoss{};
    ASSERT_NO_FATAL_FAILURE(HandTexturesToDriver());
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

// The benchmark plays the built-in list from its first demo, the driver holding the sample's
// texture sets: the giant's demo comes after six others, on a data cache and a frame clock they
// have used, and its shots must still take the giant to stage 1 and its rain. The run stops
// inside the last fight's demo that follows it.
constexpr int32_t BENCHMARK_TO_LAST_FIGHT_PASSES = 2600;

TEST_F(ArenaDemos, TheBenchmarksListTakesTheGiantToStageOneAfterTheDemosBeforeIt)
{
    g_Giant = GiantBoss{};
    {
        std::lock_guard<std::mutex> hold(s_Lock);
        s_GiantDrops = 0;
        s_GiantRain = 0;
    }
    ASSERT_NO_FATAL_FAILURE(HandTexturesToDriver());
    g_DemoList = g_BuiltInDemos;
    g_GameState = {};
    g_Draw2D.meters = HudMeters{};
    RunGameThreadPasses(BENCHMARK_TO_LAST_FIGHT_PASSES);
    EXPECT_EQ(g_Giant.arenaObjectCount, GIANT_ARENA_OBJECTS) << "the giant's demo never ran";
    EXPECT_EQ(g_Giant.stage, 1) << "the shots left pools of " << g_Giant.totalHealth;
    std::lock_guard<std::mutex> hold(s_Lock);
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

// The benchmark's demo into the last fight: the player shoots down the first wave's minions, and
// the boss, the wave over, comes down to fight; the shots into one of its wings break it (a
// stage-1 part), the boss roars, and the sound scripts that follow a break play: the roar's pick
// and then its tail's. Its stage-1 parts all regrow, so it stays in stage 1.
constexpr int32_t LAST_FIGHT_DEMO_PASSES = 1400;

TEST_F(ArenaDemos, TheLastFightsDemoClearsTheWaveBreaksAWingAndPlaysTheRoarsSoundScripts)
{
    const DemoRecord* builtIn = nullptr;
    for (const DemoRecord* const* d = g_BuiltInDemos; *d && !builtIn; ++d) {
        if ((*d)->size >= 4 && ((*d)->bytes[2] << 8 | (*d)->bytes[3]) == 7602) builtIn = *d;
    }
    ASSERT_NE(builtIn, nullptr) << "no built-in demo into arena 7602";
    const std::vector<uint8_t> bytes(builtIn->bytes, builtIn->bytes + builtIn->size);
    EXPECT_EQ(bytes, DemoArena7602Record()) << "the built-in table is not the writer's recording";
    g_FinalBoss = FinalBoss{};
    PlayDemo(bytes, LAST_FIGHT_DEMO_PASSES);
    EXPECT_EQ(g_FinalBoss.stage, 1);
    std::lock_guard<std::mutex> hold(s_Lock);
    EXPECT_TRUE(s_LastBossFought) << "the wave was never cleared, or the boss never took harm";
    EXPECT_GE(s_BrokenPart, 3) << "no stage-1 part broke";
    EXPECT_TRUE(s_RoarPicked) << "the roar's sound script never played";
    EXPECT_TRUE(s_TailPicked) << "the tail script never played";
}

// Stops the last fight's demo as its first minions are out (one landed, the next dropping in),
// before the player's shots take them down.
constexpr int32_t LAST_FIGHT_PASSES = 560;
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

// ---- The creatures the sample's arenas spawn --------------------------------------------------------
// The sample world with one of its arenas loaded by name (the hub first, as the image starts),
// walked frame by frame with the cut-scene player, the player standing at the arena's start where
// the creatures see it.
class SampleArenaCreatures : public ArenaFight {
protected:
    void LoadSampleArena(const char* name)
    {
        datagen::CartridgeSpec spec;
        datagen::AddSampleWorld(&spec);
        ASSERT_NO_FATAL_FAILURE(LoadSim(spec));
        int32_t slot = -1;
        for (int32_t s = 0; s < g_WorldState.levelCount && slot < 0; ++s) {
            char level[64] = {};
            GetLevelName(&g_WorldState, s, level, sizeof level - 1);
            if (std::string(level) == name) slot = s;
        }
        ASSERT_GE(slot, 0) << name;
        ASSERT_TRUE(LoadLevel(&g_WorldState, slot, 0));
        g_ArenaLevel = IsSpecialLevelId(g_CurrentLevelId);
        ScriptWideView();
        PlayerRecord* player = PlayersFirst(&g_Players);
        ASSERT_NE(player, nullptr);
        player->cameraMode = 1;
        player->state = 2;
    }

    // One spawned creature: where it came on, what it ran at and when it stopped running (state
    // 4) in front of it.
    struct Runner {
        const ActorRecord* actor;
        uint32_t serial;
        int32_t cameOn;          // the first frame it ran with a goal
        float from[3];           // where it was then
        int32_t arrived = -1;    // the frame it left state 4 with a goal
        const ObjectHeader* goal = nullptr;   // its goal then (or at the end, still running)
        float before = 0.0f;     // its flat distance to that goal from where it came on, and then
        float after = 0.0f;
    };

    static float Flat(const float a[3], const float b[3])
    {
        return std::hypot(a[0] - b[0], a[2] - b[2]);
    }

    // Frames of the arena, following every spawned creature of the type ids (any creature
    // without them).
    std::vector<Runner> Follow(int32_t frames, std::initializer_list<int16_t> types = {})
    {
        std::vector<Runner> runners;
        for (int32_t f = 1; f <= frames; ++f) {
            g_FrameCounter += 1;
            CinemaTick();
            g_FrameTicks = 1.0f;
            WorldTick(&g_WorldState);
            for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
                const ActorRecord& a = s->actor;
                if (!a.header.attributes || a.header.attributes->objectClass != CLASS_CREATURE) continue;
                if (types.size() && std::find(types.begin(), types.end(), ObjectTypeId(&a.header)) == types.end()) continue;
                auto known = std::find_if(runners.begin(), runners.end(),
                                          [&](const Runner& r) { return r.actor == &a && r.serial == a.serial; });
                if (known == runners.end()) {
                    if (a.ai.State != CS_RUN || !a.ai.PerceivedTarget) continue;
                    Runner r{&a, a.serial, f, {a.header.position[0], a.header.position[1], a.header.position[2]}};
                    runners.push_back(r);
                    continue;
                }
                if (known->arrived >= 0 || !a.ai.PerceivedTarget) continue;
                known->goal = a.ai.PerceivedTarget;
                known->before = Flat(known->from, known->goal->position);
                known->after = Flat(a.header.position, known->goal->position);
                if (a.ai.State != CS_RUN) known->arrived = f;
            }
        }
        return runners;
    }

    // At least `least` creatures came on and left state 4 within `most` frames of coming on
    // (those that come on later may find the way blocked by the first); every creature that left
    // state 4 had come nearer its goal and stands by it (its radius, the goal's and the chase's
    // arrival distance: 160 units); every creature that came on `most` frames before the end
    // left state 4 or is nearer its goal by `closer`.
    static void ExpectArrivals(const std::vector<Runner>& runners, int32_t frames, int32_t least, int32_t most,
                               float closer)
    {
        int32_t inTime = 0;
        for (const Runner& r : runners) {
            SCOPED_TRACE(testing::Message() << "the creature that came on at frame " << r.cameOn);
            inTime += r.arrived >= 0 && r.arrived - r.cameOn <= most ? 1 : 0;
            if (r.arrived >= 0) {
                EXPECT_LT(r.after, r.before) << "no nearer its goal";
                EXPECT_LT(r.after, 160.0f) << "stopped short of its goal";
            } else if (r.cameOn + most <= frames) {
                EXPECT_LT(r.after, r.before - closer) << "no nearer its goal";
            }
        }
        EXPECT_GE(inTime, least) << "too few creatures came on and stopped by their goals in time";
    }
};

// The totem's runners (type 300) come out of the two generators and run at the totem, but for
// the two it sends at the player.
TEST_F(SampleArenaCreatures, TheTotemsRunnersRunAtTheTotem)
{
    ASSERT_NO_FATAL_FAILURE(LoadSampleArena("sample totem arena"));
    ASSERT_EQ(g_CurrentLevelId, 7400);
    const std::vector<Runner> runners = Follow(240, {300});
    ExpectArrivals(runners, 240, 3, 120, 60.0f);
    int32_t atTotem = 0;
    for (const Runner& r : runners) {
        if (!r.goal) continue;
        const bool totem = ObjectTypeId(r.goal) == 1613;
        atTotem += totem ? 1 : 0;
        EXPECT_TRUE(totem || r.goal == &PlayersFirst(&g_Players)->body.header) << "came on at frame " << r.cameOn;
    }
    EXPECT_GE(atTotem, 1) << "no runner reached the totem";
}

// The pale watcher's first wave (types 7401, 7402) runs at the player.
TEST_F(SampleArenaCreatures, ThePaleWatchersMinionsRunAtThePlayer)
{
    ASSERT_NO_FATAL_FAILURE(LoadSampleArena("sample eye arena"));
    ASSERT_EQ(g_CurrentLevelId, 7401);
    const std::vector<Runner> runners = Follow(600, {7401, 7402});
    ExpectArrivals(runners, 600, 2, 180, 60.0f);
    for (const Runner& r : runners) {
        if (!r.goal) continue;
        EXPECT_EQ(r.goal, &PlayersFirst(&g_Players)->body.header) << "came on at frame " << r.cameOn;
    }
}

// The Queen's hatchlings (types 707, 708) run from the pods at the player.
TEST_F(SampleArenaCreatures, TheQueensMinionsRunAtThePlayer)
{
    ASSERT_NO_FATAL_FAILURE(LoadSampleArena("sample queen arena"));
    ASSERT_EQ(g_CurrentLevelId, 7501);
    const std::vector<Runner> runners = Follow(600, {707, 708});
    ExpectArrivals(runners, 600, 2, 120, 60.0f);
    for (const Runner& r : runners) {
        if (!r.goal) continue;
        EXPECT_EQ(r.goal, &PlayersFirst(&g_Players)->body.header) << "came on at frame " << r.cameOn;
    }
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

