// netdelta.cpp -- player-state deltas: the field-encoding tables, the sender that decides when a
// delta is due and which fields changed (compact on the Internet, every field as float on a LAN),
// and the decoder that checks a received delta whole before it applies it to the remote player.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netshots.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world.h"

namespace {

uint8_t s_Chosen[NET_DELTA_BITS];
uint8_t s_Allowed[NET_DELTA_BITS];

constexpr uint8_t ENC_INT8 = 1;
constexpr uint8_t ENC_INT16 = 2;
constexpr uint8_t ENC_FLOAT = 4;
static_assert(ENC_INT8 == 1 && ENC_INT16 == 2 && ENC_FLOAT == 4, "an encoding is its width in bytes");
// The encodings a quantity's state remembers.
constexpr uint8_t LAST_FLOAT = 0;
constexpr uint8_t LAST_INT16 = 1;
constexpr uint8_t LAST_INT8 = 2;

constexpr float SEND_INTERVAL = 1.5f;       // ticks between Internet deltas
constexpr float QUIET_MOVE_TICKS = 7.5f;
constexpr float QUIET_TURN_TICKS = 3.0f;
constexpr float FULL_TIMER_START = 1000000.0f;
constexpr float CROUCH_CAMERA_DROP = 10.24f;
constexpr uint32_t NETP_RESERVED_BIT = 0x8000000;

// The input buttons that the mask's button bits carry, in bit order: all that is sent of the
// input word; 0x8 to 0x1 are the movement buttons, 0x2000 is fire.
constexpr uint16_t MASK_BUTTONS[6] = {0x10, 0x2000, 0x8, 0x4, 0x2, 0x1};
constexpr uint16_t SENT_BUTTONS = 0x201F;
constexpr uint16_t MOVE_BUTTONS = 0xF;
constexpr uint16_t FIRE_BUTTON = 0x2000;

bool MaskBit(const uint32_t mask[2], int32_t bit) { return ((mask[bit / 32] >> (bit % 32)) & 1u) != 0; }
void SetBit(uint32_t mask[2], int32_t bit) { mask[bit / 32] |= 1u << (bit % 32); }
void ClearBit(uint32_t mask[2], int32_t bit) { mask[bit / 32] &= ~(1u << (bit % 32)); }

float WrapPi(float a)
{
    constexpr float pi = 3.14159265f;
    if (!std::isfinite(a)) {
        return 0.0f;
    }
    a = std::fmod(a, 2.0f * pi);
    if (a > pi) a -= 2.0f * pi;
    if (a < -pi) a += 2.0f * pi;
    return a;
}

// Rounds half away from zero (std::round does).
float Scaled(float value, float scale) { return std::round(value * scale); }

// The writers step the cursor past what they wrote.
void Put16(uint8_t*& out, int32_t v)
{
    PutU16(out, static_cast<uint16_t>(v));
    out += 2;
}

void PutF(uint8_t*& out, float v)
{
    PutF32(out, v);
    out += 4;
}

bool MenuShown(const PlayerRecord* record)
{
    if (g_MenuPages.header.count > 0) {
        return true;
    }
    return record->view != nullptr && record->view->pages.header.count > 0;
}

// The region index of a body's region in the level's table (0 when none).
int16_t RegionIndexOfBody(const PlayerRecord* record)
{
    const CollisionRegion* region = record->body.header.region;
    if (region == nullptr || g_CollisionRegions == nullptr || region < g_CollisionRegions ||
        region >= g_CollisionRegions + g_CollisionRegionCount) {
        return 0;
    }
    return static_cast<int16_t>(region - g_CollisionRegions);
}

// The quantity a delta field carries: the value quantities (X to StickX) go through the field
// encoder; the others are written whole when they change.
enum class Quantity : uint8_t {
    X, Y, Z, Yaw, Pitch, Vertical, Forward, Strafe, StickX,
    Region, State, Weapon, ShortShot, WeaponFired, HitNotes, FullShot, Standing, Trigger,
};

bool IsValueQuantity(Quantity q) { return q <= Quantity::StickX; }

// The quiet rule that may hold a field back: Move while the player only drifts, Turn while it
// only turns.
enum class Quiet : uint8_t { None, Move, Turn };

struct DeltaField {
    DeltaBit bit;
    Quantity field;
    uint8_t width;     // payload bytes (a value field: 1 int8, 2 int16, 4 float); 0: the record's
                       // first four bytes tell its size
    float scale16;     // int16 = value x scale16
    float scale8;      // int8 = value x scale8
    Quiet quiet;
};

// Every field in bit order, the order in which the sender writes them and the receiver reads them.
constexpr DeltaField DELTA_FIELDS[] = {
    {DELTA_YAW_INT16, Quantity::Yaw, 2, 10430.0f, 0.0f, Quiet::Turn},
    {DELTA_X_INT16, Quantity::X, 2, 2.0f, 0.0f, Quiet::Move},
    {DELTA_Z_INT16, Quantity::Z, 2, 2.0f, 0.0f, Quiet::Move},
    {DELTA_PITCH_INT8, Quantity::Pitch, 1, 0.0f, 81.0f, Quiet::Turn},
    {DELTA_Y_INT16, Quantity::Y, 2, 2.0f, 0.0f, Quiet::Move},
    {DELTA_VERTICAL_INT16, Quantity::Vertical, 2, 10.0f, 0.0f, Quiet::Move},
    {DELTA_REGION, Quantity::Region, 2, 0.0f, 0.0f, Quiet::Move},
    {DELTA_FORWARD_INT8, Quantity::Forward, 1, 100.0f, 4.0f, Quiet::None},
    {DELTA_STATE, Quantity::State, 1, 0.0f, 0.0f, Quiet::None},
    {DELTA_STRAFE_INT8, Quantity::Strafe, 1, 100.0f, 4.0f, Quiet::None},
    {DELTA_FORWARD_INT16, Quantity::Forward, 2, 100.0f, 4.0f, Quiet::None},
    {DELTA_WEAPON, Quantity::Weapon, 1, 0.0f, 0.0f, Quiet::None},
    {DELTA_SHORT_SHOT, Quantity::ShortShot, 0, 0.0f, 0.0f, Quiet::None},
    {DELTA_STICK_X, Quantity::StickX, 1, 0.0f, 80.0f, Quiet::None},
    {DELTA_WEAPON_FIRED, Quantity::WeaponFired, 1, 0.0f, 0.0f, Quiet::None},
    {DELTA_HIT_NOTES, Quantity::HitNotes, 0, 0.0f, 0.0f, Quiet::None},
    {DELTA_STRAFE_INT16, Quantity::Strafe, 2, 100.0f, 4.0f, Quiet::None},
    {DELTA_FULL_SHOT, Quantity::FullShot, 0, 0.0f, 0.0f, Quiet::None},
    {DELTA_X_FLOAT, Quantity::X, 4, 2.0f, 0.0f, Quiet::Move},
    {DELTA_Y_FLOAT, Quantity::Y, 4, 2.0f, 0.0f, Quiet::Move},
    {DELTA_Z_FLOAT, Quantity::Z, 4, 2.0f, 0.0f, Quiet::Move},
    {DELTA_YAW_FLOAT, Quantity::Yaw, 4, 10430.0f, 0.0f, Quiet::Turn},
    {DELTA_PITCH_FLOAT, Quantity::Pitch, 4, 0.0f, 81.0f, Quiet::Turn},
    {DELTA_FORWARD_FLOAT, Quantity::Forward, 4, 100.0f, 4.0f, Quiet::None},
    {DELTA_STRAFE_FLOAT, Quantity::Strafe, 4, 100.0f, 4.0f, Quiet::None},
    {DELTA_VERTICAL_FLOAT, Quantity::Vertical, 4, 10.0f, 0.0f, Quiet::Move},
    {DELTA_STANDING, Quantity::Standing, 2, 0.0f, 0.0f, Quiet::None},
    {DELTA_TRIGGER, Quantity::Trigger, 4, 0.0f, 0.0f, Quiet::None},
};

constexpr bool FieldsInBitOrder()
{
    int32_t bit = DELTA_FIRST_FIELD;
    for (const DeltaField& f : DELTA_FIELDS) {
        if (f.bit != bit++) return false;
    }
    return bit == NET_DELTA_BITS;
}
static_assert(FieldsInBitOrder(), "one row for each field bit, in bit order");

const DeltaField& FieldOf(int32_t bit) { return DELTA_FIELDS[bit - DELTA_FIRST_FIELD]; }

// The encodings a value quantity may take.
uint8_t AllowedEncodings(Quantity q)
{
    switch (q) {
    case Quantity::Pitch: return ENC_INT8 | ENC_FLOAT;
    case Quantity::StickX: return ENC_INT8;
    default: return ENC_INT16 | ENC_FLOAT;
    }
}

NetDeltaValue* DeltaValueOf(NetDeltaState& d, Quantity q)
{
    switch (q) {
    case Quantity::X: return &d.x;
    case Quantity::Y: return &d.y;
    case Quantity::Z: return &d.z;
    case Quantity::Yaw: return &d.yaw;
    case Quantity::Pitch: return &d.pitch;
    case Quantity::Vertical: return &d.vertical;
    case Quantity::Forward: return &d.forward;
    case Quantity::Strafe: return &d.strafe;
    case Quantity::StickX: return &d.stickX;
    default: return nullptr;
    }
}

// Whether the mask carries any position field (either encoding of x, y or z).
bool AnyPositionField(const uint32_t mask[2])
{
    for (const DeltaField& f : DELTA_FIELDS) {
        if ((f.field == Quantity::X || f.field == Quantity::Y || f.field == Quantity::Z) && MaskBit(mask, f.bit)) {
            return true;
        }
    }
    return false;
}

struct Sender {
    NetPlayer* p;
    const PlayerRecord* record;
    DeltaWriteContext ctx;
    bool excluded[NET_DELTA_BITS];
    float position[3];
    float yaw;
    float pitch;
    float vertical;
    float stick;
    uint16_t buttons;
    int16_t region;
    uint8_t dazed;
    uint8_t crouching;
    bool standing;
    bool fullShot;     // this pass: a waiting shot goes as the full record
};

float SentValue(const Sender& s, Quantity q)
{
    switch (q) {
    case Quantity::X: return s.position[0];
    case Quantity::Y: return s.position[1];
    case Quantity::Z: return s.position[2];
    case Quantity::Yaw: return s.yaw;
    case Quantity::Pitch: return s.pitch;
    case Quantity::Vertical: return s.vertical;
    case Quantity::Forward: return s.record->forwardSpeed;
    case Quantity::Strafe: return s.record->strafeSpeed;
    case Quantity::StickX: return s.stick;
    default: return 0.0f;
    }
}

// The buttons, placed, dazed and crouch bits: no payload, but a change makes the delta due.
void SendStateBits(Sender& s, uint32_t mask[2])
{
    NetPlayer* p = s.p;
    NetDeltaState& d = p->delta;
    const bool trial = s.ctx.trial;
    if (s.buttons != d.buttons) {
        SetBit(mask, DELTA_BUTTONS_CHANGED);
        if (!trial) d.buttons = s.buttons;
    }
    if (!trial) {
        if ((p->flags & NETP_PLACED) != 0 && s.position[0] != NET_PARKED_POSITION) {
            SetBit(mask, DELTA_PLACED);
        }
        p->flags &= ~NETP_PLACED;
    }
    if (s.dazed != d.dazed) {
        SetBit(mask, DELTA_DAZED);
        if (!trial) d.dazed = s.dazed;
    }
    if (s.crouching != d.crouching) {
        SetBit(mask, DELTA_CROUCHING);
        if (!trial) d.crouching = s.crouching;
    }
}

// The hit notes, sent once: 1 to 4 records, the count minus 1 in the top bits of the first one's
// fourth byte.
uint8_t* WriteHitNotes(NetPlayer* p, uint8_t* out)
{
    const int32_t count = std::min(p->hitCount, NET_HIT_NOTES);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(out + i * NET_HIT_NOTE, p->hitNotes[i], NET_HIT_NOTE);
        const uint8_t* note = p->hitNotes[i];
        NetTraceEvent("note %d %d %d", ReadI16(note), (note[2] | (note[3] << 8)) & 0x3FFF, note[4]);
    }
    out[3] = static_cast<uint8_t>((out[3] & 0x3F) | ((count - 1) << 6));
    p->hitCount = 0;
    return out + count * NET_HIT_NOTE;
}

