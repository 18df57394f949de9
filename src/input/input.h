// input.h -- PC input devices and bindings: the emulated controllers' states filled once per poll
// from the keyboard, the mouse and the joysticks, the binding block, joystick definitions and
// their files, input start-up and shut-down, and the pad script of headless runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat { struct Window; }

// ---- Controller states and game functions ------------------------------------------------

// The emulated controller input of one player: 0-3 local players, 4-35 remote players.
struct ControllerState {
    uint16_t buttons;
    int8_t stickX;      // -80..80, right positive
    int8_t stickY;      // -80..80, up positive
    uint8_t spare[2];
};

inline constexpr int32_t CONTROLLER_STATES = 36;
inline constexpr int32_t LOCAL_PLAYERS = 4;
extern ControllerState g_ControllerStates[CONTROLLER_STATES];

// Game functions: 0..61 drive the controllers, 62 is no function.
inline constexpr int32_t GAME_FUNCTIONS = 62;
inline constexpr int32_t FUNCTION_NONE = 62;
inline constexpr int32_t FUNCTION_FIRE = 6;
inline constexpr int32_t FUNCTION_JUMP = 5;
inline constexpr int32_t FUNCTION_START = 7;
inline constexpr int32_t FUNCTION_MESSAGE = 59;
inline constexpr int32_t FUNCTION_CONSOLE = 60;
inline constexpr int32_t FUNCTION_MENU_BACK = 61;

// The default key bindings (scan code, function); every other key is bound to no function.
struct DefaultKeyBinding {
    uint8_t scanCode;
    uint8_t function;
};
inline constexpr DefaultKeyBinding DEFAULT_KEYS[] = {
    {0x23, 0},  {0x37, 0},  {0x30, 1},  {0x2A, 2},  {0x31, 3},  {0xB5, 3},  {0x3A, 4},  {0x39, 5},
    {0x1D, 6},  {0x9D, 6},  {0x01, 7},  {0x1C, 7},  {0x1A, 8},  {0x2C, 8},  {0x4A, 8},  {0x1B, 9},
    {0x1E, 9},  {0x4E, 9},  {0x9C, 9},  {0x48, 10}, {0xC8, 10}, {0x50, 11}, {0xD0, 11}, {0x34, 12},
    {0x4D, 12}, {0x33, 13}, {0x4B, 13}, {0xC9, 14}, {0xD1, 15}, {0x49, 16}, {0xCD, 16}, {0x47, 17},
    {0xCB, 17}, {0x38, 18}, {0xB8, 18}, {0x35, 19}, {0x45, 20}, {0xD2, 20}, {0x02, 25}, {0x03, 26},
    {0x04, 27}, {0x05, 28}, {0x06, 29}, {0x07, 30}, {0x08, 31}, {0x09, 32}, {0x0A, 33}, {0x0B, 34},
    {0x0C, 35}, {0x0D, 36}, {0x0E, 37}, {0x0F, 38}, {0x10, 39}, {0x11, 40}, {0x12, 41}, {0x17, 42},
    {0x18, 43}, {0x13, 45}, {0x14, 46}, {0x15, 47}, {0x16, 48}, {0x24, 49}, {0x53, 49}, {0x20, 50},
    {0x2E, 51}, {0x2F, 52}, {0x2D, 53}, {0x21, 54}, {0x27, 57}, {0x28, 58}, {0x32, 59}, {0x29, 60},
};

// Non-zero when some device of that player holds the function during the current poll.
extern int32_t g_FunctionPressed[GAME_FUNCTIONS][LOCAL_PLAYERS];

