// keyconfig.h -- key-map files (version 202): the bindings, the player-to-joystick map and the
// joystick definitions; and the keyboard and mouse defaults files behind the setup dialogs'
// "Default Settings" buttons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/input.h"

inline constexpr uint32_t KEY_CONFIG_VERSION = 202;
inline constexpr const char* KEY_CONFIG_DEFAULT_PATH = "data\\default.key";
// Version, binding block, player-to-joystick map and joystick count; then the definitions.
inline constexpr uint64_t KEY_CONFIG_FIXED_BYTES = 2484;
inline constexpr uint64_t KEY_CONFIG_DEFINITION_BYTES = 1276;
inline constexpr uint64_t KEY_CONFIG_MAX_BYTES = KEY_CONFIG_FIXED_BYTES + KEY_CONFIG_DEFINITION_BYTES * MAX_JOYSTICKS;

// A key map as stored, checked but not applied: the binding block's bytes (ReadInputSettings
// checks and applies them), the map and every definition.
struct KeyConfigImage {
    std::vector<uint8_t> block;
    int32_t playerJoystick[LOCAL_PLAYERS] = {-1, -1, -1, -1};
    std::vector<DeviceDefinition> definitions;
};
// 1 when bytes are a whole key map: version 202, at most 255 definitions, exactly the size they
// make, each definition as sound as a .jdf one.
int32_t ParseKeyConfig(const uint8_t* bytes, size_t size, KeyConfigImage* out);

// Reads the key map at path (a stored path) and applies it: the block, the definitions of the
// joysticks that are the same model with the same axes, the map, then single-player controls.
// 1 on success; on failure nothing changes. The joysticks' dead zones are applied either way.
int32_t ReadKeyConfig(const char* path);
// Clears the controllers and writes the live bindings, map and definitions; 1 when the whole file
// was written (a failure keeps the old file).
int32_t WriteKeyConfig(const char* path);

// ---- Defaults files ------------------------------------------------------------------------
inline constexpr const char* KEYBOARD_DEFAULTS_PATH = "data//keyboard.dft";
inline constexpr const char* MOUSE_DEFAULTS_PATH = "data//mouse.dft";
inline constexpr size_t KEYBOARD_DEFAULTS_BYTES = 2058;
inline constexpr size_t MOUSE_DEFAULTS_BYTES = 31;

struct KeyboardDefaults {
    int32_t keyFunction[256];
    int32_t keyPlayer[256];
};
struct MouseDefaults {
    uint8_t xUse;            // 0 rotate, 1 strafe
    uint8_t yUse;            // 0 move, 1 look
    uint8_t lookDirection;   // 1 forward looks up, other forward looks down
    uint8_t xActive;         // 0 ignores the X axis
    uint8_t yActive;
    int32_t buttonFunction[4];
};

// Parsers of whole files: magic, version 1, fields in order (functions 0..62, players 0..3,
// axis uses 0..1). 1 when sound.
int32_t ParseKeyboardDefaults(const uint8_t* bytes, size_t size, KeyboardDefaults* out);
int32_t ParseMouseDefaults(const uint8_t* bytes, size_t size, MouseDefaults* out);
// The stored forms.
std::vector<uint8_t> StoreKeyboardDefaults(const KeyboardDefaults& in);
std::vector<uint8_t> StoreMouseDefaults(const MouseDefaults& in);
// Files at a stored path; out changes only on success. Each answers 1 on success.
int32_t ReadKeyboardDefaults(const char* path, KeyboardDefaults* out);
int32_t WriteKeyboardDefaults(const char* path, const KeyboardDefaults& in);
int32_t ReadMouseDefaults(const char* path, MouseDefaults* out);
int32_t WriteMouseDefaults(const char* path, const MouseDefaults& in);
