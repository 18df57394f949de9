// session.cpp -- the network session: the connection sequence of the connect mode, the close at
// program exit, and the per-frame update that sends the local player's state, finds players who
// arrive and leave, binds their objects and applies what they sent.
#include "multiplayer/session.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "base/framestate.h"
#include "base/switches.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "multiplayer/gamemanager.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session_internal.h"
#include "net/net.h"
#include "platform/kernel/kernel.h"
#include "player/damage.h"
#include "player/pickups.h"
#include "player/player.h"

namespace {

NetSessionState s_Session = {};
RtEngine* s_GivenEngine = nullptr;

NetSessionState& S() { return *g_Net; }

bool TeamGame() { return g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG; }

int32_t LastError() { return S().engine != nullptr ? rt_GetLastError(S().engine) : 0; }

// The type digit of a received object's name ("%d-%d"), -1 when the name is not one of ours.
int32_t NameType(const RtObject* o)
{
    if (o->name[0] < '0' || o->name[0] > '4' || o->name[1] != '-') {
        return -1;
    }
    return o->name[0] - '0';
}

const char* NameKey(const RtObject* o) { return o->name + 2; }

bool OwnObject(uint32_t id)
{
    for (uint32_t own : S().objectIds) {
        if (own == id) {
            return true;
        }
    }
    return false;
}

NetPlayer* RemoteByKey(const char* key)
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            return nullptr;
        }
        if (std::strncmp(p->key, key, sizeof p->key) == 0) {
            return p;
        }
    }
}

void AddBinding(NetPlayer* p, int32_t type)
{
    NetSessionState& s = S();
    if (s.bindingCount < NET_PENDING_BINDINGS) {
        s.bindings[s.bindingCount++] = {p, type};
    }
}

bool HasBinding(const NetPlayer* p, int32_t type)
{
    for (int32_t i = 0; i < S().bindingCount; ++i) {
        if (S().bindings[i].player == p && S().bindings[i].type == type) {
            return true;
        }
    }
    return false;
}

void NameCallback(int32_t status, int32_t /*id*/, int32_t key, int32_t /*context2*/)
{
    NetSessionState& s = S();
    if (g_NetHosting != 0 || static_cast<uint32_t>(key) != s.namingAttempt) {
        return;
    }
    s.namesUnconfirmed -= 1;
    if (status != 1) {
        s.namesOk = 0;
    }
}

void OnPlayerData(int32_t /*id*/, uint8_t /*objectClass*/, RtObject* object, int32_t /*context*/) { NetOnPlayerData(object); }

// ---- The delta queue ----------------------------------------------------------------------------
// Records {int32 length, uint16 update time, NetPlayer*, payload}; a length of 0 marks the wrap.
constexpr int32_t QUEUE_HEADER = 4 + 2 + static_cast<int32_t>(sizeof(NetPlayer*));

void QueuePut(int32_t at, int32_t length, uint16_t time, NetPlayer* player, const uint8_t* payload, int32_t size)
{
    uint8_t* q = S().deltaQueue + at;
    std::memcpy(q, &length, 4);
    std::memcpy(q + 4, &time, 2);
    std::memcpy(q + 6, &player, sizeof player);
    std::memcpy(q + QUEUE_HEADER, payload, static_cast<size_t>(size));
}

} // namespace

NetSessionState* g_Net = &s_Session;

const char* NetLocalPlayerName()
{
    if (g_NetPlayerName[0] != '\0') {
        return g_NetPlayerName;
    }
    return g_CommandLine.playerName[0] != '\0' ? g_CommandLine.playerName : "Player";
}

uint32_t NetTickMs()
{
    if (g_Net->engine != nullptr) {
        return rt_ClockMs(g_Net->engine);
    }
    return static_cast<uint32_t>(plat::TickMs());
}

void NetUseEngine(RtEngine* engine) { s_GivenEngine = engine; }

int32_t NetEscapeAllowed() { return g_Net->escapeAllowed != 0 ? 1 : 0; }

void NetTakeName(char* name, const uint8_t* payload, int32_t size)
{
    const size_t room = static_cast<size_t>(std::clamp(size, 0, 16));
    const size_t n = payload != nullptr ? strnlen(reinterpret_cast<const char*>(payload), room) : 0;
    std::memcpy(name, payload, n);
    name[n] = '\0';
}


// ---- Wrappers -----------------------------------------------------------------------------------

int32_t RTLinkCreate1()
{
    NetSessionState& s = S();
    if (!g_NetGame.hasServerAddress || g_NetGame.serverAddress.empty()) {
        MessageLogPrint("RTLink server IP address not supplied.");
        return 0;
    }
    if (s.engine == nullptr) {
        if (s_GivenEngine != nullptr) {
            s.engine = s_GivenEngine;
            s.ownsEngine = false;
        } else {
            s.engine = rt_NewInstance(RtInstanceSetup{});
            s.ownsEngine = true;
        }
    }
    if (s.engine == nullptr || rt_CreateEngine(s.engine, 5, 160) != 1) {
        MessageLogPrintf("RTLinkCreate1 failed, error code %d.", LastError());
        return 0;
    }
    return 1;
}

int32_t RTLinkConnect(const char* address)
{
    NetSessionState& s = S();
    rt_SetClientName(s.engine, NET_CLIENT_NAME);
    if (g_NetHosting != 0) {
        rt_IntServerRun(s.engine);
    }
    if (rt_Connect(s.engine, address, g_NetGame.serverPort, static_cast<int16_t>(g_NetGame.worldId)) != 1) {
        MessageLogPrintf("RTLinkConnect failed, error code %d.", LastError());
        return 0;
    }
    return 1;
}

