// shell_window.cpp -- the launcher window: its procedure with the message, menu-command and
// menu-action tables, the launcher requests, the status line and the system-key lock.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/channels.h"
#include "input/console.h"
#include "input/input.h"
#include "launcher/launcher.h"
#include "multiplayer/multiplayer.h"
#include "platform/devices/desktop.h"
#include "platform/devices/desktopview.h"
#include "platform/dynlib/search.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/bmp.h"
#include "platform/ui/draw.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "shell/errorbox.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"

namespace {

constexpr uintptr_t VK_F1 = 0x70;
constexpr uintptr_t VK_F3 = 0x72;
constexpr uintptr_t VK_F12 = 0x7B;
constexpr const char* HELP_FILE = "qman.hlp";

char s_StatusLine[STATUS_LINE_SIZE] = {};
int32_t s_StatusDrawCount = 0;
plat::Rect s_ClientRect;

// ---- Shared steps -----------------------------------------------------------------------------
void Repaint(plat::Window* window)
{
    plat::InvalidateRect(window, nullptr);
    plat::UpdateWindow(window);
}

void SetStatus(plat::Window* window, const char* text)
{
    SetStatusLine(text);
    MenuSetStatusText(window, g_LauncherMenu, text, 0);
}

void LockKeysUnlessAllowed()
{
    if (SystemKeysEnabled() == 0) {
        LockSystemKeys();
    }
}

// Request 0x8004's steps: the game takes the screen again.
void BackToGame(plat::Window* window)
{
    ShellShowWindowsDisplay(0);
    g_Shell.cursorShown.store(0);
    plat::SetCursor(plat::CursorShape::None);
    MouseAcquire();
    g_Shell.gameRunning.store(1);
    g_Shell.gameSuspended.store(0);
    g_LauncherShown.store(0);
    g_GameScreenActive.store(1);
    plat::ShowWindow(window, plat::ShowCommand::Restore);
    plat::dev::DesktopViewShow(nullptr, false);
}

// The launcher shown from the running game (0x8007, 0x8008).
void ShowLauncherFromGame(plat::Window* window, bool controllerPage)
{
    if (controllerPage) {
        plat::ThreadSetPriority(nullptr, plat::ThreadPriority::Normal);
        g_Shell.mainPriorityLowered.store(0);
    }
    ShellShowWindowsDisplay(1);
    // The launcher is marked shown before the game is suspended: the game thread then keeps the
    // sound going for the launcher's own clicks.
    g_LauncherShown.store(1);
    g_Shell.gameRunning.store(0);
    g_Shell.gameSuspended.store(1);
    g_Shell.shownFromGame.store(1);
    g_GameScreenActive.store(0);
    g_Shell.cursorShown.store(1);
    plat::SetCursor(plat::CursorShape::Arrow);
    MouseUnacquire();
    plat::ShowWindow(window, plat::ShowCommand::Show);
    MenuEmptyPageStack(window, g_LauncherMenu);
    if (controllerPage) {
        MenuGotoPage(window, g_LauncherMenu, "CONTROLLER");
    }
    MenuInputOn(g_LauncherMenu);
    SetStatus(window, " ");
    RepaintStatusStrip();
    if (g_LauncherMenu != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "Launcher shown over the game on page %s\n",
                      g_LauncherMenu->pageNames[static_cast<size_t>(MenuCurrentPage(g_LauncherMenu))].c_str());
        plat::DebugOutput(line);
    }
    // On the desktop the launcher comes up in a window of its own over the game's.
    plat::dev::DesktopViewShow(window, true);
}

void AskToExit(plat::Window* window)
{
    const plat::MbResult answer =
        plat::MessageBox(window, "Are you sure you want to exit Ulmar2?", "Question",
                         plat::MbButtons::YesNo, plat::MbIcon::Question);
    if (answer == plat::MbResult::Yes) {
        plat::PostThreadMessage(g_MainThreadId.load(), MSG_EXIT_PROGRAM, 0, 0);
    }
}

