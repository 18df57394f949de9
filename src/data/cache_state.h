// cache_state.h -- the data cache's shared state and the internal steps that the cache and the
// streaming threads both use. Internal to core: everything here runs with the cache lock held
// unless its comment says otherwise.
#pragma once

#include "base/console.h"
#include "base/lists.h"
#include "data/cache.h"

struct FrameSet {
    int32_t open;
    int32_t releaseWait;
    int32_t pinCount;
};

struct RequestList {
    CacheRequestRecord* head;
    CacheRequestRecord* tail;
    int32_t count;
};

// One slot of the block hash: value is the request record's index + 1 (0 = empty); next is the
// next slot of the chain (0 = none: chains continue on odd slots only, so 0 is never a link).
struct HashSlot {
    uint32_t key;
    uint32_t value;
    uint32_t index;
    uint32_t next;
};
static_assert(sizeof(HashSlot) == 16);

struct RejectedKey {
    uint32_t key;
    uint32_t sourceKey;     // the image block whose data was bad (the key itself unless derived)
};

struct CacheState {
    CacheHeap heap;
    int32_t blockCount;
    CacheBlock* blocks;
    CacheBlock** freeStack;
    int32_t freeTop;
    CacheRequestRecord* requests;
    HashSlot* hash;
    uint32_t hashSlots;                 // 2P
    ListHeader lru;                     // blocks in use, most recently used at the head
    CacheBlock* addrHead;               // lowest data address
    CacheBlock* addrTail;
    FrameSet sets[2];
    int32_t currentSet;                 // -1 when none
    CacheBlock* compactCursor;
    RequestList freeRequests;
    RequestList activeRequests;
    RequestList pendingRequests;
    RejectedKey rejected[CACHE_REJECTED_KEYS];
    int32_t rejectedCount;
    int32_t rejectedNext;               // oldest entry once the set is full
    uint32_t imageLoads;                // requests that copied bytes out of the image, since start
    uint32_t syncImageLoads;            // of those, the ones the requester waited for
    bool threads;                       // false: pump mode, nothing runs on its own
    bool ready;                         // CacheInit has run
};

extern CacheState g_Cache;
extern MessageQueue g_CacheLock;              // empty-form one-slot lock
extern MessageQueue g_CacheReleaseSignal;     // release tokens for CacheDropFramePins
extern MessageQueue g_CacheThreadQueue;       // frame-set releases and finished requests

void CacheLock();
void CacheUnlock();

// Formats a report and hands it to the report handler.
void CacheReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sets up the heap's tables and lists (heap already initialised).
bool CacheSetUp(int32_t blockCount);

CacheBlock* CacheTakeBlockRecord(uint32_t flags);
void CacheReturnBlockRecord(CacheBlock* block);
// Allocates a block of size bytes as CacheAlloc does (lock held); null on failure.
CacheBlock* CacheAllocLocked(uint32_t size, uint32_t flags);
// Evicts a block; returns the merged free space.
uint32_t CacheEvictBlock(CacheBlock* block);
uint32_t CacheEvictOne(bool staleOnly);
uint32_t CacheEvictForRequest(uint32_t flags);
bool CacheIsEvictable(const CacheBlock* block);
void CacheMoveToLruHead(CacheBlock* block);
void CacheAddReference(CacheBlock* block);
void CacheDropReference(CacheBlock* block);
void CacheCompactStep(bool full);
// Clears the lock and the references of a block and evicts it unless a frame set pins it.
void CacheDiscardBlock(CacheBlock* block);
void CacheHandleFrameSetRelease(int32_t n);

CacheRequestRecord* CacheHashLookup(uint32_t key);
void CacheHashInsert(uint32_t key, CacheRequestRecord* request);
void CacheHashRemove(uint32_t key);

void RequestListRemove(RequestList* list, CacheRequestRecord* record);
void RequestListAppend(RequestList* list, CacheRequestRecord* record);
CacheRequestRecord* CacheFinishRequest(CacheRequestRecord* request, bool dropReference);
// Returns a record to the free list (state 0) from whichever list holds it.
void CacheFreeRequestRecord(CacheRequestRecord* request, RequestList* from);

// Rejected keys: true when (key, sourceKey) is remembered.
bool CacheIsRejected(uint32_t key, uint32_t sourceKey);
// Remembers a bad block and reports it the first time; the oldest entry goes when full.
void CacheRememberRejected(uint32_t key, uint32_t sourceKey, const char* reason);

// Streaming hooks the cache calls (streaming.cpp).
void StartCacheThread(int32_t id);
// Runs one cache-thread message in pump mode; 0 when none was waiting.
int32_t CacheThreadStep();
// Sends to a queue: blocking with threads, else pumping the queue's owner while it is full.
void StreamingSend(MessageQueue* queue, QueueMessage message, bool jam);
