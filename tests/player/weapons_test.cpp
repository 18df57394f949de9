// weapons_test.cpp -- the weapon table and the ammunition operations.
#include "player_fixture.h"

// Row 28's weapon record sits at a lower address than row 26's, so the pointer comparison on the
// next lines checks that the table is indexed by row and does not follow memory order.
TEST_F(PlayerTest, WeaponTableIndexesAndAlternatesPair)
{
    EXPECT_EQ(g_Weapons[26]->objectId, 1517);
    EXPECT_EQ(g_Weapons[28]->objectId, 1516);
    EXPECT_LT(g_Weapons[28], g_Weapons[26]) << "rows 26 and 28 lie the other way round in memory";
    for (int32_t i = 0; i < WEAPON_COUNT; ++i) {
        const int32_t alt = g_Weapons[i]->alternate;
        // A negative alternate means the weapon has no partner, so it is skipped before it could
        // be used as an index.
        if (alt < 0) continue;
        ASSERT_LT(alt, WEAPON_COUNT);
        // Pairing must be symmetric: if weapon i names alt, then alt must name i back.
        EXPECT_EQ(g_Weapons[alt]->alternate, i) << g_Weapons[i]->name;
        EXPECT_NE(g_Weapons[i]->flags & WEAPON_ANY, 0u);
    }
    EXPECT_EQ(AmmoIconTable[8], -1);
    EXPECT_EQ(AmmoIconTable[21], 0);
    EXPECT_EQ(AmmoIconTable[30], 215);
}

TEST_F(PlayerTest, VoltBowChoosesItsAmmunitionRow)
{
    // Each case sets ammo[1] (volt) and ammo[0] (plain) and the altAmmo switch. It then expects
    // the chosen row's ammoType, its slot, and the count WeaponAmmoCount shows.
    struct Case {
        int16_t volt;
        int16_t plain;
        int32_t altAmmo;
        int32_t type;
        int32_t slot;
        int32_t shown;
    };
    const Case cases[] = {
        {3, 5, 0, 1, 0, 3},   // volt arrows while it has them
        {0, 5, 0, 0, 1, 5},   // plain arrows otherwise
        {3, 5, 1, 0, 1, 5},   // alternate ammunition: plain while there are any
        {3, 0, 1, 1, 0, 3},
        {0, 0, 0, 0, 2, 0},   // neither: the second row, slot 2 (no index), count 0
    };
    for (const Case& c : cases) {
        p().ammo[1] = c.volt;
        p().ammo[0] = c.plain;
        p().altAmmo = c.altAmmo;
        const AmmoChoice choice = WeaponAmmoSpec(&p(), WEAPON_VOLT_BOW);
        ASSERT_NE(choice.spec, nullptr);
        EXPECT_EQ(choice.spec->ammoType, c.type) << c.volt << "/" << c.plain << "/" << c.altAmmo;
        EXPECT_EQ(choice.slot, c.slot);
        EXPECT_EQ(WeaponAmmoCount(&p(), WEAPON_VOLT_BOW), c.shown);
    }
    // A weapon with no ammunition row gives a null spec, slot 0 and a shown count of -1. Asking
    // with WEAPON_COUNT, one past the table, also gives a null spec.
    const AmmoChoice none = WeaponAmmoSpec(&p(), WEAPON_TUSK);
    EXPECT_EQ(none.spec, nullptr);
    EXPECT_EQ(none.slot, 0);
    EXPECT_EQ(WeaponAmmoCount(&p(), WEAPON_TUSK), -1);
    EXPECT_EQ(WeaponAmmoSpec(&p(), WEAPON_COUNT).spec, nullptr);

    p().owned[WEAPON_BLADE_WHEEL] = 1;
    p().ammo[21] = 1;
    // Owning the blade wheel and holding ammo[21] still shows -1.
    EXPECT_EQ(WeaponAmmoCount(&p(), WEAPON_BLADE_WHEEL), -1);

    // Looking up 86 finds it in slot 1. An unknown value such as 999 reports not found, with slot
    // 2, the same slot as the case with no ammunition.
    EXPECT_EQ(WeaponFindAmmoSpec(&p(), WEAPON_VOLT_BOW, 86).found, 1);
    EXPECT_EQ(WeaponFindAmmoSpec(&p(), WEAPON_VOLT_BOW, 86).slot, 1);
    EXPECT_EQ(WeaponFindAmmoSpec(&p(), WEAPON_VOLT_BOW, 999).found, 0);
    EXPECT_EQ(WeaponFindAmmoSpec(&p(), WEAPON_VOLT_BOW, 999).slot, 2);
}

