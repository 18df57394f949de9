// pads.cpp -- the emulated controllers: pad records, update and latching, menu tests, pak watching,
// rumble on the pads, the per-player control input, and the frame's controller gathering.
#include "pads/pads.h"

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "base/console.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/switches.h"
#include "input/input.h"
#include "pads/demo.h"
#include "pads/padhooks.h"

// Local pads come first, then the remote slots used in a network session. g_AnyPad combines the
// local pads and is latched like them.
PadRecord g_Pads[MAX_PADS];
PadRecord g_AnyPad;

namespace {

// PadUpdate keeps timers only for the low 20 bits of the button mask.
constexpr int32_t UPDATED_TIMERS = 20;          // 16 buttons and 4 stick directions
// A stick value beyond ±30 sets a direction bit; exactly 30 does not.
constexpr int32_t STICK_DIRECTION_THRESHOLD = 30;
constexpr int32_t STICK_LIMIT = 80;
// A second press within 30 ticks of the first counts as a double press.
constexpr int32_t DOUBLE_PRESS_TICKS = 30;      // also where the time since a press stops
// A held button first repeats after 48 ticks and then every 5 ticks.
constexpr int32_t REPEAT_FIRST_TICKS = 48;
constexpr int32_t REPEAT_NEXT_TICKS = 5;
// A button released after being held for 16 ticks or fewer counts as a tap.
constexpr int32_t TAP_TICKS = 16;
constexpr int32_t HELD_TIME_LIMIT = 255;
constexpr int32_t READ_STATE_IDLE = 2;          // the only read state this host sets
constexpr uint8_t STATUS_PAK_PRESENT = 0x1;

// Each menu direction accepts the stick, the d-pad or the C button of that side.
constexpr uint32_t MENU_LEFT_MASK = PAD_STICK_LEFT | PAD_LEFT | PAD_C_LEFT;
constexpr uint32_t MENU_RIGHT_MASK = PAD_STICK_RIGHT | PAD_RIGHT | PAD_C_RIGHT;
constexpr uint32_t MENU_UP_MASK = PAD_STICK_UP | PAD_UP | PAD_C_UP;
constexpr uint32_t MENU_DOWN_MASK = PAD_STICK_DOWN | PAD_DOWN | PAD_C_DOWN;
constexpr uint32_t C_BUTTONS = PAD_C_UP | PAD_C_DOWN | PAD_C_LEFT | PAD_C_RIGHT;

constexpr int32_t SOUND_MENU_CONFIRM = 300;
constexpr int32_t SOUND_MENU_MOVE = 301;

// The console's controller status record.
struct PadStatus {
    uint16_t type;
    uint8_t status;
    uint8_t error;
};

// The effect slots behind g_AnyPad's rumble list; each local pad uses its own rumbleSlots.
RumbleEffect s_AnyPadRumbleSlots[ANY_PAD_RUMBLE_SLOTS];

// The token lock behind PadLockAcquire. The status queue is handed to QueryPadsPresent and the
// motor calls.
MessageQueue s_PadLock;
QueueMessage s_PadLockSlot;
MessageQueue s_StatusQueue;
QueueMessage s_StatusSlot;
// The queues are created only once, so a second PadInit reuses them.
bool s_QueuesCreated = false;

// One status per local pad. QueryPadsPresent fills these in PadInit, and PadSetStatusError and
// PadSetPakPresent change them.
PadStatus s_Status[LOCAL_PADS];
uint8_t s_PresentPattern = 0;
int32_t s_PresentCount = 0;
int32_t s_LowestPresent = -1;
int32_t s_ReadState = READ_STATE_IDLE;
int32_t s_PadsInitialised = 0;
int32_t s_MenuSounds = 1;

// While a pad is watched, s_PakSeen records that a pak was present, s_PakRemoved that it later
// went, and s_PakInserted that one came back after a removal.
uint8_t s_PakWatch[LOCAL_PADS];
uint8_t s_PakSeen[LOCAL_PADS];
uint8_t s_PakRemoved[LOCAL_PADS];
uint8_t s_PakInserted[LOCAL_PADS];

// Out-of-range indices return null, so every PadExt setter below silently ignores them.
PadExtension* Ext(int32_t index)
{
    if (index < 0 || index >= MAX_PADS) {
        return nullptr;
    }
    return &g_Pads[index].ext;
}

// One of two opposite stick directions: pressing it lets go of the other.
void SetOpposed(uint32_t& direction, uint32_t& opposite, int32_t value)
{
    direction = value != 0;
    if (value != 0) opposite = 0;
}

// An axis sums its moves within a frame; any marked move makes it active.
void AddToAxis(float& axis, uint32_t& active, float x, int32_t markActive)
{
    axis += x;
    if (markActive != 0) active = 1;
}

bool IsLocalIndex(int32_t index) { return index >= 0 && index < LOCAL_PADS; }

// Frees every slot of the pad's effect list (owners forget their handles) and rebuilds it.
void ResetPadRumbleList(PadRecord* pad)
{
    RumbleStopAll(&pad->rumble);
    // g_AnyPad has no slot array of its own, so it uses this file's slots.
    if (pad == &g_AnyPad) {
        RumbleListInit(&pad->rumble, s_AnyPadRumbleSlots, ANY_PAD_RUMBLE_SLOTS);
    } else {
        RumbleListInit(&pad->rumble, pad->rumbleSlots, PAD_RUMBLE_SLOTS);
    }
}

// Only the live and accumulated masks are cleared; the latched ones are left as they are.
void ClearMasks(PadRecord* pad)
{
    pad->previousHeld = 0;
    pad->held = 0;
    pad->pressedAcc = 0;
    pad->tapAcc = 0;
    pad->doubleAcc = 0;
    pad->repeatAcc = 0;
}

// For example, 100 gives 80 and -128 gives -80.
int8_t ClampStick(int32_t value)
{
    if (value == -128) {
        value = -127;
    }
    return static_cast<int8_t>(std::clamp(value, -STICK_LIMIT, STICK_LIMIT));
}

void PlayMenuSound(int32_t effectId)
{
    if (s_MenuSounds != 0) {
        SoundPlay(effectId);
    }
}

bool AnyMenuOpenFor(PadRecord* pad)
{
    return g_PadHooks.menuOpenFor(pad) != 0;
}

} // namespace

