// net_pool.h -- the set-up every session fixture shares: a players manager of plain records whose
// four lists start empty, a fresh net-player pool on the session, and net players taken from it.
#pragma once

#include <cstdio>

#include "multiplayer/session.h"
#include "player/player.h"

namespace net_pool {

// Empties the manager's lists and gives the session a fresh pool over it.
inline void OpenPool(NetSessionState* state, PlayersManager* players)
{
    PlayersInitLists(players);
    state->players = players;
    NetPlayerPoolInit(&state->pool);
}

// Moves the pool's first free net player onto `list`, joined to `record`, with its id and name.
inline NetPlayer* TakeNetPlayer(NetSessionState* state, ListHeader* list, PlayerRecord* record, uint32_t id,
                                const char* name)
{
    auto* p = static_cast<NetPlayer*>(state->pool.freeList.head);
    ListRemove(&state->pool.freeList, p);
    ListPushTail(list, p);
    p->player = record;
    p->playerId = id;
    std::snprintf(p->name, sizeof p->name, "%s", name);
    record->netPlayer = p;
    return p;
}

}   // namespace net_pool
