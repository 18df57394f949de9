// Actor drawing (skins, shadows, visibility, nearest bone), static objects with their animated
// vertex colours, and mode 3's turning model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/framestate.h"
#include "data/cache_state.h"
#include "data/streaming.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "render/displaylist.h"
#include "render/simplebatch.h"
#include "level_fixture.h"
#include "support/kept_global.h"

using namespace datagen;

namespace {

// Room for 16000 display-list commands. SetUp opens the list over g_DrawList, so every draw in a
// test writes here and ListLength counts from the start of this array.
constexpr int32_t LIST_COMMANDS = 16000;
DisplayListCommand g_DrawList[LIST_COMMANDS];

class DrawTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // The world's own handling of actors: the creature class stays out of it.
        g_ObjectClasses[CLASS_CREATURE] = nullptr;
        g_Views = ViewManager{};
        // g_SyncLoadFrames is 1 for each test and goes back to 0 in TearDown. Projected shadows
        // start off, and shadows_ puts the program's own value back when the fixture is destroyed.
        g_SyncLoadFrames = 1;
        g_ProjectedShadowsOn = 0;
        g_FrameTicks = 1.0f;
        // The list is opened before the batches are reset, and TearDown undoes the two in reverse
        // order: it flushes the batches, then closes the list.
        DisplayListOpen(g_DrawList, LIST_COMMANDS);
        ResetSimpBatches();
    }

    void TearDown() override
    {
        FlushSimpBatches();
        DisplayListClose();
        g_SyncLoadFrames = 0;
        LevelTest::TearDown();
    }

    // The first level: the player at (7, 0, 7) and a creature at (37, 0, 37) on the flat floor.
    ActorRecord* LoadCreature()
    {
        CartridgeSpec spec = Spec();
        spec.levels[0] = Level("first", {Row(T_PLAYER, 7, 0, 7), Row(T_CREATURE_B, 37, 0, 37)});
        LoadGame(spec);
        WorldState& w = g_WorldState;
        // Fewer than two actors means the creature row did not load, and callers assert against
        // the null.
        if (w.actorCount < 2) return nullptr;
        ActorRecord* a = &w.levelActors[1];
        // The region is looked up from the position so that the shadow and visibility code has a
        // floor region to read. ACTOR_POSED is cleared so a test can tell whether its own draw
        // posed the actor.
        a->header.region = FindRegionAtPoint(&w, a->header.position);
        a->flags &= ~ACTOR_POSED;
        return a;
    }

    // A view whose box holds the whole level; its planes are all zero, which every box lies
    // inside (a view left uninitialised culls by whatever its planes happen to hold).
    static ViewRecord WideView()
    {
        ViewRecord v{};
        // Indices 0 to 2 hold the box's low corner and 3 to 5 its high corner. The shadow test
        // relies on this when it reads viewBox[3] as the actor's high x.
        for (int32_t i = 0; i < 3; ++i) {
            v.box[i] = -100000.0f;
            v.box[3 + i] = 100000.0f;
        }
        // Every mask bit is set, so the view meets any region's visibility mask.
        v.mask = 0xFFFFFFFFu;
        return v;
    }

    // Commands written since SetUp opened the list, taken as a pointer difference.
    static int32_t ListLength() { return static_cast<int32_t>(DisplayListPosition() - g_DrawList); }

    // The tests turn the projected shadows off and on (the program starts with them on): the
    // switch goes back as it was.
    KeptGlobal<int32_t> shadows_{g_ProjectedShadowsOn};
};

