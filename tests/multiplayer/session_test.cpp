// session_test.cpp -- sessions against the game server on loopback: the connection sequence, two
// players seeing each other move and leave, the join without others, and the connect failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "session_fixture.h"

namespace {

NetPlayer* RemoteNamed(const char* name)
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr || std::strcmp(p->name, name) == 0) {
            return p;
        }
    }
}

using Session = SessionPair;

TEST_F(Session, TwoPlayersSeeEachOtherMoveAndLeave)
{
    StartServer(1);
    SessionSide& anna = AddSide("Anna");
    SessionSide& bert = AddSide("Bert");
    ASSERT_EQ(Connect(anna), 1);
    ASSERT_EQ(Connect(bert), 1);
    EXPECT_TRUE(Has(anna, "Opening net.") && Has(anna, "Connected to RTLink server.") && Has(anna, "Net is open."));
    EXPECT_TRUE(Has(bert, "Net is open."));
    Frame(120);
    for (SessionSide* side : {&anna, &bert}) {
        Use(*side);
        EXPECT_EQ(g_NetJoining, 0) << side->name;
        ASSERT_EQ(NetRemotePlayerCount(), 1) << side->name;
        ASSERT_NE(NetLocalPlayer(), nullptr);
        EXPECT_NE(NetLocalPlayer()->playerId, 0u);
    }
    EXPECT_TRUE(Has(anna, "Found Bert."));
    EXPECT_TRUE(Has(bert, "Found Anna."));

    // Anna walks along x; Bert stands still. Each sees the other where the other is.
    script = [&](SessionSide& side) {
        if (&side == &anna) {
            side.records[0].body.header.position[0] += 4.0f;
            side.records[0].input.held = 0x8;
        }
    };
    Frame(60);
    script = nullptr;
    Frame(3);
    Use(bert);
    NetPlayer* seenAnna = RemoteNamed("Anna");
    ASSERT_NE(seenAnna, nullptr);
    ASSERT_NE(seenAnna->player, nullptr);
    EXPECT_FLOAT_EQ(seenAnna->player->body.header.position[0], anna.records[0].body.header.position[0]);
    EXPECT_GE(anna.records[0].body.header.position[0], 240.0f);
    EXPECT_EQ(seenAnna->flags & NETP_WAIT_FULL, 0u);
    // Every delta received was applied once; none was stale on loopback.
    EXPECT_GT(seenAnna->deltasReceived, 100);
    EXPECT_EQ(seenAnna->deltasReceived, seenAnna->deltasApplied + seenAnna->deltasStale);
    Use(anna);
    NetPlayer* seenBert = RemoteNamed("Bert");
    ASSERT_NE(seenBert, nullptr);
    EXPECT_FLOAT_EQ(seenBert->player->body.header.position[0], 0.0f);

    // Anna leaves: Bert is told once and his record returns to the free list.
    Use(anna);
    EXPECT_EQ(NetClose(), 1);
    anna.open = 0;
    EXPECT_EQ(NetClose(), 0);   // once only
    Frame(40);
    Use(bert);
    EXPECT_EQ(NetRemotePlayerCount(), 0);
    int32_t told = 0;
    for (const std::string& l : bert.lines) {
        told += l == "Anna disconnected." ? 1 : 0;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(bert.records[1].netPlayer, nullptr);
}

TEST_F(Session, ASilentPlayerStopsMovingAndFades)
{
    StartServer(4);
    SessionSide& anna = AddSide("Anna");
    SessionSide& bert = AddSide("Bert");
    ASSERT_EQ(Connect(anna), 1);
    ASSERT_EQ(Connect(bert), 1);
    anna.records[0].input.held = 0x8;
    anna.records[0].forwardSpeed = 5.0f;
    Frame(120);
    Use(bert);
    NetPlayer* seen = RemoteNamed("Anna");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->receivedButtons & 0xF, 0x8);
    anna.ticking = false;
    // Bert's view of her as her last update ages: moving until 2 s, then still; faded from 8 s,
    // to 191 at 9 s and to the floor of 128 from 12 s.
    const auto age = [&] {
        Use(bert);
        return static_cast<int32_t>(clock_.ms - RemoteNamed("Anna")->infoTick);
    };
    while (age() < 1900) {
        Frame();
    }
    EXPECT_EQ(RemoteNamed("Anna")->receivedButtons & 0xF, 0x8);
    EXPECT_EQ(RemoteNamed("Anna")->player->bodyAlpha, 255);
    while (age() <= 2100) {
        Frame();
    }
    EXPECT_EQ(RemoteNamed("Anna")->receivedButtons & 0xF, 0);
    while (age() < 9000) {
        Frame();
    }
    EXPECT_NEAR(RemoteNamed("Anna")->player->bodyAlpha, 191, 3);
    while (age() < 12050) {
        Frame();
    }
    EXPECT_EQ(RemoteNamed("Anna")->player->bodyAlpha, 128);
    EXPECT_EQ(NetRemotePlayerCount(), 1);   // silent, but only the engine's deletion removes her
}

