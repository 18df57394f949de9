// netsmooth.cpp -- positions of remote players: the packed orientation of the position object,
// the smoothing that spreads a received correction over a few ticks instead of jumping, the push
// each tick applies, the effect of a remote player being placed, and the full-information check.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netshots.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/damage.h"
#include "player/player.h"
#include "world/world.h"

namespace {

// Longest catch-up, in ticks, that a correction is spread over. A walk-only delta sets it, and it
// also caps the measured time since an axis's last value.
constexpr float CATCH_UP_TICKS = 7.5f;
// Amount the catch-up budget loses for each delta that is not a plain walk. For example, 7.5 drops
// to 6, then 4.5, then 3.
constexpr float CATCH_UP_SHRINK = 1.5f;
// Corrections smaller than 5 units or larger than 1000 units are not spread; the received value is
// taken at once.
constexpr float SNAP_BELOW = 5.0f;
constexpr float SNAP_ABOVE = 1000.0f;
// Milliseconds to ticks at 15 ticks per second, so 200 ms gives 3 ticks.
constexpr float MS_TO_TICKS = 0.015f;
constexpr float PLACEMENT_RADIUS_SQUARED = 1600.0f;   // 40 units
// Indexes into each axis's two-float smoothing pair: the correction still to push, and the ticks
// left to push it in.
constexpr int32_t OFFSET = 0;
constexpr int32_t CATCH_UP = 1;
// The packed orientation's region word when the player has no region, and its state byte: the
// state id below the parked flag.
constexpr uint16_t PACKED_NO_REGION = 0xFFFF;
constexpr uint8_t PACKED_STATE = 0x7F;
constexpr uint8_t PACKED_PARKED = 0x80;

// Reads bit `bit` of the two-word mask: the word is bit/32 and the bit within it is bit%32. For
// example, bit 37 is bit 5 of mask[1].
bool MaskBit(const uint32_t mask[2], int32_t bit) { return ((mask[bit / 32] >> (bit % 32)) & 1u) != 0; }

bool IsRemoteRecord(const PlayerRecord* player)
{
    // A record counts as remote only when it has a net player whose flags carry NETP_REMOTE.
    return player != nullptr && player->netPlayer != nullptr && (player->netPlayer->flags & NETP_REMOTE) != 0;
}

// std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(float v) { return static_cast<int32_t>(std::round(v)); }

void SetHealthFromState(PlayerRecord* player, int32_t state)
{
    // States from out-of-lives through death-sliding give zero health; every other state gives
    // 100*256. The same value goes into all three health copies so they agree.
    const int32_t health = (state >= PLAYER_STATE_OUT_OF_LIVES && state <= PLAYER_STATE_DEATH_SLIDING) ? 0 : 100 * 256;
    player->health = health;
    player->body.ai.Health = health;
    player->weaponActor.ai.Health = health;
}

} // namespace

// Byte layout: 0-1 region word (little-endian), 2-3 yaw, 4 pitch, 5 state with the parked flag, 6
// weapon. Without a net player, every byte is zero except the region word, which is
// PACKED_NO_REGION. ApplyPlayerRealState treats that word as nothing to apply.
void PackPlayerRealState(const PlayerRecord* player, uint8_t out[NET_PACKED_ORIENTATION])
{
    const NetPlayer* net = player != nullptr ? player->netPlayer : nullptr;
    if (net == nullptr) {
        std::memset(out, 0, NET_PACKED_ORIENTATION);
        out[0] = out[1] = static_cast<uint8_t>(PACKED_NO_REGION);
        return;
    }
    const NetDeltaState& d = net->delta;
    const uint16_t region = d.region != nullptr ? static_cast<uint16_t>(d.regionIndex) : PACKED_NO_REGION;
    // Yaw is scaled by 10430 and clamped into int16. A yaw of 1.0 packs as 10430; 3.2 would give
    // 33376 and clamps to 32767.
    const int16_t yaw = static_cast<int16_t>(std::clamp(RoundHalfAway(d.yaw.value * 10430.0f), -32768, 32767));
    const int8_t pitch = static_cast<int8_t>(std::clamp(RoundHalfAway(d.pitch.value * 81.0f), -128, 127));
    // The parked flag is sent while this machine is still joining or a warp is pending.
    const bool parked = g_NetJoining != 0 || (g_Net != nullptr && g_Net->warpPending != 0);
    out[0] = static_cast<uint8_t>(region);
    out[1] = static_cast<uint8_t>(region >> 8);
    out[2] = static_cast<uint8_t>(static_cast<uint16_t>(yaw));
    out[3] = static_cast<uint8_t>(static_cast<uint16_t>(yaw) >> 8);
    out[4] = static_cast<uint8_t>(pitch);
    out[5] = static_cast<uint8_t>((d.state & PACKED_STATE) | (parked ? PACKED_PARKED : 0));
    out[6] = d.weapon;
}

