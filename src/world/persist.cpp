// persist.cpp -- persistent bits: template copies, bit arrays found through the images' nested
// tables (checked on every access, so a restored save can never lead a write astray), the
// instance, grid-object, event and automap bits, and the link-group counters.
#include "world/persist.h"

#include "data/streaming.h"
#include "world/worldhooks.h"

namespace {

// Keeps per-level progress bits and link-group counters inside two fixed byte images,
// persistentBitsA and persistentBitsB, which are filled by copying templates from the data image.
// Every access reaches its array by walking nested tables from the image's start with
// TableEntryView. A missing step, or a recorded template size larger than the buffer, yields an
// empty view; the bit and counter helpers then read 0 or -1 and write nothing. Image A holds three
// bit arrays per level slot, chosen by BitKind, plus one counter table; image B holds one automap
// array per slot. Each template copy is followed by a structural check that reports the first
// missing table.
enum BitKind : int32_t { INSTANCE_BITS = 0, GRID_OBJECT_BITS = 1, EVENT_BITS = 2 };

ByteView ImageA(const WorldState* world)
{
    // A recorded size above the buffer capacity counts as no image at all, so every walk starts
    // from a zero-size view rather than one that reaches past persistentBitsA.
    const uint32_t size = world->templateASize <= PERSISTENT_A_SIZE ? world->templateASize : 0;
    // A null buffer also gives size 0, which keeps data and size consistent for the bounds checks
    // the callers make.
    return ByteView{world->persistentBitsA, world->persistentBitsA ? size : 0};
}

ByteView ImageB(const WorldState* world)
{
    // Same rule for image B: a size over PERSISTENT_B_SIZE or a null buffer gives a zero-size
    // view.
    const uint32_t size = world->templateBSize <= PERSISTENT_B_SIZE ? world->templateBSize : 0;
    return ByteView{world->persistentBitsB, world->persistentBitsB ? size : 0};
}

// Follows a path of entries; an empty view when any step is missing.
ByteView Follow(ByteView table, const int32_t* path, int32_t steps)
{
    // Each step replaces table with the entry found inside it, so steps is the path length, for
    // example 4 for a level array.
    for (int32_t i = 0; i < steps; ++i) {
        // Stops at the first failing step; callers detect absence by the null data of the returned
        // ByteView{}.
        if (!TableEntryView(table, path[i], &table)) return ByteView{};
    }
    return table;
}

ByteView LevelBits(const WorldState* world, int32_t slot, BitKind kind)
{
    // A negative slot gives an empty view before TableEntryView ever sees it.
    if (slot < 0) return ByteView{};
    // Path into image A: entry 0 is the level table, then the slot, then the kind's table, whose
    // entry 1 is the bit array; the event bits of slot 2 walk 0, 2, 2, 1.
    const int32_t path[4] = {0, slot, kind, 1};
    return Follow(ImageA(world), path, 4);
}

ByteView Counters(const WorldState* world)
{
    // The counters are entry 1 of image A's entry 1, one byte per link group.
    const int32_t path[2] = {1, 1};
    return Follow(ImageA(world), path, 2);
}

// Writes into a view of one of the world's own images.
void BitArraySet(ByteView bits, int32_t n, int32_t on)
{
    // Bit n lives in byte n / 8, so n = 13 touches byte 1 with mask 1 << 5; indexes at or past
    // size * 8 and every write to an empty view are dropped.
    if (n < 0 || static_cast<uint32_t>(n / 8) >= bits.size) return;
    // Every caller in this file passes a view into persistentBitsA or persistentBitsB, the buffers
    // the template copies write to, so casting away const reaches writable memory.
    uint8_t* byte = const_cast<uint8_t*>(bits.data) + n / 8;
    const uint8_t mask = static_cast<uint8_t>(1u << (n % 8));
    if (on) *byte |= mask;
    else *byte &= static_cast<uint8_t>(~mask);
}

// Index of a level-placed actor, or -1 for a pointer outside the level actor array.
int32_t LevelActorIndex(const WorldState* world, const ActorRecord* actor)
{
    if (!actor || !world->levelActors) return -1;
    const uintptr_t base = reinterpret_cast<uintptr_t>(world->levelActors);
    const uintptr_t at = reinterpret_cast<uintptr_t>(actor);
    // The pointer must lie at or after levelActors and on a record boundary, so a pointer into the
    // middle of a record gives -1.
    if (at < base || (at - base) % sizeof(ActorRecord) != 0) return -1;
    const uintptr_t index = (at - base) / sizeof(ActorRecord);
    // For example base + 3 * sizeof(ActorRecord) gives 3 when actorCount exceeds 3, and -1
    // otherwise.
    return index < static_cast<uintptr_t>(world->actorCount) ? static_cast<int32_t>(index) : -1;
}

// Props and switches flagged 0x200 never write their instance bit.
bool NeverWritten(const ActorRecord* actor)
{
    // An actor without attributes is never filtered out.
    const TypeAttributes* a = actor->header.attributes;
    return a && (a->objectClass == CLASS_PROP || a->objectClass == CLASS_SWITCH) && (a->flags & 0x200) != 0;
}

// Checks the nested tables of a freshly copied template; reports the first fault.
void CheckTemplateA(const WorldState* world)
{
    const ByteView image = ImageA(world);
    ByteView levels;
    // A negative TableCount counts as a missing table; a count of 0 passes, leaving only the
    // counters to check.
    if (!TableEntryView(image, 0, &levels) || TableCount(levels) < 0) {
        WorldReport("Persistent template A: no level table");
        return;
    }
    // Every slot needs all three BitKind arrays, because the accessors ask LevelBits for any of
    // them on the current slot.
    for (int32_t slot = 0; slot < TableCount(levels); ++slot) {
        for (int32_t kind = 0; kind < 3; ++kind) {
            if (!LevelBits(world, slot, static_cast<BitKind>(kind)).data) {
                WorldReport("Persistent template A: level %d has no bit array %d", slot, kind);
                // Returns at the first fault, so one bad template produces one report.
                return;
            }
        }
    }
    if (!Counters(world).data) WorldReport("Persistent template A: no link-group counters");
}

void CheckTemplateB(const WorldState* world)
{
    ByteView levels;
    if (!TableEntryView(ImageB(world), 0, &levels) || TableCount(levels) < 0) {
        WorldReport("Persistent template B: no level table");
        return;
    }
    for (int32_t slot = 0; slot < TableCount(levels); ++slot) {
        // Uses the same lookup as SetAutomapBit and TestAutomapBit, so the check follows exactly
        // the path later accesses take.
        if (!AutomapBitsOfLevel(world, slot).data) {
            WorldReport("Persistent template B: level %d has no automap bits", slot);
            return;
        }
    }
}

bool CopyTemplate(uint32_t address, uint32_t size, uint8_t* image, uint32_t imageSize, const char* name)
{
    // A size of zero, or one larger than the destination buffer, is refused before any read, and
    // the image keeps its old bytes.
    if (size == 0 || size > imageSize) {
        WorldReport("Persistent template %s of %u bytes refused (image of %u bytes)", name, size, imageSize);
        return false;
    }
    // The structure checks run right after this returns, on the bytes just copied.
    CacheLoadNow(&g_Loader, address, size, image);
    return true;
}

} // namespace

