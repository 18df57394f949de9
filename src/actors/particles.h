// particles.h -- the particle pool: every short-lived visible thing that is not an actor (sparks,
// smoke, blood, flares) and every projectile. One pool of 256 slots lives with the world state;
// effects of the "particle effects" table spawn into it, it steps once per world tick and its
// particles move, home, stick and end here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/soundengine.h"
#include "base/lists.h"
#include "data/tables.h"
#include "player/pickups.h"
#include "render/effects.h"
#include "render/lights.h"
#include "world/movement.h"
#include "world/objects.h"

struct NetPlayer;
struct PlayerRecord;

// ---- Limits and numbers ---------------------------------------------------------------------
inline constexpr int32_t PARTICLE_COUNT = 256;
inline constexpr int32_t PARTICLE_DRAW_LISTS = 3;
inline constexpr int32_t PARTICLE_TRACKED_PLAYERS = 32;
inline constexpr int32_t PARTICLE_MOVEMENT_ROW = 18;
inline constexpr float PARTICLE_PARK_TICKS = 15.0f;
// The splash shot's effect id: its hits push along its flight and splash where they touch.
inline constexpr int32_t PARTICLE_SPLASH_SHOT = 104;
inline constexpr uint32_t PARTICLE_SERIAL_MODULO = 32768;

// Particle flags.
inline constexpr uint32_t PARTICLE_HIT_AS_MATERIAL_4 = 0x2;
inline constexpr uint32_t PARTICLE_UNDER_LIQUID = 0x4;
inline constexpr uint32_t PARTICLE_DRAWN_VIEWS = 0x78;
inline constexpr uint32_t PARTICLE_ALIVE = 0x100;
inline constexpr uint32_t PARTICLE_TOUCHED_SURFACE = 0x200;
inline constexpr uint32_t PARTICLE_HIT_WALL = 0x400;
inline constexpr uint32_t PARTICLE_NOT_REMOVABLE = 0x800;
inline constexpr uint32_t PARTICLE_EXPIRE = 0x1000;
inline constexpr uint32_t PARTICLE_NO_COLLISION = 0x2000;
inline constexpr uint32_t PARTICLE_PATH_FILLER = 0x8000;
inline constexpr uint32_t PARTICLE_STUCK_OBJECT = 0x10000;
inline constexpr uint32_t PARTICLE_STUCK_SURFACE = 0x20000;
inline constexpr uint32_t PARTICLE_LOOSE = 0x40000;
inline constexpr uint32_t PARTICLE_MATRIX_BUILT = 0x100000;
inline constexpr uint32_t PARTICLE_SILENT = 0x200000;
inline constexpr uint32_t PARTICLE_CARRIED = 0x400000;
inline constexpr uint32_t PARTICLE_ON_FLOOR = 0x800000;
inline constexpr uint32_t PARTICLE_ON_ACTIVE_LIST = 0x1000000;
inline constexpr uint32_t PARTICLE_IN_SNAPSHOT = 0x2000000;
inline constexpr uint32_t PARTICLE_SPECIAL_STICK = 0x4000000;
inline constexpr uint32_t PARTICLE_REMOTE_DAMAGE = 0x8000000;
// Spawn flag: blood is allowed.
inline constexpr uint32_t PARTICLE_SPAWN_BLOOD = 0x1;

