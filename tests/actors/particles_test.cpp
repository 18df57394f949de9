// particles_test.cpp -- the particle pool: ageing and ending, eviction, parking and revival,
// mines and blasts, the effect spawn's layers and rules, motion and guidance, the table's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "actors/particles.h"
#include "data/cache.h"
#include "multiplayer/session.h"
#include "datagen/light_writer.h"
#include "datagen/particle_effects_writer.h"
#include "player/weapons.h"
#include "render/renderdriver.h"
#include "render/renderhooks.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/world.h"
#include "tests/actors/sim_world.h"

namespace {

// The expiry effect every test layer names (not in the table: seen, nothing made).
constexpr uint16_t EXPIRY_EFFECT = 990;
// Counts spawns of EXPIRY_EFFECT that the fixture's spawn watcher sees. Tests reset it to 0 right
// before the step they check, so each count covers only that step.
int32_t s_Expiries = 0;

// Builds a minimal layer for effect id: it lives 100 ticks at 15 frames a second. Its impact entry
// 10 names EXPIRY_EFFECT, so a particle that ends by its rules shows up in s_Expiries. A particle
// taken away some other way does not.
datagen::EffectLayerSpec Layer(int32_t id)
{
    datagen::EffectLayerSpec l;
    l.id = id;
    l.lifetime = 100;
    l.framesPerSecond = 15;
    l.impact[10].effect = EXPIRY_EFFECT;   // seen by the fixture's spawn watcher
    return l;
}

// Fixture for every particle test. SetUp resets the globals that spawning and updating read, and
// installs the spawn watcher. TearDown undoes each global a test may have changed, so no state
// carries from one test into the next.
class Particles : public SimWorld {
public:
    void SetUp() override
    {
        SimWorld::SetUp();
        // Scale 1 makes one update age a particle by exactly g_FrameTicks. The ageing checks below
        // rely on that.
        g_ParticleTimeScale = 1.0f;
        // Serials restart from 0 so that SpawnRefusalsAndSerials can set the wrap point itself.
        g_ProjectileSerial = 0;
        g_GameState.settings.bloodColour = 1;
        NetClearReceivedHits();
        s_Expiries = 0;
        // The watcher is a captureless lambda, so it can only reach file-level state such as
        // s_Expiries. Ids other than EXPIRY_EFFECT add 0.
        ParticleSpawnWatch([](int32_t id) { s_Expiries += id == EXPIRY_EFFECT ? 1 : 0; });
    }

    void TearDown() override
    {
        // Cleared before SimWorld::TearDown, so the lambda does not outlive the test that counts
        // with it.
        ParticleSpawnWatch(nullptr);
        g_GameState.paused = 0;
        g_WorldState.transitionState = 0;
        g_GameState.settings.bloodColour = 1;
        NetClearReceivedHits();
        SimWorld::TearDown();
    }

    // Loads the sim level with the layers as its effects table, and a box around it all.
    void LoadWith(std::vector<datagen::EffectLayerSpec> layers, const std::vector<datagen::InstanceRow>& rows = {})
    {
        // Ascending ids, layers of one id in the order given.
        for (size_t i = 1; i < layers.size(); ++i)
            for (size_t j = i; j > 0 && layers[j - 1].id > layers[j].id; --j) std::swap(layers[j - 1], layers[j]);
        // The sort above is an insertion sort that swaps only on a strictly greater id. Layers
        // that share an id keep their given order, which the effects table needs. Example: ids
        // 502, 500, 500 come out as 500, 500, 502, with the two 500s in their original order.
        datagen::CartridgeSpec spec = SimCartridge(rows);
        spec.particleEffects = layers;
        LoadSim(spec);
        const float box[6] = {-1000.0f, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 1000.0f};
        // Spans -1000 to 1000 on every axis. Every spawn in these tests falls inside it, so only a
        // deliberate move outside, such as x = 5000, ends a particle by leaving the box.
        std::memcpy(g_LevelBoundingBox, box, sizeof box);
    }

    static ParticleSystem* P() { return g_ParticleSystem; }

    static int32_t Spawn(int32_t id, float x = 100.0f, float y = 20.0f, float z = SIM_Z, ObjectHeader* owner = nullptr,
                         uint32_t flags = 0, ObjectHeader* source = nullptr, int32_t* counter = nullptr,
                         ObjectHeader* target = nullptr)
    {
        // Returns the number of particles the effect made, summed over its layers. 0 means a
        // refusal, for example an unknown id, a paused game, or a full pool with nothing it may
        // evict.
        return ParticleSpawnEffect(P(), {.source = source,
                                         .owner = owner,
                                         .ownerCounter = counter,
                                         .target = target,
                                         .effectId = id,
                                         .position = {x, y, z},
                                         .spawnFlags = flags});
    }

