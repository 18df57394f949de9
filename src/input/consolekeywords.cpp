// consolekeywords.cpp -- the console's keyword table (commands, key names, game functions,
// variables, help topics) and its syntax table: the statement forms in the order they are tried.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "input/console_internal.h"
#include "input/input.h"

namespace {
// Rows that carry 0 here instead of L are skipped by NextKeywordOfKind when it is asked for listed
// rows only. The only such rows are the "666" bool variable and the end row.
constexpr uint8_t L = 1;   // listed by HELP
} // namespace

// Every scan (FindKeyword, KeywordName, NextKeywordOfKind) walks from the first row and stops at
// the KIND_END row, so that row must stay last, and the first matching row wins. Lookups always
// filter by kind, so a name may repeat across kinds without clashing: "CLEAR" is an EXIT-kind word
// (value 9999) and a CLEAR-kind word, "XAXIS" is both a joystick axis and a mouse axis, and "PING"
// is both a bool variable and a command. Within one kind, row order decides KeywordName: function
// value 25 names "TUSK", not the later "WEAPON1".
const ConsoleKeyword g_ConsoleKeywords[] = {
    {"SET", KIND_SET, L, 1},
    {"SHOW", KIND_SHOW, L, 0},
    {"EXIT", KIND_EXIT, L, 0},
    {"CLEAR", KIND_EXIT, L, 9999},
    {"ASSIGN", KIND_ASSIGN, L, 62},
    {"BIND", KIND_ASSIGN, L, 62},
    {"UNASSIGN", KIND_UNASSIGN, L, 63},
    {"UNBIND", KIND_UNASSIGN, L, 63},
    {"DEFINE", KIND_DEFINE, L, 0},
    // Key names: the value is the scan code.
    {"1-KEY", KIND_KEY, L, 2}, {"2-KEY", KIND_KEY, L, 3}, {"3-KEY", KIND_KEY, L, 4},
    {"4-KEY", KIND_KEY, L, 5}, {"5-KEY", KIND_KEY, L, 6}, {"6-KEY", KIND_KEY, L, 7},
    {"7-KEY", KIND_KEY, L, 8}, {"8-KEY", KIND_KEY, L, 9}, {"9-KEY", KIND_KEY, L, 10},
    {"0-KEY", KIND_KEY, L, 11}, {"A-KEY", KIND_KEY, L, 30}, {"ADD-KEY", KIND_KEY, L, 78},
    {"APOSTROPHE-KEY", KIND_KEY, L, 40}, {"AT-KEY", KIND_KEY, L, 145}, {"B-KEY", KIND_KEY, L, 48},
    {"BACK-KEY", KIND_KEY, L, 14}, {"BACKSLASH-KEY", KIND_KEY, L, 43}, {"C-KEY", KIND_KEY, L, 46},
    {"CAPITAL-KEY", KIND_KEY, L, 58}, {"COLON-KEY", KIND_KEY, L, 146}, {"COMMA-KEY", KIND_KEY, L, 51},
    {"D-KEY", KIND_KEY, L, 32}, {"DECIMAL-KEY", KIND_KEY, L, 83}, {"DELETE-KEY", KIND_KEY, L, 211},
    {"DIVIDE-KEY", KIND_KEY, L, 181}, {"DOWN-KEY", KIND_KEY, L, 208}, {"E-KEY", KIND_KEY, L, 18},
    {"END-KEY", KIND_KEY, L, 207}, {"ESCAPE-KEY", KIND_KEY, L, 1}, {"EQUALS-KEY", KIND_KEY, L, 13},
    {"F-KEY", KIND_KEY, L, 33}, {"G-KEY", KIND_KEY, L, 34}, {"H-KEY", KIND_KEY, L, 35},
    {"HOME-KEY", KIND_KEY, L, 199}, {"I-KEY", KIND_KEY, L, 23}, {"INSERT-KEY", KIND_KEY, L, 210},
    {"J-KEY", KIND_KEY, L, 36}, {"K-KEY", KIND_KEY, L, 37}, {"L-KEY", KIND_KEY, L, 38},
    {"LALT-KEY", KIND_KEY, L, 56}, {"LBRACKET-KEY", KIND_KEY, L, 26}, {"LCONTROL-KEY", KIND_KEY, L, 29},
    {"LEFT-KEY", KIND_KEY, L, 203}, {"LSHIFT-KEY", KIND_KEY, L, 42}, {"M-KEY", KIND_KEY, L, 50},
    {"MINUS-KEY", KIND_KEY, L, 12}, {"MULTIPLY-KEY", KIND_KEY, L, 55}, {"N-KEY", KIND_KEY, L, 49},
    {"NEXT-KEY", KIND_KEY, L, 209}, {"NUMLOCK-KEY", KIND_KEY, L, 69}, {"NUMPAD0-KEY", KIND_KEY, L, 82},
    {"NUMPAD1-KEY", KIND_KEY, L, 79}, {"NUMPAD2-KEY", KIND_KEY, L, 80}, {"NUMPAD3-KEY", KIND_KEY, L, 81},
    {"NUMPAD4-KEY", KIND_KEY, L, 75}, {"NUMPAD5-KEY", KIND_KEY, L, 76}, {"NUMPAD6-KEY", KIND_KEY, L, 77},
    {"NUMPAD7-KEY", KIND_KEY, L, 71}, {"NUMPAD8-KEY", KIND_KEY, L, 72}, {"NUMPAD9-KEY", KIND_KEY, L, 73},
    {"NUMPADCOMMA-KEY", KIND_KEY, L, 179}, {"NUMPADENTER-KEY", KIND_KEY, L, 156},
    {"NUMPADEQUALS-KEY", KIND_KEY, L, 141}, {"O-KEY", KIND_KEY, L, 24}, {"P-KEY", KIND_KEY, L, 25},
    {"PERIOD-KEY", KIND_KEY, L, 52}, {"PRIOR-KEY", KIND_KEY, L, 201}, {"Q-KEY", KIND_KEY, L, 16},
    {"R-KEY", KIND_KEY, L, 19}, {"RALT-KEY", KIND_KEY, L, 184}, {"RBRACKET-KEY", KIND_KEY, L, 27},
    {"RCONTROL-KEY", KIND_KEY, L, 157}, {"RETURN-KEY", KIND_KEY, L, 28}, {"RIGHT-KEY", KIND_KEY, L, 205},
    {"RSHIFT-KEY", KIND_KEY, L, 54}, {"S-KEY", KIND_KEY, L, 31}, {"SEMICOLON-KEY", KIND_KEY, L, 39},
    {"SCROLL-KEY", KIND_KEY, L, 70}, {"SLASH-KEY", KIND_KEY, L, 53}, {"SPACE-KEY", KIND_KEY, L, 57},
    {"SUBTRACT-KEY", KIND_KEY, L, 74}, {"T-KEY", KIND_KEY, L, 20}, {"TAB-KEY", KIND_KEY, L, 15},
    {"U-KEY", KIND_KEY, L, 22}, {"UP-KEY", KIND_KEY, L, 200}, {"V-KEY", KIND_KEY, L, 47},
    {"W-KEY", KIND_KEY, L, 17}, {"X-KEY", KIND_KEY, L, 45}, {"Y-KEY", KIND_KEY, L, 21},
    {"Z-KEY", KIND_KEY, L, 44},
    {"JOYBUTTON", KIND_JOYBUTTON, L, 0},
    {"HATUP", KIND_HATDIR, L, 0}, {"HATRIGHT", KIND_HATDIR, L, 1}, {"HATDOWN", KIND_HATDIR, L, 2},
    {"HATLEFT", KIND_HATDIR, L, 3},
    {"JOYLIST", KIND_JOYLIST, L, 0},
    {"MOUSEBUTTON", KIND_MOUSEBUTTON, L, 0},
    // Game functions, then the weapons' second names.
    {"ALTAMMO", KIND_FUNCTION, L, 0}, {"CROUCH", KIND_FUNCTION, L, 1}, {"SNIPER", KIND_FUNCTION, L, 2},
    {"ALTWEAPON", KIND_FUNCTION, L, 3}, {"MAP", KIND_FUNCTION, L, 4}, {"JUMP", KIND_FUNCTION, L, 5},
    {"FIRE", KIND_FUNCTION, L, 6}, {"START", KIND_FUNCTION, L, 7}, {"WEAPONU", KIND_FUNCTION, L, 8},
    {"WEAPOND", KIND_FUNCTION, L, 9}, {"FORWARD", KIND_FUNCTION, L, 10}, {"BACKWARD", KIND_FUNCTION, L, 11},
    {"STRAFER", KIND_FUNCTION, L, 12}, {"STRAFEL", KIND_FUNCTION, L, 13}, {"LOOKD", KIND_FUNCTION, L, 14},
    {"LOOKU", KIND_FUNCTION, L, 15}, {"TURNR", KIND_FUNCTION, L, 16}, {"TURNL", KIND_FUNCTION, L, 17},
    {"STRAFEMOD", KIND_FUNCTION, L, 18}, {"LOOKMOD", KIND_FUNCTION, L, 19},
    {"CENTERLOOK", KIND_FUNCTION, L, 20}, {"LOOKDC", KIND_FUNCTION, L, 21}, {"LOOKUC", KIND_FUNCTION, L, 22},
    {"TUSK", KIND_FUNCTION, L, 25}, {"LONGKNIFE", KIND_FUNCTION, L, 26}, {"BOW", KIND_FUNCTION, L, 27},
    {"VOLTBOW", KIND_FUNCTION, L, 28}, {"PISTOL", KIND_FUNCTION, L, 29}, {"MAG45", KIND_FUNCTION, L, 30},
    {"TRANQUILIZER", KIND_FUNCTION, L, 31}, {"SHOCKDART", KIND_FUNCTION, L, 32},
    {"SHOTGUN", KIND_FUNCTION, L, 33}, {"SHREDDER", KIND_FUNCTION, L, 34},
    {"PLASMARIFLE", KIND_FUNCTION, L, 35}, {"HEATWAVE", KIND_FUNCTION, L, 36},
    {"FLASHPOD", KIND_FUNCTION, L, 37}, {"SKULLDRILL", KIND_FUNCTION, L, 38},
    {"MINELAYER", KIND_FUNCTION, L, 39}, {"GRENADE", KIND_FUNCTION, L, 40},
    {"SCORPION", KIND_FUNCTION, L, 41}, {"HARPOON", KIND_FUNCTION, L, 42}, {"TORPEDO", KIND_FUNCTION, L, 43},
    {"FLAMETHROWER", KIND_FUNCTION, L, 45}, {"BLADEWHEEL", KIND_FUNCTION, L, 46},
    {"NUKE", KIND_FUNCTION, L, 47}, {"FLARE", KIND_FUNCTION, L, 48}, {"PLAYDEAD", KIND_FUNCTION, L, 49},
    {"MAPUP", KIND_FUNCTION, L, 50}, {"MAPDOWN", KIND_FUNCTION, L, 51}, {"MAPRIGHT", KIND_FUNCTION, L, 52},
    {"MAPLEFT", KIND_FUNCTION, L, 53}, {"MAPCENTER", KIND_FUNCTION, L, 54},
    {"ZOOMIN", KIND_FUNCTION, L, 57}, {"ZOOMOUT", KIND_FUNCTION, L, 58}, {"MESSAGE", KIND_FUNCTION, L, 59},
    {"WEAPON1", KIND_FUNCTION, L, 25}, {"WEAPON2", KIND_FUNCTION, L, 26}, {"WEAPON3", KIND_FUNCTION, L, 27},
    {"WEAPON4", KIND_FUNCTION, L, 28}, {"WEAPON5", KIND_FUNCTION, L, 29}, {"WEAPON6", KIND_FUNCTION, L, 30},
    {"WEAPON7", KIND_FUNCTION, L, 31}, {"WEAPON8", KIND_FUNCTION, L, 32}, {"WEAPON9", KIND_FUNCTION, L, 33},
    {"WEAPON10", KIND_FUNCTION, L, 34}, {"WEAPON11", KIND_FUNCTION, L, 35},
    {"WEAPON12", KIND_FUNCTION, L, 36}, {"WEAPON13", KIND_FUNCTION, L, 37},
    {"WEAPON14", KIND_FUNCTION, L, 38}, {"WEAPON15", KIND_FUNCTION, L, 39},
    {"WEAPON16", KIND_FUNCTION, L, 40}, {"WEAPON17", KIND_FUNCTION, L, 41},
    {"WEAPON18", KIND_FUNCTION, L, 45}, {"WEAPON19", KIND_FUNCTION, L, 46},
    {"WEAPON20", KIND_FUNCTION, L, 47}, {"WEAPON21", KIND_FUNCTION, L, 48},
    {"WEAPON22", KIND_FUNCTION, L, 42}, {"WEAPON23", KIND_FUNCTION, L, 43},
    {"TRUE", KIND_BOOLVALUE, L, 1}, {"FALSE", KIND_BOOLVALUE, L, 0}, {"1", KIND_BOOLVALUE, L, 1},
    {"0", KIND_BOOLVALUE, L, 0}, {"ON", KIND_BOOLVALUE, L, 1}, {"OFF", KIND_BOOLVALUE, L, 0},
    {"VOICEINDEX", KIND_INTVAR, L, IVAR_VOICEINDEX}, {"LEVEL", KIND_INTVAR, L, IVAR_LEVEL},
    {"VOICEVOLUME", KIND_INTVAR, L, IVAR_VOICEVOLUME}, {"MUSICVOLUME", KIND_INTVAR, L, IVAR_MUSICVOLUME},
    {"SFXVOLUME", KIND_INTVAR, L, IVAR_SFXVOLUME}, {"SPEECHVOLUME", KIND_INTVAR, L, IVAR_SPEECHVOLUME},
    {"MOUSEAVERAGE", KIND_INTVAR, L, IVAR_MOUSEAVERAGE}, {"TURNSPEED", KIND_INTVAR, L, IVAR_TURNSPEED},
    {"FILTER", KIND_INTVAR, L, IVAR_FILTER},
    {"SHOWSOUNDSTATS", KIND_BOOLVAR, L, BVAR_SHOWSOUNDSTATS}, {"KILLAMBIENT", KIND_BOOLVAR, L, BVAR_KILLAMBIENT},
    {"SHOWINPUTSTATS", KIND_BOOLVAR, L, BVAR_SHOWINPUTSTATS},
    {"USEPERSONALCD", KIND_BOOLVAR, L, BVAR_USEPERSONALCD},
    {"DISABLEVOICE", KIND_BOOLVAR, L, BVAR_DISABLEVOICE}, {"DISABLETAUNTS", KIND_BOOLVAR, L, BVAR_DISABLETAUNTS},
    {"DISABLEADON", KIND_BOOLVAR, L, BVAR_DISABLEADON}, {"3DSHADOWS", KIND_BOOLVAR, L, BVAR_3DSHADOWS},
    {"AUTOSWITCH", KIND_BOOLVAR, L, BVAR_AUTOSWITCH}, {"666", KIND_BOOLVAR, 0, BVAR_666},
    {"GAMESTEREO", KIND_BOOLVAR, L, BVAR_GAMESTEREO}, {"TMEMRESETS", KIND_BOOLVAR, L, BVAR_TMEMRESETS},
    {"FRAMERATE", KIND_BOOLVAR, L, BVAR_FRAMERATE}, {"F12SCREENGRAB", KIND_BOOLVAR, L, BVAR_F12SCREENGRAB},
    {"PING", KIND_BOOLVAR, L, BVAR_PING}, {"MIPMAP", KIND_BOOLVAR, L, BVAR_MIPMAP},
    {"AUTOHEADMOVE", KIND_BOOLVAR, L, BVAR_AUTOHEADMOVE},
    {"LOOKRADIANS", KIND_FLOATVAR, L, FVAR_LOOKRADIANS}, {"FOV", KIND_FLOATVAR, L, FVAR_FOV},
    {"CAMERAOFFSET", KIND_FLOATVAR, L, FVAR_CAMERAOFFSET}, {"MAXPAN", KIND_FLOATVAR, L, FVAR_MAXPAN},
    {"NAME", KIND_STRINGVAR, L, SVAR_NAME},
    {"CDOPEN", KIND_CDOPEN, L, 0}, {"CDPLAY", KIND_CDPLAY, L, 1}, {"CDCLOSE", KIND_CDCLOSE, L, 2},
    {"CDSTOP", KIND_CDSTOP, L, 4}, {"CDSTATUS", KIND_CDSTATUS, L, 5}, {"CDINFO", KIND_CDINFO, L, 7},
    {"SAY", KIND_SAY, L, 0}, {"VOICELIST", KIND_VOICELIST, L, 0},
    {"XAXIS", KIND_JOYAXISNAME, L, AXIS_X}, {"YAXIS", KIND_JOYAXISNAME, L, AXIS_Y},
    {"ZAXIS", KIND_JOYAXISNAME, L, AXIS_Z}, {"RXAXIS", KIND_JOYAXISNAME, L, AXIS_RX},
    {"RYAXIS", KIND_JOYAXISNAME, L, AXIS_RY}, {"RZAXIS", KIND_JOYAXISNAME, L, AXIS_RZ},
    {"S0AXIS", KIND_JOYAXISNAME, L, AXIS_S0}, {"S1AXIS", KIND_JOYAXISNAME, L, AXIS_S1},
    {"XAXIS", KIND_MOUSEAXISNAME, L, 1}, {"YAXIS", KIND_MOUSEAXISNAME, L, 2},
    {"JOYHAT", KIND_JOYHAT, L, 0}, {"JOYPOV", KIND_JOYHAT, L, 0},
    {"SWAP", KIND_SWAP, L, 0},
    {"MOVE", KIND_USE, L, USE_MOVE}, {"TURN", KIND_USE, L, USE_TURN}, {"STRAFE", KIND_USE, L, USE_STRAFE},
    {"LOOK", KIND_USE, L, USE_LOOK},
    {"DISPLAY", KIND_DISPLAY, L, 0},
    {"ACTIVATE", KIND_ACTIVATE, L, 1}, {"DEACTIVATE", KIND_DEACTIVATE, L, 0},
    {"MOUSE", KIND_MOUSE, L, 0}, {"JOYSTICK", KIND_JOYSTICK, L, 0}, {"JOYINFO", KIND_JOYINFO, L, 0},
    {"MOUSEINFO", KIND_MOUSEINFO, L, 0}, {"JOYAXIS", KIND_JOYAXIS, L, 0}, {"MOUSEAXIS", KIND_MOUSEAXIS, L, 0},
    {"JOYACTION", KIND_JOYACTION, L, 0}, {"MOUSEACTION", KIND_MOUSEACTION, L, 0},
    {"PLAY", KIND_PLAY, L, 1}, {"STOP", KIND_STOP, L, 0},
    {"SOUNDBUFFERS", KIND_SOUNDBUFFERS, L, 0}, {"TAUNT", KIND_TAUNT, L, 0},
    {"AVEL", KIND_CHARACTER, L, 1}, {"WARMONGER", KIND_CHARACTER, L, 8}, {"DUSKRIDER", KIND_CHARACTER, L, 5},
    {"EMBERKIN", KIND_CHARACTER, L, 6}, {"BONEGNAWER", KIND_CHARACTER, L, 3}, {"KORR", KIND_CHARACTER, L, 2},
    {"MOBU", KIND_CHARACTER, L, 7}, {"GORRMAK", KIND_CHARACTER, L, 4}, {"RAPTOR", KIND_CHARACTER, L, 10},
    {"VELSIN", KIND_CHARACTER, L, 9}, {"ULMAR", KIND_CHARACTER, L, 0},
    {"SPEAK", KIND_SPEAK, L, 0}, {"VOICE", KIND_VOICE, L, 0}, {"DEFINELIST", KIND_DEFINELIST, L, 0},
    {"RULES", KIND_RULES, L, 0}, {"MODS", KIND_MODS, L, 0}, {"LEVELS", KIND_LEVELS, L, 0},
    {"SUICIDE", KIND_SUICIDE, L, 0}, {"PING", KIND_PING, L, 0}, {"ECHO", KIND_ECHO, L, 0},
    {"SOUND", KIND_SOUND, L, 0}, {"LOOP", KIND_LOOP, L, 0}, {"CLEAR", KIND_CLEAR, L, 0},
    {"HELP", KIND_HELP, L, 0},
    {"VARIABLE", KIND_TOPIC, L, 0}, {"BUTTONACTION", KIND_TOPIC, L, 1}, {"HATDIR", KIND_TOPIC, L, 2},
    {"AXISACTION", KIND_TOPIC, L, 3}, {"CHARACTER", KIND_TOPIC, L, 4}, {"CD", KIND_TOPIC, L, 5},
    {"ASSIGN", KIND_TOPIC, L, 6}, {"UNASSIGN", KIND_TOPIC, L, 7}, {"ACTIVATE", KIND_TOPIC, L, 8},
    {"DEACTIVATE", KIND_TOPIC, L, 9}, {"VOICE", KIND_TOPIC, L, 10}, {"DEFINE", KIND_TOPIC, L, 11},
    {"JOYSTICK", KIND_TOPIC, L, 12}, {"MOUSE", KIND_TOPIC, L, 13}, {"KEYBOARD", KIND_TOPIC, L, 14},
    {"INTVAR", KIND_TOPIC, L, 15}, {"FLOATVAR", KIND_TOPIC, L, 16}, {"BOOLVAR", KIND_TOPIC, L, 17},
    {"STRINGVAR", KIND_TOPIC, L, 18}, {"MOUSEAXIS", KIND_TOPIC, L, 19}, {"JOYAXIS", KIND_TOPIC, L, 20},
    {"HATINDEX", KIND_TOPIC, L, 21}, {"JOYINDEX", KIND_TOPIC, L, 22}, {"VOICEINDEX", KIND_TOPIC, L, 23},
    {"SWAP", KIND_TOPIC, L, 24}, {"KEYNAME", KIND_TOPIC, L, 25}, {"SET", KIND_TOPIC, L, 26},
    {"BIND", KIND_TOPIC, L, 27}, {"UNBIND", KIND_TOPIC, L, 28}, {"SAY", KIND_TOPIC, L, 29},
    {"SPEAK", KIND_TOPIC, L, 30}, {"BOOLEAN", KIND_TOPIC, L, 31}, {"FLOAT", KIND_TOPIC, L, 32},
    {"STRING", KIND_TOPIC, L, 33}, {"INTEGER", KIND_TOPIC, L, 34}, {"MOUSEBUTTON", KIND_TOPIC, L, 35},
    {"JOYBUTTON", KIND_TOPIC, L, 36}, {"READ", KIND_TOPIC, L, 37}, {"DISPLAY", KIND_TOPIC, L, 38},
    {"DEFAULT", KIND_DEFAULT, L, 0}, {"MOUSEWHEEL", KIND_MOUSEWHEEL, L, 0}, {"READ", KIND_READ, L, 0},
    {"END_OF_TOKEN_IDENTIFIERS", KIND_END, 0, 0},
};

