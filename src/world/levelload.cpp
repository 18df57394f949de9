// levelload.cpp -- reading the game data and loading a level: the post-load routines that turn
// the stored level tables into their loaded forms, the stages of a level load, warp
// destinations, level paths and the level queries.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/particles.h"
#include "audio/audio.h"
#include "base/addr32.h"
#include "base/bytes.h"
#include "base/crashguard.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "data/tables.h"
#include "data/unpack.h"
#include "render/draw2d.h"
#include "render/effects.h"
#include "render/framedriver.h"
#include "world/levelparse.h"
#include "world/world.h"
#include "world/worldhooks.h"

// Both are references into g_WorldContext.state, so writing either one writes that field.
int32_t& g_ArenaLevel = g_WorldContext.state.specialLevel;
int32_t& g_CurrentLevelId = g_WorldContext.state.warpKey;

namespace {

uint64_t Align8(uint64_t n)
{
    // Rounds up to a multiple of 8: 13 gives 16, 16 stays 16.
    return (n + 7) & ~static_cast<uint64_t>(7);
}

// Fails a fix-up for bad data: the request commits null and the level load stops.
void RejectLevel(CacheRequestRecord* request, const char* why)
{
    char text[200];
    // The reason is prefixed with the current level slot and cut to fit 200 bytes.
    std::snprintf(text, sizeof text, "Level %d: %s", g_WorldState.currentLevelSlot, why);
    CacheRejectRequest(request, text);
}

ByteView RequestView(const CacheRequestRecord* request)
{
    const CacheBlock* b = request->block;
    // A missing block or data gives an empty view, so the parsers see zero bytes and fail with a
    // reason.
    return b && b->data ? ByteView{b->data, b->size} : ByteView{};
}

// Byte j of record i of a plane table of n records (planes start at byte 8).
void PlaneRecord(const uint8_t* table, int32_t n, int32_t i, int32_t size, uint8_t* out)
{
    // Planes store byte j of every record together: with n = 3 records, byte 2 of record 1 is at 8
    // + 2*3 + 1 = 15.
    for (int32_t j = 0; j < size; ++j) out[j] = table[8 + static_cast<uint64_t>(j) * n + i];
}

} // namespace

// ---- Post-load routines ---------------------------------------------------------------------
void LinksFixup(void* context, CacheRequestRecord* request)
{
    // A null context means the global world.
    WorldState* world = context ? static_cast<WorldState*>(context) : &g_WorldState;
    if (!UnpackIfRnc(request, 1)) return;
    StoredLinks links;
    char why[160] = "";
    if (!ParseLinks(RequestView(request), &links, why, sizeof why)) {
        RejectLevel(request, why);
        return;
    }
    // Native copy: {instance count, region count}, then each key array and event array, 8-aligned.
    const uint64_t keys0 = Align8(8);
    const uint64_t keys1 = Align8(keys0 + 4ull * links.keys[0].count);
    const uint64_t events0 = Align8(keys1 + 4ull * links.keys[1].count);
    const uint64_t events1 = Align8(events0 + sizeof(LevelEvent) * static_cast<uint64_t>(links.events[0].count));
    const uint64_t total = Align8(events1 + sizeof(LevelEvent) * static_cast<uint64_t>(links.events[1].count));
    // The total must fit a positive 32-bit size before it is handed to CacheAllocOutput.
    if (total > 0x7FFFFFFF) {
        RejectLevel(request, "links too large");
        return;
    }
    CacheBlock* out = CacheAllocOutput(request, static_cast<uint32_t>(total));
    // A failed allocation commits null without a reason text.
    if (!out || !out->data) {
        CacheCommit(request, nullptr);
        return;
    }
    uint8_t* base = out->data;
    PutI32(base, links.events[0].count);
    PutI32(base + 4, links.events[1].count);
    if (links.keys[0].count > 0) std::memcpy(base + keys0, links.keys[0].data, 4ull * links.keys[0].count);
    if (links.keys[1].count > 0) std::memcpy(base + keys1, links.keys[1].data, 4ull * links.keys[1].count);
    if (links.events[0].count > 0)
        std::memcpy(base + events0, links.events[0].data, sizeof(LevelEvent) * links.events[0].count);
    if (links.events[1].count > 0)
        std::memcpy(base + events1, links.events[1].data, sizeof(LevelEvent) * links.events[1].count);
    world->instanceEventCount = links.events[0].count;
    world->regionEventCount = links.events[1].count;
    world->instanceEventKeys = reinterpret_cast<const int32_t*>(base + keys0);
    world->regionEventKeys = reinterpret_cast<const int32_t*>(base + keys1);
    world->instanceEvents = reinterpret_cast<LevelEvent*>(base + events0);
    world->regionEvents = reinterpret_cast<LevelEvent*>(base + events1);
    // Timed slots are reset here because they hold pointers into the event arrays that are being
    // replaced.
    TimedEventsInit(world);
    LevelEvent* lists[2] = {world->instanceEvents, world->regionEvents};
    const int32_t counts[2] = {world->instanceEventCount, world->regionEventCount};
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; i < counts[k]; ++i) {
            LevelEvent& e = lists[k][i];
            // Grouped events lose MAY_REFIRE, so a link group fires once; events whose persistent
            // bit is already set are marked PERSISTED.
            if (e.linkGroup != 0) e.state &= static_cast<uint8_t>(~EVENT_MAY_REFIRE);
            if (TestEventBit(world, e.persistentBit)) e.state |= EVENT_PERSISTED;
        }
    }
    CacheCommit(request, out);
}

