// crash.h -- the crash report: the fault handler and errorlog.txt.
#pragma once

#include <cstdint>

#include "base/crashguard.h"   // the guard the report reads: thread names, stacks, level name

// Captures, once and first thing in main, what the fault handler must not compute later, and
// installs the handlers.
void InstallCrashHandler();

// The report file; by default "errorlog.txt" in the program's folder. Call after
// InstallCrashHandler to write elsewhere (tests). Paths that do not fit are refused.
inline constexpr int32_t CRASH_PATH_SIZE = 4096;
bool SetCrashReportPath(const char* path);
