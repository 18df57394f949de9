// cache_test.cpp -- the data cache on a 64 KB heap: chunk sizes, heap top and bottom, references,
// eviction by age and use, frame-set pins, compaction, the block hash, and a seeded random run.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "data/cache.h"
#include "data/cache_state.h"
#include "streaming_fixture.h"

namespace {

using DataCache = StreamingTest;

// Tests take this before and after an allocation to find how many heap bytes one block costs.
uint32_t HeapFreeBytes()
{
    return CacheGetStats().heapFree;
}

// Runs one eviction under the cache lock; the tests read a return of 0 as nothing evicted and any
// other value as one block gone.
uint32_t EvictOne(bool staleOnly)
{
    CacheLock();
    const uint32_t merged = CacheEvictOne(staleOnly);
    CacheUnlock();
    return merged;
}

// A compaction step with true, under the cache lock; the tests rely on it leaving nothing more to
// move.
void CompactFully()
{
    CacheLock();
    CacheCompactStep(true);
    CacheUnlock();
}

TEST_F(DataCache, AllocationTakesHeaderPlusSizeRoundedUpTo16)
{
    Start();
    struct Case { uint32_t size; uint32_t takes; };
    // A 32-byte header plus the size rounded up to 16: 1 and 16 take 48, 17 takes 64, 0 takes only
    // the header, and 100 rounds to 112 for 144.
    const Case cases[] = {{1, 48}, {16, 48}, {17, 64}, {0, 32}, {100, 144}};
    for (const Case& c : cases) {
        const uint32_t before = HeapFreeBytes();
        CacheBlock* b = CacheAlloc(c.size, 0, "sizes");
        ASSERT_NE(b, nullptr) << c.size;
        EXPECT_EQ(before - HeapFreeBytes(), c.takes) << c.size;
        // Block data is 16-byte aligned.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 16, 0u);
        EXPECT_EQ(b->size, c.size);
        ExpectSound();
        CacheFree(b);
        // Freeing gives back every byte the allocation took.
        EXPECT_EQ(HeapFreeBytes(), before) << c.size;
    }
    ExpectSound();
}

TEST_F(DataCache, SizesBeyondTheHeapGiveNullAndKeepTheRecords)
{
    Start();
    const int32_t freeBlocks = CacheGetStats().freeBlocks;
    // The near-limit sizes would wrap past 32 bits once a header and rounding are added; each of
    // these sizes must be refused without using up a record.
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFD1u, SMALL_HEAP}) {
        EXPECT_EQ(CacheAlloc(size, CACHE_EVICT_RECENT, "huge"), nullptr) << size;
        EXPECT_EQ(CacheGetStats().freeBlocks, freeBlocks);
    }
    // No room for the second while the first is held: null, records as before.
    CacheBlock* big = CacheAlloc(40000, 0, "big");
    ASSERT_NE(big, nullptr);
    // Both blocks cannot fit at once, and the held block cannot be evicted, so even
    // CACHE_EVICT_RECENT fails; only big's record stays used.
    EXPECT_EQ(CacheAlloc(30000, CACHE_EVICT_RECENT, "second"), nullptr);
    EXPECT_EQ(CacheGetStats().freeBlocks, freeBlocks - 1);
    ExpectSound();
}

TEST_F(DataCache, FailedAllocWhenEveryRecordIsHeldKeepsTheFreeCount)
{
    Start();
    std::vector<CacheBlock*> held;
    // Tries to take every block record; a failed allocation is skipped, and the assert below
    // checks that none are left.
    for (int32_t i = 0; i < SMALL_BLOCKS; ++i) {
        CacheBlock* b = CacheAlloc(64, 0, "fill");
        if (b) held.push_back(b);
    }
    ASSERT_EQ(CacheGetStats().freeBlocks, 0);
    // With no free record and every block held, the allocation returns null and the free and used
    // counts stay as they were.
    EXPECT_EQ(CacheAlloc(64, CACHE_EVICT_RECENT, "one more"), nullptr);
    EXPECT_EQ(CacheGetStats().freeBlocks, 0);
    EXPECT_EQ(CacheGetStats().usedBlocks, static_cast<int32_t>(held.size()));
    ExpectSound();
}