// ---- Set-up -------------------------------------------------------------------------------

int32_t PadReset(PadRecord* pad, int32_t index)
{
    pad->present = 0;
    pad->index = static_cast<uint8_t>(index);
    ClearMasks(pad);
    for (PadButtonTimer& timer : pad->timers) {
        // Each timer starts with its repeat countdown at the first-repeat delay.
        timer = {0, 0, REPEAT_FIRST_TICKS, 0};
    }
    pad->latchedPreviousHeld = 0;
    pad->latchedHeld = 0;
    pad->latchedPressed = 0;
    pad->latchedTap = 0;
    pad->latchedDouble = 0;
    pad->latchedRepeat = 0;
    pad->stickX = 0;
    pad->stickY = 0;
    pad->latchedStickX = 0;
    pad->latchedStickY = 0;
    pad->rumbleLevel = 0;
    pad->rumbleWords[0] = 0;
    pad->rumbleWords[1] = 0;
    ResetPadRumbleList(pad);
    // Remote pads have no status record of their own; on this host every pad is present.
    const bool absent = IsLocalIndex(index) && (s_Status[index].error & PAD_STATUS_ERROR_ABSENT) != 0;
    // Returns 1 when the pad is present. A local pad counts as absent only when its status carries
    // the absent bit.
    pad->present = absent ? 0 : 1;
    return static_cast<int32_t>(pad->present);
}

uint8_t PadStatusError(int32_t controller)
{
    return IsLocalIndex(controller) ? s_Status[controller].error : 0;
}

void PadSetStatusError(int32_t controller, uint8_t error)
{
    if (IsLocalIndex(controller))
        s_Status[controller].error = error;
}

