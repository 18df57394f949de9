// program_test.cpp -- the built program as a user runs it: started in a sample tree, headless,
// for a fixed number of frames, it quits by itself, joins its threads and leaves no crash report;
// asked to, it writes its sound to a WAV file that follows the frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/console_files.h"
#include "datagen/pak_store_writer.h"
#include "platform/ui/surface.h"
#include "support/child_process.h"
#include "support/sample_copy.h"
#include "support/test_addresses.h"
#include "window_close.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The build tree: the test program lives in <build>/tests.
fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

uint32_t U32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

class Program : public ::testing::Test {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 200;

    void SetUp() override
    {
        tree_ = fs::temp_directory_path() / ("ulmar-program-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = BuildFolder();
        ASSERT_TRUE(testsupport::CopyWrittenSampleTree(build, tree_));
        // The program and the null driver are copied in, so the crash report (written beside
        // the program) and the driver choice belong to this tree only.
        fs::copy_file(build / "src" / "app" / "ulmar2", tree_ / "ulmar2");
        for (const char* edition : {"ulmar2-it", "ulmar2-es", "ulmar2-fr"}) {
            fs::copy_file(build / "src" / "app" / edition, tree_ / edition);
        }
        fs::copy_file(build / "src" / "app" / "Video_Null.so", tree_ / "Video_Null.so");
    }
    void TearDown() override { fs::remove_all(tree_); }

    // Runs the program in the tree; answers its exit status and keeps its output. Its single-instance
    // name is this test's own, so a copy of the program run by another work tree does not stop it.
    // A run that outlives RUN_LIMIT_SECONDS is stopped (status 124), so a program left waiting for
    // a hand (a launcher page whose script has ended) fails with its output instead of hanging.
    int Run(const std::string& arguments, const std::string& environment, const char* program = "ulmar2")
    {
        // Headless unless the run asks for the desktop, whatever display the tests run under.
        const std::string command = "cd " + tree_.string() + " && ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-program-test-" +
                                    std::to_string(::getpid()) + " " + environment + " timeout -k 5 " +
                                    std::to_string(RUN_LIMIT_SECONDS) + " ./" + program + " " + arguments +
                                    " >output.txt 2>&1";
        const int status = std::system(command.c_str());
        output_ = ReadText(tree_ / "output.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The line "Mode log: ..." of the last run.
    std::string ModeLog() const
    {
        const size_t at = output_.rfind("Mode log:");
        return at == std::string::npos ? std::string() : output_.substr(at, output_.find('\n', at) - at);
    }

    // The pass at which the mode first became `mode` in a mode log; -1 when it never did.
    static int PassOfMode(const std::string& log, int mode)
    {
        const std::string key = " " + std::to_string(mode) + "@";
        const size_t at = log.find(key);
        return at == std::string::npos ? -1 : std::stoi(log.substr(at + key.size()));
    }

    // Runs the sample pad script with the software driver and answers the bytes of the frames up
    // to the run's last counted one. The frames the game still hands over while the program quits
    // are as many as the shut-down takes time, more on a loaded machine, so they are left out.
    std::vector<std::string> ScriptedRun(const std::string& frames)
    {
        constexpr int FRAMES = 120;
        fs::remove_all(tree_ / frames);
        fs::create_directories(tree_ / frames);
        EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=" + std::to_string(FRAMES) +
                                         " ULMAR2_PAD_SCRIPT=demo-pad.txt VIDEO_SOFT_EVERY=20 "
                                         "VIDEO_SOFT_DIR=" + (tree_ / frames).string()),
                  0)
            << output_;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(tree_ / frames)) {
            const std::string name = entry.path().filename().string();   // frameNNNNNN.png
            if (name.size() > 5 && std::atoi(name.c_str() + 5) <= FRAMES) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<std::string> bytes;
        for (const fs::path& f : files) {
            bytes.push_back(f.filename().string() + ":" + ReadText(f));
        }
        return bytes;
    }

    void PadScriptRunRepeats()
    {
        fs::remove(tree_ / "Video_Null.so");
        fs::copy_file(BuildFolder() / "src" / "app" / "Video_Soft.so", tree_ / "Video_Soft.so");
        fs::remove(tree_ / "data" / "config.vrd");

        EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=120"), 0) << output_;
        const std::string unscripted = ModeLog();
        const std::vector<std::string> first = ScriptedRun("frames1");
        const std::string firstLog = ModeLog();
        EXPECT_NE(output_.find("Ulmar Test Pad #1:Ulmar Test Pad, definition Ulmar Test Pad"), std::string::npos)
            << output_;
        const std::vector<std::string> second = ScriptedRun("frames2");
        EXPECT_EQ(ModeLog(), firstLog);
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(first == second) << "the frames of two scripted runs differ";

        // The legal screen (1) gives way to the next mode (4) well before its own 90 ticks.
        const int cut = PassOfMode(firstLog, 4);
        EXPECT_GT(cut, 0) << firstLog;
        EXPECT_LT(cut, 100) << firstLog;
        EXPECT_EQ(PassOfMode(unscripted, 4), -1) << unscripted;

        fs::remove(tree_ / "Video_Soft.so");
        fs::copy_file(BuildFolder() / "src" / "app" / "Video_Null.so", tree_ / "Video_Null.so");
        fs::remove(tree_ / "data" / "config.vrd");
    }

    fs::path tree_;
    std::string output_;
};

// One test, so that no two copies of the program run at once: a second one would find the
// first holding the single-instance name and stop at once.
TEST_F(Program, RunsItsLauncherScriptAndFramesReadsItsEditionsMenuAndRefusesAMissingLevelSet)
{
    // The launcher as a new user meets it: the demo's UI script shows MAIN, hovers on START,
    // opens SETUP and returns, then START starts the game, which runs its frames and quits.
    const fs::path script = fs::path(SOURCE_FOLDER) / "scripts" / "launcher_demo.ui";
    fs::create_directories(tree_ / "pages");
    EXPECT_EQ(Run("", "ULMAR2_FRAMES=20 ULMAR2_PAD_SCRIPT=demo-pad.txt ULMAR2_UI_SCRIPT=" + script.string() + " ULMAR2_UI_OUT=" +
                          (tree_ / "pages").string()),
              0)
        << output_;
    EXPECT_NE(output_.find("QuitApp"), std::string::npos) << output_;
    plat::Surface main, hover, setup, back;
    ASSERT_TRUE(plat::SurfaceReadPng((tree_ / "pages" / "main.png").string(), main)) << output_;
    ASSERT_TRUE(plat::SurfaceReadPng((tree_ / "pages" / "main-hover.png").string(), hover));
    ASSERT_TRUE(plat::SurfaceReadPng((tree_ / "pages" / "setup.png").string(), setup));
    ASSERT_TRUE(plat::SurfaceReadPng((tree_ / "pages" / "main-again.png").string(), back));
    EXPECT_EQ(main.width, 632);
    EXPECT_EQ(main.height, 453);
    // The help line of the hover: yellow text in the bottom strip, not there before.
    auto yellowIn = [](const plat::Surface& s, int32_t top, int32_t bottom) {
        int32_t n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                n += plat::SurfacePixel(s, x, y) == 0xFFFF00u;
        return n;
    };
    EXPECT_EQ(yellowIn(main, 410, 440), 0);
    EXPECT_GT(yellowIn(hover, 410, 440), 0);
    // SETUP's white frame (design 30, 50) lies at client (30, 47); MAIN has none there.
    EXPECT_EQ(plat::SurfacePixel(setup, 30, 60), 0xFFFFFFu);
    EXPECT_NE(plat::SurfacePixel(main, 30, 60), 0xFFFFFFu);
    EXPECT_EQ(plat::SurfacePixel(back, 30, 60), plat::SurfacePixel(main, 30, 60));
    // The setup page's input dialogs, drawn over the launcher's picture; the key map the Keyboard
    // Setup dialog saved gives FIRE (6) to S (scan code 0x1F).
    for (const char* page : {"keyboard", "keyboard-fire", "mouse", "joystick", "joystick-buttons", "joystick-axes"}) {
        plat::Surface dialog;
        EXPECT_TRUE(plat::SurfaceReadPng((tree_ / "pages" / (std::string(page) + ".png")).string(), dialog)) << page;
        EXPECT_GT(dialog.width, 400) << page;
    }
    const std::string keyMap = ReadText(tree_ / "data" / "default.key");
    ASSERT_GE(keyMap.size(), 2484u);
    EXPECT_EQ(keyMap[12 + 4 * 0x1F], 6);

    EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=60"), 0) << output_;
    EXPECT_NE(output_.find("QuitApp"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("Sanitizer"), std::string::npos) << output_;
    EXPECT_FALSE(fs::exists(tree_ / "errorlog.txt"));
    // The sample hub loads for real: once with the game data, once more for the legal screen. Its
    // mesh: 8 columns by 18 rows (the hub and its corridor), two regions a cell.
    const std::string hub = "Level 0 \"sample hub\" loaded: stage 4, 13 actors (1 player starts), 288 regions";
    const size_t at = output_.find(hub);
    ASSERT_NE(at, std::string::npos) << output_;
    EXPECT_NE(output_.find(hub, at + 1), std::string::npos) << output_;
    EXPECT_NE(ReadText(tree_ / "data" / "config.vrd").find("Brellan\\Ulmar\\Driver Video_Null"), std::string::npos)
        << "the sample tree stores no driver; the first by sort key is chosen and stored";
    EXPECT_NE(output_.find("Sound engine: 16 voices on 17 channels, 840 programs, 950 effects samples\n"),
              std::string::npos)
        << output_;

    // With the sound thread the main thread updates the engine under its lock while the game
    // thread plays; the program still quits by itself and joins its threads.
    EXPECT_EQ(Run("-SkipConfig -soundThread", "ULMAR2_FRAMES=60"), 0) << output_;
    EXPECT_NE(output_.find("Sound engine: 16 voices on 17 channels, 840 programs, 950 effects samples, "
                           "locked for the sound thread"),
              std::string::npos)
        << output_;
    EXPECT_NE(output_.find("QuitApp\n"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("did not end"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("Sanitizer"), std::string::npos) << output_;
    EXPECT_FALSE(fs::exists(tree_ / "errorlog.txt"));

    // Each edition reads its own menu file: it runs without the others' and stops without its own.
    struct Edition {
        const char* program;
        const char* menu;
    };
    const Edition editions[] = {{"ulmar2", "single.mnu"},
                                {"ulmar2-it", "singleItalian.mnu"},
                                {"ulmar2-es", "singleSpanish.mnu"},
                                {"ulmar2-fr", "singleFrench.mnu"}};
    const fs::path kept = tree_ / "kept.mnu";
    for (const Edition& e : editions) {
        SCOPED_TRACE(e.program);
        for (const Edition& other : editions) {
            if (&other != &e) fs::remove(tree_ / "data" / other.menu);
        }
        EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=5", e.program), 0) << output_;
        fs::copy_file(tree_ / "data" / e.menu, kept, fs::copy_options::overwrite_existing);
        fs::remove(tree_ / "data" / e.menu);
        EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=5", e.program), 1) << output_;
        EXPECT_NE(output_.find("Unable to load menu file(s)"), std::string::npos) << output_;
        // Every menu file back for the next edition.
        for (const Edition& other : editions) {
            fs::copy_file(kept, tree_ / "data" / other.menu, fs::copy_options::overwrite_existing);
        }
    }

    // A pad script repeats: the same modes at the same passes and the same frames, twice; its
    // Return after the legal screen's hold cuts that screen short. (Here rather than in a test of
    // its own, so that no two copies of the program run at once.)
    PadScriptRunRepeats();

    // The sound in a WAV file: 60 frames of 33 ms at each sample rate, the same bytes every run.
    for (const char* rate : {"22khz", "11khz", "11khz Uncompressed"}) {
        SCOPED_TRACE(rate);
        std::string ini = ReadText(tree_ / "ulmar2.ini");
        const size_t at = ini.find("SampleRate=");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, ini.find('\n', at) - at, std::string("SampleRate=") + rate);
        std::ofstream(tree_ / "ulmar2.ini", std::ios::binary) << ini;
        std::string first;
        for (int run = 0; run < 2; ++run) {
            fs::remove(tree_ / "sound.wav");
            EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=60 ULMAR2_SOUND_WAV=sound.wav"), 0) << output_;
            const std::string wav = ReadBytes(tree_ / "sound.wav");
            ASSERT_GE(wav.size(), 44u) << output_;
            EXPECT_EQ(wav.substr(0, 4), "RIFF");
            EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
            EXPECT_EQ(wav.substr(36, 4), "data");
            EXPECT_EQ(U32(wav, 4), wav.size() - 8);
            EXPECT_EQ(U32(wav, 40), wav.size() - 44);
            EXPECT_EQ(U32(wav, 24), 22050u);
            EXPECT_EQ(U32(wav, 28), 22050u * 4) << "stereo 16-bit";
            const double seconds = (wav.size() - 44) / (22050.0 * 4);
            EXPECT_GT(seconds, 1.9);
            EXPECT_LT(seconds, 2.1);
            if (run == 0) {
                first = wav;
            } else {
                EXPECT_TRUE(wav == first) << "the second run writes the same bytes";
            }
        }
        EXPECT_NE(ReadText(tree_ / "ulmar2.ini").find(std::string("SampleRate=") + rate), std::string::npos);
    }

    // Text-to-speech mode with the sound in a WAV file: the log lists the nine voices, the CD's
    // track 20 sounds from the legal screen on, and two runs write the same bytes.
    {
        std::string first;
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            fs::remove(tree_ / "sound.wav");
            EXPECT_EQ(Run("-SkipConfig -Speech", "ULMAR2_FRAMES=60 ULMAR2_SOUND_WAV=sound.wav"), 0) << output_;
            size_t voices = 0;
            for (size_t at = output_.find("Speech: voice "); at != std::string::npos;
                 at = output_.find("Speech: voice ", at + 1)) {
                ++voices;
            }
            EXPECT_EQ(voices, 9u) << output_;
            EXPECT_NE(output_.find("Speech: voice 8: Mike in Space"), std::string::npos) << output_;
            EXPECT_NE(output_.find("CD audio: music 23 plays track 20"), std::string::npos) << output_;
            const std::string wav = ReadBytes(tree_ / "sound.wav");
            ASSERT_GE(wav.size(), 44u + 22050 * 4) << output_;
            int peak = 0;
            for (size_t at = 44; at + 1 < 44 + 22050 * 4; at += 2) {
                const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8);
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            }
            EXPECT_GT(peak, 1000) << "the first second is not silent";
            if (run == 0) {
                first = wav;
            } else {
                EXPECT_TRUE(wav == first) << "the second run writes the same bytes";
            }
        }
    }

    // Pad scripts of the sample tree: through the title menu into play with the difficulty set to
    // hard; and "exit to windows", "yes", which alone ends a run without a frame limit.
    // With the sample command file: what it could not run is in its output file, its variables
    // are saved at quit, and the lines typed into the console in play ran.
    fs::remove(tree_ / "ulmar2.ini");
    EXPECT_EQ(Run("-SkipConfig -CommandFile demo.cfg -CommandOutFile console-out.txt",
                  "ULMAR2_FRAMES=1700 ULMAR2_PAD_SCRIPT=pads/title_menu.txt"), 0) << output_;
    const std::string ini = ReadText(tree_ / "ulmar2.ini");
    EXPECT_NE(ini.find("Difficulty=Hard"), std::string::npos);
    EXPECT_NE(ini.find("[System Variables]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("AUTOSWITCH=FALSE"), std::string::npos) << ini;
    EXPECT_NE(ini.find("3DSHADOWS=TRUE"), std::string::npos) << ini;
    const std::string consoleOut = ReadText(tree_ / "console-out.txt");
    EXPECT_NE(consoleOut.find("unrecognized command: rules ... at line " +
                              std::to_string(datagen::DemoCommandFileRulesLine())),
              std::string::npos) << consoleOut;
    // Without -Speech there is no voice: the line runs and is refused.
    EXPECT_NE(output_.find("console: SAY refused"), std::string::npos) << output_;
    EXPECT_NE(output_.find("console: PLAY TAUNT started"), std::string::npos) << output_;
    EXPECT_NE(output_.find("console: the demo macro ran"), std::string::npos) << output_;
    // The game saved from the pause page and loaded back: the store holds one "ULMAR 2" note.
    {
        const std::string dir = ReadText(tree_ / "data" / "ulmar.dir");
        ASSERT_EQ(dir.size(), 516u) << "the save wrote the store's directory";
        std::vector<uint8_t> name = PakCodesOfText("ULMAR 2");
        name.resize(16, 0);
        int32_t saves = 0;
        int32_t used = 0;
        for (size_t i = 0; i < 16; ++i) {
            const char* entry = dir.data() + 4 + 32 * i;
            int32_t size = 0;
            std::memcpy(&size, entry, 4);
            if (size == 0) continue;
            ++used;
            saves += std::memcmp(entry + 14, name.data(), 16) == 0 ? 1 : 0;
        }
        EXPECT_EQ(used, 1);
        EXPECT_EQ(saves, 1);
        EXPECT_TRUE(fs::exists(tree_ / "data" / "ulmar.fil"));
        EXPECT_NE(output_.find("Saved game restored: level slot 0"), std::string::npos) << output_;
    }
    EXPECT_EQ(Run("-SkipConfig", "ULMAR2_PAD_SCRIPT=pads/exit.txt timeout 300"), 0) << output_;
    EXPECT_EQ(output_.find("Sanitizer"), std::string::npos) << output_;

    fs::remove(tree_ / "data" / "Ombrivale.lss");
    EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=60"), 1) << output_;
    EXPECT_NE(output_.find("Can't find level set file"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("QuitApp"), std::string::npos) << output_;
}

// ---- The desktop session -------------------------------------------------------------------

// Xvfb on a display number of its own; stopped when the record goes. It never resets: by default
// the server starts over when its last client leaves (the first run's program at its end), and a
// client of the next run that connects meanwhile is refused ("Can't open display"), which a busy
// machine makes likely.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        for (int n = 90 + ::getpid() % 50; n < 200; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                continue;
            }
            pid_ = ::fork();
            if (pid_ == 0) {
                const std::string display = ":" + std::to_string(n);
                ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                         "-noreset", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            for (int waited = 0; waited < 10000; waited += 50) {
                if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    number_ = n;
                    return;
                }
                ::usleep(50000);
            }
            Stop();
            return;
        }
    }
    ~VirtualDisplay() { Stop(); }
    bool Up() const { return number_ >= 0; }
    std::string Name() const { return ":" + std::to_string(number_); }

private:
    void Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int number_ = -1;
};

