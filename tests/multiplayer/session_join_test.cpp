// session_join_test.cpp -- sessions against the game server on loopback: the end of a join (the
// local player placed, the quiet start, its info sent five more times, players found dead parked,
// a player killed while joining given a new life, an arena player queued after a break), the
// distance filters as the engine sends them (none around a player still being set up), and the
// local view that follows a player who goes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/netrules.h"
#include "multiplayer/networld.h"
#include "net/rt_message.h"
#include "player/views.h"
#include "session_fixture.h"
#include "world/worldstate.h"

namespace {

// Every message an engine hands to its carrier, with the stepped clock's time, passed on.
struct SentMessages {
    struct Sent {
        uint32_t ms;
        std::vector<uint8_t> bytes;
    };
    RtTransmitHook next = nullptr;
    void* nextContext = nullptr;
    const SessionClock* clock = nullptr;
    std::vector<Sent> sent;

    static int32_t Transmit(void* context, RtLink* link, const uint8_t* bytes, int32_t size)
    {
        auto* self = static_cast<SentMessages*>(context);
        self->sent.push_back({self->clock->ms, std::vector<uint8_t>(bytes, bytes + size)});
        return self->next(self->nextContext, link, bytes, size);
    }
    void Watch(RtEngine* engine, const SessionClock* c)
    {
        clock = c;
        next = engine->transmit;
        nextContext = engine->transmitContext;
        engine->transmit = Transmit;
        engine->transmitContext = this;
    }
    // The times of the REAL updates of one object sent from message `from` on.
    std::vector<uint32_t> RealUpdates(uint32_t objectId, size_t from = 0) const
    {
        std::vector<uint32_t> times;
        const int32_t at = msg_ObjectIdOffset(RT_MSG_REAL_UPDATE);
        for (size_t i = from; i < sent.size(); ++i) {
            const std::vector<uint8_t>& b = sent[i].bytes;
            if (b.size() >= static_cast<size_t>(at + 4) && b[3] == RT_MSG_REAL_UPDATE && ReadU32(b.data() + at) == objectId) {
                times.push_back(sent[i].ms);
            }
        }
        return times;
    }
};

// A FILTER DATA message as it travels: object, centre, entries {selector, second, value, last}.
struct FilterSent {
    uint32_t object = 0;
    float centre[3] = {};
    int32_t count = 0;
    struct Entry {
        uint8_t selector, second;
        float value;
        uint8_t last;
    } entries[2] = {};
};

std::vector<FilterSent> Filters(const SentMessages& m)
{
    std::vector<FilterSent> out;
    for (const SentMessages::Sent& s : m.sent) {
        const std::vector<uint8_t>& b = s.bytes;
        if (b.size() < 23 || b[3] != RT_MSG_FILTER_DATA) continue;
        FilterSent f;
        f.object = ReadU32(b.data() + 6);
        for (int32_t k = 0; k < 3; ++k) f.centre[k] = ReadF32(b.data() + 10 + 4 * k);
        f.count = b[22];
        for (int32_t i = 0; i < f.count && i < 2 && b.size() >= static_cast<size_t>(30 + 7 * i); ++i) {
            const uint8_t* e = b.data() + 23 + 7 * i;
            f.entries[i] = {e[0], e[1], ReadF32(e + 2), e[6]};
        }
        out.push_back(f);
    }
    return out;
}

NetPlayer* RemoteNamed(const char* name)
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr || std::strcmp(p->name, name) == 0) return p;
    }
}

