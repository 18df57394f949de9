// shell_requests_test.cpp -- the launcher window and the launcher requests of a running game:
// stored only when none is pending, carried out by the game loop's step under its conditions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "audio/audio.h"
#include "audio/channels.h"
#include "support/standin.h"
#include "datagen/launcher_files.h"
#include "input/input.h"
#include "launcher/launcher.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "platform/devices/devices.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"
#include "shell/cmdline.h"
#include "shell/shell.h"

namespace {

class ShellRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the window class once per process. The flag is set only after success, so a
        // failed registration is tried again by the next test.
        static bool registered = false;
        if (!registered) {
            plat::WindowClass windowClass;
            windowClass.name = "ShellRequestsTest";
            windowClass.proc = LauncherWndProc;
            ASSERT_TRUE(plat::RegisterWindowClass(windowClass));
            registered = true;
        }
        // The pid in the name keeps concurrent processes from sharing one menu file.
        menuPath_ = (std::filesystem::temp_directory_path() /
                     ("ulmar-shell-menu-" + std::to_string(::getpid()) + ".mnu"))
                        .string();
        ASSERT_TRUE(datagen::WriteFile(menuPath_, datagen::BuildMenuFile(datagen::SampleMenuFileSpec())));
        ShellReset();
        // The key and device settings as a first start has them (an earlier test may have
        // switched the system keys off).
        SetInputDefaults();
        ResetCommandLine();
        StandInClear();
        g_LauncherMenu = LoadMenuFile(menuPath_.c_str(), MENU_FILE_VERSION);
        ASSERT_NE(g_LauncherMenu, nullptr);
        // 632 by 453 is the window size that the status-line and splash tests below compute with.
        window_ = plat::CreateWindow("ShellRequestsTest", "launcher", 0, 0, 632, 453);
        ASSERT_NE(window_, nullptr);
        g_LauncherWindow = window_;
        // Records the test's thread as the main thread.
        g_MainThreadId.store(plat::CurrentThreadId());
        plat::ShowWindow(window_, plat::ShowCommand::Show);
        // A mouse to acquire; a poll carries out any clear left posted.
        plat::dev::DevicesReset();
        CreateMouseDevice(nullptr);
        PollInput();
    }

    void TearDown() override
    {
        // stopping is set before the window is destroyed.
        g_Shell.stopping = 1;
        plat::DestroyWindow(window_);
        g_LauncherWindow = nullptr;
        g_MainThreadId.store(0);
        FreeMenuSet(g_LauncherMenu);
        g_LauncherMenu = nullptr;
        std::filesystem::remove(menuPath_);
        // Restores the priority, since some tests lower it.
        plat::ThreadSetPriority(nullptr, plat::ThreadPriority::Normal);
        ShellReset();
        ShutdownInput();
        plat::dev::DevicesReset();
    }

    // The game runs full screen.
    void GameRunning()
    {
        // Sets all four flags to the state of a game running full screen. RequestsWaitForTheDriver
        // instead leaves driverInitialised unset.
        g_Shell.driverInitialised.store(1);
        g_Shell.gameRunning.store(1);
        g_Shell.gameSuspended.store(0);
        g_Shell.shownFromGame.store(0);
    }

    void Request(uint32_t request)
    {
        // Clears any pending request first, because a store succeeds only when none pends. The
        // request is then handled at once.
        g_LauncherRequest.store(0);
        EXPECT_TRUE(StoreLauncherRequest(request));
        HandleLauncherRequest();
    }

    plat::Window* window_ = nullptr;
    std::string menuPath_;
};

TEST_F(ShellRequests, ARequestIsStoredOnlyWhenNonePends)
{
    EXPECT_TRUE(StoreLauncherRequest(MSG_FOCUS_LOST));
    // Rejected while the first request still pends, and the pending one stays as it was.
    EXPECT_FALSE(StoreLauncherRequest(MSG_BACK_TO_GAME));
    RequestShowLauncher();
    EXPECT_EQ(g_LauncherRequest.load(), MSG_FOCUS_LOST);
    // Handling empties the slot, back to 0, so a new request can be stored.
    HandleLauncherRequest();
    EXPECT_EQ(g_LauncherRequest.load(), 0u);
    RequestShowLauncher();
    EXPECT_EQ(g_LauncherRequest.load(), MSG_SHOW_LAUNCHER);
}

