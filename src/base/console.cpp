// console.cpp -- the console's system services on this host: threads, message queues, the two
// lock forms, emulated memory, console time and the controller service stubs.
#include "base/console.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/kernel/kernel.h"

namespace {

// Tells the processor the thread is spinning (kinder to the core's other thread).
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// A ring of caller-owned slots. One quick lock (the guard) protects the indices, the slots and
// both counts (free slots = capacity - stored, messages = stored). A caller that must wait notes
// itself, leaves the guard and sleeps on the matching change counter. The other side wakes one
// sleeper when the queue stops being empty (or full); a caller that finds more messages (or free
// slots) after its own step while others still wait passes the wake on. So a burst of sends to a
// sleeping receiver costs one wake, and a send or receive that need not wait costs one guard
// pair and no system call.
//
// A one-slot queue (both lock forms, reply queues) uses none of that: its whole state is the
// word oneSlot (see "One-slot queues" below), so an operation that need not wait is a single
// compare-and-swap.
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
    std::atomic<uint32_t> oneSlot{0};  // capacity 1 only: ONE_EMPTY at the start
    std::atomic<int32_t> fullSleepers{0};   // capacity 1 only: senders asleep on a full 0 slot
    std::atomic<uint32_t> fullWake{0};      // capacity 1 only: they sleep on this count of wakes
    std::atomic<uint32_t> fullArmed{0};     // capacity 1 only: 1 when one noted itself since the last wake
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

// Looks one pause apart: about a microsecond in all.
constexpr uint32_t WATCH_LOOKS = 32;

// How long a lock taker watches a held lock before it sleeps. A sleep costs far more than the
// usual hold: the barrier before it interrupts every other running thread of the process (on
// some virtual machines for tens of microseconds each), and the holder pays a wake.
constexpr uint32_t LOCK_WATCH_US = 40;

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

// ---- One-slot queues ----------------------------------------------------------------------
// The state word holds one of four states in its low bits, plus a mark that somebody sleeps on
// the word:
//   ONE_EMPTY      no message.
//   ONE_FULL_ZERO  one message, and it is 0: the slot is not used. Both lock forms only ever
//                  carry 0, so taking and releasing them is one compare-and-swap each:
//                  send 0 = EMPTY -> FULL_ZERO, receive = FULL_ZERO -> EMPTY (an empty-form
//                  lock's holder releases it by a plain store: EmptyLockRelease).
//   ONE_FULL       one message, held in slots[0].
//   ONE_BUSY       one thread owns slots[0]: a sender storing a message (then FULL) or a
//                  receiver reading one (then EMPTY). Only the owner leaves this state, a few
//                  instructions later; everybody else waits it out, whatever their bound, as
//                  they waited for the ring's lock before. Because the slot is touched only
//                  under BUSY, taken by an acquiring CAS and left by a releasing exchange, the
//                  slot needs no atomics and a receiver can never read a slot that a newer
//                  sender is filling.
// The logical content changes at one point per operation (EMPTY -> FULL_ZERO, FULL_ZERO ->
// EMPTY, BUSY -> FULL, FULL -> BUSY), so BUSY always counts as empty: a sender's message is
// not there yet, a receiver's is already gone.
//
// ONE_WAITERS: a thread that must wait sets it by CAS, then sleeps while the word still holds
// exactly what it saw. Whoever moves the word to a settled state clears the mark in the same
// atomic step and, when it was set, wakes every sleeper; each re-checks and marks again if it
// still has to wait. A change between marking and sleeping makes the sleep return at once, so
// no wake is lost. Moving into BUSY keeps the mark: the waiters can do nothing before BUSY
// ends, and the one ending it sees the mark and wakes them. A sender waiting on FULL_ZERO (a
// held empty-form lock) marks nothing: it counts itself in fullSleepers, because the lock's
// release is a plain store; whoever leaves FULL_ZERO reads that count after its change.
constexpr uint32_t ONE_EMPTY = 0;
constexpr uint32_t ONE_FULL_ZERO = 1;
constexpr uint32_t ONE_FULL = 2;
constexpr uint32_t ONE_BUSY = 3;
constexpr uint32_t ONE_STATE = 3;
constexpr uint32_t ONE_WAITERS = 4;

// The caller's bound, started at the first wait (a call that need not wait never reads a clock).
class WaitClock {
public:
    explicit WaitClock(uint32_t timeoutMs) : m_timeoutMs(timeoutMs) {}

