// netshots.h -- what the delta codec shares with the shot, hit-note and smoothing modules of the
// session layer: the wire forms of shot records, the received hit notes, the replay of a
// received shot and the position setter of received deltas.
#pragma once

#include <cstdint>

struct NetPlayer;
struct PlayerRecord;

// Writes the local player's waiting shot as the 4-byte short record (kind 11: 6 bytes) or the
// full record (32 or 40 bytes, kind 11: 2 more): the bytes written.
int32_t NetShotWriteShort(NetPlayer* player, uint8_t* out);
int32_t NetShotWriteFull(NetPlayer* player, uint8_t* out);
// Reads a received shot record of n bytes into a 40-byte full record (a short record gets its
// scales from its parameter) and the kind-11 target id: false for a number that is not finite.
bool NetShotRead(const uint8_t* in, int32_t n, bool full, uint8_t shot[40], int32_t* target);
// Whether a shot kind names a projectile this machine can fire (its effect is in the table; true
// while no table is loaded).
bool NetShotKindKnown(int32_t kind);
// Keeps a received delta's hit notes for this frame (a direct hit on the local player is
// applied at once).
void NetReceiveHitNotes(NetPlayer* shooter, const uint8_t notes[][6], int32_t count);
// Stores a received shot in the player's shot buffer and fires it again here.
void NetReplayShot(NetPlayer* player, const uint8_t shot[40], int32_t target, bool full);
// Plays the remote weapon actor's firing state.
void NetPlayFiringState(PlayerRecord* player);
// The received-delta position setter for axis 0-2 (x, y, z) of the body's coordinate; mask is
// the delta's mask (which fields came with it).
void NetSmoothSetAxis(NetPlayer* player, int32_t axis, float* coordinate, float value, bool snap,
                      uint16_t updateTime, const uint32_t mask[2]);

// ---- World objects and score claims -----------------------------------------------------------
// The position of world-object entry index: false when there is none.
bool NetWorldObjectPosition(int32_t index, float out[3]);
// The score-claim check of a forced full delta: every remote player whose damage to the local
// player is more than its last claim carried gets its claim sent again (not in capture the flag).
void NetScoreClaimCheck(NetPlayer* player);
// Leaves a dead remote player's body copy from its kept record (through NetSpawnCorpse).
void NetLeaveBodyCopy(NetPlayer* player, const PlayerRecord* kept);
