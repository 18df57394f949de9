// cache.cpp -- the data cache: heap chunks, block records, the block hash, LRU eviction,
// compaction, frame-set pins and the direct allocation calls.
#include "data/cache.h"

#include "base/console.h"
#include "base/report.h"
#include "data/cache_state.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// Frame counter advanced once per CacheFrameTick. Blocks copy it into lastUse when taken, stamped
// or touched, and eviction compares the unsigned difference with CACHE_STALE_AGE.
std::atomic<uint32_t> g_CacheFrame{0};
// Counted down by one per CacheFrameTick, never below zero; CacheSetUp resets it to 0.
std::atomic<int32_t> g_SyncLoadFrames{0};

CacheState g_Cache;
// A one-slot queue used as a lock: taking it fills the slot, and a second taker waits until the
// holder empties it again.
MessageQueue g_CacheLock;
// CacheHandleFrameSetRelease posts here when CacheDropFramePins is waiting for a set, and that
// wait receives it.
MessageQueue g_CacheReleaseSignal;
MessageQueue g_CacheThreadQueue;

namespace {

// Slot storage for the three queues, which CacheSetUp creates on its first call only.
QueueMessage s_LockSlot[1];
QueueMessage s_ReleaseSlots[2];     // one per frame set, so the cache thread never waits to signal
QueueMessage s_CacheThreadSlots[64];
bool s_QueuesMade = false;

CacheReportHandler s_ReportHandler = nullptr;
// Set by CacheRefuseNextAlloc; emptied by the matching CacheAlloc or by CacheSetUp.
char s_RefusedName[32] = "";    // the label of the next direct allocation to refuse (tests)

// ---- Heap helpers -----------------------------------------------------------------------
HeapChunk* ChunkAt(const CacheHeap* heap, uint32_t offset)
{
    // Chunk links are byte offsets from heap->base, with HEAP_NIL ending every chain; this turns
    // an offset back into a header pointer.
    return reinterpret_cast<HeapChunk*>(heap->base + offset);
}

uint32_t ChunkOffset(const CacheHeap* heap, const void* p)
{
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - heap->base);
}

// The free list holds exactly the chunks with a nonzero freeTail, sorted by offset. lowestFree and
// highestFree are its ends, and this keeps them right when the unlinked chunk was one of them.
void FreeListUnlink(CacheHeap* heap, uint32_t offset)
{
    HeapChunk* c = ChunkAt(heap, offset);
    if (c->freePrev != HEAP_NIL) ChunkAt(heap, c->freePrev)->freeNext = c->freeNext;
    else heap->lowestFree = c->freeNext;
    if (c->freeNext != HEAP_NIL) ChunkAt(heap, c->freeNext)->freePrev = c->freePrev;
    else heap->highestFree = c->freePrev;
    c->freePrev = HEAP_NIL;
    c->freeNext = HEAP_NIL;
}

// Links chunk `offset` into the free list just above `below` (HEAP_NIL: as the lowest).
void FreeListInsertAfter(CacheHeap* heap, uint32_t below, uint32_t offset)
{
    // Inserting directly above the nearest lower free chunk keeps the list sorted by offset, which
    // HeapAllocBottom and HeapAllocTop walk from opposite ends.
    HeapChunk* c = ChunkAt(heap, offset);
    c->freePrev = below;
    if (below == HEAP_NIL) {
        c->freeNext = heap->lowestFree;
        heap->lowestFree = offset;
    } else {
        c->freeNext = ChunkAt(heap, below)->freeNext;
        ChunkAt(heap, below)->freeNext = offset;
    }
    if (c->freeNext != HEAP_NIL) ChunkAt(heap, c->freeNext)->freePrev = offset;
    else heap->highestFree = offset;
}

void LinkAfter(CacheHeap* heap, uint32_t oldOffset, uint32_t newOffset)
{
    // Splices the new chunk into the address-ordered chain right after old; the caller has already
    // sized both so that their bytes stay contiguous.
    HeapChunk* old = ChunkAt(heap, oldOffset);
    HeapChunk* chunk = ChunkAt(heap, newOffset);
    chunk->prev = oldOffset;
    chunk->next = old->next;
    if (old->next != HEAP_NIL) ChunkAt(heap, old->next)->prev = newOffset;
    old->next = newOffset;
}

bool Fail(char* why, size_t whySize, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool Fail(char* why, size_t whySize, const char* format, ...)
{
    // The reason is formatted only when a buffer was given, and false always comes back so that
    // checks can end with return Fail(...).
    if (why && whySize) {
        va_list args;
        va_start(args, format);
        vsnprintf(why, whySize, format, args);
        va_end(args);
    }
    return false;
}

// ---- Block lists ------------------------------------------------------------------------
void AddressListRemove(CacheBlock* b)
{
    // This also clears CACHE_ON_ADDRESS_LIST, which CacheReturnBlockRecord tests before calling
    // here.
    if (b->addrPrev) b->addrPrev->addrNext = b->addrNext;
    else g_Cache.addrHead = b->addrNext;
    if (b->addrNext) b->addrNext->addrPrev = b->addrPrev;
    else g_Cache.addrTail = b->addrPrev;
    b->addrPrev = nullptr;
    b->addrNext = nullptr;
    b->flags &= ~CACHE_ON_ADDRESS_LIST;
}

void CacheAddressListInsert(CacheBlock* b)
{
    // A linear walk to the first block whose data lies higher keeps the list sorted by data
    // address; CheckLocked requires strictly ascending addresses.
    CacheBlock* at = g_Cache.addrHead;
    while (at && at->data <= b->data) at = at->addrNext;
    b->addrNext = at;
    b->addrPrev = at ? at->addrPrev : g_Cache.addrTail;
    if (b->addrPrev) b->addrPrev->addrNext = b;
    else g_Cache.addrHead = b;
    if (at) at->addrPrev = b;
    else g_Cache.addrTail = b;
    b->flags |= CACHE_ON_ADDRESS_LIST;
}

bool IsMovable(const CacheBlock* b)
{
    // Compaction may slide only blocks with none of these bits. CACHE_LOCKED does not stop a move,
    // while CacheIsEvictable stops on it but ignores CACHE_NEVER_MOVED.
    return (b->flags & (CACHE_NEVER_MOVED | CACHE_REFERENCED | CACHE_PINNED_0 | CACHE_PINNED_1)) == 0;
}

bool IsPinned(const CacheBlock* b)
{
    return (b->flags & (CACHE_PINNED_0 | CACHE_PINNED_1)) != 0;
}

uint32_t HeapSpan()
{
    return static_cast<uint32_t>(g_Cache.heap.end - g_Cache.heap.base);
}

void ClearPinBit(int32_t n)
{
    const uint32_t bit = n ? CACHE_PINNED_1 : CACHE_PINNED_0;
    // Free records have zero flags, so clearing the bit on every record changes only blocks in
    // use.
    for (int32_t i = 0; i < g_Cache.blockCount; ++i) g_Cache.blocks[i].flags &= ~bit;
    g_Cache.sets[n].pinCount = 0;
}

// Drops frame-set pins before an emptying eviction: the set being built is closed (its frame
// will not be shown); a set still with the driver is waited for, without the lock.
void CacheDropFramePins()
{
    int32_t counted = 0;
    for (int32_t n = 0; n < 2; ++n) {
        if (g_Cache.sets[n].pinCount == 0) continue;
        // The set being built is closed, so CacheCloseFrameSet will return 0 and its frame is not
        // shown; its pins go at once.
        if (n == g_Cache.currentSet) {
            g_Cache.sets[n].open = 0;
            ClearPinBit(n);
        } else {
            // The other set is still with the driver. releaseWait asks CacheHandleFrameSetRelease
            // for one signal, and counted is how many signals to wait for.
            g_Cache.sets[n].releaseWait = 1;
            ++counted;
        }
    }
    if (counted == 0) return;
    // The lock is left for the wait because the release handler takes it to clear the pins.
    CacheUnlock();
    for (int32_t i = 0; i < counted; ++i) {
        if (g_Cache.threads) {
            QueueReceive(&g_CacheReleaseSignal, nullptr, QUEUE_BLOCK);
            continue;
        }
        // Pump mode: run the cache thread's messages here until the release arrives.
        while (QueueReceive(&g_CacheReleaseSignal, nullptr, QUEUE_NOBLOCK) != 0) {
            // A zero from CacheThreadStep ends the wait: both waits are cancelled, the pins stay,
            // and the lock is retaken before returning.
            if (CacheThreadStep() == 0) {
                CacheReport("Frame set release never sent; pins kept");
                CacheLock();
                g_Cache.sets[0].releaseWait = 0;
                g_Cache.sets[1].releaseWait = 0;
                return;
            }
        }
    }
    // Returns holding the lock, as the caller took it.
    CacheLock();
}

} // namespace

