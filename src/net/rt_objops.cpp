// rt_objops.cpp -- the public object operations, the iteration over active objects and the
// snapshot that other threads read.
//
// The operations that send check in one order: the engine is connected (75), the id (33 invalid,
// 37 not in use, 38 not active where asked), the restriction (32), the operation's own checks,
// then the local change, then the message. A message that cannot be queued is reported (61),
// and a created object that could not be announced is deleted again.
#include "net/rt_control.h"

#include <algorithm>
#include <cstring>

#include "net/rt_engine.h"

namespace {

// Records the code in ctl.lastError and returns -1, which is how every operation in this file
// reports failure; the caller reads lastError for the reason.
int32_t Fail(RtEngine* engine, int32_t code)
{
    engine->ctl.lastError = code;
    return -1;
}

// Clears ctl.lastError so an earlier failure is not read as the cause of this call. Returns 1
// unless told otherwise; rt_ObjectName passes 2 when it does not wait for the answer.
int32_t Done(RtEngine* engine, int32_t result = 1)
{
    engine->ctl.lastError = 0;
    return result;
}

void ObjectTrace(RtEngine* engine, const char* text)
{
    if (engine->debugObject) {
        rt_Trace(engine, "%s", text);
    }
}

// State, id and restriction: 1 with the object, else the error code.
int32_t Check(RtEngine* engine, int32_t id, RtObject** out, bool restricted = true)
{
    // The connection is checked before the id, so a closed engine reports RT_ERR_CLOSED even for
    // an id that is not in use.
    if (engine->state != RT_STATE_CONNECTED) {
        return RT_ERR_CLOSED;
    }
    // Any lookup failure from obj_GetObject is passed on unchanged as the error code.
    const int32_t found = obj_GetObject(engine, id, out);
    if (found != 1) {
        return found;
    }
    // A restricted object can still be changed by the engine that owns it. The restriction is
    // tested only after the lookup has succeeded.
    if (restricted && obj_IsRestricted(engine, id) && !obj_IsOwned(engine, id)) {
        return RT_ERR_RESTRICTED;
    }
    return 1;
}

int32_t Send(RtEngine* engine, RtLink* link, uint8_t type, const void* record)
{
    // The third field of the request is always 0 for the operations in this file.
    RtSendRequest request{type, record, 0};
    return clt_SendMessage(engine, link, &request);
}

RtLink* Control(RtEngine* engine)
{
    return &engine->client.control;
}

uint16_t NetTime16(RtEngine* engine)
{
    // Keeps only the low 16 bits of the network time, so stamps wrap every 65536 units. Create,
    // data update and real update all stamp with this value.
    return static_cast<uint16_t>(rt_GetNetTime(engine));
}

bool TransportAllowed(uint8_t objectClass, int32_t transport)
{
    // A transport outside 0..RT_TRANSPORT_MAX is refused before the table is indexed.
    if (transport < 0 || transport > RT_TRANSPORT_MAX) {
        return false;
    }
    // Rows follow the class order DATA, REAL, EVENT, TEXT and columns are transports. For example,
    // the row labelled EVENT allows only transports 0, 1 and 4.
    static constexpr bool ALLOWED[4][RT_TRANSPORT_MAX + 1] = {
        {true, true, true, true, true, false},     // DATA
        {true, true, true, true, true, false},     // REAL
        {true, true, false, false, true, false},   // EVENT
        {false, false, false, false, true, true},  // TEXT
    };
    // A class outside RT_CLASS_DATA..RT_CLASS_TEXT is refused without reading the table. Otherwise
    // the class picks row objectClass - 1.
    return objectClass >= RT_CLASS_DATA && objectClass <= RT_CLASS_TEXT && ALLOWED[objectClass - 1][transport];
}

// Clears the entry first, so bytes past the copied data are zero in every snapshot.
void FillSnapshotEntry(const RtObject& o, RtSnapshotEntry* e)
{
    *e = RtSnapshotEntry{};
    e->id = o.id;
    e->objectClass = o.objectClass;
    e->type = o.type;
    e->parentId = o.parentId;
    e->uniqueId = o.uniqueId;
    if (o.objectClass == RT_CLASS_DATA) {
        // Caps the copy at RT_DATA_PAYLOAD_MAX, so a stored size larger than the buffer cannot
        // overrun e->bytes.
        e->size = std::min<uint8_t>(o.cls.data.size, RT_DATA_PAYLOAD_MAX);
        std::memcpy(e->bytes, o.cls.data.payload, e->size);
    } else {
        // Any class other than DATA takes this branch. The snapshot admits only DATA and REAL, so
        // here size carries the real object's gpCode and bytes carry the full gpData block.
        e->size = o.cls.real.gpCode;
        std::memcpy(e->bytes, o.cls.real.gpData, RT_GP_DATA_MAX);
    }
}

} // namespace

