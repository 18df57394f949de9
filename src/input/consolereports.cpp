// consolereports.cpp -- the console's information commands: joystick, hat, mouse, voice and CD
// reports, keyword lists in columns and the HELP texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "input/console.h"
#include "input/console_internal.h"
#include "input/input.h"

namespace {

// Every line PrintColumns sends to the console is padded with blanks or cut to exactly this many
// characters, so a help text or a formatted Named line longer than 65 characters loses its end.
constexpr size_t COLUMNS_WIDTH = 65;
// Width a keyword name is padded up to in ListKeywordsOfKind; a longer name is kept whole, which
// pushes every later name on that line further right and nearer the 65-character cut.
constexpr size_t COLUMN_NAME_WIDTH = 17;
// After this many names ListKeywordsOfKind prints the line and starts a new one.
constexpr int32_t NAMES_PER_LINE = 4;


// Indexed by bit position in an axis mask; each word carries its own leading blank so the joined
// result reads as a space-separated list after a label such as "VALID AXES:".
constexpr const char* AXIS_WORDS[8] = {" X", " Y", " Z", " RX", " RY", " RZ", " S0", " S1"};

// Builds the words of the set bits from bit 0 upward and ignores bits above 7; for example mask
// 0x05 gives " X Z" and mask 0 gives an empty string.
std::string AxisWords(uint32_t mask)
{
    std::string text;
    for (int32_t a = 0; a < 8; ++a) {
        if ((mask & (1u << a)) != 0) {
            text += AXIS_WORDS[a];
        }
    }
    return text;
}

// Lines of a help topic: a text, a text with a keyword of kind/value filled in, or a list.
enum class Line : uint8_t { Text, Named, List, End };
// Which fields are read depends on what: Text prints text; Named uses text as a format whose one
// %s is filled with the keyword name of kind and value; List prints every keyword of kind; End
// stops the walk in ConsoleHelp.
struct HelpLine {
    Line what;
    const char* text;
    int32_t kind;
    int32_t value;
};

constexpr HelpLine T(const char* text) { return {Line::Text, text, 0, 0}; }
constexpr HelpLine Named(const char* text, int32_t kind, int32_t value) { return {Line::Named, text, kind, value}; }
// A List line has no text; ConsoleHelp hands its kind to ListKeywordsOfKind.
constexpr HelpLine List(int32_t kind) { return {Line::List, nullptr, kind, 0}; }
// Every topic array must end with this, since ConsoleHelp walks a topic until it meets End and has
// no length to stop at.
constexpr HelpLine HELP_END = {Line::End, nullptr, 0, 0};

// Usage lines shared by several topics below, so the same syntax text appears wherever a command
// is described.
constexpr const char* ASSIGN_KEY = "ASSIGN (KEYNAME) (BUTTONACTION)";
constexpr const char* ASSIGN_JOYBUTTON = "ASSIGN JOYBUTTON (JOYBUTTON#) (JOYINDEX#) (BUTTONACTION)";
constexpr const char* ASSIGN_MOUSEBUTTON = "ASSIGN MOUSEBUTTON (MOUSEBUTTON#) (BUTTONACTION)";
constexpr const char* ASSIGN_JOYAXIS = "ASSIGN JOYAXIS (JOYAXIS) (AXISACTION) (JOYINDEX#)";
constexpr const char* ASSIGN_MOUSEAXIS = "ASSIGN MOUSEAXIS (MOUSEAXIS) (AXISACTION)";
constexpr const char* ASSIGN_JOYHAT = "ASSIGN JOYHAT (HATINDEX#) (HATDIR) (JOYINDEX#) (BUTTONACTION)";
constexpr const char* ASSIGN_VOICE = "ASSIGN VOICE (CHARACTER) (VOICEINDEX#)";
constexpr const char* UNASSIGN_KEY = "UNASSIGN (KEYNAME)";
constexpr const char* UNASSIGN_JOYBUTTON = "UNASSIGN JOYBUTTON (JOYBUTTON#) (JOYINDEX#)";
constexpr const char* UNASSIGN_MOUSEBUTTON = "UNASSIGN MOUSEBUTTON (MOUSEBUTTON#)";
constexpr const char* UNASSIGN_JOYAXIS = "UNASSIGN JOYAXIS (JOYAXIS) (JOYINDEX#)";
constexpr const char* UNASSIGN_MOUSEAXIS = "UNASSIGN MOUSEAXIS (MOUSEAXIS)";
constexpr const char* UNASSIGN_JOYHAT = "UNASSIGN JOYHAT (HATINDEX#) (HATDIR) (JOYINDEX#)";
constexpr const char* BIND_ALIAS = "BIND, UNBIND MAY BE USED IN PLACE OF ASSIGN, UNASSIGN";
constexpr const char* DISPLAY_JOYBUTTON = "DISPLAY JOYBUTTON (BUTTON#) (JOYINDEX#)";
constexpr const char* DISPLAY_JOYHAT = "DISPLAY JOYHAT (HATINDEX#) (BUTTON#) (JOYINDEX#)";
constexpr const char* DISPLAY_MOUSEBUTTON = "DISPLAY MOUSEBUTTON (MOUSEBUTTON#)";
// These are format strings, not plain text: they are used only through Named lines, whose %s
// becomes the keyword name of the SAY or SPEAK kind.
constexpr const char* SAY_LINE = "%s (STRING): SPEAKS TTS STRING IN DEFAULT VOICE";
constexpr const char* SPEAK_LINE = "%s (CHARACTER) (STRING): SPEAKS TTS STRING IN CHARACTER'S VOICE";

// Each H_ array is the text of one HELP topic; ConsoleHelp picks it by its position in
// HELP_TOPICS, so adding a topic means adding its array there at the index of its topic value.
constexpr HelpLine H_VARIABLE[] = {T("BOOLEAN VARIABLES:"), List(KIND_BOOLVAR), T("INTEGER VARIABLES:"),
                                   List(KIND_INTVAR), T("FLOAT VARIABLES:"), List(KIND_FLOATVAR),
                                   T("STRING VARIABLES:"), List(KIND_STRINGVAR), HELP_END};
constexpr HelpLine H_BUTTONACTION[] = {T("BUTTON ACTIONS:"), List(KIND_FUNCTION), HELP_END};
constexpr HelpLine H_HATDIR[] = {T("JOYSTICK HAT DIRECTIONS:"), List(KIND_HATDIR), HELP_END};
constexpr HelpLine H_AXISACTION[] = {T("AXIS ACTIONS:"), List(KIND_USE), HELP_END};
constexpr HelpLine H_CHARACTER[] = {T("CHARACTER NAMES:"), List(KIND_CHARACTER), HELP_END};
// Each Named line prints the command keyword looked up by its kind and value, so the command word
// shown comes from the keyword table rather than from this text.
constexpr HelpLine H_CD[] = {
    T("CD COMMANDS:"),
    Named("%s (OPT. DRIVE LETTER) : OPENS CD PLAYER", KIND_CDOPEN, 0),
    Named("%s (TRACK#) : PLAYS CD STARTING AT TRACK#", KIND_CDPLAY, 1),
    Named("%s : CLOSES CD PLAYER", KIND_CDCLOSE, 2),
    Named("%s : STOPS CURRENTLY PLAYING TRACK", KIND_CDSTOP, 4),
    Named("%s : GET CURRENT STATUS OF CD PLAYER", KIND_CDSTATUS, 5),
    Named("%s : GETS INFO ON CURRENT CD", KIND_CDINFO, 7),
    HELP_END};
constexpr HelpLine H_ASSIGN[] = {T("ASSIGN: ASSIGNS AN ACTION OR FEATURE TO A DEVICE"), T(ASSIGN_KEY),
                                 T(ASSIGN_JOYBUTTON), T(ASSIGN_MOUSEBUTTON), T(ASSIGN_JOYAXIS), T(ASSIGN_MOUSEAXIS),
                                 T(ASSIGN_JOYHAT), T(ASSIGN_VOICE), T(BIND_ALIAS), HELP_END};
constexpr HelpLine H_UNASSIGN[] = {T("UNASSIGN: REMOVES ACTION OR FEATURE FROM A DEVICE"), T(UNASSIGN_KEY),
                                   T(UNASSIGN_JOYBUTTON), T(UNASSIGN_MOUSEBUTTON), T(UNASSIGN_JOYAXIS),
                                   T(UNASSIGN_MOUSEAXIS), T(UNASSIGN_JOYHAT), T(BIND_ALIAS), HELP_END};
constexpr HelpLine H_ACTIVATE[] = {T("ACTIVATE: ENABLES A DEVICE"), T("ACTIVATE JOYSTICK (JOYINDEX#)"),
                                   T("ACTIVATE MOUSEWHEEL"), T("ACTIVATE MOUSE"), HELP_END};
constexpr HelpLine H_DEACTIVATE[] = {T("DEACTIVATE: DISABLES A DEVICE"), T("DEACTIVATE JOYSTICK"),
                                     T("DEACTIVATE MOUSEWHEEL"), T("DEACTIVATE MOUSE"), HELP_END};
constexpr HelpLine H_VOICE[] = {
    T("GAME MUST BE RUN WITH SPEECH OPTION TO USE TTS SPEECH"),
    T("DEFAULT VOICEINDEX# CAN BE ASSIGNED WITH 'SET VOICEINDEX (VOICEINDEX#)'"), T(ASSIGN_VOICE),
    Named(SAY_LINE, KIND_SAY, 0), Named(SPEAK_LINE, KIND_SPEAK, 0), HELP_END};
constexpr HelpLine H_DEFINE[] = {T("DEFINE (INTEGER#) (STRING) : DEFINES EXPANSION STRING"),
                                 T("EXPANSION STRING CAN BE USED BY @(INTEGER#)"),
                                 T("SINGLE QUOTES IN STRING WILL TRANSLATE TO DOUBLE QUOTES"), HELP_END};
constexpr HelpLine H_JOYSTICK[] = {
    T("JOYSTICK COMMANDS"), T("JOYLIST : LISTS CURRENTLY CONNECTED JOYSTICKS AND THEIR INDEX #"),
    T("JOYINFO (JOYINDEX#) : DISPLAYS INFO ON SPECIFIED JOYSTICK"), T("TO SHOW FUNCTION ON SELECTED HAT/BUTTON:"),
    T(DISPLAY_JOYBUTTON), T(DISPLAY_JOYHAT), T("TO ASSIGN/UNASSIGN ACTION TO BUTTON, HAT, OR AXIS:"),
    T(ASSIGN_JOYBUTTON), T(ASSIGN_JOYAXIS), T(ASSIGN_JOYHAT), T(UNASSIGN_JOYBUTTON), T(UNASSIGN_JOYAXIS),
    T(UNASSIGN_JOYHAT), T("TO ENABLE/DISABLE JOYSTICK"), T("ACTIVATE JOYSTICK (JOYINDEX#)"),
    T("DEACTIVATE JOYSTICK"), T(BIND_ALIAS), HELP_END};
constexpr HelpLine H_MOUSE[] = {
    T("MOUSE COMMANDS"), T("MOUSEINFO : DISPLAYS INFO ON MOUSE"), T("TO SHOW FUNCTION ON SELECTED BUTTON:"),
    T(DISPLAY_MOUSEBUTTON), T("TO ASSIGN/UNASSIGN ACTION TO BUTTON, OR AXIS:"), T(ASSIGN_MOUSEBUTTON),
    T(ASSIGN_MOUSEAXIS), T(UNASSIGN_MOUSEBUTTON), T(UNASSIGN_MOUSEAXIS), T("TO ENABLE/DISABLE MOUSE WHEEL"),
    T("ACTIVATE MOUSEWHEEL"), T("DEACTIVATE MOUSEWHEEL"), T("TO ENABLE/DISABLE MOUSE"), T("ACTIVATE MOUSE"),
    T("DEACTIVATE MOUSE"), T(BIND_ALIAS), HELP_END};
constexpr HelpLine H_KEYBOARD[] = {T("KEYBOARD COMMANDS:"), T("TO SHOW FUNCTION ON SELECTED KEY"),
                                   T("DISPLAY (KEYNAME)"), T("DISPLAY (KEYNAME)"),
                                   T("TO ASSIGN/UNASSIGN ACTION TO KEY:"), T(ASSIGN_KEY), T(UNASSIGN_KEY),
                                   T(BIND_ALIAS), HELP_END};
constexpr HelpLine H_INTVAR[] = {T("INTEGER VARIABLES: MAY BE WHOLE NUMBERS ONLY"), List(KIND_INTVAR), HELP_END};
constexpr HelpLine H_FLOATVAR[] = {T("FLOAT VARIABLES: MAY BE ANY FLOATING POINT VALUE"), List(KIND_FLOATVAR), HELP_END};
constexpr HelpLine H_BOOLVAR[] = {T("BOOLEAN VARIABLES: MAY ONLY BE 1, 0, TRUE, FALSE, ON, OFF"), List(KIND_BOOLVAR),
                                  HELP_END};
constexpr HelpLine H_STRINGVAR[] = {T("STRING VARIABLES: MAY BE ANY GROUP OF CHARACTERS"), List(KIND_STRINGVAR),
                                    HELP_END};
constexpr HelpLine H_MOUSEAXIS[] = {T("MOUSE AXES:"), List(KIND_MOUSEAXISNAME), HELP_END};
constexpr HelpLine H_JOYAXIS[] = {T("JOYSTICK AXES:"), List(KIND_JOYAXISNAME), HELP_END};
constexpr HelpLine H_HATINDEX[] = {T("INDEX # OF HAT ON JOYSTICK (RANGE 1-4)"), HELP_END};
constexpr HelpLine H_JOYINDEX[] = {T("INDEX # OF JOYSTICK (RANGE 0- # OF JOYSTICKS -1 )"),
                                   Named("TYPE '%s' FOR LIST OF JOYSTICKS", KIND_JOYLIST, 0), HELP_END};
constexpr HelpLine H_VOICEINDEX[] = {T("INDEX # OF TTS VOICE"),
                                     Named("TYPE '%s' FOR LIST OF TTS VOICES", KIND_VOICELIST, 0), HELP_END};
constexpr HelpLine H_SWAP[] = {T("SWAP (MOUSEAXIS) (AXISACTION)"), T("SWAP (JOYAXIS) (AXISACTION) (JOYINDEX#)"),
                               T("SWAPS AXIS ACTION (EG. LEFT -> RIGHT, RIGHT -> LEFT)"), HELP_END};
constexpr HelpLine H_KEYNAME[] = {T("KEYBOARD KEY NAMES:"), List(KIND_KEY), HELP_END};
constexpr HelpLine H_SET[] = {T("SET (VARIABLE) (VALUE)"), T("TYPE 'HELP VARIABLE' FOR LIST OF VARIABLES"), HELP_END};
constexpr HelpLine H_BIND[] = {T("ALIAS FOR ASSIGN - SEE HELP ASSIGN"), HELP_END};
constexpr HelpLine H_UNBIND[] = {T("ALIAS FOR UNASSIGN - SEE HELP UNASSIGN"), HELP_END};
constexpr HelpLine H_SAY[] = {Named(SAY_LINE, KIND_SAY, 0), HELP_END};
constexpr HelpLine H_SPEAK[] = {Named(SPEAK_LINE, KIND_SPEAK, 0), HELP_END};
constexpr HelpLine H_BOOLEAN[] = {T("BOOLEAN : VALUE MAY BE ONE OF THE FOLLOWING ONLY:"),
                                  T("          0, 1, ON, OFF, TRUE, FALSE"),
                                  T("          TYPE 'HELP BOOLVAR' FOR BOOLEAN VARIABLE LIST"), HELP_END};
constexpr HelpLine H_FLOAT[] = {T("FLOAT : A FLOATING POINT VALUE"), T("        (EG. 1.004, -23.9, ETC.)"),
                                T("          TYPE 'HELP FLOATVAR' FOR FLOAT VARIABLE LIST"), HELP_END};
constexpr HelpLine H_STRING[] = {T("STRING : ANY COMBINATION OF CHARACTERS"),
                                 T("IF A SPACE CHARACTER IS USED, THEN STRING MUST BE QUOTED"),
                                 T("TYPE 'HELP STRINGVAR' FOR STRING VARIABLE LIST"), HELP_END};
constexpr HelpLine H_INTEGER[] = {T("INTEGER : ANY WHOLE NUMBER"), T("          (EG. 1, 3, -5, 99, ETC.)"),
                                  T("          TYPE 'HELP INTVAR' FOR INTEGER VARIABLE LIST"), HELP_END};
constexpr HelpLine H_MOUSEBUTTON[] = {T("MOUSEBUTTON : BUTTON FOR MOUSE (RANGE 1 - 4)"), HELP_END};
constexpr HelpLine H_JOYBUTTON[] = {T("JOYBUTTON : BUTTON FOR JOYSTICK (RANGE 1 - 32)"), HELP_END};
constexpr HelpLine H_READ[] = {T("READ (FILENAME)"), T("READS CONSOLE COMMANDS FROM FILE"), HELP_END};
constexpr HelpLine H_DISPLAY[] = {T("DISPLAY: SHOWS FUNCTION ON SELECTED HAT/BUTTON"), T("DISPLAY (KEYNAME)"),
                                  T(DISPLAY_JOYBUTTON), T(DISPLAY_JOYHAT), T(DISPLAY_MOUSEBUTTON), HELP_END};

// By topic value (kind 77).
constexpr const HelpLine* HELP_TOPICS[] = {
    H_VARIABLE, H_BUTTONACTION, H_HATDIR, H_AXISACTION, H_CHARACTER, H_CD, H_ASSIGN, H_UNASSIGN,
    H_ACTIVATE, H_DEACTIVATE, H_VOICE, H_DEFINE, H_JOYSTICK, H_MOUSE, H_KEYBOARD, H_INTVAR,
    H_FLOATVAR, H_BOOLVAR, H_STRINGVAR, H_MOUSEAXIS, H_JOYAXIS, H_HATINDEX, H_JOYINDEX, H_VOICEINDEX,
    H_SWAP, H_KEYNAME, H_SET, H_BIND, H_UNBIND, H_SAY, H_SPEAK, H_BOOLEAN,
    H_FLOAT, H_STRING, H_INTEGER, H_MOUSEBUTTON, H_JOYBUTTON, H_READ, H_DISPLAY,
};

// True when any of the LOCAL_PLAYERS players has this joystick index; ListJoysticks uses it to
// mark a stick as ACTIVE.
bool JoystickOwned(int32_t joystick)
{
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        if (PlayerJoystickIndex(p) == joystick) {
            return true;
        }
    }
    return false;
}

} // namespace

