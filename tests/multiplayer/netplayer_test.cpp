// netplayer_test.cpp -- the net player pool and its bounds, received info blocks, the delta form
// and its decoder, the delta queue, the ping ring and pings, the console reports, the chat
// recipients and the overlay's boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gm_fixture.h"
#include "input/input.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "net_pool.h"
#include "net/net.h"
#include "platform/kernel/kernel.h"
#include "player/player.h"
#include "player/views.h"
#include "world/worldstate.h"

namespace {

// A session record of its own with a players manager of 40 records and one local net player.
class NetPlayers : public GmFolder {
protected:
    void SetUp() override
    {
        GmFolder::SetUp();
        // No page left open by an earlier test: a shown page keeps the buttons out of a delta.
        g_MenuPages.header.count = 0;
        program_ = g_Net;
        g_Net = state_.get();
        net_pool::OpenPool(state_.get(), &players_);
        for (PlayerRecord& r : records_) {
            ListPushTail(&players_.inactive, &r);
        }
        local_ = net_pool::TakeNetPlayer(state_.get(), &state_->pool.localList, &localRecord_, 700, "Me");
        net_pool::ResetSession();
        g_NetGame.levelCount = 3;
        g_NetGame.levelIndex = 1;
        InitPacket();
    }
    void TearDown() override
    {
        g_Net = program_;
        net_pool::ResetSession();
        GmFolder::TearDown();
    }
    NetPlayer* AddRemote(uint32_t id, const char* name, NetInfoBlock info = {})
    {
        return net_pool::AddRemotePlayer(state_.get(), id, name, info);
    }

    std::unique_ptr<NetSessionState> state_ = std::make_unique<NetSessionState>();
    NetSessionState* program_ = nullptr;
    std::vector<PlayerRecord> records_ = std::vector<PlayerRecord>(40);
    PlayerRecord localRecord_{};
    PlayersManager players_{};
    NetPlayer* local_ = nullptr;
};

TEST_F(NetPlayers, ThirtyOneRemotePlayersFitAndTheNextIsRefusedCleanly)
{
    for (uint32_t i = 1; i <= 31; ++i) {
        NetPlayer* p = AddRemote(i, ("P" + std::to_string(i)).c_str());
        ASSERT_NE(p, nullptr) << i;
        // Parked until the position arrives; the name is known.
        EXPECT_EQ(p->player->body.header.position[0], NET_PARKED_POSITION);
        EXPECT_EQ(players_.parked.count, static_cast<int32_t>(i));
    }
    EXPECT_EQ(AddRemote(32, "P32"), nullptr);
    EXPECT_STREQ(MessageLogLine(MessageLogCount() - 1), "Too many players: a remote player was refused.");
    EXPECT_EQ(players_.parked.count, 31);
    EXPECT_EQ(NetRemotePlayerCount(), 31);
    EXPECT_EQ(NetPlayerById(31)->playerId, 31u);
    EXPECT_EQ(NetPlayerById(700), local_);
    EXPECT_EQ(NetPlayerById(99), nullptr);

    // A position moves the record to the active list; removing frees both records.
    NetPlayer* p = NetPlayerById(5);
    const float at[3] = {10.0f, 20.0f, 30.0f};
    NetApplyRemotePosition(p, at, nullptr);
    EXPECT_EQ(players_.active.count, 1);
    EXPECT_FLOAT_EQ(p->player->body.header.position[2], 30.0f);
    EXPECT_NE(p->flags & NETP_WAIT_FULL, 0u);
    PlayerRecord* record = p->player;
    NetRemoveRemotePlayer(&state_->pool, p);
    EXPECT_EQ(record->netPlayer, nullptr);
    EXPECT_EQ(players_.active.count, 0);
    EXPECT_EQ(state_->pool.freeList.count, 1);
    EXPECT_NE(AddRemote(40, "Late"), nullptr);

    // Without a local player nobody is added.
    ListRemove(&state_->pool.localList, local_);
    EXPECT_EQ(AddRemote(41, "Nobody"), nullptr);
    ListPushTail(&state_->pool.localList, local_);
}

TEST_F(NetPlayers, ReceivedInfoFieldsAreClamped)
{
    struct Case {
        uint8_t character, team, level;
        int8_t colour;
        uint8_t wantCharacter, wantTeam, wantLevel;
        int8_t wantColour;
        bool observing;
    };
    const Case cases[] = {
        {3, 2, 2, 4, 3, 2, 2, 4, false},        // all in range
        {12, 9, 3, -2, 0, 8, 1, -1, true},      // each out of range
        {255, 0x82, 0, 9, 0, 2, 0, -1, true},   // observing team 2
        {11, 8, 200, -1, 11, 8, 1, -1, true},   // no team
    };
    for (const Case& c : cases) {
        NetInfoBlock info{};
        info.character = c.character;
        info.team = c.team;
        info.levelIndex = c.level;
        info.colour = c.colour;
        NetPlayer* p = AddRemote(1, "X", info);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->info.character, c.wantCharacter);
        EXPECT_EQ(p->info.team, c.wantTeam);
        EXPECT_EQ(p->info.levelIndex, c.wantLevel);
        EXPECT_EQ(p->info.colour, c.wantColour);
        EXPECT_EQ((p->flags & NETP_OBSERVING) != 0, c.observing);
        NetRemoveRemotePlayer(&state_->pool, p);
    }
}

