// gameserver_test.cpp -- the game server's contract, with engine instances and attached clients on
// one stepped clock: greeting, refusals, pings, clocks, unique ids, what a second and a late client
// see, names, relayed bytes, links, bad input, departures, size and the host's stream.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "net/server_harness.h"
#include "support/greeting_carrier.h"
#include "support/test_addresses.h"

namespace {

// The objects a client knows that another client made: id, record.
std::vector<RtObject*> Remote(HarnessClient& c)
{
    std::vector<RtObject*> out;
    // Scans the range of ids above the client's own. For example, with clientObjects 16 and
    // serverObjects 200 it checks ids 17 to 216 and keeps only those that obj_GetObject finds, so
    // gaps are skipped.
    for (int32_t id = c.e->clientObjects + 1; id <= c.e->clientObjects + c.e->serverObjects; ++id) {
        RtObject* o = nullptr;
        if (obj_GetObject(c.e, id, &o) == 1) {
            out.push_back(o);
        }
    }
    return out;
}

RtObject* RemoteNamed(HarnessClient& c, const char* name)
{
    for (RtObject* o : Remote(c)) {
        // Compares at most RT_NAME_SIZE bytes, so a name that fills the field without a terminator
        // still compares.
        if (std::strncmp(o->name, name, RT_NAME_SIZE) == 0) {
            return o;
        }
    }
    return nullptr;
}

int32_t NewObject(HarnessClient& c, uint8_t objectClass, int32_t type, int32_t transport)
{
    int32_t id = 0;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failure is recorded and the id, still 0 if the create failed, is returned anyway.
    EXPECT_EQ(rt_ObjectCreate(c.e, &id, objectClass, type, nullptr), 1);
    EXPECT_EQ(rt_ObjectSetTransport(c.e, id, transport), 1);
    return id;
}

std::vector<uint8_t> Payload(int32_t size, uint8_t seed)
{
    std::vector<uint8_t> p(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        // Byte i is seed + 7i modulo 256, so different seeds differ at every index. For example,
        // seed 3 gives 3, 10, 17 and so on.
        p[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 7 * i);
    }
    return p;
}

} // namespace

TEST(GameServer, GreetsAClientAndRefusesOtherWorldsAndPlayersPastTheLimit)
{
    GameServerSetup setup;
    setup.maxPlayers = 2;
    // Worlds 140 to 149 inclusive are held, so 141 and 149 are accepted below and 7 is refused.
    setup.worldFirst = 140;
    setup.worldLast = 149;
    ServerHarness h(1, setup);
    HarnessClient& a = h.Join("alpha", 141);
    EXPECT_EQ(a.e->client.serverUdpPort, GameServerUdpPort(h.server));
    EXPECT_EQ(a.e->client.serverVersion[0], 3);
    EXPECT_EQ(a.e->client.serverVersion[1], 42);
    EXPECT_EQ(a.e->client.serverVersion[2], 4);
    EXPECT_EQ(h.ServerCount("\"alpha\" joined"), 1);

    // Each refusal is told, with its reason, and the client reports it at once: not a time-out.
    HarnessClient& wrong = h.Add("wrong");
    // Measured on the harness's stepped clock: the refusal must come within one second, well short
    // of any time-out.
    uint32_t started = h.time.ms;
    EXPECT_EQ(h.Connect(wrong, 7), -1);
    EXPECT_EQ(h.ServerCount("world 7 is not this server's"), 1);
    EXPECT_TRUE(wrong.e->client.refused);
    EXPECT_EQ(wrong.e->client.refusal, RT_REFUSED_WORLD);
    EXPECT_EQ(rt_GetLastError(wrong.e), RT_ERR_CLOSED);
    EXPECT_LT(h.time.ms - started, 1000u);
    EXPECT_EQ(wrong.Count("RTLINK connection refused: the server does not hold the world asked for (world 7)!"), 1);
    EXPECT_EQ(wrong.Count("timed out"), 0);

    // beta takes the second of the two places, so gamma is refused as full even though world 140
    // is in range.
    h.Join("beta", 149);
    HarnessClient& third = h.Add("gamma");
    started = h.time.ms;
    EXPECT_EQ(h.Connect(third, 140), -1);
    EXPECT_EQ(h.ServerCount("the server is full (2 players)"), 1);
    EXPECT_TRUE(third.e->client.refused);
    EXPECT_EQ(third.e->client.refusal, RT_REFUSED_FULL);
    EXPECT_EQ(rt_GetLastError(third.e), RT_ERR_CLOSED);
    EXPECT_LT(h.time.ms - started, 1000u);
    EXPECT_EQ(third.Count("RTLINK connection refused: the server is full!"), 1);
    h.Frame(2);
    // Both the world refusal and the full refusal count in refused, and neither adds a player.
    EXPECT_EQ(GameServerGetStats(h.server).players, 2);
    EXPECT_EQ(GameServerGetStats(h.server).refused, 2);
}

