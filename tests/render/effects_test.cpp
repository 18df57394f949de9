// effects_test.cpp -- ribbon trails, tint scripts and decals of the render effects.
#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "base/math.h"
#include "datagen/light_writer.h"
#include "render/effects.h"
#include "render/material.h"
#include "support/kept_global.h"
#include "dlist_fixture.h"

namespace {

using datagen::Bytes;
using datagen::SwooshRecord;
using datagen::SwooshVertex;

// A record of n vertices whose points alternate between 0 and 1, with both shapes set to shape.
SwooshRecord Swoosh(int32_t n, uint8_t shape = 0)
{
    SwooshRecord r;
    r.shapeA = shape;
    r.shapeB = shape;
    for (int32_t i = 0; i < n; ++i) {
        SwooshVertex v;
        v.pointA = v.pointB = static_cast<uint16_t>(i % 2);
        r.vertices.push_back(v);
    }
    return r;
}

class EffectsTest : public DlistTest {
protected:
    void SetUp() override
    {
        DlistTest::SetUp();
        // One tick per frame, so each update ages lives by exactly 1.
        g_FrameTicks = 1.0f;
        g_FrameParity = 0;
        g_GameState.paused = 0;
        for (int32_t i = 0; i < 3; ++i) {
            // The level box spans -1000 to 1000 on each axis, so a decal at x 2000 lies outside
            // it.
            g_LevelBoundingBox[i] = -1000.0f;
            g_LevelBoundingBox[3 + i] = 1000.0f;
        }
        SwooshRecord six = Swoosh(6, 2);
        six.endCap = 1;
        SwooshRecord shortLived = Swoosh(2);
        shortLived.segmentLife = 1.0f;
        shortLived.life = 100.0f;
        SwooshRecord many = Swoosh(16, 2);
        SwooshRecord tooMany = Swoosh(17);
        SwooshRecord badShape = Swoosh(2);
        badShape.shapeB = 4;
        SwooshRecord badPoint = Swoosh(2);
        badPoint.vertices[1].pointA = 7;
        // Trail types are positions in this table. Type 0 has two vertices; 1 has six and an end
        // cap; 2 has a segment life of 1; 3 has sixteen vertices. Types 4 to 6 hold 17 vertices, a
        // shape of 4 and a point of 7, and BadSwooshRecordsStartNoTrailAndAreReportedOnce expects
        // each to start no trail.
        swooshes_ = datagen::SwooshTable({Swoosh(2), six, shortLived, many, tooMany, badShape, badPoint});
        // The view points into swooshes_, so the member must outlive it. TearDown clears the view
        // first.
        g_WorldState.particleSwooshes.view = ByteView{swooshes_.data(), static_cast<uint32_t>(swooshes_.size())};
        InitRenderEffects(&g_RenderEffects);
        BeginEffectsFrame(&g_RenderEffects);
    }

    void TearDown() override
    {
        // A trail left running refers to the test's particle.
        InitRenderEffects(&g_RenderEffects);
        // Clears the view before swooshes_ is freed along with the fixture.
        g_WorldState.particleSwooshes = LoadedTable{};
        DlistTest::TearDown();
    }

    // A particle as the trails see it: its trail state and what it was spawned with.
    struct TestParticle {
        ParticleTrailState trail;
        void* owner;
        uint16_t type;
        uint32_t effectFlags;
    };

    // Both trail matrices start as identity, so appends alone decide the positions.
    static TestParticle Particle(uint16_t type, void* owner, uint32_t effectFlags = 0)
    {
        TestParticle p{};
        p.type = type;
        p.owner = owner;
        p.effectFlags = effectFlags;
        MatIdentity(p.trail.matrix[0]);
        MatIdentity(p.trail.matrix[1]);
        return p;
    }

    static void Start(TestParticle* p, int32_t trailType)
    {
        // trailType selects the swoosh record by its position in the table built in SetUp.
        StartObjectTrail(&g_RenderEffects, &p->trail, p->owner, p->type, p->effectFlags, 1, trailType);
    }

