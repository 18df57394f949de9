// gm_config.cpp -- the Game Manager's configuration file: key=value lines read into
// GameManagerConfig, checked, and echoed into the Game Manager's log.
#include "multiplayer/gamemanager.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

// The one configuration every reader shares. ParseGameManagerConfig resets it to defaults and
// refills it on each call, and a failed read in ReadGameManagerConfig leaves it as it was.
GameManagerConfig g_GameManagerConfig;

// The order here is the index into killTexts: the line KillShotgun=... fills killTexts[5], and
// Echo walks the same order to log each entry.
const char* const GM_KILL_KEY_NAMES[GM_KILL_KEYS] = {
    "KillLongKnife",         "KillVoltBow",          "KillPistol",           "KillMagnumPistol",
    "KillShockDart",         "KillShotgun",          "KillShredder",         "KillPlasmaRifle",
    "KillHeatwaveCannon",    "KillGrenadeLauncher",  "KillScorpionRocket",   "KillFlameThrower",
    "KillSpeargun",          "KillTorpedo",          "KillSkullDrill",       "KillRaptorClaw",
    "KillShredderExplosion", "KillGrenadeExplosion", "KillScorpionExplosion", "KillNukeExplosion",
    "KillDefaultExplosion",  "KillTeleport"};

// Indexes suicideTexts and localSuicideTexts alike. The Local form of each key is built by
// prefixing "Local", as in LocalSuicideDrown.
const char* const GM_SUICIDE_KEY_NAMES[GM_SUICIDE_KEYS] = {
    "SuicideExplosion",   "SuicideDrown",        "SuicideFall",    "SuicideLava",
    "SuicidePoisonWater", "SuicideFlyingDebris", "SuicideConsole", "SuicideBullet"};

// Each name is joined with a suffix to form the per-character keys, so UlmarMaxAmmo fills
// maxAmmoTexts[0] and RaptorAttribs fills attribsTexts[10].
const char* const GM_CHARACTER_KEY_NAMES[GM_CHARACTERS] = {
    "Ulmar", "Avel", "Korr", "Bonegnawer", "Gorrmak", "Duskrider", "Emberkin", "Mobu", "Warmonger", "Velsin", "Raptor"};

namespace {

// Written into teamNames at the start of every parse, and used again by Check for any name that is
// too long.
constexpr const char* DEFAULT_TEAM_NAMES[GM_TEAM_NAMES] = {
    "Team Ozone", "Team Nitro", "Team Fusion", "Team Rocket", "Team Slash", "Team Frag", "Team Scarecrow", "Team Lag"};

// Check compares GameType against these strings exactly, case included, so "ctf" is refused and
// becomes "Vull Match".
constexpr const char* GAME_TYPES[] = {"Vull Match", "Team Vull Match", "Arena", "Team Arena", "CTF"};

// Only the exact text FALSE turns a switch off. "false", "0" and an empty value all give true.
bool Bool(const std::string& v) { return v != "FALSE"; }

// "%d": leading blanks skipped, the rest after the number ignored; an empty value leaves the field
// unchanged. A value that does not begin with a number, or one past what an int32 holds, is
// refused with a line naming the key and the value, and the field keeps what it had: no number
// wraps.
void Int(const char* key, const std::string& v, int32_t* out)
{
    const char* p = v.c_str();
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p == '\0') {
        return;
    }
    // strtoll reports overflow only through errno, so errno is cleared first. Otherwise an ERANGE
    // left over from an earlier call would refuse a good value.
    errno = 0;
    char* end = nullptr;
    // The value is parsed as a 64-bit number first so that the int32 bounds can be checked. For
    // example, " 42abc" gives 42, while "3000000000" fits in a long long but exceeds INT32_MAX and
    // is refused.
    const long long n = std::strtoll(p, &end, 10);
    if (end == p) {
        GameManagerLog(5, "*** ERROR: %s value \"%s\" is not a number, keeping %d.\n", key, v.c_str(), *out);
        return;
    }
    if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX) {
        GameManagerLog(5, "*** ERROR: %s value \"%s\" is out of range, keeping %d.\n", key, v.c_str(), *out);
        return;
    }
    *out = static_cast<int32_t>(n);
}

// The %f conversion stops at the first character that is not part of a float, so "1.5x" stores
// 1.5. A value with no leading number leaves *out as sscanf leaves it on a failed match.
bool Float(const std::string& v, float* out)
{
    return std::sscanf(v.c_str(), "%f", out) == 1;
}