int32_t RTLinkCreateGameObjects()
{
    NetSessionState& s = S();
    std::memset(s.attributes, 0, sizeof s.attributes);
    // Each block names its class, so that its class data (gp code and data, location, sizes,
    // name) is written into the image that the engine creates the object from.
    RtObject info{};
    info.objectClass = RT_CLASS_REAL;
    info.cls.real.gpCode = 56;
    info.cls.real.gpData[0] = 0xFF;
    info.cls.real.gpData[1] = 0xFF;
    if ((g_NetGameFlags & NET_FLAG_SPECTATOR) != 0 || TeamGame()) {
        info.cls.real.gpData[12] = 0x80;
    }
    RtObject position{};
    position.objectClass = RT_CLASS_REAL;
    position.cls.real.gpCode = 43;
    position.cls.real.location[0] = position.cls.real.location[1] = position.cls.real.location[2] = NET_PARKED_POSITION;
    position.cls.real.gpData[0] = 0xFF;
    position.cls.real.gpData[1] = 0xFF;
    position.cls.real.gpData[4] = 0x00;
    position.cls.real.gpData[5] = 0x02;
    RtObject data{};
    data.objectClass = RT_CLASS_DATA;
    data.cls.data.size = 8;
    RtObject name{};
    name.objectClass = RT_CLASS_DATA;
    const char* playerName = NetLocalPlayerName();
    name.cls.data.size = static_cast<uint8_t>(std::strlen(playerName) + 1);
    std::memcpy(name.cls.data.payload, playerName, name.cls.data.size);
    const RtObject* templates[NET_OBJECT_COUNT] = {&info, &position, &data, &data, &name};
    const int32_t classes[NET_OBJECT_COUNT] = {RT_CLASS_REAL, RT_CLASS_REAL, RT_CLASS_DATA, RT_CLASS_DATA, RT_CLASS_DATA};
    const int32_t parents[NET_OBJECT_COUNT] = {-1, -1, NET_OBJ_POSITION, NET_OBJ_INFO, NET_OBJ_INFO};
    for (int32_t i = 0; i < NET_OBJECT_COUNT; ++i) {
        RtObjectImage image{};
        obj_ToImage(*templates[i], &image);
        std::memcpy(s.attributes[i], image.bytes, sizeof s.attributes[i]);
        int32_t id = 0;
        if (rt_ObjectCreate(s.engine, &id, classes[i], i, &image) != 1) {
            MessageLogPrintf("ObjectCreate failed, id %d, error code %d.", i, LastError());
            return 0;
        }
        s.objectIds[i] = static_cast<uint32_t>(id);
        if (parents[i] >= 0 && rt_ChildObjectAdd(s.engine, static_cast<int32_t>(s.objectIds[parents[i]]), id) != 1) {
            MessageLogPrintf("ChildObjectAdd failed, id %d, error code %d.", i, LastError());
            return 0;
        }
    }
    std::memcpy(s.keptObjectIds, s.objectIds, sizeof s.objectIds);
    return 1;
}

int32_t RTLinkDestroyGameObjects()
{
    NetSessionState& s = S();
    for (uint32_t id : s.objectIds) {
        if (id != 0) {
            rt_ObjectDelete(s.engine, static_cast<int32_t>(id));
        }
    }
    return 1;
}

void RTLinkObjectSetName(uint32_t ticks)
{
    NetSessionState& s = S();
    s.namingAttempt += 1;
    s.namesUnconfirmed = NET_OBJECT_COUNT;
    s.namesOk = 1;
    for (int32_t i = 0; i < NET_OBJECT_COUNT; ++i) {
        char name[RT_NAME_SIZE];
        std::snprintf(name, sizeof name, "%d-%u", i, ticks);
        rt_ObjectName(s.engine, static_cast<int32_t>(s.objectIds[i]), name, false, static_cast<int32_t>(s.namingAttempt),
                      0, NameCallback);
    }
    if (g_NetHosting != 0) {
        s.namesUnconfirmed = 0;
    }
}

int32_t RTLinkFilterData(int32_t object, const float* centre, float distance)
{
    if (S().engine == nullptr) {
        return 0;   // no connection: nothing to filter
    }
    RtFilterEntry entries[2] = {};
    const float far = 10000000.0f;
    entries[0] = {2, 0, 0, 4};
    std::memcpy(&entries[0].value, &far, 4);
    entries[1] = {2, 1, 0, 4};
    std::memcpy(&entries[1].value, &distance, 4);
    uint32_t c[3];
    std::memcpy(c, centre, sizeof c);
    return rt_FilterData(S().engine, object, c[0], c[1], c[2], 2, entries) == 1 ? 1 : 0;
}

void RTLinkUnbindObjects(NetPlayer* player, int32_t type)
{
    RtEngine* e = S().engine;
    if (e == nullptr) {
        return;
    }
    int32_t id = 0;
    RtObject* o = nullptr;
    for (int32_t more = rt_RealObjectGetFirst(e, &id, &o); more == 1 && o != nullptr; more = rt_RealObjectGetNext(e, &id, &o)) {
        if (o->app == player && (type == -1 || NameType(o) == type)) {
            o->app = nullptr;
        }
    }
}

void RTLinkUnregisterObjects(NetPlayer* player, int32_t type)
{
    RtEngine* e = S().engine;
    if (e == nullptr) {
        return;
    }
    int32_t id = 0;
    RtObject* o = nullptr;
    for (int32_t more = rt_DataObjectGetFirst(e, &id, &o); more == 1 && o != nullptr; more = rt_DataObjectGetNext(e, &id, &o)) {
        if (o->app == player && (type == -1 || NameType(o) == type)) {
            o->app = nullptr;
            rt_RegisterContinuousUpdate(e, id, 0, nullptr);
        }
    }
}

// ---- Connection sequence --------------------------------------------------------------------------