class SessionJoin : public SessionPair {
protected:
    void TearDown() override
    {
        g_GameState.currentMode = 0;
        g_NetGameType = 0;
        g_NetLevel = NetLevelState{};
        ArenaReset();
        g_NetArenaBanner = NetArenaBanner{};
        SessionPair::TearDown();
    }
    // Frames until the side's join ends (at most `limit`): true when it ended.
    bool UntilJoined(SessionSide& side, int32_t limit = 600)
    {
        for (int32_t i = 0; i < limit; ++i) {
            Frame();
            Use(side);
            if (g_NetJoining == 0) return true;
        }
        return false;
    }
    // The connect mode with Anna in alone; Bert is there to connect.
    void AnnaInAlone(int32_t test)
    {
        StartServer(test);
        anna_ = &AddSide("Anna");
        bert_ = &AddSide("Bert");
        g_GameState.currentMode = MODE_NET_CONNECT;
        ASSERT_EQ(Connect(*anna_), 1);
        ASSERT_TRUE(UntilJoined(*anna_));
    }
    // The side joins again as after a break: every remote player waits for its full information.
    void JoinAgain(SessionSide& side)
    {
        Use(side);
        g_NetJoining = 1;
        side.state->joinedTime = 0.0f;
        side.state->requestAsked = -1;
        side.state->worldStateRequested = 0;
        side.state->worldStateDone = 0;
        for (int32_t i = 0; NetRemotePlayerAt(i) != nullptr; ++i) {
            NetRemotePlayerAt(i)->flags |= NETP_WAIT_FULL;
        }
    }
    SessionSide* anna_ = nullptr;
    SessionSide* bert_ = nullptr;
    // The recorders and the view outlive the test body: the close in TearDown still sends.
    SentMessages sent_;
    SentMessages lanSent_;
    ViewRecord view_{};
};

// In the connect mode the join's end places the player (a respawn), arms the level-start quiet
// timer and sends the info block once more at once and five more times a second apart; a remote
// player found lying dead is parked until it plays again.
TEST_F(SessionJoin, TheConnectModesJoinPlacesThePlayerParksTheDeadAndRepeatsTheInfo)
{
    ASSERT_NO_FATAL_FAILURE(AnnaInAlone(40));
    SessionSide& anna = *anna_;
    SessionSide& bert = *bert_;
    EXPECT_TRUE(Has(anna, "No remote players found."));
    Frame(300);   // Anna's own repeats are over

    SentMessages& sent = sent_;
    ASSERT_EQ(Connect(bert), 1);
    sent.Watch(bert.engine, &clock_);
    Frame(25);
    Use(bert);
    NetPlayer* seen = RemoteNamed("Anna");
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(seen->player, nullptr);
    ASSERT_EQ(seen->flags & NETP_WAIT_FULL, 0u);
    ASSERT_EQ(g_NetJoining, 1);
    // Anna falls silent lying dead as Bert sees her.
    anna.ticking = false;
    Frame(5);   // what she sent before is in
    Use(bert);
    ASSERT_EQ(g_NetJoining, 1);
    seen->player->state = 15;
    g_NetLevel.quietTicks = 0.0f;
    ASSERT_TRUE(UntilJoined(bert));
    const uint32_t joinedAt = clock_.ms;
    const size_t joinedFrom = sent.sent.size();
    NetPlayer* local = NetLocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->flags & NETP_PLACED, 0u) << "the respawn marks the player placed";
    EXPECT_GT(g_NetLevel.quietTicks, 40.0f);
    EXPECT_FLOAT_EQ(local->lastSentPosition[0], -1000000.0f) << "a position send is forced";
    EXPECT_EQ(seen->player->body.header.position[0], NET_PARKED_POSITION);
    EXPECT_NE(seen->flags & NETP_JOIN_PARKED, 0u);
    EXPECT_FALSE(ConnectLogIsOpen());

    Frame(310);   // 8 s
    const std::vector<uint32_t> infos = sent.RealUpdates(local->objectIds[NET_OBJ_INFO], joinedFrom);
    ASSERT_EQ(infos.size(), 6u) << "once at the end of the join, then five repeats";
    EXPECT_LT(infos[0] - joinedAt, 100u);
    for (size_t i = 1; i < infos.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(infos[i] - infos[i - 1]), 1000.0, 60.0) << i;
    }

    // Anna plays again: her next delta brings her back.
    anna.ticking = true;
    Frame(10);
    Use(bert);
    EXPECT_EQ(seen->flags & NETP_JOIN_PARKED, 0u);
    EXPECT_NE(seen->player->body.header.position[0], NET_PARKED_POSITION);
}

