// standin.cpp -- the test-only call log of seams.
#include "support/standin.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int32_t STANDIN_NOTES = 256;
constexpr int32_t STANDIN_NAMES = 256;

// One noted call: the thread is stored as a hash of its id, used only to compare calls for
// equality.
struct StandInCall {
    const char* name;   // a string literal of the caller
    int32_t argument;
    size_t thread;
};

std::mutex s_Lock;
StandInCall s_Calls[STANDIN_NOTES];
// The ring holds s_Count notes starting at s_Start and wrapping at STANDIN_NOTES, oldest first.
int32_t s_Count = 0;
int32_t s_Start = 0;

// Counts by name since the last clear: a running game thread can push a name's older calls out
// of the ring of notes before a test reads how often it was called.
struct StandInTally {
    const char* name;
    int32_t count;
};
// At most STANDIN_NAMES distinct names are tallied; a name first seen after that is still put in
// the ring, but StandInCount reports 0 for it.
StandInTally s_Tallies[STANDIN_NAMES];
int32_t s_TallyCount = 0;

StandInTally* FindTally(const char* name)
{
    for (int32_t i = 0; i < s_TallyCount; ++i) {
        // Names match by their text, not their address, so equal literals from different callers
        // share one tally.
        if (std::strcmp(s_Tallies[i].name, name) == 0) {
            return &s_Tallies[i];
        }
    }
    return nullptr;
}

size_t ThisThread() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

template <typename Visit>
void ForEachNamed(const char* name, Visit visit)
{
    for (int32_t i = 0; i < s_Count; ++i) {
        const StandInCall& call = s_Calls[(s_Start + i) % STANDIN_NOTES];
        if (std::strcmp(call.name, name) == 0) {
            visit(call);
        }
    }
}

} // namespace

void StandInNote(const char* name, int32_t argument)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    const StandInCall call = {name, argument, ThisThread()};
    if (StandInTally* tally = FindTally(name)) {
        tally->count += 1;
    } else if (s_TallyCount < STANDIN_NAMES) {
        s_Tallies[s_TallyCount++] = {name, 1};
    }
    // Once the ring is full, the newest call overwrites the oldest. For example, with 256 notes
    // and s_Start at 0, call 257 goes into slot 0 and s_Start becomes 1.
    if (s_Count < STANDIN_NOTES) {
        s_Calls[(s_Start + s_Count) % STANDIN_NOTES] = call;
        s_Count += 1;
    } else {
        s_Calls[s_Start] = call;
        s_Start = (s_Start + 1) % STANDIN_NOTES;
    }
}

int32_t StandInCount(const char* name)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    const StandInTally* tally = FindTally(name);
    return tally ? tally->count : 0;
}

int32_t StandInLastArgument(const char* name, int32_t def)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    int32_t value = def;
    // The visit runs from oldest to newest, so the last value it assigns is the newest call's
    // argument.
    ForEachNamed(name, [&](const StandInCall& call) { value = call.argument; });
    return value;
}

bool StandInAllOnThisThread(const char* name)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    const size_t self = ThisThread();
    bool all = true;
    // This is true when no call was noted under the name.
    ForEachNamed(name, [&](const StandInCall& call) { all = all && call.thread == self; });
    return all;
}

void StandInClear()
{
    std::lock_guard<std::mutex> hold(s_Lock);
    // Stale slots stay in the arrays but are never read, because every reader stops at s_Count and
    // s_TallyCount.
    s_Count = 0;
    s_Start = 0;
    s_TallyCount = 0;
}
