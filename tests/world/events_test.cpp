// events_test.cpp -- the event table (delivery, broadcasts, area damage, who may hurt whom, the
// attached effects), the level events (matching, link groups, the switch gate, routing to the
// class reactions, bad fields) and the frame-list queries (proximity triggers, splash damage).
#include <array>
#include <cstring>

#include "actors/particles.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "level_fixture.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "support/quiet_sound_engine.h"

namespace {

using namespace datagen;

// Hits received by actors whose damage routine is Record.
struct Hit {
    ActorRecord* victim;
    DamageRecord damage;
};

std::vector<Hit>& Hits()
{
    static std::vector<Hit> hits;
    return hits;
}

int32_t RecordHit(ActorRecord* object, ActorAI*, DamageRecord* damage)
{
    Hits().push_back({object, *damage});
    return 1;
}

int32_t HitsOf(const ActorRecord* a)
{
    int32_t n = 0;
    for (const Hit& h : Hits()) n += h.victim == a;
    return n;
}

// A state chain of ids 0..63 whose rows note each switch ("ActorSetState", the new state), so
// the tests see which states the reactions ask for.
void NoteSwitch(ActorRecord*, ActorAI* ai)
{
    StandInNote("ActorSetState", ai->State);
}

constexpr int32_t NOTED_STATES = 64;
constexpr std::array<StateEntry, NOTED_STATES + 1> NotingRows()
{
    std::array<StateEntry, NOTED_STATES + 1> rows{};
    for (int32_t i = 0; i < NOTED_STATES; ++i) rows[i] = StateEntry{i, NoteSwitch, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0};
    rows[NOTED_STATES].Id = STATE_END;
    return rows;
}
constexpr std::array<StateEntry, NOTED_STATES + 1> kNotingRows = NotingRows();
constexpr StateTable kNotingChain = {nullptr, kNotingRows.data()};

// A free-standing actor of a class with radius 25 and height 80 at a point.
struct TestActor {
    TypeAttributes attributes{};
    ActorRecord actor{};

    TestActor(int32_t objectClass, float x, float y, float z, int16_t typeId = 100)
    {
        attributes.objectClass = objectClass;
        attributes.flags = 0x13C;
        // Radius 25 and height 80 where each class keeps them.
        AttrSetFloat(&attributes, 24, 25.0f);
        AttrSetFloat(&attributes, 28, 80.0f);
        AttrSetFloat(&attributes, 40, 25.0f);
        AttrSetFloat(&attributes, 48, 80.0f);
        actor.header.objectClass = OBJECT_ACTOR;
        actor.header.attributes = &attributes;
        actor.header.position[0] = x;
        actor.header.position[1] = y;
        actor.header.position[2] = z;
        actor.typeId = typeId;
        actor.flags = ACTOR_IN_PLAY | ACTOR_ACTIVE | ACTOR_COLLIDES;
        actor.scale[0] = actor.scale[1] = actor.scale[2] = 1.0f;
        actor.ai.TakeDamage = RecordHit;
        actor.ai.StateChain = &kNotingChain;
        actor.ai.State = 0;
        actor.ai.Health = 100 << 8;
    }
    ObjectHeader* header() { return &actor.header; }
};

class EventsTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        ParticleSpawnWatch([](int32_t id) { StandInNote("ParticleSpawnEffect", id); });
        Hits().clear();
        g_GameState.paused = 0;
        g_GameState.settings.difficulty = 16;
        g_FixedDamage = -1;
        g_Views = ViewManager{};
        // Effects 12 and 42 have programs, so the events' plays are counted.
        datagen::SoundProgramWriter sounds;
        for (const int16_t id : {12, 42}) {
            datagen::SoundProgramDesc effect;
            effect.effectId = id;
            effect.name = "event sound";
            effect.layers.resize(1);
            sounds.programs.push_back(effect);
        }
        StartQuietSoundEngine(sounds);
    }

    void TearDown() override
    {
        g_Views = ViewManager{};
        LevelTest::TearDown();
    }

    // A running level whose actors are the rows given (after a player start).
    void LoadRows(const std::vector<InstanceRow>& rows, const std::vector<LinkSpec>& links = {})
    {
        CartridgeSpec cartridge = Spec();
        cartridge.intelligence.push_back(Record(6, 0, 10, 10));    // 7 device
        cartridge.intelligence.push_back(Record(10, 0, 10, 10));   // 8 switch
        cartridge.intelligence.push_back(Record(7, 0, 10, 10));    // 9 destructible
        cartridge.linkGroupTypes = {10, 20};
        cartridge.linkGroupCounters = {0, 2};
        std::vector<InstanceRow> all = {Row(T_PLAYER, 7, 0, 7)};
        all.insert(all.end(), rows.begin(), rows.end());
        cartridge.levels[0].animatedInstances = AnimatedInstancesEntry(all);
        cartridge.levels[0].links = LinksEntry(links, {});
        LoadGame(cartridge);
        ASSERT_EQ(g_WorldState.stage, STAGE_RUNNING);
        for (int32_t i = 0; i < g_WorldState.actorCount; ++i) g_WorldState.levelActors[i].ai.StateChain = &kNotingChain;
    }
};

