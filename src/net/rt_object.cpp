// rt_object.cpp -- the object table: client ids taken from a free list (freed ids go to its
// end), server ids given by the server, the in-use list newest first, the per-class setters,
// cursors, child and directed lists, the string pool and the per-tick class lists.
#include "net/rt_object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/bytes.h"
#include "net/rt_engine.h"

namespace {

// Every object-table operation in this file reaches the table through this accessor, so the table
// lives inside the engine instance and nothing here is global apart from the spare record of
// obj_GetObject.
RtObjectModule& Module(RtEngine* engine)
{
    return engine->objects;
}

// Highest valid id: client ids come first, server ids follow. With 100 client and 50 server
// objects the limit is 150.
int32_t Limit(const RtEngine* engine)
{
    return engine->objects.clientCount + engine->objects.serverCount;
}

// The id is taken as int64 so a uint32 id above the int32 range is rejected rather than wrapping
// negative. A table that was never created or was destroyed makes every id out of range.
bool InRange(const RtEngine* engine, int64_t id)
{
    return engine->objects.records != nullptr && id >= 1 && id <= Limit(engine);
}

bool InUse(const RtObject& object)
{
    return (object.flags & RT_OBJ_FLAG_IN_USE) != 0;
}

// 33 out of range, 37 not in use, else 1 with the record.
int32_t Lookup(RtEngine* engine, int64_t id, RtObject** out)
{
    if (!InRange(engine, id)) {
        return RT_ERR_ID_INVALID;
    }
    RtObject* object = &engine->objects.records[id];
    if (!InUse(*object)) {
        return RT_ERR_NOT_IN_USE;
    }
    *out = object;
    return 1;
}

// Resets the per-object timing and ownership state and the class-specific counters. It runs only
// after objectClass is set, because the switch picks which union member to clear. The local time
// is cut to 16 bits: a local time of 70000 is stored as 4464. Any class outside DATA, REAL and
// EVENT is set up as TEXT, and its string pairs are cleared without releasing any buffer.
void ClassSetUp(RtEngine* engine, RtObject* object)
{
    const uint16_t now = static_cast<uint16_t>(rt_LocalTime(engine));
    object->lastUpdate = now;
    object->drTime = now;
    object->app = nullptr;
    object->parentId = 0;
    object->owned = 0;
    object->updateApplied = false;
    object->updateAppliedAt = 0;
    RtClassData& c = object->cls;
    switch (object->objectClass) {
    case RT_CLASS_DATA:
        c.data.size = 0;
        c.data.directedCount = 0;
        break;
    case RT_CLASS_REAL:
        c.real.gpCode = 0;
        c.real.childCount = 0;
        c.real.directedCount = 0;
        std::fill(std::begin(c.real.children), std::end(c.real.children), 0u);
        break;
    case RT_CLASS_EVENT:
        c.event.timeout = RT_EVENT_TIMEOUT_NEW;
        c.event.gpCode = 0;
        c.event.affectedCount = 0;
        break;
    default:
        c.text.nonEmpty = 0;
        c.text.writeIndex = 0;
        c.text.readIndex = 0;
        c.text.directedCount = 0;
        std::fill(std::begin(c.text.pairs), std::end(c.text.pairs), RtTextPair{});
        break;
    }
}

// Shared start-up for both creation paths. flags becomes exactly the in-use bit, so named,
// restricted, dead-reckoning and other bits from an earlier use of the record are dropped.
// transport 0 leaves the object inactive until obj_SetTransport is called.
void Start(RtEngine* engine, RtObject* object, int32_t id, int32_t objectClass, int32_t type)
{
    object->transport = 0;
    object->flags = RT_OBJ_FLAG_IN_USE;
    object->objectClass = static_cast<uint8_t>(objectClass);
    object->type = static_cast<uint8_t>(type);
    object->id = static_cast<uint32_t>(id);
    ClassSetUp(engine, object);
}

// The next in-use object after the cursor that the test accepts; 0 and null at the end, after
// which the cursor starts from the front again.
template <typename Test>
int32_t Walk(RtEngine* engine, RtCursor which, bool first, RtObject** out, Test test)
{
    // Each iteration family keeps its own cursor in m.cursors, so walks of different families can
    // interleave. A walk of one family restarted by first=true resets only that family's cursor.
    RtObjectModule& m = Module(engine);
    RtIdBuff*& cursor = m.cursors[which];
    // A null cursor, set when a walk ran off the end, makes the next call start from the in-use
    // list head, the same as a first call.
    if (first || cursor == nullptr) {
        cursor = &m.inUse;
    }
    // The search starts after the cursor, so the cursor always names the last object returned, or
    // the head sentinel. obj_DeleteObject relies on this when it moves a cursor back to the
    // previous buffer.
    for (RtIdBuff* b = cursor->next; b != nullptr; b = b->next) {
        RtObject* object = static_cast<RtObject*>(b->record);
        if (object != nullptr && test(*object)) {
            cursor = b;
            if (out != nullptr) {
                *out = object;
            }
            return static_cast<int32_t>(object->id);
        }
    }
    // After the end is reached, the next Next call restarts at the front instead of reporting the
    // end again.
    cursor = nullptr;
    if (out != nullptr) {
        *out = nullptr;
    }
    return 0;
}

// Active means a non-zero transport. The class test keeps the four class families disjoint.
auto ActiveOf(uint8_t objectClass)
{
    return [objectClass](const RtObject& o) { return o.transport != 0 && o.objectClass == objectClass; };
}

bool Inactive(const RtObject& o)
{
    return o.transport == 0;
}

// Finds where a class keeps its directed ids and their count. EVENT has no byte count, so *count
// is null and the caller must write affectedCount instead. Every class outside DATA, REAL and TEXT
// lands on the EVENT list.
uint32_t* DirectedList(RtObject* o, uint8_t** count)
{
    switch (o->objectClass) {
    case RT_CLASS_DATA:
        *count = &o->cls.data.directedCount;
        return o->cls.data.directed;
    case RT_CLASS_REAL:
        *count = &o->cls.real.directedCount;
        return o->cls.real.directed;
    case RT_CLASS_TEXT:
        *count = &o->cls.text.directedCount;
        return o->cls.text.directed;
    default:
        *count = nullptr;
        return o->cls.event.directed;
    }
}

} // namespace

