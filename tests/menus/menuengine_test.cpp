// menuengine_test.cpp -- the menu engine on small page definitions of the test: selection moves,
// states, go back, layout, highlight and a full cache.
#include "menu_fixture.h"
#include "menus/menus.h"

#include "base/console.h"

#include <vector>

namespace {

// Counts calls to CountSelect; a test that checks it sets it to zero first, since the count
// carries over between tests.
int32_t g_Selects = 0;
// Counts calls to CountClose, the close routine of PLAIN_PAGE and WRAP_PAGE; reset before the test
// that checks it.
int32_t g_Closes = 0;
// Each box handed to RecordBox, in draw order; the draw tests clear it before one page draw and
// index it by item, so entry i is item i's box.
std::vector<MenuItemBox> g_Boxes;

// Only counts and returns 0. A non-null select routine is what makes an item selectable in these
// tests, and items built with nullptr are the ones selection skips.
int32_t CountSelect(MenuItem*, MenuPage*, MenuPageList*)
{
    g_Selects += 1;
    return 0;
}
void CountClose(MenuPage*, MenuPageList*) { g_Closes += 1; }
// Draw routine of every item built by Item, so a page draw leaves one recorded box per drawn item.
void RecordBox(MenuItem*, MenuItemBox* box, MenuPage*) { g_Boxes.push_back(*box); }

// Builds a text item definition with RecordBox as its draw routine and the given flags, select
// routine, position and text; "item" is 4 characters, which the layout test's width of 4 * 9 * 320
// / 284 relies on.
constexpr MenuItemDef Item(uint32_t flags, MenuItemSelect select, int16_t x = 0, int16_t y = 0,
                           const char* text = "item")
{
    return MenuItemDef{MENU_ITEM_TEXT, flags, x, y, {0, 0, -1, 1}, text, RecordBox, nullptr, select, 0};
}

// 0 selectable, 1 no select, 2 selectable (hidden by the open routine), 3 selectable (disabled by
// it), 4 selectable, 5 no select.
void HideAndDisable(MenuPage* page, MenuPageList*)
{
    // Both items keep their select routines, so only these cleared flags make the selection skip
    // them.
    page->items[2].flags &= ~MENU_VISIBLE;
    page->items[3].flags &= ~MENU_ENABLED;
}
const MenuItemDef WRAP_ITEMS[] = {Item(0, CountSelect), Item(0, nullptr),     Item(0, CountSelect),
                                  Item(0, CountSelect), Item(0, CountSelect), Item(0, nullptr)};
// HideAndDisable runs at open, so items 2 and 3 are already unselectable by the time the page is
// active.
const MenuPageDef WRAP_PAGE = {WRAP_ITEMS, 6, HideAndDisable, CountClose, MenuDrawPage, nullptr, 0, 0, 0, nullptr};

const MenuItemDef PLAIN_ITEMS[] = {Item(0, nullptr), Item(0, nullptr)};
// Neither item has a select routine, so a confirm on this page closes it rather than selecting.
const MenuPageDef PLAIN_PAGE = {PLAIN_ITEMS, 2, nullptr, CountClose, MenuDrawPage, nullptr, 0, 0, 0, nullptr};

TEST_F(MenuTest, SelectionWrapsPastItemsThatCannotBeSelectedAndSetsReturnSteps)
{
    MenuPage* page = OpenActive(&WRAP_PAGE);
    ASSERT_NE(page, nullptr);
    // Item 0 is the first selectable item, so the page opens with it selected.
    EXPECT_EQ(page->selected, 0);
    // Up from 0 wraps to the end: 5 has no select routine, so the move stops at 4.
    Update(BTN_UP);
    EXPECT_EQ(page->selected, 4) << "up from the first selectable item: past 5 (no select) to the last";
    Update(BTN_DOWN);
    EXPECT_EQ(page->selected, 0) << "down wraps past 5 to 0";
    Update(BTN_DOWN);
    EXPECT_EQ(page->selected, 4) << "down skips 1 (no select), 2 (hidden), 3 (disabled)";

    // An item flagged to lead back, reached moving down two places, gets up step old - new.
    static const MenuItemDef RETURN_ITEMS[] = {Item(0, CountSelect), Item(0, nullptr),
                                               Item(MENU_RETURN_UP, CountSelect)};
    // Item 1 has no select routine, so a down move from 0 lands on 2, two places on.
    static const MenuPageDef RETURN_PAGE = {RETURN_ITEMS, 3, nullptr, nullptr, MenuDrawPage, nullptr, 0, 0, 0, nullptr};
    MenuPage* second = OpenActive(&RETURN_PAGE);
    Update(BTN_DOWN);
    EXPECT_EQ(second->selected, 2);
    // Worked: old 0 minus new 2 gives -2.
    EXPECT_EQ(second->items[2].steps[MENU_UP], -2);

    // Nothing selectable: the selection stays where it was.
    static const MenuPageDef NONE_PAGE = {PLAIN_ITEMS, 2, nullptr, nullptr, MenuDrawPage, nullptr, 1, 0, 0, nullptr};
    // Opened without stepping and moved by a direct call, so no pad press or update is involved.
    MenuPage* none = MenuOpen(&list, &NONE_PAGE, 0, &pad, 0);
    MenuMoveSelection(none, MENU_DOWN);
    EXPECT_EQ(none->selected, 1);
}

TEST_F(MenuTest, StatesStepWithTheTicksAndAConfirmWithoutSelectClosesThePage)
{
    g_Closes = 0;
    // Set to a nonzero value so the test can see MenuOpen clear it.
    pad.latchedDouble = 0x8000;
    MenuPage* page = MenuOpen(&list, &PLAIN_PAGE, 0, &pad, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(pad.latchedDouble, 0u) << "the pad's masks clear at build";
    EXPECT_EQ(page->state, MENU_FADE_IN);
    // At one tick per frame, one update takes the fade-in to the grow; three more finish the grow
    // with grow at exactly 1.
    Update();
    EXPECT_EQ(page->state, MENU_GROW);
    Update();
    Update();
    EXPECT_EQ(page->state, MENU_GROW);
    Update();
    EXPECT_EQ(page->state, MENU_ACTIVE);
    EXPECT_FLOAT_EQ(page->grow, 1.0f);

    // Press and MenuUpdateAll are used here rather than Update, which would release the button
    // after the frame.
    Press(BTN_A);
    MenuUpdateAll(&list);
    EXPECT_EQ(page->state, MENU_SHRINK);
    Press(BTN_A);   // still down when the page closes
    // Three frames of shrink reach the fade-out, and a page fading out is no longer counted as
    // open.
    for (int32_t i = 0; i < 3; ++i) MenuUpdateAll(&list);
    EXPECT_EQ(page->state, MENU_FADE_OUT);
    EXPECT_EQ(MenuCountOpen(&list), 0);
    // One more frame frees the page; its close routine has by then run exactly once.
    MenuUpdateAll(&list);
    EXPECT_EQ(list.header.count, 0) << "freed";
    EXPECT_EQ(g_Closes, 1);
    // The button was pressed again before these frames, so a zero mask shows the closing page
    // cleared it.
    EXPECT_EQ(pad.latchedPressed, 0u) << "the press does not reach the page below";
    EXPECT_EQ(CountReports("unreferenced"), 0);
    ExpectSound();
}

TEST_F(MenuTest, LongFramesNeverTakeFadeOrGrowPastOne)
{
    // 1.25 ticks per frame overshoots a step that ends at 1; the loop checks fade and grow never
    // go past it.
    g_FrameTicks = 1.25f;
    MenuPage* page = MenuOpen(&list, &PLAIN_PAGE, 0, &pad, 0);
    for (int32_t i = 0; i < 6; ++i) {
        Update();
        EXPECT_LE(page->fade, 1.0f);
        EXPECT_LE(page->grow, 1.0f);
    }
    EXPECT_EQ(page->state, MENU_ACTIVE);
    // The same value as MenuHighlightAlpha(9, 1.0f, 1.0f) in the highlight test, so grow and fade
    // ended at exactly 1 and not above.
    EXPECT_EQ(MenuHighlightAlpha(9, page->grow, page->fade), 150);
}

TEST_F(MenuTest, GoBackReopensTheBackPageUnlessToldNotTo)
{
    static const MenuPageDef FRONT = {PLAIN_ITEMS, 2, nullptr, nullptr, MenuDrawPage, nullptr, 0, 0, 0, nullptr};
    MenuPage* front = OpenActive(&FRONT, 7);
    // Opened as a sub-page of front, which is what makes a back request reopen front.
    MenuPage* sub = MenuOpenSubPage(&list, front, &PLAIN_PAGE);
    ASSERT_NE(sub, nullptr);
    // Set on the sub-page only; the reopened front page is expected to carry it.
    sub->extra = 9;
    // Five frames cover the one fade-in frame and the three grow frames seen in the state test.
    for (int32_t i = 0; i < 5; ++i) Update();
    ASSERT_EQ(sub->state, MENU_ACTIVE);

    g_MenuBackRequest = 1;
    Update();
    EXPECT_EQ(sub->state, MENU_SHRINK);
    EXPECT_EQ(g_MenuBackRequest, 0);
    // The reopened page is new, at the head of the list, with front's definition, user value 7 and
    // pad.
    MenuPage* reopened = Head();
    ASSERT_NE(reopened, sub);
    EXPECT_EQ(reopened->def, &FRONT);
    EXPECT_EQ(reopened->userValue, 7);
    EXPECT_EQ(reopened->pad, &pad);
    EXPECT_EQ(reopened->extra, 9);

    // Under NoReopen the page closes alone; a page opened with MenuOpen ignores the request.
    MenuListInit(&list);
    front = OpenActive(&FRONT);
    sub = MenuOpenSubPage(&list, front, &PLAIN_PAGE);
    for (int32_t i = 0; i < 5; ++i) Update();
    const int32_t before = list.header.count;
    g_MenuBackRequest = 1;
    g_MenuBackNoReopen = 1;
    Update();
    EXPECT_EQ(sub->state, MENU_SHRINK);
    // No page was added: the sub-page closes without reopening front.
    EXPECT_EQ(list.header.count, before);
    EXPECT_EQ(g_MenuBackNoReopen, 0);

    MenuListInit(&list);
    MenuPage* plain = OpenActive(&PLAIN_PAGE);
    g_MenuBackRequest = 1;
    Update();
    // A page opened with MenuOpen has no back page, so the request leaves it active.
    EXPECT_EQ(plain->state, MENU_ACTIVE);
    EXPECT_EQ(g_MenuBackRequest, 0) << "both flags clear at the first page";
}

TEST_F(MenuTest, AViewsActivePageWaitsWhileAGlobalPageIsOpen)
{
    g_Selects = 0;
    MenuPage* page = OpenActive(&WRAP_PAGE);
    // A page on the global list with no pad; while it is open, the test's list must not act on
    // presses.
    ASSERT_NE(MenuOpen(&g_MenuPages, &PLAIN_PAGE, 0, nullptr, 0), nullptr);
    Update(BTN_A);
    // The A press reached no select routine: item 0 of WRAP_PAGE has CountSelect.
    EXPECT_EQ(g_Selects, 0);
    EXPECT_EQ(page->state, MENU_ACTIVE);
    // Empties the global list, so the next A selects item 0 and the count becomes 1.
    MenuListInit(&g_MenuPages);
    Update(BTN_A);
    EXPECT_EQ(g_Selects, 1);
}

TEST_F(MenuTest, LayoutInTheVirtualScreen)
{
    // The 320 by 240 screen is the one set by the fixture; positions scale from 284 by 222 units
    // to it.
    const MenuViewRect view{0, 0, 320, 240};
    struct Case {
        const char* name;
        MenuItemDef def;
        MenuItemBox before;
        int32_t left, top, height;
    };
    // Worked: 142 * 320 / 284 = 160 and 111 * 240 / 222 = 120; a title gets height 240 * 24 / 222
    // = 25; after a box spanning 20 to 50 across and 30 to 70 down, 50 + 10 * 320 / 284 = 61 and
    // 70 + 5 * 240 / 222 = 75; keeping gives 20 and 30 and ignores the 99s.
    const Case cases[] = {
        {"absolute", Item(MenuStyle(3), nullptr, 142, 111), {}, 160, 120, 8},
        {"title", Item(MENU_TITLE | MenuStyle(3), nullptr, 0, 0), {}, 0, 0, 240 * 24 / 222},
        {"after the previous right and bottom", Item(MENU_X_AFTER | MENU_Y_AFTER | MenuStyle(3), nullptr, 10, 5),
         {0, 0, 0, 1.0f, 1.0f, 20, 50, 30, 70}, 50 + 10 * 320 / 284, 70 + 5 * 240 / 222, 8},
        {"keeping the previous left and top", Item(MENU_KEEP_LEFT | MENU_KEEP_TOP | MenuStyle(3), nullptr, 99, 99),
         {0, 0, 0, 1.0f, 1.0f, 20, 50, 30, 70}, 20, 30, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuItem item{};
        // The item is built by hand from its definition, with visible and enabled added, so
        // MenuItemLayout runs without opening a page.
        item.kind = c.def.kind;
        item.flags = c.def.flags | MENU_VISIBLE | MENU_ENABLED;
        item.x = c.def.x;
        item.y = c.def.y;
        item.data = c.def.data;
        MenuItemBox box = c.before;
        MenuItemLayout(&item, &box, &view);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.bottom - box.top, c.height);
        // Worked: 4 * 9 * 320 / 284 = 11520 / 284, truncated to 40.
        EXPECT_EQ(box.right - box.left, 4 * 9 * 320 / 284) << "medium font: 4 characters of 9 units";
    }
}

// A backdrop picture becomes a dark box of the whole virtual screen in gameplay; the split-screen
// backdrop does so only on a console with no more than its base 4 MB of memory, so with this
// host's 6 MB it keeps its picture (here of no size) in split-screen play too.
TEST_F(MenuTest, BackdropsBecomeDarkBoxesInGameplayAndOnlyWithTheBaseMemoryInSplitScreen)
{
    const MenuViewRect view{0, 0, 320, 240};
    // Both game state fields are changed per case and put back after the loop.
    const int32_t savedMode = g_GameState.currentMode;
    const uint8_t savedSplit = g_GameState.settings.splitScreen;
    struct Case {
        const char* name;
        uint32_t flag;
        int32_t mode;
        uint8_t split;
        int32_t width;
    };
    const Case cases[] = {
        {"backdrop in gameplay", MENU_BACKDROP, MODE_GAMEPLAY, 0, 320},
        {"backdrop outside gameplay", MENU_BACKDROP, 0, 0, 0},
        {"split backdrop in split-screen play with 6 MB", MENU_BACKDROP_SPLIT, 0, 1, 0},
        {"split backdrop alone", MENU_BACKDROP_SPLIT, 0, 0, 0},
    };
    // The split-screen row expects width 0 only because the host has more than 0x400000 bytes of
    // memory.
    ASSERT_GT(GetMemorySize(), 0x400000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GameState.currentMode = c.mode;
        g_GameState.settings.splitScreen = c.split;
        MenuItem item{};
        item.kind = MENU_ITEM_PICTURE;
        item.flags = c.flag | MENU_VISIBLE;
        item.data = reinterpret_cast<void*>(uintptr_t{9999});
        MenuItemBox box{};
        MenuItemLayout(&item, &box, &view);
        EXPECT_EQ(box.right - box.left, c.width);
    }
    g_GameState.currentMode = savedMode;
    g_GameState.settings.splitScreen = savedSplit;
}

TEST_F(MenuTest, PageDrawAlignsItemsAndGivesAFullViewItemTheView)
{
    static const MenuItemDef ITEMS[] = {
        Item(MenuStyle(3), CountSelect, 0, 0, "wide wide wide"),
        Item(MENU_CENTRE | MENU_Y_AFTER | MenuStyle(3), CountSelect, 0, 0, "ab"),
        Item(MENU_ALIGN_LEFT | MENU_Y_AFTER | MenuStyle(3), CountSelect, 50, 0, "ab"),
        Item(MENU_ALIGN_RIGHT | MENU_Y_AFTER | MenuStyle(3), CountSelect, 0, 0, "ab"),
        Item(MENU_FULL_VIEW | MenuStyle(3), nullptr, 0, 0, "ab"),
    };
    static const MenuPageDef PAGE = {ITEMS, 5, nullptr, nullptr, MenuDrawPage, nullptr, 0, 0, 0, nullptr};
    MenuPage* page = OpenActive(&PAGE);
    const MenuViewRect view{10, 20, 200, 100};
    g_Boxes.clear();
    // MenuDrawPage is called directly and is expected to return 1.
    ASSERT_EQ(MenuDrawPage(page, &view), 1);
    ASSERT_EQ(g_Boxes.size(), 5u);
    // Worked: 14 * 9 * 320 / 284 = 141, so with centre 110 the page's left is 110 - 70 = 40 and
    // its right 180.
    const int32_t wide = 14 * 9 * 320 / 284;
    const int32_t cx = 10 + 100;
    const int32_t pageLeft = cx - wide / 2;
    EXPECT_EQ(g_Boxes[0].left, pageLeft);
    const int32_t narrow = g_Boxes[1].right - g_Boxes[1].left;
    EXPECT_EQ(g_Boxes[1].left, cx - narrow / 2);
    // Left aligned to the page's left of 40; the item's x of 50 does not move it.
    EXPECT_EQ(g_Boxes[2].left, pageLeft);
    EXPECT_EQ(g_Boxes[3].right, cx + wide / 2);
    EXPECT_EQ(g_Boxes[3].right - g_Boxes[3].left, narrow);
    // The full-view item's box is the four values of the view as they stand.
    EXPECT_EQ(g_Boxes[4].left, 10);
    EXPECT_EQ(g_Boxes[4].top, 20);
    EXPECT_EQ(g_Boxes[4].right, 200);
    EXPECT_EQ(g_Boxes[4].bottom, 100);
}

TEST_F(MenuTest, HighlightPulsesWithTheFrameAndFadesWithThePage)
{
    // Worked: alpha is 100 at frame 0, 150 at frame 9 and 50 at frame 27; grow 0.5 halves 100 to
    // 50, and grow 3 gives a value over 255 that is clamped to 255.
    EXPECT_EQ(MenuHighlightAlpha(0, 1.0f, 1.0f), 100);
    EXPECT_EQ(MenuHighlightAlpha(9, 1.0f, 1.0f), 150);
    EXPECT_EQ(MenuHighlightAlpha(27, 1.0f, 1.0f), 50);
    EXPECT_EQ(MenuHighlightAlpha(0, 0.5f, 1.0f), 50);
    EXPECT_EQ(MenuHighlightAlpha(9, 3.0f, 1.0f), 255) << "clamped, never wrapped";
}

// The highlight goes behind the selected item when it can be selected and never behind a passive
// one: a page draw makes one fill in the highlight's red, 4 pixels wider than the selected item's
// box on each side, or none when the selected item is passive.
TEST_F(MenuTest, TheHighlightGoesToTheSelectedSelectableItemAndNeverToAPassiveOne)
{
    static const MenuItemDef ITEMS[] = {
        Item(MenuStyle(3), CountSelect, 0, 0, "first"),
        Item(MENU_PASSIVE | MENU_Y_AFTER | MenuStyle(3), nullptr, 0, 0, "label"),
        Item(MENU_Y_AFTER | MenuStyle(3), CountSelect, 0, 0, "third"),
    };
    static const MenuPageDef PAGE = {ITEMS, 3, nullptr, nullptr, MenuDrawPage, nullptr, 0, 0, 0, nullptr};
    MenuPage* page = OpenActive(&PAGE);
    ASSERT_NE(page, nullptr);
    const MenuViewRect view{10, 20, 200, 100};
    for (const int32_t selected : {0, 1, 2}) {
        SCOPED_TRACE(selected);
        page->selected = selected;
        g_Boxes.clear();
        // Only commands written by this draw are scanned, from this position to the list's end.
        const DisplayListCommand* start = DisplayListPosition();
        ASSERT_EQ(MenuDrawPage(page, &view), 1);
        ASSERT_EQ(g_Boxes.size(), 3u);
        std::vector<const DisplayListCommand*> fills;
        for (const DisplayListCommand* c = start; c < DisplayListPosition(); ++c)
            if ((c->w0 & 0xFF) == 0xF6) fills.push_back(c);
        if (selected == 1) {
            EXPECT_TRUE(fills.empty()) << "a passive item is never highlighted";
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        const DisplayListCommand* fill = fills[0];
        // The command before the fill holds the colour in w1's low 24 bits.
        EXPECT_EQ(fill[-1].w1 & 0xFFFFFFu, 0x0A00FFu) << "the highlight's red";
        const MenuItemBox& box = g_Boxes[static_cast<size_t>(selected)];
        // The corners are packed in 12-bit fields: left and top in w1 from bit 8 and bit 20, right
        // and bottom in w0 from bit 8 and bit 20.
        EXPECT_EQ(static_cast<int32_t>((fill->w1 >> 8) & 0xFFF), box.left - 4);
        EXPECT_EQ(static_cast<int32_t>((fill->w1 >> 20) & 0xFFF), box.top);
        EXPECT_EQ(static_cast<int32_t>((fill->w0 >> 8) & 0xFFF), box.right + 4);
        EXPECT_EQ(static_cast<int32_t>((fill->w0 >> 20) & 0xFFF), box.bottom);
    }
}

TEST_F(MenuTest, AFullCacheOpensNoPageAndLeavesTheListAsItWas)
{
    MenuPage* first = MenuOpen(&list, &PLAIN_PAGE, 0, &pad, 0);
    ASSERT_NE(first, nullptr);
    std::vector<CacheBlock*> filler;
    while (CacheBlock* b = CacheAlloc(4096, CACHE_LOCKED, "filler")) filler.push_back(b);
    while (CacheBlock* b = CacheAlloc(256, CACHE_LOCKED, "filler")) filler.push_back(b);
    EXPECT_EQ(MenuOpen(&list, &PLAIN_PAGE, 0, &pad, 0), nullptr);
    // The failed open leaves the list with one page and the same head.
    EXPECT_EQ(list.header.count, 1);
    EXPECT_EQ(Head(), first);
    // A select that opens a sub-page answers the failed open: its page stays.
    MenuItem item{};
    EXPECT_EQ(MenuGoBack(&item, first, &list), 0);
    // The filler blocks go back to the cache.
    for (CacheBlock* b : filler) CacheFree(b);
}

TEST_F(MenuTest, AdjustValueStepsClampsAndWraps)
{
    MenuPage* page = MenuOpen(&list, &PLAIN_PAGE, 0, &pad, 0);
    struct Case {
        uint32_t buttons;
        int32_t value, wrap, expect;
    } cases[] = {{BTN_LEFT, 0, 0, 0}, {BTN_LEFT, 0, 1, 2}, {BTN_RIGHT, 2, 0, 2}, {BTN_RIGHT, 2, 1, 0},
                 {BTN_A, 1, 0, 2}, {0, 1, 0, 1}};
    for (const Case& c : cases) {
        Press(c.buttons);
        EXPECT_EQ(MenuAdjustValue(page, c.value, 1, 0, 2, c.wrap), c.expect) << c.buttons << " " << c.value;
    }
    Press(BTN_A);
    // This variant does not act on A, so the value stays 1.
    EXPECT_EQ(MenuAdjustValueLeftRight(page, 1, 1, 0, 2, 0), 1);
}

} // namespace

namespace {

// The text of an item sets the 2-D drawer's text state from its style and brightness.
TEST_F(MenuTest, TextItemsSetTheTextStateOfTheirStyle)
{
    static const MenuItemDef ITEMS[] = {Item(MenuStyle(3), CountSelect), Item(MenuStyle(7), CountSelect)};
    static const MenuPageDef PAGE = {ITEMS, 2, nullptr, nullptr, MenuDrawPage, nullptr, 0, 0, 0, nullptr};
    MenuPage* page = OpenActive(&PAGE);
    ASSERT_NE(page, nullptr);
    MenuItemBox box{};
    // Item 0 is the selected item after the open, which is why its colour is scaled up.
    MenuDrawTextItem(&page->items[0], &box, page);
    // A reference, so each expectation reads the state as the latest draw call left it.
    const TextState& t = g_Draw2D.text;
    EXPECT_EQ(t.spacingX, 2);
    EXPECT_EQ(t.colour1[0], 255) << "selected: x 1.25, capped";
    EXPECT_EQ(t.colour2[0], 107);
    // Worked: style 3 scales 320 / 284 and 240 / 222 by 0.75.
    EXPECT_FLOAT_EQ(t.scaleX, 320.0f * 0.75f / 284.0f);
    EXPECT_FLOAT_EQ(t.scaleY, 240.0f * 0.75f / 222.0f);
    page->items[1].flags &= ~MENU_ENABLED;
    MenuDrawTextItem(&page->items[1], &box, page);
    EXPECT_EQ(t.spacingX, 1);
    EXPECT_EQ(t.colour1[0], 63) << "disabled: x 0.25";
    EXPECT_EQ(t.colour2[2], 50);
}

} // namespace
