// collision_test.cpp -- the collision mesh: build checks and faults, plane queries and their
// caches, group walks, the mesh searches, bounds, and a 6 x 4 level checked by hand.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/math.h"
#include "world_fixture.h"

namespace {

using datagen::BuildCollisionEntry;
using datagen::MESH_CELL_STORED;
using datagen::MeshRegionIndex;
using datagen::MeshSpec;

// Regions and vertices made by hand and published as the level's mesh.
struct HandMesh {
    // A triangle before publishing: group, flags, three vertex indices, and one neighbour index
    // per edge, -1 for none.
    struct Tri {
        uint16_t group, flags;
        int32_t v[3];
        int32_t n[3];
    };
    // Publish stores pointers into vertices and regions, so neither may grow after it runs; a
    // reallocation would leave those pointers dangling.
    std::vector<CollisionVertex> vertices;
    std::vector<Tri> tris;
    std::vector<CollisionRegion> regions;
    std::vector<RegionInfo> infos;

    // Adds a corner with floor and ceiling heights at (x, z) and returns its index; the ceiling
    // defaults to 100.
    int32_t Vertex(float x, float floor, float z, float ceiling = 100.0f)
    {
        vertices.push_back(CollisionVertex{x, floor, z, ceiling});
        return static_cast<int32_t>(vertices.size()) - 1;
    }
    int32_t Region(int32_t a, int32_t b, int32_t c, uint16_t group = 0, uint16_t flags = 0)
    {
        tris.push_back(Tri{group, flags, {a, b, c}, {-1, -1, -1}});
        return static_cast<int32_t>(tris.size()) - 1;
    }
    // Links both ways, edge edgeA of a to edge edgeB of b, so each region names the other.
    void Link(int32_t a, int32_t edgeA, int32_t b, int32_t edgeB)
    {
        tris[static_cast<size_t>(a)].n[edgeA] = b;
        tris[static_cast<size_t>(b)].n[edgeB] = a;
    }
    // Turns indices into pointers and -1 neighbours into null, adds eight blank info records, and
    // publishes. Call it after every Vertex, Region and Link.
    void Publish()
    {
        regions.assign(tris.size(), CollisionRegion{});
        for (size_t i = 0; i < tris.size(); ++i) {
            const Tri& t = tris[i];
            regions[i].group = t.group;
            regions[i].flags = t.flags;
            for (int32_t k = 0; k < 3; ++k) {
                regions[i].vertex[k] = &vertices[static_cast<size_t>(t.v[k])];
                regions[i].neighbour[k] = t.n[k] < 0 ? nullptr : &regions[static_cast<size_t>(t.n[k])];
            }
        }
        infos.resize(8, RegionInfo{});
        CollisionMesh m{infos.data(), 8, vertices.data(), static_cast<int32_t>(vertices.size()), regions.data(),
                        static_cast<int32_t>(regions.size()), nullptr, 0};
        CollisionPublish(&m);
    }
    CollisionRegion* R(int32_t i) { return &regions[static_cast<size_t>(i)]; }
};

class CollisionMeshTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Set because the region searches answer null while it is 0, as the FindRegionExcluding
        // test shows.
        g_GameDataReady.store(1);
    }
};

TEST_F(CollisionMeshTest, NullRegionAnswersTheDefaults)
{
    // A null region answers fixed defaults: floor -14336, ceiling 0, every point inside, not
    // valid, identity quaternions, and normals straight up for the floor and down for the ceiling.
    const CollisionRegion* r = nullptr;
    float v[4];
    EXPECT_EQ(RegionFloorHeight(r, 1, 2), -14336.0f);
    EXPECT_EQ(RegionCeilingHeight(r, 1, 2), 0.0f);
    EXPECT_EQ(PointInRegionXZ(r, 1, 2), 1);
    EXPECT_EQ(RegionIsSteep(r), 0);
    EXPECT_EQ(RegionSlopeAngle(r), 0.0f);
    EXPECT_EQ(RegionIsValid(r), 0);
    RegionFloorQuat(v, r);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 1.0f);
    RegionCeilingQuat(v, r);
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0f);
    RegionFloorNormal(v, r);
    EXPECT_EQ(v[1], 1.0f);
    RegionFloorUnitNormal(v, r);
    EXPECT_EQ(v[1], 1.0f);
    RegionCeilingNormal(v, r);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], -1.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(RegionMaterialA(r), 0);
    EXPECT_EQ(RegionFloorPitch(r, 0, 0, 1, 1), 0.0f);
    EXPECT_EQ(RegionEdgeYaw(r, 0), 0.0f);
}