void ApplyPlayerRealState(PlayerRecord* player, const uint8_t packed[NET_PACKED_ORIENTATION])
{
    // Nothing is applied while the session's noFilter is set.
    if (player == nullptr || packed == nullptr || (g_Net != nullptr && g_Net->noFilter != 0)) {
        return;
    }
    const uint16_t region = static_cast<uint16_t>(packed[0] | (packed[1] << 8));
    if (region == PACKED_NO_REGION) {
        return;
    }
    NetPlayer* net = player->netPlayer;
    // A region number past the table falls back to region 0. The body's region pointer becomes
    // null only when no region table exists.
    const int32_t index = region < g_CollisionRegionCount ? region : 0;
    player->body.header.region =
        g_CollisionRegions != nullptr && index < g_CollisionRegionCount ? &g_CollisionRegions[index] : nullptr;
    // Reverses the packing: a stored 10430 decodes to a yaw of 1.0, and a pitch byte of 81 to 1.0.
    const float yaw = static_cast<int16_t>(packed[2] | (packed[3] << 8)) / 10430.0f;
    const float pitch = static_cast<int8_t>(packed[4]) / 81.0f;
    player->body.yaw = yaw;
    player->lookPitch = pitch;
    if (net != nullptr) {
        net->targetYaw = yaw;
        net->targetPitch = pitch;
        net->delta.regionIndex = static_cast<int16_t>(index);
        net->delta.region = player->body.header.region;
    }
    const int32_t state = packed[5] & PACKED_STATE;
    const bool parkedBit = (packed[5] & PACKED_PARKED) != 0;
    // A state outside the table leaves the state as it was.
    if (state < PLAYER_STATE_COUNT) {
        // PlayerSetState runs only on a real change. Health below is reset from the state even
        // when the state is unchanged.
        if (state != player->state) {
            PlayerSetState(player, &player->body, state);
        }
        if (state == PLAYER_STATE_OUT_OF_LIVES && net != nullptr) {
            net->flags |= NETP_JOIN_PARKED;
        }
        SetHealthFromState(player, state);
    }
    // Either the out-of-lives state or the parked flag parks the body. A clear flag does not
    // unpark it here.
    if (state == PLAYER_STATE_OUT_OF_LIVES || parkedBit) {
        NetParkBody(player);
        player->netParked = 1;
    }
    // A weapon byte outside the weapon table is ignored; a valid one only becomes the pending
    // weapon.
    if (packed[6] < WEAPON_COUNT) {
        player->pendingWeapon = packed[6];
    }
}

