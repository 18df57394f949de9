// objects.h -- the world's objects: the common object head, the attribute records, actors and
// their pool, simple instances and grid objects with their pool, static objects, the matrix
// pool, and the questions every part of the game asks of an object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "actors/actors.h"
#include "base/lists.h"
#include "data/cache.h"
#include "render/lights.h"   // StaticLightSet

struct CollisionRegion;
struct MovementClass;
struct RegionInfo;
struct WorldState;
struct ViewRecord;

// ---- Attribute records --------------------------------------------------------------------
// One "intelligence" record (stored 156 bytes; shorter stored records are zero-filled).
struct TypeAttributes {
    int32_t objectClass;     // 0 static .. 12; see the object classes
    uint32_t flags;          // 0x4 aligns to the ground; 0x38 difficulties; 0x200 see the persistent bits
    int32_t word8;
    int16_t typeWord;        // +12: sub-kind compared by FindTypeAttributes and FindActors
    uint8_t byte14;
    uint8_t byte15;
    uint8_t byte16;
    uint8_t byte17;
    uint8_t team;            // +18: 255 none
    uint8_t byte19;
    uint8_t params[136];     // +20: class parameters
};
static_assert(sizeof(TypeAttributes) == 156, "stored record");
static_assert(offsetof(TypeAttributes, typeWord) == 12);
static_assert(offsetof(TypeAttributes, team) == 18);

inline constexpr int32_t CLASS_STATIC = 0;
inline constexpr int32_t CLASS_CREATURE = 1;
inline constexpr int32_t CLASS_PLATFORM = 2;
inline constexpr int32_t CLASS_GENERATOR = 3;
inline constexpr int32_t CLASS_TURRET = 4;
inline constexpr int32_t CLASS_THROWABLE = 5;
inline constexpr int32_t CLASS_DEVICE = 6;
inline constexpr int32_t CLASS_DESTRUCTIBLE = 7;
inline constexpr int32_t CLASS_SIMPLE = 8;
inline constexpr int32_t CLASS_PROP = 9;
inline constexpr int32_t CLASS_SWITCH = 10;
inline constexpr int32_t CLASS_PLAYER = 11;
inline constexpr int32_t CLASS_PHASED = 12;
inline constexpr int32_t OBJECT_CLASS_COUNT = 13;
inline constexpr uint32_t ATTR_ALIGNS_TO_GROUND = 0x4;

// The layout of a player character's record (class 11): stored byte offsets and flag bits.
inline constexpr uint8_t ATTR_CAN_SLIDE = 0x1;         // flag byte +20
inline constexpr uint8_t ATTR_CAN_JUMP = 0x2;
inline constexpr uint8_t ATTR_BORE_TARGET = 0x20;      // bores may lock onto the body
inline constexpr int32_t ATTR_START_HEALTH = 24;       // word, points
inline constexpr int32_t ATTR_SPEED = 28;              // float factor
inline constexpr int32_t ATTR_JUMP = 32;               // float factor
inline constexpr int32_t ATTR_EYE_HEIGHT = 48;         // float
inline constexpr int32_t ATTR_SCALE = 56;              // three floats
// A creature's record: the bits of the word at +20 that let bores lock onto it.
inline constexpr uint32_t ATTR_BORE_LOCKABLE = 0x2000 | 0x400;

// Fields of a record by their stored offsets (x = bytes from the record's start).
float AttrFloat(const TypeAttributes* a, int32_t offset);
uint32_t AttrWord(const TypeAttributes* a, int32_t offset);
int16_t AttrShort(const TypeAttributes* a, int32_t offset);
void AttrSetFloat(TypeAttributes* a, int32_t offset, float value);
void AttrSetWord(TypeAttributes* a, int32_t offset, uint32_t value);

// ---- Object head ----------------------------------------------------------------------------
inline constexpr uint8_t OBJECT_STATIC = 0;
inline constexpr uint8_t OBJECT_ACTOR = 1;
inline constexpr uint8_t OBJECT_PARTICLE = 2;
inline constexpr uint8_t OBJECT_SIMPLE = 3;

struct ObjectHeader {
    uint8_t objectClass;              // 0 static, 1 actor, 2 particle, 3 simple instance
    uint16_t typeIndex;
    float position[3];
    CollisionRegion* region;
    TypeAttributes* attributes;
};

// ---- Animation players ----------------------------------------------------------------------
struct AnimPlayer {
    float time;                       // position in keys
    int16_t currentIndex;             // -1 none
    int16_t requestedIndex;
    int16_t keyCount;
    uint8_t ended;
    uint8_t running;
    uint32_t loopKey;                 // 0xFFFF none
    CacheBlock* block;                // the decoded animation while held
};

