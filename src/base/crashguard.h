// crashguard.h -- the per-thread crash guard: each guarded thread's name and stack bounds, the
// alternate signal stack the crash report is written on, and the level name the report prints.
// Any thread of the program runs its body under the guard; the crash report reads it.
#pragma once

#include <cstdint>

// The guard's record of the running thread. Static TLS of the program itself, so the fault
// handler reads it without allocating.
struct CrashGuardRecord {
    const char* name;     // null outside any guard
    uintptr_t stackLow;
    uintptr_t stackTop;
    uintptr_t guardSize;
};

// Runs entry(arg) as the body of the named thread ("main thread", "game thread", "cache thread",
// ...): records the name and stack bounds and installs the thread's alternate signal stack.
void RunWithCrashGuard(const char* name, void (*entry)(void*), void* arg);

// The running thread's record; all zero outside any guard.
const CrashGuardRecord& CurrentCrashGuard();

// The current level's name as the crash report prints it. Level loading copies at most 63 bytes
// of the name here; empty until a level is loaded.
inline constexpr int32_t CRASH_LEVEL_NAME_SIZE = 64;
extern char g_CrashLevelName[CRASH_LEVEL_NAME_SIZE];
