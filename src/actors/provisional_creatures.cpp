// provisional_creatures.cpp -- the creature AI services the world calls, standing in until the
// creature AI lands.
#include "actors/actors.h"
#include "base/standin.h"

namespace {

CreatureNoiseWatcher s_NoiseWatcher = nullptr;

} // namespace

void CreatureHearNoise(ActorRecord* object, ActorAI* /*ai*/, const float point[3], int32_t loudness)
{
    StandInNote("CreatureHearNoise", loudness);
    if (s_NoiseWatcher) s_NoiseWatcher(object, point, loudness);
}

void CreatureHearNoiseStandInWatch(CreatureNoiseWatcher watcher)
{
    s_NoiseWatcher = watcher;
}
