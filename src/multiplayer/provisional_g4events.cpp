// provisional_g4events.cpp -- what the event messages and the kill rules ask of the world-object
// table, the pickups taken, the arena bouts and Capture the Flag, standing in until those land:
// each notes its call (base/standin.h) and keeps the least state its callers and tests read.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/session.h"

namespace {

std::array<uint32_t, 8> s_Queue{};
int32_t s_QueueCount = 0;
uint16_t s_QueueKey = 0;

} // namespace

int32_t WorldObjectTakeChanges(uint32_t* /*words*/, int32_t /*max*/)
{
    StandInNote("WorldObjectTakeChanges", 0);
    g_NetWorldObjectsChanged = 0;
    return 0;
}

void WorldObjectApplyChange(uint32_t word, uint16_t /*updateTime*/, int32_t /*ageMs*/)
{
    StandInNote("WorldObjectApplyChange", static_cast<int32_t>(word >> 24));
}

int32_t PickupsTakenCount() { return 0; }

int32_t PickupsTakenDrain(int16_t /*owners*/[8], uint8_t /*weapons*/[8]) { return 0; }

void PickupTakenApply(NetPlayer* /*sender*/, int16_t /*owner*/, uint8_t weapon, uint16_t /*updateTime*/)
{
    StandInNote("PickupTakenApply", weapon);
}

void ArenaFighterOut(NetPlayer* /*player*/) { StandInNote("ArenaFighterOut", 0); }
void ArenaSetAnnouncer(int32_t line) { StandInNote("ArenaSetAnnouncer", line); }
float ArenaBoutSeconds() { return 0.0f; }

int32_t ArenaQueueRead(uint32_t entries[8])
{
    std::copy(s_Queue.begin(), s_Queue.begin() + s_QueueCount, entries);
    return s_QueueCount;
}

void ArenaQueueReplace(const uint32_t* entries, int32_t count, uint16_t key)
{
    StandInNote("ArenaQueueReplace", count);
    s_QueueCount = std::clamp(count, 0, 8);
    std::copy(entries, entries + s_QueueCount, s_Queue.begin());
    s_QueueKey = key;
}

void ArenaQueueSetKey(uint16_t key) { s_QueueKey = key; }

void ArenaStateRead(uint16_t* msLeft, uint16_t* state, uint16_t* side)
{
    *msLeft = 0;
    *state = 0;
    *side = 0;
}

void ArenaApplyState(NetPlayer* /*sender*/, int32_t /*msLeft*/, int32_t state, int32_t /*side*/, int32_t /*ageMs*/)
{
    StandInNote("ArenaApplyState", state);
}

void ArenaCountdownToWaiting() { StandInNote("ArenaCountdownToWaiting", 0); }
void ArenaStateReset() { StandInNote("ArenaStateReset", 0); }

void CtfAwardBonus(NetPlayer* /*player*/, int32_t bonus) { StandInNote("CtfAwardBonus", bonus); }

void CtfFlagState(int32_t /*flag*/, int16_t* reason, int16_t* region, float position[3])
{
    *reason = 0;
    *region = -1;
    position[0] = position[1] = position[2] = 0.0f;
}

void CtfApplyFlagState(NetPlayer* /*sender*/, int32_t flag, int32_t reason, int32_t /*region*/, const float* /*position*/)
{
    StandInNote("CtfApplyFlagState", flag * 100 + reason);
}

void CtfNoteCarrier(NetPlayer* /*sender*/, int32_t carries) { StandInNote("CtfNoteCarrier", carries); }
int32_t CtfOwnFlagAtBase(const NetPlayer* /*player*/) { return 1; }
float CtfOwnFlagDistance2(const NetPlayer* /*player*/) { return -1.0f; }
int32_t CtfOwnFlagCarried(const NetPlayer* /*player*/) { return 0; }

int32_t WriteWorldStateChunk(NetPlayer* /*player*/, uint8_t* /*buffer*/) { return 0; }

void ReadWorldStateChunk(NetPlayer* /*sender*/, const uint8_t* /*payload*/, int32_t size, uint16_t /*updateTime*/,
                         int32_t /*ageMs*/)
{
    StandInNote("ReadWorldStateChunk", size);
}