// ---- Event table --------------------------------------------------------------------------------
TEST_F(EventsTest, ABroadcastSkipsItsSenderAndThePlayerWhoseWeaponSentIt)
{
    LoadRows({});
    WorldState& w = g_WorldState;
    TestActor a(CLASS_CREATURE, 0, 0, 0, 101);
    TestActor b(CLASS_CREATURE, 10, 0, 0, 102);
    PlayerRecord* player = PlayersFirst(&g_Players);
    player->body.ai.TakeDamage = RecordHit;
    w.ticked[0] = a.header();
    w.ticked[1] = b.header();
    w.tickedCount = 2;
    const float at[3] = {0.0f, 10.0f, 0.0f};
    const int32_t a1 = 10 << 16 | 2500;   // 10/256 points, radius 100
    EXPECT_EQ(EventDispatch(a.header(), nullptr, 3, -1, at, a1, 0), 0);
    EXPECT_EQ(HitsOf(&a.actor), 0);
    EXPECT_EQ(HitsOf(&b.actor), 1);
    Hits().clear();
    const float far[3] = {player->body.header.position[0], player->body.header.position[1] + 10.0f,
                          player->body.header.position[2]};
    EventDispatch(&player->weaponActor.header, nullptr, 3, -1, far, a1, 0);
    EXPECT_EQ(HitsOf(&player->body), 0);
    EventDispatch(a.header(), nullptr, 3, -1, far, a1, 0);
    EXPECT_EQ(HitsOf(&player->body), 1);
}

TEST_F(EventsTest, OnlyTheRegionEventsRunWhileLoadingAndFiveAndTenDoNothing)
{
    LoadRows({});
    WorldState& w = g_WorldState;
    TestActor a(CLASS_CREATURE, 0, 0, 0);
    const float at[3] = {7.0f, 0.0f, 7.0f};
    w.stage = STAGE_INSTANCES_CREATED;
    StandInClear();
    const int32_t plays = QuietSoundPlays();
    EXPECT_EQ(EventDispatch(a.header(), a.header(), 0, -1, at, 12, 0), STAGE_INSTANCES_CREATED);
    EXPECT_EQ(QuietSoundPlays(), plays);
    EXPECT_EQ(EventDispatch(a.header(), a.header(), 6, -1, at, 0, 0), 0);
    EXPECT_EQ(EventDispatch(a.header(), a.header(), 7, -1, at, 0, 0), 0);
    w.stage = STAGE_RUNNING;
    EXPECT_EQ(EventDispatch(a.header(), a.header(), 0, -1, at, 12, 0), 0);
    EXPECT_EQ(QuietSoundPlays(), plays + 1);
    EXPECT_EQ(QuietSoundLast(), 12);
    StandInClear();
    EXPECT_EQ(EventCall(a.header(), a.header(), 5, at, 1, 2), 0);
    EXPECT_EQ(EventCall(a.header(), a.header(), 10, at, 1, 2), 0);
    EXPECT_EQ(EventDispatch(a.header(), a.header(), 33, -1, at, 0, 0), STAGE_RUNNING);
    EXPECT_EQ(CountWorldReports("Event 33 ignored"), 1);
    EXPECT_TRUE(Hits().empty());
}

TEST_F(EventsTest, AreaDamageFallsOffOverRadiusPlusVictimRadius)
{
    LoadRows({});
    // Victim at the origin, 80 high, radius 25; blast radius 100 (2500 x 0.04): reach 125.
    struct Case {
        float point[3];
        int32_t expected;     // damage, -1 none
        float push;           // x velocity after the hit
    } cases[] = {
        {{0.0f, 40.0f, 0.0f}, 1000, 8.0624f},      // inside the span: d = 0, the whole damage
        {{0.0f, 142.5f, 0.0f}, 500, 8.0624f},      // clamped to the top (80): d = 62.5, factor 0.5
        {{130.0f, 40.0f, 0.0f}, -1, 0.0f},         // d > reach: nothing, no knock-back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point[1] + c.point[0]);
        Hits().clear();
        TestActor victim(CLASS_CREATURE, 0, 0, 0);
        victim.actor.yaw = 0.0f;
        const int32_t a1 = 1000 << 16 | 2500;
        const int32_t a2 = 1 << 8 | 10;   // x byte 1, scale 10
        AreaDamage(victim.header(), nullptr, 3, c.point, a1, a2, {.falloff = true, .kind = 0x100000});
        if (c.expected < 0) {
            EXPECT_TRUE(Hits().empty());
        } else {
            ASSERT_EQ(Hits().size(), 1u);
            EXPECT_EQ(Hits()[0].damage.Amount, c.expected);
            EXPECT_EQ(Hits()[0].damage.HitFlags, 0x100000u);
            EXPECT_FLOAT_EQ(Hits()[0].damage.Push, 100.0f);
        }
        EXPECT_NEAR(victim.actor.velocity[0], c.push, 1e-3f);
    }
    // Without a radius a blast at the victim's foot still hits whole.
    TestActor tiny(CLASS_CREATURE, 0, 0, 0);
    AttrSetFloat(&tiny.attributes, 24, 0.0f);
    Hits().clear();
    const float foot[3] = {0.0f, 0.0f, 0.0f};
    AreaDamage(tiny.header(), nullptr, 3, foot, 50 << 16, 0, {.falloff = true, .kind = 0x100000});
    ASSERT_EQ(Hits().size(), 1u);
    EXPECT_EQ(Hits()[0].damage.Amount, 50);
}

