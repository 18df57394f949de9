// provisional_objects.cpp -- actor motion, animation, the cut-scene start of an event and the
// level message table as the world calls them, standing in until those land.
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
    // Animation advances nothing yet, so there is no root motion to apply.
    ActorAlignToGround(actor);
    ActorPoseFromModel(actor);
}

void ActorAnimate(ActorRecord* actor) { StandInNote("ActorAnimate", actor->typeId); }

void CinemaStartForTarget(int32_t instance, int32_t /*levelSlot*/, ActorRecord* /*attach*/)
{
    StandInNote("CinemaStartForTarget", instance);
}

const char* LevelMessageText(int32_t /*row*/) { return ""; }
int32_t LevelMessageSpeech(int32_t /*row*/) { return 0; }
