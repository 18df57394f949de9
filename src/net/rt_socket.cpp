// rt_socket.cpp -- the socket table over plat::Socket. Host sockets are always non-blocking: a
// connect waits on the engine's clock (calling its idle routine) for at most 5 s, so a peer that
// never answers cannot hold the game thread.
#include "net/rt_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/rt_engine.h"

namespace {

RtSocketModule& Module(RtEngine* engine)
{
    return engine->sockets;
}

// Ids count from 1 and index m.sockets directly. An id yields a record only while the module is
// started, the id lies in 1..RTS_SOCKETS and the record still holds a valid socket; every other
// case gives nullptr.
RtsSocket* Record(RtEngine* engine, int32_t id)
{
    RtSocketModule& m = Module(engine);
    if (!m.started || id < 1 || id > RTS_SOCKETS || !m.sockets[id].socket.Valid()) {
        return nullptr;
    }
    return &m.sockets[id];
}

// Keeps the host error in the module's own code space (see rts_ErrorCode), so rts_GetError can
// report it later.
void KeepHostError(RtEngine* engine)
{
    Module(engine).lastError = rts_ErrorCode(plat::SocketLastError());
}

// An error line carries the host's text of the current error number.
void HostErrorLine(RtEngine* engine, const char* text)
{
    // The host error is read and kept before anything else runs, so the logging that follows
    // cannot replace it.
    KeepHostError(engine);
    errno = plat::SocketLastError();
    rt_LogError(engine, text);
}

// Truncates to RTS_TEXT_SIZE - 1 characters and always terminates, so out must hold RTS_TEXT_SIZE
// bytes.
void CopyText(char* out, const char* in)
{
    std::snprintf(out, RTS_TEXT_SIZE, "%s", in);
}

// Takes the head of the free id list and marks it held with useCount 1. An empty list gives
// RTS_ERR_ID_BUFFERS. It is traced only once until rts_CreateModule clears outOfIdsNoted.
int32_t GetIdBuff(RtEngine* engine, RtIdBuff** out)
{
    RtSocketModule& m = Module(engine);
    RtIdBuff* buffer = m.freeIds.next;
    if (buffer == nullptr) {
        if (!m.outOfIdsNoted) {
            rt_Trace(engine, "RTS GetIdBuff...out of socket id buffers.\n");
            m.outOfIdsNoted = true;
        }
        return RTS_ERR_ID_BUFFERS;
    }
    idf_Unlink(buffer);
    buffer->useCount = 1;
    *out = buffer;
    return 1;
}

// Only a held buffer (useCount 1) is returned. Any other count is refused with -1, so a second
// free of the same id does nothing. Unlinking first takes the buffer off the used list before it
// is appended to the free list.
int32_t FreeIdBuff(RtEngine* engine, RtIdBuff* buffer)
{
    if (buffer->useCount != 1) {
        rt_Trace(engine, "RTS: FreeIdBuff has invalid use count?\n");
        return -1;
    }
    buffer->useCount = 0;
    idf_Unlink(buffer);
    return idf_Append(&Module(engine).freeIds, buffer);
}

// Applies the difference between current flags c and new flags n to a socket.
int32_t ApplyOptions(RtEngine* engine, plat::Socket& s, uint32_t c, uint32_t n)
{
    // c is 0 on creation, so only bits set in n count then. Reuse-address is set whenever n has
    // RTS_LISTEN. No-delay is set on streams only when the non-blocking bit changes. Broadcast is
    // changed only when its bit differs, and on creation only for datagrams. Example: creating a
    // datagram socket with RTS_BROADCAST gives broadcastOn, and SetBroadcast(true) runs.
    const bool datagram = (n & RTS_DATAGRAM) != 0;
    if ((n & RTS_LISTEN) && !s.SetReuseAddress(true)) {
        HostErrorLine(engine, "-- ERROR -- \tRTS Option... setsockopt() for SO_REUSEADDR");
        return RTS_ERR_OPTION;
    }
    if (((c ^ n) & RTS_NONBLOCKING) && !datagram && !s.SetNoDelay(true)) {
        HostErrorLine(engine, "-- ERROR -- \tRTS Option... setsockopt() for RTS_TCP_OPTIONS");
        return RTS_ERR_OPTION;
    }
    const bool broadcastOn = (n & RTS_BROADCAST) && !(c & RTS_BROADCAST);
    const bool broadcastOff = (c & RTS_BROADCAST) && !(n & RTS_BROADCAST);
    if ((broadcastOn || broadcastOff) && (datagram || c != 0) && !s.SetBroadcast(broadcastOn)) {
        HostErrorLine(engine, "-- ERROR -- \tRTS Option... setsockopt() for SO_BROADCAST");
        return RTS_ERR_OPTION;
    }
    return 1;
}

// s.Connect gives a negative value on failure, 0 while pending and positive when done. A pending
// connect is polled with ConnectDone, calling rt_Idle between polls, until it finishes, fails or
// RTS_CONNECT_WAIT_MS passes on the engine's clock.
int32_t Connect(RtEngine* engine, plat::Socket& s, plat::Ipv4 address, int32_t port)
{
    int32_t state = s.Connect(address, static_cast<uint16_t>(port));
    if (state < 0) {
        HostErrorLine(engine, "-- ERROR -- \tRTS Connect... connect()");
        return RTS_ERR_CONNECT;
    }
    uint32_t deadline = RTS_CONNECT_WAIT_MS;
    rt_SetDeadline(engine, &deadline);
    while (state == 0) {
        state = s.ConnectDone();
        if (state < 0) {
            HostErrorLine(engine, "-- ERROR -- \tRTS Connect... connect()");
            return RTS_ERR_CONNECT;
        }
        if (state == 0) {
            if (rt_DeadlinePassed(engine, deadline)) {
                rt_LogError(engine, "-- ERROR -- \tRTS Connect... select() returns incorrect count");
                return RTS_ERR_CONNECT;
            }
            rt_Idle(engine);
        }
    }
    return 1;
}

// Returns the new id, or -RTS_ERR_CONNECT. The id buffer is refused if its slot still holds a
// valid socket, and then it goes straight back to the free list. s is moved into the record only
// after every check passes.
int32_t AssignSocketId(RtEngine* engine, plat::Socket&& s, const RtsRequest& request, plat::Ipv4 peer, int32_t aux)
{
    RtSocketModule& m = Module(engine);
    RtIdBuff* buffer = nullptr;
    if (GetIdBuff(engine, &buffer) != 1 || m.sockets[buffer->id].socket.Valid()) {
        if (buffer != nullptr) {
            FreeIdBuff(engine, buffer);
        }
        rt_Trace(engine, "RTS AssignSocketId... no sockets assigned\n.");
        return -RTS_ERR_CONNECT;
    }
    idf_InsertAfter(&m.usedIds, buffer);
    buffer->aux = aux;
    plat::Ipv4 localAddress = 0;
    uint16_t localPort = 0;
    if (!s.LocalName(&localAddress, &localPort)) {
        HostErrorLine(engine, "-- ERROR -- \tRTS AssignId... getsockname()");
        FreeIdBuff(engine, buffer);
        return -RTS_ERR_CONNECT;
    }
    RtsSocket& r = m.sockets[buffer->id];
    // The record is cleared before filling, so nothing from the slot's earlier socket carries
    // over.
    r = RtsSocket{};
    r.socket = std::move(s);
    r.aux = aux;
    r.flags = request.flags;
    r.localPort = localPort;
    CopyText(r.localAddress, plat::FormatIpv4(localAddress).c_str());
    char host[RTS_TEXT_SIZE] = {};
    rts_GetLocalIp(engine, host, sizeof host);
    CopyText(r.localHost, host);
    CopyText(r.peer, request.peer);
    r.peerPort = request.peerPort;
    r.peerAddress = peer;
    // inUse counts records holding a valid socket; rts_CloseSocket decrements it.
    ++m.inUse;
    return buffer->id;
}

} // namespace