// A field other than a value quantity: set when it changed (or is forced, or waits to be sent
// once); written in the writing pass.
uint8_t* SendWholeField(Sender& s, const DeltaField& f, uint32_t mask[2], uint8_t* out)
{
    NetPlayer* p = s.p;
    NetDeltaState& d = p->delta;
    const DeltaWriteContext& c = s.ctx;
    // A restarted player has no weapon in hand (-1) until its switch: the others take the weapon
    // it switches to.
    const int32_t inHand = s.record->currentWeapon >= 0 ? s.record->currentWeapon : s.record->pendingWeapon;
    bool due = false;
    switch (f.field) {
    case Quantity::Region: due = s.region != d.regionIndex || c.forced; break;
    case Quantity::State: due = static_cast<uint8_t>(s.record->state) != d.state || c.forced; break;
    case Quantity::Weapon:
        due = inHand >= 0 && inHand < WEAPON_COUNT && (static_cast<uint8_t>(inHand) != d.weapon || c.forced);
        break;
    case Quantity::ShortShot: due = p->shotWaiting != 0 && !s.fullShot; break;
    case Quantity::WeaponFired: due = p->weaponFiredWaiting != 0; break;
    case Quantity::HitNotes: due = p->hitCount > 0; break;
    case Quantity::FullShot: due = p->shotWaiting != 0 && s.fullShot; break;
    case Quantity::Standing:
        // Sent with any position field too: the receiver adds the object's position to it.
        due = s.standing && (AnyPositionField(mask) || p->standingObject != d.standing || c.forced);
        break;
    case Quantity::Trigger: due = p->triggerWaiting != 0; break;
    default: break;
    }
    if (!due) {
        return out;
    }
    SetBit(mask, f.bit);
    if (c.trial) {
        return out;
    }
    switch (f.field) {
    case Quantity::Region:
        d.regionIndex = s.region;
        d.region = s.record->body.header.region;
        Put16(out, s.region);
        break;
    case Quantity::State:
        d.state = static_cast<uint8_t>(s.record->state);
        *out++ = d.state;
        break;
    case Quantity::Weapon:
        d.weapon = static_cast<uint8_t>(inHand);
        *out++ = d.weapon;
        break;
    case Quantity::ShortShot:
    case Quantity::FullShot:
        out += f.field == Quantity::FullShot ? NetShotWriteFull(p, out) : NetShotWriteShort(p, out);
        p->shotWaiting = 0;
        break;
    case Quantity::WeaponFired:
        *out++ = p->weaponFired;
        p->weaponFiredWaiting = 0;
        break;
    case Quantity::HitNotes: out = WriteHitNotes(p, out); break;
    case Quantity::Standing:
        d.standing = static_cast<int16_t>(p->standingObject);
        Put16(out, p->standingObject);
        p->standingObject = -1;
        break;
    case Quantity::Trigger:
        Put16(out, p->triggerKey);
        Put16(out, p->triggerOwner);
        p->triggerWaiting = 0;
        break;
    default: break;
    }
    return out;
}

