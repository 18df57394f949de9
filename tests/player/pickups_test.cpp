// pickups_test.cpp -- the pickup tables, their handlers, the inventory rule, the feedback, silent
// passes, the touch of a level item and spent projectiles.
#include "multiplayer/messagelog.h"
#include "player_fixture.h"
#include "input/input.h"

#include <string>
#include <vector>

#include "multiplayer/multiplayer.h"


// PickupKindBits ORs the kind bit of the table that holds the id into the word; ids 1705, 4020 and
// 1800 get no kind bit here even though they are still taken as pickups.
TEST_F(PlayerTest, KindBitsNameTheTable)
{
    struct Case {
        int32_t id;
        uint32_t bits;
    };
    for (const Case& c : {Case{2003, PICKUP_KIND_WEAPON}, Case{2122, PICKUP_KIND_WEAPON}, Case{2200, PICKUP_KIND_AMMO},
                          Case{3027, PICKUP_KIND_AMMO}, Case{1702, PICKUP_KIND_HEALTH}, Case{1722, PICKUP_KIND_HEALTH},
                          Case{1804, PICKUP_KIND_FLAG}, Case{1805, PICKUP_KIND_FLAG}, Case{1705, 0}, Case{4020, 0},
                          Case{1800, 0}}) {
        // Seeding 0x1 proves the call only ORs its bit in and leaves the bits already set.
        uint32_t word = 0x1;
        PickupKindBits(&word, c.id);
        EXPECT_EQ(word, 0x1 | c.bits) << c.id;
    }
    // With every low bit set, each helper returns only its own kind bit, so it masks rather than
    // testing for any nonzero value.
    EXPECT_EQ(IsWeaponPickupBit(0xFFFF), PICKUP_KIND_WEAPON);
    EXPECT_EQ(IsHealthPickupBit(0xFFFF), PICKUP_KIND_HEALTH);
    // Only ammunition ids have an ammo row: 2601 gives 150 in values[1], while weapon id 2003
    // gives null.
    ASSERT_NE(PickupAmmoRow(2601), nullptr);
    EXPECT_EQ(PickupAmmoRow(2601)->values[1], 150);
    EXPECT_EQ(PickupAmmoRow(2003), nullptr);
}

TEST_F(PlayerTest, HealthPickupsRespectTheirLimits)
{
    // Refused at full health: the dispatch returns 0, health stays the same and no flash starts.
    p().health = HEALTH_FULL;
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 1702), 0) << "10 health is left at full health";
    EXPECT_EQ(p().health, HEALTH_FULL);
    EXPECT_EQ(p().view->flashState, 0);

    // Health is kept in 256ths of a point, so 30000 is about 117 points; the ultra health still
    // lifts it to 200 points, which is 51200.
    p().health = 30000;
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 1704), 1) << "ultra health above 100 points";
    EXPECT_EQ(p().health, 200 * 256);
    EXPECT_EQ(LastLine(), "ultra health");
    // Phrase 341 falls in the range 300 to 399 that the fixture gives slots, so it queues and can
    // be read back.
    EXPECT_EQ(SpeechCurrentPhrase(), 341);

    // 90 points plus 25 would be 115; the pickup clamps the total at HEALTH_FULL, which is 100
    // points.
    p().health = 90 * 256;
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 1721), 1);
    EXPECT_EQ(p().health, HEALTH_FULL) << "25 health stops at 100";
    EXPECT_TRUE(Flashed());
    // Entry 0 is the first play noted since setup, so the pickup sound is effect 5001.
    const SoundPlayNote* played = SoundPlayLogNote(0);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->effectId, 5001);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(played->position[i], p().body.header.position[i]) << "at the player";
}

