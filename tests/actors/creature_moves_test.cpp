// creature_moves_test.cpp -- the creature's movement and attack states in SimWorld: the attack
// choice, cooldowns, volleys and the combo, dodging, arrival, the timed reactions (burning,
// freezing, stun), reappearing, medium changes, and the behaviour kinds: the stander, the
// cruisers, the wanderer and the diving flyer.
#include <cmath>

#include "actors/creatures.h"
#include "datagen/animation_writer.h"
#include "world/movement.h"
#include "sim_world.h"

namespace {

// The extent each creature type's object index is built with: the first three numbers sit below
// the last three on every axis, 20 wide across x and z and 50 up y.
const std::array<float, 6> kBox = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
// Written into the attribute float at offset 76; the 90-unit melee cases below fall inside it.
constexpr float MELEE_REACH = 100.0f;
// Attack 15 is chosen around this move distance with a slack just over 20.4 each way: 320.4 still
// picks 15, but 321 picks nothing.
constexpr float ATTACK_15_AT = 300.0f;
constexpr float ATTACK_16_AT = 500.0f;
// Ranged reaches are compared with the aim distance, not the move distance: an aim of 900 leaves
// only 17 in reach, while one of 700 lets 17 and 18 both qualify.
constexpr float ATTACK_18_REACH = 800.0f;
constexpr float ATTACK_17_REACH = 1000.0f;

// A calm kind-1 creature with every ground variant of every action (dodge too unless told) and
// the attack reaches above.
datagen::TypeAttributesBuilder Fighter(bool dodges = true)
{
    datagen::TypeAttributesBuilder b(CLASS_CREATURE);
    // Class flag 0x8000 is the only difference from the fighters the scripted fight clears it on
    // and names alert.
    b.Kinds(1, 0, 0).ClassFlags(0x8000).Health(1000);
    // Every second mask id from MASK_IDLE through MASK_FLEE gets variant bit 0x1, the ground
    // variant. MASK_DODGE gets 0 when dodges is false, which is why creature B never dodges in the
    // dodge-chance case.
    for (int32_t mask = MASK_IDLE; mask <= MASK_FLEE; mask += 2) b.Mask(mask, (mask == MASK_DODGE && !dodges) ? 0 : 0x1);
    // The five reaches fill consecutive attribute floats four bytes apart, from offset 76 to 92.
    b.Float(76, MELEE_REACH).Float(80, ATTACK_15_AT).Float(84, ATTACK_16_AT).Float(88, ATTACK_18_REACH).Float(92, ATTACK_17_REACH);
    return b;
}

class Moves : public SimWorld {
protected:
    // Resets the arena level, level id and totem objective before each case, so the freezing kill
    // count is compared against a value this case starts from.
    void SetUp() override
    {
        SimWorld::SetUp();
        g_ArenaLevel = 0;
        g_CurrentLevelId = 0;
        g_TotemObjective = TotemObjective{};
    }
    // Only forwards to SimWorld; the scripted fight calls it directly between runs.
    void TearDown() override
    {
        SimWorld::TearDown();
    }

    // Creature A at x = 40 and creature B at x = 100 (both on the plain floor) of the records.
    void Load(const datagen::TypeAttributesBuilder& a, const datagen::TypeAttributesBuilder& b = Fighter())
    {
        // The placements fix Placed(0) as A and Placed(1) as B, 60 units apart on the same line.
        datagen::CartridgeSpec s = SimCartridge({Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_B, 100.0f, SIM_Z)});
        s.intelligence[T_CREATURE_A] = a.Spec();
        s.intelligence[T_CREATURE_B] = b.Spec();
        // The animation keys both types carry. Cases set AnimKey to 4000, 4300 or 4500 directly to
        // pose as being in that attack.
        const std::vector<int32_t> keys = {1, 2010, 4000, 4300, 4500, 5000, 8000, 8100, 10000};
        s.objectTypes[T_CREATURE_A].objectIndex = datagen::AnimObjectIndex(kBox, T_CREATURE_A, 1.0f, keys);
        s.objectTypes[T_CREATURE_B].objectIndex = datagen::AnimObjectIndex(kBox, T_CREATURE_B, 1.0f, keys);
        LoadSim(s);
    }

    ActorRecord* A() { return Placed(0); }
    ActorRecord* B() { return Placed(1); }
    // The creature member of the class area, which holds RangedCooldown, Medium and Held.
    static CreatureArea& Area(ActorRecord* a) { return a->ai.classArea.creature; }

