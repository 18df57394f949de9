// desktop_process_test.cpp -- the program on a desktop as a player meets it, under a virtual display
// of its own (Xvfb picks a free display number and says which): the focus goes to another window
// and back, keys tapped for 20 ms, the title menu's options and their "setup controls" opening the
// launcher over the game and its close box giving the game back, the launcher's own window with
// START, quit signals, the display going away under the program, the window on every start of a
// busy machine, and --help. Every wait is for a
// line of the program's output or a window, with a generous cap; a program that does not end is
// killed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datagen/launcher_files.h"
#include "support/child_process.h"
#include "support/sample_copy.h"
#include "window_close.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// Xvfb on the first free display number, which it writes to a pipe once it accepts clients. It
// never resets, unless asked to (`startsOver`): by default it starts over whenever its last client
// leaves, as a session's own display server does, dropping clients that connect meanwhile.
class VirtualDisplay {
public:
    explicit VirtualDisplay(bool startsOver = false)
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                     startsOver ? static_cast<char*>(nullptr) : "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (!number.empty() && number.find('\n') != std::string::npos) {
            name_ = ":" + number.substr(0, number.find('\n'));
        }
    }
    ~VirtualDisplay()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Up() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    // How many clients are connected now, read off the server's end of their connections (the
    // sockets the server accepted carry its socket's name) without connecting.
    size_t Clients() const
    {
        const std::string socket = "/tmp/.X11-unix/X" + name_.substr(1);
        std::ifstream table("/proc/net/unix");
        size_t clients = 0;
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, references, protocol, flags, type, state, inode, path;
            fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
            clients += state == "03" && (path == socket || path == "@" + socket);
        }
        return clients;
    }
    // The server dies at once (as a crash or a dropped connection ends it), taking its clients'
    // connections with it.
    void Kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// What the desktop libraries keep until the process ends is not the program's leak.
constexpr const char* DESKTOP_LEAKS = "leak:libdbus-1.so\nleak:libSDL2\nleak:libX11\nleak:libGLX\nleak:libGL\n"
                                      "leak:libLLVM\nleak:dri\nleak:swrast\nleak:libasan.so\n";