// Local pads are reset after QueryPadsPresent has filled their status. Remote slots are reset only
// while a network session is open. Pak flags are cleared but watch flags are kept. Returns the
// lowest present local index, or -1 when none is present.
int32_t PadInit()
{
    RumbleListInit(&g_AnyPad.rumble, s_AnyPadRumbleSlots, ANY_PAD_RUMBLE_SLOTS);
    s_ReadState = READ_STATE_IDLE;
    if (!s_QueuesCreated) {
        QueueCreate(&s_StatusQueue, &s_StatusSlot, 1);
        TokenLockCreate(&s_PadLock, &s_PadLockSlot);
        s_QueuesCreated = true;
    }
    QueryPadsPresent(&s_StatusQueue, &s_PresentPattern, s_Status);
    if (g_NetSessionOpen != 0) {
        // Every remote slot, so that all 32 remote players get their input.
        for (int32_t i = MAX_PADS - 1; i >= LOCAL_PADS; --i) {
            PadReset(&g_Pads[i], i);
        }
    }
    for (int32_t i = LOCAL_PADS - 1; i >= 0; --i) {
        PadReset(&g_Pads[i], i);
        s_PakSeen[i] = 0;
        s_PakRemoved[i] = 0;
        s_PakInserted[i] = 0;
    }
    // The count and the lowest present index are rebuilt from scratch on every call.
    s_PresentCount = 0;
    s_LowestPresent = -1;
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        if (g_Pads[i].present != 0) {
            s_PresentCount += 1;
            if (s_LowestPresent < 0) {
                s_LowestPresent = i;
            }
        }
    }
    s_PadsInitialised = 1;
    return s_LowestPresent;
}

int32_t PadsInitialised() { return s_PadsInitialised; }

// ---- Update and latching ------------------------------------------------------------------

void PadUpdate(PadRecord* pad, int32_t x, int32_t y, uint32_t buttons, uint32_t ticks)
{
    // Pads marked absent are skipped, so their accumulators stay empty.
    if (pad == nullptr || pad->present == 0) {
        return;
    }
    uint32_t mask = buttons;
    if (x < -STICK_DIRECTION_THRESHOLD) mask |= PAD_STICK_LEFT;
    if (x > STICK_DIRECTION_THRESHOLD) mask |= PAD_STICK_RIGHT;
    if (y < -STICK_DIRECTION_THRESHOLD) mask |= PAD_STICK_DOWN;
    if (y > STICK_DIRECTION_THRESHOLD) mask |= PAD_STICK_UP;
    pad->stickX = ClampStick(x);
    pad->stickY = ClampStick(y);

    const uint32_t previous = pad->held;
    pad->previousHeld = previous;
    pad->held = mask;
    // newly holds the bits set now that were clear before. For example, previous 0110 and mask
    // 0011 give 0001.
    const uint32_t newly = (previous ^ mask) & mask;
    pad->pressedAcc |= newly;
    // A fresh press counts as a repeat at once, so a menu moves on the press itself and not only
    // after the first delay.
    pad->repeatAcc |= newly;

    // The timers are 8-bit: work in int and saturate, so a long frame never wraps them.
    const int32_t t = static_cast<int32_t>(std::min<uint32_t>(ticks, 1u << 16));
    for (int32_t b = 0; b < UPDATED_TIMERS; ++b) {
        const uint32_t bit = 1u << b;
        PadButtonTimer& timer = pad->timers[b];
        if ((newly & bit) != 0) {
            // Presses pair off. The second press within 30 ticks sets the double bit and resets
            // pressCount to 0, so a third press starts a new pair.
            if (timer.sinceLastPress < DOUBLE_PRESS_TICKS) {
                timer.pressCount += 1;
                timer.sinceLastPress = 0;
                if (timer.pressCount >= 2) {
                    pad->doubleAcc |= bit;
                    timer.pressCount = 0;
                }
            } else {
                timer.pressCount = 1;
                timer.sinceLastPress = 0;
            }
        }
        // sinceLastPress stops at 30, so 30 means "too long ago" for a double press. A press made
        // this update has its own ticks added here.
        timer.sinceLastPress = static_cast<uint8_t>(std::min(timer.sinceLastPress + t, DOUBLE_PRESS_TICKS));
        if ((mask & bit) != 0) {
            timer.heldTime = static_cast<uint8_t>(std::min(timer.heldTime + t, HELD_TIME_LIMIT));
            // With one tick per update, the countdown reaches -1 on the 49th held update, fires,
            // and goes to 4, then fires every 5 updates. With more than 5 ticks per update it
            // keeps falling and fires on every update; the clamp keeps it in int8 range.
            int32_t countdown = timer.repeatCountdown - t;
            if (countdown < 0) {
                countdown += REPEAT_NEXT_TICKS;
                pad->repeatAcc |= bit;
            }
            timer.repeatCountdown = static_cast<int8_t>(std::clamp(countdown, -128, 127));
        } else {
            // A tap needs a release on this update after a hold of 16 ticks or fewer, counting the
            // ticks of the press update.
            if (timer.heldTime <= TAP_TICKS && (previous & bit) != 0) {
                pad->tapAcc |= bit;
            }
            timer.heldTime = 0;
            timer.repeatCountdown = REPEAT_FIRST_TICKS;
            // Releasing a button also withdraws a repeat accumulated earlier in the same latch
            // period.
            pad->repeatAcc &= ~bit;
        }
    }
}

