// devices.cpp -- keyboards, mice and joysticks fed by an event source: a keyboard buffer of 255
// events, a mouse that sums motion between reads, joysticks with ranges, dead zones and an
// immediate state; every read can be made to fail.
#include "platform/devices/devices.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/window.h"

namespace plat::dev {

// Holds only the acquired flag. Events live in the one shared buffer in Devices, so every keyboard
// handle reads from, and drains, the same queue.
struct Keyboard {
    bool acquired = false;
};

// Caps are copied from Devices at creation, so a later SetMouseCaps leaves mice already made
// unchanged.
struct Mouse {
    MouseCaps caps{};
    bool exclusive = true;
    bool acquired = false;
};

// The attached index points into the attached list and is -1 until JoystickCreate sets it. Ranges
// and dead zones belong to this handle, while the state read is the one shared by every handle on
// that index.
struct Joystick {
    int32_t attached = -1;
    bool acquired = false;
    std::array<int32_t, JOY_AXES> rangeLow{};
    std::array<int32_t, JOY_AXES> rangeHigh{};
    std::array<int32_t, JOY_AXES> deadZone{};
};

namespace {

// One joystick fed by the event source. Its state is the immediate state that JoystickRead copies
// out and the Feed functions change in place.
struct Attached {
    JoyInstance instance;
    uint32_t axisMask = 0;
    int32_t buttons = 0;
    int32_t hats = 0;
    JoyState state{};
};

// One per device kind. While times is above zero, each read answers result. The reads field counts
// every read call, whether it failed, was refused or succeeded, for ReadCalls.
struct Fault {
    Result result = Result::Ok;
    int32_t times = 0;
    bool failCreate = false;
    int32_t reads = 0;
};

constexpr int32_t MAX_ATTACHED = 255;

// All device state sits behind the one mutex. Held motion is added to every mouse read and is
// never consumed, unlike mouseMotion.
struct Devices {
    std::mutex lock;
    std::deque<KeyEvent> keys;
    int32_t droppedKeys = 0;
    // Defaults to 3 axes, 4 buttons and 120 counts per notch. DevicesReset restores the same
    // values.
    MouseCaps mouseCaps{3, 4, 120};
    MouseState mouseMotion{};
    int32_t heldDx = 0, heldDy = 0, heldDz = 0;
    int32_t mouseAcquires = 0;
    std::vector<Attached> joysticks;
    std::array<Fault, 3> faults{};
    bool failEnumeration = false;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
Devices& Dev()
{
    static Devices devices;
    return devices;
}

// Atomic, so SetEventPump can swap it while another thread reads. The reads run it before taking
// the lock: a pump that calls the Feed functions, which lock the same non-recursive mutex, would
// otherwise deadlock.
std::atomic<void (*)()> s_Pump{nullptr};

void Pump()
{
    if (void (*pump)() = s_Pump.load()) pump();
}

std::atomic<FocusHandler> s_FocusHandler{nullptr};

// The enum's value indexes the three fault slots, in the order Keyboard, Mouse, Joystick.
Fault& FaultOf(DeviceKind kind) { return Dev().faults[static_cast<size_t>(kind)]; }

// Counts a read and answers the fault that is due, if any (lock held).
Result TakeFault(DeviceKind kind)
{
    Fault& fault = FaultOf(kind);
    // Counted before any fault decision, so failed reads show up in ReadCalls too.
    fault.reads += 1;
    // For example, after FailReads(Mouse, InputLost, 2) the next two mouse reads answer InputLost
    // and the third goes on to the normal checks.
    if (fault.times > 0) {
        fault.times -= 1;
        return fault.result;
    }
    return Result::Ok;
}

// Axes start at 32768, the midpoint of 0..65535, and hats start centred. Buttons are zero from
// value-initialisation, so none is pressed.
JoyState CentredState()
{
    JoyState state{};
    for (int32_t& axis : state.axes) {
        axis = 32768;
    }
    for (uint32_t& hat : state.hats) {
        hat = JOY_HAT_CENTRED;
    }
    return state;
}

} // namespace

// ---- Keyboard ---------------------------------------------------------------------------
Keyboard* KeyboardCreate()
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    // No limit on how many handles exist; only the fault flag refuses creation.
    return FaultOf(DeviceKind::Keyboard).failCreate ? nullptr : new Keyboard();
}

void KeyboardRelease(Keyboard* keyboard) { delete keyboard; }

Result KeyboardAcquire(Keyboard* keyboard)
{
    // Acquiring twice is allowed and changes nothing further.
    if (keyboard == nullptr) {
        return Result::InvalidParam;
    }
    keyboard->acquired = true;
    return Result::Ok;
}

Result KeyboardUnacquire(Keyboard* keyboard)
{
    if (keyboard == nullptr) {
        return Result::InvalidParam;
    }
    keyboard->acquired = false;
    return Result::Ok;
}

Result KeyboardRead(Keyboard* keyboard, KeyEvent* out, int32_t max, int32_t* count)
{
    // The pump runs even for calls that then fail validation.
    Pump();
    // Zeroed first, so the caller sees 0 on every failure path below.
    if (count != nullptr) {
        *count = 0;
    }
    // A max of zero is valid and answers Ok with a count of 0.
    if (keyboard == nullptr || out == nullptr || count == nullptr || max < 0) {
        return Result::InvalidParam;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    // The fault comes before the acquired check, so a scripted failure wins over NotAcquired.
    const Result fault = TakeFault(DeviceKind::Keyboard);
    if (fault != Result::Ok) {
        return fault;
    }
    if (!keyboard->acquired) {
        return Result::NotAcquired;
    }
    auto& keys = Dev().keys;
    int32_t n = 0;
    // Oldest first; events beyond max stay for the next read. For example, 10 buffered with max 4
    // gives 4 now and leaves 6.
    while (n < max && !keys.empty()) {
        out[n] = keys.front();
        keys.pop_front();
        n += 1;
    }
    *count = n;
    return Result::Ok;
}

// ---- Mouse ------------------------------------------------------------------------------
Mouse* MouseCreate()
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    if (FaultOf(DeviceKind::Mouse).failCreate) {
        return nullptr;
    }
    Mouse* mouse = new Mouse();
    // A snapshot taken at creation.
    mouse->caps = Dev().mouseCaps;
    return mouse;
}

void MouseRelease(Mouse* mouse) { delete mouse; }

// A null mouse gives all-zero caps rather than an error.
MouseCaps MouseGetCaps(const Mouse* mouse) { return mouse != nullptr ? mouse->caps : MouseCaps{}; }

void MouseSetExclusive(Mouse* mouse, bool exclusive)
{
    if (mouse != nullptr) {
        mouse->exclusive = exclusive;
    }
}

Result MouseAcquire(Mouse* mouse)
{
    if (mouse == nullptr) {
        return Result::InvalidParam;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    mouse->acquired = true;
    // Counts every acquire on a non-null mouse, including repeats on one already acquired.
    Dev().mouseAcquires += 1;
    return Result::Ok;
}

Result MouseUnacquire(Mouse* mouse)
{
    if (mouse == nullptr) {
        return Result::InvalidParam;
    }
    mouse->acquired = false;
    return Result::Ok;
}

Result MouseRead(Mouse* mouse, MouseState* out)
{
    Pump();
    if (mouse == nullptr || out == nullptr) {
        return Result::InvalidParam;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    const Result fault = TakeFault(DeviceKind::Mouse);
    if (fault != Result::Ok) {
        return fault;
    }
    if (!mouse->acquired) {
        return Result::NotAcquired;
    }
    Devices& d = Dev();
    *out = d.mouseMotion;
    // Held motion is added on each read without being cleared, so a held 5 gives dx 5 on every
    // read even with nothing fed.
    out->dx += d.heldDx;
    out->dy += d.heldDy;
    // The wheel is reported only when the caps have more than 2 axes. On a 2-axis mouse fed wheel
    // motion is still cleared below, so it is lost.
    out->dz = mouse->caps.axes > 2 ? out->dz + d.heldDz : 0;
    // Only the deltas reset. Buttons keep their level until FeedMouseButton changes them. The
    // motion is shared, so one mouse's read consumes it for all mice.
    d.mouseMotion.dx = 0;
    d.mouseMotion.dy = 0;
    d.mouseMotion.dz = 0;
    return Result::Ok;
}

// ---- Joysticks --------------------------------------------------------------------------
int32_t JoystickAttachedCount()
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    return static_cast<int32_t>(Dev().joysticks.size());
}

bool JoystickEnumerate(bool (*callback)(int32_t attached, const JoyInstance& instance, void* context),
                       void* context)
{
    Pump();
    // The instances are copied under the lock and the callbacks run after it is released, so a
    // callback may call other device functions, which take the lock.
    std::vector<JoyInstance> instances;
    {
        std::lock_guard<std::mutex> guard(Dev().lock);
        if (Dev().failEnumeration) {
            return false;
        }
        for (const Attached& a : Dev().joysticks) {
            instances.push_back(a.instance);
        }
    }
    for (size_t i = 0; i < instances.size(); ++i) {
        // A false answer stops the walk early, and the call still answers true. The index passed
        // is the position in the attached list, which JoystickCreate accepts.
        if (!callback(static_cast<int32_t>(i), instances[i], context)) {
            break;
        }
    }
    return true;
}

Joystick* JoystickCreate(int32_t attached)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    // The index must name an attached joystick at creation time.
    if (FaultOf(DeviceKind::Joystick).failCreate || attached < 0 ||
        attached >= static_cast<int32_t>(Dev().joysticks.size())) {
        return nullptr;
    }
    Joystick* joystick = new Joystick();
    joystick->attached = attached;
    // The default range for every axis is 0..65535, the raw axis range.
    joystick->rangeHigh.fill(65535);
    return joystick;
}

void JoystickRelease(Joystick* joystick) { delete joystick; }

Result JoystickGetCaps(const Joystick* joystick, JoyCaps* out)
{
    if (joystick == nullptr || out == nullptr) {
        return Result::InvalidParam;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    const Attached& a = Dev().joysticks[static_cast<size_t>(joystick->attached)];
    int32_t axes = 0;
    // Counts the set bits of the model's mask. For example, mask 0x13 has bits 0, 1 and 4 set,
    // giving 3 axes.
    for (int32_t i = 0; i < JOY_AXES; ++i) {
        axes += (a.axisMask >> i) & 1;
    }
    *out = {axes, a.buttons, a.hats};
    return Result::Ok;
}

bool JoystickHasAxis(const Joystick* joystick, int32_t axis)
{
    if (joystick == nullptr || axis < 0 || axis >= JOY_AXES) {
        return false;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    return ((Dev().joysticks[static_cast<size_t>(joystick->attached)].axisMask >> axis) & 1) != 0;
}

Result JoystickSetRange(Joystick* joystick, int32_t axis, int32_t low, int32_t high)
{
    // Low must be strictly below high; equal bounds are refused.
    if (joystick == nullptr || axis < 0 || axis >= JOY_AXES || low >= high) {
        return Result::InvalidParam;
    }
    joystick->rangeLow[static_cast<size_t>(axis)] = low;
    joystick->rangeHigh[static_cast<size_t>(axis)] = high;
    return Result::Ok;
}

Result JoystickSetDeadZone(Joystick* joystick, int32_t axis, int32_t deadZone)
{
    // Allowed from 0 to 10000 inclusive.
    if (joystick == nullptr || axis < 0 || axis >= JOY_AXES || deadZone < 0 || deadZone > 10000) {
        return Result::InvalidParam;
    }
    joystick->deadZone[static_cast<size_t>(axis)] = deadZone;
    return Result::Ok;
}

int32_t JoystickDeadZone(const Joystick* joystick, int32_t axis)
{
    if (joystick == nullptr || axis < 0 || axis >= JOY_AXES) {
        // Answers -1 for a bad request, distinct from a valid dead zone of 0.
        return -1;
    }
    return joystick->deadZone[static_cast<size_t>(axis)];
}

Result JoystickAcquire(Joystick* joystick)
{
    if (joystick == nullptr) {
        return Result::InvalidParam;
    }
    joystick->acquired = true;
    return Result::Ok;
}

Result JoystickUnacquire(Joystick* joystick)
{
    if (joystick == nullptr) {
        return Result::InvalidParam;
    }
    joystick->acquired = false;
    return Result::Ok;
}

Result JoystickPoll(Joystick* joystick)
{
    Pump();
    if (joystick == nullptr) {
        return Result::InvalidParam;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    const Result fault = TakeFault(DeviceKind::Joystick);
    if (fault != Result::Ok) {
        return fault;
    }
    // Unlike the reads, an unacquired joystick answers InputLost here, not NotAcquired.
    return joystick->acquired ? Result::Ok : Result::InputLost;
}

// Runs neither the pump nor the faults and is not counted in ReadCalls. FailReads(Joystick)
// therefore reaches only JoystickPoll.
Result JoystickRead(Joystick* joystick, JoyState* out)
{
    if (joystick == nullptr || out == nullptr) {
        return Result::InvalidParam;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    if (!joystick->acquired) {
        return Result::NotAcquired;
    }
    *out = Dev().joysticks[static_cast<size_t>(joystick->attached)].state;
    return Result::Ok;
}

// ---- The event source -------------------------------------------------------------------
void SetEventPump(void (*pump)()) { s_Pump = pump; }

// Leaves the pump and focus handler in place, and handles already created still exist.
void DevicesReset()
{
    Devices& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    d.keys.clear();
    d.droppedKeys = 0;
    d.mouseCaps = {3, 4, 120};
    d.mouseMotion = {};
    d.heldDx = d.heldDy = d.heldDz = 0;
    d.mouseAcquires = 0;
    d.joysticks.clear();
    // Clearing the faults also zeroes every read count.
    d.faults = {};
    d.failEnumeration = false;
}

void SetFocusHandler(FocusHandler handler) { s_FocusHandler = handler; }

void FeedFocus(bool gained)
{
    // The handler is loaded once and called outside any lock.
    if (FocusHandler handler = s_FocusHandler.load()) handler(gained);
}

void FeedKey(uint8_t scanCode, bool down, uint32_t timeMs)
{
    Devices& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    // At 255 buffered events, the 256th fed before any read is dropped, counted and logged; the
    // buffered ones are kept.
    if (static_cast<int32_t>(d.keys.size()) >= KEYBOARD_BUFFER_EVENTS) {
        d.droppedKeys += 1;
        char line[96];
        // snprintf truncates rather than overruns if the text outgrows the 96 bytes.
        std::snprintf(line, sizeof line, "keyboard: buffer full, key event 0x%02X dropped\n", scanCode);
        DebugOutput(line);
        return;
    }
    // Stored as 0x80 for down and 0 for up, matching the KeyEvent convention.
    d.keys.push_back({scanCode, static_cast<uint8_t>(down ? 0x80 : 0), timeMs});
}

int32_t DroppedKeyEvents()
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    return Dev().droppedKeys;
}

void SetMouseCaps(const MouseCaps& caps)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    Dev().mouseCaps = caps;
}

// Accumulates until a MouseRead clears it, so several feeds between reads sum.
void FeedMouseMotion(int32_t dx, int32_t dy, int32_t dz)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    MouseState& m = Dev().mouseMotion;
    m.dx += dx;
    m.dy += dy;
    m.dz += dz;
}

void FeedMouseButton(int32_t button, bool down)
{
    // Buttons outside 0..3 are ignored without error.
    if (button < 0 || button >= 4) {
        return;
    }
    std::lock_guard<std::mutex> guard(Dev().lock);
    Dev().mouseMotion.buttons[button] = down ? 0x80 : 0;
}

// Replaces the held motion rather than adding to it; zeros stop it.
void SetMouseHeldMotion(int32_t dx, int32_t dy, int32_t dz)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    Dev().heldDx = dx;
    Dev().heldDy = dy;
    Dev().heldDz = dz;
}

int32_t MouseAcquireCount()
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    return Dev().mouseAcquires;
}