    // Milliseconds still to wait: WAIT_INFINITE without limit, 0 when the bound is spent.
    uint32_t Left()
    {
        if (m_timeoutMs == 0 || m_timeoutMs == plat::WAIT_INFINITE)
            return m_timeoutMs;
        using Clock = std::chrono::steady_clock;
        if (!m_started) {
            m_deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
            m_started = true;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
        return left.count() <= 0 ? 0 : static_cast<uint32_t>(left.count());
    }

private:
    uint32_t m_timeoutMs;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_deadline{};
};

// Asks look() again and again, pausesApart pauses between asks, until it says yes or watchUs
// microseconds have passed; true when it said yes. The clock is read first after WATCH_LOOKS
// pauses (most waits are over by then, and cost no clock) and once per WATCH_LOOKS pauses after.
template <typename Look>
bool Watch(uint32_t watchUs, uint32_t pausesApart, Look look)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point until{};
    for (uint32_t round = 0;; ++round) {
        for (uint32_t paused = 0; paused < WATCH_LOOKS; paused += pausesApart) {
            if (look())
                return true;
            for (uint32_t pause = 0; pause < pausesApart; ++pause)
                CpuPause();
        }
        if (round == 0)
            until = Clock::now() + std::chrono::microseconds(watchUs);
        else if (Clock::now() >= until)
            return false;
    }
}

// Called when the state in word does not allow the caller's step: sleeps until the word changes.
// False when the caller may wait no longer (then nothing was changed but, perhaps, the waiter
// mark, which only costs the next changer one wake). word holds a fresh value on return.
bool WaitOneSlot(HostQueue* host, uint32_t& word, WaitClock& clock)
{
    uint32_t bound = (word & ONE_STATE) == ONE_BUSY ? plat::WAIT_INFINITE : clock.Left();
    if (bound == 0)
        return false;
    if ((word & ONE_STATE) == ONE_FULL_ZERO) {
        // Lock holders keep it for a short while: watch a little before sleeping.
        const bool changed = Watch(LOCK_WATCH_US, 1, [&] {
            const uint32_t now = host->oneSlot.load(std::memory_order_acquire);
            if (now == word)
                return false;
            word = now;
            return true;
        });
        if (changed)
            return true;
        // A held empty-form lock is left by a plain store (EmptyLockRelease), which would wipe
        // a mark in the word; so a sender waiting on a full 0 slot notes itself beside the word,
        // and whoever empties the slot looks at the note after its change. The sleeper reads
        // the wake count before it arms the wake: a leaver that disarms it counts a wake after,
        // so the sleep below returns at once or is woken (see WakeFullSleepers).
        const uint32_t wakes = host->fullWake.load();
        host->fullArmed.exchange(1);
        host->fullSleepers.fetch_add(1);
        plat::SleeperBarrier();
        if (host->oneSlot.load() == word)
            plat::WordWait(host->fullWake, wakes, bound);
        host->fullSleepers.fetch_sub(1);
        word = host->oneSlot.load(std::memory_order_acquire);
        return true;
    }
    if (!(word & ONE_WAITERS)) {
        // A failed mark means the word moved: the caller looks at the new value first.
        if (!host->oneSlot.compare_exchange_strong(word, word | ONE_WAITERS,
                                                   std::memory_order_acquire))
            return true;
        word |= ONE_WAITERS;
    }
    plat::WordWait(host->oneSlot, word, bound);
    word = host->oneSlot.load(std::memory_order_acquire);
    return true;
}

void WakeOneSlotWaiters(HostQueue* host, uint32_t replaced)
{
    if (replaced & ONE_WAITERS)
        plat::WordWake(host->oneSlot, INT32_MAX);
}

// After the slot left a full 0 (a receive or a lock release): wakes the senders noted beside it.
// One wake per arming: until a sleeper arms the wake again, every sleeper noted has already been
// woken (or will find the wake count moved), so the lock's next leavers make no system call while
// a woken sleeper waits for a processor.
void WakeFullSleepers(HostQueue* host)
{
    plat::WakerBarrier();
    if (host->fullSleepers.load(std::memory_order_relaxed) != 0 && host->fullArmed.exchange(0) != 0) {
        host->fullWake.fetch_add(1);
        plat::WordWake(host->fullWake, INT32_MAX);
    }
}

// Send and jam are the same thing with one slot.
int32_t PutOne(HostQueue* host, QueueMessage message, uint32_t timeoutMs)
{
    WaitClock clock(timeoutMs);
    uint32_t word = ONE_EMPTY;   // the usual case, tried without reading the word first
    for (;;) {
        if ((word & ONE_STATE) == ONE_EMPTY) {
            const uint32_t next = message == 0 ? ONE_FULL_ZERO : ONE_BUSY | (word & ONE_WAITERS);
            // Acquire: pairs with the release that emptied the slot (a receiver's read of it,
            // or a lock holder's work).
            if (host->oneSlot.compare_exchange_strong(word, next, std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
                break;
            continue;   // word now holds what is there
        }
        if (!WaitOneSlot(host, word, clock))
            return -1;
    }
    if (message != 0) {
        // We own the slot under BUSY; others only add the waiter mark meanwhile, so the
        // exchange replaces BUSY (perhaps marked) and publishes the store.
        host->slots[0] = message;
        word = host->oneSlot.exchange(ONE_FULL, std::memory_order_release);
    }
    WakeOneSlotWaiters(host, word);
    return 0;
}

int32_t TakeOne(HostQueue* host, QueueMessage* out, uint32_t timeoutMs)
{
    WaitClock clock(timeoutMs);
    uint32_t word = ONE_FULL_ZERO;   // the lock forms' case, tried without reading the word first
    for (;;) {
        const uint32_t state = word & ONE_STATE;
        if (state == ONE_FULL_ZERO) {
            if (host->oneSlot.compare_exchange_strong(word, ONE_EMPTY, std::memory_order_acq_rel,
                                                      std::memory_order_acquire)) {
                if (out)
                    *out = 0;
                WakeFullSleepers(host);
                break;
            }
            continue;
        }
        if (state == ONE_FULL) {
            // Claim the slot before reading it, so no sender can refill it under our read.
            if (host->oneSlot.compare_exchange_strong(word, ONE_BUSY | (word & ONE_WAITERS),
                                                      std::memory_order_acq_rel,
                                                      std::memory_order_acquire)) {
                const QueueMessage message = host->slots[0];
                word = host->oneSlot.exchange(ONE_EMPTY, std::memory_order_release);
                if (out)
                    *out = message;
                break;
            }
            continue;
        }
        if (!WaitOneSlot(host, word, clock))
            return -1;
    }
    WakeOneSlotWaiters(host, word);
    return 0;
}

int32_t CountOne(HostQueue* host)
{
    const uint32_t state = host->oneSlot.load(std::memory_order_acquire) & ONE_STATE;
    return state == ONE_FULL_ZERO || state == ONE_FULL ? 1 : 0;
}

// Leaves the guard of a multi-slot queue and passes the wakes on: one to a waiting receiver, one to
// a waiting sender, as the caller's change asks. The wake words move under the guard, and the wakes
// themselves go out after it is left.
void LeaveAndWake(HostQueue* host, bool wakeReceiver, bool wakeSender)
{
    if (wakeReceiver)
        host->messageStored.fetch_add(1);
    if (wakeSender)
        host->slotFreed.fetch_add(1);
    host->guard.Leave();
    if (wakeReceiver)
        plat::WordWake(host->messageStored, 1);
    if (wakeSender)
        plat::WordWake(host->slotFreed, 1);
}

// After messages were stored: the queue stopping being empty wakes one receiver (who passes the
// wake on while messages remain); a sender that leaves free slots behind it passes a wake on to
// another waiting sender.
void LeaveAfterStoring(HostQueue* host, bool wasEmpty)
{
    LeaveAndWake(host, host->receiversWaiting > 0 && wasEmpty,
                 host->sendersWaiting > 0 && host->stored < host->capacity);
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
    if (host->capacity == 1)
        return PutOne(host, message, timeoutMs);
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
    // The first message wakes a receiver; later ones find it awake or woken.
    LeaveAfterStoring(host, host->stored == 1);
    return 0;
}

// Stores messages at the back while there is room: all of them, or up to the first wait that
// runs out of bound. Each run stored under one guard hold costs at most one wake.
int32_t PutMessages(MessageQueue* queue, const QueueMessage* messages, int32_t count,
                    uint32_t timeoutMs)
{
    HostQueue* host = ValidQueue(queue);
    if (!host)
        return -1;
    int32_t sent = 0;
    if (host->capacity == 1) {
        while (sent < count && PutOne(host, messages[sent], timeoutMs) == 0)
            ++sent;
        return sent;
    }
    while (sent < count) {
        host->guard.Enter();
        if (!WaitUntil(host, host->slotFreed, host->sendersWaiting, timeoutMs,
                       [host] { return host->stored < host->capacity; })) {
            host->guard.Leave();
            break;
        }
        const bool wasEmpty = host->stored == 0;
        while (sent < count && host->stored < host->capacity) {
            host->slots[host->writeIndex] = messages[sent++];
            if (++host->writeIndex == host->capacity)
                host->writeIndex = 0;
            ++host->stored;
        }
        // A run that filled the queue wakes its receiver here, before this sender sleeps.
        LeaveAfterStoring(host, wasEmpty);
    }
    return sent;
}

int32_t TakeMessage(MessageQueue* queue, QueueMessage* out, uint32_t timeoutMs)
{
    HostQueue* host = ValidQueue(queue);
    if (!host)
        return -1;
    if (host->capacity == 1)
        return TakeOne(host, out, timeoutMs);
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
    // The first free slot wakes a sender; a receiver that leaves messages behind it passes a
    // wake on to another waiting receiver.
    LeaveAndWake(host, host->receiversWaiting > 0 && host->stored > 0,
                 host->sendersWaiting > 0 && host->stored == host->capacity - 1);
    return 0;
}

// Takes every waiting message up to max from the front: all of them under one guard hold.
int32_t TakeMessages(MessageQueue* queue, QueueMessage* out, int32_t max, uint32_t timeoutMs)
{
    HostQueue* host = ValidQueue(queue);
    if (!host)
        return -1;
    if (host->capacity == 1)
        return TakeOne(host, out, timeoutMs) == 0 ? 1 : 0;
    host->guard.Enter();
    if (!WaitUntil(host, host->messageStored, host->receiversWaiting, timeoutMs,
                   [host] { return host->stored > 0; })) {
        host->guard.Leave();
        return 0;
    }
    const bool wasFull = host->stored == host->capacity;
    int32_t taken = 0;
    while (taken < max && host->stored > 0) {
        out[taken++] = host->slots[host->readIndex];
        if (++host->readIndex == host->capacity)
            host->readIndex = 0;
        --host->stored;
    }
    LeaveAndWake(host, host->receiversWaiting > 0 && host->stored > 0,
                 host->sendersWaiting > 0 && wasFull);
    return taken;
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

int32_t QueueSendMany(MessageQueue* queue, const QueueMessage* messages, int32_t count,
                      int32_t block)
{
    if (count <= 0)
        return ValidQueue(queue) ? 0 : -1;
    return PutMessages(queue, messages, count, WaitBound(block));
}

int32_t QueueReceiveMany(MessageQueue* queue, QueueMessage* out, int32_t max, int32_t block)
{
    if (max <= 0)
        return ValidQueue(queue) ? 0 : -1;
    return TakeMessages(queue, out, max, WaitBound(block));
}

int32_t QueueReceiveManyWatching(MessageQueue* queue, QueueMessage* out, int32_t max,
                                 uint32_t watchUs)
{
    // Looks about a microsecond apart, so that the watch costs the senders little at the guard.
    int32_t taken = 0;
    if (max > 0 && Watch(watchUs, WATCH_LOOKS, [&] {
            taken = QueueReceiveMany(queue, out, max, QUEUE_NOBLOCK);
            return taken != 0;
        }))
        return taken;
    return QueueReceiveMany(queue, out, max, QUEUE_BLOCK);
}

int32_t QueueCount(MessageQueue* queue)
{
    HostQueue* host = ValidQueue(queue);
    if (!host)
        return -1;
    if (host->capacity == 1)
        return CountOne(host);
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
    // A free lock is taken by one compare-and-swap, before any waiting is set up.
    HostQueue* host = ValidQueue(queue);
    uint32_t word = ONE_EMPTY;
    if (host && host->capacity == 1 &&
        host->oneSlot.compare_exchange_strong(word, ONE_FULL_ZERO, std::memory_order_acquire,
                                              std::memory_order_relaxed))
        return 0;
    return QueueSend(queue, 0, block);
}

void EmptyLockRelease(MessageQueue* queue)
{
    // Only the holder releases, and while it holds the lock nobody else changes the word (a
    // taker that must wait notes itself beside it: WaitOneSlot). So the release is a plain
    // store, with no locked instruction to wait for every store the holder made under the lock,
    // and then a look at the note.
    HostQueue* host = ValidQueue(queue);
    if (host && host->capacity == 1 &&
        host->oneSlot.load(std::memory_order_relaxed) == ONE_FULL_ZERO) {
        host->oneSlot.store(ONE_EMPTY, std::memory_order_release);
        WakeFullSleepers(host);
        return;
    }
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
