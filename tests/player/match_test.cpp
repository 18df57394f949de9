// match_test.cpp -- the split-screen match on the movement harness level: joining and leaving, the frag
// and team limits, frag tag and its roulette, the players' confirmation and the clock; and the
// network respawn point and the dropped weapon.
#include <cstring>

#include "base/math.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "player/weapons.h"
#include "split_fixture.h"

namespace {

void SetFrags(PlayerRecord& p, int32_t victim, int32_t count)
{
    p.control->opponentCounters[3][victim] = static_cast<uint16_t>(count);
}

} // namespace

TEST_F(SplitHarness, JoiningClosesInTheLastMinuteAndTheLastPlayerStays)
{
    struct Case {
        float timeLeft;
        bool joins;
    };
    for (const Case& c : {Case{899.0f, false}, Case{900.0f, true}, Case{-1.0f, true}}) {
        LoadPair({}, 2, 1);
        ASSERT_EQ(g_Players.active.count, 1);
        g_GameState.match.timeLeft = c.timeLeft;
        PairFrame(0, PAD_START);
        EXPECT_EQ(g_Players.active.count, c.joins ? 2 : 1) << c.timeLeft;
        EXPECT_EQ(q(1).cameraMode, c.joins ? 1 : 0) << c.timeLeft;
        EXPECT_EQ(q(1).control->active, c.joins ? 1 : 0) << c.timeLeft;
    }
    EXPECT_EQ(PlayersFirst(&g_Players), &q(1)) << "a player who joins heads the list";
    // Camera mode 0 leaves play, but never for the last player.
    q(1).cameraMode = 0;
    PairFrame();
    EXPECT_EQ(g_Players.active.count, 1);
    EXPECT_EQ(q(1).view, nullptr);
    q(0).cameraMode = 0;
    PairFrame();
    EXPECT_EQ(g_Players.active.count, 1);
    EXPECT_NE(q(0).view, nullptr);
}

TEST_F(SplitHarness, FragAndTeamLimits)
{
    LoadPair();
    SplitScreenMatch& match = g_GameState.match;
    // A player's own index never counts; limit 0 never ends.
    SetFrags(q(0), 0, 9);
    match.limit = 5;
    EXPECT_EQ(SplitScreenLimitReached(&g_Players), 0);
    SetFrags(q(0), 1, 5);
    EXPECT_EQ(SplitScreenLimitReached(&g_Players), 1);
    match.limit = 0;
    SplitScreenCheckLimits(&g_Players);
    EXPECT_EQ(match.gameOver, 0);
    // Frag tag ends by tags alone.
    match.limit = 5;
    match.fragTagGame = 1;
    SplitScreenCheckLimits(&g_Players);
    EXPECT_EQ(match.gameOver, 0);
    q(1).control->opponentCounters[1][1] = 5;   // its own index
    FragTagUpdate(&g_Players);
    EXPECT_EQ(match.gameOver, 0);
    q(1).control->opponentCounters[1][1] = 0;
    q(1).control->opponentCounters[1][3] = 5;
    FragTagUpdate(&g_Players);
    EXPECT_EQ(match.gameOver, 1);
    EXPECT_EQ(q(0).state, 18);
    // Team sums: both players on team 0 reach 3 together.
    LoadPair();
    match.limit = 3;
    match.teamGame = 1;
    q(0).team = q(1).team = 0;
    SetFrags(q(0), 1, 2);
    SetFrags(q(1), 1, 7);   // its own index
    EXPECT_EQ(SplitScreenLimitReached(&g_Players), 0);
    SetFrags(q(1), 0, 1);
    EXPECT_EQ(SplitScreenLimitReached(&g_Players), 1);
    SplitScreenCheckLimits(&g_Players);
    EXPECT_EQ(match.teamGameOver, 1);
    // The time runs out: game over once.
    LoadPair();
    match.timeLeft = 1.5f;
    PairFrame();
    EXPECT_EQ(match.gameOver, 0);
    PairFrame();
    EXPECT_EQ(match.timeLeft, 0.0f);
    EXPECT_EQ(match.gameOver, 1);
}

