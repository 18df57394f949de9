// streaming.h -- requests for pieces of the data image and the three threads that serve them:
// the loader copies bytes out of the image, the decompressor runs post-load routines, and the
// cache thread files finished blocks in the data cache.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/console.h"
#include "data/cache.h"

// ---- Limits and thread data words -------------------------------------------------------
inline constexpr int32_t LOADER_RECORD_COUNT = 528;       // 512 queue slots plus pieces in copy
inline constexpr int32_t LOADER_QUEUE_SLOTS = 512;
inline constexpr uint32_t LOADER_PIECE_SIZE = 8192;
inline constexpr int32_t LOADER_BATCH = 8;              // pieces sent to the loader together
inline constexpr int32_t DECOMPRESSOR_QUEUE_SLOTS = 128;
inline constexpr int32_t CACHE_THREAD_QUEUE_SLOTS = 64;

inline constexpr int32_t DECOMPRESSOR_THREAD_ID = 3;
inline constexpr int32_t DECOMPRESSOR_PRIORITY = 4;
inline constexpr int32_t LOADER_THREAD_ID = 4;
inline constexpr int32_t LOADER_PRIORITY = 6;
inline constexpr int32_t CACHE_THREAD_ID = 5;
inline constexpr int32_t CACHE_THREAD_PRIORITY = 5;

// Queue message that ends a streaming thread (no record lies at this address; 0 and 1 are the
// cache thread's frame-set releases).
inline constexpr QueueMessage STREAMING_STOP_MESSAGE = 2;

// Derived keys (object serials shifted left by 10) start here, so an image must end below it.
inline constexpr uint32_t CACHE_DERIVED_KEY_BASE = 0xE0000000u;

// ---- Records ----------------------------------------------------------------------------
struct LoaderRecord {
    uint32_t source;                // data-image offset
    uint8_t* destination;
    uint32_t length;                // at most LOADER_PIECE_SIZE
    MessageQueue* replyQueue;       // only the last piece of a copy replies
    QueueMessage replyMessage;
    int32_t state;                  // 1 in use, 0 free
};

struct LoaderContext {
    EmulatedThread thread;
    MessageQueue queue;
    QueueMessage slots[LOADER_QUEUE_SLOTS];
    LoaderRecord records[LOADER_RECORD_COUNT];
    // The free records, as a queue of record pointers: taking one waits while none is free,
    // so a copy never strands its remaining pieces.
    MessageQueue freeRecords;
    QueueMessage freeSlots[LOADER_RECORD_COUNT];
    // Synchronous pieces put in front of the queue and not yet copied (counted after the jam).
    std::atomic<int32_t> jammedPieces{0};
};

struct DecompressorRecord {
    EmulatedThread thread;
    MessageQueue queue;
    QueueMessage slots[DECOMPRESSOR_QUEUE_SLOTS];
    uint32_t lastFrame;             // g_CacheFrame when the thread last took a request
    std::atomic<int32_t> inFlight;  // routines posted or jammed and not yet replied
};

extern LoaderContext g_Loader;
extern DecompressorRecord g_Decompressor;
extern MessageQueue g_CacheThreadQueue;   // frame-set releases (0, 1) and finished requests

// ---- Start and stop ---------------------------------------------------------------------
struct StreamingConfig {
    uint32_t heapSize = CONSOLE_HEAP_SIZE;
    int32_t blockCount = CacheBlockCountForMemory(CONSOLE_MEMORY_SIZE);
    // false: pump mode. No thread starts; LoaderStep, DecompressorStep and CacheThreadStep each
    // handle one waiting message, and synchronous requests do their work inline.
    bool threads = true;
};

// Commits and clears the heap at the console memory base, then starts the decompressor, the
// loader and the cache (with its thread). Once per run of the game; tests start again after
// StopStreaming.
void StartStreaming(const StreamingConfig& config = StreamingConfig{});
// Sends the loader, the decompressor and the cache thread a stop message, in that order, and
// joins each.
void StopStreaming();

int32_t LoaderStep();
int32_t DecompressorStep();
int32_t CacheThreadStep();

// ---- Requests ---------------------------------------------------------------------------
// A block with one reference for the caller, or null: ask again in a later frame.
CacheBlock* CacheRequest(uint32_t key, uint32_t size, uint32_t flags, void* context,
                         PostLoadRoutine routine, const char* name, int32_t synchronous);
// A block computed by a routine from one or two cached blocks, filed under a chosen key.
CacheBlock* CacheRequestDerived(uint32_t key, CacheBlock* sourceA, CacheBlock* sourceB, uint32_t flags,
                                void* context, PostLoadRoutine routine, const char* name,
                                int32_t synchronous);
// Files a finished request (lock held); the filed request or null.
CacheRequestRecord* CacheFinishRequest(CacheRequestRecord* request, bool dropReference);

void SetSyncLoadFrames(int32_t n);
int32_t GetSyncLoadFrames();

// ---- Threads and their queues -----------------------------------------------------------
void StartDecompressorThread(DecompressorRecord* record, int32_t id);
void StartLoaderThread(LoaderContext* loader, int32_t id);
int32_t RunRoutineNow(DecompressorRecord* decompressor, CacheRequestRecord* request);
int32_t PostRoutine(DecompressorRecord* decompressor, CacheRequestRecord* request, MessageQueue* replyQueue);
// Returns when no routine is queued or running (immediately on the decompressor thread itself).
void WaitDecompressorIdle(DecompressorRecord* decompressor);
void LoadAsync(LoaderContext* loader, uint32_t source, uint32_t length, uint8_t* destination,
               MessageQueue* replyQueue, QueueMessage replyMessage);
void CacheLoadNow(LoaderContext* loader, uint32_t source, uint32_t length, uint8_t* destination);
