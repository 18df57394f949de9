// provisional_hooks.cpp -- the sound and level calls of the players' pickups, weapons and loop
// sounds, standing in until the sound engine and the level events and transitions land.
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

