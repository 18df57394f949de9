// input_files.h -- writers of the input formats: the 2,460-byte binding block, joystick
// definitions and their .jdf files (sound and flawed), and pad scripts for headless runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "datagen/writer.h"

namespace datagen {

// The binding block: every field a test varies, the rest at their defaults.
struct InputBlockSpec {
    std::array<int32_t, 256> keyFunction;   // all 62 unless set
    std::array<int32_t, 256> keyPlayer{};
    int32_t systemKeysEnabled = 1;
    int32_t turnSpeed = 60;
    float lookRadians = 0.025f;
    int32_t mousePlayer = 0;
    std::array<int32_t, 4> mouseButtonFunction{6, 5, 62, 62};
    int32_t mouseLookSign = -1;
    int32_t moveThreshold = 10;
    int32_t turnThreshold = 40;
    InputBlockSpec() { keyFunction.fill(62); }
};
inline constexpr size_t INPUT_BLOCK_BYTES = 2460;
Bytes BuildInputBlock(const InputBlockSpec& spec);

// A joystick model's definition.
struct DeviceDefinitionSpec {
    std::string productName;
    uint8_t presenceMask = 0;
    std::array<uint8_t, 4> useMask{};        // MOVE, TURN, STRAFE, LOOK
    uint8_t relativeMask = 0;
    std::array<int32_t, 8> deadZone{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    std::array<int32_t, 4> sign{1, 1, 1, -1};
    std::array<int32_t, 32> buttons;        // FIRE, JUMP, WEAPOND, WEAPONU, then 62
    std::array<int32_t, 16> hats;           // hat 1: LOOKD, STRAFER, LOOKU, STRAFEL, then 62
    DeviceDefinitionSpec();
};
inline constexpr size_t DEVICE_DEFINITION_BYTES = 1276;
inline constexpr size_t JDF_FILE_BYTES = 1288;
Bytes BuildDeviceDefinition(const DeviceDefinitionSpec& spec);

// The flaws a .jdf reader must refuse.
enum class JdfFlaw { None, OneByteShort, WrongMagic, Version2, TwoBitUseMask, Function99 };
Bytes BuildJdfFile(const DeviceDefinitionSpec& spec, JdfFlaw flaw = JdfFlaw::None);

// "Ulmar Test Pad": X, Y, Z and RZ; MOVE Y, TURN X, STRAFE Z, LOOK RZ.
DeviceDefinitionSpec UlmarTestPadSpec();

// Pad script lines, in the order they are added.
class PadScriptWriter {
public:
    PadScriptWriter& Comment(std::string_view text);
    PadScriptWriter& Joystick(std::string_view instance, std::string_view product, uint32_t axes, int32_t buttons,
                              int32_t hats);
    PadScriptWriter& Pad(int32_t frame, uint16_t buttons, int32_t x, int32_t y);
    PadScriptWriter& PadOf(int32_t frame, int32_t pad, uint16_t buttons, int32_t x, int32_t y);
    PadScriptWriter& Key(int32_t frame, uint8_t scanCode, bool down);
    PadScriptWriter& Type(int32_t frame, std::string_view text);
    // The program window's focus taken away by another window, or given back.
    PadScriptWriter& Focus(int32_t frame, bool gained);
    PadScriptWriter& Mouse(int32_t frame, int32_t dx, int32_t dy, int32_t dz, std::array<int32_t, 4> buttons);
    PadScriptWriter& JoyAxis(int32_t frame, int32_t joystick, int32_t axis, int32_t value);
    PadScriptWriter& JoyButton(int32_t frame, int32_t joystick, int32_t button, int32_t down);
    PadScriptWriter& JoyHat(int32_t frame, int32_t joystick, int32_t hat, int32_t value);
    PadScriptWriter& Line(std::string_view text);
    // "clock ms": the later lines' times are milliseconds of game time, not submitted frames.
    PadScriptWriter& GameClock();
    const std::string& Text() const { return text_; }
    Bytes Build() const { return BytesOf(text_); }

private:
    std::string text_;
};

// The frame at which the sample run presses Return: after the first legal screen's hold.
inline constexpr int32_t DEMO_RETURN_FRAME = 40;
// The start-up line that attaches the sample tree's test pad (data/ulmarpad.jdf names it).
PadScriptWriter& AttachSampleTestPad(PadScriptWriter& w);
// The sample run's pad script: the test pad attached, Return pressed and released.
Bytes DemoPadScript();

}  // namespace datagen
