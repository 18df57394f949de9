// rt_control.cpp -- the engine's lifecycle, connection, protocol choice, tick and pings.
//
// Every failure closes what it opened: a connect that times out, cannot send or gets a server of
// another major version closes both links and leaves the engine created; a ping that fails
// closes its own link. The silence watch counts in the 32-bit millisecond clock, so a silence of
// any length keeps reporting.
#include "net/rt_control.h"

#include <algorithm>
#include <cstring>

#include "net/rt_engine.h"

namespace {

// Stores the code where rt_GetLastError reads it and returns -1; every public entry point below
// ends its failures through here, so the code and the return value always agree.
int32_t Fail(RtEngine* engine, int32_t code)
{
    engine->ctl.lastError = code;
    return -1;
}

// Clears the last error as well as returning 1, so a success after a failure does not leave the
// old code readable through rt_GetLastError.
int32_t Done(RtEngine* engine)
{
    engine->ctl.lastError = 0;
    return 1;
}

// Each text gets RT_TIME_TEXT_SIZE (20) bytes: "Tue, Mar 03 98" takes 14 and "02:05:09 PM" 11, and
// snprintf cuts anything longer while keeping the terminator.
struct Stamp {
    char date[RT_TIME_TEXT_SIZE] = {};
    char time[RT_TIME_TEXT_SIZE] = {};
    char elapsed[RT_TIME_TEXT_SIZE] = {};
};

// The elapsed text counts from since in the 32-bit millisecond clock, so a start of 1,000 and a
// now of 3,662,000 read "01:01:01".
Stamp Now(RtEngine* engine, uint32_t since)
{
    Stamp s;
    rt_DateText(engine, s.date, sizeof s.date);
    rt_TimeText(engine, s.time, sizeof s.time);
    rt_ElapsedText(engine, s.elapsed, sizeof s.elapsed, since);
    return s;
}

// Gives the integrated server one pass, and only while it is active and has a run function, so a
// hosted server can answer while the client waits on it.
void RunIntServer(RtEngine* engine)
{
    if (engine->intServerActive && engine->intServer.run != nullptr) {
        engine->intServer.run(engine->intServer.context);
    }
}

// Passes of the wait loop until done() holds: true; false after the deadline, or when the links
// failed (the engine is disconnected then).
template <typename Check>
bool WaitFor(RtEngine* engine, uint32_t waitMs, bool pingLink, Check done)
{
    // The deadline counts from this call in the millisecond clock, e.g. waitMs 5,000 at a clock of
    // 20,000 gives 25,000.
    uint32_t deadline = waitMs;
    rt_SetDeadline(engine, &deadline);
    for (;;) {
        RunIntServer(engine);
        // The ping wait reads only the ping link; every other wait reads all links.
        const int32_t received = pingLink ? clt_ReceivePing(engine) : clt_ReceiveAll(engine);
        // Checked after the receive and before the failure and deadline tests, so a reply that
        // arrives in the last pass, or in the same pass that fails, still counts.
        if (done()) {
            return true;
        }
        if (received == RT_RECEIVE_FAILED || rt_DeadlinePassed(engine, deadline)) {
            return false;
        }
        rt_Idle(engine);
    }
}

// Only idles: nothing is received and the integrated server does not run while it waits.
void Pause(RtEngine* engine, uint32_t ms)
{
    uint32_t deadline = ms;
    rt_SetDeadline(engine, &deadline);
    while (!rt_DeadlinePassed(engine, deadline)) {
        rt_Idle(engine);
    }
}

// Puts the default link back on the control link so later sends do not go to a closed update link;
// the ping link is left as it is.
void CloseLinks(RtEngine* engine)
{
    RtClientState& c = engine->client;
    clt_CloseLink(engine, &c.control);
    clt_CloseLink(engine, &c.update);
    clt_ReleaseHeldUdpPort(engine);
    c.defaultLink = &c.control;
}

// Each pending name is reset but the vector keeps its size, so the name slots made at creation
// stay usable.
void ForgetRequests(RtEngine* engine)
{
    engine->client.continuousCount = 0;
    std::fill(engine->ctl.names.begin(), engine->ctl.names.end(), RtPendingName{});
}

// Also runs after a failed creation step; the objects are destroyed only when their records exist.
// The names vector is emptied here, so ForgetRequests below finds nothing to fill.
void DestroyModules(RtEngine* engine)
{
    RtClientState& c = engine->client;
    clt_CloseLink(engine, &c.control);
    clt_CloseLink(engine, &c.update);
    clt_CloseLink(engine, &c.ping);
    msg_DestroyModule(engine);
    if (engine->objects.records != nullptr) {
        obj_DestroyObjects(engine);
    }
    rts_DestroyModule(engine);
    idf_DestroyIdFact(engine);
    c.deleted = {};
    engine->ctl.names = {};
    ForgetRequests(engine);
    rt_MirrorDetach(engine);
}

// Only the major byte must match; the minor and patch bytes show up only in the log line.
bool MachineTypeVersion(RtEngine* engine)
{
    const uint8_t* v = engine->client.serverVersion;
    if (v[0] == RT_SERVER_MAJOR) {
        return true;
    }
    rt_Log(engine, "RTLINK server version %02d.%02d.%02d cannot serve this client\n", v[0], v[1], v[2]);
    return false;
}

// custom carries the local UDP port when connecting and the ping count when pinging; limits adds
// the object counts and named copies RT_NAME_SIZE bytes of the client name.
RtMachineTypeMsg MachineType(RtEngine* engine, uint32_t custom, bool limits, uint16_t world, bool named)
{
    RtMachineTypeMsg m{};
    m.machineType = RT_MACHINE_TYPE_CLIENT;
    std::memcpy(m.version, RT_CLIENT_VERSION, sizeof m.version);
    m.custom = custom;
    if (limits) {
        m.clientObjects = static_cast<uint32_t>(engine->clientObjects);
        m.serverObjects = static_cast<uint32_t>(engine->serverObjects);
    }
    m.worldId = world;
    if (named) {
        std::memcpy(m.name, engine->ctl.clientName, RT_NAME_SIZE);
    }
    return m;
}

// Returns the send result unchanged; callers treat 1 as sent.
int32_t SendOn(RtEngine* engine, RtLink* link, uint8_t type, const void* record)
{
    RtSendRequest request{type, record, 0};
    return clt_SendMessage(engine, link, &request);
}

// The send result is not checked: lastNetTime moves either way, so the periodic and silence timers
// in rt_Tick count from this attempt.
void SendNetTime(RtEngine* engine)
{
    clt_SendNetTime(engine, engine->client.defaultLink);
    engine->ctl.lastNetTime = rt_ClockMs(engine);
}

// Each pending name past its deadline is logged once and its slot reset.
void DropTimedOutNames(RtEngine* engine)
{
    for (RtPendingName& n : engine->ctl.names) {
        if (n.pending && rt_DeadlinePassed(engine, n.deadline)) {
            rt_Log(engine, "Name Object timed out!\n");
            n = RtPendingName{};
        }
    }
}

} // namespace

