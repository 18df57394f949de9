// thread_run.h -- the game thread run for a fixed number of passes, as the headless program runs
// it, and the mode log it leaves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/sample.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "platform/kernel/kernel.h"
#include "player/views.h"
#include "render/renderdriver.h"

// Binds the null render driver (built beside the program, in src/app) and adopts the sample data
// image, which the caller keeps alive while the game runs. Call it under ASSERT_NO_FATAL_FAILURE.
inline void BindNullDriverWithSampleImage(const datagen::Bytes& image)
{
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    SetRenderDriverFolder((exe.parent_path().parent_path() / "src" / "app").string().c_str());
    ASSERT_GT(FindRenderDrivers(nullptr), 0);
    g_RenderDriver = 0;
    ASSERT_EQ(BindRenderDriver(), 1);
    ASSERT_EQ(AdoptDataImage(image.data(), static_cast<uint32_t>(image.size())), 0);
}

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

// Starts the game thread with a pass limit, waits (two minutes at most, or the cap given) for the loop to end,
// stops the thread and the streaming, and returns the modes the loop went through. The run's
// views lived in the cache it stopped: they are dropped with it, so no later test reaches them.
inline std::vector<ModeLogEntry> RunGameThreadPasses(int32_t passes, int32_t waitCapMs = 120000)
{
    SetGameLoopPassLimit(passes);
    EXPECT_TRUE(StartGameThread());
    for (int32_t waited = 0; GameLoopEnded() == 0 && waited < waitCapMs; waited += 10) {
        plat::Sleep(10);
    }
    EXPECT_TRUE(StopGameThread(5000));
    StopStreaming();
    g_Views = ViewManager{};
    SetGameLoopPassLimit(0);
    std::vector<ModeLogEntry> log;
    for (int32_t i = 0; i < ModeLogCount(); ++i) log.push_back(ModeLogAt(i));
    return log;
}
