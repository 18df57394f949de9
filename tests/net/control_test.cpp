// control_test.cpp -- the engine's lifecycle and connection against the pumped server on a
// stepped clock: creation twice, limits, connect answered, refused, silent or slow, the update
// link's port, the protocol choice and a second creation on the same instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "net/net_session.h"

namespace {

// Each Session here takes this number with its own test number after it.
constexpr int32_t SUITE = 13;

} // namespace

// The requested limits of 600 and 1200 come back as 500 and 1000. A second creation fails with
// error 3, reallocates nothing and does not log the start again. Destroying works once; a second
// destroy fails with error 3.
TEST(NetControl, CreationTwiceChangesNothingAndLimitsAreCut)
{
    Session s(SUITE, 1, {}, 600, 1200);
    EXPECT_EQ(rt_GetLastError(s.e()), 0);
    ASSERT_EQ(s.Create(), 1);
    EXPECT_EQ(s.e()->state, RT_STATE_CREATED);
    EXPECT_EQ(s.e()->clientObjects, 500);
    EXPECT_EQ(s.e()->serverObjects, 1000);
    EXPECT_EQ(s.h.CountLines("\nRTLINK CLIENT VERSION NUMBER -> 03.42.04\n"), 1);
    EXPECT_EQ(s.h.CountLines("Allocated space for 500 client-owned and 1000 server-owned objects.\n"), 1);
    int32_t id = 0;
    // The record array's address is kept so that the test can prove the failed second creation
    // left the same array in place.
    RtObject* records = s.e()->objects.records;
    EXPECT_EQ(rt_CreateEngine(s.e(), 4, 4), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 3);
    EXPECT_EQ(s.h.CountLines("RTLINK Engine already created!"), 1);
    EXPECT_EQ(s.e()->clientObjects, 500);
    EXPECT_EQ(s.e()->objects.records, records);
    EXPECT_EQ(s.h.CountLines("START TIME"), 1);
    // Creating an object before connecting fails with error 75.
    EXPECT_EQ(rt_ObjectCreate(s.e(), &id, RT_CLASS_DATA, 1, nullptr), -1);   // not connected
    EXPECT_EQ(rt_GetLastError(s.e()), 75);
    EXPECT_EQ(rt_DestroyEngine(s.e()), 1);
    EXPECT_EQ(rt_DestroyEngine(s.e()), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 3);
}

TEST(NetControl, EngineMadeAgainOnTheInstanceKeepsItsCipher)
{
    // The engine is keyed when created. After it is destroyed and made again on the same instance,
    // creation still succeeds and logs no crypto failure.
    Session s(SUITE, 2);
    ASSERT_EQ(s.Create(), 1);
    EXPECT_TRUE(s.e()->cipher.keyed);
    ASSERT_EQ(rt_DestroyEngine(s.e()), 1);
    EXPECT_EQ(s.h.CountLines("\nSTOP TIME: "), 1);
    ASSERT_EQ(s.Create(), 1);
    EXPECT_EQ(s.h.CountLines("unable to init crypto system"), 0);
    // The phrase itself is never written anywhere.
    EXPECT_EQ(s.h.CountLines(g_RtPassPhrase), 0);
}

TEST(NetControl, AnsweredConnectOpensTheUpdateLinkOnTheFirstFreePort)
{
    Session s(SUITE, 3);
    // The name has 22 characters, but the MACHINE TYPE message carries only the first 16 of them,
    // followed by zero bytes up to a 20-byte field.
    rt_SetClientName(s.e(), "a-name-of-twenty-chars");
    // The search's first port is taken by someone else on this address; the next one is free.
    HeldUdpPorts ports = HoldFreeUdpPorts(s.address, 2);
    ASSERT_NE(ports.first, 0) << "no run of free ports on the test's address";
    const int32_t free = ports.first + 1;
    s.e()->udpPortBase = ports.first;
    ports.Free(1);
    ASSERT_EQ(s.Create(), 1);
    const int32_t connected = s.Connect();
    ASSERT_EQ(connected, 1);
    EXPECT_EQ(s.e()->state, RT_STATE_CONNECTED);
    EXPECT_EQ(rt_GetLastError(s.e()), 0);
    EXPECT_TRUE(s.e()->client.update.open);
    EXPECT_EQ(s.h.CountLines("clt_FindFreeUdpPort:  port " + std::to_string(free) + " available\n"), 1);
    // The update link's local port is the one that was found, and its remote port is the server's
    // UDP port.
    EXPECT_EQ(s.h.CountLines("local port " + std::to_string(free) + ", remote port " + std::to_string(s.server.UdpPort())),
              1);
    EXPECT_EQ(s.h.CountLines("\nRTLINK SERVER VERSION NUMBER -> 03.00.00\n"), 1);
    EXPECT_EQ(s.h.CountLines("client to server latency is "), 1);
    // The server answers pings promptly, so no second measurement takes place.
    EXPECT_EQ(s.h.CountLines("after reping"), 0);
    EXPECT_EQ(s.h.CountLines("\nCONNECT TIME: "), 1);
    // MACHINE TYPE: type 2, 3.42.4, the UDP port, the limits, world 7 and 16 name characters.
    const std::vector<std::vector<uint8_t>> hello = s.server.Received(RT_MSG_MACHINE_TYPE);
    ASSERT_EQ(hello.size(), 1u);
    const std::vector<uint8_t>& m = hello[0];
    char port[8];
    // The port is written low byte first: port 0x1234 prints as "34 12".
    std::snprintf(port, sizeof port, "%02x %02x", free & 0xFF, free >> 8);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(m.begin() + 6, m.begin() + 24)),
              "02 03 2a 04 " + std::string(port) + " 00 00 10 00 00 00 20 00 00 00 07 00");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 24), 20),
              std::string("a-name-of-twenty") + std::string(4, '\0'));
    // Disconnecting sends one CLOSE CHANNEL and returns the engine to the created state.
    EXPECT_EQ(rt_Disconnect(s.e()), 1);
    EXPECT_EQ(s.e()->state, RT_STATE_CREATED);
    EXPECT_EQ(s.server.CountReceived(RT_MSG_CLOSE_CHANNEL), 1);
    EXPECT_EQ(s.h.CountLines("\nDISCONNECT TIME: "), 1);
}

