// session_internal.h -- what the session's own files share: the session clock, the engine
// filter call, the delta queue's bookkeeping and the calls into the game rules.
#pragma once

#include <cstdint>

struct NetPlayer;

// One line of the net trace (ULMAR2_NET_TRACE) at once, after the session's frame count: each
// shot ("frame shot stamp kind", and "... replayed" for another's), each hit note ("frame note
// key target damage" sent, "frame hit key target damage" received), and each change of the state
// and weapon a delta tells ("frame sends state weapon" sent, "frame state NAME state weapon"
// received). The format leaves the frame out.
void NetTraceEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Copies a message-log line to the net trace as "FRAME log TEXT" (hidden lines too).
void NetTraceLogLine(const char* text);
// The tick clock the session reads (ms): the engine's clock when it has one, else the host's.
uint32_t NetTickMs();
// The local player's name: the one chosen in the launcher, else the command line's (+name), else
// "Player".
const char* NetLocalPlayerName();
// Installs a distance filter on an object: 1 when the engine took it.
int32_t RTLinkFilterData(int32_t object, const float* centre, float distance);
// Skips the queued deltas of a player that leaves.
void NetForgetQueuedDeltas(NetPlayer* player);
// The level rotation's level starts for the local player (its scores reset).
void NetStartLevel(int32_t setUp);
// The game rules' calls the session makes each frame and at the open.
void NetRulesInit();
void NetRulesTick();
// The event object of a local player: a world-state chunk or an event message written into the
// buffer of at least EVENT_MESSAGE_MAX and WORLD_CHUNK_MAX bytes (its size, 0 none); a received
// one read exactly once for its sender, ageMs old on the network clock.
int32_t NetWriteEventObject(NetPlayer* player, uint8_t* buffer);
void NetReadEventObject(NetPlayer* sender, const uint8_t* payload, int32_t size, uint16_t updateTime, int32_t ageMs);
