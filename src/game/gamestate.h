// gamestate.h -- the game state record that the frame loop and every mode handler share, and
// the mode requests.
#pragma once

#include <cstdint>

#include "base/gamewords.h"   // the modes the game words name
#include "game/gamesettings.h"

struct DisplayListCommand;
struct MenuPageList;
struct WorldState;
struct PlayersManager;
struct ViewManager;
struct AutomapState;

// One frame of the two-slot ring: where its display lists were built and how long it lasted.
struct FrameSlot {
    int16_t state;                       // 1 update pass, 2 frame-only pass
    uint32_t colourBuffer;               // colour image address of clear sequences (0 here)
    DisplayListCommand* mainStart;
    DisplayListCommand* companionStart;
    uint32_t mainLength;                 // bytes
    uint32_t companionLength;            // bytes
    uint32_t frameMs;                    // g_FrameMs when the slot was last built
    int32_t companionUsed;               // the automap was drawn into the companion list
    FrameSlot* previous;
    FrameSlot* next;
};

inline constexpr int32_t FRAME_RING_SLOTS = 2;

// The rules of a split-screen match, filled by its set-up pages before the level starts.
struct SplitScreenMatch {
    int32_t gameOver;
    int32_t finished;
    int32_t teamGame;
    int32_t fragTagGame;
    int32_t teamGameOver;
    float timeLeft;                      // game ticks; -1 no time limit
    int32_t limit;                       // frag limit, or tag limit in frag tag; 0 none
    int32_t rouletteState;               // 0 reset, 1 choose, 2 spinning, 3 chosen
    int32_t rouletteStep;
    int32_t rouletteStart;
    int32_t teamScores[2];               // team 0 and team 1 of a team game
};

// Fields in the record's order. The world, the players, the views, the menu pages and the
// automap are singletons of their subsystems; the record points at them.
struct GameState {
    FrameSlot ring[FRAME_RING_SLOTS];
    FrameSlot* buildSlot;
    const uint8_t* dataImageBase;        // copy taken when the loop starts
    WorldState* world;
    PlayersManager* players;
    ViewManager* views;
    MenuPageList* menuPages;
    AutomapState* automap;
    GameSettingsBlock settings;
    float playTime;                      // ticks in the current mode
    int32_t previousMode;                // -1 at start
    int32_t currentMode;
    int32_t nextMode;                    // the requested mode
    uint8_t fastFade;                    // the fade moves 0.5 per tick when set, else 0.1
    uint8_t fadeState;                   // 0 none, 1 fading in, 2 fading out
    float brightness;                    // 1 visible, 0 black, below 0 the hold at black
    int32_t paused;
    int32_t levelArgument;               // the level a gameplay request names
    int32_t warpFlag;                    // the request came from the level-warp cheat
    float clockTicks;                    // play clock: 0..15
    float clockSeconds;                  // 0..60
    float clockMinutes;                  // 0..60
    float clockHours;
    int32_t gameFlags[2];                // kept by the player code and the pause pages
    int32_t endingStarted;               // the final cut-scene was told to hold at its end
    SplitScreenMatch match;
};

extern GameState g_GameState;


// Points the drawing code's hooks (render/renderhooks.h) at the game state's words, the session,
// menu and demo queries and the world's look-ups. The game's one-time set-up calls it before
// anything is drawn.
void HandDownRenderHooks();
// Points the world's hooks (world/worldhooks.h) at the game state's and settings' words, the
// players, their views, the menus' flags, the network session and the frame loop's requests. The game's one-time
// set-up calls it before the world runs.
void HandDownWorldHooks();
// Points the services' hooks (audio/audiohooks.h, input/inputhooks.h, pads/padhooks.h) at the
// settings' words, the modes, the menus, the cut-scenes, the players, the views, the message log
// and the session. The program calls it first thing at start-up, before any thread
// that plays sound, reads input or drives the pads is started.
void HandDownServiceHooks();

// Fades out, then the transition mode starts the requested mode.
void RequestGameMode(GameState* state, int32_t mode);
// Stops all rumble, resets the players' controllers, clears the game flags and the ending, then
// requests the legal screen, or under the benchmark gameplay with the next demo armed.
void RequestReturnToTitle(GameState* state);
