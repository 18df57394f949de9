// provisional_session.cpp -- what the world, the actors and the session's own calls ask of parts
// of the network game not built yet, standing in until those land: each notes its call
// (base/standin.h) and does the least its callers rely on.
#include "multiplayer/multiplayer.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"

#include "base/standin.h"

int32_t g_NetOrderedWarpPick = 0;
int32_t NetSessionHoldsWorld() { return 0; }


// ---- Actor services ---------------------------------------------------------------------------
int32_t g_NetClient = 0;

namespace {
int32_t s_SpectatorAnswer = 0;
} // namespace

int32_t NetPlayerIsSpectator(const NetPlayer* player)
{
    return player ? s_SpectatorAnswer : 0;
}

void NetPlayerIsSpectatorStandInSet(int32_t answer) { s_SpectatorAnswer = answer; }


