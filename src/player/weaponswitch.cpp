// weaponswitch.cpp -- how the player asks for another weapon: the swap when the body enters or
// leaves water or mounts, direct selection and cycling, the weapon wheel as a drum and as the
// quick-select ring, and the scope with its HUD item.
#include <algorithm>
#include <cmath>

#include "actors/actors.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "menus/menus.h"
#include "pads/rumble.h"
#include "player/player.h"
#include "player/weapons.h"
#include "player/weaponinternal.h"
#include "world/world.h"

using namespace weapon;

const int16_t g_QuickSelectPages[3][2][8] = {
    {{0, 23, 2, 4, 6, 8, 10, 11}, {24, -1, 25, -1, 26, -1, 27, -1}},
    {{12, 13, 14, 15, 16, 20, 21, 22}, {28, -1, 29, -1, 30, -1, 31, -1}},
    {{0, -1, 1, -1, 17, -1, 18, -1}, {-1, -1, 32, -1, -1, -1, 33, -1}},
};

namespace {

constexpr int32_t WHEEL_CLOSED = 0;
constexpr int32_t WHEEL_OPENING = 1;
constexpr int32_t WHEEL_OPEN = 2;
constexpr int32_t WHEEL_CLOSING = 3;
constexpr float OPEN_RATE = 0.25f;
constexpr float PULSE_RATE = 30.0f * MATH_PI / 180.0f;
constexpr float TARGET_SCALE = 0.25f;
constexpr int32_t QUICK_SLOTS = 8;
constexpr int32_t QUICK_RADIUS_SQ = 3600;
constexpr int32_t QUICK_DIAGONAL = 45;
constexpr int8_t DIGITAL_AXIS = 80;
constexpr int32_t CYCLE_WEAPONS = 24;
constexpr int32_t CHARACTER_NO_WHEEL = 10;
constexpr int32_t HUD_ITEM_PLASMA = 3203;
constexpr float HUD_ITEM_RISE = 3.75f;
constexpr float ZOOM_STEP = 0.025f;
constexpr float ZOOM_LOW = 0.2f;
constexpr float ZOOM_SPLIT_PLASMA = 0.7f;
constexpr float DEGREES = MATH_PI / 180.0f;

uint32_t Pressed(const PlayerRecord* p)
{
    // The movement consumes the record's presses; the weapon buttons read the pad's.
    return p->input.pad != nullptr ? p->input.pad->latchedPressed | p->input.pressed : p->input.pressed;
}

float WrapPi(float a)
{
    while (a > MATH_PI) a -= 2.0f * MATH_PI;
    while (a < -MATH_PI) a += 2.0f * MATH_PI;
    return a;
}

// A weapon goes on the drum when owned, usable in the weapon actor's medium, and not the lower of
// two owned alternates.
bool OnDrum(const PlayerRecord* p, int32_t w)
{
    if (p->owned[w] == 0 || !UsableIn(w, WeaponActorEnvironment(p))) return false;
    const int32_t alt = g_Weapons[w]->alternate;
    return !(ValidWeapon(alt) && p->owned[alt] != 0 && alt > w);
}

void SetEntry(WheelEntry* e, int32_t w, float angle, const PlayerRecord* p)
{
    e->weapon = w;
    e->record = ValidWeapon(w) ? g_Weapons[w] : nullptr;
    e->usable = ValidWeapon(w) && p->owned[w] != 0 && WheelUsable(p, w) ? 1 : 0;
    e->angle = angle;
    e->scale = 0.0f;
    e->targetScale = TARGET_SCALE;
}

void CloseAtOnce(WeaponWheel* wheel)
{
    wheel->wheelState = WHEEL_CLOSED;
    wheel->openTimer = 0.0f;
    wheel->selected = -1;
    wheel->openness = 0.0f;
}

bool UnderWater(const PlayerRecord* p) { return (BodyEnvironment(p) & AI_IN_LIQUID) != 0; }

// The weapon may be remembered for the medium: land needs flag 1, water flag 2, riding weapon 19.
bool UsableForMedium(int32_t w, int32_t medium)
{
    if (!ValidWeapon(w)) return false;
    if (medium == 2) return w == WEAPON_RIDING_GUN;
    return (g_Weapons[w]->flags & (medium == 1 ? WEAPON_UNDER_WATER : WEAPON_ON_LAND)) != 0;
}

bool CycleQualifies(const PlayerRecord* p, int32_t w, uint32_t environment)
{
    if (p->owned[w] == 0 || !UsableIn(w, environment) || !ModelLoaded(w)) return false;
    if (w == WEAPON_TUSK || w == 1) return true;
    for (const AmmoSpec* spec : g_Weapons[w]->ammoSpecs) {
        if (spec != nullptr && spec->ammoType >= 0 && spec->ammoType <= 23 && p->ammo[spec->ammoType] > 0) return true;
    }
    return false;
}

} // namespace