TEST_F(EventsTest, AParticleSourcePushesAlongTheWayItsTypeGives)
{
    LoadRows({});
    // A creature at the origin, a particle 100 units west of it (moving east and down), a push of
    // x byte 1 at scale 10 (8.0624 along +x unturned).
    struct Case {
        const char* what;
        int32_t type;
        bool net;
        uint32_t kind;
        float push[3];
    } cases[] = {
        {"type 104 pushes 409.6 along its flight across the ground", 104, false, 0x100000, {245.76f, 0.0f, 327.68f}},
        {"type 14 pushes 512 straight up", 14, false, 0x100000, {0.0f, 512.0f, 0.0f}},
        // Turned from +z to the way from the particle to the victim (east, rising 7.68): +x of the
        // push ends up pointing south (-z).
        {"type 14 in network play pushes away from itself", 14, true, 0x100000, {0.0f, 0.0f, -8.0624f}},
        {"type 14 in a blast pushes away from itself", 14, false, 0x400000, {0.0f, 0.0f, -8.0624f}},
        {"any other type keeps the push unturned", 7, false, 0x100000, {8.0624f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_NetSessionOpen = c.net ? 1 : 0;
        TestActor victim(CLASS_CREATURE, 0, 0, 0);
        ParticleSlot shot{};
        shot.header.objectClass = OBJECT_PARTICLE;
        shot.header.typeIndex = static_cast<int16_t>(c.type);
        shot.header.position[0] = -100.0f;
        shot.header.position[1] = 40.0f;
        shot.velocity[0] = 3.0f;
        shot.velocity[1] = -5.0f;
        shot.velocity[2] = 4.0f;
        const float at[3] = {0.0f, 40.0f, 0.0f};
        AreaDamage(victim.header(), &shot.header, 2, at, 1000 << 16 | 5, 1 << 8 | 10, {.kind = c.kind});
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(victim.actor.velocity[i], c.push[i], 0.01f) << i;
    }
    g_NetSessionOpen = 0;
}

TEST_F(EventsTest, APlayerIsSparedKnockBackByItsNetworkAndPlayerFlagsAndTakesATenthWhenReduced)
{
    LoadRows({});
    PlayerRecord* player = PlayersFirst(&g_Players);
    ASSERT_NE(player, nullptr);
    player->body.ai.TakeDamage = RecordHit;
    NetPlayer net{};
    // A push of x byte 1 at scale 10 (8.0624 along +x) from a blast without a source.
    constexpr float WHOLE = 8.0624f;
    struct Case {
        const char* what;
        bool net;
        uint32_t netFlags;
        int32_t playerFlags;
        int32_t reduced;
        float push;
    } cases[] = {
        {"alone, nothing set", false, 0, 0, 0, WHOLE},
        {"alone, reduced", false, 0, 0, 1, WHOLE * 0.1f},
        {"alone, the player flags spare nobody", false, 0, 0x280, 0, WHOLE},
        {"network, a local player", true, 0, 0, 0, WHOLE},
        {"network, a remote player", true, 0x1, 0, 0, 0.0f},
        {"network, an observer", true, 0x1000, 0, 0, 0.0f},
        {"network, player flag 0x80", true, 0, 0x80, 0, 0.0f},
        {"network, player flag 0x200", true, 0, 0x200, 0, 0.0f},
        {"network, other flags", true, 0x2000 | 0x2, 0x100 | 0x40, 0, WHOLE},
        {"network, reduced", true, 0, 0, 7, WHOLE * 0.1f},
        {"network, an observer with reduced", true, 0x1000, 0, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_NetSessionOpen = c.net ? 1 : 0;
        net.flags = c.netFlags;
        player->netPlayer = c.net ? &net : nullptr;
        player->automapBlock = c.playerFlags;
        player->reducedKnockBack = c.reduced;
        for (float& v : player->body.velocity) v = 0.0f;
        Hits().clear();
        const float* body = player->body.header.position;
        const float at[3] = {body[0], body[1] + 40.0f, body[2]};
        AreaDamage(&player->body.header, nullptr, 3, at, 1000 << 16 | 2500, 1 << 8 | 10, {.kind = 0x100000});
        EXPECT_EQ(HitsOf(&player->body), 1);   // spared the push, never the damage
        EXPECT_NEAR(player->body.velocity[0], c.push, 1e-3f);
        EXPECT_EQ(player->body.velocity[1], 0.0f);
        EXPECT_EQ(player->body.velocity[2], 0.0f);
    }
    g_NetSessionOpen = 0;
    player->netPlayer = nullptr;
    player->automapBlock = 0;
    player->reducedKnockBack = 0;
}

TEST_F(EventsTest, WhoMayHurtWhom)
{
    LoadRows({});
    TestActor source(CLASS_CREATURE, 0, 0, 0, 101);
    struct Case {
        const char* what;
        int32_t victimClass;
        int16_t typeId;
        uint32_t flags;
        int32_t special;
        int32_t split;
        int32_t expected;
    } cases[] = {
        {"creature", CLASS_CREATURE, 102, ACTOR_COLLIDES, 0, 0, 1},
        {"same type", CLASS_CREATURE, 101, ACTOR_COLLIDES, 0, 0, 0},
        {"not solid", CLASS_CREATURE, 102, 0, 0, 0, 0},
        {"special level", CLASS_CREATURE, 102, ACTOR_COLLIDES, 1, 0, 0},
        {"prop", CLASS_PROP, 102, ACTOR_COLLIDES, 0, 0, 0},
        {"turret", CLASS_TURRET, 102, ACTOR_COLLIDES, 0, 0, 1},
        {"destructible", CLASS_DESTRUCTIBLE, 102, ACTOR_COLLIDES, 0, 0, 1},
        {"same type in split screen", CLASS_CREATURE, 101, ACTOR_COLLIDES, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor victim(c.victimClass, 0, 0, 0, c.typeId);
        victim.actor.flags = ACTOR_ACTIVE | c.flags;
        g_WorldState.specialLevel = c.special;
        g_GameState.settings.splitScreen = static_cast<uint8_t>(c.split);
        EXPECT_EQ(CanDamage(victim.header(), source.header()), c.expected);
    }
    g_WorldState.specialLevel = 0;
    g_GameState.settings.splitScreen = 0;
    EXPECT_EQ(CanDamage(source.header(), source.header()), 0);
    // A player body out of collision cannot be hurt.
    PlayerRecord* player = PlayersFirst(&g_Players);
    player->body.flags |= ACTOR_FROZEN;
    EXPECT_EQ(CanDamage(&player->body.header, source.header()), 0);
    player->body.flags &= ~ACTOR_FROZEN;
    EXPECT_EQ(CanDamage(&player->body.header, source.header()), 1);
}

TEST_F(EventsTest, EventTwentyFiveHitsWithinItsHeightOnly)
{
    LoadRows({});
    TestActor victim(CLASS_CREATURE, 0, 100, 0);
    const float within[3] = {0.0f, 100.0f - 76.8f, 0.0f};
    const float beyond[3] = {0.0f, 100.0f - 76.9f, 0.0f};
    EventCall(victim.header(), nullptr, 25, beyond, 10 << 16 | 25000, 0);
    EXPECT_TRUE(Hits().empty());
    EventCall(victim.header(), nullptr, 25, within, 10 << 16 | 25000, 0);
    ASSERT_EQ(Hits().size(), 1u);
    EXPECT_EQ(Hits()[0].damage.HitFlags, 0x400000u);
}

TEST_F(EventsTest, AttachedBitsChooseTheirEffects)
{
    LoadRows({});
    TestActor a(CLASS_CREATURE, 0, 0, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        uint32_t bit;
        int32_t effect;   // -1 none
    } cases[] = {{0x2, 81},          {0x8, 92},          {0x80, 172},        {0x400000, 187},    {0x8000000, 284},
                 {0x10000000, 284}, {0x20000000, 489}, {0x40000000, 490}, {0x80000000u, 491}, {0x1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        StandInClear();
        AttachedEffectPoint point{{1.0f, 2.0f, 3.0f}, c.bit, 0, 0};
        a.actor.effectsMask = 0;
        EmitAttachedEffects(&point, 1, identity, &a.actor, nullptr);
        EXPECT_EQ(StandInCount("ParticleSpawnEffect"), 0);   // the actor's bits are off
        a.actor.effectsMask = c.bit;
        EmitAttachedEffects(&point, 1, identity, &a.actor, nullptr);
        EXPECT_EQ(StandInLastArgument("ParticleSpawnEffect", -1), c.effect);
    }
    // Events 26 and 27 switch the bits of creatures.
    const float at[3] = {0.0f, 0.0f, 0.0f};
    a.actor.effectsMask = 0;
    EventCall(a.header(), nullptr, 26, at, 33, 0);
    EXPECT_EQ(a.actor.effectsMask, 0x2u);
    EventCall(a.header(), nullptr, 27, at, 1, 0);
    EXPECT_EQ(a.actor.effectsMask, 0u);
    // A damage bit dispatches event 3 from the actor at the point (a scale of 0 read as 1).
    TestActor near(CLASS_CREATURE, 1, 0, 3, 102);
    g_WorldState.ticked[0] = near.header();
    g_WorldState.tickedCount = 1;
    a.actor.scale[0] = 0.0f;
    a.actor.effectsMask = 0x2000000;
    AttachedEffectPoint damage{{1.0f, 2.0f, 3.0f}, 0x2000000, 0, 0};
    Hits().clear();
    EmitAttachedEffects(&damage, 1, identity, &a.actor, nullptr);
    ASSERT_EQ(Hits().size(), 1u);
    EXPECT_EQ(Hits()[0].victim, &near.actor);
    EXPECT_EQ(Hits()[0].damage.Amount, 15 * 256);
}

// ---- Level events -------------------------------------------------------------------------------
EventSpec Event(uint8_t kind, uint8_t variant, uint16_t target, uint8_t bit)
{
    EventSpec e;
    e.kind = kind;
    e.variant = variant;
    e.targetInstance = target;
    e.persistentBit = bit;
    e.triggerMask = 0x2;
    return e;
}

TEST_F(EventsTest, AGroupOfTwoFiresBothAtTheSecondTrigger)
{
    EventSpec a = Event(6, 1, 1, 3);
    a.linkGroup = 1;
    EventSpec b = Event(6, 1, 2, 4);
    b.linkGroup = 1;
    LoadRows({Row(T_CREATURE_A, 20, 0, 20), Row(T_CREATURE_A, 40, 0, 40)}, {{1, a}, {2, b}});
    WorldState& w = g_WorldState;
    WatchedEvents().clear();
    EXPECT_EQ(LinkGroupCounter(&w, 20), 2);
    FireInstanceEvents(&w.levelActors[1], 0x2, nullptr);
    EXPECT_TRUE(WatchedEvents().empty());
    EXPECT_EQ(LinkGroupCounter(&w, 20), 1);
    EXPECT_EQ(TestEventBit(&w, 3), 1);
    EXPECT_EQ(TestEventBit(&w, 4), 0);
    FireInstanceEvents(&w.levelActors[2], 0x2, nullptr);
    ASSERT_EQ(WatchedEvents().size(), 2u);
    EXPECT_EQ(LinkGroupCounter(&w, 20), 0);
    EXPECT_EQ(TestEventBit(&w, 4), 1);
    EXPECT_EQ(w.instanceEvents[0].state & 0x10, 0x10);
    EXPECT_EQ(w.instanceEvents[1].state & 0x10, 0x10);
    // Spawned actors fire nothing.
    WatchedEvents().clear();
    w.levelActors[1].flags |= ACTOR_SPAWNED;
    FireInstanceEvents(&w.levelActors[1], 0x2, nullptr);
    EXPECT_TRUE(WatchedEvents().empty());
}

// While the level runs, an event without the may-fire-again flag fires at its trigger's first
// coming only; one with it fires each time.
TEST_F(EventsTest, AnEventFiresOnceUnlessItMayFireAgain)
{
    EventSpec once = Event(6, 1, 1, 3);
    once.state = 0;
    EventSpec again = Event(6, 1, 2, 4);
    again.state = 0x1;
    LoadRows({Row(T_CREATURE_A, 20, 0, 20), Row(T_CREATURE_A, 40, 0, 40)}, {{1, once}, {2, again}});
    WorldState& w = g_WorldState;
    WatchedEvents().clear();
    for (int32_t round = 0; round < 3; ++round) {
        FireInstanceEvents(&w.levelActors[1], 0x2, nullptr);
        FireInstanceEvents(&w.levelActors[2], 0x2, nullptr);
    }
    int32_t fired[2] = {};
    for (const WatchedEvent& e : WatchedEvents()) {
        if (e.event == &w.instanceEvents[0]) ++fired[0];
        if (e.event == &w.instanceEvents[1]) ++fired[1];
    }
    EXPECT_EQ(fired[0], 1);
    EXPECT_EQ(fired[1], 3);
}

TEST_F(EventsTest, ASwitchEventWithoutTheItemStays)
{
    LoadRows({Row(T_CREATURE_A, 20, 0, 20)}, {{1, Event(10, 1, 1, 3)}});
    WorldState& w = g_WorldState;
    WatchedEvents().clear();
    // The target's attributes ask for an item the player lacks (+42): refused while it is off.
    ActorRecord* target = &w.levelActors[1];
    ASSERT_NE(AttrShort(target->header.attributes, 42), 0);
    target->ai.State = 0;
    FireInstanceEvents(&w.levelActors[1], 0x2, &PlayersFirst(&g_Players)->body.header);
    EXPECT_TRUE(WatchedEvents().empty());
    EXPECT_EQ(w.instanceEvents[0].state & 0x10, 0);
    EXPECT_EQ(TestEventBit(&w, 3), 0);
    target->ai.State = 1;   // not off: the gate lets anyone through
    FireInstanceEvents(&w.levelActors[1], 0x2, &PlayersFirst(&g_Players)->body.header);
    EXPECT_EQ(WatchedEvents().size(), 1u);
    EXPECT_EQ(TestEventBit(&w, 3), 1);
}

TEST_F(EventsTest, BelowRunningNoMessageNorCutSceneAndSetBitsNeverMatch)
{
    EventSpec e = Event(6, 1, 1, 3);
    e.message = 5;
    e.cinemaKey = 7;
    LoadRows({Row(T_CREATURE_A, 20, 0, 20)}, {{1, e}});
    WorldState& w = g_WorldState;
    LevelEvent& event = w.instanceEvents[0];
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 0);   // the message lines; no view in use: the built-in view shows them
    const ListHeader& lines = g_Views.builtIn.messages;
    StandInClear();
    w.stage = STAGE_STARTING;
    DispatchLevelEvent(&w, &event);
    EXPECT_EQ(lines.count, 0);
    EXPECT_EQ(StandInCount("CinemaStart"), 0);
    EXPECT_EQ(StandInLastArgument("ActorSetState", -1), 0);   // the reaction still runs
    SetEventBit(&w, 3, 1);
    WatchedEvents().clear();
    FireInstanceEvents(&w.levelActors[1], 0x2, nullptr);
    EXPECT_TRUE(WatchedEvents().empty());
    w.stage = STAGE_RUNNING;
    w.levelFrameCounter = 77;
    DispatchLevelEvent(&w, &event);
    ASSERT_EQ(lines.count, 1);
    const auto* line = static_cast<const MessageLine*>(lines.tail);
    EXPECT_STREQ(line->text, "embryo destroyed.");
    EXPECT_EQ(line->key, 77);
    EXPECT_FLOAT_EQ(line->holdTime, 4.0f * 15.0f);
    EXPECT_EQ(StandInLastArgument("CinemaStart", -1), 7);
}

TEST_F(EventsTest, ReactionsFollowTheTargetsClassAndLevel)
{
    LoadRows({Row(T_CREATURE_A, 20, 0, 20)});
    WorldState& w = g_WorldState;
    struct Case {
        uint8_t kind, variant;
        uint16_t slot;
        const char* note;     // the call the reaction makes, null: none on this level
        int32_t argument;
    } cases[] = {
        {6, 1, 0, "ActorSetState", 0},          {6, 2, 0, "ActorSetState", 1},
        {6, 1, 1, nullptr, 0},                  {10, 3, 0, "CinemaStartForEvent", 1},
        {10, 3, 1, "CinemaStartForEvent", 1},  {2, 1, 0, "ActorSetState", 1},
        {1, 3, 0, nullptr, 0},                  {9, 5, 1, "SoundPlay", 0},
        {0, 1, 0, nullptr, 0},                  {10, 1, 0, "ActorSetState", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.variant * 10 + c.slot);
        StandInClear();
        const int32_t plays = QuietSoundPlays();
        LevelEvent e{};
        e.kind = c.kind;
        e.variant = c.variant;
        e.levelSlot = c.slot;
        e.targetInstance = 1;
        e.value = 42;
        w.levelActors[1].ai.CurrentRow = nullptr;   // no state yet: every switch is taken
        DispatchLevelEvent(&w, &e);
        if (!c.note) {
            EXPECT_EQ(StandInCount("ActorSetState"), 0);
        } else if (std::string(c.note) == "SoundPlay") {
            ASSERT_EQ(QuietSoundPlays(), plays + 1);
            EXPECT_EQ(QuietSoundLast(), 42);
        } else {
            EXPECT_EQ(StandInLastArgument(c.note, -1), c.argument);
        }
    }
    // Another level's set and clear bits land in that level's instance bits.
    LevelEvent other{};
    other.kind = 6;
    other.variant = 1;
    other.levelSlot = 1;
    other.targetInstance = 0;
    DispatchLevelEvent(&w, &other);
    ASSERT_TRUE(LoadLevel(&w, 1, 0));
    EXPECT_EQ(TestInstanceBit(&w, &w.levelActors[0]), 1);
    other.variant = 2;
    DispatchLevelEvent(&w, &other);
    EXPECT_EQ(TestInstanceBit(&w, &w.levelActors[0]), 1);   // slot 1 is now this level: state 1
    ASSERT_TRUE(LoadLevel(&w, 0, 0));
    ActorRecord& target = w.levelActors[1];
    // Destructible variant 2: not solid on this level, nothing for another.
    w.instanceEventCount = 0;
    target.flags |= ACTOR_COLLIDES;
    LevelEvent e{};
    e.kind = 7;
    e.variant = 2;
    e.targetInstance = 1;
    e.levelSlot = 1;
    DispatchLevelEvent(&w, &e);
    EXPECT_NE(target.flags & ACTOR_COLLIDES, 0u);
    e.levelSlot = 0;
    DispatchLevelEvent(&w, &e);
    EXPECT_EQ(target.flags & ACTOR_COLLIDES, 0u);
    // Music or speech by the value.
    e.kind = 9;
    e.variant = 6;
    e.value = 300;
    LoadQuietSpeechRuns({300});
    g_GameState.settings.speechVolume = 255;
    DispatchLevelEvent(&w, &e);
    EXPECT_EQ(SpeechCurrentPhrase(), 300);
    StopSpeech();
    SoundReadBankTable(nullptr);
}

std::vector<LevelEvent>& SeenCopies()
{
    static std::vector<LevelEvent> copies;
    return copies;
}

TEST_F(EventsTest, AKindOneFinishDispatchesAVariantTwoCopyWithoutMessage)
{
    LoadRows({Row(T_CREATURE_A, 20, 0, 20)});
    LevelEvent e{};
    e.kind = 1;
    e.variant = 5;
    e.message = 9;
    e.targetInstance = 1;
    SeenCopies().clear();
    LevelEventWatch([](WorldState*, LevelEvent* ev) { SeenCopies().push_back(*ev); });
    FinishLevelEvent(&e);
    ASSERT_EQ(SeenCopies().size(), 1u);
    EXPECT_EQ(SeenCopies()[0].variant, 2);
    EXPECT_EQ(SeenCopies()[0].message, 0);
    EXPECT_EQ(e.variant, 5);
    EXPECT_EQ(e.state & 0x20, 0x20);
    // Other kinds finish without a copy.
    e.kind = 6;
    FinishLevelEvent(&e);
    EXPECT_EQ(SeenCopies().size(), 1u);
}

TEST_F(EventsTest, EachBadFieldDropsItsPartReportedOnce)
{
    LoadRows({Row(T_CREATURE_A, 20, 0, 20)});
    WorldState& w = g_WorldState;
    struct Case {
        LevelEvent event;
        const char* report;
    } cases[] = {
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 13, 1, 0}, "kind 13"},
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 6, 11, 0}, "variant 11"},
        {{0, 9, 0, 0, 0, 0, 0, 0, 0, 6, 1, 0}, "target instance 9"},
        {{0, 1, 0, 0, 0, 0, 0, 0, 89, 6, 1, 0}, "message 89"},
        {{0, 1, 0, 0, 7, 0, 0, 0, 0, 6, 1, 0}, "level slot 7"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.report);
        DispatchLevelEvent(&w, &c.event);
        DispatchLevelEvent(&w, &c.event);
        EXPECT_EQ(CountWorldReports(c.report), 1);
    }
    // A group past the counters is no group: the event fires by itself.
    LevelEvent grouped{0x2, 1, 0, 0, 0, 0, 0x1, 9, 0, 6, 1, 5};
    WatchedEvents().clear();
    LevelEventWatch(WatchLevelEvent);
    FireMatchingEvents(&grouped, 1, 0, 0x2, 0, 0, nullptr);
    EXPECT_EQ(CountWorldReports("link group 9"), 1);
    EXPECT_EQ(WatchedEvents().size(), 1u);
}

