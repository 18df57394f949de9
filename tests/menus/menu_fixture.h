// menu_fixture.h -- a data cache in pump mode for the page blocks, a page list of the test's
// own, a pad that the test presses, an open display list, and a settings file in a temporary
// folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/framestate.h"
#include "base/settingsfile.h"
#include "data/streaming_fixture.h"
#include "game/gamestate.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "pads/pads.h"
#include "player/player.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "support/kept_global.h"
#include "support/standin.h"

inline constexpr int32_t MENU_TEST_LIST_COMMANDS = 20000;
inline DisplayListCommand g_MenuTestList[MENU_TEST_LIST_COMMANDS];

// Button bits of the menu tests.
inline constexpr uint32_t BTN_LEFT = PAD_LEFT;
inline constexpr uint32_t BTN_RIGHT = PAD_RIGHT;
inline constexpr uint32_t BTN_UP = PAD_UP;
inline constexpr uint32_t BTN_DOWN = PAD_DOWN;
inline constexpr uint32_t BTN_A = PAD_A;

class MenuTest : public StreamingTest {
protected:
    void SetUp() override
    {
        Start(256 * 1024, 64, false);
        g_GameState = {};
        g_FrameTicks = 1.0f;
        g_FrameCounter = 0;
        g_ScreenWidth = 320;
        g_ScreenHeight = 240;
        g_NetSessionOpen = 0;
        g_MenuBackRequest = 0;
        g_MenuBackNoReopen = 0;
        g_Players.count = 0;
        MenuListInit(&list);
        MenuListInit(&g_MenuPages);
        pad = PadRecord{};
        g_AnyPad.latchedRepeat = 0;
        g_AnyPad.latchedPressed = 0;
        g_AnyPad.latchedHeld = 0;
        StandInClear();
        DisplayListOpen(g_MenuTestList, MENU_TEST_LIST_COMMANDS);
        ini = std::filesystem::temp_directory_path() / ("ulmar-menus-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(ini);
        SetSettingsFile(ini.string().c_str());
    }

    void TearDown() override
    {
        SetSettingsFile(nullptr);
        std::filesystem::remove(ini);
        DisplayListClose();
        MenuListInit(&g_MenuPages);
        StreamingTest::TearDown();
    }

    // One frame with these buttons newly pressed (and held, and in the repeat mask).
    void Press(uint32_t buttons)
    {
        pad.latchedPressed = buttons;
        pad.latchedRepeat = buttons;
        pad.latchedHeld = buttons;
    }

    void Update(uint32_t buttons = 0, MenuPageList* l = nullptr)
    {
        Press(buttons);
        MenuUpdateAll(l != nullptr ? l : &list);
        Press(0);
    }

    // Opens def on the test's list and steps it until it is active.
    MenuPage* OpenActive(const MenuPageDef* def, int32_t userValue = 0)
    {
        MenuPage* page = MenuOpen(&list, def, userValue, &pad, 0);
        EXPECT_NE(page, nullptr);
        for (int32_t i = 0; i < 8 && page != nullptr && page->state != MENU_ACTIVE; ++i) Update();
        return page;
    }

    MenuPage* Head(MenuPageList* l = nullptr) const
    {
        return static_cast<MenuPage*>((l != nullptr ? l : &list)->header.head);
    }

    std::string Ini() const
    {
        std::ifstream in(ini);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void WriteIni(const std::string& text) const
    {
        std::ofstream out(ini, std::ios::trunc);
        out << text;
    }

    MenuPageList list{};
    PadRecord pad{};
    std::filesystem::path ini;
    // The tests lay pages out on screens of several sizes: the screen goes back as it was.
    KeptGlobal<int32_t> screenWidth_{g_ScreenWidth};
    KeptGlobal<int32_t> screenHeight_{g_ScreenHeight};
};
