// worldtick.cpp -- the frame's update of the loaded level: the frame lists and their collectors,
// the grid sections near the views, the draw passes, the objects' ticks, the sky, the event
// statics, and the queries run against the frame lists (nearest objects, proximity, splash).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "actors/objectclasses.h"
#include "actors/particles.h"
#include "audio/audio.h"
#include "audio/soundengine.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/lists.h"
#include "base/math.h"
#include "data/streaming.h"
#include "render/displaylist.h"
#include "render/effects.h"
#include "render/lights.h"
#include "render/simplebatch.h"
#include "render/viewvolume.h"
#include "world/levelparse.h"
#include "world/movement_internal.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

constexpr float SKY_TURN_PER_TICK = 0.08726647f;   // 5 degrees
constexpr int32_t RELIGHT_SYNC_FRAMES = 8;
constexpr uint32_t STATIC_EVENTS = 0x8;
constexpr uint32_t STATIC_SORTED = 0x4;
constexpr uint32_t ACTOR_SORTED = 0x4;
constexpr int32_t EVENT_STATIC_GUARDED_TYPE = 51;
constexpr int32_t GUARD_ITEM = 4383;
constexpr int32_t TICK_EVENT_ONLY = 8;
constexpr uint32_t ROW_NOT_DRAWN = 0x10000;
constexpr uint32_t ACTOR_PROXIMITY = 0x2;
constexpr uint32_t ACTOR_ANIM_LOCKED = 0x400;
constexpr uint32_t ATTR_REGISTERED = 0x100;
constexpr uint32_t ATTR_REGISTERED_IN_CINEMA = 0x200;
constexpr uint8_t NOT_LISTED = 255;

bool RectMeetsBox2d(const float rect[4], const float box2d[4])
{
    return rect[2] >= box2d[0] && rect[0] <= box2d[2] && rect[3] >= box2d[1] && rect[1] <= box2d[3];
}

uint32_t DifficultyMask()
{
    return static_cast<uint32_t>(*g_WorldHooks.difficulty);
}

bool MeetsDifficulty(const TypeAttributes* a)
{
    return a && (a->flags & DifficultyMask()) != 0;
}

