// streaming.cpp -- cache requests and the loader, decompressor and cache threads that serve them.
#include "data/streaming.h"

#include "base/crashguard.h"
#include "data/cache_state.h"
#include "data/dataimage.h"
#include "platform/kernel/kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

LoaderContext g_Loader;
DecompressorRecord g_Decompressor;

namespace {

bool s_Running = false;
bool s_QueuesMade = false;

// Synchronous copies and routines wait on one-slot reply queues; a token lock in front of each
// keeps two waiting threads (the game thread and a routine on the decompressor) from taking
// each other's reply.
MessageQueue s_LoadNowReply;
QueueMessage s_LoadNowReplySlot[1];
MessageQueue s_LoadNowGate;
QueueMessage s_LoadNowGateSlot[1];
MessageQueue s_RunNowReply;
QueueMessage s_RunNowReplySlot[1];
MessageQueue s_RunNowGate;
QueueMessage s_RunNowGateSlot[1];

// Set while a post-load routine runs on this thread: a synchronous request made by the routine
// runs its own routine inline instead of queueing it behind itself.
thread_local bool t_OnDecompressor = false;

// Set, under the synchronous-copy gate, before the loader is told to stop: a routine still
// running on the decompressor then copies its synchronous data itself instead of waiting for a
// loader that is gone.
std::atomic<bool> s_LoaderStopped{false};

inline constexpr uint32_t THREAD_JOIN_MS = 10000;

void DrainQueue(MessageQueue* queue)
{
    while (QueueReceive(queue, nullptr, QUEUE_NOBLOCK) == 0) {}
}

void MakeQueues()
{
    if (s_QueuesMade) return;
    QueueCreate(&g_Loader.queue, g_Loader.slots, LOADER_QUEUE_SLOTS);
    QueueCreate(&g_Loader.freeRecords, g_Loader.freeSlots, LOADER_RECORD_COUNT);
    QueueCreate(&g_Decompressor.queue, g_Decompressor.slots, DECOMPRESSOR_QUEUE_SLOTS);
    QueueCreate(&s_LoadNowReply, s_LoadNowReplySlot, 1);
    QueueCreate(&s_RunNowReply, s_RunNowReplySlot, 1);
    TokenLockCreate(&s_LoadNowGate, s_LoadNowGateSlot);
    TokenLockCreate(&s_RunNowGate, s_RunNowGateSlot);
    s_QueuesMade = true;
}

// ---- Loader -----------------------------------------------------------------------------
LoaderRecord* TakeLoaderRecord(LoaderContext* loader)
{
    QueueMessage m = 0;
    if (g_Cache.threads) {
        QueueReceive(&loader->freeRecords, &m, QUEUE_BLOCK);
    } else {
        while (QueueReceive(&loader->freeRecords, &m, QUEUE_NOBLOCK) != 0) {
            if (LoaderStep() == 0) {
                CacheReport("Loader: no free loader record");
                return nullptr;
            }
        }
    }
    LoaderRecord* r = reinterpret_cast<LoaderRecord*>(m);
    r->state = 1;
    return r;
}

void LoaderHandle(LoaderRecord* r)
{
    DataCopy(0, r->source, r->destination, r->length);
    if (r->replyQueue) StreamingSend(r->replyQueue, r->replyMessage, false);
    r->state = 0;
    QueueSend(&g_Loader.freeRecords, reinterpret_cast<QueueMessage>(r), QUEUE_NOBLOCK);
}

// Replies to the cache thread that the loader holds back while more pieces wait for it: a
// run of loads then wakes the cache thread once per run rather than once per load. They go out
// before the loader sleeps, so no reply waits on a loader with nothing to do.
struct HeldReplies {
    QueueMessage messages[LOADER_BATCH];
    int32_t count = 0;
};

void SendHeldReplies(HeldReplies& held)
{
    if (held.count == 0) return;
    QueueSendMany(&g_CacheThreadQueue, held.messages, held.count, QUEUE_BLOCK);
    held.count = 0;
}

void LoaderThreadMain(void* arg)
{
    LoaderContext* loader = static_cast<LoaderContext*>(arg);
    HeldReplies held;
    for (;;) {
        QueueMessage m = 0;
        if (held.count == 0 || QueueReceive(&loader->queue, &m, QUEUE_NOBLOCK) != 0) {
            SendHeldReplies(held);
            QueueReceive(&loader->queue, &m, QUEUE_BLOCK);
        }
        if (m == STREAMING_STOP_MESSAGE) {
            SendHeldReplies(held);
            return;
        }
        LoaderRecord* r = reinterpret_cast<LoaderRecord*>(m);
        if (r->replyQueue != &g_CacheThreadQueue) {
            LoaderHandle(r);
            continue;
        }
        DataCopy(0, r->source, r->destination, r->length);
        if (held.count == LOADER_BATCH) SendHeldReplies(held);
        held.messages[held.count++] = r->replyMessage;
        r->state = 0;
        QueueSend(&g_Loader.freeRecords, reinterpret_cast<QueueMessage>(r), QUEUE_NOBLOCK);
    }
}

void LoaderThreadEntry(void* arg)
{
    RunWithCrashGuard("loader thread", LoaderThreadMain, arg);
}

// ---- Decompressor -----------------------------------------------------------------------
void RunRoutineInline(CacheRequestRecord* r)
{
    const bool was = t_OnDecompressor;
    t_OnDecompressor = true;
    r->routine(r->context, r);
    t_OnDecompressor = was;
}

void DecompressorHandle(DecompressorRecord* d, CacheRequestRecord* r)
{
    d->lastFrame = g_CacheFrame.load(std::memory_order_relaxed);
    MessageQueue* reply = r->replyQueue;
    RunRoutineInline(r);
    StreamingSend(reply, reinterpret_cast<QueueMessage>(r), false);
    d->inFlight.fetch_sub(1);
}

void DecompressorThreadMain(void* arg)
{
    DecompressorRecord* d = static_cast<DecompressorRecord*>(arg);
    for (;;) {
        QueueMessage m = 0;
        QueueReceive(&d->queue, &m, QUEUE_BLOCK);
        if (m == STREAMING_STOP_MESSAGE) return;
        DecompressorHandle(d, reinterpret_cast<CacheRequestRecord*>(m));
    }
}

void DecompressorThreadEntry(void* arg)
{
    RunWithCrashGuard("decompressor thread", DecompressorThreadMain, arg);
}

// Runs a request's routine: inline in pump mode and on the decompressor thread, else there.
void RunRoutine(CacheRequestRecord* r)
{
    if (!g_Cache.threads || t_OnDecompressor) RunRoutineInline(r);
    else RunRoutineNow(&g_Decompressor, r);
}

// ---- Cache thread -----------------------------------------------------------------------
// Drops the references a request holds on its source blocks (lock held).
void ReleaseSources(CacheRequestRecord* r)
{
    if (r->block) CacheDropReference(r->block);
    if (r->secondSource) CacheDropReference(r->secondSource);
    r->block = nullptr;
    r->secondSource = nullptr;
}

// Files a request whose work is done (lock held). A routine that left its raw block as the
// result leaves it unlocked unless the caller asked for the lock; a derived request whose
// routine committed nothing fails, since its block is still the first source.
CacheRequestRecord* FileRequest(CacheRequestRecord* r, bool dropReference)
{
    if (r->derived && !r->committed) {
        CacheReport("Data cache: derived block 0x%08X committed nothing", r->key);
        ReleaseSources(r);
    } else if (r->routine && !r->committed && r->block && !(r->flags & CACHE_LOCKED)) {
        r->block->flags &= ~CACHE_LOCKED;
    }
    return CacheFinishRequest(r, dropReference);
}

void CacheThreadHandle(QueueMessage m)
{
    if (m == 0 || m == 1) {
        CacheHandleFrameSetRelease(static_cast<int32_t>(m));
        return;
    }
    CacheRequestRecord* r = reinterpret_cast<CacheRequestRecord*>(m);
    CacheLock();
    r->state &= ~REQUEST_LOADING;
    if (r->state & REQUEST_ROUTINE_TO_POST) {
        r->state &= ~REQUEST_ROUTINE_TO_POST;
        CacheUnlock();
        if (PostRoutine(&g_Decompressor, r, &g_CacheThreadQueue)) return;
        // Decompressor full: drop the load; the caller's next request starts over.
        CacheLock();
        RequestListRemove(&g_Cache.pendingRequests, r);
        RequestListAppend(&g_Cache.activeRequests, r);
        if (r->block) CacheDiscardBlock(r->block);
        CacheFreeRequestRecord(r, &g_Cache.activeRequests);
        CacheUnlock();
        return;
    }
    r->state &= ~REQUEST_ROUTINE_PENDING;
    // The asynchronous caller holds no reference yet; it takes one when it asks again.
    FileRequest(r, true);
    CacheUnlock();
}

void CacheThreadMain(void*)
{
    for (;;) {
        QueueMessage m = 0;
        QueueReceive(&g_CacheThreadQueue, &m, QUEUE_BLOCK);
        if (m == STREAMING_STOP_MESSAGE) return;
        CacheThreadHandle(m);
    }
}

void CacheThreadEntry(void* arg)
{
    RunWithCrashGuard("cache thread", CacheThreadMain, arg);
}

EmulatedThread s_CacheThread;

// ---- Requests ---------------------------------------------------------------------------
CacheRequestRecord* TakeRequestRecord(uint32_t flags)
{
    while (!g_Cache.freeRequests.head) {
        if (CacheEvictForRequest(flags) == 0) return nullptr;
    }
    CacheRequestRecord* r = g_Cache.freeRequests.head;
    RequestListRemove(&g_Cache.freeRequests, r);
    r->state = REQUEST_TAKEN;
    RequestListAppend(&g_Cache.activeRequests, r);
    return r;
}

CacheBlock* HitLocked(CacheRequestRecord* filed)
{
    CacheBlock* b = filed->block;
    CacheAddReference(b);
    b->lastUse = g_CacheFrame.load(std::memory_order_relaxed);
    CacheMoveToLruHead(b);
    return b;
}

// Files a synchronous request's finished work (lock held) and unlocks; the block, with the
// caller's reference, or null.
CacheBlock* FileSyncRequest(CacheRequestRecord* r)
{
    CacheRequestRecord* filed = FileRequest(r, false);
    CacheBlock* result = nullptr;
    if (filed) {
        result = filed->block;
        if (filed != r) HitLocked(filed);
    }
    CacheUnlock();
    return result;
}

bool SyncWanted(int32_t synchronous)
{
    return synchronous != 0 || g_SyncLoadFrames.load() != 0;
}

} // namespace

