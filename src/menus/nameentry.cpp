// nameentry.cpp -- the "edit" page: up to four local players type an eight-character name with
// the controller, each in its own slot, stored blank-padded in the player's control record.
#include <cstring>

#include "base/framestate.h"
#include "game/gamestate.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "player/player.h"
#include "render/displaylist.h"
#include "render/draw2d.h"

using namespace menupages;

// One slot per local player index 0-3. NameEntryPlayerIndex picks the slot for input, and the name
// line's item index picks it for drawing. Each slot keeps the typed text, its length, the cursor
// and the blink timer.
NameEntrySlot g_NameEntrySlots[4] = {};

namespace {

// This is 1 title, 4 name lines (items 1-4) and 40 character keys (items 5-44).
constexpr int32_t EDIT_ITEMS = 45;
constexpr int32_t FIRST_NAME_LINE = 1;
constexpr int32_t FIRST_CHARACTER = 5;
constexpr int32_t NAME_LENGTH = 8;

NameEntrySlot& SlotOf(const MenuPage* page) { return g_NameEntrySlots[NameEntryPlayerIndex(page)]; }

PlayerControlRecord* RecordOf(const MenuPage* page)
{
    // Player index p uses control record p + 1, so the record is offset by one from the slot
    // index.
    return &g_GameState.settings.controls[NameEntryPlayerIndex(page) + 1];
}

void NameEntryMoveCursor(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    // Name lines are items 1-4, so subtracting FIRST_NAME_LINE gives 0-3, and the mask keeps the
    // index inside the four slots.
    NameEntrySlot& slot = g_NameEntrySlots[(item->index - FIRST_NAME_LINE) & 3];
    item->data = slot.text;
    // Frame ticks add up and wrap by one period, so the timer cycles and the underline below
    // blinks at a steady rate.
    slot.blink += g_FrameTicks;
    if (slot.blink >= BLINK_PERIOD) {
        slot.blink -= BLINK_PERIOD;
    }
}

void NameEntryDrawCursor(MenuItem* item, MenuItemBox* box, MenuPage* page)
{
    const NameEntrySlot& slot = g_NameEntrySlots[(item->index - FIRST_NAME_LINE) & 3];
    // The underline shows only in the part of each period up to BLINK_SHOWN. Typing or deleting
    // sets blink to 0, so it shows at once after a key.
    if (slot.blink <= BLINK_SHOWN) {
        // Each character gets a fixed cell width: 320 * 9 / 284 = 10 at a width of 320, and 20 at
        // 640. The underline sits under cell `cursor`.
        const int32_t w = g_ScreenWidth * 9 / 284;
        const int32_t x = box->left + slot.cursor * w;
        // With grow and fade both at 1 the underline's alpha is 64. The value is clamped to 0-255
        // before use.
        const float alpha = page->grow * page->fade * 64.0f;
        Begin2DDrawing();
        FillRect(x, box->bottom - 2, x + w, box->bottom, 255, 255, 255,
                 alpha < 0.0f ? 0 : (alpha > 255.0f ? 255 : static_cast<int32_t>(alpha)));
    }
    // The name text is drawn after the underline.
    MenuDrawItemText(item, box, page, slot.text);
}

// The page closes when the players manager reports the end of a round or game.
int32_t NameEntryUpdate(MenuPage* /*page*/, MenuPageList* /*list*/)
{
    // The check covers every player and stops at once if there is no player array.
    for (int32_t i = 0; i < g_Players.count && g_Players.players != nullptr; ++i) {
        if (PlayerEndOfGame(&g_Players.players[i]) != 0) {
            return 1;
        }
    }
    return 0;
}

// Key i sits at row i / 8 and column i % 8 of a 5 x 8 grid. Keys 0-25 are letters, 26-35 digits,
// 36 a space and 37-39 the SPECIAL bytes. Keys 0-37 type a character, 38 deletes and 39 finishes.
// Navigation wraps: left from column 0 goes +7, right from column 7 goes -7, up from row 0 goes
// +32, and down from row 4 goes -32. So up from key 0 'a' reaches key 32, the digit '6'.
MenuItemDef CharacterItem(int32_t i)
{
    // Items keep a pointer to their text, so the one-character strings are static and outlive the
    // call.
    static char characters[40][2];
    static const char SPECIAL[4] = {' ', '\x02', '\x03', '\x04'};
    const int32_t row = i / 8;
    const int32_t col = i % 8;
    characters[i][0] = i < 26 ? static_cast<char>('a' + i) : (i < 36 ? static_cast<char>('0' + i - 26) : SPECIAL[i - 36]);
    characters[i][1] = '\0';
    const MenuItemSelect select = i < 38 ? NameEntryAddChar : (i == 38 ? NameEntryDelete : NameEntryDone);
    // A column-0 key starts a new row below the previous one. Every other key follows its left
    // neighbour on the same row.
    const uint32_t flags = MenuStyle(2) | (col == 0 ? MENU_Y_AFTER : (MENU_X_AFTER | MENU_KEEP_TOP));
    return Text(characters[i], flags, static_cast<int16_t>(col == 0 ? 40 : 10), static_cast<int16_t>(col == 0 ? 4 : 0),
                static_cast<int8_t>(col == 0 ? 7 : -1), static_cast<int8_t>(col == 7 ? -7 : 1),
                static_cast<int8_t>(row == 0 ? 32 : -8), static_cast<int8_t>(row == 4 ? -32 : 8), select);
}

// The item table is filled in a constructor during static initialisation because the name lines
// and keys are produced by loops.
struct EditItems {
    MenuItemDef items[EDIT_ITEMS];
    EditItems()
    {
        items[0] = Title("edit", 10);
        for (int32_t p = 0; p < 4; ++p) {
            // The four name lines are identical. NameEntryOpen shows only the one belonging to the
            // page's player.
            items[FIRST_NAME_LINE + p] = Text("", MenuStyle(3), 90, 50, 0, 0, 0, 0, nullptr, NameEntryMoveCursor, 0,
                                              NameEntryDrawCursor);
        }
        for (int32_t i = 0; i < 40; ++i) {
            items[FIRST_CHARACTER + i] = CharacterItem(i);
        }
    }
};

const EditItems EDIT_ITEMS_DEF;

} // namespace

