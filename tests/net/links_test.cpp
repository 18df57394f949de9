// links_test.cpp -- the client's links against the pumped server: cutting the control stream at
// every position, the UDP port search, the dispatcher's rows, link failures, traces, and the
// update link's datagrams, each dropping exactly its bad part.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "net/fake_server.h"
#include "net/net_golden.h"
#include "net/net_harness.h"

namespace {

constexpr int32_t SUITE = 11;
constexpr int32_t C = 4;    // client ids 1..4, server ids 5..24
constexpr int32_t S = 20;

std::vector<uint32_t> g_updates;   // payload byte 0 of each applied DATA UPDATE, in order

void NoteUpdate(int32_t, uint8_t, RtObject* object, int32_t)
{
    g_updates.push_back(object->cls.data.payload[0]);
}

// Messages written by a scratch instance at net time t.
struct Writer {
    Writer() : h(C, S) {}
    std::vector<uint8_t> DataUpdate(uint32_t id, uint8_t first, uint16_t time = 0)
    {
        RtDataUpdateMsg m{};
        m.timestamp = time;
        m.objectId = id;
        m.size = 3;
        m.payload[0] = first;
        msg_SendDataUpdate(h.engine, &link, m);
        return h.sent.back();
    }
    std::vector<uint8_t> RealUpdate(uint32_t id, uint8_t mask, float x, uint16_t time)
    {
        RtRealUpdateMsg m{};
        m.time = time;
        m.objectId = id;
        m.ivalSelect = mask;
        std::memcpy(m.classData + RT_REAL_LOCATION, &x, 4);
        std::memcpy(m.classData + RT_REAL_VELOCITY, &x, 4);
        msg_SendRealUpdate(h.engine, &link, m);
        return h.sent.back();
    }
    std::vector<uint8_t> Create(uint32_t id, uint8_t objectClass, uint32_t parent = 0)
    {
        RtObjCreateMsg m{};
        m.objectId = id;
        m.image.bytes[RT_OBJ_CLASS] = objectClass;
        m.image.bytes[RT_OBJ_TYPE] = 2;
        std::memcpy(m.image.bytes + RT_OBJ_ID, &id, 4);
        std::memcpy(m.image.bytes + RT_OBJ_PARENT_ID, &parent, 4);
        m.image.bytes[RT_OBJ_TRANSPORT] = 1;
        m.image.bytes[RT_OBJ_FLAGS] = 0x10;   // the server's flags, without "in use"
        msg_SendObjCreate(h.engine, &link, m);
        return h.sent.back();
    }
    NetHarness h;
    RtLink link;
};

// A client connected to a pumped server over its control link.
struct Linked {
    explicit Linked(int32_t test)
        : address(TestAddress(SUITE, test)), server(address), h(C, S), updatePort(FreeUdpPort(address))
    {
        EXPECT_NE(updatePort, 0);
        h.CreateModules(address);
        const std::string text = plat::FormatIpv4(address);
        EXPECT_EQ(clt_OpenControlLink(h.engine, text.c_str(), server.Port()), 1);
        server.Pump();
        g_updates.clear();
    }
    // Sends bytes from the server and runs the receive loop once.
    int32_t Deliver(const std::vector<uint8_t>& bytes)
    {
        server.Script(bytes);
        server.Pump();
        return clt_ReceiveAll(h.engine);
    }
    RtObject* Object(int32_t id)
    {
        RtObject* o = nullptr;
        return obj_GetObject(h.engine, id, &o) == 1 ? o : nullptr;
    }
    plat::Ipv4 address;
    FakeServer server;
    NetHarness h;
    uint16_t updatePort;   // the local port of the update link a test opens
    Writer w;
};

} // namespace

