// console_test.cpp -- the console language: statements typed and from command files and what
// they report and change, macros, the variables with their messages, settings and side effects,
// and the reports and help texts.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/audio.h"
#include "base/settingsfile.h"
#include "datagen/console_files.h"
#include "datagen/launcher_files.h"
#include "drivers/record/record.h"
#include "input/console.h"
#include "input_fixture.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "platform/cdaudio/cdaudio.h"
#include "render/renderdriver.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with a reset console language and no stored reports. It is not hosting, and it
// has an empty temporary folder whose name carries the process id, so test processes running side
// by side get separate folders.
class Console : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        ConsoleLanguageReset();
        ConsoleReportsClear();
        g_NetHosting = 0;
        folder_ = fs::temp_directory_path() / ("console" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // TearDown puts back every global the statements below can change: field of view, max pan,
        // console level, filter, mipmapping, autoswitch, shadows, ping, voice volume and ambient
        // sounds. Without this, a later test would start from a changed value.
        ConsoleLanguageReset();
        g_FieldOfView = DEFAULT_FIELD_OF_VIEW;
        g_MaxPan = 600.0f;
        g_ConsoleLevel = -1;
        g_TextureFilter = 2;
        g_Mipmapping = 0;
        g_AutoSwitch = 1;
        g_ProjectedShadowsOn = 1;
        g_ShowPing = 0;
        g_VoiceVolume = 65535;
        g_CommandLine.ambientSoundsOff = 0;
        g_NetHosting = 0;
        // This undoes the settings file and the record driver that the variable tests bind.
        SetSettingsFile(nullptr);
        UnbindRenderDriver();
        fs::remove_all(folder_);
        InputTest::TearDown();
    }

    static std::vector<std::string> Reports()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < ConsoleReportCount(); ++i)
            out.push_back(ConsoleReportAt(i));
        return out;
    }
    // The reports are cleared first, so the result holds only this line's reports, in the order
    // given.
    static std::vector<std::string> Run(const std::string& line)
    {
        ConsoleReportsClear();
        ExecuteConsoleLine(line.c_str(), 1);
        return Reports();
    }
    // The bytes are written in binary, so the line endings the writer chose reach the file
    // unchanged.
    std::string Write(const char* name, const datagen::Bytes& bytes)
    {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // getline strips only the newline, so a report that ended in CR would keep it and fail the
    // comparison.
    static std::vector<std::string> LinesOf(const std::string& path)
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    fs::path folder_;
};

using Lines = std::vector<std::string>;

// ---- Typed statements ---------------------------------------------------------------------------

struct TypedCase {
    const char* line;
    Lines reports;
};

TEST_F(Console, TypedLinesReportWhatTheSyntaxTableSays)
{
    // Commas and runs of spaces split words, and echo rejoins them with single spaces. An unclosed
    // quote ends at the line's end. The # ends the line, so "echo three" never runs. A digit run
    // is read up to the first non-digit, so "5abc" sets 5.
    const TypedCase cases[] = {
        {"echo a,b    c", {"a b c"}},
        {"echo \"a b", {"a b"}},
        {"ECHO \"%s%n\"", {"%s%n"}},
        {"echo one; echo two # echo three", {"one", "two"}},
        {"define 1 'x y'", {"INVALID DEFINE: (0 - 255 VALID)"}},
        {"define 300 x", {"ONLY 0 - 255 ARE VALID INDICES"}},
        {"rules", {"COMMAND ONLY AVAILABLE IN MULTI PLAYER MODE"}},
        {"bind a-keys fire", {"unrecognized command: bind ..."}},
        {"set turnspeed 5abc", {"turnspeed = 5 (0 - 80 VALID)"}},
        {"set turnspeed 81", {"OUT OF RANGE: turnspeed (int) (0 - 80 VALID)"}},
        {"SET FOV 200", {"OUT OF RANGE: FOV (float) (45.000 - 90.000 VALID)"}},
        {"set fov nan", {"UNKNOWN VARIABLE 'fov'"}},   // typed, "SET word ..." comes first
        {"set fov default", {"fov = 47.500 (45.000 - 90.000 VALID)"}},
        {"set maxpan default", {"DEFAULT NOT AVAILABLE FOR maxpan"}},
        {"set level 5", {"ONLY SETTABLE IN MULTI-PLAYER MODE"}},
        {"set autoswitch on", {"autoswitch = 1 "}},
        {"set autoswitch 2", {"OUT OF RANGE: autoswitch (1, 0, TRUE, FALSE, ON, OFF VALID)"}},
        {"set ping 1", {"NOT SETTABLE IN THIS MODE"}},
        {"set turnspeed", {"SET turnspeed (VALUE) (0 - 80 VALID)"}},
        {"set", {"set (variable) (value)"}},
        {"set colour 3", {"UNKNOWN VARIABLE 'colour'"}},
        {"help xyz", {"HELP FOR xyz NOT AVAILABLE"}},
        {"clear", {"UNKNOWN COMMAND: CLEAR"}},
        {"show soundbuffers", {"SOUNDBUFFERS = 0"}},
        {"swap mouseaction turn", {"ONLY LOOK MAY BE SWAPPED FOR MOUSE"}},
        {"joyinfo", {"NO JOYSTICKS CONNECTED"}},
        {"joylist", {"NO JOYSTICKS ATTACHED"}},
        {"cdstatus", {"CD PLAYER IS CLOSED"}},
    };
    // The failing line is streamed into the message, so each case names itself.
    for (const TypedCase& c : cases) {
        EXPECT_EQ(Run(c.line), c.reports) << c.line;
    }
}

