// padscript_test.cpp -- the pad script of headless runs: states held from their frame on, and
// lines refused by number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"

namespace {

TEST(PadScript, StatesHoldFromTheirFrameToTheNextLine)
{
    const std::string text = "# a tap of start\n3 1000 0 0\n5 0 -80 80\n\n  1\t8000 1 2\r\n";
    std::vector<ControllerState> states;
    ASSERT_EQ(ParsePadScript(text.data(), text.size(), &states), 0);
    ASSERT_EQ(states.size(), 6u * 4);
    const uint16_t buttons[6] = {0, 0x8000, 0x8000, 0x1000, 0x1000, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(states[i * 4].buttons, buttons[i]) << "poll " << i;
        EXPECT_EQ(states[i * 4 + 1].buttons, 0) << "only pad 0";
    }
    EXPECT_EQ(states[4].stickX, 1);
    EXPECT_EQ(states[20].stickX, -80);
    EXPECT_EQ(states[20].stickY, 80);
}

TEST(PadScript, BadLinesAreRefusedByNumber)
{
    struct Case {
        const char* text;
        int32_t line;
    } cases[] = {{"", 0},
                 {"1 2 3\n", 1},
                 {"1 2 3 4 5\n", 1},
                 {"0 0 0 0\nx 0 0 0\n", 2},
                 {"0 10000 0 0\n", 1},
                 {"0 0 81 0\n", 1},
                 {"-1 0 0 0\n", 1},
                 {"100000 0 0 0\n", 1},
                 {"0 0g 0 0\n", 1}};
    for (const Case& c : cases) {
        std::vector<ControllerState> states(4);
        EXPECT_EQ(ParsePadScript(c.text, std::string(c.text).size(), &states), c.line) << c.text;
        EXPECT_TRUE(states.empty()) << c.text;
    }
    const char nul[] = "0 0 0 0\n1 0\0 0 0\n";
    std::vector<ControllerState> states;
    EXPECT_EQ(ParsePadScript(nul, sizeof nul - 1, &states), 2);
}

} // namespace