TEST_F(CollisionMeshTest, CollinearCornersGiveTheMeanHeight)
{
    // The three corners lie on one line in x-z, so they define no plane, and the height is their
    // mean. The check is exact, so the sum must be multiplied by 0.33333334 the same way.
    HandMesh h;
    const int32_t a = h.Vertex(0, 1, 0, 10);
    const int32_t b = h.Vertex(5, 2, 5, 20);
    const int32_t c = h.Vertex(10, 4, 10, 40);
    h.Region(a, b, c);
    h.Publish();
    EXPECT_EQ(RegionFloorHeight(h.R(0), 3, 3), (1.0f + 2.0f + 4.0f) * 0.33333334f);
    EXPECT_EQ(RegionCeilingHeight(h.R(0), 3, 3), (10.0f + 20.0f + 40.0f) * 0.33333334f);
}

TEST_F(CollisionMeshTest, SteepnessBoundaryAtHalf)
{
    // Floor normal (-h, 1, 0): unit y = 1 / sqrt(1 + h^2).
    struct Case {
        float h;
        uint16_t flags;
        int32_t steep;
    } cases[] = {
        {1.7320508f, REGION_STEEP_BY_NORMAL, 1},   // unit y exactly 0.5
        {1.7320503f, REGION_STEEP_BY_NORMAL, 0},   // unit y 0.5000001
        {1.7320508f, 0, 0},                        // decided by the explicit flag only
        {0.0f, REGION_STEEP, 1},
    };
    for (const Case& c : cases) {
        HandMesh h;
        h.Region(h.Vertex(0, 0, 0), h.Vertex(0, 0, 1), h.Vertex(1, c.h, 0), 0, c.flags);
        h.Publish();
        float n[3];
        RegionFloorUnitNormal(n, h.R(0));
        EXPECT_EQ(RegionIsSteep(h.R(0)), c.steep) << c.h << " y " << n[1];
    }
}

TEST_F(CollisionMeshTest, EdgePointIsInsideBothRegionsSharingTheEdge)
{
    MeshSpec spec;
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
    ASSERT_TRUE(b.ok) << b.why;
    // The diagonal from (0, 15) to (15, 0) is shared by the cell's two triangles.
    EXPECT_EQ(PointInRegionXZ(&b.mesh.regions[0], 7.5f, 7.5f), 1);
    EXPECT_EQ(PointInRegionXZ(&b.mesh.regions[1], 7.5f, 7.5f), 1);
    EXPECT_EQ(PointInRegionXZ(&b.mesh.regions[0], 7.5f, 7.6f), 0);
    EXPECT_EQ(PointInRegionXZ(&b.mesh.regions[1], 7.5f, 7.4f), 0);
    EXPECT_EQ(PointInRegionXZ(&b.mesh.regions[0], -0.001f, 1.0f), 0);
}

TEST_F(CollisionMeshTest, FindRegionExcludingNeedsAFloorStrictlyBelowAndFirstWinsTies)
{
    MeshSpec spec;
    spec.floor = std::vector<int32_t>(4, 512);   // flat at 15 world units
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
    ASSERT_TRUE(b.ok) << b.why;
    CollisionRegion* r0 = &b.mesh.regions[0];
    CollisionRegion* r1 = &b.mesh.regions[1];
    EXPECT_EQ(FindRegionExcluding(nullptr, 7.5f, 20.0f, 7.5f), r0);   // tie on the shared edge
    EXPECT_EQ(FindRegionExcluding(r0, 7.5f, 20.0f, 7.5f), r1);
    // A point exactly at floor height is not above it, so the answer is null.
    EXPECT_EQ(FindRegionExcluding(nullptr, 7.5f, 15.0f, 7.5f), nullptr);   // y equal to the floor
    // (12, 12) sums to 24 and lies only in region 1; x = 30 is past the single cell.
    EXPECT_EQ(FindRegionExcluding(nullptr, 12.0f, 16.0f, 12.0f), r1);
    EXPECT_EQ(FindRegionExcluding(nullptr, 30.0f, 16.0f, 3.0f), nullptr);
    const float point[3] = {7.5f, 10.0f, 7.5f};
    EXPECT_EQ(FindRegionAtPoint(&g_WorldState, point), r0);   // either side of the floor
    // With the data flag down, both searches answer null.
    g_GameDataReady.store(0);
    EXPECT_EQ(FindRegionExcluding(nullptr, 7.5f, 20.0f, 7.5f), nullptr);
    EXPECT_EQ(FindRegionAtPoint(&g_WorldState, point), nullptr);
}

