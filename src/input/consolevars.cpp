// consolevars.cpp -- the console variables: the float, int, bool and string tables with their
// storage, the setters and their messages, the side effects of a few (volume steps, stereo, the
// render driver's filter and mipmapping), and saving and loading through the settings file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/gamewords.h"
#include "base/settingsfile.h"
#include "base/switches.h"
#include "input/console.h"
#include "input/console_internal.h"
#include "input/input.h"
#include "input/inputhooks.h"
#include "platform/ui/window.h"
#include "render/renderdriver.h"

// Storage for console variables, reached through the table pointers below; these initial values
// hold until LoadConsoleVariables or a SET replaces them.
int32_t g_ProjectedShadowsOn = 1;
int32_t g_DisableAdOn = 0;
int32_t g_DisableTaunts = 0;
float g_MaxPan = 600.0f;
int32_t g_DisableVoice = 0;
int32_t g_VoiceIndex = 0;
int32_t g_UsePersonalCd = 1;
float g_FieldOfView = DEFAULT_FIELD_OF_VIEW;
int32_t g_ConsoleLevel = -1;
// Its table row uses the 16-bit unsigned width, matching this type; every row's width must match
// the real type of its storage, because WriteVariableValue writes through a cast pointer.
uint16_t g_VoiceVolume = 65535;
// ApplyIntSideEffect and ApplyBoolSideEffect may write 2 here in place of 3 when the driver's
// mipmap setting is 0.
int32_t g_TextureFilter = 2;
int32_t g_Mipmapping = 0;
int32_t g_ShowSoundStats = 0;
int32_t g_AutoSwitch = 1;
int32_t g_Switch666 = 0;
int32_t g_ShowPing = 0;
int32_t g_AutoHeadMove = 1;

namespace {

// The volume steps and the stereo switch as last set or shown; their owner is the game settings.
int32_t s_MusicStep = 0;
int32_t s_EffectsStep = 0;
int32_t s_SpeechStep = 0;
int32_t s_GameStereo = 0;

// Width codes as WriteVariableValue and ReadVariableValue switch on them: 0 reads and writes an
// int32_t, 4 a uint16_t.
constexpr int32_t W32 = 0;      // 32-bit signed
constexpr int32_t WU16 = 4;     // 16-bit unsigned

} // namespace

// Every table ends with a row whose id is 0: FindRow and the save and load loops all stop there,
// so that row must stay last.
const ConsoleFloatVar g_ConsoleFloatVars[] = {
    {FVAR_LOOKRADIANS, VARIABLE_MODE_BOTH, 1, 1, 0.0f, 0.5f, 0, 1, &g_InputSettings.lookRadians},
    {FVAR_FOV, VARIABLE_MODE_BOTH, 1, 1, 45.0f, 90.0f, 0, 1, &g_FieldOfView},
    {FVAR_CAMERAOFFSET, VARIABLE_MODE_BOTH, 1, 1, -10.0f, 10.0f, 0, 1, &g_CommandLine.cameraOffset},
    {FVAR_MAXPAN, VARIABLE_MODE_BOTH, 1, 1, 0.0f, 10000.0f, 0, 1, &g_MaxPan},
    {0, 0, 0, 0, 0.0f, 0.0f, 0, 0, nullptr},
};

