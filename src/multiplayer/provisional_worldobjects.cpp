// provisional_worldobjects.cpp -- the synchronised world-object table as the world objects use
// it, kept until the session layer sends and applies it.
#include <array>

#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "world/world.h"

int32_t g_NetWorldObjectSync = 1;
int32_t g_NetWorldObjectsChanged = 0;
int32_t g_NetRemotePlayerCount = 0;
int32_t g_NetChangedHere = 0;
float g_NetWorldStateHoldOff = 0.0f;

namespace {

// Entries are handed out in order and s_Count is the next free index; resetting only zeroes the
// count, so later registrations reuse the same slots that earlier returned pointers still point
// at.
std::array<WorldObjectEntry, WORLD_OBJECT_SLOTS> s_Entries{};
int32_t s_Count = 0;

} // namespace

void WorldObjectsReset()
{
    StandInNote("WorldObjectsReset", 0);
    s_Count = 0;
    g_NetWorldObjectsChanged = 0;
}

WorldObjectEntry* WorldObjectRegister(ObjectHeader* object, ActorAI* ai, int32_t kind)
{
    // Registering answers nullptr when no session is open or all WORLD_OBJECT_SLOTS are in use.
    if (!g_NetSessionOpen || s_Count >= WORLD_OBJECT_SLOTS) return nullptr;
    StandInNote("WorldObjectRegister", kind);
    WorldObjectEntry* e = &s_Entries[static_cast<size_t>(s_Count++)];
    *e = WorldObjectEntry{object, ai, nullptr, kind, -1, 0};
    return e;
}

void WorldObjectSetState(WorldObjectEntry* entry, int32_t value)
{
    // A change is dropped for a null entry, when sync is off, or outside the running stage; only
    // an accepted change raises g_NetWorldObjectsChanged, which WorldObjectsReset clears.
    if (!entry || !g_NetWorldObjectSync || g_WorldState.stage != STAGE_RUNNING) return;
    StandInNote("WorldObjectSetState", value);
    entry->state = value;
    g_NetWorldObjectsChanged = 1;
}

void WorldObjectSetLinked(WorldObjectEntry* entry, ObjectHeader* linked)
{
    if (entry) entry->linked = linked;
}

// A null entry reads as having nothing linked.
ObjectHeader* WorldObjectGetLinked(const WorldObjectEntry* entry)
{
    return entry ? entry->linked : nullptr;
}

int32_t WorldObjectCount() { return s_Count; }

void CtfReplaceFlagObject(ObjectHeader* /*flagObject*/, int32_t team) { StandInNote("CtfReplaceFlagObject", team); }