// One pass over the state bits and every field: the trial pass skips the excluded fields and only
// sets mask bits; the writing pass writes. The end of the payload.
uint8_t* SenderPass(Sender& s, uint32_t mask[2], uint8_t* out)
{
    SendStateBits(s, mask);
    s.fullShot = s.ctx.lan || s.p->shotBuffer[2] == 13 || s.p->shotBuffer[2] == 14;
    for (const DeltaField& f : DELTA_FIELDS) {
        if (s.ctx.trial && s.excluded[f.bit]) {
            continue;
        }
        if (IsValueQuantity(f.field)) {
            out = EncodeDeltaField(SentValue(s, f.field), out, mask, DeltaValueOf(s.p->delta, f.field), f.scale16,
                                   f.scale8, f.bit, s.ctx);
        } else {
            out = SendWholeField(s, f, mask, out);
        }
    }
    return out;
}

// The payload size of the field of a bit at in (end: the payload's end): -1 past the end.
int32_t FieldSize(int32_t bit, const uint8_t* in, const uint8_t* end)
{
    const int64_t left = end - in;
    const DeltaField& f = FieldOf(bit);
    int32_t n = f.width;
    if (n == 0) {
        if (left < 4) return -1;
        switch (f.field) {
        case Quantity::ShortShot: n = in[2] == 11 ? 6 : 4; break;
        case Quantity::HitNotes: n = ((in[3] >> 6) + 1) * NET_HIT_NOTE; break;
        case Quantity::FullShot: n = (in[3] != 0 ? 40 : 32) + (in[2] == 11 ? 2 : 0); break;
        default: break;
        }
    }
    return n <= left ? n : -1;
}

// The int16 speeds whose value is exact rather than the word / 100.
constexpr int16_t FORWARD_EXACT_WORD = 3072;
constexpr float FORWARD_EXACT = 30.72f;
constexpr int16_t STRAFE_EXACT_WORD = 3584;
constexpr float STRAFE_EXACT = 35.84f;

float SpeedFromInt16(int16_t v, int16_t exact, float exactValue)
{
    if (v == exact) return exactValue;
    if (v == -exact) return -exactValue;
    return v / 100.0f;
}

// A copy of a dead remote body's record, kept while a delta is applied.
PlayerRecord s_KeptRecord;

// Whether a delta of update time `time` is newer than the one that last set a field.
bool NewerThan(uint16_t time, const NetFieldTime& set)
{
    return set.known == 0 || static_cast<int16_t>(time - set.time) > 0;
}

// Whether the body is dead; a dead body's record is then kept for its body copy.
bool KeepIfDead(const PlayerRecord* record)
{
    const bool dead = record != nullptr && record->health == 0;
    if (dead) {
        s_KeptRecord = *record;
    }
    return dead;
}

// The player state a delta of update time `time` carries: the body takes it (a body coming back
// to life from `dead` leaves a copy of the dead one behind) with the health the state implies.
void ApplyDeltaState(NetPlayer* player, PlayerRecord* record, int32_t state, bool dead, uint16_t time)
{
    player->delta.state = static_cast<uint8_t>(state);
    player->delta.stateSet = {time, 1};
    if (record == nullptr) {
        return;
    }
    if (state != record->state) {
        if (state == PLAYER_STATE_STAND && dead && (player->flags & NETP_JOIN_PARKED) == 0) {
            NetLeaveBodyCopy(player, &s_KeptRecord);
        }
        PlayerSetState(record, &record->body, state);
    }
    const int32_t health = (state >= PLAYER_STATE_OUT_OF_LIVES && state <= PLAYER_STATE_DEATH_SLIDING) ? 0 : 100 * 256;
    record->health = health;
    record->body.ai.Health = health;
    record->weaponActor.ai.Health = health;
}