TEST_F(Console, StatementsChangeBindingsAndVariables)
{
    // The a-key and b-key bindings land in slots 30 and 48. The c-key binding comes after the #,
    // so slot 46 keeps its earlier 51.
    Run("bind a-key fire; bind b-key jump # bind c-key crouch");
    EXPECT_EQ(g_InputSettings.keyFunction[30], FUNCTION_FIRE);
    EXPECT_EQ(g_InputSettings.keyFunction[48], FUNCTION_JUMP);
    EXPECT_EQ(g_InputSettings.keyFunction[46], 51) << "after # nothing runs";
    Run("unbind a-key");
    EXPECT_EQ(g_InputSettings.keyFunction[30], FUNCTION_NONE);

    // 81 is rejected as out of range, so turnSpeed keeps 60.
    Run("set turnspeed 81");
    EXPECT_EQ(g_InputSettings.turnSpeed, 60);
    Run("set fov 60");
    EXPECT_EQ(g_FieldOfView, 60.0f);
    Run("set fov default");
    EXPECT_EQ(g_FieldOfView, 47.5f);
    // A value of nan is refused, and the field of view keeps its default of 47.5.
    Run("set fov nan");
    EXPECT_EQ(g_FieldOfView, 47.5f);
    Run("set killambient 1");
    EXPECT_EQ(g_CommandLine.ambientSoundsOff, 1);
    Run("set autoswitch off");
    EXPECT_EQ(g_AutoSwitch, 0);
    Run("set autoswitch 2");
    EXPECT_EQ(g_AutoSwitch, 0);
    Run("set name \"Korr the Great\"");
    EXPECT_STREQ(g_CommandLine.playerName, "Korr the Great");
    // The name is cut to the buffer: 16 characters and then the terminator.
    Run("set name a-name-that-is-far-too-long");
    EXPECT_STREQ(g_CommandLine.playerName, "a-name-that-is-f") << "16 characters and the terminator";
    // TearDown does not reset the player name, so it is cleared here.
    std::memset(g_CommandLine.playerName, 0, sizeof g_CommandLine.playerName);

    g_InputSettings.keyFunction[16] = FUNCTION_CONSOLE;
    // Slot 16 is q-key. FUNCTION_CONSOLE has no keyword, so display shows its number, 60.
    EXPECT_EQ(Run("display q-key"), Lines{"q-key = 60"}) << "a function without keyword prints as its number";
    EXPECT_EQ(Run("display scroll-key"), Lines{"scroll-key = UNASSIGNED"});
    // Display prints the function's keyword, BOW, rather than the word weapon3 typed in the bind.
    Run("bind scroll-key weapon3");
    EXPECT_EQ(Run("display scroll-key"), Lines{"scroll-key = BOW"});
}

