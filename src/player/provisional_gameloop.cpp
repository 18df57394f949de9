// provisional_gameloop.cpp -- the players manager and view manager calls of the game loop,
// standing in until the player subsystem lands.
#include "player/player.h"

#include <cstdio>
#include <cstring>

#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "render/displaylist.h"
#include "world/world.h"

namespace {

PlayerRecord s_PlayerRecords[MAX_PLAYERS];   // network games keep a record per possible player

} // namespace

// ---- What the views' drawing asks of the players and the sky ------------------------------
void PlayersPoseForView(PlayersManager* /*manager*/, ViewRecord* /*view*/) {}
void PlayersDrawBodies(PlayersManager* /*manager*/, ViewRecord* /*view*/) {}
void PlayersDrawWeapons(PlayersManager* /*manager*/, ViewRecord* /*view*/) {}
void PlayersDrawHuds(PlayersManager* /*manager*/, ViewRecord* /*view*/) {}
void ViewUpdateSkyLayers(ViewRecord* /*view*/) {}
void ViewDrawSkyLayers(ViewRecord* /*view*/) {}
void ViewDrawFlares(ViewRecord* /*view*/) {}
void SkyLayersReset(ViewRecord* /*view*/) {}
void DrawLensFlare(ViewRecord* /*view*/, float /*x*/, float /*y*/, float /*intensity*/) {}
void ViewDrawClock(ViewRecord* /*view*/) {}

void PlayersClear(PlayersManager* manager)
{
    StandInNote("PlayersClear", 0);
    manager->players = s_PlayerRecords;
    manager->count = 0;
}

void PlayersInitForMode(PlayersManager* manager, int32_t count, int32_t keep)
{
    StandInNote("PlayersInitForMode", count);
    if (g_NetSessionOpen != 0) {
        count = MAX_PLAYERS;
    }
    count = count < 0 ? 0 : (count > MAX_PLAYERS ? MAX_PLAYERS : count);
    manager->players = s_PlayerRecords;
    for (int32_t i = 0; i < count; ++i) {
        if (keep == 0 || i >= manager->count) {
            s_PlayerRecords[i] = PlayerRecord{};
            s_PlayerRecords[i].slot = i;
            if (i < LOCAL_PADS) {
                PlayerInputBind(&s_PlayerRecords[i].input, &g_Pads[i]);
            }
        }
        // A player in play takes a view while one is free (the local players of the mode).
        s_PlayerRecords[i].view = ViewAlloc(&g_Views);
    }
    manager->count = count;
    if (count > 0) {
        std::fprintf(stderr, "Players: %d record(s) for the mode, %zu bytes each, saved part %d bytes\n", count,
                     sizeof(PlayerRecord), PLAYER_SAVED_SIZE);
    }
}

PlayerRecord* PlayersFirst(PlayersManager* manager)
{
    return manager->count > 0 && manager->players != nullptr ? &manager->players[0] : nullptr;
}

int32_t PlayerEndOfGame(const PlayerRecord* player)
{
    return player != nullptr ? player->gameEnded : 0;
}

void PlayerSetEndOfGame(PlayerRecord* player, int32_t value)
{
    if (player != nullptr) player->gameEnded = value;
}

// ---- Level services -----------------------------------------------------------------------
const ObjectClassOps g_WeaponActorClass = {nullptr, nullptr};
int32_t g_WorldFrozen = 0;

void PlayersResetForLevel(PlayersManager* manager)
{
    StandInNote("PlayersResetForLevel", manager->count);
}

void PlayerCreateActors(PlayerRecord* player, const uint8_t* row, CollisionRegion* region, int32_t rowIndex)
{
    StandInNote("PlayerCreateActors", rowIndex);
    auto read = [row](int32_t at) {
        float v;
        std::memcpy(&v, row + at, 4);
        return v;
    };
    uint16_t attributes;
    uint16_t typeIndex;
    uint16_t typeId;
    int16_t yaw;
    std::memcpy(&typeIndex, row + 28, 2);
    std::memcpy(&typeId, row + 30, 2);
    std::memcpy(&attributes, row + 34, 2);
    std::memcpy(&yaw, row + 36, 2);
    ActorInitArgs args;
    args.typeIndex = typeIndex;
    args.typeId = typeId;
    args.attributes = TypeAttributesAt(&g_WorldState, attributes);
    args.region = region;
    args.yaw = static_cast<float>(yaw) * S16_ANGLE_TO_RADIANS;
    for (int32_t i = 0; i < 3; ++i) args.position[i] = read(4 + 4 * i);
    args.flags = ACTOR_PLAYER_BODY;
    ActorInit(&player->body, args);
    player->body.ai.Owner = player;
    args.flags = ACTOR_PLAYER_WEAPON;
    ActorInit(&player->weaponActor, args);
    player->weaponActor.ai.Owner = player;
    const TypeAttributes* a = player->body.header.attributes;
    if (a != nullptr && a->objectClass == CLASS_PLAYER) {
        std::fprintf(stderr, "Player %d: character %d, start health %u, speed %.2f, eye height %.2f\n", player->slot,
                     a->typeWord, AttrWord(a, 24), static_cast<double>(AttrFloat(a, 28)),
                     static_cast<double>(AttrFloat(a, 48)));
    }
}

const ObjectHeader* PlayerRiddenObject(const PlayerRecord* player)
{
    return player->mount != nullptr ? &player->mount->header : nullptr;
}
float PlayerHeightReductions(const PlayerRecord* player) { return player->crouch + player->heightReduction; }
int32_t PlayerNotCollidable(const PlayerRecord* /*player*/) { return 0; }
float PlayerViewEyeOffset(const PlayerRecord* /*player*/) { return 0.0f; }