// Checks both indices and returns the whole joystick definition, not a per-hat part: callers index
// its hatFunction with hat - 1. The hat is 1-based and must not exceed the stick's reported hat
// count or 4, so on a stick reporting two hats, hat 3 reports INVALID HAT INDEX and yields
// nullptr. Each failure is reported to the console here, so callers only need to return on
// nullptr.
DeviceDefinition* HatDefinition(int32_t joystick, int32_t hat)
{
    DeviceDefinition* def = JoystickDefinition(joystick);
    if (def == nullptr) {
        ConsoleReport("INVALID JOYSTICK INDEX");
        return nullptr;
    }
    // A definition holds four hats.
    if (hat < 1 || hat > JoystickCaps(joystick).hats || hat > 4) {
        ConsoleReport("INVALID HAT INDEX");
        return nullptr;
    }
    return def;
}

void ListJoysticks()
{
    // Only an empty list gets a message of its own; otherwise there is one line per index, the
    // ACTIVE form quoting the names, and %.512s caps each name at 512 characters.
    if (JoystickCount() == 0) {
        ConsoleReportf("NO JOYSTICKS ATTACHED");
        return;
    }
    for (int32_t i = 0; i < JoystickCount(); ++i) {
        if (JoystickOwned(i)) {
            ConsoleReportf("%d (ACTIVE) '%.512s:%.512s'", i, JoystickInstanceName(i), JoystickProductName(i));
        } else {
            ConsoleReportf("%d %.512s:%.512s", i, JoystickInstanceName(i), JoystickProductName(i));
        }
    }
}