void ParticleEffectsFixup(void* context, CacheRequestRecord* request)
{
    WorldState* world = context ? static_cast<WorldState*>(context) : &g_WorldState;
    // This routine allocates no output and commits nothing itself; only a rejection reaches the
    // cache.
    if (!UnpackIfRnc(request, 0)) return;
    // The table stays as stored: records are read through views that resolve their offsets. Ids
    // out of order or counts apart reject it; a bad record is refused when it is first spawned.
    ParticleEffectsTable table;
    char why[160] = "";
    // The object index's table count is passed to the open check together with the stored bytes.
    if (!ParticleEffectsOpen(RequestView(request), TableCount(world->objectsIndex.view), &table, why, sizeof why))
        RejectLevel(request, why);
}

void CollisionFixup(void* context, CacheRequestRecord* request)
{
    WorldState* world = context ? static_cast<WorldState*>(context) : &g_WorldState;
    if (!UnpackIfRnc(request, 1)) return;
    char why[160] = "";
    const ByteView view = RequestView(request);
    const uint32_t size = CollisionBuildSize(view, why, sizeof why);
    // A size of 0 means the mesh failed to parse, and why holds the reason.
    if (size == 0) {
        RejectLevel(request, why);
        return;
    }
    CacheBlock* out = CacheAllocOutput(request, size);
    if (!out || !out->data) {
        CacheCommit(request, nullptr);
        return;
    }
    CollisionBuildOptions options;
    // The options are fixed at load time: the automap bits of the current level and whether a
    // cinema camera is active.
    options.automapBits = AutomapBitsOfLevel(world, world->currentLevelSlot);
    options.cutsceneCamera = CinemaCameraActive();
    CollisionMesh mesh{};
    if (!CollisionBuild(view, out->data, out->size, options, &mesh, why, sizeof why)) {
        RejectLevel(request, why);
        return;
    }
    // The mesh is published before the box is computed; the box loop reads the same mesh.
    CollisionPublish(&mesh);
    // The level's box: the vertices' extent, floors to ceilings.
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const CollisionVertex& v = mesh.vertices[i];
        const float low[3] = {v.x, v.floorY, v.z};
        const float high[3] = {v.x, v.ceilingY, v.z};
        for (int32_t c = 0; c < 3; ++c) {
            if (i == 0 || low[c] < g_LevelBoundingBox[c]) g_LevelBoundingBox[c] = low[c];
            if (i == 0 || high[c] > g_LevelBoundingBox[3 + c]) g_LevelBoundingBox[3 + c] = high[c];
        }
    }
    CacheCommit(request, out);
}