TEST_F(Console, OnlyTheHostSetsTheLevelOfANetworkGame)
{
    // With a session open but this side not hosting, set level is refused and g_ConsoleLevel keeps
    // -1. Once hosting, the uppercase form is accepted as well.
    g_NetSessionOpen = 1;
    EXPECT_EQ(Run("set level 3"), Lines{"set level command only available to game host."});
    EXPECT_EQ(g_ConsoleLevel, -1);
    g_NetHosting = 1;
    EXPECT_EQ(Run("SET LEVEL 3"), Lines{"LEVEL = 3 (1 - 255 VALID)"});
    EXPECT_EQ(g_ConsoleLevel, 3);
    // The log is reset before the multiplayer statements, so only their printed lines are
    // searched. A one-entry level list gives the line " 1: Level 0".
    MessageLogReset(112, 60.0f);
    g_NetGame.levelCount = 1;
    g_NetGame.levels[0] = 0;
    // Five statements are chained with semicolons and each one runs. The level count is put back
    // afterwards.
    Run("rules; mods; levels; suicide; ping 10.0.0.1");
    g_NetGame.levelCount = 0;
    std::vector<std::string> printed;
    for (int32_t i = 0; i < MessageLogCount(); ++i) {
        printed.emplace_back(MessageLogLine(i));
    }
    const auto printedLine = [&](const std::string& text) {
        return std::find(printed.begin(), printed.end(), text) != printed.end();
    };
    EXPECT_TRUE(printedLine("Point limit: None"));
    EXPECT_TRUE(printedLine("        Speed   Regen   Damage   Health   Max"));
    EXPECT_TRUE(printedLine(" 1: Level 0"));
    EXPECT_TRUE(printedLine("Not now."));   // no local player to die
    EXPECT_STREQ(ConsolePingTarget(), "10.0.0.1");
}

TEST_F(Console, ReportsReachTheMessageLogOnlyWhileTheConsoleIsOpen)
{
    // Reports go to the message log only while g_ConsoleIsOpen is set, and exit clears it.
    MessageLogReset(0, 0.0f);
    Run("echo hidden");
    EXPECT_EQ(MessageLogCount(), 0);
    g_ConsoleIsOpen = 1;
    Run("echo shown");
    ASSERT_EQ(MessageLogCount(), 1);
    EXPECT_STREQ(MessageLogLine(0), "shown");
    Run("exit");
    EXPECT_EQ(g_ConsoleIsOpen, 0);
}

// ---- Macros ------------------------------------------------------------------------------------

TEST_F(Console, MacrosExpandAndEndOnALoop)
{
    // Single quotes inside the double-quoted body are stored as double quotes.
    Run("DEFINE 1 \"say 'hi'\"");
    ASSERT_NE(g_ConsoleMacros[1], nullptr);
    EXPECT_STREQ(g_ConsoleMacros[1], "say \"hi\"");

    std::string out;
    // ExpandConsoleMacros returns 1 when it expanded something and 0 otherwise. A twenty-digit
    // index that names no macro still counts as expanded and leaves an empty line.
    EXPECT_EQ(ExpandConsoleMacros("@7x", &out), 1);
    EXPECT_EQ(out, "x") << "an undefined macro and its digits go";
    EXPECT_EQ(ExpandConsoleMacros("a @1@b", &out), 1);
    EXPECT_EQ(out, "a say \"hi\"b") << "one @ after the digits is skipped";
    EXPECT_EQ(ExpandConsoleMacros("no macro", &out), 0);
    EXPECT_EQ(out, "no macro");
    EXPECT_EQ(ExpandConsoleMacros("@99999999999999999999", &out), 1);
    EXPECT_EQ(out, "");

    // Macro 0 expands to "@", which leads back to itself. The input is then left as it was, and
    // running it reports an unrecognized command.
    Run("define 0 \"@\"");
    EXPECT_EQ(ExpandConsoleMacros("@", &out), 0) << "a macro that leads to itself stays unexpanded";
    EXPECT_EQ(out, "@");
    EXPECT_EQ(Run(out), Lines{"unrecognized command: @ ..."});

    // Each expansion of macro 2 doubles the text, so it soon passes the statement size.
    Run("define 2 \"@2@2\"");
    EXPECT_EQ(ExpandConsoleMacros("@2", &out), 0) << "growing past the statement size ends it too";

    // Definelist prints each defined macro in index order, with its body in single quotes.
    EXPECT_EQ(Run("definelist"), (Lines{"0: '@'", "1: 'say \"hi\"'", "2: '@2@2'"}));
}

// ---- Command files -----------------------------------------------------------------------------