TEST_F(CollisionMeshTest, SetFloorAtTheSameHeightChangesNothing)
{
    MeshSpec spec;
    spec.columns = 2;
    spec.cellGroups = {0, 0};
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
    ASSERT_TRUE(b.ok) << b.why;
    float n[3];
    // Fills the floor-normal cache with region 2 as its key.
    RegionFloorNormal(n, &b.mesh.regions[2]);
    const std::vector<CollisionVertex> before(b.mesh.vertices, b.mesh.vertices + b.mesh.vertexCount);
    // Setting group 0's floor to 0 changes no vertex byte and leaves the cache keyed on region 2.
    RegionGroupSetFloor(&b.mesh.regions[0], 0.0f);
    EXPECT_EQ(std::memcmp(before.data(), b.mesh.vertices, before.size() * sizeof(CollisionVertex)), 0);
    EXPECT_EQ(g_WorldContext.planes.floorNormalKey, &b.mesh.regions[2]);   // caches kept
    // Every vertex belongs to group 0 here, so all of them take the new height.
    RegionGroupSetFloor(&b.mesh.regions[0], 30.0f);
    for (int32_t i = 0; i < b.mesh.vertexCount; ++i) EXPECT_EQ(b.mesh.vertices[i].floorY, 30.0f);
    EXPECT_EQ(RegionFloorHeight(&b.mesh.regions[3], 20.0f, 5.0f), 30.0f);
}

TEST_F(CollisionMeshTest, NeighbouringGroupNormalIsFreshAfterSetFloor)
{
    MeshSpec spec;
    spec.columns = 2;   // groups 0 and 1 share the corners at x = 15
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
    ASSERT_TRUE(b.ok) << b.why;
    CollisionRegion* right = &b.mesh.regions[2];   // group 1, corners at x = 15 and 30
    float n[3];
    float u[3];
    // The first calls cache region 2's flat normal, whose x component is 0.
    RegionFloorNormal(n, right);
    RegionFloorUnitNormal(u, right);
    EXPECT_EQ(n[0], 0.0f);
    RegionGroupSetFloor(&b.mesh.regions[0], 15.0f);   // group 0 rises, moving the shared corners
    // After group 0 rises, the shared corners at x = 15 sit at 15 and the far ones at 0, so the
    // floor falls toward +x. The normal must be recomputed, not read from the cache.
    RegionFloorNormal(n, right);
    RegionFloorUnitNormal(u, right);
    EXPECT_GT(n[0], 0.0f);   // the right cell now falls toward +x
    EXPECT_GT(u[0], 0.0f);
    EXPECT_LT(u[1], 1.0f);
    EXPECT_EQ(RegionFloorHeight(right, 15.0f, 1.0f), 15.0f);
    EXPECT_EQ(RegionFloorHeight(right, 30.0f, 0.0f), 0.0f);
}