// ---- Module ----------------------------------------------------------------------------------------

bool obj_IsClientId(const RtEngine* engine, int64_t id)
{
    // Client ids are 1 .. clientCount. With 100 client objects, id 100 is a client id and id 101
    // is not.
    return id >= 1 && id <= engine->objects.clientCount;
}

bool obj_IsServerId(const RtEngine* engine, int64_t id)
{
    // Server ids follow the client range: with 100 client and 50 server objects they are 101 ..
    // 150. Id 0 and negatives fail both tests.
    return id > engine->objects.clientCount && id <= Limit(engine);
}

int32_t obj_CreateObjects(RtEngine* engine, int32_t clientCount, int32_t serverCount, int32_t strings)
{
    RtObjectModule& m = Module(engine);
    rt_Log(engine, "\nCreating RT Object Module...\n");
    // A second create on a live table changes nothing and reports RT_ERR_ALREADY_DONE, so a table
    // is never leaked by being replaced.
    if (m.records != nullptr) {
        return RT_ERR_ALREADY_DONE;
    }
    if (clientCount > RT_OBJ_MAX_CLIENT) {
        rt_Console("number of client objects exceeds maximum\n");
        clientCount = RT_OBJ_MAX_CLIENT;
    }
    if (serverCount > RT_OBJ_MAX_SERVER) {
        rt_Console("number of server objects exceeds maximum\n");
        serverCount = RT_OBJ_MAX_SERVER;
    }
    if (strings > RT_OBJ_MAX_STRINGS) {
        rt_Console("number of string objects exceeds maximum\n");
        strings = RT_OBJ_MAX_STRINGS;
    }
    // Requests above the maxima are cut to the maxima, and negative requests become 0, so total
    // never goes negative and the array below always has at least the spare record 0.
    clientCount = std::max(clientCount, 0);
    serverCount = std::max(serverCount, 0);
    const int32_t total = clientCount + serverCount;
    // total + 1 records, because ids start at 1 and record 0 is the spare returned for bad ids.
    // The value-initialising () zeroes every record, so flags start with the in-use bit clear.
    RtObject* records = new (std::nothrow) RtObject[total + 1]();
    if (records == nullptr) {
        return -1;
    }
    m.records = records;
    m.clientCount = clientCount;
    m.serverCount = serverCount;
    m.freeIds = RtIdBuff{};
    m.inUse = RtIdBuff{};
    for (RtIdBuff*& cursor : m.cursors) {
        cursor = nullptr;
    }
    RtIdBuff* lastFree = &m.freeIds;
    // Every id, client or server, gets its id buffer now. Only client ids are chained onto the
    // free list, in ascending order, so obj_NewObject hands them out from 1 upward on a fresh
    // table. Server buffers stay off both lists until obj_NewObjectWithId links them.
    for (int32_t id = 1; id <= total; ++id) {
        RtIdBuff* buffer = nullptr;
        if (idf_GetIdBuff(engine, &records[id], &buffer) != 1) {
            // A failure part way through tears the whole module down, and the caller gets -1 with
            // no half-built table left.
            obj_DestroyObjects(engine);
            return -1;
        }
        buffer->id = id;
        records[id].id = static_cast<uint32_t>(id);
        records[id].idBuff = buffer;
        if (id <= clientCount) {
            idf_InsertAfter(lastFree, buffer);   // ascending
            lastFree = buffer;
        }
    }
    // Each class list reserves room for every object. obj_RebuildClassLists then fills the lists
    // without ever growing them, so pointers into them stay put while a tick uses them.
    for (std::vector<RtClassEntry>& list : m.classLists.lists) {
        list.clear();
        list.reserve(static_cast<size_t>(total));
    }
    m.classLists.total = 0;
    rt_Log(engine, "Allocated space for %d client-owned and %d server-owned objects.\n", clientCount,
           serverCount);
    if (obj_AllocateStrings(engine, strings) != 1) {
        obj_DestroyObjects(engine);
        return -1;
    }
    rt_Log(engine, "Allocated space for %d client-owned strings.\n", strings);
    return 1;
}

int32_t obj_AllocateStrings(RtEngine* engine, int32_t count)
{
    RtObjectModule& m = Module(engine);
    count = std::clamp(count, 0, RT_OBJ_MAX_STRINGS);
    // At least one buffer is allocated even for a count of 0, so m.strings is non-null after
    // success and obj_DestroyObjects counts the pool as allocated. stringCount still records 0,
    // and the free list is then empty.
    RtStringBuf* strings = new (std::nothrow) RtStringBuf[count > 0 ? count : 1]();
    if (strings == nullptr) {
        return -1;
    }
    m.strings = strings;
    m.stringCount = count;
    m.freeStrings = RtStringBuf{};
    RtStringBuf* last = &m.freeStrings;
    // Builds the free list in array order as a doubly linked chain hung from the freeStrings
    // sentinel. obj_GetString takes from its front and obj_ReleaseString appends at its end.
    for (int32_t i = 0; i < count; ++i) {
        last->next = &strings[i];
        strings[i].prev = last;
        last = &strings[i];
    }
    return 1;
}

int32_t obj_AbandonObjects(RtEngine* engine)
{
    RtObjectModule& m = Module(engine);
    if (m.records == nullptr) {
        return 1;
    }
    // Always removes the current head, so the loop ends only when the in-use list is empty.
    while (m.inUse.next != nullptr) {
        const int32_t id = m.inUse.next->id;
        rt_Log(engine, "Object %d abandoned\n", id);
        RtObject* object = &m.records[id];
        // Text objects hold string-pool buffers through their pairs. These go back to the pool
        // first, because the deletion below leaves record contents alone and the buffers would
        // otherwise never return to the pool.
        if (object->objectClass == RT_CLASS_TEXT) {
            for (RtTextPair& pair : object->cls.text.pairs) {
                if (pair.buffer != nullptr) {
                    obj_ReleaseString(engine, pair.buffer);
                }
                pair = RtTextPair{};
            }
        }
        if (obj_DeleteObject(engine, id) != 1) {
            // If the delete refused the head, unlinking it directly still shortens the list.
            idf_Unlink(m.inUse.next);   // never loop on a record that will not leave the list
        }
    }
    return 1;
}