// The accumulators gather every PadUpdate since the last latch. Latching moves them into the
// latched fields and clears them, so each press shows up in exactly one latched frame.
void PadLatch(PadRecord* pad)
{
    pad->latchedStickX = pad->stickX;
    pad->latchedStickY = pad->stickY;
    pad->latchedPreviousHeld = pad->latchedHeld;
    pad->latchedHeld = pad->held;
    pad->latchedPressed = pad->pressedAcc;
    pad->latchedTap = pad->tapAcc;
    pad->latchedDouble = pad->doubleAcc;
    pad->latchedRepeat = pad->repeatAcc;
    pad->pressedAcc = 0;
    pad->tapAcc = 0;
    pad->doubleAcc = 0;
    pad->repeatAcc = 0;
}

// Only local pads and g_AnyPad are latched here; GatherControllers latches the remote pads itself.
void PadLatchAll()
{
    if (s_PadsInitialised == 0) {
        return;
    }
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        PadLatch(&g_Pads[i]);
    }
    PadLatch(&g_AnyPad);
}

void PadRead()
{
    // The console's status and data reads have no counterpart here: nothing to do in state 2.
    if (s_ReadState == READ_STATE_IDLE) {
        return;
    }
}

// ---- Pad lock -----------------------------------------------------------------------------

int32_t PadLockAcquire(int32_t block)
{
    // Returns 1 only when the token was taken, and callers release the lock only in that case.
    return TokenLockTake(&s_PadLock, block != 0 ? QUEUE_BLOCK : QUEUE_NOBLOCK) == 0 ? 1 : 0;
}

void PadLockRelease() { TokenLockRelease(&s_PadLock); }

// ---- Reads and the PC extension -----------------------------------------------------------

uint16_t PadGetButtons(int32_t index)
{
    if (index < 0 || index >= MAX_PADS) {
        return 0;
    }
    // Only the low 16 bits of the latched held mask are returned.
    return static_cast<uint16_t>(g_Pads[index].latchedHeld & 0xFFFF);
}

uint32_t PadExtGetPlayerFlag(int32_t index)
{
    const PadExtension* ext = Ext(index);
    return ext != nullptr ? ext->playerFlag : 0;
}

void PadExtRaiseNetAction(int32_t index)
{
    if (PadExtension* ext = Ext(index)) ext->netActionRequest = 1;
}

void PadExtSetStickUp(int32_t value, int32_t index)
{
    if (PadExtension* ext = Ext(index)) SetOpposed(ext->stickUp, ext->stickDown, value);
}

void PadExtSetStickDown(int32_t value, int32_t index)
{
    if (PadExtension* ext = Ext(index)) SetOpposed(ext->stickDown, ext->stickUp, value);
}

void PadExtSetStickRight(int32_t value, int32_t index)
{
    if (PadExtension* ext = Ext(index)) SetOpposed(ext->stickRight, ext->stickLeft, value);
}

void PadExtSetStickLeft(int32_t value, int32_t index)
{
    if (PadExtension* ext = Ext(index)) SetOpposed(ext->stickLeft, ext->stickRight, value);
}

