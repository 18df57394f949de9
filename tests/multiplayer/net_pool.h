// net_pool.h -- the set-up every session fixture shares: the session's globals as a fresh program
// has them, a players manager of plain records whose four lists start empty, a fresh net-player
// pool on the session, net players taken from it or added to it as remote players, and a look-up
// in the message log.
#pragma once

#include <cstdio>
#include <string>

#include "base/gamewords.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "player/player.h"

namespace net_pool {

// Puts the session's globals back as a fresh program has them: no session open, joining, hosting,
// connecting or on a LAN; no game type, flags or limits; no level running, over or listed; and an
// empty message log. A fixture sets what its tests need after this.
inline void ResetSession()
{
    g_NetSessionOpen = 0;
    g_NetJoining = 0;
    g_NetHosting = 0;
    g_NetConnectStep = 0;
    g_NetConnectionBroken = 0;
    g_NetIsLan = 0;
    g_NetGameType = 0;
    g_NetGameFlags = 0;
    g_NetFragLimit = 0;
    g_NetTimeLimit = 0;
    g_NetPointLimit = 0;
    g_NetLevelOver = 0;
    g_NetLevel = NetLevelState{};
    g_NetGame.levelCount = 0;
    g_NetGame.levelIndex = 0;
    MessageLogReset(112, 60.0f);
}

// Empties the manager's lists and gives the session a fresh pool over it.
inline void OpenPool(NetSessionState* state, PlayersManager* players)
{
    PlayersInitLists(players);
    state->players = players;
    NetPlayerPoolInit(&state->pool);
}

// Moves the pool's first free net player onto `list`, joined to `record`, with its id and name,
// standing on no object as the session's own adds leave it (a zeroed record would stand on world
// object 0, which is whatever an earlier test left in the world-object table, and its deltas would
// carry that object).
inline NetPlayer* TakeNetPlayer(NetSessionState* state, ListHeader* list, PlayerRecord* record, uint32_t id,
                                const char* name)
{
    auto* p = static_cast<NetPlayer*>(state->pool.freeList.head);
    ListRemove(&state->pool.freeList, p);
    ListPushTail(list, p);
    p->player = record;
    p->playerId = id;
    p->standingObject = -1;
    std::snprintf(p->name, sizeof p->name, "%s", name);
    record->netPlayer = p;
    return p;
}

// As TakeNetPlayer, for a player in the world: with no weapon dropped or contested, and at full
// health.
inline NetPlayer* TakePlayingNetPlayer(NetSessionState* state, ListHeader* list, PlayerRecord* record,
                                       uint32_t id, const char* name)
{
    NetPlayer* p = TakeNetPlayer(state, list, record, id, name);
    p->droppedWeapon = 255;
    p->contestedWeapon = 255;
    record->health = 100 * 256;
    return p;
}

// Adds the remote player `id` (its info object 100 + id) with the info block `info`, named
// `name`; null when the pool refuses it.
inline NetPlayer* AddRemotePlayer(NetSessionState* state, uint32_t id, const char* name, const NetInfoBlock& info = {})
{
    // Players arrive only while a session runs: the record is set up as a network player's (no
    // set-up page of a game without a session opens for it).
    const int32_t open = g_NetSessionOpen;
    g_NetSessionOpen = 1;
    NetPlayer* p = NetAddRemotePlayer(&state->pool, 100 + id, id, reinterpret_cast<const uint8_t*>(&info), 1);
    g_NetSessionOpen = open;
    if (p != nullptr) std::snprintf(p->name, sizeof p->name, "%s", name);
    return p;
}

// Whether `line` is one of the message log's lines.
inline bool MessageLogHas(const std::string& line)
{
    for (int32_t i = 0; i < MessageLogCount(); ++i) {
        if (line == MessageLogLine(i)) return true;
    }
    return false;
}

}   // namespace net_pool