void AnimatedInstancesFixup(void* /*context*/, CacheRequestRecord* request)
{
    if (!UnpackIfRnc(request, 1)) return;
    const ByteView view = RequestView(request);
    int32_t count = 0;
    char why[160] = "";
    if (!ParseAnimatedInstances(view, &count, why, sizeof why)) {
        RejectLevel(request, why);
        return;
    }
    // An 8-byte header, then count rows of INSTANCE_ROW_SIZE.
    const uint32_t outSize = 8 + static_cast<uint32_t>(count) * INSTANCE_ROW_SIZE;
    CacheBlock* out = CacheAllocOutput(request, outSize);
    if (!out || !out->data) {
        CacheCommit(request, nullptr);
        return;
    }
    if (count == 0) {
        // An empty entry, or a table of no rows: the record table still has its header.
        PutI32(out->data, INSTANCE_ROW_SIZE);
        PutI32(out->data + 4, 0);
    } else {
        // The parse above found {40, count} and every plane inside the bytes.
        DeinterleavePlaneTable(request->block->data, request->block->size, out->data, outSize, 0);
    }
    CacheCommit(request, out);
}

uint64_t GridSectionOutputSize(const int32_t counts[4])
{
    // A 32-byte header, then three sections of statics, grid objects and lights, each with an
    // 8-byte {record size, count} header and padded to 8. Compact and full statics share one
    // section.
    return 32 + Align8(8 + static_cast<uint64_t>(counts[0] + static_cast<uint64_t>(counts[1])) * sizeof(StaticObject)) +
           Align8(8 + static_cast<uint64_t>(counts[2]) * sizeof(GridObject)) +
           Align8(8 + static_cast<uint64_t>(counts[3]) * sizeof(LightVolume));
}

void GridSectionFixup(void* context, CacheRequestRecord* request)
{
    WorldState* world = context ? static_cast<WorldState*>(context) : &g_WorldState;
    if (!UnpackIfRnc(request, 1)) return;
    const ByteView view = RequestView(request);
    StoredGridSection stored;
    char why[160] = "";
    if (!ParseGridSection(view, &stored, why, sizeof why)) {
        RejectLevel(request, why);
        return;
    }
    const uint64_t total = GridSectionOutputSize(stored.counts);
    if (total > 0x7FFFFFFF) {
        RejectLevel(request, "grid section too large");
        return;
    }
    CacheBlock* out = CacheAllocOutput(request, static_cast<uint32_t>(total));
    if (!out || !out->data) {
        CacheCommit(request, nullptr);
        return;
    }
    uint8_t* base = out->data;
    // Zeroing leaves the unused light records and any padding at zero, since rejected lights are
    // never written.
    std::memset(base, 0, static_cast<size_t>(total));
    const int32_t statics = stored.counts[0] + stored.counts[1];
    const uint64_t at0 = 32;
    const uint64_t at1 = at0 + Align8(8 + static_cast<uint64_t>(statics) * sizeof(StaticObject));
    const uint64_t at2 = at1 + Align8(8 + static_cast<uint64_t>(stored.counts[2]) * sizeof(GridObject));
    // The header holds the section count 3, the three section offsets and the total size.
    PutI32(base, 3);
    PutI32(base + 4, static_cast<int32_t>(at0));
    PutI32(base + 8, static_cast<int32_t>(at1));
    PutI32(base + 12, static_cast<int32_t>(at2));
    PutI32(base + 16, static_cast<int32_t>(total));
    PutI32(base + at0, sizeof(StaticObject));
    PutI32(base + at0 + 4, statics);
    PutI32(base + at1, sizeof(GridObject));
    PutI32(base + at1 + 4, stored.counts[2]);
    PutI32(base + at2, sizeof(LightVolume));
    StaticObject* objects = reinterpret_cast<StaticObject*>(base + at0 + 8);
    GridObject* grid = reinterpret_cast<GridObject*>(base + at1 + 8);
    LightVolume* lights = reinterpret_cast<LightVolume*>(base + at2 + 8);

    uint8_t record[STORED_LIGHT_SIZE];
    int32_t lightCount = 0;
    // Lights are built first because each grid object's light set is computed from them. A light
    // that SetupLightRecord refuses is dropped, so the count written after the loop can be below
    // the stored count.
    for (int32_t i = 0; i < stored.counts[3]; ++i) {
        PlaneRecord(stored.parts[3].data, stored.counts[3], i, STORED_LIGHT_SIZE, record);
        if (SetupLightRecord(&lights[lightCount], record)) lightCount += 1;
    }
    PutI32(base + at2 + 4, lightCount);
    int32_t n = 0;
    // Compact statics come first, then full statics; n carries on across both loops so they fill
    // one array.
    for (int32_t i = 0; i < stored.counts[0]; ++i, ++n) {
        PlaneRecord(stored.parts[0].data, stored.counts[0], i, STORED_COMPACT_STATIC_SIZE, record);
        StaticInitCompact(&objects[n], record, ObjectIndexAddress(world, ReadI16(record + 8)), COMPACT_GRID_STEP);
        // Each static keeps the output block that also holds the light volumes.
        objects[n].lightBlock = out;
    }
    for (int32_t i = 0; i < stored.counts[1]; ++i, ++n) {
        PlaneRecord(stored.parts[1].data, stored.counts[1], i, STORED_FULL_STATIC_SIZE, record);
        StaticInitFull(&objects[n], record, ObjectIndexAddress(world, ReadU16(record + 40)));
        objects[n].lightBlock = out;
    }
    for (int32_t i = 0; i < stored.counts[2]; ++i) {
        PlaneRecord(stored.parts[2].data, stored.counts[2], i, STORED_GRID_OBJECT_SIZE, record);
        GridObject* g = &grid[i];
        GridObjectInit(g, record, ObjectIndexAddress(world, ReadU16(record + 20)));
        // A grid object whose persistent bit is already set loads as gone.
        if (TestGridObjectBit(world, g->persistentIndex)) g->flags |= SIMPLE_GONE;
        // The light set is sampled at half the object's height above its position.
        const float point[3] = {g->header.position[0], g->header.position[1] + ObjectHeight(&g->header) * 0.5f,
                                g->header.position[2]};
        ComputeStaticLightSet(lights, lightCount, point, &g->lightSet);
    }
    CacheCommit(request, out);
}