namespace {

// Word kinds of the statement forms.
constexpr int32_t W = KIND_WORD, I = KIND_INTEGER, N = KIND_NUMBER;
// Each array gives, place by place, the kind that the statement's word there must convert as under
// ConvertConsoleWord. Row turns the array's length into the row's word count. K_EXIT also takes
// "CLEAR" alone, because CLEAR is an EXIT-kind keyword too.
constexpr int32_t K_EXIT[] = {KIND_EXIT};
constexpr int32_t K_DEFINELIST[] = {KIND_DEFINELIST};
constexpr int32_t K_SHOW_INT[] = {KIND_SHOW, KIND_INTVAR};
constexpr int32_t K_SHOW_FLOAT[] = {KIND_SHOW, KIND_FLOATVAR};
constexpr int32_t K_SHOW_BOOL[] = {KIND_SHOW, KIND_BOOLVAR};
// Its row sets repeatLast, so SAY followed by one or more words matches, and every word after the
// first is read as free text.
constexpr int32_t K_SAY[] = {KIND_SAY, W};
// SPEAK needs a character keyword before the text; the free words after it may repeat.
constexpr int32_t K_SPEAK[] = {KIND_SPEAK, KIND_CHARACTER, W};
constexpr int32_t K_EXIT_WORDS[] = {KIND_EXIT, W};
constexpr int32_t K_ECHO[] = {KIND_ECHO, W};
constexpr int32_t K_JOYLIST[] = {KIND_JOYLIST};
constexpr int32_t K_VOICELIST[] = {KIND_VOICELIST};
// This is the CLEAR-kind "CLEAR", not the EXIT-kind one; these two rows sit before "CLEAR word
// ..." in the table, as noted there.
constexpr int32_t K_CLEAR_SOUND[] = {KIND_CLEAR, KIND_SOUND};
constexpr int32_t K_CLEAR_LOOP[] = {KIND_CLEAR, KIND_LOOP};
constexpr int32_t K_MOUSEINFO[] = {KIND_MOUSEINFO};
// The count only has to start with an integer: "SET SOUNDBUFFERS 8x" still matches, because the
// integer reading stops at the first non-digit and keeps 8.
constexpr int32_t K_SET_SOUNDBUFFERS[] = {KIND_SET, KIND_SOUNDBUFFERS, I};
constexpr int32_t K_SHOW_SOUNDBUFFERS[] = {KIND_SHOW, KIND_SOUNDBUFFERS};
// A hand-written row also uses this array with a word count of 1, looking only at its first kind,
// so CDOPEN with nothing after it matches too.
constexpr int32_t K_CDOPEN[] = {KIND_CDOPEN, W};
constexpr int32_t K_CDPLAY[] = {KIND_CDPLAY, I};
constexpr int32_t K_CDCLOSE[] = {KIND_CDCLOSE};
constexpr int32_t K_CDSTOP[] = {KIND_CDSTOP};
constexpr int32_t K_CDSTATUS[] = {KIND_CDSTATUS};
constexpr int32_t K_CDINFO[] = {KIND_CDINFO};
// PLAY TAUNT 3 fits this three-word form. PLAY TAUNT KORR 3 fits the four-word form below, where
// the character word converts to that keyword's value (KORR gives 2).
constexpr int32_t K_PLAY_TAUNT[] = {KIND_PLAY, KIND_TAUNT, I};
constexpr int32_t K_PLAY_CHARACTER_TAUNT[] = {KIND_PLAY, KIND_TAUNT, KIND_CHARACTER, I};
// Its row has no repeat, so exactly three words fit: DEFINE, an integer, then one free word.
// DEFINE alone or with other word counts reaches the DEFINE_INVALID rows near the end of the
// table.
constexpr int32_t K_DEFINE[] = {KIND_DEFINE, I, W};
constexpr int32_t K_DISPLAY_KEY[] = {KIND_DISPLAY, KIND_KEY};
constexpr int32_t K_ASSIGN_JOYAXIS[] = {KIND_ASSIGN, KIND_JOYAXIS, KIND_JOYAXISNAME, KIND_USE, I};
constexpr int32_t K_UNASSIGN_JOYAXIS[] = {KIND_UNASSIGN, KIND_JOYAXIS, KIND_JOYAXISNAME, I};
constexpr int32_t K_ASSIGN_MOUSEAXIS[] = {KIND_ASSIGN, KIND_MOUSEAXIS, KIND_MOUSEAXISNAME, KIND_USE};
constexpr int32_t K_UNASSIGN_MOUSEAXIS[] = {KIND_UNASSIGN, KIND_MOUSEAXIS, KIND_MOUSEAXISNAME};
// Six words in all, so Row records a word count of 6. The direction word must be HATUP, HATRIGHT,
// HATDOWN or HATLEFT (values 0 to 3).
constexpr int32_t K_ASSIGN_JOYHAT[] = {KIND_ASSIGN, KIND_JOYHAT, I, KIND_HATDIR, I, KIND_FUNCTION};
constexpr int32_t K_UNASSIGN_JOYHAT[] = {KIND_UNASSIGN, KIND_JOYHAT, I, KIND_HATDIR, I};
constexpr int32_t K_DISPLAY_JOYHAT[] = {KIND_DISPLAY, KIND_JOYHAT, I, I};
constexpr int32_t K_SWAP_JOYACTION[] = {KIND_SWAP, KIND_JOYACTION, KIND_USE, I};
constexpr int32_t K_SWAP_MOUSEACTION[] = {KIND_SWAP, KIND_MOUSEACTION, KIND_USE};
constexpr int32_t K_ASSIGN_KEY[] = {KIND_ASSIGN, KIND_KEY, KIND_FUNCTION};
constexpr int32_t K_READ[] = {KIND_READ, W};
// A hand-written row also uses this array with a word count of 1, so JOYINFO alone matches as
// well.
constexpr int32_t K_JOYINFO[] = {KIND_JOYINFO, I};
constexpr int32_t K_ASSIGN_JOYBUTTON[] = {KIND_ASSIGN, KIND_JOYBUTTON, I, I, KIND_FUNCTION};
constexpr int32_t K_DISPLAY_JOYBUTTON[] = {KIND_DISPLAY, KIND_JOYBUTTON, I, I};
// A hand-written row also uses this array with a word count of 2, so ACTIVATE JOYSTICK without an
// index also runs CMD_ACTIVATE_JOYSTICK.
constexpr int32_t K_ACTIVATE_JOYSTICK[] = {KIND_ACTIVATE, KIND_JOYSTICK, I};
constexpr int32_t K_DEACTIVATE_JOYSTICK[] = {KIND_DEACTIVATE, KIND_JOYSTICK};
constexpr int32_t K_ACTIVATE_MOUSE[] = {KIND_ACTIVATE, KIND_MOUSE};
// Its row runs CMD_ACTIVATE_MOUSE, the same code as ACTIVATE MOUSE. The two first words differ
// only in their keyword values: ACTIVATE is 1 and DEACTIVATE is 0.
constexpr int32_t K_DEACTIVATE_MOUSE[] = {KIND_DEACTIVATE, KIND_MOUSE};
constexpr int32_t K_ACTIVATE_MOUSEWHEEL[] = {KIND_ACTIVATE, KIND_MOUSEWHEEL};
// Like DEACTIVATE MOUSE, its row runs the ACTIVATE command code, CMD_ACTIVATE_MOUSEWHEEL.
constexpr int32_t K_DEACTIVATE_MOUSEWHEEL[] = {KIND_DEACTIVATE, KIND_MOUSEWHEEL};
constexpr int32_t K_ASSIGN_MOUSEBUTTON[] = {KIND_ASSIGN, KIND_MOUSEBUTTON, I, KIND_FUNCTION};
constexpr int32_t K_UNASSIGN_KEY[] = {KIND_UNASSIGN, KIND_KEY};
constexpr int32_t K_UNASSIGN_JOYBUTTON[] = {KIND_UNASSIGN, KIND_JOYBUTTON, I, I};
constexpr int32_t K_UNASSIGN_MOUSEBUTTON[] = {KIND_UNASSIGN, KIND_MOUSEBUTTON, I};
constexpr int32_t K_DISPLAY_MOUSEBUTTON[] = {KIND_DISPLAY, KIND_MOUSEBUTTON, I};
constexpr int32_t K_ASSIGN_VOICE[] = {KIND_ASSIGN, KIND_VOICE, KIND_CHARACTER, I};
// Its row comes before K_SET_FLOAT. DEFAULT would not convert as a number anyway, because strtof
// consumes none of it.
constexpr int32_t K_SET_FLOAT_DEFAULT[] = {KIND_SET, KIND_FLOATVAR, KIND_DEFAULT};
constexpr int32_t K_SET_INT[] = {KIND_SET, KIND_INTVAR, I};
// A word that reads as nan or inf, or that overflows the float range, fails the number conversion,
// so this row does not take it.
constexpr int32_t K_SET_FLOAT[] = {KIND_SET, KIND_FLOATVAR, N};
constexpr int32_t K_SET_STRING[] = {KIND_SET, KIND_STRINGVAR, W};
constexpr int32_t K_SHOW_STRING[] = {KIND_SHOW, KIND_STRINGVAR};
constexpr int32_t K_PING[] = {KIND_PING, W};
// "1", "0", "ON", "TRUE" and the rest are BOOLVALUE keywords, so SET with one of them matches
// here, before the integer form below.
constexpr int32_t K_SET_BOOL[] = {KIND_SET, KIND_BOOLVAR, KIND_BOOLVALUE};
// Worked case: "01" differs in length from the keyword "0", so it is not a BOOLVALUE word and
// reads here as the integer 1. "2" also lands here and reaches the setter.
constexpr int32_t K_SET_BOOL_NUMBER[] = {KIND_SET, KIND_BOOLVAR, I};
constexpr int32_t K_SET_INT_USAGE[] = {KIND_SET, KIND_INTVAR};
constexpr int32_t K_SET_BOOL_USAGE[] = {KIND_SET, KIND_BOOLVAR};
constexpr int32_t K_SET_FLOAT_USAGE[] = {KIND_SET, KIND_FLOATVAR};
constexpr int32_t K_SET[] = {KIND_SET};
constexpr int32_t K_SET_WORDS[] = {KIND_SET, W};
constexpr int32_t K_HELP[] = {KIND_HELP};
constexpr int32_t K_HELP_TOPIC[] = {KIND_HELP, KIND_TOPIC};
constexpr int32_t K_HELP_TOPIC_WORDS[] = {KIND_HELP, KIND_TOPIC, W};
constexpr int32_t K_HELP_WORDS[] = {KIND_HELP, W};
// Same kinds as K_SET_BOOL_NUMBER, but its row sets repeatLast, so it also takes four or more
// words, the extra ones read as integers. Exactly three words with a convertible integer are taken
// by the earlier row first.
constexpr int32_t K_SET_BOOL_TOO_MANY[] = {KIND_SET, KIND_BOOLVAR, I};
// Its row runs CMD_NOTHING for a statement whose first word names a bool variable and that has at
// least one more word of any text.
constexpr int32_t K_BOOLVAR_WORDS[] = {KIND_BOOLVAR, W};
// With repeatLast, SET plus an int variable plus two or more integers matches here. Exactly one
// integer is taken by K_SET_INT first.
constexpr int32_t K_SET_INT_TOO_MANY[] = {KIND_SET, KIND_INTVAR, I, I};
constexpr int32_t K_SET_FLOAT_TOO_MANY[] = {KIND_SET, KIND_FLOATVAR, N, N};
// Its row accepts any words after a float variable name and runs CMD_SET_INVALID. Every row
// earlier in the table gets the first try at the statement.
constexpr int32_t K_SET_FLOAT_WORDS[] = {KIND_SET, KIND_FLOATVAR, W};
constexpr int32_t K_SET_INT_WORDS[] = {KIND_SET, KIND_INTVAR, W};
// DEFINE alone runs CMD_DEFINE_INVALID; K_DEFINE_WORDS does the same for DEFINE followed by words
// that K_DEFINE did not take.
constexpr int32_t K_DEFINE_ALONE[] = {KIND_DEFINE};
constexpr int32_t K_DEFINE_WORDS[] = {KIND_DEFINE, W};
// The RULES, MODS and LEVELS rows all run CMD_RULES, and only for typed statements in multi-player
// mode.
constexpr int32_t K_RULES[] = {KIND_RULES};
constexpr int32_t K_MODS[] = {KIND_MODS};
constexpr int32_t K_LEVELS[] = {KIND_LEVELS};
constexpr int32_t K_SUICIDE[] = {KIND_SUICIDE};

// Row sources: TYPED rows take only typed statements, while ANY rows take statements from any
// source. MULTI and BOTH hold the same values as VARIABLE_MODE_MULTI and VARIABLE_MODE_BOTH.
constexpr int32_t TYPED = 0, ANY = 2;
constexpr int32_t MULTI = 1, BOTH = 2;

// Builds a row from an array reference, so the word count comes from the array's length and cannot
// disagree with its kinds; for example, K_ASSIGN_JOYHAT gives a count of 6. Rows that need a
// shorter count than their array are written by hand in the table.
template <size_t n>
constexpr ConsoleSyntax Row(const int32_t (&kinds)[n], int32_t repeat, int32_t source, int32_t mode,
                            ConsoleCommand code)
{
    return {static_cast<int32_t>(n), repeat, source, mode, code, kinds};
}

} // namespace

