// shell_start_test.cpp -- WinMain in-process: the start failures, the scripted launcher loop, the
// game start and the order of the quit.
#include "shell_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "base/requests.h"
#include "base/settingsfile.h"
#include "input/console.h"
#include "input/input.h"
#include "platform/ui/menu.h"

namespace {

using ::testing::ElementsAreArray;

// ---- Start failures -----------------------------------------------------------------------
struct StartFailure {
    const char* what;
    // Runs on the fresh fixture before Run, to take away a file, claim the instance or set a fake
    // driver answer.
    std::function<void(ShellRunTest*)> arrange;
    const char* commandLine;
    int32_t result;
    const char* box;   // "" none
};

// Gives the case lambdas, which are handed a ShellRunTest pointer and cast it, named calls into
// the fixture's tree.
class ShellStart : public ShellRunTest {
public:
    void Remove(const char* relative) { RemoveFromTree(relative); }
    std::string Tree(const char* relative) const { return TreePath(relative); }
};

TEST_F(ShellStart, FailuresEndTheStartWithTheirBoxAndResult)
{
    // The second-instance row claims the name first, so Run finds it taken and returns 0 with no
    // box; every other row returns 1. A driver answer of 0 shows the "Driver Failed" box, and an
    // answer of 2 shows none.
    const StartFailure cases[] = {
        {"second instance", [](ShellRunTest*) { ASSERT_EQ(plat::ClaimSingleInstance(SINGLE_INSTANCE_NAME), plat::InstanceClaim::Claimed); },
         "", 0, ""},
        {"no level-set file", [](ShellRunTest* t) { static_cast<ShellStart*>(t)->Remove("data/Ombrivale.lss"); },
         "", 1, "Can't find level set file \"data/Ombrivale.lss\".\nYou may need to re-install Ulmar2."},
        {"no menu file", [](ShellRunTest* t) { static_cast<ShellStart*>(t)->Remove("data/single.mnu"); }, "", 1,
         "Unable to load menu file(s)\ndata\\single.mnu: the menu file cannot be opened or read\nExiting Ulmar2!"},
        {"no font file", [](ShellRunTest* t) { static_cast<ShellStart*>(t)->Remove("data/fontbmp.bmf"); }, "", 1,
         "Unable to load menu file(s)\ndata\\fontbmp.bmf: the font file cannot be opened or read\nExiting Ulmar2!"},
        {"no sound bank",
         [](ShellRunTest* t) {
             for (const char* bank : {"data/q5snd.11c", "data/q5snd.11k", "data/q5snd.22c"}) {
                 static_cast<ShellStart*>(t)->Remove(bank);
             }
         },
         "-SkipConfig", 1, "No sound effect files found!\nVital Ulmar2 files may have been deleted."},
        {"no driver",
         [](ShellRunTest* t) {
             // An empty driver folder that exists means the scan finds no driver, which the shell
             // reports with the hardware box.
             const std::string empty = static_cast<ShellStart*>(t)->Tree("nodrivers");
             std::filesystem::create_directories(empty);
             SetRenderDriverFolder(empty.c_str());
         },
         "", 1,
         "No 3D-accelerated hardware cards\nor drivers found. Ulmar requires\n3D hardware acceleration. "
         "Consult\nREADME.TXT. Returning to Windows."},
        {"driver refuses with a message", [](ShellRunTest*) { FakeDriver().initializeAnswer = 0; }, "-SkipConfig",
         1, "Driver Failed. Application Terminating."},
        {"driver refuses silently", [](ShellRunTest*) { FakeDriver().initializeAnswer = 2; }, "-SkipConfig", 1, ""},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.what);
        // TearDown then SetUp give each row a fresh tree and fixture state, so a file removed by
        // one row does not carry into the next.
        TearDown();
        SetUp();
        c.arrange(this);
        EXPECT_EQ(Run(c.commandLine), c.result);
        const std::vector<std::string> boxes = BoxTexts();
        if (*c.box == '\0') {
            // The streamed front() is evaluated only when the expectation fails, that is, only
            // when a box exists.
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
        }
        // No row gets as far as the main window, and none reaches the QuitApp step of the quit.
        EXPECT_EQ(GetMainWindow(), nullptr);
        EXPECT_FALSE(TraceHas("QuitApp"));
        // Releasing the name after each row keeps a claim, by the shell or by the row itself, from
        // making the next row a second instance.
        plat::ReleaseSingleInstance(SINGLE_INSTANCE_NAME);
    }
}