namespace {

// How a connection step ends: the sequence failed, it goes on with the next step, or it stays at
// the step number the step left (the same step again, the one it went back to, or 0 when the
// sequence is done).
enum class StepEnd { Failed, Next, Stay };

// Opens the connection log and, on the host, the integrated game server; the connection's flags
// start afresh.
StepEnd OpenNet(NetSessionState& s)
{
    std::memset(static_cast<void*>(&s.dummy), 0, sizeof s.dummy);
    s.dummy.flags = NETP_REMOTE;
    g_NetIsLan = g_NetGame.internet == 0 ? 1 : 0;
    s.lan = g_NetIsLan;
    // LAN games, the host and games set up from the host's own configuration run without a
    // distance filter.
    s.noFilter = (s.lan != 0 || g_NetHosting != 0 || g_NetGame.fromConfigFile != 0) ? 1 : 0;
    s.escapeAllowed = 0;
    s.quitRequested = 0;
    s.addressToggle = 0;
    ConnectLogOpen();
    MessageLogReset(240, 15000.0f);
    MessageLogPrint("Opening net.");
    if (g_NetHosting != 0) {
        if (s.engine == nullptr) {
            s.engine = s_GivenEngine != nullptr ? s_GivenEngine : rt_NewInstance(RtInstanceSetup{});
            s.ownsEngine = s_GivenEngine == nullptr;
        }
        const int32_t result = rt_IntServerInit(s.engine, 0, 12800);
        if (result != 1) {
            MessageLogPrintf("Integrated Server failed, error code %d.", result);
            return StepEnd::Failed;
        }
        MessageLogPrint("Launched Integrated Server.");
    }
    return StepEnd::Next;
}

// The host starts the Game Manager, which announces the game, before it connects to its own
// server.
StepEnd StartGameManager(NetSessionState& s)
{
    if (g_NetHosting != 0) {
        // The Game Manager lists the players in play from this engine's published objects
        // (its query thread reads the snapshot that each tick publishes).
        GameManagerSetSnapshotSource(GameManagerReadEngineSnapshot, s.engine);
        if (GameManagerStart("integrated.cfg", g_NetHostLanChoice) == 0) {
            GameManagerSetSnapshotSource(nullptr, nullptr);
            MessageLogPrint("Game Manager failed.");
            return StepEnd::Failed;
        }
        MessageLogPrint("Launched Game Manager.");
    }
    MessageLogPrint("Connecting to RTLink server...");
    return StepEnd::Next;
}

StepEnd CreateEngine(NetSessionState& /*s*/) { return RTLinkCreate1() != 0 ? StepEnd::Next : StepEnd::Failed; }

// Connects to the server, trying the primary and the secondary address in turn, one attempt a
// frame and without limit; Escape gives up.
StepEnd ConnectToServer(NetSessionState& s)
{
    std::string address = g_NetGame.serverAddress;
    if (s.addressToggle != 0 && g_NetGame.hasAltAddress && !g_NetGame.altAddress.empty()) {
        address = g_NetGame.altAddress;
    }
    s.addressToggle = s.addressToggle != 0 ? 0 : 1;
    if (RTLinkConnect(address.c_str()) == 0) {
        // Refused at the game's player limit, for another world or version: trying again would only
        // be refused again. A server that closed the connection before the greeting arrived (it had
        // too many connections waiting) may have room next time.
        if (s.engine != nullptr && s.engine->client.refused && s.engine->client.refusal != RT_REFUSED_NO_GREETING) {
            if (s.engine->client.refusal == RT_REFUSED_FULL) {
                MessageLogPrint("The game is full.");
            } else {
                MessageLogPrintf("The server refused the game: %s.", rt_RefusalText(s.engine->client.refusal));
            }
            return StepEnd::Failed;
        }
        MessageLogPrint("Retrying connection. Press ESC to abort...");
        s.escapeAllowed = 1;
        return StepEnd::Stay;
    }
    std::snprintf(s.connectedAddress, sizeof s.connectedAddress, "%s", address.c_str());
    s.escapeAllowed = 0;
    return StepEnd::Next;
}

// From here on the close disconnects from the server.
StepEnd NoteConnected(NetSessionState& s)
{
    MessageLogPrint("Connected to RTLink server.");
    MessageLogPrintf("Host name is %s.", g_NetGame.hostName.c_str());
    s.engineConnected = 1;
    return StepEnd::Next;
}

// The first ping comes from the connection itself; the ping service adds the later ones.
StepEnd MeasureFirstPing(NetSessionState& s)
{
    // Doubled in 32 bits as the engine's word: a latency with bit 30 set (no answer) wraps.
    const int32_t raw = rt_GetLatency(s.engine);
    const auto doubled = static_cast<int32_t>(static_cast<uint32_t>(raw) * 2u);
    NetPingRingAdd((raw & 0x40000000) != 0 ? NET_PING_FAILED : doubled);
    MessageLogPrintf("Initial ping is %d.", doubled);
    if (InitPacket() == 0) {
        MessageLogPrint("InitPacket failed.");
        return StepEnd::Failed;
    }
    return StepEnd::Next;
}

StepEnd CreateObjects(NetSessionState& /*s*/)
{
    return RTLinkCreateGameObjects() != 0 ? StepEnd::Next : StepEnd::Failed;
}

// Names the five objects with the current tick as their key; the server has ten seconds to
// confirm them.
StepEnd NameObjects(NetSessionState& s)
{
    RTLinkObjectSetName(NetTickMs());
    s.namingDeadline = NetTickMs() + 10000;
    return StepEnd::Next;
}

// Waits, one engine tick a frame, for the server to confirm the five names; a refused or late
// naming goes back to naming them again under a new key.
StepEnd AwaitNames(NetSessionState& s)
{
    const int32_t ticked = rt_Tick(s.engine);
    if (ticked != 1 && s.engine->client.defaultLink == nullptr) {
        MessageLogPrintf("RTLink tick failed, error code %d.", LastError());
        return StepEnd::Failed;
    }
    const bool late = static_cast<int32_t>(NetTickMs() - s.namingDeadline) > 0;
    if (s.namesOk == 0 || late) {
        MessageLogPrint("RTLinkObjectSetName failed. Retrying...");
        s.escapeAllowed = 1;
        g_NetConnectStep = 8;
        return StepEnd::Stay;
    }
    if (s.namesUnconfirmed > 0) {
        return StepEnd::Stay;
    }
    s.escapeAllowed = 0;
    return StepEnd::Next;
}

// Updates travel by UDP.
StepEnd SelectUdp(NetSessionState& s)
{
    if (rt_SetNetProtocol(s.engine, 1) != 1) {
        MessageLogPrintf("RTLinkNetProtocol (UDP) failed, error code %d.", LastError());
        return StepEnd::Failed;
    }
    return StepEnd::Next;
}

// The session opens: the player pool, the rules and the network forms of the weapon and pickup
// tables are set up, and the next frame update finds the local players.
StepEnd OpenSession(NetSessionState& s)
{
    NetPlayerPoolInit(&s.pool);
    NetRulesInit();
    NetAdjustWeapons();
    AmmoPickupsForNetwork();
    MessageLogPrint("Net is open.");
    if ((g_NetGameFlags & NET_FLAG_SPECTATOR) != 0) {
        MessageLogPrint("Connecting as spectator.");
    }
    s.localPlayersChanged = 1;
    s.lastFrameTick = NetTickMs();
    g_NetConnectStep = 0;
    return StepEnd::Stay;
}

// The steps of the sequence, step 1 first.
using ConnectStep = StepEnd (*)(NetSessionState& s);
constexpr ConnectStep CONNECT_STEPS[] = {OpenNet,       StartGameManager, CreateEngine, ConnectToServer,
                                         NoteConnected, MeasureFirstPing, CreateObjects, NameObjects,
                                         AwaitNames,    SelectUdp,        OpenSession};

} // namespace

int32_t NetConnectStep()
{
    if (g_NetConnectStep < 1 || g_NetConnectStep > static_cast<int32_t>(std::size(CONNECT_STEPS))) {
        return 0;
    }
    switch (CONNECT_STEPS[g_NetConnectStep - 1](S())) {
    case StepEnd::Failed:
        return 0;
    case StepEnd::Next:
        g_NetConnectStep += 1;
        return 1;
    case StepEnd::Stay:
        return 1;
    }
    return 0;
}

