// destructibles_test.cpp -- destructible objects: which hits count, breaking once either way,
// the drops, a reload, and the network rules.
#include "multiplayer/networld.h"
#include "multiplayer/netsettings.h"
#include "actors/particles.h"
#include "object_world.h"
#include "support/quiet_sound_engine.h"

namespace {

constexpr int16_t CRATE_ID = 1660;
constexpr int32_t BREAK_SOUND = 42;
constexpr int32_t BREAK_EFFECT = 77;

// Builds a destructible crate type with 10 health whose flags pick what breaks it. In the cases
// below, 0x1 means ordinary hits, 0x2 means blasts, and 0x41 breaks into state 2 instead of 1.
// Both ways get the same broken animation and drops. Passing quiet leaves out the sound and effect
// words for both ways.
ObjectTypeSpec Crate(uint32_t flags, int32_t brokenAnim = 21300, uint32_t drops = 0x1, bool quiet = false)
{
    datagen::TypeAttributesBuilder a(CLASS_DESTRUCTIBLE);
    a.ClassFlags(flags).Health(10);
    a.Word(datagen::DESTRUCTIBLE_ANIM_BROKEN, static_cast<uint32_t>(brokenAnim));
    a.Word(datagen::DESTRUCTIBLE_ANIM_BROKEN + datagen::DESTRUCTIBLE_SECOND_WAY, static_cast<uint32_t>(brokenAnim));
    for (int32_t way = 0; way < 2; ++way) {
        // Way 0 writes its words at offset 0 and way 1 at DESTRUCTIBLE_SECOND_WAY, so one call
        // fills both ways' sound, effect and drop slots.
        const int32_t at = way * datagen::DESTRUCTIBLE_SECOND_WAY;
        if (!quiet) a.Word(datagen::DESTRUCTIBLE_SOUND + at, BREAK_SOUND).Word(datagen::DESTRUCTIBLE_EFFECT + at, BREAK_EFFECT);
        a.Word(datagen::DESTRUCTIBLE_DROPS + at, drops);
    }
    return {CRATE_ID, a, datagen::kDestructibleModelKeys};
}

// Counts the linked list of active simple instances, which is how these tests count the drops a
// break has spawned.
int32_t ActiveSimples()
{
    int32_t n = 0;
    for (SimpleInstance* s = g_WorldState.simples.activeHead; s; s = s->next) ++n;
    return n;
}

class Destructibles : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ParticleSpawnWatch([](int32_t id) { StandInNote("ParticleSpawnEffect", id); });
        datagen::SoundProgramWriter sounds;
        datagen::SoundProgramDesc effect;
        // Gives BREAK_SOUND a one-layer program so the quiet engine can play it and
        // QuietSoundPlays can count it.
        effect.effectId = BREAK_SOUND;
        effect.name = "crate";
        effect.layers.resize(1);
        sounds.programs.push_back(effect);
        StartQuietSoundEngine(sounds);
    }

    // Points are scaled by 256, so the crate's health of 10 is 2560 internally and a 4-point hit
    // leaves 6 * 256. The source stays null unless a test passes a damage source, as the network
    // case does.
    static int32_t Hit(ActorRecord* a, int32_t points, uint32_t kinds, ObjectHeader* source = nullptr)
    {
        DamageRecord d;
        return ActorDeliverDamage(a, &a->ai, DamageRecordFill(&d, source, points * 256, 0.0f, kinds, nullptr));
    }
};

TEST_F(Destructibles, OnlyTheHitsItsFlagsNameBreakIt)
{
    struct Case {
        uint32_t flags;
        uint32_t kinds;
        int32_t state;
    } cases[] = {
        {0x0, HIT_ORDINARY, 0}, {0x0, HIT_BLAST, 0},     {0x1, HIT_ORDINARY, 1}, {0x1, HIT_BLAST, 0},
        {0x2, HIT_ORDINARY, 0}, {0x2, HIT_BLAST, 1},     {0x41, HIT_ORDINARY, 2},
    };
    std::vector<ObjectTypeSpec> types;
    std::vector<PlacedObject> placed;
    for (size_t i = 0; i < std::size(cases); ++i) {
        types.push_back(Crate(cases[i].flags));
        // Crate i uses type i and stands 20 units further along than the last, from 30, so no two
        // crates share a place.
        placed.push_back({static_cast<int32_t>(i), 30.0f + 20.0f * static_cast<float>(i), SIM_Z});
    }
    LoadObjects(types, placed);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Hit(Placed(static_cast<int32_t>(i)), 50, cases[i].kinds);
        EXPECT_EQ(Placed(static_cast<int32_t>(i))->ai.State, cases[i].state);
    }
    // Crate 0 has flags 0, so no hit breaks it, yet an event does and sets its bit.
    React(Placed(0), 1);
    EXPECT_EQ(Placed(0)->ai.State, 1) << "an event breaks what hits cannot";
    EXPECT_EQ(Bit(Placed(0)), 1);
}

