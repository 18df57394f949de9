// weapons.cpp -- the weapon table, the ammunition rows and the ammunition a player holds.
#include "player/pickups.h"
#include "player/player.h"
#include "player/weapons.h"

#include <algorithm>
#include <array>

#include "base/gamewords.h"
#include "multiplayer/multiplayer.h"

namespace {

// Must match the number of rows in the table below, 0 to 31.
constexpr int32_t AMMO_SPEC_COUNT = 32;

// {ammunition type, maximum, projectile, used per shot}; the rows of the weapons in index order.
constexpr std::array<AmmoSpec, AMMO_SPEC_COUNT> AMMO_SPEC_ORIGINALS = {{
    {0, 20, 86, 1},                    // 0: bow
    {1, 10, 2, 1},   {0, 20, 86, 1},   // 1, 2: volt bow
    {2, 50, 5, 1},                     // 3: pistol
    {2, 50, 6, 1},                     // 4: mag 45
    {4, 15, 3, 1},                     // 5: tranquilizer gun
    {5, 30, 4, 1},                     // 6: shock dart rifle
    {7, 10, 8, 1},   {6, 20, 7, 1},    // 7, 8: shotgun
    {7, 10, 257, 1}, {6, 20, 19, 1},   // 9, 10: shredder
    {9, 150, 9, 5},                    // 11: plasma rifle
    {9, 150, 26, 1},                   // 12: heatwave cannon
    {10, 6, 10, 1},                    // 13: flash pod
    {11, 10, 11, 1},                   // 14: skull drill
    {12, 10, 12, 1},                   // 15: mine layer
    {13, 10, 13, 1},                   // 16: grenade launcher
    {14, 12, 14, 0},                   // 17: scorpion launcher
    {15, 12, 15, 1},                   // 18: harpoon gun
    {16, 3, 16, 1},                    // 19: torpedo launcher
    {20, 50, 20, 0},                   // 20: flame thrower
    {21, 1, 104, 1},                   // 21: blade wheel
    {22, 5, 21, 1},                    // 22: nuke
    {23, 1, 0, 0},                     // 23: flare
    {24, 40, 296, 1},                  // 24: split-screen shock dart rifle
    {25, 100, 305, 1},                 // 25: assault rifle
    {26, 100, 303, 5},                 // 26: split-screen plasma rifle
    {26, 100, 299, 1},                 // 27: split-screen heatwave cannon
    {27, 1, 297, 1},                   // 28: split-screen skull drill
    {28, 50, 302, 1},                  // 29: split-screen grenade launcher
    {29, 50, 295, 1},                  // 30: split-screen scorpion launcher
    {30, 25, 307, 1},                  // 31: split-screen torpedo launcher
}};
// The mutable rows that weapon records point into through A(). The setters below edit them, and
// WeaponsRestore assigns the originals back in place, so the addresses held by the records stay
// the same.
std::array<AmmoSpec, AMMO_SPEC_COUNT> s_AmmoSpecs = AMMO_SPEC_ORIGINALS;

constexpr const AmmoSpec* A(int32_t i)
{
    return &s_AmmoSpecs[static_cast<size_t>(i)];
}

// Auto-aim cones of 5, 10, 25, 30 and 35 degrees.
constexpr float CONE_5 = 0.08727f;
constexpr float CONE_10 = 0.1745f;
constexpr float CONE_25 = 0.4363f;
constexpr float CONE_30 = 0.5236f;
constexpr float CONE_35 = 0.6109f;

// In the flags field, 1 allows land use and 2 under-water use, as in MediumFlag. So harpoon 0x6
// works only under water, tusk 0x7 works in both, and riding gun 0x4 and raptor claw 0xc work in
// neither. The third ammunition slot is always null.
#define WEAPON_ROW(name, object, icon, hud, pickup, alt, cross, lock, flags, delay, cone, a0, a1, x, y, z) \
    WeaponRecord{name, object, icon, hud, pickup, alt, cross, lock, 0, flags, delay, cone, {a0, a1, nullptr}, \
                 {x, y, z}, {0.0f, 0.0f, 1.0f, 1.0f}, nullptr, nullptr, nullptr}

// In memory order: the rows of weapons 26 and 28 lie the other way round; g_Weapons gives the
// index.
constexpr std::array<WeaponRecord, WEAPON_COUNT> WEAPON_ORIGINALS = {{
    WEAPON_ROW("tusk", 1201, 167, 0, -1, 1, -1, -1, 0x7, 0.0f, 0.0f, nullptr, nullptr, 6, 7, 10),
    WEAPON_ROW("long knife", 1202, 150, 0, 2001, 0, -1, -1, 0x7, 0.0f, 0.0f, nullptr, nullptr, 6, 7, 10),
    WEAPON_ROW("bow", 1204, 151, -1, 2003, 3, 730, 730, 0x5, 0.0f, CONE_5, A(0), nullptr, 6, 7, 10),
    WEAPON_ROW("volt bow", 1203, 152, 3202, 2002, 2, 700, 701, 0x5, 0.0f, CONE_10, A(1), A(2), 6, 7, 10),
    WEAPON_ROW("pistol", 1205, 153, 0, 2004, 5, 730, 730, 0x5, 0.0f, CONE_30, A(3), nullptr, 6, 7, 10),
    WEAPON_ROW("mag 45", 1206, 154, 0, 2005, 4, 730, 730, 0x5, 0.0f, CONE_30, A(4), nullptr, 6, 7, 10),
    WEAPON_ROW("tranquilizer gun", 1207, 155, 0, 2006, 7, 730, 730, 0x5, 0.0f, CONE_30, A(5), nullptr, 6, 7, 10),
    WEAPON_ROW("shock dart rifle", 1208, 156, 0, 2007, 6, 730, 730, 0x5, 0.0f, CONE_30, A(6), nullptr, 6, 7, 10),
    WEAPON_ROW("shotgun", 1209, 157, 0, 2008, 9, 730, 730, 0x5, 0.0f, CONE_30, A(7), A(8), 6, 7, 10),
    WEAPON_ROW("shredder", 1210, 158, 0, 2009, 8, 730, 730, 0x5, 0.0f, CONE_30, A(9), A(10), 6, 7, 10),
    WEAPON_ROW("plasma rifle", 1211, 159, 3203, 2010, -1, 730, 730, 0x5, 1.0f, CONE_30, A(11), nullptr, 6, 7, 10),
    WEAPON_ROW("heatwave cannon", 1212, 160, 0, 2011, -1, 730, 730, 0x5, 0.0f, CONE_30, A(12), nullptr, 3, 3, 10),
    WEAPON_ROW("flash pod", 1213, 161, 0, 2012, -1, -1, -1, 0x5, 0.0f, CONE_30, A(13), nullptr, 6, 7, 10),
    WEAPON_ROW("skull drill", 1215, 163, 0, 2014, -1, 710, 711, 0x5, 2.0f, CONE_35, A(14), nullptr, 6, 7, 10),
    WEAPON_ROW("mine layer", 1216, 164, 0, 2015, -1, -1, -1, 0x5, 0.0f, CONE_30, A(15), nullptr, 1.3f, 2.9f, 10),
    WEAPON_ROW("grenade launcher", 1217, 165, 0, 2016, -1, 730, 730, 0x5, 0.0f, CONE_30, A(16), nullptr, 6, 7, 10),
    WEAPON_ROW("scorpion launcher", 1218, 166, 0, 2017, -1, 720, 721, 0x5, 0.0f, CONE_25, A(17), nullptr, 6, 7, 10),
    WEAPON_ROW("harpoon gun", 1300, 168, 0, 2100, -1, 730, 730, 0x6, 0.0f, CONE_30, A(18), nullptr, 6, 7, 10),
    WEAPON_ROW("torpedo launcher", 1301, 169, 0, 2101, -1, 730, 730, 0x6, 0.0f, CONE_30, A(19), nullptr, 6, 7, 10),
    WEAPON_ROW("riding gun", 1500, -1, 0, -1, -1, 730, 730, 0x4, 0.0f, CONE_30, nullptr, nullptr, 0, -0.05f, 0.1f),
    WEAPON_ROW("flame thrower", 1510, 170, 0, 2110, -1, -1, -1, 0x5, 0.0f, CONE_30, A(20), nullptr, 0.1f, 2.5f, 5.8f),
    WEAPON_ROW("blade wheel", 1511, 171, 0, 2111, -1, -1, -1, 0x5, 0.0f, 0.0f, A(21), nullptr, 6, 7, 10),
    WEAPON_ROW("nuke", 1512, 172, 0, 2112, -1, 730, 730, 0x5, 5.0f, 0.0f, A(22), nullptr, 6, 7, 10),
    WEAPON_ROW("flare", 1513, 173, 0, -1, -1, 730, 730, 0x5, 0.0f, 0.0f, A(23), nullptr, 6, 7, 10),
    WEAPON_ROW("crossbow", 1514, 180, 0, 2113, -1, 730, 730, 0xd, 0.6f, CONE_30, nullptr, nullptr, 6, 7, 10),
    WEAPON_ROW("shock dart rifle", 1515, 181, 0, 2114, -1, 730, 730, 0xd, 0.0f, CONE_30, A(24), nullptr, 6, 7, 10),
    WEAPON_ROW("heatwave cannon", 1516, 182, 0, 2115, -1, 730, 730, 0xd, 0.0f, CONE_30, A(27), nullptr, 6, 7, 10),
    WEAPON_ROW("plasma rifle", 1518, 184, 3203, 2117, -1, 730, 730, 0xd, 0.0f, CONE_30, A(26), nullptr, 6, 7, 10),
    WEAPON_ROW("assault rifle", 1517, 183, 0, 2116, -1, 730, 730, 0xd, 0.0f, CONE_30, A(25), nullptr, 6, 7, 10),
    WEAPON_ROW("skull drill", 1519, 185, 0, 2118, -1, 710, 711, 0xd, 2.0f, CONE_35, A(28), nullptr, 6.6f, 7.5f, 10),
    WEAPON_ROW("grenade launcher", 1520, 186, 0, 2119, -1, 0, 0, 0xd, 0.0f, CONE_30, A(29), nullptr, 6, 7, 10),
    WEAPON_ROW("scorpion launcher", 1521, 187, 0, 2120, -1, 730, 730, 0xd, 0.0f, CONE_30, A(30), nullptr, 6, 7, 10),
    WEAPON_ROW("harpoon gun", 1522, 188, 0, 2121, -1, 730, 730, 0xe, 0.6f, CONE_30, nullptr, nullptr, 6, 7, 10),
    WEAPON_ROW("torpedo launcher", 1523, 189, 0, 2122, -1, 730, 730, 0xe, 0.0f, CONE_30, A(31), nullptr, 6, 7, 10),
    WEAPON_ROW("raptor claw", 1524, -1, 0, -1, -1, -1, -1, 0xc, 0.0f, 0.0f, nullptr, nullptr, 8, 8, 11.5f),
}};
#undef WEAPON_ROW

// The weapon actor's state list, node routine and frame routine of each row (in memory order:
// rows 26 and 28 are the heatwave cannon and the assault rifle).
struct ActorRows {
    // Memory index into the weapon rows, not a g_Weapons index.
    int32_t row;
    // Null keeps the base list that WithActorRows gives every weapon.
    const StateTable* list;
    WeaponNodeHook node;
    WeaponActorRoutine frame;
};
// Weapons not listed keep the base list and get no node or frame routine. Rows 18, 21 and 34
// change only their routines.
constexpr ActorRows ACTOR_ROWS[] = {
    {0, &g_WeaponListTusk, nullptr, nullptr},
    {1, &g_WeaponListLongKnife, nullptr, nullptr},
    {2, &g_WeaponListBow, nullptr, nullptr},
    {3, &g_WeaponListBow, nullptr, nullptr},
    {7, &g_WeaponListShockDart, nullptr, nullptr},
    {11, &g_WeaponListHeatwave, HeatwaveNode, HeatwaveFrame},
    {12, &g_WeaponListBow, nullptr, nullptr},
    {16, &g_WeaponListScorpion, nullptr, nullptr},
    {18, nullptr, TorpedoNode, TorpedoFrame},
    {19, &g_WeaponListRidingGun, nullptr, nullptr},
    {20, &g_WeaponListFlameThrower, nullptr, FlameThrowerFrame},
    {21, nullptr, BladeWheelNode, BladeWheelFrame},
    {22, &g_WeaponListNuke, NukeNode, NukeFrame},
    {23, &g_WeaponListFlare, nullptr, nullptr},
    {26, &g_WeaponListHeatwaveSplit, HeatwaveSplitNode, HeatwaveFrame},
    {31, &g_WeaponListScorpionSplit, nullptr, nullptr},
    {34, nullptr, nullptr, RaptorClawFrame},
};

// Gives every record the base list first, then applies each entry. Node and frame are always
// written, even when null, but a null list is not.
constexpr std::array<WeaponRecord, WEAPON_COUNT> WithActorRows(std::array<WeaponRecord, WEAPON_COUNT> rows)
{
    for (WeaponRecord& w : rows) w.stateList = &g_WeaponListBase;
    for (const ActorRows& a : ACTOR_ROWS) {
        WeaponRecord& w = rows[static_cast<size_t>(a.row)];
        if (a.list != nullptr) w.stateList = a.list;
        w.nodeHook = a.node;
        w.frameRoutine = a.frame;
    }
    return rows;
}

// Built once from the originals; WeaponsRestore copies it back.
const std::array<WeaponRecord, WEAPON_COUNT> WEAPON_ROWS_WITH_ACTOR = WithActorRows(WEAPON_ORIGINALS);

std::array<WeaponRecord, WEAPON_COUNT> s_WeaponRows = WEAPON_ROWS_WITH_ACTOR;

bool ValidWeapon(int32_t weapon)
{
    return weapon >= 0 && weapon < WEAPON_COUNT;
}

bool ValidAmmoType(int32_t type)
{
    return type >= 0 && type < AMMO_TYPE_COUNT;
}

// Counts the leading non-null slots: 0 for the tusk, 1 for the bow, 2 for the volt bow.
int32_t RowCount(const WeaponRecord* w)
{
    int32_t n = 0;
    while (n < AMMO_SPECS_PER_WEAPON && w->ammoSpecs[n] != nullptr) ++n;
    return n;
}

} // namespace

