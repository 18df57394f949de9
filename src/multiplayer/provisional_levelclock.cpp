// provisional_levelclock.cpp -- the level's end and switch times as the game rules will keep
// them, standing in until the rules land: the world state reads and sets them here (noted).
#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/networld.h"

namespace {
uint32_t s_EndTick = 0;
uint32_t s_SwitchTick = 0;
} // namespace

uint32_t NetLevelEndTick() { return s_EndTick; }

void NetSetLevelEndTick(uint32_t tick)
{
    StandInNote("NetSetLevelEndTick", 0);
    s_EndTick = tick;
}

uint32_t NetLevelSwitchTick() { return s_SwitchTick; }

void NetMarkLevelOverAt(uint32_t tick)
{
    StandInNote("NetMarkLevelOverAt", 0);
    g_NetLevelOver = 1;
    s_SwitchTick = tick;
}

bool NetLevelChangeLocked() { return false; }

int32_t PickStartPoints(int32_t boutStart)
{
    StandInNote("PickStartPoints", boutStart);
    return 1;
}
