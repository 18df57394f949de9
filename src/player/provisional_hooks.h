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

