// bosses_test.cpp -- the boss fights in ArenaFight: what the fights share (set-ups, the animation
// event by level, rewards and warps), the pale watcher's phases, eyes and waves in arena 7401,
// and the Queen's rows, pods and parts in arena 7501; whole scripted fights at three frame lengths.
#include <cmath>
#include <functional>

#include "arena_fight.h"

namespace {

// ---- Arena 7401 ------------------------------------------------------------------------------------
enum EyeType { E_BODY, E_A, E_B, E_C, E_MINION_1, E_MINION_2 };

// Returns the six types in EyeType order, since each ArenaPlace names its type by position in this
// list. The three eye types share one key list but have their own ids, so each gets its own model.
// No key is 0, so the default eventKey puts event 22 in none of these animations.
std::vector<ArenaType> EyeTypes()
{
    std::vector<int32_t> body, eye;
    // Seven body keys, 23000 to 23060 in steps of 10. The two keys appended after them land in
    // order anyway, because LoadArena sorts every key list.
    for (int32_t k = 23000; k <= 23060; k += 10) body.push_back(k);
    body.insert(body.end(), {23051, 23052});
    for (int32_t k = 23100; k <= 23160; k += 10) eye.push_back(k);
    return {{1104, ArenaFight::Creature(), body},     {1108, ArenaFight::Creature(), eye},
            {1109, ArenaFight::Creature(), eye},      {1110, ArenaFight::Creature(), eye},
            {7401, ArenaFight::Creature(7401), {}},   {7402, ArenaFight::Creature(7402), {}}};
}

// The body comes first, at (0, 150), then the rows of A, B and C eyes at z 100, 50 and 0, spaced
// 100 apart. For example, A eye 2 stands at (50, 100), which LoadArena gives region 2 * (22 * 32 +
// 19) = 1446. With eyes false, only the body is placed.
std::vector<ArenaPlace> EyePlaces(bool eyes = true)
{
    std::vector<ArenaPlace> p = {{E_BODY, 0.0f, 150.0f}};
    if (!eyes) return p;
    for (int32_t i = 0; i < EYES_A; ++i) p.push_back({E_A, -150.0f + 100.0f * static_cast<float>(i), 100.0f});
    for (int32_t i = 0; i < EYES_B; ++i) p.push_back({E_B, -150.0f + 100.0f * static_cast<float>(i), 50.0f});
    for (int32_t i = 0; i < EYES_C; ++i) p.push_back({E_C, -100.0f + 100.0f * static_cast<float>(i), 0.0f});
    return p;
}

// The phase log is function-local static storage because NotePhase must be a plain function to
// pass to EyePhaseWatch. It outlives each test, which is why LoadEyes clears it.
std::vector<int32_t>& Phases()
{
    static std::vector<int32_t> phases;
    return phases;
}
// Appends each phase the boss reports, in order.
void NotePhase(int32_t phase) { Phases().push_back(phase); }

class EyeArena : public ArenaFight {
protected:
    // The log is cleared and the watch hooked before LoadArena, so phases entered during the load
    // itself are recorded too. A levelId other than 7401 still builds the same arena under that
    // warp key.
    void LoadEyes(int32_t levelId = 7401, bool eyes = true)
    {
        Phases().clear();
        EyePhaseWatch(NotePhase);
        LoadArena(levelId, EyeTypes(), EyePlaces(eyes));
    }

    // The body is the first placed instance. The eyes come from the boss's own per-group table,
    // not from placement order.
    ActorRecord* Body() { return Placed(0); }
    ActorRecord* Eye(int32_t group, int32_t i) { return g_EyeBoss.eyes[group][i]; }

    // False until a phase has been reported. Otherwise it compares only the most recent phase.
    bool InPhase(int32_t phase) const { return !Phases().empty() && Phases().back() == phase; }

    // Fights the phases before it as the player would, up to the frame that enters the phase.
    int32_t FightToPhase(int32_t phase, int32_t frames = 2000)
    {
        // Returns f, the frame that entered the phase, or -1 when the budget runs out.
        for (int32_t f = 1; f <= frames; ++f) {
            Fight(1);
            if (InPhase(phase)) return f;
            // The turn comes after the check, so the frame that enters the phase is returned
            // before the player touches it.
            PlayerTurn();
        }
        return -1;
    }