// ---- Medium swap ----------------------------------------------------------------------------------
void PlayerWeaponWaterSwap(PlayerRecord* player)
{
    PlayerRecord* p = player;
    p->previousMedium = p->medium;
    const bool underWater = p->state == PLAYER_STATE_UNDER_WATER_STILL || p->state == PLAYER_STATE_UNDER_WATER_MOVING;
    p->medium = underWater ? 1 : (p->stateFlags & PSTATE_RIDING) ? 2 : 0;
    if (p->medium == p->previousMedium) return;
    const int32_t old = p->previousMedium;
    if (old >= 0 && old < 3 && UsableForMedium(p->currentWeapon, old)) p->mediumWeapon[old] = p->currentWeapon;
    if (Network() && UsableForMedium(p->currentWeapon, p->medium)) p->mediumWeapon[p->medium] = p->currentWeapon;
    p->pendingWeapon = p->mediumWeapon[p->medium];
    if (p->pendingWeapon == WEAPON_RIDING_GUN) WeaponActorSwitch(p);
}

// ---- Selection -------------------------------------------------------------------------------------
int32_t PlayerSelectWeaponDirect(WeaponWheel* /*wheel*/, PlayerRecord* player, uint32_t environment)
{
    PlayerRecord* p = player;
    PadRecord* pad = p->input.pad;
    if (pad == nullptr || pad->ext.weaponSelectRequested == 0) return 0;
    const int32_t w = pad->ext.weaponIndex;
    if (!ValidWeapon(w) || w == p->pendingWeapon || p->owned[w] == 0 || !UsableIn(w, environment) || !ModelLoaded(w))
        return 0;
    p->pendingWeapon = static_cast<int16_t>(w);
    pad->ext.weaponSelectRequested = 0;
    return 1;
}

int32_t PlayerCycleWeapon(WeaponWheel* /*wheel*/, PlayerRecord* player, uint32_t environment)
{
    PlayerRecord* p = player;
    PadRecord* pad = p->input.pad;
    if (pad == nullptr || pad->ext.weaponCycle == 0) return 0;
    const int32_t step = pad->ext.weaponCycle > 0 ? -1 : 1;
    pad->ext.weaponCycle = 0;
    const int32_t start = p->pendingWeapon;
    if (start < 0 || start >= CYCLE_WEAPONS || start == WEAPON_RIDING_GUN) return 0;
    int32_t w = start;
    for (int32_t n = 0; n < CYCLE_WEAPONS; ++n) {
        w = (w + step + CYCLE_WEAPONS) % CYCLE_WEAPONS;
        if (w == WEAPON_RIDING_GUN) w = (w + step + CYCLE_WEAPONS) % CYCLE_WEAPONS;
        if (w == start) return 0;
        if (CycleQualifies(p, w, environment)) {
            p->pendingWeapon = static_cast<int16_t>(w);
            return 1;
        }
    }
    return 0;
}

// ---- The drum ----------------------------------------------------------------------------------------
void WheelLayoutDrum(WeaponWheel* wheel, int32_t rings, const int32_t* usable, int32_t usableCount, PlayerRecord* player)
{
    if (usableCount <= 0) return;
    while (rings > 1 && usableCount * rings > WHEEL_DRUM_MAX_ENTRIES) --rings;
    const int32_t count = std::min(usableCount * rings, WHEEL_ENTRY_COUNT);
    const float step = 2.0f * MATH_PI / static_cast<float>(count);
    wheel->entryCount = count;
    wheel->selected = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t w = usable[i % usableCount];
        SetEntry(&wheel->entries[i], w, -step * static_cast<float>(i), player);
        if (wheel->selected < 0 && w == player->pendingWeapon) wheel->selected = i;
    }
}

int32_t WheelMissingWeapon(const WeaponWheel* wheel, const PlayerRecord* player)
{
    for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
        if (!OnDrum(player, w)) continue;
        bool found = false;
        for (int32_t i = 0; i < wheel->entryCount && !found; ++i) found = wheel->entries[i].weapon == w;
        if (!found) return 1;
    }
    return 0;
}