TEST_F(Console, CommandFilesReportByLineAndSkipTypedOnlyForms)
{
    datagen::CommandFileWriter w;
    w.Comment("settings")                                  // 1
        .Blank()                                           // 2
        .Line("rules")                                     // 3
        .Line("exit")                                      // 4
        .Line("show fov")                                  // 5
        .LongLine("set turnspeed 10", 600)                 // 6
        .CrLf(true)
        .Line("set turnspeed 33")                          // 7
        .Line("set turnspeed 99; define 1 \"echo 1\"")     // 8
        .Line("@1")                                        // 9
        .Line("set fov nan");                              // 10
    const std::string in = Write("settings.cfg", w.Build());
    const std::string out = (folder_ / "out.txt").string();
    ASSERT_EQ(ExecuteCommandFile(in.c_str(), out.c_str(), 1, 0), 1);
    EXPECT_EQ(LinesOf(out), (Lines{
                                "unrecognized command: rules ... at line 3",
                                "unrecognized command: exit ... at line 4",
                                "unrecognized command: show ... at line 5",
                                "LINE TOO LONG at line 6",
                                "turnspeed = 33 (0 - 80 VALID) at line 7",
                                "OUT OF RANGE: turnspeed (int) (0 - 80 VALID) at line 8",
                                "unrecognized command: echo ... at line 9",
                                "INVALID PARAMETERS: fov (float)(45.000 - 90.000 VALID) at line 10",
                            }));
    EXPECT_EQ(g_InputSettings.turnSpeed, 33);
    // A missing file returns 0; no output path is passed.
    EXPECT_EQ(ExecuteCommandFile((folder_ / "missing.cfg").c_str(), nullptr, 1, 0), 0);
}

