// provisional_death.cpp -- the mission objectives, match sounds and network session calls
// of damage, death, lives and the split-screen match, standing in until those land.
#include "player/provisional_death.h"

#include <cstring>

#include "audio/audio.h"
#include "base/standin.h"
#include "multiplayer/session.h"
#include "player/player.h"

namespace {

uint32_t s_HubsDone = 0;
int32_t s_FriendlyFire = 0;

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

int32_t NetFriendlyFire() { return s_FriendlyFire; }
void NetFriendlyFireStandInSet(int32_t on) { s_FriendlyFire = on; }
NetPlayer* NetPlayerOfObject(const ObjectHeader* /*object*/) { return nullptr; }
void NetSetDamageTaken() { StandInNote("NetDamageTaken", 1); }

void NetFilterWholeLevel(PlayerRecord* player)
{
    StandInNote("NetFilterWholeLevel", 0);
    if (player != nullptr) NetFilterWholeLevel(player->netPlayer);
}
void NetFilterAround(PlayerRecord* player)
{
    StandInNote("NetFilterAround", 0);
    NetFilterAroundPlayer(player);
}

void NetNoteWarpDestination(PlayerRecord* /*player*/, const uint8_t* destination)
{
    int32_t slot = 0;
    if (destination != nullptr) slot = destination[16] | (destination[17] << 8);
    StandInNote("NetNoteWarpDestination", slot);
}

void NetClearTeamWait() { StandInNote("NetClearTeamWait", 0); }

void NetForcePositionSend(PlayerRecord* /*player*/) { StandInNote("NetForcePositionSend", 0); }
void ProjectileExtendLife(ObjectHeader* /*projectile*/, float ticks)
{
    StandInNote("ProjectileExtendLife", static_cast<int32_t>(ticks));
}
