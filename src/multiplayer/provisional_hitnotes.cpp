// provisional_hitnotes.cpp -- the network game option the particle impacts read, kept until the
// game rules send it.
#include "multiplayer/multiplayer.h"

namespace {

int32_t s_GameOptions = 0;

} // namespace

int32_t NetGameOptions()
{
    return s_GameOptions;
}

void NetGameOptionsStandInSet(int32_t options)
{
    s_GameOptions = options;
}