TEST_F(ShellRequests, FocusLostMinimisesAndBackToGameResumes)
{
    GameRunning();
    g_GameScreenActive.store(1);
    Request(MSG_FOCUS_LOST);
    EXPECT_TRUE(plat::IsWindowMinimised(window_));
    EXPECT_EQ(g_GameScreenActive.load(), 0) << "input stops polling";
    // Counted after the focus loss, so the +1 below comes only from resuming.
    const int32_t acquires = plat::dev::MouseAcquireCount();
    EXPECT_EQ(g_Shell.gameRunning.load(), 0);
    EXPECT_EQ(g_Shell.gameSuspended.load(), 1);
    EXPECT_EQ(g_Shell.cursorShown.load(), 1);
    Request(MSG_BACK_TO_GAME);
    EXPECT_FALSE(plat::IsWindowMinimised(window_));
    EXPECT_EQ(g_Shell.gameRunning.load(), 1);
    EXPECT_EQ(g_Shell.gameSuspended.load(), 0);
    EXPECT_EQ(g_Shell.cursorShown.load(), 0);
    EXPECT_EQ(plat::dev::MouseAcquireCount(), acquires + 1);
    EXPECT_EQ(g_GameScreenActive.load(), 1);
}

TEST_F(ShellRequests, FocusLostWhileShownFromTheGameDoesNotMinimise)
{
    GameRunning();
    // Marks the launcher as shown from the game and suspends the game.
    plat::SendMessage(window_, MSG_RETURN_TO_LAUNCHER, 0, 0);
    EXPECT_EQ(g_Shell.shownFromGame.load(), 1);
    EXPECT_EQ(g_Shell.gameSuspended.load(), 1);
    // The host takes the focus away: WM_KILLFOCUS stores the request.
    plat::SetFocus(window_);
    g_LauncherRequest.store(0);
    // A simulated loss of focus, which stores the request through the window's own focus handling.
    plat::InjectFocus(window_, false);
    EXPECT_EQ(g_LauncherRequest.load(), MSG_FOCUS_LOST);
    HandleLauncherRequest();
    EXPECT_FALSE(plat::IsWindowMinimised(window_));
    EXPECT_EQ(g_Shell.gameSuspended.load(), 1);
    // Nor does focus coming back resume a game whose launcher was shown from it.
    Request(MSG_BACK_TO_GAME);
    EXPECT_EQ(g_Shell.gameRunning.load(), 0);
    // Action 951 does.
    plat::SendMessage(window_, MSG_MENU_ACTION, 951, 0);
    EXPECT_EQ(g_Shell.gameRunning.load(), 1);
    EXPECT_EQ(g_Shell.shownFromGame.load(), 0);
}

TEST_F(ShellRequests, AfterShowLauncherNeitherRequestNorActionResumes)
{
    GameRunning();
    // Leaves the game neither running nor suspended, so nothing below resumes it.
    Request(MSG_SHOW_LAUNCHER);
    EXPECT_EQ(g_Shell.gameRunning.load(), 0);
    EXPECT_EQ(g_Shell.gameSuspended.load(), 0);
    EXPECT_FALSE(plat::IsWindowMinimised(window_));
    Request(MSG_BACK_TO_GAME);
    EXPECT_EQ(g_Shell.gameRunning.load(), 0);
    plat::SendMessage(window_, MSG_MENU_ACTION, 951, 0);
    EXPECT_EQ(g_Shell.gameRunning.load(), 0);
    EXPECT_EQ(g_LauncherMenu->inputOn, 1) << "with no game to go back to, the launcher still answers";
}

// "To Game" in the launcher before the first start has no game to go back to: the launcher's
// menu keeps taking the player's clicks and keys (it went deaf for good), and nothing starts.
TEST_F(ShellRequests, BackToGameBeforeTheFirstStartLeavesTheLauncherAnswering)
{
    ASSERT_NE(g_LauncherMenu, nullptr);
    ASSERT_EQ(g_Shell.gameSuspended.load(), 0);
    ASSERT_EQ(g_LauncherMenu->inputOn, 1);
    plat::SendMessage(window_, MSG_MENU_ACTION, 951, 0);
    EXPECT_EQ(g_LauncherMenu->inputOn, 1);
    EXPECT_EQ(g_Shell.gameRunning.load(), 0);
    EXPECT_EQ(g_Shell.mainPriorityLowered.load(), 0);
}

