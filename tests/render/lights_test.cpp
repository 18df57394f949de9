// lights_test.cpp -- the dynamic-light pool and table, shadow bending, light volumes, lit
// vertices and the colour helpers.
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "base/framestate.h"
#include "base/math.h"
#include "datagen/light_writer.h"
#include "datagen/tables.h"
#include "render/lights.h"
#include "dlist_fixture.h"

namespace {

using datagen::Bytes;
using datagen::GeometryWriter;
using datagen::NormalVertex;
using datagen::StoredLight;

// Each test starts from an empty light pool, no level light volumes, gamma 0, and the default
// light along +y at 127. A two-row dynamic light table supplies the rows that AllocLightByType
// picks by type.
class LightsTest : public DlistTest {
protected:
    void SetUp() override
    {
        DlistTest::SetUp();
        InitLightPool(&g_LightPool);
        SetLevelLightVolumes(nullptr, 0);
        g_GameState.settings.lightingGamma = 0;
        g_DefaultLightSet.direction[0] = 0;
        g_DefaultLightSet.direction[1] = 127;
        g_DefaultLightSet.direction[2] = 0;
        // Row 0: range 200, second value 7, colours 10, 20, 30, 40. Row 1: range 100, second value
        // -3, colours 200, 100, 50, 250.
        table_ = datagen::DynamicLightTable({{200, 7, {10, 20, 30, 40}}, {100, -3, {200, 100, 50, 250}}});
        g_WorldState.dynamicLights.view = ByteView{table_.data(), static_cast<uint32_t>(table_.size())};
        // Only the diagonal is set; the other twelve elements stay zero.
        identity_[0] = identity_[5] = identity_[10] = identity_[15] = 1.0f;
    }

    void TearDown() override
    {
        // A light the test left in the pool refers to the test's table.
        InitLightPool(&g_LightPool);
        g_WorldState.dynamicLights = LoadedTable{};
        SetLevelLightVolumes(nullptr, 0);
        g_GameState.settings.lightingGamma = 0;
        DlistTest::TearDown();
    }

    // Allocates a light of the given row, places it and switches it on. A null allocation is
    // reported as a failure but still dereferenced.
    LightRecord* Lit(int32_t type, int16_t x, int16_t y, int16_t z, float intensity = 1.0f)
    {
        LightRecord* r = AllocLightByType(&g_LightPool, type);
        EXPECT_NE(r, nullptr);
        r->position[0] = x;
        r->position[1] = y;
        r->position[2] = z;
        r->intensity = intensity;
        r->active = 1;
        return r;
    }

    Bytes table_;
    float identity_[16] = {};
};

// ---- Pool and table ---------------------------------------------------------------------------
TEST_F(LightsTest, PoolHoldsTenLightsAndRefusesTheEleventh)
{
    LightRecord* taken[DYNAMIC_LIGHT_COUNT];
    for (LightRecord*& r : taken) {
        r = AllocLightByType(&g_LightPool, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->intensity, 1.0f);
        EXPECT_EQ(r->active, 0);
    }
    // The eleventh request finds the pool exhausted.
    EXPECT_EQ(AllocLightByType(&g_LightPool, 0), nullptr);
    EXPECT_EQ(FirstLight(&g_LightPool), taken[DYNAMIC_LIGHT_COUNT - 1]);   // newest at the head
    FreeLight(&g_LightPool, taken[3]);
    // The freed light is the one handed out next.
    EXPECT_EQ(AllocLight(&g_LightPool, nullptr), taken[3]);
    // At this point the pool is full again, and row 2 is also absent from the two-row table.
    EXPECT_EQ(AllocLightByType(&g_LightPool, 2), nullptr) << "no such row";
}

TEST_F(LightsTest, TableWriteStartAlternatesBetweenHalves)
{
    // The two halves start at 0 and 40, and each flip swaps them, so two flips return to the
    // first; before any emit the index equals the write start.
    const int32_t first = LightTableWriteStart();
    FlipLightTable();
    const int32_t second = LightTableWriteStart();
    FlipLightTable();
    EXPECT_EQ(first + second, LIGHT_TABLE_HALF);
    EXPECT_TRUE((first == 0 && second == 40) || (first == 40 && second == 0));
    EXPECT_EQ(LightTableWriteStart(), first);
    EXPECT_EQ(LightTableIndex(), first);
}

// With no active light, only one command is written (0xB6 with 0x4000), and the table index stays
// put.
TEST_F(LightsTest, NoActiveLightSwitchesPointLightsOff)
{
    FlipLightTable();
    const int32_t index = LightTableIndex();
    EmitDynamicLights(&g_LightPool, identity_);
    const std::vector<DisplayListCommand> list = Written();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].w0, 0xB6u);
    EXPECT_EQ(list[0].w1, 0x4000u);
    EXPECT_EQ(LightTableIndex(), index);
}

