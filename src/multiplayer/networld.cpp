// networld.cpp -- the world-object table every machine of a network game shares: registration,
// change words and their application, the world-state chunks a joining player is sent, the
// deferred (contested) pickups, the pickups-taken queue and the object a player stands on.
#include "multiplayer/networld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "actors/objectclasses.h"
#include "audio/audio.h"
#include "base/bytes.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/netshots.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "net/net.h"
#include "player/pickups.h"
#include "player/player.h"
#include "world/world.h"
#include "world/worldstate.h"

// When zero, WorldObjectSetState drops every change, so nothing is queued for the peers.
int32_t g_NetWorldObjectSync = 1;
// Set whenever an entry holds a pending state. WorldObjectNextChange clears it once none are left.
int32_t g_NetWorldObjectsChanged = 0;
int32_t g_NetRemotePlayerCount = 0;
int32_t g_NetChangedHere = 0;
float g_NetWorldStateHoldOff = 0.0f;

namespace {

// State value of an entry whose linked item is gone. The destructible branch of
// WorldObjectApplyChange checks for it.
constexpr int32_t TAKEN = 3;
constexpr int32_t PICKUP_COPY_SIZE = 432;

// Entries are appended in registration order, and their index is what change words and world-state
// chunks carry. open is 0 while a received change is applied, so state changes that applying it
// causes are not queued back to the peers.
struct Table {
    std::array<WorldObjectEntry, WORLD_OBJECT_SLOTS> entries;
    int32_t count;
    int32_t open;
};
Table s_Table{{}, 0, 1};

// A pickup held back while a remote player could also be taking it. link is either a world-object
// entry index or the negated id of the player who dropped the item.
struct DeferredPickup {
    ObjectHeader* item;
    PlayerRecord* player;
    int32_t typeId;
    float position[3];
    float radius;
    float timer;
    // Network-time stamp when the pickup was deferred, compared with a peer's updateTime in
    // PickupTakenApply.
    uint16_t stamp;
    int32_t link;             // world-object entry index, or minus the dropping player's id
    // Byte copy of the item made when it is deferred. GiveDeferred hands this copy, not the live
    // object, to PickupDispatch for anything but a flag.
    alignas(16) uint8_t copy[PICKUP_COPY_SIZE];
};
std::array<DeferredPickup, DEFERRED_PICKUPS_MAX> s_Deferred{};
int32_t s_DeferredCount = 0;

std::array<NetPickupTaken, PICKUPS_TAKEN_MAX> s_Taken{};
int32_t s_TakenCount = 0;

bool LevelLoaded() { return g_WorldState.stage == STAGE_RUNNING; }

ActorRecord* Actor(const WorldObjectEntry& e) { return AsActor(e.object); }

// The writers step the cursor past what they wrote.
void Put16(uint8_t*& out, uint16_t v)
{
    PutU16(out, v);
    out += 2;
}

void Put32(uint8_t*& out, uint32_t v)
{
    PutU32(out, v);
    out += 4;
}

// Clamps to the 24-bit value field of a change word: -5 gives 0, and 20,000,000 gives 16,777,215.
uint32_t Value24(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xFFFFFF)); }

// Frees an item a timed entry shows (a pooled simple instance).
void FreeItem(ObjectHeader* item)
{
    // Only pooled simple instances are freed. The protected bit is cleared before the instance
    // goes back to the pool.
    if (item == nullptr || item->objectClass != OBJECT_SIMPLE) return;
    auto* s = reinterpret_cast<SimpleInstance*>(item);
    s->flags = static_cast<uint16_t>(s->flags & ~SIMPLE_PROTECTED);
    SimpleInstancePoolPut(&g_WorldState.simples, s);
}

// Marks the entry's item as taken; a flag object keeps its carried bit.
void RestoreTaken(ObjectHeader* item)
{
    // Only simple instances are touched, and the bit is ORed in, so a set bit stays set.
    if (item == nullptr || item->objectClass != OBJECT_SIMPLE) return;
    auto* s = reinterpret_cast<SimpleInstance*>(item);
    s->flags = static_cast<uint16_t>(s->flags | CTF_FLAG_CARRIED);
}

