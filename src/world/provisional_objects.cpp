// provisional_objects.cpp -- the cut-scene start of an event and the level message table as the
// world calls them, standing in until those land.
#include "base/standin.h"
#include "world/world.h"

void CinemaStartForTarget(int32_t instance, int32_t /*levelSlot*/, ActorRecord* /*attach*/)
{
    StandInNote("CinemaStartForTarget", instance);
}