// ---- Sizes ------------------------------------------------------------------------------
int32_t CacheBlockCountForMemory(uint32_t memorySize)
{
    // More than 4 MB of memory (0x400000 bytes) gives 2048 block records, otherwise 1024.
    return memorySize > 0x400000 ? 2048 : 1024;
}

uint32_t CacheHashSlotsFor(int32_t blockCount)
{
    // Twice the smallest power of two not below blockCount: 1000 or 1024 records give 2048 slots,
    // and 0 gives 2. The doubling leaves the odd slots for overflow, since CacheHashPrimary yields
    // only even ones.
    uint32_t p = 1;
    while (p < static_cast<uint32_t>(blockCount)) p <<= 1;
    return 2 * p;
}

// ---- Reports ----------------------------------------------------------------------------
void CacheSetReportHandler(CacheReportHandler handler)
{
    s_ReportHandler = handler;
}

void CacheReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Every cache message goes through ReportLine to the handler set by CacheSetReportHandler.
    ReportLine(s_ReportHandler, format, args);
    va_end(args);
}

// ---- Heap -------------------------------------------------------------------------------
uint32_t HeapNeed(uint64_t n)
{
    // Chunk size for an n-byte payload is n plus 32, rounded up to a multiple of 16: 0 gives 32, 1
    // and 16 give 48, and 17 gives 64. Sizes above 0xFFFFFF00 give 0, which the allocators treat
    // as failure, so the result always fits 32 bits.
    if (n > 0xFFFFFF00ull) return 0;
    return static_cast<uint32_t>((n + 47) & ~uint64_t{15});
}

void HeapInit(CacheHeap* heap, void* base, uint32_t size)
{
    heap->base = static_cast<uint8_t*>(base);
    heap->end = heap->base + size;
    // The first chunk starts at the first 16-byte boundary, and the span is cut down to a multiple
    // of 16. That chunk holds only its header, with everything else as its free tail; it is never
    // freed, which HeapFree relies on to find a predecessor.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(base) + 15) & ~uintptr_t{15};
    const uint32_t firstOffset = static_cast<uint32_t>(first - reinterpret_cast<uintptr_t>(base));
    const uint32_t span = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(heap->end) - first) & ~uintptr_t{15});
    HeapChunk* c = ChunkAt(heap, firstOffset);
    *c = HeapChunk{HEAP_NIL, HEAP_NIL, HEAP_NIL, HEAP_NIL, CACHE_CHUNK_HEADER, span - CACHE_CHUNK_HEADER, {0, 0}};
    heap->firstChunk = firstOffset;
    // When the span is just one header, the free tail is 0 and the free list starts empty.
    heap->lowestFree = c->freeTail ? firstOffset : HEAP_NIL;
    heap->highestFree = heap->lowestFree;
}

void* HeapAllocBottom(CacheHeap* heap, uint32_t n)
{
    const uint32_t need = HeapNeed(n);
    if (need == 0) return nullptr;
    // First fit, searching from the lowest address.
    for (uint32_t offset = heap->lowestFree; offset != HEAP_NIL; offset = ChunkAt(heap, offset)->freeNext) {
        HeapChunk* old = ChunkAt(heap, offset);
        if (old->freeTail < need) continue;
        // The new chunk starts right after old's used bytes and takes the rest of the tail, so the
        // free space stays above it. For example, with old using 32 bytes plus a 992-byte tail and
        // need 144, the new chunk sits at offset 32 with a tail of 848.
        const uint32_t newOffset = offset + old->usedSize;
        HeapChunk* chunk = ChunkAt(heap, newOffset);
        *chunk = HeapChunk{HEAP_NIL, HEAP_NIL, HEAP_NIL, HEAP_NIL, need, old->freeTail - need, {0, 0}};
        old->freeTail = 0;
        LinkAfter(heap, offset, newOffset);
        if (chunk->freeTail != 0) {
            // The new chunk takes the old one's place in the free list.
            chunk->freePrev = old->freePrev;
            chunk->freeNext = old->freeNext;
            if (old->freePrev != HEAP_NIL) ChunkAt(heap, old->freePrev)->freeNext = newOffset;
            else heap->lowestFree = newOffset;
            if (old->freeNext != HEAP_NIL) ChunkAt(heap, old->freeNext)->freePrev = newOffset;
            else heap->highestFree = newOffset;
            old->freePrev = HEAP_NIL;
            old->freeNext = HEAP_NIL;
        } else {
            FreeListUnlink(heap, offset);
        }
        return heap->base + newOffset + CACHE_CHUNK_HEADER;
    }
    return nullptr;
}