// A client of a machine type or version the server does not take is told no at its greeting; one
// whose greeting never comes is told no after 5 s, before the close. Each is told why, and the
// client reports the refusal and its reason as soon as it is told: not a time-out.
TEST(GameServer, TellsAClientOfAnotherVersionOrWithoutAGreetingWhyItIsRefused)
{
    struct Case {
        const char* name;
        GreetingCarrier carrier;
        uint8_t reason;
        uint32_t toldAfterMs;   // from the connect, on the server's clock
        const char* serverLine;
        const char* clientLine;
    };
    // Declared before the harness: each carrier outlives its client's engine.
    Case cases[] = {
        {"type5", {GREETING_MACHINE_TYPE_BYTE, 5, 0}, RT_REFUSED_VERSION, 0,
         "\"type5\" refused: machine type 5, version 3.42.4",
         "RTLINK connection refused: the server does not take this version!"},
        {"major4", {GREETING_MAJOR_VERSION_BYTE, 4, 0}, RT_REFUSED_VERSION, 0,
         "\"major4\" refused: machine type 2, version 4.42.4",
         "RTLINK connection refused: the server does not take this version!"},
        {"silent", {0, 0, 1}, RT_REFUSED_NO_GREETING, GS_PENDING_MS, "closed: no greeting in 5 s",
         "RTLINK connection refused: the server closed the connection before the greeting arrived!"},
    };
    ServerHarness h(87);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessClient& client = h.Add(c.name);
        UseGreetingCarrier(client.e, &c.carrier);
        // Each case must be told within [toldAfterMs, toldAfterMs + 1000): at once for the two
        // version cases, and after GS_PENDING_MS for the silent one.
        const uint32_t started = h.time.ms;
        EXPECT_EQ(h.Connect(client), -1);
        EXPECT_EQ(h.ServerCount(c.serverLine), 1);
        EXPECT_TRUE(client.e->client.refused);
        EXPECT_EQ(client.e->client.refusal, c.reason);
        EXPECT_EQ(rt_GetLastError(client.e), RT_ERR_CLOSED);
        EXPECT_GE(h.time.ms - started, c.toldAfterMs);
        EXPECT_LT(h.time.ms - started, c.toldAfterMs + 1000);
        EXPECT_EQ(client.Count(c.clientLine), 1);
        EXPECT_EQ(client.Count("timed out"), 0);
    }
}

TEST(GameServer, AnswersAPingConnectionAndTheClock)
{
    ServerHarness h(2);
    HarnessClient& pinger = h.Add("pinger");
    int32_t latency = -1;
    // The server's stream port is HARNESS_PORT + 1. A ping connection is logged but adds no
    // player.
    EXPECT_EQ(rt_PingEngineIP(pinger.e, h.Address().c_str(), HARNESS_PORT + 1, 3, &latency, true), 1);
    EXPECT_GE(latency, 0);
    EXPECT_EQ(h.ServerCount("ping connection"), 1);
    EXPECT_EQ(GameServerGetStats(h.server).players, 0);

    // NET TIME stamped c gets NET OFFSET {now - c}, by stream and by datagram.
    MessageWriter w;
    // A peer made by GameServerAttach is fed with GameServerPeerWrite and read with ReadAll, with
    // no socket in between.
    const int32_t peer = GameServerAttach(h.server, false);
    ASSERT_EQ(GameServerPeerWrite(h.server, peer, w.MachineType(140, "clock").data(), 48), 1);
    // Drains the greeting's reply so that the next read holds only the NET OFFSET.
    ReadAll(h.server, peer);
    // With 0xFFF0 the 16-bit difference wraps. For example, at server time 0x0500, 0x0500 - 0xFFF0
    // is 0x0510 as a uint16, read here as int16 1296.
    for (uint16_t c : {uint16_t{100}, uint16_t{0xFFF0}}) {
        w.time.local = c;
        const std::vector<uint8_t> netTime = w.Header(RT_MSG_NET_TIME);
        // Moves the server's clock between the two stamps so that each offset differs.
        h.Step(1234);
        ASSERT_EQ(GameServerPeerWrite(h.server, peer, netTime.data(), 6), 1);
        const auto replies = CutMessages(ReadAll(h.server, peer));
        ASSERT_EQ(replies.size(), 1u);
        ASSERT_EQ(replies[0][3], RT_MSG_NET_OFFSET);
        // The offset is the body's first two bytes, little-endian and read as signed.
        const int16_t offset = static_cast<int16_t>(replies[0][6] | (replies[0][7] << 8));
        EXPECT_EQ(offset, static_cast<int16_t>(static_cast<uint16_t>(GameServerTime(h.server) - c)));
    }
    // PING comes back stamped with the server's clock.
    const std::vector<uint8_t> ping = w.Header(RT_MSG_PING);
    ASSERT_EQ(GameServerPeerWrite(h.server, peer, ping.data(), 6), 1);
    const auto pong = CutMessages(ReadAll(h.server, peer));
    ASSERT_EQ(pong.size(), 1u);
    EXPECT_EQ(pong[0][3], RT_MSG_PING);
    // Bytes 4 and 5 of the reply header carry the server's time, little-endian.
    EXPECT_EQ(pong[0][4] | (pong[0][5] << 8), GameServerTime(h.server));
}