TEST_F(SplitHarness, TheRouletteRunsItsStepsAndChoosesOne)
{
    for (const int32_t n : {2, 4}) {
        LoadPair({}, n, n);
        SplitScreenMatch& match = g_GameState.match;
        match.fragTagGame = 1;
        ASSERT_EQ(match.rouletteState, 1);
        FragTagUpdate(&g_Players);
        ASSERT_EQ(match.rouletteState, 2);
        const int32_t r = match.rouletteStart;
        EXPECT_GE(r, 0);
        EXPECT_LT(r, n);
        EXPECT_EQ(match.rouletteStep, r);
        SoundPlayLogClear();
        int32_t steps = 0;
        while (match.rouletteState == 2 && steps < 200) {
            FragTagUpdate(&g_Players);
            ++steps;
        }
        EXPECT_EQ(match.rouletteStep, (5 - n) * 20 - r) << n;
        ASSERT_EQ(match.rouletteState, 3);
        const int32_t winner = ((5 - n) * 20 - r - 1) % n;
        PlayerRecord* chosen = PlayersChosen(&g_Players);
        ASSERT_NE(chosen, nullptr);
        // The eligible players in list order.
        int32_t i = 0;
        PlayerRecord* expected = nullptr;
        for (auto* p = PlayersFirst(&g_Players); p != nullptr; p = static_cast<PlayerRecord*>(p->links.next))
            if (i++ == winner) expected = p;
        EXPECT_EQ(chosen, expected) << n;
        EXPECT_EQ(QuietPlaysOf(10200), 1) << "the roulette's sound";
        EXPECT_EQ(chosen->weaponActor.ai.State, 1) << "the chosen player lowers its weapon";
        FragTagUpdate(&g_Players);
        EXPECT_EQ(match.rouletteState, 3);
    }
    // No eligible player in the spin: the wheel waits.
    g_GameState.match.rouletteState = 2;
    g_GameState.match.rouletteStep = 7;
    for (int32_t i = 0; i < 4; ++i) q(i).control->excluded = 1;
    FragTagUpdate(&g_Players);
    EXPECT_EQ(g_GameState.match.rouletteState, 2);
    EXPECT_EQ(g_GameState.match.rouletteStep, 7);
}

TEST_F(SplitHarness, AllFinishedAnswersOnceAndTheClockBlinks)
{
    LoadPair();
    SplitScreenMatch& match = g_GameState.match;
    EXPECT_EQ(PlayersAllFinished(&g_Players), 0) << "not before game over";
    match.gameOver = 1;
    q(0).control->finished = 1;
    EXPECT_EQ(PlayersAllFinished(&g_Players), 0);
    q(1).control->finished = 1;
    EXPECT_EQ(PlayersAllFinished(&g_Players), 1);
    EXPECT_EQ(match.finished, 1);
    EXPECT_EQ(match.gameOver, 0);
    EXPECT_EQ(PlayersAllFinished(&g_Players), 0);

    struct Clock {
        float timeLeft;
        uint32_t frame;
        int32_t shown;
    };
    for (const Clock& c : {Clock{449.0f, 4, 0}, Clock{449.0f, 5, 1}, Clock{449.0f, 19, 0}, Clock{450.0f, 4, 1},
                           Clock{1000.0f, 0, 1}, Clock{0.0f, 7, 0}, Clock{-1.0f, 7, 0}})
        EXPECT_EQ(SplitScreenClockVisible(c.timeLeft, c.frame), c.shown) << c.timeLeft << " " << c.frame;
}

