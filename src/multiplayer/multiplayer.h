// multiplayer.h -- multiplayer sessions, rules and Game Manager: what the rest of the game uses.
#pragma once

#include <cstdint>

// Non-zero while a network game session is open.
extern int32_t g_NetSessionOpen;
