// cheats.cpp -- the "enter cheat" page (codes typed letter by letter unlock cheats and warp
// targets), the "cheats" page (unlocked cheats switched on and off, the warp item) and the claim
// of the controller that starts play.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "pads/pads.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "world/world.h"

using namespace menupages;

// Starts with empty text, both counters 0, blink 0 and message -1. A message of -1 makes
// CheatMessageLine show a blank line.
CheatEntryState g_CheatEntry = {{}, 0, 0, 0.0f, -1};
// Index into WARPS of the shown warp target, or -1 when WarpTargetStep found none unlocked.
int32_t g_WarpTarget = -1;

// The fun-modes code: the display modes (big head to gouraud, blackout, sugary stripes) and the
// credits warp.
constexpr uint32_t FUN_MODES = CHEAT_BIG_HEAD | CHEAT_TINY | CHEAT_STICK | CHEAT_BIG_HANDS_FEET | CHEAT_PEN_AND_INK |
                               CHEAT_GOURAUD | CHEAT_BLACKOUT | CHEAT_SUGARY_STRIPES | CHEAT_WARP_CREDITS;
// Fails the build if any bit in the combined mask changes value.
static_assert(FUN_MODES == 0x400C7E0u);

// Codes are kept scrambled: letter i is moved 5 + 3i places along the alphabet.
const CheatCodeEntry CheatCodeTable[CHEAT_CODES] = {
    {"GQRVVUA", "big head mode activated", CHEAT_BIG_HEAD, 601},
    {"XBTQBZFGXXN", "stick mode activated", CHEAT_STICK, 611},
    {"MCRSYUKDV", "big hands and feet mode activated", CHEAT_BIG_HANDS_FEET, 621},
    {"XPCWEEOAB", "tiny mode activated", CHEAT_TINY, 631},
    {"XSPHTBYORQ", "pen and ink mode activated", CHEAT_PEN_AND_INK, 641},
    {"XUZCKBPHDJN", "gouraud mode activated", CHEAT_GOURAUD, 651},
    {"RIDYFHB", "first disguise activated", CHEAT_FIRST_DISGUISE, 15210},
    {"RIDYKQL", "second disguise activated", CHEAT_SECOND_DISGUISE, 722},
    {"QQRVKMLUW", "blackout mode activated", CHEAT_BLACKOUT, 781},
    {"HIYRPWXNH", "mmmm... tasty sugary stripes", CHEAT_SUGARY_STRIPES, 840},
    {"GMPTTUDE", "big cheat activated", 0xFFFFFFFFu, 680},
    {"KCYVFOPE", "fun modes activated", FUN_MODES, 15203},
};