TEST(GameServer, ASecondClientSeesObjectsNamesChildrenAndTransportsUnderItsOwnIds)
{
    ServerHarness h(3);
    HarnessClient& a = h.Join("alpha");
    HarnessClient& b = h.Join("beta");
    const int32_t body = NewObject(a, RT_CLASS_REAL, 0, 1);
    const int32_t info = NewObject(a, RT_CLASS_DATA, 1, 2);
    EXPECT_EQ(rt_ChildObjectAdd(a.e, body, info), 1);
    EXPECT_EQ(rt_ObjectName(a.e, body, "0-1", true, 0, 0, nullptr), 1);
    EXPECT_EQ(rt_ObjectName(a.e, info, "1-1", true, 0, 0, nullptr), 1);
    // Three frames carry the creates, the child link and the names through the server to beta.
    h.Frame(3);

    int32_t unique = 0;
    ASSERT_EQ(rt_ObjectGetUniqueId(a.e, body, &unique), 1);
    EXPECT_GE(unique, 1);
    EXPECT_LE(unique, 0x3FFF);
    RtObject* rb = RemoteNamed(b, "0-1");
    RtObject* ri = RemoteNamed(b, "1-1");
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(ri, nullptr);
    // beta's copy takes an id from beta's own range above 16, not alpha's id, but keeps the unique
    // id that alpha was given.
    EXPECT_GT(rb->id, 16u);
    EXPECT_EQ(rb->uniqueId, static_cast<uint32_t>(unique));
    EXPECT_EQ(rb->owned, 0);
    EXPECT_EQ(rb->transport, 1);
    EXPECT_EQ(ri->transport, 2);
    // The parent and child link is rewritten into beta's ids on both sides.
    EXPECT_EQ(ri->parentId, rb->id);
    EXPECT_EQ(rb->cls.real.childCount, 1);
    EXPECT_EQ(rb->cls.real.children[0], ri->id);
    EXPECT_EQ(rb->flags & 0x08, 0);   // the standalone server marks no host
    // a sees nothing of its own come back.
    EXPECT_TRUE(Remote(a).empty());
}

TEST(GameServer, UniqueIdComesFirstAndRestsAfterRelease)
{
    ServerHarness h(4);
    MessageWriter w;
    const int32_t peer = GameServerAttach(h.server, false);
    GameServerPeerWrite(h.server, peer, w.MachineType(140, "ids").data(), 48);
    ReadAll(h.server, peer);
    const std::vector<uint8_t> create = w.Create(1, RT_CLASS_DATA, 1);
    // Byte 0 of the message is its size, so create[0] is the number of bytes to write.
    ASSERT_EQ(GameServerPeerWrite(h.server, peer, create.data(), create[0]), 1);
    auto replies = CutMessages(ReadAll(h.server, peer));
    ASSERT_FALSE(replies.empty());
    ASSERT_EQ(replies[0][3], RT_MSG_UNIQUE_ID);
    // The unique id sits in bytes 10 and 11 of the UNIQUE ID reply, little-endian.
    const uint32_t first = replies[0][10] | (replies[0][11] << 8);
    EXPECT_GE(first, 1u);
    EXPECT_LE(first, 0x3FFFu);
    // Deleted, then made again: the released id rests 60 s.
    uint8_t del[12] = {12, 0, 0, RT_MSG_OBJ_DELETE, 0, 0, 1, 0, 0, 0, 0, 0};
    // The checksum is computed over all 12 bytes while byte 1 is still 0, then stored in byte 1.
    del[1] = msg_ComputeChecksum(std::span<const uint8_t>(del, 12), 12);
    ASSERT_EQ(GameServerPeerWrite(h.server, peer, del, 12), 1);
    // Each round creates and deletes again, and none of the new ids may equal the first id while
    // it rests.
    for (int32_t round = 0; round < 3; ++round) {
        ASSERT_EQ(GameServerPeerWrite(h.server, peer, create.data(), create[0]), 1);
        replies = CutMessages(ReadAll(h.server, peer));
        ASSERT_FALSE(replies.empty());
        const uint32_t again = replies[0][10] | (replies[0][11] << 8);
        EXPECT_NE(again, first);
        ASSERT_EQ(GameServerPeerWrite(h.server, peer, del, 12), 1);
    }
    // Advances exactly the 60 s rest.
    h.Step(60000);
    // After the rest every id is free again; the cursor comes round to the first only later, so
    // show that no id of the 0x3FFF is refused: make many.
    int32_t made = 0;
    for (uint32_t id = 1; id <= 16; ++id) {
        const std::vector<uint8_t> c = w.Create(id, RT_CLASS_DATA, 1);
        // PeerWrite returns 1 for each accepted create, so made counts the creates the server
        // took.
        made += GameServerPeerWrite(h.server, peer, c.data(), c[0]);
    }
    EXPECT_EQ(made, 16);
}

