// movement_probes.cpp -- what is built on the mover: trial moves and traces that give the object
// back, region currents, footsteps and the noise creatures hear, and paths over the region graph.
#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "base/framestate.h"
#include "base/math.h"
#include "world/movement_internal.h"
#include "world/world.h"

namespace {


void Copy3(float out[3], const float in[3])
{
    std::memcpy(out, in, 3 * sizeof(float));
}

} // namespace

// ---- Trial moves and traces -----------------------------------------------------------------
int32_t ObjectProbeMove(ObjectHeader* o, float x, float y, float z, const MovementClass** used,
                        CollisionResult* result)
{
    int32_t row = 21;
    const ActorRecord* actor = MoverActor(o);
    if (actor && (actor->flags & ACTOR_PLAYER)) row = 21;
    else if (CreatureFlag04OrDead(o)) row = CreatureFlag08(o) ? 24 : 22;
    else if (CreatureFlag01(o)) row = 23;
    const MovementClass* m = MovementClassRow(row);
    if (used) *used = m;
    MoverState saved;
    MoverSave(o, &saved);
    CollisionResult own;
    const int32_t n = ProbeMoveWithCollision(o, x, y, z, m, result ? result : &own);
    MoverRestore(o, &saved);
    return n;
}

int32_t ObjectCanMoveTo(ObjectHeader* o, float x, float y, float z, const MovementClass* movement,
                        CollisionResult* result)
{
    if (!movement) return 0;
    MovementClass trial = *movement;
    trial.objectResponse = RESPONSE_IGNORE;
    trial.wallResponse = RESPONSE_STOP;
    MoverState saved;
    MoverSave(o, &saved);
    CollisionResult own;
    CollisionResult* r = result ? result : &own;
    ProbeMoveWithCollision(o, x, y, z, &trial, r);
    MoverRestore(o, &saved);
    return !r->object && !r->wallRegion ? 1 : 0;
}

int32_t TraceMoveTo(ObjectHeader* o, float x, float y, float z, float reached[3], CollisionRegion** region,
                    int32_t floorResponse, int32_t objectResponse)
{
    MovementClass* row = MovementClassRow(27);
    const MovementClass kept = *row;
    row->floorResponse = static_cast<uint8_t>(floorResponse);
    row->objectResponse = static_cast<uint8_t>(objectResponse);
    const ObjectHeader header = *o;
    CollisionResult own;
    const int32_t n = ProbeMoveWithCollision(o, x, y, z, row, &own);
    reached[0] = o->position[0];
    reached[1] = y;
    reached[2] = o->position[2];
    if (region) *region = o->region;
    *o = header;
    *row = kept;
    return n;
}

// ---- Currents -------------------------------------------------------------------------------------
void ObjectApplyRegionCurrent(ObjectHeader* o, const RegionInfo* info, float position[3], int32_t directional)
{
    if (!o || !info) return;
    ActorRecord* actor = MoverActor(o);
    float scratch[3] = {0.0f, 0.0f, 0.0f};
    float* push = actor ? actor->current : scratch;
    if (actor && (actor->ai.Flags & (AI_ON_PLATFORM | AI_ON_OBJECT))) {
        push[0] = push[1] = push[2] = 0.0f;
        return;
    }
    const bool forced =
        actor && ((actor->ai.Flags & (AI_IN_LIQUID | AI_LIQUID_SURFACE)) ||
                  ((actor->ai.Flags & AI_LIQUID_SHALLOW) && ObjectIsOnGround(o)));
    const uint8_t flags = info->currentFlags;
    if (!forced && !(flags & 0x80)) {
        push[0] = push[1] = push[2] = 0.0f;
        return;
    }
    const float strength = info->currentStrength;
    float d[3] = {0.0f, 0.0f, 0.0f};
    if ((flags & 0x1) && directional) {
        for (int32_t i = 0; i < 3; ++i) d[i] = info->currentDirection[i] / 127.0f * strength * 3.0f;
        if (actor && (flags & 0x6)) {
            const float turn = (strength + 1.0f) * 0.5f * MATH_DEGREE;
            actor->yaw += (flags & 0x4) ? -turn : turn;
        }
    }
    // Turning to face the current needs a heading: a current without one turns nobody.
    if ((flags & 0x20) && actor && (d[0] != 0.0f || d[2] != 0.0f)) {
        const float heading = VecYawAngle(d);
        const float step = strength * g_FrameTicks * 3.0f * MATH_DEGREE;
        const float turn = AngleDifference(heading, actor->yaw);
        actor->yaw += std::fmax(-step, std::fmin(step, turn));
        WrapAngle(&actor->yaw);
    }
    const float h = std::fmax(0.0f, std::fmin(1.0f, strength * 0.3f * g_FrameTicks));
    for (int32_t i = 0; i < 3; ++i) push[i] += h * (d[i] - push[i]);
    position[0] += push[0];
    position[2] += push[2];
    float* velocity = MoverVelocity(o);
    if (flags & 0x1) {
        if (d[1] != 0.0f) {
            if (velocity) velocity[1] = 0.0f;
        } else {
            push[1] += (d[1] - push[1]) * 0.2f;
        }
        if (velocity) velocity[1] += push[1] * 20.48f + 4.0f;
    } else {
        push[1] += (d[1] - push[1]) * 0.2f;
    }
}

