// finalboss_test.cpp -- the final boss of arena 7602 in a wide ArenaFight: its parts by stage,
// the break and the regrow the core damage prevents, the blast's splash, the fall and the climb
// home, the ending by the arena words, the pickups, the wave, attack and path scripts, the
// meter and the core level, and whole scripted fights at three frame lengths.
#include <cmath>
#include <set>

#include "arena_fight.h"

namespace {

// Indices into FinalTypes: boss 0, prop 1, minion 2, and the five devices from 3 on, one type
// each.
enum FinalType { F_BOSS, F_PROP, F_MINION, F_DEVICES };
// Cell count passed to ArenaCells for the wide arena.
constexpr int32_t WIDE = 160;
// Appended as plain simple types after the devices, so pickups spawned in the fight have a type.
constexpr int16_t kPickups[] = {2500, 2502, 2503, 2600, 2203, 1702};

std::vector<ArenaType> FinalTypes()
{
    const std::vector<int32_t> keys = {1,    2,    5,    1000, 2010, 2031, 2032, 2111, 2112, 4000, 4010, 4011,
                                       4012, 4013, 4300, 4301, 6000, 7000, 9000, 9200};
    // Creature 1107 gets the key list, the prop a single key, and 7602 is the boss creature
    // itself.
    std::vector<ArenaType> t = {{1107, ArenaFight::Creature(), keys},
                                {1107, datagen::TypeAttributesBuilder(CLASS_PROP), {1}},
                                {7602, ArenaFight::Creature(7602), {}}};
    // One device type per key 200 to 204, each carrying its key as its type word.
    for (int16_t key = 200; key <= 204; ++key) {
        datagen::TypeAttributesBuilder d(CLASS_DEVICE);
        d.TypeWord(key);
        t.push_back({1650, d, datagen::kDeviceModelKeys});
    }
    for (int16_t id : kPickups) t.push_back({id, datagen::TypeAttributesBuilder(CLASS_SIMPLE), {}});
    return t;
}

int32_t ActiveSimples()
{
    int32_t n = 0;
    for (const SimpleInstance* s = g_WorldState.simples.activeHead; s; s = s->next) ++n;
    return n;
}

class FinalArena : public ArenaFight {
protected:
    // The boss stands at the origin and the prop at (300, 300), with the devices in a row 200
    // apart from x -400 at 600. Placing in this order makes the boss Placed(0), the prop Placed(1)
    // and the devices Placed(2) on.
    void LoadFinal()
    {
        ArenaCells(WIDE);
        std::vector<ArenaPlace> places = {{F_BOSS, 0.0f, 0.0f}, {F_PROP, 300.0f, 300.0f}};
        for (int32_t i = 0; i < FINAL_DEVICES; ++i)
            places.push_back({F_DEVICES + i, -400.0f + 200.0f * static_cast<float>(i), 600.0f});
        LoadArena(7602, FinalTypes(), places, 0.0f, -300.0f);
    }

    ActorRecord* Boss() { return Placed(0); }
    // Device keys start at 200 and devices at placement 2, so key 203 maps to Placed(5).
    ActorRecord* DeviceAt(int32_t key) { return Placed(2 + key - 200); }

    // Straight into the walking fight of a stage.
    void ToFight(int32_t stage = 1)
    {
        // Waits up to 100 frames for the idle state 5, then runs each later stage's setup in
        // order, so ToFight(3) runs stage 2 then stage 3.
        ASSERT_GT(FightUntil([&] { return Boss()->ai.State == 5; }, 100), 0);
        for (int32_t s = 2; s <= stage; ++s) FinalBossStageSetup(s);
        // Forces the walking fight, state 7, with waves off and the attack timer far off, so only
        // the test's own hits change the boss.
        g_FinalBoss.behaviour = 2;
        ActorSetState(Boss(), &Boss()->ai, 7);
        g_FinalBoss.wavesOn = 0;
        g_FinalBoss.timers[FT_ATTACK] = 1000.0f;   // no attack row interrupts
        ASSERT_EQ(g_FinalBoss.vulnerable, 1);
    }