// A key-map file chosen in the file dialog; false when the player cancels.
bool AskKeyMapPath(plat::Window* window, plat::FileDialogKind kind, const char* title, std::string& path)
{
    plat::FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.filter = "*.key";
    request.defaultExtension = "key";
    return plat::FileDialog(window, request, path);
}

void LoadKeyMap(plat::Window* window)
{
    std::string path;
    if (!AskKeyMapPath(window, plat::FileDialogKind::Open, "Open Configuration", path)) {
        return;
    }
    // A name without extension is taken as a key map.
    const size_t base = path.find_last_of("\\/");
    if (path.find('.', base == std::string::npos ? 0 : base + 1) == std::string::npos) {
        path += ".key";
    }
    if (ReadKeyConfig(path.c_str()) == 0) {
        ShowErrorBox("Error: file not loaded properly");
    }
}

bool EndsWithKey(const std::string& name)
{
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".key";
}

void SaveKeyMap(plat::Window* window)
{
    std::string path;
    if (!AskKeyMapPath(window, plat::FileDialogKind::Save, "Save Configuration", path)) {
        return;
    }
    if (!EndsWithKey(path)) {
        path += ".key";
    }
    WriteKeyConfig(path.c_str());
}

void ActBackToGame(plat::Window* w, int32_t);

void StartFromLauncher(plat::Window* window)
{
    // In the launcher of a running game, start only brings the game back (as action 951 does: the
    // launcher shown from the game would otherwise keep it suspended).
    if (g_Shell.driverInitialised.load() != 0 && g_Shell.shownFromGame.load() != 0) {
        ActBackToGame(window, 951);
        return;
    }
    StoreLauncherRequest(MSG_BACK_TO_GAME);
    plat::PostMessage(window, MSG_START_GAME, 0, 0);
}

void ChooseDriver(plat::Window* window, int32_t index)
{
    if (index < 0 || index >= g_RenderDriverCount) {
        return;
    }
    g_RenderDriver = index;
    SetLauncherMenuChecks();
    UpdateLauncherTitle();
    ConfigStoreSetKey("Brellan\\Ulmar");
    ConfigStoreSetValue("Driver", g_RenderDrivers[index].driverName);
    if (g_RenderDrivers[index].showDialogFirst != 0) {
        RenderDriverSettingsDialog(window, 1);
    }
}

// ---- Menu commands (menu resource 113 and the driver items) -------------------------------------
using CommandHandler = void (*)(plat::Window* window, int32_t command);

struct CommandRow {
    int32_t command;
    CommandHandler handler;
};

void CmdLoadConfiguration(plat::Window* w, int32_t) { LoadKeyMap(w); }
void CmdSaveConfiguration(plat::Window* w, int32_t) { SaveKeyMap(w); }

void CmdStart(plat::Window* w, int32_t)
{
    CommitJoystickDefinition(0);
    Repaint(w);
    StartFromLauncher(w);
}

void CmdExit(plat::Window* w, int32_t) { AskToExit(w); }

void CmdSetupDialog(plat::Window* w, int32_t command)
{
    const int32_t dialog = command == 40004 ? DIALOG_KEYBOARD
                           : command == 40005 ? DIALOG_CONTROLLER_SETUP
                                              : DIALOG_MOUSE_OWNER;
    RunSetupDialog(w, dialog);
}

void CmdToggleSystemKeys(plat::Window*, int32_t)
{
    if (SystemKeysEnabled() == 0) {
        SetSystemKeysEnabled(1);
        UnlockSystemKeys();
    } else {
        SetSystemKeysEnabled(0);
        LockSystemKeys();
    }
    SetLauncherMenuChecks();
}

void CmdStereo(plat::Window*, int32_t command)
{
    g_CommandLine.stereo = command == MENU_CMD_STEREO ? 1 : 0;
    SetLauncherMenuChecks();
}

void CmdRate(plat::Window*, int32_t command)
{
    g_CommandLine.outputRate = command == MENU_CMD_11KHZ ? 11025 : 22050;
    SetLauncherMenuChecks();
}
void CmdDriverDialog(plat::Window* w, int32_t) { RenderDriverSettingsDialog(w, 0); }
// The help file has no reader on this host.
void CmdHelp(plat::Window*, int32_t) {}