TEST(NetLinks, StreamCutAtEveryPositionParsesWhatIsWhole)
{
    Linked l(1);
    ASSERT_EQ(l.Deliver(l.w.Create(5, RT_CLASS_DATA)), RT_RECEIVED);
    ASSERT_NE(l.Object(5), nullptr);
    l.h.engine->client.continuous[0] = RtContinuousEntry{5, 0, NoteUpdate};
    l.h.engine->client.continuousCount = 1;

    uint8_t next = 0;
    for (size_t cut = 1;; ++cut) {
        std::vector<std::vector<uint8_t>> messages;
        for (int32_t i = 0; i < 4; ++i) {
            messages.push_back(l.w.DataUpdate(5, static_cast<uint8_t>(next + i)));
        }
        const std::vector<uint8_t> stream = Join({messages[0], messages[1], messages[2], messages[3]});
        if (cut >= stream.size()) {
            break;
        }
        SCOPED_TRACE(cut);
        g_updates.clear();
        l.server.Script(stream, {cut});
        l.server.Pump();
        clt_ReceiveAll(l.h.engine);
        const size_t whole = cut / messages[0].size();   // all four have one size
        ASSERT_EQ(g_updates.size(), whole);
        l.server.Pump();
        EXPECT_EQ(clt_ReceiveAll(l.h.engine), RT_RECEIVED);
        ASSERT_EQ(g_updates.size(), 4u);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(g_updates[i], static_cast<uint8_t>(next + i));
        }
        next = static_cast<uint8_t>(next + 4);
    }
}