TEST_F(ShellRequests, HostActionsOpenHostAGameAndHostOnlyAfterItsOk)
{
    StandInClear();
    SetupDialogClearLog();
    // Scripted dialog answers in order: 0 for the first dialog, which the test treats as
    // cancelled, then 1.
    SetupDialogScript({0, 1});
    g_NetHostLanChoice = 0;
    // Action 1000 with the LAN choice still at 0.
    plat::SendMessage(window_, MSG_MENU_ACTION, 1000, 0);
    EXPECT_EQ(g_NetHosting, 0) << "cancelled: no hosting";
    EXPECT_EQ(g_NetIsLan, 0);
    // Action 1100 turns the LAN choice on, and the second, accepted dialog sets g_NetIsLan.
    plat::SendMessage(window_, MSG_MENU_ACTION, 1100, 0);
    EXPECT_EQ(g_NetHostLanChoice, 1) << "a LAN game";
    EXPECT_EQ(g_NetIsLan, 1) << "the dialog saw the LAN choice";
    const std::vector<SetupDialogRecord> log = SetupDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].dialog, DIALOG_HOST_GAME);
    EXPECT_EQ(log[1].dialog, DIALOG_HOST_GAME);
    // Reset so later tests start without hosting and without LAN.
    g_NetIsLan = 0;
    g_NetHosting = 0;
    g_NetHostLanChoice = 0;
}

// The Help action shows the launcher's help file of the working folder in the help viewer, or says
// that it cannot open it.
TEST_F(ShellRequests, TheHelpActionShowsTheHelpFileOfTheWorkingFolder)
{
    const std::filesystem::path kept = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ulmar-shell-help-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // An empty folder, so the first help request finds no qman.hlp.
    std::filesystem::current_path(folder);
    auto shown = [this] {
        // An empty script, and a cleared log so only this action's box is counted.
        plat::MessageBoxScript({});
        plat::MessageBoxClearLog();
        // The captured stderr is discarded.
        testing::internal::CaptureStderr();
        plat::SendMessage(window_, MSG_MENU_ACTION, 750, 0);
        testing::internal::GetCapturedStderr();
        const std::vector<plat::MessageBoxRecord> log = plat::MessageBoxLog();
        plat::MessageBoxClearLog();
        EXPECT_EQ(log.size(), 1u);
        if (log.empty()) return std::string();
        EXPECT_EQ(log[0].owner, window_);
        EXPECT_EQ(log[0].title, "Help");
        return log[0].text;
    };
    EXPECT_EQ(shown(), "Cannot open the help file qman.hlp.");
    // Worked through the expected text: "\r" becomes a space and byte 0x01 becomes '?', while tab
    // and '\n' stay. So "Launcher\r\n" shows as "Launcher \n".
    std::ofstream("qman.hlp", std::ios::binary) << "Launcher\r\n\tStart: Enter\x01\n";
    EXPECT_EQ(shown(), "Launcher \n\tStart: Enter?\n");
    std::filesystem::current_path(kept);
    std::filesystem::remove_all(folder);
}

TEST_F(ShellRequests, RequestsWaitForTheDriver)
{
    // Only gameRunning is set, driverInitialised is not, and the focus-lost request changes
    // nothing.
    g_Shell.gameRunning.store(1);
    Request(MSG_FOCUS_LOST);
    EXPECT_FALSE(plat::IsWindowMinimised(window_));
    EXPECT_EQ(g_Shell.gameRunning.load(), 1);
}

TEST_F(ShellRequests, ControllerPageShowsAtNormalPriority)
{
    GameRunning();
    plat::ThreadSetPriority(nullptr, plat::ThreadPriority::BelowNormal);
    g_Shell.mainPriorityLowered.store(1);
    // Starts from a deeper page so that emptying the page stack is visible.
    MenuGotoPage(window_, g_LauncherMenu, "INTERNETJOINHOST");
    plat::SendMessage(window_, MSG_RETURN_TO_CONTROLLERS, 0, 0);
    EXPECT_EQ(g_LauncherMenu->pageNames[MenuCurrentPage(g_LauncherMenu)], "CONTROLLER");
    EXPECT_EQ(g_LauncherMenu->stackDepth, 1) << "the page stack was emptied first";
    EXPECT_EQ(plat::ThreadGetPriority(nullptr), plat::ThreadPriority::Normal);
    EXPECT_EQ(g_LauncherMenu->inputOn, 1);
    // 0x8008 shows the main page and leaves the priority alone.
    plat::ThreadSetPriority(nullptr, plat::ThreadPriority::BelowNormal);
    plat::SendMessage(window_, MSG_RETURN_TO_LAUNCHER, 0, 0);
    EXPECT_EQ(MenuCurrentPage(g_LauncherMenu), MENU_PAGE_MAIN);
    EXPECT_EQ(plat::ThreadGetPriority(nullptr), plat::ThreadPriority::BelowNormal);
}