TEST_F(CollisionMeshTest, MarkAndUnmarkSpreadOverTheSwitchableGroupOnly)
{
    MeshSpec spec;
    spec.columns = 3;
    spec.cellGroups = {0, 0, 1};
    spec.cellFlags = {REGION_SWITCHABLE, REGION_SWITCHABLE, REGION_SWITCHABLE};
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
    ASSERT_TRUE(b.ok) << b.why;
    auto open = [&](int32_t i) { return (b.mesh.regions[i].flags & REGION_OPEN) != 0; };
    // Marking region 1 spreads over group 0 (cells 0 and 1, regions 0 to 3) and stops at group 1's
    // regions 4 and 5.
    RegionGroupMark(&b.mesh.regions[1]);
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(open(i)) << i;
    EXPECT_FALSE(open(4));
    EXPECT_FALSE(open(5));
    RegionGroupUnmark(&b.mesh.regions[4]);   // not open: nothing
    RegionGroupUnmark(&b.mesh.regions[0]);
    for (int32_t i = 0; i < 6; ++i) EXPECT_FALSE(open(i)) << i;

    // Without the switchable flag, or already open, marking does nothing.
    b.mesh.regions[0].flags = 0;
    RegionGroupMark(&b.mesh.regions[0]);
    EXPECT_FALSE(open(0));
    EXPECT_FALSE(open(1));
    b.mesh.regions[0].flags = REGION_SWITCHABLE | REGION_OPEN;
    // Region 0 is already open, so marking returns without spreading and region 1 stays closed.
    RegionGroupMark(&b.mesh.regions[0]);
    EXPECT_FALSE(open(1));
}

TEST_F(CollisionMeshTest, ClearSearchMarksFollowsMarkedRegionsOnly)
{
    MeshSpec spec;
    spec.columns = 3;
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
    ASSERT_TRUE(b.ok) << b.why;
    for (int32_t i = 0; i < 6; ++i) b.mesh.regions[i].flags = REGION_SEARCH_MARK;
    b.mesh.regions[3].flags = 0;   // breaks the chain between cells 1 and 2
    // Clearing from region 0 walks through marked neighbours only. Regions 0 to 2 clear, region 3
    // stays 0, and regions 4 and 5 keep their marks past the break.
    RegionClearSearchMarks(&b.mesh.regions[0]);
    const uint16_t expected[6] = {0, 0, 0, 0, REGION_SEARCH_MARK, REGION_SEARCH_MARK};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(b.mesh.regions[i].flags, expected[i]) << i;
}

TEST_F(CollisionMeshTest, WalksOverAHundredThousandRegionGroup)
{
    // A strip linked along neighbour 0: a walk that recursed per region would overflow.
    const int32_t n = 100000;
    // Every region shares one vertex, so the floor setter's effect shows at vertex[0].
    std::vector<CollisionVertex> vertex(1, CollisionVertex{0, 0, 0, 10});
    std::vector<CollisionRegion> strip(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        CollisionRegion& r = strip[static_cast<size_t>(i)];
        r.flags = REGION_SWITCHABLE | REGION_SEARCH_MARK;
        for (int32_t k = 0; k < 3; ++k) r.vertex[k] = &vertex[0];
        if (i + 1 < n) r.neighbour[0] = &strip[static_cast<size_t>(i) + 1];
        if (i > 0) r.neighbour[1] = &strip[static_cast<size_t>(i) - 1];
    }
    // Each walk must reach the last of the 100000 regions.
    RegionGroupMark(&strip[0]);
    EXPECT_TRUE(strip.back().flags & REGION_OPEN);
    RegionGroupUnmark(&strip[0]);
    EXPECT_FALSE(strip.back().flags & REGION_OPEN);
    RegionClearSearchMarks(&strip[0]);
    EXPECT_FALSE(strip.back().flags & REGION_SEARCH_MARK);
    RegionGroupSetFloor(&strip[0], 5.0f);
    EXPECT_EQ(vertex[0].floorY, 5.0f);
}

