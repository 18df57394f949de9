// level.cpp -- LoadGameData and LoadLevel: the run-long tables once, then a level in four
// stages: tables (with their post-load routines), instances made into actors, persistent
// events replayed, actors started, running.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/particles.h"
#include "audio/audio.h"
#include "audio/soundengine.h"
#include "base/bytes.h"
#include "base/crashguard.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "data/streaming.h"
#include "data/unpack.h"
#include "render/draw2d.h"
#include "render/effects.h"
#include "render/framedriver.h"
#include "render/geometry.h"
#include "world/levelparse.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

// True when the value behind the hook's split-screen pointer is nonzero; it sets the matrix pool
// size and whether grid sections are preloaded.
bool SplitScreenPlay()
{
    return *g_WorldHooks.splitScreen != 0;
}

// Frees the table's block if it has one and resets the table to empty, so a table already emptied
// only gets reset again.
void FreeTable(LoadedTable* t)
{
    if (t->block) CacheFree(t->block);
    *t = LoadedTable{};
}

// Only the counts are zeroed; the list storage is left as it is, and each list counts as empty
// from here on.
void ClearFrameLists(WorldState* w)
{
    w->collidableCount = 0;
    w->drawnActorCount = 0;
    w->eventStaticCount = 0;
    w->tickedCount = 0;
    w->creatureCount = 0;
    w->proximityTriggerCount = 0;
    w->throwableCount = 0;
    w->type1615Count = 0;
    w->type1613Count = 0;
    w->sortedDrawCount = 0;
}

// Each held section block goes back with CacheRelease rather than CacheFree, then every slot, the
// section count and the lit count are reset.
void ReleaseFrameSections(WorldState* w)
{
    for (int32_t i = 0; i < w->frameSectionCount; ++i) {
        if (w->frameSections[i].block) CacheRelease(w->frameSections[i].block);
        w->frameSections[i] = WorldState::FrameSection{};
    }
    w->frameSectionCount = 0;
    w->frameSectionsLit = 0;
}

// Frees every block the level holds.
void UnloadLevelBlocks(WorldState* w)
{
    // The nine level tables, the level index among them, are freed together. levelActors and
    // levelInfoRecord point into the actor and level-info blocks freed here, so they are cleared
    // with them, and CollisionPublish(nullptr) withdraws the collision data.
    LoadedTable* tables[] = {&w->levelIndex, &w->collision,  &w->gridBounds,        &w->gridSections,
                             &w->levelInfo,  &w->animatedInstances, &w->links, &w->levelPaths,
                             &w->skyLayerBlock};
    for (LoadedTable* t : tables) FreeTable(t);
    if (w->matricesBlock) CacheFree(w->matricesBlock);
    w->matricesBlock = nullptr;
    w->matrices = MatrixPool{};
    if (w->actorBlock) CacheFree(w->actorBlock);
    w->actorBlock = nullptr;
    w->levelActors = nullptr;
    w->actorCount = 0;
    w->playerStartCount = 0;
    w->levelInfoRecord = nullptr;
    w->skyLayers = nullptr;
    w->skyLayerCount = 0;
    w->instanceEventCount = w->regionEventCount = 0;
    w->instanceEvents = w->regionEvents = nullptr;
    w->instanceEventKeys = w->regionEventKeys = nullptr;
    w->gridSectionsAddress = 0;
    CollisionPublish(nullptr);
}

// Dispatches every pending timed event at once, in list order, and frees its slot.
void FlushTimedEvents(WorldState* w)
{
    // The slot leaves the active list before its event is dispatched, and the loop runs until the
    // list is empty, so any event that a dispatch schedules is dispatched in this same flush.
    while (w->activeTimedEvents.head) {
        TimedEventSlot* slot = static_cast<TimedEventSlot*>(w->activeTimedEvents.head);
        ListRemove(&w->activeTimedEvents, slot);
        if (slot->event) DispatchLevelEvent(w, slot->event);
        slot->event = nullptr;
        slot->delay = 0.0f;
        ListPushTail(&w->freeTimedEvents, slot);
    }
}