// time 0, current -1, requested 0, key count 0, ended 0, running 1, no block.
void AnimPlayerInit(AnimPlayer* player);

// ---- Actors -----------------------------------------------------------------------------
inline constexpr uint32_t ACTOR_FIXED = 0x1;
inline constexpr uint32_t ACTOR_PRELIT = 0x8;
inline constexpr uint32_t ACTOR_IN_PLAY = 0x100;
inline constexpr uint32_t ACTOR_POSED = 0x200;
inline constexpr uint32_t ACTOR_BLENDING = 0x400;
inline constexpr uint32_t ACTOR_HELD = 0x1000;
inline constexpr uint32_t ACTOR_ACTIVE = 0x2000;
inline constexpr uint32_t ACTOR_COLLIDES = 0x10000;
inline constexpr uint32_t ACTOR_ROOT_MOTION = 0x20000;
inline constexpr uint32_t ACTOR_MODEL_LOADED = 0x40000;
inline constexpr uint32_t ACTOR_SPAWNED = 0x80000;
inline constexpr uint32_t ACTOR_PLAYER_BODY = 0x100000;
inline constexpr uint32_t ACTOR_PLAYER_WEAPON = 0x200000;
inline constexpr uint32_t ACTOR_PLAYER = 0x300000;
inline constexpr uint32_t ACTOR_START_AT_END = 0x8000000;
inline constexpr uint32_t ACTOR_FROZEN = 0x40000000;
inline constexpr uint32_t ACTOR_EFFECTS_AT_INIT = 0x7800074;

struct ActorRecord {
    ObjectHeader header;
    float velocity[3];
    float current[3];
    ObjectHeader* standingOn;
    float scale[3];
    float groundQuat[4];              // x, y, z, w
    float yaw;
    float drawOffsetY;
    float matrix[16];
    float* pose;
    float* previousPose;
    float* shadowMatrix;
    uint32_t infoAddress;
    uint32_t animationsAddress;
    uint32_t geometryAddress;
    uint32_t infoSize;
    uint32_t geometrySize;
    int16_t typeId;
    int16_t animationCount;
    float viewBox[6];
    uint32_t flags;
    AnimPlayer player;
    AnimPlayer blendPlayer;
    int16_t blendLength;
    float blendWeight;
    float blendTime;
    uint8_t easeIn;
    uint8_t easeOut;
    uint8_t shadowAlpha;
    uint8_t trails;
    StaticLightSet lightSets[2];
    ActorAI ai;
    uint32_t effectsMask;
    uint32_t serial;
    uint32_t networkHandle;
};

// The object class of an object's attribute record (CLASS_...); -1 for no object or no record.
inline int32_t ClassOf(const ObjectHeader* o)
{
    return o && o->attributes ? o->attributes->objectClass : -1;
}
inline int32_t ClassOf(const ActorRecord* actor) { return ClassOf(&actor->header); }

inline bool IsActor(const ObjectHeader* o) { return o && o->objectClass == OBJECT_ACTOR; }

// The actor an object is, or null when it is none (or no object).
inline ActorRecord* AsActor(ObjectHeader* o)
{
    return o && o->objectClass == OBJECT_ACTOR ? reinterpret_cast<ActorRecord*>(o) : nullptr;
}
inline const ActorRecord* AsActor(const ObjectHeader* o)
{
    return o && o->objectClass == OBJECT_ACTOR ? reinterpret_cast<const ActorRecord*>(o) : nullptr;
}

// The two routines of an object class; either may be null.
struct ObjectClassOps {
    ActorRoutine init;
    ActorRoutine start;
};
// By TypeAttributes class 0..12 (null: no routines). Tests may swap entries.
extern const ObjectClassOps* g_ObjectClasses[OBJECT_CLASS_COUNT];

// The serial counter: 0x380000 at start; serials cycle through 0x380000..0x3FFFFE.
inline constexpr uint32_t SERIAL_FIRST = 0x380000;
inline constexpr uint32_t SERIAL_WRAP = 0x3FFFFF;
uint32_t ActorNextSerial();
void ActorSerialReset(uint32_t value = SERIAL_FIRST);

// ActorInit's read arguments (the two it never reads are left out).
struct ActorInitArgs {
    int32_t typeIndex = -1;           // -1: looked up from the type id
    int32_t typeId = 0;
    TypeAttributes* attributes = nullptr;
    int32_t levelPath = -1;           // -1 none
    CollisionRegion* region = nullptr;
    float yaw = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
};

