// gameflow.cpp -- game-flow words the game loop and the world read, set by the
// start page and the saved-game restore.
#include "menus/menus.h"

int32_t g_NewGameRequested = 0;
int32_t g_CinemaHoldFlag = 0;
int32_t g_SavedGameWaiting = 0;