TEST_F(PlayerTest, WeaponPickupsGiveTheWeaponOrItsAmmunition)
{
    // With auto-switching on, the first 2004 gives weapon 4, 20 rounds in ammo slot 2, and a
    // pending switch to weapon 4.
    p().currentWeapon = 0;
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2004), 1);
    EXPECT_EQ(p().owned[4], 1);
    EXPECT_EQ(p().ammo[2], 20);
    EXPECT_EQ(p().pendingWeapon, 4);
    EXPECT_EQ(Lines(), 0) << "the weapon change names the new weapon instead";
    EXPECT_TRUE(Flashed());

    // Clearing the pending switch shows that a second pickup of an owned weapon does not request
    // it again; it only adds 20 more rounds, going from 20 to 40.
    p().pendingWeapon = 0;
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2004), 1) << "an owned weapon adds ammunition only";
    EXPECT_EQ(p().ammo[2], 40);
    EXPECT_EQ(p().pendingWeapon, 0);
    EXPECT_EQ(LastLine(), "pistol");
    // At 50 rounds in slot 2 the same pickup is refused and returns 0.
    p().ammo[2] = 50;
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2004), 0) << "refused when that ammunition is full";

    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2114), 0) << "split-screen weapons only in split-screen play";
    UsePlay(Play::SplitScreen);
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2114), 1);
    EXPECT_EQ(p().owned[25], 1);
    EXPECT_EQ(p().pendingWeapon, 0) << "split-screen play does not switch by itself";
    // 2003 is refused in split-screen play as well.
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2003), 0);

    // With AUTOSWITCH off a new weapon is only owned, and its name shows.
    UsePlay(Play::Single);
    // The switch is turned back on straight after the dispatch, before any expectation, so a
    // failed check cannot leave it off for later tests.
    g_AutoSwitch = 0;
    ClearView();
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2008), 1);
    g_AutoSwitch = 1;
    EXPECT_EQ(p().owned[8], 1);
    EXPECT_EQ(p().pendingWeapon, 0);
    EXPECT_EQ(LastLine(), "shotgun");
}

// 1706 adds 10 life force and 1705 adds 1. Each 100 becomes a life and the rest carries over: 95 +
// 10 = 105 gives 5 and one more life. At 9 lives the life force still drops to 5, but the lives
// stay at 9.
TEST_F(PlayerTest, LifeForceTurnsEachHundredIntoALife)
{
    struct Case {
        int16_t lifeForce;
        int16_t lives;
        int32_t id;
        int16_t lifeForceAfter;
        int16_t livesAfter;
    };
    for (const Case& c : {Case{95, 3, 1706, 5, 4}, Case{95, 9, 1706, 5, 9}, Case{99, 1, 1705, 0, 2}, Case{50, 2, 1705, 51, 2}}) {
        p().lifeForce = c.lifeForce;
        p().lives = c.lives;
        // The log is cleared in each case, so QuietPlaysOf(15005) counts only that case's life
        // sound.
        SoundPlayLogClear();
        EXPECT_EQ(PickupDispatch(&p(), nullptr, c.id), 1);
        EXPECT_EQ(p().lifeForce, c.lifeForceAfter);
        EXPECT_EQ(p().lives, c.livesAfter);
        const bool life = c.livesAfter > c.lives;
        EXPECT_EQ(QuietPlaysOf(15005), life ? 1 : 0);
    }
}

TEST_F(PlayerTest, PowerUpsAndFlags)
{
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 1800), 1);
    EXPECT_EQ(p().invulnerable, 120.0f);
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 1801), 1);
    EXPECT_EQ(p().planeWalkerTimer, 120.0f);
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 4403), 1);
    EXPECT_EQ(PlayerItemCount(&p(), 4403), 1);

    // Flags are tested in network play; the player's own flag type, 1804, is refused and nothing
    // is carried.
    UsePlay(Play::Network);
    p().ownTeamFlagType = 1804;
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 1804), 0) << "the own flag is returned, not taken";
    EXPECT_EQ(p().carriedFlag, nullptr);
    // Resetting the message log makes its last line the notice from this pickup.
    MessageLogReset(0, 0.0f);
    SimpleInstance flag{};
    EXPECT_EQ(PickupDispatch(&p(), &flag.header, 1805), 1);
    EXPECT_EQ(p().carriedFlag, &flag.header);
    EXPECT_STREQ(MessageLogLine(MessageLogCount() - 1), "YOU ARE CARRYING THE BLUE FLAG");
}