TEST_F(Session, AlonePlayerJoinsAfterTwoSecondsAndSaysSo)
{
    StartServer(2);
    SessionSide& solo = AddSide("Solo");
    ASSERT_EQ(Connect(solo), 1);
    Frame(40);   // about 1 s
    Use(solo);
    EXPECT_EQ(g_NetJoining, 1);
    Frame(60);
    Use(solo);
    EXPECT_EQ(g_NetJoining, 0);
    EXPECT_TRUE(Has(solo, "No remote players found."));
    EXPECT_TRUE(Has(solo, "Looking for remote players."));
    EXPECT_FALSE(ConnectLogIsOpen());
}

TEST_F(Session, ConnectAlternatesTheAddressesAndFailsWithoutOne)
{
    StartServer(3);
    g_NetGame.hasAltAddress = true;
    g_NetGame.altAddress = g_NetGame.serverAddress;
    g_NetGame.serverAddress = "127.41.3.200";   // nobody listens there
    SessionSide& side = AddSide("Alt");
    ASSERT_EQ(Connect(side), 1);
    EXPECT_TRUE(Has(side, "Retrying connection. Press ESC to abort..."));
    EXPECT_STREQ(side.state->connectedAddress, g_NetGame.altAddress.c_str());

    SessionSide& none = AddSide("None");
    g_NetGame.hasServerAddress = false;
    g_NetGame.serverAddress.clear();
    EXPECT_EQ(Connect(none), 0);
    Use(none);
    EXPECT_EQ(g_NetConnectStep, 3);
    EXPECT_TRUE(Has(none, "RTLink server IP address not supplied."));
}

} // namespace

namespace {

// A local player's filters: the whole level sets the flag, the filter around the player (the
// level's extent + 512) clears it; with the no-filter flag or on a small level nothing changes.
TEST_F(Session, TheLocalPlayersFiltersFollowTheLevel)
{
    StartServer(5);
    SessionSide& anna = AddSide("Anna");
    ASSERT_EQ(Connect(anna), 1);
    Frame(100);
    Use(anna);
    NetPlayer* local = NetLocalPlayer();
    ASSERT_NE(local, nullptr);
    PlayerRecord* record = local->player;
    ASSERT_EQ(anna.state->noFilter, 1) << "a LAN game from the configuration file filters nothing";
    local->flags &= ~NETP_WHOLE_LEVEL_FILTER;
    EXPECT_EQ(NetFilterWholeLevel(local), 0);
    EXPECT_EQ(NetFilterAroundPlayer(record), 0);
    EXPECT_EQ(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);

    anna.state->noFilter = 0;
    anna.state->levelExtent = 300.0f;
    EXPECT_EQ(NetFilterWholeLevel(local), 1);
    EXPECT_NE(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    EXPECT_EQ(NetFilterAroundPlayer(record), 1);
    EXPECT_EQ(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    // A small level keeps the whole-level filter.
    NetFilterWholeLevel(local);
    anna.state->levelSmall = 1;
    EXPECT_EQ(NetFilterAroundPlayer(record), 0);
    EXPECT_NE(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    EXPECT_EQ(NetFilterAroundPlayer(nullptr), 0);
    anna.state->levelSmall = 0;
    anna.state->noFilter = 1;
}

} // namespace
