// rt_socket.h -- the engine's socket layer: a fixed table of sockets known by id (1 .. 10),
// creation with option flags, binding, connecting within 5 s, reads once or until a wanted
// length, sends (stream bytes that cannot leave at once wait in a queue), error codes and
// texts, address resolving and per-socket counters.
#pragma once

#include <cstdint>
#include <vector>

#include "net/rt_idfact.h"
#include "platform/sockets/sockets.h"

struct RtEngine;

inline constexpr int32_t RTS_SOCKETS = 10;
inline constexpr int32_t RTS_BUFFER_BYTES = 32768;       // host receive and send buffers
inline constexpr int32_t RTS_BACKLOG = 10;
inline constexpr uint32_t RTS_CONNECT_WAIT_MS = 5000;
inline constexpr int32_t RTS_SEND_QUEUE_BYTES = 65536;    // stream bytes waiting to leave
inline constexpr int32_t RTS_TEXT_SIZE = 20;
inline constexpr int32_t RTS_ERROR_TEXT_SIZE = 50;

// Creation flags.
inline constexpr uint32_t RTS_STREAM = 0x01;
inline constexpr uint32_t RTS_DATAGRAM = 0x02;
inline constexpr uint32_t RTS_LISTEN = 0x04;
inline constexpr uint32_t RTS_CONNECT = 0x08;
inline constexpr uint32_t RTS_BROADCAST = 0x80;
inline constexpr uint32_t RTS_NONBLOCKING = 0x400;

// Receive modes.
inline constexpr int32_t RTS_READ_ONCE = 1;
inline constexpr int32_t RTS_READ_ALL = 2;

// Codes of this layer and the socket error codes rts_GetError reports.
inline constexpr int32_t RTS_ERR_MEMORY = 2;
inline constexpr int32_t RTS_ERR_ID_BUFFERS = 3;
inline constexpr int32_t RTS_ERR_CONNECT = 5;
inline constexpr int32_t RTS_ERR_OPTION = 6;
inline constexpr int32_t RTS_PARTIAL_MESSAGE = 13;
inline constexpr int32_t RTS_WOULD_BLOCK = 10035;
inline constexpr int32_t RTS_IN_PROGRESS = 10036;
inline constexpr int32_t RTS_CONNECTION_CLOSED = 10054;
inline constexpr int32_t RTS_NO_CONNECTION = 10057;

struct RtsRequest {
    uint32_t flags = 0;
    int32_t localPort = 0;
    char peer[RTS_TEXT_SIZE] = {};   // host name or dotted address
    int32_t peerPort = 0;
};

struct RtsMetrics {
    int32_t id = 0;
    char peer[RTS_TEXT_SIZE] = {};
    int32_t aux = 0;
    int32_t kind = 0;            // 1 listening, 2 stream, 3 datagram
    int32_t sends = 0;
    int32_t sendBytes = 0;
    int32_t receives = 0;
    int32_t receiveBytes = 0;
    uint16_t lastReceive = 0;    // local clock, 16 bits
};

struct RtsSocket {
    plat::Socket socket;         // invalid when the record is free
    int32_t aux = 0;
    uint32_t flags = 0;
    char localHost[RTS_TEXT_SIZE] = {};
    char localAddress[RTS_TEXT_SIZE] = {};
    char peer[RTS_TEXT_SIZE] = {};
    int32_t localPort = 0;
    int32_t peerPort = 0;
    plat::Ipv4 peerAddress = 0;
    std::vector<uint8_t> queue;  // stream bytes not yet accepted by the host, oldest first
    RtsMetrics metrics;
};

struct RtSocketModule {
    bool started = false;
    int32_t count = RTS_SOCKETS;
    int32_t inUse = 0;
    int32_t pendingError = 0;
    int32_t lastError = 0;             // code of the last failed host call
    int32_t createError = 0;           // why the last rts_CreateSocket failed (2, 3, 5, 6), or 0
    RtIdBuff idBuffs[RTS_SOCKETS] = {};
    RtIdBuff freeIds{};
    RtIdBuff usedIds{};
    bool outOfIdsNoted = false;
    RtsSocket sockets[RTS_SOCKETS + 1];   // index = id; 0 unused
    int32_t droppedDatagrams = 0;      // datagrams not sent or not taken (would block, refused)
};

int32_t rts_CreateModule(RtEngine* engine, int32_t sockets);
void rts_DestroyModule(RtEngine* engine);
int32_t rts_CreateSocket(RtEngine* engine, const RtsRequest& request, int32_t aux);
void rts_CloseSocket(RtEngine* engine, int32_t id);
// Points a datagram socket at another peer: 1, or -1 for an id that is not in use or an address
// that is not dotted.
int32_t rts_SetPeer(RtEngine* engine, int32_t id, const char* address, int32_t port);
// Mode 1 reads once; mode 2 reads until *size bytes have come or nothing more is waiting. On
// return *size holds the bytes received; 1, or -1 with the error kept (10054 for a peer close).
int32_t rts_Receive(RtEngine* engine, int32_t id, uint8_t* buffer, int32_t* size, int32_t mode);
// A datagram and its sender.
int32_t rts_ReceiveFrom(RtEngine* engine, int32_t id, uint8_t* buffer, int32_t* size, plat::Ipv4* from,
                        uint16_t* fromPort);
int32_t rts_SocketSend(RtEngine* engine, int32_t id, const uint8_t* bytes, int32_t length);
// Sends what waits in the stream queues; -1 when a socket failed.
int32_t rts_Flush(RtEngine* engine);
int32_t rts_QueuedBytes(RtEngine* engine, int32_t id);
int32_t rts_GetError(RtEngine* engine, char* text);   // text: at least 51 bytes, or null
void rts_GetLocalIp(RtEngine* engine, char* text, int32_t size);
int32_t rts_ResolveHost(RtEngine* engine, char* host, int32_t size);
int32_t rts_GetSocketFlags(RtEngine* engine, int32_t id, uint32_t* out);
int32_t rts_SetOptions(RtEngine* engine, int32_t id, uint32_t flags);
inline constexpr int32_t RTS_KIND_STREAM = 1;
inline constexpr int32_t RTS_KIND_DATAGRAM = 2;
// RTS_KIND_DATAGRAM for a datagram socket, else RTS_KIND_STREAM.
int32_t rts_SocketKind(RtEngine* engine, int32_t id);
int32_t rts_GetMetrics(RtEngine* engine, int32_t id, RtsMetrics* out);
plat::Ipv4 rts_BindAddress(RtEngine* engine);
// The code of a host error number (would block 10035, reset or broken pipe 10054 ...).
int32_t rts_ErrorCode(int hostError);