TEST_F(DataCache, ARefusalTakesOnlyTheNextAllocationOfItsLabel)
{
    Start();
    const CacheStats before = CacheGetStats();
    // A refusal applies only to allocations with this exact label.
    CacheRefuseNextAlloc("Players");
    CacheBlock* other = CacheAlloc(64, 0, "other");
    EXPECT_NE(other, nullptr) << "another label is served";
    EXPECT_EQ(CacheAlloc(64, 0, "Players"), nullptr);
    // A refused allocation uses no record; only other's record is gone.
    EXPECT_EQ(CacheGetStats().freeBlocks, before.freeBlocks - 1) << "the refusal takes no record";
    CacheBlock* again = CacheAlloc(64, 0, "Players");
    EXPECT_NE(again, nullptr) << "only the next one is refused";
    CacheRefuseNextAlloc("Players");
    // Null cancels a pending refusal, so the next "Players" request is served.
    CacheRefuseNextAlloc(nullptr);
    CacheBlock* forgotten = CacheAlloc(64, 0, "Players");
    EXPECT_NE(forgotten, nullptr) << "a forgotten refusal refuses nothing";
    for (CacheBlock* b : {other, again, forgotten}) CacheFree(b);
    EXPECT_EQ(CacheGetStats().heapFree, before.heapFree);
    ExpectSound();
}

TEST_F(DataCache, TopBlocksLieAboveBottomBlocks)
{
    Start();
    std::vector<CacheBlock*> bottom, top;
    // Bottom and top allocations alternate with growing sizes; every top block's data must lie
    // above every bottom block's.
    for (int i = 0; i < 5; ++i) {
        bottom.push_back(CacheAlloc(100 + 40 * i, 0, "bottom"));
        top.push_back(CacheAlloc(100 + 40 * i, CACHE_HEAP_TOP, "top"));
    }
    for (CacheBlock* t : top) {
        ASSERT_NE(t, nullptr);
        for (CacheBlock* b : bottom) {
            ASSERT_NE(b, nullptr);
            EXPECT_GT(t->data, b->data);
        }
    }
    ExpectSound();
}

TEST_F(DataCache, OneOfTwoHoldersFreeingKeepsTheBlock)
{
    Start();
    CacheBlock* b = CacheAlloc(64, CACHE_LOCKED, "shared");
    ASSERT_NE(b, nullptr);
    // Stamping adds a reference, so the one allocation now has two holders.
    CacheStampBlock(b);
    EXPECT_EQ(b->refCount, 2);
    CacheFree(b);
    EXPECT_EQ(b->refCount, 1);
    EXPECT_TRUE(b->flags & CACHE_IN_USE);
    EXPECT_TRUE(b->flags & CACHE_LOCKED);
    ExpectSound();
    // The last holder's free clears every flag, including CACHE_LOCKED, and returns the record.
    CacheFree(b);
    EXPECT_EQ(b->flags, 0u);
    EXPECT_EQ(CacheGetStats().usedBlocks, 0);
    ExpectSound();
}

TEST_F(DataCache, ReleaseOrFreeAtCountZeroIsReportedAndChangesNothing)
{
    Start();
    CacheBlock* b = CacheAlloc(64, CACHE_LOCKED, "locked");
    ASSERT_NE(b, nullptr);
    // Release drops the count from 1 to 0 with no report, and the locked block stays in use.
    CacheRelease(b);
    EXPECT_EQ(b->refCount, 0);
    EXPECT_EQ(CountReports("unreferenced"), 0);
    // A release and a free at count 0 are each reported as "unreferenced" and change neither the
    // count nor the flags.
    CacheRelease(b);
    CacheFree(b);
    EXPECT_EQ(CountReports("unreferenced"), 2);
    EXPECT_EQ(b->refCount, 0);
    EXPECT_TRUE(b->flags & CACHE_LOCKED);
    EXPECT_TRUE(b->flags & CACHE_IN_USE);
    ExpectSound();
}

