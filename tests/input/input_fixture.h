// input_fixture.h -- a clean input set-up for the input tests: the device layer reset, a test
// clock behind the input's time, gameplay with no menu, and input started with no definitions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/requests.h"
#include "multiplayer/messagelog.h"
#include "support/standin.h"
#include "base/switches.h"
#include "game/gamestate.h"
#include "game/gamemodes.h"
#include "game/gamethread.h"
#include "input/input.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "pads/pads.h"
#include "platform/devices/devices.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/fileio.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

// Input reads time through SetTickSource from this counter, so time passes only where a test moves
// it by hand.
inline uint64_t g_InputTestMs = 0;
inline uint64_t InputTestClock() { return g_InputTestMs; }

class InputTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from the same clock value of 1000 ms, so the times of key events and
        // polls repeat from run to run.
        g_InputTestMs = 1000;
        plat::SetTickSource(InputTestClock);
        plat::dev::DevicesReset();
        InputScriptClear();
        // The game state is rebuilt as gameplay with loaded settings; tests that need a menu call
        // OutsidePlay or set the mode themselves.
        g_GameState = {};
        g_GameState.currentMode = MODE_GAMEPLAY;
        LoadGameSettings(&g_GameState.settings);
        g_MenuPages = {};
        g_MenuBackRequest = 0;
        g_NetSessionOpen = 0;
        g_ConsoleIsOpen = 0;
        g_ConsoleLine[0] = '\0';
        g_CommandLine.mouseAveraging = 0;
        g_GameScreenActive.store(1);
        g_LauncherShown.store(0);
        PadInit();
        // The extension and latched hold of every pad are cleared, so keypad and look tests start
        // with no player flag and no hold.
        for (PadRecord& pad : g_Pads) {
            pad.ext = {};
            pad.latchedHeld = 0;
        }
        StandInClear();
        plat::MessageBoxClearLog();
        std::memset(g_FunctionPressed, 0, sizeof g_FunctionPressed);
        std::memset(g_ControllerStates, 0, sizeof g_ControllerStates);
        // Input is started only after the globals above are zeroed, and the tick count is reset
        // after it, so the first InputTicks call gives none.
        InitInput(nullptr, nullptr);
        InputTicksReset();
        TextEntryReset();
        MouseResetState();
    }

    void TearDown() override
    {
        ShutdownInput();
        InputScriptClear();
        plat::dev::DevicesReset();
        // TearDown leaves the screen inactive and mouse averaging on, which is not what SetUp
        // sets, and hands the tick source back with nullptr.
        g_GameScreenActive.store(0);
        g_GameState = {};
        g_MenuPages = {};
        g_NetSessionOpen = 0;
        g_ConsoleIsOpen = 0;
        g_CommandLine.mouseAveraging = 1;
        plat::SetTickSource(nullptr);
    }

    // One poll after ms milliseconds.
    void PollAfter(uint64_t ms)
    {
        // The clock moves before the poll, so the poll measures its interval, and any repeat or
        // hold timing, over these ms.
        g_InputTestMs += ms;
        PollInput();
    }

    // Key events are stamped with the test clock cut to 32 bits, so a key fed between polls
    // carries the time of the last PollAfter.
    static void Key(uint8_t scan, bool down) { plat::dev::FeedKey(scan, down, static_cast<uint32_t>(g_InputTestMs)); }

    // Outside play: the title menu.
    static void OutsidePlay() { g_GameState.currentMode = MODE_TITLE_MENU; }

    // State and Ext read player 0 unless told otherwise; p is not range-checked.
    static const ControllerState& State(int32_t p = 0) { return g_ControllerStates[p]; }
    static const PadExtension& Ext(int32_t p = 0) { return g_Pads[p].ext; }
};
