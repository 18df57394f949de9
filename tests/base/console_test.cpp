// console_test.cpp -- console threads, message queues and both lock forms, emulated memory,
// console time and the controller stubs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "platform/kernel/kernel.h"

// Every allocation of the test program is counted per thread, so a test can show that a
// stretch of calls allocates nothing.
namespace {
// Kept per thread so that allocations made by other threads do not move the count a test reads on
// its own thread.
thread_local long t_Allocations = 0;

// Counts every request, including ones malloc then fails, and turns a size of 0 into 1 so each
// request asks malloc for at least one byte.
void* CountedAllocate(std::size_t size)
{
    ++t_Allocations;
    return std::malloc(size ? size : 1);
}
} // namespace

// Replacing the global operator new routes every allocation of the test program through the
// counter; the throwing form must raise std::bad_alloc when malloc gives null.
void* operator new(std::size_t size)
{
    if (void* p = CountedAllocate(size))
        return p;
    throw std::bad_alloc();
}
// The array form goes through the scalar form, so each array allocation is counted once, not
// twice.
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// The nothrow forms return null on failure instead of throwing, and are counted the same way.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocate(size);
}
// Every form of delete frees with std::free, matching the malloc behind every form of new above,
// sized and nothrow forms included.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so a 40 ms wait can read as 39; the timed tests below allow for
// that by checking against 35.
long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A test that hangs is a failure, not a stuck run.
void JoinOrStop(EmulatedThread* thread)
{
    // ThreadJoin returns false if the thread has not ended within 60000 ms; std::_Exit then ends
    // the process at once, without atexit handlers or static destructors, so a hung test cannot
    // keep the run going.
    if (!ThreadJoin(thread, 60000)) {
        std::fprintf(stderr, "console_test: a thread did not end within 60 s\n");
        std::_Exit(1);
    }
}

// ---- Queues, capacity 3 ------------------------------------------------------------------

class ConsoleQueue : public testing::Test {
protected:
    // Each test gets a fresh queue of capacity 3 over the fixture's own slot array; a failed
    // create ends the test before its body runs.
    void SetUp() override { ASSERT_EQ(QueueCreate(&m_queue, m_slots.data(), 3), 0); }

    // Receives without blocking until refused, so it returns what waited in receive order and
    // leaves the queue empty.
    std::vector<QueueMessage> Drain()
    {
        std::vector<QueueMessage> got;
        QueueMessage m = 0;
        while (QueueReceive(&m_queue, &m, QUEUE_NOBLOCK) == 0)
            got.push_back(m);
        return got;
    }

    MessageQueue m_queue;
    std::array<QueueMessage, 3> m_slots{};
};

using Messages = std::vector<QueueMessage>;

// After a, b and then a jam of j, the queue holds j, a, b; the jam goes in front of everything
// waiting. Jamming x into an empty queue and then sending y gives x, y, the same as two sends.
TEST_F(ConsoleQueue, JammedMessageComesFirstAndJamIntoEmptyIsSend)
{
    EXPECT_EQ(QueueSend(&m_queue, 'a', QUEUE_NOBLOCK), 0);
    EXPECT_EQ(QueueSend(&m_queue, 'b', QUEUE_NOBLOCK), 0);
    EXPECT_EQ(QueueJam(&m_queue, 'j', QUEUE_NOBLOCK), 0);
    EXPECT_EQ(QueueCount(&m_queue), 3);
    EXPECT_EQ(Drain(), (Messages{'j', 'a', 'b'}));

    EXPECT_EQ(QueueJam(&m_queue, 'x', QUEUE_BLOCK), 0);
    EXPECT_EQ(QueueSend(&m_queue, 'y', QUEUE_BLOCK), 0);
    EXPECT_EQ(Drain(), (Messages{'x', 'y'}));
}

// With all three slots taken, a non-blocking send and a non-blocking jam both return -1 and change
// neither the count nor the order.
TEST_F(ConsoleQueue, FullQueueRefusesWithoutWaitingAndStaysUnchanged)
{
    for (QueueMessage m : {1, 2, 3})
        ASSERT_EQ(QueueSend(&m_queue, m, QUEUE_NOBLOCK), 0);
    EXPECT_EQ(QueueSend(&m_queue, 4, QUEUE_NOBLOCK), -1);
    EXPECT_EQ(QueueJam(&m_queue, 5, QUEUE_NOBLOCK), -1);
    EXPECT_EQ(QueueCount(&m_queue), 3);
    EXPECT_EQ(Drain(), (Messages{1, 2, 3}));
}

// A refused receive leaves out alone, here still 0xDEAD. The 40 ms timed receive must really wait;
// 35 ms allows for ElapsedMs truncation and timer slack.
TEST_F(ConsoleQueue, EmptyQueueRefusesWithoutTouchingOut)
{
    QueueMessage out = 0xDEAD;
    EXPECT_EQ(QueueReceive(&m_queue, &out, QUEUE_NOBLOCK), -1);
    EXPECT_EQ(out, 0xDEADu);
    EXPECT_EQ(QueueCount(&m_queue), 0);

    Clock::time_point start = Clock::now();
    EXPECT_EQ(QueueReceiveTimeout(&m_queue, &out, 40), -1);
    EXPECT_GE(ElapsedMs(start), 35);
    EXPECT_EQ(out, 0xDEADu);
}

// With a in one slot there is room for two more, so of b, c, d, e only b and c go in and the call
// returns 2. A run of 0 returns 0 at once even with QUEUE_BLOCK.
TEST_F(ConsoleQueue, SendManyWithoutBlockStopsWhenFullAndKeepsOrder)
{
    ASSERT_EQ(QueueSend(&m_queue, 'a', QUEUE_NOBLOCK), 0);
    const QueueMessage run[] = {'b', 'c', 'd', 'e'};
    EXPECT_EQ(QueueSendMany(&m_queue, run, 4, QUEUE_NOBLOCK), 2);
    EXPECT_EQ(Drain(), (Messages{'a', 'b', 'c'}));
    EXPECT_EQ(QueueSendMany(&m_queue, run, 0, QUEUE_BLOCK), 0);
    EXPECT_EQ(QueueCount(&m_queue), 0);
}

