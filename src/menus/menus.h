// menus.h -- in-game menus, settings and saved games: what the rest of the game uses: the
// loading of the game settings block (game/gamesettings.h), the menu engine and its pages,
// cheats and player-name entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/lists.h"
#include "game/gamesettings.h"

struct ActorAI;
struct ActorRecord;

// ---- Game settings (settings.cpp) -----------------------------------------------------------
// Fills the block from "./ulmar2.ini": the "Audio" volumes (written back at once, so the keys
// exist), the "Game" keys with their defaults, every other field its default, the control records,
// record 0 active, and last both cheat words 0x4000000.
void LoadGameSettings(GameSettingsBlock* block);
// Defaults of the record, then the "Game" sensitivities, auto aim and quick weapon select, handicap
// 0 and the default name of its controller index.
void LoadControlSettings(PlayerControlRecord* record, int32_t controllerIndex);
// "player 1".."player 4" for controller indices 0-3; other records keep their name bytes.
void SetDefaultPlayerName(PlayerControlRecord* record);
uint8_t GetHorizontalSensitivity();
uint8_t GetVerticalSensitivity();
// Volume steps: 16 for 255, else (v - 128) / 8 truncated toward zero. Setting n (clamped to
// -16..16) stores 255 for 16, else (n + 16) x 8.
int32_t VolumeStepOf(uint8_t volume);
uint8_t VolumeOfStep(int32_t step);
int32_t GetMusicVolumeStep();
int32_t GetEffectsVolumeStep();
int32_t GetSpeechVolumeStep();
void SetMusicVolumeStep(int32_t step);
void SetEffectsVolumeStep(int32_t step);
void SetSpeechVolumeStep(int32_t step);
uint8_t GetStereoSwitch();
void SetStereoSwitch(uint8_t on);

// ---- Menu engine (menuengine.cpp) ------------------------------------------------------------
struct PadRecord;
struct ViewRecord;
struct CacheBlock;
struct MenuPage;
struct MenuItem;
struct MenuItemBox;
struct MenuPageDef;
struct MenuPageList;

// The rectangle of the view that owns a page list, in 2-D screen pixels.
struct MenuViewRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A page's update and an item's select return non-zero to close the page.
using MenuPageRoutine = void (*)(MenuPage* page, MenuPageList* list);
using MenuPageUpdate = int32_t (*)(MenuPage* page, MenuPageList* list);
using MenuPageDraw = int32_t (*)(MenuPage* page, const MenuViewRect* view);
using MenuItemDraw = void (*)(MenuItem* item, MenuItemBox* box, MenuPage* page);
using MenuItemUpdate = void (*)(MenuItem* item, MenuPage* page, MenuPageList* list);
using MenuItemSelect = int32_t (*)(MenuItem* item, MenuPage* page, MenuPageList* list);

// An item's select that answers what one of the shared routines of no arguments answers: the page
// tables take ReturnZero (confirm on the item does nothing) and SoundAvailable (always 1: the item
// closes its page) as their callbacks this way.
template <int32_t (*Answer)()>
int32_t MenuSelectAnswer(MenuItem* /*item*/, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    return Answer();
}

inline constexpr uint32_t MENU_ITEM_TEXT = 0;
inline constexpr uint32_t MENU_ITEM_PICTURE = 1;
inline constexpr uint32_t MENU_ITEM_MODEL = 3;

// Item flags.
inline constexpr uint32_t MENU_CENTRE = 0x1;
inline constexpr uint32_t MENU_ALIGN_LEFT = 0x2;
inline constexpr uint32_t MENU_ALIGN_RIGHT = 0x4;
inline constexpr uint32_t MENU_PASSIVE = 0x8;
inline constexpr uint32_t MENU_STYLE_0 = 0x20;          // styles 0-8: 0x20 << n
inline constexpr uint32_t MENU_STYLE_BITS = 0x3FE0;
inline constexpr uint32_t MENU_X_AFTER = 0x4000;        // x from the previous right edge
inline constexpr uint32_t MENU_KEEP_LEFT = 0x8000;
inline constexpr uint32_t MENU_Y_AFTER = 0x10000;       // y from the previous bottom edge
inline constexpr uint32_t MENU_KEEP_TOP = 0x20000;
inline constexpr uint32_t MENU_RETURN_LEFT = 0x40000;   // reached moving right: left leads back
inline constexpr uint32_t MENU_RETURN_RIGHT = 0x80000;
inline constexpr uint32_t MENU_RETURN_UP = 0x100000;    // reached moving down: up leads back
inline constexpr uint32_t MENU_RETURN_DOWN = 0x200000;
inline constexpr uint32_t MENU_SIDEWAYS_SELECT = 0x400000;
inline constexpr uint32_t MENU_VISIBLE = 0x800000;
inline constexpr uint32_t MENU_ENABLED = 0x1000000;
inline constexpr uint32_t MENU_MODEL_STARTED = 0x2000000;
inline constexpr uint32_t MENU_INITIALISER = 0x4000000;
inline constexpr uint32_t MENU_TITLE = 0x8000000;
inline constexpr uint32_t MENU_FILL_VIEW = 0x10000000;
inline constexpr uint32_t MENU_FULL_VIEW = 0x20000000;
inline constexpr uint32_t MENU_BACKDROP = 0x40000000;
inline constexpr uint32_t MENU_BACKDROP_SPLIT = 0x80000000;

