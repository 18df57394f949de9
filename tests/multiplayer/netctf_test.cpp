// netctf_test.cpp -- Capture the Flag: carrying, dropping, returning, scoring, the bonus table,
// the flag sections and the beacons.
#include "networld_fixture.h"

#include <limits>

namespace networld_test {
namespace {

// Fixture for Capture the Flag tests. It puts the session in game type 4 and places the flags. The
// local player (records_[0]) and remotes_[2] are on team 0, and remotes_[0] and remotes_[1] are on
// team 1. The red flag is the local player's own, so the blue flag is the one it carries.
class Ctf : public NetWorld {
protected:
    void SetUp() override
    {
        NetWorld::SetUp();
        g_NetGameType = 4;
        // Called after the game type is set and before any team is given, so the flags exist when
        // the test body starts.
        PlaceFlags();
        records_[0].team = 0;
        local_->info.team = 0;
        remotes_[0]->info.team = 1;
        remotes_[1]->info.team = 1;
        remotes_[2]->info.team = 0;
        records_[0].ownTeamFlag = &red_.header;
    }
};

TEST_F(Ctf, ACarrierScoresOnlyWithItsOwnFlagHome)
{
    ASSERT_TRUE(CtfClaimCarrier(local_, &blue_.header));
    // Claiming a flag adds CARRIED and leaves STANDING set. Scoring later clears CARRIED and keeps
    // STANDING.
    EXPECT_EQ(blue_.flags & (CTF_FLAG_CARRIED | CTF_FLAG_STANDING), CTF_FLAG_CARRIED | CTF_FLAG_STANDING);
    // Just outside 153.6 units of the own base: nothing.
    blue_.header.position[0] = 1000.0f + 153.7f;
    EXPECT_EQ(CtfCaptureCheck(local_), 0);
    // Inside, but the own flag is away: nothing however close.
    blue_.header.position[0] = 1000.0f;
    // Moving red off its base point, even by 1 unit, counts as "away" for the capture check.
    red_.header.position[2] = 1.0f;
    EXPECT_EQ(CtfCaptureCheck(local_), 0);
    red_.header.position[2] = 0.0f;
    blue_.header.position[0] = 1000.0f + 153.5f;
    ASSERT_EQ(CtfCaptureCheck(local_), 1);
    EXPECT_EQ(records_[0].carriedFlag, nullptr);
    EXPECT_TRUE(CtfFlagAtBase(&blue_.header));
    EXPECT_EQ(blue_.flags & (CTF_FLAG_CARRIED | CTF_FLAG_STANDING), CTF_FLAG_STANDING);
    EXPECT_EQ(g_CtfLastReason, 4);
    EXPECT_STREQ(NetWorldShown(1), "YOU SCORED!");
    EXPECT_STREQ(NetWorldShown(0), "BLUE FLAG RETURNED TO BASE");
    // The set section bit marks the blue flag's state for sending to the other machines.
    EXPECT_NE(local_->flags & NETP_FLAG_BLUE_SECTION, 0u) << "the return is announced";
    // A capture adds the flag bonus of 20 points, the same value as table row 0 in the next test.
    EXPECT_EQ(local_->info.points, 20);
    EXPECT_TRUE(LogHas("Scored flag: 20 points."));
}

// Each bonus kind adds its points to ctfCounters[kind] and to one of three category totals in
// ctfCounters[7..9]. For example, kinds 2 and 3 both feed category 2, so counter 9 ends at 20.
TEST_F(Ctf, TheBonusRowsAddToTheirKindAndCategory)
{
    struct Row {
        int32_t kind;
        const char* line;
        int32_t points;
        int32_t category;
    };
    const Row rows[] = {
        {0, "Scored flag: 20 points.", 20, 0},          {1, "Killed flag carrier: 10 points.", 10, 1},
        {2, "Defended flag: 10 points.", 10, 2},         {3, "Defended flag carrier: 10 points.", 10, 2},
        {4, "Rescued flag: 5 points.", 5, 0},            {5, "Picked up flag: 5 points.", 5, 0},
        {6, "Miscellaneous frag: 5 points.", 5, 1},
    };
    int32_t total = 0;
    uint32_t categories[3] = {};
    for (const Row& r : rows) {
        // The changed bit is cleared before each award, so the check below proves that every
        // single award sets it again.
        local_->flags &= ~NETP_INFO_CHANGED;
        CtfAwardBonus(local_, r.kind);
        total += r.points;
        categories[r.category] += static_cast<uint32_t>(r.points);
        EXPECT_TRUE(LogHas(r.line)) << r.kind;
        EXPECT_EQ(local_->ctfCounters[r.kind], static_cast<uint32_t>(r.points)) << r.kind;
        EXPECT_EQ(local_->info.points, total) << r.kind;
        EXPECT_NE(local_->flags & NETP_INFO_CHANGED, 0u) << r.kind;
    }
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(local_->ctfCounters[7 + c], categories[c]) << c;
}

TEST_F(Ctf, ADepartingCarriersFlagGoesHomeWithBothLines)
{
    // records_[1] belongs to remotes_[0], so this remote player is the one carrying red when it
    // leaves.
    records_[1].carriedFlag = &red_.header;
    red_.header.position[0] = 40.0f;
    red_.flags = CTF_FLAG_CARRIED | CTF_FLAG_STANDING;
    // Reason 2 produces the "DISCONNECTED" line. Unlike a capture, this return does not set the
    // red section bit.
    CtfReturnFlag(&red_.header, remotes_[0], 0, 2);
    EXPECT_STREQ(NetWorldShown(1), "Peer DISCONNECTED");
    EXPECT_STREQ(NetWorldShown(0), "RED FLAG RETURNED TO BASE");
    EXPECT_TRUE(CtfFlagAtBase(&red_.header));
    EXPECT_EQ(records_[1].carriedFlag, nullptr);
    EXPECT_EQ(local_->flags & NETP_FLAG_RED_SECTION, 0u) << "not announced";
    // While the level is over nothing moves.
    red_.header.position[0] = 40.0f;
    // With the level over, a return call leaves the flag at x = 40.
    g_NetLevelOver = 1;
    CtfReturnFlag(&red_.header, remotes_[0], 0, 2);
    EXPECT_FLOAT_EQ(red_.header.position[0], 40.0f);
}

// The section layout is an int16 reason at offset 0, a uint16 region at 2, and three floats for
// the position from 4. The two passes show that applying the same section twice gives the same
// result.
TEST_F(Ctf, AFlagSectionPlacesTheFlagAlikeEachTime)
{
    uint8_t section[CTF_FLAG_SECTION];
    const int16_t reason = 6;
    const uint16_t region = 0;
    const float at[3] = {12.5f, 80.0f, -7.25f};
    std::memcpy(section, &reason, 2);
    std::memcpy(section + 2, &region, 2);
    std::memcpy(section + 4, at, sizeof at);
    records_[1].carriedFlag = &red_.header;
    for (int32_t pass = 0; pass < 2; ++pass) {
        red_.header.position[0] = 999.0f;
        red_.velocity[1] = -3.0f;
        // Each pass starts with a different position, velocity and flags, so the asserts prove the
        // section sets them.
        red_.flags = CTF_FLAG_STANDING | CTF_FLAG_CARRIED;
        EXPECT_EQ(CtfApplyFlagState(section, &red_.header, remotes_[0]), section + CTF_FLAG_SECTION);
        EXPECT_FLOAT_EQ(red_.header.position[0], 12.5f);
        EXPECT_FLOAT_EQ(red_.header.position[2], -7.25f);
        // A dropped flag gets an upward velocity of 750 and loses STANDING.
        EXPECT_FLOAT_EQ(red_.velocity[1], 750.0f);
        EXPECT_EQ(red_.flags & CTF_FLAG_STANDING, 0);
    }
    EXPECT_EQ(records_[1].carriedFlag, nullptr);
    EXPECT_STREQ(NetWorldShown(0), "RED FLAG DROPPED");
    EXPECT_STREQ(NetWorldShown(1), "Peer DIED");
    // A base region sends it home; a position that is not finite changes nothing.
    const uint16_t home = 0xFFFF;
    std::memcpy(section + 2, &home, 2);
    EXPECT_NE(CtfApplyFlagState(section, &red_.header, remotes_[0]), nullptr);
    EXPECT_TRUE(CtfFlagAtBase(&red_.header));
    const float bad = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(section + 2, &region, 2);
    // Offset 8 is the y float. A NaN there makes the call return nullptr and leaves the flag where
    // it was.
    std::memcpy(section + 8, &bad, 4);
    EXPECT_EQ(CtfApplyFlagState(section, &red_.header, remotes_[0]), nullptr);
    EXPECT_TRUE(CtfFlagAtBase(&red_.header));
}

TEST_F(Ctf, OfTwoCarriersTheSmallerIdKeepsTheFlag)
{
    // The trailing numbers are player ids: remotes_[1] is 900 and remotes_[0] is 800. The smaller
    // id wins a contested flag.
    ASSERT_TRUE(CtfClaimCarrier(remotes_[1], &red_.header));   // 900
    ASSERT_TRUE(CtfClaimCarrier(remotes_[0], &red_.header));   // 800 takes it from 900
    EXPECT_EQ(records_[2].carriedFlag, nullptr);
    EXPECT_EQ(records_[1].carriedFlag, &red_.header);
    EXPECT_FALSE(CtfClaimCarrier(remotes_[1], &red_.header)) << "900 cannot take it back";
    EXPECT_EQ(records_[1].carriedFlag, &red_.header);
}

TEST_F(Ctf, DroppingThrowsTheFlagUpFromTheCarrier)
{
    records_[0].carriedFlag = &blue_.header;
    records_[0].body.header.position[0] = 5.0f;
    blue_.flags = CTF_FLAG_CARRIED | CTF_FLAG_STANDING;
    // Reason 6 puts the flag at the carrier's x = 5 and throws it up at 750. It clears both
    // CARRIED and STANDING and marks the blue section for sending.
    CtfDropFlag(local_, 6);
    EXPECT_EQ(records_[0].carriedFlag, nullptr);
    EXPECT_FLOAT_EQ(blue_.header.position[0], 5.0f);
    EXPECT_FLOAT_EQ(blue_.velocity[1], 750.0f);
    EXPECT_EQ(blue_.flags & (CTF_FLAG_CARRIED | CTF_FLAG_STANDING), 0);
    EXPECT_NE(local_->flags & NETP_FLAG_BLUE_SECTION, 0u);
    EXPECT_TRUE(LogHas("YOU DROPPED THE BLUE FLAG"));
    EXPECT_EQ(g_CtfLastReason, 6);
}

TEST_F(Ctf, AReplacedFlagKeepsItsCarrierOrItsPlace)
{
    SimpleInstance fresh{};
    fresh.header.objectClass = OBJECT_SIMPLE;
    records_[1].carriedFlag = &red_.header;
    red_.flags = CTF_FLAG_CARRIED | CTF_FLAG_STANDING;
    // The replacement takes over table slot 0, the carrier's pointer, ownTeamFlag and the CARRIED
    // bit.
    CtfReplaceFlagObject(&fresh.header, &red_.header);
    EXPECT_EQ(CtfFlagObject(0), &fresh.header);
    EXPECT_EQ(records_[1].carriedFlag, &fresh.header);
    EXPECT_EQ(records_[0].ownTeamFlag, &fresh.header);
    EXPECT_NE(fresh.flags & CTF_FLAG_CARRIED, 0);
    SimpleInstance third{};
    third.header.objectClass = OBJECT_SIMPLE;
    records_[1].carriedFlag = nullptr;
    fresh.flags = 0;
    fresh.header.position[1] = 33.0f;
    // An uncarried flag passes its current position on to the replacement; its base stays at x =
    // 1000.
    CtfReplaceFlagObject(&third.header, &fresh.header);
    EXPECT_FLOAT_EQ(third.header.position[1], 33.0f);
    EXPECT_FLOAT_EQ(g_CtfFlags[0].base[0], 1000.0f) << "the base stays";
}

TEST_F(Ctf, TheWorldStateCarriesFlagsAwayFromBase)
{
    red_.header.position[0] = 10.0f;
    red_.flags = 0;
    uint32_t first = 0;
    uint8_t body[2 * CTF_FLAG_SECTION];
    // Only flags away from base are written. Red at x = 10 gives mask bit 1 and one section.
    ASSERT_EQ(CtfWriteRecord(&first, body, sizeof body), CTF_FLAG_SECTION);
    EXPECT_EQ(first, 1u);
    red_.header.position[0] = 1000.0f;
    red_.flags = CTF_FLAG_STANDING;
    EXPECT_EQ(CtfReadRecord(first, body, CTF_FLAG_SECTION), CTF_FLAG_SECTION);
    EXPECT_FLOAT_EQ(red_.header.position[0], 10.0f);
    // Mask 3 asks for two sections but the buffer holds one, so the read fails with -1.
    EXPECT_EQ(CtfReadRecord(3, body, CTF_FLAG_SECTION), -1) << "the second section is missing";
}

TEST_F(Ctf, BeaconsSwingBetween452And572)
{
    // The beacon starts at the low end, climbing 6 per tick. A swing of 120 is 20 steps, after
    // which it turns back.
    g_CtfFlags[0].beacon = 452.0f;
    g_CtfFlags[0].beaconStep = 6.0f;
    float low = 1e9f;
    float high = -1e9f;
    for (int32_t i = 0; i < 100; ++i) {
        FlagBeaconsTick();
        low = std::min(low, g_CtfFlags[0].beacon);
        high = std::max(high, g_CtfFlags[0].beacon);
    }
    EXPECT_FLOAT_EQ(low, 452.0f);
    EXPECT_FLOAT_EQ(high, 572.0f);
}

TEST_F(Ctf, ARoundWithOneTeamLeftResetsTheFlags)
{
    records_[0].carriedFlag = &blue_.header;
    blue_.flags = CTF_FLAG_CARRIED | CTF_FLAG_STANDING;
    remotes_[0]->info.team = 0;
    remotes_[1]->info.team = 0;
    // With every player on one team, arena state 2 moves to 6, and the flags are reset with reason
    // 3.
    g_NetArena.state = 2;
    ArenaTick();
    EXPECT_EQ(g_NetArena.state, 6);
    EXPECT_TRUE(LogHas("RESETTING FLAGS"));
    EXPECT_EQ(records_[0].carriedFlag, nullptr);
    EXPECT_TRUE(CtfFlagAtBase(&blue_.header));
    EXPECT_EQ(g_CtfLastReason, 3);
}

} // namespace
} // namespace networld_test
