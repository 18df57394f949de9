// provisional_gameloop.cpp -- the menu models' actor calls of the frame loop, standing in until
// the menus start their models through the actor runtime.
#include "world/world.h"

#include "base/standin.h"

void MenuModelActorStart(void* /*actor*/, int32_t typeId, const void* /*attributes*/, float /*yaw*/)
{
    StandInNote("MenuModelActorStart", typeId);
}
void MenuModelActorDraw(void* /*actor*/) { StandInNote("MenuModelActorDraw", 0); }