// An instance placed less than this above its floor is put on the floor.
inline constexpr float FLOOR_SNAP_HEIGHT = 51.2f;
// Built matrices keep positions within this distance of the origin.
inline constexpr float WORLD_LIMIT = 20000.0f;

void ActorInit(ActorRecord* actor, const ActorInitArgs& args);
void ActorStart(ActorRecord* actor);
// A 40-byte "animated instances" row.
void ActorFromInstance(WorldState* world, ActorRecord* actor, const uint8_t* row);
// start < 1: animation index -start; otherwise an animation key.
int32_t ActorLoadModel(ActorRecord* actor, int32_t start);
// The animation index of a key, or -1 (avoid: an index not to pick when others share the key).
int32_t AnimFindByKey(ActorRecord* actor, int32_t key, int32_t avoid);
// Makes the actor one of another type: its type id and index, and its model reloaded with the
// argument as ActorLoadModel's start. Nothing for the same or an unknown id (the id is
// returned); else the loader's result.
int32_t ActorChangeType(WorldState* world, ActorRecord* actor, int32_t typeId, int32_t argument);

void ActorTickEntry(ActorRecord* actor);
// The per-frame motion step: animation, the root motion from MoveBase through ActorMoveTo
// (not for players and class 0), a creature's proximity triggers, ground alignment, the pose.
void ActorUpdateMotion(ActorRecord* actor);
// Moves the actor to the point: with collision under its state row's movement class when it
// collides, firing its region-group and touch events; else the point is taken.
void ActorMoveTo(ActorRecord* actor, const float point[3]);
// 1 when the actor stands within its region's floor heights facing down the slope.
int32_t ActorFacesDownSlope(const ActorRecord* actor);
// The model's "anim object info" block (synchronous, held), or null.
CacheBlock* ActorReadModelInfo(const ActorRecord* actor);
// Calls the Pose routine and recomputes the view box from a model info record (24 bytes of
// local box first).
void ActorUpdatePose(ActorRecord* actor, const uint8_t* modelInfo);
// Starts the actor's frame: the pose built this frame is forgotten (flag 0x200), the pose of
// this frame becomes the previous one.
void ActorNewFrame(ActorRecord* actor);
void ActorAlignToGround(ActorRecord* actor);
void ComputeGroundQuat(float out[4], const ActorRecord* actor);
void ActorGroundQuat(float out[4], const ActorRecord* actor);
void FloorNormalQuat(float out[4], const ActorRecord* actor);
void ActorBuildMatrix(ActorRecord* actor, ActorAI* ai);

// ---- Actor pool -----------------------------------------------------------------------------
inline constexpr int32_t ACTOR_POOL_SIZE = 32;
inline constexpr int32_t ACTOR_POOL_ACTIVE_LIMIT = 3;   // outside arena levels

struct PooledActorSlot {
    ActorRecord actor;
    PooledActorSlot* towardHead;
    PooledActorSlot* towardTail;
    int32_t* ownerCounter;            // the spawner's count of live actors, or null
    uint32_t spare;
};

struct ActorPool {
    PooledActorSlot slots[ACTOR_POOL_SIZE];
    ListHeader freeList;
    ListHeader activeList;
};

struct SpawnArgs {
    int32_t typeIndex = -1;
    int32_t typeId = 0;
    TypeAttributes* attributes = nullptr;
    CollisionRegion* region = nullptr;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    int32_t* ownerCounter = nullptr;
};

void ActorPoolInit(ActorPool* pool);
ActorRecord* ActorSpawn(ActorPool* pool, const SpawnArgs& args);
// Attributes and scale factor from the model's info (args.attributes and args.typeIndex unused).
ActorRecord* ActorSpawnFromModel(ActorPool* pool, const SpawnArgs& args);
// Keeps the pooled actors inside the visible-world box (min x, y, z, max x, y, z), giving up
// the owner counter of a dead one; releases the others.
void ActorPoolCull(ActorPool* pool, const float visibleBox[6]);
void ActorRelease(ActorRecord* actor);
int32_t ActorPoolActiveCount(const ActorPool* pool);

// ---- Simple instances and grid objects ----------------------------------------------------
inline constexpr int32_t MAX_SIMPLES_COUNT = 200;
inline constexpr float SIMPLE_HALF_BOX = 81.92f;