// Network bits.
inline constexpr uint8_t PARTICLE_NET_PARK = 0x1;
inline constexpr uint8_t PARTICLE_NET_PROXIMITY = 0x2;
inline constexpr uint8_t PARTICLE_NET_LOCAL = 0x4;
inline constexpr uint8_t PARTICLE_NET_SHORT_BLOOD = 0x8;
inline constexpr uint8_t PARTICLE_NET_TRACKED = 0x10;
inline constexpr uint8_t PARTICLE_NET_DAMAGING = 0x20;
inline constexpr uint8_t PARTICLE_NET_REMOTE = 0x40;
// The projectile never came near the player it is said to have hit.
inline constexpr uint8_t PARTICLE_NET_MISSED = 0x80;
// What the object passes read: a projectile of a remote shooter carries its machine's hit, and a
// local one is steered by the hits it receives.
inline constexpr uint8_t PARTICLE_NET_HIT = PARTICLE_NET_REMOTE;
inline constexpr uint8_t PARTICLE_NET_REDIRECTED = PARTICLE_NET_LOCAL;
// A received projectile trigger of the owner's machine sets the same bit: the projectile then
// meets player bodies here as it did there.
inline constexpr uint8_t PARTICLE_NET_TRIGGERED = PARTICLE_NET_REDIRECTED;

// Effect flags.
inline constexpr uint32_t EFFECT_ALPHA_FALLS = 0x1;
inline constexpr uint32_t EFFECT_RANDOM_FRAME = 0x2;
inline constexpr uint32_t EFFECT_BOTTOM_PIVOT = 0x8;
inline constexpr uint32_t EFFECT_CONTACT_VELOCITY = 0x10;
inline constexpr uint32_t EFFECT_ADD_SPAWNER_VELOCITY = 0x20;
inline constexpr uint32_t EFFECT_SPARES_OWNER = 0x40;
inline constexpr uint32_t EFFECT_ONE_PER_PARENT = 0x80;
inline constexpr uint32_t EFFECT_WALL_ONCE = 0x800;
inline constexpr uint32_t EFFECT_LINEAR_GROWTH = 0x1000;
inline constexpr uint32_t EFFECT_ACTIVE_HEAD = 0x2000;
inline constexpr uint32_t EFFECT_SPAWNER_FRAME = 0x8000;
inline constexpr uint32_t EFFECT_ENDS_IN_LIQUID = 0x20000;
inline constexpr uint32_t EFFECT_HOMING = 0x40000;
inline constexpr uint32_t EFFECT_FLARE = 0x80000;
inline constexpr uint32_t EFFECT_FAR_FROM_PLAYER = 0x200000;
inline constexpr uint32_t EFFECT_NEAR_PLAYER = 0x400000;
inline constexpr uint32_t EFFECT_IDENTITY = 0x1000000;
inline constexpr uint32_t EFFECT_BLOOD = 0x2000000;
inline constexpr uint32_t EFFECT_NO_BLOOD = 0x4000000;
inline constexpr uint32_t EFFECT_NO_WALL_ITEMS = 0x10000000;
inline constexpr uint32_t EFFECT_NO_FLOOR_ITEMS = 0x20000000;
inline constexpr uint32_t EFFECT_STATIC_GEOMETRY = 0x40000000;

// ---- The "particle effects" table -----------------------------------------------------------
// {0 data area, 1 {u32, count, ids ascending}, 2 {u32, count, 60-byte records}}; every offset in
// a record counts from the data area's first byte.
inline constexpr uint32_t EFFECT_RECORD_BYTES = 60;
inline constexpr uint32_t EFFECT_IMPACT_BYTES = 196;
inline constexpr uint32_t EFFECT_OFFSET_BYTES = 12;
inline constexpr uint32_t EFFECT_ROTATION_BYTES = 24;
inline constexpr uint32_t EFFECT_SIZE_BYTES = 36;
inline constexpr uint32_t EFFECT_DIRECTION_BYTES = 12;
inline constexpr uint32_t EFFECT_WOBBLE_BYTES = 25;
inline constexpr uint32_t EFFECT_MOTION_BYTES = 20;
inline constexpr uint32_t EFFECT_COLOUR_BYTES = 15;
inline constexpr uint32_t EFFECT_SPAWN_BYTES = 16;
inline constexpr int32_t EFFECT_SUB_RECORDS = 9;
inline constexpr int32_t IMPACT_SLOTS = 14;
inline constexpr uint16_t IMPACT_NONE = 0xFFFF;

