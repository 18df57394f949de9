// main.cpp -- the program's entry: hands control to the start-up shell.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/audio.h"
#include "base/requests.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "gameserver/gameserver.h"
#include "input/input.h"
#include "multiplayer/gamemanager.h"
#include "multiplayer/multiplayer.h"
#include "net/net.h"
#include "platform/devices/desktop.h"
#include "platform/devices/desktopview.h"
#include "platform/devices/devices.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/sound.h"
#include "platform/ui/uiscript.h"
#include "platform/ui/window.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "shell/crash.h"
#include "shell/shell.h"

namespace {

// The hosted game's player limit (MaxPlayers of its configuration, the host counted) holds for
// every way in, a join by the server's own port too, not only the Game Manager's requests.
int32_t HostedPlayerLimit()
{
    return GameManagerRunning() ? std::clamp<int32_t>(g_GameManagerConfig.MaxPlayers, 1, GS_GAME_PLAYERS)
                                : GS_GAME_PLAYERS;
}

// ULMAR2_FRAMES=N: a headless run ends after N frames handed to the render driver. False, said,
// when N is no whole number from 1 to a billion: a run meant to end must not run for ever.
constexpr long MAX_FRAME_LIMIT = 1000000000L;

bool ReadFrameLimit()
{
    const char* text = std::getenv("ULMAR2_FRAMES");
    if (text == nullptr || *text == '\0') {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long frames = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || frames < 1 || frames > MAX_FRAME_LIMIT) {
        std::fprintf(stderr, "ULMAR2_FRAMES: \"%s\" is not a frame count (a whole number from 1 to %ld)\n",
                     text, MAX_FRAME_LIMIT);
        return false;
    }
    SetFrameQuitLimit(static_cast<int32_t>(frames));
    return true;
}

// A network game keeps its frames at real time, headless too; ULMAR2_NET_PACE=0 lets a headless
// network run go as fast as the machine allows.
void ReadNetworkPacing()
{
    const char* text = std::getenv("ULMAR2_NET_PACE");
    SetNetworkFramePacing(text != nullptr && std::strcmp(text, "0") == 0 ? 0 : 1);
}

// ULMAR2_UI_SCRIPT=file: a UI script played on the main thread whenever it is idle; pictures go
// to ULMAR2_UI_OUT (default: the working folder). False when the script cannot be used.
bool ReadUiScript()
{
    const char* path = std::getenv("ULMAR2_UI_SCRIPT");
    if (path == nullptr || *path == '\0') {
        return true;
    }
    const char* out = std::getenv("ULMAR2_UI_OUT");
    std::string error;
    if (!plat::UiScriptStartFile(path, out != nullptr && *out != '\0' ? out : ".", &error)) {
        std::fprintf(stderr, "ULMAR2_UI_SCRIPT: %s\n", error.c_str());
        return false;
    }
    return true;
}

// ULMAR2_PAD_SCRIPT=file: the devices and pads follow the script, clocked by the frames.
void ReadPadScript()
{
    const char* path = std::getenv("ULMAR2_PAD_SCRIPT");
    if (path != nullptr && *path != '\0') {
        InputScriptLoad(path);
    }
}

// A headless run ends with its mode log, so runs can be compared.
void PrintModeLog()
{
    std::string line = "Mode log:";
    for (int32_t i = 0; i < ModeLogCount(); ++i) {
        const ModeLogEntry e = ModeLogAt(i);
        char entry[32];
        std::snprintf(entry, sizeof entry, " %d@%d", e.mode, e.pass);
        line += entry;
    }
    line += '\n';
    plat::DebugOutput(line);
}

// ULMAR2_SOUND_WAV=PATH: the run writes its sound to that WAV file, following the frame clock.
void ReadSoundOutput()
{
    const char* path = std::getenv("ULMAR2_SOUND_WAV");
    if (path != nullptr && *path != '\0') {
        SoundOutputToWav(path);
    }
}

// ULMAR2_INSTANCE=TEXT: the single-instance name gets this suffix, so that test runs of several
// work trees on one machine do not take one another for a second copy of the program.
void ReadInstanceSuffix()
{
    const char* suffix = std::getenv("ULMAR2_INSTANCE");
    if (suffix != nullptr && *suffix != '\0') {
        plat::SetSingleInstanceSuffix(suffix);
    }
}

// The desktop window's close button and focus reach the launcher window as its own would.
void OnDesktopEvent(plat::dev::DesktopEvent event)
{
    switch (event) {
    case plat::dev::DesktopEvent::Quit: RequestQuit(); break;
    case plat::dev::DesktopEvent::FocusLost:
        plat::PostMessage(g_LauncherWindow, plat::WM_ACTIVATE, plat::WA_INACTIVE, 0);
        break;
    case plat::dev::DesktopEvent::FocusGained:
        plat::PostMessage(g_LauncherWindow, plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
        plat::PostMessage(g_LauncherWindow, plat::WM_SETFOCUS, 0, 0);
        break;
    // Any thread may meet the loss: the quit goes to the main thread, as a quit signal's does.
    case plat::dev::DesktopEvent::DisplayLost:
        plat::DebugOutput("The display \"" + plat::dev::DesktopLostDisplayName() + "\" went away: quitting\n");
        RequestQuit();
        break;
    }
}

// A pad script's focus lines reach the launcher window as the desktop's focus changes do.
void OnScriptFocus(bool gained)
{
    OnDesktopEvent(gained ? plat::dev::DesktopEvent::FocusGained : plat::dev::DesktopEvent::FocusLost);
}

// The main thread's idle time on the desktop: a UI script first (it drives the launcher in tests),
// then the desktop's events and the launcher's view, so that focus changes, the close button and
// the launcher's input arrive however long the main thread waits for a message.
plat::IdleHook s_ScriptIdle = nullptr;

int64_t DesktopIdleWithScript()
{
    int64_t wanted = -1;
    if (s_ScriptIdle != nullptr) {
        wanted = s_ScriptIdle();
        if (wanted == 0) {
            return 0;
        }
    }
    const int64_t desktop = plat::dev::DesktopIdle();
    if (desktop < 0) {
        return wanted;
    }
    return wanted < 0 ? desktop : std::min(wanted, desktop);
}

// SIGINT, SIGTERM and SIGHUP (the terminal the program was started from closed): the first asks
// the program to quit as its own exit does (the shell's quit: settings saved, threads joined); a
// second one ends it at once. A thread of its own takes them, so nothing else is interrupted.
std::atomic<int32_t> s_QuitSignals{0};
int s_FirstSignal = 0;          // the watcher thread's own
uint64_t s_FirstSignalMs = 0;
constexpr uint64_t SIGNAL_REPEAT_MS = 200;

void WatchQuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // Blocked before any other thread starts, so every thread inherits it and only the watcher
    // takes them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) {
                continue;
            }
            // The same signal again at once is one request sent twice (a supervisor such as
            // timeout(1) signals the program and then its process group): not a second one.
            const uint64_t now = plat::TickMs();
            if (s_QuitSignals.load() > 0 && sig == s_FirstSignal && now - s_FirstSignalMs < SIGNAL_REPEAT_MS) {
                continue;
            }
            if (s_QuitSignals.fetch_add(1) > 0) {
                constexpr char text[] = "Second quit signal: ending at once\n";
                [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
                ::_exit(128 + sig);
            }
            s_FirstSignal = sig;
            s_FirstSignalMs = now;
            plat::DebugOutput(sig == SIGINT   ? "Interrupt: quitting\n"
                              : sig == SIGHUP ? "Hangup: quitting\n"
                                              : "Terminate request: quitting\n");
            // The quit goes to the main thread once it has its queue (it may still be starting).
            for (int i = 0; i < 3000 && g_MainThreadId.load() == 0; ++i) {
                ::usleep(10000);
            }
            RequestQuit();
        }
    }).detach();
}