// The jam makes the order j, a, b; a take of at most 2 returns j and a, leaves b queued and leaves
// out[2] untouched.
TEST_F(ConsoleQueue, ReceiveManyTakesWhatWaitsInOrderUpToItsMax)
{
    ASSERT_EQ(QueueSend(&m_queue, 'a', QUEUE_NOBLOCK), 0);
    ASSERT_EQ(QueueSend(&m_queue, 'b', QUEUE_NOBLOCK), 0);
    ASSERT_EQ(QueueJam(&m_queue, 'j', QUEUE_NOBLOCK), 0);
    std::array<QueueMessage, 5> out;
    out.fill(0xDEAD);
    EXPECT_EQ(QueueReceiveMany(&m_queue, out.data(), 2, QUEUE_NOBLOCK), 2);
    EXPECT_EQ(out[0], QueueMessage{'j'});
    EXPECT_EQ(out[1], QueueMessage{'a'});
    EXPECT_EQ(out[2], 0xDEADu);
    // Fewer waiting than the max: the rest, and the slots freed take new sends in order.
    ASSERT_EQ(QueueSend(&m_queue, 'c', QUEUE_NOBLOCK), 0);
    ASSERT_EQ(QueueSend(&m_queue, 'd', QUEUE_NOBLOCK), 0);
    out.fill(0xDEAD);
    // b, c and d are waiting and the max is 5; even with QUEUE_BLOCK the call returns the 3 it can
    // take instead of waiting for five.
    EXPECT_EQ(QueueReceiveMany(&m_queue, out.data(), 5, QUEUE_BLOCK), 3);
    EXPECT_EQ(out[0], QueueMessage{'b'});
    EXPECT_EQ(out[1], QueueMessage{'c'});
    EXPECT_EQ(out[2], QueueMessage{'d'});
    EXPECT_EQ(out[3], 0xDEADu);
    // Empty, or a max of 0: nothing taken and out left alone.
    out.fill(0xDEAD);
    // Unlike QueueReceive, which answers -1 on an empty queue, the many-form answers 0 when
    // nothing was taken.
    EXPECT_EQ(QueueReceiveMany(&m_queue, out.data(), 5, QUEUE_NOBLOCK), 0);
    ASSERT_EQ(QueueSend(&m_queue, 'e', QUEUE_NOBLOCK), 0);
    // A max of 0 returns 0 and leaves e in the queue, which the Drain below confirms.
    EXPECT_EQ(QueueReceiveMany(&m_queue, out.data(), 0, QUEUE_BLOCK), 0);
    EXPECT_EQ(out[0], 0xDEADu);
    EXPECT_EQ(Drain(), (Messages{'e'}));
}

// A watching receive takes what waits at once; else a run sent while it watches, or one sent
// after it has gone to sleep (a watch of 0), each whole and in order.
TEST_F(ConsoleQueue, WatchingReceiveTakesRunsSentBeforeDuringAndAfterItsWatch)
{
    std::array<QueueMessage, 3> out;
    out.fill(0xDEAD);
    ASSERT_EQ(QueueSend(&m_queue, 'a', QUEUE_NOBLOCK), 0);
    ASSERT_EQ(QueueSend(&m_queue, 'b', QUEUE_NOBLOCK), 0);
    // With a and b waiting and a watch of 0, the call takes a at once and stops at its max of 1,
    // so b stays for the Drain.
    EXPECT_EQ(QueueReceiveManyWatching(&m_queue, out.data(), 1, 0), 1);
    EXPECT_EQ(out[0], QueueMessage{'a'});
    EXPECT_EQ(out[1], 0xDEADu);
    // A max of 0 takes nothing and does not wait.
    EXPECT_EQ(QueueReceiveManyWatching(&m_queue, out.data(), 0, 10000000), 0);
    EXPECT_EQ(Drain(), (Messages{'b'}));

    struct Sender {
        MessageQueue* queue;
        uint32_t delayMs;
    };
    // Four cases: a watch of 0 or 10 s against a sender that starts at once or after 50 ms. The
    // receiver collects until it has three messages, so a run may arrive over several calls, but
    // every call must return at least one.
    for (uint32_t watchUs : {0u, 10000000u}) {
        for (uint32_t delayMs : {0u, 50u}) {
            // Static because the captureless lambda below must convert to a plain function pointer
            // and so can only reach the sender's settings through static storage.
            static Sender sender;
            sender = Sender{&m_queue, delayMs};
            EmulatedThread thread;
            // The last argument is the priority; 3 maps to Normal, as the priority test below
            // checks.
            ASSERT_EQ(ThreadCreate(&thread, 1, [](void*) {
                plat::Sleep(sender.delayMs);
                const QueueMessage run[] = {'x', 'y', 'z'};
                QueueSendMany(sender.queue, run, 3, QUEUE_BLOCK);
            }, nullptr, nullptr, 3), 0);
            ThreadStart(&thread);
            out.fill(0xDEAD);
            Messages got;
            while (got.size() < 3) {
                const int32_t count = QueueReceiveManyWatching(&m_queue, out.data(), 3, watchUs);
                ASSERT_GE(count, 1) << "watch " << watchUs << " us, delay " << delayMs << " ms";
                got.insert(got.end(), out.begin(), out.begin() + count);
            }
            JoinOrStop(&thread);
            EXPECT_EQ(got, (Messages{'x', 'y', 'z'})) << "watch " << watchUs << " us, delay " << delayMs << " ms";
            // The three messages of the run were all taken, so nothing is left behind for the next
            // case.
            EXPECT_EQ(QueueCount(&m_queue), 0);
        }
    }
}