int32_t obj_DestroyObjects(RtEngine* engine)
{
    RtObjectModule& m = Module(engine);
    rt_Log(engine, "\nDestroy RT Object Module...\n");
    if (m.records != nullptr) {
        // Abandoning first empties the in-use list. Each id buffer is then unlinked from whatever
        // list still holds it, such as the free list, before it is freed.
        obj_AbandonObjects(engine);
        const int32_t total = Limit(engine);
        int32_t released = 0;
        for (int32_t id = 1; id <= total; ++id) {
            RtIdBuff* buffer = m.records[id].idBuff;
            if (buffer != nullptr) {
                idf_Unlink(buffer);
                released += idf_FreeIdBuff(engine, buffer) == 1 ? 1 : 0;
            }
        }
        rt_Log(engine, "ReleaseObjects...Deallocated %d of %d objects\n", released, total);
        delete[] m.records;
        m.records = nullptr;
        m.freeIds = RtIdBuff{};
        m.inUse = RtIdBuff{};
        for (RtIdBuff*& cursor : m.cursors) {
            cursor = nullptr;
        }
    }
    int32_t result = 1;
    // Releasing the strings a second time reports -1. The counts below are still reset, so a later
    // obj_CreateObjects starts from a zero-sized table.
    if (m.strings == nullptr) {
        rt_Trace(engine, "OBJ: ReleaseStrings... strings already de-allocated.\n");
        result = -1;
    } else {
        rt_Log(engine, "ReleaseStrings...Deallocated %d of %d strings\n", m.stringCount, m.stringCount);
        delete[] m.strings;
        m.strings = nullptr;
        m.stringCount = 0;
        m.freeStrings = RtStringBuf{};
    }
    m.clientCount = 0;
    m.serverCount = 0;
    return result;
}

// ---- Creation and lookup -------------------------------------------------------------------------

int32_t obj_NewObject(RtEngine* engine, int32_t* idOut, int32_t objectClass, int32_t type)
{
    RtObjectModule& m = Module(engine);
    if (engine->debugObject) {
        rt_Trace(engine, "OBJ: NewObject of class %d and type %d\n", objectClass, type);
    }
    // Only classes 1 .. 4 (DATA, REAL, EVENT, TEXT) can be created, and the check comes before an
    // id is taken, so a bad class uses up no id.
    if (objectClass < RT_CLASS_DATA || objectClass > RT_CLASS_TEXT) {
        return RT_ERR_CLASS_INVALID;
    }
    int32_t id = 0;
    // Ids come only from the client free list. Server ids are never handed out here, and an
    // exhausted pool reports RT_IDF_NO_FREE_IDS.
    if (m.records == nullptr || idf_GetFreeId(&m.freeIds, &m.inUse, &id) != 1) {
        rt_LogError(engine, "-- ERROR -- \tOBJ New Object... no free id");
        return RT_IDF_NO_FREE_IDS;
    }
    RtObject* object = &m.records[id];
    Start(engine, object, id, objectClass, type);
    // The name is cleared here and not in Start, so obj_NewObjectWithId leaves a server object's
    // name as it was.
    std::memset(object->name, 0, sizeof object->name);
    if (idOut != nullptr) {
        *idOut = id;
    }
    if (engine->debugObject) {
        rt_Trace(engine, "OBJ: + assigned id %d\n", id);
    }
    return 1;
}

int32_t obj_NewObjectWithId(RtEngine* engine, int32_t id, int32_t objectClass, int32_t type)
{
    if (engine->debugObject) {
        rt_Trace(engine, "OBJ: NewObjectWithId id %d class %d, type %d\n", id, objectClass, type);
    }
    // Only the server's own range: a client id made here would sit on two lists at once.
    if (!obj_IsServerId(engine, id) || engine->objects.records == nullptr) {
        return RT_ERR_ID_INVALID;
    }
    if (objectClass < RT_CLASS_DATA || objectClass > RT_CLASS_TEXT) {
        return RT_ERR_CLASS_INVALID;
    }
    RtObject* object = &engine->objects.records[id];
    if (InUse(*object)) {
        return RT_ERR_ALREADY_DONE;   // linking it again would corrupt the in-use list
    }
    Start(engine, object, id, objectClass, type);
    // Linked right after the head sentinel, so the newest object is the first one every walk
    // meets.
    idf_InsertAfter(&engine->objects.inUse, object->idBuff);
    return 1;
}

int32_t obj_DeleteObject(RtEngine* engine, int32_t id)
{
    if (engine->debugObject) {
        rt_Trace(engine, "OBJ: DeleteObject id %d\n", id);
    }
    // Deletion works on any class and does not need the object to be inactive first.
    if (!InRange(engine, id)) {
        return RT_ERR_ID_INVALID;
    }
    RtObjectModule& m = Module(engine);
    RtObject* object = &m.records[id];
    if (!InUse(*object)) {
        if (engine->debugObject) {
            rt_Trace(engine, "OBJ: + object %d not in use\n", id);
        }
        return RT_ERR_NOT_IN_USE;
    }
    // A cursor resting on the record moves back so the walk goes on from its neighbour.
    for (RtIdBuff*& cursor : m.cursors) {
        if (cursor == object->idBuff) {
            cursor = object->idBuff->prev;
        }
    }
    // Client ids go back to the free list for reuse by obj_NewObject. Server ids are dropped from
    // the lists, and only obj_NewObjectWithId can bring them back.
    if (obj_IsClientId(engine, id)) {
        idf_ReleaseId(&m.freeIds, object->idBuff);
    } else {
        idf_ForgetId(object->idBuff);
    }
    // The record keeps its contents until the id is used again; only "in use" goes, so a second
    // delete finds it free and touches no list.
    object->flags = static_cast<uint16_t>(object->flags & ~RT_OBJ_FLAG_IN_USE);
    return 1;
}