// ---- Footsteps and noise --------------------------------------------------------------------------
int32_t StepSoundForSurface(int32_t kind)
{
    switch (kind) {
    case -1: return -1;
    case 1:
    case 5:
    case 6:
    case 7:
    case 8: return 929;
    case 2: return 926;
    case 3: return 925;
    case 10: return 928;
    default: return 927;
    }
}

void ObjectPlayStepSound(ObjectHeader* o)
{
    const int32_t effect = StepSoundForSurface(ObjectSurfaceMaterial(o));
    if (effect < 0) return;
    const float* p = o->position;
    SoundPlayAt(effect, p[0], p[1], p[2], nullptr, -1);
    AlertActorsToNoise(&g_WorldState, 1, p);
}

void AlertActorsToNoise(WorldState* world, int32_t kind, const float point[3])
{
    const int32_t count = world->creatureCount < MAX_FRAME_CREATURES ? world->creatureCount : MAX_FRAME_CREATURES;
    for (int32_t i = 0; i < count; ++i) {
        ActorRecord* creature = world->creatures[i];
        if (creature) CreatureHearNoise(creature, &creature->ai, point, kind);
    }
}

// ---- Region paths -----------------------------------------------------------------------------------
namespace {

struct PathNode {
    CollisionRegion* region;
    int32_t parent;
    int32_t depth;
    float cost;
};

// The depth-first search from the target region back toward the mover's: its nodes, the stack of
// nodes waiting to be searched (the nearest to the mover on top) and the cheapest complete path.
struct PathSearch {
    PathNode nodes[PATH_SEARCH_NODES];
    int32_t stack[PATH_SEARCH_NODES];
    int32_t nodeCount = 0;
    int32_t top = 0;
    int32_t best = -1;
};

// A neighbour the mover may cross from into a searched region, with its distance from the mover.
struct PathCandidate {
    CollisionRegion* region;
    float distance;
};

bool InBox(const CollisionRegion* r, const float box[4])
{
    for (const CollisionVertex* v : r->vertex) {
        if (v && v->x >= box[0] && v->x <= box[2] && v->z >= box[1] && v->z <= box[3]) return true;
    }
    return false;
}

float DistanceSq(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The search stays near the mover: regions with a corner in the square around it, grown to hold
// the whole of the mover's own region.
void PathSearchBox(const ObjectHeader* o, const CollisionRegion* home, float box[4])
{
    box[0] = o->position[0] - PATH_SEARCH_BOX;
    box[1] = o->position[2] - PATH_SEARCH_BOX;
    box[2] = o->position[0] + PATH_SEARCH_BOX;
    box[3] = o->position[2] + PATH_SEARCH_BOX;
    for (const CollisionVertex* v : home->vertex) {
        const float corner[3] = {v->x, v->floorY, v->z};
        BoundsExtendXZ(box, 1, corner);
    }
}

// The unsearched neighbours of the region from which the mover may cross into it (the path is
// walked from the mover toward the target, so the crossing is asked in that direction, at the
// neighbour's centroid), nearest to the mover first. Their count.
int32_t CrossableNeighbours(MoveContext* ctx, CollisionRegion* region, const float box[4],
                            PathCandidate candidates[3])
{
    int32_t n = 0;
    for (CollisionRegion* next : region->neighbour) {
        if (!next || (next->flags & REGION_SEARCH_MARK) || !RegionIsValid(next) || !InBox(next, box)) continue;
        int32_t back = -1;
        for (int32_t e = 0; e < 3; ++e) {
            if (next->neighbour[e] == region) back = e;
        }
        if (back < 0) continue;
        float centre[3];
        RegionCentroid(next, centre);
        if (RegionCrossAllowed(ctx, next, back, centre) != region) continue;
        candidates[n++] = PathCandidate{next, DistanceSq(centre, ctx->object->position)};
    }
    for (int32_t i = 1; i < n; ++i) {
        for (int32_t j = i; j > 0 && candidates[j].distance < candidates[j - 1].distance; --j) {
            const PathCandidate swap = candidates[j];
            candidates[j] = candidates[j - 1];
            candidates[j - 1] = swap;
        }
    }
    return n;
}

// The candidates become nodes of the search, pushed farthest first so that the nearest is searched
// next; a node that cannot be cheaper than the best path is not made, and the search stops growing
// at its node limit.
void PushCandidates(PathSearch* search, int32_t at, const PathCandidate candidates[3], int32_t n)
{
    const PathNode node = search->nodes[at];
    for (int32_t i = n - 1; i >= 0; --i) {
        if (search->nodeCount >= PATH_SEARCH_NODES || search->top >= PATH_SEARCH_NODES) break;
        const float cost = node.cost + RegionCentroidDistance(node.region, candidates[i].region);
        if (search->best >= 0 && !(cost < search->nodes[search->best].cost)) continue;
        search->nodes[search->nodeCount] = PathNode{candidates[i].region, at, node.depth + 1, cost};
        search->stack[search->top++] = search->nodeCount++;
    }
}

// Searches from the target region until the stack is empty; a region is searched once (its mark
// stays until the search ends), and reaching the mover's region completes a path.
void RunPathSearch(PathSearch* search, MoveContext* ctx, CollisionRegion* target, CollisionRegion* home,
                   const float box[4])
{
    if (InBox(target, box)) {
        search->nodes[search->nodeCount] = PathNode{target, -1, 0, 0.0f};
        search->stack[search->top++] = search->nodeCount++;
    }
    while (search->top > 0) {
        const int32_t at = search->stack[--search->top];
        const PathNode node = search->nodes[at];
        if (node.region->flags & REGION_SEARCH_MARK) continue;
        if (search->best >= 0 && !(node.cost < search->nodes[search->best].cost)) continue;
        node.region->flags |= REGION_SEARCH_MARK;
        if (node.region == home) {
            search->best = at;
            continue;
        }
        PathCandidate candidates[3];
        const int32_t n = CrossableNeighbours(ctx, node.region, box, candidates);
        PushCandidates(search, at, candidates, n);
    }
}

} // namespace

int32_t RegionPathWaypoint(ObjectHeader* o, float x, float y, float z, CollisionRegion* target,
                           const MovementClass* movement, float out[3])
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    const ActorRecord* actor = MoverActor(o);
    CollisionRegion* home = o->region;
    if ((actor && actor->standingOn) || !home || !target || target == home) return 1;
    if (!movement || !RegionIsValid(target) || !RegionIsValid(home)) return 0;