// One input poll for the four local players.
void PollInput();
// Applies one game function (0..60 act; 61 and above, or a player outside 0..3, do nothing).
void ApplyGameFunction(int32_t function, int32_t held, int32_t player);
// Whole 17-ms periods since the previous call, the remainder carried; the first call gives 0.
uint32_t InputTicks();
// Clears a local player's state, its analog accumulators, the mouse's when it owns the mouse, and
// every key's down state.
void ClearController(int32_t player);
// From the game thread: ClearController for 0..3 at once. From another thread (launcher
// activation, back to the game): the request is posted and the next poll carries it out.
void ClearAllControllers();
// Non-zero while a clear posted from the main thread waits for the next poll.
int32_t ClearAllControllersPending();
// Warns when the mouse and its player's joystick drive the same axis function; always 1.
int32_t CheckControllerConflicts(plat::Window* window);
// The first console keyword of a game function, or null for a value without one.
const char* GameFunctionKeyword(int32_t value);
// The poll interval of the last PollInput: minus the interval in sixtieths of a second.
float InputPollInterval();
// The input clock: the summed frame times while a pad script runs, else the host's.
uint64_t InputNowMs();
// The time of the last device input that was noted.
uint64_t InputLastInputTime();

// ---- The binding block -------------------------------------------------------------------

struct PlayerJoystickSettings {
    int32_t reserved0;          // 1000
    int32_t reserved1;
    int32_t moveThreshold;      // 10: MOVE and digital LOOK must exceed it to press a C button
    int32_t reserved3;
    int32_t turnThreshold;      // 40: TURN (outside play) and STRAFE must exceed it
    int32_t reserved5;          // -1
    int32_t reserved6;          // 40
    int32_t reserved7;          // 40
    int32_t reserved8;          // 60
    int32_t reserved9;          // 5
    int32_t reserved10[6];
    int32_t analog[2];          // the keyboard and joystick accumulators, cleared with the player
};
static_assert(sizeof(PlayerJoystickSettings) == 72);

// Every key, mouse and per-player binding (2,460 bytes, stored byte for byte in key-map files).
struct InputSettingsBlock {
    int32_t reserved0;
    int32_t systemKeysEnabled;
    int32_t keyFunction[256];
    int32_t keyPlayer[256];
    int32_t turnSpeed;
    int32_t reserved1;
    float lookRadians;
    int32_t mousePlayer;         // -1 mouse off
    int32_t mouseButtonFunction[4];
    int32_t mouseXActive;
    int32_t mouseYActive;
    int32_t mouseWheelActive;
    int32_t mouseYUse;           // 0 move, 1 look
    int32_t mouseYMoveThreshold;
    int32_t mouseXUse;           // 0 turn, 1 strafe
    int32_t mouseXStrafeThreshold;
    int32_t reserved2;
    int32_t reserved3;
    float reserved4;
    float reserved5;
    int32_t reserved6[2];        // the mouse owner's accumulators
    int32_t reserved7[2];
    float reserved8[3];
    int32_t reserved9[2];
    int32_t mouseLookSign;
    PlayerJoystickSettings playerJoystick[LOCAL_PLAYERS];
};
inline constexpr size_t INPUT_SETTINGS_BYTES = 2460;
static_assert(sizeof(InputSettingsBlock) == INPUT_SETTINGS_BYTES);
static_assert(offsetof(InputSettingsBlock, turnSpeed) == 2056);
static_assert(offsetof(InputSettingsBlock, lookRadians) == 2064);
static_assert(offsetof(InputSettingsBlock, mousePlayer) == 2068);
static_assert(offsetof(InputSettingsBlock, mouseButtonFunction) == 2072);
static_assert(offsetof(InputSettingsBlock, mouseLookSign) == 2168);
static_assert(offsetof(InputSettingsBlock, playerJoystick) == 2172);

extern InputSettingsBlock g_InputSettings;

void SetInputDefaults();
// The block as stored, little-endian: INPUT_SETTINGS_BYTES written to out; 0 when size is short.
size_t WriteInputSettings(uint8_t* out, size_t size);
// Reads a stored block: 1 when it was whole and sound (functions 0..62, players 0..3, mouse
// player -1..3) and replaced the live one; 0 and the live block kept otherwise.
int32_t ReadInputSettings(const uint8_t* bytes, size_t size);
// "Enable System Keys": 0 makes the launcher lock the system keys while the game runs.
int32_t SystemKeysEnabled();
void SetSystemKeysEnabled(int32_t enabled);

// ---- Keyboard ----------------------------------------------------------------------------

