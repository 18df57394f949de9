// rt_diag.cpp -- the engine's settings section, its log file, and the shared-memory mirror.
//
// The mirror is one named block per name and process: the first instance of a process that
// attaches makes (or, when its maker has ended, takes over) the block and is its only writer;
// later instances share the view. The block is readable and writable by this user only, and
// what an outside monitor writes into it (the requested object id, the list selector) is
// range-checked before use. The process that made a block removes its name when it ends.
#include "net/rt_diag.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>

#include "base/bytes.h"
#include "net/rt_engine.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/sharedmem.h"
#include "platform/profile/profile.h"

// There is one per mirror name in the process. users counts the instances attached, and writer is
// the single instance that fills the block.
struct RtMirrorBlock {
    plat::SharedBlock block;
    int32_t users = 0;             // instances of this process attached
    RtEngine* writer = nullptr;    // the one instance that writes, or none
};

namespace {

// Guards the map, every block's users and writer fields, and g_MirrorCleanupSet.
std::mutex g_MirrorLock;
// Kept until the process ends (the names are removed at its exit, after static destructors).
std::map<std::string, RtMirrorBlock*>& Mirrors()
{
    // The map is made with new and never deleted, so no destructor runs on it and
    // RemoveClaimedMirrors can still walk it at exit.
    static auto* mirrors = new std::map<std::string, RtMirrorBlock*>();
    return *mirrors;
}
bool g_MirrorCleanupSet = false;

void RemoveClaimedMirrors()
{
    std::lock_guard<std::mutex> hold(g_MirrorLock);
    for (auto& [name, mirror] : Mirrors()) {
        // Only names whose claim this process holds are removed; blocks made by other processes
        // keep their names.
        if (mirror->block.maker) {
            plat::SharedBlockRemove(name);
        }
    }
}

int32_t ReadInt(const std::string& path, const char* key, int32_t fallback)
{
    char text[32] = {};
    plat::ProfileReadString(path, RT_PROFILE_SECTION, key, "", text, sizeof text);
    // An absent key yields the empty default and so the fallback. Other text goes through strtol,
    // so "12abc" reads as 12 and text with no leading digits reads as 0.
    if (text[0] == '\0') {
        return fallback;
    }
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

constexpr const char* BANNER[] = {
    "                                \n", "--------------------------------\n", "|                               \n",
    "| RTLINK Engine Log File         \n", "|                               \n", "--------------------------------\n\n",
};

void Banner(RtEngine* engine)
{
    // The banner is written both when a log opens and when it closes.
    for (const char* line : BANNER) {
        rt_Log(engine, "%s", line);
    }
}

void Put32(uint8_t* mirror, int32_t at, int32_t value)
{
    PutI32(mirror + at, value);
}

// Fills the name table from the configuration file (the writer only).
void LoadNames(RtEngine* engine, uint8_t* mirror)
{
    // Every slot is cleared first, so entries the file does not fill read as zero.
    for (int32_t i = 0; i < RT_MIRROR_NAME_ENTRIES; ++i) {
        std::memset(mirror + RT_MIRROR_NAMES + i * RT_MIRROR_NAME_ENTRY, 0, RT_MIRROR_NAME_ENTRY);
    }
    const std::string path = plat::ResolvePath(engine->diag.shmConfigPath);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        rt_Log(engine, "Could not open shared memory configuration file: %s\n", engine->diag.shmConfigPath.c_str());
        return;
    }
    // The table is small; a larger file is read only as far as the table could need.
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The string is cut to the bytes actually read, so a short file is not padded with zeros.
    text.resize(static_cast<size_t>(in.gcount()));
    RtNameEntry entries[RT_MIRROR_NAME_ENTRIES];
    int32_t extra = 0;
    const int32_t count = rt_ParseNameTable(text, entries, &extra);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* at = mirror + RT_MIRROR_NAMES + i * RT_MIRROR_NAME_ENTRY;
        // Each entry holds a 4-byte number followed by the name at offset 4.
        PutI32(at, entries[i].number);
        std::memcpy(at + 4, entries[i].name, RT_MIRROR_NAME_SIZE);
    }
    if (extra > 0) {
        rt_Log(engine, "Shared memory configuration file %s: %d lines past the %d entries ignored\n",
               engine->diag.shmConfigPath.c_str(), extra, RT_MIRROR_NAME_ENTRIES);
    }
}

