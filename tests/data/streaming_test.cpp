// streaming_test.cpp -- cache requests through the loader, decompressor and cache thread: one
// message at a time in pump mode, then under real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "data/cache.h"
#include "data/streaming.h"
#include "streaming_fixture.h"

namespace {

using StreamingRequests = StreamingTest;
using StreamingThreads = StreamingTest;

constexpr uint32_t IMAGE_SIZE = 48 * 1024;

// Asks without waiting (last argument 0): as the tests show, it returns nullptr while the load is
// queued or pending and the filed block, with a reference taken, once the key is in the cache.
CacheBlock* Async(uint32_t key, uint32_t size, PostLoadRoutine routine = nullptr, void* context = nullptr)
{
    return CacheRequest(key, size, 0, context, routine, "async", 0);
}

// Waits for the data (last argument 1): returns the loaded or converted block with a reference, or
// nullptr when the key is refused, rejected or its routine commits nothing.
CacheBlock* Sync(uint32_t key, uint32_t size, PostLoadRoutine routine = nullptr, void* context = nullptr)
{
    return CacheRequest(key, size, 0, context, routine, "sync", 1);
}

// Routines of the tests. Each counts its calls in an atomic the context points at.
void CountOnly(void* context, CacheRequestRecord*)
{
    // Commits nothing, so the raw block stays the answer; the test below relies on it staying
    // unlocked.
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

// Output = the raw bytes reversed.
void Reverse(void* context, CacheRequestRecord* request)
{
    // The context is optional here so the nested request in RequestInside can pass no counter.
    if (context) static_cast<std::atomic<int>*>(context)->fetch_add(1);
    const CacheBlock* raw = request->block;
    // The output is sized from the raw block; on no room it commits nullptr so the request still
    // ends and frees its records rather than hanging.
    CacheBlock* out = CacheAllocOutput(request, raw->size);
    if (!out) {
        CacheCommit(request, nullptr);
        return;
    }
    // Mirror copy: with size 4 the output is raw[3], raw[2], raw[1], raw[0].
    for (uint32_t i = 0; i < raw->size; ++i) out->data[i] = raw->data[raw->size - 1 - i];
    CacheCommit(request, out);
}

// Stands for a routine that found no room: the tests show the request fails without marking its
// key as bad.
void CommitNull(void* context, CacheRequestRecord* request)
{
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
    CacheCommit(request, nullptr);
}

// Marks the key as bad data with the reason "checksum"; the test below shows the report text and
// that the key is never loaded again.
void RejectAsBad(void* context, CacheRequestRecord* request)
{
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
    CacheRejectRequest(request, "checksum");
}

// Derived: byte i = A[i] + B[i].
void SumSources(void* context, CacheRequestRecord* request)
{
    // request->block is the first source and secondSource the second; the output takes the first
    // source's size, so the second must be at least as long (the tests use equal sizes).
    if (context) static_cast<std::atomic<int>*>(context)->fetch_add(1);
    const CacheBlock* a = request->block;
    const CacheBlock* b = request->secondSource;
    CacheBlock* out = CacheAllocOutput(request, a->size);
    if (!out) {
        // A derived request still has to be closed on no room, or its sources keep the references
        // taken when it was asked.
        CacheCommitDerived(request, nullptr);
        return;
    }
    // The cast wraps the sum mod 256: 200 + 100 gives 44.
    for (uint32_t i = 0; i < a->size; ++i) out->data[i] = static_cast<uint8_t>(a->data[i] + b->data[i]);
    CacheCommitDerived(request, out);
}

// A routine that needs other converted data: a synchronous request from inside a routine.
struct NestedContext {
    // Key of the inner request; got counts inner requests that returned a block and is atomic
    // because the routine may run on the decompressor thread.
    uint32_t key;
    std::atomic<int> got{0};
};

void RequestInside(void* context, CacheRequestRecord* request)
{
    NestedContext* nested = static_cast<NestedContext*>(context);
    // A synchronous request issued from inside a routine; the tests pass only if it returns
    // instead of waiting on the thread that is running it.
    CacheBlock* inner = CacheRequest(nested->key, 64, 0, nullptr, Reverse, "inner", 1);
    if (inner) {
        nested->got.fetch_add(1);
        CacheRelease(inner);
    }
    (void)request;
}

bool IsReversedImage(const CacheBlock* b, uint32_t key, uint32_t size)
{
    // Unlike MatchesImage, the size must match exactly: a converted block is exactly as long as
    // its raw data.
    if (!b || b->size != size) return false;
    for (uint32_t i = 0; i < size; ++i) {
        // Byte i comes from the far end: for key 0x400 and size 100, byte 0 is PatternByte(0x463).
        if (b->data[i] != datagen::PatternByte(key + size - 1 - i)) return false;
    }
    return true;
}

// ---- Pump mode --------------------------------------------------------------------------
TEST_F(StreamingRequests, TwoAsynchronousRequestsStartOneLoad)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    // The second request for a key already loading adds no message and no record: one loader
    // message, one pending request.
    EXPECT_EQ(Async(0x100, 300), nullptr);
    EXPECT_EQ(Async(0x100, 300), nullptr);
    EXPECT_EQ(QueueCount(&g_Loader.queue), 1);
    EXPECT_EQ(CacheGetStats().pendingRequests, 1);
    PumpAll();
    // Now filed, the key is answered at once, and the only reference is this request's own.
    CacheBlock* b = Async(0x100, 300);
    EXPECT_TRUE(MatchesImage(b, 0x100, 300));
    EXPECT_EQ(b->refCount, 1);
    CacheRelease(b);
    ExpectSound();
}

TEST_F(StreamingRequests, CopiesGoInPiecesOf8192AndOnlyTheLastReplies)
{
    struct Case { uint32_t size; int pieces; };
    // Pieces are ceil(size / 8192): 8193 needs 2, 20000 needs 3, and an empty copy still takes one
    // message.
    const Case cases[] = {{8192, 1}, {8193, 2}, {20000, 3}, {0, 1}};
    Start();
    UsePatternImage(IMAGE_SIZE);
    uint32_t key = 0x40;
    for (const Case& c : cases) {
        EXPECT_EQ(Async(key, c.size), nullptr);
        EXPECT_EQ(QueueCount(&g_Loader.queue), c.pieces) << c.size;
        for (int i = 0; i < c.pieces; ++i) {
            // Nothing reaches the cache thread until the last piece is copied; only that piece
            // replies.
            EXPECT_EQ(QueueCount(&g_CacheThreadQueue), 0) << c.size << " piece " << i;
            EXPECT_EQ(LoaderStep(), 1);
        }
        EXPECT_EQ(QueueCount(&g_CacheThreadQueue), 1) << c.size;
        EXPECT_EQ(CacheThreadStep(), 1);
        CacheBlock* b = Async(key, c.size);
        ASSERT_NE(b, nullptr) << c.size;
        EXPECT_TRUE(MatchesImage(b, key, c.size)) << c.size;
        CacheFree(b);
        ExpectSound();
        // Keys 0x1000 apart keep each case's range apart from the last (20000 < 0x5000, but 0x40 +
        // 0x2000 ranges never reach the next key).
        key += 0x1000;
    }
}

TEST_F(StreamingRequests, ALargerRequestReloadsAndASmallerOneIsAnsweredFromTheCache)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    CacheBlock* small = Sync(0x200, 16);
    ASSERT_TRUE(MatchesImage(small, 0x200, 16));
    CacheRelease(small);
    // A smaller size is served by the filed 16-byte block, the same pointer.
    EXPECT_EQ(Async(0x200, 8), small);
    CacheRelease(small);
    // A larger size than the filed block starts a new load.
    EXPECT_EQ(Async(0x200, 32), nullptr);
    EXPECT_EQ(QueueCount(&g_Loader.queue), 1);
    PumpAll();
    CacheBlock* large = Async(0x200, 32);
    EXPECT_TRUE(MatchesImage(large, 0x200, 32));
    EXPECT_EQ(CacheGetStats().usedBlocks, 1);   // the smaller block was replaced
    CacheRelease(large);
    ExpectSound();
}

