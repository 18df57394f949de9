// rt_control.h -- the engine's public operations: creation and destruction, connection, protocol
// choice, the tick, pings, the object operations, the integrated server, error texts, and the
// object snapshot another thread may read while the game thread ticks.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "net/rt_client.h"
#include "net/rt_message.h"

struct RtEngine;
struct RtObject;

// Error codes of the public operations (the texts: rt_ErrorString).
inline constexpr int32_t RT_ERR_MEMORY = 2;
inline constexpr int32_t RT_ERR_TASK_DONE = 3;
inline constexpr int32_t RT_ERR_TIMEOUT = 12;
inline constexpr int32_t RT_ERR_CONTINUOUS_FULL = 16;
inline constexpr int32_t RT_ERR_NAME_IN_USE = 17;
inline constexpr int32_t RT_ERR_RESTRICTED = 32;
inline constexpr int32_t RT_ERR_TRANSPORT = 36;
inline constexpr int32_t RT_ERR_DATA_TOO_LARGE = 40;
inline constexpr int32_t RT_ERR_SEND = 61;
inline constexpr int32_t RT_ERR_CONFIGURATION = 71;
inline constexpr int32_t RT_ERR_NO_CONNECTION = 73;
inline constexpr int32_t RT_ERR_CLOSED = 75;
inline constexpr int32_t RT_ERR_NO_HEARTBEAT = 77;
inline constexpr int32_t RT_ERR_NONFATAL = 79;

inline constexpr int32_t RT_CLIENT_NAME_MAX = 16;
inline constexpr int32_t RT_ADDRESS_TEXT_MAX = 99;
inline constexpr int32_t RT_TRANSPORT_MAX = 5;
inline constexpr uint32_t RT_CONNECT_WAIT_MS = 10000;
inline constexpr uint32_t RT_PING_WAIT_MS = 20000;
inline constexpr uint32_t RT_NAME_WAIT_MS = 10000;
inline constexpr uint32_t RT_DISCONNECT_WAIT_MS = 500;
inline constexpr uint32_t RT_REPING_LATENCY_MS = 1000;
inline constexpr int32_t RT_NET_TIME_TICKS = 600;        // the first ticks send NET TIME ...
inline constexpr int32_t RT_NET_TIME_EVERY = 10;         // ... on every tenth
inline constexpr uint32_t RT_NET_TIME_PERIOD_MS = 10000;
inline constexpr uint32_t RT_SILENCE_FIRST_MS = 5000;
inline constexpr uint32_t RT_SILENCE_SECOND_MS = 9000;
inline constexpr uint8_t RT_SERVER_MAJOR = 3;
inline constexpr uint8_t RT_MACHINE_TYPE_CLIENT = 2;
inline constexpr uint8_t RT_CLIENT_VERSION[3] = {3, 42, 4};

// What rt_Tick publishes of each active DATA and REAL object for readers on other threads.
struct RtSnapshotEntry {
    uint32_t id = 0;
    uint8_t objectClass = 0;
    uint8_t type = 0;
    uint32_t parentId = 0;
    uint32_t uniqueId = 0;
    uint8_t size = 0;                              // DATA: payload bytes; REAL: the gp code
    uint8_t bytes[RT_DATA_PAYLOAD_MAX] = {};      // DATA payload, or REAL gp data
};

struct RtSnapshotCounts {
    int32_t tick = -1;          // the tick that published it
    int32_t total = 0;          // as rt_GetObjectCounts
    int32_t real = 0;
    int32_t event = 0;
    int32_t text = 0;
    int32_t data = 0;
};

struct RtSnapshot {
    std::mutex lock;
    std::vector<RtSnapshotEntry> entries;   // capacity made once, at creation
    RtSnapshotCounts counts;
};

// A name request waiting for its NAME RESULT.
struct RtPendingName {
    bool pending = false;
    int32_t context1 = 0;
    int32_t context2 = 0;
    char name[RT_NAME_SIZE] = {};
    RtNameRoutine routine = nullptr;
    uint32_t deadline = 0;      // millisecond clock
};

struct RtControlState {
    int32_t lastError = 0;
    char clientName[RT_NAME_SIZE] = {};    // at most 16 characters, zero-padded
    int32_t tickNumber = -1;                // never reset: the first tick of the instance is 0
    bool firstTick = true;                  // the next tick is the first after a connection
    uint32_t lastReceive = 0;
    uint32_t lastNetTime = 0;
    uint32_t lastMirror = 0;
    int32_t silence = 0;
    uint32_t startTime = 0;
    uint32_t connectTime = 0;
    int32_t serverPort = 0;
    std::vector<RtPendingName> names;       // index = object id
    RtSnapshot snapshot;
    std::vector<RtSnapshotEntry> building;  // the next snapshot, swapped in under the lock
};

