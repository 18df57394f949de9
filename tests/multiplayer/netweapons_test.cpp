// The network start ammunition, the per-character handicaps and the network weapon changes.
#include <gtest/gtest.h>

#include <cstring>

#include "actors/actors.h"
#include "player/pickups.h"
#include "player/weapons.h"
#include "rules_fixture.h"

namespace {

// Weapon and ammunition indexes the cases use.
constexpr int32_t KNIFE = 1, VOLT_BOW = 3, PISTOL = 4, SHOTGUN = 8, PLASMA = 10;
// Ammunition type indexes, used as subscripts into PlayerRecord::ammo; they are a separate
// numbering from the weapon indexes above, so BULLETS (2) is not weapon 2.
constexpr int32_t ARROWS = 0, VOLT = 1, BULLETS = 2, SHELLS = 6, EXPLOSIVE = 7, PLASMA_ROUNDS = 9;

// Each test writes into shared globals: handicap rows, regeneration rates, weapon maxima and
// pickup amounts. SetUp and TearDown both bring those back, so no test sees another's edits.
class NetWeapons : public RulesSession {
protected:
    void SetUp() override
    {
        RulesSession::SetUp();
        // Tests edit rows in place, so each one starts from the default rows.
        std::memcpy(g_CharacterHandicaps, g_CharacterHandicapDefaults, sizeof g_CharacterHandicaps);
        // Kept so TearDown can put the rates back; NetRulesInit with NET_FLAG_ALL_SAME zeroes
        // every rate.
        std::memcpy(savedRegeneration_, g_CharacterRegeneration, sizeof savedRegeneration_);
        // Run before each test as well as after, so even the first test starts from the restored
        // weapon and pickup tables.
        WeaponsRestore();
        AmmoPickupsRestore();
    }
    void TearDown() override
    {
        // TearDown repeats the restores so the edits stay inside this test.
        std::memcpy(g_CharacterHandicaps, g_CharacterHandicapDefaults, sizeof g_CharacterHandicaps);
        std::memcpy(g_CharacterRegeneration, savedRegeneration_, sizeof savedRegeneration_);
        WeaponsRestore();
        AmmoPickupsRestore();
        RulesSession::TearDown();
    }
    // Builds a record for a character row that owns only the listed weapons. Every ammunition slot
    // is filled with -7, a count none of the cases expects a write to produce. A slot still at -7
    // therefore shows that the code under test left that type alone.
    PlayerRecord Holding(std::initializer_list<int32_t> weapons, int32_t character = 0)
    {
        PlayerRecord r{};
        r.character = character;
        for (int32_t w : weapons) r.owned[w] = 1;
        for (int16_t& a : r.ammo) a = -7;   // untouched types keep this
        return r;
    }
    // One saved regeneration rate per character, filled in SetUp.
    float savedRegeneration_[CHARACTER_COUNT] = {};
};

// Each case sets the game type and flags, gives a fresh record the listed weapons, runs
// SetNetStartAmmo and checks one type. Explosive shells show the game-type rule. Type 1 leaves
// them at -7, type 2 gives 20, and type 3 with NET_FLAG_ARENA_MAX_AMMO gives the row's maximum of
// 10. The same flag in type 0 is ignored: plasma rounds get 100, not a maximum.
TEST_F(NetWeapons, StartAmmunitionFollowsTheCharacterRowAndTheGameType)
{
    struct Case {
        const char* what;
        int32_t gameType;
        uint32_t flags;
        std::initializer_list<int32_t> owned;
        int32_t type;
        int32_t expected;
    };
    const Case cases[] = {
        {"pistol bullets from start slot 2", 0, 0, {KNIFE, PISTOL}, BULLETS, 50},
        {"the long knife's slot reads -1", 0, 0, {KNIFE}, BULLETS, -7},
        {"volt bow charges", 0, 0, {VOLT_BOW}, VOLT, 10},
        {"arrows have no maximum slot", 0, 0, {VOLT_BOW}, ARROWS, -7},
        {"shotgun shells", 0, 0, {SHOTGUN}, SHELLS, 20},
        {"explosive shells skipped outside the arena", 1, 0, {SHOTGUN}, EXPLOSIVE, -7},
        {"explosive shells in the arena", 2, 0, {SHOTGUN}, EXPLOSIVE, 20},
        {"arena maximum ammunition: the row's maximum", 3, NET_FLAG_ARENA_MAX_AMMO, {SHOTGUN}, EXPLOSIVE, 10},
        {"arena maximum ammunition off outside the arena", 0, NET_FLAG_ARENA_MAX_AMMO, {PLASMA}, PLASMA_ROUNDS, 100},
        {"a weapon not owned gives nothing", 0, 0, {KNIFE}, PLASMA_ROUNDS, -7},
    };
    for (const Case& c : cases) {
        g_NetGameType = c.gameType;
        g_NetGameFlags = c.flags;
        PlayerRecord r = Holding(c.owned);
        // Only owned weapons feed their ammunition; a type no owned weapon uses stays at -7.
        SetNetStartAmmo(&r);
        EXPECT_EQ(r.ammo[c.type], c.expected) << c.what;
    }
}

// Start count n of a row sits at v[6 + n], so start slot 2 (the pistol) is v[8]. A -1 there skips
// the weapon: row 5's bullets stay -7 while its shotgun still gives 20 shells. Row 4 still gives
// 50 bullets, so the change is per character row.
TEST_F(NetWeapons, AStartCountOfMinusOneLeavesTheWeaponAlone)
{
    g_CharacterHandicaps[5].v[7 + 1].i = -1;   // start slot 2: the pistol
    PlayerRecord r = Holding({PISTOL, SHOTGUN}, 5);
    SetNetStartAmmo(&r);
    EXPECT_EQ(r.ammo[BULLETS], -7);
    EXPECT_EQ(r.ammo[SHELLS], 20);
    PlayerRecord other = Holding({PISTOL}, 4);
    SetNetStartAmmo(&other);
    EXPECT_EQ(other.ammo[BULLETS], 50);
}

// NetApplyCharacterTables does four things here. It sets held bullets to the pistol start count of
// 30, and caps held plasma rounds at maximum slot 5 (500 becomes 120). It writes the maxima into
// the weapons' ammunition specs. It also rewrites the amounts in the pickup rows. Maximum slot n
// sits at v[22 + n].
TEST_F(NetWeapons, CharacterTablesSetPickupAmountsMaximaAndCapTheHeldAmmunition)
{
    CharacterHandicap& row = g_CharacterHandicaps[2];
    row.v[8].i = 30;        // pistol start count
    row.v[7 + 6].i = -1;    // start slot 7 (plasma rifle): its pickup keeps its amount
    row.v[22 + 1].i = 40;   // maximum slot 1: pistol bullets
    row.v[22 + 5].i = 120;  // maximum slot 5: plasma rounds
    // Character 2, so the edited row is the one applied.
    PlayerRecord r = Holding({KNIFE, PISTOL}, 2);
    r.ammo[PLASMA_ROUNDS] = 500;
    // Arrows have no maximum slot in the row, so even 900 is not capped.
    r.ammo[ARROWS] = 900;   // no maximum slot: left alone
    NetApplyCharacterTables(&r);
    EXPECT_EQ(r.ammo[BULLETS], 30);
    EXPECT_EQ(r.ammo[PLASMA_ROUNDS], 120);
    EXPECT_EQ(r.ammo[ARROWS], 900);
    EXPECT_EQ(g_Weapons[PISTOL]->ammoSpecs[0]->maximum, 40);
    // Weapon 5 reads 40 although only the pistol's maximum slot changed: both weapons use the
    // bullets type's maximum.
    EXPECT_EQ(g_Weapons[5]->ammoSpecs[0]->maximum, 40);   // the mag 45 shares the bullets
    EXPECT_EQ(g_Weapons[PLASMA]->ammoSpecs[0]->maximum, 120);
    // The record's own limit for bullets now reads the table's new maximum.
    EXPECT_EQ(AmmoTypeMaximum(&r, BULLETS, 0), 40);
    ASSERT_NE(PickupWeaponRow(2004), nullptr);
    // Pickup rows are looked up by their pickup number; values[2] is the amount the pickup gives.
    EXPECT_EQ(PickupWeaponRow(2004)->values[2], 30);                 // pistol
    EXPECT_EQ(PickupWeaponRow(2010)->values[2], 100);                // plasma rifle unchanged
    EXPECT_EQ(PickupWeaponRow(2008)->values[2], 20);                 // shotgun: row default 20
    EXPECT_EQ(PickupWeaponRow(2001)->values[2], 0);                  // long knife: -1 slot
    EXPECT_EQ(PickupWeaponRow(2114)->values[2], 10);                 // split-screen set untouched
    // The pickup amounts stay rewritten until AmmoPickupsRestore puts back the defaults, here 20
    // for the pistol.
    AmmoPickupsRestore();
    EXPECT_EQ(PickupWeaponRow(2004)->values[2], 20);
}

// With NET_FLAG_ALL_SAME, NetRulesInit copies row 0 over every one of the NET_HANDICAP_ROWS rows:
// 77 written into row 0 turns up in each. It also sets every regeneration rate to 0. Without the
// flag, each rate comes from its default row's v[1].f.
TEST_F(NetWeapons, AllCharactersTheSameCopiesRowZeroAndStopsRegeneration)
{
    g_CharacterHandicaps[0].v[4].i = 77;
    g_NetGameFlags = NET_FLAG_ALL_SAME;
    NetRulesInit();
    for (int32_t i = 0; i < NET_HANDICAP_ROWS; ++i) {
        EXPECT_EQ(g_CharacterHandicaps[i].v[4].i, 77) << i;
        EXPECT_EQ(g_CharacterRegeneration[i], 0.0f) << i;
    }
    // The first NetRulesInit overwrote all rows, so the defaults are copied back before the second
    // run.
    std::memcpy(g_CharacterHandicaps, g_CharacterHandicapDefaults, sizeof g_CharacterHandicaps);
    g_NetGameFlags = 0;
    NetRulesInit();
    for (int32_t i = 0; i < NET_HANDICAP_ROWS; ++i) {
        EXPECT_EQ(g_CharacterRegeneration[i], g_CharacterHandicapDefaults[i].v[1].f) << i;
    }
    EXPECT_EQ(g_CharacterHandicaps[1].v[4].i, 60);
}

// NetAdjustWeapons rewrites the shared weapon records for network play. The table checks fire
// delay, the under-water flag and the crosshair per weapon. Weapons 20 and 19 lose their
// under-water flag. Weapon 13 keeps crosshair 710 while the others read 730.
TEST_F(NetWeapons, TheNetworkWeaponTable)
{
    NetAdjustWeapons();
    struct Row {
        const char* what;
        int32_t weapon;
        float fireDelay;
        bool underWater;
        int16_t crosshair;
    };
    const Row rows[] = {
        {"pistol", PISTOL, 0.0f, true, 730},
        {"plasma rifle", PLASMA, 1.9f, true, 730},
        {"scorpion launcher", 16, 1.75f, true, 730},
        {"flame thrower: not under water", 20, 0.0f, false, 730},
        {"riding gun: not under water", 19, 0.0f, false, 730},
        {"skull drill keeps its crosshair", 13, 2.0f, true, 710},
    };
    for (const Row& r : rows) {
        const WeaponRecord* w = g_Weapons[r.weapon];
        EXPECT_FLOAT_EQ(w->fireDelay, r.fireDelay) << r.what;
        EXPECT_EQ((w->flags & WEAPON_UNDER_WATER) != 0, r.underWater) << r.what;
        EXPECT_EQ(w->crosshair, r.crosshair) << r.what;
    }
    EXPECT_EQ(g_Weapons[16]->lockCrosshair, 730);
    EXPECT_EQ(g_Weapons[20]->lockCrosshair, 730);
    // Compares the whole flags word, so any bit NetAdjustWeapons set on weapon 19 would fail here.
    EXPECT_EQ(g_Weapons[19]->flags, 0x4u) << "the riding gun is left as it was";

    // Per-shot costs; explosive shells (type 7) always cost 1.
    struct Cost {
        // slot picks the weapon's ammunition spec; perShot is what one shot takes from it. Plasma
        // costs 10, the shotgun's second slot 2, weapon 16's first slot 0.
        int32_t weapon, slot, perShot;
    };
    const Cost costs[] = {{PLASMA, 0, 10}, {SHOTGUN, 0, 1}, {SHOTGUN, 1, 2}, {9, 0, 1}, {9, 1, 2},  {16, 0, 0},
                          {18, 0, 2},      {VOLT_BOW, 0, 1}, {VOLT_BOW, 1, 1}, {2, 0, 1}, {11, 0, 1}, {22, 0, 1}};
    for (const Cost& c : costs) {
        EXPECT_EQ(g_Weapons[c.weapon]->ammoSpecs[c.slot]->perShot, c.perShot) << c.weapon << "/" << c.slot;
    }

    // The scorpion launcher's own list: fire and put away three times as fast.
    EXPECT_EQ(g_Weapons[16]->stateList, &g_WeaponListScorpionNet);
    // StateChainWalk steps n states along a list. States 4 and 7 of the network list run at speed
    // 3.0, while state 4 of the plain scorpion list stays at 1.0.
    EXPECT_FLOAT_EQ(StateChainWalk(&g_WeaponListScorpionNet, 4)->AnimSpeed, 3.0f);
    EXPECT_FLOAT_EQ(StateChainWalk(&g_WeaponListScorpionNet, 7)->AnimSpeed, 3.0f);
    EXPECT_FLOAT_EQ(StateChainWalk(&g_WeaponListScorpion, 4)->AnimSpeed, 1.0f);
    // Only the speed differs: state 4 of both lists enters through the same routine.
    EXPECT_EQ(StateChainWalk(&g_WeaponListScorpionNet, 4)->Enter, StateChainWalk(&g_WeaponListScorpion, 4)->Enter);
    // Pointer equality: from state 5 on, the network list reaches the base list's own state
    // entries, not copies.
    EXPECT_EQ(StateChainWalk(&g_WeaponListScorpionNet, 5), StateChainWalk(&g_WeaponListBase, 5));
}

} // namespace
