// netarena_test.cpp -- the arena queue and the bout state machine.
#include "networld_fixture.h"

namespace networld_test {
namespace {

class ArenaBout : public NetWorld {
protected:
    void SetUp() override
    {
        NetWorld::SetUp();
        g_NetGameType = 2;
    }
    // The local player (700) and the peer (800) fight; 900 and 1000 wait.
    void Queue(std::initializer_list<uint32_t> ids)
    {
        g_NetArena.count = 0;
        for (uint32_t id : ids) g_NetArena.queue[g_NetArena.count++] = id;
    }
    void Tick(uint32_t ms)
    {
        Advance(ms);
        ArenaTick();
    }
    // Runs the bout from waiting into the fight.
    void ToFight()
    {
        Queue({700, 800, 900, 1000});
        Tick(1);
        ASSERT_EQ(g_NetArena.state, 1);
        Tick(8000);
        ASSERT_EQ(g_NetArena.state, 2);
    }
    void Leave(NetPlayer* p)
    {
        ListRemove(&state_->pool.remoteList, p);
        ListPushTail(&state_->pool.freeList, p);
    }
};

TEST_F(ArenaBout, ABoutRunsFromCountdownToTheLoserAtTheEnd)
{
    ToFight();
    EXPECT_STREQ(g_NetArena.names[0], "Me");
    EXPECT_STREQ(g_NetArena.names[1], "Peer");
    EXPECT_NE(local_->flags & NETP_IN_BOUT, 0u);
    EXPECT_NE(remotes_[0]->flags & NETP_IN_BOUT, 0u);
    EXPECT_EQ(remotes_[1]->flags & NETP_IN_BOUT, 0u);
    local_->boutWins = 2;
    ArenaFighterOut(remotes_[0]);
    EXPECT_EQ(g_NetArena.state, 3);
    EXPECT_EQ(g_NetArena.winner, 0);
    EXPECT_EQ(local_->info.arenaWins, 3);
    EXPECT_EQ(g_NetArena.sendQueue, 1) << "position 0 sends the queue";
    ArenaFighterOut(remotes_[0]);
    EXPECT_EQ(g_NetArena.state, 3) << "once per bout";
    Tick(2000);
    EXPECT_EQ(g_NetArena.state, 4);
    Tick(8000);
    EXPECT_EQ(g_NetArena.state, 6);
    const uint32_t after[] = {700, 900, 1000, 800};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(g_NetArena.queue[i], after[i]) << i;
    // Two or more are queued: the pause ends at once and the next bout counts down.
    Tick(1);
    EXPECT_EQ(g_NetArena.state, 0);
    Tick(1);
    EXPECT_EQ(g_NetArena.state, 1);
    EXPECT_STREQ(g_NetArena.names[1], "Other");
}

TEST_F(ArenaBout, AFighterLeavingPausesTheCountdownOrLosesTheFight)
{
    Queue({700, 800, 900});
    Tick(1);
    ASSERT_EQ(g_NetArena.state, 1);
    Leave(remotes_[0]);
    ArenaQueuePrune();
    EXPECT_EQ(g_NetArena.state, 6);
    EXPECT_EQ(g_NetArena.timer, static_cast<uint32_t>(g_ClockMs) + 8000);
    ASSERT_EQ(g_NetArena.count, 3) << "the watcher 1000 takes the freed place";
    EXPECT_EQ(g_NetArena.queue[2], 1000u);

    ArenaReset();
    ListRemove(&state_->pool.freeList, remotes_[0]);
    ListPushTail(&state_->pool.remoteList, remotes_[0]);
    ToFight();
    Leave(remotes_[0]);
    ArenaQueuePrune();
    EXPECT_EQ(g_NetArena.state, 4);
    EXPECT_EQ(g_NetArena.winner, 0);
    EXPECT_STREQ(g_NetArena.winnerName, "Me");
    EXPECT_EQ(g_NetArena.queue[0], 700u);
    EXPECT_EQ(g_NetArena.queue[1], 900u);
}

TEST_F(ArenaBout, ASelfKillPutsTheFighterOutAndTheOpponentWins)
{
    ToFight();
    ArenaFighterOut(local_);
    EXPECT_NE(local_->flags & NETP_OUT_OF_BOUT, 0u);
    EXPECT_EQ(g_NetArena.winner, 1);
    EXPECT_EQ(g_NetArena.state, 3);
    EXPECT_EQ(local_->info.arenaLosses, local_->boutLosses + 1);
    EXPECT_EQ(g_NetArena.opponentId, 800);
    // Outside a fight nobody goes out.
    ArenaReset();
    local_->flags &= ~NETP_OUT_OF_BOUT;
    ArenaFighterOut(local_);
    EXPECT_EQ(local_->flags & NETP_OUT_OF_BOUT, 0u);
}

TEST_F(ArenaBout, AReceivedCountdownResetsOnlyAFightOlderThan7Seconds)
{
    ToFight();
    Advance(5000);
    ArenaApplyState(6000, 1, 0, 0);
    EXPECT_EQ(g_NetArena.state, 2) << "a young fight stands";
    Advance(2500);
    ArenaApplyState(6000, 1, 0, 100);
    EXPECT_EQ(g_NetArena.state, 0);
    EXPECT_EQ(g_NetArena.timer, static_cast<uint32_t>(g_ClockMs) + 5900);
    // The same state: the earlier end wins.
    g_NetArena.state = 6;
    g_NetArena.timer = static_cast<uint32_t>(g_ClockMs) + 3000;
    ArenaApplyState(5000, 6, 0, 0);
    EXPECT_EQ(g_NetArena.timer, static_cast<uint32_t>(g_ClockMs) + 3000);
    ArenaApplyState(1000, 6, 0, 0);
    EXPECT_EQ(g_NetArena.timer, static_cast<uint32_t>(g_ClockMs) + 1000);
    // Won elsewhere, and a draw.
    g_NetArena.state = 2;
    ArenaApplyState(8000, 4, 1, 0);
    EXPECT_EQ(g_NetArena.state, 4);
    EXPECT_EQ(g_NetArena.winner, 1);
    g_NetArena.state = 2;
    ArenaApplyState(8000, 5, 0, 0);
    EXPECT_EQ(g_NetArena.state, 5);
    EXPECT_TRUE(g_NetArena.announcer == 45 || g_NetArena.announcer == 34);
}

TEST_F(ArenaBout, ANinthPlayerWatchesThenEntersByIdsAlone)
{
    // Eight queued; the local player and a later peer find no room.
    Queue({800, 900, 1000, 11, 12, 13, 14, 15});
    EXPECT_EQ(ArenaQueueAdd(local_), ARENA_QUEUE_SIZE);
    EXPECT_EQ(g_NetArena.count, 8);
    // 11..15 are gone: the first freed place goes to the watcher, 700.
    ArenaQueuePrune();
    EXPECT_EQ(g_NetArena.count, 8);
    EXPECT_EQ(g_NetArena.queue[3], 12u);
    EXPECT_EQ(g_NetArena.queue[7], 700u);
    // The same queue received on another machine fills alike.
    const uint32_t received[] = {900, 800, 1000};
    ArenaApplyQueue(received, 3, 7);
    EXPECT_EQ(g_NetArena.count, 4);
    EXPECT_EQ(g_NetArena.queue[3], 700u);
    EXPECT_EQ(g_NetArena.key, 7);
    // Players without a team are never queued.
    remotes_[2]->info.team = NET_TEAM_NONE;
    EXPECT_EQ(ArenaQueueAdd(remotes_[2]), NET_TEAM_NONE);
}

TEST_F(ArenaBout, TheAnnouncerKeepsItsLine)
{
    ToFight();
    ArenaFighterOut(remotes_[0]);
    ArenaAnnouncer();
    const int32_t line = g_NetArena.announcer;
    EXPECT_TRUE(line == 37 || line == 39 || line == 40) << line;
    ArenaAnnouncer();
    EXPECT_EQ(g_NetArena.announcer, line);
    // Hurt in the bout and late: nothing is chosen.
    ArenaReset();
    ToFight();
    ArenaNoteDamage();
    Advance(7001);
    ArenaFighterOut(remotes_[0]);
    ArenaAnnouncer();
    EXPECT_EQ(g_NetArena.announcer, -1);
    // The loser's machine chooses nothing either.
    ArenaReset();
    ToFight();
    ArenaFighterOut(local_);
    ArenaAnnouncer();
    EXPECT_EQ(g_NetArena.announcer, -1);
}

TEST_F(ArenaBout, TheLevelClockStandsWhileNobodyCanFight)
{
    g_NetGameFlags = NET_FLAG_TIME_LIMIT;
    NetSetLevelEndTick(static_cast<uint32_t>(g_ClockMs) + 60000);
    Queue({700});
    Tick(1);
    EXPECT_NE(local_->flags & NETP_OBSERVING, 0u) << "alone, the player watches";
    Tick(30000);
    EXPECT_EQ(NetLevelEndTick(), static_cast<uint32_t>(g_ClockMs) + 59999) << "no time passed for the level";
    Queue({700, 800});
    Tick(1);
    EXPECT_EQ(g_NetArena.state, 1);
    EXPECT_EQ(local_->flags & NETP_OBSERVING, 0u) << "a fighter stops watching";
    Tick(1000);
    EXPECT_EQ(NetLevelEndTick(), static_cast<uint32_t>(g_ClockMs) + 59999 - 1001);
}

// A reset (a new level, the rules set up again) leaves no banner of the last bout: the arena
// ticks that would redraw it do not run while a player joins, and a stale countdown would keep
// refusing body copies.
TEST_F(ArenaBout, AResetLeavesNoBannerOfTheLastBout)
{
    Queue({700, 800, 900});
    Tick(1);
    ASSERT_EQ(g_NetArenaBanner.state, 1);
    ASSERT_STREQ(g_NetArenaBanner.first, "Me");
    ArenaReset();
    EXPECT_EQ(g_NetArenaBanner.state, 0);
    EXPECT_STREQ(g_NetArenaBanner.first, "");
    EXPECT_STREQ(g_NetArenaBanner.second, "");
    EXPECT_STREQ(g_NetArenaBanner.winner, "");
    EXPECT_EQ(g_NetArenaBanner.msLeft, 0);
}

// The banner follows the bout as the local player sees it: a queued watcher sees who fights, then
// who won with the health the winner's info told, and its own place in the queue.
TEST_F(ArenaBout, TheBannerShowsAWatcherTheBoutAndItsPlace)
{
    local_->flags |= NETP_OBSERVING | NETP_QUEUED;
    remotes_[0]->info.health = 37;
    Queue({800, 900, 700, 1000});
    Tick(1);
    ASSERT_EQ(g_NetArena.state, 1);
    Tick(8000);
    ASSERT_EQ(g_NetArena.state, 2);
    EXPECT_EQ(g_NetArenaBanner.state, 2);
    EXPECT_EQ(g_NetArenaBanner.watching, 1);
    EXPECT_STREQ(g_NetArenaBanner.first, "Peer");
    EXPECT_STREQ(g_NetArenaBanner.second, "Other");
    ArenaFighterOut(remotes_[1]);
    Tick(2000);
    ASSERT_EQ(g_NetArena.state, 4);
    const auto drawn = [] {
        const size_t before = NetOverlayDrawn().size();
        DrawArenaBanner(g_NetArenaBanner);
        std::vector<std::string> texts;
        for (size_t i = before; i < NetOverlayDrawn().size(); ++i) texts.push_back(NetOverlayDrawn()[i].text);
        return texts;
    };
    EXPECT_EQ(drawn(), (std::vector<std::string>{"Peer WINS!", "YOU ARE UP NEXT!", "Peer HAS 37 HEALTH LEFT"}));
    // The winner's next info block tells its health now.
    NetInfoBlock info = remotes_[0]->info;
    info.health = 20;
    uint8_t block[NET_INFO_SIZE];
    std::memcpy(block, &info, sizeof block);
    NetApplyInfoBlock(remotes_[0], block);
    Tick(1);
    EXPECT_EQ(g_NetArenaBanner.winnerHealth, 20);
    // Over, the level shows no waiting banner.
    Tick(8000);
    Tick(1);
    g_NetLevelOver = 1;
    Queue({700});
    Tick(1);
    EXPECT_EQ(g_NetArenaBanner.state, 0);
    EXPECT_EQ(g_NetArenaBanner.levelOver, 1);
    EXPECT_TRUE(drawn().empty());
    g_NetLevelOver = 0;
}

// The local player's side of the banner in the other types: a dead Team Arena fighter is told to
// press fire (not shown the fight as a watcher), and Capture the Flag waits for the team that has
// nobody.
TEST_F(ArenaBout, TheBannerKnowsADeadFighterAndTheMissingFlagTeam)
{
    g_NetGameType = 3;
    local_->info.team = 0;
    remotes_[0]->info.team = 1;
    remotes_[1]->info.team = 0;
    remotes_[2]->info.team = 1;
    Queue({0, 1});
    Tick(1);
    Tick(8000);
    ASSERT_EQ(g_NetArena.state, 2);
    local_->flags |= NETP_DEAD | NETP_OBSERVING | NETP_QUEUED;
    Tick(1);
    EXPECT_EQ(g_NetArenaBanner.deadFighter, 1);
    EXPECT_EQ(g_NetArenaBanner.watching, 0);
    local_->flags &= ~NETP_DEAD;
    Tick(1);
    EXPECT_EQ(g_NetArenaBanner.deadFighter, 0);
    EXPECT_EQ(g_NetArenaBanner.watching, 1);

    struct Case {
        uint8_t local, others;
        int32_t waitingForBlue;
    };
    for (const Case c : {Case{0, 0, 1}, Case{1, 1, 0}, Case{NET_TEAM_NONE, NET_TEAM_NONE, 0}, Case{0, NET_TEAM_NONE, 1}}) {
        ArenaReset();
        g_NetGameType = 4;
        local_->info.team = c.local;
        for (NetPlayer* r : remotes_) r->info.team = c.others;
        Tick(1);
        EXPECT_EQ(g_NetArenaBanner.state, 0);
        EXPECT_EQ(g_NetArenaBanner.waitingForBlue, c.waitingForBlue) << int(c.local) << " " << int(c.others);
    }
}

TEST_F(ArenaBout, TeamArenaWinsWhenTheLastOfATeamIsOut)
{
    g_NetGameType = 3;
    local_->info.team = 0;
    records_[0].team = 0;
    remotes_[0]->info.team = 1;
    remotes_[1]->info.team = 1;
    remotes_[2]->info.team = 2;
    Queue({0, 1, 2});
    Tick(1);
    Tick(8000);
    ASSERT_EQ(g_NetArena.state, 2);
    EXPECT_STREQ(g_NetArena.names[1], g_TeamNames[1]);
    EXPECT_EQ(remotes_[2]->flags & NETP_IN_BOUT, 0u);
    ArenaFighterOut(remotes_[0]);
    EXPECT_EQ(g_NetArena.state, 2) << "a team mate still fights";
    ArenaFighterOut(remotes_[1]);
    EXPECT_EQ(g_NetArena.state, 3);
    EXPECT_EQ(g_NetArena.winner, 0);
}

} // namespace
} // namespace networld_test