TEST_F(PlayerTest, InventoryItemsShowTheirNotices)
{
    // The world is taken from the level id, and later the level 6 key is counted in levelKeys[3].
    g_CurrentLevelId = 4002;   // world 4
    struct Case {
        int32_t id;
        const char* text;    // null: no notice
        int32_t sound;
        int32_t speech;
    };
    const Case cases[] = {
        {4020, "cave door key", 5000, 0},   {4025, "graveyard key", 5000, 0}, {4001, "key", 5000, 0},
        {4131, "satchel charge", 5000, 0},  {4228, nullptr, 5000, 0},         {4231, "ion capacitor", 5000, 381},
        {4340, "level 5 key", 5000, 0},     {4350, "level 6 key", 5000, 0},   {4351, nullptr, 5000, 0},
        {4360, "vorgath key 1", 5033, 384}, {4365, "vorgath key 6", 5033, 384}, {4999, nullptr, 5000, 0},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the item id, since every case runs the same checks.
        SCOPED_TRACE(c.id);
        // The view, the sound log and speech are cleared in each case, so the line count, the last
        // sound and the phrase belong to this item alone.
        ClearView();
        SoundPlayLogClear();
        StopSpeech();
        EXPECT_EQ(PickupDispatch(&p(), nullptr, c.id), 1);
        EXPECT_EQ(PlayerItemCount(&p(), c.id), 1);
        EXPECT_EQ(Lines(), c.text != nullptr ? 1 : 0);
        if (c.text != nullptr) {
            EXPECT_EQ(LastLine(), c.text);
        }
        EXPECT_EQ(QuietLastPlayed(), c.sound);
        // -1 means no phrase is queued.
        EXPECT_EQ(SpeechCurrentPhrase(), c.speech > 0 ? c.speech : -1);
        EXPECT_TRUE(Flashed());
    }
    EXPECT_EQ(p().levelKeys[3], 1) << "the level 6 key counts for the level's world";
    // Unknown ids, such as 1234 and 5024, are refused and return 0.
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 1234), 0) << "an unknown id that is no item";
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 5024), 0);
}

TEST_F(PlayerTest, SilentPassChangesNothingAndALaterDispatchGivesOnce)
{
    const int32_t ids[] = {2200, 2004, 1702, 1706, 1800, 4020};
    // Health at 50 points keeps the health pickup from being refused, so every id in the list is a
    // real take.
    p().health = 50 * 256;
    p().owned[2] = 1;   // the bow, so arrows are wanted
    // The whole record is copied byte for byte, so the memcmp below catches a change to any field.
    std::vector<uint8_t> before(sizeof(PlayerRecord));
    std::memcpy(before.data(), static_cast<const void*>(&p()), sizeof(PlayerRecord));
    g_PickupSilent = 1;
    // In a silent pass each pickup still reports 1, meaning it could be taken.
    for (int32_t id : ids) EXPECT_EQ(PickupDispatch(&p(), nullptr, id), 1) << id;
    g_PickupSilent = 0;
    EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(&p()), sizeof(PlayerRecord)), 0);
    EXPECT_EQ(p().view->flashState, 0);
    EXPECT_EQ(Lines(), 0);
    EXPECT_EQ(SoundPlayLogCount(), 0);
    EXPECT_EQ(SpeechCurrentPhrase(), -1) << "no phrase queued";

    // After the silent pass, a normal dispatch gives the pickup once: 5 arrows into slot 0.
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 2200), 1);
    EXPECT_EQ(p().ammo[0], 5);
    EXPECT_EQ(PickupDispatch(&p(), nullptr, 4020), 1);
    EXPECT_EQ(p().items[20], 0x11);
}

