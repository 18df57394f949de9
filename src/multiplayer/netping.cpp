// netping.cpp -- round trips to the game server over ICMP echoes, each ping on a short thread of
// its own, and the 32-sample ping ring whose mean the info block carries and the overlay shows.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "platform/sockets/icmp.h"

namespace {

// A sentinel that is distinct from PingHost's -1, -2 and -3 and from any mean, which is never
// negative.
constexpr int32_t RUNNING = -9;

// The worker thread only ever writes result. running, thread and target are touched only by the
// caller of Start and Finished.
struct PingJob {
    std::thread thread;
    std::atomic<int32_t> result{0};
    bool running = false;
    std::string target;
};

// s_Periodic and s_Console are each started only when neither is running, so at most one ping
// thread exists at a time.
PingJob s_Periodic;
PingJob s_Console;
// The NetTickMs time when the next periodic ping is due. It is set on the first service after
// NetPingJoin clears s_NextPingSet, so that service pings at once.
uint32_t s_NextPing = 0;
bool s_NextPingSet = false;
// A console request is latched here and started by NetPingService once no job is running. A second
// request made before then overwrites the first target.
int32_t s_ConsoleRequested = 0;
char s_ConsoleTarget[CONSOLE_PING_TARGET_MAX + 1] = {};

uint32_t Now32()
{
    // The steady clock is truncated to 32 bits, but unsigned differences of two readings stay
    // correct across the wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void Start(PingJob& job, const std::string& target, int32_t count)
{
    // An earlier thread must be joined first, because assigning over a joinable std::thread calls
    // std::terminate.
    if (job.thread.joinable()) {
        job.thread.join();
    }
    job.target = target;
    // result is set to RUNNING before the thread exists, so Finished cannot report the previous
    // ping's result.
    job.result = RUNNING;
    job.running = true;
    // target is captured by value because the caller's string may not outlive the thread. job is
    // captured by reference and must stay alive, which holds for the static jobs.
    job.thread = std::thread([&job, target, count] { job.result = PingHost(target.c_str(), count); });
}

// A finished job's result, or RUNNING while its thread runs (the thread is joined once done).
int32_t Finished(PingJob& job)
{
    if (!job.running) {
        // An idle job also reads as RUNNING, so a caller sees a result exactly once, on the call
        // after the thread stores it.
        return RUNNING;
    }
    const int32_t result = job.result.load();
    if (result == RUNNING) {
        return RUNNING;
    }
    if (job.thread.joinable()) {
        job.thread.join();
    }
    job.running = false;
    return result;
}

bool AnyRunning() { return s_Periodic.running || s_Console.running; }

} // namespace

int32_t PingHost(const char* host, int32_t count)
{
    plat::Ipv4 address = 0;
    // Returns -1 when the host cannot be resolved, -2 at once when ICMP is unsupported, and -3
    // when no full echo came back.
    if (host == nullptr || !plat::ResolveIpv4(host, &address)) {
        return -1;
    }
    const uint32_t thread = static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    int32_t counted = 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t payload[32];
        const uint32_t sent = Now32();
        // The payload holds the thread's id hash, then the send time, then 24 filler bytes. The
        // filler runs 32 to 55, since k % 58 never wraps for k < 24.
        std::memcpy(payload, &thread, 4);
        std::memcpy(payload + 4, &sent, 4);
        for (int32_t k = 0; k < 24; ++k) {
            payload[8 + k] = static_cast<uint8_t>(k % 58 + 32);
        }
        // Each echo may block for up to 5000 ms, so three lost echoes hold the worker for about 15
        // s.
        const int32_t echoed = plat::IcmpEcho(address, payload, 32, 5000);
        if (echoed == plat::ICMP_NO_SUPPORT) {
            return -2;
        }
        if (echoed == 32) {
            sum += Now32() - sent;
            counted += 1;
            // The 100 ms pause follows only a successful echo.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // This is the integer mean of the echoes that returned. Example: 40, 42 and 47 give 129 / 3 =
    // 43.
    return counted > 0 ? static_cast<int32_t>(sum / counted) : -3;
}

void NetPingRingAdd(int32_t ms)
{
    NetSessionState& s = *g_Net;
    // Any failure code is stored as NET_PING_FAILED, so failures still weigh in the mean.
    s.pings[s.pingWrite] = ms < 0 ? NET_PING_FAILED : ms;
    s.pingWrite += 1;
    // pingFull marks the first wrap; after it, every slot holds a sample.
    if (s.pingWrite >= NET_PING_RING) {
        s.pingWrite = 0;
        s.pingFull = 1;
    }
    s.pingValid = 1;
}

int32_t NetPingMean()
{
    const NetSessionState& s = *g_Net;
    // Before the first wrap only the slots written so far count. With none written, the mean is
    // 9999.
    const int32_t n = s.pingFull != 0 ? NET_PING_RING : s.pingWrite;
    if (n == 0) {
        return 9999;
    }
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum += s.pings[i];
    }
    const int64_t mean = sum / n;
    return mean > 9999 ? 9999 : static_cast<int32_t>(mean);
}

void NetPingDisableIcmp(bool off) { plat::IcmpDisable(off); }

void NetPingJoin()
{
    // Blocks until both threads end, which can take as long as a full PingHost. Clearing running
    // discards their results.
    for (PingJob* job : {&s_Periodic, &s_Console}) {
        if (job->thread.joinable()) {
            job->thread.join();
        }
        job->running = false;
    }
    s_NextPingSet = false;
}

void RequestConsolePing(const char* target)
{
    s_ConsoleRequested = 1;
    // The target is truncated to CONSOLE_PING_TARGET_MAX characters; a null target becomes empty.
    std::snprintf(s_ConsoleTarget, sizeof s_ConsoleTarget, "%s", target != nullptr ? target : "");
}

const char* ConsolePingTarget() { return s_ConsoleTarget; }

void NetPingService()
{
    NetSessionState& s = *g_Net;
    // Nothing is reported or started while joining. Finished jobs then keep their results until a
    // later service.
    if (g_NetJoining != 0) {
        return;
    }
    char line[200];
    const int32_t console = Finished(s_Console);
    if (console != RUNNING) {
        const char* target = s_Console.target.c_str();
        // A console ping of the connected server also feeds the ring and the shown mean.
        if (s_Console.target == s.connectedAddress) {
            NetPingRingAdd(console);
            s.localPing = NetPingMean();
        }
        if (console == -1) {
            std::snprintf(line, sizeof line, "Ping to %s: could not resolve address.", target);
        } else if (console == -2) {
            std::snprintf(line, sizeof line, "Ping to %s: no ICMP support.", target);
        } else if (console == -3) {
            std::snprintf(line, sizeof line, "Ping to %s: ping timed out.", target);
        } else {
            std::snprintf(line, sizeof line, "Ping to %s: %d.", target, console);
        }
        MessageLogPrint(line);
    }
    // A requested console ping waits while a periodic ping runs.
    if (s_ConsoleRequested != 0 && !AnyRunning()) {
        s_ConsoleRequested = 0;
        std::string target = s_ConsoleTarget;
        // The word "server", in any case, stands for the connected address.
        if (strcasecmp(s_ConsoleTarget, "server") == 0) {
            target = s.connectedAddress;
        }
        std::snprintf(line, sizeof line, "Pinging %s...\n", target.c_str());
        MessageLogPrint(line);
        Start(s_Console, target, 3);
    }
    // A host reports console pings but never pings periodically.
    if (g_NetHosting != 0) {
        return;
    }
    const int32_t periodic = Finished(s_Periodic);
    if (periodic != RUNNING) {
        NetPingRingAdd(periodic);
        s.localPing = NetPingMean();
    }
    const uint32_t now = NetTickMs();
    if (!s_NextPingSet) {
        s_NextPing = now;
        s_NextPingSet = true;
    }
    // Periodic pings need a connected address. They repeat every 10000 ms, or every 5000 ms while
    // the connection is broken; the signed difference survives the counter's wrap.
    if (s.connectedAddress[0] != '\0' && !AnyRunning() && static_cast<int32_t>(now - s_NextPing) >= 0) {
        Start(s_Periodic, s.connectedAddress, 3);
        s_NextPing = now + (g_NetConnectionBroken != 0 ? 5000 : 10000);
    }
}