// ---- Shadows ---------------------------------------------------------------------------------
TEST_F(DrawTest, BlobAlphaFollowsTheHeightHalfwayEachFrame)
{
    ActorRecord* a = LoadCreature();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->header.region, nullptr);
    struct Case {
        float height;
        uint8_t before;
        uint8_t after;
    };
    // Each draw moves the alpha half the gap toward a target, truncating toward zero. The target
    // is 200 on the floor and falls with height. From 0 toward 200 the alpha becomes 100. From 250
    // toward the clamped 255 it becomes 250 + 5/2 = 252.
    const Case cases[] = {
        {0.0f, 0, 100},      // target 200 on the ground
        {0.0f, 199, 199},    // (200 - 199) / 2 truncates to 0
        {164.0f, 200, 100},  // 164 above: the target is 0
        {164.0f, 1, 1},      // (0 - 1) / 2 truncates toward 0
        {81.92f, 0, 50},     // target 100
        {-60.0f, 250, 252},  // below the ground: the target stops at 255
    };
    for (const Case& c : cases) {
        a->header.position[1] = c.height;
        a->shadowAlpha = c.before;
        ActorDrawBlobShadow(a, nullptr, 0);
        EXPECT_EQ(a->shadowAlpha, c.after) << "height " << c.height << " from " << int(c.before);
    }
}

TEST_F(DrawTest, NoBlobOverARegionThatRefusesItOrASteepOne)
{
    ActorRecord* a = LoadCreature();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->header.region, nullptr);
    // The region's flags are saved so each pass can set exactly one refusing bit, and the last
    // step can clear both.
    const uint16_t flags = a->header.region->flags;
    for (uint16_t refuse : {static_cast<uint16_t>(0x4000), static_cast<uint16_t>(REGION_STEEP)}) {
        // REGION_STEEP_BY_NORMAL is cleared in every pass so only the bit under test decides. The
        // assert checks that RegionIsSteep agrees in the steep pass.
        a->header.region->flags = static_cast<uint16_t>((flags & ~REGION_STEEP_BY_NORMAL) | refuse);
        ASSERT_TRUE(refuse == 0x4000 || RegionIsSteep(a->header.region));
        a->shadowAlpha = 0;
        // Neither the alpha nor the list length may change, because a refused blob writes no
        // commands.
        const int32_t before = ListLength();
        ActorDrawBlobShadow(a, nullptr, 0);
        EXPECT_EQ(a->shadowAlpha, 0) << std::hex << refuse;
        EXPECT_EQ(ListLength(), before) << std::hex << refuse;
    }
    // The same region without either draws the blob.
    a->header.region->flags = static_cast<uint16_t>(flags & ~(0x4000 | REGION_STEEP | REGION_STEEP_BY_NORMAL));
    ActorDrawBlobShadow(a, nullptr, 0);
    // Starting from alpha 0 on the flat floor, the first draw reaches 100, as in the height cases.
    EXPECT_EQ(a->shadowAlpha, 100);
}

TEST_F(DrawTest, AFirstPersonWeaponDrawsNoShadow)
{
    ActorRecord* a = LoadCreature();
    ASSERT_NE(a, nullptr);
    ActorDrawContext context{1, 1, nullptr, nullptr, nullptr, 0, 0, 0};
    a->flags |= ACTOR_PLAYER_WEAPON;
    a->shadowAlpha = 0;
    // The weapon flag alone stops the shadow. Once it is cleared, the same call raises the alpha
    // from 0 to 100.
    ActorDrawShadow(a, &a->ai, &context);
    EXPECT_EQ(a->shadowAlpha, 0);
    a->flags &= ~ACTOR_PLAYER_WEAPON;
    ActorDrawShadow(a, &a->ai, &context);
    EXPECT_EQ(a->shadowAlpha, 100);
}

TEST_F(DrawTest, OutOfViewWithItsProjectedShadowInViewDrawsOnlyTheShadow)
{
    ActorRecord* a = LoadCreature();
    ASSERT_NE(a, nullptr);
    a->flags |= ACTOR_PROJECTED_SHADOW;
    // A view beside the actor: its box misses the actor's but meets the floor 512 around it.
    ViewRecord view = WideView();
    // The view's low x lies 50 past the actor's high x and its high x 400 past, so the two boxes
    // miss each other.
    view.box[0] = a->viewBox[3] + 50.0f;
    view.box[3] = a->viewBox[3] + 400.0f;

    // With projected shadows off nothing in the view needs the actor, so it is left unposed.
    g_ProjectedShadowsOn = 0;
    ActorDraw(a, &view);
    EXPECT_FALSE(a->flags & ACTOR_POSED) << "neither the model nor a shadow is in view";

    g_ProjectedShadowsOn = 1;
    const int32_t before = ListLength();
    ActorDraw(a, &view);
    EXPECT_TRUE(a->flags & ACTOR_POSED);
    // The actor is posed for the shadow only: no model block is queued, but a shadow matrix is set
    // and the flattened model adds commands.
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 0) << "the model is not queued";
    EXPECT_NE(a->shadowMatrix, nullptr);
    EXPECT_GT(ListLength(), before) << "the flattened model is drawn";

    // In view, the model is queued once a frame.
    ActorNewFrame(a);
    ViewRecord wide = WideView();
    ActorDraw(a, &wide);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1);
}