    // The player's side of the fight: kill the wave's creatures, every open eye and, at the end,
    // the body.
    void PlayerTurn()
    {
        // Clears the wave first, so its creatures never pile up across turns.
        KillMinions();
        // Each living eye takes 30000, more than the 25600 the eyes are shown to hold, so one hit
        // kills it.
        for (int32_t g = 0; g < EYE_GROUPS; ++g)
            for (int32_t i = 0; i < g_EyeBoss.count[g]; ++i)
                if (Eye(g, i)->ai.Health > 0) Hit(Eye(g, i), 30000);
        // The body is struck only in phase 9. Earlier, a hit only makes it flinch, and 13000
        // exceeds the 12800 it holds.
        if (g_EyeBoss.phase == 9) Hit(Body(), 13000);
    }
};

// Plays the scripted kills until the warp to 4999, within 8000 frames, then checks the full phase
// order, the 0x120 reward bits, world flag 5, body state 9 and the meter's label.
TEST_F(EyeArena, ScriptedKillsRunThePhasesInOrderAndWarpOut)
{
    LoadEyes();
    const int32_t frames = FightUntil([&] { PlayerTurn(); return WarpedTo(4999); }, 8000);
    ASSERT_GT(frames, 0) << "the fight ended";
    EXPECT_EQ(Phases(), (std::vector<int32_t>{0, 1, 3, 2, 7, 5, 8, 3, 7, 4, 8, 3, 7, 6, 9, 10}));
    EXPECT_EQ(g_GameState.settings.unlockedCheats & 0x120u, 0x120u);
    EXPECT_EQ(FirstPlayer()->worldFlags[5], 1);
    EXPECT_EQ(Body()->ai.State, 9);
    const std::vector<int32_t>& meters = Meters();
    // Group A at full health: 4 x 100 points of the eleven eyes' 1020.
    EXPECT_NE(std::find(meters.begin(), meters.end(), 102400 * 100 / 261120), meters.end());
    EXPECT_EQ(g_Draw2D.meters.primary.label, std::string("Pale"));
}

TEST_F(EyeArena, TheBodyOnlyFlinchesBeforeTheFinalPhase)
{
    LoadEyes();
    // Waits until the body has left state 1 while the fight is still short of phase 9, killing the
    // wave as it goes.
    ASSERT_GT(FightUntil([&] { KillMinions(); return Body()->ai.State != 1 && g_EyeBoss.phase != 9; }, 2000), 0);
    // The hit returns 0 and only sends the body to state 6. The health check after the flinch
    // shows the 12800 untouched.
    EXPECT_EQ(Hit(Body(), 5000), 0);
    EXPECT_EQ(Body()->ai.State, 6);
    EXPECT_GT(FightUntil([&] { return Body()->ai.State == 7; }, 200), 0) << "after more than six passes";
    EXPECT_EQ(Body()->ai.Health, 12800);
}

TEST_F(EyeArena, GroupAOpensAtFullHealthAndEndsWithItsLastEye)
{
    LoadEyes();
    // Once phase 4 starts, every A eye is at its full 25600 and all of them count as open.
    ASSERT_GT(FightToPhase(4, 4000), 0);
    for (int32_t i = 0; i < EYES_A; ++i) {
        EXPECT_EQ(Eye(0, i)->ai.Health, 25600);
        EXPECT_EQ(Eye(0, i)->ai.MaxHealth, 25600);
    }
    EXPECT_EQ(g_EyeBoss.open[0], EYES_A);
    // With all but the last eye killed, the phase holds for three frames with one eye open.
    // Killing the last eye ends it on the next frame.
    for (int32_t i = 0; i < EYES_A - 1; ++i) Hit(Eye(0, i), 30000);
    Fight(3);
    EXPECT_TRUE(InPhase(4));
    EXPECT_EQ(g_EyeBoss.open[0], 1);
    Hit(Eye(0, EYES_A - 1), 30000);
    Fight(1);
    EXPECT_FALSE(InPhase(4));
    EXPECT_EQ(g_EyeBoss.open[0], 0);
}

TEST_F(EyeArena, SequencerSkipsDeadEyesOnlyWhileTheGroupHasOpenEyes)
{
    LoadEyes();
    ASSERT_GT(FightToPhase(4, 4000), 0);
    // Each case sets A eyes to dead and sets the open count by hand, runs one sequencer step, then
    // reads the position and which eye was sent to attack.
    struct Case {
        const char* name;
        std::vector<int32_t> dead;    // A eyes without health
        int32_t open;                 // the group's open count
        int32_t position;             // after one step
        int32_t attacking;            // the A eye sent to state 3 (-1 none)
    };
    // The last two cases kill the same eyes. An open count of 4 lets the step read past every dead
    // item to position 5, while an open count of 0 stops it after one item.
    const Case cases[] = {
        {"the item's eye lives", {}, 4, 1, 0},
        {"a dead eye's item reads on", {0}, 3, 2, 1},
        {"all dead: one pass at most, up to the pause", {0, 1, 2, 3}, 4, 5, -1},
        {"no open eye: the reading stops", {0, 1, 2, 3}, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every eye is restored to 25600 and state 2 before each case, because an earlier case may
        // have left an eye in state 3.
        for (int32_t i = 0; i < EYES_A; ++i) {
            Eye(0, i)->ai.Health = 25600;
            ActorSetState(Eye(0, i), &Eye(0, i)->ai, 2);
        }
        for (int32_t i : c.dead) Eye(0, i)->ai.Health = 0;
        // The open count is set independently of the dead list. The cases show that this count,
        // not the eyes' health, decides whether dead items are skipped.
        g_EyeBoss.open[0] = c.open;
        EyeSequencer& s = g_EyeBoss.sequencers[0];
        // The pattern, position and timer are reset so each case's single step starts from the
        // first item of group A's pattern.
        s.pattern = g_EyePatterns[0];
        s.position = 0;
        s.timer = 0.0f;
        EyeSequencerStep(0);
        EXPECT_EQ(s.position, c.position);
        // Only the expected attacker reaches state 3, and every other eye stays in state 2.
        for (int32_t i = 0; i < EYES_A; ++i) EXPECT_EQ(Eye(0, i)->ai.State, i == c.attacking ? 3 : 2) << "eye " << i;
    }
}

TEST_F(EyeArena, FarGroupBEyesTakeTheLongAttack)
{
    LoadEyes();
    ASSERT_GT(FightToPhase(5, 4000), 0);
    // The switch lies between 1228 and 1228.8: distances 1228.8 and 5000 give the long attack
    // (state 5), while 1228 and 0 give state 4.
    for (const auto& [distance, state] : {std::pair{1228.8f, 5}, {1228.0f, 4}, {5000.0f, 5}, {0.0f, 4}}) {
        ActorRecord* eye = Eye(1, 0);
        // Health and state are reset for each distance so one step always starts from an idle,
        // living eye.
        eye->ai.Health = 20480;
        ActorSetState(eye, &eye->ai, 2);
        // The distance is written straight into the boss area, which is what the sequencer step
        // reads.
        BossAreaOf(&eye->ai)->TargetDistance = distance;
        EyeSequencer& s = g_EyeBoss.sequencers[1];
        s.position = 0;
        s.timer = 0.0f;
        EyeSequencerStep(1);
        EXPECT_EQ(eye->ai.State, state) << distance;
    }
}

TEST_F(EyeArena, AGroupCEyeOpensTheNextUnlessItDiedThisPhase)
{
    LoadEyes();
    // When phase 6 starts, only the first C eye is open: the second is shut in state 1 with no
    // health.
    ASSERT_GT(FightToPhase(6, 6000), 0);
    EXPECT_EQ(Eye(2, 0)->ai.Health, 25600) << "the first C eye opens";
    EXPECT_EQ(Eye(2, 1)->ai.State, 1);
    EXPECT_EQ(Eye(2, 1)->ai.Health, 0);
    Fight(2);
    // Killing an eye sends the next one to state 0, chaining from eye 0 to eye 1 to eye 2.
    Hit(Eye(2, 0), 30000);
    EXPECT_EQ(Eye(2, 1)->ai.State, 0);
    Hit(Eye(2, 1), 30000);
    EXPECT_EQ(Eye(2, 2)->ai.State, 0);
    Hit(Eye(2, 2), 30000);
    // The third kill would reopen eye 0, but that eye already died in this phase, so it stays in
    // state 6 with no health.
    EXPECT_EQ(Eye(2, 0)->ai.State, 6) << "died in this phase: stays shut";
    EXPECT_EQ(Eye(2, 0)->ai.Health, 0);
    // The phase must end within 100 frames once all three are down.
    EXPECT_GT(FightUntil([&] { return !InPhase(6); }, 100), 0);
}

TEST_F(EyeArena, WavesKeepEightAliveSixteenInAll)
{
    LoadEyes();
    ASSERT_GT(FightToPhase(3, 200), 0);
    int32_t most = 0;
    int32_t spawned = 0;
    // Counts each frame's drop in spawnLeft as spawns and tracks the most creatures alive at once.
    // The loop stops when phase 3 ends or after 400 frames.
    for (int32_t f = 0; f < 400 && InPhase(3); ++f) {
        const int32_t before = g_EyeBoss.spawnLeft;
        Fight(1);
        spawned += before - g_EyeBoss.spawnLeft;
        most = std::max(most, static_cast<int32_t>(Minions().size()));
        // Every 30th frame a creature is killed to free a place, so later spawns can happen.
        if (f % 30 == 29 && !Minions().empty()) Hit(Minions().front(), 255 * 256);
    }
    EXPECT_EQ(most, 8);
    EXPECT_EQ(spawned, 16);
    EXPECT_EQ(g_EyeBoss.spawnLeft, 0);
}

TEST_F(EyeArena, TheMeterReadsZeroWithoutEyes)
{
    // Only the body is placed. The percent and the shown value read 0, and the label is still set.
    LoadEyes(7401, false);
    Fight(5);
    EXPECT_EQ(EyeMeterPercent(), 0);
    EXPECT_EQ(g_Draw2D.meters.primary.value, 0);
    EXPECT_EQ(g_Draw2D.meters.primary.label, std::string("Pale"));
}

TEST_F(EyeArena, NothingRunsInANetworkGame)
{
    LoadEyes();
    const std::vector<int32_t> atLoad = Phases();
    // With the session flag raised, 300 frames report no new phase and spawn nothing. The flag is
    // lowered by hand because TearDown does not touch it.
    g_NetSessionOpen = 1;
    Fight(300);
    EXPECT_EQ(Phases(), atLoad);
    EXPECT_TRUE(Minions().empty());
    g_NetSessionOpen = 0;
}

TEST_F(EyeArena, ASetUpAfterAReloadStartsClean)
{
    LoadEyes();
    ASSERT_GT(FightToPhase(3, 200), 0);
    Fight(5);
    // Reloads the level mid-wave. The state checked afterwards must show the boss controller reset
    // rather than carried over.
    ASSERT_TRUE(LoadLevel(&g_WorldState, 0, 0));
    ScriptWideView();
    // The loader's first frame may already have run the set-up phase.
    EXPECT_LE(g_EyeBoss.phase, 1);
    // The script may be at most one step past its start, matching the set-up phase that the first
    // frame can run.
    EXPECT_LE(g_EyeBoss.script, g_EyePhaseScript + 1);
    EXPECT_EQ(g_EyeBoss.spawnLeft, 0);
    EXPECT_EQ(g_EyeBoss.spawnAlive, 0);
    for (int32_t g = 0; g < EYE_GROUPS; ++g) {
        EXPECT_EQ(g_EyeBoss.open[g], 0);
        EXPECT_EQ(g_EyeBoss.sequencers[g].pattern, nullptr);
    }
    EXPECT_EQ(Body()->ai.State, 1);
    EXPECT_EQ(g_CurrentLevelId, 7401);
}

// ---- What the fights share ---------------------------------------------------------------------------
TEST_F(EyeArena, ABossWritesItsOwnLevelIdOnAnyLevel)
{
    // Loaded under warp key 1000, the boss still sets the current level id to 7401, and the body's
    // part mask has every bit set.
    LoadEyes(1000);
    EXPECT_EQ(g_CurrentLevelId, 7401);
    EXPECT_EQ(BossPartMask(Body()), 0xFFFFFFFFu);
}

TEST_F(EyeArena, TheAnimationEventActsOnlyOnTheFightLevels)
{
    LoadEyes(1000);
    // The body stands in for the giant and the final boss: event value 1 strikes a near player.
    g_Giant.boss = Body();
    g_FinalBoss.boss = Body();
    g_FinalBoss.health[0] = 256;
    BossAimAtPlayer(&Body()->ai, &PlayerBody()->header);
    // Hits on the player are recorded through SimRecordHit so each level's strikes can be counted.
    PlayerBody()->ai.TakeDamage = SimRecordHit;
    // Of these levels, only 7601 and 7602 let event 22 with value 1 strike the player. No level
    // spawns creatures from it.
    for (const auto& [level, strikes] : {std::pair{1000, 0}, {7401, 0}, {7601, 1}, {7602, 1}, {7500, 0}}) {
        SimHits().clear();
        g_CurrentLevelId = level;
        EventDispatch(&Body()->header, &Body()->header, 22, 0, Body()->header.position, 1, 0);
        int32_t hits = 0;
        for (const SimHit& h : SimHits()) hits += h.victim == PlayerBody() ? 1 : 0;
        EXPECT_EQ(hits, strikes) << level;
        EXPECT_TRUE(Minions().empty());
    }
}

TEST_F(EyeArena, EachFightGrantsItsRewardAndWarpsOut)
{
    LoadEyes(1000);
    struct Case {
        int32_t level;
        int32_t arenaWords;
        uint32_t bits;
        int32_t word;
        int32_t warp;
    };
    // Level 7602 gives 0x2 with four arena world flags set, and 0x7FF0019 with five.
    const Case cases[] = {
        {7401, 0, 0x120, 5, 4999},   {7601, 0, 0x4, 7, 6999},        {7501, 0, 0x6000, 6, 5999},
        {7602, 4, 0x2, 8, 8000},     {7602, 5, 0x7FF0019, 8, 8000},
    };
    for (const Case& c : cases) {
        // The trace id combines level and flag count, for example 76025.
        SCOPED_TRACE(c.level * 10 + c.arenaWords);
        PlayerRecord* p = FirstPlayer();
        // Sets exactly the first arenaWords flags and clears the rest, so each case starts from
        // its own flag state.
        for (int32_t i = 0; i < WORLD_FLAG_COUNT; ++i) p->worldFlags[i] = i < c.arenaWords ? 1 : 0;
        // Each case starts with no bits and no pending transition, so its grant and warp are seen
        // on their own.
        g_GameState.settings.unlockedCheats = 0;
        g_WorldState.transitionState = 0;
        BossGrantReward(c.level);
        BossWarpOut(c.level);
        EXPECT_EQ(g_GameState.settings.unlockedCheats, c.bits);
        EXPECT_EQ(p->worldFlags[c.word], 1);
        EXPECT_EQ(g_WorldState.requestedLevelId, c.warp);
        EXPECT_EQ(g_WorldState.transitionKind, 2);
    }
    // Cleared again so the fixture ends with no warp pending.
    g_WorldState.transitionState = 0;
}

// ---- Whole fights at three frame lengths ------------------------------------------------------------
class EyeFightRun : public EyeArena, public ::testing::WithParamInterface<float> {};

TEST_P(EyeFightRun, EndsInTheWarpWithinItsBudget)
{
    // FightToWarp turns the 8000-tick budget into 8000 / ticks frames: 8000, 20512 or 4266.
    const float ticks = GetParam();
    LoadEyes();
    ASSERT_GT(FightToWarp(4999, 8000.0f, ticks, [&] { PlayerTurn(); }).frames, 0);
    EXPECT_EQ(g_GameState.settings.unlockedCheats & 0x120u, 0x120u);
    EXPECT_EQ(FirstPlayer()->worldFlags[5], 1);
}

TEST_P(EyeFightRun, OneSeedGivesOneTranscript)
{
    const float ticks = GetParam();
    // 900 / ticks frames with no input, then 600 / ticks frames with a player turn each frame. At
    // 1.875 that is 480 then 320 frames. The seed is set after the load, so both runs start the
    // random stream at the same point.
    auto run = [&] {
        LoadEyes();
        g_RandomState = 77;
        Fight(static_cast<int32_t>(900.0f / ticks), ticks);
        for (int32_t f = 0; f < static_cast<int32_t>(600.0f / ticks); ++f) {
            PlayerTurn();
            Fight(1, ticks);
        }
        return Transcript();
    };
    ExpectOneTranscript(run);
}

// Each whole-fight test runs at one, shorter and longer frame lengths.
INSTANTIATE_TEST_SUITE_P(FrameLengths, EyeFightRun, ::testing::Values(1.0f, 0.39f, 1.875f));

} // namespace

namespace {

// ---- Arena 7501 --------------------------------------------------------------------------------------
enum QueenType { Q_QUEEN, Q_SPOT, Q_NEST, Q_POD, Q_MINION_1, Q_MINION_2 };
// The number of pods LoadQueen places in a row.
constexpr int32_t POD_COUNT = 8;

// The Queen and the spot share id 1105, so LoadArena gives the spot the Queen's model, and the
// spot's own key list is never used. The pod gets event 22 on key 21020 only if that key is among
// the switch keys. The minions carry the type words 7501 and 7502.
std::vector<ArenaType> QueenTypes()
{
    datagen::TypeAttributesBuilder spot(CLASS_PROP);
    spot.TypeWord(7501);
    datagen::TypeAttributesBuilder nest(CLASS_PROP);
    nest.TypeWord(7501);
    datagen::TypeAttributesBuilder pod(CLASS_SWITCH);
    pod.TypeWord(7501);
    const std::vector<int32_t> queen = {2010, 2030, 2040, 4001, 4002, 4100, 4300, 4400,
                                        4401, 4402, 7000, 7001, 8000, 8100, 9000, 9400};
    return {{1105, ArenaFight::Creature(), queen},
            {1105, spot, {9400}},
            {1111, nest, {23210, 23220, 23230, 23260}},
            {1617, pod, datagen::kSwitchModelKeys, 21020},
            {707, ArenaFight::Creature(7501), {}},
            {708, ArenaFight::Creature(7502), {}}};
}

class QueenArena : public ArenaFight {
protected:
    // The Queen stands off the centre; her place after the opening is the spot at the centre.
    // The pods stand in a row in front of the player, each a different distance from her.
    void LoadQueen()
    {
        // Queen, spot and nest take places 0 to 2. Pod i stands at (-200 + 50i, 100 + 10i), from
        // (-200, 100) to (150, 170), so each pod is a different distance from the player at (-120,
        // -150).
        std::vector<ArenaPlace> places = {{Q_QUEEN, 60.0f, 120.0f}, {Q_SPOT, 0.0f, 0.0f}, {Q_NEST, 0.0f, 0.0f}};
        for (int32_t i = 0; i < POD_COUNT; ++i)
            places.push_back({Q_POD, -200.0f + 50.0f * static_cast<float>(i), 100.0f + 10.0f * static_cast<float>(i)});
        LoadArena(7501, QueenTypes(), places, -120.0f, -150.0f);
    }