    // The object the after-move routines are handed as what the move met (Met()).
    void Meet(ObjectHeader* object)
    {
        // Resets the whole result first, so fields from an earlier meeting never reach the
        // after-move routines.
        CollisionResultReset(&met_);
        met_.object = object;
    }
    void Unmeet() { CollisionResultReset(&met_); }
    // The pointer stays valid for the fixture's life; Meet and Unmeet change what it points at in
    // place.
    const CollisionResult* Met() const { return &met_; }

    static Pursuit MakePursuit(int32_t moveKind, ObjectHeader* moveTarget, float moveDistance, int32_t aimKind,
                               float aimDistance)
    {
        // Value-initialised, so every field not set below (the aim target among them) is zero or
        // null.
        Pursuit p{};
        p.Move.Kind = moveKind;
        p.Move.Target = moveTarget;
        p.Move.Distance = moveDistance;
        p.Aim.Kind = aimKind;
        p.Aim.Distance = aimDistance;
        return p;
    }

private:
    // The one collision result that Meet, Unmeet and Met share.
    CollisionResult met_{};
};

// ---- Attack choice ----------------------------------------------------------------------------------
TEST_F(Moves, ChooseAttackFollowsKindsReachesAndCooldown)
{
    Load(Fighter());
    ActorRecord* a = A();
    ObjectHeader* foe = &B()->header;
    // Each case pairs a pursuit and a ranged cooldown with the attack number expected, 0 meaning
    // no attack.
    struct Case {
        const char* name;
        int32_t moveKind;
        bool moveTarget;
        float moveDistance;
        int32_t aimKind;
        float aimDistance;
        float cooldown;
        int32_t expected;
    } cases[] = {
        {"melee in reach", 0, true, 90.0f, 0, 5000.0f, 0.0f, 14},
        {"melee with aim kind 1", 0, true, 90.0f, 1, 5000.0f, 0.0f, 14},
        {"aim kind 3 allows none", 0, true, 90.0f, 3, 90.0f, 0.0f, 0},
        {"aim kind 2 allows none", 0, true, 90.0f, 2, 90.0f, 0.0f, 0},
        {"going for a throwable", 5, true, 90.0f, 0, 90.0f, 0.0f, 0},
        {"bait: no close attacks", 7, true, 90.0f, 0, 5000.0f, 0.0f, 0},
        {"move without a target", 3, false, 90.0f, 0, 5000.0f, 0.0f, 0},
        {"attack 15 at its distance - 20.48", 0, true, ATTACK_15_AT - 20.0f, 0, 5000.0f, 0.0f, 15},
        {"attack 15 at its distance + 20.48", 0, true, ATTACK_15_AT + 20.4f, 0, 5000.0f, 0.0f, 15},
        {"beyond attack 15's slack", 0, true, ATTACK_15_AT + 21.0f, 0, 5000.0f, 0.0f, 0},
        {"attack 16 at its distance", 0, true, ATTACK_16_AT, 0, 5000.0f, 0.0f, 16},
        {"only 17 reaches", 0, true, 5000.0f, 0, 900.0f, 0.0f, 17},
        {"17 waits for its cooldown", 0, true, 5000.0f, 0, 900.0f, 3.0f, 0},
        {"18 waits for its cooldown", 0, true, 5000.0f, 0, 700.0f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every case because ChooseAttack reads it. Any positive value seen here, 3.0 or
        // 0.5, holds back the ranged attacks.
        Area(a).RangedCooldown = c.cooldown;
        const Pursuit p = MakePursuit(c.moveKind, c.moveTarget ? foe : nullptr, c.moveDistance, c.aimKind, c.aimDistance);
        EXPECT_EQ(ChooseAttack(a, &a->ai, &p), c.expected);
    }
    // Both ranged attacks reach: each is taken, about as often as the other.
    Area(a).RangedCooldown = 0.0f;
    // Indexed by attack number, so it is sized for 18 to be a valid index.
    int32_t counts[19] = {};
    const Pursuit both = MakePursuit(0, foe, 5000.0f, 0, 700.0f);
    // 2000 draws with both ranged attacks in reach; the checks below need every draw to be 17 or
    // 18 and 17 to come up 1000 ± 150 times.
    for (int32_t i = 0; i < 2000; ++i) ++counts[ChooseAttack(a, &a->ai, &both)];
    EXPECT_EQ(counts[17] + counts[18], 2000);
    EXPECT_NEAR(counts[17], 1000, 150);
    // A creature in a medium its attack masks lack has none.
    Area(a).Medium = MEDIUM_AIR;
    const Pursuit melee = MakePursuit(0, foe, 50.0f, 0, 50.0f);
    EXPECT_EQ(ChooseAttack(a, &a->ai, &melee), 0);
}

TEST_F(Moves, RangedCooldownAndComboLengthFollowAggression)
{
    Load(Fighter());
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    struct Case {
        uint8_t aggression;
        float cooldown;
        int32_t comboTicks;
    } cases[] = {{0, 60.0f, 15}, {255, 15.0f, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aggression);
        ai->Aggression = c.aggression;
        // Entering ranged attack 17 is what sets RangedCooldown from aggression.
        ASSERT_EQ(ActorSetState(a, ai, 17), 1);
        EXPECT_FLOAT_EQ(Area(a).RangedCooldown, c.cooldown);
        // A blow that connects turns the melee into the combo, the attack animation going on.
        ASSERT_EQ(ActorSetState(a, ai, 14), 1);
        ai->Flags |= AI_ATTACK_CONNECTED;
        // A connected melee becomes state 19. The flag is kept, the animation state follows to 19,
        // it plays at 1.5 speed, and its timer is set to the combo length.
        AttackUpdate(a, ai);
        ASSERT_EQ(ai->State, 19);
        EXPECT_TRUE(ai->Flags & AI_ATTACK_CONNECTED);
        EXPECT_EQ(ai->AnimState, 19);
        EXPECT_FLOAT_EQ(ai->RowSpeed, 1.5f);
        EXPECT_FLOAT_EQ(ai->StateTimer, static_cast<float>(c.comboTicks));
        // Every pass connects: new combo blows until the time is up, then the recover.
        int32_t ticks = 0;
        // A LoopCount of 1 marks a finished pass. Each connected pass starts another blow until
        // the timer runs out, and the 100 bound only stops the loop if it never leaves 19.
        while (ai->State == 19 && ticks < 100) {
            ai->Flags |= AI_ATTACK_CONNECTED;
            ai->LoopCount = 1;
            ComboUpdate(a, ai);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.comboTicks);
        EXPECT_EQ(ai->State, 20);
        // A pass that did not connect ends the combo at once.
        ASSERT_EQ(ActorSetState(a, ai, 19), 1);
        ai->LoopCount = 1;
        ComboUpdate(a, ai);
        EXPECT_EQ(ai->State, CS_IDLE);
    }
}

TEST_F(Moves, VolleysLeaveAfterPassesByAggression)
{
    Load(Fighter());
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    struct Case {
        uint8_t aggression;
        int32_t passes;
    } cases[] = {{0, 1}, {102, 3}, {255, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aggression);
        ai->Aggression = c.aggression;
        ASSERT_EQ(ActorSetState(a, ai, 17), 1);
        // Key 4500 marks this attack as a volley. With LoopCount one short of the case's passes it
        // stays in 17; at the count it goes idle.
        ai->AnimKey = 4500;
        ai->LoopCount = static_cast<uint8_t>(c.passes - 1);
        AttackUpdate(a, ai);
        EXPECT_EQ(ai->State, 17) << "one pass short";
        ai->LoopCount = static_cast<uint8_t>(c.passes);
        AttackUpdate(a, ai);
        EXPECT_EQ(ai->State, CS_IDLE);
    }
    // Any other attack ends with its first pass.
    ai->Aggression = 255;
    ASSERT_EQ(ActorSetState(a, ai, 14), 1);
    // With melee key 4000, a single finished pass ends the attack even at full aggression.
    ai->AnimKey = 4000;
    ai->LoopCount = 1;
    AttackUpdate(a, ai);
    EXPECT_NE(ai->State, 14);
}

TEST_F(Moves, ReactionsSetTheirTimersAfterRaisingAggression)
{
    Load(Fighter());
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    struct Case {
        int32_t state;
        uint8_t from;
        uint8_t aggression;
        float timer;
    } cases[] = {
        {CS_STUNNED, 0, 10, 240.0f - 120.0f * 10.0f / 255.0f},
        {CS_STUNNED, 250, 255, 120.0f},
        {CS_KNOCKED_BACK, 0, 10, 105.0f - 45.0f * 10.0f / 255.0f},
        {CS_FROZEN, 0, 20, 75.0f - 15.0f * 20.0f / 255.0f},
        {CS_SHOCKED, 100, 120, 75.0f - 15.0f * 120.0f / 255.0f},
        {CS_TAUNT, 240, 255, 0.0f},
        {CS_BURNING, 0, 10, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each reaction is entered from idle with aggression and timer reset, so no case inherits
        // the one before.
        ASSERT_EQ(ActorSetState(a, ai, CS_IDLE), 1);
        ai->Aggression = c.from;
        ai->StateTimer = 0.0f;
        ASSERT_EQ(ActorSetState(a, ai, c.state), 1);
        EXPECT_EQ(ai->Aggression, c.aggression);
        EXPECT_NEAR(ai->StateTimer, c.timer, 1e-4f);
    }
    // Stun and knock-back run out into getting up and idling.
    ai->Aggression = 0;
    ASSERT_EQ(ActorSetState(a, ai, CS_IDLE), 1);
    ASSERT_EQ(ActorSetState(a, ai, CS_STUNNED), 1);
    // A timer far above the cap: the loop still ends after 240 updates, in CS_GET_UP.
    ai->StateTimer = 1000.0f;
    int32_t ticks = 0;
    while (ai->State == CS_STUNNED && ticks < 500) {
        StunUpdate(a, ai);
        ++ticks;
    }
    EXPECT_EQ(ticks, 240) << "the timer is capped at 240";
    EXPECT_EQ(ai->State, CS_GET_UP);
}

// ---- Dodging ------------------------------------------------------------------------------------------
TEST_F(Moves, DodgeChanceFollowsAggressionOnlyWithDodgeAnimations)
{
    Load(Fighter(), Fighter(false));
    ActorRecord* a = A();
    ActorRecord* b = B();
    // A faces B, and B fires a ranged volley at A.
    a->yaw = -MATH_PI / 2.0f;
    b->yaw = MATH_PI / 2.0f;
    b->ai.AnimKey = 4300;
    a->ai.AnimKey = 4300;
    a->ai.Target = &b->header;
    b->ai.Target = &a->header;
    // 0.2617994 is π/12, a 15° half-angle around B's line of fire.
    ASSERT_NE(ActorInLineOfFire(a, &a->ai, &b->header, 0.2617994f), 0);
    struct Case {
        ActorRecord* dodger;
        uint8_t aggression;
        double share;
    } cases[] = {{a, 0, 0.01}, {a, 255, 0.07}, {b, 255, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aggression);
        c.dodger->ai.Aggression = c.aggression;
        // Reseeded per case, so each share comes from the same sequence of draws.
        g_RandomState = 99;
        int32_t dodges = 0;
        constexpr int32_t DRAWS = 100000;
        for (int32_t i = 0; i < DRAWS; ++i) {
            // Back to idle before every draw, so a dodge from the last draw cannot be counted
            // twice.
            ASSERT_EQ(ActorSetState(c.dodger, &c.dodger->ai, CS_IDLE), 1);
            CreatureDodgeCheck(c.dodger, &c.dodger->ai);
            if (c.dodger->ai.State == 8 || c.dodger->ai.State == 9) ++dodges;
        }
        // 0.003 on 100000 draws is a band of ±300 dodges.
        EXPECT_NEAR(static_cast<double>(dodges) / DRAWS, c.share, 0.003);
    }
}

// ---- Arrival --------------------------------------------------------------------------------------------
TEST(CreatureArrival, DistancesByGoalAlertAndTurnInPlace)
{
    struct Case {
        int32_t moveKind;
        int8_t alerted;
        uint32_t rowFlags;
        float expected;
    } cases[] = {
        {4, 0, 0, 30.72f},   {4, 1, 0, 61.44f},   {7, 0, 0, 30.72f},   {7, 1, 0, 30.72f},   {0, 0, 0, 102.4f},
        {1, 1, 0, 102.4f},   {3, 0, 0, 102.4f},   {4, 0, ROW_TURN_FIRST, 61.44f},          {4, 1, 0x402, 122.88f},
        {7, 0, 0x402, 61.44f}, {0, 1, 0x402, 204.8f},
        // A throwable: on until the creature touches it.
        {5, 1, 0, 0.0f},     {5, 1, 0x402, 0.0f},
    };
    for (const Case& c : cases) {
        // Value-initialised, so only Alerted and RowFlags can affect the distance.
        ActorAI ai{};
        ai.Alerted = c.alerted;
        ai.RowFlags = c.rowFlags;
        EXPECT_FLOAT_EQ(CreatureArrivalDistance(&ai, c.moveKind), c.expected) << c.moveKind << " " << int(c.alerted);
    }
}

// ---- Burning, freezing, reappearing, media ----------------------------------------------------------------
TEST_F(Moves, BurningDealsTwoPointsASecondAtAnyFrameLength)
{
    Load(Fighter());
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    // Frame lengths in ticks. Health is held in 256ths, so 2 points over 15 ticks is 512, or
    // 34.133 a tick.
    for (const float ticks : {1.0f, 0.39f, 1.875f}) {
        SCOPED_TRACE(ticks);
        ai->Health = 1000 * 256;
        ASSERT_EQ(ActorSetState(a, ai, CS_IDLE), 1);
        ASSERT_EQ(ActorSetState(a, ai, CS_BURNING), 1);
        ai->StateTimer = 1000.0f;
        // Frames needed to cover 15 ticks: 15, 39 and 8. The 1e-4 keeps 15/1.0 from rounding up to
        // 16. At 0.39 a frame, 39 frames cover 15.21 ticks, about 519 in 256ths.
        const int32_t frames = static_cast<int32_t>(std::ceil(15.0f / ticks - 1e-4f));
        g_FrameTicks = ticks;
        BurnUpdate(a, ai);
        // The first update cuts the 1000-tick timer down to the 300 cap.
        EXPECT_LE(ai->StateTimer, 300.0f) << "the burn is capped at 300 ticks";
        for (int32_t f = 1; f < frames; ++f) BurnUpdate(a, ai);
        const double dealt = 1000.0 * 256 - ai->Health;
        EXPECT_NEAR(dealt, frames * ticks * 34.133335, 1.0);
        EXPECT_EQ(ai->State, CS_BURNING);
    }
    // The burn ends in idling.
    g_FrameTicks = 1.0f;
    // Two one-tick updates use up a timer of 2 and leave burning for idle.
    ai->StateTimer = 2.0f;
    BurnUpdate(a, ai);
    BurnUpdate(a, ai);
    EXPECT_EQ(ai->State, CS_IDLE);
}

TEST_F(Moves, FreezingKillsAtFullHealthAndCountsTheKill)
{
    // B gets a death variant, so its freeze ends in CS_DYING_PART_FIRST instead of CS_DYING.
    Load(Fighter(), Fighter().DeathVariant(56, 1, 7720));
    struct Case {
        ActorRecord* creature;
        int32_t death;
    } cases[] = {{A(), CS_DYING}, {B(), CS_DYING_PART_FIRST}};
    for (const Case& c : cases) {
        ActorAI* ai = &c.creature->ai;
        const int32_t kills = g_TotemObjective.kills;
        ASSERT_EQ(ai->Health, ai->MaxHealth);
        // Freezing from 0 raises aggression to 20, so the timer is 75 - 15·20/255 ≈ 73.82, and 74
        // updates run it out.
        ai->Aggression = 0;
        ASSERT_EQ(ActorSetState(c.creature, ai, CS_FROZEN), 1);
        int32_t ticks = 0;
        while (ai->State == CS_FROZEN && ticks < 100) {
            FreezeUpdate(c.creature, ai);
            ++ticks;
        }
        EXPECT_EQ(ticks, 74) << "75 - 15 x 20/255 ticks";
        EXPECT_EQ(ai->State, c.death);
        EXPECT_EQ(ai->Health, 0);
        // Each freeze death adds exactly one kill to the totem objective.
        EXPECT_EQ(g_TotemObjective.kills, kills + 1);
    }
}

TEST_F(Moves, ReappearingLandsNearTheSearchPoint)
{
    Load(Fighter());
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        g_RandomState = seed;
        ASSERT_EQ(ActorSetState(a, ai, CS_IDLE), 1);
        // Moved back to x 40 every seed, so every reappearance starts from the same spot.
        MoveTo(a, 40.0f, 0.0f, SIM_Z);
        ai->SearchPoint[0] = 120.0f;
        ai->SearchPoint[1] = 0.0f;
        ai->SearchPoint[2] = SIM_Z;
        // State 24 places the creature at most 2048 from the search point (plus 1 slack). It also
        // copies the new position into MoveBase.
        ASSERT_EQ(ActorSetState(a, ai, 24), 1);
        const float* p = a->header.position;
        EXPECT_LE(std::hypot(p[0] - 120.0f, p[2] - SIM_Z), 2048.0f + 1.0f);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ai->MoveBase[i], p[i]);
    }
}

