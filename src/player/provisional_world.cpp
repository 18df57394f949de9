// provisional_world.cpp -- what the world tick, the event table and the level transitions ask
// of the players and the views, standing in until the player subsystem lands.
#include <cmath>
#include <cstdio>

#include "base/standin.h"
#include "player/player.h"
#include "world/world.h"

namespace {

constexpr int32_t KEPT_PLAYERS = 4;

// A player's flags held by PlayerStandInKeepState until PlayerRestoreKeptState hands them back
// once and clears the slot.
struct KeptState {
    const PlayerRecord* player;
    uint32_t flags;
};
KeptState s_Kept[KEPT_PLAYERS];

} // namespace

int32_t PlayerHoldsItem(const PlayerRecord* player, int32_t item)
{
    return player != nullptr && PlayerItemCount(player, item) > 0 ? 1 : 0;
}

// Returns 1 and writes keptFlags only when a slot holds this player; a null player never matches,
// so keptFlags is left untouched and 0 comes back.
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
        // Takes the first slot that is either free or already this player's; with all four held by
        // other players, the flags are dropped.
        if (k.player == nullptr || k.player == player) {
            k = KeptState{player, flags};
            return;
        }
    }
}

// ---- Actor services ---------------------------------------------------------------------------
PlayerRecord* PlayerOfBody(const ObjectHeader* object)
{
    if (!object || object->objectClass != OBJECT_ACTOR) return nullptr;
    const ActorRecord* actor = reinterpret_cast<const ActorRecord*>(object);
    // Only an actor flagged ACTOR_PLAYER_BODY yields a player, its AI owner; any other object
    // gives null.
    return (actor->flags & ACTOR_PLAYER_BODY) ? static_cast<PlayerRecord*>(actor->ai.Owner) : nullptr;
}

int32_t PlayerFireHeld(const PlayerRecord* player)
{
    return player && player->fireHold ? 1 : 0;
}