// Maps a POSIX error number to the module's codes. Would-block, in-progress, closed and
// not-connected get named RTS codes, listed errors get fixed codes, and any other error becomes
// 10000 plus the host number; host error 5, for example, gives 10005.
int32_t rts_ErrorCode(int hostError)
{
    switch (hostError) {
    case 0: return 0;
    case EAGAIN: return RTS_WOULD_BLOCK;
    case EINPROGRESS:
    case EALREADY: return RTS_IN_PROGRESS;
    case ECONNRESET:
    case EPIPE: return RTS_CONNECTION_CLOSED;
    case ENOTCONN: return RTS_NO_CONNECTION;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EBADF:
    case ENOTSOCK: return 10038;
    case EMSGSIZE: return 10040;
    case ENOPROTOOPT: return 10042;
    case EADDRINUSE: return 10048;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ENOBUFS: return 10055;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    default: return 10000 + hostError;
    }
}

// Calling it again while started changes nothing. The free id list is rebuilt in ascending order,
// so the first socket created gets id 1.
int32_t rts_CreateModule(RtEngine* engine, int32_t sockets)
{
    RtSocketModule& m = Module(engine);
    rt_Log(engine, "\nCreating RT Sockets Module...\n");
    if (m.started) {
        return 1;
    }
    // The table is fixed at 10; a request above 9 is cut to 10.
    m.count = (sockets > 9 || sockets <= 0) ? RTS_SOCKETS : sockets;
    rt_Log(engine, "System will support a maximum of %d sockets.\n", m.count);
    m.freeIds = RtIdBuff{};
    m.usedIds = RtIdBuff{};
    m.outOfIdsNoted = false;
    // Each buffer is inserted after the previous one, keeping the order. With count 4 the free
    // list reads 1, 2, 3, 4.
    RtIdBuff* last = &m.freeIds;
    for (int32_t i = 0; i < m.count; ++i) {
        m.idBuffs[i] = RtIdBuff{};
        m.idBuffs[i].id = i + 1;
        idf_InsertAfter(last, &m.idBuffs[i]);
        last = &m.idBuffs[i];
    }
    rt_Log(engine, "Allocating space for %d sockets.\n", m.count);
    // Every record is cleared, including those beyond count.
    for (RtsSocket& s : m.sockets) {
        s = RtsSocket{};
    }
    m.inUse = 0;
    m.pendingError = 0;
    m.started = true;
    return 1;
}