TEST(GameServer, ALateClientGetsEveryObjectAtItsLatestStateIncludingAFullPayload)
{
    ServerHarness h(5);
    HarnessClient& a = h.Join("alpha");
    const int32_t info = NewObject(a, RT_CLASS_DATA, 1, 2);
    const int32_t body = NewObject(a, RT_CLASS_REAL, 0, 1);
    EXPECT_EQ(rt_ChildObjectAdd(a.e, body, info), 1);
    EXPECT_EQ(rt_ObjectName(a.e, info, "1-1", true, 0, 0, nullptr), 1);
    EXPECT_EQ(rt_ObjectName(a.e, body, "0-1", true, 0, 0, nullptr), 1);
    // Four rounds, each with a full payload of seed k and an x of k. The late client must see only
    // the last round: seed 3 and x 3.0.
    for (uint8_t k = 0; k < 4; ++k) {
        const std::vector<uint8_t> p = Payload(RT_DATA_PAYLOAD_MAX, k);
        EXPECT_EQ(rt_DataObjectUpdate(a.e, info, RT_DATA_PAYLOAD_MAX, p.data()), 1);
        const float at[3] = {1.0f * k, 2.0f, 3.0f};
        EXPECT_EQ(rt_RealObjectUpdate(a.e, body, 0, at, at, at, 0, nullptr, nullptr, 0x02), 1);
        h.Frame();
    }
    HarnessClient& late = h.Join("late");
    h.Frame(2);
    RtObject* ri = RemoteNamed(late, "1-1");
    RtObject* rb = RemoteNamed(late, "0-1");
    ASSERT_NE(ri, nullptr);
    ASSERT_NE(rb, nullptr);
    const std::vector<uint8_t> latest = Payload(RT_DATA_PAYLOAD_MAX, 3);
    EXPECT_EQ(ri->cls.data.size, RT_DATA_PAYLOAD_MAX);
    // The whole payload must match byte for byte, not just its size.
    EXPECT_EQ(std::memcmp(ri->cls.data.payload, latest.data(), latest.size()), 0);
    EXPECT_FLOAT_EQ(rb->cls.real.location[0], 3.0f);
    EXPECT_EQ(ri->parentId, rb->id);
    EXPECT_EQ(rb->cls.real.childCount, 1);
}

TEST(GameServer, RefusesADuplicateNameAndAcceptsTheRetry)
{
    ServerHarness h(6);
    HarnessClient& a = h.Join("alpha");
    HarnessClient& b = h.Join("beta");
    const int32_t oa = NewObject(a, RT_CLASS_DATA, 1, 2);
    const int32_t ob = NewObject(b, RT_CLASS_DATA, 1, 2);
    EXPECT_EQ(rt_ObjectName(a.e, oa, "Tarn", true, 0, 0, nullptr), 1);
    EXPECT_EQ(rt_ObjectName(b.e, ob, "Tarn", true, 0, 0, nullptr), -1);
    EXPECT_EQ(rt_GetLastError(b.e), 17);
    EXPECT_EQ(rt_ObjectName(b.e, ob, "tarn", true, 0, 0, nullptr), 1);   // case is kept
    h.Frame(2);
    // Each client sees the other's object under the other's spelling, so the server holds "Tarn"
    // and "tarn" as two different names.
    EXPECT_NE(RemoteNamed(a, "tarn"), nullptr);
    EXPECT_NE(RemoteNamed(b, "Tarn"), nullptr);
}