TEST_F(CollisionMeshTest, BuildAppliesMaskRulesAndAutomapBits)
{
    MeshSpec spec;
    spec.columns = 4;
    spec.cellMasks = {0, 7, 7, 7};
    spec.cellFlags = {0, 0, 0, REGION_STEEP_BY_NORMAL};
    const uint8_t automap[2] = {0x09, 0x01};   // regions 0, 3 and 8 (past the mesh)
    CollisionBuildOptions options;
    options.automapBits = ByteView{automap, 2};
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec), options);
    ASSERT_TRUE(b.ok) << b.why;
    // Cell 0 mask 0; cell 3 flagged 0x2000; region 5 (cell 2) neighbours region 6 (cell 3).
    const uint32_t masks[8] = {~0u, ~0u, 7, 7, 7, ~0u, ~0u, ~0u};
    // Only regions 0 and 3 take the automap bit; the bit for region 8, past the eight regions, has
    // no effect.
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(b.mesh.regions[i].visibilityMask, masks[i]) << i;
        EXPECT_EQ((b.mesh.regions[i].flags & REGION_AUTOMAP_SEEN) != 0, i == 0 || i == 3) << i;
    }
    // With the cut-scene camera option, every region's mask is all bits.
    options.cutsceneCamera = 1;
    BuiltMesh c = BuildMesh(BuildCollisionEntry(spec), options);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(c.mesh.regions[i].visibilityMask, ~0u) << i;
}

TEST_F(CollisionMeshTest, FaultyEntriesAreRefusedOrLeaveReferencesNull)
{
    struct Case {
        const char* what;
        datagen::MeshFaults faults;
        bool builds;
        const char* reason;
    };
    // Builds a MeshFaults with the one setting the lambda makes, leaving the rest at their
    // defaults.
    auto faults = [](auto set) {
        datagen::MeshFaults f;
        set(f);
        return f;
    };
    // Bad vertex or neighbour indices still build. Wrong record sizes, parts that run past the
    // entry, and cluster counts that overflow refuse the build with the named reason.
    const Case cases[] = {
        {"bad vertex index", faults([](auto& f) { f.badVertexRegion = 3; }), true, ""},
        {"bad neighbour index", faults([](auto& f) { f.badNeighbourRegion = 0; }), true, ""},
        {"info record size", faults([](auto& f) { f.badRecordSizePart = 0; }), false, "record size 104"},
        {"vertex record size", faults([](auto& f) { f.badRecordSizePart = 1; }), false, "record size 20"},
        {"region record size", faults([](auto& f) { f.badRecordSizePart = 2; }), false, "record size 24"},
        {"cluster record size", faults([](auto& f) { f.badRecordSizePart = 3; }), false, "record size 24"},
        {"infos past entry", faults([](auto& f) { f.overrunPart = 0; }), false, "run past"},
        {"vertices past entry", faults([](auto& f) { f.overrunPart = 1; }), false, "run past"},
        {"regions past entry", faults([](auto& f) { f.overrunPart = 2; }), false, "run past"},
        {"clusters past entry", faults([](auto& f) { f.overrunPart = 3; }), false, "run past"},
        {"cluster counts", faults([](auto& f) { f.clusterOverflow = true; }), false, "regions counted"},
    };
    for (const Case& c : cases) {
        MeshSpec spec;
        spec.columns = 2;
        spec.faults = c.faults;
        // Cleared before each build, so a refusal shows as null and not as the previous case's
        // mesh.
        CollisionPublish(nullptr);
        BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
        EXPECT_EQ(b.ok, c.builds) << c.what << ": " << b.why;
        EXPECT_NE(b.why.find(c.reason), std::string::npos) << c.what << ": " << b.why;
        if (!c.builds) {
            EXPECT_EQ(g_CollisionRegions, nullptr) << c.what;
        }
    }

    MeshSpec spec;
    spec.columns = 2;
    // Both index faults in one build: region 3 loses its second corner and region 0 its second
    // neighbour, while the rest stays whole.
    spec.faults.badVertexRegion = 3;
    spec.faults.badNeighbourRegion = 0;
    BuiltMesh b = BuildMesh(BuildCollisionEntry(spec));
    ASSERT_TRUE(b.ok);
    CollisionRegion* bad = &b.mesh.regions[3];
    EXPECT_EQ(bad->vertex[1], nullptr);
    // A region missing a corner is invalid, answers the null-region floor and contains no point.
    EXPECT_EQ(RegionIsValid(bad), 0);
    EXPECT_EQ(RegionFloorHeight(bad, 20.0f, 5.0f), -14336.0f);
    EXPECT_EQ(PointInRegionXZ(bad, 20.0f, 5.0f), 0);
    EXPECT_EQ(b.mesh.regions[0].neighbour[1], nullptr);
    EXPECT_EQ(RegionIsValid(&b.mesh.regions[2]), 1);
}