// ---- Lifecycle -----------------------------------------------------------------------------------

int32_t rt_CreateEngine(RtEngine* engine, int32_t clientObjects, int32_t serverObjects)
{
    RtControlState& k = engine->ctl;
    // Any state but NONE is refused, connected ones included.
    if (engine->state != RT_STATE_NONE) {
        // Nothing of the running engine changes: not its log, limits or modules.
        rt_Log(engine, "RTLINK Engine already created!");
        return Fail(engine, RT_ERR_TASK_DONE);
    }
    // The pass phrase read with the settings serves only crypto_Init and is wiped right after it.
    char phrase[RT_PASS_PHRASE_SETTING_SIZE + 1] = {};
    rt_ReadSettings(engine, phrase, sizeof phrase);
    const RtSettings& s = engine->diag.settings;
    if (s.enableLog != 0) {
        // The log file name is appended to the settings path with no separator put between them.
        std::string path = s.path;
        path += s.logFile;
        rt_OpenLog(engine, path.c_str());
    }
    // Base for the elapsed times shown at destruction and with tick errors.
    k.startTime = rt_ClockMs(engine);
    const Stamp start = Now(engine, k.startTime);
    rt_Log(engine, "START TIME: %s, %s\n", start.date, start.time);
    rt_Log(engine, "\nCreating Client Object...\n");

    engine->debugNetwork = s.debugNetwork;
    engine->debugObject = s.debugObject;
    rt_Log(engine, "\nRTLINK CLIENT VERSION NUMBER -> %02d.%02d.%02d\n", RT_CLIENT_VERSION[0], RT_CLIENT_VERSION[1],
           RT_CLIENT_VERSION[2]);
    // Counts are clamped, so -3 becomes 0 and any count above RT_MAX_CLIENT_OBJECTS becomes that
    // maximum; objects is the sum of the clamped values.
    engine->clientObjects = std::clamp(clientObjects, 0, RT_MAX_CLIENT_OBJECTS);
    engine->serverObjects = std::clamp(serverObjects, 0, RT_MAX_SERVER_OBJECTS);
    const int32_t objects = engine->clientObjects + engine->serverObjects;

    engine->client = RtClientState{};
    // Set after the reset because the pointer refers into the new client state.
    engine->client.defaultLink = &engine->client.control;
    // Only latency and drift are cleared; the net offset and the local clock's origin carry over
    // from any earlier engine.
    engine->clock.latency = 0;
    engine->clock.netDrift = 0;
    k.firstTick = true;

    struct Step {
        bool ok;
        const char* failure;
    };
    const auto made = [&](int32_t result) { return result == 1; };
    // All four create calls run while the array is built, in this order, before any result is
    // tested; the loop then logs only the first failure and DestroyModules tears down whatever was
    // made. The id buffers take three ids per object, e.g. 100 + 50 objects give 450.
    const Step steps[] = {
        {made(idf_CreateIdFact(engine, 3 * objects)), "Could not allocate id buffers!\n"},
        {made(rts_CreateModule(engine, RTS_SOCKETS)), "Could not allocate sockets!\n"},
        {made(obj_CreateObjects(engine, engine->clientObjects, engine->serverObjects, 0)),
         "Could not allocate objects!\n"},
        {made(msg_CreateModule(engine)), "Could not allocate messages!\n"},
    };
    for (const Step& step : steps) {
        if (!step.ok) {
            rt_Log(engine, "%s", step.failure);
            DestroyModules(engine);
            rt_CloseLog(engine);
            return Fail(engine, RT_ERR_MEMORY);
        }
    }
    clt_ClearTickLists(engine);
    // One slot more than there are objects, e.g. 151 for 150.
    k.names.assign(static_cast<size_t>(objects + 1), RtPendingName{});
    {
        std::lock_guard<std::mutex> hold(k.snapshot.lock);
        k.snapshot.entries.clear();
        k.snapshot.entries.reserve(static_cast<size_t>(objects));
        k.snapshot.counts = RtSnapshotCounts{};
    }
    k.building.clear();
    k.building.reserve(static_cast<size_t>(objects));
    // The mirror's result is not used.
    rt_MirrorAttach(engine);   // without a mirror the engine works all the same

    char local[RTS_TEXT_SIZE] = {};
    rts_GetLocalIp(engine, local, sizeof local);
    rt_Log(engine, "Local IP resolved to %s.\n", local);

    // A cipher keyed by an earlier engine of this instance is kept as it is.
    const int32_t keyed = crypto_Init(engine, reinterpret_cast<const uint8_t*>(phrase),
                                      static_cast<int32_t>(std::strlen(phrase)));
    // Wiped whatever crypto_Init returned.
    std::memset(phrase, 0, sizeof phrase);
    // A crypto failure is only logged: creation still succeeds.
    if (keyed != 1 && keyed != RT_ERR_TASK_DONE) {
        rt_Log(engine, "unable to init crypto system\n");
    }
    engine->state = RT_STATE_CREATED;
    return Done(engine);
}

