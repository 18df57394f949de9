// joystickdialogs_test.cpp -- the controller dialogs (135, 119), button and hat assignment (117,
// 118) with learning from the pad, the axis dialog (120), "Create Default" files and the launcher
// menu's input items.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "audio/audio.h"
#include "base/requests.h"
#include "input_setup_fixture.h"
#include "platform/ui/menu.h"

namespace {

// Button and hat controls have IDs of BUTTON plus an index. Button n is BUTTON + n, and in the hat
// dialog each hat has four consecutive controls.
constexpr int32_t BUTTON = 400;
constexpr uint32_t RED = 0xFF0000, YELLOW = 0xFFFF00;

int32_t Titled(const std::vector<std::string>& texts, const std::string& start)
{
    int32_t n = 0;
    for (const std::string& t : texts) {
        // This counts texts that begin with start; rfind(start, 0) == 0 is the prefix test.
        n += t.rfind(start, 0) == 0 ? 1 : 0;
    }
    return n;
}

using ControllerDialogs = InputSetup;

TEST_F(ControllerDialogs, WithoutJoysticksBothRefuseToOpen)
{
    Start();
    // With nothing attached, both dialogs return 0 without running a step and show the same error,
    // once per attempt.
    EXPECT_EQ(Run(DIALOG_SETUP_JOYSTICK, {}), 0);
    EXPECT_EQ(Run(DIALOG_CONTROLLER_SETUP, {}), 0);
    const std::string text = "Error: DirectInput reports that no joysticks are currently active or connected\n"
                             "Check to insure that the proper drivers for your joystick are installed.";
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{text, text}));
}

TEST_F(ControllerDialogs, SetupJoystickChoiceStandsAfterEscapeAndOkSaves)
{
    // Pad A has 12 buttons and one hat. Pad B has no buttons, no hats and only an X axis, so only
    // configure control 1168 stays enabled for it.
    Attach("Pad A", 12, 1);
    Attach("Pad B", 0, 0, AXIS_X);
    Start();
    // Player 0 starts on pad 1. The Escape run keeps both this and the dialog's choice in
    // g_SelectedJoystick, but writes no file.
    AssignJoystick(0, 1);
    bool configure[3] = {};
    std::string rowTwo;
    Picture picture;
    EXPECT_EQ(Run(DIALOG_SETUP_JOYSTICK, {Snap(picture),
                                          [&](plat::Window* d) {
                                              // Row 0 of combo 1130 holds no joystick, as the
                                              // Create Default test's refusal shows, so row n is
                                              // joystick n - 1 and row 2 is Pad B.
                                              Select(d, 1130, 2);
                                              configure[0] = Enabled(d, 1166);
                                              configure[1] = Enabled(d, 1167);
                                              configure[2] = Enabled(d, 1168);
                                              char text[64] = {};
                                              plat::SendMessage(Control(d, 1130), plat::CB_GETLBTEXT, 2,
                                                                reinterpret_cast<intptr_t>(text));
                                              rowTwo = text;
                                              plat::InjectKey(d, plat::VK_ESCAPE, true);
                                          }}),
              0);
    EXPECT_EQ(picture.At(1082, 455, 255), BACKGROUND_PIXEL);
    EXPECT_EQ(rowTwo, "Pad B #1:Pad B");
    EXPECT_FALSE(configure[0]);   // no buttons
    EXPECT_FALSE(configure[1]);   // no hat
    EXPECT_TRUE(configure[2]);
    EXPECT_EQ(g_SelectedJoystick, 1);
    EXPECT_EQ(PlayerJoystickIndex(0), 1);
    EXPECT_EQ(PlayerJoystickIndex(1), -1);
    EXPECT_FALSE(std::filesystem::exists("data/default.key"));
    EXPECT_EQ(Run(DIALOG_SETUP_JOYSTICK, {[](plat::Window* d) { Command(d, 1); }}), 1);
    // OK writes the fixed part plus one definition for each of the two attached pads.
    EXPECT_EQ(Get("data/default.key").size(), KEY_CONFIG_FIXED_BYTES + 2 * KEY_CONFIG_DEFINITION_BYTES);
}

