// netcalls.h -- what damage, death and the respawn ask of the network game (netcalls.cpp): friendly
// fire, the network player behind an object, the level's end and point limit, the arena's damage
// note, the kill event, the flag and deferred pickups, the distance filters, the warp destination
// kept for after a level load, the team wait and a forced position send.
#pragma once

#include <cstdint>

struct NetPlayer;
struct ObjectHeader;
struct PlayerRecord;

// Friendly fire (game switch 0x2).
int32_t NetFriendlyFire();
// The net player whose body or weapon actor the object is (null none).
NetPlayer* NetPlayerOfObject(const ObjectHeader* object);
// The network level is over (a limit was reached); the point limit checked (the game rules).
int32_t NetGameEnded();
void NetCheckPointLimit(NetPlayer* attacker);
// The local player took damage in an arena bout (the announcer's note).
void NetSetDamageTaken();
// The kill event of a local player's death (the game rules).
void HandleKillEvent(PlayerRecord* victim);
// Capture the flag: the carried flag dropped (the session's, multiplayer/networld.h).
void CtfDropFlag(PlayerRecord* player, int32_t reason);
// The deferred pickups forgotten (the session's, multiplayer/networld.h).
void DeferredPickupsFlush();
// The network filter widened to the whole level or put around the player.
void NetFilterWholeLevel(PlayerRecord* player);
void NetFilterAround(PlayerRecord* player);
// A local player's death in a network game (the game rules).
void NetOnLocalPlayerDeath(PlayerRecord* player);
// A warp destination kept by the session for after the level load (a position send forced).
void NetNoteWarpDestination(PlayerRecord* player, const uint8_t* destination);
// The local player without a team stops waiting in the queue.
void NetClearTeamWait();
// The next position send of the player forced.
void NetForcePositionSend(PlayerRecord* player);
// A remote player whose sender last said it stands (both speeds 0): its copy is where the deltas
// put it, and no region current carries it.
int32_t NetRemoteStandsAsSent(const PlayerRecord* player);
