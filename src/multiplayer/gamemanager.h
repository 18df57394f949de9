// gamemanager.h -- the Game Manager: the service a hosting program runs beside its game server.
// It reads its configuration file, writes its own log, announces the game to the game-listing
// master server with heartbeats and answers the text queries of the master, of listing tools and
// of joining clients (basic, info, rules, players, status, echo, permission, configuration).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/net.h"

// ---- Configuration ----------------------------------------------------------------------------
inline constexpr int32_t GM_TEAM_NAMES = 8;
inline constexpr int32_t GM_TEAM_NAME_MAX = 20;         // longer names are discarded
inline constexpr int32_t GM_KILL_KEYS = 22;
inline constexpr int32_t GM_SUICIDE_KEYS = 8;           // Explosion .. Console, then Bullet
inline constexpr int32_t GM_CHARACTERS = 11;
inline constexpr int32_t GM_LEVELS_MAX = 256;           // rotation entries kept
// A game program follows three objects of each other player message by message, and its engine
// follows at most RT_CONTINUOUS_MAX of them: a game holds 17 players, whatever MaxPlayers asks.
inline constexpr int32_t GM_GAME_PLAYERS = 1 + RT_CONTINUOUS_MAX / 3;
// The longest time limit in minutes whose milliseconds a game's int32 clock words hold.
inline constexpr int32_t GM_TIME_LIMIT_MAX = 0x7FFFFFFF / 60000;
inline constexpr int32_t GM_HOST_PORT = 12888;
inline constexpr int32_t GM_SERVER_PORT = 12800;

using GmText = std::optional<std::string>;   // none = unset

struct GameManagerConfig {
    int32_t Location = 0;
    GmText HostName;
    int32_t HostPort = GM_HOST_PORT;     // 0..65535 (0: a free port, the log names it)
    GmText ServerIP;
    int32_t ServerPort = GM_SERVER_PORT; // 1..65534: the server listens on it and the next
    int32_t WorldID = 140;
    std::string GameType = "Vull Match";
    GmText Password;
    std::string LevelSet = "Ombrivale.lsm";
    GmText Levels;
    int32_t MaxPlayers = 4;
    int32_t NumTeams = 2;
    int32_t FragLimit = 0;
    int32_t TimeLimit = 0;
    int32_t PointLimit = 0;
    std::string SortStats = "Frags";
    bool NotifyGameSpy = true;
    GmText CPU;
    GmText Connection;
    bool Relics = true;
    bool Health = true;
    bool WeaponsRemain = false;
    bool FriendlyFireHurts = false;
    bool EnemiesDropWeapons = false;
    bool AllCharactersSame = false;
    GmText ArenaWeapons;
    GmText killTexts[GM_KILL_KEYS];
    GmText suicideTexts[GM_SUICIDE_KEYS];        // Explosion, Drown, Fall, Lava, PoisonWater,
    GmText localSuicideTexts[GM_SUICIDE_KEYS];   // FlyingDebris, Console, Bullet
    // Kept beside the record.
    std::string teamNames[GM_TEAM_NAMES];
    bool customTeamNames = false;
    bool ArenaMaxAmmo = false;
    int32_t ArenaHealth = 0;
    float DamageMultiplier = 1.0f;
    float NodeExpansion = 1.0f;
    float SpeedMultiplier = 1.0f;
    bool modified = false;
    GmText maxAmmoTexts[GM_CHARACTERS];
    GmText startAmmoTexts[GM_CHARACTERS];
    GmText attribsTexts[GM_CHARACTERS];
    std::vector<uint8_t> rotation;   // level indices into the level-set names list
};

// The Game Manager's one record (read by its threads once started).
extern GameManagerConfig g_GameManagerConfig;

// The key names in record order (kill keys; suicide keys Explosion .. Console, Bullet; the 11
// characters as the key prefixes name them).
extern const char* const GM_KILL_KEY_NAMES[GM_KILL_KEYS];
extern const char* const GM_SUICIDE_KEY_NAMES[GM_SUICIDE_KEYS];
extern const char* const GM_CHARACTER_KEY_NAMES[GM_CHARACTERS];

// The value of key on a line: none when the line does not begin with the key (any case), the
// character after it is not '=', or the line stops right after the '=' without a line end.
GmText ConfigLookup(const char* key, const std::string& line);
// Resets the record to its defaults and reads the file: 1, or 0 (logged) when it cannot be read.
// The level count bounds the Levels key (the level-set names list of the host's level set).
int32_t ReadGameManagerConfig(const char* fileName, int32_t levelCount);
// The same over a file's text (fileName only names it in the messages).
void ParseGameManagerConfig(const char* fileName, const std::string& text, int32_t levelCount);
// An obituary text is used as a format: each '%' must begin "%s" or "%%", and "%s" may occur at
// most maxNames times.
bool ObituaryFormatUsable(const std::string& text, int32_t maxNames);

