// lights.h -- dynamic point lights (the pool of 10, the driver's light table, shadow bending),
// level light volumes baked into vertex colours ("Lit Vertices" blocks), and the colour helpers.
#pragma once

#include <cstdint>

#include "base/cheatbits.h"
#include "base/lists.h"
#include "data/cache.h"

// ---- Dynamic lights ---------------------------------------------------------------------
inline constexpr int32_t DYNAMIC_LIGHT_COUNT = 10;         // lights per level pool
inline constexpr int32_t LIGHT_TABLE_HALF = 40;            // entries per half of the table
inline constexpr int32_t LIGHT_TABLE_ENTRIES = 2 * LIGHT_TABLE_HALF;
inline constexpr uint32_t LIGHT_ENTRY_BYTES = 16;
inline constexpr uint32_t GEOMETRY_DYNAMIC_LIGHTS = 0x4000;   // 0xB6 / 0xB7 bit
inline constexpr int16_t LIGHT_SLOT_OFF = -32768;             // range of a switched-off slot

// A "dynamic lights" row (stored, at least 8 bytes): range (u16), second parameter (i16),
// colour R, G, B and a fourth byte at 4-7.
inline constexpr int32_t DYNAMIC_LIGHT_RECORD_MIN = 8;

struct LightRecord {
    ListLinks links;                 // on the pool's active or free list
    const uint8_t* definition;       // the "dynamic lights" row, or null
    float intensity;                 // 1.0 when taken from the pool
    int16_t position[3];             // world units
    int16_t active;                  // non-zero: lit this frame
};

struct LightPool {
    ListHeader active;
    ListHeader free;
    LightRecord records[DYNAMIC_LIGHT_COUNT];
};

// The level's pool (rebuilt at every level load).
extern LightPool g_LightPool;

void InitLightPool(LightPool* pool);
// Row `type` of the world's "dynamic lights" table as definition; null when the pool is empty
// or the table has no such row of 8 bytes or more.
LightRecord* AllocLightByType(LightPool* pool, int32_t type);
LightRecord* AllocLight(LightPool* pool, const uint8_t* definition);
void FreeLight(LightPool* pool, LightRecord* record);
LightRecord* FirstLight(LightPool* pool);
LightRecord* NextLight(LightPool* pool, LightRecord* record);

// The driver's light table: 2 halves of 40 entries. The frame's table flip (FlipLightBuffer)
// makes the write start 0 or 40; each EmitDynamicLights fills the next 10 entries.
void FlipLightTable();
int32_t LightTableWriteStart();
int32_t LightTableIndex();
// The table itself (static data, 80 x 16 bytes), for readers of the lists.
const uint8_t* LightTableEntry(int32_t index);
const void* LightTableBase();
inline constexpr uint32_t LIGHT_TABLE_BYTES = LIGHT_TABLE_ENTRIES * LIGHT_ENTRY_BYTES;

// One view's point lights: 0xB6 0x4000 when no light is active (or the half is used up), else
// 0xB7 0x4000 and ten move-memory commands to slots 0x8A, 0x8C, ... 0x9C. viewMatrix carries
// world positions into the view's space.
void EmitDynamicLights(LightPool* pool, const float viewMatrix[16]);

// Bends a blob shadow at (x, y, z) toward the first 10 active lights within range (Manhattan
// distance): direction += c x the unit vector to the light, darkness -= c, c = (1 - d / range) x 0.4.
void AdjustShadowForLights(LightPool* pool, float x, float y, float z, float direction[3], float* darkness);

// ---- Level light volumes ----------------------------------------------------------------
inline constexpr uint32_t STORED_LIGHT_BYTES = 72;         // 18 int32 words
inline constexpr int32_t LIT_VERTICES_MAX_VOLUMES = 64;
inline constexpr int32_t LEVEL_LIGHT_LISTS = 128;          // loaded grid sections
inline constexpr uint32_t LIT_VERTICES_MARK = 0xDEADBEEF;

inline constexpr int32_t LIGHT_SHAPE_SPHERE = 0;
inline constexpr int32_t LIGHT_SHAPE_BOX = 1;
inline constexpr int32_t LIGHT_SHAPE_CONE = 2;