// Maps weapon index to memory row. Indices 26 and 28 are swapped, so weapon 28 is the split-screen
// heatwave cannon. The pointers are const but the records they point to are not.
WeaponRecord* const g_Weapons[WEAPON_COUNT] = {
    &s_WeaponRows[0],  &s_WeaponRows[1],  &s_WeaponRows[2],  &s_WeaponRows[3],  &s_WeaponRows[4],
    &s_WeaponRows[5],  &s_WeaponRows[6],  &s_WeaponRows[7],  &s_WeaponRows[8],  &s_WeaponRows[9],
    &s_WeaponRows[10], &s_WeaponRows[11], &s_WeaponRows[12], &s_WeaponRows[13], &s_WeaponRows[14],
    &s_WeaponRows[15], &s_WeaponRows[16], &s_WeaponRows[17], &s_WeaponRows[18], &s_WeaponRows[19],
    &s_WeaponRows[20], &s_WeaponRows[21], &s_WeaponRows[22], &s_WeaponRows[23], &s_WeaponRows[24],
    &s_WeaponRows[25], &s_WeaponRows[28], &s_WeaponRows[27], &s_WeaponRows[26], &s_WeaponRows[29],
    &s_WeaponRows[30], &s_WeaponRows[31], &s_WeaponRows[32], &s_WeaponRows[33], &s_WeaponRows[34],
};

