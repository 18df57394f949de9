// joystick_test.cpp -- joysticks: axis conversion, the axis and button stages, capability
// bounds, .jdf files and their matching, the conflict warning and the console's operations.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "datagen/input_files.h"
#include "input/console.h"
#include "input_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace dev = plat::dev;

// Joysticks adds two things to the input fixture: attaching a test pad, and temporary folders for
// definition files, which are removed before the base TearDown shuts input down.
class Joysticks : public InputTest {
protected:
    // Attaches a pad of four axes (X, Y, Z, RZ), 8 buttons and a hat, restarts input and gives it
    // to player 0.
    void AttachPad(const std::string& product = "Test Pad", int32_t buttons = 8, int32_t hats = 1)
    {
        // The instance name is the product plus " #1"; input is started again afterwards so that
        // its enumeration finds the newly attached pad.
        dev::AttachJoystick(product + " #1", product, AXIS_X | AXIS_Y | AXIS_Z | AXIS_RZ, buttons, hats);
        InitInput(nullptr, nullptr);
        MouseResetState();
        // Inside a void helper, a failing ASSERT_EQ ends only AttachPad; the calling test goes on.
        ASSERT_EQ(AssignJoystick(0, 0), 1);
    }

    // Axis values go to joystick 0, the one AttachPad gives to player 0.
    static void Axis(int32_t axis, int32_t value) { dev::FeedJoystickAxis(0, axis, value); }

    fs::path TempFolder(const char* name)
    {
        // The process id in the name keeps concurrent runs of the test binary apart, and
        // remove_all first clears anything left by an earlier run with the same id.
        const fs::path folder = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Kept so TearDown deletes every folder the test made.
        folders_.push_back(folder);
        return folder;
    }

    void TearDown() override
    {
        for (const fs::path& f : folders_) {
            fs::remove_all(f);
        }
        InputTest::TearDown();
    }

    std::vector<fs::path> folders_;
};

TEST_F(Joysticks, RawAxesConvertToMinus80To80)
{
    struct Case {
        int32_t raw;
        int32_t converted;
    };
    // Raw values 0 to 65535 map onto -80 to 80: 16384, a quarter of the range, gives -40, and
    // 32767 through 32869 all give 0, a band around the midpoint.
    const Case cases[] = {{0, -80},     {16384, -40}, {32767, 0}, {32768, 0},
                          {32868, 0},   {32869, 0},   {37360, 11}, {65535, 80}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertJoystickAxis(c.raw), c.converted) << c.raw;
    }
}

TEST_F(Joysticks, AxesDriveTurnLookAndMoveWithTheirSigns)
{
    AttachPad();
    Axis(0, 0);        // X, TURN: -80
    Axis(1, 65535);    // Y, LOOK with sign -1: -80
    PollAfter(10);
    EXPECT_EQ(State().stickX, -80);
    EXPECT_EQ(State().stickY, -80);
    EXPECT_EQ(Ext().lookActive, 0u) << "a digital look clears the look flag";

    // Relative LOOK: the mirrored raw value 101 gives a scale close to -pi/2.
    g_GameState.settings.controls[0].verticalSensitivity = 255;
    // Marking Y as relative moves LOOK from stickY to lookDelta, which is why stickY reads 0
    // afterwards.
    JoystickDefinition(0)->relativeMask = AXIS_Y;
    PollAfter(10);
    // t is 101 · (π/2) / 32768 − π/2, about −1.5660, so the expected lookDelta, −2t, is about
    // 3.132 at vertical sensitivity 255.
    const float t = 101.0f * 1.57079632679f / 32768.0f - 1.57079632679f;
    EXPECT_NEAR(Ext().lookDelta, -2.0f * t, 1e-4f);
    EXPECT_EQ(State().stickY, 0);

    // MOVE on Z: 11 is beyond the threshold 10 and presses C down.
    ASSERT_EQ(AssignJoystickAxis(0, AXIS_Z, USE_MOVE), 1);
    Axis(2, 37360);
    PollAfter(10);
    EXPECT_EQ(State().buttons & PAD_C_DOWN, PAD_C_DOWN);
    // 37000 converts to a value inside the threshold of 10, and the message prints that value if
    // the check fails.
    Axis(2, 37000);
    PollAfter(10);
    EXPECT_EQ(State().buttons & PAD_C_DOWN, 0) << ConvertJoystickAxis(37000) << " is within the threshold";
}

