// collision.cpp -- the collision mesh: build from the stored entry, plane queries with their
// one-entry caches, group walks on an explicit stack, cluster searches and bounds helpers.
#include "world/collision.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/math.h"
#include "world/persist.h"

namespace {

// The walks' stack: grown when a larger group needs it, reserved for the mesh at publish.
std::vector<CollisionRegion*> s_WalkStack;

// Writes the formatted reason only when the caller gave a buffer with room; a null buffer or a
// zero size means no reason is wanted. The text takes up to two %d values, and both default to 0.
void Why(char* why, size_t whySize, const char* text, int32_t a = 0, int32_t b = 0)
{
    if (why && whySize) std::snprintf(why, whySize, text, a, b);
}

// One part of the stored entry after its checks.
struct StoredPart {
    // Points at the part's table entry itself, so the 8-byte header (record size, then count)
    // comes before the records.
    const uint8_t* data;   // the part's bytes from its header
    int32_t count;
    // This is the reader's choice, not read from the entry: ReadStored passes true for infos,
    // vertices and clusters, and false for regions.
    bool planes;           // stored byte plane by byte plane
    int32_t size;          // record size
    // Byte j of record i.
    uint8_t At(int32_t i, int32_t j) const
    {
        // The 8 skips the part header. In plane order, byte j of every record sits in one run of
        // count bytes; otherwise records lie whole, one after another. For example, with count 10
        // and size 4, record 3 byte 2 is at 8+3+2*10 = 31 plane by plane, and at 8+3*4+2 = 22
        // record by record.
        return planes ? data[8 + i + static_cast<size_t>(j) * count] : data[8 + static_cast<size_t>(i) * size + j];
    }
    void Record(int32_t i, uint8_t* out) const
    {
        // out must hold size bytes. Gathering through At gives the same record bytes whichever
        // layout the part uses.
        for (int32_t j = 0; j < size; ++j) out[j] = At(i, j);
    }
};

struct StoredMesh {
    // The four parts, in the order of the stored table's entries 0 to 3.
    StoredPart infos, vertices, regions, clusters;
};

// Checks one table entry as a part of recordSize-byte records: the 8-byte header must be there,
// its record size must match exactly, and count records must fit after the header. The part keeps
// pointing into stored, so stored must outlive it.
bool ReadPart(ByteView stored, int32_t i, int32_t recordSize, bool planes, const char* name, StoredPart* part,
              char* why, size_t whySize)
{
    ByteView entry;
    if (!TableEntryView(stored, i, &entry) || entry.size < 8) {
        if (why && whySize) std::snprintf(why, whySize, "collision %s: no table", name);
        return false;
    }
    const int32_t size = ReadI32(entry.data);
    const int32_t count = ReadI32(entry.data + 4);
    if (size != recordSize) {
        if (why && whySize) std::snprintf(why, whySize, "collision %s: record size %d, not %d", name, size, recordSize);
        return false;
    }
    // Done in 64 bits, so a huge count times the size cannot wrap to a small number and pass. Both
    // layouts need exactly count*size bytes, so one bound serves both.
    if (count < 0 || 8 + static_cast<uint64_t>(count) * static_cast<uint64_t>(size) > entry.size) {
        if (why && whySize) std::snprintf(why, whySize, "collision %s: %d records run past the entry", name, count);
        return false;
    }
    *part = StoredPart{entry.data, count, planes, size};
    return true;
}

bool ReadStored(ByteView stored, StoredMesh* m, char* why, size_t whySize)
{
    // Entries past the fourth are allowed and ignored.
    if (TableCount(stored) < 4) {
        Why(why, whySize, "collision: not a table of four parts");
        return false;
    }
    if (!ReadPart(stored, 0, STORED_REGION_INFO_SIZE, true, "region info", &m->infos, why, whySize) ||
        !ReadPart(stored, 1, STORED_VERTEX_SIZE, true, "vertices", &m->vertices, why, whySize) ||
        !ReadPart(stored, 2, STORED_REGION_SIZE, false, "regions", &m->regions, why, whySize) ||
        !ReadPart(stored, 3, STORED_CLUSTER_SIZE, true, "clusters", &m->clusters, why, whySize)) {
        return false;
    }
    // Cluster k claims the next run of regions after the runs of clusters 0..k-1, as the searches
    // below walk them. The sum of all runs may be less than the region count, but not more.
    // Regions past the last run are never reached by a cluster search. The sum is kept in 64 bits,
    // so many large counts cannot overflow it.
    int64_t sum = 0;
    for (int32_t k = 0; k < m->clusters.count; ++k) {
        uint8_t record[STORED_CLUSTER_SIZE];
        m->clusters.Record(k, record);
        // A cluster's region count is the int32 at byte 16 of its record.
        const int32_t n = ReadI32(record + 16);
        if (n < 0) {
            Why(why, whySize, "collision clusters: cluster %d counts %d regions", k, n);
            return false;
        }
        sum += n;
    }
    if (sum > m->regions.count) {
        Why(why, whySize, "collision clusters: %d regions counted, %d stored", static_cast<int32_t>(sum),
            m->regions.count);
        return false;
    }
    return true;
}

// Rounds up to a multiple of 8. For example, 13 gives 16 and 16 stays 16.
uint64_t Align8(uint64_t n)
{
    return (n + 7) & ~uint64_t{7};
}

struct Layout {
    uint64_t infos, vertices, regions, clusters, end;
};

// The built block is a 32-byte header, then infos, vertices, regions and clusters. Each part is an
// 8-byte header plus its records at the built struct's size, not the stored record size. Each part
// is padded to 8 bytes, so every part starts 8-aligned. For example, 3 infos of 12 bytes take 8+36
// = 44, rounded to 48, so vertices start at 80. The 64-bit sums let CollisionBuildSize reject an
// oversized mesh rather than wrap.
Layout LayoutFor(const StoredMesh& m)
{
    Layout l;
    l.infos = 32;
    l.vertices = l.infos + Align8(8 + static_cast<uint64_t>(m.infos.count) * sizeof(RegionInfo));
    l.regions = l.vertices + Align8(8 + static_cast<uint64_t>(m.vertices.count) * sizeof(CollisionVertex));
    l.clusters = l.regions + Align8(8 + static_cast<uint64_t>(m.regions.count) * sizeof(CollisionRegion));
    l.end = l.clusters + Align8(8 + static_cast<uint64_t>(m.clusters.count) * sizeof(RegionCluster));
    return l;
}

// ---- Plane math -------------------------------------------------------------------------
struct Corner {
    float x, y, z;
};

// All three vertex pointers must be non-null; every caller checks the region first. x and z are
// shared, and the height is the floor or ceiling one.
void Corners(const CollisionRegion* r, bool ceiling, Corner c[3])
{
    for (int32_t i = 0; i < 3; ++i) {
        const CollisionVertex* v = r->vertex[i];
        c[i] = Corner{v->x, ceiling ? v->ceilingY : v->floorY, v->z};
    }
}

// Computes (P1 - P0) x (P2 - P1), the reverse of the ceiling's product. Take a flat floor at y 0
// with P0 = (0,0,0), P1 = (0,0,1) and P2 = (1,0,0), a winding that PointInRegionXZ counts as
// containing its interior. The y component is 1*1 - 0*(-1) = 1, so the floor normal points up. The
// same corners give a downward ceiling normal.
void FloorCross(const Corner p[3], float n[3])
{
    n[0] = (p[1].y - p[0].y) * (p[2].z - p[1].z) - (p[1].z - p[0].z) * (p[2].y - p[1].y);
    n[1] = (p[1].z - p[0].z) * (p[2].x - p[1].x) - (p[1].x - p[0].x) * (p[2].z - p[1].z);
    n[2] = (p[1].x - p[0].x) * (p[2].y - p[1].y) - (p[1].y - p[0].y) * (p[2].x - p[1].x);
}

// (P2 - P1) x (P1 - P0).
void CeilingCross(const Corner p[3], float n[3])
{
    const float ax = p[2].x - p[1].x, ay = p[2].y - p[1].y, az = p[2].z - p[1].z;
    const float bx = p[1].x - p[0].x, by = p[1].y - p[0].y, bz = p[1].z - p[0].z;
    n[0] = ay * bz - az * by;
    n[1] = az * bx - ax * bz;
    n[2] = ax * by - ay * bx;
}

void Normalise(float v[3])
{
    // Scales in place. The length is not returned, so callers cannot tell a degenerate triangle
    // from a real one.
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f) return;   // a zero-length normal is returned as it is
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

void Set3(float out[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void Copy3(float out[3], const float in[3])
{
    std::memcpy(out, in, 3 * sizeof(float));
}

// Fills a one-entry plane cache. The caller hands out the plane it computed rather than the
// cache's copy: floats stored one by one and at once loaded back as a block stall the load.
void KeepPlane(const CollisionRegion** key, float cache[3], const CollisionRegion* region, const float n[3])
{
    Copy3(cache, n);
    *key = region;
}

// A region whose vertex references are all usable.
void CeilingUnitNormal(float out[3], const CollisionRegion* region)
{
    // A null region or one without usable vertices gets straight down, and it is not cached.
    // Otherwise the unit normal has its own cache, separate from RegionCeilingNormal's raw one,
    // which the miss path may also fill.
    PlaneCaches& c = g_WorldContext.planes;
    if (!region || !RegionHasVertices(region)) {
        Set3(out, 0.0f, -1.0f, 0.0f);
        return;
    }
    if (c.ceilingUnitKey != region) {
        float n[3];
        RegionCeilingNormal(n, region);
        Normalise(n);
        KeepPlane(&c.ceilingUnitKey, c.ceilingUnit, region, n);
        Copy3(out, n);
        return;
    }
    Copy3(out, c.ceilingUnit);
}

// Builds the rotation that turns the up axis (0,1,0) onto the unit vector n: the axis is up x n =
// (n.z, 0, -n.x), and the angle comes from ArcCos(n.y). The result is stored x, y, z, w. When n
// lies on the up axis, pointing up or down, the axis has zero length and the identity is returned.
void QuatFromUp(float out[4], const float n[3])
{
    float axis[3] = {n[2], 0.0f, -n[0]};
    const float length = std::sqrt(axis[0] * axis[0] + axis[2] * axis[2]);
    if (length == 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    axis[0] /= length;
    axis[2] /= length;
    const float half = ArcCos(n[1]) * 0.5f;
    const float s = std::sin(half);
    out[0] = axis[0] * s;
    out[1] = 0.0f;
    out[2] = axis[2] * s;
    out[3] = std::cos(half);
}

// Height at (x, z) of the plane through p with normal n; a vertical plane answers the corners'
// mean height.
float PlaneHeight(const float n[3], const Corner p[3], float x, float z)
{
    // This solves n . (P - p0) = 0 for y, so n needs no normalising: n = (0, 2, 0) gives p0.y for
    // every x and z. The constant is the float nearest one third.
    if (n[1] == 0.0f) return (p[0].y + p[1].y + p[2].y) * 0.33333334f;
    return ((p[0].z - z) * n[2] + (p[0].x - x) * n[0] + n[1] * p[0].y) / n[1];
}

// The quaternion of a region's unit normal (from unitNormal), kept for the last region asked;
// a null region is never kept.
void CachedQuat(float out[4], const CollisionRegion* region, void (*unitNormal)(float[3], const CollisionRegion*),
                const CollisionRegion*& key, float cache[4])
{
    // A null region is never a hit. Each call computes the fallback normal's quaternion again and
    // leaves the cache alone.
    if (region && key == region) {
        std::memcpy(out, cache, 4 * sizeof(float));
        return;
    }
    float n[3];
    unitNormal(n, region);
    QuatFromUp(out, n);
    if (region) {
        std::memcpy(cache, out, 4 * sizeof(float));
        key = region;
    }
}

// ---- Walks --------------------------------------------------------------------------------
// Pre-order walk from start over neighbours 0, 1 and 2 (the order of a walk that recurses into
// neighbours 0 and 1 and loops along neighbour 2). visit returns false to stop at a region;
// follow chooses the neighbours that are walked into.
template <typename Visit, typename Follow>
void Walk(CollisionRegion* start, Visit visit, Follow follow)
{
    // There is one shared stack, so visit and follow must not start another walk: it would clear
    // this walk's entries. No visited set is kept, so the walk ends only because visit answers
    // false for regions already handled. Under that rule, each region pushes at most three
    // neighbours once, which the 3*regionCount+1 reserve made at publish covers.
    std::vector<CollisionRegion*>& stack = s_WalkStack;
    stack.clear();
    stack.push_back(start);
    while (!stack.empty()) {
        CollisionRegion* r = stack.back();
        stack.pop_back();
        if (!visit(r)) continue;
        // Pushing 2, 1 and then 0 makes neighbour 0 the next region popped, which gives the
        // pre-order described above.
        for (int32_t i = 2; i >= 0; --i) {
            CollisionRegion* n = r->neighbour[i];
            if (n && follow(r, n)) stack.push_back(n);
        }
    }
}

// Used as follow: the walk spreads only across neighbours of the region's own group.
bool SameGroup(const CollisionRegion* a, const CollisionRegion* b)
{
    return a->group == b->group;
}

// The edges are inclusive, so a point on a cluster's border is searched in that cluster.
bool InsideCluster(const RegionCluster& c, float x, float z)
{
    return x >= c.minX && x <= c.maxX && z >= c.minZ && z <= c.maxZ;
}

} // namespace

// ---- Build ----------------------------------------------------------------------------------
void CollisionVertexFromStored(CollisionVertex* vertex)
{
    // The vertex's bytes still hold the four stored int32s that Record copied in. All four are
    // read out first, because writing the float fields overwrites that same block.
    int32_t stored[4];
    std::memcpy(stored, vertex, sizeof stored);
    vertex->x = static_cast<float>(stored[0]) * COLLISION_UNIT;
    vertex->floorY = static_cast<float>(stored[1]) * COLLISION_UNIT;
    vertex->z = static_cast<float>(stored[2]) * COLLISION_UNIT;
    vertex->ceilingY = static_cast<float>(stored[3]) * COLLISION_UNIT;
}

// A stored region is a u16 group, u16 flags, three u16 vertex indices at byte 4, three u16
// neighbour indices at byte 10, and a 32-bit mask at byte 16, copied in native byte order. An
// index out of range, or NO_NEIGHBOUR, becomes null. The pointers aim into the built arrays, so
// the built block must stay where it was built.
void CollisionRegionBuild(CollisionRegion* out, const uint8_t* stored, CollisionVertex* vertexBase,
                          int32_t vertexCount, CollisionRegion* regionBase, int32_t regionCount)
{
    out->group = ReadU16(stored);
    out->flags = ReadU16(stored + 2);
    for (int32_t i = 0; i < 3; ++i) {
        const uint16_t v = ReadU16(stored + 4 + 2 * i);
        out->vertex[i] = v < vertexCount ? vertexBase + v : nullptr;
        const uint16_t n = ReadU16(stored + 10 + 2 * i);
        out->neighbour[i] = (n != NO_NEIGHBOUR && n < regionCount) ? regionBase + n : nullptr;
    }
    uint32_t mask;
    std::memcpy(&mask, stored + 16, 4);
    out->visibilityMask = mask;
}

// Returns 0 on any failure; a good mesh always needs at least the 32-byte header, so 0 is never a
// real size.
uint32_t CollisionBuildSize(ByteView stored, char* why, size_t whySize)
{
    StoredMesh m;
    if (!ReadStored(stored, &m, why, whySize)) return 0;
    const uint64_t size = LayoutFor(m).end;
    // Every offset is written into the header as an int32, so the whole block must fit below 2^31.
    if (size > 0x7FFFFFFFu) {
        Why(why, whySize, "collision: mesh too large");
        return 0;
    }
    return static_cast<uint32_t>(size);
}

bool CollisionBuild(ByteView stored, uint8_t* out, uint32_t outSize, const CollisionBuildOptions& options,
                    CollisionMesh* mesh, char* why, size_t whySize)
{
    StoredMesh m;
    if (!ReadStored(stored, &m, why, whySize)) return false;
    const Layout l = LayoutFor(m);
    // The parts are placed by casting at 8-aligned offsets from out, so out itself must be
    // 8-aligned as well as large enough.
    if (!out || (reinterpret_cast<uintptr_t>(out) & 7) != 0 || l.end > outSize) {
        Why(why, whySize, "collision: output block of %d bytes, %d needed", static_cast<int32_t>(outSize),
            static_cast<int32_t>(l.end));
        return false;
    }
    // Zeroing first leaves the padding, and the header bytes after the five offsets, at zero.
    std::memset(out, 0, static_cast<size_t>(l.end));
    // The header is the value 4 and then the five offsets from the layout, with the end offset
    // last. It fills 24 of its 32 bytes.
    PutI32(out, 4);
    const uint64_t offsets[5] = {l.infos, l.vertices, l.regions, l.clusters, l.end};
    for (int32_t i = 0; i < 5; ++i) PutI32(out + 4 + 4 * i, static_cast<int32_t>(offsets[i]));

    PutI32(out + l.infos, static_cast<int32_t>(sizeof(RegionInfo)));
    PutI32(out + l.infos + 4, m.infos.count);
    RegionInfo* infos = reinterpret_cast<RegionInfo*>(out + l.infos + 8);
    for (int32_t i = 0; i < m.infos.count; ++i) m.infos.Record(i, reinterpret_cast<uint8_t*>(&infos[i]));

    PutI32(out + l.vertices, static_cast<int32_t>(sizeof(CollisionVertex)));
    PutI32(out + l.vertices + 4, m.vertices.count);
    CollisionVertex* vertices = reinterpret_cast<CollisionVertex*>(out + l.vertices + 8);
    for (int32_t i = 0; i < m.vertices.count; ++i) {
        m.vertices.Record(i, reinterpret_cast<uint8_t*>(&vertices[i]));
        CollisionVertexFromStored(&vertices[i]);
    }

    PutI32(out + l.regions, static_cast<int32_t>(sizeof(CollisionRegion)));
    PutI32(out + l.regions + 4, m.regions.count);
    CollisionRegion* regions = reinterpret_cast<CollisionRegion*>(out + l.regions + 8);
    for (int32_t i = 0; i < m.regions.count; ++i) {
        // Regions are stored record by record, so each record is read in place instead of through
        // Record. Vertices are already converted here. Neighbours may point at regions built later
        // in the loop, which is fine because only their addresses are taken.
        CollisionRegionBuild(&regions[i], m.regions.data + 8 + static_cast<size_t>(i) * STORED_REGION_SIZE, vertices,
                             m.vertices.count, regions, m.regions.count);
    }

    PutI32(out + l.clusters, static_cast<int32_t>(sizeof(RegionCluster)));
    PutI32(out + l.clusters + 4, m.clusters.count);
    RegionCluster* clusters = reinterpret_cast<RegionCluster*>(out + l.clusters + 8);
    for (int32_t i = 0; i < m.clusters.count; ++i) m.clusters.Record(i, reinterpret_cast<uint8_t*>(&clusters[i]));

    // This runs after every region is built. Each region i takes bit i of the automap bits, and a
    // zero mask, a cutscene camera or a steep-by-normal region widens its mask to all ones.
    for (int32_t i = 0; i < m.regions.count; ++i) {
        CollisionRegion& r = regions[i];
        // The path-search mark is run-time state: a stored one would hide the region from searches.
        r.flags &= static_cast<uint16_t>(~REGION_SEARCH_MARK);
        if (BitArrayTest(options.automapBits, i)) r.flags |= REGION_AUTOMAP_SEEN;
        if (r.visibilityMask == 0 || options.cutsceneCamera || (r.flags & REGION_STEEP_BY_NORMAL))
            r.visibilityMask = 0xFFFFFFFFu;
    }
    // Any region beside a steep-by-normal neighbour also gets the all-ones mask.
    for (int32_t i = 0; i < m.regions.count; ++i) {
        CollisionRegion& r = regions[i];
        for (const CollisionRegion* n : r.neighbour) {
            if (n && (n->flags & REGION_STEEP_BY_NORMAL)) r.visibilityMask = 0xFFFFFFFFu;
        }
    }
    *mesh = CollisionMesh{infos, m.infos.count, vertices, m.vertices.count, regions, m.regions.count, clusters,
                          m.clusters.count};
    return true;
}

void CollisionClearPlaneCaches()
{
    // Resets every key together with its values, so no cached plane can match a region pointer
    // after this.
    g_WorldContext.planes = PlaneCaches{};
}

namespace {
// Bumped once per publish, so a reader can compare serials to notice a new mesh. It wraps after
// 2^32 publishes.
uint32_t s_MeshSerial = 0;
}

void CollisionPublish(const CollisionMesh* mesh)
{
    // A null mesh publishes an empty one. The mesh view is copied, but its arrays still belong to
    // the caller's built block.
    g_WorldContext.mesh = mesh ? *mesh : CollisionMesh{};
    ++s_MeshSerial;
    // The caches are keyed by region address, and a new mesh may place different regions at old
    // addresses, so they are cleared before any query.
    CollisionClearPlaneCaches();
    s_WalkStack.clear();
    s_WalkStack.reserve(3 * static_cast<size_t>(g_WorldContext.mesh.regionCount) + 1);
}

uint32_t CollisionMeshSerial()
{
    return s_MeshSerial;
}

// ---- Region queries -------------------------------------------------------------------------
int32_t PointInRegionXZ(const CollisionRegion* region, float x, float z)
{
    // A null region counts as containing every point, while a region without usable vertices
    // contains none.
    if (!region) return 1;
    if (!RegionHasVertices(region)) return 0;
    for (int32_t i = 0; i < 3; ++i) {
        const CollisionVertex* v = region->vertex[i];
        const CollisionVertex* w = region->vertex[(i + 1) % 3];
        // For each edge from v to w this is the 2D cross product; a negative value means the point
        // lies outside that edge. Points on an edge give 0 and count as inside. For the triangle
        // (0,0), (0,1), (1,0) in x and z, the point (0.25, 0.25) gives 0.25, 0.5 and 0.25, so it
        // is inside.
        const float s = (w->z - v->z) * (x - v->x) + (v->x - w->x) * (z - v->z);
        if (s < 0.0f) return 0;
    }
    return 1;
}

float RegionFloorHeight(const CollisionRegion* region, float x, float z)
{
    // The raw, unnormalised normal is enough, since PlaneHeight divides by its y.
    if (!RegionIsValid(region)) return NO_FLOOR_HEIGHT;
    float n[3];
    RegionFloorNormal(n, region);
    Corner p[3];
    Corners(region, false, p);
    return PlaneHeight(n, p, x, z);
}

float RegionCeilingHeight(const CollisionRegion* region, float x, float z)
{
    // Unlike the floor, a missing ceiling answers height 0.
    if (!region || !RegionHasVertices(region)) return 0.0f;
    float n[3];
    RegionCeilingNormal(n, region);
    Corner p[3];
    Corners(region, true, p);
    return PlaneHeight(n, p, x, z);
}

// The raw cross product, whose length is twice the triangle's area. The one-entry cache is keyed
// by region address, so alternating between two regions recomputes each time. Anything that moves
// vertices, other than RegionGroupSetFloor, must call CollisionClearPlaneCaches, or stale planes
// are returned.
void RegionFloorNormal(float out[3], const CollisionRegion* region)
{
    if (!RegionIsValid(region)) {
        Set3(out, 0.0f, 1.0f, 0.0f);
        return;
    }
    PlaneCaches& c = g_WorldContext.planes;
    if (c.floorNormalKey != region) {
        Corner p[3];
        Corners(region, false, p);
        float n[3];
        FloorCross(p, n);
        KeepPlane(&c.floorNormalKey, c.floorNormal, region, n);
        Copy3(out, n);
        return;
    }
    Copy3(out, c.floorNormal);
}

// Builds on RegionFloorNormal, so a miss here may also refill the raw floor cache.
void RegionFloorUnitNormal(float out[3], const CollisionRegion* region)
{
    if (!RegionIsValid(region)) {
        Set3(out, 0.0f, 1.0f, 0.0f);
        return;
    }
    PlaneCaches& c = g_WorldContext.planes;
    if (c.floorUnitKey != region) {
        float n[3];
        RegionFloorNormal(n, region);
        Normalise(n);
        KeepPlane(&c.floorUnitKey, c.floorUnit, region, n);
        Copy3(out, n);
        return;
    }
    Copy3(out, c.floorUnit);
}

void RegionCeilingNormal(float out[3], const CollisionRegion* region)
{
    if (!region || !RegionHasVertices(region)) {
        Set3(out, 0.0f, -1.0f, 0.0f);
        return;
    }
    PlaneCaches& c = g_WorldContext.planes;
    if (c.ceilingNormalKey != region) {
        Corner p[3];
        Corners(region, true, p);
        float n[3];
        CeilingCross(p, n);
        KeepPlane(&c.ceilingNormalKey, c.ceilingNormal, region, n);
        Copy3(out, n);
        return;
    }
    Copy3(out, c.ceilingNormal);
}

void RegionFloorQuat(float out[4], const CollisionRegion* region)
{
    PlaneCaches& c = g_WorldContext.planes;
    CachedQuat(out, region, RegionFloorUnitNormal, c.floorQuatKey, c.floorQuat);
}

void RegionCeilingQuat(float out[4], const CollisionRegion* region)
{
    PlaneCaches& c = g_WorldContext.planes;
    CachedQuat(out, region, CeilingUnitNormal, c.ceilingQuatKey, c.ceilingQuat);
}

// Returns the heading of the edge from vertex edge to the next vertex in x and z, using ArcCos of
// the x share, negated when dz >= 0. Bad input and zero-length edges give 0.
float RegionEdgeYaw(const CollisionRegion* region, int32_t edge)
{
    if (!region || edge < 0 || edge > 2 || !RegionHasVertices(region)) return 0.0f;
    const CollisionVertex* v = region->vertex[edge];
    const CollisionVertex* w = region->vertex[(edge + 1) % 3];
    const float dx = w->x - v->x;
    const float dz = w->z - v->z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length == 0.0f) return 0.0f;
    const float a = ArcCos(dx / length);
    return dz >= 0.0f ? -a : a;
}

// Without REGION_STEEP_BY_NORMAL, the stored REGION_STEEP flag decides. With it, the unit normal
// decides: its y is the cosine of the floor's tilt, so y <= 0.5 means a tilt of at least 60
// degrees. A floor facing downward also counts as steep.
int32_t RegionIsSteep(const CollisionRegion* region)
{
    if (!region) return 0;
    if (!(region->flags & REGION_STEEP_BY_NORMAL)) return (region->flags & REGION_STEEP) ? 1 : 0;
    float n[3];
    RegionFloorUnitNormal(n, region);
    return n[1] <= 0.5f ? 1 : 0;
}

// Uses the same steepness test as RegionIsSteep, and 0 when the floor is not steep. For a steep
// floor, it measures the raw normal's horizontal part against +z, signed by its x. A normal with
// no horizontal part gives 0.
float RegionSlopeAngle(const CollisionRegion* region)
{
    if (!region) return 0.0f;
    if (region->flags & REGION_STEEP_BY_NORMAL) {
        float u[3];
        RegionFloorUnitNormal(u, region);
        if (u[1] > 0.5f) return 0.0f;
    } else if (!(region->flags & REGION_STEEP)) {
        return 0.0f;
    }
    float n[3];
    RegionFloorNormal(n, region);
    const float h = std::sqrt(n[2] * n[2] + n[0] * n[0]);
    if (h == 0.0f) return 0.0f;
    const float a = ArcCos(n[2] / h);
    return n[0] > 0.0f ? a : -a;
}

// Both points use the region's plane even when they lie outside the triangle. c is the horizontal
// distance over the slope length, the cosine of the pitch, clamped so that rounding cannot push
// ArcCos out of range. The pitch is positive when the floor rises from point 1 to point 2.
// Identical points give 0.
float RegionFloorPitch(const CollisionRegion* region, float x1, float z1, float x2, float z2)
{
    if (!region) return 0.0f;
    const float y1 = RegionFloorHeight(region, x1, z1);
    const float y2 = RegionFloorHeight(region, x2, z2);
    const float h2 = (x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1);
    const float d = y2 - y1;
    if (h2 + d * d == 0.0f) return 0.0f;
    float c = std::sqrt(h2 / (h2 + d * d));
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    const float a = ArcCos(c);
    return y2 > y1 ? a : -a;
}

uint8_t RegionMaterialA(const CollisionRegion* region)
{
    // Regions without an info answer 0.
    const RegionInfo* info = RegionInfoOf(&g_WorldState, region);
    return info ? info->materialA : 0;
}

uint8_t RegionMaterialB(const CollisionRegion* region)
{
    const RegionInfo* info = RegionInfoOf(&g_WorldState, region);
    return info ? info->materialB : 0;
}

// The mean of the three edge midpoints equals the mean of the corners, on the floor. For example,
// (0,0,0), (0,0,1) and (1,0,0) give (1/3, 0, 1/3). A missing region gives the origin.
void RegionCentroid(const CollisionRegion* region, float out[3])
{
    if (!region || !RegionHasVertices(region)) {
        Set3(out, 0.0f, 0.0f, 0.0f);
        return;
    }
    Corner p[3];
    Corners(region, false, p);
    out[0] = ((p[0].x + p[1].x) * 0.5f + (p[1].x + p[2].x) * 0.5f + (p[2].x + p[0].x) * 0.5f) * 0.33333334f;
    out[1] = ((p[0].y + p[1].y) * 0.5f + (p[1].y + p[2].y) * 0.5f + (p[2].y + p[0].y) * 0.5f) * 0.33333334f;
    out[2] = ((p[0].z + p[1].z) * 0.5f + (p[1].z + p[2].z) * 0.5f + (p[2].z + p[0].z) * 0.5f) * 0.33333334f;
}

// A missing region counts as the origin here, so its distance is measured from (0,0,0).
float RegionCentroidDistance(const CollisionRegion* a, const CollisionRegion* b)
{
    float ca[3];
    float cb[3];
    RegionCentroid(a, ca);
    RegionCentroid(b, cb);
    return VecDistance(ca, cb);
}

// ---- Group walks ----------------------------------------------------------------------------
void RegionGroupSetFloor(CollisionRegion* region, float height)
{
    // A NaN height never compares equal, so the walk would never stop.
    if (!region || std::isnan(height)) return;
    // Missing corners count as already at the height. A region whose corners are all there stops
    // the walk, so the start region itself ends the walk at once if it is already level. Setting
    // the corners is also what keeps revisits from walking again.
    bool changed = false;
    Walk(
        region,
        [&](CollisionRegion* r) {
            int32_t same = 0;
            for (CollisionVertex* v : r->vertex) same += !v || v->floorY == height;
            if (same == 3) return false;
            for (CollisionVertex* v : r->vertex) {
                if (v) v->floorY = height;
            }
            changed = true;
            return true;
        },
        SameGroup);
    // A moved floor changes the planes of every group sharing its corners.
    if (changed) CollisionClearPlaneCaches();
}

// Only the start region must be switchable and closed; every group member reached is then opened.
// An already open region ends the walk there, which also stops revisits.
void RegionGroupMark(CollisionRegion* region)
{
    if (!region || !(region->flags & REGION_SWITCHABLE) || (region->flags & REGION_OPEN)) return;
    Walk(
        region,
        [](CollisionRegion* r) {
            if (r->flags & REGION_OPEN) return false;
            r->flags |= REGION_OPEN;
            return true;
        },
        SameGroup);
}

// The mirror of RegionGroupMark: the start must be switchable and open, and the walk closes the
// group until it meets a region that is already closed.
void RegionGroupUnmark(CollisionRegion* region)
{
    if (!region || !(region->flags & REGION_SWITCHABLE) || !(region->flags & REGION_OPEN)) return;
    Walk(
        region,
        [](CollisionRegion* r) {
            if (!(r->flags & REGION_OPEN)) return false;
            r->flags &= static_cast<uint16_t>(~REGION_OPEN);
            return true;
        },
        SameGroup);
}

// The start is always cleared, even when unmarked. From there the walk spreads to any marked
// neighbour, whatever its group, so the whole connected set of marked regions is cleared.
void RegionClearSearchMarks(CollisionRegion* region)
{
    if (!region) return;
    const CollisionRegion* start = region;
    Walk(
        region,
        [start](CollisionRegion* r) {
            if (r != start && !(r->flags & REGION_SEARCH_MARK)) return false;
            r->flags &= static_cast<uint16_t>(~REGION_SEARCH_MARK);
            return true;
        },
        [](const CollisionRegion*, const CollisionRegion* n) { return (n->flags & REGION_SEARCH_MARK) != 0; });
}

// ---- Mesh search ----------------------------------------------------------------------------
CollisionRegion* FindRegionExcluding(const CollisionRegion* excluded, float x, float y, float z)
{
    // Searches nothing until the game data is ready. Clusters claim consecutive runs of regions,
    // and only runs whose rectangle holds (x, z) are tested. The result is the region whose floor
    // is strictly below y with the smallest gap. For example, with floors at 2 and 5, y = 6 picks
    // 5, but y = 5 picks 2, because a floor at y is not below it. NaN heights fail the test and
    // are skipped.
    if (!g_GameDataReady.load(std::memory_order_acquire)) return nullptr;
    const CollisionMesh& m = g_WorldContext.mesh;
    CollisionRegion* best = nullptr;
    float bestGap = 0.0f;
    int32_t first = 0;
    for (int32_t k = 0; k < m.clusterCount; ++k) {
        const RegionCluster& c = m.clusters[k];
        const int32_t end = first + c.count;
        if (InsideCluster(c, x, z)) {
            for (int32_t i = first; i < end && i < m.regionCount; ++i) {
                CollisionRegion* r = &m.regions[i];
                if (r == excluded || !PointInRegionXZ(r, x, z)) continue;
                const float g = RegionFloorHeight(r, x, z);
                if (!(g < y)) continue;
                if (!best || y - g < bestGap) {
                    best = r;
                    bestGap = y - g;
                }
            }
        }
        first = end;
    }
    return best;
}

// The world state argument is unused. The result is the region whose floor lies nearest y in
// either direction; on a tie the earlier region is kept. For example, with y = 4 and floors at 2
// and 5, the scores are 2 and 1, so 5 is picked.
CollisionRegion* FindRegionAtPoint(const WorldState*, const float point[3])
{
    if (!g_GameDataReady.load(std::memory_order_acquire)) return nullptr;
    const CollisionMesh& m = g_WorldContext.mesh;
    const float x = point[0];
    const float y = point[1];
    const float z = point[2];
    CollisionRegion* best = nullptr;
    float bestScore = 0.0f;
    int32_t first = 0;
    for (int32_t k = 0; k < m.clusterCount; ++k) {
        const RegionCluster& c = m.clusters[k];
        const int32_t end = first + c.count;
        if (InsideCluster(c, x, z)) {
            for (int32_t i = first; i < end && i < m.regionCount; ++i) {
                CollisionRegion* r = &m.regions[i];
                if (!PointInRegionXZ(r, x, z)) continue;
                const float score = std::fabs(y - RegionFloorHeight(r, x, z));
                if (!best || score < bestScore) {
                    best = r;
                    bestScore = score;
                }
            }
        }
        first = end;
    }
    return best;
}

// ---- Bounds ---------------------------------------------------------------------------------
void BoundsFromPoints(float box[6], int32_t n, const float* points)
{
    // The box holds the minimum x, y and z, then the maximum, and the points are packed x, y, z
    // triples. For n <= 0 the box is left untouched. Otherwise the first point seeds both corners
    // and the rest extend it.
    if (n <= 0) return;
    for (int32_t a = 0; a < 3; ++a) box[a] = box[a + 3] = points[a];
    BoundsExtend(box, n - 1, points + 3);
}

// The box must already hold a valid min and max; n <= 0 changes nothing.
void BoundsExtend(float box[6], int32_t n, const float* points)
{
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t a = 0; a < 3; ++a) {
            const float v = points[3 * i + a];
            if (v < box[a]) box[a] = v;
            if (v > box[a + 3]) box[a + 3] = v;
        }
    }
}

// The rect holds min x, min z, max x and max z. Points are still full x, y, z triples, and each
// one's y is skipped.
void BoundsExtendXZ(float rect[4], int32_t n, const float* points)
{
    for (int32_t i = 0; i < n; ++i) {
        const float x = points[3 * i];
        const float z = points[3 * i + 2];
        if (x < rect[0]) rect[0] = x;
        if (z < rect[1]) rect[1] = z;
        if (x > rect[2]) rect[2] = x;
        if (z > rect[3]) rect[3] = z;
    }
}
