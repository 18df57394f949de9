// rt_clock.cpp -- millisecond, local and net clocks, deadlines, time texts, latency by pings and
// the drift correction of the net clock.
#include "net/rt_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "net/rt_engine.h"

namespace {

constexpr const char* DAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

RtWallClock WallClock(RtEngine* engine)
{
    RtWallClock now;
    engine->time.wallClock(engine->time.context, &now);
    return now;
}

} // namespace

// ---- Clocks -------------------------------------------------------------------------------

uint32_t rt_ClockMs(RtEngine* engine)
{
    return engine->time.clockMs(engine->time.context);
}

uint32_t rt_LocalTime(RtEngine* engine)
{
    RtClockState& c = engine->clock;
    const uint32_t counter = engine->time.localMs(engine->time.context);
    if (!c.localStarted) {
        c.localStarted = true;
        c.localOrigin = counter;
    }
    return counter - c.localOrigin;
}

uint32_t rt_NetTimeNow(RtEngine* engine)
{
    return rt_LocalTime(engine) + engine->clock.netOffset;
}

uint32_t rt_GetNetTime(RtEngine* engine)
{
    return engine->clock.frozen ? engine->clock.frozenValue : rt_NetTimeNow(engine);
}

void rt_SetNetTime(RtEngine* engine, uint32_t value)
{
    engine->clock.netOffset = static_cast<uint16_t>(value - rt_LocalTime(engine));
}

uint32_t rt_FreezeNetTime(RtEngine* engine, bool on)
{
    RtClockState& c = engine->clock;
    if (!on) {
        c.frozen = false;
        return 0;
    }
    c.frozenValue = rt_NetTimeNow(engine);
    c.frozen = true;
    return c.frozenValue;
}

int32_t rt_GetLatency(RtEngine* engine)
{
    return engine->clock.latency;
}

int32_t rt_TimeDiff16(int32_t a, int32_t b)
{
    const int32_t d = static_cast<int32_t>((static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) & 0xFFFFu);
    return d <= 64000 ? d : 0;   // a time slightly ahead reads as no time at all
}

int32_t rt_ElapsedSince16(RtEngine* engine, int32_t stamp)
{
    return rt_TimeDiff16(static_cast<int32_t>(rt_LocalTime(engine)), stamp);
}

float rt_MsToSeconds(int32_t ms)
{
    return static_cast<float>(ms) * 0.001f;
}

void rt_SetDeadline(RtEngine* engine, uint32_t* ms)
{
    *ms += rt_ClockMs(engine);
}

bool rt_DeadlinePassed(RtEngine* engine, uint32_t deadline)
{
    const int32_t ahead = static_cast<int32_t>(deadline - rt_ClockMs(engine));
    if (ahead > static_cast<int32_t>(RT_DEADLINE_MAX_AHEAD_MS)) {
        // Further ahead than any wait the engine sets: the clock went back. Give up waiting.
        rt_LogError(engine, "RTT TIMER ERROR!");
        return true;
    }
    return ahead < 0;
}

// ---- Texts --------------------------------------------------------------------------------

void rt_DateText(RtEngine* engine, char* out, int32_t size)
{
    if (out == nullptr || size <= 0) {
        return;
    }
    const RtWallClock now = WallClock(engine);
    const char* day = (now.weekday >= 0 && now.weekday < 7) ? DAY_NAMES[now.weekday] : "???";
    const char* month = (now.month >= 1 && now.month <= 12) ? MONTH_NAMES[now.month - 1] : "???";
    std::snprintf(out, static_cast<size_t>(size), "%s, %s %02d %02d", day, month, now.day,
                  ((now.year % 100) + 100) % 100);
}

void rt_TimeText(RtEngine* engine, char* out, int32_t size)
{
    if (out == nullptr || size <= 0) {
        return;
    }
    const RtWallClock now = WallClock(engine);
    const int32_t hour12 = (now.hour % 12 == 0) ? 12 : now.hour % 12;
    std::snprintf(out, static_cast<size_t>(size), "%02d:%02d:%02d %s", hour12, now.minute, now.second,
                  now.hour < 12 ? "AM" : "PM");
}

void rt_ElapsedText(RtEngine* engine, char* out, int32_t size, uint32_t since)
{
    if (out == nullptr || size <= 0) {
        return;
    }
    const uint32_t seconds = (rt_ClockMs(engine) - since) / 1000u;
    std::snprintf(out, static_cast<size_t>(size), "%02u:%02u:%02u", seconds / 3600u, (seconds / 60u) % 60u,
                  seconds % 60u);
}

// ---- Latency ------------------------------------------------------------------------------

