// cinema_standin.cpp -- the cut-scene query that stands in until the cut-scene player lands.
#include "world/world.h"

namespace {
int32_t s_CinemaPlaying = 0;
}

int32_t CinemaIsPlaying() { return s_CinemaPlaying; }

void CinemaSetPlaying(int32_t playing) { s_CinemaPlaying = playing; }