TEST(NetLinks, ThreeMessagesAndTenBytesCarryTenBytesOver)
{
    Linked l(2);
    l.Deliver(l.w.Create(5, RT_CLASS_DATA));
    l.h.engine->client.continuous[0] = RtContinuousEntry{5, 0, NoteUpdate};
    l.h.engine->client.continuousCount = 1;
    const std::vector<uint8_t> fourth = l.w.DataUpdate(5, 4);
    const std::vector<uint8_t> stream =
        Join({l.w.DataUpdate(5, 1), l.w.DataUpdate(5, 2), l.w.DataUpdate(5, 3), fourth});
    l.server.Script(stream, {stream.size() - fourth.size() + 10});
    l.server.Pump();
    EXPECT_EQ(clt_ReceiveAll(l.h.engine), RT_RECEIVED);
    EXPECT_EQ(g_updates, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(l.h.engine->client.control.receive.carryLength, 10);
    l.server.Pump();
    EXPECT_EQ(clt_ReceiveAll(l.h.engine), RT_RECEIVED);
    EXPECT_EQ(g_updates, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(NetLinks, PortSearchSkipsHeldPorts)
{
    const plat::Ipv4 address = TestAddress(SUITE, 3);
    NetHarness h(C, S);
    h.CreateModules(address);
    // The search runs over the ten ports from the engine's first one; the test holds all ten and
    // lets the third go.
    HeldUdpPorts held = HoldFreeUdpPorts(address, RT_UDP_PORTS);
    ASSERT_NE(held.first, 0) << "no run of free ports on the test's address";
    const int32_t first = held.first;
    h.engine->udpPortBase = first;
    held.Free(2);
    auto line = [](int32_t port, const char* what) {
        return "clt_FindFreeUdpPort:  port " + std::to_string(port) + " " + what + "\n";
    };
    int32_t port = 0;
    EXPECT_EQ(clt_FindFreeUdpPort(h.engine, "127.0.0.1", &port), 1);
    EXPECT_EQ(port, first + 2);
    EXPECT_EQ(h.CountLines(line(first, "taken")), 1);
    EXPECT_EQ(h.CountLines(line(first + 1, "taken")), 1);
    EXPECT_EQ(h.CountLines(line(first + 2, "available")), 1);
    // The port found stays bound until the update link takes it: nobody else gets it meanwhile.
    EXPECT_EQ(h.engine->sockets.inUse, 1);
    plat::Socket late(plat::SocketKind::Datagram);
    EXPECT_FALSE(late.Bind(address, static_cast<uint16_t>(first + 2)));
    clt_ReleaseHeldUdpPort(h.engine);
    EXPECT_EQ(h.engine->sockets.inUse, 0);

    // The search let the port go again; held once more, no port of the ten is left.
    held.sockets[2] = plat::Socket(plat::SocketKind::Datagram);
    ASSERT_TRUE(held.sockets[2].Bind(address, static_cast<uint16_t>(first + 2)));
    EXPECT_EQ(clt_FindFreeUdpPort(h.engine, "127.0.0.1", &port), -1);
    EXPECT_EQ(port, 0);
}

TEST(NetLinks, DispatchRows)
{
    Linked l(4);
    RtEngine* e = l.h.engine;

    // MACHINE TYPE while pinging changes neither the version nor the UDP port.
    e->state = RT_STATE_PINGING;
    l.Deliver(FromHex(G_SERVER_MACHINE));
    EXPECT_EQ(e->client.serverUdpPort, 0u);
    EXPECT_TRUE(e->client.serverTypeReceived);
    e->state = RT_STATE_CONNECTED;
    l.Deliver(FromHex(G_SERVER_MACHINE));
    EXPECT_EQ(e->client.serverUdpPort, 0x0a28u);
    EXPECT_EQ(l.h.CountLines("RTLINK SERVER VERSION NUMBER -> 03.42.07"), 1);

    // OBJ CREATE: only a free server id; the server's flags keep "in use".
    l.Deliver(Join({l.w.Create(6, RT_CLASS_REAL), l.w.Create(7, RT_CLASS_REAL, 6), l.w.Create(2, RT_CLASS_REAL)}));
    ASSERT_NE(l.Object(6), nullptr);
    EXPECT_EQ(l.Object(6)->flags, 0x11);
    EXPECT_EQ(l.Object(6)->owned, 0);
    EXPECT_EQ(l.Object(6)->type, 2);
    EXPECT_EQ(l.Object(7)->parentId, 6u);
    EXPECT_EQ(l.Object(6)->cls.real.childCount, 1);
    EXPECT_EQ(l.Object(2), nullptr);
    EXPECT_EQ(l.h.CountLines("outside the server's ids"), 1);
    l.Deliver(l.w.Create(6, RT_CLASS_DATA));
    EXPECT_EQ(l.Object(6)->objectClass, RT_CLASS_REAL);
    EXPECT_EQ(l.h.CountLines("already in use"), 1);

    // REAL UPDATE copies the selected variables only.
    l.Deliver(l.w.RealUpdate(6, 0x02, 5.0f, 100));
    EXPECT_FLOAT_EQ(l.Object(6)->cls.real.location[0], 5.0f);
    EXPECT_FLOAT_EQ(l.Object(6)->cls.real.velocity[0], 0.0f);
    EXPECT_EQ(l.Object(6)->drTime, 100);

    // OBJ DELETE: the server's objects only; the child loses its parent.
    int32_t own = 0;
    ASSERT_EQ(obj_NewObject(e, &own, RT_CLASS_DATA, 0), 1);
    clt_ClearTickLists(e);
    std::vector<uint8_t> del = FromHex(G_DELETE);
    del[6] = static_cast<uint8_t>(own);
    Resign(del);
    l.Deliver(del);
    EXPECT_NE(l.Object(own), nullptr);
    del[6] = 6;
    Resign(del);
    l.Deliver(del);
    EXPECT_EQ(l.Object(6), nullptr);
    EXPECT_EQ(l.Object(7)->parentId, 0u);
    ASSERT_EQ(e->client.deleted.size(), 1u);
    EXPECT_EQ(e->client.deleted[0].id, 6);

    // NAME RESULT: for this client's objects; the pending name is written and its routine told.
    static int32_t s_status = 0;
    e->ctl.names.assign(64, RtPendingName{});
    RtPendingName& request = e->ctl.names[static_cast<size_t>(own)];
    request.pending = true;
    std::snprintf(request.name, sizeof request.name, "0-7");
    request.routine = [](int32_t status, int32_t, int32_t, int32_t) { s_status = status; };
    std::vector<uint8_t> result = FromHex(G_NAME_RESULT);
    result[6] = static_cast<uint8_t>(own);
    Resign(result);
    l.Deliver(result);
    EXPECT_STREQ(std::string(l.Object(own)->name, 3).c_str(), "0-7");
    EXPECT_EQ(s_status, 1);
    EXPECT_EQ(e->client.nameResult.id, own);
    result[6] = 7;   // a server object
    Resign(result);
    s_status = 0;
    l.Deliver(result);
    EXPECT_EQ(s_status, 0);
    EXPECT_EQ(l.h.CountLines("NAME RESULT for id 7"), 1);
}

// A VERIFICATION of status 0 before the server's MACHINE TYPE is the server saying no at the
// greeting; after it, it only takes the verified flag back.
TEST(NetLinks, VerificationRefusesOnlyBeforeTheServerGreets)
{
    Linked l(5);
    RtEngine* e = l.h.engine;
    auto verification = [](uint8_t status) {
        std::vector<uint8_t> body(static_cast<size_t>(msg_sizeof(RT_MSG_VERIFICATION) - 6), 0);
        body[0] = status;
        return ServerMessage(RT_MSG_VERIFICATION, body);
    };
    e->state = RT_STATE_CONNECTED;
    e->client.refused = false;
    l.Deliver(FromHex(G_SERVER_MACHINE));
    ASSERT_TRUE(e->client.serverTypeReceived);
    l.Deliver(verification(1));
    EXPECT_TRUE(e->client.verified);
    EXPECT_FALSE(e->client.refused);
    l.Deliver(verification(0));
    EXPECT_FALSE(e->client.verified);
    EXPECT_FALSE(e->client.refused) << "a greeted connection is not refused";

    e->client.serverTypeReceived = false;
    l.Deliver(verification(0));
    EXPECT_FALSE(e->client.verified);
    EXPECT_TRUE(e->client.refused) << "no greeting: the server said no";
}

TEST(NetLinks, ControlLinkFailuresEndTheSession)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;   // empty: the server closes
    };
    const Case cases[] = {
        {"server closes", {}},
        {"size byte 0", {0, 1, 2, 3}},
        {"unknown type", {8, 0, 0, 24, 0, 0, 0, 0}},
    };
    int32_t test = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Linked l(test++);
        int32_t id = 0;
        obj_NewObject(l.h.engine, &id, RT_CLASS_DATA, 0);
        clt_ClearTickLists(l.h.engine);
        if (c.bytes.empty()) {
            l.server.Close();
        } else {
            l.server.Script(c.bytes);
            l.server.Pump();
        }
        EXPECT_EQ(clt_ReceiveLoop(l.h.engine), RT_RECEIVE_FAILED);
        ASSERT_EQ(l.h.engine->client.tickErrorCount, 1);
        EXPECT_EQ(l.h.engine->client.tickErrors[0].code, RT_ERR_FATAL_NETWORK);
        EXPECT_FALSE(l.h.engine->client.control.open);
        EXPECT_EQ(l.Object(id), nullptr);   // abandoned
        EXPECT_EQ(l.h.CountLines("Object 1 abandoned"), 1);
    }
}