namespace {

// Enter-page layout: 0 backdrop, 1 title, 2 entry line, 3 to 30 the 28-cell grid, 31 message, 32
// go back.
constexpr int32_t ENTER_ITEMS = 33;
constexpr int32_t ENTRY_LINE = 2;
constexpr int32_t FIRST_LETTER = 3;
constexpr int32_t MESSAGE_LINE = 31;
constexpr int32_t ENTER_GO_BACK = 32;
// Cheats-page layout: 0 backdrop, 1 title, 2 to 16 the 15 toggles, 17 warp, 18 go back.
constexpr int32_t CHEATS_ITEMS = 19;
constexpr int32_t WARP_ITEM = 17;
constexpr int32_t CHEATS_GO_BACK = 18;

// Table that CheckCheatEntry searches; SetCheatCodeTable replaces it.
const CheatCodeEntry* s_Table = CheatCodeTable;

char Unscramble(char stored, int32_t position)
{
    // The shift grows by 3 for each position and wraps at 26: position 0 shifts by 5, position 9
    // by 32 % 26 = 6.
    const int32_t shift = (5 + 3 * position) % 26;
    // Adding 52 keeps the operand of % non-negative, since both the letter offset and the shift
    // lie in 0..25. For example, stored 'F' at position 0 gives ('F'-'A' - 5) % 26 = 0, which is
    // 'A'.
    return static_cast<char>('A' + ((stored - 'A') - shift + 26 * 2) % 26);
}

bool CodeMatches(const char* stored, const char* typed, int32_t length)
{
    // The typed length must equal the stored length exactly, so a prefix or a longer entry never
    // matches.
    if (stored == nullptr || static_cast<int32_t>(std::strlen(stored)) != length) {
        return false;
    }
    for (int32_t i = 0; i < length; ++i) {
        // A stored character outside A-Z rejects the whole code.
        if (stored[i] < 'A' || stored[i] > 'Z' || Unscramble(stored[i], i) != typed[i]) {
            return false;
        }
    }
    return true;
}

// ---- enter cheat -----------------------------------------------------------------------------
void CheatEntryDrawCursor(MenuItem* item, MenuItemBox* box, MenuPage* page)
{
    // The cursor shows only for the first part of each blink period; CheatEntryMoveCursor advances
    // blink.
    if (g_CheatEntry.blink <= BLINK_SHOWN) {
        // One character cell scales with the screen. At 640 wide, 640 * 11 / 284 = 24 pixels, so
        // cursor 3 sits 72 pixels from the left edge.
        const int32_t w = g_ScreenWidth * 11 / 284;
        const int32_t x = box->left + g_CheatEntry.cursor * w;
        // Opacity follows the page's open and fade animation, and is clamped to 0..255 below.
        const float alpha = page->grow * page->fade * 128.0f;
        Begin2DDrawing();
        FillRect(x, box->bottom, x + w, box->bottom + 2, 255, 255, 255,
                 alpha < 0.0f ? 0 : (alpha > 255.0f ? 255 : static_cast<int32_t>(alpha)));
    }
    // The text is drawn after the underline, so it lies on top.
    MenuDrawItemText(item, box, page, g_CheatEntry.text);
}

void CheatMessageLine(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    const int32_t m = g_CheatEntry.message;
    // An out-of-range index or a missing message shows a single space.
    item->data = m >= 0 && m < CHEAT_CODES && s_Table[m].message != nullptr ? s_Table[m].message : " ";
}

// The letter grid: four rows of seven; left and right wrap in a row, up and down move by a row,
// up from the first row goes to the entry line and down from the last to "go back".
MenuItemDef GridItem(int32_t i)
{
    // Static because item definitions keep the pointer; one string per grid cell.
    static char letters[28][2];
    const int32_t row = i / 7;
    const int32_t col = i % 7;
    const int32_t index = FIRST_LETTER + i;
    // Cells 0 to 25 are the letters; cells 26 and 27 hold special characters for delete and check.
    letters[i][0] = i < 26 ? static_cast<char>('A' + i) : (i == 26 ? '\x03' : '\x04');
    letters[i][1] = '\0';
    const MenuItemSelect select = i < 26 ? CheatEntryAddLetter : (i == 26 ? CheatEntryDelete : CheckCheatEntry);
    // Column 0 starts a new row below the previous one; other columns sit to the right on the same
    // top.
    const uint32_t flags = MenuStyle(2) | (col == 0 ? MENU_Y_AFTER : (MENU_X_AFTER | MENU_KEEP_TOP));
    // The navigation values are relative item offsets. For example, cell 23 (row 3) has item 26,
    // so down is 32 - 26 = 6, which lands on "go back". Column 6's right is -6, which wraps to
    // column 0.
    return Text(letters[i], flags, static_cast<int16_t>(col == 0 ? 20 : 8), static_cast<int16_t>(col == 0 ? 4 : 0),
                static_cast<int8_t>(col == 0 ? 6 : -1), static_cast<int8_t>(col == 6 ? -6 : 1),
                static_cast<int8_t>(row == 0 ? ENTRY_LINE - index : -7),
                static_cast<int8_t>(row == 3 ? ENTER_GO_BACK - index : 7), select);
}

// Built by a constructor at static initialisation because the grid items come from GridItem.
struct EnterItems {
    MenuItemDef items[ENTER_ITEMS];
    EnterItems()
    {
        // Entry line: up is +30 (to "go back") and down is +1 (to the first letter).
        items[0] = Backdrop(BACKDROP_TITLE);
        items[1] = Title("enter cheat", 10);
        // Confirm on the entry line does nothing.
        items[ENTRY_LINE] = Text("", MenuStyle(1), 20, 70, 0, 0, ENTER_GO_BACK - ENTRY_LINE, 1,
                                 MenuSelectAnswer<ReturnZero>, CheatEntryMoveCursor, 0, CheatEntryDrawCursor);
        for (int32_t i = 0; i < 28; ++i) {
            items[FIRST_LETTER + i] = GridItem(i);
        }
        items[MESSAGE_LINE] = Text(" ", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(3), 0, 8, 0, 0, 0, 0, nullptr,
                                   CheatMessageLine);
        // "go back" 6 units below the message line: at 8 its shadow lay on the backdrop's bottom rule.
        items[ENTER_GO_BACK] = Text("go back", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(3), 0, 6, 0, 0,
                                    static_cast<int8_t>(FIRST_LETTER + 21 - ENTER_GO_BACK),
                                    static_cast<int8_t>(ENTRY_LINE - ENTER_GO_BACK), MenuGoBack);
    }
};

// The enter-cheat page's item array, filled once by the constructor.
const EnterItems ENTER_ITEMS_DEF;

// ---- cheats ------------------------------------------------------------------------------------
struct CheatItem {
    uint32_t bit;
    // Label shown while the cheat is off; PrintLabel builds the on form.
    const char* label;       // off state; ": off" becomes ":  on"
};

// Each toggle's item carries its index here in extra.
const CheatItem CHEAT_ITEMS[15] = {
    {CHEAT_INVINCIBLE, "invincibility         : off"},
    {CHEAT_INFINITE_LIVES, "infinite lives        : off"},
    {CHEAT_ALL_WEAPONS, "all weapons           : off"},
    {CHEAT_UNLIMITED_AMMO, "unlimited ammo        : off"},
    {CHEAT_ALL_SPECIAL_OBJECTS, "all special objects   : off"},
    {CHEAT_BIG_HEAD, "big head mode         : off"},
    {CHEAT_TINY, "tiny mode             : off"},
    {CHEAT_BIG_HANDS_FEET, "big hands / feet mode : off"},
    {CHEAT_STICK, "stick mode            : off"},
    {CHEAT_GOURAUD, "gouraud mode          : off"},
    {CHEAT_FIRST_DISGUISE, "first disguise        : off"},
    {CHEAT_SECOND_DISGUISE, "second disguise       : off"},
    {CHEAT_ALL_MAP, "all map               : off"},
    {CHEAT_BLACKOUT, "blackout              : off"},
    {CHEAT_SUGARY_STRIPES, "sugary stripes        : off"},
};

struct WarpTarget {
    uint32_t bit;
    const char* label;
    // Index into the table gives the stepping order; the bits are not in index order (the two boss
    // entries swap).
    int32_t level;           // -1: the credits
};

const WarpTarget WARPS[WARP_TARGETS] = {
    {0x10000, "warp:          port of selm", 1000},  {0x20000, "warp:        river of ashes", 2000},
    {0x40000, "warp:         mire of bones", 3000},  {0x80000, "warp: lair of the pale ones", 4000},
    {0x100000, "warp:   hive of the vespids", 5000}, {0x200000, "warp:  vorgath's skyvessel", 6000},
    {0x800000, "warp:         pale one boss", 7401}, {0x400000, "warp:            queen boss", 7501},
    {0x1000000, "warp:           mother boss", 7601}, {0x2000000, "warp:         vorgath boss", 7602},
    {CHEAT_WARP_CREDITS, "warp:               credits", -1},
};

// Indexed by item index, so it has one buffer per page item.
char s_CheatLabels[CHEATS_ITEMS][LABEL_SIZE];

void CheatToggleLabel(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    const CheatItem& c = CHEAT_ITEMS[item->def->extra];
    // A cheat that is not unlocked shows disabled.
    EnableItem(item, (g_GameState.settings.unlockedCheats & c.bit) != 0);
    if ((g_GameState.settings.activeCheats & c.bit) != 0) {
        PrintLabel(item, s_CheatLabels[item->index], c.label, " on");
    } else {
        SetLabel(item, s_CheatLabels[item->index], c.label);
    }
}

int32_t CheatToggleSelect(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    const CheatItem& c = CHEAT_ITEMS[item->def->extra];
    // A locked cheat may still be the selection (the page opens on "go back", but a cheat locked
    // while selected stays so): it never switches.
    if ((g_GameState.settings.unlockedCheats & c.bit) != 0) {
        // XOR switches the cheat on or off; the toggle stays on the page (return 0).
        g_GameState.settings.activeCheats ^= c.bit;
    }
    return 0;
}

void WarpItemLabel(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    // With no target, the label keeps its last text.
    if (g_WarpTarget >= 0 && g_WarpTarget < WARP_TARGETS) {
        item->data = WARPS[g_WarpTarget].label;
    }
}

struct CheatsItems {
    MenuItemDef items[CHEATS_ITEMS];
    CheatsItems()
    {
        items[0] = Backdrop(BACKDROP_TITLE);
        items[1] = Title("cheats", 10);
        // The first toggle sits 45 below the title and the rest follow directly.
        // MENU_SIDEWAYS_SELECT lets left and right run the select routine.
        for (int32_t i = 0; i < 15; ++i) {
            items[2 + i] = Text(CHEAT_ITEMS[i].label,
                                MENU_CENTRE | MenuStyle(3) | MENU_SIDEWAYS_SELECT | (i == 0 ? 0u : MENU_Y_AFTER), 0,
                                static_cast<int16_t>(i == 0 ? 45 : 1), 0, 0, -1, 1, CheatToggleSelect,
                                CheatToggleLabel, static_cast<uint32_t>(i));
        }
        // Starts with the credits label; WarpItemLabel replaces it with the current target.
        items[WARP_ITEM] = Text(WARPS[WARP_CREDITS].label, MENU_CENTRE | MENU_Y_AFTER | MenuStyle(3) |
                                MENU_SIDEWAYS_SELECT, 0, 4, 0, 0, -1, 1, WarpItemSelect, WarpItemLabel);
        items[CHEATS_GO_BACK] = Text("go back", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(3), 0, 8, 0, 0, -1, 1, MenuGoBack);
    }
};

const CheatsItems CHEATS_ITEMS_DEF;

// Warps are offered only in single-screen, non-network play.
bool SplitOrNetworkPlay() { return g_NetSessionOpen != 0 || g_GameState.settings.splitScreen != 0; }

} // namespace