int32_t AttachJoystick(const std::string& instanceName, const std::string& productName, uint32_t axisMask,
                       int32_t buttons, int32_t hats)
{
    Devices& d = Dev();
    std::lock_guard<std::mutex> guard(d.lock);
    // At 255 attached joysticks a further one is refused with -1.
    if (static_cast<int32_t>(d.joysticks.size()) >= MAX_ATTACHED) {
        return -1;
    }
    Attached a;
    a.instance = {instanceName, productName};
    // Only the low 8 bits are kept, one per JOY_AXES slot.
    a.axisMask = axisMask & 0xFF;
    // Out-of-range counts are clamped; for example, 200 buttons become 128 and -1 hats become 0.
    a.buttons = std::clamp(buttons, 0, 128);
    a.hats = std::clamp(hats, 0, 16);
    a.state = CentredState();
    d.joysticks.push_back(a);
    // The answer is the joystick's position in the list, the index used by enumeration,
    // JoystickCreate and the Feed functions.
    return static_cast<int32_t>(d.joysticks.size()) - 1;
}

void FeedJoystickAxis(int32_t attached, int32_t axis, int32_t value)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    auto& list = Dev().joysticks;
    // Bad indices are ignored. Values are clamped, so 70000 becomes 65535 and -5 becomes 0.
    if (attached >= 0 && attached < static_cast<int32_t>(list.size()) && axis >= 0 && axis < JOY_AXES) {
        list[static_cast<size_t>(attached)].state.axes[axis] = std::clamp(value, 0, 65535);
    }
}

