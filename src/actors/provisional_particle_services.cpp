// provisional_particle_services.cpp -- the services of the network game and the players' views
// the particles ask for, standing in until those land. Each notes its call.
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/math.h"
#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "player/player.h"
#include "world/world.h"

// The network player of a player's body or weapon actor (its owner is the player record).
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

void AimQuatTowardTarget(float out[4], const ObjectHeader* owner, const ObjectHeader* target)
{
    float d[3] = {target->position[0] - owner->position[0], target->position[1] - owner->position[1],
                  target->position[2] - owner->position[2]};
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) d[2] = 1.0f;
    QuatFromDirection(out, d);
}

void PlayerViewTransformPoint(const PlayerRecord* player, const float local[3], float out[3])
{
    StandInNote("PlayerViewTransformPoint", 0);
    MatTransformPoint(player->body.matrix, local, out);
}