// Validates the index itself so it can tell an empty joystick list from a bad index, prints the
// counts and the axes present, then returns whatever PrintJoystickInfo returns: 1 when a
// definition exists, 0 otherwise.
int32_t PrintJoystickSummary(int32_t joystick)
{
    if (joystick < 0 || joystick >= JoystickCount()) {
        ConsoleReportf(JoystickCount() == 0 ? "NO JOYSTICKS CONNECTED" : "INVALID JOYSTICK INDEX");
        return 0;
    }
    const JoystickCapsView caps = JoystickCaps(joystick);
    const DeviceDefinition* def = JoystickDefinition(joystick);
    ConsoleReportf("%.512s:%.512s", JoystickInstanceName(joystick), JoystickProductName(joystick));
    ConsoleReportf("NUMBER BUTTONS = %d", caps.buttons);
    ConsoleReportf("NUMBER HATS = %d", caps.hats);
    ConsoleReportf("NUMBER AXES = %d", caps.axes);
    // Without a definition the mask is taken as 0, so the line prints with no axes after the
    // label.
    ConsoleReportf("VALID AXES:%s", AxisWords(def != nullptr ? def->presenceMask : 0).c_str());
    return PrintJoystickInfo(joystick);
}

// Returns 0 only when there is no definition, and 1 even when no use has an axis assigned.
int32_t PrintJoystickInfo(int32_t joystick)
{
    const DeviceDefinition* def = JoystickDefinition(joystick);
    if (def == nullptr) {
        ConsoleReportf("INVALID JOYSTICK INDEX");
        return 0;
    }
    if (def->relativeMask != 0) {
        ConsoleReportf("RELATIVE AXES:%s", AxisWords(def->relativeMask).c_str());
    }
    // The loop walks every id from USE_MOVE to USE_LOOK inclusive, so the uses reported are
    // exactly those numbered in that span.
    for (int32_t use = USE_MOVE; use <= USE_LOOK; ++use) {
        const uint8_t mask = def->useMask[use];
        if (mask == 0) {
            continue;
        }
        // The stored mask is looked up as a joystick axis keyword value; a mask without a name
        // prints INVALID AXIS VALUE, and a sign of -1 appends "(s)" to the use.
        const char* axis = KeywordName(KIND_JOYAXISNAME, mask);
        ConsoleReportf("%s = %s%s", axis != nullptr ? axis : "INVALID AXIS VALUE", KeywordName(KIND_USE, use),
               def->sign[use] == -1 ? "(s)" : "");
    }
    return 1;
}