void FeedJoystickButton(int32_t attached, int32_t button, bool down)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    auto& list = Dev().joysticks;
    if (attached >= 0 && attached < static_cast<int32_t>(list.size()) && button >= 0 && button < JOY_BUTTONS) {
        list[static_cast<size_t>(attached)].state.buttons[button] = down ? 0x80 : 0;
    }
}

void FeedJoystickHat(int32_t attached, int32_t hat, uint32_t value)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    auto& list = Dev().joysticks;
    if (attached >= 0 && attached < static_cast<int32_t>(list.size()) && hat >= 0 && hat < JOY_HATS) {
        // Hat values are stored as given, unclamped.
        list[static_cast<size_t>(attached)].state.hats[hat] = value;
    }
}

void FailReads(DeviceKind kind, Result result, int32_t times)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    FaultOf(kind).result = result;
    // A negative count acts as 0, which also cancels failures still pending.
    FaultOf(kind).times = std::max(times, 0);
}

void FailCreate(DeviceKind kind, bool fail)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    FaultOf(kind).failCreate = fail;
}

void FailEnumeration(bool fail)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    Dev().failEnumeration = fail;
}

int32_t ReadCalls(DeviceKind kind)
{
    std::lock_guard<std::mutex> guard(Dev().lock);
    return FaultOf(kind).reads;
}

}  // namespace plat::dev