int32_t rt_ObjectCreate(RtEngine* engine, int32_t* id, int32_t objectClass, int32_t type,
                        const RtObjectImage* attributes)
{
    if (engine->state != RT_STATE_CONNECTED) {
        return Fail(engine, RT_ERR_CLOSED);
    }
    // Rejects a type outside 0..255 before an object is allocated, so a bad type leaves nothing to
    // undo.
    if (type < 0 || type > 255) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    int32_t made = 0;
    // Failures from obj_NewObject, such as an invalid class, are reported with obj_NewObject's own
    // code.
    const int32_t result = obj_NewObject(engine, &made, objectClass, type);
    if (result != 1) {
        return Fail(engine, result);
    }
    RtObject* o = nullptr;
    obj_GetObject(engine, made, &o);
    // The object is stamped with the current 16-bit network time before its image is built for the
    // create message.
    obj_SetTimes(engine, made, NetTime16(engine), true);
    if (attributes != nullptr) {
        // The block's class data is read as the class of the new object.
        RtObjectImage block = *attributes;
        // Overwrites the class byte of the caller's block with the new object's class, so
        // obj_FromImage decodes the class data as that class and never as whatever class the block
        // names.
        block.bytes[RT_OBJ_CLASS] = o->objectClass;
        RtObject given;
        obj_FromImage(block, &given);
        given.objectClass = o->objectClass;
        o->cls = given.cls;
        // Counts of children, directed objects and affected objects, and all text class data, are
        // never taken from the caller. They start at zero or empty, because the lists behind them
        // are still empty.
        if (o->objectClass == RT_CLASS_REAL) {
            o->cls.real.childCount = 0;
            o->cls.real.directedCount = 0;
        } else if (o->objectClass == RT_CLASS_EVENT) {
            o->cls.event.affectedCount = 0;
        } else if (o->objectClass == RT_CLASS_TEXT) {
            o->cls.text = RtTextClassData{};
        }
    }
    // The name is cleared even when attributes are given. Naming happens afterwards through
    // rt_ObjectName.
    std::memset(o->name, 0, sizeof o->name);
    RtObjCreateMsg message{};
    message.objectId = static_cast<uint32_t>(made);
    obj_ToImage(*o, &message.image);
    // Ownership is set before the send. If the send fails, the object is deleted again on the next
    // lines, so the caller never gets an id that was not announced.
    o->owned = 1;
    if (Send(engine, Control(engine), RT_MSG_OBJ_CREATE, &message) != 1) {
        rt_Trace(engine, "CLT: Failed to queue OBJECT CREATE to RTLINK.\n");
        obj_DeleteObject(engine, made);
        return Fail(engine, RT_ERR_SEND);
    }
    // *id is written only on success. After a failure it keeps whatever the caller put there.
    if (id != nullptr) {
        *id = made;
    }
    return Done(engine);
}