inline constexpr uint32_t MenuStyle(int32_t n) { return MENU_STYLE_0 << n; }

// Steps of an item: index change for left, right, up, down.
inline constexpr int32_t MENU_LEFT = 0;
inline constexpr int32_t MENU_RIGHT = 1;
inline constexpr int32_t MENU_UP = 2;
inline constexpr int32_t MENU_DOWN = 3;

// The data of a model item: the actor type, the attributes to look up, the model's place before
// the view camera, its scale, its size in view units and its spin (radians per tick).
struct MenuModelDef {
    int32_t actorType;
    int32_t objectClass;
    int32_t classWord;
    float x, y, z;
    float scaleX, scaleY, scaleZ;
    int32_t width;
    int32_t height;
    float spin;
};

struct MenuItemDef {
    uint32_t kind;
    uint32_t flags;
    int16_t x;
    int16_t y;
    int8_t steps[4];
    const void* data;          // text, picture id (MenuPictureId) or MenuModelDef
    MenuItemDraw draw;
    MenuItemUpdate update;
    MenuItemSelect select;
    uint32_t extra;
};

struct MenuPageDef {
    const MenuItemDef* items;
    int16_t itemCount;
    MenuPageRoutine open;
    MenuPageRoutine close;
    MenuPageDraw draw;
    MenuPageUpdate update;
    int16_t initialItem;
    int16_t xOffset;
    int16_t yOffset;
    const MenuPageDef* backPage;
};

// A picture item's data word.
inline const void* MenuPictureId(int32_t id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id)); }
inline int32_t MenuPictureOf(const void* data) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(data)); }

// A model item's private copy of its attributes and the state of its actor.
struct MenuModelBuffer {
    alignas(16) uint8_t actor[1024];  // room for the model's actor record (ActorRecord)
    uint8_t attributes[156];
    int32_t loaded;
    float height;
    float yaw;
};

struct MenuItem {
    int32_t index;
    uint32_t kind;
    uint32_t flags;
    int16_t x;
    int16_t y;
    int8_t steps[4];
    const void* data;
    const MenuItemDef* def;
    int32_t value;
    MenuModelBuffer* model;
    MenuPage* page;
};

struct MenuItemBox {
    int32_t index;
    int32_t width;
    int32_t height;
    float scaleX;
    float scaleY;
    int32_t left, right, top, bottom;
};

inline constexpr int16_t MENU_FADE_IN = 0;
inline constexpr int16_t MENU_GROW = 1;
inline constexpr int16_t MENU_ACTIVE = 2;
inline constexpr int16_t MENU_SHRINK = 3;
inline constexpr int16_t MENU_FADE_OUT = 4;

struct MenuPage {
    int16_t selected;
    int16_t xOffset;
    int16_t yOffset;
    CacheBlock* allocation;
    MenuItem* items;
    int32_t itemCount;
    const MenuPageDef* def;
    const MenuPageDef* back;
    int32_t userValue;
    PadRecord* pad;
    int32_t extra;
    int16_t state;
    float age;
    float fade;
    float grow;
    int32_t shadow;
    int32_t backdropDrawn;
    ViewRecord* owner;
    MenuPageList* list;
    MenuPage* prev;
    MenuPage* next;
};

// A page list: pages pushed at the head; owner null means the full 2-D screen.
struct MenuPageList {
    ListHeader header;
    int16_t counter;
    ViewRecord* owner;
};

// The global list of pages not owned by a player (the built-in full-screen view's).
extern MenuPageList g_MenuPages;
// Set by Escape while a menu is open; with NoReopen a page closes without reopening its back page.
extern int32_t g_MenuBackRequest;
extern int32_t g_MenuBackNoReopen;
// The pause page: "go back" closes it although it has no back page (null until it exists).
extern const MenuPageDef* g_PauseMenuPage;
extern const MenuPageDef g_PausePage;