// Makes this instance the writer when the process holds (or can take) the maker's claim and no
// other instance of it writes.
bool TakeWriter(RtEngine* engine, RtMirrorBlock* m)
{
    // An instance already writing returns at once, so the name table is loaded only when an
    // instance becomes writer, not on every update.
    if (m->writer == engine) {
        return true;
    }
    if (m->writer != nullptr) {
        return false;
    }
    // hadClaim is taken before claiming, so the takeover message is logged only when the claim is
    // newly gained on a block this process did not make.
    const bool hadClaim = m->block.maker;
    if (!plat::SharedBlockClaim(m->block)) {
        return false;
    }
    if (!hadClaim && !m->block.made) {
        rt_Log(engine, "Shared memory %s taken over from an ended process\n", m->block.name.c_str());
    }
    m->writer = engine;
    LoadNames(engine, m->block.data);
    return true;
}

} // namespace

// ---- Settings ------------------------------------------------------------------------------------

void rt_ReadSettings(RtEngine* engine, char* phrase, int32_t phraseSize)
{
    RtDiagState& d = engine->diag;
    RtSettings& s = d.settings;
    // Resetting first keeps values from an earlier read from surviving a key that is now absent.
    s = RtSettings{};
    const std::string& path = d.profilePath;
    s.enableLog = ReadInt(path, "EnableLog", 0);
    plat::ProfileReadString(path, RT_PROFILE_SECTION, "RtlinkPath", ".\\", s.path, sizeof s.path);
    plat::ProfileReadString(path, RT_PROFILE_SECTION, "LogFile", "RT_Log.txt", s.logFile, sizeof s.logFile);
    s.debugNetwork = ReadInt(path, "DebugNetwork", 0) != 0;
    s.debugObject = ReadInt(path, "DebugObject", 0) != 0;
    s.debugFilter = ReadInt(path, "DebugFilter", 0) != 0;
    s.debugChild = ReadInt(path, "DebugChild", 0) != 0;
    s.debugMaster = ReadInt(path, "DebugMaster", 0) != 0;
    // The pass phrase falls back to g_RtPassPhrase when the key is absent, and is skipped when
    // there is no buffer.
    if (phrase != nullptr && phraseSize > 0) {
        plat::ProfileReadString(path, RT_PROFILE_SECTION, "PassPhrase", g_RtPassPhrase, phrase,
                                static_cast<size_t>(phraseSize));
    }
}

// ---- Log file ------------------------------------------------------------------------------------

int32_t rt_OpenLog(RtEngine* engine, const char* path)
{
    // Any open log is closed first, which writes its closing banner.
    rt_CloseLog(engine);
    std::FILE* file = std::fopen(plat::ResolvePath(path).c_str(), "w");
    if (file == nullptr) {
        // errno is saved and restored so rt_LogError sees the failed fopen's errno even if the
        // console write changes it.
        const int error = errno;
        rt_Console("open of logfile %s failed, errno %d\n", path, error);
        errno = error;
        rt_LogError(engine, "logfile open");
        return -1;
    }
    {
        // logFile is set under logLock because rt_WriteLogFile reads it under the same lock.
        std::lock_guard<std::mutex> hold(engine->diag.logLock);
        engine->diag.logFile = file;
    }
    Banner(engine);
    return 1;
}

void rt_CloseLog(RtEngine* engine)
{
    // Returns when no log is open, so closing twice writes no second banner.
    if (engine->diag.logFile == nullptr) {
        return;
    }
    // The banner is written before the file is closed so that it can still reach the file.
    Banner(engine);
    std::lock_guard<std::mutex> hold(engine->diag.logLock);
    std::fclose(engine->diag.logFile);
    engine->diag.logFile = nullptr;
}

void rt_WriteLogFile(RtEngine* engine, const char* text)
{
    std::lock_guard<std::mutex> hold(engine->diag.logLock);
    if (engine->diag.logFile != nullptr) {
        std::fputs(text, engine->diag.logFile);
        std::fflush(engine->diag.logFile);
    }
}

// ---- Name table ----------------------------------------------------------------------------------

