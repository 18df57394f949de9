// provisional_gameloop.cpp -- the save-pak services that the game loop uses, standing in until
// the save pages land.
#include "menus/menus.h"

#include "base/standin.h"

int32_t g_SavePak = -1;
int32_t g_NewGameRequested = 0;
int32_t g_CinemaHoldFlag = 0;
int32_t g_SavedGameWaiting = 0;

void SelectSavePak()
{
    StandInNote("SelectSavePak", 0);
    g_SavePak = -1;
}

int32_t HasSavePak() { return g_SavePak >= 0 ? 1 : 0; }
