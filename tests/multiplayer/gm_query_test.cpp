// gm_query_test.cpp -- the Game Manager's query replies: packets and their trailers, the player
// table from the objects' snapshot, permission and the last place, the configuration reply, the
// challenge answer, and the query thread on loopback with its per-address rate limit.
#include <cstring>
#include <vector>

#include "multiplayer/gm_fixture.h"
#include "multiplayer/gm_internal.h"
#include "multiplayer/multiplayer.h"

namespace {

std::vector<RtSnapshotEntry> g_Objects;

int32_t ReadObjects(void*, RtSnapshotEntry* out, int32_t room)
{
    const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(g_Objects.size()));
    std::copy(g_Objects.begin(), g_Objects.begin() + n, out);
    return n;
}

// A player's name object (DATA type 4) and info object (REAL type 0, 20-byte info block).
void AddPlayer(uint32_t infoId, const char* name, int frags, int team, int level, int character, int8_t colour)
{
    RtSnapshotEntry n{};
    n.id = infoId + 1000;
    n.objectClass = RT_CLASS_DATA;
    n.type = 4;
    n.parentId = infoId;
    n.size = static_cast<uint8_t>(std::strlen(name) + 1);
    std::memcpy(n.bytes, name, n.size);
    g_Objects.push_back(n);
    RtSnapshotEntry i{};
    i.id = infoId;
    i.objectClass = RT_CLASS_REAL;
    i.type = 0;
    i.bytes[0] = 50;                       // ping
    i.bytes[2] = static_cast<uint8_t>(frags);
    i.bytes[6] = 2;                        // deaths
    i.bytes[12] = static_cast<uint8_t>(team);
    i.bytes[13] = static_cast<uint8_t>(level);
    i.bytes[14] = static_cast<uint8_t>(character);
    i.bytes[18] = static_cast<uint8_t>(colour);
    g_Objects.push_back(i);
}

void Collect(void* context, const char* bytes, int32_t length)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, static_cast<size_t>(length));
}

class GmQuery : public GmFolder {
protected:
    void SetUp() override
    {
        GmFolder::SetUp();
        // The query state a start of the manager would give: an earlier test's granted permission
        // leaves the last slot held for a while, which answers the player count as full.
        gm::ResetQueryState();
        g_Objects.clear();
        GameManagerSetSnapshotSource(ReadObjects, nullptr);
        g_NetLevelNames = {"Courtyard", "Catacombs", "Sky Temple"};
        g_NetLevelNameCount = 3;
    }
    void TearDown() override
    {
        GameManagerSetSnapshotSource(nullptr, nullptr);
        GmFolder::TearDown();
    }
    std::vector<std::string> Ask(const std::string& query, plat::Ipv4 from = 0)
    {
        std::vector<std::string> packets;
        GameManagerAnswerQuery(query.data(), static_cast<int32_t>(query.size()), Collect, &packets, from);
        return packets;
    }
};

TEST_F(GmQuery, BasicWithAChallengeIsOnePacketWithItsAnswerAndTrailer)
{
    ParseGameManagerConfig("q.cfg", "Location=2\n", 3);
    const std::vector<std::string> p = Ask("\\basic\\\\secure\\abcdef");
    ASSERT_EQ(p.size(), 1u);
    const std::string expected = "\\gamename\\ulmar2\\gamever\\ulmar2 v1.04\\location\\2\\validate\\" +
                                 ChallengeAnswer("abcdef", GameManagerGameKey().c_str()) + "\\final\\\\queryid\\";
    EXPECT_EQ(p[0].substr(0, expected.size()), expected);
    EXPECT_EQ(p[0].substr(p[0].size() - 2), ".1");
    EXPECT_EQ(QueryGetValue(p[0], "validate")->size(), 8u);
    // No keyword at all: "\final\" and the trailer only.
    const std::vector<std::string> none = Ask("hello");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].substr(0, 16), "\\final\\\\queryid\\");
}