int32_t rt_DestroyEngine(RtEngine* engine)
{
    if (engine->state == RT_STATE_NONE) {
        rt_Log(engine, "RTLINK Engine already destroyed!");
        return Fail(engine, RT_ERR_TASK_DONE);
    }
    // Modules go first, then a last snapshot is published, and the stop line is written before the
    // log closes.
    DestroyModules(engine);
    rt_PublishSnapshot(engine);
    const Stamp stop = Now(engine, engine->ctl.startTime);
    rt_Log(engine, "\nSTOP TIME: %s, %s (ELAPSED TIME: %s)\n", stop.date, stop.time, stop.elapsed);
    rt_CloseLog(engine);
    engine->state = RT_STATE_NONE;
    return Done(engine);
}

int32_t rt_SetClientName(RtEngine* engine, const char* name)
{
    char* field = engine->ctl.clientName;
    // The whole field is zeroed before the copy, so a null name leaves an empty name; at most
    // RT_CLIENT_NAME_MAX bytes of the name are taken, and the call always returns 1.
    std::memset(field, 0, RT_NAME_SIZE);
    if (name != nullptr) {
        std::memcpy(field, name, strnlen(name, RT_CLIENT_NAME_MAX));
    }
    return 1;
}

int32_t rt_GetLastError(RtEngine* engine)
{
    return engine->ctl.lastError;
}