void LevelPathsFixup(void* context, CacheRequestRecord* request)
{
    (void)context;
    if (!UnpackIfRnc(request, 1)) return;
    const ByteView view = RequestView(request);
    int32_t paths = 0;
    char why[160] = "";
    if (!ParseLevelPaths(view, &paths, why, sizeof why)) {
        RejectLevel(request, why);
        return;
    }
    uint64_t points = 0;
    // A first pass counts the points so the block can be sized before anything is written.
    for (int32_t p = 0; p < paths; ++p) {
        StoredRecords r;
        LevelPathPoints(view, p, &r);
        points += static_cast<uint64_t>(r.count);
    }
    // {count, offset of the points, first point of each path and one past the last, end mode of
    // each path}, then the points.
    const uint64_t pointsAt = Align8(8 + 4ull * (static_cast<uint64_t>(paths) + 1) + 4ull * static_cast<uint64_t>(paths));
    const uint64_t total = pointsAt + points * sizeof(LevelPathPoint);
    if (total > 0x7FFFFFFF) {
        RejectLevel(request, "level paths too large");
        return;
    }
    CacheBlock* out = CacheAllocOutput(request, static_cast<uint32_t>(total));
    if (!out || !out->data) {
        CacheCommit(request, nullptr);
        return;
    }
    uint8_t* base = out->data;
    PutI32(base, paths);
    PutI32(base + 4, static_cast<int32_t>(pointsAt));
    LevelPathPoint* outPoints = reinterpret_cast<LevelPathPoint*>(base + pointsAt);
    int32_t next = 0;
    for (int32_t p = 0; p < paths; ++p) {
        // Path p's points start at index next; the entry after the last path, written after the
        // loop, holds the total, so point counts are differences of starts.
        PutI32(base + 8 + 4 * p, next);
        ByteView header;
        // The end mode is the first 16-bit value of the path's first entry, or 0 when that entry
        // is missing or shorter than 2 bytes.
        const bool hasHeader = TableEntryView(view, p, &header) && TableEntryView(header, 0, &header) && header.size >= 2;
        PutI32(base + 8 + 4 * (paths + 1) + 4 * p, hasHeader ? ReadI16(header.data) : 0);
        StoredRecords r;
        LevelPathPoints(view, p, &r);
        for (int32_t i = 0; i < r.count; ++i, ++next) {
            const uint8_t* s = r.data + static_cast<uint64_t>(i) * PATH_POINT_SIZE;
            LevelPathPoint& q = outPoints[next];
            q.position[0] = ReadF32(s);
            q.position[1] = ReadF32(s + 4);
            q.position[2] = ReadF32(s + 8);
            const int32_t region = ReadI32(s + 12);
            // A region index of -1 means no region.
            q.region = region == -1 ? nullptr : RegionByIndex(&g_WorldState, region);
            q.angle = ReadF32(s + 16);
            WrapAngle(&q.angle);
            q.word5 = ReadI32(s + 20);
            q.word6 = ReadI32(s + 24);
        }
    }
    PutI32(base + 8 + 4 * paths, next);
    CacheCommit(request, out);
}