TEST_F(NetPlayers, TheLanDeltaCarriesTheStateAndShortPayloadsAreDropped)
{
    localRecord_.body.header.position[0] = 100.25f;
    localRecord_.body.header.position[1] = -5.5f;
    localRecord_.body.header.position[2] = 20000.0f;
    localRecord_.body.yaw = 1.0f;
    localRecord_.lookPitch = -0.25f;
    localRecord_.forwardSpeed = 10.0f;
    localRecord_.strafeSpeed = -3.5f;
    localRecord_.input.held = 0x8 | 0x10;
    localRecord_.currentWeapon = 5;
    localRecord_.state = 3;
    uint8_t buffer[220] = {};
    g_NetIsLan = 1;
    const int32_t size = BuildPlayerDelta(local_, buffer);
    // A 40-bit mask, then region, state, weapon, stick and eight floats.
    EXPECT_EQ(buffer[0] & 7, 3);
    EXPECT_EQ(size, 5 + 2 + 3 + 32);

    NetPlayer* remote = AddRemote(2, "Peer");
    ASSERT_EQ(ApplyPlayerDelta(remote, buffer, size, 10), 1);
    EXPECT_FLOAT_EQ(remote->player->body.header.position[0], 100.25f);
    EXPECT_FLOAT_EQ(remote->player->body.header.position[2], 20000.0f);
    EXPECT_FLOAT_EQ(remote->player->body.yaw, 1.0f);
    EXPECT_FLOAT_EQ(remote->player->forwardSpeed, 10.0f);
    EXPECT_EQ(remote->receivedButtons, 0x8 | 0x10);
    EXPECT_EQ(remote->delta.state, 3);
    EXPECT_EQ(remote->player->pendingWeapon, 5);
    g_NetIsLan = 0;

    // Any cut short of what its mask says is dropped whole.
    NetPlayer* other = AddRemote(3, "Other");
    for (int32_t cut = 0; cut < size; ++cut) {
        EXPECT_EQ(ApplyPlayerDelta(other, buffer, cut, 11), 0) << cut;
    }
    EXPECT_EQ(other->deltasApplied, 0);
    EXPECT_EQ(other->player->body.header.position[0], NET_PARKED_POSITION);
    // A mask of buttons only is two bytes; standing still, the movement buttons are dropped.
    const uint8_t buttonsOnly[2] = {0x08 | 0x20, 0x00};
    EXPECT_EQ(ApplyPlayerDelta(other, buttonsOnly, 2, 12), 1);
    EXPECT_EQ(other->receivedButtons, 0x10);
    // A width code above 4 is refused.
    const uint8_t badWidth[8] = {0x05, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ApplyPlayerDelta(other, badWidth, 8, 13), 0);
    // Variable records: hit notes (three of them) and a short kind-11 shot.
    uint8_t hits[4 + 6 + 18] = {};
    const uint32_t mask = (1u << 28) | (1u << 25) | 2u;   // 32-bit mask
    std::memcpy(hits, &mask, 4);
    hits[4 + 2] = 11;                  // the short shot's kind
    hits[4 + 6 + 3] = 2u << 6;         // three notes
    EXPECT_EQ(ApplyPlayerDelta(other, hits, 4 + 6 + 18, 14), 1);
    EXPECT_EQ(ApplyPlayerDelta(other, hits, 4 + 6 + 17, 15), 0);
}

TEST_F(NetPlayers, TheDeltaQueueDropsWhatWouldReachItsReader)
{
    NetPlayer* remote = AddRemote(2, "Peer");
    uint8_t payload[200] = {};
    int32_t taken = 0;
    while (NetQueueDelta(remote, static_cast<uint16_t>(taken), payload, 200) == 1) {
        taken += 1;
        ASSERT_LT(taken, 1000);
    }
    const int32_t record = 200 + 4 + 2 + static_cast<int32_t>(sizeof(void*));
    EXPECT_EQ(taken, (NET_DELTA_QUEUE_SIZE - 4) / record);
    EXPECT_EQ(state_->deltasDropped, 1);
    // Reading frees room; the writer wraps to the start and keeps every record whole.
    state_->queueRead = 3 * record;
    EXPECT_EQ(NetQueueDelta(remote, 1000, payload, 200), 1);
    EXPECT_EQ(state_->queueWrite, record);
    EXPECT_EQ(NetQueueDelta(remote, 1001, payload, 200), 1);
    EXPECT_EQ(NetQueueDelta(remote, 1002, payload, 200), 0);   // would reach the reader
    EXPECT_EQ(NetQueueDelta(remote, 1003, payload, 0), 0);
    EXPECT_EQ(NetQueueDelta(remote, 1003, payload, 221), 0);
}

TEST_F(NetPlayers, ThePingRingAveragesItsSamples)
{
    EXPECT_EQ(NetPingMean(), 9999);
    NetPingRingAdd(100);
    NetPingRingAdd(-3);   // a failed ping
    EXPECT_EQ(NetPingMean(), (100 + 32000) / 2 > 9999 ? 9999 : (100 + 32000) / 2);
    for (int32_t i = 0; i < 40; ++i) {
        NetPingRingAdd(50);
    }
    EXPECT_EQ(state_->pingFull, 1);
    EXPECT_EQ(NetPingMean(), 50);
}

TEST_F(NetPlayers, PingsAnswerOnLoopbackAndReportMissingSupport)
{
    EXPECT_GE(PingHost("127.0.0.1", 1), 0);
    EXPECT_EQ(PingHost("no.such.host.invalid", 1), -1);
    NetPingDisableIcmp(true);
    EXPECT_EQ(PingHost("127.0.0.1", 1), -2);
    // The console's "SERVER" pings the connected server; without ICMP it says so.
    std::strcpy(state_->connectedAddress, "127.0.0.1");
    g_NetHosting = 1;   // a host runs no periodic ping
    RequestConsolePing("SERVER");
    NetPingService();
    EXPECT_STREQ(MessageLogLine(MessageLogCount() - 1), "Pinging 127.0.0.1...\n");
    for (int32_t i = 0; i < 200 && std::string(MessageLogLine(MessageLogCount() - 1)).rfind("Ping to", 0) != 0; ++i) {
        usleep(5000);
        NetPingService();
    }
    EXPECT_STREQ(MessageLogLine(MessageLogCount() - 1), "Ping to 127.0.0.1: no ICMP support.");
    EXPECT_EQ(state_->pings[0], NET_PING_FAILED);
    NetPingService();
    EXPECT_EQ(state_->pingWrite, 1);
    NetPingJoin();
    NetPingDisableIcmp(false);
    g_NetHosting = 0;
}

