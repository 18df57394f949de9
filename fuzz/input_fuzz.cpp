// input_fuzz.cpp -- fuzz target for the input readers: the choice byte picks the reader, the rest
// is a .jdf file, a stored binding block or a pad script. A refused block must leave the live
// one as it was; an accepted one must hold only sound bindings and write back to its bytes.
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "input/padscript.h"

namespace {

void FuzzDefinitionFile(const std::vector<uint8_t>& bytes)
{
    DeviceDefinition def;
    if (ParseDeviceDefinitionFile(bytes.data(), bytes.size(), &def) == 1) {
        FuzzCheck(bytes.size() == DEVICE_FILE_BYTES);
        FuzzCheck(std::strlen(def.productName) < sizeof def.productName);
        for (uint8_t mask : def.useMask)
            FuzzCheck((mask & (mask - 1)) == 0);
        for (int32_t f : def.buttonFunction)
            FuzzCheck(f >= 0 && f <= FUNCTION_NONE);
    }
}

void FuzzInputBlock(const std::vector<uint8_t>& bytes)
{
    SetInputDefaults();
    g_InputSettings.turnSpeed = 17;
    const InputSettingsBlock live = g_InputSettings;
    if (ReadInputSettings(bytes.data(), bytes.size()) == 0) {
        FuzzCheck(std::memcmp(&live, &g_InputSettings, sizeof live) == 0);
        return;
    }
    for (int32_t i = 0; i < 256; ++i) {
        FuzzCheck(g_InputSettings.keyFunction[i] >= 0 && g_InputSettings.keyFunction[i] <= FUNCTION_NONE);
        FuzzCheck(g_InputSettings.keyPlayer[i] >= 0 && g_InputSettings.keyPlayer[i] < LOCAL_PLAYERS);
    }
    FuzzCheck(g_InputSettings.mousePlayer >= -1 && g_InputSettings.mousePlayer < LOCAL_PLAYERS);
    uint8_t out[INPUT_SETTINGS_BYTES];
    FuzzCheck(WriteInputSettings(out, sizeof out) == INPUT_SETTINGS_BYTES);
    FuzzCheck(std::memcmp(out, bytes.data(), sizeof out) == 0);
}

void FuzzPadScript(const std::vector<uint8_t>& bytes)
{
    std::vector<PadScriptLine> lines;
    std::vector<PadScriptError> errors;
    ParsePadScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), lines, errors);
    int32_t last = -1;
    // One clock times every timed line of a script.
    const PadScriptLine* firstTimed = nullptr;
    for (const PadScriptLine& l : lines) {
        FuzzCheck(l.frame >= last || l.kind == PadScriptKind::Joystick);
        if (l.kind != PadScriptKind::Joystick && firstTimed == nullptr)
            firstTimed = &l;
        FuzzCheck(l.kind == PadScriptKind::Joystick || l.clock == firstTimed->clock);
        if (l.kind != PadScriptKind::Joystick)
            last = l.frame;
        FuzzCheck(l.pad >= 0 && l.pad < LOCAL_PLAYERS);
        FuzzCheck(l.stickX >= -80 && l.stickX <= 80 && l.stickY >= -80 && l.stickY <= 80);
    }
    for (const PadScriptError& e : errors)
        FuzzCheck(e.line >= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HandDownServiceHooks();   // as the program does at its start
    const FuzzInput in = SplitChoice(data, size);
    if (size == 0)
        return 0;
    switch (in.choice % 3) {
    case 0: FuzzDefinitionFile(in.bytes); break;
    case 1: FuzzInputBlock(in.bytes); break;
    default: FuzzPadScript(in.bytes); break;
    }
    return 0;
}