    static RibbonTrail* OnlyTrail()
    {
        // A non-fatal check, so callers still ASSERT on a null result before using it.
        EXPECT_EQ(g_RenderEffects.trails.activeList.count, 1);
        // The head of the active list is read directly as the trail.
        return reinterpret_cast<RibbonTrail*>(g_RenderEffects.trails.activeList.first);
    }

    static void AppendAt(TestParticle* p, float x, float y, float z)
    {
        float m[16];
        MatTranslation(m, x, y, z);
        // Appends at a pure translation, so each segment's position is just x, y, z.
        AppendTrailsFromMatrix(&g_RenderEffects, &p->trail, m);
    }

    // Updates until the trail pool is empty; the number of updates, or -1 after limit.
    static int32_t UpdatesUntilGone(int32_t limit)
    {
        for (int32_t i = 1; i <= limit; ++i) {
            UpdateTrails(&g_RenderEffects);
            if (g_RenderEffects.trails.activeList.count == 0) return i;
        }
        return -1;
    }

    static void WalkEffects()
    {
        // Registers the effects storage, the decal setup list and the decal quad, because the
        // written commands point into them, as the decal test's expected addresses show.
        RecordAddArena(&g_RenderEffects, sizeof g_RenderEffects);
        RecordAddArena(DecalSetupList(), DECAL_SETUP_COMMANDS * sizeof(DisplayListCommand));
        RecordAddArena(DecalQuad(), 4 * sizeof(DisplayVertex));
        ExpectWalksClean();
    }

    Bytes swooshes_;
};

// ---- Trails -----------------------------------------------------------------------------------
TEST_F(EffectsTest, DetachedTrailFadesForAtLeastItsFadeOutTicks)
{
    TestParticle p = Particle(5, nullptr);
    Start(&p, 0);
    RibbonTrail* t = OnlyTrail();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(p.trail.trailCount, 1);
    EXPECT_EQ(t->owner, &p.trail);
    AppendAt(&p, 0, 0, 0);
    AppendAt(&p, 10, 0, 0);
    // Setting life to 1 shows that detaching resets it to the fade-out of 10 rather than keeping
    // what is left.
    t->life = 1.0f;   // nearly spent
    UpdateObjectTrails(&g_RenderEffects, &p.trail);
    EXPECT_EQ(p.trail.trailCount, 0);
    EXPECT_EQ(t->owner, nullptr);
    EXPECT_EQ(t->life, 10.0f);
    // Two appended segments plus one added from the particle on detach.
    EXPECT_EQ(t->segments.count, 3) << "a last segment from the particle";
    // With one tick per update and a life of 10, the trail needs at least ten updates to go.
    EXPECT_GE(UpdatesUntilGone(100), 10);
    EXPECT_EQ(p.trail.trailCount, 0);
}

TEST_F(EffectsTest, OwnerKeyedTrailLosesItsOwnerAfterTwoUpdatesWithoutAppend)
{
    uint8_t actor[64];
    // The actor is filled with a known byte, so any write into it shows at the end.
    std::memset(actor, 0xAB, sizeof actor);
    TestParticle p = Particle(9, actor, EFFECT_TRAIL_ON_OWNER);
    Start(&p, 0);
    RibbonTrail* t = OnlyTrail();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->owner, actor);
    EXPECT_EQ(t->key, 9);
    EXPECT_EQ(t->flags, TRAIL_FROM_PARTICLE | TRAIL_OWNER_KEYED);
    EXPECT_EQ(t->segments.count, 1);

    // A second particle of the same owner and type joins the same trail.
    TestParticle q = Particle(9, actor, EFFECT_TRAIL_ON_OWNER);
    Start(&q, 0);
    EXPECT_EQ(g_RenderEffects.trails.activeList.count, 1);
    EXPECT_EQ(t->segments.count, 2);

    // Two updates without an append keep the owner; the third drops it.
    UpdateTrails(&g_RenderEffects);
    UpdateTrails(&g_RenderEffects);
    EXPECT_EQ(t->owner, actor);
    UpdateTrails(&g_RenderEffects);
    EXPECT_EQ(t->owner, nullptr);

    // Both particles go away; the trail fades and ends; the actor is never written.
    UpdateObjectTrails(&g_RenderEffects, &p.trail);
    UpdateObjectTrails(&g_RenderEffects, &q.trail);
    EXPECT_EQ(p.trail.trailCount, 0);
    EXPECT_EQ(q.trail.trailCount, 0);
    EXPECT_GT(UpdatesUntilGone(200), 0);
    for (uint8_t b : actor) EXPECT_EQ(b, 0xAB);
}

