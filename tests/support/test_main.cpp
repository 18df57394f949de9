// test_main.cpp -- runs every test of a test program in a process set up as the game sets itself up.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