TEST_F(DrawTest, AnActorOutsideTheViewsMaskIsNotDrawn)
{
    ActorRecord* a = LoadCreature();
    ASSERT_NE(a, nullptr);
    ViewRecord view = WideView();
    // The complement shares no bit with the region's mask, so the actor is culled before it is
    // posed.
    view.mask = ~a->header.region->visibilityMask;
    ActorDraw(a, &view);
    EXPECT_FALSE(a->flags & ACTOR_POSED);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 0);
}

TEST_F(DrawTest, APrelitPartDrawsWithItsLitVerticesAndWithTheFramesLightsWithoutThem)
{
    CartridgeSpec spec = Spec();
    spec.levels[0] = Level("first", {Row(T_PLAYER, 7, 0, 7), Row(T_CREATURE_B, 37, 0, 37), Row(T_CREATURE_B, 67, 0, 37)});
    LoadGame(spec);
    ASSERT_GE(g_WorldState.actorCount, 3);
    ActorRecord* a = &g_WorldState.levelActors[1];
    ActorRecord* b = &g_WorldState.levelActors[2];
    // Both creatures get the region lookup and ActorDrawPartLit as their draw, so each part needs
    // lit vertices from the cache.
    for (ActorRecord* x : {a, b}) {
        x->header.region = FindRegionAtPoint(&g_WorldState, x->header.position);
        x->flags &= ~ACTOR_POSED;
        x->ai.Draw = ActorDrawPartLit;
    }
    ViewRecord view = WideView();
    ActorDraw(a, &view);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1);
    EXPECT_NE(CacheFindFiled(a->serial | WorldLightingKey()), nullptr) << "the lit vertices are filed under the serial";

    // A second actor of the same model whose lit vertices the cache refuses: drawn all the same.
    CacheBlock* geometry = ActorGeometryRequest(b);
    ASSERT_NE(geometry, nullptr);
    ASSERT_NE(geometry->request, nullptr);
    CacheRememberRejected(b->serial | WorldLightingKey(), geometry->request->key, "refused for the draw");
    CacheRelease(geometry);
    // Flushing and resetting brings the batch count back to zero, so the check below counts b's
    // draw alone.
    FlushSimpBatches();
    ResetSimpBatches();
    ActorDraw(b, &view);
    EXPECT_EQ(CacheFindFiled(b->serial | WorldLightingKey()), nullptr);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1) << "a refused lit block still draws the part";
}

// ---- Skins ---------------------------------------------------------------------------------------
TEST_F(DrawTest, SkinsFollowTheDeathStates)
{
    ActorRecord a{};
    TypeAttributes attributes{};
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&attributes);
    // Hand-filled attribute bytes. The cases expect bytes 14 and 15 as the two parts' skins and 16
    // and 17 as their shadows. Bytes 99 to 104 hold 10 to 15 for the death states.
    bytes[14] = 1;
    bytes[15] = 2;
    bytes[16] = 3;
    bytes[17] = 4;
    for (int32_t i = 0; i < 6; ++i) bytes[99 + i] = static_cast<uint8_t>(10 + i);
    a.header.attributes = &attributes;
    struct Case {
        int32_t objectClass;
        int8_t state;
        int8_t previous;
        int32_t part;
        int32_t skin;
        int32_t shadow;
    };
    // State 10 picks each part's own bytes. States 54, 56 and 59 give 10, 12 and 15 for skin and
    // shadow alike. State 60 follows its previous state, and a prop ignores the death states.
    const Case cases[] = {
        {CLASS_CREATURE, 10, 0, 0, 1, 3},   {CLASS_CREATURE, 10, 0, 1, 2, 4},
        {CLASS_CREATURE, 54, 0, 1, 10, 10}, {CLASS_CREATURE, 56, 0, 0, 12, 12},
        {CLASS_CREATURE, 59, 0, 0, 15, 15}, {CLASS_CREATURE, 60, 56, 0, 12, 12},   // byte 101
        {CLASS_CREATURE, 60, 10, 0, 1, 3},  {CLASS_PROP, 56, 0, 0, 1, 3},
    };
    for (const Case& c : cases) {
        attributes.objectClass = c.objectClass;
        a.ai.State = c.state;
        a.ai.PreviousState = c.previous;
        // Setting -1 in both outputs shows whether the call wrote them.
        int32_t skin = -1;
        int32_t shadow = -1;
        ActorPartSkins(&a, c.part, &skin, &shadow);
        EXPECT_EQ(skin, c.skin) << "state " << int(c.state) << " part " << c.part;
        EXPECT_EQ(shadow, c.shadow) << "state " << int(c.state) << " part " << c.part;
    }
}