// The colours of the root window in an xwd dump (depth 24, three or four bytes a pixel), as
// R | G << 8 | B << 16; empty when the dump is not of that kind.
std::vector<uint32_t> XwdPixels(const std::string& dump, uint32_t* width, uint32_t* height)
{
    auto be = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(dump[at])) << 24 | static_cast<uint8_t>(dump[at + 1]) << 16 |
               static_cast<uint8_t>(dump[at + 2]) << 8 | static_cast<uint8_t>(dump[at + 3]);
    };
    if (dump.size() < 100 || be(4) != 7 || be(12) != 24 || (be(44) != 24 && be(44) != 32)) return {};
    const uint32_t headerSize = be(0), byteOrder = be(28), bytesPerLine = be(48), colours = be(76);
    const uint32_t step = be(44) / 8;
    *width = be(16);
    *height = be(20);
    if (bytesPerLine < *width * step) return {};
    const size_t first = headerSize + static_cast<size_t>(colours) * 12;
    if (dump.size() < first + static_cast<size_t>(bytesPerLine) * *height) return {};
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < *height; ++y) {
        for (uint32_t x = 0; x < *width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(dump.data() + first + y * bytesPerLine + x * step);
            const uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16)
                                              : (p[step - 1] | p[step - 2] << 8 | p[step - 3] << 16);
            pixels.push_back((v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16);
        }
    }
    return pixels;
}