// The enter page opens on the entry line and the cheats page on "go back"; each page runs its open
// routine first.
const MenuPageDef g_EnterCheatPage = {ENTER_ITEMS_DEF.items, ENTER_ITEMS, CheatEntryReset, nullptr, MenuDrawPage,
                                      nullptr, ENTRY_LINE, 0, 0, nullptr};
const MenuPageDef g_CheatsPage = {CHEATS_ITEMS_DEF.items, CHEATS_ITEMS, WarpItemInit, nullptr, MenuDrawPage,
                                  nullptr, CHEATS_GO_BACK, 0, 0, nullptr};

// Passing null restores the built-in table.
void SetCheatCodeTable(const CheatCodeEntry* table) { s_Table = table != nullptr ? table : CheatCodeTable; }

void ScrambleCheatCode(const char* plain, char* out)
{
    int32_t i = 0;
    // Expects letters A-Z and stops after CHEAT_ENTRY_MAX characters, so out needs room for
    // CHEAT_ENTRY_MAX + 1 bytes.
    for (; plain[i] != '\0' && i < CHEAT_ENTRY_MAX; ++i) {
        const int32_t shift = (5 + 3 * i) % 26;
        // Inverse of Unscramble: 'A' at position 1 shifts by 8 to become 'I'.
        out[i] = static_cast<char>('A' + ((plain[i] - 'A') + shift) % 26);
    }
    out[i] = '\0';
}

