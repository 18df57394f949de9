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

// The input buttons that mask bits 3-8 carry, in bit order.
constexpr uint16_t MASK_BUTTONS[6] = {0x10, 0x2000, 0x8, 0x4, 0x2, 0x1};
constexpr uint16_t MOVE_BUTTONS = 0xF;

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

// The bits of the two quiet rules.
constexpr int32_t QUIET_MOVE_BITS[] = {14, 15, 17, 18, 19, 31, 32, 33, 38};
constexpr int32_t QUIET_TURN_BITS[] = {13, 16, 34, 35};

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
};

// One pass over bits 8-40: the trial pass only sets mask bits; the writing pass writes. The end
// of the payload.
uint8_t* SenderPass(Sender& s, uint32_t mask[2], uint8_t* out)
{
    NetPlayer* p = s.p;
    NetDeltaState& d = p->delta;
    const DeltaWriteContext& c = s.ctx;
    auto skip = [&](int32_t bit) { return c.trial && s.excluded[bit]; };
    auto field = [&](float v, NetDeltaValue* st, float s16, float s8, int32_t bit) {
        if (!skip(bit)) {
            out = EncodeDeltaField(v, out, mask, st, s16, s8, bit, c);
        }
    };
    auto changed = [&](bool differs, int32_t bit) { return !skip(bit) && (differs || c.forced); };
    // 8: the buttons; 9: placed; 10, 11: dazed and crouch.
    if (s.buttons != d.buttons) {
        SetBit(mask, 8);
        if (!c.trial) d.buttons = s.buttons;
    }
    if (!c.trial) {
        if ((p->flags & NETP_PLACED) != 0 && s.position[0] != NET_PARKED_POSITION) {
            SetBit(mask, 9);
        }
        p->flags &= ~NETP_PLACED;
    }
    if (s.dazed != d.dazed) {
        SetBit(mask, 10);
        if (!c.trial) d.dazed = s.dazed;
    }
    if (s.crouching != d.crouching) {
        SetBit(mask, 11);
        if (!c.trial) d.crouching = s.crouching;
    }
    field(s.yaw, &d.yaw, 10430.0f, 0.0f, 13);
    field(s.position[0], &d.x, 2.0f, 0.0f, 14);
    field(s.position[2], &d.z, 2.0f, 0.0f, 15);
    field(s.pitch, &d.pitch, 0.0f, 81.0f, 16);
    field(s.position[1], &d.y, 2.0f, 0.0f, 17);
    field(s.vertical, &d.vertical, 10.0f, 0.0f, 18);
    if (changed(s.region != d.regionIndex, 19)) {
        SetBit(mask, 19);
        if (!c.trial) {
            d.regionIndex = s.region;
            d.region = s.record->body.header.region;
            Put16(out, s.region);
        }
    }
    field(s.record->forwardSpeed, &d.forward, 100.0f, 4.0f, 20);
    const uint8_t state = static_cast<uint8_t>(s.record->state);
    if (changed(state != d.state, 21)) {
        SetBit(mask, 21);
        if (!c.trial) {
            d.state = state;
            *out++ = state;
        }
    }
    field(s.record->strafeSpeed, &d.strafe, 100.0f, 4.0f, 22);
    field(s.record->forwardSpeed, &d.forward, 100.0f, 4.0f, 23);
    // A restarted player has no weapon in hand (-1) until its switch: the others take the weapon
    // it switches to.
    const int32_t inHand = s.record->currentWeapon >= 0 ? s.record->currentWeapon : s.record->pendingWeapon;
    const uint8_t weapon = static_cast<uint8_t>(inHand);
    if (inHand >= 0 && inHand < WEAPON_COUNT && changed(weapon != d.weapon, 24)) {
        SetBit(mask, 24);
        if (!c.trial) {
            d.weapon = weapon;
            *out++ = weapon;
        }
    }
    const bool fullShot = s.ctx.lan || p->shotBuffer[2] == 13 || p->shotBuffer[2] == 14;
    if (p->shotWaiting != 0 && !fullShot && !skip(25)) {
        SetBit(mask, 25);
        if (!c.trial) {
            out += NetShotWriteShort(p, out);
            p->shotWaiting = 0;
        }
    }
    field(s.stick, &d.stickX, 0.0f, 80.0f, 26);
    if (p->weaponFiredWaiting != 0 && !skip(27)) {
        SetBit(mask, 27);
        if (!c.trial) {
            *out++ = p->weaponFired;
            p->weaponFiredWaiting = 0;
        }
    }
    if (p->hitCount > 0 && !skip(28)) {
        SetBit(mask, 28);
        if (!c.trial) {
            const int32_t count = std::min(p->hitCount, NET_HIT_NOTES);
            for (int32_t i = 0; i < count; ++i) {
                std::memcpy(out + i * NET_HIT_NOTE, p->hitNotes[i], NET_HIT_NOTE);
                const uint8_t* note = p->hitNotes[i];
                NetTraceEvent("note %d %d %d", ReadI16(note), (note[2] | (note[3] << 8)) & 0x3FFF, note[4]);
            }
            out[3] = static_cast<uint8_t>((out[3] & 0x3F) | ((count - 1) << 6));
            out += count * NET_HIT_NOTE;
            p->hitCount = 0;
        }
    }
    field(s.record->strafeSpeed, &d.strafe, 100.0f, 4.0f, 29);
    if (p->shotWaiting != 0 && fullShot && !skip(30)) {
        SetBit(mask, 30);
        if (!c.trial) {
            out += NetShotWriteFull(p, out);
            p->shotWaiting = 0;
        }
    }
    field(s.position[0], &d.x, 2.0f, 0.0f, 31);
    field(s.position[1], &d.y, 2.0f, 0.0f, 32);
    field(s.position[2], &d.z, 2.0f, 0.0f, 33);
    field(s.yaw, &d.yaw, 10430.0f, 0.0f, 34);
    field(s.pitch, &d.pitch, 0.0f, 81.0f, 35);
    field(s.record->forwardSpeed, &d.forward, 100.0f, 4.0f, 36);
    field(s.record->strafeSpeed, &d.strafe, 100.0f, 4.0f, 37);
    field(s.vertical, &d.vertical, 10.0f, 0.0f, 38);
    const bool anyPosition = MaskBit(mask, 14) || MaskBit(mask, 15) || MaskBit(mask, 17) || MaskBit(mask, 31) ||
                             MaskBit(mask, 32) || MaskBit(mask, 33);
    if (s.standing && !skip(39) && (anyPosition || p->standingObject != d.standing || c.forced)) {
        SetBit(mask, 39);
        if (!c.trial) {
            d.standing = static_cast<int16_t>(p->standingObject);
            Put16(out, p->standingObject);
            p->standingObject = -1;
        }
    }
    if (p->triggerWaiting != 0 && !skip(40)) {
        SetBit(mask, 40);
        if (!c.trial) {
            Put16(out, p->triggerKey);
            Put16(out, p->triggerOwner);
            p->triggerWaiting = 0;
        }
    }
    return out;
}