    // Pods follow the three fixed places, so pod i is place 3 + i.
    ActorRecord* Queen() { return Placed(0); }
    ActorRecord* Pod(int32_t i) { return Placed(3 + i); }

    void PlayerTurn()
    {
        KillMinions();
        // The current row's part is hit with a one-bit mask. A negative part means the row has
        // none to hit.
        const int32_t part = g_QueenWaves[g_Queen.row].vulnerablePart;
        if (part >= 0) HitParts(Queen(), 20000, 1u << part);
    }
};

TEST_F(QueenArena, SetUpFindsTheNestThePodsAndTheMinions)
{
    LoadQueen();
    EXPECT_EQ(g_CurrentLevelId, 7501);
    EXPECT_EQ(g_Queen.podCount, POD_COUNT);
    EXPECT_EQ(g_Queen.nest, Placed(2));
    EXPECT_NE(g_Queen.minions[0], nullptr);
    EXPECT_NE(g_Queen.minions[1], nullptr);
    // After set-up, one row has passed and three eggs are waiting to hatch. Part 1 is at 65280,
    // which is 255 * 256.
    EXPECT_EQ(g_Queen.rowsPassed, 1);
    EXPECT_EQ(g_Queen.eggsLeft, 3);
    EXPECT_EQ(g_Queen.hatching, 1);
    EXPECT_EQ(g_Queen.health[1], 65280);
    EXPECT_EQ(QueenMeterPercent(), 100);
    for (int32_t i = 0; i < POD_COUNT; ++i) EXPECT_EQ(Pod(i)->ai.classArea.sw.AutoReset, 1);
    // Cut-scene 300 lasts one second, so the opening ends well within 300 frames, and the Queen
    // then stands at the central spot.
    ASSERT_GT(FightUntil([&] { return Queen()->ai.State != 1; }, 300), 0) << "the opening cut-scene ends";
    EXPECT_NEAR(Queen()->header.position[0], 0.0f, 1e-3f) << "she stands at the spot";
    EXPECT_EQ(g_Draw2D.meters.primary.label, std::string("Queen"));
}

TEST_F(QueenArena, PodsNearestThePlayerHatchFirstUpToTheRowsMostActive)
{
    LoadQueen();
    ASSERT_GT(FightUntil([&] { return Queen()->ai.State != 1; }, 300), 0);
    Fight(1);
    std::vector<std::pair<float, int32_t>> byDistance;
    const float* at = PlayerBody()->header.position;
    // Ranks the pods by squared eye distance from the player. The three nearest must hatch (state
    // 1) and use up all three eggs.
    for (int32_t i = 0; i < POD_COUNT; ++i) byDistance.push_back({ActorEyeDistanceSq(Pod(i), at[0], at[1], at[2]), i});
    std::sort(byDistance.begin(), byDistance.end());
    for (int32_t k = 0; k < POD_COUNT; ++k)
        EXPECT_EQ(Pod(byDistance[static_cast<size_t>(k)].second)->ai.State, k < 3 ? 1 : 0) << "the " << k << "th nearest";
    EXPECT_EQ(g_Queen.eggsLeft, 0);
}

TEST_F(QueenArena, HitsInAHatchingRowDoNothing)
{
    LoadQueen();
    ASSERT_GT(FightUntil([&] { return Queen()->ai.State != 1; }, 300), 0);
    ASSERT_EQ(g_Queen.hatching, 1);
    // While a row is hatching, every part mask, blast hits included, returns 0 and the meter stays
    // at 100.
    for (uint32_t mask : {0x1u, 0x2u, 0x10u, 0x1Fu, 0xFFFFFFFFu}) EXPECT_EQ(HitParts(Queen(), 60000, mask, HIT_BLAST), 0);
    EXPECT_EQ(QueenMeterPercent(), 100);
    EXPECT_EQ(Hit(Queen(), 60000), 0) << "a hit without a part";
}

TEST_F(QueenArena, KillingTheVulnerablePartStartsTheNextRow)
{
    LoadQueen();
    // Kills the wave until row 1 reaches state 8, where part 4 is the one that can be hurt.
    ASSERT_GT(FightUntil([&] { KillMinions(); return g_Queen.row == 1 && Queen()->ai.State == 8; }, 2000), 0);
    EXPECT_EQ(HitParts(Queen(), 60000, 1u << 1), 0) << "another part";
    // Part 4 drops from 6400 to 3200 without ending the row. The next hit, whose mask also names
    // part 2, breaks it.
    EXPECT_EQ(HitParts(Queen(), 3200, 1u << 4), 1);
    EXPECT_EQ(g_Queen.row, 1);
    EXPECT_EQ(g_Queen.health[4], 3200);
    EXPECT_EQ(HitParts(Queen(), 3200, 1u << 4 | 1u << 2), 1);
    EXPECT_EQ(g_Queen.row, 2);
    EXPECT_EQ(g_Queen.rowsPassed, 3);
    EXPECT_EQ(g_Queen.eggsLeft, 4);
    EXPECT_EQ(g_Queen.hatching, 1);
    EXPECT_EQ(Queen()->ai.State, 13);
    EXPECT_EQ(BossPartMask(Queen()) & (1u << 4), 0u) << "the broken part is no longer drawn";
    // (65280 + 38400 + 7680) / 256 = 435, and 435 * 100 / 460 = 94. The 460 is the four parts'
    // full health of 117760 / 256.
    EXPECT_EQ(g_Draw2D.meters.primary.value, (65280 + 38400 + 7680) / 256 * 100 / 460);
}

TEST_F(QueenArena, RowSixsPartIsHurtOnlyWhenSheIsDown)
{
    LoadQueen();
    ASSERT_GT(FightUntil([&] { return Queen()->ai.State != 1; }, 300), 0);
    // The row is forced to 5 with no hatching and no eggs, so QueenNextRow goes straight to row
    // six's state 14.
    g_Queen.row = 5;
    g_Queen.hatching = 0;
    g_Queen.eggsLeft = 0;
    QueenNextRow();
    EXPECT_EQ(Queen()->ai.State, 14);
    EXPECT_EQ(HitParts(Queen(), 60000, 1u << 3), 0);
    ASSERT_GT(FightUntil([&] { return Queen()->ai.State == 15; }, 100), 0);
    // In state 15, a blast hit lands without a flinch. A second 7000 hit exceeds part 3's 7680 and
    // ends the fight at row 7.
    EXPECT_EQ(HitParts(Queen(), 7000, 1u << 3, HIT_BLAST), 1);
    EXPECT_EQ(Queen()->ai.State, 15) << "no flinch while down";
    EXPECT_EQ(HitParts(Queen(), 7000, 1u << 3), 1);
    EXPECT_EQ(g_Queen.row, 7);
    EXPECT_EQ(Queen()->ai.State, 16);
    // More than one frame passes before the warp to 5999, because it waits for the death
    // cut-scene.
    const int32_t frames = FightUntil([&] { return WarpedTo(5999); }, 300);
    ASSERT_GT(frames, 1) << "the warp waits for the death cut-scene";
    EXPECT_EQ(g_GameState.settings.unlockedCheats & 0x6000u, 0x6000u);
    EXPECT_EQ(FirstPlayer()->worldFlags[6], 1);
    QueenNextRow();
    EXPECT_EQ(g_Queen.row, 7) << "the last row stays";
}

TEST_F(QueenArena, TheLeapPushesOnceAtFrameTenAndStopsAtTwenty)
{
    LoadQueen();
    ASSERT_GT(FightUntil([&] { return Queen()->ai.State != 1; }, 300), 0);
    ActorRecord* q = Queen();
    // State 9 with key 4100 and loop 0 is the leap. Each step sets the animation time directly and
    // runs one row update.
    ActorSetState(q, &q->ai, 9);
    q->ai.AnimKey = 4100;
    q->ai.LoopCount = 0;
    q->ai.PerceivedTarget = &PlayerBody()->header;
    const float dx = PlayerBody()->header.position[0] - q->header.position[0];
    const float dz = PlayerBody()->header.position[2] - q->header.position[2];
    struct Step {
        float time;
        float vx;
        float vz;
    };
    // No push before frame 10. From 10 through 15 the velocity is 0.75 of the offset to the
    // player, and at 20 it is zero again.
    const Step steps[] = {{9.5f, 0.0f, 0.0f}, {10.0f, 0.75f * dx, 0.75f * dz}, {15.0f, 0.75f * dx, 0.75f * dz}, {20.0f, 0.0f, 0.0f}};
    // Velocity is zeroed first, so the 9.5 step shows that nothing was set before frame 10.
    q->velocity[0] = q->velocity[2] = 0.0f;
    for (const Step& s : steps) {
        q->player.time = s.time;
        RunRowUpdate(q, &q->ai);
        EXPECT_NEAR(q->velocity[0], s.vx, 1e-3f) << s.time;
        EXPECT_NEAR(q->velocity[2], s.vz, 1e-3f) << s.time;
    }
}

TEST_F(QueenArena, TheMeterStaysAtMostOneHundred)
{
    LoadQueen();
    struct Case {
        std::array<int32_t, 5> health;
        int32_t percent;
    };
    // The first two cases read 100 with or without part 0's health. The third gives 7680 / 256 =
    // 30, and 30 * 100 / 460 = 6.
    const Case cases[] = {{{0, 65280, 38400, 7680, 6400}, 100}, {{65280, 65280, 38400, 7680, 6400}, 100},
                          {{0, 0, 0, 7680, 0}, 6},                 {{0, 0, 0, 0, 0}, 0}};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < QUEEN_PARTS; ++i) g_Queen.health[i] = c.health[static_cast<size_t>(i)];
        EXPECT_EQ(QueenMeterPercent(), c.percent);
    }
}

