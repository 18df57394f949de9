// hostile_test.cpp -- the game server against peers that lie: the lines their bytes cause are
// bounded by kind and address with a count after, connections that never greet cannot keep a
// player out, and a client refused at the player limit learns it at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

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

namespace {

// A connection from client address n that greets as a ping connection asking for count replies.
plat::Socket PingGreeting(ServerHarness& h, int32_t n, uint32_t count)
{
    plat::Socket s(plat::SocketKind::Stream);
    EXPECT_TRUE(s.Bind(h.ClientAddress(n), 0));
    s.Connect(h.serverAddress, HARNESS_PORT + 1);
    for (int32_t i = 0; i < 1000 && s.ConnectDone() == 0; ++i) {
        plat::Sleep(1);
    }
    MessageWriter w;
    const std::vector<uint8_t> hello = w.MachineType(140, nullptr, count);
    EXPECT_EQ(s.Send(hello.data(), static_cast<int64_t>(hello.size())), static_cast<int64_t>(hello.size()));
    h.Frame();
    return s;
}

// The messages the server sent on a stream so far; closed tells whether it was closed after them.
std::vector<std::vector<uint8_t>> Received(plat::Socket& s, bool* closed = nullptr)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    int64_t got = 0;
    while ((got = s.Receive(buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (closed != nullptr) {
        *closed = got == 0;
    }
    return CutMessages(bytes);
}

} // namespace

// Connections opened and held without a word: while the waiting connections of an address, or
// all of them, are within their grace a newcomer that does not greet at once is refused; past
// their grace they give way (the address holding the most first, its oldest); each is told so
// before the close; each goes after 5 s without a greeting; players join all the while, one of
// them slow to greet.
TEST(GameServerHostile, HeldConnectionsCannotKeepAPlayerOut)
{
    ServerHarness h(76);
    plat::Socket slow(plat::SocketKind::Stream);
    ASSERT_TRUE(slow.Bind(h.ClientAddress(19), 0));
    slow.Connect(h.serverAddress, HARNESS_PORT + 1);
    h.Frame();
    std::vector<plat::Socket> held;
    auto hold = [&](int32_t address, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            plat::Socket s(plat::SocketKind::Stream);
            ASSERT_TRUE(s.Bind(h.ClientAddress(address), 0));
            s.Connect(h.serverAddress, HARNESS_PORT + 1);
            held.push_back(std::move(s));
        }
        h.Frame(3);
    };
    const std::string crowded = "closed: too many connections without a greeting\n";
    const std::string allNew = "closed: too many connections without a greeting, all of them new";
    hold(20, GS_PENDING_PER_ADDRESS + 5);
    EXPECT_EQ(h.ServerCount(allNew), 5) << "one address past its share, all within their grace: the newest are refused";
    EXPECT_EQ(h.ServerCount(crowded), 0);
    // Those refused are told no first, then closed; the first still wait.
    bool closed = false;
    const auto told = Received(held.back(), &closed);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0][3], RT_MSG_VERIFICATION);
    EXPECT_EQ(told[0][6], 0);
    EXPECT_EQ(told[0][7], RT_REFUSED_NO_GREETING);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Received(held.front(), &closed).empty());
    EXPECT_FALSE(closed);
    // The slow one, from an address of its own, is still there to greet.
    MessageWriter w;
    const std::vector<uint8_t> hello = w.MachineType(140, "slow");
    ASSERT_EQ(slow.Send(hello.data(), static_cast<int64_t>(hello.size())), static_cast<int64_t>(hello.size()));
    h.Frame(2);
    EXPECT_EQ(h.ServerCount("\"slow\" joined"), 1);
    // From several addresses, all within their grace: the places fill, and a newcomer that does
    // not greet at once is refused, whatever its address.
    hold(21, GS_PENDING_MAX - GS_PENDING_PER_ADDRESS);
    EXPECT_EQ(h.ServerCount(crowded), 0);
    EXPECT_EQ(h.ServerCount(allNew), 5);
    hold(22, 3);
    EXPECT_EQ(h.ServerCount(allNew), 5 + 3);
    // A player whose greeting is here when its connection is taken joins, even from the address
    // whose share is full.
    plat::Socket prompt(plat::SocketKind::Stream);
    ASSERT_TRUE(prompt.Bind(h.ClientAddress(20), 0));
    prompt.Connect(h.serverAddress, HARNESS_PORT + 1);
    for (int32_t i = 0; i < 1000 && prompt.ConnectDone() == 0; ++i) {
        plat::Sleep(1);
    }
    const std::vector<uint8_t> promptHello = w.MachineType(140, "prompt");
    ASSERT_EQ(prompt.Send(promptHello.data(), static_cast<int64_t>(promptHello.size())),
              static_cast<int64_t>(promptHello.size()));
    h.Frame(2);
    EXPECT_EQ(h.ServerCount("\"prompt\" joined"), 1);
    EXPECT_EQ(h.ServerCount(allNew), 5 + 3);
    const auto refused = Received(held.back(), &closed);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0][7], RT_REFUSED_NO_GREETING);
    EXPECT_TRUE(closed);
    // Past their grace they give way, the address holding the most (the older of two alike) first:
    // one of the first address, one of the second, one of the first.
    h.Step(GS_GREETING_GRACE_MS);
    const size_t before = h.serverLines.size();
    hold(23, 3);
    EXPECT_EQ(h.ServerCount(crowded), 3);
    std::string gaveWay;
    for (size_t i = before; i < h.serverLines.size(); ++i) {
        const size_t at = h.serverLines[i].find(" closed: too many connections without a greeting\n");
        if (at == std::string::npos) continue;
        const std::string who = h.serverLines[i].substr(h.serverLines[i].find("client "), at - h.serverLines[i].find("client "));
        for (const std::string& line : h.serverLines) {
            if (line.find(who + " connected from ") != std::string::npos) {
                gaveWay += line.find(plat::FormatIpv4(h.ClientAddress(20)) + " ") != std::string::npos ? "A" : "B";
            }
        }
    }
    EXPECT_EQ(gaveWay, "ABA");
    HarnessClient& a = h.Join("alpha");
    EXPECT_EQ(a.e->state, RT_STATE_CONNECTED);
    h.Step(GS_PENDING_MS);
    h.Frame(2);
    // One gave way to alpha's connection: a player's connection is pending too until it greets.
    EXPECT_EQ(h.ServerCount("closed: no greeting in 5 s"), GS_PENDING_MAX - 1);
    EXPECT_EQ(h.ServerCount("closed: no greeting in 5 s") + h.ServerCount("closed: too many connections"),
              GS_PENDING_MAX + 5 + 3 + 3);
    EXPECT_EQ(GameServerGetStats(h.server).players, 3);
    EXPECT_EQ(rt_Tick(a.e), 1);
}