// On a level whose start points all lie within the distance band's near edge of another player
// (an arena), the respawn takes the point farthest from the others, never the one a player stands on.
TEST_F(SplitHarness, NetworkRespawnWithoutAPointInTheBandTakesTheFarthest)
{
    LoadPair({Dest(0, 45.0f, 300.0f), Dest(0, 45.0f, 150.0f), Dest(0, 45.0f, 250.0f)}, 2, 2);
    g_GameState.settings.splitScreen = 0;
    g_NetSessionOpen = 1;
    PlayerRecord& a = q(0);
    PlayerRecord& b = q(1);
    NetPlayer local{};
    NetPlayer remote{};
    remote.flags = NETP_REMOTE;
    a.netPlayer = &local;
    b.netPlayer = &remote;
    b.body.header.position[0] = 45.0f;
    b.body.header.position[2] = 300.0f;
    for (int32_t i = 0; i < 24; ++i) {
        PlayerRespawn(&a);
        EXPECT_FLOAT_EQ(a.body.header.position[2], 150.0f) << "try " << i;
    }
    a.netPlayer = nullptr;
    b.netPlayer = nullptr;
    g_NetSessionOpen = 0;
}

TEST_F(SplitHarness, NetworkRespawnAndDrop)
{
    // Destinations: key 0 at z 300, key 888 at z 150, key 999 at z 450.
    LoadPair({Dest(0, 45.0f, 300.0f), Dest(888, 45.0f, 150.0f), Dest(999, 45.0f, 450.0f)}, 1, 1);
    g_GameState.settings.splitScreen = 0;
    g_NetSessionOpen = 1;
    PlayerRecord& a = q(0);
    NetPlayer np{};
    np.flags = NETP_DEAD;
    a.netPlayer = &np;
    PlayerRespawn(&a);
    EXPECT_FLOAT_EQ(a.body.header.position[2], 300.0f) << "no remote players: the first destination";
    EXPECT_EQ(np.flags, 0x20u) << "just respawned, no longer dead";
    g_NetGameType = 4;
    struct Team {
        int32_t team;
        float z;
    };
    for (const Team& t : {Team{1, 150.0f}, Team{0, 450.0f}, Team{2, 450.0f}}) {
        a.team = t.team;
        PlayerRespawn(&a);
        EXPECT_FLOAT_EQ(a.body.header.position[2], t.z) << t.team;
    }
    g_NetGameType = 0;
    // An observer rises 100 in state 0.
    np.flags = NETP_OBSERVING;
    PlayerRespawn(&a);
    EXPECT_FLOAT_EQ(a.body.header.position[1], 100.0f);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(np.flags, NETP_OBSERVING);
    np.flags = 0;

    // The drop: the generator's seed comes back, the life is the speed x 0.015, and only the
    // newest drop stays.
    const int16_t pickup = g_Weapons[4]->pickupType;
    g_Weapons[4]->pickupType = kTypeIds[T_PICKUP];
    g_RandomState = 12345;
    PlayerDropWeapon(&a, 4, 20000.0f);
    EXPECT_EQ(g_RandomState, 12345u);
    ASSERT_NE(np.droppedObject, nullptr);
    auto* first = reinterpret_cast<SimpleInstance*>(np.droppedObject);
    EXPECT_FLOAT_EQ(first->life, 300.0f);
    EXPECT_NE(first->flags & 0x40, 0);
    EXPECT_EQ(np.droppedWeapon, 4);
    EXPECT_EQ(np.flags & 0x4000000u, 0x4000000u);
    PlayerDropWeapon(&a, 4, 20000.0f);
    EXPECT_NE(np.droppedObject, &first->header);
    // A weapon without a pickup drops nothing.
    g_Weapons[4]->pickupType = -1;
    ObjectHeader* kept = np.droppedObject;
    PlayerDropWeapon(&a, 4, 20000.0f);
    EXPECT_EQ(np.droppedObject, kept);
    g_Weapons[4]->pickupType = pickup;
    a.netPlayer = nullptr;
    g_NetSessionOpen = 0;
}
