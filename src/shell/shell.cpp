// shell.cpp -- WinMain: the start-up steps, the launcher loop, the game start, the game message
// loop and the quit sequence of the main thread.
#include "shell/shell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/banks.h"
#include "base/console.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "game/gamethread.h"
#include "input/console.h"
#include "input/input.h"
#include "launcher/launcher.h"
#include "menus/menus.h"
#include "platform/devices/desktopview.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/draw.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "shell/crash.h"
#include "shell/errorbox.h"
#include "shell/shell_internal.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "text/text.h"
#include "world/worldstate.h"

ShellState g_Shell;
MenuSet* g_LauncherMenu = nullptr;
BitmapFont* g_LauncherFonts = nullptr;

namespace {

constexpr const char* FONT_FILE_PATH = "data\\fontbmp.bmf";
constexpr const char* DRIVER_STORE_KEY = "Brellan\\Ulmar";
constexpr const char* DRIVER_STORE_VALUE = "Driver";
constexpr size_t VIRTUAL_MEMORY_PROBE = 30000000;
constexpr long LEVEL_SET_TRAILER_BYTES = 46;
constexpr uint16_t LEVEL_SET_TRAILER_MARKER = 0xEAEA;
constexpr int32_t LEVEL_SET_TRAILER_TEXT = 21;

ShellDriverResolve s_DriverResolve = nullptr;
ShellLoopHook s_LoopHook = nullptr;
bool s_ClassRegistered = false;
bool s_InstanceClaimed = false;
bool s_GameThreadStarted = false;

// The trailer's two texts: unscrambled and kept, used by nothing else.
char s_TrailerText[2][LEVEL_SET_TRAILER_TEXT + 1] = {};

// ---- Trace ----------------------------------------------------------------------------------
constexpr int32_t TRACE_ENTRIES = 64;
const char* s_Trace[TRACE_ENTRIES] = {};
int32_t s_TraceCount = 0;   // entries written since the clear (the newest TRACE_ENTRIES kept)


void StatusSink(const char* line)
{
    SetStatusLine(line);
    RepaintStatusStrip();
}


const void* ChosenDriverData()
{
    if (g_RenderDriver < 0 || g_RenderDriver >= g_RenderDriverCount) {
        return nullptr;
    }
    const RenderDriverRecord& record = g_RenderDrivers[g_RenderDriver];
    return record.hasDriverData != 0 ? record.driverData : nullptr;
}

// ---- Start-up steps -------------------------------------------------------------------------

// Step 5: a failing commitment warns; No ends the program.
bool ProbeVirtualMemory()
{
    void* probe = std::malloc(VIRTUAL_MEMORY_PROBE);
    if (probe != nullptr) {
        std::free(probe);
        return true;
    }
    const plat::MbResult answer = plat::MessageBox(
        nullptr,
        "Low Virtual Memory Detected: ULMAR may not run.\nConsult README.TXT for more info.\n\n"
        "               Continue?",
        "Memory Warning", plat::MbButtons::YesNo, plat::MbIcon::Warning);
    return answer != plat::MbResult::No;
}

// Step 8: the level-set file must open; its trailer's texts are read when its marker is there.
bool ReadLevelSetTrailer()
{
    std::FILE* file = std::fopen(plat::ResolvePath(g_LevelSetPath).c_str(), "rb");
    if (file == nullptr) {
        char text[LEVEL_SET_PATH_SIZE + 128];
        std::snprintf(text, sizeof text,
                      "Can't find level set file \"%s\".\nYou may need to re-install Ulmar2.",
                      g_LevelSetPath);
        plat::MessageBox(nullptr, text, "Error", plat::MbButtons::Ok, plat::MbIcon::Warning);
        return false;
    }
    uint8_t trailer[LEVEL_SET_TRAILER_BYTES] = {};
    const bool whole = std::fseek(file, -LEVEL_SET_TRAILER_BYTES, SEEK_END) == 0 &&
                       std::fread(trailer, 1, sizeof trailer, file) == sizeof trailer;
    std::fclose(file);
    const uint16_t marker = static_cast<uint16_t>(trailer[0] | trailer[1] << 8);
    if (whole && marker == LEVEL_SET_TRAILER_MARKER) {
        for (int32_t field = 0; field < 2; ++field) {
            const uint8_t* stored = trailer + 4 + field * LEVEL_SET_TRAILER_TEXT;
            for (int32_t i = 0; i < LEVEL_SET_TRAILER_TEXT; ++i) {
                s_TrailerText[field][i] = static_cast<char>(stored[i] ^ (0x5A + i));
            }
            s_TrailerText[field][LEVEL_SET_TRAILER_TEXT] = '\0';
        }
    }
    return true;
}

bool RegisterLauncherClass()
{
    if (s_ClassRegistered) {
        return true;   // a second start-up in one process (tests) keeps the first registration
    }
    plat::WindowClass windowClass;
    windowClass.name = LAUNCHER_CLASS_NAME;
    windowClass.proc = LauncherWndProc;
    windowClass.iconResource = 110;
    windowClass.background = 0;
    s_ClassRegistered = plat::RegisterWindowClass(windowClass);
    return s_ClassRegistered;
}

// Step 14: false when no effects bank is there (its box has been shown); the program then ends.
bool SetUpSound(plat::Window* window)
{
    const std::string mode = ReadSettingLongStringIn(SettingsFilePath().c_str(), "Audio", "Mode", "stereo");
    if (mode == "stereo") {
        g_CommandLine.stereo = 1;
    } else if (mode == "mono") {
        g_CommandLine.stereo = 0;
    } else {
        // Any other text leaves the switch as the command line set it; it is said and replaced by
        // the word of that switch, so the file no longer keeps it.
        const char* used = g_CommandLine.stereo != 0 ? "stereo" : "mono";
        ReportSetting("Audio", "Mode", mode.c_str(), "is neither stereo nor mono", used);
        WriteSettingString("Audio", "Mode", used);
    }
    CreateSoundDevice(window);
    SetEffectsVolumeStep(EffectsVolumeStep(ReadSettingIntRange("Audio", "EffectsVolume", 248, 0, 255)));
    const uint32_t mask = SoundBankPresence(window);
    if (mask == 0) {
        return false;
    }
    const std::string stored = ReadSettingString("Audio", "SampleRate", "22khz");
    const SampleRateChoice choice = ChooseSampleRate(mask, stored.c_str(), g_CommandLine.outputRate);
    // The setting's own bank is missing: the player hears another one, and is told so.
    const SampleRateChoice wanted = ChooseSampleRate(SOUND_BANK_11C | SOUND_BANK_11K | SOUND_BANK_22C,
                                                     stored.c_str(), g_CommandLine.outputRate);
    if (std::strcmp(wanted.text, choice.text) != 0) {
        std::fprintf(stderr, "Sound: the bank of the sample rate \"%s\" is missing; \"%s\" is used instead\n",
                     wanted.text, choice.text);
    }
    WriteSettingString("Audio", "SampleRate", choice.text);
    MixerPrepare();
    return true;
}

// Step 12: menu 113, made in code, kept apart from the window (its marks are not seen).
void MakeLauncherMenu()
{
    plat::Menu* bar = plat::CreateMenu();
    plat::Menu* game = plat::CreateMenu();
    plat::AppendMenu(game, 0, MENU_CMD_START, "&Start");
    plat::AppendMenu(game, 0, MENU_CMD_LOAD, "&Load Configuration");
    plat::AppendMenu(game, 0, MENU_CMD_SAVE, "S&ave Configuration");
    plat::AppendMenu(game, 0, MENU_CMD_EXIT, "E&xit");
    plat::AppendMenu(bar, plat::MF_POPUP, 0, "&Game", game);
    plat::Menu* setup = plat::CreateMenu();
    plat::AppendMenu(setup, 0, MENU_CMD_KEYBOARD, "&Keyboard");
    plat::AppendMenu(setup, 0, MENU_CMD_JOYSTICK, "&Joystick/Pad");
    plat::AppendMenu(setup, 0, MENU_CMD_MOUSE, "&Mouse");
    plat::AppendMenu(setup, 0, MENU_CMD_SYSTEM_KEYS, "Enable Windows System Keys");
    plat::AppendMenu(setup, 0, MENU_CMD_STEREO, "&Stereo");
    plat::AppendMenu(setup, 0, MENU_CMD_MONO, "&Mono");
    plat::AppendMenu(setup, 0, MENU_CMD_11KHZ, "11KHz");
    plat::AppendMenu(setup, 0, MENU_CMD_22KHZ, "22KHz");
    plat::AppendMenu(setup, 0, MENU_CMD_DRIVER_SETTINGS, "&Driver Settings");
    plat::AppendMenu(bar, plat::MF_POPUP, 0, "&Setup", setup);
    plat::Menu* help = plat::CreateMenu();
    plat::AppendMenu(help, 0, MENU_CMD_HELP, "&Help");
    plat::AppendMenu(bar, plat::MF_POPUP, 0, "&Help", help);
    g_LauncherMenuBar = bar;
}

// After the driver choice: one item per driver (20000 + i), the chosen one checked; and the
// output marks as the command line and settings left them.
void FillLauncherMenu()
{
    plat::Menu* drivers = plat::CreateMenu();
    for (int32_t i = 0; i < g_RenderDriverCount && i < GFXDLL_MAX_DRIVERS; ++i) {
        plat::AppendMenu(drivers, i == g_RenderDriver ? plat::MF_CHECKED : 0, MENU_CMD_DRIVER_FIRST + i,
                         g_RenderDrivers[i].displayName);
    }
    plat::AppendMenu(g_LauncherMenuBar, plat::MF_POPUP, 0, "D&rivers", drivers);
    SetLauncherMenuChecks();
}

// Step 15: the launcher bitmap with its black pixels in the button face less 0x080808.
void LoadLauncherBitmap()
{
    if (LoadResourceBitmap(std::to_string(LAUNCHER_BITMAP_RESOURCE), g_LauncherBitmap, 1) == 0) {
        return;
    }
    const uint32_t face = plat::PixelOf(plat::GetSysColor(plat::COLOR_BTNFACE) - 0x080808u) & 0x00FFFFFF;
    for (uint32_t& pixel : g_LauncherBitmap.image->pixels) {
        if ((pixel & 0x00FFFFFF) == 0) {
            pixel = face;
        }
    }
}

// Step 21: a connect address on the command line goes to the join page first.
bool DirectConnect(plat::Window* window)
{
    for (const int32_t control : {835, 840, 850, 860}) {
        MenuEnableControl(window, g_LauncherMenu, control, 0);
    }
    MenuEnableControl(window, g_LauncherMenu, 855, 1);
    MenuGotoPage(window, g_LauncherMenu, "INTERNETSTARTGAME");
    SetStatusLine("Contacting GameManager...");
    MenuSetStatusText(window, g_LauncherMenu, StatusLineText(), 0);
    RepaintStatusStrip();
    if (JoinGetServerConfiguration(window, 0) == 0) {
        ShowErrorBox("Unable to contact the GameManager.\n");
        return false;
    }
    TakeJoinedLevelSet(JoinedLevelSetName());
    SetStatusLine(" ");
    return true;
}

// Step 24: the launcher loop ends the program.
int32_t LauncherShutdown()
{
    ShellTrace("ShutdownInput");
    ShutdownInput();
    ShellTrace("MixerRestore");
    MixerRestore();
    if (CdIsOpen() != 0) {
        ShellTrace("CdClose");
        CdClose();
    }
    ShellTrace("ReleaseSound");
    ReleaseSound();
    return 1;
}

// ---- The quit sequence ----------------------------------------------------------------------
// The game thread and the streaming threads are joined first, so nothing they use is released
// under them; a thread that does not end is reported and its driver, data and sound are kept.
int32_t QuitSequence()
{
    bool threadsEnded = true;
    g_GameScreenActive.store(0);
    ShellTrace("StopGameThread");
    if (s_GameThreadStarted) {
        if (StopGameThread(GAME_THREAD_JOIN_MS)) {
            s_GameThreadStarted = false;
            ShellTrace("StopStreaming");
            StopStreaming();
        } else {
            threadsEnded = false;
            plat::DebugOutput("QuitApp: the game thread did not end; its resources are kept\n");
        }
    } else {
        g_StopGameThread.store(1);
    }
    plat::DebugOutput("QuitApp\n");
    ShellTrace("QuitApp");
    ShellTrace("UnlockSystemKeys");
    UnlockSystemKeys();
    ShellTrace("SaveConsoleVariables");
    SaveConsoleVariables();
    if (CdIsOpen() != 0) {
        ShellTrace("CdClose");
        CdClose();
    }
    ShellTrace("MixerRestore");
    MixerRestore();
    ShellTrace("DeleteFont");
    g_Shell.launcherFontMade = 0;
    if (g_Shell.driverInitialised.load() != 0 && g_CommandLine.noShutdown == 0 && threadsEnded &&
        g_GfxDll.ShutdownDriver != nullptr) {
        ShellTrace("ShutdownDriver");
        g_GfxDll.ShutdownDriver();
    }
    ShellTrace("KillTimer");
    if (g_LauncherWindow != nullptr) {
        plat::KillTimer(g_LauncherWindow, LAUNCHER_TIMER_ID);
    }
    if (threadsEnded) {
        ShellTrace("CloseDataFile");
        CloseDataFile();
    }
    ShellTrace("NetClose");
    NetClose();
    if (g_CommandLine.soundOff == 0) {
        if (g_Shell.soundTimer != 0) {
            ShellTrace("StopSoundTimer");
            plat::StopPeriodicTimer(g_Shell.soundTimer);
            plat::TimerEndPeriod(g_Shell.soundTimerPeriod);
            g_Shell.soundTimer = 0;
        }
        if (threadsEnded) {
            ShellTrace("ReleaseSound");
            ReleaseSound();
        }
    }
    ShellTrace("ShutdownInput");
    ShutdownInput();
    if (threadsEnded) {
        ShellTrace("UnmapSoundBank");
        SoundBanksClose();
    }
    return 0;
}

// ---- The game start (step 23) ---------------------------------------------------------------
enum class StartResult { Running, Failed };

// Steps 5 and 8: 1 ready; else the program ends with exit code 1.
bool InitialiseDriverNow(plat::Window* window)
{
    int32_t word = 1;
    int32_t flag = 0;
    const int32_t result = InitializeRenderDriver(window, 640, 480, &word, &flag);
    if (result == 1) {
        return true;
    }
    if (result == 0) {
        ShowErrorBox("Driver Failed. Application Terminating.");
    }
    return false;
}

void StartSoundTimer()
{
    if (g_CommandLine.soundOff != 0 || g_CommandLine.soundThread == 0) {
        return;
    }
    uint32_t period = plat::TIMER_MIN_PERIOD_MS;
    period = std::max<uint32_t>(period, 1);
    period = std::min<uint32_t>(period, plat::TIMER_MAX_PERIOD_MS);
    plat::TimerBeginPeriod(period);
    g_Shell.soundTimerPeriod = period;
    const int32_t every = g_CommandLine.soundUpdateMs > 0 ? g_CommandLine.soundUpdateMs : 1;
    g_Shell.soundTimer = plat::StartPeriodicTimer(static_cast<uint32_t>(every), SoundTimerTick,
                                                  g_LauncherWindow);
}

bool BindDriver()
{
    if (s_DriverResolve != nullptr) {
        return BindRenderDriverOps(s_DriverResolve) == 1;
    }
    return BindRenderDriver() == 1;
}


StartResult StartGame(plat::Window* window)
{
    // The launcher steps back (no input, wait cursor) and the sound banks load at the chosen rate.
    plat::dev::DesktopViewShow(nullptr, false);
    SetStatusLine(" ");
    RepaintStatusStrip();
    MenuInputOff(g_LauncherMenu);
    MouseAcquire();
    plat::SetFocus(window);
    plat::SetActiveWindow(window);
    plat::SetCursor(plat::CursorShape::Wait);
    SampleCacheReset(0);
    const std::string rateText = ReadSettingString("Audio", "SampleRate", "22khz");
    int32_t rate = 22050;
    int32_t coded = 1;
    if (rateText == "11khz") {
        rate = 11025;
    } else if (rateText == "11khz Uncompressed") {
        rate = 11025;
        coded = 0;
    }
    if (SoundLoadBanks(window, rate, coded) == 0) {
        // The effects bank could not be opened; its loader has said so.
        return StartResult::Failed;
    }
    if (g_CommandLine.soundOff != 0) {
        g_SoundOn.store(0);   // the banks are loaded; nothing sounds
    }
    // The sound updates on a timer once the banks are in.
    StartSoundTimer();
    // The data image opens first: the driver's textures are read from it.
    if (OpenDataImage() != 0) {
        ShowErrorBox("Unable to find CARTDATA data file!\n\nApplication Terminating.");
        return StartResult::Failed;
    }
    // The render driver's routines.
    if (!BindDriver()) {
        ShowErrorBox("Unable to open graphics driver.\n\nApplication Terminating.");
        return StartResult::Failed;
    }
    // The driver says whether it is initialised before its textures (0) or after them.
    const int32_t caps = g_GfxDll.SetCapsBits(window, ChosenDriverData(), 1);
    if (caps == 0 && !InitialiseDriverNow(window)) {
        return StartResult::Failed;
    }
    // Detail, filter and mipmaps are set before the textures go to the driver.
    const int32_t detail =
        g_CommandLine.benchmark != 0 ? 0 : ReadSettingIntRange("System Variables", "DETAIL", 0, 0, 1);
    const int32_t filter = ReadSettingInt("System Variables", "FILTER", 2);
    const int32_t mipmap = ReadSettingBool("System Variables", "MIPMAP", 0);
    SetDriverStartVariables(detail, filter, mipmap);
    // The textures, read from the open data image.
    EnumerateTexturesToDriver(window);
    // A driver initialised after its textures.
    if (caps != 0 && !InitialiseDriverNow(window)) {
        return StartResult::Failed;
    }
    // The variables the initialised driver reports back.
    ReadDriverStartVariables();
    // With a frame-rate limit a driver without a display reports the limit's frame time (one less:
    // the frame loop counts a frame one longer than answered), so a headless run plays at the rate
    // asked for, 60 frames a second as well as 15; a driver with a display measures its frames.
    if (g_CommandLine.frameLimitOn != 0 && g_CommandLine.frameLimitMs > 1) {
        SetDriverVariable(DRIVER_VARIABLE_FRAME_MS, g_CommandLine.frameLimitMs - 1);
    }
    // The launcher's timer, the mouse, the system keys and a lower main-thread priority; the data
    // file opened for the textures closes before the image is mapped.
    plat::SetTimer(window, LAUNCHER_TIMER_ID, LAUNCHER_TIMER_MS);
    MouseAcquire();
    if (SystemKeysEnabled() == 0) {
        LockSystemKeys();
    }
    plat::ThreadSetPriority(nullptr, plat::ThreadPriority::BelowNormal);
    g_Shell.mainPriorityLowered.store(1);
    g_Shell.driverInitialised.store(1);
    CloseOpenedDataImage();
    // The level-set file is mapped when it opened; the fallback copy already is the image.
    // An image that maps but holds no readable level index (cut short, damaged) could only run
    // without a level: it is refused the same way, saying what is wrong.
    const bool mapped = MapDataImage() == 0;
    if (!mapped || !DataImageHoldsALevel()) {
        std::string text = "Can't load file ";
        text += g_LevelSetPath;
        if (mapped) {
            text += "\n\nIt holds no readable level index: the file is damaged or cut short.";
        }
        plat::MessageBox(nullptr, text, "Problem with Necessary File", plat::MbButtons::Ok,
                         plat::MbIcon::Warning);
        QuitSequence();
        return StartResult::Failed;
    }
    // The console variables and the command file change bindings the game thread polls, so
    // they are in place before it starts.
    g_Shell.firstStart.store(1);
    LoadConsoleVariables();
    ShellRunCommandFileOnce();
    if (!StartGameThread()) {
        plat::DebugOutput("The game thread could not be started\n");
        QuitSequence();
        return StartResult::Failed;
    }
    s_GameThreadStarted = true;
    g_Shell.gameRunning.store(1);
    g_LauncherRequest.store(0);
    return StartResult::Running;
}

// The game message loop: 0 after the quit sequence.
int32_t GameMessageLoop()
{
    plat::Message message;
    for (;;) {
        while (plat::PeekMessage(message, true)) {
            if (message.message == plat::WM_QUIT) {
                return QuitSequence();
            }
            plat::TranslateMessage(message);
            plat::DispatchMessage(message);
        }
        if (g_Shell.gameRunning.load() != 0 && g_Shell.screenGrabRequested.load() != 0) {
            RenderDriverDumpScreen();
            g_Shell.screenGrabRequested.store(0);
        }
        HandleLauncherRequest();
        // Wait for the next message and leave it queued for the take above.
        if (!plat::GetMessage(message)) {
            return QuitSequence();
        }
        plat::TranslateMessage(message);
        plat::DispatchMessage(message);
    }
}

// The launcher loop (step 22): true to start the game, false for step 24.
bool LauncherLoop()
{
    if (s_LoopHook != nullptr) {
        s_LoopHook(g_LauncherWindow);
    }
    plat::Message message;
    while (plat::GetMessage(message)) {
        if (message.message == MSG_EXIT_PROGRAM) {
            return false;
        }
        if (message.message == MSG_START_GAME) {
            return true;
        }
        plat::TranslateMessage(message);
        plat::DispatchMessage(message);
    }
    return false;
}

// Everything the start-up made that a later start-up in the same process would trip over.
void TearDownLauncher()
{
    g_Shell.stopping = 1;
    if (g_Shell.soundTimer != 0) {
        plat::StopPeriodicTimer(g_Shell.soundTimer);
        plat::TimerEndPeriod(g_Shell.soundTimerPeriod);
        g_Shell.soundTimer = 0;
    }
    plat::dev::DesktopViewShow(nullptr, false);
    if (g_LauncherWindow != nullptr) {
        plat::KillTimer(g_LauncherWindow, LAUNCHER_TIMER_ID);
        plat::DestroyWindow(g_LauncherWindow);
        g_LauncherWindow = nullptr;
    }
    plat::Message leftover;
    while (plat::PeekMessage(leftover, true)) {
    }
    if (!s_GameThreadStarted) {
        // What an early end of the start-up (or -NoSound's quit) left of sound; a game thread
        // that never ended keeps it.
        ReleaseSound();
        SoundBanksClose();
    }
    SetErrorBoxOwner(nullptr);
    SetSoundStatusSink(nullptr);
    FreeMenuSet(g_LauncherMenu);
    g_LauncherMenu = nullptr;
    SetJoinFlowMenu(nullptr);
    FreeFontFile(g_LauncherFonts);
    g_LauncherFonts = nullptr;
    plat::DestroyMenu(g_LauncherMenuBar);
    g_LauncherMenuBar = nullptr;
    FreeDib(g_LauncherBitmap);
    SetLauncherShellHooks(LauncherShellHooks{});
    if (s_InstanceClaimed) {
        plat::ReleaseSingleInstance(SINGLE_INSTANCE_NAME);
        s_InstanceClaimed = false;
    }
    g_MainThreadId.store(0);
}

struct LauncherTeardown {
    ~LauncherTeardown() { TearDownLauncher(); }
};

struct WinMainArgs {
    void* instance;
    const char* commandLine;
    int32_t showCommand;
    int32_t result;
};

void WinMainBody(void* context)
{
    WinMainArgs& args = *static_cast<WinMainArgs*>(context);
    args.result = WinMain(args.instance, args.commandLine, args.showCommand);
}

} // namespace