TEST_F(EffectsTest, ActorOwnerIsUnchangedWhenItsTrailEnds)
{
    uint8_t actor[64];
    std::memset(actor, 0x5A, sizeof actor);
    TestParticle p = Particle(3, actor, EFFECT_TRAIL_ON_OWNER);
    Start(&p, 0);
    RibbonTrail* t = OnlyTrail();
    ASSERT_NE(t, nullptr);
    // A count far below zero keeps the owner through every update until the trail ages out.
    t->framesSinceAppend = -1000;   // keeps its owner while it ages out
    EXPECT_GT(UpdatesUntilGone(200), 0);
    EXPECT_EQ(p.trail.trailCount, 0) << "the particle's count, lowered once";
    for (uint8_t b : actor) EXPECT_EQ(b, 0x5A);
}

TEST_F(EffectsTest, DeadSegmentLeavesBelowMinusThree)
{
    TestParticle p = Particle(1, nullptr);
    Start(&p, 2);   // segment life 1
    RibbonTrail* t = OnlyTrail();
    ASSERT_NE(t, nullptr);
    AppendAt(&p, 0, 0, 0);
    AppendAt(&p, 0, 0, 8);
    // The two appends are 8 apart along z.
    EXPECT_FLOAT_EQ(t->totalLength, 8.0f);
    // Segment life 1 drops by one per update, so the first update shows 0. The segment survives
    // down to -3 and is gone on the next update.
    const float lives[] = {0.0f, -1.0f, -2.0f, -3.0f};
    for (float life : lives) {
        UpdateTrails(&g_RenderEffects);
        ASSERT_EQ(t->segments.count, 2);
        EXPECT_EQ(reinterpret_cast<TrailSegment*>(t->segments.first)->life, life);
    }
    UpdateTrails(&g_RenderEffects);
    EXPECT_EQ(t->segments.count, 0);
    // Every segment is back in the free pool.
    EXPECT_EQ(g_RenderEffects.freeSegments.count, TRAIL_SEGMENT_COUNT);
}

TEST_F(EffectsTest, DrawTrailsSetsUpAndSpendsTheVertexBudget)
{
    TestParticle p = Particle(1, nullptr);
    Start(&p, 1);   // n = 6, end cap
    for (int32_t i = 0; i < 5; ++i) AppendAt(&p, 0, 0, static_cast<float>(10 * i));
    float camera[16];
    MatIdentity(camera);
    DrawTrails(&g_RenderEffects, camera);
    const std::vector<DisplayListCommand> list = Written();
    const DisplayListCommand head[] = {{0xE7, 0},          {0x1D0300B9, RenderModeValue(14)}, {0xAF, 28},
                                       {0xB6, 0x76000},    {0xB7, 0x204},                     {0x021400BA, 0},
                                       {0x011300BA, 0x80000}, {0xBB, 0}};
    ASSERT_GE(list.size(), std::size(head));
    for (size_t i = 0; i < std::size(head); ++i) {
        EXPECT_EQ(list[i].w0, head[i].w0) << i;
        EXPECT_EQ(list[i].w1, head[i].w1) << i;
    }
    // Four pairs of 2 x 6 vertices; each pair: 2 matrices, 2 loads, 5 quads, the end cap.
    EXPECT_EQ(g_RenderEffects.vertexBudget, TRAIL_VERTEX_BUDGET - 48);
    EXPECT_EQ(CountOpcode(list, 0x01), 8);
    EXPECT_EQ(CountOpcode(list, 0x04), 8);
    EXPECT_EQ(CountOpcode(list, 0xB1), 20);
    EXPECT_EQ(CountOpcode(list, 0xBF), 4);
    for (const DisplayListCommand& c : list)
        if ((c.w0 & 0xFF) == 0x04) {
            // Each vertex load takes 6 vertices, the count being read from bits 16 to 23.
            EXPECT_EQ((c.w0 >> 16) & 0xFF, 6u);
        }
    // The render state was forgotten: the same mode word is sent again.
    const size_t before = list.size();
    // DrawTrails forgot its render state, so the same mode word 28 is written again rather than
    // skipped.
    SetModeWord(28);
    EXPECT_EQ(Written().size(), before + 1);
    WalkEffects();
}

