// provisional_anim.cpp -- the animation requests and the facing of an actor as the actor runtime
// asks for them, standing in until the animation runtime lands.
#include <cmath>

#include "base/lists.h"
#include "base/math.h"
#include "base/standin.h"
#include "player/player.h"
#include "world/world.h"

// Walks (key, weight) pairs until a key of -1; a null list gives an empty table. Only keys that
// AnimFindByKey resolves while honouring avoid enter the table, so the pick comes only from
// animations the actor has.
int32_t AnimFindAnyKey(ActorRecord* actor, const int16_t* list, int32_t avoid)
{
    WeightedTable table;
    ClearWeightedTable(&table);
    for (const int16_t* p = list; p && p[0] != -1; p += 2) {
        if (AnimFindByKey(actor, p[0], avoid) != -1) AddWeightedEntry(&table, p[0], p[1]);
    }
    return PickFromWeightedTable(&table);
}

int32_t AnimPlayIndex(ActorRecord* actor, int32_t index, int32_t force)
{
    StandInNote("AnimPlayIndex", index);
    // A count of zero or less accepts any non-negative index; otherwise the index must be below
    // the count.
    if (index < 0 || (index >= actor->animationCount && actor->animationCount > 0)) return 0;
    if ((actor->flags & ACTOR_BLENDING) && !force) return 0;
    actor->player.requestedIndex = static_cast<int16_t>(index);
    actor->player.ended = 0;
    // Re-requesting the current index clears ended but leaves running as it was.
    if (index != actor->player.currentIndex) actor->player.running = 1;
    return 1;
}

void ActorFacingQuat(float out[4], const ActorRecord* actor)
{
    if (actor->flags & ACTOR_PLAYER) {
        const PlayerRecord* player = static_cast<const PlayerRecord*>(actor->ai.Owner);
        if (player && player->view) {
            // With w = 0 and y = 1 this is a half turn about Y, the same rotation the yaw path
            // gives for yaw 0 (half = pi/2).
            const float turn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
            QuatMultiply(out, turn, player->view->orientation);
            return;
        }
    }
    // Adding pi makes yaw 0 face the opposite way; e.g. yaw 0 gives half = pi/2 and the quaternion
    // (0, 1, 0, 0).
    const float half = (actor->yaw + MATH_PI) * 0.5f;
    const float yaw[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    QuatMultiply(out, yaw, actor->groundQuat);
}

void ActorRotateVector(float out[3], const ActorRecord* actor, const float v[3])
{
    float q[4];
    ActorFacingQuat(q, actor);
    float m[16];
    QuatToMatrix(q, m);
    MatRotateVector(m, v, out);
}