TEST_F(GmQuery, ABigStatusSpansPacketsAndQueryIdsWrapAfter99)
{
    std::string config;
    for (const char* key : GM_KILL_KEY_NAMES) {
        config += std::string(key) + "=%s was hit by %s with a very long obituary text indeed\n";
    }
    ParseGameManagerConfig("q.cfg", config, 3);
    for (uint32_t i = 0; i < GM_MAX_PLAYERS + 4; ++i) {
        AddPlayer(10 + i, "Somebody", 3, 0, 0, 1, 2);
    }
    const std::vector<std::string> p = Ask("\\status\\\\gm_configuration\\");
    ASSERT_GE(p.size(), 3u);
    int32_t firstId = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const std::string id = *QueryGetValue(p[i], "queryid");
        const int32_t query = std::atoi(id.c_str());
        EXPECT_EQ(id.substr(id.find('.') + 1), std::to_string(i + 1));
        if (i == 0) {
            firstId = query;
        } else {
            EXPECT_EQ(query, firstId + static_cast<int32_t>(i));
        }
        EXPECT_LE(p[i].size() - id.size() - 9, static_cast<size_t>(GM_QUERY_MAX));
        EXPECT_EQ(p[i].find("\\final\\") != std::string::npos, i + 1 == p.size());
    }
    int32_t players = 0;
    GameManagerPlayers(&players);
    EXPECT_EQ(players, GM_MAX_PLAYERS) << "name objects past 32 are ignored";
    int32_t last = 0;
    for (int i = 0; i < 120; ++i) {
        const std::vector<std::string> one = Ask("\\echo\\x");
        const int32_t id = std::atoi(QueryGetValue(one[0], "queryid")->c_str());
        if (last == 99) {
            EXPECT_EQ(id, 1);
        }
        last = id;
    }
}

TEST_F(GmQuery, PlayersShowTeamsCharactersAndColoursByGameType)
{
    ParseGameManagerConfig("q.cfg", "GameType=CTF\n", 3);
    AddPlayer(1, "Al\\ice", 7, 1, 2, 3, -1);
    AddPlayer(2, "Bob", 1, 0x80, 2, 40, 3);
    const std::string reply = Ask("\\players\\")[0];
    EXPECT_NE(reply.find("\\player_0\\Al_ice\\frags_0\\7\\deaths_0\\2\\skill_0\\0\\ping_0\\50\\color_0\\None"
                         "\\character_0\\Bone Gnawer\\team_0\\Blue"),
              std::string::npos);
    EXPECT_NE(reply.find("\\color_1\\Yellow\\character_1\\Ulmar\\team_1\\Spectator"), std::string::npos);
    ParseGameManagerConfig("q.cfg", "GameType=Vull Match\n", 3);
    EXPECT_NE(Ask("\\players\\")[0].find("\\team_0\\None"), std::string::npos);
    // Both players are on rotation entry 2: the map is its level.
    const std::string info = Ask("\\info\\")[0];
    EXPECT_NE(info.find("\\mapname\\Sky Temple\\maxplayers\\4\\numplayers\\2"), std::string::npos) << info;
}

