// console.h -- the console: the tables of its variables and their setters, the command language
// (keywords, statement forms, macros, command files) and the reports and help it prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Console variables ---------------------------------------------------------------------
// The tunables themselves are declared in input/input.h, where game code reads them.
inline constexpr int32_t VARIABLE_MODE_SINGLE = 0;
inline constexpr int32_t VARIABLE_MODE_MULTI = 1;
inline constexpr int32_t VARIABLE_MODE_BOTH = 2;

// Setter statuses.
inline constexpr int32_t VARIABLE_SET = 0;
inline constexpr int32_t VARIABLE_OUT_OF_RANGE = 1;
inline constexpr int32_t VARIABLE_UNKNOWN = 2;
inline constexpr int32_t VARIABLE_TOO_MANY = 3;
inline constexpr int32_t VARIABLE_INVALID = 4;
inline constexpr int32_t VARIABLE_USAGE = 5;
inline constexpr int32_t VARIABLE_ONLY_MULTI = 6;
inline constexpr int32_t VARIABLE_ONLY_SINGLE = 7;

struct ConsoleFloatVar {
    int32_t id;              // keyword value of kind 22; 0 ends the table
    int32_t mode;            // VARIABLE_MODE_*
    int32_t notSaved;
    int32_t hasRange;
    float minimum;
    float maximum;
    int32_t storageType;     // 0 float, 1 double
    int32_t one;
    void* storage;
};
struct ConsoleIntVar {
    int32_t id;              // kind 18
    int32_t mode;
    int32_t notSaved;
    int32_t hasRange;
    int32_t minimum;
    int32_t maximum;
    int32_t width;           // see WriteVariableValue
    int32_t one;
    void* storage;
};
struct ConsoleBoolVar {
    int32_t id;              // kind 19
    int32_t mode;
    int32_t notSaved;
    int32_t width;
    void* storage;
};
struct ConsoleStringVar {
    int32_t id;              // kind 23
    int32_t mode;
    int32_t notSaved;
    int32_t storageKind;     // 0 fixed buffer, 1 allocated text (a char* at storage)
    int32_t maximumLength;   // fixed buffers, with the terminator
    void* storage;
};
extern const ConsoleFloatVar g_ConsoleFloatVars[];
extern const ConsoleIntVar g_ConsoleIntVars[];
extern const ConsoleBoolVar g_ConsoleBoolVars[];
extern ConsoleStringVar g_ConsoleStringVars[];

// Storage widths: 0-3, 6 and 10 32-bit signed; 4 and 7 16-bit unsigned; 5 16-bit signed; 8 8-bit
// signed; 9 8-bit unsigned. Other widths store and load nothing (0).
void WriteVariableValue(int32_t width, int32_t value, void* storage);
int32_t ReadVariableValue(int32_t width, const void* storage);

// Status of setting a variable by id (VARIABLE_SET, _OUT_OF_RANGE, _UNKNOWN, _ONLY_MULTI,
// _ONLY_SINGLE); side effects follow a store.
int32_t SetFloatVariableValue(int32_t id, float value);
int32_t SetIntVariableValue(int32_t id, int32_t value);
int32_t SetBoolVariableValue(int32_t id, int32_t value);
// NAME and the other strings: words 2 on joined by single blanks.
int32_t SetStringVariable(int32_t id, const char* const* words, const int32_t* offsets, int32_t count);
// Report the message of a status for a variable (name as typed): 0 when the id exists, else 2.
int32_t SetFloatVariable(const char* name, int32_t id, int32_t status);
int32_t SetIntVariable(const char* name, int32_t id, int32_t status);
int32_t SetBoolVariable(const char* name, int32_t id, int32_t status);
// The settings file's "System Variables", "Single Player Variables" and "Multi Player Variables".
void SaveConsoleVariables();
void LoadConsoleVariables();
void InitConsoleStringVars();
// The first keyword of a kind with a value, or null.
const char* KeywordName(int32_t kind, int32_t value);
struct ConsoleKeyword;
// The next keyword of a kind from *cursor (a table index, advanced past it), skipping unlisted
// ones with listedOnly; null at the end of the table.
const ConsoleKeyword* NextKeywordOfKind(int32_t kind, int32_t* cursor, int32_t listedOnly);

// ---- Console command language --------------------------------------------------------------

inline constexpr int32_t CONSOLE_STATEMENT_MAX = 2047;
inline constexpr int32_t CONSOLE_WORDS_MAX = 1024;
inline constexpr int32_t COMMAND_FILE_LINE_MAX = 511;
inline constexpr int32_t COMMAND_FILE_DEPTH_MAX = 8;
inline constexpr int32_t CONSOLE_MACROS = 256;
inline constexpr int32_t MACRO_REPLACEMENTS_MAX = 256;

