// provisional_saveportal.cpp -- where the save portal's "go back" leads, standing in until the
// world keeps the level a portal returns to.
#include "base/standin.h"
#include "menus/savepages.h"

void SavePortalReturn()
{
    StandInNote("SavePortalReturnLevel", 0);
}
