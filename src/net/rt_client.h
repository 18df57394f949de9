// rt_client.h -- the client's message layer: the control (TCP), update (UDP) and ping links to
// the server, the free UDP port search, the send path, the receive loops that cut bytes into
// messages, the dispatcher that applies them to objects, and the latency measurement's wait.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "net/rt_message.h"
#include "platform/sockets/sockets.h"

struct RtEngine;
struct RtObject;

inline constexpr int32_t RT_CONTINUOUS_MAX = 49;
inline constexpr int32_t RT_TICK_ERRORS_MAX = 19;
inline constexpr int32_t RT_UDP_PORT_FIRST = 2010;
inline constexpr int32_t RT_UDP_PORTS = 10;
inline constexpr int32_t RT_UDP_TEST_PEER_PORT = 3000;
inline constexpr int32_t RT_ADDRESS_SIZE = 16;
inline constexpr int32_t RT_DATAGRAMS_PER_READ = 64;   // datagrams taken by one receive pass
inline constexpr uint32_t RT_STALE_WINDOW_MS = 5000;

// Engine states.
inline constexpr int32_t RT_STATE_NONE = 0;
inline constexpr int32_t RT_STATE_CREATED = 1;
inline constexpr int32_t RT_STATE_CONNECTED = 2;
inline constexpr int32_t RT_STATE_PINGING = 3;

// Tick error codes the receive path records.
inline constexpr int32_t RT_ERR_FATAL_NETWORK = 78;

// clt_ReceiveAll and clt_ReceivePing results.
inline constexpr int32_t RT_RECEIVED_NOTHING = 1;
inline constexpr int32_t RT_RECEIVE_FAILED = 2;
inline constexpr int32_t RT_RECEIVED = 3;

using RtContinuousRoutine = void (*)(int32_t id, uint8_t objectClass, RtObject* object, int32_t context);
using RtNameRoutine = void (*)(int32_t status, int32_t id, int32_t context1, int32_t context2);

struct RtContinuousEntry {
    int32_t id = 0;
    int32_t context = 0;
    RtContinuousRoutine routine = nullptr;
};

struct RtNameResult {
    int32_t id = 0;
    int32_t status = 0;
};

struct RtTickError {
    int32_t code = 0;
    int32_t id = 0;
};

struct RtDeletedEntry {
    int32_t id = 0;
    uint8_t objectClass = 0;
};

// The integrated game server, run in process when this machine hosts.
struct RtIntServerTable {
    int32_t (*init)(void* context, int32_t a, int32_t b) = nullptr;
    int32_t (*run)(void* context) = nullptr;
    int32_t (*write)(void* context, const uint8_t* bytes, int32_t length) = nullptr;   // 1 taken
    // Fills at most room bytes and sets *length to the bytes filled.
    int32_t (*read)(void* context, uint8_t* buffer, int32_t room, int32_t* length) = nullptr;
    int32_t (*exit)(void* context) = nullptr;
    void* context = nullptr;
};

// The message module's sequence window and recovery look-up, reached from the receive path.
struct RtRecoveryHooks {
    // Every message of the update link that passed its checks, before it is applied: false
    // drops it unparsed (a duplicate).
    // signature: msg_Signature of the whole message.
    bool (*sequenceCheck)(RtEngine* engine, RtLink* link, uint8_t sequence, uint32_t signature) = nullptr;
    void (*retransmit)(RtEngine* engine, const RtRetransmitMsg& message) = nullptr;
};

// A message to send: its type, its body record (or null for header-only types) and, on
// return, the size sent.
struct RtSendRequest {
    uint8_t type = 0;
    const void* record = nullptr;
    int32_t size = 0;
};