void PadExtAddAxis0(float x, int32_t index, int32_t markActive)
{
    if (PadExtension* ext = Ext(index)) AddToAxis(ext->axis0, ext->axis0Active, x, markActive);
}

void PadExtAddTurn(float x, int32_t index, int32_t markActive)
{
    if (PadExtension* ext = Ext(index)) AddToAxis(ext->turnDelta, ext->turnActive, x, markActive);
}

void PadExtAddAxis3(float x, int32_t index, int32_t markActive)
{
    if (PadExtension* ext = Ext(index)) AddToAxis(ext->axis3, ext->axis3Active, x, markActive);
}

void PadExtAddLook(float x, int32_t index, int32_t active)
{
    if (PadExtension* ext = Ext(index)) {
        ext->lookActive = static_cast<uint32_t>(active);
        ext->lookDelta += x;
    }
}

void PadExtClearLookFlag(int32_t index)
{
    if (PadExtension* ext = Ext(index)) ext->lookActive = 0;
}

void PadExtSelectWeapon(int32_t weapon, int32_t index)
{
    if (PadExtension* ext = Ext(index)) {
        ext->weaponSelectRequested = 1;
        ext->weaponIndex = weapon;
    }
}

void PadExtCentreView(int32_t index)
{
    if (PadExtension* ext = Ext(index)) ext->centreViewRequested = 1;
}

void PadExtSetMapScroll(uint32_t bits, int32_t index)
{
    if (PadExtension* ext = Ext(index)) {
        ext->mapScrollActive = 1;
        // Bits of 0 clear the scroll, and any other bits add to it; either way the scroll is
        // marked active.
        ext->mapScrollBits = bits == 0 ? 0 : (ext->mapScrollBits | bits);
    }
}

void PadExtClearMapScroll(uint32_t bits, int32_t index)
{
    if (PadExtension* ext = Ext(index)) {
        ext->mapScrollBits &= ~bits;
        // The scroll goes inactive only when its last bit is cleared.
        if (ext->mapScrollBits == 0) ext->mapScrollActive = 0;
    }
}

void PadExtSetZoom(int32_t index, int32_t in)
{
    if (PadExtension* ext = Ext(index)) {
        ext->zoomRequested = 1;
        ext->zoomDirection = in != 0 ? 1 : 0;
    }
}

void PadExtClearZoom(int32_t index)
{
    if (PadExtension* ext = Ext(index)) ext->zoomRequested = 0;
}

void PadExtSetWeaponCycle(int32_t index, int32_t value)
{
    if (PadExtension* ext = Ext(index)) ext->weaponCycle = value;
}

void PadExtClearAll()
{
    // Map scroll, zoom, the player flag and the network action outlive the poll.
    for (PadRecord& pad : g_Pads) {
        PadExtension& ext = pad.ext;
        ext.axis0Active = 0;
        ext.turnActive = 0;
        ext.lookActive = 0;
        ext.axis3Active = 0;
        ext.weaponSelectRequested = 0;
        ext.centreViewRequested = 0;
        ext.stickRight = 0;
        ext.stickLeft = 0;
        ext.stickUp = 0;
        ext.stickDown = 0;
        ext.axis0 = 0.0f;
        ext.turnDelta = 0.0f;
        ext.lookDelta = 0.0f;
        ext.axis3 = 0.0f;
        ext.weaponIndex = 0;
        ext.weaponCycle = 0;
    }
}

// ---- Menu tests ---------------------------------------------------------------------------

int32_t PadMenuStart(const PadRecord* pad)
{
    // Start counts as pressed even during a cut-scene; only the sound is left out then.
    if (pad == nullptr || (pad->latchedPressed & PAD_START) == 0) {
        return 0;
    }
    if (g_PadHooks.cinemaIsPlaying() == 0) {
        PlayMenuSound(SOUND_MENU_CONFIRM);
    }
    return 1;
}

int32_t PadMenuConfirm(const PadRecord* pad)
{
    if (pad == nullptr || (pad->latchedPressed & (PAD_A | PAD_B | PAD_START)) == 0) {
        return 0;
    }
    PlayMenuSound(SOUND_MENU_CONFIRM);
    return 1;
}