// A client pings the connected server on its own, each failed ping entering 32000; a host runs no
// periodic ping (its console pings answer, above).
TEST_F(NetPlayers, OnlyAClientPingsTheServerPeriodically)
{
    NetPingDisableIcmp(true);
    std::strcpy(state_->connectedAddress, "127.0.0.1");
    for (const int32_t hosting : {0, 1}) {
        NetPingJoin();
        state_->pingWrite = 0;
        state_->pingValid = 0;
        g_NetHosting = hosting;
        for (int32_t i = 0; i < 200 && state_->pingWrite == 0; ++i) {
            NetPingService();
            usleep(5000);
        }
        EXPECT_EQ(state_->pingWrite, hosting != 0 ? 0 : 1) << hosting;
        EXPECT_EQ(state_->pingValid, hosting != 0 ? 0 : 1) << hosting;
        if (hosting == 0) {
            EXPECT_EQ(state_->pings[0], NET_PING_FAILED);
        }
    }
    NetPingJoin();
    NetPingDisableIcmp(false);
    g_NetHosting = 0;
}

TEST_F(NetPlayers, ConsoleReportsPrintTheGameSettings)
{
    g_NetGameType = 1;
    g_NetMaxPlayers = 8;
    g_NetGame.hostName = "Den";
    g_NetGame.hasPassword = true;
    g_NetGame.password = "secret";
    g_NetGameFlags = NET_FLAG_TIME_LIMIT | NET_FLAG_FRIENDLY_FIRE;
    g_NetTimeLimit = 20;
    g_NetTimeLeftMs = 90000;
    PrintServerSettings();
    std::vector<std::string> lines;
    for (int32_t i = 0; i < MessageLogCount(); ++i) {
        lines.emplace_back(MessageLogLine(i));
    }
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Game type:   Team Vull Match, Max players: 8");
    EXPECT_EQ(lines[1], "Server Name: Den");
    EXPECT_EQ(lines[2], "Password:    set");
    EXPECT_EQ(lines[4], "Frag limit:  None");
    EXPECT_EQ(lines[5], "Time limit:  20, Time left:  1.5");
    EXPECT_EQ(lines[6], "Point limit: None");
    EXPECT_EQ(lines[7], "Weapons stay:         OFF");
    EXPECT_EQ(lines[8], "Friendly fire hurts:  ON");
    g_NetGame.hasPassword = false;
    g_NetGame.password.clear();
    MessageLogReset(112, 60.0f);
    PrintServerSettings();
    EXPECT_STREQ(MessageLogLine(2), "Password:    None");
    g_NetGameFlags = 0;

    MessageLogReset(112, 60.0f);
    g_NetLevelNames = {"First", "Second", "Third"};
    g_NetGame.levels[0] = 2;
    g_NetGame.levels[1] = 0;
    g_NetGame.levelCount = 2;
    PrintLevelList();
    EXPECT_STREQ(MessageLogLine(0), " 1: Third");
    EXPECT_STREQ(MessageLogLine(1), " 2: First");
    g_NetLevelNames.clear();

    MessageLogReset(112, 60.0f);
    const float damage = g_NetDamageMultiplier;
    g_NetDamageMultiplier = 2.0f;
    g_NetGame.speedMultiplier = 1.0f;
    g_NetGame.nodeExpansion = 1.0f;
    PrintHandicaps();
    EXPECT_STREQ(MessageLogLine(0), "Damage x 2.00, Speed x 1.00, Nodes x 1.00");
    EXPECT_STREQ(MessageLogLine(1), "        Speed   Regen   Damage   Health   Max");
    EXPECT_EQ(MessageLogCount(), 2 + NET_HANDICAP_ROWS);
    g_NetDamageMultiplier = damage;
}

TEST_F(NetPlayers, ChatRecipientsSkipTheTeamOutsideTeamGames)
{
    AddRemote(2, "Ann");
    AddRemote(3, "Bob");
    g_NetGameType = 0;
    ChatRecipientsRebuild();
    std::vector<std::string> seen;
    for (int32_t i = 0; i < 8; ++i) {
        ChatRecipientNext();
        seen.emplace_back(ChatRecipientLabel());
    }
    for (int32_t i = 0; i < 8; ++i) {
        ChatRecipientPrevious();
        seen.emplace_back(ChatRecipientLabel());
    }
    for (const std::string& s : seen) {
        EXPECT_NE(s, "To Team");
    }
    EXPECT_EQ(seen[0], "Ann");
    EXPECT_EQ(seen[1], "Bob");
    EXPECT_EQ(seen[2], "To All");
    // A selected player who leaves is dropped at the next rebuild.
    ChatRecipientNext();   // Ann... step to Bob
    while (std::string(ChatRecipientLabel()) != "Bob") {
        ChatRecipientNext();
    }
    EXPECT_EQ(ChatRecipientTarget(), 3);
    NetRemoveRemotePlayer(&state_->pool, NetPlayerById(3));
    ChatRecipientsRebuild();
    EXPECT_STREQ(ChatRecipientLabel(), "To All");
    g_NetGameType = 1;
    ChatRecipientPrevious();
    EXPECT_STREQ(ChatRecipientLabel(), "To Team");
    g_NetGameType = 0;
}