// maxNames is the count of %s the game will fill: two for a kill (killer and victim), one for a
// suicide. A refused text leaves the slot as it was, which is unset unless an earlier line of the
// same key set it.
void Obituary(GmText& slot, const char* key, const std::string& value, int32_t maxNames)
{
    if (!ObituaryFormatUsable(value, maxNames)) {
        GameManagerLog(5, "*** ERROR: the %s text is not a usable obituary, keeping the default.\n", key);
        return;
    }
    slot = value;
}

// Tries the keys in table order on one line: true when one matched.
bool ApplyLine(GameManagerConfig& c, const std::string& line)
{
    GmText v;
    // Each test both matches the key and stores its value in v, so every branch below reads *v
    // from the key it just matched. ConfigLookup needs the key to be followed at once by '=', so
    // "Health" never matches an "ArenaHealth=" line.
    auto is = [&](const char* key) { return (v = ConfigLookup(key, line)).has_value(); };
    if (is("Location")) { Int("Location", *v, &c.Location); return true; }
    if (is("HostName")) { c.HostName = *v; return true; }
    if (is("HostPort")) { Int("HostPort", *v, &c.HostPort); return true; }
    if (is("ServerIP")) { c.ServerIP = *v; return true; }
    if (is("ServerPort")) { Int("ServerPort", *v, &c.ServerPort); return true; }
    if (is("WorldID")) { Int("WorldID", *v, &c.WorldID); return true; }
    if (is("GameType")) { c.GameType = *v; return true; }
    if (is("Password")) {
        // "(none)" is the one value that removes the password. Any other text, even an empty one,
        // sets it, because ConfigLookup returns an empty value as present.
        if (*v == "(none)") {
            c.Password.reset();
        } else {
            c.Password = *v;
        }
        return true;
    }
    if (is("LevelSet")) { c.LevelSet = *v; return true; }
    if (is("Levels")) { c.Levels = *v; return true; }
    if (is("MaxPlayers")) { Int("MaxPlayers", *v, &c.MaxPlayers); return true; }
    if (is("NumTeams")) { Int("NumTeams", *v, &c.NumTeams); return true; }
    if (is("FragLimit")) { Int("FragLimit", *v, &c.FragLimit); return true; }
    if (is("TimeLimit")) { Int("TimeLimit", *v, &c.TimeLimit); return true; }
    if (is("PointLimit")) { Int("PointLimit", *v, &c.PointLimit); return true; }
    if (is("SortStats")) { c.SortStats = *v; return true; }
    if (is("NotifyGameSpy")) { c.NotifyGameSpy = Bool(*v); return true; }
    if (is("CPU")) { c.CPU = *v; return true; }
    if (is("Connection")) { c.Connection = *v; return true; }
    struct Switch { const char* key; bool GameManagerConfig::*field; };
    // Pointers to members let one loop handle every on/off key. Each entry pairs the key text with
    // the bool it writes through c.*s.field.
    static constexpr Switch SWITCHES[] = {
        {"Relics", &GameManagerConfig::Relics},
        {"Health", &GameManagerConfig::Health},
        {"WeaponsRemain", &GameManagerConfig::WeaponsRemain},
        {"FriendlyFireHurts", &GameManagerConfig::FriendlyFireHurts},
        {"EnemiesDropWeapons", &GameManagerConfig::EnemiesDropWeapons},
        {"AllCharactersSame", &GameManagerConfig::AllCharactersSame},
        {"ArenaMaxAmmo", &GameManagerConfig::ArenaMaxAmmo}};
    for (const Switch& s : SWITCHES) {
        if (is(s.key)) {
            c.*s.field = Bool(*v);
            return true;
        }
    }
    if (is("ArenaWeapons")) { c.ArenaWeapons = *v; return true; }
    if (is("ArenaHealth")) { Int("ArenaHealth", *v, &c.ArenaHealth); return true; }
    struct Multiplier { const char* key; float GameManagerConfig::*field; };
    static constexpr Multiplier MULTIPLIERS[] = {{"DamageMultiplier", &GameManagerConfig::DamageMultiplier},
                                                 {"NodeExpansion", &GameManagerConfig::NodeExpansion},
                                                 {"SpeedMultiplier", &GameManagerConfig::SpeedMultiplier}};
    // Setting any multiplier marks the configuration as modified, whether or not Float found a
    // number.
    for (const Multiplier& m : MULTIPLIERS) {
        if (is(m.key)) {
            Float(*v, &(c.*m.field));
            c.modified = true;
            return true;
        }
    }
    // The keys run from TeamName1 to TeamName8, numbered from 1 while the array is indexed from 0.
    // The longest key fits easily in the 16-byte buffer. Setting any single name marks the whole
    // set as custom.
    for (int32_t i = 0; i < GM_TEAM_NAMES; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "TeamName%d", i + 1);
        if (is(key)) {
            c.teamNames[i] = *v;
            c.customTeamNames = true;
            return true;
        }
    }
    for (int32_t i = 0; i < GM_KILL_KEYS; ++i) {
        if (is(GM_KILL_KEY_NAMES[i])) {
            // A kill text may name up to two players, as in "%s fragged %s". A suicide text below
            // may name at most one.
            Obituary(c.killTexts[i], GM_KILL_KEY_NAMES[i], *v, 2);
            return true;
        }
    }
    for (int32_t i = 0; i < GM_SUICIDE_KEYS; ++i) {
        if (is(GM_SUICIDE_KEY_NAMES[i])) {
            Obituary(c.suicideTexts[i], GM_SUICIDE_KEY_NAMES[i], *v, 1);
            return true;
        }
    }
    for (int32_t i = 0; i < GM_SUICIDE_KEYS; ++i) {
        const std::string key = std::string("Local") + GM_SUICIDE_KEY_NAMES[i];
        if (is(key.c_str())) {
            Obituary(c.localSuicideTexts[i], key.c_str(), *v, 1);
            return true;
        }
    }
    struct PerCharacter { const char* suffix; GmText* texts; };
    // The three per-character lists are tried in this order for each of the 11 characters. A key
    // such as KorrStartAmmo matches only one combination, so the first match is the only match.
    const PerCharacter lists[] = {{"MaxAmmo", c.maxAmmoTexts}, {"StartAmmo", c.startAmmoTexts}, {"Attribs", c.attribsTexts}};
    for (const PerCharacter& list : lists) {
        for (int32_t i = 0; i < GM_CHARACTERS; ++i) {
            const std::string key = std::string(GM_CHARACTER_KEY_NAMES[i]) + list.suffix;
            if (is(key.c_str())) {
                list.texts[i] = *v;
                c.modified = true;
                return true;
            }
        }
    }
    return false;
}