TEST_F(Joysticks, HatsMarkOnlyTheFourDirectionsAndButtonOneIsStartOutsidePlay)
{
    AttachPad();
    // 9000 is hat right; the diagonal 4500 that follows marks no button at all.
    dev::FeedJoystickHat(0, 0, 9000);
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_C_RIGHT) << "hat right: STRAFER";
    dev::FeedJoystickHat(0, 0, 4500);
    PollAfter(10);
    EXPECT_EQ(State().buttons, 0);

    // The same first button is FIRE (Z) in play and START outside play, through the outside-play
    // override.
    dev::FeedJoystickButton(0, 0, true);
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_Z);
    OutsidePlay();
    PollAfter(10);
    EXPECT_EQ(State().buttons, PAD_START);
}

TEST_F(Joysticks, ModelsWithMoreButtonsAndHatsThanTheStateAreReadInBounds)
{
    // The device reports 40 buttons and 6 hats; the caps are cut to 32 and 4, the counts the state
    // can hold.
    AttachPad("Big Pad", 40, 6);
    EXPECT_EQ(JoystickCaps(0).buttons, 32);
    EXPECT_EQ(JoystickCaps(0).hats, 4);
    for (int32_t b = 0; b < 32; ++b) {
        dev::FeedJoystickButton(0, b, true);
    }
    for (int32_t h = 0; h < 4; ++h) {
        dev::FeedJoystickHat(0, h, 0);
    }
    PollAfter(10);
    EXPECT_EQ(State().buttons & (PAD_Z | PAD_R | PAD_A | PAD_B), PAD_Z | PAD_R | PAD_A | PAD_B);
    // Button numbers given to the console count from 1, so 33 is refused with a report and nothing
    // is bound.
    EXPECT_EQ(AssignJoystickButton(33, 0, FUNCTION_FIRE, 1), 0);
    EXPECT_STREQ(LastConsoleReport(), "INVALID BUTTON VALUE (1 - 32 VALID)");
    EXPECT_EQ(AssignJoystickButton(5, 0, 30, 1), 1);
    // Binding function 0 with flag 0 succeeds, and the report names the button and the keyword of
    // its new function.
    EXPECT_EQ(AssignJoystickButton(5, 0, 0, 0), 1);
    EXPECT_STREQ(LastConsoleReport(), "JOYSTICK BUTTON 5 0 = MAG45");
}