// An entry of the level index, requested synchronously with a routine; the table is empty
// (no block) for an empty entry. False when the entry is bad or its routine refused it.
bool ReadLevelEntry(WorldState* w, ByteView indexWords, uint32_t indexAddress, int32_t entry, const char* name,
                PostLoadRoutine routine, LoadedTable* out)
{
    *out = LoadedTable{};
    uint32_t address = 0;
    uint32_t size = 0;
    // A missing or bad index entry fails the read and is reported under the given name.
    if (!FileTableEntryChecked(indexWords, indexAddress, entry, &address, &size)) {
        WorldReport("Level %d: no \"%s\" entry", w->currentLevelSlot, name);
        return false;
    }
    // A zero-sized entry succeeds but leaves no block; callers such as the grid-bounds check test
    // for the block before using it.
    if (size == 0) return true;
    CacheBlock* block = CacheRequest(address, size, TABLE_REQUEST_FLAGS, w, routine, name, 1);
    // A request that returns a block without data frees that block, so a failed read holds
    // nothing.
    if (!block || !block->data) {
        if (block) CacheFree(block);
        WorldReport("Level %d: cannot load \"%s\"", w->currentLevelSlot, name);
        return false;
    }
    out->block = block;
    out->view = ByteView{block->data, block->size};
    return true;
}

// Fails the load: no level, stage 0.
bool FailLoad(WorldState* w)
{
    // Slot -1 makes the next LoadLevel treat the world as unloaded, and instancesReady 0 marks
    // that no actors exist. It returns false so that callers can write return FailLoad(w).
    UnloadLevelBlocks(w);
    w->stage = STAGE_NO_LEVEL;
    w->currentLevelSlot = -1;
    w->instancesReady.store(0);
    return false;
}

bool IsPlayerStartRow(const WorldState* w, const uint8_t* row, int32_t i)
{
    // Row 0 always counts as a player start; any other row counts only when its type (the u16 at
    // byte 34) has the player class.
    if (i == 0) return true;
    const TypeAttributes* a = TypeAttributesAt(w, ReadU16(row + 34));
    return a && a->objectClass == CLASS_PLAYER;
}

