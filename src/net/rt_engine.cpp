// rt_engine.cpp -- making and freeing engine instances, the host's default clocks, and the log
// lines an instance hands to its sink.
#include "net/rt_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/kernel/kernel.h"

namespace {

// Default for both clockMs and localMs: the platform tick cut to 32 bits, so it wraps, and readers
// compare two readings by unsigned subtraction, as LogAllowed does.
uint32_t HostMilliseconds(void*)
{
    return static_cast<uint32_t>(plat::TickMs());
}

// Default wall clock, taken from the local time of the system clock; struct tm's bases are shifted
// so the year is the full year and the month runs 1 to 12, while weekday keeps tm_wday with 0 for
// Sunday.
void HostWallClock(void*, RtWallClock* out)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->weekday = local.tm_wday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
}

// Each line goes to the sink when one is set and is then handed to rt_WriteLogFile as well, so a
// sink adds to the log file rather than replacing it.
void Emit(RtEngine* engine, RtLineKind kind, const char* text)
{
    if (engine->log != nullptr) {
        engine->log(engine->logContext, kind, text);
    }
    rt_WriteLogFile(engine, text);
}

} // namespace

// Answers null when memory runs out. Otherwise each time or transmit hook left null in setup gets
// its default here; the log sink and idle routine stay optional and are tested for null where they
// are called.
RtEngine* rt_NewInstance(const RtInstanceSetup& setup)
{
    RtEngine* engine = new (std::nothrow) RtEngine{};
    if (engine == nullptr) {
        return nullptr;
    }
    // A request outside the limits is cut: 1200 server objects become 1000, -5 client objects
    // become 0. IdInRange later accepts ids from 1 up to the sum of the two.
    engine->clientObjects = std::clamp(setup.clientObjects, 0, RT_MAX_CLIENT_OBJECTS);
    engine->serverObjects = std::clamp(setup.serverObjects, 0, RT_MAX_SERVER_OBJECTS);
    engine->time = setup.time;
    if (engine->time.clockMs == nullptr) {
        engine->time.clockMs = HostMilliseconds;
    }
    if (engine->time.localMs == nullptr) {
        engine->time.localMs = HostMilliseconds;
    }
    if (engine->time.wallClock == nullptr) {
        engine->time.wallClock = HostWallClock;
    }
    engine->transmit = setup.transmit;
    engine->transmitContext = setup.transmitContext;
    // The default carrier takes the instance itself as context, so a transmitContext given without
    // a transmit hook is dropped.
    if (engine->transmit == nullptr) {
        engine->transmit = clt_SocketTransmit;
        engine->transmitContext = engine;
    }
    engine->idle = setup.idle;
    engine->idleContext = setup.idleContext;
    engine->bindAddress = setup.bindAddress;
    engine->udpPortBase = setup.udpPortBase;
    // The default link points into this same record, at its control link.
    engine->client.defaultLink = &engine->client.control;
    engine->log = setup.log;
    engine->logContext = setup.logContext;
    if (setup.profilePath != nullptr) {
        engine->diag.profilePath = setup.profilePath;
    }
    if (setup.mirrorName != nullptr) {
        engine->diag.mirrorName = setup.mirrorName;
    }
    if (setup.shmConfigPath != nullptr) {
        engine->diag.shmConfigPath = setup.shmConfigPath;
    }
    engine->intServer = g_RtDefaultIntServer;
    engine->recovery.sequenceCheck = msg_CheckOverdue;
    engine->recovery.retransmit = clt_ProcessRetransmit;
    // Must run before any OBJ CREATE or REAL UPDATE is packed or read, because those routines take
    // every field offset and width from these tables.
    msg_InitVariableTables(engine);
    return engine;
}

// Null is ignored. Teardown runs in order: the running engine first (only once its state has left
// RT_STATE_NONE), then the log file, the object records, the module, and last the id buffer block;
// delete[] does nothing when idf_DestroyIdFact already set it to null.
void rt_DeleteInstance(RtEngine* engine)
{
    if (engine == nullptr) {
        return;
    }
    if (engine->state != RT_STATE_NONE) {
        rt_DestroyEngine(engine);
    }
    rt_CloseLog(engine);
    if (engine->objects.records != nullptr || engine->objects.strings != nullptr) {
        obj_DestroyObjects(engine);
    }
    rts_DestroyModule(engine);
    delete[] engine->idFactory.buffers;
    delete engine;
}

