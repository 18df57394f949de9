// movement_internal.h -- what the mover and its probes share: the mover's own fields by object
// kind, saving and giving back a mover, and moves that run with a private result.
#pragma once

#include <cstdint>

#include "world/movement.h"
#include "world/objects.h"

// The AI bits the collision code sets on touch ("touched by an object", "touched by a player");
// every move but those of the riding classes starts by clearing them.
inline constexpr uint32_t AI_TOUCHED = 0x30000;

// The actor record of an actor; null for other objects. Inline (as the class below): collision
// asks them of every object it passes.
inline ActorRecord* MoverActor(ObjectHeader* o)
{
    return o && o->objectClass == OBJECT_ACTOR ? reinterpret_cast<ActorRecord*>(o) : nullptr;
}

inline const ActorRecord* MoverActor(const ObjectHeader* o)
{
    return o && o->objectClass == OBJECT_ACTOR ? reinterpret_cast<const ActorRecord*>(o) : nullptr;
}

// The velocity of an actor or a simple instance; null for other objects.
float* MoverVelocity(ObjectHeader* o);
// What a trial move gives back: the header, velocity, push and stood-on object.
struct MoverState {
    ObjectHeader header;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float push[3] = {0.0f, 0.0f, 0.0f};
    ObjectHeader* standingOn = nullptr;
};
void MoverSave(ObjectHeader* o, MoverState* state);
void MoverRestore(ObjectHeader* o, const MoverState* state);

// One object tick's bracket for the cylinder pass: inside it, a mover standing still visits only
// the collidables that can act on it (see ObjectCylinderPass). Any actor's set-up calls
// CylinderPassActorSetUp, as it may make a collidable a platform.
void CylinderPassBeginTick();
void CylinderPassEndTick();
void CylinderPassActorSetUp();

// The move of a trial or trace: MoveWithCollision, run inside another move as a matter of course
// (so not reported as a move started inside another).
int32_t ProbeMoveWithCollision(ObjectHeader* o, float x, float y, float z, const MovementClass* m,
                               CollisionResult* result);