void ShellTrace(const char* step)
{
    s_Trace[s_TraceCount % TRACE_ENTRIES] = step;
    s_TraceCount += 1;
}

void ShellShowWindowsDisplay(int32_t show)
{
    if (g_GfxDll.ShowWindowsDisplay != nullptr) {
        g_GfxDll.ShowWindowsDisplay(show);
    }
}

void ShellRunCommandFileOnce()
{
    if (g_CommandLine.commandFile.empty()) {
        return;
    }
    const std::string out = g_CommandLine.commandOutFile;
    ExecuteCommandFile(g_CommandLine.commandFile.c_str(), out.empty() ? nullptr : out.c_str(), 1, 0);
    g_CommandLine.commandFile.clear();
    g_CommandLine.commandOutFile.clear();
}

// ---- Entry ----------------------------------------------------------------------------------
int32_t WinMainEntry(void* instance, const char* commandLine, int32_t showCommand)
{
    WinMainArgs args{instance, commandLine, showCommand, 1};
    RunWithCrashGuard("main thread", WinMainBody, &args);
    return args.result;
}

int32_t WinMain(void* instance, const char* commandLine, int32_t /*showCommand*/)
{
    // A fresh start: no flags, the default level set, this thread as the main one.
    ShellReset();
    ResetCommandLine();
    g_MainThreadId.store(plat::CurrentThreadId());
    SetDataImageErrorBox(ShowErrorBox);
    LauncherTeardown teardown;
    // One copy of the game at a time.
    const plat::InstanceClaim claim = plat::ClaimSingleInstance(SINGLE_INSTANCE_NAME);
    if (claim == plat::InstanceClaim::TooLong) {
        // No copy could ever hold such a name: not a second copy, a start that cannot go on.
        char text[256];
        std::snprintf(text, sizeof text,
                      "The ULMAR2_INSTANCE name is too long: it may be at most %zu characters "
                      "(the program's name for a running copy is a local socket name).\n",
                      plat::SINGLE_INSTANCE_NAME_MAX - std::strlen(SINGLE_INSTANCE_NAME));
        plat::DebugOutput(text);
        return 1;
    }
    if (claim == plat::InstanceClaim::Failed) {
        char text[256];
        std::snprintf(text, sizeof text, "The instance name cannot be claimed: %s\n",
                      std::strerror(errno));
        plat::DebugOutput(text);
        return 1;
    }
    if (claim == plat::InstanceClaim::Held) {
        plat::DebugOutput("App already running.\n");
        // This host has no window to bring forward: say how to run a second copy on purpose.
        plat::DebugOutput("To run another copy beside it, give that copy a name of its own: "
                          "ULMAR2_INSTANCE=<name> ulmar2 ...\n");
        return 0;
    }
    s_InstanceClaimed = true;
    // The emulated memory. (No code and data ranges are recorded: routine fields carry their own
    // tag.)
    ReserveConsoleMemory();
    // Enough virtual memory to run, or the player's word to go on without it.
    if (!ProbeVirtualMemory()) {
        return 1;
    }
    // The command line. (No system version check: this host has nothing to check.)
    ParseCommandLine(commandLine != nullptr ? commandLine : "");
    // The level-set file must exist before anything is shown.
    if (!ReadLevelSetTrailer()) {
        return 1;
    }
    // The launcher window's class.
    if (!RegisterLauncherClass()) {
        return 1;
    }
    // The launcher window is centred on a screen wide enough for it.
    int32_t x = 0;
    int32_t y = 0;
    if (plat::HEADLESS_SCREEN_WIDTH >= 641) {
        x = plat::HEADLESS_SCREEN_WIDTH / 2 - 320;
        y = plat::HEADLESS_SCREEN_HEIGHT / 2 - 230;
    }
    // The launcher's pages and fonts.
    g_LauncherMenu = LoadMenuFile(TextMenuFileName(), MENU_FILE_VERSION);
    SetJoinFlowMenu(g_LauncherMenu);
    g_LauncherFonts = g_LauncherMenu != nullptr ? LoadFontFile(FONT_FILE_PATH) : nullptr;
    if (g_LauncherMenu == nullptr || g_LauncherFonts == nullptr) {
        // A menu font that cannot be made has ended the start with its own box. The box names
        // the file that failed, the menu file or the font file, and what is wrong with it.
        if (!MenuFileFontFailed()) {
            const std::string text =
                "Unable to load menu file(s)\n" + MenuLoadProblem() + "\nExiting Ulmar2!";
            plat::MessageBox(nullptr, text, "Error", plat::MbButtons::Ok, plat::MbIcon::Warning);
        }
        return 1;
    }
    // The launcher window, showing the start-up picture while the rest loads.
    g_LauncherWindow = plat::CreateWindow(LAUNCHER_CLASS_NAME, LAUNCHER_TITLE, x, y,
                                          LAUNCHER_CLIENT_WIDTH, LAUNCHER_CLIENT_HEIGHT);
    if (g_LauncherWindow == nullptr) {
        return 1;
    }
    plat::Window* window = g_LauncherWindow;
    SetErrorBoxOwner(window);
    SetSoundStatusSink(StatusSink);
    SetLauncherShellHooks(LauncherShellHooks{UpdateLauncherTitle, LockSystemKeys, UnlockSystemKeys});
    g_Shell.splashShown = 1;
    plat::SetCursor(plat::CursorShape::Wait);
    plat::ShowWindow(window, plat::ShowCommand::Show);
    plat::InvalidateRect(window, nullptr);
    plat::UpdateWindow(window);
    MakeLauncherMenu();
    // A benchmark plays no CD audio.
    if (g_CommandLine.benchmark != 0) {
        CdClose();
    }
    // The sound device, volume and sample rate.
    if (!SetUpSound(window)) {
        return 1;
    }
    // The launcher's bitmap.
    LoadLauncherBitmap();
    // The render drivers: without one the game cannot run.
    if (FindRenderDrivers(window) == 0) {
        ShowErrorBox("No 3D-accelerated hardware cards\nor drivers found. Ulmar requires\n"
                     "3D hardware acceleration. Consult\nREADME.TXT. Returning to Windows.");
        return 1;
    }
    // The stored driver choice, and the launcher menu that lists the drivers.
    ChooseRenderDriverFromStore();
    FillLauncherMenu();
    // The title names a level set other than the default.
    UpdateLauncherTitle();
    // Input and the key map (written when there is none).
    InitInput(window, instance);
    if (ReadKeyConfig(KEY_CONFIG_DEFAULT_PATH) == 0) {
        if (plat::FileExists(plat::ResolvePath(KEY_CONFIG_DEFAULT_PATH))) {
            // An unreadable key map is reported and kept rather than overwritten.
            plat::DebugOutput("The key map data\\default.key cannot be read; it is kept\n");
        } else {
            WriteKeyConfig(KEY_CONFIG_DEFAULT_PATH);
        }
    }
    // The key map holds the system-key switch: its mark follows it.
    SetLauncherMenuChecks();
    plat::SetCursor(plat::CursorShape::Arrow);
    MouseUnacquire();
    // A connect address on the command line joins that game at once.
    if (g_CommandLine.directConnect != 0 && !DirectConnect(window)) {
        return LauncherShutdown();
    }
    // -Net -Server: this machine hosts the game of its own integrated.cfg.
    if (g_CommandLine.server != 0 && g_NetSessionOpen != 0 && g_CommandLine.directConnect == 0) {
        HostFromLauncher(window, g_NetIsLan);
    }
    // The start-up picture gives way to the pages
    g_Shell.splashShown = 0;
    plat::InvalidateRect(window, nullptr);
    if (g_CommandLine.skipLauncher == 0) {
        UpdateControlMenuItems(window);
        if (g_Shell.driverDialogPending != 0) {
            g_Shell.driverDialogPending = 0;
            RenderDriverSettingsDialog(window, 1);
        }
        // On the desktop the pages show in a window of their own until the game starts.
        plat::dev::DesktopViewShow(window, true);
        if (!LauncherLoop()) {
            return LauncherShutdown();
        }
    }
    // The game start, then the game's message loop.
    if (StartGame(window) != StartResult::Running) {
        return 1;
    }
    return GameMessageLoop();
}