int32_t WheelIndexOfCurrent(WeaponWheel* wheel, PlayerRecord* player)
{
    for (int32_t i = 0; i < wheel->entryCount; ++i) {
        if (wheel->entries[i].weapon == player->currentWeapon) {
            wheel->selected = i;
            return i;
        }
    }
    return -1;
}

void WheelUpdateDrum(WeaponWheel* wheel, PlayerRecord* player)
{
    PlayerRecord* p = player;
    // An open drum marks which of its weapons can be used in the body's medium now.
    if (wheel->wheelState == WHEEL_OPEN || wheel->wheelState == WHEEL_OPENING) {
        for (int32_t i = 0; i < wheel->entryCount; ++i)
            wheel->entries[i].usable = WheelUsable(p, wheel->entries[i].weapon) ? 1 : 0;
    }
    // The weapon buttons step the selection, except in the end states.
    int32_t step = 0;
    if (!PlayerStateIsEnd(p->state)) {
        const uint32_t pressed = Pressed(p);
        if (pressed & BUTTON_WEAPON_DOWN) step = 1;
        else if (pressed & BUTTON_WEAPON_UP) step = -1;
    }
    // The drum is laid out again when a step opens it, when it lacks an owned weapon, or when its
    // selection is not the pending weapon; at least the drum's minimum of entries, in rings.
    const bool closed = wheel->wheelState == WHEEL_CLOSED;
    const bool selectionStale = wheel->selected < 0 || wheel->selected >= wheel->entryCount ||
                                wheel->entries[wheel->selected].weapon != p->pendingWeapon;
    if ((closed && step != 0) || (!closed && WheelMissingWeapon(wheel, p)) || selectionStale) {
        int32_t usable[WEAPON_COUNT];
        int32_t c = 0;
        for (int32_t w = 0; w < WEAPON_COUNT; ++w)
            if (OnDrum(p, w)) usable[c++] = w;
        if (c > 0) {
            const int32_t rings = (WHEEL_DRUM_MIN_ENTRIES + c - 1) / c;
            WheelLayoutDrum(wheel, rings, usable, c, p);
        }
    }
    // A step goes at most one lap to the next usable weapon, which becomes the pending one; with
    // nothing usable the selection and the pending weapon stay. The step opens the drum.
    if (step != 0 && wheel->entryCount > 0) {
        const int32_t n = wheel->entryCount;
        int32_t at = wheel->selected;
        if (at < 0 || at >= n) at = step > 0 ? -1 : n;
        for (int32_t k = 0; k < n; ++k) {
            at = ((at + step) % n + n) % n;
            if (wheel->entries[at].usable != 0) {
                wheel->selected = at;
                p->pendingWeapon = static_cast<int16_t>(wheel->entries[at].weapon);
                break;
            }
        }
        wheel->lastStep = -step;
        wheel->openTimer = WHEEL_OPEN_TICKS;
        if (wheel->wheelState == WHEEL_CLOSED || wheel->wheelState == WHEEL_CLOSING) wheel->wheelState = WHEEL_OPENING;
    }
    // The open drum turns a quarter of the way to the selection each tick, the way the step went.
    if (wheel->wheelState != WHEEL_CLOSED && wheel->selected >= 0 && wheel->selected < wheel->entryCount) {
        const float from = WrapPi(wheel->rotation);
        float target = WrapPi(wheel->entries[wheel->selected].angle);
        if (wheel->lastStep < 0 && target > from) target -= 2.0f * MATH_PI;
        if (wheel->lastStep > 0 && target < from) target += 2.0f * MATH_PI;
        const float remaining = target - from;
        float move = remaining * 0.25f * g_FrameTicks;
        if (std::fabs(move) > std::fabs(remaining)) move = remaining;
        wheel->rotation = from + move;
    }
}

