// actors.cpp -- actors: creation from a type, from a level instance and from the pool, the
// serial counter, the model binding, ground alignment and the world matrix.
#include <cmath>
#include <cstring>

#include "actors/particles.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "player/player.h"
#include "player/weapons.h"
#include "world/collision.h"
#include "world/movement_internal.h"
#include "world/world.h"

namespace {

// Shared serial counter, seeded with SERIAL_FIRST and moved only by compare-and-swap in
// ActorNextSerial or by a plain store in ActorSerialReset.
std::atomic<uint32_t> s_Serial{SERIAL_FIRST};

int32_t ClassOf(const ActorRecord* actor)
{
    // An actor with no attribute record has class -1, which ClassOpsFor rejects like any class
    // outside the table.
    return actor->header.attributes ? actor->header.attributes->objectClass : -1;
}

const ObjectClassOps* ClassOpsFor(const ActorRecord* actor)
{
    const int32_t c = ClassOf(actor);
    if (c < 0 || c >= OBJECT_CLASS_COUNT) return nullptr;
    // Player records share the player class number but are told apart by address. The body gets no
    // class ops at all. The weapon actor is routed to the weapon class instead of the table entry.
    if (c == CLASS_PLAYER && g_Players.players) {
        for (int32_t i = 0; i < g_Players.count; ++i) {
            const PlayerRecord* p = &g_Players.players[i];
            if (actor == &p->body) return nullptr;
            if (actor == &p->weaponActor) return &g_WeaponActorClass;
        }
    }
    return g_ObjectClasses[c];
}

// Quaternions are stored as (x, y, z, w), so w = 1 with a zero vector part is no rotation.
void SetIdentityQuat(float q[4])
{
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

// The pre-lit light set: ambient 56, light 255, direction (0, 0, 127).
StaticLightSet PrelitLightSet()
{
    // Value-initialised, so the direction's first two components stay 0 and only its third is set
    // below.
    StaticLightSet s{};
    for (int32_t i = 0; i < 3; ++i) {
        s.ambient[i] = s.ambientCopy[i] = 56;
        s.directional[i] = s.directionalCopy[i] = 255;
    }
    s.direction[2] = 127;
    return s;
}

// The model's "anim object index" words, read synchronously; null when not available.
CacheBlock* ReadModelIndex(int32_t typeIndex, uint32_t* address, ByteView* words)
{
    *address = ObjectIndexAddress(&g_WorldState, typeIndex);
    // An address of 0 is accepted only for type index 0; for any other type it means the type has
    // no model index.
    if (*address == 0 && typeIndex != 0) return nullptr;
    uint32_t entryAddress = 0;
    uint32_t entrySize = 0;
    // The object index table yields the type's entry; an entry under 8 bytes is treated as absent.
    if (!FileTableEntryChecked(g_WorldState.objectsIndex.view, g_WorldState.objectsIndexAddress, typeIndex,
                               &entryAddress, &entrySize) ||
        entrySize < 8) {
        return nullptr;
    }
    const uint8_t* data = nullptr;
    CacheBlock* block = CacheReadTable(&data, entryAddress, "anim object index");
    if (!block) return nullptr;
    *words = ByteView{data, block->size};
    // ActorLoadModel reads entries 0, 1 and 2 of this table, so a table with fewer than three
    // entries is freed at once and reported as missing.
    if (TableCount(*words) < 3) {
        CacheFree(block);
        return nullptr;
    }
    return block;
}

// The model's "anim object info" block (synchronous), or null.
CacheBlock* ReadModelInfo(const ActorRecord* actor)
{
    // A recorded size below 8 (including the 0 that ActorLoadModel leaves when entry 0 is missing)
    // means there is no info block to request.
    if (actor->infoSize < 8) return nullptr;
    // Not locked: the block stays cached between the frames that pose the actor and goes when
    // the cache needs the room.
    return CacheRequest(actor->infoAddress, actor->infoSize, CACHE_NEVER_MOVED, nullptr, nullptr,
                        "anim object info", 1);
}

// Entry 0 of an info block when it holds a whole model info record (32 bytes).
const uint8_t* ModelInfoRecord(const CacheBlock* info)
{
    ByteView entry;
    // 32 bytes covers every field read from this record: the six bound floats in ActorUpdatePose
    // and the two 16-bit words at 28 and 30 in ActorSpawnFromModel.
    if (!info || !info->data || !TableEntryView(ByteView{info->data, info->size}, 0, &entry) || entry.size < 32)
        return nullptr;
    return entry.data;
}

PooledActorSlot* SlotOf(ActorPool* pool, const ActorRecord* actor)
{
    // The pointer is mapped back to a slot by address arithmetic. It must fall exactly on a slot's
    // start. Pointers before the array, between slot starts or at index ACTOR_POOL_SIZE or beyond
    // give null. Example: base + 3 × sizeof(PooledActorSlot) gives slot 3, and base + 3 × size + 4
    // gives null.
    const uintptr_t base = reinterpret_cast<uintptr_t>(&pool->slots[0]);
    const uintptr_t at = reinterpret_cast<uintptr_t>(actor);
    if (at < base || (at - base) % sizeof(PooledActorSlot) != 0) return nullptr;
    const uintptr_t i = (at - base) / sizeof(PooledActorSlot);
    return i < static_cast<uintptr_t>(ACTOR_POOL_SIZE) ? &pool->slots[i] : nullptr;
}

// Gives up a slot's owner counter, and forgets every other slot's counter that lives inside
// the record being released (the spawner is going away).
void DropOwner(PooledActorSlot* slot)
{
    // The counter is decremented once and then cleared, so a slot dropped by ActorPoolCull and
    // later released by ReleaseSlot does not decrement it twice.
    if (slot->ownerCounter) {
        *slot->ownerCounter -= 1;
        slot->ownerCounter = nullptr;
    }
}

void ForgetCountersInside(ActorPool* pool, const PooledActorSlot* slot)
{
    // Any slot whose owner counter points into this actor's record loses it. Otherwise, once this
    // slot is reused, a later DropOwner on those slots would decrement bytes of the new actor.
    const uintptr_t lo = reinterpret_cast<uintptr_t>(&slot->actor);
    const uintptr_t hi = lo + sizeof(ActorRecord);
    for (PooledActorSlot& s : pool->slots) {
        const uintptr_t c = reinterpret_cast<uintptr_t>(s.ownerCounter);
        if (c >= lo && c < hi) s.ownerCounter = nullptr;
    }
}

void ReleaseSlot(ActorPool* pool, PooledActorSlot* slot)
{
    // A throwable must not keep pointing at the slot once it is reused.
    HolderLetGo(&slot->actor);
    // Clearing the posed flag and health leaves a reused slot looking unposed and dead until
    // ActorInit sets it up again.
    slot->actor.flags &= ~ACTOR_POSED;
    slot->actor.ai.Health = 0;
    DropOwner(slot);
    ForgetCountersInside(pool, slot);
    ListRemove(&pool->activeList, slot);
    // ActorSpawn takes slots from the free list's head, so a slot released here is reused only
    // after every slot already free.
    ListPushTail(&pool->freeList, slot);
}

} // namespace

// ---- Attribute fields ---------------------------------------------------------------------------
float AttrFloat(const TypeAttributes* a, int32_t offset)
{
    // The field must lie wholly inside TypeAttributes; a null record or an offset outside it reads
    // as 0. Example: offset sizeof - 2 is refused here but accepted by AttrShort.
    if (!a || offset < 0 || offset + 4 > static_cast<int32_t>(sizeof(TypeAttributes))) return 0.0f;
    return ReadF32(reinterpret_cast<const uint8_t*>(a) + offset);
}

uint32_t AttrWord(const TypeAttributes* a, int32_t offset)
{
    if (!a || offset < 0 || offset + 4 > static_cast<int32_t>(sizeof(TypeAttributes))) return 0;
    uint32_t v;
    // Copied bytewise because an attribute offset need not be aligned for a 32-bit load.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(a) + offset, 4);
    return v;
}

int16_t AttrShort(const TypeAttributes* a, int32_t offset)
{
    if (!a || offset < 0 || offset + 2 > static_cast<int32_t>(sizeof(TypeAttributes))) return 0;
    return ReadI16(reinterpret_cast<const uint8_t*>(a) + offset);
}

void AttrSetFloat(TypeAttributes* a, int32_t offset, float value)
{
    // Out-of-range writes are dropped silently, the same bounds rule as the readers.
    if (!a || offset < 0 || offset + 4 > static_cast<int32_t>(sizeof(TypeAttributes))) return;
    std::memcpy(reinterpret_cast<uint8_t*>(a) + offset, &value, 4);
}

void AttrSetWord(TypeAttributes* a, int32_t offset, uint32_t value)
{
    if (!a || offset < 0 || offset + 4 > static_cast<int32_t>(sizeof(TypeAttributes))) return;
    std::memcpy(reinterpret_cast<uint8_t*>(a) + offset, &value, 4);
}

// ---- Class table and serials --------------------------------------------------------------
const ObjectClassOps* g_ObjectClasses[OBJECT_CLASS_COUNT] = {
    nullptr,           &g_CreatureClass, &g_PlatformClass, &g_GeneratorClass,    &g_TurretClass,
    &g_ThrowableClass, &g_DeviceClass,   &g_DestructibleClass, nullptr,          &g_PropClass,
    &g_SwitchClass,    nullptr,          nullptr,
};

uint32_t ActorNextSerial()
{
    // On a failed exchange, compare_exchange_weak reloads current with the stored value, so the
    // loop retries from the latest serial. Each caller gets a distinct value even under
    // contention.
    uint32_t current = s_Serial.load();
    for (;;) {
        uint32_t next = current + 1;
        // Reaching SERIAL_WRAP restarts at SERIAL_FIRST. After ActorSerialReset(SERIAL_FIRST), the
        // first serial handed out is SERIAL_FIRST + 1.
        if (next >= SERIAL_WRAP) next = SERIAL_FIRST;
        if (s_Serial.compare_exchange_weak(current, next)) return next;
    }
}

void ActorSerialReset(uint32_t value)
{
    s_Serial.store(value);
}

void AnimPlayerInit(AnimPlayer* player)
{
    player->time = 0.0f;
    // currentIndex -1 never equals a requested index of 0 or more, so AnimPlayerUpdate always
    // loads the requested animation on the player's first update.
    player->currentIndex = -1;
    player->requestedIndex = 0;
    player->keyCount = 0;
    player->ended = 0;
    player->running = 1;
    player->loopKey = 0;
    player->block = nullptr;
}

// ---- Creation -----------------------------------------------------------------------------
void ActorInit(ActorRecord* actor, const ActorInitArgs& args)
{
    // Cleared before the early return, so an actor whose type id is unknown stays marked as having
    // no model and keeps every other field.
    actor->flags &= ~ACTOR_MODEL_LOADED;
    int32_t typeIndex = args.typeIndex;
    if (typeIndex == -1) {
        // A type index of -1 means "look it up by type id"; an id with no type aborts the whole
        // init.
        typeIndex = TypeIndexById(&g_WorldState, args.typeId);
        if (typeIndex < 0) return;
    }
    for (int32_t i = 0; i < 3; ++i) {
        actor->current[i] = 0.0f;
        actor->header.position[i] = args.position[i];
        actor->scale[i] = args.scale[i];
        actor->velocity[i] = args.velocity[i];
    }
    actor->standingOn = nullptr;
    CylinderPassActorSetUp();
    actor->header.objectClass = OBJECT_ACTOR;
    actor->header.typeIndex = static_cast<uint16_t>(typeIndex);
    actor->header.attributes = args.attributes;
    actor->header.region = args.region;
    actor->yaw = args.yaw;
    actor->typeId = static_cast<int16_t>(args.typeId);
    // The flags are replaced wholesale here. Every bit set after this comes from the lines below
    // or from ActorLoadModel.
    actor->flags = args.flags;

    // Runs after region, object class and flags are set, because ComputeGroundQuat reads all
    // three. It gives identity when the actor has no region.
    ComputeGroundQuat(actor->groundQuat, actor);
    actor->drawOffsetY = 0.0f;
    actor->animationCount = 0;
    actor->easeIn = actor->easeOut = 0;
    actor->networkHandle = 0;
    actor->effectsMask = ACTOR_EFFECTS_AT_INIT;

    AnimPlayerInit(&actor->player);
    AnimPlayerInit(&actor->blendPlayer);
    actor->player.requestedIndex = 0;
    actor->player.ended = 0;
    actor->player.running = 1;

    actor->flags &= ~ACTOR_BLENDING;
    actor->flags |= ACTOR_IN_PLAY | ACTOR_ACTIVE;
    MatIdentity(actor->matrix);
    actor->pose = actor->previousPose = actor->shadowMatrix = nullptr;
    actor->trails = 0;

    // Snapping applies when the actor stands below its floor or less than FLOOR_SNAP_HEIGHT above
    // it. Example: floor 10 and y 9.5 gives a difference of -0.5, which is under the threshold, so
    // y becomes 10. Fixed actors keep their placed height.
    if (!(actor->flags & ACTOR_FIXED) && actor->header.region) {
        const float floor = ObjectFloorHeight(&actor->header, nullptr);
        if (actor->header.position[1] - floor < FLOOR_SNAP_HEIGHT) actor->header.position[1] = floor;
    }

    actor->flags |= ACTOR_COLLIDES | ACTOR_ROOT_MOTION;
    // ActorAnimate moves and turns the actor from the animation only while ACTOR_ROOT_MOTION is
    // set, so static-class and fixed actors keep their placed position.
    if (ClassOf(actor) == CLASS_STATIC || (actor->flags & ACTOR_FIXED)) actor->flags &= ~ACTOR_ROOT_MOTION;

    // The ops may be null, for a player body or a class outside the table.
    ActorAIInit(actor, &actor->ai, ClassOpsFor(actor));

    // A negative start tells ActorLoadModel to use an animation index directly. Example:
    // CurrentRow set and AnimIndex 5 give start -5 and then index 5. Without a row, start 0 picks
    // index 0.
    const int32_t start = actor->ai.CurrentRow ? -static_cast<uint8_t>(actor->ai.AnimIndex) : 0;
    actor->ai.Owner = nullptr;
    if (args.levelPath != -1) PathFollowStart(&actor->ai.Path, args.levelPath, actor->header.position);
    ActorLoadModel(actor, start);
    // The counter's value is shifted up 10 bits, so the low 10 bits of every actor serial start
    // out zero.
    actor->serial = ActorNextSerial() << 10;
    if (actor->flags & ACTOR_PRELIT) {
        actor->ai.Draw = ActorDrawPartLit;
        // Both light sets receive the same fixed pre-lit values, and drawing is switched to the
        // part-lit routine.
        actor->lightSets[0] = actor->lightSets[1] = PrelitLightSet();
    }
}

void ActorStart(ActorRecord* actor)
{
    const ObjectClassOps* ops = ClassOpsFor(actor);
    // The start hook is optional, and an actor without class ops skips it.
    if (ops && ops->start) ops->start(actor, &actor->ai);
    // ACTOR_START_AT_END also makes the next AnimAdvance jump straight to the animation's last key
    // and then clear the flag.
    if (actor->flags & ACTOR_START_AT_END) actor->ai.LoopCount += 1;
}

void ActorFromInstance(WorldState* world, ActorRecord* actor, const uint8_t* row)
{
    ActorInitArgs args;
    // Instance rows are fixed-layout little records. Position floats sit at 4..15, scale at
    // 16..27, type index and id at 28 and 30, region at 32, attribute index at 34, yaw at 36,
    // flags at 38 and level path at 39.
    args.attributes = TypeAttributesAt(world, ReadU16(row + 34));
    const uint16_t region = ReadU16(row + 32);
    // Region 0xFFFF means the instance lies in no region, which also disables floor snapping and
    // ground tilt.
    args.region = region == 0xFFFF ? nullptr : RegionByIndex(world, region);
    args.yaw = AngleFromS16(ReadI16(row + 36));
    // A level path byte of 255 maps to -1, which ActorInit takes as "follow no path".
    args.levelPath = row[39] == 255 ? -1 : row[39];
    args.typeIndex = ReadU16(row + 28);
    args.typeId = ReadU16(row + 30);
    args.flags = row[38];
    for (int32_t i = 0; i < 3; ++i) {
        args.position[i] = ReadF32(row + 4 + 4 * i);
        args.scale[i] = ReadF32(row + 16 + 4 * i);
    }
    ActorInit(actor, args);
}

int32_t ActorLoadModel(ActorRecord* actor, int32_t start)
{
    // Cleared first, so every early return leaves the actor marked unloaded, and AnimFindByKey
    // then answers -1 for it. The function returns 0 on every path.
    actor->flags &= ~ACTOR_MODEL_LOADED;
    uint32_t address = 0;
    ByteView words;
    CacheBlock* index = ReadModelIndex(actor->header.typeIndex, &address, &words);
    if (!index) return 0;
    uint32_t entryAddress = 0;
    uint32_t entrySize = 0;
    // The addresses are zeroed before lookup, so a missing entry leaves size 0 and later readers
    // such as ReadModelInfo treat it as absent.
    actor->infoAddress = actor->infoSize = 0;
    actor->geometryAddress = actor->geometrySize = 0;
    actor->animationsAddress = 0;
    if (FileTableEntryChecked(words, address, 0, &entryAddress, &entrySize)) {
        actor->infoAddress = entryAddress;
        actor->infoSize = entrySize;
    }
    if (FileTableEntryChecked(words, address, 1, &entryAddress, &entrySize)) {
        actor->geometryAddress = entryAddress;
        actor->geometrySize = entrySize;
    }
    if (FileTableEntryChecked(words, address, 2, &entryAddress, &entrySize)) actor->animationsAddress = entryAddress;

    CacheBlock* info = ReadModelInfo(actor);
    const uint8_t* record = ModelInfoRecord(info);
    if (record) {
        ActorUpdatePose(actor, record);
        AnimPlayerInit(&actor->player);
        AnimPlayerInit(&actor->blendPlayer);
        ByteView keys;
        actor->animationCount = 0;
        // Entry 1 of the info block holds the animation key table. Its 16-bit word at 4 is the
        // animation count that AnimFindByKey and AnimPlayIndex bound against.
        if (TableEntryView(ByteView{info->data, info->size}, 1, &keys) && keys.size >= 6)
            actor->animationCount = ReadI16(keys.data + 4);
        // Set before the key search below, because AnimFindByKey returns -1 for an actor not
        // marked loaded.
        actor->flags |= ACTOR_MODEL_LOADED;
        int32_t chosen = 0;
        // A start of 0 or less is a negated index. A positive start is an animation key, and an
        // unknown key falls back to index 0.
        if (start < 1) {
            chosen = -start;
        } else {
            chosen = AnimFindByKey(actor, start, -1);
            if (chosen < 0) chosen = 0;
        }
        actor->player.requestedIndex = static_cast<int16_t>(chosen);
        if (chosen != actor->player.currentIndex) {
            actor->player.ended = 0;
            actor->player.running = 1;
        }
        actor->ai.AnimState = -1;
        actor->ai.AnimIndex = static_cast<int8_t>(chosen);
    }
    if (info) CacheFree(info);
    CacheFree(index);
    return 0;
}

int32_t ActorChangeType(WorldState* world, ActorRecord* actor, int32_t typeId, int32_t argument)
{
    // Asking for the current type returns the id without reloading, and so does an id with no
    // type. Otherwise the model is reloaded with argument as ActorLoadModel's start, and 0 is
    // returned.
    if (typeId == actor->typeId) return typeId;
    const int32_t index = TypeIndexById(world, typeId);
    if (index < 0) return typeId;
    actor->typeId = static_cast<int16_t>(typeId);
    actor->header.typeIndex = static_cast<uint16_t>(index);
    return ActorLoadModel(actor, argument);
}

int32_t AnimFindByKey(ActorRecord* actor, int32_t key, int32_t avoid)
{
    if (!(actor->flags & ACTOR_MODEL_LOADED)) return -1;
    CacheBlock* info = ReadModelInfo(actor);
    if (!info) return -1;
    int32_t result = -1;
    ByteView table;
    if (info->data && TableEntryView(ByteView{info->data, info->size}, 1, &table) && table.size >= 8) {
        int32_t count = actor->animationCount;
        // The count is clamped to what the entry holds: its size minus the 8-byte head, over 4
        // bytes a key. Example: a 48-byte entry holds at most 10 keys.
        const int32_t room = static_cast<int32_t>((table.size - 8) / 4);
        if (count > room) count = room;
        auto keyAt = [&](int32_t i) {
            int32_t k;
            std::memcpy(&k, table.data + 8 + 4 * i, 4);
            return k;
        };
        int32_t lo = 0;
        int32_t hi = count - 1;
        int32_t found = -1;
        // A binary search, so the keys must be stored in ascending order. It stops at any match,
        // not necessarily the first one.
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t k = keyAt(mid);
            if (k == key) {
                found = mid;
                break;
            }
            if (k < key) lo = mid + 1;
            else hi = mid - 1;
        }
        if (found >= 0) {
            while (found > 0 && keyAt(found - 1) == key) --found;
            int32_t picks[24];
            int32_t n = 0;
            for (int32_t i = found; i < count && keyAt(i) == key && n < 24; ++i) {
                if (i != avoid) picks[n++] = i;
            }
            // When avoid was the only match, that index is returned anyway. Example: keys [2, 5,
            // 9], key 5 and avoid 1 give 1. Keys [5, 5] with avoid 0 give 1.
            if (n == 0) picks[n++] = found;
            result = picks[n == 1 ? 0 : static_cast<uint32_t>(RandomInt()) % static_cast<uint32_t>(n)];
        }
    }
    CacheRelease(info);
    return result;
}