    float box[4];
    PathSearchBox(o, home, box);
    MoveContext ctx{};
    ctx.object = o;
    ctx.movement = movement;
    ctx.fraction = 1.0f;
    PathSearch search;
    RunPathSearch(&search, &ctx, target, home, box);
    RegionClearSearchMarks(target);

    // A path of a region or two: the point itself is in reach. Else the mover heads for a region
    // one step (or, by the random state, two) along the path from its own.
    if (search.best < 0) return 0;
    const PathNode* nodes = search.nodes;
    if (nodes[search.best].depth <= 2) return 1;
    int32_t step = nodes[nodes[search.best].parent].parent >= 0 && (g_RandomState & 0x10) ? 2 : 1;
    int32_t at = search.best;
    while (step-- > 0) at = nodes[at].parent;
    RegionCentroid(nodes[at].region, out);
    return 1;
}

CollisionRegion* RegionFarthestNeighbour(ObjectHeader* o, CollisionRegion* excluded, float x, float y, float z,
                                         CollisionRegion* fallback, const MovementClass* movement, float out[3])
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    if (!o->region) return fallback;
    const float point[3] = {x, y, z};
    CollisionRegion* winner = nullptr;
    float farthest = -1.0f;
    for (CollisionRegion* next : o->region->neighbour) {
        if (!next) continue;
        if (next == excluded && (g_RandomState & 0x10)) continue;
        float centre[3];
        RegionCentroid(next, centre);
        const float d = DistanceSq(centre, point);
        if (d <= farthest) continue;
        if (!ObjectCanMoveTo(o, centre[0], centre[1], centre[2], movement)) continue;
        farthest = d;
        winner = next;
        Copy3(out, centre);
    }
    return winner;
}