// ---- The quick-select ring -----------------------------------------------------------------------
void WheelLayoutQuick(WeaponWheel* wheel, int32_t firstPage, PlayerRecord* player)
{
    PlayerRecord* p = player;
    const bool water = UnderWater(p);
    wheel->waterPage = water ? 1 : 0;
    wheel->quickPage = firstPage != 0 ? 1 : 0;
    const int32_t page = water ? 2 : (firstPage != 0 ? 0 : 1);
    const int32_t split = SplitScreen() ? 1 : 0;
    wheel->entryCount = QUICK_SLOTS;
    wheel->selected = -1;
    for (int32_t i = 0; i < QUICK_SLOTS; ++i) {
        int32_t w = g_QuickSelectPages[page][split][i];
        if (!water && ValidWeapon(w)) {
            const int32_t alt = g_Weapons[w]->alternate;
            if (ValidWeapon(alt) && p->owned[alt] != 0 && alt != p->pendingWeapon) w = alt;
        }
        SetEntry(&wheel->entries[i], w, static_cast<float>(i) * 45.0f * DEGREES, p);
        if (wheel->selected < 0 && w >= 0 && w == p->pendingWeapon) wheel->selected = i;
    }
}

int32_t QuickSelectDirection(const WeaponWheel* /*wheel*/, const PlayerRecord* player)
{
    const PadRecord* pad = player->input.pad;
    if (pad == nullptr) return -1;
    int32_t x = pad->latchedStickX;
    int32_t y = pad->latchedStickY;
    if (x == 0 && y == 0 && g_DemoPlaying == 0) {
        const uint32_t held = pad->latchedHeld;
        x = ((held & PAD_RIGHT) ? DIGITAL_AXIS : 0) - ((held & PAD_LEFT) ? DIGITAL_AXIS : 0);
        y = ((held & PAD_UP) ? DIGITAL_AXIS : 0) - ((held & PAD_DOWN) ? DIGITAL_AXIS : 0);
    }
    if (x * x + y * y < QUICK_RADIUS_SQ) return -1;
    const int32_t ax = std::abs(x);
    const int32_t ay = std::abs(y);
    if (!SplitScreen() && x != 0 && y != 0 && std::abs(ax - ay) <= QUICK_DIAGONAL) {
        if (y > 0) return x > 0 ? 1 : 7;
        return x > 0 ? 3 : 5;
    }
    if (ay >= ax) return y > 0 ? 0 : 4;
    return x > 0 ? 2 : 6;
}

void WheelUpdateQuick(WeaponWheel* wheel, PlayerRecord* player, uint32_t environment)
{
    PlayerRecord* p = player;
    // The page buttons, ignored in the end states.
    bool up = Held(p, BUTTON_WEAPON_UP);
    bool down = Held(p, BUTTON_WEAPON_DOWN);
    if (PlayerStateIsEnd(p->state)) up = down = false;
    // The ring's pages: the medium's page follows the body; both buttons together toggle the page once;
    // one button picks its page; a button on a closed ring opens it and holds the fire button.
    const bool open = wheel->wheelState == WHEEL_OPEN || wheel->wheelState == WHEEL_OPENING;
    const int32_t water = (environment & AI_IN_LIQUID) ? 1 : 0;
    if (open && water != wheel->waterPage) WheelLayoutQuick(wheel, wheel->quickPage, p);
    if (up && down) {
        if (wheel->pageToggled == 0) {
            wheel->pageToggled = 1;
            WheelLayoutQuick(wheel, wheel->quickPage != 0 ? 0 : 1, p);
        }
    } else {
        wheel->pageToggled = 0;
        const int32_t page = up ? 1 : down ? 0 : wheel->quickPage;
        if (open && page != wheel->quickPage) WheelLayoutQuick(wheel, page, p);
    }
    if ((up || down) && (wheel->wheelState == WHEEL_CLOSED || wheel->wheelState == WHEEL_CLOSING)) {
        WheelLayoutQuick(wheel, up ? 1 : 0, p);
        p->fireHold = 1;
        wheel->wheelState = WHEEL_OPENING;
        wheel->lastDirection = -1;
    }
    if (wheel->wheelState == WHEEL_CLOSED) return;
    // The stick picks a slot once per direction: an empty slot is ignored, an unusable one buzzes,
    // a usable one becomes the pending weapon and shows its alternate on land.
    const int32_t direction = QuickSelectDirection(wheel, p);
    if (direction == wheel->lastDirection) return;
    if (direction < 0) {
        wheel->lastDirection = -1;
        return;
    }
    WheelEntry& slot = wheel->entries[direction];
    if (slot.weapon < 0) {
        wheel->lastDirection = -1;
        return;
    }
    if (slot.usable == 0) {
        SoundPlayAt(SOUND_SLOT_UNUSABLE, p->body.header.position[0], p->body.header.position[1], p->body.header.position[2], nullptr, -1);
        return;
    }
    wheel->lastDirection = direction;
    wheel->selected = direction;
    if (slot.weapon == p->pendingWeapon) return;
    p->pendingWeapon = static_cast<int16_t>(slot.weapon);
    if (water == 0) {
        const int32_t alt = g_Weapons[slot.weapon]->alternate;
        if (ValidWeapon(alt) && p->owned[alt] != 0) SetEntry(&slot, alt, slot.angle, p);
    }
}