// The three volume rows point at the file-local step copies, not at the game settings;
// SetIntVariableValue writes the copy and ApplyIntSideEffect then forwards the step through
// g_InputHooks.
const ConsoleIntVar g_ConsoleIntVars[] = {
    {IVAR_VOICEINDEX, VARIABLE_MODE_BOTH, 1, 0, 0, 0, W32, 1, &g_VoiceIndex},
    {IVAR_LEVEL, VARIABLE_MODE_MULTI, 1, 1, 1, 255, W32, 1, &g_ConsoleLevel},
    {IVAR_VOICEVOLUME, VARIABLE_MODE_BOTH, 1, 1, 0, 65535, WU16, 1, &g_VoiceVolume},
    {IVAR_MUSICVOLUME, VARIABLE_MODE_BOTH, 1, 1, -16, 16, W32, 1, &s_MusicStep},
    {IVAR_SFXVOLUME, VARIABLE_MODE_BOTH, 1, 1, -16, 16, W32, 1, &s_EffectsStep},
    {IVAR_SPEECHVOLUME, VARIABLE_MODE_BOTH, 1, 1, -16, 16, W32, 1, &s_SpeechStep},
    {IVAR_MOUSEAVERAGE, VARIABLE_MODE_BOTH, 1, 1, 0, 10, W32, 1, &g_CommandLine.mouseAveraging},
    {IVAR_TURNSPEED, VARIABLE_MODE_BOTH, 1, 1, 0, 80, W32, 1, &g_InputSettings.turnSpeed},
    {IVAR_FILTER, VARIABLE_MODE_BOTH, 0, 1, 1, 3, W32, 1, &g_TextureFilter},
    {0, 0, 0, 0, 0, 0, 0, 0, nullptr},
};

// All rows use the 32-bit width; BVAR_GAMESTEREO stores into s_GameStereo and BVAR_MIPMAP into
// g_Mipmapping, the two ids ApplyBoolSideEffect acts on.
const ConsoleBoolVar g_ConsoleBoolVars[] = {
    {BVAR_SHOWSOUNDSTATS, VARIABLE_MODE_BOTH, 1, W32, &g_ShowSoundStats},
    {BVAR_KILLAMBIENT, VARIABLE_MODE_BOTH, 1, W32, &g_CommandLine.ambientSoundsOff},
    {BVAR_SHOWINPUTSTATS, VARIABLE_MODE_BOTH, 1, W32, &g_CommandLine.enableInputStats},
    {BVAR_USEPERSONALCD, VARIABLE_MODE_BOTH, 1, W32, &g_UsePersonalCd},
    {BVAR_DISABLEVOICE, VARIABLE_MODE_BOTH, 1, W32, &g_DisableVoice},
    {BVAR_DISABLETAUNTS, VARIABLE_MODE_BOTH, 1, W32, &g_DisableTaunts},
    {BVAR_DISABLEADON, VARIABLE_MODE_BOTH, 1, W32, &g_DisableAdOn},
    {BVAR_3DSHADOWS, VARIABLE_MODE_BOTH, 0, W32, &g_ProjectedShadowsOn},
    {BVAR_AUTOSWITCH, VARIABLE_MODE_BOTH, 0, W32, &g_AutoSwitch},
    {BVAR_666, VARIABLE_MODE_MULTI, 1, W32, &g_Switch666},
    {BVAR_GAMESTEREO, VARIABLE_MODE_BOTH, 1, W32, &s_GameStereo},
    {BVAR_TMEMRESETS, VARIABLE_MODE_BOTH, 1, W32, &g_CommandLine.showTextureResets},
    {BVAR_FRAMERATE, VARIABLE_MODE_BOTH, 1, W32, &g_CommandLine.showFrameRate},
    {BVAR_F12SCREENGRAB, VARIABLE_MODE_BOTH, 1, W32, &g_CommandLine.screenGrabKey},
    {BVAR_PING, VARIABLE_MODE_MULTI, 0, W32, &g_ShowPing},
    {BVAR_MIPMAP, VARIABLE_MODE_BOTH, 0, W32, &g_Mipmapping},
    {BVAR_AUTOHEADMOVE, VARIABLE_MODE_BOTH, 1, W32, &g_AutoHeadMove},
    {0, 0, 0, 0, nullptr},
};

// Not const, unlike the other tables, since InitConsoleStringVars rewrites its rows; the name row
// points at the playerName array itself and passes its full size, terminator included, as the
// length limit.
ConsoleStringVar g_ConsoleStringVars[] = {
    {SVAR_NAME, VARIABLE_MODE_BOTH, 1, 0, static_cast<int32_t>(sizeof g_CommandLine.playerName), g_CommandLine.playerName},
    {0, 0, 0, 0, 0, nullptr},
};

