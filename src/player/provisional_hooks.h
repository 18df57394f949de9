// provisional_hooks.h -- what the players' pickups, weapons and loop sounds ask of the sound
// engine, the level events, the level transitions and the network session, standing in until
// those land. Each notes its call (base/standin.h) and does the least its callers rely on.
#pragma once

#include <cstdint>

struct CollisionRegion;
struct ObjectHeader;
struct PlayerRecord;
struct SoundLoopRecord;

// ---- Sound ------------------------------------------------------------------------------------
// Plays an effect at a point (noted "SoundPlayAt", effect).
void PlayerSoundAt(int32_t effect, const float position[3]);
// Starts an effect looping at a position it follows (noted "SoundLoopStart", effect): a loop
// record, or null when none is free.
SoundLoopRecord* PlayerLoopStart(int32_t effect, const float* position);
// Stops a loop (noted "SoundLoopStop"); null is harmless.
void PlayerLoopStop(SoundLoopRecord* loop);
// The effect of a running loop record, -1 for one that is not running (tests).
int32_t PlayerLoopEffect(const SoundLoopRecord* loop);

// ---- Level ------------------------------------------------------------------------------------
// Fires the level events of a region with trigger bits (noted "FireRegionEvents", bits).
void PlayerFireRegionEvents(CollisionRegion* region, int32_t bits, ObjectHeader* source);
// Non-zero while a level change is pending; the stand-in answers what was last set.
int32_t LevelChangePending();
void LevelChangePendingStandInSet(int32_t pending);

// ---- Network session --------------------------------------------------------------------------
// The player is a remote network player (no remote players yet: 0).
int32_t PlayerIsRemote(const PlayerRecord* player);
// A live remote player is close: the pickup is deferred (noted "NetPickupDefer"; answers 0).
int32_t NetPickupDefer(PlayerRecord* player, ObjectHeader* item);
// Drops the newest deferred pickup (noted "NetPickupDropNewest").
void NetPickupDropNewest();
// A network world object may be taken (noted "NetWorldObjectAvailable"; answers 1).
int32_t NetWorldObjectAvailable(const ObjectHeader* item);
// A taken network world object: reported, marked and freed (noted "NetWorldObjectTaken").
void NetWorldObjectTaken(ObjectHeader* item);
// The weapons-remain switch of the network game (0).
int32_t NetWeaponsRemain();
// Capture the flag: the player's own flag lies at its base (0); returns it to its base with the
// bonus (noted "CtfReturnOwnFlag"); takes the other team's flag: carrying flag and bonus (noted
// "CtfTakeFlag", the flag's type); marks a flag taken in a silent pass available again (noted "CtfFlagAvailable").
int32_t CtfFlagAtBase(const PlayerRecord* player, const ObjectHeader* flag);
void CtfReturnOwnFlag(PlayerRecord* player, ObjectHeader* flag);
void CtfTakeFlag(PlayerRecord* player, ObjectHeader* flag, int32_t flagType);
void CtfFlagAvailable(ObjectHeader* flag);