// Clears the typed text as well. CheatEntryReset, run when the page opens, clears only the
// message, so the text survives reopening.
void CheatEntryResetText() { g_CheatEntry = CheatEntryState{{}, 0, 0, 0.0f, -1}; }

void CheatEntryReset(MenuPage* /*page*/, MenuPageList* /*list*/) { g_CheatEntry.message = -1; }

int32_t CheatEntryAddLetter(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    CheatEntryState& e = g_CheatEntry;
    e.message = -1;
    e.blink = 0.0f;
    const auto* text = static_cast<const char*>(item->data);
    // A full entry, or a cell without text, adds nothing.
    if (e.length >= CHEAT_ENTRY_MAX || text == nullptr || text[0] == '\0') {
        return 0;
    }
    // Inserts at the cursor. For example, "AC" with cursor 1 moves "C" up one place, writes 'B',
    // and gives "ABC" with cursor 2 and length 3.
    std::memmove(e.text + e.cursor + 1, e.text + e.cursor, static_cast<size_t>(e.length - e.cursor));
    e.text[e.cursor] = text[0];
    e.cursor += 1;
    e.length += 1;
    e.text[e.length] = '\0';
    return 0;
}

int32_t CheatEntryDelete(MenuItem* /*item*/, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    CheatEntryState& e = g_CheatEntry;
    e.message = -1;
    e.blink = 0.0f;
    // Backspace: removes the character before the cursor. For example, "ABC" with cursor 2 becomes
    // "AC" with cursor 1.
    if (e.length == 0 || e.cursor == 0) {
        return 0;
    }
    std::memmove(e.text + e.cursor - 1, e.text + e.cursor, static_cast<size_t>(e.length - e.cursor));
    e.cursor -= 1;
    e.length -= 1;
    e.text[e.length] = '\0';
    return 0;
}