namespace {


// Linear search up to the id-0 end row; id 0 itself is never matched, and an unknown id gives
// nullptr, which callers treat as an unknown variable or skip.
template <typename Row>
const Row* FindRow(const Row* table, int32_t id)
{
    if (id == 0) {
        return nullptr;
    }
    for (const Row* r = table; r->id != 0; ++r) {
        if (r->id == id) {
            return r;
        }
    }
    return nullptr;
}

// Status of the mode test against the running game: 0 when the variable may be set now.
int32_t ModeStatus(int32_t mode)
{
    // VARIABLE_MODE_BOTH passes both tests; a nonzero g_NetSessionOpen counts as a network game.
    if (mode == VARIABLE_MODE_SINGLE && g_NetSessionOpen != 0) {
        return VARIABLE_ONLY_SINGLE;
    }
    if (mode == VARIABLE_MODE_MULTI && g_NetSessionOpen == 0) {
        return VARIABLE_ONLY_MULTI;
    }
    return VARIABLE_SET;
}

void StoreInt(int32_t id, int32_t value)
{
    // Writes through the row's width with no mode or range check and no side effect; used to store
    // the lowered FILTER value without running ApplyIntSideEffect again.
    if (const ConsoleIntVar* row = FindRow(g_ConsoleIntVars, id)) {
        WriteVariableValue(row->width, value, row->storage);
    }
}

void StoreFloat(const ConsoleFloatVar& row, float value)
{
    // storageType 1 means storage points at a double and anything else a float; the row must state
    // the real type of its target, and LoadFloat reads it back the same way.
    if (row.storageType == 1) {
        *static_cast<double*>(row.storage) = value;
    } else {
        *static_cast<float*>(row.storage) = value;
    }
}

float LoadFloat(const ConsoleFloatVar& row)
{
    return row.storageType == 1 ? static_cast<float>(*static_cast<double*>(row.storage))
                                : *static_cast<float*>(row.storage);
}

// FILTER 3 (trilinear) needs mipmaps: without them it becomes 2.
void ApplyIntSideEffect(int32_t id, int32_t value)
{
    // Runs only after the value is stored; the volume steps are forwarded to their owner through
    // g_InputHooks.
    switch (id) {
    case IVAR_MUSICVOLUME: g_InputHooks.setMusicVolumeStep(value); break;
    case IVAR_SFXVOLUME: g_InputHooks.setEffectsVolumeStep(value); break;
    case IVAR_SPEECHVOLUME: g_InputHooks.setSpeechVolumeStep(value); break;
    case IVAR_FILTER: {
        int32_t filter = value;
        // With mipmaps off in the driver, 3 is lowered and also written back, so SET FILTER 3
        // stores 2, sends 2 to the driver, and a following report shows 2.
        if (GetDriverVariable(DRIVER_VARIABLE_MIPMAP) == 0 && filter == 3) {
            filter = 2;
            StoreInt(IVAR_FILTER, filter);
        }
        SetDriverVariable(DRIVER_VARIABLE_FILTER, filter);
        break;
    }
    default: break;
    }
}

void ApplyBoolSideEffect(int32_t id, int32_t value)
{
    // Stereo goes to its owner through g_InputHooks. The mipmap switch is sent to the driver
    // first; turning it off then lowers a driver filter of 3 to 2 in both the variable and the
    // driver, the same rule ApplyIntSideEffect keeps from the other side.
    if (id == BVAR_GAMESTEREO) {
        g_InputHooks.setStereoSwitch(static_cast<uint8_t>(value));
    } else if (id == BVAR_MIPMAP) {
        SetDriverVariable(DRIVER_VARIABLE_MIPMAP, value);
        if (value == 0 && GetDriverVariable(DRIVER_VARIABLE_FILTER) == 3) {
            StoreInt(IVAR_FILTER, 2);
            SetDriverVariable(DRIVER_VARIABLE_FILTER, 2);
        }
    }
}

// The owners' values come back before a SHOW.
void RefreshFromOwner(int32_t boolId, int32_t intId)
{
    // Callers pass 0 for the kind they are not showing; only the three volume steps and the stereo
    // switch are copied back, and any other id leaves storage alone.
    switch (intId) {
    case IVAR_MUSICVOLUME: s_MusicStep = g_InputHooks.musicVolumeStep(); break;
    case IVAR_SFXVOLUME: s_EffectsStep = g_InputHooks.effectsVolumeStep(); break;
    case IVAR_SPEECHVOLUME: s_SpeechStep = g_InputHooks.speechVolumeStep(); break;
    default: break;
    }
    if (boolId == BVAR_GAMESTEREO) {
        s_GameStereo = g_InputHooks.stereoSwitch() != 0 ? 1 : 0;
    }
}

const char* ModeMessage(int32_t status)
{
    // Any status other than VARIABLE_ONLY_MULTI gives the single-player text, so callers pass only
    // the two mode statuses.
    return status == VARIABLE_ONLY_MULTI ? "ONLY SETTABLE IN MULTI-PLAYER MODE" : "ONLY SETTABLE IN SINGLE-PLAYER MODE";
}


} // namespace

