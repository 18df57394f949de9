// provisional_levelclock.cpp -- the choice of start points, standing in until it lands: the
// arena bouts call it when a fighter takes its place (noted).
#include "base/standin.h"
#include "multiplayer/networld.h"

int32_t PickStartPoints(int32_t boutStart)
{
    StandInNote("PickStartPoints", boutStart);
    return 1;
}