constexpr uint32_t END_WAIT_MS = 120000;
constexpr int32_t LINE_WAIT_S = 120;
constexpr int32_t WINDOW_WAIT_S = 120;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xlogo >/dev/null") !=
            0) {
            GTEST_SKIP() << "Xvfb, xdotool and xlogo are needed (scripts/deps.sh installs them)";
        }
        tree_ = fs::temp_directory_path() / ("ulmar-desktop-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = BuildFolder();
        ASSERT_TRUE(testsupport::CopyWrittenSampleTree(build, tree_));
        fs::copy_file(build / "src" / "app" / "ulmar2", tree_ / "ulmar2");
        fs::copy_file(build / "src" / "app" / "Video_SDL.so", tree_ / "Video_SDL.so");
        std::ofstream(tree_ / "desktop.supp") << DESKTOP_LEAKS;
        display_ = std::make_unique<VirtualDisplay>();
        ASSERT_TRUE(display_->Up()) << "Xvfb did not start";
    }
    void TearDown() override
    {
        if (pid_ > 0) FinishChild(pid_, 0);
        if (xlogo_ > 0) FinishChild(xlogo_, 0);
        display_.reset();
        fs::remove_all(tree_);
    }

    std::string X() const { return "DISPLAY=" + display_->Name() + " "; }

    void Start(const std::string& arguments)
    {
        const std::string env = "env " + X() + "ULMAR2_VIDEO=SDL SDL_AUDIODRIVER=dummy ULMAR2_KEY_TRACE=1 "
                                "ULMAR2_MODE_TRACE=1 ULMAR2_INSTANCE=-desktop-test-" + std::to_string(::getpid()) +
                                " LSAN_OPTIONS=suppressions=" + (tree_ / "desktop.supp").string() + " ";
        pid_ = StartChild(env + "./ulmar2 " + arguments, (tree_ / "output.txt").string(), tree_.string());
    }
    int End()
    {
        const int status = FinishChild(pid_, END_WAIT_MS);
        pid_ = -1;
        return status;
    }
    std::string Output() const { return ReadText(tree_ / "output.txt"); }
    // Whether the program has ended (it is left to End to collect).
    bool Ended() const
    {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }
    // Waits until the output holds the text at least n times.
    bool WaitCount(const std::string& text, size_t n)
    {
        for (int32_t i = 0; i < LINE_WAIT_S * 20; ++i) {
            if (Count(Output(), text) >= n) return true;
            if (Ended()) return Count(Output(), text) >= n;
            plat::Sleep(50);
        }
        return false;
    }
    // The first window whose name matches, once it has settled; "" when none came.
    std::string Window(const std::string& pattern) { return SteadyWindow(display_->Name(), pattern, WINDOW_WAIT_S); }
    bool WindowGone(const std::string& pattern)
    {
        for (int32_t i = 0; i < LINE_WAIT_S * 20; ++i) {
            if (std::system((X() + "xdotool search --onlyvisible --name '" + pattern + "' >/dev/null 2>&1").c_str()) != 0)
                return true;
            plat::Sleep(50);
        }
        return false;
    }
    void Xdo(const std::string& arguments) { std::system((X() + "xdotool " + arguments).c_str()); }
    // A key pressed and released; answers once the game has read the release.
    bool Press(const char* key, const char* scan)
    {
        const std::string up = std::string("Key ") + scan + " up";
        const size_t before = Count(Output(), up);
        Xdo(std::string("key ") + key);
        return WaitCount(up, before + 1);
    }
    // The pass of the last key the game read.
    int32_t LastPass() const
    {
        const std::string out = Output();
        const size_t at = out.rfind("(pass ");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
    }
    // Lets the game run this many more passes (a menu takes its moves only once it is shown),
    // counted by the passes at which it reads taps of a key that does nothing in its menus.
    bool Settle(int32_t passes)
    {
        const int32_t until = LastPass() + passes;
        for (int32_t i = 0; i < 400 && LastPass() < until; ++i) {
            if (!Press("shift", "0x2A")) return false;
        }
        return LastPass() >= until;
    }
    // Whether the window has the keyboard focus now, or gets it within the window wait.
    bool FocusComesTo(const std::string& window)
    {
        for (int32_t i = 0; i < WINDOW_WAIT_S * 20; ++i) {
            std::string focus;
            if (FILE* out = popen((X() + "xdotool getwindowfocus 2>/dev/null").c_str(), "r")) {
                char chunk[64];
                while (fgets(chunk, sizeof chunk, out) != nullptr) focus += chunk;
                pclose(out);
            }
            if (focus.substr(0, focus.find('\n')) == window) return true;
            plat::Sleep(50);
        }
        return false;
    }
    // The window's close box, as a window manager asks for it.
    void CloseRequest(const std::string& id) { ASSERT_TRUE(SendWindowCloseRequest(display_->Name(), std::stoul(id))); }

    fs::path tree_;
    std::unique_ptr<VirtualDisplay> display_;
    pid_t pid_ = -1;
    pid_t xlogo_ = -1;
};

