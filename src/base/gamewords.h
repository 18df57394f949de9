// gamewords.h -- words of the running game that the foundation reads: whether a network session
// is open, whether the game data is read and whether an attract demo plays. The session layer,
// the world and the demo player keep them.
#pragma once

#include <atomic>
#include <cstdint>

// Non-zero while a network game session is open.
extern int32_t g_NetSessionOpen;

// 1 once the world has read the game data's run-long tables (fonts and pictures can be found);
// read by other threads.
extern std::atomic<int32_t> g_GameDataReady;

// The attract demo's player count while one plays or is starting, else 0 (IsDemoPlaying). The
// random generators then draw from the second frame counter, so demos repeat exactly.
extern int32_t g_DemoPlaying;

// The game thread's current mode after each pass, for readers on other threads (the sound timer's
// engine update replays the ambient effect only in play).
extern std::atomic<int32_t> g_GameModeNow;

// The modes the game and the services below it name (the rest are in game/gamemodes.h).
inline constexpr int32_t MODE_LEGAL_SCREEN = 1;
inline constexpr int32_t MODE_TITLE_MENU = 8;
inline constexpr int32_t MODE_GAMEPLAY = 13;