// A silent server fails with error 12, and only after at least 10000 ms of fake time. A server
// with major version 4 fails at once with error 71. In both cases both links end up closed and no
// socket stays in use.
TEST(NetControl, ConnectFailuresCloseBothLinks)
{
    struct Case {
        const char* name;
        bool answer;
        uint8_t major;
        int32_t error;
        uint32_t atLeastMs;
    };
    const Case cases[] = {
        {"silent server", false, 3, 12, 10000},
        {"major 4", true, 4, 71, 0},
    };
    // Test numbers 4 and 5 are used here, so that each session gets its own number.
    int32_t test = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(SUITE, test++);
        s.server.answerMachineType = c.answer;
        s.server.version[0] = c.major;
        ASSERT_EQ(s.Create(), 1);
        const uint32_t start = s.h.time.ms;
        EXPECT_EQ(s.Connect(), -1);
        EXPECT_EQ(rt_GetLastError(s.e()), c.error);
        EXPECT_GE(s.h.time.ms - start, c.atLeastMs);
        EXPECT_EQ(s.e()->state, RT_STATE_CREATED);
        EXPECT_FALSE(s.e()->client.control.open);
        EXPECT_FALSE(s.e()->client.update.open);
        EXPECT_EQ(s.e()->sockets.inUse, 0);
        EXPECT_EQ(s.h.CountLines("RTLINK connection timed out!\n"), c.answer ? 0 : 1);
    }
}

TEST(NetControl, AddressesTooLongOrUnresolvableAreRefused)
{
    Session s(SUITE, 6);
    ASSERT_EQ(s.Create(), 1);
    const std::string longName(100, 'a');
    // A 100-character host name and a name under the reserved .invalid domain both fail with error
    // 5, and neither leaves a socket open.
    EXPECT_EQ(rt_Connect(s.e(), longName.c_str(), s.server.Port() - 1, 0), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 5);
    EXPECT_EQ(rt_Connect(s.e(), "no-such-host.invalid", s.server.Port() - 1, 0), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 5);
    EXPECT_EQ(s.e()->sockets.inUse, 0);
}

TEST(NetControl, SlowServerIsPingedAgain)
{
    Session s(SUITE, 7);
    // With answers delayed by 2400 pumps, the latency is 1200. It is measured a second time, and
    // the two measurements together bring ten answered pings.
    s.server.pingDelayPumps = 2400;   // round trips of 2.4 s: 1.2 s one way
    ASSERT_EQ(s.Create(), 1);
    ASSERT_EQ(s.Connect(), 1);
    EXPECT_EQ(s.h.CountLines("client to server latency is 1200\n"), 2);   // the second after "reping, "
    EXPECT_EQ(s.h.CountLines("after reping, client to server latency is 1200\n"), 1);
    EXPECT_EQ(s.server.pingsAnswered, 10);
    EXPECT_EQ(rt_GetLatency(s.e()), 1200);
}

TEST(NetControl, ProtocolChoiceSendsOneOpenChannel)
{
    Session s(SUITE, 8);
    // Choosing protocol 1 twice sends only one OPEN CHANNEL and makes the update link the default.
    // Protocol 2 is refused with error 5.
    ASSERT_TRUE(s.Up());
    EXPECT_EQ(rt_SetNetProtocol(s.e(), 1), 1);
    EXPECT_EQ(rt_SetNetProtocol(s.e(), 1), 1);
    EXPECT_EQ(s.Sent(RT_MSG_OPEN_CHANNEL), 1);
    EXPECT_EQ(s.e()->client.defaultLink, &s.e()->client.update);
    EXPECT_EQ(rt_SetNetProtocol(s.e(), 2), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 5);
}