TEST_F(StreamingRequests, SynchronousRequestDuringAPendingOneLeavesOneBlockFiled)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    // The synchronous request below copies at once while this copy is still queued.
    EXPECT_EQ(Async(0x300, 500), nullptr);
    CacheBlock* now = Sync(0x300, 500);
    ASSERT_TRUE(MatchesImage(now, 0x300, 500));
    // The second copy must not replace or duplicate the block the synchronous request returned.
    PumpAll();   // the asynchronous copy arrives and is dropped
    EXPECT_EQ(CacheGetStats().usedBlocks, 1);
    EXPECT_EQ(CacheFindFiled(0x300), now);
    EXPECT_EQ(now->refCount, 1);
    CacheRelease(now);
    ExpectSound();
}

TEST_F(StreamingRequests, RoutinesConvertBothWays)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    std::atomic<int> calls{0};
    // In pump mode the synchronous path runs the routine inside the call.
    CacheBlock* sync = Sync(0x400, 100, Reverse, &calls);
    EXPECT_TRUE(IsReversedImage(sync, 0x400, 100));
    EXPECT_EQ(CacheGetStats().usedBlocks, 1);   // the raw block went at the commit

    EXPECT_EQ(Async(0x800, 100, Reverse, &calls), nullptr);
    // Asynchronous path: the loader copies, the cache thread posts the routine to the
    // decompressor, the routine runs, then the cache thread files its output; four steps in that
    // order.
    EXPECT_EQ(LoaderStep(), 1);
    EXPECT_EQ(CacheThreadStep(), 1);   // posts the routine
    EXPECT_EQ(QueueCount(&g_Decompressor.queue), 1);
    EXPECT_EQ(DecompressorStep(), 1);
    EXPECT_EQ(CacheThreadStep(), 1);   // files the output
    CacheBlock* async = Async(0x800, 100, Reverse, &calls);
    EXPECT_TRUE(IsReversedImage(async, 0x800, 100));
    EXPECT_EQ(calls.load(), 2);
    CacheRelease(sync);
    CacheRelease(async);
    ExpectSound();
}