void ApplyDeltaWeapon(NetPlayer* player, PlayerRecord* record, int32_t weapon, uint16_t time)
{
    player->delta.weapon = static_cast<uint8_t>(weapon);
    player->delta.weaponSet = {time, 1};
    if (record != nullptr) {
        record->pendingWeapon = static_cast<int16_t>(weapon);
    }
}

// The trace's record of the state and weapon this player's deltas said last.
void TraceStateChange(const NetPlayer* player, uint8_t stateBefore, uint8_t weaponBefore)
{
    if (player->delta.state != stateBefore || player->delta.weapon != weaponBefore) {
        NetTraceEvent("state %s %d %d", player->name, player->delta.state, player->delta.weapon);
    }
}

void Refuse(const NetPlayer* player, const char* why)
{
    MessageLogPrintf("Refused a delta from %s: %s.", player->name[0] != '\0' ? player->name : "a player", why);
}

// A received shot is replayed here unless its kind names no projectile this machine has: that
// one is left out (the rest of its delta stands) and said once for each player and kind in a row.
void ReplayReceivedShot(NetPlayer* player, const DecodedDelta& delta)
{
    static const NetPlayer* s_ToldPlayer = nullptr;
    static int32_t s_ToldKind = -1;
    const bool full = MaskBit(delta.mask, DELTA_FULL_SHOT);
    if (delta.shotUnknown) {
        if (s_ToldPlayer != player || s_ToldKind != delta.shot[2]) {
            s_ToldPlayer = player;
            s_ToldKind = delta.shot[2];
            MessageLogPrintf("Left out a shot from %s: kind %d is no projectile here.",
                             player->name[0] != '\0' ? player->name : "a player", delta.shot[2]);
        }
        return;
    }
    NetReplayShot(player, delta.shot, delta.shotTarget, full);
}

// ---- The sender's stages ----------------------------------------------------------------------

// What the player's record says now: the position (the body's; parked while joining or warping;
// relative to the world object the player stands on), the yaw within [-pi, pi], the pitch, the
// vertical speed, stick, buttons, region, daze and crouch.
void GatherSent(Sender& s)
{
    NetPlayer* p = s.p;
    const PlayerRecord* record = s.record;
    std::memcpy(s.position, record->body.header.position, sizeof s.position);
    const bool parked = g_NetJoining != 0 || (g_Net != nullptr && g_Net->warpPending != 0);
    float objectAt[3];
    if (parked) {
        s.position[0] = s.position[1] = s.position[2] = NET_PARKED_POSITION;
    } else if (p->standingObject >= 0 && NetWorldObjectPosition(p->standingObject, objectAt)) {
        s.standing = true;
        for (int32_t i = 0; i < 3; ++i) s.position[i] -= objectAt[i];
    }
    s.yaw = WrapPi(record->body.yaw);
    s.pitch = record->lookPitch;
    if (record->character == 10) {
        s.pitch = record->state == PLAYER_STATE_SLIDE ? 1.57079633f : -record->lookPitch;
    }
    s.vertical = std::fabs(record->body.velocity[1]) < 8.0f ? 0.0f : record->body.velocity[1];
    // A stick beyond the byte is sent as the byte's end, so the peer never keeps a stale value.
    s.stick = std::clamp(record->input.turn, -128.0f / 80.0f, 127.0f / 80.0f);
    s.buttons = static_cast<uint16_t>(record->input.held & SENT_BUTTONS);
    if (MenuShown(record)) {
        s.buttons = 0;
        s.stick = 0.0f;
    }
    s.region = RegionIndexOfBody(record);
    s.dazed = record->daze > 0.0f ? 1 : 0;
    s.crouching = record->crouch > 0.0f ? 1 : 0;
}

// Whether the two quiet rules' conditions hold this frame.
struct QuietNow {
    bool move;
    bool turn;
};

// The sender's clocks, run every frame whether a delta is due or not: the full-update timer, and
// the quiet clocks that count the ticks in a row their condition holds.
QuietNow RunSenderClocks(const Sender& s, float ticks)
{
    NetPlayer* p = s.p;
    const PlayerRecord* record = s.record;
    const NetDeltaState& d = p->delta;
    if (p->fullTimerRunning == 0) {
        p->fullTimerRunning = 1;
        p->fullUpdateTimer = FULL_TIMER_START;
    }
    p->fullUpdateTimer += ticks;
    const bool quietMove = std::fabs(s.position[1] - d.y.value) < 1.0f && s.yaw == d.yaw.value &&
                           record->forwardSpeed == d.forward.value && record->strafeSpeed == d.strafe.value &&
                           !(record->forwardSpeed == 0.0f && record->strafeSpeed == 0.0f);
    const bool quietTurn = s.position[0] == d.x.value && s.position[1] == d.y.value && s.position[2] == d.z.value;
    p->quietMoveTicks = quietMove ? p->quietMoveTicks + ticks : 0.0f;
    p->quietTurnTicks = quietTurn ? p->quietTurnTicks + ticks : 0.0f;
    return {quietMove, quietTurn};
}

// The Internet rate: a delta once the accumulator reaches 1.5 ticks, or at once (urgent) when a
// shot waits or the player starts to move (an axis changes after its last two sent values were
// equal). A LAN game sends every frame. False when no delta is due yet.
bool DeltaDue(const Sender& s, float ticks, bool* urgent)
{
    *urgent = false;
    if (s.ctx.lan) {
        return true;
    }
    NetPlayer* p = s.p;
    const NetDeltaState& d = p->delta;
    p->sendAccumulator += ticks;
    const NetDeltaValue* axes[3] = {&d.x, &d.y, &d.z};
    bool starts = false;
    for (int32_t i = 0; i < 3; ++i) {
        starts = starts || (s.position[i] != axes[i]->value && axes[i]->value == axes[i]->previous);
    }
    *urgent = p->shotWaiting != 0 || starts;
    if (*urgent) {
        p->sendAccumulator = SEND_INTERVAL;
    } else if (p->sendAccumulator < SEND_INTERVAL) {
        return false;
    }
    return true;
}

// A forced full delta (every field, changed or not): always on a LAN game; on the Internet once
// the full-update timer passes 5 s, which also runs the score-claim check outside Capture the Flag.
void ForceFullWhenDue(Sender& s)
{
    NetPlayer* p = s.p;
    if (s.ctx.lan) {
        s.ctx.forced = true;
    } else if (p->fullUpdateTimer > FULL_UPDATE_TICKS) {
        s.ctx.forced = true;
        p->fullUpdateTimer = 0.0f;
        if (g_NetGameType != NET_GAME_CAPTURE_THE_FLAG) {
            NetScoreClaimCheck(p);
        }
    }
}