// ---- Frame steps --------------------------------------------------------------------------
void ActorTickEntry(ActorRecord* actor)
{
    ActorTick(actor, &actor->ai);
}

void ActorUpdatePose(ActorRecord* actor, const uint8_t* modelInfo)
{
    // The pose hook runs even without model info. Only the view box update needs the record.
    if (actor->ai.Pose) actor->ai.Pose(actor, &actor->ai);
    if (!modelInfo) return;
    float box[6];
    for (int32_t i = 0; i < 6; ++i) box[i] = ReadF32(modelInfo + 4 * i);
    // The record's six bound floats are transformed by the current world matrix into the view box
    // that ActorPoolCull tests against.
    MatTransformBounds(actor->matrix, box, actor->viewBox);
}

void ActorNewFrame(ActorRecord* actor)
{
    // ActorAnimate starts a cross-fade only while ACTOR_POSED is set, so the flag must be set
    // again each frame before a blend can begin.
    actor->flags &= ~ACTOR_POSED;
    // The last frame's pose is kept as previousPose, and a new pose and shadow matrix must be set
    // this frame.
    actor->previousPose = actor->pose;
    actor->pose = nullptr;
    actor->shadowMatrix = nullptr;
}

// The model info of an actor, read for one pose (synchronous); null when missing.
void ActorPoseFromModel(ActorRecord* actor)
{
    CacheBlock* info = ReadModelInfo(actor);
    const uint8_t* record = ModelInfoRecord(info);
    if (record) ActorUpdatePose(actor, record);
    if (info) CacheRelease(info);
}

