// profile.h -- INI-style profile files read and written by the host profile rules.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

// The longest profile file read: a settings file holds a few kilobytes, so a longer one is not
// one. It is treated as unreadable (every read answers its default, no write replaces it) and is
// never loaded whole.
inline constexpr size_t PROFILE_MAX_BYTES = 1024 * 1024;

// Paths are as the program names them ('\' or '/', any case); they are resolved against the
// real tree. Section and key names match without regard to ASCII case; values are trimmed of
// blanks and control characters at both ends.

// Copies the value of key in section (or defaultText when the file, the section or the key is
// missing) into buffer: at most capacity - 1 characters and a terminator. Answers the number of
// characters copied. A capacity of 0 copies nothing and answers 0.
size_t ProfileReadString(std::string_view path, std::string_view section, std::string_view key,
                         std::string_view defaultText, char* buffer, size_t capacity);

// Sets key in section to value: the first line of that key in the section is replaced, else the
// key is added after the section's last entry, else the section is appended; the file is
// created when missing. Every other line is kept byte for byte. False when the file cannot be
// written, or when a name or the value holds a line break (which would change other entries).
bool ProfileWriteString(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace plat
