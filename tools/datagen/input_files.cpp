// input_files.cpp -- the binding block, joystick definitions, .jdf files and pad scripts.
#include "datagen/input_files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace datagen {

// The field order adds up to INPUT_BLOCK_BYTES. There are 8 header bytes, 1024 bytes each of key
// functions and key players, and 116 bytes of turn, mouse and threshold settings. Four player
// blocks of 72 bytes follow (10 ints and 32 zero bytes), so 2172 + 288 = 2460.
Bytes BuildInputBlock(const InputBlockSpec& spec)
{
    ByteWriter w;
    w.I32(1).I32(spec.systemKeysEnabled);
    for (int32_t f : spec.keyFunction) {
        w.I32(f);
    }
    for (int32_t p : spec.keyPlayer) {
        w.I32(p);
    }
    w.I32(spec.turnSpeed).I32(5).F32(spec.lookRadians).I32(spec.mousePlayer);
    for (int32_t f : spec.mouseButtonFunction) {
        w.I32(f);
    }
    // Mouse axes: X, Y and the wheel active; Y looks; no thresholds; X turns.
    w.I32(1).I32(1).I32(1).I32(1).I32(0).I32(0).I32(0);
    w.I32(80).I32(5).F32(0.5f).F32(0.5f).I32(0).I32(0).I32(0).I32(0);
    w.F32(0.1f).F32(1.0f).F32(0.1f).I32(4).I32(4);
    w.I32(spec.mouseLookSign);
    // Writes one block per player, each with the same move and turn thresholds.
    for (int32_t p = 0; p < 4; ++p) {
        w.I32(1000).I32(0).I32(spec.moveThreshold).I32(0).I32(spec.turnThreshold).I32(-1).I32(40).I32(40);
        w.I32(60).I32(5).Zeros(6 * 4).Zeros(2 * 4);
    }
    return w.Take();
}

DeviceDefinitionSpec::DeviceDefinitionSpec()
{
    buttons.fill(62);
    buttons[0] = 6;
    buttons[1] = 5;
    buttons[2] = 9;
    buttons[3] = 8;
    hats.fill(62);
    hats[0] = 14;
    hats[1] = 12;
    hats[2] = 15;
    hats[3] = 13;
}

// Adds up to DEVICE_DEFINITION_BYTES: a 1024-byte zero-padded name, 8 mask and padding bytes, and
// the count 3 (1036 bytes). Then come 8 dead zones, 4 signs, 32 buttons and 16 hats as 32-bit
// values (240 bytes), for 1276.
Bytes BuildDeviceDefinition(const DeviceDefinitionSpec& spec)
{
    ByteWriter w;
    char name[1024] = {};
    // At most 1023 name bytes are copied, so the field ends with at least one zero byte and longer
    // names are cut.
    std::memcpy(name, spec.productName.data(), std::min<size_t>(spec.productName.size(), 1023));
    w.Raw(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name), sizeof name));
    w.U8(spec.presenceMask);
    for (uint8_t m : spec.useMask) {
        w.U8(m);
    }
    w.U8(spec.relativeMask).Zeros(2).I32(3);
    for (int32_t v : spec.deadZone) {
        w.I32(v);
    }
    for (int32_t v : spec.sign) {
        w.I32(v);
    }
    for (int32_t v : spec.buttons) {
        w.I32(v);
    }
    for (int32_t v : spec.hats) {
        w.I32(v);
    }
    return w.Take();
}

// Flaws are applied to a copy of the spec. The 12-byte head (5 magic letters, 3 zeros, version)
// plus the definition gives JDF_FILE_BYTES, or one byte less for OneByteShort.
Bytes BuildJdfFile(const DeviceDefinitionSpec& spec, JdfFlaw flaw)
{
    DeviceDefinitionSpec s = spec;
    if (flaw == JdfFlaw::TwoBitUseMask) {
        // Sets two use bits on one axis, where the sample spec has one bit per use.
        s.useMask[1] = 1 | 2;
    }
    if (flaw == JdfFlaw::Function99) {
        s.buttons[5] = 99;
    }
    ByteWriter w;
    w.Text(flaw == JdfFlaw::WrongMagic ? "JXDFX" : "JXDFT").Zeros(3).U32(flaw == JdfFlaw::Version2 ? 2 : 1);
    w.Raw(BuildDeviceDefinition(s));
    Bytes bytes = w.Take();
    if (flaw == JdfFlaw::OneByteShort) {
        bytes.pop_back();
    }
    return bytes;
}

