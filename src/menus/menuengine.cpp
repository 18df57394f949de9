// menuengine.cpp -- the in-game menu engine: pages built from static definitions into one cache
// block each, stepped through fade and grow, driven by a pad, laid out in the 284 x 222 virtual
// screen and drawn as text, pictures, a pulsing highlight bar and rotating models.
#include "menus/menus.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/console.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/cache.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "input/input.h"
#include "menus/flowpages.h"
#include "multiplayer/multiplayer.h"
#include "pads/pads.h"
#include "player/player.h"
#include "player/views.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "render/lights.h"
#include "render/material.h"
#include "render/simplebatch.h"
#include "world/animation.h"
#include "world/drawing.h"
#include "world/objects.h"
#include "world/world.h"

// The global page list. While it holds pages, the active pages of every other list are held still
// by MenuUpdateAll.
MenuPageList g_MenuPages = {};
// Consumed by the first page MenuUpdatePage runs after it is set. That page shrinks if it is
// active, its update returned 0, and it has a back page or is the pause page. The flag is cleared
// either way.
int32_t g_MenuBackRequest = 0;
// With a back request, stops the back page from being reopened, so the page just shrinks away; it
// is cleared together with the request.
int32_t g_MenuBackNoReopen = 0;
// The editions with a mission briefing pause with the 20-item page (its objectives item).
const MenuPageDef* g_PauseMenuPage = PausePageOfEdition();