namespace {

int32_t MenuDirection(const PadRecord* pad, uint32_t mask)
{
    // Uses the repeat mask, so a direction fires on the press and then at the auto-repeat rate.
    if (pad == nullptr || (pad->latchedRepeat & mask) == 0) {
        return 0;
    }
    PlayMenuSound(SOUND_MENU_MOVE);
    return 1;
}

} // namespace

int32_t PadMenuLeft(const PadRecord* pad) { return MenuDirection(pad, MENU_LEFT_MASK); }
int32_t PadMenuRight(const PadRecord* pad) { return MenuDirection(pad, MENU_RIGHT_MASK); }
int32_t PadMenuUp(const PadRecord* pad) { return MenuDirection(pad, MENU_UP_MASK); }
int32_t PadMenuDown(const PadRecord* pad) { return MenuDirection(pad, MENU_DOWN_MASK); }

void MenuSoundsOff() { s_MenuSounds = 0; }
void MenuSoundsOn() { s_MenuSounds = 1; }

// ---- Controller-pak watching --------------------------------------------------------------

void PadWatchPak(int32_t index)
{
    if (IsLocalIndex(index)) s_PakWatch[index] = 1;
}

void PadUnwatchPak(int32_t index)
{
    if (IsLocalIndex(index)) s_PakWatch[index] = 0;
}

void PadWatchAllPaks()
{
    for (int32_t i = 0; i < LOCAL_PADS; ++i) PadWatchPak(i);
}

void PadUnwatchAllPaks()
{
    for (int32_t i = 0; i < LOCAL_PADS; ++i) PadUnwatchPak(i);
}

// For example, a watched pad with a pak sets seen; once the pak is pulled, removed is set; when a
// pak is back, inserted is set and removed is cleared. Unwatching a pad clears all three flags.
void PadTrackPakChanges()
{
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        if (s_PakWatch[i] == 0) {
            s_PakSeen[i] = 0;
            s_PakRemoved[i] = 0;
            s_PakInserted[i] = 0;
        } else if ((s_Status[i].status & STATUS_PAK_PRESENT) != 0) {
            s_PakSeen[i] = 1;
            if (s_PakRemoved[i] != 0) {
                s_PakInserted[i] = 1;
                s_PakRemoved[i] = 0;
            }
        } else if (s_PakSeen[i] != 0) {
            s_PakRemoved[i] = 1;
        }
    }
}

// Only the status bit changes; the watch flags follow at the next PadTrackPakChanges.
void PadSetPakPresent(int32_t index, int32_t present)
{
    if (!IsLocalIndex(index)) return;
    if (present != 0)
        s_Status[index].status = static_cast<uint8_t>(s_Status[index].status | STATUS_PAK_PRESENT);
    else
        s_Status[index].status = static_cast<uint8_t>(s_Status[index].status & ~STATUS_PAK_PRESENT);
}

// Takes the inserted flag and clears it. An unwatched pad returns 0 and leaves its flag as it is.
int32_t PadTakePakInserted(int32_t index)
{
    if (!IsLocalIndex(index) || s_PakWatch[index] == 0) {
        return 0;
    }
    const int32_t inserted = s_PakInserted[index];
    s_PakInserted[index] = 0;
    return inserted;
}

// Reads the inserted flag without clearing it.
int32_t PadPakInserted(int32_t index) { return IsLocalIndex(index) ? s_PakInserted[index] : 0; }

// True when any local status lacks the absent bit.
int32_t AnyPadConnected()
{
    for (const PadStatus& status : s_Status) {
        if ((status.error & PAD_STATUS_ERROR_ABSENT) == 0) {
            return 1;
        }
    }
    return 0;
}

// ---- Rumble on the pads -------------------------------------------------------------------

