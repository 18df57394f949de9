// totem_test.cpp -- the arena totem's defence mission in ArenaFight: the quota against the clock,
// the two meters, the warning, the rally of the creatures, the rewards and warps by level, and
// the finishing off of the survivors.
#include <cmath>

#include "arena_fight.h"

namespace {

// These values follow the order of the specs in LoadTotem: 0 is the totem and 1 the runner. Only
// T_TOTEM is placed; runners are spawned later.
enum TotemType { T_TOTEM, T_RUNNER };
constexpr int16_t RUNNER_TYPE = 300;

class TotemArena : public ArenaFight {
protected:
    // sentAtPlayer sets how many creatures a rally sends at the player (the rest go for the
    // totem). The totem is the only placed actor, at (0, 50).
    void LoadTotem(int32_t level, int32_t seconds, int16_t quota, int16_t sentAtPlayer = 2)
    {
        datagen::TypeAttributesBuilder totem(CLASS_DESTRUCTIBLE);
        totem.Word(datagen::TOTEM_TIME, static_cast<uint32_t>(seconds)).Short(datagen::TOTEM_AT_PLAYER, sentAtPlayer);
        totem.Short(datagen::TOTEM_KILLS, quota);
        LoadArena(level, {{1613, totem, {21300, 21301, 21302, 21303}}, {RUNNER_TYPE, Creature(RUNNER_TYPE), {}}},
                  {{T_TOTEM, 0.0f, 50.0f}});
    }

    ActorRecord* Totem() { return Placed(0); }
    TotemObjective& Record() { return g_TotemObjective; }

