// provisional_projectiles.cpp -- the network projectile rules the particle pool asks of the
// session layer, kept here until the session layer lands. Each notes its call.
#include <array>
#include <cstring>

#include "actors/particles.h"
#include "base/lists.h"
#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "player/player.h"

int32_t g_NetDamageSwitchA = 0;
int32_t g_NetDamageSwitchB = 0;
NetHitScratch g_NetHitScratch{};

namespace {

// Up to eight players counted as remote; a null entry is a free slot.
std::array<const NetPlayer*, 8> s_Remote{};

} // namespace

int32_t NetPlayerIsRemote(const NetPlayer* player)
{
    if (!player) return 0;
    for (const NetPlayer* r : s_Remote)
        if (r == player) return 1;
    return 0;
}

// A null argument forgets every player. Otherwise the player goes into the first free slot unless
// it is already listed; with all eight slots taken, a new player is silently not added.
void NetPlayerRemoteStandInSet(const NetPlayer* player)
{
    if (!player) {
        s_Remote.fill(nullptr);
        return;
    }
    for (const NetPlayer*& r : s_Remote) {
        if (r == player) return;
        if (!r) {
            r = player;
            return;
        }
    }
}

// Only the listed type numbers answer 0; every other type answers 1.
int32_t IsOwnerDecidedProjectile(int32_t type)
{
    switch (type) {
    case 2:
    case 8:
    case 11:
    case 12:
    case 13:
    case 16:
    case 18: return 0;
    default: return 1;
    }
}

// Only types 13 and 14 answer 1.
int32_t IsProximityTrackedProjectile(int32_t type)
{
    return (type == 13 || type == 14) ? 1 : 0;
}

// Walks the intrusive player list, where each member's next pointer sits nextOffset bytes into it.
// Each player gets a tracking slot and the smallest scaled distance seen across calls.
void TrackProjectilePlayerDistances(ParticleSlot* particle, const ListHeader* players)
{
    StandInNote("TrackProjectilePlayerDistances", particle->serial);
    if (!players) return;
    for (void* m = players->head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + players->nextOffset)) {
        PlayerRecord* player = static_cast<PlayerRecord*>(m);
        int32_t at = -1;
        // The at < 0 test ends both searches as soon as a slot is found, so the second loop claims
        // at most one empty slot; a new slot starts at 0xFFFF so the first distance always
        // replaces it.
        for (int32_t i = 0; i < PARTICLE_TRACKED_PLAYERS && at < 0; ++i)
            if (particle->trackedPlayers[i] == player) at = i;
        for (int32_t i = 0; i < PARTICLE_TRACKED_PLAYERS && at < 0; ++i)
            if (!particle->trackedPlayers[i]) {
                at = i;
                particle->trackedPlayers[i] = player;
                particle->closestDistance[i] = 0xFFFF;
            }
        if (at < 0) continue;   // the table is full
        const float* a = player->body.header.position;
        const float* b = particle->header.position;
        // Squared distance divided by 16, not a true distance: an offset of (8, 0, 0) gives 64 /
        // 16 = 4.
        const float d = ((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
                        16.0f;
        // 0xFFFF means none, so the largest distance kept is 0xFFFE.
        const uint16_t kept = d < 65534.0f ? static_cast<uint16_t>(d) : static_cast<uint16_t>(0xFFFE);
        if (kept < particle->closestDistance[at]) particle->closestDistance[at] = kept;
    }
}

void NetHitScratchClear()
{
    // Value-initialising a fresh NetHitScratch resets every field at once.
    g_NetHitScratch = NetHitScratch{};
}
