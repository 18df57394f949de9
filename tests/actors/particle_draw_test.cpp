// particle_draw_test.cpp -- the particles' drawing as the recording driver walks it: the set-up
// and closing commands, sprite frames, alpha and colour, render modes, the command budget and
// split screen; and the model matrix each particle builds, on the sim level's floor and ceiling.
#include "render/dlist_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "actors/particles.h"
#include "base/math.h"
#include "datagen/geometry_writer.h"
#include "datagen/particle_effects_writer.h"
#include "player/player.h"
#include "player/views.h"
#include "render/geometry.h"
#include "render/texref.h"
#include "tests/actors/sim_world.h"
#include "tests/support/wide_view.h"
#include "world/movement.h"
#include "world/world.h"

namespace {

// The number of test image records that SetUp hands to UseImageWith; an effect layer's textureSet
// picks one of them by index, 0 to 2.
constexpr int32_t SPRITE_SETS = 3;          // set 0: four frames; set 1: no frames; set 2: format 3
// Backing storage for the world's eight-entry matrix pool. WalkClean registers it as an arena, and
// the split-screen check expects the matrix command's address to fall inside it.
alignas(16) float s_PoolMatrices[8][16];

// Builds a default sprite layer with a 40-tick lifetime. Its colour table repeats its first six
// values as its last six, so the colours stay fixed over its life.
datagen::EffectLayerSpec Sprite(int32_t id, int16_t set = 0)
{
    datagen::EffectLayerSpec l;
    l.id = id;
    l.textureSet = set;
    l.lifetime = 40;
    l.colours = {{200, 10, 0, 30, 40, 50, 200, 10, 0, 30, 40, 50}};
    return l;
}

// What one Draw call leaves behind: the commands written to the test list, and the sprite colour
// found in them.
struct Drawn {
    std::vector<DisplayListCommand> list;
    // The primitive colour of the sprite (0xFA after the vertices), or -1 when none was drawn.
    int64_t colour = -1;
};

// Each test builds an effect table with Effects, spawns one particle with One, and draws with
// Draw. SetUp supplies three texture sets, a wide view that sees everything and an eight-matrix
// pool. TearDown undoes the global settings that tests change.
class ParticleDraw : public DlistTest {
protected:
    void SetUp() override
    {
        DlistTest::SetUp();
        // Draws advance per-tick state by a whole tick; the flare tests change this and set it
        // back to 1.
        g_FrameTicks = 1.0f;
        g_GameState.paused = 0;
        // Under setting 1, a blood effect keeps its colour order; the blood test shows setting 2
        // swapping the first two components.
        g_GameState.settings.bloodColour = 1;
        g_GameState.settings.splitScreen = 0;
        g_NetSessionOpen = 0;
        std::vector<TestImageRecord> sets(SPRITE_SETS);
        // Set 0's exponents feed the texture-scale word: 2^(13 - 2) = 2048 for s and 2^(13 - 3) =
        // 1024 for t. The first test looks for this as 1024 << 16 | 2048.
        sets[0].images = 4;
        sets[0].widthExp = -2;     // 16 x 8
        sets[0].heightExp = -3;
        sets[1].images = 0;
        // A sprite from the format-3 set writes colour B as a 0xFB word and a different mode word,
        // 29 instead of 24.
        sets[2].format = 3;
        UseImageWith(sets, {});
        ViewsReset(&g_Views);
        ScriptWideView();
        // The view under test is the head of the used-views list that ScriptWideView leaves.
        view_ = static_cast<ViewRecord*>(g_Views.usedViews.head);
        ASSERT_NE(view_, nullptr);
        Prepare(view_);
        // Split-screen draws take their matrices from this pool. TearDown zeroes the pool so no
        // later test sees this storage.
        MatrixPoolInit(&g_WorldState.matrices, &s_PoolMatrices[0][0], 8);
    }

    // A view that sees everything, looking down z from the origin.
    static void Prepare(ViewRecord* v)
    {
        // A box of plus or minus 100000 on each axis holds every particle position the tests use.
        for (int32_t i = 0; i < 3; ++i) {
            v->box[i] = -100000.0f;
            v->box[3 + i] = 100000.0f;
        }
        // Every plane has a zero normal and an offset of 1, so a point's plane test gives the same
        // value wherever the point lies.
        for (ViewPlane& plane : v->planes) plane = ViewPlane{{0.0f, 0.0f, 0.0f}, 1.0f};
        // With every mask bit set, any region's visibility bits overlap the view's; the
        // hidden-region test narrows this to 0x1.
        v->mask = 0xFFFFFFFFu;
        v->fieldOfView = 47.5f;
        // A zero far plane turns the distance fade off, as the alpha cases with far 0 show by
        // drawing at full strength.
        v->farPlane = 0.0f;
        MatIdentity(v->cameraCopy);
    }

    // Settings that tests change are put back here so later tests start from the same state that
    // SetUp gives.
    void TearDown() override
    {
        ParticlesRemoveAll(g_ParticleSystem);
        // Clearing the pool drops its pointer into s_PoolMatrices before the next test
        // re-initialises it.
        g_WorldState.matrices = MatrixPool{};
        g_GameState.settings.bloodColour = 1;
        g_GameState.settings.activeCheats = 0;
        ViewsReset(&g_Views);
        g_Views = ViewManager{};
        DlistTest::TearDown();
    }

    // Writes the layer specs into one effect table and starts the particle system on it.
    void Effects(const std::vector<datagen::EffectLayerSpec>& layers)
    {
        datagen::ParticleEffectsWriter w;
        for (const auto& l : layers) w.Add(l);
        // table_ holds the bytes that the ByteView given to ParticlesInit points at, for as long
        // as the fixture lives.
        table_ = w.Build();
        ParticlesInit(g_ParticleSystem, ByteView{table_.data(), static_cast<uint32_t>(table_.size())}, 0);
    }

    // One particle of the effect at (0, 0, z), alone in the pool, its texture header cached.
    ParticleSlot* One(int32_t id, float z = 100.0f, uint32_t spawnFlags = 0)
    {
        // Emptying the pool first makes the particle found below the only one there.
        ParticlesRemoveAll(g_ParticleSystem);
        EXPECT_EQ(ParticleSpawnEffect(g_ParticleSystem,
                                      {.effectId = id, .position = {0.0f, 0.0f, z}, .spawnFlags = spawnFlags}),
                  1);
        ParticleSlot* p = nullptr;
        // Scans every draw list; the last non-empty list's head is taken, which is the lone
        // particle.
        for (ListHeader& l : g_ParticleSystem->drawLists)
            if (l.head) p = static_cast<ParticleSlot*>(l.head);
        // The request loads the texture header and the reference is given back at once, leaving no
        // count held across the draws.
        if (CacheBlock* h = RequestTextureHeaderNow(&p->texture)) CacheRelease(h);
        return p;
    }

    // Draws the pool into a fresh list.
    Drawn Draw()
    {
        // Each Draw starts a fresh list and a forgotten render state, so the set-up words come out
        // the same every time.
        DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
        ForgetRenderState();
        ParticlesDraw(g_ParticleSystem, view_);
        Drawn d;
        d.list = Written();
        // A sprite's colour is the 0xFA word right after the 0x00040004 command. With several
        // sprites, the last pair found wins. The word is kept in an int64 so a full 32-bit colour
        // stays non-negative and -1 remains free to mean none.
        for (size_t i = 0; i + 1 < d.list.size(); ++i)
            if (d.list[i].w0 == 0x00040004 && d.list[i + 1].w0 == 0xFA) d.colour = d.list[i + 1].w1;
        return d;
    }

