// rt_clock.h -- the engine's clocks (millisecond, local and net), deadlines, time texts, and the
// ping and NET OFFSET exchanges that measure the latency and keep the net clock in step.
#pragma once

#include <cstdint>

struct RtEngine;
struct RtLink;
struct RtMessageHeader;

// Calendar time as the date and time texts show it.
struct RtWallClock {
    int32_t year = 0;      // e.g. 1998
    int32_t month = 1;     // 1 .. 12
    int32_t day = 1;       // 1 .. 31
    int32_t weekday = 0;   // 0 Sunday .. 6 Saturday
    int32_t hour = 0;      // 0 .. 23
    int32_t minute = 0;
    int32_t second = 0;
};

// Where an instance reads time. Members left null use the host: monotonic milliseconds for
// both counters, the local calendar for the wall clock.
struct RtTimeSource {
    uint32_t (*clockMs)(void* context) = nullptr;   // millisecond clock
    uint32_t (*localMs)(void* context) = nullptr;   // counter behind the local clock
    void (*wallClock)(void* context, RtWallClock* out) = nullptr;
    void* context = nullptr;
};

inline constexpr int32_t RT_PING_MAX = 5;          // pings per latency measurement
inline constexpr int32_t RT_DRIFT_SAMPLES = 5;
inline constexpr uint32_t RT_PING_TIMEOUT_MS = 5000;
inline constexpr uint32_t RT_DEADLINE_MAX_AHEAD_MS = 30000;
inline constexpr int32_t RT_TIME_TEXT_SIZE = 20;

struct RtClockState {
    bool localStarted = false;
    uint32_t localOrigin = 0;      // counter value at the local clock's first use
    uint16_t netOffset = 0;        // net clock = local clock + offset (16 bits defined)
    bool frozen = false;
    uint32_t frozenValue = 0;
    int32_t latency = 0;           // kept from the last ping that set the net clock
    int32_t netDrift = 0;          // last drift sample (NET OFFSET value - latency)
    int16_t driftRing[RT_DRIFT_SAMPLES] = {};
    int32_t driftIndex = 0;
    int32_t driftSamples = 0;      // samples taken since the ring was last cleared (at most 5)
};

struct RtPingEntry {
    uint32_t sendTime = 0;         // millisecond clock
    uint32_t receiveTime = 0;      // millisecond clock
    uint16_t serverTime = 0;       // from the reply's header
};

struct RtPingState {
    RtPingEntry table[RT_PING_MAX] = {};
    int32_t count = 0;             // pings of the running measurement
    int32_t toSend = 0;            // pings still to send
    bool outstanding = false;      // a PING is out and its reply not yet in
    bool done = false;
    uint32_t deadline = 0;
    RtLink* link = nullptr;        // where the pings go
    int32_t measured = 0;          // latency of the last finished measurement
};

// Clocks.
uint32_t rt_ClockMs(RtEngine* engine);
uint32_t rt_LocalTime(RtEngine* engine);
uint32_t rt_GetNetTime(RtEngine* engine);       // frozen value while frozen
uint32_t rt_NetTimeNow(RtEngine* engine);       // never frozen
void rt_SetNetTime(RtEngine* engine, uint32_t value);
uint32_t rt_FreezeNetTime(RtEngine* engine, bool on);
int32_t rt_GetLatency(RtEngine* engine);
int32_t rt_TimeDiff16(int32_t a, int32_t b);    // (a - b) mod 65536, 0 above 64000
int32_t rt_ElapsedSince16(RtEngine* engine, int32_t stamp);
float rt_MsToSeconds(int32_t ms);

// Deadlines in the millisecond clock.
void rt_SetDeadline(RtEngine* engine, uint32_t* ms);
bool rt_DeadlinePassed(RtEngine* engine, uint32_t deadline);

// Texts, always in English: "Tue, Mar 03 98", "02:05:09 PM", "01:02:03".
void rt_DateText(RtEngine* engine, char* out, int32_t size);
void rt_TimeText(RtEngine* engine, char* out, int32_t size);
void rt_ElapsedText(RtEngine* engine, char* out, int32_t size, uint32_t since);

// Latency measurement, in steps so a caller's receive loop can run between them: begin sends
// the first PING; each reply goes to clt_ProcessPing; clt_LatencyResult answers 0 while waiting,
// 1 with the latency, -1 after the time-out.
int32_t clt_BeginLatency(RtEngine* engine, RtLink* link, int32_t pings);
int32_t clt_SendPing(RtEngine* engine, RtLink* link);
int32_t clt_ProcessPing(RtEngine* engine, const RtMessageHeader& reply);
int32_t clt_LatencyResult(RtEngine* engine, int32_t* latency);
// After a measurement: keep its latency and set the net clock to the last reply's server time
// plus the latency, then freeze it.
void rt_SetNetTimeFromPing(RtEngine* engine);

int32_t clt_SendNetTime(RtEngine* engine, RtLink* link);
void clt_ProcessNetOffset(RtEngine* engine, int16_t offset);