// Another window takes the focus and gives it back: the game says so both ways, then a key reaches
// it, taps of 20 ms are each seen down and then up, and the close box ends it with 0.
TEST_F(Desktop, FocusGoesAndComesBackAndTapsAndTheCloseBoxReachTheGame)
{
    Start("-SkipConfig");
    const std::string game = Window("^ulmar2$");
    ASSERT_FALSE(game.empty()) << Output();
    ASSERT_TRUE(WaitCount("Mode 1 at pass", 1)) << Output();
    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Gained Focus", 1)) << Output();

    xlogo_ = StartChild("env " + X() + "xlogo", (tree_ / "xlogo.txt").string());
    const std::string other = Window("^xlogo$");
    ASSERT_FALSE(other.empty());
    const size_t gained = Count(Output(), "Gained Focus");
    Xdo("windowfocus " + other);
    ASSERT_TRUE(WaitCount("Became Inactive", 1)) << Output();
    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Gained Focus", gained + 1)) << Output();
    EXPECT_TRUE(Press("Escape", "0x01")) << "a key after the focus came back: " << Output();

    // Five taps of 20 ms: each down, then its up, in order and never at an earlier pass. A pass
    // lasts the game's frame time (at least 26 ms), so a tap's down and up may come in one pass;
    // the keyboard keeps such a tap down for that one read (the input tests check it).
    const size_t downs = Count(Output(), "Key 0xD0 down");
    std::string taps = "keydown Down sleep 0.02 keyup Down";
    for (int i = 1; i < 5; ++i) taps += " sleep 0.02 keydown Down sleep 0.02 keyup Down";
    Xdo(taps);
    ASSERT_TRUE(WaitCount("Key 0xD0 up", downs + 5)) << Output();
    const std::string out = Output();
    size_t at = 0;
    for (size_t i = 0; i < downs; ++i) at = out.find("Key 0xD0 down", at) + 1;
    int32_t lastPass = -1;
    for (int i = 0; i < 10; ++i) {
        const std::string want = i % 2 == 0 ? "Key 0xD0 down" : "Key 0xD0 up";
        const size_t line = out.find("Key 0xD0 ", at);
        ASSERT_NE(line, std::string::npos) << out;
        EXPECT_EQ(out.compare(line, want.size(), want), 0) << "event " << i << ": " << out.substr(line, 30);
        const int32_t pass = std::atoi(out.c_str() + out.find("(pass ", line) + 6);
        EXPECT_GE(pass, lastPass) << "event " << i;
        lastPass = pass;
        at = line + 1;
    }

    CloseRequest(game);
    EXPECT_EQ(End(), 0) << Output();
    EXPECT_NE(Output().find("QuitApp"), std::string::npos) << Output();
    EXPECT_EQ(Count(Output(), "system keys taken"), 0u) << "the system keys are the desktop's by default";
}

// With "Enable System Keys" off in the key map, the game's window takes the keyboard while it has
// the focus, gives it back when another window takes the focus, and takes it again on return.
TEST_F(Desktop, WithSystemKeysOffTheWindowTakesThemOnlyWhileItHasTheFocus)
{
    datagen::KeyConfigSpec keys;
    keys.block.systemKeysEnabled = 0;
    const datagen::Bytes map = datagen::BuildKeyConfig(keys);
    std::ofstream(tree_ / "data" / "default.key", std::ios::binary)
        .write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
    Start("-SkipConfig");
    const std::string game = Window("^ulmar2$");
    ASSERT_FALSE(game.empty()) << Output();
    ASSERT_TRUE(WaitCount("Mode 1 at pass", 1)) << Output();
    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Video_SDL: system keys taken", 1)) << Output();

    xlogo_ = StartChild("env " + X() + "xlogo", (tree_ / "xlogo.txt").string());
    const std::string other = Window("^xlogo$");
    ASSERT_FALSE(other.empty());
    Xdo("windowfocus " + other);
    ASSERT_TRUE(WaitCount("Video_SDL: system keys given back", 1)) << Output();
    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Video_SDL: system keys taken", 2)) << Output();

    CloseRequest(game);
    EXPECT_EQ(End(), 0) << Output();
}

// The frame count and the player's health of the newest line that starts with what ("Game
// suspended at frame F, health H..."); false when there is none.
bool HoldLine(const std::string& out, const std::string& what, int32_t& frame, int32_t& health)
{
    const size_t at = out.rfind(what);
    if (at == std::string::npos) return false;
    return std::sscanf(out.c_str() + at + what.size(), "%d, health %d", &frame, &health) == 2;
}

