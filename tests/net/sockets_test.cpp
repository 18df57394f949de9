// sockets_test.cpp -- the socket table over loopback: connects that fail at once or after the
// stepped 5 s, reads once and read-all, a peer's close, an empty datagram, the table limit and the
// send queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/fake_server.h"
#include "net/net_harness.h"

namespace {

// Drives the socket table through a harness engine against a fake loopback server on a stepped
// clock. Each test takes its own loopback address from SUITE and a test number, so no two tests
// share one. Connected builds the harness on that address, opens a nonblocking stream connect to
// the fake server and pumps the server once so it takes the connection. The tests then read error
// codes, log lines, metrics and queue sizes from the engine's socket table to check each case.
constexpr int32_t SUITE = 10;

// A nonblocking stream request that connects to the dotted form of address at port.
RtsRequest StreamTo(plat::Ipv4 address, uint16_t port)
{
    RtsRequest request;
    request.flags = RTS_STREAM | RTS_CONNECT | RTS_NONBLOCKING;
    std::snprintf(request.peer, sizeof request.peer, "%s", plat::FormatIpv4(address).c_str());
    request.peerPort = port;
    return request;
}

// Members are built in declaration order: address first, so the server and then the socket's
// request use it.
struct Connected {
    explicit Connected(int32_t test) : address(TestAddress(SUITE, test)), server(address)
    {
        h.CreateModules(address);
        id = rts_CreateSocket(h.engine, StreamTo(address, server.Port()), 0);
        server.Pump();
    }
    plat::Ipv4 address;
    NetHarness h;
    FakeServer server;
    int32_t id = -1;
};

} // namespace

TEST(NetSockets, ConnectToAClosedPortFailsAtOnce)
{
    const plat::Ipv4 address = TestAddress(SUITE, 1);
    uint16_t port = 0;
    {
        // Binding port 0 takes a free port; the probe closes when the block ends, leaving a port
        // nobody listens on, so the connect is refused at once.
        plat::Socket probe(plat::SocketKind::Stream);
        plat::Ipv4 bound = 0;
        ASSERT_TRUE(probe.Bind(address, 0));
        probe.LocalName(&bound, &port);
    }
    NetHarness h;
    h.CreateModules(address);
    const uint32_t start = h.time.ms;
    EXPECT_EQ(rts_CreateSocket(h.engine, StreamTo(address, port), 0), -1);
    EXPECT_EQ(h.engine->sockets.createError, RTS_ERR_CONNECT);
    // Less than a second of stepped time passes, so the refusal does not wait out the 5 s limit.
    EXPECT_LT(h.time.ms - start, 1000u);
    EXPECT_EQ(h.CountLines("RTS Connect... connect()"), 1);
}

TEST(NetSockets, ConnectToABacklogThatNeverAcceptsFailsAfterFiveSeconds)
{
    const plat::Ipv4 address = TestAddress(SUITE, 2);
    FakeServer server(address, FakeServer::Accept::Never);
    NetHarness h;
    h.CreateModules(address);
    // Each idle wait steps the clock 250 ms, so the 5 s limit is crossed within one step: between
    // 5000 and 5250 ms.
    h.idleStepMs = 250;
    const uint32_t start = h.time.ms;
    EXPECT_EQ(rts_CreateSocket(h.engine, StreamTo(address, server.Port()), 0), -1);
    EXPECT_EQ(h.engine->sockets.createError, RTS_ERR_CONNECT);
    EXPECT_GE(h.time.ms - start, 5000u);
    EXPECT_LE(h.time.ms - start, 5250u);
    EXPECT_EQ(h.CountLines("select() returns incorrect count"), 1);
    // The failed connect leaves no slot taken in the table.
    EXPECT_EQ(h.engine->sockets.inUse, 0);
}

TEST(NetSockets, ReadsOnceAndReadsAll)
{
    Connected c(3);
    ASSERT_GT(c.id, 0);
    ASSERT_TRUE(c.server.Connected());
    uint8_t buffer[16] = {};
    int32_t size = 6;
    // Read-once with nothing waiting still succeeds and reports size 0.
    EXPECT_EQ(rts_Receive(c.h.engine, c.id, buffer, &size, RTS_READ_ONCE), 1);   // nothing waiting
    EXPECT_EQ(size, 0);

    // Read-all of 6 bytes arriving 3 + 3: the first part is kept by the caller, the rest completes.
    c.server.Script({1, 2, 3, 4, 5, 6}, {3});
    c.server.Pump();
    size = 6;
    EXPECT_EQ(rts_Receive(c.h.engine, c.id, buffer, &size, RTS_READ_ALL), 1);
    EXPECT_EQ(size, 3);
    c.server.Pump();
    // The second read asks for the 3 bytes still missing and writes them after the first 3.
    int32_t rest = 6 - size;
    EXPECT_EQ(rts_Receive(c.h.engine, c.id, buffer + size, &rest, RTS_READ_ALL), 1);
    EXPECT_EQ(rest, 3);
    EXPECT_EQ(std::memcmp(buffer, "\1\2\3\4\5\6", 6), 0);

    RtsMetrics metrics;
    ASSERT_EQ(rts_GetMetrics(c.h.engine, c.id, &metrics), 1);
    // Both reads count towards the socket's received bytes: 3 + 3 = 6.
    EXPECT_EQ(metrics.receiveBytes, 6);
    EXPECT_EQ(metrics.kind, 2);
}