// The last place a granted request takes is its requester's: others are told the game is full,
// at the Game Manager as at the server's port, until the requester joins or 15 s pass; a hold
// that ran out unused gives none again for a minute from its grant.
TEST_F(GmQuery, TheLastPlaceIsHeldForItsRequesterOnly)
{
    constexpr plat::Ipv4 A = 0x7F000A01u, B = 0x7F000A02u, C = 0x7F000A03u;
    Write("gm.cfg", "HostPort=0\nNotifyGameSpy=FALSE\nMaxPlayers=4\nPassword=Secret\n");
    GameManagerSetBindAddress(0x7F000035u);
    ASSERT_EQ(GameManagerStart("gm.cfg", 0), 1);
    for (uint32_t i = 0; i < 3; ++i) {
        AddPlayer(1 + i, "P", 0, 0, 0, 0, 0);
    }
    auto rtlink = [&](const std::string& q, plat::Ipv4 from) { return *QueryGetValue(Ask(q, from)[0], "rtlink"); };
    EXPECT_EQ(rtlink("\\gm_permission\\wrong", A), "ERROR: Invalid password.");
    EXPECT_EQ(rtlink("\\gm_permission\\secret", A), "Permission granted.") << "case-insensitive";
    EXPECT_EQ(rtlink("\\gm_permission\\secret", B), "ERROR: Game full.");
    EXPECT_EQ(rtlink("\\gm_permission\\wrong", B), "ERROR: Invalid password.") << "wins over full";
    EXPECT_EQ(rtlink("\\gm_permission\\secret", A), "Permission granted.") << "its own hold";
    EXPECT_NE(Ask("\\info\\")[0].find("\\numplayers\\4"), std::string::npos);
    // The other way in answers the same: the last place is A's, and A's join ends the hold.
    EXPECT_FALSE(GameManagerAdmitJoin(B, 3));
    EXPECT_TRUE(GameManagerAdmitJoin(B, 2)) << "a place besides the held one";
    EXPECT_TRUE(GameManagerAdmitJoin(A, 3));
    EXPECT_TRUE(GameManagerAdmitJoin(B, 3)) << "the hold ended when its requester joined";
    EXPECT_FALSE(GameManagerAdmitJoin(A, 4)) << "the limit itself";
    // A hold not renewed by asking again runs out 15 s after its grant.
    EXPECT_EQ(rtlink("\\gm_permission\\secret", B), "Permission granted.");
    GmClockAdvance(GM_LAST_PLACE_HOLD_SECONDS - 1);
    EXPECT_EQ(rtlink("\\gm_permission\\secret", B), "Permission granted.");
    EXPECT_EQ(rtlink("\\gm_permission\\secret", C), "ERROR: Game full.");
    EXPECT_FALSE(GameManagerAdmitJoin(C, 3));
    GmClockAdvance(1);
    EXPECT_TRUE(GameManagerAdmitJoin(C, 3)) << "B never came: the place is open again";
    // B's hold ran out unused: requests are granted but hold nothing until a minute after it.
    EXPECT_EQ(rtlink("\\gm_permission\\secret", C), "Permission granted.");
    EXPECT_TRUE(GameManagerAdmitJoin(A, 3));
    EXPECT_EQ(rtlink("\\gm_permission\\secret", B), "Permission granted.");
    GmClockAdvance(GM_LAST_PLACE_LAPSE_SECONDS - GM_LAST_PLACE_HOLD_SECONDS);
    EXPECT_EQ(rtlink("\\gm_permission\\secret", C), "Permission granted.");
    EXPECT_EQ(rtlink("\\gm_permission\\secret", A), "ERROR: Game full.");
    EXPECT_FALSE(GameManagerAdmitJoin(A, 3));
    GameManagerStop();
    EXPECT_TRUE(GameManagerAdmitJoin(A, 3)) << "no Game Manager, no hold";
}

// Each address has its share of answers a second whatever others do: a second's table full of
// new addresses refuses more new ones rather than reset a row; and all replies together stop at
// the bytes of a second, a reply begun being sent whole.
TEST_F(GmQuery, RepliesAreBoundedPerAddressAndInAll)
{
    constexpr plat::Ipv4 VICTIM = 0x7F000B01u;
    int32_t answered = 0;
    for (uint32_t round = 0; round < 20; ++round) {
        answered += GameManagerAdmitQuery(VICTIM) ? 1 : 0;
        for (uint32_t k = 0; k < 10; ++k) {
            GameManagerAdmitQuery(0x7F100000u + round * 10 + k);
        }
    }
    EXPECT_EQ(answered, GM_QUERIES_PER_SECOND);
    // The table holds this second's addresses: a new one waits for the next second.
    EXPECT_FALSE(GameManagerAdmitQuery(0x7F200000u));
    GmClockAdvance(1);
    EXPECT_TRUE(GameManagerAdmitQuery(0x7F200000u)) << "takes a row of an earlier second";
    answered = 0;
    for (int32_t i = 0; i < 3 * GM_QUERIES_PER_SECOND; ++i) {
        answered += GameManagerAdmitQuery(VICTIM) ? 1 : 0;
    }
    EXPECT_EQ(answered, GM_QUERIES_PER_SECOND);
    // All addresses together: the bytes of the second, then nothing until the next.
    GmClockAdvance(1);
    EXPECT_TRUE(GameManagerAdmitQuery(0x7F300001u));
    GameManagerChargeReply(GM_REPLY_BYTES_PER_SECOND - 1);
    EXPECT_TRUE(GameManagerAdmitQuery(0x7F300002u)) << "a byte is left";
    GameManagerChargeReply(2000);
    EXPECT_FALSE(GameManagerAdmitQuery(0x7F300003u));
    EXPECT_FALSE(GameManagerAdmitQuery(0x7F300001u));
    GmClockAdvance(1);
    EXPECT_TRUE(GameManagerAdmitQuery(0x7F300003u));
}