    // The alpha is the colour word's top byte; for example, a word 0xBE0A00C8 gives 190.
    static int32_t Alpha(const Drawn& d) { return d.colour < 0 ? -1 : static_cast<int32_t>(d.colour >> 24); }

    // Registers the memory the list may point into before ExpectWalksClean walks it: the particle
    // system, the sprite's quad vertices and the pool matrices.
    void WalkClean()
    {
        RecordAddArena(g_ParticleSystem, sizeof *g_ParticleSystem);
        RecordAddArena(ParticleSpriteVertices(), SPRITE_QUAD_CORNERS * sizeof(DisplayVertex));
        RecordAddArena(s_PoolMatrices, sizeof s_PoolMatrices);
        ExpectWalksClean();
    }

    ViewRecord* view_ = nullptr;
    datagen::Bytes table_;
};

// Checks the first five words that open the walk, the four that close it, and one sprite between
// them. It then checks that an empty pool writes no words at all.
TEST_F(ParticleDraw, ASpriteBetweenTheSetUpAndClosingWordsWalksClean)
{
    Effects({Sprite(1000)});
    One(1000);
    const Drawn d = Draw();
    // These are the exact words that the walk test's second pass writes by hand around sprites
    // drawn one by one.
    const std::vector<DisplayListCommand> setUp = {
        {0xE7, 0}, {0x020400BA, 0x20}, {0x020600BA, 0x80}, {0x021400BA, 0}, {0xB6, 0x62000}};
    const std::vector<DisplayListCommand> closing = {{0xE7, 0}, {0x021400BA, 0x100000}, {0x020600BA, 0}, {0x020400BA, 0x10}};
    // There must be more commands than the set-up and closing words together, so that a sprite
    // lies between them.
    ASSERT_GT(d.list.size(), setUp.size() + closing.size());
    for (size_t i = 0; i < setUp.size(); ++i) {
        EXPECT_EQ(d.list[i].w0, setUp[i].w0) << i;
        EXPECT_EQ(d.list[i].w1, setUp[i].w1) << i;
    }
    for (size_t i = 0; i < closing.size(); ++i) {
        const DisplayListCommand& c = d.list[d.list.size() - closing.size() + i];
        EXPECT_EQ(c.w0, closing[i].w0) << i;
        EXPECT_EQ(c.w1, closing[i].w1) << i;
    }
    // One sprite: texture select, scale 2^(13 + exponent) (s 2^11, t 2^10), the quad and its colour.
    EXPECT_EQ(CountOpcode(d.list, 0xA9), 1);
    int32_t scales = 0;
    for (const DisplayListCommand& c : d.list) scales += c.w0 == 0x0100FFBB && c.w1 == (1024u << 16 | 2048u);
    EXPECT_EQ(scales, 1);
    EXPECT_NE(Alpha(d), -1);
    // After the draw, the active list's head particle carries bit 0x8.
    EXPECT_TRUE(g_ParticleSystem->activeList.head &&
                (static_cast<ParticleSlot*>(g_ParticleSystem->activeList.head)->flags & 0x8));
    WalkClean();

    // An empty active list draws nothing at all.
    ParticlesRemoveAll(g_ParticleSystem);
    // The set-up and closing words are also skipped when there is nothing to draw.
    EXPECT_TRUE(Draw().list.empty());
}

// Layers 1000 to 1005 use frame modes 0 to 5 on the four-frame set, and layer 1010 uses set 1,
// which has no frames. Each case sets the frame clock, draws once and reads the chosen frame.
TEST_F(ParticleDraw, FrameModesOverFourFrames)
{
    std::vector<datagen::EffectLayerSpec> layers;
    for (uint8_t mode = 0; mode <= 5; ++mode) {
        layers.push_back(Sprite(1000 + mode));
        layers.back().frameMode = mode;
    }
    layers.push_back(Sprite(1010, 1));
    Effects(layers);
    struct Case {
        int32_t mode;
        float clock;
        int32_t frame;
        bool ends;                    // age set to the lifetime
    };
    // Mode 0 clamps and ends the particle once the clock reaches the last frame (clock 3 or 7
    // gives frame 3). Mode 1 clamps without ending (clock 9 gives 3). Mode 2 wraps by four (5
    // gives 1, 4 gives 0). Mode 3 runs up and back with a period of six (4 gives 6 - 4 = 2, and 7
    // gives 1).
    const Case cases[] = {{0, 0, 0, false}, {0, 2, 2, false}, {0, 3, 3, true},  {0, 7, 3, true}, {1, 2, 2, false},
                          {1, 9, 3, false}, {2, 5, 1, false}, {2, 4, 0, false}, {3, 0, 0, false}, {3, 1, 1, false},
                          {3, 3, 3, false}, {3, 4, 2, false}, {3, 5, 1, false}, {3, 6, 0, false}, {3, 7, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " clock " << c.clock);
        ParticleSlot* p = One(1000 + c.mode);
        p->frameClock = c.clock;
        Draw();
        EXPECT_EQ(p->frame, c.frame);
        // Ending is seen as the age being set to the lifetime.
        EXPECT_EQ(p->age == static_cast<float>(p->lifetime), c.ends);
    }
    // Mode 5 keeps its first pick; mode 4 picks within the set; no frames draws frame 0.
    ParticleSlot* p = One(1005);
    // Whatever the clock, mode 5 draws the frame fixed at spawn.
    for (int32_t i = 0; i < 4; ++i) {
        p->frameClock = static_cast<float>(i);
        Draw();
        EXPECT_EQ(p->frame, static_cast<uint8_t>(p->fixedFrame));
    }
    // Mode 4 is drawn eight times; each pick must stay below the set's four frames.
    p = One(1004);
    for (int32_t i = 0; i < 8; ++i) {
        Draw();
        EXPECT_LT(p->frame, 4);
    }
    // With no frames in the set, clock 3 still draws a sprite, on frame 0.
    p = One(1010);
    p->frameClock = 3.0f;
    EXPECT_NE(Alpha(Draw()), -1);
    EXPECT_EQ(p->frame, 0);
}

// The layers cover a fade-in over the first 3 ticks, distance fade modes 0 and 1, and alpha
// falling with age, with and without a distance fade.
TEST_F(ParticleDraw, AlphaFadesByAgeAndDistance)
{
    datagen::EffectLayerSpec fadeIn = Sprite(1020);
    fadeIn.fadeIn = 3;
    datagen::EffectLayerSpec near = Sprite(1030);
    near.fadeMode = 0;
    datagen::EffectLayerSpec middle = Sprite(1031);
    middle.fadeMode = 1;
    datagen::EffectLayerSpec falling = Sprite(1032);
    falling.flags = EFFECT_ALPHA_FALLS;
    falling.fadeMode = 4;            // no distance fade
    datagen::EffectLayerSpec fallingNear = Sprite(1033);
    fallingNear.flags = EFFECT_ALPHA_FALLS;
    fallingNear.fadeMode = 0;
    Effects({fadeIn, near, middle, falling, fallingNear});
    // Intensity = visibility (255) x alpha >> 8.
    auto seen = [](int32_t e) { return 255 * e >> 8; };

    ParticleSlot* p = One(1020);
    // At age 0, a 3-tick fade-in gives 255 / 4 = 63, seen as 255 * 63 >> 8 = 62. At age 3 it is
    // full, seen as 254.
    EXPECT_EQ(Alpha(Draw()), seen(255 / 4)) << "fade-in at age 0 over 3 ticks";
    p->age = 3.0f;
    EXPECT_EQ(Alpha(Draw()), seen(255));

    struct Case {
        int32_t id;
        float far;
        float depth;
        int32_t alpha;
    };
    // With far 1000, mode 0 is full near the eye, 127 at depth 900 and 0 beyond the far plane.
    // Mode 1 is full at 500, 127 at 250 and 0 at 1000. With far 0, both modes are full.
    const Case cases[] = {
        {1030, 1000.0f, 1200.0f, 0},   {1030, 1000.0f, 900.0f, seen(127)}, {1030, 1000.0f, 100.0f, seen(255)},
        {1031, 1000.0f, 500.0f, seen(255)}, {1031, 1000.0f, 250.0f, seen(127)}, {1031, 1000.0f, 1000.0f, 0},
        {1030, 0.0f, 5000.0f, seen(255)},   {1031, 0.0f, 5000.0f, seen(255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " far " << c.far << " depth " << c.depth);
        view_->farPlane = c.far;
        One(c.id, c.depth);
        EXPECT_EQ(Alpha(Draw()), c.alpha);
    }
    view_->farPlane = 0.0f;

    // Falling alpha: 40 ticks of life, 10 gone (or 50: none left), without and with the
    // distance fade (near, then in the farthest fifth).
    const Case fallen[] = {
        {1032, 0.0f, 100.0f, seen(30 * 255 / 40)},   {1033, 1000.0f, 100.0f, seen(30 * 255 / 40)},
        {1033, 1000.0f, 900.0f, seen(95)},          {1033, 0.0f, 100.0f, seen(30 * 255 / 40)},
    };
    // At age 10 of 40, the falling alpha is 30 * 255 / 40 = 191, seen as 190. Halfway through the
    // farthest fifth, the distance fade halves this to about 95. At age 50, past the lifetime,
    // nothing is left.
    for (const Case& c : fallen) {
        SCOPED_TRACE(testing::Message() << c.id << " far " << c.far << " depth " << c.depth);
        view_->farPlane = c.far;
        p = One(c.id, c.depth);
        p->age = 10.0f;
        EXPECT_EQ(Alpha(Draw()), c.alpha);
        p->age = 50.0f;
        EXPECT_EQ(Alpha(Draw()), 0);
    }
    view_->farPlane = 0.0f;
}

TEST_F(ParticleDraw, BloodColourAndRenderModes)
{
    // Layer 1040 is blood, 1050 takes render mode 13 and 1051 snaps to the floor. Layer 1000 is
    // the plain sprite.
    datagen::EffectLayerSpec blood = Sprite(1040);
    blood.flags = EFFECT_BLOOD;
    datagen::EffectLayerSpec thirteen = Sprite(1050);
    thirteen.flags = EFFECT_RENDER_13;
    datagen::EffectLayerSpec snapped = Sprite(1051);
    snapped.flags = EFFECT_FLOOR_SNAP;
    Effects({Sprite(1000), blood, thirteen, snapped});

    // The blood colour is 200, 10, 0 in the word's low bytes under setting 1, and swapped to 10,
    // 200, 0 under setting 2.
    for (uint8_t setting : {1, 2}) {
        g_GameState.settings.bloodColour = setting;
        One(1040, 100.0f, PARTICLE_SPAWN_BLOOD);
        const uint32_t rgb = static_cast<uint32_t>(Draw().colour) & 0xFFFFFF;
        EXPECT_EQ(rgb, setting == 2 ? (200u << 8 | 10u) : (10u << 8 | 200u)) << int{setting};
    }
    g_GameState.settings.bloodColour = 1;

    // Each case gives the one render mode that the draw must write.
    struct Case {
        int32_t id;
        uint32_t cheats;
        uint8_t netBits;
        bool lying;
        int32_t mode;
    };
    // A plain sprite draws mode 19, or 18 under cheat bit 0x200. Render-13 sprites and those with
    // net bit 0x40 draw mode 13, or 17 under the cheat. Floor-snapped and lying sprites draw mode
    // 15.
    const Case cases[] = {{1000, 0, 0, false, 19},     {1000, 0x200, 0, false, 18}, {1050, 0, 0, false, 13},
                          {1050, 0x200, 0, false, 17}, {1000, 0, 0x40, false, 13},  {1000, 0x200, 0x40, false, 17},
                          {1051, 0, 0, false, 15},     {1000, 0, 0, true, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " cheats " << c.cheats << " net " << int{c.netBits});
        g_GameState.settings.activeCheats = c.cheats;
        ParticleSlot* p = One(c.id);
        p->netBits = c.netBits;
        if (c.lying) {
            // Already built this frame, lying on the floor.
            ParticleBuildMatrix(p);
            // The matrix is built before the draw and the particle is marked as lying, so the draw
            // meets a floor particle whose matrix already exists.
            p->flags |= PARTICLE_ON_FLOOR;
        }
        const Drawn d = Draw();
        int32_t modes = 0;
        // Exactly one render-mode word is expected per draw, whatever the case.
        for (const DisplayListCommand& cmd : d.list)
            if (cmd.w0 == DL_RENDER_MODE) {
                ++modes;
                EXPECT_EQ(cmd.w1, RenderModeValue(c.mode));
            }
        EXPECT_EQ(modes, 1);
        // Lying: the texture scale is given again after the vertices.
        int32_t scales = 0;
        // Only a lying sprite writes the texture-scale word a second time, which gives a count of
        // 2.
        for (const DisplayListCommand& cmd : d.list) scales += cmd.w0 == 0x0100FFBB;
        EXPECT_EQ(scales, c.lying ? 2 : 1);
    }
}

TEST_F(ParticleDraw, FormatThreeTakesColourBAsTheEnvironmentColour)
{
    // Colour B runs from (30, 40, 50) to (130, 240, 50) over the 40 ticks of life.
    datagen::EffectLayerSpec plain = Sprite(1060);
    // Colour B runs from 30, 40, 50 at birth to 130, 240, 50 at the end of its 40 ticks. At age 20
    // it is halfway: 30 + 100 / 2 = 80, 40 + 200 / 2 = 140, and 50 unchanged.
    plain.colours = {{200, 10, 0, 30, 40, 50, 200, 10, 0, 130, 240, 50}};
    datagen::EffectLayerSpec three = plain;
    three.id = 1061;
    three.textureSet = 2;
    Effects({plain, three});
    struct Case {
        int32_t id;
        float age;
        int64_t environment;    // the 0xFB word, -1: none
        uint32_t modeWord;
    };
    const Case cases[] = {
        {1060, 0.0f, -1, 24},
        {1061, 0.0f, 30 | 40 << 8 | 50 << 16 | 0xFFll << 24, 29},
        {1061, 20.0f, 80 | 140 << 8 | 50 << 16 | 0xFFll << 24, 29},
    };
    // The plain set writes no 0xFB word and mode word 24. The format-3 set writes colour B with a
    // full 0xFF top byte, and mode word 29.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " age " << c.age);
        ParticleSlot* p = One(c.id);
        p->age = c.age;
        const Drawn d = Draw();
        ASSERT_NE(Alpha(d), -1);
        int64_t environment = -1;
        int32_t environments = 0;
        std::vector<uint32_t> modeWords;
        // The 0xFB word must come directly before the vertices command, at most once per sprite.
        for (size_t i = 0; i < d.list.size(); ++i) {
            if (d.list[i].w0 == 0xFB) {
                environment = d.list[i].w1;
                ++environments;
                EXPECT_EQ(d.list[i + 1].w0, 0x00040004u) << "given just before the vertices";
            }
            if (d.list[i].w0 == DL_MODE_WORD) modeWords.push_back(d.list[i].w1);
        }
        EXPECT_EQ(environment, c.environment);
        EXPECT_LE(environments, 1);
        EXPECT_EQ(modeWords, std::vector<uint32_t>{c.modeWord});
    }
    WalkClean();
}

TEST_F(ParticleDraw, BudgetAgeSplitScreenAndHiddenRegions)
{
    Effects({Sprite(1000)});
    // Fewer than 3000 free commands: no sprite.
    for (int32_t room : {3000, 2999}) {
        // The list is filled with blank words until room + 5 remain; the five set-up words then
        // leave exactly `room` free when the sprite is reached.
        ParticleSlot* p = One(1000);
        DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
        while (DisplayListFree() > room + 5) DlEmit(0, 0);
        ForgetRenderState();
        const DisplayListCommand* start = DisplayListPosition();
        ParticlesDraw(g_ParticleSystem, view_);
        int32_t colours = 0;
        for (const DisplayListCommand* c = start; c < DisplayListPosition(); ++c) colours += c->w0 == 0xFA;
        EXPECT_EQ(colours, room >= 3000 ? 1 : 0) << room;
        // The budget only stops the writing; the visible particle's matrix is built either way.
        EXPECT_TRUE(p->flags & PARTICLE_MATRIX_BUILT) << "visible: built though not drawn";
    }
    // A negative age draws nothing.
    ParticleSlot* p = One(1000);
    // A particle with a negative age writes no colour word.
    p->age = -1.0f;
    EXPECT_EQ(Alpha(Draw()), -1);

    // Split screen: a pool matrix per view; with none left nothing is drawn.
    ViewsReset(&g_Views);
    // Two views stand in for split screen, and drawing for the second one takes a matrix from the
    // pool.
    ViewsInit(&g_Views, 2);
    ViewRecord* a = ViewAlloc(&g_Views);
    ViewRecord* b = ViewAlloc(&g_Views);
    ASSERT_NE(b, nullptr);
    Prepare(a);
    Prepare(b);
    view_ = b;
    One(1000);
    const Drawn split = Draw();
    EXPECT_NE(Alpha(split), -1);
    bool poolMatrix = false;
    for (const DisplayListCommand& c : split.list)
        if (c.w0 == 0x00400201) poolMatrix = c.w1 >= Addr32(s_PoolMatrices) && c.w1 < Addr32(s_PoolMatrices + 8);
    EXPECT_TRUE(poolMatrix);
    // With no pool matrix free, no sprite is drawn, and the texture header's reference count must
    // come back unchanged.
    g_WorldState.matrices.free = 0;
    p = One(1000);
    CacheBlock* header = RequestTextureHeaderNow(&p->texture);
    ASSERT_NE(header, nullptr);
    const int32_t references = header->refCount;
    EXPECT_EQ(Alpha(Draw()), -1);
    EXPECT_EQ(header->refCount, references) << "the header is given back when no matrix is left";
    CacheRelease(header);
    // The pool is restored so the hidden-region cases below have matrices again.
    MatrixPoolInit(&g_WorldState.matrices, &s_PoolMatrices[0][0], 8);

    // A particle in a region the view does not see: no sprite; its matrix is built only when it
    // has trails to feed.
    CollisionRegion hidden{};
    // The region's bit 0x2 does not meet the view's mask 0x1, so the view does not see the region.
    hidden.visibilityMask = 0x2;
    view_->mask = 0x1;
    for (uint8_t trails : {0, 1}) {
        p = One(1000);
        p->header.region = &hidden;
        p->trail.trailCount = trails;
        EXPECT_EQ(Alpha(Draw()), -1);
        // Without trails, a hidden particle's matrix is not built; with one trail, it is.
        EXPECT_EQ((p->flags & PARTICLE_MATRIX_BUILT) != 0, trails == 1);
        // Both fields are reset so the next pass, and TearDown, see a particle with no region or
        // trails.
        p->trail.trailCount = 0;
        p->header.region = nullptr;
    }
}

// A walk draws many sprites in a row, keeping what it learnt of the list, the texture header and
// the effect between them: every command must be what drawing each sprite alone writes, and
// every matrix built in the walk what ParticleBuildMatrix builds.
TEST_F(ParticleDraw, AWalkOfManySpritesWritesWhatEachSpriteAloneWrites)
{
    // Eight layers cover a plain sprite, format 3 with falling alpha, blood with render 13,
    // upright and flat orientations, a bottom pivot, screen-size scaling and a colour with fades,
    // so the walk meets every kind of change between sprites.
    std::vector<datagen::EffectLayerSpec> layers;
    auto add = [&](int32_t id, int16_t set, uint32_t flags, int8_t orientationKind) {
        layers.push_back(Sprite(id, set));
        layers.back().flags = flags;
        layers.back().orientationKind = orientationKind;
        return &layers.back();
    };
    add(1100, 0, 0, 0);
    add(1101, 2, EFFECT_ALPHA_FALLS, 0);                           // format 3
    add(1102, 0, EFFECT_BLOOD | EFFECT_RENDER_13, 0);
    add(1103, 0, EFFECT_TEXTURE_S2 | EFFECT_TEXTURE_T2, 5);          // upright (-6)
    add(1104, 1, EFFECT_FLOOR_SNAP, 1);                              // no frames; flat (-5)
    add(1105, 0, EFFECT_BOTTOM_PIVOT, 0);
    datagen::EffectLayerSpec* screen = add(1106, 2, EFFECT_SCREEN_SIZE, 0);
    screen->nearScale = 1.5f;
    screen->farScale = 0.5f;
    layers.push_back(Sprite(1107));
    layers.back().colours = {{200, 10, 0, 30, 40, 50, 20, 110, 250, 130, 240, 50}};
    layers.back().fadeIn = 5;
    layers.back().fadeOut = 30;
    layers.back().fadeMode = 1;
    Effects(layers);
    // Blood setting 2 and a 3000 far plane make the swap and the distance fade take part in the
    // walk.
    g_GameState.settings.bloodColour = 2;
    view_->farPlane = 3000.0f;
    MatRotationY(view_->billboard, 0.7f);
    MatRotationX(view_->upright, -0.3f);

    // Three rounds of every effect, interleaved, with a few particles turned, wobbling, remote,
    // aged, far out or lying on the floor (built before the walk).
    ParticlesRemoveAll(g_ParticleSystem);
    // Three rounds of the eight layers spawn n = 24 particles. For each count n, x = (n % 5) * 37
    // - 60 and z = 100 + 53n. Particle 7 is pushed 30000 further, past the far plane.
    std::vector<ParticleSlot*> lying;
    int32_t n = 0;
    for (int32_t round = 0; round < 3; ++round)
        for (const datagen::EffectLayerSpec& l : layers) {
            const float x = static_cast<float>(n % 5) * 37.0f - 60.0f;
            const float z = 100.0f + static_cast<float>(n) * 53.0f + (n == 7 ? 30000.0f : 0.0f);
            ASSERT_EQ(ParticleSpawnEffect(g_ParticleSystem, {.effectId = l.id,
                                                            .position = {x, 10.0f, z},
                                                            .spawnFlags = PARTICLE_SPAWN_BLOOD}),
                      1);
            ParticleSlot* p = static_cast<ParticleSlot*>(g_ParticleSystem->drawLists[0].head);   // the newest
            ASSERT_EQ(p->header.typeIndex, l.id);
            if (CacheBlock* h = RequestTextureHeaderNow(&p->texture)) CacheRelease(h);
            // Ages run 0 to 32 in steps of 4. The settings applied by n % 4, 5, 6 and 7 turn,
            // wobble, mark as remote or lay the particle on the floor. Cases 4, 11 and 18 are laid
            // down.
            p->age = static_cast<float>(n % 9) * 4.0f;
            p->frameClock = static_cast<float>(n % 3);   // (short of the last frame, which would end it)
            if (n % 4 == 1) p->angles[2] = 0.4f;
            if (n % 5 == 2) p->wobbleAmplitude[1] = -2.0f;
            if (n % 6 == 3) p->netBits |= PARTICLE_NET_REMOTE;
            if (n % 7 == 4) {
                ParticleBuildMatrix(p);
                p->flags |= PARTICLE_ON_FLOOR;
                lying.push_back(p);
            }
            ++n;
        }
    std::vector<ParticleSlot*> order;
    // The active list is linked through a pointer at nextOffset inside each slot. Walking it gives
    // the order in which the walk draws.
    for (void* at = g_ParticleSystem->activeList.head; at;
         at = *reinterpret_cast<void**>(static_cast<char*>(at) + g_ParticleSystem->activeList.nextOffset))
        order.push_back(static_cast<ParticleSlot*>(at));
    ASSERT_EQ(order.size(), static_cast<size_t>(n));

    // With `room` free commands at the first sprite: the walk, then each sprite alone.
    auto both = [&](int32_t room) {
        // Pass 0 draws with the walk. Pass 1 writes the same set-up and closing words by hand
        // around ParticleDrawSprite for each particle in order. Both passes start with `room` free
        // at the first sprite.
        std::array<std::vector<DisplayListCommand>, 2> lists;
        for (int32_t pass = 0; pass < 2; ++pass) {
            DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
            while (DisplayListFree() > room + 5) DlEmit(0, 0);
            ForgetRenderState();
            const DisplayListCommand* start = DisplayListPosition();
            if (pass == 0) {
                ParticlesDraw(g_ParticleSystem, view_);
            } else {
                DlEmit(DL_PIPE_SYNC, 0);
                DlEmit(0x020400BA, 0x20);
                DlEmit(0x020600BA, 0x80);
                DlEmit(0x021400BA, 0);
                DlEmit(0xB6, 0x62000);
                for (ParticleSlot* p : order) ParticleDrawSprite(p, view_);
                DlEmit(DL_PIPE_SYNC, 0);
                DlEmit(0x021400BA, 0x100000);
                DlEmit(0x020600BA, 0);
                DlEmit(0x020400BA, 0x10);
            }
            lists[pass].assign(start, static_cast<const DisplayListCommand*>(DisplayListPosition()));
        }
        return lists;
    };
    auto sprites = [](const std::vector<DisplayListCommand>& list) {
        return std::count_if(list.begin(), list.end(), [](const DisplayListCommand& c) { return c.w0 == 0xFA; });
    };
    const auto all = both(20000);
    // The two lists must match word for word, in length and in every w0 and w1.
    ASSERT_EQ(all[0].size(), all[1].size());
    for (size_t i = 0; i < all[0].size(); ++i) {
        EXPECT_EQ(all[0][i].w0, all[1][i].w0) << i;
        EXPECT_EQ(all[0][i].w1, all[1][i].w1) << i << " command " << std::hex << all[0][i].w0;
    }
    EXPECT_EQ(sprites(all[0]), n);
    // Layers 1101 and 1106 use format 3, so two in each of three rounds give 6 environment words.
    EXPECT_EQ(CountOpcode(all[0], 0xFB), 6) << "format 3's environment colours";

    // The matrices the walk built, against ParticleBuildMatrix for the one view.
    const int32_t parity = g_FrameParity & 1;
    // Each matrix built during the walk, in the frame-parity slot, must be bit for bit what
    // ParticleBuildMatrix builds for this view and depth. Lying particles are skipped, as their
    // matrices were built before the walk.
    for (ParticleSlot* p : order) {
        if (std::find(lying.begin(), lying.end(), p) != lying.end()) continue;
        SCOPED_TRACE(testing::Message() << "effect " << p->header.typeIndex << " at z " << p->header.position[2]);
        float built[16];
        std::memcpy(built, p->trail.matrix[parity], sizeof built);
        float expected[16];
        ParticleBuildMatrix(p, expected, view_, ParticleViewDepth(p->header.position, view_));
        EXPECT_EQ(std::memcmp(built, expected, sizeof built), 0);
    }

    // The budget: the walk stops at the same sprite as sprites drawn alone do.
    const auto some = both(3040);
    // With 3040 free, the budget runs out partway through the walk. The walk and the lone sprites
    // must stop at the same sprite, with lists of the same length.
    EXPECT_GT(sprites(some[0]), 1);
    EXPECT_LT(sprites(some[0]), n);
    EXPECT_EQ(sprites(some[0]), sprites(some[1]));
    EXPECT_EQ(some[0].size(), some[1].size());
}

// ---- The model matrix on the sim level ------------------------------------------------------------
// A sprite facing the view has its matrix built in the walk from the view's frame by a shorter
// product where the frame and sizes allow: the bits must still be ParticleBuildMatrix's, zeros'
// signs included, for frames full of -0 and for negative and zero sizes.
TEST_F(ParticleDraw, AFacingSpriteKeepsTheBitsOfTheFullProduct)
{
    // Layer 1200 faces the view (orientation mode -4). Three billboard frames, two of them full of
    // -0, are each paired with five size triples that include negative, zero and -0 sizes.
    Effects({Sprite(1200)});
    const float z = -0.0f;
    const std::array<std::array<float, 16>, 3> frames = {{
        {z, z, -1.0f, 0.0f, z, 1.0f, z, 0.0f, 1.0f, z, z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {0.6f, z, -0.8f, 0.0f, z, -1.0f, 0.0f, 0.0f, -0.8f, z, -0.6f, 0.0f, z, 0.0f, z, 1.0f},
        {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    }};
    const std::array<std::array<float, 3>, 5> sizes = {{
        {2.0f, 3.0f, 1.0f}, {-2.0f, 3.0f, 1.0f}, {0.0f, z, 1.0f}, {z, 1.0f, -1.0f}, {1.0f, 1.0f, 0.0f},
    }};
    const int32_t parity = g_FrameParity & 1;
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t k = 0; k < sizes.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "frame " << f << " sizes " << k);
            std::memcpy(view_->billboard, frames[f].data(), sizeof view_->billboard);
            ParticleSlot* p = One(1200, 50.0f);
            ASSERT_EQ(p->orientationMode, -4);
            std::memcpy(p->size, sizes[k].data(), sizeof p->size);
            // Odd cases give the first angle as -0 and even cases as +0, so the sign of zero is
            // tested as well.
            p->angles[0] = k % 2 ? z : 0.0f;
            p->angles[1] = -1.5f;
            Draw();
            ASSERT_TRUE(p->flags & PARTICLE_MATRIX_BUILT);
            float expected[16];
            ParticleBuildMatrix(p, expected, view_, ParticleViewDepth(p->header.position, view_));
            // memcmp compares bits, so +0 and -0 count as different here.
            EXPECT_EQ(std::memcmp(p->trail.matrix[parity], expected, sizeof expected), 0);
        }
}

// These tests run on the sim level, whose regions give real floor and ceiling heights.
class ParticleMatrix : public SimWorld {};

TEST_F(ParticleMatrix, ModesKeepTheParticleOnItsSurfaceAndInTheWorld)
{
    // Layer 1100 snaps to the floor, 1101 keeps off it, 1102 keeps below the ceiling and 1103 is
    // used for the direction and distance modes.
    datagen::EffectLayerSpec snap;
    snap.id = 1100;
    snap.flags = EFFECT_FLOOR_SNAP;
    snap.orientationKind = 2;        // floor-aligned
    datagen::EffectLayerSpec keepUp = snap;
    keepUp.id = 1101;
    keepUp.flags = 0;
    datagen::EffectLayerSpec ceiling = snap;
    ceiling.id = 1102;
    ceiling.flags = 0;
    ceiling.wallResponse = 2;        // record byte 10
    datagen::EffectLayerSpec along;
    along.id = 1103;
    along.orientationKind = 2;
    datagen::CartridgeSpec spec = SimCartridge({});
    spec.particleEffects = {snap, keepUp, ceiling, along};
    LoadSim(spec);
    const float x = 100.0f;
    CollisionRegion* region = RegionByIndex(&g_WorldState, SimRegion(x, SIM_Z));
    const float floor = RegionFloorHeight(region, x, SIM_Z);
    const float top = RegionCeilingHeight(region, x, SIM_Z);

    auto make = [&](int32_t id, float y, int32_t argument) {
        ParticlesRemoveAll(g_ParticleSystem);
        EXPECT_EQ(ParticleSpawnEffect(g_ParticleSystem, {.effectId = id,
                                                        .position = {x, y, SIM_Z},
                                                        .region = region,
                                                        .orientationArgument = argument}),
                  1);
        ParticleSlot* p = static_cast<ParticleSlot*>(g_ParticleSystem->drawLists[0].head);
        p->header.position[1] = y;
        return p;
    };
    // m[12], m[13] and m[14] are read as the built matrix's position.
    float m[16];
    struct Case {
        int32_t id;
        int32_t argument;
        float y;
        float expectY;
        bool onFloor;
    };
    // Snapping pulls floor + 1.0 down to the floor and keeps the on-floor flag; at floor + 1.1 the
    // particle stays and the flag is cleared. Without snapping, the particle is lifted to at least
    // 5.12 above the floor. The ceiling layer is held at least 5.12 below the top.
    const Case cases[] = {
        {1100, -3, floor + 1.0f, floor, true},           {1100, -3, floor + 1.1f, floor + 1.1f, false},
        {1101, -3, floor + 1.0f, floor + 5.12f, false},  {1101, -3, floor + 9.0f, floor + 9.0f, false},
        {1102, -2, top - 1.0f, top - 5.12f, false},      {1102, -2, top - 9.0f, top - 9.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.y);
        ParticleSlot* p = make(c.id, c.y, c.argument);
        p->flags |= PARTICLE_ON_FLOOR;
        ParticleBuildMatrix(p, m, nullptr, 0.0f);
        EXPECT_NEAR(m[13], c.expectY, 1e-3f);
        EXPECT_EQ((p->flags & PARTICLE_ON_FLOOR) != 0, c.onFloor);
    }

    // -8 moves 5.12 along the direction; the position stays within 20000 of the origin.
    ParticleSlot* p = make(1103, 20.0f, -1);
    // Mode -8 moves 5.12 along the direction: 0.6 * 5.12 = 3.072 in x and 0.8 * 5.12 = 4.096 in z.
    p->orientationMode = -8;
    const float d[3] = {0.6f, 0.0f, 0.8f};
    std::memcpy(p->direction, d, sizeof d);
    ParticleBuildMatrix(p, m, nullptr, 0.0f);
    EXPECT_NEAR(m[12], x + 0.6f * 5.12f, 1e-3f);
    EXPECT_NEAR(m[14], SIM_Z + 0.8f * 5.12f, 1e-3f);
    // Mode -7 at (30000, 40000, 0), a distance of 50000, is pulled in to 20000 from the origin.
    p->orientationMode = -7;
    p->header.region = nullptr;
    p->header.position[0] = 30000.0f;
    p->header.position[1] = 40000.0f;
    p->header.position[2] = 0.0f;
    ParticleBuildMatrix(p, m, nullptr, 0.0f);
    EXPECT_NEAR(std::sqrt(m[12] * m[12] + m[13] * m[13] + m[14] * m[14]), 20000.0f, 0.5f);
}

TEST_F(ParticleMatrix, ShadowAlphaFallsWithTheHeightAboveTheGround)
{
    datagen::EffectLayerSpec spark;
    spark.id = 1110;
    spark.flags = EFFECT_SHADOW;
    spark.shadowSize = 1.0f;
    datagen::CartridgeSpec spec = SimCartridge({});
    spec.particleEffects = {spark};
    LoadSim(spec);
    static DisplayListCommand list[64];
    static float matrices[4][16];
    // The shadow draws take matrices from this four-entry pool, which is reset before every
    // height.
    MatrixPoolInit(&g_WorldState.matrices, &matrices[0][0], 4);
    CollisionRegion* region = RegionByIndex(&g_WorldState, SimRegion(100.0f, SIM_Z));
    ParticlesRemoveAll(g_ParticleSystem);
    ASSERT_EQ(ParticleSpawnEffect(g_ParticleSystem,
                                  {.effectId = 1110, .position = {100.0f, 0.0f, SIM_Z}, .region = region}),
              1);
    ParticleSlot* p = static_cast<ParticleSlot*>(g_ParticleSystem->drawLists[0].head);
    const float ground = ObjectGroundHeight(&p->header);
    // The shadow alpha falls in a straight line from 200 on the ground: half of 655.36 gives 100,
    // and it stays 0 from 655.36 up.
    for (const auto& [height, alpha] : {std::pair{0.0f, 200}, {327.68f, 100}, {655.36f, 0}, {900.0f, 0}}) {
        SCOPED_TRACE(height);
        MatrixPoolInit(&g_WorldState.matrices, &matrices[0][0], 4);
        p->header.position[1] = ground + height;
        DisplayListOpen(list, 64);
        // The shadow is drawn on its own, with no view.
        ParticleDrawShadow(p, nullptr);
        int32_t seen = -1;
        for (const DisplayListCommand* c = list; c < DisplayListPosition(); ++c)
            if (c->w0 == 0xFA) seen = static_cast<int32_t>(c->w1 >> 24);
        DisplayListClose();
        EXPECT_NEAR(seen, alpha, 1);
    }
    g_WorldState.matrices = MatrixPool{};
}

TEST_F(ParticleMatrix, AShaftStuckInASurfaceQuiversAboutItsTip)
{
    datagen::EffectLayerSpec shaft;
    shaft.id = 1130;
    datagen::CartridgeSpec spec = SimCartridge({});
    spec.particleEffects = {shaft};
    LoadSim(spec);
    CollisionRegion* region = RegionByIndex(&g_WorldState, SimRegion(100.0f, SIM_Z));
    ParticlesRemoveAll(g_ParticleSystem);
    ASSERT_EQ(ParticleSpawnEffect(g_ParticleSystem, {.effectId = 1130,
                                                    .position = {100.0f, 20.0f, SIM_Z},
                                                    .region = region,
                                                    .orientationArgument = -7}),
              1);
    ParticleSlot* p = static_cast<ParticleSlot*>(g_ParticleSystem->drawLists[0].head);
    p->angles[2] = 0.7f;
    auto build = [&](uint32_t flags, int8_t quiver, std::array<float, 16>& m) {
        // Only the stuck-surface bit is replaced, so the particle's other flags stay as spawned.
        p->flags = (p->flags & ~PARTICLE_STUCK_SURFACE) | flags;
        p->quiver = quiver;
        ParticleBuildMatrix(p, m.data(), nullptr, 0.0f);
    };
    std::array<float, 16> free{};
    std::array<float, 16> still{};
    std::array<float, 16> quivering{};
    build(0, 100, free);
    build(PARTICLE_STUCK_SURFACE, 0, still);
    build(PARTICLE_STUCK_SURFACE, 100, quivering);
    // At rest, being stuck leaves the matrix the same as that of the free shaft.
    EXPECT_EQ(free, still) << "a stuck shaft at rest is drawn as it lies";
    auto at = [](const std::array<float, 16>& m, float z) {
        const float local[3] = {0.0f, 0.0f, z};
        std::array<float, 3> out{};
        MatTransformPoint(m.data(), local, out.data());
        return out;
    };
    // The tip, 66.56 units from the centre along the shaft, stays; the rest sways.
    const std::array<float, 3> tipStill = at(still, -66.56f);
    // The point -66.56 along local z is the tip, and it must not move. The centre must move by
    // more than 0.05 on some axis.
    const std::array<float, 3> tipQuivering = at(quivering, -66.56f);
    const std::array<float, 3> centreStill = at(still, 0.0f);
    const std::array<float, 3> centreQuivering = at(quivering, 0.0f);
    float moved = 0.0f;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(tipQuivering[i], tipStill[i], 1e-3f) << i;
        moved = std::max(moved, std::fabs(centreQuivering[i] - centreStill[i]));
    }
    EXPECT_GT(moved, 0.05f);
}

