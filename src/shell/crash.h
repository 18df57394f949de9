// crash.h -- the crash report: the fault handler, the per-thread crash guard and errorlog.txt.
#pragma once

#include <cstdint>

// Captures, once and first thing in main, what the fault handler must not compute later, and
// installs the handlers.
void InstallCrashHandler();

// Runs entry(arg) as the body of the named thread ("main thread", "game thread", "cache thread",
// ...): records the name and stack bounds and installs the thread's alternate signal stack.
void RunWithCrashGuard(const char* name, void (*entry)(void*), void* arg);

// The current level's name as the crash report prints it. Level loading copies at most 63 bytes
// of the name here; empty until a level is loaded.
inline constexpr int32_t CRASH_LEVEL_NAME_SIZE = 64;
extern char g_CrashLevelName[CRASH_LEVEL_NAME_SIZE];

// The report file; by default "errorlog.txt" in the program's folder. Call after
// InstallCrashHandler to write elsewhere (tests). Paths that do not fit are refused.
inline constexpr int32_t CRASH_PATH_SIZE = 4096;
bool SetCrashReportPath(const char* path);