TEST_F(ConsoleQueue, NullOutConsumesTheMessage)
{
    QueueSend(&m_queue, 'a', QUEUE_NOBLOCK);
    QueueSend(&m_queue, 'b', QUEUE_NOBLOCK);
    // A null out location still removes a from the front, so only b remains.
    EXPECT_EQ(QueueReceive(&m_queue, nullptr, QUEUE_NOBLOCK), 0);
    EXPECT_EQ(Drain(), (Messages{'b'}));
}

// Worked start: step 0 sends 1 and 2 and receives 1; step 1 sends 3 and receives 2; in step 2,
// next is 4 and 3 is pending, so 4 is jammed and received before 3.
TEST_F(ConsoleQueue, OrderHoldsOverTenWrapArounds)
{
    // Two messages stay in flight, so the indices pass the end of the ring every three steps;
    // every fourth message is jammed and must overtake the one waiting.
    QueueMessage next = 1;
    std::vector<QueueMessage> pending;
    for (int step = 0; step < 30; ++step) {
        while (QueueCount(&m_queue) < 2) {
            if (next % 4 == 0 && !pending.empty()) {
                ASSERT_EQ(QueueJam(&m_queue, next, QUEUE_NOBLOCK), 0);
                pending.insert(pending.begin(), next);
            } else {
                ASSERT_EQ(QueueSend(&m_queue, next, QUEUE_NOBLOCK), 0);
                pending.push_back(next);
            }
            ++next;
        }
        QueueMessage got = 0;
        ASSERT_EQ(QueueReceive(&m_queue, &got, QUEUE_NOBLOCK), 0);
        ASSERT_EQ(got, pending.front()) << "step " << step;
        pending.erase(pending.begin());
    }
    EXPECT_GE(next, 32u);   // 31 messages through 3 slots: more than ten turns of the ring
}

// In each pass every queue ends empty and both locks end free: m_queue goes [1], then [2, 1],
// loses 2, then 1 to the timed receive, refuses the next receive, and takes 4 back through the
// watching receive. The mix covers successes, refusals and 1 ms timeouts on both capacities.
TEST_F(ConsoleQueue, QueueOperationsAllocateNothing)
{
    QueueMessage out = 0;
    MessageQueue tokenLock;
    QueueMessage tokenSlot = 0;
    MessageQueue emptyLock;
    QueueMessage emptySlot = 0;
    ASSERT_EQ(TokenLockCreate(&tokenLock, &tokenSlot), 0);
    ASSERT_EQ(EmptyLockCreate(&emptyLock, &emptySlot), 0);
    MessageQueue oneSlot;
    QueueMessage oneSlotSlot = 0;
    ASSERT_EQ(QueueCreate(&oneSlot, &oneSlotSlot, 1), 0);

    // Read after the creates, so only the operations inside the loop are measured.
    long before = t_Allocations;
    for (int i = 0; i < 100; ++i) {
        QueueSend(&m_queue, 1, QUEUE_BLOCK);
        QueueJam(&m_queue, 2, QUEUE_BLOCK);
        QueueCount(&m_queue);
        QueueReceive(&m_queue, &out, QUEUE_BLOCK);
        QueueReceiveTimeout(&m_queue, nullptr, 1);
        QueueReceive(&m_queue, &out, QUEUE_NOBLOCK);
        QueueSend(&m_queue, 4, QUEUE_BLOCK);
        QueueReceiveManyWatching(&m_queue, &out, 1, 10);
        TokenLockTake(&tokenLock, QUEUE_BLOCK);
        TokenLockRelease(&tokenLock);
        EmptyLockTake(&emptyLock, QUEUE_BLOCK);
        EmptyLockRelease(&emptyLock);
        QueueSend(&oneSlot, 3, QUEUE_BLOCK);
        QueueCount(&oneSlot);
        QueueReceiveTimeout(&oneSlot, &out, 1);
        QueueReceiveTimeout(&oneSlot, &out, 1);
    }
    EXPECT_EQ(t_Allocations - before, 0);
}

// Three kinds of unusable queue: storage of null, a capacity of 0, and a record never passed to
// QueueCreate. Each operation must answer -1 and leave out at 7.
TEST(ConsoleQueueInvalid, EveryOperationOfAFailedQueueAnswersMinusOne)
{
    MessageQueue failed;
    EXPECT_EQ(QueueCreate(&failed, nullptr, 3), -1);
    EXPECT_NE(failed.host, nullptr);   // the record is made in every case
    QueueMessage slot = 0;
    MessageQueue zero;
    EXPECT_EQ(QueueCreate(&zero, &slot, 0), -1);
    // A default-constructed record must read as not created.
    MessageQueue never;                // QueueCreate not called at all

    for (MessageQueue* queue : {&failed, &zero, &never}) {
        QueueMessage out = 7;
        EXPECT_EQ(QueueSend(queue, 1, QUEUE_BLOCK), -1);
        EXPECT_EQ(QueueJam(queue, 1, QUEUE_BLOCK), -1);
        EXPECT_EQ(QueueReceive(queue, &out, QUEUE_BLOCK), -1);
        EXPECT_EQ(QueueReceiveTimeout(queue, &out, 10), -1);
        EXPECT_EQ(QueueCount(queue), -1);
        EXPECT_EQ(QueueSendMany(queue, &out, 1, QUEUE_BLOCK), -1);
        EXPECT_EQ(QueueReceiveMany(queue, &out, 1, QUEUE_BLOCK), -1);
        EXPECT_EQ(QueueReceiveManyWatching(queue, &out, 1, 10), -1);
        EXPECT_EQ(out, 7u);
    }
    // A null queue pointer is refused the same way.
    EXPECT_EQ(QueueSend(nullptr, 1, QUEUE_BLOCK), -1);
}

// ---- One-slot queues --------------------------------------------------------------------