// CLEAR SOUND and CLEAR LOOP are tried before "CLEAR word ...": CLEAR is also an EXIT-kind word,
// and that row would otherwise take both and do nothing. A bool variable set to a number other
// than 0 or 1 reaches the setter, which reports the range.
const ConsoleSyntax g_ConsoleSyntax[] = {
    Row(K_EXIT, 0, TYPED, BOTH, CMD_EXIT_OR_CLEAR),
    Row(K_DEFINELIST, 0, TYPED, BOTH, CMD_DEFINELIST),
    Row(K_SHOW_INT, 0, TYPED, BOTH, CMD_SHOW_INT),
    Row(K_SHOW_FLOAT, 0, TYPED, BOTH, CMD_SHOW_FLOAT),
    Row(K_SHOW_BOOL, 0, TYPED, BOTH, CMD_SHOW_BOOL),
    Row(K_SAY, 1, TYPED, BOTH, CMD_SAY),
    Row(K_SPEAK, 1, TYPED, BOTH, CMD_SPEAK),
    Row(K_CLEAR_SOUND, 0, TYPED, BOTH, CMD_CLEAR_SOUND),
    Row(K_CLEAR_LOOP, 0, TYPED, BOTH, CMD_CLEAR_LOOP),
    Row(K_EXIT_WORDS, 1, TYPED, BOTH, CMD_NOTHING),
    Row(K_ECHO, 1, TYPED, BOTH, CMD_ECHO),
    Row(K_JOYLIST, 0, TYPED, BOTH, CMD_JOYLIST),
    Row(K_VOICELIST, 0, TYPED, BOTH, CMD_VOICELIST),
    Row(K_MOUSEINFO, 0, ANY, BOTH, CMD_MOUSEINFO),
    Row(K_SET_SOUNDBUFFERS, 0, ANY, BOTH, CMD_SET_SOUNDBUFFERS),
    Row(K_SHOW_SOUNDBUFFERS, 0, ANY, BOTH, CMD_SHOW_SOUNDBUFFERS),
    Row(K_CDOPEN, 0, TYPED, BOTH, CMD_CDOPEN),
    {1, 0, TYPED, BOTH, CMD_CDOPEN, K_CDOPEN},
    Row(K_CDPLAY, 0, TYPED, BOTH, CMD_CDPLAY),
    Row(K_CDCLOSE, 0, TYPED, BOTH, CMD_CDCLOSE),
    Row(K_CDSTOP, 0, TYPED, BOTH, CMD_CDSTOP),
    Row(K_CDSTATUS, 0, TYPED, BOTH, CMD_CDSTATUS),
    Row(K_CDINFO, 0, TYPED, BOTH, CMD_CDINFO),
    Row(K_PLAY_TAUNT, 0, TYPED, BOTH, CMD_PLAY_TAUNT),
    Row(K_PLAY_CHARACTER_TAUNT, 0, TYPED, BOTH, CMD_PLAY_CHARACTER_TAUNT),
    Row(K_DEFINE, 0, ANY, BOTH, CMD_DEFINE),
    Row(K_DISPLAY_KEY, 0, TYPED, BOTH, CMD_DISPLAY_KEY),
    Row(K_ASSIGN_JOYAXIS, 0, ANY, BOTH, CMD_ASSIGN_JOYAXIS),
    Row(K_UNASSIGN_JOYAXIS, 0, ANY, BOTH, CMD_UNASSIGN_JOYAXIS),
    Row(K_ASSIGN_MOUSEAXIS, 0, ANY, BOTH, CMD_ASSIGN_MOUSEAXIS),
    Row(K_UNASSIGN_MOUSEAXIS, 0, ANY, BOTH, CMD_UNASSIGN_MOUSEAXIS),
    Row(K_ASSIGN_JOYHAT, 0, ANY, BOTH, CMD_ASSIGN_JOYHAT),
    Row(K_UNASSIGN_JOYHAT, 0, ANY, BOTH, CMD_UNASSIGN_JOYHAT),
    Row(K_DISPLAY_JOYHAT, 0, ANY, BOTH, CMD_DISPLAY_JOYHAT),
    Row(K_SWAP_JOYACTION, 0, ANY, BOTH, CMD_SWAP_JOYACTION),
    Row(K_SWAP_MOUSEACTION, 0, ANY, BOTH, CMD_SWAP_MOUSEACTION),
    Row(K_ASSIGN_KEY, 0, ANY, BOTH, CMD_ASSIGN_KEY),
    Row(K_READ, 0, TYPED, BOTH, CMD_READ),
    Row(K_JOYINFO, 0, ANY, BOTH, CMD_JOYINFO),
    {1, 0, ANY, BOTH, CMD_JOYINFO, K_JOYINFO},
    Row(K_ASSIGN_JOYBUTTON, 0, ANY, BOTH, CMD_ASSIGN_JOYBUTTON),
    Row(K_DISPLAY_JOYBUTTON, 0, ANY, BOTH, CMD_DISPLAY_JOYBUTTON),
    Row(K_ACTIVATE_JOYSTICK, 0, ANY, BOTH, CMD_ACTIVATE_JOYSTICK),
    {2, 0, ANY, BOTH, CMD_ACTIVATE_JOYSTICK, K_ACTIVATE_JOYSTICK},
    Row(K_DEACTIVATE_JOYSTICK, 0, ANY, BOTH, CMD_DEACTIVATE_JOYSTICK),
    Row(K_ACTIVATE_MOUSE, 0, ANY, BOTH, CMD_ACTIVATE_MOUSE),
    Row(K_DEACTIVATE_MOUSE, 0, ANY, BOTH, CMD_ACTIVATE_MOUSE),
    Row(K_ACTIVATE_MOUSEWHEEL, 0, ANY, BOTH, CMD_ACTIVATE_MOUSEWHEEL),
    Row(K_DEACTIVATE_MOUSEWHEEL, 0, ANY, BOTH, CMD_ACTIVATE_MOUSEWHEEL),
    Row(K_ASSIGN_MOUSEBUTTON, 0, ANY, BOTH, CMD_ASSIGN_MOUSEBUTTON),
    Row(K_UNASSIGN_KEY, 0, ANY, BOTH, CMD_UNASSIGN_KEY),
    Row(K_UNASSIGN_JOYBUTTON, 0, ANY, BOTH, CMD_UNASSIGN_JOYBUTTON),
    Row(K_UNASSIGN_MOUSEBUTTON, 0, ANY, BOTH, CMD_UNASSIGN_MOUSEBUTTON),
    Row(K_DISPLAY_MOUSEBUTTON, 0, ANY, BOTH, CMD_DISPLAY_MOUSEBUTTON),
    Row(K_ASSIGN_VOICE, 0, ANY, BOTH, CMD_ASSIGN_VOICE),
    Row(K_SET_FLOAT_DEFAULT, 0, ANY, BOTH, CMD_SET_FLOAT_DEFAULT),
    Row(K_SET_INT, 0, ANY, BOTH, CMD_SET_INT),
    Row(K_SET_FLOAT, 0, ANY, BOTH, CMD_SET_FLOAT),
    Row(K_SET_STRING, 1, ANY, BOTH, CMD_SET_STRING),
    Row(K_SHOW_STRING, 0, TYPED, BOTH, CMD_SHOW_STRING),
    Row(K_PING, 0, TYPED, MULTI, CMD_PING),
    Row(K_SET_BOOL, 0, ANY, BOTH, CMD_SET_BOOL),
    Row(K_SET_BOOL_NUMBER, 0, ANY, BOTH, CMD_SET_BOOL),
    Row(K_SET_INT_USAGE, 0, TYPED, BOTH, CMD_SET_USAGE),
    Row(K_SET_BOOL_USAGE, 0, TYPED, BOTH, CMD_SET_USAGE),
    Row(K_SET_FLOAT_USAGE, 0, TYPED, BOTH, CMD_SET_USAGE),
    Row(K_SET, 0, TYPED, BOTH, CMD_SET_ALONE),
    Row(K_SET_WORDS, 1, TYPED, BOTH, CMD_SET_UNKNOWN),
    Row(K_HELP, 0, TYPED, BOTH, CMD_HELP),
    Row(K_HELP_TOPIC, 0, TYPED, BOTH, CMD_HELP),
    Row(K_HELP_TOPIC_WORDS, 1, TYPED, BOTH, CMD_HELP),
    Row(K_HELP_WORDS, 1, TYPED, BOTH, CMD_HELP_UNKNOWN),
    Row(K_SET_BOOL_TOO_MANY, 1, ANY, BOTH, CMD_SET_BOOL_TOO_MANY),
    Row(K_BOOLVAR_WORDS, 1, ANY, BOTH, CMD_NOTHING),
    Row(K_SET_INT_TOO_MANY, 1, ANY, BOTH, CMD_SET_INT_TOO_MANY),
    Row(K_SET_FLOAT_TOO_MANY, 1, ANY, BOTH, CMD_SET_FLOAT_TOO_MANY),
    Row(K_SET_FLOAT_WORDS, 1, ANY, BOTH, CMD_SET_INVALID),
    Row(K_SET_INT_WORDS, 1, ANY, BOTH, CMD_SET_INVALID),
    Row(K_DEFINE_ALONE, 0, ANY, BOTH, CMD_DEFINE_INVALID),
    Row(K_DEFINE_WORDS, 1, ANY, BOTH, CMD_DEFINE_INVALID),
    Row(K_RULES, 0, TYPED, MULTI, CMD_RULES),
    Row(K_MODS, 0, TYPED, MULTI, CMD_RULES),
    Row(K_LEVELS, 0, TYPED, MULTI, CMD_RULES),
    Row(K_SUICIDE, 0, TYPED, MULTI, CMD_SUICIDE),
    {0, 0, 0, 0, CONSOLE_SYNTAX_END, nullptr},
};