// The quiet rules (Internet deltas neither forced nor urgent): while the player only drifts, for
// less than 7.5 ticks, changes of position, vertical speed and region alone make no delta; while
// it only turns, for less than 3 ticks, changes of yaw and pitch alone make none. Whether any
// field is excluded.
bool ExcludeQuietFields(Sender& s, QuietNow quiet, bool urgent)
{
    if (s.ctx.lan || s.ctx.forced || urgent) {
        return false;
    }
    const bool move = quiet.move && s.p->quietMoveTicks < QUIET_MOVE_TICKS;
    const bool turn = quiet.turn && s.p->quietTurnTicks < QUIET_TURN_TICKS;
    for (const DeltaField& f : DELTA_FIELDS) {
        if ((move && f.quiet == Quiet::Move) || (turn && f.quiet == Quiet::Turn)) {
            s.excluded[f.bit] = true;
        }
    }
    return move || turn;
}

// The mask's own bits and the bytes: the accumulator keeps only the part of an interval, the quiet
// clocks restart, the buttons as last sent take the place of the change mark, daze and crouch,
// and the narrowest width; the mask (2 to 6 bytes) then the payload go to the buffer. The size.
int32_t FinishDelta(const Sender& s, uint32_t mask[2], const uint8_t* payload, const uint8_t* end, uint8_t* buffer)
{
    NetPlayer* p = s.p;
    const NetDeltaState& d = p->delta;
    if (!s.ctx.lan) {
        p->sendAccumulator = std::fmod(p->sendAccumulator, SEND_INTERVAL);
    }
    p->quietMoveTicks = 0.0f;
    p->quietTurnTicks = 0.0f;
    ClearBit(mask, DELTA_BUTTONS_CHANGED);
    for (int32_t i = 0; i < 6; ++i) {
        if ((d.buttons & MASK_BUTTONS[i]) != 0) SetBit(mask, DELTA_BUTTON_FIRST + i);
    }
    if (d.dazed != 0) SetBit(mask, DELTA_DAZED); else ClearBit(mask, DELTA_DAZED);
    if (d.crouching != 0) SetBit(mask, DELTA_CROUCHING); else ClearBit(mask, DELTA_CROUCHING);
    int32_t highest = DELTA_BUTTON_FIRST;
    for (int32_t bit = NET_DELTA_BITS - 1; bit >= DELTA_BUTTON_FIRST; --bit) {
        if (MaskBit(mask, bit)) {
            highest = bit;
            break;
        }
    }
    // The width code of the narrowest mask (16, 24, 32, 40 or 48 bits) that holds the highest bit.
    const int32_t code = highest < 16 ? 0 : highest < 24 ? 1 : highest < 32 ? 2 : 3 + (highest >= 40 ? 1 : 0);
    mask[0] = (mask[0] & ~DELTA_WIDTH_CODE) | static_cast<uint32_t>(code);
    const int32_t maskBytes = 2 + code;
    for (int32_t i = 0; i < maskBytes; ++i) {
        buffer[i] = static_cast<uint8_t>(mask[i / 4] >> (8 * (i % 4)));
    }
    const int32_t size = static_cast<int32_t>(end - payload);
    std::memcpy(buffer + maskBytes, payload, static_cast<size_t>(size));
    return maskBytes + size;
}

// ---- The receiver's stages --------------------------------------------------------------------

// A value field as received: int8 / scale8, int16 / scale16 (the two int16 speeds have an exact
// word) or float.
float DecodedValue(const DeltaField& f, const uint8_t* in)
{
    if (f.width == 1) {
        return static_cast<int8_t>(in[0]) / f.scale8;
    }
    if (f.width == 4) {
        return ReadF32(in);
    }
    const int16_t v = ReadI16(in);
    if (f.bit == DELTA_FORWARD_INT16) return SpeedFromInt16(v, FORWARD_EXACT_WORD, FORWARD_EXACT);
    if (f.bit == DELTA_STRAFE_INT16) return SpeedFromInt16(v, STRAFE_EXACT_WORD, STRAFE_EXACT);
    return v / f.scale16;
}

// Reads the n bytes of one field into out: nullptr, or why the delta must be refused.
const char* DecodeField(const DeltaField& f, const uint8_t* in, int32_t n, DecodedDelta* out)
{
    float& v = out->value[f.bit];
    int32_t& w = out->word[f.bit];
    switch (f.field) {
    case Quantity::StickX:
        w = static_cast<int8_t>(in[0]);
        v = w / f.scale8;
        break;
    case Quantity::Region: w = static_cast<uint16_t>(ReadI16(in)); break;
    case Quantity::State:
        w = in[0];
        if (w >= PLAYER_STATE_COUNT) return "bad state";
        break;
    case Quantity::Weapon:
    case Quantity::WeaponFired:
        w = in[0];
        if (w >= WEAPON_COUNT) return "bad weapon";
        break;
    case Quantity::ShortShot:
    case Quantity::FullShot:
        if (!NetShotRead(in, n, f.field == Quantity::FullShot, out->shot, &out->shotTarget)) return "bad shot";
        // The record's size does not rest on its kind being known: the fields after it still
        // read, and only the shot is left out.
        out->shotUnknown = !NetShotKindKnown(in[2]);
        break;
    case Quantity::HitNotes:
        out->noteCount = n / NET_HIT_NOTE;
        std::memcpy(out->notes, in, static_cast<size_t>(n));
        out->notes[0][3] &= 0x3F;
        break;
    case Quantity::Standing: w = ReadI16(in); break;
    case Quantity::Trigger:
        out->triggerKey = ReadI16(in);
        out->triggerOwner = ReadI16(in + 2);
        break;
    default:
        v = DecodedValue(f, in);
        if (f.width == 4 && !std::isfinite(v)) return "a number that is not finite";
        break;
    }
    return nullptr;
}

