// shell_services.cpp -- the provisional neighbour services of the start-up shell.
#include "shell/shell_services.h"

#include "base/standin.h"
#include "multiplayer/gamemanager.h"

void NetClose()
{
    StandInNote("NetClose", 0);
    GameManagerStop();
}