// ---- Log ----------------------------------------------------------------------------------------
// Destinations: 1 the log file, 2 standard output, 4 standard error.
void GameManagerLog(int32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Clock --------------------------------------------------------------------------------------
// Seconds since 1970 as the Game Manager sees them; its threads wait on it. A test steps it.
int64_t GmNowSeconds();
// Waits until the clock has moved on by seconds, or the Game Manager stops: false when stopping.
bool GmWaitSeconds(int64_t seconds);
void GmClockUseStepped(int64_t startSeconds);
void GmClockAdvance(int64_t seconds);
void GmClockUseHost();
// The waits on the clock begun since the program started.
int32_t GmClockWaitStarts();

// ---- Start and stop -----------------------------------------------------------------------------
// Where the Game Manager finds the players: a routine that copies the network objects' snapshot
// (at most room entries; the entries copied). The hosting game hands its engine's reader down;
// the standalone server hands its own.
using GmSnapshotReader = int32_t (*)(void* context, RtSnapshotEntry* out, int32_t room);
void GameManagerSetSnapshotSource(GmSnapshotReader reader, void* context);
// The reader over a network engine's published snapshot (context: the RtEngine).
int32_t GameManagerReadEngineSnapshot(void* engine, RtSnapshotEntry* out, int32_t room);

// Starts in "Integrated" mode inside the hosting game: 1 when the query thread runs; 0 (logged)
// when the configuration cannot be read or the query port cannot be bound.
int32_t GameManagerStart(const char* configFileName, int32_t lan);
// The same in "Dedicated" mode, for the standalone game server.
int32_t GameManagerStartDedicated(const char* configFileName, int32_t lan);
// Joins both threads, closes the socket and the log, so a run may host again.
void GameManagerStop();
bool GameManagerRunning();
// Tests: the address the query socket binds (0: ULMAR2_BIND_ADDRESS, else all interfaces) and
// the number of the queries dropped for coming too fast.
void GameManagerSetBindAddress(plat::Ipv4 address);
int32_t GameManagerDroppedQueries();
// The UDP port the query socket is bound to (0 when not running).
uint16_t GameManagerQueryPort();
// Heartbeats sent since the start.
int32_t GameManagerHeartbeats();

// ---- Query protocol -----------------------------------------------------------------------------
inline constexpr int32_t GM_QUERY_MAX = 1350;
inline constexpr int32_t GM_PACKET_SIZE = 1400;
inline constexpr int32_t GM_MAX_PLAYERS = 32;
// Query replies are bounded so that no one can turn the Game Manager on an address it does not
// own: each address has at most GM_QUERIES_PER_SECOND queries a second answered, whatever other
// addresses do (an address new in a second when GM_RATE_ADDRESSES others were all heard in it is
// not answered in that second), and all replies together take at most GM_REPLY_BYTES_PER_SECOND
// bytes a second, past which queries go unanswered until the next second; a reply begun is sent
// whole, so the second's total is at most that plus one reply.
inline constexpr int32_t GM_QUERIES_PER_SECOND = 10;   // per address; more are dropped
inline constexpr int32_t GM_RATE_ADDRESSES = 64;
inline constexpr int32_t GM_REPLY_BYTES_PER_SECOND = 32768;
// The last place a permission request was granted is held for its requester this long, or until
// it joins; after a hold that ran out unused no new hold is given until GM_LAST_PLACE_LAPSE_SECONDS
// after that hold's grant, so requests from addresses that never connect (they may be forged)
// cannot keep the game closed to others.
inline constexpr int64_t GM_LAST_PLACE_HOLD_SECONDS = 15;
inline constexpr int64_t GM_LAST_PLACE_LAPSE_SECONDS = 60;

// The value after "\key\" in text, up to the next '\' or the end; none when the key is missing.
GmText QueryGetValue(const std::string& text, const char* key);

// Where a reply's packets go (tests and the query thread).
using GmPacketSink = void (*)(void* context, const char* bytes, int32_t length);
// Answers one query datagram from an address into the sink as the query thread does.
void GameManagerAnswerQuery(const char* bytes, int32_t length, GmPacketSink sink, void* context, plat::Ipv4 from = 0);
// The query thread's bounds: whether a query from the address is answered now (counted when it
// is), and the bytes its reply took.
bool GameManagerAdmitQuery(plat::Ipv4 address);
void GameManagerChargeReply(int32_t bytes);
// A join by the game server's port, asked by the server with the joiner's address and the
// players already in: false when the game is full or its last place is held for another
// address; the holder's own join ends the hold. True when no Game Manager runs.
bool GameManagerAdmitJoin(plat::Ipv4 address, int32_t players);

struct GmPlayerEntry {
    uint32_t infoObjectId = 0;
    char name[17] = {};
    int32_t frags = 0;
    int32_t deaths = 0;
    int32_t ping = 0;
    int32_t team = 0;
    int32_t character = 0;
    int32_t colour = 0;
};
// Rebuilds the player table from the snapshot source (query thread); the table and its count.
void RefreshPlayerList();
const GmPlayerEntry* GameManagerPlayers(int32_t* count);

// ---- Validation ---------------------------------------------------------------------------------
void ChallengeCipher(uint8_t* bytes, int32_t length, const char* key);
void ChallengeBase64(const uint8_t* bytes, int32_t length, char* out);
// The 8-character answer to a challenge (its first 6 characters) under a key.
std::string ChallengeAnswer(const char* challenge, const char* key);
// The game key: [Network] "GameKey" of ./ulmar2.ini, else the built-in one.
std::string GameManagerGameKey();