void* HeapAllocTop(CacheHeap* heap, uint32_t n)
{
    const uint32_t need = HeapNeed(n);
    if (need == 0) return nullptr;
    // The search runs from the highest free chunk down and carves need from the end of its tail,
    // so top allocations gather at the end of the heap. For example, with old at 0 using 32 bytes
    // plus a 992-byte tail and need 144, the new chunk starts at 880 and old keeps a tail of 848.
    for (uint32_t offset = heap->highestFree; offset != HEAP_NIL; offset = ChunkAt(heap, offset)->freePrev) {
        HeapChunk* old = ChunkAt(heap, offset);
        if (old->freeTail < need) continue;
        const uint32_t newOffset = offset + old->usedSize + old->freeTail - need;
        HeapChunk* chunk = ChunkAt(heap, newOffset);
        *chunk = HeapChunk{HEAP_NIL, HEAP_NIL, HEAP_NIL, HEAP_NIL, need, 0, {0, 0}};
        LinkAfter(heap, offset, newOffset);
        old->freeTail -= need;
        // The new chunk has no tail, so only old can leave the free list.
        if (old->freeTail == 0) FreeListUnlink(heap, offset);
        return heap->base + newOffset + CACHE_CHUNK_HEADER;
    }
    return nullptr;
}

uint32_t HeapFree(CacheHeap* heap, void* payload)
{
    // Freeing merges chunk C into its predecessor A: A's tail grows by C's whole span, including
    // C's own free tail.
    const uint32_t cOffset = ChunkOffset(heap, payload) - CACHE_CHUNK_HEADER;
    HeapChunk* c = ChunkAt(heap, cOffset);
    const uint32_t aOffset = c->prev;   // the first chunk is never freed, so A exists
    HeapChunk* a = ChunkAt(heap, aOffset);
    const bool cWasFree = c->freeTail != 0;
    // If A had no tail, it now joins the free list. It goes directly below C when C was free (C is
    // unlinked afterwards), otherwise above the nearest earlier chunk that has a tail.
    if (a->freeTail == 0) {
        uint32_t below = HEAP_NIL;
        if (cWasFree) {
            below = c->freePrev;
        } else {
            for (uint32_t x = a->prev; x != HEAP_NIL; x = ChunkAt(heap, x)->prev) {
                if (ChunkAt(heap, x)->freeTail != 0) {
                    below = x;
                    break;
                }
            }
        }
        FreeListInsertAfter(heap, below, aOffset);
    }
    a->freeTail += c->usedSize + c->freeTail;
    a->next = c->next;
    if (c->next != HEAP_NIL) ChunkAt(heap, c->next)->prev = aOffset;
    if (cWasFree) FreeListUnlink(heap, cOffset);
    // Returns the free run now after A, less one header. CacheAllocLocked compares this with the
    // size it wants, and CacheEvictBlock passes it on.
    return a->freeTail - CACHE_CHUNK_HEADER;
}

bool HeapCheck(const CacheHeap* heap, char* why, size_t whySize)
{
    // The span is recomputed as HeapInit did. The chunk chain is then checked for contiguity, back
    // links, 16-byte sizes and full coverage, and the free list for order, links and holding
    // exactly the chunks that have tails.
    const uint32_t first = heap->firstChunk;
    const uint32_t span = static_cast<uint32_t>(
        (reinterpret_cast<uintptr_t>(heap->end) - reinterpret_cast<uintptr_t>(heap->base + first)) & ~uintptr_t{15});
    uint32_t expected = first;
    uint32_t prev = HEAP_NIL;
    uint32_t withTail = 0;
    for (uint32_t offset = first; offset != HEAP_NIL; offset = ChunkAt(heap, offset)->next) {
        const HeapChunk* c = ChunkAt(heap, offset);
        if (offset != expected) return Fail(why, whySize, "chunk at %u, expected %u", offset, expected);
        if (c->prev != prev) return Fail(why, whySize, "chunk %u prev %u, expected %u", offset, c->prev, prev);
        if (c->usedSize < CACHE_CHUNK_HEADER || (c->usedSize & 15) || (c->freeTail & 15))
            return Fail(why, whySize, "chunk %u sizes %u/%u", offset, c->usedSize, c->freeTail);
        if (c->freeTail) ++withTail;
        expected = offset + c->usedSize + c->freeTail;
        if (expected > first + span) return Fail(why, whySize, "chunk %u runs past the heap", offset);
        prev = offset;
    }
    if (expected != first + span) return Fail(why, whySize, "chunks cover %u of %u bytes", expected - first, span);
    uint32_t seen = 0;
    prev = HEAP_NIL;
    for (uint32_t offset = heap->lowestFree; offset != HEAP_NIL; offset = ChunkAt(heap, offset)->freeNext) {
        const HeapChunk* c = ChunkAt(heap, offset);
        if (c->freeTail == 0) return Fail(why, whySize, "free list holds full chunk %u", offset);
        if (c->freePrev != prev) return Fail(why, whySize, "free list link at %u", offset);
        if (prev != HEAP_NIL && prev >= offset) return Fail(why, whySize, "free list not sorted at %u", offset);
        if (++seen > withTail) return Fail(why, whySize, "free list longer than the free chunks");
        prev = offset;
    }
    if (prev != heap->highestFree) return Fail(why, whySize, "highest free %u, list ends at %u", heap->highestFree, prev);
    if (seen != withTail) return Fail(why, whySize, "free list %u of %u free chunks", seen, withTail);
    return true;
}

// ---- Lock -------------------------------------------------------------------------------
void CacheLock()
{
    // This blocks while the slot is full, so a thread that already holds the lock and takes it
    // again waits on itself. The helpers without their own lock calls expect the caller to hold
    // it.
    EmptyLockTake(&g_CacheLock, QUEUE_BLOCK);
}

void CacheUnlock()
{
    EmptyLockRelease(&g_CacheLock);
}