constexpr CommandRow COMMANDS[] = {
    {40007, CmdLoadConfiguration}, {40013, CmdSaveConfiguration}, {40012, CmdStart},
    {40010, CmdExit},              {40004, CmdSetupDialog},       {40005, CmdSetupDialog},
    {40006, CmdSetupDialog},       {40027, CmdToggleSystemKeys},  {40018, CmdStereo},
    {40014, CmdStereo},            {40020, CmdRate},              {40021, CmdRate},
    {40024, CmdDriverDialog},      {40017, CmdHelp},
};

constexpr int32_t DRIVER_MENU_FIRST = 20000;

void RunCommand(plat::Window* window, int32_t command)
{
    if (command >= DRIVER_MENU_FIRST && command < DRIVER_MENU_FIRST + GFXDLL_MAX_DRIVERS) {
        ChooseDriver(window, command - DRIVER_MENU_FIRST);
        return;
    }
    for (const CommandRow& row : COMMANDS) {
        if (row.command == command) {
            row.handler(window, command);
            return;
        }
    }
}

// ---- Menu actions (0x8006) ----------------------------------------------------------------------
using ActionHandler = void (*)(plat::Window* window, int32_t action);

struct ActionRow {
    int32_t action;
    ActionHandler handler;
};

void ActStartSingle(plat::Window* w, int32_t)
{
    LockKeysUnlessAllowed();
    StartFromLauncher(w);
    MenuInputOff(g_LauncherMenu);
    LoadConsoleVariables();
    ShellRunCommandFileOnce();
}

void ActJoinPage(plat::Window* w, int32_t action)
{
    if (plat::dynlib::FindFiles(plat::ResolvePath("data"), "*.lsm").empty()) {
        ShowErrorBox("There are no Multi-player Level Set (.lsm) files installed.\n"
                     "Multi-player options are not available.\n\n"
                     "You should re-install Ulmar 2 with Multi-player options enabled.");
        return;
    }
    const bool lan = action == 720;
    MenuGotoPage(w, g_LauncherMenu, lan ? "LANJOINHOST" : "INTERNETJOINHOST");
    g_Shell.netLan = lan ? 1 : 0;
}

void ActExit(plat::Window* w, int32_t) { AskToExit(w); }
// The launcher's help file, shown by the help viewer.
void ActHelp(plat::Window* w, int32_t) { plat::ShowHelpFile(w, HELP_FILE); }

void ActJoin(plat::Window* w, int32_t action)
{
    const int32_t lanPage = action >= 1255 ? 1 : 0;
    if (action == 865 || action == 1265) {
        g_Shell.joinSpectator = 1;
    }
    if (CheckPlayerName(w, lanPage) != 0 && JoinRequestPermission(w, lanPage) != 0) {
        plat::PostMessage(w, MSG_START_GAME, 0, 0);
        MenuInputOff(g_LauncherMenu);
        TakeJoinedLevelSet(JoinedLevelSetName());
    }
}

void ActSetupDialog(plat::Window* w, int32_t action)
{
    constexpr int32_t DIALOGS[] = {DIALOG_KEYBOARD, DIALOG_SETUP_JOYSTICK, DIALOG_MOUSE_SETUP,
                                   DIALOG_AUDIO, DIALOG_VIDEO};
    RunSetupDialog(w, DIALOGS[(action - 900) / 10]);
}

void ActBackToGame(plat::Window* w, int32_t)
{
    // With no suspended game to go back to (before the first start, or after the game stopped),
    // the launcher stays as it is: turning its menu's input off here would leave the player a
    // launcher that no longer answers any click or key.
    if (g_Shell.driverInitialised.load() == 0 || g_Shell.gameSuspended.load() == 0) {
        return;
    }
    plat::SetCursor(plat::CursorShape::Wait);
    MenuInputOff(g_LauncherMenu);
    SetStatus(w, " ");
    RepaintStatusStrip();
    g_Shell.shownFromGame.store(0);
    plat::ThreadSetPriority(nullptr, plat::ThreadPriority::BelowNormal);
    g_Shell.mainPriorityLowered.store(1);
    ClearAllControllers();
    BackToGame(w);
}

