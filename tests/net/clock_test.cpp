// clock_test.cpp -- clocks on a fake time source: 16-bit differences, freezing, deadlines, time
// texts, latency by pings and drift correction of the net clock.
#include <gtest/gtest.h>

#include <cstring>

#include "net/net_harness.h"

// The cases show the result is the wrapped 16-bit difference of the two values' low halves, with
// any such difference above 64000 giving 0. For example 5 - 65530 + 65536 = 11, and 100 - 200
// wraps to 65436, which gives 0.
TEST(NetClock, TimeDiff16)
{
    struct Case {
        int32_t a, b, expected;
    };
    // The negative rows reduce to the same low halves: INT32_MIN + 5 has low half 5, so it matches
    // the first row's 11. Likewise -100 is 65436 and INT32_MAX - 199 is 65336, a difference of
    // 100.
    const Case cases[] = {
        {5, 65530, 11}, {100, 200, 0}, {64100, 100, 64000}, {64101, 100, 0}, {300, 300, 0}, {70000, 4464, 0},
        // Counters past 2^31 ms (about 25 days) arrive here negative: the difference wraps.
        {INT32_MIN + 5, 65530, 11}, {INT32_MAX, -1, 0}, {-100, INT32_MAX - 199, 100},
    };
    for (const Case& c : cases) {
        // The inputs are streamed into the failure message, so a failing row names its own pair.
        EXPECT_EQ(rt_TimeDiff16(c.a, c.b), c.expected) << c.a << " - " << c.b;
    }
}

// The harness's fake time starts at 0 and moves only by Step. Once set, the net clock advances
// with it: 40000 plus a step of 25 reads 40025.
TEST(NetClock, LocalClockStartsAtZeroAndNetClockFollowsIt)
{
    NetHarness h;
    EXPECT_EQ(rt_LocalTime(h.engine), 0u);
    h.Step(1500);
    EXPECT_EQ(rt_LocalTime(h.engine), 1500u);
    // At a local time of 1500, the time elapsed since 1000 is 500.
    EXPECT_EQ(rt_ElapsedSince16(h.engine, 1000), 500);
    rt_SetNetTime(h.engine, 40000);
    // Only the low 16 bits are compared, because the set value is given as a 16-bit time.
    EXPECT_EQ(rt_GetNetTime(h.engine) & 0xFFFF, 40000u);
    h.Step(25);
    EXPECT_EQ(rt_GetNetTime(h.engine) & 0xFFFF, 40025u);
    EXPECT_FLOAT_EQ(rt_MsToSeconds(500), 0.5f);
}

// Freezing returns the frozen reading (1000), and rt_GetNetTime keeps returning it. rt_NetTimeNow
// still follows the source: 1000 + 300 = 1300, then 1200 after stepping back 100. Releasing
// returns 0, and the next read is the live 1200.
TEST(NetClock, FrozenClockReadsOneValueUntilReleased)
{
    NetHarness h;
    rt_SetNetTime(h.engine, 1000);
    EXPECT_EQ(rt_FreezeNetTime(h.engine, true), 1000u);
    h.Step(300);
    EXPECT_EQ(rt_GetNetTime(h.engine), 1000u);
    EXPECT_EQ(rt_NetTimeNow(h.engine), 1300u);
    h.Step(-100);
    EXPECT_EQ(rt_GetNetTime(h.engine), 1000u);
    EXPECT_EQ(rt_FreezeNetTime(h.engine, false), 0u);
    EXPECT_EQ(rt_GetNetTime(h.engine), 1200u);
}

// Deadlines are counted from the fake time: a deadline of 10000 set at time 0 has not passed at
// 10000 but has passed at 10001. Normal expiry writes no line.
TEST(NetClock, Deadlines)
{
    NetHarness h;
    uint32_t deadline = 10000;
    rt_SetDeadline(h.engine, &deadline);
    EXPECT_FALSE(rt_DeadlinePassed(h.engine, deadline));
    h.Step(10000);
    EXPECT_FALSE(rt_DeadlinePassed(h.engine, deadline));
    h.Step(1);
    EXPECT_TRUE(rt_DeadlinePassed(h.engine, deadline));
    EXPECT_TRUE(h.lines.empty());

    // The clock stepped back 40,000 ms: the deadline now lies 50,000 ms ahead.
    deadline = 10000;
    // rt_SetDeadline gets the variable by pointer, and the rewritten value is what the check then
    // uses. After the step back the clock reads 10001 - 40000 = -29999, against a deadline of
    // 20001.
    rt_SetDeadline(h.engine, &deadline);
    h.Step(-40000);
    // A deadline this far ahead counts as passed and is reported once as an error line.
    EXPECT_TRUE(rt_DeadlinePassed(h.engine, deadline));
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines[0].kind, RtLineKind::Error);
    // rfind with position 0 tests that the text starts with the prefix, here a leading newline.
    EXPECT_EQ(h.lines[0].text.rfind("\nRTT TIMER ERROR!: ", 0), 0u);
}

