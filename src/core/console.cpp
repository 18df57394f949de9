// console.cpp -- the console's system services on this host: threads, message queues, the two
// lock forms, emulated memory, console time and the controller service stubs.
#include "core/console.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/kernel/kernel.h"

// A ring of caller-owned slots. One lock guards the indices, the slots and both counts (free
// slots = capacity - stored, messages = stored). A caller that must wait notes itself, leaves
// the lock and sleeps on the matching change counter, which the other side bumps only when
// somebody waits; so a send or receive that need not wait costs one lock pair.
struct HostQueue {
    QueueMessage* slots = nullptr;
    int32_t capacity = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t stored = 0;
    int32_t sendersWaiting = 0;
    int32_t receiversWaiting = 0;
    plat::QuickLock guard;
    std::atomic<uint32_t> slotFreed{0};
    std::atomic<uint32_t> messageStored{0};
    uint32_t valid = 0;
    HostQueue* next = nullptr;        // records are never freed; they stay reachable here
};

uintptr_t g_ConsoleMemoryBase = 0x10000000;

namespace {

constexpr uintptr_t RESERVE_STEP = 0x100000;        // 1 MB between tries
constexpr uint64_t ADDRESS_LIMIT = 0x100000000ull;  // the heap must lie below 4 GB (Addr32)
constexpr uint64_t CONSOLE_TICKS_PER_MS = 45641;

struct HostThreadNode {
    HostThread record;
    HostThreadNode* next = nullptr;
};

std::atomic<HostThreadNode*> g_HostThreads{nullptr};
std::atomic<HostQueue*> g_HostQueues{nullptr};
std::atomic<bool> g_ConsoleMemoryReserved{false};

template <typename T>
void KeepReachable(std::atomic<T*>& head, T* node)
{
    T* first = head.load();
    do {
        node->next = first;
    } while (!head.compare_exchange_weak(first, node));
}

plat::ThreadPriority HostPriority(int32_t priority)
{
    static constexpr plat::ThreadPriority TABLE[] = {
        plat::ThreadPriority::Idle,        plat::ThreadPriority::Lowest,
        plat::ThreadPriority::BelowNormal, plat::ThreadPriority::Normal,
        plat::ThreadPriority::AboveNormal, plat::ThreadPriority::Highest,
        plat::ThreadPriority::TimeCritical,
    };
    if (priority < 0 || priority > 6)
        return plat::ThreadPriority::Normal;
    return TABLE[priority];
}

HostQueue* ValidQueue(MessageQueue* queue)
{
    if (!queue || !queue->host || !queue->host->valid)
        return nullptr;
    return queue->host;
}

// With the guard held, waits until ready() holds: not at all for a bound of 0, without limit
// for WAIT_INFINITE. The guard is held again on return.
template <typename Ready>
bool WaitUntil(HostQueue* host, std::atomic<uint32_t>& changed, int32_t& waiting,
               uint32_t timeoutMs, Ready ready)
{
    if (ready())
        return true;
    if (timeoutMs == 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ++waiting;
    bool ok = true;
    while (!ready()) {
        uint32_t bound = plat::WAIT_INFINITE;
        if (timeoutMs != plat::WAIT_INFINITE) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                ok = false;
                break;
            }
            bound = static_cast<uint32_t>(left.count());
        }
        const uint32_t seen = changed.load();
        host->guard.Leave();
        plat::WordWait(changed, seen, bound);
        host->guard.Enter();
    }
    --waiting;
    return ok;
}

uint32_t WaitBound(int32_t block)
{
    return block ? plat::WAIT_INFINITE : 0;
}

// Stores a message at the back (send) or in front of the oldest one (jam).
int32_t PutMessage(MessageQueue* queue, QueueMessage message, uint32_t timeoutMs, bool front)
{
    HostQueue* host = ValidQueue(queue);
    if (!host)
        return -1;
    host->guard.Enter();
    if (!WaitUntil(host, host->slotFreed, host->sendersWaiting, timeoutMs,
                   [host] { return host->stored < host->capacity; })) {
        host->guard.Leave();
        return -1;
    }
    if (front) {
        host->readIndex = host->readIndex == 0 ? host->capacity - 1 : host->readIndex - 1;
        host->slots[host->readIndex] = message;
    } else {
        host->slots[host->writeIndex] = message;
        if (++host->writeIndex == host->capacity)
            host->writeIndex = 0;
    }
    ++host->stored;
    const bool wake = host->receiversWaiting > 0;
    if (wake)
        host->messageStored.fetch_add(1);
    host->guard.Leave();
    if (wake)
        plat::WordWake(host->messageStored, 1);
    return 0;
}

int32_t TakeMessage(MessageQueue* queue, QueueMessage* out, uint32_t timeoutMs)
{
    HostQueue* host = ValidQueue(queue);
    if (!host)
        return -1;
    host->guard.Enter();
    if (!WaitUntil(host, host->messageStored, host->receiversWaiting, timeoutMs,
                   [host] { return host->stored > 0; })) {
        host->guard.Leave();
        return -1;
    }
    if (out)
        *out = host->slots[host->readIndex];
    if (++host->readIndex == host->capacity)
        host->readIndex = 0;
    --host->stored;
    const bool wake = host->sendersWaiting > 0;
    if (wake)
        host->slotFreed.fetch_add(1);
    host->guard.Leave();
    if (wake)
        plat::WordWake(host->slotFreed, 1);
    return 0;
}

} // namespace

// ---- Threads ----------------------------------------------------------------------------

