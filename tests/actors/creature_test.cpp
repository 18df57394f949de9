// creature_test.cpp -- the creature class in SimWorld: hearing and alert, damage, its pain sound
// and the death state it leads to, part hits, media, the animation selectors and the death chooser,
// dying, fading and charring, the puppet, climbing, the head look and the wake-up reactions.
#include <cmath>

#include "actors/particles.h"
#include "actors/creatures.h"
#include "data/streaming.h"
#include "input/input.h"
#include "render/material.h"
#include "sim_world.h"
#include "support/quiet_sound_engine.h"

namespace {

// Tests the creature actor code through a GoogleTest fixture built on SimWorld. The fixture builds
// a sim cartridge with two creature types and two climbable types, loads it, and then either calls
// the creature functions directly or steps whole frames and inspects the actor record. SetUp and
// TearDown reset the globals the tests change: blood colour, arena flag, level id, the kill tally
// and the controller buttons. A test that needs a second configuration calls TearDown and SetUp
// itself before loading again. The parameterised CreatureRun suite repeats one wake-to-fade run at
// three frame lengths and compares the state transcript.
const std::array<float, 6> kBox = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
// Load registers this id and the next one as object types. The climbing test expects attach to
// move typeId from 310 to 311 and release to move it back.
constexpr int16_t TYPE_CLIMBABLE = 310;

// A creature of kind 1 on the ground with every ground variant of the actions the tests use.
datagen::TypeAttributesBuilder Walker()
{
    datagen::TypeAttributesBuilder b(CLASS_CREATURE);
    b.Kinds(1, 0, 0).ClassFlags(0x8000);
    // Only every second value from MASK_IDLE to MASK_FLEE is set, so this relies on the mask ids
    // being spaced by two; each of them gets 0x1F.
    for (int32_t mask = MASK_IDLE; mask <= MASK_FLEE; mask += 2) b.Mask(mask, 0x1F);
    return b;
}

// Fixture whose helpers load a level, deliver hits, step until a state is reached and pick random
// seeds. Placed actors are read back by row index.
class Creatures : public SimWorld {
protected:
    void SetUp() override
    {
        SimWorld::SetUp();
        // Each particle spawn is recorded under the name ParticleSpawnEffect, which the charring
        // test reads back to find the last spawned effect id.
        ParticleSpawnWatch([](int32_t id) { StandInNote("ParticleSpawnEffect", id); });
        // Blood is on by default; the blood-off test sets it to 0 itself.
        g_GameState.settings.bloodColour = 1;
        // The arena flag, level id and totem kill tally are globals that the damage tests change,
        // so every test starts from zero.
        g_ArenaLevel = 0;
        g_CurrentLevelId = 0;
        g_TotemObjective = TotemObjective{};
        // The puppet test writes controller buttons, so every test starts with all controllers
        // released.
        for (ControllerState& c : g_ControllerStates) c = ControllerState{};
    }
    void TearDown() override
    {
        // Cleared again on the way out, so whatever runs next sees no held buttons.
        for (ControllerState& c : g_ControllerStates) c = ControllerState{};
        SimWorld::TearDown();
    }

    // The sim level with creature A of the record and keys, creature B of its own, the climbable
    // types 310 and 311, and the rows given.
    void Load(const datagen::TypeAttributesBuilder& a, const std::vector<int32_t>& keys,
              const std::vector<datagen::InstanceRow>& rows, const datagen::LookRangeSpec& look = {},
              const datagen::TypeAttributesBuilder& b = Walker(), const std::vector<int32_t>& keysB = {1})
    {
        // SimCartridge supplies the level with the given rows; the two creature type records are
        // then overwritten with the builders passed in.
        datagen::CartridgeSpec s = SimCartridge(rows);
        s.intelligence[T_CREATURE_A] = a.Spec();
        s.intelligence[T_CREATURE_B] = b.Spec();
        // Creature A's model gets the listed animation keys and the look range, while B's model
        // gets only keysB. By default keysB is just key 1, which the tests rely on for "a model
        // without the key" cases.
        s.objectTypes[T_CREATURE_A].objectIndex = datagen::AnimObjectIndex(kBox, T_CREATURE_A, 1.0f, keys, 2, {}, look);
        s.objectTypes[T_CREATURE_B].objectIndex = datagen::AnimObjectIndex(kBox, T_CREATURE_B, 1.0f, keysB);
        // Both climbable types get models built from creature A's key list.
        for (int16_t id : {TYPE_CLIMBABLE, static_cast<int16_t>(TYPE_CLIMBABLE + 1)}) {
            datagen::ObjectTypeSpec t;
            t.id = id;
            t.objectIndex = datagen::AnimObjectIndex(kBox, T_CREATURE_A, 1.0f, keys);
            s.objectTypes.push_back(t);
        }
        LoadSim(s);
    }

    // Row 0 of the placement list, which every test places as creature A.
    ActorRecord* A() { return Placed(0); }
    CreatureArea& Area(ActorRecord* a) { return a->ai.classArea.creature; }

    // Fills one damage record with a fixed 25.6 fourth argument and hands it to
    // ActorDeliverDamage, returning that call's result. The tests treat 256 as a one-point hit,
    // while 100 * 256 always kills.
    int32_t Hit(ActorRecord* a, int32_t amount, uint32_t kinds = HIT_ORDINARY, ObjectHeader* source = nullptr,
                const uint8_t* part = nullptr)
    {
        DamageRecord d;
        return ActorDeliverDamage(a, &a->ai, DamageRecordFill(&d, source, amount, 25.6f, kinds, part));
    }

    // Steps until the creature is in the state (at most the frames given); the frames taken.
    int32_t StepUntil(ActorRecord* a, int32_t state, int32_t frames, float ticks = 1.0f)
    {
        // The check runs after each step, so a return of 1 means the state was reached after the
        // first frame; -1 means it was never reached within the limit.
        for (int32_t f = 1; f <= frames; ++f) {
            Step(1, ticks);
            if (a->ai.State == state) return f;
        }
        return -1;
    }

