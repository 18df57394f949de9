// settingsfile.cpp -- typed settings over the profile file in use; one lock, and one string
// buffer per thread (both threads read settings while a game starts).
#include "base/settingsfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <strings.h>

#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/profile/profile.h"

namespace {

// Guards g_SettingsFilePath and is held across each read and write of the file in use, so
// SetSettingsFile cannot switch the file partway through a call.
std::mutex g_SettingsLock;
std::string g_SettingsFilePath = SETTINGS_DEFAULT_PATH;
// One buffer per thread, so a string one thread got from ReadSettingString is not overwritten by
// another thread's read; SETTINGS_STRING_SIZE is TEXT_READ_CHARS plus the terminator.
thread_local char t_SettingString[SETTINGS_STRING_SIZE];

// Characters each kind of read takes from the file.
constexpr size_t TEXT_READ_CHARS = 127;
// A longer stored number is cut before parsing: "1234567890123456" is read as "123456789012345",
// which is past INT32_MAX, so the default is used.
constexpr size_t NUMBER_READ_CHARS = 15;
constexpr size_t FLOAT_READ_CHARS = 254;

// The index into this array is the blood colour value stored by the game: 0, 1, 2.
constexpr const char* BLOOD_WORDS[] = {"Off", "Red", "Green"};

struct DifficultyWord {
    int32_t value;
    const char* word;
};
// The first entry is the fallback for a default that matches no entry.
constexpr DifficultyWord DIFFICULTY_WORDS[] = {{8, "Easy"}, {16, "Medium"}, {32, "Hard"}};

// The settings file last found longer than any settings file: it is reported once, not at
// every setting, until it is found shorter again.
std::mutex g_OversizedLock;
// Empty while no oversized file is recorded.
std::string g_OversizedPath;

// True when the file at path is longer than the profile reader takes; said once per file.
bool Oversized(const std::string& path)
{
    uint64_t bytes = 0;
    // A file whose size cannot be had counts as not oversized.
    const bool over = plat::FileSizeOf(plat::ResolvePath(path), bytes) &&
                      bytes > plat::PROFILE_MAX_BYTES;
    std::lock_guard<std::mutex> hold(g_OversizedLock);
    if (!over) {
        // Only the record of this same path is cleared, so another file's record is left as it
        // was.
        if (g_OversizedPath == path)
            g_OversizedPath.clear();
        return false;
    }
    // The message is printed only when the path differs from the one last recorded, so repeated
    // reads of one file print it once.
    if (g_OversizedPath != path) {
        g_OversizedPath = path;
        std::fprintf(stderr, "Settings file %s is %llu bytes, longer than a settings file can be "
                     "(at most %zu): its settings are not read, and the settings changed in this "
                     "run are not kept\n", path.c_str(), static_cast<unsigned long long>(bytes),
                     plat::PROFILE_MAX_BYTES);
    }
    return true;
}

// Reads the text of key (or defaultText) of the file at path into buffer, at most chars
// characters.
void ReadTextIn(const std::string& path, const char* section, const char* key,
                const char* defaultText, char* buffer, size_t chars, int32_t* found)
{
    Oversized(path);
    // The buffer size given is chars + 1, room for the terminator; null section, key or default
    // are passed as empty strings.
    const size_t length = plat::ProfileReadString(path, section ? section : "", key ? key : "",
                                                  defaultText ? defaultText : "", buffer, chars + 1);
    // found follows the length of the text obtained, so an empty stored value gives 0, as a
    // missing key with an empty default does.
    if (found)
        *found = length > 0 ? 1 : 0;
}

// The same on the file in use.
void ReadText(const char* section, const char* key, const char* defaultText, char* buffer,
              size_t chars, int32_t* found)
{
    // g_SettingsLock is taken first; Oversized takes g_OversizedLock inside it, never the other
    // way round.
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    ReadTextIn(g_SettingsFilePath, section, key, defaultText, buffer, chars, found);
}

// The settings file a write last failed on: the failure is reported once, not at every
// setting, until a write to it works again.
std::mutex g_UnwritableLock;
std::string g_UnwritablePath;

int32_t WriteTextIn(const std::string& path, const char* section, const char* key, const char* text)
{
    // Any null argument answers 0 without touching the file or the unwritable record.
    if (!section || !key || !text)
        return 0;
    const bool written = plat::ProfileWriteString(path, section, key, text);
    // A file too long to be read is never replaced; it is reported as such, not as unwritable.
    if (!written && Oversized(path))
        return 0;
    // Oversized has already returned by this point, so g_UnwritableLock is never held together
    // with g_OversizedLock.
    std::lock_guard<std::mutex> hold(g_UnwritableLock);
    if (written) {
        // A write that works clears the record of this path only, so a later failure on it is
        // reported again.
        if (g_UnwritablePath == path)
            g_UnwritablePath.clear();
    } else if (g_UnwritablePath != path) {
        g_UnwritablePath = path;
        std::fprintf(stderr, "Settings cannot be written to %s (it is not a writable file): the "
                     "settings changed in this run are not kept\n", path.c_str());
    }
    return written ? 1 : 0;
}

int32_t WriteText(const char* section, const char* key, const char* text)
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    return WriteTextIn(g_SettingsFilePath, section, key, text);
}