// The actors of the level from the rows of "animated instances" (game thread).
bool CreateLevelActors(WorldState* w, ByteView rows)
{
    // The row count is the i32 at byte 4, and it is read only when the header's 8 bytes are there.
    // Row i starts at 8 + i * INSTANCE_ROW_SIZE, and the offset is worked in 64 bits.
    const int32_t count = rows.size >= 8 ? ReadI32(rows.data + 4) : 0;
    const uint8_t* row0 = rows.data + 8;
    auto rowAt = [&](int32_t i) { return row0 + static_cast<uint64_t>(i) * INSTANCE_ROW_SIZE; };

    // Player starts lead: a later player row cannot be told from a placed one.
    int32_t starts = 0;
    while (starts < count && IsPlayerStartRow(w, rowAt(starts), starts)) ++starts;
    // Example: rows P, P, X, P give starts = 2, and row 3 then fails the whole load.
    for (int32_t i = starts; i < count; ++i) {
        if (IsPlayerStartRow(w, rowAt(i), i)) {
            WorldReport("Level %d: player start row %d follows placed rows", w->currentLevelSlot, i);
            return false;
        }
    }

    // The block holds an 8-byte header {record size, count} followed by count ActorRecords; the
    // size is worked in 64 bits before it is narrowed.
    const uint64_t bytes = 8 + static_cast<uint64_t>(count) * sizeof(ActorRecord);
    CacheBlock* block = CacheAlloc(static_cast<uint32_t>(bytes), CACHE_NEVER_MOVED | CACHE_LOCKED, "animated instances");
    if (!block || !block->data) {
        WorldReport("Level %d: cannot allocate %d actors", w->currentLevelSlot, count);
        return false;
    }
    // Every record starts zeroed, and each gets its type attributes from its row before any warp
    // lookup or ActorFromInstance runs.
    std::memset(block->data, 0, static_cast<size_t>(bytes));
    const int32_t header[2] = {static_cast<int32_t>(sizeof(ActorRecord)), count};
    std::memcpy(block->data, header, sizeof header);
    ActorRecord* actors = reinterpret_cast<ActorRecord*>(block->data + 8);
    w->actorBlock = block;
    for (int32_t i = 0; i < count; ++i) actors[i].header.attributes = TypeAttributesAt(w, ReadU16(rowAt(i) + 34));

    uint8_t dests[32][WARP_DEST_SIZE];
    int32_t destCount = 0;
    if (count > 0) {
        // With no warp pending, the warp destination nearest row 0's position is looked up and
        // becomes pending only when one is found with a nonzero key. With a warp already pending,
        // up to 32 destinations for its key are gathered instead.
        if (!w->warpPending) {
            const float at[3] = {ReadF32(row0 + 4), ReadF32(row0 + 8), ReadF32(row0 + 12)};
            int32_t found = 0;
            w->warpKey = NearestWarpDest(w, at, w->currentLevelSlot, w->warpDest, &found);
            if (!found) w->warpKey = 0;
            w->warpPending = w->warpKey != 0 ? 1 : 0;
        } else {
            destCount = PickWarpDests(w, w->currentLevelSlot, w->warpKey, dests, 32);
        }
    }

    w->levelActors = actors;
    w->actorCount = count;
    w->playerStartCount = 0;
    int32_t nextDest = 0;
    // Every row becomes an actor; only the leading player-start rows also make player actors, each
    // from a local copy of the row so that the instance rows stay unchanged.
    for (int32_t i = 0; i < count; ++i) {
        ActorFromInstance(w, &actors[i], rowAt(i));
        if (i >= starts) continue;
        w->playerStartCount += 1;
        uint8_t row[INSTANCE_ROW_SIZE];
        std::memcpy(row, rowAt(i), sizeof row);
        const float position[3] = {ReadF32(row + 4), ReadF32(row + 8), ReadF32(row + 12)};
        // The start point is raised 204.8 above the row's position, while the region is found at
        // the unraised position.
        w->playerStart[0] = position[0];
        w->playerStart[1] = position[1] + 204.8f;
        w->playerStart[2] = position[2];
        w->playerStartRegion = FindRegionAtPoint(w, position);
        for (int32_t p = 0; p < g_WorldHooks.playerCount(); ++p) {
            PlayerRecord* player = g_WorldHooks.playerAt(p);
            CollisionRegion* region = w->playerStartRegion;
            // Destinations are handed out in turn across all players and start rows: 3 players and
            // 2 destinations get 0, 1, 0. Each one overwrites the copy's position (bytes 4..15),
            // its yaw as an s16 angle at byte 36 (wrapped, then clamped to ±pi) and its region
            // index at byte 32.
            if (destCount > 0) {
                const uint8_t* d = dests[nextDest % destCount];
                nextDest += 1;
                float yaw = ReadF32(d + 12);
                WrapAngle(&yaw);
                if (yaw < -3.1415927f) yaw = -3.1415927f;
                if (yaw > 3.1415927f) yaw = 3.1415927f;
                std::memcpy(row + 4, d, 12);
                PutI16(row + 36, static_cast<int16_t>(yaw * RADIANS_TO_S16_ANGLE));
                const int16_t regionIndex = ReadI16(d + 18);
                PutI16(row + 32, regionIndex);
                region = RegionByIndex(w, regionIndex);
            }
            g_WorldHooks.createPlayerActors(player, row, region, i);
        }
    }

    // Creatures that take a partner pair with the nearest creature that may be one.
    for (int32_t i = w->playerStartCount; i < count; ++i) {
        ActorRecord& a = actors[i];
        if (!CreatureClassFlag2(&a.header) || (a.flags & ACTOR_PLAYER)) continue;
        ActorRecord* best = nullptr;
        float bestDistance = 0.0f;
        const float from[3] = {a.header.position[0], a.header.position[1] - a.drawOffsetY, a.header.position[2]};
        for (int32_t j = w->playerStartCount; j < count; ++j) {
            ActorRecord& b = actors[j];
            if (j == i || !CreatureClassFlag1(&b.header) || (b.flags & ACTOR_PLAYER)) continue;
            float d = 0.0f;
            for (int32_t c = 0; c < 3; ++c) d += (b.header.position[c] - from[c]) * (b.header.position[c] - from[c]);
            if (!best || d < bestDistance) {
                best = &b;
                bestDistance = d;
            }
        }
        a.ai.Owner = best;   // the AI partner: its owner
    }
    // The creature think scheduling is reset, and instancesReady is set to 1 only after every
    // actor, player and partner is in place.
    ActorLogLevelActors(actors + w->playerStartCount, count - w->playerStartCount);
    w->creatureRoundRobin = 0;
    w->creatureThinkCount = 0;
    w->creatureThinkCarry = 0.0f;
    w->instancesReady.store(1);
    return true;
}