// Waits call this on each pass; without a host routine each pass sleeps 1 ms so the wait loop does
// not spin.
void rt_Idle(RtEngine* engine)
{
    if (engine->idle != nullptr) {
        engine->idle(engine->idleContext);
    } else {
        plat::Sleep(1);
    }
}

namespace {

// False when the line is one too many of its kind for now; a count line goes out first when the
// kind comes back after a period in which lines were left out.
bool LogAllowed(RtEngine* engine, const char* format)
{
    // Kinds are told apart by the format pointer, not its text: two equal strings at different
    // addresses count separately. An entry is made on first use and never removed, one per
    // distinct format.
    std::vector<RtRepeatCount>& repeats = engine->diag.repeats;
    const uint32_t now = rt_ClockMs(engine);
    auto found = std::find_if(repeats.begin(), repeats.end(), [&](const RtRepeatCount& r) { return r.format == format; });
    if (found == repeats.end()) {
        repeats.push_back(RtRepeatCount{format, now, 0, 0});
        found = repeats.end() - 1;
    }
    RtRepeatCount& r = *found;
    // Unsigned subtraction keeps this right across clock wrap. With since 9000 and now 19500 the
    // difference 10500 ends the period; had 7 lines been left out, the count line reads "7 more
    // lines like ... left out in 10 s".
    if (now - r.since >= RT_LOG_REPEAT_MS) {
        if (r.left > 0) {
            std::string kind(format);
            // Trailing newlines are cut so the quoted format stays on the count line; %.300s keeps
            // the quote inside the 400-byte line.
            while (!kind.empty() && kind.back() == '\n') {
                kind.pop_back();
            }
            char line[RT_LOG_LINE_MAX];
            std::snprintf(line, sizeof line, "%d more lines like \"%.300s\" left out in %u s\n", r.left, kind.c_str(),
                          (now - r.since) / 1000);
            Emit(engine, RtLineKind::Log, line);
        }
        // A new period starts now with nothing counted; the current line then becomes its first.
        r = RtRepeatCount{format, now, 0, 0};
    }
    // With repeatMax 20 the 21st line of a period is refused and added to left, and so is each
    // later one until the period ends.
    if (++r.count > engine->diag.repeatMax) {
        ++r.left;
        return false;
    }
    return true;
}

} // namespace

void rt_Log(RtEngine* engine, const char* format, ...)
{
    // vsnprintf cuts a longer line to RT_LOG_LINE_MAX - 1 characters and always terminates it.
    char line[RT_LOG_LINE_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Emit(engine, RtLineKind::Log, line);
}

bool rt_LogRepeated(RtEngine* engine, const char* format, ...)
{
    // The check comes before formatting, so a refused line costs no formatting and still counts
    // toward the next count line.
    if (!LogAllowed(engine, format)) {
        return false;
    }
    char line[RT_LOG_LINE_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Emit(engine, RtLineKind::Log, line);
    return true;
}

void rt_Trace(RtEngine* engine, const char* format, ...)
{
    static constexpr char PREFIX[] = "-- DEBUG --\t";
    char line[RT_LOG_LINE_MAX];
    // The prefix is copied with its terminating zero, and vsnprintf starts writing on that zero,
    // 12 characters in, so the text follows the tab directly and has 388 bytes left.
    std::memcpy(line, PREFIX, sizeof PREFIX);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + sizeof PREFIX - 1, sizeof line - (sizeof PREFIX - 1), format, args);
    va_end(args);
    Emit(engine, RtLineKind::Trace, line);
}

void rt_LogError(RtEngine* engine, const char* text)
{
    // errno is saved first so nothing done while building the line can change the number reported.
    const int error = errno;
    char line[RT_LOG_LINE_MAX];
    std::snprintf(line, sizeof line, "\n%s: %s\n", text, std::strerror(error));
    Emit(engine, RtLineKind::Error, line);
}

// Tied to no instance and passed to no sink or log file; stdout is flushed on each call so the
// line appears at once.
void rt_Console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
