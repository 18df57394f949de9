// provisional_world.cpp -- what the world tick, the event table and the level transitions ask
// of the players and the views, standing in until the player subsystem lands.
#include <cmath>
#include <cstdio>

#include "base/standin.h"
#include "player/player.h"
#include "world/world.h"

namespace {

constexpr int32_t KEPT_PLAYERS = 4;

struct KeptState {
    const PlayerRecord* player;
    uint32_t flags;
};
KeptState s_Kept[KEPT_PLAYERS];

} // namespace

void PlayersPrepareFrame(PlayersManager* manager, WorldState* world)
{
    StandInNote("PlayersPrepareFrame", 0);
    // Each player's view looks out from its body's eye (the level's player start, raised to eye
    // height, while there is no body); with no view in use the built-in view does, for the world's frame lists.
    bool placed = false;
    for (int32_t i = 0; i < manager->count; ++i) {
        PlayerRecord& p = manager->players[i];
        if (p.view == nullptr) continue;
        const TypeAttributes* a = p.body.header.attributes;
        if (a != nullptr) {
            const float* at = p.body.header.position;
            ViewSetCamera(p.view, 0, p.body.yaw, 0.0f, 0.0f, 0.0f, at[0], at[1] + AttrFloat(a, 48), at[2], 0.0f, 0.0f,
                          0.0f, 0.0f, 1.0f, p.body.header.region, 0.0f, VIEW_DEFAULT_FIELD_OF_VIEW);
        } else {
            const float* at = world->playerStart;
            ViewSetCamera(p.view, 0, 0.0f, 0.0f, 0.0f, 0.0f, at[0], at[1], at[2], 0.0f, 0.0f, 0.0f,
                          0.0f, 1.0f, world->playerStartRegion, 0.0f, VIEW_DEFAULT_FIELD_OF_VIEW);
        }
        placed = true;
    }
    if (!placed && g_Views.usedViews.count == 0) {
        const float* at = world->playerStart;
        ViewSetCamera(&g_Views.builtIn, 0, 0.0f, 0.0f, 0.0f, 0.0f, at[0], at[1], at[2], 0.0f, 0.0f,
                      0.0f, 0.0f, 1.0f, world->playerStartRegion, 0.0f, VIEW_DEFAULT_FIELD_OF_VIEW);
    }
}

void PlayersCollectVisible(PlayersManager* /*manager*/, WorldState* /*world*/)
{
    StandInNote("PlayersCollectVisible", 0);
}

void PlayersUpdateWeapons(PlayersManager* /*manager*/) { StandInNote("PlayersUpdateWeapons", 0); }
void PlayersUpdate(PlayersManager* manager)
{
    StandInNote("PlayersUpdate", 0);
    // The map marks what each player with a body has come near.
    for (int32_t i = 0; i < manager->count; ++i) {
        const ActorRecord& body = manager->players[i].body;
        if (body.header.region == nullptr) continue;
        AutomapTrackPlayer(&g_Automap, body.header.region, body.yaw, body.header.position[0], body.header.position[1],
                           body.header.position[2]);
    }
}
int32_t PlayersAllFinished(PlayersManager* /*manager*/) { return 0; }

void PlayerTryClimb(PlayerRecord* /*player*/, ObjectHeader* object, int32_t /*how*/)
{
    StandInNote("PlayerTryClimb", object ? ObjectTypeId(object) : -1);
}

int32_t PlayerCurrentWeapon(const PlayerRecord* /*player*/) { return -1; }
int32_t PlayerHoldsItem(const PlayerRecord* /*player*/, int32_t /*item*/) { return 0; }

int32_t PlayerRestoreKeptState(PlayerRecord* player, uint32_t* keptFlags)
{
    for (KeptState& k : s_Kept) {
        if (k.player != player || !player) continue;
        *keptFlags = k.flags;
        k = KeptState{};
        StandInNote("PlayerRestoreKeptState", 1);
        return 1;
    }
    return 0;
}

void PlayerStandInKeepState(PlayerRecord* player, uint32_t flags)
{
    for (KeptState& k : s_Kept) {
        if (k.player == nullptr || k.player == player) {
            k = KeptState{player, flags};
            return;
        }
    }
}

void WeaponActorFire(ActorRecord* /*weapon*/, const float* /*aim*/, int32_t projectile)
{
    StandInNote("WeaponActorFire", projectile);
}

// ---- Actor services ---------------------------------------------------------------------------
PlayerRecord* PlayerOfBody(const ObjectHeader* object)
{
    if (!object || object->objectClass != OBJECT_ACTOR) return nullptr;
    const ActorRecord* actor = reinterpret_cast<const ActorRecord*>(object);
    return (actor->flags & ACTOR_PLAYER_BODY) ? static_cast<PlayerRecord*>(actor->ai.Owner) : nullptr;
}

int32_t PlayerFireHeld(const PlayerRecord* player)
{
    return player && player->fireHold ? 1 : 0;
}

void PlayerResetMotion(PlayerRecord* player)
{
    StandInNote("PlayerResetMotion", player != nullptr ? player->slot : -1);
}

void PlayerPlaceCamera(PlayerRecord* player)
{
    StandInNote("PlayerPlaceCamera", player != nullptr ? player->slot : -1);
}
