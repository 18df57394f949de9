// provisional_objects.cpp -- level events, animation and actor drawing as the objects and the
// level loader call them, standing in until those land.
#include "base/standin.h"
#include "world/world.h"

namespace {

LevelEventWatcher s_LevelEventWatcher = nullptr;

} // namespace

float SolidTopHeightAt(const ObjectHeader* platform, float /*x*/, float /*z*/)
{
    return platform->position[1];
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
