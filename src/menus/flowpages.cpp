// flowpages.cpp -- the inventory page, the "continue ?" page, and the routines the player's death
// and end states open their pages with.
#include <cstdio>

#include "audio/audio.h"
#include "base/framestate.h"
#include "game/gamestate.h"
#include "menus/flowpages.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "menus/savepages.h"
#include "pads/pads.h"
#include "player/damage.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/views.h"
#include "render/draw2d.h"

using namespace menupages;

namespace {

// ---- Inventory ----------------------------------------------------------------------------------
constexpr int32_t INVENTORY_OK = INVENTORY_ITEMS - 1;
constexpr int32_t KEYS_FIRST_WORLD = 4;    // the level-6 keys of world 5 (indices 0..2) and 6 (3..5)
constexpr int32_t KEYS_SECOND_WORLD = 5;

// Player owning the page's pad, else the first player; may be null.
PlayerRecord* PagePlayer(const MenuPage* page)
{
    if (page->pad != nullptr) {
        if (PlayerRecord* p = PlayerByController(&g_Players, page->pad)) return p;
    }
    return PlayersFirst(&g_Players);
}

void InventoryIconDraw(MenuItem* item, MenuItemBox* box, MenuPage* page)
{
    // extra packs the icon's kind in the bits above 8 and its index in the low 8 bits.
    const uint32_t word = item->def->extra;
    const bool owned = InventoryIconOwned(PagePlayer(page), static_cast<int32_t>(word >> 8),
                                          static_cast<int32_t>(word & 0xFF)) != 0;
    MenuDrawPictureItem(item, box, page);
    // Owned items draw plain.
    if (owned) return;
    // Items not owned show dark grey: the picture under a veil of (50, 50, 50).
    const int32_t alpha = static_cast<int32_t>(page->grow * page->fade * 255.0f);
    Begin2DDrawing();
    FillRect(box->left, box->top, box->right, box->bottom, 50, 50, 50, alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
}

// The log tells what the page shows.
void InventoryOpen(MenuPage* page, MenuPageList*)
{
    const PlayerRecord* p = PagePlayer(page);
    int32_t icons = 0, owned = 0;
    // Counts only items drawn by InventoryIconDraw; row labels and "ok" are skipped.
    for (const MenuItemDef* d = page->def->items; d < page->def->items + page->def->itemCount; ++d) {
        if (d->draw != InventoryIconDraw) continue;
        ++icons;
        owned += InventoryIconOwned(p, static_cast<int32_t>(d->extra >> 8), static_cast<int32_t>(d->extra & 0xFF));
    }
    std::fprintf(stderr, "Inventory page: %d of %d items owned\n", owned, icons);
}

int32_t InventoryOk(MenuItem* item, MenuPage* page, MenuPageList* list)
{
    SoundUnmute();
    MenuGoBack(item, page, list);
    return 1;
}

MenuItemDef Icon(int32_t kind, int32_t index, int16_t gap)
{
    // Passive, so never selectable. The icon is placed after the previous one on the same top; gap
    // is the horizontal spacing.
    return MenuItemDef{MENU_ITEM_PICTURE, MENU_PASSIVE | MENU_X_AFTER | MENU_KEEP_TOP, gap, 0, {0, 0, -1, 1},
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(kind)), InventoryIconDraw, nullptr,
                       nullptr, InventoryWord(kind, index)};
}

MenuItemDef RowLabel(const char* text)
{
    // A left-aligned, passive label that starts a new row.
    return Text(text, MENU_ALIGN_LEFT | MENU_Y_AFTER | MENU_PASSIVE | MenuStyle(2), 30, 6, 0, 0, -1, 1, nullptr);
}

// Each row is a label followed by icons. The first icon uses gap 8, icons in the same set use 2,
// and a new kind uses 6.
const MenuItemDef INVENTORY_ITEMS_DEF[INVENTORY_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    Title("inventory", 10),
    RowLabel("1"), Icon(4310, 0, 8), Icon(4310, 1, 2), Icon(4310, 2, 2), Icon(4320, 0, 6), Icon(4320, 1, 2),
    Icon(4320, 2, 2), Icon(4360, 0, 6), Icon(4500, 0, 6),
    RowLabel("2"), Icon(4330, 0, 8), Icon(4330, 1, 2), Icon(4330, 2, 2), Icon(4402, 0, 6), Icon(4382, 0, 6),
    Icon(4361, 0, 6), Icon(4500, 1, 6),
    RowLabel("3"), Icon(4340, 0, 8), Icon(4340, 1, 2), Icon(4340, 2, 2), Icon(4400, 0, 6), Icon(4380, 0, 6),
    Icon(4362, 0, 6), Icon(4500, 2, 6),
    RowLabel("4"), Icon(4350, 0, 8), Icon(4350, 1, 2), Icon(4350, 2, 2), Icon(4404, 0, 6), Icon(4384, 0, 6),
    Icon(4363, 0, 6), Icon(4500, 3, 6),
    RowLabel("5"), Icon(4350, 3, 8), Icon(4350, 4, 2), Icon(4350, 5, 2), Icon(4403, 0, 6), Icon(4383, 0, 6),
    Icon(4364, 0, 6), Icon(4500, 4, 6),
    RowLabel("6"), Icon(4401, 0, 8), Icon(4381, 0, 6), Icon(4365, 0, 6), Icon(4500, 5, 6),
    Line("ok", MenuStyle(2), 12, InventoryOk),
};

// ---- "continue ?" -------------------------------------------------------------------------------
constexpr int32_t CONTINUE_ITEMS = 3;
// The page opens with "yes" selected.
constexpr int32_t CONTINUE_YES = 1;

PlayerRecord* PlayerOfPage(const MenuPage* page)
{
    // The page's userValue is taken as a player index when it is in range; otherwise the page's
    // pad decides.
    if (page->userValue >= 0 && page->userValue < g_Players.count && g_Players.players != nullptr)
        return &g_Players.players[page->userValue];
    return PagePlayer(page);
}

int32_t ContinueYes(MenuItem*, MenuPage* page, MenuPageList*)
{
    // Restarts only when a player is found.
    if (PlayerRecord* p = PlayerOfPage(page)) PlayerRestart(p);
    return 1;
}

int32_t ContinueNo(MenuItem*, MenuPage* page, MenuPageList*)
{
    PlayerQuitsGame(PlayerOfPage(page));
    return 1;
}

const MenuItemDef CONTINUE_ITEMS_DEF[CONTINUE_ITEMS] = {
    Text("continue ?", MENU_CENTRE | MenuStyle(2), 0, 70, 0, 0, -1, 1, nullptr),
    Line("yes", MenuStyle(2), 10, ContinueYes),
    Line("no", MenuStyle(2), 4, ContinueNo),
};

// The player's own view list in a split-screen game, else the global list.
MenuPageList* ListOf(PlayerRecord* p)
{
    // Only split-screen play with a player view uses the per-player list.
    if (p != nullptr && p->view != nullptr && g_GameState.settings.splitScreen != 0) return &p->view->pages;
    return &g_MenuPages;
}

PlayerRecord* PlayerAt(int32_t index)
{
    // Returns null for a missing player array or an out-of-range index.
    if (g_Players.players == nullptr || index < 0 || index >= g_Players.count) return nullptr;
    return &g_Players.players[index];
}

PadRecord* PadOf(PlayerRecord* p) { return p != nullptr ? p->input.pad : nullptr; }

} // namespace