TEST_F(ParticleMatrix, AFlareFadesBehindWhatStandsInTheWayAndThenDrawsNothingWhileItLives)
{
    // A flare with a 10-tick life on the four-frame set, drawn with frame mode 1.
    datagen::EffectLayerSpec flare;
    flare.id = 1120;
    flare.flags = EFFECT_FLARE;
    flare.frameMode = 1;
    flare.textureSet = 0;
    flare.lifetime = 10;
    datagen::CartridgeSpec spec = SimCartridge({});
    spec.particleEffects = {flare};
    LoadSim(spec);
    static DisplayListCommand list[4096];
    ScriptWideView();
    ViewRecord* view = static_cast<ViewRecord*>(g_Views.usedViews.head);
    ASSERT_NE(view, nullptr);
    view->fieldOfView = 47.5f;
    view->farPlane = 0.0f;
    MatIdentity(view->cameraCopy);
    // The eye looks along x at the flare's strip; the body at x = 125 stands between it and x =
    // 200.
    const float eye[3] = {60.0f, 20.0f, SIM_Z};
    std::memcpy(view->eye, eye, sizeof eye);
    view->region = RegionByIndex(&g_WorldState, SimRegion(eye[0], eye[2]));
    ASSERT_NE(view->region, nullptr);

    // The player's body stands between the eye and x = 200: one of the frame's drawn actors,
    // which the sight probe meets by their boxes.
    ActorRecord* body = &g_Players.players[0].body;
    body->header.position[0] = 125.0f;
    DrawOnly(body);

    CollisionRegion* region = RegionByIndex(&g_WorldState, SimRegion(150.0f, SIM_Z));
    ParticlesRemoveAll(g_ParticleSystem);
    ASSERT_EQ(ParticleSpawnEffect(g_ParticleSystem,
                                  {.effectId = 1120, .position = {150.0f, 20.0f, SIM_Z}, .region = region}),
              1);
    ParticleSlot* p = static_cast<ParticleSlot*>(g_ParticleSystem->drawLists[0].head);
    CacheBlock* held = RequestTextureHeaderNow(&p->texture);
    ASSERT_NE(held, nullptr);
    const int32_t references = held->refCount;
    // A new flare starts at zero visibility.
    EXPECT_EQ(p->visibility, 0);
    // One draw a tick; the number of sprites it wrote.
    auto draw = [&](float ticks) {
        g_FrameTicks = ticks;
        // The built flag is cleared and the age set to 5 before each call, so every call builds
        // the matrix afresh and shows that drawing puts the age back to 0.
        p->flags &= ~PARTICLE_MATRIX_BUILT;
        p->age = 5.0f;
        DisplayListOpen(list, 4096);
        ForgetRenderState();
        ParticleDrawSprite(p, view);
        int32_t sprites = 0;
        for (const DisplayListCommand* c = list; c < DisplayListPosition(); ++c) sprites += c->w0 == 0xFA;
        DisplayListClose();
        return sprites;
    };
    struct Step {
        float x;             // the flare's x: in sight of the eye, or behind the body
        float ticks;
        int32_t visibility;
        int32_t sprites;
    };
    // Visibility moves 128 per tick toward 255 in sight and toward 0 when hidden: 0, 128, 255 and
    // 255, then 255 - 128 = 127, then 0, with no sprite at 0. Half a tick in sight moves it by 64.
    const Step steps[] = {{80.0f, 1.0f, 128, 1},  {80.0f, 1.0f, 255, 1}, {80.0f, 1.0f, 255, 1}, {200.0f, 1.0f, 127, 1},
                          {200.0f, 1.0f, 0, 0},   {200.0f, 1.0f, 0, 0},  {80.0f, 0.5f, 64, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "x " << s.x << " visibility " << s.visibility);
        p->header.position[0] = s.x;
        EXPECT_EQ(draw(s.ticks), s.sprites);
        EXPECT_EQ(p->visibility, s.visibility);
        EXPECT_EQ(p->age, 0.0f) << "a flare stays young";
        EXPECT_EQ(held->refCount, references) << "the draw gives back the header it asked for";
        EXPECT_TRUE(p->flags & PARTICLE_ALIVE);
    }

    // With the view's player the probe is its own body (which it never meets), put back as it was.
    if (PlayerRecord* player = static_cast<PlayerRecord*>(g_Players.active.head)) {
        // With this view as the player's own, the probe never meets the body, so visibility rises
        // from 100 to 228. The body's position, region and velocity must come back unchanged.
        ViewRecord* savedView = player->view;
        player->view = view;
        ActorRecord* own = &player->body;
        const std::array<float, 3> position = {own->header.position[0], own->header.position[1],
                                               own->header.position[2]};
        const CollisionRegion* bodyRegion = own->header.region;
        const std::array<float, 3> velocity = {own->velocity[0], own->velocity[1], own->velocity[2]};
        p->visibility = 100;
        draw(1.0f);
        EXPECT_EQ(p->visibility, 228);
        EXPECT_EQ((std::array<float, 3>{own->header.position[0], own->header.position[1], own->header.position[2]}),
                  position);
        EXPECT_EQ(own->header.region, bodyRegion);
        EXPECT_EQ((std::array<float, 3>{own->velocity[0], own->velocity[1], own->velocity[2]}), velocity);
        player->view = savedView;
    }
    // g_FrameTicks and the header reference are put back as the fixture left them.
    g_FrameTicks = 1.0f;
    CacheRelease(held);
}

