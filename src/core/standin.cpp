// standin.cpp -- the call log of provisional services.
#include "core/standin.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int32_t STANDIN_NOTES = 256;

// The name pointer itself is stored and later compared by content, so the string must outlive its
// entry in the log.
struct StandInCall {
    const char* name;   // a string literal of the caller
    int32_t argument;
    size_t thread;
};

std::mutex s_Lock;
// A ring of the newest calls: s_Start indexes the oldest entry and s_Count says how many are held,
// at most STANDIN_NOTES.
StandInCall s_Calls[STANDIN_NOTES];
int32_t s_Count = 0;
int32_t s_Start = 0;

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
    // Once the ring is full, the new call overwrites the oldest and s_Start moves past it, so
    // after 300 calls the log holds the last 256.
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
    int32_t n = 0;
    ForEachNamed(name, [&](const StandInCall&) { n += 1; });
    return n;
}

int32_t StandInLastArgument(const char* name, int32_t def)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    int32_t value = def;
    // Calls are visited oldest to newest, so the last assignment is the most recent call's
    // argument; def is returned when the name never appears.
    ForEachNamed(name, [&](const StandInCall& call) { value = call.argument; });
    return value;
}

bool StandInAllOnThisThread(const char* name)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    const size_t self = ThisThread();
    bool all = true;
    // This is also true when no call of that name is logged.
    ForEachNamed(name, [&](const StandInCall& call) { all = all && call.thread == self; });
    return all;
}

void StandInClear()
{
    std::lock_guard<std::mutex> hold(s_Lock);
    s_Count = 0;
    s_Start = 0;
}
