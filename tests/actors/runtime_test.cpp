// runtime_test.cpp -- the actor runtime: attributes by class and difficulty, state switches over
// chained tables, animation choice and advance, the weighted animation choice, hazards at three
// frame lengths and the liquid bits, platform rides, and path following.
#include <cmath>
#include <cstring>

#include "multiplayer/session.h"
#include "player/damage.h"
#include "sim_world.h"

namespace {

// ---- Attributes ---------------------------------------------------------------------------------
TypeAttributes Attributes(const datagen::TypeAttributesBuilder& b)
{
    // Copies the builder's bytes over a zeroed TypeAttributes, so the record must be at least
    // sizeof(TypeAttributes) bytes long. Any shorter and the copy reads past its data.
    const datagen::Bytes record = b.Record();
    TypeAttributes a{};
    std::memcpy(&a, record.data(), sizeof a);
    return a;
}

// Health is kept in 256ths of a point, and the difficulty scales it for creatures and turrets. For
// example, 100 points gives 12800 at 8, 25600 at 16 and 32000 at 32. Destructibles stay at 256 per
// point, one point stays 256 even on easy, and huge values are capped at a multiple of 256.
// Aggression follows the same split: 0 on easy and 255 on hard for creatures and turrets, and 128
// for destructibles and props.
TEST(ActorAttributes, HealthAndAggressionFollowClassAndDifficulty)
{
    using datagen::TypeAttributesBuilder;
    // One row per class and difficulty, holding the health and aggression expected after
    // ActorAIFromAttributes. MaxHealth is checked against the same health value.
    struct Case {
        const char* what;
        TypeAttributesBuilder record;
        int32_t difficulty;
        int32_t health;
        int32_t aggression;
    } cases[] = {
        {"creature easy", TypeAttributesBuilder(CLASS_CREATURE).Health(100).Aggression(77), 8, 12800, 0},
        {"creature medium", TypeAttributesBuilder(CLASS_CREATURE).Health(100).Aggression(77), 16, 25600, 77},
        {"creature hard", TypeAttributesBuilder(CLASS_CREATURE).Health(100).Aggression(77), 32, 32000, 255},
        {"one point easy", TypeAttributesBuilder(CLASS_CREATURE).Health(1), 8, 256, 0},
        {"turret hard", TypeAttributesBuilder(CLASS_TURRET).Health(8), 32, 2560, 255},
        {"destructible hard", TypeAttributesBuilder(CLASS_DESTRUCTIBLE).Health(10), 32, 2560, 128},
        {"destructible below 0", TypeAttributesBuilder(CLASS_DESTRUCTIBLE).Health(0xFFFF), 16, -256, 128},
        {"huge hard", TypeAttributesBuilder(CLASS_CREATURE).Health(0xFFFFFFFFu), 32, (INT32_MAX / 256) * 256, 255},
        {"huge medium", TypeAttributesBuilder(CLASS_CREATURE).Health(0xFFFFFFFFu), 16, (INT32_MAX / 256) * 256, 128},
        {"prop", TypeAttributesBuilder(CLASS_PROP).Health(5), 32, 25600, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The difficulty is a process-wide setting, read at build time, so it must be set before
        // each build. It is put back to 16 at the end so later tests see the medium default.
        g_GameState.settings.difficulty = c.difficulty;
        const TypeAttributes a = Attributes(c.record);
        ActorAI ai{};
        ActorAIFromAttributes(&ai, &a);
        EXPECT_EQ(ai.Health, c.health);
        EXPECT_EQ(ai.MaxHealth, c.health);
        EXPECT_EQ(ai.Aggression, c.aggression);
        // The skin mask is all ones whatever the class, difficulty or health.
        EXPECT_EQ(ai.SkinMask, 0xFFFFFFFFu);
    }
    // Without a record: 100 points, 100 hits, aggression 128, team 0.
    ActorAI ai{};
    // A null record is accepted and gives the defaults, for example 100 points, which is 25600 in
    // 256ths.
    ActorAIFromAttributes(&ai, nullptr);
    EXPECT_EQ(ai.Health, 25600);
    EXPECT_EQ(ai.HitsToFlinch, 100);
    EXPECT_EQ(ai.Aggression, 128);
    EXPECT_EQ(ai.Team, 0);
    g_GameState.settings.difficulty = 16;
}

// ---- State switches -----------------------------------------------------------------------------
int32_t g_Enters = 0;
// An enter routine that only counts its calls, so a test can tell whether a switch ran the row's
// enter step.
void CountEnter(ActorRecord*, ActorAI*)
{
    ++g_Enters;
}
// An enter routine that switches again from inside a switch, used to check what the outer
// ActorSetState reports.
void SwitchTo11(ActorRecord* object, ActorAI* ai)
{
    ActorSetState(object, ai, 11);
}

// Rows hold the state id, the enter routine, the animation key, the speed, the blend length and
// the row flags. A STATE_END row closes each table. State 11 carries ROW_STOPS, and state 12
// redirects to 11 on entry.
constexpr StateEntry kBaseRows[] = {
    {10, CountEnter, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {11, CountEnter, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, ROW_STOPS},
    {12, SwitchTo11, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
constexpr StateTable kBase = {nullptr, kBaseRows};
constexpr StateEntry kOverrideRows[] = {
    {10, CountEnter, nullptr, nullptr, RoutineFieldKey(0), 2.0f, 2, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
// A two-node chain in which the override rows are searched before kBase. State 10 therefore
// resolves to the override's row with speed 2, while 11 and 12 fall through to the base.
constexpr StateTable kChain = {&kBase, kOverrideRows};

class StateSwitch : public ::testing::Test {
protected:
    // Each test starts from a reset world in the running stage, because ActorSetState treats the
    // loading stages differently. The chain is installed after ActorAIInit has set up the AI from
    // no attributes.
    void SetUp() override
    {
        WorldContextReset();
        g_WorldState.stage = STAGE_RUNNING;
        actor.header.objectClass = OBJECT_ACTOR;
        ActorAIInit(&actor, &actor.ai, nullptr);
        actor.ai.StateChain = &kChain;
        g_Enters = 0;
    }
    void TearDown() override { WorldContextReset(); }
    ActorRecord actor{};
};

TEST_F(StateSwitch, OverrideNodeWinsAndTheSameStateOnlyRaisesTheRequests)
{
    ActorAI& ai = actor.ai;
    // Every effect bit is set first, so the check below shows that a real switch clears all of
    // them except STATE_KEPT_EFFECTS.
    actor.effectsMask = 0xFFFFFFFFu;
    ASSERT_EQ(ActorSetState(&actor, &ai, 10), 1);
    EXPECT_EQ(ai.CurrentRow, &kOverrideRows[0]);
    EXPECT_EQ(g_Enters, 1);
    EXPECT_EQ(actor.effectsMask, STATE_KEPT_EFFECTS);
    EXPECT_NE(actor.flags & ACTOR_IN_PLAY, 0u);
    // These values are planted before re-requesting the current state. Afterwards only the
    // players' running flags and PreviousState may change: TimeInState stays 7 and Enter is not
    // called.
    ai.TimeInState = 7.0f;
    actor.player.running = actor.blendPlayer.running = 0;
    ai.PreviousState = 3;
    EXPECT_EQ(ActorSetState(&actor, &ai, 10), 1);
    EXPECT_EQ(g_Enters, 1) << "Enter does not run again";
    EXPECT_EQ(ai.PreviousState, 10);
    EXPECT_EQ(actor.player.running, 1);
    EXPECT_EQ(actor.blendPlayer.running, 1);
    EXPECT_EQ(ai.TimeInState, 7.0f);
    // 11 is found in the base node; its flag 0x4 stops the actor.
    actor.velocity[0] = 50.0f;
    EXPECT_EQ(ActorSetState(&actor, &ai, 11), 1);
    EXPECT_EQ(ai.CurrentRow, &kBaseRows[1]);
    EXPECT_EQ(ai.PreviousState, 10);
    EXPECT_EQ(actor.velocity[0], 0.0f);
    EXPECT_EQ(ai.TimeInState, 0.0f);
}

TEST_F(StateSwitch, NestedSwitchUnknownIdsAndLoadingStages)
{
    ActorAI& ai = actor.ai;
    // Row 12's enter routine switches to 11, so the outer call reports 0 even though a switch
    // happened. The state ends up at 11.
    EXPECT_EQ(ActorSetState(&actor, &ai, 12), 0) << "the enter routine switched elsewhere";
    EXPECT_EQ(ai.State, 11);
    EXPECT_EQ(ai.CurrentRow, &kBaseRows[1]);
    // An unknown id changes nothing, and the current state still answers 1 afterwards.
    ai.TimeInState = 4.0f;
    actor.player.running = 0;
    const int8_t previous = ai.PreviousState;
    EXPECT_EQ(ActorSetState(&actor, &ai, 99), 0);
    EXPECT_EQ(ai.State, 11);
    EXPECT_EQ(ai.PreviousState, previous);
    EXPECT_EQ(ai.TimeInState, 4.0f);
    EXPECT_EQ(actor.player.running, 0);
    EXPECT_EQ(ActorSetState(&actor, &ai, 99), 0) << "a repeat does not take the unknown id for the current one";
    // While instances are created (stage 2) every switch answers 1 and changes nothing.
    g_WorldState.stage = STAGE_INSTANCES_CREATED;
    // Flags are cleared so that any bit the ignored switch might set would show.
    actor.flags = 0;
    EXPECT_EQ(ActorSetState(&actor, &ai, 10), 1);
    EXPECT_EQ(ai.State, 11);
    EXPECT_EQ(actor.flags, 0u);
    // Before the world runs the in-play flag is left alone.
    g_WorldState.stage = STAGE_STARTING;
    EXPECT_EQ(ActorSetState(&actor, &ai, 10), 1);
    EXPECT_EQ(actor.flags & ACTOR_IN_PLAY, 0u);
}

// Chains made by StateNode find for every id the row a walk of the same nodes finds: the first
// node with the id wins, the first row within a node, ids past 63 and out-of-order rows included.
constexpr StateEntry kMixedRows[] = {
    {70, CountEnter, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {11, CountEnter, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {3, CountEnter, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {11, SwitchTo11, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {63, CountEnter, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
// The same three row tables are linked both through StateNode and as plain chained tables, so the
// two lookups can be compared id by id.
constexpr StateTable kBaseNode = StateNode(nullptr, kBaseRows);
constexpr StateTable kMixedNode = StateNode(&kBaseNode, kMixedRows);
constexpr StateTable kOverrideNode = StateNode(&kMixedNode, kOverrideRows);
constexpr StateTable kMixedWalked = {&kBase, kMixedRows};
constexpr StateTable kOverrideWalked = {&kMixedWalked, kOverrideRows};

TEST(StateLookup, NodesMadeByStateNodeFindWhatAWalkFinds)
{
    struct Case {
        const StateTable* made;
        const StateTable* walked;
    };
    // Each node depth is checked: three nodes, two nodes, and the base alone.
    const Case cases[] = {{&kOverrideNode, &kOverrideWalked}, {&kMixedNode, &kMixedWalked}, {&kBaseNode, &kBase}};
    for (const Case& c : cases) {
        // The range covers negative ids, ids above 63 such as 70, ids missing from every table,
        // and STATE_END's value if it falls in range.
        for (int32_t id = -3; id < 140; ++id)
            EXPECT_EQ(StateTableFind(c.made, id), StateTableFind(c.walked, id)) << "id " << id;
    }
    EXPECT_EQ(StateTableFind(&kOverrideNode, 10), &kOverrideRows[0]);
    // Id 11 appears twice in the mixed rows and once in the base. The first mixed row wins, ahead
    // of both its later duplicate and the base row.
    EXPECT_EQ(StateTableFind(&kOverrideNode, 11), &kMixedRows[1]);
    EXPECT_EQ(StateTableFind(&kOverrideNode, 12), &kBaseRows[2]);
    EXPECT_EQ(StateTableFind(&kOverrideNode, 70), &kMixedRows[0]);
    // Id 4 is in no table, so the lookup yields null.
    EXPECT_EQ(StateTableFind(&kOverrideNode, 4), nullptr);
}

TEST(StateLookup, ANodeMadeBeforeTheNodesAfterItStillFindsTheirRows)
{
    // As a node of one file over another file's node that is filled when the program starts.
    StateTable later{};
    // The head is built while its parent is still an empty table, and the parent is only filled
    // afterwards. The lookups below reach the later rows, so lookups through a made node still
    // reach rows the parent gains after the node is built.
    const StateTable head = StateNode(&later, kOverrideRows);
    later = StateNode(nullptr, kBaseRows);
    EXPECT_EQ(StateTableFind(&head, 10), &kOverrideRows[0]);
    EXPECT_EQ(StateTableFind(&head, 11), &kBaseRows[1]);
    EXPECT_EQ(StateTableFind(&head, 12), &kBaseRows[2]);
    EXPECT_EQ(StateTableFind(&head, 13), nullptr);
}

// ---- Animation ------------------------------------------------------------------------------------
int32_t Select200(ActorRecord*, ActorAI*)
{
    // A key selector that always names key 200, the model's second animation.
    return 200;
}
// Of these entries only 200 is a key the fixture's model plays, so the weighted choice has one
// possible result.
const int16_t kKeyList[] = {999, 5, 200, 7, -1};

// Row 1 has key 100 at speed 2. Row 2 has key 0 at speed -1, row 3 has no animation, and row 4
// asks for a key the model lacks. Row 5 picks its key by routine with ROW_OWN_SPEED, and row 6
// picks from a list with a blend of 0.
constexpr StateEntry kAnimRows[] = {
    {1, nullptr, nullptr, nullptr, RoutineFieldKey(100), 2.0f, 5, 0},
    {2, nullptr, nullptr, nullptr, RoutineFieldKey(0), -1.0f, 5, 0},
    {3, nullptr, nullptr, nullptr, RoutineFieldKey(-1), 1.0f, 5, 0},
    {4, nullptr, nullptr, nullptr, RoutineFieldKey(999), 1.0f, 5, 0},
    {5, nullptr, nullptr, nullptr, RoutineFieldRoutine(Select200), 1.0f, 5, ROW_OWN_SPEED},
    {6, nullptr, nullptr, nullptr, RoutineFieldKeyList(kKeyList), 1.0f, 0, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
constexpr StateTable kAnimChain = {nullptr, kAnimRows};

class Animation : public SimWorld {
protected:
    ActorRecord* Creature()
    {
        // The chain is replaced after loading, so the creature's class setup does not decide which
        // rows these tests read.
        LoadSim(SimCartridge({Place(T_CREATURE_A, SimGroupX(0) + 20.0f, SIM_Z)}));
        ActorRecord* a = Placed(0);
        a->ai.StateChain = &kAnimChain;
        return a;
    }
    // One advance of the animation at a frame length of 1; the frame length it leaves.
    float Advance(ActorRecord* a)
    {
        // The advance scales the global frame length by the animation speed. The frame length is
        // set to 1 so the scaled value equals the speed, then reset to 1 so the scaled value does
        // not leak into later steps.
        g_FrameTicks = 1.0f;
        ActorAnimAdvance(a, &a->ai);
        const float scaled = g_FrameTicks;
        g_FrameTicks = 1.0f;
        return scaled;
    }
};

TEST_F(Animation, KeysSelectorsAndListsChooseTheIndexAndSpeedsScaleThisObjectsTicks)
{
    ActorRecord* a = Creature();
    ActorAI& ai = a->ai;
    ASSERT_EQ(AnimFindByKey(a, 100, -1), 0) << "the fixture's model plays keys 100 and 200";
    ASSERT_EQ(ActorSetState(a, &ai, 1), 1);
    ai.AnimSpeedScale = 1.5f;
    // The row speed 2 times the object's scale 1.5 gives 3.
    EXPECT_FLOAT_EQ(Advance(a), 3.0f) << "row speed 2 x the object's scale 1.5";
    EXPECT_EQ(ai.AnimKey, 100);
    EXPECT_EQ(ai.AnimIndex, 0);
    EXPECT_EQ(a->player.requestedIndex, 0);
    // Key 0 keeps the animation; a negative speed keeps the row speed; the passes restart.
    ai.LoopCount = 3;
    ActorSetState(a, &ai, 2);
    EXPECT_FLOAT_EQ(Advance(a), 3.0f);
    EXPECT_EQ(ai.AnimKey, 100);
    EXPECT_EQ(ai.LoopCount, 0);
    // A key the model lacks keeps the running animation.
    ActorSetState(a, &ai, 4);
    Advance(a);
    EXPECT_EQ(ai.AnimKey, 100);
    EXPECT_EQ(ai.AnimIndex, 0);
    // A selector's key; flag 0x10 ignores the object's scale.
    ActorSetState(a, &ai, 5);
    EXPECT_FLOAT_EQ(Advance(a), 1.0f);
    EXPECT_EQ(ai.AnimKey, 200);
    EXPECT_EQ(ai.AnimIndex, 1);
    // A weighted list takes the one listed key the model has.
    ActorSetState(a, &ai, 1);
    Advance(a);
    ActorSetState(a, &ai, 6);
    Advance(a);
    EXPECT_EQ(ai.AnimKey, 200);
}

TEST_F(Animation, PassesCountAtTheBlendPointOrEveryTickWithoutAnimation)
{
    ActorRecord* a = Creature();
    ActorAI& ai = a->ai;
    ActorSetState(a, &ai, 1);
    Advance(a);
    // The player plays the index: 20 keys, blend 5: a pass ends at key 15.
    a->player.currentIndex = 0;
    a->player.requestedIndex = 0;
    a->player.keyCount = 20;
    a->player.time = 14.9f;
    Advance(a);
    EXPECT_EQ(ai.LoopCount, 0);
    a->player.time = 15.0f;
    Advance(a);
    EXPECT_EQ(ai.LoopCount, 1);
    // The wrap after a counted pass counts nothing more and re-arms the count.
    a->player.ended = 1;
    a->player.time = 0.5f;
    Advance(a);
    EXPECT_EQ(ai.LoopCount, 1);
    EXPECT_EQ(a->player.ended, 0);
    EXPECT_EQ(ai.Flags & AI_ANIM_DONE, 0u);
    // A wrap that jumps past the blend point counts the pass.
    a->player.ended = 1;
    Advance(a);
    EXPECT_EQ(ai.LoopCount, 2);
    // No animation (-1): a pass every tick, done on the first tick after the choice.
    ActorSetState(a, &ai, 3);
    Advance(a);
    EXPECT_EQ(ai.LoopCount, 0);
    Advance(a);
    EXPECT_EQ(ai.LoopCount, 1);
    EXPECT_NE(ai.Flags & AI_ANIM_DONE, 0u);
    // Start-at-end objects count every tick on top.
    a->flags |= ACTOR_START_AT_END;
    const uint8_t before = ai.LoopCount;
    Advance(a);
    EXPECT_EQ(ai.LoopCount, before + 2);
}

TEST_F(Animation, ChooseAnimTakesTheFallbackGroupOnlyWhenNothingWasCollected)
{
    ActorRecord* a = Creature();
    // Each row pairs a mask with a key. The {0, 0} row starts the fallback group, and the -1 row
    // ends the list. Rows whose mask shares a bit with the request are collected, and the fallback
    // group is consulted only when nothing before it matched.
    const ChooseAnimRow list[] = {{0x1, 300}, {0x2, 200}, {0, 0}, {0x4, 100}, {-1, 0}};
    struct Case {
        uint32_t mask;
        int32_t key;
    } cases[] = {
        {0x2, 200},   // collected before the fallback row
        {0x6, 200},   // the fallback group is not reached
        {0x4, 100},   // nothing before it: the fallback group
        {0x1, 300},   // nothing the model has: the first row's key
        {0x8, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(ActorChooseAnim(a, &a->ai, list, c.mask), c.key);
    }
}

// ---- Hazards and liquid ---------------------------------------------------------------------------
constexpr StateEntry kStandRows[] = {
    {0, nullptr, nullptr, nullptr, RoutineFieldKey(-1), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
// One state with no animation, so a standing creature needs no model keys.
constexpr StateTable kStand = {nullptr, kStandRows};

// Hits are sent to SimRecordHit so the tests can read them back, and each tick runs the row's
// update.
void StandInit(ActorRecord* object, ActorAI* ai)
{
    ai->StateChain = &kStand;
    ai->TakeDamage = SimRecordHit;
    ai->Update = RunRowUpdate;
    object->flags &= ~ACTOR_ROOT_MOTION;
}
void StandStart(ActorRecord* object, ActorAI* ai)
{
    ActorSetState(object, ai, 0);
}
// Class operations: the init routine runs when the creature is built, and the start routine then
// enters state 0.
const ObjectClassOps kStandClass = {StandInit, StandStart};

class Hazards : public SimWorld, public ::testing::WithParamInterface<float> {
protected:
    ActorRecord* Standing(float x)
    {
        // The class is installed before loading, so the placed creature is built with StandInit
        // and StandStart.
        g_ObjectClasses[CLASS_CREATURE] = &kStandClass;
        LoadSim(SimCartridge({Place(T_CREATURE_A, x, SIM_Z)}));
        return Placed(0);
    }
    // A mutable reference, so tests can toggle a region group's flags between steps.
    RegionInfo& Group(int32_t g) { return g_WorldContext.mesh.infos[g]; }
};

TEST_P(Hazards, FirstHitOnTheTickAfterEntryThenOnePerSecond)
{
    // The frame length in ticks: 1, a short 0.39, or a long 1.875. Step advances by that much per
    // frame.
    const float ticks = GetParam();
    ActorRecord* a = Standing(SimGroupX(SIM_GROUP_PLAIN) + 20.0f);
    Step(2, ticks);
    ASSERT_TRUE(SimHits().empty());
    MoveTo(a, SimGroupX(SIM_GROUP_HAZARD), 0.0f, SIM_Z);
    Step(1, ticks);
    EXPECT_TRUE(SimHits().empty()) << "no hit on the entry tick";
    Step(1, ticks);
    ASSERT_EQ(SimHits().size(), 1u);
    // Four points in 256ths, with a push of 25.6 and no source object.
    EXPECT_EQ(SimHits()[0].damage.Amount, 4 * 256);
    EXPECT_EQ(SimHits()[0].damage.HitFlags, HIT_ORDINARY);
    EXPECT_FLOAT_EQ(SimHits()[0].damage.Push, 25.6f);
    EXPECT_EQ(SimHits()[0].damage.Source, nullptr);
    // 144 to 147 ticks after the first hit: nine more, one per 15 ticks.
    const int32_t frames = static_cast<int32_t>(std::ceil(144.0f / ticks));
    Step(frames, ticks);
    EXPECT_EQ(SimHits().size(), 10u) << frames << " frames of " << ticks;
    // Fire hazards add the fire kind.
    Group(SIM_GROUP_HAZARD).groupFlags |= 0x400000;
    SimHits().clear();
    // Enough frames for one 15-tick interval, so exactly one more hit.
    Step(static_cast<int32_t>(std::ceil(15.0f / ticks)), ticks);
    ASSERT_EQ(SimHits().size(), 1u);
    EXPECT_EQ(SimHits()[0].damage.HitFlags, HIT_ORDINARY | HIT_FIRE);
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, Hazards, ::testing::Values(1.0f, 0.39f, 1.875f));

TEST_F(Hazards, NoHitAboveTheGroundOnObjectsForSafeCreaturesOrSpectators)
{
    ActorRecord* a = Standing(SimGroupX(SIM_GROUP_HAZARD));
    ActorAI& ai = a->ai;
    // Each measurement clears the recorded hits and sets AI_OUT_OF_HAZARD. It then calls
    // ActorUpdateEnvironment directly the given number of times, without a world step.
    auto hitsOver = [&](int32_t ticks) {
        SimHits().clear();
        ai.Flags |= AI_OUT_OF_HAZARD;
        for (int32_t i = 0; i < ticks; ++i) ActorUpdateEnvironment(a, &ai);
        return SimHits().size();
    };
    // Ten calls hold one hit: the entry call hits nothing and the next one hits.
    ASSERT_EQ(hitsOver(10), 1u) << "the hazard hits a creature on the ground";
    a->header.position[1] = 30.0f;
    EXPECT_EQ(hitsOver(40), 0u) << "in the air";
    // The airborne updates leave AI_OUT_OF_HAZARD cleared.
    EXPECT_EQ(ai.Flags & AI_OUT_OF_HAZARD, 0u);
    a->header.position[1] = 0.0f;
    ai.Flags |= AI_ON_PLATFORM;
    EXPECT_EQ(hitsOver(40), 0u) << "on a platform";
    ai.Flags &= ~AI_ON_PLATFORM;
    ObjectHeader other{};
    a->standingOn = &other;
    EXPECT_EQ(hitsOver(40), 0u) << "on an object";
    a->standingOn = nullptr;
    Group(SIM_GROUP_HAZARD).groupFlags |= 0x4;
    EXPECT_EQ(hitsOver(40), 0u) << "creatures are safe in this group";
    Group(SIM_GROUP_HAZARD).groupFlags &= ~0x4u;
    // A remote player's body in a network game (its record's remote bit also marks a spectator
    // for hazard damage: only this machine's own players take it here).
    PlayerRecord* player = PlayersFirst(&g_Players);
    ASSERT_NE(player, nullptr);
    ActorRecord* body = &player->body;
    // The player's body is given the recording damage routine so its hits land in SimHits too.
    body->ai.TakeDamage = SimRecordHit;
    MoveTo(body, SimGroupX(SIM_GROUP_HAZARD), 0.0f, SIM_Z + 15.0f);
    NetPlayer net{};
    net.flags = NETP_REMOTE;
    player->netPlayer = &net;
    // A remote flag only matters while a network session is open, so the session is marked open
    // for the rest of this test.
    g_NetSessionOpen = 1;
    SimHits().clear();
    body->ai.Flags |= AI_OUT_OF_HAZARD;
    for (int32_t i = 0; i < 40; ++i) ActorUpdateEnvironment(body, &body->ai);
    EXPECT_TRUE(SimHits().empty()) << "a remote player";
    net.flags = 0;
    StandInClear();
    for (int32_t i = 0; i < 10; ++i) ActorUpdateEnvironment(body, &body->ai);
    EXPECT_EQ(SimHits().size(), 1u);
    EXPECT_EQ(g_PendingNetHit.kind * 10 + g_PendingNetHit.id, 45) << "kill cause 4, 5 before a network hazard hit";
    // The pending network hit and the borrowed NetPlayer are cleared, so nothing from this test
    // reaches later ones or points at the local object.
    g_PendingNetHit = PendingNetHit{};
    player->netPlayer = nullptr;
}

TEST_F(Hazards, LiquidBitsFollowTheSurfaceAgainstFeetAndTop)
{
    ActorRecord* a = Standing(SimGroupX(SIM_GROUP_LIQUID));
    struct Case {
        int32_t group;
        float y;
        uint32_t bits;
    } cases[] = {
        {SIM_GROUP_LIQUID, -40.0f, AI_IN_LIQUID},       // top 40 below the surface at 50
        {SIM_GROUP_LIQUID, 0.0f, AI_LIQUID_SURFACE},     // feet under, top above
        {SIM_GROUP_LIQUID, 60.0f, AI_LIQUID_LOW},       // feet above the surface
        {SIM_GROUP_SPECIAL_LIQUID, 0.0f, AI_LIQUID_SHALLOW},
        {SIM_GROUP_PLAIN, 0.0f, 0},
    };
    for (const Case& c : cases) {
        // The trace encodes the group times 1000 plus the height, so a failing row can be told
        // apart.
        SCOPED_TRACE(c.group * 1000 + static_cast<int32_t>(c.y));
        MoveTo(a, SimGroupX(c.group), c.y, SIM_Z);
        a->ai.Flags |= AI_ENVIRONMENT;
        ActorUpdateEnvironment(a, &a->ai);
        // Only the four liquid bits are compared, so other environment flags do not affect the
        // result.
        EXPECT_EQ(a->ai.Flags & (AI_IN_LIQUID | AI_LIQUID_LOW | AI_LIQUID_SURFACE | AI_LIQUID_SHALLOW), c.bits);
    }
}

// ---- Platforms ------------------------------------------------------------------------------------
TEST_F(SimWorld, ARiderFullyInLiquidOnAPlatformNotRisingIsOnlyTurned)
{
    // A platform and a rider, both in the liquid group, with the rider placed 10 further along x.
    LoadSim(SimCartridge({Place(T_PLATFORM, SimGroupX(SIM_GROUP_LIQUID) + 10.0f, SIM_Z),
                     Place(T_CREATURE_A, SimGroupX(SIM_GROUP_LIQUID) + 20.0f, SIM_Z)}));
    ActorRecord* platform = Placed(0);
    ActorRecord* rider = Placed(1);
    const float turn = 0.25f;
    struct Case {
        float rise;
        uint32_t riderFlags;
        bool carried;
    } cases[] = {{-2.0f, AI_IN_LIQUID, false}, {3.0f, AI_IN_LIQUID, true}, {-2.0f, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rise);
        MoveTo(rider, SimGroupX(SIM_GROUP_LIQUID) + 20.0f, 0.0f, SIM_Z);
        rider->yaw = 0.0f;
        rider->standingOn = &platform->header;
        rider->ai.Flags = (rider->ai.Flags & ~AI_IN_LIQUID) | c.riderFlags;
        // The platform moved (2, rise, 0) and turned this tick.
        for (int32_t i = 0; i < 3; ++i) platform->ai.LastPosition[i] = platform->header.position[i];
        platform->ai.LastPosition[0] -= 2.0f;
        platform->ai.LastPosition[1] -= c.rise;
        platform->ai.LastYaw = platform->yaw - turn;
        platform->header.position[1] = 0.0f;
        const float before[3] = {rider->header.position[0], rider->header.position[1], rider->header.position[2]};
        // ActorPlatformUnder finds the platform when the rider's feet are at its top.
        rider->header.position[1] = 0.0f;
        ActorRidePlatform(rider, &rider->ai);
        ASSERT_NE(rider->ai.Flags & AI_ON_PLATFORM, 0u);
        EXPECT_FLOAT_EQ(rider->yaw, turn);
        // The rider's offset from the platform, plus the platform's x move when carried, is
        // rotated by the turn. For example, a carried rider 10 ahead in x and level in z has an
        // offset of 12. That becomes about 11.63 in x and -2.97 in z, since cos 0.25 is about
        // 0.969 and sin 0.25 is about 0.247.
        const float rx = before[0] + (c.carried ? 2.0f : 0.0f) - platform->header.position[0];
        const float rz = before[2] - platform->header.position[2];
        EXPECT_NEAR(rider->header.position[0], platform->header.position[0] + rx * std::cos(turn) + rz * std::sin(turn), 0.05f);
        EXPECT_NEAR(rider->header.position[2], platform->header.position[2] - rx * std::sin(turn) + rz * std::cos(turn), 0.05f);
    }
}

// ---- Paths ----------------------------------------------------------------------------------------
TEST_F(SimWorld, PathFollowAdvanceHandlesEachEndModeBothWaysAndShortPaths)
{
    // Builds n points spaced 10 apart along x: 0, 10, 20 and so on.
    auto line = [](int32_t n) {
        std::vector<datagen::PathPointSpec> points(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) points[static_cast<size_t>(i)].position[0] = 10.0f * static_cast<float>(i);
        return points;
    };
    // Five paths: three of three points, one of one point, and an empty one. The last list gives
    // each path's end behaviour; per the cases below, path 0 ping-pongs, path 1 loops and path 2
    // stops.
    LoadSim(SimCartridge({}, {line(3), line(3), line(3), line(1), line(0)}, {0, 1, 2, 0, 0}));
    // The mode and node before and after one advance. The rows show modes 1 and 3 stepping forward
    // and back, while modes 2 and 4 step once and become 1 and 3.
    struct Case {
        int32_t path;
        uint8_t mode;
        int16_t node;
        uint8_t mode2;
        int16_t node2;
    } cases[] = {
        {0, 2, 1, 1, 2},  {0, 1, 2, 3, 1},   // ping-pong turns back at the end
        {0, 3, 0, 1, 1},  {0, 4, 2, 3, 1},   // and at the start
        {1, 1, 2, 1, 0},  {1, 3, 0, 3, 2},   // loop wraps both ways
        {2, 1, 2, 1, 3},  {2, 3, 0, 3, -1},  // stop: the node leaves the path
        {3, 1, 0, 1, 0},  {3, 3, 0, 3, 0},   // one point: stays on it
        {4, 2, 0, 1, 0},  {0, 0, 1, 0, 1},   // no points; mode 0 does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path * 100 + c.mode * 10 + c.node);
        // The fields are mode, path index and node, in that order.
        PathFollow p{c.mode, static_cast<uint8_t>(c.path), c.node};
        PathFollowAdvance(&p);
        EXPECT_EQ(p.mode, c.mode2);
        EXPECT_EQ(p.node, c.node2);
    }
    PathFollow p{};
    const float near[3] = {18.0f, 0.0f, 0.0f};
    // From x = 18, the nearest point is node 2 at 20. Following starts there in mode 2.
    PathFollowStart(&p, 0, near);
    EXPECT_EQ(p.mode, 2);
    EXPECT_EQ(p.node, 2);
    ASSERT_NE(PathFollowPoint(&p), nullptr);
    EXPECT_FLOAT_EQ(PathFollowPoint(&p)->position[0], 20.0f);
    PathFollow none{2, 4, 0};
    EXPECT_EQ(PathFollowPoint(&none), nullptr) << "an empty path gives no point";
    // Node 3 lies one past the last point of the three-point path.
    PathFollow ended{1, 2, 3};
    EXPECT_EQ(PathFollowPoint(&ended), nullptr) << "past the end: no point";
    // Path 255 was never loaded, so no point is returned.
    PathFollow missing{2, 255, 0};
    EXPECT_EQ(PathFollowPoint(&missing), nullptr);
}

} // namespace