// ---- Connection ----------------------------------------------------------------------------------

int32_t rt_Connect(RtEngine* engine, const char* address, int32_t port, int32_t worldId)
{
    RtClientState& c = engine->client;
    if (engine->state == RT_STATE_NONE) {
        return Fail(engine, RT_ERR_NO_CONNECTION);
    }
    // An open control link also counts as connected, even while the state is still CREATED.
    if (engine->state == RT_STATE_CONNECTED || c.control.open) {
        return Fail(engine, RT_ERR_TASK_DONE);
    }
    // The address is resolved once; every link takes the dotted result.
    char host[RT_ADDRESS_TEXT_MAX + 1] = {};
    // strnlen stops at one byte past the maximum, so an overlong address reads as maximum + 1 and
    // is refused without scanning the rest of it.
    if (address == nullptr || strnlen(address, RT_ADDRESS_TEXT_MAX + 1) > RT_ADDRESS_TEXT_MAX) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    // Fits: the length is at most the maximum and host has one zeroed byte more, so it stays
    // terminated.
    std::memcpy(host, address, std::strlen(address));
    // Resolution rewrites host in place with the dotted address.
    if (rts_ResolveHost(engine, host, sizeof host) != 1) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    // The server listens one port above the one given, e.g. 5000 gives 5001; the pings below use
    // the same port.
    if (clt_OpenControlLink(engine, host, port + 1) != 1) {
        return Fail(engine, RT_ERR_NO_CONNECTION);
    }
    // A dotted address always fits the 16-character copy.
    std::memset(c.serverAddress, 0, sizeof c.serverAddress);
    // Zeroed first and copied to at most size - 1 bytes, so it stays terminated.
    std::memcpy(c.serverAddress, host, std::min(std::strlen(host), sizeof c.serverAddress - 1));
    engine->ctl.serverPort = port;
    // These are reset before the greeting goes out, so flags left by an earlier attempt cannot end
    // the wait early.
    ForgetRequests(engine);   // a session that ended by a failed link left them
    msg_ResetHistories(engine, &c.control);
    c.serverTypeReceived = false;
    c.refused = false;
    c.refusal = RT_REFUSED_FULL;
    std::memset(c.serverVersion, 0, sizeof c.serverVersion);
    c.serverUdpPort = 0;

    int32_t localPort = 0;
    // localPort stays 0 unless the search writes a port, and 0 skips the update link below.
    clt_FindFreeUdpPort(engine, host, &localPort);

    const RtMachineTypeMsg hello = MachineType(engine, static_cast<uint32_t>(localPort), true,
                                               static_cast<uint16_t>(worldId), true);
    if (SendOn(engine, &c.control, RT_MSG_MACHINE_TYPE, &hello) != 1) {
        CloseLinks(engine);
        return Fail(engine, RT_ERR_SEND);
    }
    // Waits up to RT_CONNECT_WAIT_MS for either the server's greeting or its refusal, reading all
    // links.
    if (!WaitFor(engine, RT_CONNECT_WAIT_MS, false, [&] { return c.serverTypeReceived || c.refused; })) {
        rt_Log(engine, "RTLINK connection timed out!\n");
        CloseLinks(engine);
        return Fail(engine, RT_ERR_TIMEOUT);
    }
    // Tested before the version, since a refused connection never received a version.
    if (c.refused) {
        // The server said no before it greeted, and why.
        if (c.refusal == RT_REFUSED_WORLD) {
            rt_Log(engine, "RTLINK connection refused: %s (world %d)!\n", rt_RefusalText(c.refusal), worldId);
        } else {
            rt_Log(engine, "RTLINK connection refused: %s!\n", rt_RefusalText(c.refusal));
        }
        CloseLinks(engine);
        return Fail(engine, RT_ERR_CLOSED);
    }
    if (!MachineTypeVersion(engine)) {
        CloseLinks(engine);
        return Fail(engine, RT_ERR_CONFIGURATION);
    }
    // Needs a port from both sides; failing to open it is not fatal, as the log line says.
    if (localPort != 0 && c.serverUdpPort != 0) {
        if (clt_OpenUpdateLink(engine, host, localPort, static_cast<int32_t>(c.serverUdpPort)) == 1) {
            msg_ResetHistories(engine, &c.update);
        } else {
            rt_Log(engine, "RTLINK update link not opened; updates go on the control link\n");
        }
    }
    clt_ReleaseHeldUdpPort(engine);   // the port search's socket, when no update link took it
    int32_t latency = 0;
    // serverAddress now matches host and the control link is open, so the ping runs over the
    // control link. lastError is read before the links close, so the ping's own code is returned.
    if (rt_PingEngineIP(engine, host, port + 1, RT_PING_MAX, &latency, true) != 1) {
        const int32_t code = engine->ctl.lastError;
        CloseLinks(engine);
        return Fail(engine, code);
    }
    rt_Log(engine, "client to server latency is %d\n", latency);
    // Measured a second time when the first result is over RT_REPING_LATENCY_MS, and that second
    // result stands whatever it is.
    if (latency > static_cast<int32_t>(RT_REPING_LATENCY_MS)) {
        if (rt_PingEngineIP(engine, host, port + 1, RT_PING_MAX, &latency, true) != 1) {
            const int32_t code = engine->ctl.lastError;
            CloseLinks(engine);
            return Fail(engine, code);
        }
        rt_Log(engine, "after reping, client to server latency is %d\n", latency);
    }
    // Base for the elapsed time at disconnection.
    engine->ctl.connectTime = rt_ClockMs(engine);
    const Stamp at = Now(engine, engine->ctl.connectTime);
    rt_Log(engine, "\nCONNECT TIME: %s, %s\n", at.date, at.time);
    engine->state = RT_STATE_CONNECTED;
    // Makes the next tick restart its timers instead of measuring silence from an earlier session.
    engine->ctl.firstTick = true;
    return Done(engine);
}