std::string PathOrDefault(const char* file)
{
    // A null file means the default path, for the In variants, which leave g_SettingsFilePath
    // alone.
    return file ? std::string(file) : std::string(SETTINGS_DEFAULT_PATH);
}

std::string IntText(int32_t value)
{
    char text[16];   // every int32 whole, sign included
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
}

// "%d" (blanks skipped, text after the number ignored), but a number past what an int32 holds is
// no number: it gives the default, never a wrapped or clamped value.
int32_t ParseInt(const char* text, int32_t defaultValue)
{
    // strtoll only sets errno on overflow, so a stale ERANGE left from earlier would otherwise
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // "42abc" gives 42, "abc" gives the default (end == text), and "3000000000" fits a long long
    // but not an int32, so it gives the default.
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return defaultValue;
    return static_cast<int32_t>(value);
}

int32_t ParseBool(std::string_view text, int32_t defaultValue)
{
    // An exact match only: "true" or " TRUE" gives the default.
    if (text == "TRUE")
        return 1;
    if (text == "FALSE")
        return 0;
    return defaultValue;
}

// Only the low byte counts: 256 writes "FALSE", 257 "TRUE".
const char* BoolText(int32_t value) { return (value & 0xFF) != 0 ? "TRUE" : "FALSE"; }

} // namespace

void SetSettingsFile(const char* path)
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    // The std::string copies the path, so the caller's buffer need not outlive this call.
    g_SettingsFilePath = path ? path : SETTINGS_DEFAULT_PATH;
}

const char* ReadSettingString(const char* section, const char* key, const char* defaultText,
                              int32_t* found)
{
    ReadText(section, key, defaultText, t_SettingString, TEXT_READ_CHARS, found);
    return t_SettingString;
}

int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue, int32_t* found)
{
    char text[NUMBER_READ_CHARS + 1];
    // The default is passed as its own "%d" text, so a missing key parses back to exactly the
    // default.
    ReadText(section, key, IntText(defaultValue).c_str(), text, NUMBER_READ_CHARS, found);
    return ParseInt(text, defaultValue);
}

float ReadSettingFloat(const char* section, const char* key, float defaultValue, int32_t* found)
{
    // "%1.6f" of a large float is long; the buffer holds the widest one.
    char defaultText[64];
    std::snprintf(defaultText, sizeof defaultText, "%1.6f", static_cast<double>(defaultValue));
    char text[FLOAT_READ_CHARS + 1];
    ReadText(section, key, defaultText, text, FLOAT_READ_CHARS, found);
    float value;
    // Text sscanf cannot read as a float gives the default.
    return std::sscanf(text, "%f", &value) == 1 ? value : defaultValue;
}

