// gm_config_test.cpp -- the Game Manager's configuration file: defaults, conversions and checks,
// the level rotation, obituary formats, long lines, the echo without the password, and a
// missing file that leaves the process running.
#include <functional>

#include "multiplayer/gm_fixture.h"

namespace {

using GmConfig = GmFolder;

// Every call parses into the same global configuration, so a reference returned earlier shows the
// latest parse. Five levels are assumed unless a count is given.
const GameManagerConfig& Parse(const std::string& text, int32_t levels = 5)
{
    ParseGameManagerConfig("test.cfg", text, levels);
    return g_GameManagerConfig;
}

TEST_F(GmConfig, KeysConvertAndChecksReplaceWhatIsOutOfRange)
{
    struct Case {
        const char* text;
        std::function<bool(const GameManagerConfig&)> holds;
        const char* what;
    };
    // Worked cases: HostPort 12800 gives WorldID 140 (the what text reads "12800: 60, then 140"),
    // and HostPort 12885 overrides WorldID 141 with 145. Blanks around '=' make a line unparsable.
    // Only "FALSE" turns the notice off, and only exact "CTF" is accepted. "(none)" means no
    // password while an empty value sets an empty one, and a 21-character team name is refused. A
    // trailing CR is dropped but a space is kept, and keys match in any case.
    const Case cases[] = {
        {"", [](const auto& c) { return c.HostPort == 12888 && c.WorldID == 148 && c.MaxPlayers == 4; }, "defaults"},
        {"HostPort=12800\n", [](const auto& c) { return c.WorldID == 140; }, "12800: 60, then 140"},
        {"WorldID=141\nHostPort=12885\n", [](const auto& c) { return c.WorldID == 145; }, "12885 wins"},
        {"Location = 3\n", [](const auto& c) { return c.Location == 0; }, "blanks around '='"},
        {"Location=13\n", [](const auto& c) { return c.Location == 0; }, "Location 13"},
        {"GameType=ctf\n", [](const auto& c) { return c.GameType == "Vull Match"; }, "ctf lower case"},
        {"GameType=CTF\n", [](const auto& c) { return c.GameType == "CTF"; }, "CTF"},
        {"NotifyGameSpy=false\n", [](const auto& c) { return c.NotifyGameSpy; }, "false is true"},
        {"NotifyGameSpy=FALSE\n", [](const auto& c) { return !c.NotifyGameSpy; }, "FALSE"},
        {"Password=(none)\n", [](const auto& c) { return !c.Password; }, "(none): open"},
        {"Password=\n", [](const auto& c) { return c.Password && c.Password->empty(); }, "empty password"},
        {"MaxPlayers=33\n", [](const auto& c) { return c.MaxPlayers == 4; }, "33 players"},
        {"FragLimit=-1\n", [](const auto& c) { return c.FragLimit == 10; }, "FragLimit -1"},
        {"TimeLimit=-1\nPointLimit=-2\n", [](const auto& c) { return c.TimeLimit == 5 && c.PointLimit == 5000; }, "limits"},
        {"MaxPlayers=abc\n", [](const auto& c) { return c.MaxPlayers == 4; }, "not a number: unchanged"},
        {"MaxPlayers=  7 players\n", [](const auto& c) { return c.MaxPlayers == 7; }, "blanks and trailing text"},
        {"TeamName3=ABCDEFGHIJKLMNOPQRSTU\n", [](const auto& c) { return c.teamNames[2] == "Team Fusion"; }, "21 chars"},
        {"TeamName2=Reds\n", [](const auto& c) { return c.teamNames[1] == "Reds" && c.customTeamNames; }, "team"},
        {"SpeedMultiplier=1.5\n", [](const auto& c) { return c.modified && c.SpeedMultiplier == 1.5f; }, "modified"},
        {"UlmarAttribs=1 1 1 1 100 200\n", [](const auto& c) { return c.modified && c.attribsTexts[0]; }, "per-character"},
        {"SortStats=pain\n", [](const auto& c) { return c.SortStats == "Frags"; }, "SortStats"},
        {"HostName=My Game \r\n", [](const auto& c) { return c.HostName == std::string("My Game "); }, "CR LF"},
        {"hostname=x\n", [](const auto& c) { return c.HostName == std::string("x"); }, "key case"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.holds(Parse(c.text))) << c.what;
    }
    // The log is only read after stopping, which closes it, so the whole text has been written.
    GameManagerStop();   // closes integrated.log
    const std::string log = Read("integrated.log");
    EXPECT_NE(log.find("*** WARNING: WorldID should be between 140 and 149, defaulting to 140.\n"), std::string::npos);
    EXPECT_NE(log.find("*** ERROR: can't parse the following line in test.cfg:\n\tLocation = 3\n"), std::string::npos);
    EXPECT_NE(log.find("*** ERROR: illegal game type (\"ctf\"), defaulting to \"Vull Match\".\n"), std::string::npos);
}

// No number wraps: a port, a player or a time limit outside what it can be is refused with a line
// naming the key and the value, and a sound default holds; the echo shows what is used.
TEST_F(GmConfig, PortsAndLimitsOutsideTheirRangeAreRefusedNeverWrapped)
{
    struct Case {
        const char* text;
        std::function<bool(const GameManagerConfig&)> holds;
        const char* line;   // said in the log
    };
    // A server port must be 1 to 65534 and a host port 0 to 65535, MaxPlayers above 17 is lowered
    // to 17, and TimeLimit above 35791 falls back to 5. A value too large to read is kept as the
    // previous value instead, so TimeLimit 2147483648 leaves 0. An empty FragLimit reads as 0.
    const Case cases[] = {
        {"ServerPort=70000\n", [](const auto& c) { return c.ServerPort == 12800; },
         "*** ERROR: ServerPort 70000 is not a port the server can listen on (1 to 65534, the next port is its TCP "
         "port), defaulting to 12800.\n"},
        {"ServerPort=65535\n", [](const auto& c) { return c.ServerPort == 12800; }, "ServerPort 65535 is not a port"},
        {"ServerPort=-1\n", [](const auto& c) { return c.ServerPort == 12800; }, "ServerPort -1 is not a port"},
        {"ServerPort=0\n", [](const auto& c) { return c.ServerPort == 12800; }, "ServerPort 0 is not a port"},
        {"ServerPort=65534\n", [](const auto& c) { return c.ServerPort == 65534; }, "\tServerPort = 65534\n"},
        {"ServerPort=40000\n", [](const auto& c) { return c.ServerPort == 40000; }, "\tServerPort = 40000\n"},
        {"HostPort=99999\n", [](const auto& c) { return c.HostPort == 12888 && c.WorldID == 148; },
         "*** ERROR: HostPort 99999 is not a port (0 to 65535), defaulting to 12888.\n"},
        {"HostPort=-12888\n", [](const auto& c) { return c.HostPort == 12888; }, "HostPort -12888 is not a port"},
        {"HostPort=65535\n", [](const auto& c) { return c.HostPort == 65535; }, "\tHostPort   = 65535\n"},
        {"HostPort=99999999999999999999\n", [](const auto& c) { return c.HostPort == 12888; },
         "*** ERROR: HostPort value \"99999999999999999999\" is out of range, keeping 12888.\n"},
        {"MaxPlayers=many\n", [](const auto& c) { return c.MaxPlayers == 4; },
         "*** ERROR: MaxPlayers value \"many\" is not a number, keeping 4.\n"},
        {"MaxPlayers=20\n", [](const auto& c) { return c.MaxPlayers == 17; },
         "*** WARNING: MaxPlayers 20 is more than a game holds, using 17.\n"},
        {"MaxPlayers=17\n", [](const auto& c) { return c.MaxPlayers == 17; }, "\tMaxPlayers = 17\n"},
        {"MaxPlayers=32\n", [](const auto& c) { return c.MaxPlayers == 17; }, "MaxPlayers 32 is more than"},
        {"TimeLimit=2147483647\n", [](const auto& c) { return c.TimeLimit == 5; },
         "*** ERROR: TimeLimit 2147483647 is more than 35791 minutes, defaulting to 5.\n"},
        {"TimeLimit=35791\n", [](const auto& c) { return c.TimeLimit == 35791; }, "\tTimeLimit  = 35791\n"},
        {"TimeLimit=35792\n", [](const auto& c) { return c.TimeLimit == 5; }, "TimeLimit 35792 is more than"},
        {"TimeLimit=2147483648\n", [](const auto& c) { return c.TimeLimit == 0; }, "TimeLimit value \"2147483648\""},
        {"FragLimit=\n", [](const auto& c) { return c.FragLimit == 0; }, "\tFragLimit  = 0\n"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.holds(Parse(c.text))) << c.text;
        // Stopping after each case closes the log, so each case's expected line is searched in a
        // log of its own.
        GameManagerStop();   // closes integrated.log: each case has a log of its own
        EXPECT_NE(Read("integrated.log").find(c.line), std::string::npos) << c.text;
    }
    // An empty number next to a valid port must produce no error line at all.
    Parse("FragLimit=\nServerPort=12800\n");
    GameManagerStop();
    EXPECT_EQ(Read("integrated.log").find("*** ERROR"), std::string::npos) << "an empty number is no error";
}

TEST_F(GmConfig, LevelsBuildTheRotationWithinTheLevelSet)
{
    // With five levels only 0 to 4 exist, so 7 and 5 are dropped with a warning each, and "x" is
    // skipped as not a number. With no key, the rotation is every level in order.
    EXPECT_EQ(Parse("Levels=0 2 7\n").rotation, (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(Parse("Levels=5\n").rotation, (std::vector<uint8_t>{}));
    EXPECT_EQ(Parse("Levels=0 x 2\n").rotation, (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(Parse("").rotation, (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    GameManagerStop();
    const std::string log = Read("integrated.log");
    EXPECT_NE(log.find("*** WARNING: level number 7 does not exist in level set Ombrivale.lsm.\n"
                       "*** Check the Levels key in the configuration file.\n"),
              std::string::npos);
    EXPECT_EQ(Count(log, "*** WARNING: level number"), 2u);
    EXPECT_EQ(Count(log, "is not a level number"), 1u);
}

TEST_F(GmConfig, ObituariesMustBeSafeFormatsAndUnknownKeysAreReported)
{
    // Obituaries are checked against their kind: "%n" is refused, and a suicide may name only one
    // player, so two "%s" are refused there. "%%" is accepted. KillTranquilizer is not a known key
    // and is logged as unparsable.
    const GameManagerConfig& c = Parse("KillPistol=%s shot %s\nKillShotgun=%n\nSuicideFall=%s fell %s\n"
                                       "SuicideLava=100%% %s\nKillTranquilizer=%s slept\n");
    EXPECT_EQ(c.killTexts[2], std::string("%s shot %s"));
    EXPECT_FALSE(c.killTexts[5]) << "%n is refused";
    EXPECT_FALSE(c.suicideTexts[2]) << "two names in a suicide";
    EXPECT_EQ(c.suicideTexts[3], std::string("100%% %s"));
    GameManagerStop();
    const std::string log = Read("integrated.log");
    EXPECT_EQ(Count(log, "is not a usable obituary"), 2u);
    EXPECT_NE(log.find("can't parse the following line in test.cfg:\n\tKillTranquilizer=%s slept\n"), std::string::npos);
}

TEST_F(GmConfig, ALongLineIsOneLineAndTheEchoHidesThePassword)
{
    const std::string longName(400, 'n');
    // A 400-character value must arrive whole. The section header and the ';' comment produce no
    // parse error, and the echo shows "(set)" instead of the password and "(default)" for keys not
    // given.
    const GameManagerConfig& c = Parse("[Config]\n; comment\nHostName=" + longName + "\nPassword=hunter2\n");
    EXPECT_EQ(c.HostName, longName);
    GameManagerStop();
    const std::string log = Read("integrated.log");
    EXPECT_EQ(log.find("can't parse"), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_NE(log.find("\tPassword   = (set)\n"), std::string::npos);
    EXPECT_NE(log.find("\tKillLongKnife          = (default)\n"), std::string::npos);
    EXPECT_EQ(log.rfind("Ulmar2 Game Manager Logfile - ", 0), 0u);
}

TEST_F(GmConfig, AMissingFileIsReportedAndTheProcessLives)
{
    // A missing file makes both the read and the start return 0 and leaves nothing running, with
    // the error written to a log named after the file.
    EXPECT_EQ(ReadGameManagerConfig("nothere.cfg", 5), 0);
    EXPECT_EQ(GameManagerStart("nothere.cfg", 1), 0);
    EXPECT_FALSE(GameManagerRunning());
    const std::string log = Read("nothere.log");
    EXPECT_NE(log.find("*** ERROR: nothere.cfg: "), std::string::npos);
}

TEST(GmConfigLookup, MatchesTheKeyAndTheEqualsSignOnly)
{
    // Keys match in any case and the value runs up to the newline. A value without a newline, a
    // blank before '=' or a partial key gives no value.
    EXPECT_EQ(ConfigLookup("Port", "port=12\n"), std::string("12"));
    EXPECT_EQ(ConfigLookup("Port", "Port=\n"), std::string(""));
    EXPECT_FALSE(ConfigLookup("Port", "Port="));
    EXPECT_FALSE(ConfigLookup("Port", "Port =1\n"));
    EXPECT_FALSE(ConfigLookup("Port", "Por"));
}

} // namespace