CacheBlock* ActorReadModelInfo(const ActorRecord* actor)
{
    return ReadModelInfo(actor);
}

// ---- Ground -------------------------------------------------------------------------------
void FloorNormalQuat(float out[4], const ActorRecord* actor)
{
    SetIdentityQuat(out);
    if (!actor->header.region) return;
    float n[3];
    RegionFloorUnitNormal(n, actor->header.region);
    // The axis is up × n, perpendicular to both the world up and the floor normal. Turning by
    // acos(n.y) about it carries up onto the normal. On a flat floor, n = (0, 1, 0), the axis has
    // zero length and the tilt is 0, which gives identity.
    float axis[3] = {n[2], 0.0f, -n[0]};
    const float length = std::sqrt(axis[0] * axis[0] + axis[2] * axis[2]);
    if (length != 0.0f) {
        axis[0] /= length;
        axis[2] /= length;
    }
    const float tilt = ArcCos(n[1]);
    const float s = std::sin(tilt * 0.5f);
    out[0] = axis[0] * s;
    out[1] = 0.0f;
    out[2] = axis[2] * s;
    out[3] = std::cos(tilt * 0.5f);
}

void ComputeGroundQuat(float out[4], const ActorRecord* actor)
{
    SetIdentityQuat(out);
    const CollisionRegion* region = actor->header.region;
    if (!region) return;
    const bool isActor = actor->header.objectClass == OBJECT_ACTOR;
    const bool player = isActor && (actor->flags & ACTOR_PLAYER) != 0;
    // Fixed actors, actors standing on a platform or object, and players on steep floors all keep
    // the identity quaternion.
    if (isActor && (actor->flags & ACTOR_FIXED)) return;
    if (isActor && (actor->ai.Flags & (AI_ON_PLATFORM | AI_ON_OBJECT))) return;
    if (player && RegionIsSteep(region)) return;
    float n[3];
    RegionFloorUnitNormal(n, region);
    float axis[3] = {n[2], 0.0f, -n[0]};
    const float length = std::sqrt(axis[0] * axis[0] + axis[2] * axis[2]);
    if (length != 0.0f) {
        axis[0] /= length;
        axis[2] /= length;
    }
    float tilt = ArcCos(n[1]);
    if (!player) {
        const float s = std::sin(tilt * 0.5f);
        out[0] = axis[0] * s;
        out[1] = 0.0f;
        out[2] = axis[2] * s;
        out[3] = std::cos(tilt * 0.5f);
        return;
    }
    // The player's tilt is capped at 0.43633232 rad, which is 25 degrees, and three quarters of it
    // is used. The pitch below gets the same cap and scale.
    if (tilt > 0.43633232f) tilt = 0.43633232f;
    tilt *= 0.75f;
    const float a[4] = {axis[0] * std::sin(tilt * 0.5f), 0.0f, axis[2] * std::sin(tilt * 0.5f), std::cos(tilt * 0.5f)};
    const float x = actor->header.position[0];
    const float z = actor->header.position[2];
    // Pitch is sampled from the actor's position toward a point one unit away against its facing
    // (x - sin yaw, z - cos yaw).
    float slope = RegionFloorPitch(region, x, z, x - std::sin(actor->yaw), z - std::cos(actor->yaw));
    if (slope > 25.0f) slope = 25.0f;
    slope *= 0.75f;
    // b turns about (cos yaw, 0, -sin yaw), the horizontal axis at right angles to the facing. The
    // result is halfway between this pitch and the side-to-side tilt a.
    const float b[4] = {std::cos(actor->yaw) * std::sin(slope * 0.5f), 0.0f,
                        -std::sin(actor->yaw) * std::sin(slope * 0.5f), std::cos(slope * 0.5f)};
    QuatSlerpFast(out, 0.5f, b, a);
}

