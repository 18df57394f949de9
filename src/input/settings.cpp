// settings.cpp -- the binding block with its defaults and its stored form, and the stored form of
// joystick definitions and their .jdf files. Nothing here touches a device, so the readers can be
// fuzzed on their own.
#include <cstring>

#include "base/bytes.h"
#include "input/input.h"

namespace {

constexpr uint8_t JDF_MAGIC[5] = {'J', 'X', 'D', 'F', 'T'};
constexpr uint32_t JDF_VERSION = 1;

// The block and the definition are all 4-byte words after their byte fields, so each is stored
// word by word; floats keep their bit patterns.
void PutWords(uint8_t* out, const void* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        int32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(words) + 4 * i, 4);
        PutI32(out + 4 * i, v);
    }
}

void GetWords(const uint8_t* in, void* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int32_t v = ReadI32(in + 4 * i);
        std::memcpy(static_cast<uint8_t*>(words) + 4 * i, &v, 4);
    }
}

bool IsFunction(int32_t f) { return f >= 0 && f <= FUNCTION_NONE; }
bool IsPlayer(int32_t p) { return p >= 0 && p < LOCAL_PLAYERS; }

} // namespace

namespace {

InputSettingsBlock DefaultInputSettings()
{
    InputSettingsBlock s = {};
    s.reserved0 = 1;
    s.systemKeysEnabled = 1;
    for (int32_t& f : s.keyFunction) {
        f = FUNCTION_NONE;
    }
    for (const DefaultKeyBinding& k : DEFAULT_KEYS) {
        s.keyFunction[k.scanCode] = k.function;
    }
    s.turnSpeed = 60;
    s.reserved1 = 5;
    s.lookRadians = 0.025f;
    s.mousePlayer = 0;
    s.mouseButtonFunction[0] = FUNCTION_FIRE;
    s.mouseButtonFunction[1] = FUNCTION_JUMP;
    s.mouseButtonFunction[2] = FUNCTION_NONE;
    s.mouseButtonFunction[3] = FUNCTION_NONE;
    s.mouseXActive = 1;
    s.mouseYActive = 1;
    s.mouseWheelActive = 1;
    s.mouseYUse = 1;
    s.mouseYMoveThreshold = 0;
    s.mouseXUse = 0;
    s.mouseXStrafeThreshold = 0;
    s.reserved2 = 80;
    s.reserved3 = 5;
    s.reserved4 = 0.5f;
    s.reserved5 = 0.5f;
    s.reserved8[0] = 0.1f;
    s.reserved8[1] = 1.0f;
    s.reserved8[2] = 0.1f;
    s.reserved9[0] = 4;
    s.reserved9[1] = 4;
    s.mouseLookSign = -1;
    for (PlayerJoystickSettings& p : s.playerJoystick) {
        p = {};
        p.reserved0 = 1000;
        p.moveThreshold = 10;
        p.turnThreshold = 40;
        p.reserved5 = -1;
        p.reserved6 = 40;
        p.reserved7 = 40;
        p.reserved8 = 60;
        p.reserved9 = 5;
    }
    return s;
}

} // namespace

// The block holds its defaults from the start, before input start-up sets them again.
InputSettingsBlock g_InputSettings = DefaultInputSettings();

void SetInputDefaults() { g_InputSettings = DefaultInputSettings(); }

size_t WriteInputSettings(uint8_t* out, size_t size)
{
    if (out == nullptr || size < INPUT_SETTINGS_BYTES) {
        return 0;
    }
    PutWords(out, &g_InputSettings, INPUT_SETTINGS_BYTES / 4);
    return INPUT_SETTINGS_BYTES;
}

int32_t ReadInputSettings(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < INPUT_SETTINGS_BYTES) {
        return 0;
    }
    // Read into a copy; the live block changes only when the whole copy is sound.
    InputSettingsBlock copy;
    GetWords(bytes, &copy, INPUT_SETTINGS_BYTES / 4);
    for (int32_t i = 0; i < 256; ++i) {
        if (!IsFunction(copy.keyFunction[i]) || !IsPlayer(copy.keyPlayer[i])) {
            return 0;
        }
    }
    for (int32_t f : copy.mouseButtonFunction) {
        if (!IsFunction(f)) {
            return 0;
        }
    }
    if (copy.mousePlayer < -1 || copy.mousePlayer >= LOCAL_PLAYERS) {
        return 0;
    }
    g_InputSettings = copy;
    return 1;
}

int32_t SystemKeysEnabled() { return g_InputSettings.systemKeysEnabled; }

void SetSystemKeysEnabled(int32_t enabled) { g_InputSettings.systemKeysEnabled = enabled != 0 ? 1 : 0; }

// ---- Joystick definitions -----------------------------------------------------------------

void StoreDeviceDefinition(const DeviceDefinition& def, uint8_t* out)
{
    std::memcpy(out, def.productName, sizeof def.productName);
    out[1023] = 0;
    out[1024] = def.presenceMask;
    std::memcpy(out + 1025, def.useMask, 4);
    out[1029] = def.relativeMask;
    out[1030] = 0;
    out[1031] = 0;
    PutWords(out + 1032, reinterpret_cast<const uint8_t*>(&def) + 1032, (DEVICE_DEFINITION_BYTES - 1032) / 4);
}

void LoadDeviceDefinition(const uint8_t* bytes, DeviceDefinition* out)
{
    std::memcpy(out->productName, bytes, sizeof out->productName);
    out->productName[1023] = '\0';
    out->presenceMask = bytes[1024];
    std::memcpy(out->useMask, bytes + 1025, 4);
    out->relativeMask = bytes[1029];
    out->padding[0] = 0;
    out->padding[1] = 0;
    GetWords(bytes + 1032, reinterpret_cast<uint8_t*>(out) + 1032, (DEVICE_DEFINITION_BYTES - 1032) / 4);
}

int32_t ParseDeviceDefinitionFile(const uint8_t* bytes, size_t size, DeviceDefinition* out,
                                  const char** why)
{
    const char* unused = nullptr;
    const char*& reason = why != nullptr ? *why : unused;
    reason = nullptr;
    if (bytes == nullptr || out == nullptr) {
        reason = "no bytes";
        return 0;
    }
    if (size != DEVICE_FILE_BYTES) {
        reason = size < DEVICE_FILE_BYTES ? "shorter than 1288 bytes" : "longer than 1288 bytes";
        return 0;
    }
    if (std::memcmp(bytes, JDF_MAGIC, sizeof JDF_MAGIC) != 0) {
        reason = "no JXDFT magic";
        return 0;
    }
    if (ReadU32(bytes + 8) != JDF_VERSION) {
        reason = "not version 1";
        return 0;
    }
    DeviceDefinition def;
    LoadDeviceDefinition(bytes + 12, &def);
    // A use drives at most one axis, and every button and hat names a function or none: a file
    // that says otherwise is refused whole.
    for (uint8_t mask : def.useMask) {
        if ((mask & (mask - 1)) != 0) {
            reason = "an axis use that drives more than one axis";
            return 0;
        }
    }
    for (int32_t f : def.buttonFunction) {
        if (!IsFunction(f)) {
            reason = "a button bound to no game function";
            return 0;
        }
    }
    for (const auto& hat : def.hatFunction) {
        for (int32_t f : hat) {
            if (!IsFunction(f)) {
                reason = "a hat bound to no game function";
                return 0;
            }
        }
    }
    *out = def;
    return 1;
}