// Case is folded with toupper on each byte cast to unsigned char, because passing a negative char
// to toupper is undefined. The loop stops at the first terminator of either string, and equality
// then needs both strings to end together: "SET" against "SETX" gives 0, while "set" against "SET"
// gives 1. A null on either side gives 0.
int32_t KeywordEquals(const char* word, const char* name)
{
    if (word == nullptr || name == nullptr) {
        return 0;
    }
    size_t i = 0;
    for (; word[i] != '\0' && name[i] != '\0'; ++i) {
        if (std::toupper(static_cast<unsigned char>(word[i])) != std::toupper(static_cast<unsigned char>(name[i]))) {
            return 0;
        }
    }
    return word[i] == '\0' && name[i] == '\0' ? 1 : 0;
}

// Returns the first row of that kind whose name matches ignoring case. A null word matches
// nothing, because KeywordEquals refuses it.
const ConsoleKeyword* FindKeyword(int32_t kind, const char* word)
{
    for (const ConsoleKeyword* k = g_ConsoleKeywords; k->kind != KIND_END; ++k) {
        if (k->kind == kind && KeywordEquals(word, k->name) != 0) {
            return k;
        }
    }
    return nullptr;
}

// Compares values only, so when rows share a value the earlier row wins: kind BOOLVALUE with value
// 1 gives "TRUE", not "1" or "ON". Returns null when no row of that kind holds the value.
const char* KeywordName(int32_t kind, int32_t value)
{
    for (const ConsoleKeyword* k = g_ConsoleKeywords; k->kind != KIND_END; ++k) {
        if (k->kind == kind && k->value == value) {
            return k->name;
        }
    }
    return nullptr;
}

