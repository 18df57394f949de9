// hostdialog.cpp -- the Host a Game dialog (124): server name, game type, level set and the
// ordered levels, rules, limits, player and team counts, password and the listing-service switch;
// loaded from and saved to the "Config" section of a settings file, and on OK to "./ulmar2.ini"
// (as defaults) and "./integrated.cfg" (for the hosting program and the Game Manager).
#include "launcher/setupdialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "base/settingsfile.h"
#include "launcher/dialogkit.h"
#include "multiplayer/multiplayer.h"
#include "platform/dynlib/search.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/controls.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"

namespace {

// Control ids of the Host a Game template; the tables below and HostTemplate refer to controls
// only through these ids.
constexpr int32_t ID_MAX_PLAYERS = 1001;
constexpr int32_t ID_GAME_TYPE = 1002;
constexpr int32_t ID_NUM_TEAMS = 1003;
constexpr int32_t ID_LEVEL_SET = 1004;
constexpr int32_t ID_PASSWORD_EDIT = 1026;
constexpr int32_t ID_WEAPONS_LIST = 1028;
constexpr int32_t ID_WEAPONS_REMAIN = 1029;
constexpr int32_t ID_RELICS = 1030;
constexpr int32_t ID_HEALTH = 1031;
constexpr int32_t ID_TIME_EDIT = 1037;
constexpr int32_t ID_TIME_SPIN = 1038;
constexpr int32_t ID_ENEMIES_DROP = 1041;
constexpr int32_t ID_FRIENDLY_FIRE = 1050;
constexpr int32_t ID_POINT_SPIN = 1054;
constexpr int32_t ID_MAX_PLAYERS_LABEL = 1060;
constexpr int32_t ID_NUM_TEAMS_LABEL = 1061;
constexpr int32_t ID_FRAG_EDIT = 1067;
constexpr int32_t ID_FRAG_SPIN = 1068;
constexpr int32_t ID_HEALTH_EDIT = 1069;
constexpr int32_t ID_POINT_EDIT = 1070;
constexpr int32_t ID_PASSWORD = 1071;
constexpr int32_t ID_HEALTH_SPIN = 1072;
constexpr int32_t ID_SAME_CHARACTERS = 1080;
constexpr int32_t ID_MAX_AMMO = 1081;
constexpr int32_t ID_NOTIFY = 1084;
constexpr int32_t ID_AVAILABLE = 1086;
constexpr int32_t ID_SELECTED = 1087;
constexpr int32_t ID_ADD = 1088;
constexpr int32_t ID_REMOVE = 1089;
constexpr int32_t ID_ADD_ALL = 1090;
constexpr int32_t ID_RANDOMIZE = 1091;
constexpr int32_t ID_REMOVE_ALL = 1092;
constexpr int32_t ID_LOAD = 1093;
constexpr int32_t ID_SAVE = 1094;
constexpr int32_t ID_ARENA_GROUP = 1174;
constexpr int32_t ID_SERVER_NAME = 1166;
// Labels of the limits (tooltips only).
constexpr int32_t ID_FRAG_LABEL = 1095;
constexpr int32_t ID_TIME_LABEL = 1096;
constexpr int32_t ID_POINT_LABEL = 1097;
constexpr int32_t ID_HEALTH_LABEL = 1098;

// Every key this dialog reads or writes lives in this section of the chosen settings file.
constexpr const char* SECTION = "Config";
// The read default for HostName and Password, and the text written when there is no password;
// Accept refuses it as a name or a password, so a typed "(none)" cannot be mistaken for none.
constexpr const char* NONE_TEXT = "(none)";
// The read default of the Levels key: when the stored value is exactly this text, LoadHostConfig
// selects every level of the set.
constexpr const char* ALL_LEVELS = "(all)";
// Accept asks before saving when a non-LAN game allows more players than this.
constexpr int32_t INTERNET_PLAYER_ADVICE = 4;

// The game type combo is filled in this order; a stored type that is not found exactly falls back
// to the first entry.
constexpr const char* GAME_TYPES[] = {"Vull Match", "Team Vull Match", "CTF", "Arena", "Team Arena"};

// One numeric limit: its edit, spin and label controls, its settings key, the range low..high that
// loads and saves are clamped to, the spin step per click, the most characters the edit takes, the
// value used when the file has none, and the tooltip shared by all three controls.
struct Limit {
    int32_t edit, spin, label;
    const char* key;
    int32_t low, high, step, chars, defaultValue;
    const char* tip;
};
// For example, the point limit spins by 500 between 0 and 30000 and takes at most five typed
// characters, enough for 30000; a value of 0 shows as "None".
constexpr Limit LIMITS[] = {
    {ID_FRAG_EDIT, ID_FRAG_SPIN, ID_FRAG_LABEL, "FragLimit", 0, 99, 1, 2, 20,
     "The level changes when a player reaches the frag limit."},
    {ID_TIME_EDIT, ID_TIME_SPIN, ID_TIME_LABEL, "TimeLimit", 0, 999, 1, 3, 0,
     "The level changes when the time limit is exceeded."},
    {ID_POINT_EDIT, ID_POINT_SPIN, ID_POINT_LABEL, "PointLimit", 0, 30000, 500, 5, 5000,
     "The level changes when a player reaches the point limit."},
    {ID_HEALTH_EDIT, ID_HEALTH_SPIN, ID_HEALTH_LABEL, "ArenaHealth", 0, 100, 10, 3, 0,
     "The amount of extra health each player starts with."},
};

// A check box rule: its box, its settings key, and its state when the file has no value.
struct Rule {
    int32_t id;
    const char* key;
    int32_t defaultValue;
    const char* tip;
};
constexpr Rule RULES[] = {
    {ID_RELICS, "Relics", 1, "If checked, special deathmatch relics will appear in game."},
    {ID_HEALTH, "Health", 1, "If checked, health powerups will appear in game."},
    {ID_FRIENDLY_FIRE, "FriendlyFireHurts", 0, "If checked, shots from a teammate will cause damage."},
    {ID_ENEMIES_DROP, "EnemiesDropWeapons", 0, "If checked, fragged enemies leave their weapons behind."},
    {ID_WEAPONS_REMAIN, "WeaponsRemain", 0, "If checked, a weapon will remain after a player picks it up."},
    {ID_SAME_CHARACTERS, "AllCharactersSame", 0, "If checked, all characters have the same attributes."},
    {ID_MAX_AMMO, "ArenaMaxAmmo", 0, "If checked, arena weapons will start with their maximum ammunition."},
};

struct Count {
    int32_t id;
    const char* key;
    int32_t low, high, defaultValue;   // entries low..high, written as index + low
};
// For example, MaxPlayers fills the entries "2" through "16", so entry index 2 is "4" and it saves
// as 2 + 2 = 4.
constexpr Count COUNTS[] = {
    {ID_MAX_PLAYERS, "MaxPlayers", 2, 16, 4},
    {ID_NUM_TEAMS, "NumTeams", 2, 8, 2},
};

// Added after the lists are filled; ids that the template lacks are skipped by DialogAddTooltip.
constexpr DialogTip TIPS[] = {
    {ID_MAX_PLAYERS, "The maximum number of players in a game."},
    {ID_MAX_PLAYERS_LABEL, "The maximum number of players in a game."},
    {ID_NUM_TEAMS, "The number of teams in a game."},
    {ID_NUM_TEAMS_LABEL, "The number of teams in a game."},
    {ID_GAME_TYPE, "Type of game."},
    {ID_LEVEL_SET, "A level set contains a series of deathmatch levels from which you can choose."},
    {ID_WEAPONS_LIST, "Select weapons for use in Arena games."},
    {ID_PASSWORD_EDIT, "If checked, require a password to enter the game."},
    {ID_PASSWORD, "If checked, require a password to enter the game."},
    {ID_NOTIFY, "If checked, this game will show up in GameSpy."},
    {ID_ADD, "Add the hilited level(s) to the list of selected levels."},
    {ID_REMOVE, "Remove the hilited level(s) from the list of selected levels."},
    {ID_ADD_ALL, "Add all available levels to the list of selected levels."},
    {ID_REMOVE_ALL, "Remove all the levels from the levels to be played."},
    {ID_RANDOMIZE, "Randomize the order of the list of selected levels."},
    {plat::IDOK, "Accept current game configuration (and save as default)."},
    {plat::IDCANCEL, "Go back to previous menu."},
    {ID_LOAD, "Load a configuration."},
    {ID_SAVE, "Save the current configuration."},
    {ID_AVAILABLE, "Select the levels to play."},
    {ID_SELECTED, "These levels will be played in the game (in this order)."},
};

// The arena controls, and the rule boxes that do not apply to arena games.
constexpr int32_t ARENA_CONTROLS[] = {ID_HEALTH_EDIT, ID_HEALTH_SPIN, ID_HEALTH_LABEL, ID_ARENA_GROUP,
                                      ID_WEAPONS_LIST, ID_MAX_AMMO};
// Disabling a box keeps its check state, so SaveHostConfig still writes it.
constexpr int32_t NOT_IN_ARENA[] = {ID_RELICS, ID_HEALTH, ID_ENEMIES_DROP, ID_WEAPONS_REMAIN};

// Shared by every callback of the open dialog; Open and ShowHostGameDialog reset it, so it only
// ever holds one dialog's state.
struct HostDialogState {
    plat::Window* tooltips = nullptr;
    std::string levelSet;   // the level set whose levels the lists hold
    // The names of that set; an index into this vector is the item data of every row in both lists
    // and the number saved under Levels.
    std::vector<std::string> levelNames;
};
HostDialogState s_Host;

plat::Window* Item(plat::Window* dialog, int32_t id) { return plat::GetDlgItem(dialog, id); }

intptr_t Send(plat::Window* dialog, int32_t id, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
{
    return plat::SendMessage(Item(dialog, id), message, wParam, lParam);
}

// The pointer is valid only while text lives; a temporary string passed straight into a Send call
// lasts until that call returns.
intptr_t TextParam(const std::string& text) { return reinterpret_cast<intptr_t>(text.c_str()); }

std::string ComboText(plat::Window* dialog, int32_t id) { return DialogText(dialog, id); }

// The row count of a list box, used both to cap the selected list and to test whether it is empty.
int32_t RowCount(plat::Window* dialog, int32_t list)
{
    return static_cast<int32_t>(Send(dialog, list, plat::LB_GETCOUNT));
}

// Selects the first entry whose text begins with text (any case); false when none does.
bool SelectPrefix(plat::Window* dialog, int32_t combo, const char* text)
{
    // Starting from -1 searches the whole combo.
    const intptr_t at = Send(dialog, combo, plat::CB_FINDSTRING, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>(text));
    if (at == plat::CB_ERR)
        return false;
    Send(dialog, combo, plat::CB_SETCURSEL, static_cast<uintptr_t>(at));
    return true;
}

std::vector<std::string> ListLevelSetFiles()
{
    // Level sets are the .lsm files of the data folder; the last four characters are dropped so
    // the combo shows and stores bare names, and LevelSetChanged adds "data/" and ".lsm" back.
    std::vector<std::string> names = plat::dynlib::FindFiles(plat::ResolvePath("data"), "*.lsm");
    for (std::string& name : names)
        name.resize(name.size() - 4);
    return names;
}

// ---- Level lists ----------------------------------------------------------------------------
void RefreshButtons(plat::Window* dialog)
{
    // Add needs a highlighted available level and Remove needs a highlighted selected one;
    // Randomize and Remove All need at least one selected row.
    DialogEnable(dialog, ID_ADD, Send(dialog, ID_AVAILABLE, plat::LB_GETSELCOUNT) > 0);
    DialogEnable(dialog, ID_REMOVE, Send(dialog, ID_SELECTED, plat::LB_GETSELCOUNT) > 0);
    const bool any = RowCount(dialog, ID_SELECTED) > 0;
    DialogEnable(dialog, ID_RANDOMIZE, any);
    DialogEnable(dialog, ID_REMOVE_ALL, any);
}

// Appends level n of the set to the selected list; false when the list is full.
bool AppendSelected(plat::Window* dialog, int32_t level)
{
    // The cap is checked first, so a full list refuses even an out-of-range level, and callers
    // stop at that refusal.
    if (RowCount(dialog, ID_SELECTED) >= HOST_MAX_LEVELS)
        return false;
    // An index outside the loaded names, such as a stale Levels entry from another set, is skipped
    // and the caller goes on.
    if (level < 0 || level >= static_cast<int32_t>(s_Host.levelNames.size()))
        return true;   // not a level of this set: nothing to add
    const intptr_t at = Send(dialog, ID_SELECTED, plat::LB_ADDSTRING, 0, TextParam(s_Host.levelNames[static_cast<size_t>(level)]));
    // The row keeps the level's index rather than its name; SelectedLevels reads it back for
    // saving and shuffling. Nothing stops the same level from being added twice.
    Send(dialog, ID_SELECTED, plat::LB_SETITEMDATA, static_cast<uintptr_t>(at), level);
    return true;
}

void AddHighlighted(plat::Window* dialog)
{
    // Highlighted rows are appended in list order; the first refusal shows the limit message once
    // and stops, so the remaining rows are not added.
    const int32_t count = RowCount(dialog, ID_AVAILABLE);
    for (int32_t i = 0; i < count; ++i) {
        // Only a positive answer counts as highlighted; zero or a negative answer skips the row.
        if (Send(dialog, ID_AVAILABLE, plat::LB_GETSEL, static_cast<uintptr_t>(i)) <= 0)
            continue;
        const int32_t level = static_cast<int32_t>(Send(dialog, ID_AVAILABLE, plat::LB_GETITEMDATA, static_cast<uintptr_t>(i)));
        if (!AppendSelected(dialog, level)) {
            DialogShowError(dialog, "You can only add up to 100 levels.\n");
            break;
        }
    }
}

void RemoveHighlighted(plat::Window* dialog)
{
    // Walks from the last row down, so deleting row i leaves the indices of the rows still to
    // visit unchanged.
    for (int32_t i = RowCount(dialog, ID_SELECTED) - 1; i >= 0; --i) {
        if (Send(dialog, ID_SELECTED, plat::LB_GETSEL, static_cast<uintptr_t>(i)) > 0)
            Send(dialog, ID_SELECTED, plat::LB_DELETESTRING, static_cast<uintptr_t>(i));
    }
}

void AddAll(plat::Window* dialog)
{
    // A wParam of 1 with row -1 highlights every available row; the last call clears them all
    // again, so the list looks untouched afterwards.
    Send(dialog, ID_AVAILABLE, plat::LB_SETSEL, 1, -1);
    AddHighlighted(dialog);
    Send(dialog, ID_AVAILABLE, plat::LB_SETSEL, 0, -1);
}

std::vector<int32_t> SelectedLevels(plat::Window* dialog)
{
    // Level indices in display order, which is the play order saved under Levels.
    std::vector<int32_t> levels;
    const int32_t count = RowCount(dialog, ID_SELECTED);
    for (int32_t i = 0; i < count; ++i)
        levels.push_back(static_cast<int32_t>(Send(dialog, ID_SELECTED, plat::LB_GETITEMDATA, static_cast<uintptr_t>(i))));
    return levels;
}

// Re-adds the selected levels in an order drawn from the launcher's generator: each draw lands
// on a level, moving forward past levels already taken.
void Randomize(plat::Window* dialog)
{
    const std::vector<int32_t> levels = SelectedLevels(dialog);
    const size_t count = levels.size();
    // The list is emptied first, so AppendSelected's cap can never refuse a level being added
    // back.
    Send(dialog, ID_SELECTED, plat::LB_RESETCONTENT);
    std::vector<bool> used(count, false);
    for (size_t n = 0; n < count; ++n) {
        // Exactly count draws are made, so a seeded generator repeats the same order. For example,
        // with three levels the draws 5, 5, 4 give 5 % 3 = 2, then 2 again which is taken so 0,
        // then 4 % 3 = 1: the order is levels[2], levels[0], levels[1].
        size_t r = LauncherRandom() % count;
        // This always ends, because while n < count at least one slot is still unused.
        while (used[r])
            r = (r + 1) % count;
        used[r] = true;
        AppendSelected(dialog, levels[r]);
    }
}

// The game type as level sets are named: team games use the sets of their kind.
std::string LevelSetKind(const std::string& gameType)
{
    if (gameType == "Team Arena")
        return "Arena";
    if (gameType == "Team Vull Match")
        return "Vull Match";
    return gameType;
}

void LevelSetChanged(plat::Window* dialog)
{
    // A set belongs to a kind when its name contains the kind in any case; for example, "Team
    // Arena" needs a set whose name contains "Arena".
    const std::string set = ComboText(dialog, ID_LEVEL_SET);
    const std::string kind = LevelSetKind(ComboText(dialog, ID_GAME_TYPE));
    // Choosing the set that is already loaded (in any case) keeps both lists and the user's
    // selection; LoadHostConfig clears levelSet beforehand to force a refill.
    if (strcasecmp(set.c_str(), s_Host.levelSet.c_str()) == 0)
        return;
    if (ContainsNoCase(set.c_str(), kind.c_str())) {
        // levelSet is taken even when the names cannot be read, which leaves both lists empty for
        // that set.
        s_Host.levelSet = set;
        std::vector<std::string> names;
        int32_t count = 0;
        s_Host.levelNames.clear();
        // Only an answer of 1 replaces the names; any other answer leaves the set with no levels.
        if (ReadLevelSetNames(("data/" + set + ".lsm").c_str(), names, count) == 1)
            s_Host.levelNames = std::move(names);
        Send(dialog, ID_AVAILABLE, plat::LB_RESETCONTENT);
        Send(dialog, ID_SELECTED, plat::LB_RESETCONTENT);
        // Each level goes into the available list with its index and is also appended to the
        // selected list, so a new set starts with all of its levels selected, up to the cap.
        for (size_t i = 0; i < s_Host.levelNames.size(); ++i) {
            const intptr_t at = Send(dialog, ID_AVAILABLE, plat::LB_ADDSTRING, 0, TextParam(s_Host.levelNames[i]));
            Send(dialog, ID_AVAILABLE, plat::LB_SETITEMDATA, static_cast<uintptr_t>(at), static_cast<intptr_t>(i));
            AppendSelected(dialog, static_cast<int32_t>(i));
        }
        RefreshButtons(dialog);
        return;
    }
    // A set of another kind: the set of this kind comes back.
    const bool back = SelectPrefix(dialog, ID_LEVEL_SET, kind.c_str());
    char text[512];
    std::snprintf(text, sizeof text,
                  "You can't use the \"%s\" level set in %s games.\nYou must use %s type level sets for %s type games.",
                  set.c_str(), kind.c_str(), kind.c_str(), kind.c_str());
    DialogShowError(dialog, text);
    // Recurses only when the newly chosen set contains the kind, and that call takes the first
    // branch, so the recursion goes one level deep.
    if (back && ContainsNoCase(ComboText(dialog, ID_LEVEL_SET).c_str(), kind.c_str()))
        LevelSetChanged(dialog);
}

void SelectLevelSet(plat::Window* dialog, const char* name)
{
    // When no set begins with name, nothing happens and the current set and lists stay as they
    // are.
    if (SelectPrefix(dialog, ID_LEVEL_SET, name))
        LevelSetChanged(dialog);
}

void GameTypeChanged(plat::Window* dialog)
{
    const std::string type = ComboText(dialog, ID_GAME_TYPE);
    // CTF forces the CTF set and the first team count entry, "2", and disables the team count.
    // Other types enable the team count and friendly fire only when their name contains "Team",
    // and clear friendly fire otherwise, so a game without teams never saves it checked.
    if (type != "CTF") {
        const bool team = ContainsNoCase(type.c_str(), "Team");
        DialogEnable(dialog, ID_NUM_TEAMS, team);
        DialogEnable(dialog, ID_FRIENDLY_FIRE, team);
        if (!team)
            DialogSetCheck(dialog, ID_FRIENDLY_FIRE, false);
    } else {
        SelectLevelSet(dialog, "CTF");
        Send(dialog, ID_NUM_TEAMS, plat::CB_SETCURSEL, 0);
        DialogEnable(dialog, ID_NUM_TEAMS, false);
    }
    // Arena types pick a set beginning with "Arena" and switch which controls are live; disabled
    // boxes keep their check state.
    const bool arena = ContainsNoCase(type.c_str(), "Arena");
    if (arena)
        SelectLevelSet(dialog, "Arena");
    for (int32_t id : ARENA_CONTROLS)
        DialogEnable(dialog, id, arena);
    for (int32_t id : NOT_IN_ARENA)
        DialogEnable(dialog, id, !arena);
    // Both Vull Match types pick a set beginning with "Vull Match", so after this call every game
    // type has chosen its set by prefix.
    if (ContainsNoCase(type.c_str(), "Vull Match"))
        SelectLevelSet(dialog, "Vull Match");
}

// ---- Limits --------------------------------------------------------------------------------
void ShowLimit(plat::Window* dialog, const Limit& limit, int32_t value)
{
    // A value of 0 means no limit and shows as "None"; LimitValue turns that text back into 0.
    DialogSetText(dialog, limit.edit, value == 0 ? std::string("None") : std::to_string(value));
}

// The edit's number ("None" or no number: 0), kept inside the limit's range.
int32_t LimitValue(plat::Window* dialog, const Limit& limit)
{
    int value = 0;
    // sscanf reads a leading number, so "None" or an empty edit gives 0 and "250x" gives 250; the
    // clamp then brings 250 down to 99 for FragLimit.
    if (std::sscanf(DialogText(dialog, limit.edit).c_str(), "%d", &value) != 1)
        value = 0;
    return std::clamp<int32_t>(value, limit.low, limit.high);
}

// ---- Files ---------------------------------------------------------------------------------
// A name whose last part has no '.' gets ".cfg".
std::string WithConfigExtension(std::string path)
{
    // Only the part after the last slash or backslash is searched, so "my.dir/duel" becomes
    // "my.dir/duel.cfg" while "duel.txt" is kept as it is.
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos)
        path += ".cfg";
    return path;
}

void LoadFromFile(plat::Window* dialog)
{
    plat::FileDialogRequest request{plat::FileDialogKind::Open, "Load configuration", "*.cfg", ""};
    std::string path;
    // A cancelled file dialog leaves everything as it was.
    if (!plat::FileDialog(dialog, request, path))
        return;
    path = WithConfigExtension(path);
    // A name that does not exist once the extension is added is ignored without a message;
    // otherwise every control is reloaded from that file.
    if (!plat::FileExists(plat::ResolvePath(path)))
        return;   // the file must exist
    LoadHostConfig(dialog, path.c_str());
}

void SaveToFile(plat::Window* dialog)
{
    plat::FileDialogRequest request{plat::FileDialogKind::Save, "Save configuration", "*.cfg", ""};
    std::string path;
    if (!plat::FileDialog(dialog, request, path))
        return;
    path = WithConfigExtension(path);
    // SaveHostConfig answers 0 when any write failed; the box names the path with its extension,
    // and the dialog stays open.
    if (SaveHostConfig(dialog, path.c_str()) == 0)
        DialogShowSaveFailure(dialog, path);
}

// ---- OK ------------------------------------------------------------------------------------
void Accept(plat::Window* dialog)
{
    const bool password = DialogIsChecked(dialog, ID_PASSWORD);
    const std::string typed = DialogText(dialog, ID_PASSWORD_EDIT);
    // "(none)" stands for no password in the files, so it cannot be one.
    if (password && (typed.empty() || typed == NONE_TEXT)) {
        DialogShowError(dialog, "You must specify a password!\nType a valid password in the \"Password\" edit box.");
        return;
    }
    const std::string name = DialogText(dialog, ID_SERVER_NAME);
    // The checks run in order: password, then name, then levels, then the player advice. Each
    // failure returns before anything is saved.
    if (name.empty() || name == NONE_TEXT) {
        DialogShowError(dialog, "You must name the server!\nType a name in the \"Name the Server\" edit box.");
        return;
    }
    if (RowCount(dialog, ID_SELECTED) == 0) {
        DialogShowError(dialog, "You must select at least one level!\nDouble click on a level to add it to the selected list.");
        return;
    }
    // The players combo lists low..high, so its index plus low is the count; index 4 means 6
    // players.
    const int32_t players = static_cast<int32_t>(Send(dialog, ID_MAX_PLAYERS, plat::CB_GETCURSEL)) + COUNTS[0].low;
    // For an Internet game with more than four players, Cancel returns to the dialog and OK goes
    // on to save.
    if (g_NetIsLan == 0 && players > INTERNET_PLAYER_ADVICE &&
        plat::MessageBox(dialog, "For best performance, limit an Internet game to 4 players.", "Notice",
                         plat::MbButtons::OkCancel, plat::MbIcon::Information) == plat::MbResult::Cancel)
        return;
    // The defaults file is written first; if it fails, the integrated file is not touched, and
    // either failure keeps the dialog open for another try.
    if (SaveHostConfig(dialog, nullptr) == 0) {
        DialogShowSaveFailure(dialog, SETTINGS_DEFAULT_PATH);
        return;
    }
    if (SaveHostConfig(dialog, HOST_CONFIG_PATH) == 0) {
        DialogShowSaveFailure(dialog, HOST_CONFIG_PATH);
        return;
    }
    // The dialog ends with IDOK only after both files are saved.
    plat::EndDialog(dialog, plat::IDOK);
}

void Open(plat::Window* dialog)
{
    // s_Host is reset before anything reads it; the tooltip window is kept for LoadHostConfig.
    s_Host = HostDialogState{};
    s_Host.tooltips = DialogOpenCommon(dialog);
    // The count combos are filled only here. LoadHostConfig refills game types and level sets but
    // not these, so a later Load picks among the same entries without adding duplicates.
    for (const Count& count : COUNTS) {
        for (int32_t n = count.low; n <= count.high; ++n)
            Send(dialog, count.id, plat::CB_ADDSTRING, 0, TextParam(std::to_string(n)));
    }
    for (int32_t id : {ID_FRAG_EDIT, ID_POINT_EDIT, ID_TIME_EDIT})
        DialogEnable(dialog, id, true);
    // nullptr loads from the default settings file.
    LoadHostConfig(dialog, nullptr);
}

intptr_t Command(plat::Window* dialog, int32_t id, int32_t code)
{
    switch (id) {
    case ID_GAME_TYPE:
        if (code == plat::CBN_SELCHANGE)
            GameTypeChanged(dialog);
        // Every notification from the combo is taken as handled, but only a selection change acts
        // on it.
        return 1;
    case ID_LEVEL_SET:
        if (code == plat::CBN_SELCHANGE)
            LevelSetChanged(dialog);
        return 1;
    case ID_AVAILABLE:
    case ID_SELECTED:
        if (code == plat::LBN_DBLCLK) {
            if (id == ID_AVAILABLE)
                AddHighlighted(dialog);
            else
                RemoveHighlighted(dialog);
        }
        // Every list notification, a highlight change among them, refreshes the buttons.
        RefreshButtons(dialog);
        return 1;
    // These buttons change the lists, so they break to the RefreshButtons call below instead of
    // returning.
    case ID_ADD: AddHighlighted(dialog); break;
    case ID_REMOVE: RemoveHighlighted(dialog); break;
    case ID_ADD_ALL: AddAll(dialog); break;
    case ID_REMOVE_ALL: Send(dialog, ID_SELECTED, plat::LB_RESETCONTENT); break;
    case ID_RANDOMIZE: Randomize(dialog); break;
    // Opens the arena weapons dialog over this one; its answer is not used here.
    case ID_WEAPONS_LIST: ShowArenaWeaponsDialog(dialog); return 1;
    case ID_PASSWORD: DialogEnable(dialog, ID_PASSWORD_EDIT, DialogIsChecked(dialog, ID_PASSWORD)); return 1;
    case ID_LOAD: LoadFromFile(dialog); return 1;
    case ID_SAVE: SaveToFile(dialog); return 1;
    // OK runs Accept and Cancel ends the dialog with 0, which ShowHostGameDialog turns into 0; any
    // other id answers 0 and is left to default handling.
    default: return DialogOkOrCancel(dialog, static_cast<uintptr_t>(id), Accept, 0) ? 1 : 0;
    }
    RefreshButtons(dialog);
    return 1;
}

void Spin(plat::Window* dialog, plat::Window* spin)
{
    for (const Limit& limit : LIMITS) {
        // The matching limit's edit is rewritten from the spin's position, so a position of 0
        // shows as "None".
        if (Item(dialog, limit.spin) == spin)
            ShowLimit(dialog, limit, static_cast<int32_t>(plat::SendMessage(spin, plat::UDM_GETPOS, 0, 0)));
    }
}

plat::DialogTemplate HostTemplate()
{
    using namespace plat;
    const uint32_t list = LBS_NOTIFY | LBS_EXTENDEDSEL | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
    const uint32_t dropList = CBS_DROPDOWNLIST | WS_TABSTOP;
    const uint32_t check = BS_AUTOCHECKBOX | WS_TABSTOP;
    const uint32_t edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    // The background comes first so the controls draw over it; the group box is a BS_GROUPBOX
    // button, and the password edit adds ES_PASSWORD.
    plat::DialogTemplate t{"Host a Game", 640, 470, {}};
    t.items = {
        DialogBackground(640, 470),
        DialogLabel("Name the Server", 0, 16, 12, 140, 16),
        DialogControl(EDIT_CLASS, edit, ID_SERVER_NAME, 16, 30, 200, 22),
        DialogLabel("Game Type", 0, 16, 60, 100, 16),
        DialogControl(COMBOBOX_CLASS, dropList, ID_GAME_TYPE, 16, 78, 200, 140),
        DialogLabel("Level Set", 0, 16, 108, 100, 16),
        DialogControl(COMBOBOX_CLASS, dropList, ID_LEVEL_SET, 16, 126, 200, 140),
        DialogLabel("&Max Players", ID_MAX_PLAYERS_LABEL, 16, 160, 90, 16),
        DialogControl(COMBOBOX_CLASS, dropList, ID_MAX_PLAYERS, 110, 156, 60, 200),
        DialogLabel("&Num Teams", ID_NUM_TEAMS_LABEL, 16, 188, 90, 16),
        DialogControl(COMBOBOX_CLASS, dropList, ID_NUM_TEAMS, 110, 184, 60, 160),
        DialogLabel("&Frag Limit", ID_FRAG_LABEL, 16, 218, 90, 16),
        DialogControl(EDIT_CLASS, edit, ID_FRAG_EDIT, 110, 214, 50, 22),
        DialogControl(UPDOWN_CLASS, 0, ID_FRAG_SPIN, 160, 214, 16, 22),
        DialogLabel("Time Limit", ID_TIME_LABEL, 16, 246, 90, 16),
        DialogControl(EDIT_CLASS, edit, ID_TIME_EDIT, 110, 242, 50, 22),
        DialogControl(UPDOWN_CLASS, 0, ID_TIME_SPIN, 160, 242, 16, 22),
        DialogLabel("Point Limit", ID_POINT_LABEL, 16, 274, 90, 16),
        DialogControl(EDIT_CLASS, edit, ID_POINT_EDIT, 110, 270, 50, 22),
        DialogControl(UPDOWN_CLASS, 0, ID_POINT_SPIN, 160, 270, 16, 22),
        DialogButton("Passwor&d", ID_PASSWORD, 16, 304, 90, 18, check),
        DialogControl(EDIT_CLASS, edit | ES_PASSWORD, ID_PASSWORD_EDIT, 110, 302, 106, 22),
        DialogButton("Notify GameSp&y", ID_NOTIFY, 16, 332, 200, 18, check),
        DialogButton("&Relics", ID_RELICS, 230, 12, 186, 18, check),
        DialogButton("&Health", ID_HEALTH, 230, 34, 186, 18, check),
        DialogButton("Friendly Fire H&urts", ID_FRIENDLY_FIRE, 230, 56, 186, 18, check),
        DialogButton("&Enemies Drop Weapons", ID_ENEMIES_DROP, 230, 78, 186, 18, check),
        DialogButton("&Weapons Remain", ID_WEAPONS_REMAIN, 230, 100, 186, 18, check),
        DialogButton("All &Characters Same", ID_SAME_CHARACTERS, 230, 122, 186, 18, check),
        DialogButton("5a - Arena Options", ID_ARENA_GROUP, 226, 150, 190, 110, BS_GROUPBOX),
        DialogLabel("Extra Health", ID_HEALTH_LABEL, 236, 174, 98, 16),
        DialogControl(EDIT_CLASS, edit, ID_HEALTH_EDIT, 336, 170, 50, 22),
        DialogControl(UPDOWN_CLASS, 0, ID_HEALTH_SPIN, 386, 170, 16, 22),
        DialogButton("Weapons List", ID_WEAPONS_LIST, 236, 200, 120, 24),
        DialogButton("Ma&x Ammo", ID_MAX_AMMO, 236, 232, 150, 18, check),
        DialogLabel("Available Levels", 0, 420, 12, 200, 16),
        DialogControl(LISTBOX_CLASS, list, ID_AVAILABLE, 420, 30, 200, 130),
        DialogButton("&Add ->", ID_ADD, 420, 166, 96, 24),
        DialogButton("Add A&ll", ID_ADD_ALL, 524, 166, 96, 24),
        DialogLabel("Selected Levels", 0, 420, 198, 200, 16),
        DialogControl(LISTBOX_CLASS, list, ID_SELECTED, 420, 216, 200, 130),
        DialogButton("&Remove", ID_REMOVE, 420, 352, 96, 24),
        DialogButton("Remo&ve All", ID_REMOVE_ALL, 524, 352, 96, 24),
        DialogButton("Randomi&ze", ID_RANDOMIZE, 420, 382, 96, 24),
        DialogButton("OK", IDOK, 120, 428, 90, 26, BS_DEFPUSHBUTTON),
        DialogButton("L&oad", ID_LOAD, 220, 428, 90, 26),
        DialogButton("&Save", ID_SAVE, 320, 428, 90, 26),
        DialogButton("Cancel", IDCANCEL, 420, 428, 90, 26),
    };
    return t;
}

} // namespace

