// skylayers_test.cpp -- the sky layers: the stored block, a view's four layers taken and freed as
// the group's mask changes, fading, heights, the drawing's state words, alpha, order and
// vertices as the recording driver walks them; the lens flare's elements.
#include "render/dlist_fixture.h"

#include <cmath>
#include <memory>

#include "actors/particles.h"
#include "base/math.h"

#include "datagen/level_writer.h"
#include "player/views.h"
#include "world/world.h"

namespace {

// Static storage: the layers' vertices are list operands.
ViewRecord g_SkyView;

// Gives a spec with the given texture and fade rate. The default rate of 0.1 takes a layer from
// fade 0 to 1 in 10 one-tick updates.
datagen::SkyLayerSpec Usable(int16_t texture, float fadeRate = 0.1f)
{
    datagen::SkyLayerSpec l;
    l.texture = texture;
    l.fadeRate = fadeRate;
    return l;
}

// Counts the layers on the view's active list by walking its links.
int32_t ActiveCount(const ViewSkyLayers& s)
{
    int32_t n = 0;
    for (auto* l = static_cast<const SkyLayer*>(s.activeLayers.head); l; l = static_cast<const SkyLayer*>(l->links.next))
        ++n;
    return n;
}

// Finds the active layer whose bit matches the given record bit, or null if that record has no
// active layer.
SkyLayer* ActiveWithBit(ViewSkyLayers& s, uint16_t bit)
{
    for (auto* l = static_cast<SkyLayer*>(s.activeLayers.head); l; l = static_cast<SkyLayer*>(l->links.next))
        if (l->bit == bit) return l;
    return nullptr;
}

class SkyLayers : public DlistTest {
protected:
    void SetUp() override
    {
        DlistTest::SetUp();
        // One tick per frame makes each Update step fade, scroll and clock by exactly one rate.
        g_FrameTicks = 1.0f;
        ResetView();
    }
    static void ResetView()
    {
        // A fresh view record and a reset of its layers, so each case starts with no active
        // layers.
        g_SkyView = ViewRecord{};
        SkyLayersReset(&g_SkyView);
    }
    // A new list, a fresh view and image for the next case of a table.
    void Restart()
    {
        TearDown();
        SetUp();
    }
    void TearDown() override
    {
        g_FrameTicks = 1.0f;
        DlistTest::TearDown();
    }

    // Parses block_ anew on each call. The 12 is the floor height that the "following the floor"
    // case adds, giving 55 + 12 = 67.
    void Update(uint16_t mask, int32_t below = 0, float surface = 0.0f)
    {
        const uint8_t* records = nullptr;
        const int32_t count = SkyLayerBlockRecords(ByteView{block_.data(), static_cast<uint32_t>(block_.size())}, &records);
        SkyLayersUpdate(&g_SkyView.skyLayers, records, count, mask, 12.0f, below, surface, &g_SkyView);
    }

    // A view at the origin looking along -z whose four far corners lie at y + dy.
    static void PlaceCamera(float y, float dy = 0.0f)
    {
        // Corner 0 sits at the camera's height. Far corners 1 to 4 lie at x ±200 and z -400, the
        // upper pair 30 above y + dy and the lower pair 30 below it.
        g_SkyView.cameraPosition[1] = y;
        g_SkyView.corners[0][1] = y;
        // Upper left, upper right, lower left, lower right: the upper pair 30 above the lower.
        const float far[4][2] = {{-200.0f, -400.0f}, {200.0f, -400.0f}, {-200.0f, -400.0f}, {200.0f, -400.0f}};
        for (int32_t k = 1; k <= 4; ++k) {
            g_SkyView.corners[k][0] = far[k - 1][0];
            g_SkyView.corners[k][1] = y + (k <= 2 ? dy + 30.0f : dy - 30.0f);
            g_SkyView.corners[k][2] = far[k - 1][1];
        }
    }

    // A layer of the given def made active and stepped once (fade 1), drawing texture set 0.
    SkyLayer* ActiveLayer(const datagen::SkyLayerSpec& spec)
    {
        // Makes a single record the whole block and activates it with mask 1. The fade is forced
        // to 1 and the layer is given texture set 0's address and size, so one Draw shows it at
        // full strength.
        block_ = datagen::SkyLayersEntry({spec});
        Update(0x1);
        SkyLayer* l = ActiveWithBit(g_SkyView.skyLayers, 0x1);
        if (l == nullptr) return nullptr;
        l->fade = 1.0f;
        uint32_t address = 0;
        uint32_t size = 0;
        TextureSetAddress(&g_WorldState, 0, &address, &size);
        l->texture = TextureRef{static_cast<int32_t>(address), static_cast<int32_t>(size), 0};
        return l;
    }