// The wall clock fields run year, month, day, day of week, hour, minute, second. A day-of-week
// value of 2 prints Tue and 1 prints Mon, and the year prints as two digits. Hour 14 becomes 02
// PM, hour 0 becomes 12 AM, and hour 12 stays 12 PM.
TEST(NetClock, TimeTextsAreEnglish)
{
    NetHarness h;
    h.time.wall = RtWallClock{1998, 3, 3, 2, 14, 5, 9};
    char text[RT_TIME_TEXT_SIZE];
    rt_DateText(h.engine, text, sizeof text);
    EXPECT_STREQ(text, "Tue, Mar 03 98");
    rt_TimeText(h.engine, text, sizeof text);
    EXPECT_STREQ(text, "02:05:09 PM");
    h.time.wall = RtWallClock{2001, 12, 31, 1, 0, 0, 0};
    rt_DateText(h.engine, text, sizeof text);
    EXPECT_STREQ(text, "Mon, Dec 31 01");
    rt_TimeText(h.engine, text, sizeof text);
    EXPECT_STREQ(text, "12:00:00 AM");
    h.time.wall.hour = 12;
    rt_TimeText(h.engine, text, sizeof text);
    EXPECT_STREQ(text, "12:00:00 PM");

    // 3723 s is 1 h 2 min 3 s. The extra 999 ms are dropped rather than rounded up, so the text
    // stays 01:02:03.
    const uint32_t start = rt_ClockMs(h.engine);
    h.Step(3723 * 1000 + 999);
    rt_ElapsedText(h.engine, text, sizeof text, start);
    EXPECT_STREQ(text, "01:02:03");
}

// This instance runs on the real host clock, with no harness.
TEST(NetClock, HostClockRuns)
{
    RtEngine* engine = rt_NewInstance(RtInstanceSetup{});
    ASSERT_NE(engine, nullptr);
    const uint32_t before = rt_ClockMs(engine);
    EXPECT_GE(rt_ClockMs(engine) - before, 0u);
    char text[RT_TIME_TEXT_SIZE];
    rt_TimeText(engine, text, sizeof text);
    // Eleven characters is the hh:mm:ss AM layout checked against the fake clock above.
    EXPECT_EQ(std::strlen(text), 11u);
    rt_DeleteInstance(engine);
}

// ---- Latency ------------------------------------------------------------------------------

namespace {

// Builds a ping reply header whose 16-bit time field carries the server's clock.
RtMessageHeader Reply(uint16_t serverTime)
{
    RtMessageHeader header;
    header.size = 6;
    header.type = RT_MSG_PING;
    header.time = serverTime;
    return header;
}

} // namespace

// Each ping's reply comes 40 ms after it was sent, so every round trip is 40 ms and the latency is
// half of that, 20. The result reads 0 while replies are still due and 1 once the fifth has come.
TEST(NetLatency, FivePingsFortyMillisecondsApartGiveTwenty)
{
    NetHarness h;
    RtLink link;
    ASSERT_EQ(clt_BeginLatency(h.engine, &link, 5), 1);
    // -7 is only a starting value; the result call overwrites it when it returns 1.
    int32_t latency = -7;
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(clt_LatencyResult(h.engine, &latency), 0);
        h.Step(40);
        ASSERT_EQ(clt_ProcessPing(h.engine, Reply(static_cast<uint16_t>(1000 + 40 * i))), 1);
    }
    // One ping goes out at the start and one after each of the first four replies, making five
    // sends in all.
    EXPECT_EQ(h.sent.size(), 5u);
    for (const auto& m : h.sent) {
        // Byte 3 of each sent message is its type.
        EXPECT_EQ(m[3], RT_MSG_PING);
    }
    EXPECT_EQ(link.sendSequence, 5);
    ASSERT_EQ(clt_LatencyResult(h.engine, &latency), 1);
    EXPECT_EQ(latency, 20);
    EXPECT_EQ(h.CountLines("Ping Server Latency Result --> 20\n"), 1);
    // The last reply's server time is 1000 + 40 × 4 = 1160, so the frozen net clock reads 1160 +
    // 20 = 1180.
    EXPECT_EQ(h.CountLines("PING - server time 1160, client time "), 1);

    // The net clock then reads the last reply's server time plus the latency, frozen.
    rt_SetNetTimeFromPing(h.engine);
    EXPECT_EQ(rt_GetLatency(h.engine), 20);
    EXPECT_EQ(rt_GetNetTime(h.engine) & 0xFFFF, 1180u);
    h.Step(10);
    EXPECT_EQ(rt_GetNetTime(h.engine) & 0xFFFF, 1180u);

    // A further reply finds no ping outstanding and is ignored.
    EXPECT_EQ(clt_ProcessPing(h.engine, Reply(5)), 1);
    // The count stays at five, so the stray reply sent nothing.
    EXPECT_EQ(h.sent.size(), 5u);
}

