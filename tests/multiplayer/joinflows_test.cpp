// joinflows_test.cpp -- the launcher's join and host flows on a headless window with the pages'
// controls: name checks and the recent names, the version check, the level set, the password and
// colour controls, the listing client's exit codes, and a host that asks nobody.
#include <thread>

#include "base/settingsfile.h"
#include "datagen/launcher_files.h"
#include "datagen/writer.h"
#include "multiplayer/gm_fixture.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/net_pool.h"
#include "platform/ui/controls.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

namespace {

// Fixture for the launcher flows: a headless window whose child controls carry the ids the tests
// read through Control, a settings file inside the test's own folder, and the net globals reset
// before each test.
class JoinFlows : public GmFolder {
protected:
    void SetUp() override
    {
        GmFolder::SetUp();
        // The static flag keeps registration to once per process, while the window itself is made
        // anew in each SetUp.
        static bool registered = false;
        if (!registered) {
            plat::WindowClass windowClass;
            windowClass.name = "JoinFlowsTest";
            windowClass.proc = plat::DefWindowProc;
            ASSERT_TRUE(plat::RegisterWindowClass(windowClass));
            registered = true;
        }
        // Settings go to ulmar2.ini in this test's fresh folder, so names and the character saved
        // by CheckPlayerName in one test never reach another.
        SetSettingsFile((folder_ + "/ulmar2.ini").c_str());
        window_ = plat::CreateWindow("JoinFlowsTest", "launcher", 0, 0, 640, 480);
        ASSERT_NE(window_, nullptr);
        // Two copies of the same controls: lan 0 uses ids 800, 815, 825 and 835, lan 1 the same
        // plus 400, so 1200, 1215, 1225 and 1235.
        for (int32_t lan = 0; lan < 2; ++lan) {
            const int32_t o = lan * 400;
            const uint32_t visible = plat::WS_VISIBLE;
            // The name control is an editable drop-down, so the typed text and the remembered
            // names share one control; its item count is later checked as the list of known names.
            plat::CreateChildWindow(plat::COMBOBOX_CLASS, "", visible | plat::CBS_DROPDOWN, 0, 0, 100, 100, window_, 800 + o);
            plat::Window* characters =
                plat::CreateChildWindow(plat::COMBOBOX_CLASS, "", visible | plat::CBS_DROPDOWNLIST, 0, 0, 100, 100, window_, 815 + o);
            plat::Window* colours =
                plat::CreateChildWindow(plat::COMBOBOX_CLASS, "", visible | plat::CBS_DROPDOWNLIST, 0, 0, 100, 100, window_, 825 + o);
            plat::CreateChildWindow(plat::EDIT_CLASS, "", visible, 0, 0, 100, 20, window_, 835 + o);
            // Three characters and three colours give selections 0 to 2 for CB_SETCURSEL below.
            for (const char* c : {"Ulmar", "Avel", "Korr"}) {
                plat::SendMessage(characters, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(c));
            }
            for (const char* c : {"None", "Red", "Blue"}) {
                plat::SendMessage(colours, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(c));
            }
        }
        // The message box log and the game type, hosting flag and game settings are cleared so a
        // box or a value left by an earlier test cannot satisfy this one.
        plat::MessageBoxClearLog();
        g_NetGameType = 0;
        g_NetHosting = 0;
        g_NetGame = NetGameSettings{};
    }
    void TearDown() override
    {
        // Settings file, listing program path and net pool session are reset before the base
        // TearDown leaves the folder and removes it.
        plat::DestroyWindow(window_);
        SetSettingsFile(nullptr);
        SetListingProgramPath(nullptr);
        net_pool::ResetSession();
        GmFolder::TearDown();
    }
    plat::Window* Control(int32_t id) { return plat::FindControl(window_, id); }
    // Text of the latest message box, or "" when none was shown since the last clear; tests
    // compare with "" to assert that no box appeared.
    std::string LastBox()
    {
        const auto& log = plat::MessageBoxLog();
        return log.empty() ? std::string() : log.back().text;
    }
    // Writes a level set with the given level names to data/Ombrivale.lsm; mkdir -p lets the data
    // folder already exist.
    void PutLevelSet(const std::vector<std::string>& names)
    {
        std::system(("mkdir -p '" + folder_ + "/data'").c_str());
        ASSERT_TRUE(datagen::WriteFile(folder_ + "/data/Ombrivale.lsm", datagen::BuildNamedLevelSet(names)));
    }
    plat::Window* window_ = nullptr;
};

TEST_F(JoinFlows, PlayerNamesAreCheckedCutAndRemembered)
{
    struct Case {
        const char* typed;
        int32_t ok;
        const char* box;
    };
    // Each typed name with the expected result and box: the empty, space-led and backslash names
    // fail, and a 17-letter name passes silently.
    const Case cases[] = {
        {"", 0, "Please type in a player name."},
        {" ", 0, "Player name cannot start with a space."},
        {"a\\b", 0, "Player name cannot contain a backslash (\\) character."},
        {"ABCDEFGHIJKLMNOPQ", 1, ""},
    };
    for (const Case& c : cases) {
        plat::SetWindowText(Control(800), c.typed);
        plat::MessageBoxClearLog();
        EXPECT_EQ(CheckPlayerName(window_, 0), c.ok) << c.typed;
        EXPECT_EQ(LastBox(), c.box) << c.typed;
    }
    EXPECT_STREQ(g_NetPlayerName, "ABCDEFGHIJKLMNOP") << "the 17th character is cut";
    // Character selection 2 and colour selection 1 are set before "Bob" is checked.
    plat::SendMessage(Control(815), plat::CB_SETCURSEL, 2, 0);
    plat::SendMessage(Control(825), plat::CB_SETCURSEL, 1, 0);
    plat::SetWindowText(Control(800), "Bob");
    ASSERT_EQ(CheckPlayerName(window_, 0), 1);
    // Checking "Bob" twice still leaves two names in the list: "Bob" and the cut 16-letter name.
    ASSERT_EQ(CheckPlayerName(window_, 0), 1);
    EXPECT_EQ(plat::SendMessage(Control(800), plat::CB_GETCOUNT, 0, 0), 2) << "a known name is not added again";
    EXPECT_EQ(g_NetCharacter, 2);
    // Colour selection 1 is stored as 0.
    EXPECT_EQ(g_NetColour, 0);
    // The newest name is Names_0; the earlier one moves to Names_1.
    EXPECT_EQ(std::string(ReadSettingString("Player", "Names_0", "")), "Bob");
    EXPECT_EQ(std::string(ReadSettingString("Player", "Names_1", "")), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(ReadSettingInt("Player", "Character", -1), 2);
    g_NetGameType = 1;
    ASSERT_EQ(CheckPlayerName(window_, 0), 1);
    EXPECT_EQ(g_NetColour, -1) << "team games have no colour";
}

// A hosting player reads integrated.cfg and the five-name level set from its own folder, and its
// permission step opens the session without sending a request, so the connect log has no "Getting
// permission".
TEST_F(JoinFlows, TheHostReadsItsOwnFileAndAsksNoPermission)
{
    PutLevelSet({"A", "B", "C", "D", "E"});
    Write("integrated.cfg", "[Config]\nGameType=CTF\nPassword=pw\nLevelSet=Ombrivale\n");
    g_NetHosting = 1;
    ASSERT_EQ(JoinGetServerConfiguration(window_, 1), 1);
    EXPECT_EQ(g_NetLevelNameCount, 5);
    EXPECT_EQ(g_NetLevelNames.size(), 5u);
    EXPECT_STREQ(JoinedLevelSetName(), "Ombrivale.lsm");
    EXPECT_EQ(plat::SendMessage(Control(825), plat::CB_GETCURSEL, 0, 0), 0) << "CTF: colour none";
    EXPECT_EQ(JoinRequestPermission(window_, 1), 1);
    EXPECT_EQ(g_NetSessionOpen, 1);
    EXPECT_EQ(g_NetConnectStep, 1);
    EXPECT_EQ(g_NetIsLan, 1);
    EXPECT_EQ(Read("connect_log.txt").find("Getting permission"), std::string::npos) << "no request";
}

TEST_F(JoinFlows, ANewerServerOrAMissingLevelSetStopsTheJoin)
{
    UdpPeer gm(0x61);
    Write("gspylite.cfg", "connect 127.0.0.97:" + std::to_string(gm.port) + "\n");
    // Starts a one-shot fake Game Manager that waits up to 3 s for a request and answers the
    // sender's address and port; version and levelSet are copied into the thread because the
    // lambda's parameters end when serve returns, while the thread may still run.
    auto serve = [&](const std::string& version, const std::string& levelSet) {
        return std::thread([&gm, version, levelSet] {
            plat::Ipv4 from = 0;
            uint16_t port = 0;
            if (!gm.Receive(3000, &from, &port).empty()) {
                gm.Send("\\Version\\" + version + "\\HostName\\H\\GameType\\Arena\\TimeLimit\\0\\FragLimit\\0"
                        "\\PointLimit\\0\\MaxPlayers\\4\\NumTeams\\2\\WorldID\\148\\ServerPort\\12800\\LevelSet\\" +
                            levelSet + "\\LevelIndex\\0\\InternetOrLan\\lan\\final\\",
                        from, port);
            }
        });
    };
    std::thread t = serve("1.05", "Ombrivale");
    EXPECT_EQ(JoinGetServerConfiguration(window_, 0), 0);
    t.join();
    EXPECT_EQ(LastBox().rfind("A newer version of the game is required to play on this server.\nYour game is "
                              "version 1.04, you need at least version 1.05\n", 0),
              0u);
    // Clears the version kept from the first reply before the second join asks again.
    g_NetGame.serverVersion = 0;
    // "v1.03" passes the version check, so the missing data/Nowhere.lsm is what stops this join.
    t = serve("v1.03", "Nowhere");
    EXPECT_EQ(JoinGetServerConfiguration(window_, 0), 0);
    t.join();
    EXPECT_EQ(LastBox(), "Could not open level set \"data/Nowhere.lsm\".\nYou cannot play the game without this file.");
}

TEST_F(JoinFlows, TheListingClientsExitCodesDecideTheFlow)
{
    // The script exits with LISTING_EXIT, so setenv in the loop picks the listing client's exit
    // code for each case.
    Write("listing.sh", "#!/bin/sh\nexit ${LISTING_EXIT}\n");
    std::system(("chmod +x '" + folder_ + "/listing.sh'").c_str());
    SetListingProgramPath((folder_ + "/listing.sh").c_str());
    struct Case {
        const char* code;
        const char* box;
    };
    const Case cases[] = {
        {"0", ""},
        {"2", "Unable to contact the MasterServer.\nMake sure you are connected to the Internet."},
        {"3", "Unable to find a game server on the LAN."},
        {"1", "Unable to get the game configuration.\nThe server may be down."},
    };
    SetRequestWaits(200, 200, 400);
    Write("gspylite.cfg", "connect 127.0.0.98:9\n");
    for (const Case& c : cases) {
        setenv("LISTING_EXIT", c.code, 1);
        plat::MessageBoxClearLog();
        EXPECT_EQ(LaunchGameListing(window_, 0), 0) << c.code;
        EXPECT_EQ(LastBox(), c.box) << c.code;
    }
    SetRequestWaits(5000, 10000, 30000);
    // With no program at that path LaunchListingClient returns -1, yet the connect log still holds
    // the spawn line.
    SetListingProgramPath((folder_ + "/none").c_str());
    EXPECT_EQ(LaunchListingClient(window_, 1), -1);
    EXPECT_NE(Read("connect_log.txt").find("Spawning GameSpy Lite.\n"), std::string::npos);
}

} // namespace