TEST_F(DataCache, BlockUsedFourFramesAgoIsYoungFiveIsStale)
{
    Start();
    CacheBlock* b = CacheAlloc(64, 0, "aging");
    ASSERT_NE(b, nullptr);
    CacheRelease(b);
    // Four frame ticks after the release still count as young for a stale-only eviction; the fifth
    // tick makes the block stale.
    for (int i = 0; i < 4; ++i) CacheFrameTick();
    EXPECT_EQ(EvictOne(true), 0u);
    EXPECT_TRUE(b->flags & CACHE_IN_USE);
    CacheFrameTick();
    EXPECT_NE(EvictOne(true), 0u);
    EXPECT_EQ(b->flags, 0u);

    // Without the stale-only flag the least recently used young block goes.
    CacheBlock* older = CacheAlloc(64, 0, "older");
    CacheBlock* newer = CacheAlloc(64, 0, "newer");
    CacheRelease(older);
    CacheRelease(newer);
    // Neither block has aged, so a stale-only eviction takes nothing, while the plain eviction
    // takes the older block.
    EXPECT_EQ(EvictOne(true), 0u);
    EXPECT_NE(EvictOne(false), 0u);
    EXPECT_EQ(older->flags, 0u);
    EXPECT_TRUE(newer->flags & CACHE_IN_USE);
    ExpectSound();
}

