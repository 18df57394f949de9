// worldstate.h -- the game data root and the world state: the cartridge and level tables that
// the world reads, the records it builds from them, the one WorldState, and its accessors.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/gamewords.h"       // g_GameDataReady
#include "data/cache.h"
#include "data/tables.h"
#include "render/lights.h"        // StaticLightSet, g_DefaultLightSet
#include "render/renderdriver.h"  // MAX_PICTURE_SETS: one limit for the image's picture sets
#include "render/renderhooks.h"   // PictureSet
#include "world/objects.h"

// ---- Limits -----------------------------------------------------------------------------
inline constexpr int32_t CARTRIDGE_ENTRY_COUNT = 21;
inline constexpr int32_t LEVEL_INDEX_ENTRY_COUNT = 9;
inline constexpr uint32_t PERSISTENT_A_SIZE = 22532;     // progress bits buffer
inline constexpr uint32_t PERSISTENT_B_SIZE = 20480;     // automap bits buffer
inline constexpr int32_t LEVEL_NAME_SIZE = 64;           // keeps at most 63 bytes of the name
inline constexpr int32_t SPECIAL_BOUNDS_COUNT = 5;       // types 3500-3504
inline constexpr int32_t SPECIAL_BOUNDS_FIRST_ID = 3500;
inline constexpr int32_t WEAPON_RANGE_END = 34;

inline constexpr int32_t MAX_COLLIDABLE_OBJECTS = 512;
inline constexpr int32_t MAX_DRAWN_ACTORS = 256;
inline constexpr int32_t MAX_EVENT_STATICS = 64;
inline constexpr int32_t MAX_TICKED_OBJECTS = 256;
inline constexpr int32_t MAX_FRAME_CREATURES = 64;
// The game time between two turns to choose targets round the frame's creature list: 33 ms, one
// turn a frame at 30 frames a second (a frame of 33 ms), two a frame at 15.
inline constexpr float CREATURE_THINK_TICKS = 33.0f * 15.0f / 1000.0f;
inline constexpr int32_t MAX_PROXIMITY_TRIGGERS = 32;
inline constexpr int32_t MAX_FRAME_THROWABLES = 16;
inline constexpr int32_t MAX_TYPE_1615_OBJECTS = 32;
inline constexpr int32_t MAX_TYPE_1613_OBJECTS = 4;
inline constexpr int32_t MAX_SORTED_DRAWS = 64;
inline constexpr int32_t MAX_FRAME_GRID_SECTIONS = 128;

// Cartridge index entries.
enum CartridgeEntry : int32_t {
    CART_OBJECTS_INDEX = 0,
    CART_INTELLIGENCE = 1,
    CART_OBJECT_TYPES = 2,
    CART_TEXTURE_SETS = 3,
    CART_PARTICLE_EFFECTS = 4,
    CART_LEVELS_INDEX = 5,
    CART_TEMPLATE_A = 6,
    CART_TEMPLATE_B = 7,
    CART_WARP_DESTS = 8,
    CART_BINARIES_INDEX = 9,
    CART_OBJECT_TYPES_2 = 10,
    CART_PARTICLE_SWOOSHES = 11,
    CART_DYNAMIC_LIGHTS = 12,
    CART_CURVES = 13,
    CART_RUMBLES = 14,
    CART_RUMBLE_TYPES = 15,
    CART_GRAPHICSET_INDEX = 16,
    CART_GRAPHICSET_TYPE = 17,
    CART_CINEMAS_INDEX = 18,
    CART_LINK_GROUP_TYPES = 19,
    CART_SHOOT_INFO = 20,
};

// Level index entries.
enum LevelEntry : int32_t {
    LEVEL_INFO = 0,
    LEVEL_COLLISION = 1,
    LEVEL_PATHS = 2,
    LEVEL_ANIMATED_INSTANCES = 3,
    LEVEL_GRID_BOUNDS = 4,
    LEVEL_GRID_SECTIONS = 5,
    LEVEL_SKY_LAYERS = 6,
    LEVEL_LINKS = 7,
    LEVEL_NAME = 8,
};

// World stage (first word of WorldState).
inline constexpr int32_t STAGE_NO_LEVEL = 0;
inline constexpr int32_t STAGE_TABLES_REQUESTED = 1;
inline constexpr int32_t STAGE_INSTANCES_CREATED = 2;
inline constexpr int32_t STAGE_STARTING = 3;
inline constexpr int32_t STAGE_RUNNING = 4;