// A configured MaxPlayers past what a game holds: the info reply, the configuration reply and the
// permission step all answer the 17 the server takes, not the 20 asked for.
TEST_F(GmQuery, AMaxPlayersPastWhatAGameHoldsIsAnsweredTruthfully)
{
    ParseGameManagerConfig("q.cfg", "MaxPlayers=20\n", 3);
    for (uint32_t i = 0; i < 16; ++i) {
        AddPlayer(1 + i, "P", 0, 0, 0, 0, 0);
    }
    EXPECT_NE(Ask("\\info\\")[0].find("\\maxplayers\\17\\numplayers\\16"), std::string::npos);
    EXPECT_NE(Ask("\\gm_configuration\\")[0].find("\\MaxPlayers\\17\\"), std::string::npos);
    auto rtlink = [&](const std::string& q) { return *QueryGetValue(Ask(q)[0], "rtlink"); };
    EXPECT_EQ(rtlink("\\gm_permission\\"), "Permission granted.") << "the 17th";
    AddPlayer(17, "P", 0, 0, 0, 0, 0);
    GmClockAdvance(61);
    EXPECT_EQ(rtlink("\\gm_permission\\"), "ERROR: Game full.") << "the 18th";
}

TEST_F(GmQuery, TheConfigurationReplyCarriesThePasswordsPresenceOnly)
{
    ParseGameManagerConfig("q.cfg", "Password=hunter2\nGameType=Team Arena\nTeamName1=Reds\nLevels=1 2\n"
                                    "ArenaWeapons=3 5\nUlmarMaxAmmo=1 2 3\n", 3);
    const std::string reply = Ask("\\gm_configuration\\")[0];
    EXPECT_EQ(reply.find("hunter2"), std::string::npos);
    EXPECT_NE(reply.find("\\Password\\set"), std::string::npos);
    EXPECT_NE(reply.find("\\Version\\v1.03\\HostName\\"), std::string::npos);
    EXPECT_NE(reply.find("\\TeamName1\\Reds\\TeamName2\\Team Nitro"), std::string::npos);
    EXPECT_NE(reply.find("\\DamageMultiplier\\1.000000"), std::string::npos);
    EXPECT_NE(reply.find("\\UlmarMaxAmmo\\1 2 3"), std::string::npos);
    EXPECT_NE(reply.find("\\InternetOrLan\\"), std::string::npos);
    const std::string rules = Ask("\\rules\\")[0];
    EXPECT_EQ(rules.rfind("\\Server Version\\v1.03\\Server Type\\", 0), 0u);
    EXPECT_NE(rules.find("\\Modified\\TRUE\\Level Set\\Ombrivale.lsm\\Point Limit\\NONE\\Frag Limit\\NONE\\Time Limit\\NONE\\Health\\TRUE"),
              std::string::npos);
}

TEST(GmValidate, Base64AndTheChallengeAnswer)
{
    char out[16];
    const uint8_t abc[3] = {'a', 'b', 'c'};
    ChallengeBase64(abc, 3, out);
    EXPECT_STREQ(out, "YWJj");
    ChallengeBase64(abc, 0, out);
    EXPECT_STREQ(out, "");
    // Vectors made by an independent implementation of the keyed stream and base64.
    EXPECT_EQ(ChallengeAnswer("abcdef", "u2GmK7"), "VlA4SmdL");
    EXPECT_EQ(ChallengeAnswer("abc", "u2GmK7"), "VlA4AGqB") << "padded with zero bytes";
    EXPECT_EQ(ChallengeAnswer("QWERTY", "secret"), "hizYd0Vw");
    EXPECT_EQ(ChallengeAnswer("QWERTYUIOP", "secret"), "hizYd0Vw") << "the first six characters";
}

TEST_F(GmQuery, TheQueryThreadAnswersOnLoopbackAndDropsFloods)
{
    Write("gm.cfg", "HostPort=0\nNotifyGameSpy=FALSE\nHostName=Loop\n");
    GameManagerSetBindAddress(0x7F000031u);
    ASSERT_EQ(GameManagerStart("gm.cfg", 0), 1);
    const uint16_t port = GameManagerQueryPort();
    ASSERT_NE(port, 0);
    UdpPeer peer(0x32);
    for (int i = 0; i < 12; ++i) {
        peer.Send("\\echo\\" + std::to_string(i), 0x7F000031u, port);
    }
    int32_t answers = 0;
    while (!peer.Receive(1000).empty()) {
        ++answers;
    }
    EXPECT_EQ(answers, GM_QUERIES_PER_SECOND);
    EXPECT_EQ(GameManagerDroppedQueries(), 2);
    GmClockAdvance(1);
    peer.Send("\\info\\", 0x7F000031u, port);
    EXPECT_NE(peer.Receive().find("\\hostname\\Loop"), std::string::npos);
    GameManagerStop();
    // Start, stop and start again on the same port.
    ASSERT_EQ(GameManagerStart("gm.cfg", 0), 1);
    EXPECT_NE(GameManagerQueryPort(), 0);
    GameManagerStop();
    const std::string log = Read("gm.log");
    EXPECT_NE(log.find("Starting Game Manager in Integrated mode.\n"), std::string::npos);
    EXPECT_EQ(log.find("Sending heartbeats"), std::string::npos) << "NotifyGameSpy FALSE";
}