// Using a cached block refreshes its place in the eviction order: of two young blocks loaded A then
// B, A touched (by key, or asked for again and found) after B's load keeps its place and B goes.
TEST_F(DataCache, ATouchedBlockMovesBehindTheBlockLoadedAfterIt)
{
    struct Case {
        const char* name;
        bool byRequest;
    } cases[] = {{"touched by key", false}, {"asked for again", true}};
    Start();
    // Gives CacheRequest an image to load the keyed blocks from.
    UsePatternImage(0x1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheBlock* a = CacheRequest(0x100, 64, 0, nullptr, nullptr, "A", 1);
        CacheBlock* b = CacheRequest(0x200, 64, 0, nullptr, nullptr, "B", 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        CacheRelease(a);
        CacheRelease(b);
        if (c.byRequest) {
            // Asking again for key 0x100 returns the same cached block and adds a reference, which
            // must be released again.
            ASSERT_EQ(CacheRequest(0x100, 64, 0, nullptr, nullptr, "A again", 1), a);
            CacheRelease(a);
        } else {
            CacheTouch(0x100);
        }
        // B was loaded after A but never used again, so B is first in the eviction order.
        EXPECT_NE(EvictOne(false), 0u);
        EXPECT_EQ(CacheHashSlotOf(0x200), -1) << "B is evicted";
        EXPECT_NE(CacheHashSlotOf(0x100), -1) << "A is kept";
        EXPECT_TRUE(a->flags & CACHE_IN_USE);
        ExpectSound();
        // Empties the cache so the next case starts with nothing cached.
        while (EvictOne(false) != 0) {}
    }
}

TEST_F(DataCache, EvictStaleKeepsReferencedAndLockedBlocksAndDropsTheFrameBeingBuilt)
{
    Start();
    CacheBlock* plain = CacheAlloc(64, 0, "plain");
    CacheBlock* referenced = CacheAlloc(64, 0, "referenced");
    CacheBlock* locked = CacheAlloc(64, CACHE_LOCKED, "locked");
    CacheRelease(plain);
    CacheRelease(locked);
    // Pins taken while set 0 is being built; the block's reference is dropped right after pinning.
    CacheOpenFrameSet(0);
    CacheBlock* pinned = CacheAlloc(64, 0, "pinned");
    CachePinForFrame(pinned);
    CacheRelease(pinned);

    // Evicts the unreferenced plain block and the block pinned only by the open set, and keeps the
    // referenced block and the locked block.
    CacheEvictStale();
    EXPECT_EQ(plain->flags, 0u);
    EXPECT_EQ(pinned->flags, 0u);   // the pins of the set being built were dropped
    EXPECT_TRUE(referenced->flags & CACHE_IN_USE);
    EXPECT_TRUE(locked->flags & CACHE_IN_USE);
    EXPECT_EQ(CacheGetStats().usedBlocks, 2);
    // The open set has lost its pin, so closing it reports 0 blocks.
    EXPECT_EQ(CacheCloseFrameSet(), 0);   // that frame is not shown
    ExpectSound();
}

TEST_F(DataCache, EvictStaleWaitsForTheReleaseOfAFrameWithTheDriver)
{
    Start();
    CacheOpenFrameSet(1);
    CacheBlock* pinned = CacheAlloc(64, 0, "pinned");
    CachePinForFrame(pinned);
    CacheRelease(pinned);
    EXPECT_EQ(CacheCloseFrameSet(), 1);
    CacheReleaseFrameSet(1);   // queued for the cache thread, handled while the eviction waits
    EXPECT_EQ(QueueCount(&g_CacheThreadQueue), 1);
    CacheEvictStale();
    // The eviction handled the queued release of set 1 before evicting, so the queue is empty and
    // the block is gone.
    EXPECT_EQ(QueueCount(&g_CacheThreadQueue), 0);
    EXPECT_EQ(pinned->flags, 0u);
    EXPECT_EQ(CountReports("never sent"), 0);
    ExpectSound();
}

TEST_F(DataCache, PinnedFreeStaysAtCountZeroUntilItsSetIsReleased)
{
    // Both sets: the driver reads set 1's blocks on odd frames, set 0's on even ones.
    const uint32_t pinFlags[2] = {CACHE_PINNED_0, CACHE_PINNED_1};
    Start();
    // Each pass pins one block twice in one set; the block stays at count 0 until its set is
    // released.
    for (int32_t set = 0; set < 2; ++set) {
        SCOPED_TRACE(set);
        CacheOpenFrameSet(set);
        CacheBlock* b = CacheAlloc(64, 0, "drawn");
        CachePinForFrame(b);
        CachePinForFrame(b);   // counted once
        EXPECT_EQ(CacheCloseFrameSet(), 1);
        // A free at count 0 leaves the set's pin flag, so eviction skips the block.
        CacheFree(b);
        EXPECT_EQ(b->refCount, 0);
        EXPECT_TRUE(b->flags & pinFlags[set]);
        EXPECT_EQ(EvictOne(false), 0u);
        ExpectSound();
        CacheReleaseFrameSet(set);
        // One cache-thread step handles the queued release and clears the pin flag; after that the
        // block can be evicted.
        EXPECT_EQ(CacheThreadStep(), 1);
        EXPECT_FALSE(b->flags & pinFlags[set]);
        EXPECT_NE(EvictOne(false), 0u);
        EXPECT_EQ(b->flags, 0u);
        ExpectSound();
    }
}

TEST_F(DataCache, CompactionSkipsFixedReferencedAndPinnedBlocksAndKeepsContents)
{
    Start();
    // Allocated bottom-up: the hole lowest, then fixed, held, pinned and movable above it.
    CacheBlock* hole = CacheAlloc(256, 0, "hole");
    CacheBlock* fixed = CacheAlloc(100, CACHE_NEVER_MOVED, "fixed");
    CacheBlock* held = CacheAlloc(100, 0, "held");
    CacheBlock* pinned = CacheAlloc(100, 0, "pinned");
    CacheBlock* movable = CacheAlloc(200, 0, "movable");
    CacheBlock* all[] = {fixed, held, pinned, movable};
    // Each block is filled with its own byte pattern so any move can be checked byte for byte.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(all[i], nullptr);
        for (uint32_t k = 0; k < all[i]->size; ++k) all[i]->data[k] = static_cast<uint8_t>(i * 50 + k);
    }
    // Of the four, only movable ends unreferenced, unpinned and movable: fixed is
    // CACHE_NEVER_MOVED, held keeps its reference and pinned is pinned for set 0.
    CacheOpenFrameSet(0);
    CachePinForFrame(pinned);
    CacheRelease(pinned);
    CacheRelease(fixed);
    CacheRelease(movable);
    CacheFree(hole);
    uint8_t* before[4];
    for (int i = 0; i < 4; ++i) before[i] = all[i]->data;

    // The hole's chunk holds 256 + 32 = 288 bytes, and movable needs 208 + 32 = 240, so it fits
    // below fixed.
    CompactFully();
    EXPECT_EQ(fixed->data, before[0]);
    EXPECT_EQ(held->data, before[1]);
    EXPECT_EQ(pinned->data, before[2]);
    EXPECT_LT(movable->data, before[0]);   // slid into the hole below everything
    for (int i = 0; i < 4; ++i) {
        for (uint32_t k = 0; k < all[i]->size; ++k) ASSERT_EQ(all[i]->data[k], static_cast<uint8_t>(i * 50 + k)) << i;
    }
    ExpectSound();
}