// Only counts from 1 to 5 start a measurement. Without one, the result reads -1, and a reply is
// still accepted with 1 but triggers no send.
TEST(NetLatency, PingCountOutsideOneToFiveSendsNothing)
{
    NetHarness h;
    RtLink link;
    for (int32_t n : {0, -1, 6}) {
        EXPECT_EQ(clt_BeginLatency(h.engine, &link, n), -1);
    }
    EXPECT_TRUE(h.sent.empty());
    int32_t latency = 0;
    EXPECT_EQ(clt_LatencyResult(h.engine, &latency), -1);
    EXPECT_EQ(clt_ProcessPing(h.engine, Reply(1)), 1);
    EXPECT_TRUE(h.sent.empty());
}

// Three pings are asked for, and one reply arrives after 40 ms. The wait for the next reply runs
// out only after RT_PING_TIMEOUT_MS has passed in full.
TEST(NetLatency, TimeOutAnswersMinusOneAndLeavesTheNetClock)
{
    NetHarness h;
    RtLink link;
    rt_SetNetTime(h.engine, 777);
    ASSERT_EQ(clt_BeginLatency(h.engine, &link, 3), 1);
    h.Step(40);
    clt_ProcessPing(h.engine, Reply(100));
    int32_t latency = 55;
    h.Step(RT_PING_TIMEOUT_MS);   // each reply has its own 5 s
    EXPECT_EQ(clt_LatencyResult(h.engine, &latency), 0);
    h.Step(1);
    // The timeout leaves the caller's latency untouched (55) and the stored latency at 0.
    EXPECT_EQ(clt_LatencyResult(h.engine, &latency), -1);
    EXPECT_EQ(latency, 55);
    EXPECT_EQ(h.CountLines("Ping Protocol timed out!\n"), 1);
    // The net clock is neither set nor frozen: it runs on from 777 by 40, then the timeout, then
    // 1.
    EXPECT_EQ(rt_GetNetTime(h.engine), 777u + 41 + RT_PING_TIMEOUT_MS);
    EXPECT_EQ(rt_GetLatency(h.engine), 0);
    // A late reply changes nothing and sends nothing.
    const size_t sent = h.sent.size();
    // After a timeout, a reply neither restarts the exchange nor sends anything.
    clt_ProcessPing(h.engine, Reply(200));
    EXPECT_EQ(h.sent.size(), sent);
}

// Each offset is one drift sample, and nothing moves until five samples are held. With five
// samples of 30 the net clock gains half the average, 15. The stored drift becomes 30, and every
// ring slot is cleared back to 0.
TEST(NetDrift, AgreeingSamplesMoveTheNetClockByHalfTheirAverage)
{
    NetHarness h;
    rt_SetNetTime(h.engine, 5000);
    for (int32_t i = 0; i < 5; ++i) {
        clt_ProcessNetOffset(h.engine, 30);
        EXPECT_EQ(rt_GetNetTime(h.engine), i < 4 ? 5000u : 5015u);
    }
    EXPECT_EQ(h.engine->clock.netDrift, 30);
    for (int16_t sample : h.engine->clock.driftRing) {
        EXPECT_EQ(sample, 0);
    }
    // After a correction the next one again waits for five fresh samples.
    for (int32_t i = 0; i < 5; ++i) {
        clt_ProcessNetOffset(h.engine, 30);
        EXPECT_EQ(rt_GetNetTime(h.engine), i < 4 ? 5015u : 5030u);
    }
}

// The averages in the comments are sums over five slots, with unfilled slots counting 0: a single
// 60 gives 60 / 5 = 12. A sample far from the average blocks the step, and an average of exactly
// 10 is not enough to move the clock.
TEST(NetDrift, DisagreeingOrTooFewSamplesChangeNothing)
{
    const std::vector<std::vector<int16_t>> runs = {
        {30, 30, 30, 30, -40},   // average 16; -40 lies 56 away
        {60},                    // average 12; 60 lies 48 away
        {10, 10, 10, 10, 10},    // average 10: not above 10
    };
    for (const auto& run : runs) {
        NetHarness h;
        rt_SetNetTime(h.engine, 5000);
        for (int16_t v : run) {
            clt_ProcessNetOffset(h.engine, v);
        }
        EXPECT_EQ(rt_GetNetTime(h.engine), 5000u);
    }
}

// Each sample is the given offset minus the latency: -5 - 20 = -25. The step is half of that, -12,
// truncated toward zero. With debugNetwork set, every sample writes a trace line.
TEST(NetDrift, SamplesAreOffsetsLessTheLatency)
{
    NetHarness h;
    h.engine->debugNetwork = true;
    h.engine->clock.latency = 20;
    rt_SetNetTime(h.engine, 5000);
    for (int32_t i = 0; i < 5; ++i) {
        clt_ProcessNetOffset(h.engine, -5);   // drift -25 each
    }
    EXPECT_EQ(h.engine->clock.netDrift, -25);
    EXPECT_EQ(rt_GetNetTime(h.engine), 5000u - 12);   // half of -25, toward zero
    EXPECT_EQ(h.CountLines("-- DEBUG --\tCLT: g_NetDrift -25\n"), 5);
}
