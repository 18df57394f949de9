// creature_climb.cpp -- climbable creatures (type 310): a player attaches the creature to itself,
// carries it at its view while it mirrors the player's moving and standing states, and lets it go
// again with the scale and type it had.
#include <cmath>
#include <cstring>

#include "actors/creatures.h"
#include "base/math.h"
#include "player/player.h"
#include "player/views.h"

namespace {

// Attaches a climbable creature to a body, carries it at that player's view, and restores it on
// release. Attach stores the creature's scale in the player's record and changes the creature to
// the player's mount type plus one; release copies the scale back, puts collision, root motion and
// the creature draw back, and changes it to the mount type. While it is carried, CarriedUpdate
// turns off collision, root motion and the creature's own draw each tick, and CarriedPose
// recomputes scale, orientation and position from the player. Climber reaches the player through
// the creature area's Held link, which attach sets and release clears.
constexpr float CARRIED_SCALE = 0.3072f;
constexpr float CARRIED_OFFSET[3] = {0.0f, -8.1f, -8.0f};
constexpr float CARRIED_OFFSET_SCALE = 10.24f;

PlayerRecord* Climber(const ActorAI* ai)
{
    const CreatureArea* c = CreatureAreaOf(ai);
    // Null when there is no creature area or nothing is held.
    return c && c->Held ? PlayerOfBody(c->Held) : nullptr;
}

} // namespace

void ClimbableAttach(ActorRecord* creature, ActorAI* ai, ActorRecord* body)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c || !body) return;
    c->Held = &body->header;
    SetHolder(body, &body->ai, &creature->header);
    PlayerRecord* player = PlayerOfBody(&body->header);
    if (player) std::memcpy(player->mountSaved, creature->scale, sizeof player->mountSaved);
    // Records whether a player was found, so release copies the saved scale back only in that
    // case.
    c->Attached = player ? 1 : 0;
    creature->flags &= ~ACTOR_CEILING_PUSH;
    if (player) ActorChangeType(&g_WorldState, creature, player->mountType + 1, ai->AnimKey);
    ActorSetState(creature, ai, CS_CARRIED_MOVING);
}

void ClimbableRelease(ActorRecord* creature, ActorAI* ai, PlayerRecord* player)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return;
    c->Held = nullptr;
    creature->flags |= ACTOR_COLLIDES | ACTOR_ROOT_MOTION;
    ai->Draw = CreatureDraw;
    ai->Pose = CreaturePose;
    // Only a creature that was attached has a scale kept in the player's record.
    if (c->Attached && player) std::memcpy(creature->scale, player->mountSaved, sizeof creature->scale);
    c->Attached = 0;
    creature->flags |= ACTOR_CEILING_PUSH;
    ActorSetState(creature, ai, CS_IDLE);
    if (player) ActorChangeType(&g_WorldState, creature, player->mountType, ai->AnimKey);
}

void CarriedUpdate(ActorRecord* creature, ActorAI* ai)
{
    creature->flags &= ~(ACTOR_COLLIDES | ACTOR_ROOT_MOTION);
    ai->Draw = nullptr;   // the player's first-person draw draws it
    // A carried attack keeps running until its first loop completes.
    if (ai->State == CS_CARRIED_ATTACK && ai->LoopCount == 0) return;
    const PlayerRecord* player = Climber(ai);
    if (!player) return;
    if (player->state == PLAYER_STATE_RIDE_STILL) ActorSetState(creature, ai, CS_CARRIED_MOVING);
    else if (player->state == PLAYER_STATE_RIDE_MOVING) ActorSetState(creature, ai, CS_CARRIED_STILL);
}

void CarriedPose(ActorRecord* creature, ActorAI* ai)
{
    PlayerRecord* player = Climber(ai);
    if (!player) return;
    const ActorRecord* body = &player->body;
    // Scale follows the player's seat at 0.3072 of it: a seat value of 1.0 gives 0.3072.
    for (int32_t i = 0; i < 3; ++i) creature->scale[i] = player->mountSeat[i] * CARRIED_SCALE;
    creature->yaw = body->yaw;
    std::memcpy(creature->groundQuat, body->groundQuat, sizeof creature->groundQuat);
    if (player->view) ViewEyePosition(creature->header.position, player->view);
    else std::memcpy(creature->header.position, body->header.position, sizeof creature->header.position);
    creature->header.region = body->header.region;
    // A quaternion for the yaw about the vertical axis, built from the half angle and composed
    // with the ground tilt; the resulting rotation turns the offset (0, -8.1, -8), which is scaled
    // by 10.24 to about (0, -82.9, -81.9) and added to the eye position.
    const float y[4] = {0.0f, std::sin(creature->yaw * 0.5f), 0.0f, std::cos(creature->yaw * 0.5f)};
    float q[4];
    QuatMultiply(q, y, creature->groundQuat);
    float m[16];
    QuatToMatrix(q, m);
    float turned[3];
    MatRotateVector(m, CARRIED_OFFSET, turned);
    for (int32_t i = 0; i < 3; ++i) creature->header.position[i] += turned[i] * CARRIED_OFFSET_SCALE;
}
