// provisional_deltahooks.cpp -- what the delta codec asks of the score claims and the body
// copies, standing in until those land. Each notes its call.
#include "base/standin.h"
#include "multiplayer/netshots.h"

void NetScoreClaimCheck(NetPlayer* /*player*/) { StandInNote("NetScoreClaimCheck", 0); }

void NetLeaveBodyCopy(NetPlayer* /*player*/, const PlayerRecord* /*kept*/) { StandInNote("NetSpawnCorpse", 0); }
