// provisional_fights.cpp -- the kill count of the totem objective and the boss set-up routines,
// standing in until the objective and the fights land: a boss waits without a state.
#include "actors/actors.h"
#include "base/standin.h"
#include "world/world.h"

TotemObjective g_TotemObjective = {};

void CountCreatureKill()
{
    ++g_TotemObjective.kills;
}

void GiantStart(ActorRecord* object, ActorAI*) { StandInNote("GiantStart", object->typeId); }
void EyeBossStart(ActorRecord* object, ActorAI*) { StandInNote("EyeBossStart", object->typeId); }
void QueenStart(ActorRecord* object, ActorAI*) { StandInNote("QueenStart", object->typeId); }
void FinalBossStart(ActorRecord* object, ActorAI*) { StandInNote("FinalBossStart", object->typeId); }
void EyeStart(ActorRecord* object, ActorAI*) { StandInNote("EyeStart", object->typeId); }