// Down flags by scan code.
extern int32_t g_KeyDown[256];
// The line typed into the console or the chat holds at most this many characters.
inline constexpr int32_t TEXT_ENTRY_MAX = 99;

int32_t CreateKeyboardDevice(plat::Window* window);
int32_t ReadKeyboard();
// Each key event a read takes, written to the debug output ("Key 0x1C down (pass 40)"); 0 stops it.
void InputSetKeyTrace(int32_t on);
void ApplyKeyBindings();
void KeyToFunction(int32_t function, int32_t held, int32_t scanCode, int32_t player);
void NumpadToDirection(int32_t scanCode, int32_t down, int32_t player);
int32_t PollKeyboard();
void HandleTextEntryKey(int32_t scanCode, int32_t down);
// Appends the key's character to text (a buffer of at least TEXT_ENTRY_MAX + 1); 1 when appended.
int32_t TypedCharFromKey(int32_t scanCode, char* text, int32_t shift, int32_t ctrl, int32_t alt);
void RepeatTextKey();
const char* KeyName(int32_t scanCode);
void BuildKeyNames();
void SetKeyName(int32_t scanCode, const char* text);
// Text entry: the console is open, or chat entry runs in a network game, in play.
int32_t TextEntryActive();
int32_t ChatEntryActive();
// Tests: the modifiers and the repeat key of the text entry.
void TextEntryReset();

// ---- Mouse -------------------------------------------------------------------------------

int32_t CreateMouseDevice(plat::Window* window);
// 1 on success, 0 without a mouse. Called when the game takes or gives back the screen.
int32_t MouseAcquire();
int32_t MouseUnacquire();
int32_t ReadMouseState();
int32_t PollMouseButtons();
int32_t PollMouseMotion();
void SkipNextMouseMotion();
int32_t AssignMouseButton(int32_t button, int32_t function, int32_t set);
int32_t AssignMouseAxis(int32_t axis, int32_t use);
// The last state read: motion after averaging, wheel in notches, buttons.
struct MouseReading {
    int32_t x;
    int32_t y;
    int32_t wheel;
    uint8_t buttons[4];
};
MouseReading LastMouseReading();
// The mouse's button and axis counts; 0 without a mouse.
int32_t MouseButtonCount();
int32_t MouseAxisCount();
// Tests: forgets the averaging history, the menu-motion state and the skip flag.
void MouseResetState();

// ---- Joysticks and device definitions ----------------------------------------------------

inline constexpr int32_t MAX_JOYSTICKS = 255;
inline constexpr int32_t MAX_DEVICE_DEFINITIONS = 1024;
inline constexpr int32_t AXIS_X = 1, AXIS_Y = 2, AXIS_Z = 4, AXIS_RX = 8, AXIS_RY = 16, AXIS_RZ = 32,
                         AXIS_S0 = 64, AXIS_S1 = 128;
inline constexpr int32_t USE_MOVE = 0, USE_TURN = 1, USE_STRAFE = 2, USE_LOOK = 3, USE_NONE = 4;

// How a joystick model drives the game (1,276 bytes, stored byte for byte).
struct DeviceDefinition {
    char productName[1024];
    uint8_t presenceMask;
    uint8_t useMask[4];          // MOVE, TURN, STRAFE, LOOK
    uint8_t relativeMask;
    uint8_t padding[2];
    int32_t fresh;               // 3 for a fresh definition
    int32_t deadZone[8];         // 1/10000 of the range, axis-bit order
    int32_t sign[4];             // MOVE, TURN, STRAFE, LOOK
    int32_t buttonFunction[32];
    int32_t hatFunction[4][4];   // up, right, down, left
};
inline constexpr size_t DEVICE_DEFINITION_BYTES = 1276;
inline constexpr size_t DEVICE_FILE_BYTES = 1288;
static_assert(sizeof(DeviceDefinition) == DEVICE_DEFINITION_BYTES);
static_assert(offsetof(DeviceDefinition, fresh) == 1032);
static_assert(offsetof(DeviceDefinition, deadZone) == 1036);
static_assert(offsetof(DeviceDefinition, sign) == 1068);
static_assert(offsetof(DeviceDefinition, buttonFunction) == 1084);
static_assert(offsetof(DeviceDefinition, hatFunction) == 1212);