// A player killed while it still joins (its body stood where a placed player arrived) starts a new
// life at the join's end: placed with its health back and no longer dead, so it can take pickups
// and die again.
TEST_F(SessionJoin, APlayerKilledWhileJoiningPlaysOnWithItsHealthBack)
{
    ASSERT_NO_FATAL_FAILURE(AnnaInAlone(45));
    SessionSide& bert = *bert_;
    ASSERT_EQ(Connect(bert), 1);
    Frame(2);
    Use(bert);
    ASSERT_EQ(g_NetJoining, 1);
    NetPlayer* local = NetLocalPlayer();
    ASSERT_NE(local, nullptr);
    ASSERT_NE(local->player, nullptr);
    local->player->health = 0;
    local->player->lives = 0;
    local->flags |= NETP_DEAD;
    ASSERT_TRUE(UntilJoined(bert));
    EXPECT_GT(local->player->health, 0);
    EXPECT_EQ(local->player->lives, 3);
    EXPECT_EQ(local->flags & NETP_DEAD, 0u);
    EXPECT_NE(local->flags & NETP_PLACED, 0u);
}

// A join again in play (after a break) places nobody, except that in the arena types the player
// waits its turn as a watcher (flags 0x3080) and starts a new life.
TEST_F(SessionJoin, AJoinAgainInPlayQueuesOnlyAnArenaPlayer)
{
    StartServer(41);
    SessionSide& anna = AddSide("Anna");
    SessionSide& bert = AddSide("Bert");
    ASSERT_EQ(Connect(anna), 1);
    ASSERT_EQ(Connect(bert), 1);
    ASSERT_TRUE(UntilJoined(bert));
    Frame(20);
    struct Case {
        const char* what;
        int32_t mode;
        int32_t gameType;
        bool queued;
        bool newLife;
    };
    const Case cases[] = {
        {"vull match in play", MODE_GAMEPLAY, 0, false, false},
        {"arena in play", MODE_GAMEPLAY, 2, true, true},
        {"team arena in play", MODE_GAMEPLAY, 3, true, true},
    };
    for (const Case& c : cases) {
        g_GameState.currentMode = c.mode;
        g_NetGameType = c.gameType;
        JoinAgain(bert);
        NetPlayer* local = NetLocalPlayer();
        ASSERT_NE(local, nullptr);
        local->flags &= ~(NETP_OBSERVING | NETP_QUEUED | NETP_PLACED);
        local->player->lives = 1;
        g_NetLevel.quietTicks = 0.0f;
        ASSERT_TRUE(UntilJoined(bert)) << c.what;
        EXPECT_EQ((local->flags & NETP_QUEUED) != 0, c.queued) << c.what;
        EXPECT_EQ((local->flags & NETP_OBSERVING) != 0, c.queued) << c.what;
        EXPECT_EQ(local->player->lives == 3, c.newLife) << c.what;
        EXPECT_EQ(g_NetLevel.quietTicks, 0.0f) << c.what << ": only the connect mode starts quietly";
        EXPECT_EQ(g_NetLevel.repeatCount, 5) << c.what;
        Frame(10);
    }
}