int32_t rt_Disconnect(RtEngine* engine)
{
    RtClientState& c = engine->client;
    if (engine->state == RT_STATE_NONE) {
        // Nothing to do when no engine exists: success.
        return Done(engine);
    }
    // The pause before and the pause after the close message only idle; nothing is received in
    // between.
    Pause(engine, RT_DISCONNECT_WAIT_MS);
    if (c.control.open) {
        // Sent only when the control link is open; its result is not checked.
        SendOn(engine, &c.control, RT_MSG_CLOSE_CHANNEL, nullptr);
    }
    Pause(engine, RT_DISCONNECT_WAIT_MS);
    clt_Disconnect(engine);
    msg_ResetHistories(engine, &c.control);
    msg_ResetHistories(engine, &c.update);
    ForgetRequests(engine);
    const Stamp at = Now(engine, engine->ctl.connectTime);
    rt_Log(engine, "\nDISCONNECT TIME: %s, %s (ELAPSED TIME: %s)\n", at.date, at.time, at.elapsed);
    // Back to CREATED, not NONE: the engine remains and can connect again.
    engine->state = RT_STATE_CREATED;
    engine->ctl.firstTick = true;
    rt_PublishSnapshot(engine);
    return Done(engine);
}

int32_t rt_SetNetProtocol(RtEngine* engine, int32_t protocol)
{
    RtClientState& c = engine->client;
    // 0 selects the control link, 1 the update link.
    if (protocol != 0 && protocol != 1) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    RtLink* asked = protocol == 0 ? &c.control : &c.update;
    // Already in use: success without telling the server.
    if (c.defaultLink == asked) {
        return Done(engine);
    }
    // clt_SetDefaultLink numbers the links from 1: protocol 0 gives 1 and protocol 1 gives 2.
    if (clt_SetDefaultLink(engine, protocol == 0 ? 1 : 2) != 1) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    const RtOpenChannelMsg open{static_cast<uint8_t>(protocol)};
    // The server hears of the choice on the control link, whichever link was chosen.
    if (SendOn(engine, &c.control, RT_MSG_OPEN_CHANNEL, &open) != 1) {
        return Fail(engine, RT_ERR_SEND);
    }
    return Done(engine);
}

// ---- Tick ----------------------------------------------------------------------------------------