void ActLoadKeyMap(plat::Window* w, int32_t) { LoadKeyMap(w); }
void ActSaveKeyMap(plat::Window* w, int32_t) { SaveKeyMap(w); }
// Host a Game first (it reads the LAN choice); hosting starts only after its OK: this machine
// hosts, with its own configuration file, and the join buttons then skip the permission request.
void ActHost(plat::Window* w, int32_t action)
{
    const int32_t lan = action == 1100 ? 1 : 0;
    g_NetIsLan = lan;
    if (RunSetupDialog(w, DIALOG_HOST_GAME) == 1) {
        HostFromLauncher(w, lan);
    }
}

void ActGameListing(plat::Window* w, int32_t action)
{
    g_NetHosting = 0;
    if (LaunchGameListing(w, action == 1110 ? 1 : 0) != 0) {
        TakeJoinedLevelSet(JoinedLevelSetName());
    }
}

void ActJoinByAddress(plat::Window* w, int32_t)
{
    if (RunSetupDialog(w, DIALOG_IP_ADDRESS) == 0) {
        return;
    }
    const std::string address = ReadSettingString("Player", "IPAddress", "(none)");
    const int32_t port = ReadSettingInt("Player", "Port", 12888);
    if (std::FILE* file = std::fopen(plat::ResolvePath(CONNECT_CONFIG_FILE).c_str(), "w")) {
        std::fprintf(file, "connect %s:%d\n", address.c_str(), port);
        std::fclose(file);
    }
    g_NetHosting = 0;
    if (JoinGetServerConfiguration(w, 0) == 0) {
        ShowErrorBox("Unable to contact the GameManager.\nMake sure there is a game running at the "
                     "IP address and port you specified.");
        return;
    }
    TakeJoinedLevelSet(JoinedLevelSetName());
}

constexpr ActionRow ACTIONS[] = {
    {700, ActStartSingle},   {710, ActJoinPage},      {720, ActJoinPage},
    {730, ActExit},          {750, ActHelp},          {855, ActJoin},
    {860, ActJoin},          {865, ActJoin},          {1255, ActJoin},
    {1260, ActJoin},         {1265, ActJoin},         {900, ActSetupDialog},
    {910, ActSetupDialog},   {920, ActSetupDialog},   {930, ActSetupDialog},
    {940, ActSetupDialog},   {951, ActBackToGame},    {990, ActLoadKeyMap},
    {995, ActSaveKeyMap},    {1000, ActHost},         {1100, ActHost},
    {1010, ActGameListing},  {1110, ActGameListing},  {1020, ActJoinByAddress},
};

// ---- Window messages ----------------------------------------------------------------------------
using MessageHandler = intptr_t (*)(plat::Window* window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);

struct MessageRow {
    uint32_t message;
    MessageHandler handler;
};

intptr_t OnCreate(plat::Window*, uint32_t, uintptr_t, intptr_t)
{
    // The launcher font: "verdana", height 12, normal weight.
    g_Shell.launcherFontMade = 1;
    return 0;
}

intptr_t OnDestroy(plat::Window*, uint32_t, uintptr_t, intptr_t)
{
    g_Shell.gameRunning.store(0);
    if (g_Shell.stopping == 0) {
        plat::PostQuitMessage(0);
    }
    return 0;
}

intptr_t OnMoveOrSize(plat::Window* window, uint32_t, uintptr_t, intptr_t)
{
    s_ClientRect = plat::ClientRect(window);
    return 0;
}

// A focus change stands for any focus change not yet handled: the focus lost and found again
// before the game loop looks must leave the game running, not suspended with its return dropped.
void StoreFocusRequest(uint32_t request)
{
    uint32_t pending = g_LauncherRequest.load();
    if ((pending == MSG_FOCUS_LOST || pending == MSG_BACK_TO_GAME) && pending != request) {
        g_LauncherRequest.compare_exchange_strong(pending, 0);
    }
    StoreLauncherRequest(request);
}