// The filters reach the engine as the network data filter message: the whole level from the
// origin (10000000.0 and 900000.0) on the info object when the local player is added, and around
// the player (the level's extent + 512) on its position object; with the no-filter flag the two
// objects' filters are cleared (no entries).
TEST_F(SessionJoin, TheFiltersSentCarryTheirDistances)
{
    StartServer(42);
    g_NetGame.fromConfigFile = 0;
    g_NetGame.internet = 1;
    SessionSide& nell = AddSide("Nell");
    SentMessages& sent = sent_;
    ASSERT_EQ(Connect(nell), 1);
    Use(nell);
    ASSERT_EQ(nell.state->noFilter, 0);
    sent.Watch(nell.engine, &clock_);
    Frame(3);
    Use(nell);
    NetPlayer* local = NetLocalPlayer();
    ASSERT_NE(local, nullptr);
    std::vector<FilterSent> filters = Filters(sent);
    ASSERT_FALSE(filters.empty());
    const FilterSent& whole = filters.front();
    EXPECT_EQ(whole.object, local->objectIds[NET_OBJ_INFO]);
    EXPECT_EQ(whole.count, 2);
    for (float c : whole.centre) EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(whole.entries[0].selector, 2);
    EXPECT_EQ(whole.entries[0].second, 0);
    EXPECT_EQ(whole.entries[0].value, 10000000.0f);
    EXPECT_EQ(whole.entries[0].last, 4);
    EXPECT_EQ(whole.entries[1].selector, 2);
    EXPECT_EQ(whole.entries[1].second, 1);
    EXPECT_EQ(whole.entries[1].value, 900000.0f);
    EXPECT_EQ(whole.entries[1].last, 4);

    sent.sent.clear();
    nell.state->levelExtent = 1234.5f;
    nell.state->levelSmall = 0;
    float* at = local->player->body.header.position;
    at[0] = 10.0f;
    at[1] = -20.0f;
    at[2] = 30.5f;
    ASSERT_EQ(NetFilterAroundPlayer(local->player), 1);
    filters = Filters(sent);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].object, local->objectIds[NET_OBJ_POSITION]);
    EXPECT_EQ(filters[0].centre[0], 10.0f);
    EXPECT_EQ(filters[0].centre[1], -20.0f);
    EXPECT_EQ(filters[0].centre[2], 30.5f);
    EXPECT_EQ(filters[0].count, 2);
    EXPECT_EQ(filters[0].entries[0].value, 10000000.0f);
    EXPECT_EQ(filters[0].entries[1].value, 1234.5f + 512.0f);
    EXPECT_EQ(filters[0].entries[1].second, 1);

    // A LAN game filters nothing: both objects' filters are cleared when the player is added.
    g_NetGame.fromConfigFile = 1;
    g_NetGame.internet = 0;
    SessionSide& lan = AddSide("Lan");
    SentMessages& lanSent = lanSent_;
    ASSERT_EQ(Connect(lan), 1);
    lanSent.Watch(lan.engine, &clock_);
    Frame(3);
    Use(lan);
    ASSERT_NE(NetLocalPlayer(), nullptr);
    filters = Filters(lanSent);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].object, NetLocalPlayer()->objectIds[NET_OBJ_INFO]);
    EXPECT_EQ(filters[1].object, NetLocalPlayer()->objectIds[NET_OBJ_POSITION]);
    EXPECT_EQ(filters[0].count, 0);
    EXPECT_EQ(filters[1].count, 0);
}

// A local player being set up keeps the whole-level filter of its set-up: placing it for the
// first time installs no filter around it. Once set up, a respawn filters around the player (the
// level's extent + 512) and clears the whole-level flag.
TEST_F(SessionJoin, APlayerBeingSetUpKeepsTheWholeLevelFilter)
{
    // A level too wide for the whole-level filter: 5000 units across, regions reaching 300.
    RegionInfo info{};
    info.levelExtent = 300.0f;
    CollisionVertex vertices[3] = {{0.0f, 0.0f, 0.0f, 0.0f}, {5000.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f, 0.0f}};
    CollisionRegion region{};
    for (int32_t k = 0; k < 3; ++k) region.vertex[k] = &vertices[k];
    const CollisionMesh kept = g_WorldContext.mesh;
    g_WorldContext.mesh.infos = &info;
    g_WorldContext.mesh.infoCount = 1;
    g_WorldContext.mesh.regions = &region;
    g_WorldContext.mesh.regionCount = 1;

    StartServer(44);
    g_NetGame.fromConfigFile = 0;
    g_NetGame.internet = 1;
    SessionSide& ada = AddSide("Ada");
    ASSERT_EQ(Connect(ada), 1);
    Use(ada);
    sent_.Watch(ada.engine, &clock_);
    Frame(3);
    Use(ada);
    NetPlayer* local = NetLocalPlayer();
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(ada.state->levelSmall, 0);
    ASSERT_FLOAT_EQ(ada.state->levelExtent, 300.0f);
    std::vector<FilterSent> filters = Filters(sent_);
    ASSERT_EQ(filters.size(), 1u) << "the set-up sends the whole-level filter alone";
    EXPECT_EQ(filters[0].object, local->objectIds[NET_OBJ_INFO]);
    EXPECT_EQ(filters[0].entries[1].value, 900000.0f);
    EXPECT_NE(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    EXPECT_EQ(ada.state->settingUpPlayer, 0);

    sent_.sent.clear();
    PlayerRespawn(local->player);
    filters = Filters(sent_);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].object, local->objectIds[NET_OBJ_POSITION]);
    EXPECT_EQ(filters[0].entries[1].value, 300.0f + 512.0f);
    EXPECT_EQ(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    g_WorldContext.mesh = kept;
}

