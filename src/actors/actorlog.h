// actorlog.h -- the actor log's lines (ULMAR2_ACTOR_LOG), written by the runtime itself.
#pragma once

#include <cstdint>

struct ActorRecord;
struct DamageRecord;

// Non-zero once the log is known to be off (no file named, or it could not be opened): the
// runtime then skips the log's calls.
extern int32_t g_ActorLogOff;

void ActorLogStateSwitch(const ActorRecord* actor, int32_t from, int32_t to);
void ActorLogDamage(const ActorRecord* victim, const DamageRecord* damage);
void ActorLogDrop(const ActorRecord* actor, int32_t item);
// An object taken out of play (no longer ticked, moved or drawn).
void ActorLogDeactivate(const ActorRecord* actor);
// A generator's product: the type id of the item or actor it made.
void ActorLogProduce(const ActorRecord* generator, int32_t product);
// An object's own event (a device's open or close) fired at its position.
void ActorLogFireEvent(const ActorRecord* actor, int32_t event);
// A sweeping rail turning back at one of its ends (end 1 the far end, 0 the mount).
void ActorLogRailTurn(const ActorRecord* actor, int32_t end);
