// servertexts.cpp -- the console's RULES, MODS and LEVELS reports of the running network game, and
// the list of chat recipients the chat entry steps through.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "multiplayer/gamemanager.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "text/text.h"

// Writes the running game's rules, character handicaps and level list to the message log, and
// keeps the list of chat recipients that the chat entry steps through. The recipient list starts
// with the fixed "To Team" and "To All" entries, and remote players follow from index 2.
// ChatRecipientsRebuild drops departed players, appends new ones and keeps the current choice;
// Next and Previous move the choice, and Label and Target read the chosen entry.
const char* const g_GameTypeNames[5] = {"Vull Match", "Team Vull Match", "Arena", "Team Arena", "Capture the Flag"};
int32_t g_NetTimeLeftMs = 0;

namespace {

const char* TypeName()
{
    // A game type outside 0..4 shows the first name instead of reading past the five names.
    return g_NetGameType >= 0 && g_NetGameType < 5 ? g_GameTypeNames[g_NetGameType] : g_GameTypeNames[0];
}

const char* OnOff(uint32_t flag) { return (g_NetGameFlags & flag) != 0 ? "ON" : "OFF"; }

// The five-letter name the MODS rows show.
std::string ShortName(int32_t row)
{
    // Rows at or beyond GM_CHARACTERS are labelled "Extra"; substr cuts a seven-letter name to its
    // first five letters.
    const char* name = row < GM_CHARACTERS ? GM_CHARACTER_KEY_NAMES[row] : "Extra";
    return std::string(name).substr(0, 5);
}

struct Recipient {
    int32_t target;
    char name[20];
};
// Target -2 means the team and -1 means everyone; player entries from index 2 hold the player id.
// The choice starts at "To All".
Recipient s_Recipients[32] = {{-2, "To Team"}, {-1, "To All"}};
int32_t s_RecipientCount = 2;
int32_t s_Selected = 1;

bool TeamGame() { return g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG; }

} // namespace

void PrintServerSettings()
{
    // The Italian edition gives the game type and the player limit a line each.
    if (TextEdition() == Edition::Italian) {
        MessageLogPrintf("%s %s", "Tipo di gioco:", TypeName());
        MessageLogPrintf("%s %d", "Giocatori max:", g_NetMaxPlayers);
    } else {
        MessageLogPrintf("%s %s, %s %d", "Game type:  ", TypeName(), "Max players:", g_NetMaxPlayers);
    }
    MessageLogPrintf("%s %s", "Server Name:", g_NetGame.hostName.c_str());
    // The password itself stays with the host: a client only learns whether one is set.
    if (g_NetGame.hasPassword && !g_NetGame.password.empty()) {
        MessageLogPrintf("%s %s", "Password:   ", "set");
    } else {
        MessageLogPrintf("Password:    None");
    }
    MessageLogPrintf("%s %s", "Level set:  ", JoinedLevelSetName());
    if ((g_NetGameFlags & NET_FLAG_FRAG_LIMIT) != 0) {
        MessageLogPrintf("%s %d", "Frag limit: ", g_NetFragLimit);
    } else {
        MessageLogPrintf("Frag limit:  None");
    }
    if ((g_NetGameFlags & NET_FLAG_TIME_LIMIT) != 0) {
        // The time left is shown in minutes with one decimal, so 90000 ms prints as 1.5.
        MessageLogPrintf("%s %d, %s %.1f", "Time limit: ", g_NetTimeLimit, "Time left: ", g_NetTimeLeftMs / 60000.0);
    } else {
        MessageLogPrintf("Time limit:  None");
    }
    if ((g_NetGameFlags & NET_FLAG_POINT_LIMIT) != 0) {
        MessageLogPrintf("%s %d", "Point limit:", g_NetPointLimit);
    } else {
        MessageLogPrintf("Point limit: None");
    }
    MessageLogPrintf("Weapons stay:         %s", OnOff(NET_FLAG_WEAPONS_REMAIN));
    MessageLogPrintf("Friendly fire hurts:  %s", OnOff(NET_FLAG_FRIENDLY_FIRE));
    MessageLogPrintf("Players drop weapons: %s", OnOff(NET_FLAG_ENEMIES_DROP));
    MessageLogPrintf("All characters same:  %s", OnOff(NET_FLAG_ALL_SAME));
}