int32_t rt_Tick(RtEngine* engine)
{
    RtClientState& c = engine->client;
    RtControlState& k = engine->ctl;
    if (engine->state == RT_STATE_NONE) {
        return Fail(engine, RT_ERR_CLOSED);
    }
    // Cleared every tick, so the errors reported below all belong to this tick.
    clt_ClearTickLists(engine);
    // A closed control link is reported as a tick error without counting the tick.
    if (!c.control.open) {
        clt_AddTickError(engine, RT_ERR_CLOSED, 0);
        return Fail(engine, RT_ERR_NONFATAL);
    }
    ++k.tickNumber;
    uint32_t now = rt_ClockMs(engine);
    // Timers start at the first tick after creating or connecting, so silence is never measured
    // from an earlier session.
    if (k.firstTick) {
        k.firstTick = false;
        k.lastReceive = now;
        k.lastNetTime = now;
        k.lastMirror = now;
        k.silence = 0;
    }
    // Extra net time messages go out only in the early ticks; tickNumber is raised before this
    // test, so tick 0 never sends.
    if (k.tickNumber < RT_NET_TIME_TICKS && k.tickNumber % RT_NET_TIME_EVERY == 0) {
        SendNetTime(engine);
    }
    // Unfrozen while messages are handled, so they see the live net clock; it is frozen again at
    // the end of the tick, and callers between ticks read that single value.
    rt_FreezeNetTime(engine, false);
    // Unsigned subtraction keeps the period right across a wrap of the clock.
    if (now - k.lastNetTime > RT_NET_TIME_PERIOD_MS) {
        SendNetTime(engine);
    }

    clt_ReceiveLoop(engine);
    msg_RepairGaps(engine, &c.update);
    DropTimedOutNames(engine);

    // Read again after receiving, so silence is measured against the latest time.
    now = rt_ClockMs(engine);
    const uint32_t silent = now - k.lastReceive;
    if (c.control.open) {
        // Silence escalates: after RT_SILENCE_FIRST_MS one probe goes out and the stage is 1;
        // after RT_SILENCE_SECOND_MS a second probe and stage 2. In stage 2 each tick adds
        // NO_HEARTBEAT and probes at most once per RT_SILENCE_SECOND_MS, until silence drops below
        // that and the stage returns to 0.
        if (k.silence == 0 && silent > RT_SILENCE_FIRST_MS) {
            SendNetTime(engine);
            k.silence = 1;
        } else if (k.silence == 1 && silent > RT_SILENCE_SECOND_MS) {
            SendNetTime(engine);
            k.silence = 2;
        } else if (k.silence == 2) {
            if (silent < RT_SILENCE_SECOND_MS) {
                k.silence = 0;
            } else {
                if (now - k.lastNetTime > RT_SILENCE_SECOND_MS) {
                    SendNetTime(engine);
                }
                clt_AddTickError(engine, RT_ERR_NO_HEARTBEAT, 0);
            }
        }
    }

    obj_RebuildClassLists(engine);
    // The mirror updates at most once per RT_MIRROR_PERIOD_MS.
    if (now - k.lastMirror > RT_MIRROR_PERIOD_MS) {
        rt_MirrorUpdate(engine);
        k.lastMirror = now;
    }
    const uint32_t net = rt_FreezeNetTime(engine, true);
    // Dead reckoning takes only the low 16 bits of the frozen net time.
    obj_DeadReckonAll(engine, static_cast<uint16_t>(net));
    rt_PublishSnapshot(engine);

    // Tick errors are logged with their text and object id, and the tick then fails as nonfatal.
    if (c.tickErrorCount == 0) {
        return Done(engine);
    }
    const Stamp at = Now(engine, k.startTime);
    rt_Log(engine, "\nRTLINK Tick Error(s) occurred...\n");
    rt_Log(engine, "ERROR TIME: %s, %s (ELAPSED TIME: %s)\n", at.date, at.time, at.elapsed);
    for (int32_t i = 0; i < c.tickErrorCount; ++i) {
        const RtTickError& e = c.tickErrors[i];
        rt_Log(engine, "error %d: type %d -> %s (object %d)\n", i, e.code, rt_ErrorString(e.code), e.id);
    }
    return Fail(engine, RT_ERR_NONFATAL);
}

// ---- Ping ----------------------------------------------------------------------------------------

