// pads_fixture.h -- a clean controller, demo and game-state setting for the pad, rumble and demo
// tests, with a test clock behind the input ticks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "audio/audio.h"
#include "base/framestate.h"
#include "base/requests.h"
#include "datagen/sample_sound.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "pads/demo.h"
#include "pads/pads.h"
#include "support/quiet_sound_engine.h"
#include "platform/kernel/kernel.h"
#include "player/player.h"
#include "shell/cmdline.h"
#include "world/world.h"
#include "support/temp_settings.h"
#include "support/cinema_state.h"
#include "support/kept_global.h"

inline uint64_t g_PadTestClockMs = 0;
inline uint64_t PadTestClock() { return g_PadTestClockMs; }

// The sound engine with the sample tree's programs (menu confirm 300, move 301) and no device.
inline void ResetMenuSoundEngine() { StartQuietSoundEngine(datagen::SampleSoundPrograms()); }
inline int32_t MenuSoundPlays() { return QuietSoundPlays(); }
inline int32_t LastMenuSound() { return QuietSoundLast(); }

class PadWorld : public testing::Test {
protected:
    void SetUp() override
    {
        g_PadTestClockMs = 1000;
        plat::SetTickSource(PadTestClock);
        InputTicksReset();
        InputScriptPolls(nullptr, 0);
        g_GameScreenActive.store(1);
        g_CommandLine.benchmark = 0;
        g_NetSessionOpen = 0;
        g_NetJoining = 0;
        g_NetLevelOver = 0;
        g_NetConnectionBroken = 0;
        g_NetLinearControl = 0;
        g_Players = {};
        g_MenuPages = {};
        CinemaTestReset();
        MenuSoundsOn();
        ResetMenuSoundEngine();
        RestoreDemoSettings();
        DemoResetState();
        g_DemoList = g_BuiltInDemos;
        g_GameState = {};
        g_FrameTicks = 1.0f;
        g_FrameMs = 0;
        g_SecondFrameCounter = 0;
        PadInit();
        PadReset(&g_AnyPad, 0);
        PadExtClearAll();
    }

    void TearDown() override
    {
        InputScriptPolls(nullptr, 0);
        RestoreDemoSettings();
        DemoResetState();
        // An effect refers to the entries and curves of the test that started it.
        for (PadRecord& pad : g_Pads) RumbleStopAll(&pad.rumble);
        RumbleStopAll(&g_AnyPad.rumble);
        plat::SetTickSource(nullptr);
        SoundReadProgramTable(nullptr);
    }

    TempSettingsFile settings_;   // demo playback reads the settings file and writes it back
    // The tests point the players' manager, the page list and the demo list at records of their
    // own and set the network flags and the benchmark switch: each goes back as it was.
    KeptGlobal<PlayersManager> players_{g_Players};
    KeptGlobal<MenuPageList> pages_{g_MenuPages};
    KeptGlobal<const DemoRecord* const*> demoList_{g_DemoList};
    KeptGlobal<int32_t> netSessionOpen_{g_NetSessionOpen};
    KeptGlobal<int32_t> netJoining_{g_NetJoining};
    KeptGlobal<int32_t> netLevelOver_{g_NetLevelOver};
    KeptGlobal<int32_t> netConnectionBroken_{g_NetConnectionBroken};
    KeptGlobal<int32_t> netLinearControl_{g_NetLinearControl};
    KeptGlobal<CommandLineSwitches> commandLine_{g_CommandLine};
};
