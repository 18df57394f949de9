// gm_client.cpp -- the joining side of the Game Manager: the permission and configuration requests,
// the host's own reading of its configuration file, the settings they fill, the per-character
// handicaps and the connection log.
#include "multiplayer/netsettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "base/settingsfile.h"
#include "multiplayer/gamemanager.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/sockets/sockets.h"

// Game flag bits. HostConfiguration and ResetConfigurationRequest clear them before any key sets
// them.
uint32_t g_NetGameFlags = 0;
int32_t g_NetFragLimit = 0;
int32_t g_NetTimeLimit = 0;
int32_t g_NetPointLimit = 0;
int32_t g_NetMaxPlayers = 0;
float g_NetDamageMultiplier = 0.0f;
NetGameSettings g_NetGame;
uint8_t g_NetHostLanChoice = 0;

// Defaults that TeamName1..TeamName8 overwrite row by row. SetTeamName cuts a longer name to
// NET_TEAM_NAME_SIZE - 1 characters.
char g_TeamNames[8][NET_TEAM_NAME_SIZE] = {"team ozone", "team nitro", "team fusion",    "team rocket",
                                            "team slash", "team frag",  "team scarecrow", "team lag"};
// Indexed by ObituaryKey::entry. Only texts that pass ObituaryFormatUsable replace an entry.
std::string g_ObituaryTexts[NET_OBITUARIES];

namespace {

// Lays out a row as follows: v[0]..v[2] hold the speed, regeneration and damage factors, v[3] a
// fourth factor of 1, v[4] health, v[5] maximum health and v[6] -1. Start ammo begins at v[7] and
// maximum ammo at v[22].
constexpr CharacterHandicap Row(float speed, float regen, float damage, int32_t health, int32_t maximum)
{
    CharacterHandicap r{};
    r.v[0].f = speed;
    r.v[1].f = regen;
    r.v[2].f = damage;
    r.v[3].f = 1.0f;
    r.v[4].i = health;
    r.v[5].i = maximum;
    r.v[6].i = -1;
    // The fifteen start counts fill v[7]..v[21], ending just before the maximum counts at v[22].
    constexpr int32_t START[NET_START_AMMO] = {10, 50, 50, 15, 20, 20, 100, 50, 5, 15, 5, 30, 30, 100, 2};
    constexpr int32_t MAXIMUM[NET_MAX_AMMO] = {50, 300, 50, 100, 50, 300, 25, 100, 50, 100, 100, 300, 10};
    for (int32_t i = 0; i < NET_START_AMMO; ++i) {
        r.v[7 + i].i = START[i];
    }
    for (int32_t i = 0; i < NET_MAX_AMMO; ++i) {
        r.v[22 + i].i = MAXIMUM[i];
    }
    return r;
}

} // namespace

// Twelve rows are given, but the per-character keys reach only the first GM_CHARACTERS of them, so
// the last row keeps these values.
const CharacterHandicap g_CharacterHandicapDefaults[NET_HANDICAP_ROWS] = {
    Row(1.25f, 0.0f, 1.0f, 100, 200),  Row(1.5f, 0.5f, 0.9f, 60, 140),    Row(1.35f, 0.4f, 1.0f, 80, 160),
    Row(0.9f, 0.2f, 1.0f, 120, 180),   Row(0.9f, 0.0f, 1.25f, 140, 220),  Row(1.25f, 0.75f, 1.0f, 100, 170),
    Row(1.3f, 0.4f, 1.0f, 90, 180),    Row(1.2f, 0.0f, 1.0f, 110, 200),   Row(1.05f, 0.0f, 1.2f, 130, 200),
    Row(1.15f, 0.0f, 1.1f, 100, 170),  Row(1.75f, 0.0f, 1.3f, 100, 100),  Row(1.0f, 0.0f, 1.0f, 100, 200)};

// The working rows that the configuration edits. The defaults above stay untouched.
CharacterHandicap g_CharacterHandicaps[NET_HANDICAP_ROWS] = {
    g_CharacterHandicapDefaults[0], g_CharacterHandicapDefaults[1], g_CharacterHandicapDefaults[2],
    g_CharacterHandicapDefaults[3], g_CharacterHandicapDefaults[4], g_CharacterHandicapDefaults[5],
    g_CharacterHandicapDefaults[6], g_CharacterHandicapDefaults[7], g_CharacterHandicapDefaults[8],
    g_CharacterHandicapDefaults[9], g_CharacterHandicapDefaults[10], g_CharacterHandicapDefaults[11]};