int32_t rt_ParseNameTable(std::string_view text, RtNameEntry* out, int32_t* extra)
{
    int32_t count = 0;
    int32_t more = 0;
    size_t at = 0;
    // Example: "  12\tEngine extra" gives number 12 and name "Engine"; "-7 x" gives -7; "5" gives
    // 5 with an empty name. Names are cut to RT_MIRROR_NAME_SIZE-1 bytes, and the zeroed entry
    // ends them.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        // at moves past the newline; a last line without one ends the loop.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // "%d\t%s": a number, blanks, then a name that ends at the next blank.
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        bool negative = false;
        if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
            negative = line[i] == '-';
            ++i;
        }
        const size_t digits = i;
        int64_t number = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            // Clamping stops overflow: "99999999999" becomes 2147483647, or -2147483647 with a
            // leading '-'.
            number = std::min<int64_t>(number * 10 + (line[i] - '0'), INT32_MAX);
            ++i;
        }
        if (i == digits) {
            continue;   // no number: not an entry
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        size_t nameEnd = i;
        while (nameEnd < line.size() && line[nameEnd] != ' ' && line[nameEnd] != '\t') {
            ++nameEnd;
        }
        // Only lines that carry a number count toward extra.
        if (count >= RT_MIRROR_NAME_ENTRIES) {
            ++more;
            continue;
        }
        RtNameEntry& e = out[count++];
        e = RtNameEntry{};
        e.number = static_cast<int32_t>(negative ? -number : number);
        const size_t length = std::min<size_t>(nameEnd - i, RT_MIRROR_NAME_SIZE - 1);
        std::memcpy(e.name, line.data() + i, length);
    }
    if (extra != nullptr) {
        *extra = more;
    }
    return count;
}

// ---- Mirror --------------------------------------------------------------------------------------

int32_t rt_MirrorAttach(RtEngine* engine)
{
    RtDiagState& d = engine->diag;
    std::lock_guard<std::mutex> hold(g_MirrorLock);
    // The exit cleanup is registered once, by the first attach, under the lock.
    if (!g_MirrorCleanupSet) {
        std::atexit(RemoveClaimedMirrors);
        g_MirrorCleanupSet = true;
    }
    // operator[] inserts a null slot for a new name. Both failure paths erase it so a later attach
    // tries again.
    RtMirrorBlock*& m = Mirrors()[d.mirrorName];
    if (m == nullptr) {
        RtMirrorBlock* made = new (std::nothrow) RtMirrorBlock{};
        if (made == nullptr) {
            Mirrors().erase(d.mirrorName);
            return -1;
        }
        if (plat::SharedBlockOpen(d.mirrorName, RT_MIRROR_SIZE, made->block) == plat::SharedOpen::Failed) {
            rt_Log(engine, "Could not map shared memory %s; the engine goes on without it\n", d.mirrorName.c_str());
            delete made;
            Mirrors().erase(d.mirrorName);
            return -1;
        }
        m = made;
    }
    ++m->users;
    uint8_t* bytes = m->block.data;
    // The shared instance counter in the block rises on each attach, while users counts this
    // process only.
    Put32(bytes, RT_MIRROR_INSTANCES, ReadI32(bytes + RT_MIRROR_INSTANCES) + 1);
    d.mirror = m;
    // mirrorOwner is true only for the instance that became writer; the others attach as readers.
    d.mirrorOwner = TakeWriter(engine, m);
    return 1;
}

void rt_MirrorDetach(RtEngine* engine)
{
    RtDiagState& d = engine->diag;
    std::lock_guard<std::mutex> hold(g_MirrorLock);
    if (d.mirror == nullptr) {
        return;
    }
    // The view stays until the process ends; another instance of it may write from now on.
    --d.mirror->users;
    // Freeing the writer slot lets the next rt_MirrorUpdate of another attached instance take it
    // over.
    if (d.mirror->writer == engine) {
        d.mirror->writer = nullptr;
    }
    d.mirror = nullptr;
    d.mirrorOwner = false;
}

uint8_t* rt_MirrorBytes(RtEngine* engine)
{
    return engine->diag.mirror != nullptr ? engine->diag.mirror->block.data : nullptr;
}