void UpdateLauncherTitle()
{
    if (g_LauncherWindow == nullptr) {
        return;
    }
    const char* driver = "";
    if (g_RenderDriver >= 0 && g_RenderDriver < g_RenderDriverCount) {
        driver = g_RenderDrivers[g_RenderDriver].displayName;
    }
    char title[LAUNCHER_TITLE_SIZE];
    std::snprintf(title, sizeof title, "%s %s  (%s)", LAUNCHER_TITLE, LAUNCHER_VERSION, driver);
    if (std::strcmp(g_LevelSetPath, LEVEL_SET_DEFAULT_PATH) != 0) {
        const size_t pathLength = std::strlen(g_LevelSetPath);
        const size_t keep = pathLength < LAUNCHER_TITLE_CUT ? LAUNCHER_TITLE_CUT - pathLength : 0;
        if (std::strlen(title) > keep) {
            title[keep] = '\0';
        }
        std::string full = title;
        full += "    FILE: ";
        full += g_LevelSetPath;
        plat::SetWindowTitle(g_LauncherWindow, full);
        return;
    }
    plat::SetWindowTitle(g_LauncherWindow, title);
}

// ---- Rules ----------------------------------------------------------------------------------
SampleRateChoice ChooseSampleRate(uint32_t mask, const char* stored, int32_t outputRate)
{
    const bool has11c = (mask & SOUND_BANK_11C) != 0;
    const bool has11k = (mask & SOUND_BANK_11K) != 0;
    const bool has22c = (mask & SOUND_BANK_22C) != 0;
    if (mask == SOUND_BANK_11C) return {11025, 1, "11khz"};
    if (mask == SOUND_BANK_11K) return {11025, 0, "11khz Uncompressed"};
    if (mask == SOUND_BANK_22C) return {22050, 1, "22khz"};

    int32_t rate = outputRate;
    int32_t coded = 1;
    const std::string text = stored != nullptr ? stored : "";
    if (text == "22khz") {
        rate = 22050;
    } else if (text == "11khz") {
        rate = 11025;
    } else if (text == "11khz Uncompressed") {
        rate = 11025;
        coded = 0;
    }
    // The fallbacks apply one after the other.
    if (!has22c && rate == 22050 && coded != 0) {
        if (has11k) { rate = 11025; coded = 0; }
        if (has11c) { rate = 11025; coded = 1; }
    }
    if (!has11k && rate == 11025 && coded == 0) {
        if (has11c) coded = 1;
        if (has22c) { rate = 22050; coded = 1; }
    }
    if (rate != 11025) {
        return {rate, coded, "22khz"};
    }
    if (has11c || coded == 0) {
        return {rate, coded, coded != 0 ? "11khz" : "11khz Uncompressed"};
    }
    const char* written = "11khz";
    if (has11k) { coded = 0; written = "11khz Uncompressed"; }
    if (has22c) { rate = 22050; coded = 1; written = "22khz"; }
    return {rate, coded, written};
}

