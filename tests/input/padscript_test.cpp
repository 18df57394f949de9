// padscript_test.cpp -- the pad script: every line form, bad lines reported at their line, and a
// loaded script feeding the devices and the local pads.
#include <unistd.h>

#include <filesystem>

#include "datagen/input_files.h"
#include "input/inputhooks.h"
#include "input/padscript.h"
#include "input_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(PadScript, EveryLineFormIsRead)
{
    datagen::PadScriptWriter w;
    w.Comment("a comment")
        .Joystick("Pad \"one\"", "Pad", 0x27, 8, 1)
        .Line("")
        .Pad(0, 0x9000, -80, 80)
        .PadOf(3, 2, 0x0001, 5, -5)
        .Key(3, 0x1C, true)
        .Type(4, "aB")
        .Mouse(5, 1, -2, 120, {1, 0, 0, 1})
        .JoyAxis(6, 0, 7, 65535)
        .JoyButton(6, 0, 32, 1)
        .JoyHat(7, 0, 4, -1)
        .Focus(8, false)
        .Focus(9, true);
    std::vector<PadScriptLine> lines;
    std::vector<PadScriptError> errors;
    ParsePadScript(w.Text(), lines, errors);
    // The instance name holds a quote, which ends it early: that line is refused.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 2);

    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0].kind, PadScriptKind::Pad);
    EXPECT_EQ(lines[0].padButtons, 0x9000);
    EXPECT_EQ(lines[0].stickX, -80);
    EXPECT_EQ(lines[1].pad, 2);
    EXPECT_EQ(lines[1].frame, 3);
    EXPECT_EQ(lines[2].kind, PadScriptKind::Key);
    EXPECT_TRUE(lines[2].down);
    // "aB": a down, a up, Shift down, b down, b up, Shift up.
    const uint8_t typed[] = {0x1E, 0x1E, 0x2A, 0x30, 0x30, 0x2A};
    const bool downs[] = {true, false, true, true, false, false};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[3 + i].scanCode, typed[i]) << i;
        EXPECT_EQ(lines[3 + i].down, downs[i]) << i;
    }
    EXPECT_EQ(lines[9].kind, PadScriptKind::Mouse);
    EXPECT_EQ(lines[9].dz, 120);
    EXPECT_EQ(lines[9].mouseButtons[3], 1);
    EXPECT_EQ(lines[10].kind, PadScriptKind::JoyAxis);
    EXPECT_EQ(lines[11].index, 32);
    EXPECT_EQ(lines[12].kind, PadScriptKind::JoyHat);
    EXPECT_EQ(lines[12].value, -1);
    for (const int32_t i : {13, 14}) {
        EXPECT_EQ(lines[static_cast<size_t>(i)].kind, PadScriptKind::Focus) << i;
        EXPECT_EQ(lines[static_cast<size_t>(i)].frame, i - 5) << i;
        EXPECT_EQ(lines[static_cast<size_t>(i)].down, i == 14) << "gained, not lost";
    }

    lines.clear();
    errors.clear();
    ParsePadScript("joystick \"i\" \"p\" axes 0x27 buttons 8 hats 1\n", lines, errors);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, PadScriptKind::Joystick);
    EXPECT_EQ(lines[0].axisMask, 0x27u);
    EXPECT_EQ(lines[0].productName, "p");
}

TEST(PadScript, BadLinesAreReportedAtTheirLine)
{
    const char* text = "5 0000 0 0\n"
                       "4 0000 0 0\n"                 // 2: frames go back
                       "6 pad 4 0000 0 0\n"           // 3: pad 4
                       "6 0000 81 0\n"                // 4: stick beyond 80
                       "6 key 100 down\n"             // 5: scan code past 0xFF
                       "6 key 1C held\n"              // 6
                       "6 type \"\x01\"\n"            // 7: no key types it
                       "6 mouse 1 2 3 1 0 0\n"        // 8: a button short
                       "6 joy 0 axis 8 0\n"           // 9: axis 8
                       "6 joy 0 hat 1 36000\n"        // 10
                       "6 jump\n"                     // 11
                       "6 focus away\n"               // 12
                       "6 focus \"lost\"\n"           // 13: quoted
                       "6 focus lost now\n"           // 14
                       "joystick \"a\" \"b\" axes 1 buttons 1 hats 0\n"   // 15: after timed lines
                       "6 type \"unclosed\n"          // 16
                       "7 0000 0 0";                  // the last line needs no newline
    std::vector<PadScriptLine> lines;
    std::vector<PadScriptError> errors;
    ParsePadScript(text, lines, errors);
    ASSERT_EQ(errors.size(), 15u);
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].line, static_cast<int32_t>(i + 2)) << errors[i].text;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].frame, 7);
}