TEST_F(Moves, MediumChangesSetTheMediumThenRun)
{
    Load(datagen::TypeAttributesBuilder(Fighter()).Kinds(1, 1, 1));
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    struct Case {
        int32_t state;
        int32_t medium;
    } cases[] = {{38, 1}, {39, 2}, {40, 0}, {41, 2}, {42, 0}, {43, 1}};
    // Each state sets its medium while its pass is unfinished (LoopCount 0) and stays put. Once a
    // pass completes it hands over to CS_RUN.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_EQ(ActorSetState(a, ai, c.state), 1);
        ai->LoopCount = 0;
        RunRowUpdate(a, ai);
        EXPECT_EQ(Area(a).Medium, c.medium);
        EXPECT_EQ(ai->State, c.state);
        ai->LoopCount = 1;
        RunRowUpdate(a, ai);
        EXPECT_EQ(ai->State, CS_RUN);
    }
}

// ---- Behaviour kinds ------------------------------------------------------------------------------------
TEST_F(Moves, StanderNeverLeavesItsSpot)
{
    // Its one animation (the idle, key 1) walks the root 60 units a second along the model's x.
    constexpr int32_t keys = 16;
    std::vector<std::array<float, 3>> root;
    std::vector<std::array<float, 4>> body;
    for (int32_t k = 0; k < keys; ++k) {
        // The root moves 60 units along the model's x over 16 keys at 15 a second, so one second
        // of the loop moves it 60.
        root.push_back({60.0f * static_cast<float>(k) / (keys - 1), 0.0f, 0.0f});
        body.push_back({0.0f, 0.0f, 0.0f, 1.0f});
    }
    datagen::BoneConstantSpec above;
    above.translation = {0.0f, 0.0f, 40.0f};
    datagen::AnimationWriter w;
    w.Keys(keys).Bone(0, -1).Bone(-1, 0, above).Bone(-1, -1, above);
    w.Header(4, 0xFFFF, 1, 1, 15.0f);
    w.Translation(root).Rotation(body).Codec(0, 12, 8, 1);
    datagen::TypeAttributesBuilder stander = Fighter();
    stander.Kinds(2, 0, 0).ClassFlags(0);
    datagen::CartridgeSpec s = SimCartridge({Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_CREATURE_B, 100.0f, SIM_Z)});
    s.intelligence[T_CREATURE_A] = stander.Spec();
    s.intelligence[T_CREATURE_B] = datagen::TypeAttributesBuilder(Fighter()).Kinds(1, 0, 0).Spec();
    for (const uint16_t t : {T_CREATURE_A, T_CREATURE_B})
        s.objectTypes[t].objectIndex = datagen::AnimObjectIndex(kBox, t, 1.0f, {1}, datagen::BoneChain(3), {w.Build()});
    LoadSim(s);
    // No one in sight: both creatures only walk their animation.
    PlayersFirst(&g_Players)->unseenTimer = 1.0e6f;
    ActorRecord* a = A();
    ActorRecord* b = B();
    const float x = a->header.position[0];
    const float z = a->header.position[2];
    const float bx = b->header.position[0];
    for (int32_t f = 0; f < 300; ++f) Step(1);
    // The medium mode follows the kind given for the current medium; Kinds(2,0,0) on the ground
    // gives 2. The kind-2 creature keeps x and z exactly, while kind 1 is moved by the same root
    // track.
    EXPECT_EQ(ActorMediumMode(a, &a->ai), 2);
    EXPECT_TRUE(a->ai.State == CS_IDLE || a->ai.State == CS_RUN) << int(a->ai.State);
    EXPECT_FLOAT_EQ(a->header.position[0], x);
    EXPECT_FLOAT_EQ(a->header.position[2], z);
    EXPECT_NE(b->header.position[0], bx) << "the same animation walks a creature of kind 1";
}