void MenuListInit(MenuPageList* list, ViewRecord* owner = nullptr);
// Allocates the page ("menu", flags 0x3b), builds it and pushes it at the head; none (nothing
// pushed) when the cache has no room.
MenuPage* MenuOpenPage(MenuPageList* list, const MenuPageDef* def, const MenuPageDef* back, int32_t userValue,
                       PadRecord* pad, int32_t extra);
MenuPage* MenuOpen(MenuPageList* list, const MenuPageDef* def, int32_t userValue, PadRecord* pad, int32_t extra);
MenuPage* MenuOpenSubPage(MenuPageList* list, MenuPage* calling, const MenuPageDef* def);
// Select routine: reopens the back page with its own back page (none when there is none).
int32_t MenuGoBack(MenuItem* item, MenuPage* page, MenuPageList* list);
void MenuUpdateAll(MenuPageList* list);
// Closes and frees every page of the list at once (close routines run), as when the title menu
// gives way to the title picture, whose frames step no menus.
void MenuCloseAll(MenuPageList* list);
int32_t MenuDrawAll(MenuPageList* list);
// The number of pages of the list that are not fading out; 0 means no menu is open.
int32_t MenuCountOpen(const MenuPageList* list);
// 1 when the page has finished fading out.
int32_t MenuUpdatePage(MenuPage* page, MenuPageList* list);
void MenuMoveSelection(MenuPage* page, int32_t direction);
int32_t MenuDrawPage(MenuPage* page, const MenuViewRect* view);
// The most items a page definition holds.
inline constexpr int32_t MENU_MAX_ITEMS = 64;
// Where the page's visible items lie on the screen as its draw places them (boxes: one per item,
// by index; hidden items' boxes untouched). 0 when the page has nothing to place.
int32_t MenuPlaceItems(const MenuPage* page, const MenuViewRect* view, MenuItemBox* boxes);
// Lays the item out over box (the previous item's box; zeroed for the first) in the view.
void MenuItemLayout(const MenuItem* item, MenuItemBox* box, const MenuViewRect* view);
void MenuDrawTextItem(MenuItem* item, MenuItemBox* box, MenuPage* page);
void MenuDrawItemText(MenuItem* item, MenuItemBox* box, MenuPage* page, const char* text);
void MenuDrawPictureItem(MenuItem* item, MenuItemBox* box, MenuPage* page);
void MenuDrawModelItem(MenuItem* item, MenuItemBox* box, MenuPage* page);
// A model item's part draws (its actor's draw hook): the part in the menu model's light between
// the overlay brackets; the lit one (the selected item) glows red with the highlight's pulse.
void MenuModelDrawLit(ActorRecord* actor, ActorAI* ai, void* context);
void MenuModelDrawPlain(ActorRecord* actor, ActorAI* ai, void* context);
void MenuModelSetType(MenuItem* item, int32_t objectClass, int32_t classWord);
// Left subtracts the step; right (or confirm) adds it; out of range clamps or, with wrap, wraps.
int32_t MenuAdjustValue(MenuPage* page, int32_t value, int32_t step, int32_t min, int32_t max, int32_t wrap);
int32_t MenuAdjustValueLeftRight(MenuPage* page, int32_t value, int32_t step, int32_t min, int32_t max,
                                 int32_t wrap);
int32_t MenuItemTextLength(const MenuItem* item);
// The highlight bar's alpha for a frame count, grow and fade (0..255).
int32_t MenuHighlightAlpha(uint32_t frame, float grow, float fade);
// The view rectangle of a list's owner (the full 2-D screen without one).
MenuViewRect MenuListView(const MenuPageList* list);
// Newly pressed confirm, held left or right, on the page's pad (no sound).
int32_t MenuPadConfirm(const MenuPage* page);
int32_t MenuPadLeft(const MenuPage* page);
int32_t MenuPadRight(const MenuPage* page);

// Width of the text up to a NUL or a newline: the sum of CharAdvance (the 2-D drawer uses it).
float MeasureTextWidth(const char* text, float unit, float special);
// The advance of ch: unit x 0.4 for '!' and '.', x 0.5 for 'I'/'i', x 1.2 for 'M'/'m', x 0.8 for
// 'A'/'a' and x 0.7 for 'L'/'l' before 't'/'T'; special for '$', '&' and '~'; else unit.
float CharAdvance(char ch, char next, float unit, float special);

