// netcalls.cpp -- what damage, death and the respawn ask of the network game: whether a player is
// remote, friendly fire, the network player behind an object, the arena's damage note, the
// distance filters, the warp destination kept for after a level load, the team wait and a forced
// position send.
#include <cstring>

#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "player/player.h"
#include "player/netcalls.h"

int32_t PlayerIsRemote(const PlayerRecord* player)
{
    return player != nullptr && NetPlayerIsRemote(player->netPlayer) != 0 ? 1 : 0;
}

int32_t NetFriendlyFire() { return (g_NetGameFlags & NET_FLAG_FRIENDLY_FIRE) != 0 ? 1 : 0; }

NetPlayer* NetPlayerOfObject(const ObjectHeader* object)
{
    NetPlayer* found = nullptr;
    if (object == nullptr || g_Net == nullptr) return nullptr;
    NetForEachPlayer([&](NetPlayer* p) {
        if (found == nullptr && p->player != nullptr &&
            (object == &p->player->body.header || object == &p->player->weaponActor.header)) {
            found = p;
        }
    });
    return found;
}

void NetSetDamageTaken() { ArenaNoteDamage(); }

void NetFilterWholeLevel(PlayerRecord* player)
{
    if (player != nullptr && player->netPlayer != nullptr) NetFilterWholeLevel(player->netPlayer);
}

void NetFilterAround(PlayerRecord* player)
{
    if (player != nullptr) NetFilterAroundPlayer(player);
}

void NetNoteWarpDestination(PlayerRecord* player, const uint8_t* destination)
{
    if (g_Net == nullptr || destination == nullptr) return;
    std::memcpy(g_Net->warpDestination, destination, sizeof g_Net->warpDestination);
    g_Net->warpPending = 1;
    NetForcePositionSend(player);
}

void NetClearTeamWait()
{
    NetPlayer* local = g_Net != nullptr ? NetLocalPlayer() : nullptr;
    if (local != nullptr && (local->info.team & 0x7F) == NET_TEAM_NONE) local->flags &= ~NETP_QUEUED;
}

void NetForcePositionSend(PlayerRecord* player)
{
    if (player != nullptr && player->netPlayer != nullptr) player->netPlayer->lastSentPosition[0] = -1000000.0f;
}

// A standing sender sends every half unit it moves within 1.5 ticks (only a moving one's deltas
// leave positions out for a while), so its copy needs no guess of its own: a current carrying the
// copy would slide it away from a sender that something of its own machine holds where it stands
// (each machine runs its own creatures and their shots), until the next forced full delta.
int32_t NetRemoteStandsAsSent(const PlayerRecord* player)
{
    if (g_NetSessionOpen == 0 || PlayerIsRemote(player) == 0) return 0;
    const NetDeltaState& d = player->netPlayer->delta;
    return d.forward.value == 0.0f && d.strafe.value == 0.0f ? 1 : 0;
}

NetPlayer* NetPlayerOfActor(const ActorRecord* actor)
{
    if (actor == nullptr || (actor->flags & (ACTOR_PLAYER_BODY | ACTOR_PLAYER_WEAPON)) == 0 || actor->ai.Owner == nullptr)
        return nullptr;
    return static_cast<const PlayerRecord*>(actor->ai.Owner)->netPlayer;
}

int32_t NetPlayerIsLocal(const NetPlayer* player)
{
    return player != nullptr && NetPlayerIsRemote(player) == 0 ? 1 : 0;
}