TEST(CruiseHeight, StaysBetweenFloorAndSurface)
{
    struct Case {
        float cruise;
        float floor;
        float surface;
    } cases[] = {{256.0f, 0.0f, 512.0f}, {20.0f, 0.0f, 512.0f}, {500.0f, 0.0f, 512.0f}, {30.0f, 0.0f, 60.0f},
                 {800.0f, 0.0f, 512.0f}};
    for (const Case& c : cases) {
        // Across an hour of ticks in steps of 7, the goal height never leaves the floor-to-surface
        // band, whatever the cruise height.
        for (float t = 0.0f; t < 3600.0f; t += 7.0f) {
            const float h = CruiseGoalHeight(c.cruise, t, c.floor, c.surface);
            EXPECT_GE(h, c.floor) << c.cruise << " at " << t;
            EXPECT_LE(h, c.surface) << c.cruise << " at " << t;
        }
    }
    // Without liquid above the floor only the floor bounds it.
    for (float t = 0.0f; t < 3600.0f; t += 7.0f) {
        const float h = CruiseGoalHeight(600.0f, t, 100.0f, 0.0f);
        EXPECT_GE(h, 100.0f);
        // With no bound above, the goal swings 102.4 around the cruise height with a period of
        // 3600 ticks, 0.1° a tick.
        EXPECT_NEAR(h, 600.0f + 102.4f * std::cos(t * 0.1f * 0.017453293f), 1e-3f);
    }
    // At t 1800 the cosine is cos 180° = -1, so the goal 0 - 102.4 is lifted to the floor, 50.
    EXPECT_FLOAT_EQ(CruiseGoalHeight(0.0f, 1800.0f, 50.0f, 0.0f), 50.0f) << "raised by 102.4 yet still under";
}

