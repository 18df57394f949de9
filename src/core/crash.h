// crash.h -- the crash report: the fault handler, the per-thread crash guard and errorlog.txt.
#pragma once

// Captures, once and first thing in main, what the fault handler must not compute later, and
// installs the handlers.
void InstallCrashHandler();

// Runs entry(arg) as the body of the named thread ("main thread", "game thread", "cache thread",
// ...): records the name and stack bounds and installs the thread's alternate signal stack.
void RunWithCrashGuard(const char* name, void (*entry)(void*), void* arg);