// Records are cleared only when the module was started. The id lists are left as they are, because
// rts_CreateModule rebuilds them.
void rts_DestroyModule(RtEngine* engine)
{
    RtSocketModule& m = Module(engine);
    rt_Log(engine, "\nDestroy RT Sockets Module...\n");
    if (m.started) {
        for (RtsSocket& s : m.sockets) {
            s = RtsSocket{};
        }
        m.started = false;
    }
    m.inUse = 0;
    m.count = RTS_SOCKETS;
}

plat::Ipv4 rts_BindAddress(RtEngine* engine)
{
    return engine->bindAddress != 0 ? engine->bindAddress : plat::DefaultBindAddress();
}

// Starts the module on first use. Returns the new id, or -1 with createError holding the reason:
// RTS_ERR_CONNECT by default, RTS_ERR_OPTION when options fail, 0 on success. Steps run in the
// order create, options, buffers, bind, listen, connect, assign. On any early return the local
// socket s is not handed on.
int32_t rts_CreateSocket(RtEngine* engine, const RtsRequest& request, int32_t aux)
{
    if (!Module(engine).started) {
        rts_CreateModule(engine, RTS_SOCKETS);
    }
    int32_t& why = Module(engine).createError;
    why = RTS_ERR_CONNECT;
    plat::Ipv4 peer = 0;
    if (request.flags & RTS_CONNECT) {
        char host[RTS_TEXT_SIZE];
        CopyText(host, request.peer);
        // A connecting request may name a host: it is resolved into dotted text first, then
        // parsed.
        if (rts_ResolveHost(engine, host, sizeof host) != 1 || !plat::ParseIpv4(host, &peer)) {
            return -1;
        }
    } else {
        // Without RTS_CONNECT the peer is parsed as given, and a failed parse leaves it 0.
        plat::ParseIpv4(request.peer, &peer);
    }
    plat::Socket s((request.flags & RTS_DATAGRAM) ? plat::SocketKind::Datagram : plat::SocketKind::Stream);
    if (!s.Valid()) {
        HostErrorLine(engine, "-- ERROR -- \tRTS Create... socket()");
        return -1;
    }
    if (ApplyOptions(engine, s, 0, request.flags) != 1) {
        why = RTS_ERR_OPTION;
        return -1;
    }
    s.SetBuffers(RTS_BUFFER_BYTES, RTS_BUFFER_BYTES);
    if (!s.Bind(rts_BindAddress(engine), static_cast<uint16_t>(request.localPort))) {
        HostErrorLine(engine, "-- ERROR -- \tRTS Create... bind()");
        return -1;
    }
    if ((request.flags & RTS_LISTEN) && !s.Listen(RTS_BACKLOG)) {
        HostErrorLine(engine, "-- ERROR -- \tRTS Listen... listen()");
        return -1;
    }
    if ((request.flags & RTS_CONNECT) && Connect(engine, s, peer, request.peerPort) != 1) {
        return -1;
    }
    const int32_t id = AssignSocketId(engine, std::move(s), request, peer, aux);
    if (id < 0) {
        return -1;
    }
    RtsSocket& r = Module(engine).sockets[id];
    r.metrics = RtsMetrics{};
    r.metrics.id = id;
    r.metrics.aux = aux;
    // Listen takes precedence over stream, which takes precedence over datagram, so the kinds are
    // 1, 2 and 3.
    r.metrics.kind = (request.flags & RTS_LISTEN) ? 1 : (request.flags & RTS_STREAM) ? 2 : 3;
    // Only the low 16 bits of the local time are kept.
    r.metrics.lastReceive = static_cast<uint16_t>(rt_LocalTime(engine));
    CopyText(r.metrics.peer, request.peer);
    why = 0;
    return id;
}

