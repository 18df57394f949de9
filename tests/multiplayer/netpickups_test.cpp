// What the players' pickups ask of the network game: the weapons-remain switch,
// world objects and dropped items taken, and the flags a player touches.
#include "networld_fixture.h"

#include "player/damage.h"
#include "player/netcalls.h"
#include "player/pickups.h"

namespace networld_test {
namespace {

class NetPickups : public NetWorld {
protected:
    void SetUp() override
    {
        NetWorld::SetUp();
        PlaceFlags();
    }
};

TEST_F(NetPickups, TheWeaponsRemainSwitch)
{
    EXPECT_EQ(NetWeaponsRemain(), 0);
    g_NetGameFlags = NET_FLAG_WEAPONS_REMAIN;
    EXPECT_EQ(NetWeaponsRemain(), 1);
}

TEST_F(NetPickups, ADroppedItemTakenTellsItsOwnerAndAFlagStaysWithItsCarrier)
{
    SimpleInstance item{};
    item.header.objectClass = OBJECT_SIMPLE;
    EXPECT_EQ(NetWorldObjectAvailable(&item.header), 1);
    item.flags = ITEM_TAKEN;
    EXPECT_EQ(NetWorldObjectAvailable(&item.header), 0);
    EXPECT_EQ(NetWorldObjectAvailable(nullptr), 0);

    remotes_[1]->droppedObject = &item.header;
    remotes_[1]->droppedWeapon = 8;
    NetWorldObjectTaken(&item.header);
    NetPickupTaken taken[PICKUPS_TAKEN_MAX];
    ASSERT_EQ(TakePickupsTaken(taken), 1);
    EXPECT_EQ(taken[0].owner, 900u);
    EXPECT_EQ(taken[0].weapon, 8);
    EXPECT_EQ(remotes_[1]->droppedObject, nullptr);
    EXPECT_EQ(remotes_[1]->droppedWeapon, 255);

    // A flag object is never reported nor freed.
    remotes_[1]->droppedObject = &blue_.header;
    NetWorldObjectTaken(&blue_.header);
    EXPECT_EQ(TakePickupsTaken(taken), 0);
    EXPECT_EQ(remotes_[1]->droppedObject, &blue_.header);
    remotes_[1]->droppedObject = nullptr;
}

TEST_F(NetPickups, TouchingTheFlags)
{
    g_NetGameType = 4;
    local_->info.team = 0;
    records_[0].team = 0;
    // The own flag counts as at its base within 10.24 units.
    red_.header.position[0] = 1010.0f;
    EXPECT_EQ(CtfFlagAtBase(&records_[0], &red_.header), 1);
    red_.header.position[0] = 1011.0f;
    EXPECT_EQ(CtfFlagAtBase(&records_[0], &red_.header), 0);
    SimpleInstance other{};
    EXPECT_EQ(CtfFlagAtBase(&records_[0], &other.header), 0) << "not a flag";

    // Rescued: back to its base with 5 points.
    red_.header.position[0] = 400.0f;
    red_.flags = 0;
    CtfReturnOwnFlag(&records_[0], &red_.header);
    EXPECT_FLOAT_EQ(red_.header.position[0], 1000.0f);
    EXPECT_EQ(red_.flags & CTF_FLAG_STANDING, CTF_FLAG_STANDING);
    EXPECT_EQ(local_->info.points, 5);
    EXPECT_TRUE(LogHas("Rescued flag: 5 points."));

    // Taken: carried, 5 points, and the next event message goes out.
    local_->flags = 0;
    CtfTakeFlag(&records_[0], &blue_.header, CTF_FLAG_BLUE);
    EXPECT_EQ(blue_.flags & (CTF_FLAG_CARRIED | CTF_FLAG_STANDING), CTF_FLAG_CARRIED | CTF_FLAG_STANDING);
    EXPECT_EQ(local_->info.points, 10);
    EXPECT_TRUE(LogHas("Picked up flag: 5 points."));
    EXPECT_NE(local_->flags & NETP_KEEP_ALIVE, 0u);

    // A flag taken in a silent pass is available again.
    CtfFlagAvailable(&blue_.header);
    EXPECT_EQ(blue_.flags & CTF_FLAG_CARRIED, 0);
    EXPECT_EQ(NetWorldObjectAvailable(&blue_.header), 1);
}

TEST_F(NetPickups, AContestedPickupIsDeferredAndTheNewestDropped)
{
    SimpleInstance item{};
    item.header.objectClass = OBJECT_SIMPLE;
    item.header.position[0] = 0.0f;
    remotes_[0]->droppedObject = &item.header;
    remotes_[0]->droppedWeapon = 4;
    records_[1].body.header.position[0] = 500.0f;   // within 81.92 + 931.60704
    EXPECT_EQ(NetPickupDefer(&records_[0], &item.header), 1);
    EXPECT_EQ(DeferredPickupCount(), 1);
    NetPickupDropNewest();
    EXPECT_EQ(DeferredPickupCount(), 0);
    records_[1].body.header.position[0] = 5000.0f;
    EXPECT_EQ(NetPickupDefer(&records_[0], &item.header), 0) << "nobody close";
    remotes_[0]->droppedObject = nullptr;
}

TEST_F(NetPickups, TheSessionCallsOfDamageDeathAndRespawn)
{
    // Friendly fire is the game's switch; the net player behind a body or a weapon actor.
    EXPECT_EQ(NetFriendlyFire(), 0);
    g_NetGameFlags = NET_FLAG_FRIENDLY_FIRE;
    EXPECT_EQ(NetFriendlyFire(), 1);
    EXPECT_EQ(NetPlayerOfObject(&records_[2].body.header), remotes_[1]);
    EXPECT_EQ(NetPlayerOfObject(&records_[0].weaponActor.header), local_);
    EXPECT_EQ(NetPlayerOfObject(&red_.header), nullptr);

    // A hazard's kill cause waits for the next death, naming the attacker's player when there is one.
    NetSetKillCause(nullptr, 4, 5);
    EXPECT_EQ(g_PendingNetHit.kind, 4);
    EXPECT_EQ(g_PendingNetHit.id, 5);
    EXPECT_EQ(g_PendingNetHit.attacker, nullptr);
    EXPECT_EQ(g_PendingNetHit.valid, 1);
    NetSetKillCause(&records_[3].body.header, 1, 11);
    EXPECT_EQ(g_PendingNetHit.attacker, remotes_[2]);
    g_PendingNetHit = PendingNetHit{};

    // A warp destination is kept for after the load and the position goes out at once.
    uint8_t destination[20] = {};
    destination[16] = 3;
    local_->lastSentPosition[0] = 5.0f;
    NetNoteWarpDestination(&records_[0], destination);
    EXPECT_EQ(state_->warpPending, 1);
    EXPECT_EQ(state_->warpDestination[16], 3);
    EXPECT_EQ(local_->lastSentPosition[0], -1000000.0f);

    // Only a player without a team stops waiting in the queue.
    local_->info.team = 2;
    local_->flags = NETP_QUEUED;
    NetClearTeamWait();
    EXPECT_EQ(local_->flags, NETP_QUEUED);
    local_->info.team = NET_TEAM_NONE;
    NetClearTeamWait();
    EXPECT_EQ(local_->flags, 0u);
}

} // namespace
} // namespace networld_test
