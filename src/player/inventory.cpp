// inventory.cpp -- the player's inventory items (held and collected counts), the nuke parts and
// each world's one full-health and one full-ammunition pickup.
#include "base/cheatbits.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/weapons.h"

#include <algorithm>

#include "game/gamestate.h"
#include "world/world.h"

namespace {

// Each item's byte holds two 4-bit counts, held in the low half and collected in the high half, so
// each stops at 15.
constexpr int32_t NIBBLE_MAX = 15;
constexpr int32_t NUKE_CHARGES_PER_PART = 2;
// Protective items are never used up.
constexpr int32_t FIRST_KEPT_ITEM = 4380;
constexpr int32_t LAST_KEPT_ITEM = 4384;

// Under this cheat every item counts as held and collected once, and giving or using an item does
// nothing.
bool AllSpecialObjects()
{
    return (g_GameState.settings.activeCheats & CHEAT_ALL_SPECIAL_OBJECTS) != 0;
}

bool InItemRange(int32_t id)
{
    return id >= ITEM_FIRST && id < ITEM_FIRST + ITEM_COUNT;
}

// The world 1..6 of a level id, or 0 for a level in none.
int32_t WorldOf(int32_t levelId)
{
    const int32_t w = LevelWorldNumber(levelId);
    return w >= 1 && w <= WORLD_COUNT ? w : 0;
}

void GiveNukePart(PlayerRecord* player)
{
    const int32_t world = WorldOf(g_CurrentLevelId);
    // The per-world count stops at 255. A part outside any world is not counted per world, but it
    // still goes to the held check.
    if (world != 0 && player->nukeParts[world - 1] < 255) player->nukeParts[world - 1] += 1;
    // Held nuke parts must reach 6. Every part given from then on owns the nuke, adds two charges
    // up to the ammo type's maximum and makes the nuke the pending weapon.
    if (PlayerItemCount(player, ITEM_NUKE_PART) < 6) return;
    player->owned[WEAPON_NUKE] = 1;
    const int32_t type = g_Weapons[WEAPON_NUKE]->ammoSpecs[0]->ammoType;
    const int32_t maximum = AmmoTypeMaximum(player, type, 0);
    if (player->ammo[type] < maximum)
        player->ammo[type] = static_cast<int16_t>(std::min(player->ammo[type] + NUKE_CHARGES_PER_PART, maximum));
    player->pendingWeapon = WEAPON_NUKE;
}

} // namespace

int32_t IsInventoryItem(const PlayerRecord* /*player*/, int32_t id)
{
    // Under the cheat nothing counts as an inventory item.
    return InItemRange(id) && !AllSpecialObjects() ? 1 : 0;
}

void PlayerGiveItem(PlayerRecord* player, int32_t id)
{
    if (AllSpecialObjects() || !InItemRange(id)) return;
    uint8_t& byte = player->items[id - ITEM_FIRST];
    // For example, byte 0x23 (collected 2, held 3) becomes 0x34.
    const int32_t held = std::min(NIBBLE_MAX, (byte & 0x0F) + 1);
    const int32_t collected = std::min(NIBBLE_MAX, (byte >> 4) + 1);
    byte = static_cast<uint8_t>(collected << 4 | held);
    if (id == ITEM_NUKE_PART) GiveNukePart(player);
}

void PlayerUseItem(PlayerRecord* player, int32_t id)
{
    if (AllSpecialObjects() || !InItemRange(id)) return;
    if (id >= FIRST_KEPT_ITEM && id <= LAST_KEPT_ITEM) return;
    uint8_t& byte = player->items[id - ITEM_FIRST];
    // Since the held half is at least 1 here, subtracting 1 from the byte never borrows from the
    // collected count.
    if ((byte & 0x0F) != 0) byte = static_cast<uint8_t>(byte - 1);
}

int32_t PlayerItemCount(const PlayerRecord* player, int32_t id)
{
    if (AllSpecialObjects()) return 1;
    return InItemRange(id) ? player->items[id - ITEM_FIRST] & 0x0F : 0;
}

int32_t PlayerItemCollected(const PlayerRecord* player, int32_t id)
{
    if (AllSpecialObjects()) return 1;
    return InItemRange(id) ? player->items[id - ITEM_FIRST] >> 4 : 0;
}

int32_t WorldPickupAvailable(const PlayerRecord* player, int32_t kind, int32_t levelId)
{
    const int32_t world = WorldOf(levelId);
    if (world == 0) return 0;
    // Any kind other than health reads the ammunition flags.
    const int32_t* used = kind == WORLD_PICKUP_HEALTH ? player->healthRefillTaken : player->ammoRefillTaken;
    return used[world - 1] == 0 ? 1 : 0;
}

// Take never reads the taken flags. It sets the world's flag only when the refill changed
// something, and an unknown kind or a level outside any world gives 0.
int32_t WorldPickupTake(PlayerRecord* player, int32_t kind, int32_t levelId)
{
    const int32_t world = WorldOf(levelId);
    if (world == 0) return 0;
    if (kind == WORLD_PICKUP_HEALTH) {
        if (player->health >= HEALTH_FULL) return 0;
        player->health = HEALTH_FULL;
        player->healthRefillTaken[world - 1] = 1;
        return 1;
    }
    if (kind == WORLD_PICKUP_AMMO) {
        if (PlayerFillAmmo(player) == 0) return 0;
        player->ammoRefillTaken[world - 1] = 1;
        return 1;
    }
    return 0;
}

int32_t PlayerHealthBelowFull(const PlayerRecord* player)
{
    return player->health < HEALTH_FULL ? 1 : 0;
}

int32_t PlayerHoldsItem(const PlayerRecord* player, int32_t item)
{
    // A null player gives 0.
    return player != nullptr && PlayerItemCount(player, item) > 0 ? 1 : 0;
}
