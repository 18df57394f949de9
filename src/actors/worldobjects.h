// worldobjects.h -- what the world object classes (switches, devices, destructibles,
// generators, props, platforms, turrets) share inside the actors folder.
#pragma once

#include <cstdint>
#include <cstring>

#include "actors/actorlog.h"
#include "actors/actors.h"
#include "actors/objectclasses.h"
#include "base/math.h"
#include "world/world.h"

// The movement row of the world object classes: no gravity and no contacts, so the motion
// step takes the place the class computed into MoveBase.
inline constexpr int32_t WORLD_OBJECT_MOVE_ROW = 20;
inline constexpr const MovementClass* WORLD_OBJECT_MOVEMENT = &g_MovementClasses[WORLD_OBJECT_MOVE_ROW];

inline constexpr StateEntry StateRowsEnd()
{
    return StateEntry{STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0};
}

inline bool WorldRunning()
{
    return g_WorldState.stage == STAGE_RUNNING;
}

// Hiding clears the updated and drawn flags; showing sets both.
inline void ObjectHide(ActorRecord* object)
{
    object->flags &= ~(ACTOR_IN_PLAY | ACTOR_ACTIVE);
}
inline void ObjectShow(ActorRecord* object)
{
    object->flags |= ACTOR_IN_PLAY | ACTOR_ACTIVE;
}

inline int32_t PersistentBit(const ActorRecord* object)
{
    return TestInstanceBit(&g_WorldState, object);
}
inline void SetPersistentBit(ActorRecord* object, int32_t on)
{
    SetInstanceBit(&g_WorldState, object, on);
}

inline uint8_t AttrByte(const TypeAttributes* a, int32_t offset)
{
    if (!a || offset < 0 || offset >= static_cast<int32_t>(sizeof(TypeAttributes))) return 0;
    return reinterpret_cast<const uint8_t*>(a)[offset];
}

// The stored tick delays and times in milliseconds the network carries: ticks x 1000 / 15.
inline constexpr double TICKS_TO_MILLISECONDS = 66.66666666666667;

// A world object's class area, tagged for its class (set at init).
template <typename Area>
inline Area* AreaOf(ActorAI* ai, ClassAreaTag tag, Area ClassArea::*member)
{
    if (ai->classArea.tag != tag) {
        std::memset(ai->classArea.raw, 0, sizeof ai->classArea.raw);
        ai->classArea.tag = tag;
    }
    return &(ai->classArea.*member);
}

// The event-table event of the object at its own position.
inline void FireObjectEvent(ActorRecord* object, int32_t n)
{
    ActorLogFireEvent(object, n);
    EventDispatch(&object->header, &object->header, n, 0, object->header.position, 0, 0);
}

// The end of an object's pose: rows scaled by the object's scale, the position kept within the
// world's limit and added, rows 1 and 2 swapped for the model's z-up space.
inline void FinishObjectMatrix(ActorRecord* object)
{
    MatScaleRows(object->matrix, object->scale[0], object->scale[1], object->scale[2]);
    VecLimitLength(object->header.position, WORLD_LIMIT);
    object->matrix[12] = object->header.position[0];
    object->matrix[13] = object->header.position[1];
    object->matrix[14] = object->header.position[2];
    MatSwapRows12(object->matrix);
}
