// weapons.h -- the weapon table and ammunition, weapon switching with the wheel and the quick
// pages, the scope, aiming and firing, and the first-person weapon actor with its state lists.
#pragma once

#include <cstdint>

#include "player/player.h"

struct ActorAI;
struct ActorRecord;
struct StateTable;

// ---- Weapons and ammunition -----------------------------------------------------------------
inline constexpr int32_t WEAPON_TUSK = 0;
inline constexpr int32_t WEAPON_LONG_KNIFE = 1;
inline constexpr int32_t WEAPON_BOW = 2;
inline constexpr int32_t WEAPON_VOLT_BOW = 3;
inline constexpr int32_t WEAPON_PISTOL = 4;
inline constexpr int32_t WEAPON_SHOTGUN = 8;
inline constexpr int32_t WEAPON_BLADE_WHEEL = 21;
inline constexpr int32_t WEAPON_NUKE = 22;
inline constexpr int32_t WEAPON_FIRST_SPLIT_SCREEN = 24;
inline constexpr int32_t WEAPON_MP_CROSSBOW = 24;
inline constexpr int32_t WEAPON_MP_HARPOON = 32;
inline constexpr int32_t WEAPON_CLAW = 34;
inline constexpr int32_t AMMO_SPECS_PER_WEAPON = 3;

inline constexpr uint32_t WEAPON_ON_LAND = 0x1;
inline constexpr uint32_t WEAPON_UNDER_WATER = 0x2;
inline constexpr uint32_t WEAPON_ANY = 0x4;
inline constexpr uint32_t WEAPON_SPLIT_SCREEN = 0x8;

struct AmmoSpec {
    int16_t ammoType;
    int16_t maximum;
    int16_t projectile;            // particle-effect id of the shot
    int16_t perShot;               // 0 uses none
};

using WeaponActorRoutine = void (*)(ActorRecord* weapon, ActorAI* ai);
using WeaponNodeHook = void (*)(float* boneMatrix, ActorAI* ai, int32_t bone);

struct WeaponRecord {
    const char* name;
    int16_t objectId;
    int16_t icon;                  // -1 none
    int16_t hudItem;               // 0 or -1 none
    int16_t pickupType;            // -1 none
    int16_t alternate;             // -1 none
    int16_t crosshair;
    int16_t lockCrosshair;
    int16_t spare;
    uint32_t flags;
    float fireDelay;               // seconds
    float aimCone;                 // radians, full angle; 0 none
    const AmmoSpec* ammoSpecs[AMMO_SPECS_PER_WEAPON];   // ends at the first null
    float modelOffset[3];
    float drawRect[4];
    const StateTable* stateList;   // installed with the weapon actor's states
    WeaponNodeHook nodeHook;
    WeaponActorRoutine frameRoutine;
};

// Indexed by weapon index. The rows and their ammunition rows are working copies that a network
// game's set-up may edit; WeaponsRestore puts the original values back.
extern WeaponRecord* const g_Weapons[WEAPON_COUNT];
void WeaponsRestore();
// Writes the ammunition used per shot into the working copy of a weapon's row (the shock dart's
// charge); nothing for a slot without a row.
void WeaponSetPerShot(int32_t weapon, int32_t slot, int16_t perShot);
// Writes the maximum of an ammunition row into the working copy (network handicaps).
void WeaponSetAmmoMaximum(int32_t weapon, int32_t slot, int16_t maximum);

// HUD icon by ammunition type (-1 none).
extern const int16_t AmmoIconTable[AMMO_TYPE_COUNT];

// The row a shot would use and its slot. Without any row left with ammunition: the last row and
// the number of rows (so the slot is then no index); a weapon without rows: null and 0.
struct AmmoChoice {
    const AmmoSpec* spec;
    int32_t slot;
};
AmmoChoice WeaponAmmoSpec(const PlayerRecord* player, int32_t weapon);
// The count shown for the weapon: 1 for a remote network player, -1 for the owned blade wheel or
// a weapon without rows.
int32_t WeaponAmmoCount(const PlayerRecord* player, int32_t weapon);
int32_t AmmoTypeMaximum(const PlayerRecord* player, int32_t ammoType, int32_t ownedOnly);
// 1 when taken (count raised up to the maximum); 0 at or above the maximum.
int32_t PlayerAddAmmo(PlayerRecord* player, int32_t ammoType, int32_t amount);
// 0 for an id without an ammunition pickup row.
int32_t PlayerCanTakeAmmo(const PlayerRecord* player, int32_t pickupId);
int32_t PlayerFillAmmo(PlayerRecord* player);
// found 1 with the slot of the first row firing the projectile; else 0 and the rows examined.
struct AmmoFind {
    int32_t found;
    int32_t slot;
};
AmmoFind WeaponFindAmmoSpec(const PlayerRecord* player, int32_t weapon, int32_t projectile);

// ---- Weapon switching, aiming and firing ---------------------------------------------------
// Controller bits the weapon code reads.
inline constexpr uint32_t BUTTON_WEAPON_UP = 0x8000;
inline constexpr uint32_t BUTTON_WEAPON_DOWN = 0x4000;
inline constexpr uint32_t BUTTON_FIRE = 0x2000;
inline constexpr uint32_t BUTTON_SNIPER = 0x0100;
inline constexpr uint32_t BUTTON_JUMP = 0x0010;
inline constexpr uint32_t BUTTON_SECOND_FIRE = 0x0010;
inline constexpr uint32_t BUTTON_FORWARD = 0x0008;
inline constexpr uint32_t BUTTON_BACKWARD = 0x0004;
inline constexpr uint32_t BUTTON_MAP = 0x0020;

