// netplayers.cpp -- the net players: the pool of 32 records on the free, local and remote lists,
// and the operations that add, park, remove and look up the players of a network game.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "net/net.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/views.h"
#include "world/worldstate.h"

namespace {

// The lists were set up with the offsets of NetPlayer's links, so their nodes are the NetPlayer
// records themselves.
NetPlayer* Head(const ListHeader& list) { return static_cast<NetPlayer*>(list.head); }
NetPlayer* Next(const NetPlayer* p) { return static_cast<NetPlayer*>(p->links.next); }

// The session's own players manager when it has one, otherwise g_Players.
PlayersManager* Players() { return g_Net->players != nullptr ? g_Net->players : &g_Players; }

// A linear walk of the list. MoveRecord relies on it so that it never unlinks a record from a list
// that does not hold it.
bool OnList(const ListHeader& list, const PlayerRecord* record)
{
    for (auto* p = static_cast<PlayerRecord*>(list.head); p != nullptr; p = static_cast<PlayerRecord*>(p->links.next)) {
        if (p == record) {
            return true;
        }
    }
    return false;
}

void MoveRecord(ListHeader& from, ListHeader& to, PlayerRecord* record)
{
    // Moving a record that is not on from does nothing, so callers may try both source lists in
    // turn.
    if (record != nullptr && OnList(from, record)) {
        ListRemove(&from, record);
        ListPushTail(&to, record);
    }
}

} // namespace

void NetPlayerPoolInit(NetPlayerPool* pool)
{
    // Afterwards every record is zeroed and on the free list, and the local and remote lists are
    // empty.
    std::memset(static_cast<void*>(pool->records), 0, sizeof pool->records);
    const size_t prev = offsetof(NetPlayer, links) + offsetof(ListLinks, prev);
    const size_t next = offsetof(NetPlayer, links) + offsetof(ListLinks, next);
    ListInit(&pool->freeList, prev, next);
    ListInit(&pool->localList, prev, next);
    ListInit(&pool->remoteList, prev, next);
    for (NetPlayer& p : pool->records) {
        ListPushTail(&pool->freeList, &p);
    }
}

// Returns null when no local player has been added.
NetPlayer* NetLocalPlayer() { return Head(g_Net->pool.localList); }

int32_t NetRemotePlayerCount() { return g_Net->pool.remoteList.count; }

NetPlayer* NetRemotePlayerAt(int32_t i)
{
    NetPlayer* p = Head(g_Net->pool.remoteList);
    // An index past the end gives null, and a negative index gives the head.
    for (; p != nullptr && i > 0; --i) {
        p = Next(p);
    }
    return p;
}

NetPlayer* NetPlayerById(uint32_t id)
{
    // Remote players are searched before local ones, and the first id match is returned.
    for (NetPlayer* p = Head(g_Net->pool.remoteList); p != nullptr; p = Next(p)) {
        if (p->playerId == id) {
            return p;
        }
    }
    for (NetPlayer* p = Head(g_Net->pool.localList); p != nullptr; p = Next(p)) {
        if (p->playerId == id) {
            return p;
        }
    }
    return nullptr;
}

bool NetSendInfo(NetPlayer* player)
{
    NetSessionState& s = *g_Net;
    // The observer bit 0x80 is added to team only for this send and is removed below, after the
    // copy has gone out.
    if ((player->flags & NETP_OBSERVING) != 0) {
        player->info.team |= 0x80;
    }
    if (g_NetJoining != 0) {
        // While joining, the info block carries ping 0xFFFF, and the value stays in info after the
        // send.
        player->info.ping = 0xFFFF;
    }
    uint8_t bytes[NET_INFO_SIZE];
    std::memcpy(bytes, &player->info, NET_INFO_SIZE);
    const int32_t result = rt_RealObjectUpdate(s.engine, static_cast<int32_t>(player->objectIds[NET_OBJ_INFO]), 0,
                                               nullptr, nullptr, nullptr, 56, bytes, nullptr, 0x20);
    // worldStateRequest and NETP_INFO_CHANGED are cleared even when the update fails, so they are
    // sent at most once.
    player->info.worldStateRequest = 0;
    player->info.team &= 0x7F;
    player->flags &= ~NETP_INFO_CHANGED;
    s.sentSomething = 1;
    return result == 1;
}

