// shell_services.cpp -- the provisional neighbour services of the start-up shell.
#include "shell/shell_services.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "base/standin.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

namespace {

std::atomic<int32_t> s_JoinAnswer{0};
char s_JoinedLevelSet[256] = {};

} // namespace

void NetClose() { StandInNote("NetClose", 0); }

int32_t JoinGetServerConfiguration(plat::Window* /*window*/, int32_t flag)
{
    StandInNote("JoinGetServerConfiguration", flag);
    return s_JoinAnswer.load();
}

int32_t JoinRequestPermission(plat::Window* /*window*/, int32_t flag)
{
    StandInNote("JoinRequestPermission", flag);
    return s_JoinAnswer.load();
}

int32_t CheckPlayerName(plat::Window* /*window*/, int32_t flag)
{
    StandInNote("CheckPlayerName", flag);
    return s_JoinAnswer.load();
}

int32_t LaunchGameListing()
{
    StandInNote("LaunchGameListing", 0);
    return s_JoinAnswer.load();
}

int32_t HostGame(plat::Window* /*window*/, int32_t lan)
{
    StandInNote("HostGame", lan);
    return s_JoinAnswer.load();
}

const char* JoinedLevelSetName() { return s_JoinedLevelSet; }

void SetJoinFlowAnswer(int32_t answer) { s_JoinAnswer.store(answer); }

void SetJoinedLevelSetName(const char* name)
{
    std::snprintf(s_JoinedLevelSet, sizeof s_JoinedLevelSet, "%s", name ? name : "");
}