// Stored 16-bit angles: s16 x pi/32767.
inline constexpr float S16_ANGLE_TO_RADIANS = 0.00009587673f;
inline constexpr float RADIANS_TO_S16_ANGLE = 10430.06f;
float AngleFromS16(int16_t stored);

// ---- Records read from the image ----------------------------------------------------------
// Region group record (stored 100 bytes).
// The fog and music of a group sit in bytes 0-15 and 20-31: a group whose far plane is 0 has no
// fog record and keeps the views' defaults.
struct RegionInfo {
    int16_t fogRecord;       // +0: the fog record's id
    uint8_t fogBlendSeconds; // +2: 0 changes at once
    uint8_t musicTrack;      // +3: 0 none
    uint8_t fogColour[4];    // +4: R, G, B, A above water
    float fogFar;            // +8: far plane above water; 0 no fog record
    int16_t fogNear;         // +12
    uint8_t fieldOfView;     // +14: degrees while riding; 0 the console's
    uint8_t musicVolume;     // +15
    float levelExtent;       // +16
    uint8_t underColour[4];  // +20: R, G, B, A in liquid
    float underFar;          // +24
    int16_t underNear;       // +28
    uint8_t underFieldOfView;// +30: degrees; 0 the console's
    uint8_t fogBand;         // +31: the band value a view takes a little above the floor
    float liquidSurface;     // +32
    uint16_t skyLayerMask;   // +36: bit i shows record i of the level's sky layers
    uint8_t bytes38[2];
    float hazardInterval;    // +40: seconds between hazard hits
    uint8_t bytes44[24];
    uint32_t groupFlags;     // +68: 0x4000 the floor does not hold objects; 0x80000 hazard
    uint8_t bytes72[8];
    uint16_t hazardPoints;   // +80: damage of one hazard hit, in points
    uint8_t kindByte82;      // +82
    uint8_t currentFlags;    // +83
    uint8_t kindByte84;      // +84
    uint8_t bytes85[3];
    uint8_t materialA;       // +88
    uint8_t materialB;       // +89
    uint8_t bytes90[3];
    uint8_t currentStrength; // +93
    uint8_t byte94;
    int8_t currentDirection[3];   // +95: x, y, z, divided by 127
    uint8_t tail[2];
};
static_assert(sizeof(RegionInfo) == 100, "stored record");
static_assert(offsetof(RegionInfo, groupFlags) == 68);
static_assert(offsetof(RegionInfo, skyLayerMask) == 36);
static_assert(offsetof(RegionInfo, fogFar) == 8 && offsetof(RegionInfo, underFar) == 24 && offsetof(RegionInfo, fogBand) == 31);
static_assert(offsetof(RegionInfo, currentFlags) == 83);
static_assert(offsetof(RegionInfo, hazardInterval) == 40 && offsetof(RegionInfo, hazardPoints) == 80);
static_assert(offsetof(RegionInfo, materialA) == 88);
static_assert(offsetof(RegionInfo, currentStrength) == 93);
static_assert(offsetof(RegionInfo, currentDirection) == 95);

// ---- Built collision records ----------------------------------------------------------------
struct CollisionVertex {
    float x;
    float floorY;
    float z;
    float ceilingY;
};

struct CollisionRegion {
    uint16_t group;                   // index of the group's RegionInfo
    uint16_t flags;                   // REGION_* below
    CollisionVertex* vertex[3];       // null where the stored index was out of range
    CollisionRegion* neighbour[3];    // across edge i (vertex i to vertex (i+1) mod 3)
    uint32_t visibilityMask;
};

struct RegionCluster {
    float minX;
    float minZ;
    float maxX;
    float maxZ;
    int32_t count;
};
static_assert(sizeof(RegionCluster) == 20, "stored record");

struct ObjectBoundsSlot {
    float words[8];                   // the first 32 bytes of the type's geometry
};

// A loaded table: its bytes and the cache block that holds them (null when absent).
struct LoadedTable {
    ByteView view;
    CacheBlock* block = nullptr;
};

// ---- Level events ---------------------------------------------------------------------------
// A level event (20 bytes, as stored in the level's "links" entry).
struct LevelEvent {
    uint32_t triggerMask;
    uint16_t targetInstance;
    uint16_t value;
    uint16_t cinemaKey;
    uint16_t levelSlot;
    uint16_t delay;                   // seconds as a short float
    uint8_t state;                    // EVENT_* below
    uint8_t linkGroup;                // position in "link group types"; 0 none
    uint8_t message;
    uint8_t kind;
    uint8_t variant;
    uint8_t persistentBit;
};
static_assert(sizeof(LevelEvent) == 20, "stored record");