// ---- Storage -----------------------------------------------------------------------------------

void WriteVariableValue(int32_t width, int32_t value, void* storage)
{
    // Narrows value by a cast to the type its width code names: 0, 1, 2, 3, 6 and 10 write
    // int32_t; 4 and 7 uint16_t; 5 int16_t; 8 int8_t; 9 uint8_t. Other codes and null storage
    // write nothing. A value too wide wraps, for example 70000 with width 4 stores 4464.
    if (storage == nullptr) {
        return;
    }
    switch (width) {
    case 0: case 1: case 2: case 3: case 6: case 10: *static_cast<int32_t*>(storage) = value; break;
    case 4: case 7: *static_cast<uint16_t*>(storage) = static_cast<uint16_t>(value); break;
    case 5: *static_cast<int16_t*>(storage) = static_cast<int16_t>(value); break;
    case 8: *static_cast<int8_t*>(storage) = static_cast<int8_t>(value); break;
    case 9: *static_cast<uint8_t*>(storage) = static_cast<uint8_t>(value); break;
    default: break;
    }
}

int32_t ReadVariableValue(int32_t width, const void* storage)
{
    // Mirror of WriteVariableValue: unsigned widths come back as 0 to 65535 or 0 to 255, signed
    // ones sign-extended, and an unknown width or null storage reads as 0.
    if (storage == nullptr) {
        return 0;
    }
    switch (width) {
    case 0: case 1: case 2: case 3: case 6: case 10: return *static_cast<const int32_t*>(storage);
    case 4: case 7: return *static_cast<const uint16_t*>(storage);
    case 5: return *static_cast<const int16_t*>(storage);
    case 8: return *static_cast<const int8_t*>(storage);
    case 9: return *static_cast<const uint8_t*>(storage);
    default: return 0;
    }
}

// ---- Setters -----------------------------------------------------------------------------------

int32_t SetFloatVariableValue(int32_t id, float value)
{
    // Checks in order: known id, mode against the running game, then range, where the negated test
    // also rejects NaN. The value is stored without any side effect, and the returned status is
    // what SetFloatVariable turns into a message.
    const ConsoleFloatVar* row = FindRow(g_ConsoleFloatVars, id);
    if (row == nullptr) {
        return VARIABLE_UNKNOWN;
    }
    if (const int32_t mode = ModeStatus(row->mode); mode != VARIABLE_SET) {
        return mode;
    }
    if (row->hasRange != 0 && !(value >= row->minimum && value <= row->maximum)) {
        return VARIABLE_OUT_OF_RANGE;
    }
    StoreFloat(*row, value);
    return VARIABLE_SET;
}