const ConsoleKeyword* NextKeywordOfKind(int32_t kind, int32_t* cursor, int32_t listedOnly)
{
    // A null or negative cursor gives null, and a negative cursor is left as it is.
    if (cursor == nullptr || *cursor < 0) {
        return nullptr;
    }
    // On a hit, the cursor moves one past the row found, so calling again with the same cursor
    // resumes the walk: start at 0 and call until null to visit every row of a kind in table
    // order. At the end, the cursor is parked on the end row's index, so any further call starts
    // on that row and returns null at once.
    for (int32_t i = *cursor; g_ConsoleKeywords[i].kind != KIND_END; ++i) {
        const ConsoleKeyword& k = g_ConsoleKeywords[i];
        // With listedOnly nonzero, rows whose listed byte is 0 are passed over; among the bool
        // variables this drops only "666".
        if (k.kind == kind && (listedOnly == 0 || k.listed != 0)) {
            *cursor = i + 1;
            return &k;
        }
    }
    *cursor = static_cast<int32_t>(std::size(g_ConsoleKeywords)) - 1;
    return nullptr;
}

namespace {

// "nan" and "inf" read as numbers would pass every range test: a reading that used an n or an i
// (no decimal or hexadecimal number holds one) is refused.
bool ReadNotFinite(const char* begin, const char* end)
{
    // Only the characters strtof consumed are scanned, so "1.5 in" passes, because the reading
    // stops at the blank. Decimal exponents use e, and hexadecimal floats use digits, a to f, x
    // and p, so no finite form strtof accepts contains N or I.
    for (const char* p = begin; p < end; ++p) {
        const int c = std::toupper(static_cast<unsigned char>(*p));
        if (c == 'N' || c == 'I') {
            return true;
        }
    }
    return false;
}

} // namespace