// ---- The frame's selection -------------------------------------------------------------------------
void PlayerUpdateWheel(PlayerRecord* player)
{
    PlayerRecord* p = player;
    WeaponWheel* wheel = &p->wheel;
    const uint32_t environment = BodyEnvironment(p);
    // No wheel while riding, for the character without one, for the chosen player or in a cut-scene.
    if ((p->stateFlags & PSTATE_RIDING) || p->character == CHARACTER_NO_WHEEL || IsChosen(p) || CinemaIsPlaying())
        return;
    // The player's control chooses the quick-select ring or the drum.
    wheel->quickMode = p->control != nullptr && p->control->quickWeaponSelect == 1 ? 1 : 0;
    // The input layer reads it back: with a page button held, the keypad points the ring's stick.
    if (p->input.pad != nullptr) p->input.pad->ext.playerFlag = static_cast<uint32_t>(wheel->quickMode);
    // Outside demos a direct selection or a cycle of the weapon takes the whole frame.
    if (g_DemoPlaying == 0) {
        if (PlayerSelectWeaponDirect(wheel, p, environment) || PlayerCycleWeapon(wheel, p, environment)) return;
    }
    // An open menu closes the wheel at once and takes the buttons.
    if (g_MenuPages.header.count > 0) {
        if (wheel->wheelState != WHEEL_CLOSED) CloseAtOnce(wheel);
        return;
    }
    // The ring or the drum takes the buttons.
    if (wheel->quickMode != 0) WheelUpdateQuick(wheel, p, environment);
    else WheelUpdateDrum(wheel, p);
    // A weapon change lets go of the held object.
    if (p->pendingWeapon != p->currentWeapon && p->heldObject != nullptr) {
        RumbleSetBackRef(p->heldObject, nullptr);
        p->heldObject = nullptr;
    }
    // The wheel opens and closes at its rate; an open drum closes when its timer runs out, an open ring
    // when both page buttons are released; a closed wheel no longer holds the fire button.
    const float ticks = g_FrameTicks;
    switch (wheel->wheelState) {
    case WHEEL_OPENING:
        wheel->openness += OPEN_RATE * ticks;
        if (wheel->openness >= 1.0f) {
            wheel->openness = 1.0f;
            wheel->wheelState = WHEEL_OPEN;
        }
        break;
    case WHEEL_OPEN: {
        bool close;
        if (wheel->quickMode != 0) {
            close = !Held(p, BUTTON_WEAPON_UP | BUTTON_WEAPON_DOWN);
            if (close) wheel->selected = -1;
        } else {
            wheel->openTimer -= ticks;
            close = wheel->openTimer <= 0.0f;
            if (close) wheel->openTimer = 0.0f;
        }
        if (close) {
            wheel->wheelState = WHEEL_CLOSING;
            p->fireHold = 0;
        }
        break;
    }
    case WHEEL_CLOSING:
        wheel->openness -= OPEN_RATE * ticks;
        if (wheel->openness <= 0.0f) {
            wheel->openness = 0.0f;
            wheel->wheelState = WHEEL_CLOSED;
        }
        break;
    default: break;
    }
    if (wheel->wheelState == WHEEL_CLOSED) p->fireHold = 0;
    else wheel->pulse += PULSE_RATE * ticks;
}

