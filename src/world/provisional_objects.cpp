// provisional_objects.cpp -- the collision mover, animation, object drawing, the cut-scene start
// of an event and the level message table as the world calls them, standing in until those land.
#include "base/standin.h"
#include "world/world.h"

namespace {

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

void ActorAnimate(ActorRecord* actor) { StandInNote("ActorAnimate", actor->typeId); }

void StaticObjectDraw(StaticObject* object, ViewRecord* /*view*/)
{
    StandInNote("StaticObjectDraw", object->header.typeIndex);
}

void StaticLitVerticesPrepare(StaticObject* object)
{
    StandInNote("StaticLitVerticesPrepare", object->header.typeIndex);
}

void ActorDraw(ActorRecord* actor, ViewRecord* /*view*/) { StandInNote("ActorDraw", actor->typeId); }

void DrawSimpleInstances(SimpleInstancePool* /*pool*/, ViewRecord* /*view*/)
{
    StandInNote("DrawSimpleInstances", 0);
}

void DrawGridObject(GridObject* object, ViewRecord* /*view*/) { StandInNote("DrawGridObject", object->header.typeIndex); }

void CinemaStartForTarget(int32_t instance, int32_t /*levelSlot*/, ActorRecord* /*attach*/)
{
    StandInNote("CinemaStartForTarget", instance);
}

const char* LevelMessageText(int32_t /*row*/) { return ""; }
int32_t LevelMessageSpeech(int32_t /*row*/) { return 0; }