// Undoes changes made by WeaponSetPerShot and WeaponSetAmmoMaximum. Both arrays are assigned in
// place, so g_Weapons and the ammoSpecs pointers stay valid.
void WeaponsRestore()
{
    s_AmmoSpecs = AMMO_SPEC_ORIGINALS;
    s_WeaponRows = WEAPON_ROWS_WITH_ACTOR;
}

// Ignores a bad weapon, a bad slot or an empty slot. The row's index is recovered by pointer
// subtraction, so the write goes to the mutable array. Each row belongs to a single weapon in the
// table.
void WeaponSetPerShot(int32_t weapon, int32_t slot, int16_t perShot)
{
    if (!ValidWeapon(weapon) || slot < 0 || slot >= AMMO_SPECS_PER_WEAPON) return;
    const AmmoSpec* spec = g_Weapons[weapon]->ammoSpecs[slot];
    if (spec == nullptr) return;
    s_AmmoSpecs[static_cast<size_t>(spec - s_AmmoSpecs.data())].perShot = perShot;
}

// A raised maximum also raises AmmoTypeMaximum for every weapon that shares the row's ammunition
// type.
void WeaponSetAmmoMaximum(int32_t weapon, int32_t slot, int16_t maximum)
{
    if (!ValidWeapon(weapon) || slot < 0 || slot >= AMMO_SPECS_PER_WEAPON) return;
    const AmmoSpec* spec = g_Weapons[weapon]->ammoSpecs[slot];
    if (spec == nullptr) return;
    s_AmmoSpecs[static_cast<size_t>(spec - s_AmmoSpecs.data())].maximum = maximum;
}