// ---- Attribute records ----------------------------------------------------------------------
namespace {

bool Near(float a, float b)
{
    return std::fabs(a - b) <= 0.1f;
}

} // namespace

void IntelligenceFixup(WorldState* world)
{
    for (int32_t i = 0; i < world->intelligenceCount; ++i) {
        TypeAttributes* a = &world->intelligence[i];
        // Platform records whose floats at 32, 36 and 40 are each within 0.1 of these values lose
        // bit 0 of word 20.
        if (a->objectClass == CLASS_PLATFORM && Near(AttrFloat(a, 32), 307.2f) && Near(AttrFloat(a, 36), 256.0f) &&
            Near(AttrFloat(a, 40), 1228.8f)) {
            AttrSetWord(a, 20, AttrWord(a, 20) & ~1u);
        }
    }
    // The records as read, for the network adjustments (made afresh for every network game).
    if (world->intelligenceOriginal) CacheFree(world->intelligenceOriginal);
    world->intelligenceOriginal = nullptr;
    if (world->intelligenceCount > 0) {
        const uint32_t bytes = static_cast<uint32_t>(world->intelligenceCount) * sizeof(TypeAttributes);
        world->intelligenceOriginal = CacheAlloc(bytes, CACHE_NEVER_MOVED | CACHE_LOCKED, "intelligence copy");
        if (world->intelligenceOriginal && world->intelligenceOriginal->data)
            std::memcpy(world->intelligenceOriginal->data, world->intelligence, bytes);
    }
}

namespace {

void NetCharacterAttributes(TypeAttributes* a)
{
    // The character's network row: its speed (times the game's speed multiplier when set), its
    // health and its maximum health, both raised by the arena health in the arena games.
    const WorldHooks& h = g_WorldHooks;
    NetCharacterRow row{};
    // When the hook finds no row, the record keeps its values.
    if (h.netCharacterRow(a->typeWord, &row) == 0) return;
    float speed = row.speed;
    // The multiplier applies only when it is positive.
    if (*h.netSpeedMultiplier > 0.0f) speed *= *h.netSpeedMultiplier;
    AttrSetFloat(a, 28, speed);
    // The arena bonus is added to both health words only when the hook reports an arena game.
    const int32_t bonus = h.netArenaGame() != 0 ? *h.netArenaHealth : 0;
    AttrSetWord(a, 24, static_cast<uint32_t>(row.health + bonus));
    AttrSetWord(a, 68, static_cast<uint32_t>(row.maxHealth + bonus));
}

} // namespace