// Two active lights still fill all ten slots: one 0xB7 command, then ten slot commands whose first
// word steps by 0x200 and whose second word is the entry's address. Unused slots carry range
// -32768, and every entry ends in 0x7F80.
TEST_F(LightsTest, ActiveLightsFillTenSlotsAndFifthViewIsSwitchedOff)
{
    FlipLightTable();
    const int32_t start = LightTableIndex();
    Lit(0, 10, 20, 30, 0.5f);
    Lit(1, -5, 6, 7, 1.0f);
    float view[16];
    // The view moves everything 100 along x.
    MatTranslation(view, 100.0f, 0.0f, 0.0f);
    EmitDynamicLights(&g_LightPool, view);
    std::vector<DisplayListCommand> list = Written();
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0].w0, 0xB7u);
    EXPECT_EQ(list[0].w1, 0x4000u);
    for (int32_t slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(list[1 + slot].w0, 0x00108A03u + 0x200u * static_cast<uint32_t>(slot));
        const uint8_t* e = LightTableEntry(start + slot);
        EXPECT_EQ(list[1 + slot].w1, Addr32(e));
        int16_t range;
        std::memcpy(&range, e + 10, 2);
        int16_t tail;
        std::memcpy(&tail, e + 14, 2);
        EXPECT_EQ(tail, 0x7F80);
        if (slot >= 2) {
            EXPECT_EQ(range, -32768) << slot;
        }
    }
    // Slot 0 is the newest light (row 1, intensity 1), slot 1 the first (row 0, intensity 0.5).
    const uint8_t* e0 = LightTableEntry(start);
    int16_t p[3];
    std::memcpy(p, e0, 6);
    // The newest light's x of -5, moved by the view's +100, gives 95.
    EXPECT_EQ(p[0], 95);
    EXPECT_EQ(p[1], 6);
    EXPECT_EQ(p[2], 7);
    // Row 1's colour at intensity 1 is stored with its first three bytes reversed: 200, 100, 50
    // becomes 50, 100, 200, followed by 250.
    EXPECT_EQ(e0[6], 50);
    EXPECT_EQ(e0[7], 100);
    EXPECT_EQ(e0[8], 200);
    EXPECT_EQ(e0[9], 250);
    const uint8_t* e1 = LightTableEntry(start + 1);
    // Row 0 at intensity 0.5 halves 10, 20, 30 to 5, 10, 15, stored reversed.
    EXPECT_EQ(e1[6], 15);
    EXPECT_EQ(e1[7], 10);
    EXPECT_EQ(e1[8], 5);
    int16_t range1, second1;
    std::memcpy(&range1, e1 + 10, 2);
    std::memcpy(&second1, e1 + 12, 2);
    EXPECT_EQ(range1, 200);
    EXPECT_EQ(second1, 7);
    // Each view consumes ten entries.
    EXPECT_EQ(LightTableIndex(), start + 10);

    for (int32_t view2 = 1; view2 < 4; ++view2) EmitDynamicLights(&g_LightPool, identity_);
    // Three more views use up the rest of the 40-entry half.
    EXPECT_EQ(LightTableIndex(), start + 40);
    const size_t before = Written().size();
    // A fifth view finds the half full, writes only the switch-off command and keeps the index.
    EmitDynamicLights(&g_LightPool, identity_);
    list = Written();
    ASSERT_EQ(list.size(), before + 1);
    EXPECT_EQ(list.back().w0, 0xB6u);
    EXPECT_EQ(list.back().w1, 0x4000u);
    EXPECT_EQ(LightTableIndex(), start + 40);

    // Registers the light table memory so the walk accepts the slot addresses.
    RecordAddArena(LightTableBase(), LIGHT_TABLE_BYTES);
    ExpectWalksClean();
}

