// input.h -- PC input devices and bindings: the emulated controllers' states filled once per poll
// from the keyboard, the mouse and the joysticks, the binding block, joystick definitions and
// their files, input start-up and shut-down, and the pad script of headless runs.
#pragma once

#include <cstddef>
#include <cstdint>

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
// why, when given, receives what is wrong with a refused file (a fixed text), else null.
int32_t ParseDeviceDefinitionFile(const uint8_t* bytes, size_t size, DeviceDefinition* out,
                                  const char** why = nullptr);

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
// reported (file, line) and skipped. 1 when the file could be read; a file longer than
// PAD_SCRIPT_MAX_BYTES is refused unread, naming it (pad scripts are written by hand, a few
// hundred lines at most).
inline constexpr size_t PAD_SCRIPT_MAX_BYTES = 4u << 20;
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

// The console that sets and shows them, its command language and its reports: input/console.h.