// ---- Pump-mode sends --------------------------------------------------------------------
void StreamingSend(MessageQueue* queue, QueueMessage message, bool jam)
{
    if (g_Cache.threads) {
        if (jam) QueueJam(queue, message, QUEUE_BLOCK);
        else QueueSend(queue, message, QUEUE_BLOCK);
        return;
    }
    for (;;) {
        const int32_t sent = jam ? QueueJam(queue, message, QUEUE_NOBLOCK) : QueueSend(queue, message, QUEUE_NOBLOCK);
        if (sent == 0) return;
        int32_t stepped = 0;
        if (queue == &g_Loader.queue) stepped = LoaderStep();
        else if (queue == &g_Decompressor.queue) stepped = DecompressorStep();
        else if (queue == &g_CacheThreadQueue) stepped = CacheThreadStep();
        if (stepped == 0) {
            CacheReport("Streaming: queue full with nothing to run; message dropped");
            return;
        }
    }
}

int32_t LoaderStep()
{
    QueueMessage m = 0;
    if (QueueReceive(&g_Loader.queue, &m, QUEUE_NOBLOCK) != 0) return 0;
    if (m != STREAMING_STOP_MESSAGE) LoaderHandle(reinterpret_cast<LoaderRecord*>(m));
    return 1;
}

