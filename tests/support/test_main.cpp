// test_main.cpp -- runs every test of a test program in a process set up as the game sets itself up.
#include <gtest/gtest.h>

#include "base/console.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The game runs several threads; death tests must not fork a process that holds them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ReserveConsoleMemory();
    return RUN_ALL_TESTS();
}