void PrintHatAssignments(int32_t joystick, int32_t hat)
{
    // HatDefinition has already reported any bad index, so nothing more is printed on failure.
    const DeviceDefinition* def = HatDefinition(joystick, hat);
    if (def == nullptr) {
        return;
    }
    // Up, down, left, right; the functions are stored up, right, down, left.
    constexpr int32_t ORDER[4] = {0, 2, 3, 1};
    for (int32_t direction : ORDER) {
        const char* dirName = KeywordName(KIND_HATDIR, direction);
        // hat is 1-based here, hence hat - 1 to select one of the four stored hats.
        const int32_t f = def->hatFunction[hat - 1][direction];
        const char* name = KeywordName(KIND_FUNCTION, f);
        // FUNCTION_NONE prints UNDEFINED before the name is considered; a function value with no
        // keyword name prints as the number itself.
        if (f == FUNCTION_NONE) {
            ConsoleReportf("%s = UNDEFINED", dirName);
        } else if (name != nullptr) {
            ConsoleReportf("%s = %s", dirName, name);
        } else {
            ConsoleReportf("%s = %d", dirName, f);
        }
    }
}

// Reports from g_InputSettings: an X use of 0 shows the turn use and 1 the strafe use; a Y use of
// 0 shows the move use and 1 the look use, with "(s)" when mouseLookSign is -1; any other use
// value shows UNDEFINED. The DISABLED lines are added apart from the use lines, the axis names are
// keyword values 1 and 2 of the mouse axis kind, and the result is always 1.
int32_t PrintMouseInfo()
{
    const InputSettingsBlock& s = g_InputSettings;
    const char* xAxis = KeywordName(KIND_MOUSEAXISNAME, 1);
    const char* yAxis = KeywordName(KIND_MOUSEAXISNAME, 2);
    if (s.mouseXUse == 0 || s.mouseXUse == 1) {
        ConsoleReportf("%s = %s", xAxis, KeywordName(KIND_USE, s.mouseXUse == 0 ? USE_TURN : USE_STRAFE));
    } else {
        ConsoleReportf("%s = UNDEFINED", xAxis);
    }
    if (s.mouseXActive == 0) {
        ConsoleReportf("%s DISABLED", xAxis);
    }
    if (s.mouseYUse == 0) {
        ConsoleReportf("%s = %s", yAxis, KeywordName(KIND_USE, USE_MOVE));
    } else if (s.mouseYUse == 1) {
        ConsoleReportf("%s = %s%s", yAxis, KeywordName(KIND_USE, USE_LOOK), s.mouseLookSign == -1 ? "(s)" : "");
    } else {
        ConsoleReportf("%s = UNDEFINED", yAxis);
    }
    if (s.mouseYActive == 0) {
        ConsoleReportf("%s DISABLED", yAxis);
    }
    return 1;
}

