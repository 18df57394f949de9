// gm_internal.h -- what the Game Manager's own files share: the running state its start, its
// heartbeat and its query thread read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "multiplayer/gamemanager.h"

namespace gm {

inline constexpr const char* GAME_NAME = "ulmar2";
inline constexpr const char* GAME_VERSION = "v1.04";
inline constexpr const char* MANAGER_VERSION = "v1.03";

// Set by GameManagerStop; the threads end when they see it.
extern std::atomic<int32_t> g_Stopping;
// Set when a basic or status query was answered, and after the heartbeat's silence warning.
extern std::atomic<int32_t> g_Queried;
// "Dedicated" until GameManagerStart ran in the hosting game.
extern std::string g_ModeName;
// The LAN flag the Game Manager was started with.
extern int32_t g_Lan;
// The game key, plain while the Game Manager runs.
extern std::string g_GameKey;

// The query loop over a bound socket (runs until g_Stopping).
void QueryLoop(plat::Socket& socket);
// Resets the query state (query id, last-slot time, table, rate counts) for a new start.
void ResetQueryState();

} // namespace gm