bool ContainsNoCase(const char* text, const char* part)
{
    // A null argument answers false; an empty part matches any non-empty text, but not an empty
    // one, because std::search then returns the end.
    if (!text || !part)
        return false;
    const std::string_view haystack(text), needle(part);
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != haystack.end();
}

void LoadHostConfig(plat::Window* dialog, const char* path)
{
    // Name, limits, counts, rules.
    DialogSetText(dialog, ID_SERVER_NAME, ReadSettingStringIn(path, SECTION, "HostName", NONE_TEXT));
    for (const Limit& limit : LIMITS) {
        plat::Window* spin = Item(dialog, limit.spin);
        // The stored value is clamped into range before it reaches the spin and the edit.
        const int32_t value = std::clamp(ReadSettingIntIn(path, SECTION, limit.key, limit.defaultValue), limit.low, limit.high);
        plat::SendMessage(spin, plat::UDM_SETBUDDY, reinterpret_cast<uintptr_t>(Item(dialog, limit.edit)), 0);
        // The range puts high in the low word and low in the high word; for the point limit, 30000
        // | (0 << 16) gives 30000.
        plat::SendMessage(spin, plat::UDM_SETRANGE, 0, (limit.high & 0xFFFF) | ((limit.low & 0xFFFF) << 16));
        const plat::UpDownAccel accel{0, static_cast<uint32_t>(limit.step)};
        // A single acceleration entry makes every click move by step from the start.
        plat::SendMessage(spin, plat::UDM_SETACCEL, 1, reinterpret_cast<intptr_t>(&accel));
        plat::SendMessage(spin, plat::UDM_SETPOS, 0, value);
        // Caps typed characters at chars, for example two for FragLimit.
        Send(dialog, limit.edit, plat::EM_SETLIMITTEXT, static_cast<uintptr_t>(limit.chars));
        ShowLimit(dialog, limit, value);
        DialogAddTooltip(s_Host.tooltips, dialog, limit.edit, limit.tip);
        DialogAddTooltip(s_Host.tooltips, dialog, limit.spin, limit.tip);
        DialogAddTooltip(s_Host.tooltips, dialog, limit.label, limit.tip);
    }
    for (const Count& count : COUNTS) {
        // The stored number is matched to an entry's exact text; a number outside low..high finds
        // nothing and selects entry 0, that is, low.
        const std::string wanted = std::to_string(ReadSettingIntIn(path, SECTION, count.key, count.defaultValue));
        const intptr_t at = Send(dialog, count.id, plat::CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1), TextParam(wanted));
        Send(dialog, count.id, plat::CB_SETCURSEL, static_cast<uintptr_t>(at == plat::CB_ERR ? 0 : at));
    }
    for (const Rule& rule : RULES) {
        DialogSetCheck(dialog, rule.id, ReadSettingBoolIn(path, SECTION, rule.key, rule.defaultValue) != 0);
        DialogAddTooltip(s_Host.tooltips, dialog, rule.id, rule.tip);
    }
    // Game types.
    Send(dialog, ID_GAME_TYPE, plat::CB_RESETCONTENT);
    for (const char* type : GAME_TYPES)
        Send(dialog, ID_GAME_TYPE, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(type));
    const std::string type = ReadSettingStringIn(path, SECTION, "GameType", GAME_TYPES[0]);
    const intptr_t typeAt = Send(dialog, ID_GAME_TYPE, plat::CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1), TextParam(type));
    Send(dialog, ID_GAME_TYPE, plat::CB_SETCURSEL, static_cast<uintptr_t>(typeAt == plat::CB_ERR ? 0 : typeAt));
    // Level sets.
    s_Host.levelSet.clear();
    Send(dialog, ID_LEVEL_SET, plat::CB_RESETCONTENT);
    for (const std::string& set : ListLevelSetFiles())
        Send(dialog, ID_LEVEL_SET, plat::CB_ADDSTRING, 0, TextParam(set));
    const std::string set = ReadSettingStringIn(path, SECTION, "LevelSet", "Ombrivale");
    const intptr_t setAt = Send(dialog, ID_LEVEL_SET, plat::CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1), TextParam(set));
    // When the stored set is not listed, the first listed set is chosen.
    Send(dialog, ID_LEVEL_SET, plat::CB_SETCURSEL, static_cast<uintptr_t>(setAt == plat::CB_ERR ? 0 : setAt));
    // The game type may then replace the chosen set with the first set beginning with its kind,
    // which also fills both lists.
    GameTypeChanged(dialog);
    // Password.
    const std::string password = ReadSettingStringIn(path, SECTION, "Password", NONE_TEXT);
    // Any stored text other than "(none)" counts as a password and is shown in the edit.
    const bool hasPassword = password != NONE_TEXT;
    DialogSetCheck(dialog, ID_PASSWORD, hasPassword);
    DialogEnable(dialog, ID_PASSWORD_EDIT, hasPassword);
    DialogSetText(dialog, ID_PASSWORD_EDIT, hasPassword ? password : std::string());
    // The listing service is not told of LAN games.
    DialogEnable(dialog, ID_NOTIFY, g_NetIsLan == 0);
    DialogSetCheck(dialog, ID_NOTIFY, ReadSettingBoolIn(path, SECTION, "NotifyGameSpy", 1) != 0);
    // The levels.
    LevelSetChanged(dialog);
    // The selected list is rebuilt from the file, replacing the all-levels selection that
    // LevelSetChanged put there.
    Send(dialog, ID_SELECTED, plat::LB_RESETCONTENT);
    const std::string levels = ReadSettingLongStringIn(path, SECTION, "Levels", ALL_LEVELS);
    if (levels == ALL_LEVELS) {
        AddAll(dialog);
    } else {
        const char* at = levels.c_str();
        int level = 0, used = 0;
        // Reads blank-separated indices: for "3 0 7 " the loop appends 3, 0 and 7. %n gives the
        // characters consumed so far and is not counted in sscanf's answer; the loop ends at the
        // first non-number or when the list is full.
        while (std::sscanf(at, "%d%n ", &level, &used) == 1) {
            at += used;
            if (!AppendSelected(dialog, level))
                break;
        }
    }
    // The tooltips, then the add and remove buttons enabled by what the filled lists hold.
    DialogAddTooltips(s_Host.tooltips, dialog, TIPS);
    RefreshButtons(dialog);
}