namespace {

constexpr const char* CONNECT_LOG = "connect_log.txt";
// The host reads the [Config] section of this file itself instead of asking a Game Manager over
// the network.
constexpr const char* HOST_CONFIG = "./integrated.cfg";
constexpr const char* SECTION = "Config";
constexpr int32_t PERMISSION_ANSWER_MAX = 128;
constexpr int32_t CONFIG_DATAGRAM_MAX = 1400;

uint32_t s_PermissionWaitMs = 5000;
uint32_t s_DatagramWaitMs = 10000;
// The whole configuration exchange must finish within this time, however many datagrams keep
// arriving within their own waits.
uint32_t s_OverallWaitMs = 30000;

std::mutex s_ConnectLogLock;
std::FILE* s_ConnectLog = nullptr;
// Tick count at the open. Each log line is stamped with the milliseconds since then.
uint64_t s_ConnectLogStart = 0;

// A game type name's index here is the value SetGameType stores in g_NetGameType.
constexpr const char* GAME_TYPE_NAMES[5] = {"Vull Match", "Team Vull Match", "Arena", "Team Arena", "CTF"};

// Obituary entries by key: the 22 kill keys with KillTranquilizer at entry 6, then Bullet and the
// seven other suicides, then the local ones.
struct ObituaryKey {
    const char* key;
    int32_t entry;
    // How many "%s" the text may hold: 2 for kills (victim and killer), 1 for suicides.
    int32_t names;   // "%s" allowed: victim (and killer)
};
// Entries 2..40 in key order, so each key owns exactly one slot of g_ObituaryTexts.
constexpr ObituaryKey OBITUARY_KEYS[] = {
    {"KillLongKnife", 2, 2},         {"KillVoltBow", 3, 2},           {"KillPistol", 4, 2},
    {"KillMagnumPistol", 5, 2},      {"KillTranquilizer", 6, 2},      {"KillShockDart", 7, 2},
    {"KillShotgun", 8, 2},           {"KillShredder", 9, 2},          {"KillPlasmaRifle", 10, 2},
    {"KillHeatwaveCannon", 11, 2},   {"KillGrenadeLauncher", 12, 2},  {"KillScorpionRocket", 13, 2},
    {"KillFlameThrower", 14, 2},     {"KillSpeargun", 15, 2},         {"KillTorpedo", 16, 2},
    {"KillSkullDrill", 17, 2},       {"KillRaptorClaw", 18, 2},       {"KillShredderExplosion", 19, 2},
    {"KillGrenadeExplosion", 20, 2}, {"KillScorpionExplosion", 21, 2}, {"KillNukeExplosion", 22, 2},
    {"KillDefaultExplosion", 23, 2}, {"KillTeleport", 24, 2},         {"SuicideBullet", 25, 1},
    {"SuicideExplosion", 26, 1},     {"SuicideDrown", 27, 1},         {"SuicideFall", 28, 1},
    {"SuicideLava", 29, 1},          {"SuicidePoisonWater", 30, 1},   {"SuicideFlyingDebris", 31, 1},
    {"SuicideConsole", 32, 1},       {"LocalSuicideBullet", 33, 1},   {"LocalSuicideExplosion", 34, 1},
    {"LocalSuicideDrown", 35, 1},    {"LocalSuicideFall", 36, 1},     {"LocalSuicideLava", 37, 1},
    {"LocalSuicidePoisonWater", 38, 1}, {"LocalSuicideFlyingDebris", 39, 1}, {"LocalSuicideConsole", 40, 1}};

void SetObituary(const ObituaryKey& k, const std::string& text)
{
    // A rejected text leaves the entry as it was, whether default or earlier text.
    if (!ObituaryFormatUsable(text, k.names)) {
        ConnectLogWrite("ERROR: the %s text is not a usable obituary, ignored.\n", k.key);
        return;
    }
    g_ObituaryTexts[k.entry] = text;
    ConnectLogWrite("\t%s = %s.\n", k.key, text.c_str());
}

void SetTeamName(int32_t index, const std::string& text)
{
    std::snprintf(g_TeamNames[index], NET_TEAM_NAME_SIZE, "%s", text.c_str());
    ConnectLogWrite("\tTeamName%d = %s.\n", index + 1, g_TeamNames[index]);
}

// A name outside the five leaves g_NetGameType unchanged, but it is still stored as the game type
// name and text.
void SetGameType(const std::string& text)
{
    for (int32_t i = 0; i < 5; ++i) {
        if (text == GAME_TYPE_NAMES[i]) {
            g_NetGameType = i;
        }
    }
    g_NetGame.gameTypeName = text;
    std::snprintf(g_NetGameTypeText, sizeof g_NetGameTypeText, "%s", text.c_str());
    ConnectLogWrite("\tGameType = %s.\n", text.c_str());
}

void SetLevelSetPath(const std::string& name)
{
    std::string path = "data/" + name;
    // The ".lsm" test ignores case. "Ombrivale" becomes "data/Ombrivale.lsm", while "Arena.LSM"
    // becomes "data/Arena.LSM" with no second suffix.
    const bool hasSuffix = name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".lsm") == 0;
    if (!hasSuffix) {
        path += ".lsm";
    }
    g_NetGame.levelSetPath = path;
    ConnectLogWrite("\tLevelSet = %s.\n", path.c_str());
}

// Reads whitespace-separated integers up to the first token that is not one. "3 1 7" keeps three
// levels, while "3 x 7" keeps only the 3.
void SetLevels(const std::string& text)
{
    int32_t count = 0;
    const char* p = text.c_str();
    int value = 0;
    int used = 0;
    while (std::sscanf(p, "%d%n", &value, &used) == 1) {
        // Numbers past NET_LEVELS_MAX are still consumed but dropped, so levelCount never exceeds
        // the array.
        if (count < NET_LEVELS_MAX) {
            // Each value is cut to a byte, so 300 becomes 44.
            g_NetGame.levels[count++] = static_cast<uint8_t>(value);
        }
        p += used;
    }
    g_NetGame.levelCount = count;
    // A new list restarts the rotation at its first entry.
    g_NetGame.levelIndex = 0;
    ConnectLogWrite("\tLevels = %s (%d).\n", text.c_str(), count);
}

void SetArenaWeapons(const std::string& text)
{
    // Bit 0 is always set, and each number sets bit value % 32. So "2 5" gives 1 | 4 | 32 = 0x25.
    uint32_t mask = 1;
    const char* p = text.c_str();
    int value = 0;
    int used = 0;
    while (std::sscanf(p, "%d%n", &value, &used) == 1) {
        mask |= 1u << (static_cast<uint32_t>(value) % 32u);
        p += used;
    }
    g_NetGame.arenaWeapons = mask;
    ConnectLogWrite("\tArenaWeapons = 0x%x.\n", mask);
}

// A character's number list into its row: start counts from [7], maximum counts from [22], or
// the attributes (four factors, then health and maximum health).
enum class ListKind { MaxAmmo, StartAmmo, Attribs };

