// joinflows.cpp -- the launcher's multiplayer flows: pick a game with the listing client, fetch its
// configuration, check the player's name and ask the game's Game Manager for permission to join;
// a host fetches its own configuration and asks nobody.
#include "multiplayer/multiplayer.h"

#include <cstdio>
#include <cstring>

#include "base/settingsfile.h"
#include "launcher/pages.h"
#include "multiplayer/netsettings.h"
#include "platform/dynlib/search.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/ui/controls.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

namespace {

// The same file name goes to GetGameConfiguration and GetPermission.
constexpr const char* ADDRESS_FILE = "gspylite.cfg";
constexpr const char* LISTING_PROGRAM = "ulmar2-listing";
// Read with "v%f" in JoinGetServerConfiguration, so it compares as 1.04 against the server's
// version.
constexpr const char* OWN_VERSION = "v1.04";
constexpr const char* DOWNLOAD_PAGE = "the Ulmar 2 downloads page";
// Only this many name-box entries are saved, as Names_0 up to Names_4.
constexpr int32_t NAMES_KEPT = 5;
// The raw typed text saved under "Names" is cut to this length, separately from the player-name
// cut.
constexpr int32_t NAME_BOX_TEXT_MAX = 63;
constexpr int32_t PASSWORD_MAX = 31;

// Controls of the Internet page and the LAN page (LAN = Internet + 400).
constexpr int32_t NAME_BOX = 800;
constexpr int32_t CHARACTER_LIST = 815;
constexpr int32_t COLOUR_LIST = 825;
constexpr int32_t COLOUR_LABEL = 830;
constexpr int32_t PASSWORD_FIELD = 835;
constexpr int32_t PASSWORD_LABEL = 840;
// For example, Control(PASSWORD_FIELD, 1) gives 835 + 400 = 1235, the LAN page's password field.
constexpr int32_t LAN_PAGE_OFFSET = 400;

// Set by SetJoinFlowMenu. Every status, page and enable call below passes it on unchecked.
MenuSet* s_Menu = nullptr;
// When empty, LaunchListingClient looks for the listing program beside the executable.
std::string s_ListingProgram;
// Written by RememberLevelSet after a configuration succeeds, and read through JoinedLevelSetName.
char s_JoinedLevelSet[256] = {};

int32_t Control(int32_t internetId, int32_t lanPage) { return internetId + (lanPage != 0 ? LAN_PAGE_OFFSET : 0); }

// A null window yields a null control, so callers only need to check the control.
plat::Window* Find(plat::Window* window, int32_t id) { return window != nullptr ? plat::FindControl(window, id) : nullptr; }

void Warn(plat::Window* window, const char* text, const char* title)
{
    plat::MessageBox(window, text, title, plat::MbButtons::Ok, plat::MbIcon::Warning);
}

void Status(plat::Window* window, const char* text)
{
    MenuSetStatusText(window, s_Menu, text, 1);
}

// The level set's file name as the shell takes it ("data/x.lsm" -> "x.lsm").
void RememberLevelSet()
{
    const std::string& path = g_NetGame.levelSetPath;
    // Either slash counts as a separator, and a path with neither is kept whole. snprintf cuts
    // names longer than 255 characters.
    const size_t slash = path.find_last_of("/\\");
    std::snprintf(s_JoinedLevelSet, sizeof s_JoinedLevelSet, "%s",
                  (slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
}

} // namespace

void SetJoinFlowMenu(MenuSet* set) { s_Menu = set; }

void SetListingProgramPath(const char* hostPath) { s_ListingProgram = hostPath != nullptr ? hostPath : ""; }

const char* JoinedLevelSetName() { return s_JoinedLevelSet; }

// Answers 1 after storing the name, colour and character in the globals and settings. Answers 0
// after a warning when the name is refused.
int32_t CheckPlayerName(plat::Window* window, int32_t lanPage)
{
    plat::Window* nameBox = Find(window, Control(NAME_BOX, lanPage));
    plat::Window* characters = Find(window, Control(CHARACTER_LIST, lanPage));
    const intptr_t character = characters != nullptr ? plat::SendMessage(characters, plat::CB_GETCURSEL, 0, 0) : 0;
    const std::string typed = nameBox != nullptr ? plat::GetWindowText(nameBox) : std::string();
    // The checks apply only to the name cut to NET_PLAYER_NAME_MAX characters. The full typed text
    // still reaches the "Names" setting, cut at 63.
    const std::string name = typed.substr(0, NET_PLAYER_NAME_MAX);
    const char* refusal = nullptr;
    if (name.empty()) {
        refusal = "Please type in a player name.";
    } else if (name[0] == ' ') {
        refusal = "Player name cannot start with a space.";
    } else if (name.find('\\') != std::string::npos) {
        refusal = "Player name cannot contain a backslash (\\) character.";
    }
    if (refusal != nullptr) {
        Warn(window, refusal, "Error");
        return 0;
    }
    std::snprintf(g_NetPlayerName, sizeof g_NetPlayerName, "%s", name.c_str());
    if (g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA) {
        g_NetColour = -1;
    } else {
        plat::Window* colours = Find(window, Control(COLOUR_LIST, lanPage));
        const intptr_t index = colours != nullptr ? plat::SendMessage(colours, plat::CB_GETCURSEL, 0, 0) : 0;
        // Entry 0 of the colour list means no colour. Index 3 gives colour 2 and saves 3; an index
        // of 0 or below gives -1 and saves 0.
        g_NetColour = index > 0 ? static_cast<int32_t>(index) - 1 : -1;
        WriteSettingInt("Player", "Color", index > 0 ? static_cast<int32_t>(index) : 0);
    }
    // Any index not above zero, such as a failed selection query, becomes character 0.
    g_NetCharacter = character > 0 ? static_cast<int32_t>(character) : 0;
    WriteSettingInt("Player", "Character", g_NetCharacter);
    WriteSettingString("Player", "Names", typed.substr(0, NAME_BOX_TEXT_MAX).c_str());
    if (nameBox != nullptr) {
        // The name is inserted only if the list doesn't already hold it, and it goes at the top.
        // Repeated joins therefore keep one copy of each name, newest first.
        if (plat::SendMessage(nameBox, plat::CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1),
                              reinterpret_cast<intptr_t>(name.c_str())) == plat::CB_ERR) {
            plat::SendMessage(nameBox, plat::CB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        }
        const intptr_t count = plat::SendMessage(nameBox, plat::CB_GETCOUNT, 0, 0);
        // Each kept entry is written under its list position. An entry whose text would not fit
        // the 256-byte buffer is skipped, and its old setting stays.
        for (int32_t i = 0; i < NAMES_KEPT && i < count; ++i) {
            char entry[256] = {};
            if (plat::SendMessage(nameBox, plat::CB_GETLBTEXTLEN, static_cast<uintptr_t>(i), 0) >=
                static_cast<intptr_t>(sizeof entry)) {
                continue;
            }
            plat::SendMessage(nameBox, plat::CB_GETLBTEXT, static_cast<uintptr_t>(i), reinterpret_cast<intptr_t>(entry));
            char key[16];
            std::snprintf(key, sizeof key, "%s_%d", "Names", i);
            WriteSettingString("Player", key, entry);
        }
    }
    return 1;
}

// Answers 1 only when the configuration is fetched, the server's version is not above ours, and
// the level set's names are read. Every failure restores the arrow cursor before warning and
// answers 0.
int32_t JoinGetServerConfiguration(plat::Window* window, int32_t host)
{
    plat::SetCursor(plat::CursorShape::Wait);
    if (GetGameConfiguration(ADDRESS_FILE, host) == 0) {
        plat::SetCursor(plat::CursorShape::Arrow);
        return 0;
    }
    float own = 0.0f;
    std::sscanf(OWN_VERSION, "v%f", &own);
    // A server needing 1.05 refuses version 1.04; an equal version is accepted.
    if (g_NetGame.serverVersion > own) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "A newer version of the game is required to play on this server.\nYour game is version %.2f, "
                      "you need at least version %.2f\nFind a new version at %s",
                      static_cast<double>(own), static_cast<double>(g_NetGame.serverVersion), DOWNLOAD_PAGE);
        plat::SetCursor(plat::CursorShape::Arrow);
        Warn(window, text, "Error");
        return 0;
    }
    // Fills g_NetLevelNames and g_NetLevelNameCount for the level-list query and the rest of the
    // session.
    if (ReadLevelSetNames(g_NetGame.levelSetPath.c_str(), g_NetLevelNames, g_NetLevelNameCount) == 0) {
        char text[512];
        std::snprintf(text, sizeof text, "Could not open level set \"%s\".\nYou cannot play the game without this file.",
                      g_NetGame.levelSetPath.c_str());
        plat::SetCursor(plat::CursorShape::Arrow);
        Warn(window, text, "Error");
        return 0;
    }
    RememberLevelSet();
    const int32_t password = g_NetGame.hasPassword ? 1 : 0;
    // Capture the flag counts as a team game here. Its colour list is set to entry 0 and disabled,
    // so CheckPlayerName then reads index 0 and stores colour -1.
    const bool teams = g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG;
    // Both pages are updated, whichever one is on screen.
    for (int32_t lanPage = 0; lanPage < 2; ++lanPage) {
        MenuEnableControl(window, s_Menu, Control(PASSWORD_FIELD, lanPage), password);
        MenuEnableControl(window, s_Menu, Control(PASSWORD_LABEL, lanPage), password);
        if (teams) {
            if (plat::Window* colours = Find(window, Control(COLOUR_LIST, lanPage))) {
                plat::SendMessage(colours, plat::CB_SETCURSEL, 0, 0);
            }
        }
        MenuEnableControl(window, s_Menu, Control(COLOUR_LIST, lanPage), teams ? 0 : 1);
        MenuEnableControl(window, s_Menu, Control(COLOUR_LABEL, lanPage), teams ? 0 : 1);
    }
    plat::SetCursor(plat::CursorShape::Arrow);
    return 1;
}