int32_t EffectsVolumeStep(int32_t value)
{
    const int32_t v = std::clamp(value, 0, 255);
    return v == 255 ? 16 : (v - 128) / 8;
}

int32_t ChooseRenderDriverFromStore()
{
    const int32_t count = std::clamp(g_RenderDriverCount, 0, GFXDLL_MAX_DRIVERS);
    std::stable_sort(g_RenderDrivers, g_RenderDrivers + count,
                     [](const RenderDriverRecord& a, const RenderDriverRecord& b) {
                         return a.sortKey > b.sortKey;
                     });
    const char* preferred = PreferredRenderDriver();
    for (int32_t i = 0; i < count && *preferred != '\0'; ++i) {
        if (std::strcmp(g_RenderDrivers[i].driverName, preferred) == 0) {
            g_RenderDriver = i;
            return i;
        }
    }
    ConfigStoreSetKey(DRIVER_STORE_KEY);
    char stored[GFXDLL_DRIVER_NAME_SIZE] = {};
    int32_t found = 0;
    uint32_t length = 0;
    ConfigStoreQueryValue(DRIVER_STORE_VALUE, &found, stored, sizeof stored, &length);
    if (found != 0 && length > 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (std::strcmp(g_RenderDrivers[i].driverName, stored) == 0) {
                g_RenderDriver = i;
                return i;
            }
        }
    }
    g_RenderDriver = 0;
    if (count > 0) {
        ConfigStoreSetValue(DRIVER_STORE_VALUE, g_RenderDrivers[0].driverName);
        g_Shell.driverDialogPending = g_RenderDrivers[0].showDialogFirst != 0 ? 1 : 0;
    }
    return 0;
}

