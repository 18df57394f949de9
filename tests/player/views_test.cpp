// views_test.cpp -- the view manager: split-screen layout, shakes and quakes, flashes and the
// damage tint, region fog, the camera's projection and viewport words, the boxes the world's
// frame lists read, and the message lines with their level texts.
#include "player_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/addr32.h"
#include "base/framestate.h"
#include "base/helpers.h"
#include "base/math.h"
#include "datagen/mesh_builder.h"
#include "input/input.h"
#include "pads/pads.h"
#include "player/playermove.h"
#include "render/displaylist.h"
#include "text/text.h"
#include "support/cinema_state.h"
#include "support/kept_global.h"

namespace {

// A view's rectangle in the 320 by 240 screen units the layout works in; the tests compare it
// field by field.
struct Rect {
    float left, top, width, height;
};

Rect RectOf(const ViewRecord* v) { return Rect{v->left, v->top, v->width, v->height}; }

// Walks the used-view list from its head, so a slot is a view's place in that list. It returns
// nullptr when fewer than slot + 1 views are in use.
ViewRecord* ViewAtSlot(int32_t slot)
{
    auto* v = static_cast<ViewRecord*>(g_Views.usedViews.head);
    for (int32_t i = 0; i < slot && v != nullptr; ++i) v = static_cast<ViewRecord*>(v->links.next);
    return v;
}

// A group record as the level data stores it, read back as the world reads it.
RegionInfo GroupInfo(const datagen::MeshGroupInfo& group)
{
    const datagen::Bytes bytes = datagen::RegionInfoRecord(group);
    RegionInfo info;
    // Takes the record's leading sizeof(RegionInfo) bytes, so the fog tests see each field where
    // the world's RegionInfo layout puts it.
    std::memcpy(&info, bytes.data(), sizeof info);
    return info;
}

// Reads the list's kept count rather than walking it, so the cap and pool checks test the count
// the manager keeps.
int32_t LineCount(const ViewRecord* v) { return v->messages.count; }

// Collects the texts in list order; the message tests expect that to be the order the lines were
// added.
std::vector<std::string> LineTexts(const ViewRecord* v)
{
    std::vector<std::string> texts;
    for (auto* l = static_cast<const MessageLine*>(v->messages.head); l != nullptr;
         l = static_cast<const MessageLine*>(l->links.next)) {
        texts.emplace_back(l->text);
    }
    return texts;
}

} // namespace

// Each test starts from one tick per frame, fixed random seeds, a 47.5-degree field of view,
// single-screen settings and no cut-scene. g_Players is copied and put back because OwnFirstView
// points it at the fixture's player.
class ViewsTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // With one tick per call, the counts below read directly as ticks: 30 calls for a layout
        // slide or a fog blend, and 15 ticks of message hold.
        g_FrameTicks = 1.0f;
        g_RandomState = 1;
        g_RandomState2 = 1;
        g_FieldOfView = 47.5f;
        g_GameState.settings.viewOption = 0;
        g_GameState.settings.splitScreen = 0;
        CinemaTestReset();
        ClearPendingRestore();
        // Copied after the base set-up, so TearDown restores the player list as the base fixture
        // left it.
        savedPlayers_ = g_Players;
    }

    void TearDown() override
    {
        g_Players = savedPlayers_;
        // The fog tests point the mesh at stack arrays that die with the test, so the pointer is
        // cleared before the next test.
        g_WorldContext.mesh.infos = nullptr;
        g_WorldContext.mesh.infoCount = 0;
        CinemaTestReset();
        PlayerTest::TearDown();
    }

    // count views in use.
    void UseViews(int32_t count)
    {
        ViewsReset(&g_Views);
        ViewsInit(&g_Views, count);
        // ASSERT_NE inside a void helper returns only from the helper; the calling test then goes
        // on with fewer views.
        for (int32_t i = 0; i < count; ++i) ASSERT_NE(ViewAlloc(&g_Views), nullptr);
    }

    // The fixture's player owns the first view in use.
    void OwnFirstView()
    {
        // ViewsLayout consults the players; the restore check needs the player whose
        // savedPositionValid it sets to hold the first view.
        p().view = ViewAtSlot(0);
        g_Players.players = &p();
        g_Players.count = 1;
    }

    PlayersManager savedPlayers_{};
    // The projection tests widen the field of view: it goes back as it was.
    KeptGlobal<float> fieldOfView_{g_FieldOfView};
};