float Distance2(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The views in use, or the built-in view alone when none is.
int32_t ViewCount()
{
    return g_WorldHooks.usedViewCount() > 0 ? g_WorldHooks.usedViewCount() : 1;
}

ViewRecord* FirstView() { return g_WorldHooks.firstView(); }

ViewRecord* ViewAt(int32_t i)
{
    ViewRecord* view = g_WorldHooks.firstView();
    for (int32_t k = 0; k < i; ++k) {
        ViewRecord* next = g_WorldHooks.viewParts(view).next;
        if (next == nullptr) break;
        view = next;
    }
    return view;
}

// The 2-D boxes of the views a pass tests against, fetched once for the pass (pointers into the
// views, so each test reads a box as it is then). A list longer than the record holds is tested
// view by view instead.
struct ViewBoxes2d {
    static constexpr int32_t CAPACITY = 4;   // a split screen has four views at most
    const float* box2d[CAPACITY] = {};
    int32_t count = 0;
    bool whole = true;
};

ViewBoxes2d CollectViewBoxes2d()
{
    ViewBoxes2d boxes;
    const int32_t views = ViewCount();
    ViewRecord* view = g_WorldHooks.firstView();
    for (int32_t v = 0; v < views; ++v) {
        if (boxes.count == ViewBoxes2d::CAPACITY) {
            boxes.whole = false;
            break;
        }
        const ViewParts parts = g_WorldHooks.viewParts(view);
        boxes.box2d[boxes.count++] = parts.box2d;
        // Past the last view the list repeats it, which adds nothing to an "any view" test.
        if (parts.next == nullptr) break;
        view = parts.next;
    }
    return boxes;
}

bool RectMeetsAnyView(const float rect[4], const ViewBoxes2d& boxes)
{
    if (!boxes.whole) {
        for (int32_t v = 0; v < ViewCount(); ++v) {
            if (RectMeetsBox2d(rect, g_WorldHooks.viewParts(ViewAt(v)).box2d)) return true;
        }
        return false;
    }
    for (int32_t v = 0; v < boxes.count; ++v) {
        if (RectMeetsBox2d(rect, boxes.box2d[v])) return true;
    }
    return false;
}

template <typename T>
void Add(T** list, int32_t* count, int32_t capacity, T* item)
{
    if (*count < capacity) list[(*count)++] = item;
}


bool SectionIsEmpty(const CacheBlock* block)
{
    int32_t statics = 0;
    int32_t grid = 0;
    int32_t lights = 0;
    SectionRecords<StaticObject>(block, 0, &statics);
    SectionRecords<GridObject>(block, 1, &grid);
    SectionRecords<LightVolume>(block, 2, &lights);
    return statics == 0 && grid == 0 && lights == 0;
}

// A float edge table {int32, int32 count, floats}.
const float* EdgeTable(ByteView bounds, int32_t entry, int32_t* count)
{
    *count = 0;
    ByteView edges;
    if (!TableEntryView(bounds, entry, &edges) || edges.size < 8) return nullptr;
    int32_t n = 0;
    std::memcpy(&n, edges.data + 4, 4);
    if (n <= 0 || 8 + static_cast<uint64_t>(n) * 4 > edges.size) return nullptr;
    *count = n;
    return reinterpret_cast<const float*>(edges.data + 8);
}

// First index whose high edge is at least low, last whose low edge is at most high.
bool SpanOf(const float* lows, const float* highs, int32_t n, float low, float high, int32_t* first, int32_t* last)
{
    *first = 0;
    while (*first < n && highs[*first] < low) ++*first;
    *last = n - 1;
    while (*last >= 0 && lows[*last] > high) --*last;
    return *first <= *last;
}

bool StaticVisibleToView(const StaticObject* s, const ViewParts& parts)
{
    if (!(s->visibilityMask & parts.mask)) return false;
    if (!BoxesOverlap(s->box, parts.box)) return false;
    return BoxInsidePlanes(parts.planes, s->box) != 0;
}

// The view's parts are the pass's own: drawing moves no camera, so its mask and boxes hold.
void DrawSectionStatics(WorldState* world, ViewRecord* view, const ViewParts& parts, CacheBlock* block)
{
    int32_t count = 0;
    StaticObject* statics = SectionRecords<StaticObject>(block, 0, &count);
    for (int32_t i = 0; i < count; ++i) {
        StaticObject* s = &statics[i];
        if (!MeetsDifficulty(s->header.attributes)) continue;
        if (world->levelFrameCounter == 0) StaticLitVerticesPrepare(s);
        if (!StaticVisibleToView(s, parts)) continue;
        if (s->flags & STATIC_EVENTS) {
            const int32_t typeId = TypeIdByIndex(world, s->header.typeIndex);
            if (typeId != EVENT_STATIC_GUARDED_TYPE || g_WorldHooks.playerHoldsItem(g_WorldHooks.firstPlayer(), GUARD_ITEM))
                Add(world->eventStatics, &world->eventStaticCount, MAX_EVENT_STATICS, &s->header);
        } else if (s->flags & STATIC_SORTED) {
            Add(world->sortedDraws, &world->sortedDrawCount, MAX_SORTED_DRAWS, &s->header);
        } else {
            StaticObjectDraw(s, view);
        }
    }
    GridObject* grid = SectionRecords<GridObject>(block, 1, &count);
    for (int32_t i = 0; i < count; ++i) {
        GridObject* g = &grid[i];
        if (!MeetsDifficulty(g->header.attributes)) continue;
        if (!(g->flags & SIMPLE_DRAWABLE) || (g->flags & SIMPLE_GONE)) continue;
        if (!(g->visibilityMask & parts.mask) || !BoxesOverlap(g->box, parts.box) || !BoxInsidePlanes(parts.planes, g->box))
            continue;
        if (g->flags & SIMPLE_SORTED) Add(world->sortedDraws, &world->sortedDrawCount, MAX_SORTED_DRAWS, &g->header);
        else DrawSimpleInstance(g);
    }
}

} // namespace

// ---- Lighting key ------------------------------------------------------------------------------
uint32_t WorldLightingKey()
{
    int32_t brightness = *g_WorldHooks.lightingGamma;
    brightness = brightness < 0 ? 0 : (brightness > 255 ? 255 : brightness);
    uint32_t key = static_cast<uint32_t>(brightness);
    if (*g_WorldHooks.activeCheats & CHEAT_BLACKOUT) key |= 0x100;
    if (*g_WorldHooks.activeCheats & CHEAT_SUGARY_STRIPES) key |= 0x200;
    return key;
}

// ---- Frame lists -------------------------------------------------------------------------------
void FrameRegisterObject(WorldState* w, ObjectHeader* object)
{
    ActorRecord* actor = AsActor(object);
    if (actor) ActorNewFrame(actor);
    if (ObjectIsCollidable(object)) Add(w->collidable, &w->collidableCount, MAX_COLLIDABLE_OBJECTS, object);
    if (actor && (actor->flags & ACTOR_ACTIVE) && !(actor->flags & ACTOR_FROZEN) &&
        !(actor->ai.CurrentRow && (actor->ai.CurrentRow->Flags & ROW_NOT_DRAWN)))
        Add(w->drawnActors, &w->drawnActorCount, MAX_DRAWN_ACTORS, actor);
    Add(w->ticked, &w->tickedCount, MAX_TICKED_OBJECTS, object);
    const int32_t objectClass = ClassOf(object);
    if (objectClass == CLASS_CREATURE && actor) {
        // A creature keeps its place in the list; one left out is marked "not listed".
        if (w->creatureCount < MAX_FRAME_CREATURES) {
            actor->ai.ThinkSlot = static_cast<uint8_t>(w->creatureCount);
            w->creatures[w->creatureCount++] = actor;
        } else {
            actor->ai.ThinkSlot = NOT_LISTED;
        }
    }
    if (actor && (actor->flags & ACTOR_PROXIMITY))
        Add(w->proximityTriggers, &w->proximityTriggerCount, MAX_PROXIMITY_TRIGGERS, object);
    if (objectClass == CLASS_THROWABLE && actor) Add(w->throwables, &w->throwableCount, MAX_FRAME_THROWABLES, actor);
    const int32_t typeId = ObjectTypeId(object);
    if (typeId == 1615) Add(w->type1615, &w->type1615Count, MAX_TYPE_1615_OBJECTS, object);
    if (typeId == 1613) Add(w->type1613, &w->type1613Count, MAX_TYPE_1613_OBJECTS, object);
}

