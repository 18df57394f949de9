// world.h -- the world: what the rest of the game uses.
// The world state, the persistent bits, the collision mesh, the objects, level loading, the world
// tick with its frame lists, the event table, level events and level transitions; the cut-scene
// player and the automap have headers of their own (cinema.h, automap.h).
#pragma once

#include <cstdint>

#include "world/animation.h"
#include "world/automap.h"
#include "world/cinema.h"
#include "world/collision.h"
#include "world/drawing.h"
#include "world/movement.h"
#include "world/objects.h"
#include "world/persist.h"
#include "world/worldstate.h"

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
// Asks for a level change: id >= 0 a warp key, ~slot a level slot without warp, 999 the ending;
// kind a row of the fade table (others 0). Kind 2 plays the warp sound unless the id is 999.
void RequestLevelChange(WorldState* world, int32_t id, int32_t kind);
// Non-zero while a level change is under way (the transition state is not idle).
int32_t LevelChangePending(const WorldState* world);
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
// The path header's end mode: 0 ping-pong, 1 loop, others stop at the end (0 for no path).
int32_t LevelPathEndMode(const WorldState* world, int32_t path);
const LevelPathPoint* LevelPathPointAt(const WorldState* world, int32_t path, int32_t i);
// Index of the nearest point (squared 3-D distance, first of equals), -1 for none.
int32_t NearestLevelPathPoint(const WorldState* world, int32_t path, const float position[3]);

// ---- Static lighting ------------------------------------------------------------------------
void ComputeStaticLightSet(const LightVolume* lights, int32_t count, const float point[3], StaticLightSet* out);
// The lights whose box holds the point in the first frame section whose cell holds it (at most max).
int32_t LightsAtPoint(const WorldState* world, const float point[3], const LightVolume** out, int32_t max);
void SampleStaticLights(const WorldState* world, const float point[3], StaticLightSet* out);

// ---- World tick, frame lists and draw passes ------------------------------------------------
struct ViewRecord;

// The frame's update of the loaded level: lighting key, transition, frame lists, the views'
// drawing, the particles, the objects' ticks, the sky, the timed events and the fade.
void WorldTick(WorldState* world);
// Ticks the frame's ticked list: platforms first, then the players (gameplay), then the rest.
void WorldTickObjects(WorldState* world);
// The lighting key: the brightness setting, 0x100 and 0x200 for the two lighting cheats.
uint32_t WorldLightingKey();
// Starts an object's frame and enters it in the frame lists whose condition it meets; an entry
// past a list's capacity is dropped.
void FrameRegisterObject(WorldState* world, ObjectHeader* object);
void CollectLevelActors(WorldState* world);
// The grid sections near the views (at most 128), requested without waiting; their lights
// become the level's light volumes until ReleaseGridSections.
void CollectGridSections(WorldState* world);
// A grid section stays cached between frames but is never locked: its objects point into the
// level's regions and attributes, so the next level load must be able to evict it.
inline constexpr uint32_t GRID_SECTION_FLAGS = CACHE_NEVER_MOVED;
void ReleaseGridSections(WorldState* world);
void CollectVisibleStatics(WorldState* world);
void CollectVisibleSimpleInstances(SimpleInstancePool* pool, WorldState* world);
// The event statics' static events: all of them on a tick frame, else only event 8.
void StepEventStatics(WorldState* world);
// The level transition's fade (state 1 or 2) over the whole screen in its kind's colour.
void WorldDrawFade(const WorldState* world);
// The draw passes each view runs when it draws.
void WorldDrawStaticScenery(WorldState* world, ViewRecord* view);
void WorldDrawActors(WorldState* world, ViewRecord* view);
void WorldDrawParticles(WorldState* world, ViewRecord* view);
void WorldDrawSortedObjects(WorldState* world, ViewRecord* view);
// The sort key of a sorted object seen from an eye: the squared distance of 2 x its position (a
// static object's box centre x 2) to 2 x the eye.
float SortedDrawKey(const ObjectHeader* object, const float eye[3]);
// Nearest by squared 3-D distance (ties keep the earlier entry); null when none.
ActorRecord* NearestIdleThrowable(WorldState* world, const ObjectHeader* object);
ObjectHeader* NearestType1615(WorldState* world, const ObjectHeader* object);
ObjectHeader* NearestIdleType1613(WorldState* world, const ObjectHeader* object);
// The devices, destructibles and switches of the proximity list that a move enters or leaves.
void ActorProximityTriggers(WorldState* world, ActorRecord* mover, const float oldPosition[3],
                            const float newPosition[3]);
// A blast at a point: destructibles and certain creatures destroyed, others roused, the player hurt.
void SplashDamage(WorldState* world, const float point[3]);

// ---- Event table ----------------------------------------------------------------------------
inline constexpr int32_t EVENT_TABLE_SIZE = 33;
inline constexpr uint32_t EVENT_ENDS_PARTICLE = 0x1;
inline constexpr uint32_t EVENT_BROADCAST = 0x2;
inline constexpr uint32_t EVENT_DAMAGE = 0x4;
inline constexpr uint32_t EVENT_ALL_ACTORS = 0x8;
inline constexpr uint32_t EVENT_WHILE_LOADING = 0x10;

using EventRoutine = int32_t (*)(ObjectHeader* receiver, ObjectHeader* source, int32_t n, const float point[3],
                                 int32_t a1, int32_t a2);
struct EventRow {
    EventRoutine routine;
    uint32_t flags;
};
extern const EventRow g_EventTable[EVENT_TABLE_SIZE];

