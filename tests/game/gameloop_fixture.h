// gameloop_fixture.h -- a frame loop ready to build frames against the data cache in pump mode,
// with the stand-ins and the loop's words back at their starting values.
#pragma once

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "base/framestate.h"
#include "base/requests.h"
#include "support/standin.h"
#include "data/streaming_fixture.h"
#include "game/gamemodes.h"
#include "game/gamethread.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "pads/demo.h"
#include "pads/pads.h"
#include "player/player.h"
#include "player/views.h"
#include "shell/cmdline.h"
#include "world/world.h"
#include "support/quiet_sound_engine.h"
#include "support/temp_settings.h"
#include "support/cinema_state.h"

class GameLoopTest : public StreamingTest {
protected:
    void SetUp() override
    {
        Start();
        ResetCommandLine();
        g_GameState = {};
        for (uint32_t& h : g_FrameMsHistory) h = 0;
        g_FrameCounter = 0;
        g_FrameParity = 0;
        g_PassCounter = 0;
        g_FrameTicks = 0.0f;
        g_NetSessionOpen = 0;
        g_AnyPad.latchedHeld = 0;
        g_MenuPages = {};
        g_Players.count = 0;
        g_NewGameRequested = 0;
        g_StopGameThread.store(0);   // a game-thread run earlier in the process leaves it raised
        CinemaTestReset();
        SetDemoPlayingForTest(0);
        DemoResetState();
        GameModesReset();
        StandInClear();
        StopSpeech();
        saved_ = g_GameModeTable[MODE_GAMEPLAY];
        GameInitOnce(&g_GameState);
        ViewsReset(&g_Views);   // as the game loop's start does
    }

    void TearDown() override
    {
        g_GameModeTable[MODE_GAMEPLAY] = saved_;
        ResetCommandLine();
        SetDemoPlayingForTest(0);
        PumpAll();
        ViewsReset(&g_Views);   // its blocks go with the cache
        StreamingTest::TearDown();
    }

    // Runs update handlers (as an update pass does) with a fixed frame length until the mode
    // changes; returns the passes taken (limit when it never changed).
    int32_t UpdateUntilModeChanges(float ticks, int32_t limit)
    {
        const int32_t start = g_GameState.currentMode;
        for (int32_t i = 1; i <= limit; ++i) {
            g_FrameTicks = ticks;
            GameModeRow(g_GameState.currentMode).update(&g_GameState);
            if (g_GameState.currentMode == start) {
                g_GameState.playTime += ticks;
                UpdateFade(&g_GameState);
            }
            if (g_GameState.currentMode != start) return i;
        }
        return limit;
    }

    // Makes mode current through the transition (its start handler runs).
    void EnterMode(int32_t mode, int32_t previous = 18)
    {
        g_GameState.previousMode = previous;
        g_GameState.nextMode = mode;
        g_GameState.currentMode = MODE_TRANSITION;
        ModeTransition(&g_GameState);
        g_GameState.fadeState = 0;
        g_GameState.brightness = 1.0f;
    }

    GameModeEntry saved_{};
    TempSettingsFile settings_;
};