TEST_F(PlayerTest, AmmunitionMaximaAndAdding)
{
    p().owned[10] = 1;   // plasma rifle only
    // With last argument 1, the cases show that only owned weapons count, so the maximum is 0 when
    // no owned weapon uses the type. With 0, type 0 still gives 20. Type -1 and type 3, which no
    // weapon uses, give 0.
    EXPECT_EQ(AmmoTypeMaximum(&p(), 9, 1), 150);
    p().owned[10] = 0;
    p().owned[11] = 1;   // heatwave cannon only
    EXPECT_EQ(AmmoTypeMaximum(&p(), 9, 1), 150);
    EXPECT_EQ(AmmoTypeMaximum(&p(), 0, 1), 0) << "no owned weapon uses arrows";
    EXPECT_EQ(AmmoTypeMaximum(&p(), 0, 0), 20);
    EXPECT_EQ(AmmoTypeMaximum(&p(), -1, 0), 0);
    EXPECT_EQ(AmmoTypeMaximum(&p(), 3, 0), 0) << "a type of no weapon";

    // Adding returns 1 when the count changed and clamps at the maximum, so 20 becomes 10. A
    // further add at the maximum returns 0.
    EXPECT_EQ(PlayerAddAmmo(&p(), 1, 20), 1);
    EXPECT_EQ(p().ammo[1], 10) << "20 volt arrows are clamped to 10";
    EXPECT_EQ(PlayerAddAmmo(&p(), 1, 1), 0);
    p().ammo[0] = 25;   // above the maximum (cheats)
    // A count already above the maximum is neither raised nor cut back to it.
    EXPECT_EQ(PlayerAddAmmo(&p(), 0, 5), 0);
    EXPECT_EQ(p().ammo[0], 25);
    EXPECT_EQ(PlayerAddAmmo(&p(), AMMO_TYPE_COUNT, 5), 0);

    // With g_PickupSilent set, the call reports that the pickup would be taken but changes
    // nothing. The flag is cleared afterwards so later tests see normal adds.
    g_PickupSilent = 1;
    p().ammo[2] = 0;
    EXPECT_EQ(PlayerAddAmmo(&p(), 2, 10), 1) << "a silent pass answers without taking";
    EXPECT_EQ(p().ammo[2], 0);
    g_PickupSilent = 0;
}

TEST_F(PlayerTest, CanTakeAmmoAndFillUseTheOwnedWeapons)
{
    // Pickup 2200 can be taken only when an owned weapon uses its ammunition and that ammunition
    // is below its maximum: 19 of 20 passes, 20 does not.
    EXPECT_EQ(PlayerCanTakeAmmo(&p(), 2200), 0) << "no bow owned";
    p().owned[2] = 1;
    p().ammo[0] = 19;
    EXPECT_EQ(PlayerCanTakeAmmo(&p(), 2200), 1);
    p().ammo[0] = 20;
    EXPECT_EQ(PlayerCanTakeAmmo(&p(), 2200), 0);
    EXPECT_EQ(PlayerCanTakeAmmo(&p(), 2004), 0) << "a weapon pickup has no ammunition row";
    EXPECT_EQ(PlayerCanTakeAmmo(&p(), 1), 0);

    // owned[2] is still set from above, so filling raises ammo[0] to 20 and ammo[1] to 10. A
    // second fill finds nothing to raise and returns 0.
    p().owned[3] = 1;   // volt bow: volt and plain arrows
    p().ammo[0] = 2;
    EXPECT_EQ(PlayerFillAmmo(&p()), 1);
    EXPECT_EQ(p().ammo[0], 20);
    EXPECT_EQ(p().ammo[1], 10);
    EXPECT_EQ(PlayerFillAmmo(&p()), 0);
}