// ---- Layout -----------------------------------------------------------------------------------
TEST_F(ViewsTest, LayoutGivesEachCountItsRectangles)
{
    // A case gives the view count, the split option and the rectangle expected for each slot in
    // list order.
    struct Case {
        int32_t views;
        int32_t split;
        std::vector<Rect> rects;
    };
    // Two stacked views get halves of 237 at tops 0 and 118.5, and two split views get widths of
    // 160. Three views fill a quarter grid with the third at bottom left.
    const Case cases[] = {
        {1, 0, {{0, 0, 320, 240}}},
        {2, 0, {{0, 0, 320, 118.5f}, {0, 118.5f, 320, 118.5f}}},
        {2, 1, {{0, 0, 160, 237}, {160, 0, 160, 237}}},
        {3, 0, {{0, 0, 160, 118.5f}, {160, 0, 160, 118.5f}, {0, 118.5f, 160, 118.5f}}},
        {4, 1, {{0, 0, 160, 118.5f}, {160, 0, 160, 118.5f}, {0, 118.5f, 160, 118.5f}, {160, 118.5f, 160, 118.5f}}},
    };
    for (const Case& c : cases) {
        // Labels the case as views * 10 + split, so 21 is two views side by side.
        SCOPED_TRACE(c.views * 10 + c.split);
        // For two views, 0 stacks them and 1 puts them side by side.
        g_GameState.settings.viewOption = static_cast<uint8_t>(c.split);
        UseViews(c.views);
        // Thirty layouts let the sliding rectangles reach their targets: the next test shows 16
        // units a call and a 30-tick layout timer.
        for (int32_t i = 0; i < 30; ++i) ViewsLayout(&g_Views);
        for (int32_t i = 0; i < c.views; ++i) {
            const Rect r = RectOf(ViewAtSlot(i));
            EXPECT_FLOAT_EQ(r.left, c.rects[static_cast<size_t>(i)].left) << i;
            EXPECT_FLOAT_EQ(r.top, c.rects[static_cast<size_t>(i)].top) << i;
            EXPECT_FLOAT_EQ(r.width, c.rects[static_cast<size_t>(i)].width) << i;
            EXPECT_FLOAT_EQ(r.height, c.rects[static_cast<size_t>(i)].height) << i;
        }
        // The built-in view stays at the full 320 by 240 whatever the count.
        const Rect b = RectOf(&g_Views.builtIn);
        EXPECT_FLOAT_EQ(b.width, 320.0f);
        EXPECT_FLOAT_EQ(b.height, 240.0f);
    }
}

TEST_F(ViewsTest, ASecondViewSlidesAndARestoreSnaps)
{
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 2);
    ViewRecord* first = ViewAlloc(&g_Views);
    ViewsLayout(&g_Views);
    ViewRecord* second = ViewAlloc(&g_Views);
    // The second view is allocated after the first layout, so the next layout sees a new count and
    // slides rather than starting in place.
    ViewsDraw(&g_Views, nullptr);
    // Zeroed so the check below shows that this layout call sets the timer back to 30.
    g_Views.layoutTimer = 0.0f;
    ViewsLayout(&g_Views);
    // One step moves each edge 16 units: the first height goes from 240 to 224 and the second top
    // from 0 to 16, both toward 118.5.
    EXPECT_FLOAT_EQ(first->height, 240.0f - 16.0f);
    EXPECT_FLOAT_EQ(second->top, 16.0f) << "0 toward 118.5";
    EXPECT_FLOAT_EQ(second->height, 240.0f - 16.0f);
    EXPECT_FLOAT_EQ(g_Views.layoutTimer, 30.0f);
    ViewsLayout(&g_Views);
    EXPECT_FLOAT_EQ(first->height, 240.0f - 32.0f);

    // A restored game waits for its level: the rectangles are taken at once.
    OwnFirstView();
    // With a saved position pending, the layout jumps straight to the final rectangles instead of
    // taking another 16-unit step.
    p().savedPositionValid = 1;
    ViewsLayout(&g_Views);
    EXPECT_FLOAT_EQ(first->height, 118.5f);
    EXPECT_FLOAT_EQ(second->top, 118.5f);
}

TEST_F(ViewsTest, TheLayoutTimerStaysUpWithThreeViews)
{
    UseViews(3);
    // Two ticks a call make the timer's decrement visible: with three views it ends at 30 - 2 =
    // 28, so it is restored each call and then lowered once.
    g_FrameTicks = 2.0f;
    for (int32_t i = 0; i < 40; ++i) {
        ViewsLayout(&g_Views);
        ViewsDraw(&g_Views, nullptr);
    }
    EXPECT_FLOAT_EQ(g_Views.layoutTimer, 28.0f);
    UseViews(2);
    for (int32_t i = 0; i < 40; ++i) {
        ViewsLayout(&g_Views);
        ViewsDraw(&g_Views, nullptr);
    }
    EXPECT_FLOAT_EQ(g_Views.layoutTimer, 0.0f) << "two views settle and the timer runs out";
}

// ---- Shakes and quakes ------------------------------------------------------------------------
TEST_F(ViewsTest, ANinthQuakeReusesTheOldest)
{
    // Nine quakes go into a pool of QUAKE_SOURCES records; the eight-entry list below shows the
    // pool is full after eight.
    UseViews(1);
    for (int32_t i = 0; i < 9; ++i)
        QuakeAdd(&g_Views, {.amplitude = {10, 10, 10}, .radius = 500, .mode = 1, .source = {static_cast<float>(i), 0, 0}});
    EXPECT_EQ(g_Views.activeQuakes.count, QUAKE_SOURCES);
    EXPECT_EQ(g_Views.freeQuakes.count, 0);
    // New sources go to the head, so the list runs newest to oldest. The ninth reuses the tail
    // record (x 0, the oldest) in place, which gives 7..1 and then 8.
    std::vector<float> xs;
    for (auto* q = static_cast<QuakeSource*>(g_Views.activeQuakes.head); q != nullptr;
         q = static_cast<QuakeSource*>(q->links.next)) {
        xs.push_back(q->position[0]);
    }
    EXPECT_EQ(xs, (std::vector<float>{7, 6, 5, 4, 3, 2, 1, 8})) << "the first source now holds the ninth";
    // Finished sources return to the free list.
    for (int32_t i = 0; i < 200; ++i) ViewsLayout(&g_Views);
    EXPECT_EQ(g_Views.activeQuakes.count, 0);
    EXPECT_EQ(g_Views.freeQuakes.count, QUAKE_SOURCES);
}