// Steps the clock by a whole wait of the heartbeat thread and lets it beat and wait again.
void Beat(int64_t seconds)
{
    const int32_t before = GmClockWaitStarts();
    GmClockAdvance(seconds);
    for (int i = 0; i < 1000 && GmClockWaitStarts() == before; ++i) {
        plat::Sleep(2);
    }
}

void FirstWait(int32_t before)
{
    for (int i = 0; i < 1000 && GmClockWaitStarts() == before; ++i) {
        plat::Sleep(2);
    }
}

TEST_F(GmQuery, HeartbeatsEveryTenSecondsUntilAWarningOrAQuery)
{
    UdpPeer master(0x33);
    Write("ulmar2.ini", "[Network]\nMasterServer=127.0.0.51\nMasterPort=" + std::to_string(master.port) + "\n");
    Write("gm.cfg", "HostPort=0\n");
    GameManagerSetBindAddress(0x7F000034u);
    const int32_t before = GmClockWaitStarts();
    ASSERT_EQ(GameManagerStart("gm.cfg", 0), 1);
    FirstWait(before);
    for (int step = 0; step < 19; ++step) {
        Beat(10);
    }
    EXPECT_EQ(GameManagerHeartbeats(), 20) << "19 silent beats, the warning, then one more";
    EXPECT_EQ(master.Receive().rfind("\\heartbeat\\", 0), 0u);
    GmClockAdvance(299);
    plat::Sleep(50);
    EXPECT_EQ(GameManagerHeartbeats(), 20) << "every 300 s after the warning";
    Beat(1);
    EXPECT_EQ(GameManagerHeartbeats(), 21);
    GameManagerStop();
    const std::string log = Read("gm.log");
    EXPECT_EQ(Count(log, "*** WARNING: haven't heard from the GameSpy master server\n"), 1u);
    EXPECT_NE(log.find("*** parameter or the NotifyGameSpy configuration key.\n"), std::string::npos);
    // A LAN game sends none.
    ASSERT_EQ(GameManagerStart("gm.cfg", 1), 1);
    GameManagerStop();
    EXPECT_EQ(Read("gm.log").find("Sending heartbeats"), std::string::npos);
    EXPECT_EQ(GameManagerHeartbeats(), 0);
}

TEST_F(GmQuery, AQueryBeforeTheWarningSlowsTheHeartbeatsWithoutOne)
{
    UdpPeer master(0x35);
    Write("ulmar2.ini", "[Network]\nMasterServer=127.0.0.53\nMasterPort=" + std::to_string(master.port) + "\n");
    Write("gm.cfg", "HostPort=0\n");
    GameManagerSetBindAddress(0x7F000036u);
    const int32_t before = GmClockWaitStarts();
    ASSERT_EQ(GameManagerStart("gm.cfg", 0), 1);
    FirstWait(before);
    for (int step = 0; step < 3; ++step) {
        Beat(10);
    }
    UdpPeer asker(0x37);
    asker.Send("\\basic\\", 0x7F000036u, GameManagerQueryPort());
    EXPECT_FALSE(asker.Receive().empty());
    Beat(10);   // the beat at 40 s sees the query
    EXPECT_EQ(GameManagerHeartbeats(), 5);
    for (int step = 0; step < 29; ++step) {
        GmClockAdvance(10);
    }
    plat::Sleep(50);
    EXPECT_EQ(GameManagerHeartbeats(), 5) << "then every 300 s";
    Beat(10);
    EXPECT_EQ(GameManagerHeartbeats(), 6);
    GameManagerStop();
    EXPECT_EQ(Read("gm.log").find("haven't heard"), std::string::npos);
}

} // namespace
