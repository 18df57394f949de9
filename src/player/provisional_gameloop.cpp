// provisional_gameloop.cpp -- what the views' drawing asks of the players' drawing, and the level
// services, standing in until the rest of the player subsystem lands.
#include "player/player.h"

#include <cstdio>
#include <cstring>

#include "base/standin.h"
#include "game/gamestate.h"
#include "multiplayer/multiplayer.h"
#include "render/displaylist.h"
#include "world/world.h"

int32_t PlayerEndOfGame(const PlayerRecord* player)
{
    return player != nullptr ? player->gameEnded : 0;
}

void PlayerSetEndOfGame(PlayerRecord* player, int32_t value)
{
    if (player != nullptr) player->gameEnded = value;
}

// ---- Level services -----------------------------------------------------------------------

const ObjectHeader* PlayerRiddenObject(const PlayerRecord* player)
{
    return player->mount != nullptr ? &player->mount->header : nullptr;
}
float PlayerHeightReductions(const PlayerRecord* player) { return player->crouch + player->heightReduction; }
int32_t PlayerNotCollidable(const PlayerRecord* player)
{
    return g_GameState.settings.splitScreen != 0 && player->sittingOut != 0 ? 1 : 0;
}
float PlayerViewEyeOffset(const PlayerRecord* player) { return player->regionEyeOffset; }