// The display the desktop names (the X display, else the Wayland one); "" for none.
std::string DisplayName()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && *name != '\0') {
            return name;
        }
    }
    return "";
}

// ULMAR2_VIDEO=SDL plays on the desktop: the Video_SDL window, the machine's keyboard, mouse and
// joysticks, and its sound device. Unset, the desktop is used when a display is there; any other
// value (such as "headless") keeps the stand-ins. A display named that does not answer is said,
// and the stand-ins are kept. A sound file asked for keeps the sound there.
void ChooseDesktopOrHeadless()
{
    const char* video = std::getenv("ULMAR2_VIDEO");
    const bool asked = video != nullptr && std::strcmp(video, "SDL") == 0;
    if (!asked && video != nullptr && *video != '\0') {
        return;
    }
    const std::string display = DisplayName();
    if (display.empty()) {
        if (asked) {
            std::printf("No display: running headless\n");
            std::fflush(stdout);
        }
        return;
    }
    // The session's display is opened once here and kept to the end.
    if (!plat::dev::DesktopDisplayOpen()) {
        std::printf("The display \"%s\" does not answer: running headless\n", display.c_str());
        std::fflush(stdout);
        return;
    }
    if (!plat::dev::DesktopInputStart(OnDesktopEvent)) {
        std::printf("No display: running headless\n");
        std::fflush(stdout);
        return;
    }
    SetPreferredRenderDriver("Video_SDL");
    s_ScriptIdle = plat::ThreadIdleHook();
    plat::SetThreadIdleHook(DesktopIdleWithScript);
    const char* wav = std::getenv("ULMAR2_SOUND_WAV");
    if (wav == nullptr || *wav == '\0') {
        plat::SoundSetOutput(plat::SoundSinkKind::Live);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The command line is the arguments joined by single blanks: words are split at blanks only.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    if (CommandLineAsksForHelp(commandLine)) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    }
    // The sound, input and pad services read the game through the hooks it hands them, before
    // any thread of the program starts.
    HandDownServiceHooks();
    InstallCrashHandler();
    WatchQuitSignals();
    if (!ReadFrameLimit()) {
        return 2;
    }
    ReadNetworkPacing();
    if (!ReadUiScript()) {
        return 2;
    }
    plat::dev::SetFocusHandler(OnScriptFocus);
    ReadPadScript();
    // ULMAR2_KEY_TRACE=1: every key event the game reads is logged with its pass.
    if (const char* trace = std::getenv("ULMAR2_KEY_TRACE"); trace != nullptr && std::strcmp(trace, "1") == 0) {
        InputSetKeyTrace(1);
    }
    // ULMAR2_MODE_TRACE=1: each change of game mode is logged as it happens.
    if (const char* trace = std::getenv("ULMAR2_MODE_TRACE"); trace != nullptr && std::strcmp(trace, "1") == 0) {
        SetModeTrace(1);
    }
    // ULMAR2_NET_TRACE=file: in a network game, once a second, where each remote player is; at
    // once, every message-log line.
    if (const char* trace = std::getenv("ULMAR2_NET_TRACE"); trace != nullptr && *trace != '\0') {
        NetSetTraceFile(trace);
    }
    ReadSoundOutput();
    ReadInstanceSuffix();
    ChooseDesktopOrHeadless();
    // A hosting game runs the game server in process, through these entry points.
    rt_SetDefaultIntServer(GameServerIntegratedTable());
    GameServerIntegratedPlayerLimit(HostedPlayerLimit);
    GameServerIntegratedJoinGate(GameManagerAdmitJoin);
    int status = WinMainEntry(nullptr, commandLine.c_str(), 1);
    plat::dev::DesktopViewShow(nullptr, false);
    if (plat::ThreadIdleHook() == DesktopIdleWithScript) {
        plat::SetThreadIdleHook(nullptr);
    }
    plat::dev::DesktopInputStop();
    // A quit asked by a signal is the user's own quit, from the launcher as from the game; one
    // forced by the display going away is not.
    if (plat::dev::DesktopDisplayLost()) {
        status = plat::dev::DISPLAY_LOST_EXIT_CODE;
    } else if (s_QuitSignals.load() > 0 && QuitRequested() != 0) {
        status = 0;
    }
    if (std::getenv("ULMAR2_FRAMES") != nullptr) {
        PrintModeLog();
    }
    // The program's threads are joined and its settings saved; the display libraries' own
    // clean-up at exit would talk to the server that went away, so the process ends here.
    if (plat::dev::DesktopDisplayLost()) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}