constexpr float THINK_CARRY_SLACK = 1e-4f;

// The turn to choose targets goes round the creature list in game time, one place each 33 ms, not
// one a frame: a frame of a turn or more takes the nearest whole number of turns (one at 30 frames
// a second, two at 15), shorter frames add up until they make one (every other frame at 60). Each
// turn moves the counter on by one and back to 0 at the list's end. So a creature's turn comes
// after the same game time at any of these rates.
static void AdvanceThinkCounter(WorldState* w)
{
    const float turns = g_FrameTicks / CREATURE_THINK_TICKS;
    int32_t due = 0;
    if (turns >= 1.0f) {
        due = static_cast<int32_t>(std::lround(turns));
        w->creatureThinkCarry = 0.0f;
    } else {
        w->creatureThinkCarry += turns;
        // Two half turns (16.5 ms frames) make a whole one, not a rounding's hair less.
        if (w->creatureThinkCarry >= 1.0f - THINK_CARRY_SLACK) {
            due = 1;
            w->creatureThinkCarry = std::max(0.0f, w->creatureThinkCarry - 1.0f);
        }
    }
    // Every creature takes at most one turn a frame. With none listed the counter stays at 0 and
    // the turns go to what holds place 0.
    if (w->creatureCount > 0 && due > w->creatureCount) due = w->creatureCount;
    w->creatureThinkCount = due;
    for (int32_t i = 0; i < due; ++i) {
        w->creatureRoundRobin += 1;
        if (w->creatureRoundRobin >= w->creatureCount) w->creatureRoundRobin = 0;
    }
}

void CollectLevelActors(WorldState* w)
{
    w->tickedCount = 0;
    w->creatureCount = 0;
    w->proximityTriggerCount = 0;
    g_WorldHooks.playersCollectVisible(w);
    const bool cinemaCamera = CinemaCameraActive() != 0;
    const bool strict = !(cinemaCamera || w->specialLevel);
    const bool single = ViewCount() == 1;
    const ViewPlane* firstPlanes = ViewPartsOf(FirstView()).planes;
    const bool ctf = g_NetSessionOpen && g_WorldHooks.netCaptureTheFlag() != 0;
    for (int32_t i = w->playerStartCount; i < w->actorCount; ++i) {
        ActorRecord* a = &w->levelActors[i];
        if (!(a->flags & ACTOR_IN_PLAY)) continue;
        const TypeAttributes* attributes = a->header.attributes;
        const int32_t objectClass = ClassOf(&a->header);
        bool in = false;
        if (MeetsDifficulty(attributes)) {
            if (!strict || (a->flags & (ACTOR_PROXIMITY | ACTOR_ANIM_LOCKED)) || a->player.running ||
                objectClass == CLASS_GENERATOR || ObjectIsCollidable(&a->header)) {
                in = BoxesOverlap(a->viewBox, g_WorldHooks.activeBox);
            } else {
                in = BoxesOverlap(a->viewBox, g_WorldHooks.visibleBox) &&
                     (!single || BoxInsidePlanes(firstPlanes, a->viewBox));
            }
        }
        a->flags &= ~ACTOR_FROZEN;
        if (!in && a->networkHandle != 0) {
            a->flags |= ACTOR_FROZEN;
            a->flags &= ~ACTOR_POSED;
            in = true;
        }
        if (ctf && objectClass == CLASS_PLATFORM) in = true;
        const uint32_t registerBit = cinemaCamera ? ATTR_REGISTERED_IN_CINEMA : ATTR_REGISTERED;
        const bool registers = attributes && ((attributes->flags & registerBit) ||
                                              (!cinemaCamera && objectClass == CLASS_PLAYER));
        if (in && registers) FrameRegisterObject(w, &a->header);
        else a->flags &= ~ACTOR_POSED;
    }
    ActorPoolCull(&w->actorPool, g_WorldHooks.visibleBox);
    AdvanceThinkCounter(w);
}

