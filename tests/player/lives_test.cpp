// lives_test.cpp -- death, lives and warps on the movement harness level: a death without a cut-scene,
// game over, the infinite-lives cheat, a split-screen player waiting on its death animation, the
// hub and arena redirection, the split-screen destination choice, the end states, the hazard item
// and the map at the start of a level.
#include <cmath>

#include "menus/menus.h"
#include "player/damage.h"
#include "player_fixture.h"
#include "split_fixture.h"

#include "menus/flowpages.h"
#include "menus/savepages.h"
#include "multiplayer/multiplayer.h"

namespace {

// The newest page of a list is of this definition.
bool NewestIs(const MenuPageList& list, const MenuPageDef* def)
{
    const auto* head = static_cast<const MenuPage*>(list.header.head);
    return head != nullptr && head->def == def;
}

constexpr int32_t POINT = 256;

void Kill(PlayerRecord& p)
{
    PlayerApplyDamage(&p, &p.body, 500 * POINT, 0, -1);
}

} // namespace

TEST_F(PlayerHarness, ALifeGoesAfterTheDeathStateAndThePlayerReturns)
{
    Load();
    g_WorldState.transitionState = 0;
    p().invulnerable = 0.0f;
    p().crouch = 6.0f;   // a crouched death has no cut-scene
    const int32_t level = p().levelId;
    Kill(p());
    ASSERT_EQ(p().state, 25);
    EXPECT_EQ(p().deathCinema, 0);
    EXPECT_EQ(p().health, 0);
    Run({{37, 0}});
    EXPECT_EQ(p().state, 25);
    EXPECT_EQ(p().lives, 3);
    Frame(0);
    EXPECT_EQ(p().lives, 2);
    EXPECT_EQ(p().state, 2);
    EXPECT_EQ(p().health, HEALTH_FULL);
    EXPECT_EQ(p().invulnerable, 60.0f);
    EXPECT_EQ(g_WorldState.requestedLevelId, level);
    EXPECT_EQ(g_WorldState.transitionKind, 0);

    // The last life: state 15 and the game-over notice.
    Load();
    g_WorldState.transitionState = 0;
    p().invulnerable = 0.0f;
    p().lives = 1;
    p().crouch = 6.0f;
    Kill(p());
    Run({{38, 0}});
    EXPECT_EQ(p().lives, 0);
    EXPECT_EQ(p().state, 15);
    EXPECT_TRUE(NewestIs(g_MenuPages, &g_GameOverNoticePage));

    // The infinite-lives cheat keeps the life in single player.
    Load();
    g_WorldState.transitionState = 0;
    g_GameState.settings.activeCheats = 0x2;
    p().lives = 3;
    p().health = HEALTH_FULL;
    p().invulnerable = 0.0f;
    p().crouch = 6.0f;
    Kill(p());
    Run({{38, 0}});
    EXPECT_EQ(p().lives, 3);
    EXPECT_EQ(p().state, 2);
    g_GameState.settings.activeCheats = 0;
}

TEST_F(PlayerHarness, HazardGroupDamageSparesTheProtectionItem)
{
    // The harness's pool rows with the hazard group's bit and damaging liquid: 10 points a frame.
    datagen::MeshSpec mesh = harness::Mesh();
    mesh.groups[1].groupFlags |= 0x400000;
    mesh.groups[1].kindByte82 |= 0x2;
    for (const bool item : {false, true}) {
        datagen::CartridgeSpec spec = Spec();
        spec.intelligence[T_PLAYER] = harness::Character();
        datagen::LevelSpec level;
        level.name = "hazard";
        level.collision = datagen::BuildCollisionEntry(mesh);
        level.animatedInstances = datagen::AnimatedInstancesEntry({Row(T_PLAYER, harness::START_X, 0, harness::RowZ(2))});
        spec.levels = {level};
        LoadGame(spec);
        player_ = PlayersFirst(&g_Players);
        p().health = HEALTH_FULL;
        p().invulnerable = 0.0f;
        g_GameState.settings.difficulty = 8;
        if (item) p().items[4384 - ITEM_FIRST] = 1;
        Frame(0);
        Frame(0);
        EXPECT_EQ(p().health < HEALTH_FULL, !item) << item;
    }
}

TEST_F(SplitHarness, AWaitingPlayerKeepsZeroLivesUntilItsDeathAnimationEnds)
{
    LoadPair();
    ASSERT_EQ(g_Players.active.count, 2);
    PlayerRecord& a = q(0);
    EXPECT_EQ(a.lives, 1);
    // The infinite-lives cheat is single player's.
    g_GameState.settings.activeCheats = 0x2;
    Kill(a);
    EXPECT_EQ(a.state, 19);
    EXPECT_EQ(a.deathCinema, 0) << "two players: no cut-scene";
    // The death state asks for the life every frame while the body's death animation runs.
    for (int32_t i = 0; i < 100; ++i) {
        a.body.player.ended = 0;
        PlayerLoseLife(&a);
    }
    EXPECT_EQ(a.lives, 0);
    EXPECT_EQ(a.state, 19);
    a.body.player.ended = 1;
    PlayerLoseLife(&a);
    EXPECT_EQ(a.state, 15);
    EXPECT_EQ(a.lives, 0);
    EXPECT_TRUE(NewestIs(a.view->pages, &g_RoundStatsPages[STATS_ROUND_END][0]));
    EXPECT_EQ(static_cast<const MenuPage*>(a.view->pages.header.head)->userValue, 0);
}

