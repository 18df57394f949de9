// configstore.h -- the registry-like text store "data\config.vrd": a current key path and named
// values kept one per line.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* CONFIG_STORE_PATH = "data\\config.vrd";
// Characters of a line read after its name, the separating blank included (the rest of a longer
// line is dropped).
inline constexpr size_t CONFIG_STORE_MAX_VALUE = 99;

// Remembers the key path that the value operations use. Answers 0.
int32_t ConfigStoreSetKey(const char* keyPath);

// Looks up the value under the current key path. The buffer starts empty and *length at 0; when
// found, at most capacity - 1 characters of the value and a terminator are copied and *length is
// the number copied. Answers 0 with *found = 1, or 1 with *found = 0 (also without the file).
int32_t ConfigStoreQueryValue(const char* valueName, int32_t* found, char* buffer, size_t capacity,
                              uint32_t* length);

// Stores the value under the current key path as the last entry, dropping an earlier entry of
// the same name; the file never shrinks (what is left is padded with '~'). Answers 0, or 1 when
// nothing could be stored (the file can neither be updated nor created, or the value holds a
// line break).
int32_t ConfigStoreSetValue(const char* valueName, const char* value);

// Test hook: the store's file (null: CONFIG_STORE_PATH again).
void ConfigStoreSetFilePath(const char* path);
