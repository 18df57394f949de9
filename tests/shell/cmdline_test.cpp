// cmdline_test.cpp -- the command-line options: matching, arguments and the switches they set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "multiplayer/multiplayer.h"
#include "platform/ui/messagebox.h"
#include "shell/cmdline.h"

namespace {

// Everything the command line can change.
struct Outcome {
    // The default members describe the state after Reset, so each case's expectation only writes
    // what its line changes.
    CommandLineSwitches switches;
    std::string levelSet = LEVEL_SET_DEFAULT_PATH;
    int32_t createDefaults = 0;
    int32_t sessionOpen = 0;
    int32_t connectStep = 0;
    int32_t joining = 0;
    int32_t lan = 0;

    // The defaulted comparison checks every member, so a switch set by mistake fails the case just
    // as surely as a missing one does.
    bool operator==(const Outcome&) const = default;
};

Outcome Observed()
{
    Outcome o;
    o.switches = g_CommandLine;
    o.levelSet = g_LevelSetPath;
    o.createDefaults = g_CreateDefaultsOption;
    o.sessionOpen = g_NetSessionOpen;
    o.connectStep = g_NetConnectStep;
    o.joining = g_NetJoining;
    o.lan = g_NetIsLan;
    return o;
}

// Builds text for failure messages only; the pass or fail decision is made by operator== above.
std::string Describe(const Outcome& o)
{
    const CommandLineSwitches& s = o.switches;
    std::ostringstream out;
    out << "soundOff=" << s.soundOff << " benchmark=" << s.benchmark << " gameIndex=" << s.gameIndex
        << " limit=" << s.frameLimitOn << "/" << s.frameLimitMs << " skip=" << s.skipLauncher
        << " soundUpdate=" << s.soundUpdateMs << " frameSkip=" << s.soundFrameSkip
        << " mouse=" << s.mouseAveraging << " camera=" << s.cameraOffset << " char=" << s.character
        << " name='" << s.playerName << "' cmd='" << s.commandFile << "' out='" << s.commandOutFile
        << "' direct=" << s.directConnect << " rate=" << s.outputRate << " prio=" << s.soundPriority
        << " levelSet='" << o.levelSet << "' defaults=" << o.createDefaults << " net="
        << o.sessionOpen << "/" << o.connectStep << "/" << o.joining << " lan=" << o.lan;
    return out.str();
}

// Reads the whole file byte for byte. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CommandLine : public testing::Test {
protected:
    // Each test runs inside its own new temporary directory, so files the parser writes, such as
    // the connect file, land there and are removed with it.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the name of the
        // directory it created.
        char pattern[] = "/tmp/ulmar_cmdline_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        std::filesystem::current_path(m_folder);
        Reset();
    }
    void TearDown() override
    {
        // The old working directory is restored before the temporary one is removed.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
        Reset();
    }
    // Clears the globals the parser writes before and after each test and before each table row.
    // It also empties the message-box log, so the version test counts only its own box.
    static void Reset()
    {
        ResetCommandLine();
        g_NetSessionOpen = 0;
        g_NetConnectStep = 0;
        g_NetJoining = 0;
        g_NetIsLan = 0;
        plat::MessageBoxClearLog();
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};

struct Case {
    const char* line;
    void (*expect)(Outcome& o);   // the changes from the initial values
};

// Benchmark runs pace themselves at 1 ms whatever frame limit is asked for.
void BenchmarkPace(Outcome& o)
{
    o.switches.benchmark = 1;
    o.switches.frameLimitOn = 1;
    o.switches.frameLimitMs = 1;
}

// A game-index run is a benchmark run that skips the launcher.
void GameIndexRun(Outcome& o)
{
    BenchmarkPace(o);
    o.switches.gameIndex = 1;
    o.switches.skipLauncher = 1;
}

// Either network option opens a session and starts joining it.
void Joining(Outcome& o)
{
    o.sessionOpen = 1;
    o.connectStep = 1;
    o.joining = 1;
}

