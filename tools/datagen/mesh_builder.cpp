// mesh_builder.cpp -- stored collision entries from height fields.
#include "datagen/mesh_builder.h"

#include <algorithm>
#include <cstring>

#include "datagen/tables.h"

namespace datagen {

namespace {

int32_t CellCount(const MeshSpec& s)
{
    return s.columns * s.rows;
}

int32_t GroupOfCell(const MeshSpec& s, int32_t cell)
{
    // With no group list, each cell is its own group; a non-empty list must hold an entry for
    // every cell.
    return s.cellGroups.empty() ? cell : s.cellGroups[static_cast<size_t>(cell)];
}

int32_t FloorAt(const MeshSpec& s, int32_t v)
{
    return s.floor.empty() ? 0 : s.floor[static_cast<size_t>(v)];
}

int32_t CeilingAt(const MeshSpec& s, int32_t v)
{
    // With no ceiling heights, the ceiling sits 8192 stored units above that corner's floor, which
    // itself defaults to 0.
    return s.ceiling.empty() ? FloorAt(s, v) + 8192 : s.ceiling[static_cast<size_t>(v)];
}

// Writes each record of rows (record size bytes each, padded by extra zero bytes) as a plane
// table, with the count raised by countDelta.
Bytes PlaneTable(const std::vector<Bytes>& records, uint32_t size, uint32_t extra, int32_t countDelta)
{
    PlaneTableWriter writer(size + extra);
    for (const Bytes& r : records) {
        Bytes padded = r;
        // Each record is zero-padded to the full record size, which includes any extra bytes; a
        // longer record would be cut to that size.
        padded.resize(size + extra, 0);
        writer.AddRecord(padded);
    }
    Bytes out = writer.Build();
    const uint32_t count = static_cast<uint32_t>(static_cast<int32_t>(records.size()) + countDelta);
    // The count is copied over bytes 4..7 of the built table in native byte order, so countDelta 1
    // makes the table claim one record more than it holds.
    std::memcpy(out.data() + 4, &count, 4);
    return out;
}

}  // namespace

int32_t MeshRegionIndex(const MeshSpec& spec, int32_t column, int32_t row, int32_t t)
{
    // For example, with 3 columns, cell (1, 2) triangle 1 is 2 x (2 x 3 + 1) + 1 = 15.
    return 2 * (row * spec.columns + column) + t;
}

int32_t MeshVertexIndex(const MeshSpec& spec, int32_t column, int32_t row)
{
    // Rows of corners are columns + 1 long, so with 3 columns, corner (1, 2) is 2 x 4 + 1 = 9.
    return row * (spec.columns + 1) + column;
}

Bytes RegionInfoRecord(const MeshGroupInfo& info)
{
    // The record starts all zeros, and only the listed offsets are filled in native byte order;
    // bytes 38..39, 85..87, 90..91 and 98..99 stay zero.
    Bytes r(100, 0);
    std::memcpy(r.data() + 0, &info.fogRecord, 2);
    r[2] = info.fogBlendSeconds;
    r[3] = info.musicTrack;
    std::memcpy(r.data() + 4, info.fogColour, 4);
    std::memcpy(r.data() + 8, &info.fogFar, 4);
    std::memcpy(r.data() + 12, &info.fogNear, 2);
    r[14] = info.fieldOfView;
    r[15] = info.musicVolume;
    std::memcpy(r.data() + 16, &info.sightRange, 4);
    std::memcpy(r.data() + 20, info.underColour, 4);
    std::memcpy(r.data() + 24, &info.underFar, 4);
    std::memcpy(r.data() + 28, &info.underNear, 2);
    r[30] = info.underFieldOfView;
    r[31] = info.fogBand;
    std::memcpy(r.data() + 32, &info.liquidSurface, 4);
    std::memcpy(r.data() + 36, &info.skyLayerMask, 2);
    std::memcpy(r.data() + 40, &info.hazardInterval, 4);
    std::memcpy(r.data() + 44, &info.eyeOffset, 4);
    std::memcpy(r.data() + 48, &info.speedFactor, 4);
    std::memcpy(r.data() + 52, info.launchTarget, 12);
    std::memcpy(r.data() + 64, &info.arcHeight, 4);
    std::memcpy(r.data() + 72, &info.warpLevel, 4);
    std::memcpy(r.data() + 76, &info.levelId, 4);
    // Written out of offset order but into its own bytes 68..71, so nothing written earlier is
    // overlapped.
    std::memcpy(r.data() + 68, &info.groupFlags, 4);
    std::memcpy(r.data() + 80, &info.hazardPoints, 2);
    r[82] = info.kindByte82;
    r[83] = info.currentFlags;
    r[84] = info.kindByte84;
    r[88] = info.materialA;
    r[89] = info.materialB;
    r[92] = info.mapColour;
    r[93] = info.currentStrength;
    r[94] = info.launchSeconds;
    // Each signed direction byte is stored by its bit pattern, so -1 becomes 255.
    for (int32_t i = 0; i < 3; ++i) r[95 + i] = static_cast<uint8_t>(info.currentDirection[i]);
    return r;
}

Bytes BuildCollisionEntry(const MeshSpec& s)
{
    const MeshFaults& f = s.faults;
    const int32_t cells = CellCount(s);
    const int32_t regionCount = 2 * cells;
    const int32_t vertexCount = (s.columns + 1) * (s.rows + 1);

    int32_t groupCount = static_cast<int32_t>(s.groups.size());
    // Enough records are made for the largest group any cell names; for example, two listed groups
    // and cell groups {0, 5} give six records, four of them defaults.
    for (int32_t c = 0; c < cells; ++c) groupCount = std::max(groupCount, GroupOfCell(s, c) + 1);
    std::vector<Bytes> infos;
    for (int32_t g = 0; g < groupCount; ++g) {
        infos.push_back(RegionInfoRecord(g < static_cast<int32_t>(s.groups.size()) ? s.groups[static_cast<size_t>(g)]
                                                                                   : MeshGroupInfo{}));
    }

    std::vector<Bytes> vertices;
    for (int32_t row = 0; row <= s.rows; ++row) {
        for (int32_t column = 0; column <= s.columns; ++column) {
            const int32_t v = MeshVertexIndex(s, column, row);
            ByteWriter w;
            // Each 16-byte vertex holds x, floor, z and ceiling in stored units, in the row-by-row
            // order of MeshVertexIndex.
            w.I32(s.originX + column * s.cellStored).I32(FloorAt(s, v));
            w.I32(s.originZ + row * s.cellStored).I32(CeilingAt(s, v));
            vertices.push_back(w.Take());
        }
    }

    // Regions, with the corner positions (x, z) of each kept for the cluster boxes.
    std::vector<Bytes> regions;
    std::vector<float> cornerX;
    std::vector<float> cornerZ;
    for (int32_t row = 0; row < s.rows; ++row) {
        for (int32_t column = 0; column < s.columns; ++column) {
            const int32_t cell = row * s.columns + column;
            const uint16_t flags = s.cellFlags.empty() ? 0 : s.cellFlags[static_cast<size_t>(cell)];
            const uint32_t mask = s.cellMasks.empty() ? 1 : s.cellMasks[static_cast<size_t>(cell)];
            const int32_t a = MeshVertexIndex(s, column, row);
            const int32_t b = MeshVertexIndex(s, column + 1, row);
            const int32_t c = MeshVertexIndex(s, column + 1, row + 1);
            const int32_t d = MeshVertexIndex(s, column, row + 1);
            auto link = [&](int32_t cc, int32_t rr, int32_t t) -> int32_t {
                // Links that would leave the grid store 0xFFFF, the same value a cut writes.
                if (cc < 0 || rr < 0 || cc >= s.columns || rr >= s.rows) return 0xFFFF;
                return MeshRegionIndex(s, cc, rr, t);
            };
            // Link i is the edge from corner i to corner i + 1: triangle 0 meets the left cell,
            // its own triangle 1 across the diagonal, then the cell at row - 1; triangle 1 meets
            // its own triangle 0, then the cell at row + 1, then the cell at column + 1.
            const int32_t corners[2][3] = {{a, d, b}, {b, d, c}};
            const int32_t links[2][3] = {
                {link(column - 1, row, 1), link(column, row, 1), link(column, row - 1, 1)},
                {link(column, row, 0), link(column, row + 1, 0), link(column + 1, row, 0)},
            };
            for (int32_t t = 0; t < 2; ++t) {
                const int32_t index = MeshRegionIndex(s, column, row, t);
                int32_t v[3] = {corners[t][0], corners[t][1], corners[t][2]};
                int32_t n[3] = {links[t][0], links[t][1], links[t][2]};
                // Fault options point one index past the last vertex or past the last region, and
                // they affect only the written record, not the stored corners.
                if (index == f.badVertexRegion) v[1] = vertexCount;
                if (index == f.badNeighbourRegion) n[1] = regionCount;
                for (const MeshSpec::Cut& cut : s.cutLinks) {
                    // Cuts with an edge outside 0..2 are ignored, and repeated cuts of one edge
                    // write the same value.
                    if (cut.region == index && cut.edge >= 0 && cut.edge < 3) n[cut.edge] = 0xFFFF;
                }
                ByteWriter w;
                // A region record is 20 bytes: group, flags, three corners, three links and the
                // mask, matching the record size in the region table header.
                w.U16(static_cast<uint16_t>(GroupOfCell(s, cell))).U16(flags);
                for (int32_t i = 0; i < 3; ++i) w.U16(static_cast<uint16_t>(v[i]));
                for (int32_t i = 0; i < 3; ++i) w.U16(static_cast<uint16_t>(n[i]));
                w.U32(mask);
                regions.push_back(w.Take());
                for (int32_t i = 0; i < 3; ++i) {
                    const int32_t vi = corners[t][i];
                    const int32_t vc = vi % (s.columns + 1);
                    const int32_t vr = vi / (s.columns + 1);
                    // Three corner positions are kept per region in world units, so region r's
                    // corners sit at entries 3r to 3r + 2.
                    cornerX.push_back(static_cast<float>(s.originX + vc * s.cellStored) * MESH_UNIT);
                    cornerZ.push_back(static_cast<float>(s.originZ + vr * s.cellStored) * MESH_UNIT);
                }
            }
        }
    }

    std::vector<Bytes> clusters;
    // Any size below 1 falls back to 16; for example, 40 regions with size 16 make clusters of 16,
    // 16 and 8 regions.
    const int32_t size = s.clusterSize > 0 ? s.clusterSize : 16;
    for (int32_t first = 0; first < regionCount; first += size) {
        const int32_t count = std::min(size, regionCount - first);
        // With no regions the loop never runs, so these first-corner reads happen only when a
        // cluster has at least one region.
        float minX = cornerX[static_cast<size_t>(3 * first)], maxX = minX;
        float minZ = cornerZ[static_cast<size_t>(3 * first)], maxZ = minZ;
        for (int32_t k = 3 * first; k < 3 * (first + count); ++k) {
            minX = std::min(minX, cornerX[static_cast<size_t>(k)]);
            maxX = std::max(maxX, cornerX[static_cast<size_t>(k)]);
            minZ = std::min(minZ, cornerZ[static_cast<size_t>(k)]);
            maxZ = std::max(maxZ, cornerZ[static_cast<size_t>(k)]);
        }
        const bool last = first + size >= regionCount;
        ByteWriter w;
        // The box is stored as min x, min z, max x, max z, and only the last cluster's count can
        // gain the extra region.
        w.F32(minX).F32(minZ).F32(maxX).F32(maxZ).I32(count + (last && f.clusterOverflow ? 1 : 0));
        clusters.push_back(w.Take());
    }

    // A part named by badRecordSizePart gets 4 zero bytes added to each record, and the part named
    // by overrunPart claims one record more than it writes.
    auto extra = [&](int32_t part) -> uint32_t { return f.badRecordSizePart == part ? 4 : 0; };
    auto delta = [&](int32_t part) -> int32_t { return f.overrunPart == part ? 1 : 0; };

    ByteWriter regionTable;
    // The region table is written directly rather than through PlaneTable, so its header and
    // padding are applied here.
    regionTable.U32(20 + extra(2)).U32(static_cast<uint32_t>(regionCount + delta(2)));
    for (const Bytes& r : regions) {
        regionTable.Raw(r);
        regionTable.Zeros(extra(2));
    }

    OffsetTableWriter entry;
    // Parts are added in order 0..3, the same numbers the fault options use to name them.
    entry.Add(PlaneTable(infos, 100, extra(0), delta(0)));
    entry.Add(PlaneTable(vertices, 16, extra(1), delta(1)));
    entry.Add(regionTable.Take());
    entry.Add(PlaneTable(clusters, 20, extra(3), delta(3)));
    return entry.Build();
}

}  // namespace datagen