inline constexpr uint8_t EVENT_MAY_REFIRE = 0x1;
inline constexpr uint8_t EVENT_DELAYED = 0x2;
inline constexpr uint8_t EVENT_PERSISTED = 0xF0;   // fired, done, triggered, counted

inline constexpr int32_t TIMED_EVENT_SLOTS = 48;
struct TimedEventSlot {
    TimedEventSlot* prev;
    TimedEventSlot* next;
    LevelEvent* event;
    float delay;                      // ticks
};

// ---- WorldState -------------------------------------------------------------------------
struct WorldState {
    // The load stage, and whether template A has been copied.
    int32_t stage;
    int32_t templateALoaded;
    int32_t resetWord;
    // Data-image addresses of the tables fetched entry by entry, and the templates' sizes.
    uint32_t levelsIndexAddress;
    uint32_t textureSetsAddress;
    uint32_t objectsIndexAddress;
    uint32_t binariesIndexAddress;
    uint32_t graphicsetIndexAddress;
    uint32_t gridSectionsAddress;
    uint32_t cinemasIndexAddress;
    uint32_t templateAAddress;
    uint32_t templateBAddress;
    uint32_t templateASize;
    uint32_t templateBSize;
    // Loaded tables (offset tables hold their count and offset words only).
    LoadedTable levelsIndex;
    LoadedTable textureSets;
    LoadedTable objectsIndex;
    LoadedTable binariesIndex;
    LoadedTable graphicsetIndex;
    LoadedTable levelIndex;
    LoadedTable gridSections;
    LoadedTable gridBounds;
    LoadedTable collision;
    LoadedTable particleSwooshes;
    LoadedTable cinemasIndex;
    TypeAttributes* intelligence;     // native copies, one per "intelligence" entry
    int32_t intelligenceCount;
    CacheBlock* intelligenceBlock;
    CacheBlock* intelligenceOriginal; // the records before any network adjustment
    float netPlayerHeight;            // +48 of the first player character, for the player code
    LoadedTable levelPaths;
    uint8_t* persistentBitsA;
    uint8_t* persistentBitsB;
    LoadedTable objectTypes;
    LoadedTable objectTypes2;
    LoadedTable graphicsetType;
    LoadedTable dynamicLights;
    LoadedTable curves;
    LoadedTable rumbleTypes;
    LoadedTable rumbles;
    LoadedTable linkGroupTypes;
    // Cache blocks held for the run or the level.
    LoadedTable particleEffects;
    LoadedTable levelInfo;
    LoadedTable skyLayerBlock;
    LoadedTable animatedInstances;
    LoadedTable links;
    CacheBlock* matricesBlock;
    CacheBlock* actorBlock;           // the level actors
    // The frame's matrices, from the two halves of one pool.
    MatrixPool matrices;
    // The level actors, made from the animated instances; the player starts lead the array.
    ActorRecord* levelActors;
    int32_t playerStartCount;
    int32_t actorCount;
    float playerStart[3];             // the last player-start row's place, raised by 204.8
    CollisionRegion* playerStartRegion;
    std::atomic<int32_t> instancesReady;
    // Frame lists: the objects near enough to tick, draw, collide or be searched this frame.
    ObjectHeader* collidable[MAX_COLLIDABLE_OBJECTS];
    int32_t collidableCount;
    ActorRecord* drawnActors[MAX_DRAWN_ACTORS];
    int32_t drawnActorCount;
    ObjectHeader* eventStatics[MAX_EVENT_STATICS];
    int32_t eventStaticCount;
    ObjectHeader* ticked[MAX_TICKED_OBJECTS];
    int32_t tickedCount;
    ActorRecord* creatures[MAX_FRAME_CREATURES];
    int32_t creatureCount;
    ObjectHeader* proximityTriggers[MAX_PROXIMITY_TRIGGERS];
    int32_t proximityTriggerCount;
    ActorRecord* throwables[MAX_FRAME_THROWABLES];
    int32_t throwableCount;
    ObjectHeader* type1615[MAX_TYPE_1615_OBJECTS];
    int32_t type1615Count;
    ObjectHeader* type1613[MAX_TYPE_1613_OBJECTS];
    int32_t type1613Count;
    ObjectHeader* sortedDraws[MAX_SORTED_DRAWS];
    int32_t sortedDrawCount;
    // The think counter: the last place of the creature list whose turn to choose its targets
    // came this frame; the turn goes round in game time (a place each CREATURE_THINK_TICKS),
    // so creatureThinkCount places up to it took their turn this frame (none on some short frames,
    // several on long ones) and creatureThinkCarry holds the part of a turn owed to the next.
    int32_t creatureRoundRobin;
    int32_t creatureThinkCount;
    float creatureThinkCarry;
    // The frame's lighting: the key of the last frame and whether this frame relights.
    uint32_t lightingKey;
    int32_t relight;
    int32_t splitSceneryBuilt;        // split-screen: the statics' sub-list is built this frame
    uint32_t eventFaults;             // faults of level-event fields already reported
    int32_t nearestBone;              // the bone ActorNearestBone last found, for the event's caller
    // Level events, keyed by instance and by region, and the delayed ones waiting in timed slots.
    int32_t instanceEventCount;
    int32_t regionEventCount;
    const int32_t* instanceEventKeys;
    const int32_t* regionEventKeys;
    LevelEvent* instanceEvents;
    LevelEvent* regionEvents;
    ListHeader activeTimedEvents;
    ListHeader freeTimedEvents;
    TimedEventSlot timedEvents[TIMED_EVENT_SLOTS];
    // The grid sections near the views this frame, held until the frame's end.
    int32_t frameSectionCount;
    struct FrameSection {
        CacheBlock* block;
        float bounds[4];
    } frameSections[MAX_FRAME_GRID_SECTIONS];
    LightVolumeList frameLights[MAX_FRAME_GRID_SECTIONS];   // the sections' lights, for render
    int32_t frameSectionsLit;         // 1 when some list of frameLights has lights
    // The particle pool (the one g_ParticleSystem, set by WorldContextReset).
    ParticleSystem* particles;
    // The pools of simple instances and of actors spawned at run time.
    SimpleInstancePool simples;
    ActorPool actorPool;
    // The level's info record, its light direction and name.
    const uint8_t* levelInfoRecord;
    int16_t lightDirection[3];
    char levelName[LEVEL_NAME_SIZE];
    uint8_t renderVariant;            // level info byte 16 bit 2
    // The sky: its layer records and its turn, and the event statics' sub-tick accumulator.
    const uint8_t* skyLayers;
    int32_t skyLayerCount;
    float skyAngle;
    float skyRotation[4];
    float subTickAccumulator;
    // The level's pool of dynamic lights.
    LightPool* lightPool;
    // The special-level flag (arenas and bosses), the current slot, the level change and its fade.
    int32_t specialLevel;
    int32_t currentLevelSlot;         // -1 none
    int32_t transitionKind;
    int32_t transitionState;
    float transitionFadeTime;
    int32_t warpPending;
    uint8_t warpDest[20];
    int32_t warpKey;
    int32_t requestedLevelId;
    int32_t returnLevelSlot;          // the slot played before the current one (-1 none): the save portal's way back
    int32_t transitionWords[2];       // cleared with the warp key; the game modes set them
    // The weapons cycling may offer, the cheats at the last load, the special types' bounds.
    int32_t weaponRangeFirst;
    int32_t weaponRangeEnd;
    uint32_t cheatMaskAtLoad;
    ObjectBoundsSlot specialBounds[SPECIAL_BOUNDS_COUNT];
    // Shoot info: non-zero first word of cartridge entry 20 (the title menu swaps two texts).
    int32_t shootInfo;
    // Words the game keeps with the level: the level frame counter, the number of level slots,
    // the scenery word (1 at load; cleared during death cut-scenes), the unlocked-cheats copy.
    uint32_t levelFrameCounter;
    int32_t levelCount;
    int32_t sceneryWord;
    uint32_t unlockedCheats;
    // Picture sets of "graphicset index", by position.
    PictureSet pictureSets[MAX_PICTURE_SETS];
    int32_t pictureSetCount;
};