// Step 11 reads the menu and font files: each refused form ends the start with one box, which
// names the file and says what is wrong with it.
TEST_F(ShellStart, EachBadMenuFileFormEndsTheStartWithOneBox)
{
    const std::string unable = "Unable to load menu file(s)\ndata\\single.mnu: not a readable menu file\nExiting Ulmar2!";
    const std::string unableFont =
        "Unable to load menu file(s)\ndata\\fontbmp.bmf: not a readable font file\nExiting Ulmar2!";
    const datagen::MenuFileSpec sample = datagen::SampleMenuFileSpec();
    // The page count, later used as a page number one past the last valid page.
    const int32_t pages = static_cast<int32_t>(sample.pageNames.size());
    // The sample file is built whole, then cut to end three bytes short, which lands inside its
    // last record.
    const datagen::Bytes whole = datagen::BuildMenuFile(sample);
    const datagen::Bytes cut(whole.begin(), whole.end() - 3);
    struct Case {
        const char* what;
        const char* file;
        datagen::Bytes bytes;
        std::vector<std::string> boxes;
    };
    std::vector<Case> cases;
    datagen::MenuFileSpec form = sample;
    // Growing the list to 300 page names gives a page count the reader refuses.
    form.pageNames.resize(300, "P");
    cases.push_back({"page count 300", "data/single.mnu", datagen::BuildMenuFile(form), {unable}});
    form = sample;
    form.lists[datagen::LIST_RECBOX].push_back(datagen::RecBoxSpec({0, 0, 1, 1}, {1, 2, 3}, pages));
    cases.push_back({"a control's page past the count", "data/single.mnu", datagen::BuildMenuFile(form), {unable}});
    form = sample;
    form.lists[datagen::LIST_BUTTON].push_back(
        datagen::ButtonSpec(0, {0, 0, 1, 1}, "", {}, 1, {}, {}, pages, 1, "", 1));
    cases.push_back({"a MENUACTION past the count", "data/single.mnu", datagen::BuildMenuFile(form), {unable}});
    cases.push_back({"a file ending inside a record", "data/single.mnu", cut, {unable}});
    form = sample;
    // A text control asking for verdana at size 5000 gets no font handle, and that is the only box
    // shown.
    form.lists[datagen::LIST_TEXT].push_back(datagen::TextSpec({0, 0, 1, 1}, {}, "", {"verdana", 5000}, 1));
    cases.push_back({"a font that cannot be made", "data/single.mnu", datagen::BuildMenuFile(form),
                     {"unable to get font handle in line 1."}});
    datagen::Bytes oldCut = cut;
    // Only the version changes and the cut remains, so the reader first warns of the wrong version
    // and then still fails on the cut, giving two boxes in that order.
    oldCut[0] = 104;   // the version word's low byte
    cases.push_back({"a wrong version, then a cut record", "data/single.mnu", oldCut,
                     {"Incorrect file read, Ulmar2 file(s) may be corrupted!", unable}});
    const datagen::Bytes fonts = datagen::BuildFontFile({datagen::SampleFontSpec("Small")});
    // The font file's cut ends five bytes short, inside its one font, and the box names
    // fontbmp.bmf instead.
    cases.push_back({"a font file ending inside a font", "data/fontbmp.bmf",
                     datagen::Bytes(fonts.begin(), fonts.end() - 5), {unableFont}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Each row overwrites one file of the fresh tree and leaves the other files whole.
        ASSERT_TRUE(datagen::WriteFile(Tree(c.file), c.bytes));
        EXPECT_EQ(Run("-SkipConfig"), 1);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(GetMainWindow(), nullptr);
        EXPECT_FALSE(TraceHas("QuitApp"));
        plat::ReleaseSingleInstance(SINGLE_INSTANCE_NAME);
    }
}

TEST_F(ShellStart, SecondInstanceMakesNoWindow)
{
    ASSERT_EQ(plat::ClaimSingleInstance(SINGLE_INSTANCE_NAME), plat::InstanceClaim::Claimed);
    EXPECT_EQ(Run(""), 0);
    // The shell returns before it makes the launcher window or creates the sound device.
    EXPECT_EQ(g_Shell.launcherFontMade, 0);   // no WM_CREATE came
    EXPECT_EQ(StandInCount("CreateSoundDevice"), 0);
    plat::ReleaseSingleInstance(SINGLE_INSTANCE_NAME);
}

// ---- The scripted launcher loop ---------------------------------------------------------------
std::string s_TitleSeen;

// Records the title, scripts the two answers No then Yes, and posts the command twice: the No
// keeps the launcher open, so the second post asks again, and the Yes ends the loop with code 1.
void ExitTwiceHook(plat::Window* launcher)
{
    s_TitleSeen = plat::WindowTitle(launcher);
    plat::MessageBoxScript({plat::MbResult::No, plat::MbResult::Yes});
    plat::PostMessage(launcher, plat::WM_COMMAND, 40010, 0);
    plat::PostMessage(launcher, plat::WM_COMMAND, 40010, 0);
}

TEST_F(ShellStart, ExitAnsweredYesEndsTheLauncherWithExitCodeOne)
{
    SetLauncherLoopHook(ExitTwiceHook);
    EXPECT_EQ(Run(""), 1);
    ASSERT_EQ(plat::MessageBoxLog().size(), 2u);
    for (const plat::MessageBoxRecord& box : plat::MessageBoxLog()) {
        EXPECT_EQ(box.text, "Are you sure you want to exit Ulmar2?");
        EXPECT_EQ(box.title, "Question");
        EXPECT_NE(box.owner, nullptr);
    }
    // Leaving from the launcher runs only these three release steps and none of the game's quit
    // steps.
    const char* expected[] = {"ShutdownInput", "MixerRestore", "ReleaseSound"};
    EXPECT_THAT(Trace(), ElementsAreArray(expected));
    EXPECT_EQ(s_TitleSeen, "Ulmar 2 Game Launcher  v1.04  (Null (headless))")
        << "the stored driver is chosen and named in the title";
}

// Menu 113's check marks follow the commands that set what they show; then the exit.
void MenuMarksHook(plat::Window* launcher)
{
    plat::Menu* bar = g_LauncherMenuBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(g_RenderDriverCount, 2);
    // A driver index other than the chosen one, for the driver-item check at the end.
    const int32_t chosen = g_RenderDriver;
    const int32_t other = chosen == 0 ? 1 : 0;
    auto checked = [bar](int32_t id) { return (plat::GetMenuState(bar, id) & plat::MF_CHECKED) != 0; };
    // The switch as the start left it (the key map read at step 20 holds it).
    const bool keys = SystemKeysEnabled() != 0;
    // SendMessage handles each command before it returns, so the marks can be read right after it.
    auto command = [launcher](int32_t id) {
        plat::SendMessage(launcher, plat::WM_COMMAND, static_cast<uintptr_t>(id), 0);
    };
    struct Marks {
        const char* after;
        bool stereo, mono, rate11, rate22, keys;
    };
    auto expect = [&](const Marks& m) {
        SCOPED_TRACE(m.after);
        EXPECT_EQ(checked(MENU_CMD_STEREO), m.stereo);
        EXPECT_EQ(checked(MENU_CMD_MONO), m.mono);
        EXPECT_EQ(checked(MENU_CMD_11KHZ), m.rate11);
        EXPECT_EQ(checked(MENU_CMD_22KHZ), m.rate22);
        EXPECT_EQ(checked(MENU_CMD_SYSTEM_KEYS), m.keys);
    };
    // At the start stereo and 22 kHz are checked, the system-key mark matches the switch, and only
    // the chosen driver's item is checked.
    expect({"the start", true, false, false, true, keys});
    EXPECT_TRUE(checked(MENU_CMD_DRIVER_FIRST + chosen));
    EXPECT_FALSE(checked(MENU_CMD_DRIVER_FIRST + other));
    command(MENU_CMD_MONO);
    expect({"mono", false, true, false, true, keys});
    EXPECT_EQ(g_CommandLine.stereo, 0);
    command(MENU_CMD_11KHZ);
    // Mono and stereo, and 11 and 22 kHz, behave as exclusive pairs: one command moves the mark
    // and sets the matching g_CommandLine field.
    expect({"11 kHz", false, true, true, false, keys});
    EXPECT_EQ(g_CommandLine.outputRate, 11025);
    command(MENU_CMD_STEREO);
    command(MENU_CMD_22KHZ);
    expect({"stereo, 22 kHz", true, false, false, true, keys});
    command(MENU_CMD_SYSTEM_KEYS);
    expect({"system keys toggled", true, false, false, true, !keys});
    // A checked system-key mark means the keys are allowed, so the lock is the opposite of the
    // mark.
    EXPECT_EQ(g_Shell.systemKeysLocked.load(), keys ? 1 : 0);   // allowed: unlocked
    command(MENU_CMD_SYSTEM_KEYS);
    expect({"system keys toggled back", true, false, false, true, keys});
    EXPECT_EQ(g_Shell.systemKeysLocked.load(), keys ? 0 : 1);
    // A driver item moves the mark and names the driver in the title.
    command(MENU_CMD_DRIVER_FIRST + other);
    EXPECT_EQ(g_RenderDriver, other);
    EXPECT_TRUE(checked(MENU_CMD_DRIVER_FIRST + other));
    EXPECT_FALSE(checked(MENU_CMD_DRIVER_FIRST + chosen));
    EXPECT_NE(plat::WindowTitle(launcher).find(g_RenderDrivers[other].displayName), std::string::npos);
    // The exit is posted rather than sent, so the launcher loop handles it after the hook returns,
    // and the scripted Yes ends the run with code 1.
    plat::MessageBoxScript({plat::MbResult::Yes});
    plat::PostMessage(launcher, plat::WM_COMMAND, MENU_CMD_EXIT, 0);
}

TEST_F(ShellStart, MenuChecksFollowTheOutputKeysAndDriverCommands)
{
    // A key map with every binding cleared, the system-key switch among them: the mark follows
    // the map, not the switch's value before it was read.
    ASSERT_TRUE(datagen::WriteFile(Tree("data/default.key"), datagen::BuildKeyConfigFile(KEY_CONFIG_VERSION, 0)));
    SetLauncherLoopHook(MenuMarksHook);
    EXPECT_EQ(Run(""), 1);
}

// Posts menu action 700, which starts the game from the launcher; the run then ends through the
// game's quit with code 0.
void StartActionHook(plat::Window* launcher) { plat::PostMessage(launcher, MSG_MENU_ACTION, 700, 0); }

void StartWithoutDataHook(plat::Window* launcher)
{
    // Removes the level-set file after the launcher has started and before the game start is asked
    // for, so only the game start meets its absence.
    std::filesystem::remove("data/Ombrivale.lss");
    plat::PostMessage(launcher, MSG_MENU_ACTION, 700, 0);
}

TEST_F(ShellStart, Action700StartsTheGameWhichQuitsAfterItsFrames)
{
    // AUTOSWITCH is stored as 0 before the run; the global is set back to 1 afterward, as later
    // tests in the process would otherwise see the 0 loaded here.
    WriteSettingBool("System Variables", "AUTOSWITCH", 0);
    SetLauncherLoopHook(StartActionHook);
    EXPECT_EQ(Run(""), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(QuitRequested(), 1);
    EXPECT_TRUE(TraceHas("QuitApp"));
    EXPECT_EQ(g_AutoSwitch, 0) << "the console variables were loaded";
    g_AutoSwitch = 1;
    EXPECT_EQ(g_Shell.driverInitialised.load(), 1);
}

// Settings the start reads that hold no value they can have are said by file, key and text, and
// replaced by what is used: a sound mode of neither word, an effects volume outside a byte, a
// detail switch that is no number.
TEST_F(ShellStart, SettingsOutsideWhatTheyCanBeAreSaidAndReplaced)
{
    // A 600-character mode; the message quotes only its first 40 characters, followed by "...".
    WriteSettingString("Audio", "Mode", std::string(600, 'q').c_str());
    WriteSettingString("Audio", "EffectsVolume", "-1");
    // "+-2147483647" carries two signs, so it reads as no number and 0 is used.
    WriteSettingString("System Variables", "DETAIL", "+-2147483647");
    WriteSettingBool("System Variables", "AUTOSWITCH", 0);
    SetLauncherLoopHook(StartActionHook);
    // Stderr is captured around the run so the settings messages can be searched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(""), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // Set back to 1, as in the game-start test, because the run loaded 0.
    g_AutoSwitch = 1;
    const std::string file = SettingsFilePath();
    EXPECT_NE(said.find("Settings file " + file + ": [Audio] Mode=" + std::string(40, 'q') +
                        "... is neither stereo nor mono; stereo is used"),
              std::string::npos) << said;
    EXPECT_NE(said.find("[Audio] EffectsVolume=-1 is outside 0..255; 248 is used"), std::string::npos) << said;
    EXPECT_NE(said.find("[System Variables] DETAIL=+-2147483647 is not a number (0..1); 0 is used"),
              std::string::npos) << said;
    // The replacements are written back to the settings file: DETAIL reads 0 even with 7 given as
    // the fallback.
    EXPECT_STREQ(ReadSettingString("Audio", "Mode", ""), "stereo");
    EXPECT_EQ(ReadSettingInt("System Variables", "DETAIL", 7), 0);
    EXPECT_EQ(g_CommandLine.stereo, 1);
}

TEST_F(ShellStart, GameStartWithoutDataFileEndsWithExitCodeOne)
{
    SetLauncherLoopHook(StartWithoutDataHook);
    EXPECT_EQ(Run(""), 1);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Unable to find CARTDATA data file!\n\nApplication Terminating.");
    // The start fails before the game's quit, so QuitApp is not traced and the result is 1.
    EXPECT_FALSE(TraceHas("QuitApp"));
}

// ---- Quit order -------------------------------------------------------------------------------
struct QuitCase {
    const char* commandLine;
    std::vector<std::string> steps;
};

TEST_F(ShellStart, QuitJoinsTheThreadsThenReleasesInOrder)
{
    // The full quit of a game run: the game thread and streaming stop first, then the releases run
    // in exactly this order.
    const std::vector<std::string> full = {
        "StopGameThread", "StopStreaming", "QuitApp",  "UnlockSystemKeys", "SaveConsoleVariables",
        "CdClose",        "MixerRestore",   "DeleteFont",    "ShutdownDriver", "KillTimer",  "CloseDataFile",
        "NetClose",       "ReleaseSound",  "ShutdownInput",  "UnmapSoundBank"};
    // Copies the full list without the named step; it is only given names that the list holds.
    auto without = [&](const char* step) {
        std::vector<std::string> steps = full;
        steps.erase(std::find(steps.begin(), steps.end(), step));
        return steps;
    };
    std::vector<std::string> timed = full;
    // In the timed run StopSoundTimer comes just before ReleaseSound.
    timed.insert(std::find(timed.begin(), timed.end(), "ReleaseSound"), "StopSoundTimer");
    // -NoSound drops only ReleaseSound, leaving UnmapSoundBank in place, and -NoShutdown drops
    // only ShutdownDriver.
    const QuitCase cases[] = {
        {"-SkipConfig", full},
        {"-SkipConfig -NoSound", without("ReleaseSound")},
        {"-SkipConfig -NoShutdown", without("ShutdownDriver")},
        {"-SkipConfig -soundThread", timed},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // A fresh fixture for each command line, so the trace holds only that run's steps.
        TearDown();
        SetUp();
        EXPECT_EQ(Run(c.commandLine), 0);
        EXPECT_THAT(Trace(), ElementsAreArray(c.steps));
        EXPECT_TRUE(BoxTexts().empty());
    }
}

TEST_F(ShellStart, DriverWantingInitialisationAfterTexturesIsInitialisedOnce)
{
    // A caps answer of 1 asks for initialisation after the textures; the calls must start with
    // SetCapsBits then InitializeDriver, and InitializeDriver must appear once.
    FakeDriver().capsAnswer = 1;
    EXPECT_EQ(Run("-SkipConfig"), 0);
    const std::vector<std::string> calls = FakeDriverCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitializeDriver"), 1);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "SetCapsBits");
    EXPECT_EQ(calls[1], "InitializeDriver");
}

} // namespace
