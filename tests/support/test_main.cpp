// test_main.cpp -- runs every test of a test program in a process set up as the game sets itself up.
#include <gtest/gtest.h>

#include "base/console.h"
#include "game/gamestate.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The game runs several threads; death tests must not fork a process that holds them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ReserveConsoleMemory();
    // The world asks the players, the menus and the frame loop, and the drawing code reads the
    // game's words, through the hooks the game hands down in its one-time set-up; tests run the
    // world and the drawing without that set-up, so they are handed down here. The services'
    // hooks are handed down as the program does at its start.
    HandDownWorldHooks();
    HandDownRenderHooks();
    HandDownServiceHooks();
    return RUN_ALL_TESTS();
}