// Of an old delta its shot, hit notes and trigger count, and its state and weapon when no newer
// delta has set them: the newer ones left them out as unchanged since (a forced full delta
// overtaken by a later one still corrects them).
void ApplyStaleDelta(NetPlayer* player, const DecodedDelta& delta, uint16_t updateTime, bool holding)
{
    const uint32_t* mask = delta.mask;
    PlayerRecord* record = player->player;
    const NetDeltaState& d = player->delta;
    // Its fields were received all the same: a forced full delta that a later one overtook still
    // ends the wait for full information, or the player's shots and hit notes would be left out
    // until the next forced one, five seconds on.
    player->receivedMasks[0] |= mask[0];
    player->receivedMasks[1] |= mask[1];
    if (MaskBit(mask, DELTA_HIT_NOTES) && !holding) NetReceiveHitNotes(player, delta.notes, delta.noteCount);
    if (MaskBit(mask, DELTA_TRIGGER)) TriggerRemoteProjectile(delta.triggerKey, delta.triggerOwner);
    if ((MaskBit(mask, DELTA_SHORT_SHOT) || MaskBit(mask, DELTA_FULL_SHOT)) && !holding && record != nullptr) {
        ReplayReceivedShot(player, delta);
    }
    if (MaskBit(mask, DELTA_STATE) && NewerThan(updateTime, d.stateSet)) {
        ApplyDeltaState(player, record, delta.word[DELTA_STATE], KeepIfDead(record), updateTime);
    }
    if (MaskBit(mask, DELTA_WEAPON) && NewerThan(updateTime, d.weaponSet)) {
        ApplyDeltaWeapon(player, record, delta.word[DELTA_WEAPON], updateTime);
    }
}

// The input word from the button bits; whether the body is set where the sender is rather than
// smoothed there.
bool ReceiveButtonsAndSnap(NetPlayer* player, const uint32_t mask[2])
{
    uint16_t buttons = 0;
    for (int32_t i = 0; i < 6; ++i) {
        if (MaskBit(mask, DELTA_BUTTON_FIRST + i)) buttons |= MASK_BUTTONS[i];
    }
    player->receivedButtons = buttons;
    player->delta.buttons = buttons;
    const bool placed = MaskBit(mask, DELTA_PLACED) || MaskBit(mask, DELTA_STANDING);
    // A full delta (every field group, as the sender's forced one every 75 ticks) sets the body
    // where its sender is: a correction spread by pushes can be held back by walls for ever.
    const bool snap = placed || MaskBit(mask, DELTA_DAZED) || player->snapNext != 0 || NetHasFullInfo(mask);
    player->snapNext = placed ? 1 : 0;
    return snap;
}

// The received position and which quantities a delta carried.
struct ReceivedMotion {
    float position[3];
    bool hasAxis[3];
    bool hasYaw;
    bool hasPitch;
    bool hasVertical;
    bool hasForward;
    bool hasStrafe;
};

int32_t AxisOf(Quantity q) { return q == Quantity::X ? 0 : q == Quantity::Y ? 1 : q == Quantity::Z ? 2 : -1; }

// Takes a quantity from the first of its bits (in bit order) that the delta carries.
bool TakeQuantity(const DecodedDelta& delta, Quantity q, NetDeltaValue& v)
{
    for (const DeltaField& f : DELTA_FIELDS) {
        if (f.field == q && MaskBit(delta.mask, f.bit)) {
            v.value = delta.value[f.bit];
            return true;
        }
    }
    return false;
}

// The value quantities into the delta state: the position (an axis carried by both its bits takes
// the later one; relative to the world object stood on, made absolute here), yaw, pitch, speeds
// and stick.
ReceivedMotion ReceiveMotion(NetPlayer* player, const DecodedDelta& delta)
{
    const uint32_t* mask = delta.mask;
    NetDeltaState& d = player->delta;
    ReceivedMotion m{{d.x.value, d.y.value, d.z.value}, {false, false, false}, false, false, false, false, false};
    for (const DeltaField& f : DELTA_FIELDS) {
        const int32_t a = AxisOf(f.field);
        if (a >= 0 && MaskBit(mask, f.bit)) {
            m.position[a] = delta.value[f.bit];
            m.hasAxis[a] = true;
        }
    }
    m.hasYaw = TakeQuantity(delta, Quantity::Yaw, d.yaw);
    m.hasPitch = TakeQuantity(delta, Quantity::Pitch, d.pitch);
    m.hasVertical = TakeQuantity(delta, Quantity::Vertical, d.vertical);
    m.hasForward = TakeQuantity(delta, Quantity::Forward, d.forward);
    m.hasStrafe = TakeQuantity(delta, Quantity::Strafe, d.strafe);
    if (MaskBit(mask, DELTA_STICK_X)) {
        d.stickX.value = delta.value[DELTA_STICK_X];
        player->receivedStick = static_cast<int8_t>(delta.word[DELTA_STICK_X]);
    }
    if (MaskBit(mask, DELTA_STANDING)) {
        d.standing = static_cast<int16_t>(delta.word[DELTA_STANDING]);
        float objectAt[3];
        if (NetWorldObjectPosition(d.standing, objectAt)) {
            for (int32_t a = 0; a < 3; ++a) {
                if (m.hasAxis[a]) m.position[a] += objectAt[a];
            }
        }
        player->contactTimer = 90.0f;
    }
    d.x.value = m.position[0];
    d.y.value = m.position[1];
    d.z.value = m.position[2];
    return m;
}

// The received motion into the remote body: the axes through the smoothing (not while observing),
// the yaw target (the body's yaw moved by whole turns to lie within pi of it), pitch, speeds and
// region.
void MoveRemoteBody(NetPlayer* player, PlayerRecord* record, const ReceivedMotion& m, const DecodedDelta& delta,
                    bool snap, uint16_t updateTime)
{
    const uint32_t* mask = delta.mask;
    NetDeltaState& d = player->delta;
    for (int32_t a = 0; a < 3; ++a) {
        if (m.hasAxis[a] && (player->flags & NETP_OBSERVING) == 0) {
            NetSmoothSetAxis(player, a, &record->body.header.position[a], m.position[a], snap, updateTime, mask);
        }
    }
    constexpr float pi = 3.14159265f;
    if (m.hasYaw) {
        player->targetYaw = d.yaw.value;
        if (g_NetIsLan != 0 || !std::isfinite(record->body.yaw)) record->body.yaw = d.yaw.value;
        const float turns = std::round((record->body.yaw - player->targetYaw) / (2.0f * pi));
        record->body.yaw -= turns * 2.0f * pi;
        if (std::fabs(record->body.yaw - player->targetYaw) > 2.0f * pi) record->body.yaw = player->targetYaw;
    }
    if (m.hasPitch) {
        player->targetPitch = d.pitch.value;
        if (g_NetIsLan != 0) record->lookPitch = d.pitch.value;
    }
    if (m.hasVertical) record->body.velocity[1] = d.vertical.value;
    if (m.hasForward) record->forwardSpeed = d.forward.value;
    if (m.hasStrafe) record->strafeSpeed = d.strafe.value;
    if (MaskBit(mask, DELTA_REGION)) {
        const int32_t index = delta.word[DELTA_REGION] < g_CollisionRegionCount ? delta.word[DELTA_REGION] : 0;
        d.regionIndex = static_cast<int16_t>(index);
        d.region = g_CollisionRegions != nullptr && index < g_CollisionRegionCount ? &g_CollisionRegions[index]
                                                                                    : nullptr;
        record->body.header.region = static_cast<CollisionRegion*>(d.region);
    }
}