// ---- Grid sections -------------------------------------------------------------------------------
void CollectGridSections(WorldState* w)
{
    if (!w->gridBounds.block || w->gridSectionsAddress == 0) return;
    StoredGridBounds bounds;
    if (!ParseGridBounds(w->gridBounds.view, &bounds, nullptr, 0)) return;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t check = 0;
    const float* columnLow = EdgeTable(w->gridBounds.view, 0, &columns);
    const float* columnHigh = EdgeTable(w->gridBounds.view, 1, &check);
    const float* rowLow = EdgeTable(w->gridBounds.view, 2, &rows);
    const float* rowHigh = EdgeTable(w->gridBounds.view, 3, &check);
    if (!columnLow || !columnHigh || !rowLow || !rowHigh) return;
    const float* box = g_WorldHooks.activeBox;
    int32_t c0, c1, r0, r1;
    if (!SpanOf(columnLow, columnHigh, columns, box[0], box[3], &c0, &c1)) return;
    if (!SpanOf(rowLow, rowHigh, rows, box[2], box[5], &r0, &r1)) return;
    const ViewBoxes2d views = CollectViewBoxes2d();
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            if (w->frameSectionCount >= MAX_FRAME_GRID_SECTIONS) return;
            const int32_t cell = r * columns + c;
            const uint8_t* record = bounds.cells.data + static_cast<uint64_t>(cell) * GRID_CELL_SIZE;
            float rect[4];
            int32_t empty = 0;
            std::memcpy(rect, record, sizeof rect);
            std::memcpy(&empty, record + 16, 4);
            if (empty != 0) continue;
            if (!RectMeetsAnyView(rect, views)) continue;
            uint32_t address = 0;
            uint32_t size = 0;
            if (!FileTableEntryChecked(w->gridSections.view, w->gridSectionsAddress, cell, &address, &size) || size == 0)
                continue;
            CacheBlock* block = CacheRequest(address, size, GRID_SECTION_FLAGS, w, GridSectionFixup, "grid section", 0);
            if (!block) continue;   // still loading: next frame
            if (!block->data || SectionIsEmpty(block)) {
                CacheRelease(block);
                continue;
            }
            WorldState::FrameSection& s = w->frameSections[w->frameSectionCount];
            s.block = block;
            std::memcpy(s.bounds, rect, sizeof rect);
            int32_t lights = 0;
            const LightVolume* volumes = SectionRecords<LightVolume>(block, 2, &lights);
            w->frameLights[w->frameSectionCount] = LightVolumeList{volumes, lights};
            if (lights > 0) w->frameSectionsLit = 1;
            w->frameSectionCount += 1;
        }
    }
}

void ReleaseGridSections(WorldState* w)
{
    for (int32_t i = 0; i < w->frameSectionCount; ++i) {
        if (w->frameSections[i].block) CacheRelease(w->frameSections[i].block);
        w->frameSections[i] = WorldState::FrameSection{};
        w->frameLights[i] = LightVolumeList{nullptr, 0};
    }
    w->frameSectionCount = 0;
    w->frameSectionsLit = 0;
    w->collidableCount = 0;
    w->sortedDrawCount = 0;
    SetLevelLightVolumes(nullptr, 0);
}

void CollectVisibleStatics(WorldState* w)
{
    for (int32_t si = 0; si < w->frameSectionCount; ++si) {
        CacheBlock* block = w->frameSections[si].block;
        int32_t count = 0;
        StaticObject* statics = SectionRecords<StaticObject>(block, 0, &count);
        for (int32_t i = 0; i < count; ++i) {
            StaticObject* s = &statics[i];
            if (!MeetsDifficulty(s->header.attributes) || !BoxesOverlap(s->box, g_WorldHooks.activeBox)) continue;
            StaticLitVerticesKeepAlive(s);
            if (ObjectIsCollidable(&s->header))
                Add(w->collidable, &w->collidableCount, MAX_COLLIDABLE_OBJECTS, &s->header);
        }
        GridObject* grid = SectionRecords<GridObject>(block, 1, &count);
        for (int32_t i = 0; i < count; ++i) {
            GridObject* g = &grid[i];
            if (!MeetsDifficulty(g->header.attributes) || (g->flags & (SIMPLE_GONE | 0x40))) continue;
            if (w->relight) {
                const float point[3] = {g->header.position[0], g->header.position[1] + ObjectHeight(&g->header) * 0.5f,
                                        g->header.position[2]};
                SampleStaticLights(w, point, &g->lightSet);
            }
            if (!BoxesOverlap(g->box, g_WorldHooks.activeBox)) continue;
            SimpleInstanceTimers(g);
            Add(w->collidable, &w->collidableCount, MAX_COLLIDABLE_OBJECTS, &g->header);
        }
    }
    CollectVisibleSimpleInstances(&w->simples, w);
}

void CollectVisibleSimpleInstances(SimpleInstancePool* pool, WorldState* w)
{
    for (SimpleInstance* s = pool->activeHead; s; s = s->next) {
        if ((s->flags & SIMPLE_GONE) || !(s->flags & SIMPLE_DRAWABLE)) continue;
        if (!ObjectIsCollidable(&s->header) || !BoxesOverlap(s->box, g_WorldHooks.activeBox)) continue;
        Add(w->collidable, &w->collidableCount, MAX_COLLIDABLE_OBJECTS, &s->header);
    }
}

void StepEventStatics(WorldState* w)
{
    w->subTickAccumulator += g_FrameTicks;
    bool tickFrame = false;
    if (w->subTickAccumulator > 0.0f) {
        w->subTickAccumulator -= std::floor(w->subTickAccumulator) + 1.0f;
        tickFrame = true;
    }
    for (int32_t i = 0; i < w->eventStaticCount; ++i) {
        ObjectHeader* o = w->eventStatics[i];
        const CollisionRegion* r = o->region;
        bool aligned = r != nullptr;
        for (int32_t v = 0; aligned && v < 3; ++v)
            aligned = (reinterpret_cast<uintptr_t>(r->vertex[v]) & 3) == 0 && r->vertex[v] != nullptr;
        if (!aligned) continue;
        StaticObjectEvents(reinterpret_cast<StaticObject*>(o), tickFrame ? 1 : 0);
    }
}

