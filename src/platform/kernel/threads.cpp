// threads.cpp -- host threads created suspended behind a start gate, with best-effort priorities.
#include "platform/kernel/kernel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace plat {

struct Thread {
    ThreadEntry entry = nullptr;
    void* arg = nullptr;
    uint64_t id = 0;
    pthread_t handle{};
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;          // the start gate is open
    bool ended = false;             // the entry has returned
    bool joined = false;            // the host thread has been reaped
    ThreadPriority priority = ThreadPriority::Normal;
    pid_t tid = 0;                  // known once the host thread runs
    Thread* next = nullptr;         // every record stays reachable until the process ends
};

namespace {

std::atomic<Thread*> g_AllThreads{nullptr};
std::atomic<uint64_t> g_NextThreadId{1};

thread_local Thread* t_CurrentThread = nullptr;
// Priority last asked for by a thread this layer did not create (the main thread, test threads).
thread_local ThreadPriority t_ForeignPriority = ThreadPriority::Normal;

// Nice offsets from the process's own nice value, lowest priority first. Raising above the
// process's value needs privilege; without it the host refuses and the thread keeps its value.
constexpr int NICE_OFFSET[] = {19, 10, 5, 0, -5, -10, -15};

int BaseNice()
{
    static const int base = getpriority(PRIO_PROCESS, 0);
    return base;
}

void ApplyPriority(pid_t tid, ThreadPriority priority)
{
    int nice = BaseNice() + NICE_OFFSET[static_cast<int>(priority)];
    if (nice < -20)
        nice = -20;
    if (nice > 19)
        nice = 19;
    // EPERM / EACCES when raising without privilege: best effort, ignored.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

void* ThreadTrampoline(void* param)
{
    Thread* thread = static_cast<Thread*>(param);
    t_CurrentThread = thread;
    {
        std::unique_lock<std::mutex> hold(thread->lock);
        thread->tid = gettid();
        ApplyPriority(thread->tid, thread->priority);
        thread->changed.wait(hold, [thread] { return thread->released; });
    }
    thread->entry(thread->arg);
    {
        std::lock_guard<std::mutex> hold(thread->lock);
        thread->ended = true;
    }
    thread->changed.notify_all();
    return nullptr;
}

} // namespace

Thread* ThreadCreateSuspended(ThreadEntry entry, void* arg)
{
    if (!entry)
        return nullptr;
    Thread* thread = new (std::nothrow) Thread;
    if (!thread)
        return nullptr;
    thread->entry = entry;
    thread->arg = arg;
    thread->id = g_NextThreadId.fetch_add(1);
    BaseNice();
    if (pthread_create(&thread->handle, nullptr, ThreadTrampoline, thread) != 0) {
        delete thread;
        return nullptr;
    }
    Thread* head = g_AllThreads.load();
    do {
        thread->next = head;
    } while (!g_AllThreads.compare_exchange_weak(head, thread));
    return thread;
}

void ThreadResume(Thread* thread)
{
    if (!thread)
        return;
    {
        std::lock_guard<std::mutex> hold(thread->lock);
        thread->released = true;
    }
    thread->changed.notify_all();
}

void ThreadSetPriority(Thread* thread, ThreadPriority priority)
{
    if (!thread)
        thread = t_CurrentThread;
    if (!thread) {
        t_ForeignPriority = priority;
        ApplyPriority(gettid(), priority);
        return;
    }
    std::lock_guard<std::mutex> hold(thread->lock);
    thread->priority = priority;
    if (thread->tid != 0 && !thread->ended)
        ApplyPriority(thread->tid, priority);
}

ThreadPriority ThreadGetPriority(Thread* thread)
{
    if (!thread)
        thread = t_CurrentThread;
    if (!thread)
        return t_ForeignPriority;
    std::lock_guard<std::mutex> hold(thread->lock);
    return thread->priority;
}

bool ThreadJoin(Thread* thread, uint32_t timeoutMs)
{
    if (!thread || thread == t_CurrentThread)
        return false;
    std::unique_lock<std::mutex> hold(thread->lock);
    auto ended = [thread] { return thread->ended; };
    if (timeoutMs == WAIT_INFINITE)
        thread->changed.wait(hold, ended);
    else if (!thread->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), ended))
        return false;
    if (thread->joined)
        return true;
    thread->joined = true;
    hold.unlock();
    pthread_join(thread->handle, nullptr);
    return true;
}

uint64_t ThreadGetId(const Thread* thread)
{
    return thread ? thread->id : 0;
}

} // namespace plat
