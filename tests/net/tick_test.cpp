// tick_test.cpp -- the tick on a stepped clock: NET TIME on the first 600 ticks and then every
// 10 s, the silence watch and its heartbeat errors, a message ending the silence, and the peer
// closing the control link.
#include <gtest/gtest.h>

#include "net/net_session.h"

namespace {

constexpr int32_t SUITE = 15;

const std::vector<uint8_t> g_Chatter = ServerMessage(RT_MSG_PING, {});   // a reply nobody waits for

// Ticks with the clock stepped by stepMs before each; the server says something every tick when
// asked. Answers the ticks on which NET TIME went out and on which error 77 was recorded.
struct Ticked {
    std::vector<uint32_t> netTimeAt;   // ms since the run began
    int32_t heartbeatErrors = 0;
    int32_t failed = 0;
};

Ticked TickFor(Session& s, int32_t ticks, int32_t stepMs, bool chatter)
{
    Ticked out;
    const uint32_t start = s.h.time.ms;
    for (int32_t i = 0; i < ticks; ++i) {
        s.h.Step(stepMs);
        if (chatter) {
            s.server.Script(g_Chatter);
        }
        s.server.Pump();
        const size_t before = s.h.sent.size();
        out.failed += rt_Tick(s.e()) == -1 ? 1 : 0;
        for (size_t k = before; k < s.h.sent.size(); ++k) {
            if (s.h.sent[k][3] == RT_MSG_NET_TIME) {
                out.netTimeAt.push_back(s.h.time.ms - start);
            }
        }
        for (int32_t k = 0; k < s.e()->client.tickErrorCount; ++k) {
            out.heartbeatErrors += s.e()->client.tickErrors[k].code == 77 ? 1 : 0;
        }
    }
    return out;
}

} // namespace

TEST(NetTick, NetTimeOnSixtyTicksThenEveryTenSecondsAndNotAgainAfterAReconnect)
{
    Session s(SUITE, 1);
    ASSERT_TRUE(s.Up());
    const Ticked first = TickFor(s, 600, 100, true);
    ASSERT_EQ(first.netTimeAt.size(), 60u);
    EXPECT_EQ(first.netTimeAt[0], 100u);
    EXPECT_EQ(first.netTimeAt[59], 59100u);
    EXPECT_EQ(first.failed, 0);
    const Ticked later = TickFor(s, 250, 100, true);
    ASSERT_EQ(later.netTimeAt.size(), 2u);
    EXPECT_EQ(later.netTimeAt[0], 9200u);    // at 69.2 s: more than 10 s after 59.1 s
    EXPECT_EQ(later.netTimeAt[1], 19300u);
    ASSERT_EQ(rt_Disconnect(s.e()), 1);
    ASSERT_EQ(s.Connect(), 1);
    const Ticked again = TickFor(s, 99, 100, true);
    EXPECT_TRUE(again.netTimeAt.empty());
    EXPECT_EQ(s.e()->ctl.tickNumber, 948);
}

TEST(NetTick, SilentServerGetsNetTimeThenHeartbeatErrorsUntilAMessageComes)
{
    Session s(SUITE, 2);
    ASSERT_TRUE(s.Up());
    TickFor(s, 600, 0, false);   // past the first ticks' pattern, no time passing
    s.h.sent.clear();
    const Ticked silent = TickFor(s, 700, 100, false);   // 70 s of silence
    ASSERT_GE(silent.netTimeAt.size(), 3u);
    EXPECT_EQ(silent.netTimeAt[0], 5100u);
    EXPECT_EQ(silent.netTimeAt[1], 9100u);
    for (size_t i = 2; i < silent.netTimeAt.size(); ++i) {
        EXPECT_EQ(silent.netTimeAt[i] - silent.netTimeAt[i - 1], 9100u);
    }
    // Every tick from 9.2 s to 70 s reports the missing heartbeat.
    EXPECT_EQ(silent.heartbeatErrors, 700 - 91);
    EXPECT_EQ(rt_GetLastError(s.e()), 79);
    EXPECT_GT(s.h.CountLines("type 77 -> RTLINK: NO NETWORK HEARTBEAT (object 0)\n"), 600);
    const Ticked spoken = TickFor(s, 1, 100, true);
    EXPECT_EQ(spoken.heartbeatErrors, 0);
    EXPECT_EQ(spoken.failed, 0);
    EXPECT_EQ(rt_GetLastError(s.e()), 0);
}

TEST(NetTick, PeerCloseGivesAFatalErrorThenTheClosedLink)
{
    Session s(SUITE, 3);
    ASSERT_TRUE(s.Up());
    s.server.Close();
    EXPECT_EQ(rt_Tick(s.e()), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 79);
    EXPECT_EQ(s.h.CountLines("type 78 -> RTLINK: FATAL NETWORK ERROR"), 1);
    EXPECT_EQ(s.e()->state, RT_STATE_CREATED);
    EXPECT_EQ(rt_Tick(s.e()), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 79);
    ASSERT_EQ(s.e()->client.tickErrorCount, 1);
    EXPECT_EQ(s.e()->client.tickErrors[0].code, 75);
}