TEST_F(ViewsTest, AShakeAddsItsFullValueAtTheEyeAndNothingAtItsRadius)
{
    UseViews(1);
    ViewRecord* v = ViewAtSlot(0);
    ViewSetCamera(v, {.showsBody = 1, .eye = {100, 50, 100}, .zoomedFieldOfView = 47.5f});
    struct Case {
        float sourceX;   // the source on the eye's x line
        float weight;
    };
    // A source at the eye gives weight 1. A source at the 300-unit radius gives weight 0, so the
    // shake falls to nothing at its radius.
    for (const Case c : {Case{100, 1.0f}, Case{100 + 300, 0.0f}}) {
        SCOPED_TRACE(c.sourceX);
        ViewSetShake(v, {.amplitude = {400, 200, 100}, .radius = 300, .mode = 1, .source = {c.sourceX, 50, 100}});
        float moved = 0.0f;
        for (int32_t frame = 0; frame < 3; ++frame) {
            // The oscillators are copied before the compute because ViewComputeCamera steps them;
            // the camera offset uses the pre-step values times the weight.
            ShakeOscillator before[3];
            std::memcpy(before, v->shake, sizeof before);
            ViewComputeCamera(&g_Views, v);
            const float eye[3] = {100, 50, 100};
            for (int32_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(v->cameraPosition[i] - eye[i], ShakeOscillatorValue(&before[i]) * c.weight, 1e-3f) << i;
                moved += std::fabs(v->cameraPosition[i] - eye[i]);
            }
        }
        // The oscillator runs in both cases; at the radius only its effect on the camera is zero.
        EXPECT_GT(v->shake[0].magnitude, 0.0f) << "the shake runs";
        EXPECT_EQ(moved > 0.0f, c.weight > 0.0f);
    }
    // A null view is refused with nullptr.
    EXPECT_EQ(ViewSetShake(nullptr, {.amplitude = {1, 1, 1}, .radius = 1, .mode = 1}), nullptr);
}

TEST_F(ViewsTest, OscillatorsRestartAtPhase90)
{
    g_FrameTicks = 0.0f;   // no decay: the restart alone shows
    // On the first step a phase of 0 restarts at 90 and the magnitude becomes 10. Step returns 0
    // while the oscillator runs; the jitter loop below ends on a nonzero return.
    ShakeOscillator o{1, 5.0f, 0.0f, 0.0f, 400.0f};
    EXPECT_EQ(ShakeOscillatorStep(&o), 0);
    EXPECT_FLOAT_EQ(o.phase, 90.0f);
    EXPECT_FLOAT_EQ(o.magnitude, 10.0f);
    EXPECT_FLOAT_EQ(ShakeOscillatorValue(&o), 10.0f) << "a cosine start";
    // A phase other than 0 is left alone by the restart.
    o.phase = 200.0f;
    ShakeOscillatorStep(&o);
    EXPECT_FLOAT_EQ(o.phase, 200.0f) << "a running oscillator keeps its phase";

    g_FrameTicks = 1.0f;
    ShakeOscillator jitter{0, 1.0f, 0.0f, 0.0f, 0.0f};
    int32_t steps = 0;
    while (ShakeOscillatorStep(&jitter) == 0 && steps < 100) ++steps;
    EXPECT_LT(steps, 100) << "a jitter dies away";
    // A zero in this oscillator's second field makes its value 0 whatever the other fields hold.
    ShakeOscillator none{7, 0.0f, 0.0f, 3.0f, 0.0f};
    EXPECT_EQ(ShakeOscillatorValue(&none), 0.0f);
}

// ---- Flash and tint ---------------------------------------------------------------------------
TEST_F(ViewsTest, ThePickupFlashFadesOutAtOnce)
{
    ViewRecord* v = p().view;
    // Starts a flash at alpha 128; the stepping below shows the fade state 3 from the first step.
    ViewStartFlash(v, 128, 50, 50, 75, 0, 0, 2);
    g_FrameTicks = 0.5f;
    // Values are truncated, not rounded: 128 * (1 - 0.5 / 3) = 106.67 gives 106.
    const int32_t expected[] = {128, 106, 85, 64};   // 128 (1 - t / 3) for t = 0, 0.5, 1, 1.5
    for (int32_t alpha : expected) {
        ViewStepFlash(v);
        EXPECT_EQ(v->flashState, 3);
        EXPECT_EQ(v->flashAlpha, alpha);
    }
    // The fifth step, at t = 2, ends the flash (state 0) before the formula would reach zero at t
    // = 3.
    ViewStepFlash(v);
    EXPECT_EQ(v->flashState, 0);
    EXPECT_EQ(ViewStartFlash(nullptr, 1, 2, 3, 4, 5, 6, 7), nullptr);
}

TEST_F(ViewsTest, TheDamageTintEndsAtZeroOnALongFrame)
{
    ViewRecord* v = p().view;
    // The tint falls by the second value per tick from the first: 200 - 100 * 2.5 = -50 is held at
    // 0, and later 200 - 10 * 1 = 190.
    ViewSetFlashMode(v, 200, 100);
    g_FrameTicks = 2.5f;
    ViewDrawEffects(&g_Views, v);
    EXPECT_FLOAT_EQ(v->tintAlpha, 0.0f);
    ViewDrawEffects(&g_Views, v);
    // At 0 the tint stays at 0 on the next frame rather than starting again.
    EXPECT_FLOAT_EQ(v->tintAlpha, 0.0f) << "no red again";
    ViewSetFlashMode(v, 200, 10);
    g_FrameTicks = 1.0f;
    ViewDrawEffects(&g_Views, v);
    EXPECT_FLOAT_EQ(v->tintAlpha, 190.0f);
}