// The stored definition (little-endian) into out (DEVICE_DEFINITION_BYTES), and back: the name
// ends at byte 1023 whatever was stored.
void StoreDeviceDefinition(const DeviceDefinition& def, uint8_t* out);
void LoadDeviceDefinition(const uint8_t* bytes, DeviceDefinition* out);
// A whole .jdf file image: 1 when it is exactly 1,288 bytes with magic "JXDFT" and version 1.
int32_t ParseDeviceDefinitionFile(const uint8_t* bytes, size_t size, DeviceDefinition* out);

int32_t ReadDeviceDefinitions(const char* folder, const char* extension);
int32_t WriteDeviceDefinitionFile(const char* path, const DeviceDefinition* def);
void AddDeviceDefinition(const DeviceDefinition* def);
// Replaces the loaded definition at index (and matches again); 0 for a bad index.
int32_t ReplaceDeviceDefinition(int32_t index, const DeviceDefinition* def);
void MatchDeviceDefinitions();
int32_t DeviceDefinitionCount();
const DeviceDefinition* DeviceDefinitionAt(int32_t index);

struct JoystickCapsView {
    int32_t axes;
    int32_t buttons;
    int32_t hats;
};
void DefaultDeviceDefinition(DeviceDefinition* def, const JoystickCapsView& caps);
void DefaultJoystickButtons(DeviceDefinition* def, const JoystickCapsView& caps);
void DefaultJoystickHats(DeviceDefinition* def, const JoystickCapsView& caps);

int32_t JoystickCount();
// A listed joystick's names, capabilities and definitions (null for a bad index).
const char* JoystickInstanceName(int32_t joystick);
const char* JoystickProductName(int32_t joystick);
JoystickCapsView JoystickCaps(int32_t joystick);
DeviceDefinition* JoystickDefinition(int32_t joystick);
const DeviceDefinition* JoystickMatchedDefinition(int32_t joystick);
// Joystick index of a player, or -1.
int32_t PlayerJoystickIndex(int32_t player);

int32_t AssignJoystick(int32_t joystick, int32_t player);
int32_t PollJoystick(int32_t joystick);
// The last poll of a listed joystick: a button held (0..31; 0 or 1) and a hat's value in
// hundredths of degrees (0xFFFFFFFF centred, and for a bad index).
int32_t JoystickButtonHeld(int32_t joystick, int32_t button);
uint32_t JoystickHatValue(int32_t joystick, int32_t hat);
int32_t PollPlayerJoystick(int32_t player);
int32_t GetJoystickAxis(int32_t axisBit, int32_t player, int32_t converted);
int32_t PollJoystickButtons(int32_t player);
int32_t PollJoystickAxes(int32_t player);
// Raw 0..65535 to -80..80.
int32_t ConvertJoystickAxis(int32_t raw);
int32_t SetJoystickDeadZoneProperty(int32_t joystick, int32_t value, int32_t unacquireFirst, int32_t axisBit);
int32_t SetJoystickDeadZone(int32_t percent, int32_t axisBit, int32_t joystick);
void ApplyJoystickDeadZones();
// The dead zone the joystick's device holds for one axis (1/10000 of the range); -1 for none.
int32_t JoystickDeviceDeadZone(int32_t joystick, int32_t axisBit);
void StoreJoystickSettings(int32_t joystick);
void LoadJoystickSettings(int32_t joystick);
void ReadJoystickAxes(int32_t joystick);
void CommitJoystickDefinition(int32_t joystick);
int32_t SetPlayerJoystick(int32_t joystick, int32_t player, int32_t activate);
int32_t AssignJoystickAxis(int32_t joystick, int32_t axisBit, int32_t use);
int32_t AssignJoystickButton(int32_t button, int32_t joystick, int32_t function, int32_t set);