// ---- Set-up -----------------------------------------------------------------------------
bool CacheSetUp(int32_t blockCount)
{
    // The queues are made once per process; later set-ups reuse them after draining stale messages
    // below.
    if (!s_QueuesMade) {
        EmptyLockCreate(&g_CacheLock, s_LockSlot);
        QueueCreate(&g_CacheReleaseSignal, s_ReleaseSlots, 2);
        QueueCreate(&g_CacheThreadQueue, s_CacheThreadSlots, 64);
        s_QueuesMade = true;
    }
    s_RefusedName[0] = '\0';   // a refusal does not outlive the cache it was meant for
    // A restart finds the queues as the last run left them.
    while (QueueReceive(&g_CacheReleaseSignal, nullptr, QUEUE_NOBLOCK) == 0) {}
    while (QueueReceive(&g_CacheThreadQueue, nullptr, QUEUE_NOBLOCK) == 0) {}

    CacheLock();
    // Only the heap and the threads setting survive the reset of the state record.
    CacheHeap heap = g_Cache.heap;
    const bool threads = g_Cache.threads;
    g_Cache = CacheState{};
    ListInit(&g_Cache.lru, offsetof(CacheBlock, lruPrev), offsetof(CacheBlock, lruNext));
    g_Cache.heap = heap;
    g_Cache.threads = threads;
    g_Cache.blockCount = blockCount;
    g_Cache.hashSlots = CacheHashSlotsFor(blockCount);

    // The four tables become the chunks right after the first one. CheckLocked counts these as the
    // 1 + 4 chunks that belong to no block.
    void* blocks = HeapAllocBottom(&g_Cache.heap, sizeof(CacheBlock) * blockCount);
    void* stack = HeapAllocBottom(&g_Cache.heap, sizeof(CacheBlock*) * blockCount);
    void* requests = HeapAllocBottom(&g_Cache.heap, sizeof(CacheRequestRecord) * blockCount);
    void* hash = HeapAllocBottom(&g_Cache.heap, sizeof(HashSlot) * g_Cache.hashSlots);
    if (!blocks || !stack || !requests || !hash) {
        CacheUnlock();
        CacheReport("Data cache: heap of %u bytes cannot hold %d block records", HeapSpan(), blockCount);
        return false;
    }
    // Value-initialised in place, so every record starts with zero flags and null links.
    g_Cache.blocks = new (blocks) CacheBlock[blockCount]{};
    g_Cache.freeStack = new (stack) CacheBlock*[blockCount]{};
    g_Cache.requests = new (requests) CacheRequestRecord[blockCount]{};
    g_Cache.hash = new (hash) HashSlot[g_Cache.hashSlots]{};
    // Each slot holds its own index, which CheckLocked verifies.
    for (uint32_t i = 0; i < g_Cache.hashSlots; ++i) g_Cache.hash[i].index = i;
    // Pushed last to first so that record 0 is taken first.
    for (int32_t i = blockCount - 1; i >= 0; --i) g_Cache.freeStack[g_Cache.freeTop++] = &g_Cache.blocks[i];
    for (int32_t n = 0; n < 2; ++n) g_Cache.sets[n] = FrameSet{1, 0, 0};
    // -1 means no frame set is current, so CachePinForFrame pins nothing until CacheOpenFrameSet
    // runs.
    g_Cache.currentSet = -1;
    g_SyncLoadFrames.store(0);
    g_CacheFrame.store(0);
    // There is one request record per block record, and all start on the free list.
    for (int32_t i = 0; i < blockCount; ++i) RequestListAppend(&g_Cache.freeRequests, &g_Cache.requests[i]);
    g_Cache.ready = true;
    CacheUnlock();
    return true;
}

// ---- Block records ----------------------------------------------------------------------
CacheBlock* CacheTakeBlockRecord(uint32_t flags)
{
    // Null when every record is in use. The record keeps only the caller's bits, is stamped with
    // the current frame and goes to the LRU head as the most recent.
    if (g_Cache.freeTop == 0) return nullptr;
    CacheBlock* b = g_Cache.freeStack[--g_Cache.freeTop];
    *b = CacheBlock{};
    b->flags = CACHE_IN_USE | (flags & CACHE_CALLER_BITS);
    b->lastUse = g_CacheFrame.load(std::memory_order_relaxed);
    ListPushHead(&g_Cache.lru, b);
    return b;
}

void CacheReturnBlockRecord(CacheBlock* b)
{
    ListRemove(&g_Cache.lru, b);
    b->lruPrev = nullptr;
    b->lruNext = nullptr;
    if (b->flags & CACHE_ON_ADDRESS_LIST) AddressListRemove(b);
    // A compaction step that would have resumed from this record starts from the address head
    // instead.
    if (g_Cache.compactCursor == b) g_Cache.compactCursor = nullptr;
    // Zero flags is what CheckLocked expects of a free record.
    b->flags = 0;
    b->data = nullptr;
    b->request = nullptr;
    g_Cache.freeStack[g_Cache.freeTop++] = b;
}

void CacheMoveToLruHead(CacheBlock* b) { ListMoveToHead(&g_Cache.lru, b); }

void CacheAddReference(CacheBlock* b)
{
    ++b->refCount;
    b->flags |= CACHE_REFERENCED;
}

void CacheDropReference(CacheBlock* b)
{
    // An extra release is reported and ignored; CACHE_REFERENCED is kept set exactly while
    // refCount is nonzero.
    if (b->refCount <= 0) {
        CacheReport("Data cache: release of an unreferenced block");
        return;
    }
    if (--b->refCount == 0) b->flags &= ~CACHE_REFERENCED;
}

bool CacheIsEvictable(const CacheBlock* b)
{
    // Unlike with IsMovable, a locked block cannot be evicted but a never-moved one can.
    return (b->flags & (CACHE_LOCKED | CACHE_REFERENCED | CACHE_PINNED_0 | CACHE_PINNED_1)) == 0;
}

uint32_t CacheEvictBlock(CacheBlock* b)
{
    if (CacheRequestRecord* r = b->request) {
        // The hash entry is removed only if it still points at this request, since a later insert
        // with the same key overwrites the value.
        if (CacheHashLookup(r->key) == r) CacheHashRemove(r->key);
        CacheFreeRequestRecord(r, &g_Cache.activeRequests);
        b->request = nullptr;
    }
    uint32_t merged = 0;
    if (b->data) merged = HeapFree(&g_Cache.heap, b->data);
    CacheReturnBlockRecord(b);
    // Nonzero means evicted: when nothing merged, or the block had no data, 1 is returned instead.
    return merged ? merged : 1;
}

uint32_t CacheEvictOne(bool staleOnly)
{
    const uint32_t now = g_CacheFrame.load(std::memory_order_relaxed);
    CacheBlock* oldest = nullptr;
    // The walk starts at the LRU tail, least recent first, and evicts the first evictable block
    // older than CACHE_STALE_AGE; the unsigned difference survives counter wrap (lastUse
    // 0xFFFFFFFF and now 2 give 3). If no block is stale, the oldest evictable one goes unless
    // staleOnly is set.
    for (CacheBlock* b = static_cast<CacheBlock*>(g_Cache.lru.tail); b; b = b->lruPrev) {
        if (!CacheIsEvictable(b)) continue;
        if (!oldest) oldest = b;
        if (now - b->lastUse > CACHE_STALE_AGE) return CacheEvictBlock(b);
    }
    if (!staleOnly && oldest) return CacheEvictBlock(oldest);
    return 0;
}