int32_t obj_GetObject(RtEngine* engine, int32_t id, RtObject** out)
{
    if (!InRange(engine, id)) {
        // Record 0 is the spare: a caller that ignores the result reads an empty object.
        static thread_local RtObject noTable;
        // With no table at all, a per-thread static record stands in for record 0. Either way the
        // spare is zeroed on every bad call, so writes through it by one caller do not show up for
        // the next.
        RtObject* spare = engine->objects.records != nullptr ? &engine->objects.records[0] : &noTable;
        *spare = RtObject{};
        *out = spare;
        return RT_ERR_ID_INVALID;
    }
    RtObject* object = &engine->objects.records[id];
    *out = object;
    // Unlike Lookup, a record that is in range but not in use is still handed out, together with
    // RT_ERR_NOT_IN_USE.
    return InUse(*object) ? 1 : RT_ERR_NOT_IN_USE;
}

int32_t obj_CheckObject(RtEngine* engine, int32_t id)
{
    RtObject* object = nullptr;
    const int32_t found = Lookup(engine, id, &object);
    if (found != 1) {
        return found;
    }
    // Both outcomes are status codes, not 1. Callers such as obj_SetDirectedList compare against
    // RT_ERR_ACTIVE to require a live, transported object.
    return object->transport == 0 ? RT_ERR_NOT_ACTIVE : RT_ERR_ACTIVE;
}

// ---- Setters and getters ---------------------------------------------------------------------------

int32_t obj_GetClass(RtEngine* engine, int32_t id, int32_t* out)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found == 1) {
        *out = o->objectClass;
    }
    return found;
}

int32_t obj_SetUniqueId(RtEngine* engine, int32_t id, uint32_t unique)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found == 1) {
        o->uniqueId = unique;
    }
    return found;
}

int32_t obj_SetName(RtEngine* engine, int32_t id, const char* name)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found == 1) {
        std::memset(o->name, 0, sizeof o->name);
        // At most RT_NAME_SIZE bytes are copied from name, and a longer name is cut. The clear
        // before the copy keeps the name zero-padded and the named flag tells readers a name is
        // set.
        std::memcpy(o->name, name, strnlen(name, RT_NAME_SIZE));
        o->flags |= RT_OBJ_FLAG_NAMED;
    }
    return found;
}

int32_t obj_SetParent(RtEngine* engine, int32_t id, uint32_t parent)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    // TEXT objects have no parent. Any other class takes any parent value, because the parent id
    // is not looked up.
    if (o->objectClass == RT_CLASS_TEXT) {
        return RT_ERR_CLASS_INVALID;
    }
    o->parentId = parent;
    return 1;
}

int32_t obj_SetFlag08(RtEngine* engine, int32_t id, bool on)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found == 1) {
        // Sets or clears only the RT_OBJ_FLAG_SERVER bit and leaves the other flags as they are.
        o->flags = static_cast<uint16_t>(on ? (o->flags | RT_OBJ_FLAG_SERVER) : (o->flags & ~RT_OBJ_FLAG_SERVER));
    }
    return found;
}

int32_t obj_SetRestricted(RtEngine* engine, int32_t id, bool on)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found == 1) {
        o->flags = static_cast<uint16_t>(on ? (o->flags | RT_OBJ_FLAG_RESTRICTED)
                                            : (o->flags & ~RT_OBJ_FLAG_RESTRICTED));
    }
    return found;
}

int32_t obj_SetTransport(RtEngine* engine, int32_t id, int32_t transport)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found == 1) {
        if (engine->debugObject) {
            rt_Trace(engine, "OBJ: Set Object Transport -- \n");
        }
        // A non-zero transport makes the object active for the class walks and for
        // obj_CheckObject. 0 moves it to the inactive family. The value is kept as one byte.
        o->transport = static_cast<uint8_t>(transport);
    }
    return found;
}

int32_t obj_SetDRMethod(RtEngine* engine, int32_t id, int32_t method)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    // Custom dead reckoning cannot be combined with position, velocity or gp dead reckoning. The
    // check runs before the class check, so a conflicting request on a DATA object reports the
    // conflict.
    if ((method & RT_OBJ_DR_CUSTOM) && (method & (RT_OBJ_DR_POSITION | RT_OBJ_DR_VELOCITY | RT_OBJ_DR_GP))) {
        return RT_ERR_DR_CONFLICT;
    }
    if (o->objectClass == RT_CLASS_DATA || o->objectClass == RT_CLASS_TEXT) {
        return RT_ERR_CLASS_INVALID;
    }
    uint16_t bits = static_cast<uint16_t>(method & RT_OBJ_DR_BITS);
    if (bits & RT_OBJ_DR_VELOCITY) {
        bits |= RT_OBJ_DR_POSITION;   // a moving velocity is useless without a moving position
    }
    // Only the dead-reckoning bits are replaced. A method of VELOCITY alone stores VELOCITY |
    // POSITION.
    o->flags = static_cast<uint16_t>((o->flags & ~RT_OBJ_DR_BITS) | bits);
    return 1;
}

int32_t obj_SetTimes(RtEngine* engine, int32_t id, uint16_t time, bool both)
{
    // Only a range check: the times of a record that is not in use can be set too, and they last
    // until Start overwrites them.
    if (!InRange(engine, id)) {
        return RT_ERR_ID_INVALID;
    }
    RtObject& o = engine->objects.records[id];
    o.lastUpdate = time;
    if (both) {
        o.drTime = time;
    }
    return 1;
}

int32_t obj_GetUniqueId(RtEngine* engine, int32_t id, uint32_t* out)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    // The unique id is handed out only once the object has a transport. An in-use but inactive
    // object reports RT_ERR_NOT_ACTIVE.
    if (o->transport == 0) {
        return RT_ERR_NOT_ACTIVE;
    }
    *out = o->uniqueId;
    return 1;
}

bool obj_IsRestricted(RtEngine* engine, int32_t id)
{
    // Neither test checks the in-use bit, so a deleted record still answers from its leftover
    // flags and owned byte.
    return InRange(engine, id) && (engine->objects.records[id].flags & RT_OBJ_FLAG_RESTRICTED) != 0;
}