TEST_F(CollisionMeshTest, BoundsHelpers)
{
    // Box layout is min x, y, z then max x, y, z; a count of 0 leaves the nines untouched.
    float box[6] = {9, 9, 9, 9, 9, 9};
    const float points[9] = {1, 5, -2, 3, -1, 4, 0, 2, 8};
    BoundsFromPoints(box, 0, points);
    for (float v : box) EXPECT_EQ(v, 9.0f);
    // From (1, 5, -2) and (3, -1, 4): mins 1, -1, -2 and maxes 3, 5, 4.
    BoundsFromPoints(box, 2, points);
    const float expected[6] = {1, -1, -2, 3, 5, 4};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(box[i], expected[i]);
    // Adding (0, 2, 8) lowers min x to 0 and raises max z to 8.
    BoundsExtend(box, 1, points + 6);
    EXPECT_EQ(box[0], 0.0f);
    EXPECT_EQ(box[5], 8.0f);
    float rect[4] = {1, 1, 2, 2};
    // Rect layout is min x, min z, max x, max z. The three points take {1, 1, 2, 2} to x 0 to 3
    // and z -2 to 8.
    BoundsExtendXZ(rect, 3, points);
    const float r[4] = {0, -2, 3, 8};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(rect[i], r[i]);
}

// A 6 x 4 level loaded the way level loading will: through the cartridge and the cache.
class SyntheticLevel : public WorldTest {
protected:
    // Stored heights use 512 per 15 world units. Column c's corners sit at 256c (7.5c in world
    // units), and the last column's far corners at 2816 (82.5). Ceilings are 8192 higher, which is
    // 240 in world units.
    void SetUp() override
    {
        WorldTest::SetUp();
        MeshSpec mesh;
        mesh.columns = 6;
        mesh.rows = 4;
        for (int32_t row = 0; row <= 4; ++row) {
            for (int32_t column = 0; column <= 6; ++column) {
                // Floors rise 7.5 per 15 along x; the last column climbs 45 more.
                const int32_t floor = column < 6 ? 256 * column : 256 * 5 + 1536;
                mesh.floor.push_back(floor);
                mesh.ceiling.push_back(floor + 8192);
            }
        }
        mesh.cellFlags.assign(24, 0);
        // Column 5 is steep by its normal in every row; cell 0 is flagged steep outright.
        for (int32_t row = 0; row < 4; ++row) mesh.cellFlags[static_cast<size_t>(row * 6 + 5)] = REGION_STEEP_BY_NORMAL;
        mesh.cellFlags[0] = REGION_STEEP;
        mesh.groups.resize(24);
        mesh.groups[15].materialA = 7;   // cell (3, 2)
        mesh.groups[15].materialB = 9;
        datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
        spec.levels[0].collision = BuildCollisionEntry(mesh);
        // Six bytes give 48 automap bits, one per region of 24 cells × 2.
        spec.levels[0].automapBitBytes = 6;
        ASSERT_EQ(LoadCartridge(spec), 0);
        g_WorldState.currentLevelSlot = 0;
        // Set before the mesh loads so the build can copy it into region 26's flags.
        SetAutomapBit(&g_WorldState, 26, 1);
        ASSERT_TRUE(LoadLevelMesh(0));
        mesh_ = mesh;
    }
    MeshSpec mesh_;
};