int32_t NetClose()
{
    NetSessionState& s = S();
    if (g_NetSessionOpen == 0) {
        NetPingJoin();
        return 0;
    }
    // The trace's last word on the local player: every delta it sent, and where it stands.
    if (const NetPlayer* local = NetLocalPlayer(); local != nullptr && local->player != nullptr) {
        const float* at = local->player->body.header.position;
        NetTraceEvent("sent %d %.1f %.1f %.1f", local->deltasSent, at[0], at[1], at[2]);
    }
    NetRemoveAllPlayers(&s.pool);
    g_NetSessionOpen = 0;
    NetPingJoin();
    int32_t ok = 1;
    if (s.engineConnected != 0) {
        RTLinkDestroyGameObjects();
        if (rt_Disconnect(s.engine) != 1) {
            ok = 0;
        }
        if (ok != 0 && rt_DestroyEngine(s.engine) != 1) {
            ok = 0;
        }
        if (ok != 0 && g_NetHosting != 0 && rt_IntServerExit(s.engine) != 1) {
            ok = 0;
        }
        s.engineConnected = 0;
    }
    if (g_NetHosting != 0) {
        GameManagerStop();
        GameManagerSetSnapshotSource(nullptr, nullptr);
    }
    if (s.ownsEngine && s.engine != nullptr) {
        rt_DeleteInstance(s.engine);
    }
    s.engine = nullptr;
    s.ownsEngine = false;
    ConnectLogClose();
    return ok;
}

// ---- Per-frame update -----------------------------------------------------------------------------

int32_t NetQueueDelta(NetPlayer* player, uint16_t updateTime, const uint8_t* payload, int32_t size)
{
    NetSessionState& s = S();
    if (size <= 0 || size > RT_DATA_PAYLOAD_MAX) {
        return 0;
    }
    const int32_t length = QUEUE_HEADER + size;
    int32_t at = s.queueWrite;
    if (s.queueWrite >= s.queueRead) {
        if (s.queueWrite + length + 4 > NET_DELTA_QUEUE_SIZE) {
            // Wrap: a zero length marks the rest of the ring as unused.
            if (length >= s.queueRead) {
                s.deltasDropped += 1;
                return 0;
            }
            const int32_t zero = 0;
            std::memcpy(s.deltaQueue + s.queueWrite, &zero, 4);
            at = 0;
        }
    } else if (s.queueWrite + length >= s.queueRead) {
        s.deltasDropped += 1;
        return 0;
    }
    QueuePut(at, length, updateTime, player, payload, size);
    s.queueWrite = at + length;
    return 1;
}

void NetForgetQueuedDeltas(NetPlayer* player)
{
    NetSessionState& s = S();
    int32_t at = s.queueRead;
    while (at != s.queueWrite) {
        int32_t length = 0;
        std::memcpy(&length, s.deltaQueue + at, 4);
        if (length == 0) {
            at = 0;
            continue;
        }
        NetPlayer* p = nullptr;
        std::memcpy(&p, s.deltaQueue + at + 6, sizeof p);
        if (p == player) {
            NetPlayer* none = nullptr;
            std::memcpy(s.deltaQueue + at + 6, &none, sizeof none);
        }
        at += length;
    }
}

namespace {

// A dead player who presses fire leaves its body behind and plays on.
void LeaveBodyOnFire(NetPlayer* p)
{
    if (g_NetLevelOver == 0 && (p->flags & NETP_DEAD) != 0 && p->player != nullptr &&
        (p->player->input.held & 0x2000) != 0) {
        NetSpawnCorpse(p->player);
        PlayerRestart(p->player);
    }
}

// The player id is the info object's unique id, known once the server has handed it out.
void FetchPlayerId(const NetSessionState& s, NetPlayer* p)
{
    if (p->playerId == 0) {
        int32_t unique = 0;
        if (rt_ObjectGetUniqueId(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_INFO]), &unique) == 1) {
            p->playerId = static_cast<uint32_t>(unique) & 0xFFFF;
        }
    }
}

// The delta object: what changed of the player's state since the last delta. False when the
// engine hands out no buffer.
bool SendDelta(NetSessionState& s, NetPlayer* p)
{
    uint8_t* size = nullptr;
    uint8_t* buffer = nullptr;
    if (rt_DataReadImmediate(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_DELTA]), &size, &buffer) != 1) {
        return false;
    }
    const int32_t written = BuildPlayerDelta(p, buffer);
    if (written > 0) {
        rt_DataObjectUpdate(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_DELTA]), written, buffer);
        s.sentSomething = 1;
        p->deltasSent += 1;
        NetTraceEvent("delta %d %u", p->deltasSent, static_cast<unsigned>(rt_GetNetTime(s.engine) & 0xFFFF));
    }
    return true;
}

// The playing time: the minutes follow the seconds, also when the join sets them to a whole
// minute at once; a new minute is news for the info block.
void CountPlayingTime(const NetSessionState& s, NetPlayer* p)
{
    p->seconds += s.frameTicks / 15.0f;
    const auto minutes = static_cast<uint16_t>(std::clamp(p->seconds / 60.0f, 0.0f, 65535.0f));
    if (minutes != p->info.minutes) {
        p->info.minutes = minutes;
        p->flags |= NETP_INFO_CHANGED;
    }
}

// The info block goes out only when something in it changed; the ping and health it carries are
// brought up to date just before.
void SendInfoWhenChanged(const NetSessionState& s, NetPlayer* p)
{
    if ((p->flags & NETP_INFO_CHANGED) != 0) {
        if (s.pingValid != 0) {
            p->info.ping = static_cast<uint16_t>(NetPingMean());
        }
        if (p->player != nullptr) {
            const int32_t health = p->player->health / 256;
            p->info.health = static_cast<uint8_t>(std::clamp(health, 0, 255));
        }
        NetSendInfo(p);
    }
}