TEST_F(ControllerDialogs, ControllerSetupOwnersFollowTheRadios)
{
    Attach("Pad A");
    Attach("Pad B");
    Start();
    AssignJoystick(0, 0);
    // Cancel is scripted for the single ownership question.
    plat::MessageBoxScript({plat::MbResult::Cancel});
    int32_t afterNone = 0, afterOwner = 0, refusedRadio = 0;
    EXPECT_EQ(Run(DIALOG_CONTROLLER_SETUP, {[&](plat::Window* d) {
                                                EXPECT_TRUE(IsChecked(d, 1001));
                                                // The radios act at once. Radio 1010 frees player
                                                // 0's pad (index -1), and clicking 1001 twice gives
                                                // it back (index 0).
                                                Click(d, 1010);
                                                afterNone = PlayerJoystickIndex(0);
                                                Click(d, 1001);
                                                Click(d, 1001);
                                                afterOwner = PlayerJoystickIndex(0);
                                                Select(d, 1130, 1);   // Pad B: no owner
                                                EXPECT_TRUE(IsChecked(d, 1010));
                                                // Player 1 already owns Pad A, so this asks. With
                                                // Cancel the radio returns to 1010, and the later
                                                // click on 1002 hands Pad B to player 2 (index 1).
                                                Click(d, 1001);       // player 1 has Pad A: asked, Cancel
                                                refusedRadio = IsChecked(d, 1010) ? 1 : 0;
                                                Click(d, 1002);
                                                Command(d, 1);
                                            }}),
              1);
    EXPECT_EQ(afterNone, -1);
    EXPECT_EQ(afterOwner, 0);
    EXPECT_EQ(refusedRadio, 1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Notice: Player 1 is currently owns Pad A #1:Pad A,\n"
                                                       "Press OK to change to Pad B #1:Pad B\n"});
    EXPECT_EQ(PlayerJoystickIndex(0), 0);
    EXPECT_EQ(PlayerJoystickIndex(1), 1);
    EXPECT_TRUE(std::filesystem::exists("data/default.key"));
}

TEST_F(ControllerDialogs, CreateDefaultWritesTheModelFileInsideData)
{
    // Each '/' and '\' in the product name becomes '_', so the file is data/a_b_c.jdf rather than
    // a path outside data.
    Attach("a/b\\c");
    Start();
    g_CreateDefaultsOption = 1;
    Run(DIALOG_SETUP_JOYSTICK, {[](plat::Window* d) {
        // Create Default on row 0 gives the "select a joystick first" error and writes nothing.
        Select(d, 1130, 0);
        Command(d, 1161);
        Select(d, 1130, 1);
        Command(d, 1161);
        // The definition is edited and created again. The count stays 1 and the edited button 3
        // value is stored, so the matching definition is replaced rather than duplicated.
        JoystickDefinition(0)->buttonFunction[3] = 33;
        Command(d, 1161);   // the matched definition is overwritten
    }});
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Please select a joystick first!"});
    EXPECT_EQ(Get("data/a_b_c.jdf").size(), DEVICE_FILE_BYTES);
    ASSERT_EQ(DeviceDefinitionCount(), 1);
    EXPECT_EQ(DeviceDefinitionAt(0)->buttonFunction[3], 33);
}

// ---- Assign Buttons and Assign Hats ----------------------------------------------------------

TEST_F(ControllerDialogs, ButtonsAndHatsBeyondThePadAreDisabled)
{
    Attach("Pad A", 12, 1);
    Start();
    g_SelectedJoystick = 0;
    Picture buttons;
    bool button12 = false, button13 = true, hat1 = false, hat2 = true, hat4 = true;
    Run(DIALOG_ASSIGN_BUTTONS, {Snap(buttons), [&](plat::Window* d) {
                                    // Pad A's 12 buttons leave BUTTON + 0 to + 11 enabled and
                                    // every control from BUTTON + 12 to + 31 disabled.
                                    button12 = Enabled(d, BUTTON + 11);
                                    button13 = Enabled(d, BUTTON + 12);
                                    for (int32_t b = 13; b < 32; ++b) {
                                        EXPECT_FALSE(Enabled(d, BUTTON + b)) << b;
                                    }
                                }});
    Run(DIALOG_ASSIGN_HATS, {[&](plat::Window* d) {
        // With one hat, only its four controls (BUTTON + 0 to + 3) are enabled; BUTTON + 4 and
        // BUTTON + 15 belong to hats the pad lacks.
        hat1 = Enabled(d, BUTTON + 3);
        hat2 = Enabled(d, BUTTON + 4);
        hat4 = Enabled(d, BUTTON + 15);
    }});
    EXPECT_TRUE(button12);
    EXPECT_FALSE(button13);
    EXPECT_TRUE(hat1);
    EXPECT_FALSE(hat2);
    EXPECT_FALSE(hat4);
    EXPECT_TRUE(buttons.Holds(BUTTON, 0xFFFFFF));   // "fire" white on black
    EXPECT_TRUE(buttons.Holds(BUTTON, 0x000000));
    EXPECT_EQ(buttons.At(1082, 715, 415), BACKGROUND_PIXEL);
}

