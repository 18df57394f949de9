// inputdialogs_test.cpp -- the input setup dialogs driven as a player would: what each shows
// (composed pictures probed), what clicks, questions and device presses change, and what OK and
// Cancel leave in the bindings and in data\default.key.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/audio.h"
#include "base/requests.h"
#include "datagen/launcher_files.h"
#include "input_setup_fixture.h"
#include "platform/ui/menu.h"

namespace {

// The keyboard and mouse dialogs give each key or button control an ID of KEY plus an offset. For
// example, KEY + 0x1D is control 429 and KEY + 1 is mouse button 2.
constexpr int32_t KEY = 400;
constexpr uint32_t WHITE = 0xFFFFFF, BLUE = 0x0000FF, RED = 0xFF0000, YELLOW = 0xFFFF00, BLACK = 0x000000,
                   DARK_RED = 0x800000;

// The pixel just inside a button label's background, for a label text of that width.
uint32_t LabelBackground(const InputSetup::Picture& picture, int32_t id, const char* text)
{
    // The text is measured with a size-8 font made here. The offsets below only land inside the
    // label's background if the label is drawn with the same metrics.
    const plat::Font font = plat::CreateFont("", 8);
    const plat::Rect r = picture.places.at(id);
    // This centres the text horizontally and steps one pixel left of it. For a control 40 wide
    // with text 20 wide, x = (40 - 20) / 2 - 1 = 9. Vertically it is one pixel above a text line
    // that ends 7 pixels above the bottom: for height 40 and a 13-pixel font, y = 40 - 7 - 13 - 1
    // = 19.
    const int32_t x = (r.right - r.left - plat::TextWidth(&font, text)) / 2 - 1;
    const int32_t y = r.bottom - r.top - 7 - plat::FontPixelHeight(&font) - 1;
    return picture.At(id, x, y);
}

int32_t Count(const std::vector<std::string>& texts, const std::string& start)
{
    int32_t n = 0;
    for (const std::string& t : texts) {
        // rfind(start, 0) == 0 is a prefix test: only texts beginning with start are counted.
        n += t.rfind(start, 0) == 0 ? 1 : 0;
    }
    return n;
}

// ---- Keyboard Setup ------------------------------------------------------------------------

using KeyboardSetup = InputSetup;

TEST_F(KeyboardSetup, ShowsPictureLabelsInPlayerColoursAndTheTable)
{
    Start();
    // Function 70 is out of range, and the check on the "**" label below shows how such a binding
    // is drawn.
    g_InputSettings.keyFunction[0x10] = 70;   // no such function
    Picture plain, selected;
    std::vector<std::string> rows;
    std::string fireTip, freeTip;
    bool graveEnabled = true;
    // There are three turns: snap the untouched dialog, read the list and tooltips and then select
    // fire, and snap again. Only the second picture shows the fire label turned white.
    Run(DIALOG_KEYBOARD, {Snap(plain),
                          [&](plat::Window* d) {
                              plat::Window* list = Control(d, 1112);
                              const int32_t n = static_cast<int32_t>(plat::SendMessage(list, plat::LB_GETCOUNT, 0, 0));
                              for (int32_t i = 0; i < n; ++i) {
                                  char text[128] = {};
                                  plat::SendMessage(list, plat::LB_GETTEXT, i, reinterpret_cast<intptr_t>(text));
                                  rows.push_back(text);
                              }
                              fireTip = Tooltip(d, KEY + 0x1D);
                              freeTip = Tooltip(d, KEY + 0x19);
                              graveEnabled = Enabled(d, KEY + 0x29);
                              Select(d, 1112, 2);   // fire
                          },
                          Snap(selected)});
    EXPECT_EQ(plain.At(1082, 950, 550), BACKGROUND_PIXEL);   // the picture fills the 960 x 560 dialog
    EXPECT_EQ(LabelBackground(plain, KEY + 0x1D, "fire"), BLUE);
    EXPECT_TRUE(plain.Holds(KEY + 0x1D, WHITE));
    EXPECT_EQ(LabelBackground(selected, KEY + 0x1D, "fire"), WHITE);
    EXPECT_EQ(LabelBackground(selected, KEY + 0x1C, "strt"), BLUE);   // another function
    EXPECT_EQ(LabelBackground(plain, KEY + 0x10, "**"), BLUE);
    EXPECT_FALSE(graveEnabled);
    EXPECT_EQ(fireTip, "fire");
    EXPECT_EQ(freeTip, "UNASSIGNED");
    ASSERT_EQ(rows.size(), static_cast<size_t>(FUNCTION_LIST_ROWS));
    EXPECT_EQ(rows[0], "(none)");
    // Row 0 is "(none)". Every other row n shows the label of FunctionOfListRow(n) as "(code)
    // name", so list rows and function numbers need not match.
    for (int32_t row = 1; row < FUNCTION_LIST_ROWS; ++row) {
        const FunctionLabel& l = g_FunctionLabels[FunctionOfListRow(row)];
        EXPECT_EQ(rows[static_cast<size_t>(row)], std::string("(") + l.code + ")  " + l.name);
    }
    EXPECT_EQ(rows[1], "(strt)  START button");
    EXPECT_EQ(rows[53], "(lkmd)  look modifier");
}

TEST_F(KeyboardSetup, OkNeedsFireForwardAndBackwardAndSavesTheMap)
{
    Start();
    // Every fire binding is cleared, so the first OK has to be refused.
    for (int32_t& f : g_InputSettings.keyFunction) {
        f = f == FUNCTION_FIRE ? FUNCTION_NONE : f;
    }
    bool stayed = false;
    // The first turn presses OK (ID 1) with no fire key, which shows the notice. The dialog must
    // stay open for the second turn to receive a non-null dialog. That turn binds keypad Enter,
    // answers the re-assign question with the default, and OK then succeeds.
    const int32_t answer = Run(DIALOG_KEYBOARD, {[](plat::Window* d) { Command(d, 1); },
                                                 [&](plat::Window* d) {
                                                     stayed = d != nullptr;
                                                     Select(d, 1112, 2);
                                                     Click(d, KEY + 0x9C);   // keypad Enter, bound: asked
                                                     Command(d, 1);
                                                 }});
    EXPECT_TRUE(stayed);
    EXPECT_EQ(answer, 1);
    const auto texts = MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Notice: The fire, move forward, and move backward keys\nmust be assigned before leaving!");
    EXPECT_EQ(texts[1], "Question: Are you sure you want to re-assign this key?");
    EXPECT_EQ(g_InputSettings.keyFunction[0x9C], FUNCTION_FIRE);
    // A file of exactly KEY_CONFIG_FIXED_BYTES shows that no joystick definitions were appended,
    // since no pad is attached.
    EXPECT_EQ(Get("data/default.key").size(), KEY_CONFIG_FIXED_BYTES);
}

TEST_F(KeyboardSetup, AFailedSaveKeepsTheOldFileAndTheChanges)
{
    Start();
    PutText("data/default.key", "old");
    EXPECT_EQ(Run(DIALOG_KEYBOARD, {[](plat::Window* d) {
                                        Select(d, 1112, 2);
                                        Click(d, KEY + 0x19);
                                        // The first rename is made to fail, which makes the save
                                        // fail. The expectations show that the binding change
                                        // stays in memory while the file keeps its old contents
                                        // "old".
                                        plat::FileHookFailNth(plat::FileCall::Rename, 1);
                                        Command(d, 1);
                                    }}),
              1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Unable to write data\\default.key."});
    EXPECT_EQ(g_InputSettings.keyFunction[0x19], FUNCTION_FIRE);
    EXPECT_EQ(Get("data/default.key"), "old");
}

TEST_F(KeyboardSetup, BoundKeysAskFirstAndCancelChangesNothing)
{
    Start();
    PutText("data/default.key", "old");
    const InputSettingsBlock before = g_InputSettings;
    // There is one scripted answer, No, for the single question the test expects.
    plat::MessageBoxScript({plat::MbResult::No});
    std::string boundTip, freeTip;
    Run(DIALOG_KEYBOARD, {[&](plat::Window* d) {
                              // Even "(none)" asks before replacing a bound key. With No, key 0x1D
                              // keeps fire, as boundTip shows.
                              Select(d, 1112, 0);     // "(none)" asks too
                              Click(d, KEY + 0x1D);   // answered No
                              Select(d, 1112, 3);     // jump
                              Click(d, KEY + 0x19);   // unbound: no question
                              boundTip = Tooltip(d, KEY + 0x1D);
                              freeTip = Tooltip(d, KEY + 0x19);
                          },
                          [](plat::Window* d) { Command(d, 2); }});
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Question: Are you sure you want to re-assign this key?"});
    EXPECT_EQ(boundTip, "fire");
    EXPECT_EQ(freeTip, "jump");
    EXPECT_EQ(std::memcmp(&before, &g_InputSettings, sizeof before), 0);
    EXPECT_EQ(Get("data/default.key"), "old");
}

TEST_F(KeyboardSetup, DefaultsFileAndSystemKeys)
{
    int32_t locks = 0, unlocks = 0;
    // The hook lambdas capture nothing, so they reach the test's counters through these static
    // pointers.
    static int32_t* s_Locks;
    static int32_t* s_Unlocks;
    s_Locks = &locks;
    s_Unlocks = &unlocks;
    LauncherShellHooks hooks;
    hooks.lockSystemKeys = [] { ++*s_Locks; };
    hooks.unlockSystemKeys = [] { ++*s_Unlocks; };
    SetLauncherShellHooks(hooks);
    Start();
    // System keys are disabled before the dialog opens. Afterwards they are enabled, with exactly
    // one unlock call and no lock call.
    SetSystemKeysEnabled(0);
    // With the -CreateDefaults option on, the Create Default control 1161 is shown. The fixture's
    // KeptGlobal puts the option back after the test.
    g_CreateDefaultsOption = 1;
    // The first load (Command 11) reads a flawed file. It shows one error and leaves key 0x1D on
    // fire.
    Put("data/keyboard.dft", datagen::BuildKeyboardDefaultsFile({}, datagen::DefaultsFlaw::Version2));
    std::string afterBad, afterGood;
    bool boxChecked = true, createShown = false;
    Run(DIALOG_KEYBOARD, {[&](plat::Window* d) {
                              boxChecked = IsChecked(d, 1169);
                              createShown = plat::IsWindowVisible(Control(d, 1161));
                              Command(d, 11);
                              afterBad = Tooltip(d, KEY + 0x1D);
                              // A valid file is written mid-dialog and loaded again. Key 0x1D then
                              // takes function 5, whose tooltip reads "jump", and key 0x1E gets
                              // fire with player 3, which loading resets to 0.
                              datagen::KeyboardDefaultsSpec shape;
                              shape.keyFunction[0x1D] = 5;
                              shape.keyFunction[0x48] = 10;
                              shape.keyFunction[0x50] = 11;
                              shape.keyFunction[0x1E] = FUNCTION_FIRE;
                              shape.keyPlayer[0x1E] = 3;
                              ASSERT_TRUE(datagen::WriteFile("data/keyboard.dft", datagen::BuildKeyboardDefaultsFile(shape)));
                              Command(d, 11);
                              afterGood = Tooltip(d, KEY + 0x1D);
                              // Create Default rewrites keyboard.dft at KEYBOARD_DEFAULTS_BYTES.
                              // Clicking 1169 toggles the box that started unchecked before OK.
                              Command(d, 1161);
                              Click(d, 1169);
                              Command(d, 1);
                          }});
    EXPECT_FALSE(boxChecked);
    EXPECT_TRUE(createShown);
    EXPECT_EQ(Count(MessageTexts(), "Error: Unable to load default keyboard file, file may be corrupted!"), 1);
    EXPECT_EQ(afterBad, "fire");
    EXPECT_EQ(afterGood, "jump");
    EXPECT_EQ(g_InputSettings.keyFunction[0x1E], FUNCTION_FIRE);
    EXPECT_EQ(g_InputSettings.keyPlayer[0x1E], 0);   // defaults set every key's player to 0
    EXPECT_EQ(Get("data/keyboard.dft").size(), KEYBOARD_DEFAULTS_BYTES);
    EXPECT_EQ(SystemKeysEnabled(), 1);
    EXPECT_EQ(unlocks, 1);
    EXPECT_EQ(locks, 0);
    // The hooks are cleared so the static pointers to this test's locals are not used after it
    // returns.
    SetLauncherShellHooks({});
}

// ---- Mouse Setup -----------------------------------------------------------------------------

using MouseSetup = InputSetup;

TEST_F(MouseSetup, TwoButtonMouseDisablesButtonsThreeAndFourAndTheirDefaults)
{
    // With these caps, buttons 3 and 4 (KEY + 2 and KEY + 3) and the wheel control 1156 open
    // disabled.
    plat::dev::SetMouseCaps({2, 2, 0});
    Start();
    datagen::MouseDefaultsSpec shape;
    // The defaults file binds all four buttons. After loading, button 0 holds fire while buttons 2
    // and 3 stay FUNCTION_NONE, so the file's entries for disabled buttons are not applied.
    shape.buttons = {6, 5, 33, 34};
    Put("data/mouse.dft", datagen::BuildMouseDefaultsFile(shape));
    bool enabled[4] = {};
    bool wheel = true;
    Picture picture;
    Run(DIALOG_MOUSE_SETUP, {[&](plat::Window* d) {
                                 for (int32_t b = 0; b < 4; ++b) {
                                     enabled[b] = Enabled(d, KEY + b);
                                 }
                                 wheel = Enabled(d, 1156);
                                 Command(d, 11);
                                 // Selecting fire here only highlights the matching label, which
                                 // is then drawn on DARK_RED with yellow.
                                 Select(d, 1112, 2);   // fire
                             },
                             Snap(picture), [](plat::Window* d) { Command(d, 1); }});
    EXPECT_TRUE(enabled[0] && enabled[1]);
    EXPECT_FALSE(enabled[2] || enabled[3]);
    EXPECT_FALSE(wheel);
    EXPECT_EQ(g_InputSettings.mouseButtonFunction[0], FUNCTION_FIRE);
    EXPECT_EQ(g_InputSettings.mouseButtonFunction[2], FUNCTION_NONE);
    EXPECT_EQ(g_InputSettings.mouseButtonFunction[3], FUNCTION_NONE);
    EXPECT_EQ(LabelBackground(picture, KEY, "fire"), DARK_RED);   // the selected function
    EXPECT_TRUE(picture.Holds(KEY, YELLOW));
    EXPECT_EQ(LabelBackground(picture, KEY + 1, "jump"), BLACK);
    EXPECT_EQ(picture.At(1082, 630, 410), BACKGROUND_PIXEL);
}

TEST_F(MouseSetup, OptionsAndOwnersReachTheBlock)
{
    Start();
    struct Case {
        const char* what;
        int32_t dialog;
        std::vector<int32_t> clicks;
        int32_t mousePlayer, xUse, yUse, lookSign;
    };
    // The cases run in order against the same g_InputSettings, so each starts from the previous
    // case's result. For example, "enable again" clicks 1170 a second time to undo "disable", and
    // "pairs back" reverses the three radios "pairs" set.
    const Case cases[] = {
        {"disable", DIALOG_MOUSE_SETUP, {1170}, -1, 0, 1, -1},
        {"enable again", DIALOG_MOUSE_SETUP, {1170}, 0, 0, 1, -1},
        {"player 3", DIALOG_MOUSE_OWNER, {1003}, 2, 0, 1, -1},
        {"none", DIALOG_MOUSE_OWNER, {1010}, -1, 0, 1, -1},
        {"pairs", DIALOG_MOUSE_OWNER, {1001, 1148, 1149, 1158}, 0, 1, 0, 1},
        {"pairs back", DIALOG_MOUSE_SETUP, {1147, 1150, 1160}, 0, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool exclusive = false;
        EXPECT_EQ(Run(c.dialog, {[&](plat::Window* d) {
                                     for (int32_t id : c.clicks) {
                                         Click(d, id);
                                     }
                                     // The three radio pairs (1147/1148, 1149/1150, 1158/1160)
                                     // must each have exactly one button checked after the clicks.
                                     exclusive = IsChecked(d, 1147) != IsChecked(d, 1148) &&
                                                 IsChecked(d, 1149) != IsChecked(d, 1150) &&
                                                 IsChecked(d, 1158) != IsChecked(d, 1160);
                                     Command(d, 1);
                                 }}),
                  1);
        EXPECT_TRUE(exclusive);
        EXPECT_EQ(g_InputSettings.mousePlayer, c.mousePlayer);
        EXPECT_EQ(g_InputSettings.mouseXUse, c.xUse);
        EXPECT_EQ(g_InputSettings.mouseYUse, c.yUse);
        EXPECT_EQ(g_InputSettings.mouseLookSign, c.lookSign);
    }
}

TEST_F(MouseSetup, EnablingTheMouseBesideATurningJoystickWarnsAtOnceAndAtClose)
{
    Attach("Pad A");
    Start();
    // Player 0 is given pad 0, whose X axis turns. Enabling the mouse then gives a warning on the
    // click and another at OK, so two appear in total.
    AssignJoystick(0, 0);   // X turns
    g_InputSettings.mousePlayer = -1;
    Run(DIALOG_MOUSE_SETUP, {[](plat::Window* d) { Click(d, 1170); },
                             [&](plat::Window* d) {
                                 EXPECT_EQ(Count(MessageTexts(), "CONTROLLER CONFLICT"), 1);
                                 Command(d, 1);
                             }});
    EXPECT_EQ(Count(MessageTexts(), "CONTROLLER CONFLICT"), 2);
    plat::MessageBoxClearLog();
    // After the log is cleared, clicking twice and cancelling again leaves two warnings.
    // mousePlayer stays at the 0 saved by the first run's OK.
    Run(DIALOG_MOUSE_SETUP, {[](plat::Window* d) {
        Click(d, 1170);
        Click(d, 1170);
        Command(d, 2);
    }});
    EXPECT_EQ(Count(MessageTexts(), "CONTROLLER CONFLICT"), 2);
    EXPECT_EQ(g_InputSettings.mousePlayer, 0);
}

} // namespace