int32_t SetIntVariableValue(int32_t id, int32_t value)
{
    // Same order of checks as the float setter; the range is inclusive, so for a row ranged 0 to
    // 80 the value 81 returns VARIABLE_OUT_OF_RANGE and storage stays unchanged. The side effect
    // runs only after the value is stored.
    const ConsoleIntVar* row = FindRow(g_ConsoleIntVars, id);
    if (row == nullptr) {
        return VARIABLE_UNKNOWN;
    }
    if (const int32_t mode = ModeStatus(row->mode); mode != VARIABLE_SET) {
        return mode;
    }
    if (row->hasRange != 0 && (value < row->minimum || value > row->maximum)) {
        return VARIABLE_OUT_OF_RANGE;
    }
    WriteVariableValue(row->width, value, row->storage);
    ApplyIntSideEffect(id, value);
    return VARIABLE_SET;
}

int32_t SetBoolVariableValue(int32_t id, int32_t value)
{
    // Expects the value already reduced to 0 or 1; anything else is out of range, and
    // ApplyBoolSideEffect runs only after storing.
    const ConsoleBoolVar* row = FindRow(g_ConsoleBoolVars, id);
    if (row == nullptr) {
        return VARIABLE_UNKNOWN;
    }
    if (const int32_t mode = ModeStatus(row->mode); mode != VARIABLE_SET) {
        return mode;
    }
    if (value != 0 && value != 1) {
        return VARIABLE_OUT_OF_RANGE;
    }
    WriteVariableValue(row->width, value, row->storage);
    ApplyBoolSideEffect(id, value);
    return VARIABLE_SET;
}

int32_t SetStringVariable(int32_t id, const char* const* words, const int32_t* /*offsets*/, int32_t count)
{
    // Joins the words from index 2 on with single blanks, so words {w0, w1, "A", "B"} with count 4
    // give "A B", and a count below 3 gives an empty text. The mode test comes before any copying.
    const ConsoleStringVar* row = FindRow(static_cast<const ConsoleStringVar*>(g_ConsoleStringVars), id);
    if (row == nullptr || row->storage == nullptr) {
        return VARIABLE_UNKNOWN;
    }
    if (const int32_t mode = ModeStatus(row->mode); mode != VARIABLE_SET) {
        return mode;
    }
    std::string text;
    for (int32_t i = 2; i < count && words != nullptr; ++i) {
        if (i > 2) {
            text += ' ';
        }
        text += words[i];
    }
    // An inline buffer keeps at most maximumLength - 1 characters plus the terminator: a 16-byte
    // buffer keeps the first 15 characters of a 20-character text.
    if (row->storageKind == 0) {
        if (row->maximumLength <= 0) {
            return VARIABLE_UNKNOWN;
        }
        const size_t n = std::min(text.size(), static_cast<size_t>(row->maximumLength - 1));
        char* buffer = static_cast<char*>(row->storage);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return VARIABLE_SET;
    }
    // Otherwise storage is a slot holding a malloc'ed string; the new copy is made before the old
    // one is freed, so a failed malloc leaves the old text in place, although VARIABLE_SET is
    // still returned.
    char** slot = static_cast<char**>(row->storage);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        ConsoleReportf("malloc error");
        return VARIABLE_SET;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    std::free(*slot);
    *slot = copy;
    return VARIABLE_SET;
}

const char* StringVariableText(int32_t id)
{
    // Returns the inline buffer, or for a pointer slot the string it holds, which may be null;
    // SaveConsoleVariables skips a null result.
    const ConsoleStringVar* row = FindRow(static_cast<const ConsoleStringVar*>(g_ConsoleStringVars), id);
    if (row == nullptr || row->storage == nullptr) {
        return nullptr;
    }
    return row->storageKind == 0 ? static_cast<const char*>(row->storage) : *static_cast<char**>(row->storage);
}

// ---- Messages ----------------------------------------------------------------------------------

