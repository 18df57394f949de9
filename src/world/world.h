// world.h -- the world: what the rest of the game uses.
// Provisional: the cut-scene query stands in here until the cut-scene player lands.
#pragma once

#include <cstdint>

// Non-zero while a cut-scene plays. Provisional: answers what CinemaSetPlaying last set (0).
int32_t CinemaIsPlaying();
void CinemaSetPlaying(int32_t playing);