TEST_F(LightsTest, ShadowBendsOnlyWithinRange)
{
    // Row 1 gives this light range 100.
    Lit(1, 100, 0, 0);   // range 100
    // Distances are Manhattan: (50, 50) off the light is at its range (Euclidean 70.7 would bend
    // it), (75, 25) too, and (25, 25) at half range.
    struct Case {
        float x, y;
        float darkness;
        float dx;
    } cases[] = {{0.0f, 0.0f, -0.5f, 0.0f},      {50.0f, 0.0f, -0.7f, 0.2f},
                 {100.0f, 0.0f, -0.9f, 0.0f},    // at the light: the raw (zero) difference
                 {50.0f, 50.0f, -0.5f, 0.0f},    {25.0f, 75.0f, -0.5f, 0.0f},
                 {75.0f, 25.0f, -0.7f, 0.2f * 0.70710678f}};
    // The cases fit darkness = -0.5 - 0.4 × (1 - d / 100), for Manhattan distance d. Direction x
    // gains the same amount times the x part of the unit vector toward the light. So (50, 0) gives
    // 0.2, and (75, 25) gives 0.2 × 0.707.
    for (const Case& c : cases) {
        float direction[3] = {0.0f, -1.0f, 0.0f};
        float darkness = -0.5f;
        AdjustShadowForLights(&g_LightPool, c.x, c.y, 0.0f, direction, &darkness);
        EXPECT_NEAR(darkness, c.darkness, 1e-5f) << c.x << ", " << c.y;
        EXPECT_NEAR(direction[0], c.dx, 1e-5f) << c.x << ", " << c.y;
    }
}

// ---- Volumes ----------------------------------------------------------------------------------
LightVolume Volume(const StoredLight& light)
{
    // The stored form must be STORED_LIGHT_BYTES long, and SetupLightRecord must accept it with 1.
    const Bytes bytes = datagen::StoredLightBytes(light);
    EXPECT_EQ(bytes.size(), STORED_LIGHT_BYTES);
    LightVolume v;
    EXPECT_EQ(SetupLightRecord(&v, bytes.data()), 1);
    return v;
}

TEST_F(LightsTest, SetupBuildsTheVolumeOfAStoredLight)
{
    StoredLight s;
    s.centre[0] = 100.0f;
    s.halfSize[0] = 50.0f;
    s.colour[0] = 1.0f;
    s.colour[1] = 0.5f;
    s.colour[2] = 0.0f;
    s.phase = 5;
    s.flickerKind = 2;
    const LightVolume v = Volume(s);
    // Bounds along x run from centre minus half size to centre plus half size: 100 ± 50.
    EXPECT_NEAR(v.bounds[0], 50.0f, 0.01f);
    EXPECT_NEAR(v.bounds[3], 150.0f, 0.01f);
    EXPECT_NEAR(v.bounds[4], 100.0f, 0.01f);
    // Colour is scaled by 255, so 0.5 becomes 127.5.
    EXPECT_NEAR(v.colour[0], 255.0f, 0.01f);
    EXPECT_NEAR(v.colour[1], 127.5f, 0.01f);
    EXPECT_EQ(v.unrotated, 1);
    EXPECT_EQ(v.flickerPhase, 5);
    EXPECT_EQ(v.flickerKind, 2);
    const float p[3] = {125.0f, 0.0f, 0.0f};
    float q[3];
    // worldToLight measures in half sizes: 125 is 25 past the centre, half of the 50 half size, so
    // 0.5.
    MatTransformPoint(v.worldToLight, p, q);
    EXPECT_NEAR(q[0], 0.5f, 1e-4f);

    StoredLight rotated = s;
    rotated.angles[1] = 0.5f;
    // A nonzero angle clears unrotated for the default shape.
    EXPECT_EQ(Volume(rotated).unrotated, 0);
    rotated.shape = LIGHT_SHAPE_BOX;   // boxes are never rotated; their angles turn the direction
    const LightVolume box = Volume(rotated);
    EXPECT_EQ(box.unrotated, 1);
    EXPECT_NEAR(box.direction[1], -1.0f, 1e-5f);

    // The blackout cheat zeroes the volume's colour.
    g_GameState.settings.activeCheats = CHEAT_BLACKOUT;
    EXPECT_EQ(Volume(s).colour[0], 0.0f);
}