void Check(GameManagerConfig& c)
{
    // Check runs only after every line is read, so each field is judged by its final value. Each
    // out-of-range value is logged and replaced by a fixed default, never clamped to the nearest
    // limit.
    if (c.Location < 0 || c.Location > 12) {
        GameManagerLog(5, "*** ERROR: Location must be between 0 and 12, defaulting to 0.\n");
        c.Location = 0;
    }
    // A port number is never wrapped into another port: one that no port has is refused.
    if (c.HostPort < 0 || c.HostPort > 65535) {
        GameManagerLog(5, "*** ERROR: HostPort %d is not a port (0 to 65535), defaulting to %d.\n", c.HostPort,
                       GM_HOST_PORT);
        c.HostPort = GM_HOST_PORT;
    }
    // The range stops at 65534 because the server also uses the port after this one, so 65535
    // would leave it no second port.
    if (c.ServerPort < 1 || c.ServerPort > 65534) {
        GameManagerLog(5,
                       "*** ERROR: ServerPort %d is not a port the server can listen on (1 to 65534, the next "
                       "port is its TCP port), defaulting to %d.\n",
                       c.ServerPort, GM_SERVER_PORT);
        c.ServerPort = GM_SERVER_PORT;
    }
    if (c.HostPort >= 12800 && c.HostPort <= 12889) {
        c.WorldID = c.HostPort - 12740;
    } else {
        GameManagerLog(5, "*** WARNING: HostPort should be between 12800 and 12889.\n");
    }
    if (c.WorldID < 140 || c.WorldID > 149) {
        GameManagerLog(5, "*** WARNING: WorldID should be between 140 and 149, defaulting to 140.\n");
        c.WorldID = 140;
    }
    // Each name is compared in turn and the results are ORed together, so one exact match is
    // enough.
    bool known = false;
    for (const char* type : GAME_TYPES) {
        known |= c.GameType == type;
    }
    if (!known) {
        GameManagerLog(5, "*** ERROR: illegal game type (\"%s\"), defaulting to \"Vull Match\".\n", c.GameType.c_str());
        c.GameType = "Vull Match";
    }
    if (c.MaxPlayers < 2 || c.MaxPlayers > 32) {
        GameManagerLog(5, "*** ERROR: MaxPlayers must be between 2 and 32, defaulting to 4.\n");
        c.MaxPlayers = 4;
    }
    // Said once here, so that the log, the info reply and the permission step all tell the number
    // of players the game really takes.
    if (c.MaxPlayers > GM_GAME_PLAYERS) {
        GameManagerLog(5, "*** WARNING: MaxPlayers %d is more than a game holds, using %d.\n", c.MaxPlayers,
                       GM_GAME_PLAYERS);
        c.MaxPlayers = GM_GAME_PLAYERS;
    }
    if (c.NumTeams < 2 || c.NumTeams > 8) {
        GameManagerLog(5, "*** ERROR: NumTeams must be between 2 and 8, defaulting to 2.\n");
        c.NumTeams = 2;
    }
    if (c.FragLimit < 0) {
        GameManagerLog(5, "*** ERROR: FragLimit must not be less than 0, defaulting to 10.\n");
        c.FragLimit = 10;
    }
    if (c.TimeLimit < 0) {
        GameManagerLog(5, "*** ERROR: TimeLimit must not be less than 0, defaulting to 5.\n");
        c.TimeLimit = 5;
    }
    // Negative values were already reset above, so this check only catches limits that are too
    // high. Both cases fall back to 5 minutes.
    if (c.TimeLimit > GM_TIME_LIMIT_MAX) {
        GameManagerLog(5, "*** ERROR: TimeLimit %d is more than %d minutes, defaulting to 5.\n", c.TimeLimit,
                       GM_TIME_LIMIT_MAX);
        c.TimeLimit = 5;
    }
    if (c.PointLimit < 0) {
        GameManagerLog(5, "*** ERROR: PointLimit must not be less than 0, defaulting to 5000.\n");
        c.PointLimit = 5000;
    }
    // The comparison is exact, so "frags" counts as invalid.
    if (c.SortStats != "Frags" && c.SortStats != "Pain") {
        GameManagerLog(5, "*** ERROR: SortStats must be either Frags or Pain, defaulting to Frags.\n");
        c.SortStats = "Frags";
    }
    // A dropped name keeps its default, so the replies always name every team.
    for (int32_t i = 0; i < GM_TEAM_NAMES; ++i) {
        // Only length is checked. An empty TeamName value passes and is kept as an empty name.
        if (c.teamNames[i].size() > static_cast<size_t>(GM_TEAM_NAME_MAX)) {
            c.teamNames[i] = DEFAULT_TEAM_NAMES[i];
        }
    }
}