TEST(NetLinks, TracesOnlyWithDebugNetwork)
{
    Linked l(20);
    RtSendRequest ping{RT_MSG_PING, nullptr, 0};
    EXPECT_EQ(clt_SendMessage(l.h.engine, &l.h.engine->client.control, &ping), 1);
    l.Deliver(FromHex(G_PING));
    EXPECT_EQ(l.h.CountLines("CLT: "), 0);
    l.h.engine->debugNetwork = true;
    EXPECT_EQ(clt_SendMessage(l.h.engine, &l.h.engine->client.control, &ping), 1);
    l.Deliver(FromHex(G_PING));
    EXPECT_EQ(l.h.CountLines("CLT: Sending PING message\n"), 1);
    EXPECT_EQ(l.h.CountLines("CLT: Parse PING message\n"), 1);
    EXPECT_EQ(ping.size, 6);
    EXPECT_EQ(l.server.received.size(), 12u);

    RtSendRequest unknown{6, nullptr, 0};   // VERIFICATION has no writer
    RtLink stray;
    EXPECT_EQ(clt_SendMessage(l.h.engine, &stray, &unknown), -1);   // not a link of the engine
    EXPECT_TRUE(l.h.engine->client.control.open);
    EXPECT_EQ(clt_SendMessage(l.h.engine, &l.h.engine->client.control, &unknown), -1);
    EXPECT_EQ(l.h.CountLines("CLV: Unknown message header (type 6).\n"), 1);
    EXPECT_FALSE(l.h.engine->client.control.open);
}