int32_t NetAddLocalPlayer(NetPlayerPool* pool, PlayerRecord* record)
{
    NetSessionState& s = *g_Net;
    // Fails with 0 when the pool is exhausted, when there is no record, or when there is no
    // engine.
    NetPlayer* p = Head(pool->freeList);
    if (p == nullptr || record == nullptr || s.engine == nullptr) {
        return 0;
    }
    ListRemove(&pool->freeList, p);
    // Only the fields before links are zeroed; clearing the links themselves would break the list
    // that holds the record.
    std::memset(static_cast<void*>(p), 0, offsetof(NetPlayer, links));
    // The slot used is the count before the push. Example: the first local player uses keptIds[0],
    // which NetSyncLocalPlayers or NetRemoveAllPlayers fill when that player left.
    const int32_t localIndex = pool->localList.count;
    ListPushTail(&pool->localList, p);
    for (int32_t i = 0; i < NET_OBJECT_COUNT; ++i) {
        // Each object id kept from an earlier local player in this slot is reused; an id of 0
        // takes the session's default.
        p->objectIds[i] = pool->keptIds[localIndex][i] != 0 ? pool->keptIds[localIndex][i] : s.objectIds[i];
    }
    p->player = record;
    record->netPlayer = p;
    std::snprintf(p->name, sizeof p->name, "%s", NetLocalPlayerName());
    p->info.character = static_cast<uint8_t>(g_NetCharacter >= 0 && g_NetCharacter < NET_CHARACTERS ? g_NetCharacter : 0);
    p->info.colour = static_cast<int8_t>(g_NetColour);
    p->info.levelIndex = static_cast<uint8_t>(g_NetGame.levelIndex);
    record->team = g_NetColour;
    p->worldStateTarget = -1;
    p->worldStateChunk = -1;
    p->standingObject = -1;
    p->killerId = -1;
    p->droppedWeapon = 255;
    p->contestedWeapon = 255;
    record->bodyAlpha = 255;
    const bool teamGame = g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG;
    // In team games and spectator games the player starts as an observer with no team. Team games
    // also raise the team menu.
    if ((g_NetGameFlags & NET_FLAG_SPECTATOR) != 0 || teamGame) {
        p->info.team = NET_TEAM_NONE;
        p->flags |= NETP_OBSERVING;
        if ((g_NetGameFlags & NET_FLAG_SPECTATOR) != 0) {
            // The spectator flag is used up here and replaced by bit 0x80 of the game flags.
            g_NetGameFlags = (g_NetGameFlags & ~NET_FLAG_SPECTATOR) | 0x80;
        }
        if (teamGame) g_NetLevel.teamMenuPending = 1;
    } else if (g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG) {
        p->flags |= NETP_OBSERVING | NETP_QUEUED;
    }
    bool ok = NetSendInfo(p);
    for (int32_t i = 0; i < NET_OBJECT_COUNT && ok; ++i) {
        // The info and position objects get transport 1, and every other object gets transport 2.
        const int32_t transport = i == NET_OBJ_INFO || i == NET_OBJ_POSITION ? 1 : 2;
        ok = rt_ObjectSetTransport(s.engine, static_cast<int32_t>(p->objectIds[i]), transport) == 1;
    }
    // The name object carries the name from the start (its first update).
    if (ok) {
        ok = rt_DataObjectUpdate(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_NAME]),
                                 static_cast<int32_t>(std::strlen(p->name) + 1),
                                 reinterpret_cast<const uint8_t*>(p->name)) == 1;
    }
    // On any engine failure the net player goes back to the free list and the record is unlinked
    // from it.
    if (!ok) {
        record->netPlayer = nullptr;
        ListRemove(&pool->localList, p);
        ListPushTail(&pool->freeList, p);
        return 0;
    }
    if (s.noFilter != 0) {
        rt_FilterData(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_INFO]), 0, 0, 0, 0, nullptr);
        rt_FilterData(s.engine, static_cast<int32_t>(p->objectIds[NET_OBJ_POSITION]), 0, 0, 0, 0, nullptr);
    } else {
        // The whole-level filter stays in place during setup, because NetFilterAroundPlayer
        // refuses to run while settingUpPlayer is set.
        NetFilterWholeLevel(p);
    }
    pool->keptIds[localIndex][0] = 0;
    s.settingUpPlayer = 1;
    NetStartLevel(1);
    PlayerSetCharacter(record, p->info.character);
    NetApplyCharacterTables(record);
    // The player takes its place as set above: an observer keeps watching, a queued arena player
    // keeps waiting, anyone else starts playing.
    NetJoinGame(0, 0);
    s.settingUpPlayer = 0;
    if (g_NetHosting == 0) {
        MessageLogPrint("Looking for remote players.");
    }
    return 1;
}