// The level transition's fade over the whole screen, its alpha growing with the fade time.
void WorldDrawFade(const WorldState* w)
{
    if (w->transitionState == 1 || w->transitionState == 2) {
        const int32_t kind = w->transitionKind >= 0 && w->transitionKind < FADE_KINDS ? w->transitionKind : 0;
        const FadeRow& row = g_FadeTable[kind];
        if (row.time != 0.0f) {
            float alpha = w->transitionFadeTime * 255.0f / row.time;
            alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
            // The display list's colour word: red in the low byte, then green, blue, alpha on top.
            const uint32_t rgba = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(row.blue) << 16 |
                                  static_cast<uint32_t>(row.green) << 8 | row.red;
            g_WorldHooks.fillScreenRect(rgba, 0, 0, g_ScreenWidth, g_ScreenHeight);
        }
    }
}

// ---- Draw passes -------------------------------------------------------------------------------
namespace {

// The frustum clip ratio of the passes that follow: the four move words of the clip planes.
void EmitClipRatio(uint32_t ratio)
{
    DlEmit(0x040004BC, ratio);
    DlEmit(0x04000CBC, ratio);
    DlEmit(0x040014BC, 0x10000u - ratio);
    DlEmit(0x04001CBC, 0x10000u - ratio);
}

} // namespace

void WorldDrawStaticScenery(WorldState* w, ViewRecord* view)
{
    if (!view) return;
    // Every view of a split-screen game draws the statics it sees: the sections are culled to
    // each view's own box, so views 2-4 show the level as the first one does.
    EmitClipRatio(2);
    const ViewParts parts = g_WorldHooks.viewParts(view);
    for (int32_t i = 0; i < w->frameSectionCount; ++i) {
        if (!RectMeetsBox2d(w->frameSections[i].bounds, parts.box2d)) continue;
        CachePinForFrame(w->frameSections[i].block);
        DrawSectionStatics(w, view, parts, w->frameSections[i].block);
    }
    FlushSimpBatches();
}

void WorldDrawActors(WorldState* w, ViewRecord* view)
{
    EmitClipRatio(5);
    const ViewParts parts = ViewPartsOf(view);
    for (int32_t i = 0; i < w->tickedCount; ++i) {
        ActorRecord* a = AsActor(w->ticked[i]);
        if (!a || (a->flags & ACTOR_FROZEN)) continue;
        if (a->flags & ACTOR_SORTED) Add(w->sortedDraws, &w->sortedDrawCount, MAX_SORTED_DRAWS, &a->header);
        else ActorDrawInView(a, view, parts);
    }
}

void WorldDrawParticles(WorldState* /*w*/, ViewRecord* view)
{
    EmitClipRatio(1);
    ParticlesDraw(view);
}

float SortedDrawKey(const ObjectHeader* o, const float eye[3])
{
    float p[3];
    if (o->objectClass == OBJECT_STATIC) {
        const StaticObject* s = reinterpret_cast<const StaticObject*>(o);
        for (int32_t c = 0; c < 3; ++c) p[c] = s->box[c] + s->box[3 + c];
    } else {
        for (int32_t c = 0; c < 3; ++c) p[c] = o->position[c] * 2.0f;
    }
    const float e[3] = {eye[0] * 2.0f, eye[1] * 2.0f, eye[2] * 2.0f};
    return Distance2(p, e);
}

namespace {

struct SortEntry {
    float key;
    ObjectHeader* object;
};

int32_t FartherFirst(const void* a, const void* b)
{
    const float ka = static_cast<const SortEntry*>(a)->key;
    const float kb = static_cast<const SortEntry*>(b)->key;
    return ka > kb ? -1 : (ka < kb ? 1 : 0);
}

void SwapEntries(void* a, void* b)
{
    SortEntry t = *static_cast<SortEntry*>(a);
    *static_cast<SortEntry*>(a) = *static_cast<SortEntry*>(b);
    *static_cast<SortEntry*>(b) = t;
}

} // namespace

void WorldDrawSortedObjects(WorldState* w, ViewRecord* view)
{
    if (!view) return;
    EmitClipRatio(1);
    if (w->sortedDrawCount == 0) return;
    SortEntry entries[MAX_SORTED_DRAWS];
    const int32_t n = w->sortedDrawCount;
    const ViewParts parts = g_WorldHooks.viewParts(view);
    const float* eye = parts.eye;
    for (int32_t i = 0; i < n; ++i) entries[i] = SortEntry{SortedDrawKey(w->sortedDraws[i], eye), w->sortedDraws[i]};
    QuickSort(entries, n, sizeof(SortEntry), FartherFirst, SwapEntries);
    for (int32_t i = 0; i < n; ++i) {
        ObjectHeader* o = entries[i].object;
        w->sortedDraws[i] = o;
        switch (o->objectClass) {
        case OBJECT_STATIC: StaticObjectDraw(reinterpret_cast<StaticObject*>(o), view); break;
        case OBJECT_ACTOR: ActorDrawInView(reinterpret_cast<ActorRecord*>(o), view, parts); break;
        case OBJECT_SIMPLE: DrawSimpleInstance(reinterpret_cast<GridObject*>(o)); break;
        default: break;
        }
    }
    FlushSimpBatches();
}