// Generator wait minus the time spent in its state, converted at 15 ticks per second. For example,
// 30 ticks left gives 2000 ms. Non-generators and expired waits give 0.
float TimedLeftMs(const WorldObjectEntry& e)
{
    const ActorRecord* a = Actor(e);
    if (a == nullptr || a->ai.classArea.tag != ClassAreaTag::Generator) return 0.0f;
    const float left = a->ai.classArea.generator.WaitTimer - a->ai.TimeInState;
    return left > 0.0f ? static_cast<float>(static_cast<double>(left) * 1000.0 / 15.0) : 0.0f;
}

// Whether a remote player is alive, not watching, within reach of the point and contests the item.
bool Contested(const DeferredPickup& d, float reach, const PlayerRecord* local)
{
    const int32_t localTeam = local != nullptr ? local->team : NET_TEAM_NONE;
    const int32_t flagTeam = CtfFlagTeam(d.item);
    const bool atBase = flagTeam >= 0 && CtfFlagAtBase(d.item);
    // Stops at the first null from NetRemotePlayerAt. A single remote player inside reach (squared
    // distance ≤ reach²) is enough to contest.
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) break;
        if (p->player == nullptr || (p->flags & (NETP_DEAD | NETP_OBSERVING)) != 0) continue;
        if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && flagTeam >= 0) {
            const int32_t team = p->info.team & 0x7F;
            if (atBase && flagTeam != localTeam && team != localTeam) continue;   // only team mates
            if (!atBase && flagTeam == localTeam && team == localTeam) continue;  // only the other team
        }
        const float* at = p->player->body.header.position;
        float d2 = 0.0f;
        for (int32_t k = 0; k < 3; ++k) d2 += (at[k] - d.position[k]) * (at[k] - d.position[k]);
        if (d2 <= reach * reach) return true;
    }
    return false;
}

// Remote players are searched before the local one. The first whose dropped object is this item is
// returned.
NetPlayer* DroppedOwner(const ObjectHeader* item)
{
    if (item == nullptr) return nullptr;
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) break;
        if (p->droppedObject == item) return p;
    }
    NetPlayer* local = NetLocalPlayer();
    return local != nullptr && local->droppedObject == item ? local : nullptr;
}

void ReleaseContest(const DeferredPickup& d)
{
    // Only dropped-item links (negative) hold a contested weapon, which is released by setting it
    // back to 255.
    if (d.link < 0) {
        if (NetPlayer* owner = NetPlayerById(static_cast<uint32_t>(-d.link))) owner->contestedWeapon = 255;
    }
}

void RemoveDeferred(int32_t i)
{
    // Shifts the later entries down so the order is kept.
    for (int32_t k = i; k + 1 < s_DeferredCount; ++k) s_Deferred[static_cast<size_t>(k)] = s_Deferred[static_cast<size_t>(k + 1)];
    s_DeferredCount -= 1;
}

void GiveDeferred(DeferredPickup& d)
{
    // A CTF flag is given as the live object; any other item as the copy taken when it was
    // deferred.
    ObjectHeader* given = CtfFlagTeam(d.item) >= 0 ? d.item : reinterpret_cast<ObjectHeader*>(d.copy);
    if (d.player != nullptr) PickupDispatch(d.player, given, d.typeId);
}

} // namespace

// ---- The table ----------------------------------------------------------------------------------

void WorldObjectsReset()
{
    s_Table.count = 0;
    s_Table.open = 1;
    g_NetWorldObjectsChanged = 0;
    // Deferred pickups are discarded here without releasing their owners' contested weapons.
    s_DeferredCount = 0;
}

WorldObjectEntry* WorldObjectRegister(ObjectHeader* object, ActorAI* ai, int32_t kind)
{
    // Registers nothing outside an open session or once every slot is taken. The new entry has no
    // linked object and no pending change (state -1).
    if (!g_NetSessionOpen || s_Table.count >= WORLD_OBJECT_SLOTS) return nullptr;
    WorldObjectEntry* e = &s_Table.entries[static_cast<size_t>(s_Table.count++)];
    *e = WorldObjectEntry{object, ai, nullptr, kind, -1, 0};
    return e;
}

