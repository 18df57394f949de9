// keyboard_test.cpp -- the keyboard stage and the text entry: default bindings, the outside-play
// and Escape overrides, read failures, a tap within one read, keypad directions, repeats, the
// length limit and the console key.
#include <string>
#include <vector>

#include "input/console.h"
#include "input_fixture.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/netsettings.h"

namespace {

using Keyboard = InputTest;

TEST_F(Keyboard, DefaultBindings)
{
    SetInputDefaults();
    const InputSettingsBlock& s = g_InputSettings;
    EXPECT_EQ(s.keyFunction[0x1D], 6);
    EXPECT_EQ(s.keyFunction[0x9D], 6);
    for (int32_t k = 0x02; k <= 0x0B; ++k) {
        EXPECT_EQ(s.keyFunction[k], 25 + (k - 0x02)) << k;
    }
    EXPECT_EQ(s.keyFunction[0x29], FUNCTION_CONSOLE);
    EXPECT_EQ(s.keyFunction[0x44], FUNCTION_NONE);
    EXPECT_EQ(s.mouseButtonFunction[0], FUNCTION_FIRE);
    EXPECT_EQ(s.mouseLookSign, -1);
    EXPECT_EQ(s.playerJoystick[3].turnThreshold, 40);
}

TEST_F(Keyboard, ReturnGivesStartOutsidePlayAndItsBindingInPlay)
{
    g_InputSettings.keyFunction[0x1C] = FUNCTION_FIRE;
    Key(0x1C, true);
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_Z);
    OutsidePlay();
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_START);
}

TEST_F(Keyboard, EscapeWithAPageOpenMarksMenuBackAndRaisesTheBackRequest)
{
    Key(0x01, true);
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_START) << "no menu: its binding";
    EXPECT_EQ(g_MenuBackRequest, 0);

    // One page on the full-screen list is enough for "a menu is open".
    MenuPage page{};
    MenuListInit(&g_MenuPages);
    g_MenuPages.header.head = &page;
    g_MenuPages.header.tail = &page;
    g_MenuPages.header.count = 1;
    PollAfter(10);
    EXPECT_EQ(g_FunctionPressed[FUNCTION_MENU_BACK][0], 1);
    EXPECT_EQ(g_FunctionPressed[FUNCTION_START][0], 0);
    EXPECT_EQ(State().buttons, 0);
    EXPECT_EQ(g_MenuBackRequest, 1);
    MenuListInit(&g_MenuPages);
}

TEST_F(Keyboard, ALostKeyboardIsTriedTenTimesThenReadsNothing)
{
    plat::dev::FailReads(plat::dev::DeviceKind::Keyboard, plat::dev::Result::InputLost, 1000);
    const int32_t before = plat::dev::ReadCalls(plat::dev::DeviceKind::Keyboard);
    EXPECT_EQ(ReadKeyboard(), 0);
    EXPECT_EQ(plat::dev::ReadCalls(plat::dev::DeviceKind::Keyboard) - before, 10);

    // Lost twice, then read: the third try succeeds.
    plat::dev::FailReads(plat::dev::DeviceKind::Keyboard, plat::dev::Result::InputLost, 2);
    Key(0x1D, true);
    EXPECT_EQ(ReadKeyboard(), 1);
    EXPECT_EQ(g_KeyDown[0x1D], 1);

    plat::dev::FailReads(plat::dev::DeviceKind::Keyboard, plat::dev::Result::InvalidParam, 1);
    const int32_t calls = plat::dev::ReadCalls(plat::dev::DeviceKind::Keyboard);
    EXPECT_EQ(ReadKeyboard(), 0);
    EXPECT_EQ(plat::dev::ReadCalls(plat::dev::DeviceKind::Keyboard) - calls, 1) << "no retry";
}