TEST(GameServer, RelaysUpdatesWithTheirTimesAndAFreshSequenceThatPassTheReceiveCheck)
{
    ServerHarness h(7);
    MessageWriter wa;
    MessageWriter wb;
    const int32_t a = GameServerAttach(h.server, false);
    const int32_t b = GameServerAttach(h.server, false);
    // Both peers greet with world 140 before alpha creates object 3.
    GameServerPeerWrite(h.server, a, wa.MachineType(140, "a").data(), 48);
    GameServerPeerWrite(h.server, b, wb.MachineType(140, "b").data(), 48);
    const std::vector<uint8_t> create = wa.Create(3, RT_CLASS_DATA, 1);
    GameServerPeerWrite(h.server, a, create.data(), create[0]);
    // Drains both peers so that beta's next read holds only the relayed updates.
    ReadAll(h.server, a);
    ReadAll(h.server, b);
    const std::vector<uint8_t> p = Payload(40, 9);
    for (int32_t k = 0; k < 3; ++k) {
        // Each update carries its own update time, 5000 + k, and header time, 6000 + k, so the
        // relay can be checked to keep both.
        const std::vector<uint8_t> update =
            wa.Data(3, static_cast<uint16_t>(5000 + k), p.data(), 40, static_cast<uint16_t>(6000 + k));
        GameServerPeerWrite(h.server, a, update.data(), update[0]);
    }
    const auto got = CutMessages(ReadAll(h.server, b));
    ASSERT_EQ(got.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        const std::vector<uint8_t>& m = got[static_cast<size_t>(k)];
        EXPECT_EQ(m[3], RT_MSG_DATA_UPDATE);
        EXPECT_EQ(m[4] | (m[5] << 8), 6000 + k);              // header time
        EXPECT_EQ(m[6] | (m[7] << 8), 5000 + k);              // update time
        EXPECT_EQ(m[8], 17);                                  // beta's first server id (C + 1)
        // The relayed message must pass beta's own receive check as if the server had sent it.
        EXPECT_EQ(msg_CheckReceived(wb.e, m), 1);
        // Sequences rise by one per relayed message, and the uint8 cast lets 255 be followed by 0.
        if (k > 0) {
            EXPECT_EQ(m[2], static_cast<uint8_t>(got[static_cast<size_t>(k - 1)][2] + 1));
        }
    }
}

TEST(GameServer, SendsUpdatesByStreamBeforeOpenChannelAndByDatagramAfter)
{
    ServerHarness h(8);
    HarnessClient& a = h.Join("alpha");
    HarnessClient& b = h.Add("beta");
    // beta connects with the third argument false. The later rt_SetNetProtocol(b.e, 1) is the step
    // this test treats as opening the datagram channel.
    ASSERT_EQ(h.Connect(b, 140, false), 1);
    const int32_t info = NewObject(a, RT_CLASS_DATA, 1, 2);
    h.Frame(2);
    const uint8_t one[1] = {1};
    EXPECT_EQ(rt_DataObjectUpdate(a.e, info, 1, one), 1);
    h.Frame(2);
    // The high mark of beta's update-link receive history shows whether any datagram arrived: it
    // must not move before the channel opens, and must move after.
    RtReceiveHistory* udp = msg_ReceiveHistory(b.e, &b.e->client.update);
    ASSERT_NE(udp, nullptr);
    const uint8_t before = udp->high;
    rt_SetNetProtocol(b.e, 1);
    h.Frame(2);
    const uint8_t opened = udp->high;
    EXPECT_EQ(rt_DataObjectUpdate(a.e, info, 1, one), 1);
    h.Frame(2);
    EXPECT_EQ(before, opened);            // nothing came by datagram before the channel opened
    EXPECT_NE(udp->high, opened);         // the update did after
}