// ---- Proximity and splash ------------------------------------------------------------------------
TEST_F(EventsTest, ProximityEntersDevicesFromOutsideAndLeavingSetsStateOne)
{
    LoadRows({});
    WorldState& w = g_WorldState;
    TestActor device(CLASS_DEVICE, 0, 0, 0);
    AttrSetWord(&device.attributes, 20, 0x4 | 0x10);   // player enters, player leaves
    AttrSetFloat(&device.attributes, 32, 100.0f);      // enter radius
    AttrSetFloat(&device.attributes, 36, 150.0f);      // leave radius
    TestActor sw(CLASS_SWITCH, 1000, 0, 0);
    AttrSetWord(&sw.attributes, 20, 0x4);
    AttrSetFloat(&sw.attributes, 36, 50.0f);
    TestActor wall(CLASS_DESTRUCTIBLE, 2000, 0, 0);
    AttrSetWord(&wall.attributes, 20, 0x8);
    AttrSetFloat(&wall.attributes, 40, 50.0f);
    w.proximityTriggers[0] = device.header();
    w.proximityTriggers[1] = sw.header();
    w.proximityTriggers[2] = wall.header();
    w.proximityTriggerCount = 3;
    TestActor mover(CLASS_PLAYER, 0, 0, 0);
    struct Case {
        float from, to;       // x of the move (y 0, z 0); toY raises the end
        float toY;
        int32_t state;        // ActorSetState's last id, -1 none
    } cases[] = {
        {200, 90, 0, 0},      // into the device's enter radius from outside
        {95, 90, 0, -1},      // moving inside it
        {140, 160, 0, 1},     // out of its leave radius
        {90, 90, 0, -1},      // no move
        {1100, 1020, 0, 1},   // onto the switch (the item held)
        {2100, 2020, 500, -1},// over the destructible, spans apart
        {2100, 2020, 0, 1},   // into it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        StandInClear();
        const float from[3] = {c.from, 0.0f, 0.0f};
        const float to[3] = {c.to, c.toY, 0.0f};
        ActorProximityTriggers(&w, &mover.actor, from, to);
        EXPECT_EQ(StandInLastArgument("ActorSetState", -1), c.state);
    }
    StandInClear();
    // A player without the switch's item (+42) is refused while the switch is off.
    AttrSetWord(&sw.attributes, 40, 4100u << 16);
    sw.actor.ai.State = 0;
    mover.actor.flags |= ACTOR_PLAYER_BODY;
    mover.actor.ai.Owner = PlayersFirst(&g_Players);
    const float from[3] = {1100.0f, 0.0f, 0.0f};
    const float to[3] = {1020.0f, 0.0f, 0.0f};
    ActorProximityTriggers(&w, &mover.actor, from, to);
    EXPECT_EQ(StandInCount("ActorSetState"), 0);
}