NetPlayer* NetAddRemotePlayer(NetPlayerPool* pool, uint32_t infoId, uint32_t playerId, const uint8_t* info,
                              uint16_t updateTime)
{
    // A remote player is taken only once there is a local player.
    if (pool->localList.count == 0) {
        return nullptr;
    }
    // It needs both an inactive player record and a free net player; lacking either, the player is
    // refused with a message.
    PlayersManager* m = Players();
    auto* record = static_cast<PlayerRecord*>(m->inactive.head);
    NetPlayer* p = Head(pool->freeList);
    if (record == nullptr || p == nullptr) {
        MessageLogPrint("Too many players: a remote player was refused.");
        return nullptr;
    }
    // The record gets its character made afresh, then waits on the parked list for its position;
    // a remote player never has a view of its own.
    PlayerRespawnAfterDeath(record, 0);
    // The record waits on the parked list until NetApplyRemotePosition moves it to active.
    ListRemove(&m->inactive, record);
    ListPushTail(&m->parked, record);
    if (record->view != nullptr) {
        ViewFree(&g_Views, record->view);
        record->view = nullptr;
    }
    ListRemove(&pool->freeList, p);
    std::memset(static_cast<void*>(p), 0, offsetof(NetPlayer, links));
    ListPushTail(&pool->remoteList, p);
    p->objectIds[NET_OBJ_INFO] = infoId;
    p->playerId = playerId;
    p->player = record;
    p->flags = NETP_REMOTE;
    p->lastInfoTime = updateTime;
    p->infoTick = NetTickMs();
    p->worldStateTarget = -1;
    p->worldStateChunk = -1;
    p->standingObject = -1;
    p->killerId = -1;
    record->netPlayer = p;
    record->ownTeamFlag = nullptr;
    record->carriedFlag = nullptr;
    record->ownTeamFlagType = -1;
    // The name is "Player" until the name object arrives.
    std::snprintf(p->name, sizeof p->name, "Player");
    record->bodyAlpha = 255;
    record->team = -1;
    NetParkBody(record);
    NetApplyInfoBlock(p, info);
    PlayerSetCharacter(record, p->info.character);
    ArenaQueueAdd(p);
    // A returning player with a remembered id gets its last delta and event times back; the last
    // matching entry wins.
    for (int32_t i = 0; i < g_Net->rememberedCount; ++i) {
        if (g_Net->remembered[i].playerId == playerId) {
            p->lastDeltaTime = g_Net->remembered[i].lastDeltaTime;
            p->lastEventTime = g_Net->remembered[i].lastEventTime;
        }
    }
    return p;
}

