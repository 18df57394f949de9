// keyconfig_test.cpp -- key maps and the keyboard and mouse defaults files: what a read applies,
// what it refuses (leaving every live binding as it was), and writes that fail at any step.
#include <gtest/gtest.h>

#include <cstring>

#include "datagen/input_files.h"
#include "datagen/launcher_files.h"
#include "input_setup_fixture.h"

namespace {

using datagen::Bytes;

// Everything a key map can change, for byte comparisons.
struct LiveState {
    // The whole settings block is copied by value, so a later snapshot can be compared with this
    // one byte for byte.
    InputSettingsBlock block;
    // Holds one copy of each attached joystick's definition, in joystick index order.
    std::vector<DeviceDefinition> definitions;
    // Holds the joystick index each local player is bound to, as PlayerJoystickIndex reports it.
    int32_t map[LOCAL_PLAYERS];

    // Captures the live state at the moment of the call. The tests take one snapshot before acting
    // and compare it with a later one through Same.
    static LiveState Take()
    {
        LiveState s;
        s.block = g_InputSettings;
        // The loop walks joysticks 0 to JoystickCount()-1, so the vector's length is the attached
        // count at that moment.
        for (int32_t j = 0; j < JoystickCount(); ++j) {
            s.definitions.push_back(*JoystickDefinition(j));
        }
        for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
            s.map[p] = PlayerJoystickIndex(p);
        }
        return s;
    }
    // Two snapshots are equal only when the block, the player map, the number of definitions and
    // every definition all match byte for byte.
    bool Same(const LiveState& o) const
    {
        // The count is compared before the loop, so the loop can index o.definitions with i
        // without running past its end.
        if (std::memcmp(&block, &o.block, sizeof block) != 0 || definitions.size() != o.definitions.size() ||
            std::memcmp(map, o.map, sizeof map) != 0) {
            return false;
        }
        for (size_t i = 0; i < definitions.size(); ++i) {
            if (std::memcmp(&definitions[i], &o.definitions[i], sizeof definitions[i]) != 0) {
                return false;
            }
        }
        return true;
    }
};

// Builds a four-axis pad spec for the given product. Button 7 gets function 33 and the first use
// entry is AXIS_Z, and the stored-definition test looks for these two values to tell whether this
// spec was copied onto the live pad.
datagen::DeviceDefinitionSpec PadSpec(const std::string& product)
{
    datagen::DeviceDefinitionSpec shape;
    shape.productName = product;
    shape.presenceMask = AXIS_X | AXIS_Y | AXIS_Z | AXIS_RZ;
    shape.useMask = {AXIS_Z, AXIS_RZ, AXIS_X, AXIS_Y};
    shape.deadZone = {2500, 2500, 2500, 0, 0, 2500, 0, 0};
    shape.buttons[7] = 33;
    return shape;
}

using KeyConfigFiles = InputSetup;

// Round trip for the key map. The block, both definitions and the player map are changed and
// written, then overwritten in memory, and the read must bring back exactly the written snapshot.
TEST_F(KeyConfigFiles, WrittenMapReadsBackWithBlockMapAndDefinitions)
{
    Attach("Pad A");
    Attach("Pad B");
    Start();
    g_InputSettings.keyFunction[0x10] = 33;
    g_InputSettings.turnSpeed = 77;
    g_InputSettings.mouseButtonFunction[2] = 1;
    JoystickDefinition(0)->buttonFunction[5] = 40;
    JoystickDefinition(1)->useMask[USE_MOVE] = AXIS_Z;
    JoystickDefinition(1)->deadZone[2] = 3300;
    // Moves the player map away from its starting state, so the round trip covers the map too.
    AssignJoystick(1, 0);
    const LiveState written = LiveState::Take();
    ASSERT_EQ(WriteKeyConfig(KEY_CONFIG_DEFAULT_PATH), 1);
    // Pins the written length of this two-definition map.
    EXPECT_EQ(Get("data/default.key").size(), 5036u);

    // Resets and re-edits memory so the values the read must restore differ from what memory holds
    // before the read.
    SetInputDefaults();
    JoystickDefinition(0)->buttonFunction[5] = 62;
    JoystickDefinition(1)->deadZone[2] = 0;
    AssignJoystick(0, 0);
    // The read uses a backslash path, while the write used KEY_CONFIG_DEFAULT_PATH, and both must
    // reach the same file.
    ASSERT_EQ(ReadKeyConfig("data\\default.key"), 1);
    EXPECT_TRUE(LiveState::Take().Same(written));
    // The dead zones reach the devices.
    EXPECT_EQ(JoystickDeviceDeadZone(1, AXIS_Z), 3300);
}