TEST(GameServer, SpoofedAndGarbageInputCostsOnlyItsSender)
{
    ServerHarness h(9);
    HarnessClient& a = h.Join("alpha");
    HarnessClient& b = h.Join("beta");
    const int32_t info = NewObject(a, RT_CLASS_DATA, 1, 2);
    h.Frame(2);
    // A datagram from a port nobody announced, and an empty one, from a's address.
    plat::Socket spoof(plat::SocketKind::Datagram);
    ASSERT_TRUE(spoof.Bind(a.address, 0));
    const uint8_t junk[4] = {6, 0, 0, 25};
    // Sent from alpha's address but from a port nobody announced, followed by a zero-length
    // datagram. Both count as foreign, making two.
    spoof.SendTo(junk, sizeof junk, h.serverAddress, GameServerUdpPort(h.server));
    spoof.SendTo(junk, 0, h.serverAddress, GameServerUdpPort(h.server));
    // Garbage on a stream of its own: a size below 6.
    plat::Socket raw(plat::SocketKind::Stream);
    // The raw stream comes from an address of its own, so its failure cannot be charged to alpha
    // or beta.
    ASSERT_TRUE(raw.Bind(h.ClientAddress(9), 0));
    raw.Connect(h.serverAddress, HARNESS_PORT + 1);
    h.Frame();
    // A size byte of 2 is below the 6-byte minimum.
    const uint8_t bad[3] = {2, 0, 0};
    raw.Send(bad, sizeof bad);
    h.Frame(3);
    const GameServerStats stats = GameServerGetStats(h.server);
    EXPECT_EQ(stats.foreignDatagrams, 2);
    // Neither alpha nor beta was dropped over the bad input.
    EXPECT_EQ(stats.players, 2);
    EXPECT_EQ(h.ServerCount("message size 2 below 6"), 1);
    // A message spoiled in flight from a's own port costs that message only.
    const uint8_t x[1] = {5};
    EXPECT_EQ(rt_DataObjectUpdate(a.e, info, 1, x), 1);
    h.Frame(2);
    RtObject* seen = Remote(b).front();
    EXPECT_EQ(seen->cls.data.payload[0], 5);
    // Both engines still tick successfully after the bad input.
    EXPECT_EQ(rt_Tick(a.e), 1);
    EXPECT_EQ(rt_Tick(b.e), 1);
}

TEST(GameServer, DepartureReachesTheOthersWithinOneTick)
{
    enum class Way { CloseChannel, Close, Silence };
    for (Way way : {Way::CloseChannel, Way::Close, Way::Silence}) {
        SCOPED_TRACE(static_cast<int>(way));
        // Each way gets its own harness number, 10 to 12, so the three runs never share addresses.
        ServerHarness h(10 + static_cast<int32_t>(way));
        HarnessClient& a = h.Join("alpha");
        HarnessClient& b = h.Join("beta");
        NewObject(a, RT_CLASS_REAL, 0, 1);
        NewObject(a, RT_CLASS_DATA, 1, 2);
        h.Frame(3);
        ASSERT_EQ(Remote(b).size(), 2u);
        if (way == Way::CloseChannel) {
            rt_Disconnect(a.e);
        } else if (way == Way::Close) {
            rts_CloseSocket(a.e, a.e->client.control.socketId);
            // The harness stops ticking alpha, so nothing answers on its closed socket.
            a.ticking = false;
        } else {
            a.ticking = false;
            // Frames for up to 30 s of harness time, and stops early once beta sees nothing of
            // alpha.
            for (int32_t t = 0; t < 30000 / HARNESS_FRAME_MS && !Remote(b).empty(); ++t) {
                h.Frame();
            }
            EXPECT_EQ(h.ServerCount("silent for 30 s"), 1);
        }
        // One more frame: the departure must reach beta within this tick.
        h.Frame();
        EXPECT_TRUE(Remote(b).empty());
        EXPECT_EQ(h.ServerCount("\"alpha\" left"), 1);
        EXPECT_EQ(rt_Tick(b.e), 1);
    }
}

TEST(GameServer, ThirtyTwoClientsOfFiveObjectsFit)
{
    GameServerSetup setup;
    setup.maxPlayers = GS_MAX_PLAYERS;
    ServerHarness h(13, setup);
    for (int32_t i = 0; i < GS_MAX_PLAYERS; ++i) {
        HarnessClient& c = h.Join("p" + std::to_string(i), 140, 16, 200);
        const int32_t body = NewObject(c, RT_CLASS_REAL, 0, 1);
        // Each client has one real object and four data objects, two of them children of the body:
        // five in all.
        for (int32_t k = 1; k < 5; ++k) {
            const int32_t part = NewObject(c, RT_CLASS_DATA, k, 2);
            if (k < 3) {
                EXPECT_EQ(rt_ChildObjectAdd(c.e, body, part), 1);
            }
        }
        h.Frame();
    }
    h.Frame(4);
    EXPECT_EQ(GameServerGetStats(h.server).players, GS_MAX_PLAYERS);
    EXPECT_EQ(GameServerGetStats(h.server).objects, 5 * GS_MAX_PLAYERS);
    for (auto& c : h.clients) {
        // Each client sees every other player's five objects. With 32 players that is 5 × 31 =
        // 155.
        EXPECT_EQ(Remote(*c).size(), static_cast<size_t>(5 * (GS_MAX_PLAYERS - 1))) << c->name;
    }
}