bool ReplayableEvent(const WorldState* w, const LevelEvent& e)
{
    // An event replays only when its persistent bit is set and it has no link group (0) or that
    // group's counter is zero.
    if (!TestEventBit(w, e.persistentBit)) return false;
    return e.linkGroup == 0 || LinkGroupCounterIsZero(w, e.linkGroup);
}

void ReplayPersistentEvents(WorldState* w, bool kindsOnly)
{
    // Cinema stays disabled for the whole replay. Instance events are replayed before region
    // events, and kindsOnly limits the replay to kinds 1, 2, 4 and 10.
    CinemaDisable();
    LevelEvent* lists[2] = {w->instanceEvents, w->regionEvents};
    const int32_t counts[2] = {w->instanceEventCount, w->regionEventCount};
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; i < counts[k]; ++i) {
            LevelEvent& e = lists[k][i];
            if (kindsOnly && !(e.kind == 1 || e.kind == 2 || e.kind == 4 || e.kind == 10)) continue;
            if (ReplayableEvent(w, e)) DispatchLevelEvent(w, &e);
        }
    }
    CinemaEnable();
}


// Split-screen, special levels and network play: every grid section is read now.
void PreloadGridSections(WorldState* w)
{
    StoredGridBounds bounds;
    // When the bounds fail to parse, nothing is preloaded.
    if (!ParseGridBounds(w->gridBounds.view, &bounds, nullptr, 0)) return;
    for (int32_t cell = 0; cell < bounds.cells.count; ++cell) {
        // Cells whose word at byte 16 is nonzero are skipped, as are cells with a bad or empty
        // section entry and sections whose request fails.
        if (ReadI32(bounds.cells.data + static_cast<uint64_t>(cell) * GRID_CELL_SIZE + 16) != 0) continue;
        uint32_t address = 0;
        uint32_t size = 0;
        if (!FileTableEntryChecked(w->gridSections.view, w->gridSectionsAddress, cell, &address, &size) || size == 0)
            continue;
        CacheBlock* section = CacheRequest(address, size, GRID_SECTION_FLAGS, w, GridSectionFixup, "grid section", 1);
        if (!section) continue;
        // The textures of every static and grid object are read now, so that drawing waits for none.
        int32_t count = 0;
        // Record list 0 of a section holds its statics and list 1 its grid objects; each geometry
        // is released once its textures are preloaded, and the section is released after both
        // lists.
        StaticObject* statics = SectionRecords<StaticObject>(section, 0, &count);
        for (int32_t i = 0; i < count; ++i) {
            StaticLitVerticesPrepare(&statics[i]);
            if (CacheBlock* geometry = StaticGeometryRequest(&statics[i])) {
                PreloadGeometryTextures(geometry);
                CacheRelease(geometry);
            }
        }
        GridObject* grid = SectionRecords<GridObject>(section, 1, &count);
        for (int32_t i = 0; i < count; ++i) {
            if (CacheBlock* geometry = SimpleGeometryRequest(&grid[i])) {
                PreloadGeometryTextures(geometry);
                CacheRelease(geometry);
            }
        }
        CacheRelease(section);
    }
}

} // namespace

// The world is reset to having no level: transition state, warp state, both slots at -1 and the
// sky rotation at the identity quaternion (0,0,0,1). A nonzero result from the run-long tables
// stops here; otherwise slot 0 is loaded without a warp.
void LoadGameData(WorldState* world, const uint8_t* /*imageBase*/)
{
    ClearFrameLists(world);
    world->stage = STAGE_NO_LEVEL;
    world->transitionKind = 2;
    world->transitionState = 0;
    world->transitionFadeTime = 0.0f;
    world->warpPending = 0;
    std::memset(world->warpDest, 0, sizeof world->warpDest);
    world->warpKey = 0;
    world->requestedLevelId = 0;
    world->transitionWords[0] = world->transitionWords[1] = 0;
    world->templateALoaded = 0;
    world->currentLevelSlot = -1;
    world->returnLevelSlot = -1;
    world->subTickAccumulator = 0.0f;
    world->skyAngle = 0.0f;
    g_WorldHooks.playersResetForLevel();
    world->skyRotation[0] = world->skyRotation[1] = world->skyRotation[2] = 0.0f;
    world->skyRotation[3] = 1.0f;
    CacheEvictStale();

    GameDataHooks hooks;
    hooks.particleEffects = ParticleEffectsFixup;
    hooks.unpack = UnpackIfRncRoutine;
    hooks.intelligence = IntelligenceFixup;
    if (LoadGameDataTables(world, 0, &hooks) != 0) return;
    // A negative table count is stored as 0 levels.
    world->levelCount = TableCount(world->levelsIndex.view) > 0 ? TableCount(world->levelsIndex.view) : 0;
    world->unlockedCheats = *g_WorldHooks.unlockedCheats;
    for (int32_t id = SPECIAL_BOUNDS_FIRST_ID; id < SPECIAL_BOUNDS_FIRST_ID + SPECIAL_BOUNDS_COUNT; ++id)
        ObjectBounds(world, id);
    LoadLevel(world, 0, 0);
}