int32_t CheckCheatEntry(MenuItem* /*item*/, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    CheatEntryState& e = g_CheatEntry;
    e.message = -1;
    // Does not stop at the first match. Every matching entry unlocks its mask, and the last one
    // sets the message.
    for (int32_t i = 0; i < CHEAT_CODES; ++i) {
        if (CodeMatches(s_Table[i].code, e.text, e.length)) {
            g_GameState.settings.unlockedCheats |= s_Table[i].mask;
            // The world's copy follows at once, not only at the next level load.
            g_WorldState.unlockedCheats = g_GameState.settings.unlockedCheats;
            e.message = i;
            // A sound of 0 plays nothing.
            if (s_Table[i].sound != 0) {
                SoundPlay(s_Table[i].sound);
            }
        }
    }
    return 0;
}

// Runs each frame for the entry line. It keeps item data pointed at the text and runs the blink
// even while another item is selected.
void CheatEntryMoveCursor(MenuItem* item, MenuPage* page, MenuPageList* /*list*/)
{
    CheatEntryState& e = g_CheatEntry;
    item->data = e.text;
    e.blink += g_FrameTicks;
    if (e.blink >= BLINK_PERIOD) {
        e.blink -= BLINK_PERIOD;
    }
    // Left and right move the cursor only while the entry line is selected.
    if (page->selected != item->index) {
        return;
    }
    if (MenuPadLeft(page) != 0 && e.cursor > 0) {
        e.cursor -= 1;
        e.blink = 0.0f;
    } else if (MenuPadRight(page) != 0 && e.cursor < e.length) {
        e.cursor += 1;
        e.blink = 0.0f;
    }
}

