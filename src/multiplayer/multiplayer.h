// multiplayer.h -- multiplayer sessions, rules and Game Manager: what the rest of the game uses.
#pragma once

#include <cstdint>

// Non-zero while a network game session is open.
extern int32_t g_NetSessionOpen;

// The next step of the connection sequence, 1 to start; 0 when the sequence is done.
extern int32_t g_NetConnectStep;

// Set when the player starts joining (launcher, command line) and again when a broken connection
// revives; while set, the world state is requested and the connect mode does not enter play.
extern int32_t g_NetJoining;

// Non-zero when the network game is a LAN game, 0 for an Internet game.
extern int32_t g_NetIsLan;

// Non-zero when this machine hosts the network game.
extern int32_t g_NetHosting;

// The game-type text the crash report prints. A fixed buffer kept current by the session layer;
// "Single Player" until a network game sets it.
inline constexpr int32_t NET_GAME_TYPE_TEXT_SIZE = 32;
extern char g_NetGameTypeText[NET_GAME_TYPE_TEXT_SIZE];

// ---- Session words the emulated controllers read (provisional until the session layer lands) --
// Non-zero while a level change is under way in a network game (a limit was hit).
extern int32_t g_NetLevelOver;
// Non-zero while the connection is broken (twenty failed engine ticks in a row).
extern int32_t g_NetConnectionBroken;
// Non-zero when the local network players ask for linear stick response instead of the cubic one.
extern int32_t g_NetLinearControl;