// Keyword kinds, and the word classes a syntax row may ask for.
enum : int32_t {
    KIND_SET = 0, KIND_SHOW = 1, KIND_EXIT = 2, KIND_ASSIGN = 4, KIND_UNASSIGN = 5, KIND_DEFINE = 7,
    KIND_KEY = 8, KIND_JOYBUTTON = 9, KIND_HATDIR = 10, KIND_JOYLIST = 11, KIND_MOUSEBUTTON = 12,
    KIND_FUNCTION = 13, KIND_NUMBER = 14, KIND_INTEGER = 15, KIND_WORD = 16, KIND_BOOLVALUE = 17,
    KIND_INTVAR = 18, KIND_BOOLVAR = 19, KIND_FLOATVAR = 22, KIND_STRINGVAR = 23, KIND_CDOPEN = 24,
    KIND_CDPLAY = 25, KIND_CDCLOSE = 26, KIND_CDSTOP = 28, KIND_CDSTATUS = 29, KIND_CDINFO = 31,
    KIND_SAY = 32, KIND_VOICELIST = 33, KIND_JOYAXISNAME = 34, KIND_MOUSEAXISNAME = 35,
    KIND_JOYHAT = 36, KIND_SWAP = 37, KIND_USE = 38, KIND_DISPLAY = 39, KIND_ACTIVATE = 40,
    KIND_DEACTIVATE = 41, KIND_MOUSE = 42, KIND_JOYSTICK = 43, KIND_JOYINFO = 44, KIND_MOUSEINFO = 45,
    KIND_JOYAXIS = 46, KIND_MOUSEAXIS = 47, KIND_JOYACTION = 49, KIND_MOUSEACTION = 50, KIND_PLAY = 51,
    KIND_STOP = 52, KIND_SOUNDBUFFERS = 60, KIND_TAUNT = 61, KIND_CHARACTER = 62, KIND_SPEAK = 63,
    KIND_VOICE = 64, KIND_DEFINELIST = 65, KIND_RULES = 67, KIND_MODS = 68, KIND_LEVELS = 69,
    KIND_SUICIDE = 70, KIND_PING = 71, KIND_ECHO = 72, KIND_SOUND = 73, KIND_LOOP = 74,
    KIND_CLEAR = 75, KIND_HELP = 76, KIND_TOPIC = 77, KIND_DEFAULT = 78, KIND_MOUSEWHEEL = 80,
    KIND_READ = 81, KIND_END = 82,
};

struct ConsoleKeyword {
    const char* name;
    int32_t kind;
    uint8_t listed;          // 0: HELP leaves it out
    int32_t value;
};
// In table order, ended by the row of kind KIND_END.
extern const ConsoleKeyword g_ConsoleKeywords[];

// A statement form: the word count (at least that many with repeatLast, later words taking the
// last kind), the source (0 typed only, 2 any), the mode (VARIABLE_MODE_MULTI or _BOTH), the command
// and the word kinds. The table ends with command code CONSOLE_SYNTAX_END.
struct ConsoleSyntax {
    int32_t wordCount;
    int32_t repeatLast;
    int32_t source;
    int32_t mode;
    int32_t code;
    const int32_t* kinds;
};
inline constexpr int32_t CONSOLE_SYNTAX_END = 72;
extern const ConsoleSyntax g_ConsoleSyntax[];

// DEFINE's texts, each its own allocation (null: undefined).
extern char* g_ConsoleMacros[CONSOLE_MACROS];

// 1 when both are present, of one length and equal ignoring case.
int32_t KeywordEquals(const char* word, const char* name);
// Runs a command file line by line (at most 511 characters; longer lines are skipped and reported
// "LINE TOO LONG"); reports of an untyped run go to the output file as "%s at line %d". 1 when the
// file was opened.
int32_t ExecuteCommandFile(const char* path, const char* outputPath, int32_t expandMacros, int32_t typed);
// Runs every statement of a line: 1, or 0 for no text.
int32_t ExecuteConsoleLine(const char* text, int32_t typed);
void SplitConsoleWords(const char* statement, int32_t typed);
void RunConsoleCommand(const char* const* words, const int32_t* offsets, int32_t count, int32_t typed);
// One macro step: 1 with out set when the text holds an "@" (replaced set then too, also for an
// undefined macro, whose "@" and digits go); 0 otherwise.
int32_t ExpandConsoleMacro(const char* text, int32_t* replaced, std::string* out);
// Every macro until no "@" remains: 1 with out set to the expansion; 0 with out set to the text
// unchanged when it holds no "@", or when the expansion passes MACRO_REPLACEMENTS_MAX steps or
// CONSOLE_STATEMENT_MAX characters.
int32_t ExpandConsoleMacros(const char* text, std::string* out);
// The console's output: a typed statement's text goes to the message log while the console is
// open; a command file's to its output file as "%s at line %d".
void ConsoleReport(const char* text);
// Tests: the reports made since the last clear (the newest 512 are kept), and the last one.
const char* LastConsoleReport();
int32_t ConsoleReportCount();
const char* ConsoleReportAt(int32_t i);
void ConsoleReportsClear();
// Tests: forgets the macros and the running file's state.
void ConsoleLanguageReset();

// ---- Console reports and help ------------------------------------------------------------------
void ListJoysticks();
int32_t PrintJoystickSummary(int32_t joystick);
int32_t PrintJoystickInfo(int32_t joystick);
void PrintHatAssignments(int32_t joystick, int32_t hat);
int32_t PrintMouseInfo();
void ListVoices();
void PrintCdInfo();
void ListKeywordsOfKind(int32_t kind);
void PrintColumns(const char* text);
void ConsoleHelp(const char* const* words, const int32_t* offsets, int32_t count, const int32_t* values);
