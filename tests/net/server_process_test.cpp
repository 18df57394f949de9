// server_process_test.cpp -- ulmar2-server and ulmar2-netpeer as programs on loopback: options,
// exit codes, two players that see each other move and leave under loss and reordering, a third
// refused by the player limit, and a clean end on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "datagen/net_files.h"
#include "net/fake_server.h"
#include "net/net_harness.h"
#include "platform/kernel/kernel.h"
#include "support/child_process.h"
#include "support/test_addresses.h"

namespace {

pid_t StartInFolder(const std::string& folder, const std::string& command, const std::string& output)
{
    return StartChild(command, output, folder);
}

int RunToEnd(const std::string& folder, const std::string& command, const std::string& output)
{
    return FinishChild(StartChild(command, output, folder), 20000);
}

// A port P on the address whose datagram port, stream port P + 1 and datagram port P + 2 were
// free, among the Game Manager's usual ports (a configuration keeps its ports as 16-bit signed
// numbers); 0 when none was.
int32_t FreeConfiguredPorts(plat::Ipv4 address)
{
    for (int32_t p = 12800; p + 2 <= 12889; ++p) {
        plat::Socket first(plat::SocketKind::Datagram);
        plat::Socket stream(plat::SocketKind::Stream);
        plat::Socket query(plat::SocketKind::Datagram);
        if (first.Bind(address, static_cast<uint16_t>(p)) && stream.Bind(address, static_cast<uint16_t>(p + 1)) &&
            query.Bind(address, static_cast<uint16_t>(p + 2))) {
            return p;
        }
    }
    return 0;
}

} // namespace

TEST(ServerProcess, OptionsHelpAndABadOption)
{
    TestFolder folder("srvopt");
    const std::string server = SERVER_PROGRAM;
    EXPECT_EQ(RunToEnd(folder.path, server + " --help", "help.txt"), 0);
    EXPECT_NE(folder.Read("help.txt").find("--max-players N"), std::string::npos);
    EXPECT_EQ(RunToEnd(folder.path, server + " --loss 101", "bad.txt"), 2);
    EXPECT_NE(folder.Read("bad.txt").find("usage: ulmar2-server"), std::string::npos);
    EXPECT_EQ(RunToEnd(folder.path, server + " --bogus", "bad2.txt"), 2);
    EXPECT_EQ(RunToEnd(folder.path, std::string(NETPEER_PROGRAM) + " --help", "peerhelp.txt"), 0);
    // A port another socket holds cannot be bound.
    plat::Socket holder(plat::SocketKind::Stream);
    const std::string busy = TestLoopbackText(203, 254);
    ASSERT_TRUE(holder.Bind(TestLoopback(203, 254), 0));
    ASSERT_TRUE(holder.Listen(1));
    plat::Ipv4 address = 0;
    uint16_t port = 0;
    holder.LocalName(&address, &port);
    EXPECT_EQ(RunToEnd(folder.path, server + " --bind " + busy + " --port " + std::to_string(port - 1), "busy.txt"), 1);
    EXPECT_NE(folder.Read("busy.txt").find("cannot bind " + busy + ":" + std::to_string(port) + ": "),
              std::string::npos);
}