int32_t SaveHostConfig(plat::Window* dialog, const char* path)
{
    // nullptr writes to the default settings file.
    const char* file = path ? path : SETTINGS_DEFAULT_PATH;
    // The password goes into this file: only its owner may read it.
    int32_t ok = DialogKeepPrivate(file);
    // ok is ANDed with each result, so every key is still written after a failure, and the answer
    // is 0 if any step failed, the privacy step included.
    ok &= WriteSettingStringIn(file, SECTION, "HostName", DialogText(dialog, ID_SERVER_NAME).c_str());
    ok &= WriteSettingStringIn(file, SECTION, "GameType", ComboText(dialog, ID_GAME_TYPE).c_str());
    ok &= WriteSettingStringIn(file, SECTION, "LevelSet", ComboText(dialog, ID_LEVEL_SET).c_str());
    std::string levels;
    // Indices in play order, each followed by a blank, such as "3 0 7 ", which is the form
    // LoadHostConfig's scan reads back.
    for (int32_t level : SelectedLevels(dialog))
        levels += std::to_string(level) + " ";
    ok &= WriteSettingStringIn(file, SECTION, "Levels", levels.c_str());
    for (const Rule& rule : RULES)
        ok &= WriteSettingBoolIn(file, SECTION, rule.key, DialogIsChecked(dialog, rule.id) ? 1 : 0);
    for (const Limit& limit : LIMITS)
        ok &= WriteSettingIntIn(file, SECTION, limit.key, LimitValue(dialog, limit));
    for (const Count& count : COUNTS) {
        const intptr_t at = Send(dialog, count.id, plat::CB_GETCURSEL);
        // A combo with no selection, a negative index, saves as low.
        ok &= WriteSettingIntIn(file, SECTION, count.key, static_cast<int32_t>(std::max<intptr_t>(at, 0)) + count.low);
    }
    // An unchecked password box stores "(none)", which LoadHostConfig reads as no password.
    const std::string password = DialogIsChecked(dialog, ID_PASSWORD) ? DialogText(dialog, ID_PASSWORD_EDIT) : NONE_TEXT;
    ok &= WriteSettingStringIn(file, SECTION, "Password", password.c_str());
    ok &= WriteSettingBoolIn(file, SECTION, "NotifyGameSpy", DialogIsChecked(dialog, ID_NOTIFY) ? 1 : 0);
    return ok;
}

intptr_t HostGameDialogProc(plat::Window* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case plat::WM_INITDIALOG:
        Open(dialog);
        return 1;
    case plat::WM_VSCROLL:
        // lParam is the spin control that scrolled.
        Spin(dialog, reinterpret_cast<plat::Window*>(lParam));
        return 1;
    case plat::WM_COMMAND:
        // The low word of wParam is the control id and the high word is the notification code.
        return Command(dialog, static_cast<int32_t>(wParam & 0xFFFF), static_cast<int32_t>((wParam >> 16) & 0xFFFF));
    default:
        // Answering 0 leaves other messages to default dialog handling.
        return 0;
    }
}

int32_t ShowHostGameDialog(plat::Window* launcher)
{
    // The template is built afresh on each call; once the modal loop returns, s_Host is reset so
    // the tooltip pointer and level names do not outlive the dialog, and only IDOK answers 1.
    const intptr_t answer = plat::DialogBox(HostTemplate(), launcher, HostGameDialogProc);
    s_Host = HostDialogState{};
    return answer == plat::IDOK ? 1 : 0;
}