TEST_F(DrawTest, ANegativeSkinDrawsNothingAndClearsTheSkinMask)
{
    ActorRecord* a = LoadCreature();
    ASSERT_NE(a, nullptr);
    // A copy of the loaded attributes is changed so the loaded type stays as it was. 0xFF in byte
    // 14 gives part 0 a negative skin.
    TypeAttributes attributes = *a->header.attributes;
    reinterpret_cast<uint8_t*>(&attributes)[14] = 0xFF;
    a->header.attributes = &attributes;
    ViewRecord view = WideView();
    ActorDraw(a, &view);
    EXPECT_EQ(a->ai.SkinMask, 0u);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 0);
    reinterpret_cast<uint8_t*>(&attributes)[14] = 1;
    // A new frame comes before the actor draws again with the restored skin.
    ActorNewFrame(a);
    ActorDraw(a, &view);
    EXPECT_EQ(a->ai.SkinMask, 2u);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1);
}

// ---- Queries ---------------------------------------------------------------------------------------
struct PartHit {
    int32_t amount;
    uint32_t partMask;   // of the hit part; 0xFFFFFFFF without one
};
// Filled by RecordPartHit during AreaDamage, and cleared before each case.
std::vector<PartHit> s_PartHits;

int32_t RecordPartHit(ActorRecord*, ActorAI*, DamageRecord* d)
{
    uint32_t mask = 0xFFFFFFFFu;
    // The part mask is copied from 108 bytes into the hit part's record with memcpy, which needs
    // no alignment.
    if (d->HitPart) std::memcpy(&mask, d->HitPart + 108, sizeof mask);
    s_PartHits.push_back({d->Amount, mask});
    return 1;
}

