// simples.cpp -- simple instances and their pool of 200, grid objects' timers and matrices, and
// the per-frame matrix pool.
#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "render/geometry.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

void CentreBox(SimpleInstance* s, float half)
{
    // box[0..2] is the minimum corner and box[3..5] the maximum, a cube of side 2 * half around
    // the position.
    for (int32_t i = 0; i < 3; ++i) {
        s->box[i] = s->header.position[i] - half;
        s->box[3 + i] = s->header.position[i] + half;
    }
}

void Unlink(SimpleInstancePool* pool, SimpleInstance* s)
{
    // The head and tail follow the removal so the tail keeps pointing to the oldest active
    // instance.
    if (s->prev) s->prev->next = s->next;
    else pool->activeHead = s->next;
    if (s->next) s->next->prev = s->prev;
    else pool->activeTail = s->prev;
    // Cleared links let the record be pushed onto the free list without stale neighbours.
    s->prev = s->next = nullptr;
}

// The default attribute record of objects made at run time: class 0, flags 1, team 255.
void DefaultAttributes(TypeAttributes* a)
{
    *a = TypeAttributes{};
    a->flags = 1;
    a->team = 255;
}

} // namespace

void SimpleInstancePoolInit(SimpleInstancePool* pool)
{
    // Two shared attribute records: normal, and splitScreen with 122.88 at offsets 24 and 28; each
    // instance points at one of them.
    DefaultAttributes(&pool->normal);
    pool->normal.objectClass = CLASS_SIMPLE;
    pool->normal.flags |= 0x4;
    pool->normal.params[0] = 1;
    pool->normal.team = 0;
    DefaultAttributes(&pool->splitScreen);
    pool->splitScreen.objectClass = CLASS_SIMPLE;
    pool->splitScreen.flags |= 0x4;
    pool->splitScreen.params[0] = 0;
    AttrSetFloat(&pool->splitScreen, 24, 122.88f);
    AttrSetFloat(&pool->splitScreen, 28, 122.88f);
    pool->splitScreen.team = 0;
    pool->activeHead = pool->activeTail = nullptr;
    pool->freeHead = nullptr;
    // Built from the last index down, so records[0] ends up at freeHead and records are handed out
    // in index order.
    for (int32_t i = MAX_SIMPLES_COUNT - 1; i >= 0; --i) {
        SimpleInstance* s = &pool->records[i];
        std::memset(static_cast<void*>(s), 0, sizeof *s);
        s->header.objectClass = OBJECT_SIMPLE;
        s->header.attributes = &pool->normal;
        s->next = pool->freeHead;
        pool->freeHead = s;
    }
}

SimpleInstance* SimpleInstancePoolTake(SimpleInstancePool* pool)
{
    if (!pool->freeHead) {
        // In a network session a full pool fails with a logged message instead of recycling.
        if (g_NetSessionOpen) {
            g_WorldHooks.messageLogPrint("Error: Can't alloc simple instance. Increase MAX_SIMPLES_COUNT.");
            return nullptr;
        }
        // New instances go to the head, so the tail is the oldest; it is recycled unless
        // protected.
        SimpleInstance* oldest = pool->activeTail;
        if (!oldest || (oldest->flags & SIMPLE_PROTECTED)) return nullptr;
        SimpleInstancePoolPut(pool, oldest);
        if (!pool->freeHead) return nullptr;
    }
    SimpleInstance* s = pool->freeHead;
    pool->freeHead = s->next;
    s->prev = nullptr;
    s->next = pool->activeHead;
    // The first active instance becomes the tail as well.
    if (pool->activeHead) pool->activeHead->prev = s;
    else pool->activeTail = s;
    pool->activeHead = s;
    std::memset(s->velocity, 0, sizeof s->velocity);
    std::memset(s->movement, 0, sizeof s->movement);
    s->life = 0.0f;
    s->poolFlags |= SIMPLE_IN_USE;
    return s;
}

void SimpleInstancePoolPut(SimpleInstancePool* pool, SimpleInstance* s)
{
    // Null, unused and protected instances are left alone, so a second Put is harmless.
    if (!s || !(s->poolFlags & SIMPLE_IN_USE) || (s->flags & SIMPLE_PROTECTED)) return;
    if (s->flags & SIMPLE_CARRIED) g_WorldHooks.clearCarriedObject(&s->header);
    s->poolFlags &= ~SIMPLE_IN_USE;
    // Undoes the increment made at spawn.
    if (s->ownerCounter) *s->ownerCounter -= 1;
    s->ownerCounter = nullptr;
    Unlink(pool, s);
    s->next = pool->freeHead;
    pool->freeHead = s;
}

void FreeSimpleInstance(SimpleInstance* instance)
{
    SimpleInstancePoolPut(&g_WorldState.simples, instance);
}