intptr_t OnActivate(plat::Window*, uint32_t, uintptr_t wParam, intptr_t)
{
    if (g_Shell.driverInitialised.load() == 0) {
        return 0;
    }
    LockKeysUnlessAllowed();
    ClearAllControllers();
    const bool active = (wParam & 0xFFFF) != plat::WA_INACTIVE;
    plat::DebugOutput(active ? "Became Active\n" : "Became Inactive\n");
    if (!active) {
        StoreFocusRequest(MSG_FOCUS_LOST);
    }
    return 0;
}

intptr_t OnSetFocus(plat::Window*, uint32_t, uintptr_t, intptr_t)
{
    plat::DebugOutput("Gained Focus\n");
    StoreFocusRequest(MSG_BACK_TO_GAME);
    return 0;
}

intptr_t OnKillFocus(plat::Window*, uint32_t, uintptr_t, intptr_t)
{
    UnlockSystemKeys();
    plat::DebugOutput("Lost Focus\n");
    StoreFocusRequest(MSG_FOCUS_LOST);
    return 0;
}

// A picture stretched over the whole client area.
void PaintPicture(plat::Window* window, const plat::Surface& picture)
{
    plat::Surface* surface = plat::WindowSurface(window);
    if (surface == nullptr) {
        return;
    }
    plat::DrawContext dc = plat::ContextFor(*surface);
    plat::StretchBlit(dc, 0, 0, surface->width, surface->height, picture, 0, 0, picture.width, picture.height,
                      plat::RasterOp::Copy);
}

intptr_t OnPaint(plat::Window* window, uint32_t, uintptr_t, intptr_t)
{
    if (g_Shell.splashShown != 0) {
        DibRecord splash;
        if (LoadResourceBitmap(std::to_string(SPLASH_BITMAP_RESOURCE), splash, 1) != 0) {
            PaintPicture(window, *splash.image);
        }
    } else if (g_Shell.demoPictureShown != 0) {
        plat::Surface picture;
        if (plat::LoadBmpFile(plat::ResolvePath(DEMO_PICTURE_PATH), picture)) {
            PaintPicture(window, picture);
        }
    }
    DrawStatusLine();
    return 0;
}

