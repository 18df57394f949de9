// netrules_test.cpp -- the friendly-fire rule of each game type, the limits, the end of a level and
// its switch 20 s later, the rotation, the host's requested level, following another machine's
// level and the time warning; the claim check of a forced full delta and who counts as remote.
#include "rules_fixture.h"

#include <cstring>

#include "multiplayer/messagelog.h"
#include "multiplayer/netshots.h"

namespace {

class NetRules : public RulesSession {
protected:
    void SetUp() override
    {
        RulesSession::SetUp();
        g_NetLevelNames = {"Hub", "Arena", "Caves"};
        NetStartLevel(1);
        Advance(11000);   // past the level start's quiet time
    }
    void TearDown() override
    {
        g_NetLevelNames.clear();
        RulesSession::TearDown();
    }
    // Runs the rules for ms in frames of 100 ms.
    void Run(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            Advance(100);
            NetRulesTick();
        }
    }
};

// The friendly-fire rule each game type sets up at connect: the free-for-all games (match and
// arena) force friendly fire on; the team games and capture the flag keep the host's switch.
TEST_F(NetRules, FreeForAllGamesForceFriendlyFireAndTeamGamesKeepTheSwitch)
{
    const int32_t savedType = g_NetGameType;
    const uint32_t savedFlags = g_NetGameFlags;
    char savedTeamNames[8][NET_TEAM_NAME_SIZE];
    std::memcpy(savedTeamNames, g_TeamNames, sizeof savedTeamNames);   // capture the flag names its sides
    struct Case {
        const char* name;
        int32_t type;
        bool switchedOn;   // the host's switch
        bool friendlyFire;
    } cases[] = {
        {"match", NET_GAME_VULL_MATCH, false, true},
        {"match, switched on", NET_GAME_VULL_MATCH, true, true},
        {"team match", NET_GAME_TEAM_VULL_MATCH, false, false},
        {"team match, switched on", NET_GAME_TEAM_VULL_MATCH, true, true},
        {"arena", NET_GAME_ARENA, false, true},
        {"team arena", NET_GAME_TEAM_ARENA, false, false},
        {"team arena, switched on", NET_GAME_TEAM_ARENA, true, true},
        {"capture the flag", NET_GAME_CAPTURE_THE_FLAG, false, false},
        {"capture the flag, switched on", NET_GAME_CAPTURE_THE_FLAG, true, true},
    };
    for (const Case& c : cases) {
        g_NetGameType = c.type;
        g_NetGameFlags = NET_FLAG_WEAPONS_REMAIN | (c.switchedOn ? NET_FLAG_FRIENDLY_FIRE : 0u);
        NetRulesInit();
        EXPECT_EQ((g_NetGameFlags & NET_FLAG_FRIENDLY_FIRE) != 0, c.friendlyFire) << c.name;
        EXPECT_NE(g_NetGameFlags & NET_FLAG_WEAPONS_REMAIN, 0u) << c.name << ": the other switches stay";
    }
    g_NetGameType = savedType;
    g_NetGameFlags = savedFlags;
    std::memcpy(g_TeamNames, savedTeamNames, sizeof savedTeamNames);
}

TEST_F(NetRules, TheFragLimitEndsTheLevelOnceAndTheNextLevelStartsTwentySecondsLater)
{
    g_NetGameFlags = NET_FLAG_FRAG_LIMIT;
    g_NetFragLimit = 3;
    local_->info.frags = 3;
    NetRulesTick();
    EXPECT_EQ(g_NetLevel.over, 1);
    EXPECT_EQ(g_NetLevelOver, 1);
    EXPECT_NE(local_->flags & NETP_LEVEL_FRAG, 0u);
    // Another machine reaching the limit too announces it; the level still ends once here.
    NetPlayer* bob = AddRemote(5, "Bob");
    NetApplyLevelChange(bob, LEVEL_END_FRAG, 19000, -1, 0);
    EXPECT_EQ(CountContaining("Frag limit hit."), 1);
    EXPECT_EQ(g_NetLevel.switchTime, clock_ + 19000);   // the earlier switch wins
    Run(18000);
    EXPECT_EQ(CountContaining("Switching"), 0);
    Run(1200);
    EXPECT_TRUE(Printed("Switching to level 2: Arena"));
    EXPECT_EQ(g_NetGame.levelIndex, 1);
    EXPECT_EQ(g_NetLevel.over, 0);
    EXPECT_EQ(local_->info.frags, 0);
    EXPECT_EQ(local_->info.levelIndex, 1);
    EXPECT_GT(g_NetLevel.quietTicks, 0.0f);
    // Level changes are locked for 5 s after a start.
    local_->info.frags = 3;
    NetRulesTick();
    EXPECT_EQ(g_NetLevel.over, 0);
    Run(5000);
    EXPECT_EQ(g_NetLevel.over, 1);
}

TEST_F(NetRules, TheLevelChangeIsAnnouncedAgainEveryTwoSeconds)
{
    LevelLimitReached(LEVEL_END_POINT, 1);
    local_->flags &= ~NETP_LEVEL_POINT;
    Run(2000);
    EXPECT_NE(local_->flags & NETP_LEVEL_POINT, 0u);
    local_->flags &= ~NETP_LEVEL_POINT;
    Run(15500);   // within the last 2 s nothing is repeated
    local_->flags &= ~NETP_LEVEL_POINT;
    Run(1500);
    EXPECT_EQ(local_->flags & NETP_LEVEL_POINT, 0u);
}