// ---- Pages -------------------------------------------------------------------------------------
extern const MenuPageDef g_TitleMenuPageDef;
// The title menu page definition (mode 8 opens it).
extern const MenuPageDef* const g_TitleMenuPage;
extern const MenuPageDef g_QuitGamePage;
extern const MenuPageDef g_ExitToWindowsPage;
extern const MenuPageDef g_OptionsPage;
extern const MenuPageDef g_SoundOptionsPage;
extern const MenuPageDef g_EnterCheatPage;
extern const MenuPageDef g_CheatsPage;
extern const MenuPageDef g_NameEntryPage;

// The music to play again when "sound options" goes back, and whether it was opened from the
// pause page (the sound engine is then muted again).
extern int32_t g_SoundOptionsMusic;
extern int32_t g_SoundOptionsFromPause;

// The page's control record: that of the player its pad drives, or record 0 without one.
PlayerControlRecord* MenuPageControlRecord(MenuPage* page);
// The game-side request for the launcher's controller page: counted, and posted to the launcher.
void RequestControllerPage();
int32_t ControllerPageRequests();
void ClearControllerPageRequests();

// ---- Cheats (cheats.cpp) -------------------------------------------------------------------
inline constexpr int32_t CHEAT_ENTRY_MAX = 22;
inline constexpr int32_t CHEAT_CODES = 12;
inline constexpr int32_t WARP_TARGETS = 11;
inline constexpr int32_t WARP_CREDITS = 10;

struct CheatCodeEntry {
    const char* code;          // scrambled
    const char* message;
    uint32_t mask;
    int32_t sound;
};

struct CheatEntryState {
    char text[CHEAT_ENTRY_MAX + 1];
    int32_t length;
    int32_t cursor;
    float blink;
    int32_t message;           // -1 none
};

extern const CheatCodeEntry CheatCodeTable[CHEAT_CODES];
extern CheatEntryState g_CheatEntry;
extern int32_t g_WarpTarget;
// The table CheckCheatEntry reads (tests put one of their own in; null: CheatCodeTable).
void SetCheatCodeTable(const CheatCodeEntry* table);
// Scrambles a plain code the way the table stores it (out holds at least CHEAT_ENTRY_MAX + 1).
void ScrambleCheatCode(const char* plain, char* out);
void CheatEntryResetText();

void CheatEntryReset(MenuPage* page, MenuPageList* list);
int32_t CheatEntryAddLetter(MenuItem* item, MenuPage* page, MenuPageList* list);
int32_t CheatEntryDelete(MenuItem* item, MenuPage* page, MenuPageList* list);
int32_t CheckCheatEntry(MenuItem* item, MenuPage* page, MenuPageList* list);
void CheatEntryMoveCursor(MenuItem* item, MenuPage* page, MenuPageList* list);
int32_t WarpTargetStep(int32_t start, int32_t step, int32_t checkStartFirst);
void WarpItemInit(MenuPage* page, MenuPageList* list);
int32_t WarpItemSelect(MenuItem* item, MenuPage* page, MenuPageList* list);
void ClaimStartController(MenuPage* page);

// ---- Player name entry (nameentry.cpp) -------------------------------------------------------
struct NameEntrySlot {
    int32_t cursor;
    float blink;
    int32_t length;
    char text[9];
};
extern NameEntrySlot g_NameEntrySlots[4];
// The page's player index p (0..3): its place among the players, else its user value.
int32_t NameEntryPlayerIndex(const MenuPage* page);
void NameEntryOpen(MenuPage* page, MenuPageList* list);
int32_t NameEntryAddChar(MenuItem* item, MenuPage* page, MenuPageList* list);
int32_t NameEntryDelete(MenuItem* item, MenuPage* page, MenuPageList* list);
int32_t NameEntryDone(MenuItem* item, MenuPage* page, MenuPageList* list);

// ---- Save pak and game flow (savepages.cpp, gameflow.cpp) ---------------------------------------
// Chooses the pak used for saving when none is chosen: the first controller 0-3 with a pak
// (-1 when none).
void SelectSavePak();
int32_t HasSavePak();
extern int32_t g_SavePak;

// Set by the "new game" menu action, cleared by the gameplay starts.
extern int32_t g_NewGameRequested;
// While set, a finished cut-scene holds its last frame; cleared by the saved-game restore.
extern int32_t g_CinemaHoldFlag;
// Set while a saved game waits to be restored (the world then keeps its persistent bits).
extern int32_t g_SavedGameWaiting;

