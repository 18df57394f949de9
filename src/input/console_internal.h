// console_internal.h -- what the console language, its variables and its reports share inside the
// folder: the variable ids, the command codes of the syntax table and the line output state.
#pragma once

#include <cstdint>

#include "input/console.h"
#include "input/input.h"

// Variable ids: the keyword values of kinds 22 (float), 18 (int), 19 (bool) and 23 (string).
enum : int32_t {
    FVAR_LOOKRADIANS = 1, FVAR_FOV = 2, FVAR_CAMERAOFFSET = 3, FVAR_MAXPAN = 4,
};
enum : int32_t {
    IVAR_VOICEINDEX = 1, IVAR_LEVEL = 2, IVAR_VOICEVOLUME = 3, IVAR_MUSICVOLUME = 4, IVAR_SFXVOLUME = 5,
    IVAR_SPEECHVOLUME = 6, IVAR_MOUSEAVERAGE = 7, IVAR_TURNSPEED = 8, IVAR_FILTER = 9,
};
enum : int32_t {
    BVAR_SHOWSOUNDSTATS = 1, BVAR_KILLAMBIENT = 2, BVAR_SHOWINPUTSTATS = 3, BVAR_USEPERSONALCD = 4,
    BVAR_DISABLEVOICE = 5, BVAR_DISABLETAUNTS = 6, BVAR_DISABLEADON = 7, BVAR_3DSHADOWS = 8,
    BVAR_AUTOSWITCH = 9, BVAR_666 = 10, BVAR_GAMESTEREO = 11, BVAR_TMEMRESETS = 12, BVAR_FRAMERATE = 13,
    BVAR_F12SCREENGRAB = 14, BVAR_PING = 15, BVAR_MIPMAP = 16, BVAR_AUTOHEADMOVE = 17,
};
inline constexpr int32_t SVAR_NAME = 3;

// Driver variables of the texture filter and mipmapping.
inline constexpr int32_t DRIVER_VARIABLE_FILTER = 5;
inline constexpr int32_t DRIVER_VARIABLE_MIPMAP = 6;

// Command codes of the syntax rows.
enum ConsoleCommand : int32_t {
    CMD_EXIT_OR_CLEAR, CMD_DEFINELIST, CMD_SHOW_INT, CMD_SHOW_FLOAT, CMD_SHOW_BOOL, CMD_SAY, CMD_SPEAK,
    CMD_NOTHING, CMD_ECHO, CMD_JOYLIST, CMD_VOICELIST, CMD_CLEAR_SOUND, CMD_CLEAR_LOOP, CMD_MOUSEINFO,
    CMD_SET_SOUNDBUFFERS, CMD_SHOW_SOUNDBUFFERS, CMD_CDOPEN, CMD_CDPLAY, CMD_CDCLOSE, CMD_CDSTOP,
    CMD_CDSTATUS, CMD_CDINFO, CMD_PLAY_TAUNT, CMD_PLAY_CHARACTER_TAUNT, CMD_DEFINE, CMD_DISPLAY_KEY,
    CMD_ASSIGN_JOYAXIS, CMD_UNASSIGN_JOYAXIS, CMD_ASSIGN_MOUSEAXIS, CMD_UNASSIGN_MOUSEAXIS,
    CMD_ASSIGN_JOYHAT, CMD_UNASSIGN_JOYHAT, CMD_DISPLAY_JOYHAT, CMD_SWAP_JOYACTION, CMD_SWAP_MOUSEACTION,
    CMD_ASSIGN_KEY, CMD_READ, CMD_JOYINFO, CMD_ASSIGN_JOYBUTTON, CMD_DISPLAY_JOYBUTTON,
    CMD_ACTIVATE_JOYSTICK, CMD_DEACTIVATE_JOYSTICK, CMD_ACTIVATE_MOUSE, CMD_ACTIVATE_MOUSEWHEEL,
    CMD_ASSIGN_MOUSEBUTTON, CMD_UNASSIGN_KEY, CMD_UNASSIGN_JOYBUTTON, CMD_UNASSIGN_MOUSEBUTTON,
    CMD_DISPLAY_MOUSEBUTTON, CMD_ASSIGN_VOICE, CMD_SET_FLOAT_DEFAULT, CMD_SET_INT, CMD_SET_FLOAT,
    CMD_SET_STRING, CMD_SHOW_STRING, CMD_PING, CMD_SET_BOOL, CMD_SET_USAGE, CMD_SET_ALONE,
    CMD_SET_UNKNOWN, CMD_HELP, CMD_HELP_UNKNOWN, CMD_SET_BOOL_TOO_MANY, CMD_SET_INT_TOO_MANY,
    CMD_SET_FLOAT_TOO_MANY, CMD_SET_INVALID, CMD_DEFINE_INVALID, CMD_RULES, CMD_SUICIDE,
    CMD_COUNT,
};
static_assert(CMD_COUNT <= CONSOLE_SYNTAX_END);

// A console report formatted with user text as arguments only; the line is cut at 1,535 bytes.
void ConsoleReportf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The definition of a joystick whose hat (counted from 1) exists, or null after reporting
// "INVALID JOYSTICK INDEX" or "INVALID HAT INDEX".
DeviceDefinition* HatDefinition(int32_t joystick, int32_t hat);
// The keyword of a kind a word names, or null.
const ConsoleKeyword* FindKeyword(int32_t kind, const char* word);
// The integer and number value of a word read as kind; false when it does not convert.
bool ConvertConsoleWord(const char* word, int32_t kind, int32_t* integer, float* number);
// SHOW: the value's message (status 0), refreshed first from its owner where one keeps it.
void ShowIntVariable(const char* name, int32_t id);
void ShowFloatVariable(const char* name, int32_t id);
void ShowBoolVariable(const char* name, int32_t id);
// A string variable's text, or null when it has none.
const char* StringVariableText(int32_t id);