void PadStopRumble(PadRecord* pad)
{
    if (pad == nullptr) {
        return;
    }
    // Waits for the lock; it is released at the end only if it was taken.
    const int32_t locked = PadLockAcquire(1);
    PadRead();
    s_ReadState = READ_STATE_IDLE;
    pad->rumbleLevel = 0;
    pad->rumbleWords[0] = 0;
    pad->rumbleWords[1] = 0;
    ResetPadRumbleList(pad);
    // The console started and stopped the motor here; no motor answers on this host.
    MotorInitStub(&s_StatusQueue, pad->motorState, pad->index);
    MotorControlStub(pad->motorState, pad->index);
    MotorControlStub(pad->motorState, pad->index);
    // motorPresent is set only when this second init returns 0; a failure leaves it as it was.
    if (MotorInitStub(&s_StatusQueue, pad->motorState, pad->index) == 0) {
        pad->motorPresent = 1;
    }
    s_ReadState = READ_STATE_IDLE;
    if (locked != 0) {
        PadLockRelease();
    }
}

void PadSetRumble(PadRecord* pad, uint32_t level)
{
    if (pad == nullptr) {
        return;
    }
    // A level of 0 stops the pad fully and frees its effects; any other level is just stored.
    if (level == 0) {
        PadStopRumble(pad);
        return;
    }
    pad->rumbleLevel = level;
}

void PadStopAllRumble()
{
    if (s_PadsInitialised == 0) {
        return;
    }
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        if (g_Pads[i].present != 0) {
            PadStopRumble(&g_Pads[i]);
        }
    }
}

// The level is stored on every local pad, present or not. A level of 0 also stops the present pads
// and g_AnyPad's effects.
void PadSetRumbleAll(uint32_t level)
{
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        g_Pads[i].rumbleLevel = level;
    }
    if (level != 0) {
        return;
    }
    PadStopAllRumble();
    RumbleStopAll(&g_AnyPad.rumble);
}

// ---- Player control input -----------------------------------------------------------------

void PlayerInputBind(PlayerControlInput* input, PadRecord* pad)
{
    *input = PlayerControlInput{};
    // Binding clears every field, including look, which PlayerInputRead then accumulates from
    // frame to frame.
    input->pad = pad;
}

void PlayerInputRead(PlayerControlInput* input, const PlayerRecord* player)
{
    const PadRecord* pad = input->pad;
    if (pad == nullptr) {
        return;
    }
    input->held = pad->latchedHeld;
    input->pressed = pad->latchedPressed;
    input->tap = pad->latchedTap;
    input->doublePress = pad->latchedDouble;
    input->repeat = pad->latchedRepeat;

    const uint32_t held = pad->latchedHeld;
    // Right wins over left and up wins over down when both are held. turn divides the stick by its
    // ±80 limit, which gives -1..1.
    input->strafe = (held & PAD_C_RIGHT) != 0 ? 1.0f : (held & PAD_C_LEFT) != 0 ? -1.0f : 0.0f;
    input->move = (held & PAD_C_UP) != 0 ? 1.0f : (held & PAD_C_DOWN) != 0 ? -1.0f : 0.0f;
    input->turn = static_cast<float>(pad->latchedStickX) / 80.0f;

    // Without a player, every look setting reads 0.
    const PadPlayerLook playerLook = player != nullptr ? g_PadHooks.playerLook(player) : PadPlayerLook{};
    const bool freeLook = playerLook.hasControl != 0 && playerLook.controlScheme == 0;
    const float stickY = static_cast<float>(pad->latchedStickY) / 80.0f;
    // In free look the view follows the stick directly instead of accumulating.
    if (freeLook) {
        input->look = stickY;
    } else if (player == nullptr || playerLook.lookLocked == 0) {
        // The default sensitivity of 128 gives a rate of 1. A sensitivity of 255 gives (255/128 -
        // 1) * 0.75 + 1 ≈ 1.74, and 0 gives 0.25.
        const float lookSpeed = playerLook.hasControl != 0 ? playerLook.verticalSensitivity : 128.0f;
        // A damping of 1 leaves 1 - 0.99 = 0.01 of the speed.
        const float damping = player != nullptr ? 1.0f - playerLook.lookDamping * 0.99f : 1.0f;
        if (pad->latchedStickY != 0) {
            const float rate = (lookSpeed / 128.0f - 1.0f) * 0.75f + 1.0f;
            // For example, a full stick (1.0) at rate 1, with 1 tick and no damping, adds 0.1 per
            // frame.
            input->look += rate * g_FrameTicks * 0.1f * damping * stickY;
        } else if (input->move != 0.0f && (player == nullptr || playerLook.lookHold == 0)) {
            // Moving without looking re-centres the view.
            const float step = std::fabs(damping * input->move * 0.1f);
            // The view steps toward 0 without crossing it.
            input->look = input->look > 0.0f ? std::max(input->look - step, 0.0f)
                                             : std::min(input->look + step, 0.0f);
        }
    }
    input->look = std::clamp(input->look, -1.0f, 1.0f);

    const bool linear = g_NetSessionOpen != 0 && *g_PadHooks.netLinearControl != 0;
    // Outside a linear network session the response is cubic, so half a stick (0.5) gives 0.125.
    input->turnResponse = linear ? input->turn : input->turn * input->turn * input->turn;
    input->strafeResponse = linear ? input->strafe : input->strafe * input->strafe * input->strafe;
    input->lookCopy = input->look;
    input->moveCopy = input->move;
}

