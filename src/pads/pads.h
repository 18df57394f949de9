// pads.h -- the emulated controllers: pad records, update and latching, menu tests, pak watching,
// rumble on the pads, and the per-player control input read from a pad.
#pragma once

#include <cstdint>

#include "pads/rumble.h"

struct GameState;
struct PlayerRecord;

// Controller button bits; the high bits are the stick directions that the update adds.
inline constexpr uint32_t PAD_A = 0x8000;
inline constexpr uint32_t PAD_B = 0x4000;
inline constexpr uint32_t PAD_Z = 0x2000;
inline constexpr uint32_t PAD_START = 0x1000;
inline constexpr uint32_t PAD_UP = 0x0800;
inline constexpr uint32_t PAD_DOWN = 0x0400;
inline constexpr uint32_t PAD_LEFT = 0x0200;
inline constexpr uint32_t PAD_RIGHT = 0x0100;
inline constexpr uint32_t PAD_L = 0x0020;
inline constexpr uint32_t PAD_R = 0x0010;
inline constexpr uint32_t PAD_C_UP = 0x0008;
inline constexpr uint32_t PAD_C_DOWN = 0x0004;
inline constexpr uint32_t PAD_C_LEFT = 0x0002;
inline constexpr uint32_t PAD_C_RIGHT = 0x0001;
inline constexpr uint32_t PAD_STICK_UP = 0x10000;
inline constexpr uint32_t PAD_STICK_LEFT = 0x20000;
inline constexpr uint32_t PAD_STICK_RIGHT = 0x40000;
inline constexpr uint32_t PAD_STICK_DOWN = 0x80000;

inline constexpr int32_t MAX_PADS = 36;          // 0-3 local players, 4-35 remote players
inline constexpr int32_t LOCAL_PADS = 4;
inline constexpr int32_t PAD_TIMERS = 32;        // the update uses the first 20
inline constexpr int32_t PAD_RUMBLE_SLOTS = 3;
inline constexpr int32_t ANY_PAD_RUMBLE_SLOTS = 8;

struct PadButtonTimer {
    uint8_t pressCount;
    uint8_t sinceLastPress;   // ticks, saturates at 30
    int8_t repeatCountdown;   // ticks, starts at 48
    uint8_t heldTime;         // ticks, saturates at 255
};

// What the PC input layer and the player code hand over beside the console's buttons.
struct PadExtension {
    uint32_t axis0Active;
    uint32_t turnActive;
    uint32_t lookActive;
    uint32_t axis3Active;
    uint32_t weaponSelectRequested;
    uint32_t centreViewRequested;
    uint32_t mapScrollActive;
    uint32_t zoomRequested;
    uint32_t playerFlag;      // written by the player code each frame: 1 while the quick-select ring is in use
    uint32_t stickRight;
    uint32_t stickLeft;
    uint32_t stickUp;
    uint32_t stickDown;
    float axis0;
    float turnDelta;          // radians
    float lookDelta;          // radians
    float axis3;
    int32_t weaponIndex;
    int32_t weaponCycle;      // the sign gives the direction
    uint32_t mapScrollBits;   // 1 up, 2 down, 4 right, 8 left
    uint32_t zoomDirection;   // 1 in, 0 out
    uint32_t netActionRequest;
};

struct PadRecord {
    uint32_t present;
    uint8_t index;
    uint32_t previousHeld;
    uint32_t held;
    uint32_t pressedAcc;
    uint32_t tapAcc;
    uint32_t doubleAcc;
    uint32_t repeatAcc;
    PadButtonTimer timers[PAD_TIMERS];
    uint32_t latchedPreviousHeld;
    uint32_t latchedHeld;
    uint32_t latchedPressed;
    uint32_t latchedTap;
    uint32_t latchedDouble;
    uint32_t latchedRepeat;
    int8_t stickX;            // -80..80
    int8_t stickY;
    int8_t latchedStickX;
    int8_t latchedStickY;
    uint32_t motorPresent;
    uint32_t rumbleLevel;
    uint32_t rumbleWords[2];
    uint8_t motorState[16];   // the console's motor record; reserved
    RumbleList rumble;
    RumbleEffect rumbleSlots[PAD_RUMBLE_SLOTS];
    uint32_t cleared;
    PadExtension ext;
};