int32_t rt_PingEngineIP(RtEngine* engine, const char* address, int32_t port, int32_t pings, int32_t* latency,
                        bool setNetTime)
{
    RtClientState& c = engine->client;
    if (engine->state == RT_STATE_NONE) {
        return Fail(engine, RT_ERR_NO_CONNECTION);
    }
    // Between 1 and RT_PING_MAX pings.
    if (address == nullptr || pings < 1 || pings > RT_PING_MAX) {
        return Fail(engine, RT_ERR_PARAMETER);
    }
    // The state is PINGING only while this call runs; every exit puts the earlier state back.
    const int32_t kept = engine->state;
    engine->state = RT_STATE_PINGING;
    rt_Log(engine, "rt_PingEngineIP:  server ip %s, port %d, ping_cnt %d\n", address, port, pings);
    // Pinging the connected server reuses the control link; the address is compared over the 16
    // bytes of the stored copy.
    const bool connected = c.control.open && std::strncmp(address, c.serverAddress, sizeof c.serverAddress) == 0;
    // A separate ping link is opened only when the target is not the connected server and no
    // integrated server is active.
    const bool own = !connected && !engine->intServerActive;
    // Every failure after this point closes the link this call opened, clears the ping link and
    // restores the state.
    const auto fail = [&](int32_t code) {
        if (own) {
            clt_CloseLink(engine, &c.ping);
        }
        c.pingLink = nullptr;
        engine->state = kept;
        return Fail(engine, code);
    };
    if (connected) {
        c.pingLink = &c.control;
    } else if (own) {
        if (clt_OpenPingLink(engine, address, port) != 1) {
            engine->state = kept;
            return Fail(engine, RT_ERR_NO_CONNECTION);
        }
        msg_ResetHistories(engine, &c.ping);
    } else {
        c.pingLink = &c.control;   // hosting: the integrated server answers
    }
    c.verified = false;
    c.serverTypeReceived = false;
    // Only a separately opened link greets: its custom field carries the ping count, with no
    // limits, world or name.
    if (own) {
        c.refused = false;
        c.refusal = RT_REFUSED_FULL;
        const RtMachineTypeMsg hello = MachineType(engine, static_cast<uint32_t>(pings), false, 0, false);
        if (SendOn(engine, &c.ping, RT_MSG_MACHINE_TYPE, &hello) != 1) {
            return fail(RT_ERR_SEND);
        }
        // Waits up to RT_PING_WAIT_MS, reading only the ping link, for verification or a refusal.
        if (!WaitFor(engine, RT_PING_WAIT_MS, true, [&] { return c.verified || c.refused; })) {
            rt_Log(engine, "PING connection timed out!\n");
            return fail(RT_ERR_TIMEOUT);
        }
        if (c.refused) {
            // The server said no in place of its greeting (it has all the ping connections it takes).
            rt_Log(engine, "PING connection refused: %s!\n", rt_RefusalText(c.refusal));
            return fail(RT_ERR_CLOSED);
        }
    }
    int32_t measured = 0;
    // Any result other than 1 from the measurement is reported as a time-out.
    if (clt_MeasureLatency(engine, pings, &measured) != 1) {
        return fail(RT_ERR_TIMEOUT);
    }
    if (latency != nullptr) {
        *latency = measured;
    }
    // The net clock is set from the measurement and left frozen.
    if (setNetTime) {
        rt_SetNetTimeFromPing(engine);
    }
    if (own) {
        clt_CloseLink(engine, &c.ping);
    }
    c.pingLink = nullptr;
    rt_Log(engine, "\nDISCONNECT PING.\n");
    engine->state = kept;
    return Done(engine);
}

// ---- Error texts ---------------------------------------------------------------------------------

const char* rt_RefusalText(uint8_t reason)
{
    // Unknown reasons get a general text.
    switch (reason) {
    case RT_REFUSED_FULL: return "the server is full";
    case RT_REFUSED_WORLD: return "the server does not hold the world asked for";
    case RT_REFUSED_NO_GREETING: return "the server closed the connection before the greeting arrived";
    case RT_REFUSED_VERSION: return "the server does not take this version";
    default: return "the server refused the connection";
    }
}

