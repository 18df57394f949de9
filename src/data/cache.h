// cache.h -- the data cache: one heap of blocks copied from the data image or allocated by name,
// with reference counts, LRU eviction, per-frame pins and a little compaction every frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- Sizes ------------------------------------------------------------------------------
inline constexpr uint32_t CACHE_CHUNK_HEADER = 32;        // bytes in front of every heap allocation
inline constexpr int32_t CACHE_BLOCK_COUNT = 2048;        // block records (and request records)
inline constexpr uint32_t CACHE_STALE_AGE = 4;            // a block used more frames ago is stale
inline constexpr int32_t CACHE_COMPACT_STEPS = 10;        // compaction moves per frame
inline constexpr int32_t CACHE_REJECTED_KEYS = 256;       // remembered bad data blocks

// Block records: 1024, doubled when the console memory is above 4 MB.
int32_t CacheBlockCountForMemory(uint32_t memorySize);
// Hash slots: twice the smallest power of two not below the block count.
uint32_t CacheHashSlotsFor(int32_t blockCount);

// ---- Block flags ------------------------------------------------------------------------
inline constexpr uint32_t CACHE_NEVER_MOVED = 0x0001;
inline constexpr uint32_t CACHE_LOCKED = 0x0002;          // never evicted until freed or committed
inline constexpr uint32_t CACHE_CALLER_BITS = 0x000C;     // kept, not interpreted
inline constexpr uint32_t CACHE_EVICT_RECENT = 0x0010;    // may evict blocks used in the last 4 frames
inline constexpr uint32_t CACHE_HEAP_TOP = 0x0020;        // allocate at the top of the heap
inline constexpr uint32_t CACHE_REFERENCED = 0x0100;
inline constexpr uint32_t CACHE_PINNED_0 = 0x0200;        // pinned by frame set 0
inline constexpr uint32_t CACHE_PINNED_1 = 0x0400;        // pinned by frame set 1
inline constexpr uint32_t CACHE_IN_USE = 0x0800;
inline constexpr uint32_t CACHE_ON_ADDRESS_LIST = 0x1000;
inline constexpr uint32_t CACHE_REQUEST_FLAGS = 0x003F;   // the bits a caller may ask for

// ---- Heap -------------------------------------------------------------------------------
// Every allocation has a 32-byte chunk header in front of it; chunks form one chain in address
// order, and a chunk is on the free list exactly when free bytes follow its used part. Links
// are byte offsets from the heap base (HEAP_NIL for none), so the header keeps its size.
inline constexpr uint32_t HEAP_NIL = 0xFFFFFFFFu;

struct HeapChunk {
    uint32_t freePrev;     // next lower chunk with a free tail
    uint32_t freeNext;     // next higher chunk with a free tail
    uint32_t prev;         // previous chunk in address order
    uint32_t next;         // next chunk in address order
    uint32_t usedSize;     // header plus payload
    uint32_t freeTail;     // free bytes after the used part, up to the next chunk
    uint32_t reserved[2];
};
static_assert(sizeof(HeapChunk) == CACHE_CHUNK_HEADER);

struct CacheHeap {
    uint8_t* base = nullptr;
    uint8_t* end = nullptr;
    uint32_t lowestFree = HEAP_NIL;
    uint32_t highestFree = HEAP_NIL;
    uint32_t firstChunk = HEAP_NIL;
};

// Bytes an allocation of n takes: header plus n rounded up to 16 (0 when n cannot fit any heap).
uint32_t HeapNeed(uint64_t n);
void HeapInit(CacheHeap* heap, void* base, uint32_t size);
void* HeapAllocBottom(CacheHeap* heap, uint32_t n);
void* HeapAllocTop(CacheHeap* heap, uint32_t n);
// Returns the largest payload the merged free space could now hold.
uint32_t HeapFree(CacheHeap* heap, void* payload);
// Checks the chain and the free list; false with a reason when they disagree.
bool HeapCheck(const CacheHeap* heap, char* why, size_t whySize);

// ---- Blocks and requests ----------------------------------------------------------------
struct CacheRequestRecord;
struct MessageQueue;

struct CacheBlock {
    uint8_t* data;                  // payload in the heap, or null
    uint32_t size;                  // bytes requested
    int32_t refCount;
    uint32_t flags;
    uint32_t lastUse;               // g_CacheFrame when last requested, touched or stamped
    CacheRequestRecord* request;    // the request owning the block's key, or null
    CacheBlock* lruPrev;
    CacheBlock* lruNext;
    CacheBlock* addrPrev;
    CacheBlock* addrNext;
};