int32_t clt_SendPing(RtEngine* engine, RtLink* link)
{
    RtPingState& p = engine->ping;
    if (p.toSend <= 0 || p.toSend > RT_PING_MAX) {
        return -1;
    }
    p.toSend -= 1;
    p.table[p.toSend].sendTime = rt_ClockMs(engine);
    p.outstanding = true;
    // Each reply has 5,000 ms: a round trip of more than a second can be measured, so a slow
    // link still reaches the re-ping that connecting makes above 1,000 ms.
    p.deadline = RT_PING_TIMEOUT_MS;
    rt_SetDeadline(engine, &p.deadline);
    p.link = link;
    return msg_SendPing(engine, link);
}

int32_t clt_BeginLatency(RtEngine* engine, RtLink* link, int32_t pings)
{
    if (pings < 1 || pings > RT_PING_MAX) {
        return -1;
    }
    RtPingState& p = engine->ping;
    p = RtPingState{};
    p.count = pings;
    p.toSend = pings;
    return clt_SendPing(engine, link);
}

int32_t clt_ProcessPing(RtEngine* engine, const RtMessageHeader& reply)
{
    RtPingState& p = engine->ping;
    if (!p.outstanding) {
        return 1;   // a reply nobody waits for
    }
    p.outstanding = false;
    RtPingEntry& entry = p.table[p.toSend];
    entry.receiveTime = rt_ClockMs(engine);
    entry.serverTime = reply.time;
    int32_t result = 1;
    if (p.toSend > 0) {
        result = clt_SendPing(engine, p.link);
    } else {
        p.done = true;
    }
    rt_Log(engine, "PING - server time %u, client time %u\n", static_cast<unsigned>(reply.time),
           static_cast<unsigned>(rt_LocalTime(engine) & 0xFFFFu));
    return result;
}

int32_t clt_LatencyResult(RtEngine* engine, int32_t* latency)
{
    RtPingState& p = engine->ping;
    if (!p.done) {
        if (p.count == 0 || rt_DeadlinePassed(engine, p.deadline)) {
            if (p.count != 0) {
                rt_Log(engine, "Ping Protocol timed out!\n");
            }
            p = RtPingState{};   // late replies find nothing outstanding
            return -1;
        }
        return 0;
    }
    // The round trips of all pings, from the first send to the last reply, halved and averaged.
    const uint32_t span = p.table[0].receiveTime - p.table[p.count - 1].sendTime;
    p.measured = static_cast<int32_t>(span / static_cast<uint32_t>(2 * p.count));
    if (latency != nullptr) {
        *latency = p.measured;
    }
    rt_Log(engine, "Ping Server Latency Result --> %d\n", p.measured);
    return 1;
}

void rt_SetNetTimeFromPing(RtEngine* engine)
{
    RtClockState& c = engine->clock;
    c.latency = engine->ping.measured;
    rt_SetNetTime(engine, engine->ping.table[0].serverTime + static_cast<uint32_t>(c.latency));
    const uint32_t net = rt_FreezeNetTime(engine, true);
    rt_Log(engine, "client time: %u, perceived net time: %u\n",
           static_cast<unsigned>(rt_LocalTime(engine) & 0xFFFFu), static_cast<unsigned>(net & 0xFFFFu));
}

// ---- Net time and drift ---------------------------------------------------------------------

int32_t clt_SendNetTime(RtEngine* engine, RtLink* link)
{
    // A header-only message; its header carries this client's net time.
    RtSendRequest request{RT_MSG_NET_TIME, nullptr, 0};
    return clt_SendMessage(engine, link, &request);
}

void clt_ProcessNetOffset(RtEngine* engine, int16_t offset)
{
    RtClockState& c = engine->clock;
    c.netDrift = offset - c.latency;
    if (engine->debugNetwork) {
        rt_Trace(engine, "CLT: g_NetDrift %d\n", c.netDrift);
    }
    c.driftRing[c.driftIndex] = static_cast<int16_t>(c.netDrift);
    c.driftIndex = (c.driftIndex + 1) % RT_DRIFT_SAMPLES;
    c.driftSamples = std::min(c.driftSamples + 1, RT_DRIFT_SAMPLES);

    int32_t sum = 0;
    for (int16_t sample : c.driftRing) {
        sum += sample;
    }
    const float average = 0.2f * static_cast<float>(sum);
    const float spread = std::fabs(average);
    // Only a full ring of fresh samples may move the clock: with empty entries counted as 0,
    // three samples of 30 would already pass the agreement test below (average 18) and move
    // the clock by 9 ms instead of letting five samples move it by 15.
    if (c.driftSamples < RT_DRIFT_SAMPLES || spread <= 10.0f) {
        return;
    }
    // Correct only when the samples agree: one odd sample does not move the clock.
    for (int16_t sample : c.driftRing) {
        if (std::fabs(static_cast<float>(sample) - average) > spread) {
            return;
        }
    }
    const int32_t half = static_cast<int32_t>(average * 0.5f);   // truncated toward zero
    rt_SetNetTime(engine, rt_NetTimeNow(engine) + static_cast<uint32_t>(half));
    for (int16_t& sample : c.driftRing) {
        sample = 0;
    }
    c.driftSamples = 0;
}