TEST_F(EffectsTest, DrawingStopsWhenTheBudgetRunsShort)
{
    TestParticle p = Particle(1, nullptr);
    Start(&p, 1);
    for (int32_t i = 0; i < 5; ++i) AppendAt(&p, 0, 0, static_cast<float>(10 * i));
    // A budget of 17 fits one pair of 12 vertices, leaving 5. The second pair does not fit, so
    // only two loads are written.
    g_RenderEffects.vertexBudget = 17;
    float camera[16];
    MatIdentity(camera);
    DrawTrails(&g_RenderEffects, camera);
    EXPECT_EQ(g_RenderEffects.vertexBudget, 5);
    EXPECT_EQ(CountOpcode(Written(), 0x04), 2);

    // Every trail at 16 vertices a cross-section: a frame never takes more than its 600.
    InitRenderEffects(&g_RenderEffects);
    BeginEffectsFrame(&g_RenderEffects);
    TestParticle ps[TRAIL_COUNT];
    for (int32_t k = 0; k < TRAIL_COUNT; ++k) {
        ps[k] = Particle(1, nullptr);
        Start(&ps[k], 3);
        for (int32_t i = 0; i < 3; ++i) AppendAt(&ps[k], static_cast<float>(k), 0, static_cast<float>(10 * i));
    }
    DrawTrails(&g_RenderEffects, camera);
    // Vertices written, measured as the pointer distance from the start of the vertex store.
    const int32_t used = static_cast<int32_t>(g_RenderEffects.nextVertex - g_RenderEffects.trailVertices[0]);
    EXPECT_LE(used, TRAIL_VERTEX_BUDGET);
    EXPECT_GE(g_RenderEffects.vertexBudget, 0);
    EXPECT_EQ(used + g_RenderEffects.vertexBudget, TRAIL_VERTEX_BUDGET);
}

TEST_F(EffectsTest, CameraFacingTrailNeedsTwoDistinctPositions)
{
    TestParticle p = Particle(1, nullptr, EFFECT_TRAIL_CAMERA_FACING);
    Start(&p, 0);
    RibbonTrail* t = OnlyTrail();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->flags & TRAIL_CAMERA_FACING);
    AppendAt(&p, 5, 5, 5);
    // The same position twice gives nothing to draw.
    AppendAt(&p, 5, 5, 5);
    float camera[16];
    MatIdentity(camera);
    DrawTrails(&g_RenderEffects, camera);
    EXPECT_EQ(CountOpcode(Written(), 0x04), 0);
    AppendAt(&p, 5, 5, 25);
    DrawTrails(&g_RenderEffects, camera);
    EXPECT_EQ(CountOpcode(Written(), 0x04), 4);
    const TrailSegment* s = reinterpret_cast<TrailSegment*>(t->segments.first);
    EXPECT_NEAR(s->matrix[0][10], 0.01f, 1e-5f) << "forward along z, row scaled like the particle's";
    WalkEffects();
}

TEST_F(EffectsTest, BadSwooshRecordsStartNoTrailAndAreReportedOnce)
{
    const int32_t before = TrailReportCount();
    TestParticle p = Particle(1, nullptr);
    // Each bad type is started twice but reported only once, hence before + 4.
    for (int32_t type : {4, 5, 6, 99}) {
        Start(&p, type);
        Start(&p, type);
    }
    EXPECT_EQ(g_RenderEffects.trails.activeList.count, 0);
    EXPECT_EQ(p.trail.trailCount, 0);
    EXPECT_EQ(TrailReportCount(), before + 4);
}