// ---- Lifecycle and connection ------------------------------------------------------------------
int32_t rt_CreateEngine(RtEngine* engine, int32_t clientObjects, int32_t serverObjects);
int32_t rt_DestroyEngine(RtEngine* engine);
int32_t rt_SetClientName(RtEngine* engine, const char* name);
int32_t rt_Connect(RtEngine* engine, const char* address, int32_t port, int32_t worldId);
int32_t rt_Disconnect(RtEngine* engine);
int32_t rt_SetNetProtocol(RtEngine* engine, int32_t protocol);
int32_t rt_Tick(RtEngine* engine);
int32_t rt_GetLastError(RtEngine* engine);
int32_t rt_PingEngineIP(RtEngine* engine, const char* address, int32_t port, int32_t pings, int32_t* latency,
                        bool setNetTime);
const char* rt_ErrorString(int32_t code);
// Why a server refused a connection (RtClientState::refusal, RT_REFUSED_*), as a phrase.
const char* rt_RefusalText(uint8_t reason);

// ---- Objects -----------------------------------------------------------------------------------
int32_t rt_ObjectCreate(RtEngine* engine, int32_t* id, int32_t objectClass, int32_t type,
                        const RtObjectImage* attributes);
int32_t rt_ObjectDelete(RtEngine* engine, int32_t id);
int32_t rt_ObjectSetTransport(RtEngine* engine, int32_t id, int32_t transport);
int32_t rt_ObjectSuppress(RtEngine* engine, int32_t id, int32_t kind);
int32_t rt_ObjectGetUniqueId(RtEngine* engine, int32_t id, int32_t* uniqueId);
int32_t rt_ObjectName(RtEngine* engine, int32_t id, const char* name, bool wait, int32_t context1,
                      int32_t context2, RtNameRoutine routine);
int32_t rt_GetObject(RtEngine* engine, int32_t id, RtObject** out);
int32_t rt_GetObjectCounts(RtEngine* engine, int32_t* real, int32_t* event, int32_t* text, int32_t* data);
int32_t rt_GetDeletedObjects(RtEngine* engine, const RtDeletedEntry** list);
int32_t rt_RegisterContinuousUpdate(RtEngine* engine, int32_t id, int32_t context, RtContinuousRoutine routine);
int32_t rt_FilterData(RtEngine* engine, int32_t id, uint32_t a, uint32_t b, uint32_t c, int32_t count,
                      const RtFilterEntry* entries);
int32_t rt_ChildObjectAdd(RtEngine* engine, int32_t parent, int32_t child);
int32_t rt_DataObjectGetFirst(RtEngine* engine, int32_t* id, RtObject** out);
int32_t rt_DataObjectGetNext(RtEngine* engine, int32_t* id, RtObject** out);
int32_t rt_RealObjectGetFirst(RtEngine* engine, int32_t* id, RtObject** out);
int32_t rt_RealObjectGetNext(RtEngine* engine, int32_t* id, RtObject** out);
int32_t rt_DataObjectUpdate(RtEngine* engine, int32_t id, int32_t size, const uint8_t* payload);
int32_t rt_DataReadImmediate(RtEngine* engine, int32_t id, uint8_t** size, uint8_t** payload);
int32_t rt_RealObjectUpdate(RtEngine* engine, int32_t id, uint32_t appearance, const float* location,
                            const float* velocity, const float* acceleration, int32_t gpCode,
                            const uint8_t* gpData, const uint8_t* gpRates, int32_t ivalSelect);

// ---- Snapshot ----------------------------------------------------------------------------------
// Copies the last published snapshot: at most room entries into out; answers the entries copied.
// Any thread may call it.
int32_t rt_ReadSnapshot(RtEngine* engine, RtSnapshotEntry* out, int32_t room, RtSnapshotCounts* counts);
// Publishes the active DATA and REAL objects (rt_Tick does at its end).
void rt_PublishSnapshot(RtEngine* engine);

// ---- Integrated server -------------------------------------------------------------------------
// The program registers the integrated server's entry points once at start; every engine
// instance made afterwards gets them.
void rt_SetDefaultIntServer(const RtIntServerTable& table);
extern RtIntServerTable g_RtDefaultIntServer;
int32_t rt_IntServerInit(RtEngine* engine, int32_t a, int32_t b);
int32_t rt_IntServerRun(RtEngine* engine);
int32_t rt_IntServerExit(RtEngine* engine);
bool rt_IntServerActive(RtEngine* engine);
int32_t rt_IntServerWrite(RtEngine* engine, const uint8_t* bytes, int32_t length);