intptr_t OnSetCursor(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (g_Shell.cursorShown.load() == 0) {
        plat::SetCursor(plat::CursorShape::None);
        return 1;
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}

intptr_t OnKeyDown(plat::Window*, uint32_t, uintptr_t wParam, intptr_t)
{
    if (wParam == VK_F12 && g_CommandLine.screenGrabKey != 0) {
        g_Shell.screenGrabRequested.store(1);
    }
    // In a network game F1 asks for the score board, F2 shows the player list, F3 pages it.
    if (wParam >= VK_F1 && wParam <= VK_F3) {
        NetScoreBoardKey(static_cast<int32_t>(wParam - VK_F1) + 1);
    }
    return 0;
}

intptr_t OnCommand(plat::Window* window, uint32_t, uintptr_t wParam, intptr_t)
{
    RunCommand(window, static_cast<int32_t>(wParam & 0xFFFF));
    return 0;
}

intptr_t OnSysCommand(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    plat::DebugOutput("WM_SysCommand\n");
    if ((wParam & 0xFFF0) == plat::SC_CLOSE) {
        plat::PostMessage(window, plat::WM_QUIT, 0, 0);
        return 0;
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}

// The window's close box: the launcher shown from the game gives the game back (as its "back to
// the game" action does); before the game it quits as the system menu's Close does.
intptr_t OnClose(plat::Window* window, uint32_t, uintptr_t, intptr_t)
{
    if (g_Shell.shownFromGame.load() != 0) {
        ActBackToGame(window, 951);
        return 0;
    }
    plat::PostMessage(window, plat::WM_QUIT, 0, 0);
    return 0;
}

// The periodic mouse nudge against the screen saver has no screen saver to keep away here.
intptr_t OnTimer(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

intptr_t OnMenuSelect(plat::Window* window, uint32_t, uintptr_t, intptr_t)
{
    if (plat::FocusWindow() != window) {
        plat::SetFocus(window);
    }
    return 0;
}

// The notification's code is not needed: the device's status says what happened.
intptr_t OnCdNotify(plat::Window*, uint32_t, uintptr_t, intptr_t)
{
    CdNotify();
    return 0;
}

intptr_t OnSoundTick(plat::Window*, uint32_t, uintptr_t, intptr_t)
{
    SoundUpdate();
    return 0;
}

intptr_t OnMenuAction(plat::Window* window, uint32_t, uintptr_t wParam, intptr_t)
{
    const int32_t action = static_cast<int32_t>(wParam);
    for (const ActionRow& row : ACTIONS) {
        if (row.action == action) {
            row.handler(window, action);
            break;
        }
    }
    return 0;
}

intptr_t OnShowLauncher(plat::Window* window, uint32_t message, uintptr_t, intptr_t)
{
    ShowLauncherFromGame(window, message == MSG_RETURN_TO_CONTROLLERS);
    return 0;
}

constexpr MessageRow MESSAGES[] = {
    {plat::WM_CREATE, OnCreate},
    {plat::WM_DESTROY, OnDestroy},
    {plat::WM_MOVE, OnMoveOrSize},
    {plat::WM_SIZE, OnMoveOrSize},
    {plat::WM_ACTIVATE, OnActivate},
    {plat::WM_SETFOCUS, OnSetFocus},
    {plat::WM_KILLFOCUS, OnKillFocus},
    {plat::WM_PAINT, OnPaint},
    {plat::WM_SETCURSOR, OnSetCursor},
    {plat::WM_KEYDOWN, OnKeyDown},
    {plat::WM_COMMAND, OnCommand},
    {plat::WM_SYSCOMMAND, OnSysCommand},
    {plat::WM_CLOSE, OnClose},
    {plat::WM_TIMER, OnTimer},
    {plat::WM_MENUSELECT, OnMenuSelect},
    {plat::MM_MCINOTIFY, OnCdNotify},
    {plat::WM_APP, OnSoundTick},
    {MSG_MENU_ACTION, OnMenuAction},
    {MSG_RETURN_TO_CONTROLLERS, OnShowLauncher},
    {MSG_RETURN_TO_LAUNCHER, OnShowLauncher},
};

// Hands the screen and the mouse back to the desktop and shows the launcher window as asked;
// a suspended game comes back at a later MSG_BACK_TO_GAME.
void LeaveGameForDesktop(plat::Window* window, int32_t suspended, plat::ShowCommand show)
{
    ShellShowWindowsDisplay(1);
    MouseUnacquire();
    g_Shell.cursorShown.store(1);
    plat::SetCursor(plat::CursorShape::Arrow);
    g_Shell.gameRunning.store(0);
    g_Shell.gameSuspended.store(suspended);
    g_GameScreenActive.store(0);
    plat::ShowWindow(window, show);
    if (show == plat::ShowCommand::Restore) {
        plat::dev::DesktopViewShow(window, true);
    }
}

} // namespace

intptr_t LauncherWndProc(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The pages stand aside while the start-up or the demo picture is shown.
    if (g_Shell.splashShown == 0 && g_Shell.demoPictureShown == 0) {
        const intptr_t hooked = MenuMessageHook(window, nullptr, 0, message, wParam, lParam, g_LauncherMenu,
                                                MSG_MENU_ACTION, g_LauncherFonts);
        if (hooked != 0) {
            return hooked;
        }
    }
    for (const MessageRow& row : MESSAGES) {
        if (row.message == message) {
            return row.handler(window, message, wParam, lParam);
        }
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}

void HandleLauncherRequest()
{
    const uint32_t request = g_LauncherRequest.exchange(0);
    plat::Window* window = g_LauncherWindow;
    const bool driverUp = g_Shell.driverInitialised.load() != 0;
    const bool running = g_Shell.gameRunning.load() != 0;
    if (request == MSG_FOCUS_LOST) {
        if (!driverUp || !running || g_Shell.shownFromGame.load() != 0) {
            return;
        }
        LeaveGameForDesktop(window, 1, plat::ShowCommand::Minimise);
    } else if (request == MSG_SHOW_LAUNCHER) {
        if (!driverUp || !running) {
            return;
        }
        LeaveGameForDesktop(window, 0, plat::ShowCommand::Restore);
    } else if (request == MSG_BACK_TO_GAME) {
        if (!driverUp || g_Shell.gameSuspended.load() == 0 || g_Shell.shownFromGame.load() != 0) {
            return;
        }
        BackToGame(window);
    }
}

// ---- Status line --------------------------------------------------------------------------------
void SetStatusLine(const char* text)
{
    std::snprintf(s_StatusLine, sizeof s_StatusLine, "%s", text ? text : "");
}

const char* StatusLineText() { return s_StatusLine; }

int32_t DrawStatusLine()
{
    const plat::Rect client = g_LauncherWindow != nullptr ? plat::ClientRect(g_LauncherWindow) : plat::Rect{};
    const int32_t y = client.bottom - 2 - LAUNCHER_FONT_HEIGHT;
    s_StatusDrawCount += 1;
    plat::Surface* surface = g_LauncherWindow != nullptr ? plat::WindowSurface(g_LauncherWindow) : nullptr;
    if (surface != nullptr) {
        plat::DrawContext dc = plat::ContextFor(*surface);
        dc.backMode = plat::TRANSPARENT;
        dc.textColour = plat::Rgb(255, 255, 0);
        dc.font = plat::CreateFont("verdana", LAUNCHER_FONT_HEIGHT);
        plat::TextOut(dc, 30, y, s_StatusLine);
    }
    return y;
}

void SetLauncherMenuChecks()
{
    plat::Menu* menu = g_LauncherMenuBar;
    if (menu == nullptr) {
        return;
    }
    auto mark = [menu](int32_t id, bool on) { plat::CheckMenuItem(menu, id, on ? plat::MF_CHECKED : plat::MF_UNCHECKED); };
    mark(MENU_CMD_STEREO, g_CommandLine.stereo != 0);
    mark(MENU_CMD_MONO, g_CommandLine.stereo == 0);
    mark(MENU_CMD_11KHZ, g_CommandLine.outputRate == 11025);
    mark(MENU_CMD_22KHZ, g_CommandLine.outputRate != 11025);
    mark(MENU_CMD_SYSTEM_KEYS, SystemKeysEnabled() != 0);
    for (int32_t i = 0; i < g_RenderDriverCount && i < GFXDLL_MAX_DRIVERS; ++i) {
        mark(MENU_CMD_DRIVER_FIRST + i, i == g_RenderDriver);
    }
}

int32_t StatusLineDrawCount() { return s_StatusDrawCount; }

void RepaintStatusStrip()
{
    plat::Window* window = g_LauncherWindow;
    if (window == nullptr) {
        return;
    }
    plat::Rect strip = plat::ClientRect(window);
    strip.top = strip.bottom * 93 / 100;
    plat::InvalidateRect(window, &strip);
    plat::UpdateWindow(window);
}

// ---- System keys and the sound timer ------------------------------------------------------------
// The desktop's system keys are the game window's while it has the focus; a window on this host
// can take only what the desktop lets it grab (Ctrl-Alt-Del and the like stay the system's).
void LockSystemKeys()
{
    if (g_Shell.systemKeysLocked.exchange(1) == 0) {
        plat::dev::DesktopHoldSystemKeys(true);
    }
}

void UnlockSystemKeys()
{
    g_Shell.systemKeysLocked.store(0);
    plat::dev::DesktopHoldSystemKeys(false);
}

void SoundTimerTick(void* arg)
{
    plat::Window* window = static_cast<plat::Window*>(arg);
    // Only while the channels exist and sound is on.
    if (window == nullptr || g_ChannelsCreated.load() == 0 || g_SoundOn.load() == 0) {
        return;
    }
    if (!plat::IsMessageWaiting(window, plat::WM_APP)) {
        plat::PostMessage(window, plat::WM_APP, 0, 0);
    }
}