// "clock ms" before the timed lines times them in game time; the clock is named once, before them,
// as frames or ms.
TEST(PadScript, TheClockLineTimesTheLinesInGameTime)
{
    std::vector<PadScriptLine> lines;
    std::vector<PadScriptError> errors;
    ParsePadScript("0 0000 0 0\n", lines, errors);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].clock, PadScriptClock::Frames) << "frames unless the script says otherwise";

    lines.clear();
    const char* text = "clock ms\n"
                       "joystick \"a\" \"b\" axes 1 buttons 1 hats 0\n"
                       "1500 2000 0 0\n"
                       "1510 key 1C down\n"
                       "clock frames\n"              // 5: a second clock
                       "1600 0000 0 0";
    ParsePadScript(text, lines, errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 5);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].clock, PadScriptClock::GameMs) << i;
    }
    EXPECT_EQ(lines[3].frame, 1600);

    lines.clear();
    errors.clear();
    ParsePadScript("0 0000 0 0\nclock ms\nclock hours\nclock\n", lines, errors);
    ASSERT_EQ(errors.size(), 3u) << "after the timed lines, an unknown unit, no unit";
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[2].line, 4);
}

using PadScriptRun = InputTest;

// A file longer than any pad script is refused unread, naming it, one byte over the bound as at
// 3 GB; the run goes on without a script.
TEST_F(PadScriptRun, AFileLongerThanAnyPadScriptIsRefusedByName)
{
    const fs::path file = fs::temp_directory_path() / ("ulmar-pad-long-" + std::to_string(::getpid()) + ".txt");
    for (const uint64_t bytes : {uint64_t{PAD_SCRIPT_MAX_BYTES} + 1, uint64_t{3} << 30}) {
        SCOPED_TRACE(bytes);
        datagen::PadScriptWriter w;
        w.PadOf(0, 1, 0x0020, 0, 70);
        ASSERT_TRUE(datagen::WriteFile(file.string(), w.Build()));
        fs::resize_file(file, bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(InputScriptLoad(file.c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  file.string() + ": the pad script is " + std::to_string(bytes) +
                      " bytes, longer than a pad script can be (at most " +
                      std::to_string(PAD_SCRIPT_MAX_BYTES) + "); it is not played\n");
        EXPECT_EQ(InputScriptActive(), 0);
    }
    fs::remove(file);
}

TEST_F(PadScriptRun, ALoadedScriptAttachesItsJoysticksAndFeedsTheDevicesAndPads)
{
    const fs::path file = fs::temp_directory_path() / ("ulmar-pad-" + std::to_string(::getpid()) + ".txt");
    datagen::PadScriptWriter w;
    w.Joystick("Scripted #1", "Scripted", 0x3, 4, 1)
        .Line("bad line")
        .PadOf(0, 1, 0x0020, 0, 70)
        .Key(0, 0x1D, true)
        .JoyButton(0, 0, 2, 1)
        .Key(1000, 0x1D, false);
    ASSERT_TRUE(datagen::WriteFile(file.string(), w.Build()));
    ASSERT_EQ(InputScriptLoad(file.c_str()), 1);
    fs::remove(file);
    EXPECT_EQ(InputScriptErrorCount(), 1);
    EXPECT_EQ(InputScriptErrorLine(0), 2);
    EXPECT_EQ(InputScriptActive(), 1);

    InitInput(nullptr, nullptr);
    ASSERT_EQ(JoystickCount(), 1);
    EXPECT_STREQ(JoystickInstanceName(0), "Scripted #1");
    AssignJoystick(0, 2);
    g_FrameClockMs.store(5000);
    EXPECT_EQ(InputNowMs(), 5000u) << "the script clocks the input by the frames";

    PollInput();
    EXPECT_EQ(State(0).buttons, PAD_Z);
    EXPECT_EQ(State(1).buttons, PAD_L);
    EXPECT_EQ(State(1).stickY, 70);
    EXPECT_EQ(State(2).buttons, PAD_R) << "joystick button 2: JUMP";
    PollInput();
    EXPECT_EQ(State(0).buttons, PAD_Z) << "the key stays down until its up line";
    EXPECT_EQ(State(1).stickY, 70) << "a pad state holds until its next line";

    // Scripted polls merge too: buttons OR-ed, a non-zero stick wins.
    const ControllerState polls[4] = {{PAD_A, 0, -30, {0, 0}}, {}, {}, {}};
    InputScriptPolls(polls, 1);
    PollInput();
    EXPECT_EQ(State(0).buttons, PAD_Z | PAD_A);
    EXPECT_EQ(State(0).stickY, -30);
    PollInput();
    EXPECT_EQ(State(0).buttons, PAD_Z);
    InputScriptPolls(nullptr, 0);
    g_FrameClockMs.store(0);
}

std::vector<bool> s_FocusFed;
void RecordFocus(bool gained) { s_FocusFed.push_back(gained); }
int32_t s_Frames = 0;
int32_t TestFrames() { return s_Frames; }

// A focus line hands the window's focus change to the program's focus routine at its frame, also
// while the game screen is hidden (as the focus it took away hides it); with no routine set, to
// nobody.
TEST_F(PadScriptRun, FocusLinesReachTheProgramsFocusRoutineAtTheirFrames)
{
    const fs::path file = fs::temp_directory_path() / ("ulmar-pad-focus-" + std::to_string(::getpid()) + ".txt");
    datagen::PadScriptWriter w;
    w.Focus(10, false).Focus(20, true).Focus(30, false);
    ASSERT_TRUE(datagen::WriteFile(file.string(), w.Build()));
    ASSERT_EQ(InputScriptLoad(file.c_str()), 1);
    fs::remove(file);
    const auto kept = g_InputHooks.submittedFrameCount;
    g_InputHooks.submittedFrameCount = TestFrames;
    s_FocusFed.clear();
    plat::dev::SetFocusHandler(RecordFocus);

    s_Frames = 9;
    PollInput();
    EXPECT_TRUE(s_FocusFed.empty()) << "not yet at frame 10";
    s_Frames = 10;
    PollInput();
    EXPECT_EQ(s_FocusFed, std::vector<bool>{false});
    g_GameScreenActive.store(0);
    s_Frames = 25;
    PollInput();
    EXPECT_EQ(s_FocusFed, (std::vector<bool>{false, true}));
    plat::dev::SetFocusHandler(nullptr);
    s_Frames = 30;
    PollInput();
    EXPECT_EQ(s_FocusFed.size(), 2u);

    g_InputHooks.submittedFrameCount = kept;
    s_Frames = 0;
}

int64_t s_GameMs = 0;
int64_t TestGameMs() { return s_GameMs; }

// On the game's clock a line plays when the game time reaches it, whatever the frames; a pad
// state released in the poll that pressed it (a tap shorter than a frame) is still seen pressed
// for one poll, and the lines after the release wait with it.
TEST_F(PadScriptRun, GameClockLinesPlayByTheGameTimeAndATapShorterThanAFrameIsSeen)
{
    const fs::path file = fs::temp_directory_path() / ("ulmar-pad-ms-" + std::to_string(::getpid()) + ".txt");
    datagen::PadScriptWriter w;
    w.GameClock().PadOf(100, 1, 0x0020, 0, 0).PadOf(110, 1, 0, 0, 0).Key(120, 0x1D, true).PadOf(200, 1, 0x0010, 0, 0);
    ASSERT_TRUE(datagen::WriteFile(file.string(), w.Build()));
    ASSERT_EQ(InputScriptLoad(file.c_str()), 1);
    fs::remove(file);
    const auto kept = g_InputHooks.gameTimeMs;
    g_InputHooks.gameTimeMs = TestGameMs;
    InitInput(nullptr, nullptr);

    s_GameMs = 99;
    PollInput();
    EXPECT_EQ(State(1).buttons, 0) << "not yet at 100 ms";
    s_GameMs = 166;   // one frame of 15 a second takes the press, the release and the key
    PollInput();
    EXPECT_EQ(State(1).buttons, PAD_L) << "the press is seen";
    EXPECT_EQ(State(0).buttons, 0) << "the key waits behind the release";
    PollInput();
    EXPECT_EQ(State(1).buttons, 0) << "then the release";
    EXPECT_EQ(State(0).buttons, PAD_Z);
    PollInput();
    EXPECT_EQ(State(1).buttons, 0) << "the state at 200 ms waits for its time";
    s_GameMs = 200;
    PollInput();
    EXPECT_EQ(State(1).buttons, PAD_R);

    g_InputHooks.gameTimeMs = kept;
    s_GameMs = 0;
}

} // namespace