// In play, another window takes the focus: the game is suspended (its frames, the player's health
// and the sound stand still) until the focus comes back, when it resumes at the same frame and
// health and plays on; the next time the focus goes, its frame has moved on. Nothing here waits on
// what the level's creatures do: the frame counter shows whether the game ran.
TEST_F(Desktop, FocusLossSuspendsPlayUntilTheFocusComesBack)
{
    Start("-SkipConfig");
    const std::string game = Window("^ulmar2$");
    ASSERT_FALSE(game.empty()) << Output();
    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Gained Focus", 1)) << Output();
    // Return skips the legal screen and the intro flights to the title menu (mode 8); there it
    // chooses "start game" (play, mode 13, opens with the "start game" page) and then "new game".
    for (int i = 0; i < 60 && Count(Output(), "Mode 8 at pass") == 0; ++i) {
        ASSERT_TRUE(Press("Return", "0x1C")) << Output();
        ASSERT_TRUE(Settle(20)) << Output();
    }
    ASSERT_TRUE(Settle(20));
    ASSERT_TRUE(Press("Return", "0x1C"));
    ASSERT_TRUE(WaitCount("Mode 13 at pass", 1)) << Output();
    ASSERT_TRUE(Settle(30));
    // Play placed the player on the hub's level as it began.
    ASSERT_GE(Count(Output(), "Player 0: character "), 1u) << Output();
    ASSERT_TRUE(Press("Return", "0x1C"));
    ASSERT_TRUE(Settle(10)) << Output();

    xlogo_ = StartChild("env " + X() + "xlogo", (tree_ / "xlogo.txt").string());
    const std::string other = Window("^xlogo$");
    ASSERT_FALSE(other.empty());
    Xdo("windowfocus " + other);
    ASSERT_TRUE(WaitCount("Game suspended at frame ", 1)) << Output();
    int32_t frame = -1, health = -1;
    ASSERT_TRUE(HoldLine(Output(), "Game suspended at frame ", frame, health)) << Output();
    EXPECT_GT(frame, 0);
    EXPECT_GT(health, 0);
    EXPECT_NE(Output().find(", sound held\n", Output().rfind("Game suspended")), std::string::npos) << Output();
    // Away for three seconds: nothing of the game moves. (How much it would have done meanwhile
    // does not matter: the test asks for nothing.)
    const size_t healthLines = Count(Output(), "Player 0: health ");
    const size_t passes = Count(Output(), "(pass ");
    plat::Sleep(3000);
    EXPECT_EQ(Count(Output(), "Player 0: health "), healthLines) << Output();
    EXPECT_EQ(Count(Output(), "(pass "), passes) << "no key read while away: " << Output();
    EXPECT_EQ(Count(Output(), "Game resumed"), 0u) << Output();

    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Game resumed at frame ", 1)) << Output();
    int32_t frameBack = -1, healthBack = -1;
    ASSERT_TRUE(HoldLine(Output(), "Game resumed at frame ", frameBack, healthBack)) << Output();
    EXPECT_EQ(frameBack, frame) << "no frame while away";
    EXPECT_EQ(healthBack, health) << "no damage while away";
    // The game runs again: it reads keys at later passes, and its frames move on.
    ASSERT_TRUE(Settle(10)) << Output();
    Xdo("windowfocus " + other);
    ASSERT_TRUE(WaitCount("Game suspended at frame ", 2)) << Output();
    int32_t frameLater = -1, healthLater = -1;
    ASSERT_TRUE(HoldLine(Output(), "Game suspended at frame ", frameLater, healthLater)) << Output();
    EXPECT_GT(frameLater, frame) << "the game played between the two absences";
    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Game resumed at frame ", 2)) << Output();

    CloseRequest(game);
    EXPECT_EQ(End(), 0) << Output();
}

// The title menu's options, then "setup controls": the launcher comes up in a window of its own on
// its controller page; its close box gives the game back, whose window has the keyboard again.
TEST_F(Desktop, SetupControlsOpensTheLauncherWhoseCloseBoxGivesTheGameBack)
{
    Start("-SkipConfig");
    const std::string game = Window("^ulmar2$");
    ASSERT_FALSE(game.empty()) << Output();
    Xdo("windowfocus " + game);
    ASSERT_TRUE(WaitCount("Gained Focus", 1)) << Output();
    // Return skips the legal screen and the intro flights and opens the title menu (mode 8).
    for (int i = 0; i < 60 && Count(Output(), "Mode 8 at pass") == 0; ++i) {
        ASSERT_TRUE(Press("Return", "0x1C")) << Output();
        ASSERT_TRUE(Settle(20)) << Output();
    }
    ASSERT_NE(Count(Output(), "Mode 8 at pass"), 0u) << Output();
    ASSERT_TRUE(Settle(20));
    // Options is the fourth item; "setup controls" the ninth of the options.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Press("Down", "0xD0"));
    ASSERT_TRUE(Press("Return", "0x1C"));
    ASSERT_TRUE(Settle(30));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Press("Down", "0xD0"));
    Xdo("key Return");
    const std::string launcher = Window("Game Launcher");
    ASSERT_FALSE(launcher.empty()) << Output();
    ASSERT_TRUE(WaitCount("Launcher shown over the game on page CONTROLLER", 1)) << Output();

    // Its close box gives the game back, and the game's window the keyboard: no one focuses it
    // by hand.
    CloseRequest(launcher);
    ASSERT_TRUE(WindowGone("Game Launcher")) << Output();
    EXPECT_TRUE(FocusComesTo(game)) << Output();
    EXPECT_TRUE(Press("Escape", "0x01")) << "a key once the game is back: " << Output();

    CloseRequest(game);
    EXPECT_EQ(End(), 0) << Output();
}