int32_t DecompressorStep()
{
    QueueMessage m = 0;
    if (QueueReceive(&g_Decompressor.queue, &m, QUEUE_NOBLOCK) != 0) return 0;
    if (m != STREAMING_STOP_MESSAGE) DecompressorHandle(&g_Decompressor, reinterpret_cast<CacheRequestRecord*>(m));
    return 1;
}

int32_t CacheThreadStep()
{
    QueueMessage m = 0;
    if (QueueReceive(&g_CacheThreadQueue, &m, QUEUE_NOBLOCK) != 0) return 0;
    if (m != STREAMING_STOP_MESSAGE) CacheThreadHandle(m);
    return 1;
}

// ---- Start and stop ---------------------------------------------------------------------
void StartDecompressorThread(DecompressorRecord* record, int32_t id)
{
    record->lastFrame = 0;
    record->inFlight.store(0);
    if (!g_Cache.threads) return;
    ThreadCreate(&record->thread, id, DecompressorThreadEntry, record, nullptr, DECOMPRESSOR_PRIORITY);
    ThreadStart(&record->thread);
}

void StartLoaderThread(LoaderContext* loader, int32_t id)
{
    DrainQueue(&loader->freeRecords);
    for (LoaderRecord& r : loader->records) {
        r = LoaderRecord{};
        QueueSend(&loader->freeRecords, reinterpret_cast<QueueMessage>(&r), QUEUE_NOBLOCK);
    }
    if (!g_Cache.threads) return;
    ThreadCreate(&loader->thread, id, LoaderThreadEntry, loader, nullptr, LOADER_PRIORITY);
    ThreadStart(&loader->thread);
}