namespace {

// Allocation flags passed to CacheAlloc for every page block.
constexpr uint32_t MENU_ALLOC_FLAGS = 0x3b;
// Item positions and sizes are in a 284 x 222 virtual screen scaled to the real one: x 40 on a
// 640-wide screen lands at 40 * 640 / 284 = 90.
constexpr float VIRTUAL_WIDTH = 284.0f;
constexpr float VIRTUAL_HEIGHT = 222.0f;
// Grow moves 0.4 per tick, so a page grows or shrinks in 2.5 ticks; fade moves a whole unit per
// tick.
constexpr float GROW_PER_TICK = 0.4f;

// Pad masks of the menu tests: pad, C button or stick.
constexpr uint32_t MASK_LEFT = 0x20202;
constexpr uint32_t MASK_RIGHT = 0x40101;
// Confirm is a fresh press of A, B or start; left and right test the repeat mask instead.
constexpr uint32_t MASK_CONFIRM = PAD_A | PAD_B | PAD_START;

// A text style: its font, the per-character size layout uses, the draw scale factors, and the top
// and bottom gradient colours.
struct MenuTextStyle {
    int32_t font;            // 0 large, 1 medium, 2 small
    float width;             // character width and height in virtual units
    float height;
    float scaleX;
    float scaleY;
    uint8_t spacing;         // non-zero also turns the drop shadow on
    uint8_t top[3];
    uint8_t bottom[3];
};

// Indexed by the single style bit an item carries. Style 4 has spacing 0, so it never draws a
// shadow; style 7 is the small font with one colour top and bottom.
constexpr MenuTextStyle STYLES[9] = {
    {0, 24.0f, 24.0f, 1.0f, 1.0f, 2, {255, 255, 200}, {86, 71, 47}},
    {1, 11.0f, 10.0f, 0.9f, 1.0f, 2, {255, 255, 200}, {86, 71, 47}},
    {0, 14.4f, 16.8f, 0.6f, 0.6f, 2, {255, 255, 200}, {86, 71, 47}},
    {1, 9.0f, 7.5f, 0.75f, 0.75f, 2, {255, 255, 200}, {86, 71, 47}},
    {0, 14.4f, 16.8f, 0.6f, 0.6f, 0, {255, 255, 200}, {86, 71, 47}},
    {1, 9.0f, 7.0f, 0.8f, 0.7f, 2, {255, 255, 200}, {86, 71, 47}},
    {0, 19.2f, 24.0f, 0.8f, 1.0f, 2, {255, 255, 200}, {86, 71, 47}},
    {2, 8.0f, 8.0f, 1.0f, 1.0f, 1, {255, 255, 200}, {255, 255, 200}},
    {1, 9.0f, 10.0f, 0.75f, 1.0f, 2, {255, 255, 200}, {86, 71, 47}},
};

// One style bit picks the style; none or several mean style 0.
const MenuTextStyle& StyleOf(uint32_t flags)
{
    const uint32_t bits = flags & MENU_STYLE_BITS;
    // bits & (bits - 1) clears the lowest set bit, so it is non-zero exactly when two or more
    // style bits are set.
    if (bits == 0 || (bits & (bits - 1)) != 0) {
        return STYLES[0];
    }
    // Counts the shift from MENU_STYLE_0: the bit MENU_STYLE_0 << 3 picks STYLES[3].
    int32_t n = 0;
    while ((MENU_STYLE_0 << n) != bits) {
        n += 1;
    }
    return STYLES[n];
}

int32_t ClampAlpha(float alpha)
{
    // Written as !(alpha > 0) so that NaN gives 0 as well as negatives; from 255 up gives 255, and
    // the rest are truncated.
    if (!(alpha > 0.0f)) {
        return 0;
    }
    return alpha >= 255.0f ? 255 : static_cast<int32_t>(alpha);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Lists zeroed rather than initialised (a record cleared with {}) take their link offsets here.
ListHeader* Header(MenuPageList* list)
{
    // A zeroed header has both offsets 0. An initialised one cannot, because prev and next are
    // different members at different offsets.
    if (list->header.prevOffset == list->header.nextOffset) {
        ListInit(&list->header, offsetof(MenuPage, prev), offsetof(MenuPage, next));
    }
    return &list->header;
}

// The pad's held, pressed and pressed-twice masks, so that the press that opened or closed a page
// does not act again.
void ClearPadMasks(PadRecord* pad)
{
    if (pad != nullptr) {
        pad->latchedHeld = 0;
        pad->latchedPressed = 0;
        pad->latchedDouble = 0;
    }
}

// The console's own memory without the expansion, where some of the menus' choices differ.
constexpr uint32_t BASE_CONSOLE_MEMORY = 0x400000;

// Under the item's backdrop condition a picture becomes a dark box: in gameplay for 0x40000000,
// and for 0x80000000 in split-screen play on a machine with only the base 4 MB of console memory
// (this host emulates more, so there the picture stays).
bool BackdropCondition(const MenuItem* item)
{
    if ((item->flags & MENU_BACKDROP) != 0 && g_GameState.currentMode == MODE_GAMEPLAY) return true;
    return (item->flags & MENU_BACKDROP_SPLIT) != 0 && SplitScreen() && GetMemorySize() <= BASE_CONSOLE_MEMORY;
}

// Lets MenuOpenPage reserve one MenuModelBuffer per model item after the item array.
int32_t ModelItemCount(const MenuPageDef* def)
{
    int32_t n = 0;
    for (int32_t i = 0; i < def->itemCount; ++i) {
        n += def->items[i].kind == MENU_ITEM_MODEL ? 1 : 0;
    }
    return n;
}

// Rounds up to a multiple of 16: 100 becomes 112, and 112 stays 112.
size_t AlignUp(size_t n) { return (n + 15) & ~size_t{15}; }

void BuildItem(MenuItem* item, const MenuItemDef* def, int32_t index, MenuPage* page)
{
    item->index = index;
    item->kind = def->kind;
    // Every item starts visible and enabled whatever its definition says; the page's open function
    // may hide or disable items afterwards.
    item->flags = def->flags | MENU_VISIBLE | MENU_ENABLED;
    item->x = def->x;
    item->y = def->y;
    std::memcpy(item->steps, def->steps, sizeof item->steps);
    item->data = def->data;
    item->def = def;
    item->value = -1;
    item->model = nullptr;
    item->page = page;
}

// The block holds the page, then the item array, then the model buffers, at the 16-aligned offsets
// MenuOpenPage sized it with. Model items take buffers in item order.
void BuildPage(MenuPage* page, CacheBlock* block, MenuPageList* list, const MenuPageDef* def,
               const MenuPageDef* back, int32_t userValue, PadRecord* pad, int32_t extra)
{
    page->selected = def->initialItem;
    page->xOffset = def->xOffset;
    page->yOffset = def->yOffset;
    page->allocation = block;
    page->def = def;
    page->back = back;
    page->userValue = userValue;
    page->pad = pad;
    page->extra = extra;
    page->itemCount = def->itemCount;

    uint8_t* base = block->data;
    page->items = reinterpret_cast<MenuItem*>(base + AlignUp(sizeof(MenuPage)));
    auto* models = reinterpret_cast<MenuModelBuffer*>(base + AlignUp(sizeof(MenuPage)) +
                                                      AlignUp(sizeof(MenuItem) * static_cast<size_t>(def->itemCount)));
    int32_t nextModel = 0;
    for (int32_t i = 0; i < def->itemCount; ++i) {
        MenuItem* item = new (&page->items[i]) MenuItem{};
        BuildItem(item, &def->items[i], i, page);
        if (item->kind == MENU_ITEM_MODEL) {
            item->model = new (&models[nextModel++]) MenuModelBuffer{};
            new (item->model->actor) ActorRecord{};
            item->model->loaded = 1;
        }
    }

    page->state = MENU_FADE_IN;
    page->age = 0.0f;
    page->fade = 0.0f;
    page->grow = 0.0f;
    page->shadow = 1;
    page->backdropDrawn = 0;
    page->owner = list->owner;
    page->list = list;
    ClearPadMasks(pad);
    // The mouse motion of the frame the page appears does not move its selection.
    SkipNextMouseMotion();

    // The open function runs once every item exists and before the initialisers, so items it hides
    // or fills are in place when their initialisers run.
    if (def->open != nullptr) {
        def->open(page, list);
    }
    for (int32_t i = 0; i < page->itemCount; ++i) {
        MenuItem* item = &page->items[i];
        // An item flagged MENU_INITIALISER has its select function called once here as set-up; the
        // return value is ignored.
        if ((item->flags & MENU_INITIALISER) != 0 && item->def->select != nullptr) {
            item->def->select(item, page, list);
        }
    }
}

// The actor of a model item lives in its buffer.
static_assert(sizeof(ActorRecord) <= sizeof(MenuModelBuffer::actor), "a model buffer holds an actor record");
static_assert(alignof(ActorRecord) <= 16, "a model buffer's actor is 16-byte aligned");

ActorRecord* ModelActor(MenuModelBuffer* model) { return reinterpret_cast<ActorRecord*>(model->actor); }

// Drops the animations a model's actor still holds (a buffer never started holds none).
void ReleaseModelActor(MenuModelBuffer* model)
{
    ActorRecord* actor = ModelActor(model);
    AnimPlayerRelease(&actor->player);
    AnimPlayerRelease(&actor->blendPlayer);
}

// The close function runs while the page is intact. Then the model actors drop their animations
// and the page leaves the list. The block is freed last, since the page itself lives in it.
void FreePage(MenuPage* page, MenuPageList* list)
{
    if (page->def->close != nullptr) {
        page->def->close(page, list);
    }
    for (int32_t i = 0; i < page->itemCount; ++i) {
        if (page->items[i].model != nullptr) ReleaseModelActor(page->items[i].model);
    }
    ClearPadMasks(page->pad);
    ListRemove(Header(list), page);
    CacheBlock* block = page->allocation;
    page->~MenuPage();
    CacheFree(block);
}

MenuItem* SelectedItem(MenuPage* page)
{
    // Null when nothing is selected, such as selected -1 or an index past the last item.
    if (page->selected < 0 || page->selected >= page->itemCount) {
        return nullptr;
    }
    return &page->items[page->selected];
}

int32_t HeldSideways(const PadRecord* pad)
{
    return pad != nullptr && (pad->latchedHeld & (MASK_LEFT | MASK_RIGHT)) != 0 ? 1 : 0;
}

} // namespace

// ---- Text metrics ------------------------------------------------------------------------------
float CharAdvance(char ch, char next, float unit, float special)
{
    // Advance of one character in units: '!' and '.' take 0.4, 'I' 0.5, 'M' 1.2. 'A' and 'L' are
    // narrowed before a 't', so in "AT" the A takes 0.8. '$', '&' and '~' take the caller's
    // special width.
    const bool beforeT = next == 't' || next == 'T';
    switch (ch) {
    case '!': case '.': return unit * 0.4f;
    case 'I': case 'i': return unit * 0.5f;
    case 'M': case 'm': return unit * 1.2f;
    case 'A': case 'a': return beforeT ? unit * 0.8f : unit;
    case 'L': case 'l': return beforeT ? unit * 0.7f : unit;
    case '$': case '&': case '~': return special;
    default: return unit;
    }
}

float MeasureTextWidth(const char* text, float unit, float special)
{
    float width = 0.0f;
    if (text == nullptr) {
        return width;
    }
    // Stops at the terminator or the first newline, so only the first line is measured; p[1] is at
    // worst the terminator.
    for (const char* p = text; *p != '\0' && *p != '\n'; ++p) {
        width += CharAdvance(p[0], p[1], unit, special);
    }
    return width;
}

// ---- Lists and pages ---------------------------------------------------------------------------
void MenuListInit(MenuPageList* list, ViewRecord* owner)
{
    ListInit(&list->header, offsetof(MenuPage, prev), offsetof(MenuPage, next));
    list->counter = 0;
    list->owner = owner;
}

// Returns null for a missing list or definition, a negative item count or a failed allocation.
// Otherwise the page is pushed at the list's head, so it is updated first and drawn last, on top.
MenuPage* MenuOpenPage(MenuPageList* list, const MenuPageDef* def, const MenuPageDef* back, int32_t userValue,
                       PadRecord* pad, int32_t extra)
{
    if (list == nullptr || def == nullptr || def->itemCount < 0) {
        return nullptr;
    }
    const size_t size = AlignUp(sizeof(MenuPage)) + AlignUp(sizeof(MenuItem) * static_cast<size_t>(def->itemCount)) +
                        sizeof(MenuModelBuffer) * static_cast<size_t>(ModelItemCount(def));
    CacheBlock* block = CacheAlloc(static_cast<uint32_t>(size), MENU_ALLOC_FLAGS, "menu");
    if (block == nullptr || block->data == nullptr) {
        return nullptr;
    }
    // The whole block is zeroed before the page is built in it, so items of a definition with no
    // model items leave no stale buffer bytes.
    std::memset(block->data, 0, size);
    MenuPage* page = new (block->data) MenuPage{};
    BuildPage(page, block, list, def, back, userValue, pad, extra);
    ListPushHead(Header(list), page);
    return page;
}

MenuPage* MenuOpen(MenuPageList* list, const MenuPageDef* def, int32_t userValue, PadRecord* pad, int32_t extra)
{
    return MenuOpenPage(list, def, nullptr, userValue, pad, extra);
}

MenuPage* MenuOpenSubPage(MenuPageList* list, MenuPage* calling, const MenuPageDef* def)
{
    // The calling page's definition becomes the back page, and its user value, pad and extra carry
    // over.
    return MenuOpenPage(list, def, calling->def, calling->userValue, calling->pad, calling->extra);
}

int32_t MenuGoBack(MenuItem* /*item*/, MenuPage* page, MenuPageList* list)
{
    // Without a back page it returns 0 and the page stays. Otherwise it reopens the back page with
    // that page's own back page, and the 1 returned makes MenuUpdatePage shrink the current page.
    if (page->back == nullptr) {
        return 0;
    }
    return MenuOpenPage(list, page->back, page->back->backPage, page->userValue, page->pad, page->extra) != nullptr
               ? 1
               : 0;
}

int32_t MenuCountOpen(const MenuPageList* list)
{
    int32_t open = 0;
    for (const auto* page = static_cast<const MenuPage*>(list->header.head); page != nullptr; page = page->next) {
        // Pages fading out are already on their way to being freed and are not counted.
        if (page->state != MENU_FADE_OUT) {
            open += 1;
        }
    }
    return open;
}

// ---- Update -------------------------------------------------------------------------------------
int32_t MenuPadConfirm(const MenuPage* page)
{
    return page->pad != nullptr && (page->pad->latchedPressed & MASK_CONFIRM) != 0 ? 1 : 0;
}
int32_t MenuPadLeft(const MenuPage* page)
{
    return page->pad != nullptr && (page->pad->latchedRepeat & MASK_LEFT) != 0 ? 1 : 0;
}
int32_t MenuPadRight(const MenuPage* page)
{
    return page->pad != nullptr && (page->pad->latchedRepeat & MASK_RIGHT) != 0 ? 1 : 0;
}

void MenuMoveSelection(MenuPage* page, int32_t direction)
{
    // RETURN_FLAG[d] and OPPOSITE[d] pair each direction with its return flag and with the
    // opposite direction.
    static constexpr uint32_t RETURN_FLAG[4] = {MENU_RETURN_RIGHT, MENU_RETURN_LEFT, MENU_RETURN_DOWN, MENU_RETURN_UP};
    static constexpr int32_t OPPOSITE[4] = {MENU_RIGHT, MENU_LEFT, MENU_DOWN, MENU_UP};
    if (page->itemCount <= 0 || direction < 0 || direction > 3) {
        return;
    }
    const int32_t old = page->selected;
    int32_t index = old;
    // One full turn at most: a page without a selectable item keeps its selection.
    for (int32_t tries = 0; tries < page->itemCount; ++tries) {
        // An index outside the items, such as selected -1, takes no step and is wrapped below.
        index += index >= 0 && index < page->itemCount ? page->items[index].steps[direction] : 0;
        // Stepping past either end wraps: below 0 goes to the last item, and past the last goes to
        // item 0.
        if (index < 0) {
            index = page->itemCount - 1;
        } else if (index >= page->itemCount) {
            index = 0;
        }
        MenuItem& reached = page->items[index];
        if ((reached.flags & RETURN_FLAG[direction]) != 0) {
            // The reached item gets its opposite step pointed back at the old item. Moving from 3
            // to 7 stores -4, so the opposite move returns to 3.
            reached.steps[OPPOSITE[direction]] = static_cast<int8_t>(old - index);
        }
        // Only a visible, enabled item with a select function takes the selection; any other is
        // passed over by its own step.
        if ((reached.flags & MENU_VISIBLE) != 0 && (reached.flags & MENU_ENABLED) != 0 && reached.def->select != nullptr) {
            page->selected = static_cast<int16_t>(index);
            return;
        }
    }
}

// Returns 1 only when the page has finished fading out and can be freed.
int32_t MenuUpdatePage(MenuPage* page, MenuPageList* list)
{
    int32_t r = page->def->update != nullptr ? page->def->update(page, list) : 0;

    if (g_MenuBackRequest != 0) {
        if (r == 0 && page->state == MENU_ACTIVE && (page->back != nullptr || page->def == g_PauseMenuPage)) {
            if (page->back != nullptr && g_MenuBackNoReopen == 0) {
                MenuOpenPage(list, page->back, page->back->backPage, page->userValue, page->pad, page->extra);
            }
            page->state = MENU_SHRINK;
        }
        g_MenuBackRequest = 0;
        g_MenuBackNoReopen = 0;
    }

    // Item updates run every frame in every state, including during fade-out.
    for (int32_t i = 0; i < page->itemCount; ++i) {
        MenuItem* item = &page->items[i];
        if (item->def->update != nullptr) {
            item->def->update(item, page, list);
        }
    }

    const float ticks = g_FrameTicks;
    page->age += ticks;
    // States run fade-in, grow, active, shrink and fade-out; only the page update, an item's
    // select or a back request leave the active state.
    switch (page->state) {
    case MENU_FADE_IN:
        page->fade = Clamp01(page->fade + ticks);
        if (page->fade >= 1.0f) page->state = MENU_GROW;
        break;
    case MENU_GROW:
        page->grow = Clamp01(page->grow + GROW_PER_TICK * ticks);
        if (page->grow >= 1.0f) page->state = MENU_ACTIVE;
        break;
    case MENU_SHRINK:
        page->grow = Clamp01(page->grow - GROW_PER_TICK * ticks);
        if (page->grow <= 0.0f) page->state = MENU_FADE_OUT;
        break;
    case MENU_FADE_OUT:
        page->fade -= ticks;
        if (page->fade <= 0.0f) {
            page->fade = 0.0f;
            return 1;
        }
        break;
    default:
        break;
    }

    // A page in a state past MENU_ACTIVE, shrinking or fading out, takes no input.
    if (page->state > MENU_ACTIVE) {
        return 0;
    }
    // A non-zero page update sends the page straight to fade-out, without the shrink.
    if (r != 0) {
        page->state = MENU_FADE_OUT;
    }
    MenuItem* selected = SelectedItem(page);
    if (selected == nullptr || (selected->flags & MENU_PASSIVE) != 0) {
        return 0;
    }
    PadRecord* pad = page->pad;
    // On a sideways-select item, left and right act on the item instead of moving the selection,
    // and up and down are ignored while left or right is held.
    const bool sideways = (selected->flags & MENU_SIDEWAYS_SELECT) != 0;
    if (!sideways) {
        if (PadMenuLeft(pad) != 0) MenuMoveSelection(page, MENU_LEFT);
        if (PadMenuRight(pad) != 0) MenuMoveSelection(page, MENU_RIGHT);
    }
    if (!(sideways && HeldSideways(pad) != 0)) {
        if (PadMenuUp(pad) != 0) MenuMoveSelection(page, MENU_UP);
        if (PadMenuDown(pad) != 0) MenuMoveSelection(page, MENU_DOWN);
    }
    // The selection can move during fade-in and grow, but only an active page acts on a press.
    if (page->state != MENU_ACTIVE) {
        return 0;
    }
    selected = SelectedItem(page);
    const bool sidewaysNow = (selected->flags & MENU_SIDEWAYS_SELECT) != 0;
    const bool act =
        PadMenuConfirm(pad) != 0 || (sidewaysNow && (PadMenuLeft(pad) != 0 || PadMenuRight(pad) != 0));
    if (act) {
        const MenuItemSelect select = selected->def->select;
        // An item without a select function closes the page on confirm. With one, its return
        // decides: non-zero shrinks the page, and 0 keeps it.
        if (select == nullptr || select(selected, page, list) != 0) {
            page->state = MENU_SHRINK;
        }
    }
    return 0;
}

void MenuUpdateAll(MenuPageList* list)
{
    ListHeader* header = Header(list);
    // While the global list has pages, active pages of any other list skip their update; pages
    // still fading or growing go on.
    const bool globalOpen = list != &g_MenuPages && g_MenuPages.header.count > 0;
    auto* page = static_cast<MenuPage*>(header->head);
    while (page != nullptr) {
        // Read before the page can be freed.
        MenuPage* next = page->next;
        if (!(globalOpen && page->state == MENU_ACTIVE) && MenuUpdatePage(page, list) != 0) {
            FreePage(page, list);
        }
        page = next;
    }
}

void MenuCloseAll(MenuPageList* list)
{
    ListHeader* header = Header(list);
    while (header->head != nullptr) {
        FreePage(static_cast<MenuPage*>(header->head), list);
    }
}

// Confirm counts as a step up. A value past the range clamps to the limit, or with wrap jumps to
// the other limit: 9 + 1 with range 0 to 9 gives 9, or 0 with wrap.
int32_t MenuAdjustValue(MenuPage* page, int32_t value, int32_t step, int32_t min, int32_t max, int32_t wrap)
{
    if (MenuPadLeft(page) != 0) {
        value -= step;
    } else if (MenuPadRight(page) != 0 || MenuPadConfirm(page) != 0) {
        value += step;
    }
    if (value < min) return wrap != 0 ? max : min;
    if (value > max) return wrap != 0 ? min : max;
    return value;
}

// Like MenuAdjustValue, but confirm adds no step.
int32_t MenuAdjustValueLeftRight(MenuPage* page, int32_t value, int32_t step, int32_t min, int32_t max, int32_t wrap)
{
    if (MenuPadLeft(page) != 0) {
        value -= step;
    } else if (MenuPadRight(page) != 0) {
        value += step;
    }
    if (value < min) return wrap != 0 ? max : min;
    if (value > max) return wrap != 0 ? min : max;
    return value;
}

int32_t MenuItemTextLength(const MenuItem* item)
{
    const auto* text = static_cast<const char*>(item->data);
    int32_t n = 0;
    while (text != nullptr && text[n] != '\0' && text[n] != '\n') {
        n += 1;
    }
    return n;
}

// ---- Layout ---------------------------------------------------------------------------------
MenuViewRect MenuListView(const MenuPageList* list)
{
    // A list owned by a view lays out in that view; any other uses the whole screen.
    if (list != nullptr && list->owner != nullptr) {
        const ViewRecord* v = list->owner;
        return MenuViewRect{static_cast<int32_t>(v->left), static_cast<int32_t>(v->top), static_cast<int32_t>(v->width),
                            static_cast<int32_t>(v->height)};
    }
    return MenuViewRect{0, 0, g_ScreenWidth, g_ScreenHeight};
}

// The box carries over from the previous item. MENU_KEEP_LEFT and MENU_KEEP_TOP keep its left or
// top, and MENU_X_AFTER and MENU_Y_AFTER add this item's offset to its right or bottom, so items
// laid out with one box chain.
void MenuItemLayout(const MenuItem* item, MenuItemBox* box, const MenuViewRect* view)
{
    const int32_t W = g_ScreenWidth;
    const int32_t H = g_ScreenHeight;
    box->index = item->index;
    box->scaleX = 1.0f;
    box->scaleY = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    if (item->kind == MENU_ITEM_PICTURE) {
        if (BackdropCondition(item)) {
            // A picture under its backdrop condition becomes a box the size of the whole virtual
            // screen.
            width = 284;
            height = 222;
        } else {
            GetImageDimensions(MenuPictureOf(item->data), 0, &width, &height);
        }
        // A fill-view picture is stretched to the view; any other picture is scaled from virtual
        // to screen size.
        if ((item->flags & MENU_FILL_VIEW) != 0 && width != 0 && height != 0) {
            box->scaleX = static_cast<float>(view->width) / static_cast<float>(width);
            box->scaleY = static_cast<float>(view->height) / static_cast<float>(height);
        } else {
            box->scaleX = static_cast<float>(W) / VIRTUAL_WIDTH;
            box->scaleY = static_cast<float>(H) / VIRTUAL_HEIGHT;
        }
    } else if (item->kind == MENU_ITEM_MODEL) {
        const auto* model = static_cast<const MenuModelDef*>(item->data);
        if (model != nullptr && W > 0 && H > 0) {
            width = model->width * view->width / W;
            height = model->height * view->height / H;
        }
    } else {
        const MenuTextStyle& style = StyleOf(item->flags);
        const auto* text = static_cast<const char*>(item->data);
        float units = 0.0f;
        // The large font sums per-character advances; the other fonts give every character the
        // style's width. For style 3, "resume game" is 11 * 9 = 99 units, or 99 * 640 / 284 = 223
        // pixels at 640 wide.
        if (style.font == 0) {
            units = MeasureTextWidth(text, style.width, style.width);
        } else {
            units = static_cast<float>(MenuItemTextLength(item)) * style.width;
        }
        float h = 0.0f;
        if ((item->flags & MENU_TITLE) != 0) {
            // 24/222 of the screen height, 24 virtual units, whatever the style.
            h = 0.10810810810810811f * static_cast<float>(H);
        } else if (style.font == 2) {
            // Small-font text gets half a unit more above 222 lines: style 7 is 8 pixels high at
            // 222, and 8.5 * 480 / 222 = 18 at 480.
            h = H < 223 ? static_cast<float>(H) * style.height / VIRTUAL_HEIGHT
                        : (style.height + 0.5f) * static_cast<float>(H) / VIRTUAL_HEIGHT;
        } else {
            h = static_cast<float>(H) * style.height / VIRTUAL_HEIGHT;
        }
        width = static_cast<int32_t>(units * static_cast<float>(W) / VIRTUAL_WIDTH);
        height = static_cast<int32_t>(h);
    }
    box->width = width;
    box->height = height;

    if ((item->flags & MENU_KEEP_LEFT) == 0) {
        // Integer scaling from virtual x to pixels, truncating: 40 at 640 wide gives 90.
        const int32_t left = item->x * W / 284;
        box->left = (item->flags & MENU_X_AFTER) != 0 ? box->right + left : left;
    }
    box->right = box->left + static_cast<int32_t>(static_cast<float>(width) * box->scaleX);
    if ((item->flags & MENU_KEEP_TOP) == 0) {
        const int32_t top = item->y * H / 222;
        box->top = (item->flags & MENU_Y_AFTER) != 0 ? box->bottom + top : top;
    }
    box->bottom = box->top + static_cast<int32_t>(static_cast<float>(height) * box->scaleY);
}

// One sine cycle every 36 frames, between 50 and 150, times grow and fade: frame 9 is 90 degrees
// and gives 150, frame 27 gives 50.
int32_t MenuHighlightAlpha(uint32_t frame, float grow, float fade)
{
    const double degrees = static_cast<double>(frame % 36u) * 10.0;
    const double pulse = (std::sin(degrees * 3.14159265358979323846 / 180.0) + 1.0) * 0.5 * 100.0 + 50.0;
    return ClampAlpha(static_cast<float>(pulse) * grow * fade);
}

// ---- Drawing ------------------------------------------------------------------------------------
int32_t MenuPlaceItems(const MenuPage* page, const MenuViewRect* view, MenuItemBox* boxes)
{
    // The first pass finds the bounds of the visible items that are not full-view.
    MenuItemBox box{};
    int32_t minLeft = 0x7FFFFFFF, maxRight = -0x7FFFFFFF - 1, minTop = 0x7FFFFFFF, maxBottom = -0x7FFFFFFF - 1;
    for (int32_t i = 0; i < page->itemCount; ++i) {
        const MenuItem* item = &page->items[i];
        if ((item->flags & MENU_VISIBLE) == 0) continue;
        MenuItemLayout(item, &box, view);
        // Full-view items are still laid out so the chained box goes on, but they do not widen the
        // bounds.
        if ((item->flags & MENU_FULL_VIEW) != 0) continue;
        minLeft = box.left < minLeft ? box.left : minLeft;
        maxRight = box.right > maxRight ? box.right : maxRight;
        minTop = box.top < minTop ? box.top : minTop;
        maxBottom = box.bottom > maxBottom ? box.bottom : maxBottom;
    }
    const int64_t width = static_cast<int64_t>(maxRight) - minLeft;
    const int64_t height = static_cast<int64_t>(maxBottom) - minTop;
    // With no item counted the bounds stay inverted, and nothing is placed.
    if (width < 0 || height < 0) {
        return 0;
    }
    // The page's centre is the view's centre moved by the page's offsets.
    const int32_t cx = view->width / 2 + page->xOffset + view->x;
    const int32_t cy = view->height / 2 + page->yOffset + view->y;
    const int32_t pageLeft = cx - static_cast<int32_t>(width / 2);
    const int32_t pageRight = cx + static_cast<int32_t>(width / 2);
    const int32_t pageTop = cy - static_cast<int32_t>(height / 2);

    MenuItemBox running{};
    for (int32_t i = 0; i < page->itemCount; ++i) {
        const MenuItem* item = &page->items[i];
        if ((item->flags & MENU_VISIBLE) == 0) continue;
        MenuItemLayout(item, &running, view);
        MenuItemBox drawn = running;
        if ((item->flags & MENU_FULL_VIEW) != 0) {
            drawn.left = view->x;
            drawn.top = view->y;
            drawn.right = view->width;
            drawn.bottom = view->height;
        } else {
            drawn.left += pageLeft;
            drawn.right += pageLeft;
            drawn.top += pageTop;
            drawn.bottom += pageTop;
            const int32_t w = drawn.right - drawn.left;
            // Alignment keeps the item's width and moves it to the page centre, the page's left
            // edge or its right edge.
            if ((item->flags & MENU_CENTRE) != 0) {
                drawn.left = cx - w / 2;
            } else if ((item->flags & MENU_ALIGN_LEFT) != 0) {
                drawn.left = pageLeft;
            } else if ((item->flags & MENU_ALIGN_RIGHT) != 0) {
                drawn.left = pageRight - w;
            }
            drawn.right = drawn.left + w;
        }
        // Boxes of hidden items are not written; MenuDrawPage skips those items as well.
        boxes[i] = drawn;
    }
    return 1;
}

int32_t MenuDrawPage(MenuPage* page, const MenuViewRect* view)
{
    MenuItemBox boxes[MENU_MAX_ITEMS];
    // A page with more items than the box array holds is not drawn at all.
    if (page->itemCount > MENU_MAX_ITEMS || MenuPlaceItems(page, view, boxes) == 0) {
        return 0;
    }
    for (int32_t i = 0; i < page->itemCount; ++i) {
        MenuItem* item = &page->items[i];
        if ((item->flags & MENU_VISIBLE) == 0) continue;
        MenuItemBox& drawn = boxes[i];
        // The pulsing bar is drawn before the item so the item lies on top of it; it reaches 4
        // pixels past the box on each side. Models and passive items get none.
        if (i == page->selected && item->kind != MENU_ITEM_MODEL && (item->flags & MENU_PASSIVE) == 0) {
            Begin2DDrawing();
            FillRect(drawn.left - 4, drawn.top, drawn.right + 4, drawn.bottom, 255, 0, 10,
                     MenuHighlightAlpha(g_FrameCounter, page->grow, page->fade));
        }
        if (item->def->draw != nullptr) {
            item->def->draw(item, &drawn, page);
        }
    }
    return 1;
}

namespace {

void DrawPageFrame(MenuPage* page, bool bottom)
{
    if (g_NetSessionOpen != 0) {
        return;
    }
    const int32_t H = g_ScreenHeight;
    const int32_t W = g_ScreenWidth;
    const MenuViewRect view = MenuListView(page->list);
    // 48/222 of the screen height less 9 or 13 pixels: 480 lines give 103 - 13 = 90, and 240 give
    // 51 - 9 = 42.
    const int32_t band = static_cast<int32_t>(0.21621621621621623 * H) - (H < 223 ? 9 : 13);
    const int32_t cx = view.width / 2 + page->xOffset + view.x;
    const int32_t x0 = cx - W / 2;
    int32_t top = page->yOffset + view.y;
    if (bottom) {
        // The bottom band ends at the screen height below the page's top.
        top += H - band;
    }
    Begin2DDrawing();
    DrawBevelBox(x0, top, x0 + W, top + band, 1, 0, 0, 0, 0, ClampAlpha(page->fade * 192.0f));
}

} // namespace

void MenuDrawItemText(MenuItem* item, MenuItemBox* box, MenuPage* page, const char* text)
{
    // Clearing page->shadow also drops the shadow of every text item drawn after this one.
    if (BackdropCondition(item)) {
        page->shadow = 0;
    }
    const bool title = (item->flags & MENU_TITLE) != 0;
    if (title) {
        if (page->backdropDrawn != 0) {
            page->shadow = 0;
        }
        // A title draws the page's two frame bands before its text, so the text lies over them.
        DrawPageFrame(page, true);
        DrawPageFrame(page, false);
    }
    const MenuTextStyle& style = StyleOf(item->flags);
    BeginTextDrawing();
    if (style.font == 0) {
        SelectFontLarge();
    } else if (style.font == 1) {
        SelectFontMedium();
    } else {
        SelectFontSmall();
    }
    // Selected items are drawn brighter, enabled ones slightly dimmed and disabled ones dark. Each
    // channel is clamped: 255 * 1.25 gives 255, while 86 * 1.25 gives 107.
    float brightness = 0.25f;
    if (item->index == page->selected) {
        brightness = 1.25f;
    } else if ((item->flags & MENU_ENABLED) != 0) {
        brightness = 0.9f;
    }
    auto lit = [brightness](uint8_t c) {
        const float v = static_cast<float>(c) * brightness;
        return v >= 255.0f ? 255 : static_cast<int32_t>(v);
    };
    SetTextColours(lit(style.top[0]), lit(style.top[1]), lit(style.top[2]), lit(style.bottom[0]), lit(style.bottom[1]),
                   lit(style.bottom[2]));
    g_Draw2D.text.spacingX = style.spacing;
    g_Draw2D.text.spacingY = style.spacing;
    SetTextScale(static_cast<float>(g_ScreenWidth) * style.scaleX / VIRTUAL_WIDTH,
                 static_cast<float>(g_ScreenHeight) * style.scaleY / VIRTUAL_HEIGHT);
    // Titles never get a shadow, nor does a style with spacing 0.
    const int32_t shadow = !title && page->shadow != 0 && style.spacing != 0 ? 1 : 0;
    DrawString(text, static_cast<float>(box->left), static_cast<float>(box->top),
               ClampAlpha(page->grow * page->fade * 255.0f), 0, shadow, 1.0f, 1.0f);
}

void MenuDrawTextItem(MenuItem* item, MenuItemBox* box, MenuPage* page)
{
    MenuDrawItemText(item, box, page, static_cast<const char*>(item->data));
}

void MenuDrawPictureItem(MenuItem* item, MenuItemBox* box, MenuPage* page)
{
    // A picture under its backdrop condition draws a half-transparent dark box and marks the page,
    // so a title drawn later turns the shadow off.
    if (BackdropCondition(item)) {
        page->backdropDrawn = 1;
        Begin2DDrawing();
        DrawBevelBox(box->left, box->top, box->right, box->bottom, 1, 0, 0, 0, 0, 128);
        return;
    }
    BeginImageDrawing(ClampAlpha(page->grow * page->fade * 255.0f));
    DrawImage(MenuPictureOf(item->data), 0, static_cast<float>(box->left), static_cast<float>(box->top), box->scaleX,
              box->scaleY, 1);
}

// A type not found marks the buffer unloaded, and MenuDrawModelItem then draws nothing for it.
void MenuModelSetType(MenuItem* item, int32_t objectClass, int32_t classWord)
{
    MenuModelBuffer* model = item->model;
    if (model == nullptr) {
        return;
    }
    const TypeAttributes* found = FindTypeAttributes(&g_WorldState, objectClass, classWord);
    if (found == nullptr) {
        model->loaded = 0;
        return;
    }
    std::memcpy(model->attributes, found, sizeof model->attributes);
    model->loaded = 1;
}

namespace {

constexpr float MODEL_SPIN_FAR = 10240.0f;      // the private attributes' draw distance

// The light a menu model is drawn in: an even light from above the camera, so that the model
// looks the same over every backdrop and level.
StaticLightSet ModelLights()
{
    // Ambient 96 and directional 224 on each of the three channels.
    StaticLightSet s{};
    for (int32_t i = 0; i < 3; ++i) {
        s.ambient[i] = s.ambientCopy[i] = 96;
        s.directional[i] = s.directionalCopy[i] = 224;
    }
    s.direction[1] = 90;
    s.direction[2] = 90;
    return s;
}

// The glow of the selected model's lit draw (the page's highlight pulse).
float s_ModelGlow = 0.0f;

void DrawModelPart(ActorRecord* actor, ActorAI* ai, void* context, bool lit)
{
    // The light set goes into the slot of the current frame parity before each draw.
    actor->lightSets[g_FrameParity & 1] = ModelLights();
    DlEmit(DL_OVERLAY, 1);
    if (lit) {
        g_TintColour[0] = 255.0f;
        g_TintColour[1] = 0.0f;
        g_TintColour[2] = 0.0f;
        // The lit draw tints the model red at half the highlight glow; the tint mode is reset
        // right after, so later draws are untinted.
        g_TintIntensity = s_ModelGlow * 0.5f;
        g_TintAlpha = 255.0f;
        g_TintMode = TINT_MODE_COLOUR;
    }
    ActorDrawPart(actor, ai, context);
    g_TintMode = 0;
    DlEmit(DL_OVERLAY, 0);
}

// A page with no owner view draws its models in the built-in view.
ViewRecord* ModelView(const MenuPage* page) { return page->owner != nullptr ? page->owner : &g_Views.builtIn; }

} // namespace

void MenuModelDrawLit(ActorRecord* actor, ActorAI* ai, void* context) { DrawModelPart(actor, ai, context, true); }
void MenuModelDrawPlain(ActorRecord* actor, ActorAI* ai, void* context) { DrawModelPart(actor, ai, context, false); }

void MenuDrawModelItem(MenuItem* item, MenuItemBox* /*box*/, MenuPage* page)
{
    MenuModelBuffer* model = item->model;
    const auto* def = static_cast<const MenuModelDef*>(item->data);
    if (model == nullptr || model->loaded == 0 || def == nullptr) {
        return;
    }
    ViewRecord* view = ModelView(page);
    ActorRecord* actor = ModelActor(model);
    // The view's viewport; the model's scale follows the view's share of the screen.
    ViewEmitViewport(view);
    const float W = static_cast<float>(g_ScreenWidth);
    const float H = static_cast<float>(g_ScreenHeight);
    // The definition's scale follows the view's share of the screen: a view half the screen wide
    // halves the x and z scales.
    const float sx = view->width / W * def->scaleX;
    const float sz = view->width / W * def->scaleZ;
    const float sy = view->height / H * def->scaleY;
    // A private copy of the attributes: no collision sizes, a far draw distance.
    if ((item->flags & MENU_MODEL_STARTED) == 0) {
        // An attribute record that is not found marks the buffer unloaded, so later frames return
        // at the first check.
        const TypeAttributes* found = FindTypeAttributes(&g_WorldState, def->objectClass, def->classWord);
        if (found == nullptr) {
            model->loaded = 0;
            return;
        }
        std::memcpy(model->attributes, found, sizeof model->attributes);
        uint32_t* words = reinterpret_cast<uint32_t*>(model->attributes);
        words[0] = words[1] = words[5] = words[6] = words[7] = 0;
        std::memcpy(&words[2], &MODEL_SPIN_FAR, sizeof MODEL_SPIN_FAR);
        // Word 2 takes the far distance's bits, and word 12 is copied into model->height.
        std::memcpy(&model->height, &words[12], sizeof model->height);
    }
    // The model's feet below the given point, carried into the world by the view's camera.
    const float lift = g_NetSessionOpen != 0 ? model->height * def->scaleY * 0.5f : sy * model->height * 0.8f;
    // In a net session the lift is half the definition-scaled height; otherwise it is 0.8 of the
    // view-scaled height, so sy 0.5 and height 100 give 40.
    const float local[3] = {def->x, def->y - lift, def->z};
    float point[3];
    MatTransformPoint(view->cameraMatrix, local, point);
    // Made once, at the point, turned to face the view's camera.
    auto* attributes = reinterpret_cast<TypeAttributes*>(model->attributes);
    if ((item->flags & MENU_MODEL_STARTED) == 0) {
        // Any animations are dropped before the actor record is cleared, so the reset does not
        // lose them.
        ReleaseModelActor(model);
        *actor = ActorRecord{};
        ActorInitArgs args;
        args.typeId = def->actorType;
        args.attributes = attributes;
        // Half a turn from the view's yaw, so the model faces the camera.
        args.yaw = view->yaw + MATH_PI;
        std::memcpy(args.position, point, sizeof point);
        args.scale[0] = sx;
        args.scale[1] = sy;
        args.scale[2] = sz;
        ActorInit(actor, args);
        ActorStart(actor);
        model->yaw = args.yaw;
        // Set once, so the attribute copy and the actor set-up run only on the item's first draw.
        item->flags |= MENU_MODEL_STARTED;
        std::fprintf(stderr, "Menu model: item %d of a page, type %d (class %d, word %d), %s\n", item->index,
                     def->actorType, def->objectClass, def->classWord,
                     (actor->flags & ACTOR_MODEL_LOADED) != 0 ? "model loaded" : "no model");
    }
    // The selected item's model is drawn lit, glowing as the page's highlight does.
    const bool selected = item->index == page->selected;
    // Computed for every model, but only the selected one's lit draw uses it.
    s_ModelGlow = static_cast<float>(MenuHighlightAlpha(g_FrameCounter, page->grow, page->fade));
    actor->ai.Draw = selected ? MenuModelDrawLit : MenuModelDrawPlain;
    // A player character takes its character's model.
    if (attributes->objectClass == CLASS_PLAYER) {
        // Type words outside the character range keep the actor's own type.
        const int32_t character = attributes->typeWord;
        if (character >= 0 && character < CHARACTER_COUNT)
            ActorChangeType(&g_WorldState, actor, g_CharacterModelTypes[character], 0);
    }
    // The point follows the camera (a view's camera moves under its pages).
    std::memcpy(actor->header.position, point, sizeof point);
    // The move base follows the point as well.
    std::memcpy(actor->ai.MoveBase, point, sizeof point);
    actor->scale[0] = sx;
    actor->scale[1] = sy;
    actor->scale[2] = sz;
    ActorNewFrame(actor);
    ActorUpdateMotion(actor);
    // The spin accumulates per tick, so it runs at the same speed at any frame rate.
    model->yaw += def->spin * g_FrameTicks;
    actor->yaw = model->yaw;
    ActorDraw(actor, view);
    FlushSimpBatches();
}

int32_t MenuDrawAll(MenuPageList* list)
{
    ListHeader* header = Header(list);
    const MenuViewRect view = MenuListView(list);
    int32_t result = 0;
    // Tail to head: the oldest page first, the newest last and on top. The result is that of the
    // last page drawn.
    for (auto* page = static_cast<MenuPage*>(header->tail); page != nullptr; page = page->prev) {
        if (page->def->draw != nullptr) {
            result = page->def->draw(page, &view);
        }
    }
    return result;
}