// A game's worth of players behind one address connect at the same moment and greet late, as on
// a long round trip or from a busy machine, yet within their grace: none is closed, all join.
TEST(GameServerHostile, PlayersFromOneAddressWhoConnectTogetherAndGreetLateAllJoin)
{
    GameServerSetup setup;
    setup.maxPlayers = GS_MAX_PLAYERS;
    ServerHarness h(86, setup);
    std::vector<plat::Socket> players;
    for (int32_t i = 0; i < GS_MAX_PLAYERS; ++i) {
        plat::Socket s(plat::SocketKind::Stream);
        ASSERT_TRUE(s.Bind(h.ClientAddress(40), 0));
        s.Connect(h.serverAddress, HARNESS_PORT + 1);
        players.push_back(std::move(s));
    }
    h.Frame(3);
    h.Step(GS_GREETING_GRACE_MS - 100);
    h.Frame();
    for (int32_t i = 0; i < GS_MAX_PLAYERS; ++i) {
        MessageWriter w(1, 1);
        const std::vector<uint8_t> hello = w.MachineType(140, ("late" + std::to_string(i)).c_str());
        ASSERT_EQ(players[i].Send(hello.data(), static_cast<int64_t>(hello.size())), static_cast<int64_t>(hello.size()));
    }
    h.Frame(3);
    EXPECT_EQ(h.ServerCount(" joined from"), GS_MAX_PLAYERS);
    EXPECT_EQ(h.ServerCount("closed:"), 0);
    for (plat::Socket& s : players) {
        const auto replies = Received(s);
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies[0][3], RT_MSG_MACHINE_TYPE) << "greeted, not refused";
    }
    EXPECT_EQ(GameServerGetStats(h.server).players, GS_MAX_PLAYERS);
}