uint32_t CacheEvictForRequest(uint32_t flags)
{
    // Without CACHE_EVICT_RECENT, only stale blocks may go.
    return CacheEvictOne((flags & CACHE_EVICT_RECENT) == 0);
}

void CacheDiscardBlock(CacheBlock* b)
{
    // The references and the lock are forced off. A pinned block is kept until its set is
    // released, and is then an ordinary unreferenced block.
    b->flags &= ~(CACHE_LOCKED | CACHE_REFERENCED);
    b->refCount = 0;
    if (!IsPinned(b)) CacheEvictBlock(b);
}

CacheBlock* CacheAllocLocked(uint32_t size, uint32_t flags)
{
    const uint32_t need = HeapNeed(size);
    // need covers the header, so a request too large for the whole heap fails before any eviction.
    if (need == 0 || need > HeapSpan()) return nullptr;   // larger than the whole heap
    CacheBlock* b = CacheTakeBlockRecord(flags);
    if (!b) {
        // With no free record, one eviction is tried to get one back.
        if (CacheEvictForRequest(flags)) b = CacheTakeBlockRecord(flags);
        if (!b) return nullptr;
    }
    // The reference is taken before the eviction loop so that the new record, already at the LRU
    // head, cannot be chosen by it.
    CacheAddReference(b);
    const bool top = (flags & CACHE_HEAP_TOP) != 0;
    void* p = top ? HeapAllocTop(&g_Cache.heap, size) : HeapAllocBottom(&g_Cache.heap, size);
    if (!p) {
        bool evicted = false;
        for (;;) {
            // Evicts until one eviction frees nothing or leaves a merged run of at least size
            // bytes. The allocation is then retried once if the last eviction succeeded; a size of
            // 0 retries regardless.
            const uint32_t merged = CacheEvictOne((flags & CACHE_EVICT_RECENT) == 0);
            evicted = merged != 0;
            if (!evicted || merged >= size) break;
        }
        if (evicted || size == 0) p = top ? HeapAllocTop(&g_Cache.heap, size) : HeapAllocBottom(&g_Cache.heap, size);
    }
    if (!p) {
        // The record is returned without its reference, which leaves the counts as they were
        // before the call.
        b->refCount = 0;
        b->flags &= ~CACHE_REFERENCED;
        CacheReturnBlockRecord(b);
        return nullptr;
    }
    b->data = static_cast<uint8_t*>(p);
    b->size = size;
    // Request flags are added only once the block has data; the caller's bits were set when the
    // record was taken.
    b->flags |= flags & CACHE_REQUEST_FLAGS;
    CacheAddressListInsert(b);
    return b;
}

// ---- Compaction -------------------------------------------------------------------------
void CacheCompactStep(bool full)
{
    // A partial step resumes where the last one stopped; a full pass starts at the lowest block.
    CacheBlock* b = (full || !g_Cache.compactCursor) ? g_Cache.addrHead : g_Cache.compactCursor;
    CacheBlock* moved = nullptr;    // blocks taken off the address list, linked through addrNext
    while (b) {
        CacheBlock* next = b->addrNext;
        // The cursor moves past this block before any move, and CacheReturnBlockRecord clears it
        // if that next block is freed.
        g_Cache.compactCursor = next;
        const uint32_t lowest = g_Cache.heap.lowestFree;
        // A block is skipped when it cannot move or when no free chunk lies below its data, since
        // there is nothing lower to slide into.
        if (!IsMovable(b) || lowest == HEAP_NIL ||
            g_Cache.heap.base + lowest + CACHE_CHUNK_HEADER >= b->data) {
            b = next;
            continue;
        }
        uint8_t* old = b->data;
        // Freeing first merges the block's chunk into the one before it, so the new bottom
        // allocation can reuse those same bytes. memmove is used because the old and new ranges
        // can overlap.
        HeapFree(&g_Cache.heap, old);
        uint8_t* p = static_cast<uint8_t*>(HeapAllocBottom(&g_Cache.heap, b->size));
        if (p && p < old) {
            memmove(p, old, b->size);
            b->data = p;
            // A moved block leaves the address list and waits in moved, so the saved next pointer
            // stays valid while the walk goes on.
            AddressListRemove(b);
            b->addrNext = moved;
            moved = b;
        }
        // A partial step tries at most one block.
        if (!full) break;
        b = next;
    }
    // Once the walk is done, the moved blocks go back in address order.
    while (moved) {
        CacheBlock* next = moved->addrNext;
        moved->addrNext = nullptr;
        CacheAddressListInsert(moved);
        moved = next;
    }
}

// ---- Hash -------------------------------------------------------------------------------
uint32_t CacheHashPrimary(uint32_t a)
{
    // The mask slots - 2 keeps the index below the slot count and clears bit 0, so primary slots
    // are even; with 2048 slots the mask is 2046.
    return ((a >> 1) ^ (a >> 9) ^ (a >> 17) ^ (a << 5)) & (g_Cache.hashSlots - 2);
}

CacheRequestRecord* CacheHashLookup(uint32_t key)
{
    uint32_t i = CacheHashPrimary(key);
    // A value is a request index plus 1, so 0 marks an empty slot. An empty primary slot means the
    // key is absent, and a next of 0 ends a chain.
    if (g_Cache.hash[i].value == 0) return nullptr;
    for (;;) {
        const HashSlot& s = g_Cache.hash[i];
        if (s.value != 0 && s.key == key) return &g_Cache.requests[s.value - 1];
        if (s.next == 0) return nullptr;
        i = s.next;
    }
}

void CacheHashInsert(uint32_t key, CacheRequestRecord* request)
{
    // Stored as index plus 1 so that 0 can mean empty.
    const uint32_t value = static_cast<uint32_t>(request - g_Cache.requests) + 1;
    uint32_t i = CacheHashPrimary(key);
    HashSlot* slots = g_Cache.hash;
    if (slots[i].value == 0) {
        slots[i].key = key;
        slots[i].value = value;
        slots[i].next = 0;
        return;
    }
    for (;;) {
        // A key that is already filed keeps its slot and gets the new request.
        if (slots[i].key == key) {
            slots[i].value = value;
            return;
        }
        if (slots[i].next == 0) break;
        i = slots[i].next;
    }
    const uint32_t count = g_Cache.hashSlots;
    // Overflow slots are odd: the probe starts at i | 1 and steps by 2 modulo the count, and the
    // found slot is linked from the chain's last slot. With 8 slots and i = 4, the probe visits 5,
    // 7, 1, 3.
    uint32_t j = i | 1;
    for (uint32_t probes = 0; probes < count; ++probes, j = (j + 2) % count) {
        if (slots[j].value != 0) continue;
        slots[j].key = key;
        slots[j].value = value;
        slots[j].next = 0;
        slots[i].next = j;
        return;
    }
    // After as many probes as there are slots, the key is reported and left unfiled.
    CacheReport("Data cache: block hash full, key 0x%08X not filed", key);
}