// When the player that the local view follows goes out of sight (parked when its position object
// is deleted, or removed when its info object is), the view returns to the local player's eye; a
// view that follows somebody else keeps following.
TEST_F(SessionJoin, TheViewFollowingAPlayerWhoGoesReturnsToTheLocalPlayer)
{
    StartServer(43);
    SessionSide& anna = AddSide("Anna");
    SessionSide& bert = AddSide("Bert");
    SessionSide& cleo = AddSide("Cleo");
    for (SessionSide* side : {&anna, &bert, &cleo}) ASSERT_EQ(Connect(*side), 1);
    ASSERT_TRUE(UntilJoined(bert));
    Frame(60);
    ViewRecord& view = view_;
    bert.records[0].view = &view;
    bert.records[0].body.header.position[0] = 123.0f;
    bert.records[0].body.header.position[2] = -45.0f;
    anna.records[0].body.header.position[0] = 900.0f;
    Frame(10);
    Use(bert);
    NetPlayer* seenAnna = RemoteNamed("Anna");
    NetPlayer* seenCleo = RemoteNamed("Cleo");
    ASSERT_NE(seenAnna, nullptr);
    ASSERT_NE(seenCleo, nullptr);
    PlayerRecord* annaRecord = seenAnna->player;

    // Following Cleo, Anna's position goes: nothing changes for the view.
    NetCameraFollow(seenCleo->player);
    view.inputEye[0] = 555.0f;
    Use(anna);
    ASSERT_EQ(rt_ObjectDelete(anna.engine, static_cast<int32_t>(anna.state->objectIds[NET_OBJ_POSITION])), 1);
    anna.state->objectIds[NET_OBJ_POSITION] = 0;
    Frame(20);
    Use(bert);
    ASSERT_EQ(annaRecord->body.header.position[0], NET_PARKED_POSITION) << "Anna is parked";
    EXPECT_EQ(NetCameraFollowed(), seenCleo->player);
    EXPECT_EQ(view.inputEye[0], 555.0f);

    // Following Cleo, Cleo leaves: the view is Bert's own again, at his eye.
    Use(cleo);
    EXPECT_EQ(NetClose(), 1);
    cleo.open = 0;
    cleo.ticking = false;
    Frame(40);
    Use(bert);
    ASSERT_EQ(RemoteNamed("Cleo"), nullptr);
    EXPECT_EQ(NetCameraFollowed(), nullptr);
    EXPECT_FLOAT_EQ(view.inputEye[0], 123.0f + bert.records[0].eyeOffsetX);
    EXPECT_FLOAT_EQ(view.inputEye[2], -45.0f + bert.records[0].eyeOffsetZ);

    // Following Anna, she is parked while it follows her: the view returns as well.
    NetCameraFollow(annaRecord);
    view.inputEye[0] = 555.0f;
    NetParkRemotePlayer(seenAnna);
    EXPECT_EQ(NetCameraFollowed(), nullptr);
    EXPECT_FLOAT_EQ(view.inputEye[0], 123.0f + bert.records[0].eyeOffsetX);
    bert.records[0].view = nullptr;
}

// Frames (of 26 ms) from now until the side holds `remote` with its full information, at most
// `limit`.
int32_t FramesUntilFull(const std::function<void()>& frame, const std::function<NetPlayer*()>& remote, int32_t limit)
{
    int32_t frames = 0;
    for (NetPlayer* p = remote(); frames < limit && (p == nullptr || (p->flags & NETP_WAIT_FULL) != 0); p = remote()) {
        frame();
        ++frames;
    }
    return frames;
}