// The state, the weapon and a shot's weapon into the remote body: a shot of the weapon in hand
// plays the firing state (not while holding) and counts as the fire button held.
void ApplyStateAndWeapon(NetPlayer* player, PlayerRecord* record, const DecodedDelta& delta, bool dead,
                         bool holding, uint16_t updateTime)
{
    const uint32_t* mask = delta.mask;
    if (MaskBit(mask, DELTA_STATE)) {
        ApplyDeltaState(player, record, delta.word[DELTA_STATE], dead, updateTime);
    }
    if (MaskBit(mask, DELTA_WEAPON)) {
        ApplyDeltaWeapon(player, record, delta.word[DELTA_WEAPON], updateTime);
    }
    if (MaskBit(mask, DELTA_WEAPON_FIRED)) {
        const int16_t fired = static_cast<int16_t>(delta.word[DELTA_WEAPON_FIRED]);
        record->pendingWeapon = fired;
        if (!holding && fired == record->currentWeapon) {
            NetPlayFiringState(record);
            player->receivedButtons |= FIRE_BUTTON;
        }
    }
}

// Placement, daze, crouch, the reserved bit, the movement buttons of a player standing still and
// the end of the join parking.
void ApplyBodyFlags(NetPlayer* player, PlayerRecord* record, const uint32_t mask[2])
{
    NetDeltaState& d = player->delta;
    if (MaskBit(mask, DELTA_PLACED) && record != nullptr) {
        NetPlacementEffect(record);
    }
    d.dazed = MaskBit(mask, DELTA_DAZED) ? 1 : 0;
    d.crouching = MaskBit(mask, DELTA_CROUCHING) ? 1 : 0;
    if (d.dazed != 0) player->flags |= NETP_DAZED; else player->flags &= ~NETP_DAZED;
    if (MaskBit(mask, DELTA_RESERVED)) player->flags |= NETP_RESERVED_BIT; else player->flags &= ~NETP_RESERVED_BIT;
    if (record != nullptr) {
        record->crouch = d.crouching != 0 ? CROUCH_CAMERA_DROP : 0.0f;
        if (record->forwardSpeed == 0.0f && record->strafeSpeed == 0.0f) {
            player->receivedButtons &= static_cast<uint16_t>(~MOVE_BUTTONS);
        }
        if ((player->flags & NETP_JOIN_PARKED) != 0 && record->state != PLAYER_STATE_OUT_OF_LIVES) {
            player->flags &= ~NETP_JOIN_PARKED;
        }
    } else if (d.forward.value == 0.0f && d.strafe.value == 0.0f) {
        player->receivedButtons &= static_cast<uint16_t>(~MOVE_BUTTONS);
    }
}

} // namespace

int32_t InitPacket()
{
    std::memset(s_Chosen, 0, sizeof s_Chosen);
    std::memset(s_Allowed, 0, sizeof s_Allowed);
    // A value field's width is its encoding (1 int8, 2 int16, 4 float).
    for (const DeltaField& f : DELTA_FIELDS) {
        if (IsValueQuantity(f.field)) {
            s_Chosen[f.bit] = f.width;
            s_Allowed[f.bit] = AllowedEncodings(f.field);
        }
    }
    return 1;
}

uint8_t* EncodeDeltaField(float value, uint8_t* out, uint32_t mask[2], NetDeltaValue* state, float scale16,
                          float scale8, int32_t bit, const DeltaWriteContext& context)
{
    if (bit < 0 || bit >= NET_DELTA_BITS || s_Chosen[bit] == 0) {
        return out;
    }
    // 1. Unchanged.
    if (value == state->value && !context.forced) {
        return out;
    }
    // 2. The encoding the value takes.
    const uint8_t allowed = s_Allowed[bit];
    uint8_t chosen = 0;
    const float v8 = Scaled(value, scale8);
    const float v16 = Scaled(value, scale16);
    if (context.lan && (allowed & ENC_FLOAT) != 0) {
        chosen = ENC_FLOAT;
    } else if ((allowed & ENC_INT8) != 0 && v8 >= -128.0f && v8 <= 127.0f) {
        chosen = ENC_INT8;
    } else if ((allowed & ENC_INT16) != 0 && v16 >= -32768.0f && v16 <= 32767.0f) {
        chosen = ENC_INT16;
    } else if ((allowed & ENC_FLOAT) != 0 && std::isfinite(value)) {
        chosen = ENC_FLOAT;
    }
    // 3. Another bit of the quantity carries it.
    if (chosen == 0 || chosen != s_Chosen[bit]) {
        return out;
    }
    const uint8_t last = chosen == ENC_INT8 ? LAST_INT8 : chosen == ENC_INT16 ? LAST_INT16 : LAST_FLOAT;
    // 4. The trial pass only asks whether the bit would be written.
    if (context.trial) {
        const bool differs = chosen == ENC_FLOAT || state->encoding != last ||
                             (chosen == ENC_INT8 && static_cast<int8_t>(v8) != state->value8) ||
                             (chosen == ENC_INT16 && static_cast<int16_t>(v16) != state->value16);
        if (differs) {
            SetBit(mask, bit);
        }
        return out;
    }
    // 5. Writing.
    state->previous = state->value;
    state->value = value;
    if (context.forced) {
        state->encoding = LAST_FLOAT;
    }
    if (chosen == ENC_INT8) {
        const int8_t v = static_cast<int8_t>(v8);
        if (state->encoding == LAST_INT8 && state->value8 == v) {
            return out;
        }
        *out++ = static_cast<uint8_t>(v);
        state->value8 = v;
    } else if (chosen == ENC_INT16) {
        const int16_t v = static_cast<int16_t>(v16);
        if (state->encoding == LAST_INT16 && state->value16 == v) {
            return out;
        }
        Put16(out, v);
        state->value16 = v;
    } else {
        PutF(out, value);
    }
    state->encoding = last;
    SetBit(mask, bit);
    return out;
}