TEST_F(DrawTest, AHitWithoutANodeStrikesTheNearestDrawnBoneByItsMultiplier)
{
    // The creature's chain: bone 0 (part mask 1) at its feet, bone 1 (mask 2) 30 above with a
    // damage multiplier of 2, bone 2 (mask 4) 60 above with one that is not a number and bone 3
    // (mask 8) 90 above with one past any damage.
    CartridgeSpec spec = Spec();
    std::vector<BoneSpec> bones = BoneChain(4);
    bones[1].multiplier = 2.0f;
    // A NaN multiplier; the matching case expects no hit at all.
    bones[2].multiplier = std::nanf("");
    bones[2].partMask = 4;
    bones[3].multiplier = 1e30f;
    bones[3].partMask = 8;
    spec.objectTypes[T_CREATURE_B].objectIndex =
        AnimObjectIndex({-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f}, T_CREATURE_B, 1.0f, {100, 200}, bones, {});
    spec.levels[0] = Level("first", {Row(T_PLAYER, 7, 0, 7), Row(T_CREATURE_B, 37, 0, 37)});
    LoadGame(spec);
    ASSERT_GE(g_WorldState.actorCount, 2);
    ActorRecord* a = &g_WorldState.levelActors[1];
    a->header.region = FindRegionAtPoint(&g_WorldState, a->header.position);
    a->flags &= ~ACTOR_POSED;
    ViewRecord view = WideView();
    ActorDraw(a, &view);
    ASSERT_NE(a->pose, nullptr);
    // The handler is swapped in after the draw, so the pose already exists when AreaDamage looks
    // for the nearest bone.
    a->ai.TakeDamage = RecordPartHit;
    struct Case {
        uint32_t skinMask;
        float y;
        uint32_t kind;
        uint8_t split;
        int32_t amount;
        uint32_t partMask;
    };
    // The skin mask chooses which bones count as drawn. Kind 0x400000 with splitScreen 1 expects
    // the plain 1000 even on bone 1.
    const Case cases[] = {
        {3, 25.0f, 0x100000, 0, 2000, 2},   // nearest bone 1: twice the damage
        {3, 5.0f, 0x100000, 0, 1000, 1},    // nearest bone 0
        {1, 25.0f, 0x100000, 0, 1000, 1},   // bone 1 not drawn: bone 0
        {3, 25.0f, 0x400000, 1, 1000, 2},   // a blast in split-screen play ignores the multiplier
        {3, 25.0f, 0x400000, 0, 2000, 2},
        {7, 60.0f, 0x100000, 0, -1, 4},           // a multiplier that is not a number: no hit
        {15, 90.0f, 0x100000, 0, 2147483520, 8},   // one past any damage: the largest
    };
    const float* p = a->header.position;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.skinMask << " y " << c.y << " split " << c.split);
        s_PartHits.clear();
        a->ai.SkinMask = c.skinMask;
        // Split-screen play is set for each case and switched off after the loop, so later tests
        // start with it off.
        g_GameState.settings.splitScreen = c.split;
        const float at[3] = {p[0], p[1] + c.y, p[2]};
        // 1000 << 16 reaches the handler as an amount of 1000 before any multiplier is applied.
        AreaDamage(&a->header, nullptr, 3, at, 1000 << 16, 0, {.kind = c.kind});
        // A negative amount marks a case that expects the handler never to be called.
        if (c.amount < 0) {
            EXPECT_TRUE(s_PartHits.empty());
            continue;
        }
        ASSERT_EQ(s_PartHits.size(), 1u);
        EXPECT_EQ(s_PartHits[0].amount, c.amount);
        EXPECT_EQ(s_PartHits[0].partMask, c.partMask);
    }
    g_GameState.settings.splitScreen = 0;
}

TEST_F(DrawTest, NearestBoneOfTheSkinAndTheModelQueries)
{
    ActorRecord* a = LoadCreature();
    ASSERT_NE(a, nullptr);
    uint8_t bone[BONE_RECORD_SIZE] = {};
    // Before any draw the actor has no pose, so the query returns 0.
    EXPECT_EQ(ActorNearestBone(a, 0, 0, 0, bone), 0) << "no pose yet";
    ViewRecord view = WideView();
    ActorDraw(a, &view);
    ASSERT_NE(a->pose, nullptr);
    // The chain's bone centres stand 0 and 30 above the actor (model z is world y); bone 0 has
    // part mask 1, bone 1 mask 2.
    const float* p = a->header.position;
    struct Case {
        uint32_t skinMask;
        float y;
        int32_t bone;
    };
    // With mask 2 only bone 1 counts, so a point 50 below the feet still finds it. At 15 the point
    // is equally far from 0 and 30, and bone 0 is expected.
    const Case cases[] = {{3, 25.0f, 1}, {3, 5.0f, 0}, {1, 25.0f, 0}, {2, -50.0f, 1}, {3, 15.0f, 0}};
    for (const Case& c : cases) {
        a->ai.SkinMask = c.skinMask;
        // nearestBone is reset each time so a stale index cannot pass.
        g_WorldState.nearestBone = -1;
        ASSERT_EQ(ActorNearestBone(a, p[0], p[1] + c.y, p[2], bone), 1);
        EXPECT_EQ(g_WorldState.nearestBone, c.bone) << "mask " << c.skinMask << " y " << c.y;
        // Bone 0's copied record is expected to read -1 here and bone 1's to read 0.
        EXPECT_EQ(static_cast<int8_t>(bone[100]), c.bone - 1) << "the parent byte of the copied record";
    }
    // Mask 4 names a bone the two-bone chain lacks, so no bone is drawn and the query returns 0.
    a->ai.SkinMask = 4;
    EXPECT_EQ(ActorNearestBone(a, p[0], p[1], p[2], bone), 0);

    EXPECT_EQ(ActorModelMaterial(a), 7);
    EXPECT_FLOAT_EQ(ActorModelScale(a), 1.0f);
    // With one axis scaled by 1 and two by 2, the radius is expected to be the square root of 3.
    a->scale[0] = 1.0f;
    a->scale[1] = 2.0f;
    a->scale[2] = 2.0f;
    EXPECT_NEAR(ActorScaleRadius(a), std::sqrt(3.0f), 1e-5f);
}