// ---- Ticks --------------------------------------------------------------------------------------
namespace {

void TickObject(ObjectHeader* o)
{
    ActorRecord* a = AsActor(o);
    if (!a) return;
    // The motion moves the actor by the ticks its own tick chose.
    FrameTicksScope actorTicks;
    ActorTickEntry(a);
    if (a->flags & ACTOR_ACTIVE) ActorUpdateMotion(a);
}

} // namespace

void WorldTickObjects(WorldState* w)
{
    if (g_WorldHooks.netSessionHoldsWorld()) return;
    CylinderPassBeginTick();
    int32_t i = 0;
    for (; i < w->tickedCount && ClassOf(w->ticked[i]) == CLASS_PLATFORM; ++i) TickObject(w->ticked[i]);
    if (g_WorldHooks.gameplayMode()) {
        g_WorldHooks.playersUpdate();
        if (g_WorldHooks.playersAllFinished()) g_WorldHooks.requestReturnToTitle();
    }
    for (; i < w->tickedCount; ++i) TickObject(w->ticked[i]);
    CylinderPassEndTick();
    SoundLoopsCheck(GetSoundLoops());
}

namespace {

// The creatures the views drew this frame (their boxes inside a view's volume), reported when the
// list (type ids and states) changes from the frame before: "Creatures on screen at frame F: type
// T state S, ..." or "... none". The frame is the one the render driver's pictures are numbered by.
void ReportCreaturesOnScreen(const WorldState* w)
{
    // The list last reported, kept as its numbers: the frame's check allocates nothing.
    static int32_t s_Count = 0;
    static int16_t s_Type[WORLD_DRAWN_CREATURES_LISTED];
    static int16_t s_State[WORLD_DRAWN_CREATURES_LISTED];
    static int32_t s_Level = -1;
    const WorldDrawCounts& c = g_WorldDrawCounts;
    const int32_t listed = std::min(c.creatures, WORLD_DRAWN_CREATURES_LISTED);
    bool same = c.creatures == s_Count && s_Level == w->currentLevelSlot;
    for (int32_t i = 0; same && i < listed; ++i) {
        same = c.creatureType[i] == s_Type[i] && c.creatureState[i] == s_State[i];
    }
    if (same) return;
    s_Count = c.creatures;
    s_Level = w->currentLevelSlot;
    char line[256] = "none";
    int32_t used = 0;
    for (int32_t i = 0; i < listed; ++i) {
        s_Type[i] = c.creatureType[i];
        s_State[i] = c.creatureState[i];
        used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%stype %d state %d",
                              i ? ", " : "", c.creatureType[i], c.creatureState[i]);
    }
    if (c.creatures > listed) {
        std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " and %d more", c.creatures - listed);
    }
    WorldReport("Creatures on screen at frame %u: %s", g_FrameCounter, line);
}

} // namespace

namespace {

// Every frame, even one spent loading: the split views build their scenery list afresh, and a
// changed brightness or lighting cheat marks the frame for relighting and has the cache serve
// synchronously for a few frames, so the relit scenery arrives together.
void NoteLightingChange(WorldState* w)
{
    w->splitSceneryBuilt = 0;
    const uint32_t key = WorldLightingKey();
    w->relight = key != w->lightingKey ? 1 : 0;
    if (w->relight) {
        w->lightingKey = key;
        SetSyncLoadFrames(RELIGHT_SYNC_FRAMES);
    }
}

// A new frame of lists: every frame list empty, the matrix pool on this frame's half, the
// matrices pinned, the effects and the players' frame begun.
void BeginFrame(WorldState* w)
{
    w->collidableCount = w->drawnActorCount = w->eventStaticCount = w->tickedCount = 0;
    w->creatureCount = w->proximityTriggerCount = w->throwableCount = 0;
    w->type1615Count = w->type1613Count = w->sortedDrawCount = 0;
    MatrixPoolNextFrame(&w->matrices);
    if (w->matricesBlock) CachePinForFrame(w->matricesBlock);
    BeginEffectsFrame(&g_RenderEffects);
    g_WorldHooks.playersPrepareFrame(w);
}

// Fills the frame lists: the actors near the views, then the grid sections they see. The
// sections come before their lights are handed to render and before their statics are
// collected, which walk the sections just found (and read the relight flag set above).
void CollectFrameLists(WorldState* w)
{
    CollectLevelActors(w);
    CollectGridSections(w);
    SetLevelLightVolumes(w->frameLights, w->frameSectionCount);
    CollectVisibleStatics(w);
}

// The views draw the frame lists through the draw passes, which also fill the sorted and the
// event-statics lists; the draw's counts are reported on the report frame and whenever the
// creatures on screen change.
void DrawViewsAndReport(WorldState* w)
{
    g_WorldDrawCounts = WorldDrawCounts{};
    g_WorldHooks.viewsDraw(w);
    if (w->levelFrameCounter == DRAW_REPORT_FRAME) {
        const WorldDrawCounts& c = g_WorldDrawCounts;
        WorldReport("Level %d \"%s\" frame %d drew %d actors, %d statics (%d shimmering), %d simple objects",
                    w->currentLevelSlot, w->levelName, DRAW_REPORT_FRAME, c.actors, c.statics, c.shimmering, c.simples);
    }
    ReportCreaturesOnScreen(w);
}

// The sky turns 5 degrees a tick about the vertical axis (a half-angle quaternion).
void TurnSky(WorldState* w)
{
    w->skyAngle += g_FrameTicks * SKY_TURN_PER_TICK;
    w->skyRotation[0] = 0.0f;
    w->skyRotation[1] = std::sin(w->skyAngle * 0.5f);
    w->skyRotation[2] = 0.0f;
    w->skyRotation[3] = std::cos(w->skyAngle * 0.5f);
}

// The simulation's step, after the views drew: the trails, the objects' ticks, the event statics
// the scenery pass listed this frame, the simple instances, the sky and the delayed level events.
void AdvanceWorld(WorldState* w)
{
    UpdateTrails(&g_RenderEffects);
    WorldTickObjects(w);
    StepEventStatics(w);
    UpdateSimpleInstances(&w->simples, g_WorldHooks.activeBox);
    TurnSky(w);
    AdvanceTimedEvents(w);
}

} // namespace

