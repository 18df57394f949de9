// provisional_player.h -- what the player's creation, tick and movement ask of the damage and
// lives code, the weapons and their actor, the HUD, the climbables, the model changes and the
// network session, standing in until those land. Each notes its call (base/standin.h) and does
// the least its callers rely on.
#pragma once

#include <cstdint>

struct ActorAI;
struct ActorRecord;
struct DamageRecord;
struct PlayerRecord;
struct ViewRecord;

// ---- Damage, death and lives ----------------------------------------------------------------
// The body's and the weapon actor's damage routine (noted "PlayerOnDamage", the amount): 0.
int32_t PlayerOnDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage);
// Noted "PlayerOnPartHit".
void PlayerOnPartHit(ActorRecord* object, ActorAI* ai, void* hitter);
// A hit the player takes whatever protects it (noted "PlayerApplyDamage", the amount; the
// death state is kept for the tests in PlayerStandInLastDeathState).
void PlayerApplyDamage(PlayerRecord* player, int32_t amount, uint32_t kind, int32_t deathState);
int32_t PlayerStandInLastDeathState();
// Breath under water (noted "PlayerUpdateBreath").
void PlayerUpdateBreath(PlayerRecord* player);
// Sends the player to a level (noted "PlayerWarpToLevel", the level id); asks the world for the
// level change with the transition kind.
void PlayerWarpToLevel(PlayerRecord* player, int32_t levelId, int32_t kind, int32_t respawn);

// ---- Weapons and the weapon actor --------------------------------------------------------------
// Noted "WeaponActorState" with the state.
void WeaponActorEnterState(PlayerRecord* player, int32_t state);
// Noted "WeaponActorSwitch" and "WeaponActorInstallList".
void WeaponActorSwitch(PlayerRecord* player);
void WeaponActorInstallList(PlayerRecord* player);
// Scope, medium swap, wheel and aim of the tick (noted once a frame each, with the player's slot).
void PlayerUpdateScope(PlayerRecord* player);
void PlayerWeaponWaterSwap(PlayerRecord* player);
void PlayerUpdateWheel(PlayerRecord* player);
void PlayerUpdateAim(PlayerRecord* player);

// ---- HUD and drawing -------------------------------------------------------------------------
// The slide-in script of a HUD panel (none yet: null).
const int32_t* PlayerPanelScript(int32_t panel);
// A player's body drawn by another player's view in split-screen and network games (noted).
void PlayerDrawBodySplit(ActorRecord* object, ActorAI* ai, void* view);
void PlayerDrawBodyNet(ActorRecord* object, ActorAI* ai, void* view);
// The view's four camera words kept with the player on each level reset (zeros).
void ViewCameraWords(const ViewRecord* view, int32_t out[4]);

// ---- Models ----------------------------------------------------------------------------------
// The body model of a character's model index, and of the chosen player of frag tag.
inline constexpr int32_t CHOSEN_BODY_MODEL = 102;
int32_t PlayerCharacterModel(int32_t modelIndex);
// Gives the actor another type keeping its animation word (noted "ActorChangeType", the type;
// the actor's type id is set).
void ActorChangeTypeKeepAnim(ActorRecord* actor, int32_t typeId);

// ---- Network session -------------------------------------------------------------------------
// The arena bouts' state (0) and their forced weapon (-1 none).
int32_t NetArenaState();
int32_t NetArenaForcedWeapon();
// Applies the network push of the player's position updates (noted "ApplyPendingPush").
void ApplyPendingPush(PlayerRecord* player);
