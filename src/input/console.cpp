// console.cpp -- the console command language: command files and typed lines split into
// statements and words, each statement run by the first syntax row it fits, the macros of DEFINE
// and the console's output rule.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/channels.h"
#include "base/gamewords.h"
#include "base/requests.h"
#include "input/console.h"
#include "input/console_internal.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputhooks.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/window.h"

// Runs the console's command language. ExecuteCommandFile reads a file line by line, can expand
// @n@ macros through ExpandConsoleMacros, and passes each line to ExecuteConsoleLine. That
// function cuts a line into statements at unquoted ';' or line feeds and stops at an unquoted '#'.
// SplitConsoleWords breaks each statement into words, and RunConsoleCommand calls the COMMANDS
// routine for the first g_ConsoleSyntax row the words fit. The shared s_Typed, s_OutFile and
// s_LineNumber decide where ConsoleReport sends each message, so a file saves and restores them
// around nested READs. g_ConsoleMacros holds DEFINE's malloc'd texts; Define frees a slot before
// refilling it and ConsoleLanguageReset frees them all.
char* g_ConsoleMacros[CONSOLE_MACROS] = {};

namespace {

// The statement being run: typed (1) or from a command file (0); the running file's output and
// line number; how deep READ has nested.
int32_t s_Typed = 1;
// Output file of the command file being run, or null; reports from file statements are written
// here with their line number.
std::FILE* s_OutFile = nullptr;
// Line of the running command file that reports cite; 0 outside a file.
int32_t s_LineNumber = 0;
// Counts open command files so ExecuteCommandFile can refuse nesting past COMMAND_FILE_DEPTH_MAX.
int32_t s_FileDepth = 0;

// ConsoleReport keeps at most this many messages and drops the oldest first.
constexpr size_t REPORTS_KEPT = 512;
std::deque<std::string> s_Reports;
// Most recent message, kept apart from s_Reports so LastConsoleReport still works after the deque
// drops entries.
std::string s_LastReport;


// A comma splits words just as a blank or tab does, except inside double quotes.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// A statement matched against a row: its words and each word's integer and number value.
struct Statement {
    // Point into SplitConsoleWords' strings, so they are valid only while that call runs.
    const char* const* words;
    // Start of each word in the statement text; for a quoted word this is the first character
    // after the opening quote.
    const int32_t* offsets;
    int32_t count;
    // Filled by Fits through ConvertConsoleWord for the row that matched, one entry per word.
    const int32_t* ints;
    const float* nums;
    // The syntax row that matched; its code chose the routine and its kinds give each word's
    // meaning.
    const ConsoleSyntax* row;
};

int32_t KindOfWord(const Statement& s, int32_t i)
{
    // Words past the row's last column take that column's kind, matching how Fits treats a
    // repeating last word. With wordCount 3, word 5 reads kinds[2].
    return s.row->kinds[i < s.row->wordCount ? i : s.row->wordCount - 1];
}

// Words from..count-1 joined, each followed by tail (SAY, SPEAK) or separated by one blank.
std::string JoinWords(const Statement& s, int32_t from, bool trailingBlank)
{
    // With words SAY, hello, there and from 1, a trailing blank gives "hello there " and otherwise
    // "hello there".
    std::string text;
    for (int32_t i = from; i < s.count; ++i) {
        if (!trailingBlank && i > from) {
            text += ' ';
        }
        text += s.words[i];
        if (trailingBlank) {
            text += ' ';
        }
    }
    return text;
}

// ---- Commands -------------------------------------------------------------------------------

void ExitOrClear(const Statement& s)
{
    // Only a word 0 whose value converts to zero acts; any other value is reported as an unknown
    // CLEAR and nothing changes.
    if (s.ints[0] != 0) {
        ConsoleReportf("UNKNOWN COMMAND: %s", "CLEAR");
        return;
    }
    // The console is closed only when open; chat entry, the typed line and text entry are reset
    // either way.
    if (*g_InputHooks.consoleIsOpen != 0) {
        g_InputHooks.consoleClose();
    }
    InputSetChatEntry(0);
    g_InputHooks.consoleLine[0] = '\0';
    TextEntryReset();
}

void DefineList(const Statement&)
{
    // Only defined slots are listed, and each text is cut at 1024 characters by the format.
    for (int32_t i = 0; i < CONSOLE_MACROS; ++i) {
        if (g_ConsoleMacros[i] != nullptr) {
            ConsoleReportf("%d: '%.1024s'", i, g_ConsoleMacros[i]);
        }
    }
}

// Word 1 names the variable and ints[1] is the identifier ConvertConsoleWord gave it.
void ShowInt(const Statement& s) { ShowIntVariable(s.words[1], s.ints[1]); }
void ShowFloat(const Statement& s) { ShowFloatVariable(s.words[1], s.ints[1]); }
void ShowBool(const Statement& s) { ShowBoolVariable(s.words[1], s.ints[1]); }

// What speech and taunts did goes to the log only: the console shows nothing for them.
void LogOutcome(const char* what, int32_t done)
{
    // A nonzero result logs "started", zero logs "refused".
    plat::DebugOutput(std::string("console: ") + what + (done != 0 ? " started\n" : " refused\n"));
}

void Say(const Statement& s) { LogOutcome("SAY", SpeakWithVoice(JoinWords(s, 1, true).c_str(), g_VoiceIndex)); }
// The text starts at word 2 because word 1 converts to the character in ints[1].
void Speak(const Statement& s) { SpeakAsCharacter(JoinWords(s, 2, true).c_str(), s.ints[1]); }
void Nothing(const Statement&) {}
void Echo(const Statement& s) { ConsoleReportf("%s", JoinWords(s, 1, false).c_str()); }
void JoyList(const Statement&) { ListJoysticks(); }
void VoiceList(const Statement&) { ListVoices(); }
void ClearSound(const Statement&) { SoundStopAllChannels(); }
void ClearLoop(const Statement&) { SoundStopLoopChannels(); }

void MouseInfo(const Statement&)
{
    ConsoleReportf("NUMBER BUTTONS = %d", MouseButtonCount());
    ConsoleReportf("NUMBER AXES = %d", MouseAxisCount());
    // Wheel lines appear only when the mouse reports more than two axes.
    if (MouseAxisCount() > 2) {
        ConsoleReportf("MOUSE WHEEL FOUND");
        ConsoleReportf(g_InputSettings.mouseWheelActive != 0 ? "MOUSE WHEEL ENABLED" : "MOUSE WHEEL DISABLED");
    }
    PrintMouseInfo();
}

void SetSoundBuffers(const Statement& s)
{
    // The count is word 2's value; a zero return means the reservation was refused.
    if (SoundBuffersReserve(s.ints[2]) == 0) {
        ConsoleReportf("INVALID NUMBER OF SOUND BUFFERS");
    }
}

void ShowSoundBuffers(const Statement&) { ConsoleReportf("%s = %d", "SOUNDBUFFERS", SoundBuffersReserved()); }

void CdOpenCommand(const Statement& s)
{
    // Every CD command that changes the player first sets user mode.
    CdSetUserMode(1);
    // The drive is the first character of word 1 upper-cased; with no word 1 the first drive found
    // is opened.
    const int32_t opened = s.count >= 2
        ? CdOpenDrive(GetMainWindow(), static_cast<char>(std::toupper(static_cast<unsigned char>(s.words[1][0]))))
        : CdOpenFirstDrive(GetMainWindow());
    if (opened == 0) {
        ConsoleReportf("UNABLE TO OPEN CD DRIVE");
    }
}

void CdPlayCommand(const Statement& s)
{
    CdSetUserMode(1);
    // Opens the first drive if none is open. Here zero from the open means failure, but a nonzero
    // result from CdPlayFromTrack on the next step is the failure.
    if (CdIsOpen() == 0 && CdOpenFirstDrive(GetMainWindow()) == 0) {
        ConsoleReportf("UNABLE TO OPEN CD DRIVE AND PLAY TRACK");
        return;
    }
    if (CdPlayFromTrack(s.ints[1]) != 0) {
        ConsoleReportf("UNABLE TO PLAY TRACK");
    }
}

void CdCloseCommand(const Statement&)
{
    CdSetUserMode(1);
    CdClose();
}

void CdStopCommand(const Statement&)
{
    CdSetUserMode(1);
    CdStop();
}

void CdStatusCommand(const Statement&)
{
    // Nothing but this line is shown when no drive is open.
    if (CdIsOpen() == 0) {
        ConsoleReportf("CD PLAYER IS CLOSED");
        return;
    }
    ConsoleReportf("CD PLAYER IS OPENED ON DRIVE %c: %s", CdDriveLetter(),
           CdIsGameMode() != 0 ? "IN ULMAR MODE" : "IN USER MODE");
    switch (CdStatus()) {
    case 525: ConsoleReportf("CD PLAYER IS STOPPED"); break;
    case 526: ConsoleReportf("CD PLAYER IS PLAYING TRACK #%d", CdCurrentTrack()); break;
    case 529: ConsoleReportf("CD PLAYER IS PAUSED"); break;
    default: break;
    }
}

void CdInfoCommand(const Statement&) { PrintCdInfo(); }
void PlayTaunt(const Statement& s) { LogOutcome("PLAY TAUNT", PlayTauntBankEntry(s.ints[2])); }

void PlayTauntOfCharacter(const Statement& s)
{
    // Word 3's value goes first and word 2's second, the reverse of the word order.
    LogOutcome("PLAY TAUNT", PlayCharacterTaunt(s.ints[3], s.ints[2], 0, 0));
}

void Define(const Statement& s)
{
    const int32_t n = s.ints[1];
    // Out-of-range slot numbers are refused before anything is freed.
    if (n < 0 || n >= CONSOLE_MACROS) {
        ConsoleReportf("ONLY 0 - %d ARE VALID INDICES", CONSOLE_MACROS - 1);
        return;
    }
    std::string text = s.words[2];
    // Single quotes become double quotes, so after expansion those quotes group words as
    // SplitConsoleWords reads them.
    for (char& c : text) {
        if (c == '\'') {
            c = '"';
        }
    }
    // The old text is freed first; on the first DEFINE the slot is null and free does nothing.
    std::free(g_ConsoleMacros[n]);
    g_ConsoleMacros[n] = static_cast<char*>(std::malloc(text.size() + 1));
    // If allocation fails the slot stays null, so the macro is undefined instead of keeping its
    // old text.
    if (g_ConsoleMacros[n] == nullptr) {
        ConsoleReportf("malloc error");
        return;
    }
    std::memcpy(g_ConsoleMacros[n], text.c_str(), text.size() + 1);
}

void DisplayKey(const Statement& s)
{
    // The key code is masked to 0..255 so it always indexes the 256-entry table.
    const int32_t f = g_InputSettings.keyFunction[s.ints[1] & 0xFF];
    if (f == FUNCTION_NONE) {
        ConsoleReportf("%.1024s = UNASSIGNED", s.words[1]);
        return;
    }
    const char* name = KeywordName(KIND_FUNCTION, f);
    if (name != nullptr) {
        ConsoleReportf("%.1024s = %s", s.words[1], name);
    } else {
        ConsoleReportf("%.1024s = %d", s.words[1], f);
    }
}

void AssignJoyAxis(const Statement& s) { AssignJoystickAxis(s.ints[4], s.ints[2], s.ints[3]); }
void UnassignJoyAxis(const Statement& s) { AssignJoystickAxis(s.ints[3], s.ints[2], USE_NONE); }
void AssignMouseAxisCommand(const Statement& s) { AssignMouseAxis(s.ints[2], s.ints[3]); }
void UnassignMouseAxis(const Statement& s) { AssignMouseAxis(s.ints[2], USE_NONE); }

// Hats count from 1 in statements.
void SetHatFunction(int32_t hat, int32_t direction, int32_t joystick, int32_t function)
{
    // A null definition means no such joystick or hat, and nothing is set.
    if (DeviceDefinition* def = HatDefinition(joystick, hat)) {
        // hat - 1 because hats count from 1; the direction is masked to 0..3.
        def->hatFunction[hat - 1][direction & 3] = function;
    }
}

void AssignJoyHat(const Statement& s) { SetHatFunction(s.ints[2], s.ints[3], s.ints[4], s.ints[5]); }
void UnassignJoyHat(const Statement& s) { SetHatFunction(s.ints[2], s.ints[3], s.ints[4], FUNCTION_NONE); }
void DisplayJoyHat(const Statement& s) { PrintHatAssignments(s.ints[3], s.ints[2]); }

void SwapJoyAction(const Statement& s)
{
    DeviceDefinition* def = JoystickDefinition(s.ints[3]);
    if (def == nullptr) {
        ConsoleReportf("INVALID JOYSTICK INDEX");
        return;
    }
    // Negating the sign swaps the action's direction; running it twice restores it.
    def->sign[s.ints[2] & 3] = -def->sign[s.ints[2] & 3];
}

void SwapMouseAction(const Statement& s)
{
    // Only the look action has a mouse sign to flip.
    if (s.ints[2] == USE_LOOK) {
        g_InputSettings.mouseLookSign = -g_InputSettings.mouseLookSign;
    } else {
        ConsoleReportf("ONLY LOOK MAY BE SWAPPED FOR MOUSE");
    }
}

void AssignKey(const Statement& s)
{
    const int32_t key = s.ints[1];
    const int32_t f = s.ints[2];
    // An out-of-range key or function is ignored without a message; a valid assignment also resets
    // the key's player to 0.
    if (key >= 0 && key <= 255 && f >= 0 && f <= FUNCTION_NONE) {
        g_InputSettings.keyFunction[key] = f;
        g_InputSettings.keyPlayer[key] = 0;
    }
}

void UnassignKey(const Statement& s)
{
    const int32_t key = s.ints[1];
    if (key >= 0 && key <= 255) {
        g_InputSettings.keyFunction[key] = FUNCTION_NONE;
        g_InputSettings.keyPlayer[key] = 0;
    }
}

void Read(const Statement& s)
{
    // The file runs with macros expanded and as typed, so its reports go to the message log; no
    // output file is given.
    if (ExecuteCommandFile(s.words[1], nullptr, 1, 1) != 0) {
        ConsoleReportf("LOADED FILE '%.1024s'", s.words[1]);
    } else {
        ConsoleReportf("UNABLE TO READ FILE '%.1024s'", s.words[1]);
    }
}

// With no word 1, joystick 0 is summarised.
void JoyInfo(const Statement& s) { PrintJoystickSummary(s.count >= 2 ? s.ints[1] : 0); }

void AssignJoyButton(const Statement& s)
{
    // Controllers are cleared before reassigning. When the assignment returns nonzero, the same
    // call DisplayJoyButton makes is repeated.
    ClearAllControllers();
    if (AssignJoystickButton(s.ints[2], s.ints[3], s.ints[4], 1) != 0) {
        AssignJoystickButton(s.ints[2], s.ints[3], 0, 0);
    }
}

void DisplayJoyButton(const Statement& s) { AssignJoystickButton(s.ints[2], s.ints[3], 0, 0); }

void UnassignJoyButton(const Statement& s)
{
    ClearAllControllers();
    if (AssignJoystickButton(s.ints[2], s.ints[3], FUNCTION_NONE, 1) != 0) {
        AssignJoystickButton(s.ints[2], s.ints[3], 0, 0);
    }
}

// The joystick number is word 2's value when present, otherwise 0.
void ActivateJoystick(const Statement& s) { SetPlayerJoystick(s.count >= 3 ? s.ints[2] : 0, 1, 1); }
void DeactivateJoystick(const Statement&) { SetPlayerJoystick(0, 1, 0); }
// A nonzero word 0 gives the mouse to player 0; zero sets -1.
void ActivateMouse(const Statement& s) { g_InputSettings.mousePlayer = s.ints[0] != 0 ? 0 : -1; }
void ActivateMouseWheel(const Statement& s) { g_InputSettings.mouseWheelActive = s.ints[0] != 0 ? 1 : 0; }

void AssignMouseButtonCommand(const Statement& s)
{
    ClearAllControllers();
    AssignMouseButton(s.ints[2], s.ints[3], 1);
}

void UnassignMouseButton(const Statement& s)
{
    ClearAllControllers();
    AssignMouseButton(s.ints[2], FUNCTION_NONE, 1);
}

void DisplayMouseButton(const Statement& s) { AssignMouseButton(s.ints[2], 0, 0); }

void AssignVoice(const Statement& s)
{
    // The voice index must lie in 0..VoiceCount()-1.
    if (s.ints[3] >= 0 && s.ints[3] < VoiceCount()) {
        SetCharacterVoice(s.ints[2], s.ints[3]);
    } else {
        ConsoleReportf("INVALID VOICE INDEX");
    }
}

void SetFloatDefault(const Statement& s)
{
    // Field of view is the only float with a default.
    if (s.ints[1] == FVAR_FOV) {
        SetFloatVariable(s.words[1], s.ints[1], SetFloatVariableValue(s.ints[1], DEFAULT_FIELD_OF_VIEW));
    } else {
        ConsoleReportf("DEFAULT NOT AVAILABLE FOR %.1024s", s.words[1]);
    }
}

void SetInt(const Statement& s) { SetIntVariable(s.words[1], s.ints[1], SetIntVariableValue(s.ints[1], s.ints[2])); }

void SetFloat(const Statement& s)
{
    SetFloatVariable(s.words[1], s.ints[1], SetFloatVariableValue(s.ints[1], s.nums[2]));
}

// Both statuses mean the variable cannot be set in the current single or multi player mode.
bool WrongMode(int32_t status) { return status == VARIABLE_ONLY_MULTI || status == VARIABLE_ONLY_SINGLE; }

void SetString(const Statement& s)
{
    // All words and offsets go to the setter, so it can take the value from the original statement
    // text.
    if (WrongMode(SetStringVariable(s.ints[1], s.words, s.offsets, s.count))) {
        ConsoleReportf("NOT SETTABLE IN THIS MODE");
    }
}

void ShowString(const Statement& s)
{
    const char* text = StringVariableText(s.ints[1]);
    if (text != nullptr) {
        ConsoleReportf("%.1024s = '%.1024s'", s.words[1], text);
    } else {
        ConsoleReportf("%.1024s = UNDEFINED", s.words[1]);
    }
}

void Ping(const Statement& s) { g_InputHooks.requestConsolePing(s.words[1]); }

void SetBool(const Statement& s)
{
    // The setter's status is shown only when it is not a wrong-mode refusal.
    const int32_t status = SetBoolVariableValue(s.ints[1], s.ints[2]);
    if (WrongMode(status)) {
        ConsoleReportf("NOT SETTABLE IN THIS MODE");
    } else {
        SetBoolVariable(s.words[1], s.ints[1], status);
    }
}

// The message of a status for the variable word 1 names, by its kind.
void VariableMessage(const Statement& s, int32_t status)
{
    // Any kind other than int or bool variable is treated as a float variable.
    switch (KindOfWord(s, 1)) {
    case KIND_INTVAR: SetIntVariable(s.words[1], s.ints[1], status); break;
    case KIND_BOOLVAR: SetBoolVariable(s.words[1], s.ints[1], status); break;
    default: SetFloatVariable(s.words[1], s.ints[1], status); break;
    }
}

void SetUsage(const Statement& s) { VariableMessage(s, VARIABLE_USAGE); }
void SetAlone(const Statement& s) { ConsoleReportf("%.1024s (variable) (value)", s.words[0]); }
void SetUnknown(const Statement& s) { ConsoleReportf("UNKNOWN VARIABLE '%.1024s'", s.words[1]); }
void Help(const Statement& s) { ConsoleHelp(s.words, s.offsets, s.count, s.ints); }
void HelpUnknown(const Statement& s) { ConsoleReportf("HELP FOR %.1024s NOT AVAILABLE", s.words[1]); }
void SetTooMany(const Statement& s) { VariableMessage(s, VARIABLE_TOO_MANY); }
void SetInvalid(const Statement& s) { VariableMessage(s, VARIABLE_INVALID); }
void DefineInvalid(const Statement&) { ConsoleReportf("INVALID DEFINE: (0 - %d VALID)", CONSOLE_MACROS - 1); }

void Rules(const Statement& s)
{
    // The kind of word 0 chooses the listing, so one routine serves three commands.
    switch (KindOfWord(s, 0)) {
    case KIND_RULES: g_InputHooks.printServerSettings(); break;
    case KIND_MODS: g_InputHooks.printHandicaps(); break;
    default: g_InputHooks.printLevelList(); break;
    }
}

void Suicide(const Statement&) { g_InputHooks.consoleSuicide(); }

using CommandRoutine = void (*)(const Statement&);

// In command-code order.
constexpr CommandRoutine COMMANDS[CMD_COUNT] = {
    ExitOrClear, DefineList, ShowInt, ShowFloat, ShowBool, Say, Speak,
    Nothing, Echo, JoyList, VoiceList, ClearSound, ClearLoop, MouseInfo,
    SetSoundBuffers, ShowSoundBuffers, CdOpenCommand, CdPlayCommand, CdCloseCommand, CdStopCommand,
    CdStatusCommand, CdInfoCommand, PlayTaunt, PlayTauntOfCharacter, Define, DisplayKey,
    AssignJoyAxis, UnassignJoyAxis, AssignMouseAxisCommand, UnassignMouseAxis,
    AssignJoyHat, UnassignJoyHat, DisplayJoyHat, SwapJoyAction, SwapMouseAction,
    AssignKey, Read, JoyInfo, AssignJoyButton, DisplayJoyButton,
    ActivateJoystick, DeactivateJoystick, ActivateMouse, ActivateMouseWheel,
    AssignMouseButtonCommand, UnassignKey, UnassignJoyButton, UnassignMouseButton,
    DisplayMouseButton, AssignVoice, SetFloatDefault, SetInt, SetFloat,
    SetString, ShowString, Ping, SetBool, SetUsage, SetAlone,
    SetUnknown, Help, HelpUnknown, SetTooMany, SetTooMany,
    SetTooMany, SetInvalid, DefineInvalid, Rules, Suicide,
};

// Whether the statement fits the row; the words' values are filled as they convert.
bool Fits(const ConsoleSyntax& row, const char* const* words, int32_t count, int32_t typed, int32_t* ints,
          float* nums)
{
    // The count must equal wordCount, or with repeatLast be at least wordCount. With wordCount 2
    // and repeatLast set, counts 2, 3 and up fit and 1 does not.
    if (count != row.wordCount && (row.repeatLast == 0 || count < row.wordCount)) {
        return false;
    }
    // Rows whose source is 0 fit only typed statements, never lines from a command file.
    if (row.source == 0 && typed == 0) {
        return false;
    }
    // Values are written as words convert, so a row that fails partway leaves partial values that
    // the next row's attempt overwrites.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t kind = row.kinds[i < row.wordCount ? i : row.wordCount - 1];
        if (!ConvertConsoleWord(words[i], kind, &ints[i], &nums[i])) {
            return false;
        }
    }
    return true;
}

