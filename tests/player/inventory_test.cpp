// inventory_test.cpp -- held and collected counts, the all-special-objects cheat, nuke parts and
// each world's full-health and full-ammunition pickups.
#include "player_fixture.h"

// Item id 4000 + n uses byte n. The high nibble counts collected items and the low nibble counts
// held ones, so two gives make 0x22, and one use lowers only the held count to 0x21.
TEST_F(PlayerTest, ItemBytesCountHeldAndCollected)
{
    PlayerGiveItem(&p(), 4020);
    PlayerGiveItem(&p(), 4020);
    EXPECT_EQ(p().items[20], 0x22);
    PlayerUseItem(&p(), 4020);
    EXPECT_EQ(p().items[20], 0x21);
    EXPECT_EQ(PlayerItemCount(&p(), 4020), 1);
    EXPECT_EQ(PlayerItemCollected(&p(), 4020), 2);

    for (int32_t i = 0; i < 16; ++i) PlayerGiveItem(&p(), 4100);
    // 16 gives stop both nibbles at 15.
    EXPECT_EQ(p().items[100], 0xFF) << "both counts stop at 15";

    // 0x10 means one collected and none held.
    p().items[200] = 0x10;
    PlayerUseItem(&p(), 4200);
    EXPECT_EQ(p().items[200], 0x10) << "nothing held: nothing used";

    // The protective items 4380-4384, the last one too, are never used up; their neighbours are.
    for (int32_t id = 4379; id <= 4385; ++id) {
        PlayerGiveItem(&p(), id);
        PlayerUseItem(&p(), id);
        PlayerUseItem(&p(), id);
        const bool kept = id >= 4380 && id <= 4384;
        EXPECT_EQ(PlayerItemCount(&p(), id), kept ? 1 : 0) << id;
        EXPECT_EQ(PlayerItemCollected(&p(), id), 1) << id;
    }

    // Ids outside 4000 to 5023 are ignored by both give and use, and are not inventory items. 5023
    // is the last one that is.
    for (int32_t id : {3999, 5024, -1}) {
        PlayerGiveItem(&p(), id);
        PlayerUseItem(&p(), id);
        EXPECT_EQ(PlayerItemCount(&p(), id), 0);
        EXPECT_EQ(IsInventoryItem(&p(), id), 0);
    }
    EXPECT_EQ(IsInventoryItem(&p(), 5023), 1);
}

TEST_F(PlayerTest, AllSpecialObjectsCheatCountsOneAndChangesNothing)
{
    p().items[20] = 0x32;
    g_GameState.settings.activeCheats = CHEAT_ALL_SPECIAL_OBJECTS;
    // Under the cheat, every item counts as 1 held and 1 collected, whatever its byte holds.
    EXPECT_EQ(PlayerItemCount(&p(), 4021), 1);
    EXPECT_EQ(PlayerItemCollected(&p(), 4021), 1);
    PlayerGiveItem(&p(), 4020);
    PlayerUseItem(&p(), 4020);
    EXPECT_EQ(p().items[20], 0x32);
    // Under the cheat, give and use leave the byte at 0x32, and no item counts as inventory.
    EXPECT_EQ(IsInventoryItem(&p(), 4020), 0);
}

TEST_F(PlayerTest, SixthNukePartGivesTheNukeWithTwoChargesUpToFive)
{
    // Level 2005 belongs to world 2, whose part count sits at nukeParts[1].
    g_CurrentLevelId = 2005;   // world 2
    for (int32_t i = 0; i < 5; ++i) PlayerGiveItem(&p(), ITEM_NUKE_PART);
    EXPECT_EQ(p().owned[WEAPON_NUKE], 0);
    PlayerGiveItem(&p(), ITEM_NUKE_PART);
    EXPECT_EQ(p().owned[WEAPON_NUKE], 1);
    EXPECT_EQ(p().ammo[22], 2);
    EXPECT_EQ(p().pendingWeapon, WEAPON_NUKE);
    p().pendingWeapon = 3;
    // Each part after the sixth adds 2 charges, capped at 5: 2, then 4, then 5. Each one selects
    // the nuke again, even after pendingWeapon was changed.
    PlayerGiveItem(&p(), ITEM_NUKE_PART);
    EXPECT_EQ(p().ammo[22], 4);
    EXPECT_EQ(p().pendingWeapon, WEAPON_NUKE);
    PlayerGiveItem(&p(), ITEM_NUKE_PART);
    EXPECT_EQ(p().ammo[22], 5);
    EXPECT_EQ(p().nukeParts[1], 8);

    g_CurrentLevelId = 99;     // no world: the part counts, the world count does not
    PlayerGiveItem(&p(), ITEM_NUKE_PART);
    EXPECT_EQ(p().nukeParts[1], 8);
    // Outside any world, the item count rises to 9 while world 2's count stays at 8.
    EXPECT_EQ(PlayerItemCount(&p(), ITEM_NUKE_PART), 9);
}

TEST_F(PlayerTest, WorldPickupsOncePerWorldAndNoneOutsideTheWorlds)
{
    for (int32_t level : {99, 999, 1999, 6999, 7100}) {
        // None of these levels has a world pickup, and taking one fails even below full health.
        EXPECT_EQ(WorldPickupAvailable(&p(), WORLD_PICKUP_HEALTH, level), 0) << level;
        p().health = 100;
        EXPECT_EQ(WorldPickupTake(&p(), WORLD_PICKUP_HEALTH, level), 0) << level;
    }
    p().health = HEALTH_FULL;
    // At HEALTH_FULL, which is 100 points, the pickup is refused and stays available.
    EXPECT_EQ(WorldPickupTake(&p(), WORLD_PICKUP_HEALTH, 3001), 0) << "full health is refused at 100 points";
    EXPECT_EQ(WorldPickupAvailable(&p(), WORLD_PICKUP_HEALTH, 3001), 1);
    EXPECT_EQ(PlayerHealthBelowFull(&p()), 0);
    p().health = HEALTH_FULL - 1;
    EXPECT_EQ(PlayerHealthBelowFull(&p()), 1);
    EXPECT_EQ(WorldPickupTake(&p(), WORLD_PICKUP_HEALTH, 3001), 1);
    EXPECT_EQ(p().health, HEALTH_FULL);
    EXPECT_EQ(WorldPickupAvailable(&p(), WORLD_PICKUP_HEALTH, 3001), 0);
    // Taking the health pickup uses up only world 3's health pickup. Its ammunition pickup
    // remains.
    EXPECT_EQ(WorldPickupAvailable(&p(), WORLD_PICKUP_AMMO, 3001), 1) << "the kinds count apart";

    p().owned[2] = 1;   // bow
    p().ammo[0] = 3;
    EXPECT_EQ(WorldPickupTake(&p(), WORLD_PICKUP_AMMO, 1000), 1);
    // The owned bow's ammunition, type 0, is filled from 3 to 20.
    EXPECT_EQ(p().ammo[0], 20);
    EXPECT_EQ(WorldPickupAvailable(&p(), WORLD_PICKUP_AMMO, 1000), 0);
    // The bow is already full at 20, so world 2's ammunition pickup is refused and stays
    // available.
    EXPECT_EQ(WorldPickupTake(&p(), WORLD_PICKUP_AMMO, 2000), 0) << "nothing to fill";
    EXPECT_EQ(WorldPickupAvailable(&p(), WORLD_PICKUP_AMMO, 2000), 1);
}