// The position object: on its timer, or at once after a long move; never without a filter.
void SendPositionOnTimer(NetSessionState& s, NetPlayer* p)
{
    s.positionTimer += s.frameTicks;
    // Where the others should see the player: at a pending warp's destination, at the start point
    // chosen for the next level, at its body, or (observing) parked out of sight.
    float where[3] = {NET_PARKED_POSITION, NET_PARKED_POSITION, NET_PARKED_POSITION};
    const uint8_t* startPoint = NetChosenStartPoint();
    if (s.warpPending != 0) {
        std::memcpy(where, s.warpDestination, sizeof where);
    } else if ((p->flags & NETP_OBSERVING) == 0 && startPoint != nullptr) {
        std::memcpy(where, startPoint, sizeof where);
    } else if ((p->flags & NETP_OBSERVING) == 0 && p->player != nullptr) {
        std::memcpy(where, p->player->body.header.position, sizeof where);
    }
    if (s.positionTimer < 75.0f) {
        float d2 = 0.0f;
        for (int32_t k = 0; k < 3; ++k) {
            d2 += (where[k] - p->lastSentPosition[k]) * (where[k] - p->lastSentPosition[k]);
        }
        if (d2 > 377487.36f) {   // moved over 614.4 units
            s.positionTimer = 75.0f;
        }
    }
    if (s.noFilter != 0 && s.positionTimer < 75.0f) {
        s.positionTimer = 0.0f;
    }
    // A burst (after a placement) sends again once a second.
    if (s.positionBurst > 0 && s.positionTimer > 15.0f) {
        s.positionTimer = 75.0f;
        s.positionBurst -= 1;
    }
    if (s.positionTimer >= 75.0f) {
        uint8_t packed[7] = {};
        if (p->player != nullptr) {
            PackPlayerRealState(p->player, packed);
        }
        NetForceFullDeltaWithin(7.5f);
        std::memcpy(p->lastSentPosition, where, sizeof where);
        rt_RealObjectUpdate(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_POSITION]), 0, where, nullptr,
                            nullptr, 43, packed, nullptr, 0x22);
        s.positionTimer = 0.0f;
        s.sentSomething = 1;
    }
}

// The event object: a world-state chunk while serving a joining player, else the pending events.
void SendEventObject(NetSessionState& s, NetPlayer* p)
{
    uint8_t eventBuffer[std::max(EVENT_MESSAGE_MAX, WORLD_CHUNK_MAX)];
    const int32_t eventBytes = NetWriteEventObject(p, eventBuffer);
    if (eventBytes > 0) {
        rt_DataObjectUpdate(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_EVENT]), eventBytes, eventBuffer);
        s.sentSomething = 1;
    }
}

// A name changed from the console goes out in the name object, with its terminating zero.
void SendPendingName(NetSessionState& s, NetPlayer* p)
{
    if (s.pendingName[0] != '\0') {
        std::snprintf(p->name, sizeof p->name, "%s", s.pendingName);
        s.pendingName[0] = '\0';
        rt_DataObjectUpdate(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_NAME]),
                            static_cast<int32_t>(std::strlen(p->name) + 1), reinterpret_cast<const uint8_t*>(p->name));
    }
}

} // namespace

int32_t NetSendLocalState()
{
    NetSessionState& s = S();
    s.sentSomething = 0;
    for (auto* p = static_cast<NetPlayer*>(s.pool.localList.head); p != nullptr;
         p = static_cast<NetPlayer*>(p->links.next)) {
        LeaveBodyOnFire(p);
        FetchPlayerId(s, p);
        // While the connection is broken nothing is sent; leaving a body and taking the id need
        // no sending.
        if (g_NetConnectionBroken != 0) {
            return 1;
        }
        // Capture the Flag: a player who has no flag of its own yet takes its team's (a player
        // cannot take its own team's flag, and returns it by touching it).
        if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && p->player != nullptr && p->player->ownTeamFlag == nullptr) {
            CtfSetTarget(p->player, p->info.team);
        }
        if (!SendDelta(s, p)) {
            return 0;
        }
        // The playing time comes before the info block, which carries the minutes.
        CountPlayingTime(s, p);
        SendInfoWhenChanged(s, p);
        SendPositionOnTimer(s, p);
        SendEventObject(s, p);
        SendPendingName(s, p);
    }
    return 1;
}

void NetHandleDepartures()
{
    NetSessionState& s = S();
    const RtDeletedEntry* list = nullptr;
    const int32_t count = rt_GetDeletedObjects(s.engine, &list);
    for (int32_t i = 0; i < count && list != nullptr; ++i) {
        if (list[i].objectClass != RT_CLASS_REAL) {
            continue;
        }
        for (int32_t k = 0;; ++k) {
            NetPlayer* p = NetRemotePlayerAt(k);
            if (p == nullptr) {
                break;
            }
            if (p->objectIds[NET_OBJ_INFO] == static_cast<uint32_t>(list[i].id)) {
                char name[sizeof p->name];
                std::memcpy(name, p->name, sizeof name);
                const int32_t received = p->deltasReceived;
                if ((p->flags & NETP_IN_BOUT) != 0) {
                    ArenaFighterOut(p);
                }
                NetRemoveRemotePlayer(&s.pool, p);
                ArenaQueuePrune();
                MessageLogPrintf("%s disconnected.", name);
                NetTraceEvent("left %s %d", name, received);
                break;
            }
            if (p->objectIds[NET_OBJ_POSITION] == static_cast<uint32_t>(list[i].id)) {
                NetParkRemotePlayer(p);
                break;
            }
        }
    }
}