TEST_F(ControllerDialogs, AHeldButtonAssignsOnceAndItsReleaseUnhighlights)
{
    Attach("Pad A", 12, 1);
    Start();
    g_SelectedJoystick = 0;
    bool pushed = false, releasedPushed = true;
    std::string tip;
    EXPECT_EQ(Run(DIALOG_ASSIGN_BUTTONS, {[&](plat::Window* d) {
                                              Select(d, 1112, 3);   // jump
                                              // Button 6 is held while jump is selected, and six
                                              // ticks assign it and show it pushed.
                                              plat::dev::FeedJoystickButton(0, 6, true);
                                              Tick(d, 6);
                                              pushed = (plat::SendMessage(Control(d, BUTTON + 6), plat::BM_GETSTATE, 0,
                                                                          0) &
                                                        plat::BST_PUSHED) != 0;
                                              // Selecting forward while the button is still held
                                              // does not reassign it: the tooltip stays "jump" and
                                              // no question appears. Two ticks after release clear
                                              // the pushed state.
                                              Select(d, 1112, 4);   // forward, while still held
                                              Tick(d, 4);
                                              tip = Tooltip(d, BUTTON + 6);
                                              plat::dev::FeedJoystickButton(0, 6, false);
                                              Tick(d, 2);
                                              releasedPushed = (plat::SendMessage(Control(d, BUTTON + 6),
                                                                                  plat::BM_GETSTATE, 0, 0) &
                                                                plat::BST_PUSHED) != 0;
                                              // BUTTON + 20 is past the pad's 12 buttons, and the
                                              // command changes nothing.
                                              Command(d, 420);   // no such button
                                              Command(d, 1);
                                          }}),
              1);
    EXPECT_TRUE(pushed);
    EXPECT_FALSE(releasedPushed);
    EXPECT_EQ(tip, "jump");
    EXPECT_TRUE(MessageTexts().empty());   // a second assignment would have asked
    EXPECT_EQ(JoystickDefinition(0)->buttonFunction[6], FUNCTION_JUMP);
    EXPECT_TRUE(std::filesystem::exists("data/default.key"));
}

TEST_F(ControllerDialogs, HatsAssignOnlyStraightDirectionsInTheirOrder)
{
    Attach("Pad A", 12, 2);
    Start();
    g_SelectedJoystick = 0;
    DeviceDefinition& def = *JoystickDefinition(0);
    // hatFunction indexes run up, right, down, left, while the controls run N, W, S, E. Control
    // BUTTON + 1 (W) therefore shows hatFunction[0][3], 13, "strafe left".
    def.hatFunction[0][0] = 14;   // up, right, down, left
    def.hatFunction[0][1] = 12;
    def.hatFunction[0][2] = 15;
    def.hatFunction[0][3] = 13;
    const DeviceDefinition before = def;
    std::vector<std::string> tips;
    EXPECT_EQ(Run(DIALOG_ASSIGN_HATS, {[&](plat::Window* d) {
                                           for (int32_t c = 0; c < 4; ++c) {
                                               tips.push_back(Tooltip(d, BUTTON + c));   // N, W, S, E
                                           }
                                           Command(d, 1);
                                       }}),
              1);
    EXPECT_EQ(tips, (std::vector<std::string>{"look up", "strafe left", "look down", "strafe right"}));
    EXPECT_EQ(std::memcmp(&before, &def, sizeof def), 0);

    std::string diagonal;
    Run(DIALOG_ASSIGN_HATS, {[&](plat::Window* d) {
        Select(d, 1112, 2);   // fire
        // Hat values are in hundredths of a degree, so 4500 is a diagonal. It assigns nothing, and
        // hat 2's E control (BUTTON + 7) stays "UNASSIGNED".
        plat::dev::FeedJoystickHat(0, 1, 4500);
        Tick(d, 3);
        diagonal = Tooltip(d, BUTTON + 7);
        // 9000 is straight right, which stores fire in hatFunction[1][1] without a question
        // because that slot was unbound.
        plat::dev::FeedJoystickHat(0, 1, 9000);   // hat 2 right: unbound, no question
        Tick(d, 3);
        Command(d, 420);
        Command(d, 1);
    }});
    EXPECT_EQ(diagonal, "UNASSIGNED");
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(def.hatFunction[1][1], FUNCTION_FIRE);
    EXPECT_EQ(def.hatFunction[1][3], FUNCTION_NONE);
}