// Parsing stops at the first token that does not read as a number. Fields past the end of the text
// keep their values.
void SetCharacterList(int32_t row, ListKind kind, const std::string& text)
{
    CharacterHandicap& h = g_CharacterHandicaps[row];
    const char* p = text.c_str();
    int32_t n = 0;
    for (;;) {
        int used = 0;
        // The first four attribute values are read as floats into v[0]..v[3], the rest as
        // integers.
        if (kind == ListKind::Attribs && n < 4) {
            float f = 0;
            if (std::sscanf(p, "%f%n", &f, &used) != 1) {
                break;
            }
            h.v[n].f = f;
        } else {
            int value = 0;
            if (std::sscanf(p, "%d%n", &value, &used) != 1) {
                break;
            }
            if (kind == ListKind::Attribs) {
                // Health and maximum health go to v[4] and v[5]. A seventh or later value is only
                // logged.
                if (n < 6) {
                    h.v[n].i = value;
                } else {
                    ConnectLogWrite("ERROR: bad attribute!!\n");
                }
            } else if (kind == ListKind::StartAmmo && n < NET_START_AMMO) {
                // Start counts past NET_START_AMMO, like maximum counts past NET_MAX_AMMO, are
                // skipped without a message.
                h.v[7 + n].i = value;
            } else if (kind == ListKind::MaxAmmo && n < NET_MAX_AMMO) {
                h.v[22 + n].i = value;
            }
        }
        p += used;
        // n counts every value read, ignored ones included, so a value's position alone decides
        // its field.
        ++n;
    }
    ConnectLogWrite("\t%s%s = %s.\n", GM_CHARACTER_KEY_NAMES[row],
                    kind == ListKind::MaxAmmo ? "MaxAmmo" : kind == ListKind::StartAmmo ? "StartAmmo" : "Attribs",
                    text.c_str());
}

void SetFlag(uint32_t& word, uint32_t bit, bool on)
{
    if (on) {
        word |= bit;
    } else {
        word &= ~bit;
    }
}

// The required keys of a configuration reply, one bit each.
enum Required : uint32_t {
    // A bit is set only when its key arrives with an accepted value. GetGameConfiguration compares
    // the collected set with NET_REQUIRED_KEYS_ALL.
    REQ_GAME_TYPE = 1 << 0, REQ_TIME_LIMIT = 1 << 1, REQ_FRAG_LIMIT = 1 << 2, REQ_POINT_LIMIT = 1 << 3,
    REQ_MAX_PLAYERS = 1 << 4, REQ_NUM_TEAMS = 1 << 5, REQ_WORLD_ID = 1 << 6, REQ_SERVER_PORT = 1 << 7,
    REQ_LEVEL_SET = 1 << 8, REQ_HOST_NAME = 1 << 9, REQ_LEVEL_INDEX = 1 << 10, REQ_INTERNET = 1 << 11,
};

// "%d" with the fallback for a text that does not begin with a number or one past what an int32
// holds (never a wrapped number).
int ScanInt(const std::string& text, int fallback)
{
    // Cleared so that an ERANGE left by an earlier call is not taken for this one.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "abc" and "99999999999" give the fallback, while "12x" gives 12 because strtoll stops at the
    // first non-digit.
    if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return fallback;
    }
    return static_cast<int>(value);
}

// The game's limits as the Game Manager's configuration bounds them, whichever way they came (the
// host's own file or a configuration reply): a value outside is refused with a line naming the
// key and the value, and the fallback holds; a MaxPlayers past what a game holds is lowered.
struct LimitRule {
    const char* key;
    int32_t low;
    int32_t high;
    int32_t fallback;
};
// GM_TIME_LIMIT_MAX is 0x7FFFFFFF / 60000 = 35791 minutes. A longer TimeLimit would not fit the
// game's millisecond clock words.
constexpr LimitRule LIMIT_RULES[] = {
    {"TimeLimit", 0, GM_TIME_LIMIT_MAX, 5},
    {"FragLimit", 0, INT32_MAX, 10},
    {"PointLimit", 0, INT32_MAX, 5000},
    {"MaxPlayers", 2, 32, 4},
};

// A key without a rule passes through unchanged. MaxPlayers 40 lies outside 2..32 and becomes 4,
// while MaxPlayers 30 passes and is then lowered to GM_GAME_PLAYERS if that is smaller.
int32_t CheckedLimit(const char* key, int32_t value)
{
    for (const LimitRule& rule : LIMIT_RULES) {
        if (std::strcmp(rule.key, key) != 0) {
            continue;
        }
        if (value < rule.low || value > rule.high) {
            ConnectLogWrite("ERROR: %s %d is outside %d..%d, using %d.\n", key, value, rule.low, rule.high,
                            rule.fallback);
            value = rule.fallback;
        }
    }
    if (std::strcmp(key, "MaxPlayers") == 0 && value > GM_GAME_PLAYERS) {
        ConnectLogWrite("WARNING: MaxPlayers %d is more than a game holds, using %d.\n", value, GM_GAME_PLAYERS);
        value = GM_GAME_PLAYERS;
    }
    return value;
}

// sscanf leaves value at the fallback when the text does not begin with a number.
float ScanFloat(const std::string& text, float fallback)
{
    float value = fallback;
    std::sscanf(text.c_str(), "%f", &value);
    return value;
}