void IntelligenceNetworkAdjust(WorldState* world)
{
    // Every call restores the records as read, so the adjustments below never build on an earlier
    // network game.
    if (!world->intelligenceOriginal || !world->intelligenceOriginal->data) return;
    std::memcpy(static_cast<void*>(world->intelligence), world->intelligenceOriginal->data,
                static_cast<size_t>(world->intelligenceCount) * sizeof(TypeAttributes));
    // Outside a network session the records are only restored.
    if (!g_NetSessionOpen) return;
    for (int32_t i = 0; i < world->intelligenceCount; ++i) {
        TypeAttributes* a = &world->intelligence[i];
        if (a->objectClass == CLASS_STATIC && g_WorldHooks.netCaptureTheFlag() == 0 && a->typeWord == 9876) a->flags &= ~0x38u;
        if (a->objectClass != CLASS_PLAYER) continue;
        a->flags &= ~0x4u;
        // The height is read before the scaling below changes the float at 48.
        if (a->typeWord == 0) world->netPlayerHeight = AttrFloat(a, 48);
        if (a->typeWord != 10) {
            const float v = AttrFloat(a, 60);
            if (v > 0.5f) {
                // Values above 0.5 move halfway toward 0.5: 0.9 becomes 0.7, and the same value is
                // written to 56, 60 and 64.
                const float adjusted = (v - 0.5f) * 0.5f + 0.5f;
                AttrSetFloat(a, 56, adjusted);
                AttrSetFloat(a, 60, adjusted);
                AttrSetFloat(a, 64, adjusted);
            }
        }
        const float factor = a->typeWord == 10 ? 2.4f : 4.0f;
        // This uses the float at 60 before the 1.25 scaling below. For type 0 with 0.7 at 60 and
        // 3.0 at 48: 0.7 * 4 * 2.0 * 1.25 = 7.0.
        AttrSetFloat(a, 48, AttrFloat(a, 60) * factor * (AttrFloat(a, 48) * 2.0f / 3.0f) * 1.25f);
        const int32_t scaled[] = {40, 44, 56, 60, 64};
        for (int32_t offset : scaled) AttrSetFloat(a, offset, AttrFloat(a, offset) * 1.25f);
        // The network row then overwrites the speed and both health words set above.
        NetCharacterAttributes(a);
    }
    if (g_WorldHooks.netAllPlaySame() == 0) return;
    // Every character plays like the first one; the record of kind 10 is set apart first.
    const TypeAttributes* first = nullptr;
    // The first player record of type 0 is the model for the others.
    for (int32_t i = 0; i < world->intelligenceCount && first == nullptr; ++i) {
        const TypeAttributes* a = &world->intelligence[i];
        if (a->objectClass == CLASS_PLAYER && a->typeWord == 0) first = a;
    }
    for (int32_t i = 0; i < world->intelligenceCount; ++i) {
        TypeAttributes* a = &world->intelligence[i];
        if (a->objectClass != CLASS_PLAYER || a->typeWord != 10) continue;
        // Type 10 records get fixed values instead of a copy.
        AttrSetWord(a, 24, 100);
        AttrSetFloat(a, 28, 1.0f);
        AttrSetFloat(a, 32, 1.0f);
        AttrSetFloat(a, 36, 0.0f);
    }
    if (first == nullptr) return;
    for (int32_t i = 0; i < world->intelligenceCount; ++i) {
        TypeAttributes* a = &world->intelligence[i];
        if (a->objectClass != CLASS_PLAYER || a == first || a->typeWord == 10) continue;
        // Copies 52 bytes of params from the model; type 10 records and the model itself are left
        // out.
        std::memcpy(a->params, first->params, 68 + 4 - 20);
    }
}

// ---- Warp destinations ----------------------------------------------------------------------
namespace {

// The "warp dests" entry of the cartridge index (synchronous), checked; null when none.
CacheBlock* ReadWarpDests(StoredWarpDests* out)
{
    *out = StoredWarpDests{};
    const uint8_t* words = nullptr;
    // The root table is read synchronously and freed once the entry has been looked up.
    CacheBlock* root = CacheReadTable(&words, 0, "cartridge index");
    if (!root) return nullptr;
    uint32_t address = 0;
    uint32_t size = 0;
    CacheBlock* block = nullptr;
    // An entry smaller than 8 bytes is treated as missing.
    if (FileTableEntryChecked(ByteView{words, root->size}, 0, CART_WARP_DESTS, &address, &size) && size >= 8)
        block = CacheRequest(address, size, TABLE_REQUEST_FLAGS, nullptr, nullptr, "warp dests", 1);
    CacheFree(root);
    if (!block || !block->data) return nullptr;
    char why[160] = "";
    if (!ParseWarpDests(ByteView{block->data, block->size}, out, why, sizeof why)) {
        WorldReport("Bad data table \"warp dests\": %s", why);
        CacheFree(block);
        return nullptr;
    }
    // The caller owns the block and must free it; the views in out point into it.
    return block;
}

struct WarpPick {
    WarpPick* prev;
    WarpPick* next;
    const uint8_t* record;
};

} // namespace