// In a network game a device is one of the synchronised world objects: a player entering its
// range raises it (activation byte 1, state 0) and sets its shared flag, once, while the flag is
// clear; leaving its range clears the flag. A device without a network handle is left alone.
TEST_F(EventsTest, InANetworkGameProximityRaisesADeviceOnceThroughItsSharedFlag)
{
    LoadRows({});
    WorldState& w = g_WorldState;
    TestActor device(CLASS_DEVICE, 0, 0, 0);
    AttrSetWord(&device.attributes, 20, 0x4 | 0x10);   // player enters, player leaves
    AttrSetFloat(&device.attributes, 32, 100.0f);      // enter radius
    AttrSetFloat(&device.attributes, 36, 150.0f);      // leave radius
    w.proximityTriggers[0] = device.header();
    w.proximityTriggerCount = 1;
    TestActor mover(CLASS_PLAYER, 0, 0, 0);
    g_NetSessionOpen = 1;
    WorldObjectsReset();
    ASSERT_NE(WorldObjectRegister(device.header(), &device.actor.ai, CLASS_DEVICE), nullptr);
    const auto move = [&](float fromX, float toX) {
        const float from[3] = {fromX, 0.0f, 0.0f};
        const float to[3] = {toX, 0.0f, 0.0f};
        StandInClear();
        ActorProximityTriggers(&w, &mover.actor, from, to);
    };

    // Without a network handle nothing happens.
    move(200, 90);
    EXPECT_EQ(StandInCount("ActorSetState"), 0);
    EXPECT_EQ(WorldObjectGetFlag(device.header()), 0);

    device.actor.networkHandle = 7;
    move(200, 90);
    EXPECT_EQ(StandInLastArgument("ActorSetState", -1), 0) << "raised";
    EXPECT_EQ(device.actor.ai.Alerted, 1);
    EXPECT_EQ(WorldObjectGetFlag(device.header()), 1);

    // Raised already (by this player or another): entering again does nothing.
    device.actor.ai.Alerted = 0;
    move(200, 90);
    EXPECT_EQ(StandInCount("ActorSetState"), 0);
    EXPECT_EQ(device.actor.ai.Alerted, 0);

    // Leaving clears the flag (and re-arms the device) without a state change; once back in its
    // state 1 the device can be raised again.
    move(140, 160);
    EXPECT_EQ(StandInCount("ActorSetState"), 0);
    EXPECT_EQ(WorldObjectGetFlag(device.header()), 0);
    ActorSetState(&device.actor, &device.actor.ai, 1);
    move(200, 90);
    EXPECT_EQ(StandInLastArgument("ActorSetState", -1), 0);
    EXPECT_EQ(device.actor.ai.State, 0);
    EXPECT_EQ(WorldObjectGetFlag(device.header()), 1);

    WorldObjectsReset();
    g_NetSessionOpen = 0;
}