// ---- Gathering ----------------------------------------------------------------------------

void GatherControllers(GameState* /*state*/)
{
    // In benchmark mode no device is polled and only the demo drives the pads.
    if (g_CommandLine.benchmark != 0) {
        // No device is polled: latching the idle pads keeps the previous latched masks moving, so
        // the demo's own presses are told apart from a player's.
        PadLatchAll();
        DemoOverridePads();
        return;
    }
    // g_ControllerStates is read only after PollInput.
    PollInput();

    // g_AnyPad is rebuilt each frame from the local pads' masks; PadUpdate never runs on it.
    g_AnyPad.held = 0;
    g_AnyPad.pressedAcc = 0;
    g_AnyPad.tapAcc = 0;
    g_AnyPad.doubleAcc = 0;
    g_AnyPad.repeatAcc = 0;
    g_AnyPad.stickX = 0;
    g_AnyPad.stickY = 0;

    const bool network = g_NetSessionOpen != 0;
    const PadHooks& h = g_PadHooks;
    // For example, when the level is over and no menu is open for a pad, only Start, Z and R get
    // through.
    if (network && (*h.netLevelOver != 0 || *h.netConnectionBroken != 0 || *h.netJoining != 0)) {
        for (int32_t i = 0; i < LOCAL_PADS; ++i) {
            uint32_t allowed = PAD_START;
            if (*h.netLevelOver != 0) {
                allowed |= PAD_Z | PAD_R;
            }
            if (AnyMenuOpenFor(&g_Pads[i])) {
                allowed |= PAD_Z | C_BUTTONS;
            }
            g_ControllerStates[i].buttons = static_cast<uint16_t>(g_ControllerStates[i].buttons & allowed);
        }
    }

    const uint32_t ticks = InputTicks();
    // In a network session only pad 0 is local; the other slots come from remote players.
    const int32_t localPads = network ? 1 : LOCAL_PADS;
    for (int32_t i = 0; i < localPads; ++i) {
        PadRecord& pad = g_Pads[i];
        const ControllerState& input = g_ControllerStates[i];
        PadUpdate(&pad, input.stickX, input.stickY, input.buttons, ticks);
        g_AnyPad.held |= pad.held;
        g_AnyPad.pressedAcc |= pad.pressedAcc;
        g_AnyPad.tapAcc |= pad.tapAcc;
        g_AnyPad.doubleAcc |= pad.doubleAcc;
        g_AnyPad.repeatAcc |= pad.repeatAcc;
    }
    if (network) {
        // Remote players drive the other pads; 1-3 are latched with the local ones below.
        for (int32_t i = localPads; i < MAX_PADS; ++i) {
            const ControllerState& input = g_ControllerStates[i];
            PadUpdate(&g_Pads[i], input.stickX, input.stickY, input.buttons, ticks);
            if (i >= LOCAL_PADS) {
                // PadLatchAll covers only local indices, so the remote pads are latched here.
                PadLatch(&g_Pads[i]);
            }
        }
    }
    // Latching comes before DemoOverridePads so that the demo's values overwrite the freshly
    // latched ones.
    PadLatchAll();
    DemoOverridePads();
}