// Without -SkipConfig the launcher's own window comes up (found by its title); a click on START
// starts the game in the game's window; SIGINT then ends it through the quit, with 0.
TEST_F(Desktop, TheLaunchersWindowStartsTheGameAndAnInterruptEndsIt)
{
    Start("");
    const std::string launcher = Window("^Ulmar 2 Game Launcher");
    ASSERT_FALSE(launcher.empty()) << Output();
    // The pointer goes onto START (its help line shows); a click there starts the game. A click
    // that comes with the window's first focus may be taken as focusing it only: then the next
    // one counts.
    Xdo("mousemove --window " + launcher + " 316 121");
    bool started = false;
    for (int i = 0; i < 10 && !started; ++i) {
        Xdo("click 1");
        started = std::system((X() + "timeout 15 xdotool search --sync --onlyvisible --name '^ulmar2$' >/dev/null 2>&1").c_str()) == 0;
    }
    ASSERT_TRUE(started) << Output();
    ASSERT_TRUE(WaitCount("Mode 1 at pass", 1)) << Output();
    ::kill(pid_, SIGINT);
    EXPECT_EQ(End(), 0) << Output();
    EXPECT_NE(Output().find("Interrupt: quitting"), std::string::npos) << Output();
    EXPECT_NE(Output().find("QuitApp"), std::string::npos) << Output();
}

// The settings the game's quit saves (the sample's settings file holds none of them).
constexpr const char* SAVED_AT_QUIT = "3DSHADOWS=";

// SIGTERM, and SIGHUP (the terminal closed), in play end the program through the quit with 0, the
// settings saved; so they do in the launcher.
TEST_F(Desktop, TerminateAndHangupEndTheGameAndTheLauncherWithZero)
{
    const fs::path settings = tree_ / "ulmar2.ini";
    const std::string sampleSettings = ReadText(settings);
    ASSERT_EQ(sampleSettings.find(SAVED_AT_QUIT), std::string::npos) << sampleSettings;
    struct Case {
        int signal;
        const char* said;
    };
    for (const Case& c : {Case{SIGTERM, "Terminate request: quitting"}, Case{SIGHUP, "Hangup: quitting"}}) {
        SCOPED_TRACE(c.said);
        std::ofstream(settings, std::ios::trunc) << sampleSettings;
        Start("-SkipConfig");
        ASSERT_TRUE(WaitCount("Mode 1 at pass", 1)) << Output();
        ::kill(pid_, c.signal);
        EXPECT_EQ(End(), 0) << Output();
        EXPECT_NE(Output().find(c.said), std::string::npos) << Output();
        EXPECT_NE(Output().find("QuitApp"), std::string::npos) << Output();
        EXPECT_EQ(Output().find("did not end"), std::string::npos) << Output();
        EXPECT_NE(ReadText(settings).find(SAVED_AT_QUIT), std::string::npos) << ReadText(settings);

        Start("");
        ASSERT_FALSE(Window("^Ulmar 2 Game Launcher").empty()) << Output();
        ::kill(pid_, c.signal);
        EXPECT_EQ(End(), 0) << Output();
        EXPECT_NE(Output().find(c.said), std::string::npos) << Output();
    }
}