// ---- Region fog -------------------------------------------------------------------------------
TEST_F(ViewsTest, FogBlendsBetweenRecordsAndSnapsInLiquid)
{
    datagen::MeshGroupInfo a;
    a.fogRecord = 1;
    a.fogFar = 2000.0f;
    a.fogNear = 500;
    a.fogColour[0] = 200;
    a.fogBlendSeconds = 2;
    a.underColour[2] = 160;
    a.underFar = 400.0f;
    a.underNear = 2000;   // beyond the far end: clamped
    a.liquidSurface = 1000.0f;
    datagen::MeshGroupInfo b = a;
    b.fogRecord = 2;
    b.fogFar = 4000.0f;
    b.fogColour[0] = 0;
    // Record a sits at index 0 and record b at index 1. Region 0 keeps group 0 and region 1 takes
    // group 1, so moving the eye's region switches between them.
    RegionInfo infos[2] = {GroupInfo(a), GroupInfo(b)};
    g_WorldContext.mesh.infos = infos;
    g_WorldContext.mesh.infoCount = 2;
    CollisionRegion regions[2] = {};
    regions[1].group = 1;

    ViewRecord* v = p().view;
    v->region = &regions[0];
    // With no earlier record the first is taken outright, with no blend.
    ViewRegionFog(&g_Views, v, nullptr);
    EXPECT_EQ(v->fogRecord, 1);
    EXPECT_FLOAT_EQ(v->farPlane, 2000.0f) << "the first record is taken at once";
    EXPECT_EQ(v->fogColour[0], 200);

    v->region = &regions[1];
    // A change of record restarts the blend. Two blend seconds come out as 30 ticks here, so each
    // one-tick call adds 1/30.
    ViewRegionFog(&g_Views, v, nullptr);
    EXPECT_FLOAT_EQ(v->fogBlend, 1.0f / 30.0f) << "a record change restarts at 0";
    for (int32_t i = 1; i < 15; ++i) ViewRegionFog(&g_Views, v, nullptr);
    EXPECT_FLOAT_EQ(v->fogBlend, 0.5f);
    // At a blend of 0.5 the far plane is 2000 + 0.5 * (4000 - 2000) = 3000, and red goes from 200
    // to 100.
    EXPECT_FLOAT_EQ(v->farPlane, 3000.0f) << "halfway after 15 of the 30 ticks";
    EXPECT_EQ(v->fogColour[0], 100);

    // The liquid bits are the body's environment bits: the same bit of its actor flags is no liquid.
    v->region = &regions[0];
    // AI_WADING set in body.flags alone is not read as liquid; only the bit in body.ai.Flags at
    // 333 is.
    p().body.flags |= AI_WADING;
    ViewRegionFog(&g_Views, v, &p());
    // The blend is heading back from 3000 toward 2000, so the far plane is still above 2000.
    EXPECT_GT(v->farPlane, 2000.0f) << "blending back toward the first record, not snapped under water";

    // In liquid the underwater values hold at once, the near end clamped.
    p().body.ai.Flags |= AI_WADING;
    // In liquid the blend is forced to 1 and the underwater far plane, near value and colour are
    // used directly.
    ViewRegionFog(&g_Views, v, &p());
    EXPECT_FLOAT_EQ(v->fogBlend, 1.0f);
    EXPECT_FLOAT_EQ(v->farPlane, 400.0f);
    EXPECT_EQ(v->fogNear, 995);
    EXPECT_EQ(v->fogColour[2], 160);
}

// Under a liquid surface the fog colour darkens by the depth of the surface above the eye, a
// sixteenth per unit and channel; the view's eye offset lowers the surface it sees by as much.
// A region without the liquid flag has no surface to be under.
TEST_F(ViewsTest, TheUnderwaterColourDarkensWithTheSurfaceTheViewSees)
{
    datagen::MeshGroupInfo a;
    a.fogRecord = 1;
    a.fogFar = 2000.0f;
    a.underColour[0] = 100;
    a.underColour[1] = 100;
    a.underColour[2] = 100;
    a.underFar = 400.0f;
    a.liquidSurface = 1000.0f;
    RegionInfo infos[1] = {GroupInfo(a)};
    g_WorldContext.mesh.infos = infos;
    g_WorldContext.mesh.infoCount = 1;
    CollisionRegion regions[2] = {};
    regions[0].flags = REGION_LIQUID;

    ViewRecord* v = p().view;
    // The player is marked under water so that ViewRegionFog takes the underwater colour; the flag
    // is cleared again at the end.
    p().stateFlags |= PSTATE_UNDER_WATER;
    v->eye[1] = 1000.0f - 160.0f;
    const struct {
        const char* what;
        int32_t region;
        float eyeOffset;
        uint8_t channel;
    } cases[] = {
        {"160 under the surface", 0, 0.0f, 90},
        {"an eye offset of 32 sees the surface 32 lower", 0, 32.0f, 92},
        {"no liquid flag", 1, 0.0f, 100},
    };
    // Worked: the eye at 840 is 160 below the surface at 1000, and 160 / 16 = 10, so 100 becomes
    // 90. An offset of 32 puts the surface at 968, 128 deep, so 100 - 8 = 92. Region 1 reports a
    // surface of 0 and keeps 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        v->region = &regions[c.region];
        v->eyeHeight = c.eyeOffset;
        EXPECT_FLOAT_EQ(ObjectLiquidSurfaceForView(v), c.region == 0 ? 1000.0f - c.eyeOffset : 0.0f);
        ViewRegionFog(&g_Views, v, &p());
        EXPECT_EQ(v->fogColour[0], c.channel);
        EXPECT_EQ(v->fogColour[2], c.channel);
    }
    v->eyeHeight = 0.0f;
    p().stateFlags &= ~PSTATE_UNDER_WATER;
}

