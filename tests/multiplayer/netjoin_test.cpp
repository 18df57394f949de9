// Start points, joining the game, and the local player's team, character and colour, over a small
// data image whose warp destinations are the start points.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "datagen/level_writer.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "net_pool.h"
#include "platform/kernel/kernel.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world_fixture.h"
#include "world/worldstate.h"

namespace {

// The tick source installed in SetUp reads this counter, so time moves only when a test adds to
// it, as the switch test does with 10000.
uint64_t g_Clock = 5000000;
uint64_t Clock() { return g_Clock; }

// A destination of a key on a level slot; x tells them apart.
datagen::WarpDestSpec Dest(int32_t key, uint16_t slot, float x)
{
    // Each destination gets z 10 and region 0, so the x given here is the only value that tells
    // two destinations apart when TakenX reads it back.
    datagen::WarpDestSpec d;
    d.key = key;
    d.levelSlot = slot;
    d.position[0] = x;
    d.position[2] = 10.0f;
    d.region = 0;
    return d;
}

// The fixture swaps the program's session for one of its own with a local player "Me" (id 700, on
// records_[0]) and a game of two levels, 0 and 1. TearDown clears the arena, CTF and the
// ordered-pick switch, then restores the program's g_Net and the tick source.
class NetJoin : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The program's session pointer is kept here so that TearDown can put it back.
        program_ = g_Net;
        g_Net = state_.get();
        plat::SetTickSource(Clock);
        net_pool::OpenPool(state_.get(), &players_);
        // Id 700 is what the ranking tests place among remote ids: after 500 and before 900.
        local_ = Take(&state_->pool.localList, &records_[0], 700, "Me");
        net_pool::ResetSession();
        g_NetSessionOpen = 1;
        g_NetGame.levelCount = 2;
        g_NetGame.levels[0] = 0;
        g_NetGame.levels[1] = 1;
        // With this switch set the warp picks are not drawn at random, and the fixed x values the
        // tests expect rely on that. The two-machine test clears it itself.
        g_NetOrderedWarpPick = 1;
        ArenaReset();
        CtfReset();
    }
    void TearDown() override
    {
        ArenaReset();
        CtfReset();
        g_NetOrderedWarpPick = 0;
        g_Net = program_;
        plat::SetTickSource(nullptr);
        net_pool::ResetSession();
        WorldTest::TearDown();
    }
    NetPlayer* Take(ListHeader* list, PlayerRecord* record, uint32_t id, const char* name)
    {
        return net_pool::TakePlayingNetPlayer(state_.get(), list, record, id, name);
    }
    NetPlayer* Remote(uint32_t id, uint8_t team = 0)
    {
        // Each remote takes the record after the ones already used, indexed by the remote list's
        // count, so records_[6] leaves room for five remotes.
        NetPlayer* p = Take(&state_->pool.remoteList, &records_[1 + state_->pool.remoteList.count], id, "Peer");
        p->flags |= NETP_REMOTE;
        p->info.team = team;
        return p;
    }
    void Image(const std::vector<datagen::WarpDestSpec>& dests)
    {
        datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
        // An empty list keeps the default spec's warp destinations instead of writing an empty
        // entry.
        if (!dests.empty()) spec.warpDests = datagen::WarpDestsEntry(dests);
        UseImage(datagen::CartridgeWriter(spec).Build());
    }
    // The x of the start point waiting for the local player, or -1 when none waits.
    float TakenX()
    {
        uint8_t out[20] = {};
        // Taking the waiting point consumes it, so a second call returns -1. Otherwise the x is
        // read from the first four bytes of the 20-byte destination.
        if (NetTakeForcedDestination(local_->player, out) == 0) return -1.0f;
        return ReadF32(out);
    }
    bool Logged(const std::string& line) const { return net_pool::MessageLogHas(line); }

    std::unique_ptr<NetSessionState> state_ = std::make_unique<NetSessionState>();
    NetSessionState* program_ = nullptr;
    PlayersManager players_{};
    PlayerRecord records_[6]{};
    NetPlayer* local_ = nullptr;
};