namespace {

// A joining player asks for the world state through the request field of its info block (bytes
// 10-11). When it names the local player and the local player serves nobody yet, the local
// player starts sending chunks to it. The field is cleared in the received copy, so that the
// request counts once.
void TakeWorldStateRequest(RtObject* o, NetPlayer* local)
{
    uint16_t request = 0;
    std::memcpy(&request, o->cls.real.gpData + 10, 2);
    if (request != 0) {
        if (local != nullptr && request == local->playerId && local->worldStateChunk == -1) {
            local->worldStateChunk = 0;
            local->worldStateTarget = static_cast<int16_t>(o->uniqueId);
        }
        std::memset(o->cls.real.gpData + 10, 0, 2);
    }
}

// A position object of a known player (its key matches): bind it and take its location; the
// delta object, a child of the position object, is bound anew.
void BindPositionObject(RtObject* o, int32_t id)
{
    NetPlayer* p = RemoteByKey(NameKey(o));
    if (p != nullptr) {
        p->objectIds[NET_OBJ_POSITION] = static_cast<uint32_t>(id);
        o->app = p;
        NetApplyRemotePosition(p, o->cls.real.location, o->cls.real.gpData);
        RTLinkUnregisterObjects(p, NET_OBJ_DELTA);
        NetDropPendingBinding(p, NET_OBJ_DELTA);
        AddBinding(p, NET_OBJ_DELTA);
    }
}

// An info object of a new player: one that has finished joining (first word not 0xFFFF) and
// named its objects. The player is added and its DATA objects wait to be bound.
void AddPlayerFromInfo(NetSessionState& s, RtObject* o, int32_t id)
{
    uint16_t first = 0;
    std::memcpy(&first, o->cls.real.gpData, 2);
    if (first != 0xFFFF && std::strlen(o->name) >= 3 && RemoteByKey(NameKey(o)) == nullptr) {
        NetPlayer* p = NetAddRemotePlayer(&s.pool, static_cast<uint32_t>(id), o->uniqueId & 0xFFFF,
                                          o->cls.real.gpData, o->lastUpdate);
        if (p != nullptr) {
            std::snprintf(p->key, sizeof p->key, "%s", NameKey(o));
            o->app = p;
            RTLinkUnregisterObjects(p, -1);
            AddBinding(p, NET_OBJ_EVENT);
            AddBinding(p, NET_OBJ_NAME);
            AddBinding(p, NET_OBJ_DELTA);
        } else {
            // Refused (no room): the object stays unbound and is not offered again.
            o->app = &s.dummy;
        }
    }
}

// The trace notes a change of what a player shows the others (not its ping).
void TraceInfoChange(const NetPlayer* p)
{
    const NetInfoBlock& a = p->info;
    const NetInfoBlock& b = p->previousInfo;
    if (a.team != b.team || a.character != b.character || a.colour != b.colour || a.frags != b.frags ||
        a.points != b.points || a.deaths != b.deaths || a.minutes != b.minutes || a.arenaWins != b.arenaWins ||
        a.arenaLosses != b.arenaLosses) {
        NetTraceEvent("info %s %d %d %d %d %d %d %d %d %d", p->name, a.team, a.character, a.colour, a.frags,
                      a.points, a.deaths, a.minutes, a.arenaWins, a.arenaLosses);
    }
}

// A player who changed team is announced and takes its place in the arena queue; in team games
// it is no longer in the current bout.
void AnnounceTeamChange(NetPlayer* p)
{
    if (TeamGame()) {
        const int32_t team = p->info.team < 8 ? p->info.team : 0;
        MessageLogPrintf("%s has joined %s!", p->name, g_TeamNames[team]);
        p->flags &= ~NETP_IN_BOUT;
        ArenaQueuePrune();
    } else {
        MessageLogPrintf("%s is ready to Vull!", p->name);
    }
    ArenaQueueAdd(p);
}

// A bound info object with a new update time: apply the new info block and follow what it
// changed (the level, the character, the team).
void ApplyInfoUpdate(RtObject* o)
{
    auto* p = static_cast<NetPlayer*>(o->app);
    if (o->lastUpdate == p->lastInfoTime) {
        return;
    }
    p->lastInfoTime = o->lastUpdate;
    p->infoTick = NetTickMs();
    p->previousInfo = p->info;
    const uint8_t oldTeam = p->info.team;
    const uint8_t oldCharacter = p->info.character;
    NetApplyInfoBlock(p, o->cls.real.gpData);
    TraceInfoChange(p);
    NetFollowLevelChange(p);
    if (p->info.character != oldCharacter && p->player != nullptr) {
        p->player->character = p->info.character;
    }
    if (p->info.team != oldTeam && (p->flags & NETP_OBSERVING) == 0) {
        AnnounceTeamChange(p);
    }
}

} // namespace

void NetDiscoverRemotePlayers()
{
    NetSessionState& s = S();
    RtEngine* e = s.engine;
    NetPlayer* local = NetLocalPlayer();
    int32_t id = 0;
    RtObject* o = nullptr;
    for (int32_t more = rt_RealObjectGetFirst(e, &id, &o); more == 1 && o != nullptr; more = rt_RealObjectGetNext(e, &id, &o)) {
        if (OwnObject(static_cast<uint32_t>(id)) || o->owned != 0) {
            continue;
        }
        const int32_t type = NameType(o);
        // A world-state request is read from every info object, bound or not: the asker may
        // not be bound yet.
        if (type == NET_OBJ_INFO) {
            TakeWorldStateRequest(o, local);
        }
        if (o->app == nullptr) {
            if (type == NET_OBJ_POSITION) {
                BindPositionObject(o, id);
            } else if (type == NET_OBJ_INFO) {
                AddPlayerFromInfo(s, o, id);
            }
            continue;
        }
        if (type == NET_OBJ_INFO && o->app != &s.dummy) {
            ApplyInfoUpdate(o);
        }
    }
}

void NetReceivePlayerDeltas()
{
    NetSessionState& s = S();
    RtEngine* e = s.engine;
    if (s.bindingCount > 0) {
        int32_t id = 0;
        RtObject* o = nullptr;
        NetPlayer* bound[8] = {};
        int32_t boundCount = 0;
        for (int32_t more = rt_DataObjectGetFirst(e, &id, &o); more == 1 && o != nullptr; more = rt_DataObjectGetNext(e, &id, &o)) {
            if (OwnObject(static_cast<uint32_t>(id)) || o->owned != 0 || o->app != nullptr) {
                continue;
            }
            const int32_t type = NameType(o);
            NetPlayer* p = type >= NET_OBJ_DELTA ? RemoteByKey(NameKey(o)) : nullptr;
            if (p == nullptr || !HasBinding(p, type)) {
                continue;
            }
            if (type == NET_OBJ_NAME) {
                NetTakeName(p->name, o->cls.data.payload, o->cls.data.size);
                p->objectIds[NET_OBJ_NAME] = static_cast<uint32_t>(id);
                if (NetLocalPlayer() != nullptr && p->name[0] != '\0') {
                    NetAnnounceFound(p);
                }
            } else if (type == NET_OBJ_DELTA) {
                p->lastDeltaTime = o->lastUpdate;
                p->objectIds[NET_OBJ_DELTA] = static_cast<uint32_t>(id);
                if (boundCount < static_cast<int32_t>(std::size(bound))) {
                    bound[boundCount++] = p;
                }
            } else {
                p->lastEventTime = o->lastUpdate;
                p->objectIds[NET_OBJ_EVENT] = static_cast<uint32_t>(id);
            }
            rt_RegisterContinuousUpdate(e, id, 0, OnPlayerData);
            o->app = p;
            NetDropPendingBinding(p, type);
        }
        // The deltas counted from here on are those sent after the update time the binding
        // took (the name is bound in the same walk).
        for (int32_t i = 0; i < boundCount; ++i) {
            NetTraceEvent("bound %s %u", bound[i]->name, static_cast<unsigned>(bound[i]->lastDeltaTime));
        }
    }
    while (s.queueRead != s.queueWrite) {
        int32_t length = 0;
        std::memcpy(&length, s.deltaQueue + s.queueRead, 4);
        if (length == 0) {
            s.queueRead = 0;
            continue;
        }
        uint16_t time = 0;
        NetPlayer* p = nullptr;
        std::memcpy(&time, s.deltaQueue + s.queueRead + 4, 2);
        std::memcpy(&p, s.deltaQueue + s.queueRead + 6, sizeof p);
        if (p != nullptr) {
            ApplyPlayerDelta(p, s.deltaQueue + s.queueRead + QUEUE_HEADER, length - QUEUE_HEADER, time);
        }
        s.queueRead += length;
    }
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        if ((p->flags & NETP_WAIT_FULL) != 0 && NetHasFullInfo(p->receivedMasks)) {
            p->flags &= ~NETP_WAIT_FULL;
            if (g_NetJoining != 0) {
                MessageLogPrintf("Received full info for %s.", p->name);
            }
        }
    }
}

