// collision.h -- the level's collision mesh: building it from the stored "collision" entry,
// the geometric queries on one region, the group walks, the mesh searches and bounds helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/tables.h"
#include "world/worldstate.h"

// Stored units: every stored coordinate times this is world units (15/512).
inline constexpr float COLLISION_UNIT = 0.029296875f;
inline constexpr float NO_FLOOR_HEIGHT = -14336.0f;
inline constexpr int32_t MAX_REGION_GROUP = 4096;
inline constexpr uint16_t NO_NEIGHBOUR = 0xFFFF;

// Stored record sizes of the four parts.
inline constexpr int32_t STORED_REGION_INFO_SIZE = 100;
inline constexpr int32_t STORED_VERTEX_SIZE = 16;
inline constexpr int32_t STORED_REGION_SIZE = 20;
inline constexpr int32_t STORED_CLUSTER_SIZE = 20;

// Region flags.
inline constexpr uint16_t REGION_LIQUID = 0x0001;
inline constexpr uint16_t REGION_SWITCHABLE = 0x0002;
inline constexpr uint16_t REGION_OPEN = 0x0004;
inline constexpr uint16_t REGION_STEEP = 0x0008;
inline constexpr uint16_t REGION_LEDGE = 0x0010;
inline constexpr uint16_t REGION_CHECK_LINKS = 0x0020;
inline constexpr uint16_t REGION_HAS_CEILING = 0x0040;
inline constexpr uint16_t REGION_SPECIAL_BORDER = 0x0080;
inline constexpr uint16_t REGION_AUTOMAP_SEEN = 0x0400;
inline constexpr uint16_t REGION_KIND_BORDER = 0x1000;
inline constexpr uint16_t REGION_STEEP_BY_NORMAL = 0x2000;
inline constexpr uint16_t REGION_SEARCH_MARK = 0x8000;

// ---- Build ------------------------------------------------------------------------------
// Converts one 16-byte stored vertex in place (four int32 to four floats x COLLISION_UNIT).
void CollisionVertexFromStored(CollisionVertex* vertex);
// Fills a region from a 20-byte stored record. A vertex index at or past vertexCount leaves
// that reference null; a neighbour index at or past regionCount (or 0xFFFF) gives null.
void CollisionRegionBuild(CollisionRegion* out, const uint8_t* stored, CollisionVertex* vertexBase,
                          int32_t vertexCount, CollisionRegion* regionBase, int32_t regionCount);

struct CollisionBuildOptions {
    ByteView automapBits;             // the current level's automap bits (may be empty)
    int32_t cutsceneCamera = 0;       // non-zero while a cut-scene drives the camera
};

// Bytes of the built block for a stored "collision" entry, or 0 (with a reason) when the
// entry is bad: a record size other than 100/16/20/20, a table past its entry, or cluster
// counts above the region count.
uint32_t CollisionBuildSize(ByteView stored, char* why, size_t whySize);
// Builds the mesh into out (8-aligned, at least CollisionBuildSize bytes) as an offset table of
// four record tables {RegionInfo, vertices, regions, clusters}, the regions native records with
// the header {sizeof(CollisionRegion), count}; applies the automap flags and the mask rules.
// False (with a reason, mesh untouched) when the entry is bad.
bool CollisionBuild(ByteView stored, uint8_t* out, uint32_t outSize, const CollisionBuildOptions& options,
                    CollisionMesh* mesh, char* why, size_t whySize);
// Makes a built mesh the level's mesh (the published region array and count) and clears the
// plane caches. A null mesh unpublishes.
void CollisionPublish(const CollisionMesh* mesh);
// Changes with every CollisionPublish: what is remembered about the regions of one published mesh
// (their addresses, their seen flags) is stale once it differs.
uint32_t CollisionMeshSerial();
// Clears the one-entry plane caches.
void CollisionClearPlaneCaches();

// ---- Region queries (each accepts a null region) --------------------------------------
// Whether the region's three vertex pointers lie inside the published mesh's vertex array.
// Inline, like RegionIsValid: the mover asks both at every region it crosses.
inline bool RegionHasVertices(const CollisionRegion* region)
{
    const CollisionMesh& m = g_WorldContext.mesh;
    if (!m.vertices) return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(m.vertices);
    const uintptr_t end = base + static_cast<uintptr_t>(m.vertexCount) * sizeof(CollisionVertex);
    for (const CollisionVertex* v : region->vertex) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(v);
        if (!v || (at & 3) != 0 || at < base || at + sizeof(CollisionVertex) > end) return false;
    }
    return true;
}

inline int32_t RegionIsValid(const CollisionRegion* region)
{
    return region && region->group <= MAX_REGION_GROUP && RegionHasVertices(region) ? 1 : 0;
}
int32_t PointInRegionXZ(const CollisionRegion* region, float x, float z);
float RegionFloorHeight(const CollisionRegion* region, float x, float z);
float RegionCeilingHeight(const CollisionRegion* region, float x, float z);
void RegionFloorNormal(float out[3], const CollisionRegion* region);
void RegionFloorUnitNormal(float out[3], const CollisionRegion* region);
void RegionCeilingNormal(float out[3], const CollisionRegion* region);
void RegionFloorQuat(float out[4], const CollisionRegion* region);
void RegionCeilingQuat(float out[4], const CollisionRegion* region);
float RegionEdgeYaw(const CollisionRegion* region, int32_t edge);
float RegionSlopeAngle(const CollisionRegion* region);
int32_t RegionIsSteep(const CollisionRegion* region);
float RegionFloorPitch(const CollisionRegion* region, float x1, float z1, float x2, float z2);
uint8_t RegionMaterialA(const CollisionRegion* region);
uint8_t RegionMaterialB(const CollisionRegion* region);
void RegionCentroid(const CollisionRegion* region, float out[3]);
float RegionCentroidDistance(const CollisionRegion* a, const CollisionRegion* b);

// Group walks (explicit stack; a connected group of any size).
void RegionGroupSetFloor(CollisionRegion* region, float height);
void RegionGroupMark(CollisionRegion* region);
void RegionGroupUnmark(CollisionRegion* region);
void RegionClearSearchMarks(CollisionRegion* region);

// ---- Mesh search ------------------------------------------------------------------------
// The region under (x, z) whose floor lies strictly below y and nearest to it, skipping one
// region; null before the game data is ready.
CollisionRegion* FindRegionExcluding(const CollisionRegion* excluded, float x, float y, float z);
// The region holding (x, z) whose floor is nearest to y (either side); null before the game
// data is ready or when no region holds the point.
CollisionRegion* FindRegionAtPoint(const WorldState* world, const float point[3]);

// ---- Bounds -------------------------------------------------------------------------------
// box = {min x, y, z, max x, y, z}; rect = {min x, min z, max x, max z}; points 3 floats each.
void BoundsFromPoints(float box[6], int32_t n, const float* points);
void BoundsExtend(float box[6], int32_t n, const float* points);
void BoundsExtendXZ(float rect[4], int32_t n, const float* points);
