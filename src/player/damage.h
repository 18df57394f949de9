// damage.h -- damage, death and lives of the players: the damage pipeline, the deaths and the
// end states, obituaries, breath, lost lives, restarts and warps.
#pragma once

#include <cstdint>

struct ActorAI;
struct ActorRecord;
struct DamageRecord;
struct NetPlayer;
struct PlayerRecord;
struct ParticleSlot;

// The hit a network game describes before the damage code runs: kind 0 none, 1 direct, 2 splash,
// 4 self or world; the weapon or cause id; the attacker's net player. PlayerApplyDamage takes it.
struct PendingNetHit {
    int32_t kind;
    int32_t id;
    NetPlayer* attacker;
    int32_t valid;
};
extern PendingNetHit g_PendingNetHit;

// The damage routine of both player actors; 1 when the hit reached the pipeline.
int32_t PlayerOnDamage(ActorRecord* actor, ActorAI* ai, DamageRecord* record);
// Applies amount (points x 256); deathState -1 lets the death choose, 29 nothing prevents.
void PlayerApplyDamage(PlayerRecord* player, ActorRecord* actor, int32_t amount, uint32_t kinds, int32_t deathState);
void PlayerDie(PlayerRecord* player, ActorRecord* actor, uint32_t kinds, int32_t deathState);
// The death state a death of these hit kinds takes in the player's present state.
int32_t PlayerDeathStateFor(const PlayerRecord* player, uint32_t kinds);
void PlayerObituary(PlayerRecord* victim, PlayerRecord* killer, const DamageRecord* record);
void PlayerUpdateBreath(PlayerRecord* player, ActorRecord* body);
// The part-hit routine of both player actors (the hitter is the projectile).
void PlayerOnPartHit(ActorRecord* actor, ActorAI* ai, void* hitter);
void PlayerPartHitReaction(PlayerRecord* player, ActorAI* ai, const uint8_t* part, ParticleSlot* projectile);
void PlayerLoseLife(PlayerRecord* player);
void PlayerRestart(PlayerRecord* player);
void PlayerRespawnAfterDeath(PlayerRecord* player, int32_t character);
// Sends the player to a level, redirecting hubs and arenas by progress; split-screen players go
// to the destination farthest from the others on the loaded level.
void PlayerWarpToLevel(PlayerRecord* player, int32_t levelId, int32_t kind, int32_t respawn);
// The level a warp to levelId leads to (the hub and arena redirection; sets the hub flags).
int32_t PlayerWarpRedirect(PlayerRecord* player, int32_t levelId, int32_t respawn);
// State routines of death, the end states and the bore.
void PlayerStartScriptedAnim(PlayerRecord* player, ActorRecord* body, int32_t cutScene);
void DeathStateUpdate(PlayerRecord* player, ActorRecord* body);
void DeathCinemaEnter(PlayerRecord* player, ActorRecord* body);
void DeathCinemaEnded();
void DeathCinema80Ended();
void OutOfLivesEnter(PlayerRecord* player, ActorRecord* body);
void OutOfLivesUpdate(PlayerRecord* player, ActorRecord* body);
void StatsPageEnter(PlayerRecord* player, ActorRecord* body);
void FinalScoreEnter(PlayerRecord* player, ActorRecord* body);
void GameOverEnter(PlayerRecord* player, ActorRecord* body);
void GameOverUpdate(PlayerRecord* player, ActorRecord* body);
void BoredEnter(PlayerRecord* player, ActorRecord* body);
void BoredUpdate(PlayerRecord* player, ActorRecord* body);