const MenuPageDef g_NameEntryPage = {EDIT_ITEMS_DEF.items, EDIT_ITEMS, NameEntryOpen, nullptr, MenuDrawPage,
                                     NameEntryUpdate, FIRST_CHARACTER, 0, 0, nullptr};

int32_t NameEntryPlayerIndex(const MenuPage* page)
{
    if (page == nullptr) {
        return 0;
    }
    // The player bound to the page's controller decides the index, from its position in the
    // players array. Only 0-3 is accepted. Otherwise the page's userValue is used if it is 0-3,
    // and 0 is used failing that.
    PlayerRecord* player = PlayerByController(&g_Players, page->pad);
    if (player != nullptr && g_Players.players != nullptr) {
        const int32_t index = static_cast<int32_t>(player - g_Players.players);
        if (index >= 0 && index < 4) {
            return index;
        }
    }
    return page->userValue >= 0 && page->userValue < 4 ? page->userValue : 0;
}

void NameEntryOpen(MenuPage* page, MenuPageList* /*list*/)
{
    const int32_t p = NameEntryPlayerIndex(page);
    for (int32_t i = 0; i < 4; ++i) {
        // Only this player's name line is visible.
        ShowItem(&page->items[FIRST_NAME_LINE + i], i == p);
    }
    NameEntrySlot& slot = g_NameEntrySlots[p];
    slot = NameEntrySlot{};
    const PlayerControlRecord* record = RecordOf(page);
    int32_t n = NAME_LENGTH;
    // Trailing blanks and NULs are dropped from the stored eight bytes to get the name length.
    while (n > 0 && (record->name[n - 1] == ' ' || record->name[n - 1] == '\0')) {
        n -= 1;
    }
    // A default name ("player 2") opens as an empty line.
    if (n >= 6 && std::memcmp(record->name, "player", 6) == 0) {
        // Any name of at least six characters starting with "player" opens empty. So "player 2"
        // goes from n = 8 to n = 0.
        n = 0;
    }
    std::memcpy(slot.text, record->name, static_cast<size_t>(n));
    slot.text[n] = '\0';
    slot.length = n;
    // The cursor starts at the end of the name. Typing and deleting always move cursor and length
    // together, so they stay equal.
    slot.cursor = n;
}

int32_t NameEntryAddChar(MenuItem* item, MenuPage* page, MenuPageList* /*list*/)
{
    NameEntrySlot& slot = SlotOf(page);
    slot.blink = 0.0f;
    const auto* text = static_cast<const char*>(item->data);
    // A full eight-character name ignores further keys. The return value is 0 on both paths.
    if (slot.length >= NAME_LENGTH || slot.cursor >= NAME_LENGTH || text == nullptr) {
        return 0;
    }
    slot.text[slot.cursor] = text[0];
    slot.cursor += 1;
    slot.length += 1;
    // The new character is always appended at the end and followed by a fresh terminator.
    slot.text[slot.cursor] = '\0';
    return 0;
}

int32_t NameEntryDelete(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    NameEntrySlot& slot = SlotOf(page);
    slot.blink = 0.0f;
    // Deleting from an empty name does nothing. Otherwise the last character is cut off by moving
    // the terminator back.
    if (slot.length > 0) {
        slot.length -= 1;
        slot.cursor -= 1;
        slot.text[slot.cursor] = '\0';
    }
    return 0;
}

// Eight bytes, blank-padded, and no terminator: a ninth byte would land on the record's next
// field.
int32_t NameEntryDone(MenuItem* item, MenuPage* page, MenuPageList* list)
{
    NameEntrySlot& slot = SlotOf(page);
    PlayerControlRecord* record = RecordOf(page);
    bool any = false;
    bool ended = false;
    for (int32_t i = 0; i < NAME_LENGTH; ++i) {
        // Once the first NUL is seen, every later byte is padded with a blank. `any` stays false
        // only when the name is empty, and then the default name is written.
        ended = ended || slot.text[i] == '\0';
        record->name[i] = ended ? ' ' : slot.text[i];
        any = any || !ended;
    }
    if (!any) {
        SetDefaultPlayerName(record);
    }
    MenuGoBack(item, page, list);
    return 1;
}