TEST_F(DataCache, FullCompactionLeavesNoMovableBlockAboveAHoleThatFits)
{
    Start();
    // A fixed seed makes the run repeat exactly; sizes fall between 32 and 631, and about a
    // quarter of the blocks can never move.
    std::mt19937 random(7);
    std::vector<CacheBlock*> blocks;
    for (int i = 0; i < SMALL_BLOCKS; ++i) {
        CacheBlock* b = CacheAlloc(32 + random() % 600, (random() % 4 == 0) ? CACHE_NEVER_MOVED : 0, "mix");
        ASSERT_NE(b, nullptr);
        memset(b->data, i + 1, b->size);
        blocks.push_back(b);
    }
    // Even-numbered blocks are freed to leave holes, and odd-numbered ones are released to count 0
    // so that the movable ones may slide down.
    for (int i = 0; i < SMALL_BLOCKS; i += 2) CacheFree(blocks[i]);
    for (int i = 1; i < SMALL_BLOCKS; i += 2) CacheRelease(blocks[i]);
    CompactFully();
    ExpectSound();
    CacheLock();
    // For each surviving movable block, its contents are checked, then every free chunk below it
    // is walked from the lowest one.
    for (int i = 1; i < SMALL_BLOCKS; i += 2) {
        const CacheBlock* b = blocks[i];
        for (uint32_t k = 0; k < b->size; ++k) ASSERT_EQ(b->data[k], i + 1);
        if (b->flags & CACHE_NEVER_MOVED) continue;
        for (uint32_t o = g_Cache.heap.lowestFree; o != HEAP_NIL;) {
            const HeapChunk* c = reinterpret_cast<const HeapChunk*>(g_Cache.heap.base + o);
            if (g_Cache.heap.base + o + CACHE_CHUNK_HEADER >= b->data) break;   // its own chunk or above
            // A free chunk below the block must be too small for it, or compaction would have
            // moved the block down.
            EXPECT_LT(c->freeTail, HeapNeed(b->size)) << "block " << i << " could move down";
            o = c->freeNext;
        }
    }
    CacheUnlock();
}