int32_t BuildPlayerDelta(NetPlayer* player, uint8_t* buffer)
{
    if (player == nullptr || player->player == nullptr || buffer == nullptr) {
        return 0;
    }
    NetPlayer* p = player;
    const PlayerRecord* record = p->player;
    NetDeltaState& d = p->delta;
    // An observer sends only its state changes, and only in the arena games.
    if ((p->flags & NETP_OBSERVING) != 0 &&
        ((g_NetGameType != NET_GAME_ARENA && g_NetGameType != NET_GAME_TEAM_ARENA) || static_cast<uint8_t>(record->state) == d.state)) {
        return 0;
    }
    Sender s{};
    s.p = p;
    s.record = record;
    s.ctx.lan = g_NetIsLan != 0;
    const float ticks = g_Net != nullptr ? g_Net->frameTicks : 0.0f;
    GatherSent(s);
    const QuietNow quiet = RunSenderClocks(s, ticks);
    bool urgent = false;
    if (!DeltaDue(s, ticks, &urgent)) {
        return 0;
    }
    ForceFullWhenDue(s);
    const bool anyExcluded = ExcludeQuietFields(s, quiet, urgent);
    // With exclusions a trial pass first asks whether any field outside them changed: when none
    // did, no delta goes; else every field is written, the excluded ones too.
    uint32_t mask[2] = {0, 0};
    uint8_t payload[NET_DELTA_MAX];
    if (anyExcluded) {
        s.ctx.trial = true;
        SenderPass(s, mask, payload);
        if (mask[0] == 0 && mask[1] == 0) {
            return 0;
        }
        mask[0] = mask[1] = 0;
        s.ctx.trial = false;
    }
    const uint8_t stateBefore = d.state;
    const uint8_t weaponBefore = d.weapon;
    uint8_t* const end = SenderPass(s, mask, payload);
    // The trace's record of what the others are told of the player's state and weapon.
    if (d.state != stateBefore || d.weapon != weaponBefore) {
        NetTraceEvent("sends %d %d", d.state, d.weapon);
    }
    // Nothing changed: no delta.
    if (mask[0] == 0 && mask[1] == 0) {
        return 0;
    }
    return FinishDelta(s, mask, payload, end, buffer);
}

int32_t DecodePlayerDelta(const uint8_t* payload, int32_t size, DecodedDelta* out, const char** why)
{
    auto fail = [&](const char* text) {
        if (why != nullptr) *why = text;
        return 0;
    };
    if (payload == nullptr || out == nullptr || size < 2) {
        return fail("shorter than its mask");
    }
    std::memset(out, 0, sizeof *out);
    const int32_t code = static_cast<int32_t>(payload[0] & DELTA_WIDTH_CODE);
    if (code > 4) {
        return fail("bad mask width");
    }
    out->maskBytes = 2 + code;
    if (size < out->maskBytes) {
        return fail("shorter than its mask");
    }
    for (int32_t i = 0; i < out->maskBytes; ++i) {
        out->mask[i / 4] |= static_cast<uint32_t>(payload[i]) << (8 * (i % 4));
    }
    const uint8_t* in = payload + out->maskBytes;
    const uint8_t* const end = payload + size;
    const int32_t lastBit = std::min(out->maskBytes * 8 - 1, NET_DELTA_BITS - 1);
    for (int32_t bit = DELTA_FIRST_FIELD; bit <= lastBit; ++bit) {
        if (!MaskBit(out->mask, bit)) {
            continue;
        }
        const int32_t n = FieldSize(bit, in, end);
        if (n < 0) {
            return fail(bit == DELTA_HIT_NOTES ? "hit notes past its end" : "a field past its end");
        }
        if (const char* refused = DecodeField(FieldOf(bit), in, n, out)) {
            return fail(refused);
        }
        in += n;
    }
    return 1;
}

int32_t ApplyPlayerDelta(NetPlayer* player, const uint8_t* payload, int32_t size, uint16_t updateTime, bool stale)
{
    if (player == nullptr) {
        return 0;
    }
    static DecodedDelta delta;
    const char* why = nullptr;
    if (DecodePlayerDelta(payload, size, &delta, &why) == 0) {
        Refuse(player, why);
        return 0;
    }
    const uint32_t* mask = delta.mask;
    PlayerRecord* record = player->player;
    const bool holding = g_NetJoining != 0 || (player->flags & NETP_WAIT_FULL) != 0;
    NetDeltaState& d = player->delta;
    const uint8_t stateBefore = d.state;
    const uint8_t weaponBefore = d.weapon;
    if (stale) {
        ApplyStaleDelta(player, delta, updateTime, holding);
        TraceStateChange(player, stateBefore, weaponBefore);
        return 1;
    }
    // Arrival and the fields seen.
    player->infoTick = NetTickMs();
    player->deltaTick = player->infoTick;
    player->deltasApplied += 1;
    player->receivedMasks[0] |= mask[0];
    player->receivedMasks[1] |= mask[1];
    const bool snap = ReceiveButtonsAndSnap(player, mask);
    // A dead body's record is kept before any field changes it, for its body copy.
    const bool dead = KeepIfDead(record);
    const ReceivedMotion motion = ReceiveMotion(player, delta);
    if (record != nullptr) {
        MoveRemoteBody(player, record, motion, delta, snap, updateTime);
        ApplyStateAndWeapon(player, record, delta, dead, holding, updateTime);
    } else {
        if (MaskBit(mask, DELTA_STATE)) ApplyDeltaState(player, nullptr, delta.word[DELTA_STATE], false, updateTime);
        if (MaskBit(mask, DELTA_WEAPON)) ApplyDeltaWeapon(player, nullptr, delta.word[DELTA_WEAPON], updateTime);
        if (motion.hasYaw) player->targetYaw = d.yaw.value;
        if (motion.hasPitch) player->targetPitch = d.pitch.value;
    }
    if (MaskBit(mask, DELTA_HIT_NOTES) && !holding) {
        NetReceiveHitNotes(player, delta.notes, delta.noteCount);
    }
    if (MaskBit(mask, DELTA_TRIGGER)) {
        TriggerRemoteProjectile(delta.triggerKey, delta.triggerOwner);
    }
    TraceStateChange(player, stateBefore, weaponBefore);
    ApplyBodyFlags(player, record, mask);
    // The shot, replayed at once.
    if ((MaskBit(mask, DELTA_SHORT_SHOT) || MaskBit(mask, DELTA_FULL_SHOT)) && !holding && record != nullptr) {
        ReplayReceivedShot(player, delta);
    }
    return 1;
}