// A one-slot queue keeps a 0 apart from other messages, so each rule is checked for 0, a
// small value and a full pointer-sized one.
TEST(ConsoleOneSlot, EveryRuleHoldsForZeroAndOtherMessages)
{
    // Zero, a small character value, and a value with every bit set except the lowest, so the full
    // width of the message is carried.
    const QueueMessage messages[] = {0, 'a', ~static_cast<QueueMessage>(0) - 1};
    for (QueueMessage m : messages) {
        SCOPED_TRACE(m);
        MessageQueue queue;
        // The slot starts non-zero, and the queue must still read as empty right after create.
        QueueMessage slot = 0x5A5A;
        ASSERT_EQ(QueueCreate(&queue, &slot, 1), 0);

        QueueMessage out = 0xDEAD;
        EXPECT_EQ(QueueReceive(&queue, &out, QUEUE_NOBLOCK), -1);
        EXPECT_EQ(out, 0xDEADu);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(QueueReceiveTimeout(&queue, &out, 40), -1);
        EXPECT_GE(ElapsedMs(start), 35);
        EXPECT_EQ(out, 0xDEADu);
        EXPECT_EQ(QueueCount(&queue), 0);

        ASSERT_EQ(QueueSend(&queue, m, QUEUE_NOBLOCK), 0);
        EXPECT_EQ(QueueCount(&queue), 1);
        EXPECT_EQ(QueueSend(&queue, 7, QUEUE_NOBLOCK), -1);   // full: refused, unchanged
        EXPECT_EQ(QueueJam(&queue, 8, QUEUE_NOBLOCK), -1);
        EXPECT_EQ(QueueSend(&queue, 0, QUEUE_NOBLOCK), -1);
        EXPECT_EQ(QueueCount(&queue), 1);
        ASSERT_EQ(QueueReceive(&queue, &out, QUEUE_NOBLOCK), 0);
        EXPECT_EQ(out, m);
        EXPECT_EQ(QueueCount(&queue), 0);

        // The timed receive has 1000 ms but should return at once, since the jammed message is
        // already waiting.
        ASSERT_EQ(QueueJam(&queue, m, QUEUE_BLOCK), 0);         // jam into empty = send
        out = 0xDEAD;
        ASSERT_EQ(QueueReceiveTimeout(&queue, &out, 1000), 0);
        EXPECT_EQ(out, m);

        ASSERT_EQ(QueueSend(&queue, m, QUEUE_BLOCK), 0);
        EXPECT_EQ(QueueReceive(&queue, nullptr, QUEUE_NOBLOCK), 0);   // null out consumes
        EXPECT_EQ(QueueReceive(&queue, &out, QUEUE_NOBLOCK), -1);
        EXPECT_EQ(QueueCount(&queue), 0);
    }
}

// Shared with the captureless thread lambdas below. result starts at 1, which is neither 0 nor -1,
// so it shows that the thread's call has not yet returned.
struct Handover {
    MessageQueue queue;
    QueueMessage slot = 0;
    QueueMessage message = 0;
    std::atomic<int> result{1};
    QueueMessage got = 0;
};

// A sender blocked on the full slot goes on once the slot empties, and a receiver waiting with
// a bound takes a message sent while it waits, long before the bound.
TEST(ConsoleOneSlot, BlockedSenderAndTimedReceiverWakeOnTheOtherSide)
{
    for (QueueMessage m : {QueueMessage{0}, QueueMessage{0x1234}}) {
        SCOPED_TRACE(m);
        // Static so the lambdas can reach it; each pass of the loop creates the queue again over
        // the same slot.
        static Handover h;
        h.message = m;
        h.result = 1;
        ASSERT_EQ(QueueCreate(&h.queue, &h.slot, 1), 0);
        // Filling the only slot with 99 makes the sender's blocking send wait.
        ASSERT_EQ(QueueSend(&h.queue, 99, QUEUE_NOBLOCK), 0);

        EmulatedThread sender;
        ASSERT_EQ(ThreadCreate(&sender, 1, [](void*) {
            h.result = QueueSend(&h.queue, h.message, QUEUE_BLOCK);
        }, nullptr, nullptr, 3), 0);
        ThreadStart(&sender);
        // 30 ms gives the sender time to reach its send; result still at 1 shows the send has not
        // returned.
        plat::Sleep(30);
        EXPECT_EQ(h.result.load(), 1);   // still waiting
        QueueMessage out = 0;
        // Taking 99 frees the slot, and the blocked sender's message then goes in, which the
        // non-blocking receive below finds.
        ASSERT_EQ(QueueReceive(&h.queue, &out, QUEUE_BLOCK), 0);
        EXPECT_EQ(out, 99u);
        JoinOrStop(&sender);
        EXPECT_EQ(h.result.load(), 0);
        ASSERT_EQ(QueueReceive(&h.queue, &out, QUEUE_NOBLOCK), 0);
        EXPECT_EQ(out, m);

        EmulatedThread receiver;
        h.got = 0xDEAD;
        h.result = 1;
        ASSERT_EQ(ThreadCreate(&receiver, 2, [](void*) {
            // Bounded by 20000 ms; finishing in under 10000 ms, as checked below, shows the
            // receiver was woken by the send and not by its time running out.
            h.result = QueueReceiveTimeout(&h.queue, &h.got, 20000);
        }, nullptr, nullptr, 3), 0);
        Clock::time_point start = Clock::now();
        ThreadStart(&receiver);
        plat::Sleep(30);
        EXPECT_EQ(h.result.load(), 1);
        ASSERT_EQ(QueueSend(&h.queue, m, QUEUE_NOBLOCK), 0);
        JoinOrStop(&receiver);
        EXPECT_LT(ElapsedMs(start), 10000);
        EXPECT_EQ(h.result.load(), 0);
        EXPECT_EQ(h.got, m);
        EXPECT_EQ(QueueCount(&h.queue), 0);
    }
}

// ---- Many senders and receivers ----------------------------------------------------------

