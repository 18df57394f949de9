// devices.h -- the keyboard, the mouse and the joysticks as the input code expects them of its
// host: created, acquired, read buffered or immediately, with capabilities and per-axis
// properties. No real device is read here: an event source (a test, or the input's pad script)
// feeds the devices, and can make any call fail.
#pragma once

#include <cstdint>
#include <string>

namespace plat::dev {

// What every device call answers.
enum class Result { Ok, InputLost, NotAcquired, InvalidParam, Other };

// ---- Keyboard ---------------------------------------------------------------------------
inline constexpr int32_t KEYBOARD_BUFFER_EVENTS = 255;

// One buffered key event: the scan code (0x80 and above for extended keys), down or up, and the
// time it was fed.
struct KeyEvent {
    uint8_t scanCode;
    uint8_t down;       // 0x80 pressed, 0 released
    uint32_t timeMs;
};

struct Keyboard;
Keyboard* KeyboardCreate();           // null when creation is made to fail
void KeyboardRelease(Keyboard* keyboard);
Result KeyboardAcquire(Keyboard* keyboard);
Result KeyboardUnacquire(Keyboard* keyboard);
// Takes up to max buffered events, oldest first.
Result KeyboardRead(Keyboard* keyboard, KeyEvent* out, int32_t max, int32_t* count);

// ---- Mouse ------------------------------------------------------------------------------
struct MouseState {
    int32_t dx;
    int32_t dy;
    int32_t dz;
    uint8_t buttons[4];   // 0x80 pressed
};
struct MouseCaps {
    int32_t axes;         // 2 or 3 (with a wheel)
    int32_t buttons;      // 1..4
    int32_t granularity;  // wheel counts per notch; 0 when the mouse reports none
};

struct Mouse;
Mouse* MouseCreate();                 // null when creation is made to fail
void MouseRelease(Mouse* mouse);
MouseCaps MouseGetCaps(const Mouse* mouse);
void MouseSetExclusive(Mouse* mouse, bool exclusive);
Result MouseAcquire(Mouse* mouse);
Result MouseUnacquire(Mouse* mouse);
// The motion since the previous read and the buttons now.
Result MouseRead(Mouse* mouse, MouseState* out);

// ---- Joysticks --------------------------------------------------------------------------
inline constexpr int32_t JOY_AXES = 8;      // X, Y, Z, RX, RY, RZ, slider 0, slider 1
inline constexpr int32_t JOY_HATS = 4;
inline constexpr int32_t JOY_BUTTONS = 32;
inline constexpr uint32_t JOY_HAT_CENTRED = 0xFFFFFFFFu;

// The 80-byte immediate state: axes 0..65535 in axis order, hats in hundredths of degrees
// (centred 0xFFFFFFFF), button bytes (0x80 pressed).
struct JoyState {
    int32_t axes[JOY_AXES];
    uint32_t hats[JOY_HATS];
    uint8_t buttons[JOY_BUTTONS];
};
static_assert(sizeof(JoyState) == 80);

struct JoyInstance {
    std::string instanceName;
    std::string productName;
};
struct JoyCaps {
    int32_t axes;
    int32_t buttons;
    int32_t hats;
};

struct Joystick;
// Attached joysticks, in the order they were attached; enumeration walks them.
int32_t JoystickAttachedCount();
// Calls back for each attached joystick while the callback answers true; false when enumeration
// is made to fail.
bool JoystickEnumerate(bool (*callback)(int32_t attached, const JoyInstance& instance, void* context),
                       void* context);
Joystick* JoystickCreate(int32_t attached);   // null when creation is made to fail
void JoystickRelease(Joystick* joystick);
Result JoystickGetCaps(const Joystick* joystick, JoyCaps* out);
// Whether the model has an axis at that index of the state (0..7).
bool JoystickHasAxis(const Joystick* joystick, int32_t axis);
Result JoystickSetRange(Joystick* joystick, int32_t axis, int32_t low, int32_t high);
// Dead zone in 1/10000 of the range, recorded per axis.
Result JoystickSetDeadZone(Joystick* joystick, int32_t axis, int32_t deadZone);
int32_t JoystickDeadZone(const Joystick* joystick, int32_t axis);
Result JoystickAcquire(Joystick* joystick);
Result JoystickUnacquire(Joystick* joystick);
Result JoystickPoll(Joystick* joystick);
Result JoystickRead(Joystick* joystick, JoyState* out);

// ---- The event source -------------------------------------------------------------------
// Everything below is what a test or a script does to the devices.

// A routine run before every keyboard, mouse and joystick read, poll and enumeration (outside the
// devices' lock): a live source takes its queued events there. Null for none.
void SetEventPump(void (*pump)());

// Forgets every device, event, attached joystick, fault and count (tests).
void DevicesReset();

// A key event; beyond the 255 buffered the event is dropped and the drop logged.
void FeedKey(uint8_t scanCode, bool down, uint32_t timeMs);
int32_t DroppedKeyEvents();

void SetMouseCaps(const MouseCaps& caps);     // for mice created from now on (default 3, 4, 120)
void FeedMouseMotion(int32_t dx, int32_t dy, int32_t dz);
void FeedMouseButton(int32_t button, bool down);   // 0..3
// Motion added to every read from now on (a held scripted state); zeros stop it.
void SetMouseHeldMotion(int32_t dx, int32_t dy, int32_t dz);
int32_t MouseAcquireCount();

// Attaches a joystick; answers its attached index, or -1 when the list is full (255).
int32_t AttachJoystick(const std::string& instanceName, const std::string& productName, uint32_t axisMask,
                       int32_t buttons, int32_t hats);
void FeedJoystickAxis(int32_t attached, int32_t axis, int32_t value);
void FeedJoystickButton(int32_t attached, int32_t button, bool down);   // 0..31
void FeedJoystickHat(int32_t attached, int32_t hat, uint32_t value);    // 0..3

// The program window's focus taken away or given back, as another window on the desktop takes it:
// handed to the routine the program set (the one its desktop's own focus changes reach); nothing
// while none is set.
using FocusHandler = void (*)(bool gained);
void SetFocusHandler(FocusHandler handler);
void FeedFocus(bool gained);

// Faults: the next `times` reads of a kind answer `result`; creation and enumeration refused.
enum class DeviceKind { Keyboard, Mouse, Joystick };
void FailReads(DeviceKind kind, Result result, int32_t times);
void FailCreate(DeviceKind kind, bool fail);
void FailEnumeration(bool fail);
// Read calls made of a kind since the reset (failed ones included).
int32_t ReadCalls(DeviceKind kind);

}  // namespace plat::dev