// ---- Axis assignments ------------------------------------------------------------------------

using AxisDialogTest = InputSetup;

constexpr uint32_t PAD_AXES = AXIS_X | AXIS_Y | AXIS_Z | AXIS_RZ | AXIS_S1;
// These are the dead-zone slider IDs for X, Y, RX and S1. PAD_AXES has no RX, so its slider stays
// at 0 and its label 1180 stays empty.
constexpr int32_t DZ_X = 1161, DZ_Y = 1172, DZ_RX = 1178, DZ_S1 = 1190;

TEST_F(AxisDialogTest, SynchronisedDeadZonesReachEveryPresentAxisAndCancelRestores)
{
    Attach("Pad A", 4, 0, PAD_AXES);
    Start();
    g_SelectedJoystick = 0;
    int32_t s1 = 0, rx = -1;
    std::string s1Text, rxText;
    Run(DIALOG_AXES, {[&](plat::Window* d) {
        // Control 1171 turns on synchronisation, and sliding Y to 40 moves every present axis:
        // S1's slider reads 40. Device dead zones are the slider value times 100, so 40 gives 4000
        // and 70 gives 7000.
        Click(d, 1171);
        ASSERT_TRUE(plat::UiSlide(Control(d, DZ_Y), 40));
        s1 = static_cast<int32_t>(plat::SendMessage(Control(d, DZ_S1), plat::TBM_GETPOS, 0, 0));
        rx = static_cast<int32_t>(plat::SendMessage(Control(d, DZ_RX), plat::TBM_GETPOS, 0, 0));
        s1Text = Text(d, 1192);
        rxText = Text(d, 1180);
        EXPECT_EQ(JoystickDeviceDeadZone(0, AXIS_S1), 4000);
        EXPECT_EQ(JoystickDeviceDeadZone(0, AXIS_X), 4000);
        // The second click on 1171 turns synchronisation off, so moving X to 70 leaves Y at 4000.
        Click(d, 1171);
        ASSERT_TRUE(plat::UiSlide(Control(d, DZ_X), 70));
        EXPECT_EQ(JoystickDeviceDeadZone(0, AXIS_X), 7000);
        EXPECT_EQ(JoystickDeviceDeadZone(0, AXIS_Y), 4000);
        Command(d, 2);
    }});
    EXPECT_EQ(s1, 40);
    EXPECT_EQ(s1Text, "40%");
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(rxText, "");
    for (int32_t bit : {AXIS_X, AXIS_Y, AXIS_S1}) {
        EXPECT_EQ(JoystickDeviceDeadZone(0, bit), 1000) << bit;
        // deadZone is indexed by the position of the axis's single bit, which __builtin_ctz gives.
        // After Cancel, both device and definition are back at 1000.
        EXPECT_EQ(JoystickDefinition(0)->deadZone[__builtin_ctz(static_cast<unsigned>(bit))], 1000) << bit;
    }
}