// A stored definition replaces joystick 0's live definition only when both its product name and
// its presence mask match the attached "Pad A". Each case changes one of the two.
TEST_F(KeyConfigFiles, StoredDefinitionsReplaceOnlyTheSameModelWithTheSameAxes)
{
    struct Case {
        const char* what;
        std::string product;
        uint8_t presence;
        bool copied;
    };
    const Case cases[] = {
        {"same model", "Pad A", AXIS_X | AXIS_Y | AXIS_Z | AXIS_RZ, true},
        {"another model", "Pad Z", AXIS_X | AXIS_Y | AXIS_Z | AXIS_RZ, false},
        {"other axes", "Pad A", AXIS_X | AXIS_Y, false},
    };
    Attach("Pad A");
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the live definition so the cases that do not copy can be checked against it, and
        // so the loop can put it back before the next case.
        const DeviceDefinition live = *JoystickDefinition(0);
        datagen::KeyConfigSpec shape;
        // The second stored definition, "Pad B", matches no attached device.
        shape.definitions = {PadSpec(c.product), PadSpec("Pad B")};
        shape.definitions[0].presenceMask = c.presence;
        shape.playerJoystick = {1, 0, 0, -1};
        // The stored mouse player 1 and key player 2 do not survive the read: the checks below
        // expect -1 and 0.
        shape.block.mousePlayer = 1;
        shape.block.keyPlayer[0x1D] = 2;
        Put("data/two.key", datagen::BuildKeyConfig(shape));
        ASSERT_EQ(ReadKeyConfig("data/two.key"), 1);
        const DeviceDefinition& now = *JoystickDefinition(0);
        // Function 33 on button 7 and AXIS_Z for moving come only from PadSpec, so they show
        // whether the copy happened.
        EXPECT_EQ(now.buttonFunction[7], c.copied ? 33 : live.buttonFunction[7]);
        EXPECT_EQ(now.useMask[USE_MOVE], c.copied ? AXIS_Z : live.useMask[USE_MOVE]);
        // Joystick 1 is not attached: the first player's entry goes, the others too.
        for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
            EXPECT_EQ(PlayerJoystickIndex(p), -1) << p;
        }
        EXPECT_EQ(g_InputSettings.mousePlayer, -1);
        EXPECT_EQ(g_InputSettings.keyPlayer[0x1D], 0);
        *JoystickDefinition(0) = live;
    }
}