// integer and number must be non-null. On success both are set; on failure neither is touched.
// KIND_WORD accepts any text and sets both outputs to 0.
bool ConvertConsoleWord(const char* word, int32_t kind, int32_t* integer, float* number)
{
    if (kind == KIND_WORD) {
        *integer = 0;
        *number = 0.0f;
        return true;
    }
    if (kind == KIND_INTEGER) {
        // The C library's "%d": leading blanks, a sign and the digits; whatever follows is left.
        char* end = nullptr;
        errno = 0;
        // Worked cases: "12abc" gives 12, "3.7" gives 3 and "-0042" gives -42. "abc" or an empty
        // word consumes nothing and fails the end == word test.
        const long long v = std::strtoll(word, &end, 10);
        if (end == word) {
            return false;
        }
        // strtoll saturates at the long long range, and this clamps again to int32: "5000000000"
        // gives 2147483647. The float copy can round: 16777217 becomes 16777216.0f.
        const long long clamped = v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v);
        *integer = static_cast<int32_t>(clamped);
        *number = static_cast<float>(clamped);
        return true;
    }
    if (kind == KIND_NUMBER) {
        char* end = nullptr;
        // As in the integer case, trailing text is ignored: "1.5x" gives 1.5.
        const float v = std::strtof(word, &end);
        // The isfinite test catches overflow, which strtof returns as infinity: "1e39" is beyond
        // the float range and fails, while "1e30" passes.
        if (end == word || ReadNotFinite(word, end) || !std::isfinite(v)) {
            return false;
        }
        *number = v;
        // The integer is the number truncated toward zero, then clamped: "-2.9" gives -2 and "3e9"
        // gives INT32_MAX. The literal 2147483647.0f rounds to 2147483648.0f, so the upper clamp
        // catches every value the cast could not hold.
        const float t = std::trunc(v);
        *integer = t <= -2147483648.0f ? INT32_MIN : (t >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(t));
        return true;
    }
    // Any other kind is a keyword lookup, and both outputs take the row's value: BOOLVALUE "ON"
    // gives 1 and 1.0, and FUNCTION "WEAPON1" gives 25. A word with no row of that kind, or a null
    // word, fails.
    const ConsoleKeyword* k = FindKeyword(kind, word);
    if (k == nullptr) {
        return false;
    }
    *integer = k->value;
    *number = static_cast<float>(k->value);
    return true;
}