// Turns the Levels text into level numbers in play order, capped at GM_LEVELS_MAX entries. The
// list is cleared first so a second parse does not add to the first one.
void BuildRotation(GameManagerConfig& c, int32_t levelCount)
{
    c.rotation.clear();
    // With no Levels key, every level in the set is played in order. For example, levelCount 5
    // gives 0 1 2 3 4.
    if (!c.Levels) {
        for (int32_t i = 0; i < levelCount && i < GM_LEVELS_MAX; ++i) {
            c.rotation.push_back(static_cast<uint8_t>(i));
        }
        return;
    }
    const char* p = c.Levels->c_str();
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        char* end = nullptr;
        // strtol stops at the first character that is not a digit, and parsing resumes from there.
        // With "3,4", 3 is taken and then ",4" fails as a whole token, is warned about and is
        // skipped.
        const long n = std::strtol(p, &end, 10);
        if (end == p) {
            // A token that is not a number: warned about and skipped.
            const char* stop = p;
            while (*stop != '\0' && *stop != ' ' && *stop != '\t') {
                ++stop;
            }
            GameManagerLog(5, "*** WARNING: \"%.*s\" in the Levels key is not a level number, skipped.\n",
                           static_cast<int>(stop - p), p);
            p = stop;
            continue;
        }
        p = end;
        // Numbers outside the set are warned about and dropped. With levelCount 10, "3 x 7 99"
        // yields a rotation of {3, 7}.
        if (n < 0 || n >= levelCount) {
            GameManagerLog(5, "*** WARNING: level number %ld does not exist in level set %s.\n", n, c.LevelSet.c_str());
            GameManagerLog(5, "*** Check the Levels key in the configuration file.\n");
            continue;
        }
        // Repeated numbers are kept, so a level can appear in the rotation more than once. Valid
        // numbers past the cap are dropped without a warning.
        if (c.rotation.size() < static_cast<size_t>(GM_LEVELS_MAX)) {
            c.rotation.push_back(static_cast<uint8_t>(n));
        }
    }
}