int32_t rt_ObjectDelete(RtEngine* engine, int32_t id)
{
    RtObject* o = nullptr;
    const int32_t checked = Check(engine, id, &o);
    if (checked != 1) {
        return Fail(engine, checked);
    }
    // The object is removed locally before the delete message is sent. If that send then fails,
    // the object is still gone here while RT_ERR_SEND is reported.
    const int32_t deleted = obj_DeleteObject(engine, id);
    if (deleted != 1) {
        return Fail(engine, deleted);
    }
    // Nothing may call back or wait for a name on an id that is free again.
    RtClientState& c = engine->client;
    int32_t kept = 0;
    // Compacts the continuous-update list in place and keeps the order of the other entries. Every
    // registration for this id goes, however many there were.
    for (int32_t i = 0; i < c.continuousCount; ++i) {
        if (c.continuous[i].id != id) {
            c.continuous[kept++] = c.continuous[i];
        }
    }
    c.continuousCount = kept;
    // Clears any pending name for the id, but only when the id is inside the names table.
    if (static_cast<size_t>(id) < engine->ctl.names.size()) {
        engine->ctl.names[static_cast<size_t>(id)] = RtPendingName{};
    }
    const RtObjDeleteMsg message{static_cast<uint32_t>(id)};
    if (Send(engine, Control(engine), RT_MSG_OBJ_DELETE, &message) != 1) {
        return Fail(engine, RT_ERR_SEND);
    }
    return Done(engine);
}

int32_t rt_ObjectSetTransport(RtEngine* engine, int32_t id, int32_t transport)
{
    RtObject* o = nullptr;
    const int32_t checked = Check(engine, id, &o);
    if (checked != 1) {
        return Fail(engine, checked);
    }
    if (!TransportAllowed(o->objectClass, transport)) {
        return Fail(engine, RT_ERR_TRANSPORT);
    }
    // The new transport is applied locally before the control message is queued. A failed send
    // does not roll it back.
    obj_SetTransport(engine, id, transport);
    RtObjControlMsg message{};
    message.objectId = static_cast<uint32_t>(id);
    message.method = 2;
    message.transport = static_cast<uint8_t>(transport);
    if (Send(engine, Control(engine), RT_MSG_OBJ_CONTROL, &message) != 1) {
        return Fail(engine, RT_ERR_SEND);
    }
    return Done(engine);
}

int32_t rt_ObjectSuppress(RtEngine* engine, int32_t id, int32_t kind)
{
    if (engine->state != RT_STATE_CONNECTED) {
        return Fail(engine, RT_ERR_CLOSED);
    }
    // obj_CheckObject answers RT_ERR_ACTIVE for an object that can be suppressed, so that code
    // means success here and any other code is the error. Suppression skips the restriction check.
    const int32_t checked = obj_CheckObject(engine, id);
    if (checked != RT_ERR_ACTIVE) {
        return Fail(engine, checked);
    }
    // Only kinds 1 and 4 are accepted.
    if (kind != 1 && kind != 4) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    const RtObjSuppressMsg message{static_cast<uint32_t>(id), static_cast<uint8_t>(kind)};
    if (Send(engine, Control(engine), RT_MSG_OBJ_SUPPRESS, &message) != 1) {
        return Fail(engine, RT_ERR_SEND);
    }
    return Done(engine);
}

int32_t rt_ObjectGetUniqueId(RtEngine* engine, int32_t id, int32_t* uniqueId)
{
    uint32_t unique = 0;
    // Needs no connection or restriction check. Any lookup failure is reported with its own code.
    const int32_t found = obj_GetUniqueId(engine, id, &unique);
    if (found != 1) {
        return Fail(engine, found);
    }
    if (uniqueId != nullptr) {
        *uniqueId = static_cast<int32_t>(unique);
    }
    return Done(engine);
}

