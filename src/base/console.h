// console.h -- the console's system services on this host: threads, message queues and the two
// lock forms built on them, emulated memory, console time and the controller service stubs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat { struct Thread; class CriticalSection; }

// A queue message is pointer-sized so that it may carry any pointer.
using QueueMessage = uintptr_t;

// ---- Threads ----------------------------------------------------------------------------
struct HostThread {
    plat::Thread* handle = nullptr;   // null when the host could not create the thread
    uint64_t id = 0;
    uint32_t started = 0;
};

struct EmulatedThread {
    HostThread* host = nullptr;       // set by ThreadCreate
};

using ConsoleThreadEntry = void (*)(void* arg);

// Creates the thread suspended; returns 0, or -1 when the host refused (the record is still made).
int32_t ThreadCreate(EmulatedThread* thread, int32_t id, ConsoleThreadEntry entry, void* arg,
                     void* stack, int32_t priority);
void ThreadStart(EmulatedThread* thread);                   // null = calling thread
void ThreadSetPriority(EmulatedThread* thread, int32_t priority);
// Waits for the thread's entry to return; true when it did within the bound.
bool ThreadJoin(EmulatedThread* thread, uint32_t timeoutMs);

// ---- Message queues ---------------------------------------------------------------------
struct HostQueue;

struct MessageQueue {
    HostQueue* host = nullptr;        // set by QueueCreate
};

inline constexpr int32_t QUEUE_NOBLOCK = 0;
inline constexpr int32_t QUEUE_BLOCK = 1;

int32_t QueueCreate(MessageQueue* queue, QueueMessage* slots, int32_t count);
int32_t QueueSend(MessageQueue* queue, QueueMessage message, int32_t block);
int32_t QueueJam(MessageQueue* queue, QueueMessage message, int32_t block);
int32_t QueueReceive(MessageQueue* queue, QueueMessage* out, int32_t block);
int32_t QueueCount(MessageQueue* queue);
// Sends count messages in order, as count sends would, but wakes a sleeping receiver once per
// run of messages stored together instead of once per message. With block, waits while the
// queue is full; returns how many were sent (count unless the queue filled without block), or
// -1 for a queue that was never made.
int32_t QueueSendMany(MessageQueue* queue, const QueueMessage* messages, int32_t count,
                      int32_t block);
// Receives up to max messages in order, as that many receives would, under one taking of the
// queue's guard. With block, waits for the first; returns how many were taken (0 when none was
// waiting without block), or -1 for a queue that was never made.
int32_t QueueReceiveMany(MessageQueue* queue, QueueMessage* out, int32_t max, int32_t block);
// QueueReceiveMany with block, for a receiver whose messages come in runs a little apart: an
// empty queue is watched for up to watchUs microseconds before the receiver sleeps, so a run
// sent meanwhile is taken without a wake (and costs its sender none).
int32_t QueueReceiveManyWatching(MessageQueue* queue, QueueMessage* out, int32_t max,
                                 uint32_t watchUs);
// Waits up to timeoutMs for a message; 0 with the message, -1 when none came.
int32_t QueueReceiveTimeout(MessageQueue* queue, QueueMessage* out, uint32_t timeoutMs);

// Lock, token form: a one-slot queue holding one token; take = receive, release = send.
int32_t TokenLockCreate(MessageQueue* queue, QueueMessage* slot);
int32_t TokenLockTake(MessageQueue* queue, int32_t block);
void TokenLockRelease(MessageQueue* queue);

// Lock, empty form: a one-slot queue that starts empty; take = send, release = receive.
int32_t EmptyLockCreate(MessageQueue* queue, QueueMessage* slot);
int32_t EmptyLockTake(MessageQueue* queue, int32_t block);
void EmptyLockRelease(MessageQueue* queue);

// ---- Emulated memory --------------------------------------------------------------------
inline constexpr uint32_t CONSOLE_MEMORY_SIZE = 0x600000;
inline constexpr uint32_t CONSOLE_HEAP_SIZE = CONSOLE_MEMORY_SIZE - 4096;   // 6,287,360

extern uintptr_t g_ConsoleMemoryBase;   // 0x10000000 until the reservation lands higher

uint32_t GetMemorySize();
// Reserves the console heap at g_ConsoleMemoryBase, raising the base by 1 MB per try; never
// released. Stops the program with a clear message before passing 4 GB. Second call: no-op.
void ReserveConsoleMemory();
// The step rule behind it: reserves size bytes at the first of base, base + 1 MB, ... that is
// free, and returns that address; 0 when none fits below 4 GB (nothing is then reserved).
uintptr_t ReserveMemoryFrom(uintptr_t base, size_t size);
void* CommitMemory(void* address, size_t size);

// ---- Console time -----------------------------------------------------------------------
uint64_t ConsoleTimeCounter();          // host milliseconds x 45,641

// ---- Controller services ----------------------------------------------------------------
int32_t QueryPadsPresent(MessageQueue* queue, uint8_t* pattern, void* status);
int32_t MotorInitStub(MessageQueue* queue, void* status, int32_t controller);
int32_t MotorControlStub(void* status, int32_t controller);