// ---- The world context ------------------------------------------------------------------
// One record for every world global, reset whole at the start of the run and by each test.
struct PlaneCaches {
    const CollisionRegion* floorNormalKey;
    float floorNormal[3];
    const CollisionRegion* floorUnitKey;
    float floorUnit[3];
    const CollisionRegion* ceilingNormalKey;
    float ceilingNormal[3];
    const CollisionRegion* ceilingUnitKey;
    float ceilingUnit[3];
    const CollisionRegion* floorQuatKey;
    float floorQuat[4];
    const CollisionRegion* ceilingQuatKey;
    float ceilingQuat[4];
};

// The published collision mesh of the current level.
struct CollisionMesh {
    RegionInfo* infos;
    int32_t infoCount;
    CollisionVertex* vertices;
    int32_t vertexCount;
    CollisionRegion* regions;
    int32_t regionCount;
    RegionCluster* clusters;
    int32_t clusterCount;
};

struct WorldContext {
    WorldState state;
    uint8_t persistentBitsA[PERSISTENT_A_SIZE];
    uint8_t persistentBitsB[PERSISTENT_B_SIZE];
    StaticLightSet* defaultLightSet = &g_DefaultLightSet;   // the drawing code's default set
    PlaneCaches planes;
    CollisionMesh mesh;
    uint32_t animEventTally;          // events dispatched by animations
};