int32_t rt_ObjectName(RtEngine* engine, int32_t id, const char* name, bool wait, int32_t context1,
                      int32_t context2, RtNameRoutine routine)
{
    RtObject* o = nullptr;
    const int32_t checked = Check(engine, id, &o);
    if (checked != 1) {
        return Fail(engine, checked);
    }
    // The name must fit strictly within RT_NAME_SIZE bytes. The zero-filled buffers it is copied
    // into then always keep a terminating zero.
    if (name == nullptr || strnlen(name, RT_NAME_SIZE) >= RT_NAME_SIZE) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    // The pending entry is indexed by id. Check has already confirmed the object exists.
    RtPendingName& request = engine->ctl.names[static_cast<size_t>(id)];
    request = RtPendingName{};
    request.pending = true;
    request.context1 = context1;
    request.context2 = context2;
    std::memcpy(request.name, name, std::strlen(name));
    request.routine = routine;
    // The deadline starts as RT_NAME_WAIT_MS and rt_SetDeadline turns it into an absolute time.
    // The loop below builds its own deadline the same way.
    request.deadline = RT_NAME_WAIT_MS;
    rt_SetDeadline(engine, &request.deadline);
    RtNameMsg message{};
    message.objectId = static_cast<uint32_t>(id);
    std::memcpy(message.name, name, std::strlen(name));
    RtClientState& c = engine->client;
    // The previous answer is cleared before sending, so the wait loop can only match an answer
    // that arrives after this request.
    c.nameResult = RtNameResult{};
    if (Send(engine, Control(engine), RT_MSG_NAME, &message) != 1) {
        // A request that was never queued leaves no pending name behind.
        request = RtPendingName{};
        return Fail(engine, RT_ERR_SEND);
    }
    if (!wait) {
        // Without waiting, the answer 2 means the request is queued and the result comes later.
        return Done(engine, 2);
    }
    uint32_t deadline = RT_NAME_WAIT_MS;
    rt_SetDeadline(engine, &deadline);
    for (;;) {
        // Each pass lets the registered server routine run and drains incoming messages. The pass
        // then checks for the answer, a broken receive and the deadline, and only after that
        // idles.
        if (engine->intServerActive && engine->intServer.run != nullptr) {
            engine->intServer.run(engine->intServer.context);
        }
        const int32_t received = clt_ReceiveAll(engine);
        // The answer is tested before the receive failure, so an answer that arrived in the same
        // pass still counts. Any status other than 1 is reported as RT_ERR_NAME_IN_USE.
        if (c.nameResult.id == id) {
            return c.nameResult.status == 1 ? Done(engine) : Fail(engine, RT_ERR_NAME_IN_USE);
        }
        if (received == RT_RECEIVE_FAILED) {
            return Fail(engine, RT_ERR_CLOSED);
        }
        if (rt_DeadlinePassed(engine, deadline)) {
            rt_Log(engine, "Name Object timed out!\n");
            // On timeout the pending request is dropped, so an answer that comes late finds
            // nothing to complete.
            if (static_cast<size_t>(id) < engine->ctl.names.size()) {
                engine->ctl.names[static_cast<size_t>(id)] = RtPendingName{};
            }
            return Fail(engine, RT_ERR_TIMEOUT);
        }
        rt_Idle(engine);
    }
}

int32_t rt_GetObject(RtEngine* engine, int32_t id, RtObject** out)
{
    RtObject* o = nullptr;
    const int32_t found = obj_GetObject(engine, id, &o);
    if (out != nullptr) {
        *out = found == 1 ? o : nullptr;
    }
    return found == 1 ? Done(engine) : Fail(engine, found);
}

int32_t rt_GetObjectCounts(RtEngine* engine, int32_t* real, int32_t* event, int32_t* text, int32_t* data)
{
    const RtClassLists& l = engine->objects.classLists;
    const auto count = [&](RtCursor which) { return static_cast<int32_t>(l.lists[which].size()); };
    if (real != nullptr) {
        *real = count(RT_CURSOR_REAL);
    }
    if (event != nullptr) {
        *event = count(RT_CURSOR_EVENT);
    }
    if (text != nullptr) {
        *text = count(RT_CURSOR_TEXT);
    }
    if (data != nullptr) {
        *data = count(RT_CURSOR_DATA);
    }
    // Returns the total object count, not 1, and leaves ctl.lastError untouched. The per-class
    // counts are the sizes of the class lists.
    return l.total;
}

int32_t rt_GetDeletedObjects(RtEngine* engine, const RtDeletedEntry** list)
{
    const std::vector<RtDeletedEntry>& deleted = engine->client.deleted;
    if (list != nullptr) {
        *list = deleted.empty() ? nullptr : deleted.data();
    }
    return static_cast<int32_t>(deleted.size());
}