TEST_F(Moves, CruiserBitesOnceThenDashesBack)
{
    datagen::TypeAttributesBuilder biter = Fighter();
    biter.Kinds(5, 5, 5);
    datagen::TypeAttributesBuilder prey = Fighter();
    Load(biter, prey);
    ActorRecord* a = A();
    ActorRecord* b = B();
    ActorAI* ai = &a->ai;
    Step(1);
    // Kinds(5,5,5) makes mode 5 whatever medium the first step leaves it in.
    ASSERT_EQ(ActorMediumMode(a, ai), 5);
    b->ai.TakeDamage = SimRecordHit;
    ai->PerceivedTarget = &b->header;
    ASSERT_EQ(ActorSetState(a, ai, 16), 1);
    Meet(&b->header);
    // In bite state 16, meeting B deals one hit of 512 with push 25.6 and switches to CS_FLEE. A
    // second meeting in flee deals none.
    CruiseAfterMove(a, ai, Met());
    ASSERT_EQ(SimHits().size(), 1u);
    EXPECT_EQ(SimHits()[0].victim, b);
    EXPECT_EQ(SimHits()[0].damage.Amount, 512);
    EXPECT_FLOAT_EQ(SimHits()[0].damage.Push, 25.6f);
    EXPECT_EQ(SimHits()[0].damage.HitFlags, HIT_ORDINARY);
    EXPECT_EQ(ai->State, CS_FLEE);
    CruiseAfterMove(a, ai, Met());
    EXPECT_EQ(SimHits().size(), 1u) << "only the bite state bites";
    // At its goal the dash gives way to cruising once it has settled.
    Unmeet();
    int32_t frames = 0;
    // The dash runs until it settles at its goal. The bounds allow 16 to 91 frames before CS_RUN.
    while (ai->State == CS_FLEE && frames < 200) {
        Step(1);
        ++frames;
    }
    EXPECT_EQ(ai->State, CS_RUN);
    EXPECT_GT(frames, 15);
    EXPECT_LE(frames, 91);
}