void StartCacheThread(int32_t id)
{
    if (!g_Cache.threads) return;
    ThreadCreate(&s_CacheThread, id, CacheThreadEntry, nullptr, nullptr, CACHE_THREAD_PRIORITY);
    ThreadStart(&s_CacheThread);
}

void StartStreaming(const StreamingConfig& config)
{
    if (s_Running) {
        CacheReport("Streaming already started");
        return;
    }
    ReserveConsoleMemory();
    const uint32_t size = config.heapSize < CONSOLE_HEAP_SIZE ? config.heapSize : CONSOLE_HEAP_SIZE;
    void* base = reinterpret_cast<void*>(g_ConsoleMemoryBase);
    // Retry the commit for as long as the player asks; Cancel ends the program.
    while (!CommitMemory(base, size)) {
        if (!ShowSwapFileFull()) std::exit(1);
    }
    memset(base, 0, size);

    MakeQueues();
    DrainQueue(&g_Loader.queue);
    DrainQueue(&g_Decompressor.queue);
    DrainQueue(&s_LoadNowReply);
    DrainQueue(&s_RunNowReply);
    g_Cache.threads = config.threads;
    s_LoaderStopped.store(false);
    HeapInit(&g_Cache.heap, base, size);
    StartDecompressorThread(&g_Decompressor, DECOMPRESSOR_THREAD_ID);
    StartLoaderThread(&g_Loader, LOADER_THREAD_ID);
    if (!CacheSetUp(config.blockCount)) std::exit(1);
    StartCacheThread(CACHE_THREAD_ID);
    s_Running = true;
}

void StopStreaming()
{
    if (!s_Running) return;
    if (g_Cache.threads) {
        struct Stop { MessageQueue* queue; EmulatedThread* thread; const char* name; };
        const Stop stops[] = {
            {&g_Loader.queue, &g_Loader.thread, "loader"},
            {&g_Decompressor.queue, &g_Decompressor.thread, "decompressor"},
            {&g_CacheThreadQueue, &s_CacheThread, "cache"},
        };
        TokenLockTake(&s_LoadNowGate, QUEUE_BLOCK);
        s_LoaderStopped.store(true);
        TokenLockRelease(&s_LoadNowGate);
        for (const Stop& s : stops) {
            QueueSend(s.queue, STREAMING_STOP_MESSAGE, QUEUE_BLOCK);
            if (!ThreadJoin(s.thread, THREAD_JOIN_MS)) CacheReport("Streaming: the %s thread did not stop", s.name);
        }
    }
    s_Running = false;
}