// Each malformed map must make ReadKeyConfig return 0 and leave the snapshot unchanged. Afterwards
// a well-formed map built from the same spec must still be accepted.
TEST_F(KeyConfigFiles, RefusedMapsLeaveEveryLiveBindingAsItWas)
{
    Attach("Pad A");
    Start();
    datagen::KeyConfigSpec sound;
    sound.definitions = {PadSpec("Pad A")};
    sound.playerJoystick = {0, -1, -1, -1};
    sound.block.keyFunction[0x1E] = 20;
    // These are the good bytes from which the cut and lengthened cases are made.
    const Bytes whole = datagen::BuildKeyConfig(sound);
    datagen::KeyConfigSpec version = sound;
    version.version = 201;
    datagen::KeyConfigSpec huge = sound;
    // The stored definition count claims far more definitions than the file holds.
    huge.storedCount = 1000000;
    datagen::KeyConfigSpec function500 = sound;
    function500.block.keyFunction[0x1E] = 500;
    datagen::KeyConfigSpec twoUses = sound;
    // One use assigned to two axes at once is refused.
    twoUses.definitions[0].useMask[USE_LOOK] = AXIS_X | AXIS_Y;
    Bytes longer = whole;
    // One trailing byte is enough for a refusal, so the file's length must match exactly what it
    // declares.
    longer.push_back(0);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"version 201", datagen::BuildKeyConfig(version)},
        {"a cut copy", Bytes(whole.begin(), whole.end() - 1)},
        {"one byte more", longer},
        {"n = 1,000,000", datagen::BuildKeyConfig(huge)},
        {"key function 500", datagen::BuildKeyConfig(function500)},
        {"a use on two axes", datagen::BuildKeyConfig(twoUses)},
        {"nothing", Bytes{}},
    };
    // These live values differ from the spec's (key function 20, button 7 set to 33), so any
    // partly applied refused file would show up in Same.
    g_InputSettings.keyFunction[0x1E] = 3;
    JoystickDefinition(0)->buttonFunction[7] = 44;
    const LiveState before = LiveState::Take();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("data/bad.key", c.bytes);
        EXPECT_EQ(ReadKeyConfig("data/bad.key"), 0);
        EXPECT_TRUE(LiveState::Take().Same(before));
    }
    // A file that does not exist is refused in the same way, with no change to the live state.
    EXPECT_EQ(ReadKeyConfig("data/missing.key"), 0);
    EXPECT_TRUE(LiveState::Take().Same(before));
    Put("data/good.key", whole);
    EXPECT_EQ(ReadKeyConfig("data/good.key"), 1);
    // The good map's key function 20 replaces the live 3.
    EXPECT_EQ(g_InputSettings.keyFunction[0x1E], 20);
}

// For each defaults file, a parse followed by a store must rebuild the built bytes exactly. Wrong
// heads, out-of-range values and files one byte short must parse to 0.
TEST_F(KeyConfigFiles, DefaultsFilesKeepTheirSizesAndRefuseOtherHeads)
{
    datagen::KeyboardDefaultsSpec keys = datagen::StandardKeyboardDefaults();
    keys.keyPlayer[0x10] = 3;
    const Bytes keyboard = datagen::BuildKeyboardDefaultsFile(keys);
    ASSERT_EQ(keyboard.size(), KEYBOARD_DEFAULTS_BYTES);
    KeyboardDefaults k{};
    ASSERT_EQ(ParseKeyboardDefaults(keyboard.data(), keyboard.size(), &k), 1);
    EXPECT_EQ(k.keyFunction[0x1D], FUNCTION_FIRE);
    EXPECT_EQ(k.keyPlayer[0x10], 3);
    // The store gives back the very bytes that were parsed, so no field is lost or changed on the
    // way through.
    EXPECT_EQ(StoreKeyboardDefaults(k), keyboard);

    datagen::MouseDefaultsSpec mouseSpec;
    mouseSpec.buttons = {6, 62, 33, 5};
    const Bytes mouse = datagen::BuildMouseDefaultsFile(mouseSpec);
    ASSERT_EQ(mouse.size(), MOUSE_DEFAULTS_BYTES);
    MouseDefaults m{};
    ASSERT_EQ(ParseMouseDefaults(mouse.data(), mouse.size(), &m), 1);
    EXPECT_EQ(m.buttonFunction[2], 33);
    // The spec never sets lookDirection, yet it reads back as 0xFF.
    EXPECT_EQ(m.lookDirection, 0xFF);
    EXPECT_EQ(StoreMouseDefaults(m), mouse);

    datagen::KeyboardDefaultsSpec badPlayer = keys;
    // Player 3 is accepted above, while player 4 is refused.
    badPlayer.keyPlayer[3] = 4;
    datagen::MouseDefaultsSpec badFunction = mouseSpec;
    // Function 62 is accepted in the spec above, while 63 is refused.
    badFunction.buttons[1] = 63;
    for (datagen::DefaultsFlaw flaw : {datagen::DefaultsFlaw::WrongMagic, datagen::DefaultsFlaw::Version2}) {
        const Bytes k2 = datagen::BuildKeyboardDefaultsFile(keys, flaw);
        const Bytes m2 = datagen::BuildMouseDefaultsFile(mouseSpec, flaw);
        EXPECT_EQ(ParseKeyboardDefaults(k2.data(), k2.size(), &k), 0);
        EXPECT_EQ(ParseMouseDefaults(m2.data(), m2.size(), &m), 0);
    }
    const Bytes k3 = datagen::BuildKeyboardDefaultsFile(badPlayer);
    const Bytes m3 = datagen::BuildMouseDefaultsFile(badFunction);
    EXPECT_EQ(ParseKeyboardDefaults(k3.data(), k3.size(), &k), 0);
    EXPECT_EQ(ParseMouseDefaults(m3.data(), m3.size(), &m), 0);
    // A length one byte below the fixed size is refused even when the bytes themselves are good.
    EXPECT_EQ(ParseKeyboardDefaults(keyboard.data(), keyboard.size() - 1, &k), 0);
    EXPECT_EQ(ParseMouseDefaults(mouse.data(), mouse.size() - 1, &m), 0);

    // Writes whatever m holds after the refused parses. The check only asks that a read gives back
    // the same stored bytes.
    ASSERT_EQ(WriteMouseDefaults(MOUSE_DEFAULTS_PATH, m), 1);
    EXPECT_EQ(Get("data/mouse.dft").size(), MOUSE_DEFAULTS_BYTES);
    MouseDefaults back{};
    // A backslash path reaches the file written through MOUSE_DEFAULTS_PATH.
    EXPECT_EQ(ReadMouseDefaults("data\\mouse.dft", &back), 1);
    EXPECT_EQ(StoreMouseDefaults(back), StoreMouseDefaults(m));
}