TEST_F(SyntheticLevel, PointQueriesMatchHandComputedValues)
{
    const WorldState* w = &g_WorldState;
    // 24 cells × 2 triangles.
    ASSERT_EQ(g_CollisionRegionCount, 48);
    ASSERT_EQ(g_WorldContext.mesh.clusterCount, 3);
    // Worked floors: (20, 37) is column 1, row 2, so 7.5 + 5 × 0.5 = 10. (28, 43) is local (13,
    // 13), past the diagonal, so triangle 1 and 7.5 + 13 × 0.5 = 14. (50, 35) gives 22.5 + 2.5 =
    // 25. (80, 5) climbs 45 over 15, so 37.5 + 5 × 3 = 52.5. Ceilings are 240 higher, and both
    // steep regions report slope −π/2.
    struct Case {
        float x, y, z;
        int32_t region;   // column, row, triangle
        float floor, ceiling;
        int32_t steep;
        float slope;
        uint8_t materialA;
    } cases[] = {
        {20.0f, 10.0f, 37.0f, MeshRegionIndex(mesh_, 1, 2, 0), 10.0f, 250.0f, 0, 0.0f, 0},
        {28.0f, 50.0f, 43.0f, MeshRegionIndex(mesh_, 1, 2, 1), 14.0f, 254.0f, 0, 0.0f, 0},
        {50.0f, 25.0f, 35.0f, MeshRegionIndex(mesh_, 3, 2, 0), 25.0f, 265.0f, 0, 0.0f, 7},
        {80.0f, 0.0f, 5.0f, MeshRegionIndex(mesh_, 5, 0, 0), 52.5f, 292.5f, 1, -MATH_HALF_PI, 0},
        {2.0f, 0.0f, 2.0f, MeshRegionIndex(mesh_, 0, 0, 0), 1.0f, 241.0f, 1, -MATH_HALF_PI, 0},
    };
    for (const Case& c : cases) {
        const float point[3] = {c.x, c.y, c.z};
        CollisionRegion* r = FindRegionAtPoint(w, point);
        ASSERT_EQ(RegionIndexOf(w, r), c.region) << c.x << "," << c.z;
        EXPECT_EQ(RegionFloorHeight(r, c.x, c.z), c.floor);
        EXPECT_EQ(RegionCeilingHeight(r, c.x, c.z), c.ceiling);
        EXPECT_EQ(RegionIsSteep(r), c.steep);
        EXPECT_NEAR(RegionSlopeAngle(r), c.slope, 2e-3f);
        EXPECT_EQ(RegionMaterialA(r), c.materialA);
        EXPECT_EQ(RegionMaterialB(r), c.materialA ? 9 : 0);
    }
    // x = 91 lies past the last column's edge at 90.
    const float outside[3] = {91.0f, 0.0f, 5.0f};
    EXPECT_EQ(FindRegionAtPoint(w, outside), nullptr);
    // Region 26 took the bit set before loading; region 25 did not.
    EXPECT_EQ(g_CollisionRegions[26].flags & REGION_AUTOMAP_SEEN, REGION_AUTOMAP_SEEN);
    EXPECT_EQ(g_CollisionRegions[25].flags & REGION_AUTOMAP_SEEN, 0);
}

TEST_F(SyntheticLevel, FloorPitchEdgeYawAndCentroid)
{
    CollisionRegion* r = RegionByIndex(&g_WorldState, MeshRegionIndex(mesh_, 1, 2, 0));
    // Rising 7.5 per 15 along +x: pitch atan(0.5).
    EXPECT_NEAR(RegionFloorPitch(r, 16.0f, 31.0f, 22.0f, 31.0f), std::atan(0.5f), 2e-3f);
    EXPECT_NEAR(RegionFloorPitch(r, 22.0f, 31.0f, 16.0f, 31.0f), -std::atan(0.5f), 2e-3f);
    EXPECT_EQ(RegionFloorPitch(r, 16.0f, 31.0f, 16.0f, 31.0f), 0.0f);
    EXPECT_NEAR(RegionEdgeYaw(r, 0), -MATH_HALF_PI, 2e-3f);   // (15, 30) to (15, 45)
    EXPECT_NEAR(RegionEdgeYaw(r, 2), -MATH_PI, 2e-3f);        // (30, 30) to (15, 30)
    float c[3];
    // The mean of (15, 30), (15, 45) and (30, 30) is (20, 35).
    RegionCentroid(r, c);
    EXPECT_FLOAT_EQ(c[0], 20.0f);
    EXPECT_FLOAT_EQ(c[2], 35.0f);
    EXPECT_FLOAT_EQ(RegionCentroidDistance(r, r), 0.0f);
    float q[4];
    RegionFloorQuat(q, r);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
    RegionCeilingQuat(q, r);
    // The ceiling's normal points down and away: the turn from up is pi - atan(0.5).
    EXPECT_NEAR(q[3], std::sin(std::atan(0.5f) / 2), 2e-3f);
}

}  // namespace