// One line of a command file: at most COMMAND_FILE_LINE_MAX characters before the line feed;
// false at the end of the file. A longer line is read whole and marked.
bool ReadFileLine(std::FILE* in, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    int c = std::fgetc(in);
    if (c == EOF) {
        return false;
    }
    while (c != EOF && c != '\n') {
        // At most one character past the limit is kept, enough to mark the line too long while the
        // rest is still consumed.
        if (line.size() < static_cast<size_t>(COMMAND_FILE_LINE_MAX) + 1) {
            line += static_cast<char>(c);
        }
        c = std::fgetc(in);
    }
    // A carriage return before the line feed is dropped, so files with CRLF endings read like LF
    // files.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > static_cast<size_t>(COMMAND_FILE_LINE_MAX)) {
        tooLong = true;
    }
    // A NUL ends the line's text as the C library would see it.
    line.resize(std::strlen(line.c_str()));
    return true;
}

} // namespace

// ---- Output ----------------------------------------------------------------------------------

void ConsoleReportf(const char* format, ...)
{
    // Longer output is cut by vsnprintf; this is why callers limit words with %.1024s.
    char line[1536];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ConsoleReport(line);
}

void ConsoleReport(const char* text)
{
    // A null text is reported as an empty message.
    const char* t = text != nullptr ? text : "";
    s_LastReport = t;
    s_Reports.push_back(s_LastReport);
    if (s_Reports.size() > REPORTS_KEPT) {
        s_Reports.pop_front();
    }
    plat::DebugOutput("console: " + s_LastReport + "\n");
    // Typed statements print to the message log only while the console is open. File statements
    // write to the output file with the line number. Otherwise only the debug output gets the
    // message.
    if (s_Typed != 0) {
        if (*g_InputHooks.consoleIsOpen != 0) {
            g_InputHooks.messageLogPrint(t);
        }
    } else if (s_OutFile != nullptr) {
        std::fprintf(s_OutFile, "%s at line %d\n", t, s_LineNumber);
    }
}