SimpleInstance* SpawnSimpleInstance(SimpleInstancePool* pool, int32_t* ownerCounter, int32_t typeId,
                                    const float velocity[3], const float position[3], CollisionRegion* region,
                                    float life)
{
    // Fails before game data is ready or for an unknown type id.
    if (!g_GameDataReady.load()) return nullptr;
    const int32_t typeIndex = TypeIndexById(&g_WorldState, typeId);
    if (typeIndex < 0) return nullptr;
    SimpleInstance* s = SimpleInstancePoolTake(pool);
    if (!s) return nullptr;
    s->ownerCounter = ownerCounter;
    if (ownerCounter) *ownerCounter += 1;
    // The attribute record is chosen once, by the split-screen mode at spawn.
    s->header.attributes = *g_WorldHooks.splitScreen ? &pool->splitScreen : &pool->normal;
    s->header.typeIndex = static_cast<uint16_t>(typeIndex);
    for (int32_t i = 0; i < 3; ++i) {
        s->header.position[i] = position[i];
        s->velocity[i] = velocity[i];
    }
    s->header.region = region;
    s->life = life;
    s->countdown = 0.0f;
    s->objectIndexAddress = ObjectIndexAddress(&g_WorldState, typeIndex);
    CentreBox(s, SIMPLE_HALF_BOX);
    s->up[0] = 0.0f;
    s->up[1] = 1.0f;
    s->up[2] = 0.0f;
    s->cleared[0] = s->cleared[1] = 0;
    s->cleared2 = 0;
    s->flags = SIMPLE_SPAWN_FLAGS;
    s->scale = 0.35f;
    s->yaw = 0.0f;
    s->verticalOffset = 0.0f;
    s->growthTime = 0.0f;
    s->phaseStep = 0.0f;
    s->visibilityMask = 0xFFFFFFFFu;
    // Static lights are sampled at half the object's height.
    const float point[3] = {position[0], position[1] + ObjectHeight(&s->header) * 0.5f, position[2]};
    SampleStaticLights(&g_WorldState, point, &s->lightSet);
    // Stamps one frame back, wrapping as a byte, so the first frame's stamp checks do not match
    // and the timers run.
    const uint8_t stamp = static_cast<uint8_t>(g_FrameCounter - 1);
    s->lightStamp[0] = s->lightStamp[1] = stamp;
    s->drawStamp = s->timerStamp = stamp;
    return s;
}

void UpdateSimpleInstances(SimpleInstancePool* pool, const float activeBox[6])
{
    SimpleInstance* s = pool->activeHead;
    while (s) {
        // Saved first, because Put moves s onto the free list and changes its links.
        SimpleInstance* next = s->next;
        bool expired = false;
        // A life of 0 or less never expires.
        if (s->life > 0.0f) {
            s->life -= g_FrameTicks;
            expired = s->life <= 0.0f;
        }
        // Outside a network session an instance that leaves the active box is freed.
        if (!expired && (g_NetSessionOpen || BoxesOverlap(s->box, activeBox))) MoveSimpleInstance(s);
        else SimpleInstancePoolPut(pool, s);
        s = next;
    }
}

const MovementClass* SimpleMovementClass(int32_t which)
{
    // Row 33 for the second mover, row 19 otherwise.
    return MovementClassRow(which ? 33 : 19);
}

void MoveSimpleInstance(SimpleInstance* s)
{
    if (s->countdown > 0.0f) s->countdown -= g_FrameTicks;
    SimpleInstanceTimers(s);
    // Any instance not using the pool's normal record, the split-screen ones included, has its
    // velocity zeroed on each move.
    if (s->header.attributes != &g_WorldState.simples.normal) std::memset(s->velocity, 0, sizeof s->velocity);
    if (!(s->flags & SIMPLE_STILL)) {
        // The instance moves by its velocity: its own position is the target, and the mover's
        // gravity step carries it (velocity in units per second).
        const int32_t second = g_NetSessionOpen && (s->flags & SIMPLE_PROTECTED) ? 1 : 0;
        MoveWithCollision(&s->header, s->header.position[0], s->header.position[1], s->header.position[2],
                          SimpleMovementClass(second), nullptr);
    }
    if (g_NetSessionOpen && (s->flags & SIMPLE_PROTECTED) && s->header.position[0] != 1e6f) {
        const float* p = s->header.position;
        // A protected instance in a network session beyond 20000 units from the origin (squared
        // distance over 4e8) is sent back through the hook; x = 1e6 skips the test.
        if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 4e8f) g_WorldHooks.ctfReturnFlag(&s->header, nullptr, 0, 1);
    }
    CentreBox(s, SIMPLE_HALF_BOX);
}