struct ParticleEffectsTable {
    ByteView data;                    // the data area
    const uint8_t* ids = nullptr;     // count u32 ids
    const uint8_t* records = nullptr; // count 60-byte records
    int32_t count = 0;
    int32_t objectCount = -1;         // entries of the objects index (-1: not checked)
};

// Opens the table through its checks: three entries, id and record counts equal and inside their
// entries, ids in ascending order. On failure *why says what was wrong.
bool ParticleEffectsOpen(ByteView stored, int32_t objectCount, ParticleEffectsTable* out, char* why,
                         size_t whySize);

// One 60-byte record with its sub-records resolved inside the data area.
struct ParticleEffectView {
    const uint8_t* record = nullptr;
    uint32_t flags = 0;
    int16_t textureSet = 0;
    int8_t trailType = -1;
    int8_t lightType = -1;
    uint8_t frameMode = 0;
    int8_t objectResponse = 0;
    uint8_t wallResponse = 0;
    int8_t floorResponse = 0;
    int16_t sound = 0;
    int16_t turnLimit = 0;
    uint8_t screenMask = 0;
    int32_t model = -1;               // objects index entry, -1 none
    const uint8_t* impact = nullptr;
    const uint8_t* offset = nullptr;
    const uint8_t* rotation = nullptr;
    const uint8_t* size = nullptr;
    const uint8_t* direction = nullptr;
    const uint8_t* wobble = nullptr;
    const uint8_t* motion = nullptr;
    const uint8_t* colour = nullptr;
    const uint8_t* spawn = nullptr;
};
// Record index of the table as a view: false (with *why) when a sub-record runs past the data
// area or the model index lies outside the objects index.
bool ParticleEffectRecordView(const ParticleEffectsTable* table, int32_t index, ParticleEffectView* out, char* why,
                              size_t whySize);
// The effect id of record index (0 outside the table).
int32_t ParticleEffectId(const ParticleEffectsTable* table, int32_t index);
// Range of records with the id: 1 with first and last, or 0.
int32_t ParticleEffectRange(const ParticleEffectsTable* table, int32_t id, int32_t* first, int32_t* last);

// Spawn parameters of a record.
struct EffectSpawnParams {
    int16_t lifetime;
    int16_t lifetimeSpread;
    uint8_t chance;
    uint8_t fadeMode;
    int8_t count;
    int8_t countSpread;
    uint8_t drawList;
    uint8_t fadeIn;
    uint8_t fadeOut;
    int8_t framesPerSecond;
    int8_t pathFill;
    int8_t startDelay;
    int8_t orientationKind;
    uint8_t noise;
};
EffectSpawnParams EffectSpawnParamsOf(const ParticleEffectView* effect);
// Impact slot m's items.
struct ImpactItems {
    uint32_t params[2];
    uint16_t effect;
    uint16_t event;
    uint16_t sound;
};
ImpactItems ImpactSlot(const ParticleEffectView* effect, int32_t m);

// ---- Records --------------------------------------------------------------------------------
struct ParticleSlot;
// The spawning particle, valid while the slot keeps the generation it had.
struct ParticleHandle {
    ParticleSlot* slot = nullptr;
    uint32_t generation = 0;
};