// ---- Tints ------------------------------------------------------------------------------------
TEST_F(EffectsTest, TintScriptFlashesHoldsFadesAndRepeats)
{
    const float script[] = {5, 255, 0, 0, 255, 1, 10, 6, 0, 0, 0, 0, 15, 8};
    TintState s;
    InitTintState(&s, nullptr);
    StartTintScript(&s, script);
    // Half a tick per step, so reaching time t takes 2t steps.
    g_FrameTicks = 0.5f;
    struct Sample {
        float time;
        float intensity;
        float tolerance;
    } samples[] = {{0.0f, 255, 0}, {5.0f, 255, 0}, {10.0f, 255, 0}, {17.5f, 127.5f, 12}, {25.0f, 0, 10}, {26.0f, 255, 0}};
    float time = 0.0f;
    StepTintScript(&s);
    for (const Sample& sample : samples) {
        // Steps until within a quarter tick of the sample time.
        while (time + 0.25f < sample.time) {
            time += g_FrameTicks;
            StepTintScript(&s);
        }
        EXPECT_NEAR(s.intensity, sample.intensity, sample.tolerance) << sample.time;
    }
    SelectTint(&s);
    ClampTint();
    EXPECT_EQ(g_TintColour[0], 255.0f);
    // After SelectTint and ClampTint, red is 255 and the mode is 3.
    EXPECT_EQ(g_TintMode, 3);

    // A script of jumps alone stops at the step limit.
    const float jumps[] = {8};
    StartTintScript(&s, jumps);
    StepTintScript(&s);
    EXPECT_EQ(s.command, TINT_IDLE);
}

TEST(Tints, ClampTintChoosesTheMode)
{
    // Red 400 is clamped to 255 in every case. An alpha of 255 or more with no intensity gives
    // mode 0, and an intensity of 80 gives mode 3. Alpha 100 with no intensity gives mode 1 and
    // takes 100 as the intensity; with intensity 40 it gives mode 6. Alpha -5 gives mode 1 and
    // intensity 0.
    struct Case {
        float alpha, intensity;
        int32_t mode;
        float intensityAfter;
    } cases[] = {{255, 0, 0, 0}, {255, 80, 3, 80}, {300, 0, 0, 0}, {100, 0, 1, 100}, {100, 40, 6, 40}, {-5, 0, 1, 0}};
    // The tint is the frame's, read by every draw after this test: it goes back as it was.
    const KeptGlobal alpha(g_TintAlpha);
    const KeptGlobal intensity(g_TintIntensity);
    const KeptGlobal red(g_TintColour[0]);
    const KeptGlobal mode(g_TintMode);
    for (const Case& c : cases) {
        g_TintAlpha = c.alpha;
        g_TintIntensity = c.intensity;
        g_TintColour[0] = 400.0f;
        ClampTint();
        EXPECT_EQ(g_TintMode, c.mode) << c.alpha << " " << c.intensity;
        EXPECT_EQ(g_TintIntensity, c.intensityAfter);
        EXPECT_EQ(g_TintColour[0], 255.0f);
    }
}

// ---- Decals -----------------------------------------------------------------------------------
TEST_F(EffectsTest, OneDecalPerFrame)
{
    EXPECT_NE(AddDecal(&g_RenderEffects, 0, 0, 0, 0, 1, 0, 1, nullptr), nullptr);
    // A second decal in the same frame is refused.
    EXPECT_EQ(AddDecal(&g_RenderEffects, 0, 0, 0, 0, 1, 0, 1, nullptr), nullptr);
    UpdateTrails(&g_RenderEffects);
    // The per-frame turn is still taken after UpdateTrails; material 12 has no decal either way.
    EXPECT_EQ(AddDecal(&g_RenderEffects, 0, 0, 0, 0, 1, 0, 12, nullptr), nullptr) << "no such material";
    EXPECT_EQ(AddDecal(&g_RenderEffects, 0, 0, 0, 0, 1, 0, 1, nullptr), nullptr) << "the turn was used";
}

