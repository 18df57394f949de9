// mesh_builder.h -- a level's stored "collision" entry made from an N x M height field: two
// triangles per cell wound so floors face +y, neighbour links, clusters of consecutive regions,
// a group per cell with its region info, and options that write the faults a reader must catch.
#pragma once

#include <cstdint>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

// One cell is 512 stored units (15 world units), so corner positions are exact in floats.
inline constexpr int32_t MESH_CELL_STORED = 512;
inline constexpr float MESH_UNIT = 0.029296875f;   // world units per stored unit

// Region flags as a cell's regions store them (MeshSpec::cellFlags); the movement reads a steep
// floor from STEEP (or from the floor normal with STEEP_BY_NORMAL), and a body facing down a
// steep floor that also has LEDGE slides.
inline constexpr uint16_t MESH_REGION_LIQUID = 0x0001;
inline constexpr uint16_t MESH_REGION_STEEP = 0x0008;
inline constexpr uint16_t MESH_REGION_LEDGE = 0x0010;
inline constexpr uint16_t MESH_REGION_HAS_CEILING = 0x0040;
inline constexpr uint16_t MESH_REGION_STEEP_BY_NORMAL = 0x2000;

// The fields of a 100-byte region info record that the collision code reads.
struct MeshGroupInfo {
    float liquidSurface = 0.0f;       // +32
    uint16_t skyLayerMask = 0;        // +36: the level's sky layers shown in the group (bit i: record i)
    uint32_t groupFlags = 0;          // +68
    float hazardInterval = 0.0f;      // +40: seconds between hazard hits
    uint16_t hazardPoints = 0;        // +80
    uint8_t kindByte82 = 0;           // +82 (bit 7: a kind some movers may not cross)
    uint8_t currentFlags = 0;         // +83
    uint8_t kindByte84 = 0;           // +84 (bit 1: likewise)
    uint8_t materialA = 0;            // +88
    uint8_t materialB = 0;            // +89
    uint8_t mapColour = 0;            // +92 (the map's colour, 0..10)
    uint8_t currentStrength = 0;      // +93
    int8_t currentDirection[3] = {0, 0, 0};   // +95
    // Fog and music: a far plane of 0 writes no fog record.
    int16_t fogRecord = 0;            // +0
    uint8_t fogBlendSeconds = 0;      // +2
    uint8_t musicTrack = 0;           // +3
    uint8_t fogColour[4] = {0, 0, 0, 0};    // +4
    float fogFar = 0.0f;              // +8
    int16_t fogNear = 0;              // +12
    uint8_t fieldOfView = 0;          // +14
    uint8_t musicVolume = 0;          // +15
    float sightRange = 0.0f;          // +16: creatures see players in the group to this less 102.4
    uint8_t underColour[4] = {0, 0, 0, 0};  // +20
    float underFar = 0.0f;            // +24
    int16_t underNear = 0;            // +28
    uint8_t underFieldOfView = 0;     // +30
    uint8_t fogBand = 0;              // +31
    // What a player reads of its region.
    float eyeOffset = 0.0f;           // +44
    float speedFactor = 1.0f;         // +48
    float launchTarget[3] = {0.0f, 0.0f, 0.0f};   // +52
    float arcHeight = 0.0f;           // +64
    int32_t warpLevel = 0;            // +72: the level a warp region sends to
    int32_t levelId = 0;              // +76
    uint8_t launchSeconds = 0;        // +94
};

struct MeshFaults {
    int32_t badVertexRegion = -1;     // this region's vertex 1 index is the vertex count
    int32_t badNeighbourRegion = -1;  // this region's first linked neighbour index is the region count
    int32_t badRecordSizePart = -1;   // part 0..3 written with records 4 bytes longer
    int32_t overrunPart = -1;         // part 0..3 whose count claims one record more than written
    bool clusterOverflow = false;     // the last cluster counts one region more than exist
};

struct MeshSpec {
    int32_t columns = 1;              // cells along x
    int32_t rows = 1;                 // cells along z
    int32_t originX = 0;              // stored units of corner (0, 0)
    int32_t originZ = 0;
    int32_t cellStored = MESH_CELL_STORED;   // a cell's side in stored units (a wide floor takes larger cells)
    // Corner heights in stored units, (columns + 1) x (rows + 1), row by row (z), then x.
    // Empty: floor 0, ceiling 8192 (240 world units) above the floor.
    std::vector<int32_t> floor;
    std::vector<int32_t> ceiling;
    // Per cell, row by row; empty: flags 0, mask 1, group = cell index.
    std::vector<uint16_t> cellFlags;
    std::vector<uint32_t> cellMasks;
    std::vector<int32_t> cellGroups;
    // Region info per group; groups without an entry get a default record.
    std::vector<MeshGroupInfo> groups;
    // Links written as "no neighbour": region r's edge e. Cutting one side of a shared edge leaves
    // a one-way link (the other region still links across); cutting both makes a wall.
    struct Cut {
        int32_t region;
        int32_t edge;
    };
    std::vector<Cut> cutLinks;
    int32_t clusterSize = 16;
    MeshFaults faults;
};

// Region of triangle t (0 or 1) of cell (column, row): 2 x (row x columns + column) + t.
// Triangle 0 has the corners (x0, z0), (x0, z1), (x1, z0); triangle 1 (x1, z0), (x0, z1), (x1, z1).
int32_t MeshRegionIndex(const MeshSpec& spec, int32_t column, int32_t row, int32_t t);
int32_t MeshVertexIndex(const MeshSpec& spec, int32_t column, int32_t row);

// The 100-byte stored region info record.
Bytes RegionInfoRecord(const MeshGroupInfo& info);
// The stored "collision" entry: an offset table {0 region infos (plane table), 1 vertices
// (plane table), 2 regions (record table {20, count}), 3 clusters (plane table)}.
Bytes BuildCollisionEntry(const MeshSpec& spec);

}  // namespace datagen