TEST_F(PlayerTest, WarpsRedirectByProgress)
{
    struct Case {
        int32_t level;
        int32_t respawn;
        int32_t arena;
        uint32_t hubsDone;
        int32_t words;        // bit n: world word n set
        int32_t expected;
        int32_t due;
    };
    const Case cases[] = {
        {7100, 0, 0, 0x0, 0x1, 1000, 1}, {7100, 0, 0, 0x1, 0x1, 1999, 0}, {7100, 0, 0, 0x1, 0x0, 7100, 0},
        {7200, 0, 0, 0x2, 0x2, 2999, 0}, {7300, 0, 0, 0x0, 0x0, 3000, 1}, {7601, 0, 0, 0x20, 0x80, 6999, 0},
        {7400, 0, 0, 0x0, 0x0, 4000, 1}, {7400, 0, 0, 0x8, 0x0, 7400, 0}, {7400, 0, 0, 0x8, 0x8, 7401, 0},
        {7400, 0, 0, 0x8, 0x28, 4999, 0}, {7500, 0, 0, 0x10, 0x10, 7501, 0}, {7500, 0, 0, 0x10, 0x50, 5999, 0},
        {7401, 1, 1, 0x0, 0x0, 4666, 0}, {7100, 1, 1, 0x0, 0x0, 7100, 0}, {2000, 0, 0, 0x0, 0x0, 2000, 1},
        {2000, 0, 0, 0x2, 0x0, 2000, 0}, {2000, 1, 0, 0x0, 0x0, 2000, 0},
    };
    for (const Case& c : cases) {
        SetHubsDone(c.hubsDone);
        g_ArenaLevel = c.arena;
        p().missionStatusDue = 0;
        p().hubEntered = 0;
        p().visitedHubs = 0;
        for (int32_t w = 0; w < WORLD_FLAG_COUNT; ++w) p().worldFlags[w] = (c.words >> w) & 1;
        EXPECT_EQ(PlayerWarpRedirect(&p(), c.level, c.respawn), c.expected) << c.level << " " << c.words;
        EXPECT_EQ(p().missionStatusDue, c.due) << c.level << " " << c.hubsDone;
        const int32_t hub = c.expected % 1000 == 0 && c.expected <= 6000 ? c.expected / 1000 : 0;
        EXPECT_EQ(p().visitedHubs, hub != 0 ? 1u << (hub - 1) : 0u) << c.expected;
    }
    g_ArenaLevel = 0;
    SetHubsDone(0, true);
}

TEST_F(SplitHarness, ASplitScreenWarpTakesTheDestinationFarthestFromAll)
{
    // Both players at the start (45, 570); destinations at z 300 and 30.
    LoadPair({Dest(1000, 45.0f, 300.0f), Dest(1000, 45.0f, 30.0f)});
    PlayerRecord& a = q(0);
    a.body.header.position[2] = 570.0f;
    q(1).body.header.position[2] = 570.0f;
    g_WorldState.transitionState = 0;
    PlayerWarpToLevel(&a, 1000, 2, 1);
    EXPECT_EQ(LevelChangePending(&g_WorldState), 0) << "no level change in split-screen play";
    EXPECT_FLOAT_EQ(a.body.header.position[2], 30.0f);
    EXPECT_FLOAT_EQ(a.weaponActor.header.position[2], 30.0f);
    // Without a destination the level changes.
    PlayerWarpToLevel(&a, 3000, 2, 1);
    EXPECT_EQ(LevelChangePending(&g_WorldState), 1);
    EXPECT_EQ(g_WorldState.requestedLevelId, 3000);
}

TEST_F(SplitHarness, ASplitScreenWarpTakesTheLaterOfEquallyFarDestinations)
{
    // Both players at z 570; destinations 270 away on either side. Picked in order, the
    // destinations come newest first: the later one picked is the first written.
    g_NetOrderedWarpPick = 1;
    for (const float firstZ : {300.0f, 840.0f}) {
        const float secondZ = 1140.0f - firstZ;
        LoadPair({Dest(1000, 45.0f, firstZ), Dest(1000, 45.0f, secondZ)});
        PlayerRecord& a = q(0);
        a.body.header.position[2] = 570.0f;
        q(1).body.header.position[2] = 570.0f;
        g_WorldState.transitionState = 0;
        PlayerWarpToLevel(&a, 1000, 2, 1);
        EXPECT_FLOAT_EQ(a.body.header.position[2], firstZ);
    }
    g_NetOrderedWarpPick = 0;
}

