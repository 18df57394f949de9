// pursuit.cpp -- the forced target and the pursuit vectors the state routines steer by. Target
// choice is not here yet: the aim keeps to the forced target or the current one, and the move
// goal is the object itself.
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "base/framestate.h"
#include "base/math.h"
#include "world/world.h"

namespace {

constexpr int32_t KIND_TARGET = 0;
constexpr int32_t KIND_SEARCH = 3;

void FillVector(TargetVector* v, const ActorRecord* object, int32_t kind, ObjectHeader* target, float yawDelta,
                const float goal[3])
{
    v->Kind = kind;
    v->Target = target;
    v->YawDelta = yawDelta;
    float d2 = 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
        v->Goal[i] = goal[i];
        v->Delta[i] = goal[i] - object->header.position[i];
        d2 += v->Delta[i] * v->Delta[i];
    }
    v->Distance = std::sqrt(d2);
    std::memcpy(v->FlatGoal, v->Goal, sizeof v->FlatGoal);
    std::memcpy(v->FlatDelta, v->Delta, sizeof v->FlatDelta);
    v->FlatGoal[1] = 0.0f;
    v->FlatDelta[1] = 0.0f;
    v->FlatDistance = std::sqrt(v->FlatDelta[0] * v->FlatDelta[0] + v->FlatDelta[2] * v->FlatDelta[2]);
}

// Kind 3, no target, the object's own position, zero vectors.
void StayVector(TargetVector* v, const ActorRecord* object)
{
    FillVector(v, object, KIND_SEARCH, nullptr, 0.0f, object->header.position);
}

} // namespace

void SetForcedTarget(ActorRecord* /*object*/, ActorAI* ai, ObjectHeader* target, float ticks)
{
    ai->ForcedTarget = target;
    ai->ForcedTargetTime = ticks;
}

void PursuitUpdate(ActorRecord* object, ActorAI* ai, Pursuit* pursuit, int32_t withMove, int32_t withAim)
{
    if (ai->ForcedTarget) {
        ai->ForcedTargetTime -= g_FrameTicks;
        if (ai->ForcedTargetTime <= 0.0f) {
            ai->ForcedTarget = nullptr;
            ai->ForcedTargetTime = 0.0f;
        }
    }
    // The move goal stays at the object until target choice lands, asked for or not.
    (void)withMove;
    StayVector(&pursuit->Move, object);
    if (!withAim) {
        StayVector(&pursuit->Aim, object);
        return;
    }
    if (ai->ForcedTarget) ai->Target = ai->ForcedTarget;
    if (ai->Target) {
        const float* at = ai->Target->position;
        FillVector(&pursuit->Aim, object, KIND_TARGET, ai->Target, ActorYawToPoint(object, at[0], at[1], at[2]), at);
        return;
    }
    float delta = ai->SpawnYaw - object->yaw;
    WrapAngle(&delta);
    FillVector(&pursuit->Aim, object, KIND_SEARCH, nullptr, delta, ai->SearchPoint);
}
