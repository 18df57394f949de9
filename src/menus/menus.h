// menus.h -- in-game menus, settings and saved games: what the rest of the game uses.
// Provisional: the settings block, its defaults and the page-list count stand in here until the
// menu engine and the settings pages land; the block's layout is final (saves store it).
#pragma once

#include <cstddef>
#include <cstdint>

// One player's settings and statistics, stored inside the settings block (288 bytes).
struct PlayerControlRecord {
    uint16_t roundCounters[4];          // suicides, deaths, frags, tags
    uint16_t opponentCounters[4][32];   // per opponent: tagged-by, tags-of, killed-by, frags-of
    uint8_t active;
    uint8_t horizontalSensitivity;      // 8..248, 128 normal
    uint8_t verticalSensitivity;
    uint8_t controlScheme;              // 0 expert, 1 arcade
    uint8_t reserved268;
    uint8_t reserved269;
    uint8_t autoAim;
    uint8_t controllerIndex;
    uint8_t character;
    uint8_t quickWeaponSelect;
    uint8_t handicap;
    char name[8];                       // blank-padded, no terminator
    uint8_t rest[5];
};
static_assert(sizeof(PlayerControlRecord) == 288, "stored inside saves");
static_assert(offsetof(PlayerControlRecord, active) == 264);
static_assert(offsetof(PlayerControlRecord, name) == 275);

inline constexpr int32_t CONTROL_RECORDS = 33;   // record 0 the single player, 1-32 multiplayer

// All settings the game side reads while it runs (9,572 bytes, stored byte for byte in saves).
struct GameSettingsBlock {
    uint32_t activeCheats;
    uint32_t unlockedCheats;
    int32_t difficulty;                 // 8 easy, 16 medium, 32 hard
    int32_t lightingGamma;
    uint16_t opacityStep;
    uint8_t opacity;
    uint8_t stereo;
    uint8_t musicVolume;
    uint8_t effectsVolume;
    uint8_t speechVolume;
    uint8_t bloodColour;                // 0 off, 1 red, 2 green
    uint8_t reserved24;
    uint8_t splitScreen;
    uint8_t localPlayerCount;
    uint8_t viewOption;
    float playerSpeedFactor;
    uint8_t bloodLust[5];               // time limit, score limit, level, texture set, crosshairs
    uint8_t fragTag[5];
    uint8_t teamBlood[5];
    uint8_t pad47;
    uint8_t weaponSwitches[12];
    uint8_t reserved60[4];
    PlayerControlRecord controls[CONTROL_RECORDS];
    int32_t reserved9568;
};
static_assert(sizeof(GameSettingsBlock) == 9572, "stored inside saves");
static_assert(offsetof(GameSettingsBlock, splitScreen) == 25);
static_assert(offsetof(GameSettingsBlock, playerSpeedFactor) == 28);
static_assert(offsetof(GameSettingsBlock, bloodLust) == 32);
static_assert(offsetof(GameSettingsBlock, fragTag) == 37);
static_assert(offsetof(GameSettingsBlock, teamBlood) == 42);
static_assert(offsetof(GameSettingsBlock, weaponSwitches) == 48);
static_assert(offsetof(GameSettingsBlock, controls) == 64);
static_assert(offsetof(GameSettingsBlock, reserved9568) == 9568);

// Provisional: fills the block with its defaults; reading the settings file comes with the
// settings-file layer.
void LoadGameSettings(GameSettingsBlock* block);

// Provisional page list until the menu engine lands: pages carry only their links and state.
struct MenuPage {
    MenuPage* prev;
    MenuPage* next;
    int32_t state;                      // 4 = fading out
};
struct MenuPageList {
    MenuPage* head;
    MenuPage* tail;
    int32_t count;
    int16_t counter;
};

extern MenuPageList g_MenuPages;

// The number of pages of the list that are not fading out; 0 means no menu is open.
int32_t MenuCountOpen(const MenuPageList* list);

// ---- Game-loop services (provisional) ---------------------------------------------------
// Stand-ins for what the frame loop and the game modes use of the settings, the menu engine and
// the saved games; replaced by the game settings block and option pages (volume steps), the menu
// engine (text width, page opening) and the controller pak layer and save pages when they land.

// The effects volume of the settings block from a step (-16..16): 16 gives 255, else
// (step + 16) x 8.
void SetEffectsVolumeStep(int32_t step);
// The step of the settings' effects volume: 16 for 255, else volume / 8 - 16.
int32_t GetEffectsVolumeStep();
// Width of the text up to a NUL or a newline: the sum of CharAdvance.
float MeasureTextWidth(const char* text, float unit, float special);
// The advance of ch: unit x 0.4 for '!' and '.', x 0.5 for 'I'/'i', x 1.2 for 'M'/'m', x 0.8 for
// 'A'/'a' and x 0.7 for 'L'/'l' before 't'/'T'; special for '$', '&' and '~'; else unit.
float CharAdvance(char ch, char next, float unit, float special);

struct MenuPageDef;
// Opens a page with no back page. Provisional: notes the call and opens nothing (null).
MenuPage* MenuOpen(MenuPageList* list, const MenuPageDef* def, int32_t userValue, int32_t pad,
                   int32_t extra);
// The title menu page definition (provisional: none).
extern const MenuPageDef* const g_TitleMenuPage;

// Chooses the pak used for saving: the first controller with a pak (none on this host: -1).
void SelectSavePak();
int32_t HasSavePak();
extern int32_t g_SavePak;

// Set by the "new game" menu action, cleared by the gameplay starts.
extern int32_t g_NewGameRequested;
// While set, a finished cut-scene holds its last frame; cleared by the saved-game restore.
extern int32_t g_CinemaHoldFlag;
// Set while a saved game waits to be restored (the world then keeps its persistent bits).
extern int32_t g_SavedGameWaiting;

// ---- Input services (provisional) ---------------------------------------------------------
// Stand-ins for what the input code reads of the option pages and the menu engine; replaced by
// the settings block's option pages and the menu engine when they land.

// The first player's "Horizontal" and "Vertical" sensitivities (0..255) of the game settings.
int32_t GetHorizontalSensitivity();
int32_t GetVerticalSensitivity();
// The menu engine's go-back request: set by Escape while a page is open.
extern int32_t g_MenuBackRequest;
