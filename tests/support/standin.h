// standin.h -- a test-only call log: a test's seam notes its name, argument and calling thread
// here, so that the test can see what the code under test asked of it.
#pragma once

#include <cstdint>

// Records one call (the newest 256 are kept; every call is counted).
void StandInNote(const char* name, int32_t argument);
// Calls noted under name since the last clear.
int32_t StandInCount(const char* name);
// The argument of the newest call noted under name, or def when there is none.
int32_t StandInLastArgument(const char* name, int32_t def);
// Whether every call noted under name came from the calling thread.
bool StandInAllOnThisThread(const char* name);
void StandInClear();