extern PadRecord g_Pads[MAX_PADS];
// The merged any-pad record: menu and mode code read its latched masks as the state of any pad.
extern PadRecord g_AnyPad;

// Per-player input for one frame, built from the player's pad.
struct PlayerControlInput {
    float turn;
    float look;
    float strafe;
    float move;
    PadRecord* pad;
    float turnResponse;
    float lookCopy;
    float strafeResponse;
    float moveCopy;
    uint32_t held;
    uint32_t pressed;
    uint32_t tap;
    uint32_t doublePress;
    uint32_t repeat;
};

int32_t PadInit();
int32_t PadsInitialised();
int32_t PadReset(PadRecord* pad, int32_t index);

// The error byte of a local controller's status record (0x8: not connected); 0 for any other
// index. The setter stands in for a controller being pulled out (tests).
inline constexpr uint8_t PAD_STATUS_ERROR_ABSENT = 0x8;
uint8_t PadStatusError(int32_t controller);
void PadSetStatusError(int32_t controller, uint8_t error);
void PadUpdate(PadRecord* pad, int32_t x, int32_t y, uint32_t buttons, uint32_t ticks);
void PadLatch(PadRecord* pad);
void PadLatchAll();
void PadRead();

int32_t PadLockAcquire(int32_t block);
void PadLockRelease();

uint16_t PadGetButtons(int32_t index);
uint32_t PadExtGetPlayerFlag(int32_t index);

void PadExtRaiseNetAction(int32_t index);
void PadExtSetStickUp(int32_t value, int32_t index);
void PadExtSetStickDown(int32_t value, int32_t index);
void PadExtSetStickRight(int32_t value, int32_t index);
void PadExtSetStickLeft(int32_t value, int32_t index);
void PadExtAddAxis0(float x, int32_t index, int32_t markActive);
void PadExtAddTurn(float x, int32_t index, int32_t markActive);
void PadExtAddAxis3(float x, int32_t index, int32_t markActive);
void PadExtAddLook(float x, int32_t index, int32_t active);
void PadExtClearLookFlag(int32_t index);
void PadExtSelectWeapon(int32_t weapon, int32_t index);
void PadExtCentreView(int32_t index);
void PadExtSetMapScroll(uint32_t bits, int32_t index);
void PadExtClearMapScroll(uint32_t bits, int32_t index);
void PadExtSetZoom(int32_t index, int32_t in);
void PadExtClearZoom(int32_t index);
void PadExtSetWeaponCycle(int32_t index, int32_t value);
void PadExtClearAll();

// Menu tests on a pad's latched masks; each plays its menu sound while menu sounds are on.
int32_t PadMenuStart(const PadRecord* pad);
int32_t PadMenuConfirm(const PadRecord* pad);
int32_t PadMenuLeft(const PadRecord* pad);
int32_t PadMenuRight(const PadRecord* pad);
int32_t PadMenuUp(const PadRecord* pad);
int32_t PadMenuDown(const PadRecord* pad);
void MenuSoundsOff();
void MenuSoundsOn();

// Controller-pak watching of pads 0-3. The host's controllers never report a pak: the pak pages
// work through the emulated memory-card files instead.
void PadWatchPak(int32_t index);
void PadUnwatchPak(int32_t index);
void PadWatchAllPaks();
void PadUnwatchAllPaks();
void PadTrackPakChanges();
int32_t PadTakePakInserted(int32_t index);
// Test hook: what the controller's status reports about its pak slot (read by PadTrackPakChanges).
void PadSetPakPresent(int32_t index, int32_t present);
int32_t PadPakInserted(int32_t index);
int32_t AnyPadConnected();

// Rumble on the pads: levels are stored, no motor ever answers on this host.
void PadStopRumble(PadRecord* pad);
void PadSetRumble(PadRecord* pad, uint32_t level);
void PadStopAllRumble();
void PadSetRumbleAll(uint32_t level);

void PlayerInputBind(PlayerControlInput* input, PadRecord* pad);
void PlayerInputRead(PlayerControlInput* input, const PlayerRecord* player);

// The frame's controller gathering: input poll, network masks, local and remote pads, latching,
// then the demo override. Under the benchmark only the demo feeds the pads.
void GatherControllers(GameState* state);
