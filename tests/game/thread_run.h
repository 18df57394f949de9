// thread_run.h -- the game thread run for a fixed number of passes, as the headless program runs
// it, and the mode log it leaves.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "data/streaming.h"
#include "game/gamemodes.h"
#include "game/gamethread.h"
#include "platform/kernel/kernel.h"

// Starts the game thread with a pass limit, waits (two minutes at most) for the loop to end,
// stops the thread and the streaming, and returns the modes the loop went through.
inline std::vector<ModeLogEntry> RunGameThreadPasses(int32_t passes)
{
    SetGameLoopPassLimit(passes);
    EXPECT_TRUE(StartGameThread());
    for (int32_t waited = 0; GameLoopEnded() == 0 && waited < 120000; waited += 10) {
        plat::Sleep(10);
    }
    EXPECT_TRUE(StopGameThread(5000));
    StopStreaming();
    SetGameLoopPassLimit(0);
    std::vector<ModeLogEntry> log;
    for (int32_t i = 0; i < ModeLogCount(); ++i) log.push_back(ModeLogAt(i));
    return log;
}
