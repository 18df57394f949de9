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

// One asynchronous copy as the caller asked for it.
struct CopyOrder {
    uint32_t source;
    uint32_t length;
    uint8_t* destination;
    MessageQueue* replyQueue;
    QueueMessage replyMessage;
};

// Pieces left of a copy after done bytes: at least one, so that a zero-length copy is one empty
// piece and its reply still comes.
int32_t PiecesLeft(const CopyOrder& order, uint32_t done)
{
    const uint32_t left = order.length - done;
    return left == 0 ? 1 : static_cast<int32_t>((left + LOADER_PIECE_SIZE - 1) / LOADER_PIECE_SIZE);
}

// Fills a record with the copy's next piece; returns the bytes done after it. Only the last
// piece replies.
uint32_t FillPiece(LoaderRecord* r, const CopyOrder& order, uint32_t done)
{
    const uint32_t left = order.length - done;
    const uint32_t piece = left < LOADER_PIECE_SIZE ? left : LOADER_PIECE_SIZE;
    r->source = order.source + done;
    r->destination = order.destination + done;
    r->length = piece;
    done += piece;
    const bool last = done >= order.length;
    r->replyQueue = last ? order.replyQueue : nullptr;
    r->replyMessage = last ? order.replyMessage : 0;
    return done;
}

// Takes count free records, as many at a time as have come back (threads only). Fewer only
// for a free list that was never made.
int32_t TakeLoaderRecords(LoaderContext* loader, QueueMessage* out, int32_t count)
{
    int32_t taken = 0;
    while (taken < count) {
        const int32_t got = QueueReceiveMany(&loader->freeRecords, out + taken, count - taken, QUEUE_BLOCK);
        if (got < 0) break;
        taken += got;
    }
    for (int32_t i = 0; i < taken; ++i) reinterpret_cast<LoaderRecord*>(out[i])->state = 1;
    return taken;
}

// Pump mode: each piece goes as its record is taken, the loader pumped while none is free.
void LoadAsyncPumped(LoaderContext* loader, const CopyOrder& order)
{
    uint32_t done = 0;
    do {
        LoaderRecord* r = TakeLoaderRecord(loader);
        if (!r) return;
        done = FillPiece(r, order, done);
        StreamingSend(&loader->queue, reinterpret_cast<QueueMessage>(r), false);
    } while (done < order.length);
}

void LoaderHandle(LoaderRecord* r)
{
    DataCopy(0, r->source, r->destination, r->length);
    if (r->replyQueue) StreamingSend(r->replyQueue, r->replyMessage, false);
    r->state = 0;
    QueueSend(&g_Loader.freeRecords, reinterpret_cast<QueueMessage>(r), QUEUE_NOBLOCK);
}

// What the loader holds back while more pieces wait for it: its replies to the cache thread, in
// runs of LOADER_BATCH, so that a run of loads wakes the cache thread once per run rather than
// once per load while the loads still come in as the copying goes on; and the records of the
// pieces it has copied, which go back to the free list together. Both go out before the loader
// sleeps, so no reply or record waits on a loader with nothing to do.
struct HeldReturns {
    QueueMessage replies[LOADER_BATCH];
    int32_t replyCount = 0;
    QueueMessage records[LOADER_BATCH];
    int32_t recordCount = 0;
};

void SendHeldReplies(HeldReturns& held)
{
    if (held.replyCount == 0) return;
    QueueSendMany(&g_CacheThreadQueue, held.replies, held.replyCount, QUEUE_BLOCK);
    held.replyCount = 0;
}

void ReturnHeldRecords(HeldReturns& held)
{
    if (held.recordCount == 0) return;
    QueueSendMany(&g_Loader.freeRecords, held.records, held.recordCount, QUEUE_NOBLOCK);
    held.recordCount = 0;
}

void SendHeldReturns(HeldReturns& held)
{
    ReturnHeldRecords(held);
    SendHeldReplies(held);
}

bool HoldsReturns(const HeldReturns& held)
{
    return held.replyCount != 0 || held.recordCount != 0;
}

// Copies a piece whose reply goes to the cache thread, holding the reply and the record.
void LoaderHandleHeld(LoaderRecord* r, HeldReturns& held)
{
    DataCopy(0, r->source, r->destination, r->length);
    if (r->replyQueue) {
        held.replies[held.replyCount++] = r->replyMessage;
        if (held.replyCount == LOADER_BATCH) SendHeldReplies(held);
    }
    r->state = 0;
    if (held.recordCount == LOADER_BATCH) ReturnHeldRecords(held);
    held.records[held.recordCount++] = reinterpret_cast<QueueMessage>(r);
}

// Sends a piece on its way: a synchronous piece's caller waits for it, so its reply goes at
// once; the replies and records of the other pieces are held.
void LoaderDispatch(LoaderContext* loader, LoaderRecord* r, HeldReturns& held)
{
    if (r->replyQueue == &s_LoadNowReply) {
        LoaderHandle(r);
        loader->jammedPieces.fetch_sub(1);
    } else if (r->replyQueue && r->replyQueue != &g_CacheThreadQueue) {
        LoaderHandle(r);
    } else {
        LoaderHandleHeld(r, held);
    }
}