TEST(ServerProcess, TwoPlayersSeeEachOtherMoveAndLeaveAndAThirdIsRefused)
{
    TestFolder folder("srvproc");
    // The server and its players on a loopback address of this test's own, the server on ports
    // that were free there (its stream port and the datagram port after it).
    const plat::Ipv4 address = TestLoopback(201, 1);
    const int32_t port = HoldFreeUdpPorts(address, 2).first;
    ASSERT_NE(port, 0);
    const std::string host = plat::FormatIpv4(address);
    const std::string a = "0.2 move 3 0\n2.5 stop\n6 leave\n";
    const std::string b = "0.2 move 0 -2\n3 stop\n8 leave\n";
    folder.Write("a.script", std::vector<uint8_t>(a.begin(), a.end()));
    folder.Write("b.script", std::vector<uint8_t>(b.begin(), b.end()));
    ::setenv("ULMAR2_BIND_ADDRESS", host.c_str(), 1);
    const std::string target = " --server " + host + ":" + std::to_string(port);
    const pid_t server =
        StartInFolder(folder.path,
                      std::string(SERVER_PROGRAM) + " --bind " + host + " --port " + std::to_string(port) +
                          " --max-players 2 --loss 20 --reorder 25 --log server.log",
                      "server.txt");
    // The players start once the server listens (a program starts slowly on a busy machine, and a
    // connection made before that is refused).
    for (int32_t waited = 0; waited < 30000 && folder.Read("server.log").find("game server on") == std::string::npos;
         waited += 50) {
        plat::Sleep(50);
    }
    const pid_t pa = StartInFolder(folder.path, std::string(NETPEER_PROGRAM) + target + " --name anna --script a.script", "anna.txt");
    const pid_t pb = StartInFolder(folder.path, std::string(NETPEER_PROGRAM) + target + " --name bert --script b.script", "bert.txt");
    // The third comes once both are in (programs start slowly on a busy machine).
    for (int32_t waited = 0; waited < 30000; waited += 50) {
        const std::string log = folder.Read("server.log");
        size_t joined = 0;
        for (size_t at = log.find(" joined from"); at != std::string::npos; at = log.find(" joined from", at + 1)) {
            ++joined;
        }
        if (joined >= 2) {
            break;
        }
        plat::Sleep(50);
    }
    const int refused =
        RunToEnd(folder.path, std::string(NETPEER_PROGRAM) + target + " --name carl --script a.script", "carl.txt");
    // One asking for a world the server does not hold is told that, not left to time out.
    const int otherWorld = RunToEnd(
        folder.path, std::string(NETPEER_PROGRAM) + target + " --name dora --world 999 --script a.script", "dora.txt");
    EXPECT_EQ(FinishChild(pa, 30000), 0);
    EXPECT_EQ(FinishChild(pb, 30000), 0);
    kill(server, SIGTERM);
    EXPECT_EQ(FinishChild(server, 10000), 0);
    ::unsetenv("ULMAR2_BIND_ADDRESS");

    EXPECT_EQ(refused, 1);
    EXPECT_NE(folder.Read("carl.txt").find("refused by " + host + ":" + std::to_string(port) + " (the game is full)"),
              std::string::npos)
        << folder.Read("carl.txt");
    EXPECT_EQ(otherWorld, 1);
    EXPECT_NE(folder.Read("dora.txt").find("refused by " + host + ":" + std::to_string(port) +
                                           " (the server does not hold the world asked for: world 999)"),
              std::string::npos)
        << folder.Read("dora.txt");
    const std::string anna = folder.Read("anna.txt");
    const std::string bert = folder.Read("bert.txt");
    EXPECT_NE(anna.find("sees player"), std::string::npos) << anna;
    EXPECT_NE(bert.find("sees player"), std::string::npos) << bert;
    EXPECT_NE(bert.find("left"), std::string::npos) << bert;
    const std::string log = folder.Read("server.log");
    EXPECT_NE(log.find("the server is full (2 players)"), std::string::npos) << log;
    EXPECT_NE(log.find("\"dora\" refused: world 999 is not this server's"), std::string::npos) << log;
    EXPECT_NE(log.find("\"anna\" left: CLOSE CHANNEL"), std::string::npos) << log;
    EXPECT_NE(log.find("\"bert\" left: CLOSE CHANNEL"), std::string::npos) << log;
    EXPECT_NE(log.find("game server stopped"), std::string::npos) << log;
}

// Eight players started at the same instant on one address each find a UDP port of their own:
// the port search keeps the port it found bound until the update link takes it, so no two take
// the same one and none falls back to the stream.
TEST(ServerProcess, EightPlayersStartedAtOnceGetEightUdpPorts)
{
    TestFolder folder("srv8");
    // A loopback address of this test's own, the server on ports that were free there.
    const plat::Ipv4 address = TestLoopback(201, 2);
    const int32_t port = HoldFreeUdpPorts(address, 2).first;
    ASSERT_NE(port, 0);
    const std::string host = plat::FormatIpv4(address);
    const std::string script = "0.2 move 1 0\n3 leave\n";
    folder.Write("p.script", std::vector<uint8_t>(script.begin(), script.end()));
    ::setenv("ULMAR2_BIND_ADDRESS", host.c_str(), 1);
    const pid_t server = StartInFolder(
        folder.path, std::string(SERVER_PROGRAM) + " --bind " + host + " --port " + std::to_string(port) + " --log server.log",
        "server.txt");
    for (int32_t waited = 0; waited < 30000 && folder.Read("server.log").find("game server on") == std::string::npos;
         waited += 50) {
        plat::Sleep(50);
    }
    std::vector<pid_t> peers;
    for (int32_t n = 0; n < 8; ++n) {
        peers.push_back(StartInFolder(folder.path,
                                      std::string(NETPEER_PROGRAM) + " --server " + host + ":" + std::to_string(port) +
                                          " --name p" + std::to_string(n) + " --script p.script",
                                      "p" + std::to_string(n) + ".txt"));
    }
    for (pid_t p : peers) {
        EXPECT_EQ(FinishChild(p, 60000), 0);
    }
    kill(server, SIGTERM);
    EXPECT_EQ(FinishChild(server, 10000), 0);
    ::unsetenv("ULMAR2_BIND_ADDRESS");

    const std::string log = folder.Read("server.log");
    std::set<int32_t> ports;
    for (size_t at = log.find("(udp port "); at != std::string::npos; at = log.find("(udp port ", at + 1)) {
        ports.insert(std::atoi(log.c_str() + at + 10));
    }
    EXPECT_EQ(ports.size(), 8u) << log;
    EXPECT_EQ(ports.count(0), 0u) << log;
    for (int32_t n = 0; n < 8; ++n) {
        const std::string out = folder.Read("p" + std::to_string(n) + ".txt");
        EXPECT_NE(out.find("updates by datagram"), std::string::npos) << out;
    }
}