bool obj_IsOwned(RtEngine* engine, int32_t id)
{
    return InRange(engine, id) && engine->objects.records[id].owned != 0;
}

int32_t obj_GetDataPointers(RtEngine* engine, int32_t id, uint8_t** size, uint8_t** payload)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    if (o->objectClass != RT_CLASS_DATA) {
        return RT_ERR_CLASS_INVALID;
    }
    if (engine->debugObject) {
        rt_Trace(engine, "OBJ: get data pointers\n");
    }
    *size = &o->cls.data.size;
    *payload = o->cls.data.payload;
    return 1;
}

int32_t obj_DataUpdate(RtEngine* engine, int32_t id, int32_t size, const uint8_t* payload)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    if (o->objectClass != RT_CLASS_DATA) {
        return RT_ERR_CLASS_INVALID;
    }
    if (size < 0 || size > RT_DATA_PAYLOAD_MAX) {
        return RT_ERR_PARAMETER;   // the payload area holds 220 bytes
    }
    if (engine->debugObject) {
        rt_Trace(engine, "OBJ: obj_DataUpdate\n");
    }
    o->cls.data.size = static_cast<uint8_t>(size);
    // When the caller hands back the object's own payload, only the size changes. Otherwise
    // memmove copies the bytes, which also copes with a source that overlaps the payload.
    if (payload == o->cls.data.payload) {
        if (engine->debugObject) {
            rt_Trace(engine, "OBJ: + local copy of object already updated\n");
        }
    } else {
        if (engine->debugObject) {
            rt_Trace(engine, "OBJ: + copying object data\n");
        }
        if (size > 0) {
            std::memmove(o->cls.data.payload, payload, static_cast<size_t>(size));
        }
    }
    return 1;
}

int32_t obj_SetRealVariables(RtEngine* engine, int32_t id, const float* location, const float* velocity,
                             const float* acceleration, int32_t gpCode, const uint8_t* gpData,
                             const uint8_t* gpRates, uint32_t appearance, uint32_t ivalSelect)
{
    // ivalSelect chooses fields: 0x01 appearance, 0x02 location, 0x04 velocity, 0x08 acceleration,
    // 0x10 gp code, 0x20 gp data, 0x40 gp rates. An empty selection is refused before the lookup.
    if (ivalSelect == 0) {
        return RT_ERR_PARAMETER;
    }
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    if (o->objectClass != RT_CLASS_REAL) {
        return RT_ERR_CLASS_INVALID;
    }
    // The gp code is checked before any field is written, so a bad code leaves the object
    // unchanged.
    if ((ivalSelect & 0x10) && (gpCode < 0 || gpCode > RT_GP_CODE_MAX)) {
        return RT_ERR_PARAMETER;
    }
    RtRealClassData& r = o->cls.real;
    // A selected field whose pointer is null is skipped without an error. Each vector is three
    // floats.
    if ((ivalSelect & 0x02) && location != nullptr) {
        std::copy(location, location + 3, r.location);
    }
    if ((ivalSelect & 0x04) && velocity != nullptr) {
        std::copy(velocity, velocity + 3, r.velocity);
    }
    if ((ivalSelect & 0x08) && acceleration != nullptr) {
        std::copy(acceleration, acceleration + 3, r.acceleration);
    }
    // The code is stored before the data and rates are copied, so one call that sets the code and
    // the data copies the size of the new code. With code 3 that is 12 bytes.
    if (ivalSelect & 0x10) {
        r.gpCode = static_cast<uint8_t>(gpCode);
    }
    if ((ivalSelect & 0x20) && gpData != nullptr) {
        obj_CopyGpData(r.gpCode, r.gpData, gpData);
    }
    if ((ivalSelect & 0x40) && gpRates != nullptr) {
        obj_CopyGpData(r.gpCode, r.gpRates, gpRates);
    }
    if (ivalSelect & 0x01) {
        r.appearance = appearance;
    }
    return 1;
}

int32_t obj_TextWrite(RtEngine* engine, int32_t id, uint8_t attribute, const char* text)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    if (o->objectClass != RT_CLASS_TEXT) {
        return RT_ERR_CLASS_INVALID;
    }
    RtTextClassData& t = o->cls.text;
    // The ring is full when it holds entries and the write index has come round to the read index.
    // The check happens before a string buffer is taken, so a full ring uses up no buffer.
    if (t.nonEmpty && t.writeIndex == t.readIndex) {
        return RT_ERR_TEXT_FULL;
    }
    RtStringBuf* buffer = obj_GetString(engine);
    if (buffer == nullptr) {
        if (engine->debugObject) {
            rt_Trace(engine, "OBJ: text write  -- no free string bufs.\n");
        }
        return -1;
    }
    buffer->attribute = attribute;
    std::memset(buffer->text, 0, sizeof buffer->text);
    // Texts longer than RT_TEXT_SIZE are cut, and the cleared buffer keeps the text
    // zero-terminated within its field.
    std::memcpy(buffer->text, text, strnlen(text, RT_TEXT_SIZE));
    // Once the entry is stored, the write index advances modulo RT_TEXT_RING: at the last slot it
    // wraps to 0, and the ring is full if readIndex is also 0.
    const uint32_t at = t.writeIndex % RT_TEXT_RING;
    t.pairs[at] = RtTextPair{buffer, buffer->text};
    t.writeIndex = (at + 1) % RT_TEXT_RING;
    t.nonEmpty = 1;
    return 1;
}

// ---- Lists ---------------------------------------------------------------------------------------

namespace {

// Parent in use and REAL, child in range and in use.
int32_t ChildCheck(RtEngine* engine, int32_t parent, int32_t child, RtObject** p, RtObject** c)
{
    // A parent id out of range reports RT_ERR_ID_INVALID. Any other lookup failure is reported as
    // RT_ERR_NOT_IN_USE, and a non-REAL parent as RT_ERR_PARAMETER.
    const int32_t found = Lookup(engine, parent, p);
    if (found == RT_ERR_ID_INVALID) {
        return found;
    }
    if (found != 1) {
        return RT_ERR_NOT_IN_USE;
    }
    if ((*p)->objectClass != RT_CLASS_REAL) {
        return RT_ERR_PARAMETER;
    }
    if (!InRange(engine, child)) {
        return RT_ERR_ID_INVALID;
    }
    // A child that is in range but not in use reports RT_ERR_PARAMETER, not RT_ERR_NOT_IN_USE. The
    // child's class is not checked.
    if (Lookup(engine, child, c) != 1) {
        return RT_ERR_PARAMETER;
    }
    return 1;
}

} // namespace

