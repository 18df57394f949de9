// provisional_deltahooks.cpp -- what the delta codec asks of the world-object table and the score
// claims, standing in until those land. Each notes its call.
#include "base/standin.h"
#include "multiplayer/netshots.h"

namespace {

const float (*s_Positions)[3] = nullptr;
int32_t s_PositionCount = 0;

} // namespace

bool NetWorldObjectPosition(int32_t index, float out[3])
{
    if (s_Positions == nullptr || index < 0 || index >= s_PositionCount) {
        return false;
    }
    for (int32_t i = 0; i < 3; ++i) out[i] = s_Positions[index][i];
    return true;
}

void NetWorldObjectPositionsStandInSet(const float (*positions)[3], int32_t count)
{
    s_Positions = positions;
    s_PositionCount = positions != nullptr ? count : 0;
}

void NetScoreClaimCheck(NetPlayer* /*player*/) { StandInNote("NetScoreClaimCheck", 0); }

