// player_sounds.h -- the effects the players' code plays, each given a program so that the sound
// engine accepts and notes every play of them (its play log tells which effect played where).
#pragma once

#include <vector>

#include "support/quiet_sound_engine.h"

inline void StartPlayerSounds()
{
    StartQuietSoundEngineFor({300,   411,   421,   422,   423,   424,   425,   437,   443,   551,   939,
                              2000,  5000,  5001,  5033,  5200,  5205,  10125, 10126, 10200, 10201,
                              10202, 10203, 15005, 15031, 15040, 15041, 15042, 15043});
}