void WorldObjectsResetTimed()
{
    for (int32_t i = 0; i < s_Table.count; ++i) {
        WorldObjectEntry& e = s_Table.entries[static_cast<size_t>(i)];
        ActorRecord* a = Actor(e);
        if (e.kind != CLASS_GENERATOR || a == nullptr || a->ai.classArea.tag != ClassAreaTag::Generator) continue;
        // Each generator's wait restarts as one tick, so its item comes due almost at once.
        a->ai.classArea.generator.WaitTimer = 1.0f;
        a->ai.TimeInState = 0.0f;
    }
}

void WorldObjectSetState(WorldObjectEntry* entry, int32_t value)
{
    // Changes are dropped outside a running level and while a received change is being applied. A
    // second change before sending overwrites the first.
    if (entry == nullptr || !g_NetWorldObjectSync || !LevelLoaded() || s_Table.open == 0) return;
    entry->state = value;
    g_NetWorldObjectsChanged = 1;
}

void WorldObjectSetLinked(WorldObjectEntry* entry, ObjectHeader* linked)
{
    if (entry) entry->linked = linked;
}

ObjectHeader* WorldObjectGetLinked(const WorldObjectEntry* entry) { return entry ? entry->linked : nullptr; }

void WorldObjectSetLinked(ObjectHeader* object, ObjectHeader* linked) { WorldObjectSetLinked(WorldObjectEntryOf(object), linked); }

int32_t WorldObjectCount() { return s_Table.count; }

WorldObjectEntry* WorldObjectAt(int32_t index)
{
    return index >= 0 && index < s_Table.count ? &s_Table.entries[static_cast<size_t>(index)] : nullptr;
}

int32_t WorldObjectIndex(const WorldObjectEntry* entry)
{
    const WorldObjectEntry* first = s_Table.entries.data();
    // Any pointer outside the used part of the table, including null, gives -1.
    if (entry == nullptr || entry < first || entry >= first + s_Table.count) return -1;
    return static_cast<int32_t>(entry - first);
}

WorldObjectEntry* WorldObjectEntryOf(const ObjectHeader* object)
{
    if (object == nullptr) return nullptr;
    for (int32_t i = 0; i < s_Table.count; ++i) {
        if (s_Table.entries[static_cast<size_t>(i)].object == object) return &s_Table.entries[static_cast<size_t>(i)];
    }
    return nullptr;
}

int32_t WorldObjectGetFlag(const WorldObjectEntry* entry) { return entry ? entry->flag : 0; }
void WorldObjectSetFlag(WorldObjectEntry* entry, int32_t value)
{
    if (entry) entry->flag = value;
}
int32_t WorldObjectGetFlag(const ObjectHeader* object) { return WorldObjectGetFlag(WorldObjectEntryOf(object)); }
void WorldObjectSetFlag(ObjectHeader* object, int32_t value) { WorldObjectSetFlag(WorldObjectEntryOf(object), value); }

void WorldObjectMarkTaken(ObjectHeader* object)
{
    for (int32_t i = 0; object != nullptr && i < s_Table.count; ++i) {
        WorldObjectEntry& e = s_Table.entries[static_cast<size_t>(i)];
        if (e.linked == object) {
            WorldObjectSetState(&e, TAKEN);
            // Traced only when the state really became TAKEN, since WorldObjectSetState can drop
            // the change.
            if (e.state == TAKEN) NetTraceEvent("took %d", i);
            return;
        }
    }
}

void WorldObjectMarkAvailable(ObjectHeader* object)
{
    for (int32_t i = 0; object != nullptr && i < s_Table.count; ++i) {
        if (s_Table.entries[static_cast<size_t>(i)].linked == object) {
            WorldObjectSetState(&s_Table.entries[static_cast<size_t>(i)], 0);
            return;
        }
    }
}

bool WorldObjectPosition(int32_t index, float out[3])
{
    const WorldObjectEntry* e = WorldObjectAt(index);
    if (e == nullptr || e->object == nullptr) return false;
    for (int32_t k = 0; k < 3; ++k) out[k] = e->object->position[k];
    return true;
}

bool NetWorldObjectPosition(int32_t index, float out[3]) { return WorldObjectPosition(index, out); }