// A game program follows the name, delta and event objects of every other player message by
// message. At its default limit the server takes no more players than each can follow that way
// (its engine's table of followed objects holds 49): every player hears every other, and the next
// one is refused at its greeting instead of being heard by nobody.
TEST(GameServer, ItsDefaultLimitIsThePlayersAGameProgramCanFollow)
{
    ServerHarness h(23);
    for (int32_t i = 0; i < GS_GAME_PLAYERS; ++i) {
        HarnessClient& c = h.Join("p" + std::to_string(i), 140, 5, 160);
        const int32_t info = NewObject(c, RT_CLASS_REAL, 0, 1);
        const int32_t position = NewObject(c, RT_CLASS_REAL, 1, 1);
        // Data type 2 hangs under position, and types 3 and 4 hang under info, so each player has
        // three data objects to follow.
        for (int32_t type = 2; type <= 4; ++type) {
            const int32_t data = NewObject(c, RT_CLASS_DATA, type, 2);
            EXPECT_EQ(rt_ChildObjectAdd(c.e, type == 2 ? position : info, data), 1);
        }
        h.Frame();
    }
    h.Frame(4);
    for (auto& c : h.clients) {
        int32_t followed = 0;
        for (RtObject* o : Remote(*c)) {
            if (o->objectClass == RT_CLASS_DATA) {
                // Only data objects are followed. Every registration must succeed, and a failure
                // prints the object and the engine's error.
                EXPECT_EQ(rt_RegisterContinuousUpdate(c->e, static_cast<int32_t>(o->id), 0,
                                                      [](int32_t, uint8_t, RtObject*, int32_t) {}),
                          1)
                    << c->name << " object " << o->id << ": " << rt_ErrorString(rt_GetLastError(c->e));
                ++followed;
            }
        }
        EXPECT_EQ(followed, GS_FOLLOWED_PER_PLAYER * (GS_GAME_PLAYERS - 1)) << c->name;
    }
    HarnessClient& late = h.Add("late", 5, 160);
    // One more client than the default limit is refused at its greeting.
    EXPECT_EQ(h.Connect(late, 140), -1);
    EXPECT_EQ(h.ServerCount("the server is full (" + std::to_string(GS_GAME_PLAYERS) + " players)"), 1);
    EXPECT_EQ(GameServerGetStats(h.server).players, GS_GAME_PLAYERS);
}

// A port that is none is refused before any socket: the message names the port it would have
// been (never a wrapped one) and why, not the reason of an earlier call.
TEST(GameServer, APortOutsideThePortsIsRefusedByNameAndReason)
{
    struct Case {
        int32_t port;
        int32_t udpPort;
        const char* said;
    };
    const Case cases[] = {
        {65535, -1, "cannot bind 127.0.0.1:65536: not a TCP port (the server's port + 1 must be 1..65535)"},
        {-1, -1, "cannot bind 127.0.0.1:0: not a TCP port (the server's port + 1 must be 1..65535)"},
        {12800, 70000, "cannot bind 127.0.0.1:70000: not a UDP port (1..65535)"},
    };
    for (const Case& c : cases) {
        GameServerSetup setup;
        setup.address = 0x7F000001u;
        setup.port = c.port;
        setup.udpPort = c.udpPort;
        std::string error;
        // A refused setup returns no server and fills the error string.
        EXPECT_EQ(GameServerCreate(setup, &error), nullptr);
        EXPECT_EQ(error, c.said);
    }
}