const char* LastConsoleReport() { return s_LastReport.c_str(); }

int32_t ConsoleReportCount() { return static_cast<int32_t>(s_Reports.size()); }

const char* ConsoleReportAt(int32_t i)
{
    // Index 0 is the oldest kept message; an index out of range gives an empty string.
    return i >= 0 && i < ConsoleReportCount() ? s_Reports[static_cast<size_t>(i)].c_str() : "";
}

void ConsoleReportsClear()
{
    s_Reports.clear();
    s_LastReport.clear();
}

void ConsoleLanguageReset()
{
    // Frees every macro and puts the statement state back to typed with no file open.
    for (char*& m : g_ConsoleMacros) {
        std::free(m);
        m = nullptr;
    }
    s_Typed = 1;
    s_OutFile = nullptr;
    s_LineNumber = 0;
    s_FileDepth = 0;
}

// ---- Macros ------------------------------------------------------------------------------------

int32_t ExpandConsoleMacro(const char* text, int32_t* replaced, std::string* out)
{
    // Handles only the first '@': digits after it pick a slot and a closing '@' is optional. With
    // slot 2 holding "hi", "say @2@ now" becomes "say hi now". An undefined slot removes the
    // reference and inserts nothing; a bare '@' with no digits reads as slot 0.
    if (replaced != nullptr) {
        *replaced = 0;
    }
    if (text == nullptr || out == nullptr) {
        return 0;
    }
    const char* at = std::strchr(text, '@');
    if (at == nullptr) {
        return 0;
    }
    const char* p = at + 1;
    int32_t n = 0;
    bool inRange = true;
    // Once n reaches CONSOLE_MACROS, later digits are still consumed but no longer added, so the
    // reference inserts nothing and n cannot overflow.
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (inRange) {
            n = n * 10 + (*p - '0');
            inRange = n < CONSOLE_MACROS;
        }
        ++p;
    }
    if (*p == '@') {
        ++p;
    }
    const char* macro = inRange ? g_ConsoleMacros[n] : nullptr;
    out->assign(text, static_cast<size_t>(at - text));
    if (macro != nullptr) {
        out->append(macro);
    }
    out->append(p);
    if (replaced != nullptr) {
        *replaced = 1;
    }
    // Returns 1 for any '@' found, even when nothing was inserted, so each '@' costs one step in
    // ExpandConsoleMacros.
    return 1;
}