TEST_F(LightsTest, DegenerateStoredLightIsSkipped)
{
    StoredLight s;
    s.halfSize[2] = 0.0f;
    const Bytes bytes = datagen::StoredLightBytes(s);
    LightVolume v;
    // A zero half size makes SetupLightRecord refuse the light with 0.
    EXPECT_EQ(SetupLightRecord(&v, bytes.data()), 0);
}

TEST_F(LightsTest, LightAtVertexByShape)
{
    LightVolume sphere = Volume(StoredLight{});
    sphere.hardness = 0.5f;
    float dir[3];
    float falloff = -1.0f;
    // At the sphere's centre the falloff is 1.
    EXPECT_EQ(LightAtVertex(&sphere, 0.0f, 0.0f, 0.0f, dir, &falloff), 1);
    EXPECT_EQ(falloff, 1.0f);

    // A point whose squared distance is exactly 1 in floats.
    float y = 0.8f;
    while (0.6f * 0.6f + y * y > 1.0f) y = std::nextafter(y, 0.0f);
    while (0.6f * 0.6f + y * y < 1.0f) y = std::nextafter(y, 1.0f);
    // If no float makes the squared distance exactly 1, this check is skipped.
    if (0.6f * 0.6f + y * y == 1.0f) {
        EXPECT_EQ(LightAtVertex(&sphere, 0.6f, y, 0.0f, dir, &falloff), 1);
        EXPECT_EQ(falloff, 0.0f);
    }

    struct Case {
        int32_t shape;
        float x, y, z;
        int32_t lit;
        float falloff;
    } cases[] = {
        {LIGHT_SHAPE_CONE, 0.0f, 0.0f, 0.0f, 0, 0.0f},
        {LIGHT_SHAPE_CONE, -0.5f, 0.0f, 0.0f, 0, 0.0f},
        {LIGHT_SHAPE_CONE, 0.5f, 0.6f, 0.0f, 0, 0.0f},
        {LIGHT_SHAPE_CONE, 0.5f, 0.0f, 0.0f, 1, 1.0f},
        {LIGHT_SHAPE_BOX, 0.5f, -0.75f, 0.25f, 1, 0.25f},
        {LIGHT_SHAPE_SPHERE, 1.0f, 0.0f, 0.0f, 0, 0.0f},
        {LIGHT_SHAPE_BOX, 0.0f, 0.0f, -1.2f, 0, 0.0f},
        {LIGHT_SHAPE_SPHERE, NAN, 0.0f, 0.0f, 0, 0.0f},
    };
    // Every case uses hardness 1 and a -y light direction. Unlit results leave dir at (1, 0, 0)
    // with falloff 0, and a lit box returns the volume's direction.
    for (const Case& c : cases) {
        LightVolume v = Volume(StoredLight{});
        v.shape = static_cast<uint8_t>(c.shape);
        v.hardness = 1.0f;
        v.direction[0] = 0.0f;
        v.direction[1] = -1.0f;
        v.direction[2] = 0.0f;
        EXPECT_EQ(LightAtVertex(&v, c.x, c.y, c.z, dir, &falloff), c.lit) << c.shape << " " << c.x;
        EXPECT_NEAR(falloff, c.falloff, 1e-5f) << c.shape << " " << c.x;
        if (!c.lit) {
            EXPECT_EQ(dir[0], 1.0f);
            EXPECT_EQ(dir[1], 0.0f);
            EXPECT_EQ(dir[2], 0.0f);
        } else if (c.shape == LIGHT_SHAPE_BOX) {
            EXPECT_EQ(dir[1], -1.0f);
        }
    }
}

// ---- Lit vertices -----------------------------------------------------------------------------
struct LitFixture {
    std::vector<uint8_t> expanded;
    CacheBlock block{};
};

// Vertices: 0 up-facing, 1 facing 60 degrees off up, 2 facing down, 3 flagged unlit.
Bytes LitGeometry(const Bytes& offsets = {})
{
    GeometryWriter g;
    // Normals are stored scaled by 127, so 0.5 and 0.866 become 64 and 110. The last vertex
    // carries flag 0x80.
    g.AddVertexArray({NormalVertex(0, 0, 0, 0.0f, 1.0f, 0.0f), NormalVertex(10, 0, 0, 0.0f, 0.5f, 0.8660254f),
                      NormalVertex(20, 0, 0, 0.0f, -1.0f, 0.0f), NormalVertex(30, 0, 0, 0.0f, 1.0f, 0.0f, 0x80)});
    if (!offsets.empty()) g.SetColourOffsets(offsets);
    g.AddSubList(g.AddPart(), datagen::StoredMaterial{}, datagen::Codes({datagen::CodeLoad(0, 4), datagen::CodeEnd()}));
    return g.Build();
}