// Gives the text of a set value, or the placeholder that Echo shows for a key that was never
// given.
const char* Or(const GmText& t, const char* none) { return t ? t->c_str() : none; }

// Logs the values as they stand after Check and BuildRotation, so the log shows what will be used
// and not what the file said. Per-character texts and the rotation are not echoed.
void Echo(const GameManagerConfig& c)
{
    GameManagerLog(1, "\tLocation   = %d\n", c.Location);
    GameManagerLog(1, "\tHostName   = %s\n", Or(c.HostName, "(none)"));
    GameManagerLog(1, "\tHostPort   = %d\n", c.HostPort);
    GameManagerLog(1, "\tServerIP   = %s\n", Or(c.ServerIP, "(local)"));
    GameManagerLog(1, "\tServerPort = %d\n", c.ServerPort);
    GameManagerLog(1, "\tGameType   = %s\n", c.GameType.c_str());
    // The password itself never reaches the log.
    GameManagerLog(1, "\tPassword   = %s\n", c.Password ? "(set)" : "(none required)");
    GameManagerLog(1, "\n");
    GameManagerLog(1, "\tLevelSet   = %s\n", c.LevelSet.c_str());
    GameManagerLog(1, "\tLevels     = %s\n", Or(c.Levels, "(use all)"));
    GameManagerLog(1, "\tMaxPlayers = %d\n", c.MaxPlayers);
    GameManagerLog(1, "\tNumTeams   = %d\n", c.NumTeams);
    GameManagerLog(1, "\tFragLimit  = %d\n", c.FragLimit);
    GameManagerLog(1, "\tTimeLimit  = %d\n", c.TimeLimit);
    GameManagerLog(1, "\tPointLimit = %d\n", c.PointLimit);
    GameManagerLog(1, "\tSortStats  = %s\n", c.SortStats.c_str());
    GameManagerLog(1, "\t\n");
    GameManagerLog(1, "\tCPU        = %s\n", Or(c.CPU, "(not specified)"));
    GameManagerLog(1, "\tConnection = %s\n", Or(c.Connection, "(not specified)"));
    GameManagerLog(1, "\t\n");
    GameManagerLog(1, "\tHealth             = %d\n", c.Health ? 1 : 0);
    GameManagerLog(1, "\tWeaponsRemain      = %d\n", c.WeaponsRemain ? 1 : 0);
    GameManagerLog(1, "\tFriendlyFireHurts  = %d\n", c.FriendlyFireHurts ? 1 : 0);
    GameManagerLog(1, "\tEnemiesDropWeapons = %d\n", c.EnemiesDropWeapons ? 1 : 0);
    GameManagerLog(1, "\tAllCharactersSame  = %d\n", c.AllCharactersSame ? 1 : 0);
    GameManagerLog(1, "\tNotifyGameSpy      = %d\n", c.NotifyGameSpy ? 1 : 0);
    GameManagerLog(1, "\tArenaWeapons       = %s\n", Or(c.ArenaWeapons, "(use all)"));
    GameManagerLog(1, "\tArenaMaxAmmo\t\t\t= %s\n", c.ArenaMaxAmmo ? "TRUE" : "FALSE");
    GameManagerLog(1, "\tDamageMultiplier = %f\n", static_cast<double>(c.DamageMultiplier));
    GameManagerLog(1, "\tNodeExpansion    = %f\n", static_cast<double>(c.NodeExpansion));
    GameManagerLog(1, "\tSpeedMultiplier = %f\n", static_cast<double>(c.SpeedMultiplier));
    for (int32_t i = 0; i < GM_TEAM_NAMES; ++i) {
        GameManagerLog(1, "\tTeamName%d\t\t= %s\n", i + 1, c.teamNames[i].c_str());
    }
    GameManagerLog(1, "\t\n");
    for (int32_t i = 0; i < GM_KILL_KEYS; ++i) {
        GameManagerLog(1, "\t%-22s = %s\n", GM_KILL_KEY_NAMES[i], Or(c.killTexts[i], "(default)"));
    }
    GameManagerLog(1, "\t\n");
    for (int32_t i = 0; i < GM_SUICIDE_KEYS; ++i) {
        GameManagerLog(1, "\t%-19s = %s\n", GM_SUICIDE_KEY_NAMES[i], Or(c.suicideTexts[i], "(default)"));
    }
    for (int32_t i = 0; i < GM_SUICIDE_KEYS; ++i) {
        const std::string key = std::string("Local") + GM_SUICIDE_KEY_NAMES[i];
        GameManagerLog(1, "\t%-24s = %s\n", key.c_str(), Or(c.localSuicideTexts[i], "(default)"));
    }
    GameManagerLog(1, "\t\n");
}

} // namespace