int32_t obj_ChildAdd(RtEngine* engine, int32_t parent, int32_t child)
{
    RtObject* p = nullptr;
    RtObject* c = nullptr;
    const int32_t checked = ChildCheck(engine, parent, child, &p, &c);
    if (checked != 1) {
        return checked;
    }
    RtRealClassData& r = p->cls.real;
    // The stored count is clamped to the array size, so a count read from an image above
    // RT_OBJ_LIST_MAX never indexes past the array.
    const uint8_t count = std::min<uint8_t>(r.childCount, RT_OBJ_LIST_MAX);
    // The duplicate test runs before the full test, so adding an existing child to a full list
    // reports RT_ERR_LIST_DUPLICATE.
    if (std::find(r.children, r.children + count, static_cast<uint32_t>(child)) != r.children + count) {
        return RT_ERR_LIST_DUPLICATE;
    }
    if (count >= RT_OBJ_LIST_MAX) {
        return RT_ERR_LIST_FULL;
    }
    r.children[count] = static_cast<uint32_t>(child);
    r.childCount = static_cast<uint8_t>(count + 1);
    // Adding a child also points the child back at its parent. The child's old parent, if any,
    // keeps it in its own list.
    c->parentId = static_cast<uint32_t>(parent);
    return 1;
}

int32_t obj_ChildRemove(RtEngine* engine, int32_t parent, int32_t child)
{
    RtObject* p = nullptr;
    RtObject* c = nullptr;
    const int32_t checked = ChildCheck(engine, parent, child, &p, &c);
    if (checked != 1) {
        return checked;
    }
    // The child's parent link is cleared before the search, so this happens even when the child is
    // not in the parent's list.
    c->parentId = 0;
    RtRealClassData& r = p->cls.real;
    const uint8_t count = std::min<uint8_t>(r.childCount, RT_OBJ_LIST_MAX);
    uint32_t* at = std::find(r.children, r.children + count, static_cast<uint32_t>(child));
    if (at == r.children + count) {
        return RT_ERR_LIST_NOT_FOUND;
    }
    // The later children shift down one place and the freed tail slot is zeroed. With children {4,
    // 7, 9}, removing 7 leaves {4, 9, 0} with count 2.
    std::copy(at + 1, r.children + count, at);
    r.children[count - 1] = 0;
    r.childCount = static_cast<uint8_t>(count - 1);
    return 1;
}

int32_t obj_SetDirectedList(RtEngine* engine, int32_t id, int32_t count, const uint32_t* ids)
{
    RtObject* o = nullptr;
    const int32_t found = Lookup(engine, id, &o);
    if (found != 1) {
        return found;
    }
    if (o->objectClass < RT_CLASS_DATA || o->objectClass > RT_CLASS_TEXT) {
        return RT_ERR_CLASS_INVALID;
    }
    if (count < 0 || count > RT_OBJ_LIST_MAX) {
        return RT_ERR_PARAMETER;
    }
    // All ids are checked before anything is copied, so one bad or inactive id leaves the old list
    // untouched. Each id must be in range, in use and have a transport.
    for (int32_t i = 0; i < count; ++i) {
        if (!InRange(engine, ids[i])) {
            return RT_ERR_ID_INVALID;
        }
        if (obj_CheckObject(engine, static_cast<int32_t>(ids[i])) != RT_ERR_ACTIVE) {
            return RT_ERR_NOT_ACTIVE;
        }
    }
    uint8_t* countField = nullptr;
    uint32_t* list = DirectedList(o, &countField);
    // Only count entries are written. Slots past the new count keep their old ids, so readers must
    // go by the count.
    std::copy(ids, ids + count, list);
    if (countField != nullptr) {
        *countField = static_cast<uint8_t>(count);
    } else {
        // EVENT objects keep the list length in affectedCount, a 32-bit field, because
        // DirectedList gives no byte count for them.
        o->cls.event.affectedCount = static_cast<uint32_t>(count);
    }
    return 1;
}

// ---- Iteration -------------------------------------------------------------------------------------

int32_t obj_FirstData(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_DATA, true, out, ActiveOf(RT_CLASS_DATA)); }
// Each First/Next pair shares one cursor. Calling First again restarts that family, and Next after
// the last object starts over from the newest object.
int32_t obj_NextData(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_DATA, false, out, ActiveOf(RT_CLASS_DATA)); }
int32_t obj_FirstReal(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_REAL, true, out, ActiveOf(RT_CLASS_REAL)); }
int32_t obj_NextReal(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_REAL, false, out, ActiveOf(RT_CLASS_REAL)); }
int32_t obj_FirstEvent(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_EVENT, true, out, ActiveOf(RT_CLASS_EVENT)); }
int32_t obj_NextEvent(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_EVENT, false, out, ActiveOf(RT_CLASS_EVENT)); }
int32_t obj_FirstText(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_TEXT, true, out, ActiveOf(RT_CLASS_TEXT)); }
int32_t obj_NextText(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_TEXT, false, out, ActiveOf(RT_CLASS_TEXT)); }
// The inactive family takes any class whose transport is 0, so an inactive REAL object is found
// here and not by the REAL family.
int32_t obj_FirstInactive(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_INACTIVE, true, out, Inactive); }
int32_t obj_NextInactive(RtEngine* e, RtObject** out) { return Walk(e, RT_CURSOR_INACTIVE, false, out, Inactive); }

// ---- String pool and others --------------------------------------------------------------------------

