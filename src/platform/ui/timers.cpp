// timers.cpp -- periodic callback timers, each on a thread of its own, on the timer clock.
#include "platform/ui/window.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

namespace {

struct PeriodicTimer {
    uint32_t periodMs = 0;
    TimerCallback callback = nullptr;
    void* arg = nullptr;
    uint64_t firstDue = 0;          // one period after the timer was started
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

std::mutex g_PeriodicLock;
std::map<uint32_t, std::unique_ptr<PeriodicTimer>> g_Periodic;
uint32_t g_NextPeriodicId = 1;
int32_t g_PeriodsInUse = 0;

void RunPeriodic(PeriodicTimer* timer)
{
    uint64_t next = timer->firstDue;
    std::unique_lock<std::mutex> lock(timer->lock);
    while (!timer->stop) {
        const uint64_t now = TimerNowMs();
        if (now >= next) {
            lock.unlock();
            timer->callback(timer->arg);
            lock.lock();
            next += timer->periodMs;
            if (next <= now)
                next = now + timer->periodMs;   // a late period is not repeated
            continue;
        }
        // With a test's clock the thread polls, since the test moves the clock when it likes.
        const uint64_t wait = TimerClockIsHost() ? next - now : 1;
        timer->wake.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

} // namespace

uint32_t StartPeriodicTimer(uint32_t periodMs, TimerCallback callback, void* arg)
{
    if (!callback || periodMs < TIMER_MIN_PERIOD_MS || periodMs > TIMER_MAX_PERIOD_MS)
        return 0;
    auto timer = std::make_unique<PeriodicTimer>();
    timer->periodMs = periodMs;
    timer->callback = callback;
    timer->arg = arg;
    // The first period counts from the start call, not from when the thread first runs.
    timer->firstDue = TimerNowMs() + periodMs;
    PeriodicTimer* raw = timer.get();
    std::lock_guard<std::mutex> hold(g_PeriodicLock);
    const uint32_t id = g_NextPeriodicId++;
    // The record is filed before its thread starts, so the thread never sees a half-made entry.
    g_Periodic[id] = std::move(timer);
    raw->thread = std::thread(RunPeriodic, raw);
    return id;
}

bool StopPeriodicTimer(uint32_t id)
{
    std::unique_ptr<PeriodicTimer> timer;
    {
        std::lock_guard<std::mutex> hold(g_PeriodicLock);
        auto found = g_Periodic.find(id);
        if (found == g_Periodic.end())
            return false;
        if (found->second->thread.get_id() == std::this_thread::get_id())
            return false;
        timer = std::move(found->second);
        g_Periodic.erase(found);
    }
    {
        std::lock_guard<std::mutex> hold(timer->lock);
        timer->stop = true;
    }
    timer->wake.notify_all();
    timer->thread.join();
    return true;
}

bool TimerBeginPeriod(uint32_t periodMs)
{
    if (periodMs < TIMER_MIN_PERIOD_MS || periodMs > TIMER_MAX_PERIOD_MS)
        return false;
    std::lock_guard<std::mutex> hold(g_PeriodicLock);
    ++g_PeriodsInUse;
    return true;
}

bool TimerEndPeriod(uint32_t periodMs)
{
    if (periodMs < TIMER_MIN_PERIOD_MS || periodMs > TIMER_MAX_PERIOD_MS)
        return false;
    std::lock_guard<std::mutex> hold(g_PeriodicLock);
    if (g_PeriodsInUse == 0)
        return false;
    --g_PeriodsInUse;
    return true;
}

int32_t TimerPeriodsInUse()
{
    std::lock_guard<std::mutex> hold(g_PeriodicLock);
    return g_PeriodsInUse;
}

} // namespace plat
