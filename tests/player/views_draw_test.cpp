// views_draw_test.cpp -- the views' drawing as the recording driver walks it: every view's
// projection, viewport, scissor and fog, the flash and tint fills and the message lines, then
// the built-in view's full-screen viewport last.
#include "render/dlist_fixture.h"

#include <algorithm>

#include "base/addr32.h"
#include "base/math.h"
#include "drivers/dlformat.h"
#include "game/gamestate.h"
#include "render/effects.h"
#include "render/lights.h"
#include "player/views.h"
#include "world/world.h"

class ViewsDrawTest : public DlistTest {
protected:
    void SetUp() override
    {
        DlistTest::SetUp();
        g_FrameTicks = 1.0f;
        g_GameState.settings.viewOption = 1;
        ViewsReset(&g_Views);
        InitRenderEffects(&g_RenderEffects);   // as a level load leaves it: no trails, no decals
        InitLightPool(&g_LightPool);
    }
    void TearDown() override
    {
        ViewsReset(&g_Views);
        g_GameState.settings.viewOption = 0;
        DlistTest::TearDown();
    }
};

TEST_F(ViewsDrawTest, TwoViewsAndTheBuiltInViewWalkClean)
{
    ViewsInit(&g_Views, 2);
    ViewRecord* left = ViewAlloc(&g_Views);
    ViewRecord* right = ViewAlloc(&g_Views);
    ASSERT_NE(right, nullptr);
    ViewStartFlash(left, 128, 50, 50, 75, 0, 0, 2);
    ViewSetFlashMode(right, 200, 10);
    ViewShowMessage(&g_Views, left, "door open.");
    ViewShowMessage(&g_Views, &g_Views.builtIn, "Texture Memory Reset");
    for (int32_t i = 0; i < 30; ++i) ViewsLayout(&g_Views);
    ViewsDraw(&g_Views, &g_WorldState);

    const std::vector<DisplayListCommand> list = Written();
    std::vector<uint32_t> viewports;
    for (const DisplayListCommand& c : list)
        if (c.w0 == 0x00108003) viewports.push_back(c.w1);
    ASSERT_EQ(viewports.size(), 3u) << "each view, then the built-in view";
    EXPECT_EQ(viewports[0], Addr32(&left->viewports[g_FrameParity & 1]));
    EXPECT_EQ(viewports[1], Addr32(&right->viewports[g_FrameParity & 1]));
    EXPECT_EQ(viewports[2], Addr32(&g_Views.builtIn.viewports[g_FrameParity & 1]));
    EXPECT_EQ(g_Views.builtIn.viewports[g_FrameParity & 1].scale[0], 640);
    EXPECT_EQ(CountOpcode(list, 0xF6), 2) << "the flash and the tint fill their views";
    RecordAddArena(&g_Views, sizeof g_Views);
    ExpectWalksClean();
}

// Each view of a four-way split screen runs every world pass itself: the statics (clip ratio 2),
// the actors (5), the sorted objects and particles (1), its point lights, the decals and the
// trails; the weapon pass waits while a menu page is open.
TEST_F(ViewsDrawTest, EverySplitScreenViewDrawsTheStaticsDecalsTrailsAndItsLights)
{
    static const uint8_t lightRow[16] = {255, 200, 100, 0, 0, 1, 0, 0};
    LightRecord* light = AllocLight(&g_LightPool, lightRow);
    ASSERT_NE(light, nullptr);
    light->active = 1;
    ASSERT_NE(AddDecal(&g_RenderEffects, 0, 0, 0, 0, 1, 0, 1, nullptr), nullptr);
    const float levelBox[6] = {-100, -100, -100, 100, 100, 100};   // the decal lies inside the level
    std::copy(levelBox, levelBox + 6, g_LevelBoundingBox);
    g_GameState.settings.splitScreen = 1;
    ViewsInit(&g_Views, 4);
    for (int32_t i = 0; i < 4; ++i) ASSERT_NE(ViewAlloc(&g_Views), nullptr);
    for (int32_t i = 0; i < 30; ++i) ViewsLayout(&g_Views);
    ViewsDraw(&g_Views, &g_WorldState);
    g_GameState.settings.splitScreen = 0;

    const std::vector<DisplayListCommand> list = Written();
    auto count = [&](uint32_t w0, uint32_t w1) {
        int32_t n = 0;
        for (const DisplayListCommand& c : list) n += c.w0 == w0 && c.w1 == w1;
        return n;
    };
    EXPECT_EQ(count(0x040004BC, 2), 4) << "the statics pass of each view";
    EXPECT_EQ(count(0x040004BC, 5), 4) << "the actors pass of each view";
    EXPECT_EQ(count(0xB7, GEOMETRY_DYNAMIC_LIGHTS), 4) << "each view's point lights on";
    EXPECT_EQ(count(DL_CALL, Addr32(DecalSetupList())), 4) << "each view's decals";
    EXPECT_EQ(count(0xB6, 0x76000), 4) << "each view's trails set-up";
    FreeLight(&g_LightPool, light);
    InitRenderEffects(&g_RenderEffects);
    std::fill(g_LevelBoundingBox, g_LevelBoundingBox + 6, 0.0f);
}

// The warp's fade (kind 2) fills the screen blue: the colour word holds red in its low byte,
// then green, blue, and the alpha on top.
TEST_F(ViewsDrawTest, TheWarpFadeFillsTheScreenBlue)
{
    WorldState w{};
    w.transitionState = 1;
    w.transitionKind = 2;
    w.transitionFadeTime = g_FadeTable[2].time;
    WorldDrawFade(&w);
    const std::vector<DisplayListCommand> list = Written();
    uint32_t colour = 0;
    for (const DisplayListCommand& c : list)
        if ((c.w0 & 0xFF) == 0xFA) colour = c.w1;
    EXPECT_EQ(colour, 0xFFFF0000u) << std::hex << colour;
    EXPECT_EQ(CountOpcode(list, 0xF6), 1) << "one full-screen fill";
}

// The pen-and-ink cheat (0x200) ends the view's world with a white fill of the view in the
// cheat's render mode (preset 18, the program's ink mode), not an opaque one; without the cheat
// no such fill is drawn.
TEST_F(ViewsDrawTest, PenAndInkFillsTheViewInTheInkRenderMode)
{
    ViewsInit(&g_Views, 1);
    ViewRecord* v = ViewAlloc(&g_Views);
    ASSERT_NE(v, nullptr);
    for (int32_t i = 0; i < 30; ++i) ViewsLayout(&g_Views);
    for (const uint32_t cheats : {0x200u, 0u}) {
        DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
        ForgetRenderState();
        g_GameState.settings.activeCheats = cheats;
        ViewDrawWorld(&g_Views, v, &g_WorldState);
        g_GameState.settings.activeCheats = 0;
        const std::vector<DisplayListCommand> list = Written();
        uint32_t mode = 0, colour = 0;
        int32_t fills = 0;
        for (const DisplayListCommand& c : list) {
            if (c.w0 == DL_W0_RENDER_MODE) mode = c.w1;
            if ((c.w0 & 0xFF) == 0xFA) colour = c.w1;
            if ((c.w0 & 0xFF) == 0xF6) {
                ++fills;
                EXPECT_EQ(mode, RenderModeValue(18)) << std::hex << mode;
                EXPECT_TRUE(DlRenderModeInk(mode));
                EXPECT_EQ(colour, 0xFFFFFFFFu) << std::hex << colour;
            }
        }
        EXPECT_EQ(fills, cheats != 0 ? 1 : 0) << cheats;
    }
}
