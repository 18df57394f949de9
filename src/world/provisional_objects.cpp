// provisional_objects.cpp -- animation, object drawing, the cut-scene start of an
// event and the level message table as the world calls them, standing in until those land.
#include "base/standin.h"
#include "world/world.h"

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