// The same two-pass expansion as the geometry tests, into the fixture's own buffer.
void ExpandInto(LitFixture* f, const Bytes& stored)
{
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    const uint32_t size = ExpandGeometryBytes(view, 0, 0, nullptr, 0, &fault);
    ASSERT_NE(size, 0u);
    f->expanded.assign(size, 0);
    ASSERT_EQ(ExpandGeometryBytes(view, 0, 0, f->expanded.data(), size, &fault), size);
    f->block.data = f->expanded.data();
    f->block.size = size;
}

// Vertex i of the lit block (vertex table at `at`): flags and colour bytes.
const uint8_t* LitVertex(const CacheBlock* lit, uint32_t at, int32_t i)
{
    const uint8_t* table = lit->data + at;
    // Entry 0's offset is the word at byte 4. Records start after an 8-byte array header and are
    // 20 bytes each, with flags at 6 and colour at 16.
    const uint8_t* array = table + ReadU32(table + 4);
    return array + 8 + 20 * i;
}

// Min corner, then max corner.
const float WIDE_BOUNDS[6] = {-1000, -1000, -1000, 1000, 1000, 1000};

TEST_F(LightsTest, LevelWithoutVolumesLightsFromTheDefaultDirection)
{
    LitFixture f;
    ExpandInto(&f, LitGeometry());
    const uint8_t* unlitBefore = LitVertex(&f.block, 0, 0) + 0;   // table at entry 0 of the geometry
    (void)unlitBefore;
    const char* fault = nullptr;
    // With no volume section, the lit block's first two words are zero and its vertex table starts
    // at offset 8.
    CacheBlock* lit = BuildLitVertices(&f.block, nullptr, WIDE_BOUNDS, nullptr, 0, 0, &fault);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(fault, nullptr);
    EXPECT_EQ(ReadU32(lit->data), 0u);
    EXPECT_EQ(ReadU32(lit->data + 4), 0u);

    // n . d for the second vertex, from its stored normal bytes.
    const float ny = 64.0f / 127.0f, nz = 110.0f / 127.0f;
    const float dot = ny / std::sqrt(ny * ny + nz * nz);
    const struct {
        int32_t vertex;
        float expected;
    } cases[] = {{0, 255.0f}, {1, (dot + 0.21960784f) * 255.0f}, {2, 0.21960784f * 255.0f}};
    for (const auto& c : cases) {
        const uint8_t* v = LitVertex(lit, 8, c.vertex);
        for (int32_t ch = 0; ch < 3; ++ch) EXPECT_NEAR(v[16 + ch], c.expected, 1.0f) << c.vertex;
    }
    // The unlit vertex keeps its stored bytes (its normal, here).
    const uint8_t* kept = LitVertex(lit, 8, 3);
    EXPECT_EQ(kept[16], 0);
    EXPECT_EQ(kept[17], 127);
    EXPECT_EQ(kept[18], 0);
    CacheFree(lit);
}

TEST_F(LightsTest, BrightnessBlendsTowardWhiteAndLightsOffBlackens)
{
    LitFixture f;
    ExpandInto(&f, LitGeometry());
    const char* fault = nullptr;
    g_GameState.settings.lightingGamma = 51;   // b = 0.2
    CacheBlock* lit = BuildLitVertices(&f.block, nullptr, WIDE_BOUNDS, nullptr, 0, 0, &fault);
    ASSERT_NE(lit, nullptr);
    // The down vertex's value is raised to at least 5, scaled by 1 - 0.2 and offset by 255 × 0.2 =
    // 51, moving it toward white.
    const float down = std::fmax(5.0f, 0.21960784f * 255.0f) * 0.8f + 51.0f;
    EXPECT_NEAR(LitVertex(lit, 8, 2)[16], down, 1.0f);
    EXPECT_EQ(LitVertex(lit, 8, 0)[16], 255);
    CacheFree(lit);

    // Blackout zeroes every channel, the unlit vertex's included.
    g_GameState.settings.activeCheats = CHEAT_BLACKOUT;
    lit = BuildLitVertices(&f.block, nullptr, WIDE_BOUNDS, nullptr, 0, 0, &fault);
    ASSERT_NE(lit, nullptr);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t ch = 0; ch < 3; ++ch) EXPECT_EQ(LitVertex(lit, 8, i)[16 + ch], 0) << i;
    CacheFree(lit);
}