// Each row pairs a command line with the changes it should make. Option names match regardless of
// case, and a leading + works like -. A rejected value leaves the switch at its default: a frame
// rate of 0 or a word, a mouse average outside 0 to 10, or a sound skip or update of 0 or less. A
// later bad value for -Char or -camera throws away the earlier good one, while -camera with no
// value keeps it. +name keeps only the first 16 characters.
const Case CASES[] = {
    {"-nosound", [](Outcome& o) { o.switches.soundOff = 1; }},
    {"-NOSOUND", [](Outcome& o) { o.switches.soundOff = 1; }},
    {"-MaxFramerate 40",
     [](Outcome& o) {
         // 40 frames per second becomes a 25 ms frame limit, 1000 / 40.
         o.switches.frameLimitOn = 1;
         o.switches.frameLimitMs = 25;
     }},
    {"-MaxFramerate 0", [](Outcome&) {}},
    {"-MaxFramerate fast", [](Outcome&) {}},
    {"-Benchmark -MaxFramerate 40", BenchmarkPace},
    {"-MaxFramerate 40 -Benchmark", BenchmarkPace},
    {"-AverageMouse 11", [](Outcome&) {}},
    {"-AverageMouse -1", [](Outcome&) {}},
    {"-AverageMouse 0", [](Outcome& o) { o.switches.mouseAveraging = 0; }},
    {"-AverageMouse 10", [](Outcome& o) { o.switches.mouseAveraging = 10; }},
    {"-AverageMouse none", [](Outcome&) {}},
    {"-LevelSet", [](Outcome&) {}},
    {"-LevelSet x.lss", [](Outcome& o) { o.levelSet = "x.lss"; }},
    {"-datfile data/other.lss", [](Outcome& o) { o.levelSet = "data/other.lss"; }},
    // Two trailing blanks: a further word exists but none can be scanned, so the default returns.
    {"-LevelSet x.lss -LevelSet  ", [](Outcome&) {}},
    {"+name ABCDEFGHIJKLMNOPQR",
     [](Outcome& o) { std::snprintf(o.switches.playerName, 17, "ABCDEFGHIJKLMNOP"); }},
    {"-Name Mira", [](Outcome& o) { std::snprintf(o.switches.playerName, 17, "Mira"); }},
    {"-Name", [](Outcome&) {}},
    {"-GameIndex", GameIndexRun},
    {"-GameIndex -MaxFramerate 40", GameIndexRun},
    {"-CommandFile -NoSound",
     [](Outcome& o) {
         // The word after -CommandFile is taken as the file name even though it looks like an
         // option, and it is then examined as an option too.
         o.switches.commandFile = "-NoSound";
         o.switches.soundOff = 1;
     }},
    {"-CommandFile", [](Outcome&) {}},
    {"-CommandFile run.txt -CommandOutFile out.txt",
     [](Outcome& o) {
         o.switches.commandFile = "run.txt";
         o.switches.commandOutFile = "out.txt";
     }},
    {"-SoundFrameSkip 0", [](Outcome&) {}},
    {"-SoundFrameSkip -1", [](Outcome&) {}},
    {"-SoundFrameSkip 2", [](Outcome& o) { o.switches.soundFrameSkip = 2; }},
    {"-soundUpdate 0", [](Outcome&) {}},
    {"-soundUpdate -5", [](Outcome&) {}},
    {"-soundUpdate 30", [](Outcome& o) { o.switches.soundUpdateMs = 30; }},
    {"-Char", [](Outcome&) {}},
    {"-Char 3", [](Outcome& o) { o.switches.character = 3; }},
    {"-Char 3 -Char x", [](Outcome&) {}},
    {"-camera 2.5", [](Outcome& o) { o.switches.cameraOffset = 2.5f; }},
    {"-camera 2.5 -camera high", [](Outcome&) {}},
    {"-camera 2.5 -camera", [](Outcome& o) { o.switches.cameraOffset = 2.5f; }},
    {"-Net -LAN",
     [](Outcome& o) {
         Joining(o);
         o.lan = 1;
     }},
    {"-LAN -Connect",
     [](Outcome& o) {
         // Beyond what Joining sets, -Connect adds only directConnect, and it clears the LAN flag
         // that -LAN set earlier.
         Joining(o);
         o.switches.directConnect = 1;
     }},
    {"-CreateDefaults -output44k -SoundExclusive -noStereo",
     [](Outcome& o) {
         // -output44k gives rate 44100, and -SoundExclusive gives priority 3.
         o.createDefaults = 1;
         o.switches.outputRate = 44100;
         o.switches.soundPriority = 3;
         o.switches.stereo = 0;
     }},
    {"  -NoSound    -FrameRate  ",
     [](Outcome& o) {
         // Leading, repeated and trailing blanks are skipped.
         o.switches.soundOff = 1;
         o.switches.showFrameRate = 1;
     }},
    // Only the blank separates words: a tab keeps the two halves together as one unknown word.
    {"-NoSound\t-FrameRate", [](Outcome&) {}},
    {"-Bogus 12 nosound", [](Outcome&) {}},
};