TEST_F(NetPlayers, TheBoardsShowEveryPlayerAndTheKeysChangeThem)
{
    NetInfoBlock info{};
    info.frags = 200;
    info.minutes = 3;
    info.ping = 120;
    info.character = 2;
    info.team = 1;
    AddRemote(2, "Fast", info);
    local_->info.frags = 4;
    local_->info.minutes = 0;
    DrawPlayerStats(-1, 40, 255.0f, 0, 1, 1);
    std::vector<std::string> texts;
    for (const NetOverlayText& t : NetOverlayDrawn()) {
        texts.push_back(t.text);
    }
    const auto has = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
    EXPECT_TRUE(has("PLAYER STATS"));
    EXPECT_TRUE(has("               Frags  Pain Deaths Time Ping FPH Char"));
    EXPECT_TRUE(has("Fast            200      0    0     3   120 999"));   // 4000 per hour, capped
    EXPECT_TRUE(has("Me                4      0    0     1     0 240"));
    EXPECT_TRUE(has("Total           204      0    0"));
    EXPECT_TRUE(has("                                                Korr"));

    struct PingCase {
        int32_t ping;
        uint32_t rgb;
    };
    for (const PingCase c : {PingCase{249, 0xC0FFC0}, PingCase{250, 0x80FFFF}, PingCase{499, 0x80FFFF},
                             PingCase{500, 0x8080FF}}) {
        EXPECT_EQ(NetPingColour(c.ping) & 0xFFFFFF, c.rgb) << c.ping;
    }

    // F1 asks for the board, F2 shows the player list; outside a network game nothing.
    g_NetSessionOpen = 0;
    EXPECT_EQ(NetScoreBoardKey(1), 0);
    g_NetSessionOpen = 1;
    g_NetConnectStep = 0;
    NetDrawOverlay();
    const size_t quiet = NetOverlayDrawn().size();
    EXPECT_EQ(NetScoreBoardKey(1), 1);
    NetDrawOverlay();
    EXPECT_GT(NetOverlayDrawn().size(), quiet);
    EXPECT_EQ(NetScoreBoardKey(1), 1);
    NetDrawOverlay();
    EXPECT_EQ(NetOverlayDrawn().size(), quiet);
    EXPECT_EQ(NetScoreBoardKey(2), 1);
    NetDrawOverlay();
    bool list = false;
    for (const NetOverlayText& t : NetOverlayDrawn()) {
        list = list || t.text == "PLAYER STATS";
    }
    EXPECT_TRUE(list);
    EXPECT_EQ(NetScoreBoardKey(3), 1);
    EXPECT_EQ(state_->boardPage, 1);
    EXPECT_EQ(NetScoreBoardKey(2), 1);   // the list is put away

    // A death asks for the player statistics; they show while the player is dead.
    const auto statsShown = [] {
        NetDrawOverlay();
        const auto& drawn = NetOverlayDrawn();
        return std::any_of(drawn.begin(), drawn.end(), [](const NetOverlayText& t) { return t.text == "PLAYER STATS"; });
    };
    EXPECT_FALSE(statsShown());
    g_NetLevel.scoreBoardRequested = 1;
    local_->flags |= NETP_DEAD;
    EXPECT_TRUE(statsShown());
    local_->flags &= ~NETP_DEAD;
    EXPECT_FALSE(statsShown());
    g_NetLevel.scoreBoardRequested = 0;
    g_NetSessionOpen = 0;
}

} // namespace

namespace {

// Each game type's board: its rows start at the edition's column (the English one here), Team
// Arena shows teams with the bouts of their longest-playing member, and Capture the Flag puts the
// team ahead first with its totals, each player with its score and flag, frag and defence
// bonuses.
TEST_F(NetPlayers, EachTypesBoardHasItsRowsAndItsColumn)
{
    NetInfoBlock a{};
    a.team = 1;
    a.minutes = 5;
    a.arenaWins = 3;
    a.arenaLosses = 1;
    a.points = 40;
    NetPlayer* anna = AddRemote(2, "Anna", a);
    NetInfoBlock b = a;
    b.minutes = 2;
    b.arenaWins = 9;
    b.points = 5;
    AddRemote(3, "Bert", b);
    ASSERT_NE(anna, nullptr);
    anna->ctfCounters[7] = 20;
    anna->ctfCounters[8] = 10;
    anna->ctfCounters[9] = 10;
    local_->info.team = 0;
    local_->info.points = 7;
    local_->info.minutes = 1;
    const std::string team0 = g_TeamNames[0];
    const std::string team1 = g_TeamNames[1];
    struct Row {
        std::string text;
        float x;
    };
    struct Case {
        int32_t type;
        std::vector<Row> rows;
        std::vector<std::string> absent;
    };
    char line[80];
    std::snprintf(line, sizeof line, "%-18s  %3d   %3d   %6.3f", team1.c_str(), 3, 1, 0.75);
    const std::string teamArenaRow = line;
    std::snprintf(line, sizeof line, "%-18s  %3d   %3d   %6.3f", team0.c_str(), 0, 0, 0.0);
    const std::string teamArenaLocal = line;
    const Case cases[] = {
        {1, {{"                    Frags   Pain", 65.0f}}, {}},
        {2,
         {{"                 WON  LOST  PERCENT", 45.0f}, {"Anna               3     1    0.750", 45.0f},
          {"Bert               9     1    0.900", 45.0f}},
         {}},
        {3, {{"                    WON  LOST  PERCENT", 50.0f}, {teamArenaRow, 50.0f}, {teamArenaLocal, 50.0f}},
         {"Anna               3     1    0.750"}},
        {4,
         {{team1, 25.0f},
          {"Team Score          45     20     10       10", 25.0f},
          {"Anna                40     20     10       10", 25.0f},
          {"Team Score           7      0      0        0", 25.0f}},
         {}},
    };
    for (const Case& c : cases) {
        g_NetGameType = c.type;
        DrawMessageOverlay(10);   // starts a new pass of what was drawn
        DrawScoreBoard(40);
        std::vector<NetOverlayText> drawn = NetOverlayDrawn();
        for (const Row& r : c.rows) {
            const auto at = std::find_if(drawn.begin(), drawn.end(), [&](const NetOverlayText& t) { return t.text == r.text; });
            ASSERT_NE(at, drawn.end()) << c.type << ": " << r.text;
            EXPECT_FLOAT_EQ(at->x, r.x) << c.type << ": " << r.text;
        }
        for (const std::string& text : c.absent) {
            EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), [&](const NetOverlayText& t) { return t.text == text; }))
                << c.type << ": " << text;
        }
        if (c.type == 4) {
            // The blue side leads (45 to 7): its name comes before the red one.
            const auto blue = std::find_if(drawn.begin(), drawn.end(), [&](const NetOverlayText& t) { return t.text == team1; });
            const auto red = std::find_if(drawn.begin(), drawn.end(), [&](const NetOverlayText& t) { return t.text == team0; });
            ASSERT_NE(red, drawn.end());
            EXPECT_LT(blue->y, red->y);
        }
    }
    // Team Vull Match: teams by frags, then points (the blue side's 45 before 7); F3's pages list
    // the players of each team in that order.
    g_NetGameType = 1;
    const auto drawnFrom = [](const std::string& prefix) {
        for (const NetOverlayText& t : NetOverlayDrawn()) {
            if (t.text.rfind(prefix, 0) == 0) return t.y;
        }
        return -1.0f;
    };
    for (const int32_t page : {0, 1, 2}) {
        state_->boardPage = page;
        DrawMessageOverlay(10);
        DrawScoreBoard(40);
        EXPECT_LT(drawnFrom(team1), drawnFrom(team0)) << page;
        EXPECT_EQ(drawnFrom("Anna ") > 0.0f, page != 1) << page;
        EXPECT_EQ(drawnFrom("Me ") > 0.0f, page == 1) << page;
    }
    state_->boardPage = 0;
    // Team Arena without any team says so.
    g_NetGameType = 3;
    anna->info.team = NET_TEAM_NONE;
    NetPlayerById(3)->info.team = NET_TEAM_NONE;
    local_->info.team = NET_TEAM_NONE;
    DrawMessageOverlay(10);
    DrawScoreBoard(40);
    const auto& none = NetOverlayDrawn();
    EXPECT_TRUE(std::any_of(none.begin(), none.end(),
                            [](const NetOverlayText& t) { return t.text == "NO ARENA TEAMS, NO STATS AVAILABLE"; }));
    g_NetGameType = 0;
}