// Fills the same settings a configuration reply would, from the host's own file and without any
// network exchange. It never returns 0.
int32_t HostConfiguration()
{
    char address[32];
    plat::Ipv4 local = plat::DefaultBindAddress();
    if (local == plat::IPV4_ANY && !plat::FirstInterfaceIpv4(&local)) {
        local = plat::IPV4_LOOPBACK;
    }
    std::snprintf(address, sizeof address, "%s", plat::FormatIpv4(local).c_str());
    g_NetGame.hasServerAddress = true;
    g_NetGame.serverAddress = address;
    g_NetGame.hasAltAddress = false;
    g_NetGame.altAddress.clear();
    // Flags are cleared first, so every flag below comes from this file and none is left over from
    // a previous game.
    g_NetGameFlags = 0;
    g_NetGame.pickupFlags = 0;
    g_NetGame.fromConfigFile = 1;
    g_NetDamageMultiplier = 1.0f;
    g_NetGame.nodeExpansion = 1.0f;
    g_NetGame.speedMultiplier = 1.0f;
    const char* f = HOST_CONFIG;
    auto text = [&](const char* key, const char* fallback) { return ReadSettingLongStringIn(f, SECTION, key, fallback); };
    auto boolean = [&](const char* key, int32_t fallback) { return ReadSettingBoolIn(f, SECTION, key, fallback) != 0; };
    auto number = [&](const char* key, int32_t fallback) { return ReadSettingIntIn(f, SECTION, key, fallback); };

    SetGameType(text("GameType", "Vull Match"));
    SetFlag(g_NetGame.pickupFlags, NET_PICKUP_HEALTH, boolean("Health", 1));
    const struct { const char* key; uint32_t bit; } flags[] = {
        {"WeaponsRemain", NET_FLAG_WEAPONS_REMAIN}, {"FriendlyFireHurts", NET_FLAG_FRIENDLY_FIRE},
        {"EnemiesDropWeapons", NET_FLAG_ENEMIES_DROP}, {"AllCharactersSame", NET_FLAG_ALL_SAME},
        {"ArenaMaxAmmo", NET_FLAG_ARENA_MAX_AMMO}};
    for (const auto& flag : flags) {
        const bool on = boolean(flag.key, 0);
        SetFlag(g_NetGameFlags, flag.bit, on);
        ConnectLogWrite("\t%s = %s.\n", flag.key, on ? "TRUE" : "FALSE");
    }
    // Each limit passes through CheckedLimit, and a zero limit turns its flag off, so TimeLimit 0
    // means no time limit.
    g_NetTimeLimit = CheckedLimit("TimeLimit", number("TimeLimit", 0));
    // An unset FragLimit gives 20 here, while an out-of-range one gets CheckedLimit's fallback of
    // 10.
    g_NetFragLimit = CheckedLimit("FragLimit", number("FragLimit", 20));
    g_NetPointLimit = CheckedLimit("PointLimit", number("PointLimit", 5000));
    SetFlag(g_NetGameFlags, NET_FLAG_TIME_LIMIT, g_NetTimeLimit != 0);
    SetFlag(g_NetGameFlags, NET_FLAG_FRAG_LIMIT, g_NetFragLimit != 0);
    SetFlag(g_NetGameFlags, NET_FLAG_POINT_LIMIT, g_NetPointLimit != 0);
    g_NetMaxPlayers = CheckedLimit("MaxPlayers", number("MaxPlayers", 4));
    g_NetGame.teamCount = number("NumTeams", 2);
    ConnectLogWrite("\tTimeLimit = %d.\n\tFragLimit = %d.\n\tPointLimit = %d.\n\tMaxPlayers = %d.\n\tNumTeams = %d.\n",
                    g_NetTimeLimit, g_NetFragLimit, g_NetPointLimit, g_NetMaxPlayers, g_NetGame.teamCount);
    SetLevelSetPath(text("LevelSet", "Ombrivale"));
    // "(none)" stands for an absent key throughout, so a password that is literally "(none)"
    // counts as no password.
    const std::string password = text("Password", "(none)");
    g_NetGame.hasPassword = password != "(none)";
    g_NetGame.password = g_NetGame.hasPassword ? password : "";
    ConnectLogWrite("\tPassword = %s.\n", g_NetGame.hasPassword ? "(set)" : "(none)");
    g_NetGame.hostName = text("HostName", "(none)");
    ConnectLogWrite("\tHostName = %s.\n", g_NetGame.hostName.c_str());
    const std::string levels = text("Levels", "(all)");
    // Without a Levels key, the current level list is left as it was.
    if (levels != "(all)") {
        SetLevels(levels);
    }
    const std::string weapons = text("ArenaWeapons", "(all)");
    // "(all)" enables every Arena weapon bit, while a list enables only bit 0 and the listed bits.
    if (weapons == "(all)") {
        g_NetGame.arenaWeapons = 0xFFFFFFFFu;
    } else {
        SetArenaWeapons(weapons);
    }
    const struct { const char* key; float* field; } multipliers[] = {
        {"DamageMultiplier", &g_NetDamageMultiplier}, {"NodeExpansion", &g_NetGame.nodeExpansion},
        {"SpeedMultiplier", &g_NetGame.speedMultiplier}};
    for (const auto& m : multipliers) {
        const std::string value = text(m.key, "(none)");
        // A multiplier keeps its reset value of 1.0 unless its key is present, and an unreadable
        // number keeps it too.
        if (value != "(none)") {
            *m.field = ScanFloat(value, *m.field);
            ConnectLogWrite("\t%s = %f.\n", m.key, static_cast<double>(*m.field));
        }
    }
    for (const ObituaryKey& k : OBITUARY_KEYS) {
        const std::string value = text(k.key, "(none)");
        if (value != "(none)") {
            SetObituary(k, value);
        }
    }
    g_NetGame.arenaHealth = number("ArenaHealth", 0);
    for (int32_t i = 0; i < 8; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "TeamName%d", i + 1);
        const std::string value = text(key, "(none)");
        if (value != "(none)") {
            SetTeamName(i, value);
        }
    }
    for (int32_t i = 0; i < GM_CHARACTERS; ++i) {
        const std::string name = GM_CHARACTER_KEY_NAMES[i];
        const struct { const char* suffix; ListKind kind; } lists[] = {
            {"MaxAmmo", ListKind::MaxAmmo}, {"StartAmmo", ListKind::StartAmmo}, {"Attribs", ListKind::Attribs}};
        for (const auto& list : lists) {
            const std::string value = text((name + list.suffix).c_str(), "");
            // An empty value counts as an absent key, so the row keeps its current numbers.
            if (!value.empty()) {
                SetCharacterList(i, list.kind, value);
            }
        }
    }
    g_NetGame.internet = g_NetHostLanChoice != 0 ? 0 : 1;
    return 1;
}

