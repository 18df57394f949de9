// settingsfile.h -- the settings-file layer over "./ulmar2.ini" (or a file set in its place):
// typed reads and writes of text, numbers, switches, blood colour and difficulty.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* SETTINGS_DEFAULT_PATH = "./ulmar2.ini";
// A string read gives at most this many characters (and a terminator).
inline constexpr int32_t SETTINGS_STRING_SIZE = 128;

// With a path the layer copies it and uses that file from now on; null: "./ulmar2.ini" again.
void SetSettingsFile(const char* path);

// Every read takes a default and an optional found flag: 1 when the text obtained (the stored
// value, or the default's text when the key is missing) is not empty.

// Answers this thread's string buffer (SETTINGS_STRING_SIZE characters), which this thread's
// next string read overwrites.
const char* ReadSettingString(const char* section, const char* key, const char* defaultText,
                              int32_t* found = nullptr);
int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue,
                       int32_t* found = nullptr);
float ReadSettingFloat(const char* section, const char* key, float defaultValue,
                       int32_t* found = nullptr);
// "TRUE" -> 1, "FALSE" -> 0 (case matters), anything else the default.
int32_t ReadSettingBool(const char* section, const char* key, int32_t defaultValue,
                        int32_t* found = nullptr);
// "Off", "Red", "Green" (any case) -> 0, 1, 2; a default outside 0..2 counts as 1.
int32_t ReadSettingBloodColor(const char* section, const char* key, int32_t defaultValue,
                              int32_t* found = nullptr);
// "Easy", "Medium", "Hard" (any case) -> 8, 16, 32; a default other than these counts as 8.
int32_t ReadSettingDifficulty(const char* section, const char* key, int32_t defaultValue,
                              int32_t* found = nullptr);

// Each write answers 1 when the text was written (or, for a blood colour or difficulty outside
// the words, when nothing was to be written), else 0.
int32_t WriteSettingString(const char* section, const char* key, const char* text);
int32_t WriteSettingInt(const char* section, const char* key, int32_t value);
int32_t WriteSettingFloat(const char* section, const char* key, float value);
// "TRUE" when the low byte of value is not zero, else "FALSE".
int32_t WriteSettingBool(const char* section, const char* key, int32_t value);
// 0 "Off", 1 "Red", 2 "Green"; any other value writes nothing.
int32_t WriteSettingBloodColor(const char* section, const char* key, int32_t value);
// 8 "Easy", 16 "Medium", 32 "Hard"; any other value writes nothing.
int32_t WriteSettingDifficulty(const char* section, const char* key, int32_t value);

// A number of the file in use that must lie within low..high. A stored text that is not a
// whole number in that range is refused: a line on standard error names the file, the key and
// the text, and the default is used and written back in its place. A missing key gives the
// default.
int32_t ReadSettingIntRange(const char* section, const char* key, int32_t defaultValue,
                            int32_t low, int32_t high);
// Says on standard error that the file in use holds a setting that is refused: the file, the
// key, the text (cut to 40 characters), why, and the value used instead.
void ReportSetting(const char* section, const char* key, const char* text, const char* why,
                   const char* used);

// The file the calls above use now.
std::string SettingsFilePath();

// ---- The same reads and writes on a file named by the caller ------------------------------
// For dialogs that work on another file (host configurations) while the game thread may read
// settings: the switch above is left alone. A null file is "./ulmar2.ini". The text reads answer
// their own copy: at most 127 characters, or the whole value for the long read.
std::string ReadSettingStringIn(const char* file, const char* section, const char* key,
                                const char* defaultText, int32_t* found = nullptr);
std::string ReadSettingLongStringIn(const char* file, const char* section, const char* key,
                                    const char* defaultText, int32_t* found = nullptr);
int32_t ReadSettingIntIn(const char* file, const char* section, const char* key,
                         int32_t defaultValue, int32_t* found = nullptr);
int32_t ReadSettingBoolIn(const char* file, const char* section, const char* key,
                          int32_t defaultValue, int32_t* found = nullptr);
int32_t WriteSettingStringIn(const char* file, const char* section, const char* key,
                             const char* text);
int32_t WriteSettingIntIn(const char* file, const char* section, const char* key, int32_t value);
int32_t WriteSettingBoolIn(const char* file, const char* section, const char* key, int32_t value);