TEST(NetLinks, DatagramsDropExactlyTheirBadPart)
{
    Linked l(30);
    RtEngine* e = l.h.engine;
    l.Deliver(Join({l.w.Create(5, RT_CLASS_DATA), l.w.Create(6, RT_CLASS_REAL)}));
    const std::string text = plat::FormatIpv4(l.address);
    ASSERT_EQ(clt_OpenUpdateLink(e, text.c_str(), l.updatePort, l.server.UdpPort()), 1);
    e->client.continuous[0] = RtContinuousEntry{5, 0, NoteUpdate};
    e->client.continuousCount = 1;
    static int32_t s_sequences = 0;
    e->recovery.sequenceCheck = [](RtEngine*, RtLink*, uint8_t, uint32_t) {
        ++s_sequences;
        return true;
    };

    const std::vector<uint8_t> a = l.w.DataUpdate(5, 1);
    const std::vector<uint8_t> b = l.w.DataUpdate(5, 2);
    std::vector<uint8_t> badSum = l.w.DataUpdate(5, 9);
    badSum[1] ^= 0xFF;
    std::vector<uint8_t> gp73 = l.w.RealUpdate(6, 0x10, 0.0f, 0);
    gp73[13] = 73;
    Resign(gp73);
    std::vector<uint8_t> list6 = FromHex(G_ID_LIST);
    list6[0] = 36;
    list6[11] = 6;
    list6.resize(36, 0);
    Resign(list6);
    const std::vector<uint8_t> cutB(b.begin(), b.begin() + 8);
    const std::vector<uint8_t> restB(b.begin() + 8, b.end());

    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> datagrams;
        bool foreign;
        std::vector<uint32_t> applied;
        int32_t lines;   // log lines written
    };
    const std::vector<Case> cases = {
        {"size 0", {Join({a, {0, 0, 0, 0, 0, 0}, b})}, false, {1}, 1},
        {"size 3", {Join({a, {3, 0, 0}, b})}, false, {1}, 1},
        {"cut tail", {Join({a, cutB})}, false, {1}, 1},
        {"two in one", {Join({a, b})}, false, {1, 2}, 0},
        {"one split over two", {Join({a, cutB}), restB}, false, {1}, 2},
        // The mismatch with its dump (two lines and two of bytes), then the datagram's line.
        {"wrong checksum", {Join({a, badSum, b})}, false, {1, 2}, 5},
        {"foreign port", {Join({a, b})}, true, {}, 1},
        {"gp code 73", {Join({a, gp73, b})}, false, {1, 2}, 1},
        {"OBJ ID LIST of 6", {Join({a, list6, b})}, false, {1, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_updates.clear();
        const size_t before = l.h.lines.size();
        const int32_t foreignBefore = e->client.foreignDatagrams;
        s_sequences = 0;
        for (const std::vector<uint8_t>& d : c.datagrams) {
            if (c.foreign) {
                l.server.InjectForeign(d, l.address, l.updatePort);
            } else {
                l.server.Inject(d, l.address, l.updatePort);
            }
        }
        clt_ReceiveAll(e);
        EXPECT_EQ(g_updates, c.applied);
        EXPECT_EQ(static_cast<int32_t>(l.h.lines.size() - before), c.lines);
        EXPECT_EQ(e->client.foreignDatagrams - foreignBefore, c.foreign ? 1 : 0);
        EXPECT_EQ(s_sequences, static_cast<int32_t>(c.applied.size()));   // bad bytes never reach it
        EXPECT_TRUE(e->client.control.open);
    }
}

// A datagram that carried more than the 64 numbers ahead of the window is lost: the next one's
// first number then lies "behind" the window. Each message is told from a copy by its bytes, so
// what follows the lost run is parsed, a copy still is not, and the run is asked for.
TEST(NetLinks, DatagramsAfterALostRunPastTheWindowAreParsed)
{
    Linked l(32);
    RtEngine* e = l.h.engine;
    msg_CreateModule(e);
    l.Deliver(l.w.Create(5, RT_CLASS_DATA));
    const std::string text = plat::FormatIpv4(l.address);
    ASSERT_EQ(clt_OpenUpdateLink(e, text.c_str(), l.updatePort, l.server.UdpPort()), 1);
    e->client.continuous[0] = RtContinuousEntry{5, 0, NoteUpdate};
    e->client.continuousCount = 1;
    e->recovery.sequenceCheck = msg_CheckOverdue;
    Writer datagrams;   // numbers from 0 on the update link
    std::vector<std::vector<uint8_t>> sent;
    for (int32_t n = 0; n < 390; ++n) {
        sent.push_back(datagrams.DataUpdate(5, static_cast<uint8_t>(n), static_cast<uint16_t>(n)));
    }
    auto deliver = [&](int32_t from, int32_t to) {
        for (int32_t n = from; n < to; ++n) {
            l.server.Inject(sent[static_cast<size_t>(n)], l.address, l.updatePort);
            if (n % 16 == 15 || n + 1 == to) {
                clt_ReceiveAll(e);
            }
        }
    };
    deliver(0, 300);
    ASSERT_EQ(g_updates.size(), 300u);
    g_updates.clear();
    // 300 to 369 are lost; 370 carries number 114, 186 behind the newest (43). The sender used
    // the number last more than the hold time before.
    l.h.Step(static_cast<int32_t>(RT_SEQUENCE_HOLD_MS));
    deliver(370, 390);
    deliver(375, 376);   // a copy
    std::vector<uint32_t> expected;
    for (int32_t n = 370; n < 390; ++n) {
        expected.push_back(static_cast<uint8_t>(n));
    }
    EXPECT_EQ(g_updates, expected);
    l.h.Step(100);
    msg_RepairGaps(e, &e->client.update);
    EXPECT_EQ(msg_ReceiveHistory(e, &e->client.update)->asked, 1);   // the run 44 .. 113 in one request
}

TEST(NetLinks, StaleRealUpdatesAreDropped)
{
    Linked l(31);
    RtEngine* e = l.h.engine;
    l.Deliver(l.w.Create(6, RT_CLASS_REAL));
    const std::string text = plat::FormatIpv4(l.address);
    ASSERT_EQ(clt_OpenUpdateLink(e, text.c_str(), l.updatePort, l.server.UdpPort()), 1);
    auto send = [&](float x, uint16_t time) {
        l.server.Inject(l.w.RealUpdate(6, 0x02, x, time), l.address, l.updatePort);
        clt_ReceiveAll(e);
        return l.Object(6)->cls.real.location[0];
    };
    EXPECT_FLOAT_EQ(send(1.0f, 1000), 1.0f);
    EXPECT_FLOAT_EQ(send(2.0f, 900), 1.0f);    // 100 ms older: reordered, dropped
    EXPECT_EQ(e->client.staleUpdates, 1);
    EXPECT_FLOAT_EQ(send(3.0f, 1000), 3.0f);   // the same time is not older
    l.h.Step(61000);
    EXPECT_FLOAT_EQ(send(4.0f, 800), 4.0f);    // 61 s after the last one: applied
    EXPECT_EQ(e->client.staleUpdates, 1);

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ(send(inf, 2000), 4.0f);    // non-finite: dropped
}

TEST(NetLinks, UpdateLinkErrorsKeepTheSession)
{
    Linked l(33);
    RtEngine* e = l.h.engine;
    const std::string text = plat::FormatIpv4(l.address);
    // The server's UDP port is closed: sends are refused or lost, reads would block.
    ASSERT_EQ(clt_OpenUpdateLink(e, text.c_str(), l.updatePort, 9), 1);
    ASSERT_EQ(clt_SetDefaultLink(e, 2), 1);
    RtSendRequest netTime{RT_MSG_NET_TIME, nullptr, 0};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(clt_SendMessage(e, &e->client.update, &netTime), 1);
        EXPECT_EQ(clt_ReceiveLoop(e), RT_RECEIVED_NOTHING);
    }
    EXPECT_TRUE(e->client.control.open);
    EXPECT_TRUE(e->client.update.open);
    EXPECT_EQ(e->client.tickErrorCount, 0);
}