void WorldTick(WorldState* w)
{
    NoteLightingChange(w);
    // The level change runs first: it may unload this level and load the next, and nothing more
    // runs until a level is running.
    LevelTransitionTick(w);
    if (w->stage != STAGE_RUNNING) return;
    BeginFrame(w);
    CollectFrameLists(w);
    // While the level changes the views still draw and the particles play out, but the weapons
    // and the world's step wait; a pause holds the step as well.
    const bool changing = w->transitionState != 0;
    // The players' weapons take their tick before the views draw them.
    if (!changing) g_WorldHooks.playersUpdateWeaponActors();
    DrawViewsAndReport(w);
    ParticlesUpdate(w->particles);
    if (!changing && !*g_WorldHooks.paused) AdvanceWorld(w);
    // Only once the objects have moved: their moves test against the collidable list, whose
    // statics live in the sections' blocks, and the release empties that list.
    ReleaseGridSections(w);
    // Last, so the fade covers everything drawn this frame.
    WorldDrawFade(w);
    w->levelFrameCounter += 1;
}

// ---- Queries on the frame lists ---------------------------------------------------------------
namespace {

template <typename T, typename Keep>
T* Nearest(T* const* list, int32_t count, const ObjectHeader* from, Keep keep)
{
    T* best = nullptr;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        T* o = list[i];
        if (!keep(o)) continue;
        const float d = Distance2(reinterpret_cast<const ObjectHeader*>(o)->position, from->position);
        if (!best || d < bestDistance) {
            best = o;
            bestDistance = d;
        }
    }
    return best;
}

bool Idle(const ObjectHeader* o)
{
    const ActorRecord* a = o->objectClass == OBJECT_ACTOR ? reinterpret_cast<const ActorRecord*>(o) : nullptr;
    // A throwable is idle in its state 0 (lying, neither carried nor in flight).
    return ClassOf(o) == CLASS_THROWABLE && a && a->ai.State == 0;
}

} // namespace

ActorRecord* NearestIdleThrowable(WorldState* w, const ObjectHeader* object)
{
    return Nearest(w->throwables, w->throwableCount, object, [](ActorRecord* a) { return Idle(&a->header); });
}

ObjectHeader* NearestType1615(WorldState* w, const ObjectHeader* object)
{
    return Nearest(w->type1615, w->type1615Count, object, [](ObjectHeader*) { return true; });
}

ObjectHeader* NearestIdleType1613(WorldState* w, const ObjectHeader* object)
{
    return Nearest(w->type1613, w->type1613Count, object, [](ObjectHeader* o) { return Idle(o); });
}