class QueenFightRun : public QueenArena, public ::testing::WithParamInterface<float> {};

TEST_P(QueenFightRun, EndsInTheWarpWithinItsBudget)
{
    const float ticks = GetParam();
    LoadQueen();
    // Besides the warp, every row's eggs must hatch and each recorded meter value must stay
    // between 0 and 100.
    ASSERT_GT(FightToWarp(5999, 8000.0f, ticks, [&] { PlayerTurn(); }).frames, 0);
    EXPECT_EQ(g_Queen.eggsLeft, 0) << "every row's eggs hatched";
    EXPECT_EQ(g_GameState.settings.unlockedCheats & 0x6000u, 0x6000u);
    EXPECT_EQ(FirstPlayer()->worldFlags[6], 1);
    EXPECT_EQ(g_Queen.row, 7);
    const std::vector<int32_t>& meters = Meters();
    EXPECT_TRUE(std::all_of(meters.begin(), meters.end(), [](int32_t m) { return m >= 0 && m <= 100; }));
}

TEST_P(QueenFightRun, OneSeedGivesOneTranscript)
{
    const float ticks = GetParam();
    auto run = [&] {
        LoadQueen();
        // 1500 / ticks frames with a turn every 40th frame: at 1.0, that is 37 turns, on frames 39
        // to 1479.
        return SeededFight(31, 1500.0f, ticks, [&] { PlayerTurn(); });
    };
    ExpectOneTranscript(run);
}

// The Queen's whole-fight tests run at the same three frame lengths as the watcher's.
INSTANTIATE_TEST_SUITE_P(FrameLengths, QueenFightRun, ::testing::Values(1.0f, 0.39f, 1.875f));

} // namespace
