// gamemodes.h -- the twenty game modes: their table of {start, update, draw} handlers and the
// drawing the modes share.
#pragma once

#include <cstdint>

#include "game/gamestate.h"

using GameModeHandler = void (*)(GameState* state);

struct GameModeEntry {
    GameModeHandler start;
    GameModeHandler update;
    GameModeHandler draw;
};

inline constexpr int32_t GAME_MODES = 20;
inline constexpr int32_t MODE_PAK_CHECK = 0;
inline constexpr int32_t MODE_RATING = 2;
inline constexpr int32_t MODE_EXPANSION = 3;
inline constexpr int32_t MODE_INTRO_1 = 4;
inline constexpr int32_t MODE_INTRO_2 = 5;
inline constexpr int32_t MODE_TITLE_PICTURE = 7;
inline constexpr int32_t MODE_ATTRACT_A = 9;
inline constexpr int32_t MODE_ATTRACT_B = 10;
inline constexpr int32_t MODE_LOADED_CINEMA = 11;
inline constexpr int32_t MODE_GAMEPLAY_CINEMA = 12;
inline constexpr int32_t MODE_LOAD_GAME = 14;
inline constexpr int32_t MODE_CREDITS = 16;
inline constexpr int32_t MODE_CREDITS_WARP = 17;
inline constexpr int32_t MODE_TRANSITION = 18;
inline constexpr int32_t MODE_NET_CONNECT = 19;

// Every row has all three routines; an empty slot is NoOperation. Writable so that tests can put
// a handler of their own into a row (and back).
extern GameModeEntry g_GameModeTable[GAME_MODES];
void NoOperation(GameState* state);

// Mode 3's turning model (type 3600), for tests.
struct ActorRecord;
const ActorRecord* ExpansionModel();

// The mode row of mode m (the empty row for modes out of range).
const GameModeEntry& GameModeRow(int32_t mode);

// Puts the modes' own state back as at program start (the loop start calls it).
void GameModesReset();
// Ticks before the boot pak check opens its page.
extern float g_BootPakCheckDelay;

// Switches to mode next through the transition mode without a fade-out.
void SwitchModeAtOnce(GameState* state, int32_t next);

void ModeTransitionStart(GameState* state);
void ModeTransition(GameState* state);
void GameplayStart(GameState* state);
void NetworkConnectUpdate(GameState* state);
void NetworkConnectDraw(GameState* state);

// Draws a null-ended list of lines centred at x (medium font); with clear set the screen is
// cleared first.
void DrawTextBlock(GameState* state, int32_t clear, const char* const* lines, float x, float y,
                   float lineHeight, float scaleX, float scaleY);
// Clears the whole screen with the fill colour 0x00010001.
void ClearScreen(GameState* state);
// The draw handler of the play modes: automap, world, meters, network overlay, fade.
void DrawGameplayFrame(GameState* state);
// g_Draw2D's meters with the state's mode and HUD opacity.
void DrawMeters(GameState* state);

// The credit scroll's state, for tests.
struct CreditsState {
    float scroll;        // y of the first line
    int32_t firstLine;
    int32_t scrolling;
    int32_t endFlag;     // START leaves at once
    int32_t finished;
    float wait;          // ticks
    int32_t endingMode;  // 1 after the game was won
};
const CreditsState& GetCreditsState();
// The connection-error flag of mode 19.
int32_t NetConnectErrorShown();
