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
#include "support/loads_at_once.h"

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