void NetOnPlayerData(RtObject* object)
{
    NetSessionState& s = S();
    if (object == nullptr || object->app == nullptr || object->app == &s.dummy) {
        return;
    }
    auto* p = static_cast<NetPlayer*>(object->app);
    const int32_t type = NameType(object);
    if (type == NET_OBJ_NAME) {
        char name[17] = {};
        NetTakeName(name, object->cls.data.payload, object->cls.data.size);
        if (std::strcmp(name, p->name) != 0) {
            char old[17];
            std::memcpy(old, p->name, sizeof old);
            std::memcpy(p->name, name, sizeof name);
            if (NetLocalPlayer() != nullptr && old[0] == '\0') {
                NetAnnounceFound(p);   // the name arrived after its object
            } else if (NetLocalPlayer() != nullptr) {
                MessageLogPrintf("%s's new name is %s", old, name);
            }
        }
    } else if (type == NET_OBJ_DELTA) {
        if (object->lastUpdate == p->lastDeltaTime) {
            return;
        }
        const int16_t age = static_cast<int16_t>(object->lastUpdate - p->lastDeltaTime);
        p->deltasReceived += 1;
        if (age < 0) {
            // Older than the delta last taken: only its shot, hit notes and trigger still count.
            p->deltasStale += 1;
            ApplyPlayerDelta(p, object->cls.data.payload, object->cls.data.size, object->lastUpdate, true);
            return;
        }
        p->lastDeltaTime = object->lastUpdate;
        NetQueueDelta(p, object->lastUpdate, object->cls.data.payload, object->cls.data.size);
    } else if (type == NET_OBJ_EVENT) {
        if (NetLocalPlayer() != nullptr && object->lastUpdate != p->lastEventTime) {
            p->lastEventTime = object->lastUpdate;
            const auto age = static_cast<int16_t>(static_cast<uint16_t>(rt_GetNetTime(s.engine)) - object->lastUpdate);
            NetReadEventObject(p, object->cls.data.payload, object->cls.data.size, object->lastUpdate,
                               std::max<int32_t>(age, 0));
        }
    }
}

// The join's end: the player counts as one minute in, players found dead are parked, the local
// player is placed (or, after a break in an arena game, queued), and its info goes out again.
static void NetJoinComplete(NetPlayer* local, int32_t remotes)
{
    local->seconds = 60.0f;
    // Players found lying dead while joining stay out of sight until they play again.
    for (int32_t i = 0; i < remotes; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p != nullptr && p->player != nullptr && p->player->state == PLAYER_STATE_OUT_OF_LIVES) {
            NetParkBody(p->player);
            p->flags |= NETP_JOIN_PARKED;
        }
    }
    if (remotes == 0 && g_NetHosting == 0) {
        MessageLogPrint("No remote players found.");
    }
    if (g_GameState.currentMode != MODE_NET_CONNECT) {
        // A join again in play (after a break): in the arena types the player waits its turn.
        if ((g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA) && local->player != nullptr) {
            local->flags |= NETP_OBSERVING | NETP_QUEUED | NETP_INFO_CHANGED;
            PlayerRestart(local->player);
        }
    } else {
        if (PlayerRecord* player = local->player) {
            // A player killed while it still joined (its body stood where a placed player
            // arrived) starts a new life: a respawn alone would put its dead body into play with
            // no health, and a player without health takes no pickups and cannot die again.
            if (player->health <= 0) {
                PlayerRestart(player);
            } else {
                PlayerRespawn(player);
            }
        }
        NetArmQuietTimer();
    }
    ConnectLogClose();
    g_NetJoining = 0;
    NetTraceEvent("joined");
    local->flags |= NETP_INFO_CHANGED;
    NetRepeatInfo(5);
    local->lastSentPosition[0] = -1000000.0f;
}

void NetJoinProgress()
{
    NetSessionState& s = S();
    NetPlayer* local = NetLocalPlayer();
    const float seconds = s.frameTicks / 15.0f;
    s.joinedTime += seconds;
    if (local == nullptr) {
        // The connect mode runs before the level gives the player a record: nobody can be found
        // or asked yet, so the join ends after its two seconds and the level's start finds the rest.
        if (s.joinedTime >= 2.0f) {
            if (g_NetHosting == 0) {
                MessageLogPrint("No remote players found.");
            }
            ConnectLogClose();
            g_NetJoining = 0;
        }
        return;
    }
    bool complete = g_NetHosting != 0;
    const int32_t remotes = NetRemotePlayerCount();
    bool allFull = true;
    NetPlayer* candidate = nullptr;
    for (int32_t i = 0; i < remotes; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if ((p->flags & NETP_WAIT_FULL) != 0 && !complete) {
            // Every sender forces a full delta each 5 s and at once on finding this machine, so
            // the wait is short; a sender that never fills every field (one that keeps a stick
            // value the delta cannot carry) would hold the join for ever: after the time-out the
            // join goes on with what it has.
            p->fullInfoWait += seconds;
            if (p->fullInfoWait > NET_FULL_INFO_WAIT_SECONDS) {
                p->flags &= ~NETP_WAIT_FULL;
                MessageLogPrintf("Gave up waiting for full info for %s.", p->name);
            } else {
                allFull = false;
            }
        }
        if (p->info.minutes >= 1 && static_cast<int32_t>(p->playerId) != s.requestAsked &&
            (candidate == nullptr || p->info.minutes > candidate->info.minutes)) {
            candidate = p;
        }
    }
    if (!complete && remotes > 0) {
        if (s.worldStateRequested != 0 && s.worldStateDone == 0) {
            s.requestTimer += seconds;
            if (s.requestTimer > 4.0f) {
                MessageLogPrint("World state request timed out.");
                s.worldStateRequested = 0;
                if (s.requestTries >= 3) {
                    MessageLogPrint("Ignoring world state.");
                    s.worldStateDone = 1;
                }
            }
        }
        if (s.worldStateRequested == 0 && s.worldStateDone == 0) {
            if (candidate != nullptr) {
                local->info.worldStateRequest = static_cast<uint16_t>(candidate->playerId);
                local->flags |= NETP_INFO_CHANGED;
                s.worldStateRequested = 1;
                s.requestTimer = 0.0f;
                s.requestAsked = static_cast<int32_t>(candidate->playerId);
                s.requestTries += 1;
                MessageLogPrintf("Requested world state from %s.", candidate->name);
            } else if (s.joinedTime >= 2.0f && allFull) {
                complete = true;
            }
        }
        if (s.worldStateDone != 0 && allFull) {
            complete = true;
        }
    } else if (remotes == 0 && s.joinedTime >= 2.0f) {
        complete = true;
    }
    if (!complete || s.joinedTime < 2.0f) {
        return;
    }
    NetJoinComplete(local, remotes);
}