struct TrafficCase {
    int32_t capacity;
    int zeroSenders;    // the first senders send only 0s, the others numbered messages
    int run = 1;        // messages per send: above 1, runs go through QueueSendMany
    int takes = 1;      // messages per receive: above 1, receives go through QueueReceiveMany
};

// Lets gtest print a case readably in test names and failure messages.
void PrintTo(const TrafficCase& c, std::ostream* os)
{
    *os << "capacity " << c.capacity << ", " << c.zeroSenders << " senders of 0, runs of "
        << c.run << ", takes of " << c.takes;
}

// Static inside the test so thread functions reach it through TrafficArg; 4 senders of 10000
// messages give a total of 40000.
struct Traffic {
    static constexpr int SENDERS = 4;
    static constexpr int RECEIVERS = 4;
    static constexpr int PER_SENDER = 10000;
    static constexpr int TOTAL = SENDERS * PER_SENDER;
    TrafficCase c{};
    MessageQueue queue;
    // Eight slots, the largest capacity among the cases; smaller capacities use the front of the
    // array.
    std::array<QueueMessage, 8> slots{};
    std::atomic<int> received{0};
    std::atomic<int> badRefusals{0};   // a refused receive that wrote its out location
    // One list per receiver, in the order that receiver took its messages; only that receiver
    // writes it.
    std::array<std::vector<QueueMessage>, RECEIVERS> got;
};

struct TrafficArg {
    Traffic* traffic;
    int index;
};

// A numbered message names its sender (from 1, so none is 0) in the high half and its
// sequence number in the low half.
QueueMessage TrafficMessage(int sender, int seq)
{
    // Needs a QueueMessage of at least 64 bits. Sender 2, sequence 7 gives 0x0000000300000007; the
    // checker undoes this with m >> 32 and m & 0xFFFFFFFF.
    return (static_cast<QueueMessage>(sender + 1) << 32) | static_cast<QueueMessage>(seq);
}

void TrafficSender(void* p)
{
    auto* arg = static_cast<TrafficArg*>(p);
    Traffic* t = arg->traffic;
    // The first zeroSenders senders by index send only 0s.
    const bool zeros = arg->index < t->c.zeroSenders;
    if (t->c.run > 1) {
        // Runs longer than the free room make the sender wait part-way through a run.
        std::vector<QueueMessage> run;
        // The last run may be short: with runs of 3, 10000 messages make 3333 full runs and a
        // final run of 1.
        for (int seq = 0; seq < Traffic::PER_SENDER; seq += t->c.run) {
            run.clear();
            for (int k = seq; k < seq + t->c.run && k < Traffic::PER_SENDER; ++k)
                run.push_back(zeros ? 0 : TrafficMessage(arg->index, k));
            const int32_t count = static_cast<int32_t>(run.size());
            // A blocking send of a run that returns fewer than the run's length counts as a bad
            // refusal.
            if (QueueSendMany(&t->queue, run.data(), count, QUEUE_BLOCK) != count)
                ++t->badRefusals;
        }
        return;
    }
    for (int seq = 0; seq < Traffic::PER_SENDER; ++seq) {
        const QueueMessage m = zeros ? 0 : TrafficMessage(arg->index, seq);
        // With one slot a jam is a send, so jamming every other message keeps sender order.
        if (t->c.capacity == 1 && seq % 2)
            QueueJam(&t->queue, m, QUEUE_BLOCK);
        else
            QueueSend(&t->queue, m, QUEUE_BLOCK);
    }
}

void TrafficReceiver(void* p)
{
    auto* arg = static_cast<TrafficArg*>(p);
    Traffic* t = arg->traffic;
    Clock::time_point start = Clock::now();
    // received is shared by all receivers, so each stops once all 40000 have arrived; 50 s bounds
    // a run that loses messages.
    for (int turn = 0; t->received.load() < Traffic::TOTAL && ElapsedMs(start) < 50000; ++turn) {
        if (t->c.takes > 1 && turn % 2) {
            // Runs taken at once, between single timed receives that let the others through.
            std::array<QueueMessage, 8> run;
            run.fill(0xDEAD);
            const int32_t count = QueueReceiveMany(&t->queue, run.data(), t->c.takes, QUEUE_NOBLOCK);
            for (int32_t k = 0; k < count; ++k) {
                t->got[arg->index].push_back(run[k]);
                ++t->received;
            }
            // Numbered messages have a non-zero high half and the others are 0, so no real message
            // equals 0xDEAD. A count outside 0 to takes, or a short take that wrote past its
            // count, counts as bad. takes must stay at most 8, the size of run.
            if (count < 0 || count > t->c.takes || (count < t->c.takes && run[count] != 0xDEAD))
                ++t->badRefusals;
            continue;
        }
        QueueMessage m = 0xDEAD;
        // Every other try does not wait; a refusal must leave m alone.
        const int32_t result = turn % 2 ? QueueReceive(&t->queue, &m, QUEUE_NOBLOCK)
                                        : QueueReceiveTimeout(&t->queue, &m, 20);
        if (result == 0) {
            t->got[arg->index].push_back(m);
            ++t->received;
        } else if (m != 0xDEAD) {
            ++t->badRefusals;
        }
    }
}

class ConsoleQueueTraffic : public testing::TestWithParam<TrafficCase> {};

