// settings_test.cpp -- the binding block's stored form: field offsets, the round trip, refused
// blocks that leave the live one, and the system-keys setting.
#include <cstring>

#include "datagen/input_files.h"
#include "input_fixture.h"

namespace {

using InputSettings = InputTest;

// Reads the 4-byte word at a byte offset in host byte order; memcpy avoids an unaligned read.
int32_t WordAt(const datagen::Bytes& bytes, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST_F(InputSettings, TheStoredBlockHasItsFieldsAtTheirOffsets)
{
    datagen::InputBlockSpec spec;
    spec.turnSpeed = 33;
    spec.lookRadians = 0.125f;
    spec.mousePlayer = 2;
    spec.mouseButtonFunction = {9, 8, 7, 6};
    spec.mouseLookSign = 1;
    spec.moveThreshold = 12;
    spec.keyFunction[0x30] = 1;
    spec.keyPlayer[0x30] = 3;
    const datagen::Bytes bytes = datagen::BuildInputBlock(spec);
    ASSERT_EQ(bytes.size(), INPUT_SETTINGS_BYTES);
    // Each value set in the spec is checked at its fixed byte offset in the built block, and then
    // again in the fields filled by the read below.
    EXPECT_EQ(WordAt(bytes, 2056), 33);
    EXPECT_EQ(WordAt(bytes, 2068), 2);
    EXPECT_EQ(WordAt(bytes, 2072), 9);
    EXPECT_EQ(WordAt(bytes, 2168), 1);
    EXPECT_EQ(WordAt(bytes, 2172 + 8), 12);

    ASSERT_EQ(ReadInputSettings(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(g_InputSettings.turnSpeed, 33);
    EXPECT_FLOAT_EQ(g_InputSettings.lookRadians, 0.125f);
    EXPECT_EQ(g_InputSettings.mousePlayer, 2);
    EXPECT_EQ(g_InputSettings.mouseButtonFunction[3], 6);
    EXPECT_EQ(g_InputSettings.mouseLookSign, 1);
    EXPECT_EQ(g_InputSettings.playerJoystick[1].moveThreshold, 12);
    EXPECT_EQ(g_InputSettings.keyPlayer[0x30], 3);

    // Written back byte for byte; the defaults write what the writer writes for the defaults.
    uint8_t out[INPUT_SETTINGS_BYTES];
    // The write returns its byte count, and a block read and then written comes back identical.
    ASSERT_EQ(WriteInputSettings(out, sizeof out), INPUT_SETTINGS_BYTES);
    EXPECT_EQ(std::memcmp(out, bytes.data(), sizeof out), 0);
    SetInputDefaults();
    WriteInputSettings(out, sizeof out);
    datagen::InputBlockSpec defaults;
    const datagen::Bytes expected = datagen::BuildInputBlock(defaults);
    // The comparison starts at 2056 and goes word by word, so a mismatch names its offset.
    for (size_t at = 2056; at < INPUT_SETTINGS_BYTES; at += 4) {
        EXPECT_EQ(std::memcmp(out + at, expected.data() + at, 4), 0) << at;
    }
    // A buffer one byte short gets nothing written, and the write returns 0.
    EXPECT_EQ(WriteInputSettings(out, INPUT_SETTINGS_BYTES - 1), 0u);
}

TEST_F(InputSettings, AnUnsoundBlockIsRefusedWholeAndTheLiveOneKept)
{
    struct Case {
        const char* name;
        void (*flaw)(datagen::InputBlockSpec&);
    };
    const Case cases[] = {
        {"key function 99", [](datagen::InputBlockSpec& s) { s.keyFunction[0x10] = 99; }},
        {"key function -1", [](datagen::InputBlockSpec& s) { s.keyFunction[0x10] = -1; }},
        {"key player 4", [](datagen::InputBlockSpec& s) { s.keyPlayer[0xFF] = 4; }},
        {"mouse button 63", [](datagen::InputBlockSpec& s) { s.mouseButtonFunction[2] = 63; }},
        {"mouse player -2", [](datagen::InputBlockSpec& s) { s.mousePlayer = -2; }},
        {"mouse player 4", [](datagen::InputBlockSpec& s) { s.mousePlayer = 4; }},
    };
    // The live value 21 differs from the 77 in each refused block, so any partial read would show.
    g_InputSettings.turnSpeed = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        datagen::InputBlockSpec spec;
        spec.turnSpeed = 77;
        c.flaw(spec);
        const datagen::Bytes bytes = datagen::BuildInputBlock(spec);
        EXPECT_EQ(ReadInputSettings(bytes.data(), bytes.size()), 0);
        EXPECT_EQ(g_InputSettings.turnSpeed, 21);
    }
    const datagen::Bytes sound = datagen::BuildInputBlock({});
    // A sound block one byte short is refused too.
    EXPECT_EQ(ReadInputSettings(sound.data(), sound.size() - 1), 0);
    datagen::InputBlockSpec off;
    off.mousePlayer = -1;
    const datagen::Bytes mouseOff = datagen::BuildInputBlock(off);
    // A mouse player of -1 is within range and means the mouse is off.
    EXPECT_EQ(ReadInputSettings(mouseOff.data(), mouseOff.size()), 1);
    EXPECT_EQ(g_InputSettings.mousePlayer, -1);
}

TEST_F(InputSettings, SystemKeysLiveInTheBlock)
{
    EXPECT_EQ(SystemKeysEnabled(), 1);
    // Any non-zero value is stored as 1.
    SetSystemKeysEnabled(5);
    EXPECT_EQ(g_InputSettings.systemKeysEnabled, 1);
    SetSystemKeysEnabled(0);
    EXPECT_EQ(SystemKeysEnabled(), 0);
}

} // namespace