int32_t rt_RegisterContinuousUpdate(RtEngine* engine, int32_t id, int32_t context, RtContinuousRoutine routine)
{
    ObjectTrace(engine, "rt_RegisterContinuousUpdate.\n");
    if (engine->state != RT_STATE_CONNECTED) {
        return Fail(engine, RT_ERR_CLOSED);
    }
    const int32_t checked = obj_CheckObject(engine, id);
    if (checked != RT_ERR_ACTIVE) {
        return Fail(engine, checked);
    }
    RtClientState& c = engine->client;
    // A non-null routine registers. A null routine unregisters.
    if (routine != nullptr) {
        if (c.continuousCount >= RT_CONTINUOUS_MAX) {
            return Fail(engine, RT_ERR_CONTINUOUS_FULL);
        }
        // A repeated registration for the same id adds another entry and another start request.
        // The entry stays even if the start request cannot be queued.
        c.continuous[c.continuousCount++] = RtContinuousEntry{id, context, routine};
        const RtTxRequestMsg start{2, static_cast<uint32_t>(id)};
        return Send(engine, Control(engine), RT_MSG_TX_REQUEST, &start) == 1 ? Done(engine)
                                                                             : Fail(engine, RT_ERR_SEND);
    }
    // Every registration of the id goes, each with its own stop.
    int32_t kept = 0;
    int32_t removed = 0;
    // Removes all entries for the id and counts them, so one stop request goes out for each start
    // that was sent. With none registered, nothing is sent and the call still succeeds.
    for (int32_t i = 0; i < c.continuousCount; ++i) {
        if (c.continuous[i].id == id) {
            ++removed;
        } else {
            c.continuous[kept++] = c.continuous[i];
        }
    }
    c.continuousCount = kept;
    const RtTxRequestMsg stop{3, static_cast<uint32_t>(id)};
    for (int32_t i = 0; i < removed; ++i) {
        // The entries are already removed, so stops after a failed send are not sent.
        if (Send(engine, Control(engine), RT_MSG_TX_REQUEST, &stop) != 1) {
            return Fail(engine, RT_ERR_SEND);
        }
    }
    return Done(engine);
}

int32_t rt_FilterData(RtEngine* engine, int32_t id, uint32_t a, uint32_t b, uint32_t c, int32_t count,
                      const RtFilterEntry* entries)
{
    if (engine->state != RT_STATE_CONNECTED) {
        return Fail(engine, RT_ERR_CLOSED);
    }
    // The count is bounded before the 8-bit cast and before copying into the fixed entries array.
    // A count of 0 allows null entries, and then the copy does nothing.
    if (count < 0 || count > RT_FILTER_ENTRIES_MAX || (count > 0 && entries == nullptr)) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    RtFilterDataMsg message{};
    message.objectId = static_cast<uint32_t>(id);
    message.centre[0] = a;
    message.centre[1] = b;
    message.centre[2] = c;
    message.count = static_cast<uint8_t>(count);
    std::copy(entries, entries + count, message.entries);
    if (Send(engine, Control(engine), RT_MSG_FILTER_DATA, &message) != 1) {
        return Fail(engine, RT_ERR_SEND);
    }
    return Done(engine);
}

int32_t rt_ChildObjectAdd(RtEngine* engine, int32_t parent, int32_t child)
{
    RtObject* p = nullptr;
    const int32_t checked = Check(engine, parent, &p);
    if (checked != 1) {
        return Fail(engine, checked);
    }
    // The parent must pass Check. Checks on the child happen inside obj_ChildAdd.
    const int32_t added = obj_ChildAdd(engine, parent, child);
    if (added != 1) {
        return Fail(engine, added);
    }
    RtObjIdListMsg message{};
    message.selector = 1;
    message.objectId = static_cast<uint32_t>(parent);
    // Sends the parent's whole child list with its count, not only the new child. The receiver
    // therefore gets the full list after each addition.
    message.count = p->cls.real.childCount;
    std::copy(p->cls.real.children, p->cls.real.children + RT_OBJ_LIST_MAX, message.ids);
    if (Send(engine, Control(engine), RT_MSG_OBJ_ID_LIST, &message) != 1) {
        return Fail(engine, RT_ERR_SEND);
    }
    return Done(engine);
}