// A player takes another in when an info block says the other's join has ended, and a delta that
// came before that info counts for nothing. When the info that ends Bert's join reaches Anna only
// together with the full delta sent half a second after it, she takes him in waiting for his full
// information; the full delta that follows the first repeat of his info (1.5 s after the join's
// end) gives it to her, not the one due every 5 s, so his shots and hit notes are not left out
// meanwhile.
TEST_F(SessionJoin, AJoinersFullDeltaIsRepeatedAfterEachRepeatOfItsInfo)
{
    // An Internet game (on a LAN every delta is a full one); each side repeats its own info.
    StartServer(46);
    g_NetGame.internet = 1;
    separateRules = true;
    SessionSide& anna = AddSide("Anna");
    SessionSide& bert = AddSide("Bert");
    g_GameState.currentMode = MODE_NET_CONNECT;
    ASSERT_EQ(Connect(anna), 1);
    ASSERT_TRUE(UntilJoined(anna));
    Frame(300);
    ASSERT_EQ(Connect(bert), 1);
    ASSERT_TRUE(UntilJoined(bert));
    // Anna hears nothing from the frame Bert's join ends until the full delta after it is out.
    anna.ticking = false;
    Use(bert);
    NetPlayer* local = NetLocalPlayer();
    ASSERT_NE(local, nullptr);
    bool fullSent = false;
    for (int32_t i = 0; i < 30; ++i) {
        const float before = local->fullUpdateTimer;
        Frame();
        fullSent = fullSent || local->fullUpdateTimer < before;   // a forced full delta restarts the clock
    }
    ASSERT_TRUE(fullSent);
    anna.ticking = true;
    // She takes him in (his info, then his position object) and waits for his full information:
    // the full delta came with the info and counts for nothing.
    bool waited = false;
    int32_t frames = 0;
    for (; frames < 300; ++frames) {
        Frame();
        Use(anna);
        NetPlayer* seen = NetRemotePlayerAt(0);
        if (seen == nullptr || seen->objectIds[NET_OBJ_POSITION] == 0) continue;
        if ((seen->flags & NETP_WAIT_FULL) == 0) break;
        waited = true;
    }
    EXPECT_TRUE(waited);
    // The first repeat of the info goes 1 s after the join's end (38 frames), its full delta half
    // a second later: 28 frames after Anna heard again. The 5-s one would come 150 frames later.
    EXPECT_LT(frames, 40);
}

// In an Internet game at one fifth loss with a quarter of the datagrams passed by later ones,
// every player who joins is held with its full information by the one already in within 2.5 s
// of being taken in.
TEST_F(SessionJoin, UnderLossEveryJoinerHasItsFullInformationSoonAfterItIsTakenIn)
{
    GameServerImpairment lossy;
    lossy.lossPct = 20;
    lossy.reorderPct = 25;
    lossy.delayMs = 20;
    lossy.jitterMs = 30;
    lossy.seed = 11;
    StartServer(47, lossy);
    g_NetGame.internet = 1;
    separateRules = true;
    SessionSide& anna = AddSide("Anna");
    g_GameState.currentMode = MODE_NET_CONNECT;
    ASSERT_EQ(Connect(anna, 2000), 1);
    ASSERT_TRUE(UntilJoined(anna));
    Frame(120);
    for (const char* name : {"Bert", "Cleo", "Dora", "Emil", "Finn", "Gina"}) {
        SessionSide& joiner = AddSide(name);
        ASSERT_EQ(Connect(joiner, 2000), 1) << name;
        // The joiner as Anna holds it: the remote player with the joiner's id.
        auto taken = [&]() -> NetPlayer* {
            Use(joiner);
            const uint32_t id = NetLocalPlayer() != nullptr ? NetLocalPlayer()->playerId : 0u;
            Use(anna);
            for (int32_t i = 0; id != 0 && NetRemotePlayerAt(i) != nullptr; ++i) {
                if (NetRemotePlayerAt(i)->playerId == id) {
                    return NetRemotePlayerAt(i);
                }
            }
            return nullptr;
        };
        int32_t waited = 0;
        while (taken() == nullptr && waited < 900) {
            Frame();
            ++waited;
        }
        ASSERT_NE(taken(), nullptr) << name << " taken in";
        EXPECT_LT(FramesUntilFull([&] { Frame(); }, taken, 400), 96) << name;
        Frame(60);
    }
}

} // namespace