int32_t SetFloatVariable(const char* name, int32_t id, int32_t status)
{
    // Prints the message for a status and writes nothing: VARIABLE_SET shows the stored value to
    // three decimals, error statuses name the variable, and ranged rows get the valid span
    // appended, as in "name = 60.000 (45.000 - 90.000 VALID)". Mode statuses print their own text
    // and skip the range; other statuses print nothing. Returns VARIABLE_UNKNOWN only for an
    // unknown id, otherwise 0.
    const ConsoleFloatVar* row = FindRow(g_ConsoleFloatVars, id);
    if (row == nullptr) {
        return VARIABLE_UNKNOWN;
    }
    const char* n = name != nullptr ? name : "";
    // %.1024s caps the name so the formatted text fits the 1200-byte buffer.
    char text[1200];
    switch (status) {
    case VARIABLE_SET: std::snprintf(text, sizeof text, "%.1024s = %1.3f ", n, static_cast<double>(LoadFloat(*row))); break;
    case VARIABLE_OUT_OF_RANGE: std::snprintf(text, sizeof text, "OUT OF RANGE: %.1024s (float) ", n); break;
    case VARIABLE_TOO_MANY: std::snprintf(text, sizeof text, "TOO MANY PARAMETERS: %.1024s (float)", n); break;
    case VARIABLE_INVALID: std::snprintf(text, sizeof text, "INVALID PARAMETERS: %.1024s (float)", n); break;
    case VARIABLE_USAGE: std::snprintf(text, sizeof text, "SET %.1024s (VALUE) ", n); break;
    case VARIABLE_ONLY_MULTI: case VARIABLE_ONLY_SINGLE: ConsoleReport(ModeMessage(status)); return 0;
    default: return 0;
    }
    if (row->hasRange != 0) {
        ConsoleReportf("%s(%1.3f - %1.3f VALID)", text, static_cast<double>(row->minimum), static_cast<double>(row->maximum));
    } else {
        ConsoleReport(text);
    }
    return 0;
}

int32_t SetIntVariable(const char* name, int32_t id, int32_t status)
{
    // Same messages as the float version with integer formatting; the shown value is read back
    // through the row's width, so a narrowed or lowered value is what appears.
    const ConsoleIntVar* row = FindRow(g_ConsoleIntVars, id);
    if (row == nullptr) {
        return VARIABLE_UNKNOWN;
    }
    const char* n = name != nullptr ? name : "";
    char text[1200];
    switch (status) {
    case VARIABLE_SET: std::snprintf(text, sizeof text, "%.1024s = %d ", n, ReadVariableValue(row->width, row->storage)); break;
    case VARIABLE_OUT_OF_RANGE: std::snprintf(text, sizeof text, "OUT OF RANGE: %.1024s (int) ", n); break;
    case VARIABLE_TOO_MANY: std::snprintf(text, sizeof text, "TOO MANY PARAMETERS: %.1024s (int) ", n); break;
    case VARIABLE_INVALID: std::snprintf(text, sizeof text, "INVALID PARAMETERS: %.1024s (int) ", n); break;
    case VARIABLE_USAGE: std::snprintf(text, sizeof text, "SET %.1024s (VALUE) ", n); break;
    case VARIABLE_ONLY_MULTI: case VARIABLE_ONLY_SINGLE: ConsoleReport(ModeMessage(status)); return 0;
    default: return 0;
    }
    if (row->hasRange != 0) {
        ConsoleReportf("%s(%d - %d VALID)", text, row->minimum, row->maximum);
    } else {
        ConsoleReport(text);
    }
    return 0;
}

int32_t SetBoolVariable(const char* name, int32_t id, int32_t status)
{
    // Prints directly without a buffer and never appends a range, since the valid words are part
    // of each text; VARIABLE_INVALID has no message here and prints nothing.
    const ConsoleBoolVar* row = FindRow(g_ConsoleBoolVars, id);
    if (row == nullptr) {
        return VARIABLE_UNKNOWN;
    }
    const char* n = name != nullptr ? name : "";
    switch (status) {
    case VARIABLE_SET: ConsoleReportf("%.1024s = %d ", n, ReadVariableValue(row->width, row->storage)); break;
    case VARIABLE_OUT_OF_RANGE: ConsoleReportf("OUT OF RANGE: %.1024s (1, 0, TRUE, FALSE, ON, OFF VALID)", n); break;
    case VARIABLE_TOO_MANY: ConsoleReportf("TOO MANY OR INVALID PARAMETERS: %.1024s ", n); break;
    case VARIABLE_USAGE: ConsoleReportf("SET %.1024s (VALUE)  (1, 0, TRUE, FALSE, ON, OFF VALID)", n); break;
    case VARIABLE_ONLY_MULTI: case VARIABLE_ONLY_SINGLE: ConsoleReport(ModeMessage(status)); break;
    default: break;
    }
    return 0;
}