void CacheHashRemove(uint32_t key)
{
    HashSlot* slots = g_Cache.hash;
    uint32_t i = CacheHashPrimary(key);
    if (slots[i].value == 0) return;
    uint32_t prev = 0;
    bool hasPrev = false;
    while (slots[i].key != key) {
        if (slots[i].next == 0) return;
        prev = i;
        hasPrev = true;
        i = slots[i].next;
    }
    uint32_t cleared = i;
    if (slots[i].next != 0) {
        // The successor moves up, so the primary slot stays filled while its chain has members.
        const uint32_t t = slots[i].next;
        slots[i].key = slots[t].key;
        slots[i].value = slots[t].value;
        slots[i].next = slots[t].next;
        cleared = t;
    } else if (hasPrev) {
        // A last chain member is cut from its predecessor; a lone primary slot is only cleared.
        slots[prev].next = 0;
    }
    // The cleared slot is zeroed entirely, as CheckLocked requires of empty slots.
    slots[cleared].key = 0;
    slots[cleared].value = 0;
    slots[cleared].next = 0;
}

int32_t CacheHashSlotOf(uint32_t key)
{
    // Reports the slot holding key, or -1; unlike the hash helpers above, it takes the lock
    // itself.
    CacheLock();
    int32_t found = -1;
    uint32_t i = CacheHashPrimary(key);
    if (g_Cache.hash[i].value != 0) {
        for (;;) {
            if (g_Cache.hash[i].key == key) {
                found = static_cast<int32_t>(i);
                break;
            }
            if (g_Cache.hash[i].next == 0) break;
            i = g_Cache.hash[i].next;
        }
    }
    CacheUnlock();
    return found;
}

// ---- Request lists ----------------------------------------------------------------------
void RequestListRemove(RequestList* list, CacheRequestRecord* r)
{
    // Lists are doubly linked with head, tail and count. r must be on the list passed in, since
    // that list's count is decremented.
    if (r->prev) r->prev->next = r->next;
    else list->head = r->next;
    if (r->next) r->next->prev = r->prev;
    else list->tail = r->prev;
    r->next = nullptr;
    r->prev = nullptr;
    --list->count;
}

void RequestListAppend(RequestList* list, CacheRequestRecord* r)
{
    r->next = nullptr;
    r->prev = list->tail;
    if (list->tail) list->tail->next = r;
    else list->head = r;
    list->tail = r;
    ++list->count;
}

void CacheFreeRequestRecord(CacheRequestRecord* r, RequestList* from)
{
    // The record is reset to state 0, which CheckLocked requires of records on the free list,
    // before it is appended there.
    RequestListRemove(from, r);
    *r = CacheRequestRecord{};
    RequestListAppend(&g_Cache.freeRequests, r);
}

// ---- Rejected keys ----------------------------------------------------------------------
bool CacheIsRejected(uint32_t key, uint32_t sourceKey)
{
    // Rejected keys are matched as key-and-source pairs by a linear search.
    for (int32_t i = 0; i < g_Cache.rejectedCount; ++i) {
        if (g_Cache.rejected[i].key == key && g_Cache.rejected[i].sourceKey == sourceKey) return true;
    }
    return false;
}

void CacheRememberRejected(uint32_t key, uint32_t sourceKey, const char* reason)
{
    // A pair already remembered is neither reported nor stored again. Once the table is full,
    // rejectedNext overwrites the entries in turn, oldest first.
    if (CacheIsRejected(key, sourceKey)) return;
    CacheReport("Bad data block at 0x%08X: %s", sourceKey, reason ? reason : "bad data");
    if (g_Cache.rejectedCount < CACHE_REJECTED_KEYS) {
        g_Cache.rejected[g_Cache.rejectedCount++] = RejectedKey{key, sourceKey};
    } else {
        g_Cache.rejected[g_Cache.rejectedNext] = RejectedKey{key, sourceKey};
        g_Cache.rejectedNext = (g_Cache.rejectedNext + 1) % CACHE_REJECTED_KEYS;
    }
}

bool CacheRequestFailed(uint32_t key)
{
    CacheLock();
    bool failed = false;
    // Matches on key alone, whatever the source.
    for (int32_t i = 0; i < g_Cache.rejectedCount && !failed; ++i) failed = g_Cache.rejected[i].key == key;
    CacheUnlock();
    return failed;
}

// ---- Direct allocation and references ---------------------------------------------------
CacheBlock* CacheAlloc(uint32_t size, uint32_t flags, const char* name)
{
    CacheLock();
    CacheBlock* b = nullptr;
    // A matching label uses up the refusal and gets null without allocating.
    if (s_RefusedName[0] != '\0' && name != nullptr && std::strcmp(name, s_RefusedName) == 0) s_RefusedName[0] = '\0';
    else b = CacheAllocLocked(size, flags);
    CacheUnlock();
    return b;
}

void CacheRefuseNextAlloc(const char* name)
{
    CacheLock();
    // The label is kept to 31 characters; a null name stores an empty label, which refuses
    // nothing.
    std::snprintf(s_RefusedName, sizeof s_RefusedName, "%s", name != nullptr ? name : "");
    CacheUnlock();
}

void CacheFree(CacheBlock* block)
{
    if (!block) return;
    CacheLock();
    // Drops one reference; dropping the last also clears the lock and evicts the block unless a
    // frame set pins it. CacheRelease, by contrast, leaves the block cached.
    if (block->refCount <= 0) {
        CacheReport("Data cache: free of an unreferenced block");
    } else if (--block->refCount == 0) {
        block->flags &= ~(CACHE_REFERENCED | CACHE_LOCKED);
        if (!IsPinned(block)) CacheEvictBlock(block);
    }
    CacheUnlock();
}

void CacheRelease(CacheBlock* block)
{
    if (!block) return;
    CacheLock();
    CacheDropReference(block);
    CacheUnlock();
}