void ActorGroundQuat(float out[4], const ActorRecord* actor)
{
    ComputeGroundQuat(out, actor);
}

void ActorAlignToGround(ActorRecord* actor)
{
    if (actor->flags & ACTOR_FIXED) return;
    // Read before the region test, because ObjectIsOnGround takes the whole header.
    const int32_t onGround = ObjectIsOnGround(&actor->header);
    const CollisionRegion* region = actor->header.region;
    if (!region) return;
    float target[4];
    ComputeGroundQuat(target, actor);
    if (!ObjectAlignsToGround(&actor->header)) return;
    // Bit 0 of the region flags stands for liquid. There the target is upright, whatever the
    // floor's slope.
    const bool liquid = (region->flags & 0x1) != 0;
    if (liquid) SetIdentityQuat(target);
    if (actor->flags & ACTOR_PLAYER) {
        // Players turn by QuatTurnToward only when grounded and not held, or in liquid. Otherwise
        // their ground quaternion stays as it was.
        if ((!(actor->flags & ACTOR_HELD) && onGround) || liquid) QuatTurnToward(actor->groundQuat, target);
        return;
    }
    // The rate is per frame tick. Example: 2 ticks give 0.25 on the ground and 0.075 in the air or
    // held. 10 grounded ticks would give 1.25, capped to 1, so the quaternion reaches the target
    // at once.
    float rate = (onGround && !(actor->flags & ACTOR_HELD)) ? g_FrameTicks * 0.125f : g_FrameTicks * 0.0375f;
    if (rate > 1.0f) rate = 1.0f;
    float from[4];
    // A copy is taken because the slerp writes to groundQuat while reading its start.
    std::memcpy(from, actor->groundQuat, sizeof from);
    QuatSlerpFast(actor->groundQuat, rate, from, target);
}

