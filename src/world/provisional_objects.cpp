// provisional_objects.cpp -- actor motion, object drawing, the cut-scene start of an
// event and the level message table as the world calls them, standing in until those land.
#include <cstring>

#include "base/standin.h"
#include "world/world.h"

float SolidTopHeightAt(const ObjectHeader* platform, float /*x*/, float /*z*/)
{
    return platform->position[1];
}

void ActorUpdateMotion(ActorRecord* actor)
{
    if (!(actor->flags & ACTOR_MODEL_LOADED)) return;
    if (g_WorldState.stage == STAGE_RUNNING && !(actor->flags & ACTOR_ACTIVE)) return;
    if (actor->flags & ACTOR_FROZEN) return;
    // Without the mover, root motion is taken as it comes (no collision) except by players and
    // class-0 objects, which drop it.
    float before[3];
    std::memcpy(before, actor->header.position, sizeof before);
    ActorAnimate(actor);
    const int32_t cls = actor->header.attributes ? actor->header.attributes->objectClass : 0;
    if ((actor->flags & ACTOR_PLAYER) || cls == CLASS_STATIC) std::memcpy(actor->header.position, before, sizeof before);
    ActorAlignToGround(actor);
    ActorPoseFromModel(actor);
}

void ActorDrawPartBatched(ActorRecord* /*object*/, ActorAI* /*ai*/, void* /*view*/) {}
void ActorDrawLitParts(ActorRecord* /*object*/, ActorAI* /*ai*/, void* /*view*/) {}
int32_t ActorModelMaterial(const ActorRecord* /*actor*/) { return 0; }

void StaticObjectDraw(StaticObject* object, ViewRecord* /*view*/)
{
    StandInNote("StaticObjectDraw", object->header.typeIndex);
}

void StaticLitVerticesPrepare(StaticObject* object)
{
    StandInNote("StaticLitVerticesPrepare", object->header.typeIndex);
}

// Poses the actor (once per frame), so its cross-fades and bone events have a pose to start from.
void ActorDraw(ActorRecord* actor, ViewRecord* /*view*/)
{
    StandInNote("ActorDraw", actor->typeId);
    ActorBuildPose(actor, 0);
}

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