TEST_F(CommandLine, OptionTableSetsExactlyTheSwitchesOfEachLine)
{
    // Every row starts from reset globals, so one row cannot leak into the next.
    for (const Case& c : CASES) {
        Reset();
        ParseCommandLine(c.line);
        Outcome expected;
        c.expect(expected);
        Outcome observed = Observed();
        EXPECT_TRUE(observed == expected) << "line: \"" << c.line << "\"\n  expected "
                                          << Describe(expected) << "\n  observed "
                                          << Describe(observed);
    }
}

TEST_F(CommandLine, ConnectWithAddressWritesConnectFileAndStartsInternetGame)
{
    // The word after -Connect is the address that is written to the connect file.
    ParseCommandLine("-LAN -Connect host:12888 -NoSound");
    EXPECT_EQ(ReadFile(CONNECT_CONFIG_FILE), "connect host:12888\n");
    EXPECT_EQ(g_NetSessionOpen, 1);
    EXPECT_EQ(g_NetConnectStep, 1);
    EXPECT_EQ(g_NetJoining, 1);
    EXPECT_EQ(g_NetIsLan, 0);
    EXPECT_EQ(g_CommandLine.directConnect, 1);
    EXPECT_EQ(g_CommandLine.soundOff, 1);   // the address word was examined as an option too

    // Reset leaves the connect file in place, and +CONNECT with no address does not touch it.
    Reset();
    ParseCommandLine("+CONNECT");
    EXPECT_EQ(g_CommandLine.directConnect, 1);
    EXPECT_EQ(ReadFile(CONNECT_CONFIG_FILE), "connect host:12888\n");   // not written again
}

TEST_F(CommandLine, ConnectWithoutAddressWritesNoFile)
{
    // With no address there is no connect file, though the session is still opened.
    ParseCommandLine("+connect");
    EXPECT_FALSE(std::filesystem::exists(CONNECT_CONFIG_FILE));
    EXPECT_EQ(g_NetSessionOpen, 1);
}

TEST_F(CommandLine, VersionShowsItsBoxOnceAndParsingGoesOn)
{
    // The box text and title are compared exactly, and the -NoSound after -version still takes
    // effect.
    ParseCommandLine("-version -NoSound");
    const auto& log = plat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Ulmar Build: Feb  2 1999  10:19:32");
    EXPECT_EQ(log[0].title, "Version info");
    EXPECT_EQ(log[0].buttons, plat::MbButtons::Ok);
    EXPECT_EQ(g_CommandLine.soundOff, 1);
}

TEST_F(CommandLine, LevelSetPathThatDoesNotFitKeepsThePreviousPath)
{
    // A path of LEVEL_SET_PATH_SIZE characters leaves no room for the terminating NUL, so it is
    // refused. One character fewer fits exactly.
    std::string longPath(LEVEL_SET_PATH_SIZE, 'a');
    ParseCommandLine("-LevelSet " + longPath);
    EXPECT_STREQ(g_LevelSetPath, LEVEL_SET_DEFAULT_PATH);
    std::string fitting(LEVEL_SET_PATH_SIZE - 1, 'b');
    ParseCommandLine("-LevelSet " + fitting);
    EXPECT_EQ(std::string(g_LevelSetPath), fitting);
}

TEST_F(CommandLine, LevelSetPathHoldingANulByteKeepsThePreviousPath)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps the embedded NUL bytes, which a plain string
    // literal would cut off at the first one.
    ParseCommandLine("-LevelSet \0\0data/x.lss"s);
    EXPECT_STREQ(g_LevelSetPath, LEVEL_SET_DEFAULT_PATH);
    // SetLevelSetPath reports the refusal by returning false and leaves the path unchanged.
    EXPECT_FALSE(SetLevelSetPath("data/a\0b.lss"s));
    EXPECT_STREQ(g_LevelSetPath, LEVEL_SET_DEFAULT_PATH);
}

} // namespace