// The fields that drawing reads for every particle come first, packed into the first two cache
// lines, with the trail matrices on lines of their own after them and the effect view behind:
// walking the active list then touches five lines of a slot rather than most of it.
struct alignas(64) ParticleSlot {
    ObjectHeader header;              // class 2, type = the effect id
    uint32_t flags;
    float age;                        // ticks; negative while a start delay runs
    float frameClock;
    int16_t lifetime;                 // ticks; 1 expires at the next update
    uint8_t frame;
    int8_t fixedFrame;
    float size[3];                    // width, height, overall
    int8_t orientationMode;
    int8_t quiver;
    uint8_t visibility;
    uint8_t netBits;
    ListLinks activeLinks;
    TextureRef texture;
    uint8_t colourA[3];
    uint8_t colourB[3];
    float intensity;                  // 0..255
    float angles[3];
    float wobbleAmplitude[2];
    float wobbleRamp;                 // ramp-in ticks
    ParticleTrailState trail;         // matrices per display-list buffer, trail count, model flag
    int32_t effectIndex;
    ParticleEffectView effect;        // the record it was spawned from
    float velocity[3];                // as the actors' velocity
    float push[3];
    ObjectHeader* stoodOn;
    float localPosition[3];
    StaticLightSet lightSet[2];
    const void* parent;               // owner identity for the one-per-parent rule
    ParticleHandle parentParticle;
    ObjectHeader* owner;
    int32_t* ownerCounter;
    ObjectHeader* target;
    LightRecord* light;
    float frameRate;
    float sizeRate[3];
    float previousPosition[3];
    float direction[3];
    float angularVelocity[3];
    float wobblePhase[2];
    float wobbleRate[2];
    MovementClass movement;
    SoundLoopRecord* loopSound;
    float hitScale;
    ListHeader* list;
    ListLinks links;
    uint16_t serial;
    NetPlayer* shooter;
    float parkTime;
    float savedVelocity[3];
    float startPosition[3];
    uint32_t cleared;
    PlayerRecord* trackedPlayers[PARTICLE_TRACKED_PLAYERS];
    uint16_t closestDistance[PARTICLE_TRACKED_PLAYERS];
    // Kept for the collision passes: how far it flew, the object a returning blade hit last, and
    // how hard a burning hit burns (0..1).
    float travelled;
    ObjectHeader* lastHit;
    float strength;
    uint32_t effectFlags;             // the record's flags, as the passes read them
    uint32_t generation;              // raised at every spawn into the slot
};

// The flat orientation: pi/2 about x. Sprite quad corners: s16 x, y, 0, 0, f32 u, v, u8 rgba.
inline constexpr int32_t SPRITE_QUAD_CORNERS = 4;
inline constexpr int32_t SPRITE_CORNER_BYTES = 20;

struct ParticleSystem {
    ParticleSlot slots[PARTICLE_COUNT];
    ListHeader freeList;
    ListHeader activeList;
    ListHeader drawLists[PARTICLE_DRAW_LISTS];
    ParticleEffectsTable effects;
    ListHeader parkedList;
    uint32_t playerTracking;          // players whose projectiles are tracked
    // Per record: 0 unchecked, 1 sound, 2 bad (reported once).
    std::vector<uint8_t> recordState;
};

// The one pool (the world state's particles point at it).
extern ParticleSystem* g_ParticleSystem;
extern TypeAttributes g_ParticleAttributes;
extern uint8_t g_ParticleSpriteQuad[SPRITE_QUAD_CORNERS * SPRITE_CORNER_BYTES];
extern float g_ParticleFlatMatrix[16];
// The running projectile serial (0..32767).
extern uint16_t g_ProjectileSerial;
// The contact of the particle being handled. The particles' moves write it (one record, so that the
// velocity the tick seeds before a move stands when the move has no gravity); the hit handlers, the
// pieces they spawn and the damage they deliver read it. A spawn points it at a clear record of its
// own while it runs, and the handlers put it back after anything that moved meanwhile.
extern CollisionResult* g_ParticleContact;