DeviceDefinitionSpec UlmarTestPadSpec()
{
    DeviceDefinitionSpec s;
    s.productName = "Ulmar Test Pad";
    s.presenceMask = 1 | 2 | 4 | 32;
    s.useMask = {2, 1, 4, 32};
    return s;
}

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// vsnprintf cuts any output longer than 511 characters to fit the 512-byte buffer.
std::string Format(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

} // namespace

// Every writer method ends here, so each call adds exactly one newline-terminated line.
PadScriptWriter& PadScriptWriter::Line(std::string_view text)
{
    text_.append(text);
    text_ += '\n';
    return *this;
}

PadScriptWriter& PadScriptWriter::GameClock() { return Line("clock ms"); }

PadScriptWriter& PadScriptWriter::Comment(std::string_view text) { return Line("# " + std::string(text)); }

// Axes are written in hexadecimal, so the sample mask 1|2|4|32 appears as 0x27.
PadScriptWriter& PadScriptWriter::Joystick(std::string_view instance, std::string_view product, uint32_t axes,
                                           int32_t buttons, int32_t hats)
{
    return Line("joystick \"" + std::string(instance) + "\" \"" + std::string(product) + "\"" +
                Format(" axes 0x%X buttons %d hats %d", axes, buttons, hats));
}

// Buttons are written as four hex digits, so 0x10 prints as 0010.
PadScriptWriter& PadScriptWriter::Pad(int32_t frame, uint16_t buttons, int32_t x, int32_t y)
{
    return Line(Format("%d %04X %d %d", frame, buttons, x, y));
}

PadScriptWriter& PadScriptWriter::PadOf(int32_t frame, int32_t pad, uint16_t buttons, int32_t x, int32_t y)
{
    return Line(Format("%d pad %d %04X %d %d", frame, pad, buttons, x, y));
}

PadScriptWriter& PadScriptWriter::Key(int32_t frame, uint8_t scanCode, bool down)
{
    return Line(Format("%d key %02X %s", frame, scanCode, down ? "down" : "up"));
}

PadScriptWriter& PadScriptWriter::Focus(int32_t frame, bool gained)
{
    return Line(Format("%d focus %s", frame, gained ? "gained" : "lost"));
}

PadScriptWriter& PadScriptWriter::Type(int32_t frame, std::string_view text)
{
    return Line(Format("%d type \"", frame) + std::string(text) + "\"");
}

PadScriptWriter& PadScriptWriter::Mouse(int32_t frame, int32_t dx, int32_t dy, int32_t dz, std::array<int32_t, 4> b)
{
    return Line(Format("%d mouse %d %d %d %d %d %d %d", frame, dx, dy, dz, b[0], b[1], b[2], b[3]));
}

PadScriptWriter& PadScriptWriter::JoyAxis(int32_t frame, int32_t joystick, int32_t axis, int32_t value)
{
    return Line(Format("%d joy %d axis %d %d", frame, joystick, axis, value));
}

PadScriptWriter& PadScriptWriter::JoyButton(int32_t frame, int32_t joystick, int32_t button, int32_t down)
{
    return Line(Format("%d joy %d button %d %d", frame, joystick, button, down));
}

PadScriptWriter& PadScriptWriter::JoyHat(int32_t frame, int32_t joystick, int32_t hat, int32_t value)
{
    return Line(Format("%d joy %d hat %d %d", frame, joystick, hat, value));
}

PadScriptWriter& AttachSampleTestPad(PadScriptWriter& w)
{
    return w.Joystick("Ulmar Test Pad #1", "Ulmar Test Pad", 1 | 2 | 4 | 32, 8, 1);
}

// Key 0x1C goes down at DEMO_RETURN_FRAME (40) and up two frames later, at 42.
Bytes DemoPadScript()
{
    PadScriptWriter w;
    w.Comment("The sample run: the test pad is attached, and Return ends the legal screen once its hold is over.");
    AttachSampleTestPad(w);
    w.Key(DEMO_RETURN_FRAME, 0x1C, true);
    w.Key(DEMO_RETURN_FRAME + 2, 0x1C, false);
    return w.Build();
}

}  // namespace datagen
