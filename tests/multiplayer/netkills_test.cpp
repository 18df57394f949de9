// netkills_test.cpp -- the obituary of a kill by kind and cause, who gets the frag, and the
// orderings of players by score.
#include <array>

#include "rules_fixture.h"

namespace {

using NetKills = RulesSession;

// The kill record holds the cause as an unsigned 16-bit value in bytes 0-1, the killer id as
// signed 16-bit in bytes 2-3, the kind in byte 4 and the dropped item in byte 5 (255 by default).
// The fields are copied in host byte order and the rest stays zero.
std::array<uint8_t, NET_KILL_RECORD> Kill(int32_t cause, int32_t killer, int32_t kind, int32_t dropped = 255)
{
    std::array<uint8_t, NET_KILL_RECORD> r{};
    const uint16_t c = static_cast<uint16_t>(cause);
    const int16_t k = static_cast<int16_t>(killer);
    std::memcpy(r.data(), &c, 2);
    std::memcpy(r.data() + 2, &k, 2);
    r[4] = static_cast<uint8_t>(kind);
    r[5] = static_cast<uint8_t>(dropped);
    return r;
}

TEST(ObituaryIndex, FollowsTheCauseMapRowByRow)
{
    struct Case {
        int32_t kind, cause;
        bool localSelf;
        int32_t index;
    };
    // Ranges are checked at their edges. For example, kind 1 causes 4, 460 and 466 all give 7,
    // while 467 gives 0. Kinds 0 and 5 fall to 1, and a local self kill changes the kind-4 rows
    // (cause 0: 25 becomes 33).
    const Case cases[] = {
        {1, 2, false, 3},    {1, 3, false, 6},    {1, 4, false, 7},    {1, 460, false, 7},  {1, 466, false, 7},
        {1, 467, false, 0},  {1, 5, false, 4},    {1, 6, false, 5},    {1, 7, false, 8},    {1, 9, false, 10},
        {1, 11, false, 17},  {1, 13, false, 12},  {1, 14, false, 13},  {1, 15, false, 15},  {1, 16, false, 16},
        {1, 19, false, 9},   {1, 257, false, 9},  {1, 415, false, 9},  {1, 20, false, 14},  {1, 26, false, 11},
        {1, -2, false, 18},  {1, -1, false, 2},   {1, 8, false, 0},    {2, 13, false, 20},  {2, 14, false, 21},
        {2, 21, false, 22},  {2, 257, false, 19}, {2, 5, false, 23},   {3, 99, false, 24},  {4, 0, false, 25},
        {4, 7, false, 32},   {4, 9, false, 26},   {4, 0, true, 33},    {4, 3, true, 36},    {4, 7, true, 40},
        {4, -1, true, 34},   {0, 5, false, 1},    {5, 5, false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObituaryIndex(c.kind, c.cause, c.localSelf), c.index) << c.kind << "/" << c.cause;
    }
}

TEST_F(NetKills, TheObituaryNamesVictimAndKillerAndALocalKillerFrags)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    ASSERT_NE(bob, nullptr);
    // The killer id 700 is the local player, so the frag is counted here, the info is marked
    // changed, and the kind is kept in lastKill[4].
    HandleKillEvent(bob, Kill(5, 700, 1).data());
    EXPECT_TRUE(Printed("Bob caught a bullet from Me."));
    EXPECT_EQ(local_->info.frags, 1);
    EXPECT_NE(local_->flags & NETP_INFO_CHANGED, 0u);
    EXPECT_EQ(bob->lastKill[4], 1);
    // A remote killer's frag is counted on its own machine, never here.
    HandleKillEvent(local_, Kill(-1 & 0xFFFF, 5, 1).data());
    EXPECT_TRUE(Printed("Me was sliced and diced by Bob."));
    EXPECT_EQ(bob->info.frags, 0);
}

TEST_F(NetKills, AKillerWhoLeftLeavesOnlyTheVictimsName)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    // Id 4242 matches no player, so only the victim is named and no frag is given.
    HandleKillEvent(bob, Kill(5, 4242, 1).data());
    EXPECT_TRUE(Printed("Bob died."));
    EXPECT_EQ(local_->info.frags, 0);
}

TEST_F(NetKills, TeamKillsAndTeleportKillsPrintWithoutAFrag)
{
    g_NetGameType = 1;
    local_->info.team = 2;
    NetPlayer* mate = AddRemote(5, "Mate", 2);
    NetPlayer* foe = AddRemote(6, "Foe", 3);
    // Victim and local killer are both on team 2, so kind 2 prints but gives no frag; the teleport
    // kind 3 gives none even against a foe.
    HandleKillEvent(mate, Kill(13, 700, 2).data());
    EXPECT_TRUE(Printed("Mate tried to run from Me's grenade."));
    EXPECT_EQ(local_->info.frags, 0);
    HandleKillEvent(foe, Kill(0, 700, 3).data());
    EXPECT_TRUE(Printed("Foe was in Me's teleport zone."));
    EXPECT_EQ(local_->info.frags, 0);
    // Kind 1 against the other team is the only one of these three that counts.
    HandleKillEvent(foe, Kill(7, 700, 1).data());
    EXPECT_EQ(local_->info.frags, 1);
}

