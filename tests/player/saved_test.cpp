// saved_test.cpp -- the 1,300-byte saved part of the player record and its restore block.
#include "player_fixture.h"

#include <vector>

#include "base/bytes.h"

namespace {

// Every saved field a value of its own.
void FillDistinct(PlayerRecord* r)
{
    // Each saved field gets a value that no other field has. A field written at the wrong offset,
    // or swapped with another, then changes a byte the test checks.
    r->character = 7;
    r->health = 12345;
    r->lifeForce = 42;
    r->lives = 3;
    for (int32_t i = 0; i < ITEM_COUNT; ++i) r->items[i] = static_cast<uint8_t>(i * 7 + 1);
    r->levelId = 2004;
    r->regionLevelId = 3005;
    for (int32_t i = 0; i < AMMO_TYPE_COUNT; ++i) r->ammo[i] = static_cast<int16_t>(100 + i);
    // Owned flags alternate between 0 and 1, so owned[1] is 1 at offset 1106 + 1.
    for (int32_t i = 0; i < WEAPON_COUNT; ++i) r->owned[i] = static_cast<uint8_t>(i & 1);
    // Both bytes of 0x1234 differ, so offsets 1142 and 1143 also show the little-endian byte
    // order.
    r->currentWeapon = 0x1234;
    for (int32_t i = 0; i < 3; ++i) r->mediumWeapon[i] = static_cast<int16_t>(20 + i);
    // nukeParts[5] is 30 + 5 = 35, which is read back at offset 1253.
    for (int32_t i = 0; i < WORLD_COUNT; ++i) {
        r->ammoRefillTaken[i] = i;
        r->healthRefillTaken[i] = 10 + i;
        r->nukeParts[i] = static_cast<uint8_t>(30 + i);
        r->levelKeys[i] = static_cast<uint8_t>(40 + i);
    }
    for (int32_t i = 0; i < WORLD_FLAG_COUNT; ++i) r->worldFlags[i] = 50 + i;
    r->visitedHubs = 0x80000021;
    r->briefedHubs = 0x12;
    r->savedPosition[0] = 1.5f;
    r->savedPosition[1] = -2.25f;
    r->savedPosition[2] = 1000.0f;
    r->savedYaw = 3.0f;
    r->savedRegion = 0xBEEF;
    r->savedLevelSlot = 9;
    r->savedStateFlags = 0x8040;
    r->savedWeapon = -1;
    r->savedMedium = 2;
    r->savedPositionValid = 0x01020304;
}

} // namespace

TEST_F(PlayerTest, SavedPartRoundTripsAtItsOffsetsWithZeroPadding)
{
    FillDistinct(&p());
    // The buffer starts at 0xCC. The padding bytes checked below must come out as 0, so the writer
    // has to clear them and not leave them as they were.
    std::vector<uint8_t> bytes(PLAYER_SAVED_SIZE, 0xCC);
    PlayerSavedWrite(&p(), bytes.data(), bytes.size());

    EXPECT_EQ(ReadI32(bytes.data() + 0), 7);
    EXPECT_EQ(ReadI16(bytes.data() + 8), 42);
    EXPECT_EQ(bytes[12], 1);                            // items[0]
    // The ammo array begins at 1044. ammo[30] is 100 + 30 = 130.
    EXPECT_EQ(ReadI16(bytes.data() + 1044 + 2 * 30), 130);
    EXPECT_EQ(bytes[1106 + 1], 1);                      // owned[1]
    EXPECT_EQ(bytes[1142], 0x34);
    EXPECT_EQ(bytes[1143], 0x12);                       // currentWeapon, little-endian
    EXPECT_EQ(ReadI32(bytes.data() + 1240), static_cast<int32_t>(0x80000021));
    EXPECT_EQ(bytes[1253], 35);                         // nukeParts[5]
    EXPECT_EQ(ReadF32(bytes.data() + 1264), -2.25f);
    EXPECT_EQ(ReadU16(bytes.data() + 1276), 0xBEEF);
    EXPECT_EQ(ReadI16(bytes.data() + 1288), -1);
    EXPECT_EQ(ReadI32(bytes.data() + 1296), 0x01020304);
    // These offsets lie between fields and must be written as 0.
    for (int32_t at : {1141, 1150, 1151, 1278, 1279, 1290, 1291}) EXPECT_EQ(bytes[static_cast<size_t>(at)], 0) << at;

    auto back = std::make_unique<PlayerRecord>();
    // Reads into an all-zero record and then writes into a buffer of 0x55. An identical byte image
    // shows that the read restored every saved byte and that the write sets the padding regardless
    // of what the buffer held.
    std::memset(static_cast<void*>(back.get()), 0, sizeof(PlayerRecord));
    ASSERT_EQ(PlayerSavedRead(back.get(), bytes.data(), bytes.size()), 1);
    std::vector<uint8_t> again(PLAYER_SAVED_SIZE, 0x55);
    PlayerSavedWrite(back.get(), again.data(), again.size());
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(back->savedRegion, 0xBEEF);
    EXPECT_EQ(back->visitedHubs, 0x80000021u);
    EXPECT_EQ(std::memcmp(back->items, p().items, ITEM_COUNT), 0);
}