TEST_F(AxisDialogTest, AssignmentsSwapsAndLiveLabels)
{
    Attach("Pad A", 4, 0, PAD_AXES);
    Start();
    g_SelectedJoystick = 0;
    // Before the dialog opens, MOVE is on X and TURN is on Z.
    JoystickDefinition(0)->useMask[USE_MOVE] = AXIS_X;
    JoystickDefinition(0)->useMask[USE_TURN] = AXIS_Z;
    Picture rest, pushed;
    std::string xUse, xUpper, yUse, restText, pushedText;
    int32_t signs[4] = {};
    EXPECT_EQ(Run(DIALOG_AXES, {[&](plat::Window* d) {
                                    // Assigning with no action chosen gives the "Select an axis
                                    // action first" error. MOVE is then moved to Y after the
                                    // question: X reads "UNUSED" and Y reads "MOVE".
                                    Command(d, 1007);   // X's Assign with no action chosen
                                    Select(d, 1002, 1);   // MOVE
                                    Command(d, 1014);     // to Y
                                    xUse = Text(d, 1038);
                                    xUpper = Text(d, 1057);
                                    yUse = Text(d, 1039);
                                    // X now has no use, so its swap leaves the signs as they were.
                                    // The signs are recorded here to compare LOOK's sign with the
                                    // definition later.
                                    Command(d, 1019);   // swap X: no use, nothing changes
                                    for (int32_t u = 0; u < 4; ++u) {
                                        signs[u] = g_JoystickEdit.sign[u];
                                    }
                                    // Swapping Y flips MOVE's sign to -1, which OK stores in the
                                    // definition.
                                    Command(d, 1024);   // swap Y
                                    restText = Text(d, 1096);
                                },
                                Snap(rest),
                                [&](plat::Window* d) {
                                    // Axis 1 is fed a raw 0. After a tick the live label 1096
                                    // reads "-80", and bar 1058 shows red and yellow while 1066
                                    // shows no red.
                                    plat::dev::FeedJoystickAxis(0, 1, 0);
                                    Tick(d);
                                    pushedText = Text(d, 1096);
                                },
                                Snap(pushed), [](plat::Window* d) { Command(d, 1); }}),
              1);
    EXPECT_EQ(Titled(MessageTexts(), "Error: Select an axis action first"), 1);
    EXPECT_EQ(Titled(MessageTexts(), "Question: Assign MOVE to Y Axis?"), 1);
    EXPECT_EQ(xUse, "UNUSED");
    EXPECT_EQ(xUpper, "");
    EXPECT_EQ(yUse, "MOVE");
    EXPECT_EQ(signs[USE_LOOK], JoystickDefinition(0)->sign[USE_LOOK]);
    EXPECT_EQ(restText, "0");
    EXPECT_FALSE(rest.Holds(1058, RED));
    EXPECT_EQ(pushedText, "-80");
    EXPECT_TRUE(pushed.Holds(1058, RED));
    EXPECT_TRUE(pushed.Holds(1058, YELLOW));
    EXPECT_FALSE(pushed.Holds(1066, RED));
    EXPECT_EQ(rest.At(1082, 955, 535), BACKGROUND_PIXEL);
    const DeviceDefinition& def = *JoystickDefinition(0);
    EXPECT_EQ(def.useMask[USE_MOVE], AXIS_Y);
    EXPECT_EQ(def.useMask[USE_LOOK], 0);
    EXPECT_EQ(def.sign[USE_MOVE], -1);
}

// ---- The launcher menu -------------------------------------------------------------------------

TEST_F(ControllerDialogs, MenuItemsFollowDevicesStereoAndRateThenTheLauncherIsAskedFor)
{
    plat::dev::FailCreate(plat::dev::DeviceKind::Mouse, true);
    Start();
    plat::Menu* menu = plat::CreateMenu();
    for (int32_t id : {40005, 40006, 40018, 40014, 40020, 40021}) {
        plat::AppendMenu(menu, 0, id, "item");
    }
    g_LauncherMenuBar = menu;
    // Stereo and the sample rate are saved and restored by hand. The checks below are EXPECTs, so
    // a failing check still reaches the restore lines.
    const int32_t stereo = g_CommandLine.stereo;
    const int32_t rate = g_EffectsSampleRate;
    g_CommandLine.stereo = 0;
    g_EffectsSampleRate = 11025;
    g_LauncherRequest.store(0);
    // With mouse creation made to fail, stereo off and a rate of 11025, the call sets the six
    // items' states and asks for the launcher through g_LauncherRequest.
    UpdateControlMenuItems(nullptr);
    EXPECT_EQ(g_LauncherRequest.load(), MSG_SHOW_LAUNCHER);
    g_LauncherRequest.store(0);
    EXPECT_EQ(plat::GetMenuState(menu, 40005), plat::MF_GRAYED);
    EXPECT_EQ(plat::GetMenuState(menu, 40006), plat::MF_GRAYED);
    EXPECT_EQ(plat::GetMenuState(menu, 40018), plat::MF_UNCHECKED);
    EXPECT_EQ(plat::GetMenuState(menu, 40014), plat::MF_CHECKED);
    EXPECT_EQ(plat::GetMenuState(menu, 40020), plat::MF_CHECKED);
    EXPECT_EQ(plat::GetMenuState(menu, 40021), plat::MF_UNCHECKED);
    g_CommandLine.stereo = stereo;
    g_EffectsSampleRate = rate;
    g_LauncherMenuBar = nullptr;
    plat::DestroyMenu(menu);
}

} // namespace
