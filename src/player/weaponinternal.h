// weaponinternal.h -- small helpers shared by the weapon selection, aiming and the weapon actor.
#pragma once

#include <cstdint>

#include "base/gamewords.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "multiplayer/multiplayer.h"
#include "actors/actors.h"
#include "player/player.h"
#include "player/weapons.h"
#include "audio/audio.h"

namespace weapon {

inline bool Network() { return g_NetSessionOpen != 0; }
inline bool ArenaGame() { return g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA; }
inline bool Remote(const PlayerRecord* p) { return Network() && PlayerIsRemote(p) != 0; }
inline bool ValidWeapon(int32_t w) { return w >= 0 && w < WEAPON_COUNT; }
inline PlayerRecord* OwnerOf(ActorAI* ai) { return static_cast<PlayerRecord*>(ai->Owner); }
inline bool Held(const PlayerRecord* p, uint32_t bits) { return (p->input.held & bits) != 0; }
inline bool FireHeld(const PlayerRecord* p) { return Held(p, BUTTON_FIRE); }
// The weapon flag that lets a weapon work in the body's medium: 2 under water, 1 elsewhere.
inline uint32_t MediumFlag(uint32_t environment) { return (environment & AI_IN_LIQUID) ? WEAPON_UNDER_WATER : WEAPON_ON_LAND; }
inline uint32_t BodyEnvironment(const PlayerRecord* p) { return p->body.ai.Flags; }
inline uint32_t WeaponActorEnvironment(const PlayerRecord* p) { return p->weaponActor.ai.Flags | p->body.ai.Flags; }
inline bool UsableIn(int32_t w, uint32_t environment)
{
    return ValidWeapon(w) && (g_Weapons[w]->flags & MediumFlag(environment)) != 0;
}
// The weapon's first-person model is among the level's object types.
bool ModelLoaded(int32_t w);
// Weapon-wheel usability: a remote player, the owned blade wheel, a weapon without ammunition
// rows, or one whose row has a count above 0.
bool WheelUsable(const PlayerRecord* p, int32_t w);
// The chosen player of frag tag.
bool IsChosen(const PlayerRecord* p);
// The weapon's shown count is 0.
inline bool Empty(const PlayerRecord* p, int32_t w) { return WeaponAmmoCount(p, w) == 0; }
void CountDown(float* value, float ticks);
// The weapon actor's rest from the player's state row (1 lowered, 2 idle, 3 moving).
int32_t Rest(const PlayerRecord* p);
// The state's animation has finished a pass.
inline bool AnimFinished(const ActorAI* ai) { return ai->LoopCount > 0; }
// Enters the state, re-entering it when the actor already is in it.
void EnterAgain(ActorRecord* actor, ActorAI* ai, int32_t state);
// WeaponTryFire's refusals without entering a state: true when firing is allowed.
bool FireAllowed(ActorRecord* actor, ActorAI* ai);
// The base rows' routines.
void RaiseEnter(ActorRecord* actor, ActorAI* ai);
void WeaponRaised(ActorRecord* actor, ActorAI* ai);
void LowerEnter(ActorRecord* actor, ActorAI* ai);
void WeaponLowered(ActorRecord* actor, ActorAI* ai);
void WeaponIdle(ActorRecord* actor, ActorAI* ai);
void FireEnter(ActorRecord* actor, ActorAI* ai);
void WeaponFireUpdate(ActorRecord* actor, ActorAI* ai);
// The pad rumble of a weapon (0..1).
void WeaponRumble(PlayerRecord* p, float level);

} // namespace weapon