bool HostFromLauncher(plat::Window* window, int32_t lan)
{
    g_NetHosting = 1;
    g_NetIsLan = lan;
    g_NetHostLanChoice = static_cast<uint8_t>(lan);
    if (JoinGetServerConfiguration(window, 1) == 0) {
        g_NetHosting = 0;
        return false;
    }
    TakeJoinedLevelSet(JoinedLevelSetName());
    return true;
}

bool TakeJoinedLevelSet(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    constexpr size_t SUFFIX = 4;   // ".lsm"
    if (length <= SUFFIX || std::strpbrk(name, "/\\:") != nullptr || std::strstr(name, "..") != nullptr) {
        return false;
    }
    const char* suffix = name + length - SUFFIX;
    if (!(std::tolower(suffix[1]) == 'l' && std::tolower(suffix[2]) == 's' &&
          std::tolower(suffix[3]) == 'm' && suffix[0] == '.')) {
        return false;
    }
    std::string path = "data/";
    path += name;
    return SetLevelSetPath(path);
}

// ---- Test hooks -----------------------------------------------------------------------------
void SetShellDriverResolve(ShellDriverResolve resolve) { s_DriverResolve = resolve; }
void SetLauncherLoopHook(ShellLoopHook hook) { s_LoopHook = hook; }