TEST_P(ConsoleQueueTraffic, FourSendersFourReceiversDeliverEachOnceInSenderOrder)
{
    // Static and reused by every parameter case, so the counters are reset here and each
    // receiver's list is cleared below.
    static Traffic traffic;
    traffic.c = GetParam();
    traffic.received = 0;
    traffic.badRefusals = 0;
    ASSERT_EQ(QueueCreate(&traffic.queue, traffic.slots.data(), traffic.c.capacity), 0);

    std::array<EmulatedThread, Traffic::SENDERS + Traffic::RECEIVERS> threads;
    std::array<TrafficArg, Traffic::SENDERS + Traffic::RECEIVERS> args;
    for (int i = 0; i < Traffic::SENDERS; ++i) {
        args[i] = {&traffic, i};
        ASSERT_EQ(ThreadCreate(&threads[i], i, TrafficSender, &args[i], nullptr, 3), 0);
    }
    for (int r = 0; r < Traffic::RECEIVERS; ++r) {
        int i = Traffic::SENDERS + r;
        args[i] = {&traffic, r};
        traffic.got[r].clear();
        // Room for every message is reserved up front, so no receiver's list reallocates during
        // the run.
        traffic.got[r].reserve(Traffic::TOTAL);
        ASSERT_EQ(ThreadCreate(&threads[i], i, TrafficReceiver, &args[i], nullptr, 3), 0);
    }
    for (EmulatedThread& thread : threads)
        ThreadStart(&thread);
    for (EmulatedThread& thread : threads)
        JoinOrStop(&thread);

    // If any message is missing, the per-message checks below are skipped.
    ASSERT_EQ(traffic.received.load(), Traffic::TOTAL);
    EXPECT_EQ(traffic.badRefusals.load(), 0);
    std::vector<int> seen(Traffic::TOTAL, 0);
    long zeros = 0;
    for (const auto& list : traffic.got) {
        // Order is checked only within one receiver's list, per sender; messages of one sender
        // split across receivers are not compared with each other.
        std::array<long, Traffic::SENDERS> last;
        last.fill(-1);
        for (QueueMessage m : list) {
            if (m == 0) {
                ++zeros;
                continue;
            }
            int sender = static_cast<int>(m >> 32) - 1;
            long seq = static_cast<long>(m & 0xFFFFFFFFu);
            // A numbered message from a sender index below zeroSenders, or past the last sender,
            // cannot have been sent.
            ASSERT_GE(sender, traffic.c.zeroSenders);
            ASSERT_LT(sender, Traffic::SENDERS);
            ASSERT_LT(seq, Traffic::PER_SENDER);
            EXPECT_GT(seq, last[sender]) << "sender " << sender << " out of order";
            last[sender] = seq;
            ++seen[sender * Traffic::PER_SENDER + seq];
        }
    }
    // With 2 senders of 0, numbered is 20000 and zeros must be 20000; every numbered message must
    // have been seen exactly once.
    const int numbered = (Traffic::SENDERS - traffic.c.zeroSenders) * Traffic::PER_SENDER;
    EXPECT_EQ(zeros, static_cast<long>(traffic.c.zeroSenders) * Traffic::PER_SENDER);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), numbered);
    EXPECT_EQ(QueueCount(&traffic.queue), 0);
}

// Fields in order: capacity, senders of 0, run and takes. Capacity 1 also covers the alternating
// jams in TrafficSender, and a take of 8 fills the receiver's whole array.
INSTANTIATE_TEST_SUITE_P(Capacities, ConsoleQueueTraffic,
                         testing::Values(TrafficCase{8, 0}, TrafficCase{8, 2}, TrafficCase{1, 0},
                                         TrafficCase{1, 2}, TrafficCase{1, 4},
                                         TrafficCase{8, 1, 5}, TrafficCase{1, 0, 3},
                                         TrafficCase{8, 0, 5, 3}, TrafficCase{8, 2, 1, 8},
                                         TrafficCase{1, 0, 1, 2}));

// ---- Lock forms --------------------------------------------------------------------------

TEST(ConsoleLock, TokenFormSecondTryFailsUntilTheTokenReturns)
{
    MessageQueue lock;
    QueueMessage slot = 0;
    ASSERT_EQ(TokenLockCreate(&lock, &slot), 0);
    // The first take removes the token; the next two non-blocking tries find none and answer -1.
    EXPECT_EQ(TokenLockTake(&lock, QUEUE_NOBLOCK), 0);
    EXPECT_EQ(TokenLockTake(&lock, QUEUE_NOBLOCK), -1);
    EXPECT_EQ(TokenLockTake(&lock, QUEUE_NOBLOCK), -1);
    TokenLockRelease(&lock);
    TokenLockRelease(&lock);   // a second release must not make a second token
    EXPECT_EQ(TokenLockTake(&lock, QUEUE_NOBLOCK), 0);
    EXPECT_EQ(TokenLockTake(&lock, QUEUE_NOBLOCK), -1);
}

TEST(ConsoleLock, EmptyFormSecondTakerBlocksUntilRelease)
{
    // Static so the captureless thread lambda can reach the lock and the flag.
    static MessageQueue lock;
    static QueueMessage slot = 0;
    static std::atomic<bool> taken{false};
    taken = false;
    ASSERT_EQ(EmptyLockCreate(&lock, &slot), 0);
    // A fresh empty-form lock is free, so even a blocking take returns at once.
    ASSERT_EQ(EmptyLockTake(&lock, QUEUE_BLOCK), 0);
    EXPECT_EQ(EmptyLockTake(&lock, QUEUE_NOBLOCK), -1);

    EmulatedThread second;
    ASSERT_EQ(ThreadCreate(&second, 1, [](void*) {
        taken = EmptyLockTake(&lock, QUEUE_BLOCK) == 0;
    }, nullptr, nullptr, 3), 0);
    ThreadStart(&second);
    // 50 ms for the second thread to reach its blocking take; taken still false shows it is
    // waiting.
    plat::Sleep(50);
    EXPECT_FALSE(taken.load());
    EmptyLockRelease(&lock);
    JoinOrStop(&second);
    EXPECT_TRUE(taken.load());
    // Releases the hold the second thread took, so the lock is free for the last try.
    EmptyLockRelease(&lock);
    EXPECT_EQ(EmptyLockTake(&lock, QUEUE_NOBLOCK), 0);
}

// Both lock forms keep a plain counter exact under contention: each thread takes the lock
// (blocking, or a try that may fail), checks that nobody else is inside, and bumps the counter.
struct LockForm {
    const char* name;
    int32_t (*create)(MessageQueue*, QueueMessage*);
    int32_t (*take)(MessageQueue*, int32_t);
    void (*release)(MessageQueue*);
};