// A linear search of the table; codes not listed, 0 and negative codes among them, get the
// fallback text.
const char* rt_ErrorString(int32_t code)
{
    struct Text {
        int32_t code;
        const char* text;
    };
    static constexpr Text TEXTS[] = {
        {2, "RTLINK: INSUFFICIENT MEMORY"},
        {3, "RTLINK: TASK ALREADY DONE"},
        {4, "RTLINK: INVALID POINTER"},
        {5, "RTLINK: INVALID PARAMETER"},
        {11, "RTLINK: UNIMPLEMENTED FEATURE"},
        {12, "RTLINK: TIMEOUT EXPIRED"},
        {13, "RTLINK: TIMESTAMP NEAR OVERFLOW"},
        {14, "RTLINK: CALLBACK TABLE FULL"},
        {15, "RTLINK: SINGLE UPDATE CALLBACK TABLE FULL"},
        {16, "RTLINK: CONTINUOUS UPDATE CALLBACK TABLE FULL"},
        {17, "RTLINK: NAME ALREADY IN USE"},
        {18, "RTLINK: NAME DOESNT EXIST"},
        {19, "RTLINK: DR METHOD CONFLICT"},
        {20, "RTLINK: CUSTOM DR FUNCTION NOT DEFINED"},
        {31, "RTLINK: OBJECT DOESNT EXIST"},
        {32, "RTLINK: OBJECT IS RESTRICTED"},
        {33, "RTLINK: OBJECT ID IS INVALID"},
        {34, "RTLINK: OBJECT CLASS IS INVALID"},
        {35, "RTLINK: OBJECT DR METHOD IS INVALID"},
        {36, "RTLINK: OBJECT TRANSPORT IS INVLAID"},
        {37, "RTLINK: OBJECT IS NOT IN USE"},
        {38, "RTLINK: OBJECT IS NOT ACTIVE"},
        {39, "RTLINK: OBJECT IS ALREADY ACTIVE"},
        {40, "RTLINK: DATA OBJECT IS TOO LARGE"},
        {41, "RTLINK: TEXT OBJECT IS FULL"},
        {42, "RTLINK: TEXT OBJECT IS EMPTY"},
        {43, "RTLINK: OBJECT ID LIST IS FULL"},
        {44, "RTLINK: OBJECT ID LIST HAS DUPLICATE"},
        {45, "RTLINK: OBJECT ID LIST IS NOT FOUND"},
        {61, "RTLINK: MESSAGE SEND ERROR"},
        {62, "RTLINK: MESSAGE RECEIVE ERROR"},
        {63, "RTLINK: LATE MESSAGE SEQUENCE NUMBER"},
        {64, "RTLINK: LOST MESSAGE SEQUENCE NUMBER"},
        {65, "RTLINK: MSG IGNORE"},
        {71, "RTLINK: NETWORK CONFIGURATION ERROR"},
        {72, "RTLINK: NETWORK OPTION ERROR"},
        {73, "RTLINK: NO NETWORK CONNECTION"},
        {74, "RTLINK: NEW NETWORK CONNECTION"},
        {75, "RTLINK: NETWORK CONNECTION CLOSED"},
        {76, "RTLINK: NETWORK CONNECTION DROPPED"},
        {77, "RTLINK: NO NETWORK HEARTBEAT"},
        {78, "RTLINK: FATAL NETWORK ERROR"},
        {79, "RTLINK: NONFATAL NETWORK ERROR"},
        {91, "RTLINK: NO FREE IDF IDS"},
        {92, "RTLINK: NO FREE IDF BUFFERS"},
        {93, "RTLINK: BAD IDF USAGE COUNT"},
        {94, "RTLINK: BAD IDF LINK"},
    };
    for (const Text& t : TEXTS) {
        if (t.code == code) {
            return t.text;
        }
    }
    return "Unspecified Error!!";
}

// ---- Integrated server ---------------------------------------------------------------------------

RtIntServerTable g_RtDefaultIntServer;

void rt_SetDefaultIntServer(const RtIntServerTable& table)
{
    // Copies the whole table; each call replaces the previous one.
    g_RtDefaultIntServer = table;
}

int32_t rt_IntServerInit(RtEngine* engine, int32_t a, int32_t b)
{
    // Marked active before init runs, even when no init is set and 0 is returned; from then on
    // wait loops run the server and pings take the hosting path.
    engine->intServerActive = true;
    const RtIntServerTable& t = engine->intServer;
    return t.init != nullptr ? t.init(t.context, a, b) : 0;
}

int32_t rt_IntServerRun(RtEngine* engine)
{
    const RtIntServerTable& t = engine->intServer;
    // Returns 0 when no run function is set; exit and write below do the same.
    return t.run != nullptr ? t.run(t.context) : 0;
}

int32_t rt_IntServerExit(RtEngine* engine)
{
    const RtIntServerTable& t = engine->intServer;
    return t.exit != nullptr ? t.exit(t.context) : 0;
}

bool rt_IntServerActive(RtEngine* engine)
{
    return engine->intServerActive;
}

int32_t rt_IntServerWrite(RtEngine* engine, const uint8_t* bytes, int32_t length)
{
    const RtIntServerTable& t = engine->intServer;
    // Hands the bytes to the integrated server's write function, or returns 0 when none is set.
    return t.write != nullptr ? t.write(t.context, bytes, length) : 0;
}
