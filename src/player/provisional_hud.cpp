// provisional_hud.cpp -- the network session's answers to the HUD and the players' drawing,
// standing in until the session's game rules and filters land.
#include "player/provisional_hud.h"

int32_t NetHideWeaponFlag() { return 0; }
int32_t NetHideHudFlag() { return 0; }
int32_t NetDeathCameraOn() { return 0; }
