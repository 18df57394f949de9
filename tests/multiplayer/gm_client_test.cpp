// gm_client_test.cpp -- the joining side: the address file, the permission answers, a configuration
// reply over several datagrams with its required keys, foreign senders, the host's own file,
// per-character lists and the connection log.
#include <functional>
#include <thread>

#include "multiplayer/gm_fixture.h"
#include "multiplayer/multiplayer.h"

namespace {

// Shortens the three request waits so that silent cases end quickly, and puts them back to 5000,
// 10000 and 30000 afterwards.
class GmClient : public GmFolder {
protected:
    void SetUp() override
    {
        GmFolder::SetUp();
        SetRequestWaits(300, 300, 2000);
        // Each handicap row goes back to its default so that values written by one test are not
        // read by the next.
        for (int32_t i = 0; i < NET_HANDICAP_ROWS; ++i) {
            g_CharacterHandicaps[i] = g_CharacterHandicapDefaults[i];
        }
    }
    void TearDown() override
    {
        SetRequestWaits(5000, 10000, 30000);
        GmFolder::TearDown();
    }
    // A Game Manager stand-in on 127.0.0.N: answers the first request with the datagrams.
    void Serve(UdpPeer& gm, std::vector<std::string> replies, UdpPeer* stranger = nullptr)
    {
        Write("gspylite.cfg", "connect 10.0.0.1:1\nconnect 127.0.0." + std::to_string(gm.address & 0xFF) + ":" +
                                  std::to_string(gm.port) + "\n");
        // The thread holds the peer by reference, so every test calls Join before the peer leaves
        // scope. It waits up to 3000 for one request and returns without answering if none
        // arrives.
        server_ = std::thread([&gm, replies, stranger] {
            plat::Ipv4 from = 0;
            uint16_t port = 0;
            if (gm.Receive(3000, &from, &port).empty()) {
                return;
            }
            for (const std::string& r : replies) {
                // A stranger, if given, sends a "granted" datagram before each real reply, so the
                // client sees a foreign sender first every time.
                if (stranger != nullptr) {
                    stranger->Send("\\rtlink\\Permission granted.\\final\\", from, port);
                }
                gm.Send(r, from, port);
            }
        });
    }
    void Join()
    {
        if (server_.joinable()) {
            server_.join();
        }
    }
    std::thread server_;
};

// The two halves of a full reply, as backslash key/value pairs. Only the second half ends with the
// "\final\" marker.
const std::string FULL_FIRST = "\\Version\\v1.03\\HostName\\Game\\GameType\\CTF\\SortStats\\Pain\\TimeLimit\\0"
                               "\\FragLimit\\25\\PointLimit\\0\\MaxPlayers\\8";
const std::string FULL_SECOND = "\\NumTeams\\2\\WorldID\\148\\ServerPort\\12800\\LevelSet\\Ombrivale\\Levels\\0 2"
                                "\\LevelIndex\\1\\InternetOrLan\\lan\\ArenaWeapons\\3 5\\final\\";

TEST_F(GmClient, AConfigurationOverTwoDatagramsFillsTheSettings)
{
    UdpPeer gm(0x41);
    // The reply is split over two datagrams tagged with query ids, and both must be merged into
    // one configuration.
    Serve(gm, {FULL_FIRST + "\\queryid\\1.1", FULL_SECOND + "\\queryid\\2.2"});
    ASSERT_EQ(GetGameConfiguration("gspylite.cfg", 0), 1);
    Join();
    // GameType CTF maps to 4. SortStats Pain and FragLimit 25 set the two flags, and LevelSet gets
    // the data/ prefix and the .lsm suffix.
    EXPECT_EQ(g_NetGameType, 4);
    EXPECT_EQ(g_NetGameFlags, NET_FLAG_PAIN_RANKED | NET_FLAG_FRAG_LIMIT);
    EXPECT_EQ(g_NetFragLimit, 25);
    EXPECT_EQ(g_NetGame.levelSetPath, "data/Ombrivale.lsm");
    EXPECT_EQ(g_NetGame.levelCount, 2);
    EXPECT_EQ(g_NetGame.levelIndex, 1);
    EXPECT_EQ(g_NetGame.internet, 0);
    EXPECT_EQ(g_NetGame.arenaWeapons, 0x29u);
    EXPECT_EQ(g_NetGame.serverAddress, "127.0.0.65") << "the second connect line";
    // "v1.03" does not start with a digit, so the version reads as 0.
    EXPECT_FLOAT_EQ(g_NetGame.serverVersion, 0.0f) << "v1.03 does not begin with a number";
    const std::string log = Read("connect_log.txt");
    EXPECT_EQ(log.rfind("Ulmar 2 Connection Log\n\n", 0), 0u);
    EXPECT_NE(log.find(": Connect string: 127.0.0.65:"), std::string::npos);
}

TEST_F(GmClient, MissingRequiredKeysAForeignSenderAndSilenceFail)
{
    {
        UdpPeer gm(0x42);
        std::string second = FULL_SECOND;
        // Removes the LevelIndex pair, which is 13 characters (backslash, "LevelIndex", backslash,
        // "1"), so one required key is missing and the configuration fails.
        second.erase(second.find("\\LevelIndex\\1"), 13);
        Serve(gm, {FULL_FIRST, second});
        EXPECT_EQ(GetGameConfiguration("gspylite.cfg", 0), 0);
        Join();
        EXPECT_NE(Read("connect_log.txt").find("ERROR: Not all required keys were received.\n"), std::string::npos);
    }
    {
        UdpPeer gm(0x43);
        UdpPeer stranger(0x44);
        // The full reply sent as one datagram still succeeds even though the stranger's datagram
        // arrives before it.
        Serve(gm, {FULL_FIRST + FULL_SECOND}, &stranger);
        EXPECT_EQ(GetGameConfiguration("gspylite.cfg", 0), 1) << "the stranger's datagram is ignored";
        Join();
    }
    {
        UdpPeer gm(0x45);
        // With no replies the thread takes the request and stays silent, so the request times out
        // and the timeout is logged.
        Serve(gm, {});
        EXPECT_EQ(GetGameConfiguration("gspylite.cfg", 0), 0);
        Join();
        EXPECT_NE(Read("connect_log.txt").find("configuration request timed out"), std::string::npos);
    }
}

TEST_F(GmClient, PermissionAnswersMapToResults)
{
    struct Case {
        std::vector<std::string> replies;
        int32_t result;
    };
    // Each known answer maps to its own code (granted 1, invalid password 2, game full 3). Silence
    // gives 4 and an unrecognised reply gives 0.
    const Case cases[] = {
        {{"\\rtlink\\Permission granted.\\final\\"}, 1},
        {{"\\rtlink\\ERROR: Invalid password.\\final\\"}, 2},
        {{"\\rtlink\\ERROR: Game full.\\final\\"}, 3},
        {{}, 4},
        {{"\\other\\x\\final\\"}, 0},
    };
    uint8_t last = 0x50;
    for (const Case& c : cases) {
        UdpPeer gm(last++);
        Serve(gm, c.replies);
        EXPECT_EQ(GetPermission("gspylite.cfg", "pw"), c.result);
        Join();
    }
    const std::string log = Read("connect_log.txt");
    EXPECT_NE(log.find("Password = (set).\n"), std::string::npos);
    EXPECT_EQ(log.find("pw."), std::string::npos) << "the password stays out of the log";
    // A connect line without a port and a missing file both give 0 with no peer involved.
    Write("gspylite.cfg", "connect 127.0.0.1\n");
    EXPECT_EQ(GetPermission("gspylite.cfg", nullptr), 0) << "no port";
    std::remove("gspylite.cfg");
    EXPECT_EQ(GetPermission("gspylite.cfg", nullptr), 0) << "no file";
}

TEST_F(GmClient, TheHostReadsItsOwnFileWithItsDefaults)
{
    // The host file uses the values it sets and falls back to defaults for the rest: "Team Arena"
    // maps to 3, and the frag and point limits default to 20 and 5000. UlmarAttribs' seventh value
    // is refused (left -1, with "bad attribute" logged), and AvelStartAmmo fills row 1 from index
    // 9.
    Write("integrated.cfg", "[Config]\nGameType=Team Arena\nUlmarAttribs=1.5 0 1 1 90 150 7\n"
                            "AvelStartAmmo=1 2 3\nKillPistol=%s got %s\nKillShotgun=%n%n\n");
    // The LAN choice is set only around the read and cleared straight after, so no other test sees
    // it.
    g_NetHostLanChoice = 1;
    ASSERT_EQ(GetGameConfiguration("gspylite.cfg", 1), 1);
    g_NetHostLanChoice = 0;
    EXPECT_EQ(g_NetGameType, 3);
    EXPECT_EQ(g_NetFragLimit, 20);
    EXPECT_EQ(g_NetPointLimit, 5000);
    EXPECT_EQ(g_NetGameFlags, NET_FLAG_FRAG_LIMIT | NET_FLAG_POINT_LIMIT);
    EXPECT_EQ(g_NetGame.pickupFlags, NET_PICKUP_HEALTH);
    EXPECT_EQ(g_NetGame.arenaWeapons, 0xFFFFFFFFu);
    EXPECT_EQ(g_NetGame.internet, 0);
    EXPECT_EQ(g_NetGame.fromConfigFile, 1);
    EXPECT_FLOAT_EQ(g_CharacterHandicaps[0].v[0].f, 1.5f);
    EXPECT_EQ(g_CharacterHandicaps[0].v[5].i, 150);
    EXPECT_EQ(g_CharacterHandicaps[0].v[6].i, -1) << "the seventh value is refused";
    EXPECT_EQ(g_CharacterHandicaps[1].v[7 + 2].i, 3);
    EXPECT_EQ(g_CharacterHandicaps[1].v[7 + 3].i, 15) << "the defaults stay behind the list";
    EXPECT_EQ(g_ObituaryTexts[4], "%s got %s");
    // KillShotgun's "%n%n" is refused, leaving that obituary empty.
    EXPECT_TRUE(g_ObituaryTexts[8].empty());
    const std::string log = Read("connect_log.txt");
    EXPECT_NE(log.find("ERROR: bad attribute!!\n"), std::string::npos);
    // Rereading with FragLimit=0 stores 0 and clears the frag-limit flag.
    Write("integrated.cfg", "[Config]\nFragLimit=0\n");
    ASSERT_EQ(GetGameConfiguration("gspylite.cfg", 1), 1);
    EXPECT_EQ(g_NetFragLimit, 0);
    EXPECT_EQ(g_NetGameFlags & NET_FLAG_FRAG_LIMIT, 0u);
}

TEST_F(GmClient, RepliesAreCheckedBeforeTheyAreUsed)
{
    uint32_t required = 0;
    ResetConfigurationRequest();
    const std::string before = g_NetGame.levelSetPath;
    // Each key is checked before it is applied. A level set leaving data/ is dropped and does not
    // mark required bit 8, "%n" is refused, and index 999 falls outside the two levels, giving 0.
    // UlmarMaxAmmo's sixteen values stop at the row's end: the thirteenth lands at index 34, and
    // row 1's index 22 keeps 50.
    ApplyConfigurationReply("\\LevelSet\\..\\etc\\KillPistol\\%n\\LevelIndex\\999\\Levels\\0 1"
                            "\\UlmarMaxAmmo\\1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
                            &required);
    EXPECT_EQ(g_NetGame.levelSetPath, before) << "a level set that leaves data/";
    EXPECT_EQ(required & (1u << 8), 0u);
    EXPECT_NE(g_ObituaryTexts[4], "%n");
    EXPECT_EQ(g_NetGame.levelIndex, 0) << "outside the two levels";
    EXPECT_EQ(g_CharacterHandicaps[0].v[34].i, 13) << "the thirteenth maximum";
    EXPECT_EQ(g_CharacterHandicaps[1].v[22].i, 50) << "the next row untouched";
}

// A reply's or the host file's port and limits are taken only within what they can be: a server
// port no server listens on is refused (the reply then lacks it), a limit outside its range takes
// its default, a MaxPlayers past what a game holds is lowered, each said in the connection log.
TEST_F(GmClient, PortsAndLimitsOutsideTheirRangeAreRefusedNotWrapped)
{
    struct Case {
        const char* reply;
        // holds checks the value kept, portTaken says whether required bit 7 was set, and said is
        // a substring the log must contain.
        std::function<bool()> holds;
        bool portTaken;
        const char* said;
    };
    const Case cases[] = {
        {"\\ServerPort\\40000", [] { return g_NetGame.serverPort == 40000; }, true, "\tServerPort = 40000.\n"},
        {"\\ServerPort\\70000", [] { return g_NetGame.serverPort == 12800; }, false,
         "ERROR: ServerPort 70000 is not a port a server can listen on, ignored.\n"},
        {"\\ServerPort\\65535", [] { return g_NetGame.serverPort == 12800; }, false, "ServerPort 65535 is not"},
        {"\\ServerPort\\0", [] { return g_NetGame.serverPort == 12800; }, false, "ServerPort 0 is not"},
        {"\\ServerPort\\99999999999", [] { return g_NetGame.serverPort == 12800; }, false, "ServerPort 99999999999"},
        {"\\MaxPlayers\\20", [] { return g_NetMaxPlayers == 17; }, false,
         "WARNING: MaxPlayers 20 is more than a game holds, using 17.\n"},
        {"\\MaxPlayers\\33", [] { return g_NetMaxPlayers == 4; }, false, "ERROR: MaxPlayers 33 is outside 2..32, using 4.\n"},
        {"\\TimeLimit\\2147483647", [] { return g_NetTimeLimit == 5; }, false,
         "ERROR: TimeLimit 2147483647 is outside 0..35791, using 5.\n"},
        {"\\TimeLimit\\30", [] { return g_NetTimeLimit == 30; }, false, "\tTimeLimit = 30.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        uint32_t required = 0;
        // Each case starts from a reset request and port 12800, so a refused port shows as 12800
        // left in place.
        ResetConfigurationRequest();
        g_NetGame.serverPort = 12800;
        ApplyConfigurationReply(c.reply, &required);
        EXPECT_TRUE(c.holds());
        EXPECT_EQ((required & (1u << 7)) != 0, c.portTaken);
        EXPECT_NE(Read("connect_log.txt").find(c.said), std::string::npos);
    }
    // The host's own file is bounded alike.
    Write("integrated.cfg", "[Config]\nMaxPlayers=32\nTimeLimit=99999\n");
    ASSERT_EQ(GetGameConfiguration("gspylite.cfg", 1), 1);
    EXPECT_EQ(g_NetMaxPlayers, 17);
    EXPECT_EQ(g_NetTimeLimit, 5);
}

} // namespace
