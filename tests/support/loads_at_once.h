// loads_at_once.h -- the game's reads of data blocks made synchronous while a test runs the game
// thread, so that the run's course does not depend on the loader thread.
#pragma once

#include "data/streaming.h"
#include "game/gamemodes.h"

// While one lives, every block the game asks for is read at once, in the pass that asks: each mode's
// update first asks the cache for synchronous loads over the frames to come. A level's load, a
// cut-scene and the player's mounts set shorter spans of their own, so the update sets it again
// each pass. A demo then plays the same course on any machine and under any load: a fight's
// course does not depend on how soon the loader thread ran.
class LoadsAtOnce {
public:
    LoadsAtOnce()
    {
        for (int32_t m = 0; m < GAME_MODES; ++m) {
            Original()[m] = g_GameModeTable[m].update;
            g_GameModeTable[m].update = Update;
        }
    }
    ~LoadsAtOnce()
    {
        for (int32_t m = 0; m < GAME_MODES; ++m) g_GameModeTable[m].update = Original()[m];
        SetSyncLoadFrames(0);
    }
    LoadsAtOnce(const LoadsAtOnce&) = delete;
    LoadsAtOnce& operator=(const LoadsAtOnce&) = delete;

private:
    static GameModeHandler* Original()
    {
        static GameModeHandler handlers[GAME_MODES];
        return handlers;
    }
    static void Update(GameState* state)
    {
        SetSyncLoadFrames(1 << 30);
        Original()[state->currentMode](state);
    }
};