    // A random state whose next draw modulo m is at least (or below) the bound.
    static uint32_t SeedFor(int32_t m, int32_t bound, bool above)
    {
        // Tries seeds from 1 upward. For example, SeedFor(100, 50, true) returns the first seed
        // whose next draw modulo 100 is 50 to 99. Callers store the result into g_RandomState, so
        // the code under test starts from the tested seed whatever the probe draw left behind.
        for (uint32_t seed = 1;; ++seed) {
            g_RandomState = seed;
            const int32_t draw = RandomInt() % m;
            if ((draw >= bound) == above) return seed;
        }
    }
};

// ---- Hearing and alert --------------------------------------------------------------------------
TEST_F(Creatures, HearingFollowsLoudnessDistanceAndKind)
{
    Load(Walker(), {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    const float* p = a->header.position;
    // An expected value of 0 means the noise must leave the alert as it was.
    struct Case {
        int32_t kind;
        float alert;
        int32_t loudness;
        float distance;
        float expected;
    } cases[] = {
        {1, 0.0f, 1, 0.0f, 45.0f},    {1, 0.0f, 2, 0.0f, 105.0f},   {1, 0.0f, 3, 0.0f, 150.0f},
        {1, 0.0f, 3, 1536.0f, 75.0f}, {1, 0.0f, 3, 3072.0f, 0.0f},  {2, 0.0f, 3, 0.0f, 150.0f},
        {0, 0.0f, 3, 0.0f, 150.0f},   {1, 0.0f, 4, 0.0f, 0.0f},     {1, 20.0f, 1, 0.0f, 45.0f},
        {1, -10.0f, 1, 0.0f, 35.0f},  {1, 60.0f, 1, 0.0f, 60.0f},
    };
    // Kinds 3 to 7 in medium 0 are expected to hear nothing, even the loudest noise at the
    // creature's own position.
    for (int32_t kind = 3; kind <= 7; ++kind) {
        Area(a).KindPerMedium[0] = static_cast<int8_t>(kind);
        a->ai.Alert = 0.0f;
        CreatureHearNoise(a, &a->ai, p, 3);
        EXPECT_EQ(a->ai.Alert, 0.0f) << "kind " << kind << " is deaf";
    }
    for (const Case& c : cases) {
        // Packs kind, loudness and distance into one number, so a failing case can be identified
        // from the trace alone.
        SCOPED_TRACE(c.loudness * 10000 + static_cast<int32_t>(c.distance) + c.kind * 100000);
        Area(a).KindPerMedium[0] = static_cast<int8_t>(c.kind);
        a->ai.Alert = c.alert;
        // The noise is placed along x at the case's distance. With loudness 3 the table expects
        // 150 at distance 0, 75 at 1536 and no change at 3072.
        const float point[3] = {p[0] + c.distance, p[1], p[2]};
        CreatureHearNoise(a, &a->ai, point, c.loudness);
        // The alert cases show that loudness 1 adds 45 but never pushes past 45, and never lowers
        // a higher alert. A start of -10 becomes 35, 20 becomes 45, and 60 stays 60.
        EXPECT_FLOAT_EQ(a->ai.Alert, c.expected == 0.0f ? c.alert : c.expected);
    }
}

TEST_F(Creatures, AlertAtStartCalmsAndANoiseTurnsOnlyWithANoiseAnimation)
{
    datagen::TypeAttributesBuilder alert = Walker();
    // Clearing the class flags drops the 0x8000 that Walker sets; the creature is then expected to
    // start alerted at 150.
    alert.ClassFlags(0);
    Load(alert, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    // No one in sight: a seen player would keep it alert.
    PlayersFirst(&g_Players)->unseenTimer = 1.0e6f;
    ActorRecord* a = A();
    EXPECT_EQ(a->ai.Alerted, 1);
    EXPECT_FLOAT_EQ(a->ai.Alert, 150.0f);
    // After 149 frames it is still alerted, and after 151 it is calm, so the 150-tick alert ends
    // between those two points.
    Step(149);
    EXPECT_EQ(a->ai.Alerted, 1);
    Step(2);
    EXPECT_EQ(a->ai.Alerted, 0) << "calm after 150 ticks";

    // Runs once without a noise animation (mask 0) and once with mask 0x1.
    for (uint16_t noise : {uint16_t{0}, uint16_t{0x1}}) {
        SCOPED_TRACE(noise);
        // Reloads from scratch, since the first half left a level loaded.
        TearDown();
        SetUp();
        datagen::TypeAttributesBuilder calm = Walker();
        calm.Mask(MASK_NOISE, noise);
        Load(calm, {1, 200}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
        a = A();
        // Waits until the creature is running, up to 20 frames, so it is settled and calm before
        // the noise arrives.
        ASSERT_EQ(StepUntil(a, CS_RUN, 20) > 0, true);
        EXPECT_EQ(a->ai.Alerted, 0);
        // An alert of 40 and a heard point are set before the step. The creature is expected to
        // turn alerted and to copy the heard point into g_InvestigatePoint.
        a->ai.Alert = 40.0f;
        g_HeardPoint[0] = 123.0f;
        Step(1);
        // Without a noise animation it goes on chasing (near its goal, idling) instead.
        if (noise) EXPECT_EQ(a->ai.State, CS_NOISE);
        else EXPECT_TRUE(a->ai.State == CS_RUN || a->ai.State == CS_IDLE) << int(a->ai.State);
        EXPECT_EQ(a->ai.Alerted, 1);
        EXPECT_FLOAT_EQ(g_InvestigatePoint[0], 123.0f);
    }
}

// ---- Damage -------------------------------------------------------------------------------------
TEST_F(Creatures, DamageClampsCountsTheKillOnceAndRaisesAggression)
{
    Load(Walker(), {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    // Aggression starts at 0 and is expected to jump straight to 255 after a single one-point hit.
    a->ai.Aggression = 0;
    Hit(a, 256);
    EXPECT_EQ(a->ai.Aggression, 255) << "a one-point hit";
    // 100 points exceeds the creature's health, which is expected to clamp at 0 rather than go
    // negative.
    Hit(a, 100 * 256);
    EXPECT_EQ(a->ai.Health, 0);
    // The kill tally rises once, and the creature lands somewhere in the range of dying states.
    EXPECT_EQ(g_TotemObjective.kills, 1);
    EXPECT_GE(a->ai.State, CS_DYING);
    EXPECT_LE(a->ai.State, CS_DYING_LAST);
    // A second lethal blow on the corpse must neither count again nor change its health.
    Hit(a, 100 * 256);
    EXPECT_EQ(g_TotemObjective.kills, 1) << "a corpse is not killed again";
    EXPECT_EQ(a->ai.Health, 0);
}

// A creature's pain sound keeps its gap of more than ten ticks: of two hits twenty ticks apart
// both cry out, of two hits five ticks apart only the first.
TEST_F(Creatures, PainSoundsKeepTheirGapBetweenHits)
{
    constexpr int16_t PAIN = 1234;
    datagen::TypeAttributesBuilder hurt = Walker();
    hurt.Sounds(0, PAIN);
    Load(hurt, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    // The sound engine records plays only for the PAIN program, so QuietPlaysOf counts the cries.
    StartQuietSoundEngineFor({PAIN});
    ActorRecord* a = A();
    struct Case {
        int32_t ticksApart;
        int32_t cries;
    } cases[] = {{20, 2}, {5, 1}};
    for (const Case& c : cases) {
        Step(20);   // the last cry long past
        // Health is restored each round so the two hits never kill.
        a->ai.Health = 100 * 256;
        SoundPlayLogClear();
        // In the 5-tick case, only this first hit's cry is expected, because the second falls
        // inside the gap.
        Hit(a, 256);
        EXPECT_EQ(QuietPlaysOf(PAIN), 1) << "the first hit, " << c.ticksApart << " ticks apart";
        Step(c.ticksApart);
        Hit(a, 256);
        EXPECT_EQ(QuietPlaysOf(PAIN), c.cries) << c.ticksApart << " ticks apart";
    }
    SoundReadProgramTable(nullptr);   // the tests that follow find no programs, as before
    SoundEngineInit();
}

TEST_F(Creatures, BloodOffNeverGivesGoryKindsOrGoryDeaths)
{
    datagen::TypeAttributesBuilder gory = Walker();
    // Gives the death states 53 to 59 variants keyed 7653 to 7659, so gory states would be
    // available if blood were on.
    for (int32_t s = 53; s <= 59; ++s) gory.DeathVariant(s, 0, static_cast<int16_t>(7600 + s));
    Load(gory, {1, 7654}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    g_GameState.settings.bloodColour = 0;
    ParticleSlot particle{};
    particle.header.objectClass = OBJECT_PARTICLE;
    particle.header.typeIndex = 2;
    // The part buffer's byte 101 is the bone flags byte that the death chooser reads.
    uint8_t part[112] = {};
    part[101] = 1;
    // Forty hits alternating blast and ordinary cover many random draws. With blood colour 0, none
    // may set a gory hit kind.
    for (int32_t i = 0; i < 40; ++i) {
        a->ai.Health = 100 * 256;
        Hit(a, 256, (i & 1) ? HIT_BLAST : HIT_ORDINARY);
        EXPECT_EQ(a->ai.Flags & (HIT_ORDINARY_GORY | HIT_BLAST_GORY), 0u);
        DamageRecord d;
        // Even an explicitly gory blast from particle type 2 with a part is expected to give plain
        // CS_DYING.
        DamageRecordFill(&d, &particle.header, 256, 0.0f, HIT_BLAST_GORY, part);
        EXPECT_EQ(ChooseDeathState(a, &a->ai, &d), CS_DYING);
    }
}

TEST_F(Creatures, AttackersBecomeTargetsByTypeAndPlayersAreForcedOnTheSpecialLevels)
{
    Load(Walker(), {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_A, 60.0f, SIM_Z),
                         Place(T_CREATURE_B, 80.0f, SIM_Z)});
    ActorRecord* a = A();
    // Row 1 is another creature A, so this hit comes from a creature of the same type.
    Hit(a, 256, HIT_ORDINARY, &Placed(1)->header);
    EXPECT_EQ(a->ai.Target, nullptr) << "a creature of its own type";
    Hit(a, 256, HIT_ORDINARY, &Placed(2)->header);
    EXPECT_EQ(a->ai.Target, &Placed(2)->header);
    EXPECT_EQ(a->ai.PerceivedTarget, &Placed(2)->header);
    // A hit from creature B sets the target, the perceived target and both bits of 0x60000000,
    // which the test calls the retaliation flags.
    EXPECT_EQ(a->ai.Flags & 0x60000000u, 0x60000000u);
    g_ArenaLevel = 1;
    a->ai.Target = nullptr;
    Hit(a, 256, HIT_ORDINARY, &Placed(2)->header);
    EXPECT_EQ(a->ai.Target, nullptr) << "no retaliation in arenas";
    g_ArenaLevel = 0;

    ActorRecord* body = &PlayersFirst(&g_Players)->body;
    // 7099 and 7501 lie just outside the range 7100 to 7500 in which a player's hit forces the
    // target; both range ends are inclusive.
    for (int32_t level : {7099, 7100, 7500, 7501}) {
        SCOPED_TRACE(level);
        g_CurrentLevelId = level;
        a->ai.ForcedTarget = nullptr;
        a->ai.Target = nullptr;
        Hit(a, 256, HIT_ORDINARY, &body->header);
        const bool forced = level >= 7100 && level <= 7500;
        EXPECT_EQ(a->ai.ForcedTarget, forced ? &body->header : nullptr);
        if (forced) {
            // A forced target is held for 60 ticks.
            EXPECT_FLOAT_EQ(a->ai.ForcedTargetTime, 60.0f);
        }
        EXPECT_EQ(a->ai.Flags & 0x60000000u, 0u) << "a player clears the retaliation flags";
    }
}

TEST_F(Creatures, ABlastOnACorpseAfterItsDeathPassStartsANewDeathAnimation)
{
    datagen::TypeAttributesBuilder b = Walker();
    Load(b, {1, 7000, 7200}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    // Seeds a draw modulo 100 of at least 50, which keeps this lethal ordinary hit from turning
    // gory.
    g_RandomState = SeedFor(100, 50, true);   // the hit stays ordinary
    Hit(a, 100 * 256, HIT_ORDINARY);
    ASSERT_EQ(a->ai.State, CS_DYING);
    Step(1);   // the two-key death animation chosen and started; its pass ends in the next frame
    EXPECT_EQ(a->ai.AnimKey, 7000);
    // While the first death pass has not ended, a blast must not restart the animation.
    Hit(a, 256, HIT_BLAST);
    EXPECT_EQ(a->ai.AnimKey, 7000) << "the first pass is still playing";
    ASSERT_GT(StepUntil(a, 99, 10), -2);
    // A positive LoopCount marks that the first pass has ended.
    ASSERT_GT(a->ai.LoopCount, 0);
    Hit(a, 256, HIT_BLAST);
    // A blast after the pass switches to the blast death key 7200 and restarts the loop count and
    // the time in state.
    EXPECT_EQ(a->ai.AnimKey, 7200);
    EXPECT_EQ(a->ai.LoopCount, 0);
    EXPECT_EQ(a->ai.TimeInState, 0.0f);
}

// ---- The death state ----------------------------------------------------------------------------
TEST_F(Creatures, DeathStatesFollowWeaponPartAndVariants)
{
    datagen::TypeAttributesBuilder b = Walker();
    // Variants for states 53 and 55 to 59 are keyed 7700 + 10 * (s - 53): 7700, 7720, 7730, 7740,
    // 7750 and 7760. Key 7701 is loaded, so the gory state 53 is allowed.
    for (int32_t s : {53, 55, 56, 57, 58, 59}) b.DeathVariant(s, 0, static_cast<int16_t>(7700 + 10 * (s - 53)));
    Load(b, {1, 7701}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    ParticleSlot particle{};
    particle.header.objectClass = OBJECT_PARTICLE;
    struct Case {
        int32_t type;
        int32_t part;      // -1 none, else the bone flags byte
        uint32_t kinds;
        bool highDraw;
        int32_t expected;
    } cases[] = {
        {2, 0, HIT_ORDINARY, true, 59},   {2, 1, HIT_ORDINARY, true, 56},    {2, 6, HIT_ORDINARY, true, 58},
        {2, 2, HIT_ORDINARY, true, 57},   {2, 2, HIT_ORDINARY, false, 52},   {5, 2, HIT_ORDINARY, true, 52},
        {12, -1, HIT_ORDINARY, true, 55}, {34, -1, HIT_ORDINARY, true, 55},  {36, -1, HIT_ORDINARY, true, 55},
        {87, -1, HIT_ORDINARY, true, 55}, {88, -1, HIT_ORDINARY, true, 55},  {5, -1, HIT_BLAST_GORY, true, 53},
        {5, -1, HIT_BLAST, true, 52},
    };
    // Particle type 2 chooses by part byte: 0 gives 59, 1 gives 56, 6 gives 58, and 2 gives 57 on
    // a high draw but 52 on a low one. Type 5 with part 2 gives 52. The listed types without a
    // part give 55.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.part);
        particle.header.typeIndex = static_cast<uint16_t>(c.type);
        uint8_t part[112] = {};
        part[101] = static_cast<uint8_t>(c.part);
        DamageRecord d;
        DamageRecordFill(&d, &particle.header, 256, 0.0f, c.kinds, c.part >= 0 ? part : nullptr);
        // High draws are those of 500 to 999 modulo 1000.
        g_RandomState = SeedFor(1000, 500, c.highDraw);
        EXPECT_EQ(ChooseDeathState(a, &a->ai, &d), c.expected);
    }
    // Without the gory key + 1 (7701 for 7700) the gory blast takes 54.
    b.DeathVariant(53, 0, 7800);
    TearDown();
    SetUp();
    // Only key 1 is loaded, so 7701 is absent.
    Load(b, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    DamageRecord d;
    // No source and no part: only the gory blast kind decides.
    DamageRecordFill(&d, nullptr, 256, 0.0f, HIT_BLAST_GORY, nullptr);
    EXPECT_EQ(ChooseDeathState(A(), &A()->ai, &d), 54);
}

// ---- Part hits ------------------------------------------------------------------------------------
TEST_F(Creatures, PartHitsStunKnockFreezeShockAndBurn)
{
    datagen::TypeAttributesBuilder b = Walker();
    // HitsToStun(2) makes every second hit of type 3 stun the creature.
    b.ClassFlags(0x8000 | 0x200 | 0x80 | 0x400 | 0x100).HitsToStun(2);
    datagen::TypeAttributesBuilder shocker = Walker();
    shocker.ClassFlags(0x8000 | 0x2000);
    Load(b, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    ParticleSlot p{};
    p.header.objectClass = OBJECT_PARTICLE;
    // Reuses one particle for every hit, changing only its type and strength before
    // CreaturePartHit.
    auto hit = [&](ActorRecord* who, int32_t type, float strength = 0.0f) {
        p.header.typeIndex = static_cast<uint16_t>(type);
        p.strength = strength;
        CreaturePartHit(who, &who->ai, &p);
    };
    ActorSetState(a, &a->ai, CS_IDLE);
    hit(a, 3);
    EXPECT_EQ(a->ai.State, CS_IDLE);
    hit(a, 3);
    EXPECT_EQ(a->ai.State, CS_STUNNED) << "after two hits";
    // After stunning, the counter is expected to be back at 2, ready for the next two hits.
    EXPECT_EQ(a->ai.HitsToFlinch, 2) << "reloaded";
    ActorSetState(a, &a->ai, CS_IDLE);
    hit(a, 10);
    EXPECT_EQ(a->ai.State, CS_KNOCKED_BACK);
    // Freezing and shocks only after a move that met an object.
    ActorSetState(a, &a->ai, CS_IDLE);
    // With no contact object recorded, a type 11 hit must not freeze.
    CollisionResultReset(g_ParticleContact);
    hit(a, 11);
    EXPECT_EQ(a->ai.State, CS_IDLE);
    g_ParticleContact->object = &PlayersFirst(&g_Players)->body.header;
    // A contact with the player's body and an upward normal lets type 11 freeze the creature, and
    // that normal is copied into EffectNormal.
    g_ParticleContact->normal[1] = 1.0f;
    hit(a, 11);
    EXPECT_EQ(a->ai.State, CS_FROZEN);
    EXPECT_FLOAT_EQ(a->ai.EffectNormal[1], 1.0f);
    TearDown();
    SetUp();
    // The shocker has only 0x2000 beside 0x8000, and a type 297 hit with a contact shocks it.
    Load(shocker, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    a = A();
    ActorSetState(a, &a->ai, CS_IDLE);
    g_ParticleContact->object = &PlayersFirst(&g_Players)->body.header;
    hit(a, 297);
    EXPECT_EQ(a->ai.State, CS_SHOCKED);
    TearDown();
    SetUp();
    Load(b, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    a = A();
    // Each type 20 hit adds 30 burn ticks up to 120, so the fourth hit already reaches the cap and
    // the fifth changes nothing.
    for (int32_t i = 0; i < 5; ++i) hit(a, 20);
    EXPECT_FLOAT_EQ(a->ai.BurnTime, 120.0f) << "30 a hit, up to 120";
    ActorSetState(a, &a->ai, CS_IDLE);
    // Type 4 with strength 0.5 sets the creature burning with a 165-tick timer.
    hit(a, 4, 0.5f);
    EXPECT_EQ(a->ai.State, CS_BURNING);
    EXPECT_FLOAT_EQ(a->ai.StateTimer, 165.0f);
    ActorSetState(a, &a->ai, CS_IDLE);
    // Type 296 gets a 15-tick timer although it carries the same strength.
    hit(a, 296, 0.5f);
    EXPECT_FLOAT_EQ(a->ai.StateTimer, 15.0f) << "type 296 burns without strength";
}

// ---- Media --------------------------------------------------------------------------------------
TEST_F(Creatures, LiquidChangesTheMediumOfCreaturesThatLiveThere)
{
    datagen::TypeAttributesBuilder amphibian = Walker();
    // Adds a water kind to Walker's ground kind. Creature B keeps Walker's attributes and cannot
    // swim.
    amphibian.Kinds(1, 0, 1);
    Load(amphibian, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_B, 60.0f, SIM_Z)});
    ActorRecord* a = A();
    ActorRecord* walker = Placed(1);
    ActorSetState(a, &a->ai, CS_IDLE);
    ActorSetState(walker, &walker->ai, CS_IDLE);
    for (ActorRecord* c : {a, walker}) {
        // Both are marked as in liquid and updated once, from idle.
        c->ai.Flags |= AI_IN_LIQUID;
        CreatureUpdate(c, &c->ai);
    }
    EXPECT_EQ(a->ai.State, CS_GROUND_TO_WATER);
    EXPECT_EQ(walker->ai.State, CS_IDLE) << "it cannot swim";
    // Once in water and no longer in liquid, the update is expected to head back to ground and
    // switch to the water state chain.
    Area(a).Medium = MEDIUM_WATER;
    ActorSetState(a, &a->ai, CS_IDLE);
    a->ai.Flags &= ~AI_IN_LIQUID;
    CreatureUpdate(a, &a->ai);
    EXPECT_EQ(a->ai.State, CS_WATER_TO_GROUND);
    EXPECT_EQ(a->ai.StateChain, &g_CreatureWaterTable);
}

TEST_F(Creatures, MovingCreaturesTakeToTheAirForHighGoalsAndNowAndThen)
{
    datagen::TypeAttributesBuilder flier = Walker();
    flier.Kinds(1, 1, 0);
    Load(flier, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_B, 60.0f, SIM_Z)});
    ActorRecord* a = A();
    ActorRecord* walker = Placed(1);
    Pursuit pursuit{};
    // A goal 150 units up is expected to send the flier into the air with a 30-tick medium timer.
    pursuit.Move.Delta[1] = 150.0f;
    for (ActorRecord* c : {a, walker}) {
        ActorSetState(c, &c->ai, CS_RUN);
        CreatureMediumChange(c, &c->ai, &pursuit);
    }
    EXPECT_EQ(a->ai.State, CS_GROUND_TO_AIR);
    EXPECT_FLOAT_EQ(Area(a).MediumTime, 30.0f);
    EXPECT_EQ(walker->ai.State, CS_RUN) << "it cannot fly";
    // Now and then while running: when the timer runs out, a new one of 30 to 75 ticks.
    pursuit.Move.Delta[1] = 0.0f;
    ActorSetState(a, &a->ai, CS_RUN);
    // A 1.5-tick timer outlasts one call but not two; the second call takes off and draws a new
    // timer of 30 to 75.
    Area(a).MediumTime = 1.5f;
    CreatureMediumChange(a, &a->ai, &pursuit);
    EXPECT_EQ(a->ai.State, CS_RUN);
    CreatureMediumChange(a, &a->ai, &pursuit);
    EXPECT_EQ(a->ai.State, CS_GROUND_TO_AIR);
    EXPECT_GE(Area(a).MediumTime, 30.0f);
    EXPECT_LE(Area(a).MediumTime, 75.0f);
    // A cross-fade holds the change.
    ActorSetState(a, &a->ai, CS_RUN);
    // With the actor blending, the same high goal leaves it running.
    a->flags |= ACTOR_BLENDING;
    pursuit.Move.Delta[1] = 150.0f;
    CreatureMediumChange(a, &a->ai, &pursuit);
    EXPECT_EQ(a->ai.State, CS_RUN);
}

// ---- Animation choice -----------------------------------------------------------------------------
TEST_F(Creatures, SelectorsAndTheDeathChooserPickByMaskModelAndHit)
{
    datagen::TypeAttributesBuilder b = Walker();
    // Sets the idle, death, blast-death and gory-death masks; every other action keeps Walker's
    // 0x1F.
    b.Mask(MASK_IDLE, 0x4).Mask(MASK_DEATH, 0x801).Mask(MASK_BLAST_DEATH, 0x1).Mask(MASK_GORY_DEATH, 0x1);
    Load(b, {1, 2, 3, 4, 5, 2000, 2010, 7000, 7025, 7100, 7400, 7500},
         {Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_B, 60.0f, SIM_Z)}, {}, Walker(), {1, 2000, 7000});
    ActorRecord* a = A();
    ActorRecord* other = Placed(1);
    // From keys 1 to 5 with idle mask 0x4, the ground idle choice is 3.
    EXPECT_EQ(CreatureChoose(a, &a->ai, ACT_IDLE, MEDIUM_GROUND), 3);
    EXPECT_EQ(CreatureChoose(a, &a->ai, ACT_DEATH, MEDIUM_WATER), 7025);
    EXPECT_EQ(CreatureChoose(a, &a->ai, ACT_RUN, MEDIUM_GROUND), 2010);
    // Creature B's model has 2000 but neither 2010 nor 2020, so its run falls back to 2000.
    EXPECT_EQ(CreatureChoose(other, &other->ai, ACT_RUN, MEDIUM_GROUND), 2000) << "no 2010 or 2020 keys";

    struct Case {
        uint32_t kinds;
        int32_t running;
        uint32_t group;
        int32_t key;
        uint32_t kindsAfter;
    } cases[] = {
        {HIT_BLAST, 0, 0, 7100, HIT_ORDINARY_GORY},      // no 7200: gory
        {HIT_ORDINARY_GORY, 0, 0, 7100, HIT_ORDINARY_GORY},
        {HIT_ORDINARY, 0, 0, 7000, HIT_ORDINARY},
        {HIT_ORDINARY, 2010, 0, 7500, HIT_ORDINARY},    // after a run
        {HIT_ORDINARY, 1, 0, 7000, HIT_ORDINARY},
        {HIT_ORDINARY, 0, 0x400000, 7400, HIT_ORDINARY},  // fire region
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Sets the plain group's flags, where the creature stands; 0x400000 is the case's fire
        // region.
        g_WorldContext.mesh.infos[SIM_GROUP_PLAIN].groupFlags = c.group;
        a->ai.Flags = (a->ai.Flags & ~AI_HIT_KINDS) | c.kinds;
        // AnimKey here stands for the animation playing at death. 2010, a run, leads to 7500,
        // while 0 or 1 leads to 7000.
        a->ai.AnimKey = static_cast<int16_t>(c.running);
        EXPECT_EQ(DeathAnim(a, &a->ai), c.key);
        // A blast with no 7200 key is rewritten to the ordinary gory kind and plays 7100.
        EXPECT_EQ(a->ai.Flags & AI_HIT_KINDS, c.kindsAfter);
    }
    // Clears the fire group flag so the checks that follow see a plain region.
    g_WorldContext.mesh.infos[SIM_GROUP_PLAIN].groupFlags = 0;
    // Without the gory key the blast ends in the ordinary death.
    other->ai.Flags = (other->ai.Flags & ~AI_HIT_KINDS) | HIT_BLAST;
    // Creature B has neither a blast nor a gory death key, so its blast falls all the way back to
    // the ordinary kind and 7000.
    other->ai.AnimKey = 1;
    EXPECT_EQ(DeathAnim(other, &other->ai), 7000);
    EXPECT_EQ(other->ai.Flags & AI_HIT_KINDS, HIT_ORDINARY);
}

TEST_F(Creatures, ThePuppetPlaysTheButtonsOfControllersTwoToFour)
{
    Load(Walker(), {1, 11300, 11307}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    // With no buttons held, the puppet returns the idle choice, key 1.
    EXPECT_EQ(PuppetAnim(a, &a->ai), 1) << "no buttons: the idle choice";
    struct Case {
        int32_t controller;
        uint16_t buttons;
        int32_t key;
    } cases[] = {{1, 0x800, 11300}, {2, 0x800, 11400}, {3, 0x800, 11500}, {3, 0x1, 11507}};
    for (const Case& c : cases) {
        // Every controller is released before a case, so only one controller holds a button at a
        // time.
        for (ControllerState& s : g_ControllerStates) s = ControllerState{};
        g_ControllerStates[c.controller].buttons = c.buttons;
        EXPECT_EQ(PuppetAnim(a, &a->ai), c.key);
    }
}

// ---- Dying, fading, charring ----------------------------------------------------------------------
TEST_F(Creatures, DyingDropsOnceAfterThePassThenFadesAndFlattensAway)
{
    datagen::TypeAttributesBuilder b = Walker();
    b.DropMasks(0x1, 0);
    Load(b, {1, 7000}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    // The standing height is recorded for the flattening check.
    const float height = a->scale[1];
    ActorSetState(a, &a->ai, CS_DYING);
    Step(1);
    EXPECT_EQ(a->ai.Flags & AI_ITEMS_DROPPED, 0u) << "not before the death pass";
    // The drop comes after the death pass plus 90 ticks, so fading is expected between frame 90
    // and frame 96.
    const int32_t frames = StepUntil(a, CS_FADING, 200);
    EXPECT_GE(frames, 90) << "90 ticks after the pass";
    EXPECT_LE(frames, 96);
    EXPECT_NE(a->ai.Flags & AI_ITEMS_DROPPED, 0u);
    // Dropped items appear as simple instances in the world's active list.
    EXPECT_EQ(g_WorldState.simples.activeHead != nullptr, true);
    // Entered again: no second drop.
    int32_t items = 0;
    for (SimpleInstance* s = g_WorldState.simples.activeHead; s; s = s->next) ++items;
    ActorSetState(a, &a->ai, CS_IDLE);
    // Re-entering the dying state must not drop again: the item count stays the same, which the
    // AI_ITEMS_DROPPED flag set above guards.
    ActorSetState(a, &a->ai, CS_DYING);
    Step(20);
    int32_t after = 0;
    for (SimpleInstance* s = g_WorldState.simples.activeHead; s; s = s->next) ++after;
    EXPECT_EQ(after, items);
    // Entering fading switches the draw to FadeDraw and turns off collision.
    ActorSetState(a, &a->ai, CS_FADING);
    EXPECT_EQ(a->ai.Draw, FadeDraw);
    EXPECT_EQ(a->flags & ACTOR_COLLIDES, 0u);
    Step(29);
    EXPECT_NE(a->flags & ACTOR_ACTIVE, 0u);
    // While fading, the y scale shrinks below the standing height and x grows above 1.
    EXPECT_LT(a->scale[1], height);
    EXPECT_GT(a->scale[0], 1.0f);
    Step(2);
    // After 31 frames, past the 30-tick fade, the actor is neither active nor in play.
    EXPECT_EQ(a->flags & (ACTOR_ACTIVE | ACTOR_IN_PLAY), 0u) << "deactivated after 30 ticks";
    // At 40 ticks, past the fade, FadeDraw leaves the tint intensity at 0.
    a->ai.TimeInState = 40.0f;
    g_TintIntensity = 1.0f;
    ActorDrawContext context{};
    FadeDraw(a, &a->ai, &context);
    EXPECT_EQ(g_TintIntensity, 0.0f);
}

TEST_F(Creatures, ACorpseFloatsSinksAndAModelWithoutDeathKeysStillDies)
{
    datagen::TypeAttributesBuilder fish = Walker();
    // A water-only creature with death mask 0x401 and drops; its model has 20 and the three death
    // keys 7020 to 7022.
    fish.Kinds(0, 0, 1).Mask(MASK_DEATH, 0x401).DropMasks(0x1, 0);
    Load(fish, {20, 7020, 7021, 7022}, {Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_B, 60.0f, SIM_Z)});
    ActorRecord* a = A();
    ASSERT_EQ(Area(a).Medium, MEDIUM_WATER);
    // Held off the ground in liquid, so the death plays 7020 and then floats on 7021.
    a->header.position[1] = 30.0f;   // off the ground
    a->ai.Flags |= AI_IN_LIQUID;
    ActorSetState(a, &a->ai, CS_DYING);
    Step(1);
    EXPECT_EQ(a->ai.AnimKey, 7020);
    bool floated = false;
    for (int32_t i = 0; i < 40 && !floated; ++i) {
        // The height is reset before each frame because the simulation may move the corpse.
        a->header.position[1] = 30.0f;
        Step(1);
        floated = a->ai.AnimKey == 7021;
    }
    ASSERT_TRUE(floated);
    for (int32_t i = 0; i < 20; ++i) {
        a->header.position[1] = 30.0f;
        Step(1);
    }
    EXPECT_EQ(a->ai.AnimKey, 7021) << "floats while off the ground";
    // Items are not dropped while the corpse floats.
    EXPECT_EQ(a->ai.Flags & AI_ITEMS_DROPPED, 0u);
    a->header.position[1] = 0.0f;
    // Back on the ground it sinks on 7022 within two frames, and only then reaches fading with its
    // items dropped.
    Step(2);
    EXPECT_EQ(a->ai.AnimKey, 7022) << "sinks on the ground";
    ASSERT_GT(StepUntil(a, CS_FADING, 200), 0);
    EXPECT_NE(a->ai.Flags & AI_ITEMS_DROPPED, 0u);

    // Creature B's model has only key 1: it dies keeping its animation.
    ActorRecord* b = Placed(1);
    ActorSetState(b, &b->ai, CS_DYING);
    EXPECT_GT(StepUntil(b, CS_FADING, 200), 0);
    EXPECT_EQ(b->ai.AnimKey, 1);
}

TEST_F(Creatures, ACorpseWithTheRemovalFlagGoesWhenItsPassEnds)
{
    datagen::TypeAttributesBuilder b = Walker();
    // With 0x10000 set, the corpse is deactivated at the end of its pass, still in the dying state
    // and never fading.
    b.ClassFlags(0x8000 | 0x10000);
    Load(b, {1, 7000}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    ActorSetState(a, &a->ai, CS_DYING);
    for (int32_t i = 0; i < 40 && (a->flags & ACTOR_ACTIVE); ++i) Step(1);
    EXPECT_EQ(a->flags & ACTOR_ACTIVE, 0u);
    EXPECT_EQ(a->ai.State, CS_DYING);
}

TEST_F(Creatures, CharringBurstsAfter150TicksOrAtAHitAndReleasesOnce)
{
    Load(Walker(), {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    // Entering charring sets the charring draw and a burn time of 75.
    ActorSetState(a, &a->ai, CS_CHARRING);
    EXPECT_EQ(a->ai.Draw, FlyerDrawCharring);
    EXPECT_FLOAT_EQ(a->ai.BurnTime, 75.0f);
    // Clears the recorded notes so the spawn check below sees only this burst.
    StandInClear();
    // The burst comes after 150 ticks: still active after 149 frames, gone after 151.
    Step(149);
    EXPECT_NE(a->flags & ACTOR_ACTIVE, 0u);
    Step(2);
    EXPECT_EQ(a->flags & ACTOR_ACTIVE, 0u);
    // The burst spawns effect 23, counts one kill and sets the creature's instance bit, the same
    // bit the wake test treats as killed before.
    EXPECT_EQ(StandInLastArgument("ParticleSpawnEffect", -1), 23);
    EXPECT_EQ(g_TotemObjective.kills, 1);
    EXPECT_TRUE(TestInstanceBit(&g_WorldState, a));

    // A spawned creature hit twice in one frame: one kill, one release.
    SpawnArgs args;
    args.typeIndex = T_CREATURE_A;
    args.typeId = 101;
    args.attributes = a->header.attributes;
    args.region = a->header.region;
    args.position[0] = 80.0f;
    args.position[2] = SIM_Z;
    const int32_t before = ActorPoolActiveCount(&g_WorldState.actorPool);
    ActorRecord* s = ActorSpawn(&g_WorldState.actorPool, args);
    ASSERT_NE(s, nullptr);
    ActorSetState(s, &s->ai, CS_CHARRING);
    // Two hits in one frame on a spawned charring creature must count only one extra kill.
    Hit(s, 256);
    Hit(s, 256);
    EXPECT_EQ(g_TotemObjective.kills, 2);
    // The spawned actor is released, bringing the active count back to what it was before the
    // spawn.
    EXPECT_EQ(ActorPoolActiveCount(&g_WorldState.actorPool), before);
    // Active and free lists together still hold every pool slot, so no slot was lost or freed
    // twice.
    EXPECT_EQ(g_WorldState.actorPool.activeList.count + g_WorldState.actorPool.freeList.count, ACTOR_POOL_SIZE);
    EXPECT_EQ(CountWorldReports("ActorRelease"), 0);
}

// ---- Climbing -------------------------------------------------------------------------------------
TEST_F(Creatures, AClimbableIsCarriedAtTheViewAndGivenBackItsScaleAndType)
{
    Load(Walker(), {1, 4000}, {Place(T_CREATURE_A, 40.0f, SIM_Z)});
    ActorRecord* a = A();
    PlayerRecord* player = PlayersFirst(&g_Players);
    ActorRecord* body = &player->body;
    a->scale[0] = 1.5f;
    a->scale[1] = 2.0f;
    a->scale[2] = 2.5f;
    // A release without an attach restores no scale.
    player->mountSaved[0] = player->mountSaved[1] = player->mountSaved[2] = 9.0f;
    player->mountType = TYPE_CLIMBABLE;
    ClimbableRelease(a, &a->ai, player);
    EXPECT_FLOAT_EQ(a->scale[1], 2.0f);
    EXPECT_EQ(a->typeId, TYPE_CLIMBABLE);

    // Attach switches the creature to the second climbable type, makes it carried and moving, and
    // makes it the holder of the player's body.
    ClimbableAttach(a, &a->ai, body);
    EXPECT_EQ(a->typeId, TYPE_CLIMBABLE + 1);
    EXPECT_EQ(a->ai.State, CS_CARRIED_MOVING);
    EXPECT_EQ(HolderOf(&body->ai), &a->header);
    // While carried, the update hides the creature and clears collision and root motion.
    CarriedUpdate(a, &a->ai);
    EXPECT_EQ(a->ai.Draw, nullptr);
    EXPECT_EQ(a->flags & (ACTOR_COLLIDES | ACTOR_ROOT_MOTION), 0u);
    // Player state 34 turns the carried creature still.
    player->state = 34;
    CarriedUpdate(a, &a->ai);
    EXPECT_EQ(a->ai.State, CS_CARRIED_STILL);
    ActorSetState(a, &a->ai, CS_CARRIED_ATTACK);
    // Player state 33 would move it again, but the attack holds until its pass ends (LoopCount 1).
    player->state = 33;
    CarriedUpdate(a, &a->ai);
    EXPECT_EQ(a->ai.State, CS_CARRIED_ATTACK) << "the attack finishes its pass first";
    a->ai.LoopCount = 1;
    CarriedUpdate(a, &a->ai);
    EXPECT_EQ(a->ai.State, CS_CARRIED_MOVING);

    // The pose: at the view, scaled from the player's seat, offset ahead and below.
    ViewRecord view{};
    view.eye[0] = 100.0f;
    view.eye[1] = 50.0f;
    view.eye[2] = 10.0f;
    player->view = &view;
    player->mountSeat[0] = player->mountSeat[1] = player->mountSeat[2] = 0.16f;
    struct Case {
        float yaw;
        float dx, dz;
    } cases[] = {{0.0f, 0.0f, -8.0f}, {1.5707964f, -8.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        body->yaw = c.yaw;
        body->groundQuat[0] = body->groundQuat[1] = body->groundQuat[2] = 0.0f;
        body->groundQuat[3] = 1.0f;
        CarriedPose(a, &a->ai);
        // The scale is the player's 0.16 seat times 0.3072.
        EXPECT_FLOAT_EQ(a->scale[0], 0.16f * 0.3072f);
        EXPECT_NEAR(a->header.position[0], 100.0f + c.dx * 10.24f, 1e-3f);
        EXPECT_NEAR(a->header.position[1], 50.0f - 8.1f * 10.24f, 1e-3f);
        EXPECT_NEAR(a->header.position[2], 10.0f + c.dz * 10.24f, 1e-3f);
    }
    // The view is cleared because it points at a local about to go out of scope.
    player->view = nullptr;
    // Release restores the scale saved at attach (1.5, 2, 2.5), the type, the creature draw,
    // idling and collision.
    ClimbableRelease(a, &a->ai, player);
    EXPECT_EQ(a->typeId, TYPE_CLIMBABLE);
    EXPECT_FLOAT_EQ(a->scale[0], 1.5f);
    EXPECT_FLOAT_EQ(a->scale[1], 2.0f);
    EXPECT_FLOAT_EQ(a->scale[2], 2.5f);
    EXPECT_EQ(a->ai.Draw, CreatureDraw);
    EXPECT_EQ(a->ai.State, CS_IDLE);
    EXPECT_NE(a->flags & ACTOR_COLLIDES, 0u);
}

// ---- Head look ------------------------------------------------------------------------------------
TEST_F(Creatures, TheHeadLookSpreadsTheTurnOverItsBonesAndEasesBack)
{
    // The look range covers bones 0 to 1 out of 3.
    Load(Walker(), {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)}, datagen::LookRangeSpec{0, 1, 3});
    ActorRecord* a = A();
    ActorSetState(a, &a->ai, CS_RUN);
    a->yaw = 0.0f;
    ActorRecord* body = &PlayersFirst(&g_Players)->body;
    // The target 0.9 rad to the side at eye level.
    body->header.position[0] = a->header.position[0] - 500.0f * std::sin(0.9f);
    body->header.position[2] = a->header.position[2] - 500.0f * std::cos(0.9f);
    body->header.position[1] = a->header.position[1];
    a->ai.Target = &body->header;
    // Takes a reference to the creature's info block. After 200 updates the count must be
    // unchanged, so each update balances what it takes.
    CacheBlock* info = CacheRequest(a->infoAddress, a->infoSize, CACHE_NEVER_MOVED, nullptr, nullptr, "info", 1);
    ASSERT_NE(info, nullptr);
    const int32_t refs = info->refCount;
    for (int32_t i = 0; i < 200; ++i) HeadLookUpdate(a, &a->ai, 0.0f);
    EXPECT_EQ(info->refCount, refs);
    // Although the target is 0.9 rad away, the yaw is expected to settle at a magnitude of 0.3.
    EXPECT_NEAR(std::fabs(a->ai.LookYaw), 0.3f, 1e-3f);
    EXPECT_EQ(a->ai.LookFirst, 0);
    EXPECT_EQ(a->ai.LookLast, 1);
    float m[16];
    MatLoadIdentity(m);
    // Bone 2 lies outside 0 to 1 and is left as identity, while bone 1 gets the look yaw's
    // rotation, so m[0] is cos(LookYaw).
    HeadLookBoneHook(m, &a->ai, 2);
    EXPECT_EQ(m[0], 1.0f) << "outside the range";
    HeadLookBoneHook(m, &a->ai, 1);
    EXPECT_NEAR(m[0], std::cos(a->ai.LookYaw), 1e-4f);
    ActorSetState(a, &a->ai, CS_DYING);   // a row without the head-look flag
    for (int32_t i = 0; i < 200; ++i) HeadLookUpdate(a, &a->ai, 0.0f);
    EXPECT_NEAR(a->ai.LookYaw, 0.0f, 1e-3f);
    // Releases the reference taken above.
    CacheRelease(info);

    TearDown();
    SetUp();
    // A look range of -1 means no bones: the first bone stays -1 and the pitch stays 0 even for a
    // 0.5 input.
    Load(Walker(), {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z)}, datagen::LookRangeSpec{-1, -1, 3});
    a = A();
    HeadLookUpdate(a, &a->ai, 0.5f);
    EXPECT_EQ(a->ai.LookFirst, -1);
    EXPECT_EQ(a->ai.LookPitch, 0.0f);
}

// ---- Wake-up reactions ----------------------------------------------------------------------------
TEST_F(Creatures, WakeReactionsWakeOnlyADormantCreatureNotYetKilled)
{
    datagen::TypeAttributesBuilder sleeper = Walker();
    // 0x800 and 0x1000 beside Walker's 0x8000 make it start dormant and inactive.
    sleeper.ClassFlags(0x8000 | 0x800 | 0x1000);
    Load(sleeper, {1}, {Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_A, 60.0f, SIM_Z)});
    ActorRecord* a = A();
    ActorRecord* b = Placed(1);
    Step(3);
    ASSERT_EQ(a->ai.State, CS_DORMANT) << "it stays dormant";
    ASSERT_EQ(a->flags & ACTOR_ACTIVE, 0u) << "and starts inactive";
    LevelEvent e{};
    // The show reaction activates the creature but leaves it dormant.
    CreatureReactShow(a, &a->ai, &e);
    EXPECT_NE(a->flags & ACTOR_ACTIVE, 0u);
    EXPECT_EQ(a->ai.State, CS_DORMANT) << "variant 2 only shows";
    // B's instance bit marks it as killed before, so the wake reaction leaves it dormant and
    // inactive.
    SetInstanceBit(&g_WorldState, b, 1);
    CreatureReactWake(b, &b->ai, &e);
    EXPECT_EQ(b->ai.State, CS_DORMANT) << "killed before";
    EXPECT_EQ(b->flags & ACTOR_ACTIVE, 0u);
    CreatureReactWake(a, &a->ai, &e);
    EXPECT_EQ(a->ai.State, CS_WAKE);
    ActorSetState(a, &a->ai, CS_IDLE);
    // A creature that is not dormant ignores the wake reaction.
    CreatureReactWake(a, &a->ai, &e);
    EXPECT_EQ(a->ai.State, CS_IDLE) << "not dormant";
}

// ---- Whole runs -----------------------------------------------------------------------------------
class CreatureRun : public Creatures, public ::testing::WithParamInterface<float> {};

TEST_P(CreatureRun, APitCreatureWakesDiesFadesAndASpawnedOneIsReleasedOnce)
{
    // Ticks per frame; the frame budget scales with it so every run covers about 400 ticks.
    const float ticks = GetParam();
    datagen::TypeAttributesBuilder b = Walker();
    // Wake key 11000, drops, two sounds and no noise animation.
    b.WakeKey(11000).DropMasks(0x1, 0).Sounds(3001, 3002).Mask(MASK_NOISE, 0);
    // Placed in the hazard group's column of the sim level.
    Load(b, {1, 2010, 11000, 7000}, {Place(T_CREATURE_A, SimGroupX(SIM_GROUP_HAZARD), SIM_Z)});
    ActorRecord* a = A();
    // The level start may already have woken it (dormant, then wake at once).
    const int32_t start = a->ai.State;
    ASSERT_TRUE(start == CS_DORMANT || start == CS_WAKE);
    SpawnArgs args;
    args.typeIndex = T_CREATURE_A;
    args.typeId = 101;
    args.attributes = a->header.attributes;
    args.region = a->header.region;
    args.position[0] = SimGroupX(SIM_GROUP_HAZARD) + 10.0f;
    // The spawned creature stands 10 units off in x and z from the placed one.
    args.position[2] = SIM_Z + 10.0f;
    const int32_t before = ActorPoolActiveCount(&g_WorldState.actorPool);
    ActorRecord* s = ActorSpawn(&g_WorldState.actorPool, args);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ai.State, CS_WAKE) << "spawned creatures wake at once";
    // 400 / 0.39 gives 1025 frames, 400 / 1.875 gives 213 and 400 / 1 gives 400.
    const int32_t budget = static_cast<int32_t>(400.0f / ticks);
    Step(budget, ticks);
    std::vector<int32_t> states = {start};
    for (const SimTransition& t : Transcript()) {
        // Keeps only the placed creature's transitions, matching the transcript's serial against
        // the actor's serial shifted right by ten.
        if (t.serial == a->serial >> 10) states.push_back(t.to);
    }
    // Its run ends at once at its goal (no target: where it stands) in idling.
    std::vector<int32_t> expected = {CS_WAKE, CS_RUN, CS_IDLE, CS_DYING, CS_FADING};
    if (start == CS_DORMANT) expected.insert(expected.begin(), CS_DORMANT);
    EXPECT_EQ(states, expected);
    EXPECT_EQ(a->flags & ACTOR_ACTIVE, 0u) << "deactivated within the budget";
    // Two kills, one for the placed creature and one for the spawned one. The spawned creature is
    // released without an ActorRelease report.
    EXPECT_EQ(g_TotemObjective.kills, 2);
    EXPECT_EQ(ActorPoolActiveCount(&g_WorldState.actorPool), before);
    EXPECT_EQ(CountWorldReports("ActorRelease"), 0);
}

// Runs at one tick per frame and at a shorter and a longer frame.
INSTANTIATE_TEST_SUITE_P(FrameLengths, CreatureRun, ::testing::Values(1.0f, 0.39f, 1.875f));

} // namespace