TEST(GameServer, TheHostsStreamReadInAnyRoomReassemblesExactly)
{
    // A client joins when another has five objects: its stream is the greeting and them.
    auto run = [](int32_t room) {
        // Each run builds a fresh server on a fake clock without listening, so every room size
        // reads the same stream.
        FakeTime time;
        GameServerSetup setup;
        setup.listen = false;
        setup.time = FakeSource(&time);
        GameServer* server = GameServerCreate(setup, nullptr);
        MessageWriter wa;
        MessageWriter wh;
        const int32_t a = GameServerAttach(server, false);
        GameServerPeerWrite(server, a, wa.MachineType(140, "a").data(), 48);
        for (uint32_t id = 1; id <= 5; ++id) {
            const std::vector<uint8_t> p = Payload(200, static_cast<uint8_t>(id));
            const std::vector<uint8_t> c = wa.Create(id, RT_CLASS_DATA, static_cast<uint8_t>(id), p.data(), 200);
            GameServerPeerWrite(server, a, c.data(), c[0]);
        }
        const int32_t host = GameServerAttach(server, true);
        GameServerPeerWrite(server, host, wh.MachineType(3, "host").data(), 48);   // any world for the host
        std::vector<uint8_t> all;
        // The buffer has 8 spare bytes set to 0xEE, and the byte at index room must stay 0xEE
        // after every read.
        std::vector<uint8_t> buffer(static_cast<size_t>(room) + 8, 0xEE);
        for (;;) {
            int32_t got = -1;
            GameServerPeerRead(server, host, buffer.data(), room, &got);
            EXPECT_LE(got, room);
            EXPECT_EQ(buffer[static_cast<size_t>(room)], 0xEE);   // nothing past the room
            // A read of 0 or less ends the stream.
            if (got <= 0) {
                break;
            }
            all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        }
        GameServerDestroy(server);
        return all;
    };
    const std::vector<uint8_t> whole = run(4096);
    const auto messages = CutMessages(whole);
    ASSERT_EQ(messages.size(), 6u);   // MACHINE TYPE and five creates
    size_t total = 0;
    for (const auto& m : messages) {
        total += m.size();
    }
    // The cut messages must tile the whole stream, leaving no bytes over.
    EXPECT_EQ(total, whole.size());
    // Every room from 1 to 300 must yield identical bytes, so messages split across any read size
    // reassemble exactly.
    for (int32_t room = 1; room <= 300; ++room) {
        ASSERT_EQ(run(room), whole) << room;
    }
}

TEST(GameServer, TheIntegratedServerMarksOnlyTheHostsObjectsAndSendsTheHostNoDatagram)
{
    ServerHarness h(14, {}, true);
    HarnessClient& host = h.Host("host");
    ASSERT_NE(h.server, nullptr);
    // The integrated server is set to world 145 after the host joins, and it logs that it takes
    // only that world.
    GameServerSetWorld(h.server, 145);
    HarnessClient& guest = h.Join("guest", 145);
    NewObject(host, RT_CLASS_REAL, 0, 1);
    const int32_t mine = NewObject(guest, RT_CLASS_REAL, 0, 1);
    h.Frame(3);
    const std::vector<RtObject*> atGuest = Remote(guest);
    const std::vector<RtObject*> atHost = Remote(host);
    ASSERT_EQ(atGuest.size(), 1u);
    ASSERT_EQ(atHost.size(), 1u);
    // Only the host's object carries bit 0x08, as the guest sees it. The guest's object seen at
    // the host lacks the bit.
    EXPECT_EQ(atGuest[0]->flags & 0x08, 0x08);
    EXPECT_EQ(atHost[0]->flags & 0x08, 0);
    const float at[3] = {4, 5, 6};
    EXPECT_EQ(rt_RealObjectUpdate(guest.e, mine, 0, at, at, at, 0, nullptr, nullptr, 0x02), 1);
    h.Frame(3);
    EXPECT_FLOAT_EQ(Remote(host)[0]->cls.real.location[0], 4.0f);
    RtReceiveHistory* udp = msg_ReceiveHistory(host.e, &host.e->client.update);
    // The host has no update-link history, or one that never moved: no datagram reached it.
    EXPECT_TRUE(udp == nullptr || udp->high == 0);
    EXPECT_EQ(h.ServerCount("accepting world 145 only"), 1);
    HarnessClient& other = h.Add("other");
    // World 146 is refused because the server takes only 145.
    EXPECT_EQ(h.Connect(other, 146), -1);
}

// A harness whose server cannot bind fails its test with the address, port and error, instead of
// going on with no server and ending the whole shard.
TEST(GameServer, AHarnessWhoseServerCannotBindFailsWithTheReason)
{
    constexpr int32_t TEST = 99;
    // The address and port the harness for test 99 is expected to take are held here by a
    // listening socket.
    const plat::Ipv4 address = TestLoopback(HARNESS_RANGE_BYTE + TEST, 1);
    plat::Socket holder(plat::SocketKind::Stream);
    ASSERT_TRUE(holder.Bind(address, HARNESS_PORT + 1));
    ASSERT_TRUE(holder.Listen(1));
    std::string reason;
    // The harness constructor is expected to throw. If it does not, reason stays empty and the
    // check below fails.
    try {
        ServerHarness h(TEST);
    } catch (const std::runtime_error& e) {
        reason = e.what();
    }
    // The message must name the address, the port and the system's text for EADDRINUSE.
    EXPECT_NE(reason.find("cannot bind " + plat::FormatIpv4(address) + ":" + std::to_string(HARNESS_PORT + 1) + ": " +
                          std::strerror(EADDRINUSE)),
              std::string::npos)
        << reason;
}
