// gamestate.h -- the game state record that the frame loop and every mode handler share, and
// the mode requests.
#pragma once

#include <cstdint>

#include "menus/menus.h"

// Fields in the record's order; the frame loop's own fields join them as it grows.
struct GameState {
    GameSettingsBlock settings;
    int32_t previousMode;    // -1 at start
    int32_t currentMode;
    int32_t nextMode;        // the requested mode
    uint8_t fadeState;       // 0 none, 1 fading in, 2 fading out
    int32_t levelArgument;   // the level a gameplay request names
    int32_t gameFlags[2];    // kept by the player code and the pause pages
    int32_t endingStarted;
};

extern GameState g_GameState;

inline constexpr int32_t MODE_LEGAL_SCREEN = 1;
inline constexpr int32_t MODE_TITLE_MENU = 8;
inline constexpr int32_t MODE_GAMEPLAY = 13;

// Fades out, then the transition mode starts the requested mode.
void RequestGameMode(GameState* state, int32_t mode);
// Stops all rumble, resets the players' controllers, clears the game flags and the ending, then
// requests the legal screen, or under the benchmark gameplay with the next demo armed.
void RequestReturnToTitle(GameState* state);