TEST_F(DataCache, KeysSharingAPrimarySlotChainAndMoveUpOnRemoval)
{
    // A larger cache with 2048 block records, so that the hash table can be checked.
    Start(1 << 20, 2048);
    UsePatternImage(0x3000);
    // The record count and the hash size follow the memory: 0x600000 gives 2048 records and
    // 0x400000 gives 1024, and there are twice as many slots as records.
    EXPECT_EQ(CacheBlockCountForMemory(0x600000), 2048);
    EXPECT_EQ(CacheBlockCountForMemory(0x400000), 1024);
    EXPECT_EQ(CacheHashSlotsFor(2048), 4096u);
    EXPECT_EQ(CacheHashSlotsFor(1024), 2048u);
    // Both keys hash to primary slot 16, so the second one must go to a chain slot.
    EXPECT_EQ(CacheHashPrimary(0xA28), 16u);
    EXPECT_EQ(CacheHashPrimary(0x2000), 16u);

    CacheBlock* first = CacheRequest(0xA28, 16, 0, nullptr, nullptr, "first", 1);
    CacheBlock* second = CacheRequest(0x2000, 16, 0, nullptr, nullptr, "second", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CacheHashSlotOf(0xA28), 16);
    // The second key sits in an odd chain slot, not in its primary slot.
    const int32_t chained = CacheHashSlotOf(0x2000);
    EXPECT_EQ(chained % 2, 1);
    ExpectSound();

    // Removing the first key moves the chained key up into slot 16, where a fresh request finds
    // the same block.
    CacheFree(first);
    EXPECT_EQ(CacheHashSlotOf(0xA28), -1);
    EXPECT_EQ(CacheHashSlotOf(0x2000), 16);
    EXPECT_EQ(CacheRequest(0x2000, 16, 0, nullptr, nullptr, "again", 0), second);
    ExpectSound();
}

TEST_F(DataCache, SeededRandomAllocationRunKeepsEveryInvariant)
{
    Start();
    // Mirrors each live block: its fill byte and the number of references the test expects it to
    // hold.
    struct Held { CacheBlock* block; uint8_t fill; int refs; };
    std::vector<Held> held;
    std::mt19937 random(20240611);
    // 0 appears twice so unflagged blocks are drawn twice as often.
    const uint32_t flagChoices[] = {0, 0, CACHE_NEVER_MOVED, CACHE_HEAP_TOP, CACHE_EVICT_RECENT, CACHE_LOCKED};
    for (int step = 0; step < 3000; ++step) {
        // 0–39 allocates, 40–59 releases, 60–74 frees, 75–84 stamps, 85–96 ticks a frame and 97–99
        // evicts stale blocks; when nothing is held, 40–84 also falls through to a frame tick.
        const int op = static_cast<int>(random() % 100);
        if (op < 40) {
            const uint32_t flags = flagChoices[random() % 6];
            CacheBlock* b = CacheAlloc(random() % 4000, flags, "random");
            if (b) {
                const uint8_t fill = static_cast<uint8_t>(random());
                memset(b->data, fill, b->size);
                held.push_back({b, fill, 1});
            }
        } else if (op < 75 && !held.empty()) {
            const size_t i = random() % held.size();
            if (op < 60) CacheRelease(held[i].block);
            else CacheFree(held[i].block);
            // Dropped when its expected count reaches 0, because the cache may then evict or move
            // the block.
            if (--held[i].refs == 0) held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (op < 85 && !held.empty()) {
            const size_t i = random() % held.size();
            CacheStampBlock(held[i].block);
            ++held[i].refs;
        } else if (op < 97) {
            CacheFrameTick();
        } else {
            CacheEvictStale();
        }
        char why[256] = "";
        // On failure, CacheCheckInvariants writes the broken rule into why.
        ASSERT_TRUE(CacheCheckInvariants(why, sizeof why)) << "step " << step << ": " << why;
        for (const Held& h : held) {
            ASSERT_EQ(h.block->refCount, h.refs);
            // Every 97th byte is spot-checked against the fill, which catches any block
            // overwritten or moved wrongly.
            for (uint32_t k = 0; k < h.block->size; k += 97) ASSERT_EQ(h.block->data[k], h.fill) << "step " << step;
        }
    }
}

} // namespace
