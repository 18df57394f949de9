// movement.cpp -- the movement classes and the collide-and-slide mover: gravity and drag, the
// iteration loop over the collision passes, the contact responses, the region pass with its
// crossing rules, slope following and settling onto the floor.
#include "actors/particles.h"
#include "world/movement.h"

#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "base/math.h"
#include "world/movement_internal.h"
#include "world/world.h"

namespace {

// One row of the class table: the record it fills and its values.
struct ClassRow {
    MovementClass* destination;
    uint32_t flags;
    int32_t objectResponse;
    int32_t wallResponse;
    int32_t floorResponse;
    float gravity;
    float bounce;
    float friction;
    float airDrag;
    float liquidDrag;
};

MovementClass* const C = g_MovementClasses;

const ClassRow s_ClassTable[] = {
    {&C[0], 0x1E5EC329, 5, 2, 2, -2304.0f, 0.0f, 0.7f, 0.0f, 0.0f},
    {&C[1], 0x1E5E4329, 5, 2, 2, 0.0f, 0.0f, 0.7f, 0.0f, 0.0f},
    {&C[2], 0x1E5E4329, 2, 2, 2, -2100.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[3], 0x1E5EC329, 5, 2, 2, -2304.0f, 0.0f, 0.7f, 0.0f, 0.0f},
    {&C[4], 0x1E5EC329, 5, 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[5], 0x1E7EC329, 5, 2, 2, -69.12f, 0.0f, 0.0f, 0.0f, 0.08f},
    {&C[6], 0x1E5E4329, 5, 2, 2, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f},
    {&C[7], 0x1E5EC329, 5, 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[8], 0x1E5EC329, 5, 2, 2, -2304.0f, 0.0f, 0.7f, 0.0f, 0.0f},
    {&C[9], 0x0040CC0B, 5, 6, 2, -2304.0f, 0.3f, 0.7f, 0.0f, 0.0f},
    {&C[10], 0x1E5EC329, 0, 0, 2, -2304.0f, 0.0f, 0.7f, 0.0f, 0.0f},
    {&C[11], 0x1E4ECC0A, 5, 3, 2, -2304.0f, 0.3f, 0.0f, 0.0f, 0.0f},
    {&C[12], 0x1E4ECC0A, 5, 3, 2, -2304.0f, 0.3f, 0.7f, 0.0f, 0.0f},
    {&C[13], 0x0042CC0A, 5, 2, 2, 0.0f, 0.3f, 0.0f, 0.0f, 0.0f},
    {&C[14], 0x0040CC0B, 5, 2, 2, 0.0f, 0.3f, 0.7f, 0.0f, 0.0f},
    {&C[15], 0x0040CC0B, 5, 6, 2, -2304.0f, 0.3f, 0.7f, 0.0f, 0.0f},
    {&C[16], 0x00424C0A, 5, 2, 2, 0.0f, 0.3f, 0.7f, 0.0f, 0.0f},
    {&C[17], 0x1E0F7F08, 0, 3, 3, -1235.4815673828125f, 0.5f, 0.25f, 0.0f, 0.25f},
    {&C[18], 0x5E0F7F08, 1, 3, 3, -4941.92626953125f, 0.70833331f, 0.1f, 0.0f, 0.0f},
    {&C[19], 0x1E4F7F09, 0, 3, 3, -1536.0f, 0.6f, 1.0f, 0.0f, 0.0f},
    {&C[20], 0x1E0F3F10, 0, 0, 0, 0.0f, 0.3f, 0.7f, 0.0f, 0.0f},
    {&C[21], 0x1E080C00, 0, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[22], 0x00060C00, 0, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[23], 0x000B0C00, 0, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[24], 0x000F0C00, 0, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[25], 0x5E0F3F00, 1, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[26], 0x61000000, 1, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[27], 0x1E0F3F10, 0, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[28], 0x1E230F40, 0, 2, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[29], 0x1E5F7F08, 2, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[30], 0x1E5F7F08, 2, 2, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[31], 0x1E5F7F08, 1, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[32], 0x1E5F7329, 5, 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {&C[33], 0x1E4F7F09, 1, 3, 3, -1536.0f, 0.6f, 1.0f, 0.0f, 0.0f},
    {nullptr, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

constexpr int32_t MAX_ITERATIONS = 100;
constexpr int32_t MAX_REGION_STEPS = 100;
constexpr float BEHIND_LIMIT = -0.2f;            // a fifth of the move
constexpr float PLANE_CLEARANCE = 0.2048f;        // a slid target's distance off the plane
constexpr float SHORT_BOUNCE_SQ = 16.777216f;     // 4.096 squared
constexpr float SHORT_BOUNCE_XZ_SQ = 1.048576f;   // 1.024 squared
constexpr float STEP_RISE_LIMIT = 204.8f;         // a larger rise is a teleport or a lift
constexpr float SETTLE_REMAINING = 0.01f;
constexpr float CEILING_SPECIAL_RAISE = 44.032f;
constexpr uint32_t GROUP_FLOOR_NOT_SOLID = 0x4000;

// Re-entry: a move started from inside another (other than a trial or trace) is reported once.
int32_t s_MoveDepth = 0;
bool s_PrivateEntry = false;
bool s_ReentryReported = false;

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Copy3(float out[3], const float in[3])
{
    std::memcpy(out, in, 3 * sizeof(float));
}

bool IsRow(const MovementClass* m, int32_t row)
{
    return m == &g_MovementClasses[row];
}

bool GroupFloorSolid(const CollisionRegion* region)
{
    const RegionInfo* info = RegionInfoOf(&g_WorldState, region);
    return !info || !(info->groupFlags & GROUP_FLOOR_NOT_SOLID);
}

// Sets up slope following for the context's target (before the loop and after each slide).
void SlopeSetUp(MoveContext* ctx)
{
    ctx->slope = false;
    const MovementClass* m = ctx->movement;
    ObjectHeader* o = ctx->object;
    if (!(m->flags & MOVE_FOLLOW_SLOPE) || (m->flags & MOVE_STATIC_GEOMETRY) || m->floorResponse == 0) return;
    CollisionRegion* r = o->region;
    if (!RegionIsValid(r)) return;
    if (ctx->startFloorNotSolid && !GroupFloorSolid(r)) return;
    float n[3];
    RegionFloorNormal(n, r);
    if (RegionIsSteep(r)) {
        const bool player = ClassOf(o) == CLASS_PLAYER;
        bool applies;
        if (player) {
            const ActorRecord* a = MoverActor(o);
            const bool uphill = !a || (-std::sin(a->yaw) * n[0] - std::cos(a->yaw) * n[2]) < 0.0f;
            applies = (r->flags & REGION_LEDGE) && uphill;
        } else {
            applies = (m->flags & MOVE_CLIMBS) || CreatureFlag01(o);
        }
        if (!applies) return;
    }
    const CollisionVertex* c0 = r->vertex[0];
    const float* t = ctx->target;
    if (n[0] * (t[0] - c0->x) + n[1] * (t[1] - c0->floorY) + n[2] * (t[2] - c0->z) > 0.0f) return;
    ctx->slope = true;
    const float* p = o->position;
    const float dx = t[0] - p[0];
    const float dz = t[2] - p[2];
    const float h2 = dx * dx + dz * dz;
    const float here = RegionFloorHeight(r, p[0], p[2]);
    const float g = RegionFloorHeight(r, t[0], t[2]) - here;
    if (h2 + g * g != 0.0f) {
        const float s = std::sqrt(h2 / (h2 + g * g));
        ctx->target[0] = p[0] + dx * s;
        ctx->target[1] = here + g * s;
        ctx->target[2] = p[2] + dz * s;
    } else {
        ctx->target[1] = here;
    }
}

// Writes the iteration's contact to the slots it chose.
void RecordContact(const MoveContext* ctx, CollisionResult* res)
{
    CollisionRegion* region = ctx->object->region;
    switch (ctx->slot) {
    case ContactSlot::None:
        break;
    case ContactSlot::Object:
        res->object = ctx->slotObject;
        res->objectRegion = region;
        Copy3(res->objectPoint, ctx->point);
        res->objectValue = ctx->slotValue;
        break;
    case ContactSlot::WorldObject:
        res->worldObject = ctx->slotObject;
        res->worldObjectRegion = region;
        Copy3(res->worldObjectPoint, ctx->point);
        break;
    case ContactSlot::Wall:
        res->wallRegion = region;
        Copy3(res->wallPoint, ctx->point);
        res->wallEdge = ctx->slotValue;
        break;
    case ContactSlot::Floor:
        res->floorKind = ctx->slotValue;
        res->floorRegion = region;
        Copy3(res->floorPoint, ctx->point);
        break;
    case ContactSlot::Liquid:
        res->liquidRegion = region;
        Copy3(res->liquidPoint, ctx->point);
        res->liquidKind = ctx->slotValue;
        break;
    }
}

void SetSlot(MoveContext* ctx, ContactSlot slot, ObjectHeader* object, int32_t value)
{
    ctx->slot = slot;
    ctx->slotObject = object;
    ctx->slotValue = value;
}

int32_t RunMove(ObjectHeader* o, float x, float y, float z, const MovementClass* m, CollisionResult* res);

} // namespace

MovementClass g_MovementClasses[MOVEMENT_CLASS_COUNT];
CollisionPass g_CollisionPasses[COLLISION_PASS_COUNT] = {ObjectCylinderPass, StaticGeometryPass, ObjectBoxPass,
                                                         MoveRectanglePass, RegionPass};

MovementClass* MovementClassRow(int32_t row)
{
    return row >= 0 && row < MOVEMENT_CLASS_COUNT ? &g_MovementClasses[row] : nullptr;
}

void CollisionResultReset(CollisionResult* r)
{
    r->object = nullptr;
    r->objectRegion = nullptr;
    r->objectValue = -1;
    r->worldObject = nullptr;
    r->worldObjectRegion = nullptr;
    r->wallRegion = nullptr;
    r->wallEdge = 0;
    r->floorKind = 0;
    r->floorRegion = nullptr;
    r->liquidRegion = nullptr;
    r->liquidKind = 0;
}

void CollisionInitClasses()
{
    for (const ClassRow* row = s_ClassTable; row->destination; ++row) {
        MovementClass* d = row->destination;
        d->flags = row->flags;
        d->objectResponse = static_cast<uint8_t>(row->objectResponse);
        d->wallResponse = static_cast<uint8_t>(row->wallResponse);
        d->floorResponse = static_cast<uint8_t>(row->floorResponse);
        d->gravity = row->gravity;
        d->bounce = row->bounce;
        d->friction = row->friction;
        d->airDrag = row->airDrag;
        d->liquidDrag = row->liquidDrag;
    }
    StaticGeometrySourceSet(nullptr);   // also forgets the geometry whose lists were refused
    static bool reported = false;
    if (!reported) {
        WorldReport("Movement: %d classes from the class table (row 0 gravity %.1f, row 18 %.4f)",
                    static_cast<int32_t>(sizeof s_ClassTable / sizeof s_ClassTable[0]) - 1, g_MovementClasses[0].gravity,
                    g_MovementClasses[18].gravity);
        reported = true;
    }
}

// ---- Mover fields -------------------------------------------------------------------------------
float* MoverVelocity(ObjectHeader* o)
{
    if (ActorRecord* a = MoverActor(o)) return a->velocity;
    if (o && o->objectClass == OBJECT_SIMPLE) return reinterpret_cast<SimpleInstance*>(o)->velocity;
    if (o && o->objectClass == OBJECT_PARTICLE) return reinterpret_cast<ParticleSlot*>(o)->velocity;
    return nullptr;
}

void MoverSave(ObjectHeader* o, MoverState* s)
{
    s->header = *o;
    const float* v = MoverVelocity(o);
    if (v) Copy3(s->velocity, v);
    if (ActorRecord* a = MoverActor(o)) {
        Copy3(s->push, a->current);
        s->standingOn = a->standingOn;
    }
}

void MoverRestore(ObjectHeader* o, const MoverState* s)
{
    *o = s->header;
    if (float* v = MoverVelocity(o)) Copy3(v, s->velocity);
    if (ActorRecord* a = MoverActor(o)) {
        Copy3(a->current, s->push);
        a->standingOn = s->standingOn;
    }
}

int32_t ProbeMoveWithCollision(ObjectHeader* o, float x, float y, float z, const MovementClass* m,
                               CollisionResult* result)
{
    const bool wasPrivate = s_PrivateEntry;
    s_PrivateEntry = true;
    const int32_t n = MoveWithCollision(o, x, y, z, m, result);
    s_PrivateEntry = wasPrivate;
    return n;
}

// ---- Contacts -------------------------------------------------------------------------------------
void ContactClear(MoveContext* ctx)
{
    ctx->fraction = 1.0f;
    ctx->kind = 0;
    SetSlot(ctx, ContactSlot::None, nullptr, 0);
}

namespace {

// The fraction of the move at which it meets the plane through p with normal n, when that comes
// before the iteration's earliest contact so far. A plane the last iteration slid along is not met
// again, and a one-sided plane only by a move against its normal. A mover up to a fifth of its
// move inside the plane is met there, so that it is pushed back out.
bool PlaneContactFraction(const MoveContext* ctx, const float n[3], const float p[3], int32_t oneSided,
                          int32_t allowBehind, float* fraction)
{
    const ContactShape& prev = ctx->previous;
    if (prev.kind == 1 && prev.vector[0] == n[0] && prev.vector[1] == n[1] && prev.vector[2] == n[2]) return false;
    const float* pos = ctx->object->position;
    const float d = Dot(n, ctx->move);
    if (d == 0.0f || (oneSided && d > 0.0f)) return false;
    const float off[3] = {p[0] - pos[0], p[1] - pos[1], p[2] - pos[2]};
    float t = Dot(n, off) / d;
    if (t >= ctx->fraction || (t < 0.0f && !allowBehind)) return false;
    if (t < BEHIND_LIMIT) t = BEHIND_LIMIT;
    *fraction = t;
    return true;
}

// The response the contact gets on this move: a mover following a slope slides where another
// bounces, and a bounce too short to matter stops or slides instead, so that a mover at rest on a
// floor does not bounce in place.
int32_t EffectiveResponse(const MoveContext* ctx, int32_t kind)
{
    if (kind == RESPONSE_BOUNCE_OR_SLIDE) kind = ctx->slope ? RESPONSE_SLIDE : RESPONSE_BOUNCE;
    if (kind == RESPONSE_BOUNCE && ctx->movement->bounce < 1.0f && Dot(ctx->move, ctx->move) < SHORT_BOUNCE_SQ) {
        const float xz = ctx->move[0] * ctx->move[0] + ctx->move[2] * ctx->move[2];
        kind = xz < SHORT_BOUNCE_XZ_SQ ? RESPONSE_STOP : RESPONSE_SLIDE;
    }
    return kind;
}

// What the plane (unit normal) does to one vector, the velocity or the rest of the move, under a
// slide, bounce, speed-keeping slide or blend; keep is what friction leaves of it.
void RespondToPlane(int32_t kind, const float unit[3], float keep, float bounce, float out[3], const float in[3])
{
    float plain[3];
    VecProjectOnPlane(plain, in, unit);
    switch (kind) {
    case RESPONSE_SLIDE:
        for (int32_t i = 0; i < 3; ++i) out[i] = keep * plain[i];
        break;
    case RESPONSE_BOUNCE: {
        float reflected[3];
        VecReflect(reflected, in, unit, bounce);
        for (int32_t i = 0; i < 3; ++i) out[i] = keep * reflected[i];
        break;
    }
    case RESPONSE_SLIDE_KEEP_SPEED:
        VecSlideOnPlane(out, in, unit);
        break;
    default: {   // blend
        float speed[3];
        VecSlideOnPlane(speed, in, unit);
        for (int32_t i = 0; i < 3; ++i) out[i] = keep * (plain[i] + (speed[i] - plain[i]) * 0.25f);
        break;
    }
    }
}

// A slide, bounce, speed-keeping slide or blend: the velocity (with gravity) and the rest of the
// move beyond the contact point are turned by the plane; the move goes on along the plane when
// more contacts are allowed, else it stops here. A slid target is lifted off the plane so that the
// next iteration starts clear of it, and the plane is remembered so that it is not met again; a
// bounce leaves the plane behind it by itself.
void SlideOrBounce(MoveContext* ctx, int32_t kind, const float n[3], float friction, float t)
{
    float unit[3];
    Copy3(unit, n);
    const float length = std::sqrt(Dot(unit, unit));
    for (float& u : unit) u /= length;   // the plane was met, so n is not zero
    const float keep = 1.0f - friction;
    float rest[3];
    for (int32_t i = 0; i < 3; ++i) rest[i] = ctx->move[i] * (1.0f - t);
    const float bounce = ctx->movement->bounce;
    float* v = ctx->velocity;
    if (ctx->gravity) {
        float in[3];
        Copy3(in, v);
        RespondToPlane(kind, unit, keep, bounce, v, in);
    }
    if (ctx->moreContacts) {
        ctx->kind = 3;
        float r[3];
        RespondToPlane(kind, unit, keep, bounce, r, rest);
        for (int32_t i = 0; i < 3; ++i) ctx->newTarget[i] = ctx->point[i] + r[i];
        if (kind != RESPONSE_BOUNCE) {
            for (int32_t i = 0; i < 3; ++i) ctx->newTarget[i] += unit[i] * PLANE_CLEARANCE;
        }
    } else {
        ctx->kind = 2;
    }
    if (kind == RESPONSE_BOUNCE) {
        ctx->shape = ContactShape{};
    } else {
        ctx->shape = ContactShape{1, {n[0], n[1], n[2]}, 0.0f};
    }
}

} // namespace

int32_t ContactResolve(MoveContext* ctx, const float n[3], const float p[3], int32_t oneSided, int32_t kind,
                       float friction, int32_t allowBehind)
{
    if (kind == RESPONSE_IGNORE) return 0;
    float t;
    if (!PlaneContactFraction(ctx, n, p, oneSided, allowBehind, &t)) return 0;

    // The plane is now the iteration's earliest contact.
    Copy3(ctx->result->normal, n);
    ctx->fraction = t;
    const float* pos = ctx->object->position;
    for (int32_t i = 0; i < 3; ++i) ctx->point[i] = pos[i] + ctx->move[i] * t;

    kind = EffectiveResponse(ctx, kind);
    switch (kind) {
    case RESPONSE_STOP:
        ctx->kind = 2;
        if (ctx->gravity) ctx->velocity[0] = ctx->velocity[1] = ctx->velocity[2] = 0.0f;
        ctx->shape = ContactShape{};
        break;
    case RESPONSE_PASS:
        // Met and recorded, but the move goes on to its target as it was.
        ctx->kind = 1;
        Copy3(ctx->newTarget, ctx->target);
        ctx->shape = ContactShape{};
        break;
    case RESPONSE_SLIDE:
    case RESPONSE_BOUNCE:
    case RESPONSE_SLIDE_KEEP_SPEED:
    case RESPONSE_BLEND:
        SlideOrBounce(ctx, kind, n, friction, t);
        break;
    default:
        // A kind the responses do not know stops the mover.
        ctx->kind = 2;
        ctx->shape = ContactShape{};
        break;
    }
    return 1;
}

int32_t CylinderContact(MoveContext* ctx, const ContactCylinder& cylinder, const ContactRule& rule)
{
    const float* c = cylinder.centre;
    const float radius = cylinder.radius;
    const ContactShape& prev = ctx->previous;
    if (prev.kind == 2 && prev.vector[0] == c[0] && prev.vector[1] == c[1] && prev.vector[2] == c[2] &&
        prev.radius == radius) {
        return 0;
    }
    // Where the mover's path enters the circle in x-z.
    const float* pos = ctx->object->position;
    const float mx = ctx->move[0];
    const float mz = ctx->move[2];
    const float length = std::sqrt(mx * mx + mz * mz);
    if (length == 0.0f) return 0;
    const float wx = pos[0] - c[0];
    const float wz = pos[2] - c[2];
    if (rule.approach && mx * -wx + mz * -wz <= 0.0f) return 0;
    const float ux = mx / length;
    const float uz = mz / length;
    const float along = -(ux * wx + uz * wz);
    const float perp2 = wx * wx + wz * wz - along * along;
    const float disc = radius * radius - perp2;
    if (disc <= 0.0f) return 0;
    const float entry = (along - std::sqrt(disc)) / length;
    if ((entry < 0.0f && !rule.allowBehind) || entry >= ctx->fraction) return 0;
    float point[3];
    for (int32_t i = 0; i < 3; ++i) point[i] = pos[i] + ctx->move[i] * entry;
    if (cylinder.top > cylinder.bottom && (point[1] < cylinder.bottom || point[1] > cylinder.top)) return 0;
    // The contact is the vertical plane touching the cylinder at the entry point.
    const float normal[3] = {point[0] - c[0], 0.0f, point[2] - c[2]};
    if (!ContactResolve(ctx, normal, point, rule.oneSided, rule.kind, rule.friction, rule.allowBehind)) return 0;
    ctx->shape = ContactShape{2, {c[0], c[1], c[2]}, radius};
    return 1;
}

// ---- The move -----------------------------------------------------------------------------------
int32_t MoveWithCollision(ObjectHeader* o, float x, float y, float z, const MovementClass* m,
                          CollisionResult* result)
{
    if (!o || !m) return 0;
    if (s_MoveDepth > 0 && !s_PrivateEntry && !s_ReentryReported) {
        WorldReport("MoveWithCollision: a move started inside another runs with a result of its own");
        s_ReentryReported = true;
    }
    CollisionResult own;
    const bool wasPrivate = s_PrivateEntry;
    s_PrivateEntry = false;
    ++s_MoveDepth;
    const int32_t n = RunMove(o, x, y, z, m, result ? result : &own);
    --s_MoveDepth;
    s_PrivateEntry = wasPrivate;
    return n;
}

namespace {

// A move starts free: the mover stands on nothing and has touched nothing until a contact of this
// move says so. The riding and tracing rows (25, 27, 28, 32) keep what the mover stands on, as
// they move it along with what carries it or only look ahead.
void ClearStanding(ObjectHeader* o, const MovementClass* m)
{
    ActorRecord* actor = MoverActor(o);
    if (!IsRow(m, 32) && !IsRow(m, 27) && !IsRow(m, 25) && !IsRow(m, 28) && actor) {
        actor->standingOn = nullptr;
        actor->ai.Flags &= ~AI_TOUCHED;
    }
}

// This frame's gravity and drag (the liquid's drag below its surface): the target moves on by the
// velocity over dt, and the velocity takes the acceleration. The new velocity goes to the result.
void ApplyGravityAndDrag(MoveContext* ctx, float v[3], float dt, CollisionResult* res)
{
    const MovementClass* m = ctx->movement;
    const ObjectHeader* o = ctx->object;
    float drag = m->airDrag;
    if (m->liquidDrag != m->airDrag && o->region && (o->region->flags & REGION_LIQUID)) {
        const RegionInfo* info = RegionInfoOf(&g_WorldState, o->region);
        if (info && o->position[1] < info->liquidSurface) drag = m->liquidDrag;
    }
    // The drag never takes away more than the whole velocity in one frame.
    const float k = std::fmin(1.0f / dt, 15.0f * drag);
    float a[3] = {0.0f, m->gravity, 0.0f};
    if (k != 0.0f) {
        a[0] = -k * v[0];
        a[1] = m->gravity - k * v[1];
        a[2] = -k * v[2];
    }
    for (int32_t i = 0; i < 3; ++i) {
        ctx->target[i] += dt * (v[i] + a[i] * dt * 0.5f);
        v[i] += a[i] * dt;
    }
    Copy3(res->velocity, v);
}

// How far the iterations got: the counted contacts, the share of the move left after the last
// contact and the slot of the last recorded contact.
struct MoveProgress {
    int32_t counted = 0;
    float remaining = 1.0f;
    ContactSlot last = ContactSlot::None;
};

// One iteration's passes over the move from the object's position to the target, each keeping
// only a contact earlier than what the passes before it found.
void RunPasses(MoveContext* ctx, const float v[3])
{
    for (int32_t i = 0; i < 3; ++i) ctx->move[i] = ctx->target[i] - ctx->object->position[i];
    ContactClear(ctx);
    ctx->shape = ContactShape{};
    ctx->stop = false;
    if (ctx->gravity) Copy3(ctx->velocity, v);
    for (CollisionPass pass : g_CollisionPasses) {
        if (ctx->stop) break;
        if (pass) pass(ctx);
    }
}

// The object goes to the target, or to the iteration's earliest contact, which is recorded in the
// result and counted unless it only passed through. Its velocity is what the response left, and
// its plane or cylinder is not met again by the next iteration.
void TakeIterationEnd(MoveContext* ctx, float v[3], CollisionResult* res, MoveProgress* progress)
{
    ObjectHeader* o = ctx->object;
    if (ctx->kind == 0) {
        Copy3(o->position, ctx->target);
        return;
    }
    if (ctx->kind == 2 || ctx->kind == 3) ++progress->counted;
    Copy3(o->position, ctx->point);
    RecordContact(ctx, res);
    if (ctx->slot == ContactSlot::Liquid) ctx->liquidSeen = true;
    if (ctx->slot != ContactSlot::None) progress->last = ctx->slot;
    if (ctx->gravity) Copy3(v, ctx->velocity);
    ctx->previous = ctx->shape;
}

// The iterations: the move goes on toward the new target while its contacts let it (a slide, or a
// contact it passes through) and it has counted fewer contacts than its class allows. False when a
// class that ends at a wall met one: the move ends there, unsettled.
bool RunIterations(MoveContext* ctx, float v[3], int32_t maximum, CollisionResult* res, MoveProgress* progress)
{
    ObjectHeader* o = ctx->object;
    ctx->moreContacts = progress->counted + 1 < maximum;
    for (int32_t iteration = 0; iteration < MAX_ITERATIONS && progress->counted < maximum; ++iteration) {
        RunPasses(ctx, v);
        TakeIterationEnd(ctx, v, res, progress);
        if ((ctx->movement->flags & MOVE_END_AT_WALL) && res->wallRegion) return false;
        progress->remaining *= 1.0f - ctx->fraction;
        // A mover following the slope never ends below the floor it follows.
        if (ctx->slope && o->region) {
            const float floor = RegionFloorHeight(o->region, o->position[0], o->position[2]);
            if (o->position[1] < floor) o->position[1] = floor;
        }
        if (ctx->kind != 1 && ctx->kind != 3) break;
        Copy3(ctx->target, ctx->newTarget);
        ctx->moreContacts = progress->counted + 1 < maximum;
        // The new target is laid on the floor of the region the mover is in now.
        SlopeSetUp(ctx);
    }
    return true;
}

// Settling: a mover with floor and wall contacts ends on its region's floor, never below it. A move
// that went on sliding along an object or a wall with much of it left settles no lower than its
// target, so that a mover sliding up against something keeps its height.
void SettleOnFloor(const MoveContext* ctx, const MoveProgress& progress)
{
    const MovementClass* m = ctx->movement;
    ObjectHeader* o = ctx->object;
    if (m->wallResponse == 0 || (m->flags & MOVE_STATIC_GEOMETRY) || m->floorResponse == 0 ||
        !RegionIsValid(o->region) || !GroupFloorSolid(o->region))
        return;
    float reference = o->position[1];
    if (progress.remaining > SETTLE_REMAINING &&
        ((progress.last == ContactSlot::Object && m->objectResponse != RESPONSE_STOP) ||
         (progress.last == ContactSlot::Wall && m->wallResponse != RESPONSE_STOP))) {
        reference = ctx->target[1];
    }
    o->position[1] = std::fmax(reference, RegionFloorHeight(o->region, o->position[0], o->position[2]));
}

int32_t RunMove(ObjectHeader* o, float x, float y, float z, const MovementClass* m, CollisionResult* res)
{
    ClearStanding(o, m);
    CollisionResultReset(res);
    const float dt = g_FrameTicks / 15.0f;
    const int32_t maximum = (m->flags & MOVE_ONE_CONTACT) ? 1 : (m->flags & MOVE_THREE_CONTACTS) ? 3 : 2;
    float scratch[3] = {0.0f, 0.0f, 0.0f};
    float* v = MoverVelocity(o);
    if (!v) v = scratch;

    MoveContext ctx{};
    ctx.object = o;
    ctx.movement = m;
    ctx.result = res;
    ctx.gravity = (m->flags & MOVE_GRAVITY) && dt != 0.0f;
    ctx.target[0] = x;
    ctx.target[1] = y;
    ctx.target[2] = z;
    ctx.startFloorNotSolid = o->region && !GroupFloorSolid(o->region);
    const float startY = o->position[1];

    if (ctx.gravity) ApplyGravityAndDrag(&ctx, v, dt, res);
    if (o->position[0] == ctx.target[0] && o->position[1] == ctx.target[1] && o->position[2] == ctx.target[2])
        return 0;

    // A mover on the ground follows its slope and loses speed to the floor's friction.
    SlopeSetUp(&ctx);
    if (ctx.slope && ctx.gravity) {
        const float keep = 1.0f - std::fmin(m->friction, 1.0f);
        for (int32_t i = 0; i < 3; ++i) v[i] *= keep;
    }

    MoveProgress progress;
    if (!RunIterations(&ctx, v, maximum, res, &progress)) return progress.counted;
    SettleOnFloor(&ctx, progress);

    // On the ground the vertical speed is what the slope made of the move (a larger rise is a lift
    // or a teleport, not a climb).
    if (ctx.slope && ctx.gravity && m->gravity != 0.0f) {
        const float rise = o->position[1] - startY;
        if (rise < STEP_RISE_LIMIT) v[1] = rise / dt;
    }
    return progress.counted;
}

} // namespace

// ---- Passes 4 and 5 ---------------------------------------------------------------------------------
void MoveRectanglePass(MoveContext* ctx)
{
    // The pass's rectangle around the move decides nothing; what it does is clear the
    // path-search marks from the mover's region, so no search leaves a region marked for moves.
    RegionClearSearchMarks(ctx->object->region);
}

namespace {

// The liquid kind of a region's group.
int32_t LiquidKind(const RegionInfo* info)
{
    if (info && (info->groupFlags & 0x400000)) return 7;
    if (info && (info->kindByte82 & 0x80)) return 8;
    return 1;
}

// What the move meets in the region the mover is in: the fractions of the move at which it meets
// the region's floor, its ceiling, its liquid surface and the nearest of its edges (1 for none).
// Every plane of the region passes through its corner 0.
struct RegionStep {
    CollisionRegion* region = nullptr;
    const CollisionVertex* corner = nullptr;
    const RegionInfo* info = nullptr;
    float floorNormal[3] = {0.0f, 0.0f, 0.0f};
    float floorFraction = 1.0f;
    float ceilingNormal[3] = {0.0f, -1.0f, 0.0f};
    float ceilingPoint[3] = {0.0f, 0.0f, 0.0f};
    float ceilingFraction = 1.0f;
    float liquidFraction = 1.0f;
    int32_t edge = -1;
    float edgeFraction = 1.0f;
    float edgeNormal[3] = {0.0f, 0.0f, 0.0f};
};

// The floor, while floor contacts are on (when the move started over a floor that holds nothing,
// only where the group's floor is solid) and the mover is not following the slope, whose target
// already lies on the floor.
void FloorAhead(const MoveContext* ctx, RegionStep* s)
{
    RegionFloorNormal(s->floorNormal, s->region);
    const bool floors = ctx->movement->floorResponse != 0 && (!ctx->startFloorNotSolid || GroupFloorSolid(s->region));
    if (!floors || ctx->slope) return;
    const float d = Dot(s->floorNormal, ctx->move);
    if (d < 0.0f) {
        const float* pos = ctx->object->position;
        const CollisionVertex* c0 = s->corner;
        const float off[3] = {c0->x - pos[0], c0->floorY - pos[1], c0->z - pos[2]};
        s->floorFraction = Dot(s->floorNormal, off) / d;
    }
}

// The ceiling of a region that has one, while floor contacts are on. A class that meets ceilings
// with its top has the plane lowered by its height (raised again for the classes that ignore the
// special border).
void CeilingAhead(const MoveContext* ctx, RegionStep* s)
{
    const MovementClass* m = ctx->movement;
    const CollisionVertex* c0 = s->corner;
    s->ceilingPoint[0] = c0->x;
    s->ceilingPoint[1] = c0->ceilingY;
    s->ceilingPoint[2] = c0->z;
    if (m->floorResponse == 0 || !(s->region->flags & REGION_HAS_CEILING)) return;
    RegionCeilingNormal(s->ceilingNormal, s->region);
    if (m->flags & MOVE_CEILING_AT_TOP) {
        s->ceilingPoint[1] -= ObjectHeight(ctx->object);
        if (m->flags & MOVE_IGNORE_SPECIAL_BORDER) s->ceilingPoint[1] += CEILING_SPECIAL_RAISE;
    }
    const float d = Dot(s->ceilingNormal, ctx->move);
    if (d < 0.0f) {
        const float* pos = ctx->object->position;
        const float* cp = s->ceilingPoint;
        const float off[3] = {cp[0] - pos[0], cp[1] - pos[1], cp[2] - pos[2]};
        s->ceilingFraction = Dot(s->ceilingNormal, off) / d;
    }
}

// The liquid surface, for a class that records it, once per move.
void LiquidAhead(const MoveContext* ctx, RegionStep* s)
{
    const float* pos = ctx->object->position;
    const float* move = ctx->move;
    if ((s->region->flags & REGION_LIQUID) && (ctx->movement->flags & MOVE_RECORD_SPECIAL) && !ctx->liquidSeen &&
        s->info && move[1] != 0.0f) {
        s->liquidFraction = (s->info->liquidSurface - pos[1]) / move[1];
    }
}

// The edge the move leaves the region through first, before the iteration's earliest contact; an
// edge whose plane the last iteration slid along is not met again.
void NearestEdgeAhead(const MoveContext* ctx, RegionStep* s)
{
    const CollisionRegion* r = s->region;
    const float* pos = ctx->object->position;
    const float* move = ctx->move;
    s->edgeFraction = ctx->fraction;
    for (int32_t i = 0; i < 3; ++i) {
        const CollisionVertex* a = r->vertex[i];
        const CollisionVertex* b = r->vertex[(i + 1) % 3];
        const float e[3] = {b->z - a->z, 0.0f, a->x - b->x};
        const float d = Dot(e, move);
        if (d >= 0.0f) continue;
        const ContactShape& prev = ctx->previous;
        if (prev.kind == 1 && prev.vector[0] == e[0] && prev.vector[1] == e[1] && prev.vector[2] == e[2]) continue;
        const float off[3] = {a->x - pos[0], 0.0f, a->z - pos[2]};
        const float t = Dot(e, off) / d;
        if (t < s->edgeFraction) {
            s->edgeFraction = t;
            s->edge = i;
            // By element: the compiler keeps e in registers (a block copy made it store the
            // floats and load them back at another width, which stalls).
            s->edgeNormal[0] = e[0];
            s->edgeNormal[1] = e[1];
            s->edgeNormal[2] = e[2];
        }
    }
}

// What the move meets in the mover's region. A floor, ceiling or surface it met before the latest
// edge crossing of this pass lies behind it (a plane of a region it has left).
RegionStep LookAhead(const MoveContext* ctx, float latest)
{
    RegionStep s;
    s.region = ctx->object->region;
    s.corner = s.region->vertex[0];
    s.info = RegionInfoOf(&g_WorldState, s.region);
    FloorAhead(ctx, &s);
    CeilingAhead(ctx, &s);
    LiquidAhead(ctx, &s);
    if (s.floorFraction < latest) s.floorFraction = 1.0f;
    if (s.ceilingFraction < latest) s.ceilingFraction = 1.0f;
    if (s.liquidFraction < latest) s.liquidFraction = 1.0f;
    NearestEdgeAhead(ctx, &s);
    return s;
}

// The region's surfaces met before its nearest edge, in order: the liquid surface (passed through
// and recorded, its normal facing the mover), the floor (no friction on a steep one) and the
// ceiling. True when the class ends the pass at the first surface it meets.
bool SurfaceContacts(MoveContext* ctx, const RegionStep& s)
{
    const MovementClass* m = ctx->movement;
    const float* pos = ctx->object->position;
    const CollisionVertex* c0 = s.corner;
    if (s.liquidFraction <= s.edgeFraction && s.liquidFraction < ctx->fraction) {
        const float up = pos[1] >= s.info->liquidSurface ? 1.0f : -1.0f;
        const float normal[3] = {0.0f, up, 0.0f};
        const float point[3] = {pos[0], s.info->liquidSurface, pos[2]};
        if (ContactResolve(ctx, normal, point, 1, RESPONSE_PASS, 0.0f, 1))
            SetSlot(ctx, ContactSlot::Liquid, nullptr, LiquidKind(s.info));
    }
    if (s.floorFraction <= s.edgeFraction && s.floorFraction < ctx->fraction) {
        const float point[3] = {c0->x, c0->floorY, c0->z};
        const float friction = RegionIsSteep(s.region) ? 0.0f : m->friction;
        if (ContactResolve(ctx, s.floorNormal, point, 0, m->floorResponse, friction, 1)) {
            SetSlot(ctx, ContactSlot::Floor, nullptr, 1);
            if (m->flags & MOVE_FIRST_SURFACE_ENDS) return true;
        }
    }
    if (s.ceilingFraction <= s.edgeFraction && s.ceilingFraction < ctx->fraction) {
        if (ContactResolve(ctx, s.ceilingNormal, s.ceilingPoint, 0, m->wallResponse, 0.0f, 1)) {
            SetSlot(ctx, ContactSlot::Floor, nullptr, 2);
            if (m->flags & MOVE_FIRST_SURFACE_ENDS) return true;
        }
    }
    return false;
}

// The move reaches the nearest edge. Where the crossing rules let the mover through and it is not
// following a slope (nor would start up a steep one), it enters the next region and the pass looks
// again from there: true. Otherwise the edge's vertical plane is met: passed through into the next
// region, so that the iterations lay the slope again there, when only the slope held the mover
// back; a wall under the class's wall response when nothing lies beyond.
bool CrossEdge(MoveContext* ctx, const RegionStep& s, float* latest)
{
    const MovementClass* m = ctx->movement;
    ObjectHeader* o = ctx->object;
    const float* pos = o->position;
    float point[3];
    for (int32_t i = 0; i < 3; ++i) point[i] = pos[i] + (ctx->target[i] - pos[i]) * s.edgeFraction;
    CollisionRegion* next = RegionCrossAllowed(ctx, s.region, s.edge, point);
    if (next && !ctx->slope && !((m->flags & MOVE_FOLLOW_SLOPE) && (next->flags & REGION_STEEP))) {
        o->region = next;
        *latest = s.edgeFraction;
        return true;
    }
    const CollisionVertex* a = s.region->vertex[s.edge];
    const float onEdge[3] = {a->x, a->floorY, a->z};
    const int32_t kind = next ? RESPONSE_PASS : m->wallResponse;
    if (ContactResolve(ctx, s.edgeNormal, onEdge, 0, kind, 0.0f, 1)) {
        if (next) {
            o->region = next;
            SetSlot(ctx, ContactSlot::None, nullptr, 0);
        } else {
            SetSlot(ctx, ContactSlot::Wall, nullptr, s.edge);
        }
    }
    return false;
}

} // namespace

void RegionPass(MoveContext* ctx)
{
    const MovementClass* m = ctx->movement;
    ObjectHeader* o = ctx->object;
    if (m->wallResponse == 0 || (m->flags & MOVE_STATIC_GEOMETRY) || !RegionIsValid(o->region)) return;
    // The move is followed region by region across the mesh until it meets a surface or a wall, or
    // ends inside the region it reached.
    float latest = -10000.0f;
    for (int32_t step = 0; step < MAX_REGION_STEPS; ++step) {
        if (!RegionIsValid(o->region)) return;
        const RegionStep s = LookAhead(ctx, latest);
        if (SurfaceContacts(ctx, s)) return;
        if (s.edge < 0 || !(s.edgeFraction < ctx->fraction)) return;
        if (!CrossEdge(ctx, s, &latest)) return;
    }
}

// ---- Crossing rules -------------------------------------------------------------------------------
namespace {

bool ListsBack(const CollisionRegion* neighbour, const CollisionRegion* from)
{
    for (const CollisionRegion* n : neighbour->neighbour) {
        if (n == from) return true;
    }
    return false;
}

using Ability = int32_t (*)(const ObjectHeader* object);

// Entering or leaving a kind: the permission of the direction the crossing takes, by class flag
// or by the mover's ability (asked only when the crossing needs it; null: no ability grants it).
bool KindCrossAllowed(bool fromHas, bool toHas, const ObjectHeader* o, uint32_t flags, uint32_t enterFlag,
                      Ability enter, uint32_t leaveFlag, Ability leave)
{
    if (toHas && !fromHas) return (flags & enterFlag) || (enter && enter(o));
    if (fromHas && !toHas) return (flags & leaveFlag) || (leave && leave(o));
    return true;
}

float CornerFloorSum(const CollisionRegion* r)
{
    return r->vertex[0]->floorY + r->vertex[1]->floorY + r->vertex[2]->floorY;
}

float HighestCorner(const CollisionRegion* r)
{
    return std::fmax(std::fmax(r->vertex[0]->floorY, r->vertex[1]->floorY), r->vertex[2]->floorY);
}

bool CeilingAllows(const CollisionRegion* from, const CollisionRegion* to, const float point[3])
{
    if (!(to->flags & REGION_HAS_CEILING) || (from->flags & REGION_HAS_CEILING)) return true;
    return RegionCeilingHeight(to, point[0], point[2]) >= point[1];
}

bool IsLiquid(const CollisionRegion* r, const RegionInfo* info)
{
    return (r->flags & REGION_LIQUID) && !(info && (info->groupFlags & 0x20000000));
}

} // namespace

CollisionRegion* RegionCrossAllowed(MoveContext* ctx, CollisionRegion* from, int32_t edge, const float point[3])
{
    if (!from || edge < 0 || edge > 2) return nullptr;
    CollisionRegion* to = from->neighbour[edge];
    if (!to) return nullptr;
    const ObjectHeader* o = ctx->object;
    const uint32_t f = ctx->movement->flags;

    if (from->flags & REGION_CHECK_LINKS) {
        if (!ListsBack(to, from) && !(f & MOVE_ONE_WAY) && !CreatureFlag02OrDead(o)) return nullptr;
        if (!PointInRegionXZ(to, point[0], point[2])) {
            to = FindRegionExcluding(from, point[0], o->position[1], point[2]);
            if (!to) return nullptr;
        }
    }
    if (!RegionIsValid(to) || !RegionIsValid(from)) return nullptr;
    if (!(f & MOVE_IGNORE_DOORS) && (to->flags & REGION_SWITCHABLE) && !(to->flags & REGION_OPEN)) return nullptr;

    const RegionInfo* fromInfo = RegionInfoOf(&g_WorldState, from);
    const RegionInfo* toInfo = RegionInfoOf(&g_WorldState, to);
    const uint32_t fromGroup = fromInfo ? fromInfo->groupFlags : 0;
    const uint32_t toGroup = toInfo ? toInfo->groupFlags : 0;
    const bool from82 = fromInfo && (fromInfo->kindByte82 & 0x80);
    const bool to82 = toInfo && (toInfo->kindByte82 & 0x80);
    const bool from84 = fromInfo && (fromInfo->kindByte84 & 0x2);
    const bool to84 = toInfo && (toInfo->kindByte84 & 0x2);

    if (!KindCrossAllowed(from->flags & REGION_KIND_BORDER, to->flags & REGION_KIND_BORDER, o, f, 0x100,
                          CreatureFlag200, 0x200, CreatureFlag400))
        return nullptr;
    if (!KindCrossAllowed(from84, to84, o, f, 0x400, nullptr, 0x800, nullptr)) return nullptr;
    if (!CeilingAllows(from, to, point)) return nullptr;

    const ActorRecord* actor = MoverActor(o);
    if (actor && (actor->ai.Flags & (AI_ON_PLATFORM | AI_ON_OBJECT))) return to;

    if (!KindCrossAllowed(fromGroup & 0x400000, toGroup & 0x400000, o, f, 0x02000000, CreatureFlag10OrDead,
                          0x04000000, CreatureFlag20))
        return nullptr;
    if (!KindCrossAllowed(from82, to82, o, f, 0x08000000, CreatureFlag800OrDead, 0x10000000, CreatureFlag1000))
        return nullptr;
    if (!(f & MOVE_IGNORE_SPECIAL_BORDER) &&
        !KindCrossAllowed(from->flags & REGION_SPECIAL_BORDER, to->flags & REGION_SPECIAL_BORDER, o, f, 0x1000,
                          CreatureFlag2000, 0x2000, CreatureFlag4000))
        return nullptr;
    if (!KindCrossAllowed(IsLiquid(from, fromInfo), IsLiquid(to, toInfo), o, f, 0x40000, CreatureFlag04OrDead,
                          0x80000, CreatureFlag08))
        return nullptr;
    if (!CeilingAllows(from, to, point)) return nullptr;
    if (f & MOVE_ONLY_INTO_STEEP) return RegionIsSteep(to) ? to : nullptr;

    const bool fromSteep = RegionIsSteep(from) != 0;
    const bool toSteep = RegionIsSteep(to) != 0;
    const bool player = ClassOf(o) == CLASS_PLAYER;
    if (player && fromSteep) {
        if (!toSteep) return to;
        if ((from->flags & REGION_LEDGE) && !(to->flags & REGION_LEDGE) &&
            RegionFloorHeight(from, o->position[0], o->position[2]) + 1.024f > o->position[1])
            return nullptr;
    }
    if (!toSteep || fromSteep) return to;
    bool climbs = (f & MOVE_CLIMBS) || CreatureFlag01(o);
    const bool descends = (f & MOVE_ONE_WAY) || CreatureFlag02OrDead(o);
    if ((to->flags & REGION_LEDGE) && player) {
        float heading = RegionEdgeYaw(from, edge) + MATH_PI;
        WrapAngle(&heading);
        const float yaw = actor ? actor->yaw : 0.0f;
        if (std::fabs(AngleDifference(yaw, heading)) <= 0.69813174f) {
            if (descends) return to;
            climbs = true;
        }
    } else if (climbs && descends) {
        return to;
    }
    if (CornerFloorSum(from) >= CornerFloorSum(to)) return descends ? to : nullptr;
    if (climbs) return to;
    return o->position[1] - 0.1f > HighestCorner(to) ? to : nullptr;
}