int32_t PickWarpDests(WorldState* /*world*/, int32_t levelSlot, int32_t key, void* out, int32_t n)
{
    StoredWarpDests dests;
    CacheBlock* block = ReadWarpDests(&dests);
    if (!block) return 0;
    // At most 64 records are collected; any beyond that are ignored.
    constexpr int32_t kMax = 64;
    WarpPick picks[kMax];
    ListHeader list;
    ListInit(&list, offsetof(WarpPick, prev), offsetof(WarpPick, next));
    int32_t first = 0;
    int32_t end = dests.keys.count;
    // With key -1 every record is a candidate. Otherwise the range runs from the first to the last
    // record with the key, and no match leaves it empty.
    if (key != -1) {
        first = end;
        for (int32_t i = 0; i < dests.keys.count; ++i) {
            if (ReadI32(dests.keys.data + 4 * i) == key) {
                if (first == dests.keys.count) first = i;
                end = i + 1;
            }
        }
        if (first == dests.keys.count) end = first;
    }
    int32_t collected = 0;
    for (int32_t i = first; i < end && collected < kMax; ++i) {
        const uint8_t* r = dests.records.data + static_cast<uint64_t>(i) * WARP_DEST_SIZE;
        // levelSlot -1 accepts records of any level.
        if (levelSlot != -1 && ReadU16(r + 16) != levelSlot) continue;
        picks[collected] = WarpPick{nullptr, nullptr, r};
        ListPushHead(&list, &picks[collected]);
        collected += 1;
    }
    int32_t taken = 0;
    uint8_t* dest = static_cast<uint8_t*>(out);
    while (taken < n && list.count > 0) {
        // Picks are pushed at the head, so ordered picking takes the last collected record first;
        // otherwise a random member is taken. out needs room for n records.
        WarpPick* p = *g_WorldHooks.netOrderedWarpPick ? static_cast<WarpPick*>(list.head) : static_cast<WarpPick*>(ListRandomMember(&list));
        std::memcpy(dest + static_cast<size_t>(taken) * WARP_DEST_SIZE, p->record, WARP_DEST_SIZE);
        ListRemove(&list, p);
        taken += 1;
    }
    CacheFree(block);
    return taken;
}

// Squared distances are compared; on a tie the earlier record is kept. Returns the chosen record's
// key, or 0 with found cleared when the level has no records.
int32_t NearestWarpDest(WorldState* /*world*/, const float position[3], int32_t levelSlot, void* out, int32_t* found)
{
    *found = 0;
    StoredWarpDests dests;
    CacheBlock* block = ReadWarpDests(&dests);
    if (!block) return 0;
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < dests.records.count; ++i) {
        const uint8_t* r = dests.records.data + static_cast<uint64_t>(i) * WARP_DEST_SIZE;
        if (ReadU16(r + 16) != levelSlot) continue;
        float d = 0.0f;
        for (int32_t c = 0; c < 3; ++c) {
            const float e = ReadF32(r + 4 * c) - position[c];
            d += e * e;
        }
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    int32_t key = 0;
    if (best >= 0) {
        std::memcpy(out, dests.records.data + static_cast<uint64_t>(best) * WARP_DEST_SIZE, WARP_DEST_SIZE);
        key = ReadI32(dests.keys.data + 4 * best);
        *found = 1;
    }
    CacheFree(block);
    return key;
}

// ---- Level paths ------------------------------------------------------------------------------
int32_t LevelPathCount(const WorldState* world)
{
    const ByteView v = world->levelPaths.view;
    // A missing view, or one shorter than its 8-byte header, counts as no paths.
    return v.data && v.size >= 8 ? ReadI32(v.data) : 0;
}

int32_t LevelPathPointCount(const WorldState* world, int32_t path)
{
    const ByteView v = world->levelPaths.view;
    if (path < 0 || path >= LevelPathCount(world)) return 0;
    // The count is the difference of this path's start and the next one, which is the total for
    // the last path.
    return ReadI32(v.data + 8 + 4 * (path + 1)) - ReadI32(v.data + 8 + 4 * path);
}