TEST_F(StreamingRequests, ARoutineCommittingNothingLeavesTheRawBlockUnlocked)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    std::atomic<int> calls{0};
    CacheBlock* b = Sync(0x500, 64, CountOnly, &calls);
    ASSERT_TRUE(MatchesImage(b, 0x500, 64));
    EXPECT_FALSE(b->flags & CACHE_LOCKED);
    CacheRelease(b);
    // Released and unlocked, the raw block is stale and eviction takes it.
    CacheEvictStale();
    EXPECT_EQ(CacheGetStats().usedBlocks, 0);
    ExpectSound();
}

TEST_F(StreamingRequests, ANullCommitFailsTheRequestAndKeepsEveryRecord)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    std::atomic<int> calls{0};
    EXPECT_EQ(Sync(0x600, 64, CommitNull, &calls), nullptr);
    EXPECT_EQ(Async(0x700, 64, CommitNull, &calls), nullptr);
    PumpAll();
    EXPECT_EQ(calls.load(), 2);
    const CacheStats s = CacheGetStats();
    // The record pool is sized by the block count given to Start; every record must be back on the
    // free list after both failures.
    EXPECT_EQ(s.freeRequests + s.activeRequests + s.pendingRequests, SMALL_BLOCKS);
    EXPECT_EQ(s.freeRequests, SMALL_BLOCKS);
    EXPECT_EQ(s.usedBlocks, 0);
    EXPECT_EQ(CacheFindFiled(0x600), nullptr);
    // No room is not bad data: the next request tries again.
    EXPECT_EQ(Sync(0x600, 64, CommitNull, &calls), nullptr);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_FALSE(CacheRequestFailed(0x600));
    ExpectSound();
}

