// gameserver.h -- the game server the clients' network engines connect to: a relay core that
// listens on TCP port P + 1 and UDP port U, greets clients, hands out unique object ids, shows
// every client's objects to the others under ids of their own, relays names, updates, child lists
// and deletions, repairs its datagram links, and notices departures. GameServerRun pumps it: it
// never blocks and starts no thread; GameServerWait sleeps until it has work. Clients in the
// same process (the hosting game's own client, fuzzers, benchmarks) attach without sockets and
// speak through a byte stream.
#pragma once

#include <cstdint>
#include <string>

#include "gameserver/impair.h"
#include "net/net.h"

inline constexpr int32_t GS_DEFAULT_PORT = 12800;
inline constexpr int32_t GS_MAX_PLAYERS = 32;                 // the most a server takes (--max-players)
// A game program follows three objects of each other player (name, delta and event) message by
// message, and its engine follows at most RT_CONTINUOUS_MAX (49) objects that way: it hears 16
// others, so a game holds 17 players unless the server is told to take more (scripted players
// follow one object each and can be 32). A player past the limit is refused at its greeting,
// where otherwise the game programs would lose everything it says.
inline constexpr int32_t GS_FOLLOWED_PER_PLAYER = 3;
inline constexpr int32_t GS_GAME_PLAYERS = 1 + RT_CONTINUOUS_MAX / GS_FOLLOWED_PER_PLAYER;
inline constexpr int32_t GS_MAX_PEERS = 128;                 // players, ping connections, attached
inline constexpr uint32_t GS_UNIQUE_MAX = 0x3FFF;            // unique ids are 14 bits
// A released unique id rests before it is given again: the free ids are given in the order they
// were freed, so each rests as long as the others allow, this long at least unless every free id
// is resting (then the one that rested longest is given, and the log says so): a late message
// naming a player who left finds nobody, and a client's churn never keeps another's objects out.
inline constexpr uint32_t GS_UNIQUE_HOLD_MS = 60000;
// A client's creates: at most its greeting's count of objects at once (local ids 1 .. C), and
// creates come from a bucket of that many that fills again by this many a second.
inline constexpr int32_t GS_CREATES_PER_SECOND = 10;
inline constexpr uint32_t GS_SILENCE_MS = 30000;             // a client this silent has left
// Connections that are not players hold a bounded share of the places, so that while a game has
// room for players a player finds a place: at most GS_PENDING_MAX connections not yet greeted
// (GS_PENDING_PER_ADDRESS from one address) and GS_PING_MAX ping connections
// (GS_PING_PER_ADDRESS from one address); with GS_MAX_PLAYERS players that leaves places free.
// A connection not yet greeted has GS_GREETING_GRACE_MS to greet before it gives way to another:
// an honest client on a slow path (a long round trip, a busy machine) greets within it. One
// address may hold as many waiting connections as a game takes players, so that players behind
// one router who join together all get in. When the waiting connections of its address, or all
// of them, are within their grace, a newcomer that has not greeted at once is refused.
inline constexpr int32_t GS_PENDING_PER_ADDRESS = GS_MAX_PLAYERS;
inline constexpr int32_t GS_PENDING_MAX = 2 * GS_PENDING_PER_ADDRESS;   // connections not yet greeted, at once
inline constexpr uint32_t GS_GREETING_GRACE_MS = 1000;
inline constexpr uint32_t GS_PENDING_MS = 5000;              // a connection this long without a greeting goes
inline constexpr int32_t GS_PING_MAX = 8;
inline constexpr int32_t GS_PING_PER_ADDRESS = 2;
// A ping connection is closed GS_PING_LINGER_MS after it has had the replies its greeting asked
// for (1 to 5; the client closes it itself once it read the last, and a close in the same read
// would spoil that reply), or GS_PING_MS after its greeting, whichever comes first.
inline constexpr uint32_t GS_PING_MS = 10000;
inline constexpr uint32_t GS_PING_LINGER_MS = 1000;
static_assert(GS_MAX_PLAYERS + GS_PENDING_MAX + GS_PING_MAX < GS_MAX_PEERS, "players always find a place");
inline constexpr int32_t GS_DATAGRAM_MAX = 1400;             // messages packed per datagram
inline constexpr int32_t GS_STREAM_QUEUE_MAX = 1 << 20;      // stream bytes waiting for a slow client
inline constexpr int32_t GS_WORLD_FIRST = 140;               // worlds the standalone server accepts
inline constexpr int32_t GS_WORLD_LAST = 149;

using GameServerLogSink = void (*)(void* context, const char* line);
// The players a server takes at most, asked at each join (a hosted game's own limit).
using GameServerPlayerLimit = int32_t (*)();
// Asked at each join with the joiner's address and the players already in: false refuses it as
// at the player limit (a hosted game's last place held for the player its Game Manager let in).
using GameServerJoinGate = bool (*)(plat::Ipv4 address, int32_t players);