TEST_F(EventsTest, SplashDestroysNearbyDestructiblesRousesCreaturesAndHurtsTheNearPlayer)
{
    LoadRows({});
    WorldState& w = g_WorldState;
    PlayerRecord* player = PlayersFirst(&g_Players);
    player->body.ai.TakeDamage = RecordHit;
    const float* p = player->body.header.position;
    TestActor near(CLASS_DESTRUCTIBLE, p[0] + 500, p[1], p[2]);
    TestActor far(CLASS_DESTRUCTIBLE, p[0] + 520, p[1], p[2]);
    TestActor listed(CLASS_CREATURE, p[0] + 3000, p[1], p[2], 1104);
    TestActor roused(CLASS_CREATURE, p[0] + 2000, p[1], p[2], 1103);
    TestActor remote(CLASS_CREATURE, p[0] + 6000, p[1], p[2], 1103);
    ActorRecord* creatures[] = {&near.actor, &far.actor, &listed.actor, &roused.actor, &remote.actor};
    for (int32_t i = 0; i < 5; ++i) w.creatures[i] = creatures[i];
    w.creatureCount = 5;
    StandInClear();
    SplashDamage(&w, p);
    EXPECT_EQ(HitsOf(&near.actor), 1);
    EXPECT_EQ(HitsOf(&far.actor), 0);
    EXPECT_EQ(HitsOf(&listed.actor), 1);
    EXPECT_EQ(Hits()[0].damage.Amount, 255 * 256);
    EXPECT_EQ(StandInCount("ActorSetState"), 1);
    EXPECT_EQ(StandInLastArgument("ActorSetState", -1), 61);
    ASSERT_EQ(HitsOf(&player->body), 1);
    EXPECT_EQ(Hits().back().damage.Amount, 25 * 256);
    // A second blast leaves a creature already roused alone; the player out of reach is safe.
    roused.actor.ai.State = 61;
    Hits().clear();
    StandInClear();
    const float away[3] = {p[0] + 600, p[1], p[2]};
    SplashDamage(&w, away);
    EXPECT_EQ(StandInCount("ActorSetState"), 0);
    EXPECT_EQ(HitsOf(&player->body), 0);
}

} // namespace