// ---- Queue operations -------------------------------------------------------------------
void LoadAsync(LoaderContext* loader, uint32_t source, uint32_t length, uint8_t* destination,
               MessageQueue* replyQueue, QueueMessage replyMessage)
{
    // The pieces go to the loader in order, up to LOADER_BATCH at a time: a run sent together
    // wakes a sleeping loader once, where piece by piece each would wake it (and, the loader
    // running above the caller's priority, hand it the processor) for one 8 KB copy. Taking a
    // whole run's records first cannot starve the loader: the queue's pieces keep coming back.
    // A zero-length copy is one empty piece, so its reply still comes.
    QueueMessage run[LOADER_BATCH];
    int32_t inRun = 0;
    uint32_t done = 0;
    do {
        const uint32_t piece = length - done < LOADER_PIECE_SIZE ? length - done : LOADER_PIECE_SIZE;
        LoaderRecord* r = TakeLoaderRecord(loader);
        if (!r) break;
        r->source = source + done;
        r->destination = destination + done;
        r->length = piece;
        done += piece;
        const bool last = done >= length;
        r->replyQueue = last ? replyQueue : nullptr;
        r->replyMessage = last ? replyMessage : 0;
        if (!g_Cache.threads) {
            StreamingSend(&loader->queue, reinterpret_cast<QueueMessage>(r), false);
            continue;
        }
        run[inRun++] = reinterpret_cast<QueueMessage>(r);
        if (inRun == LOADER_BATCH || last) {
            QueueSendMany(&loader->queue, run, inRun, QUEUE_BLOCK);
            inRun = 0;
        }
    } while (done < length);
    if (inRun > 0) QueueSendMany(&loader->queue, run, inRun, QUEUE_BLOCK);
}

void CacheLoadNow(LoaderContext* loader, uint32_t source, uint32_t length, uint8_t* destination)
{
    if (!g_Cache.threads) {
        DataCopy(0, source, destination, length);
        return;
    }
    TokenLockTake(&s_LoadNowGate, QUEUE_BLOCK);
    if (s_LoaderStopped.load()) {
        DataCopy(0, source, destination, length);
        TokenLockRelease(&s_LoadNowGate);
        return;
    }
    uint32_t done = 0;
    do {
        const uint32_t piece = length - done < LOADER_PIECE_SIZE ? length - done : LOADER_PIECE_SIZE;
        LoaderRecord* r = TakeLoaderRecord(loader);
        r->source = source + done;
        r->destination = destination + done;
        r->length = piece;
        r->replyQueue = &s_LoadNowReply;
        r->replyMessage = 0;
        done += piece;
        // Ahead of the queued pieces: waits at most for the piece being copied.
        QueueJam(&loader->queue, reinterpret_cast<QueueMessage>(r), QUEUE_BLOCK);
        QueueReceive(&s_LoadNowReply, nullptr, QUEUE_BLOCK);
    } while (done < length);
    TokenLockRelease(&s_LoadNowGate);
}

int32_t RunRoutineNow(DecompressorRecord* decompressor, CacheRequestRecord* request)
{
    TokenLockTake(&s_RunNowGate, QUEUE_BLOCK);
    request->replyQueue = &s_RunNowReply;
    decompressor->inFlight.fetch_add(1);
    QueueJam(&decompressor->queue, reinterpret_cast<QueueMessage>(request), QUEUE_BLOCK);
    QueueReceive(&s_RunNowReply, nullptr, QUEUE_BLOCK);
    TokenLockRelease(&s_RunNowGate);
    return 1;
}

int32_t PostRoutine(DecompressorRecord* decompressor, CacheRequestRecord* request, MessageQueue* replyQueue)
{
    request->replyQueue = replyQueue;
    decompressor->inFlight.fetch_add(1);
    if (QueueSend(&decompressor->queue, reinterpret_cast<QueueMessage>(request), QUEUE_NOBLOCK) != 0) {
        decompressor->inFlight.fetch_sub(1);
        return 0;
    }
    return 1;
}

void WaitDecompressorIdle(DecompressorRecord* decompressor)
{
    if (t_OnDecompressor) return;   // a routine waiting for itself would never return
    if (!g_Cache.threads) {
        while (decompressor->inFlight.load() > 0 && DecompressorStep() != 0) {}
        return;
    }
    while (decompressor->inFlight.load() > 0) {
        ThreadSetPriority(&decompressor->thread, DECOMPRESSOR_PRIORITY);
        plat::Sleep(1);
    }
    ThreadSetPriority(&decompressor->thread, DECOMPRESSOR_PRIORITY);
}