int32_t BitArrayTest(ByteView bits, int32_t n)
{
    // Null data, a negative n or a byte index past size all read 0, so an absent array reads as
    // all bits clear.
    if (!bits.data || n < 0 || static_cast<uint32_t>(n / 8) >= bits.size) return 0;
    return (bits.data[n / 8] >> (n % 8)) & 1;
}

int32_t CopyPersistentTemplateA(WorldState* world)
{
    // Cleared first, so a refused copy leaves templateALoaded at 0 even after an earlier copy
    // succeeded.
    world->templateALoaded = 0;
    if (!CopyTemplate(world->templateAAddress, world->templateASize, world->persistentBitsA, PERSISTENT_A_SIZE,
                      "A")) {
        return 0;
    }
    world->templateALoaded = 1;
    // Structural faults are only reported: the copy and the loaded flag stay, and the bad paths
    // later show up as empty views.
    CheckTemplateA(world);
    return 1;
}

int32_t CopyPersistentTemplateB(WorldState* world)
{
    if (!CopyTemplate(world->templateBAddress, world->templateBSize, world->persistentBitsB, PERSISTENT_B_SIZE,
                      "B")) {
        return 0;
    }
    CheckTemplateB(world);
    return 1;
}

void ResetPersistentState(WorldState* world)
{
    // While a saved game is waiting, both images keep their current bytes and the templates are
    // not copied over them.
    if (!*g_WorldHooks.savedGameWaiting) {
        CopyPersistentTemplateA(world);
        CopyPersistentTemplateB(world);
    }
    world->weaponRangeFirst = 0;
    world->weaponRangeEnd = WEAPON_RANGE_END;
    // Recorded on every reset, whether or not the templates were copied.
    world->cheatMaskAtLoad = *g_WorldHooks.activeCheats;
}

void ResetLevelProgressBits(WorldState* world)
{
    if (!*g_WorldHooks.savedGameWaiting) CopyPersistentTemplateA(world);
}

void ResetAutomapBits(WorldState* world)
{
    if (!*g_WorldHooks.savedGameWaiting) CopyPersistentTemplateB(world);
}

void SetInstanceBit(WorldState* world, const ActorRecord* actor, int32_t on)
{
    // Nothing is written while stage is STAGE_INSTANCES_CREATED, and spawned actors are skipped.
    if (world->stage == STAGE_INSTANCES_CREATED || !actor || (actor->flags & ACTOR_SPAWNED)) return;
    const int32_t index = LevelActorIndex(world, actor);
    // Actors outside levelActors have no bit to write.
    if (index < 0 || NeverWritten(actor)) return;
    BitArraySet(LevelBits(world, world->currentLevelSlot, INSTANCE_BITS), index, on);
}