int32_t ShellTraceCount() { return std::min(s_TraceCount, TRACE_ENTRIES); }

const char* ShellTraceAt(int32_t i)
{
    const int32_t kept = ShellTraceCount();
    if (i < 0 || i >= kept) {
        return "";
    }
    const int32_t first = s_TraceCount - kept;
    return s_Trace[(first + i) % TRACE_ENTRIES];
}

void ShellTraceClear() { s_TraceCount = 0; }

void ShellReset()
{
    g_Shell.driverInitialised.store(0);
    g_Shell.gameRunning.store(0);
    g_Shell.gameSuspended.store(0);
    g_Shell.shownFromGame.store(0);
    g_Shell.cursorShown.store(1);
    g_Shell.screenGrabRequested.store(0);
    g_Shell.systemKeysLocked.store(0);
    g_Shell.firstStart.store(0);
    g_Shell.mainPriorityLowered.store(0);
    g_Shell.launcherFontMade = 0;
    g_Shell.driverDialogPending = 0;
    g_Shell.netLan = 0;
    g_Shell.joinSpectator = 0;
    g_Shell.commandFileRun = 0;
    g_Shell.soundTimer = 0;
    g_Shell.soundTimerPeriod = 0;
    g_Shell.stopping = 0;
    g_Shell.splashShown = 0;
    g_Shell.demoPictureShown = 0;
    g_LauncherRequest.store(0);
    SetStatusLine("");
}