TEST(NetSockets, PeerClosingAfterThreeBytesReportsConnectionClosed)
{
    Connected c(4);
    ASSERT_GT(c.id, 0);
    c.server.Script({7, 8, 9});
    c.server.Pump();
    c.server.Close();
    uint8_t buffer[8] = {};
    int32_t size = 6;
    // The read fails because the peer closed, yet size still reports the 3 bytes that did arrive.
    EXPECT_EQ(rts_Receive(c.h.engine, c.id, buffer, &size, RTS_READ_ALL), -1);
    EXPECT_EQ(size, 3);
    // One byte more than the error text size leaves room for the terminator.
    char text[RTS_ERROR_TEXT_SIZE + 1] = {};
    EXPECT_EQ(rts_GetError(c.h.engine, text), RTS_CONNECTION_CLOSED);
    EXPECT_STREQ(text, "CONNECTION CLOSED");
}

// An empty datagram on a datagram socket is a datagram of no bytes, not a peer's close: the read
// succeeds with nothing, no error waits, and the socket goes on reading what comes next.
TEST(NetSockets, AnEmptyDatagramIsNoErrorAndTheSocketReadsOn)
{
    const plat::Ipv4 address = TestAddress(SUITE, 9);
    NetHarness h;
    h.CreateModules(address);
    RtsRequest request;
    request.flags = RTS_DATAGRAM | RTS_NONBLOCKING;
    const int32_t id = rts_CreateSocket(h.engine, request, 0);
    ASSERT_GT(id, 0);
    ASSERT_EQ(rts_SocketKind(h.engine, id), RTS_KIND_DATAGRAM);
    plat::Ipv4 bound = 0;
    uint16_t port = 0;
    // The sender needs the port the table's socket was bound to, taken from its socket.
    ASSERT_TRUE(h.engine->sockets.sockets[id].socket.LocalName(&bound, &port));
    plat::Socket sender(plat::SocketKind::Datagram);
    ASSERT_TRUE(sender.Bind(address, 0));
    // Each mode gets an empty datagram and then a 3-byte one, and both must come through whole.
    for (const int32_t mode : {RTS_READ_ONCE, RTS_READ_ALL}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(sender.SendTo("", 0, bound, port), 0);
        uint8_t buffer[16] = {};
        int32_t size = sizeof buffer;
        EXPECT_EQ(rts_Receive(h.engine, id, buffer, &size, mode), 1);
        EXPECT_EQ(size, 0);
        EXPECT_NE(rts_GetError(h.engine, nullptr), RTS_CONNECTION_CLOSED);
        const uint8_t three[3] = {4, 5, 6};
        ASSERT_EQ(sender.SendTo(three, 3, bound, port), 3);
        size = sizeof buffer;
        EXPECT_EQ(rts_Receive(h.engine, id, buffer, &size, mode), 1);
        EXPECT_EQ(size, 3);
        EXPECT_EQ(std::memcmp(buffer, three, 3), 0);
    }
}

// Host error numbers map onto the layer's codes; ECONNRESET and EPIPE share 10054, and
// ECONNREFUSED gets 10061 with the generic text.
TEST(NetSockets, ErrorNumbersMapOntoTheLayersCodes)
{
    struct Case {
        int hostError;
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {EAGAIN, 10035, "CALL WOULD NORMALLY WAIT"}, {ECONNRESET, 10054, "CONNECTION CLOSED"},
        {EPIPE, 10054, "CONNECTION CLOSED"},         {ENOTCONN, 10057, "NO CONNECTION EXISTS"},
        {EINVAL, 10022, "WSAEINVAL"},                {ECONNREFUSED, 10061, "UNSPECIFIED ERROR"},
    };
    NetHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostError);
        EXPECT_EQ(rts_ErrorCode(c.hostError), c.code);
        // Setting the last error directly lets GetError give the text of each code without a
        // failing call.
        h.engine->sockets.lastError = c.code;
        char text[RTS_ERROR_TEXT_SIZE + 1] = {};
        EXPECT_EQ(rts_GetError(h.engine, text), c.code);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(NetSockets, EleventhSocketIsRefused)
{
    NetHarness h;
    h.CreateModules(TestAddress(SUITE, 5));
    RtsRequest request;
    request.flags = 0x722;
    std::snprintf(request.peer, sizeof request.peer, "127.0.0.1");
    request.peerPort = 3000;
    // Ids start at 1 and run to RTS_SOCKETS; the next create finds no free slot, returns -1 and
    // logs one line.
    for (int32_t i = 1; i <= RTS_SOCKETS; ++i) {
        EXPECT_EQ(rts_CreateSocket(h.engine, request, 0), i);
    }
    EXPECT_EQ(rts_CreateSocket(h.engine, request, 0), -1);
    EXPECT_EQ(h.CountLines("RTS AssignSocketId... no sockets assigned\n."), 1);
    rts_CloseSocket(h.engine, 4);
    EXPECT_EQ(rts_CreateSocket(h.engine, request, 0), 4);   // a freed id is used again
}