TEST_F(NetRules, TheHostsLevelOnePlaysTheRotationsFirstLevelNext)
{
    g_NetHosting = 1;
    g_NetGame.levelIndex = 1;
    g_ConsoleLevel = 1;
    NetRulesTick();
    EXPECT_EQ(g_NetLevel.reason, LEVEL_END_FORCED);
    EXPECT_EQ(g_ConsoleLevel, -1);
    EXPECT_NE(local_->flags & NETP_LEVEL_FORCED, 0u);
    EXPECT_NE(local_->info.reserved & NET_INFO_HOST, 0);
    Run(20100);
    EXPECT_EQ(g_NetGame.levelIndex, 0);
    EXPECT_TRUE(Printed("Switching to level 1: Hub"));
}

TEST_F(NetRules, AOneMinuteLimitEndsTheLevelAndWarnsOnceAtThirtySeconds)
{
    g_NetGameFlags = NET_FLAG_TIME_LIMIT;
    g_NetTimeLimit = 1;
    NetStartLevel(1);
    Run(29000);
    EXPECT_EQ(g_NetLevel.warningGiven, 0);
    EXPECT_EQ(TimeLimitSecondsLeft(), 31);
    Run(1000);
    EXPECT_EQ(g_NetLevel.warningGiven, 1);
    // Time taken over from another player passes 30 s again: no second warning.
    g_NetLevel.levelEndTime = clock_ + 31000;
    g_NetLevel.warningGiven = 1;
    Run(1500);
    EXPECT_EQ(g_NetLevel.warningGiven, 1);
    Run(30000);
    EXPECT_EQ(g_NetLevel.reason, LEVEL_END_TIME);
    EXPECT_EQ(MessageLogCount() > 0, true);
    bool hit = false;
    for (int32_t i = 0; i < MessageLogCount(); ++i) hit = hit || std::string(MessageLogLine(i)) == "Time limit hit.";
    EXPECT_TRUE(hit);
    Run(20100);
    EXPECT_TRUE(Printed("Switching to level 2: Arena"));
}

TEST_F(NetRules, OnEqualCountsTheSideWithTheLowerHighestIdKeepsItsLevel)
{
    struct Case {
        uint32_t remoteId;
        int32_t follows;
    };
    // The local player (700) alone here, the remote alone on level 3: the side whose highest id is
    // lower stays, the other follows.
    const Case cases[] = {{900, 0}, {500, 1}};
    for (const Case& c : cases) {
        g_NetLevel = NetLevelState{};
        g_NetGame.levelIndex = 0;
        local_->info.levelIndex = 0;
        NetPlayer* other = AddRemote(c.remoteId, "Other");
        other->info.levelIndex = 2;
        NetFollowLevelChange(other);
        EXPECT_EQ(g_NetLevel.over, c.follows) << c.remoteId;
        if (c.follows != 0) {
            EXPECT_EQ(g_NetLevel.reason, LEVEL_END_CATCH_UP);
            EXPECT_EQ(g_NetGame.levelIndex, 1);   // the rotation's next step plays index 2
        }
        NetRemoveRemotePlayer(&state_->pool, other);
    }
}

// The check of a forced full delta claims again the damage that no claim has carried yet, for
// each dealer alone; never in capture the flag, never asked for a remote player.
TEST_F(NetRules, TheClaimCheckFlagsOnlyDealersWithUnclaimedDamage)
{
    NetPlayer* dealer = AddRemote(800, "Dealer");
    NetPlayer* idle = AddRemote(900, "Idle");
    ASSERT_NE(dealer, nullptr);
    ASSERT_NE(idle, nullptr);
    struct Case {
        const char* what;
        int32_t gameType;
        int32_t dealt;
        uint32_t claimed;
        NetPlayer* asker;
        bool flagged;
    };
    const Case cases[] = {
        {"unclaimed damage", 0, 50, 0, local_, true},
        {"all claimed", 0, 50, 50, local_, false},
        {"more since the claim", 1, 80, 50, local_, true},
        {"capped claims match", 0, 70000, 0xFFFE, local_, false},
        {"capture the flag", 4, 50, 0, local_, false},
        {"asked for a remote player", 0, 50, 0, dealer, false},
    };
    for (const Case& c : cases) {
        g_NetGameType = c.gameType;
        dealer->flags &= ~NETP_CLAIM_WAITS;
        dealer->damageDealt = c.dealt;
        dealer->awardOwed = c.claimed;
        NetScoreClaimCheck(c.asker);
        EXPECT_EQ((dealer->flags & NETP_CLAIM_WAITS) != 0, c.flagged) << c.what;
        EXPECT_EQ(idle->flags & NETP_CLAIM_WAITS, 0u) << c.what;
    }
    // A flagged claim goes out in the next event message and is not flagged again.
    g_NetGameType = 0;
    dealer->damageDealt = 40;
    dealer->awardOwed = 0;
    NetScoreClaimCheck(local_);
    NetSendClaimsNow();
    uint8_t buffer[256] = {};
    ASSERT_GT(BuildEventMessage(local_, buffer), 0);
    EXPECT_EQ(dealer->awardOwed, 40u);
    EXPECT_EQ(dealer->flags & NETP_CLAIM_WAITS, 0u);
    NetScoreClaimCheck(local_);
    EXPECT_EQ(dealer->flags & NETP_CLAIM_WAITS, 0u);
}

// A player record is remote when its network player is; body copies point at a remote one.
TEST_F(NetRules, APlayerIsRemoteByItsNetworkPlayer)
{
    NetPlayer* other = AddRemote(800, "Other");
    ASSERT_NE(other, nullptr);
    PlayerRecord bare{};
    EXPECT_EQ(PlayerIsRemote(nullptr), 0);
    EXPECT_EQ(PlayerIsRemote(&bare), 0);
    EXPECT_EQ(PlayerIsRemote(&localRecord_), 0);
    EXPECT_EQ(PlayerIsRemote(other->player), 1);
}

} // namespace
