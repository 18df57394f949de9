// gm_query.cpp -- the Game Manager's query thread: text queries of items "\key\value" answered
// in packets of at most 1350 characters of items and a "\queryid\N.P" trailer, the player table
// read from the network objects' snapshot, and the permission and configuration replies.
#include "multiplayer/gamemanager.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

#include "multiplayer/gm_internal.h"
#include "multiplayer/multiplayer.h"

namespace {

// WaitReadable waits at most this long, so a stop request set by GameManagerStop is seen within
// about this many milliseconds even when no datagram arrives.
constexpr uint32_t RECEIVE_POLL_MS = 100;      // how often the loop looks at the stop flag
// Capacity of the reused snapshot buffer; RefreshPlayerList clamps any count the reader returns
// into the range 0 to this value.
constexpr int32_t SNAPSHOT_ROOM = 2048;
// Snapshot entries of the data class with this type are name objects; their parentId links each
// one to the info object that carries that player's statistics.
constexpr uint8_t NAME_OBJECT_TYPE = 4;
constexpr uint8_t INFO_OBJECT_TYPE = 0;

// Indexed by how far a team value lies past the configured team names, so team values from
// GM_TEAM_NAMES upward need no configured name.
const char* const REPLY_TEAM_SUFFIX[4] = {"None", "Spectator", "Red", "Blue"};
const char* const REPLY_CHARACTERS[12] = {"Ulmar",      "Avel",     "Korr",   "Bone Gnawer", "Gorr Mak", "Dusk Rider",
                                          "Emberkin",   "Mobu",     "Warmonger", "Velsin",   "Raptor",   "None"};
const char* const REPLY_COLOURS[9] = {"None", "Red", "Blue", "Green", "Yellow", "Purple", "Cyan", "Orange", "Teal"};

// One reply being built: packet holds the items not yet sent plus room for the trailer, and
// packetNumber counts the packets already sent for this reply.
struct Reply {
    char packet[GM_PACKET_SIZE] = {};
    int32_t length = 0;
    int32_t packetNumber = 0;
    GmPacketSink sink = nullptr;
    void* context = nullptr;
};

// The state the query thread keeps across queries.
int32_t s_QueryId = 0;
GmPlayerEntry s_Players[GM_MAX_PLAYERS];
int32_t s_PlayerCount = 0;
int32_t s_CurrentLevel = 0;
// Kept between refreshes so the snapshot storage is reused instead of being reallocated on every
// query.
std::vector<RtSnapshotEntry> s_Snapshot;
std::mutex s_SourceLock;
GmSnapshotReader s_Reader = nullptr;
void* s_ReaderContext = nullptr;

struct RateRow {
    plat::Ipv4 address = 0;
    int64_t second = -1;
    int32_t count = 0;
};
// Per-address query counts for the current second; a row whose second is -1 has never been used
// and counts as free.
RateRow s_Rates[GM_RATE_ADDRESSES];
int64_t s_ReplySecond = -1;      // the second s_ReplyBytes counts
int32_t s_ReplyBytes = 0;
std::atomic<int32_t> s_Dropped{0};

// The last place: held for the address whose permission request took it, from the grant time
// (0 none); the query thread and the thread that runs the game server both read it.
std::mutex s_PlaceLock;
plat::Ipv4 s_PlaceHolder = 0;
int64_t s_PlaceGranted = 0;
int64_t s_PlaceLapsed = 0;       // the grant time of the last hold that ran out unused, 0 none

// Closes a packet with "\queryid\Q.P" and hands it to the sink. Q runs 1 to 99 and then wraps, and
// it advances on every packet. P counts the packets within one reply, so a reply sent in two
// packets after a reset ends with "\queryid\1.1" and then "\queryid\2.2".
void SendPacket(Reply& r)
{
    s_QueryId = s_QueryId >= 99 ? 1 : s_QueryId + 1;
    ++r.packetNumber;
    const int n = std::snprintf(r.packet + r.length, sizeof r.packet - static_cast<size_t>(r.length),
                                "\\queryid\\%d.%d", s_QueryId, r.packetNumber);
    r.length += n;
    if (r.sink != nullptr) {
        r.sink(r.context, r.packet, r.length);
    }
    // Emptying the buffer lets the same Reply go on with the next packet.
    r.length = 0;
    r.packet[0] = '\0';
}

void Append(Reply& r, const char* item, int32_t length)
{
    // An item is never split across packets: if it would push the items past GM_QUERY_MAX, the
    // items gathered so far go out first as their own packet.
    if (r.length + length > GM_QUERY_MAX) {
        SendPacket(r);
    }
    // An item longer than a whole packet is cut to fit (only an echo could be).
    if (length > GM_QUERY_MAX) {
        length = GM_QUERY_MAX;
    }
    std::memcpy(r.packet + r.length, item, static_cast<size_t>(length));
    r.length += length;
    r.packet[r.length] = '\0';
}

void Item(Reply& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

// vsnprintf returns the length the full text would have had, so n is capped to what actually fits
// in text; the result is then passed to Append.
void Item(Reply& r, const char* format, ...)
{
    char text[GM_PACKET_SIZE];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    Append(r, text, std::min<int>(n, static_cast<int>(sizeof text) - 1));
}

const char* TeamName(int32_t index)
{
    // Indexes below GM_TEAM_NAMES use the configured team names; higher indexes fall through to
    // the fixed suffix table.
    if (index >= 0 && index < GM_TEAM_NAMES) {
        return g_GameManagerConfig.teamNames[index].c_str();
    }
    return REPLY_TEAM_SUFFIX[index - GM_TEAM_NAMES];
}

// With s_PlaceLock held: ends a hold that ran out; true while one holds the last place.
bool PlaceHeld(int64_t now)
{
    // A hold ends GM_LAST_PLACE_HOLD_SECONDS after it was granted. Its grant time is kept in
    // s_PlaceLapsed so that SendPermissionReply can wait before granting a new hold.
    if (s_PlaceGranted != 0 && now - s_PlaceGranted >= GM_LAST_PLACE_HOLD_SECONDS) {
        s_PlaceLapsed = s_PlaceGranted;
        s_PlaceGranted = 0;
        s_PlaceHolder = 0;
    }
    return s_PlaceGranted != 0;
}

void BasicItems(Reply& r)
{
    // Answering a basic item marks the server as queried, which covers both the basic and the
    // status keywords.
    gm::g_Queried.store(1);
    Item(r, "\\gamename\\%s", gm::GAME_NAME);
    Item(r, "\\gamever\\%s %s", gm::GAME_NAME, gm::GAME_VERSION);
    Item(r, "\\location\\%d", g_GameManagerConfig.Location);
}

void SendInfoReply(Reply& r)
{
    const GameManagerConfig& c = g_GameManagerConfig;
    Item(r, "\\hostname\\%s", c.HostName ? c.HostName->c_str() : "");
    Item(r, "\\hostport\\%d", c.HostPort);
    Item(r, "\\gametype\\%s", c.GameType.c_str());
    const char* map = "";
    // The map comes from the level that RefreshPlayerList estimated, looked up through the
    // rotation; an index outside the rotation or the level-name list leaves the map empty.
    if (s_CurrentLevel >= 0 && static_cast<size_t>(s_CurrentLevel) < c.rotation.size()) {
        const int32_t level = c.rotation[static_cast<size_t>(s_CurrentLevel)];
        if (level < static_cast<int32_t>(g_NetLevelNames.size())) {
            map = g_NetLevelNames[static_cast<size_t>(level)].c_str();
        }
    }
    Item(r, "\\mapname\\%s", map);
    Item(r, "\\maxplayers\\%d", c.MaxPlayers);
    bool held = false;
    {
        std::lock_guard<std::mutex> hold(s_PlaceLock);
        held = PlaceHeld(GmNowSeconds());
    }
    // While the last place is held, the player count is reported as the maximum, so browsers show
    // the server as full to everyone except the holder.
    Item(r, "\\numplayers\\%d", held ? c.MaxPlayers : s_PlayerCount);
}

void SendRulesReply(Reply& r)
{
    const GameManagerConfig& c = g_GameManagerConfig;
    Item(r, "\\Server Version\\%s", gm::MANAGER_VERSION);
    Item(r, "\\Server Type\\%s", gm::g_ModeName.c_str());
    if (c.modified) {
        Item(r, "\\Modified\\TRUE");
    }
    Item(r, "\\Level Set\\%s", c.LevelSet.c_str());
    const struct { const char* name; int32_t value; } limits[] = {
        {"Point Limit", c.PointLimit}, {"Frag Limit", c.FragLimit}, {"Time Limit", c.TimeLimit}};
    for (const auto& l : limits) {
        // A limit of zero is reported as NONE instead of 0.
        if (l.value == 0) {
            Item(r, "\\%s\\NONE", l.name);
        } else {
            Item(r, "\\%s\\%d", l.name, l.value);
        }
    }
    const struct { const char* name; bool on; } switches[] = {
        {"Health", c.Health}, {"Weapons Remain", c.WeaponsRemain}, {"Friendly Fire Hurts", c.FriendlyFireHurts},
        {"Enemies Drop Weapons", c.EnemiesDropWeapons}, {"All Characters Same", c.AllCharactersSame}};
    for (const auto& s : switches) {
        Item(r, "\\%s\\%s", s.name, s.on ? "TRUE" : "FALSE");
    }
    if (c.CPU) {
        Item(r, "\\CPU\\%s", c.CPU->c_str());
    }
    if (c.Connection) {
        Item(r, "\\Connection\\%s", c.Connection->c_str());
    }
}

void SendPlayersReply(Reply& r)
{
    for (int32_t i = 0; i < s_PlayerCount; ++i) {
        const GmPlayerEntry& p = s_Players[i];
        // Colour and character are clamped to 0..8 and 0..11 during the refresh, so both table
        // lookups stay in range.
        Item(r, "\\player_%d\\%s\\frags_%d\\%d\\deaths_%d\\%d\\skill_%d\\%d\\ping_%d\\%d\\color_%d\\%s\\character_%d\\%s\\team_%d\\%s",
             i, p.name, i, p.frags, i, p.deaths, i, 0, i, p.ping, i, REPLY_COLOURS[p.colour], i,
             REPLY_CHARACTERS[p.character], i, TeamName(p.team));
    }
}

void SendPermissionReply(Reply& r, const GmText& password, plat::Ipv4 from)
{
    const GameManagerConfig& c = g_GameManagerConfig;
    const char* outcome = "Permission granted.";
    const int64_t now = GmNowSeconds();
    std::lock_guard<std::mutex> hold(s_PlaceLock);
    // The expiry check runs under the same lock as the grant below, so the query thread and the
    // game server thread see one consistent hold.
    const bool held = PlaceHeld(now);
    // The last place held for another requester is taken, as it is for a join by the server's port.
    if (s_PlayerCount >= c.MaxPlayers || (held && s_PlaceHolder != from)) {
        outcome = "ERROR: Game full.";
    }
    // The password check comes after the full check, so a wrong password overrides a full result.
    // Case is ignored, and a request without a value is compared as an empty string.
    if (c.Password && strcasecmp(c.Password->c_str(), password ? password->c_str() : "") != 0) {
        outcome = "ERROR: Invalid password.";
    }
    // Only a granted request holds the last place, for its requester, and a hold is not renewed
    // by asking again; after a hold that ran out unused none is given for a while.
    const bool lapsedLately = s_PlaceLapsed != 0 && now - s_PlaceLapsed < GM_LAST_PLACE_LAPSE_SECONDS;
    // A hold is granted only when this requester would take the final place: with MaxPlayers 8 and
    // 7 players present, 7 + 1 >= 8 holds that place for this address.
    if (std::strcmp(outcome, "Permission granted.") == 0 && s_PlayerCount + 1 >= c.MaxPlayers && !held &&
        !lapsedLately) {
        s_PlaceHolder = from;
        s_PlaceGranted = now;
    }
    Item(r, "\\rtlink\\%s", outcome);
}

void SendConfigurationReply(Reply& r)
{
    const GameManagerConfig& c = g_GameManagerConfig;
    Item(r, "\\Version\\%s", gm::MANAGER_VERSION);
    Item(r, "\\HostName\\%s", c.HostName ? c.HostName->c_str() : "");
    Item(r, "\\GameType\\%s", c.GameType.c_str());
    Item(r, "\\SortStats\\%s", c.SortStats.c_str());
    const struct { const char* name; bool on; } flags[] = {
        {"Health", c.Health}, {"WeaponsRemain", c.WeaponsRemain}, {"FriendlyFireHurts", c.FriendlyFireHurts},
        {"EnemiesDropWeapons", c.EnemiesDropWeapons}, {"AllCharactersSame", c.AllCharactersSame},
        {"ArenaMaxAmmo", c.ArenaMaxAmmo}};
    // A flag that is set is sent as a key with an empty value, such as "\Health\"; a flag that is
    // clear is left out.
    for (const auto& f : flags) {
        if (f.on) {
            Item(r, "\\%s\\", f.name);
        }
    }
    if (c.ArenaHealth != 0) {
        Item(r, "\\ArenaHealth\\%d", c.ArenaHealth);
    }
    Item(r, "\\TimeLimit\\%d", c.TimeLimit);
    Item(r, "\\FragLimit\\%d", c.FragLimit);
    Item(r, "\\PointLimit\\%d", c.PointLimit);
    Item(r, "\\MaxPlayers\\%d", c.MaxPlayers);
    Item(r, "\\NumTeams\\%d", c.NumTeams);
    Item(r, "\\WorldID\\%d", c.WorldID);
    if (c.ServerIP) {
        Item(r, "\\ServerIP\\%s", c.ServerIP->c_str());
    }
    Item(r, "\\ServerPort\\%d", c.ServerPort);
    Item(r, "\\LevelSet\\%s", c.LevelSet.c_str());
    Item(r, "\\LevelIndex\\%d", s_CurrentLevel);
    // Clients only test that a password is asked for; the password itself stays here.
    if (c.Password) {
        Item(r, "\\Password\\set");
    }
    Item(r, "\\InternetOrLan\\%s", gm::g_Lan != 0 ? "lan" : "internet");
    if (c.Levels) {
        Item(r, "\\Levels\\%s", c.Levels->c_str());
    }
    if (c.ArenaWeapons) {
        Item(r, "\\ArenaWeapons\\%s", c.ArenaWeapons->c_str());
    }
    if (c.modified) {
        // These three multipliers are sent only for a modified configuration, in the %f form, for
        // example 1.000000.
        Item(r, "\\DamageMultiplier\\%f", static_cast<double>(c.DamageMultiplier));
        Item(r, "\\NodeExpansion\\%f", static_cast<double>(c.NodeExpansion));
        Item(r, "\\SpeedMultiplier\\%f", static_cast<double>(c.SpeedMultiplier));
    }
    // Team names are sent only when the game type contains "Team" and custom names are configured.
    if (c.GameType.find("Team") != std::string::npos && c.customTeamNames) {
        for (int32_t i = 0; i < GM_TEAM_NAMES; ++i) {
            Item(r, "\\TeamName%d\\%s", i + 1, c.teamNames[i].c_str());
        }
    }
    for (int32_t i = 0; i < GM_KILL_KEYS; ++i) {
        if (c.killTexts[i]) {
            Item(r, "\\%s\\%s", GM_KILL_KEY_NAMES[i], c.killTexts[i]->c_str());
        }
    }
    for (int32_t i = 0; i < GM_SUICIDE_KEYS; ++i) {
        if (c.suicideTexts[i]) {
            Item(r, "\\%s\\%s", GM_SUICIDE_KEY_NAMES[i], c.suicideTexts[i]->c_str());
        }
    }
    for (int32_t i = 0; i < GM_SUICIDE_KEYS; ++i) {
        if (c.localSuicideTexts[i]) {
            Item(r, "\\Local%s\\%s", GM_SUICIDE_KEY_NAMES[i], c.localSuicideTexts[i]->c_str());
        }
    }
    // Each list contributes one item per character that has a text, with the key made from the
    // character's key name followed by the suffix.
    const struct { const char* suffix; const GmText* texts; } lists[] = {
        {"MaxAmmo", c.maxAmmoTexts}, {"StartAmmo", c.startAmmoTexts}, {"Attribs", c.attribsTexts}};
    for (const auto& list : lists) {
        for (int32_t i = 0; i < GM_CHARACTERS; ++i) {
            if (list.texts[i]) {
                Item(r, "\\%s%s\\%s", GM_CHARACTER_KEY_NAMES[i], list.suffix, list.texts[i]->c_str());
            }
        }
    }
}

// A keyword item "\word\" anywhere in the datagram.
bool HasKey(const std::string& text, const char* key)
{
    // The keyword must be bracketed by backslashes, so "\info\" is found but "\infox\" is not.
    const std::string item = std::string("\\") + key + "\\";
    return text.find(item) != std::string::npos;
}

struct SocketSinkContext {
    plat::Socket* socket;
    plat::Ipv4 to;
    uint16_t port;
};

// Every byte sent is charged to the shared per-second reply budget that GameManagerAdmitQuery
// checks, whether or not the send succeeded.
void SocketSink(void* context, const char* bytes, int32_t length)
{
    SocketSinkContext* s = static_cast<SocketSinkContext*>(context);
    s->socket->SendTo(bytes, length, s->to, s->port);   // a send failure is ignored
    GameManagerChargeReply(length);
}

} // namespace

namespace gm {

// Clearing the hold and its lapse time under s_PlaceLock keeps a new start from inheriting the
// last place held in an earlier run.
void ResetQueryState()
{
    s_QueryId = 0;
    {
        std::lock_guard<std::mutex> hold(s_PlaceLock);
        s_PlaceHolder = 0;
        s_PlaceGranted = 0;
        s_PlaceLapsed = 0;
    }
    s_PlayerCount = 0;
    s_CurrentLevel = 0;
    s_Dropped.store(0);
    for (RateRow& row : s_Rates) {
        row = RateRow{};
    }
    s_ReplySecond = -1;
    s_ReplyBytes = 0;
}

void QueryLoop(plat::Socket& socket)
{
    // One extra byte beyond the most that is read is allocated, and ReceiveFrom is given only
    // GM_QUERY_MAX.
    std::vector<char> buffer(GM_QUERY_MAX + 1);
    while (g_Stopping.load() == 0) {
        const int32_t ready = socket.WaitReadable(RECEIVE_POLL_MS);
        // A timeout or a wait error just loops back, so the stop flag is tested again.
        if (ready <= 0) {
            continue;
        }
        plat::Ipv4 from = 0;
        uint16_t port = 0;
        const int64_t n = socket.ReceiveFrom(buffer.data(), GM_QUERY_MAX, &from, &port);
        if (n < 0) {
            const int error = plat::SocketLastError();
            // A would-block result is ignored because the socket may report readable with nothing
            // to read; any other error is logged and the datagram is skipped.
            if (error != EAGAIN && error != EWOULDBLOCK) {
                GameManagerLog(5, "*** ERROR: recvfrom(%s:%hd) failed (%d).\n", plat::FormatIpv4(from).c_str(),
                               static_cast<int16_t>(port), error);
            }
            continue;
        }
        // The rate limit is checked before any parsing, so dropped queries cost no reply work.
        if (!GameManagerAdmitQuery(from)) {
            continue;
        }
        SocketSinkContext sink{&socket, from, port};
        GameManagerAnswerQuery(buffer.data(), static_cast<int32_t>(n), SocketSink, &sink, from);
    }
}

} // namespace gm

// The value runs from just after "\key\" to the next backslash or to the end of the text.
// "\secure\abc\final\" gives "abc", "\secure\" gives an empty value, and a missing key gives
// nullopt.
GmText QueryGetValue(const std::string& text, const char* key)
{
    const std::string item = std::string("\\") + key + "\\";
    const size_t at = text.find(item);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t start = at + item.size();
    const size_t end = text.find('\\', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void GameManagerSetSnapshotSource(GmSnapshotReader reader, void* context)
{
    std::lock_guard<std::mutex> hold(s_SourceLock);
    s_Reader = reader;
    s_ReaderContext = context;
}

// Fits the GmSnapshotReader shape, with the engine as the context; a null engine yields no
// entries.
int32_t GameManagerReadEngineSnapshot(void* engine, RtSnapshotEntry* out, int32_t room)
{
    return engine == nullptr ? 0 : rt_ReadSnapshot(static_cast<RtEngine*>(engine), out, room, nullptr);
}

void RefreshPlayerList()
{
    // Two passes over one snapshot: the first creates one row per name object, and the second
    // fills each row from the info object its parentId names. Rows with no matching info object
    // keep zero statistics and team 8.
    s_PlayerCount = 0;
    s_Snapshot.resize(SNAPSHOT_ROOM);
    int32_t n = 0;
    {
        std::lock_guard<std::mutex> hold(s_SourceLock);
        if (s_Reader != nullptr) {
            // The reader is called under s_SourceLock, so GameManagerSetSnapshotSource cannot swap
            // it while a read is in progress.
            n = std::clamp(s_Reader(s_ReaderContext, s_Snapshot.data(), SNAPSHOT_ROOM), 0, SNAPSHOT_ROOM);
        }
    }
    // Name objects past the table's room are ignored.
    for (int32_t i = 0; i < n && s_PlayerCount < GM_MAX_PLAYERS; ++i) {
        const RtSnapshotEntry& e = s_Snapshot[static_cast<size_t>(i)];
        if (e.objectClass != RT_CLASS_DATA || e.type != NAME_OBJECT_TYPE) {
            continue;
        }
        GmPlayerEntry& p = s_Players[s_PlayerCount++];
        p = GmPlayerEntry{};
        p.infoObjectId = e.parentId;
        // A name is at most 16 bytes and never goes past the entry's payload; it also stops at the
        // first zero byte.
        const size_t length = std::min<size_t>(std::min<size_t>(e.size, RT_DATA_PAYLOAD_MAX), 16);
        size_t k = 0;
        for (; k < length && e.bytes[k] != 0; ++k) {
            // A backslash in a name would break the reply's items.
            p.name[k] = e.bytes[k] == '\\' ? '_' : static_cast<char>(e.bytes[k]);
        }
        p.name[k] = '\0';
        p.team = 8;
    }
    const std::string& type = g_GameManagerConfig.GameType;
    int32_t candidate = 0, candidateCount = 0, otherCount = 0, alternative = 0;
    bool matched = false;
    for (int32_t i = 0; i < n; ++i) {
        const RtSnapshotEntry& e = s_Snapshot[static_cast<size_t>(i)];
        if (e.objectClass != RT_CLASS_REAL || e.type != INFO_OBJECT_TYPE) {
            continue;
        }
        for (int32_t k = 0; k < s_PlayerCount; ++k) {
            GmPlayerEntry& p = s_Players[k];
            if (p.infoObjectId != e.id) {
                continue;
            }
            const uint8_t* b = e.bytes;
            // The statistics are little-endian 16-bit fields; bytes 0x2C and 0x01 give a ping of
            // 300.
            p.ping = b[0] | b[1] << 8;
            p.frags = b[2] | b[3] << 8;
            p.deaths = b[6] | b[7] << 8;
            const uint8_t teamByte = b[12];
            const int32_t level = b[13];
            p.character = b[14];
            // The byte is read as signed and shifted by one, so 0xFF gives 0 ("None") and 0 gives
            // 1 ("Red").
            p.colour = static_cast<int8_t>(b[18]) + 1;
            // Bit 0x80 of the team byte sets team 9 whatever the game type. Vull Match and Arena
            // have no teams, and CTF moves its teams up by 10.
            if ((teamByte & 0x80) != 0) {
                p.team = 9;
            } else if (type == "Vull Match" || type == "Arena") {
                p.team = 8;
            } else if (type == "CTF") {
                p.team = teamByte + 10;
            } else {
                p.team = teamByte;
            }
            if (p.team < 0 || p.team > 11) {
                p.team = 8;
            }
            if (p.colour < 0 || p.colour > 8) {
                p.colour = 0;
            }
            if (p.character < 0 || p.character > 11) {
                p.character = 0;
            }
            // The current level is a vote over the players: the first player's level is the
            // candidate, and every disagreeing player counts against it and becomes the
            // alternative.
            if (!matched) {
                matched = true;
                candidate = level;
                candidateCount = 1;
            } else if (level == candidate) {
                ++candidateCount;
            } else {
                ++otherCount;
                alternative = level;
            }
        }
    }
    // With levels 3, 3, 5 the candidate wins (2 > 1) and 3 is reported; with 3, 5, 5 it loses (1 <
    // 2) and the last differing level, 5, is reported instead.
    s_CurrentLevel = !matched ? 0 : candidateCount > otherCount ? candidate : alternative;
    // A level index beyond the rotation reports the first level.
    if (s_CurrentLevel >= static_cast<int32_t>(g_GameManagerConfig.rotation.size())) {
        s_CurrentLevel = 0;
    }
}

// The returned table is overwritten by the next refresh, which also sets the count.
const GmPlayerEntry* GameManagerPlayers(int32_t* count)
{
    if (count != nullptr) {
        *count = s_PlayerCount;
    }
    return s_Players;
}

int32_t GameManagerDroppedQueries() { return s_Dropped.load(); }

bool GameManagerAdmitQuery(plat::Ipv4 address)
{
    const int64_t now = GmNowSeconds();
    // Entering a new second restarts the shared byte budget.
    if (s_ReplySecond != now) {
        s_ReplySecond = now;
        s_ReplyBytes = 0;
    }
    // All replies together: none begun once the second's bytes are spent.
    if (s_ReplyBytes >= GM_REPLY_BYTES_PER_SECOND) {
        s_Dropped.fetch_add(1);
        return false;
    }
    RateRow* row = nullptr;
    for (RateRow& r : s_Rates) {
        // Only used rows can match, so an address of 0 never matches a free row.
        if (r.second >= 0 && r.address == address) {
            row = &r;
            break;
        }
    }
    if (row == nullptr) {
        // A new address takes a free row, or the row heard from longest ago in an earlier second;
        // rows of this second are never taken, so new addresses cannot reset another's count.
        for (RateRow& r : s_Rates) {
            // Rows used earlier in this second are skipped. If GM_RATE_ADDRESSES distinct
            // addresses have all been heard from this second, a new address is dropped.
            if (r.second < now && (row == nullptr || r.second < row->second)) {
                row = &r;
            }
        }
        if (row == nullptr) {
            s_Dropped.fetch_add(1);
            return false;
        }
        *row = RateRow{address, now, 0};
    }
    // A known address seen again in a later second starts a fresh count, so it may send up to
    // GM_QUERIES_PER_SECOND queries per second.
    if (row->second != now) {
        row->second = now;
        row->count = 0;
    }
    if (row->count >= GM_QUERIES_PER_SECOND) {
        s_Dropped.fetch_add(1);
        return false;
    }
    ++row->count;
    return true;
}

void GameManagerChargeReply(int32_t bytes)
{
    s_ReplyBytes += bytes;
}

bool GameManagerAdmitJoin(plat::Ipv4 address, int32_t players)
{
    // When the Game Manager is not running, joins are limited only by the game itself.
    if (!GameManagerRunning()) {
        return true;
    }
    const int32_t most = g_GameManagerConfig.MaxPlayers;
    if (players >= most) {
        return false;
    }
    std::lock_guard<std::mutex> hold(s_PlaceLock);
    if (!PlaceHeld(GmNowSeconds())) {
        return true;
    }
    // When the holder joins, the hold simply ends, and it is not recorded in s_PlaceLapsed, so the
    // next permission can hold the last place again right away.
    if (address == s_PlaceHolder) {
        // Its requester came: the hold has done its work.
        s_PlaceHolder = 0;
        s_PlaceGranted = 0;
        return true;
    }
    // While another address holds the last place, a join is admitted only if a place remains after
    // it: with most 8, 6 players present are admitted, but 7 are refused.
    return players + 1 < most;
}

void GameManagerAnswerQuery(const char* bytes, int32_t length, GmPacketSink sink, void* context, plat::Ipv4 from)
{
    // A negative length gives an empty text, and a length above GM_QUERY_MAX is cut.
    const std::string text(bytes, static_cast<size_t>(std::clamp(length, 0, GM_QUERY_MAX)));
    Reply r;
    r.sink = sink;
    r.context = context;
    // Each keyword found adds its items to the same reply in this fixed order, so one datagram can
    // ask for several sections and a repeated keyword is answered once.
    const GmText challenge = QueryGetValue(text, "secure");
    if (HasKey(text, "basic")) {
        BasicItems(r);
    }
    if (HasKey(text, "info")) {
        RefreshPlayerList();
        SendInfoReply(r);
    }
    if (HasKey(text, "rules")) {
        SendRulesReply(r);
    }
    if (HasKey(text, "players")) {
        RefreshPlayerList();
        SendPlayersReply(r);
    }
    if (HasKey(text, "status")) {
        RefreshPlayerList();
        BasicItems(r);
        SendInfoReply(r);
        SendRulesReply(r);
        SendPlayersReply(r);
    }
    if (HasKey(text, "echo")) {
        const GmText value = QueryGetValue(text, "echo");
        if (value && value->size() <= static_cast<size_t>(GM_QUERY_MAX)) {
            Item(r, "\\echo\\%s", value->c_str());
        }
    }
    if (HasKey(text, "gm_permission")) {
        RefreshPlayerList();
        SendPermissionReply(r, QueryGetValue(text, "gm_permission"), from);
    }
    if (HasKey(text, "gm_configuration")) {
        SendConfigurationReply(r);
    }
    // The challenge answer comes after all other items, just before final; the game key is fetched
    // on the first challenge and kept in g_GameKey.
    if (challenge) {
        if (gm::g_GameKey.empty()) {
            gm::g_GameKey = GameManagerGameKey();
        }
        const std::string answer = ChallengeAnswer(challenge->c_str(), gm::g_GameKey.c_str());
        Item(r, "\\validate\\%s", answer.c_str());
    }
    Item(r, "\\final\\");
    // The last packet is always sent, even when the query held no known keyword and the reply is
    // only "\final\" and the trailer.
    SendPacket(r);
    r.packetNumber = 0;
}