    // Draws the view's layers once their texture headers are cached: a first pass asks for them,
    // the cache runs, and the list starts again.
    void Draw()
    {
        // The first pass asks for the texture headers and PumpAll serves them. The list is then
        // closed and reopened, so Written() holds only the second pass's commands.
        ViewDrawSkyLayers(&g_SkyView);
        PumpAll();
        DisplayListClose();
        DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
        ViewDrawSkyLayers(&g_SkyView);
    }

    // The recording driver walks the list over the view's vertices and the identity matrix the
    // layers load (named by the matrix command).
    static void WalkWithTheLayers()
    {
        // The recording driver may read only registered memory: the view record that holds the
        // vertices, and 64 bytes at the address in each matrix command.
        RecordAddArena(&g_SkyView, sizeof g_SkyView);
        for (const DisplayListCommand& c : Written())
            if (c.w0 == 0x00400201) RecordAddArena(reinterpret_cast<const void*>(static_cast<uintptr_t>(c.w1)), 64);
        ExpectWalksClean();
    }

    datagen::Bytes block_;
};

TEST_F(SkyLayers, TheBlockGivesTheRecordsPresentUpToSixteen)
{
    // Each row gives the records present, the count the block claims and the count the reader must
    // return. The result is the smaller of the two, 0 for a negative claim and at most 16.
    struct Case {
        const char* name;
        int32_t records;
        int32_t claimed;
        int32_t expected;
    };
    const Case cases[] = {
        {"as many as it holds", 5, 5, 5},  {"more than it holds", 2, 9, 2}, {"a negative count", 3, -3, 0},
        {"seventeen and more", 20, 20, 16}, {"none", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const datagen::Bytes b = datagen::SkyLayersEntry(std::vector<datagen::SkyLayerSpec>(static_cast<size_t>(c.records)), c.claimed);
        const uint8_t* records = nullptr;
        EXPECT_EQ(SkyLayerBlockRecords(ByteView{b.data(), static_cast<uint32_t>(b.size())}, &records), c.expected);
        // When any records are returned, they start 8 bytes into the block. Otherwise the pointer
        // stays null.
        EXPECT_EQ(records, c.expected > 0 ? b.data() + 8 : nullptr);
    }
    // A block of only 6 bytes is too short for the header and gives 0.
    const uint8_t shortBlock[6] = {44, 0, 0, 0, 1, 0};
    const uint8_t* records = nullptr;
    EXPECT_EQ(SkyLayerBlockRecords(ByteView{shortBlock, 6}, &records), 0);

    datagen::SkyLayerSpec s;
    s.texture = 7;
    s.primary[1] = 9;
    s.environment[2] = 11;
    s.baseHeight = 300.0f;
    // A NaN fade rate must read as 0, while every other field comes through as written.
    s.fadeRate = std::nanf("");
    s.cameraFollow = 0.5f;
    s.maxAlpha = 77;
    s.flags = 2;
    const SkyLayerDef d = SkyLayerDefRead(datagen::SkyLayerRecordBytes(s).data());
    EXPECT_EQ(d.texture, 7);
    EXPECT_EQ(d.primary[1], 9);
    EXPECT_EQ(d.environment[2], 11);
    EXPECT_EQ(d.baseHeight, 300.0f);
    EXPECT_EQ(d.cameraFollow, 0.5f);
    EXPECT_EQ(d.fadeRate, 0.0f) << "a number that is not finite reads as 0";
    EXPECT_EQ(d.maxAlpha, 77);
    EXPECT_EQ(d.flags, 2);
}

TEST_F(SkyLayers, FourRecordsServeFiveLayersAndTextureZeroNeverShows)
{
    // Record 1 has texture 0 and never becomes active. The first four usable records, 0, 2, 3 and
    // 4, give bits 0x1 | 0x4 | 0x8 | 0x10 = 0x1D, and record 5 waits for a free layer.
    block_ = datagen::SkyLayersEntry({Usable(1), Usable(0), Usable(2), Usable(3), Usable(4), Usable(5)});
    Update(0x3F);
    ViewSkyLayers& s = g_SkyView.skyLayers;
    EXPECT_EQ(s.activeBits, 0x1D) << "the first four usable ones, in record order";
    EXPECT_EQ(ActiveCount(s), 4);
    // Nine more updates bring every layer's fade to 1 before record 2 is dropped.
    for (int32_t i = 0; i < 9; ++i) Update(0x3F);
    // Record 2 leaves the group: it fades (10 ticks at 0.1), is freed, and record 5 takes its place.
    for (int32_t i = 0; i < 10; ++i) Update(0x3B);
    EXPECT_EQ(s.activeBits & 0x20, 0) << "no record free while the layer fades";
    // The first extra update frees the faded layer. The next one gives it to record 5, so the bits
    // become 0x1 | 0x8 | 0x10 | 0x20 = 0x39.
    Update(0x3B);
    Update(0x3B);
    EXPECT_EQ(s.activeBits, 0x39);
    EXPECT_EQ(ActiveCount(s), 4);
    EXPECT_EQ(s.activeBits & 0x2, 0) << "texture 0 never shows";
}

TEST_F(SkyLayers, AFadedLayerIsFreedOnTheNextUpdateAndARelistedOneKeepsItsRecord)
{
    block_ = datagen::SkyLayersEntry({Usable(1)});
    ViewSkyLayers& s = g_SkyView.skyLayers;
    for (int32_t i = 0; i < 10; ++i) Update(0x1);
    SkyLayer* layer = ActiveWithBit(s, 0x1);
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->fade, 1.0f);
    // Ten updates at 0.1 bring the fade down to exactly 0, but the layer stays active until the
    // next update sees the 0.
    for (int32_t i = 0; i < 10; ++i) Update(0x0);
    EXPECT_NEAR(layer->fade, 0.0f, 1e-6f);
    ASSERT_EQ(layer->fade, 0.0f) << "reaches exactly 0 in 10 ticks";
    EXPECT_EQ(s.activeBits, 0x1) << "still active until the next update finds it at 0";
    Update(0x0);
    EXPECT_EQ(s.activeBits, 0);
    EXPECT_EQ(ActiveCount(s), 0);
    EXPECT_EQ(s.freeLayers.head, layer) << "freed records go to the head of the free list";

    // After fading in again, four updates down leave the fade at 0.6. Listing the record again
    // reuses the same layer and fades it up to 0.7 without freeing it.
    for (int32_t i = 0; i < 10; ++i) Update(0x1);
    layer = ActiveWithBit(s, 0x1);
    for (int32_t i = 0; i < 4; ++i) Update(0x0);
    EXPECT_NEAR(layer->fade, 0.6f, 1e-5f);
    Update(0x1);
    EXPECT_EQ(ActiveWithBit(s, 0x1), layer) << "listed again while fading: the same record";
    EXPECT_NEAR(layer->fade, 0.7f, 1e-5f);
    EXPECT_EQ(ActiveCount(s), 1);
}

TEST_F(SkyLayers, HeightsFollowTheCameraTheFloorOrTheSurfaceAbove)
{
    struct Case {
        const char* name;
        uint8_t flags;
        int32_t showsBody;
        float eyeBelow;   // depth below a surface at 100; <= 0 not under liquid
        float expected;
    };
    // Base 50, offset 5, camera at 80 (x follow 0.5), floor 12.
    const Case cases[] = {
        {"still", 0, 0, 0.0f, 55.0f},
        {"following the camera", 1, 0, 0.0f, 95.0f},
        {"following the floor", 2, 0, 0.0f, 67.0f},
        {"30 below a surface, first person", 1, 0, 30.0f, 55.0f + 100.0f - 15.0f},
        {"100 below a surface, first person", 2, 0, 100.0f, 55.0f + 100.0f - 20.48f},
        {"below a surface, the body shown", 1, 1, 30.0f, 95.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetView();
        datagen::SkyLayerSpec spec = Usable(1);
        spec.baseHeight = 50.0f;
        spec.cameraFollow = 0.5f;
        spec.flags = c.flags;
        block_ = datagen::SkyLayersEntry({spec});
        g_SkyView.showsBody = c.showsBody;
        g_SkyView.cameraPosition[1] = 80.0f;
        float surface = 0.0f;
        int32_t below = 0;
        // The eye is placed eyeBelow under a surface at 100. The flag and surface height that this
        // returns are then passed to Update.
        if (c.eyeBelow > 0.0f) below = SkyLayerLiquidSurface(100.0f, 100.0f - c.eyeBelow, &surface);
        Update(0x1, below, surface);
        SkyLayer* layer = ActiveWithBit(g_SkyView.skyLayers, 0x1);
        ASSERT_NE(layer, nullptr);
        // The offset can be set only once the first update has made the layer. The second update
        // then computes the height with the offset included.
        layer->heightOffset = 5.0f;
        Update(0x1, below, surface);
        EXPECT_NEAR(layer->height, c.expected, 1e-4f);
    }
    float surface = 0.0f;
    // An eye at 120, above a surface at 100, does not count as under liquid.
    EXPECT_EQ(SkyLayerLiquidSurface(100.0f, 120.0f, &surface), 0) << "above the surface";
}

TEST_F(SkyLayers, ScrollsWrapBothWaysAndTheClockRuns)
{
    datagen::SkyLayerSpec spec = Usable(1);
    // A large negative scroll speed must wrap both scroll coordinates back inside ±20480 on every
    // update. The clock gains 2 a tick, so 40 updates give 80.
    spec.scrollSpeed = -5000.0f;
    spec.animationSpeed = 2.0f;
    block_ = datagen::SkyLayersEntry({spec});
    for (int32_t i = 0; i < 40; ++i) {
        Update(0x1);
        const SkyLayer* l = ActiveWithBit(g_SkyView.skyLayers, 0x1);
        ASSERT_LE(std::fabs(l->scrollS), 20480.0f);
        ASSERT_LE(std::fabs(l->scrollT), 20480.0f);
    }
    EXPECT_FLOAT_EQ(ActiveWithBit(g_SkyView.skyLayers, 0x1)->clock, 80.0f);
}

TEST_F(SkyLayers, DrawingSetsItsStateThenDrawsFarToNearOnEachSide)
{
    UseImageWith({TestImageRecord{}}, {});
    // Five layers, two above the camera (at 100) and three below; all textured with set 0.
    const float heights[4] = {300.0f, 150.0f, 20.0f, -40.0f};
    std::vector<datagen::SkyLayerSpec> specs;
    for (float h : heights) {
        datagen::SkyLayerSpec s = Usable(1);
        s.baseHeight = h;
        specs.push_back(s);
    }
    std::swap(specs[0], specs[1]);
    std::swap(specs[2], specs[3]);
    block_ = datagen::SkyLayersEntry(specs);
    PlaceCamera(100.0f);
    Update(0xF);
    uint32_t address = 0;
    uint32_t size = 0;
    ASSERT_EQ(TextureSetAddress(&g_WorldState, 0, &address, &size), 1);
    for (auto* l = static_cast<SkyLayer*>(g_SkyView.skyLayers.activeLayers.head); l;
         l = static_cast<SkyLayer*>(l->links.next)) {
        l->texture = TextureRef{static_cast<int32_t>(address), static_cast<int32_t>(size), 0};
        l->fade = 1.0f;
    }
    Draw();
    const std::vector<DisplayListCommand> list = Written();
    const DisplayListCommand head[] = {
        {0xE7, 0},      {0x00400201, 0}, {0x040004BC, 2},   {0x04000CBC, 2},          {0x040014BC, 0xFFFE},
        {0x04001CBC, 0xFFFE}, {0xB6, 0x10000}, {0x021400BA, 0}, {DL_RENDER_MODE, RenderModeValue(13)},
        {0xB6, 0x62000}, {0xB7, 0x204},  {0x011300BA, 0x80000}, {0x020C00BA, 0x2000},
    };
    ASSERT_GT(list.size(), std::size(head));
    for (size_t i = 0; i < std::size(head); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].w0, head[i].w0);
        // The matrix command's second word is a runtime address, so only its first word is
        // compared.
        if (head[i].w0 != 0x00400201) {
            EXPECT_EQ(list[i].w1, head[i].w1);
        }
    }
    // The vertex loads name each layer's slots: their heights give the order.
    std::vector<float> order;
    for (const DisplayListCommand& c : list) {
        // Vertex loads (0x00030004) point at a layer's vertices. Loads from one layer share its
        // height, so only the changes are recorded.
        if (c.w0 != 0x00030004) continue;
        const auto* v = reinterpret_cast<const DisplayVertex*>(static_cast<uintptr_t>(c.w1));
        if (order.empty() || order.back() != v->y) order.push_back(v->y);
    }
    EXPECT_EQ(order, (std::vector<float>{300.0f, 150.0f, -40.0f, 20.0f}));
    WalkWithTheLayers();
}

