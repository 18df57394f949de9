// listing_process_test.cpp -- the listing stand-ins and the Dedicated Game Manager as programs on
// loopback: ulmar2-server --config announces its game to ulmar2-master, which validates it;
// ulmar2-listing picks it (or nothing, or finds the master silent); the configuration and the
// permission then come from the server's Game Manager.
#include <signal.h>
#include <unistd.h>

#include "datagen/launcher_files.h"
#include "datagen/net_files.h"
#include "datagen/writer.h"
#include "multiplayer/gm_fixture.h"
#include "multiplayer/multiplayer.h"
#include "support/child_process.h"
#include "support/test_addresses.h"

namespace {

int Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    return FinishChild(pid, 5000);
}

class ListingProcess : public GmFolder {
protected:
    bool WaitFor(const std::string& file, const std::string& text, uint32_t waitMs = 10000)
    {
        for (uint32_t waited = 0; waited < waitMs; waited += 20) {
            if (Read(file).find(text) != std::string::npos) {
                return true;
            }
            plat::Sleep(20);
        }
        return false;
    }
};

TEST_F(ListingProcess, TheMasterValidatesTheServersGameAndTheListingPicksIt)
{
    GmClockUseHost();
    const int32_t base = 20000 + 2 * (static_cast<int32_t>(getpid()) % 4000);
    // The master, the server and a silent master on addresses of this process's range.
    const std::string masterHost = TestLoopbackText(0, 71);
    const std::string serverHost = TestLoopbackText(0, 72);
    const std::string silentHost = TestLoopbackText(0, 73);
    const std::string master = masterHost + ":" + std::to_string(base);
    std::system(("mkdir -p '" + folder_ + "/data'").c_str());
    ASSERT_TRUE(datagen::WriteFile(folder_ + "/data/Vull Match.lsm", datagen::BuildNamedLevelSet({"A", "B", "C"})));
    ASSERT_TRUE(datagen::WriteFile(folder_ + "/integrated.cfg",
                                   datagen::BuildHostConfigFile({{"HostName", "Process Game"},
                                                                 {"HostPort", std::to_string(base + 1)},
                                                                 {"ServerPort", std::to_string(base + 2)},
                                                                 {"LevelSet", "Vull Match"},
                                                                 {"Levels", "0 2"},
                                                                 {"Password", "Secret"}})));
    Write("ulmar2.ini", "[Network]\nMasterServer=" + masterHost + "\nMasterPort=" + std::to_string(base) + "\n");
    ASSERT_TRUE(datagen::WriteFile(folder_ + "/listing.cfg", datagen::BuildListingConfigFile(master, {})));
    const pid_t masterPid = StartChild(std::string(MASTER_PROGRAM) + " --bind " + masterHost + " --port " + std::to_string(base) +
                                      " --seed 5",
                                  "master.txt");
    ASSERT_TRUE(WaitFor("master.txt", "master: listening"));
    const pid_t serverPid =
        StartChild("env ULMAR2_BIND_ADDRESS=" + serverHost + " " + std::string(SERVER_PROGRAM) + " --config integrated.cfg", "server.txt");
    ASSERT_TRUE(WaitFor("master.txt", "validated")) << Read("master.txt") << Read("server.txt");
    // The master is silent on a port where nothing listens; nothing chosen; then the game.
    ASSERT_TRUE(datagen::WriteFile(folder_ + "/silent.cfg", datagen::BuildListingConfigFile(silentHost + ":9", {silentHost + ":9"})));
    EXPECT_EQ(FinishChild(StartChild("env ULMAR2_LISTING_PICK=none " + std::string(LISTING_PROGRAM), "none.txt"), 10000), 0);
    EXPECT_EQ(FinishChild(StartChild(std::string(LISTING_PROGRAM), "pick.txt"), 10000), 1) << Read("pick.txt");
    EXPECT_EQ(Read("gspylite.cfg"), "connect " + serverHost + ":" + std::to_string(base + 1) + "\n");
    // The configuration and the permission from the Dedicated Game Manager.
    ASSERT_EQ(GetGameConfiguration("gspylite.cfg", 0), 1) << Read("connect_log.txt");
    EXPECT_EQ(g_NetGame.hostName, "Process Game");
    EXPECT_EQ(g_NetGame.levelSetPath, "data/Vull Match.lsm");
    EXPECT_TRUE(g_NetGame.hasPassword);
    EXPECT_EQ(GetPermission("gspylite.cfg", "wrong"), 2);
    EXPECT_EQ(GetPermission("gspylite.cfg", "secret"), 1);
    EXPECT_EQ(Stop(serverPid), 0);
    EXPECT_EQ(Stop(masterPid), 0);
    const std::string gmLog = Read("integrated.log");
    EXPECT_NE(gmLog.find("Starting Game Manager in Dedicated mode.\n"), std::string::npos);
    EXPECT_EQ(gmLog.find("Secret"), std::string::npos);
    // A master that does not answer.
    std::rename((folder_ + "/silent.cfg").c_str(), (folder_ + "/listing.cfg").c_str());
    EXPECT_EQ(FinishChild(StartChild(std::string(LISTING_PROGRAM), "silent.txt"), 10000), 2);
    EXPECT_EQ(FinishChild(StartChild(std::string(LISTING_PROGRAM) + " -lan", "lan.txt"), 10000), 3) << "no LAN host answers";
}

} // namespace