    ActorRecord* Runner(float x, float z)
    {
        const float at[3] = {x, 0.0f, z};
        const float scale[3] = {1.0f, 1.0f, 1.0f};
        // The runner is spawned as a minion of the totem, at unit scale, with the minion
        // attributes of RUNNER_TYPE.
        return BossSpawnMinion(Totem(), at, RUNNER_TYPE, BossMinionAttributes(RUNNER_TYPE), 0.0f, scale, nullptr, nullptr);
    }
};

TEST_F(TotemArena, StartsWithItsSettingsAndBothMeters)
{
    LoadTotem(7400, 20, 6);
    EXPECT_EQ(Record().totem, Totem());
    EXPECT_EQ(TotemTimeLimit(&Record()), 20);
    EXPECT_EQ(TotemQuota(&Record()), 6);
    // 20 seconds at 15 ticks a second gives 300 ticks.
    EXPECT_FLOAT_EQ(Record().timeLeft, 300.0f);
    EXPECT_EQ(Record().kills, 0);
    EXPECT_EQ(Totem()->ai.AnimKey, 21300);
    EXPECT_EQ(g_Draw2D.meters.primary.label, std::string("Enemies"));
    EXPECT_EQ(g_Draw2D.meters.secondary.label, std::string("Time"));
    EXPECT_EQ(g_Draw2D.meters.primary.owner, Totem());
    // A 255 × 256 blast changes nothing and leaves the totem in state 0.
    EXPECT_EQ(Hit(Totem(), 255 * 256, HIT_BLAST), 0);
    EXPECT_EQ(Totem()->ai.State, 0) << "the totem takes no damage";
}

TEST_F(TotemArena, OutcomesOfQuotaAndClock)
{
    struct Case {
        const char* name;
        int32_t seconds;
        int16_t quota;
        int32_t killsOnLastFrame;     // kills set before the frame on which the time runs out
        int32_t outcome;
        int32_t frames;               // frames fought
    };
    // One second is 15 frames, so the kills set before frame 15 decide the outcome. A quota of 0
    // or below wins on the first frame, and a time limit of 0 loses on it. Outcome 1 is a win (key
    // 21303) and 2 is a loss (key 21302).
    const Case cases[] = {
        {"the quota on the last frame wins", 1, 2, 2, 1, 15},
        {"one short loses", 1, 2, 1, 2, 15},
        {"a quota of 0 wins at once", 5, 0, 0, 1, 1},
        {"a negative quota wins at once", 5, -3, 0, 1, 1},
        {"a time limit of 0 loses at once", 0, 4, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadTotem(7100, c.seconds, c.quota);
        Fight(c.frames - 1);
        if (c.frames > 1) {
            EXPECT_EQ(Record().outcome, 0);
        }
        Record().kills = c.killsOnLastFrame;
        Fight(1);
        EXPECT_EQ(Record().outcome, c.outcome);
        EXPECT_EQ(g_Draw2D.meters.primary.owner, nullptr) << "both meters hidden";
        EXPECT_EQ(g_Draw2D.meters.secondary.owner, nullptr);
        EXPECT_EQ(Totem()->ai.AnimKey, c.outcome == 1 ? 21303 : 21302);
        if (c.outcome == 2) {
            // A loss sets warning to 2 and makes the player invulnerable for more than 890 ticks.
            EXPECT_EQ(Record().warning, 2);
            EXPECT_GT(FirstPlayer()->invulnerable, 890.0f);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(TotemArena, MetersReadHalfAtHalfTimeAndHalfTheKills)
{
    LoadTotem(7200, 20, 10);
    Fight(150);
    Record().kills = 5;
    Fight(1);
    // After 151 of 300 ticks with 5 of 10 kills, both meters read 50.
    EXPECT_EQ(g_Draw2D.meters.primary.value, 50);
    EXPECT_EQ(g_Draw2D.meters.secondary.value, 50);
    EXPECT_EQ(Record().outcome, 0);
}

TEST_F(TotemArena, TheWarningPlaysOnceInTheLastThirtySeconds)
{
    // 40 seconds is 600 ticks, and the last thirty seconds are the final 450. The warning starts
    // only once the ticks left fall strictly below 450.
    LoadTotem(7300, 40, 10);
    Fight(150);
    EXPECT_EQ(Record().warning, 0);
    Fight(1);
    EXPECT_EQ(Record().warning, 0) << "450 ticks left is not below 450";
    Fight(1);
    EXPECT_EQ(Record().warning, 1);
    EXPECT_EQ(Totem()->ai.AnimKey, 21301);
    // The key is set back by hand; the warning is expected not to play it again.
    BossPlayKey(Totem(), &Totem()->ai, 21300);
    Fight(100);
    EXPECT_EQ(Totem()->ai.AnimKey, 21300) << "played once";
}

TEST_F(TotemArena, RallySendsTheFirstNAtThePlayerAndTurnsAllOnHimAfterALoss)
{
    for (int16_t n : {0, 2}) {
        SCOPED_TRACE(n);
        LoadTotem(7100, 1, 10, n);
        std::vector<ActorRecord*> runners;
        for (int32_t i = 0; i < 3; ++i) runners.push_back(Runner(-100.0f + 50.0f * static_cast<float>(i), 150.0f));
        // With n = 0 every runner goes for the totem; with n = 2 the first two go for the player.
        // Every runner gets flag bits 0x60000000.
        TotemRally(&Record(), 0);
        const std::vector<ActorRecord*> live = Minions();
        ASSERT_EQ(live.size(), 3u);
        for (size_t i = 0; i < live.size(); ++i) {
            ObjectHeader* expected = static_cast<int32_t>(i) < n ? &PlayerBody()->header : &Totem()->header;
            EXPECT_EQ(live[i]->ai.Target, expected) << i;
            EXPECT_EQ(live[i]->ai.PerceivedTarget, expected) << i;
            EXPECT_EQ(live[i]->ai.Flags & 0x60000000u, 0x60000000u);
        }
        // After a loss, the same call turns every runner on the player.
        Record().outcome = 2;
        TotemRally(&Record(), 0);
        for (ActorRecord* a : live) EXPECT_EQ(a->ai.Target, &PlayerBody()->header);
        TearDown();
        SetUp();
    }
}

TEST_F(TotemArena, AWinRewardsTheArenaAndWarpsByProgress)
{
    struct Case {
        int32_t level;
        int32_t bossWord;             // -1 none set
        uint32_t bit;
        int32_t arenaWord;
        int32_t warp;
    };
    // Each arena level gives its own cheat bit, arena word and warp. At 7400 and 7500, a boss word
    // already set changes the warp: 7401 becomes 4999 and 7501 becomes 5999.
    const Case cases[] = {
        {7100, -1, 0x8000, 0, 1999}, {7200, -1, 0x200, 1, 2999}, {7300, -1, 0x400, 2, 3999},
        {7400, -1, 0x80, 3, 7401},   {7400, 5, 0x80, 3, 4999},   {7500, -1, 0x40, 4, 7501},
        {7500, 6, 0x40, 4, 5999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 10 + c.bossWord);
        LoadTotem(c.level, 30, 1);
        if (c.bossWord >= 0) FirstPlayer()->worldFlags[c.bossWord] = 1;
        Record().kills = 1;
        Fight(1);
        ASSERT_EQ(Record().outcome, 1);
        EXPECT_EQ(g_GameState.settings.unlockedCheats, c.bit);
        EXPECT_EQ(FirstPlayer()->worldFlags[c.arenaWord], 1);
        EXPECT_GT(FirstPlayer()->unseenTimer, 440.0f);
        EXPECT_FALSE(WarpedTo(c.warp)) << "not before the wait";
        // The warp waits at least 89 frames after the win, and invulnerability is cleared by the
        // time it happens.
        const int32_t frames = FightUntil([] { return g_WorldState.transitionState != 0; }, 400);
        EXPECT_GE(frames, 89);
        EXPECT_TRUE(WarpedTo(c.warp));
        EXPECT_FLOAT_EQ(FirstPlayer()->invulnerable, 0.0f);
        TearDown();
        SetUp();
    }
}

TEST_F(TotemArena, ALossWarpsHomeAfterItsWait)
{
    LoadTotem(7300, 1, 5);
    ASSERT_GT(FightUntil([&] { return Record().outcome == 2; }, 30), 0);
    const int32_t frames = FightUntil([] { return g_WorldState.transitionState != 0; }, 200);
    // The loss comes after one 15-tick second, and its warp follows 74 to 77 frames later.
    EXPECT_GE(frames, 74);
    EXPECT_LE(frames, 77);
    EXPECT_TRUE(WarpedTo(3999));
}

TEST_F(TotemArena, SurvivorsAreFinishedOffOnAQuarterOfTheFrames)
{
    LoadTotem(7100, 30, 1);
    Record().kills = 1;
    Fight(1);
    ASSERT_EQ(Record().outcome, 1);
    ActorRecord* survivor = Runner(100.0f, 100.0f);
    ASSERT_NE(survivor, nullptr);
    survivor->ai.TakeDamage = SimRecordHit;
    // With the time forced to 0 after the win, each tick may finish off a survivor.
    Record().timeLeft = 0.0f;
    SimHits().clear();
    for (int32_t f = 0; f < 2000; ++f) {
        TotemTick(Totem(), &Totem()->ai);
        // Health is refilled after every tick so the survivor never dies. Over 2000 ticks about
        // 500 hits (±60) means one tick in four, each for 255 × 256 damage.
        survivor->ai.Health = survivor->ai.MaxHealth;
    }
    EXPECT_NEAR(static_cast<double>(SimHits().size()), 500.0, 60.0);
    ASSERT_FALSE(SimHits().empty());
    EXPECT_EQ(SimHits()[0].damage.Amount, 65280);
    EXPECT_FLOAT_EQ(SimHits()[0].damage.Push, 51.2f);
    EXPECT_EQ(SimHits()[0].damage.HitFlags, HIT_ORDINARY);
    // The survivor stays alive, so TimeInState stays 0 and no warp starts.
    EXPECT_EQ(Totem()->ai.TimeInState, 0.0f) << "no warp while a creature lives";
}

} // namespace