TEST_F(StreamingRequests, ARejectedKeyIsReportedOnceAndNeverLoadedAgain)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    std::atomic<int> calls{0};
    // The routine runs once; later requests for the key are answered nullptr without a load, a
    // call or a second report.
    EXPECT_EQ(Async(0x900, 64, RejectAsBad, &calls), nullptr);
    PumpAll();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(CacheRequestFailed(0x900));
    EXPECT_EQ(Async(0x900, 64, RejectAsBad, &calls), nullptr);
    EXPECT_EQ(Sync(0x900, 64, RejectAsBad, &calls), nullptr);
    EXPECT_EQ(QueueCount(&g_Loader.queue), 0);
    PumpAll();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(CountReports("Bad data block at 0x00000900: checksum"), 1);
    EXPECT_EQ(CacheReports().size(), 1u);
    const CacheStats s = CacheGetStats();
    EXPECT_EQ(s.freeRequests, SMALL_BLOCKS);
    ExpectSound();
}

TEST_F(StreamingRequests, RequestsLeavingTheImageAreRefusedAndRemembered)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    // IMAGE_SIZE - 16 + 17 ends one byte past the image, so nothing is queued.
    EXPECT_EQ(Sync(IMAGE_SIZE - 16, 17), nullptr);
    // The key is already remembered as refused, so this adds no report.
    EXPECT_EQ(Async(IMAGE_SIZE - 16, 17), nullptr);
    // 0xFFFFFFF0 + 0x20 wraps past 2^32 to 0x10; the request is refused rather than read at the
    // wrapped address, which makes the second report.
    EXPECT_EQ(Sync(0xFFFFFFF0u, 0x20), nullptr);
    EXPECT_EQ(QueueCount(&g_Loader.queue), 0);
    EXPECT_TRUE(CacheRequestFailed(IMAGE_SIZE - 16));
    EXPECT_EQ(CountReports("outside the data image"), 2);
    // The refused key stays refused; its neighbour that ends at the image end loads.
    EXPECT_EQ(Sync(IMAGE_SIZE - 16, 16), nullptr);
    // IMAGE_SIZE - 32 + 32 ends exactly at the image end, which is allowed.
    CacheBlock* last = Sync(IMAGE_SIZE - 32, 32);
    EXPECT_TRUE(MatchesImage(last, IMAGE_SIZE - 32, 32));
    CacheRelease(last);
    EXPECT_EQ(CountReports("outside the data image"), 2);
    ExpectSound();
}

TEST_F(StreamingRequests, SyncLoadFramesServeEveryRequestInTheCallForTenTicks)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    // While the count is nonzero every asynchronous request is loaded within the call; each
    // CacheFrameTick takes one off.
    SetSyncLoadFrames(10);
    for (int tick = 0; tick < 10; ++tick) {
        // Tick 0 sees 10 and tick 9 sees 1, so ten ticks bring it to 0.
        EXPECT_EQ(GetSyncLoadFrames(), 10 - tick);
        CacheBlock* b = Async(0x40 * static_cast<uint32_t>(tick), 32);
        EXPECT_TRUE(MatchesImage(b, 0x40 * static_cast<uint32_t>(tick), 32)) << tick;
        CacheRelease(b);
        CacheFrameTick();
    }
    EXPECT_EQ(GetSyncLoadFrames(), 0);
    CacheFrameTick();
    // A tick at zero leaves it at zero instead of going below.
    EXPECT_EQ(GetSyncLoadFrames(), 0);
    // Past the ten ticks an asynchronous request waits again.
    EXPECT_EQ(Async(0x2000, 32), nullptr);
    ExpectSound();
}