// A key pressed and released within one read is seen down for exactly that read: its release,
// and every event after it, waits for the next read, so a quick tap is never lost.
TEST_F(Keyboard, AKeyPressedAndReleasedWithinOneReadIsDownForExactlyOneRead)
{
    constexpr uint8_t A = 0x1E, B = 0x30;
    struct Event {
        uint8_t scan;
        bool down;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<int32_t> downA, downB;   // after each of three reads
    };
    const Case cases[] = {
        {"a tap", {{A, true}, {A, false}}, {1, 0, 0}, {0, 0, 0}},
        {"a tap, then another key pressed", {{A, true}, {A, false}, {B, true}}, {1, 0, 0}, {0, 1, 1}},
        {"a press alone", {{A, true}}, {1, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Event& e : c.events) Key(e.scan, e.down);
        std::vector<int32_t> downA, downB;
        for (int32_t read = 0; read < 3; ++read) {
            ASSERT_EQ(ReadKeyboard(), 1);
            downA.push_back(g_KeyDown[A]);
            downB.push_back(g_KeyDown[B]);
        }
        EXPECT_EQ(downA, c.downA);
        EXPECT_EQ(downB, c.downB);
        Key(A, false);
        Key(B, false);
        ASSERT_EQ(ReadKeyboard(), 1);
    }
}

TEST_F(Keyboard, KeypadSteersTheDigitalStickWhileThePadFlagAndAHold)
{
    g_Pads[0].ext.playerFlag = 1;
    g_Pads[0].latchedHeld = PAD_A;
    Key(0x47, true);   // keypad 7
    PollAfter(10);
    EXPECT_EQ(Ext().stickRight, 1u);
    EXPECT_EQ(Ext().stickDown, 1u);
    EXPECT_EQ(Ext().stickUp, 0u);
    EXPECT_EQ(State().stickX, 0) << "not its TURNL binding";

    g_Pads[0].latchedHeld = 0;
    PollAfter(10);
    EXPECT_EQ(Ext().stickRight, 0u);
    EXPECT_EQ(State().stickX, -60);
}

TEST_F(Keyboard, ABufferOverflowDropsTheExcessEvents)
{
    for (int32_t i = 0; i < 300; ++i) {
        Key(0x10, i % 2 == 0);
    }
    EXPECT_EQ(plat::dev::DroppedKeyEvents(), 45);
}

class TextEntry : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        g_ConsoleIsOpen = 1;
    }
    void Type(uint8_t scan)
    {
        Key(scan, true);
        Key(scan, false);
        PollAfter(0);
    }
};

TEST_F(TextEntry, BackspaceDeletesOnceThenEveryPollAfter750Ms)
{
    std::snprintf(g_ConsoleLine, CONSOLE_LINE_SIZE, "abcdef");
    Key(0x0E, true);
    PollAfter(10);
    EXPECT_STREQ(g_ConsoleLine, "abcde");
    PollAfter(739);
    EXPECT_STREQ(g_ConsoleLine, "abcde");
    PollAfter(11);
    EXPECT_STREQ(g_ConsoleLine, "abcd");
    PollAfter(0);
    EXPECT_STREQ(g_ConsoleLine, "abc");
    Key(0x0E, false);
    PollAfter(10);
    EXPECT_STREQ(g_ConsoleLine, "abc") << "the release stops the repeat";
    EXPECT_EQ(State().buttons, 0) << "keys drive no function while text entry is active";
}