    // The newest particle (the head of its draw list k).
    static ParticleSlot* Newest(int32_t k = 0) { return static_cast<ParticleSlot*>(P()->drawLists[k].head); }
    static int32_t Live() { return ParticleLiveCount(P()); }
    // Sets the global frame length before the update. ParticlesUpdate takes its step size from
    // g_FrameTicks, and the time-scale check later expects it to be back at this value afterwards.
    static void Update(float ticks = 1.0f)
    {
        g_FrameTicks = ticks;
        ParticlesUpdate(P());
    }
    // Tests check PARTICLE_ALIVE on the slot itself. A removed slot's pointer stays valid but can
    // be reused, so pointer identity alone does not tell whether a particle still lives.
    static bool Alive(const ParticleSlot* p) { return (p->flags & PARTICLE_ALIVE) != 0; }
};

// ---- Update ---------------------------------------------------------------------------------
TEST_F(Particles, UpdateAgesMovesAndEndsByItsRules)
{
    // Layer 500 moves at once. Layer 501 moves at the same speed but starts with a negative age,
    // used as a delay counter.
    datagen::EffectLayerSpec moving = Layer(500);
    moving.launchSpeed = {15.0f, 0.0f};
    datagen::EffectLayerSpec delayed = Layer(501);
    delayed.launchSpeed = {15.0f, 0.0f};
    delayed.startDelay = -3;
    LoadWith({moving, delayed});

    // Lifetime 1 expires at the next update, whatever the age.
    ASSERT_EQ(Spawn(500), 1);
    ParticleSlot* p = Newest();
    // Lifetime 1 is the marker that ends a particle on its next update. The test sets a deeply
    // negative age to show the age plays no part in that.
    p->lifetime = 1;
    p->age = -50.0f;
    s_Expiries = 0;
    Update();
    EXPECT_FALSE(Alive(p));
    EXPECT_EQ(s_Expiries, 1);

    // A -3 delay holds three updates: no move until the age reaches 0.
    ASSERT_EQ(Spawn(501), 1);
    p = Newest();
    EXPECT_EQ(p->age, -3.0f);
    const float start = p->header.position[1];
    // Each update adds 1 to the age of -3: after three it is 0, and the particle only starts
    // moving on the fourth update.
    for (int32_t i = 0; i < 3; ++i) Update();
    EXPECT_EQ(p->header.position[1], start);
    EXPECT_EQ(p->age, 0.0f);
    Update();
    EXPECT_GT(p->header.position[1], start);

    // Pause and transition keep age and position; the particle stays on its list.
    const float age = p->age;
    const float y = p->header.position[1];
    // which = 0 pauses the game and which = 1 sets a world transition. Each must freeze age and
    // position while leaving the particle alive on its list.
    for (int32_t which = 0; which < 2; ++which) {
        g_GameState.paused = which == 0;
        g_WorldState.transitionState = which == 1;
        Update();
        EXPECT_EQ(p->age, age);
        EXPECT_EQ(p->header.position[1], y);
        EXPECT_TRUE(Alive(p));
    }
    g_GameState.paused = 0;
    g_WorldState.transitionState = 0;

    // Time scale 0.5 halves the ageing.
    g_ParticleTimeScale = 0.5f;
    Update(1.0f);
    EXPECT_FLOAT_EQ(p->age, age + 0.5f);
    EXPECT_EQ(g_FrameTicks, 1.0f) << "the frame ticks are restored";
    g_ParticleTimeScale = 1.0f;

    // Leaving the box removes it without its expiry items.
    s_Expiries = 0;
    // x = 5000 is outside the ±1000 box. The particle is removed but spawns no expiry effect,
    // unlike ending by lifetime.
    p->header.position[0] = 5000.0f;
    Update();
    EXPECT_FALSE(Alive(p));
    EXPECT_EQ(s_Expiries, 0);
}

// Draw lists are given an order for eviction. A spawn on list k may only take a slot from lists
// 0..k, and takes the lowest list's oldest particle (its tail) first.
TEST_F(Particles, FullPoolEvictsOnlyFromLowerOrEqualLists)
{
    std::vector<datagen::EffectLayerSpec> layers;
    // Effects 600, 601 and 602 differ only in draw list: 0, 1 and 2.
    for (uint8_t k = 0; k < 3; ++k) {
        datagen::EffectLayerSpec l = Layer(600 + k);
        l.drawList = k;
        layers.push_back(l);
    }
    LoadWith(layers);

    // Lists 1 and 2 hold the pool: a list-0 spawn finds nothing to evict.
    for (int32_t i = 0; i < PARTICLE_COUNT; ++i) ASSERT_EQ(Spawn(i < 128 ? 601 : 602), 1);
    EXPECT_EQ(Spawn(600), 0);
    EXPECT_EQ(P()->drawLists[0].count, 0);

    // A list-2 spawn evicts list 1's oldest before list 2's.
    ParticleSlot* oldest1 = static_cast<ParticleSlot*>(P()->drawLists[1].tail);
    EXPECT_EQ(Spawn(602), 1);
    // The evicted slot can be reused for the new list-2 particle itself. It therefore counts as
    // gone unless it is dead, or is now that newest particle.
    EXPECT_FALSE(Alive(oldest1) && oldest1 != Newest(2));
    EXPECT_EQ(P()->drawLists[1].count, 127);
    EXPECT_EQ(P()->drawLists[2].count, 129);

    // With list 0 present, a list-2 spawn takes list 0's tail first; a list-0 spawn evicts list 0 only.
    ParticlesRemoveAll(P());
    // i % 3 deals the pool out round-robin over lists 0, 1 and 2, so every list holds particles.
    for (int32_t i = 0; i < PARTICLE_COUNT; ++i) ASSERT_EQ(Spawn(600 + i % 3), 1);
    ParticleSlot* oldest0 = static_cast<ParticleSlot*>(P()->drawLists[0].tail);
    const int32_t before[3] = {P()->drawLists[0].count, P()->drawLists[1].count, P()->drawLists[2].count};
    // The list-2 spawn evicts from list 0, the lowest list present: list 0 shrinks by one and list
    // 2 grows by one.
    EXPECT_EQ(Spawn(602), 1);
    EXPECT_EQ(P()->drawLists[0].count, before[0] - 1);
    EXPECT_EQ(P()->drawLists[2].count, before[2] + 1);
    EXPECT_NE(static_cast<ParticleSlot*>(P()->drawLists[0].tail), oldest0);
    // A list-0 spawn can only evict from list 0, so list 1 must keep its count. The pool stays
    // exactly full.
    EXPECT_EQ(Spawn(600), 1);
    EXPECT_EQ(P()->drawLists[1].count, before[1]);
    EXPECT_EQ(Live(), PARTICLE_COUNT);
}

// ---- Parking, revival and the once-per-life clean-up ----------------------------------------------
TEST_F(Particles, ParkedProjectilesWaitForTheirHitOrFifteenTicks)
{
    // Parking: a removed particle that carries PARTICLE_NET_PARK waits on parkedList instead of
    // going free. It is revived by a received hit with its serial, or dropped once it has waited
    // more than 15 ticks.
    datagen::EffectLayerSpec shot = Layer(700);
    shot.launchSpeed = {30.0f, 0.0f};
    shot.drawList = 1;
    LoadWith({shot});

    int32_t counter = 0;
    // The owner counter goes up by one per live particle. The test checks that parking counts as
    // leaving.
    ASSERT_EQ(Spawn(700, 100, 20, SIM_Z, nullptr, 0, nullptr, &counter), 1);
    ParticleSlot* p = Newest(1);
    EXPECT_EQ(counter, 1);
    p->netBits = PARTICLE_NET_PARK;
    ParticleRemove(P(), p);
    EXPECT_EQ(P()->parkedList.count, 1);
    EXPECT_EQ(counter, 0);
    // Fifteen one-tick updates bring the wait to exactly 15. The slot only goes back to freeList
    // on the 16th, after which every slot is free.
    for (int32_t i = 0; i < 15; ++i) Update();
    EXPECT_EQ(P()->parkedList.count, 1) << "15 ticks are not above 15";
    Update();
    EXPECT_EQ(P()->parkedList.count, 0);
    EXPECT_EQ(P()->freeList.count, PARTICLE_COUNT);

    // A hit note revives it onto its draw list, not the active one, with its velocity back.
    ASSERT_EQ(Spawn(700, 100, 20, SIM_Z, nullptr, 0, nullptr, &counter), 1);
    p = Newest(1);
    // PARTICLE_NET_REMOTE and PARTICLE_NET_PROXIMITY are set with the park bit to show the revived
    // particle gains PARTICLE_NET_TRACKED. savedVelocity holds what it will fly with again.
    p->netBits = PARTICLE_NET_PARK | PARTICLE_NET_REMOTE | PARTICLE_NET_PROXIMITY;
    p->savedVelocity[0] = 7.0f;
    ParticleRemove(P(), p);
    // The note carries the particle's serial narrowed to 16 bits. The next update matches it
    // against the parked particle and revives it.
    NetKeepReceivedHit({{static_cast<int16_t>(p->serial), 0, 0, 0}, nullptr});
    Update();
    EXPECT_TRUE(Alive(p));
    EXPECT_EQ(Newest(1), p);
    EXPECT_FALSE(p->flags & PARTICLE_ON_ACTIVE_LIST);
    EXPECT_FALSE(ListContains(&P()->activeList, p));
    EXPECT_TRUE(p->netBits & PARTICLE_NET_TRACKED);
    // Remove, revive, remove: the owner's counter falls once.
    ParticleRemove(P(), p);
    EXPECT_EQ(counter, 0);
}

// A child spawned with a parent as its source keeps a handle to that parent. After the parent's
// slot is freed and reused, removing the child must leave the new occupant alone.
TEST_F(Particles, StaleParentHandleNeverRemovesTheSlotsNewOccupant)
{
    LoadWith({Layer(2), Layer(800)});
    ASSERT_EQ(Spawn(2), 1);
    ParticleSlot* parent = Newest();
    ASSERT_EQ(Spawn(800, 100, 20, SIM_Z, nullptr, 0, &parent->header), 1);
    ParticleSlot* child = Newest();
    // Frees the parent's slot. The next Spawn(2) gets that same slot back, which the assertion
    // below confirms.
    ParticleRemove(P(), parent);
    ASSERT_EQ(Spawn(2), 1);
    ASSERT_EQ(Newest(), parent) << "the freed slot is reused";
    ParticleRemove(P(), child);
    EXPECT_TRUE(Alive(parent));

    // A live parent of type 2 goes with its child.
    ASSERT_EQ(Spawn(800, 100, 20, SIM_Z, nullptr, 0, &parent->header), 1);
    ParticleRemove(P(), Newest());
    EXPECT_FALSE(Alive(parent));
}

// Effect 104 owned by a player gives one unit of the ammo that weapon 21's spec names back to that
// player when removed. The test starts from 0 ammo and expects 1.
TEST_F(Particles, ReturningBladeGivesBackItsAmmunitionOnRemoval)
{
    LoadWith({Layer(104)});
    PlayerRecord* player = &g_Players.players[0];
    const AmmoChoice choice = WeaponAmmoSpec(player, 21);
    ASSERT_NE(choice.spec, nullptr);
    player->ammo[choice.spec->ammoType] = 0;
    ASSERT_EQ(Spawn(104, 100, 20, SIM_Z, &player->body.header), 1);
    ParticleRemove(P(), Newest());
    EXPECT_EQ(player->ammo[choice.spec->ammoType], 1);
}

// ---- Mines and blasts -----------------------------------------------------------------------------
TEST_F(Particles, MinesFireForLiveNeighboursAndBlastsShortenOthers)
{
    // Effect 34 is the mine, 12 the grenade and 87 the blast. Each case checks whether lifetime
    // was set to 1 on a single update, which means the particle goes off.
    LoadWith({Layer(12), Layer(34), Layer(87)});
    PlayerRecord* player = &g_Players.players[0];
    ASSERT_TRUE(ListContains(&g_Players.active, player));
    struct Case {
        float playerDistance;
        int32_t health;
        bool owner;
        bool fires;
    } cases[] = {{255, 100, false, true}, {255, 0, false, false}, {255, 100, true, false}, {257, 100, false, false}};
    for (const Case& c : cases) {
        ParticlesRemoveAll(P());
        player->health = c.health;
        player->body.header.position[0] = 100.0f + c.playerDistance;
        player->body.header.position[1] = 20.0f;
        player->body.header.position[2] = SIM_Z;
        ASSERT_EQ(Spawn(34, 100, 20, SIM_Z, c.owner ? &player->body.header : nullptr), 1);
        ParticleSlot* mine = Newest();
        Update();
        EXPECT_EQ(mine->lifetime == 1, c.fires) << c.playerDistance << " " << c.health << " " << c.owner;
    }
    // Moves the player far off so the mine-pair and blast loops react only to other particles.
    player->body.header.position[0] = -900.0f;
    player->health = 100;
    // Two mines 500 apart set each other off, but 520 apart they do not.
    for (float apart : {500.0f, 520.0f}) {
        ParticlesRemoveAll(P());
        Spawn(34, 0, 20, 0);
        ParticleSlot* a = Newest();
        Spawn(34, apart, 20, 0);
        Update();
        EXPECT_EQ(a->lifetime == 1, apart == 500.0f) << apart;
    }
    // A blast at 250 shortens the grenade, but at 260 it does not.
    for (float apart : {250.0f, 260.0f}) {
        ParticlesRemoveAll(P());
        Spawn(12, 0, 20, 0);
        ParticleSlot* grenade = Newest();
        Spawn(87, apart, 20, 0);
        Update();
        EXPECT_EQ(grenade->lifetime == 1, apart == 250.0f) << apart;
    }
}

// ---- Spawning ----------------------------------------------------------------------------------------
std::vector<int32_t>& BloodMarks()
{
    // A captureless lambda stands in for CheckBloodColor and can only reach static storage, so the
    // marks it is passed are kept here.
    static std::vector<int32_t> marks;
    return marks;
}

// One effect id can have several layers, and each applies its own count, chance, blood flag and
// lifetime. The spawn returns the total over all its layers.
TEST_F(Particles, EachLayerSpawnsByItsOwnCountChanceAndConditions)
{
    datagen::EffectLayerSpec a = Layer(900);
    datagen::EffectLayerSpec b = Layer(900);
    b.count = 2;
    datagen::EffectLayerSpec c = Layer(900);
    c.count = 3;
    c.chance = 0;
    datagen::EffectLayerSpec blood = Layer(901);
    blood.flags = EFFECT_BLOOD;
    blood.textureSet = 1;
    datagen::EffectLayerSpec dry = Layer(901);
    dry.flags = EFFECT_NO_BLOOD;
    dry.count = 2;
    datagen::EffectLayerSpec spread = Layer(902);
    spread.count = 2;
    spread.countSpread = 2;
    datagen::EffectLayerSpec zero = Layer(903);
    zero.lifetime = 0;
    datagen::EffectLayerSpec once = Layer(904);
    once.flags = EFFECT_ONE_PER_PARENT;
    // Effect 900 has three layers: count 1, count 2, and count 3 at chance 0. Effect 901 has a
    // blood layer and a 2-count no-blood layer. 902 spreads its count, 903 has lifetime 0, and 904
    // makes one per parent.
    LoadWith({a, b, c, blood, dry, spread, zero, once});

    for (int32_t i = 0; i < 20; ++i) {
        ParticlesRemoveAll(P());
        // The layers sum to 1 + 2 + 0 = 3 every time, because the chance-0 layer never adds its 3.
        EXPECT_EQ(Spawn(900), 3) << "chance 0 never spawns";
    }
    // Chance 100 draws nothing from the generator.
    const uint32_t seed = g_RandomState;
    ParticlesRemoveAll(P());
    Spawn(900);
    EXPECT_NE(g_RandomState, seed) << "chance 0 rolls";
    g_RandomState = seed;
    ParticlesRemoveAll(P());
    Spawn(904, 100, 20, SIM_Z);
    EXPECT_EQ(g_RandomState, seed);

    struct BloodCase {
        uint8_t setting;
        uint32_t flags;
        int32_t made;
    } bloodCases[] = {{1, PARTICLE_SPAWN_BLOOD, 1}, {1, 0, 0}, {0, PARTICLE_SPAWN_BLOOD, 2}, {2, PARTICLE_SPAWN_BLOOD, 1}};
    const auto saved = g_GfxDll.CheckBloodColor;
    g_GfxDll.CheckBloodColor = [](int32_t, int32_t mark) { BloodMarks().push_back(mark); };
    for (const BloodCase& bc : bloodCases) {
        ParticlesRemoveAll(P());
        BloodMarks().clear();
        g_GameState.settings.bloodColour = bc.setting;
        EXPECT_EQ(Spawn(901, 100, 20, SIM_Z, nullptr, bc.flags), bc.made) << int(bc.setting) << " " << bc.flags;
        // Every mark reported is expected to be 2 only when setting 2 produced the single blood
        // particle, and 1 in every other row.
        const int32_t mark = bc.setting == 2 && bc.made == 1 ? 2 : 1;
        for (int32_t m : BloodMarks()) EXPECT_EQ(m, mark) << int(bc.setting);
    }
    // Restored at once so later checks in this test run with the real hook and the default
    // setting.
    g_GfxDll.CheckBloodColor = saved;
    g_GameState.settings.bloodColour = 1;

    std::set<int32_t> counts;
    for (int32_t i = 0; i < 60; ++i) {
        ParticlesRemoveAll(P());
        counts.insert(Spawn(902));
    }
    // Count 2 with spread 2 yields 2, 3 or 4. Sixty tries are expected to see all three and
    // nothing else.
    EXPECT_EQ(counts, (std::set<int32_t>{2, 3, 4}));
    EXPECT_EQ(Spawn(903), 0) << "lifetime 0";

    // One per parent while the first lives.
    ParticlesRemoveAll(P());
    ObjectHeader* owner = &g_Players.players[0].body.header;
    // The second spawn with the same owner makes nothing while the first lives. A null owner
    // counts as a different parent. Once the pool is emptied, the owner may spawn one again.
    EXPECT_EQ(Spawn(904, 100, 20, SIM_Z, owner), 1);
    EXPECT_EQ(Spawn(904, 100, 20, SIM_Z, owner), 0);
    EXPECT_EQ(Spawn(904, 100, 20, SIM_Z, nullptr), 1) << "another parent";
    ParticlesRemoveAll(P());
    EXPECT_EQ(Spawn(904, 100, 20, SIM_Z, owner), 1);
}

// Refusals return 0: 911 is not in the table, and a paused game spawns nothing.
TEST_F(Particles, SpawnRefusalsAndSerials)
{
    LoadWith({Layer(910)});
    EXPECT_EQ(Spawn(911), 0) << "unknown id";
    g_GameState.paused = 1;
    EXPECT_EQ(Spawn(910), 0);
    g_GameState.paused = 0;
    // The serial goes from 32767 to 0, so it stays a non-negative 16-bit value, matching the
    // int16_t cast used for hit notes.
    g_ProjectileSerial = 32767;
    Spawn(910);
    EXPECT_EQ(Newest()->serial, 32767);
    Spawn(910);
    EXPECT_EQ(Newest()->serial, 0);
}

// A shot's scales: the speed scale multiplies the launch and the spawner's velocity, the hit
// scale is kept on the particle; a spawn without them takes 1 for both.
TEST_F(Particles, AShotsScalesReachItsParticlesAndNoOtherSpawn)
{
    // EFFECT_ADD_SPAWNER_VELOCITY adds the spawn's velocity {1, 2, 0} to the launch of 10 along y
    // before the speed scale applies. With scale 1.5 that gives y = (10 + 2) × 1.5 = 18 and x = 1
    // × 1.5.
    datagen::EffectLayerSpec shot = Layer(912);
    shot.flags = EFFECT_ADD_SPAWNER_VELOCITY;
    shot.launchSpeed = {10.0f, 0.0f};
    LoadWith({shot});
    struct Case {
        ShotScales scales;
        float speedY;
    };
    const Case cases[] = {{{1.5f, 0.5f}, (10.0f + 2.0f) * 1.5f}, {{}, 10.0f + 2.0f}};
    for (const Case& c : cases) {
        ParticlesRemoveAll(P());
        ASSERT_EQ(ParticleSpawnEffect(P(), {.effectId = 912,
                                            .velocity = {1.0f, 2.0f, 0.0f},
                                            .position = {100.0f, 20.0f, SIM_Z},
                                            .scales = c.scales}),
                  1);
        EXPECT_FLOAT_EQ(Newest()->velocity[0], c.scales.speed) << c.scales.speed;
        EXPECT_FLOAT_EQ(Newest()->velocity[1], c.speedY) << c.scales.speed;
        EXPECT_FLOAT_EQ(Newest()->hitScale, c.scales.hit) << c.scales.speed;
    }
    // The fixture's Spawn passes no velocity or scales, so y is the bare launch of 10 and hitScale
    // is 1.
    ASSERT_EQ(Spawn(912), 1);
    EXPECT_FLOAT_EQ(Newest()->velocity[1], 10.0f);
    EXPECT_FLOAT_EQ(Newest()->hitScale, 1.0f);
}

// Builds the table bytes with each writer fault in turn. Out-of-order ids or counts that disagree
// make ParticleEffectsOpen fail. The other faults open, but make one record's view fail: record 1
// for data past the end, record 0 for a bad model layer.
TEST_F(Particles, EveryTableFaultIsRefusedAndABadRecordReportedOnce)
{
    datagen::ParticleEffectsWriter w;
    w.Add(Layer(5)).Add(Layer(6));
    struct Case {
        datagen::ParticleEffectsFaults faults;
        bool opens;
        bool recordSound[2];
    };
    datagen::ParticleEffectsFaults order;
    order.idsOutOfOrder = true;
    datagen::ParticleEffectsFaults counts;
    counts.countsApart = true;
    datagen::ParticleEffectsFaults past;
    past.subRecordPastData = true;
    datagen::ParticleEffectsFaults model;
    model.badModelLayer = 0;
    const Case cases[] = {{{}, true, {true, true}},
                          {order, false, {}},
                          {counts, false, {}},
                          {past, true, {true, false}},
                          {model, true, {false, true}}};
    for (const Case& c : cases) {
        const datagen::Bytes bytes = w.Build(c.faults);
        ParticleEffectsTable t;
        // A short buffer for ParticleEffectsOpen and the record view to write a reason into. It is
        // streamed with a failing assertion.
        char why[160] = "";
        ASSERT_EQ(ParticleEffectsOpen(ByteView{bytes.data(), static_cast<uint32_t>(bytes.size())}, 10, &t, why,
                                      sizeof why),
                  c.opens)
            << why;
        // A table that failed to open has no records to view.
        if (!c.opens) continue;
        for (int32_t i = 0; i < 2; ++i) {
            ParticleEffectView v;
            EXPECT_EQ(ParticleEffectRecordView(&t, i, &v, why, sizeof why), c.recordSound[i]) << i;
        }
    }

    // A bad record never spawns and is reported once.
    std::vector<datagen::EffectLayerSpec> layers = {Layer(5), Layer(6)};
    datagen::CartridgeSpec spec = SimCartridge({});
    spec.particleEffects = layers;
    // The same bad-model fault on layer 1 makes the loaded level hold a record that cannot spawn.
    spec.particleEffectFaults.badModelLayer = 1;
    LoadSim(spec);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Spawn(6), 0);
    EXPECT_EQ(Spawn(6), 0);
    EXPECT_EQ(Spawn(5), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Bad particle effect record 1 (id 6):"), std::string::npos) << err;
    // Looks for a second copy of the message after the first. Two failed spawns of effect 6 must
    // print it once only.
    EXPECT_EQ(err.find("Bad particle effect record 1", err.find("Bad particle effect record 1") + 1), std::string::npos);
}

// ---- Motion ------------------------------------------------------------------------------------------
// The angle in radians between the particle's travel and a direction.
float AngleTo(const ParticleSlot* p, const float d[3])
{
    // Returns acos of the normalised dot product, clamped to [-1, 1] so rounding can't push it out
    // of acos's range. A zero velocity or direction divides by zero.
    const float lv = std::sqrt(p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                               p->velocity[2] * p->velocity[2]);
    const float ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float c = (p->velocity[0] * d[0] + p->velocity[1] * d[1] + p->velocity[2] * d[2]) / (lv * ld);
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

TEST_F(Particles, HomingSeekingAndReturningProjectiles)
{
    // Effect 11 homes, 14 seeks and 104 returns to its thrower. The placed creature is the target
    // for the first two.
    LoadWith({Layer(11), Layer(14), Layer(104)}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* target = Placed(0);
    struct Case {
        float age;
        float distance;
        float expectedAngleFactor;   // of the starting 60 degrees
    } cases[] = {{7.0f, 500.0f, 1.0f}, {8.0f, 100.0f, 0.0f}, {8.0f, 2000.0f, 0.96f}};
    for (const Case& c : cases) {
        ParticlesRemoveAll(P());
        ASSERT_EQ(Spawn(11, 0, 0, 0, nullptr, 0, nullptr, nullptr, &target->header), 1);
        ParticleSlot* p = Newest();
        p->age = c.age;
        p->header.position[0] = p->header.position[1] = p->header.position[2] = 0.0f;
        // The homing aim is read from the target's AuxPoint, not its position, so only that is
        // set.
        const float aim[3] = {0.0f, 0.0f, c.distance};
        std::memcpy(target->ai.AuxPoint, aim, sizeof aim);
        const float a = 60.0f * 0.017453292f;
        p->velocity[0] = 10.0f * std::sin(a);
        p->velocity[1] = 0.0f;
        p->velocity[2] = 10.0f * std::cos(a);
        ParticleSteerHoming(p);
        EXPECT_NEAR(AngleTo(p, aim), a * c.expectedAngleFactor, 0.02f) << c.age << " " << c.distance;
    }

    // A seeker lands on its target within 51.2 units.
    for (float distance : {51.0f, 60.0f}) {
        ParticlesRemoveAll(P());
        Spawn(14, 0, 0, 0, nullptr, 0, nullptr, nullptr, &target->header);
        ParticleSlot* p = Newest();
        p->age = 2.0f;
        p->velocity[2] = 10.0f;
        // The seeker is put level with the target's middle height, offset only in z by the
        // distance.
        const float centreY = ObjectVerticalOffset(&target->header) + ObjectHeight(&target->header) / 2.0f;
        p->header.position[0] = target->header.position[0];
        p->header.position[1] = target->header.position[1] + centreY;
        p->header.position[2] = target->header.position[2] - distance;
        ParticleSteerSeeker(p);
        // At 51 units the seeker snaps onto the target's z. At 60 it does not, on either side of
        // 51.2.
        EXPECT_EQ(p->header.position[2] == target->header.position[2], distance < 51.2f) << distance;
    }

    // A blade is caught at age 65, or within 512/3 of the hand; with no player owner at once.
    PlayerRecord* player = &g_Players.players[0];
    MatTranslation(player->body.matrix, 0, 0, 0);
    // With the player's matrix at the origin, this is where the hand point lies. The blades start
    // from it offset along x by away.
    const float hand[3] = {-26.624f, -20.48f, -143.36f};
    struct Blade {
        float age;
        float away;
        bool owned;
        bool caught;
    } blades[] = {{64.0f, 400.0f, true, false}, {65.0f, 400.0f, true, true}, {30.0f, 170.0f, true, true},
                  {30.0f, 171.0f, true, false}, {30.0f, 400.0f, false, true}};
    for (const Blade& b : blades) {
        ParticlesRemoveAll(P());
        Spawn(104, 0, 0, 0, b.owned ? &player->body.header : nullptr);
        ParticleSlot* p = Newest();
        p->age = b.age;
        p->velocity[0] = 10.0f;
        p->header.position[0] = hand[0] + b.away;
        p->header.position[1] = hand[1];
        p->header.position[2] = hand[2];
        ParticleSteerReturning(p);
        EXPECT_EQ(p->lifetime == 1, b.caught) << b.age << " " << b.away << " " << b.owned;
    }
}

// An arrow stuck in a creature stays stuck while the creature lives. It turns loose when the
// creature becomes a corpse, and is picked up by a player close enough, which ends it and adds one
// unit of ammo 0.
TEST_F(Particles, ArrowInACreatureComesLooseAtItsDeathAndIsPickedUpInReach)
{
    LoadWith({Layer(86)}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    PlayerRecord* player = &g_Players.players[0];
    // Health 100 × 256 and state 0 make the player able to pick things up. The comment on state
    // notes that state 2 would block it.
    player->health = 100 * 256;
    player->ammo[0] = 0;
    player->state = 0;   // not in state 2, which never picks up
    for (float reach : {52.0f, 51.0f}) {
        ParticlesRemoveAll(P());
        ASSERT_EQ(Spawn(86, creature->header.position[0], 10.0f, SIM_Z), 1);
        ParticleSlot* p = Newest();
        p->flags |= PARTICLE_STUCK_OBJECT;
        p->target = &creature->header;
        p->frameRate = 15.0f;
        g_WorldState.collidable[0] = &creature->header;   // what the frame's moves may meet
    g_WorldState.collidableCount = 1;
        creature->ai.Flags &= ~AI_CORPSE;
        // The player is moved away first so the stuck and loose checks happen without a pickup.
        player->body.header.position[0] = -500.0f;
        ParticleMove(p);
        EXPECT_TRUE(p->flags & PARTICLE_STUCK_OBJECT);
        creature->ai.Flags |= AI_CORPSE;
        ParticleMove(p);
        EXPECT_TRUE(p->flags & PARTICLE_LOOSE);
        EXPECT_FALSE(p->flags & PARTICLE_STUCK_OBJECT);
        // The player stands beside it, the reach away from its radius.
        player->body.header.position[0] = p->header.position[0] + ObjectRadius(&player->body.header) + reach;
        player->body.header.position[1] = p->header.position[1] - ObjectVerticalOffset(&player->body.header);
        player->body.header.position[2] = p->header.position[2];
        ParticleMove(p);
        EXPECT_EQ((p->flags & PARTICLE_EXPIRE) != 0, reach < 51.2f) << reach;
        EXPECT_EQ(player->ammo[0], reach < 51.2f ? 1 : 0);
    }
}

// A geometric layer with a negative growth factor ends at once, firing its expiry effect. A linear
// one goes negative and lives on. A halving factor never takes a size below 0, at any frame
// length.
TEST_F(Particles, GrowthEndsOnlyGeometricShrinkingAndNeverOvershoots)
{
    datagen::EffectLayerSpec geometric = Layer(950);
    // Start 10 with factor -1 on the first component. One update flips the size's sign, which ends
    // a geometric grower.
    geometric.size = {{{10.0f, 0.0f}, {-1.0f, 0.0f}, {10.0f, 0.0f}, {1.0f, 0.0f}, {10.0f, 0.0f}, {1.0f, 0.0f}}};
    datagen::EffectLayerSpec linear = geometric;
    linear.id = 951;
    linear.flags = EFFECT_LINEAR_GROWTH;
    linear.size = {{{1.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    datagen::EffectLayerSpec halving = Layer(952);
    halving.size = {{{10.0f, 0.0f}, {0.5f, 0.0f}, {10.0f, 0.0f}, {0.5f, 0.0f}, {10.0f, 0.0f}, {0.5f, 0.0f}}};
    LoadWith({geometric, linear, halving});

    s_Expiries = 0;
    Spawn(950);
    ParticleSlot* p = Newest();
    Update();
    EXPECT_FALSE(Alive(p));
    EXPECT_EQ(s_Expiries, 1);

    s_Expiries = 0;
    Spawn(951);
    p = Newest();
    for (int32_t i = 0; i < 3; ++i) Update();
    EXPECT_TRUE(Alive(p));
    EXPECT_LT(p->size[0], 0.0f);
    EXPECT_EQ(s_Expiries, 0);

    // Frame lengths of 1, 0.39 and 1.875 ticks give different growth steps. Each must leave every
    // size component at or above 0 through four updates.
    for (float ticks : {1.0f, 0.39f, 1.875f}) {
        ParticlesRemoveAll(P());
        Spawn(952);
        p = Newest();
        for (int32_t i = 0; i < 4; ++i) {
            Update(ticks);
            for (float s : p->size) EXPECT_GE(s, 0.0f) << ticks;
        }
    }
}

TEST_F(Particles, PathFillSpawnsBetweenItsPositionsAndFillersNeverFill)
{
    // Moving at 150 along x with pathFill 2, each update of the leader places two filler particles
    // evenly between its old and new positions.
    datagen::EffectLayerSpec trail = Layer(960);
    trail.launchSpeed = {150.0f, 0.0f};
    trail.direction = {{{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
    trail.pathFill = 2;
    LoadWith({trail});
    g_LevelBoundingBox[1] = -1000.0f;
    Spawn(960, 50.0f, 20.0f, SIM_Z);
    ParticleSlot* p = Newest();
    const float from = p->header.position[0];
    Update();
    const float to = p->header.position[0];
    ASSERT_GT(to, from);
    // One leader plus two fillers makes 3. The fillers sit at 1/3 and 2/3 of the way, checked
    // within 0.01.
    ASSERT_EQ(Live(), 3);
    std::vector<float> xs;
    for (ParticleSlot& s : P()->slots)
        if (Alive(&s) && &s != p) {
            EXPECT_TRUE(s.flags & PARTICLE_PATH_FILLER);
            xs.push_back(s.header.position[0]);
        }
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], from + (to - from) / 3.0f, 0.01f);
    EXPECT_NEAR(xs[1], from + (to - from) * 2.0f / 3.0f, 0.01f);
    Update();
    // The next update adds only the leader's two new fillers, making 5. Fillers carry
    // PARTICLE_PATH_FILLER and do not fill in turn.
    EXPECT_EQ(Live(), 5) << "only the leader fills";
}

// ---- Handles and repeatability ---------------------------------------------------------------------
TEST_F(Particles, EffectHandlesAreReleasedToStateOne)
{
    EffectHandles h;
    // Fills the struct with a non-zero byte pattern, so Reset must itself set every field the
    // release then reads.
    std::memset(&h, 0xAB, sizeof h);
    EffectHandlesReset(&h);
    EffectHandlesRelease(&h);
    EXPECT_EQ(h.state, 1u);
    for (CacheBlock* b : h.handles) EXPECT_EQ(b, nullptr);
}

TEST_F(Particles, OneSeedGivesIdenticalSlotsAfterThreeHundredTicks)
{
    // Runs the sample effects twice from seed 777. It spawns effect 650 every 20 ticks and
    // alternates 1.875- and 0.39-tick frames, then compares every slot's flags, position and age.
    std::vector<datagen::EffectLayerSpec> layers = datagen::SampleEffectLayers();
    auto run = [&](std::vector<float>* out) {
        // Each run reloads the level, so the second run starts from the same pool and table as the
        // first.
        LoadWith(layers);
        g_RandomState = 777;
        for (int32_t t = 0; t < 300; ++t) {
            if (t % 20 == 0) Spawn(650, 60.0f, 30.0f, SIM_Z);
            Update(t % 3 == 0 ? 1.875f : 0.39f);
        }
        for (const ParticleSlot& s : P()->slots) {
            out->push_back(static_cast<float>(s.flags));
            out->insert(out->end(), s.header.position, s.header.position + 3);
            out->push_back(s.age);
        }
    };
    std::vector<float> a;
    std::vector<float> b;
    run(&a);
    run(&b);
    EXPECT_EQ(a, b);
}

// ---- Splash, trails, handler order and stuck particles -------------------------------------------
TEST_F(Particles, Effect252SplashesOnceWhateverItsLayers)
{
    // Effect 252 has three layers, but one spawn damages the player's body once for 25 × 256.
    // Effect 253 deals none, and a paused spawn makes nothing and deals nothing.
    LoadWith({Layer(252), Layer(252), Layer(252), Layer(253)});
    ActorRecord* body = &g_Players.players[0].body;
    const auto saved = body->ai.TakeDamage;
    // SimRecordHit collects each hit in SimHits, and the saved handler is put back at the end.
    body->ai.TakeDamage = SimRecordHit;
    const float* at = body->header.position;
    struct Case {
        int32_t id;
        int32_t paused;
        int32_t made;
        size_t hits;
    } cases[] = {{252, 0, 3, 1}, {253, 0, 1, 0}, {252, 1, 0, 0}};
    for (const Case& c : cases) {
        ParticlesRemoveAll(P());
        SimHits().clear();
        g_GameState.paused = c.paused;
        EXPECT_EQ(Spawn(c.id, at[0], at[1], at[2]), c.made) << c.id;
        g_GameState.paused = 0;
        ASSERT_EQ(SimHits().size(), c.hits) << c.id << " paused " << c.paused;
        if (c.hits) {
            EXPECT_EQ(SimHits()[0].damage.Amount, 25 * 256);
        }
    }
    body->ai.TakeDamage = saved;
}

// One CheckBloodColor call, recording the texture checked and the mark given.
struct TextureMark {
    int32_t texture;
    int32_t mark;
};
std::vector<TextureMark>& TextureMarks()
{
    static std::vector<TextureMark> marks;
    return marks;
}

// A blood trail's texture is marked 2 only when the setting is 2. Every other case is marked 1,
// and the trail texture is checked exactly once per spawn.
TEST_F(Particles, ATrailIsMarkedAsBloodOnlyForBloodUnderSettingTwo)
{
    constexpr int16_t TRAIL_TEXTURE = 7;
    datagen::EffectLayerSpec blood = Layer(960);
    blood.flags = EFFECT_BLOOD;
    blood.trailType = 0;
    datagen::EffectLayerSpec plain = Layer(961);
    plain.trailType = 0;
    LoadWith({blood, plain});
    datagen::SwooshRecord swoosh;
    swoosh.textureSet = TRAIL_TEXTURE;
    swoosh.vertices.resize(2);
    // Static so the captureless hook lambda can return a view of it. The bytes must stay alive
    // while particles read the record.
    static datagen::Bytes record;
    record = datagen::SwooshRecordBytes(swoosh);
    const auto savedHook = g_RenderHooks.particleSwooshRecord;
    g_RenderHooks.particleSwooshRecord = [](int32_t) {
        return ByteView{record.data(), static_cast<uint32_t>(record.size())};
    };
    const auto savedCheck = g_GfxDll.CheckBloodColor;
    g_GfxDll.CheckBloodColor = [](int32_t texture, int32_t mark) { TextureMarks().push_back({texture, mark}); };

    struct Case {
        int32_t id;
        uint8_t setting;
        int32_t mark;
    } cases[] = {{960, 2, 2}, {960, 1, 1}, {961, 2, 1}, {961, 1, 1}};
    for (const Case& c : cases) {
        ParticlesRemoveAll(P());
        TextureMarks().clear();
        g_GameState.settings.bloodColour = c.setting;
        ASSERT_EQ(Spawn(c.id, 100, 20, SIM_Z, nullptr, PARTICLE_SPAWN_BLOOD), 1);
        EXPECT_EQ(Newest()->trail.trailCount, 1);
        int32_t trailMarks = 0;
        for (const TextureMark& m : TextureMarks()) {
            EXPECT_EQ(m.mark, c.mark) << c.id << " setting " << int(c.setting) << " texture " << m.texture;
            trailMarks += m.texture == TRAIL_TEXTURE;
        }
        EXPECT_EQ(trailMarks, 1) << "the trail's texture is checked once";
    }
    ParticlesRemoveAll(P());
    g_GfxDll.CheckBloodColor = savedCheck;
    g_RenderHooks.particleSwooshRecord = savedHook;
    g_GameState.settings.bloodColour = 1;
}

std::vector<std::string>& Handlers()
{
    static std::vector<std::string> handlers;
    return handlers;
}

// Records the order in which contact handlers run for one long move that meets two surfaces. Each
// run starts with "events", and the layer flags can leave out the wall or floor handler.
TEST_F(Particles, ContactHandlersRunLiquidThenWallThenObjectThenFloor)
{
    // Long moves (80 units in a 1.875-tick frame), each meeting two surfaces (a move counts two
    // contacts): toward the strip's near wall across the liquid's surface into the wall, and
    // under it into the wall and down to the floor; and down into the side of the player's body
    // standing on the floor, along it and on down to the floor.
    struct Case {
        const char* name;
        float at[3];
        float direction[3];
        std::vector<std::string> handlers;
        uint32_t flags = 0;
    };
    // A marker x value: a case whose x equals it is moved, below, to 5 units beyond the body's
    // side.
    const float side = 5.0f;   // from the body's side, set below
    const Case cases[] = {
        {"surface and wall", {SimGroupX(SIM_GROUP_LIQUID) + 10.0f, SIM_LIQUID_SURFACE + 10.0f, 30.0f}, {0, -1, -1},
         {"events", "liquid", "wall"}},
        {"wall and floor", {SimGroupX(SIM_GROUP_LIQUID) + 10.0f, 20.0f, 30.0f}, {0, -1, -3}, {"events", "wall", "floor"}},
        {"object and floor", {side, 20.0f, SIM_Z}, {-1, -1, 0}, {"events", "object", "floor"}},
        // The effect's no-wall-items and no-floor-items flags leave those handlers out.
        {"no wall items", {SimGroupX(SIM_GROUP_LIQUID) + 10.0f, 20.0f, 30.0f}, {0, -1, -3}, {"events", "floor"},
         EFFECT_NO_WALL_ITEMS},
        {"no floor items", {SimGroupX(SIM_GROUP_LIQUID) + 10.0f, 20.0f, 30.0f}, {0, -1, -3}, {"events", "wall"},
         EFFECT_NO_FLOOR_ITEMS},
    };
    // The case count makes the effect ids 970 to 974, one layer per case with its direction and
    // flags.
    constexpr int32_t CASES = static_cast<int32_t>(std::size(cases));
    std::vector<datagen::EffectLayerSpec> layers;
    for (int32_t i = 0; i < CASES; ++i) {
        datagen::EffectLayerSpec shot = Layer(970 + i);
        shot.launchSpeed = {640.0f, 0.0f};   // units per second
        for (int32_t a = 0; a < 3; ++a) shot.direction[static_cast<size_t>(a)] = {cases[i].direction[a], 0.0f};
        shot.wallResponse = RESPONSE_SLIDE;
        shot.floorResponse = RESPONSE_SLIDE;
        shot.objectResponse = RESPONSE_SLIDE;
        shot.flags = cases[i].flags;
        layers.push_back(shot);
    }
    LoadWith(layers);
    // The body is among the frame's drawn actors, which particles meet by their boxes.
    ActorRecord* body = &g_Players.players[0].body;
    ASSERT_TRUE(body->flags & ACTOR_PLAYER_BODY);
    // DrawOnly makes the body the frame's only drawn actor, so the "object" contact can only come
    // from it.
    DrawOnly(body);
    ParticleHandlerWatch([](const char* name) { Handlers().push_back(name); });
    for (int32_t i = 0; i < CASES; ++i) {
        const Case& c = cases[i];
        ParticlesRemoveAll(P());
        Handlers().clear();
        float at[3] = {c.at[0], c.at[1], c.at[2]};
        if (at[0] == side) at[0] += body->header.position[0] + ObjectRadius(&body->header);
        // Each spawn is given its start region, which the assertion requires to exist at that
        // point.
        CollisionRegion* region = FindRegionAtPoint(&g_WorldState, at);
        ASSERT_NE(region, nullptr) << c.name;
        ASSERT_EQ(ParticleSpawnEffect(P(), {.effectId = 970 + i, .position = {at[0], at[1], at[2]}, .region = region}),
                  1);
        Update(1.875f);
        EXPECT_EQ(Handlers(), c.handlers) << c.name;
    }
    ParticleHandlerWatch(nullptr);
}

// PARTICLE_STUCK_OBJECT makes effect 86 take its target's position and region. Effect 500 keeps
// its own place. Both report their velocity as the direction.
TEST_F(Particles, StuckParticlesTakeTheirObjectsPlaceOnlyForTheStickingTypes)
{
    LoadWith({Layer(86), Layer(500)});
    ActorRecord* body = &g_Players.players[0].body;
    // With no pose, effect 86 follows the object's own position, not a model node.
    ASSERT_EQ(body->pose, nullptr) << "the fixture's body has no posed model nodes";
    for (int32_t id : {86, 500}) {
        ASSERT_EQ(Spawn(id, 100, 20, SIM_Z), 1);
        ParticleSlot* p = Newest();
        p->flags |= PARTICLE_STUCK_OBJECT;
        p->target = &body->header;
        p->velocity[0] = 3.0f;
        float at[3];
        float d[3];
        ParticleCurrentPosition(p, at, d);
        if (id == 86) {
            EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>(body->header.position, body->header.position + 3));
            EXPECT_EQ(p->header.region, body->header.region);
        } else {
            EXPECT_EQ(at[0], 100.0f) << "other types stay where they are";
        }
        EXPECT_EQ(d[0], 3.0f);
    }
}

// For a stuck arrow with a posed target, its quiver field picks a model node. Node 1 is placed by
// bone 2 and node 0 by bone 0. An unknown node (5) or -1 falls back to the object's position.
TEST_F(Particles, AnArrowInAModelNodeFollowsThatNodesBone)
{
    // A creature of three bones whose node 1 is placed by bone 2.
    datagen::CartridgeSpec spec = SimCartridge({Place(T_CREATURE_A, 100.0f, SIM_Z)});
    const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
    datagen::NodeBoxSpec node0;
    datagen::NodeBoxSpec node1;
    node1.bone = 2;
    spec.objectTypes[T_CREATURE_A].objectIndex = datagen::AnimObjectIndex(box, T_CREATURE_A, 1.0f, {1}, 3, {node0, node1});
    spec.particleEffects = {Layer(86)};
    LoadSim(spec);
    const float levelBox[6] = {-1000.0f, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 1000.0f};
    std::memcpy(g_LevelBoundingBox, levelBox, sizeof levelBox);
    ActorRecord* creature = Placed(0);
    // Steps and builds a pose so creature->pose holds one matrix per bone.
    Step(2);
    ActorNewFrame(creature);
    ASSERT_EQ(ActorBuildPose(creature, 1), 1);
    ASSERT_NE(creature->pose, nullptr);
    // The still pose keeps every bone at the actor's place: turn and move bone 2 so that the
    // node, not the object, decides where the arrow is.
    float* bone2 = creature->pose + 2 * MATRIX_FLOATS;
    MatRotationX(bone2, 0.5f);
    bone2[12] = 90.0f;
    bone2[13] = 31.0f;
    bone2[14] = 12.0f;

    ASSERT_EQ(Spawn(86), 1);
    ParticleSlot* p = Newest();
    p->flags |= PARTICLE_STUCK_OBJECT;
    p->target = &creature->header;
    const float local[3] = {1.0f, 2.0f, 3.0f};
    std::memcpy(p->localPosition, local, sizeof local);
    const float along[3] = {0.0f, 0.0f, 1.0f};
    std::memcpy(p->velocity, along, sizeof along);
    struct Case {
        int8_t node;
        int32_t bone;            // -1: the object's position
    } cases[] = {{1, 2}, {0, 0}, {5, -1}, {-1, -1}};
    // The creature's model info is read and released here, leaving no reference. The loop checks
    // that each position lookup gives back whatever reference it takes.
    CacheBlock* info = ActorReadModelInfo(creature);
    ASSERT_NE(info, nullptr);
    CacheRelease(info);
    ASSERT_FALSE(CacheBlockIsReferenced(info));
    for (const Case& c : cases) {
        p->quiver = c.node;
        float at[3];
        float d[3];
        ParticleCurrentPosition(p, at, d);
        float want[3];
        float wantD[3] = {0.0f, 0.0f, 1.0f};
        // The expected point is the local offset put through the bone. The direction is {0, 0, 1}
        // turned by the bone, or left as it is when the object's position is used.
        if (c.bone >= 0) {
            MatTransformPoint(creature->pose + c.bone * MATRIX_FLOATS, local, want);
            MatRotateVector(creature->pose + c.bone * MATRIX_FLOATS, along, wantD);
        } else {
            std::memcpy(want, creature->header.position, sizeof want);
        }
        for (int32_t a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(at[a], want[a]) << "node " << int(c.node) << " axis " << a;
            EXPECT_FLOAT_EQ(p->header.position[a], want[a]) << "written back";
            EXPECT_FLOAT_EQ(d[a], wantD[a]) << "node " << int(c.node) << " axis " << a;
        }
        EXPECT_EQ(p->header.region, creature->header.region);
        EXPECT_FALSE(CacheBlockIsReferenced(info)) << "the model info is given back";
    }
}

// ---- Network games -------------------------------------------------------------------------------
class NetParticles : public Particles {
public:
    // Network-game fixture: a session is open for every test, and TearDown clears each switch and
    // player link the tests set.
    void SetUp() override
    {
        Particles::SetUp();
        g_NetSessionOpen = 1;
    }

    void TearDown() override
    {
        g_NetSessionOpen = 0;
        g_NetDamageSwitchA = 0;
        g_NetDamageSwitchB = 0;
        g_ParticleShortBlood = 0;
        for (float& v : g_ParticleKeptImpulse) v = 0.0f;
        for (PlayerRecord* pl : {&g_Players.players[0], &g_Players.players[1]}) pl->netPlayer = nullptr;
        Particles::TearDown();
    }

    static datagen::EffectLayerSpec Damaging(int32_t id)
    {
        datagen::EffectLayerSpec l = Layer(id);
        // Impact entry 4's event 2 makes a layer count as damaging for the shot's network bits.
        l.impact[4].event = 2;   // area damage: a damaging hit event
        return l;
    }

    // Player 0 is this machine's; player 1 a remote one (its body only, not in play).
    void MakePlayers()
    {
        for (int32_t i = 0; i < 2; ++i) {
            PlayerRecord* pl = &g_Players.players[i];
            pl->netPlayer = &netPlayers_[i];
            pl->body.header.objectClass = OBJECT_ACTOR;
            pl->body.flags |= ACTOR_PLAYER;
            pl->body.ai.Owner = pl;
        }
        netPlayers_[1].flags |= NETP_REMOTE;
    }
    static ObjectHeader* Body(int32_t i) { return &g_Players.players[i].body.header; }

private:
    NetPlayer netPlayers_[2] = {};
};

TEST_F(NetParticles, ShotsTakeTheirNetworkBitsByShooterKindAndDamage)
{
    LoadWith({Damaging(11), Damaging(12), Damaging(13), Damaging(14), Damaging(500), Layer(501)});
    MakePlayers();
    struct Case {
        int32_t id;
        int32_t shooter;        // player 0 local, 1 remote
        bool atLocalBody;
        // Expected netBits masks depend on effect id, shooter (local or remote), whether the layer
        // is damaging, and whether the target is the local body.
        uint8_t bits;
    } cases[] = {
        {500, 0, false, 0x4 | 0x20},
        {11, 0, false, 0x20},
        {501, 0, false, 0x4},
        {500, 1, false, 0x40 | 0x20 | 0x1},
        {13, 1, false, 0x40 | 0x20 | 0x2 | 0x10},
        {14, 1, false, 0x40 | 0x20 | 0x1 | 0x2},
        {12, 1, false, 0x40 | 0x20},
        {501, 1, false, 0x40},
        {11, 1, true, 0x40 | 0x20 | 0x4},
        {11, 1, false, 0x40 | 0x20},
    };
    for (const Case& c : cases) {
        ParticlesRemoveAll(P());
        ASSERT_EQ(Spawn(c.id, 100, 20, SIM_Z, Body(c.shooter), 0, nullptr, nullptr, c.atLocalBody ? Body(0) : nullptr),
                  1);
        ParticleSlot* p = Newest();
        EXPECT_EQ(p->netBits, c.bits) << c.id << " shooter " << c.shooter;
        EXPECT_EQ(p->shooter, g_Players.players[c.shooter].netPlayer);
        EXPECT_FALSE(p->flags & PARTICLE_REMOTE_DAMAGE);
        // Every shot keeps its spawn point as startPosition. Proximity-tracked shots also start
        // with no tracked players and 0xFFFF, the largest 16-bit value, as each closest distance.
        EXPECT_EQ(std::vector<float>(p->startPosition, p->startPosition + 3),
                  std::vector<float>(p->header.position, p->header.position + 3));
        if (c.bits & PARTICLE_NET_PROXIMITY) {
            for (int32_t i = 0; i < PARTICLE_TRACKED_PLAYERS; ++i) {
                EXPECT_EQ(p->trackedPlayers[i], nullptr);
                EXPECT_EQ(p->closestDistance[i], 0xFFFF);
            }
        }
    }
    // A remote owner-decided shot parks when it ends.
    ParticlesRemoveAll(P());
    ASSERT_EQ(Spawn(500, 100, 20, SIM_Z, Body(1)), 1);
    const int32_t parked = P()->parkedList.count;
    ParticleRemove(P(), Newest());
    EXPECT_EQ(P()->parkedList.count, parked + 1);

    // The damage switches mark damaging shots only with the first on and the second off.
    struct SwitchCase {
        int32_t a, b, id;
        bool marked;
    } switches[] = {{1, 0, 500, true}, {1, 0, 501, false}, {1, 1, 500, false}, {0, 0, 500, false}};
    for (const SwitchCase& sc : switches) {
        g_NetDamageSwitchA = sc.a;
        g_NetDamageSwitchB = sc.b;
        ASSERT_EQ(Spawn(sc.id, 100, 20, SIM_Z, Body(0)), 1);
        EXPECT_EQ((Newest()->flags & PARTICLE_REMOTE_DAMAGE) != 0, sc.marked) << sc.a << sc.b << " " << sc.id;
    }

    // Outside a network game nobody is a shooter and no bit is set.
    g_NetSessionOpen = 0;
    ASSERT_EQ(Spawn(500, 100, 20, SIM_Z, Body(1)), 1);
    EXPECT_EQ(Newest()->netBits, 0);
    EXPECT_EQ(Newest()->shooter, nullptr);
    EXPECT_FALSE(Newest()->flags & PARTICLE_REMOTE_DAMAGE);
}

// Under g_ParticleShortBlood, blood particles live 3 ticks, lose gravity, get drag 0.3 and launch
// at a quarter speed (8 → 2). Effect 415's pieces launch from the kept impulse instead of their
// record.
TEST_F(NetParticles, ShortBloodAndImpulsePieces)
{
    datagen::EffectLayerSpec blood = Layer(902);
    blood.flags = EFFECT_BLOOD;
    blood.launchSpeed = {8.0f, 0.0f};
    blood.gravity = {-2.0f, 0.0f};
    datagen::EffectLayerSpec dust = Layer(903);
    dust.launchSpeed = {8.0f, 0.0f};
    datagen::EffectLayerSpec pieces = Layer(415);
    pieces.count = 5;
    pieces.launchSpeed = {8.0f, 0.0f};
    datagen::EffectLayerSpec fewer = Layer(415);
    fewer.count = 4;
    fewer.launchSpeed = {8.0f, 0.0f};
    // The chance-0 layer of 415 adds nothing, so exactly the five pieces are made.
    fewer.chance = 0;
    LoadWith({blood, dust, pieces, fewer});

    // Under the short-blood switch, blood lives 3 ticks, floats, drags and slows to a quarter.
    g_ParticleShortBlood = 1;
    ASSERT_EQ(Spawn(902, 100, 20, SIM_Z, nullptr, PARTICLE_SPAWN_BLOOD), 1);
    ParticleSlot* p = Newest();
    EXPECT_EQ(p->lifetime, 3);
    EXPECT_TRUE(p->netBits & PARTICLE_NET_SHORT_BLOOD);
    EXPECT_EQ(p->movement.gravity, 0.0f);
    EXPECT_FLOAT_EQ(p->movement.liquidDrag, 0.3f);
    EXPECT_FLOAT_EQ(std::sqrt(p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                              p->velocity[2] * p->velocity[2]),
                    2.0f);
    ASSERT_EQ(Spawn(903), 1);
    EXPECT_EQ(Newest()->lifetime, 100) << "only blood";
    g_ParticleShortBlood = 0;
    ASSERT_EQ(Spawn(902, 100, 20, SIM_Z, nullptr, PARTICLE_SPAWN_BLOOD), 1);
    EXPECT_EQ(Newest()->lifetime, 100);
    EXPECT_LT(Newest()->movement.gravity, 0.0f);

    // Five pieces of effect 415 fly from 0.4 x the kept impulse, each jittered by up to 2000.
    ParticlesRemoveAll(P());
    g_ParticleKeptImpulse[0] = 10000.0f;
    g_ParticleKeptImpulse[1] = -5000.0f;
    // 0.4 of (10000, -5000) is (4000, -2000). A jitter of ±2000 gives x in [2000, 6000], y in
    // [-4000, 0] and z in [-2000, 2000]. At least two distinct x values show the jitter varies.
    ASSERT_EQ(Spawn(415), 5);
    std::set<float> xs;
    for (ParticleSlot* s = Newest(); s; s = static_cast<ParticleSlot*>(s->links.next)) {
        EXPECT_GE(s->velocity[0], 2000.0f);
        EXPECT_LE(s->velocity[0], 6000.0f);
        EXPECT_GE(s->velocity[1], -4000.0f);
        EXPECT_LE(s->velocity[1], 0.0f);
        EXPECT_GE(s->velocity[2], -2000.0f);
        EXPECT_LE(s->velocity[2], 2000.0f);
        xs.insert(s->velocity[0]);
    }
    EXPECT_GT(xs.size(), 1u);
    // Outside a network game they launch as the record says.
    ParticlesRemoveAll(P());
    g_NetSessionOpen = 0;
    ASSERT_EQ(Spawn(415), 5);
    EXPECT_FLOAT_EQ(Newest()->velocity[1], 8.0f);
}

// With EFFECT_SPAWNER_FRAME, the local player's particle is carried at its offset. The remote
// player's is not carried, and is placed at the spawn plus twice that offset.
TEST_F(NetParticles, ARemoteShootersPlayerCarriesNothingAndTakesTheOffsetTwice)
{
    datagen::EffectLayerSpec flash = Layer(520);
    flash.flags = EFFECT_SPAWNER_FRAME;
    flash.offset = {{{10.0f, 0.0f}, {4.0f, 0.0f}, {2.0f, 0.0f}}};
    LoadWith({flash});
    MakePlayers();
    const float spawn[3] = {100.0f, 20.0f, SIM_Z};
    ASSERT_EQ(ParticleSpawnEffect(P(), {.source = Body(0),
                                            .owner = Body(0),
                                            .effectId = 520,
                                            .position = {spawn[0], spawn[1], spawn[2]}}),
              1);
    const ParticleSlot* local = Newest();
    EXPECT_TRUE(local->flags & PARTICLE_CARRIED);
    const std::vector<float> offset(local->localPosition, local->localPosition + 3);
    ASSERT_NE(offset, std::vector<float>(3, 0.0f));
    ASSERT_EQ(ParticleSpawnEffect(P(), {.source = Body(1),
                                            .owner = Body(1),
                                            .effectId = 520,
                                            .position = {spawn[0], spawn[1], spawn[2]}}),
              1);
    const ParticleSlot* remote = Newest();
    EXPECT_FALSE(remote->flags & PARTICLE_CARRIED);
    for (int32_t a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(remote->header.position[a], spawn[a] + 2.0f * offset[a]) << a;
}

// One network update clears the hit scratch's projectile type and event kind, resets g_FixedDamage
// to -1, and records player 0 as approached. Without a session only the fixed damage is reset.
TEST_F(NetParticles, EachMoveClearsTheHitScratchAndFixedDamageAndTracksApproaches)
{
    datagen::EffectLayerSpec tracked = Damaging(13);
    tracked.launchSpeed = {5.0f, 0.0f};
    LoadWith({tracked});
    MakePlayers();
    ASSERT_EQ(Spawn(13, 100, 20, SIM_Z, Body(1)), 1);
    ParticleSlot* p = Newest();
    ASSERT_TRUE(p->netBits & PARTICLE_NET_PROXIMITY);
    g_NetHitScratch.projectileType = 13;
    g_NetHitScratch.eventKind = 2;
    g_FixedDamage = 7;
    StandInClear();
    Update();
    EXPECT_EQ(g_NetHitScratch.projectileType, 0);
    EXPECT_EQ(g_NetHitScratch.eventKind, 0);
    EXPECT_EQ(g_FixedDamage, -1);
    EXPECT_TRUE(p->netBits & PARTICLE_NET_TRACKED);
    ASSERT_EQ(p->trackedPlayers[0], &g_Players.players[0]);
    const float* a = Body(0)->position;
    const float* b = p->header.position;
    // The expected closest distance is the squared distance divided by 16, capped at 65534. For
    // example 40 units apart gives 1600 / 16 = 100.
    const float d = ((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) / 16.0f;
    EXPECT_EQ(p->closestDistance[0], static_cast<uint16_t>(std::min(d, 65534.0f)));

    // Outside a network game the fixed damage still goes, the scratch is left alone.
    g_NetSessionOpen = 0;
    g_NetHitScratch.eventKind = 2;
    g_FixedDamage = 7;
    Update();
    EXPECT_EQ(g_FixedDamage, -1);
    EXPECT_EQ(g_NetHitScratch.eventKind, 2);
    NetHitScratchClear();
}

// Release frees a set handle once, nulls it and leaves state 1. A second release finds nothing to
// free.
TEST_F(Particles, EffectHandleReleaseFreesASetHandleOnce)
{
    EffectHandles h;
    EffectHandlesReset(&h);
    // A fresh cache block starts referenced. Putting it in slot 3 gives the release one handle to
    // free.
    CacheBlock* block = CacheAlloc(64, 0, "effect handle test");
    ASSERT_NE(block, nullptr);
    h.handles[3] = block;
    EXPECT_TRUE(CacheBlockIsReferenced(block));
    EffectHandlesRelease(&h);
    EXPECT_FALSE(CacheBlockIsReferenced(block));
    EXPECT_EQ(h.handles[3], nullptr);
    EffectHandlesRelease(&h);   // nothing left to free a second time
    EXPECT_EQ(h.state, 1u);
}

} // namespace
