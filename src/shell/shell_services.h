// shell_services.h -- the neighbours' services the start-up shell calls that their subsystems
// have not built yet: console variables and command files, and the network close call. Each notes its call (base/standin.h) and does as little as the
// shell relies on; each moves to its subsystem's public header when that subsystem lands.
#pragma once

#include <cstdint>

namespace plat { struct Window; }

// Console language.
void LoadConsoleVariables();
void SaveConsoleVariables();
// Runs a command file; 1 when it could be read (provisional: when the file exists).
int32_t ExecuteCommandFile(const char* path, const char* outputPath, int32_t echo, int32_t typed);

// Multiplayer sessions: closes the session (stops a hosting machine's Game Manager).
void NetClose();
