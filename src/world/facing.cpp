// facing.cpp -- the facing of an actor as a quaternion, and vectors turned by it.
#include <cmath>

#include "base/math.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world.h"

void ActorFacingQuat(float out[4], const ActorRecord* actor)
{
    if (actor->flags & ACTOR_PLAYER) {
        const PlayerRecord* player = static_cast<const PlayerRecord*>(actor->ai.Owner);
        if (player && player->view) {
            const float turn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
            QuatMultiply(out, turn, player->view->orientation);
            return;
        }
    }
    const float half = (actor->yaw + MATH_PI) * 0.5f;
    const float yaw[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    // A turret faces along its barrel: its pitch over its yaw, whatever the ground below it.
    const ClassArea& area = actor->ai.classArea;
    if (area.tag == ClassAreaTag::Turret) {
        const float p = area.turret.Pitch * 0.5f;
        const float pitch[4] = {std::sin(p), 0.0f, 0.0f, std::cos(p)};
        QuatMultiply(out, pitch, yaw);
        return;
    }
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
