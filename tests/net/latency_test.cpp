// latency_test.cpp -- the latency wait over a real socket: replies read whole however they are
// cut, the round trips averaged, and the time-out on the stepped clock.
#include <gtest/gtest.h>

#include "net/fake_server.h"
#include "net/net_harness.h"

namespace {

// Together with each test's number, this selects the address TestAddress gives, so every test gets
// its own address and server port.
constexpr int32_t SUITE = 12;

struct Pinging {
    // The client opens its ping link to the fake server, and each idle step pumps that server so
    // replies arrive while clt_MeasureLatency waits.
    explicit Pinging(int32_t test) : address(TestAddress(SUITE, test)), server(address)
    {
        h.CreateModules(address);
        const std::string text = plat::FormatIpv4(address);
        EXPECT_EQ(clt_OpenPingLink(h.engine, text.c_str(), server.Port()), 1);
        h.onIdle = [this] { server.Pump(); };
    }
    // Members are built in declaration order, so address is set before server is built from it.
    plat::Ipv4 address;
    FakeServer server;
    NetHarness h;
};

} // namespace

TEST(NetLatency, RepliesFortyMillisecondsApartGiveTwenty)
{
    Pinging p(1);
    p.server.answerPings = true;
    // Each reply comes one 40 ms idle step after its PING, so the round trip is 40 and halving it
    // gives 20.
    p.h.idleStepMs = 40;
    int32_t latency = -1;
    EXPECT_EQ(clt_MeasureLatency(p.h.engine, 5, &latency), 1);
    EXPECT_EQ(latency, 20);
    EXPECT_EQ(p.server.pingsAnswered, 5);
    EXPECT_EQ(p.h.CountLines("Ping Server Latency Result --> 20\n"), 1);
    // The fake server's replies carry server time 4660 (0x1234), logged once for each of the five
    // pings.
    EXPECT_EQ(p.h.CountLines("PING - server time 4660"), 5);
}

TEST(NetLatency, HeaderArrivingTwoByTwoIsReadWhole)
{
    Pinging p(2);
    std::vector<uint8_t> reply = {6, 0, 0, RT_MSG_PING, 0x34, 0x12};
    Resign(reply);
    // Cuts at offsets 2 and 4 deliver the six-byte reply as three two-byte pieces, one per idle
    // wait.
    p.server.Script(reply, {2, 4});
    int32_t latency = -1;
    EXPECT_EQ(clt_MeasureLatency(p.h.engine, 1, &latency), 1);
    EXPECT_EQ(latency, 15);   // three waits of 10 ms, halved
    // The server time is read from bytes 4 and 5 in little-endian order.
    EXPECT_EQ(p.h.engine->ping.table[0].serverTime, 0x1234);
    EXPECT_EQ(p.h.engine->client.ping.receive.errors, 0);
}

TEST(NetLatency, NoReplyTimesOutAtFiveSeconds)
{
    Pinging p(3);
    p.h.idleStepMs = 100;
    const uint32_t start = p.h.time.ms;
    int32_t latency = -1;
    EXPECT_EQ(clt_MeasureLatency(p.h.engine, 5, &latency), -1);
    EXPECT_GT(p.h.time.ms - start, 5000u);
    // With 100 ms steps, the time-out shows up on the first step past 5000 ms.
    EXPECT_LE(p.h.time.ms - start, 5100u);
    EXPECT_EQ(p.h.CountLines("Ping Protocol timed out!\n"), 1);
    EXPECT_EQ(p.server.received.size(), 6u);   // one PING went out
}

// Only the control link is open here, so the measurement sends its pings over it and still halves
// a 40 ms round trip to 20.
TEST(NetLatency, PingsOverTheControlLinkWhenNoPingLinkIsOpen)
{
    const plat::Ipv4 address = TestAddress(SUITE, 4);
    FakeServer server(address);
    NetHarness h;
    h.CreateModules(address);
    const std::string text = plat::FormatIpv4(address);
    ASSERT_EQ(clt_OpenControlLink(h.engine, text.c_str(), server.Port()), 1);
    server.answerPings = true;
    h.idleStepMs = 40;
    h.onIdle = [&server] { server.Pump(); };
    int32_t latency = -1;
    EXPECT_EQ(clt_MeasureLatency(h.engine, 2, &latency), 1);
    EXPECT_EQ(latency, 20);
}