TEST(NetControl, WithoutAFreeUdpPortUpdatesStayOnTheControlLink)
{
    Session s(SUITE, 9);
    // Every port the search tries is held.
    HeldUdpPorts taken = HoldFreeUdpPorts(s.address, RT_UDP_PORTS);
    ASSERT_NE(taken.first, 0) << "no run of free ports on the test's address";
    s.e()->udpPortBase = taken.first;
    ASSERT_TRUE(s.Up());
    EXPECT_FALSE(s.e()->client.update.open);
    EXPECT_EQ(rt_SetNetProtocol(s.e(), 1), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 5);
    EXPECT_EQ(s.e()->client.defaultLink, &s.e()->client.control);
    EXPECT_EQ(s.Sent(RT_MSG_OPEN_CHANNEL), 0);
}

TEST(NetControl, UdpPortZeroMeansNoUpdateLink)
{
    Session s(SUITE, 10);
    // A UDP port of 0 in the server's reply leaves the update link closed, so protocol 1 cannot be
    // chosen.
    s.server.replyUdpPort = 0;
    ASSERT_TRUE(s.Up());
    EXPECT_FALSE(s.e()->client.update.open);
    EXPECT_EQ(rt_SetNetProtocol(s.e(), 1), -1);
}

TEST(NetControl, ErrorTextsAndUnknownCodes)
{
    // Codes with no text, such as 0 and 95, share one fallback string.
    EXPECT_STREQ(rt_ErrorString(36), "RTLINK: OBJECT TRANSPORT IS INVLAID");
    EXPECT_STREQ(rt_ErrorString(79), "RTLINK: NONFATAL NETWORK ERROR");
    EXPECT_STREQ(rt_ErrorString(0), "Unspecified Error!!");
    EXPECT_STREQ(rt_ErrorString(95), "Unspecified Error!!");
}

// The server never answers MACHINE TYPE, so only its verify setting decides the ping. With it the
// ping returns 1; without it the ping returns -1 with error 12. Either way the ping link closes,
// no socket is left, and the engine stays created.
TEST(NetControl, PingOfAnotherServerUsesItsOwnLinkAndClosesIt)
{
    struct Case {
        const char* name;
        bool verify;
        int32_t result;
        int32_t error;
    };
    const Case cases[] = {
        {"answered", true, 1, 0},
        {"never verified", false, -1, 12},
    };
    int32_t test = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(SUITE, test++);
        s.server.answerMachineType = false;
        s.server.verify = c.verify;
        ASSERT_EQ(s.Create(), 1);
        int32_t latency = -1;
        EXPECT_EQ(rt_PingEngineIP(s.e(), s.text.c_str(), s.server.Port(), 3, &latency, false), c.result);
        EXPECT_EQ(rt_GetLastError(s.e()), c.error);
        EXPECT_EQ(s.e()->state, RT_STATE_CREATED);
        EXPECT_EQ(s.e()->sockets.inUse, 0);
        EXPECT_FALSE(s.e()->client.ping.open);
        EXPECT_EQ(s.h.CountLines("PING connection timed out!\n"), c.verify ? 0 : 1);
        EXPECT_EQ(s.h.CountLines("\nDISCONNECT PING.\n"), c.verify ? 1 : 0);
        // The ping's MACHINE TYPE: the ping count in the custom field, no limits, no name.
        const std::vector<std::vector<uint8_t>> hello = s.server.Received(RT_MSG_MACHINE_TYPE);
        ASSERT_EQ(hello.size(), 1u);
        EXPECT_EQ(ToHex(std::vector<uint8_t>(hello[0].begin() + 6, hello[0].begin() + 24)),
                  "02 03 2a 04 03 00 00 00 00 00 00 00 00 00 00 00 00 00");
    }
}

// The session's own MACHINE TYPE has already arrived. The flag is cleared by hand, so the test can
// see that a datagram copy neither sets it again nor replaces major version 3 with 9.
TEST(NetControl, MachineTypeCountsOnlyOnTheControlLink)
{
    Session s(SUITE, 13);
    ASSERT_TRUE(s.Up());
    s.e()->client.serverTypeReceived = false;
    // The body is the message size less its 6-byte header.
    std::vector<uint8_t> body(static_cast<size_t>(msg_sizeof(RT_MSG_MACHINE_TYPE) - 6), 0);
    body[0] = 2;
    body[1] = 9;   // another major version
    EXPECT_EQ(clt_ReceiveDatagram(s.e(), ServerMessage(RT_MSG_MACHINE_TYPE, body)), 1);
    EXPECT_FALSE(s.e()->client.serverTypeReceived);
    EXPECT_EQ(s.e()->client.serverVersion[0], 3);
    EXPECT_EQ(s.h.CountLines("MACHINE TYPE on a link other than the control link"), 1);
}