// ---- Vertex colours -------------------------------------------------------------------------------
// The current colours (an offset table of one group of 20-byte vertices: flags at 6, colour at
// 16) and their base colours.
struct ColourBlock {
    std::vector<uint8_t> current;
    std::vector<uint8_t> base;
};

ColourBlock Colours(const std::vector<std::pair<uint16_t, uint8_t>>& vertices)
{
    ColourBlock b;
    // A group is an 8-byte head plus 20 bytes per vertex. Three vertices make 68 bytes, in a block
    // of 84.
    const uint32_t group = 8 + 20 * static_cast<uint32_t>(vertices.size());
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); };
    b.current.assign(16 + group, 0);
    // Word 0 holds 1, word 4 the group's offset 16 and word 8 its end. Word 20 holds the vertex
    // count, so the vertices begin at 24.
    put32(b.current, 0, 1);
    put32(b.current, 4, 16);
    put32(b.current, 8, 16 + group);
    put32(b.current, 20, static_cast<uint32_t>(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
        uint8_t* r = b.current.data() + 24 + 20 * i;
        std::memcpy(r + 6, &vertices[i].first, 2);
        // Every colour starts at 77, so a vertex the call leaves alone still reads 77. Each base
        // colour takes 4 bytes, with its value in the first three.
        r[16] = r[17] = r[18] = 77;
        b.base.insert(b.base.end(), {vertices[i].second, vertices[i].second, vertices[i].second, 0});
    }
    return b;
}

TEST_F(DrawTest, VertexColoursFollowTheWaveOnEvenFramesOnly)
{
    struct Case {
        uint16_t flags;
        uint8_t base;
        uint32_t counter;
        int32_t expected;   // red after the call
    };
    // The wave index is 4 times the group plus the frame counter, modulo 64. The group is bits 4
    // to 6 of the flags, and bits 2 and 3 give the right shift, so 0x7C gives group 7 and shift 3.
    const Case cases[] = {
        {0x10, 100, 0, 100 + g_ColourWave[4]},              // group 1: index 4 + counter
        {0x10, 100, 2, 100 + g_ColourWave[6]},
        {0x70, 100, 4, 100 + g_ColourWave[(28 + 4) % 64]},   // group 7
        {0x74, 100, 8, 100 + (g_ColourWave[36] >> 1)},     // shift (flags >> 2) & 3 = 1
        {0x7C, 100, 6, 100 + (g_ColourWave[34] >> 3)},
        {0x10, 100, 62, 100 + g_ColourWave[2]},             // the wave wraps at 64
        {0x10, 100, 3, 77},                                 // odd frame: unchanged
        {0x0C, 100, 0, 77},                                 // no wave bits: unchanged
        {0x10, 250, 6, 255},                                // 250 + 25 clamps
        {0x40, 5, 16, 0},                                   // 5 - 41 clamps
    };
    // The frame counter is global, so it is saved here and put back after the loop.
    const uint32_t saved = g_FrameCounter;
    for (const Case& c : cases) {
        ColourBlock b = Colours({{c.flags, c.base}});
        g_FrameCounter = c.counter;
        AnimateVertexColours(b.current.data(), static_cast<uint32_t>(b.current.size()), b.base.data(),
                             static_cast<uint32_t>(b.base.size()));
        const uint8_t* r = b.current.data() + 24;
        EXPECT_EQ(r[16], c.expected) << "flags " << c.flags << " counter " << c.counter;
        EXPECT_EQ(r[18], c.expected);
    }
    g_FrameCounter = saved;
}