// ---- Requests ---------------------------------------------------------------------------
void SetSyncLoadFrames(int32_t n)
{
    g_SyncLoadFrames.store(n);
}

int32_t GetSyncLoadFrames()
{
    return g_SyncLoadFrames.load();
}

CacheRequestRecord* CacheFinishRequest(CacheRequestRecord* r, bool dropReference)
{
    RequestListRemove(&g_Cache.pendingRequests, r);
    RequestListAppend(&g_Cache.activeRequests, r);
    r->state = REQUEST_TAKEN;
    if (!r->block) {
        CacheFreeRequestRecord(r, &g_Cache.activeRequests);
        return nullptr;
    }
    CacheRequestRecord* e = CacheHashLookup(r->key);
    if (e && e != r) {
        if (e->size >= r->size) {
            // An equal or larger block was filed meanwhile: this one goes at once.
            CacheBlock* b = r->block;
            r->block = nullptr;
            b->refCount = 0;
            b->flags &= ~(CACHE_REFERENCED | CACHE_LOCKED);
            CacheEvictBlock(b);
            CacheFreeRequestRecord(r, &g_Cache.activeRequests);
            return e;
        }
        CacheHashRemove(r->key);
        if (CacheBlock* old = e->block) {
            old->request = nullptr;
            e->block = nullptr;
            if (CacheIsEvictable(old)) CacheEvictBlock(old);
        }
        CacheFreeRequestRecord(e, &g_Cache.activeRequests);
    }
    CacheHashInsert(r->key, r);
    r->block->request = r;
    if (dropReference) CacheDropReference(r->block);
    return r;
}

CacheBlock* CacheRequest(uint32_t key, uint32_t size, uint32_t flags, void* context,
                         PostLoadRoutine routine, const char* name, int32_t synchronous)
{
    (void)name;   // a label for the caller's reading
    flags &= CACHE_REQUEST_FLAGS;
    CacheLock();
    if (CacheRequestRecord* filed = CacheHashLookup(key); filed && filed->size >= size) {
        CacheBlock* b = HitLocked(filed);
        CacheUnlock();
        return b;
    }
    if (CacheIsRejected(key, key)) {
        CacheUnlock();
        return nullptr;
    }
    if (!g_DataImageBase || uint64_t{key} + size > g_DataImageSize) {
        CacheRememberRejected(key, key, "outside the data image");
        CacheUnlock();
        return nullptr;
    }
    const bool sync = SyncWanted(synchronous);
    if (!sync) {
        for (CacheRequestRecord* p = g_Cache.pendingRequests.head; p; p = p->next) {
            if (!p->derived && p->key == key && p->size >= size) {
                CacheUnlock();
                return nullptr;   // on its way
            }
        }
    }
    CacheRequestRecord* r = TakeRequestRecord(flags);
    if (!r) {
        CacheUnlock();
        return nullptr;
    }
    // Raw data that a routine converts is intermediate: heap top, locked.
    const uint32_t blockFlags = routine ? ((flags & 0x1C) | CACHE_LOCKED | CACHE_HEAP_TOP) : flags;
    CacheBlock* b = CacheAllocLocked(size, blockFlags);
    if (!b) {
        CacheFreeRequestRecord(r, &g_Cache.activeRequests);
        CacheUnlock();
        return nullptr;
    }
    r->block = b;
    r->key = key;
    r->size = size;
    r->context = context;
    r->routine = routine;
    r->flags = flags;
    RequestListRemove(&g_Cache.activeRequests, r);
    RequestListAppend(&g_Cache.pendingRequests, r);
    uint8_t* destination = b->data;
    g_Cache.imageLoads += 1;
    if (sync) g_Cache.syncImageLoads += 1;

    if (!sync) {
        r->state |= REQUEST_LOADING;
        if (routine) r->state |= REQUEST_ROUTINE_PENDING | REQUEST_ROUTINE_TO_POST;
        CacheUnlock();
        LoadAsync(&g_Loader, key, size, destination, &g_CacheThreadQueue, reinterpret_cast<QueueMessage>(r));
        return nullptr;
    }
    if (routine) r->state |= REQUEST_ROUTINE_PENDING;
    CacheUnlock();
    CacheLoadNow(&g_Loader, key, size, destination);
    if (routine) RunRoutine(r);
    CacheLock();
    r->state &= ~REQUEST_ROUTINE_PENDING;
    return FileSyncRequest(r);
}

