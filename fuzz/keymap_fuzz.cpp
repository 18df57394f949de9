// keymap_fuzz.cpp -- libFuzzer target over the key-map and defaults-file readers. The first byte
// chooses the reader: a key map (checked, then its binding block read as the key-map reader does,
// which leaves the live block whole when it refuses), the keyboard defaults or the mouse defaults
// (accepted files must store back to their own bytes).
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "input/input.h"
#include "launcher/keyconfig.h"

namespace {

void FuzzKeyMap(const std::vector<uint8_t>& bytes)
{
    KeyConfigImage image;
    if (ParseKeyConfig(bytes.data(), bytes.size(), &image) != 1) {
        return;
    }
    FuzzCheck(bytes.size() == KEY_CONFIG_FIXED_BYTES + KEY_CONFIG_DEFINITION_BYTES * image.definitions.size());
    FuzzCheck(image.block.size() == INPUT_SETTINGS_BYTES);
    for (const DeviceDefinition& def : image.definitions) {
        FuzzCheck(std::strlen(def.productName) < sizeof def.productName);
        for (uint8_t mask : def.useMask) {
            FuzzCheck((mask & (mask - 1)) == 0);
        }
    }
    SetInputDefaults();
    const InputSettingsBlock live = g_InputSettings;
    if (ReadInputSettings(image.block.data(), image.block.size()) == 0) {
        FuzzCheck(std::memcmp(&live, &g_InputSettings, sizeof live) == 0);
    }
}

void FuzzKeyboardDefaults(const std::vector<uint8_t>& bytes)
{
    KeyboardDefaults d;
    if (ParseKeyboardDefaults(bytes.data(), bytes.size(), &d) == 1) {
        const std::vector<uint8_t> stored = StoreKeyboardDefaults(d);
        FuzzCheck(stored.size() == KEYBOARD_DEFAULTS_BYTES);
        FuzzCheck(std::memcmp(stored.data(), bytes.data(), stored.size()) == 0);
    }
}

void FuzzMouseDefaults(const std::vector<uint8_t>& bytes)
{
    MouseDefaults d;
    if (ParseMouseDefaults(bytes.data(), bytes.size(), &d) == 1) {
        const std::vector<uint8_t> stored = StoreMouseDefaults(d);
        FuzzCheck(stored.size() == MOUSE_DEFAULTS_BYTES);
        FuzzCheck(std::memcmp(stored.data(), bytes.data(), stored.size()) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const FuzzInput in = SplitChoice(data, size);
    switch (in.choice % 3) {
    case 0: FuzzKeyMap(in.bytes); break;
    case 1: FuzzKeyboardDefaults(in.bytes); break;
    default: FuzzMouseDefaults(in.bytes); break;
    }
    return 0;
}