bool LoadLevel(WorldState* world, int32_t levelSlot, int32_t useWarp)
{
    WorldState* w = world;
    g_WorldHooks.netRememberRemotePlayers();
    // In a network session both persistent templates are copied unless a saved game is waiting,
    // and the intelligence is adjusted either way.
    if (g_NetSessionOpen) {
        if (!*g_WorldHooks.savedGameWaiting) {
            CopyPersistentTemplateA(w);
            CopyPersistentTemplateB(w);
        }
        IntelligenceNetworkAdjust(w);
    }
    // These are read before the unload resets the slot: wasLoaded gates the flush and the sound
    // teardown, and fromSlot gives the return slot.
    const bool wasLoaded = w->currentLevelSlot >= 0;
    const int32_t fromSlot = w->currentLevelSlot;
    // The old level's pending timed events are dispatched now, while its blocks still exist.
    if (wasLoaded) FlushTimedEvents(w);
    // Warp keys 2000..6000 start cinemas 142..146; for example key 4000 is k = 2 and starts 144.
    // This happens only for a warped load, outside a cinema or demo.
    if (!CinemaIsPlaying() && !g_DemoPlaying && useWarp && w->warpPending) {
        static const int32_t kKeys[] = {2000, 3000, 4000, 5000, 6000};
        for (int32_t k = 0; k < 5; ++k) {
            if (w->warpKey == kKeys[k]) CinemaStartOnce(142 + k);
        }
    }

    // Unload.
    ReleaseFrameSections(w);
    ClearFrameLists(w);
    w->stage = STAGE_NO_LEVEL;
    // The decompressor must be idle before stale blocks are evicted and the level's blocks freed.
    WaitDecompressorIdle(&g_Decompressor);
    CacheEvictStale();
    if (wasLoaded) {
        // Looping sounds and voice links are stopped only when a level was loaded.
        if (g_WorldHooks.playerCount() > 0) g_WorldHooks.playerStopLoopSounds(g_WorldHooks.playerAt(0));
        SoundLoopsRelease(GetSoundLoops());
        SoundClearVoiceLinks();
        SoundStopGroup(4096);
    }
    UnloadLevelBlocks(w);
    CacheEvictStale();

    // Level state.
    w->levelFrameCounter = 0;
    TimedEventsInit(w);
    // Loads are run synchronously for the next 8 frames.
    SetSyncLoadFrames(8);
    ClearFrameLists(w);
    ParticlesInit(w->particles, w->particleEffects.view, TableCount(w->objectsIndex.view));
    SimpleInstancePoolInit(&w->simples);
    ActorPoolInit(&w->actorPool);
    InitRenderEffects(&g_RenderEffects);
    CollisionInitClasses();
    w->lightPool = &g_LightPool;
    InitLightPool(w->lightPool);
    SoundLoopListInit(GetSoundLoops(), g_SoundLoopRecords, SOUND_LOOP_RECORDS);
    InitMeterBars(&g_Draw2D.meters);
    g_WorldHooks.worldObjectsReset();

    // The slot.
    const int32_t count = TableCount(w->levelsIndex.view);
    w->levelCount = count > 0 ? count : 0;
    // An empty levels index fails the load. An out-of-range slot becomes the last one and counts
    // as invalid, which cancels any pending warp: with 10 levels, slot 12 loads slot 9.
    if (count <= 0) {
        WorldReport("No level to load: the levels index is empty");
        return FailLoad(w);
    }
    bool valid = levelSlot >= 0 && levelSlot < count;
    if (!valid) levelSlot = count - 1;
    w->currentLevelSlot = levelSlot;
    // The level left behind is where a save portal leads back to (a reload of the same level
    // keeps the one before).
    if (fromSlot >= 0 && fromSlot != levelSlot) w->returnLevelSlot = fromSlot;
    if (!(useWarp && valid)) w->warpPending = 0;
    uint32_t indexAddress = 0;
    uint32_t indexSize = 0;
    // A level index entry of under 8 bytes fails the load, as does an index with fewer than
    // LEVEL_INDEX_ENTRY_COUNT entries.
    if (!FileTableEntryChecked(w->levelsIndex.view, w->levelsIndexAddress, levelSlot, &indexAddress, &indexSize) ||
        indexSize < 8) {
        WorldReport("Level %d: no level index", levelSlot);
        return FailLoad(w);
    }
    const uint8_t* indexWords = nullptr;
    CacheBlock* indexBlock = CacheReadTable(&indexWords, indexAddress, "level index");
    if (!indexBlock) return FailLoad(w);
    w->levelIndex.block = indexBlock;
    w->levelIndex.view = ByteView{indexWords, indexBlock->size};
    const ByteView iv = w->levelIndex.view;
    if (TableCount(iv) < LEVEL_INDEX_ENTRY_COUNT) {
        WorldReport("Level %d: level index of %d entries", levelSlot, TableCount(iv));
        return FailLoad(w);
    }
    LoadedTable name;
    // The name is optional: when it cannot be read the load goes on, and the table is freed right
    // after SetLevelName.
    if (ReadLevelEntry(w, iv, indexAddress, LEVEL_NAME, "level name", nullptr, &name)) {
        SetLevelName(w, name.view);
        FreeTable(&name);
    }

    // The special-level flag and the matrix count both come from the warp key; each matrix takes
    // 64 bytes, 16 floats.
    w->specialLevel = IsSpecialLevelId(w->warpKey);
    const int32_t matrixCount = MatrixCountForLevel(w->warpKey, SplitScreenPlay());
    w->matricesBlock = CacheAlloc(static_cast<uint32_t>(matrixCount) * 64, CACHE_NEVER_MOVED | CACHE_LOCKED, "Matrices");
    if (!w->matricesBlock || !w->matricesBlock->data) {
        WorldReport("Level %d: cannot allocate %d matrices", levelSlot, matrixCount);
        return FailLoad(w);
    }
    MatrixPoolInit(&w->matrices, reinterpret_cast<float*>(w->matricesBlock->data), matrixCount);

    // Tables.
    for (float& b : g_LevelBoundingBox) b = 0.0f;
    // The level bounding box is zeroed just before the collision table loads. Any table below that
    // fails to load fails the whole level.
    if (!ReadLevelEntry(w, iv, indexAddress, LEVEL_COLLISION, "collision", CollisionFixup, &w->collision)) return FailLoad(w);
    if (!ReadLevelEntry(w, iv, indexAddress, LEVEL_GRID_BOUNDS, "grid bounds", UnpackIfRncRoutine, &w->gridBounds))
        return FailLoad(w);
    // The grid bounds are parsed here only to check them, and the reason for a bad parse goes into
    // the report.
    if (w->gridBounds.block) {
        StoredGridBounds bounds;
        char why[160] = "";
        if (!ParseGridBounds(w->gridBounds.view, &bounds, why, sizeof why)) {
            WorldReport("Level %d: bad grid bounds: %s", levelSlot, why);
            return FailLoad(w);
        }
    }
    {
        uint32_t address = 0;
        uint32_t size = 0;
        // The grid sections index is optional: a missing entry or one under 8 bytes is skipped,
        // but a readable index with a negative count fails the load. Its address is kept for
        // PreloadGridSections.
        if (FileTableEntryChecked(iv, indexAddress, LEVEL_GRID_SECTIONS, &address, &size) && size >= 8) {
            const uint8_t* words = nullptr;
            CacheBlock* block = CacheReadTable(&words, address, "grid sections index");
            if (!block || TableCount(ByteView{words, block->size}) < 0) {
                if (block) CacheFree(block);
                WorldReport("Level %d: bad grid sections index", levelSlot);
                return FailLoad(w);
            }
            w->gridSectionsAddress = address;
            w->gridSections.block = block;
            w->gridSections.view = ByteView{words, block->size};
        }
    }
    if (!ReadLevelEntry(w, iv, indexAddress, LEVEL_LINKS, "links", LinksFixup, &w->links)) return FailLoad(w);
    if (!ReadLevelEntry(w, iv, indexAddress, LEVEL_PATHS, "level paths", LevelPathsFixup, &w->levelPaths))
        return FailLoad(w);
    if (!ReadLevelEntry(w, iv, indexAddress, LEVEL_INFO, "level info", nullptr, &w->levelInfo)) return FailLoad(w);
    // The record points into the level-info block, so it stays valid only while that table is
    // held.
    w->levelInfoRecord = w->levelInfo.view.data;
    ApplyLevelInfoLights(w, w->levelInfo.view);
    if (!ReadLevelEntry(w, iv, indexAddress, LEVEL_SKY_LAYERS, "sky layers", UnpackIfRncRoutine, &w->skyLayerBlock))
        return FailLoad(w);
    // The hook parses the sky layer records out of the block and returns their count.
    w->skyLayerCount = g_WorldHooks.skyLayerRecords(w->skyLayerBlock.view, &w->skyLayers);

    // Stage 1: the instances.
    w->instancesReady.store(0);
    w->stage = STAGE_TABLES_REQUESTED;
    w->levelActors = nullptr;
    w->actorCount = 0;
    if (!ReadLevelEntry(w, iv, indexAddress, LEVEL_ANIMATED_INSTANCES, "animated instances", AnimatedInstancesFixup,
                    &w->animatedInstances)) {
        return FailLoad(w);
    }
    if (!CreateLevelActors(w, w->animatedInstances.view)) return FailLoad(w);

    // Stage 2: what the player changed here comes back.
    w->stage = STAGE_INSTANCES_CREATED;
    // The full replay runs before any actor has started.
    ReplayPersistentEvents(w, false);

    // Stage 3: actors start.
    w->stage = STAGE_STARTING;
    // Placed actors start first, then each player's body and weapon actors; a second replay
    // follows, limited to kinds 1, 2, 4 and 10.
    for (int32_t i = w->playerStartCount; i < w->actorCount; ++i) ActorStart(&w->levelActors[i]);
    g_WorldHooks.worldObjectsResetTimed();
    DriverFlushTextureCache();
    for (int32_t p = 0; p < g_WorldHooks.playerCount(); ++p) {
        const PlayerParts player = g_WorldHooks.playerParts(g_WorldHooks.playerAt(p));
        ActorStart(player.body);
        ActorStart(player.weaponActor);
    }
    ReplayPersistentEvents(w, true);
    int32_t tilted = 0;
    // Each placed actor gets one tick and one motion step. An actor counts as tilted when the w
    // component of its ground quaternion is below 0.99999, that is, away from the identity.
    for (int32_t i = w->playerStartCount; i < w->actorCount; ++i) {
        // An actor's tick may scale the frame's ticks for itself (a still animation: to 0); the
        // next actor starts from the frame's ticks again.
        FrameTicksScope actorTicks;
        ActorTickEntry(&w->levelActors[i]);
        ActorUpdateMotion(&w->levelActors[i]);
        tilted += w->levelActors[i].groundQuat[3] < 0.99999f ? 1 : 0;
    }
    WorldReport("Level %d: motion step of %d actors, %d tilted to the ground", levelSlot,
                w->actorCount - w->playerStartCount, tilted);

    // Stage 4: running.
    w->stage = STAGE_RUNNING;
    // The lighting key is recorded so that it matches the one the grid objects were lit with.
    w->sceneryWord = 1;
    w->lightingKey = WorldLightingKey();   // the grid objects were lit for this key at load
    g_WorldHooks.playersResetForLevel();
    g_WorldHooks.viewsResetOverlays();
    g_WorldHooks.viewsLayout();
    // Every grid section is read up front in split screen, on special levels and in network
    // sessions.
    if (SplitScreenPlay() || w->specialLevel || g_NetSessionOpen) PreloadGridSections(w);
    // "%s" copies the level name into the crash buffer, cut to CRASH_LEVEL_NAME_SIZE.
    std::snprintf(g_CrashLevelName, CRASH_LEVEL_NAME_SIZE, "%s", w->levelName);
    WorldReport("Level %d \"%s\" loaded: stage %d, %d actors (%d player starts), %d regions", levelSlot, w->levelName,
                w->stage, w->actorCount, w->playerStartCount, g_CollisionRegionCount);
    return true;
}
