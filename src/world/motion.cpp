// motion.cpp -- an actor's per-frame motion step (animation, root motion through the mover,
// proximity triggers, ground alignment, pose), moving an actor to a point with its region and
// touch events, the down-slope question, and throwing a simple instance out of an object.
#include <cmath>
#include <cstring>

#include "base/math.h"
#include "world/movement_internal.h"
#include "world/world.h"

namespace {

// Animation keys during which the actor's move ignores gravity (climbing and ledge moves).
constexpr int32_t NO_GRAVITY_KEY_FIRST = 11020;
constexpr int32_t NO_GRAVITY_KEY_LAST = 11027;
// Event bits. TRIGGER_TOUCHED goes to a touched actor's instance events; the other two go to the
// regions left and entered. All three are fired in ActorMoveTo.
constexpr uint32_t TRIGGER_TOUCHED = 32;
constexpr uint32_t TRIGGER_ENTERED = 64;
constexpr uint32_t TRIGGER_LEFT = 128;
// Spread around straight up for the launch direction; the speed then scales the normalised
// direction.
constexpr float LAUNCH_SPREAD = 0.25f;
constexpr float LAUNCH_SPEED = 409.6f;

} // namespace

// Animation may move the actor. That change is taken as root motion, undone, and replayed through
// the mover from MoveBase, so collision applies to it. Players and static-class actors keep the
// pre-animation position, but every actor that passes the gates is still aligned and posed.
void ActorUpdateMotion(ActorRecord* actor)
{
    if (!(actor->flags & ACTOR_MODEL_LOADED)) return;
    if (g_WorldState.stage == STAGE_RUNNING && !(actor->flags & ACTOR_ACTIVE)) return;
    if (actor->flags & ACTOR_FROZEN) return;

    float before[3];
    std::memcpy(before, actor->header.position, sizeof before);
    ActorAnimate(actor);
    ActorAnimEnded(actor, &actor->ai);
    float root[3];
    for (int32_t i = 0; i < 3; ++i) root[i] = actor->header.position[i] - before[i];
    std::memcpy(actor->header.position, before, sizeof before);

    const int32_t objectClass = ClassOf(actor);
    if (!(actor->flags & ACTOR_PLAYER) && objectClass != CLASS_STATIC) {
        float point[3];
        // The target is MoveBase plus the root delta: MoveBase (10, 0, 5) with root (0.5, 0, 0)
        // gives (10.5, 0, 5).
        for (int32_t i = 0; i < 3; ++i) point[i] = actor->ai.MoveBase[i] + root[i];
        ActorMoveTo(actor, point);
        if (objectClass == CLASS_CREATURE) ActorProximityTriggers(&g_WorldState, actor, before, actor->header.position);
    }
    ActorAlignToGround(actor);
    ActorPoseFromModel(actor);
}

// Without ACTOR_COLLIDES or a current row, the actor is placed straight at point. Otherwise the
// mover sets position and region. A region change is recorded, and a creature crossing between
// regions of different groups fires left, then entered. AfterMove runs after every collided move.
void ActorMoveTo(ActorRecord* actor, const float point[3])
{
    ActorAI* ai = &actor->ai;
    if (!(actor->flags & ACTOR_COLLIDES) || !ai->CurrentRow) {
        std::memcpy(actor->header.position, point, 3 * sizeof(float));
        return;
    }
    // State rows without a movement class fall back to row 0.
    const MovementClass* movement = ai->CurrentRow->Movement ? ai->CurrentRow->Movement : MovementClassRow(0);
    // Climbing keys move without gravity: on a copy, so the shared row is never edited. State
    // rows never name the rows recognised by identity (25, 27, 28, 32), so the copy acts alike.
    MovementClass weightless;
    if (ai->AnimKey >= NO_GRAVITY_KEY_FIRST && ai->AnimKey <= NO_GRAVITY_KEY_LAST) {
        weightless = *movement;
        weightless.gravity = 0.0f;
        movement = &weightless;
    }

    CollisionRegion* oldRegion = actor->header.region;
    CollisionResult met;
    const int32_t touched = MoveWithCollision(&actor->header, point[0], point[1], point[2], movement, &met);
    CollisionRegion* newRegion = actor->header.region;

    const bool creature = ClassOf(actor) == CLASS_CREATURE;
    if (newRegion != oldRegion) {
        ai->PreviousRegion = oldRegion;
        if (oldRegion && newRegion && oldRegion->group != newRegion->group && creature) {
            FireRegionEvents(oldRegion, TRIGGER_LEFT, &actor->header);
            FireRegionEvents(newRegion, TRIGGER_ENTERED, &actor->header);
        }
    }
    if (touched && !(actor->flags & ACTOR_PLAYER) && creature) {
        ObjectHeader* other = met.object;
        if (other && other->objectClass == OBJECT_ACTOR)
            FireInstanceEvents(reinterpret_cast<ActorRecord*>(other), TRIGGER_TOUCHED, &actor->header);
    }
    if (ai->AfterMove) ai->AfterMove(actor, ai, &met);
}

// Returns 1 only when the actor's height lies within its region's floor span and the yaw direction
// (sin yaw, cos yaw) has a positive dot with the floor normal's x and z. For example, yaw 0 with a
// normal of (0, 0.9, 0.3) gives 0.3, so the result is 1.
int32_t ActorFacesDownSlope(const ActorRecord* actor)
{
    const CollisionRegion* region = actor->header.region;
    if (!RegionIsValid(region)) return 0;
    float low = region->vertex[0]->floorY;
    float high = low;
    for (const CollisionVertex* v : region->vertex) {
        low = std::fmin(low, v->floorY);
        high = std::fmax(high, v->floorY);
    }
    const float y = actor->header.position[1];
    if (y < low || y > high) return 0;
    float n[3];
    RegionFloorNormal(n, region);
    return std::sin(actor->yaw) * n[0] + std::cos(actor->yaw) * n[2] > 0.0f ? 1 : 0;
}

// Traces from the object toward (x, y, z) and spawns at the point reached, in the region found,
// moving in a random near-upward direction at LAUNCH_SPEED.
SimpleInstance* LaunchSimpleInstance(ObjectHeader* object, float x, float y, float z, int32_t typeId, float life)
{
    float reached[3];
    CollisionRegion* region = nullptr;
    TraceMoveTo(object, x, y, z, reached, &region, 0, 0);
    float direction[3];
    float up[3] = {0.0f, 1.0f, 0.0f};
    VecRandomNear(direction, up, LAUNCH_SPREAD);
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    // A zero-length direction is left as it is, giving zero velocity instead of dividing by zero.
    if (length != 0.0f) {
        for (float& d : direction) d /= length;
    }
    float velocity[3];
    for (int32_t i = 0; i < 3; ++i) velocity[i] = direction[i] * LAUNCH_SPEED;
    return SpawnSimpleInstance(&g_WorldState.simples, nullptr, typeId, velocity, reached, region, life);
}
