// netsettings.h -- the settings of the running network game, filled by the requests a joining
// player sends the game's Game Manager (permission, configuration) or by a host from its own
// configuration file; the per-character handicaps; the connection log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t NET_LEVELS_MAX = 256;
inline constexpr int32_t NET_START_AMMO = 15;
inline constexpr int32_t NET_MAX_AMMO = 13;
inline constexpr int32_t NET_HANDICAP_ROWS = 12;
inline constexpr int32_t NET_TEAM_NAME_SIZE = 20;
inline constexpr int32_t NET_OBITUARIES = 41;

// g_NetGameFlags bits.
inline constexpr uint32_t NET_FLAG_WEAPONS_REMAIN = 0x1;
inline constexpr uint32_t NET_FLAG_FRIENDLY_FIRE = 0x2;
inline constexpr uint32_t NET_FLAG_ENEMIES_DROP = 0x4;
inline constexpr uint32_t NET_FLAG_TIME_LIMIT = 0x8;
inline constexpr uint32_t NET_FLAG_FRAG_LIMIT = 0x10;
inline constexpr uint32_t NET_FLAG_POINT_LIMIT = 0x20;
inline constexpr uint32_t NET_FLAG_SPECTATOR = 0x40;
inline constexpr uint32_t NET_FLAG_PAIN_RANKED = 0x100;
inline constexpr uint32_t NET_FLAG_ALL_SAME = 0x200;
inline constexpr uint32_t NET_FLAG_ARENA_MAX_AMMO = 0x400;
inline constexpr uint32_t NET_PICKUP_HEALTH = 0x1;
inline constexpr uint32_t NET_PICKUP_RELICS = 0x2;

// g_NetGameType is declared in multiplayer.h; these are the rest of the record.
extern uint32_t g_NetGameFlags;
extern int32_t g_NetFragLimit;
extern int32_t g_NetTimeLimit;      // minutes
extern int32_t g_NetPointLimit;
extern int32_t g_NetMaxPlayers;
extern float g_NetDamageMultiplier;

struct NetGameSettings {
    std::string gameTypeName;
    uint32_t pickupFlags = 0;   // NET_PICKUP_HEALTH: health pickups and the low item drops on
    uint32_t arenaWeapons = 0;
    int32_t teamCount = 0;
    int32_t arenaHealth = 0;
    float nodeExpansion = 0.0f;
    float speedMultiplier = 0.0f;
    std::string hostName;           // "" and the flags below: unset
    bool hasServerAddress = false;
    std::string serverAddress;
    bool hasAltAddress = false;
    std::string altAddress;
    bool hasPassword = false;
    std::string password;           // a joining player's copy holds only "set"
    int32_t serverPort = 0;            // 1..65534 (TCP is the next port)
    int32_t worldId = 0;
    uint8_t fromConfigFile = 0;
    uint8_t internet = 0;
    uint8_t levels[NET_LEVELS_MAX] = {};
    int32_t levelCount = 0;
    int32_t levelIndex = 0;
    std::string levelSetPath;       // "data/" + the level set's name + ".lsm"
    float serverVersion = 0.0f;
};
extern NetGameSettings g_NetGame;

// The team names of the session (defaults "team ozone" .. "team lag"), each at most 19
// characters, and the obituary texts a game may replace (entry 2 .. 40; empty: the built-in one).
extern char g_TeamNames[8][NET_TEAM_NAME_SIZE];
extern std::string g_ObituaryTexts[NET_OBITUARIES];

// The per-character handicaps of network games: [0..3] float factors (speed, regeneration,
// damage, fourth), [4] health, [5] maximum health, [6] -1, [7..21] start ammunition counts,
// [22..34] maximum ammunition counts.
union HandicapValue {
    float f;
    int32_t i;
};
struct CharacterHandicap {
    HandicapValue v[35];
};
extern CharacterHandicap g_CharacterHandicaps[NET_HANDICAP_ROWS];
extern const CharacterHandicap g_CharacterHandicapDefaults[NET_HANDICAP_ROWS];

// The launcher's LAN choice for hosting (a host's game is a LAN game when it is set).
extern uint8_t g_NetHostLanChoice;

// One line "%05d: %s" of connect_log.txt (milliseconds since the log was opened), at most 2047
// characters; the file is opened (replaced) by the first line.
void ConnectLogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the connection log (the next line opens a new one).
void ConnectLogClose();

// Asks the Game Manager named in the address file for permission to join: 1 granted, 2 invalid
// password, 3 game full, 4 no answer, 0 any other failure.
int32_t GetPermission(const char* addressFile, const char* password);
// Fills the settings: host 1 from ./integrated.cfg, host 0 from the Game Manager named in the
// address file. 1 filled, 0 failed (logged).
int32_t GetGameConfiguration(const char* addressFile, int32_t host);

// The address file's "connect" value (the last one); false when there is none.
bool ReadConnectAddress(const char* addressFile, std::string* host, int32_t* port);
// Applies one configuration reply datagram (the request's reader, also the fuzz target's):
// answers 1 when it held "final"; required keys found are added to *required.
int32_t ApplyConfigurationReply(const std::string& reply, uint32_t* required);
inline constexpr uint32_t NET_REQUIRED_KEYS_ALL = 0xFFF;
// Resets the settings a configuration request fills (once per request).
void ResetConfigurationRequest();

// Tests: the waits of the two requests (defaults 5,000 ms per permission answer, 10,000 ms per
// configuration datagram, 30,000 ms in all).
void SetRequestWaits(uint32_t permissionMs, uint32_t datagramMs, uint32_t overallMs);
