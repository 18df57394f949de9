// players_standin.cpp -- the players manager calls that stand in until the player subsystem lands.
#include "player/player.h"

PlayersManager g_Players = {};

void PlayersResetControllers(PlayersManager* manager)
{
    for (int32_t i = 0; i < manager->count; ++i) {
        PadRecord* pad = manager->players[i].input.pad;
        if (pad != nullptr) {
            RumbleStopAll(&pad->rumble);
            pad->rumbleLevel = 0;
        }
    }
}

PlayerRecord* PlayerByController(PlayersManager* manager, const PadRecord* pad)
{
    for (int32_t i = 0; i < manager->count; ++i) {
        if (manager->players[i].input.pad == pad) {
            return &manager->players[i];
        }
    }
    return nullptr;
}