TEST_F(NetJoin, StartPointKeysFollowTheGameTypeAndTheTeam)
{
    // The slot-1 copy of each key has a larger x, so the x taken shows the slot that was used. For
    // example, levelStart 1 takes key 0 on slot 0 (x 5), while levelStart 0 takes it on slot 1 (x
    // 50).
    Image({Dest(0, 0, 5.0f), Dest(0, 1, 50.0f), Dest(888, 0, 888.0f), Dest(888, 1, 1888.0f), Dest(999, 0, 999.0f),
           Dest(999, 1, 1999.0f)});
    struct Case {
        const char* what;
        int32_t gameType;
        uint8_t team;
        int32_t levelStart;
        float x;
    };
    const Case cases[] = {
        {"vull match: key 0 of the running level", 0, 0, 1, 5.0f},
        {"vull match: key 0 of the next level", 0, 0, 0, 50.0f},
        {"team vull match keeps key 0", 1, 1, 1, 5.0f},
        {"capture the flag, red team: key 999", 4, 0, 1, 999.0f},
        {"capture the flag, blue team: key 888", 4, 1, 1, 888.0f},
        {"capture the flag, blue team, next level", 4, 1, 0, 1888.0f},
    };
    for (const Case& c : cases) {
        g_NetGameType = c.gameType;
        local_->info.team = c.team;
        ASSERT_EQ(PickStartPoints(c.levelStart), 1) << c.what;
        EXPECT_EQ(TakenX(), c.x) << c.what;
        // The point waits only once; the next take finds nothing until PickStartPoints runs again.
        EXPECT_EQ(TakenX(), -1.0f) << c.what << ": taken once";
    }
    // Without a team in Capture the Flag either flag team's key.
    g_NetGameType = 4;
    local_->info.team = NET_TEAM_NONE;
    // The key is chosen at random here, so eight tries check only that each result is one of the
    // two flag keys.
    for (int32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(PickStartPoints(1), 1);
        const float x = TakenX();
        EXPECT_TRUE(x == 999.0f || x == 888.0f) << x;
    }
}

TEST_F(NetJoin, TheLocalPlayersRankAmongThePlayerIdsChoosesItsPoint)
{
    // Three key-0 points and one key-999 point share slot 1 with a key-7 point, so key 0 can give
    // three players distinct points.
    Image({Dest(0, 1, 1.0f), Dest(0, 1, 2.0f), Dest(0, 1, 3.0f), Dest(999, 1, 9.0f), Dest(7, 1, 70.0f)});
    Remote(900);
    Remote(500);
    // Ids 500, 700, 900: the local player is second; three players take three points.
    uint8_t expected[3][20] = {};
    // The fixture asks for the three picks in the order the start point is expected to draw from.
    // The local player ranks second (500, 700, 900), so its point is expected[1].
    ASSERT_EQ(PickWarpDests(&g_WorldState, 1, 0, expected, 3), 3);
    ASSERT_EQ(PickStartPoints(0), 1);
    EXPECT_EQ(TakenX(), ReadF32(expected[1]));

    // Capture the Flag counts only the local player's team; one key-999 point is topped up with
    // points of any key.
    g_NetGameType = 4;
    local_->info.team = 0;
    NetRemotePlayerAt(0)->info.team = 0;   // 900, a team mate
    NetRemotePlayerAt(1)->info.team = 1;   // 500, the other team
    ASSERT_EQ(PickStartPoints(0), 1);
    uint8_t topped[2][20] = {};
    // Slot 1 holds only one key-999 point, so asking for two returns 1.
    ASSERT_EQ(PickWarpDests(&g_WorldState, 1, 999, topped[0], 2), 1);
    // The top-up is one pick of any key (-1).
    ASSERT_EQ(PickWarpDests(&g_WorldState, 1, -1, topped[1], 1), 1);
    EXPECT_EQ(TakenX(), 9.0f) << "ids 700, 900: the local player is first";
    // At 950 the local player follows its team mate 900, which moves it onto the second, topped-up
    // point.
    local_->playerId = 950;
    ASSERT_EQ(PickStartPoints(0), 1);
    EXPECT_EQ(TakenX(), ReadF32(topped[1])) << "ids 900, 950: second, on the topped-up point";
}

// Every machine ranks the same players and must see the points in the same order: with the
// program's warp picks drawn at random (the switch clear), the two players of a level start on two
// points, whichever each machine draws, and the picks are random again afterwards.
TEST_F(NetJoin, TwoMachinesRankedAmongTheSamePlayersTakeTwoPoints)
{
    Image({Dest(0, 1, 1.0f), Dest(0, 1, 2.0f)});
    Remote(900);
    // Cleared so that the picks are random, which makes the 24 tries below meaningful.
    g_NetOrderedWarpPick = 0;
    for (int32_t i = 0; i < 24; ++i) {
        // One session stands in for both machines: only the local id changes between the two
        // picks.
        local_->playerId = 700;   // this machine's player, first of 700 and 900
        ASSERT_EQ(PickStartPoints(0), 1);
        const float first = TakenX();
        local_->playerId = 950;   // the other machine's view: its player second of 900 and 950
        ASSERT_EQ(PickStartPoints(0), 1);
        const float second = TakenX();
        EXPECT_NE(first, second) << "try " << i;
        // PickStartPoints leaves the switch as it found it, random picks included.
        EXPECT_EQ(g_NetOrderedWarpPick, 0);
    }
}

