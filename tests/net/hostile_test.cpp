// hostile_test.cpp -- the game server against peers that lie: the lines their bytes cause are
// bounded by kind and address with a count after, connections that never greet cannot keep a
// player out, and a client refused at the player limit learns it at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameserver/loglimit.h"
#include "net/server_harness.h"

namespace {

constexpr plat::Ipv4 A = 0x7F000002u;
constexpr plat::Ipv4 B = 0x7F000003u;

// How many of n lines of one kind from one address the limiter lets through at time now.
int32_t Allowed(GsLogLimiter& limiter, uint32_t now, const std::string& kind, plat::Ipv4 address, int32_t n,
                std::vector<std::string>* counts)
{
    int32_t allowed = 0;
    for (int32_t i = 0; i < n; ++i) {
        allowed += limiter.Allow(now, kind, address, counts) ? 1 : 0;
    }
    return allowed;
}

int32_t Count(const std::vector<std::string>& lines, const std::string& fragment)
{
    int32_t n = 0;
    for (const std::string& line : lines) {
        n += line.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(GameServerLogLimit, KindsAreLinesWithoutTheirNumbers)
{
    EXPECT_EQ(GsLineKind("out-of-order sequence 12, socket 3, between 9 and 40\n"),
              "out-of-order sequence #, socket #, between # and #");
    EXPECT_EQ(GsLineKind("    0x1f, 0x00, 0xab, 0x7\n"), "    #, #, #, #");
    EXPECT_EQ(GsLineKind("MSG: rejected message type 250, size 3: bad checksum"),
              "MSG: rejected message type #, size #: bad checksum");
}

TEST(GameServerLogLimit, BoundsEachAddressAndEveryAddressTogetherAndCountsAfter)
{
    GsLogLimiter limiter;
    std::vector<std::string> counts;
    // One address: its share, the rest counted once the period is over.
    EXPECT_EQ(Allowed(limiter, 1000, "flood", A, 1000, &counts), GS_LOG_PER_ADDRESS);
    EXPECT_TRUE(counts.empty());
    // Another address has a share of its own; a third finds the kind's share spent.
    EXPECT_EQ(Allowed(limiter, 1000, "flood", B, 1000, &counts), GS_LOG_PER_KIND - GS_LOG_PER_ADDRESS);
    EXPECT_EQ(Allowed(limiter, 1000, "other", B, 5, &counts), 5);   // a kind of its own
    // Forged sources by the thousand: the kind as a whole stays bounded, the table too.
    int32_t strangers = 0;
    for (uint32_t i = 0; i < 5000; ++i) {
        strangers += limiter.Allow(1500, "stranger", 0x7F100000u + i, &counts) ? 1 : 0;
    }
    EXPECT_EQ(strangers, GS_LOG_PER_KIND);
    EXPECT_TRUE(counts.empty());
    // The period over, the next line of the kind first says how many were left out.
    EXPECT_EQ(Allowed(limiter, 1000 + GS_LOG_PERIOD_MS, "flood", A, 1, &counts), 1);
    EXPECT_EQ(Count(counts, "960 more lines like \"flood\" from 127.0.0.2 left out in 10 s"), 1);
    // A flood that stopped is still counted, by the sweep.
    counts.clear();
    limiter.Sweep(1500 + GS_LOG_PERIOD_MS, &counts);
    EXPECT_EQ(Count(counts, "more lines like \"flood\" from 127.0.0.3"), 1);
    EXPECT_EQ(Count(counts, "4920 more lines like \"stranger\" from all addresses"), 1);
}

// The limiter tells 127 kinds apart; every further kind is counted with the others under one
// name, "lines of other kinds", sharing its bounds.
TEST(GameServerLogLimit, KindsPastTheFirst127AreCountedTogether)
{
    GsLogLimiter limiter;
    std::vector<std::string> counts;
    for (int32_t k = 0; k < GS_LOG_KINDS_MAX - 1; ++k) {
        EXPECT_EQ(Allowed(limiter, 1000, "kind " + std::to_string(k), A, 1, &counts), 1) << k;
    }
    // Further kinds, one line each from one address: together they have one address's share.
    int32_t others = 0;
    for (int32_t k = GS_LOG_KINDS_MAX - 1; k < GS_LOG_KINDS_MAX - 1 + 2 * GS_LOG_PER_ADDRESS; ++k) {
        others += Allowed(limiter, 1000, "kind " + std::to_string(k), A, 1, &counts);
    }
    EXPECT_EQ(others, GS_LOG_PER_ADDRESS);
    // A known kind keeps a share of its own.
    EXPECT_EQ(Allowed(limiter, 1000, "kind 5", A, 1, &counts), 1);
    EXPECT_TRUE(counts.empty());
    counts.clear();
    limiter.Sweep(1000 + GS_LOG_PERIOD_MS, &counts);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], "40 more lines like \"lines of other kinds\" from 127.0.0.2 left out in 10 s\n");
}

// Garbage by the thousand that claims a client's address and port: the client stays, its honest
// messages pass, and the log holds a bounded share of the lines with a count after.
TEST(GameServerHostile, GarbageFromAClientsPortFillsNoLog)
{
    ServerHarness h(75);
    HarnessClient& a = h.Join("alpha");
    h.Join("beta");
    h.Frame(3);
    const size_t before = h.serverLines.size();
    std::vector<uint8_t> junk = {20, 0x55, 7, 21, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const int32_t handle = GameServerAttach(h.server, false);
    MessageWriter w;
    const std::vector<uint8_t> hello = w.MachineType(140, "gamma");
    ASSERT_EQ(GameServerPeerWrite(h.server, handle, hello.data(), static_cast<int32_t>(hello.size())), 1);
    for (int32_t i = 0; i < 5000; ++i) {
        junk[1] = static_cast<uint8_t>(i);
        junk[2] = static_cast<uint8_t>(i * 7);
        GameServerPeerDatagram(h.server, handle, junk.data(), static_cast<int32_t>(junk.size()));
    }
    h.Frame(2);
    EXPECT_LE(static_cast<int32_t>(h.serverLines.size() - before), GS_LOG_PER_KIND + 20);
    EXPECT_TRUE(GameServerPeerOpen(h.server, handle));
    EXPECT_EQ(GameServerGetStats(h.server).players, 3);
    h.Step(GS_LOG_PERIOD_MS);
    GameServerPeerDatagram(h.server, handle, junk.data(), static_cast<int32_t>(junk.size()));
    h.Frame(2);
    EXPECT_GE(h.ServerCount("more lines like \"MSG: rejected message type "), 1);
    EXPECT_EQ(rt_Tick(a.e), 1);
}

// Connections opened and held without a word: the oldest give way, each goes after 5 s without a
// greeting, and a player joins all the while.
TEST(GameServerHostile, HeldConnectionsCannotKeepAPlayerOut)
{
    ServerHarness h(76);
    std::vector<plat::Socket> held;
    for (int32_t i = 0; i < 3 * GS_PENDING_MAX; ++i) {
        plat::Socket s(plat::SocketKind::Stream);
        ASSERT_TRUE(s.Bind(h.ClientAddress(20), 0));
        s.Connect(h.serverAddress, HARNESS_PORT + 1);
        held.push_back(std::move(s));
    }
    h.Frame(3);
    EXPECT_EQ(h.ServerCount("closed: too many connections without a greeting"), 2 * GS_PENDING_MAX);
    HarnessClient& a = h.Join("alpha");
    EXPECT_EQ(a.e->state, RT_STATE_CONNECTED);
    h.Step(GS_PENDING_MS);
    h.Frame(2);
    // Every held connection went, the oldest ones to make room (one more for alpha's), the rest
    // for their silence.
    EXPECT_GE(h.ServerCount("closed: no greeting in 5 s"), GS_PENDING_MAX - 2);
    EXPECT_EQ(h.ServerCount("closed: no greeting in 5 s") + h.ServerCount("closed: too many connections without a greeting"),
              3 * GS_PENDING_MAX);
    EXPECT_EQ(GameServerGetStats(h.server).players, 1);
    EXPECT_EQ(rt_Tick(a.e), 1);
}

int32_t OnePlayer()
{
    return 1;
}

// At the player limit (the server's own or a hosted game's) the client is told so at once: no
// wait for the connection's time-out.
TEST(GameServerHostile, AClientPastThePlayerLimitLearnsItAtOnce)
{
    GameServerSetup setup;
    setup.playerLimit = OnePlayer;
    ServerHarness h(77, setup);
    h.Join("alpha");
    HarnessClient& b = h.Add("beta");
    const uint32_t started = h.time.ms;
    EXPECT_EQ(h.Connect(b), -1);
    EXPECT_TRUE(b.e->client.refused);
    EXPECT_EQ(rt_GetLastError(b.e), RT_ERR_CLOSED);
    EXPECT_LT(h.time.ms - started, RT_CONNECT_WAIT_MS / 2);
    EXPECT_EQ(h.ServerCount("\"beta\" refused: the server is full (1 players)"), 1);
}