// A log file turns over at its size limit: the old one kept as FILE.1 with a last line saying so,
// the new one saying where the earlier lines went.
TEST(ServerProcess, TheLogFileTurnsOverAtItsLimit)
{
    TestFolder folder("srvlog");
    const plat::Ipv4 address = TestLoopback(202, 1);
    const int32_t port = HoldFreeUdpPorts(address, 2).first;
    ASSERT_NE(port, 0);
    const std::string host = plat::FormatIpv4(address);
    const pid_t server = StartInFolder(folder.path,
                                       std::string(SERVER_PROGRAM) + " --bind " + host + " --port " +
                                           std::to_string(port) + " --log server.log --log-max 4096",
                                       "server.txt");
    for (int32_t waited = 0; waited < 30000 && folder.Read("server.log").find("game server on") == std::string::npos;
         waited += 50) {
        plat::Sleep(50);
    }
    // Connections from addresses of their own that close without a word: two lines each.
    for (int32_t n = 0; n < 60; ++n) {
        plat::Socket c(plat::SocketKind::Stream);
        ASSERT_TRUE(c.Bind(address + 10 + static_cast<uint32_t>(n), 0));
        c.Connect(address, static_cast<uint16_t>(port + 1));
        plat::Sleep(5);
    }
    for (int32_t waited = 0; waited < 30000 && folder.Read("server.log.1").empty(); waited += 50) {
        plat::Sleep(50);
    }
    kill(server, SIGTERM);
    EXPECT_EQ(FinishChild(server, 10000), 0);
    const std::string kept = folder.Read("server.log.1");
    const std::string log = folder.Read("server.log");
    EXPECT_NE(kept.find("game server on"), std::string::npos) << kept;
    EXPECT_NE(kept.find("log size limit of 4096 bytes reached: kept as server.log.1, the log goes on in a new server.log"),
              std::string::npos)
        << kept;
    // The kept file holds every line that fitted in 4096 bytes, then the limit's own line; the
    // line that would have taken it past them opens the new file, after the line naming the kept.
    const size_t limitLine = kept.rfind("log size limit of");
    ASSERT_NE(limitLine, std::string::npos) << kept;
    EXPECT_LE(limitLine, 4096u) << kept;
    const std::string goesOn = "log goes on from server.log.1\n";
    ASSERT_EQ(log.rfind(goesOn, 0), 0u) << log;
    const size_t firstLineEnd = log.find('\n', goesOn.size());
    ASSERT_NE(firstLineEnd, std::string::npos) << log;
    EXPECT_GT(limitLine + (firstLineEnd + 1 - goesOn.size()), 4096u) << "the new file's first line fitted\n" << kept << log;
    EXPECT_NE(log.find("game server stopped"), std::string::npos) << log;
}

// ulmar2-server --config takes its player limit from the configuration's MaxPlayers; an explicit
// --max-players wins over it.
TEST(ServerProcess, AConfigurationsMaxPlayersIsTheLimitUnlessTheOptionGivesOne)
{
    struct Case {
        const char* what;
        const char* option;
        const char* players;
    } cases[] = {
        {"the configuration's", "", ", 5 players, "},
        {"the option's", " --max-players 9", ", 9 players, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder("srvcfg");
        // The server and its Game Manager on a loopback address of this test's own, on ports that
        // were free there: the server's datagram port, its stream port after it and the query port.
        const plat::Ipv4 address = 0x7F27CB01u;   // 127.39.203.1
        const int32_t port = FreeConfiguredPorts(address);
        ASSERT_NE(port, 0);
        folder.Write("dedicated.cfg", datagen::BuildHostConfigFile({{"HostName", "Limit Game"},
                                                                    {"HostPort", std::to_string(port + 2)},
                                                                    {"ServerPort", std::to_string(port)},
                                                                    {"MaxPlayers", "5"}}));
        const int ended = RunToEnd(folder.path,
                                   "env ULMAR2_BIND_ADDRESS=" + plat::FormatIpv4(address) + " " + SERVER_PROGRAM +
                                       " --config dedicated.cfg --lan --quit-after 1 --log server.log" + c.option,
                                   "server.txt");
        EXPECT_EQ(ended, 0) << folder.Read("server.txt");
        const std::string log = folder.Read("server.log");
        EXPECT_NE(log.find("game server on " + plat::FormatIpv4(address) + ": TCP port " + std::to_string(port + 1) +
                           ", UDP port " + std::to_string(port) + c.players),
                  std::string::npos)
            << log << folder.Read("server.txt");
    }
}