// ---- Pool -----------------------------------------------------------------------------------
// Rebuilds the pool over the table (stored "particle effects"); objectCount bounds model indexes.
void ParticlesInit(ParticleSystem* system, ByteView effectsTable, int32_t objectCount);
void ParticleRemove(ParticleSystem* system, ParticleSlot* particle);
void ParticlesRemoveAll(ParticleSystem* system);
void ParticlesUpdate(ParticleSystem* system);
// The once-per-life clean-up of a removal: blade ammunition, parent of types 2 and 273, loop,
// trails, light, owner counter. Counter and parent are cleared, so a second run does nothing.
void ParticleReleaseLinks(ParticleSystem* system, ParticleSlot* particle);
void ParticlesResolveRemoteHits(ParticleSystem* system);
void ParticleProximityCheck(ParticleSystem* system, ParticleSlot* particle, ParticleSlot** list, int32_t count);
// Clears every link of the pool's particles into an object that goes away (owner, target).
void ParticlesForgetObject(ParticleSystem* system, const ObjectHeader* object);
// The live parent particle a handle names, or null.
ParticleSlot* ParticleFromHandle(ParticleHandle handle);
int32_t ParticleLiveCount(const ParticleSystem* system);

// ---- Effect handles -------------------------------------------------------------------------
struct CacheBlock;
struct EffectHandles {
    uint32_t state;
    CacheBlock* handles[7];
};
extern EffectHandles g_EffectHandles;
void EffectHandlesReset(EffectHandles* record);
void EffectHandlesRelease(EffectHandles* record);

// ---- Spawning -------------------------------------------------------------------------------
// Tests may watch every spawn request (its effect id) as it arrives (null: none).
using ParticleSpawnWatcher = void (*)(int32_t effectId);
void ParticleSpawnWatch(ParticleSpawnWatcher watcher);
int32_t ParticleSpawnChild(ParticleSlot* particle, int32_t effectId, int32_t orientationArgument, uint32_t spawnFlags);
void ParticleStartAttachments(ParticleSlot* particle, const ParticleEffectView* record);

// ---- Motion and impacts -------------------------------------------------------------------------
void ParticleMove(ParticleSlot* particle);
void ParticleEmitTravelItems(ParticleSlot* particle);
void ParticleSteer(ParticleSlot* particle);
void ParticleSteerHoming(ParticleSlot* particle);
void ParticleSteerSeeker(ParticleSlot* particle);
void ParticleSteerReturning(ParticleSlot* particle);
void ParticleAccelerate(ParticleSlot* particle);
void ParticleWobble(ParticleSlot* particle, float factor);
void ParticleFillPath(ParticleSlot* particle);
void ParticleCurrentPosition(ParticleSlot* particle, float position[3], float direction[3]);
// 1 when the particle lies under a liquid surface.
int32_t ParticleUnderLiquid(const ParticleSlot* particle);

void ParticleExpire(ParticleSlot* particle);
void ParticleHitWall(ParticleSlot* particle);
void ParticleHitFloor(ParticleSlot* particle);
void ParticleHitCeiling(ParticleSlot* particle);
void ParticleCrossLiquidSurface(ParticleSlot* particle);
void ParticleHitObject(ParticleSlot* particle);
void ParticleHitStaticObject(ParticleSlot* particle);
void ParticleFireHitEvents(ParticleSlot* particle);
// The matrix of the current buffer, built with the one view in use (none in split screen), and
// flag 0x100000 set.
void ParticleBuildMatrix(ParticleSlot* particle);

// The spent projectiles players pick up (4 rows).
inline constexpr int32_t SPENT_PROJECTILE_ROWS = 4;
extern const SpentProjectilePickup g_SpentProjectilePickups[SPENT_PROJECTILE_ROWS];

// The actor log's particle lines (spawn: effect, count; end: expiry, box, eviction).
void ParticleLogSpawn(int32_t effectId, int32_t count);
void ParticleLogEnd(const ParticleSlot* particle, const char* why);

// ---- Aim -----------------------------------------------------------------------------------
// The rotation that aims from the owner toward its target.
void AimQuatTowardTarget(float out[4], const ObjectHeader* owner, const ObjectHeader* target);
// The event table row's flags (0 for numbers outside the table).
uint32_t EventRowFlags(int32_t event);