// The payload size of the field of a bit at in (end: the payload's end): -1 past the end.
int32_t FieldSize(int32_t bit, const uint8_t* in, const uint8_t* end)
{
    const int64_t left = end - in;
    int32_t n = 0;
    switch (bit) {
    case 16: case 20: case 21: case 22: case 24: case 26: case 27: n = 1; break;
    case 13: case 14: case 15: case 17: case 18: case 19: case 23: case 29: case 39: n = 2; break;
    case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 40: n = 4; break;
    case 25:
        if (left < 4) return -1;
        n = in[2] == 11 ? 6 : 4;
        break;
    case 28:
        if (left < 4) return -1;
        n = ((in[3] >> 6) + 1) * NET_HIT_NOTE;
        break;
    case 30:
        if (left < 4) return -1;
        n = (in[3] != 0 ? 40 : 32) + (in[2] == 11 ? 2 : 0);
        break;
    default: n = 0; break;
    }
    return n <= left ? n : -1;
}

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
    const bool full = MaskBit(delta.mask, 30);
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

} // namespace

int32_t InitPacket()
{
    std::memset(s_Chosen, 0, sizeof s_Chosen);
    std::memset(s_Allowed, 0, sizeof s_Allowed);
    for (int32_t bit : {13, 14, 15, 17, 18, 23, 29}) {
        s_Chosen[bit] = ENC_INT16;
        s_Allowed[bit] = ENC_INT16 | ENC_FLOAT;
    }
    s_Chosen[16] = ENC_INT8;
    s_Allowed[16] = ENC_INT8 | ENC_FLOAT;
    for (int32_t bit : {20, 22}) {
        s_Chosen[bit] = ENC_INT8;
        s_Allowed[bit] = ENC_INT16 | ENC_FLOAT;
    }
    s_Chosen[26] = ENC_INT8;
    s_Allowed[26] = ENC_INT8;
    for (int32_t bit : {31, 32, 33, 34, 36, 37, 38}) {
        s_Chosen[bit] = ENC_FLOAT;
        s_Allowed[bit] = ENC_INT16 | ENC_FLOAT;
    }
    s_Chosen[35] = ENC_FLOAT;
    s_Allowed[35] = ENC_INT8 | ENC_FLOAT;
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
    // 1. An observer sends only its state changes in the arena games.
    if ((p->flags & NETP_OBSERVING) != 0 &&
        ((g_NetGameType != NET_GAME_ARENA && g_NetGameType != NET_GAME_TEAM_ARENA) || static_cast<uint8_t>(record->state) == d.state)) {
        return 0;
    }
    Sender s{};
    s.p = p;
    s.record = record;
    s.ctx.lan = g_NetIsLan != 0;
    const float ticks = g_Net != nullptr ? g_Net->frameTicks : 0.0f;
    // 2. The position sent: the body's, parked while joining or warping, relative to the object
    // the player stands on.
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
    s.buttons = static_cast<uint16_t>(record->input.held & 0x201F);
    if (MenuShown(record)) {
        s.buttons = 0;
        s.stick = 0.0f;
    }
    s.region = RegionIndexOfBody(record);
    s.dazed = record->daze > 0.0f ? 1 : 0;
    s.crouching = record->crouch > 0.0f ? 1 : 0;

    // 5. The full-update clock runs every frame.
    if (p->fullTimerRunning == 0) {
        p->fullTimerRunning = 1;
        p->fullUpdateTimer = FULL_TIMER_START;
    }
    p->fullUpdateTimer += ticks;
    // 4. The quiet clocks count the frames in a row their condition holds.
    const bool quietMove = std::fabs(s.position[1] - d.y.value) < 1.0f && s.yaw == d.yaw.value &&
                           record->forwardSpeed == d.forward.value && record->strafeSpeed == d.strafe.value &&
                           !(record->forwardSpeed == 0.0f && record->strafeSpeed == 0.0f);
    const bool quietTurn = s.position[0] == d.x.value && s.position[1] == d.y.value && s.position[2] == d.z.value;
    p->quietMoveTicks = quietMove ? p->quietMoveTicks + ticks : 0.0f;
    p->quietTurnTicks = quietTurn ? p->quietTurnTicks + ticks : 0.0f;

    // 3. The rate.
    bool urgent = false;
    if (!s.ctx.lan) {
        p->sendAccumulator += ticks;
        const NetDeltaValue* axes[3] = {&d.x, &d.y, &d.z};
        bool starts = false;
        for (int32_t i = 0; i < 3; ++i) {
            starts = starts || (s.position[i] != axes[i]->value && axes[i]->value == axes[i]->previous);
        }
        urgent = p->shotWaiting != 0 || starts;
        if (urgent) {
            p->sendAccumulator = SEND_INTERVAL;
        } else if (p->sendAccumulator < SEND_INTERVAL) {
            return 0;
        }
    }
    // 5. A forced full delta.
    if (s.ctx.lan) {
        s.ctx.forced = true;
    } else if (p->fullUpdateTimer > FULL_UPDATE_TICKS) {
        s.ctx.forced = true;
        p->fullUpdateTimer = 0.0f;
        if (g_NetGameType != NET_GAME_CAPTURE_THE_FLAG) {
            NetScoreClaimCheck(p);
        }
    }
    // 4. The quiet rules' exclusions.
    bool anyExcluded = false;
    if (!s.ctx.lan && !s.ctx.forced && !urgent) {
        if (quietMove && p->quietMoveTicks < QUIET_MOVE_TICKS) {
            for (int32_t bit : QUIET_MOVE_BITS) s.excluded[bit] = true;
            anyExcluded = true;
        }
        if (quietTurn && p->quietTurnTicks < QUIET_TURN_TICKS) {
            for (int32_t bit : QUIET_TURN_BITS) s.excluded[bit] = true;
            anyExcluded = true;
        }
    }
    // 8. The trial pass with exclusions, then the writing pass over every bit.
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
    // 9. Nothing changed.
    if (mask[0] == 0 && mask[1] == 0) {
        return 0;
    }
    // 10. The mask: buttons, daze, crouch and the narrowest width.
    if (!s.ctx.lan) {
        p->sendAccumulator = std::fmod(p->sendAccumulator, SEND_INTERVAL);
    }
    p->quietMoveTicks = 0.0f;
    p->quietTurnTicks = 0.0f;
    ClearBit(mask, 8);
    for (int32_t i = 0; i < 6; ++i) {
        if ((d.buttons & MASK_BUTTONS[i]) != 0) SetBit(mask, 3 + i);
    }
    if (d.dazed != 0) SetBit(mask, 10); else ClearBit(mask, 10);
    if (d.crouching != 0) SetBit(mask, 11); else ClearBit(mask, 11);
    int32_t highest = 3;
    for (int32_t bit = NET_DELTA_BITS - 1; bit >= 3; --bit) {
        if (MaskBit(mask, bit)) {
            highest = bit;
            break;
        }
    }
    const int32_t code = highest < 16 ? 0 : highest < 24 ? 1 : highest < 32 ? 2 : 3 + (highest >= 40 ? 1 : 0);
    mask[0] = (mask[0] & ~7u) | static_cast<uint32_t>(code);
    const int32_t maskBytes = 2 + code;
    for (int32_t i = 0; i < maskBytes; ++i) {
        buffer[i] = static_cast<uint8_t>(mask[i / 4] >> (8 * (i % 4)));
    }
    const int32_t size = static_cast<int32_t>(end - payload);
    std::memcpy(buffer + maskBytes, payload, static_cast<size_t>(size));
    return maskBytes + size;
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
    const int32_t code = payload[0] & 7;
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
    for (int32_t bit = 13; bit <= lastBit; ++bit) {
        if (!MaskBit(out->mask, bit)) {
            continue;
        }
        const int32_t n = FieldSize(bit, in, end);
        if (n < 0) {
            return fail(bit == 28 ? "hit notes past its end" : "a field past its end");
        }
        float& v = out->value[bit];
        int32_t& w = out->word[bit];
        switch (bit) {
        case 13: v = ReadI16(in) / 10430.0f; break;
        case 14: case 15: case 17: v = ReadI16(in) / 2.0f; break;
        case 16: v = static_cast<int8_t>(in[0]) / 81.0f; break;
        case 18: v = ReadI16(in) / 10.0f; break;
        case 19: w = static_cast<uint16_t>(ReadI16(in)); break;
        case 20: case 22: v = static_cast<int8_t>(in[0]) / 4.0f; break;
        case 21:
            w = in[0];
            if (w >= PLAYER_STATE_COUNT) return fail("bad state");
            break;
        case 23: v = SpeedFromInt16(ReadI16(in), 3072, 30.72f); break;
        case 29: v = SpeedFromInt16(ReadI16(in), 3584, 35.84f); break;
        case 24: case 27:
            w = in[0];
            if (w >= WEAPON_COUNT) return fail("bad weapon");
            break;
        case 26:
            w = static_cast<int8_t>(in[0]);
            v = w / 80.0f;
            break;
        case 25: case 30:
            if (!NetShotRead(in, n, bit == 30, out->shot, &out->shotTarget)) return fail("bad shot");
            // The record's size does not rest on its kind being known: the fields after it
            // still read, and only the shot is left out.
            out->shotUnknown = !NetShotKindKnown(in[2]);
            break;
        case 28:
            out->noteCount = n / NET_HIT_NOTE;
            std::memcpy(out->notes, in, static_cast<size_t>(n));
            out->notes[0][3] &= 0x3F;
            break;
        case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38:
            v = ReadF32(in);
            if (!std::isfinite(v)) return fail("a number that is not finite");
            break;
        case 39: w = ReadI16(in); break;
        case 40:
            out->triggerKey = ReadI16(in);
            out->triggerOwner = ReadI16(in + 2);
            break;
        default: break;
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
        // Of an old delta its shot, hit notes and trigger count, and its state and weapon when no
        // newer delta has set them: the newer ones left them out as unchanged since (a forced
        // full delta overtaken by a later one still corrects them).
        // Its fields were received all the same: a forced full delta that a later one overtook
        // still ends the wait for full information, or the player's shots and hit notes would be
        // left out until the next forced one, five seconds on.
        player->receivedMasks[0] |= mask[0];
        player->receivedMasks[1] |= mask[1];
        if (MaskBit(mask, 28) && !holding) NetReceiveHitNotes(player, delta.notes, delta.noteCount);
        if (MaskBit(mask, 40)) TriggerRemoteProjectile(delta.triggerKey, delta.triggerOwner);
        if ((MaskBit(mask, 25) || MaskBit(mask, 30)) && !holding && record != nullptr) {
            ReplayReceivedShot(player, delta);
        }
        if (MaskBit(mask, 21) && NewerThan(updateTime, d.stateSet)) {
            ApplyDeltaState(player, record, delta.word[21], KeepIfDead(record), updateTime);
        }
        if (MaskBit(mask, 24) && NewerThan(updateTime, d.weaponSet)) {
            ApplyDeltaWeapon(player, record, delta.word[24], updateTime);
        }
        TraceStateChange(player, stateBefore, weaponBefore);
        return 1;
    }
    // 1. Arrival and the fields seen.
    player->infoTick = NetTickMs();
    player->deltaTick = player->infoTick;
    player->deltasApplied += 1;
    player->receivedMasks[0] |= mask[0];
    player->receivedMasks[1] |= mask[1];
    // 2. The input word and the snap.
    uint16_t buttons = 0;
    for (int32_t i = 0; i < 6; ++i) {
        if (MaskBit(mask, 3 + i)) buttons |= MASK_BUTTONS[i];
    }
    player->receivedButtons = buttons;
    d.buttons = buttons;
    const bool placed = MaskBit(mask, 9) || MaskBit(mask, 39);
    // A full delta (every field group, as the sender's forced one every 75 ticks) sets the body
    // where its sender is: a correction spread by pushes can be held back by walls for ever.
    const bool snap = placed || MaskBit(mask, 10) || player->snapNext != 0 || NetHasFullInfo(mask);
    player->snapNext = placed ? 1 : 0;
    // 3. A dead body's record is kept for its body copy.
    const bool dead = KeepIfDead(record);
    // 4. The fields in order.
    float position[3] = {d.x.value, d.y.value, d.z.value};
    bool hasAxis[3] = {false, false, false};
    const int32_t axisBits[3][2] = {{14, 31}, {17, 32}, {15, 33}};
    for (int32_t a = 0; a < 3; ++a) {
        for (int32_t bit : axisBits[a]) {
            if (MaskBit(mask, bit)) {
                position[a] = delta.value[bit];
                hasAxis[a] = true;
            }
        }
    }
    auto pick = [&](int32_t compact, int32_t wide, int32_t other, NetDeltaValue& v) {
        for (int32_t bit : {compact, other, wide}) {
            if (bit > 0 && MaskBit(mask, bit)) {
                v.value = delta.value[bit];
                return true;
            }
        }
        return false;
    };
    const bool hasYaw = pick(13, 34, 0, d.yaw);
    const bool hasPitch = pick(16, 35, 0, d.pitch);
    const bool hasVertical = pick(18, 38, 0, d.vertical);
    const bool hasForward = pick(20, 36, 23, d.forward);
    const bool hasStrafe = pick(22, 37, 29, d.strafe);
    if (MaskBit(mask, 26)) {
        d.stickX.value = delta.value[26];
        player->receivedStick = static_cast<int8_t>(delta.word[26]);
    }
    if (MaskBit(mask, 39)) {
        d.standing = static_cast<int16_t>(delta.word[39]);
        float objectAt[3];
        if (NetWorldObjectPosition(d.standing, objectAt)) {
            for (int32_t a = 0; a < 3; ++a) {
                if (hasAxis[a]) position[a] += objectAt[a];
            }
        }
        player->contactTimer = 90.0f;
    }
    d.x.value = position[0];
    d.y.value = position[1];
    d.z.value = position[2];
    if (record != nullptr) {
        for (int32_t a = 0; a < 3; ++a) {
            if (hasAxis[a] && (player->flags & NETP_OBSERVING) == 0) {
                NetSmoothSetAxis(player, a, &record->body.header.position[a], position[a], snap, updateTime, mask);
            }
        }
        constexpr float pi = 3.14159265f;
        if (hasYaw) {
            player->targetYaw = d.yaw.value;
            if (g_NetIsLan != 0 || !std::isfinite(record->body.yaw)) record->body.yaw = d.yaw.value;
            // The body's yaw moves by whole turns to lie within pi of the target.
            const float turns = std::round((record->body.yaw - player->targetYaw) / (2.0f * pi));
            record->body.yaw -= turns * 2.0f * pi;
            if (std::fabs(record->body.yaw - player->targetYaw) > 2.0f * pi) record->body.yaw = player->targetYaw;
        }
        if (hasPitch) {
            player->targetPitch = d.pitch.value;
            if (g_NetIsLan != 0) record->lookPitch = d.pitch.value;
        }
        if (hasVertical) record->body.velocity[1] = d.vertical.value;
        if (hasForward) record->forwardSpeed = d.forward.value;
        if (hasStrafe) record->strafeSpeed = d.strafe.value;
        if (MaskBit(mask, 19)) {
            const int32_t index = delta.word[19] < g_CollisionRegionCount ? delta.word[19] : 0;
            d.regionIndex = static_cast<int16_t>(index);
            d.region = g_CollisionRegions != nullptr && index < g_CollisionRegionCount ? &g_CollisionRegions[index]
                                                                                        : nullptr;
            record->body.header.region = static_cast<CollisionRegion*>(d.region);
        }
        if (MaskBit(mask, 21)) {
            ApplyDeltaState(player, record, delta.word[21], dead, updateTime);
        }
        if (MaskBit(mask, 24)) {
            ApplyDeltaWeapon(player, record, delta.word[24], updateTime);
        }
        if (MaskBit(mask, 27)) {
            const int16_t fired = static_cast<int16_t>(delta.word[27]);
            record->pendingWeapon = fired;
            if (!holding && fired == record->currentWeapon) {
                NetPlayFiringState(record);
                player->receivedButtons |= 0x2000;
            }
        }
    } else {
        if (MaskBit(mask, 21)) ApplyDeltaState(player, nullptr, delta.word[21], false, updateTime);
        if (MaskBit(mask, 24)) ApplyDeltaWeapon(player, nullptr, delta.word[24], updateTime);
        if (hasYaw) player->targetYaw = d.yaw.value;
        if (hasPitch) player->targetPitch = d.pitch.value;
    }
    if (MaskBit(mask, 28) && !holding) {
        NetReceiveHitNotes(player, delta.notes, delta.noteCount);
    }
    if (MaskBit(mask, 40)) {
        TriggerRemoteProjectile(delta.triggerKey, delta.triggerOwner);
    }
    TraceStateChange(player, stateBefore, weaponBefore);
    // 5. Placement, daze, crouch, the reserved bit, idle buttons and the join parking.
    if (MaskBit(mask, 9) && record != nullptr) {
        NetPlacementEffect(record);
    }
    d.dazed = MaskBit(mask, 10) ? 1 : 0;
    d.crouching = MaskBit(mask, 11) ? 1 : 0;
    if (d.dazed != 0) player->flags |= NETP_DAZED; else player->flags &= ~NETP_DAZED;
    if (MaskBit(mask, 12)) player->flags |= NETP_RESERVED_BIT; else player->flags &= ~NETP_RESERVED_BIT;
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
    // 6. The shot, replayed at once.
    if ((MaskBit(mask, 25) || MaskBit(mask, 30)) && !holding && record != nullptr) {
        ReplayReceivedShot(player, delta);
    }
    return 1;
}
