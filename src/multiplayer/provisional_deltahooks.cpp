// provisional_deltahooks.cpp -- what the delta codec asks of the score claims, standing in until
// they land. Each notes its call.
#include "base/standin.h"
#include "multiplayer/netshots.h"

void NetScoreClaimCheck(NetPlayer* /*player*/) { StandInNote("NetScoreClaimCheck", 0); }
