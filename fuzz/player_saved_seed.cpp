// player_saved_seed.cpp -- seeds of player_saved_fuzz: saved parts of a fresh record and of one in
// play, a part one byte short, and one with trailing bytes.
#include <cstring>
#include <memory>

#include "player/player.h"
#include "seeds.h"

namespace {

datagen::Bytes SavedPart(const PlayerRecord* player)
{
    datagen::Bytes bytes(PLAYER_SAVED_SIZE, 0);
    PlayerSavedWrite(player, bytes.data(), bytes.size());
    return bytes;
}

} // namespace

SEED_ROUTINE(PlayerSavedSeeds)
{
    auto player = std::make_unique<PlayerRecord>();
    std::memset(static_cast<void*>(player.get()), 0, sizeof(PlayerRecord));
    seeds.Put("player_saved_fuzz", "fresh", SavedPart(player.get()));

    player->character = 3;
    player->health = 25600;
    player->lives = 3;
    player->items[20] = 0x21;
    player->ammo[0] = 20;
    player->owned[2] = 1;
    player->currentWeapon = 2;
    player->visitedHubs = 1;
    player->savedPosition[0] = 128.0f;
    player->savedRegion = 12;
    player->savedPositionValid = 1;
    const datagen::Bytes inPlay = SavedPart(player.get());
    seeds.Put("player_saved_fuzz", "in_play", inPlay);
    seeds.Put("player_saved_fuzz", "one_short", datagen::Bytes(inPlay.begin(), inPlay.end() - 1));
    datagen::Bytes longer = inPlay;
    longer.insert(longer.end(), {1, 2, 3, 4});
    seeds.Put("player_saved_fuzz", "trailing_bytes", longer);
}