TEST_F(EffectsTest, FullPoolReusesTheOldestDecalOfTheSameMaterial)
{
    DecalRecord* firstThree = nullptr;
    for (int32_t i = 0; i < DECAL_COUNT; ++i) {
        // Clearing decalThisFrame before each add gets past the one-per-frame limit, so the pool
        // fills. Materials cycle 0 to 4.
        g_RenderEffects.decalThisFrame = 0;
        DecalRecord* d = AddDecal(&g_RenderEffects, 0, 0, 0, 0, 1, 0, i % 5, nullptr);
        ASSERT_NE(d, nullptr);
        if (i % 5 == 3 && firstThree == nullptr) firstThree = d;
    }
    g_RenderEffects.decalThisFrame = 0;
    // With the pool full, the oldest decal of material 3 is reused and moved to the tail of its
    // bucket.
    EXPECT_EQ(AddDecal(&g_RenderEffects, 1, 2, 3, 0, 1, 0, 3, nullptr), firstThree);
    EXPECT_EQ(g_RenderEffects.decalBuckets[3].tail, firstThree);
    g_RenderEffects.decalThisFrame = 0;
    // A full pool with no decal of material 7 has nothing to reuse, so the add fails.
    EXPECT_EQ(AddDecal(&g_RenderEffects, 0, 0, 0, 0, 1, 0, 7, nullptr), nullptr) << "none of material 7";
    int32_t used = 0;
    for (const ListHeader& b : g_RenderEffects.decalBuckets) used += b.count;
    EXPECT_EQ(used, DECAL_COUNT);
}

TEST_F(EffectsTest, DecalsOfAnOwnerAreRemovedAndDecalsOutsideTheLevelFreed)
{
    UseImageWith({}, {});   // the driver holds the built-in texture
    int ownerA = 0, ownerB = 0;
    const struct {
        float x;
        void* owner;
    } placed[] = {{0, &ownerA}, {10, &ownerB}, {20, &ownerA}, {2000, &ownerB}, {30, &ownerB}};
    for (const auto& p : placed) {
        g_RenderEffects.decalThisFrame = 0;
        ASSERT_NE(AddDecal(&g_RenderEffects, p.x, 0, 0, 0, 1, 0, 2, p.owner), nullptr);
    }
    RemoveDecalsOfOwner(&g_RenderEffects, &ownerA);
    // Removing owner A's two decals leaves three in use.
    EXPECT_EQ(g_RenderEffects.freeDecals.count, DECAL_COUNT - 3);
    for (DecalRecord* d = static_cast<DecalRecord*>(g_RenderEffects.decalBuckets[2].head); d != nullptr;
         d = static_cast<DecalRecord*>(d->links.next))
        EXPECT_EQ(d->owner, &ownerB);

    DrawDecals(&g_RenderEffects);
    // Drawing frees the decal outside the level box, leaving two in use.
    EXPECT_EQ(g_RenderEffects.freeDecals.count, DECAL_COUNT - 2) << "the decal at x 2000 is outside";
    const std::vector<DisplayListCommand> list = Written();
    const DisplayListCommand expected[] = {
        {0xE7, 0},
        {0x021400BA, 0x100000},
        {0xC00000A9u | static_cast<uint32_t>(g_BuiltinTexture) << 8, 0},
        {0xFA, 0xC8FFFFFF},
        {0x06, Addr32(DecalSetupList())},
        {0x00400201, 0},
        {0x00040004, Addr32(DecalQuad())},
        {0x020100B1, 0x30200},
        {0x00400201, 0},
        {0x00040004, Addr32(DecalQuad())},
        {0x020100B1, 0x30200},
    };
    // Setup commands, then three commands per decal drawn: two decals.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].w0, expected[i].w0) << i;
        // The w1 of 0x00400201 commands is not compared.
        if (expected[i].w0 != 0x00400201) {
            EXPECT_EQ(list[i].w1, expected[i].w1) << i;
        }
    }
    // The decal matrix floats 2.048 off the surface along the normal, rows scaled 6.144 and 1.
    const DecalRecord* d = static_cast<DecalRecord*>(g_RenderEffects.decalBuckets[2].head);
    EXPECT_NEAR(d->matrix[13], 2.048f, 1e-5f);
    float scale[3];
    MatGetScale(d->matrix, scale);
    EXPECT_NEAR(scale[0], 6.144f, 1e-4f);
    EXPECT_NEAR(scale[1], 1.0f, 1e-4f);
    const DisplayListCommand* setup = DecalSetupList();
    // Entry 10 of the setup list points at the decal quad, and entry 11 has w0 0xB8.
    EXPECT_EQ(setup[10].w1, Addr32(DecalQuad()));
    EXPECT_EQ(setup[11].w0, 0xB8u);
    WalkEffects();
}

}  // namespace