struct RtClientState {
    RtLink control;
    RtLink update;
    RtLink ping;
    RtLink* defaultLink = nullptr;
    RtLink* pingLink = nullptr;        // where pings go: the ping link or the control link
    bool serverTypeReceived = false;
    bool verified = false;
    bool refused = false;              // a VERIFICATION of status 0 came in place of the server's
                                       // MACHINE TYPE: the server said no
    uint8_t refusal = 0;               // why, when refused (RT_REFUSED_*)
    uint8_t serverVersion[3] = {};
    uint32_t serverUdpPort = 0;
    char serverAddress[RT_ADDRESS_SIZE] = {};
    plat::Ipv4 serverIp = 0;
    int32_t heldUdpSocket = 0;         // the port search's socket, kept for the update link (0 none)
    int32_t heldUdpPort = 0;
    RtContinuousEntry continuous[RT_CONTINUOUS_MAX];
    int32_t continuousCount = 0;
    RtNameResult nameResult;           // the last NAME RESULT (requests: RtControlState::names)
    std::vector<RtDeletedEntry> deleted;   // objects the server deleted this tick
    RtTickError tickErrors[RT_TICK_ERRORS_MAX];
    int32_t tickErrorCount = 0;
    uint8_t readBuffer[RT_RECEIVE_BUFFER_SIZE] = {};
    int32_t foreignDatagrams = 0;      // not from the server's address and UDP port
    int32_t failedDatagramReads = 0;   // update-link reads that failed (the link stays up)
    int32_t staleUpdates = 0;          // REAL UPDATEs older than the object's last one
};

// ---- Links ------------------------------------------------------------------------------------------
int32_t clt_OpenControlLink(RtEngine* engine, const char* address, int32_t port);
int32_t clt_OpenUpdateLink(RtEngine* engine, const char* address, int32_t localPort, int32_t serverUdpPort);
int32_t clt_OpenPingLink(RtEngine* engine, const char* address, int32_t port);
void clt_CloseLink(RtEngine* engine, RtLink* link);
// Binds the first free port from the engine's base on and keeps the socket bound (held) until the
// update link takes it over or clt_ReleaseHeldUdpPort closes it.
int32_t clt_FindFreeUdpPort(RtEngine* engine, const char* address, int32_t* port);
void clt_ReleaseHeldUdpPort(RtEngine* engine);
int32_t clt_SetDefaultLink(RtEngine* engine, int32_t which);   // 1 control, 2 update
// The link and object part of a disconnection: both links closed with their receive state and
// send counters reset, every object abandoned, latency and drift cleared, state 1.
void clt_Disconnect(RtEngine* engine);

// ---- Sending ----------------------------------------------------------------------------------------
int32_t clt_SendMessage(RtEngine* engine, RtLink* link, RtSendRequest* request);
// The transmit hook every instance uses unless given another: the link's socket.
int32_t clt_SocketTransmit(void* engine, RtLink* link, const uint8_t* bytes, int32_t size);

// ---- Receiving --------------------------------------------------------------------------------------
int32_t clt_ReceiveAll(RtEngine* engine);
int32_t clt_ReceivePing(RtEngine* engine);
// The tick's receive step: clt_ReceiveAll until nothing more is parsed, noting each time that
// something arrived for the silence watch; a failed link records tick error 78. Returns the last
// clt_ReceiveAll result.
int32_t clt_ReceiveLoop(RtEngine* engine);
// Cutting, checking and applying, apart from the sockets. Stream bytes are appended to the link's
// carry-over: the number of messages applied, or -1 when the stream was refused (the link is
// closed then). A datagram is cut alone: the number of messages applied.
int32_t clt_ReceiveStream(RtEngine* engine, RtLink* link, std::span<const uint8_t> bytes);
int32_t clt_ReceiveDatagram(RtEngine* engine, std::span<const uint8_t> datagram);

int32_t clt_ParseMessage(RtEngine* engine, RtLink* link, const RtReceived& message);
void clt_FireContinuousUpdates(RtEngine* engine, int32_t id);
void clt_AddTickError(RtEngine* engine, int32_t code, int32_t id);
void clt_ClearTickLists(RtEngine* engine);

// ---- Latency -------------------------------------------------------------------------------------
// Pings on the engine's ping link (the control link when none is open), waiting for the
// replies with the receive loop, the integrated server and the idle routine: 1 with the
// latency, -1 on a failed link or after 5,000 ms.
int32_t clt_MeasureLatency(RtEngine* engine, int32_t pings, int32_t* latency);
