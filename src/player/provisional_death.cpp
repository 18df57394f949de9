// provisional_death.cpp -- the mission objectives, match sounds and projectile calls of damage,
// death, lives and the split-screen match, standing in until those land.
#include "player/provisional_death.h"

#include <cstring>

#include "audio/audio.h"
#include "base/standin.h"
#include "multiplayer/session.h"
#include "player/player.h"

namespace {

uint32_t s_HubsDone = 0;

} // namespace

int32_t MissionObjectivesDone(const PlayerRecord* /*player*/, int32_t hub)
{
    return hub >= 1 && hub <= 32 && (s_HubsDone & (1u << (hub - 1))) != 0 ? 1 : 0;
}
void MissionObjectivesDoneStandInSet(uint32_t hubBits) { s_HubsDone = hubBits; }

void MatchSound(int32_t effect)
{
    StandInNote("MatchSound", effect);
    SoundPlay(effect);
}

void ProjectileExtendLife(ObjectHeader* /*projectile*/, float ticks)
{
    StandInNote("ProjectileExtendLife", static_cast<int32_t>(ticks));
}