// Prints one line per voice index: the current g_VoiceIndex gets a '*' after its number, and the
// characters whose voice is this index follow in parentheses. For example, if voice 2 is current
// and characters A and B use it, the line reads "2* : name (A, B )".
void ListVoices()
{
    if (VoiceCount() == 0) {
        ConsoleReportf("NO VOICES AVAILABLE");
        return;
    }
    for (int32_t v = 0; v < VoiceCount(); ++v) {
        const char* name = VoiceName(v);
        // 600 bytes hold the index, the marker and a name capped at 512 characters by %.512s.
        char head[600];
        std::snprintf(head, sizeof head, v == g_VoiceIndex ? "%d* : %.512s" : "%d : %.512s", v,
                      name != nullptr ? name : "");
        std::string line = head;
        bool any = false;
        for (int32_t c = 0; c < SPEECH_CHARACTERS; ++c) {
            if (CharacterVoice(c) != v) {
                continue;
            }
            // The first match opens the list with " (", later ones are separated by ", ", and the
            // list is closed only when at least one character matched.
            line += any ? ", " : " (";
            line += KeywordName(KIND_CHARACTER, c);
            any = true;
        }
        if (any) {
            line += " )";
        }
        ConsoleReport(line.c_str());
    }
}

// Stops after one message when the player is closed or the track count is negative. Tracks are
// numbered from 1, and a nonzero CdTrackLength result means the time was filled, so track 1 of 3
// min 5 s prints as "TRACK   1    3:05".
void PrintCdInfo()
{
    if (CdIsOpen() == 0) {
        ConsoleReportf("CD PLAYER IS CLOSED");
        return;
    }
    const int32_t tracks = CdTrackCount();
    if (tracks < 0) {
        ConsoleReportf("UNABLE TO GET CD INFO");
        return;
    }
    ConsoleReportf("%d TRACKS", tracks);
    for (int32_t t = 1; t <= tracks; ++t) {
        int32_t minutes = 0;
        int32_t seconds = 0;
        if (CdTrackLength(t, &minutes, &seconds) != 0) {
            ConsoleReportf("TRACK %3d   %2d:%02d", t, minutes, seconds);
        } else {
            ConsoleReportf("TRACK %3d   TIME INFO NOT AVAILABLE", t);
        }
    }
}