bool WorldObjectsOpen() { return s_Table.open != 0; }

int32_t WorldObjectChangeCount()
{
    int32_t n = 0;
    for (int32_t i = 0; i < s_Table.count; ++i) n += s_Table.entries[static_cast<size_t>(i)].state != -1 ? 1 : 0;
    return n;
}

uint32_t WorldObjectNextChange()
{
    for (int32_t i = 0; i < s_Table.count; ++i) {
        WorldObjectEntry& e = s_Table.entries[static_cast<size_t>(i)];
        if (e.state == -1) continue;
        // Packs the entry index into the top byte and the state into the low 24 bits. For example,
        // entry 5 with state 3 gives 0x05000003. The state is reset to -1 so the change is sent
        // once.
        const uint32_t word = Value24(e.state) | static_cast<uint32_t>(i) << 24;
        e.state = -1;
        if (WorldObjectChangeCount() == 0) g_NetWorldObjectsChanged = 0;
        return word;
    }
    g_NetWorldObjectsChanged = 0;
    return WORLD_CHANGE_NONE;
}

void WorldObjectApplyChange(uint32_t word, uint16_t /*updateTime*/, int32_t ageMs, NetPlayer* sender)
{
    // Unpacks the word written by WorldObjectNextChange. A value that is not zero is aged by the
    // sender's delay but kept at least 1, so it never reads as zero. For example, 2000 ms aged by
    // 150 gives 1850.
    const int32_t index = static_cast<int32_t>(word >> 24);
    const int32_t v = static_cast<int32_t>(word & 0xFFFFFF);
    WorldObjectEntry* e = WorldObjectAt(index);
    if (e == nullptr) return;
    ActorRecord* a = Actor(*e);
    const int32_t aged = v != 0 ? std::max(v - ageMs, 1) : 0;
    // The table is closed while actor states change, so the WorldObjectSetState calls they cause
    // are not echoed back. It is reopened at the end.
    s_Table.open = 0;
    switch (e->kind) {
    case CLASS_PLATFORM:
        if (a != nullptr) ActorSetState(a, &a->ai, v);
        // Starts the 90-tick window in which NoteStandingWorldObject accepts the sender as
        // standing on a platform.
        if (sender != nullptr) sender->contactTimer = 90.0f;
        break;
    case CLASS_GENERATOR:
        if (sender != nullptr && sender->player != nullptr) {
            const float* at = sender->player->body.header.position;
            SoundPlayAt(5000, at[0], at[1], at[2], nullptr, 0);
        }
        RestoreTaken(e->linked);
        // A running wait frees the shown item and restarts the generator timer: 1850 ms gives
        // 27.75 ticks.
        if (v != 0) {
            FreeItem(e->linked);
            e->linked = nullptr;
            if (a != nullptr && a->ai.classArea.tag == ClassAreaTag::Generator) {
                a->ai.classArea.generator.WaitTimer = static_cast<float>(aged) * 0.015f;
                a->ai.TimeInState = 0.0f;
            }
        }
        break;
    case CLASS_DEVICE:
        // With a zero flag, the device is reset and its rearm timer is set from the aged value.
        if (e->flag == 0) {
            if (a != nullptr) {
                ActorSetState(a, &a->ai, 0);
                if (a->ai.classArea.tag == ClassAreaTag::Device) {
                    a->ai.classArea.device.RearmTimer = static_cast<float>(aged) * 0.015f;
                    a->ai.TimeInState = 0.0f;
                }
            }
        } else if (v != 0 && LevelLoaded()) {
            // The device is held here: the peers hear it is armed again.
            e->state = 0;
            g_NetWorldObjectsChanged = 1;
        }
        break;
    case CLASS_DESTRUCTIBLE:
        // TAKEN removes the destructible's item; any other value becomes the actor's state.
        if (v == TAKEN) {
            RestoreTaken(e->linked);
            FreeItem(e->linked);
            e->linked = nullptr;
        } else if (a != nullptr) {
            ActorSetState(a, &a->ai, v);
        }
        break;
    case CLASS_SWITCH:
        if (a != nullptr) ActorSetState(a, &a->ai, v);
        break;
    default:
        break;
    }
    s_Table.open = 1;
}

