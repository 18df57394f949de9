// netprojectiles.cpp -- the network projectile rules the particle pool asks of the session
// layer: which players are remote, which projectile kinds the firing machine decides or tracks,
// the two damage switches and the hit scratch of one particle move.
#include <cstring>

#include "actors/particles.h"
#include "base/lists.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"

int32_t g_NetDamageSwitchA = 0;
int32_t g_NetDamageSwitchB = 0;
NetHitScratch g_NetHitScratch{};

int32_t NetPlayerIsRemote(const NetPlayer* player)
{
    return (player != nullptr && (player->flags & NETP_REMOTE) != 0) ? 1 : 0;
}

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

int32_t IsProximityTrackedProjectile(int32_t type)
{
    return (type == 13 || type == 14) ? 1 : 0;
}

void NetHitScratchClear()
{
    g_NetHitScratch = NetHitScratch{};
}