namespace {

// The engine has no thread of its own: this is its pass for the frame. When hosting, the
// integrated server runs first, then the ping service and the engine's tick, inside which the
// bound objects' update callbacks run. False when the tick failed.
bool RunEngine(NetSessionState& s)
{
    if (g_NetHosting != 0) {
        rt_IntServerRun(s.engine);
    }
    NetPingService();
    return rt_Tick(s.engine) == 1;
}

// A failed tick: twenty in a row mark the connection broken once.
void NoteFailedTick(NetSessionState& s, uint32_t now)
{
    s.failedTicks += 1;
    if (s.failedTicks >= 20 && g_NetConnectionBroken == 0) {
        g_NetConnectionBroken = 1;
        s.brokenTick = now;
        // Only the connect mode offers Escape; in play the overlay shows the break.
        if (g_GameState.currentMode == MODE_NET_CONNECT && s.escapeAllowed == 0) {
            MessageLogPrint("Connection broken. Press ESC to abort.");
            s.escapeAllowed = 1;
        }
    }
}

// The first good tick after a break: the join runs again (the world may have moved on while the
// connection was down), and every remote player must send its full information again.
void RecoverFromBreak(NetSessionState& s)
{
    if (g_NetConnectionBroken != 0) {
        MessageLogPrint("Net revived! Recovering...");
        g_NetJoining = 1;
        s.joinedTime = 0.0f;
        s.requestAsked = -1;
        s.worldStateRequested = 0;
        s.worldStateDone = 0;
        for (int32_t i = 0;; ++i) {
            NetPlayer* p = NetRemotePlayerAt(i);
            if (p == nullptr) {
                break;
            }
            p->flags |= NETP_WAIT_FULL;
            p->fullInfoWait = 0.0f;
        }
    }
    s.failedTicks = 0;
    g_NetConnectionBroken = 0;
}

// The local NetPlayers follow the players manager: when it reports a change, or when it has
// ready players and the session has no local player yet.
void FollowLocalPlayers(NetSessionState& s)
{
    const PlayersManager* manager = s.players != nullptr ? s.players : &g_Players;
    if (s.localPlayersChanged != 0 || (NetLocalPlayer() == nullptr && manager->active.count > 0 && manager->ready != 0)) {
        NetSyncLocalPlayers(&s.pool);
    }
}

// The remote players' contact timers run down by the frame's ticks.
void CountDownContactTimers(const NetSessionState& s)
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        p->contactTimer = std::max(0.0f, p->contactTimer - s.frameTicks);
    }
}

// Remote players age: a player whose info has not been heard of for a while stops moving (after
// 2 s) and fades out with its sounds stopped (after 8 s); it is only removed when the engine
// reports its info object gone.
void AgeRemotePlayers(uint32_t now)
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        const uint32_t age = now - p->infoTick;
        PlayerRecord* record = p->player;
        if (age > 2000) {
            p->receivedButtons &= static_cast<uint16_t>(~0xF);
            p->receivedStick = 0;
        }
        if (record != nullptr) {
            if (age > 8000) {
                PlayerStopLoopSounds(record);
                const int32_t alpha = 255 + (8000 - static_cast<int32_t>(age)) * 128 / 2000;
                record->bodyAlpha = static_cast<uint8_t>(std::max(128, alpha));
            } else {
                record->bodyAlpha = 255;
            }
        }
    }
}

// A shot flag is only ever meant for the shot being replayed; none survives into this frame's
// deltas.
void ClearShotsReceived()
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        p->flags &= ~NETP_SHOT_RECEIVED;
    }
}

// Observing remote players stay out of sight: last in the frame, so that their bodies are parked
// whatever this frame's deltas and rules did with them.
void ParkObservingBodies()
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        if ((p->flags & NETP_OBSERVING) != 0 && p->player != nullptr) {
            NetParkBody(p->player);
        }
    }
}

} // namespace

int32_t NetFrameUpdate()
{
    NetSessionState& s = S();
    // The hit notes received last frame are spent: the projectiles and collisions of that frame's
    // world tick have asked for them. This frame's deltas bring the notes its world tick asks for.
    NetClearReceivedHits();
    if (g_NetSessionOpen == 0 || g_NetConnectStep != 0 || s.engine == nullptr) {
        return 0;
    }
    const uint32_t now = NetTickMs();
    // The game's frame ticks (1/15 s), at most a second's worth.
    s.frameTicks = std::clamp(g_FrameTicks, 0.0f, 15.0f);
    s.lastFrameTick = now;
    if (!RunEngine(s)) {
        // A broken connection still keeps the local state, the departures and the remote
        // players' ageing current: a player heard from no more stops moving and fades.
        NoteFailedTick(s, now);
        NetSendLocalState();
        NetHandleDepartures();
        AgeRemotePlayers(now);
        return 0;
    }
    RecoverFromBreak(s);
    // The local players are settled before their state goes out; a DATA buffer the engine
    // refuses ends the frame's network work before the remote side is read.
    FollowLocalPlayers(s);
    if (NetSendLocalState() == 0) {
        return 0;
    }
    CountDownContactTimers(s);
    NetHandleDepartures();
    AgeRemotePlayers(now);
    // Players are found and bound before their deltas are applied; the join and the rules then
    // see the full information and state those deltas brought.
    NetDiscoverRemotePlayers();
    ClearShotsReceived();
    NetReceivePlayerDeltas();
    if (g_NetJoining != 0) {
        NetJoinProgress();
    }
    NetRulesTick();
    ParkObservingBodies();
    s.frames += 1;
    NetTraceFrame(s.frames);
    return 1;
}

void CopyRemotePlayerPads()
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        // The player's controller slot drives its pad as a local player's controller does.
        const int32_t slot = p->player != nullptr ? p->player->slot : -1;
        if (slot >= 0 && slot < CONTROLLER_STATES) {
            g_ControllerStates[slot].buttons = p->receivedButtons;
            g_ControllerStates[slot].stickX = p->receivedStick;
        }
    }
}