void PrintColumns(const char* text)
{
    // A null text prints as a blank line; resize pads with blanks or cuts to COLUMNS_WIDTH, so
    // every line printed through here has the same length.
    std::string line = text != nullptr ? text : "";
    line.resize(COLUMNS_WIDTH, ' ');
    ConsoleReport(line.c_str());
}

// Four names a line, each padded to 17 and followed by one blank; PrintColumns keeps 65 characters,
// so a line's fourth name loses its tail.
void ListKeywordsOfKind(int32_t kind)
{
    // cursor is handed to NextKeywordOfKind, which advances it between calls, and the loop ends
    // when it returns null; found counts the names so an empty kind can be told apart from a list
    // that ended exactly on a full line.
    int32_t cursor = 0;
    int32_t onLine = 0;
    int32_t found = 0;
    std::string line;
    while (const ConsoleKeyword* k = NextKeywordOfKind(kind, &cursor, 1)) {
        std::string name = k->name;
        // Pads a name to 17 characters and adds one blank, giving 18 per column; for example an
        // 8-letter name gets 9 blanks and then the separator.
        name.resize(std::max(name.size(), COLUMN_NAME_WIDTH), ' ');
        line += name;
        line += ' ';
        found += 1;
        if (++onLine == NAMES_PER_LINE) {
            PrintColumns(line.c_str());
            line.clear();
            onLine = 0;
        }
    }
    // Flushes a final line with fewer than four names.
    if (onLine > 0) {
        PrintColumns(line.c_str());
    }
    if (found == 0) {
        ConsoleReportf("NONE FOUND!");
    }
}