namespace {

// The iteration operations always answer 1; the id (0 at the end) goes to *id.
int32_t Walked(int32_t found, int32_t* id)
{
    if (id != nullptr) {
        *id = found;
    }
    // Callers detect the end of a walk by *id being 0, not by the return value.
    return 1;
}

} // namespace

int32_t rt_DataObjectGetFirst(RtEngine* engine, int32_t* id, RtObject** out)
{
    return Walked(obj_FirstData(engine, out), id);
}

int32_t rt_DataObjectGetNext(RtEngine* engine, int32_t* id, RtObject** out)
{
    return Walked(obj_NextData(engine, out), id);
}

int32_t rt_RealObjectGetFirst(RtEngine* engine, int32_t* id, RtObject** out)
{
    return Walked(obj_FirstReal(engine, out), id);
}

int32_t rt_RealObjectGetNext(RtEngine* engine, int32_t* id, RtObject** out)
{
    return Walked(obj_NextReal(engine, out), id);
}

int32_t rt_DataObjectUpdate(RtEngine* engine, int32_t id, int32_t size, const uint8_t* payload)
{
    ObjectTrace(engine, "rt_DataObjectUpdate\n");
    RtObject* o = nullptr;
    const int32_t checked = Check(engine, id, &o);
    if (checked != 1) {
        return Fail(engine, checked);
    }
    if (o->objectClass != RT_CLASS_DATA) {
        return Fail(engine, RT_ERR_CLASS_INVALID);
    }
    // The size limit is tested before the sign test, so an oversize request reports
    // RT_ERR_DATA_TOO_LARGE rather than a parameter error.
    if (size > RT_DATA_PAYLOAD_MAX) {
        return Fail(engine, RT_ERR_DATA_TOO_LARGE);
    }
    if (size < 0 || (size > 0 && payload == nullptr)) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    obj_DataUpdate(engine, id, size, payload);
    const uint16_t now = NetTime16(engine);
    obj_SetTimes(engine, id, now, true);
    RtDataUpdateMsg message{};
    message.timestamp = now;
    message.objectId = static_cast<uint32_t>(id);
    message.size = static_cast<uint8_t>(size);
    // Copies the payload from the object after obj_DataUpdate has stored it, not from the caller's
    // buffer.
    std::memcpy(message.payload, o->cls.data.payload, static_cast<size_t>(size));
    // Data and real updates go on the client's default link rather than the control link used by
    // the other operations.
    const int32_t sent = Send(engine, engine->client.defaultLink, RT_MSG_DATA_UPDATE, &message);
    if (sent != 1) {
        rt_Trace(engine, "CLT: Failed to queue DATA UPDATE to RTLINK.\n");
    }
    // Continuous-update routines are called even when the update could not be queued, because the
    // local object has already changed.
    clt_FireContinuousUpdates(engine, id);
    return sent == 1 ? Done(engine) : Fail(engine, RT_ERR_SEND);
}

int32_t rt_DataReadImmediate(RtEngine* engine, int32_t id, uint8_t** size, uint8_t** payload)
{
    ObjectTrace(engine, "rt_DataReadImmediate\n");
    uint8_t* s = nullptr;
    uint8_t* p = nullptr;
    // The returned pointers point into the object's own storage, not into a copy.
    const int32_t found = obj_GetDataPointers(engine, id, &s, &p);
    if (found != 1) {
        return Fail(engine, found);
    }
    if (size != nullptr) {
        *size = s;
    }
    if (payload != nullptr) {
        *payload = p;
    }
    return Done(engine);
}