// Waits for one datagram from the address asked, ignoring any other sender: its length, 0 on a
// time-out, -1 on a failure.
int64_t ReceiveFromPeer(plat::Socket& socket, char* buffer, int32_t room, plat::Ipv4 peer, uint16_t port,
                        uint64_t deadline, bool* waitFailed)
{
    // The deadline is absolute, so datagrams from other senders are dropped without extending the
    // wait.
    for (;;) {
        const uint64_t now = plat::TickMs();
        if (now >= deadline) {
            return 0;
        }
        const int32_t ready = socket.WaitReadable(static_cast<uint32_t>(deadline - now));
        // A negative result means the wait itself failed, which is reported through waitFailed
        // instead of as a receive failure.
        if (ready < 0) {
            *waitFailed = true;
            return -1;
        }
        if (ready == 0) {
            return 0;
        }
        plat::Ipv4 from = 0;
        uint16_t fromPort = 0;
        const int64_t n = socket.ReceiveFrom(buffer, room, &from, &fromPort);
        if (n < 0) {
            // EAGAIN means nothing could be read after all, so the loop waits again within the
            // same deadline.
            if (plat::SocketLastError() == EAGAIN) {
                continue;
            }
            return -1;
        }
        // Address and port must both match, so a datagram from the right host on another port is
        // dropped.
        if (from == peer && fromPort == port) {
            return n;
        }
    }
}

bool ResolvePeer(const char* addressFile, std::string* host, int32_t* port, plat::Ipv4* address)
{
    if (!ReadConnectAddress(addressFile, host, port)) {
        return false;
    }
    if (!plat::ResolveIpv4(host->c_str(), address)) {
        ConnectLogWrite("ERROR: cannot resolve %s.\n", host->c_str());
        return false;
    }
    return true;
}

} // namespace

// The first write opens the log itself, so ConnectLogOpen need not come first. Lines are cut at
// 2047 characters.
void ConnectLogWrite(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(s_ConnectLogLock);
    if (s_ConnectLog == nullptr) {
        // Mode "w" truncates any log written by an earlier open.
        s_ConnectLog = std::fopen(plat::ResolvePath(CONNECT_LOG).c_str(), "w");
        if (s_ConnectLog == nullptr) {
            s_ConnectLog = stderr;
        }
        s_ConnectLogStart = plat::TickMs();
        std::fputs("Ulmar 2 Connection Log\n\n", s_ConnectLog);
    }
    // Each line starts with the milliseconds since the open, padded to five digits: 1234 ms gives
    // "01234: ".
    std::fprintf(s_ConnectLog, "%05d: %s", static_cast<int>(plat::TickMs() - s_ConnectLogStart), text);
    std::fflush(s_ConnectLog);
}

// Writes the header only when the log is not already open. A second call changes nothing.
void ConnectLogOpen()
{
    std::lock_guard<std::mutex> hold(s_ConnectLogLock);
    if (s_ConnectLog != nullptr) {
        return;
    }
    s_ConnectLog = std::fopen(plat::ResolvePath(CONNECT_LOG).c_str(), "w");
    if (s_ConnectLog == nullptr) {
        s_ConnectLog = stderr;
    }
    s_ConnectLogStart = plat::TickMs();
    std::fputs("Ulmar 2 Connection Log\n\n", s_ConnectLog);
    std::fflush(s_ConnectLog);
}

bool ConnectLogIsOpen()
{
    std::lock_guard<std::mutex> hold(s_ConnectLogLock);
    return s_ConnectLog != nullptr;
}

// Standard error is never closed. After this, the next ConnectLogWrite reopens and truncates the
// file.
void ConnectLogClose()
{
    std::lock_guard<std::mutex> hold(s_ConnectLogLock);
    if (s_ConnectLog != nullptr && s_ConnectLog != stderr) {
        std::fclose(s_ConnectLog);
    }
    s_ConnectLog = nullptr;
}

void SetRequestWaits(uint32_t permissionMs, uint32_t datagramMs, uint32_t overallMs)
{
    s_PermissionWaitMs = permissionMs;
    s_DatagramWaitMs = datagramMs;
    s_OverallWaitMs = overallMs;
}

bool ReadConnectAddress(const char* addressFile, std::string* host, int32_t* port)
{
    ConnectLogWrite("Reading GameSpy config file \"%s\".\n", addressFile);
    std::string text;
    // The file is read whole, up to 64 KiB. An errno of 0 after a failure is reported as ENOENT.
    if (!plat::FileReadText(plat::ResolvePath(addressFile), 1 << 16, text)) {
        ConnectLogWrite("ERROR: %s: %s\n", addressFile, std::strerror(errno != 0 ? errno : ENOENT));
        return false;
    }
    // Pairs of a word and the rest of its line; the last "connect" pair wins.
    std::string connect;
    bool found = false;
    size_t at = 0;
    // Lines end at CR or LF. The empty piece between a CR and its LF is skipped like any blank
    // line.
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            continue;
        }
        const size_t wordEnd = line.find_first_of(" \t", start);
        const std::string word = line.substr(start, wordEnd == std::string::npos ? std::string::npos : wordEnd - start);
        // The word must be exactly "connect" in lower case, followed by a value on the same line.
        if (word != "connect" || wordEnd == std::string::npos) {
            continue;
        }
        const size_t rest = line.find_first_not_of(" \t", wordEnd);
        if (rest == std::string::npos) {
            continue;
        }
        // A later connect line replaces an earlier one.
        connect = line.substr(rest);
        found = true;
    }
    if (!found) {
        ConnectLogWrite("ERROR: %s names no game.\n", addressFile);
        return false;
    }
    ConnectLogWrite("Connect string: %s.\n", connect.c_str());
    const size_t colon = connect.find(':');
    if (colon == std::string::npos) {
        ConnectLogWrite("ERROR: the address %s has no port.\n", connect.c_str());
        return false;
    }
    *host = connect.substr(0, colon);
    int value = 0;
    // The port must read as a number from 1 to 65535, so "host:abc" and "host:0" both fail.
    if (std::sscanf(connect.c_str() + colon + 1, "%d", &value) != 1 || value <= 0 || value > 65535) {
        ConnectLogWrite("ERROR: the address %s has no port.\n", connect.c_str());
        return false;
    }
    *port = value;
    return true;
}