// With fewer than two words or no values it lists the topic keywords; otherwise values[1] is the
// topic value and indexes HELP_TOPICS. The words and offsets are not read. A topic value outside
// the table returns without printing.
void ConsoleHelp(const char* const* /*words*/, const int32_t* /*offsets*/, int32_t count, const int32_t* values)
{
    if (count < 2 || values == nullptr) {
        PrintColumns("HELP AVAILABLE FOR:");
        ListKeywordsOfKind(KIND_TOPIC);
        return;
    }
    const int32_t topic = values[1];
    if (topic < 0 || topic >= static_cast<int32_t>(std::size(HELP_TOPICS))) {
        return;
    }
    for (const HelpLine* l = HELP_TOPICS[topic]; l->what != Line::End; ++l) {
        switch (l->what) {
        case Line::Text: PrintColumns(l->text); break;
        case Line::List: ListKeywordsOfKind(l->kind); break;
        case Line::Named: {
            char line[256];
            const char* name = KeywordName(l->kind, l->value);
            // The 256-byte buffer bounds the formatted line, and PrintColumns then cuts it to 65;
            // a keyword with no name fills the %s with an empty string.
            std::snprintf(line, sizeof line, l->text, name != nullptr ? name : "");
            PrintColumns(line);
            break;
        }
        case Line::End: break;
        }
    }
}
