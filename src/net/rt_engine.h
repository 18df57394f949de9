// rt_engine.h -- the network engine's instance: one record holding the whole engine state,
// the time source, transmit hook and log sink it is bound to, and its log routines.
#pragma once

#include <cstdint>

#include "net/rt_client.h"
#include "net/rt_clock.h"
#include "net/rt_control.h"
#include "net/rt_crypto.h"
#include "net/rt_diag.h"
#include "net/rt_idfact.h"
#include "net/rt_message.h"
#include "net/rt_object.h"
#include "net/rt_recovery.h"
#include "net/rt_socket.h"

// Limits on the objects an engine keeps; a larger request is cut to these.
inline constexpr int32_t RT_MAX_CLIENT_OBJECTS = 500;
inline constexpr int32_t RT_MAX_SERVER_OBJECTS = 1000;

// Longest formatted log line, terminating zero included.
inline constexpr int32_t RT_LOG_LINE_MAX = 400;

enum class RtLineKind { Log, Trace, Error };

// Receives every log, trace and error line as it would be written to the engine log.
using RtLogSink = void (*)(void* context, RtLineKind kind, const char* text);

// Hands a finished message to the link's carrier; 1 sent, -1 failed.
using RtTransmitHook = int32_t (*)(void* context, RtLink* link, const uint8_t* bytes, int32_t size);

// Called on every pass of every wait (connect, ping, naming); the host's sleeps 1 ms.
using RtIdleRoutine = void (*)(void* context);

struct RtInstanceSetup {
    int32_t clientObjects = 0;     // cut to 0 .. RT_MAX_CLIENT_OBJECTS
    int32_t serverObjects = 0;     // cut to 0 .. RT_MAX_SERVER_OBJECTS
    RtTimeSource time{};           // members left null use the host's clocks
    RtTransmitHook transmit = nullptr;   // null: the links' sockets (clt_SocketTransmit)
    void* transmitContext = nullptr;
    RtLogSink log = nullptr;       // null: lines go nowhere
    void* logContext = nullptr;
    RtIdleRoutine idle = nullptr;
    void* idleContext = nullptr;
    plat::Ipv4 bindAddress = 0;    // 0: ULMAR2_BIND_ADDRESS, else all interfaces
    int32_t udpPortBase = RT_UDP_PORT_FIRST;
    const char* profilePath = nullptr;     // null: ./ulmar2.ini
    const char* mirrorName = nullptr;      // null: rtlinkmap
    const char* shmConfigPath = nullptr;   // null: RT_ShmCnfg.txt in the current folder
};

// One network engine. Instances share nothing: several may run in one process.
struct RtEngine {
    int32_t clientObjects = 0;
    int32_t serverObjects = 0;

    RtTimeSource time{};
    RtTransmitHook transmit = nullptr;
    void* transmitContext = nullptr;
    RtLogSink log = nullptr;
    void* logContext = nullptr;
    bool debugNetwork = false;     // trace switch of the message layer
    bool debugObject = false;      // trace switch of the object module
    RtIdleRoutine idle = nullptr;
    void* idleContext = nullptr;
    plat::Ipv4 bindAddress = 0;
    int32_t udpPortBase = RT_UDP_PORT_FIRST;
    int32_t state = RT_STATE_NONE;

    uint8_t sendBuffer[RT_SEND_BUFFER_SIZE] = {};
    RtVarTables varTables{};
    RtIdFactory idFactory{};
    RtClockState clock{};
    RtPingState ping{};
    RtCipherState cipher{};
    RtSocketModule sockets;
    RtObjectModule objects;
    RtClientState client;
    RtIntServerTable intServer{};
    bool intServerActive = false;  // hosting: every send goes to the integrated server
    RtRecoveryHooks recovery{};
    RtRecoveryState messages;      // histories, recovery and metrics
    RtControlState ctl;            // the public operations' state
    RtDiagState diag;              // settings, log file, mirror
};

RtEngine* rt_NewInstance(const RtInstanceSetup& setup);
void rt_DeleteInstance(RtEngine* engine);

// One pass of a wait: the instance's idle routine.
void rt_Idle(RtEngine* engine);

// Log lines, trace lines (prefixed "-- DEBUG --\t") and error lines (an empty line, the text,
// ": " and the C library's text of the current error number) go to the instance's log sink.
void rt_Log(RtEngine* engine, const char* format, ...) __attribute__((format(printf, 2, 3)));
void rt_Trace(RtEngine* engine, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A log line of a kind that can come with every datagram: at most RT_LOG_REPEAT_MAX of one kind
// (one format) in RT_LOG_REPEAT_MS, then a count line. True when the line was written.
bool rt_LogRepeated(RtEngine* engine, const char* format, ...) __attribute__((format(printf, 2, 3)));
void rt_LogError(RtEngine* engine, const char* text);
// Console lines go to the standard output.
void rt_Console(const char* format, ...) __attribute__((format(printf, 1, 2)));
