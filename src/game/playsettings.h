// playsettings.h -- the questions many folders ask of the current game's settings.
#pragma once

#include "game/gamestate.h"

// The game is played by several players on one screen.
inline bool SplitScreen() { return g_GameState.settings.splitScreen != 0; }