void NetApplyInfoBlock(NetPlayer* player, const uint8_t* block)
{
    NetInfoBlock info;
    std::memcpy(&info, block, NET_INFO_SIZE);
    // Out-of-range fields are clamped: the character becomes 0, a team above NET_TEAM_NONE becomes
    // NET_TEAM_NONE, a colour outside -1..8 becomes -1, and an unknown level index becomes the
    // current one.
    if (info.character >= NET_CHARACTERS) {
        info.character = 0;
    }
    const uint8_t team = info.team & 0x7F;
    if (team > NET_TEAM_NONE) {
        info.team = NET_TEAM_NONE;
    }
    if (info.colour < -1 || info.colour > 8) {
        info.colour = -1;
    }
    if (g_NetGame.levelCount > 0 && info.levelIndex >= g_NetGame.levelCount) {
        info.levelIndex = static_cast<uint8_t>(g_NetGame.levelIndex);
    }
    player->info = info;
    PlayerRecord* record = player->player;
    // The player is an observer when the high bit is set or the team is NET_TEAM_NONE.
    if ((info.team & 0x80) != 0 || (info.team & 0x7F) == NET_TEAM_NONE) {
        player->info.team &= 0x7F;
        // A fighter who turns watcher in the arena is out of the bout, and a body that was in play
        // stays behind where it fell before the player is parked.
        if (g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA) {
            if (ArenaIsFighter(player) && (player->flags & NETP_OUT_OF_BOUT) == 0) {
                ArenaFighterOut(player);
            }
            if ((player->flags & NETP_OBSERVING) == 0 && record != nullptr && OnList(Players()->active, record)) {
                // The corpse is copied from the body's current state, so it has to be taken before
                // NetParkBody moves the body away.
                NetSpawnCorpse(record);
            }
        }
        player->flags |= NETP_OBSERVING;
        player->flags &= ~NETP_WAIT_FULL;
        NetParkBody(record);
    } else {
        player->flags &= ~NETP_OBSERVING;
    }
    if (record != nullptr) {
        const bool teamGame = g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG;
        // Team games colour by team, clamped to -1 outside 0..7; other games colour by the
        // player's chosen colour.
        int32_t t = teamGame ? player->info.team : player->info.colour;
        if (teamGame && (t < 0 || t > 7)) {
            t = -1;
        }
        record->team = t;
    }
    // In Arena the remembered opponent's health is the one its last info block told.
    if (g_NetGameType == NET_GAME_ARENA && g_NetArena.opponentId >= 0 &&
        player->playerId == static_cast<uint32_t>(g_NetArena.opponentId)) {
        g_NetArena.opponentHealth = info.health;
    }
}

void NetAnnounceFound(NetPlayer* player)
{
    char line[64];
    std::snprintf(line, sizeof line, "Found %s.", player->name);
    MessageLogPrint(line);
    NetTraceEvent("found %s", player->name);
    // Deltas applied before the name came were traced without it: what they said goes under it.
    if (player->deltasApplied > 0) {
        // Traced only when deltas were applied before the name came.
        NetTraceEvent("state %s %d %d", player->name, player->delta.state, player->delta.weapon);
    }
}

void NetApplyRemotePosition(NetPlayer* player, const float* location, const uint8_t* orientation)
{
    PlayersManager* m = Players();
    PlayerRecord* record = player->player;
    // The first position takes the record from parked to active. The pending park after a warp is
    // cancelled.
    MoveRecord(m->parked, m->active, record);
    player->flags &= ~NETP_PARK_AFTER_WARP;
    if (record == nullptr) {
        return;
    }
    // An observer is active but kept at the parked position.
    if ((player->flags & NETP_OBSERVING) != 0) {
        NetParkBody(record);
        return;
    }
    std::memcpy(record->body.header.position, location, sizeof(float) * 3);
    if (orientation != nullptr) {
        ApplyPlayerRealState(record, orientation);
    }
    // Speeds, input and received controls restart from zero at the new spot, and the player waits
    // for full info before moving.
    NetForceFullDeltaWithin(0.0f);
    record->forwardSpeed = 0.0f;
    record->strafeSpeed = 0.0f;
    record->input.held = 0;
    player->receivedButtons = 0;
    player->receivedStick = 0;
    player->flags &= ~NETP_DAZED;
    player->receivedMasks[0] = player->receivedMasks[1] = 0;
    player->flags |= NETP_WAIT_FULL;
    player->fullInfoWait = 0.0f;
}

void NetParkBody(PlayerRecord* record)
{
    if (record == nullptr) {
        return;
    }
    // Every axis is set to NET_PARKED_POSITION. A null record is ignored.
    record->body.header.position[0] = NET_PARKED_POSITION;
    record->body.header.position[1] = NET_PARKED_POSITION;
    record->body.header.position[2] = NET_PARKED_POSITION;
}