// ---- Impacts and drawing ----------------------------------------------------------------------
struct ViewRecord;
// Effect flags read by impacts and drawing.
inline constexpr uint32_t EFFECT_SCREEN_SIZE = 0x4;
inline constexpr uint32_t EFFECT_FLOOR_SNAP = 0x400;
inline constexpr uint32_t EFFECT_RENDER_13 = 0x4000;
inline constexpr uint32_t EFFECT_SHADOW = 0x100000;
inline constexpr uint32_t EFFECT_DECAL = 0x800000;
inline constexpr uint32_t EFFECT_TEXTURE_S2 = 0x100;
inline constexpr uint32_t EFFECT_TEXTURE_T2 = 0x200;
// Bytes of a model node's 112-byte box record: its first and second material bytes.
inline constexpr int32_t PARTICLE_NODE_MATERIAL_BYTE = 102;
inline constexpr int32_t PARTICLE_NODE_SECOND_MATERIAL_BYTE = 101;
// Sprites stop being drawn when fewer display-list commands than this remain.
inline constexpr int32_t PARTICLE_SPRITE_RESERVE = 3000;

// Set by an object hit under a liquid surface in a network game for the length of the hit: blood
// spawned meanwhile is short-lived.
extern int32_t g_ParticleShortBlood;
// A material byte as an impact slot: 10 counts as 0, above 10 (and below 0) as 3.
int32_t ParticleImpactMaterialSlot(int32_t material);
// The world matrix of model node `node` of an object: the pose's bone matrix when the actor has
// it, else the actor's matrix, else a translation to the object's position.
void ParticleNodeMatrix(const ObjectHeader* object, int32_t node, float out[16]);
// Sticks the particle into the object of the move's object contact (nodeMatrix null: the hit
// node's matrix of the object's current pose).
void ParticleStickToObject(ParticleSlot* particle, const float* nodeMatrix, int32_t material);
void ParticleMarkStickKind(ParticleSlot* particle, int32_t material);

// Draws the active particles seen by a view into the display list.
void ParticlesDraw(ParticleSystem* system, ViewRecord* view);
void ParticleDrawSprite(ParticleSlot* particle, ViewRecord* view);
void ParticleDrawShadow(ParticleSlot* particle, ViewRecord* view);
// The model matrix of a particle for a view (null: none) at a depth in it.
void ParticleBuildMatrix(ParticleSlot* particle, float out[16], const ViewRecord* view, float depth);
// The base frame of the particle's orientation mode: 1 with it in out, 0 for none.
int32_t ParticleOrientationBase(const ParticleSlot* particle, const ViewRecord* view, float out[16]);
// The size factor of a constant-screen-size particle at a depth in a view.
float ParticleDistanceScale(const ParticleSlot* particle, float depth, const ViewRecord* view);
// |z| of a point in the view's camera frame.
float ParticleViewDepth(const float point[3], const ViewRecord* view);
// The four corners the sprites draw, in the display list's vertex layout.
const DisplayVertex* ParticleSpriteVertices();
// The one view in use, or null (none, or split screen).
ViewRecord* ParticleSingleView();
// ---- Network shots ----------------------------------------------------------------------------
// The impulse vector the movement code last kept (zero while it keeps none); in a network game
// the five pieces of effect 415 fly from 0.4 times it.
extern float g_ParticleKeptImpulse[3];
// The effect whose pieces take the kept impulse, and how many pieces it must make for that.
inline constexpr int32_t EFFECT_IMPULSE_PIECES = 415;
inline constexpr int32_t EFFECT_IMPULSE_PIECE_COUNT = 5;
// Tests may watch the contact handlers of each move as they run: "events" first, then "liquid",
// "wall", "object", "static", "floor" or "ceiling" (null: none).
using ParticleHandlerWatcher = void (*)(const char* handler);
void ParticleHandlerWatch(ParticleHandlerWatcher watcher);
