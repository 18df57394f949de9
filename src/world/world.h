// world.h -- the world: what the rest of the game uses.
// The world state, the persistent bits and the collision mesh are built; the entry points of
// the frame loop and the game modes below stand in until level loading, the automap and the
// cut-scene player land.
#pragma once

#include <cstdint>

#include "world/collision.h"
#include "world/persist.h"
#include "world/worldstate.h"

struct AutomapState;

// Non-zero while a cut-scene plays. Provisional: answers what CinemaSetPlaying last set (0).
int32_t CinemaIsPlaying();
void CinemaSetPlaying(int32_t playing);

// ---- Provisional entry points of the frame loop and the game modes ----------------------
extern int32_t g_LevelProgressWords[2];

void LoadGameData(WorldState* world, const uint8_t* imageBase);
void LoadLevel(WorldState* world, int32_t levelSlot, int32_t useWarp);
void RequestLevelChange(WorldState* world, int32_t id, int32_t kind);
// Up to n warp destinations of (level slot, key); -1 matches any. Provisional: at most one, and
// only for the level that WarpStandInSetLevel named.
int32_t PickWarpDests(WorldState* world, int32_t levelSlot, int32_t key, void* out, int32_t n);
void WorldTick(WorldState* world);
void CollisionInitClasses();

void AutomapInitBuffers(AutomapState* state);
void AutomapUpdate(AutomapState* state);
int32_t AutomapIsVisible(AutomapState* state);
void AutomapDraw(AutomapState* state);

void CinemaReset();
int32_t CinemaStart(int32_t key);
void CinemaAbort();
void CinemaTick();
int32_t CinemaIsIdle();
int32_t CinemaCameraActive();
int32_t CinemaCurrentKey();
void CinemaHoldAtEnd();
int32_t CinemaIsHeld();

// Stand-in controls for tests.
void CinemaStandInSetIdle(int32_t idle);
void CinemaStandInSetCamera(int32_t active, int32_t key);
void CinemaStandInSetHeld(int32_t held);
void CinemaStandInReset();
void WarpStandInSetLevel(int32_t level);
