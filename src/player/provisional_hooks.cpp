// provisional_hooks.cpp -- the sound, level and network calls of the players' pickups, weapons and
// loop sounds, standing in until the sound engine, the level events and transitions and the
// network session land.
#include "player/provisional_hooks.h"

#include <cstdint>

#include "base/standin.h"

namespace {

// The stand-in's loop records: the effect each plays, -1 free.
constexpr int32_t LOOP_RECORDS = 15;
struct LoopStandIn {
    int32_t effect = -1;
};
LoopStandIn s_Loops[LOOP_RECORDS];
int32_t s_LevelChangePending = 0;

LoopStandIn* AsLoop(SoundLoopRecord* loop)
{
    return reinterpret_cast<LoopStandIn*>(loop);
}

} // namespace

void PlayerSoundAt(int32_t effect, const float* /*position*/)
{
    StandInNote("SoundPlayAt", effect);
}

SoundLoopRecord* PlayerLoopStart(int32_t effect, const float* /*position*/)
{
    StandInNote("SoundLoopStart", effect);
    for (LoopStandIn& loop : s_Loops) {
        if (loop.effect < 0) {
            loop.effect = effect;
            return reinterpret_cast<SoundLoopRecord*>(&loop);
        }
    }
    return nullptr;
}

void PlayerLoopStop(SoundLoopRecord* loop)
{
    if (loop == nullptr) return;
    LoopStandIn* record = AsLoop(loop);
    StandInNote("SoundLoopStop", record->effect);
    record->effect = -1;
}

int32_t PlayerLoopEffect(const SoundLoopRecord* loop)
{
    return loop != nullptr ? reinterpret_cast<const LoopStandIn*>(loop)->effect : -1;
}

void PlayerFireRegionEvents(CollisionRegion* /*region*/, int32_t bits, ObjectHeader* /*source*/)
{
    StandInNote("FireRegionEvents", bits);
}

int32_t LevelChangePending() { return s_LevelChangePending; }
void LevelChangePendingStandInSet(int32_t pending) { s_LevelChangePending = pending; }

int32_t PlayerIsRemote(const PlayerRecord* /*player*/) { return 0; }

int32_t NetPickupDefer(PlayerRecord* /*player*/, ObjectHeader* /*item*/)
{
    StandInNote("NetPickupDefer", 0);
    return 0;
}

void NetPickupDropNewest() { StandInNote("NetPickupDropNewest", 0); }

int32_t NetWorldObjectAvailable(const ObjectHeader* /*item*/)
{
    StandInNote("NetWorldObjectAvailable", 0);
    return 1;
}

void NetWorldObjectTaken(ObjectHeader* /*item*/) { StandInNote("NetWorldObjectTaken", 0); }

int32_t NetWeaponsRemain() { return 0; }

int32_t CtfFlagAtBase(const PlayerRecord* /*player*/, const ObjectHeader* /*flag*/) { return 0; }

void CtfReturnOwnFlag(PlayerRecord* /*player*/, ObjectHeader* /*flag*/) { StandInNote("CtfReturnOwnFlag", 0); }

void CtfTakeFlag(PlayerRecord* /*player*/, ObjectHeader* /*flag*/, int32_t flagType)
{
    StandInNote("CtfTakeFlag", flagType);
}

void CtfFlagAvailable(ObjectHeader* /*flag*/) { StandInNote("CtfFlagAvailable", 0); }