TEST_F(Moves, WandererRestsAfterAnAttackByAggression)
{
    datagen::TypeAttributesBuilder wanderer = Fighter();
    wanderer.Kinds(6, 0, 0);
    Load(wanderer);
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    // A frame of one turn to choose targets (33 ms): the other creature's turn, not this one's, so
    // the target set below stands.
    Step(1, CREATURE_THINK_TICKS);
    g_FrameTicks = 1.0f;   // the calm below is counted in ticks
    ASSERT_EQ(ActorMediumMode(a, ai), 6);
    struct Case {
        uint8_t aggression;
        int32_t calmTicks;
    } cases[] = {{0, 90}, {255, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aggression);
        ai->Aggression = c.aggression;
        ai->Target = &B()->header;
        Area(a).RangedCooldown = 0.0f;
        ai->Alerted = 1;
        ASSERT_EQ(ActorSetState(a, ai, CS_RUN), 1);
        // From run, with a target, an alert and no cooldown, the wanderer takes a ranged attack
        // and drops its alert.
        WanderUpdate(a, ai);
        ASSERT_TRUE(ai->State == 17 || ai->State == 18) << int(ai->State);
        EXPECT_EQ(ai->Alerted, 0);
        int32_t ticks = 0;
        // WanderFrame stays calm for 90 ticks at aggression 0 and 30 at 255. The extra update is
        // the one that sets Alerted again.
        while (!ai->Alerted && ticks < 200) {
            WanderFrame(a, ai);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.calmTicks + 1) << "calm for the whole lerp";
    }
}

