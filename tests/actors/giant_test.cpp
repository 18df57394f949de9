// giant_test.cpp -- the armoured giant of arena 7601 in a wide ArenaFight: its armour pools and
// parts by stage, the choosers' weights, the drops and the rain, the minions it clears, its
// touch, the sparks of a melee blow on its hard parts and its animation events, and whole scripted
// fights at three frame lengths.
#include <algorithm>
#include <cmath>

#include "actors/particles.h"
#include "arena_fight.h"
#include "pads/pads.h"
#include "support/one_rumble.h"

namespace {

// Positions in the list GiantTypes returns, used as ArenaPlace types. G_PICKUPS is the first of
// the pickup types appended after the five fixed ones.
enum GiantType { G_GIANT, G_OBJECT, G_GATE, G_PROP, G_MINION, G_PICKUPS };
constexpr int32_t WIDE = 160;                 // cells: +-1200 units
// StandAt and the minion events measure from the giant's position, placed at this z.
constexpr float GIANT_Z = -1000.0f;
// Simple-class types loaded with the arena, so drops and rain have item types to make.
constexpr int16_t kPickups[] = {2500, 2501, 2502, 2503, 2504, 2600, 2601, 2703, 1701, 1702};

// Five fixed types in GiantType order: the giant (id 1102 with the keys below and an optional
// skeleton), two switch types told apart by type word, a prop, and a creature of 7601. The pickups
// follow.
std::vector<ArenaType> GiantTypes(const std::vector<datagen::BoneSpec>& skeleton = {})
{
    std::vector<int32_t> keys;
    // 23 keys, 22010 to 22230 in tens, plus 22075, for 24 in all.
    for (int32_t k = 22010; k <= 22230; k += 10) keys.push_back(k);
    keys.insert(keys.end(), {22075});
    datagen::TypeAttributesBuilder object(CLASS_SWITCH);
    // Object and gate share id 1616 and the switch class, and differ only in this word. The set-up
    // test then finds the gate at the place after the objects.
    object.TypeWord(7601);
    datagen::TypeAttributesBuilder gate(CLASS_SWITCH);
    gate.TypeWord(7602);
    std::vector<ArenaType> t = {{1102, ArenaFight::Creature(), keys, 0, skeleton},
                                {1616, object, datagen::kSwitchModelKeys},
                                {1616, gate, datagen::kSwitchModelKeys},
                                {1102, datagen::TypeAttributesBuilder(CLASS_PROP), {22190}},
                                {7601, ArenaFight::Creature(7601), {}}};
    for (int16_t id : kPickups) t.push_back({id, datagen::TypeAttributesBuilder(CLASS_SIMPLE), {}});
    return t;
}

int32_t ActiveSimples()
{
    int32_t n = 0;
    for (const SimpleInstance* s = g_WorldState.simples.activeHead; s; s = s->next) ++n;
    return n;
}

class GiantArena : public ArenaFight {
protected:
    void LoadGiant(const std::vector<datagen::BoneSpec>& skeleton = {})
    {
        ArenaCells(WIDE);
        // The giant comes first, so Placed(0) is the giant. Next come the arena objects (x from
        // -300 in steps of 100), then the gate, then the props. So Placed(1 + GIANT_ARENA_OBJECTS)
        // is the gate and the place after it the first prop.
        std::vector<ArenaPlace> places = {{G_GIANT, 0.0f, GIANT_Z}};
        for (int32_t i = 0; i < GIANT_ARENA_OBJECTS; ++i)
            places.push_back({G_OBJECT, -300.0f + 100.0f * static_cast<float>(i), -600.0f});
        places.push_back({G_GATE, 0.0f, -700.0f});
        for (int32_t i = 0; i < GIANT_PROPS; ++i) places.push_back({G_PROP, -300.0f + 200.0f * static_cast<float>(i), -500.0f});
        LoadArena(7601, GiantTypes(skeleton), places, 0.0f, 300.0f);
    }

    ActorRecord* Giant() { return Placed(0); }

    // Stands the player at a distance from the giant, straight along z.
    void StandAt(float distance) { PutPlayer(0.0f, Giant()->header.position[2] + distance); }

    // Past the opening cut-scene into the stage-0 chooser.
    void ToFight()
    {
        // FightUntil returns a positive count once the predicate holds within 400 frames. State 2
        // is stage 0's chooser, as in ToStage.
        ASSERT_GT(FightUntil([&] { return Giant()->ai.State >= 2; }, 400), 0);
    }