// ---- World-state chunks -------------------------------------------------------------------------

int32_t WriteWorldStateChunk(NetPlayer* local, uint8_t* buffer)
{
    // Chunk layout: 0xFFFF, the target player id, the level index and the entry count. Then come
    // an optional time-limit record, the level-over record, arena or flag records, entries from
    // the saved cursor, and a MORE or DONE word. A cursor of -1 means no chunk is due.
    if (local == nullptr || buffer == nullptr || local->worldStateChunk < 0) return 0;
    const uint32_t now = NetTickMs();
    uint8_t* out = buffer;
    Put16(out, 0xFFFF);
    Put16(out, static_cast<uint16_t>(local->worldStateTarget));
    Put16(out, static_cast<uint16_t>(g_NetGame.levelIndex));
    Put16(out, static_cast<uint16_t>(s_Table.count));
    if ((g_NetGameFlags & NET_FLAG_TIME_LIMIT) != 0) {
        // Cast to int32_t first so an end tick already passed gives a negative value, which clamps
        // to 0.
        const int64_t left = static_cast<int64_t>(static_cast<int32_t>(NetLevelEndTick() - now));
        Put32(out, WORLD_RECORD_TIME_LIMIT << 24 | Value24(left));
    }
    {
        uint32_t value = 0;
        if (g_NetLevelOver != 0) {
            const int64_t left = static_cast<int64_t>(static_cast<int32_t>(NetLevelSwitchTick() - now));
            // Kept at least 1, because the reader treats a level-over value of 0 as a level still
            // running.
            value = std::max<uint32_t>(Value24(left), 1);
        }
        Put32(out, WORLD_RECORD_LEVEL_OVER << 24 | value);
    }
    if (g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA) {
        out += ArenaWriteRecord(out, WORLD_CHUNK_FILL - static_cast<int32_t>(out - buffer));
    }
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && CtfFlagObject(0) != nullptr && CtfFlagObject(1) != nullptr) {
        uint32_t first = 0;
        uint8_t body[2 * CTF_FLAG_SECTION];
        const int32_t n = CtfWriteRecord(&first, body, static_cast<int32_t>(sizeof body));
        Put32(out, WORLD_RECORD_FLAGS << 24 | first);
        std::memcpy(out, body, static_cast<size_t>(n));
        out += n;
    }
    int32_t index = local->worldStateChunk;
    // Once the level is over, no entries are sent and the chunk ends with DONE.
    if (g_NetLevelOver != 0) index = s_Table.count;
    // The fill check comes before each word, so the last entry and the end word can run a few
    // bytes past WORLD_CHUNK_FILL.
    for (; index < s_Table.count && out - buffer < WORLD_CHUNK_FILL; ++index) {
        const WorldObjectEntry& e = s_Table.entries[static_cast<size_t>(index)];
        const ActorRecord* a = Actor(e);
        // Entries at rest keep -1 and are not written. Platforms, destructibles and switches are
        // sent only with a state above 0, and generators only while their item is gone and a wait
        // remains.
        int64_t value = -1;
        if (e.kind == CLASS_PLATFORM || e.kind == CLASS_DESTRUCTIBLE || e.kind == CLASS_SWITCH) {
            if (a != nullptr && a->ai.State > 0) value = a->ai.State;
        } else if (e.kind == CLASS_GENERATOR) {
            const float ms = TimedLeftMs(e);
            if (e.linked == nullptr && ms > 0.0f) value = static_cast<int64_t>(ms);
        } else if (e.kind == CLASS_DEVICE && a != nullptr) {
            const int32_t ms = DeviceRearmTicks(const_cast<ActorRecord*>(a));
            if (ms >= 0) value = ms;
        }
        if (value >= 0) Put32(out, Value24(value) | static_cast<uint32_t>(index) << 24);
    }
    if (index >= s_Table.count) {
        Put32(out, WORLD_CHUNK_DONE);
        local->worldStateChunk = -1;
        local->worldStateTarget = -1;
    } else {
        Put32(out, WORLD_CHUNK_MORE);
        // Saves where the next chunk continues.
        local->worldStateChunk = static_cast<int16_t>(index);
    }
    return static_cast<int32_t>(out - buffer);
}

