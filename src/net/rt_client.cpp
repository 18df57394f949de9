// rt_client.cpp -- links to the server, the send path with its traces, the receive loops, the
// dispatcher of received messages and the latency wait.
//
// What the server may do is checked before anything is applied: it creates objects only in its
// own free ids, deletes only its own objects, answers UNIQUE ID and NAME RESULT only for this
// client's objects, and its floats must be finite. A control-link stream that cannot be cut
// (a size below 6 or an unknown type) ends the session; on the update link each datagram is cut
// alone and a bad part drops only what follows it in that datagram.
#include "net/rt_client.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/rt_engine.h"
#include "net/rt_object.h"
#include "net/rt_socket.h"

namespace {

// Every helper below reaches the client's links, buffers and tick lists through this reference to
// the engine's one client state.
RtClientState& Client(RtEngine* engine)
{
    return engine->client;
}

bool IsEngineLink(RtEngine* engine, const RtLink* link)
{
    // Only the three links held in this engine's client state pass. clt_SendMessage refuses any
    // other pointer, so a link that belongs to another engine never reaches a message writer.
    RtClientState& c = Client(engine);
    return link == &c.control || link == &c.update || link == &c.ping;
}

void ResetLink(RtLink* link)
{
    // The socket is not closed here; clt_CloseLink closes it first. Clearing the receive state
    // drops any carried-over partial message, so a reopened link starts at sequence 0 with an
    // empty carry.
    link->sendSequence = 0;
    link->socketId = 0;
    link->open = false;
    link->receive = RtLinkReceive{};
}

void ResetReader(RtLinkReceive& rx)
{
    // RT_MSG_NONE marks the header phase: no body size is known yet, so clt_ReceivePing reads
    // exactly a header's worth of bytes into the message from offset 0.
    rx.readingType = RT_MSG_NONE;
    rx.wanted = RT_MSG_HEADER_SIZE;
    rx.cursor = 0;
}

// Message-layer traces appear only with the debugNetwork switch.
void Trace(RtEngine* engine, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Trace(RtEngine* engine, const char* format, ...)
{
    // The switch is tested before any formatting, so a trace call costs nothing while tracing is
    // off.
    if (!engine->debugNetwork) {
        return;
    }
    char line[RT_LOG_LINE_MAX];
    va_list args;
    va_start(args, format);
    // A line longer than RT_LOG_LINE_MAX is cut short by vsnprintf. It is then passed through
    // "%s", so percent signs in the formatted text are not read as format codes a second time.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    rt_Trace(engine, "%s", line);
}

bool FiniteFloats(const float* values, int32_t count)
{
    // Stops at the first NaN or infinity. A count of 0 returns true.
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// gp codes 1..9 are floats; the other kinds cannot be non-finite.
bool FiniteGp(uint8_t code, const uint8_t* bytes)
{
    // Code 0 and codes above 9 return true without reading any bytes.
    if (code < 1 || code > 9) {
        return true;
    }
    // The code is also the float count. For example, code 3 checks bytes 0..3, 4..7 and 8..11.
    for (int32_t i = 0; i < code; ++i) {
        float v = 0.0f;
        // The float is copied out of the byte buffer rather than read through a cast, so the
        // buffer needs no float alignment.
        std::memcpy(&v, bytes + 4 * i, 4);
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// ---- Link opening -------------------------------------------------------------------------------------

int32_t OpenStream(RtEngine* engine, RtLink* link, const char* address, int32_t port, uint32_t flags)
{
    // Opens a stream socket with the given flags and binds it to the link: 1 on success, -1 on
    // failure.
    RtsRequest request;
    request.flags = flags;
    std::snprintf(request.peer, sizeof request.peer, "%s", address);
    request.peerPort = port;
    const int32_t id = rts_CreateSocket(engine, request, 0);
    // On failure the link is left as it was, including its open flag and socket id.
    if (id < 0) {
        return -1;
    }
    // The reset comes before the new id is stored, so receive bytes from a former socket on this
    // link cannot be joined to the new stream.
    ResetLink(link);
    link->socketId = id;
    link->open = true;
    return 1;
}

} // namespace

int32_t clt_OpenControlLink(RtEngine* engine, const char* address, int32_t port)
{
    RtClientState& c = Client(engine);
    // Calling this again while the link is open makes no second socket and returns 1.
    if (c.control.open) {
        return 1;
    }
    // Hosting: the socket is made but never connected; the integrated server carries the bytes.
    const uint32_t flags = engine->intServerActive ? RTS_STREAM : (RTS_STREAM | RTS_CONNECT | RTS_NONBLOCKING);
    // On failure the default link is not changed.
    if (OpenStream(engine, &c.control, address, port, flags) != 1) {
        return -1;
    }
    // Sends that use the default link now go to the control link.
    c.defaultLink = &c.control;
    rt_Log(engine, "Created TCP connection to RTLINK server %s on port %d\n", address, port);
    return 1;
}

int32_t clt_OpenUpdateLink(RtEngine* engine, const char* address, int32_t localPort, int32_t serverUdpPort)
{
    RtClientState& c = Client(engine);
    if (c.update.open) {
        return 1;
    }
    plat::Ipv4 server = 0;
    // The address is parsed before any socket is touched, so a bad address leaves any held
    // port-search socket bound.
    if (!plat::ParseIpv4(address, &server)) {
        return -1;   // the update link takes a dotted address only
    }
    int32_t id = -1;
    // The tests run in order, so rts_SetPeer is tried only on a held socket that is bound to the
    // same local port.
    if (c.heldUdpSocket > 0 && c.heldUdpPort == localPort &&
        rts_SetPeer(engine, c.heldUdpSocket, address, serverUdpPort) == 1) {
        id = c.heldUdpSocket;   // the port search's socket, bound all along
        // The held-socket words are cleared so that a later clt_ReleaseHeldUdpPort cannot close
        // the socket the update link now uses.
        c.heldUdpSocket = 0;
        c.heldUdpPort = 0;
    } else {
        // The held socket is closed first. A held socket for another port is not left bound, and a
        // held socket whose re-pointing failed frees its port for the new bind below.
        clt_ReleaseHeldUdpPort(engine);
        RtsRequest request;
        request.flags = 0x722;   // datagram, non-blocking
        request.localPort = localPort;
        std::snprintf(request.peer, sizeof request.peer, "%s", address);
        request.peerPort = serverUdpPort;
        id = rts_CreateSocket(engine, request, 0);
    }
    if (id < 0) {
        return -1;
    }
    ResetLink(&c.update);
    c.update.socketId = id;
    c.update.open = true;
    // clt_ReceiveAll compares each datagram's sender with this address and port and drops any
    // other.
    c.serverIp = server;
    c.serverUdpPort = static_cast<uint32_t>(serverUdpPort);
    rt_Log(engine, "Created UDP connection to RTLINK server %s, local port %d, remote port %d\n", address,
           localPort, serverUdpPort);
    return 1;
}

int32_t clt_OpenPingLink(RtEngine* engine, const char* address, int32_t port)
{
    RtClientState& c = Client(engine);
    // Unlike the control and update links, this has no already-open test; OpenStream resets the
    // link and opens a new socket each time.
    if (OpenStream(engine, &c.ping, address, port, RTS_STREAM | RTS_CONNECT) != 1) {
        return -1;
    }
    // Switched to non-blocking with no send delay once connected.
    rts_SetOptions(engine, c.ping.socketId, RTS_STREAM | RTS_CONNECT | RTS_NONBLOCKING);
    // clt_ReceivePing and clt_MeasureLatency choose their link by this pointer. It is set only
    // once the socket exists.
    c.pingLink = &c.ping;
    rt_Log(engine, "Created PING connection to RTLINK server %s on port %d\n", address, port);
    return 1;
}

void clt_CloseLink(RtEngine* engine, RtLink* link)
{
    // Socket id 0 means no socket, so a second close finds nothing to close.
    if (link->socketId > 0) {
        rts_CloseSocket(engine, link->socketId);
    }
    ResetLink(link);
    RtClientState& c = Client(engine);
    // Once the ping link is closed the pointer is cleared, so clt_MeasureLatency falls back to the
    // control link.
    if (c.pingLink == link) {
        c.pingLink = nullptr;
    }
}

void clt_ReleaseHeldUdpPort(RtEngine* engine)
{
    RtClientState& c = Client(engine);
    // Only ids above 0 are closed. Both words are zeroed either way.
    if (c.heldUdpSocket > 0) {
        rts_CloseSocket(engine, c.heldUdpSocket);
    }
    c.heldUdpSocket = 0;
    c.heldUdpPort = 0;
}

int32_t clt_FindFreeUdpPort(RtEngine* engine, const char* address, int32_t* port)
{
    // Ports are tried in order from the base. With a base of 5000, ports 5000, 5001 and so on are
    // tried until one binds or RT_UDP_PORTS ports have been tried.
    const int32_t first = engine->udpPortBase;
    for (int32_t p = first; p < first + RT_UDP_PORTS; ++p) {
        RtsRequest request;
        request.flags = 0x722;
        request.localPort = p;
        std::snprintf(request.peer, sizeof request.peer, "%s", address);
        request.peerPort = RT_UDP_TEST_PEER_PORT;
        const int32_t id = rts_CreateSocket(engine, request, 0);
        if (id >= 0) {
            // The socket stays bound for the update link: a port that was only tested could be
            // taken by another program before the link binds it.
            clt_ReleaseHeldUdpPort(engine);
            RtClientState& c = Client(engine);
            c.heldUdpSocket = id;
            c.heldUdpPort = p;
            rt_Log(engine, "clt_FindFreeUdpPort:  port %d available\n", p);
            *port = p;
            return 1;
        }
        rt_Log(engine, "clt_FindFreeUdpPort:  port %d taken\n", p);
    }
    *port = 0;
    return -1;
}

int32_t clt_SetDefaultLink(RtEngine* engine, int32_t which)
{
    RtClientState& c = Client(engine);
    // 1 picks the control link and 2 the update link. Any other value, or a closed link, returns
    // -1 and keeps the current default.
    RtLink* link = which == 1 ? &c.control : which == 2 ? &c.update : nullptr;
    if (link == nullptr || !link->open) {
        return -1;
    }
    c.defaultLink = link;
    return 1;
}

void clt_Disconnect(RtEngine* engine)
{
    RtClientState& c = Client(engine);
    // Only the control and update links are closed; a separate ping link stays open.
    clt_CloseLink(engine, &c.control);
    clt_CloseLink(engine, &c.update);
    clt_ReleaseHeldUdpPort(engine);
    // The default goes back to the control link, so the next session starts as clt_OpenControlLink
    // leaves it.
    c.defaultLink = &c.control;
    obj_AbandonObjects(engine);
    engine->clock.latency = 0;
    engine->clock.netDrift = 0;
    // An engine in RT_STATE_NONE stays there; any later state drops back to RT_STATE_CREATED.
    if (engine->state != RT_STATE_NONE) {
        engine->state = RT_STATE_CREATED;
    }
}

// ---- Sending --------------------------------------------------------------------------------------------

int32_t clt_SocketTransmit(void* context, RtLink* link, const uint8_t* bytes, int32_t size)
{
    // The context arrives as void*, so this function fits a transmit callback. A null link sends
    // on socket id 0.
    RtEngine* engine = static_cast<RtEngine*>(context);
    return rts_SocketSend(engine, link != nullptr ? link->socketId : 0, bytes, size);
}

int32_t clt_SendMessage(RtEngine* engine, RtLink* link, RtSendRequest* request)
{
    if (!IsEngineLink(engine, link)) {
        return -1;
    }
    const void* r = request->record;
    int32_t* size = &request->size;
    int32_t result = -1;
    // Traces the message name and reports whether a record was given. A missing record leaves the
    // result at -1, so the send counts as failed.
    auto needs = [&](const char* name) {
        Trace(engine, "CLT: Sending %s message\n", name);
        return r != nullptr;
    };
    switch (request->type) {
    case RT_MSG_MACHINE_TYPE:
        if (needs("MACHINE TYPE")) result = msg_SendMachineType(engine, link, *static_cast<const RtMachineTypeMsg*>(r), size);
        break;
    // PING, NET TIME and CLOSE CHANNEL carry no record, so they skip the record test.
    case RT_MSG_PING:
        Trace(engine, "CLT: Sending PING message\n");
        result = msg_SendPing(engine, link, size);
        break;
    case RT_MSG_NET_TIME:
        Trace(engine, "CLT: Sending NET TIME message\n");
        result = msg_SendNetTime(engine, link, size);
        break;
    case RT_MSG_NET_OFFSET:
        if (needs("NET OFFSET")) result = msg_SendNetOffset(engine, link, *static_cast<const RtNetOffsetMsg*>(r), size);
        break;
    case RT_MSG_RETRANSMIT:
        if (needs("RETRANSMIT")) result = msg_SendRetransmit(engine, link, *static_cast<const RtRetransmitMsg*>(r), size);
        break;
    case RT_MSG_OPEN_CHANNEL:
        // OPEN CHANNEL traces before its record test, but a missing record ends the same way as
        // with the other types.
        Trace(engine, "CLT: Sending OPEN CHANNEL message\n");
        if (r != nullptr) result = msg_SendOpenChannel(engine, link, *static_cast<const RtOpenChannelMsg*>(r), size);
        break;
    case RT_MSG_CLOSE_CHANNEL:
        Trace(engine, "CLT: Sending CLOSE message\n");
        result = msg_SendCloseChannel(engine, link, size);
        break;
    case RT_MSG_FILTER_DATA:
        if (needs("FILTER DATA")) result = msg_SendFilterData(engine, link, *static_cast<const RtFilterDataMsg*>(r), size);
        break;
    case RT_MSG_OBJ_CREATE:
        if (needs("OBJ CREATE")) result = msg_SendObjCreate(engine, link, *static_cast<const RtObjCreateMsg*>(r), size);
        break;
    case RT_MSG_OBJ_DELETE:
        if (needs("OBJ DELETE")) result = msg_SendObjDelete(engine, link, *static_cast<const RtObjDeleteMsg*>(r), size);
        break;
    case RT_MSG_OBJ_SUPPRESS:
        if (needs("OBJ SUPPRESS")) result = msg_SendObjSuppress(engine, link, *static_cast<const RtObjSuppressMsg*>(r), size);
        break;
    case RT_MSG_OBJ_CONTROL:
        if (needs("OBJ CONTROL")) result = msg_SendObjControl(engine, link, *static_cast<const RtObjControlMsg*>(r), size);
        break;
    case RT_MSG_OBJ_TYPE:
        if (needs("OBJ TYPE")) result = msg_SendObjType(engine, link, *static_cast<const RtObjTypeMsg*>(r), size);
        break;
    case RT_MSG_TX_REQUEST:
        if (needs("TX REQUEST")) result = msg_SendTxRequest(engine, link, *static_cast<const RtTxRequestMsg*>(r), size);
        break;
    case RT_MSG_NAME:
        if (needs("NAME")) result = msg_SendName(engine, link, *static_cast<const RtNameMsg*>(r), size);
        break;
    case RT_MSG_REAL_UPDATE:
        if (needs("REAL UPDATE")) result = msg_SendRealUpdate(engine, link, *static_cast<const RtRealUpdateMsg*>(r), size);
        break;
    case RT_MSG_EVENT_UPDATE:
        if (needs("EVENT UPDATE")) result = msg_SendEventUpdate(engine, link, *static_cast<const RtEventUpdateMsg*>(r), size);
        break;
    case RT_MSG_DATA_UPDATE:
        if (needs("DATA UPDATE")) result = msg_SendDataUpdate(engine, link, *static_cast<const RtDataUpdateMsg*>(r), size);
        break;
    case RT_MSG_TEXT_WRITE:
        if (needs("TEXT WRITE")) result = msg_SendTextWrite(engine, link, *static_cast<const RtTextWriteMsg*>(r), size);
        break;
    case RT_MSG_OBJ_ID_LIST:
        if (needs("OBJ ID LIST")) result = msg_SendObjIdList(engine, link, *static_cast<const RtObjIdListMsg*>(r), size);
        break;
    case RT_MSG_AM_MASTER:
        if (needs("AM MASTER")) result = msg_SendAmMaster(engine, link, *static_cast<const RtAmMasterMsg*>(r), size);
        break;
    case RT_MSG_FIND_MASTER:
        if (needs("FIND MASTER")) result = msg_SendFindMaster(engine, link, *static_cast<const RtFindMasterMsg*>(r), size);
        break;
    case RT_MSG_CALL_MASTER:
        if (needs("CALL MASTER")) result = msg_SendCallMaster(engine, link, *static_cast<const RtMasterCallMsg*>(r), size);
        break;
    case RT_MSG_MASTER_RESULT:
        if (needs("MASTER RESULT")) result = msg_SendMasterResult(engine, link, *static_cast<const RtMasterCallMsg*>(r), size);
        break;
    // Nothing is written, so the result stays -1. Asking to send one of these also closes the
    // control link below.
    case RT_MSG_UNIQUE_ID:
    case RT_MSG_NAME_RESULT:
        break;   // server messages: the client has no writer
    default:
        Trace(engine, "CLV: Unknown message header (type %d).\n", request->type);
        break;
    }
    // Every outcome other than 1 lands here: a writer's failure, a missing record, a server-only
    // type or an unknown type. The control link is marked closed whichever link the send used.
    if (result != 1) {
        // The session counts as lost: the next tick reports it.
        Client(engine).control.open = false;
        return -1;
    }
    return 1;
}

// ---- Dispatch -------------------------------------------------------------------------------------------

namespace {

void Refuse(RtEngine* engine, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Unlike Trace, this always logs, whatever the debugNetwork switch says, and each line ends with
// "message dropped".
void Refuse(RtEngine* engine, const char* format, ...)
{
    char line[RT_LOG_LINE_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    rt_Log(engine, "CLT: %s, message dropped\n", line);
}

RtObject* InUseObject(RtEngine* engine, uint32_t id)
{
    RtObject* object = nullptr;
    // Any return other than 1 from obj_GetObject gives null, so callers test only for null.
    return obj_GetObject(engine, static_cast<int32_t>(id), &object) == 1 ? object : nullptr;
}

void ParseMachineType(RtEngine* engine, const RtLink* link, const RtMachineTypeMsg& m)
{
    RtClientState& c = Client(engine);
    // Only the server's answer on the control link (or on the ping link while pinging) counts.
    const bool pinging = engine->state == RT_STATE_PINGING;
    // Outside pinging, only the control link counts. While pinging, the ping link counts as well.
    if (link != &c.control && !(pinging && link == c.pingLink)) {
        Refuse(engine, "MACHINE TYPE on a link other than the control link");
        return;
    }
    if (pinging) {
        Trace(engine, "CLT: + PING server is machine type %d.\n", m.machineType);
    } else {
        // The server's version and the UDP port it names in its custom field replace what was
        // stored. The port is what clt_ReceiveAll accepts datagrams from.
        std::memcpy(c.serverVersion, m.version, sizeof c.serverVersion);
        c.serverUdpPort = m.custom;
        rt_Log(engine, "\nRTLINK SERVER VERSION NUMBER -> %02d.%02d.%02d\n", m.version[0], m.version[1],
               m.version[2]);
        rt_Log(engine, "  server udp port is %d\n", static_cast<int32_t>(m.custom));
    }
    // Set in both cases. VERIFICATION reads it to tell a refusal before the server's answer from a
    // later failure.
    c.serverTypeReceived = true;
}

void ParseObjCreate(RtEngine* engine, const RtObjCreateMsg& m)
{
    const uint32_t id = m.objectId;
    Trace(engine, "CLT: Process OBJECT CREATE, oid %u.\n", id);
    RtObject image;
    // The image is decoded first, so the checks below read decoded fields rather than raw bytes.
    obj_FromImage(m.image, &image);
    // The checks run in a fixed order: the id must be in the server's range, must be free, and
    // must hold finite floats. Nothing is created until all of them pass.
    if (!obj_IsServerId(engine, id)) {
        Refuse(engine, "OBJ CREATE for id %u outside the server's ids", id);
        return;
    }
    if (InUseObject(engine, id) != nullptr) {
        Refuse(engine, "OBJ CREATE for id %u already in use", id);
        return;
    }
    // Only REAL and EVENT objects carry floats that are checked; DATA, TEXT and any other class go
    // straight to creation.
    if (image.objectClass == RT_CLASS_REAL) {
        const RtRealClassData& r = image.cls.real;
        if (!FiniteFloats(r.location, 3) || !FiniteFloats(r.velocity, 3) || !FiniteFloats(r.acceleration, 3) ||
            !FiniteGp(r.gpCode, r.gpData) || !FiniteGp(r.gpCode, r.gpRates)) {
            Refuse(engine, "OBJ CREATE for id %u with a non-finite value", id);
            return;
        }
    } else if (image.objectClass == RT_CLASS_EVENT) {
        const RtEventClassData& v = image.cls.event;
        if (!FiniteFloats(v.location, 3) || !FiniteFloats(v.velocity, 3) || !FiniteGp(v.gpCode, v.gpData)) {
            Refuse(engine, "OBJ CREATE for id %u with a non-finite value", id);
            return;
        }
    }
    const int32_t made = obj_NewObjectWithId(engine, static_cast<int32_t>(id), image.objectClass, image.type);
    // A failed creation is both traced and logged, and leaves no object.
    if (made != 1) {
        Trace(engine, "CLT: Failed to create object on network receive, error %d.\n", made);
        Refuse(engine, "OBJ CREATE for id %u failed with %d", id, made);
        return;
    }
    // Creation returned 1, so the lookup finds the new object.
    RtObject* o = InUseObject(engine, id);
    // An empty name keeps whatever name obj_NewObjectWithId gave the object.
    if (image.name[0] != '\0') {
        std::memcpy(o->name, image.name, RT_NAME_SIZE);
    }
    // Marked as not owned, because the server made it.
    o->owned = 0;
    o->uniqueId = image.uniqueId;
    o->parentId = image.parentId;
    o->transport = image.transport;
    // The server's flags, but the object stays in use: its id buffer is on the in-use list.
    o->flags = static_cast<uint16_t>(image.flags | RT_OBJ_FLAG_IN_USE);
    // Both times start at the image's dead-reckoning time, so the first update is measured from
    // the server's stamp.
    o->lastUpdate = image.drTime;
    o->drTime = image.drTime;
    // Only the class data of the matching class is copied. Other classes keep the data that
    // creation gave them.
    switch (o->objectClass) {
    case RT_CLASS_DATA:
        o->cls.data = image.cls.data;
        break;
    case RT_CLASS_REAL:
        o->cls.real = image.cls.real;
        break;
    case RT_CLASS_EVENT:
        o->cls.event = image.cls.event;
        break;
    default:
        break;
    }
    // The result of obj_ChildAdd is only traced, so a parent that is missing does not undo the
    // create.
    if (image.parentId != 0) {
        const int32_t added = obj_ChildAdd(engine, static_cast<int32_t>(image.parentId), static_cast<int32_t>(id));
        Trace(engine, "CLT: + Child oid %u added to parent oid %u child list with result %d.\n", id, image.parentId,
              added);
    }
}

void ParseObjDelete(RtEngine* engine, uint32_t id)
{
    Trace(engine, "CLT: Process OBJECT DELETE.\n");
    // The in-use test comes before the ownership test, so an unknown id gets the "not in use"
    // refusal.
    RtObject* o = InUseObject(engine, id);
    if (o == nullptr) {
        Trace(engine, "CLT: Delete object id is not valid.\n");
        Refuse(engine, "OBJ DELETE for id %u not in use", id);
        return;
    }
    if (!obj_IsServerId(engine, id)) {
        Refuse(engine, "OBJ DELETE for this client's id %u", id);
        return;
    }
    // The object is first taken out of its parent's child list, so no parent keeps the id after
    // deletion.
    if (o->parentId != 0) {
        obj_ChildRemove(engine, static_cast<int32_t>(o->parentId), static_cast<int32_t>(id));
    }
    if (o->objectClass == RT_CLASS_REAL) {
        const RtRealClassData& r = o->cls.real;
        // The loop is bounded by the array size even when childCount claims more. Each child that
        // is found loses its parent id.
        for (int32_t i = 0; i < std::min<int32_t>(r.childCount, RT_OBJ_LIST_MAX); ++i) {
            RtObject* child = nullptr;
            if (obj_GetObject(engine, static_cast<int32_t>(r.children[i]), &child) != RT_ERR_ID_INVALID) {
                child->parentId = 0;
            }
        }
    } else if (o->objectClass == RT_CLASS_TEXT) {
        // The strings of the text pairs are given back before the object goes, and each pair is
        // zeroed.
        for (RtTextPair& pair : o->cls.text.pairs) {
            if (pair.buffer != nullptr) {
                obj_ReleaseString(engine, pair.buffer);
            }
            pair = RtTextPair{};
        }
    } else if (o->objectClass == RT_CLASS_DATA) {
        RtClientState& c = Client(engine);
        int32_t kept = 0;
        // Continuous-update entries for this id are removed in place and the rest keep their
        // order. For example, ids [4, 7, 4] with 4 deleted leave [7] and a count of 1.
        for (int32_t i = 0; i < c.continuousCount; ++i) {
            if (c.continuous[i].id != static_cast<int32_t>(id)) {
                c.continuous[kept++] = c.continuous[i];
            }
        }
        c.continuousCount = kept;
    }
    RtClientState& c = Client(engine);
    // clt_ClearTickLists reserves room for every object slot, so this test keeps the push from
    // reallocating. An entry beyond the capacity is not recorded.
    if (c.deleted.size() < c.deleted.capacity()) {
        c.deleted.push_back(RtDeletedEntry{static_cast<int32_t>(id), o->objectClass});
    }
    obj_DeleteObject(engine, static_cast<int32_t>(id));
    Trace(engine, "CLT: + Deleted client oid %u.\n", id);
}

void ParseObjControl(RtEngine* engine, const RtObjControlMsg& m)
{
    const int32_t id = static_cast<int32_t>(m.objectId);
    if (InUseObject(engine, m.objectId) == nullptr) {
        Refuse(engine, "OBJ CONTROL for id %d not in use", id);
        return;
    }
    // Method 1 sets both the transport and the dead-reckoning bits; 2 sets the transport only and
    // 3 the dead-reckoning bits only. Methods 4 and 5 each set one flag from one bit of the flags.
    // Any other method is refused.
    switch (m.method) {
    case 1:
        obj_SetTransport(engine, id, m.transport);
        obj_SetDRMethod(engine, id, m.flags & RT_OBJ_DR_BITS);
        break;
    case 2:
        obj_SetTransport(engine, id, m.transport);
        break;
    case 3:
        obj_SetDRMethod(engine, id, m.flags & RT_OBJ_DR_BITS);
        break;
    case 4:
        obj_SetFlag08(engine, id, (m.flags & RT_OBJ_FLAG_SERVER) != 0);
        break;
    case 5:
        obj_SetRestricted(engine, id, (m.flags & RT_OBJ_FLAG_RESTRICTED) != 0);
        break;
    default:
        Refuse(engine, "OBJ CONTROL method %d", m.method);
        break;
    }
}

// This client's own objects only.
RtObject* OwnObject(RtEngine* engine, uint32_t id, const char* what)
{
    // The id must both lie in this client's range and be in use. The refusal names the message
    // through the given label.
    RtObject* o = obj_IsClientId(engine, id) ? InUseObject(engine, id) : nullptr;
    if (o == nullptr) {
        Refuse(engine, "%s for id %u, not an object of this client", what, id);
    }
    return o;
}

// Each result answers the request made for its own object; that request is then done.
void ParseNameResult(RtEngine* engine, const RtNameResultMsg& m)
{
    RtClientState& c = Client(engine);
    // The name request is looked up by object id in the control state's table. An id past the
    // table's end, or one with no pending request, is refused.
    if (OwnObject(engine, m.objectId, "NAME RESULT") == nullptr) {
        return;
    }
    const int32_t id = static_cast<int32_t>(m.objectId);
    std::vector<RtPendingName>& names = engine->ctl.names;
    if (static_cast<size_t>(id) >= names.size() || !names[static_cast<size_t>(id)].pending) {
        Refuse(engine, "NAME RESULT for id %d, which no request waits for", id);
        return;
    }
    // The request is copied and its slot cleared before the name is set or the callback runs, so a
    // callback that asks again for the same id finds the slot free.
    const RtPendingName request = names[static_cast<size_t>(id)];
    names[static_cast<size_t>(id)] = RtPendingName{};
    // The name is applied only for selector 0 with status 1. The buffer is one byte longer than
    // RT_NAME_SIZE, so it stays zero-terminated even when the stored name fills every byte.
    if (m.selector == 0 && m.status == 1) {
        char name[RT_NAME_SIZE + 1] = {};
        std::memcpy(name, request.name, RT_NAME_SIZE);
        obj_SetName(engine, id, name);
    }
    // The last result is kept whatever its status, and the callback also receives the status.
    c.nameResult = RtNameResult{id, m.status};
    if (request.routine != nullptr) {
        request.routine(m.status, id, request.context1, request.context2);
    }
}

void ParseRealUpdate(RtEngine* engine, const RtRealUpdateMsg& m)
{
    Trace(engine, "CLT: Process REAL UPDATE, object %u, iv 0x%x.\n", m.objectId, m.ivalSelect);
    RtObject* o = InUseObject(engine, m.objectId);
    if (o == nullptr || o->objectClass != RT_CLASS_REAL) {
        Refuse(engine, "REAL UPDATE for id %u, not a REAL object in use", m.objectId);
        return;
    }
    RtRealClassData update{};
    // The update's class bytes are placed at the class-data offset of a blank image whose class
    // byte says REAL. Decoding that image gives the fields in the same layout that OBJ CREATE
    // uses.
    RtObject carrier;
    carrier.objectClass = RT_CLASS_REAL;
    RtObjectImage image{};
    std::memcpy(image.bytes + RT_OBJ_CLASS_DATA, m.classData, RT_REAL_UPDATE_DATA);
    image.bytes[RT_OBJ_CLASS] = RT_CLASS_REAL;
    obj_FromImage(image, &carrier);
    update = carrier.cls.real;
    // The mask bits are: 0x01 appearance, 0x02 location, 0x04 velocity, 0x08 acceleration, 0x10 gp
    // code, 0x20 gp data and 0x40 gp rates. Only the fields whose bits are set are checked and
    // copied.
    const uint8_t mask = m.ivalSelect;
    // The gp code comes from the message only when 0x10 is set, otherwise it is 0. With mask 0x22,
    // for example, the data check passes at code 0 and the copy below uses g_GpDataSizes[0] bytes;
    // the object's own gp code is not consulted.
    const uint8_t code = (mask & 0x10) ? update.gpCode : 0;
    if (((mask & 0x02) && !FiniteFloats(update.location, 3)) || ((mask & 0x04) && !FiniteFloats(update.velocity, 3)) ||
        ((mask & 0x08) && !FiniteFloats(update.acceleration, 3)) || ((mask & 0x20) && !FiniteGp(code, update.gpData)) ||
        ((mask & 0x40) && !FiniteGp(code, update.gpRates))) {
        Refuse(engine, "REAL UPDATE for id %u with a non-finite value", m.objectId);
        return;
    }
    // A late datagram never moves an object back to where an earlier update left it.
    const uint32_t now = rt_LocalTime(engine);
    // The test applies only within RT_STALE_WINDOW_MS of local time after the last applied update.
    // Once that much time passes with no update, any message time is accepted.
    if (o->updateApplied && now - o->updateAppliedAt < RT_STALE_WINDOW_MS) {
        const int32_t behind = rt_TimeDiff16(o->lastUpdate, m.time);
        // For example, a last update stamped 5000 and a message stamped 4980 give 20 ms behind;
        // inside the window the message is counted and dropped. A message with the same stamp
        // gives 0 and is applied.
        if (behind >= 1 && behind <= static_cast<int32_t>(RT_STALE_WINDOW_MS)) {
            ++Client(engine).staleUpdates;
            Refuse(engine, "REAL UPDATE for id %u is %d ms older than the last one", m.objectId, behind);
            return;
        }
    }
    RtRealClassData& r = o->cls.real;
    if (mask & 0x01) {
        r.appearance = update.appearance;
    }
    if (mask & 0x02) {
        std::copy(update.location, update.location + 3, r.location);
    }
    if (mask & 0x04) {
        std::copy(update.velocity, update.velocity + 3, r.velocity);
    }
    if (mask & 0x08) {
        std::copy(update.acceleration, update.acceleration + 3, r.acceleration);
    }
    if (mask & 0x10) {
        r.gpCode = update.gpCode;
    }
    if (mask & 0x20) {
        std::memcpy(r.gpData, update.gpData, g_GpDataSizes[code]);
    }
    if (mask & 0x40) {
        std::memcpy(r.gpRates, update.gpRates, g_GpDataSizes[code]);
    }
    // The last-update time always moves. The dead-reckoning time moves only when a location was
    // sent.
    o->lastUpdate = m.time;
    if (mask & 0x02) {
        o->drTime = m.time;
    }
    o->updateApplied = true;
    o->updateAppliedAt = now;
    // The callbacks run after every field is written, so they see the new values.
    clt_FireContinuousUpdates(engine, static_cast<int32_t>(m.objectId));
}

void ParseEventUpdate(RtEngine* engine, const RtEventUpdateMsg& m)
{
    Trace(engine, "CLT: Parse EVENT UPDATE Message.\n");
    RtObject* o = InUseObject(engine, m.eventId);
    if (o == nullptr || o->objectClass != RT_CLASS_EVENT) {
        Refuse(engine, "EVENT UPDATE for id %u, not an EVENT object in use", m.eventId);
        return;
    }
    // Every field is checked and replaced. There is no mask here and no stale test, so event
    // updates take effect in the order they arrive.
    if (!FiniteFloats(m.location, 3) || !FiniteFloats(m.velocity, 3) || !FiniteGp(m.gpCode, m.gpData)) {
        Refuse(engine, "EVENT UPDATE for id %u with a non-finite value", m.eventId);
        return;
    }
    RtEventClassData& v = o->cls.event;
    v.timeout = m.timeout;
    v.appearance = m.appearance;
    std::copy(m.location, m.location + 3, v.location);
    std::copy(m.velocity, m.velocity + 3, v.velocity);
    v.gpCode = m.gpCode;
    // The gp data is zeroed before the copy, so bytes that a longer earlier code left behind do
    // not stay.
    std::memset(v.gpData, 0, sizeof v.gpData);
    std::memcpy(v.gpData, m.gpData, g_GpDataSizes[m.gpCode]);
    o->lastUpdate = m.timestamp;
    o->drTime = m.timestamp;
    Trace(engine, "CLT: + Updated event %u\n", m.eventId);
    clt_FireContinuousUpdates(engine, static_cast<int32_t>(m.eventId));
}

void ParseDataUpdate(RtEngine* engine, const RtDataUpdateMsg& m)
{
    RtObject* o = InUseObject(engine, m.objectId);
    if (o == nullptr || o->objectClass != RT_CLASS_DATA) {
        Refuse(engine, "DATA UPDATE for id %u, not a DATA object in use", m.objectId);
        return;
    }
    // The times are set before obj_DataUpdate. Its result is not tested, so the callbacks fire
    // either way.
    o->lastUpdate = m.timestamp;
    o->drTime = m.timestamp;
    obj_DataUpdate(engine, static_cast<int32_t>(m.objectId), m.size, m.payload);
    clt_FireContinuousUpdates(engine, static_cast<int32_t>(m.objectId));
}

void ParseObjIdList(RtEngine* engine, const RtObjIdListMsg& m)
{
    Trace(engine, "CLT: Parse OBJ ID LIST Message.\n");
    const int32_t id = static_cast<int32_t>(m.objectId);
    RtObject* o = InUseObject(engine, m.objectId);
    // Selector 1 replaces the child list of a REAL object. The old children lose their parent id,
    // the array is zeroed, and the new ids are stored. Each new id that is found is parented to
    // this object.
    if (m.selector == 1) {
        Trace(engine, "CLT: + Child Id List %d\n", id);
        if (o == nullptr || o->objectClass != RT_CLASS_REAL) {
            Refuse(engine, "child list for id %d, not a REAL object in use", id);
            return;
        }
        RtRealClassData& r = o->cls.real;
        for (int32_t i = 0; i < std::min<int32_t>(r.childCount, RT_OBJ_LIST_MAX); ++i) {
            RtObject* child = nullptr;
            if (obj_GetObject(engine, static_cast<int32_t>(r.children[i]), &child) != RT_ERR_ID_INVALID) {
                child->parentId = 0;
            }
        }
        std::fill(std::begin(r.children), std::end(r.children), 0u);
        r.childCount = m.count;
        for (int32_t i = 0; i < m.count; ++i) {
            // Ids that are not in use are still stored in the list, but nothing gets a parent from
            // them.
            r.children[i] = m.ids[i];
            RtObject* child = nullptr;
            if (obj_GetObject(engine, static_cast<int32_t>(m.ids[i]), &child) != RT_ERR_ID_INVALID) {
                child->parentId = m.objectId;
            }
        }
    } else if (m.selector == 2) {
        Trace(engine, "CLT: + Directed Object List %d\n", id);
        // Selector 2 hands the ids to obj_SetDirectedList, and a result other than 1 is logged.
        // The object looked up above is used only by selector 1.
        const int32_t set = obj_SetDirectedList(engine, id, m.count, m.ids);
        if (set != 1) {
            Refuse(engine, "directed list for id %d refused with %d", id, set);
        }
    } else {
        Refuse(engine, "OBJ ID LIST of kind %d", m.selector);
    }
}

} // namespace

int32_t clt_ParseMessage(RtEngine* engine, RtLink* link, const RtReceived& message)
{
    const uint8_t type = message.header.type;
    // The metric is counted and the trace written before dispatch, including for types this switch
    // ignores.
    msg_MetricParse(engine, type);
    const char* name = msg_TypeName(type);
    if (name != nullptr) {
        Trace(engine, "CLT: Parse %s message\n", name);
    } else {
        Trace(engine, "CLT: message header (type %d).\n", type);
    }
    RtClientState& c = Client(engine);
    const RtReceived::Body& b = message.body;
    switch (type) {
    case RT_MSG_MACHINE_TYPE:
        ParseMachineType(engine, link, b.machineType);
        break;
    case RT_MSG_PING:
        clt_ProcessPing(engine, message.header);
        break;
    case RT_MSG_NET_OFFSET:
        clt_ProcessNetOffset(engine, b.netOffset.offset);
        break;
    case RT_MSG_RETRANSMIT:
        if (engine->recovery.retransmit != nullptr) {
            engine->recovery.retransmit(engine, b.retransmit);
        }
        break;
    case RT_MSG_VERIFICATION:
        // A nonzero status means verified. A zero status counts as a refusal only when the
        // server's MACHINE TYPE has not come yet; otherwise the reason is RT_REFUSED_FULL. For
        // example, status 0 after MACHINE TYPE gives verified false, refused false and reason
        // RT_REFUSED_FULL.
        c.verified = b.verification.status != 0;
        c.refused = b.verification.status == 0 && !c.serverTypeReceived;
        c.refusal = c.refused ? b.verification.reason : RT_REFUSED_FULL;
        break;
    case RT_MSG_OBJ_CREATE:
        ParseObjCreate(engine, b.objCreate);
        break;
    case RT_MSG_OBJ_DELETE:
        ParseObjDelete(engine, b.objDelete.objectId);
        break;
    case RT_MSG_OBJ_CONTROL:
        ParseObjControl(engine, b.objControl);
        break;
    case RT_MSG_UNIQUE_ID:
        if (OwnObject(engine, b.uniqueId.objectId, "UNIQUE ID") != nullptr) {
            obj_SetUniqueId(engine, static_cast<int32_t>(b.uniqueId.objectId), b.uniqueId.uniqueId);
        }
        break;
    case RT_MSG_NAME:
        // NAME has no ownership test; a result of 1 from obj_SetName means the name was applied.
        if (obj_SetName(engine, static_cast<int32_t>(b.name.objectId), b.name.name) != 1) {
            Refuse(engine, "NAME for id %u not in use", b.name.objectId);
        }
        break;
    case RT_MSG_NAME_RESULT:
        ParseNameResult(engine, b.nameResult);
        break;
    case RT_MSG_REAL_UPDATE:
        ParseRealUpdate(engine, b.realUpdate);
        break;
    case RT_MSG_EVENT_UPDATE:
        ParseEventUpdate(engine, b.eventUpdate);
        break;
    case RT_MSG_DATA_UPDATE:
        ParseDataUpdate(engine, b.dataUpdate);
        break;
    case RT_MSG_TEXT_WRITE: {
        const int32_t written = obj_TextWrite(engine, static_cast<int32_t>(b.textWrite.objectId),
                                              b.textWrite.attributes, b.textWrite.text);
        if (written != 1) {
            Refuse(engine, "TEXT WRITE for id %u refused with %d", b.textWrite.objectId, written);
        }
        break;
    }
    case RT_MSG_OBJ_ID_LIST:
        ParseObjIdList(engine, b.objIdList);
        break;
    default:
        break;
    }
    // Always 1. A refused message is only logged and never ends the session.
    return 1;
}

void clt_FireContinuousUpdates(RtEngine* engine, int32_t id)
{
    RtClientState& c = Client(engine);
    RtObject* o = nullptr;
    // Nothing fires for an id that is not in use.
    if (obj_GetObject(engine, id, &o) != 1) {
        return;
    }
    for (int32_t i = 0; i < c.continuousCount; ++i) {
        // Each entry is copied before its routine runs, and the count is read again on each pass
        // of the loop.
        const RtContinuousEntry entry = c.continuous[i];
        if (entry.id == id && entry.routine != nullptr) {
            entry.routine(id, o->objectClass, o, entry.context);
        }
    }
}

void clt_AddTickError(RtEngine* engine, int32_t code, int32_t id)
{
    RtClientState& c = Client(engine);
    // At most RT_TICK_ERRORS_MAX errors are kept per tick; later ones are dropped without a log.
    if (c.tickErrorCount < RT_TICK_ERRORS_MAX) {
        c.tickErrors[c.tickErrorCount++] = RtTickError{code, id};
    }
}

void clt_ClearTickLists(RtEngine* engine)
{
    RtClientState& c = Client(engine);
    // The room reserved equals all client and server object slots, which is what lets
    // ParseObjDelete record every delete of a tick without reallocating.
    const size_t capacity = static_cast<size_t>(engine->objects.clientCount + engine->objects.serverCount);
    c.deleted.clear();
    if (c.deleted.capacity() < capacity) {
        c.deleted.reserve(capacity);
    }
    c.tickErrorCount = 0;
}

// ---- Cutting ---------------------------------------------------------------------------------------------

namespace {

// Checks a whole message and applies it: true when applied.
bool Apply(RtEngine* engine, RtLink* link, std::span<const uint8_t> message, bool datagram)
{
    // One RtReceived per thread is reused for every message, so its contents last only until the
    // next Apply on that thread.
    static thread_local RtReceived received;
    if (msg_Receive(engine, message, &received) != 1) {
        return false;
    }
    // Only datagrams go through the sequence check; stream bytes arrive in order on their own. The
    // check receives the message's signature as well as its sequence number.
    if (datagram && engine->recovery.sequenceCheck != nullptr &&
        !engine->recovery.sequenceCheck(engine, link, received.header.sequence, msg_Signature(message))) {
        return false;   // already parsed once
    }
    clt_ParseMessage(engine, link, received);
    return true;
}

} // namespace

int32_t clt_ReceiveStream(RtEngine* engine, RtLink* link, std::span<const uint8_t> bytes)
{
    RtLinkReceive& rx = link->receive;
    // The carried-over start of a message goes in front of the new bytes.
    static thread_local uint8_t joined[2 * RT_RECEIVE_BUFFER_SIZE];
    // Both parts are clamped to RT_RECEIVE_BUFFER_SIZE, so joined, which is twice that size, holds
    // them. clt_ReceiveAll reads at most the buffer size less the carry, so this clamp cuts
    // nothing from its reads.
    const int32_t carried = std::clamp(rx.carryLength, 0, RT_RECEIVE_BUFFER_SIZE);
    const int32_t fresh = static_cast<int32_t>(std::min<size_t>(bytes.size(), RT_RECEIVE_BUFFER_SIZE));
    std::memcpy(joined, rx.carry, static_cast<size_t>(carried));
    if (fresh > 0) {
        std::memcpy(joined + carried, bytes.data(), static_cast<size_t>(fresh));
    }
    const int32_t total = carried + fresh;
    // The carry is emptied before cutting starts. On a cutting failure it stays empty and the
    // caller disconnects.
    rx.carryLength = 0;
    int32_t applied = 0;
    int32_t at = 0;
    while (at < total) {
        const int32_t left = total - at;
        // The first byte of each message is its size and the fourth its type, so a message is at
        // most 255 bytes. The type is checked only when more than 3 bytes remain.
        const uint8_t size = joined[at];
        if (size < RT_MSG_HEADER_SIZE || (left > 3 && !msg_KnownType(joined[at + 3]))) {
            rt_Log(engine, "CRM: tcp message of size %d, type %d cannot be cut, link closed\n", size,
                   left > 3 ? joined[at + 3] : -1);
            return -1;
        }
        // For example, 3 carried bytes and 20 fresh ones make 23. A 10-byte message at 0 is
        // applied; a message of size 16 at 10 finds 13 bytes left, so those 13 are carried to the
        // front of the next call.
        if (size > left) {
            std::memcpy(rx.carry, joined + at, static_cast<size_t>(left));
            rx.carryLength = left;
            Trace(engine, "CRM: tcp frag of size %d stored\n", left);
            break;
        }
        // The count includes messages that a Parse routine then refused, since Apply reports only
        // decoding and the sequence check.
        applied += Apply(engine, link, std::span<const uint8_t>(joined + at, size), false) ? 1 : 0;
        at += size;
    }
    return applied;
}

int32_t clt_ReceiveDatagram(RtEngine* engine, std::span<const uint8_t> datagram)
{
    // Datagrams always belong to the update link. Each one is cut on its own, and nothing carries
    // over to the next datagram.
    RtLink* link = &Client(engine).update;
    const int32_t total = static_cast<int32_t>(datagram.size());
    int32_t applied = 0;
    int32_t at = 0;
    while (at < total) {
        const int32_t left = total - at;
        const uint8_t size = datagram[static_cast<size_t>(at)];
        if (size < RT_MSG_HEADER_SIZE || (left > 3 && !msg_KnownType(datagram[static_cast<size_t>(at + 3)]))) {
            rt_LogRepeated(engine, "CRM: udp message of size %d cannot be cut, %d bytes of the datagram dropped\n", size,
                   left);
            break;
        }
        // A message that runs past the end of the datagram is dropped with everything after it.
        if (size > left) {
            rt_LogRepeated(engine, "CRM: udp frag of size %d dropped\n", left);
            break;
        }
        const std::span<const uint8_t> message = datagram.subspan(static_cast<size_t>(at), size);
        if (msg_TestChecksum(engine, message, size) != 1) {
            // Tested before the sequence check, so corrupt bytes never move the window.
            rt_LogRepeated(engine, "bad checksum on udp socket!!!\n");
        } else {
            // A failed checksum skips only that message; cutting goes on at the next one.
            applied += Apply(engine, link, message, true) ? 1 : 0;
        }
        at += size;
    }
    return applied;
}

// ---- Receive loops ---------------------------------------------------------------------------------------

namespace {

int32_t LinkFailed(RtEngine* engine)
{
    // Only a partial message, a closed connection or no connection is logged. Every failure
    // disconnects and reports RT_RECEIVE_FAILED.
    char text[RTS_ERROR_TEXT_SIZE + 1] = {};
    const int32_t code = rts_GetError(engine, text);
    if (code == RTS_PARTIAL_MESSAGE || code == RTS_CONNECTION_CLOSED || code == RTS_NO_CONNECTION) {
        rt_Log(engine, "RTS Client Socket: %s!\n", text);
    }
    clt_Disconnect(engine);
    return RT_RECEIVE_FAILED;
}

} // namespace

int32_t clt_ReceiveAll(RtEngine* engine)
{
    RtClientState& c = Client(engine);
    if (!c.control.open) {
        return RT_RECEIVED_NOTHING;
    }
    // Pending sends are flushed first. A flush failure ends the session only when no integrated
    // server carries the bytes.
    if (rts_Flush(engine) != 1 && !engine->intServerActive) {
        return LinkFailed(engine);
    }
    int32_t parsed = 0;
    // A read never takes more than the room left beside the carry, so carry plus fresh bytes fit
    // the receive buffer.
    const int32_t room = RT_RECEIVE_BUFFER_SIZE - c.control.receive.carryLength;
    int32_t got = room;
    if (engine->intServerActive) {
        got = 0;
        if (engine->intServer.read != nullptr) {
            // With no read callback, nothing arrives. The count is clamped to 0..room whatever the
            // callback reports.
            engine->intServer.read(engine->intServer.context, c.readBuffer, room, &got);
        }
        got = std::clamp(got, 0, room);
    } else if (rts_Receive(engine, c.control.socketId, c.readBuffer, &got, RTS_READ_ONCE) != 1) {
        return LinkFailed(engine);
    }
    if (got > 0) {
        // At most one read per call is made on the control link. A stream that cannot be cut ends
        // the session.
        const int32_t applied = clt_ReceiveStream(engine, &c.control, std::span<const uint8_t>(c.readBuffer, got));
        if (applied < 0) {
            clt_Disconnect(engine);
            return RT_RECEIVE_FAILED;
        }
        parsed += applied;
    }
    if (c.update.open) {
        // Up to RT_DATAGRAMS_PER_READ datagrams are read per call. The first failed read stops the
        // loop, and only failures other than would-block are counted.
        for (int32_t i = 0; i < RT_DATAGRAMS_PER_READ; ++i) {
            int32_t size = RT_RECEIVE_BUFFER_SIZE;
            plat::Ipv4 from = 0;
            uint16_t fromPort = 0;
            if (rts_ReceiveFrom(engine, c.update.socketId, c.readBuffer, &size, &from, &fromPort) != 1) {
                if (rts_GetError(engine, nullptr) != RTS_WOULD_BLOCK) {
                    ++c.failedDatagramReads;   // the update link stays; only the control link ends a session
                }
                break;
            }
            if (from != c.serverIp || fromPort != c.serverUdpPort) {
                ++c.foreignDatagrams;
                rt_LogRepeated(engine, "CRM: datagram from %s port %d dropped, not the server's\n",
                       plat::FormatIpv4(from).c_str(), fromPort);
                continue;
            }
            parsed += clt_ReceiveDatagram(engine, std::span<const uint8_t>(c.readBuffer, size));
        }
    }
    // RT_RECEIVED means at least one message was applied. A read that only completed a carry, or
    // only held refused datagrams, reports nothing.
    return parsed > 0 ? RT_RECEIVED : RT_RECEIVED_NOTHING;
}

int32_t clt_ReceivePing(RtEngine* engine)
{
    RtClientState& c = Client(engine);
    // Without a ping link of its own the ping goes over the control link.
    if (engine->intServerActive || c.pingLink == nullptr || c.pingLink == &c.control) {
        return clt_ReceiveAll(engine);
    }
    if (!c.ping.open) {
        return RT_RECEIVED_NOTHING;
    }
    RtLinkReceive& rx = c.ping.receive;
    int32_t parsed = 0;
    for (;;) {
        // Each read asks for exactly what the current phase still lacks: the rest of the header,
        // or the rest of the message the header sized.
        int32_t size = rx.wanted - rx.cursor;
        if (rts_Receive(engine, c.ping.socketId, rx.message + rx.cursor, &size, RTS_READ_ALL) != 1) {
            ++rx.errors;
            char text[RTS_ERROR_TEXT_SIZE + 1] = {};
            const int32_t code = rts_GetError(engine, text);
            if (code == RTS_PARTIAL_MESSAGE || code == RTS_CONNECTION_CLOSED || code == RTS_NO_CONNECTION) {
                rt_Log(engine, "RTS Client Socket: %s!\n", text);
            }
            // On a read error any partial message is thrown away and the reader returns to the
            // header phase.
            ResetReader(rx);
            return RT_RECEIVE_FAILED;
        }
        rx.cursor += size;
        // A short read leaves the cursor where the bytes stopped, and the next call goes on from
        // there.
        if (rx.cursor < rx.wanted) {
            break;   // the rest comes with a later read
        }
        if (rx.readingType == RT_MSG_NONE) {
            const uint8_t messageSize = rx.message[0];
            const uint8_t type = rx.message[3];
            if (messageSize < RT_MSG_HEADER_SIZE || !msg_KnownType(type)) {
                rt_Log(engine, "CRM: ping message of size %d, type %d cannot be read\n", messageSize, type);
                ++rx.errors;
                ResetReader(rx);
                return RT_RECEIVE_FAILED;
            }
            // For example, a 6-byte header announcing 20 bytes sets wanted to 20, and the next
            // pass reads the other 14 after the header. A header that announces only its own size
            // is parsed at once.
            if (messageSize > RT_MSG_HEADER_SIZE) {
                rx.readingType = type;
                rx.wanted = messageSize;
                continue;
            }
        }
        static thread_local RtReceived received;
        // A message that fails to decode is skipped. The reader is reset either way, and the loop
        // reads the next header.
        if (msg_Receive(engine, std::span<const uint8_t>(rx.message, rx.wanted), &received) == 1) {
            clt_ParseMessage(engine, &c.ping, received);
            ++parsed;
        }
        ResetReader(rx);
    }
    return parsed > 0 ? RT_RECEIVED : RT_RECEIVED_NOTHING;
}

int32_t clt_ReceiveLoop(RtEngine* engine)
{
    RtControlState& k = engine->ctl;
    int32_t result = RT_RECEIVED;
    // Reading repeats until a call brings nothing or the link fails, so one call drains everything
    // already waiting.
    while ((result = clt_ReceiveAll(engine)) == RT_RECEIVED) {
        // Something arrived: the silence watch starts again from now.
        k.lastReceive = rt_ClockMs(engine);
        k.silence = 0;
    }
    if (result == RT_RECEIVE_FAILED) {
        // A failure is recorded as a fatal network tick error with id 0; clt_ReceiveAll has
        // already disconnected by then.
        clt_AddTickError(engine, RT_ERR_FATAL_NETWORK, 0);
    }
    // The result is RT_RECEIVED_NOTHING when draining ended normally, or RT_RECEIVE_FAILED.
    return result;
}

// ---- Latency --------------------------------------------------------------------------------------------

int32_t clt_MeasureLatency(RtEngine* engine, int32_t pings, int32_t* latency)
{
    // The ping link is used when one is set, otherwise the control link.
    RtClientState& c = Client(engine);
    RtLink* link = c.pingLink != nullptr ? c.pingLink : &c.control;
    if (latency != nullptr) {
        *latency = 0;
    }
    // The latency word is zeroed first, so a failed start leaves 0 in it.
    if (clt_BeginLatency(engine, link, pings) != 1) {
        return -1;
    }
    for (;;) {
        // When hosting, the integrated server is run each pass so that it can answer the pings.
        if (engine->intServerActive && engine->intServer.run != nullptr) {
            engine->intServer.run(engine->intServer.context);
        }
        if (clt_ReceivePing(engine) == RT_RECEIVE_FAILED) {
            return -1;
        }
        // 0 means the measurement is still waiting. The loop ends only on a nonzero result or a
        // failed receive, and has no time limit of its own.
        const int32_t result = clt_LatencyResult(engine, latency);
        if (result != 0) {
            return result;
        }
        rt_Idle(engine);
    }
}