TEST_F(Destructibles, BreakingOnceDropsSoundsAndShowsOnce)
{
    LoadObjects({Crate(0x1), Crate(0x41)}, {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}});
    ActorRecord* crate = Placed(0);
    EXPECT_EQ(crate->ai.AnimKey, 21300);
    EXPECT_TRUE(crate->flags & ACTOR_COLLIDES);
    const int32_t plays = QuietSoundPlays();
    StandInClear();
    Hit(crate, 4, HIT_ORDINARY);
    EXPECT_EQ(crate->ai.State, 0);
    EXPECT_EQ(crate->ai.Health, 6 * 256);
    // A 100-point hit on 6 points left clamps health at 0 rather than going negative.
    Hit(crate, 100, HIT_ORDINARY);
    EXPECT_EQ(crate->ai.Health, 0);
    EXPECT_EQ(crate->ai.State, 1);
    EXPECT_FALSE(crate->flags & ACTOR_COLLIDES);
    EXPECT_EQ(QuietSoundPlays(), plays + 1);
    EXPECT_EQ(StandInLastArgument("ParticleSpawnEffect", -1), BREAK_EFFECT);
    EXPECT_EQ(ActiveSimples(), 1);
    // Another hit on the broken crate, and leaving and re-entering state 1, must not spawn a
    // second drop.
    Hit(crate, 100, HIT_ORDINARY);
    ActorSetState(crate, &crate->ai, 0);
    ActorSetState(crate, &crate->ai, 1);
    EXPECT_EQ(ActiveSimples(), 1) << "the first way drops once";
    Hit(Placed(1), 100, HIT_ORDINARY);
    EXPECT_EQ(Placed(1)->ai.State, 2);
    EXPECT_EQ(ActiveSimples(), 2) << "the second way has its own drop";
    EXPECT_EQ(Bit(Placed(1)), 0);
}

TEST_F(Destructibles, AfterAReloadTheFirstWayStaysBrokenQuietly)
{
    LoadObjects({Crate(0x1), Crate(0x41)}, {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}});
    Hit(Placed(0), 100, HIT_ORDINARY);
    Hit(Placed(1), 100, HIT_ORDINARY);
    const int32_t plays = QuietSoundPlays();
    StandInClear();
    // After the reload the first-way crate is still broken, at its animation's end and out of
    // play, and nothing is replayed: no sound, effect or drop.
    Reload();
    EXPECT_EQ(Placed(0)->ai.State, 1);
    EXPECT_TRUE((Placed(0)->flags & ACTOR_START_AT_END) || Placed(0)->player.time >= Placed(0)->player.keyCount - 1);
    EXPECT_FALSE(Placed(0)->flags & ACTOR_IN_PLAY);
    EXPECT_EQ(Placed(1)->ai.State, 0) << "the second way leaves no mark";
    EXPECT_TRUE(Placed(1)->flags & ACTOR_COLLIDES);
    EXPECT_EQ(QuietSoundPlays(), plays);
    EXPECT_EQ(StandInCount("ParticleSpawnEffect"), 0);
    EXPECT_EQ(ActiveSimples(), 0);
}

TEST_F(Destructibles, ABrokenAnimationOfZeroHidesAtOnce)
{
    // A broken animation of 0 makes the crate hidden on the breaking hit itself.
    LoadObjects({Crate(0x1, 0)}, {{0, 40.0f, SIM_Z}});
    Hit(Placed(0), 100, HIT_ORDINARY);
    EXPECT_TRUE(Hidden(Placed(0)));
}

TEST_F(Destructibles, NetworkDropsFollowTheObjectsPlaceAndSkipMarkedHits)
{
    g_NetSessionOpen = 1;
    g_NetGame.pickupFlags = NET_PICKUP_HEALTH;   // the crate drops health
    std::array<float, 3> first{};
    for (uint32_t seed : {11u, 977u}) {
        SCOPED_TRACE(seed);
        if (seed != 11u) {
            // Rebuilds the fixture so the second seed starts from the same world as the first,
            // with the network settings set again.
            TearDown();
            SetUp();
            g_NetSessionOpen = 1;
            g_NetGame.pickupFlags = NET_PICKUP_HEALTH;
        }
        // Without a sound or an effect, only the drop draws random numbers.
        LoadObjects({Crate(0x1, 21300, 0x1, true)}, {{0, 40.0f, SIM_Z}});
        ASSERT_NE(WorldObjectEntryOf(&Placed(0)->header), nullptr);
        EXPECT_EQ(WorldObjectEntryOf(&Placed(0)->header)->kind, 7);
        // Each run starts from a different main random state, but the drop's velocity must match
        // across both seeds, and the state must be unchanged after the hit.
        g_RandomState = seed;
        Hit(Placed(0), 100, HIT_ORDINARY);
        EXPECT_EQ(g_RandomState, seed) << "the main random state is put back";
        EXPECT_EQ(WorldObjectEntryOf(&Placed(0)->header)->state, 1) << "the change waits to be sent";
        ASSERT_EQ(ActiveSimples(), 1);
        const SimpleInstance* item = g_WorldState.simples.activeHead;
        if (seed == 11u) first = {item->velocity[0], item->velocity[1], item->velocity[2]};
        else EXPECT_EQ(first, (std::array<float, 3>{item->velocity[0], item->velocity[1], item->velocity[2]}));
    }
    // A crate with sound and effect again, for the damage-source and broken-connection checks.
    LoadObjects({Crate(0x1)}, {{0, 40.0f, SIM_Z}});
    ParticleSlot particle{};
    particle.header.objectClass = OBJECT_PARTICLE;
    // A particle source marked as a network hit: its damage is ignored locally.
    particle.netBits = PARTICLE_NET_HIT;
    Hit(Placed(0), 100, HIT_ORDINARY, &particle.header);
    EXPECT_EQ(Placed(0)->ai.State, 0) << "a hit the network decided is not applied here";
    g_NetConnectionBroken = 1;
    Hit(Placed(0), 100, HIT_ORDINARY);
    g_NetConnectionBroken = 0;
    EXPECT_EQ(Placed(0)->ai.State, 0) << "nothing breaks while the connection is broken";
    Hit(Placed(0), 100, HIT_ORDINARY);
    EXPECT_EQ(Placed(0)->ai.State, 1);
}

} // namespace