TEST_F(LightsTest, FlickeringVolumeWritesLayoutColoursAndMarks)
{
    LitFixture f;
    ExpandInto(&f, LitGeometry(datagen::ColourOffsetWords({{10, 0, -10}, {}, {}, {}})));
    StoredLight s;
    // A 400-unit cube centred at y 100 encloses all four vertices.
    s.halfSize[0] = s.halfSize[1] = s.halfSize[2] = 200.0f;
    s.centre[1] = 100.0f;   // above the vertices: up-facing normals face the light
    s.flickerKind = 1;
    s.phase = 3;
    s.colour[0] = 1.0f;
    s.colour[1] = 0.0f;
    s.colour[2] = 0.0f;
    const LightVolume v = Volume(s);
    datagen::ByteWriter records;
    // The volume records are a size word, a count and the raw volumes.
    records.I32(sizeof(LightVolume)).I32(1).Raw({reinterpret_cast<const uint8_t*>(&v), sizeof v});
    datagen::OffsetTableWriter section;
    // Entries 0 and 1 are empty; entry 2 holds the volumes.
    section.AddEmpty().AddEmpty().Add(records.Take());
    Bytes sectionBytes = section.Build();
    CacheBlock sectionBlock{};
    sectionBlock.data = sectionBytes.data();
    sectionBlock.size = static_cast<uint32_t>(sectionBytes.size());

    const char* fault = nullptr;
    CacheBlock* lit = BuildLitVertices(&f.block, &sectionBlock, WIDE_BOUNDS, nullptr, 0, 0, &fault);
    ASSERT_NE(lit, nullptr) << (fault ? fault : "");
    const uint32_t tableSize = TableEntrySize(f.expanded.data(), 0);
    // With a volume, the header is 16 bytes: count 1, table offset 16, the colours' offset after
    // the table, and a 0xDEADBEEF word. Four 4-byte colours follow the table.
    EXPECT_EQ(ReadU32(lit->data), 1u);
    EXPECT_EQ(ReadU32(lit->data + 4), 16u);
    EXPECT_EQ(ReadU32(lit->data + 8), tableSize + 16);
    EXPECT_EQ(ReadU32(lit->data + 12), 0xDEADBEEFu);
    EXPECT_EQ(lit->size, 16 + tableSize + 4 * 4);

    const uint8_t* v0 = LitVertex(lit, 16, 0);
    uint16_t flags;
    std::memcpy(&flags, v0 + 6, 2);
    // Flag bits 0x70 hold (phase mod 7) × 16 + 16, which is 64 for phase 3.
    EXPECT_EQ(flags & 0x70, (3 % 7) * 16 + 16);
    EXPECT_EQ(flags & 0xC, 0) << "strong falloff";
    EXPECT_GT(v0[16], 200) << "red light plus the baked +20";
    EXPECT_EQ(v0[17], 5);
    EXPECT_EQ(v0[18], 5) << "baked -20 clamps at 5";
    const uint8_t* colours = lit->data + 16 + tableSize;
    // The first colour entry holds red capped at 225 and 30 in the next two channels.
    EXPECT_EQ(colours[0], std::min<uint8_t>(v0[16], 225));
    EXPECT_EQ(colours[1], 30);
    EXPECT_EQ(colours[2], 30);
    EXPECT_EQ(colours[3], 0);
    CacheFree(lit);
}