void NetParkRemotePlayer(NetPlayer* player)
{
    // During a warp the park is deferred and recorded in NETP_PARK_AFTER_WARP and parkPending.
    if (g_Net->warpPending != 0) {
        player->flags |= NETP_PARK_AFTER_WARP;
        g_Net->parkPending = 1;
        return;
    }
    PlayersManager* m = Players();
    MoveRecord(m->active, m->parked, player->player);
    player->flags &= ~NETP_WAIT_FULL;
    if (PlayerRecord* record = player->player; record != nullptr) {
        PlayerStopLoopSounds(record);
        // A flag the player carries goes out of sight with it.
        if (record->carriedFlag != nullptr) {
            record->carriedFlag->position[0] = NET_PARKED_POSITION;
            record->carriedFlag->position[1] = NET_PARKED_POSITION;
            record->carriedFlag->position[2] = NET_PARKED_POSITION;
        }
    }
    NetReturnLocalCamera(player);
    NetParkBody(player->player);
    // Only the position object is unbound and only the delta objects unregistered. The player
    // keeps its info, name and event objects while parked.
    RTLinkUnbindObjects(player, NET_OBJ_POSITION);
    RTLinkUnregisterObjects(player, NET_OBJ_DELTA);
    NetDropPendingBinding(player, NET_OBJ_DELTA);
    // A zero position id means no position object, until one is bound again.
    player->objectIds[NET_OBJ_POSITION] = 0;
    // Deltas that arrived with the deletion and a correction still being spread would carry the
    // parked body back to where the player was.
    NetForgetQueuedDeltas(player);
    std::memset(player->smoothing, 0, sizeof player->smoothing);
}

void NetCameraFollow(PlayerRecord* target)
{
    if (g_Net != nullptr) g_Net->cameraFollows = target;
}

PlayerRecord* NetCameraFollowed() { return g_Net != nullptr ? g_Net->cameraFollows : nullptr; }

namespace {
bool FollowsAnother()
{
    const NetPlayer* local = NetLocalPlayer();
    const PlayerRecord* followed = NetCameraFollowed();
    // The camera follows someone other than the local player, or anyone at all when there is no
    // local player.
    return followed != nullptr && (local == nullptr || followed != local->player);
}
} // namespace

int32_t NetHideWeaponFlag() { return FollowsAnother() ? 1 : 0; }
int32_t NetHideHudFlag() { return FollowsAnother() ? 1 : 0; }
int32_t NetDeathCameraOn()
{
    const NetPlayer* local = NetLocalPlayer();
    // The death camera is on only while the camera follows another player and the local player is
    // dead.
    return FollowsAnother() && local != nullptr && (local->flags & NETP_DEAD) != 0 ? 1 : 0;
}

void NetReturnLocalCamera(const NetPlayer* player)
{
    // Acts only when the camera follows this player's record.
    if (g_Net == nullptr || player == nullptr || player->player == nullptr || g_Net->cameraFollows != player->player) {
        return;
    }
    NetResetLocalCamera();
}

void NetResetLocalCamera()
{
    if (g_Net == nullptr) return;
    g_Net->cameraFollows = nullptr;
    NetPlayer* local = NetLocalPlayer();
    // The camera is placed only for a local player that has a view.
    if (local != nullptr && local->player != nullptr && local->player->view != nullptr) {
        PlayerPlaceCamera(local->player);
    }
}

int32_t NetRemoveRemotePlayer(NetPlayerPool* pool, NetPlayer* player)
{
    PlayersManager* m = Players();
    PlayerRecord* record = player->player;
    if (record != nullptr) {
        // A flag the player carried goes home with the word that its carrier left.
        if (record->carriedFlag != nullptr) {
            // A carried flag is returned with reason 2 and taken from the record.
            CtfReturnFlag(record->carriedFlag, player, 0, 2);
            record->carriedFlag = nullptr;
        }
        PlayerStopLoopSounds(record);
        NetReturnLocalCamera(player);
        record->cameraMode = 0;
        // The record goes to inactive from whichever of active or parked holds it.
        MoveRecord(m->active, m->inactive, record);
        MoveRecord(m->parked, m->inactive, record);
        record->netPlayer = nullptr;
    }
    // -1 unbinds and unregisters every object of the player.
    RTLinkUnbindObjects(player, -1);
    RTLinkUnregisterObjects(player, -1);
    NetDropPendingBinding(player, NET_OBJ_NAME);
    NetDropPendingBinding(player, NET_OBJ_EVENT);
    NetDropPendingBinding(player, NET_OBJ_DELTA);
    // Queued deltas of the player are skipped from now on.
    NetForgetQueuedDeltas(player);
    ListRemove(&pool->remoteList, player);
    // The net player is zeroed up to its links and freed. The function always returns 1.
    std::memset(static_cast<void*>(player), 0, offsetof(NetPlayer, links));
    ListPushTail(&pool->freeList, player);
    return 1;
}