void ActorBuildMatrix(ActorRecord* actor, ActorAI* /*ai*/)
{
    float q[4];
    // While the cinema camera runs, the plain floor-normal tilt is used instead of the smoothed
    // ground quaternion, so the actor sits square on its floor.
    if (CinemaCameraActive()) FloorNormalQuat(q, actor);
    else std::memcpy(q, actor->groundQuat, sizeof q);
    const float y[4] = {0.0f, std::sin(actor->yaw * 0.5f), 0.0f, std::cos(actor->yaw * 0.5f)};
    float turned[4];
    QuatMultiply(turned, y, q);
    QuatToMatrix(turned, actor->matrix);
    MatScaleRows(actor->matrix, actor->scale[0], actor->scale[1], actor->scale[2]);
    // Clamps the stored position itself, not only the matrix copy, so it persists into the next
    // frame.
    VecLimitLength(actor->header.position, WORLD_LIMIT);
    actor->matrix[12] = actor->header.position[0];
    actor->matrix[13] = actor->header.position[1];
    actor->matrix[14] = actor->header.position[2];
    MatSwapRows12(actor->matrix);
}

// ---- Pool -----------------------------------------------------------------------------------
void ActorPoolInit(ActorPool* pool)
{
    // The lists are intrusive: they link slots through their towardHead and towardTail fields,
    // given by offset.
    ListInit(&pool->freeList, offsetof(PooledActorSlot, towardHead), offsetof(PooledActorSlot, towardTail));
    ListInit(&pool->activeList, offsetof(PooledActorSlot, towardHead), offsetof(PooledActorSlot, towardTail));
    for (PooledActorSlot& slot : pool->slots) {
        slot.ownerCounter = nullptr;
        slot.towardHead = slot.towardTail = nullptr;
        ListPushTail(&pool->freeList, &slot);
    }
}