TEST_F(Moves, FlyerDivesBitesOnceAndGivesUpAfterNinetyTicks)
{
    datagen::TypeAttributesBuilder flyer = Fighter();
    flyer.Kinds(0, 7, 0);
    Load(flyer);
    ActorRecord* a = A();
    ActorAI* ai = &a->ai;
    Step(1);
    ASSERT_EQ(CreatureMedium(ai), MEDIUM_AIR);
    ASSERT_EQ(ActorMediumMode(a, ai), 7);
    // The dive's speed factor by distance: from 2048 on no vertical step at all.
    struct Case {
        float distance;
        bool climbs;
    } cases[] = {{512.0f, true}, {1024.0f, true}, {1800.0f, true}, {2048.0f, false}, {3000.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        TargetVector seen{};
        seen.Delta[1] = 400.0f;
        seen.Distance = c.distance;
        TickMotion motion{};
        motion.Length = 10.0f;
        a->velocity[1] = 0.0f;
        // The dive's speed factor: 6 - 3·max(d,1024)/1024 gives 3 at 512 and at 1024, about 0.73
        // at 1800, 0 at 2048 and about -2.79 at 3000. No climb from 2048 on, and the vertical
        // speed never goes negative.
        const float factor = 6.0f - std::max(c.distance, 1024.0f) / 1024.0f * 3.0f;
        FlyerSteer(a, ai, &seen, &motion, factor, 2.0f);
        EXPECT_EQ(a->velocity[1] > 0.0f, c.climbs);
        EXPECT_GE(a->velocity[1], 0.0f);
    }
    // A bite on contact: 1280 once, then cruising.
    B()->ai.TakeDamage = SimRecordHit;
    ai->Target = &B()->header;
    ASSERT_EQ(ActorSetState(a, ai, 14), 1);
    Meet(&B()->header);
    // Only the first contact bites, for 1280, and sends the flyer to CS_RUN; the second call finds
    // it no longer diving.
    FlyerBiteCheck(a, ai, Met());
    FlyerBiteCheck(a, ai, Met());
    ASSERT_EQ(SimHits().size(), 1u);
    EXPECT_EQ(SimHits()[0].damage.Amount, 1280);
    EXPECT_EQ(ai->State, CS_RUN);
    // A dive that meets nothing gives up after 90 ticks.
    Unmeet();
    ai->Target = nullptr;
    ASSERT_EQ(ActorSetState(a, ai, 14), 1);
    int32_t frames = 0;
    // With no target and nothing met, the dive lasts 90 ticks. The state changes on the 91st step.
    while (ai->State == 14 && frames < 200) {
        Step(1);
        ++frames;
    }
    EXPECT_EQ(ai->State, CS_RUN);
    EXPECT_EQ(frames, 91);
}

} // namespace