TEST_F(StreamingRequests, DerivedBlocksHoldTheirSourcesUntilCommitted)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    CacheBlock* a = Sync(0x1000, 40);
    CacheBlock* b = Sync(0x2000, 40);
    const uint32_t key = 0x380001u << 10;
    std::atomic<int> calls{0};
    // A derived request holds a reference on each source until its commit, hence a refCount of 2.
    EXPECT_EQ(CacheRequestDerived(key, a, b, 0, &calls, SumSources, "lit", 0), nullptr);
    EXPECT_EQ(a->refCount, 2);
    // A second request for the pending key adds no reference: after the commit both sources are
    // back at 1.
    EXPECT_EQ(CacheRequestDerived(key, a, b, 0, &calls, SumSources, "lit", 0), nullptr);   // pending
    PumpAll();
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(b->refCount, 1);
    // Filed now, the derived key is answered from the cache without calling the routine again.
    CacheBlock* lit = CacheRequestDerived(key, a, b, 0, &calls, SumSources, "lit", 0);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(calls.load(), 1);
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_EQ(lit->data[i], static_cast<uint8_t>(datagen::PatternByte(0x1000 + i) + datagen::PatternByte(0x2000 + i)));
    CacheRelease(lit);
    CacheRelease(a);
    CacheRelease(b);
    ExpectSound();
}

TEST_F(StreamingRequests, ARoutinesSynchronousRequestReturns)
{
    Start();
    UsePatternImage(IMAGE_SIZE);
    NestedContext nested;
    nested.key = 0x3000;
    // The same nesting as the threaded test, but in pump mode the outer routine runs inside this
    // call.
    CacheBlock* outer = Sync(0x100, 32, RequestInside, &nested);
    EXPECT_TRUE(MatchesImage(outer, 0x100, 32));
    EXPECT_EQ(nested.got.load(), 1);
    CacheRelease(outer);
    ExpectSound();
}

// ---- Real threads -----------------------------------------------------------------------
constexpr uint32_t THREAD_HEAP = 256 * 1024;
constexpr int32_t THREAD_BLOCKS = 64;