// Ping connections hold a bounded share of the places, from one address and in all; one past
// the share is told no at once; the rest go 10 s after their greeting; a player joins meanwhile.
TEST(GameServerHostile, PingConnectionsHoldABoundedShareOfThePlaces)
{
    ServerHarness h(78);
    std::vector<plat::Socket> held;
    for (int32_t i = 0; i < GS_PING_PER_ADDRESS + 3; ++i) {
        held.push_back(PingGreeting(h, 30, RT_PING_MAX));
    }
    h.Frame(2);
    EXPECT_EQ(h.ServerCount(": ping connection"), GS_PING_PER_ADDRESS);
    EXPECT_EQ(h.ServerCount("refused: too many ping connections"), 3);
    EXPECT_EQ(h.ServerCount("closed: too many ping connections"), 3);
    const auto taken = Received(held.front());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1][3], RT_MSG_VERIFICATION);
    EXPECT_EQ(taken[1][6], 1);
    bool closed = false;
    const auto refused = Received(held.back(), &closed);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0][3], RT_MSG_VERIFICATION);
    EXPECT_EQ(refused[0][6], 0) << "a refusal, not a greeting";
    EXPECT_TRUE(closed);
    for (int32_t n = 31; n < 31 + GS_PING_MAX; ++n) {
        held.push_back(PingGreeting(h, n, RT_PING_MAX));
    }
    h.Frame(2);
    EXPECT_EQ(h.ServerCount(": ping connection"), GS_PING_MAX);
    EXPECT_EQ(h.ServerCount("refused: too many ping connections"), 3 + GS_PING_PER_ADDRESS);
    HarnessClient& a = h.Join("alpha");
    EXPECT_EQ(a.e->state, RT_STATE_CONNECTED);
    h.Step(GS_PING_MS);
    h.Frame(2);
    EXPECT_EQ(h.ServerCount("closed: ping connection open 10 s"), GS_PING_MAX);
    EXPECT_EQ(GameServerGetStats(h.server).players, 1);
}

// A ping past its address's share is refused, and the engine reports the refusal at once.
TEST(GameServerHostile, APingPastItsShareLearnsItAtOnce)
{
    ServerHarness h(84);
    HarnessClient& pinger = h.Add("pinger");
    std::vector<plat::Socket> held;
    for (int32_t i = 0; i < GS_PING_PER_ADDRESS; ++i) {
        held.push_back(PingGreeting(h, 0, RT_PING_MAX));
    }
    const uint32_t started = h.time.ms;
    int32_t latency = 0;
    EXPECT_EQ(rt_PingEngineIP(pinger.e, h.Address().c_str(), HARNESS_PORT + 1, 3, &latency, false), -1);
    EXPECT_EQ(rt_GetLastError(pinger.e), RT_ERR_CLOSED);
    EXPECT_LT(h.time.ms - started, RT_PING_WAIT_MS / 2);
    EXPECT_EQ(pinger.Count("PING connection refused: the server is full!"), 1);
    held.clear();
    h.Frame(2);
    EXPECT_EQ(rt_PingEngineIP(pinger.e, h.Address().c_str(), HARNESS_PORT + 1, 3, &latency, false), 1);
}

// A ping connection whose client does not close it goes shortly after its last answer.
TEST(GameServerHostile, APingConnectionClosesOnceItsPingsAreAnswered)
{
    ServerHarness h(79);
    plat::Socket s = PingGreeting(h, 30, 2);
    ASSERT_EQ(Received(s).size(), 2u);
    MessageWriter w;
    for (int32_t i = 0; i < 2; ++i) {
        const std::vector<uint8_t> ping = w.Header(RT_MSG_PING);
        ASSERT_EQ(s.Send(ping.data(), 6), 6);
        h.Frame();
    }
    EXPECT_EQ(Received(s).size(), 2u);
    EXPECT_EQ(h.ServerCount("closed: pings answered"), 0) << "the client's own close comes first";
    h.Step(GS_PING_LINGER_MS);
    h.Frame(2);
    EXPECT_EQ(h.ServerCount("closed: pings answered"), 1);
}

// With every place taken the server says no in place of its greeting: the client reports a
// refusal at once, not a time-out.
TEST(GameServerHostile, AClientFindingNoFreePlaceIsToldSo)
{
    ServerHarness h(80);
    HarnessClient& late = h.Add("late");
    while (GameServerAttach(h.server, false) >= 0) {
    }
    const uint32_t started = h.time.ms;
    EXPECT_EQ(h.Connect(late), -1);
    EXPECT_TRUE(late.e->client.refused);
    EXPECT_EQ(rt_GetLastError(late.e), RT_ERR_CLOSED);
    EXPECT_LT(h.time.ms - started, RT_CONNECT_WAIT_MS / 2);
    EXPECT_EQ(h.ServerCount("no free place"), 1);
}

namespace {

void Write(GameServer* server, int32_t handle, const std::vector<uint8_t>& bytes)
{
    ASSERT_EQ(GameServerPeerWrite(server, handle, bytes.data(), static_cast<int32_t>(bytes.size())), 1);
}

std::vector<uint8_t> Delete(MessageWriter& w, uint32_t id)
{
    msg_SendObjDelete(w.e, &w.e->client.control, RtObjDeleteMsg{id});
    return w.last;
}

} // namespace