TEST_F(DrawTest, VertexColoursNeverReadPastTheBaseColours)
{
    // Three vertices but base colours for one: the others keep their colour.
    ColourBlock b = Colours({{0x10, 100}, {0x10, 100}, {0x10, 100}});
    // The base colours are trimmed to 4 bytes, one vertex's worth.
    b.base.resize(4);
    const uint32_t saved = g_FrameCounter;
    g_FrameCounter = 0;
    AnimateVertexColours(b.current.data(), static_cast<uint32_t>(b.current.size()), b.base.data(),
                         static_cast<uint32_t>(b.base.size()));
    // Counter 0 and group 1 give index 4 for the first vertex. The second vertex has no base
    // colour and keeps 77.
    EXPECT_EQ(b.current[24 + 16], 100 + g_ColourWave[4]);
    EXPECT_EQ(b.current[44 + 16], 77);
    g_FrameCounter = saved;
}

// ---- Static objects --------------------------------------------------------------------------------
TEST_F(DrawTest, StaticsDrawWithTheirLitVerticesAndFlag40NeverDraws)
{
    LoadGame(Spec());
    // Static storage: the display list keeps the object's matrix address.
    static StaticObject o;
    o = StaticObject{};
    CompactStaticSpec spec;
    spec.typeIndex = T_STATIC;
    spec.attributes = T_STATIC;
    const Bytes stored = CompactStaticBytes(spec);
    StaticInitCompact(&o, stored.data(), ObjectIndexAddress(&g_WorldState, T_STATIC), COMPACT_GRID_STEP);
    ViewRecord view = WideView();

    // With STATIC_NO_GEOMETRY set, no block is queued and no lit vertices are filed.
    o.flags |= STATIC_NO_GEOMETRY;
    StaticObjectDraw(&o, &view);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 0);
    EXPECT_EQ(CacheFindFiled(o.serial | WorldLightingKey()), nullptr);

    o.flags &= ~STATIC_NO_GEOMETRY;
    StaticObjectDraw(&o, &view);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1);
    EXPECT_NE(CacheFindFiled(o.serial | WorldLightingKey()), nullptr) << "the lit vertices are filed under the serial";
    // The frame stamp is the low byte of the frame counter.
    EXPECT_EQ(o.frameStamp, static_cast<uint8_t>(g_FrameCounter));
}

// ---- Mode 3 ----------------------------------------------------------------------------------------
TEST_F(DrawTest, ModeThreeTurnsItsModelTenDegreesATick)
{
    CartridgeSpec spec = Spec();
    ObjectTypeSpec model;
    model.id = 3600;
    // A type with id 3600 is appended to the spec, and the mode is expected to load it as its
    // model.
    model.objectIndex = AnimObjectIndex({-10, 0, -10, 10, 50, 10}, T_PROP, 1.0f, {100});
    spec.objectTypes.push_back(model);
    LoadGame(spec);
    GameState state{};
    // start runs before draw, because it loads the model that the draws turn.
    g_GameModeTable[MODE_EXPANSION].start(&state);
    const ActorRecord* m = ExpansionModel();
    ASSERT_TRUE(m->flags & ACTOR_MODEL_LOADED);
    EXPECT_EQ(m->typeId, 3600);
    for (float ticks : {0.0f, 3.0f, 9.0f}) {
        state.playTime = ticks;
        ResetSimpBatches();
        g_GameModeTable[MODE_EXPANSION].draw(&state);
        // 0.17453292 is ten degrees in radians, so 9 ticks give a yaw of about 1.5708.
        EXPECT_NEAR(m->yaw, ticks * 0.17453292f, 1e-5f);
        EXPECT_TRUE(m->flags & ACTOR_POSED) << "drawn through the actor draw";
        // The position stays at y -100 and z -500 across all three draws.
        EXPECT_FLOAT_EQ(m->header.position[1], -100.0f);
        EXPECT_FLOAT_EQ(m->header.position[2], -500.0f);
    }
}

} // namespace