void NetSyncLocalPlayers(NetPlayerPool* pool)
{
    PlayersManager* m = Players();
    NetSessionState& s = *g_Net;
    for (NetPlayer* p = Head(pool->localList); p != nullptr;) {
        // next is saved first, because the record may move to the free list in this pass.
        NetPlayer* next = Next(p);
        // A local player whose record is no longer active gets its objects suppressed, and its ids
        // are saved for the next local player.
        if (p->player == nullptr || !OnList(m->active, p->player)) {
            for (int32_t i = 0; i < NET_OBJECT_COUNT; ++i) {
                rt_ObjectSuppress(s.engine, static_cast<int32_t>(p->objectIds[i]), 1);
            }
            // The count is taken before removal. Example: one local player saves into keptIds[0],
            // which the next NetAddLocalPlayer reuses.
            const int32_t index = pool->localList.count - 1;
            std::memcpy(pool->keptIds[index], p->objectIds, sizeof p->objectIds);
            if (p->player != nullptr) {
                p->player->netPlayer = nullptr;
            }
            ListRemove(&pool->localList, p);
            ListPushTail(&pool->freeList, p);
        }
        p = next;
    }
    for (NetPlayer* p = Head(pool->remoteList); p != nullptr;) {
        NetPlayer* next = Next(p);
        // A remote player whose record is neither active nor parked is removed.
        if (p->player == nullptr || (!OnList(m->active, p->player) && !OnList(m->parked, p->player))) {
            NetRemoveRemotePlayer(pool, p);
        }
        p = next;
    }
    // With no local player left, the first active record without a net player becomes the local
    // player.
    if (pool->localList.count == 0) {
        for (auto* r = static_cast<PlayerRecord*>(m->active.head); r != nullptr;
             r = static_cast<PlayerRecord*>(r->links.next)) {
            if (r->netPlayer == nullptr) {
                NetAddLocalPlayer(pool, r);
                break;
            }
        }
    }
    s.localPlayersChanged = 0;
}

int32_t NetRemoveAllPlayers(NetPlayerPool* pool)
{
    for (NetPlayer* p = Head(pool->localList); p != nullptr;) {
        NetPlayer* next = Next(p);
        if (p->player != nullptr) {
            p->player->netPlayer = nullptr;
        }
        // The ids are saved the same way as in NetSyncLocalPlayers, so a later local player keeps
        // them.
        std::memcpy(pool->keptIds[pool->localList.count - 1], p->objectIds, sizeof p->objectIds);
        ListRemove(&pool->localList, p);
        ListPushTail(&pool->freeList, p);
        p = next;
    }
    while (pool->remoteList.head != nullptr) {
        NetRemoveRemotePlayer(pool, Head(pool->remoteList));
    }
    return 1;
}

void NetRememberRemotePlayers()
{
    NetSessionState& s = *g_Net;
    s.rememberedCount = 0;
    // Up to NET_REMEMBERED_MAX players are remembered in list order; any beyond that are
    // forgotten. Afterwards every remote player is removed.
    for (NetPlayer* p = Head(s.pool.remoteList); p != nullptr && s.rememberedCount < NET_REMEMBERED_MAX; p = Next(p)) {
        s.remembered[s.rememberedCount++] = {p->playerId, p->lastDeltaTime, p->lastEventTime};
    }
    while (s.pool.remoteList.head != nullptr) {
        NetRemoveRemotePlayer(&s.pool, Head(s.pool.remoteList));
    }
}

void NetDropPendingBinding(NetPlayer* player, int32_t type)
{
    NetSessionState& s = *g_Net;
    int32_t kept = 0;
    // Compacts the array in place and keeps the order of the remaining bindings.
    for (int32_t i = 0; i < s.bindingCount; ++i) {
        if (s.bindings[i].player == player && s.bindings[i].type == type) {
            continue;
        }
        s.bindings[kept++] = s.bindings[i];
    }
    s.bindingCount = kept;
}

