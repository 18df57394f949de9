// desktop.cpp -- the live event source: SDL's keyboard, mouse, joystick and window events turned
// into the devices' key events (by the key maps' scan codes), mouse motion and buttons, joystick
// axes, hats and buttons (joysticks attached as they are plugged in), and the program's quit and
// focus notices; and the display going away, noticed and told to the program rather than ending
// the process.
#include "platform/devices/desktop.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/devices/desktop_internal.h"
#include "platform/devices/devices.h"
#include "platform/kernel/kernel.h"

namespace plat::dev {

namespace {

constexpr uint32_t SDL_SERVICES = SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

struct OpenJoystick {
    SDL_Joystick* joystick = nullptr;
    int32_t attached = -1;
    int32_t axes = 0;
    int32_t buttons = 0;
    int32_t hats = 0;
};

struct Desktop {
    std::mutex lock;   // one pump at a time: the game thread and the main thread both read devices
    std::atomic<bool> running{false};
    bool displayOpen = false;   // the session's video service is up (under the lock)
    DesktopEventHandler handler = nullptr;
    std::map<SDL_JoystickID, OpenJoystick> joysticks;
    // The mouse is the game's only while one of its windows has the keyboard focus: the window
    // that has it (0 for none), and whether the next motion in it is dropped. SDL's motion is the
    // pointer's move since its last event anywhere, so the first one after the pointer enters the
    // window (or after the window takes the focus) spans the whole way it went outside.
    uint32_t focusWindow = 0;
    bool skipMotion = false;
};

Desktop s_Desktop;

// SDL scan codes (the keyboard's usage numbers) to the key maps' scan codes.
struct ScanPair {
    SDL_Scancode sdl;
    uint8_t scan;
};

constexpr ScanPair SCAN_PAIRS[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    // Extended keys.
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

const std::array<uint8_t, SDL_NUM_SCANCODES>& ScanTable()
{
    static const std::array<uint8_t, SDL_NUM_SCANCODES> table = [] {
        std::array<uint8_t, SDL_NUM_SCANCODES> t{};
        for (const ScanPair& p : SCAN_PAIRS) t[p.sdl] = p.scan;
        return t;
    }();
    return table;
}

void Attach(int32_t deviceIndex)
{
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (joystick == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    if (s_Desktop.joysticks.count(id) != 0) {
        SDL_JoystickClose(joystick);
        return;
    }
    OpenJoystick open;
    open.joystick = joystick;
    open.axes = std::min(SDL_JoystickNumAxes(joystick), JOY_AXES);
    open.buttons = std::min(SDL_JoystickNumButtons(joystick), JOY_BUTTONS);
    open.hats = std::min(SDL_JoystickNumHats(joystick), JOY_HATS);
    const char* name = SDL_JoystickName(joystick);
    const std::string product = name != nullptr && *name != '\0' ? name : "Joystick";
    const uint32_t axisMask = open.axes <= 0 ? 0u : (1u << open.axes) - 1u;
    open.attached = AttachJoystick(product + " #" + std::to_string(id), product, axisMask, std::max(open.buttons, 0),
                                   std::max(open.hats, 0));
    s_Desktop.joysticks[id] = open;
}

// An unplugged joystick is left attached (the input code keeps its index) but centred, so it
// drives nothing until it comes back.
void Detach(SDL_JoystickID id)
{
    const auto it = s_Desktop.joysticks.find(id);
    if (it == s_Desktop.joysticks.end()) return;
    const OpenJoystick& open = it->second;
    for (int32_t a = 0; a < open.axes; ++a) FeedJoystickAxis(open.attached, a, 32768);
    for (int32_t b = 0; b < open.buttons; ++b) FeedJoystickButton(open.attached, b, false);
    for (int32_t h = 0; h < open.hats; ++h) FeedJoystickHat(open.attached, h, JOY_HAT_CENTRED);
    SDL_JoystickClose(open.joystick);
    s_Desktop.joysticks.erase(it);
}

// The system-key lock. The window grabs the keyboard, so the desktop's task-switch combinations
// reach the program; while the keys are held they are swallowed here as the desktop would have
// taken them. Read and written by the one pumping thread (under the desktop's lock) but for the
// held flag, which the launcher's thread sets.
constexpr uint8_t SCAN_ESCAPE = 0x01;
constexpr uint8_t SCAN_TAB = 0x0F;

struct SystemKeyLock {
    std::atomic<bool> held{false};
    std::array<bool, 256> swallowed{};   // keys whose press was swallowed: their release goes too
};

SystemKeyLock s_SystemKeys;

bool SwallowSystemKey(uint8_t scan, bool down, uint16_t modifiers)
{
    SystemKeyLock& lock = s_SystemKeys;
    if (!down) {
        const bool pressSwallowed = lock.swallowed[scan];
        lock.swallowed[scan] = false;
        return pressSwallowed;
    }
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool control = (modifiers & KMOD_CTRL) != 0;
    const bool swallow =
        lock.held.load() && ((alt && (scan == SCAN_TAB || scan == SCAN_ESCAPE)) || (control && scan == SCAN_ESCAPE));
    lock.swallowed[scan] = swallow;
    return swallow;
}

const OpenJoystick* Find(SDL_JoystickID id)
{
    const auto it = s_Desktop.joysticks.find(id);
    return it == s_Desktop.joysticks.end() ? nullptr : &it->second;
}

void Take(const SDL_Event& e)
{
    if (DesktopViewTake(e)) return;
    const uint32_t now = static_cast<uint32_t>(plat::TickMs());
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat != 0) break;
        const uint8_t scan = DesktopScanCode(e.key.keysym.scancode);
        const bool down = e.type == SDL_KEYDOWN;
        if (scan != 0 && !SwallowSystemKey(scan, down, e.key.keysym.mod)) FeedKey(scan, down, now);
        break;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.windowID != s_Desktop.focusWindow || s_Desktop.focusWindow == 0) break;
        if (s_Desktop.skipMotion) {
            s_Desktop.skipMotion = false;
            break;
        }
        FeedMouseMotion(e.motion.xrel, e.motion.yrel, 0);
        break;
    case SDL_MOUSEWHEEL:
        if (e.wheel.windowID == s_Desktop.focusWindow && s_Desktop.focusWindow != 0) {
            FeedMouseMotion(0, 0, e.wheel.y * 120);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Left, right, middle, then the first side button.
        int32_t button = -1;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: button = 0; break;
        case SDL_BUTTON_RIGHT: button = 1; break;
        case SDL_BUTTON_MIDDLE: button = 2; break;
        case SDL_BUTTON_X1: button = 3; break;
        default: break;
        }
        if (button >= 0) FeedMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_JOYDEVICEADDED: Attach(e.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: Detach(e.jdevice.which); break;
    case SDL_JOYAXISMOTION:
        if (const OpenJoystick* j = Find(e.jaxis.which); j != nullptr && e.jaxis.axis < j->axes) {
            FeedJoystickAxis(j->attached, e.jaxis.axis, DesktopAxisValue(e.jaxis.value));
        }
        break;
    case SDL_JOYHATMOTION:
        if (const OpenJoystick* j = Find(e.jhat.which); j != nullptr && e.jhat.hat < j->hats) {
            FeedJoystickHat(j->attached, e.jhat.hat, DesktopHatValue(e.jhat.value));
        }
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (const OpenJoystick* j = Find(e.jbutton.which); j != nullptr && e.jbutton.button < j->buttons) {
            FeedJoystickButton(j->attached, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
        }
        break;
    case SDL_QUIT:
        if (s_Desktop.handler) s_Desktop.handler(DesktopEvent::Quit);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            s_Desktop.focusWindow = e.window.windowID;
            s_Desktop.skipMotion = true;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && e.window.windowID == s_Desktop.focusWindow) {
            s_Desktop.focusWindow = 0;
        } else if (e.window.event == SDL_WINDOWEVENT_ENTER && e.window.windowID == s_Desktop.focusWindow) {
            s_Desktop.skipMotion = true;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && s_Desktop.handler) {
            s_Desktop.handler(DesktopEvent::FocusLost);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && s_Desktop.handler) {
            s_Desktop.handler(DesktopEvent::FocusGained);
        }
        break;
    default: break;
    }
}

void PumpForReads() { DesktopInputPump(); }

std::mutex s_ServiceLock;   // SDL's service starts and stops

// Gives up the session's video service (under the desktop's lock). A display that went away keeps
// its connection: closing it would wait on the dead server.
void CloseDisplay()
{
    if (!s_Desktop.displayOpen || DesktopDisplayLost()) return;
    s_Desktop.displayOpen = false;
    DesktopServiceStop(SDL_INIT_VIDEO);
}

}  // namespace

uint8_t DesktopScanCode(int32_t sdlScancode)
{
    return sdlScancode > 0 && sdlScancode < SDL_NUM_SCANCODES ? ScanTable()[static_cast<size_t>(sdlScancode)] : 0;
}

uint32_t DesktopHatValue(uint8_t sdlHat)
{
    switch (sdlHat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return JOY_HAT_CENTRED;
    }
}

int32_t DesktopAxisValue(int16_t sdlValue) { return static_cast<int32_t>(sdlValue) + 32768; }

bool DesktopDriverShowsWindows(const char* driver, const char* asked)
{
    // SDL starts only a driver that SDL_VIDEODRIVER names, when it names any.
    if (asked != nullptr && *asked != '\0') return driver != nullptr;
    // Its drivers that show nothing: the off-screen one, and the dummy one with or without the
    // machine's input devices.
    for (const char* nothing : {"offscreen", "dummy", "evdev"}) {
        if (driver == nullptr || SDL_strcasecmp(driver, nothing) == 0) return false;
    }
    return true;
}

bool DesktopServiceStart(uint32_t sdlServices)
{
    std::lock_guard<std::mutex> hold(s_ServiceLock);
    return SDL_InitSubSystem(sdlServices) == 0;
}

void DesktopServiceStop(uint32_t sdlServices)
{
    std::lock_guard<std::mutex> hold(s_ServiceLock);
    SDL_QuitSubSystem(sdlServices);
    // The last service of the program's: what SDL keeps for itself goes too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool DesktopDisplayOpen()
{
    std::lock_guard<std::mutex> hold(s_Desktop.lock);
    if (s_Desktop.displayOpen) return true;
    if (!DesktopServiceStart(SDL_INIT_VIDEO)) return false;
    if (!DesktopDriverShowsWindows(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER)) ||
        SDL_GetNumVideoDisplays() <= 0) {
        DesktopServiceStop(SDL_INIT_VIDEO);
        return false;
    }
    s_Desktop.displayOpen = true;
    return true;
}

bool DesktopInputStart(DesktopEventHandler handler)
{
    std::lock_guard<std::mutex> hold(s_Desktop.lock);
    if (s_Desktop.running) return true;
    if (!s_Desktop.displayOpen && !DesktopServiceStart(SDL_INIT_VIDEO)) return false;
    s_Desktop.displayOpen = true;
    if (!DesktopServiceStart(SDL_SERVICES)) {
        CloseDisplay();
        return false;
    }
    s_Desktop.handler = handler;
    WatchDisplay(handler);
    // A window that has the focus already (the desktop gave it before the source started) has
    // the mouse from its second motion on: the first spans wherever the pointer was before.
    SDL_Window* focused = SDL_GetKeyboardFocus();
    s_Desktop.focusWindow = focused != nullptr ? SDL_GetWindowID(focused) : 0;
    s_Desktop.skipMotion = true;
    s_Desktop.running = true;
    // The UI layer's message boxes show on the desktop from now on.
    plat::SetMessageBoxPresenter(DesktopMessageBox);
    // Joysticks already plugged in arrive as added events; the rest as they are plugged.
    SetEventPump(PumpForReads);
    return true;
}

void DesktopInputStop()
{
    SetEventPump(nullptr);
    plat::SetMessageBoxPresenter(nullptr);
    std::lock_guard<std::mutex> hold(s_Desktop.lock);
    if (!s_Desktop.running) return;
    for (auto& [id, open] : s_Desktop.joysticks) SDL_JoystickClose(open.joystick);
    s_Desktop.joysticks.clear();
    s_Desktop.handler = nullptr;
    WatchDisplay(nullptr);
    s_Desktop.running = false;
    DesktopServiceStop(SDL_SERVICES);
    CloseDisplay();
}

bool DesktopInputRunning() { return s_Desktop.running.load(); }

void DesktopHoldSystemKeys(bool hold)
{
    s_SystemKeys.held.store(hold);
    SDL_SetHint(HOLD_SYSTEM_KEYS_HINT, hold ? "1" : "0");
}

void DesktopInputPump()
{
    std::lock_guard<std::mutex> hold(s_Desktop.lock);
    if (!s_Desktop.running) return;
    // Only the display thread may pump the window's events; the joystick services are updated
    // here as well so that a program without a window still reads its joysticks.
    SDL_JoystickUpdate();
    SDL_Event events[64];
    for (;;) {
        const int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) Take(events[i]);
    }
}

}  // namespace plat::dev