// ---- Camera -----------------------------------------------------------------------------------
TEST_F(ViewsTest, ProjectionFactorsAndScreenPoints)
{
    UseViews(1);
    ViewsLayout(&g_Views);
    ViewRecord* v = ViewAtSlot(0);
    // The y factor is the x factor scaled by 240/320, the screen's aspect.
    const float k = std::tan(47.5f * MATH_PI / 180.0f) * 1.2792792f;
    EXPECT_NEAR(v->projectionFactor[0], k, 1e-5f);
    EXPECT_NEAR(v->projectionFactor[1], k * 240.0f / 320.0f, 1e-5f);
    // A point straight ahead lands on the centre; the view-projection maps clip corners to the edges.
    const float ahead[3] = {0, 0, -500};
    float x = 0;
    float y = 0;
    ViewProjectToScreen(v, ahead, &x, &y);
    EXPECT_NEAR(x, 160.0f, 1e-3f);
    EXPECT_NEAR(y, 120.0f, 1e-3f);
    // With an identity view-projection, clip x 1 maps to the right edge 320 and clip y 1 to the
    // top row 0, so screen y grows downward.
    for (int32_t r = 0; r < 16; ++r) v->viewProjection[r] = 0.0f;
    v->viewProjection[0] = v->viewProjection[5] = v->viewProjection[10] = v->viewProjection[15] = 1.0f;
    const float corner[3] = {1, 1, 0};
    ViewProjectToScreen(v, corner, &x, &y);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);

    // A 90-degree request is expected to give tan of 89 degrees, so the factors stay finite rather
    // than reaching tan 90.
    g_FieldOfView = 90.0f;
    ViewsLayout(&g_Views);
    ViewsLayout(&g_Views);
    EXPECT_TRUE(std::isfinite(v->projectionFactor[0]));
    EXPECT_TRUE(std::isfinite(v->viewProjection[0]));
    EXPECT_NEAR(v->projectionFactor[0], std::tan(89.0f * MATH_PI / 180.0f) * 1.2792792f, 1e-2f);
}

TEST_F(ViewsTest, ViewportWordsOfAFullViewAndASplitHalf)
{
    // Option 1 places two views side by side, so slot 1 is the right half.
    g_GameState.settings.viewOption = 1;
    struct Case {
        int32_t views;
        int32_t slot;
        int16_t words[8];
    };
    // Each centre and half-size word is four times its screen value. The full view has centre and
    // half-size 160 * 4 = 640 and 120 * 4 = 480. The right half has centre 240 * 4 = 960,
    // half-width 80 * 4 = 320 and half-height 118.5 * 4 = 474.
    const Case cases[] = {
        {1, 0, {640, 480, 1023, 0, 640, 480, 0, 0}},
        {2, 1, {320, 474, 1023, 0, 960, 474, 0, 0}},
    };
    // Static so the 64 commands outlive each DisplayListOpen call without using stack space.
    static DisplayListCommand list[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.views);
        UseViews(c.views);
        for (int32_t i = 0; i < 30; ++i) ViewsLayout(&g_Views);
        ViewRecord* v = ViewAtSlot(c.slot);
        DisplayListOpen(list, 64);
        ViewEmitViewport(v);
        const int32_t written = static_cast<int32_t>(DisplayListPosition() - list);
        DisplayListClose();
        // The viewport words are kept one set per frame parity, and this frame's set is what the
        // emitted command must point at.
        const ViewportWords& w = v->viewports[g_FrameParity & 1];
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(w.scale[i], c.words[i]) << i;
            EXPECT_EQ(w.translation[i], c.words[4 + i]) << i;
        }
        bool found = false;
        for (int32_t i = 0; i < written; ++i) {
            // The viewport command is found by its first word, and its second word must be the
            // 32-bit address of this parity's words.
            if (list[i].w0 == 0x00108003 && list[i].w1 == Addr32(&w)) found = true;
        }
        EXPECT_TRUE(found) << "the viewport command points at the words";
    }
}

// ---- Boxes ------------------------------------------------------------------------------------
TEST_F(ViewsTest, BoxesForTheWorldsFrameLists)
{
    UseViews(2);
    ViewRecord* a = ViewAtSlot(0);
    ViewRecord* b = ViewAtSlot(1);
    ViewSetCamera(a, {.showsBody = 1, .zoomedFieldOfView = 47.5f});
    // The second view faces the other way from x 5000, so the union below covers two separate
    // volumes.
    ViewSetCamera(b, {.showsBody = 1, .yaw = MATH_PI, .eye = {5000, 0, 0}, .zoomedFieldOfView = 47.5f});
    ViewsLayout(&g_Views);
    for (int32_t i = 0; i < 3; ++i) {
        // The shared visible box is the per-axis union of the two views' boxes.
        EXPECT_FLOAT_EQ(g_Views.visibleBox[i], std::min(a->box[i], b->box[i])) << i;
        EXPECT_FLOAT_EQ(g_Views.visibleBox[3 + i], std::max(a->box[3 + i], b->box[3 + i])) << i;
    }
    // An item behind the first eye is not seen but stays active.
    const float behind[6] = {-10, -10, 200, 10, 10, 220};
    // Behind the eye, ViewBoundsVisible refuses the bounds, yet the active box still contains
    // them, so things there keep running.
    EXPECT_EQ(ViewBoundsVisible(a, behind), 0);
    const float ahead[6] = {-10, -10, -220, 10, 10, -200};
    EXPECT_EQ(ViewBoundsVisible(a, ahead), 1);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_LE(g_Views.activeBox[i], behind[i]);
        EXPECT_GE(g_Views.activeBox[3 + i], behind[3 + i]);
    }
    EXPECT_LT(a->box2d[1], -900.0f) << "the 2-D box spans x and z";

    // The mask follows the eye region.
    EXPECT_EQ(a->mask, 0xFFFFFFFFu);
    // Without a region the mask is all ones. Once the eye has a region, the next layout copies
    // that region's visibility mask.
    CollisionRegion region{};
    region.visibilityMask = 0x24;
    a->region = &region;
    ViewsLayout(&g_Views);
    EXPECT_EQ(a->mask, 0x24u);
}