// The setup dialogs' edit state.
struct JoystickEditState {
    DeviceDefinition definition;
    int32_t presenceMask;
    int32_t useMask[4];
    int32_t relativeMask;
    int32_t sign[4];
    int32_t deadZonePercent[8];
    int32_t liveValue[8];        // converted + 80: 0..160
};
extern JoystickEditState g_JoystickEdit;

// Input start-up: 1 when the device layer was opened. Reads the definitions of "data", sets the
// defaults, creates the keyboard and the mouse and lists the joysticks.
int32_t InitInput(plat::Window* window, void* instance);
void ShutdownInput();

// ---- Headless runs and tests -------------------------------------------------------------

// Reads a pad script (ULMAR2_PAD_SCRIPT): joysticks it names are attached at once; its timed
// lines feed the devices and the local states as the submitted frames reach them. Bad lines are
// reported (file, line) and skipped. 1 when the file could be read.
int32_t InputScriptLoad(const char* path);
// Non-zero while a pad script runs: the input's clock is then g_FrameClockMs.
int32_t InputScriptActive();
void InputScriptClear();
// The bad lines of the last load: their count and line numbers.
int32_t InputScriptErrorCount();
int32_t InputScriptErrorLine(int32_t i);

// Scripts the local states that the following polls merge in, four per poll: buttons OR-ed, a
// non-zero scripted stick wins. Null or 0 ends the script.
void InputScriptPolls(const ControllerState* states, int32_t polls);
// Forgets the previous call of InputTicks, so the next call gives 0; also the poll clock.
void InputTicksReset();

// The keyboard reader's ESC report while a connection error is shown.
int32_t InputEscReported();
void InputSetEscReport(int32_t reported);

// ---- Console variables ---------------------------------------------------------------------
// The named tunables the console sets and shows and game code reads from their storage. Those of
// the command line (MOUSEAVERAGE, KILLAMBIENT, TMEMRESETS, F12SCREENGRAB, FRAMERATE, CAMERAOFFSET,
// SHOWINPUTSTATS) live in g_CommandLine, LOOKRADIANS and TURNSPEED in g_InputSettings.

// 3DSHADOWS (1 at start): 0 gives every actor a blob shadow.
extern int32_t g_ProjectedShadowsOn;
// DISABLEADON (no speech phrases of the slots below 68) and DISABLETAUNTS (no taunts); 0 at start.
extern int32_t g_DisableAdOn;
extern int32_t g_DisableTaunts;
// MAXPAN (0..10000, 600 at start): the distance for full stereo pan.
extern float g_MaxPan;
// DISABLEVOICE (no text-to-speech, 0 at start), VOICEINDEX (the voice of SAY and of characters
// without their own; 0 once voices are listed) and USEPERSONALCD (1 at start: the CD's user mode,
// the game does not choose its tracks).
extern int32_t g_DisableVoice;
extern int32_t g_VoiceIndex;
extern int32_t g_UsePersonalCd;
// FOV: the views' field of view in degrees (45..90, 47.5 at start and by SET FOV DEFAULT).
inline constexpr float DEFAULT_FIELD_OF_VIEW = 47.5f;
extern float g_FieldOfView;
// LEVEL (1..255, -1 at start): the level a network game's host switches to.
extern int32_t g_ConsoleLevel;
// VOICEVOLUME (0..65535, 65535): stored only.
extern uint16_t g_VoiceVolume;
// FILTER (1..3, 2) and MIPMAP (0): the render driver's texture filter and mipmapping
// (driver variables 5 and 6).
extern int32_t g_TextureFilter;
extern int32_t g_Mipmapping;
// SHOWSOUNDSTATS (0): stored only.
extern int32_t g_ShowSoundStats;
// AUTOSWITCH (1): a picked-up weapon is switched to at once.
extern int32_t g_AutoSwitch;
// 666 (0, multiplayer, not listed by HELP): read by the player-state delta builder.
extern int32_t g_Switch666;
// PING (0, multiplayer): the network overlay shows the ping.
extern int32_t g_ShowPing;
// AUTOHEADMOVE (1): the player view moves the head by itself.
extern int32_t g_AutoHeadMove;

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