TEST_F(TextEntry, ChatKeepsItsLeadingBlankAndTheConsoleDeletesAll)
{
    std::snprintf(g_ConsoleLine, CONSOLE_LINE_SIZE, "x");
    Type(0x0E);
    Type(0x0E);
    EXPECT_STREQ(g_ConsoleLine, "");

    g_ConsoleIsOpen = 0;
    g_NetSessionOpen = 1;
    ApplyGameFunction(FUNCTION_MESSAGE, 1, 0);
    ASSERT_EQ(ChatEntryActive(), 1);
    Type(0x1E);   // a
    EXPECT_STREQ(g_ConsoleLine, " a");
    Type(0x0E);
    Type(0x0E);
    EXPECT_STREQ(g_ConsoleLine, " ");

    // Return sends the chat line with its leading blank and ends chat entry.
    Type(0x1E);
    Type(0x1C);
    EXPECT_EQ(ChatEntryActive(), 0);
    EXPECT_STREQ(ChatOutgoingText(), " a");
    EXPECT_STREQ(LastColoredMessage(), "To All: a");
    EXPECT_STREQ(g_ConsoleLine, "");

    // Closing the console by its key resets the chat's sending: the line goes no further.
    g_ConsoleIsOpen = 1;
    Type(0x29);
    EXPECT_EQ(g_ConsoleIsOpen, 0);
    EXPECT_STREQ(ChatOutgoingText(), "");
}

TEST_F(TextEntry, The100thCharacterAndTabAt97StopAt99)
{
    std::string line(99, 'q');
    std::snprintf(g_ConsoleLine, CONSOLE_LINE_SIZE, "%s", line.c_str());
    Type(0x1E);
    EXPECT_EQ(std::string(g_ConsoleLine), line);

    line.assign(97, 'q');
    std::snprintf(g_ConsoleLine, CONSOLE_LINE_SIZE, "%s", line.c_str());
    Type(0x0F);
    EXPECT_EQ(std::string(g_ConsoleLine), line + "  ");
}

TEST_F(TextEntry, ShiftTypesCapitalsAndUsLayoutSymbols)
{
    Key(0x2A, true);
    Type(0x1E);   // A
    Type(0x47);   // keypad 7: &
    Type(0x28);   // apostrophe: double quote
    Key(0x2A, false);
    Type(0x1E);
    Type(0x3B);   // F1 has no character
    EXPECT_STREQ(g_ConsoleLine, "A&\"a");
}

TEST_F(TextEntry, ReturnRunsTheConsoleLineAndTheGraveKeyClosesTheConsole)
{
    ConsoleReportsClear();
    Type(0x1E);
    Type(0x1C);
    EXPECT_STREQ(LastConsoleReport(), "unrecognized command: a ...");
    EXPECT_STREQ(g_ConsoleLine, "");

    Type(0x1F);   // s
    const int32_t background = g_MessageRing.background;
    Type(0x29);
    EXPECT_EQ(g_ConsoleIsOpen, 0);
    EXPECT_EQ(g_MessageRing.background, (background + 1) & 63);   // the console closed
    EXPECT_STREQ(g_ConsoleLine, "");

    // A key bound to the console that has a character types it.
    g_ConsoleIsOpen = 1;
    g_InputSettings.keyFunction[0x1F] = FUNCTION_CONSOLE;
    Type(0x1F);
    EXPECT_EQ(g_ConsoleIsOpen, 1);
    EXPECT_STREQ(g_ConsoleLine, "s");
}

} // namespace

namespace {

TEST_F(Keyboard, EscapeOnTheConnectionErrorScreenIsReported)
{
    InputSetEscReport(0);
    ClearQuitRequest();
    Key(0x01, true);
    PollAfter(10);
    EXPECT_EQ(InputEscReported(), 0) << "no error screen";

    // The connection fails (no server address to create the engine for): mode 19 shows its error
    // and polls for Escape itself.
    g_GameState.currentMode = 19;
    g_NetGame.hasServerAddress = false;
    g_NetConnectStep = 3;
    NetworkConnectUpdate(&g_GameState);
    ASSERT_EQ(NetConnectErrorShown(), 1);
    Key(0x01, false);
    Key(0x01, true);
    g_InputTestMs += 10;
    NetworkConnectUpdate(&g_GameState);
    EXPECT_EQ(InputEscReported(), 1);
    EXPECT_GT(QuitRequested(), 0);
    InputSetEscReport(0);
    ClearQuitRequest();
}

} // namespace