// A view sees what lies ahead of it and not what lies behind it whichever way it faces: its
// volume turns with the camera instead of shrinking or mirroring as the yaw leaves 0.
TEST_F(ViewsTest, TheVolumeTurnsWithTheCamera)
{
    // The eye is at height 80, so a box at height 80 sits at eye level and one at 700 sits far
    // above the top edge.
    UseViews(1);
    ViewRecord* v = ViewAtSlot(0);
    float facingMinusZ = 0.0f;   // the far edge's width of the first, unturned view
    for (const float yaw : {0.0f, 0.5f * MATH_PI, MATH_PI, -0.5f * MATH_PI, 2.5f}) {
        SCOPED_TRACE(yaw);
        ViewSetCamera(v, {.showsBody = 1, .yaw = yaw, .eye = {100, 80, -50}, .zoomedFieldOfView = 47.5f});
        ViewsLayout(&g_Views);
        // The forward vector is (-sin yaw, -cos yaw): yaw 0 faces -z and a quarter turn faces -x.
        const float forward[2] = {-std::sin(yaw), -std::cos(yaw)};
        auto boxAt = [&](float distance, float height, float* box) {
            const float x = 100 + forward[0] * distance;
            const float z = -50 + forward[1] * distance;
            const float at[6] = {x - 10, height - 10, z - 10, x + 10, height + 10, z + 10};
            std::copy(at, at + 6, box);
        };
        float box[6];
        boxAt(300, 80, box);
        EXPECT_EQ(ViewBoundsVisible(v, box), 1) << "ahead at eye height";
        boxAt(-300, 80, box);
        EXPECT_EQ(ViewBoundsVisible(v, box), 0) << "behind";
        boxAt(300, 700, box);
        EXPECT_EQ(ViewBoundsVisible(v, box), 0) << "far above the top edge";
        // The far corners lie ahead, 1024 along the view's axis.
        float mid[3] = {0, 0, 0};
        // Corners 1 to 4 are the far ones; their mean lies on the view axis at farPlane from the
        // eye.
        for (int32_t c = 1; c <= 4; ++c)
            for (int32_t i = 0; i < 3; ++i) mid[i] += 0.25f * v->corners[c][i];
        EXPECT_NEAR(mid[0], 100 + forward[0] * v->farPlane, 1.0f);
        EXPECT_NEAR(mid[2], -50 + forward[1] * v->farPlane, 1.0f);
        // Its left and right stay as wide as the unturned view's.
        const float width = std::hypot(v->corners[1][0] - v->corners[2][0], v->corners[1][2] - v->corners[2][2]);
        // The loop lists yaw 0 first, so every later yaw is compared with the unturned width.
        if (yaw == 0.0f) facingMinusZ = width;
        EXPECT_GT(width, 100.0f);
        EXPECT_NEAR(width, facingMinusZ, 1.0f);
    }
}