// Decides whether a received coordinate is taken at once or left as a correction for
// ApplyPendingPush. For example, with a coordinate of 100 and a received 112, the difference is
// 12, which lies inside 5..1000. So without snap or NETP_WAIT_FULL, offset becomes 12 and the
// coordinate is left unchanged. A received 102 (difference 2) or 1200 (difference 1100) is written
// straight into the coordinate.
void NetSmoothSetAxis(NetPlayer* player, int32_t axis, float* coordinate, float value, bool snap,
                      uint16_t /*updateTime*/, const uint32_t mask[2])
{
    if (player == nullptr || coordinate == nullptr || axis < 0 || axis > 2) {
        return;
    }
    float& offset = player->smoothing[axis][OFFSET];
    float& catchUp = player->smoothing[axis][CATCH_UP];
    // 1. A plain walk (x or z only, nothing turning or changing speed) catches up in 7.5 ticks.
    const bool walk = (MaskBit(mask, DELTA_X_INT16) || MaskBit(mask, DELTA_Z_INT16) || MaskBit(mask, DELTA_X_FLOAT) ||
                       MaskBit(mask, DELTA_Z_FLOAT));
    bool other = false;
    for (int32_t bit : {DELTA_YAW_INT16, DELTA_Y_INT16, DELTA_FORWARD_INT8, DELTA_STRAFE_INT8, DELTA_FORWARD_INT16,
                        DELTA_STRAFE_INT16, DELTA_Y_FLOAT, DELTA_YAW_FLOAT, DELTA_FORWARD_FLOAT, DELTA_STRAFE_FLOAT}) {
        other = other || MaskBit(mask, bit);
    }
    if (walk && !other) {
        catchUp = CATCH_UP_TICKS;
    } else if (catchUp > 0.0f) {
        // Any delta with turning, height or speed fields shrinks the budget instead, never below
        // zero.
        catchUp = std::max(0.0f, catchUp - CATCH_UP_SHRINK);
    }
    // 2. The time since this axis's last value.
    const uint32_t now = NetTickMs();
    // Unsigned subtraction keeps the gap right across a tick-counter wrap. The result is capped at
    // 7.5 ticks, so a long silence never stretches the catch-up.
    const float since = std::min(static_cast<float>(now - player->smoothingTick[axis]) * MS_TO_TICKS, CATCH_UP_TICKS);
    if (since > catchUp) {
        catchUp = since;
    }
    player->smoothingTick[axis] = now;
    // 3. The correction still to spread.
    offset = 0.0f;
    // With no catch-up time left, or a non-finite coordinate, offset stays 0 and the value is
    // written directly.
    if (catchUp > 0.0f && std::isfinite(*coordinate)) {
        const float d = value - *coordinate;
        const bool spread = std::fabs(d) >= SNAP_BELOW && std::fabs(d) <= SNAP_ABOVE && !snap &&
                            (player->flags & NETP_WAIT_FULL) == 0;
        offset = spread ? d : 0.0f;
    }
    // 4. No correction: the value is taken at once.
    if (offset == 0.0f) {
        *coordinate = value;
    }
}

// Each tick pushes the share ticks/catchUp of the remaining correction into moveTarget. For
// example, with offset 12, catchUp 6 and 2 ticks, the push is 4, leaving offset 8 and catchUp 4.
// The next tick pushes 4 again, and the third (2 ≥ 2) pushes the last 4. With catchUp already 0,
// the whole offset goes at once.
void ApplyPendingPush(PlayerRecord* player)
{
    if (g_NetSessionOpen == 0 || !IsRemoteRecord(player)) {
        return;
    }
    NetPlayer* net = player->netPlayer;
    const float ticks = g_FrameTicks;
    for (int32_t a = 0; a < 3; ++a) {
        float& offset = net->smoothing[a][OFFSET];
        float& catchUp = net->smoothing[a][CATCH_UP];
        if (offset == 0.0f) {
            continue;
        }
        float applied = offset;
        if (ticks < catchUp) {
            applied = offset * ticks / catchUp;
        }
        offset -= applied;
        // Once the budget runs out, the rest of the offset is cleared so no float remainder
        // lingers.
        if (ticks >= catchUp) {
            offset = 0.0f;
        }
        player->moveTarget[a] += applied;
        catchUp = std::max(0.0f, catchUp - ticks);
    }
}

