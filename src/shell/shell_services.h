// shell_services.h -- the neighbours' services the start-up shell calls that their subsystems
// have not built yet: the network join, host and close calls. Each notes its call
// (base/standin.h) and does as little as the shell relies on; each moves to its subsystem's public header when that subsystem lands.
#pragma once

#include <cstdint>

namespace plat { struct Window; }

// Multiplayer sessions.
void NetClose();
// The launcher's join and host flows: non-zero on success. Provisional: every flow fails (no
// network engine yet) unless a test scripts its answer.
int32_t JoinGetServerConfiguration(plat::Window* window, int32_t flag);
int32_t JoinRequestPermission(plat::Window* window, int32_t flag);
int32_t CheckPlayerName(plat::Window* window, int32_t flag);
int32_t LaunchGameListing();
int32_t HostGame(plat::Window* window, int32_t lan);
// The level-set name the joined game plays ("" when it named none).
const char* JoinedLevelSetName();

// Test hooks: the answer every join and host flow gives from now on (0 fail, 1 succeed) and the
// level-set name a join reports.
void SetJoinFlowAnswer(int32_t answer);
void SetJoinedLevelSetName(const char* name);