void SetInstanceBitOfLevel(WorldState* world, int32_t levelSlot, int32_t index, int32_t on)
{
    if (world->stage == STAGE_INSTANCES_CREATED) return;
    // The NeverWritten filter applies only to the current level's slot, where levelActors
    // describes the actors; for any other slot the index is bounded only by the array size in
    // BitArraySet.
    if (levelSlot == world->currentLevelSlot && world->levelActors && index >= 0 && index < world->actorCount &&
        NeverWritten(&world->levelActors[index])) {
        return;
    }
    BitArraySet(LevelBits(world, levelSlot, INSTANCE_BITS), index, on);
}

int32_t TestInstanceBit(const WorldState* world, const ActorRecord* actor)
{
    // Unlike the setters, a read ignores the stage; spawned actors and pointers outside
    // levelActors read 0.
    if (!actor || (actor->flags & ACTOR_SPAWNED)) return 0;
    const int32_t index = LevelActorIndex(world, actor);
    if (index < 0) return 0;
    return BitArrayTest(LevelBits(world, world->currentLevelSlot, INSTANCE_BITS), index);
}

namespace {

void SetClass3Bits(WorldState* world, int32_t on)
{
    // Sets or clears the instance bit of every non-spawned CLASS_GENERATOR actor in the level;
    // NeverWritten is not consulted here.
    if (world->stage == STAGE_INSTANCES_CREATED || !world->levelActors) return;
    // Fetched once, since the slot does not change during the loop.
    const ByteView bits = LevelBits(world, world->currentLevelSlot, INSTANCE_BITS);
    for (int32_t i = 0; i < world->actorCount; ++i) {
        const ActorRecord& a = world->levelActors[i];
        if ((a.flags & ACTOR_SPAWNED) || !a.header.attributes || a.header.attributes->objectClass != CLASS_GENERATOR)
            continue;
        BitArraySet(bits, i, on);
    }
}

} // namespace

void SetClass3InstanceBits(WorldState* world)
{
    SetClass3Bits(world, 1);
}

void ClearClass3InstanceBits(WorldState* world)
{
    SetClass3Bits(world, 0);
}

void SetGridObjectBit(WorldState* world, int32_t index, int32_t on)
{
    BitArraySet(LevelBits(world, world->currentLevelSlot, GRID_OBJECT_BITS), index, on);
}

int32_t TestGridObjectBit(const WorldState* world, int32_t index)
{
    return BitArrayTest(LevelBits(world, world->currentLevelSlot, GRID_OBJECT_BITS), index);
}

void SetEventBit(WorldState* world, int32_t index, int32_t on)
{
    BitArraySet(LevelBits(world, world->currentLevelSlot, EVENT_BITS), index, on);
}

int32_t TestEventBit(const WorldState* world, int32_t index)
{
    return BitArrayTest(LevelBits(world, world->currentLevelSlot, EVENT_BITS), index);
}

int32_t LinkGroupCounter(const WorldState* world, int32_t key)
{
    // The key is mapped to its position in linkGroupTypes, and that position indexes the counter
    // bytes, so the two tables have to share one order.
    const int32_t position = KeyTablePosition(world->linkGroupTypes.view, key);
    const ByteView counters = Counters(world);
    // A missing key (negative position) or a position past the counter table gives -1, distinct
    // from every byte value 0..255.
    if (position < 0 || static_cast<uint32_t>(position) >= counters.size) return -1;
    return counters.data[position];
}

void DecrementLinkGroupCounter(WorldState* world, int32_t position)
{
    const ByteView counters = Counters(world);
    if (position < 0 || static_cast<uint32_t>(position) >= counters.size) return;
    // The counter is changed in place in image A, so it lasts until the template is copied again.
    uint8_t* counter = const_cast<uint8_t*>(counters.data) + position;
    *counter = static_cast<uint8_t>(*counter - 1);
}

int32_t LinkGroupCounterCount(const WorldState* world)
{
    // An absent counter table gives 0.
    return static_cast<int32_t>(Counters(world).size);
}

int32_t LinkGroupCounterIsZero(const WorldState* world, int32_t position)
{
    const ByteView counters = Counters(world);
    if (position < 0 || static_cast<uint32_t>(position) >= counters.size) return 0;
    // Positions outside the table read as not zero.
    return counters.data[position] == 0 ? 1 : 0;
}

ByteView AutomapBitsOfLevel(const WorldState* world, int32_t levelSlot)
{
    if (levelSlot < 0) return ByteView{};
    // In image B, entry 0 is the level table; the slot's entry 0 holds the automap table, and
    // entry 1 of that is the bit array.
    const int32_t path[4] = {0, levelSlot, 0, 1};
    return Follow(ImageB(world), path, 4);
}

void SetAutomapBit(WorldState* world, int32_t index, int32_t on)
{
    // With a negative current slot the write is dropped, and the matching test reads 0.
    BitArraySet(AutomapBitsOfLevel(world, world->currentLevelSlot), index, on);
}

int32_t TestAutomapBit(const WorldState* world, int32_t index)
{
    return BitArrayTest(AutomapBitsOfLevel(world, world->currentLevelSlot), index);
}