// Steps through the table with wraparound for at most WARP_TARGETS tries and returns the first
// unlocked index, or -1. Without checkStartFirst, the last try lands back on start, so a lone
// unlocked target returns itself.
int32_t WarpTargetStep(int32_t start, int32_t step, int32_t checkStartFirst)
{
    int32_t target = start;
    for (int32_t tries = 0; tries < WARP_TARGETS; ++tries) {
        if (tries > 0 || checkStartFirst == 0) {
            target += step;
            if (target > WARP_TARGETS - 1) target = 0;
            if (target < 0) target = WARP_TARGETS - 1;
        }
        if (target >= 0 && target < WARP_TARGETS && (g_GameState.settings.unlockedCheats & WARPS[target].bit) != 0) {
            return target;
        }
    }
    return -1;
}

void WarpItemInit(MenuPage* page, MenuPageList* /*list*/)
{
    // The first unlocked target from index 0, testing 0 itself.
    g_WarpTarget = WarpTargetStep(0, 1, 1);
    ShowItem(&page->items[WARP_ITEM], g_WarpTarget >= 0 && !SplitOrNetworkPlay());
}

int32_t WarpItemSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    if (g_WarpTarget < 0) {
        return 0;
    }
    // Left or right only changes the target and stays on the page; a failed step keeps the old
    // target.
    if (MenuPadLeft(page) != 0 || MenuPadRight(page) != 0) {
        const int32_t next = WarpTargetStep(g_WarpTarget, MenuPadLeft(page) != 0 ? -1 : 1, 0);
        g_WarpTarget = next >= 0 ? next : g_WarpTarget;
        return 0;
    }
    GameSettingsBlock& s = g_GameState.settings;
    const WarpTarget& target = WARPS[g_WarpTarget];
    // A negative level means the credits warp.
    if (target.level < 0) {
        s.localPlayerCount = 1;
        ClaimStartController(page);
        RequestGameMode(&g_GameState, MODE_CREDITS_WARP);
    } else if (g_GameState.currentMode == MODE_GAMEPLAY) {
        // In play, the level changes in place and the player setup is kept.
        RequestLevelChange(&g_WorldState, target.level, 2);
    } else {
        // From the menus, play starts single-player on the target level.
        s.splitScreen = 0;
        s.localPlayerCount = 1;
        ClaimStartController(page);
        RequestWarpToLevel(&g_GameState, target.level);
    }
    // Returns 1 only when a warp was requested.
    return 1;
}

void ClaimStartController(MenuPage* page)
{
    GameSettingsBlock& s = g_GameState.settings;
    // Every control record but the first is switched off; record 0 takes the chosen pad.
    for (int32_t k = 1; k < CONTROL_RECORDS; ++k) {
        s.controls[k].active = 0;
    }
    int32_t index = -1;
    // The first local pad with A, B or Start latched wins.
    for (int32_t i = 0; i < LOCAL_PADS && index < 0; ++i) {
        if ((g_Pads[i].latchedPressed & (PAD_A | PAD_B | PAD_START)) != 0) {
            index = i;
        }
    }
    if (index < 0) {
        // No pad newly confirms (the confirm came through the merged pad): the page's own pad when
        // it is a local one, else the first.
        const PadRecord* pad = page != nullptr ? page->pad : nullptr;
        // The page pad is used only when it points into the local pad array.
        index = pad != nullptr && pad >= g_Pads && pad < g_Pads + LOCAL_PADS ? static_cast<int32_t>(pad - g_Pads) : 0;
    }
    s.controls[0].active = 1;
    s.controls[0].controllerIndex = static_cast<uint8_t>(index);
    if (page != nullptr) {
        // The page follows the claimed pad from now on.
        page->pad = &g_Pads[index];
    }
    SoundUnmute();
}
