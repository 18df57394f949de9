// provisional_player.h -- what the player's weapons ask of the network session's arena bouts,
// standing in until those land.
#pragma once

#include <cstdint>

// ---- Network session -------------------------------------------------------------------------
// The arena bouts' state (0) and their forced weapon (-1 none).
int32_t NetArenaState();
int32_t NetArenaForcedWeapon();
