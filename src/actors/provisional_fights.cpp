// provisional_fights.cpp -- the giant's and the final boss's fights, standing in until they land:
// their set-ups write their level ids and are noted; their animation events are noted.
#include "actors/bosses.h"
#include "base/standin.h"

void GiantStart(ActorRecord* object, ActorAI*)
{
    g_CurrentLevelId = 7601;
    StandInNote("GiantStart", object->typeId);
}

void FinalBossStart(ActorRecord* object, ActorAI*)
{
    g_CurrentLevelId = 7602;
    StandInNote("FinalBossStart", object->typeId);
}

void Boss7601AnimEvent(ActorRecord*, const float*, int32_t value) { StandInNote("Boss7601AnimEvent", value); }
void Boss7602AnimEvent(ActorRecord*, const float*, int32_t value) { StandInNote("Boss7602AnimEvent", value); }
