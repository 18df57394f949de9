// crashguard.cpp -- the per-thread crash guard.
#include "base/crashguard.h"

#include <csignal>
#include <cstddef>

#include <pthread.h>
#include <sys/mman.h>

// Zero-filled, so the report reads an empty name until level loading copies one in.
char g_CrashLevelName[CRASH_LEVEL_NAME_SIZE] = {};

namespace {

constexpr size_t ALT_STACK_SIZE = 128 * 1024;       // the handler's frames, sanitizers included

// Each thread has its own record. It stays zero until RunWithCrashGuard fills it, which keeps name
// null outside any guard.
thread_local CrashGuardRecord t_Guard = {};

void RecordStackBounds(CrashGuardRecord& record)
{
    pthread_attr_t attr;
    // When the attributes cannot be read, the bounds stay zero, but the name is still recorded.
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return;
    }
    void* low = nullptr;
    size_t size = 0;
    size_t guard = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        record.stackLow = reinterpret_cast<uintptr_t>(low);
        record.stackTop = record.stackLow + size;
    }
    if (pthread_attr_getguardsize(&attr, &guard) == 0) {
        record.guardSize = guard;
    }
    pthread_attr_destroy(&attr);
}

} // namespace

const CrashGuardRecord& CurrentCrashGuard() { return t_Guard; }

void RunWithCrashGuard(const char* name, void (*entry)(void*), void* arg)
{
    // Puts back the outer guard and signal stack however the body leaves.
    struct GuardScope {
        // This copy is taken when scope is built, before t_Guard is overwritten. A nested guard
        // therefore puts back the enclosing body's record when it ends.
        CrashGuardRecord outer = t_Guard;
        stack_t previous = {};
        void* memory = MAP_FAILED;
        bool ownStack = false;
        ~GuardScope()
        {
            if (ownStack) {
                // The previous signal stack is put back before the mapping is freed, so the
                // handler never points at unmapped memory.
                sigaltstack(&previous, nullptr);
            }
            if (memory != MAP_FAILED) {
                munmap(memory, ALT_STACK_SIZE);
            }
            t_Guard = outer;
        }
    } scope;

    CrashGuardRecord record = {};
    record.name = name;
    RecordStackBounds(record);
    t_Guard = record;

    // The handler needs a stack of its own to report a stack overflow.
    scope.memory = mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (scope.memory != MAP_FAILED) {
        stack_t ours = {};
        ours.ss_sp = scope.memory;
        ours.ss_size = ALT_STACK_SIZE;
        scope.ownStack = sigaltstack(&ours, &scope.previous) == 0;
    }

    // If the mapping failed, the body still runs, just without an alternate stack.
    entry(arg);
}