// Kills every living local player standing within 40 units of the position where a remote player
// is placed. Invulnerability is cleared first so the damage, equal to the victim's whole health,
// is not absorbed.
void NetPlacementEffect(PlayerRecord* player)
{
    if (player == nullptr || g_Net == nullptr) {
        return;
    }
    const float* at = player->body.header.position;
    NetPlayer* placed = player->netPlayer;
    for (auto* p = static_cast<NetPlayer*>(g_Net->pool.localList.head); p != nullptr;
         p = static_cast<NetPlayer*>(p->links.next)) {
        PlayerRecord* local = p->player;
        if (local == nullptr || local->health <= 0) {
            continue;
        }
        const float* b = local->body.header.position;
        const float d2 = (at[0] - b[0]) * (at[0] - b[0]) + (at[1] - b[1]) * (at[1] - b[1]) +
                         (at[2] - b[2]) * (at[2] - b[2]);
        if (d2 >= PLACEMENT_RADIUS_SQUARED) {
            continue;
        }
        // The death's obituary (kill kind 3) prints the teleport-zone line.
        local->invulnerable = 0.0f;
        // Filled in before PlayerApplyDamage so the death is attributed to the placed player with
        // the kind named above.
        g_PendingNetHit = {3, 3, placed, 1};
        PlayerApplyDamage(local, &local->body, local->health, 0, -1);
    }
}

// Shortens the wait for the next full delta: each running full-update timer of a local player is
// raised to FULL_UPDATE_TICKS minus ticks. Timers already higher, or not running, are left as they
// are.
void NetForceFullDeltaWithin(float ticks)
{
    if (g_Net == nullptr) {
        return;
    }
    const float due = FULL_UPDATE_TICKS - ticks;
    for (auto* p = static_cast<NetPlayer*>(g_Net->pool.localList.head); p != nullptr;
         p = static_cast<NetPlayer*>(p->links.next)) {
        if (p->fullTimerRunning != 0 && p->fullUpdateTimer < due) {
            p->fullUpdateTimer = due;
        }
    }
}

bool NetHasFullInfo(const uint32_t masks[2])
{
    // Each group is the bits of one quantity; full information has every quantity (-1: no bit).
    static constexpr int32_t GROUPS[11][3] = {
        {DELTA_X_INT16, DELTA_X_FLOAT, -1},
        {DELTA_Y_INT16, DELTA_Y_FLOAT, -1},
        {DELTA_Z_INT16, DELTA_Z_FLOAT, -1},
        {DELTA_YAW_INT16, DELTA_YAW_FLOAT, -1},
        {DELTA_PITCH_INT8, DELTA_PITCH_FLOAT, -1},
        {DELTA_FORWARD_INT8, DELTA_FORWARD_INT16, DELTA_FORWARD_FLOAT},
        {DELTA_STRAFE_INT8, DELTA_STRAFE_INT16, DELTA_STRAFE_FLOAT},
        {DELTA_STATE, -1, -1},
        {DELTA_STICK_X, -1, -1},
        {DELTA_VERTICAL_INT16, DELTA_VERTICAL_FLOAT, -1},
        {DELTA_WEAPON, -1, -1},
    };
    // A quantity is present when any one of its encodings is set. For example, DELTA_X_FLOAT alone
    // covers x. A single group with no bit set makes the answer false.
    for (const auto& group : GROUPS) {
        bool any = false;
        for (int32_t bit : group) {
            any = any || (bit >= 0 && MaskBit(masks, bit));
        }
        if (!any) {
            return false;
        }
    }
    return true;
}

// Recomputes each remote player's region pointer from its stored region index, so both the delta
// and the body point into the current g_CollisionRegions array. An index out of range falls back
// to region 0.
void NetRebindRemoteRegions()
{
    if (g_Net == nullptr) {
        return;
    }
    for (auto* p = static_cast<NetPlayer*>(g_Net->pool.remoteList.head); p != nullptr;
         p = static_cast<NetPlayer*>(p->links.next)) {
        if (p->player == nullptr) {
            continue;
        }
        const int32_t index = p->delta.regionIndex >= 0 && p->delta.regionIndex < g_CollisionRegionCount
                                  ? p->delta.regionIndex
                                  : 0;
        CollisionRegion* region = g_CollisionRegions != nullptr && index < g_CollisionRegionCount
                                      ? &g_CollisionRegions[index]
                                      : nullptr;
        p->delta.region = region;
        p->player->body.header.region = region;
    }
}