TEST_F(PlayerTest, TouchTakesALevelItemOnce)
{
    datagen::CartridgeSpec spec;
    datagen::ObjectTypeSpec key;
    key.id = 4020;
    datagen::ObjectTypeSpec health;
    health.id = 1721;
    spec.objectTypes = {key, health};
    // The cartridge holds only the key and the health type, so TypeIndexById can resolve both ids.
    ASSERT_EQ(LoadCartridge(spec), 0);

    SimpleInstance item{};
    item.header.objectClass = OBJECT_SIMPLE;
    item.header.typeIndex = static_cast<uint16_t>(TypeIndexById(&g_WorldState, 4020));
    item.persistentIndex = 3;
    ASSERT_EQ(ObjectTypeId(&item.header), 4020);
    EXPECT_EQ(PickupCanTake(&item.header, &p().body.header), 1);
    EXPECT_EQ(PickupCanTake(&item.header, &item.header), 0) << "only a player's actors take items";

    // A touch dispatches the item's type id and marks the item ITEM_TAKEN, and a taken item is
    // skipped on later touches.
    PickupTouch(&p(), &item.header);
    EXPECT_EQ(p().items[20], 0x11);
    EXPECT_NE(item.flags & ITEM_TAKEN, 0);
    PickupTouch(&p(), &item.header);
    EXPECT_EQ(p().items[20], 0x11) << "a taken item is ignored";

    SimpleInstance refused{};
    refused.header.objectClass = OBJECT_SIMPLE;
    refused.header.typeIndex = static_cast<uint16_t>(TypeIndexById(&g_WorldState, 1721));
    // At full health the health pickup is refused, so the touch leaves its flag clear.
    p().health = HEALTH_FULL;
    PickupTouch(&p(), &refused.header);
    EXPECT_EQ(refused.flags & ITEM_TAKEN, 0) << "a refused item stays";
}

TEST_F(PlayerTest, SpentProjectilesHandAmmunitionBack)
{
    const SpentProjectilePickup arrow = {"arrow", 86, 411, 0, 0, 1, PickupSpentProjectile};
    // This row differs from the arrow row by holding -1 in its fifth field, and its handler gives
    // nothing.
    const SpentProjectilePickup none = {"nothing", 1, 411, 0, -1, 1, PickupSpentProjectile};
    EXPECT_EQ(arrow.handler(&p(), &arrow), 1);
    EXPECT_EQ(p().ammo[0], 1);
    EXPECT_EQ(LastLine(), "arrow");
    EXPECT_EQ(QuietLastPlayed(), 411);
    EXPECT_TRUE(Flashed());
    EXPECT_EQ(none.handler(&p(), &none), 0);
    // At 20 arrows the spent arrow is refused.
    p().ammo[0] = 20;
    EXPECT_EQ(arrow.handler(&p(), &arrow), 0);

    ClearView();
    p().ammo[0] = 0;
    // A silent pass still reports the take, but it starts no flash.
    g_PickupSilent = 1;
    EXPECT_EQ(arrow.handler(&p(), &arrow), 1);
    g_PickupSilent = 0;
    EXPECT_EQ(p().view->flashState, 0);
}

TEST_F(PlayerTest, NetworkAmmunitionAmountsAndTheirRestore)
{
    // Network play raises some ammunition amounts and rewrites their texts to match: clip 2500
    // goes from 10 to 25 bullets.
    AmmoPickupsForNetwork();
    EXPECT_EQ(PickupAmmoRow(2500)->values[1], 25);
    EXPECT_STREQ(PickupAmmoRow(2500)->text, "25 pistol bullets (clip)");
    EXPECT_EQ(PickupAmmoRow(2203)->values[1], 5);
    EXPECT_EQ(PickupAmmoRow(3011)->values[1], 1);
    // The restore brings back both the amount and the text; TearDown runs it too, so other tests
    // never see network amounts.
    AmmoPickupsRestore();
    EXPECT_EQ(PickupAmmoRow(2500)->values[1], 10);
    EXPECT_STREQ(PickupAmmoRow(2500)->text, "10 pistol bullets (clip)");
}