void PrintHandicaps()
{
    // The table counts as default only when every byte matches the defaults table.
    const bool tableDefault =
        std::memcmp(g_CharacterHandicaps, g_CharacterHandicapDefaults, sizeof g_CharacterHandicaps) == 0;
    // The multipliers are compared exactly, so any value other than 1.0f reports the game as
    // modified.
    if (g_NetDamageMultiplier == 1.0f && g_NetGame.speedMultiplier == 1.0f && g_NetGame.nodeExpansion == 1.0f &&
        tableDefault) {
        MessageLogPrintf("No modifications made-- original game settings.");
    } else {
        MessageLogPrintf("Damage x %.2f, Speed x %.2f, Nodes x %.2f", g_NetDamageMultiplier, g_NetGame.speedMultiplier,
             g_NetGame.nodeExpansion);
    }
    MessageLogPrintf("        Speed   Regen   Damage   Health   Max");
    for (int32_t row = 0; row < NET_HANDICAP_ROWS; ++row) {
        const HandicapValue* v = g_CharacterHandicaps[row].v;
        const HandicapValue* d = g_CharacterHandicapDefaults[row].v;
        // A '*' follows each value whose bytes differ from its default.
        const auto mark = [&](int32_t k) { return std::memcmp(&v[k], &d[k], sizeof v[k]) != 0 ? '*' : ' '; };
        MessageLogPrintf("%-5s   %5.2f%c  %5.2f%c  %5.2f%c    %3d%c    %3d%c", ShortName(row).c_str(), v[0].f, mark(0), v[1].f,
             mark(1), v[2].f, mark(2), v[4].i, mark(4), v[5].i, mark(5));
    }
}

void PrintLevelList()
{
    for (int32_t i = 0; i < g_NetGame.levelCount && i < NET_LEVELS_MAX; ++i) {
        const int32_t level = g_NetGame.levels[i];
        // A level index with no known name prints as "Level N"; longer names are cut to 63
        // characters.
        std::string name = level < static_cast<int32_t>(g_NetLevelNames.size()) ? g_NetLevelNames[level]
                                                                                 : "Level " + std::to_string(level);
        if (name.size() > 63) {
            name.resize(63);
        }
        MessageLogPrintf("%2d: %s", i + 1, name.c_str());
    }
}

void ChatRecipientsRebuild()
{
    Recipient kept[32];
    int32_t count = 2;
    kept[0] = s_Recipients[0];
    kept[1] = s_Recipients[1];
    // A fixed entry stays chosen as it is; a chosen player keeps the choice only if found again
    // below, otherwise the choice falls back to "To All".
    int32_t selected = s_Selected < 2 ? s_Selected : -1;
    const auto present = [](int32_t id) { return NetPlayerById(static_cast<uint32_t>(id)) != nullptr; };
    // A selected player moves to the front of the player entries.
    if (s_Selected >= 2 && s_Selected < s_RecipientCount && present(s_Recipients[s_Selected].target)) {
        kept[count] = s_Recipients[s_Selected];
        selected = count++;
    }
    for (int32_t i = 2; i < s_RecipientCount; ++i) {
        // Players no longer found by id are dropped here.
        if (i != s_Selected && present(s_Recipients[i].target)) {
            kept[count++] = s_Recipients[i];
        }
    }
    // Remote players not yet listed are appended until the list holds 32 entries.
    for (int32_t i = 0; count < 32; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        bool listed = false;
        for (int32_t k = 2; k < count; ++k) {
            listed = listed || kept[k].target == static_cast<int32_t>(p->playerId);
        }
        if (!listed) {
            kept[count].target = static_cast<int32_t>(p->playerId);
            // Names longer than 19 characters are cut so the terminator fits.
            std::snprintf(kept[count].name, sizeof kept[count].name, "%s", p->name);
            count += 1;
        }
    }
    std::memcpy(s_Recipients, kept, sizeof kept);
    s_RecipientCount = count;
    s_Selected = selected >= 0 ? selected : 1;
}

void ChatRecipientNext()
{
    s_Selected += 1;
    if (s_Selected >= s_RecipientCount) {
        // Going past the last entry wraps to "To Team" in team games and to "To All" otherwise.
        s_Selected = TeamGame() ? 0 : 1;
    }
}

void ChatRecipientPrevious()
{
    s_Selected -= 1;
    // Outside team games, stepping back from "To All" skips "To Team" and wraps to the last entry.
    if (s_Selected < 0 || (!TeamGame() && s_Selected == 0)) {
        s_Selected = s_RecipientCount - 1;
    }
}

const char* ChatRecipientLabel() { return s_Recipients[s_Selected].name; }

int32_t ChatRecipientTarget() { return s_Recipients[s_Selected].target; }