// Returns 1 when granted, 2 for an invalid password, 3 for a full game, 4 on a time-out and 0 for
// any other failure or answer.
int32_t GetPermission(const char* addressFile, const char* password)
{
    std::string host;
    int32_t port = 0;
    plat::Ipv4 peer = 0;
    if (!ResolvePeer(addressFile, &host, &port, &peer)) {
        return 0;
    }
    ConnectLogWrite("Getting permission from GameManager (%s:%d).\n", host.c_str(), port);
    // The password itself stays out of the log.
    ConnectLogWrite("Password = %s.\n", password != nullptr ? "(set)" : "(null)");
    plat::Socket socket(plat::SocketKind::Datagram);
    if (!socket.Valid()) {
        ConnectLogWrite("GetPermission(): socket() failed (%d).\n", plat::SocketLastError());
        return 0;
    }
    // Bound to the Game Manager's address: only its answers arrive, and a port where nothing
    // listens is reported at once instead of after the whole wait.
    socket.Connect(peer, static_cast<uint16_t>(port));
    // A null password sends an empty one, with nothing after "\gm_permission\".
    const std::string request = std::string("\\gm_permission\\") + (password != nullptr ? password : "");
    if (socket.SendTo(request.data(), static_cast<int64_t>(request.size()), peer, static_cast<uint16_t>(port)) < 0) {
        ConnectLogWrite("GetPermission(): sendto() failed (%d).\n", plat::SocketLastError());
        return 0;
    }
    char buffer[PERMISSION_ANSWER_MAX + 1] = {};
    bool waitFailed = false;
    const int64_t n = ReceiveFromPeer(socket, buffer, PERMISSION_ANSWER_MAX, peer, static_cast<uint16_t>(port),
                                      plat::TickMs() + s_PermissionWaitMs, &waitFailed);
    std::string answer;
    if (n == 0) {
        ConnectLogWrite("GetPermission(): permission request timed out.\n");
        // A local time-out becomes the same text a server-side time-out carries, so both map to 4.
        answer = "Error: Request timed out";
    } else if (n < 0) {
        if (waitFailed) {
            ConnectLogWrite("GetPermission(): select failed (%d).\n", plat::SocketLastError());
        } else {
            ConnectLogWrite("GetPermission(): recvfrom() failed (%d).\n", plat::SocketLastError());
        }
        return 0;
    } else {
        // The answer must carry an "rtlink" key. A datagram without one counts as a failure.
        const GmText value = QueryGetValue(std::string(buffer, static_cast<size_t>(n)), "rtlink");
        if (!value) {
            return 0;
        }
        answer = *value;
    }
    ConnectLogWrite("Permission answer: %s.\n", answer.c_str());
    const struct { const char* text; int32_t result; } outcomes[] = {
        {"Invalid password", 2}, {"Game full", 3}, {"Request timed out", 4}, {"Permission granted", 1}};
    // Substring tests run in table order, so an answer holding several phrases maps to the first
    // one listed.
    for (const auto& o : outcomes) {
        if (answer.find(o.text) != std::string::npos) {
            return o.result;
        }
    }
    return 0;
}

// Replies only ever turn flags on, by key presence. Without this reset, a setting from an earlier
// request would carry over.
void ResetConfigurationRequest()
{
    g_NetGame.hasServerAddress = false;
    g_NetGame.serverAddress.clear();
    g_NetGame.hasAltAddress = false;
    g_NetGame.altAddress.clear();
    g_NetGame.hasPassword = false;
    g_NetGame.password.clear();
    g_NetGame.arenaWeapons = 0xFFFFFFFFu;
    g_NetGame.internet = 1;
    g_NetGameFlags = 0;
    g_NetGame.pickupFlags = 0;
    g_NetDamageMultiplier = 1.0f;
    g_NetGame.nodeExpansion = 1.0f;
    g_NetGame.speedMultiplier = 1.0f;
}