TEST_F(NetJoin, WithoutStartPointsNothingIsChosenAndTheSwitchKeepsItsTime)
{
    Image({Dest(0, 0, 5.0f)});   // none on the next level's slot 1
    // The call still reports success with no point on slot 1; nothing is taken.
    EXPECT_EQ(PickStartPoints(0), 1);
    EXPECT_EQ(TakenX(), -1.0f) << "the respawn finds its own point";
    LevelLimitReached(LEVEL_END_FRAG, 1);
    const uint32_t planned = g_NetLevel.switchTime;
    // 10000 ticks pass before the rules tick, yet the planned switch time is unchanged, since the
    // start points were already chosen.
    g_Clock += 10000;
    NetRulesTick();
    EXPECT_EQ(g_NetLevel.switchTime, planned);
    EXPECT_EQ(g_NetLevel.startPointsChosen, 1);
}

TEST_F(NetJoin, JoiningLeavesWatchingAsTheGameTypeAllows)
{
    Image({Dest(0, 0, 5.0f), Dest(999, 0, 6.0f), Dest(888, 0, 7.0f)});
    struct Case {
        const char* what;
        int32_t gameType;
        int32_t arenaState;
        int32_t leave;
        bool observing;
        uint8_t team;
        bool queued;
    };
    const Case cases[] = {
        {"vull match: plays, team 8 becomes 0", 0, 0, 1, false, 0, false},
        {"staying an observer", 0, 0, 0, true, NET_TEAM_NONE, false},
        {"capture the flag outside its round", 4, 0, 1, true, NET_TEAM_NONE, false},
        {"capture the flag during its round", 4, 2, 1, false, 0, false},
        {"arena: queued, team 0, still watching", 2, 0, 1, true, 0, true},
    };
    for (const Case& c : cases) {
        g_NetGameType = c.gameType;
        // The arena is reset for each case, so only the state the case sets carries into
        // NetJoinGame.
        ArenaReset();
        g_NetArena.state = c.arenaState;
        // Every case starts as an observer with no team; only the game type, the arena state and
        // the leave argument differ.
        local_->flags = NETP_OBSERVING;
        local_->info.team = NET_TEAM_NONE;
        NetJoinGame(c.leave, 0);
        EXPECT_EQ((local_->flags & NETP_OBSERVING) != 0, c.observing) << c.what;
        EXPECT_EQ(local_->info.team, c.team) << c.what;
        EXPECT_EQ((local_->flags & NETP_QUEUED) != 0, c.queued) << c.what;
    }
    // In the arena the player has a place in the queue.
    g_NetGameType = 2;
    ArenaReset();
    local_->info.team = NET_TEAM_NONE;
    // In the arena the join returns 0 and puts one entry in the queue.
    EXPECT_EQ(NetJoinGame(1, 0), 0);
    EXPECT_EQ(g_NetArena.count, 1);
}

TEST_F(NetJoin, FindingTheActionPlacesThePlayerInFrontOfAPlayingRemote)
{
    Image({Dest(0, 0, 5.0f)});
    NetPlayer* watcher = Remote(800);
    // The observing remote is far away at x -5000. The join is expected to place the local player
    // by the playing remote at 900 instead.
    watcher->flags |= NETP_OBSERVING;
    watcher->player->body.header.position[0] = -5000.0f;
    NetPlayer* player = Remote(900);
    ActorRecord& body = player->player->body;
    body.header.position[0] = 1000.0f;
    body.header.position[1] = 20.0f;
    body.header.position[2] = -300.0f;
    body.yaw = 0.0f;
    NetJoinGame(1, 1);
    const float* at = local_->player->body.header.position;
    // From the remote at (1000, 20, -300) with yaw 0, the expected spot keeps x and moves 51.2 up
    // (71.2) and 358.4 along z (58.4).
    EXPECT_FLOAT_EQ(at[0], 1000.0f);
    EXPECT_FLOAT_EQ(at[1], 71.2f);
    EXPECT_FLOAT_EQ(at[2], 58.4f);
    const float yaw = local_->player->body.yaw;
    // The yaw is one of three values, so the test accepts any of them.
    EXPECT_TRUE(yaw == 0.0f || yaw == 0.6f || yaw == -0.6f) << yaw;
}

