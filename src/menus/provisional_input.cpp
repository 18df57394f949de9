// provisional_input.cpp -- the sensitivities and the go-back request that the input code reads,
// standing in until the option pages and the menu engine land.
#include "game/gamestate.h"
#include "menus/menus.h"

int32_t g_MenuBackRequest = 0;

int32_t GetHorizontalSensitivity() { return g_GameState.settings.controls[0].horizontalSensitivity; }

int32_t GetVerticalSensitivity() { return g_GameState.settings.controls[0].verticalSensitivity; }