// Needs a dotted address, since no name is resolved here. The record stays unchanged when parsing
// fails.
int32_t rts_SetPeer(RtEngine* engine, int32_t id, const char* address, int32_t port)
{
    RtsSocket* r = Record(engine, id);
    plat::Ipv4 peer = 0;
    if (r == nullptr || address == nullptr || !plat::ParseIpv4(address, &peer)) {
        return -1;
    }
    CopyText(r->peer, address);
    r->peerPort = port;
    r->peerAddress = peer;
    return 1;
}

// Id buffers sit at id - 1 because ids start at 1. The buffer is freed only when held, and inUse
// drops only when a socket was really open.
void rts_CloseSocket(RtEngine* engine, int32_t id)
{
    RtSocketModule& m = Module(engine);
    if (!m.started || id < 1 || id > RTS_SOCKETS) {
        return;
    }
    RtIdBuff& buffer = m.idBuffs[id - 1];
    if (buffer.useCount == 1) {
        FreeIdBuff(engine, &buffer);
    }
    if (m.sockets[id].socket.Valid()) {
        --m.inUse;
    }
    m.sockets[id] = RtsSocket{};   // shuts down both directions and closes
}

// On entry *size is the room; on return it is the bytes read. A datagram socket takes one datagram
// per call and drops the sender. A stream with RTS_READ_ALL keeps reading until full or until
// nothing waits. Nothing waiting still returns 1, with *size possibly 0.
int32_t rts_Receive(RtEngine* engine, int32_t id, uint8_t* buffer, int32_t* size, int32_t mode)
{
    const int32_t wanted = *size;
    *size = 0;
    RtsSocket* r = Record(engine, id);
    if (r == nullptr || wanted < 0) {
        Module(engine).lastError = 10038;
        return -1;
    }
    const bool datagram = rts_SocketKind(engine, id) == RTS_KIND_DATAGRAM;
    int32_t got = 0;
    while (got < wanted) {
        int64_t n = 0;
        if (datagram) {
            plat::Ipv4 from = 0;
            uint16_t fromPort = 0;
            n = r->socket.ReceiveFrom(buffer + got, wanted - got, &from, &fromPort);
        } else {
            n = r->socket.Receive(buffer + got, wanted - got);
        }
        if (n < 0) {
            if (plat::SocketLastError() == EAGAIN) {
                break;   // nothing more waiting now
            }
            HostErrorLine(engine, "-- ERROR -- \tRTS Recv... recv()");
            *size = got;
            return -1;
        }
        // A zero-byte stream read means the peer closed. It sets pendingError, which rts_GetError
        // reports once.
        if (n == 0 && !datagram) {
            Module(engine).pendingError = RTS_CONNECTION_CLOSED;
            *size = got;
            return -1;
        }
        got += static_cast<int32_t>(n);
        ++r->metrics.receives;
        r->metrics.receiveBytes += static_cast<int32_t>(n);
        r->metrics.lastReceive = static_cast<uint16_t>(rt_LocalTime(engine));
        if (mode != RTS_READ_ALL || datagram) {
            break;
        }
    }
    *size = got;
    return 1;
}