// Applies the keys of one datagram and ORs the bits of the required keys it accepted into
// *required, which the caller keeps across datagrams. Returns 1 when the datagram carries "final".
int32_t ApplyConfigurationReply(const std::string& reply, uint32_t* required)
{
    auto get = [&](const char* key) { return QueryGetValue(reply, key); };
    GmText v;
    // has() stores the looked-up value in v, so each *v below reads the value of the key just
    // tested.
    auto has = [&](const char* key) { return (v = get(key)).has_value(); };
    if (has("GameType")) {
        SetGameType(*v);
        *required |= REQ_GAME_TYPE;
    }
    if (has("SortStats")) {
        SetFlag(g_NetGameFlags, NET_FLAG_PAIN_RANKED, *v == "Pain");
        ConnectLogWrite("\tSortStats = %s.\n", v->c_str());
    }
    // Presence alone turns these on and their values are never read. Nothing in a reply turns them
    // off.
    if (has("Relics")) {
        g_NetGame.pickupFlags |= NET_PICKUP_RELICS;
    }
    if (has("Health")) {
        g_NetGame.pickupFlags |= NET_PICKUP_HEALTH;
    }
    const struct { const char* key; uint32_t bit; } flags[] = {
        {"WeaponsRemain", NET_FLAG_WEAPONS_REMAIN}, {"FriendlyFireHurts", NET_FLAG_FRIENDLY_FIRE},
        {"EnemiesDropWeapons", NET_FLAG_ENEMIES_DROP}, {"AllCharactersSame", NET_FLAG_ALL_SAME}};
    for (const auto& flag : flags) {
        if (has(flag.key)) {
            g_NetGameFlags |= flag.bit;
            ConnectLogWrite("\t%s.\n", flag.key);
        }
    }
    const struct { const char* key; int32_t* field; uint32_t bit; uint32_t req; } limits[] = {
        {"TimeLimit", &g_NetTimeLimit, NET_FLAG_TIME_LIMIT, REQ_TIME_LIMIT},
        {"FragLimit", &g_NetFragLimit, NET_FLAG_FRAG_LIMIT, REQ_FRAG_LIMIT},
        {"PointLimit", &g_NetPointLimit, NET_FLAG_POINT_LIMIT, REQ_POINT_LIMIT}};
    for (const auto& l : limits) {
        // ScanInt falls back to the current value on unreadable text, and CheckedLimit then bounds
        // the result. A zero limit clears its flag.
        if (has(l.key)) {
            *l.field = CheckedLimit(l.key, ScanInt(*v, *l.field));
            SetFlag(g_NetGameFlags, l.bit, *l.field != 0);
            *required |= l.req;
            ConnectLogWrite("\t%s = %d.\n", l.key, *l.field);
        }
    }
    if (has("MaxPlayers")) {
        g_NetMaxPlayers = CheckedLimit("MaxPlayers", ScanInt(*v, g_NetMaxPlayers));
        *required |= REQ_MAX_PLAYERS;
        ConnectLogWrite("\tMaxPlayers = %d.\n", g_NetMaxPlayers);
    }
    if (has("NumTeams")) {
        g_NetGame.teamCount = ScanInt(*v, g_NetGame.teamCount);
        *required |= REQ_NUM_TEAMS;
        ConnectLogWrite("\tNumTeams = %d.\n", g_NetGame.teamCount);
    }
    if (has("WorldID")) {
        g_NetGame.worldId = ScanInt(*v, g_NetGame.worldId);
        *required |= REQ_WORLD_ID;
        ConnectLogWrite("\tWorldID = %d.\n", g_NetGame.worldId);
    }
    if (has("ServerIP")) {
        g_NetGame.hasServerAddress = true;
        g_NetGame.serverAddress = *v;
        ConnectLogWrite("\tServerIP = %s.\n", v->c_str());
    }
    if (has("ServerPort")) {
        // A port no server can listen on (TCP is the next one) is refused, never wrapped: the
        // reply then lacks its server port.
        const int32_t port = ScanInt(*v, -1);
        if (port < 1 || port > 65534) {
            ConnectLogWrite("ERROR: ServerPort %s is not a port a server can listen on, ignored.\n", v->c_str());
        } else {
            g_NetGame.serverPort = port;
            *required |= REQ_SERVER_PORT;
            ConnectLogWrite("\tServerPort = %d.\n", g_NetGame.serverPort);
        }
    }
    // Names holding "/", "\", ":" or ".." are refused, as is an empty one. So "../x" is rejected,
    // while "Arena" becomes "data/Arena.lsm".
    if (has("LevelSet")) {
        // The name becomes a path under data/: a name that could leave that folder is refused.
        if (v->find_first_of("/\\:") != std::string::npos || v->find("..") != std::string::npos || v->empty()) {
            ConnectLogWrite("ERROR: the level set name %s is not a file name, ignored.\n", v->c_str());
        } else {
            SetLevelSetPath(*v);
            *required |= REQ_LEVEL_SET;
        }
    }
    if (has("Password")) {
        g_NetGame.hasPassword = true;
        g_NetGame.password = *v;
        ConnectLogWrite("\tPassword = (set).\n");
    }
    if (has("HostName")) {
        g_NetGame.hostName = *v;
        *required |= REQ_HOST_NAME;
        ConnectLogWrite("\tHostName = %s.\n", v->c_str());
    }
    if (has("Levels")) {
        SetLevels(*v);
    }
    for (const ObituaryKey& k : OBITUARY_KEYS) {
        if (has(k.key)) {
            SetObituary(k, *v);
        }
    }
    if (has("ArenaWeapons")) {
        SetArenaWeapons(*v);
    }
    // The bound is the level count known at this point. A Levels key in the same datagram, applied
    // above, sets it first, and one in a later datagram resets the index to 0.
    if (has("LevelIndex")) {
        int32_t index = ScanInt(*v, g_NetGame.levelIndex);
        // With levels "3 1 7", index 5 lies outside 0..2 and becomes 0. With no list, the bound is
        // NET_LEVELS_MAX.
        if (index < 0 || index >= (g_NetGame.levelCount > 0 ? g_NetGame.levelCount : NET_LEVELS_MAX)) {
            ConnectLogWrite("LevelIndex %d is outside the levels, using 0.\n", index);
            index = 0;
        }
        g_NetGame.levelIndex = index;
        *required |= REQ_LEVEL_INDEX;
        ConnectLogWrite("\tLevelIndex = %d.\n", index);
    }
    if (has("InternetOrLan")) {
        // "lan" in any case means a LAN game, and any other value means internet.
        g_NetGame.internet = strcasecmp(v->c_str(), "lan") == 0 ? 0 : 1;
        *required |= REQ_INTERNET;
        ConnectLogWrite("\tInternetOrLan = %s.\n", v->c_str());
    }
    if (has("ArenaMaxAmmo")) {
        g_NetGameFlags |= NET_FLAG_ARENA_MAX_AMMO;
    }
    if (has("ArenaHealth")) {
        g_NetGame.arenaHealth = ScanInt(*v, g_NetGame.arenaHealth);
    }
    for (int32_t i = 0; i < 8; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "TeamName%d", i + 1);
        if (has(key)) {
            SetTeamName(i, *v);
        }
    }
    if (has("DamageMultiplier")) {
        g_NetDamageMultiplier = ScanFloat(*v, g_NetDamageMultiplier);
    }
    if (has("NodeExpansion")) {
        g_NetGame.nodeExpansion = ScanFloat(*v, g_NetGame.nodeExpansion);
    }
    const struct { const char* suffix; ListKind kind; } lists[] = {
        {"MaxAmmo", ListKind::MaxAmmo}, {"StartAmmo", ListKind::StartAmmo}, {"Attribs", ListKind::Attribs}};
    for (const auto& list : lists) {
        for (int32_t i = 0; i < GM_CHARACTERS; ++i) {
            const std::string key = std::string(GM_CHARACTER_KEY_NAMES[i]) + list.suffix;
            if (has(key.c_str())) {
                SetCharacterList(i, list.kind, *v);
            }
        }
    }
    if (has("SpeedMultiplier")) {
        g_NetGame.speedMultiplier = ScanFloat(*v, g_NetGame.speedMultiplier);
    }
    if (has("Version")) {
        float version = g_NetGame.serverVersion;
        // An unreadable version keeps the previous one, but the text is still logged.
        if (std::sscanf(v->c_str(), "%f", &version) == 1) {
            g_NetGame.serverVersion = version;
        }
        ConnectLogWrite("\tVersion = %s.\n", v->c_str());
    }
    return get("final").has_value() ? 1 : 0;
}