TEST_F(Joysticks, DefinitionFilesAreReadWholeOrSkipped)
{
    const fs::path data = TempFolder("ulmar-jdf-");
    datagen::DeviceDefinitionSpec a = datagen::UlmarTestPadSpec();
    datagen::DeviceDefinitionSpec b = a;
    b.productName = "Other Pad";
    // a.jdf and B.JDF are both picked up by the ".jdf" filter, so the extension matches without
    // regard to case; a.txt holds a valid file but is not read.
    ASSERT_TRUE(datagen::WriteFile((data / "a.jdf").string(), datagen::BuildJdfFile(a)));
    ASSERT_TRUE(datagen::WriteFile((data / "B.JDF").string(), datagen::BuildJdfFile(b)));
    ASSERT_TRUE(datagen::WriteFile((data / "a.txt").string(), datagen::BuildJdfFile(b)));
    // Each damaged file is skipped and said by name with what is wrong with it.
    struct Flawed {
        datagen::JdfFlaw flaw;
        const char* said;
    };
    // Each entry pairs a flaw built into a copy of the good file with the reason printed for it.
    const Flawed flaws[] = {{datagen::JdfFlaw::OneByteShort, "is damaged (shorter than 1288 bytes)"},
                            {datagen::JdfFlaw::WrongMagic, "is damaged (no JXDFT magic)"},
                            {datagen::JdfFlaw::Version2, "is damaged (not version 1)"},
                            {datagen::JdfFlaw::TwoBitUseMask, "is damaged (an axis use that drives more than one axis)"},
                            {datagen::JdfFlaw::Function99, "is damaged (a button bound to no game function)"}};
    for (const Flawed& f : flaws) {
        const std::string name = "flaw" + std::to_string(static_cast<int>(f.flaw)) + ".jdf";
        ASSERT_TRUE(datagen::WriteFile((data / name).string(), datagen::BuildJdfFile(a, f.flaw)));
    }
    datagen::Bytes longer = datagen::BuildJdfFile(a);
    // Tripling the length gives a file longer than the fixed 1288 bytes, which is refused like a
    // short one.
    longer.resize(longer.size() * 3);
    ASSERT_TRUE(datagen::WriteFile((data / "long.jdf").string(), longer));
    // The reasons for skipping are written to stderr, so they are captured there.
    testing::internal::CaptureStderr();
    // Only the two good files count; the five flawed files and the long one are skipped.
    EXPECT_EQ(ReadDeviceDefinitions(data.c_str(), ".jdf"), 2);
    const std::string said = testing::internal::GetCapturedStderr();
    for (const Flawed& f : flaws) {
        const std::string name = "flaw" + std::to_string(static_cast<int>(f.flaw)) + ".jdf";
        EXPECT_NE(said.find("Joystick definition " + data.string() + "/" + name + " " + f.said + "; it is not used\n"),
                  std::string::npos) << said;
    }
    EXPECT_NE(said.find("long.jdf is damaged (longer than 1288 bytes)"), std::string::npos) << said;
    // The good a.jdf draws no message at all.
    EXPECT_EQ(said.find("a.jdf is"), std::string::npos) << said;
    // B.JDF's definition is at index 0 and a.jdf's at index 1.
    EXPECT_STREQ(DeviceDefinitionAt(0)->productName, "Other Pad");
    EXPECT_STREQ(DeviceDefinitionAt(1)->productName, "Ulmar Test Pad");
    EXPECT_EQ(DeviceDefinitionAt(1)->useMask[USE_LOOK], AXIS_RZ);

    // Written and read back byte for byte.
    ASSERT_EQ(WriteDeviceDefinitionFile((data / "c.jdf").c_str(), DeviceDefinitionAt(1)), 1);
    EXPECT_EQ(fs::file_size(data / "c.jdf"), DEVICE_FILE_BYTES);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::FileReadAll((data / "c.jdf").string(), 4096, bytes));
    EXPECT_TRUE(bytes == datagen::BuildJdfFile(a));

    // A name filling all 1,024 bytes ends at byte 1023.
    DeviceDefinition def;
    datagen::Bytes full = datagen::BuildJdfFile(a);
    // Bytes 12 through 1035 are the product name; with no terminator inside them, the parser keeps
    // 1023 characters and ends the string at the last byte.
    std::fill(full.begin() + 12, full.begin() + 12 + 1024, 'n');
    ASSERT_EQ(ParseDeviceDefinitionFile(full.data(), full.size(), &def), 1);
    EXPECT_EQ(std::strlen(def.productName), 1023u);
}