int32_t ActorPoolActiveCount(const ActorPool* pool)
{
    return pool->activeList.count;
}

ActorRecord* ActorSpawn(ActorPool* pool, const SpawnArgs& args)
{
    // Spawning needs loaded game data and an attribute record; otherwise nothing is taken from the
    // pool.
    if (!g_GameDataReady.load() || !args.attributes) return nullptr;
    int32_t typeIndex = args.typeIndex;
    if (typeIndex == -1) {
        typeIndex = TypeIndexById(&g_WorldState, args.typeId);
        if (typeIndex < 0) return nullptr;
    }
    // The active cap is skipped in arena levels, where only running out of free slots stops
    // spawning.
    if (!g_ArenaLevel && pool->activeList.count >= ACTOR_POOL_ACTIVE_LIMIT) return nullptr;
    PooledActorSlot* slot = static_cast<PooledActorSlot*>(pool->freeList.head);
    if (!slot) return nullptr;
    ListRemove(&pool->freeList, slot);
    // New actors go to the active list's head, so ActorPoolCull visits the newest first.
    ListPushHead(&pool->activeList, slot);
    slot->ownerCounter = args.ownerCounter;
    // The spawner's counter goes up once per live slot. DropOwner takes it back exactly once.
    if (slot->ownerCounter) *slot->ownerCounter += 1;
    ActorInitArgs init;
    init.typeIndex = typeIndex;
    init.typeId = args.typeId;
    init.attributes = args.attributes;
    init.region = args.region;
    init.yaw = args.yaw;
    // Only ACTOR_SPAWNED is set, so pooled actors are never fixed or pre-lit and get no level
    // path.
    init.flags = ACTOR_SPAWNED;
    for (int32_t i = 0; i < 3; ++i) {
        init.position[i] = args.position[i];
        init.scale[i] = args.scale[i];
        init.velocity[i] = args.velocity[i];
    }
    ActorInit(&slot->actor, init);
    ActorStart(&slot->actor);
    return &slot->actor;
}