void CacheReleaseBlocks(CacheBlock* const* blocks, int32_t count)
{
    CacheLock();
    for (int32_t i = 0; i < count; ++i) {
        // Null entries are skipped; one lock covers the whole batch.
        if (blocks[i]) CacheDropReference(blocks[i]);
    }
    CacheUnlock();
}

void CacheStampBlock(CacheBlock* block)
{
    CacheLock();
    // Refreshes the age, moves the block to the LRU head and takes a reference that the caller
    // must drop.
    block->lastUse = g_CacheFrame.load(std::memory_order_relaxed);
    CacheMoveToLruHead(block);
    CacheAddReference(block);
    CacheUnlock();
}

void CacheTouch(uint32_t key)
{
    CacheLock();
    // Refreshes the age and LRU place without taking a reference; an unknown key, or a request
    // without a block, is ignored.
    CacheRequestRecord* r = CacheHashLookup(key);
    if (r && r->block) {
        r->block->lastUse = g_CacheFrame.load(std::memory_order_relaxed);
        CacheMoveToLruHead(r->block);
    }
    CacheUnlock();
}

uint32_t CacheBlockIsReferenced(const CacheBlock* block)
{
    // Read under the lock: other threads change the flags word.
    CacheLock();
    const uint32_t referenced = block->flags & CACHE_REFERENCED;
    CacheUnlock();
    return referenced;
}

void CacheEvictStale()
{
    CacheLock();
    // Pins are dropped first. Then every evictable block goes regardless of age, and a full
    // compaction packs what is left toward the bottom.
    CacheDropFramePins();
    while (CacheEvictOne(false) != 0) {}
    CacheCompactStep(true);
    CacheUnlock();
}

void CacheFrameTick()
{
    int32_t frames = g_SyncLoadFrames.load();
    // Decrements only while the count is positive; the compare-exchange retries when another
    // thread changed the count in between.
    while (frames > 0 && !g_SyncLoadFrames.compare_exchange_weak(frames, frames - 1)) {}
    g_CacheFrame.fetch_add(1);
    CacheLock();
    // Each partial step slides at most one block, so a frame moves at most CACHE_COMPACT_STEPS
    // blocks.
    for (int32_t i = 0; i < CACHE_COMPACT_STEPS; ++i) CacheCompactStep(false);
    CacheUnlock();
}

// ---- Frame sets -------------------------------------------------------------------------
void CacheOpenFrameSet(int32_t n)
{
    // Any set number other than 0 or 1 is ignored.
    if (n != 0 && n != 1) return;
    CacheLock();
    g_Cache.currentSet = n;
    g_Cache.sets[n].open = 1;
    CacheUnlock();
}

int32_t CacheCloseFrameSet()
{
    CacheLock();
    // With no set current nothing was pinned for a frame, so there is no frame to show.
    const int32_t open = g_Cache.currentSet >= 0 ? g_Cache.sets[g_Cache.currentSet].open : 0;
    // Clearing the current set makes later CachePinForFrame calls pin nothing until the next open.
    g_Cache.currentSet = -1;
    CacheUnlock();
    return open;
}

void CachePinForFrame(CacheBlock* block)
{
    CacheLock();
    const int32_t n = g_Cache.currentSet;
    if (n >= 0 && g_Cache.sets[n].open) {
        const uint32_t bit = n ? CACHE_PINNED_1 : CACHE_PINNED_0;
        // A block is counted once per set, however often it is pinned.
        if ((block->flags & bit) == 0) {
            block->flags |= bit;
            ++g_Cache.sets[n].pinCount;
        }
    }
    CacheUnlock();
}

void CacheReleaseFrameSet(int32_t n)
{
    if (n != 0 && n != 1) return;
    // The driver has finished with the set when this is called. With the threads running, the
    // pins go here, before the caller's next allocation or compaction step: handed to the cache
    // thread, what that step could evict or slide would hang on when the thread got to it, and a
    // frame's game could then differ with the machine's load. In pump mode the release waits in
    // the cache thread's queue until the queue is pumped, as every other cache-thread message.
    if (g_Cache.threads) {
        CacheHandleFrameSetRelease(n);
        return;
    }
    StreamingSend(&g_CacheThreadQueue, static_cast<QueueMessage>(n), false);
}

void CacheHandleFrameSetRelease(int32_t n)
{
    // n must be 0 or 1, as CacheReleaseFrameSet checks. The signal goes out only when
    // CacheDropFramePins asked for it; then all pins of the set are cleared.
    CacheLock();
    if (g_Cache.sets[n].releaseWait) {
        g_Cache.sets[n].releaseWait = 0;
        QueueSend(&g_CacheReleaseSignal, 0, QUEUE_NOBLOCK);
    }
    ClearPinBit(n);
    CacheUnlock();
}

// ---- Stats and checks -------------------------------------------------------------------
CacheStats CacheGetStats()
{
    CacheStats s{};
    CacheLock();
    s.blockCount = g_Cache.blockCount;
    s.freeBlocks = g_Cache.freeTop;
    s.usedBlocks = g_Cache.blockCount - g_Cache.freeTop;
    s.freeRequests = g_Cache.freeRequests.count;
    s.activeRequests = g_Cache.activeRequests.count;
    s.pendingRequests = g_Cache.pendingRequests.count;
    s.imageLoads = g_Cache.imageLoads;
    s.syncImageLoads = g_Cache.syncImageLoads;
    // filedKeys counts occupied hash slots, and heapFree sums the free tails on the free list.
    for (uint32_t i = 0; i < g_Cache.hashSlots; ++i) s.filedKeys += g_Cache.hash[i].value != 0;
    for (uint32_t o = g_Cache.heap.lowestFree; o != HEAP_NIL; o = ChunkAt(&g_Cache.heap, o)->freeNext)
        s.heapFree += ChunkAt(&g_Cache.heap, o)->freeTail;
    CacheUnlock();
    return s;
}

CacheBlock* CacheFindFiled(uint32_t key)
{
    CacheLock();
    CacheRequestRecord* r = CacheHashLookup(key);
    CacheBlock* b = r ? r->block : nullptr;
    CacheUnlock();
    return b;
}

