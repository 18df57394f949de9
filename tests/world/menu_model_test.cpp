// menu_model_test.cpp -- a menu page's model item drawn through the actor runtime on the sample
// hub: the character page shows the chosen character's model (type 1120) turning on the right
// of the names; the software driver's picture of the page has it where the page without the
// model has none.
#include <cstring>
#include <vector>

#include "base/framestate.h"
#include "datagen/sample.h"
#include "drivers/record/record.h"
#include "drivers/soft/softdriver.h"
#include "drivers/soft/softraster.h"
#include "level_fixture.h"
#include "list_picture.h"
#include "menus/flowpages.h"
#include "menus/menus.h"
#include "render/displaylist.h"

namespace {

constexpr int32_t CHARACTER_MODEL_ITEM = 12;
constexpr uint32_t OVERLAY_OPCODE = 174;

class MenuModelTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        ViewsReset(&g_Views);
        g_GameState.paused = 0;
        g_GameState.currentMode = MODE_GAMEPLAY;
        g_GameState.settings.difficulty = 16;
        g_FrameTicks = 1.0f;
        g_ScreenWidth = 320;
        g_ScreenHeight = 240;
        MenuListInit(&g_MenuPages);
    }

    void TearDown() override
    {
        MenuCloseAll(&g_MenuPages);
        g_Views = ViewManager{};
        g_GameState.currentMode = 0;
        LevelTest::TearDown();
    }

    // The global pages drawn over the built-in view into a list of their own.
    std::vector<DisplayListCommand> DrawPages()
    {
        std::vector<DisplayListCommand> list(20000);
        DisplayListOpen(list.data(), static_cast<int32_t>(list.size()));
        ResetRenderState();
        ViewsLayout(&g_Views);
        MenuDrawAll(&g_MenuPages);
        list.resize(static_cast<size_t>(DisplayListPosition() - list.data()));
        DisplayListClose();
        list.push_back(DisplayListCommand{DL_END, 0});
        return list;
    }

    // The list walked clean by the recording driver, then drawn by the software driver.
    std::vector<uint32_t> Picture(std::vector<DisplayListCommand>& list)
    {
        return CheckedListPicture(list);
    }
};

int32_t CountOpcode(const std::vector<DisplayListCommand>& list, uint32_t opcode, uint32_t w1)
{
    int32_t n = 0;
    for (const DisplayListCommand& c : list) n += (c.w0 & 0xFF) == opcode && c.w1 == w1;
    return n;
}

} // namespace

TEST_F(MenuModelTest, TheCharacterPageDrawsTheCharactersModelRightOfTheNames)
{
    UseImage(datagen::BuildSampleDataImage());
    ViewsInit(&g_Views, 1);
    ASSERT_NE(PlayersFirst(&g_Players), nullptr);
    PlayersFirst(&g_Players)->view = ViewAlloc(&g_Views);
    LoadGameData(&g_WorldState, nullptr);
    ASSERT_EQ(g_WorldState.stage, STAGE_RUNNING);
    for (int32_t i = 0; i < 3; ++i) {
        ViewsLayout(&g_Views);
        WorldTick(&g_WorldState);
    }

    MenuPage* page = MenuOpen(&g_MenuPages, &g_CharacterPage, 0, &g_Pads[0], 0);
    ASSERT_NE(page, nullptr);
    for (int32_t i = 0; i < 6; ++i) MenuUpdateAll(&g_MenuPages);
    MenuItem* model = &page->items[CHARACTER_MODEL_ITEM];
    ASSERT_NE(model->flags & MENU_VISIBLE, 0u) << "shown once the page has grown";

    std::vector<DisplayListCommand> with = DrawPages();
    ASSERT_NE(model->flags & MENU_MODEL_STARTED, 0u) << "the model's actor was started";
    const auto* actor = reinterpret_cast<const ActorRecord*>(model->model->actor);
    EXPECT_EQ(actor->typeId, 1120) << "character 0's menu model";
    EXPECT_NE(actor->flags & ACTOR_MODEL_LOADED, 0u);
    EXPECT_GE(CountOpcode(with, OVERLAY_OPCODE, 1), 1) << "the part is drawn inside the overlay brackets";
    EXPECT_EQ(CountOpcode(with, OVERLAY_OPCODE, 1), CountOpcode(with, OVERLAY_OPCODE, 0));
    const float yaw = actor->yaw;
    model->flags &= ~MENU_VISIBLE;
    std::vector<DisplayListCommand> without = DrawPages();
    model->flags |= MENU_VISIBLE;
    EXPECT_EQ(CountOpcode(without, OVERLAY_OPCODE, 1), 0);

    const std::vector<uint32_t> a = Picture(with);
    const std::vector<uint32_t> b = Picture(without);
    int32_t left = 0, right = 0, blue = 0;
    for (int32_t y = 0; y < SOFT_HEIGHT; ++y) {
        for (int32_t x = 0; x < SOFT_WIDTH; ++x) {
            const size_t at = static_cast<size_t>(y * SOFT_WIDTH + x);
            if ((a[at] & 0xFFFFFF) == (b[at] & 0xFFFFFF)) continue;
            (x < SOFT_WIDTH / 2 ? left : right) += 1;
            const uint32_t r = a[at] & 0xFF, bl = a[at] >> 16 & 0xFF;
            blue += bl > r + 60 ? 1 : 0;
        }
    }
    EXPECT_GT(right, 2000) << "the model covers pixels right of the screen's middle";
    EXPECT_EQ(left, 0) << "and none on the names' side";
    EXPECT_GT(blue, 1000) << "character 0's figure wears blue";

    // It turns from frame to frame (0.087 radians a tick).
    DrawPages();
    EXPECT_NEAR(actor->yaw - yaw, 0.087f, 1e-4f);
}
