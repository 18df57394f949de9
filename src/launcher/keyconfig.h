// keyconfig.h -- key-map files (version 202): the bindings, the player-to-joystick map and the
// joystick definitions.
#pragma once

#include <cstdint>

inline constexpr uint32_t KEY_CONFIG_VERSION = 202;
inline constexpr const char* KEY_CONFIG_DEFAULT_PATH = "data\\default.key";
// Version, binding block, player-to-joystick map and joystick count; then the definitions.
inline constexpr uint64_t KEY_CONFIG_FIXED_BYTES = 2484;
inline constexpr uint64_t KEY_CONFIG_DEFINITION_BYTES = 1276;

// 1 when the file at path (a stored path) is a whole version-202 key map, else 0. The bindings
// it holds are not applied yet.
int32_t ReadKeyConfig(const char* path);
// Writes nothing yet and answers 0.
int32_t WriteKeyConfig(const char* path);