int32_t ReadWorldStateChunk(const uint8_t* payload, int32_t size, uint16_t /*updateTime*/, int32_t ageMs,
                            NetPlayer* sender)
{
    NetPlayer* local = NetLocalPlayer();
    // Returns 1 only when the chunk ends with MORE or DONE. A short payload, a missing 0xFFFF,
    // another target, or a sender other than the one asked all give 0.
    if (g_Net == nullptr || local == nullptr || payload == nullptr || size < 8 || ReadU16(payload) != 0xFFFF) return 0;
    NetSessionState& s = *g_Net;
    if (s.worldStateRequested == 0 || s.worldStateDone != 0) {
        // Nothing is awaited any longer: the request field goes and the others hear so.
        if (local->info.worldStateRequest != 0) {
            local->info.worldStateRequest = 0;
            local->flags |= NETP_INFO_CHANGED;
        }
        return 0;
    }
    if (ReadU16(payload + 2) != static_cast<uint16_t>(local->playerId)) return 0;
    if (sender == nullptr || static_cast<int32_t>(sender->playerId) != s.requestAsked) return 0;
    const int32_t level = static_cast<int16_t>(ReadU16(payload + 4));
    const int32_t count = ReadU16(payload + 6);
    // A chunk naming another level in the rotation restarts play on that level before its entries
    // are applied.
    if (level != g_NetGame.levelIndex) {
        if (level < 0 || level >= std::max(g_NetGame.levelCount, 1)) {
            MessageLogPrintf("World state names level %d outside the rotation: ignored.", level);
            return 0;
        }
        MessageLogPrintf("Current level is %d. Resetting.", level);
        g_NetGame.levelIndex = level;
        NetStartLevel(0);
    }
    const uint32_t now = NetTickMs();
    int32_t at = 8;
    while (at + 4 <= size) {
        const uint32_t word = ReadU32(payload + at);
        at += 4;
        if (word == WORLD_CHUNK_MORE) {
            // Resets the request timer so the next chunk is awaited afresh.
            s.requestTimer = 0.0f;
            return 1;
        }
        if (word == WORLD_CHUNK_DONE) {
            MessageLogPrint("Received complete world state.");
            s.worldStateDone = 1;
            return 1;
        }
        const uint32_t code = word >> 24;
        const uint32_t value = word & 0xFFFFFF;
        // Codes below the time-limit record are entry indexes. Each must lie within the sender's
        // entry count and the table's slots.
        if (code < WORLD_RECORD_TIME_LIMIT) {
            if (static_cast<int32_t>(code) >= count || static_cast<int32_t>(code) >= WORLD_OBJECT_SLOTS) {
                MessageLogPrint("World state entry outside its table: chunk stopped.");
                return 0;
            }
            WorldObjectApplyChange(word, 0, ageMs, nullptr);
        } else if (code == WORLD_RECORD_TIME_LIMIT) {
            // The remaining milliseconds, less the transit age, are added to the local clock.
            NetSetLevelEndTick(now + value - static_cast<uint32_t>(ageMs));
        } else if (code == WORLD_RECORD_LEVEL_OVER) {
            if (value != 0) NetMarkLevelOverAt(now + value - static_cast<uint32_t>(ageMs));
        } else if (code == WORLD_RECORD_ARENA) {
            const int32_t used = ArenaReadRecord(word, payload + at, size - at, ageMs);
            if (used <= 0) {
                MessageLogPrint("World state arena record does not fit: chunk stopped.");
                return 0;
            }
            at += used;
        } else if (code == WORLD_RECORD_FLAGS) {
            const int32_t used = CtfReadRecord(word, payload + at, size - at);
            if (used < 0) {
                MessageLogPrint("World state flag record does not fit: chunk stopped.");
                return 0;
            }
            at += used;
        } else {
            MessageLogPrint("World state record unknown: chunk stopped.");
            return 0;
        }
    }
    MessageLogPrint("World state chunk without its end: stopped.");
    return 0;
}

// ---- Standing on world objects ------------------------------------------------------------------