namespace {

// ---- A scripted fight -------------------------------------------------------------------------------------
// Two fighters locked on each other (forced targets) trade ranged volleys; a seed gives one
// transcript.
class Fight : public Moves {
protected:
    std::vector<SimTransition> Run(uint32_t seed)
    {
        datagen::TypeAttributesBuilder alert = Fighter();
        alert.ClassFlags(0);
        Load(alert, alert);
        g_RandomState = seed;
        // Each forced at range 10000 on the other, so they stay locked on each other across the
        // 400 steps.
        SetForcedTarget(A(), &A()->ai, &B()->header, 10000.0f);
        SetForcedTarget(B(), &B()->ai, &A()->header, 10000.0f);
        Step(400);
        return Transcript();
    }
};

TEST_F(Fight, RangedDuelAttacksAgainAndRepeatsBySeed)
{
    const std::vector<SimTransition> first = Run(7);
    int32_t attacks = 0;
    // Counts entries into either ranged attack across both fighters.
    for (const SimTransition& t : first) attacks += t.to == 17 || t.to == 18;
    EXPECT_GE(attacks, 4) << "each fighter attacks again once its cooldown has run out";
    // A seed repeats its fight exactly, the first run in the process included.
    TearDown();
    SetUp();
    const std::vector<SimTransition> second = Run(7);
    EXPECT_EQ(second, first);
    TearDown();
    SetUp();
    EXPECT_EQ(Run(7), second);
}

} // namespace