int32_t ReadSettingBool(const char* section, const char* key, int32_t defaultValue, int32_t* found)
{
    char text[NUMBER_READ_CHARS + 1];
    // A missing key yields BoolText of the default, which ParseBool maps to 1 or 0; a default of
    // 256 thus reads as 0.
    ReadText(section, key, BoolText(defaultValue), text, NUMBER_READ_CHARS, found);
    return ParseBool(text, defaultValue);
}

int32_t ReadSettingBloodColor(const char* section, const char* key, int32_t defaultValue,
                              int32_t* found)
{
    // A default of -1 or 5 becomes 1, "Red", both as the text read for a missing key and as the
    // value answered.
    if (defaultValue < 0 || defaultValue > 2)
        defaultValue = 1;
    char text[TEXT_READ_CHARS + 1];
    ReadText(section, key, BLOOD_WORDS[defaultValue], text, TEXT_READ_CHARS, found);
    // Compared in any case: "green" gives 2; an unknown word gives the (adjusted) default.
    for (int32_t i = 0; i < 3; ++i) {
        if (strcasecmp(text, BLOOD_WORDS[i]) == 0)
            return i;
    }
    return defaultValue;
}

int32_t ReadSettingDifficulty(const char* section, const char* key, int32_t defaultValue,
                              int32_t* found)
{
    const char* defaultWord = nullptr;
    for (const DifficultyWord& d : DIFFICULTY_WORDS) {
        if (d.value == defaultValue)
            defaultWord = d.word;
    }
    if (!defaultWord) {
        // A default such as 12 becomes 8, "Easy".
        defaultValue = DIFFICULTY_WORDS[0].value;
        defaultWord = DIFFICULTY_WORDS[0].word;
    }
    char text[TEXT_READ_CHARS + 1];
    ReadText(section, key, defaultWord, text, TEXT_READ_CHARS, found);
    // An unknown stored word gives the adjusted default, not the caller's.
    for (const DifficultyWord& d : DIFFICULTY_WORDS) {
        if (strcasecmp(text, d.word) == 0)
            return d.value;
    }
    return defaultValue;
}

int32_t WriteSettingString(const char* section, const char* key, const char* text)
{
    return WriteText(section, key, text);
}

int32_t WriteSettingInt(const char* section, const char* key, int32_t value)
{
    return WriteText(section, key, IntText(value).c_str());
}

int32_t WriteSettingFloat(const char* section, const char* key, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%1.6f", static_cast<double>(value));
    return WriteText(section, key, text);
}

int32_t WriteSettingBool(const char* section, const char* key, int32_t value)
{
    return WriteText(section, key, BoolText(value));
}

int32_t WriteSettingBloodColor(const char* section, const char* key, int32_t value)
{
    // A value outside 0..2 answers 1 without writing anything.
    if (value >= 0 && value <= 2)
        return WriteText(section, key, BLOOD_WORDS[value]);
    return 1;
}

int32_t WriteSettingDifficulty(const char* section, const char* key, int32_t value)
{
    for (const DifficultyWord& d : DIFFICULTY_WORDS) {
        if (d.value == value)
            return WriteText(section, key, d.word);
    }
    // A value that is none of 8, 16, 32 answers 1 without writing.
    return 1;
}

void ReportSetting(const char* section, const char* key, const char* text, const char* why,
                   const char* used)
{
    const std::string path = SettingsFilePath();
    // A text of 50 characters prints its first 40 followed by "...".
    std::fprintf(stderr, "Settings file %s: [%s] %s=%.40s%s %s; %s is used\n", path.c_str(),
                 section ? section : "", key ? key : "", text ? text : "",
                 text && std::strlen(text) > 40 ? "..." : "", why, used);
}