// Indexed by ammunition type. Types 24 to 30 reuse icons already used by earlier types.
const int16_t AmmoIconTable[AMMO_TYPE_COUNT] = {200, 201, 202, 203, 204, 205, 206, 207, -1,  208, 209,
                                                210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 0,
                                                220, 221, 205, 202, 208, 210, 212, 213, 215};

// With altAmmo set, the second row is chosen if it has ammunition. Otherwise the first row with
// ammunition is chosen. If none has any, the last row is returned with slot equal to the row
// count, one past its index; ShockCharge maps that back to 0. A weapon with no rows gives a null
// spec.
AmmoChoice WeaponAmmoSpec(const PlayerRecord* player, int32_t weapon)
{
    if (!ValidWeapon(weapon)) return {nullptr, 0};
    const WeaponRecord* w = g_Weapons[weapon];
    const int32_t rows = RowCount(w);
    if (player->altAmmo != 0 && rows >= 2 && player->ammo[w->ammoSpecs[1]->ammoType] > 0) return {w->ammoSpecs[1], 1};
    for (int32_t i = 0; i < rows; ++i) {
        if (player->ammo[w->ammoSpecs[i]->ammoType] > 0) return {w->ammoSpecs[i], i};
    }
    if (rows == 0) return {nullptr, 0};
    return {w->ammoSpecs[rows - 1], rows};
}