TEST_F(Joysticks, TheListKeeps1024DefinitionsAndTwoPadsOfOneModelShareOne)
{
    const fs::path root = TempFolder("ulmar-jdf-many-");
    fs::create_directories(root / "data");
    datagen::DeviceDefinitionSpec spec = datagen::UlmarTestPadSpec();
    // 1025 files, one more than the list can hold.
    for (int32_t i = 0; i < 1025; ++i) {
        spec.productName = "Pad " + std::to_string(i);
        char name[32];
        std::snprintf(name, sizeof name, "p%04d.jdf", i);
        ASSERT_TRUE(datagen::WriteFile((root / "data" / name).string(), datagen::BuildJdfFile(spec)));
    }
    // Two pads share the product "Pad 7"; the third differs only in case.
    dev::AttachJoystick("first", "Pad 7", AXIS_X | AXIS_Y, 4, 0);
    dev::AttachJoystick("second", "Pad 7", AXIS_X | AXIS_Y, 4, 0);
    dev::AttachJoystick("third", "pad 7", AXIS_X | AXIS_Y, 4, 0);
    const fs::path before = fs::current_path();
    // InitInput reads definitions from the "data" folder under the current directory, so the
    // directory is switched for the call and restored straight after it.
    fs::current_path(root);
    InitInput(nullptr, nullptr);
    fs::current_path(before);
    // The list stops at 1024, so one file's definition is not kept.
    EXPECT_EQ(DeviceDefinitionCount(), 1024);
    EXPECT_EQ(JoystickCount(), 3);
    ASSERT_NE(JoystickMatchedDefinition(0), nullptr);
    EXPECT_EQ(JoystickMatchedDefinition(0), JoystickMatchedDefinition(1));
    EXPECT_EQ(JoystickMatchedDefinition(2), nullptr) << "names match case-sensitively";
    EXPECT_EQ(JoystickDefinition(1)->useMask[USE_STRAFE], AXIS_Z) << "the matched definition is taken";
    EXPECT_EQ(JoystickDefinition(2)->useMask[USE_TURN], AXIS_X) << "the defaults";
    // Adding to a full list changes neither the count nor any entry.
    AddDeviceDefinition(JoystickDefinition(2));
    EXPECT_EQ(DeviceDefinitionCount(), 1024) << "a full list adds nothing";
}

TEST_F(Joysticks, ConflictsNameTheJoystickAndEachSharedAxisFunction)
{
    // Names of 1000 characters check that the conflict text carries the joystick's instance and
    // product whole.
    const std::string instance(1000, 'i');
    const std::string product(1000, 'p');
    dev::AttachJoystick(instance, product, AXIS_X | AXIS_Y, 4, 0);
    InitInput(nullptr, nullptr);
    // The check returns 1 whether or not it warns; a box appears only once the joystick drives the
    // mouse's player, player 0.
    EXPECT_EQ(CheckControllerConflicts(nullptr), 1);
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << "the mouse player has no joystick";

    AssignJoystick(0, 0);
    EXPECT_EQ(CheckControllerConflicts(nullptr), 1);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    const plat::MessageBoxRecord& box = plat::MessageBoxLog().back();
    EXPECT_EQ(box.title, "CONTROLLER CONFLICT");
    EXPECT_EQ(box.text, instance + ":" + product +
                            " and the mouse have both been activated.\nThe following potential conflict(s) exist:"
                            "\n\tTurn assigned to axes on both devices\n\tLook assigned to axes on both devices"
                            "\nSome axis functions may not work on one of the controllers"
                            "\n\nYou may want to disable either mouse or joystick control.");

    // With mouse X off and mouse Y put to use 0, the mouse shares no axis function with the
    // joystick.
    g_InputSettings.mouseXActive = 0;
    g_InputSettings.mouseYUse = 0;
    plat::MessageBoxClearLog();
    CheckControllerConflicts(nullptr);
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << "Y moves and no MOVE axis: nothing shared";
}