// ---- Light set ------------------------------------------------------------------------------
// 24 bytes: ambient colour twice, directional colour twice, direction x 127.
struct StaticLightSet {
    uint8_t ambient[3];
    uint8_t pad3;
    uint8_t ambientCopy[3];
    uint8_t pad7;
    uint8_t directional[3];
    uint8_t pad11;
    uint8_t directionalCopy[3];
    uint8_t pad15;
    int8_t direction[3];
    uint8_t pad19[5];
};
static_assert(sizeof(StaticLightSet) == 24, "light-set layout of the display lists");

// The default light set: the level info's colours and direction, used where no light volume
// reaches. The world fills it at each level load.
extern StaticLightSet g_DefaultLightSet;

struct LightVolume {
    float hardness;
    float wrap;                      // lighting of faces turned away
    float colour[3];                 // 0..255
    float direction[3];              // shape 1
    float worldToLight[16];
    float lightToWorld[16];
    float bounds[6];                 // world box of the unit cube: min x, y, z, max x, y, z
    uint8_t negative;
    uint8_t unrotated;
    uint8_t flickerKind;             // 0 none, 1 by light, 2 by position
    uint8_t shape;
    uint8_t flickerPhase;
    uint8_t pad[3];
};
static_assert(sizeof(LightVolume) == 192, "loaded grid sections hold 192-byte lights");

// Builds a volume from a stored light (72 bytes). 0, leaving the volume cleared, when the light
// is degenerate (a zero half size, or words that make no finite volume): the caller skips it.
int32_t SetupLightRecord(LightVolume* volume, const uint8_t* stored);

// (x, y, z) in the volume's unit space. 1 with the direction and falloff when lit; 0 with
// direction (1, 0, 0) and falloff 0 outside.
int32_t LightAtVertex(const LightVolume* volume, float x, float y, float z, float direction[3], float* falloff);

// Flicker offset of a volume this frame, from the 90-entry flicker table.
float LightFlickerValue(const LightVolume* volume);

// The light volumes of the level's loaded grid sections, published by level loading.
struct LightVolumeList {
    const LightVolume* volumes;
    int32_t count;
};
void SetLevelLightVolumes(const LightVolumeList* lists, int32_t count);

// "Lit Vertices": a copy of the geometry's vertex table with lit colours. Without flicker:
// {0, 0} then the table at 8. With a flickering volume: {1, 16, table size + 16, 0xDEADBEEF},
// the table at 16, then R, G, B, 0 per vertex (each 30..225).
// section: a loaded grid section (its entry 2 holds the volumes) or null for the level's
// volumes. bounds: min x, y, z, max x, y, z. matrices: matrixCount matrices (null: identity);
// skinned geometry takes a vertex's matrix from the high byte of its flag word, other geometry
// matrix 0. Null with *fault set for data that cannot be lit (colour offsets short of the
// vertices, a matrix that does not exist, a bad table); null with *fault null when the cache
// has no room.
CacheBlock* BuildLitVertices(const CacheBlock* geometry, const CacheBlock* section, const float bounds[6],
                             const float* matrices, int32_t matrixCount, int32_t skinned, const char** fault);

// The context of a "lit vertices" derived request: source A the expanded geometry, source B the
// grid section or null. It must stay valid until the request is filed.
struct LitVerticesParams {
    float bounds[6];
    const float* matrices;
    int32_t matrixCount;
    int32_t skinned;
};
// The derived-request routine; bad data rejects the request (reported once).
void LitVerticesRoutine(void* context, CacheRequestRecord* request);

// ---- Colour helpers (in place) ----------------------------------------------------------
void RotateHue(int8_t angle, uint8_t* r, uint8_t* g, uint8_t* b);
void BlendTowardMax(int32_t percent, uint8_t* r, uint8_t* g, uint8_t* b);
void DarkenColour(int32_t percent, uint8_t* r, uint8_t* g, uint8_t* b);
// h in turns (only the fraction counts), s and v 0..1; out 0..1.
void HsvToRgb(float out[3], float h, float s, float v);