int32_t ExpandConsoleMacros(const char* text, std::string* out)
{
    if (out == nullptr) {
        return 0;
    }
    // out starts as a copy of the input, so on a return of 0 it still holds the unexpanded text.
    out->assign(text != nullptr ? text : "");
    std::string current = *out;
    std::string next;
    int32_t steps = 0;
    int32_t replaced = 0;
    // Each pass expands only the first '@', and macro text may contain '@', so passes repeat until
    // none remains or a limit is hit.
    while (ExpandConsoleMacro(current.c_str(), &replaced, &next) != 0) {
        steps += 1;
        // A macro that leads back to itself would never end: the text then stays unexpanded.
        if (steps > MACRO_REPLACEMENTS_MAX || next.size() > static_cast<size_t>(CONSOLE_STATEMENT_MAX)) {
            return 0;
        }
        current.swap(next);
    }
    // Text with no '@' returns 0 with out equal to the input.
    if (steps == 0) {
        return 0;
    }
    *out = current;
    return 1;
}

// ---- Statements ------------------------------------------------------------------------------

void RunConsoleCommand(const char* const* words, const int32_t* offsets, int32_t count, int32_t typed)
{
    if (words == nullptr || count <= 0) {
        return;
    }
    // For a net session that this side does not host, "set level" is refused before any syntax row
    // is tried.
    if (g_NetSessionOpen != 0 && *g_InputHooks.netHosting == 0 && count >= 2 && KeywordEquals(words[0], "set") != 0 &&
        KeywordEquals(words[1], "level") != 0) {
        ConsoleReportf("set level command only available to game host.");
        return;
    }
    // One int and one float per word, reused by each row tried.
    std::vector<int32_t> ints(static_cast<size_t>(count));
    std::vector<float> nums(static_cast<size_t>(count));
    for (const ConsoleSyntax* row = g_ConsoleSyntax; row->code != CONSOLE_SYNTAX_END; ++row) {
        if (!Fits(*row, words, count, typed, ints.data(), nums.data())) {
            continue;
        }
        // The multi player check applies only to typed statements; file statements run such rows
        // in any mode.
        if (typed != 0 && row->mode == 1 && g_NetSessionOpen == 0) {
            ConsoleReportf("COMMAND ONLY AVAILABLE IN %s", "MULTI PLAYER MODE");
            return;
        }
        const Statement statement{words, offsets, count, ints.data(), nums.data(), row};
        // row->code indexes COMMANDS, which is in command-code order.
        COMMANDS[row->code](statement);
        return;
    }
    // Reached only when no row fits.
    ConsoleReportf("unrecognized command: %.1024s ...", words[0]);
}

