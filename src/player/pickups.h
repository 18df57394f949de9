// pickups.h -- inventory items and the world pickups of health and ammunition, the pickup tables
// and their handlers, and the spent projectiles a player can pick up.
#pragma once

#include <cstdint>

struct ObjectHeader;
struct PlayerRecord;

// ---- Inventory and items --------------------------------------------------------------------
inline constexpr int32_t ITEM_NUKE_PART = 4500;
inline constexpr int32_t ITEM_LEVEL_6_KEY = 4350;
inline constexpr int32_t WORLD_PICKUP_HEALTH = 1;
inline constexpr int32_t WORLD_PICKUP_AMMO = 0;

int32_t IsInventoryItem(const PlayerRecord* player, int32_t id);
void PlayerGiveItem(PlayerRecord* player, int32_t id);
void PlayerUseItem(PlayerRecord* player, int32_t id);
int32_t PlayerItemCount(const PlayerRecord* player, int32_t id);
int32_t PlayerItemCollected(const PlayerRecord* player, int32_t id);
int32_t WorldPickupAvailable(const PlayerRecord* player, int32_t kind, int32_t levelId);
int32_t WorldPickupTake(PlayerRecord* player, int32_t kind, int32_t levelId);
int32_t PlayerHealthBelowFull(const PlayerRecord* player);

// ---- Pickups --------------------------------------------------------------------------------
struct PickupEntry;
using PickupHandler = int32_t (*)(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item);

// One row of the pickup tables: the common head, the kind's values, the handler.
struct PickupEntry {
    const char* text;              // may be empty
    int16_t itemId;
    int16_t sound;                 // 0 none
    int16_t speech;                // 0 none
    int16_t values[3];             // weapons: weapon, ammunition type, amount; ammunition: type,
                                   // amount; health: amount, limit; life force: amount
    PickupHandler handler;
};

inline constexpr uint32_t PICKUP_KIND_WEAPON = 0x200;
inline constexpr uint32_t PICKUP_KIND_AMMO = 0x400;
inline constexpr uint32_t PICKUP_KIND_HEALTH = 0x800;
inline constexpr uint32_t PICKUP_KIND_FLAG = 0x1000;

// Flag bits of an item object (a simple instance or grid object) that the pickups use.
inline constexpr uint16_t ITEM_TAKEN = 0x1;
inline constexpr uint16_t ITEM_NETWORK_OBJECT = 0x8;     // a synchronised network world object

// Non-zero while pickups are handed over without feedback (a deferred network pickup).
extern int32_t g_PickupSilent;

int32_t PickupCanTake(const ObjectHeader* item, const ObjectHeader* taker);
void PickupTouch(PlayerRecord* player, ObjectHeader* item);
int32_t PickupDispatch(PlayerRecord* player, ObjectHeader* item, int32_t id);
const PickupEntry* PickupAmmoRow(int32_t id);
void PickupKindBits(uint32_t* flags, int32_t id);
uint32_t IsWeaponPickupBit(uint32_t word);
uint32_t IsHealthPickupBit(uint32_t word);
// Network amounts and texts of the ammunition rows.
void AmmoPickupsForNetwork();
// The ammunition and weapon rows' original amounts and texts (outside network games).
void AmmoPickupsRestore();
// The amount of ammunition the pickup rows of a weapon give (the rows before the split-screen set).
void WeaponPickupSetAmount(int32_t weapon, int16_t amount);
// The weapon pickup row of an item id (null none).
const PickupEntry* PickupWeaponRow(int32_t id);

// A spent projectile that can be picked up (20 bytes stored: text, particle type, sound, a zero
// word, ammunition type, amount, handler).
struct SpentProjectilePickup;
using SpentPickupHandler = int32_t (*)(PlayerRecord* player, const SpentProjectilePickup* row);
struct SpentProjectilePickup {
    const char* text;
    uint16_t particleType;
    int16_t sound;                 // -1 none
    int32_t zero;
    int16_t ammoType;              // -1 none
    int16_t amount;
    SpentPickupHandler handler;
};
// Hands over the row's ammunition: non-zero when taken; feedback unless pickups are silent.
int32_t PickupSpentProjectile(PlayerRecord* player, const SpentProjectilePickup* row);