// Delivers event n from a sender (its receiver, or every object but the sender when the row
// broadcasts). Returns the world stage when the event is not delivered, else 0.
int32_t EventDispatch(ObjectHeader* sender, ObjectHeader* source, int32_t n, int32_t ignored, const float point[3],
                      int32_t a1, int32_t a2);
// Calls row n's routine, ignoring its flags: its result, or 0.
int32_t EventCall(ObjectHeader* receiver, ObjectHeader* source, int32_t n, const float point[3], int32_t a1,
                  int32_t a2);
// Whether a source may hurt a victim.
int32_t CanDamage(const ObjectHeader* victim, const ObjectHeader* source);
// How a damage event's row hurts: whether the damage falls off over the distance from the point,
// whether the victim turns halfway toward the source, and the hit's kind (HIT_*).
struct AreaDamageStyle {
    bool falloff = false;
    bool turn = false;
    uint32_t kind = 0;
};
// The damage events' worker: the event's own arguments (a1: the damage amount in its high half,
// the radius in 25ths of a unit in its low half; a2: the knock-back) and the row's style.
void AreaDamage(ObjectHeader* victim, ObjectHeader* source, int32_t n, const float point[3], int32_t a1, int32_t a2,
                AreaDamageStyle style);
// A 20-byte effect point of a model part.
struct AttachedEffectPoint {
    float position[3];
    uint32_t mask;
    uint16_t part;
    uint16_t pad;
};
static_assert(sizeof(AttachedEffectPoint) == 20, "stored record");
// partKinds: the kind byte of each part (null: 0). Spawns or dispatches what the actor's
// attached-effect bits switch on for each point.
void EmitAttachedEffects(const AttachedEffectPoint* points, int32_t count, const float* partMatrices,
                         ActorRecord* actor, const uint8_t* partKinds);
// The network hit amount a received hit note fixes (-1 unset).
extern int32_t g_FixedDamage;

// ---- Level events ---------------------------------------------------------------------------
inline constexpr int32_t LEVEL_MESSAGE_ROWS = 89;
// Row n of the edition's level texts: its text and its speech line (0 none); "" and 0 for a row
// outside the table.
const char* LevelMessageText(int32_t row);
int32_t LevelMessageSpeech(int32_t row);
inline constexpr int32_t LEVEL_EVENT_KINDS = 13;
inline constexpr int32_t LEVEL_EVENT_VARIANTS = 11;   // 1..10; 0 unused

using LevelEventReaction = void (*)(ActorRecord* target, ActorAI* ai, LevelEvent* event);
using LevelEventOtherReaction = void (*)(LevelEvent* event);
struct LevelEventReactionPair {
    LevelEventReaction current;
    LevelEventOtherReaction other;
};
// By object class: null, or pairs by variant (pair 0 unused).
extern const LevelEventReactionPair* const g_LevelEventReactions[LEVEL_EVENT_KINDS];

void FireInstanceEvents(ActorRecord* actor, uint32_t bits, ObjectHeader* source);
void FireRegionEvents(CollisionRegion* region, uint32_t bits, ObjectHeader* source);
void FireMatchingEvents(LevelEvent* events, int32_t count, uint32_t required, uint32_t lowBits,
                        uint32_t conditionBits, uint32_t conditionMask, ObjectHeader* source);
void FireLevelEventNow(LevelEvent* event);
void FinishLevelEvent(LevelEvent* event);
void DispatchLevelEvent(WorldState* world, LevelEvent* event);
void StartTimedEvent(LevelEvent* event);
// All 48 slots free (each level load, before its links).
void TimedEventsInit(WorldState* world);
int32_t LinkGroupAllTriggered(int32_t group);
void FireLinkGroup(int32_t group);
void FinishLinkGroup(int32_t group);
// Counts the timed events down by the frame's ticks; a due one leaves its slot, then runs.
void AdvanceTimedEvents(WorldState* world);
// Tests may watch every level event dispatched (null: none).
using LevelEventWatcher = void (*)(WorldState* world, LevelEvent* event);
void LevelEventWatch(LevelEventWatcher watcher);

// ---- Level transitions -----------------------------------------------------------------------
struct FadeRow {
    float time;                       // ticks; 0 draws no fade
    uint8_t red, green, blue;
};
inline constexpr int32_t FADE_KINDS = 4;
extern const FadeRow g_FadeTable[FADE_KINDS];
inline constexpr int32_t LEVEL_ENDING_ID = 999;
inline constexpr int32_t ENDING_CINEMA = 400;
inline constexpr int32_t WARP_SOUND = 3040;
// From the start of each WorldTick: fades out, loads, restores the kept player, fades in.
void LevelTransitionTick(WorldState* world);

// ---- Set-up the frame loop calls once -----------------------------------------------------
void CollisionInitClasses();


// ---- Poses, facings, static events and the actor log ---------------------------------------
// Poses an actor from its model's info record (synchronous); nothing when it is missing.
void ActorPoseFromModel(ActorRecord* actor);
// The actor's facing as a quaternion (yaw + pi about y, then its ground orientation; a player's
// body or weapon with a view faces as the view), and a vector turned by it.
void ActorFacingQuat(float out[4], const ActorRecord* actor);
void ActorRotateVector(float out[3], const ActorRecord* actor, const float v[3]);
// Fires the static events of a static object's type: all, or only event 8.
void StaticObjectEvents(StaticObject* object, int32_t all);