// A host skips the request and is treated as granted. Result 1 opens the session; 2 to 4 and any
// other value warn and answer 0.
int32_t JoinRequestPermission(plat::Window* window, int32_t lanPage)
{
    std::string password;
    const bool sendPassword = g_NetGame.hasPassword;
    if (sendPassword) {
        plat::Window* field = Find(window, Control(PASSWORD_FIELD, lanPage));
        // The password is cut to 31 characters. A missing field sends an empty password rather
        // than none.
        password = field != nullptr ? plat::GetWindowText(field).substr(0, PASSWORD_MAX) : std::string();
    }
    int32_t result = 1;
    if (g_NetHosting == 0) {
        plat::SetCursor(plat::CursorShape::Wait);
        // nullptr is passed when the game has no password.
        result = GetPermission(ADDRESS_FILE, sendPassword ? password.c_str() : nullptr);
        plat::SetCursor(plat::CursorShape::Arrow);
    }
    if (result == 1) {
        // Records which page the join came from, with the flags that start the connection steps.
        g_NetIsLan = lanPage;
        g_NetSessionOpen = 1;
        g_NetConnectStep = 1;
        g_NetJoining = 1;
        g_NetTeamChosen = 0;
        return 1;
    }
    switch (result) {
    case 2: Warn(window, "Invalid password.", "Permission Denied"); break;
    case 3: Warn(window, "The game is full.", "Permission Denied"); break;
    case 4: Warn(window, "Permission request timed out.\nThe game manager may not be running.", "Network Error"); break;
    // Any other result, including 0 or values beyond 4, is reported as no contact.
    default: Warn(window, "Unable to contact the GameManager.\n", "Network Error"); break;
    }
    return 0;
}

