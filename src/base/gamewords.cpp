// gamewords.cpp -- words of the running game that the foundation reads.
#include "base/gamewords.h"

int32_t g_NetSessionOpen = 0;
int32_t g_DemoPlaying = 0;
std::atomic<int32_t> g_GameDataReady{0};
std::atomic<int32_t> g_GameModeNow{0};