// The display going away (its server killed) under the game's window and under the launcher's:
// the program ends by itself as its own quit does, says which display went away, ends with 1 and
// writes no crash report; in play its settings are saved. The launcher redraws its window every
// few hundredths of a second, so the loss meets it at any point of a redraw: it goes away several
// times.
TEST_F(Desktop, TheDisplayGoingAwayEndsTheProgramAsItsOwnQuitDoes)
{
    const fs::path settings = tree_ / "ulmar2.ini";
    const std::string sampleSettings = ReadText(settings);
    struct Case {
        const char* arguments;
        const char* window;
        bool inPlay;
    };
    const Case game{"-SkipConfig", "^ulmar2$", true};
    const Case launcher{"", "^Ulmar 2 Game Launcher", false};
    for (const Case& c : {game, launcher, launcher, launcher, launcher}) {
        SCOPED_TRACE(c.window);
        std::ofstream(settings, std::ios::trunc) << sampleSettings;
        Start(c.arguments);
        ASSERT_FALSE(Window(c.window).empty()) << Output();
        if (c.inPlay) {
            ASSERT_TRUE(WaitCount("Mode 1 at pass", 1)) << Output();
        }
        const std::string name = display_->Name();
        display_->Kill();
        EXPECT_EQ(End(), 1) << Output();
        EXPECT_EQ(Count(Output(), "The display \"" + name + "\" went away: quitting\n"), 1u) << Output();
        EXPECT_FALSE(fs::exists(tree_ / "errorlog.txt")) << ReadText(tree_ / "errorlog.txt") << Output();
        EXPECT_EQ(Output().find("X connection"), std::string::npos) << Output();
        if (c.inPlay) {
            EXPECT_NE(Output().find("QuitApp"), std::string::npos) << Output();
            EXPECT_NE(ReadText(settings).find(SAVED_AT_QUIT), std::string::npos) << ReadText(settings);
        }
        display_ = std::make_unique<VirtualDisplay>();
        ASSERT_TRUE(display_->Up()) << "Xvfb did not start";
    }
}

// Threads that keep every processor the test may run on busy while they live.
class BusyProcessors {
public:
    explicit BusyProcessors(int perProcessor)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        for (int i = 0; i < std::max(1, processors) * perProcessor; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyProcessors()
    {
        stop_.store(true);
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// On a machine whose every processor is busy, the launcher and the game each start several times,
// each on a display of its own whose server starts over when its last client leaves: the window
// shows every time. (The program opens its display once and keeps it: a connection closed and
// opened again at once meets the server starting over, and SDL then falls to a driver that shows
// nothing.) The program's first connection is awaited before the test looks for its window, since
// the test's own look is a client too, whose leaving would have the server start over.
TEST_F(Desktop, TheWindowShowsOnEveryStartOnABusyMachine)
{
    struct Case {
        const char* arguments;
        const char* window;
    };
    const Case cases[] = {{"", "^Ulmar 2 Game Launcher"}, {"-SkipConfig", "^ulmar2$"}};
    BusyProcessors busy(3);
    for (int start = 1; start <= 4; ++start) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.window) + ", start " + std::to_string(start));
            display_ = std::make_unique<VirtualDisplay>(true);
            ASSERT_TRUE(display_->Up()) << "Xvfb did not start";
            Start(c.arguments);
            bool connected = false;
            for (int32_t i = 0; i < WINDOW_WAIT_S * 20 && !connected && !Ended(); ++i) {
                connected = display_->Clients() > 0;
                if (!connected) plat::Sleep(50);
            }
            ASSERT_TRUE(connected) << Output();
            ASSERT_FALSE(Window(c.window).empty()) << Output();
            ::kill(pid_, SIGTERM);
            EXPECT_EQ(End(), 0) << Output();
            EXPECT_EQ(Output().find("does not answer"), std::string::npos) << Output();
        }
    }
}

// --help, -help and /? print the switches and end with 0 at once, with or without a display.
TEST(ProgramHelp, EverySpellingPrintsTheSwitchesAndEndsWithZero)
{
    const fs::path program = BuildFolder() / "src" / "app" / "ulmar2";
    const fs::path out = fs::temp_directory_path() / ("ulmar-help-" + std::to_string(::getpid()) + ".txt");
    for (const char* spelling : {"--help", "-help", "/?", "-SkipConfig --HELP"}) {
        SCOPED_TRACE(spelling);
        const pid_t pid = StartChild(program.string() + " '" + spelling + "'", out.string());
        EXPECT_EQ(FinishChild(pid, END_WAIT_MS), 0);
        const std::string text = ReadText(out);
        for (const char* line : {"Usage: ulmar2", "  -SkipConfig\n", "  -LevelSet <word>\n", "  +connect, -Connect <word>\n",
                                 "ULMAR2_INSTANCE"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }
    }
    fs::remove(out);
}

} // namespace
