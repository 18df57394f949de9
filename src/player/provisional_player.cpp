// provisional_player.cpp -- the arena bouts' answers to the player's weapons, standing in until
// the session's arena rules land.
#include "player/provisional_player.h"

int32_t NetArenaState() { return 0; }
int32_t NetArenaForcedWeapon() { return -1; }