// Each of the four writers is made to fail at its first open, write, close and rename in turn.
// Every failure must return 0 and leave the "old" text in place. An unhooked write then returns 1
// and replaces the text.
TEST_F(KeyConfigFiles, WritesFailingAtAnyStepKeepTheOldFile)
{
    Attach("Pad A");
    Start();
    KeyboardDefaults keys{};
    MouseDefaults mouse{0, 1, 1, 1, 1, {6, 5, 62, 62}};
    struct Writer {
        const char* what;
        const char* file;
        std::function<int32_t()> write;
    };
    const Writer writers[] = {
        {"key map", "data/default.key", [] { return WriteKeyConfig(KEY_CONFIG_DEFAULT_PATH); }},
        {"keyboard defaults", "data/keyboard.dft", [&] { return WriteKeyboardDefaults(KEYBOARD_DEFAULTS_PATH, keys); }},
        {"mouse defaults", "data/mouse.dft", [&] { return WriteMouseDefaults(MOUSE_DEFAULTS_PATH, mouse); }},
        {"joystick default", "data/pad.jdf", [] { return WriteDeviceDefinitionFile("data\\pad.jdf", JoystickDefinition(0)); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        // The file starts with known text, so a truncated or partly replaced file would show.
        PutText(w.file, "old");
        for (plat::FileCall call :
             {plat::FileCall::Open, plat::FileCall::Write, plat::FileCall::Close, plat::FileCall::Rename}) {
            // Fails only the first call of this kind. The hook is cleared straight after, so the
            // next step starts with no hook.
            plat::FileHookFailNth(call, 1);
            EXPECT_EQ(w.write(), 0) << static_cast<int>(call);
            plat::FileHookClear();
            // The old text must be intact even when the failure comes at the final rename.
            EXPECT_EQ(Get(w.file), "old") << static_cast<int>(call);
        }
        EXPECT_EQ(w.write(), 1);
        // The unhooked write must change the file, which proves the earlier zeros came from the
        // hook.
        EXPECT_NE(Get(w.file), "old");
    }
}

} // namespace