int32_t NoteStandingWorldObject(PlayerRecord* player, WorldObjectEntry* entry)
{
    // Unregistered entries give 0. Outside a session, or without a net player, standing is allowed
    // without being recorded.
    const int32_t index = WorldObjectIndex(entry);
    if (player == nullptr || index < 0) return 0;
    NetPlayer* np = player->netPlayer;
    if (!g_NetSessionOpen || np == nullptr) return 1;
    // A remote player counts as standing only while the contact timer started by a received
    // platform change runs.
    if ((np->flags & NETP_REMOTE) != 0) return np->contactTimer > 0.0f ? 1 : 0;
    np->standingObject = index;
    // The local player's offset from the object is kept with the entry index so its position can
    // be expressed relative to the object.
    for (int32_t k = 0; k < 3; ++k) np->standingOffset[k] = player->body.header.position[k] - entry->object->position[k];
    return 1;
}

// ---- Deferred pickups ---------------------------------------------------------------------------

bool DeferPickupIfContested(PlayerRecord* player, ObjectHeader* item)
{
    // Returns false when the pickup should be taken at once: no free slot, a weapon while weapons
    // remain, or the player's own flag at its base.
    if (player == nullptr || item == nullptr || s_DeferredCount >= DEFERRED_PICKUPS_MAX) return false;
    const int32_t typeId = ObjectTypeId(item);
    const int32_t flagTeam = CtfFlagTeam(item);
    uint32_t kind = 0;
    PickupKindBits(&kind, typeId);
    if ((g_NetGameFlags & NET_FLAG_WEAPONS_REMAIN) != 0 && IsWeaponPickupBit(kind) != 0) return false;
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && flagTeam >= 0 && flagTeam == player->team && CtfFlagAtBase(item)) return false;
    DeferredPickup d{};
    d.item = item;
    d.player = player;
    d.typeId = typeId;
    std::memcpy(d.position, item->position, sizeof d.position);
    d.radius = SIMPLE_HALF_BOX;
    NetPlayer* owner = DroppedOwner(item);
    const WorldObjectEntry* linked = nullptr;
    for (int32_t i = 0; i < s_Table.count && linked == nullptr; ++i) {
        if (s_Table.entries[static_cast<size_t>(i)].linked == item) linked = &s_Table.entries[static_cast<size_t>(i)];
    }
    // A dropped item links to its owner's negated id, and a registered item to its entry index
    // above 0. An item that is neither is not deferred.
    if (owner != nullptr) {
        d.link = -static_cast<int32_t>(owner->playerId);
    } else if (WorldObjectIndex(linked) > 0) {
        d.link = WorldObjectIndex(linked);
    } else {
        return false;
    }
    if (!Contested(d, d.radius + DEFER_CONTEST_REACH, player)) return false;
    // 15 ticks, times the speed multiplier, plus 15 more off a LAN. For example, a multiplier of 2
    // on the internet gives 45 ticks.
    float timer = 15.0f;
    if (g_NetGame.speedMultiplier > 0.0f) timer *= g_NetGame.speedMultiplier;
    if (g_NetIsLan == 0) timer += 15.0f;
    d.timer = timer;
    d.stamp = g_Net != nullptr && g_Net->engine != nullptr ? static_cast<uint16_t>(rt_GetNetTime(g_Net->engine))
                                                           : static_cast<uint16_t>(NetTickMs());
    const size_t n = item->objectClass == OBJECT_SIMPLE ? std::min<size_t>(sizeof(SimpleInstance), PICKUP_COPY_SIZE)
                                                        : sizeof(ObjectHeader);
    std::memcpy(d.copy, item, n);
    // Marks the dropped weapon as contested until ReleaseContest or PickupTakenApply clears it.
    if (owner != nullptr) owner->contestedWeapon = owner->droppedWeapon;
    s_Deferred[static_cast<size_t>(s_DeferredCount++)] = d;
    return true;
}