// One read of any kind of socket that also gives the sender. Errors are only kept, not logged, so
// a would-block also returns -1, and the reason is read through rts_GetError.
int32_t rts_ReceiveFrom(RtEngine* engine, int32_t id, uint8_t* buffer, int32_t* size, plat::Ipv4* from,
                        uint16_t* fromPort)
{
    const int32_t room = *size;
    *size = 0;
    RtsSocket* r = Record(engine, id);
    if (r == nullptr) {
        Module(engine).lastError = 10038;
        return -1;
    }
    const int64_t n = r->socket.ReceiveFrom(buffer, room, from, fromPort);
    if (n < 0) {
        KeepHostError(engine);
        return -1;
    }
    *size = static_cast<int32_t>(n);
    ++r->metrics.receives;
    r->metrics.receiveBytes += static_cast<int32_t>(n);
    r->metrics.lastReceive = static_cast<uint16_t>(rt_LocalTime(engine));
    return 1;
}

namespace {

// Sends what waits in a stream's queue: 1 (some may still wait), -1 when the socket failed.
int32_t FlushQueue(RtEngine* engine, RtsSocket& r)
{
    while (!r.queue.empty()) {
        const int64_t n = r.socket.Send(r.queue.data(), static_cast<int64_t>(r.queue.size()));
        if (n < 0) {
            if (plat::SocketLastError() == EAGAIN) {
                return 1;
            }
            HostErrorLine(engine, "-- ERROR -- \tRTS Send.... send()");
            return -1;
        }
        ++r.metrics.sends;
        r.metrics.sendBytes += static_cast<int32_t>(n);
        r.queue.erase(r.queue.begin(), r.queue.begin() + n);
    }
    return 1;
}

} // namespace