namespace {

bool CheckLocked(char* why, size_t whySize)
{
    const CacheState& c = g_Cache;
    if (!HeapCheck(&c.heap, why, whySize)) return false;

    // Every chunk past the first belongs to one of the four tables or to a block with data.
    std::vector<uint8_t> owned(HeapSpan() / 16 + 1, 0);
    int32_t chunks = 0;
    for (uint32_t o = c.heap.firstChunk; o != HEAP_NIL; o = ChunkAt(&c.heap, o)->next) ++chunks;

    int32_t inUse = 0;
    int32_t onAddress = 0;
    int32_t pins[2] = {0, 0};
    for (int32_t i = 0; i < c.blockCount; ++i) {
        const CacheBlock& b = c.blocks[i];
        if (!(b.flags & CACHE_IN_USE)) {
            if (b.flags != 0) return Fail(why, whySize, "free block %d has flags 0x%X", i, b.flags);
            continue;
        }
        ++inUse;
        // refCount must be nonnegative, and nonzero exactly when CACHE_REFERENCED is set.
        if (b.refCount < 0 || (b.refCount != 0) != ((b.flags & CACHE_REFERENCED) != 0))
            return Fail(why, whySize, "block %d count %d flags 0x%X", i, b.refCount, b.flags);
        if (b.flags & CACHE_PINNED_0) ++pins[0];
        if (b.flags & CACHE_PINNED_1) ++pins[1];
        if (!b.data) return Fail(why, whySize, "block %d in use without data", i);
        if (!(b.flags & CACHE_ON_ADDRESS_LIST)) return Fail(why, whySize, "block %d not on the address list", i);
        ++onAddress;
        const uint32_t chunk = ChunkOffset(&c.heap, b.data) - CACHE_CHUNK_HEADER;
        // A block's chunk must be sized exactly for the block's size.
        if (ChunkAt(&c.heap, chunk)->usedSize != HeapNeed(b.size))
            return Fail(why, whySize, "block %d chunk holds %u for size %u", i, ChunkAt(&c.heap, chunk)->usedSize, b.size);
        // Chunks are 16-byte aligned, so chunk / 16 gives each possible chunk its own flag, and no
        // two blocks may share one.
        if (owned[chunk / 16]) return Fail(why, whySize, "block %d shares a chunk", i);
        owned[chunk / 16] = 1;
        if (b.request) {
            if (b.request->block != &b) return Fail(why, whySize, "block %d request points elsewhere", i);
            if (CacheHashLookup(b.request->key) != b.request)
                return Fail(why, whySize, "block %d key 0x%08X not filed to its request", i, b.request->key);
        }
    }
    // Allowed chunks are the first chunk, the four tables from CacheSetUp and one chunk per block
    // with data; nothing else may stay allocated.
    if (chunks != 1 + 4 + onAddress) return Fail(why, whySize, "%d chunks for %d blocks", chunks, onAddress);
    if (inUse + c.freeTop != c.blockCount) return Fail(why, whySize, "%d used + %d free blocks", inUse, c.freeTop);
    for (int32_t n = 0; n < 2; ++n) {
        if (pins[n] != c.sets[n].pinCount) return Fail(why, whySize, "set %d counts %d pins of %d", n, c.sets[n].pinCount, pins[n]);
    }

    int32_t lru = 0;
    const CacheBlock* prev = nullptr;
    for (const CacheBlock* b = static_cast<const CacheBlock*>(c.lru.head); b; b = b->lruNext) {
        if (b->lruPrev != prev) return Fail(why, whySize, "LRU back link");
        if (!(b->flags & CACHE_IN_USE)) return Fail(why, whySize, "free block on the LRU list");
        if (++lru > inUse) return Fail(why, whySize, "LRU list longer than the used blocks");
        prev = b;
    }
    if (prev != c.lru.tail || lru != inUse || c.lru.count != lru)
        return Fail(why, whySize, "LRU list holds %d of %d (count %d)", lru, inUse, c.lru.count);

    int32_t addr = 0;
    prev = nullptr;
    for (const CacheBlock* b = c.addrHead; b; b = b->addrNext) {
        if (b->addrPrev != prev) return Fail(why, whySize, "address list back link");
        if (prev && prev->data >= b->data) return Fail(why, whySize, "address list not sorted");
        if (++addr > onAddress) return Fail(why, whySize, "address list longer than the blocks");
        prev = b;
    }
    if (prev != c.addrTail || addr != onAddress) return Fail(why, whySize, "address list holds %d of %d", addr, onAddress);

    // Request records: each on one list; the hash files active records that own their blocks.
    std::vector<uint8_t> listOf(c.blockCount, 0);
    // listOf records which list holds each request (1 free, 2 active, 3 pending), catching records
    // on two lists. Records on the free list must have state 0 and all others a nonzero state.
    const RequestList* lists[3] = {&c.freeRequests, &c.activeRequests, &c.pendingRequests};
    int32_t total = 0;
    for (int32_t l = 0; l < 3; ++l) {
        int32_t count = 0;
        const CacheRequestRecord* before = nullptr;
        for (const CacheRequestRecord* r = lists[l]->head; r; r = r->next) {
            const int32_t idx = static_cast<int32_t>(r - c.requests);
            if (idx < 0 || idx >= c.blockCount || listOf[idx]) return Fail(why, whySize, "request %d listed twice", idx);
            if (r->prev != before) return Fail(why, whySize, "request list back link");
            listOf[idx] = static_cast<uint8_t>(l + 1);
            if ((l == 0) != (r->state == 0)) return Fail(why, whySize, "request %d state 0x%X on list %d", idx, r->state, l);
            ++count;
            before = r;
        }
        if (count != lists[l]->count || before != lists[l]->tail) return Fail(why, whySize, "request list %d count", l);
        total += count;
    }
    if (total != c.blockCount) return Fail(why, whySize, "%d request records listed of %d", total, c.blockCount);
    // Every filed slot must name an active request that owns a block pointing back. The key must
    // also be found again from its primary slot, which catches broken chains.
    for (uint32_t i = 0; i < c.hashSlots; ++i) {
        const HashSlot& s = c.hash[i];
        if (s.index != i) return Fail(why, whySize, "hash slot %u index %u", i, s.index);
        if (s.value == 0) {
            if (s.key != 0 || s.next != 0) return Fail(why, whySize, "empty hash slot %u not cleared", i);
            continue;
        }
        if (s.value > static_cast<uint32_t>(c.blockCount)) return Fail(why, whySize, "hash slot %u value", i);
        const CacheRequestRecord& r = c.requests[s.value - 1];
        if (listOf[s.value - 1] != 2) return Fail(why, whySize, "filed request %u not active", s.value - 1);
        if (r.key != s.key || !r.block || r.block->request != &r)
            return Fail(why, whySize, "hash slot %u disagrees with its request", i);
        if (CacheHashLookup(s.key) != &r) return Fail(why, whySize, "key 0x%08X unreachable from its primary slot", s.key);
    }
    return true;
}

} // namespace

bool CacheCheckInvariants(char* why, size_t whySize)
{
    CacheLock();
    // The whole check runs under the cache lock, so it sees one consistent state.
    const bool ok = CheckLocked(why, whySize);
    CacheUnlock();
    return ok;
}