// ---- Messages ---------------------------------------------------------------------------------
TEST_F(ViewsTest, LinesTakeSlotsAndTheKeyReplaces)
{
    ViewRecord* v = p().view;
    // The blank line between "one" and "two" adds no line; the call returns the last line made, in
    // pop-up mode 2 with a hold of 15.
    MessageLine* last = ViewShowMessage(&g_Views, v, "one\n\ntwo\nthree");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(LineTexts(v), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_STREQ(last->text, "three");
    EXPECT_EQ(last->mode, 2);
    EXPECT_FLOAT_EQ(last->holdTime, 15.0f);

    // A second keyed message with the same key 7 takes over the first's line, so "first" never
    // shows and only "second" stays.
    ViewShowMessageKeyed(&g_Views, v, "first", 7, 4.0f);
    ViewShowMessageKeyed(&g_Views, v, "second", 7, 4.0f);
    EXPECT_EQ(LineTexts(v), (std::vector<std::string>{"one", "two", "three", "second"}));

    char buffer[80] = "a caller's text";
    // The timed call copies the text, so changing the caller's buffer afterwards leaves the shown
    // line unchanged.
    ViewShowMessageTimed(&g_Views, v, buffer, 2.0f);
    std::strcpy(buffer, "overwritten");
    EXPECT_EQ(LineTexts(v).back(), "a caller's text");

    // Five lines are already shown, so 11 of these fit before the MESSAGE_LINES cap and the rest
    // are refused.
    for (int32_t i = 0; i < 20; ++i) ViewShowMessage(&g_Views, v, "more");
    EXPECT_EQ(LineCount(v), MESSAGE_LINES) << "the 17th and later are dropped";
    EXPECT_EQ(ViewShowMessage(&g_Views, v, "full"), nullptr);
    EXPECT_EQ(ViewShowMessage(&g_Views, nullptr, "none"), nullptr);

    const std::string longText(100, 'x');
    // Clearing returns every line's text to the free pool.
    ViewsClearMessages(&g_Views);
    EXPECT_EQ(g_Views.freeTexts.count, MESSAGE_LINES);
    // A 100-character text is cut to its first 63 characters.
    ViewShowMessage(&g_Views, v, longText.c_str());
    EXPECT_EQ(LineTexts(v).back(), std::string(63, 'x'));
}

TEST_F(ViewsTest, ANoticePopsUpHoldsAndShrinks)
{
    ViewRecord* v = p().view;
    MessageLine* line = ViewShowMessage(&g_Views, v, "door open.");
    int32_t frames = 0;
    // Alpha rises 31 a frame in mode 2: 8 * 31 = 248 is still short of 255, so the ninth frame
    // ends the pop-up.
    while (line->mode == 2 && frames < 50) {
        ViewDrawMessages(&g_Views, v);
        ++frames;
    }
    EXPECT_EQ(frames, 9) << "alpha +31 a frame";
    EXPECT_FLOAT_EQ(line->scale, 1.0f);
    frames = 0;
    while (line->mode == 3 && frames < 50) {
        ViewDrawMessages(&g_Views, v);
        ++frames;
    }
    // The hold is 15 ticks; the line leaves once the remaining time goes below 0, on the 16th
    // frame, with alpha down to 128.
    EXPECT_EQ(frames, 16) << "15 ticks held, leaving below 0";
    EXPECT_EQ(line->alpha, 128);
    frames = 0;
    while (line->mode == 4 && frames < 50) {
        ViewDrawMessages(&g_Views, v);
        ++frames;
    }
    EXPECT_EQ(frames, 11);
    // One more draw after the shrink ends removes the line and frees its text.
    ViewDrawMessages(&g_Views, v);
    EXPECT_EQ(LineCount(v), 0) << "a finished line returns to the pool";
    EXPECT_EQ(g_Views.freeTexts.count, MESSAGE_LINES);
}

TEST_F(ViewsTest, SubtitlesWaitForTheFadeOut)
{
    ViewRecord* v = p().view;
    // With a cut-scene playing, lines go through the subtitle draw, which lets only one line show
    // at a time.
    CinemaTestPlay(1);
    ViewShowMessage(&g_Views, v, "first");
    auto* first = static_cast<MessageLine*>(v->messages.head);
    for (int32_t i = 0; i < 20; ++i) ViewDrawSubtitles(&g_Views, v);
    EXPECT_EQ(first->mode, 3);
    EXPECT_EQ(first->alpha, 255);

    // A new subtitle sends the shown one to fade-out (mode 4) and waits in mode 1 at alpha 0.
    MessageLine* second = ViewShowMessage(&g_Views, v, "second");
    EXPECT_EQ(first->mode, 4);
    EXPECT_EQ(second->mode, 1);
    int32_t frames = 0;
    while (second->mode == 1 && frames < 50) {
        ViewDrawSubtitles(&g_Views, v);
        EXPECT_EQ(second->alpha, 0);
        ++frames;
    }
    // The fade-out lasts one second of 15 ticks; the wait ends when the fade passes 1, on the 16th
    // frame, and the old line is gone.
    EXPECT_EQ(frames, 16) << "one second of fade-out, until the fade passes 1";
    EXPECT_EQ(LineTexts(v), (std::vector<std::string>{"second"}));
    ViewDrawSubtitles(&g_Views, v);
    ViewDrawSubtitles(&g_Views, v);
    EXPECT_GT(second->alpha, 0) << "then it fades in";

    // The fade marker with no cut-scene text fades the shown line out and adds nothing.
    for (int32_t i = 0; i < 20; ++i) ViewDrawSubtitles(&g_Views, v);
    // The fade-marker row's text returns nullptr, adds no line and starts the fade-out of the line
    // shown.
    EXPECT_EQ(ViewShowMessage(&g_Views, v, TextLevelTexts()[LEVEL_TEXT_FADE_MARKER].text), nullptr);
    EXPECT_EQ(second->mode, 4);
    for (int32_t i = 0; i < 20; ++i) ViewDrawSubtitles(&g_Views, v);
    EXPECT_EQ(LineCount(v), 0);
}

TEST_F(ViewsTest, JoinAndLeaveCyclesKeepThePool)
{
    UseViews(2);
    ViewRecord* stays = ViewAtSlot(0);
    ViewRecord* leaves = ViewAtSlot(1);
    // Each cycle shows two lines on the leaving view and frees it. Afterward every text is back in
    // the pool, the other view is untouched and two views are still in use.
    for (int32_t i = 0; i < 100; ++i) {
        ViewShowMessage(&g_Views, leaves, "joined\nand left");
        ViewFree(&g_Views, leaves);
        leaves = ViewAlloc(&g_Views);
        ASSERT_NE(leaves, nullptr);
    }
    EXPECT_EQ(g_Views.freeTexts.count, MESSAGE_LINES);
    EXPECT_EQ(LineCount(stays), 0);
    EXPECT_EQ(g_Views.usedViews.count, 2);
}

TEST(LevelTexts, RowsAndSpeech)
{
    const LevelTextEntry* rows = TextLevelTexts();
    int32_t n = 0;
    while (rows[n].text != nullptr) ++n;
    // The row table ends at the first null text; LEVEL_TEXT_ROWS counts the rows before it.
    EXPECT_EQ(n, LEVEL_TEXT_ROWS);
    std::vector<int32_t> spoken;
    for (int32_t i = 0; i < n; ++i)
        if (rows[i].speech != 0) spoken.push_back(i);
    // These rows carry a speech number; every other row's is 0.
    EXPECT_EQ(spoken, (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8, 17, 68, 71, 73, 76, 82, 84, 85}));
    EXPECT_STREQ(rows[LEVEL_TEXT_FADE_MARKER].text, "<use this to fade out cinema text>");
    EXPECT_STREQ(rows[88].text, "asssembly plant computer");
    EXPECT_EQ(rows[82].speech, 372);
}

