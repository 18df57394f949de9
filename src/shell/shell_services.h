// shell_services.h -- the neighbours' services the start-up shell calls that their subsystems
// have not built yet: the network close call. It notes its call (base/standin.h) and does as
// little as the shell relies on; it moves to its subsystem's public header when that subsystem
// lands.
#pragma once

// Multiplayer sessions: closes the session (stops a hosting machine's Game Manager).
void NetClose();