// The arena and Capture-the-Flag banner: the texts of each state by game type.
TEST_F(NetPlayers, TheArenaBannerShowsTheBoutByState)
{
    struct Case {
        int32_t type;
        NetArenaBanner banner;
        std::vector<std::string> texts;
    };
    NetArenaBanner vs{};
    vs.state = 1;
    std::snprintf(vs.first, sizeof vs.first, "Anna");
    std::snprintf(vs.second, sizeof vs.second, "Bert");
    vs.msLeft = 7000;
    NetArenaBanner counting = vs;
    counting.msLeft = 4999;
    NetArenaBanner go = vs;
    go.msLeft = 0;
    NetArenaBanner won{};
    won.state = 4;
    std::snprintf(won.winner, sizeof won.winner, "Anna");
    won.winnerHealth = 37;
    won.queuePosition = 2;
    NetArenaBanner third = won;
    third.queuePosition = 3;
    NetArenaBanner fifth = won;
    fifth.queuePosition = 5;
    NetArenaBanner over{};
    over.levelOver = 1;
    NetArenaBanner locked{};
    locked.levelLocked = 1;
    NetArenaBanner overAlone = over;
    overAlone.state = 6;
    NetArenaBanner lockedAlone = locked;
    lockedAlone.state = 6;
    NetArenaBanner blue{};
    blue.waitingForBlue = 1;
    NetArenaBanner dead{};
    dead.state = 2;
    dead.deadFighter = 1;
    NetArenaBanner draw{};
    draw.state = 5;
    NetArenaBanner alone{};
    alone.state = 6;
    const Case cases[] = {
        {2, NetArenaBanner{}, {"ARENA   WAITING FOR ANOTHER PLAYER"}},
        {3, NetArenaBanner{}, {"ARENA   WAITING FOR ANOTHER TEAM"}},
        {4, NetArenaBanner{}, {"CTF   WAITING FOR RED TEAM"}},
        {4, blue, {"CTF   WAITING FOR BLUE TEAM"}},
        {2, over, {}},
        {2, locked, {}},
        {2, overAlone, {}},
        {2, lockedAlone, {"ARENA   ONLY ONE PLAYER REMAINS"}},
        {0, NetArenaBanner{}, {}},
        {2, vs, {"Anna VS Bert", "GET READY TO VULL"}},
        {2, counting, {"Anna VS Bert", "GET READY TO VULL", "...5"}},
        {2, go, {"Anna VS Bert", "GET READY TO VULL", "!"}},
        {3, dead, {"PRESS FIRE TO OBSERVE"}},
        {2, dead, {}},
        {2, won, {"Anna WINS!", "YOU ARE UP NEXT!", "Anna HAS 37 HEALTH LEFT"}},
        {2, third, {"Anna WINS!", "THERE IS 1 PLAYER AHEAD OF YOU", "Anna HAS 37 HEALTH LEFT"}},
        {3, third, {"Anna WINS!", "THERE IS 1 TEAM AHEAD OF YOU"}},
        {3, fifth, {"Anna WINS!", "THERE ARE 3 TEAMS AHEAD OF YOU"}},
        {2, draw, {"WE HAVE A DRAW!", "SAME PLAYERS FIGHT AGAIN"}},
        {3, draw, {"WE HAVE A DRAW!", "SAME TEAMS FIGHT AGAIN"}},
        {4, alone, {"CTF   ONLY ONE TEAM REMAINS"}},
        {2, alone, {"ARENA   ONLY ONE PLAYER REMAINS"}},
        {3, alone, {"ARENA   ONLY ONE TEAM REMAINS"}},
    };
    const int32_t type = g_NetGameType;
    for (const Case& c : cases) {
        g_NetGameType = c.type;
        const size_t before = NetOverlayDrawn().size();
        DrawArenaBanner(c.banner);
        std::vector<std::string> texts;
        for (size_t i = before; i < NetOverlayDrawn().size(); ++i) {
            texts.push_back(NetOverlayDrawn()[i].text);
        }
        EXPECT_EQ(texts, c.texts) << "type " << c.type << " state " << c.banner.state;
    }
    g_NetGameType = type;
}

} // namespace

