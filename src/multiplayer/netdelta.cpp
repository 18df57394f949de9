// netdelta.cpp -- player-state deltas: the field-encoding tables, the LAN form the local player
// sends every frame (every field, float where the quantity allows it) and the decoder that reads
// any delta a remote player sends into its player record.
#include <cmath>
#include <cstring>

#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/player.h"

namespace {

constexpr int32_t DELTA_BITS = 41;
uint8_t s_Chosen[DELTA_BITS];
uint8_t s_Allowed[DELTA_BITS];

// The input buttons that mask bits 3-8 carry, in bit order.
constexpr uint16_t MASK_BUTTONS[6] = {0x10, 0x2000, 0x8, 0x4, 0x2, 0x1};

struct Writer {
    uint8_t* out;
    int32_t at = 0;
    void U8(uint8_t v) { out[at++] = v; }
    void F32(float v)
    {
        std::memcpy(out + at, &v, 4);
        at += 4;
    }
};

struct Reader {
    const uint8_t* in;
    int32_t size;
    int32_t at = 0;
    bool Has(int32_t n) const { return at + n <= size; }
    uint8_t U8(int32_t k = 0) const { return in[at + k]; }
    int16_t I16() const
    {
        int16_t v;
        std::memcpy(&v, in + at, 2);
        return v;
    }
    float F32() const
    {
        float v;
        std::memcpy(&v, in + at, 4);
        return v;
    }
};

// The payload size of a field at the reader's position: -1 when it does not fit.
int32_t FieldSize(int32_t bit, const Reader& r)
{
    int32_t n = 0;
    switch (bit) {
    case 16: case 20: case 21: case 22: case 24: case 26: case 27: n = 1; break;
    case 13: case 14: case 15: case 17: case 18: case 19: case 23: case 29: case 39: n = 2; break;
    case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 40: n = 4; break;
    case 25:
        if (!r.Has(4)) return -1;
        n = r.U8(2) == 11 ? 6 : 4;
        break;
    case 28: {
        if (!r.Has(4)) return -1;
        const int32_t count = (r.U8(3) >> 6) + 1;
        n = count * 6;
        break;
    }
    case 30:
        if (!r.Has(4)) return -1;
        n = (r.U8(3) != 0 ? 40 : 32) + (r.U8(2) == 11 ? 2 : 0);
        break;
    default: n = 0; break;
    }
    return r.Has(n) ? n : -1;
}

bool MaskBit(const uint32_t mask[2], int32_t bit) { return ((mask[bit / 32] >> (bit % 32)) & 1u) != 0; }

void SetBit(uint32_t mask[2], int32_t bit) { mask[bit / 32] |= 1u << (bit % 32); }

float WrapPi(float a)
{
    constexpr float pi = 3.14159265f;
    while (a > pi) a -= 2.0f * pi;
    while (a < -pi) a += 2.0f * pi;
    return a;
}

} // namespace

int32_t InitPacket()
{
    std::memset(s_Chosen, 0, sizeof s_Chosen);
    std::memset(s_Allowed, 0, sizeof s_Allowed);
    for (int32_t bit : {13, 14, 15, 17, 18, 23, 29}) {
        s_Chosen[bit] = 2;
        s_Allowed[bit] = 6;
    }
    s_Chosen[16] = 1;
    s_Allowed[16] = 5;
    for (int32_t bit : {20, 22}) {
        s_Chosen[bit] = 1;
        s_Allowed[bit] = 6;
    }
    s_Chosen[26] = 1;
    s_Allowed[26] = 1;
    for (int32_t bit : {31, 32, 33, 34, 36, 37, 38}) {
        s_Chosen[bit] = 4;
        s_Allowed[bit] = 6;
    }
    s_Chosen[35] = 4;
    s_Allowed[35] = 5;
    return 1;
}