// The geometry of a level wall: a double-sided quad in the model plane x = 0, 40 units square
// about the model's origin, in one collision list.
std::vector<uint8_t>& WallGeometry()
{
    // The geometry is expanded once and kept. The first expansion, with no buffer and size 0,
    // returns the size; the second fills a buffer of that size.
    static std::vector<uint8_t> expanded;
    if (expanded.empty()) {
        datagen::GeometryWriter g;
        // Four corners of the x = 0 quad. The triangle-pair code below uses them as triangles 0,
        // 2, 1 and 0, 3, 2.
        g.AddVertexArray({{0, -20, -20}, {0, 20, -20}, {0, 20, 20}, {0, -20, 20}});
        datagen::StoredMaterial material;
        material.flags = 0x4;
        g.AddSubList(g.AddPart(), material,
                     datagen::Codes({datagen::CodeLoad(0, 4), datagen::CodeTrianglePair(0, 2, 1, 0, 3, 2), datagen::CodeEnd()}));
        const datagen::Bytes stored = g.Build();
        const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
        const char* fault = nullptr;
        const uint32_t size = ExpandGeometryBytes(view, 0, 0, nullptr, 0, &fault);
        expanded.assign(size, 0);
        ExpandGeometryBytes(view, 0, 0, expanded.data(), size, &fault);
    }
    return expanded;
}

