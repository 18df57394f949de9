// playerstateroutines.h -- the enter and update routines the player's state table
// (g_PlayerStates in playerstate.cpp) names row by row. Player-internal: the movement states' routines
// live in playermove.cpp; the death, end and bore states' routines are declared in player/damage.h.
#pragma once

#include "player/damage.h"
#include "player/player.h"

// Observer states: waiting for the fire and weapon buttons to be released, then flying.
void ObserveEnter(PlayerRecord* p, ActorRecord* body);
void ObserveUpdate(PlayerRecord* p, ActorRecord* body);
// Standing and walking.
void StandEnter(PlayerRecord* p, ActorRecord* body);
void StandUpdate(PlayerRecord* p, ActorRecord* body);
void WalkUpdate(PlayerRecord* p, ActorRecord* body);
// A jump rising while the button is held, then the fall.
void JumpEnter(PlayerRecord* p, ActorRecord* body);
void JumpUpdate(PlayerRecord* p, ActorRecord* body);
void FallUpdate(PlayerRecord* p, ActorRecord* body);
// The sideways hop and its landing.
void HopEnter(PlayerRecord* p, ActorRecord* body);
void HopUpdate(PlayerRecord* p, ActorRecord* body);
void HopFallUpdate(PlayerRecord* p, ActorRecord* body);
// Swimming at the surface, under water, and wading.
void SurfaceEnter(PlayerRecord* p, ActorRecord* body);
void SurfaceUpdate(PlayerRecord* p, ActorRecord* body);
void DiveEnter(PlayerRecord* p, ActorRecord* body);
void UnderwaterUpdate(PlayerRecord* p, ActorRecord* body);
void WadeEnter(PlayerRecord* p, ActorRecord* body);
void WadeUpdate(PlayerRecord* p, ActorRecord* body);
// Sliding down a steep slope.
void SlideEnter(PlayerRecord* p, ActorRecord* body);
void SlideUpdate(PlayerRecord* p, ActorRecord* body);
// Launched by a region toward its target.
void LaunchEnter(PlayerRecord* p, ActorRecord* body);
void LaunchUpdate(PlayerRecord* p, ActorRecord* body);
// Riding an object, still or moving.
void RideEnter(PlayerRecord* p, ActorRecord* body);
void RideIdleUpdate(PlayerRecord* p, ActorRecord* body);
void RideMoveUpdate(PlayerRecord* p, ActorRecord* body);
// Playing dead in a network game.
void PlayDeadEnter(PlayerRecord* p, ActorRecord* body);
void PlayDeadUpdate(PlayerRecord* p, ActorRecord* body);

// A death state's enter routine: starts the death with its cut-scene number.
template <int32_t CutScene>
void DeathEnter(PlayerRecord* player, ActorRecord* body)
{
    PlayerStartScriptedAnim(player, body, CutScene);
}