TEST_F(Console, ReadNestsAtMostEightDeep)
{
    const std::string path = (folder_ / "self.cfg").string();
    datagen::CommandFileWriter w;
    w.Line("echo in").Read(path);
    Write("self.cfg", w.Build());
    // The file reads itself, which gives 17 reports. The first eight are "in", one per level. The
    // ninth read fails. Then come eight LOADED lines as the levels unwind, the outermost last at
    // index 16.
    const Lines reports = Run("read \"" + path + "\"");
    ASSERT_EQ(reports.size(), 17u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(reports[i], "in");
    EXPECT_EQ(reports[8], "UNABLE TO READ FILE '" + path + "'");
    EXPECT_EQ(reports[16], "LOADED FILE '" + path + "'");
    EXPECT_EQ(Run("read nowhere.cfg"), Lines{"UNABLE TO READ FILE 'nowhere.cfg'"});
}

// ---- Variables -------------------------------------------------------------------------------

TEST_F(Console, FilterAndMipmapKeepTheDriverConsistent)
{
    // The record driver's variables 5 and 6 follow the filter and mipmap settings. Filter 3 with
    // mipmapping off is lowered to 2, and turning mipmapping off later drops filter 3 back to 2 on
    // both sides.
    RecordReset();
    ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
    int32_t* vars = RecordState().variables;
    vars[6] = 0;
    Run("set filter 3");
    EXPECT_EQ(g_TextureFilter, 2) << "trilinear needs mipmaps";
    EXPECT_EQ(vars[5], 2);
    Run("set mipmap on; set filter 3");
    EXPECT_EQ(vars[6], 1);
    EXPECT_EQ(g_TextureFilter, 3);
    EXPECT_EQ(vars[5], 3);
    Run("set mipmap off");
    EXPECT_EQ(g_TextureFilter, 2);
    EXPECT_EQ(vars[5], 2);
    EXPECT_EQ(vars[6], 0);
}

TEST_F(Console, VariablesSaveAndLoadThroughTheSettingsFile)
{
    const std::string ini = (folder_ / "ulmar2.ini").string();
    SetSettingsFile(ini.c_str());
    g_TextureFilter = 3;
    g_ProjectedShadowsOn = 0;
    g_ShowPing = 1;
    // SaveConsoleVariables writes the System Variables section. PING is written only while a net
    // session is open, and TURNSPEED is not written there.
    SaveConsoleVariables();
    EXPECT_EQ(ReadSettingInt("System Variables", "FILTER", 0), 3);
    EXPECT_EQ(ReadSettingBool("System Variables", "3DSHADOWS", 1), 0);
    EXPECT_EQ(ReadSettingBool("System Variables", "AUTOSWITCH", 0), 1);
    EXPECT_EQ(ReadSettingBool("System Variables", "MIPMAP", 1), 0);
    // found is set to 1 first, so a 0 proves the lookup reported the key as absent.
    int32_t found = 1;
    ReadSettingString("Multi Player Variables", "PING", "", &found);
    EXPECT_EQ(found, 0) << "PING is saved only at a multiplayer quit";
    EXPECT_EQ(ReadSettingString("System Variables", "TURNSPEED", ""), std::string(""));
    g_NetSessionOpen = 1;
    SaveConsoleVariables();
    EXPECT_EQ(ReadSettingBool("Multi Player Variables", "PING", 0), 1);
    g_NetSessionOpen = 0;

    // A driver is bound only to check that loading records no calls to it. A bool stored as 7 and
    // a filter of 99 are skipped, and the current values are kept.
    RecordReset();
    ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
    Write("ulmar2.ini", datagen::BuildIniFile({{"System Variables", "FILTER", "3"},
                                               {"System Variables", "3DSHADOWS", "TRUE"},
                                               {"System Variables", "AUTOSWITCH", "7"}}));
    g_TextureFilter = 1;
    g_AutoSwitch = 0;
    g_ProjectedShadowsOn = 0;
    LoadConsoleVariables();
    EXPECT_EQ(g_TextureFilter, 3) << "loaded as stored";
    EXPECT_EQ(g_ProjectedShadowsOn, 1);
    EXPECT_EQ(g_AutoSwitch, 0) << "a bool of 7 is skipped";
    EXPECT_TRUE(RecordState().calls.empty()) << "loading asks nothing of the driver";

    Write("ulmar2.ini", datagen::BuildIniFile({{"System Variables", "FILTER", "99"}}));
    LoadConsoleVariables();
    EXPECT_EQ(g_TextureFilter, 3) << "out of range: skipped";
}

TEST_F(Console, StorageWidthsRoundTrip)
{
    struct Width {
        int32_t width;
        int32_t value;
        int32_t back;
    };
    // Each storage width is checked both ways. Width 7 keeps 70000 as 70000 - 65536 = 4464. Width
    // 5 turns 40000 into 40000 - 65536 = -25536. Width 8 turns 200 into 200 - 256 = -56. Width 9
    // reads -1 back as 255. Width 11 reads back 0.
    const Width widths[] = {{0, -70000, -70000}, {10, 123456, 123456}, {4, 65535, 65535}, {7, 70000, 4464},
                            {5, -2, -2},         {5, 40000, -25536},   {8, -128, -128},   {8, 200, -56},
                            {9, 255, 255},       {9, -1, 255},         {11, 5, 0}};
    for (const Width& w : widths) {
        // The storage is zeroed for each case, so bytes from an earlier width cannot leak into the
        // read.
        uint8_t storage[8] = {};
        WriteVariableValue(w.width, w.value, storage);
        EXPECT_EQ(ReadVariableValue(w.width, storage), w.back) << w.width << " " << w.value;
    }
}

// ---- Reports and help ----------------------------------------------------------------------------

TEST_F(Console, HelpListsKeyNamesInColumnsAndHidesUnlistedVariables)
{
    // After the heading come 23 rows of four names, each name in an 18-character column, with the
    // last name padded to 11. Every row is therefore 3 × 18 + 11 = 65 characters.
    const Lines keys = Run("help keyname");
    ASSERT_EQ(keys.size(), 1u + 23u);
    EXPECT_EQ(keys[0].substr(0, 19), "KEYBOARD KEY NAMES:");
    EXPECT_EQ(keys[1], "1-KEY             2-KEY             3-KEY             4-KEY      ");
    EXPECT_EQ(keys[23].substr(0, 24), "Y-KEY             Z-KEY ");
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_EQ(keys[i].size(), 65u);

    const Lines vars = Run("help variable");
    // The variable help must contain no line with the text 666.
    for (const std::string& l : vars)
        EXPECT_EQ(l.find("666"), std::string::npos) << l;
    EXPECT_NE(vars[1].find("SHOWSOUNDSTATS"), std::string::npos);

    const Lines topics = Run("help");
    EXPECT_EQ(topics[0].substr(0, 19), "HELP AVAILABLE FOR:");
    EXPECT_EQ(topics.size(), 1u + 10u) << "39 topics, four a line";
    EXPECT_EQ(Run("help cd")[1].substr(0, 40), "CDOPEN (OPT. DRIVE LETTER) : OPENS CD PL");
}

TEST_F(Console, JoystickAndMouseReports)
{
    // One pad is attached with X, Y and Z axes, 6 buttons and 1 hat, and InitInput picks it up. A
    // use whose sign is -1 is shown with "(s)", as for ZAXIS = TURN(s) here and YAXIS = LOOK(s) on
    // the mouse below.
    plat::dev::AttachJoystick("Pad #1", "Pad", AXIS_X | AXIS_Y | AXIS_Z, 6, 1);
    InitInput(nullptr, nullptr);
    DeviceDefinition* def = JoystickDefinition(0);
    ASSERT_NE(def, nullptr);
    def->useMask[USE_MOVE] = AXIS_X | AXIS_Y;
    def->useMask[USE_TURN] = AXIS_Z;
    def->useMask[USE_STRAFE] = 0;
    def->useMask[USE_LOOK] = 0;
    def->sign[USE_TURN] = -1;
    def->relativeMask = AXIS_Z;
    EXPECT_EQ(Run("joyinfo 0"), (Lines{"Pad #1:Pad", "NUMBER BUTTONS = 6", "NUMBER HATS = 1", "NUMBER AXES = 3",
                                       "VALID AXES: X Y Z", "RELATIVE AXES: Z", "INVALID AXIS VALUE = MOVE",
                                       "ZAXIS = TURN(s)"}));
    // Index 3 lies past the single attached pad.
    EXPECT_EQ(Run("joyinfo 3"), Lines{"INVALID JOYSTICK INDEX"});
    EXPECT_EQ(Run("joylist"), Lines{"0 Pad #1:Pad"});
    Run("activate joystick");
    EXPECT_EQ(Run("joylist"), Lines{"0 (ACTIVE) 'Pad #1:Pad'"});

    // Unassign leaves HATLEFT UNDEFINED, while the other hat directions keep their earlier
    // functions. Hat index 2 is refused for this pad.
    Run("assign joyhat 1 hatup 0 fire; unassign joyhat 1 hatleft 0");
    EXPECT_EQ(Run("display joyhat 1 0"),
              (Lines{"HATUP = FIRE", "HATDOWN = LOOKU", "HATLEFT = UNDEFINED", "HATRIGHT = STRAFER"}));
    EXPECT_EQ(Run("assign joyhat 2 hatup 0 fire"), Lines{"INVALID HAT INDEX"});
    EXPECT_EQ(Run("assign joybutton 2 0 crouch"), Lines{"JOYSTICK BUTTON 2 0 = CROUCH"});
    // The swap flips the move sign from its earlier value to -1.
    Run("swap joyaction move 0");
    EXPECT_EQ(def->sign[USE_MOVE], -1);

    g_InputSettings.mouseWheelActive = 0;
    g_InputSettings.mouseXActive = 0;
    g_InputSettings.mouseYUse = 1;
    g_InputSettings.mouseLookSign = -1;
    EXPECT_EQ(Run("mouseinfo"), (Lines{"NUMBER BUTTONS = 4", "NUMBER AXES = 3", "MOUSE WHEEL FOUND",
                                       "MOUSE WHEEL DISABLED", "XAXIS = TURN", "XAXIS DISABLED", "YAXIS = LOOK(s)"}));
    // Swapping look flips the sign from -1 to 1. The Y axis moves to move, which sets mouseYUse to
    // 0, and the wheel is switched on.
    Run("swap mouseaction look; assign mouseaxis yaxis move; activate mousewheel");
    EXPECT_EQ(g_InputSettings.mouseLookSign, 1);
    EXPECT_EQ(g_InputSettings.mouseYUse, 0);
    EXPECT_EQ(g_InputSettings.mouseWheelActive, 1);
}

TEST_F(Console, CdCommandsDriveTheDisc)
{
    // With the default disc, cdinfo reports closed until cdopen runs. cdinfo then gives a heading
    // and one line per track, 21 lines for 20 tracks, and cdplay puts the player in user mode and
    // playing. The disc is reset at the end for later tests.
    plat::CdSetDisc({});
    EXPECT_EQ(Run("cdinfo"), Lines{"CD PLAYER IS CLOSED"});
    Run("cdopen");
    ASSERT_EQ(CdIsOpen(), 1);
    const Lines info = Run("cdinfo");
    ASSERT_EQ(info.size(), 21u);
    EXPECT_EQ(info[0], "20 TRACKS");
    EXPECT_EQ(info[1].substr(0, 12), "TRACK   1   ");
    EXPECT_EQ(Run("cdstatus")[1], "CD PLAYER IS STOPPED");
    Run("cdplay 3");
    const Lines playing = Run("cdstatus");
    EXPECT_EQ(playing[0].substr(0, 28), "CD PLAYER IS OPENED ON DRIVE");
    EXPECT_NE(playing[0].find("IN USER MODE"), std::string::npos);
    EXPECT_EQ(playing[1].substr(0, 26), "CD PLAYER IS PLAYING TRACK");
    Run("cdclose");
    EXPECT_EQ(CdIsOpen(), 0);
    plat::CdSetDisc({});
}

} // namespace