int32_t rt_RealObjectUpdate(RtEngine* engine, int32_t id, uint32_t appearance, const float* location,
                            const float* velocity, const float* acceleration, int32_t gpCode,
                            const uint8_t* gpData, const uint8_t* gpRates, int32_t ivalSelect)
{
    RtObject* o = nullptr;
    const int32_t checked = Check(engine, id, &o);
    if (checked != 1) {
        return Fail(engine, checked);
    }
    // At least one of the low seven selector bits must be set. When bit 0x10 is set, gpCode must
    // lie within 0..RT_GP_CODE_MAX.
    if ((ivalSelect & 0x7F) == 0 || ((ivalSelect & 0x10) && (gpCode < 0 || gpCode > RT_GP_CODE_MAX))) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    // The parameters are checked before the class, so a bad selector on a non-real object reports
    // a parameter error.
    if (o->objectClass != RT_CLASS_REAL) {
        return Fail(engine, RT_ERR_CLASS_INVALID);
    }
    const uint16_t now = NetTime16(engine);
    // Whether bit 0x02 of the selector is set decides the last argument passed to obj_SetTimes.
    obj_SetTimes(engine, id, now, (ivalSelect & 0x02) != 0);
    obj_SetRealVariables(engine, id, location, velocity, acceleration, gpCode, gpData, gpRates, appearance,
                         static_cast<uint32_t>(ivalSelect));
    RtRealUpdateMsg message{};
    message.time = now;
    message.objectId = static_cast<uint32_t>(id);
    message.ivalSelect = static_cast<uint8_t>(ivalSelect);
    RtObjectImage image;
    obj_ToImage(*o, &image);
    // The message carries the first RT_REAL_UPDATE_DATA bytes of the object's class data, taken
    // from the full image of the object after the update.
    std::memcpy(message.classData, image.bytes + RT_OBJ_CLASS_DATA, RT_REAL_UPDATE_DATA);
    const int32_t sent = Send(engine, engine->client.defaultLink, RT_MSG_REAL_UPDATE, &message);
    if (sent != 1) {
        rt_Trace(engine, "CLT: Failed to queue REAL UPDATE to RTLINK.\n");
    }
    clt_FireContinuousUpdates(engine, id);
    return sent == 1 ? Done(engine) : Fail(engine, RT_ERR_SEND);
}

// ---- Snapshot ------------------------------------------------------------------------------------

void rt_PublishSnapshot(RtEngine* engine)
{
    RtControlState& k = engine->ctl;
    // The list is built in the reusable building vector, outside the lock, so readers wait only
    // for the swap.
    std::vector<RtSnapshotEntry>& next = k.building;
    next.clear();
    RtSnapshotCounts counts;
    counts.tick = k.tickNumber;
    // Without an object table, an empty list is published whose counts carry only the tick.
    if (engine->objects.records != nullptr) {
        for (const RtIdBuff* b = engine->objects.inUse.next; b != nullptr; b = b->next) {
            const RtObject* o = static_cast<const RtObject*>(b->record);
            const bool wanted = o->transport != 0 && (o->objectClass == RT_CLASS_DATA || o->objectClass == RT_CLASS_REAL);
            // The list never grows past its current capacity, so building it never reallocates.
            // Objects beyond that capacity, and objects with transport 0, are left out.
            if (wanted && next.size() < next.capacity()) {
                next.emplace_back();
                FillSnapshotEntry(*o, &next.back());
            }
        }
        rt_GetObjectCounts(engine, &counts.real, &counts.event, &counts.text, &counts.data);
        counts.total = engine->objects.classLists.total;
    }
    std::lock_guard<std::mutex> hold(k.snapshot.lock);
    // Readers see either the old list or the new one, never a partly built list. The old list
    // comes back into building for reuse on the next publish.
    k.snapshot.entries.swap(next);
    k.snapshot.counts = counts;
}

int32_t rt_ReadSnapshot(RtEngine* engine, RtSnapshotEntry* out, int32_t room, RtSnapshotCounts* counts)
{
    RtSnapshot& s = engine->ctl.snapshot;
    std::lock_guard<std::mutex> hold(s.lock);
    // A negative room copies nothing. For example, room 10 with 4 entries copies 4, and room -3
    // copies 0.
    const int32_t count = std::min<int32_t>(std::max(room, 0), static_cast<int32_t>(s.entries.size()));
    if (out != nullptr) {
        std::copy(s.entries.begin(), s.entries.begin() + count, out);
    }
    if (counts != nullptr) {
        *counts = s.counts;
    }
    // With a null out the answer is 0, although the counts are still filled when counts is given.
    return out != nullptr ? count : 0;
}