namespace {

// A remote player's delta object: the delta built by the local player as a LAN delta.
struct DeltaObject {
    RtObject object;
    DeltaObject(NetPlayer* local, NetPlayer* remote, float x, uint16_t time)
    {
        local->player->body.header.position[0] = x;
        local->fullTimerRunning = 0;   // every field
        std::snprintf(object.name, sizeof object.name, "2-4242");
        object.objectClass = RT_CLASS_DATA;
        object.app = remote;
        object.lastUpdate = time;
        const int32_t size = BuildPlayerDelta(local, object.cls.data.payload);
        object.cls.data.size = static_cast<uint8_t>(size);
    }
};

// Each update time of a delta object is taken once; an older one is counted and its state fields
// never reach the player.
TEST_F(NetPlayers, ADeltaIsTakenOncePerUpdateTimeAndAnOlderOneOnlyCounted)
{
    g_NetIsLan = 1;
    NetPlayer* remote = AddRemote(2, "Peer");
    ASSERT_NE(remote, nullptr);
    const float parked = remote->player->body.header.position[0];

    DeltaObject first(local_, remote, 50.0f, 100);
    ASSERT_GT(first.object.cls.data.size, 0);
    NetOnPlayerData(&first.object);
    NetOnPlayerData(&first.object);   // the same update time again
    EXPECT_EQ(remote->deltasReceived, 1);
    EXPECT_EQ(remote->player->body.header.position[0], parked) << "queued, not yet applied";
    NetReceivePlayerDeltas();
    EXPECT_EQ(remote->deltasApplied, 1);
    EXPECT_FLOAT_EQ(remote->player->body.header.position[0], 50.0f);
    NetReceivePlayerDeltas();
    EXPECT_EQ(remote->deltasApplied, 1);

    DeltaObject older(local_, remote, 60.0f, 90);
    NetOnPlayerData(&older.object);
    EXPECT_EQ(remote->deltasReceived, 2);
    EXPECT_EQ(remote->deltasStale, 1);
    EXPECT_EQ(state_->queueRead, state_->queueWrite) << "a stale delta is not queued";
    NetReceivePlayerDeltas();
    EXPECT_FLOAT_EQ(remote->delta.x.value, 50.0f);
    EXPECT_EQ(remote->lastDeltaTime, 100);

    DeltaObject newer(local_, remote, 70.0f, 101);
    NetOnPlayerData(&newer.object);
    NetReceivePlayerDeltas();
    EXPECT_FLOAT_EQ(remote->delta.x.value, 70.0f);   // the body follows it smoothly
    EXPECT_EQ(remote->deltasReceived, remote->deltasApplied + remote->deltasStale);
    // An object bound to nobody is ignored.
    newer.object.app = nullptr;
    newer.object.lastUpdate = 102;
    NetOnPlayerData(&newer.object);
    EXPECT_EQ(remote->deltasReceived, 3);
    g_NetIsLan = 0;
}

// Body copies: the rules that leave none, the copy itself, reuse of the oldest copy when the
// corpse records run out, and their release.
TEST_F(NetPlayers, BodyCopiesAreLeftByTheRulesAndReleased)
{
    for (int32_t i = 0; i < 2; ++i) {
        auto* r = static_cast<PlayerRecord*>(players_.inactive.head);
        ListRemove(&players_.inactive, r);
        ListPushTail(&players_.corpses, r);
    }
    NetPlayer* remote = AddRemote(2, "Peer");
    ASSERT_NE(remote, nullptr);
    PlayerRecord* dead = remote->player;
    const float at[3] = {10.0f, 20.0f, 30.0f};
    NetApplyRemotePosition(remote, at, nullptr);
    PlayerControlRecord controls[2] = {};
    CacheBlock* held = reinterpret_cast<CacheBlock*>(&controls[1]);
    const auto makeDead = [&] {
        dead->state = 20;
        dead->animKey = 7100;
        dead->body.ai.Owner = dead;
        dead->weaponActor.ai.Owner = dead;
        dead->body.player.block = held;
        dead->input.held = 0x2000;
        dead->view = reinterpret_cast<ViewRecord*>(&controls[0]);
        std::memset(remote->lastKill, 0, sizeof remote->lastKill);
        remote->corpseTick = 0;
        g_NetJoining = 0;
        g_NetGameType = 0;
        g_NetArenaBanner.state = 0;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case refused[] = {
        {"while joining", [] { g_NetJoining = 1; }},
        {"after a fall", [&] { remote->lastKill[0] = 3; remote->lastKill[4] = 4; }},
        {"after a fall with a flag", [&] { remote->lastKill[0] = 3; remote->lastKill[4] = 0x84; }},
        {"while an arena bout counts down", [] { g_NetGameType = 2; g_NetArenaBanner.state = 1; }},
        {"while a team bout counts down", [] { g_NetGameType = 3; g_NetArenaBanner.state = 1; }},
        {"alive (state 14)", [&] { dead->state = 14; }},
        {"past the dead states (31)", [&] { dead->state = 31; }},
        {"animation key 6999", [&] { dead->animKey = 6999; }},
        {"animation key 7525", [&] { dead->animKey = 7525; }},
        {"within 1,000 ms of the last copy", [&] { remote->corpseTick = static_cast<uint32_t>(plat::TickMs()) - 500; }},
    };
    for (const Case& c : refused) {
        makeDead();
        c.change();
        EXPECT_EQ(NetSpawnCorpse(dead), 0) << c.what;
        EXPECT_EQ(players_.corpses.count, 2) << c.what;
    }
    makeDead();
    EXPECT_EQ(NetSpawnCorpse(nullptr), 0);
    PlayerRecord unbound = *dead;
    unbound.netPlayer = nullptr;
    EXPECT_EQ(NetSpawnCorpse(&unbound), 0);

    // A copy: the body where it lies, its own controller, no view or input, its own actors.
    auto* first = static_cast<PlayerRecord*>(players_.corpses.head);
    first->control = &controls[1];
    remote->lastKill[0] = 2;    // died by itself another way: a body is left
    remote->lastKill[4] = 4;
    g_NetGameType = 2;          // arena, the bout on
    g_NetArenaBanner.state = 2;
    EXPECT_EQ(NetSpawnCorpse(dead), 1);
    EXPECT_EQ(players_.corpses.count, 1);
    EXPECT_EQ(static_cast<PlayerRecord*>(players_.active.tail), first);
    EXPECT_TRUE(NetIsBodyCopy(first));
    EXPECT_FALSE(NetIsBodyCopy(dead));
    EXPECT_EQ(first->control, &controls[1]);
    EXPECT_EQ(first->view, nullptr);
    EXPECT_EQ(first->input.held, 0u);
    EXPECT_EQ(first->body.ai.Owner, first);
    EXPECT_EQ(first->weaponActor.ai.Owner, first);
    EXPECT_EQ(first->body.player.block, nullptr) << "the held animation stays with the original";
    EXPECT_EQ(dead->body.player.block, held);
    EXPECT_FLOAT_EQ(first->body.header.position[2], 30.0f);
    EXPECT_EQ(first->state, 20);
    EXPECT_EQ(dead->netPlayer, remote);
    EXPECT_NE(remote->corpseTick, 0u);
    EXPECT_EQ(NetSpawnCorpse(dead), 0) << "a second copy at once";

    // The corpse records run out: the oldest copy in play is taken again.
    remote->corpseTick = static_cast<uint32_t>(plat::TickMs()) - 2000;
    EXPECT_EQ(NetSpawnCorpse(dead), 1);
    auto* second = static_cast<PlayerRecord*>(players_.active.tail);
    EXPECT_EQ(players_.corpses.count, 0);
    remote->corpseTick = static_cast<uint32_t>(plat::TickMs()) - 2000;
    dead->body.header.position[2] = 99.0f;
    EXPECT_EQ(NetSpawnCorpse(dead), 1);
    EXPECT_EQ(static_cast<PlayerRecord*>(players_.active.tail), first);
    EXPECT_FLOAT_EQ(first->body.header.position[2], 99.0f);
    EXPECT_EQ(players_.active.count, 3);

    // Released at a level start: the copies go back; the player stays.
    NetReleaseCorpses();
    EXPECT_EQ(players_.corpses.count, 2);
    EXPECT_EQ(players_.active.count, 1);
    EXPECT_EQ(static_cast<PlayerRecord*>(players_.active.head), dead);
    EXPECT_TRUE(NetIsBodyCopy(second));
    g_NetGameType = 0;
    g_NetArenaBanner = {};
    g_NetJoining = 0;
}

// A remote player's delta that brings a dead body back to life (state 2) leaves its body behind,
// unless the player was parked after the join.
TEST_F(NetPlayers, ARemotePlayersNewLifeLeavesItsBodyBehind)
{
    auto* spare = static_cast<PlayerRecord*>(players_.inactive.head);
    ListRemove(&players_.inactive, spare);
    ListPushTail(&players_.corpses, spare);
    g_NetIsLan = 1;
    NetPlayer* remote = AddRemote(2, "Peer");
    ASSERT_NE(remote, nullptr);
    const float at[3] = {1.0f, 2.0f, 3.0f};
    NetApplyRemotePosition(remote, at, nullptr);
    localRecord_.state = 2;
    for (const bool parkedAfterJoin : {true, false}) {
        PlayerRecord* record = remote->player;
        record->state = 20;
        record->animKey = 7200;
        record->health = 0;
        remote->flags = parkedAfterJoin ? (remote->flags | NETP_JOIN_PARKED) : (remote->flags & ~NETP_JOIN_PARKED);
        DeltaObject life(local_, remote, 5.0f, parkedAfterJoin ? 10 : 11);
        ASSERT_EQ(ApplyPlayerDelta(remote, life.object.cls.data.payload, life.object.cls.data.size,
                                   life.object.lastUpdate), 1);
        EXPECT_EQ(record->state, 2);
        EXPECT_EQ(players_.corpses.count, parkedAfterJoin ? 1 : 0) << parkedAfterJoin;
    }
    auto* copy = static_cast<PlayerRecord*>(players_.active.tail);
    EXPECT_TRUE(NetIsBodyCopy(copy));
    EXPECT_EQ(copy->state, 20);
    EXPECT_EQ(copy->animKey, 7200);
    g_NetIsLan = 0;
}

// The level's measure for the distance filters: the largest region reach and whether the level's
// span is small against it.
TEST_F(NetPlayers, TheLevelIsMeasuredForTheFilters)
{
    const CollisionMesh kept = g_WorldContext.mesh;
    struct Case {
        float reachA, reachB, spanX, spanZ;
        int32_t noFilter;
        float extent;
        int32_t small;
    };
    const Case cases[] = {
        {300.0f, 120.0f, 1000.0f, 10.0f, 0, 300.0f, 1},    // (300 + 512) x 1.25 = 1015
        {300.0f, 120.0f, 10.0f, 1016.0f, 0, 300.0f, 0},
        {100.0f, 300.0f, 1015.0f, 0.0f, 0, 300.0f, 0},     // not below
        {0.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 1},
        {300.0f, 120.0f, 5000.0f, 10.0f, 1, -1.0f, -1},    // no filters: left as it was
    };
    for (const Case& c : cases) {
        RegionInfo infos[2] = {};
        infos[0].levelExtent = c.reachA;
        infos[1].levelExtent = c.reachB;
        CollisionVertex vertices[3] = {{-100.0f, 0.0f, 7.0f, 0.0f},
                                       {-100.0f + c.spanX, 0.0f, 7.0f, 0.0f},
                                       {-100.0f, 0.0f, 7.0f + c.spanZ, 0.0f}};
        CollisionRegion regions[2] = {};
        regions[0].group = 0;
        regions[1].group = 1;
        for (int32_t k = 0; k < 3; ++k) {
            regions[0].vertex[k] = &vertices[k];
            regions[1].vertex[k] = &vertices[0];
        }
        g_WorldContext.mesh.infos = infos;
        g_WorldContext.mesh.infoCount = 2;
        g_WorldContext.mesh.regions = regions;
        g_WorldContext.mesh.regionCount = 2;
        state_->noFilter = c.noFilter;
        state_->levelExtent = -1.0f;
        state_->levelSmall = -1;
        NetMeasureLevel();
        EXPECT_FLOAT_EQ(state_->levelExtent, c.extent) << c.spanX << " " << c.spanZ;
        EXPECT_EQ(state_->levelSmall, c.small) << c.spanX << " " << c.spanZ;
    }
    g_WorldContext.mesh = kept;
    state_->noFilter = 0;
}

std::vector<int32_t> s_BannerSounds;
int32_t CountBannerSound(int32_t n)
{
    s_BannerSounds.push_back(n);
    return 1;
}

// The countdown's last five seconds each sound once (multiplayer sounds 16 down to 12), drawn
// however often; a new countdown sounds again.
TEST_F(NetPlayers, TheBoutCountdownSoundsEachOfItsLastFiveSecondsOnce)
{
    const auto player = g_NetBannerSound;
    g_NetBannerSound = CountBannerSound;
    s_BannerSounds.clear();
    g_NetGameType = 2;
    NetArenaBanner banner{};
    banner.state = 1;
    for (int32_t ms = 8000; ms >= -100; ms -= 40) {
        banner.msLeft = ms;
        DrawArenaBanner(banner);
        DrawArenaBanner(banner);
    }
    EXPECT_EQ(s_BannerSounds, (std::vector<int32_t>{16, 15, 14, 13, 12}));
    s_BannerSounds.clear();
    banner.state = 2;
    DrawArenaBanner(banner);
    banner.state = 1;
    banner.msLeft = 2500;
    DrawArenaBanner(banner);
    EXPECT_EQ(s_BannerSounds, (std::vector<int32_t>{14}));
    // Outside the arena types nothing is drawn and nothing sounds.
    s_BannerSounds.clear();
    g_NetGameType = 0;
    banner.msLeft = 1500;
    DrawArenaBanner(banner);
    EXPECT_TRUE(s_BannerSounds.empty());
    g_NetBannerSound = player;
}

} // namespace

namespace {

// The join asks the remote player with the most minutes for the world state, another one after
// each four seconds without an answer, and after the third gives up and joins once every player's
// full information is there. With a single remote player a request that times out is not repeated.
TEST_F(NetPlayers, UnansweredWorldStateRequestsMoveOnAndGiveUpAfterThree)
{
    struct Case {
        std::vector<uint16_t> minutes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{1, 3, 2},
         {"Requested world state from P2.", "World state request timed out.", "Requested world state from P3.",
          "World state request timed out.", "Requested world state from P2.", "World state request timed out.",
          "Ignoring world state."}},
        {{4}, {"Requested world state from P1.", "World state request timed out."}},
    };
    for (const Case& c : cases) {
        while (NetRemotePlayerCount() > 0) {
            NetRemoveRemotePlayer(&state_->pool, NetRemotePlayerAt(0));
        }
        state_->worldStateRequested = state_->worldStateDone = state_->requestTries = 0;
        state_->requestAsked = -1;
        state_->joinedTime = state_->requestTimer = 0.0f;
        for (size_t i = 0; i < c.minutes.size(); ++i) {
            NetInfoBlock info{};
            info.minutes = c.minutes[i];
            NetPlayer* p = AddRemote(static_cast<uint32_t>(i + 1), ("P" + std::to_string(i + 1)).c_str(), info);
            ASSERT_NE(p, nullptr);
            p->flags |= NETP_WAIT_FULL;
        }
        g_NetJoining = 1;
        g_NetHosting = 0;
        state_->frameTicks = 1.5f;   // 0.1 s
        std::vector<std::string> lines;
        std::vector<float> requestedAt;
        for (int32_t frame = 0; frame < 300 && g_NetJoining != 0; ++frame) {
            if (frame == 200) {
                for (int32_t i = 0; i < NetRemotePlayerCount(); ++i) {
                    NetRemotePlayerAt(i)->flags &= ~NETP_WAIT_FULL;   // every player's full information
                }
            }
            const int32_t before = MessageLogCount();
            NetJoinProgress();
            for (int32_t i = before; i < MessageLogCount(); ++i) {
                lines.emplace_back(MessageLogLine(i));
                if (lines.back().rfind("Requested", 0) == 0) {
                    requestedAt.push_back(state_->joinedTime);
                }
            }
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(g_NetJoining, 0) << "joined once the information is there";
        EXPECT_GE(state_->joinedTime, 20.0f) << "not before";
        for (size_t i = 1; i < requestedAt.size(); ++i) {
            EXPECT_NEAR(requestedAt[i] - requestedAt[i - 1], 4.05f, 0.1f);
        }
        EXPECT_FLOAT_EQ(local_->seconds, 60.0f);
        g_NetJoining = 0;
    }
}

} // namespace

namespace {

// A player found while joining is waited for until its full information is there, which its
// forced full deltas bring within seconds; one whose deltas never fill every field holds the join
// no longer than the time-out, and the join then goes on.
TEST_F(NetPlayers, JoinWaitsForFullInformationUpToItsTimeOut)
{
    struct Case {
        const char* name;
        int32_t fullAtFrame;    // -1: never
        float joinedBy;         // seconds
        int32_t gaveUp;
    };
    const Case cases[] = {
        {"full information at 5 s", 50, 5.0f, 0},
        {"never full", -1, NET_FULL_INFO_WAIT_SECONDS, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (NetRemotePlayerCount() > 0) {
            NetRemoveRemotePlayer(&state_->pool, NetRemotePlayerAt(0));
        }
        state_->worldStateRequested = state_->worldStateDone = state_->requestTries = 0;
        state_->requestAsked = -1;
        state_->joinedTime = state_->requestTimer = 0.0f;
        NetInfoBlock info{};   // no minutes played: nobody to ask for the world state
        NetPlayer* p = AddRemote(1, "Slow", info);
        ASSERT_NE(p, nullptr);
        p->flags |= NETP_WAIT_FULL;
        g_NetJoining = 1;
        g_NetHosting = 0;
        state_->frameTicks = 1.5f;   // 0.1 s
        int32_t gaveUp = 0;
        for (int32_t frame = 0; frame < 400 && g_NetJoining != 0; ++frame) {
            if (frame == c.fullAtFrame) {
                p->flags &= ~NETP_WAIT_FULL;
            }
            const int32_t before = MessageLogCount();
            NetJoinProgress();
            for (int32_t i = before; i < MessageLogCount(); ++i) {
                gaveUp += std::string(MessageLogLine(i)) == "Gave up waiting for full info for Slow." ? 1 : 0;
            }
        }
        EXPECT_EQ(g_NetJoining, 0);
        EXPECT_NEAR(state_->joinedTime, c.joinedBy, 0.25f);
        EXPECT_EQ(gaveUp, c.gaveUp);
        EXPECT_EQ(p->flags & NETP_WAIT_FULL, 0u);
        g_NetJoining = 0;
    }
}

} // namespace