// ---- Proximity triggers -------------------------------------------------------------------------
void ActorProximityTriggers(WorldState* w, ActorRecord* mover, const float oldPosition[3], const float newPosition[3])
{
    if (oldPosition[0] == newPosition[0] && oldPosition[1] == newPosition[1] && oldPosition[2] == newPosition[2])
        return;
    const int32_t moverClass = ClassOf(&mover->header);
    const bool isPlayer = moverClass == CLASS_PLAYER;
    const bool isCreature = moverClass == CLASS_CREATURE;
    const float moverLow = newPosition[1] + ObjectVerticalOffset(&mover->header);
    const float moverHigh = moverLow + ObjectHeight(&mover->header);
    for (int32_t i = 0; i < w->proximityTriggerCount; ++i) {
        ObjectHeader* o = w->proximityTriggers[i];
        ActorRecord* t = AsActor(o);
        if (!t || t == mover || !o->attributes) continue;
        const TypeAttributes* a = o->attributes;
        const int32_t triggerClass = a->objectClass;
        const uint32_t flags = AttrWord(a, 20);
        auto horizontal = [&](const float p[3]) {
            const float dx = p[0] - o->position[0];
            const float dz = p[2] - o->position[2];
            return std::sqrt(dx * dx + dz * dz);
        };
        const float oldDistance = horizontal(oldPosition);
        const float newDistance = horizontal(newPosition);
        const float low = o->position[1] + ObjectVerticalOffset(o);
        const bool spansMeet = moverHigh >= low && moverLow <= low + ObjectHeight(o);
        if (triggerClass == CLASS_DEVICE) {
            const float enter = AttrFloat(a, 32);
            const float leave = AttrFloat(a, 36);
            const bool mayEnter = (isPlayer && (flags & 0x4)) || (isCreature && (flags & 0x8));
            const bool mayLeave = (isPlayer && (flags & 0x10)) || (isCreature && (flags & 0x20));
            if (mayEnter && newDistance <= enter && oldDistance > enter) {
                if (g_NetSessionOpen) {
                    if (t->networkHandle == 0 || g_WorldHooks.worldObjectGetFlag(o)) continue;
                    t->ai.Alerted = 1;
                    ActorSetState(t, &t->ai, 0);
                    g_WorldHooks.worldObjectSetFlag(o, 1);
                } else {
                    DeviceRaiseTouchActivation(t);
                    ActorSetState(t, &t->ai, 0);
                }
            } else if (mayLeave && oldDistance <= leave && newDistance > leave) {
                if (g_NetSessionOpen) {
                    if (t->networkHandle == 0 || !g_WorldHooks.worldObjectGetFlag(o)) continue;
                    DeviceSetRearmTimer(t, 30.0f);
                    g_WorldHooks.worldObjectSetFlag(o, 0);
                } else {
                    ActorSetState(t, &t->ai, 1);
                }
            }
        } else if (triggerClass == CLASS_DESTRUCTIBLE || triggerClass == CLASS_SWITCH) {
            const float radius = AttrFloat(a, triggerClass == CLASS_DESTRUCTIBLE ? 40 : 36);
            const uint32_t playerBit = triggerClass == CLASS_DESTRUCTIBLE ? 0x8 : 0x4;
            const uint32_t creatureBit = playerBit << 1;
            const bool mayEnter = (isPlayer && (flags & playerBit)) || (isCreature && (flags & creatureBit));
            if (!mayEnter || newDistance > radius || !spansMeet) continue;
            if (triggerClass == CLASS_SWITCH && !ObjectCheckRequiredItem(t, &mover->header)) continue;
            DeviceRaiseTouchActivation(t);
            ActorSetState(t, &t->ai, 1);
        }
    }
}

// ---- Splash damage ------------------------------------------------------------------------------
namespace {

constexpr int32_t SPLASH_ROUSED_STATE = 61;

bool SplashDestroys(const ObjectHeader* o, const float point[3])
{
    const int32_t objectClass = ClassOf(o);
    if (objectClass == CLASS_DESTRUCTIBLE) {
        const float dx = o->position[0] - point[0];
        const float dz = o->position[2] - point[2];
        return dx * dx + dz * dz <= 512.0f * 512.0f;
    }
    if (objectClass != CLASS_CREATURE) return false;
    const int32_t id = ObjectTypeId(o);
    return id == 1102 || id == 1104 || id == 1105 || (id >= 1107 && id <= 1110);
}

void SplashActor(ActorRecord* a, const float point[3])
{
    if (SplashDestroys(&a->header, point)) {
        if (a->ai.TakeDamage) {
            DamageRecord d{nullptr, 255 * 256, 0.0f, 0x400000, nullptr};
            ActorDeliverDamage(a, &a->ai, &d);
        }
        return;
    }
    if (ClassOf(&a->header) != CLASS_CREATURE || a->ai.Health <= 0) return;
    if (Distance2(a->header.position, point) > 2560.0f * 2560.0f) return;
    if (a->ai.State != SPLASH_ROUSED_STATE) ActorSetState(a, &a->ai, SPLASH_ROUSED_STATE);
}

} // namespace

void SplashDamage(WorldState* w, const float point[3])
{
    // A network blast hurts the local player alone, as the session layer rules.
    if (g_NetSessionOpen) {
        g_WorldHooks.netSplashDamage(point);
        return;
    }
    for (int32_t i = 0; i < w->creatureCount; ++i) SplashActor(w->creatures[i], point);
    for (PooledActorSlot* s = static_cast<PooledActorSlot*>(w->actorPool.activeList.head); s; s = s->towardTail)
        SplashActor(&s->actor, point);
    PlayerRecord* first = g_WorldHooks.firstPlayer();
    ActorRecord* body = first ? g_WorldHooks.playerParts(first).body : nullptr;
    if (!body || !body->header.attributes) return;
    const float dx = body->header.position[0] - point[0];
    const float dy = body->header.position[1] - point[1];
    const float dz = body->header.position[2] - point[2];
    if (dx * dx + dy * dy + dz * dz > 512.0f * 512.0f || !body->ai.TakeDamage) return;
    DamageRecord d{nullptr, 25 * 256, 0.0f, 0x400000, nullptr};
    ActorDeliverDamage(body, &body->ai, &d);
}