    // The player's side: kill the minions and hit what counts now.
    void PlayerTurn(int32_t amount = 6000)
    {
        // Minions die first. While a part is broken only part 1 counts, so it takes four times the
        // amount. Otherwise the lowest counted part with health left is hit: with counted 0x78,
        // part 3 comes first.
        KillMinions();
        if (!g_FinalBoss.vulnerable) return;
        if (g_FinalBoss.broken) {
            HitParts(Boss(), amount * 4, 1u << 1);
            return;
        }
        for (int32_t p = 0; p < FINAL_PARTS; ++p)
            if (((g_FinalBoss.counted >> p) & 1u) && g_FinalBoss.health[p] > 0) {
                HitParts(Boss(), amount, 1u << p);
                return;
            }
    }

    // Returns the distinct states in the order they appear, starting with the current one. It
    // stops when the wanted state is seen or the frames run out.
    std::vector<int32_t> StatesUntil(int32_t state, int32_t frames)
    {
        std::vector<int32_t> seen = {Boss()->ai.State};
        for (int32_t f = 0; f < frames && seen.back() != state; ++f) {
            Fight(1);
            if (Boss()->ai.State != seen.back()) seen.push_back(Boss()->ai.State);
        }
        return seen;
    }
};

TEST_F(FinalArena, SetUpCountsTheFourSmallPartsOfStageOne)
{
    LoadFinal();
    EXPECT_EQ(g_CurrentLevelId, 7602);
    for (int32_t key = 200; key <= 204; ++key) EXPECT_EQ(g_FinalBoss.devices[key - 200], DeviceAt(key)) << key;
    EXPECT_NE(g_FinalBoss.minion, nullptr);
    EXPECT_EQ(g_FinalBoss.stage, 1);
    // 0x78 sets bits 3 to 6, the four small parts of stage one, each starting at 20 * 256 = 5120.
    EXPECT_EQ(g_FinalBoss.counted, 0x78u);
    for (int32_t p : {3, 4, 5, 6}) EXPECT_EQ(g_FinalBoss.health[p], 20 * 256);
    Fight(3);
    EXPECT_EQ(g_FinalBoss.propCount, 1);
    EXPECT_EQ(Placed(1)->ai.Draw, &FinalBossDraw);
    EXPECT_EQ(g_Draw2D.meters.primary.label, std::string("Vorgath"));
    EXPECT_EQ(Boss()->ai.State, 5);
    EXPECT_EQ(HitParts(Boss(), 6000, 1u << 3), 0) << "not vulnerable while idle";
}

TEST_F(FinalArena, ABrokenPartRegrowsAfterNinetyTicksUnlessTheCoreIsHurt)
{
    for (bool hurtCore : {false, true}) {
        SCOPED_TRACE(hurtCore);
        LoadFinal();
        ToFight();
        // 6000 exceeds part 3's 5120, so the hit breaks it and the boss enters state 18.
        EXPECT_EQ(HitParts(Boss(), 6000, 1u << 3), 1);
        EXPECT_EQ(g_FinalBoss.broken, 1);
        EXPECT_EQ(g_FinalBoss.lastBroken, 3);
        EXPECT_EQ(Boss()->ai.State, 18);
        const std::vector<int32_t> seen = StatesUntil(2, 400);
        EXPECT_EQ(seen, (std::vector<int32_t>{18, 23, 16, 2}));
        // While broken only part 1 counts, as core damage.
        EXPECT_EQ(HitParts(Boss(), 6000, 1u << 4), 0);
        // A part other than 1 takes nothing while broken and keeps its 5120.
        EXPECT_EQ(g_FinalBoss.health[4], 5120);
        if (hurtCore) {
            // Damage on part 1 while broken is counted as core damage, 19200 here, and the core's
            // own health is left alone.
            EXPECT_EQ(HitParts(Boss(), 19200, 1u << 1 | 1u << 4), 1);
            EXPECT_EQ(g_FinalBoss.coreDamage, 19200);
            EXPECT_EQ(g_FinalBoss.health[1], 51200) << "the core's own health is kept";
        }
        const int32_t frames = FightUntil([&] { return Boss()->ai.State != 2; }, 200);
        ASSERT_GT(frames, 0);
        EXPECT_EQ(Boss()->ai.State, 7);
        EXPECT_EQ(g_FinalBoss.broken, 0);
        if (hurtCore) {
            // With the core hurt, the boss leaves state 2 within two frames and the part stays
            // dead and out of the mask. Without core damage it regrows to 5120 after about 90
            // frames.
            EXPECT_LE(frames, 2);
            EXPECT_EQ(g_FinalBoss.health[3], 0);
            EXPECT_EQ(BossPartMask(Boss()) & (1u << 3), 0u);
        } else {
            EXPECT_NEAR(frames, 90, 1);
            EXPECT_EQ(g_FinalBoss.health[3], 5120);
            EXPECT_NE(BossPartMask(Boss()) & (1u << 3), 0u);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(FinalArena, AStageOneBlastOnTheCoreSplashesHalfOntoTheSmallPartsInOrder)
{
    LoadFinal();
    ToFight();
    EXPECT_EQ(HitParts(Boss(), 6000, 1u << 1), 0) << "an ordinary hit on the core";
    // In stage one only a blast on the core counts, and half of it, 3000, splashes onto each small
    // part: 5120 - 3000 = 2120.
    EXPECT_EQ(HitParts(Boss(), 6000, 1u << 1, HIT_BLAST), 1);
    for (int32_t p : {3, 4, 5, 6}) EXPECT_EQ(g_FinalBoss.health[p], 5120 - 3000) << p;
    g_FinalBoss.health[4] = 1000;
    // Half of 4000 is 2000. Part 3 drops from 2120 to 120, and part 4 drops from 1000 to 0 and
    // breaks, which ends the splash before part 5.
    EXPECT_EQ(HitParts(Boss(), 4000, 1u << 1, HIT_BLAST), 1);
    EXPECT_EQ(g_FinalBoss.health[3], 120);
    EXPECT_EQ(g_FinalBoss.health[4], 0);
    EXPECT_EQ(g_FinalBoss.health[5], 2120) << "the splash stops at the first break";
    EXPECT_EQ(g_FinalBoss.lastBroken, 4);
    EXPECT_EQ(g_FinalBoss.broken, 1);
    EXPECT_EQ(g_FinalBoss.health[1], 51200);
}

TEST_F(FinalArena, TheMeterNeverGoesNegativeAndTheCoreLevelRises)
{
    LoadFinal();
    ToFight();
    EXPECT_EQ(HitParts(Boss(), 200000, 1u << 3), 1);
    EXPECT_EQ(g_FinalBoss.health[3], 0) << "clamped at 0";
    struct Case {
        std::array<int32_t, 4> health;
        int32_t percent;
    };
    // The meter is the share of 4 * 5120 the small parts still hold: all full gives 100, one full
    // part gives 25, and a negative part counts as nothing.
    for (const Case& c : {Case{{5120, 5120, 5120, 5120}, 100}, Case{{0, 5120, 0, 0}, 25}, Case{{0, -500, 0, 0}, 0}}) {
        for (int32_t i = 0; i < 4; ++i) g_FinalBoss.health[3 + i] = c.health[static_cast<size_t>(i)];
        EXPECT_EQ(FinalBossMeterPercent(), c.percent);
    }
    // Stage 3: the core level steps at 38400, 25600 and 12800 and never falls back.
    LoadFinal();
    ToFight(3);
    struct Level {
        int32_t health;
        int32_t level;
    };
    // The steps are 3/4, 1/2 and 1/4 of 51200. Health just below a step raises the level, and
    // restoring 51200 afterwards keeps level 3.
    for (const Level& l : {Level{38400, 0}, Level{38399, 1}, Level{25600, 1}, Level{25599, 2}, Level{12799, 3},
                           Level{51200, 3}}) {
        g_FinalBoss.health[1] = l.health;
        Fight(1);
        EXPECT_EQ(g_FinalBoss.coreLevel, l.level) << l.health;
    }
}

TEST_F(FinalArena, FallingOffTheArenaClimbsBackHome)
{
    LoadFinal();
    ToFight();
    // A place off the arena makes the boss fall, state 25 with movement 11. Within 600 frames it
    // must be back in state 7 near its home: within 10 in height and under 51 across.
    Boss()->header.position[0] = 500.0f;
    Boss()->header.position[1] = -300.0f;
    Fight(1);
    EXPECT_EQ(Boss()->ai.State, 25);
    EXPECT_EQ(g_FinalBoss.movement, 11);
    ASSERT_GT(FightUntil([&] { return Boss()->ai.State == 7; }, 600), 0);
    EXPECT_NEAR(Boss()->header.position[1], g_FinalBoss.home[1], 10.0f);
    EXPECT_LT(std::hypot(Boss()->header.position[0] - g_FinalBoss.home[0], Boss()->header.position[2] - g_FinalBoss.home[2]),
              51.0f);
}

TEST_F(FinalArena, TheEndingDependsOnlyOnTheFiveArenaWords)
{
    for (int32_t words : {5, 4, 0}) {
        SCOPED_TRACE(words);
        LoadFinal();
        ToFight(3);
        PlayerRecord* p = FirstPlayer();
        // The first `words` world flags are set and the cheat mask cleared, so the unlock value
        // checked below comes from the ending alone.
        for (int32_t i = 0; i < WORLD_FLAG_COUNT; ++i) p->worldFlags[i] = i < words ? 1 : 0;
        g_GameState.settings.unlockedCheats = 0;
        EXPECT_EQ(HitParts(Boss(), 60000, 1u << 1), 1);
        Fight(1);
        EXPECT_EQ(Boss()->ai.State, 29);
        // Only all five words choose cut-scene 370 and the wide unlock mask; four or none choose
        // 371 and 0x2.
        EXPECT_EQ(CinemaCurrentKey(), words == 5 ? 370 : 371);
        EXPECT_EQ(g_GameState.settings.unlockedCheats, words == 5 ? 0x7FF0019u : 0x2u);
        EXPECT_EQ(p->worldFlags[8], 1);
        EXPECT_EQ(HitParts(Boss(), 60000, 1u << 1), 0) << "no more damage";
        EXPECT_FALSE(WarpedTo(8000));
        // The warp to 8000 waits until after the cut-scene, so it must take more than one frame.
        ASSERT_GT(FightUntil([&] { return WarpedTo(8000); }, 200), 1) << "after the cut-scene";
        TearDown();
        SetUp();
    }
}

TEST_F(FinalArena, PickupsFallEveryThreeHundredTicksAtTheSixPoints)
{
    LoadFinal();
    std::vector<int32_t> at;
    int32_t last = ActiveSimples();
    // Each rise in active simples must be exactly one drop per point, and the rises must come at
    // frames 300 and 600.
    for (int32_t f = 1; f <= 700; ++f) {
        Fight(1);
        const int32_t now = ActiveSimples();
        if (now > last) {
            at.push_back(f);
            EXPECT_EQ(now - last, FINAL_DROP_POINTS) << f;
        }
        last = now;
    }
    // The first fell as the level started.
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], 300);
    EXPECT_EQ(at[1], 600);
}

TEST_F(FinalArena, WaveWaitsSpreadByTheirKind)
{
    LoadFinal();
    g_RandomState = 9;
    struct Case {
        int32_t kind;
        float low;
        float high;
    };
    for (const Case& c : {Case{5, 90.0f, 150.0f}, Case{3, 120.0f, 120.0f}, Case{1, 120.0f, 120.0f}}) {
        std::set<float> seen;
        // Only the kind and the base wait of 120 differ between cases here. Kind 5 spreads the
        // wait over five values from 90 to 150; kinds 3 and 1 always give 120.
        const FinalWaveRow row = {2, 1, c.kind, 120.0f, 100, 0, 0.0f};
        for (int32_t i = 0; i < 200; ++i) {
            const float w = FinalBossWaveWait(row);
            EXPECT_GE(w, c.low);
            EXPECT_LE(w, c.high);
            seen.insert(w);
        }
        EXPECT_EQ(seen.size(), c.kind == 5 ? 5u : 1u) << c.kind;
    }
}

TEST_F(FinalArena, AnAttackScriptWhoseChancesAllFailTakesNothing)
{
    LoadFinal();
    ToFight();
    // Every row's chance fails, so the step takes nothing and attackRow stays -1. attackNext is
    // back at 1 after each row was tried once.
    static const FinalAttackRow never[] = {{2, 1, 1, 0, 0}, {3, 0, 1, 0, 0}, {6, 0, 1, 0, 0}, {5, 0, 0, 0, 0}};
    g_FinalBoss.attacks = never;
    g_FinalBoss.attackNext = 1;
    g_FinalBoss.timers[FT_ATTACK] = 0.0f;
    EXPECT_EQ(FinalBossAttackStep(), 0);
    EXPECT_EQ(g_FinalBoss.attackRow, -1);
    EXPECT_EQ(g_FinalBoss.attackNext, 1) << "every row tried once";
    EXPECT_EQ(Boss()->ai.State, 7);
    // An attack row waits for its reach, then enters its state at its speed.
    static const FinalAttackRow strike[] = {{3, 3, 1.5f, 100, 0}, {5, 0, 0, 0, 0}};
    g_FinalBoss.attacks = strike;
    g_FinalBoss.attackNext = 0;
    PutPlayer(0.0f, 700.0f);
    // The row is chosen while the player is at 700, but the boss stays walking until the player
    // comes within reach at 300. Then it enters state 20 at the row's speed, 1.5.
    EXPECT_EQ(FinalBossAttackStep(), 1);
    EXPECT_EQ(g_FinalBoss.attackRow, 0);
    EXPECT_EQ(Boss()->ai.State, 7) << "beyond the reach of row 3";
    PutPlayer(0.0f, 300.0f);
    EXPECT_EQ(FinalBossAttackStep(), 1);
    EXPECT_EQ(Boss()->ai.State, 20);
    EXPECT_FLOAT_EQ(Boss()->ai.AnimSpeedScale, 1.5f);
}

TEST_F(FinalArena, FlightPathsWrapToPathZero)
{
    LoadFinal();
    struct Case {
        int32_t stage;
        int32_t path;
        int32_t position;
        int32_t nextPath;
        int32_t nextPosition;
    };
    // Each case gives stage, path and position, then the expected next path and position. Stage 2
    // path 1 at position 3 wraps to path 0, path 0 at 2 moves on to path 1, and stage 1 at
    // position 2 returns to 0.
    for (const Case& c : {Case{2, 1, 3, 0, 0}, Case{2, 0, 2, 1, 0}, Case{2, 1, 1, 1, 2}, Case{1, 0, 2, 0, 0}}) {
        g_FinalBoss.stage = c.stage;
        g_FinalBoss.path = c.path;
        g_FinalBoss.pathPosition = c.position;
        const float* p = FinalBossNextPathPoint();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(g_FinalBoss.path, c.nextPath);
        EXPECT_EQ(g_FinalBoss.pathPosition, c.nextPosition);
        EXPECT_GT(p[1], 0.0f);
    }
}

TEST_F(FinalArena, TheStrikeEventsNeedTheirPartAlive)
{
    LoadFinal();
    ToFight();
    PlayerRecord* p = FirstPlayer();
    // Routes the player's damage to SimRecordHit, so each strike lands in SimHits and can be
    // summed.
    p->body.ai.TakeDamage = SimRecordHit;
    struct Case {
        int32_t value;
        float distance;
        int32_t deadPart;
        int32_t loss;
    };
    // Event 2 costs 1024 at 300 but nothing at 500, or with part 2 dead. Event 1 costs 2048 at 600
    // unless part 0 is dead.
    for (const Case& c : {Case{2, 300.0f, -1, 1024}, Case{2, 500.0f, -1, 0}, Case{2, 300.0f, 2, 0},
                          Case{1, 600.0f, -1, 2048}, Case{1, 600.0f, 0, 0}}) {
        // Packs a case into one number for the trace: event 2 at 300 with no dead part gives 2000
        // + 300 - 1 = 2299.
        SCOPED_TRACE(c.value * 1000 + static_cast<int32_t>(c.distance) + c.deadPart);
        // Re-runs stage one's setup so each case starts with every part's health restored before
        // one is killed.
        FinalBossStageSetup(1);
        if (c.deadPart >= 0) g_FinalBoss.health[c.deadPart] = 0;
        PutPlayer(0.0f, c.distance);
        SimHits().clear();
        Boss7602AnimEvent(Boss(), Boss()->header.position, c.value);
        int32_t loss = 0;
        for (const SimHit& h : SimHits())
            if (h.victim == &p->body) loss += h.damage.Amount;
        EXPECT_EQ(loss, c.loss);
    }
}

// ---- Whole fights ------------------------------------------------------------------------------------
class FinalFightRun : public FinalArena, public ::testing::WithParamInterface<float> {};

TEST_P(FinalFightRun, EndsInTheWarpWithinItsBudget)
{
    const float ticks = GetParam();
    LoadFinal();
    // Fights to the warp to 8000 within a budget of 12000, taking the player's turn each step and
    // recording each stage reached.
    const FightEnd end = FightToWarp(8000, 12000.0f, ticks, [&] { PlayerTurn(); }, [] { return g_FinalBoss.stage; });
    // On failure, prints the boss's stage, state, place, loop count and animation key to show
    // where the fight stalled.
    ASSERT_GT(end.frames, 0) << "stage " << g_FinalBoss.stage << " state " << int(Boss()->ai.State) << " y "
                             << Boss()->header.position[1] << " loops " << int(Boss()->ai.LoopCount) << " key "
                             << Boss()->ai.AnimKey << " x " << Boss()->header.position[0] << " z "
                             << Boss()->header.position[2];
    EXPECT_EQ(end.stages, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(g_GameState.settings.unlockedCheats & 0x2u, 0x2u);
    EXPECT_EQ(FirstPlayer()->worldFlags[8], 1);
    const std::vector<int32_t>& meters = Meters();
    EXPECT_TRUE(std::all_of(meters.begin(), meters.end(), [](int32_t m) { return m >= 0 && m <= 100; }));
}

TEST_P(FinalFightRun, OneSeedGivesOneTranscript)
{
    const float ticks = GetParam();
    auto run = [&] {
        LoadFinal();
        // The same seed, budget and weaker player turn must produce the same transcript on every
        // run.
        return SeededFight(23, 1500.0f, ticks, [&] { PlayerTurn(3000); });
    };
    ExpectOneTranscript(run);
}

// Runs each whole fight at a normal, a short and a long frame length.
INSTANTIATE_TEST_SUITE_P(FrameLengths, FinalFightRun, ::testing::Values(1.0f, 0.39f, 1.875f));

} // namespace