// A post-load routine converts a request's raw data on the decompressor thread: it reads
// request->block, allocates its result with CacheAllocOutput and commits it with CacheCommit.
// A routine that finds bad data calls CacheRejectRequest instead.
using PostLoadRoutine = void (*)(void* context, CacheRequestRecord* request);

// Request state bits.
inline constexpr uint32_t REQUEST_TAKEN = 0x1;
inline constexpr uint32_t REQUEST_LOADING = 0x2;
inline constexpr uint32_t REQUEST_ROUTINE_PENDING = 0x4;
inline constexpr uint32_t REQUEST_ROUTINE_TO_POST = 0x8;

struct CacheRequestRecord {
    CacheBlock* block;              // the data (derived: first source until the routine commits)
    CacheBlock* secondSource;       // derived requests only
    uint32_t key;                   // data-image offset, or a derived key
    uint32_t size;                  // bytes to load (0 for derived requests)
    uint32_t state;
    PostLoadRoutine routine;
    void* context;
    uint32_t flags;                 // request flags (block flags 0x01-0x20)
    MessageQueue* replyQueue;       // where the decompressor sends the record back
    CacheRequestRecord* next;
    CacheRequestRecord* prev;
    uint8_t derived;                // filed from sources rather than loaded from the image
    uint8_t committed;              // the routine committed an output (or null)
};

// ---- Counters ---------------------------------------------------------------------------
extern std::atomic<uint32_t> g_CacheFrame;     // one per rendered frame
extern std::atomic<int32_t> g_SyncLoadFrames;  // while non-zero every request is synchronous

// ---- Operations -------------------------------------------------------------------------
// Direct allocation of a block not tied to the data image, with one reference for the caller.
CacheBlock* CacheAlloc(uint32_t size, uint32_t flags, const char* name);
// Makes the next direct allocation labelled `name` refuse (null, as when the heap is full), so
// tests can reach a caller's failure path; null forgets a refusal not used yet.
void CacheRefuseNextAlloc(const char* name);
// Drops the caller's reference; at the last one clears the lock and evicts the block unless a
// frame set pins it.
void CacheFree(CacheBlock* block);
// Drops one reference; the block stays cached.
void CacheRelease(CacheBlock* block);
// CacheRelease of each block given (nulls skipped), taking the lock once.
void CacheReleaseBlocks(CacheBlock* const* blocks, int32_t count);
void CacheStampBlock(CacheBlock* block);
void CacheTouch(uint32_t key);
uint32_t CacheBlockIsReferenced(const CacheBlock* block);
// Empties the cache of everything not referenced, locked or pinned, then compacts fully.
void CacheEvictStale();
void CacheFrameTick();

void CacheOpenFrameSet(int32_t n);
int32_t CacheCloseFrameSet();
void CachePinForFrame(CacheBlock* block);
void CacheReleaseFrameSet(int32_t n);

// Post-load routine services (decompressor thread).
CacheBlock* CacheAllocOutput(CacheRequestRecord* request, uint32_t size);
CacheBlock* CacheAllocOutputTop(CacheRequestRecord* request, uint32_t size);
void CacheCommit(CacheRequestRecord* request, CacheBlock* output);
void CacheCommitDerived(CacheRequestRecord* request, CacheBlock* output);
// Fails the request for bad data: commits null, reports "Bad data block at 0x%08X: %s" once and
// remembers the key so that it is never loaded again.
void CacheRejectRequest(CacheRequestRecord* request, const char* reason);
// True when the key was refused as bad data: a caller waiting for it can stop asking.
bool CacheRequestFailed(uint32_t key);

// ---- Reports and checks -----------------------------------------------------------------
// Where the cache's reports go (debug output by default); tests may collect them.
using CacheReportHandler = void (*)(const char* text);
void CacheSetReportHandler(CacheReportHandler handler);

struct CacheStats {
    int32_t blockCount;
    int32_t freeBlocks;
    int32_t usedBlocks;
    int32_t freeRequests;
    int32_t activeRequests;
    int32_t pendingRequests;
    int32_t filedKeys;
    uint32_t heapFree;              // sum of the free tails
    uint32_t imageLoads;            // requests that copied bytes out of the image since start
    uint32_t syncImageLoads;        // of those, the ones the requester waited for
};
CacheStats CacheGetStats();
// Checks every structure of the cache under its lock; false with a reason on the first fault.
bool CacheCheckInvariants(char* why, size_t whySize);
// The request filed for a key, or null (under the lock; for tests and tools).
CacheBlock* CacheFindFiled(uint32_t key);
// The slot holding a key in the block hash (-1 when absent) and a key's primary slot, for tests.
int32_t CacheHashSlotOf(uint32_t key);
uint32_t CacheHashPrimary(uint32_t key);