void ShowIntVariable(const char* name, int32_t id)
{
    // Copies the owner's current value into storage first, so showing a volume step reports the
    // game setting rather than the last SET.
    RefreshFromOwner(0, id);
    SetIntVariable(name, id, VARIABLE_SET);
}

// Float variables have no owner copy to refresh.
void ShowFloatVariable(const char* name, int32_t id) { SetFloatVariable(name, id, VARIABLE_SET); }

void ShowBoolVariable(const char* name, int32_t id)
{
    RefreshFromOwner(id, 0);
    SetBoolVariable(name, id, VARIABLE_SET);
}

// ---- The settings file -----------------------------------------------------------------------

namespace {

// Mode 2 always; mode 1 in a network game, mode 0 outside one.
bool SavedNow(int32_t notSaved, int32_t mode)
{
    // A nonzero notSaved excludes the row whatever its mode.
    if (notSaved != 0) {
        return false;
    }
    return mode == VARIABLE_MODE_BOTH || mode == (g_NetSessionOpen != 0 ? VARIABLE_MODE_MULTI : VARIABLE_MODE_SINGLE);
}

const char* SectionOf(int32_t mode)
{
    // Save and load both take the section from the mode, so a value is read back from the section
    // it was written to; any mode other than both and single goes to the multi-player section.
    switch (mode) {
    case VARIABLE_MODE_BOTH: return "System Variables";
    case VARIABLE_MODE_SINGLE: return "Single Player Variables";
    default: return "Multi Player Variables";
    }
}

void SkipLoaded(int32_t kind, int32_t id, const std::string& text)
{
    // Writes only to the debug output, not the console; the bad text is capped at 200 characters
    // to fit the 400-byte line.
    char line[400];
    std::snprintf(line, sizeof line, "LoadConsoleVariables: %s=%.200s is not valid, kept the current value\n",
                  KeywordName(kind, id), text.c_str());
    plat::DebugOutput(line);
}

// The stored text of a variable saved now: false when it is not saved now or not in the file.
bool StoredText(int32_t notSaved, int32_t mode, int32_t kind, int32_t id, std::string* text)
{
    if (!SavedNow(notSaved, mode)) {
        return false;
    }
    // The empty default together with the found flag lets a missing key be told apart from a key
    // stored with an empty value.
    int32_t found = 0;
    *text = ReadSettingString(SectionOf(mode), KeywordName(kind, id), "", &found);
    return found != 0;
}

// A whole decimal integer of the file; false for anything else.
bool ParseStoredInt(const char* text, int32_t* out)
{
    char* end = nullptr;
    // errno is cleared first because strtoll reports overflow only through errno; leading blanks
    // and a sign are accepted, but an empty text, trailing text such as "1.5", or anything outside
    // int32_t is rejected.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

} // namespace

void SaveConsoleVariables()
{
    // Writes floats, bools, ints and strings in that order, each under the section of its mode and
    // its keyword name; rows SavedNow rejects are not written, and a string with no text is
    // skipped.
    for (const ConsoleFloatVar* r = g_ConsoleFloatVars; r->id != 0; ++r) {
        if (SavedNow(r->notSaved, r->mode)) {
            WriteSettingFloat(SectionOf(r->mode), KeywordName(KIND_FLOATVAR, r->id), LoadFloat(*r));
        }
    }
    for (const ConsoleBoolVar* r = g_ConsoleBoolVars; r->id != 0; ++r) {
        if (SavedNow(r->notSaved, r->mode)) {
            WriteSettingBool(SectionOf(r->mode), KeywordName(KIND_BOOLVAR, r->id), ReadVariableValue(r->width, r->storage));
        }
    }
    for (const ConsoleIntVar* r = g_ConsoleIntVars; r->id != 0; ++r) {
        if (SavedNow(r->notSaved, r->mode)) {
            WriteSettingInt(SectionOf(r->mode), KeywordName(KIND_INTVAR, r->id), ReadVariableValue(r->width, r->storage));
        }
    }
    for (const ConsoleStringVar* r = g_ConsoleStringVars; r->id != 0; ++r) {
        const char* text = StringVariableText(r->id);
        if (SavedNow(r->notSaved, r->mode) && text != nullptr) {
            WriteSettingString(SectionOf(r->mode), KeywordName(KIND_STRINGVAR, r->id), text);
        }
    }
}

// Values are stored as found, without side effects; a value outside its range (or a bool other
// than 0 and 1) is skipped with a log line.
void LoadConsoleVariables()
{
    // One buffer is reused for every stored text; StoredText overwrites it on each hit.
    std::string text;
    for (const ConsoleFloatVar* r = g_ConsoleFloatVars; r->id != 0; ++r) {
        if (!StoredText(r->notSaved, r->mode, KIND_FLOATVAR, r->id, &text)) {
            continue;
        }
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        // The whole text must be a finite float and, for a ranged row, lie within its range.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(v) ||
            (r->hasRange != 0 && (v < r->minimum || v > r->maximum))) {
            SkipLoaded(KIND_FLOATVAR, r->id, text);
            continue;
        }
        StoreFloat(*r, v);
    }
    for (const ConsoleBoolVar* r = g_ConsoleBoolVars; r->id != 0; ++r) {
        if (!StoredText(r->notSaved, r->mode, KIND_BOOLVAR, r->id, &text)) {
            continue;
        }
        int32_t v = 0;
        // Only the exact upper-case words TRUE and FALSE are taken as words; any other text must
        // parse as the integer 0 or 1.
        if (text == "TRUE") {
            v = 1;
        } else if (text == "FALSE") {
            v = 0;
        } else if (!ParseStoredInt(text.c_str(), &v) || (v != 0 && v != 1)) {
            SkipLoaded(KIND_BOOLVAR, r->id, text);
            continue;
        }
        WriteVariableValue(r->width, v, r->storage);
    }
    for (const ConsoleIntVar* r = g_ConsoleIntVars; r->id != 0; ++r) {
        if (!StoredText(r->notSaved, r->mode, KIND_INTVAR, r->id, &text)) {
            continue;
        }
        int32_t v = 0;
        if (!ParseStoredInt(text.c_str(), &v) || (r->hasRange != 0 && (v < r->minimum || v > r->maximum))) {
            SkipLoaded(KIND_INTVAR, r->id, text);
            continue;
        }
        WriteVariableValue(r->width, v, r->storage);
    }
    for (const ConsoleStringVar* r = g_ConsoleStringVars; r->id != 0; ++r) {
        if (StoredText(r->notSaved, r->mode, KIND_STRINGVAR, r->id, &text)) {
            // SetStringVariable reads from index 2 on, so the first two words are empty
            // placeholders; with count 3 the stored text, blanks included, becomes the whole
            // value, and the mode test inside repeats the one StoredText already made.
            const char* words[3] = {"", "", text.c_str()};
            SetStringVariable(r->id, words, nullptr, 3);
        }
    }
}

void InitConsoleStringVars()
{
    // Rewrites the name row and the end row with the same values as the static initializer,
    // pointing the row back at the playerName buffer.
    g_ConsoleStringVars[0] = {SVAR_NAME, VARIABLE_MODE_BOTH, 1, 0, static_cast<int32_t>(sizeof g_CommandLine.playerName),
                              g_CommandLine.playerName};
    g_ConsoleStringVars[1] = {0, 0, 0, 0, 0, nullptr};
}