int32_t NetFilterAroundPlayer(PlayerRecord* player)
{
    const NetSessionState& s = *g_Net;
    NetPlayer* p = player != nullptr ? player->netPlayer : nullptr;
    // Skipped with no net player, with filtering off, on a small level, or during setup. In these
    // cases the whole-level filter stays.
    if (p == nullptr || s.noFilter != 0 || s.levelSmall != 0 || s.settingUpPlayer != 0) {
        return 0;
    }
    // The filter is a radius of levelExtent + 512 around the body, applied to the position object.
    if (RTLinkFilterData(static_cast<int32_t>(p->objectIds[NET_OBJ_POSITION]), player->body.header.position,
                         s.levelExtent + 512.0f) != 1) {
        return 0;
    }
    p->flags &= ~NETP_WHOLE_LEVEL_FILTER;
    return 1;
}

int32_t NetFilterWholeLevel(NetPlayer* player)
{
    if (player == nullptr || g_Net->noFilter != 0) {
        return 0;
    }
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // A radius of 900000 around the origin, applied to the info object.
    const int32_t installed = RTLinkFilterData(static_cast<int32_t>(player->objectIds[NET_OBJ_INFO]), origin, 900000.0f);
    // The flag is set whether or not the filter was installed.
    player->flags |= NETP_WHOLE_LEVEL_FILTER;
    return installed;
}

// ---- Body copies ----------------------------------------------------------------------------------

bool NetIsBodyCopy(const PlayerRecord* record)
{
    // Body copies point at the session's dummy net player, which never sits on any list.
    return record != nullptr && record->netPlayer == &g_Net->dummy;
}

bool PlayerOnCurrentLevel(const PlayerRecord* record)
{
    if (record == nullptr) {
        return false;
    }
    const NetPlayer* p = record->netPlayer;
    // A record outside the network game, or a body copy, always counts as on the level.
    if (p == nullptr || NetIsBodyCopy(record)) {
        return true;
    }
    // The level being played is the one the local player last started; the rotation's index
    // may already name the next one while a level ends.
    const NetPlayer* local = NetLocalPlayer();
    const int32_t playing = local != nullptr ? local->info.levelIndex : g_NetGame.levelIndex;
    return p->info.levelIndex == playing;
}

namespace {

// The players manager's oldest body copy still in play (the active list keeps the order of
// arrival), null when none.
PlayerRecord* OldestBodyCopy(const PlayersManager* m)
{
    for (auto* r = static_cast<PlayerRecord*>(m->active.head); r != nullptr; r = static_cast<PlayerRecord*>(r->links.next)) {
        if (NetIsBodyCopy(r)) {
            return r;
        }
    }
    return nullptr;
}

// A copy shares nothing that its original owns: the held animations, the pose matrices of this
// frame, the looping sounds, the lights and the held rumble stay with the original; the copy's
// animations load again on its next pose.
void DropSharedParts(ActorRecord* actor)
{
    actor->player.block = nullptr;
    actor->blendPlayer.block = nullptr;
    actor->pose = nullptr;
    actor->previousPose = nullptr;
    actor->shadowMatrix = nullptr;
}

} // namespace