void PrintTo(const LockForm& form, std::ostream* os)
{
    *os << form.name << " form";
}

struct Contention {
    static constexpr int THREADS = 4;
    static constexpr int ROUNDS = 20000;
    LockForm form{};
    MessageQueue lock;
    QueueMessage slot = 0;
    // Not atomic: read, an occasional yield, then write, so any overlap inside the lock would lose
    // increments.
    long counter = 0;                  // guarded by the lock only
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Counts successful takes only; refused non-blocking tries are not counted.
    std::atomic<long> taken{0};
};

class ConsoleLockContention : public testing::TestWithParam<LockForm> {};

TEST_P(ConsoleLockContention, CounterGuardedByTheLockIsExact)
{
    static Contention c;
    c.form = GetParam();
    c.counter = 0;
    c.overlaps = 0;
    c.taken = 0;
    // The same static lock is created again for each lock form.
    ASSERT_EQ(c.form.create(&c.lock, &c.slot), 0);

    std::array<EmulatedThread, Contention::THREADS> threads;
    for (int i = 0; i < Contention::THREADS; ++i) {
        ASSERT_EQ(ThreadCreate(&threads[i], i, [](void*) {
            for (int round = 0; round < Contention::ROUNDS; ++round) {
                // Every third round, starting with round 0, only tries and may be refused.
                const int32_t block = round % 3 == 0 ? QUEUE_NOBLOCK : QUEUE_BLOCK;
                if (c.form.take(&c.lock, block) != 0)
                    continue;
                if (c.inside.fetch_add(1) != 0)
                    ++c.overlaps;
                long value = c.counter;
                if (round % 64 == 0)
                    std::this_thread::yield();   // hold the lock across a switch now and then
                c.counter = value + 1;
                c.inside.fetch_sub(1);
                ++c.taken;
                c.form.release(&c.lock);
            }
        }, nullptr, nullptr, 3), 0);
    }
    for (EmulatedThread& thread : threads)
        ThreadStart(&thread);
    for (EmulatedThread& thread : threads)
        JoinOrStop(&thread);

    EXPECT_EQ(c.overlaps.load(), 0);
    // Rounds with round % 3 != 0 block: 20000 minus the 6667 multiples of 3 leaves 13333 per
    // thread, the same as 20000 * 2 / 3 in integer arithmetic.
    EXPECT_EQ(c.counter, c.taken.load());
    // Every blocking take succeeds: at least two thirds of the rounds.
    EXPECT_GE(c.taken.load(), Contention::THREADS * (Contention::ROUNDS * 2 / 3));
    // The lock is free again.
    EXPECT_EQ(c.form.take(&c.lock, QUEUE_NOBLOCK), 0);
    c.form.release(&c.lock);
}

// The name generator gives the parameter cases the suffixes Token and Empty.
INSTANTIATE_TEST_SUITE_P(
    Forms, ConsoleLockContention,
    testing::Values(LockForm{"Token", TokenLockCreate, TokenLockTake, TokenLockRelease},
                    LockForm{"Empty", EmptyLockCreate, EmptyLockTake, EmptyLockRelease}),
    [](const testing::TestParamInfo<LockForm>& info) { return std::string(info.param.name); });

// ---- Threads -----------------------------------------------------------------------------

TEST(ConsoleThread, NothingRunsBeforeThreadStartAndASecondStartIsHarmless)
{
    // Static so the captureless lambda can reach it; it adds the int its argument points to, 5
    // here.
    static std::atomic<int> runs{0};
    runs = 0;
    EmulatedThread thread;
    int value = 5;
    ASSERT_EQ(ThreadCreate(&thread, 7, [](void* arg) { runs += *static_cast<int*>(arg); },
                           &value, nullptr, 4), 0);
    ASSERT_NE(thread.host, nullptr);
    EXPECT_NE(thread.host->handle, nullptr);
    EXPECT_EQ(thread.host->started, 1u);
    plat::Sleep(50);
    EXPECT_EQ(runs.load(), 0);
    // A timeout of 0 on a thread not yet started answers false.
    EXPECT_FALSE(ThreadJoin(&thread, 0));

    // Two starts, a join, a start after the end and a start with null together leave runs at 5, so
    // the body ran once.
    ThreadStart(&thread);
    ThreadStart(&thread);
    JoinOrStop(&thread);
    ThreadStart(&thread);
    ThreadStart(nullptr);
    EXPECT_EQ(runs.load(), 5);
}

TEST(ConsoleThread, PrioritiesMapOntoHostPriorities)
{
    using P = plat::ThreadPriority;
    struct Case {
        int32_t console;
        P host;
    };
    // Console priorities 0 to 6 map to Idle through TimeCritical in order; any other value, such
    // as 7, -1 or 100, maps to Normal.
    const Case cases[] = {
        {0, P::Idle},        {1, P::Lowest},  {2, P::BelowNormal}, {3, P::Normal},
        {4, P::AboveNormal}, {5, P::Highest}, {6, P::TimeCritical}, {7, P::Normal},
        {-1, P::Normal},     {100, P::Normal},
    };
    // Never started until the end, so each priority change below is applied to a created but
    // unstarted thread.
    EmulatedThread other;
    ASSERT_EQ(ThreadCreate(&other, 0, [](void*) {}, nullptr, nullptr, 3), 0);
    for (const Case& c : cases) {
        EmulatedThread thread;
        // The priority passed to ThreadCreate is on the host thread before it runs.
        ASSERT_EQ(ThreadCreate(&thread, 0, [](void*) {}, nullptr, nullptr, c.console), 0);
        EXPECT_EQ(plat::ThreadGetPriority(thread.host->handle), c.host) << c.console;
        ThreadStart(&thread);
        JoinOrStop(&thread);
        ThreadSetPriority(&other, c.console);
        EXPECT_EQ(plat::ThreadGetPriority(other.host->handle), c.host) << c.console;
    }
    ThreadStart(&other);
    JoinOrStop(&other);
}