TEST_F(NetKills, ASelfKillReadsInTheSecondPersonOnlyOnItsOwnMachine)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    // Killer id -1 with kind 4 is a self kill: the local record prints "You", the remote prints
    // its name.
    HandleKillEvent(local_, Kill(3, -1, 4).data());
    HandleKillEvent(bob, Kill(3, -1, 4).data());
    EXPECT_TRUE(Printed("You fell a long, long way."));
    EXPECT_TRUE(Printed("Bob fell a long, long way."));
    // A flag carrier's kind keeps its entry; the carried bit does not change it.
    HandleKillEvent(bob, Kill(2, -1, 4 | 0x80).data());
    EXPECT_TRUE(Printed("Bob drowned."));
    EXPECT_EQ(bob->lastKill[4], 4);
}

TEST_F(NetKills, AGamesOwnTextReplacesTheBuiltInOne)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    // Kind 1 with cause 5 is obituary index 4 in the table above, so this text replaces it. The
    // victim fills the first %s, the killer the second, and %% prints a single %.
    g_ObituaryTexts[4] = "%s ate 100%% of %s's bullet";
    HandleKillEvent(bob, Kill(5, 700, 1).data());
    EXPECT_TRUE(Printed("Bob ate 100% of Me's bullet"));
}

TEST_F(NetKills, ALocalDeathWaitsForTheNextEventMessage)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    local_->killCause = 4;
    local_->killerId = static_cast<int16_t>(bob->playerId);
    local_->killKind = 1;
    local_->killDropped = 255;
    // With no record given, the local player's own kill fields are read: the obituary prints now,
    // but the death is only marked pending.
    HandleKillEvent(&localRecord_);
    EXPECT_TRUE(Printed("Me got a charge out of Bob."));
    EXPECT_EQ(local_->killPending, 1);
    EXPECT_EQ(local_->info.deaths, 0);   // counted when the record is sent
}

TEST_F(NetKills, OrderingsPutTheLeaderFirstAndTheLocalPlayerFirstOnATie)
{
    struct Case {
        uint32_t flags;
        int32_t pointsView;
        NetScoreRow a, b;
        int32_t sign;
    };
    // Rows are {frags, second field, local}, and a sign of -1 puts a first. The point limit alone
    // ranks by the second field, adding the frag limit ranks by frags again, and equal values fall
    // to the second field and then to the local row.
    const Case cases[] = {
        {0, 0, {5, 0, 0}, {3, 900, 0}, -1},                                    // frags lead
        {0, 1, {5, 0, 0}, {3, 900, 0}, 1},                                     // the points view
        {NET_FLAG_POINT_LIMIT, 0, {5, 0, 0}, {3, 900, 0}, 1},                  // point limit alone
        {NET_FLAG_POINT_LIMIT | NET_FLAG_FRAG_LIMIT, 0, {5, 0, 0}, {3, 900, 0}, -1},
        {NET_FLAG_PAIN_RANKED, 0, {5, 0, 0}, {3, 900, 0}, 1},
        {0, 0, {5, 10, 0}, {5, 20, 0}, 1},                                     // points break a tie
        {0, 0, {5, 20, 0}, {5, 20, 1}, 1},                                     // the local row first
        {0, 0, {5, 20, 1}, {5, 20, 0}, -1},
    };
    for (const Case& c : cases) {
        g_NetGameFlags = c.flags;
        const int32_t r = CompareScoreRows(c.a, c.b, c.pointsView);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.flags << " " << c.pointsView;
    }
    // Float rows rank the larger value first, then the larger integer (9 before 2), then the local
    // row.
    EXPECT_LT(CompareFloatRows({2.0f, 0, 0}, {1.0f, 9, 1}), 0);
    EXPECT_LT(CompareFloatRows({1.0f, 9, 0}, {1.0f, 2, 1}), 0);
    EXPECT_LT(CompareFloatRows({1.0f, 2, 1}, {1.0f, 2, 0}), 0);
    NetPlayer* bob = AddRemote(5, "Bob");
    bob->info.frags = 2;
    local_->info.frags = 2;
    // With equal frags the local player comes first whichever side it is on.
    EXPECT_LT(CompareNetPlayersByScore(local_, bob), 0);
    EXPECT_GT(CompareNetPlayersByScore(bob, local_), 0);
}

} // namespace