// The look-down key adds a negative step to the pad's look delta; the player's pitch drops by it,
// and the camera built from that pitch turns toward the floor: a floor point ahead of the eye
// comes up toward the middle of the view, where at a level pitch it sat low in it.
TEST_F(ViewsTest, ALookDownInputLowersThePitchAndTurnsTheCameraTowardTheFloor)
{
    UseViews(1);
    ViewRecord* v = ViewAtSlot(0);
    PadRecord* pad = &g_Pads[0];
    // The pad record is shared, so it is copied here and written back after the checks.
    const PadRecord savedPad = *pad;
    p().input.pad = pad;
    p().lookPitch = 0.0f;
    PadExtAddLook(-0.15f, 0, 1);   // the look-down step of one 100-ms poll
    // The limits of ±1.5708 are ±π/2, so the pitch can turn at most a quarter up or down.
    PlayerLookControl(&p(), -1.5708f, 1.5708f);
    const float pitch = p().lookPitch;
    EXPECT_LT(pitch, 0.0f) << "looking down lowers the pitch";
    // PlayerLookControl zeroes the pad's look delta once it has applied it.
    EXPECT_EQ(pad->ext.lookDelta, 0.0f) << "the delta is consumed";

    // The floor point 300 ahead of an eye 83 over the floor, in camera space (y up, z ahead).
    auto floorAhead = [&](float viewPitch) {
        // Each call builds a fresh camera at yaw 0 from the given pitch alone, with the eye 82.944
        // above the floor.
        ViewSetCamera(v, {.pitch = viewPitch, .eye = {0, 82.944f, 0}, .zoomedFieldOfView = 47.5f});
        ViewComputeCamera(&g_Views, v);
        const float point[3] = {0.0f, 0.0f, -300.0f};   // yaw 0 faces -z
        float c[3];
        MatTransformPoint(v->cameraCopy, point, c);
        // The height over depth in camera space puts the point above or below the view's middle.
        return c[1] / c[2];   // below the middle when negative
    };
    const float level = floorAhead(0.0f);
    // Four times the pitch is used, so the turn toward the floor is large enough for the
    // comparison to show.
    const float down = floorAhead(pitch * 4.0f);
    EXPECT_LT(level, 0.0f) << "at a level pitch the floor lies below the middle";
    EXPECT_GT(down, level) << "looking down brings the floor up the view";
    *pad = savedPad;
}

// Particles held by a player's view sit in the eye's frame: the view's camera matrix carries the
// point, not the body's; a view turned by 90 degrees turns the point about the eye by as much.
TEST_F(ViewsTest, PlayerViewTransformPointFollowsTheViewsCamera)
{
    // With the view held by the player, PlayerViewTransformPoint should carry points by the view's
    // camera rather than the body's matrix.
    UseViews(1);
    ViewRecord* v = ViewAtSlot(0);
    p().view = v;
    MatIdentity(p().body.matrix);   // the body stands at the origin, unturned
    const float eye[3] = {100, 50, 200};
    // The point lies 100 ahead along -z in the eye's frame, with no side or height offset.
    const float local[3] = {0.0f, 0.0f, -100.0f};
    float at[2][3];
    const float yaws[2] = {0.0f, MATH_PI / 2.0f};
    for (int32_t k = 0; k < 2; ++k) {
        ViewSetCamera(v, {.showsBody = 1, .yaw = yaws[k], .eye = {eye[0], eye[1], eye[2]}, .zoomedFieldOfView = 47.5f});
        // Frame ticks are 0 during the compute, so no tick-driven step enters the camera built
        // from the set yaw and eye.
        g_FrameTicks = 0.0f;
        ViewComputeCamera(&g_Views, v);
        PlayerViewTransformPoint(&p(), local, at[k]);
        const float d[3] = {at[k][0] - eye[0], at[k][1] - eye[1], at[k][2] - eye[2]};
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 100.0f, 1e-2f) << "about the eye";
        EXPECT_NEAR(d[1], 0.0f, 1e-2f) << "no pitch: the point stays at the eye's height";
    }
    // The two offsets from the eye are compared in x and z: a quarter turn makes them
    // perpendicular, so their dot product is near 0.
    const float dot = (at[0][0] - eye[0]) * (at[1][0] - eye[0]) + (at[0][2] - eye[2]) * (at[1][2] - eye[2]);
    EXPECT_NEAR(dot, 0.0f, 1.0f) << "turned a quarter about the eye";
    p().view = nullptr;
    float body[3];
    // With no view, the identity body matrix leaves the point unchanged, so z stays at -100.
    PlayerViewTransformPoint(&p(), local, body);
    EXPECT_FLOAT_EQ(body[2], -100.0f) << "without a view the body's matrix carries it";
    // Puts back the one tick per frame that the fixture set up.
    g_FrameTicks = 1.0f;
}
