// intserver.cpp -- the integrated server: one process-wide relay core the hosting game starts,
// pumps each frame and in its waits, and talks to through its own client's byte stream.
#include "gameserver/gameserver.h"

namespace {

// Holds one process-wide game server and exposes it through plain entry points and a function
// table that forwards to them. The setup calls for the log, time source, player limit and join
// gate only store values; init copies them into the server's setup, so they must come before init
// to take effect. Init creates the server on the port given as its second argument. Run pumps it.
// The first valid write attaches the host's client as a peer, and later reads come from that peer.
// Exit destroys the server and forgets the peer, so a later init starts fresh.
GameServer* g_IntServer = nullptr;
int32_t g_IntHost = -1;                 // the host's client, attached on its first message
GameServerLogSink g_IntLog = nullptr;
void* g_IntLogContext = nullptr;
RtTimeSource g_IntTime{};
GameServerPlayerLimit g_IntLimit = nullptr;
GameServerJoinGate g_IntGate = nullptr;

// Every table entry ignores its context pointer and calls the process-wide entry point, so all
// tables drive the one server.
int32_t TableInit(void*, int32_t a, int32_t b)
{
    return rt_IntServerDllInit(a, b);
}

int32_t TableRun(void*)
{
    return rt_IntServerDllRun();
}

int32_t TableWrite(void*, const uint8_t* bytes, int32_t length)
{
    return rt_IntServerWriteToServer(bytes, length);
}

int32_t TableRead(void*, uint8_t* buffer, int32_t room, int32_t* length)
{
    return rt_IntServerReadFromServer(buffer, room, length);
}

int32_t TableExit(void*)
{
    return rt_IntServerDllExit();
}

} // namespace

void GameServerIntegratedSetup(GameServerLogSink log, void* context, const RtTimeSource& time)
{
    g_IntLog = log;
    g_IntLogContext = context;
    g_IntTime = time;
}

void GameServerIntegratedPlayerLimit(GameServerPlayerLimit limit)
{
    g_IntLimit = limit;
}

void GameServerIntegratedJoinGate(GameServerJoinGate gate)
{
    g_IntGate = gate;
}

// Returns 1 only when a server is created; an existing server or a failed create gives 0. The
// first argument is ignored. Changing the limit, gate or log after this call does not reach the
// running server.
int32_t rt_IntServerDllInit(int32_t, int32_t b)
{
    if (g_IntServer != nullptr) {
        return 0;
    }
    GameServerSetup setup;
    setup.port = b;
    setup.markHost = true;
    setup.playerLimit = g_IntLimit;
    setup.joinGate = g_IntGate;
    setup.time = g_IntTime;
    setup.log = g_IntLog;
    setup.logContext = g_IntLogContext;
    std::string error;
    g_IntServer = GameServerCreate(setup, &error);
    if (g_IntServer == nullptr) {
        if (g_IntLog != nullptr) {
            g_IntLog(g_IntLogContext, (error + "\n").c_str());
        }
        return 0;
    }
    g_IntHost = -1;
    return 1;
}

int32_t rt_IntServerDllRun()
{
    if (g_IntServer == nullptr) {
        return 0;
    }
    GameServerRun(g_IntServer);
    return 1;
}

int32_t rt_IntServerWriteToServer(const uint8_t* bytes, int32_t length)
{
    // A message is taken only when it is at least a header long and its first byte equals its
    // whole length, e.g. a 12-byte message must begin with 12. Because that byte is 8 bits wide,
    // no length above 255 can match.
    if (g_IntServer == nullptr || bytes == nullptr || length < RT_MSG_HEADER_SIZE || bytes[0] != length) {
        return 0;
    }
    // Before the first write, or after the host's peer has closed, g_IntHost names no open peer,
    // so a new one is attached; on failure it stays negative and the write returns 0.
    if (!GameServerPeerOpen(g_IntServer, g_IntHost)) {
        g_IntHost = GameServerAttach(g_IntServer, true);   // a new connection of the host's client
        if (g_IntHost < 0) {
            return 0;
        }
    }
    return GameServerPeerWrite(g_IntServer, g_IntHost, bytes, length);
}

int32_t rt_IntServerReadFromServer(uint8_t* buffer, int32_t room, int32_t* length)
{
    *length = 0;
    // Until the host's first accepted write there is no peer, so a read gives 0 with length set to
    // 0.
    if (g_IntServer == nullptr || g_IntHost < 0) {
        return 0;
    }
    return GameServerPeerRead(g_IntServer, g_IntHost, buffer, room, length);
}

int32_t rt_IntServerDllExit()
{
    if (g_IntServer == nullptr) {
        return 0;
    }
    GameServerDestroy(g_IntServer);
    g_IntServer = nullptr;
    // Reset so that the first write after the next init attaches a new peer instead of using an
    // index from the destroyed server.
    g_IntHost = -1;
    return 1;
}

GameServer* GameServerIntegrated()
{
    return g_IntServer;
}

RtIntServerTable GameServerIntegratedTable()
{
    RtIntServerTable table;
    table.init = TableInit;
    table.run = TableRun;
    table.write = TableWrite;
    table.read = TableRead;
    table.exit = TableExit;
    return table;
}