TEST_F(NetJoin, TeamCharacterAndColourOfTheLocalPlayer)
{
    Image({Dest(0, 0, 5.0f)});
    g_NetGameType = 1;
    local_->flags = NETP_OBSERVING;
    local_->info.team = NET_TEAM_NONE;
    // While observing, argument 1 returns the no-team value as it is, and argument 0 returns 0
    // instead.
    EXPECT_EQ(NetGetLocalTeam(1), NET_TEAM_NONE);
    EXPECT_EQ(NetGetLocalTeam(0), 0);
    NetSetLocalTeam(1);
    EXPECT_TRUE(Logged("You have joined team nitro."));
    EXPECT_EQ(NetGetLocalTeam(1), 1);
    EXPECT_EQ(local_->player->team, 1);
    EXPECT_EQ(local_->flags & NETP_OBSERVING, 0u) << "leaving team 8 joins the game";
    const int32_t lines = MessageLogCount();
    // The changed flag is cleared so the next call shows that setting the same team leaves it
    // clear.
    local_->flags &= ~NETP_INFO_CHANGED;
    NetSetLocalTeam(1);
    EXPECT_EQ(MessageLogCount(), lines) << "unchanged: nothing";
    EXPECT_EQ(local_->flags & NETP_INFO_CHANGED, 0u);
    NetSetLocalTeam(9);
    EXPECT_EQ(NetGetLocalTeam(1), 1) << "no team 9";

    // Set to show that a character change puts the forced weapon back to -1.
    g_NetArena.forcedWeapon = 5;
    NetSetLocalCharacter(4);
    EXPECT_EQ(NetGetLocalCharacter(), 4);
    EXPECT_EQ(local_->player->character, 4);
    EXPECT_EQ(g_NetArena.forcedWeapon, -1);
    // Health is bounded by the character's handicap entry times 256.
    EXPECT_LE(local_->player->health, g_CharacterHandicaps[4].v[4].i * 256);
    NetSetLocalCharacter(12);
    EXPECT_EQ(NetGetLocalCharacter(), 4) << "no character 12";

    NetSetLocalColor(3);
    EXPECT_EQ(NetGetLocalColor(), 3);
    EXPECT_EQ(local_->player->team, 3) << "the colour is the record's team field";
    NetSetLocalColor(-1);
    EXPECT_EQ(NetGetLocalColor(), -1);

    // Without a local player.
    std::unique_ptr<NetSessionState> empty = std::make_unique<NetSessionState>();
    // The empty session has a pool but no local player, so each getter falls back: team 0,
    // character 0, colour -1.
    NetPlayerPoolInit(&empty->pool);
    g_Net = empty.get();
    EXPECT_EQ(NetGetLocalTeam(1), 0);
    EXPECT_EQ(NetGetLocalCharacter(), 0);
    EXPECT_EQ(NetGetLocalColor(), -1);
    // g_Net goes back to the fixture's state before `empty` is destroyed, so it does not point at
    // a freed session.
    g_Net = state_.get();
}

// A watcher following another player's body changes team: the view is the local player's own
// again, its camera at the local eye; an unchanged team leaves the view where it is.
TEST_F(NetJoin, ATeamChangeTurnsTheViewBackToTheLocalPlayer)
{
    Image({Dest(0, 0, 5.0f)});
    g_NetGameType = 1;
    local_->info.team = 0;
    local_->flags = 0;
    NetPlayer* peer = Remote(900, 1);
    auto view = std::make_unique<ViewRecord>();
    PlayerRecord* me = local_->player;
    me->view = view.get();
    me->body.header.position[0] = 123.0f;
    me->body.header.position[2] = -45.0f;

    NetCameraFollow(peer->player);
    // 555 is a marker: an unchanged team must leave the eye exactly there.
    view->inputEye[0] = 555.0f;
    NetSetLocalTeam(0);
    EXPECT_EQ(NetCameraFollowed(), peer->player) << "unchanged team: nothing";
    EXPECT_EQ(view->inputEye[0], 555.0f);

    NetSetLocalTeam(1);
    EXPECT_EQ(NetCameraFollowed(), nullptr);
    // The camera returns to the local body's position plus its eye offsets.
    EXPECT_FLOAT_EQ(view->inputEye[0], 123.0f + me->eyeOffsetX);
    EXPECT_FLOAT_EQ(view->inputEye[2], -45.0f + me->eyeOffsetZ);
    // Cleared before `view` is destroyed, so the record does not keep a pointer to the freed view.
    me->view = nullptr;
}

TEST_F(NetJoin, ArenaTeamChangeQueuesAPlayingPlayerAgain)
{
    Image({Dest(0, 0, 5.0f)});
    g_NetGameType = 3;
    local_->info.team = 0;
    local_->flags = 0;
    NetSetLocalTeam(2);
    // Changing team while playing in team arena makes the player an observer and queues it again;
    // the queue entry is the team number 2.
    EXPECT_EQ(local_->flags & (NETP_OBSERVING | NETP_QUEUED), NETP_OBSERVING | NETP_QUEUED);
    ASSERT_GE(g_NetArena.count, 1);
    EXPECT_EQ(g_NetArena.queue[0], 2u) << "team arena queues the team";
}

} // namespace