int32_t BuildPlayerDelta(NetPlayer* player, uint8_t* buffer)
{
    const PlayerRecord* record = player->player;
    if (record == nullptr || buffer == nullptr) {
        return 0;
    }
    if ((player->flags & NETP_OBSERVING) != 0 && g_NetGameType != 2 && g_NetGameType != 3) {
        return 0;
    }
    float position[3];
    std::memcpy(position, record->body.header.position, sizeof position);
    if (g_NetJoining != 0 || g_Net->warpPending != 0) {
        position[0] = position[1] = position[2] = NET_PARKED_POSITION;
    }
    uint32_t mask[2] = {0, 0};
    uint8_t payload[220];
    Writer w{payload};
    const uint16_t buttons = static_cast<uint16_t>(record->input.held);
    for (int32_t i = 0; i < 6; ++i) {
        if ((buttons & MASK_BUTTONS[i]) != 0) {
            SetBit(mask, 3 + i);
        }
    }
    if ((player->flags & NETP_PLACED) != 0 && position[0] != NET_PARKED_POSITION) {
        SetBit(mask, 9);
    }
    player->flags &= ~NETP_PLACED;
    if (record->daze > 0.0f) SetBit(mask, 10);
    if (record->crouch > 0.0f) SetBit(mask, 11);
    SetBit(mask, 21);
    w.U8(static_cast<uint8_t>(record->state));
    SetBit(mask, 24);
    w.U8(static_cast<uint8_t>(record->currentWeapon));
    const float stick = std::round(record->input.turn * 80.0f);
    if (stick >= -128.0f && stick <= 127.0f) {
        SetBit(mask, 26);
        w.U8(static_cast<uint8_t>(static_cast<int8_t>(stick)));
    }
    const float floats[8] = {position[0], position[1], position[2], WrapPi(record->body.yaw), record->lookPitch,
                             record->forwardSpeed, record->strafeSpeed, record->body.velocity[1]};
    for (int32_t i = 0; i < 8; ++i) {
        SetBit(mask, 31 + i);
        w.F32(floats[i]);
    }
    player->delta.x.value = position[0];
    player->delta.y.value = position[1];
    player->delta.z.value = position[2];
    player->delta.buttons = buttons;
    // Bits up to 38: a 40-bit mask (width code 3).
    mask[0] = (mask[0] & ~7u) | 3u;
    std::memcpy(buffer, &mask[0], 4);
    buffer[4] = static_cast<uint8_t>(mask[1]);
    std::memcpy(buffer + 5, payload, static_cast<size_t>(w.at));
    return 5 + w.at;
}