// Remote players in a network session always read 1. An owned blade wheel and a weapon with no
// rows read -1, so Empty is false for them.
int32_t WeaponAmmoCount(const PlayerRecord* player, int32_t weapon)
{
    if (g_NetSessionOpen != 0 && PlayerIsRemote(player)) return 1;
    if (weapon == WEAPON_BLADE_WHEEL && player->owned[WEAPON_BLADE_WHEEL] != 0) return -1;
    const AmmoChoice choice = WeaponAmmoSpec(player, weapon);
    return choice.spec != nullptr ? player->ammo[choice.spec->ammoType] : -1;
}

// Takes the largest maximum among all rows of the type, across every weapon or only the owned
// ones. Type 0 gives 20 from both the bow and the volt bow, and type 9 gives 150. An unknown type
// gives 0.
int32_t AmmoTypeMaximum(const PlayerRecord* player, int32_t ammoType, int32_t ownedOnly)
{
    if (!ValidAmmoType(ammoType)) return 0;
    int32_t maximum = 0;
    for (int32_t i = 0; i < WEAPON_COUNT; ++i) {
        if (ownedOnly != 0 && player->owned[i] == 0) continue;
        const WeaponRecord* w = g_Weapons[i];
        for (int32_t r = 0; r < RowCount(w); ++r) {
            if (w->ammoSpecs[r]->ammoType == ammoType) maximum = std::max<int32_t>(maximum, w->ammoSpecs[r]->maximum);
        }
    }
    return maximum;
}

// Uses the maximum over all weapons, owned or not, and returns 0 when already full. A count of 45
// with maximum 50 and amount 10 becomes 50.
int32_t PlayerAddAmmo(PlayerRecord* player, int32_t ammoType, int32_t amount)
{
    if (!ValidAmmoType(ammoType)) return 0;
    const int32_t maximum = AmmoTypeMaximum(player, ammoType, 0);
    if (player->ammo[ammoType] >= maximum) return 0;
    // A silent pass only asks whether the pickup would be taken.
    if (g_PickupSilent != 0) return 1;
    player->ammo[ammoType] = static_cast<int16_t>(std::min(player->ammo[ammoType] + amount, maximum));
    return 1;
}

// Uses only owned weapons, so a type that no owned weapon uses has maximum 0 and cannot be taken.
int32_t PlayerCanTakeAmmo(const PlayerRecord* player, int32_t pickupId)
{
    const PickupEntry* row = PickupAmmoRow(pickupId);
    if (row == nullptr) return 0;
    const int32_t type = row->values[0];
    if (!ValidAmmoType(type)) return 0;
    return player->ammo[type] < AmmoTypeMaximum(player, type, 1) ? 1 : 0;
}

// Raises each owned row's type to that row's maximum and never lowers it. Where rows share a type,
// the largest maximum wins. Returns 1 if any count changed.
int32_t PlayerFillAmmo(PlayerRecord* player)
{
    int32_t changed = 0;
    for (int32_t i = 0; i < WEAPON_COUNT; ++i) {
        if (player->owned[i] == 0) continue;
        const WeaponRecord* w = g_Weapons[i];
        for (int32_t r = 0; r < RowCount(w); ++r) {
            const AmmoSpec* spec = w->ammoSpecs[r];
            if (player->ammo[spec->ammoType] < spec->maximum) {
                player->ammo[spec->ammoType] = spec->maximum;
                changed = 1;
            }
        }
    }
    return changed;
}

// Returns found = 1 and the index of the first row whose projectile matches; otherwise 0 and the
// row count.
AmmoFind WeaponFindAmmoSpec(const PlayerRecord* /*player*/, int32_t weapon, int32_t projectile)
{
    if (!ValidWeapon(weapon)) return {0, 0};
    const WeaponRecord* w = g_Weapons[weapon];
    const int32_t rows = RowCount(w);
    for (int32_t i = 0; i < rows; ++i) {
        if (w->ammoSpecs[i]->projectile == projectile) return {1, i};
    }
    return {0, rows};
}