inline constexpr uint16_t SIMPLE_GONE = 0x1;
inline constexpr uint16_t SIMPLE_DRAWABLE = 0x2;
inline constexpr uint16_t SIMPLE_GROWING = 0x10;
inline constexpr uint16_t SIMPLE_SORTED = 0x20;
inline constexpr uint16_t SIMPLE_PROTECTED = 0x1000;
inline constexpr uint16_t SIMPLE_STILL = 0x2000;
inline constexpr uint16_t SIMPLE_CARRIED = 0x4000;
inline constexpr uint16_t SIMPLE_SPAWN_FLAGS = 0x1A;
inline constexpr uint32_t SIMPLE_IN_USE = 0x1;

// The simple instance record; a grid object is the same record placed by the level.
struct SimpleInstance {
    ObjectHeader header;              // class 3
    float velocity[3];
    float movement[4];                // further movement words
    uint32_t objectIndexAddress;      // the type's "objects index" entry
    float up[3];
    uint32_t cleared[2];
    float box[6];
    uint32_t cleared2;
    uint16_t flags;
    uint16_t persistentIndex;         // grid objects: the persistent bit
    StaticLightSet lightSet;
    uint8_t lightStamp[2];
    float life;                       // ticks; 0 unlimited
    float countdown;
    uint32_t poolFlags;
    int32_t* ownerCounter;
    SimpleInstance* prev;
    SimpleInstance* next;
    // Drawing and timers.
    float matrices[2][16];
    float yaw;
    float scale;
    float verticalOffset;
    float growthTime;
    float phaseStep;
    uint32_t visibilityMask;
    uint8_t drawStamp;
    uint8_t timerStamp;
};
using GridObject = SimpleInstance;

struct SimpleInstancePool {
    SimpleInstance records[MAX_SIMPLES_COUNT];
    SimpleInstance* freeHead;
    SimpleInstance* activeHead;       // newest
    SimpleInstance* activeTail;       // oldest
    TypeAttributes normal;
    TypeAttributes splitScreen;
};

void SimpleInstancePoolInit(SimpleInstancePool* pool);
SimpleInstance* SimpleInstancePoolTake(SimpleInstancePool* pool);
void SimpleInstancePoolPut(SimpleInstancePool* pool, SimpleInstance* instance);
void FreeSimpleInstance(SimpleInstance* instance);
SimpleInstance* SpawnSimpleInstance(SimpleInstancePool* pool, int32_t* ownerCounter, int32_t typeId,
                                    const float velocity[3], const float position[3], CollisionRegion* region,
                                    float life);
// Lives, moves and frees the active instances (from the world tick).
void UpdateSimpleInstances(SimpleInstancePool* pool, const float activeBox[6]);
void MoveSimpleInstance(SimpleInstance* instance);
// Traces the object toward (x, y, z) and throws a simple instance of the type up from where it
// got (a direction near up, speed 409.6), life in ticks (0 unlimited). The instance or null.
SimpleInstance* LaunchSimpleInstance(ObjectHeader* object, float x, float y, float z, int32_t typeId, float life);
// The movement class of simple instances: 0 normal (row 19), 1 protected in network play (row 33).
const MovementClass* SimpleMovementClass(int32_t which);
// Fade alpha of an instance near the end of its life: 255 from 7.5 ticks up, less below.
int32_t SimpleInstanceFadeAlpha(const SimpleInstance* instance);
void SimpleInstanceTimers(SimpleInstance* instance);
void SimpleInstanceMatrix(SimpleInstance* instance);
// The held "simp geometry" block of an instance or grid object, or null.
CacheBlock* SimpleGeometryRequest(SimpleInstance* instance);

// ---- Matrix pool ------------------------------------------------------------------------------
struct MatrixPool {
    float* base;
    int32_t halfSize;
    int32_t free;
    float* next;
};
inline constexpr int32_t MATRIX_FLOATS = 16;
void MatrixPoolInit(MatrixPool* pool, float* base, int32_t n);
void MatrixPoolNextFrame(MatrixPool* pool);
float* MatrixPoolAlloc(MatrixPool* pool, int32_t k);

// ---- Static objects -------------------------------------------------------------------------
inline constexpr uint16_t STATIC_NO_GEOMETRY = 0x40;
inline constexpr float STATIC_NO_GEOMETRY_HALF_BOX = 102.4f;
// Grid step of compact static placements.
inline constexpr float COMPACT_GRID_STEP = 81.92f;