int32_t LevelPathEndMode(const WorldState* world, int32_t path)
{
    const ByteView v = world->levelPaths.view;
    const int32_t n = LevelPathCount(world);
    if (path < 0 || path >= n) return 0;
    // End modes follow the n + 1 start entries.
    return ReadI32(v.data + 8 + 4 * (n + 1) + 4 * path);
}

const LevelPathPoint* LevelPathPointAt(const WorldState* world, int32_t path, int32_t i)
{
    if (i < 0 || i >= LevelPathPointCount(world, path)) return nullptr;
    const ByteView v = world->levelPaths.view;
    // The points begin at the offset stored in the second header word.
    const LevelPathPoint* points = reinterpret_cast<const LevelPathPoint*>(v.data + ReadI32(v.data + 4));
    return &points[ReadI32(v.data + 8 + 4 * path) + i];
}

int32_t NearestLevelPathPoint(const WorldState* world, int32_t path, const float position[3])
{
    // Returns -1 for a path with no points; on a tie the earlier point is kept.
    int32_t best = -1;
    float bestDistance = 0.0f;
    const int32_t n = LevelPathPointCount(world, path);
    for (int32_t i = 0; i < n; ++i) {
        const LevelPathPoint* p = LevelPathPointAt(world, path, i);
        float d = 0.0f;
        for (int32_t c = 0; c < 3; ++c) d += (p->position[c] - position[c]) * (p->position[c] - position[c]);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// ---- Level queries ---------------------------------------------------------------------------
int32_t LevelWorldNumber(int32_t id)
{
    // 99 gives 0. For w from 1 to 6, ids from w*1000 to w*1000+998 give w and w*1000+999 gives 0;
    // any other id gives -1. So 3042 gives 3, 2999 gives 0 and 7100 gives -1.
    if (id == 99) return 0;
    for (int32_t w = 1; w <= 6; ++w) {
        if (id >= w * 1000 && id <= w * 1000 + 998) return w;
        if (id == w * 1000 + 999) return 0;
    }
    return -1;
}

void GetLevelName(WorldState* world, int32_t slot, char* buffer, int32_t size)
{
    if (!buffer || size <= 0) return;
    uint32_t address = 0;
    uint32_t bytes = 0;
    // Any lookup failure returns with the buffer untouched.
    if (!FileTableEntryChecked(world->levelsIndex.view, world->levelsIndexAddress, slot, &address, &bytes)) return;
    const uint8_t* words = nullptr;
    CacheBlock* index = CacheReadTable(&words, address, "level index");
    if (!index) return;
    uint32_t nameAddress = 0;
    uint32_t nameSize = 0;
    if (FileTableEntryChecked(ByteView{words, index->size}, address, LEVEL_NAME, &nameAddress, &nameSize) &&
        nameSize > 0) {
        // At most size bytes of the stored name are copied.
        const uint32_t take = nameSize < static_cast<uint32_t>(size) ? nameSize : static_cast<uint32_t>(size);
        CacheBlock* name = CacheRequest(nameAddress, nameSize, TABLE_REQUEST_FLAGS, nullptr, nullptr, "level name", 1);
        if (name && name->data) std::memcpy(buffer, name->data, take);
        if (name) CacheFree(name);
    }
    CacheFree(index);
}

int32_t MatrixCountForLevel(int32_t levelId, int32_t splitScreen)
{
    int32_t n = 1600;
    // 7601 is also in the special list, but it is tested first and so gets 1200, not 3200. Split
    // screen adds 1024: 7100 in split screen gives 4224.
    if (levelId == 7601) n = 1200;
    else if (IsSpecialLevelId(levelId)) n = 3200;
    return splitScreen ? n + 1024 : n;
}

int32_t IsSpecialLevelId(int32_t id)
{
    static const int32_t kIds[] = {4666, 7100, 7200, 7300, 7400, 7401, 7500, 7501, 7601, 7602};
    for (int32_t k : kIds) {
        if (k == id) return 1;
    }
    return 0;
}
