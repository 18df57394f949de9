// session_words.cpp -- the session words that the rest of the game reads.
#include "multiplayer/multiplayer.h"

int32_t g_NetSessionOpen = 0;
