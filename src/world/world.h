// world.h -- the world: what the rest of the game uses.
// The world state, the persistent bits, the collision mesh, the objects and level loading are
// built; the world tick, the automap and the cut-scene player below stand in until they land.
#pragma once

#include <cstdint>

#include "world/collision.h"
#include "world/movement.h"
#include "world/objects.h"
#include "world/persist.h"
#include "world/worldstate.h"

struct AutomapState;

// Non-zero while a cut-scene plays. Provisional: answers what CinemaSetPlaying last set (0).
int32_t CinemaIsPlaying();
void CinemaSetPlaying(int32_t playing);

// ---- Words of the world the game reads ----------------------------------------------------
extern int32_t& g_ArenaLevel;         // the special-level flag of the loaded level
extern int32_t& g_CurrentLevelId;     // the warp key of the level being played

// ---- Loading ------------------------------------------------------------------------------
// Reads the run-long tables of the image (cartridge index at byte 0), then loads level 0.
void LoadGameData(WorldState* world, const uint8_t* imageBase);
// Replaces the current level by a level slot (a slot past the count loads the last one and drops
// the warp). True when the level runs (stage 4); false, with no level (stage 0, slot -1), when
// its tables are bad or cannot be read (reported).
bool LoadLevel(WorldState* world, int32_t levelSlot, int32_t useWarp);

// Post-load routines of the level's tables (decompressor thread; context: the WorldState). A
// bad table is refused ("Level %d: %s") and its request yields null.
void LinksFixup(void* context, CacheRequestRecord* request);
void ParticleEffectsFixup(void* context, CacheRequestRecord* request);
void CollisionFixup(void* context, CacheRequestRecord* request);
// Turns the stored plane table into a record table {40, count} of rows; the game thread makes
// the actors.
void AnimatedInstancesFixup(void* context, CacheRequestRecord* request);
// A loaded grid section: an offset table of three record tables {static objects, grid objects,
// light volumes}.
void GridSectionFixup(void* context, CacheRequestRecord* request);
uint64_t GridSectionOutputSize(const int32_t counts[4]);
// The level paths as {int32 path count, int32 offset of the points, int32 first point of each
// path and one past the last} and LevelPathPoints.
void LevelPathsFixup(void* context, CacheRequestRecord* request);
// The attribute records' own edit (platforms of the standard size lose bit 0 of word +20), and
// a copy of the records for the network adjustments.
void IntelligenceFixup(WorldState* world);
// In a network game: the attribute records again from the copy, with the network changes
// (made once per call, so they never compound); outside one, the copy as read.
void IntelligenceNetworkAdjust(WorldState* world);

// Matrices of a level's pool: 3200 for the special levels but 7601 (1200), else 1600, plus 1024
// in split-screen play.
int32_t MatrixCountForLevel(int32_t levelId, int32_t splitScreen);
int32_t IsSpecialLevelId(int32_t id);

// ---- Level transitions, warp destinations, paths -------------------------------------------
void RequestLevelChange(WorldState* world, int32_t id, int32_t kind);
// Up to n 20-byte destination records of (level slot, key) in random order (-1 any), read from
// the image's "warp dests"; the count.
int32_t PickWarpDests(WorldState* world, int32_t levelSlot, int32_t key, void* out, int32_t n);
// The key of the level's destination nearest to a point with its record; found says whether
// there was one (the first record is a destination like any other).
int32_t NearestWarpDest(WorldState* world, const float position[3], int32_t levelSlot, void* out, int32_t* found);
// Copies the smaller of the "level name" entry and size bytes (no terminator added).
void GetLevelName(WorldState* world, int32_t slot, char* buffer, int32_t size);
int32_t LevelWorldNumber(int32_t id);

struct LevelPathPoint {
    float position[3];
    CollisionRegion* region;          // null for none
    float angle;                      // -pi..pi
    int32_t word5;
    int32_t word6;
};
int32_t LevelPathCount(const WorldState* world);
int32_t LevelPathPointCount(const WorldState* world, int32_t path);
const LevelPathPoint* LevelPathPointAt(const WorldState* world, int32_t path, int32_t i);
// Index of the nearest point (squared 3-D distance, first of equals), -1 for none.
int32_t NearestLevelPathPoint(const WorldState* world, int32_t path, const float position[3]);

// ---- Static lighting ------------------------------------------------------------------------
void ComputeStaticLightSet(const LightVolume* lights, int32_t count, const float point[3], StaticLightSet* out);
// The lights whose box holds the point in the first frame section whose cell holds it (at most max).
int32_t LightsAtPoint(const WorldState* world, const float point[3], const LightVolume** out, int32_t max);
void SampleStaticLights(const WorldState* world, const float point[3], StaticLightSet* out);

// ---- Provisional entry points of the frame loop -----------------------------------------
void WorldTick(WorldState* world);
// The menu models' actor: until the menus start it with ActorInit and ActorStart and the actor
// draw lands, these note the call (the type when it starts) and draw nothing.
void MenuModelActorStart(void* actor, int32_t typeId, const void* attributes, float yaw);
void MenuModelActorDraw(void* actor);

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

void CinemaStartOnce(int32_t key);
void CinemaEnable();
void CinemaDisable();
int32_t CinemaEnabled();

// Stand-in controls for tests.
void CinemaStandInSetIdle(int32_t idle);
void CinemaStandInSetCamera(int32_t active, int32_t key);
void CinemaStandInSetHeld(int32_t held);
void CinemaStandInReset();

// ---- Events, animation and drawing (provisional) --------------------------------
// Stand-ins for the level events, the animation runtime and actor drawing until they land;
// each does the least its callers rely on.
// The top of a shaped platform at (x, z): its own y.
float SolidTopHeightAt(const ObjectHeader* platform, float x, float z);
// Animates (nothing yet), drops root motion and poses: the per-frame motion step of an actor.
// (Declared with the objects: ActorUpdateMotion.)
// Poses an actor from its model's info record (synchronous); nothing when it is missing.
void ActorPoseFromModel(ActorRecord* actor);
void ActorDrawPartBatched(ActorRecord* object, ActorAI* ai, void* view);
void ActorDrawLitParts(ActorRecord* object, ActorAI* ai, void* view);
int32_t ActorModelMaterial(const ActorRecord* actor);
// Dispatches an event of the object's type: noted ("EventDispatch", event id); returns the
// world's load stage.
int32_t EventDispatch(ObjectHeader* object, ObjectHeader* source, int32_t eventId, int32_t bone, const float point[3],
                      int32_t parameter1, int32_t parameter2);
// Runs a level event: noted ("DispatchLevelEvent", the world's stage). Tests may watch it.
void DispatchLevelEvent(WorldState* world, LevelEvent* event);
using LevelEventWatcher = void (*)(WorldState* world, LevelEvent* event);
void DispatchLevelEventStandInWatch(LevelEventWatcher watcher);