int32_t ReadSettingIntRange(const char* section, const char* key, int32_t defaultValue,
                            int32_t low, int32_t high)
{
    int32_t found = 0;
    // The long read gets the whole stored text, so a value longer than 15 characters is judged and
    // reported whole; with an empty default, found is 0 both for a missing key and for an empty
    // value, and both give the default silently.
    const std::string text = ReadSettingLongStringIn(SettingsFilePath().c_str(), section, key, "",
                                                     &found);
    if (found == 0)
        return defaultValue;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading blanks; trailing blanks and tabs are skipped here, so "12 " is a
    // number but "12x" is not.
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;
    // A value past what a long long holds sets ERANGE and is reported as not a number.
    const bool number = end != text.c_str() && *end == '\0' && errno != ERANGE;
    if (number && value >= low && value <= high)
        return static_cast<int32_t>(value);
    char why[64];
    // For example, with low 1 and high 10, a stored 20 gives "is outside 1..10".
    std::snprintf(why, sizeof why, number ? "is outside %d..%d" : "is not a number (%d..%d)",
                  static_cast<int>(low), static_cast<int>(high));
    ReportSetting(section, key, text.c_str(), why, IntText(defaultValue).c_str());
    // The default replaces the refused text in the file, so the next read finds the default and
    // prints no report.
    WriteSettingInt(section, key, defaultValue);
    return defaultValue;
}

std::string SettingsFilePath()
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    // A copy is returned under the lock, so the caller keeps a stable path while another thread
    // calls SetSettingsFile.
    return g_SettingsFilePath;
}

std::string ReadSettingStringIn(const char* file, const char* section, const char* key,
                                const char* defaultText, int32_t* found)
{
    char text[TEXT_READ_CHARS + 1];
    ReadTextIn(PathOrDefault(file), section, key, defaultText, text, TEXT_READ_CHARS, found);
    // The stack buffer is copied into the returned string, up to its terminator.
    return text;
}

std::string ReadSettingLongStringIn(const char* file, const char* section, const char* key,
                                    const char* defaultText, int32_t* found)
{
    // Grows the buffer until the whole value fits (the profile layer caps the file's size).
    std::vector<char> text(256);
    for (;;) {
        int32_t got = 0;
        ReadTextIn(PathOrDefault(file), section, key, defaultText, text.data(), text.size() - 1, &got);
        const size_t length = std::strlen(text.data());
        // A text shorter than the room given is whole; one that fills it exactly (255 characters
        // in 256) may have been cut, so the buffer is doubled to 512 and the value is read again.
        if (length < text.size() - 1) {
            if (found)
                *found = got;
            return std::string(text.data(), length);
        }
        text.resize(text.size() * 2);
    }
}

int32_t ReadSettingIntIn(const char* file, const char* section, const char* key,
                         int32_t defaultValue, int32_t* found)
{
    char text[NUMBER_READ_CHARS + 1];
    ReadTextIn(PathOrDefault(file), section, key, IntText(defaultValue).c_str(), text,
               NUMBER_READ_CHARS, found);
    // As ReadSettingInt, but on the named file and without g_SettingsLock.
    return ParseInt(text, defaultValue);
}

int32_t ReadSettingBoolIn(const char* file, const char* section, const char* key,
                          int32_t defaultValue, int32_t* found)
{
    char text[NUMBER_READ_CHARS + 1];
    ReadTextIn(PathOrDefault(file), section, key, BoolText(defaultValue), text, NUMBER_READ_CHARS,
               found);
    // As ReadSettingBool, but on the named file and without g_SettingsLock.
    return ParseBool(text, defaultValue);
}

int32_t WriteSettingStringIn(const char* file, const char* section, const char* key,
                             const char* text)
{
    return WriteTextIn(PathOrDefault(file), section, key, text);
}

int32_t WriteSettingIntIn(const char* file, const char* section, const char* key, int32_t value)
{
    return WriteTextIn(PathOrDefault(file), section, key, IntText(value).c_str());
}

int32_t WriteSettingBoolIn(const char* file, const char* section, const char* key, int32_t value)
{
    return WriteTextIn(PathOrDefault(file), section, key, BoolText(value));
}