inline constexpr int32_t WEAPON_RIDING_GUN = 19;
inline constexpr int32_t WEAPON_FLAME_THROWER = 20;
inline constexpr int32_t WEAPON_FLARE_GUN = 23;
inline constexpr int32_t WEAPON_NO_RIDING = -1;
inline constexpr int32_t WHEEL_DRUM_MIN_ENTRIES = 18;
inline constexpr int32_t WHEEL_DRUM_MAX_ENTRIES = 36;
inline constexpr float WHEEL_OPEN_TICKS = 45.0f;
inline constexpr int32_t SOUND_SLOT_UNUSABLE = 5205;

// Quick-select pages: [page][split-screen][slot], pages first, second, under water; -1 empty.
extern const int16_t g_QuickSelectPages[3][2][8];
// The bow's draw power, set by the weapon actor before a shot; 1.0 between shots.
extern float g_BowDraw;

// The per-frame medium swap, weapon selection, scope and aim of the player's tick.
void PlayerWeaponWaterSwap(PlayerRecord* player);
void PlayerUpdateWheel(PlayerRecord* player);
int32_t PlayerSelectWeaponDirect(WeaponWheel* wheel, PlayerRecord* player, uint32_t environment);
int32_t PlayerCycleWeapon(WeaponWheel* wheel, PlayerRecord* player, uint32_t environment);
void WheelUpdateDrum(WeaponWheel* wheel, PlayerRecord* player);
void WheelUpdateQuick(WeaponWheel* wheel, PlayerRecord* player, uint32_t environment);
// Lays the drum out: the usable weapons (usableCount of them, in order) repeated rings times.
void WheelLayoutDrum(WeaponWheel* wheel, int32_t rings, const int32_t* usable, int32_t usableCount,
                     PlayerRecord* player);
void WheelLayoutQuick(WeaponWheel* wheel, int32_t firstPage, PlayerRecord* player);
int32_t WheelMissingWeapon(const WeaponWheel* wheel, const PlayerRecord* player);
// The drum entry of the current weapon (-1 none); selects it.
int32_t WheelIndexOfCurrent(WeaponWheel* wheel, PlayerRecord* player);
// 0..7 clockwise from up, -1 when the stick lies within 60 of the centre.
int32_t QuickSelectDirection(const WeaponWheel* wheel, const PlayerRecord* player);
void PlayerUpdateScope(PlayerRecord* player);
void HudItemAnimate(HudItemRecord* item, PlayerRecord* player);
void PlayerUpdateAim(PlayerRecord* player);
// The shot's orientation bent toward the best target in the weapon's cone (out, returned);
// target and its aim point when one was found (else null and untouched).
float* PlayerAutoAim(float out[4], PlayerRecord* player, ActorRecord** outTarget, float outPoint[3]);
int32_t PlayerCanLockOn(const PlayerRecord* player, ActorRecord* actor);
void PlayerFireProjectile(PlayerRecord* player, int32_t projectile);

// ---- The first-person weapon actor ------------------------------------------------------------
void WeaponActorInit(ActorRecord* actor, ActorAI* ai);
void WeaponActorSwitch(ActorRecord* actor, ActorAI* ai);
int16_t WeaponNextUsable(PlayerRecord* player);
int32_t WeaponTryFire(ActorRecord* actor, ActorAI* ai);
// The weapon model's matrix in front of the camera (16 floats, row vectors).
void WeaponActorPlace(ActorRecord* actor, float out[16]);
void WeaponActorUpdate(ActorRecord* actor, ActorAI* ai);
void WeaponActorDraw(ActorRecord* actor, ActorAI* ai, void* view);
// The player's weapon actor: enter a state, switch to the pending weapon, install the pending
// weapon's state list.
void WeaponActorEnterState(PlayerRecord* player, int32_t state);
void WeaponActorSwitch(PlayerRecord* player);
void WeaponActorInstallList(PlayerRecord* player);
// The 13 state lists of the weapon actor.
extern const StateTable g_WeaponListBase;
extern const StateTable g_WeaponListBow;
extern const StateTable g_WeaponListTusk;
extern const StateTable g_WeaponListLongKnife;
extern const StateTable g_WeaponListHeatwave;
extern const StateTable g_WeaponListHeatwaveSplit;
extern const StateTable g_WeaponListRidingGun;
extern const StateTable g_WeaponListFlameThrower;
extern const StateTable g_WeaponListNuke;
extern const StateTable g_WeaponListShockDart;
extern const StateTable g_WeaponListScorpion;
// The scorpion launcher's list in network games.
extern const StateTable g_WeaponListScorpionNet;
extern const StateTable g_WeaponListScorpionSplit;
extern const StateTable g_WeaponListFlare;
// The node and frame routines of the weapons that have them.
void HeatwaveNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void HeatwaveSplitNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void HeatwaveFrame(ActorRecord* actor, ActorAI* ai);
void TorpedoNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void TorpedoFrame(ActorRecord* actor, ActorAI* ai);
void FlameThrowerFrame(ActorRecord* actor, ActorAI* ai);
void BladeWheelNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void BladeWheelFrame(ActorRecord* actor, ActorAI* ai);
void NukeNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void NukeFrame(ActorRecord* actor, ActorAI* ai);
void RaptorClawFrame(ActorRecord* actor, ActorAI* ai);

// The class routines of first-person weapon actors (init WeaponActorInit).
extern const ObjectClassOps g_WeaponActorClass;
void WeaponActorFire(ActorRecord* weapon, const float aim[3], int32_t projectile);