TEST(ConsoleThread, NullThreadMeansTheCallingThread)
{
    static std::atomic<plat::ThreadPriority> seen{plat::ThreadPriority::Normal};
    EmulatedThread thread;
    ASSERT_EQ(ThreadCreate(&thread, 0, [](void*) {
        // A null thread sets the calling thread; priority 2 maps to BelowNormal, which the handle
        // still reports after the join.
        ThreadSetPriority(nullptr, 2);
        seen = plat::ThreadGetPriority(nullptr);
    }, nullptr, nullptr, 3), 0);
    ThreadStart(&thread);
    JoinOrStop(&thread);
    EXPECT_EQ(seen.load(), plat::ThreadPriority::BelowNormal);
    EXPECT_EQ(plat::ThreadGetPriority(thread.host->handle), plat::ThreadPriority::BelowNormal);
}

TEST(ConsoleThread, RefusedThreadIsReported)
{
    EmulatedThread thread;
    // A null entry function is refused with -1, but the host record is still made with a null
    // handle; start and priority calls on it return, and a join answers false.
    EXPECT_EQ(ThreadCreate(&thread, 0, nullptr, nullptr, nullptr, 3), -1);
    ASSERT_NE(thread.host, nullptr);
    EXPECT_EQ(thread.host->handle, nullptr);
    ThreadStart(&thread);
    ThreadSetPriority(&thread, 3);
    EXPECT_FALSE(ThreadJoin(&thread, 0));
}

// ---- Memory, time, controller stubs -------------------------------------------------------

TEST(ConsoleMemory, HeapIsReservedBelowFourGigabytes)
{
    // The heap is 4096 bytes less than the reported memory size: 0x600000 is 6291456, and 6291456
    // - 4096 is 6287360. The base sits at or above 0x10000000 on a 1 MB step, with the whole heap
    // below 4 GB.
    EXPECT_EQ(GetMemorySize(), 0x600000u);
    EXPECT_EQ(CONSOLE_HEAP_SIZE, 6287360u);
    EXPECT_GE(g_ConsoleMemoryBase, 0x10000000u);
    EXPECT_LE(g_ConsoleMemoryBase + CONSOLE_HEAP_SIZE, 0x100000000ull);
    EXPECT_EQ((g_ConsoleMemoryBase - 0x10000000u) % 0x100000u, 0u);
    // Reserving at the heap base fails because that range is already reserved by the heap.
    EXPECT_EQ(plat::ReserveAt(g_ConsoleMemoryBase, 4096), nullptr);   // it is ours

    uintptr_t before = g_ConsoleMemoryBase;
    ReserveConsoleMemory();                                            // second call: no-op
    EXPECT_EQ(g_ConsoleMemoryBase, before);
}

TEST(ConsoleMemory, ReservationStepsUpOneMegabyteAndStopsBeforeFourGigabytes)
{
    // Scans from 0x30000000 in 1 MB steps for a free 2 MB range, releases it, then blocks its
    // first page, so reservation from that address must move on one megabyte.
    const size_t size = 0x40000;
    uintptr_t taken = 0;
    for (uintptr_t at = 0x30000000; at < 0xF0000000u && !taken; at += 0x100000) {
        if (void* p = plat::ReserveAt(at, 0x200000)) {
            plat::ReleaseReserved(p, 0x200000);
            taken = at;
        }
    }
    ASSERT_NE(taken, 0u);
    void* blocker = plat::ReserveAt(taken, 4096);
    ASSERT_NE(blocker, nullptr);
    uintptr_t landed = ReserveMemoryFrom(taken, size);
    EXPECT_EQ(landed, taken + 0x100000);

    // Committing the reserved range and writing its last byte shows the whole size is usable.
    void* range = CommitMemory(reinterpret_cast<void*>(landed), size);
    ASSERT_EQ(range, reinterpret_cast<void*>(landed));
    static_cast<uint8_t*>(range)[size - 1] = 1;
    plat::ReleaseReserved(range, size);
    plat::ReleaseReserved(blocker, 4096);

    // 0xFFF00000 plus 2 MB ends past 4 GB, so the search finds no place and answers 0.
    EXPECT_EQ(ReserveMemoryFrom(0xFFF00000u, 0x200000), 0u);
}

TEST(ConsoleTime, CounterIsMillisecondsTimes45641WithoutWrapping)
{
    struct Case {
        uint64_t ms;
        uint64_t counter;
    };
    // The tick source is a captureless lambda, so it reads the milliseconds from this static.
    static uint64_t s_Ms;
    // 100000 ms gives 100000 * 45641 = 4564100000, already past 2^32, so the counter must be kept
    // in 64 bits.
    const Case cases[] = {
        {0, 0},
        {100000, 4564100000ull},
        {0x100000000ull, 0x100000000ull * 45641},   // past the 32-bit millisecond wrap
    };
    plat::SetTickSource([]() { return s_Ms; });
    for (const Case& c : cases) {
        s_Ms = c.ms;
        EXPECT_EQ(ConsoleTimeCounter(), c.counter) << c.ms;
    }
    plat::SetTickSource(nullptr);
}

TEST(ConsoleControllers, AllPadsPresentAndNoMotorAnswers)
{
    // QueryPadsPresent sets the pattern to 15, the four low bits, and leaves status alone, which
    // is checked by seeding it with 123.
    uint8_t pattern = 0;
    int status = 123;
    EXPECT_EQ(QueryPadsPresent(nullptr, &pattern, &status), 0);
    EXPECT_EQ(pattern, 15);
    EXPECT_EQ(status, 123);
    EXPECT_EQ(MotorInitStub(nullptr, &status, 0), 11);
    EXPECT_EQ(MotorControlStub(&status, 0), 4);
}

} // namespace