int32_t GetGameConfiguration(const char* addressFile, int32_t host)
{
    if (host != 0) {
        return HostConfiguration();
    }
    std::string hostText;
    int32_t port = 0;
    plat::Ipv4 peer = 0;
    if (!ResolvePeer(addressFile, &hostText, &port, &peer)) {
        return 0;
    }
    // Marks the settings as coming from a reply, whereas HostConfiguration sets 1.
    g_NetGame.fromConfigFile = 0;
    ConnectLogWrite("Getting Game Configuration from GameManager (%s:%d).\n", hostText.c_str(), port);
    plat::Socket socket(plat::SocketKind::Datagram);
    if (!socket.Valid()) {
        ConnectLogWrite("GetGameConfiguration(): socket() failed (%d).\n", plat::SocketLastError());
        return 0;
    }
    socket.Connect(peer, static_cast<uint16_t>(port));
    const char request[] = "\\gm_configuration\\";
    if (socket.SendTo(request, sizeof request - 1, peer, static_cast<uint16_t>(port)) < 0) {
        ConnectLogWrite("GetGameConfiguration(): sendto() failed (%d).\n", plat::SocketLastError());
        return 0;
    }
    // Reset after the request is sent and before any reply is read, so only this exchange's keys
    // count.
    ResetConfigurationRequest();
    uint32_t required = 0;
    const uint64_t overall = plat::TickMs() + s_OverallWaitMs;
    std::vector<char> buffer(CONFIG_DATAGRAM_MAX + 1);
    for (;;) {
        bool waitFailed = false;
        // Each datagram gets its own wait, cut short by the overall deadline. With 10 s and 30 s,
        // a datagram awaited 25 s into the exchange gets only 5 s.
        const uint64_t deadline = std::min<uint64_t>(plat::TickMs() + s_DatagramWaitMs, overall);
        const int64_t n = ReceiveFromPeer(socket, buffer.data(), CONFIG_DATAGRAM_MAX, peer, static_cast<uint16_t>(port),
                                          deadline, &waitFailed);
        if (n == 0) {
            ConnectLogWrite("GetGameConfiguration(): configuration request timed out.\n");
            return 0;
        }
        if (n < 0) {
            ConnectLogWrite(waitFailed ? "GetGameConfiguration(): select failed (%d).\n"
                                       : "GetGameConfiguration(): recvfrom() failed (%d).\n",
                            plat::SocketLastError());
            return 0;
        }
        const std::string reply(buffer.data(), static_cast<size_t>(n));
        // A reply holding an RtlinkStatus key ends the exchange as a failure, whatever else it
        // carries.
        if (QueryGetValue(reply, "RtlinkStatus")) {
            ConnectLogWrite("GetGameConfiguration(): the Rtlink Server is down.\n");
            return 0;
        }
        // The loop ends only at the datagram holding "final". Earlier datagrams keep adding keys.
        if (ApplyConfigurationReply(reply, &required) == 1) {
            break;
        }
    }
    // Without a ServerIP, the Game Manager's host becomes the server address. With one, that host
    // is kept as the alternative address.
    if (!g_NetGame.hasServerAddress) {
        g_NetGame.hasServerAddress = true;
        g_NetGame.serverAddress = hostText;
    } else {
        g_NetGame.hasAltAddress = true;
        g_NetGame.altAddress = hostText;
    }
    ConnectLogWrite("\tAddress = %s.\n", g_NetGame.serverAddress.c_str());
    ConnectLogWrite("\tAltAddress = %s.\n", g_NetGame.hasAltAddress ? g_NetGame.altAddress.c_str() : "(null)");
    // The received settings stay applied even when this check fails. Only the return value reports
    // the missing keys.
    if (required != NET_REQUIRED_KEYS_ALL) {
        ConnectLogWrite("ERROR: Not all required keys were received.\n");
        return 0;
    }
    return 1;
}