// What the desktop libraries keep until the process ends is not the program's leak. (Blocks
// allocated by a graphics library that is unloaded before the check show the sanitizer's own
// library as their caller.)
constexpr const char* DESKTOP_LEAKS = "leak:libdbus-1.so\nleak:libSDL2\nleak:libX11\nleak:libGLX\nleak:libGL\n"
                                      "leak:libLLVM\nleak:dri\nleak:swrast\nleak:libasan.so\n";

TEST_F(Program, PlaysInADesktopWindowUnderAVirtualDisplayAndSaysWhenThereIsNone)
{
    // Without a display the desktop asked for gives way to the stand-ins, said once.
    EXPECT_EQ(Run("-SkipConfig", "DISPLAY= WAYLAND_DISPLAY= ULMAR2_VIDEO=SDL ULMAR2_FRAMES=30"), 0) << output_;
    const std::string notice = "No display: running headless";
    const size_t at = output_.find(notice);
    EXPECT_NE(at, std::string::npos) << output_;
    EXPECT_EQ(output_.find(notice, at + 1), std::string::npos) << output_;

    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xwd >/dev/null") != 0) {
        GTEST_SKIP() << "Xvfb, xdotool and xwd are needed (scripts/deps.sh installs them)";
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.Up()) << "Xvfb did not start";
    fs::copy_file(BuildFolder() / "src" / "app" / "Video_SDL.so", tree_ / "Video_SDL.so");
    std::ofstream(tree_ / "desktop.supp") << DESKTOP_LEAKS;
    const std::string x = "DISPLAY=" + display.Name() + " ";

    // A display named that no server answers (a terminal left with the name of an ended session's
    // display): said once, by its name, and the stand-ins play, asked for the desktop or not. SDL
    // would fall to a driver that shows nothing; no desktop window is claimed.
    int dead = 7000 + ::getpid() % 1000;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(dead)) || fs::exists("/tmp/.X" + std::to_string(dead) + "-lock")) {
        ++dead;
    }
    for (const char* asked : {"ULMAR2_VIDEO=SDL", "ULMAR2_VIDEO="}) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(Run("-SkipConfig", "DISPLAY=:" + std::to_string(dead) + " WAYLAND_DISPLAY= " + asked +
                                         " ULMAR2_FRAMES=30 LSAN_OPTIONS=suppressions=" + (tree_ / "desktop.supp").string()),
                  0)
            << output_;
        const std::string said = "The display \":" + std::to_string(dead) + "\" does not answer: running headless\n";
        EXPECT_NE(output_.find(said), std::string::npos) << output_;
        EXPECT_EQ(output_.find(said), output_.rfind(said)) << output_;
        EXPECT_EQ(output_.find("Video_SDL"), std::string::npos) << output_;
        EXPECT_EQ(output_.find("No display"), std::string::npos) << output_;
    }

    // The title picture (mode 7) shows by itself once the legal screen has held and the two intro
    // flights have played (seven seconds of real time in a desktop window); only a press opens
    // the title menu (8) from it. A press of Return, then of the mouse's first button (fire, which
    // is start outside play), each held a moment as a hand would (the game reads its devices once
    // a frame). Each step waits for what the game says or shows (its mode changes, the window, the
    // picture), and the window's close box ends the run, so a slow machine only makes it slower.
    const fs::path out = tree_ / "output.txt";
    for (const std::string press : {"keydown Return sleep 0.3 keyup Return", "mousedown 1 sleep 0.3 mouseup 1"}) {
        SCOPED_TRACE(press);
        fs::remove(out);
        const pid_t game = StartChild("env " + x + "ULMAR2_VIDEO=SDL SDL_AUDIODRIVER=dummy ULMAR2_MODE_TRACE=1 "
                                      "ULMAR2_INSTANCE=-program-test-" + std::to_string(::getpid()) +
                                      " LSAN_OPTIONS=suppressions=" + (tree_ / "desktop.supp").string() +
                                      " ./ulmar2 -SkipConfig",
                                      out.string(), tree_.string());
        ASSERT_GT(game, 0);
        // The program's windows come and go as it starts, so its window is asked for anew before
        // each use.
        const auto gameWindow = [&] { return SteadyWindow(display.Name(), "^ulmar2$", 120); };
        std::string id = gameWindow();
        const bool found = !id.empty();
        const bool title = found && WaitForText(out, "Mode 7 at pass", 120);
        const std::string shot = (tree_ / "shot.xwd").string();
        uint32_t width = 0, height = 0;
        int32_t gold = 0, blue = 0;
        for (int tries = 0; title && gold <= 5000 && tries < 600; ++tries) {
            std::system((x + "xwd -root -silent -out " + shot + " 2>/dev/null").c_str());
            gold = blue = 0;
            for (uint32_t p : XwdPixels(ReadBytes(shot), &width, &height)) {
                const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
                gold += r > 200 && g > 170 && b < 150;
                blue += b > 60 && b > r + 30 && b > g + 10;
            }
            if (gold <= 5000) ::usleep(200000);
        }
        bool menu = false;
        if (gold > 5000) {
            id = gameWindow();
            std::system((x + "xdotool mousemove --window " + id + " 320 240 " + press).c_str());
            menu = WaitForText(out, "Mode 8 at pass", 120);
        }
        if (found) {
            id = gameWindow();
            EXPECT_TRUE(!id.empty() && SendWindowCloseRequest(display.Name(), std::stoul(id)));
        }
        const int status = FinishChild(game, 120000);
        output_ = ReadText(out);
        ASSERT_TRUE(found) << output_;
        EXPECT_TRUE(title) << "the title picture never came: " << output_;
        EXPECT_EQ(status, 0) << output_;
        EXPECT_NE(output_.find("Video_SDL: 640x480 desktop window"), std::string::npos) << output_;
        EXPECT_EQ(width, 800u);
        EXPECT_GT(gold, 5000) << "the title's letters";
        EXPECT_GT(blue, 30000) << "the title's sky";
        EXPECT_TRUE(menu) << "the press did not open the title menu: " << output_;
    }
}

} // namespace