// The loader takes up to a run of pieces at a time, so the game thread's sends and its takes
// meet on the queue once per run instead of once per piece. A synchronous piece jammed in front
// of the queue while the loader holds a run still waits only for the piece being copied: the
// loader looks for one before each piece of the run it holds. A jammed piece found there is at
// the queue's front, since the caller counts it only once it is in (and jams one at a time).
void LoaderThreadMain(void* arg)
{
    LoaderContext* loader = static_cast<LoaderContext*>(arg);
    HeldReturns held;
    for (;;) {
        QueueMessage run[LOADER_BATCH];
        int32_t count = HoldsReturns(held) ? QueueReceiveMany(&loader->queue, run, LOADER_BATCH, QUEUE_NOBLOCK) : 0;
        if (count == 0) {
            SendHeldReturns(held);
            count = QueueReceiveMany(&loader->queue, run, LOADER_BATCH, QUEUE_BLOCK);
        }
        if (count < 0) return;
        for (int32_t i = 0; i < count; ++i) {
            QueueMessage jammed = 0;
            if (i > 0 && loader->jammedPieces.load() > 0 && QueueReceive(&loader->queue, &jammed, QUEUE_NOBLOCK) == 0)
                LoaderDispatch(loader, reinterpret_cast<LoaderRecord*>(jammed), held);
            if (run[i] == STREAMING_STOP_MESSAGE) {
                SendHeldReturns(held);
                return;
            }
            LoaderDispatch(loader, reinterpret_cast<LoaderRecord*>(run[i]), held);
        }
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

// Posts a loaded request's routine to the decompressor (lock not held). When the decompressor's
// queue is full the load is dropped; the caller's next request starts over.
void PostLoadedRoutine(CacheRequestRecord* r)
{
    if (PostRoutine(&g_Decompressor, r, &g_CacheThreadQueue)) return;
    CacheLock();
    RequestListRemove(&g_Cache.pendingRequests, r);
    RequestListAppend(&g_Cache.activeRequests, r);
    if (r->block) CacheDiscardBlock(r->block);
    CacheFreeRequestRecord(r, &g_Cache.activeRequests);
    CacheUnlock();
}

// Handles a run of the cache thread's messages in their order. Finished requests that follow
// one another are filed under one taking of the lock: a run of loads costs the lock (and any
// wait for it behind the game thread) once rather than once per load.
void CacheThreadHandleRun(const QueueMessage* messages, int32_t count)
{
    bool locked = false;
    for (int32_t i = 0; i < count; ++i) {
        const QueueMessage m = messages[i];
        if (m == 0 || m == 1) {
            if (locked) CacheUnlock();
            locked = false;
            CacheHandleFrameSetRelease(static_cast<int32_t>(m));
            continue;
        }
        if (!locked) CacheLock();
        locked = true;
        CacheRequestRecord* r = reinterpret_cast<CacheRequestRecord*>(m);
        r->state &= ~REQUEST_LOADING;
        if (r->state & REQUEST_ROUTINE_TO_POST) {
            r->state &= ~REQUEST_ROUTINE_TO_POST;
            CacheUnlock();
            locked = false;
            PostLoadedRoutine(r);
            continue;
        }
        r->state &= ~REQUEST_ROUTINE_PENDING;
        // The asynchronous caller holds no reference yet; it takes one when it asks again.
        FileRequest(r, true);
    }
    if (locked) CacheUnlock();
}

// While the loader streams, its runs of replies come some tens of microseconds apart. A cache
// thread asleep between them would cost the loader a wake per run (a system call that takes it
// 10-15 us on some hosts) and hold each run back by the thread's wake-up; so after a run the
// thread watches its queue this long before it sleeps.
constexpr uint32_t CACHE_THREAD_WATCH_US = 60;

void CacheThreadMain(void*)
{
    for (;;) {
        QueueMessage run[LOADER_BATCH];
        const int32_t count =
            QueueReceiveManyWatching(&g_CacheThreadQueue, run, LOADER_BATCH, CACHE_THREAD_WATCH_US);
        int32_t handled = 0;
        while (handled < count && run[handled] != STREAMING_STOP_MESSAGE) ++handled;
        CacheThreadHandleRun(run, handled);
        if (handled < count || count < 0) return;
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
    if (m != STREAMING_STOP_MESSAGE) CacheThreadHandleRun(&m, 1);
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
    loader->jammedPieces.store(0);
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
    const CopyOrder order{source, length, destination, replyQueue, replyMessage};
    if (!g_Cache.threads) {
        LoadAsyncPumped(loader, order);
        return;
    }
    // The pieces go to the loader in order, up to LOADER_BATCH at a time: a run sent together
    // wakes a sleeping loader once, where piece by piece each would wake it (and, the loader
    // running above the caller's priority, hand it the processor) for one 8 KB copy. A run's
    // records are taken together too. Taking a whole run's records first cannot starve the
    // loader: the queue's pieces keep coming back.
    uint32_t done = 0;
    do {
        QueueMessage run[LOADER_BATCH];
        const int32_t left = PiecesLeft(order, done);
        const int32_t wanted = left < LOADER_BATCH ? left : LOADER_BATCH;
        const int32_t taken = TakeLoaderRecords(loader, run, wanted);
        for (int32_t i = 0; i < taken; ++i) done = FillPiece(reinterpret_cast<LoaderRecord*>(run[i]), order, done);
        QueueSendMany(&loader->queue, run, taken, QUEUE_BLOCK);
        if (taken < wanted) return;
    } while (done < length);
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
        // Ahead of the queued pieces: waits at most for the piece being copied. Counted once it
        // is in, so the loader, finding the count up, finds the piece in front of its queue.
        QueueJam(&loader->queue, reinterpret_cast<QueueMessage>(r), QUEUE_BLOCK);
        loader->jammedPieces.fetch_add(1);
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
