// session_players_test.cpp -- what the net players' own operations do to the arena, the flags and
// the bodies: a player turning watcher, arriving, leaving with a flag, and being seen only on the
// level played here.
#include "networld_fixture.h"

namespace networld_test {
namespace {

class SessionPlayers : public NetWorld {
protected:
    void SetUp() override
    {
        NetWorld::SetUp();
        // The peer's body is in play where it fell, a corpse record waits for a copy.
        ListPushTail(&players_.active, &records_[1]);
        ListPushTail(&players_.corpses, &spare_);
        records_[1].body.header.position[0] = 50.0f;
        records_[1].state = 20;
        records_[1].animKey = 7100;
    }
    // The 20 bytes of an info block that says the player watches (team byte bit 7).
    static NetInfoBlock Watching(uint8_t team)
    {
        NetInfoBlock info{};
        info.team = static_cast<uint8_t>(team | 0x80);
        return info;
    }
    void Apply(NetPlayer* p, const NetInfoBlock& info) { NetApplyInfoBlock(p, reinterpret_cast<const uint8_t*>(&info)); }
    // The bout: the peer (800) fights the local player (700), 900 waits.
    void Fight()
    {
        g_NetArena.queue[0] = 800;
        g_NetArena.queue[1] = 700;
        g_NetArena.queue[2] = 900;
        g_NetArena.count = 3;
        g_NetArena.state = 2;
        g_NetArena.timer = static_cast<uint32_t>(g_ClockMs) + 60000;
        std::snprintf(g_NetArena.names[0], sizeof g_NetArena.names[0], "Peer");
        std::snprintf(g_NetArena.names[1], sizeof g_NetArena.names[1], "Me");
        remotes_[0]->flags |= NETP_IN_BOUT;
        local_->flags |= NETP_IN_BOUT;
    }
    bool BodyCopyAt(float x) const
    {
        for (auto* r = static_cast<PlayerRecord*>(players_.active.head); r != nullptr;
             r = static_cast<PlayerRecord*>(r->links.next)) {
            if (NetIsBodyCopy(r) && r->body.header.position[0] == x) return true;
        }
        return false;
    }
    PlayerRecord spare_{};
};

// A fighter whose info turns it watcher is out of the bout (its opponent wins) and leaves its
// body where it fell; a watcher who was already out, a queued player and other game types change
// no bout. Every one of them is parked.
TEST_F(SessionPlayers, AFighterTurningWatcherIsOutAndLeavesItsBody)
{
    struct Case {
        const char* what;
        int32_t type;
        int32_t who;         // remote index
        bool alreadyOut;
        bool wasWatching;
        int32_t winner;      // -1 none
        bool bodyLeft;
    };
    const Case cases[] = {
        {"the fighter in Arena", 2, 0, false, false, 1, true},
        {"a fighter already out", 2, 0, true, false, -1, true},
        {"the waiting player", 2, 1, false, false, -1, true},
        {"a fighter already watching", 2, 0, false, true, 1, false},
        {"the fighter in Vull Match", 0, 0, false, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        g_NetGameType = c.type;
        Fight();
        NetPlayer* p = remotes_[c.who];
        ListRemove(&players_.active, &records_[1]);
        ListPushTail(&players_.active, p->player);
        p->player->body.header.position[0] = 50.0f;
        p->player->state = 20;
        p->player->animKey = 7100;
        if (c.alreadyOut) p->flags |= NETP_OUT_OF_BOUT;
        if (c.wasWatching) p->flags |= NETP_OBSERVING;
        Apply(p, Watching(0));
        EXPECT_NE(p->flags & NETP_OBSERVING, 0u);
        EXPECT_EQ(p->info.team, 0);
        EXPECT_EQ(p->player->body.header.position[0], NET_PARKED_POSITION);
        EXPECT_EQ(g_NetArena.winner, c.winner);
        EXPECT_EQ(g_NetArena.state, c.winner >= 0 ? 3 : 2);
        if (c.winner >= 0) {
            EXPECT_STREQ(g_NetArena.winnerName, "Me");
            EXPECT_NE(p->flags & NETP_OUT_OF_BOUT, 0u);
        }
        EXPECT_EQ(BodyCopyAt(50.0f), c.bodyLeft);
    }
}

// A player who arrives is queued by its id; one who watches without a team is not.
TEST_F(SessionPlayers, AnArrivingPlayerJoinsTheArenaQueue)
{
    g_NetGameType = 2;
    PlayerRecord waiting[2]{};
    for (PlayerRecord& r : waiting) ListPushTail(&players_.inactive, &r);
    NetInfoBlock info{};
    info.team = 0;
    NetPlayer* arrived = NetAddRemotePlayer(&state_->pool, 501, 1200, reinterpret_cast<const uint8_t*>(&info), 1);
    ASSERT_NE(arrived, nullptr);
    ASSERT_EQ(g_NetArena.count, 1);
    EXPECT_EQ(g_NetArena.queue[0], 1200u);
    info.team = NET_TEAM_NONE;
    ASSERT_NE(NetAddRemotePlayer(&state_->pool, 502, 1300, reinterpret_cast<const uint8_t*>(&info), 1), nullptr);
    EXPECT_EQ(g_NetArena.count, 1);
}

// A player removed while carrying a flag sends it home with the word that its carrier left; its
// record leaves play and its camera is off.
TEST_F(SessionPlayers, ARemovedCarrierSendsTheFlagHome)
{
    g_NetGameType = 4;
    SimpleInstance red{};
    red.header.objectClass = OBJECT_SIMPLE;
    red.flags = CTF_FLAG_CARRIED;
    red.header.position[0] = 75.0f;
    g_CtfFlags[0].flag = &red.header;
    g_CtfFlags[0].base[0] = 1000.0f;
    g_CtfFlags[0].hasBase = 1;
    records_[1].carriedFlag = &red.header;
    records_[1].cameraMode = 2;
    NetRemoveRemotePlayer(&state_->pool, remotes_[0]);
    EXPECT_FLOAT_EQ(red.header.position[0], 1000.0f);
    EXPECT_NE(red.flags & CTF_FLAG_STANDING, 0);
    EXPECT_EQ(red.flags & CTF_FLAG_CARRIED, 0);
    EXPECT_EQ(records_[1].carriedFlag, nullptr);
    EXPECT_EQ(records_[1].cameraMode, 0);
    EXPECT_EQ(records_[1].netPlayer, nullptr);
    EXPECT_EQ(players_.active.count, 0);
    EXPECT_STREQ(NetWorldShown(1), "Peer DISCONNECTED");
    EXPECT_STREQ(NetWorldShown(0), "RED FLAG RETURNED TO BASE");
}

// Only players on the level played here are drawn: a body copy always, others by their level
// index against the local player's (the rotation's index may already name the next level).
TEST_F(SessionPlayers, PlayersAreSeenOnlyOnTheLevelPlayedHere)
{
    local_->info.levelIndex = 1;
    g_NetGame.levelIndex = 0;   // a level change is on its way
    remotes_[0]->info.levelIndex = 1;
    remotes_[1]->info.levelIndex = 0;
    EXPECT_TRUE(PlayerOnCurrentLevel(&records_[0]));
    EXPECT_TRUE(PlayerOnCurrentLevel(&records_[1]));
    EXPECT_FALSE(PlayerOnCurrentLevel(&records_[2]));
    // A body copy of the player elsewhere is still seen where it fell.
    records_[2].state = 20;
    records_[2].animKey = 7100;
    ASSERT_EQ(NetSpawnCorpse(&records_[2]), 1);
    ASSERT_TRUE(NetIsBodyCopy(&spare_));
    EXPECT_TRUE(PlayerOnCurrentLevel(&spare_));
    // Without a local player the rotation's index decides; a record without a net player is seen.
    ListRemove(&state_->pool.localList, local_);
    EXPECT_FALSE(PlayerOnCurrentLevel(&records_[1]));
    EXPECT_TRUE(PlayerOnCurrentLevel(&records_[2]));
    ListPushTail(&state_->pool.localList, local_);
    PlayerRecord loose{};
    EXPECT_TRUE(PlayerOnCurrentLevel(&loose));
    EXPECT_FALSE(PlayerOnCurrentLevel(nullptr));
}

} // namespace
} // namespace networld_test