void DeferredPickupsTick(float ticks)
{
    // Walks backwards so RemoveDeferred's shift never skips an entry.
    for (int32_t i = s_DeferredCount - 1; i >= 0; --i) {
        DeferredPickup& d = s_Deferred[static_cast<size_t>(i)];
        d.timer -= ticks;
        // The contest reach shrinks with the remaining timer. Once no remote player is inside it,
        // the timer drops to 0 and the pickup is given on this pass.
        if (d.timer > 0.0f && !Contested(d, d.radius + d.timer * DEFER_SHRINK_PER_TICK, d.player)) d.timer = 0.0f;
        if (d.timer > 0.0f) continue;
        GiveDeferred(d);
        ReleaseContest(d);
        // After a deferred pickup, the player's own team flag loses its carried bit while the
        // player carries no flag.
        if (d.player != nullptr && d.player->carriedFlag == nullptr && d.player->ownTeamFlag != nullptr &&
            d.player->ownTeamFlag->objectClass == OBJECT_SIMPLE) {
            auto* own = reinterpret_cast<SimpleInstance*>(d.player->ownTeamFlag);
            own->flags = static_cast<uint16_t>(own->flags & ~CTF_FLAG_CARRIED);
        }
        RemoveDeferred(i);
    }
}

void DeferredPickupDropLast()
{
    if (s_DeferredCount <= 0) return;
    // Discards the newest deferred pickup without giving it, releasing only its contested weapon.
    ReleaseContest(s_Deferred[static_cast<size_t>(s_DeferredCount - 1)]);
    s_DeferredCount -= 1;
}

void DeferredPickupsFlush()
{
    while (s_DeferredCount > 0) DeferredPickupDropLast();
}

int32_t DeferredPickupCount() { return s_DeferredCount; }

// ---- Dropped items ------------------------------------------------------------------------------

void QueuePickupTaken(ObjectHeader* item)
{
    NetPlayer* owner = DroppedOwner(item);
    // Only dropped items are queued. Once the queue is full, further takes are not recorded.
    if (owner == nullptr || s_TakenCount >= PICKUPS_TAKEN_MAX) return;
    s_Taken[static_cast<size_t>(s_TakenCount++)] =
        NetPickupTaken{static_cast<uint16_t>(owner->playerId), static_cast<uint8_t>(owner->droppedWeapon)};
}

int32_t TakePickupsTaken(NetPickupTaken out[PICKUPS_TAKEN_MAX])
{
    // Copies the queue out and empties it in one step.
    const int32_t n = s_TakenCount;
    for (int32_t i = 0; i < n; ++i) out[i] = s_Taken[static_cast<size_t>(i)];
    s_TakenCount = 0;
    return n;
}

void PickupTakenApply(uint16_t ownerId, uint8_t weapon, uint16_t updateTime)
{
    NetPlayer* owner = NetPlayerById(ownerId);
    // Ignored unless the weapon matches the owner's dropped or contested weapon.
    if (owner == nullptr || (weapon != owner->droppedWeapon && weapon != owner->contestedWeapon)) return;
    ObjectHeader* item = owner->droppedObject;
    for (int32_t i = s_DeferredCount - 1; i >= 0; --i) {
        const DeferredPickup& d = s_Deferred[static_cast<size_t>(i)];
        // The later claim loses the item: ours was deferred after the other machine took it.
        if (d.item == item && static_cast<int16_t>(d.stamp - updateTime) > 0) {
            ReleaseContest(d);
            RemoveDeferred(i);
        }
    }
    owner->droppedObject = nullptr;
    owner->droppedWeapon = 255;
    owner->contestedWeapon = 255;
    FreeItem(item);
}

void ClearCarriedObject(ObjectHeader* item)
{
    // Only the owner's dropped object and weapon are cleared; a contested weapon stays.
    if (NetPlayer* owner = DroppedOwner(item)) {
        owner->droppedObject = nullptr;
        owner->droppedWeapon = 255;
    }
}

void NetClearDroppedItems()
{
    // Empties the taken queue and forgets every player's dropped item, remote and local, without
    // freeing any item.
    s_TakenCount = 0;
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) break;
        p->droppedObject = nullptr;
        p->droppedWeapon = 255;
        p->contestedWeapon = 255;
    }
    if (NetPlayer* local = NetLocalPlayer()) {
        local->droppedObject = nullptr;
        local->droppedWeapon = 255;
        local->contestedWeapon = 255;
    }
}
