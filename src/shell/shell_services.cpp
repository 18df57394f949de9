// shell_services.cpp -- the provisional neighbour services of the start-up shell.
#include "shell/shell_services.h"

#include "base/standin.h"
#include "multiplayer/gamemanager.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

void LoadConsoleVariables() { StandInNote("LoadConsoleVariables", 0); }
void SaveConsoleVariables() { StandInNote("SaveConsoleVariables", 0); }

int32_t ExecuteCommandFile(const char* path, const char* /*outputPath*/, int32_t echo, int32_t /*typed*/)
{
    StandInNote("ExecuteCommandFile", echo);
    return path != nullptr && plat::FileExists(plat::ResolvePath(path)) ? 1 : 0;
}

void NetClose()
{
    StandInNote("NetClose", 0);
    GameManagerStop();
}