int32_t NetSpawnCorpse(const PlayerRecord* source)
{
    NetSessionState& s = *g_Net;
    NetPlayer* owner = source != nullptr ? source->netPlayer : nullptr;
    if (g_NetJoining != 0 || owner == nullptr || owner == &s.dummy) {
        return 0;
    }
    // A fall leaves nothing to see.
    const uint16_t cause = static_cast<uint16_t>(owner->lastKill[0] | (owner->lastKill[1] << 8));
    // Bytes 0-1 are read as a little-endian cause, and the carry bit is masked off before the kind
    // is compared.
    if ((owner->lastKill[4] & 0x7F) == 4 && cause == 3) {
        return 0;
    }
    const bool arenaType = g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA;
    if (arenaType && g_NetArenaBanner.state == ARENA_COUNTDOWN) {
        return 0;   // the bout counts down: the arena is cleared for the fight
    }
    // A copy is taken only in a death state with its animation key in 7000..7524.
    if (source->state < PLAYER_STATE_OUT_OF_LIVES || source->state > PLAYER_STATE_DEATH_SLIDING ||
        source->animKey < 7000 || source->animKey > 7524) {
        return 0;
    }
    const uint32_t now = NetTickMs();
    // At most one copy per owner every 1000 ms. corpseTick 0 means none yet, which is why a tick
    // of 0 is stored as 1.
    if (owner->corpseTick != 0 && now - owner->corpseTick < 1000) {
        return 0;
    }
    PlayersManager* m = Players();
    // A copy slot comes from the corpses list first. Failing that, the oldest copy in play is
    // reused; failing both, no copy is made.
    auto* copy = static_cast<PlayerRecord*>(m->corpses.head);
    if (copy != nullptr) {
        ListRemove(&m->corpses, copy);
    } else {
        copy = OldestBodyCopy(m);
        if (copy == nullptr) {
            return 0;
        }
        ListRemove(&m->active, copy);
    }
    // The whole record is copied, but the slot keeps its own control record.
    PlayerControlRecord* const control = copy->control;
    std::memcpy(static_cast<void*>(copy), source, sizeof *copy);
    copy->control = control;
    copy->input = {};
    copy->view = nullptr;
    copy->netPlayer = &s.dummy;
    copy->carriedFlag = nullptr;
    copy->ownTeamFlag = nullptr;
    copy->ownTeamFlagType = -1;
    copy->netParked = 0;
    for (SoundLoopRecord*& loop : copy->loopSounds) {
        loop = nullptr;
    }
    copy->flashLights[0] = copy->flashLights[1] = nullptr;
    copy->extraLight = nullptr;
    copy->heldObject = nullptr;
    copy->mount = nullptr;
    DropSharedParts(&copy->body);
    DropSharedParts(&copy->weaponActor);
    copy->body.ai.Owner = copy;
    copy->weaponActor.ai.Owner = copy;
    // The copy is put at the tail of active, so OldestBodyCopy reuses copies in the order they
    // were made.
    ListPushTail(&m->active, copy);
    owner->corpseTick = now != 0 ? now : 1;
    return 1;
}

void NetLeaveBodyCopy(NetPlayer* /*player*/, const PlayerRecord* kept) { NetSpawnCorpse(kept); }

void NetReleaseCorpses()
{
    PlayersManager* m = Players();
    for (auto* r = static_cast<PlayerRecord*>(m->active.head); r != nullptr;) {
        auto* next = static_cast<PlayerRecord*>(r->links.next);
        // Every body copy goes back to the corpses list for reuse. next is saved before the record
        // is unlinked.
        if (NetIsBodyCopy(r)) {
            ListRemove(&m->active, r);
            ListPushTail(&m->corpses, r);
        }
        r = next;
    }
}

// ---- The level's measure --------------------------------------------------------------------------

void NetMeasureLevel()
{
    NetSessionState& s = *g_Net;
    // With filtering off the old measure stays.
    if (s.noFilter != 0) {
        return;
    }
    const CollisionMesh& mesh = g_WorldContext.mesh;
    float extent = 0.0f;
    float low[2] = {0.0f, 0.0f};
    float high[2] = {0.0f, 0.0f};
    bool any = false;
    for (int32_t i = 0; mesh.regions != nullptr && i < mesh.regionCount; ++i) {
        const CollisionRegion& region = mesh.regions[i];
        if (const RegionInfo* info = RegionInfoOf(&g_WorldContext.state, &region)) {
            // The extent is the largest finite levelExtent among the regions.
            if (std::isfinite(info->levelExtent)) {
                extent = std::max(extent, info->levelExtent);
            }
        }
        for (const CollisionVertex* v : region.vertex) {
            if (v == nullptr || !std::isfinite(v->x) || !std::isfinite(v->z)) {
                continue;
            }
            if (!any) {
                low[0] = high[0] = v->x;
                low[1] = high[1] = v->z;
                any = true;
            }
            low[0] = std::min(low[0], v->x);
            high[0] = std::max(high[0], v->x);
            low[1] = std::min(low[1], v->z);
            high[1] = std::max(high[1], v->z);
        }
    }
    // The span is the longer side of the x-z box of the finite vertices. With no such vertex it is
    // 0, and the level counts as small.
    const float span = std::max(high[0] - low[0], high[1] - low[1]);
    s.levelExtent = extent;
    // Example: an extent of 2000 gives a threshold of (2000 + 512) × 1.25 = 3140, so a span of
    // 3000 makes the level small. NetFilterAroundPlayer then keeps the whole-level filter.
    s.levelSmall = span < (extent + 512.0f) * 1.25f ? 1 : 0;
}
