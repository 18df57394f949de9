// netpickups.cpp -- what the players' pickups and hazards ask of the network game: the kill cause
// of a hazard, deferring a contested pickup, the world objects and dropped items a local player
// takes, and the Capture-the-Flag flags it touches.
#include <cstdint>

#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "player/damage.h"
#include "player/pickups.h"
#include "player/player.h"
#include "world/objects.h"
#include "world/worldstate.h"

namespace {

constexpr float FLAG_AT_BASE_SQ = 104.8576f;   // 10.24 units
constexpr int32_t BONUS_RESCUED = 4;
constexpr int32_t BONUS_PICKED_UP = 5;
constexpr int32_t RETURN_RESCUED = 1;

SimpleInstance* Simple(ObjectHeader* object)
{
    return object != nullptr && object->objectClass == OBJECT_SIMPLE ? reinterpret_cast<SimpleInstance*>(object)
                                                                     : nullptr;
}

} // namespace

int32_t NetWeaponsRemain() { return (g_NetGameFlags & NET_FLAG_WEAPONS_REMAIN) != 0 ? 1 : 0; }

int32_t NetPickupDefer(PlayerRecord* player, ObjectHeader* item)
{
    return player != nullptr && item != nullptr && DeferPickupIfContested(player, item) ? 1 : 0;
}

void NetPickupDropNewest() { DeferredPickupDropLast(); }

int32_t NetWorldObjectAvailable(const ObjectHeader* item)
{
    if (item == nullptr) return 0;
    if (item->objectClass != OBJECT_SIMPLE) return 1;
    return (reinterpret_cast<const SimpleInstance*>(item)->flags & ITEM_TAKEN) == 0 ? 1 : 0;
}

void NetWorldObjectTaken(ObjectHeader* item)
{
    // A flag stays where it is: its carrier holds it.
    if (item == nullptr || CtfFlagTeam(item) >= 0) return;
    // An item some player dropped: its owner learns it was taken and forgets it; the copy goes.
    QueuePickupTaken(item);
    bool dropped = false;
    NetForEachPlayer([&](NetPlayer* p) { dropped = dropped || p->droppedObject == item; });
    // A world object's item: its entry announces it taken; the item stays, marked taken.
    WorldObjectMarkTaken(item);
    if (!dropped) return;
    ClearCarriedObject(item);
    SimpleInstance* s = Simple(item);
    if (s != nullptr && (s->poolFlags & SIMPLE_IN_USE) != 0) {
        s->flags = static_cast<uint16_t>(s->flags & ~SIMPLE_PROTECTED);
        SimpleInstancePoolPut(&g_WorldState.simples, s);
    }
}

int32_t CtfFlagAtBase(const PlayerRecord* player, const ObjectHeader* flag)
{
    if (player == nullptr || flag == nullptr || CtfFlagTeam(flag) < 0) return 0;
    return CtfDistanceToBaseSq(flag, flag->position, 1) < FLAG_AT_BASE_SQ ? 1 : 0;
}

void CtfReturnOwnFlag(PlayerRecord* player, ObjectHeader* flag)
{
    NetPlayer* p = player != nullptr ? player->netPlayer : nullptr;
    if (p == nullptr || CtfFlagTeam(flag) < 0) return;
    CtfReturnFlag(flag, p, 1, RETURN_RESCUED);
    CtfAwardBonus(p, BONUS_RESCUED);
}

void CtfTakeFlag(PlayerRecord* player, ObjectHeader* flag, int32_t /*flagType*/)
{
    NetPlayer* p = player != nullptr ? player->netPlayer : nullptr;
    if (p == nullptr || CtfFlagTeam(flag) < 0) return;
    // The next event message goes out with the carrier bit.
    p->flags |= NETP_KEEP_ALIVE;
    if (SimpleInstance* s = Simple(flag)) s->flags = static_cast<uint16_t>(s->flags | CTF_FLAG_CARRIED | CTF_FLAG_STANDING);
    CtfAwardBonus(p, BONUS_PICKED_UP);
}

void NetSetKillCause(ObjectHeader* attacker, int32_t kind, int32_t secondKind)
{
    // The kill message of the next death names this cause (a hazard has no attacker).
    NetPlayer* by = nullptr;
    if (attacker != nullptr && g_Net != nullptr) {
        NetForEachPlayer([&](NetPlayer* p) {
            if (by == nullptr && p->player != nullptr &&
                (attacker == &p->player->body.header || attacker == &p->player->weaponActor.header)) {
                by = p;
            }
        });
    }
    g_PendingNetHit = PendingNetHit{kind, secondKind, by, 1};
}

void CtfFlagAvailable(ObjectHeader* flag)
{
    if (SimpleInstance* s = Simple(flag)) s->flags = static_cast<uint16_t>(s->flags & ~CTF_FLAG_CARRIED);
}