TEST(NetSockets, StalledReaderFillsTheQueueWhichDrainsInOrder)
{
    Connected c(6);
    ASSERT_GT(c.id, 0);
    c.server.StopReading(true);
    // Each 250-byte block starts with the low byte of its index and counts up, so order and losses
    // show on the server side.
    uint8_t block[250];
    int32_t accepted = 0;
    int32_t result = 1;
    // The 100000 cap keeps the loop finite if the queue never fills.
    while (result == 1 && accepted < 100000) {
        for (int32_t i = 0; i < 250; ++i) {
            block[i] = static_cast<uint8_t>(accepted + i);
        }
        result = rts_SocketSend(c.h.engine, c.id, block, sizeof block);
        accepted += result == 1 ? 1 : 0;
    }
    ASSERT_EQ(result, -1);   // the queue is full: a link failure
    // The queue refused a block only when less than one block's room was left.
    EXPECT_GT(rts_QueuedBytes(c.h.engine, c.id), RTS_SEND_QUEUE_BYTES - 250);

    c.server.StopReading(false);
    const size_t expected = static_cast<size_t>(accepted) * 250;
    // Each pass lets the server read and flushes the queue again, up to 10000 passes.
    for (int32_t pass = 0; pass < 10000 && c.server.received.size() < expected; ++pass) {
        c.server.Pump();
        ASSERT_EQ(rts_Flush(c.h.engine), 1);
    }
    ASSERT_EQ(c.server.received.size(), expected);
    EXPECT_EQ(rts_QueuedBytes(c.h.engine, c.id), 0);
    for (int32_t b = 0; b < accepted; ++b) {
        const size_t at = static_cast<size_t>(b) * 250;
        // Checking the first and last byte of each block proves the blocks arrived whole and in
        // order.
        ASSERT_EQ(c.server.received[at], static_cast<uint8_t>(b)) << "block " << b;
        ASSERT_EQ(c.server.received[at + 249], static_cast<uint8_t>(b + 249)) << "block " << b;
    }
}

TEST(NetSockets, HostingSendsGoToTheIntegratedServer)
{
    NetHarness h;
    h.CreateModules(TestAddress(SUITE, 7));
    struct Taken {
        std::vector<uint8_t> bytes;
        int32_t answer = 1;
    } taken;
    // With the integrated server active, sends go to its write callback; this one collects the
    // bytes and returns answer.
    h.engine->intServerActive = true;
    h.engine->intServer.context = &taken;
    h.engine->intServer.write = [](void* context, const uint8_t* bytes, int32_t length) {
        Taken* t = static_cast<Taken*>(context);
        t->bytes.insert(t->bytes.end(), bytes, bytes + length);
        return t->answer;
    };
    const uint8_t message[3] = {1, 2, 3};
    EXPECT_EQ(rts_SocketSend(h.engine, 5, message, 3), 1);   // no socket 5: the server takes it
    EXPECT_EQ(taken.bytes.size(), 3u);
    taken.answer = 0;
    // A write answer of 0 makes the send return -1.
    EXPECT_EQ(rts_SocketSend(h.engine, 5, message, 3), -1);   // its refusal is passed on
}

TEST(NetSockets, LocalAddressIsTheBoundOne)
{
    NetHarness h;
    h.CreateModules(TestAddress(SUITE, 8));
    char text[16] = {};
    // The local address is the one the harness modules were created on.
    rts_GetLocalIp(h.engine, text, sizeof text);
    EXPECT_EQ(std::string(text), plat::FormatIpv4(TestAddress(SUITE, 8)));
    char host[20] = "127.0.0.9";
    // A dotted address resolves to itself and is left unchanged in the buffer.
    EXPECT_EQ(rts_ResolveHost(h.engine, host, sizeof host), 1);
    EXPECT_STREQ(host, "127.0.0.9");
}