int32_t ApplyPlayerDelta(NetPlayer* player, const uint8_t* payload, int32_t size, uint16_t /*updateTime*/)
{
    if (player == nullptr || payload == nullptr || size < 2) {
        return 0;
    }
    const int32_t code = payload[0] & 7;
    if (code > 4) {
        return 0;
    }
    const int32_t maskBytes = 2 + code;
    if (size < maskBytes) {
        return 0;
    }
    uint8_t wide[8] = {};
    std::memcpy(wide, payload, static_cast<size_t>(maskBytes));
    uint32_t mask[2];
    std::memcpy(&mask[0], wide, 4);
    std::memcpy(&mask[1], wide + 4, 4);
    const int32_t lastBit = maskBytes * 8 - 1;
    // First pass: every field must lie inside the payload, or nothing is applied.
    Reader r{payload, size, maskBytes};
    for (int32_t bit = 13; bit <= lastBit && bit <= 40; ++bit) {
        if (!MaskBit(mask, bit)) {
            continue;
        }
        const int32_t n = FieldSize(bit, r);
        if (n < 0) {
            return 0;
        }
        r.at += n;
    }
    player->infoTick = NetTickMs();
    player->deltaTick = player->infoTick;
    player->deltasApplied += 1;
    player->receivedMasks[0] |= mask[0];
    player->receivedMasks[1] |= mask[1];
    uint16_t buttons = 0;
    for (int32_t i = 0; i < 6; ++i) {
        if (MaskBit(mask, 3 + i)) {
            buttons |= MASK_BUTTONS[i];
        }
    }
    player->receivedButtons = buttons;
    PlayerRecord* record = player->player;
    NetDeltaState& d = player->delta;
    r.at = maskBytes;
    float position[3] = {d.x.value, d.y.value, d.z.value};
    bool moved = false;
    for (int32_t bit = 13; bit <= lastBit && bit <= 40; ++bit) {
        if (!MaskBit(mask, bit)) {
            continue;
        }
        const int32_t n = FieldSize(bit, r);
        switch (bit) {
        case 13: d.yaw.value = r.I16() / 10430.0f; break;
        case 14: position[0] = r.I16() / 2.0f; moved = true; break;
        case 15: position[2] = r.I16() / 2.0f; moved = true; break;
        case 16: d.pitch.value = static_cast<int8_t>(r.U8()) / 81.0f; break;
        case 17: position[1] = r.I16() / 2.0f; moved = true; break;
        case 18: d.vertical.value = r.I16() / 10.0f; break;
        case 19: d.regionIndex = r.I16(); break;
        case 20: d.forward.value = static_cast<int8_t>(r.U8()) / 4.0f; break;
        case 21: d.state = r.U8(); break;
        case 22: d.strafe.value = static_cast<int8_t>(r.U8()) / 4.0f; break;
        case 23: d.forward.value = r.I16() == 3072 ? 30.72f : r.I16() == -3072 ? -30.72f : r.I16() / 100.0f; break;
        case 24: d.weapon = r.U8(); break;
        case 26: d.stickX.value = static_cast<int8_t>(r.U8()) / 80.0f; player->receivedStick = static_cast<int8_t>(r.U8()); break;
        case 27: d.weapon = r.U8(); break;
        case 29: d.strafe.value = r.I16() == 3584 ? 35.84f : r.I16() == -3584 ? -35.84f : r.I16() / 100.0f; break;
        case 31: position[0] = r.F32(); moved = true; break;
        case 32: position[1] = r.F32(); moved = true; break;
        case 33: position[2] = r.F32(); moved = true; break;
        case 34: d.yaw.value = r.F32(); break;
        case 35: d.pitch.value = r.F32(); break;
        case 36: d.forward.value = r.F32(); break;
        case 37: d.strafe.value = r.F32(); break;
        case 38: d.vertical.value = r.F32(); break;
        case 39: d.standing = r.I16(); break;
        default: break;   // shots, hits and triggers: carried by the later delta forms
        }
        r.at += n;
    }
    d.x.value = position[0];
    d.y.value = position[1];
    d.z.value = position[2];
    d.buttons = buttons;
    d.dazed = MaskBit(mask, 10) ? 1 : 0;
    d.crouching = MaskBit(mask, 11) ? 1 : 0;
    if (d.dazed != 0) {
        player->flags |= NETP_DAZED;
    } else {
        player->flags &= ~NETP_DAZED;
    }
    if (d.forward.value == 0.0f && d.strafe.value == 0.0f) {
        player->receivedButtons &= static_cast<uint16_t>(~0xF);
    }
    player->targetYaw = d.yaw.value;
    player->targetPitch = d.pitch.value;
    if (record != nullptr && std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2])) {
        if (moved && (player->flags & NETP_OBSERVING) == 0) {
            std::memcpy(record->body.header.position, position, sizeof position);
        }
        if (std::isfinite(d.yaw.value)) record->body.yaw = d.yaw.value;
        if (std::isfinite(d.pitch.value)) record->lookPitch = d.pitch.value;
        if (std::isfinite(d.forward.value)) record->forwardSpeed = d.forward.value;
        if (std::isfinite(d.strafe.value)) record->strafeSpeed = d.strafe.value;
        record->pendingWeapon = d.weapon;
        record->crouch = d.crouching != 0 ? 10.24f : 0.0f;
    }
    return 1;
}