extern WorldContext g_WorldContext;
extern WorldState& g_WorldState;
extern uint8_t (&g_PersistentBitsA)[PERSISTENT_A_SIZE];
extern uint8_t (&g_PersistentBitsB)[PERSISTENT_B_SIZE];
// Published region array and count (read by saves and the network session layer).
extern CollisionRegion*& g_CollisionRegions;
extern int32_t& g_CollisionRegionCount;

// Where the world's reports go (stderr by default); tests may collect them.
using WorldReportHandler = void (*)(const char* text);
void WorldSetReportHandler(WorldReportHandler handler);
void WorldReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Clears every world global: no tables, no level (slot -1), default lights, empty caches.
// Holds no cache reference afterwards (the caller stops or restarts the cache itself).
void WorldContextReset();

// ---- Loading the run-long tables -------------------------------------------------------
// Routines that the level loader plugs into the table reads; each may be null.
struct GameDataHooks {
    PostLoadRoutine particleEffects = nullptr;   // cartridge entry 4
    PostLoadRoutine unpack = nullptr;            // curves, rumbles, rumble types
    void (*intelligence)(WorldState* world) = nullptr;   // after the native copies are made
};

// LoadGameData's table reads: the cartridge index at root and its entries into items 3-4 in
// the loader's order, the templates (unless a saved game waits), the weapon range and cheat
// mask, then g_GameDataReady. 0, or -1 when the root or a required table cannot be read
// (reported through the cache's report handler; g_GameDataReady stays 0).
int32_t LoadGameDataTables(WorldState* world, uint32_t root, const GameDataHooks* hooks = nullptr);
// Whether the mapped data image (g_DataImageBase) holds a cartridge index at 0 whose levels
// index lists a first level with a readable level index: without one no level can be played.
bool DataImageHoldsALevel();

// Fills g_DefaultLightSet, the level's light direction and the render variant from a level
// info record (at least 20 bytes; shorter records change nothing).
void ApplyLevelInfoLights(WorldState* world, ByteView levelInfo);

// Copies a "level name" entry into the world's name buffer (at most 63 bytes, terminated).
void SetLevelName(WorldState* world, ByteView name);

// ---- Accessors (every index is checked: out of range gives null, -1 or 0) --------------
TypeAttributes* TypeAttributesAt(const WorldState* world, int32_t n);
TypeAttributes* FindTypeAttributes(const WorldState* world, int32_t objectClass, int32_t word);
int32_t TypeIndexById(const WorldState* world, int32_t id);
int32_t TypeIdByIndex(const WorldState* world, int32_t n);
uint32_t ObjectIndexAddress(const WorldState* world, int32_t n);
// 1 with the address and size of texture set n; 0 (outputs 0) when there is none.
int32_t TextureSetAddress(const WorldState* world, int32_t n, uint32_t* address, uint32_t* size);
CollisionRegion* RegionByIndex(const WorldState* world, int32_t n);
int32_t RegionIndexOf(const WorldState* world, const CollisionRegion* region);
// The region's group record, or null (inline: the mover asks it at every region it crosses).
inline RegionInfo* RegionInfoOf(const WorldState*, const CollisionRegion* region)
{
    const CollisionMesh& m = g_WorldContext.mesh;
    if (!region || region->group >= m.infoCount) return nullptr;
    return &m.infos[region->group];
}
ByteView ParticleSwooshRecord(const WorldState* world, int32_t n);
const uint8_t* DynamicLightRecord(const WorldState* world, int32_t n);
const uint8_t* CurveRecord(const WorldState* world, int32_t n);
const PictureSet* GraphicSetByType(const WorldState* world, int32_t key);
int32_t FindActors(const WorldState* world, int32_t typeId, int32_t objectClass, int32_t word,
                   ActorRecord** out, int32_t max);
// Fills the bounds slot of a special type 3500-3504 from its geometry. 1 when filled, 0 when
// the id has no slot, is unknown or its geometry cannot be read (the slot is left as it was).
int32_t ObjectBounds(WorldState* world, int32_t typeId);

// Position of key in a stored key table {int32 unused, int32 count, sorted int32 keys}, or -1.
int32_t KeyTablePosition(ByteView table, int32_t key);