void SplitConsoleWords(const char* statement, int32_t typed)
{
    if (statement == nullptr) {
        return;
    }
    std::vector<std::string> words;
    std::vector<int32_t> offsets;
    const size_t n = std::strlen(statement);
    size_t i = 0;
    // Words past CONSOLE_WORDS_MAX are ignored.
    while (i < n && words.size() < static_cast<size_t>(CONSOLE_WORDS_MAX)) {
        while (i < n && IsSeparator(statement[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        size_t start = i;
        size_t end;
        // A quoted word runs from after the quote to the next quote, or to the end if none,
        // keeping blanks and commas. So `echo "a, b" c` gives echo, "a, b", c.
        if (statement[i] == '"') {
            start = i + 1;
            const char* close = std::strchr(statement + start, '"');
            end = close != nullptr ? static_cast<size_t>(close - statement) : n;
            // Scanning resumes right after the closing quote, so `"ab"cd` gives the two words ab
            // and cd.
            i = close != nullptr ? end + 1 : n;
        } else {
            while (i < n && !IsSeparator(statement[i])) {
                ++i;
            }
            end = i;
        }
        words.emplace_back(statement + start, end - start);
        offsets.push_back(static_cast<int32_t>(start));
    }
    if (words.empty()) {
        return;
    }
    // The pointers stay valid only while words lives, which covers the call below.
    std::vector<const char*> pointers;
    for (const std::string& w : words) {
        pointers.push_back(w.c_str());
    }
    RunConsoleCommand(pointers.data(), offsets.data(), static_cast<int32_t>(pointers.size()), typed);
}

int32_t ExecuteConsoleLine(const char* text, int32_t typed)
{
    if (text == nullptr) {
        return 0;
    }
    // Set before any statement runs, so reports from this line follow the typed or file rule.
    s_Typed = typed;
    std::string statement;
    bool quoted = false;
    const auto run = [&] {
        if (!statement.empty()) {
            SplitConsoleWords(statement.c_str(), typed);
            s_Typed = typed;   // a READ inside restores the flag it found, this keeps ours
        }
        statement.clear();
    };
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        // An unquoted '#' ends the line; the rest is a comment.
        if (!quoted && c == '#') {
            break;
        }
        // An unquoted ';' or line feed ends a statement.
        if (!quoted && (c == ';' || c == '\n')) {
            run();
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        }
        // Characters past CONSOLE_STATEMENT_MAX are dropped, but a dropped quote still toggles
        // quoted.
        if (statement.size() < static_cast<size_t>(CONSOLE_STATEMENT_MAX)) {
            statement += c;
        }
    }
    // An unclosed quote is closed, so the last word runs to the end of the text.
    if (quoted) {
        statement += '"';
    }
    run();
    // Returns 1 for any non-null text, whatever the statements did.
    return 1;
}

int32_t ExecuteCommandFile(const char* path, const char* outputPath, int32_t expandMacros, int32_t typed)
{
    // The depth limit stops a file that READs itself.
    if (path == nullptr || *path == '\0' || s_FileDepth >= COMMAND_FILE_DEPTH_MAX) {
        return 0;
    }
    // Only a plain file: a device or a pipe named by READ would never end.
    const std::string hostPath = plat::ResolvePath(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostPath, error)) {
        return 0;
    }
    std::FILE* in = std::fopen(hostPath.c_str(), "rb");
    if (in == nullptr) {
        return 0;
    }
    std::FILE* out = nullptr;
    if (outputPath != nullptr && *outputPath != '\0') {
        // If the output file cannot be opened, out stays null and file reports reach only the
        // debug output.
        out = std::fopen(plat::ResolvePath(outputPath).c_str(), "w");
    }
    // A nested READ hands the outer file its state back.
    const int32_t outerTyped = s_Typed;
    std::FILE* const outerOut = s_OutFile;
    const int32_t outerLine = s_LineNumber;
    // The depth is raised before any line runs, so a READ inside sees it.
    s_FileDepth += 1;
    s_OutFile = out;
    s_LineNumber = 0;

    std::string line;
    std::string expanded;
    bool tooLong = false;
    int32_t number = 0;
    while (ReadFileLine(in, line, tooLong)) {
        number += 1;
        s_LineNumber = number;
        // Set again for every line, so each line's reports follow this file's rules whatever the
        // previous line ran.
        s_Typed = typed;
        s_OutFile = out;
        if (tooLong) {
            // A too-long line is reported with its line number and skipped; it still counts toward
            // line numbers.
            ConsoleReport("LINE TOO LONG");
            continue;
        }
        if (line.empty()) {
            continue;
        }
        const char* text = line.c_str();
        if (expandMacros != 0) {
            // expanded is used even when no macro was found, because ExpandConsoleMacros then
            // leaves the unchanged text in it.
            ExpandConsoleMacros(text, &expanded);
            text = expanded.c_str();
        }
        // Typed file lines are echoed to the message log before they run, but only while the
        // console is open.
        if (typed != 0 && *g_InputHooks.consoleIsOpen != 0) {
            g_InputHooks.messageLogPrint(text);
        }
        ExecuteConsoleLine(text, typed);
    }
    std::fclose(in);
    if (out != nullptr) {
        std::fclose(out);
    }
    // Restores the outer file's state, so reports after this READ carry the outer file's output
    // and line number.
    s_FileDepth -= 1;
    s_Typed = outerTyped;
    s_OutFile = outerOut;
    s_LineNumber = outerLine;
    // Returns 1 once the file was opened, whatever its statements did.
    return 1;
}