// The game's "setup controls" shows the controller page of the sample launcher: its title and a
// labelled button for each controller dialog, the key maps and the way back, which gives the game
// back. No control of the page goes without a label.
TEST_F(ShellRequests, TheControllerPageLabelsItsButtonsAndLeadsBackToTheGame)
{
    GameRunning();
    plat::SendMessage(window_, MSG_RETURN_TO_CONTROLLERS, 0, 0);
    const int32_t page = MenuCurrentPage(g_LauncherMenu);
    ASSERT_EQ(g_LauncherMenu->pageNames[static_cast<size_t>(page)], "CONTROLLER");
    bool titled = false;
    // The page's title is a text record on this page with caption CONTROLLER.
    for (const TextRecord& t : g_LauncherMenu->texts) titled = titled || (t.page == page && t.caption == "CONTROLLER");
    EXPECT_TRUE(titled);
    std::map<int32_t, std::string> captions;
    for (const TextButtonRecord& b : g_LauncherMenu->textButtons)
        if (b.page == page) captions[b.winId] = b.caption;
    // 900, 910 and 920 open the keyboard, joystick and mouse dialogs (see
    // ControlActionsAndCommandsOpenTheirSetupDialogs), and 951 gives the game back.
    for (int32_t action : {900, 910, 920, 990, 995, 951}) {
        SCOPED_TRACE(action);
        ASSERT_EQ(captions.count(action), 1u);
        EXPECT_FALSE(captions[action].empty());
    }
    // No list, combo box or edit field may sit on this page.
    for (const ListBoxRecord& r : g_LauncherMenu->listBoxes) EXPECT_NE(r.page, page) << "an unlabelled list";
    for (const ComboBoxRecord& r : g_LauncherMenu->comboBoxes) EXPECT_NE(r.page, page) << "an unlabelled box";
    for (const EditRecord& r : g_LauncherMenu->edits) EXPECT_NE(r.page, page) << "an unlabelled field";
    plat::SendMessage(window_, MSG_MENU_ACTION, 951, 0);
    EXPECT_EQ(g_Shell.gameRunning.load(), 1);
    EXPECT_EQ(g_Shell.shownFromGame.load(), 0);
}

TEST_F(ShellRequests, ActivationLocksKeysOnlyOnceTheDriverIsUp)
{
    // With the driver down, deactivation stores no request and posts no clear.
    g_Shell.driverInitialised.store(0);
    plat::SendMessage(window_, plat::WM_ACTIVATE, plat::WA_INACTIVE, 0);
    EXPECT_EQ(g_LauncherRequest.load(), 0u);
    EXPECT_EQ(ClearAllControllersPending(), 0);
    g_Shell.driverInitialised.store(1);
    plat::SendMessage(window_, plat::WM_ACTIVATE, plat::WA_INACTIVE, 0);
    EXPECT_EQ(g_LauncherRequest.load(), MSG_FOCUS_LOST);
    EXPECT_EQ(ClearAllControllersPending(), 1) << "the main thread posts the clear to the next poll";
    EXPECT_EQ(g_Shell.systemKeysLocked.load(), 0) << "system keys are allowed by default";
}

TEST_F(ShellRequests, TwoSoundTimerTicksLeaveOneSoundUpdateWaiting)
{
    // The ticks post only while the channels exist and sound is on.
    struct Case {
        int32_t channels;
        int32_t soundOn;
        int32_t updates;
    };
    // Only channels and sound both on give an update, and two ticks then leave just one message
    // waiting.
    for (const Case c : {Case{1, 1, 1}, Case{0, 1, 0}, Case{1, 0, 0}}) {
        // The trace labels are 11, 1 and 10.
        SCOPED_TRACE(c.channels * 10 + c.soundOn);
        g_ChannelsCreated.store(c.channels);
        g_SoundOn.store(c.soundOn);
        SoundTimerTick(window_);
        SoundTimerTick(window_);
        int32_t updates = 0;
        plat::Message message;
        // Drains every queued message, so each case starts with an empty queue.
        while (plat::PeekMessage(message, true)) {
            if (message.message == plat::WM_APP) ++updates;
        }
        EXPECT_EQ(updates, c.updates);
    }
    // Restores both globals to off.
    g_ChannelsCreated.store(0);
    g_SoundOn.store(0);
}