// ---- The scope ------------------------------------------------------------------------------------
void HudItemAnimate(HudItemRecord* item, PlayerRecord* player)
{
    const float ticks = g_FrameTicks;
    const bool plasma = item->itemShown == HUD_ITEM_PLASMA;
    if (plasma) {
        item->position[0] = -550.0f;
        item->position[1] = 520.0f;
        item->position[2] = -1125.0f;
        item->scale[0] = 0.28f;
        item->scale[1] = 0.33f;
        item->scale[2] = 0.25f;
    } else {
        item->position[0] = 0.0f;
        item->position[1] = 451.0f;
        item->position[2] = -675.0f;
        item->scale[0] = 0.2f;
        item->scale[1] = 0.189f;
        item->scale[2] = 0.25f;
        item->roll = MATH_PI;
    }
    switch (item->itemState) {
    case 0:
        if (item->itemRequested != item->itemShown && item->itemRequested > 0) {
            const int32_t type = TypeIndexById(&g_WorldState, item->itemRequested);
            if (type >= 0) {
                item->modelAddress = ObjectIndexAddress(&g_WorldState, type);
                item->itemShown = item->itemRequested;
                item->itemState = 1;
                item->itemTimer = 0.0f;
            } else {
                item->modelAddress = 0;
            }
        }
        break;
    case 1:
        item->itemTimer += ticks;
        if (item->itemTimer >= HUD_ITEM_RISE) {
            item->itemTimer = HUD_ITEM_RISE;
            item->itemState = 2;
        }
        break;
    case 3:
        if (player->viewZoom == 0.0f) {
            item->itemTimer -= ticks;
            if (item->itemTimer <= 0.0f) {
                item->itemTimer = 0.0f;
                item->itemState = 0;
            }
        }
        break;
    default: break;
    }
    if (item->itemState == 1 || item->itemState == 3) {
        const float v = item->itemTimer / HUD_ITEM_RISE;
        if (item->itemShown == HUD_ITEM_PLASMA) {
            item->pitch = 0.0f;
            item->roll = SplitScreen() ? 0.0f : (360.0f - 180.0f * v) * DEGREES;
        } else {
            item->pitch = 90.0f * (1.0f - v) * DEGREES;
        }
    }
}

void PlayerUpdateScope(PlayerRecord* player)
{
    PlayerRecord* p = player;
    HudItemRecord& item = p->hudItem;
    const int32_t hud = ValidWeapon(p->currentWeapon) ? g_Weapons[p->currentWeapon]->hudItem : 0;
    auto lower = [&]() {
        if (item.itemState == 1 || item.itemState == 2) item.itemState = 3;
    };
    // Without a scope item for the weapon, or with the scope down, the scope item is lowered.
    if (hud <= 0 || p->scope == 0) {
        p->scope = 0;
        lower();
    }
    const PadRecord* pad = p->input.pad;
    const bool zoomRequest = pad != nullptr && pad->ext.zoomRequested != 0;
    // The sniper button (or a zoom request) raises or lowers the scope, while alive; not while the map
    // button is held over the open map.
    if (p->health > 0) {
        const bool sniper = (Pressed(p) & BUTTON_SNIPER) && Held(p, BUTTON_SNIPER);
        if (sniper || (zoomRequest && p->scope == 0)) {
            if (p->scope != 0) {
                p->scope = 0;
                lower();
            } else if (hud > 0 && (AutomapIsOpen(&g_Automap) == 0 || !Held(p, BUTTON_MAP))) {
                p->scope = 1;
                p->zoomTarget = p->currentWeapon == 27 ? ZOOM_SPLIT_PLASMA : ZOOM_LOW;
                if (item.itemRequested == hud && (item.itemState == 3 || item.itemState == 0) && item.itemShown == hud)
                    item.itemState = 1;
                item.itemRequested = hud;
            }
        }
    }
    // Through the scope the jump button with forward or backward (or the zoom request) zooms in or out;
    // without the scope the zoom falls back to none.
    if (p->scope != 0) {
        const bool zoomKey = Held(p, BUTTON_JUMP) || zoomRequest;
        const bool in = Held(p, BUTTON_FORWARD) || (zoomRequest && pad->ext.zoomDirection == 1);
        const bool out = Held(p, BUTTON_BACKWARD) || (zoomRequest && pad->ext.zoomDirection == 0);
        if (zoomKey && in) {
            p->zoomTarget = std::min(1.0f, p->zoomTarget + ZOOM_STEP);
            p->scope = 2;
        } else if (zoomKey && out) {
            p->zoomTarget = std::max(ZOOM_LOW, p->zoomTarget - ZOOM_STEP);
            p->scope = 2;
        }
    } else {
        p->zoomTarget = 0.0f;
    }
    // The scope item moves; once it is up the view's zoom halves its distance to the target each tick.
    HudItemAnimate(&item, p);
    if (item.itemState == 1) return;
    const float keep = std::pow(0.5f, g_FrameTicks);
    p->viewZoom = p->zoomTarget + (p->viewZoom - p->zoomTarget) * keep;
    if (p->zoomTarget == 0.0f && p->viewZoom < 0.01f) p->viewZoom = 0.0f;
}