RtStringBuf* obj_GetString(RtEngine* engine)
{
    RtObjectModule& m = Module(engine);
    // Pops the front of the free list. A buffer handed out is detached and marked with a use count
    // of 1, which obj_ReleaseString requires.
    RtStringBuf* buffer = m.freeStrings.next;
    if (buffer == nullptr) {
        return nullptr;
    }
    m.freeStrings.next = buffer->next;
    if (buffer->next != nullptr) {
        buffer->next->prev = &m.freeStrings;
    }
    buffer->next = nullptr;
    buffer->prev = nullptr;
    buffer->useCount = 1;
    return buffer;
}

int32_t obj_ReleaseString(RtEngine* engine, RtStringBuf* buffer)
{
    // Only buffers with a use count of exactly 1 return to the pool. A second release of the same
    // buffer finds 0 and gets -1, so a buffer never goes onto the free list twice.
    if (buffer == nullptr || buffer->useCount != 1) {
        return -1;
    }
    buffer->useCount = 0;
    RtStringBuf* last = &Module(engine).freeStrings;
    // Walks to the tail so released buffers are reused last. The cost grows with the number of
    // free buffers.
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = buffer;
    buffer->prev = last;
    buffer->next = nullptr;
    return 1;
}

int32_t obj_CopyGpData(int32_t gpCode, uint8_t* destination, const uint8_t* source)
{
    if (gpCode < 0 || gpCode > RT_GP_CODE_MAX) {
        return RT_ERR_PARAMETER;
    }
    // The byte count comes from the gp table: code 5 copies 20 bytes, code 20 copies 4, code 40
    // copies 4, and code 0 copies nothing.
    std::memcpy(destination, source, g_GpDataSizes[gpCode]);
    return 1;
}

void obj_CountObjects(RtEngine* engine, RtObjectCounts* out)
{
    *out = RtObjectCounts{};
    // Counts every in-use object, active or not. Only classes 1 .. 4 land in the per-class owned
    // and not-owned counters, but every object adds to total.
    for (const RtIdBuff* b = Module(engine).inUse.next; b != nullptr; b = b->next) {
        const RtObject* o = static_cast<const RtObject*>(b->record);
        ++out->total;
        if (o->objectClass >= RT_CLASS_DATA && o->objectClass <= RT_CLASS_TEXT) {
            ++(o->owned ? out->owned : out->notOwned)[o->objectClass];
        }
    }
}

void obj_RebuildClassLists(RtEngine* engine)
{
    RtObjectModule& m = Module(engine);
    RtClassLists& c = m.classLists;
    for (std::vector<RtClassEntry>& list : c.lists) {
        list.clear();
    }
    // The lists are filled through the iteration families, in the order DATA, REAL, EVENT, TEXT,
    // inactive; the cursors a caller may be walking with are put back afterwards.
    using Family = int32_t (*)(RtEngine*, RtObject**);
    // The index into these tables is also the index of the class list being filled: 0 DATA, 1
    // REAL, 2 EVENT, 3 TEXT, 4 inactive.
    static constexpr Family FIRST[RT_CURSORS] = {obj_FirstData, obj_FirstReal, obj_FirstEvent, obj_FirstText,
                                                 obj_FirstInactive};
    static constexpr Family NEXT[RT_CURSORS] = {obj_NextData, obj_NextReal, obj_NextEvent, obj_NextText,
                                                obj_NextInactive};
    // The First calls below reset the family cursors. Saving and restoring them lets a caller
    // rebuild the lists in the middle of its own walk.
    RtIdBuff* kept[RT_CURSORS];
    std::copy(std::begin(m.cursors), std::end(m.cursors), kept);
    for (int32_t which = 0; which < RT_CURSORS; ++which) {
        std::vector<RtClassEntry>& list = c.lists[which];
        RtObject* o = nullptr;
        for (int32_t id = FIRST[which](engine, &o); id != 0; id = NEXT[which](engine, &o)) {
            // push_back only within the reserved capacity, so the lists never reallocate. On a
            // table whose create reserved total entries every object fits.
            if (list.size() < list.capacity()) {
                list.push_back(RtClassEntry{o->id, o->objectClass, o});
            }
        }
    }
    std::copy(std::begin(kept), std::end(kept), m.cursors);
    // total counts the entries actually listed across all five lists. Each in-use object falls
    // into exactly one list, so total equals the in-use count.
    c.total = 0;
    for (const std::vector<RtClassEntry>& list : c.lists) {
        c.total += static_cast<int32_t>(list.size());
    }
}

// ---- Image -----------------------------------------------------------------------------------------

namespace {

void GetFloats(const uint8_t* p, float* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) out[i] = ReadF32(p + 4 * i);
}

void PutFloats(uint8_t* p, const float* in, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) PutF32(p + 4 * i, in[i]);
}

void GetIds(const uint8_t* p, uint32_t* out)
{
    for (int32_t i = 0; i < RT_OBJ_LIST_MAX; ++i) {
        out[i] = ReadU32(p + 4 * i);
    }
}

void PutIds(uint8_t* p, const uint32_t* in)
{
    for (int32_t i = 0; i < RT_OBJ_LIST_MAX; ++i) {
        PutU32(p + 4 * i, in[i]);
    }
}

} // namespace