TEST_F(Joysticks, ConsoleOperationsAndTheEditState)
{
    // The first argument is the joystick index and the second a player counted from 1, so 5 is
    // refused and 2 means player index 1.
    EXPECT_EQ(SetPlayerJoystick(0, 1, 1), 0);
    EXPECT_STREQ(LastConsoleReport(), "NO JOYSTICKS ATTACHED");
    AttachPad();
    EXPECT_EQ(SetPlayerJoystick(0, 5, 1), 0);
    EXPECT_STREQ(LastConsoleReport(), "INVALID PLAYER (1 - 4 VALID)");
    EXPECT_EQ(SetPlayerJoystick(3, 2, 1), 0);
    EXPECT_STREQ(LastConsoleReport(), "INVALID JOYSTICK INDEX");
    EXPECT_EQ(SetPlayerJoystick(0, 2, 1), 1);
    // Giving the joystick to player index 1 takes it away from player 0.
    EXPECT_EQ(PlayerJoystickIndex(0), -1) << "a joystick drives one player";
    EXPECT_EQ(PlayerJoystickIndex(1), 0);

    // X to MOVE while X turns: TURN is left empty.
    EXPECT_EQ(AssignJoystickAxis(0, AXIS_X, USE_MOVE), 1);
    EXPECT_EQ(JoystickDefinition(0)->useMask[USE_TURN], 0);
    EXPECT_EQ(JoystickDefinition(0)->useMask[USE_MOVE], AXIS_X);
    // AXIS_S1 is not among the pad's axes, so it is refused.
    EXPECT_EQ(AssignJoystickAxis(0, AXIS_S1, USE_MOVE), 0);
    EXPECT_STREQ(LastConsoleReport(), "INVALID AXIS");
    // Use 5 is past the axis uses and is refused.
    EXPECT_EQ(AssignJoystickAxis(0, AXIS_X, 5), 0);
    EXPECT_STREQ(LastConsoleReport(), "INVALID AXIS ACTION");

    // The edit state: stored, changed, committed only onto the same model.
    LoadJoystickSettings(0);
    // The edit state holds the dead zone in percent; storing it writes percent times 100, so 25
    // becomes 2500.
    EXPECT_EQ(g_JoystickEdit.deadZonePercent[0], 10);
    g_JoystickEdit.deadZonePercent[0] = 25;
    StoreJoystickSettings(0);
    EXPECT_EQ(JoystickDefinition(0)->deadZone[0], 2500);
    g_JoystickEdit.definition.sign[USE_TURN] = -1;
    CommitJoystickDefinition(0);
    EXPECT_EQ(JoystickDefinition(0)->sign[USE_TURN], -1);
    // After the edit state's product name is changed, the commit no longer reaches joystick 0 and
    // its sign stays −1.
    std::snprintf(g_JoystickEdit.definition.productName, 1024, "another model");
    g_JoystickEdit.definition.sign[USE_TURN] = 1;
    CommitJoystickDefinition(0);
    EXPECT_EQ(JoystickDefinition(0)->sign[USE_TURN], -1);
    CommitJoystickDefinition(7);   // no such joystick: nothing
}

TEST_F(Joysticks, FailingDevicesAreNotListedAndALostJoystickIsAcquiredAgain)
{
    dev::AttachJoystick("a", "A", AXIS_X, 2, 0);
    // Both a failed enumeration and a failed device creation leave the joystick out of the list;
    // it is listed once both succeed.
    dev::FailEnumeration(true);
    InitInput(nullptr, nullptr);
    EXPECT_EQ(JoystickCount(), 0);
    dev::FailEnumeration(false);
    dev::FailCreate(dev::DeviceKind::Joystick, true);
    InitInput(nullptr, nullptr);
    EXPECT_EQ(JoystickCount(), 0);
    dev::FailCreate(dev::DeviceKind::Joystick, false);
    InitInput(nullptr, nullptr);
    ASSERT_EQ(JoystickCount(), 1);

    // Three lost reads are recovered within the retries and the poll succeeds; 100 lost reads, any
    // other failure, or an index with no joystick all give 0.
    dev::FailReads(dev::DeviceKind::Joystick, dev::Result::InputLost, 3);
    EXPECT_EQ(PollJoystick(0), 1);
    dev::FailReads(dev::DeviceKind::Joystick, dev::Result::InputLost, 100);
    EXPECT_EQ(PollJoystick(0), 0);
    dev::FailReads(dev::DeviceKind::Joystick, dev::Result::Other, 1);
    EXPECT_EQ(PollJoystick(0), 0);
    EXPECT_EQ(PollJoystick(1), 0);
}

} // namespace