// While the integrated server is active, bytes go to it and the id is not looked at. Datagram
// sends that fail with would-block, no-buffers or refused are counted as dropped and report
// success.
int32_t rts_SocketSend(RtEngine* engine, int32_t id, const uint8_t* bytes, int32_t length)
{
    if (rt_IntServerActive(engine)) {
        // The integrated server takes whole messages in process.
        return rt_IntServerWrite(engine, bytes, length) == 1 ? 1 : -1;
    }
    RtsSocket* r = Record(engine, id);
    if (r == nullptr || length < 0) {
        Module(engine).lastError = 10038;
        return -1;
    }
    if (rts_SocketKind(engine, id) == RTS_KIND_DATAGRAM) {
        const int64_t n = r->socket.SendTo(bytes, length, r->peerAddress, static_cast<uint16_t>(r->peerPort));
        if (n < 0) {
            const int error = plat::SocketLastError();
            if (error == EAGAIN || error == ENOBUFS || error == ECONNREFUSED) {
                // A datagram may be lost anyway; the link stays up.
                ++Module(engine).droppedDatagrams;
                KeepHostError(engine);
                return 1;
            }
            HostErrorLine(engine, "-- ERROR -- \tRTS Send.... send()");
            return -1;
        }
        ++r->metrics.sends;
        r->metrics.sendBytes += static_cast<int32_t>(n);
        return 1;
    }
    // Bytes already queued must go first, so new bytes never overtake them. The direct send below
    // is tried only when the queue has emptied.
    if (FlushQueue(engine, *r) != 1) {
        return -1;
    }
    int32_t sent = 0;
    if (r->queue.empty()) {
        const int64_t n = r->socket.Send(bytes, length);
        if (n < 0 && plat::SocketLastError() != EAGAIN) {
            HostErrorLine(engine, "-- ERROR -- \tRTS Send.... send()");
            return -1;
        }
        if (n > 0) {
            sent = static_cast<int32_t>(n);
            ++r->metrics.sends;
            r->metrics.sendBytes += sent;
        }
    }
    // What the socket did not take is queued. Example: length 100 with 60 sent queues 40. If the
    // queue would pass RTS_SEND_QUEUE_BYTES, the whole rest is refused with RTS_WOULD_BLOCK,
    // though the bytes already sent stay sent.
    const int32_t rest = length - sent;
    if (rest > 0) {
        if (static_cast<int32_t>(r->queue.size()) + rest > RTS_SEND_QUEUE_BYTES) {
            rt_Log(engine, "RTS Send... %d bytes waiting for socket %d, no room for %d more\n",
                   static_cast<int32_t>(r->queue.size()), id, rest);
            Module(engine).lastError = RTS_WOULD_BLOCK;
            return -1;
        }
        r->queue.insert(r->queue.end(), bytes + sent, bytes + length);
    }
    return 1;
}

// Every socket with queued bytes is tried, even after one fails; any failure makes the result -1.
int32_t rts_Flush(RtEngine* engine)
{
    RtSocketModule& m = Module(engine);
    if (!m.started) {
        return 1;
    }
    int32_t result = 1;
    for (int32_t id = 1; id <= RTS_SOCKETS; ++id) {
        RtsSocket& r = m.sockets[id];
        if (r.socket.Valid() && !r.queue.empty() && FlushQueue(engine, r) != 1) {
            result = -1;
        }
    }
    return result;
}

// An unknown id reports 0 bytes queued.
int32_t rts_QueuedBytes(RtEngine* engine, int32_t id)
{
    const RtsSocket* r = Record(engine, id);
    return r != nullptr ? static_cast<int32_t>(r->queue.size()) : 0;
}