TEST_F(ShellRequests, StatusLineTakesTheBankLoadersLine)
{
    SetStatusLine("Loading Sound File...done.");
    const int32_t before = StatusLineDrawCount();
    RepaintStatusStrip();
    EXPECT_STREQ(StatusLineText(), "Loading Sound File...done.");
    EXPECT_EQ(StatusLineDrawCount(), before + 1);
    // DrawStatusLine returns the text's top: 453 - 2 - LAUNCHER_FONT_HEIGHT.
    EXPECT_EQ(DrawStatusLine(), 453 - 2 - LAUNCHER_FONT_HEIGHT);
}

// While the program starts the window shows the start-up picture (resource 134) stretched over
// it, with the status text in yellow 30 pixels in and 2 above the bottom less the font height;
// then the pages.
TEST_F(ShellRequests, SplashWhileStartingWithTheStatusTextThenThePages)
{
    const std::filesystem::path tree =
        std::filesystem::temp_directory_path() / ("ulmar-shell-splash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tree / "res");
    // A 16 by 12 picture with a frame colour and an inside colour, stretched over the whole
    // window.
    ASSERT_TRUE(datagen::WriteFile((tree / "res" / "134.bmp").string(),
                                   datagen::BuildFramedPicture(16, 12, 0x3060A0, 0xA06030)));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(tree);
    g_Shell.splashShown = 1;
    SetStatusLine("Starting");
    plat::InvalidateRect(window_, nullptr);
    plat::UpdateWindow(window_);
    const std::string png = (tree / "splash.png").string();
    ASSERT_TRUE(plat::WindowWritePng(window_, png));
    plat::Surface s;
    ASSERT_TRUE(plat::SurfaceReadPng(png, s));
    ASSERT_EQ(s.width, 632);
    ASSERT_EQ(s.height, 453);
    EXPECT_EQ(plat::SurfacePixel(s, 0, 0), 0xA06030u);      // the frame at the corners
    EXPECT_EQ(plat::SurfacePixel(s, 631, 0), 0xA06030u);
    EXPECT_EQ(plat::SurfacePixel(s, 316, 200), 0x3060A0u);  // the inside
    // The top row of the status text.
    const int32_t top = 453 - 2 - LAUNCHER_FONT_HEIGHT;
    // Counts pure-yellow pixels in the half-open rectangle [left, right) × [from, to).
    auto yellow = [&s](int32_t left, int32_t right, int32_t from, int32_t to) {
        int32_t n = 0;
        for (int32_t y = from; y < to; ++y)
            for (int32_t x = left; x < right; ++x)
                n += plat::SurfacePixel(s, x, y) == 0xFFFF00u;
        return n;
    };
    // Yellow appears only at x ≥ 30 and y ≥ top, and nowhere else.
    EXPECT_GT(yellow(30, 632, top, 453), 0);
    EXPECT_EQ(yellow(0, 30, 0, 453), 0);
    EXPECT_EQ(yellow(0, 632, 0, top), 0);

    // With the splash off, the repaint shows the pages instead of the picture.
    g_Shell.splashShown = 0;
    plat::InvalidateRect(window_, nullptr);
    plat::UpdateWindow(window_);
    EXPECT_NE(plat::SurfacePixel(*plat::WindowSurface(window_), 316, 200), 0x3060A0u);
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(tree);
}

} // namespace

namespace {

TEST_F(ShellRequests, ControlActionsAndCommandsOpenTheirSetupDialogs)
{
    SetupDialogClearLog();
    // Six answers of 0, one for each dialog opened below.
    SetupDialogScript({0, 0, 0, 0, 0, 0});
    for (int32_t action : {900, 910, 920}) {
        plat::SendMessage(window_, MSG_MENU_ACTION, static_cast<uintptr_t>(action), 0);
    }
    // The same dialogs reached through window commands rather than menu actions.
    for (int32_t command : {40004, 40005, 40006}) {
        plat::SendMessage(window_, plat::WM_COMMAND, plat::MakeCommandParam(command, 0), 0);
    }
    std::vector<int32_t> opened;
    for (const SetupDialogRecord& r : SetupDialogLog()) {
        opened.push_back(r.dialog);
    }
    EXPECT_EQ(opened, (std::vector<int32_t>{DIALOG_KEYBOARD, DIALOG_SETUP_JOYSTICK, DIALOG_MOUSE_SETUP,
                                            DIALOG_KEYBOARD, DIALOG_CONTROLLER_SETUP, DIALOG_MOUSE_OWNER}));
}

} // namespace