void obj_FromImage(const RtObjectImage& image, RtObject* out)
{
    // Offsets in the class data match the REAL, EVENT and DATA layout constants in rt_message.h.
    // For example, REAL children are five little-endian ids at 120 .. 139 and its directed list at
    // 144 .. 163.
    const uint8_t* b = image.bytes;
    const uint8_t* cd = b + RT_OBJ_CLASS_DATA;
    RtObject& o = *out;
    o.objectClass = b[RT_OBJ_CLASS];
    o.type = b[RT_OBJ_TYPE];
    o.id = ReadU32(b + RT_OBJ_ID);
    o.uniqueId = ReadU32(b + RT_OBJ_UNIQUE_ID);
    o.parentId = ReadU32(b + RT_OBJ_PARENT_ID);
    o.transport = b[RT_OBJ_TRANSPORT];
    o.flags = ReadU16(b + RT_OBJ_FLAGS);
    o.owned = b[RT_OBJ_OWNED];
    // Exactly RT_NAME_SIZE bytes are copied. Any byte of the record's name beyond them keeps its
    // old value, and the image does not guarantee a terminating zero within those 20.
    std::memcpy(o.name, b + RT_OBJ_NAME, RT_NAME_SIZE);
    o.lastUpdate = ReadU16(b + RT_OBJ_LAST_UPDATE);
    o.drTime = ReadU16(b + RT_OBJ_DR_TIME);
    // Pointers do not travel: the application link is cleared, and the union is zeroed before the
    // class branch fills it. An unknown class therefore leaves all class data zero.
    o.app = nullptr;
    o.cls = RtClassData{};
    switch (o.objectClass) {
    case RT_CLASS_DATA: {
        RtDataClassData& d = o.cls.data;
        d.size = cd[0];
        // DATA layout: size byte at 0, 220 payload bytes at 1 .. 220, directed count at 224 and
        // the directed list at 228 .. 247, which is the end of the 248-byte class data.
        std::memcpy(d.payload, cd + 1, RT_DATA_PAYLOAD_MAX);
        d.directedCount = cd[224];
        GetIds(cd + 228, d.directed);
        break;
    }
    case RT_CLASS_REAL: {
        RtRealClassData& r = o.cls.real;
        r.appearance = ReadU32(cd + 0);
        GetFloats(cd + 4, r.location, 3);
        GetFloats(cd + 16, r.velocity, 3);
        GetFloats(cd + 28, r.acceleration, 3);
        r.gpCode = cd[40];
        std::memcpy(r.gpData, cd + 44, RT_GP_DATA_MAX);
        std::memcpy(r.gpRates, cd + 80, RT_GP_DATA_MAX);
        r.childCount = cd[116];
        GetIds(cd + 120, r.children);
        r.directedCount = cd[140];
        GetIds(cd + 144, r.directed);
        break;
    }
    case RT_CLASS_EVENT: {
        RtEventClassData& v = o.cls.event;
        v.timeout = ReadU32(cd + 0);
        v.appearance = ReadU32(cd + 4);
        GetFloats(cd + 8, v.location, 3);
        GetFloats(cd + 20, v.velocity, 3);
        v.gpCode = cd[32];
        std::memcpy(v.gpData, cd + 36, RT_GP_DATA_MAX);
        v.affectedCount = ReadU32(cd + 72);
        GetIds(cd + 76, v.directed);
        break;
    }
    case RT_CLASS_TEXT: {
        RtTextClassData& t = o.cls.text;
        t.nonEmpty = cd[0];
        // Only the TEXT ring's flag and indices travel. The text pairs point into the local string
        // pool and stay cleared, so a text object read from an image holds no strings.
        t.writeIndex = ReadU32(cd + 4);
        t.readIndex = ReadU32(cd + 8);
        t.directedCount = cd[172];
        GetIds(cd + 176, t.directed);
        break;
    }
    default:
        break;
    }
}

void obj_ToImage(const RtObject& o, RtObjectImage* out)
{
    uint8_t* b = out->bytes;
    // The whole image is zeroed first, so padding, unused class bytes and unknown classes all go
    // out as 0.
    std::memset(b, 0, RT_OBJECT_IMAGE_SIZE);
    uint8_t* cd = b + RT_OBJ_CLASS_DATA;
    b[RT_OBJ_CLASS] = o.objectClass;
    b[RT_OBJ_TYPE] = o.type;
    PutU32(b + RT_OBJ_ID, o.id);
    PutU32(b + RT_OBJ_UNIQUE_ID, o.uniqueId);
    PutU32(b + RT_OBJ_PARENT_ID, o.parentId);
    b[RT_OBJ_TRANSPORT] = o.transport;
    PutU16(b + RT_OBJ_FLAGS, o.flags);
    b[RT_OBJ_OWNED] = o.owned;
    std::memcpy(b + RT_OBJ_NAME, o.name, RT_NAME_SIZE);
    PutU16(b + RT_OBJ_LAST_UPDATE, o.lastUpdate);
    PutU16(b + RT_OBJ_DR_TIME, o.drTime);
    switch (o.objectClass) {
    case RT_CLASS_DATA: {
        const RtDataClassData& d = o.cls.data;
        cd[0] = d.size;
        std::memcpy(cd + 1, d.payload, RT_DATA_PAYLOAD_MAX);
        cd[224] = d.directedCount;
        PutIds(cd + 228, d.directed);
        break;
    }
    case RT_CLASS_REAL: {
        const RtRealClassData& r = o.cls.real;
        PutU32(cd + 0, r.appearance);
        PutFloats(cd + 4, r.location, 3);
        PutFloats(cd + 16, r.velocity, 3);
        PutFloats(cd + 28, r.acceleration, 3);
        cd[40] = r.gpCode;
        std::memcpy(cd + 44, r.gpData, RT_GP_DATA_MAX);
        std::memcpy(cd + 80, r.gpRates, RT_GP_DATA_MAX);
        cd[116] = r.childCount;
        PutIds(cd + 120, r.children);
        cd[140] = r.directedCount;
        PutIds(cd + 144, r.directed);
        break;
    }
    case RT_CLASS_EVENT: {
        const RtEventClassData& v = o.cls.event;
        PutU32(cd + 0, v.timeout);
        PutU32(cd + 4, v.appearance);
        PutFloats(cd + 8, v.location, 3);
        PutFloats(cd + 20, v.velocity, 3);
        cd[32] = v.gpCode;
        std::memcpy(cd + 36, v.gpData, RT_GP_DATA_MAX);
        // The 32-bit affected count is stored in 4 bytes at 72, just ahead of the directed list at
        // 76, and obj_FromImage reads it back from the same place.
        PutU32(cd + 72, v.affectedCount);
        PutIds(cd + 76, v.directed);
        break;
    }
    case RT_CLASS_TEXT: {
        const RtTextClassData& t = o.cls.text;
        cd[0] = t.nonEmpty;
        PutU32(cd + 4, t.writeIndex);
        PutU32(cd + 8, t.readIndex);
        cd[172] = t.directedCount;
        PutIds(cd + 176, t.directed);
        break;
    }
    default:
        break;
    }
}
