// provisional_objects.cpp -- the collision mover, level events, animation and actor drawing as
// the objects and the level loader call them, standing in until those land.
#include "base/standin.h"
#include "world/world.h"

namespace {

LevelEventWatcher s_LevelEventWatcher = nullptr;

void Place(ObjectHeader* object, const float target[3])
{
    for (int32_t i = 0; i < 3; ++i) object->position[i] = target[i];
    if (CollisionRegion* region = FindRegionAtPoint(&g_WorldState, target)) object->region = region;
}

} // namespace

int32_t MoveWithCollision(ObjectHeader* object, const float target[3], const MovementClass* /*movement*/)
{
    Place(object, target);
    return 0;
}

int32_t TraceMoveTo(ObjectHeader* object, const float target[3], float reached[3], CollisionRegion** region)
{
    for (int32_t i = 0; i < 3; ++i) reached[i] = target[i];
    CollisionRegion* found = FindRegionAtPoint(&g_WorldState, target);
    *region = found ? found : object->region;
    return 0;
}

float SolidTopHeightAt(const ObjectHeader* platform, float /*x*/, float /*z*/)
{
    return platform->position[1];
}

const MovementClass* SimpleMovementClass(int32_t /*which*/)
{
    return nullptr;
}

void ActorUpdateMotion(ActorRecord* actor)
{
    if (!(actor->flags & ACTOR_MODEL_LOADED)) return;
    if (g_WorldState.stage == STAGE_RUNNING && !(actor->flags & ACTOR_ACTIVE)) return;
    if (actor->flags & ACTOR_FROZEN) return;
    // Animation advances nothing yet, so there is no root motion to apply.
    ActorAlignToGround(actor);
    ActorPoseFromModel(actor);
}

void ActorDrawPartBatched(ActorRecord* /*object*/, ActorAI* /*ai*/, void* /*view*/) {}
void ActorDrawLitParts(ActorRecord* /*object*/, ActorAI* /*ai*/, void* /*view*/) {}
int32_t ActorModelMaterial(const ActorRecord* /*actor*/) { return 0; }

int32_t EventDispatch(ObjectHeader* /*object*/, ObjectHeader* /*source*/, int32_t eventId, int32_t /*bone*/,
                      const float* /*point*/, int32_t /*parameter1*/, int32_t /*parameter2*/)
{
    StandInNote("EventDispatch", eventId);
    return g_WorldState.stage;
}

void DispatchLevelEvent(WorldState* world, LevelEvent* event)
{
    StandInNote("DispatchLevelEvent", world->stage);
    if (s_LevelEventWatcher) s_LevelEventWatcher(world, event);
}

void DispatchLevelEventStandInWatch(LevelEventWatcher watcher)
{
    s_LevelEventWatcher = watcher;
}
