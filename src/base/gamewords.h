// gamewords.h -- words of the running game that the foundation reads: whether a network session
// is open and whether an attract demo plays. The session layer and the demo player keep them.
#pragma once

#include <cstdint>

// Non-zero while a network game session is open.
extern int32_t g_NetSessionOpen;

// The attract demo's player count while one plays or is starting, else 0 (IsDemoPlaying). The
// random generators then draw from the second frame counter, so demos repeat exactly.
extern int32_t g_DemoPlaying;
