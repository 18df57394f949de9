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

CollisionResult s_SharedResult;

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

// Re-entry: a move reached from inside another runs with a private result (reported once).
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

int32_t RunMove(ObjectHeader* o, float x, float y, float z, const MovementClass* m);

} // namespace

MovementClass g_MovementClasses[MOVEMENT_CLASS_COUNT];
CollisionResult* g_CollisionResult = &s_SharedResult;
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
    g_CollisionResult = &s_SharedResult;
    CollisionResultReset(g_CollisionResult);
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

int32_t MoveWithPrivateResult(ObjectHeader* o, float x, float y, float z, const MovementClass* m,
                              CollisionResult* result)
{
    CollisionResult* shared = g_CollisionResult;
    const bool wasPrivate = s_PrivateEntry;
    g_CollisionResult = result;
    s_PrivateEntry = true;
    const int32_t n = MoveWithCollision(o, x, y, z, m);
    s_PrivateEntry = wasPrivate;
    g_CollisionResult = shared;
    return n;
}

// ---- Contacts -------------------------------------------------------------------------------------
void ContactClear(MoveContext* ctx)
{
    ctx->fraction = 1.0f;
    ctx->kind = 0;
    SetSlot(ctx, ContactSlot::None, nullptr, 0);
}

int32_t ContactResolve(MoveContext* ctx, const float n[3], const float p[3], int32_t oneSided, int32_t kind,
                       float friction, int32_t allowBehind)
{
    if (kind == RESPONSE_IGNORE) return 0;
    const ContactShape& prev = ctx->previous;
    if (prev.kind == 1 && prev.vector[0] == n[0] && prev.vector[1] == n[1] && prev.vector[2] == n[2]) return 0;
    const float* pos = ctx->object->position;
    const float d = Dot(n, ctx->move);
    if (d == 0.0f || (oneSided && d > 0.0f)) return 0;
    const float off[3] = {p[0] - pos[0], p[1] - pos[1], p[2] - pos[2]};
    float t = Dot(n, off) / d;
    if (t >= ctx->fraction || (t < 0.0f && !allowBehind)) return 0;
    if (t < BEHIND_LIMIT) t = BEHIND_LIMIT;

    CollisionResult* res = g_CollisionResult;
    Copy3(res->normal, n);
    ctx->fraction = t;
    for (int32_t i = 0; i < 3; ++i) ctx->point[i] = pos[i] + ctx->move[i] * t;

    const MovementClass* m = ctx->movement;
    if (kind == RESPONSE_BOUNCE_OR_SLIDE) kind = ctx->slope ? RESPONSE_SLIDE : RESPONSE_BOUNCE;
    if (kind == RESPONSE_BOUNCE && m->bounce < 1.0f && Dot(ctx->move, ctx->move) < SHORT_BOUNCE_SQ) {
        const float xz = ctx->move[0] * ctx->move[0] + ctx->move[2] * ctx->move[2];
        kind = xz < SHORT_BOUNCE_XZ_SQ ? RESPONSE_STOP : RESPONSE_SLIDE;
    }

    float unit[3];
    Copy3(unit, n);
    const float length = std::sqrt(Dot(unit, unit));
    for (float& u : unit) u /= length;   // d != 0, so n is not zero
    const float keep = 1.0f - friction;
    float rest[3];
    for (int32_t i = 0; i < 3; ++i) rest[i] = ctx->move[i] * (1.0f - t);
    float* v = ctx->velocity;

    // The response applied to one vector (the velocity, or the rest of the move).
    auto respond = [&](float out[3], const float in[3]) {
        float plain[3];
        VecProjectOnPlane(plain, in, unit);
        switch (kind) {
        case RESPONSE_SLIDE:
            for (int32_t i = 0; i < 3; ++i) out[i] = keep * plain[i];
            break;
        case RESPONSE_BOUNCE: {
            float reflected[3];
            VecReflect(reflected, in, unit, m->bounce);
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
    };

    switch (kind) {
    case RESPONSE_STOP:
        ctx->kind = 2;
        if (ctx->gravity) v[0] = v[1] = v[2] = 0.0f;
        ctx->shape = ContactShape{};
        break;
    case RESPONSE_PASS:
        ctx->kind = 1;
        Copy3(ctx->newTarget, ctx->target);
        ctx->shape = ContactShape{};
        break;
    case RESPONSE_SLIDE:
    case RESPONSE_BOUNCE:
    case RESPONSE_SLIDE_KEEP_SPEED:
    case RESPONSE_BLEND: {
        if (ctx->gravity) {
            float in[3];
            Copy3(in, v);
            respond(v, in);
        }
        if (ctx->moreContacts) {
            ctx->kind = 3;
            float r[3];
            respond(r, rest);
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
        break;
    }
    default:
        // A kind the responses do not know stops the mover.
        ctx->kind = 2;
        ctx->shape = ContactShape{};
        break;
    }
    return 1;
}

int32_t CylinderContact(MoveContext* ctx, const float c[3], float radius, int32_t oneSided, float top, float bottom,
                        int32_t approach, int32_t kind, float friction, int32_t allowBehind)
{
    const ContactShape& prev = ctx->previous;
    if (prev.kind == 2 && prev.vector[0] == c[0] && prev.vector[1] == c[1] && prev.vector[2] == c[2] &&
        prev.radius == radius) {
        return 0;
    }
    const float* pos = ctx->object->position;
    const float mx = ctx->move[0];
    const float mz = ctx->move[2];
    const float length = std::sqrt(mx * mx + mz * mz);
    if (length == 0.0f) return 0;
    const float wx = pos[0] - c[0];
    const float wz = pos[2] - c[2];
    if (approach && mx * -wx + mz * -wz <= 0.0f) return 0;
    const float ux = mx / length;
    const float uz = mz / length;
    const float along = -(ux * wx + uz * wz);
    const float perp2 = wx * wx + wz * wz - along * along;
    const float disc = radius * radius - perp2;
    if (disc <= 0.0f) return 0;
    const float entry = (along - std::sqrt(disc)) / length;
    if ((entry < 0.0f && !allowBehind) || entry >= ctx->fraction) return 0;
    float point[3];
    for (int32_t i = 0; i < 3; ++i) point[i] = pos[i] + ctx->move[i] * entry;
    if (top > bottom && (point[1] < bottom || point[1] > top)) return 0;
    const float normal[3] = {point[0] - c[0], 0.0f, point[2] - c[2]};
    if (!ContactResolve(ctx, normal, point, oneSided, kind, friction, allowBehind)) return 0;
    ctx->shape = ContactShape{2, {c[0], c[1], c[2]}, radius};
    return 1;
}

// ---- The move -----------------------------------------------------------------------------------
int32_t MoveWithCollision(ObjectHeader* o, float x, float y, float z, const MovementClass* m)
{
    if (!o || !m) return 0;
    if (s_MoveDepth > 0 && !s_PrivateEntry) {
        if (!s_ReentryReported) {
            WorldReport("MoveWithCollision: a move started inside another runs with a result of its own");
            s_ReentryReported = true;
        }
        CollisionResult own;
        return MoveWithPrivateResult(o, x, y, z, m, &own);
    }
    const bool wasPrivate = s_PrivateEntry;
    s_PrivateEntry = false;
    ++s_MoveDepth;
    const int32_t n = RunMove(o, x, y, z, m);
    --s_MoveDepth;
    s_PrivateEntry = wasPrivate;
    return n;
}

namespace {

int32_t RunMove(ObjectHeader* o, float x, float y, float z, const MovementClass* m)
{
    ActorRecord* actor = MoverActor(o);
    if (!IsRow(m, 32) && !IsRow(m, 27) && !IsRow(m, 25) && !IsRow(m, 28) && actor) {
        actor->standingOn = nullptr;
        actor->ai.Flags &= ~AI_TOUCHED;
    }

    CollisionResult* res = g_CollisionResult;
    CollisionResultReset(res);
    const float dt = g_FrameTicks / 15.0f;
    const int32_t maximum = (m->flags & MOVE_ONE_CONTACT) ? 1 : (m->flags & MOVE_THREE_CONTACTS) ? 3 : 2;
    float scratch[3] = {0.0f, 0.0f, 0.0f};
    float* v = MoverVelocity(o);
    if (!v) v = scratch;

    MoveContext ctx{};
    ctx.object = o;
    ctx.movement = m;
    ctx.gravity = (m->flags & MOVE_GRAVITY) && dt != 0.0f;
    ctx.target[0] = x;
    ctx.target[1] = y;
    ctx.target[2] = z;
    ctx.startFloorNotSolid = o->region && !GroupFloorSolid(o->region);
    const float startY = o->position[1];

    if (ctx.gravity) {
        float drag = m->airDrag;
        if (m->liquidDrag != m->airDrag && o->region && (o->region->flags & REGION_LIQUID)) {
            const RegionInfo* info = RegionInfoOf(&g_WorldState, o->region);
            if (info && o->position[1] < info->liquidSurface) drag = m->liquidDrag;
        }
        const float k = std::fmin(1.0f / dt, 15.0f * drag);
        float a[3] = {0.0f, m->gravity, 0.0f};
        if (k != 0.0f) {
            a[0] = -k * v[0];
            a[1] = m->gravity - k * v[1];
            a[2] = -k * v[2];
        }
        for (int32_t i = 0; i < 3; ++i) {
            ctx.target[i] += dt * (v[i] + a[i] * dt * 0.5f);
            v[i] += a[i] * dt;
        }
        Copy3(res->velocity, v);
    }

    if (o->position[0] == ctx.target[0] && o->position[1] == ctx.target[1] && o->position[2] == ctx.target[2])
        return 0;

    SlopeSetUp(&ctx);
    if (ctx.slope && ctx.gravity) {
        const float keep = 1.0f - std::fmin(m->friction, 1.0f);
        for (int32_t i = 0; i < 3; ++i) v[i] *= keep;
    }

    int32_t counted = 0;
    float remaining = 1.0f;
    ContactSlot last = ContactSlot::None;
    ctx.moreContacts = counted + 1 < maximum;
    for (int32_t iteration = 0; iteration < MAX_ITERATIONS && counted < maximum; ++iteration) {
        for (int32_t i = 0; i < 3; ++i) ctx.move[i] = ctx.target[i] - o->position[i];
        ContactClear(&ctx);
        ctx.shape = ContactShape{};
        ctx.stop = false;
        if (ctx.gravity) Copy3(ctx.velocity, v);
        for (CollisionPass pass : g_CollisionPasses) {
            if (ctx.stop) break;
            if (pass) pass(&ctx);
        }

        if (ctx.kind == 0) {
            Copy3(o->position, ctx.target);
        } else {
            if (ctx.kind == 2 || ctx.kind == 3) ++counted;
            Copy3(o->position, ctx.point);
            RecordContact(&ctx, res);
            if (ctx.slot == ContactSlot::Liquid) ctx.liquidSeen = true;
            if (ctx.slot != ContactSlot::None) last = ctx.slot;
            if (ctx.gravity) Copy3(v, ctx.velocity);
            ctx.previous = ctx.shape;
        }
        if ((m->flags & MOVE_END_AT_WALL) && res->wallRegion) return counted;
        remaining *= 1.0f - ctx.fraction;
        if (ctx.slope && o->region) {
            const float floor = RegionFloorHeight(o->region, o->position[0], o->position[2]);
            if (o->position[1] < floor) o->position[1] = floor;
        }
        if (ctx.kind != 1 && ctx.kind != 3) break;
        Copy3(ctx.target, ctx.newTarget);
        ctx.moreContacts = counted + 1 < maximum;
        SlopeSetUp(&ctx);
    }

    if (m->wallResponse != 0 && !(m->flags & MOVE_STATIC_GEOMETRY) && m->floorResponse != 0 &&
        RegionIsValid(o->region) && GroupFloorSolid(o->region)) {
        float reference = o->position[1];
        if (remaining > SETTLE_REMAINING &&
            ((last == ContactSlot::Object && m->objectResponse != RESPONSE_STOP) ||
             (last == ContactSlot::Wall && m->wallResponse != RESPONSE_STOP))) {
            reference = ctx.target[1];
        }
        o->position[1] = std::fmax(reference, RegionFloorHeight(o->region, o->position[0], o->position[2]));
    }

    if (ctx.slope && ctx.gravity && m->gravity != 0.0f) {
        const float rise = o->position[1] - startY;
        if (rise < STEP_RISE_LIMIT) v[1] = rise / dt;
    }
    return counted;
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

} // namespace

void RegionPass(MoveContext* ctx)
{
    const MovementClass* m = ctx->movement;
    ObjectHeader* o = ctx->object;
    if (m->wallResponse == 0 || (m->flags & MOVE_STATIC_GEOMETRY) || !RegionIsValid(o->region)) return;
    const float* pos = o->position;
    const float* move = ctx->move;
    float latest = -10000.0f;
    for (int32_t step = 0; step < MAX_REGION_STEPS; ++step) {
        CollisionRegion* r = o->region;
        if (!RegionIsValid(r)) return;
        const CollisionVertex* c0 = r->vertex[0];
        const RegionInfo* info = RegionInfoOf(&g_WorldState, r);

        float floorFraction = 1.0f;
        float n[3];
        RegionFloorNormal(n, r);
        const bool floors = m->floorResponse != 0 && (!ctx->startFloorNotSolid || GroupFloorSolid(r));
        if (floors && !ctx->slope) {
            const float d = Dot(n, move);
            if (d < 0.0f) {
                const float off[3] = {c0->x - pos[0], c0->floorY - pos[1], c0->z - pos[2]};
                floorFraction = Dot(n, off) / d;
            }
        }

        float ceilingFraction = 1.0f;
        float cn[3] = {0.0f, -1.0f, 0.0f};
        float ceilingPoint[3] = {c0->x, c0->ceilingY, c0->z};
        if (m->floorResponse != 0 && (r->flags & REGION_HAS_CEILING)) {
            RegionCeilingNormal(cn, r);
            if (m->flags & MOVE_CEILING_AT_TOP) {
                ceilingPoint[1] -= ObjectHeight(o);
                if (m->flags & MOVE_IGNORE_SPECIAL_BORDER) ceilingPoint[1] += CEILING_SPECIAL_RAISE;
            }
            const float d = Dot(cn, move);
            if (d < 0.0f) {
                const float off[3] = {ceilingPoint[0] - pos[0], ceilingPoint[1] - pos[1], ceilingPoint[2] - pos[2]};
                ceilingFraction = Dot(cn, off) / d;
            }
        }

        float liquidFraction = 1.0f;
        if ((r->flags & REGION_LIQUID) && (m->flags & MOVE_RECORD_SPECIAL) && !ctx->liquidSeen && info &&
            move[1] != 0.0f) {
            liquidFraction = (info->liquidSurface - pos[1]) / move[1];
        }

        if (floorFraction < latest) floorFraction = 1.0f;
        if (ceilingFraction < latest) ceilingFraction = 1.0f;
        if (liquidFraction < latest) liquidFraction = 1.0f;

        float edgeFraction = ctx->fraction;
        int32_t edge = -1;
        float edgeNormal[3] = {0.0f, 0.0f, 0.0f};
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
            if (t < edgeFraction) {
                edgeFraction = t;
                edge = i;
                Copy3(edgeNormal, e);
            }
        }

        if (liquidFraction <= edgeFraction && liquidFraction < ctx->fraction) {
            const float up = pos[1] >= info->liquidSurface ? 1.0f : -1.0f;
            const float normal[3] = {0.0f, up, 0.0f};
            const float point[3] = {pos[0], info->liquidSurface, pos[2]};
            if (ContactResolve(ctx, normal, point, 1, RESPONSE_PASS, 0.0f, 1))
                SetSlot(ctx, ContactSlot::Liquid, nullptr, LiquidKind(info));
        }
        if (floorFraction <= edgeFraction && floorFraction < ctx->fraction) {
            const float point[3] = {c0->x, c0->floorY, c0->z};
            const float friction = RegionIsSteep(r) ? 0.0f : m->friction;
            if (ContactResolve(ctx, n, point, 0, m->floorResponse, friction, 1)) {
                SetSlot(ctx, ContactSlot::Floor, nullptr, 1);
                if (m->flags & MOVE_FIRST_SURFACE_ENDS) return;
            }
        }
        if (ceilingFraction <= edgeFraction && ceilingFraction < ctx->fraction) {
            if (ContactResolve(ctx, cn, ceilingPoint, 0, m->wallResponse, 0.0f, 1)) {
                SetSlot(ctx, ContactSlot::Floor, nullptr, 2);
                if (m->flags & MOVE_FIRST_SURFACE_ENDS) return;
            }
        }
        if (edge < 0 || !(edgeFraction < ctx->fraction)) return;

        float point[3];
        for (int32_t i = 0; i < 3; ++i) point[i] = pos[i] + (ctx->target[i] - pos[i]) * edgeFraction;
        CollisionRegion* next = RegionCrossAllowed(ctx, r, edge, point);
        if (next && !ctx->slope && !((m->flags & MOVE_FOLLOW_SLOPE) && (next->flags & REGION_STEEP))) {
            o->region = next;
            latest = edgeFraction;
            continue;
        }
        const CollisionVertex* a = r->vertex[edge];
        const float onEdge[3] = {a->x, a->floorY, a->z};
        const int32_t kind = next ? RESPONSE_PASS : m->wallResponse;
        if (ContactResolve(ctx, edgeNormal, onEdge, 0, kind, 0.0f, 1)) {
            if (next) {
                o->region = next;
                SetSlot(ctx, ContactSlot::None, nullptr, 0);
            } else {
                SetSlot(ctx, ContactSlot::Wall, nullptr, edge);
            }
        }
        return;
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
