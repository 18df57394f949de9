// sync.cpp -- re-entrant critical sections, the quick lock's sleeps, word waits and Sleep.
#include "platform/kernel/kernel.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "futex word must be plain");

namespace {

int32_t* FutexWord(std::atomic<int32_t>& word)
{
    return reinterpret_cast<int32_t*>(&word);
}

} // namespace

static_assert(sizeof(std::recursive_mutex) <= 64 && alignof(std::recursive_mutex) <= 8,
              "CriticalSection storage too small");

CriticalSection::CriticalSection()
{
    new (m_storage) std::recursive_mutex;
}

CriticalSection::~CriticalSection()
{
    std::launder(reinterpret_cast<std::recursive_mutex*>(m_storage))->~recursive_mutex();
}

void CriticalSection::Enter()
{
    std::launder(reinterpret_cast<std::recursive_mutex*>(m_storage))->lock();
}

void CriticalSection::Leave()
{
    std::launder(reinterpret_cast<std::recursive_mutex*>(m_storage))->unlock();
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex word must be plain");

std::atomic<bool> g_WakerNeedsFence{true};

namespace {

// Registers the process for private expedited barriers once, at start-up; until then (or when
// the host refuses) the waker's side stays a full fence.
bool RegisterSleeperBarrier()
{
    static const bool registered = [] {
        const bool ok = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        if (ok)
            g_WakerNeedsFence.store(false);
        return ok;
    }();
    return registered;
}

const bool s_SleeperBarrierRegistered = RegisterSleeperBarrier();

} // namespace

void SleeperBarrier()
{
    if (RegisterSleeperBarrier())
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);   // cannot fail once registered
    else
        FullFence();   // wakers fence too (the flag stays set)
}

void QuickLock::EnterContended()
{
    // Holders keep the lock for a few instructions: watch it a moment (about two microseconds)
    // before paying for a sleep and a wake.
    for (int look = 0; look < 50; ++look) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        int32_t expected = 0;
        if (m_word.load(std::memory_order_relaxed) == 0 &&
            m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            return;
    }
    // Noted as a sleeper before the last look: a leaver after the barrier sees the note and
    // wakes, a leaver before it has already freed the word, which the sleep then finds changed.
    m_sleepers.fetch_add(1);
    SleeperBarrier();
    while (m_word.exchange(1, std::memory_order_acquire) != 0)
        syscall(SYS_futex, FutexWord(m_word), FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
    m_sleepers.fetch_sub(1);
}

void QuickLock::WakeOne()
{
    syscall(SYS_futex, FutexWord(m_word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WordWait(std::atomic<uint32_t>& word, uint32_t seen, uint32_t timeoutMs)
{
    timespec relative{};
    timespec* limit = nullptr;
    if (timeoutMs != WAIT_INFINITE) {
        relative.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        relative.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000;
        limit = &relative;
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, limit,
            nullptr, 0);
}

void WordWake(std::atomic<uint32_t>& word, int32_t count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

void Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace plat