// The runner's result is the code LaunchGameListing switches on.
int32_t LaunchListingClient(plat::Window* window, int32_t lan)
{
    // The listing client's window would be placed over the launcher through its own registry
    // key; that key never exists here, so nothing is written.
    (void)window;
    ConnectLogWrite("Spawning GameSpy Lite.\n");
    const std::string folder = plat::dynlib::ExecutableFolder();
    // A path from SetListingProgramPath wins. Otherwise the program sits in the executable's
    // folder, or in "." when that folder is unknown.
    const std::string program = !s_ListingProgram.empty() ? s_ListingProgram
                                : (folder.empty() ? std::string(".") : folder) + "/" + LISTING_PROGRAM;
    // An Internet listing passes an empty string as its one argument.
    return plat::RunProgramAndWait(program, {lan != 0 ? "-lan" : ""});
}

int32_t LaunchGameListing(plat::Window* window, int32_t lan)
{
    Status(window, "Launching GameSpy Lite...");
    // Menu input stays off while the call below blocks, and is turned back on before any result is
    // handled.
    MenuInputOff(s_Menu);
    plat::SetCursor(plat::CursorShape::Wait);
    const int32_t code = LaunchListingClient(window, lan);
    plat::SetCursor(plat::CursorShape::Arrow);
    MenuInputOn(s_Menu);
    // The page switches before the result is checked, so a failure still leaves the chosen
    // start-game page shown.
    MenuGotoPage(window, s_Menu, lan != 0 ? "LANSTARTGAME" : "INTERNETSTARTGAME");
    Status(window, "Getting game configuration from server...");
    if (window != nullptr) {
        // Repaints so the new status text appears before the blocking configuration fetch.
        plat::UpdateWindow(window);
    }
    const char* problem = nullptr;
    // Code 1 means a game was picked, and its configuration is fetched as a joining player. Codes
    // other than 1 to 3 answer 0 without a warning.
    switch (code) {
    case 1:
        if (JoinGetServerConfiguration(window, 0) != 0) {
            Status(window, " ");
            return 1;
        }
        problem = "Unable to get the game configuration.\nThe server may be down.";
        break;
    case 2: problem = "Unable to contact the MasterServer.\nMake sure you are connected to the Internet."; break;
    case 3: problem = "Unable to find a game server on the LAN."; break;
    default: break;
    }
    if (problem != nullptr) {
        Warn(window, problem, "Network Error");
    }
    Status(window, " ");
    return 0;
}