    void ToStage(int32_t stage)
    {
        // Pools and parts are set for the stage first. Then the giant enters that stage's chooser:
        // 2, 12 or 22.
        GiantStageSetup(stage);
        ActorSetState(Giant(), &Giant()->ai, stage == 0 ? 2 : (stage == 1 ? 12 : 22));
    }

    // The player's side: hit the parts open in this stage, at every kind in turn.
    void PlayerTurn(int32_t amount = 6000)
    {
        // Minions are cleared each turn before any hit.
        KillMinions();
        if (CinemaCameraActive()) return;   // no shots while a cut-scene plays
        // Parts 10, 12 and 13 are each hit alone as a one-bit mask, and only while hurtParts has
        // them open.
        for (uint32_t part : {10u, 12u, 13u})
            if (g_Giant.hurtParts & (1u << part)) HitParts(Giant(), amount, 1u << part);
    }
};

TEST_F(GiantArena, SetUpFindsTheArenaObjectsTheGateThePropsAndTheMinions)
{
    LoadGiant();
    EXPECT_EQ(g_CurrentLevelId, 7601);
    EXPECT_EQ(g_Giant.arenaObjectCount, GIANT_ARENA_OBJECTS);
    EXPECT_EQ(g_Giant.gate, Placed(1 + GIANT_ARENA_OBJECTS));
    EXPECT_NE(g_Giant.minion, nullptr);
    EXPECT_EQ(g_Giant.propCount, GIANT_PROPS);
    // The first prop is drawn by GiantDraw.
    EXPECT_EQ(Placed(2 + GIANT_ARENA_OBJECTS)->ai.Draw, &GiantDraw);
    EXPECT_EQ(g_Giant.stage, 0);
    EXPECT_EQ(BossPartMask(Giant()), 0x7DDDu);
    // 61440 is 6 × 10240, the size each full pool shows in HitsDrainTheStagesPoolsInTurn.
    EXPECT_EQ(g_Giant.totalMaximum, 61440);
}

TEST_F(GiantArena, HitsDrainTheStagesPoolsInTurn)
{
    LoadGiant();
    ToFight();
    // Part 13 is shut in stages 0 and 1, part 10 in stage 2; parts below 10 never take a hit.
    struct Shut {
        int32_t stage;
        uint32_t mask;
    };
    // Each row pairs a stage with parts that must take no hit. Such a hit returns 0 and leaves
    // totalHealth at its maximum. 0x3FF covers parts 0 to 9.
    for (const Shut& s : {Shut{0, 1u << 13}, Shut{1, 1u << 13}, Shut{2, 1u << 10}, Shut{0, 0x3FFu}}) {
        SCOPED_TRACE(s.stage);
        GiantStageSetup(s.stage);
        EXPECT_EQ(HitParts(Giant(), 5000, s.mask), 0);
        EXPECT_EQ(g_Giant.totalHealth, g_Giant.totalMaximum);
    }
    // Kind 0 (parts 10, 11) empties pools 2, 3, 4 in turn; a hit never spills into the next pool
    // and each emptied part leaves the model.
    GiantStageSetup(0);
    for (int32_t pool : {2, 3, 4}) {
        SCOPED_TRACE(pool);
        // 6000 on part 11 leaves 10240 - 6000 = 4240 in the pool. The hit on 10|12 that follows is
        // read as part 10, the same kind.
        EXPECT_EQ(HitParts(Giant(), 6000, 1u << 11), 1);
        EXPECT_EQ(g_Giant.health[pool], 4240);
        EXPECT_EQ(HitParts(Giant(), 60000, 1u << 10 | 1u << 12), 1) << "the lowest bit names the part";
        EXPECT_EQ(g_Giant.health[pool], 0);
        if (pool < 4) {
            EXPECT_EQ(g_Giant.health[pool + 1], 10240) << "nothing spills";
        }
        // Emptying a pool clears its bit from the part mask and puts the giant in state 7.
        EXPECT_EQ(BossPartMask(Giant()) & (1u << pool), 0u);
        EXPECT_EQ(Giant()->ai.State, 7);
    }
    // After pools 2, 3 and 4, a further kind-0 hit returns 0. poolsLeft is 3, and bits 6 to 8
    // (0x1C0) are still set.
    EXPECT_EQ(HitParts(Giant(), 60000, 1u << 10), 0) << "the kind's chain is empty";
    EXPECT_EQ(g_Giant.poolsLeft, 3);
    EXPECT_EQ(BossPartMask(Giant()) & 0x1C0u, 0x1C0u);
    // Stage 2: the emptied pool's part stays; every stage's last pool ends the stage.
    struct End {
        int32_t stage;
        uint32_t part;
        int32_t state;
    };
    // Rows give the stage, the part hit after part 10, and the state that ends the stage: 9, 19 or
    // 30. Each round of the loop lands two 200000 hits; at most 8 rounds run, stopping once the
    // stage changes or the end state is reached.
    for (const End& e : {End{0, 12, 9}, End{1, 12, 19}, End{2, 13, 30}}) {
        SCOPED_TRACE(e.stage);
        ActorSetState(Giant(), &Giant()->ai, e.stage == 0 ? 2 : (e.stage == 1 ? 12 : 22));
        GiantStageSetup(e.stage);
        // Every pool of the stage emptied, kind by kind; the last one ends the stage.
        for (int32_t n = 0; n < 8 && g_Giant.stage == e.stage && Giant()->ai.State != e.state; ++n) {
            HitParts(Giant(), 200000, 1u << 10);
            HitParts(Giant(), 200000, 1u << e.part);
        }
        EXPECT_EQ(Giant()->ai.State, e.state);
        // Stage 2 ends with no live pools but keeps part 13 in the mask. Stages 0 and 1 have
        // already moved on to the next stage.
        if (e.stage == 2) {
            EXPECT_EQ(g_Giant.livePools, 0u);
            EXPECT_NE(BossPartMask(Giant()) & (1u << 13), 0u);
        } else {
            EXPECT_EQ(g_Giant.stage, e.stage + 1) << "the next stage is set up at once";
        }
    }
}

TEST_F(GiantArena, ChoosersWeighTheirRowsByDistanceAndHealth)
{
    LoadGiant();
    ToFight();
    ToStage(1);
    StandAt(1500.0f);
    struct Case {
        float ratio;
        int16_t weight;
    };
    // At 1500 in stage 1, row 18's weight rises as health falls: ratio 0.8 gives 2, 0.6 gives 5
    // and 0.4 gives 10. For example, 0.6 × 61440 sets totalHealth to 36864.
    for (const Case& c : {Case{0.8f, 2}, Case{0.6f, 5}, Case{0.4f, 10}}) {
        g_Giant.totalHealth = static_cast<int32_t>(static_cast<float>(g_Giant.totalMaximum) * c.ratio);
        int16_t pairs[16];
        const int32_t n = GiantChoiceRows(Giant(), pairs, 16);
        int16_t weight = -1;
        // The output holds (row, weight) pairs. weight stays -1 when row 18 is not offered.
        for (int32_t i = 0; i < n; ++i)
            if (pairs[2 * i] == 18) weight = pairs[2 * i + 1];
        EXPECT_EQ(weight, c.weight) << c.ratio;
    }
    StandAt(1000.0f);
    int16_t pairs[16];
    // At 1000 exactly two rows are offered: row 16 first, row 13 second.
    ASSERT_EQ(GiantChoiceRows(Giant(), pairs, 16), 2);
    EXPECT_EQ(pairs[0], 16);
    EXPECT_EQ(pairs[2], 13);
    // Both target fields are cleared, so no player target remains at all.
    Giant()->ai.Target = nullptr;
    Giant()->ai.PerceivedTarget = nullptr;
    EXPECT_EQ(GiantChoiceRows(Giant(), pairs, 16), 0) << "no player target, no choice";
}

TEST_F(GiantArena, DropsKeepTheirPaceAndStopUnderACutScene)
{
    LoadGiant();
    ToFight();
    StandAt(1000.0f);
    for (int32_t stage : {0, 1}) {
        SCOPED_TRACE(stage);
        ToStage(stage);
        // The drop counter is zeroed. Each frame on which it reads 0 again marks a drop: stage 0
        // drops every 151 frames, stage 1 every 76. Both the first drop and the gap to the next
        // are checked.
        g_Giant.dropFrames[0] = 0;
        std::vector<int32_t> dropped;
        for (int32_t f = 1; f <= 400; ++f) {
            Fight(1);
            if (g_Giant.dropFrames[0] == 0) dropped.push_back(f);
        }
        const int32_t every = stage == 1 ? 76 : 151;
        ASSERT_GE(dropped.size(), 2u);
        EXPECT_EQ(dropped[0], every);
        EXPECT_EQ(dropped[1] - dropped[0], every);
    }
    // Under a cut-scene's camera nothing is counted, dropped or tinted.
    CinemaStart(300);
    // One frame lets the cut-scene's camera take over before the tint starts and the values are
    // taken.
    Fight(1);
    ASSERT_TRUE(CinemaCameraActive());
    StartTintScript(&g_Giant.tints[10], g_BossHitFlash);
    const TintState before = g_Giant.tints[10];
    const int32_t counted = g_Giant.dropFrames[0];
    const int32_t made = ActiveSimples();
    Fight(10);
    EXPECT_EQ(g_Giant.dropFrames[0], counted);
    EXPECT_EQ(ActiveSimples(), made);
    // The tint state is compared byte for byte, so any step of the tint script would show.
    EXPECT_EQ(std::memcmp(&g_Giant.tints[10], &before, sizeof before), 0);
}

TEST_F(GiantArena, SpotDropsSkipTheSpotsNearThePlayer)
{
    LoadGiant();
    const int16_t table[] = {1701, 10, -1, 0};
    struct Case {
        float x;
        float z;
        int32_t made;
    };
    const GiantSpot& s = g_GiantDropSpots[0];
    // With the player at (0, 300), the drop makes 4 items. With the player 400 along x, or 460
    // along z, from spot 0, one fewer is made.
    for (const Case& c : {Case{0.0f, 300.0f, 4}, Case{s.x + 400.0f, s.z, 3}, Case{s.x, s.z + 460.0f, 3}}) {
        PutPlayer(c.x, c.z);
        const int32_t before = ActiveSimples();
        GiantSpotDrops(table, 330.0f);
        EXPECT_EQ(ActiveSimples() - before, c.made) << c.x << ", " << c.z;
    }
}

TEST_F(GiantArena, RainFallsClearOfTheSpotsOrAroundTheSpotThePlayerStandsAt)
{
    LoadGiant();
    // A fixed seed makes the rain points repeat from run to run.
    g_RandomState = 5;
    float p[3];
    PutPlayer(100.0f, 300.0f);
    ASSERT_TRUE(GiantRainPoint(Giant(), true, p));
    EXPECT_NEAR(p[0], 100.0f, 1e-3f) << "the first drop falls on the player";
    EXPECT_NEAR(p[2], 300.0f, 1e-3f);
    // Every point comes back at height 1024.
    EXPECT_FLOAT_EQ(p[1], 1024.0f);
    for (int32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(GiantRainPoint(Giant(), false, p));
        // Free drops fall more than 460.8 from every drop spot.
        for (const GiantSpot& s : g_GiantDropSpots) EXPECT_GT(std::hypot(p[0] - s.x, p[2] - s.z), 460.8f);
    }
    const GiantSpot& s = g_GiantDropSpots[0];
    PutPlayer(s.x + 100.0f, s.z);
    for (int32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(GiantRainPoint(Giant(), false, p));
        // With the player by spot 0, drops fall between 460.8 and 921.6 (twice 460.8) from that
        // spot, never on its negative-z side.
        const float d = std::hypot(p[0] - s.x, p[2] - s.z);
        EXPECT_GE(d, 460.8f - 0.01f);
        EXPECT_LE(d, 921.6f + 0.01f);
        EXPECT_GE(p[2] - s.z, -0.01f) << "the angle stays within the spot's half";
    }
    Giant()->ai.Target = nullptr;
    EXPECT_FALSE(GiantRainPoint(Giant(), false, p));
}

TEST_F(GiantArena, ANearPlayerClearsTheMinionsOnlyInStageZero)
{
    LoadGiant();
    ToFight();
    // Stage 1 runs first, so its minion is killed by hand before stage 0 shows the giant clearing
    // one.
    for (int32_t stage : {1, 0}) {
        SCOPED_TRACE(stage);
        ToStage(stage);
        StandAt(1500.0f);
        const float at[3] = {200.0f, 0.0f, GIANT_Z};
        // Event 0 with the player at 1500 makes one minion. Moving to 1000 and stepping a frame
        // then tests the clearing.
        Boss7601AnimEvent(Giant(), at, 0);
        ASSERT_EQ(Minions().size(), 1u);
        ActorRecord* m = Minions()[0];
        StandAt(1000.0f);
        Fight(1);
        if (stage == 0) {
            EXPECT_EQ(m->ai.Health, 0);
            EXPECT_EQ(m->ai.State, 52);
        } else {
            EXPECT_GT(m->ai.Health, 0);
            KillMinions();
        }
    }
}

TEST_F(GiantArena, TheMinionEventHoldsBackNearbyAndWithThreeAlive)
{
    LoadGiant();
    ToFight();
    const float at[3] = {200.0f, 0.0f, GIANT_Z};
    StandAt(1000.0f);
    // At 1000 in stage 0 the event makes none. At 1500 five events make only three.
    Boss7601AnimEvent(Giant(), at, 0);
    EXPECT_EQ(Minions().size(), 0u) << "a near player in stage 0";
    StandAt(1500.0f);
    for (int32_t i = 0; i < 5; ++i) Boss7601AnimEvent(Giant(), at, 0);
    EXPECT_EQ(Minions().size(), 3u);
}

TEST_F(GiantArena, TheTouchHurtsOnlyInTheChargingStates)
{
    LoadGiant();
    ToFight();
    for (int32_t state : {11, 14, 15, 16}) {
        SCOPED_TRACE(state);
        ToStage(1);
        // Stage 1 is set up first, then the state under test is forced.
        ActorSetState(Giant(), &Giant()->ai, state);
        ActorRecord* body = PlayerBody();
        body->ai.TakeDamage = SimRecordHit;
        SimHits().clear();
        // Velocity is zeroed, so the values checked come from the touch alone.
        std::memset(body->velocity, 0, sizeof body->velocity);
        CollisionResult r{};
        r.object = &body->header;
        GiantTouch(Giant(), &Giant()->ai, &r);
        // Only states 14 and 15 touch. A touch lands 1280 with push 102.4, sets upward velocity to
        // 409.6, and sets z velocity to -1536.
        const bool touches = state == 14 || state == 15;
        ASSERT_EQ(SimHits().size(), touches ? 1u : 0u);
        if (touches) {
            EXPECT_EQ(SimHits()[0].damage.Amount, 1280);
            EXPECT_FLOAT_EQ(SimHits()[0].damage.Push, 102.4f);
        }
        EXPECT_FLOAT_EQ(body->velocity[1], touches ? 409.6f : 0.0f);
        // Pushed away from (0, 0, 512): the giant stands on the far side of it.
        if (touches) {
            EXPECT_NEAR(body->velocity[2], -1536.0f, 1e-2f);
        }
    }
}

// A melee blow that lands on a part of kind 4 or 5 strikes sparks (effect 233) at the hit and
// shakes the striking player's pad; a blow on a part of another kind, or a shot, does neither.
std::vector<int32_t> s_Spawned;
// Records each effect spawned while it is set as the spawn watch.
void KeepSpawn(int32_t effect) { s_Spawned.push_back(effect); }

TEST_F(GiantArena, AMeleeBlowOnAHardPartStrikesSparksAndShakesThePad)
{
    // The giant's bones stand 0, 30 and 60 above its feet, of part kinds 4, 5 and 1.
    std::vector<datagen::BoneSpec> skeleton = datagen::BoneChain(3);
    const uint8_t kinds[] = {4, 5, 1};
    for (size_t b = 0; b < skeleton.size(); ++b) {
        // Bones 0, 1 and 2 get kinds 4, 5 and 1, and part bits 10, 11 and 12.
        skeleton[b].flags = kinds[b];
        skeleton[b].partMask = 1u << (10 + b);
    }
    LoadGiant(skeleton);
    ActorRecord* giant = Giant();
    ActorNewFrame(giant);
    // The pose is built after a new frame so the bones have positions to strike.
    ASSERT_EQ(ActorBuildPose(giant, 1), 1);
    PlayerRecord* player = FirstPlayer();
    ASSERT_NE(player->weaponActor.flags & ACTOR_PLAYER_WEAPON, 0u);
    // The player body stands at the giant's feet, so heights are measured from the same origin.
    std::memcpy(player->body.header.position, giant->header.position, sizeof giant->header.position);
    const OneRumbleType rumble(3, player);
    ParticleSpawnWatch(KeepSpawn);
    struct Case {
        int16_t weapon;
        float height;     // of the struck bone above the giant's feet
        bool sparks;
    };
    // Weapon 0 is a melee weapon (its blow lands a quarter of the way from the point to the
    // striker's middle), weapon 5 a firearm.
    const Case cases[] = {{0, 0.0f, true}, {0, 30.0f, true}, {0, 60.0f, false}, {5, 30.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weapon " << c.weapon << " at " << c.height);
        s_Spawned.clear();
        RumbleStopAll(&g_Pads[0].rumble);
        player->currentWeapon = c.weapon;
        const float middle = ObjectHeight(&player->body.header) * 0.5f;
        // For weapon 0 the point is set so that middle + (y - middle) / 4 equals the bone height.
        // For height 30, y = 120 - 3 × middle. The firearm is aimed at the height itself.
        const float y = c.weapon == 0 ? 4.0f * c.height - 3.0f * middle : c.height;
        const float at[3] = {giant->header.position[0], giant->header.position[1] + y, giant->header.position[2]};
        // Every case uses the same damage call, so only the weapon and the struck height differ.
        AreaDamage(&giant->header, &player->weaponActor.header, 2, at, 1000 << 16 | 100, 0, {.kind = 0x100000});
        const auto sparks = std::count(s_Spawned.begin(), s_Spawned.end(), 233);
        EXPECT_EQ(sparks, c.sparks ? 1 : 0);
        // One rumble is active exactly when sparks are struck.
        EXPECT_EQ(g_Pads[0].rumble.active.count, c.sparks ? 1 : 0);
    }
    // The watch, the pad pointer and the rumble tables are reset so later tests see none of this
    // test's spawns or pad.
    ParticleSpawnWatch(nullptr);
    player->input.pad = nullptr;
    g_RumbleTables = RumbleTables{};
}

TEST_F(GiantArena, TheStrikeEventsReachThePlayerByDistanceAndState)
{
    LoadGiant();
    ToFight();
    PlayerRecord* p = FirstPlayer();
    p->body.ai.TakeDamage = SimRecordHit;
    struct Case {
        int32_t value;
        float distance;
        int16_t playerState;
        int32_t amount;               // 0: no hit
    };
    // Event 1 hits for 1280 at 1000 but not at 1300, nor while the player is in state 5. Event 4
    // reaches 1300 but not 1500. Event 3 hits for 2560 at 1500.
    const Case cases[] = {
        {1, 1000.0f, 0, 1280}, {1, 1300.0f, 0, 0}, {1, 1000.0f, 5, 0},
        {4, 1300.0f, 0, 1280}, {4, 1500.0f, 0, 0}, {3, 1500.0f, 0, 2560},
    };
    for (const Case& c : cases) {
        // Value, distance and state are packed into one number for the trace. For example, 4, 1300
        // and 0 give 41300.
        SCOPED_TRACE(c.value * 10000 + static_cast<int32_t>(c.distance) + c.playerState);
        StandAt(c.distance);
        p->state = c.playerState;
        SimHits().clear();
        Boss7601AnimEvent(Giant(), p->body.header.position, c.value);
        p->state = 0;
        int32_t amount = 0;
        // Only hits on the player's body are summed.
        for (const SimHit& h : SimHits())
            if (h.victim == &p->body) amount += h.damage.Amount;
        EXPECT_EQ(amount, c.amount);
    }
}

// ---- Whole fights ------------------------------------------------------------------------------------
class GiantFightRun : public GiantArena, public ::testing::WithParamInterface<float> {};

TEST_P(GiantFightRun, EndsInTheWarpWithinItsBudget)
{
    const float ticks = GetParam();
    LoadGiant();
    // The stages seen during the fight must run 0, 1, 2. Winning sets cheat bit 0x4 and world flag
    // 7.
    const FightEnd end = FightToWarp(6999, 6000.0f, ticks, [&] { PlayerTurn(); }, [] { return g_Giant.stage; });
    ASSERT_GT(end.frames, 0);
    EXPECT_EQ(end.stages, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(g_GameState.settings.unlockedCheats & 0x4u, 0x4u);
    EXPECT_EQ(FirstPlayer()->worldFlags[7], 1);
}

TEST_P(GiantFightRun, OneSeedGivesOneTranscript)
{
    const float ticks = GetParam();
    // Each run loads the arena afresh before the seed-41 fight, so both runs start from the same
    // state.
    auto run = [&] {
        LoadGiant();
        return SeededFight(41, 1500.0f, ticks, [&] { PlayerTurn(3000); });
    };
    ExpectOneTranscript(run);
}

// Each whole-fight test runs at frame lengths of 1, 0.39 and 1.875 ticks.
INSTANTIATE_TEST_SUITE_P(FrameLengths, GiantFightRun, ::testing::Values(1.0f, 0.39f, 1.875f));

} // namespace