// Polls once a millisecond; the timeout counts sleeps, so real waiting can be longer. Returns
// false if requests are still pending at the end.
bool WaitUntilNothingPending(int32_t timeoutMs)
{
    for (int32_t waited = 0; waited < timeoutMs; ++waited) {
        if (CacheGetStats().pendingRequests == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(StreamingThreads, RandomRequestsReleasesTicksAndEvictionsKeepTheInvariants)
{
    Start(THREAD_HEAP, THREAD_BLOCKS, true);
    UsePatternImage(IMAGE_SIZE);
    // A fixed seed makes every run take the same 4000 steps.
    std::mt19937 random(99);
    std::vector<std::pair<CacheBlock*, uint32_t>> held;   // block and the key it was asked for
    std::atomic<int> calls{0};
    int parity = 0;
    for (int step = 0; step < 4000; ++step) {
        const int op = static_cast<int>(random() % 100);
        // 64 keys 0x200 apart with sizes 1 to 0x1F0, so a key's range never reaches the next key.
        const uint32_t key = static_cast<uint32_t>(random() % 64) * 0x200;
        const uint32_t size = 1 + static_cast<uint32_t>(random() % 0x1F0);
        // 10% synchronous requests, 40% asynchronous, 30% releases, 15% frames, 2% evictions and
        // 3% invariant checks.
        if (op < 50) {
            PostLoadRoutine routine = (random() % 3 == 0) ? Reverse : nullptr;
            CacheBlock* b = CacheRequest(key, size, 0, &calls, routine, "random", op < 10);
            if (b) held.emplace_back(b, key);
        } else if (op < 80 && !held.empty()) {
            const size_t i = random() % held.size();
            CacheRelease(held[i].first);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (op < 95) {
            // One frame: pin what is held, close, hand the set back as the driver would.
            CacheOpenFrameSet(parity);
            for (auto& h : held) CachePinForFrame(h.first);
            CacheCloseFrameSet();
            // Parity alternates sets 0 and 1, as a driver alternates two frames.
            CacheReleaseFrameSet(parity);
            parity ^= 1;
            CacheFrameTick();
        } else if (op < 97) {
            CacheEvictStale();
        } else {
            char why[256] = "";
            ASSERT_TRUE(CacheCheckInvariants(why, sizeof why)) << "step " << step << ": " << why;
        }
    }
    for (auto& h : held) CacheRelease(h.first);
    held.clear();
    // All routines and loads must end before the count of used blocks can be zero.
    WaitDecompressorIdle(&g_Decompressor);
    ASSERT_TRUE(WaitUntilNothingPending(10000));
    ExpectSound();
    CacheEvictStale();
    // Every reference was paired: nothing is left but what nobody holds, and that is gone.
    EXPECT_EQ(CacheGetStats().usedBlocks, 0);
    ExpectSound();
}

// Sleeps a little so that several routines are queued when the test waits.
void SlowDerived(void* context, CacheRequestRecord* request)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    SumSources(context, request);
}

TEST_F(StreamingThreads, AFrameSetsReleaseFreesItsBlocksBeforeTheNextEviction)
{
    // With the threads running, what the next eviction may take must not hang on when the cache
    // thread runs: a drawn block is free to go as soon as its frame's release returns.
    Start(THREAD_HEAP, THREAD_BLOCKS, true);
    for (int32_t set = 0; set < 2; ++set) {
        SCOPED_TRACE(set);
        CacheOpenFrameSet(set);
        CacheBlock* drawn = CacheAlloc(64, 0, "drawn");
        ASSERT_NE(drawn, nullptr);
        CachePinForFrame(drawn);
        // Closing the set returns how many blocks it pinned: one here.
        EXPECT_EQ(CacheCloseFrameSet(), 1);
        // Freed while pinned, the block is not gone yet: its flags still show the pin.
        CacheFree(drawn);
        EXPECT_NE(drawn->flags, 0u);   // pinned: it stays while the driver has the frame
        CacheReleaseFrameSet(set);
        // Release clears only the pin bits, at once, without waiting for the cache thread.
        EXPECT_EQ(drawn->flags & (CACHE_PINNED_0 | CACHE_PINNED_1), 0u);
        CacheEvictStale();
        // Eviction then takes the block and clears every flag.
        EXPECT_EQ(drawn->flags, 0u);
        EXPECT_EQ(CacheGetStats().usedBlocks, 0);
    }
    ExpectSound();
}

TEST_F(StreamingThreads, WaitDecompressorIdleReturnsAfterTheLastRoutine)
{
    Start(THREAD_HEAP, THREAD_BLOCKS, true);
    UsePatternImage(IMAGE_SIZE);
    CacheBlock* a = Sync(0x1000, 64);
    CacheBlock* b = Sync(0x2000, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::atomic<int> calls{0};
    constexpr int COUNT = 20;
    for (int i = 0; i < COUNT; ++i) {
        // Twenty distinct keys, so none of the requests finds another pending.
        EXPECT_EQ(CacheRequestDerived((0x380000u + i) << 10, a, b, 0, &calls, SlowDerived, "lit", 0), nullptr);
    }
    // Must return only after all twenty routines have run, not when the queue empties.
    WaitDecompressorIdle(&g_Decompressor);
    EXPECT_EQ(calls.load(), COUNT);
    ASSERT_TRUE(WaitUntilNothingPending(10000));
    // Every commit gave back its reference on the sources.
    EXPECT_EQ(a->refCount, 1);
    CacheRelease(a);
    CacheRelease(b);
    ExpectSound();
}

TEST_F(StreamingThreads, SynchronousRequestsAndRoutinesInsideRoutinesReturn)
{
    Start(THREAD_HEAP, THREAD_BLOCKS, true);
    UsePatternImage(IMAGE_SIZE);
    std::atomic<int> calls{0};
    // 20000 bytes go in three pieces before the routine reverses them.
    CacheBlock* reversed = Sync(0x400, 20000, Reverse, &calls);
    EXPECT_TRUE(IsReversedImage(reversed, 0x400, 20000));
    NestedContext nested;
    nested.key = 0x8000;
    CacheBlock* outer = Sync(0x100, 32, RequestInside, &nested);
    EXPECT_TRUE(MatchesImage(outer, 0x100, 32));
    EXPECT_EQ(nested.got.load(), 1);
    // The same from an asynchronous request, whose routine runs on the decompressor thread.
    nested.key = 0x9000;
    // Here the routine runs on the decompressor thread and its inner synchronous request must
    // still be answered.
    EXPECT_EQ(CacheRequest(0x200, 32, 0, &nested, RequestInside, "outer", 0), nullptr);
    ASSERT_TRUE(WaitUntilNothingPending(10000));
    EXPECT_EQ(nested.got.load(), 2);
    CacheRelease(reversed);
    CacheRelease(outer);
    ExpectSound();
}

TEST_F(StreamingThreads, SynchronousCopiesGoAheadOfQueuedLoadsAndEveryLoadArrivesWhole)
{
    // Loads of several pieces each fill the loader's queue; synchronous copies put in front of
    // it between them must come back whole at once, and every queued load must still be filed
    // only once all of its pieces are in.
    constexpr uint32_t LOAD = 40 * 1024;      // five pieces
    // 40 * 1024 is exactly five 8192-byte pieces; 20000 takes three.
    constexpr uint32_t NOW = 20000;           // three pieces
    constexpr uint32_t LOADS = 24;
    Start(2 * 1024 * 1024, THREAD_BLOCKS, true);
    // Room for 24 loads and eight synchronous slots; six are used, after loads 3, 7, 11, 15, 19
    // and 23.
    UsePatternImage(LOADS * LOAD + 8 * NOW);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<CacheBlock*> now;
        for (uint32_t i = 0; i < LOADS; ++i) {
            EXPECT_EQ(Async(i * LOAD, LOAD), nullptr);
            if (i % 4 != 3) continue;
            // i / 4 gives slots 0 to 5, placed after the last load's range.
            const uint32_t key = LOADS * LOAD + (i / 4) * NOW;
            CacheBlock* b = Sync(key, NOW);
            EXPECT_TRUE(MatchesImage(b, key, NOW)) << i;
            now.push_back(b);
        }
        ASSERT_TRUE(WaitUntilNothingPending(10000));
        for (uint32_t i = 0; i < LOADS; ++i) {
            CacheBlock* b = Async(i * LOAD, LOAD);
            EXPECT_TRUE(MatchesImage(b, i * LOAD, LOAD)) << i;
            CacheRelease(b);
        }
        for (CacheBlock* b : now) CacheRelease(b);
        ExpectSound();
        // Releasing then evicting empties the cache, so each round loads again rather than finding
        // the blocks filed.
        CacheEvictStale();
    }
}

TEST_F(StreamingThreads, StopStreamingJoinsTheThreadsAndStartsAgain)
{
    for (int round = 0; round < 3; ++round) {
        Start(THREAD_HEAP, THREAD_BLOCKS, true);
        UsePatternImage(IMAGE_SIZE);
        // The results are ignored: the point is to stop with loads still queued.
        for (uint32_t k = 0; k < 8; ++k) Async(k * 0x400, 0x300);
        StopStreaming();
        // Each stop must join every thread without reporting one that did not stop, so the next
        // Start begins fresh.
        EXPECT_EQ(CountReports("did not stop"), 0) << round;
    }
}

} // namespace