// A client holds at most its greeting's count of objects, and its creates come at most that many
// at once and GS_CREATES_PER_SECOND a second after.
TEST(GameServerHostile, AClientsCreatesAreBoundedByItsCountAndARate)
{
    ServerHarness h(81);
    MessageWriter w(20, 200);
    const int32_t churn = GameServerAttach(h.server, false);
    Write(h.server, churn, w.MachineType(140, "churn"));
    for (uint32_t id = 1; id <= 20; ++id) {
        Write(h.server, churn, w.Create(id, RT_CLASS_DATA, 9));
    }
    Write(h.server, churn, w.Create(21, RT_CLASS_DATA, 9));
    EXPECT_EQ(h.ServerCount("OBJ CREATE of id 21 ignored"), 1) << "past its count";
    EXPECT_EQ(GameServerGetStats(h.server).objects, 20);
    for (uint32_t id = 1; id <= 20; ++id) {
        Write(h.server, churn, Delete(w, id));
    }
    Write(h.server, churn, w.Create(1, RT_CLASS_DATA, 9));
    EXPECT_EQ(GameServerGetStats(h.server).objects, 0) << "its creates are spent";
    h.Step(1000);
    for (uint32_t id = 1; id <= GS_CREATES_PER_SECOND + 1; ++id) {
        Write(h.server, churn, w.Create(id, RT_CLASS_DATA, 9));
    }
    EXPECT_EQ(GameServerGetStats(h.server).objects, GS_CREATES_PER_SECOND);
    EXPECT_EQ(GameServerGetStats(h.server).createsRefused, 3);
    EXPECT_TRUE(GameServerPeerOpen(h.server, churn));
}

// Clients that come, create all they may, delete it and go, until every unique id rests: a
// player who joins then still gets ids for its objects and its name.
TEST(GameServerHostile, IdsChurnedByClientsComingAndGoingKeepNoOneOut)
{
    ServerHarness h(82);
    MessageWriter w(RT_MAX_CLIENT_OBJECTS, 200);
    for (uint32_t cycle = 0; cycle <= GS_UNIQUE_MAX / RT_MAX_CLIENT_OBJECTS + 1; ++cycle) {
        const int32_t churn = GameServerAttach(h.server, false);
        Write(h.server, churn, w.MachineType(140, ("churn" + std::to_string(cycle)).c_str()));
        std::vector<uint8_t> bytes;
        for (uint32_t id = 1; id <= RT_MAX_CLIENT_OBJECTS; ++id) {
            const std::vector<uint8_t> create = w.Create(id, RT_CLASS_DATA, 9);
            const std::vector<uint8_t> remove = Delete(w, id);
            bytes.insert(bytes.end(), create.begin(), create.end());
            bytes.insert(bytes.end(), remove.begin(), remove.end());
        }
        Write(h.server, churn, bytes);
        ReadAll(h.server, churn);
        EXPECT_EQ(GameServerPeerWrite(h.server, churn, w.Header(RT_MSG_CLOSE_CHANNEL).data(), 12), 0);
    }
    EXPECT_EQ(GameServerGetStats(h.server).objects, 0);
    MessageWriter honest;
    const int32_t player = GameServerAttach(h.server, false);
    Write(h.server, player, honest.MachineType(140, "honest"));
    for (uint32_t id = 1; id <= 5; ++id) {
        Write(h.server, player, honest.Create(id, RT_CLASS_DATA, 4));
    }
    Write(h.server, player, honest.Name(1, "0-7"));
    EXPECT_EQ(GameServerGetStats(h.server).objects, 5);
    EXPECT_EQ(h.ServerCount("no free unique id"), 0);
    int32_t named = 0;
    for (const auto& m : CutMessages(ReadAll(h.server, player))) {
        named += m[3] == RT_MSG_NAME_RESULT && m[10] == 1 ? 1 : 0;
    }
    EXPECT_EQ(named, 1);
}

namespace {

plat::Ipv4 g_Holder = 0;

// The first player comes in; after it only the holder of the last place.
bool HeldLastPlace(plat::Ipv4 address, int32_t players)
{
    return players == 0 || address == g_Holder;
}

} // namespace

// A join gate's no is the limit's answer: the client is refused at once.
TEST(GameServerHostile, AJoinPastTheGateIsRefusedAsAtTheLimit)
{
    GameServerSetup setup;
    setup.joinGate = HeldLastPlace;
    ServerHarness h(83, setup);
    h.Join("alpha");
    HarnessClient& b = h.Add("beta");
    HarnessClient& c = h.Add("gamma");
    g_Holder = c.address;
    EXPECT_EQ(h.Connect(b), -1);
    EXPECT_TRUE(b.e->client.refused);
    EXPECT_EQ(rt_GetLastError(b.e), RT_ERR_CLOSED);
    EXPECT_EQ(h.ServerCount("\"beta\" refused: the last place is held for another player"), 1);
    EXPECT_EQ(h.Connect(c), 1);
    EXPECT_EQ(GameServerGetStats(h.server).players, 2);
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