// A pending error such as a closed connection is reported instead of lastError and cleared once
// read; lastError stays. text must hold RTS_ERROR_TEXT_SIZE + 1 bytes.
int32_t rts_GetError(RtEngine* engine, char* text)
{
    RtSocketModule& m = Module(engine);
    int32_t code = m.lastError;
    if (m.pendingError != 0) {
        code = m.pendingError;
        m.pendingError = 0;
    }
    if (text != nullptr) {
        const char* name = "UNSPECIFIED ERROR";
        switch (code) {
        case RTS_PARTIAL_MESSAGE: name = "PARTIAL RTLINK MSG IN SOCKET PACKET"; break;
        case 10014: name = "WSAEFAULT"; break;
        case 10022: name = "WSAEINVAL"; break;
        case RTS_WOULD_BLOCK: name = "CALL WOULD NORMALLY WAIT"; break;
        case RTS_IN_PROGRESS: name = "BLOCKING CALL IN PROGRESS"; break;
        case 10038: name = "WSAENOTSOCK"; break;
        case 10042: name = "WSAENOPROTOOPT"; break;
        case 10050: name = "WSAENETDOWN"; break;
        case 10052: name = "WSAENETRESET"; break;
        case RTS_CONNECTION_CLOSED: name = "CONNECTION CLOSED"; break;
        case RTS_NO_CONNECTION: name = "NO CONNECTION EXISTS"; break;
        case 10093: name = "WSANOTINITIALIZED"; break;
        default: break;
        }
        std::snprintf(text, RTS_ERROR_TEXT_SIZE + 1, "%s", name);
    }
    return code;
}

void rts_GetLocalIp(RtEngine* engine, char* text, int32_t size)
{
    if (text == nullptr || size <= 0) {
        return;
    }
    // The bound address, else the first outward interface, else loopback (a host name often
    // resolves to a loopback alias only).
    plat::Ipv4 address = rts_BindAddress(engine);
    if (address == plat::IPV4_ANY && !plat::FirstInterfaceIpv4(&address)) {
        address = plat::IPV4_LOOPBACK;
    }
    std::snprintf(text, static_cast<size_t>(size), "%s", plat::FormatIpv4(address).c_str());
}

// Rewrites host in place with its dotted address, bounded by size; on failure host is left as
// given.
int32_t rts_ResolveHost(RtEngine* engine, char* host, int32_t size)
{
    rt_Log(engine, "\nHost '%s' resolved to... ", host);
    plat::Ipv4 address = 0;
    if (!plat::ResolveIpv4(host, &address)) {
        rt_Log(engine, "NOT RESOLVED!\n\n");
        return -1;
    }
    std::snprintf(host, static_cast<size_t>(size), "%s", plat::FormatIpv4(address).c_str());
    rt_Log(engine, "%s\n\n", host);
    return 1;
}

int32_t rts_GetSocketFlags(RtEngine* engine, int32_t id, uint32_t* out)
{
    const RtsSocket* r = Record(engine, id);
    if (r == nullptr) {
        return -1;
    }
    *out = r->flags;
    return 1;
}

// r->flags keeps its old value unless ApplyOptions returns 1, so the next call compares against
// it.
int32_t rts_SetOptions(RtEngine* engine, int32_t id, uint32_t flags)
{
    RtsSocket* r = Record(engine, id);
    if (r == nullptr) {
        rt_LogError(engine, "-- ERROR -- \tRTS Option... requested option not supported");
        return RTS_ERR_OPTION;
    }
    const int32_t result = ApplyOptions(engine, r->socket, r->flags, flags);
    if (result == 1) {
        r->flags = flags;
    }
    return result;
}

// An unknown id is reported as a stream.
int32_t rts_SocketKind(RtEngine* engine, int32_t id)
{
    const RtsSocket* r = Record(engine, id);
    return (r != nullptr && r->socket.Kind() == plat::SocketKind::Datagram) ? RTS_KIND_DATAGRAM : RTS_KIND_STREAM;
}

// Read-and-clear: the four traffic counters restart at 0 after each copy, so each call gives the
// counts since the previous one, while the other fields are kept.
int32_t rts_GetMetrics(RtEngine* engine, int32_t id, RtsMetrics* out)
{
    RtsSocket* r = Record(engine, id);
    if (r == nullptr) {
        return -1;
    }
    *out = r->metrics;
    r->metrics.sends = 0;
    r->metrics.sendBytes = 0;
    r->metrics.receives = 0;
    r->metrics.receiveBytes = 0;
    return 1;
}