TEST_F(SkyLayers, AlphaFadesNearTheLayerAndFollowingLayersFadeToTheCorners)
{
    struct Case {
        const char* name;
        float gap;
        uint8_t flags;
        uint8_t centre;
        uint8_t corner;
    };
    // Maximum alpha 240, fade distance 100.
    const Case cases[] = {
        {"50 away, following", 50.0f, 1, 80, 0},  {"25 away", 25.0f, 1, 0, 0},
        {"beyond the fade distance", 150.0f, 1, 240, 0}, {"50 away, still", 50.0f, 0, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row after the first restarts with a new list and a fresh view.
        if (&c != cases) Restart();
        UseImageWith({TestImageRecord{}}, {});
        datagen::SkyLayerSpec spec = Usable(1);
        spec.maxAlpha = 240;
        spec.fadeDistance = 100.0f;
        spec.flags = c.flags;
        // A following layer with a follow of 1 is given base height gap, and a still one 100 +
        // gap. With the camera at 100, both end up gap away from it.
        spec.baseHeight = (c.flags & 1) ? c.gap : 100.0f + c.gap;
        PlaceCamera(100.0f);
        spec.cameraFollow = (c.flags & 1) ? 1.0f : 0.0f;
        SkyLayer* l = ActiveLayer(spec);
        ASSERT_NE(l, nullptr);
        Draw();
        const std::vector<DisplayListCommand> list = Written();
        int32_t drawn = 0;
        for (const DisplayListCommand& cmd : list) {
            if (cmd.w0 != 0x00030004) continue;
            const auto* v = reinterpret_cast<const DisplayVertex*>(static_cast<uintptr_t>(cmd.w1));
            // Vertex 0 is the centre and vertices 1 and 2 are corners.
            EXPECT_EQ(v[0].a, c.centre);
            EXPECT_EQ(v[1].a, c.corner);
            EXPECT_EQ(v[2].a, c.corner);
            ++drawn;
        }
        EXPECT_GT(drawn, 0);
    }
}

TEST_F(SkyLayers, FramesStepWithTheClockAndAFrameTimeOfZeroKeepsTheFirst)
{
    for (uint8_t divisor : {uint8_t{0}, uint8_t{4}}) {
        SCOPED_TRACE(int{divisor});
        if (divisor != 0) Restart();
        TestImageRecord r;
        r.divisor = divisor;
        r.images = 3;
        UseImageWith({r}, {});
        datagen::SkyLayerSpec spec = Usable(1);
        spec.baseHeight = 200.0f;
        spec.animationSpeed = 1.0f;
        PlaceCamera(0.0f, 50.0f);
        SkyLayer* l = ActiveLayer(spec);
        ASSERT_NE(l, nullptr);
        // With a divisor of 4, a clock of 9 selects frame 2. A divisor of 0 must keep frame 0 and
        // not divide.
        l->clock = 9.0f;   // 9 / 4 = frame 2
        Draw();
        const std::vector<DisplayListCommand> list = Written();
        int32_t selects = 0;
        for (const DisplayListCommand& c : list) {
            // Commands whose low byte is 0xA9 select the image frame. Each draw must issue exactly
            // one.
            if ((c.w0 & 0xFF) != 0xA9) continue;
            EXPECT_EQ(c.w1 & 0xFFFF, divisor == 0 ? 0u : 2u);
            ++selects;
        }
        EXPECT_EQ(selects, 1);
    }
}

TEST_F(SkyLayers, FarCornersBeyondTheShortRangeAreClampedNotWrapped)
{
    UseImageWith({TestImageRecord{}}, {});
    datagen::SkyLayerSpec spec = Usable(1);
    spec.baseHeight = 200.0f;
    PlaceCamera(0.0f, 50.0f);
    SkyLayer* l = ActiveLayer(spec);
    ASSERT_NE(l, nullptr);
    // Far corners at z -40000 must be clamped to -32768 in the vertices, where wrapping would give
    // a positive value.
    for (int32_t k = 1; k <= 4; ++k) g_SkyView.corners[k][2] = -40000.0f;
    Draw();
    int32_t loads = 0;
    for (const DisplayListCommand& c : Written()) {
        if (c.w0 != 0x00030004) continue;
        const auto* v = reinterpret_cast<const DisplayVertex*>(static_cast<uintptr_t>(c.w1));
        EXPECT_EQ(v[1].z, -32768);
        EXPECT_EQ(v[2].z, -32768);
        ++loads;
    }
    EXPECT_GT(loads, 0);
    WalkWithTheLayers();
}

// ---- The lens flare -------------------------------------------------------------------------
std::vector<uint32_t> FlareColours(const std::vector<DisplayListCommand>& list)
{
    // Collects the second word of each 0xFB command, the colour of each flare element.
    std::vector<uint32_t> colours;
    for (const DisplayListCommand& c : list)
        if (c.w0 == 0xFB) colours.push_back(c.w1);
    return colours;
}

TEST_F(SkyLayers, TheFlareFadesAwayFromTheCentreAndStopsAtTheScreenEdge)
{
    struct Case {
        const char* name;
        float x, y;
        size_t elements;
        uint32_t alpha;
    };
    // Steps of 0.4 x the distance toward and past the centre: the chain ends at the first element
    // outside the screen by more than its half size.
    const Case cases[] = {
        {"100 from the centre", 260.0f, 120.0f, 6, 12},
        {"at a corner (200 away)", 0.0f, 0.0f, 4, 0},
        {"at the centre", 160.0f, 120.0f, 7, 24},
        {"near an edge", 300.0f, 230.0f, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new list, so Written() holds only that row's flare.
        DisplayListClose();
        DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
        DrawLensFlare(&g_SkyView, c.x, c.y, 1.0f);
        const std::vector<uint32_t> colours = FlareColours(Written());
        ASSERT_EQ(colours.size(), c.elements);
        // The colour packs 0xFF, 150 and 150 into the low three bytes and the alpha into the top
        // byte.
        EXPECT_EQ(colours[0], 0xFFu | 150u << 8 | 150u << 16 | c.alpha << 24);
        EXPECT_EQ(colours.back() >> 24, c.alpha);
    }
    DisplayListClose();
    DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
    // An intensity of 0 draws nothing at all.
    DrawLensFlare(&g_SkyView, 200.0f, 120.0f, 0.0f);
    EXPECT_TRUE(Written().empty()) << "intensity 0 draws nothing";
}

TEST_F(SkyLayers, TheFlarePassDrawsTheBrightParticlesThisViewSees)
{
    auto system = std::make_unique<ParticleSystem>();
    // The list links run through each slot's activeLinks, so the test's slots can be pushed
    // directly.
    ListInit(&system->activeList, offsetof(ParticleSlot, activeLinks.prev), offsetof(ParticleSlot, activeLinks.next));
    struct Case {
        uint32_t flags;
        uint8_t visibility;
        float brightness;
    };
    // One flare the view (index 0, bit 8) sees; one only another view sees; one dark; one plain.
    const Case cases[] = {{EFFECT_FLARE, 8, 255.0f}, {EFFECT_FLARE, 16, 255.0f}, {EFFECT_FLARE, 255, 0.0f}, {0, 255, 255.0f}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        ParticleSlot& p = system->slots[i];
        p.effect.flags = cases[i].flags;
        p.visibility = cases[i].visibility;
        p.intensity = cases[i].brightness;
        p.header.position[0] = 0.25f;   // 40 right of the centre through an identity projection
        ListPushTail(&system->activeList, &p);
    }
    ParticleSystem* saved = g_ParticleSystem;
    // The global particle system is swapped for the test's own and put back right after the pass.
    g_ParticleSystem = system.get();
    MatIdentity(g_SkyView.viewProjection);
    g_SkyView.index = 0;
    ViewDrawFlares(&g_SkyView);
    g_ParticleSystem = saved;
    // The picture drawing's own colour first, then the elements: 24 x 255 / 255 x (1 - 40 / 200).
    size_t elements = 0;
    // Counting only alpha 19 skips the drawing's own colour. 24 × 255 / 255 × (1 - 40 / 200) is
    // 19.2, which truncates to 19.
    for (uint32_t colour : FlareColours(Written())) elements += colour >> 24 == 19u ? 1 : 0;
    EXPECT_EQ(elements, 7u) << "one flare of seven elements";
}

} // namespace