int32_t InventoryIconOwned(const PlayerRecord* player, int32_t kind, int32_t index)
{
    if (player == nullptr) return 0;
    if (kind == ITEM_LEVEL_6_KEY) {
        // Key icons 0 to 2 compare against world 5's count and 3 to 5 against world 6's. For
        // example, with levelKeys[5] = 2, icons 3 and 4 are lit and icon 5 is dark.
        if (index <= 2) return index < player->levelKeys[KEYS_FIRST_WORLD] ? 1 : 0;
        return index - 3 < player->levelKeys[KEYS_SECOND_WORLD] ? 1 : 0;
    }
    // Nuke parts are one flag per world.
    if (kind == ITEM_NUKE_PART) return index >= 0 && index < WORLD_COUNT && player->nukeParts[index] != 0 ? 1 : 0;
    // Other kinds are lit up to the collected count: 2 collected lights icons 0 and 1.
    return index < PlayerItemCollected(player, kind) ? 1 : 0;
}

void PlayerQuitsGame(PlayerRecord* player)
{
    // The last active player, or no player, ends the game back at the title.
    if (g_Players.active.count <= 1 || player == nullptr) {
        RequestReturnToTitle(&g_GameState);
        return;
    }
    // The players' frame takes a player whose camera went off out of the game.
    player->cameraMode = 0;
}

void OpenContinuePage(int32_t playerIndex)
{
    PlayerRecord* p = PlayerAt(playerIndex);
    MenuOpen(ListOf(p), &g_ContinuePage, playerIndex, PadOf(p), 0);
}

void ShowGameOverNotice(int32_t playerIndex)
{
    PlayerRecord* p = PlayerAt(playerIndex);
    MenuOpen(&g_MenuPages, &g_GameOverNoticePage, playerIndex, PadOf(p), 0);
}

void OpenRoundStatsPage(int32_t playerIndex)
{
    PlayerRecord* p = PlayerAt(playerIndex);
    // playerIndex & 3 picks one of the four per-player stats pages.
    MenuOpen(ListOf(p), &g_RoundStatsPages[STATS_ROUND_END][playerIndex & 3], playerIndex, PadOf(p), 0);
}

void OpenFinalStatsPage(int32_t playerIndex)
{
    PlayerRecord* p = PlayerAt(playerIndex);
    MenuOpen(ListOf(p), &g_RoundStatsPages[STATS_GAME_END][playerIndex & 3], playerIndex, PadOf(p), 0);
}

void OpenFinalScorePage(int32_t playerIndex)
{
    PlayerRecord* p = PlayerAt(playerIndex);
    // The final score opens on the global list even in split screen.
    MenuOpen(&g_MenuPages, &g_FinalScorePage, playerIndex, PadOf(p), 0);
}

// The inventory page opens on its last item, "ok".
const MenuPageDef g_InventoryPage = {INVENTORY_ITEMS_DEF, INVENTORY_ITEMS, InventoryOpen, nullptr, MenuDrawPage,
                                     nullptr, INVENTORY_OK, 0, 0, nullptr};
const MenuPageDef g_ContinuePage = {CONTINUE_ITEMS_DEF, CONTINUE_ITEMS, nullptr, nullptr, MenuDrawPage, nullptr,
                                    CONTINUE_YES, 0, 0, nullptr};