CacheBlock* CacheRequestDerived(uint32_t key, CacheBlock* sourceA, CacheBlock* sourceB, uint32_t flags,
                                void* context, PostLoadRoutine routine, const char* name,
                                int32_t synchronous)
{
    (void)name;
    if (!sourceA || !routine) return nullptr;
    flags &= CACHE_REQUEST_FLAGS;
    CacheLock();
    if (CacheRequestRecord* filed = CacheHashLookup(key)) {
        CacheBlock* b = HitLocked(filed);
        CacheUnlock();
        return b;
    }
    const uint32_t sourceKey = sourceA->request ? sourceA->request->key : key;
    if (CacheIsRejected(key, sourceKey)) {
        CacheUnlock();
        return nullptr;
    }
    for (CacheRequestRecord* p = g_Cache.pendingRequests.head; p; p = p->next) {
        if (p->derived && p->key == key) {
            CacheUnlock();
            return nullptr;
        }
    }
    CacheRequestRecord* r = TakeRequestRecord(flags);
    if (!r) {
        CacheUnlock();
        return nullptr;
    }
    r->key = key;
    r->size = 0;
    r->context = context;
    r->routine = routine;
    r->flags = flags;
    r->block = sourceA;
    r->secondSource = sourceB;
    r->derived = 1;
    CacheAddReference(sourceA);
    if (sourceB) CacheAddReference(sourceB);
    RequestListRemove(&g_Cache.activeRequests, r);
    RequestListAppend(&g_Cache.pendingRequests, r);

    if (SyncWanted(synchronous)) {
        CacheUnlock();
        RunRoutine(r);
        CacheLock();
        return FileSyncRequest(r);
    }
    CacheUnlock();
    if (!PostRoutine(&g_Decompressor, r, &g_CacheThreadQueue)) {
        CacheLock();
        ReleaseSources(r);
        CacheFreeRequestRecord(r, &g_Cache.pendingRequests);
        CacheUnlock();
    }
    return nullptr;
}

// ---- Post-load routine services ---------------------------------------------------------
CacheBlock* CacheAllocOutput(CacheRequestRecord* request, uint32_t size)
{
    CacheLock();
    CacheBlock* b = CacheAllocLocked(size, request->flags);
    CacheUnlock();
    return b;
}

CacheBlock* CacheAllocOutputTop(CacheRequestRecord* request, uint32_t size)
{
    (void)request;
    CacheLock();
    CacheBlock* b = CacheAllocLocked(size, CACHE_HEAP_TOP | CACHE_LOCKED);
    CacheUnlock();
    return b;
}

namespace {

void CommitDerivedLocked(CacheRequestRecord* request, CacheBlock* output)
{
    if (!request->committed) {
        ReleaseSources(request);
    } else if (request->block && request->block != output) {
        CacheDiscardBlock(request->block);
    }
    request->block = output;
    request->committed = 1;
}

void CommitLocked(CacheRequestRecord* request, CacheBlock* output)
{
    if (request->derived) {
        CommitDerivedLocked(request, output);
        return;
    }
    if (request->block && request->block != output) CacheDiscardBlock(request->block);
    request->block = output;
    request->committed = 1;
}

} // namespace

void CacheCommit(CacheRequestRecord* request, CacheBlock* output)
{
    CacheLock();
    CommitLocked(request, output);
    CacheUnlock();
}

void CacheCommitDerived(CacheRequestRecord* request, CacheBlock* output)
{
    CacheLock();
    CommitDerivedLocked(request, output);
    CacheUnlock();
}

void CacheRejectRequest(CacheRequestRecord* request, const char* reason)
{
    CacheLock();
    uint32_t sourceKey = request->key;
    if (request->derived && !request->committed && request->block && request->block->request)
        sourceKey = request->block->request->key;
    CacheRememberRejected(request->key, sourceKey, reason);
    CommitLocked(request, nullptr);
    CacheUnlock();
}