// A listed game joined from the launcher: ulmar2-master validates the game of ulmar2-server
// --config (Dedicated Game Manager); the launcher's listing action runs ulmar2-listing from the
// program's folder, which picks the game; the configuration and the permission come from the Game
// Manager; the game starts. The connection log shows each step.
TEST_F(Program, JoinsAListedGameFromTheLauncher)
{
    const fs::path build = BuildFolder();
    fs::copy_file(build / "src" / "app" / "ulmar2-listing", tree_ / "ulmar2-listing");
    const int32_t base = 22000 + 2 * (static_cast<int32_t>(::getpid()) % 4000);
    // The master and the server on addresses of this process's range.
    const std::string masterHost = TestLoopbackText(0, 81);
    const std::string serverHost = TestLoopbackText(0, 82);
    {
        std::ofstream ini(tree_ / "ulmar2.ini", std::ios::app);
        ini << "[Network]\nMasterServer=" << masterHost << "\nMasterPort=" << base << "\n";
        std::ofstream(tree_ / "listing.cfg") << "master " << masterHost << ":" << base << "\n";
        std::ofstream cfg(tree_ / "integrated.cfg", std::ios::app);
        cfg << "HostPort=" << base + 1 << "\nServerPort=" << base + 2 << "\n";
    }
    auto start = [&](const std::string& command, const char* output) {
        const std::string line = "cd " + tree_.string() + " && exec " + command + " >" + output + " 2>&1";
        const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
        pid_t pid = -1;
        posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        return pid;
    };
    const pid_t master = start((build / "servers" / "ulmar2-master").string() + " --bind " + masterHost + " --port " +
                                   std::to_string(base),
                               "master.txt");
    // The server's first heartbeat goes out once the master listens.
    if (!WaitForText(tree_ / "master.txt", "master: listening on", 60)) {
        ::kill(master, SIGTERM);
        ::waitpid(master, nullptr, 0);
        FAIL() << "the master did not listen within 60 s\n" << ReadText(tree_ / "master.txt");
    }
    const pid_t server = start("env ULMAR2_BIND_ADDRESS=" + serverHost + " " + (build / "servers" / "ulmar2-server").string() +
                                   " --config integrated.cfg",
                               "server.txt");
    // The game must be listed before the launcher asks for the list: with nothing listed the
    // launcher stays on its page, waiting for a hand. A loaded machine can take seconds to start
    // the server and have the master validate it.
    bool listed = false;
    for (int i = 0; i < 1200 && !listed; ++i) {
        listed = ReadText(tree_ / "master.txt").find("validated") != std::string::npos;
        if (!listed) {
            ::usleep(50000);
        }
    }
    if (!listed) {
        ::kill(server, SIGTERM);
        ::kill(master, SIGTERM);
        ::waitpid(server, nullptr, 0);
        ::waitpid(master, nullptr, 0);
        FAIL() << "the master did not validate the game within 60 s\n"
               << ReadText(tree_ / "master.txt") << ReadText(tree_ / "server.txt");
    }
    const fs::path script = fs::path(SOURCE_FOLDER) / "scripts" / "launcher_join.ui";
    const int status = Run("", "ULMAR2_FRAMES=40 ULMAR2_UI_SCRIPT=" + script.string() + " ULMAR2_UI_OUT=" + tree_.string());
    ::kill(server, SIGTERM);
    ::kill(master, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ::waitpid(master, nullptr, 0);
    EXPECT_EQ(status, 0) << output_;
    EXPECT_EQ(ReadText(tree_ / "gspylite.cfg"), "connect " + serverHost + ":" + std::to_string(base + 1) + "\n");
    const std::string log = ReadText(tree_ / "connect_log.txt");
    const std::string asked = "Getting Game Configuration from GameManager (" + serverHost + ":";
    for (const char* step : {"Spawning GameSpy Lite.", asked.c_str(), "\tHostName = Sample Vull Match.",
                             "Permission answer: Permission granted."}) {
        EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
    }
    EXPECT_GE(PassOfMode(ModeLog(), 19), 0) << "the network connect mode: " << ModeLog();
}

// An edition with a mission briefing (pads/briefing.txt): "new game" enters the hub, whose
// briefing opens by itself once; the pause page carries the objectives item, and its inventory and
// objectives open from it.
TEST_F(Program, AnEditionWithABriefingShowsItOnEnteringTheHubAndFromItsPausePage)
{
    EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=1000 ULMAR2_PAD_SCRIPT=pads/briefing.txt", "ulmar2-it"), 0) << output_;
    const size_t entered = output_.find("Briefing page (on entering the hub): hub 1, \"il porto di selm\"");
    const size_t inventory = output_.find("Inventory page: ");
    const size_t paused = output_.find("Briefing page (from the pause page): hub 1");
    ASSERT_NE(entered, std::string::npos) << output_;
    ASSERT_NE(inventory, std::string::npos) << output_;
    ASSERT_NE(paused, std::string::npos) << output_;
    EXPECT_LT(entered, inventory);
    EXPECT_LT(inventory, paused);
    EXPECT_EQ(output_.find("Briefing page (on entering", entered + 1), std::string::npos) << "once per hub";
    EXPECT_EQ(output_.find("Sanitizer"), std::string::npos) << output_;
}

// What the environment asks that the program cannot do is refused with a word, not ignored: a
// frame count that is no whole number from 1 to a billion ends the start at once (such a run would
// never end), and an instance name too long for a local socket is said as such and ends with 1
// rather than passing for a copy already running (which ends with 0).
TEST_F(Program, RefusesAFrameCountOrInstanceNameItCannotUse)
{
    for (const char* frames : {"-1", "0", "abc", "1e20", "12x", "1000000001", "99999999999999999999"}) {
        SCOPED_TRACE(frames);
        EXPECT_EQ(Run("-SkipConfig", std::string("ULMAR2_FRAMES=") + frames), 2) << output_;
        EXPECT_EQ(output_, std::string("ULMAR2_FRAMES: \"") + frames +
                               "\" is not a frame count (a whole number from 1 to 1000000000)\n");
    }

    const std::string tag = "-program-test-" + std::to_string(::getpid()) + "-";
    const size_t room = 107 - std::string("Ulmar2AppMutex").size();   // a local socket name's room
    const std::string longest = tag + std::string(room - tag.size(), 'x');
    EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=3 ULMAR2_INSTANCE=" + longest + "x"), 1) << output_;
    EXPECT_NE(output_.find("The ULMAR2_INSTANCE name is too long: it may be at most " + std::to_string(room) +
                           " characters (the program's name for a running copy is a local socket name).\n"),
              std::string::npos) << output_;
    EXPECT_EQ(output_.find("App already running."), std::string::npos) << output_;
    EXPECT_EQ(Run("-SkipConfig", "ULMAR2_FRAMES=3 ULMAR2_INSTANCE=" + longest), 0) << output_;
    EXPECT_NE(output_.find("Mode log: "), std::string::npos) << output_;
}