void rt_MirrorUpdate(RtEngine* engine)
{
    RtDiagState& d = engine->diag;
    std::lock_guard<std::mutex> hold(g_MirrorLock);
    if (d.mirror == nullptr) {
        return;
    }
    // Each update retries TakeWriter, so a reader becomes writer once the previous writer has
    // detached; readers return without touching the block.
    d.mirrorOwner = TakeWriter(engine, d.mirror);
    if (!d.mirrorOwner) {
        return;
    }
    uint8_t* m = d.mirror->block.data;
    m[RT_MIRROR_STATE] = static_cast<uint8_t>(engine->state);
    Put32(m, RT_MIRROR_LATENCY, rt_GetLatency(engine));
    Put32(m, RT_MIRROR_DRIFT, engine->clock.netDrift);

    // The links area runs from RT_MIRROR_LINKS to RT_MIRROR_LATENCY. It holds the peer address,
    // cut to RT_MIRROR_PEER_SIZE, followed by four sums.
    std::memset(m + RT_MIRROR_LINKS, 0, RT_MIRROR_LATENCY - RT_MIRROR_LINKS);
    std::memcpy(m + RT_MIRROR_LINKS, engine->client.serverAddress,
                std::min<size_t>(sizeof engine->client.serverAddress, RT_MIRROR_PEER_SIZE));
    int32_t sums[4] = {};
    for (const RtLink* link : {&engine->client.control, &engine->client.update}) {
        RtsMetrics metrics;
        // A link with no socket id, or whose metrics call fails, adds nothing.
        if (link->socketId > 0 && rts_GetMetrics(engine, link->socketId, &metrics) == 1) {
            sums[0] += metrics.sends;
            sums[1] += metrics.sendBytes;
            sums[2] += metrics.receives;
            sums[3] += metrics.receiveBytes;
        }
    }
    for (int32_t i = 0; i < 4; ++i) {
        Put32(m, RT_MIRROR_LINKS + RT_MIRROR_PEER_SIZE + 4 * i, sums[i]);
    }

    RtObjectCounts counts;
    obj_CountObjects(engine, &counts);
    // The order is fixed by the block layout and differs between owned and notOwned classes, so a
    // reader must follow it exactly.
    const int32_t values[] = {counts.total,
                              counts.owned[RT_CLASS_DATA],    counts.owned[RT_CLASS_REAL],
                              counts.owned[RT_CLASS_EVENT],   counts.owned[RT_CLASS_TEXT],
                              counts.notOwned[RT_CLASS_REAL], counts.notOwned[RT_CLASS_EVENT],
                              counts.notOwned[RT_CLASS_TEXT], counts.notOwned[RT_CLASS_DATA]};
    for (size_t i = 0; i < std::size(values); ++i) {
        Put32(m, RT_MIRROR_COUNTS + static_cast<int32_t>(4 * i), values[i]);
    }

    // The list is cleared on every update, so entries from an earlier selector never remain.
    std::memset(m + RT_MIRROR_OBJECTS, 0, RT_MIRROR_FOUND - RT_MIRROR_OBJECTS);
    const uint8_t selector = m[RT_MIRROR_SELECTOR];
    // Only selectors from RT_CLASS_DATA through RT_CLASS_TEXT list anything. At most
    // RT_MIRROR_OBJECTS_MAX objects with nonzero transport are listed, each as an id, its class
    // and the value 1.
    if (selector >= RT_CLASS_DATA && selector <= RT_CLASS_TEXT) {
        int32_t listed = 0;
        for (const RtIdBuff* b = engine->objects.inUse.next; b != nullptr && listed < RT_MIRROR_OBJECTS_MAX;
             b = b->next) {
            const RtObject* o = static_cast<const RtObject*>(b->record);
            if (o->transport != 0 && o->objectClass == selector) {
                uint8_t* entry = m + RT_MIRROR_OBJECTS + listed * RT_MIRROR_OBJECT_ENTRY;
                PutI32(entry, static_cast<int32_t>(o->id));
                entry[4] = o->objectClass;
                entry[5] = 1;
                ++listed;
            }
        }
    }

    // The requested id comes from the monitor and is checked by obj_GetObject. When it is not
    // found, only the record's id field is zeroed and its other bytes are left.
    const int32_t requested = ReadI32(m + RT_MIRROR_REQUEST_ID);
    RtObject* object = nullptr;
    if (requested != 0 && obj_GetObject(engine, requested, &object) == 1) {
        RtObjectImage image;
        obj_ToImage(*object, &image);
        std::memcpy(m + RT_MIRROR_RECORD, image.bytes, RT_OBJECT_IMAGE_SIZE);
        m[RT_MIRROR_FOUND] = 1;
    } else {
        m[RT_MIRROR_FOUND] = 0;
        Put32(m, RT_MIRROR_RECORD + RT_OBJ_ID, 0);
    }
}