ActorRecord* ActorSpawnFromModel(ActorPool* pool, const SpawnArgs& args)
{
    if (!g_GameDataReady.load()) return nullptr;
    const int32_t typeIndex = TypeIndexById(&g_WorldState, args.typeId);
    if (typeIndex < 0) return nullptr;
    uint32_t address = 0;
    ByteView words;
    CacheBlock* index = ReadModelIndex(typeIndex, &address, &words);
    if (!index) return nullptr;
    uint32_t infoAddress = 0;
    uint32_t infoSize = 0;
    TypeAttributes* attributes = nullptr;
    float factor = 1.0f;
    // Entry 0 is requested and freed here only to read the attribute index at 28 and a scale
    // factor stored as a 16-bit float at 30.
    if (FileTableEntryChecked(words, address, 0, &infoAddress, &infoSize) && infoSize >= 8) {
        CacheBlock* info = CacheRequest(infoAddress, infoSize, TABLE_REQUEST_FLAGS, nullptr, nullptr,
                                        "anim object info", 1);
        const uint8_t* record = ModelInfoRecord(info);
        if (record) {
            attributes = TypeAttributesAt(&g_WorldState, ReadU16(record + 28));
            factor = ShortFloatToFloat(ReadU16(record + 30));
        }
        if (info) CacheFree(info);
    }
    CacheFree(index);
    // A model without a whole info record, or whose attribute index has no record, spawns nothing.
    if (!attributes) return nullptr;
    SpawnArgs spawn = args;
    spawn.typeIndex = typeIndex;
    spawn.attributes = attributes;
    // Every scale axis is multiplied by the model's factor. Example: a factor of 2 turns scale (1,
    // 1, 1) into (2, 2, 2).
    for (float& s : spawn.scale) s *= factor;
    return ActorSpawn(pool, spawn);
}