struct StaticObject {
    ObjectHeader header;              // class 0
    uint32_t objectIndexAddress;      // the type's "stat object index"
    uint32_t geometryAddress;         // "stat geometry", found on first use
    uint32_t geometrySize;
    uint32_t eventsAddress;           // "static events", found on first use
    uint32_t eventsSize;
    CacheBlock* lightBlock;           // second source of the lit vertices
    CacheBlock* sectionBlock;         // the grid section while it is drawn
    float matrix[16];
    float box[6];
    uint32_t serial;
    uint32_t visibilityMask;
    uint16_t flags;
    uint8_t frameStamp;
    // What the lit-vertex builder reads (box and matrix), set when the object is placed; it lives
    // with the object because the block is built later on the decompressor thread while the
    // section stays referenced.
    LitVerticesParams litParams;
};

inline constexpr int32_t STORED_COMPACT_STATIC_SIZE = 28;
inline constexpr int32_t STORED_FULL_STATIC_SIZE = 52;
inline constexpr int32_t STORED_GRID_OBJECT_SIZE = 32;
inline constexpr int32_t STORED_LIGHT_SIZE = 72;

void StaticInitCompact(StaticObject* object, const uint8_t* stored, uint32_t objectIndexAddress, float gridStep);
void StaticInitFull(StaticObject* object, const uint8_t* stored, uint32_t objectIndexAddress);
void GridObjectInit(GridObject* object, const uint8_t* stored, uint32_t objectIndexAddress);
// The held "stat geometry" block, or null.
CacheBlock* StaticGeometryRequest(StaticObject* object);

// ---- Attribute queries ----------------------------------------------------------------------
float ObjectHeight(const ObjectHeader* object);
float ObjectVerticalOffset(const ObjectHeader* object);
float ObjectRadius(const ObjectHeader* object);
float ObjectEyeHeight(const ObjectHeader* object);
float ObjectShadowSize(const ObjectHeader* object);
float ObjectRangeOverride(const ObjectHeader* object);
uint32_t ObjectHasRangeOverride(const ObjectHeader* object);
uint32_t ObjectIsCollidable(const ObjectHeader* object);
int32_t ActorIsTouchable(const ObjectHeader* object);
int32_t ObjectCastsShadow(const ObjectHeader* object);
int32_t ObjectIsInanimate(const ObjectHeader* object);
uint32_t ObjectAlignsToGround(const ObjectHeader* object);
int32_t ObjectTypeId(const ObjectHeader* object);
int32_t ObjectSurfaceMaterial(const ObjectHeader* object);
int32_t ReturnZero();

int32_t CreatureFlag01(const ObjectHeader* object);
int32_t CreatureFlag02OrDead(const ObjectHeader* object);
int32_t CreatureFlag04OrDead(const ObjectHeader* object);
int32_t CreatureFlag08(const ObjectHeader* object);
int32_t CreatureFlag10OrDead(const ObjectHeader* object);
int32_t CreatureFlag20(const ObjectHeader* object);
int32_t CreatureFlag200(const ObjectHeader* object);
int32_t CreatureFlag400(const ObjectHeader* object);
int32_t CreatureFlag800OrDead(const ObjectHeader* object);
int32_t CreatureFlag1000(const ObjectHeader* object);
int32_t CreatureFlag2000(const ObjectHeader* object);
int32_t CreatureFlag4000(const ObjectHeader* object);
int32_t PlayerMayCross(const ObjectHeader* object);
int32_t CreatureClassFlag1(const ObjectHeader* object);
int32_t CreatureClassFlag2(const ObjectHeader* object);

// offset: null, or an (x, z) pair added to the object's position.
float ObjectFloorHeight(const ObjectHeader* object, const float* offset);
float ObjectGroundHeight(const ObjectHeader* object);
int32_t ObjectIsOnGround(const ObjectHeader* object);
ObjectHeader* ActorPlatformUnder(const ObjectHeader* object);
void ActorTickDisplacement(const ObjectHeader* object, float out[3]);
float ActorTickYawChange(const ObjectHeader* object);
// The actor's motion over its last tick as a speed (units per second, as velocities are): its
// displacement since the tick began over the frame's length; zero for other objects and for a
// frame of no length.
void ActorHomeOffsetVector(const ObjectHeader* object, float out[3]);
RegionInfo* ObjectRegionInfo(const ObjectHeader* object);
float ObjectLiquidSurface(const ObjectHeader* object);
// The liquid surface a view sees: ObjectLiquidSurface's rule for the view's region (0 without
// liquid or a group record), less the view's eye offset, so that it compares with the eye's y.
float ObjectLiquidSurfaceForView(const ViewRecord* view);
float ObjectHeightAboveRegionLow(const ObjectHeader* object);
float ObjectDepthBelowRegionHigh(const ObjectHeader* object);