int32_t SimpleInstanceFadeAlpha(const SimpleInstance* s)
{
    // Fades linearly over the last 7.5 ticks of life; e.g. 3.75 gives 127. No life, or more than
    // 7.5, gives 255.
    if (s->life > 0.0f && s->life <= 7.5f) return static_cast<int32_t>(s->life * 255.0f / 7.5f);
    return 255;
}

void SimpleInstanceTimers(SimpleInstance* s)
{
    const uint8_t stamp = static_cast<uint8_t>(g_FrameCounter);
    // The stamp limits the timers to once per frame; a frozen world skips them without stamping.
    if (s->timerStamp == stamp || *g_WorldHooks.worldFrozen) return;
    s->timerStamp = stamp;
    if (s->header.attributes && s->header.attributes->objectClass == CLASS_PHASED) {
        s->phaseStep = g_FrameTicks * AttrFloat(s->header.attributes, 32);
    } else if (s->flags & SIMPLE_GROWING) {
        s->growthTime += g_FrameTicks / 15.0f;
        // Scale grows linearly and reaches 0.35 at growth time 0.75 (0.75 * 0.46666667), so there
        // is no jump; e.g. 0.5 gives about 0.233.
        if (s->growthTime < 0.75f) {
            s->scale = s->growthTime * 0.46666667f;
        } else {
            s->scale = 0.35f;
            s->flags &= ~SIMPLE_GROWING;
        }
    }
    s->visibilityMask = s->header.region ? s->header.region->visibilityMask : 0xFFFFFFFFu;
}

void SimpleInstanceMatrix(SimpleInstance* s)
{
    // The matrix goes into the slot for this frame's parity, leaving the previous frame's matrix
    // untouched.
    float* m = s->matrices[g_FrameParity & 1];
    if (s->header.attributes && s->header.attributes->objectClass == CLASS_SIMPLE) QuatToMatrix(g_WorldState.skyRotation, m);
    else MatRotationY(m, s->yaw);
    MatScaleRows(m, s->scale, s->scale, s->scale);
    float p[3] = {s->header.position[0], s->header.position[1], s->header.position[2]};
    // The position is clamped to WORLD_LIMIT before it becomes the translation.
    VecLimitLength(p, WORLD_LIMIT);
    m[12] = p[0];
    m[13] = p[1] + s->verticalOffset;
    m[14] = p[2];
    MatSwapRows12(m);
}

CacheBlock* SimpleGeometryRequest(SimpleInstance* s)
{
    if (s->objectIndexAddress == 0) return nullptr;
    const uint8_t* words = nullptr;
    // Asked for every frame that draws the instance: requested unlocked and released, the index
    // stays cached between frames instead of being freed and loaded again.
    CacheBlock* index = CacheReadTable(&words, s->objectIndexAddress, "simp object index", 0);
    if (!index) return nullptr;
    CacheBlock* geometry = nullptr;
    const ByteView view{words, index->size};
    uint32_t address = 0;
    uint32_t size = 0;
    if (FileTableEntryChecked(view, s->objectIndexAddress, 1, &address, &size) && size >= 8)
        geometry = CacheRequest(address, size, 8, nullptr, ExpandSimpleGeometry, "simp geometry", 1);
    CacheRelease(index);
    return geometry;
}

// ---- Matrix pool ------------------------------------------------------------------------------
void MatrixPoolInit(MatrixPool* pool, float* base, int32_t n)
{
    pool->base = base;
    // The buffer is split into two halves, one per frame parity; an odd count leaves the last
    // matrix unused.
    for (int32_t i = 0; base && i < n; ++i) MatIdentity(base + MATRIX_FLOATS * i);
    pool->halfSize = base ? n / 2 : 0;
    pool->free = pool->halfSize;
    // A null base leaves next null, so every allocation fails.
    pool->next = base ? base + static_cast<ptrdiff_t>(pool->halfSize) * MATRIX_FLOATS * (g_FrameParity & 1) : nullptr;
}

void MatrixPoolNextFrame(MatrixPool* pool)
{
    // Chooses the half by the current parity, so matrices handed out in the other half stay valid
    // for one more frame.
    pool->free = pool->halfSize;
    pool->next = pool->base ? pool->base + static_cast<ptrdiff_t>(pool->halfSize) * MATRIX_FLOATS * (g_FrameParity & 1)
                            : nullptr;
}

float* MatrixPoolAlloc(MatrixPool* pool, int32_t k)
{
    // Bump allocation with no per-matrix freeing; k = 0 returns next without moving it. Example:
    // with 64 free, taking 10 leaves 54.
    if (k < 0 || pool->free < k || !pool->next) return nullptr;
    float* out = pool->next;
    pool->next += static_cast<ptrdiff_t>(k) * MATRIX_FLOATS;
    pool->free -= k;
    return out;
}
