// provisional_actors.cpp -- the object classes and the world-tick services of the particle
// system and the classes as the world calls them, standing in until they land.
#include "actors/actors.h"
#include "base/standin.h"
#include "world/world.h"

// ---- World-tick services ----------------------------------------------------------------------
void BossAnimationEvent(int32_t levelId, ObjectHeader* /*receiver*/, ObjectHeader* /*source*/, const float* /*point*/,
                        int32_t /*a1*/, int32_t /*a2*/)
{
    StandInNote("BossAnimationEvent", levelId);
}

// ---- Totem objective --------------------------------------------------------------------------
// The arena totem's set-up: noted ("TotemInit", type id) until the totem objective lands.
void TotemInit(ActorRecord* object, ActorAI* /*ai*/)
{
    StandInNote("TotemInit", object->typeId);
}