struct GameServerSetup {
    plat::Ipv4 address = 0;          // 0 with bindAll false: ULMAR2_BIND_ADDRESS, else all interfaces
    bool bindAll = false;            // address 0 means all interfaces, whatever the environment says
    int32_t port = GS_DEFAULT_PORT;  // TCP listens on port + 1
    int32_t udpPort = -1;            // -1: the same as port
    int32_t maxPlayers = GS_GAME_PLAYERS;
    GameServerPlayerLimit playerLimit = nullptr;   // when set, asked in place of maxPlayers (at most
                                                   // GS_GAME_PLAYERS are taken whatever it answers)
    GameServerJoinGate joinGate = nullptr;         // when set, asked after the player limit
    int32_t worldFirst = 0;          // worlds accepted (the host's own client passes any)
    int32_t worldLast = 0xFFFF;
    bool markHost = false;           // set object flag 0x08 on the attached host's objects
    bool listen = true;              // false: attached clients only, no sockets
    GameServerImpairment impairment; // both directions of the datagram path
    RtTimeSource time{};             // members left null use the host's clocks
    GameServerLogSink log = nullptr;
    void* logContext = nullptr;
};

struct GameServerStats {
    int32_t players = 0;             // clients past the greeting, ping connections not counted
    int32_t objects = 0;
    int32_t messages = 0;            // received and accepted
    int32_t relayed = 0;             // messages sent on to other clients
    int32_t refused = 0;             // connections closed for what they sent or for the limit
    int32_t createsRefused = 0;      // OBJ CREATEs past the client's count or its rate
    int32_t foreignDatagrams = 0;    // not from a client's address and announced port
    int32_t badDatagrams = 0;        // messages of a datagram that failed the receive check
    int32_t duplicates = 0;          // datagram copies dropped before relaying
    int32_t asked = 0;               // RETRANSMIT requests sent
    int32_t resent = 0;              // messages sent again on request
    int32_t streamed = 0;            // updates sent by stream: the datagram numbers were all in use
    int32_t departures = 0;
    ImpairCounts impairedOut;
    ImpairCounts impairedIn;
};

struct GameServer;

// Binds and listens: the server, or null with error set to "cannot bind %s:%d: %s".
GameServer* GameServerCreate(const GameServerSetup& setup, std::string* error);
void GameServerDestroy(GameServer* server);
// One pass: accepts, reads, relays, repairs, sends. Returns the messages handled.
int32_t GameServerRun(GameServer* server);
// Sleeps until a connection, a stream's bytes or a datagram arrives, a waiting send can go on,
// or the server's next timer is due (a held datagram, a silent client, a gap to ask for again),
// at most mostMs; the pass after it tries only the sockets found ready. The sockets found ready,
// 0 when the time ran out, -1 on a failure (the next pass tries them all).
int32_t GameServerWait(GameServer* server, uint32_t mostMs);
// The worlds accepted from now on (the integrated server takes the host's).
void GameServerSetWorld(GameServer* server, int32_t world);
GameServerStats GameServerGetStats(const GameServer* server);
// The DATA and REAL objects the clients hold here, as the network engine's snapshot shows them
// (ids and parents are the server's unique ids): at most room entries; the entries written.
int32_t GameServerSnapshot(const GameServer* server, RtSnapshotEntry* out, int32_t room);
uint16_t GameServerTcpPort(const GameServer* server);
uint16_t GameServerUdpPort(const GameServer* server);
// The server's 16-bit clock as its messages carry it.
uint16_t GameServerTime(GameServer* server);

// ---- Attached clients ----------------------------------------------------------------------------
// A client without sockets: the handle, or -1 when every place is taken. host marks it as the
// hosting game's own client (flag 0x08 when markHost, any world passes).
int32_t GameServerAttach(GameServer* server, bool host);
// One or more whole messages of the client's stream: 1 taken, 0 refused (the client is closed).
int32_t GameServerPeerWrite(GameServer* server, int32_t handle, const uint8_t* bytes, int32_t length);
// A datagram as from the client's announced port.
void GameServerPeerDatagram(GameServer* server, int32_t handle, const uint8_t* bytes, int32_t length);
// At most room bytes of what the server sent the client; *length gets the count.
int32_t GameServerPeerRead(GameServer* server, int32_t handle, uint8_t* buffer, int32_t room, int32_t* length);
bool GameServerPeerOpen(const GameServer* server, int32_t handle);

// ---- The integrated server -------------------------------------------------------------------------
// One process-wide core for the hosting game. Init(a, b) listens on TCP b + 1 and UDP b: 1, or 0
// when a port cannot be bound or it already runs.
int32_t rt_IntServerDllInit(int32_t a, int32_t b);
int32_t rt_IntServerDllRun();
// One whole message of the host's client: 1 taken, 0 refused.
int32_t rt_IntServerWriteToServer(const uint8_t* bytes, int32_t length);
// At most room bytes of the host's stream; *length gets the count.
int32_t rt_IntServerReadFromServer(uint8_t* buffer, int32_t room, int32_t* length);
int32_t rt_IntServerDllExit();
// The running integrated core, or null.
GameServer* GameServerIntegrated();
// Where the integrated core logs and what clock it reads (before Init); null sink: nowhere.
void GameServerIntegratedSetup(GameServerLogSink log, void* context, const RtTimeSource& time);
// The hosted game's player limit, asked at each join (its own client counts); null: maxPlayers.
void GameServerIntegratedPlayerLimit(GameServerPlayerLimit limit);
// The hosted game's join gate, asked at each join after the limit; null: none.
void GameServerIntegratedJoinGate(GameServerJoinGate gate);
// The entry points as the network engine's integrated-server table.
RtIntServerTable GameServerIntegratedTable();