TEST_F(PlayerTest, ShortSavedPartIsRefusedAndTheRecordKept)
{
    std::vector<uint8_t> bytes(PLAYER_SAVED_SIZE, 0x11);
    p().health = 777;
    // A buffer one byte short, or a null buffer, is refused with 0. The record keeps its health of
    // 777 and its zero items.
    EXPECT_EQ(PlayerSavedRead(&p(), bytes.data(), PLAYER_SAVED_SIZE - 1), 0);
    EXPECT_EQ(PlayerSavedRead(&p(), nullptr, PLAYER_SAVED_SIZE), 0);
    EXPECT_EQ(p().health, 777);
    EXPECT_EQ(p().items[0], 0);
}

TEST_F(PlayerTest, RestoreBlockIsPendingByItsValidWordAndAppliesOnce)
{
    struct Case {
        uint16_t region;
        int32_t valid;
        int32_t pending;
    };
    // Whether a restore is pending follows the valid word alone. Region 0 and region 5 both give 1
    // when the word is 1, and 0 when it is 0.
    for (const Case& c : {Case{0, 1, 1}, Case{5, 1, 1}, Case{5, 0, 0}, Case{0, 0, 0}}) {
        p().savedRegion = c.region;
        p().savedPositionValid = c.valid;
        EXPECT_EQ(PlayerRestorePending(&p()), c.pending) << c.region << " " << c.valid;
    }

    p().savedRegion = 0;
    p().savedPositionValid = 1;
    p().savedWeapon = 8;
    p().savedMedium = 1;
    p().savedStateFlags = PSTATE_RIDING;
    p().previousStateFlags = 0x40;
    p().currentWeapon = 4;
    p().health = 9000;
    // Applying the block puts the saved weapon into pending and the current weapon at 0. It sets
    // both medium and previous medium to the saved one, restores the state flags and clears the
    // previous flags. It copies health into the body's AI health and clears the pending restore.
    EXPECT_EQ(PlayerApplyRestoreBlock(&p()), 1);
    EXPECT_EQ(p().pendingWeapon, 8);
    EXPECT_EQ(p().medium, 1);
    EXPECT_EQ(p().previousMedium, 1);
    EXPECT_EQ(p().stateFlags, PSTATE_RIDING);
    EXPECT_EQ(p().previousStateFlags, 0u);
    EXPECT_EQ(p().currentWeapon, 0);
    EXPECT_EQ(p().body.ai.Health, 9000);
    EXPECT_EQ(PlayerRestorePending(&p()), 0);

    // A second apply finds nothing pending, returns 0 and leaves both weapons untouched.
    p().currentWeapon = 5;
    p().pendingWeapon = 6;
    EXPECT_EQ(PlayerApplyRestoreBlock(&p()), 0);
    EXPECT_EQ(p().currentWeapon, 5);
    EXPECT_EQ(p().pendingWeapon, 6);
}
