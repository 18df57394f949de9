// views_draw_test.cpp -- the views' drawing as the recording driver walks it: every view's
// projection, viewport, scissor and fog, the flash and tint fills and the message lines, then
// the built-in view's full-screen viewport last.
#include "render/dlist_fixture.h"

#include "base/math.h"
#include "player/player.h"
#include "world/world.h"

class ViewsDrawTest : public DlistTest {
protected:
    void SetUp() override
    {
        DlistTest::SetUp();
        g_FrameTicks = 1.0f;
        g_GameState.settings.viewOption = 1;
        ViewsReset(&g_Views);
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