TEST_F(SplitHarness, GameOverLeadsToTheStatisticsOrTheFinalScore)
{
    LoadPair();
    g_GameState.match.gameOver = 1;
    PlayersGameOver(&g_Players);
    g_GameState.match.gameOver = 0;
    PlayersGameOver(&g_Players);
    EXPECT_EQ(q(0).state, 18);
    EXPECT_EQ(q(1).state, 18);
    for (int32_t i = 0; i < 74; ++i) PairFrame();
    EXPECT_EQ(q(0).state, 18);
    PairFrame();
    EXPECT_EQ(q(0).state, 16);
    EXPECT_EQ(q(1).state, 16);
    EXPECT_TRUE(NewestIs(q(0).view->pages, &g_RoundStatsPages[STATS_GAME_END][0]));
    EXPECT_TRUE(NewestIs(q(1).view->pages, &g_RoundStatsPages[STATS_GAME_END][1]));
    // A team game sets only the second flag: the final score, opened by the first player.
    LoadPair();
    g_GameState.match = SplitScreenMatch{};
    g_GameState.match.timeLeft = -1.0f;
    g_GameState.match.teamGame = 1;
    PlayersGameOver(&g_Players);
    EXPECT_EQ(g_GameState.match.teamGameOver, 1);
    EXPECT_EQ(g_GameState.match.gameOver, 0);
    for (int32_t i = 0; i < 75; ++i) PairFrame();
    EXPECT_EQ(q(0).state, 17);
    EXPECT_TRUE(NewestIs(g_MenuPages, &g_FinalScorePage));
}

TEST_F(PlayerHarness, RestartGivesBackTheLivesAndSendsThePlayerBack)
{
    Load();
    g_WorldState.transitionState = 0;
    p().lives = 0;
    p().health = 0;
    p().missionStatusDue = 1;
    p().sittingOut = 1;
    PlayerSetState(&p(), &p().body, 15);
    EXPECT_TRUE(NewestIs(g_MenuPages, &g_GameOverNoticePage));
    PlayerRestart(&p());
    EXPECT_EQ(p().lives, 3);
    EXPECT_EQ(p().health, HEALTH_FULL);
    EXPECT_EQ(p().state, 2);
    EXPECT_EQ(p().sittingOut, 0);
    EXPECT_EQ(p().missionStatusDue, 0) << "a respawn warp clears the hub flags";
    EXPECT_EQ(g_WorldState.requestedLevelId, p().levelId);
    // Out of lives with lives left asks to continue.
    p().lives = 2;
    PlayerSetState(&p(), &p().body, 15);
    EXPECT_TRUE(NewestIs(g_MenuPages, &g_ContinuePage));
}

// A new level starts with the map closed, its pan gone, centred on the first player's place and
// heading, whatever the map of the level before showed and wherever the second player stands.
TEST_F(SplitHarness, ANewLevelClosesTheMapAndCentresItOnTheFirstPlayer)
{
    LoadPair();
    PlayerRecord* first = PlayersFirst(&g_Players);
    ASSERT_NE(first, nullptr);
    PlayerRecord* second = first == &q(0) ? &q(1) : &q(0);
    const float places[2][4] = {{11.0f, 2.0f, -7.0f, 0.5f}, {-30.0f, 4.0f, 25.0f, 2.5f}};
    PlayerRecord* pair[2] = {first, second};
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t k = 0; k < 3; ++k) pair[i]->body.header.position[k] = places[i][k];
        pair[i]->body.yaw = places[i][3];
    }
    // The map of the level before: kept open and panned.
    g_Automap.request = 2;
    g_Automap.state = 2;
    g_Automap.openFraction = 1.0f;
    g_Automap.panX = g_Automap.panTargetX = 40.0f;
    g_Automap.panZ = g_Automap.panTargetZ = -40.0f;

    PlayersResetForLevel(&g_Players);

    EXPECT_EQ(g_Automap.request, 0);
    EXPECT_EQ(g_Automap.state, 0);
    EXPECT_EQ(g_Automap.openFraction, 0.0f);
    EXPECT_EQ(AutomapIsOpen(&g_Automap), 0);
    for (float pan : {g_Automap.panX, g_Automap.panY, g_Automap.panZ, g_Automap.panTargetX, g_Automap.panTargetY,
                      g_Automap.panTargetZ})
        EXPECT_EQ(pan, 0.0f);
    EXPECT_EQ(g_Automap.x, places[0][0]);
    EXPECT_EQ(g_Automap.y, places[0][1]);
    EXPECT_EQ(g_Automap.z, places[0][2]);
    EXPECT_EQ(g_Automap.yaw, places[0][3]);
    EXPECT_EQ(g_Automap.region, first->body.header.region);
}