void ActorPoolCull(ActorPool* pool, const float visibleBox[6])
{
    PooledActorSlot* slot = static_cast<PooledActorSlot*>(pool->activeList.head);
    while (slot) {
        // next is read first, because ReleaseSlot moves the slot onto the free list and rewrites
        // its links.
        PooledActorSlot* next = slot->towardTail;
        if (BoxesOverlap(slot->actor.viewBox, visibleBox)) {
            FrameRegisterObject(&g_WorldState, &slot->actor.header);
            // A dead actor that is still visible stays in the pool, but its spawner's count drops
            // now rather than when the slot is released.
            if (slot->actor.ai.Health <= 0) DropOwner(slot);
        } else {
            ReleaseSlot(pool, slot);
        }
        slot = next;
    }
}

void ActorRelease(ActorRecord* actor)
{
    ActorPool* pool = &g_WorldState.actorPool;
    PooledActorSlot* slot = SlotOf(pool, actor);
    // Only a pointer that lands exactly on a slot in the active list is released. Anything else, a
    // second release included, is reported and ignored.
    if (!slot || !ListContains(&pool->activeList, slot)) {
        WorldReport("ActorRelease: %p is not an active pooled actor", static_cast<const void*>(actor));
        return;
    }
    ActorLogRelease(actor);
    // Particles are told to forget the actor before the slot can be reused by another actor.
    ParticlesForgetObject(g_ParticleSystem, &actor->header);
    ReleaseSlot(pool, slot);
}