ByteView WallSource(StaticObject* /*object*/, CacheBlock** held)
{
    *held = nullptr;
    // Every static object gets the same wall bytes, and no cache block is held, so the caller has
    // nothing to release.
    return ByteView{WallGeometry().data(), static_cast<uint32_t>(WallGeometry().size())};
}

TEST_F(ParticleMatrix, AFlareBehindAWallOfTheLevelFadesAndRisesAgainInSight)
{
    datagen::EffectLayerSpec flare;
    flare.id = 1120;
    flare.flags = EFFECT_FLARE;
    flare.frameMode = 1;
    flare.textureSet = 0;
    flare.lifetime = 10;
    datagen::CartridgeSpec spec = SimCartridge({});
    spec.particleEffects = {flare};
    // The level's static geometry: one wall across the strip at x = 120.
    datagen::GridSectionSpec section;
    // One static wall at x = 120, its box 4 thick in x and 40 in y and z, placed in a single grid
    // section covering the whole strip.
    datagen::FullStaticSpec wall;
    wall.position[0] = 120.0f;
    wall.position[1] = 20.0f;
    wall.position[2] = SIM_Z;
    wall.boxMin[0] = -2.0f;
    wall.boxMin[1] = wall.boxMin[2] = -20.0f;
    wall.boxMax[0] = 2.0f;
    wall.boxMax[1] = wall.boxMax[2] = 20.0f;
    wall.typeIndex = T_STATIC;
    wall.attributes = T_STATIC;
    section.full = {wall};
    spec.levels[0].gridBounds = datagen::GridBoundsEntry(1, 1, 0.0f, 0.0f, SIM_COLUMNS * SIM_CELL, {});
    spec.levels[0].gridSections = {datagen::GridSectionEntry(section)};
    LoadSim(spec);
    // Walls take their geometry from WallSource until the source is reset to null at the end of
    // the test.
    StaticGeometrySourceSet(WallSource);
    CollectGridSections(&g_WorldState);
    // Collecting must find the one section for this frame.
    ASSERT_EQ(g_WorldState.frameSectionCount, 1);
    g_WorldState.drawnActorCount = 0;   // nothing but the wall stands in the way

    static DisplayListCommand list[4096];
    ViewRecord* view = static_cast<ViewRecord*>(g_Views.usedViews.head);
    ASSERT_NE(view, nullptr);
    view->fieldOfView = 47.5f;
    view->farPlane = 0.0f;
    MatIdentity(view->cameraCopy);
    const float eye[3] = {60.0f, 20.0f, SIM_Z};
    std::memcpy(view->eye, eye, sizeof eye);
    view->region = RegionByIndex(&g_WorldState, SimRegion(eye[0], eye[2]));
    ParticlesRemoveAll(g_ParticleSystem);
    ASSERT_EQ(ParticleSpawnEffect(g_ParticleSystem,
                                  {.effectId = 1120,
                                   .position = {100.0f, 20.0f, SIM_Z},
                                   .region = RegionByIndex(&g_WorldState, SimRegion(100.0f, SIM_Z))}),
              1);
    ParticleSlot* p = static_cast<ParticleSlot*>(g_ParticleSystem->drawLists[0].head);
    CacheBlock* held = RequestTextureHeaderNow(&p->texture);
    ASSERT_NE(held, nullptr);
    auto draw = [&] {
        // Clearing the built flag makes each call build the matrix and check sight again.
        p->flags &= ~PARTICLE_MATRIX_BUILT;
        DisplayListOpen(list, 4096);
        ForgetRenderState();
        ParticleDrawSprite(p, view);
        int32_t sprites = 0;
        for (const DisplayListCommand* c = list; c < DisplayListPosition(); ++c) sprites += c->w0 == 0xFA;
        DisplayListClose();
        return sprites;
    };
    struct Step {
        float x;             // before the wall (100) or behind it (180)
        int32_t visibility;
        int32_t sprites;
    };
    // In front of the wall at 100, visibility rises from 0 to 128 and then 255. Behind it at 180,
    // visibility falls to 127 and then 0, with no sprite. Back in sight, it rises again to 128.
    const Step steps[] = {{100.0f, 128, 1}, {100.0f, 255, 1}, {180.0f, 127, 1}, {180.0f, 0, 0}, {180.0f, 0, 0}, {100.0f, 128, 1}};
    g_FrameTicks = 1.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "x " << step.x << " visibility " << step.visibility);
        p->header.position[0] = step.x;
        // The region follows the flare to each x, so sight is judged from the region that the
        // flare is in.
        p->header.region = RegionByIndex(&g_WorldState, SimRegion(step.x, SIM_Z));
        EXPECT_EQ(draw(), step.sprites);
        EXPECT_EQ(p->visibility, step.visibility);
        EXPECT_TRUE(p->flags & PARTICLE_ALIVE);
    }
    // The header reference, the grid sections and the geometry source are given back, so later
    // tests start without them.
    CacheRelease(held);
    ReleaseGridSections(&g_WorldState);
    StaticGeometrySourceSet(nullptr);
}

} // namespace