// Counts the %s slots and refuses any other conversion. "%%" is a literal percent sign and is
// skipped as a pair, while a lone '%' at the end is refused. For example, "100%% by %s" has one
// name.
bool ObituaryFormatUsable(const std::string& text, int32_t maxNames)
{
    int32_t names = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == 's') {
            ++names;
            ++i;
        } else {
            return false;
        }
    }
    return names <= maxNames;
}

// The key is compared without regard to case, and no blanks are allowed around '='.
// "hostport=27015\r\n" gives "27015" for HostPort, while "HostPort = 27015" matches nothing. The
// value stops at the first '\r' or '\n', so CRLF files work.
GmText ConfigLookup(const char* key, const std::string& line)
{
    const size_t length = std::strlen(key);
    // The line must be at least one character longer than the key, so that line[length] below is
    // in bounds.
    if (line.size() < length + 1) {
        return std::nullopt;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(key[i]))) {
            return std::nullopt;
        }
    }
    if (line[length] != '=') {
        return std::nullopt;
    }
    const size_t start = length + 1;
    size_t end = line.find_first_of("\r\n", start);
    if (end == std::string::npos) {
        // A value must end with its line end: the last line of a file without one is none.
        return std::nullopt;
    }
    return line.substr(start, end - start);
}

void ParseGameManagerConfig(const char* fileName, const std::string& text, int32_t levelCount)
{
    GameManagerConfig& c = g_GameManagerConfig;
    // Everything is reset before reading, so a key missing from the file gets its default rather
    // than a value from an earlier parse.
    c = GameManagerConfig{};
    for (int32_t i = 0; i < GM_TEAM_NAMES; ++i) {
        c.teamNames[i] = DEFAULT_TEAM_NAMES[i];
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The '\n' stays in the line because ConfigLookup uses it to find the end of the value. A
        // last line with no '\n' therefore finds no value and is reported as unparsable.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        // The substring always holds at least one character, because `at` is below text.size().
        // Blank lines, lines starting with ';' and bracketed section headers are skipped.
        const char first = line[0];
        if (first == '\n' || first == '\r' || first == ';' || first == '[') {
            continue;
        }
        // An unknown key and a final line with no line end are both reported here, and the line is
        // left out. Parsing goes on with the next line.
        if (!ApplyLine(c, line)) {
            GameManagerLog(5, "*** ERROR: can't parse the following line in %s:\n\t%s\n", fileName, line.c_str());
        }
    }
    // The order is required: BuildRotation reads LevelSet and Levels, and Echo must log the values
    // Check has already corrected.
    Check(c);
    BuildRotation(c, levelCount);
    Echo(c);
}

int32_t ReadGameManagerConfig(const char* fileName, int32_t levelCount)
{
    GameManagerLog(3, "Using configuration from \"%s\".\n\n", fileName);
    std::string text;
    // 1 << 20 is 1,048,576 bytes, the largest file that will be read.
    constexpr size_t CONFIG_MAX = 1 << 20;
    if (!plat::FileReadText(plat::ResolvePath(fileName), CONFIG_MAX, text)) {
        // errno may still be 0 if the read failed without setting it, and then a generic reason is
        // logged instead.
        const char* why = errno != 0 ? std::strerror(errno) : "cannot be read";
        GameManagerLog(5, "*** ERROR: %s: %s\n", fileName, why);
        return 0;
    }
    // Returns 1 once the text is read. Problems with individual lines are only logged, so they
    // never turn this into 0.
    ParseGameManagerConfig(fileName, text, levelCount);
    return 1;
}
