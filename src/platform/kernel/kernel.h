// kernel.h -- the host kernel services the game expects: threads, semaphores, critical sections,
// sleeping, counters, reserved memory, read-only file mappings and case-insensitive paths.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// ---- Threads ----------------------------------------------------------------------------
// A thread is created suspended: its entry runs only after ThreadResume. Threads are joinable.
// Thread records live until the process ends, so a pointer to one never dangles.
struct Thread;
using ThreadEntry = void (*)(void* arg);

// Host priorities, lowest to highest, as the console priorities map onto them.
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

Thread* ThreadCreateSuspended(ThreadEntry entry, void* arg);   // null when the host refuses
void ThreadResume(Thread* thread);                              // second and later calls: harmless
// Best effort: the host may refuse a raise without privilege; the refusal is ignored.
void ThreadSetPriority(Thread* thread, ThreadPriority priority); // null = calling thread
ThreadPriority ThreadGetPriority(Thread* thread);               // what was last asked for
bool ThreadJoin(Thread* thread, uint32_t timeoutMs);            // true when the thread has ended
uint64_t ThreadGetId(const Thread* thread);                     // unique, non-zero; 0 for null

// ---- Synchronisation --------------------------------------------------------------------
inline constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;

// Critical section: re-entrant for its owner.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    void Leave();
private:
    alignas(8) unsigned char m_storage[64];
};

// A pair of barriers for a waker and a sleeper that watch each other's words: the waker stores
// its change and then reads whether anybody sleeps, the sleeper notes itself and then reads the
// change. One of the two must see the other's store. The waker's side runs on every release and
// is only a compiler barrier; the sleeper's side, run only before a sleep, makes every other
// running thread of the process pass a full barrier (or, where the host cannot, the waker's side
// is a full fence). So a waker never needs a locked instruction to know that nobody sleeps, and
// a sleeper is always woken.
extern std::atomic<bool> g_WakerNeedsFence;
inline void FullFence()
{
#if defined(__SANITIZE_THREAD__)
    // The race checker takes no fences: a sequentially consistent exchange fences as well.
    static std::atomic<int32_t> s_fenceWord{0};
    s_fenceWord.exchange(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}
inline void WakerBarrier()
{
    if (g_WakerNeedsFence.load(std::memory_order_relaxed))
        FullFence();
    else
        std::atomic_signal_fence(std::memory_order_seq_cst);
}
void SleeperBarrier();

// A small lock for hot paths (not re-entrant): taking it is one atomic operation and leaving it a
// store while nobody has to wait; only a thread that must wait enters the host. A taker that
// finds it held watches it a moment (holders keep it a few instructions), then notes itself as a
// sleeper and sleeps until a leaver wakes it.
class QuickLock {
public:
    void Enter()
    {
        int32_t expected = 0;
        if (!m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            EnterContended();
    }
    void Leave()
    {
        m_word.store(0, std::memory_order_release);
        WakerBarrier();
        if (m_sleepers.load(std::memory_order_relaxed) != 0)
            WakeOne();
    }
private:
    void EnterContended();
    void WakeOne();
    std::atomic<int32_t> m_word{0};       // 0 free, 1 held
    std::atomic<int32_t> m_sleepers{0};   // takers that noted themselves before sleeping
};

// Sleeps while word still holds seen, at most timeoutMs (WAIT_INFINITE: no limit); may return
// early, so the caller checks its condition again. WordWake wakes up to count sleepers.
void WordWait(std::atomic<uint32_t>& word, uint32_t seen, uint32_t timeoutMs);
void WordWake(std::atomic<uint32_t>& word, int32_t count);

void Sleep(uint32_t ms);

// ---- Counters ---------------------------------------------------------------------------
// Monotonic milliseconds since an arbitrary start. Tests may install their own source; passing
// null restores the host's.
uint64_t TickMs();
using CounterSource = uint64_t (*)();
void SetTickSource(CounterSource msSource);

// ---- Virtual memory ---------------------------------------------------------------------
// Reserves size bytes exactly at address (never replacing a mapping); null when taken. The
// range is inaccessible until committed.
void* ReserveAt(uintptr_t address, size_t size);
bool Commit(void* address, size_t size);                       // read-write
void ReleaseReserved(void* address, size_t size);

// ---- Read-only file mapping -------------------------------------------------------------
// The view stays until UnmapFile or the end of the process. An empty file cannot be mapped
// (MapFailed).
struct MappedFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t modifiedSeconds = 0;
};
enum class MapResult { Ok, OpenFailed, MapFailed };
MapResult MapFileReadOnly(const std::string& hostPath, MappedFile& out);
// Removes the view and empties the record; nothing for an empty record.
void UnmapFile(MappedFile& view);

// ---- Paths ------------------------------------------------------------------------------
// Turns a stored path ('\' or '/', any case) into a host path: separators become '/', repeated
// separators collapse, and each component is matched exactly, else without regard to case (the
// first match in sorted order). Components that do not exist are kept as given, so the result
// also names new files in existing folders.
std::string ResolvePath(std::string_view storedPath);

} // namespace plat