int32_t ThreadCreate(EmulatedThread* thread, int32_t /*id*/, ConsoleThreadEntry entry, void* arg,
                     void* /*stack*/, int32_t priority)
{
    if (!thread)
        return -1;
    HostThreadNode* node = new (std::nothrow) HostThreadNode;
    if (!node) {
        thread->host = nullptr;
        return -1;
    }
    KeepReachable(g_HostThreads, node);
    HostThread* host = &node->record;
    host->started = 1;
    thread->host = host;
    host->handle = plat::ThreadCreateSuspended(entry, arg);
    if (!host->handle)
        return -1;
    host->id = plat::ThreadGetId(host->handle);
    plat::ThreadSetPriority(host->handle, HostPriority(priority));
    return 0;
}

void ThreadStart(EmulatedThread* thread)
{
    // The calling thread is already running; a second start only reopens an open gate.
    if (thread && thread->host)
        plat::ThreadResume(thread->host->handle);
}

void ThreadSetPriority(EmulatedThread* thread, int32_t priority)
{
    if (!thread) {
        plat::ThreadSetPriority(nullptr, HostPriority(priority));
        return;
    }
    if (thread->host && thread->host->handle)
        plat::ThreadSetPriority(thread->host->handle, HostPriority(priority));
}

bool ThreadJoin(EmulatedThread* thread, uint32_t timeoutMs)
{
    if (!thread || !thread->host)
        return false;
    return plat::ThreadJoin(thread->host->handle, timeoutMs);
}

// ---- Message queues ---------------------------------------------------------------------

int32_t QueueCreate(MessageQueue* queue, QueueMessage* slots, int32_t count)
{
    if (!queue)
        return -1;
    HostQueue* host = new (std::nothrow) HostQueue;
    if (!host) {
        queue->host = nullptr;
        return -1;
    }
    KeepReachable(g_HostQueues, host);
    queue->host = host;
    host->slots = slots;
    host->capacity = count;
    if (!slots || count <= 0)
        return -1;
    host->valid = 1;
    return 0;
}

int32_t QueueSend(MessageQueue* queue, QueueMessage message, int32_t block)
{
    return PutMessage(queue, message, WaitBound(block), false);
}

int32_t QueueJam(MessageQueue* queue, QueueMessage message, int32_t block)
{
    return PutMessage(queue, message, WaitBound(block), true);
}

int32_t QueueReceive(MessageQueue* queue, QueueMessage* out, int32_t block)
{
    return TakeMessage(queue, out, WaitBound(block));
}

int32_t QueueReceiveTimeout(MessageQueue* queue, QueueMessage* out, uint32_t timeoutMs)
{
    return TakeMessage(queue, out, timeoutMs);
}

int32_t QueueCount(MessageQueue* queue)
{
    HostQueue* host = ValidQueue(queue);
    if (!host)
        return -1;
    host->guard.Enter();
    const int32_t count = host->stored;
    host->guard.Leave();
    return count;
}

// ---- Lock forms -------------------------------------------------------------------------

int32_t TokenLockCreate(MessageQueue* queue, QueueMessage* slot)
{
    if (QueueCreate(queue, slot, 1) != 0)
        return -1;
    return QueueSend(queue, 0, QUEUE_NOBLOCK);
}

int32_t TokenLockTake(MessageQueue* queue, int32_t block)
{
    return QueueReceive(queue, nullptr, block);
}

void TokenLockRelease(MessageQueue* queue)
{
    // Never waits: a second release finds the slot full and changes nothing.
    QueueSend(queue, 0, QUEUE_NOBLOCK);
}

int32_t EmptyLockCreate(MessageQueue* queue, QueueMessage* slot)
{
    return QueueCreate(queue, slot, 1);
}

int32_t EmptyLockTake(MessageQueue* queue, int32_t block)
{
    return QueueSend(queue, 0, block);
}

void EmptyLockRelease(MessageQueue* queue)
{
    QueueReceive(queue, nullptr, QUEUE_NOBLOCK);
}

// ---- Emulated memory --------------------------------------------------------------------

uint32_t GetMemorySize()
{
    return CONSOLE_MEMORY_SIZE;
}

uintptr_t ReserveMemoryFrom(uintptr_t base, size_t size)
{
    for (uint64_t at = base; at + size <= ADDRESS_LIMIT; at += RESERVE_STEP) {
        if (plat::ReserveAt(static_cast<uintptr_t>(at), size))
            return static_cast<uintptr_t>(at);
    }
    return 0;
}

void ReserveConsoleMemory()
{
    if (g_ConsoleMemoryReserved.exchange(true))
        return;
    uintptr_t base = ReserveMemoryFrom(g_ConsoleMemoryBase, CONSOLE_HEAP_SIZE);
    if (base == 0) {
        std::fprintf(stderr,
                     "ReserveConsoleMemory: no free range of %u bytes between 0x%llx and 4 GB\n",
                     CONSOLE_HEAP_SIZE, static_cast<unsigned long long>(g_ConsoleMemoryBase));
        std::exit(1);
    }
    g_ConsoleMemoryBase = base;
}

void* CommitMemory(void* address, size_t size)
{
    return plat::Commit(address, size) ? address : nullptr;
}

// ---- Console time -----------------------------------------------------------------------

uint64_t ConsoleTimeCounter()
{
    return plat::TickMs() * CONSOLE_TICKS_PER_MS;
}

// ---- Controller services ----------------------------------------------------------------

int32_t QueryPadsPresent(MessageQueue* /*queue*/, uint8_t* pattern, void* /*status*/)
{
    if (pattern)
        *pattern = 15;   // bits 0-3: all four controllers present
    return 0;
}

int32_t MotorInitStub(MessageQueue* /*queue*/, void* /*status*/, int32_t /*controller*/)
{
    return 11;   // the console's device-error code: no rumble motor answers
}

int32_t MotorControlStub(void* /*status*/, int32_t /*controller*/)
{
    return 4;    // the console's controller-error code
}