TEST_F(LightsTest, ShortColourOffsetsRejectTheBuildOnce)
{
    // Colour offsets for only two of the four vertices.
    UseImageWith({}, {LitGeometry(datagen::ColourOffsetWords({{1, 1, 1}, {2, 2, 2}}))});
    CacheBlock* geometry = Request(0, ExpandStaticGeometry);
    ASSERT_NE(geometry, nullptr);
    LitVerticesParams params{{-1000, -1000, -1000, 1000, 1000, 1000}, nullptr, 0, 0};
    const uint32_t key = 0x380001u << 10;
    EXPECT_EQ(CacheRequestDerived(key, geometry, nullptr, 0, &params, LitVerticesRoutine, "lit vertices", 1), nullptr);
    // The second request returns null without a second report, because the key is already marked
    // failed.
    EXPECT_EQ(CacheRequestDerived(key, geometry, nullptr, 0, &params, LitVerticesRoutine, "lit vertices", 1), nullptr);
    EXPECT_EQ(CountReports("colour offsets short"), 1);
    EXPECT_TRUE(CacheRequestFailed(key));

    // Skinned geometry naming a matrix that does not exist is refused the same way.
    LitFixture f;
    ExpandInto(&f, LitGeometry());
    const char* fault = nullptr;
    // Skinned flag 1 with a matrix count of 0 is refused with a fault message.
    EXPECT_EQ(BuildLitVertices(&f.block, nullptr, WIDE_BOUNDS, g_TestMatrices[0], 0, 1, &fault), nullptr);
    EXPECT_NE(fault, nullptr);
    CacheRelease(geometry);
    ExpectSound();
}

TEST_F(LightsTest, DerivedRequestFilesTheLitBlock)
{
    UseImageWith({}, {LitGeometry()});
    CacheBlock* geometry = Request(0, ExpandStaticGeometry);
    ASSERT_NE(geometry, nullptr);
    // One matrix is supplied and the skinned flag is 0.
    LitVerticesParams params{{-1000, -1000, -1000, 1000, 1000, 1000}, g_TestMatrices[0], 1, 0};
    CacheBlock* lit = CacheRequestDerived(0x380002u << 10, geometry, nullptr, 0, &params, LitVerticesRoutine,
                                          "lit vertices", 1);
    ASSERT_NE(lit, nullptr);
    // Vertex 0 faces the default direction, so it comes out at 255.
    EXPECT_EQ(LitVertex(lit, 8, 0)[16], 255);
    CacheRelease(lit);
    CacheRelease(geometry);
    ExpectSound();
}

// ---- Helpers ----------------------------------------------------------------------------------
TEST(ColourHelpers, HueBlendAndFlicker)
{
    uint8_t r = 10, g = 200, b = 60;
    // Rotating by 0 leaves the colour alone. Rotating by 85 gives each channel the next one's
    // value: (10, 200, 60) becomes (200, 60, 10).
    RotateHue(0, &r, &g, &b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(b, 60);
    RotateHue(85, &r, &g, &b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 60);
    EXPECT_EQ(b, 10);

    r = 10, g = 200, b = 60;
    // Amount 100 raises every channel to the largest, 200; amount 0 leaves them unchanged.
    BlendTowardMax(100, &r, &g, &b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(b, 200);
    r = 10, g = 200, b = 60;
    BlendTowardMax(0, &r, &g, &b);
    EXPECT_EQ(r, 10);
    // Darkening by 50 halves the channels: 10 to 5 and 200 to 100.
    DarkenColour(50, &r, &g, &b);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(g, 100);

    float rgb[3];
    // Hue wraps by whole turns, so 1/3 + 2 is green and -0.5 lands on 0.5.
    HsvToRgb(rgb, 1.0f / 3.0f + 2.0f, 1.0f, 1.0f);
    EXPECT_NEAR(rgb[0], 0.0f, 1e-4f);
    EXPECT_NEAR(rgb[1], 1.0f, 1e-4f);
    HsvToRgb(rgb, -0.5f, 1.0f, 1.0f);   // half a turn either way is cyan
    EXPECT_NEAR(rgb[0], 0.0f, 1e-4f);
    EXPECT_NEAR(rgb[2], 1.0f, 1e-4f);

    LightVolume v{};
    const uint32_t saved = g_FrameCounter;
    g_FrameCounter = 0;
    // At frame 0, a zeroed volume flickers at -41.
    EXPECT_EQ(LightFlickerValue(&v), -41.0f);
    v.flickerPhase = 7;   // phase counts modulo 7
    EXPECT_EQ(LightFlickerValue(&v), -41.0f);
    g_FrameCounter = 74;   // (16 + 74) mod 90 = 0
    EXPECT_EQ(LightFlickerValue(&v), -9.0f);
    // The frame counter is restored for later tests.
    g_FrameCounter = saved;
}

}  // namespace
