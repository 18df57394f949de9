// objectpasses.cpp -- the mover against other objects: pass 1 (objects as vertical cylinders,
// platforms carrying what stands on them, the solids of world objects) and pass 3 (objects as
// boxes or as the boxes of their model nodes, projectiles and their owners).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/classarea.h"
#include "actors/particles.h"
#include "audio/audio.h"
#include "base/bytes.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "world/movement_internal.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

constexpr uint32_t AI_TOUCHED_BY_OBJECT = 0x10000;
constexpr uint32_t AI_TOUCHED_BY_PLAYER = 0x30000;
constexpr uint32_t MOVE_BIG_NODES = 0x80000000;
constexpr float NET_SIMPLE_TOP_SHARE = 0.4f;       // of a player body's height, against simples
constexpr float OWNER_SPARED_DISTANCE = 20.0f;      // a shot passes its owner's body this far
constexpr int32_t TYPE_1615 = 1615;
constexpr int32_t SPLASH_EVENT = 2;
constexpr int32_t SPLASH_ARGUMENT = 0x64000005;
constexpr int32_t SPLASH_SHOT_SOUND = 436;
constexpr int32_t NODE_TABLE_ENTRY = 3;
constexpr float NODE_BOX_GROWTH = 1.5f;

// The mover's extents for pass 1.
struct Extents {
    float radius;
    float bottom;                     // offsets from the position
    float top;
    float startBottom, startTop;
    float box[4];                     // swept x-z box grown by the radius
    bool caps;
};

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(float out[3], const float a[3], const float b[3])
{
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void Sub(float out[3], const float a[3], const float b[3])
{
    for (int32_t i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

bool NetGame()
{
    return g_NetSessionOpen != 0;
}

bool SplitScreen()
{
    return *g_WorldHooks.splitScreen != 0;
}

bool IsPlayerBody(const ObjectHeader* o)
{
    const ActorRecord* a = MoverActor(o);
    return a && (a->flags & ACTOR_PLAYER_BODY);
}

bool IsRow(const MovementClass* m, int32_t row)
{
    return m == MovementClassRow(row);
}

int32_t SolidKind(const ObjectHeader* w)
{
    return w->attributes ? AttrShort(w->attributes, 24) : -1;
}

bool SameGroup(const ObjectHeader* a, const ObjectHeader* b)
{
    return a->region && b->region && a->region->group == b->region->group;
}

void MakeExtents(const MoveContext* ctx, Extents* e)
{
    const ObjectHeader* o = ctx->object;
    e->radius = ObjectRadius(o);
    e->bottom = ObjectVerticalOffset(o);
    e->top = e->bottom + ObjectHeight(o);
    e->startBottom = o->position[1] + e->bottom;
    e->startTop = o->position[1] + e->top;
    e->box[0] = std::fmin(o->position[0], ctx->target[0]) - e->radius;
    e->box[1] = std::fmin(o->position[2], ctx->target[2]) - e->radius;
    e->box[2] = std::fmax(o->position[0], ctx->target[0]) + e->radius;
    e->box[3] = std::fmax(o->position[2], ctx->target[2]) + e->radius;
    e->caps = (ctx->movement->flags & MOVE_CAPS) != 0;
}

// Records the contact just accepted as the move's object contact, or clears the iteration when
// the move already has one (one object contact per move).
void RecordObjectContact(MoveContext* ctx, ObjectHeader* x, int32_t value)
{
    if (ctx->result->object) {
        ContactClear(ctx);
        return;
    }
    ctx->slot = ContactSlot::Object;
    ctx->slotObject = x;
    ctx->slotValue = value;
}

// A world object's carrying flags: "touched by an object", and "by a player" for a player body,
// which a network game's note of the object the player stands on must accept.
void MarkCarrier(ObjectHeader* carrier, ObjectHeader* carried)
{
    ActorRecord* w = MoverActor(carrier);
    if (!w) return;
    if (IsPlayerBody(carried)) {
        w->ai.Flags |= AI_TOUCHED_BY_PLAYER;
        PlayerRecord* rider = static_cast<PlayerRecord*>(MoverActor(carried)->ai.Owner);
        if (NetGame() && !g_WorldHooks.noteStandingObject(rider, carrier)) w->ai.Flags &= ~AI_TOUCHED_BY_PLAYER;
    } else {
        w->ai.Flags |= AI_TOUCHED_BY_OBJECT;
    }
}

void StandOn(ObjectHeader* o, ObjectHeader* under)
{
    if (ActorRecord* a = MoverActor(o)) a->standingOn = under;
}

// ---- Solids ------------------------------------------------------------------------------------
// The quads of a solid's faces: bottom, top and the four sides.
constexpr int32_t FACE_BOTTOM = 0;
constexpr int32_t FACE_TOP = 1;
constexpr int32_t FACES[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// The outward normal of face f of 8 corners.
void FaceNormal(const float c[8][3], int32_t f, float n[3])
{
    const int32_t* q = FACES[f];
    float a[3];
    float b[3];
    Sub(a, c[q[1]], c[q[0]]);
    Sub(b, c[q[3]], c[q[0]]);
    Cross(n, a, b);
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float face[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t k = 0; k < 3; ++k) centre[k] += c[i][k] * 0.125f;
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t k = 0; k < 3; ++k) face[k] += c[q[i]][k] * 0.25f;
    float out[3];
    Sub(out, face, centre);
    if (Dot(n, out) < 0.0f) {
        for (int32_t k = 0; k < 3; ++k) n[k] = -n[k];
    }
}

// The top face's height at (x, z): its plane, or the mean of its corners when it stands upright.
float SolidTopHeight(const float c[8][3], float x, float z)
{
    float n[3];
    FaceNormal(c, FACE_TOP, n);
    if (n[1] == 0.0f) return (c[4][1] + c[5][1] + c[6][1] + c[7][1]) * 0.25f;
    return c[4][1] - (n[0] * (x - c[4][0]) + n[2] * (z - c[4][2])) / n[1];
}

// (x, z) inside a face's quad seen from above (all edges turn the same way; bounds inclusive).
bool QuadContainsXZ(const float c[8][3], int32_t f, float x, float z)
{
    const int32_t* q = FACES[f];
    bool positive = false;
    bool negative = false;
    for (int32_t i = 0; i < 4; ++i) {
        const float* a = c[q[i]];
        const float* b = c[q[(i + 1) % 4]];
        const float turn = (b[0] - a[0]) * (z - a[2]) - (b[2] - a[2]) * (x - a[0]);
        positive = positive || turn > 0.0f;
        negative = negative || turn < 0.0f;
    }
    return !(positive && negative);
}

bool SolidContainsXZ(const float c[8][3], float x, float z)
{
    return QuadContainsXZ(c, FACE_TOP, x, z);
}

// The point inside face f's quad (within its plane: each edge keeps it on the inner side).
bool PointInFace(const float c[8][3], int32_t f, const float n[3], const float p[3])
{
    const int32_t* q = FACES[f];
    for (int32_t i = 0; i < 4; ++i) {
        const float* a = c[q[i]];
        const float* b = c[q[(i + 1) % 4]];
        float edge[3];
        float to[3];
        float side[3];
        Sub(edge, b, a);
        Sub(to, p, a);
        Cross(side, edge, to);
        if (Dot(side, n) < 0.0f) return false;
    }
    return true;
}

// The faces of FACES wind one way around the outward normal; PointInFace wants the edges
// turning toward it, so each face is tested in the winding its normal gives.
bool PointInFaceEitherWinding(const float c[8][3], int32_t f, const float n[3], const float p[3])
{
    if (PointInFace(c, f, n, p)) return true;
    const float flipped[3] = {-n[0], -n[1], -n[2]};
    return PointInFace(c, f, flipped, p);
}

// The tilt of a world object's solid: its actor's tilt angle about x, which a platform keeps in
// its class area (0 for an object without one).
float SolidTilt(const ObjectHeader* w)
{
    const ActorRecord* a = MoverActor(w);
    if (a == nullptr || a->ai.classArea.tag != ClassAreaTag::Platform) return 0.0f;
    return a->ai.classArea.platform.Tilt[0];
}

// SolidLanding: the mover lands on the top of a solid.
int32_t SolidLanding(MoveContext* ctx, ObjectHeader* w, const float c[8][3], const Extents& e)
{
    float n[3];
    FaceNormal(c, FACE_TOP, n);
    const float a = SolidTilt(w);
    const float point[3] = {c[4][0], c[4][1] - e.bottom, c[4][2]};
    if (!ContactResolve(ctx, n, point, 0, RESPONSE_SLIDE, std::sin(a) * std::cos(a), 1)) return 0;
    MarkCarrier(w, ctx->object);
    StandOn(ctx->object, w);
    if (ctx->velocity[1] < 0.0f) ctx->velocity[1] = 0.0f;
    return 1;
}

// The move crosses the top face's plane from above at a point that lies inside.
bool CrossesTopDown(const MoveContext* ctx, const float c[8][3], const Extents& e, bool circle, float radius,
                    const float centre[3])
{
    const float* p = ctx->object->position;
    const float from = p[1] + e.bottom;
    const float to = ctx->target[1] + e.bottom;
    const float hereTop = SolidTopHeight(c, p[0], p[2]);
    const float thereTop = SolidTopHeight(c, ctx->target[0], ctx->target[2]);
    if (!(from >= hereTop && to < thereTop)) return false;
    const float t = (from - hereTop) / ((from - hereTop) - (to - thereTop));
    const float x = p[0] + ctx->move[0] * t;
    const float z = p[2] + ctx->move[2] * t;
    if (circle) {
        const float dx = x - centre[0];
        const float dz = z - centre[2];
        return dx * dx + dz * dz <= radius * radius;
    }
    return SolidContainsXZ(c, x, z);
}

// The standing rule of a solid's top: the target inside the top face makes the mover stand on
// the world object when it is higher than what the mover stood on.
void StandIfHigher(MoveContext* ctx, ObjectHeader* w, const float c[8][3])
{
    if (!SolidContainsXZ(c, ctx->target[0], ctx->target[2])) return;
    ActorRecord* m = MoverActor(ctx->object);
    if (!m) return;
    if (!m->standingOn || m->standingOn->position[1] < w->position[1]) m->standingOn = w;
}

} // namespace

// ---- World-object solids -------------------------------------------------------------------------
int32_t WorldObjectSolid(const ObjectHeader* w, float c[8][3], const ObjectHeader* other)
{
    const int32_t kind = SolidKind(w);
    const TypeAttributes* t = w->attributes;
    if (kind == SOLID_SLAB) {
        const float top = ObjectFloorHeight(w, nullptr) + 0.001f;
        const float lo[3] = {w->position[0] - SOLID_SLAB_HALF, top - SOLID_SLAB_HALF, w->position[2] - SOLID_SLAB_HALF};
        const float hi[3] = {w->position[0] + SOLID_SLAB_HALF, top, w->position[2] + SOLID_SLAB_HALF};
        const float box[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
        const float ring[4][2] = {{box[0], box[2]}, {box[3], box[2]}, {box[3], box[5]}, {box[0], box[5]}};
        for (int32_t i = 0; i < 4; ++i) {
            c[i][0] = c[i + 4][0] = ring[i][0];
            c[i][2] = c[i + 4][2] = ring[i][1];
            c[i][1] = box[1];
            c[i + 4][1] = box[4];
        }
        return 1;
    }
    if (kind != SOLID_CYLINDER && kind != SOLID_BOX) return 0;
    const float otherRadius = other ? ObjectRadius(other) : 0.0f;
    float halfX;
    float halfZ;
    float bottom = 0.0f;
    const float height = AttrFloat(t, 36);
    if (kind == SOLID_CYLINDER) {
        halfX = halfZ = AttrFloat(t, 28) + otherRadius;
    } else {
        const float widen = other && IsPlayerBody(other) ? otherRadius * 0.5f : otherRadius;
        halfX = AttrFloat(t, 32) * 0.5f + widen;
        halfZ = AttrFloat(t, 40) * 0.5f + widen;
        if (other) bottom = -ObjectHeight(other);
    }
    const float offset[3] = {AttrFloat(t, 44), AttrFloat(t, 48), AttrFloat(t, 52)};
    const float ring[4][2] = {{-halfX, -halfZ}, {halfX, -halfZ}, {halfX, halfZ}, {-halfX, halfZ}};
    float local[8][3];
    for (int32_t i = 0; i < 4; ++i) {
        local[i][0] = local[i + 4][0] = ring[i][0] + offset[0];
        local[i][2] = local[i + 4][2] = ring[i][1] + offset[2];
        local[i][1] = bottom + offset[1];
        local[i + 4][1] = height + offset[1];
    }
    // Tilt, then the ground orientation, then the yaw (an object that is no actor: the yaw only).
    float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float yaw = 0.0f;
    if (const ActorRecord* a = MoverActor(w)) {
        std::memcpy(q, a->groundQuat, sizeof q);
        yaw = a->yaw;
    }
    const float tilt = SolidTilt(w);
    const float tq[4] = {std::sin(tilt * 0.5f), 0.0f, 0.0f, std::cos(tilt * 0.5f)};
    const float yq[4] = {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
    float turn[4];
    float full[4];
    QuatMultiply(turn, tq, q);
    QuatMultiply(full, turn, yq);
    float m[16];
    QuatToMatrix(full, m);
    m[12] = w->position[0];
    m[13] = w->position[1];
    m[14] = w->position[2];
    for (int32_t i = 0; i < 8; ++i) MatTransformPoint(m, local[i], c[i]);
    if (AttrWord(t, 20) & 0x1) {
        const float floor = ObjectFloorHeight(w, nullptr);
        for (int32_t i = 0; i < 4; ++i) c[i][1] = floor;
    }
    return 1;
}

float SolidTopHeightAt(const ObjectHeader* w, float x, float z)
{
    float c[8][3];
    if (!WorldObjectSolid(w, c, nullptr)) return w->position[1];
    return SolidTopHeight(c, x, z);
}

namespace {

void PlatformCarry(MoveContext* ctx, ObjectHeader* x)
{
    ObjectHeader* p = ctx->object;
    const int32_t kind = SolidKind(p);
    if (kind == SOLID_SLAB) {
        if (!SameGroup(p, x)) return;
    } else if (kind != SOLID_CYLINDER && kind != SOLID_BOX) {
        return;
    }
    const float rise = ctx->move[1];
    if (!(rise > 0.0f)) return;
    float c[8][3];
    if (!WorldObjectSolid(p, c, x)) return;
    float* at = x->position;
    if (kind != SOLID_SLAB && !SolidContainsXZ(c, at[0], at[2])) return;
    const float a = SolidTopHeight(c, at[0], at[2]);
    const bool from = kind == SOLID_SLAB || at[1] >= a;
    if (!from || at[1] > a + rise) return;
    StandOn(x, p);
    at[1] = a + CARRY_CLEARANCE;
    if (float* v = MoverVelocity(x)) {
        if (v[1] < 0.0f) v[1] = 0.0f;
    }
    MarkCarrier(p, x);
}

int32_t SlabContact(MoveContext* ctx, ObjectHeader* w, const Extents& e)
{
    ObjectHeader* m = ctx->object;
    if (!SameGroup(m, w)) return 0;
    ActorRecord* a = MoverActor(m);
    if (a && (!a->standingOn || a->standingOn->position[1] < w->position[1])) a->standingOn = w;
    float c[8][3];
    WorldObjectSolid(w, c, nullptr);
    const float top = c[4][1];
    const float from = m->position[1] + e.bottom;
    const float to = ctx->target[1] + e.bottom;
    if (from >= top && to < top) return SolidLanding(ctx, w, c, e);
    return 0;
}

int32_t CylinderSolidContact(MoveContext* ctx, ObjectHeader* w, const Extents& e)
{
    ObjectHeader* m = ctx->object;
    const MovementClass* mc = ctx->movement;
    float c[8][3];
    WorldObjectSolid(w, c, m);
    const float radius = e.radius + AttrFloat(w->attributes, 28);
    const float top = SolidTopHeight(c, w->position[0], w->position[2]);
    const float bottom = (AttrWord(w->attributes, 20) & 0x1) ? m->position[1] : w->position[1] - ObjectHeight(m);
    int32_t hit = CylinderContact(ctx, ContactCylinder{w->position, radius, top, bottom},
                                  ContactRule{mc->objectResponse, 0.0f, 0, 1, 1});
    StandIfHigher(ctx, w, c);
    if (CrossesTopDown(ctx, c, e, true, radius, w->position)) hit |= SolidLanding(ctx, w, c, e);
    // Up into the bottom inside the circle: a one-sided slide on it.
    const float* p = m->position;
    const float fromTop = p[1] + e.top;
    const float toTop = ctx->target[1] + e.top;
    const float base = c[0][1];
    if (fromTop <= base && toTop > base && ctx->move[1] != 0.0f) {
        const float t = (base - fromTop) / ctx->move[1];
        const float dx = p[0] + ctx->move[0] * t - w->position[0];
        const float dz = p[2] + ctx->move[2] * t - w->position[2];
        if (dx * dx + dz * dz <= radius * radius) {
            const float n[3] = {0.0f, -1.0f, 0.0f};
            const float point[3] = {w->position[0], base - e.top, w->position[2]};
            hit |= ContactResolve(ctx, n, point, 1, RESPONSE_SLIDE, 0.0f, 0);
        }
    }
    return hit;
}

int32_t BoxSolidContact(MoveContext* ctx, ObjectHeader* w, const Extents& e)
{
    ObjectHeader* m = ctx->object;
    float c[8][3];
    WorldObjectSolid(w, c, m);
    int32_t hit = 0;
    const float* p = m->position;
    for (int32_t f = 0; f < 6; ++f) {
        if (f == FACE_TOP) continue;
        float n[3];
        FaceNormal(c, f, n);
        const float* corner = c[FACES[f][0]];
        float from[3];
        Sub(from, p, corner);
        const float w0 = Dot(n, from);
        const float w1 = w0 + Dot(n, ctx->move);
        if (!(w0 >= 0.0f && w1 < 0.0f)) continue;   // crosses the plane from the front
        const float t = w0 / (w0 - w1);
        float at[3];
        for (int32_t i = 0; i < 3; ++i) at[i] = p[i] + ctx->move[i] * t;
        if (!PointInFaceEitherWinding(c, f, n, at)) continue;
        hit |= ContactResolve(ctx, n, corner, 1, ctx->movement->objectResponse, 0.0f, 0);
    }
    StandIfHigher(ctx, w, c);
    if (CrossesTopDown(ctx, c, e, false, 0.0f, w->position)) hit |= SolidLanding(ctx, w, c, e);
    return hit;
}

int32_t WorldObjectSolidContact(MoveContext* ctx, ObjectHeader* w, const Extents& e)
{
    if (IsRow(ctx->movement, 32) || ctx->movement->objectResponse == 0) return 0;
    int32_t hit = 0;
    switch (SolidKind(w)) {
    case SOLID_SLAB: hit = SlabContact(ctx, w, e); break;
    case SOLID_CYLINDER: hit = CylinderSolidContact(ctx, w, e); break;
    case SOLID_BOX: hit = BoxSolidContact(ctx, w, e); break;
    default: return 0;
    }
    if (hit) {
        ctx->slot = ContactSlot::WorldObject;
        ctx->slotObject = w;
        ctx->slotValue = 0;
    }
    return hit;
}

// Whether the class leaves the object out wherever it is: dead actors under class flag 0x1,
// simple instances without 0x20. Inline, as pass 1 asks it of every collidable.
inline bool CylinderClassSkips(const MovementClass* mc, const ObjectHeader* x)
{
    if (x->objectClass == OBJECT_ACTOR)
        return (mc->flags & MOVE_SKIP_DEAD) && reinterpret_cast<const ActorRecord*>(x)->ai.Health <= 0;
    if (x->objectClass == OBJECT_SIMPLE) return !(mc->flags & MOVE_HITS_SIMPLES);
    return false;
}

// What pass 1 asks of the mover for every object: the same for the whole pass, so worked out once.
struct CylinderMover {
    bool platform;                    // a platform: it carries actors and collides with nothing
    bool playerBody;
};

CylinderMover MakeCylinderMover(const ObjectHeader* m)
{
    return CylinderMover{MoverActor(m) && ClassOf(m) == CLASS_PLATFORM,
                         IsPlayerBody(m)};
}

// One object of pass 1 (also pass 3's player bodies).
void ObjectCylinderContact(MoveContext* ctx, const Extents& e, const CylinderMover& mover, ObjectHeader* x)
{
    ObjectHeader* m = ctx->object;
    const MovementClass* mc = ctx->movement;
    if (CylinderClassSkips(mc, x)) return;
    const float rx = ObjectRadius(x);
    const float* xp = x->position;
    if (xp[0] + rx < e.box[0] || xp[0] - rx > e.box[2] || xp[2] + rx < e.box[1] || xp[2] - rx > e.box[3]) return;
    float top = e.top;
    if (x->objectClass == OBJECT_SIMPLE && NetGame() && mover.playerBody) top -= NET_SIMPLE_TOP_SHARE * ObjectHeight(m);

    if (mover.platform) {
        if (x->objectClass == OBJECT_ACTOR) PlatformCarry(ctx, x);
        return;
    }
    if (x->objectClass == OBJECT_ACTOR && ClassOf(x) == CLASS_PLATFORM) {
        if (m->objectClass == OBJECT_ACTOR || (NetGame() && m->objectClass == OBJECT_SIMPLE))
            WorldObjectSolidContact(ctx, x, e);
        return;
    }
    bool touch = false;
    if (x->objectClass == OBJECT_SIMPLE) {
        if (!g_WorldHooks.pickupCanTake(x, m)) return;
        touch = true;
    }
    const int32_t kind = touch ? RESPONSE_PASS : mc->objectResponse;
    const float xBottom = xp[1] + ObjectVerticalOffset(x);
    const float xTop = xBottom + ObjectHeight(x);
    const float radius = e.radius + rx;
    const float* p = m->position;
    int32_t hit = 0;

    if (e.caps && ctx->move[1] != 0.0f) {
        const bool down = ctx->move[1] < 0.0f;
        const float t = down ? (xTop - e.startBottom) / ctx->move[1] : (xBottom - (p[1] + top)) / ctx->move[1];
        const float dx = p[0] + ctx->move[0] * t - xp[0];
        const float dz = p[2] + ctx->move[2] * t - xp[2];
        if (t >= 0.0f && t < ctx->fraction && dx * dx + dz * dz <= radius * radius) {
            const bool firm = down && (x->attributes && (x->attributes->flags & 0x80));
            const float n[3] = {0.0f, down ? 1.0f : -1.0f, 0.0f};
            const float point[3] = {xp[0], down ? xTop - e.bottom : xBottom - top, xp[2]};
            const int32_t capKind = touch ? RESPONSE_PASS : firm ? RESPONSE_SLIDE : RESPONSE_PASS;
            if (ContactResolve(ctx, n, point, 0, capKind, 0.0f, 1)) {
                hit = 1;
                if (capKind == RESPONSE_SLIDE) {
                    if (ctx->velocity[1] < 0.0f) ctx->velocity[1] = 0.0f;
                    StandOn(m, x);
                }
            }
        }
    }
    const ContactCylinder side{xp, radius, xTop - e.bottom, xBottom - top};
    if (CylinderContact(ctx, side, ContactRule{kind, 0.0f, 0, 1, 1})) hit = 1;
    if (!hit) return;
    RecordObjectContact(ctx, x, -1);
    if (e.caps && ctx->slot == ContactSlot::Object) ctx->shape = ContactShape{2, {xp[0], xp[1], xp[2]}, radius};
}

// The collidables that can act on a mover standing still: platform actors (they carry it or
// stand in its way) and, to be safe, player bodies, by index in list order. Kept for one object
// tick: built from the list when first asked and built again whenever the list's contents, or
// any actor's set-up (the only ways an object becomes a platform), change. So a standing mover's
// pass visits these few objects instead of every collidable, with the same contacts in the same
// order.
struct StandingCandidates {
    bool inTick = false;
    bool built = false;
    uint32_t builtEpoch = 0;
    int32_t listCount = 0;
    ObjectHeader* list[MAX_COLLIDABLE_OBJECTS];   // the collidable list it was built from
    int32_t count = 0;
    int32_t index[MAX_COLLIDABLE_OBJECTS + 1];    // ascending, closed by the list's length
};

StandingCandidates s_Standing;
uint32_t s_ActorSetUpEpoch = 0;

bool StandingCandidate(const ObjectHeader* x)
{
    if (!x || x->objectClass != OBJECT_ACTOR) return false;
    return ClassOf(x) == CLASS_PLATFORM || IsPlayerBody(x);
}

// The candidates of the current list; null outside an object tick.
const StandingCandidates* StandingCandidatesNow(const WorldState& w, int32_t n)
{
    StandingCandidates& c = s_Standing;
    if (!c.inTick) return nullptr;
    const size_t bytes = static_cast<size_t>(n) * sizeof(ObjectHeader*);
    if (c.built && c.builtEpoch == s_ActorSetUpEpoch && c.listCount == n &&
        std::memcmp(c.list, w.collidable, bytes) == 0)
        return &c;
    std::memcpy(c.list, w.collidable, bytes);
    c.listCount = n;
    c.count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (StandingCandidate(w.collidable[i])) c.index[c.count++] = i;
    c.index[c.count] = n;
    c.builtEpoch = s_ActorSetUpEpoch;
    c.built = true;
    return &c;
}

} // namespace

void CylinderPassBeginTick()
{
    s_Standing.inTick = true;
    s_Standing.built = false;
}

void CylinderPassEndTick()
{
    s_Standing.inTick = false;
    s_Standing.built = false;
}

void CylinderPassActorSetUp()
{
    ++s_ActorSetUpEpoch;
}

void ObjectCylinderPass(MoveContext* ctx)
{
    const MovementClass* mc = ctx->movement;
    if (mc->objectResponse == 0 || (mc->flags & MOVE_BOXES) || IsRow(mc, 28)) return;
    Extents e;
    MakeExtents(ctx, &e);
    WorldState& w = g_WorldState;
    const CylinderMover mover = MakeCylinderMover(ctx->object);
    const int32_t n = std::min(w.collidableCount, MAX_COLLIDABLE_OBJECTS);
    const StandingCandidates* standing = mover.platform ? nullptr : StandingCandidatesNow(w, n);
    const int32_t* next = standing ? standing->index : nullptr;
    // A mover that does not move across the floor, with no cap to meet, touches nothing here:
    // the side test finds no entry along a move of no length (the sum of squares is 0 exactly
    // when that length is). Only platforms act on it (they carry it, or stand in its way), so
    // every other object is passed over before its extent, or its health, is asked. Only a
    // contact may change the move, so the test is made again after each one.
    auto standingStill = [&] {
        return !mover.platform && (!e.caps || ctx->move[1] == 0.0f) &&
               ctx->move[0] * ctx->move[0] + ctx->move[2] * ctx->move[2] == 0.0f;
    };
    bool still = standingStill();
    for (int32_t i = 0; i < n; ++i) {
        if (still && next) {
            // Straight to the next object that can be a platform: the ones between are passed over.
            while (*next < i) ++next;
            i = *next;
            if (i >= n) break;
        }
        ObjectHeader* x = w.collidable[i];
        if (!x || x == ctx->object) continue;
        if (still && (x->objectClass != OBJECT_ACTOR || ClassOf(x) != CLASS_PLATFORM)) continue;
        if (CylinderClassSkips(mc, x)) continue;
        ObjectCylinderContact(ctx, e, mover, x);
        still = standingStill();
        if (standing) {
            // A contact may start a move of its own, or set up an actor: take the list as it is
            // now (the walk on seeks from the start of it).
            standing = StandingCandidatesNow(w, n);
            next = standing->index;
        }
    }
}

// ---- Ray entries -----------------------------------------------------------------------------------
int32_t RayBoxEntry(const MoveContext* ctx, const float box[6], float* fraction)
{
    const float* p = ctx->object->position;
    float enter = 0.0f;
    float leave = 1.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const float d = ctx->move[i];
        if (d == 0.0f) {
            if (p[i] < box[i] || p[i] > box[3 + i]) return 0;
            continue;
        }
        float t0 = (box[i] - p[i]) / d;
        float t1 = (box[3 + i] - p[i]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::fmax(enter, t0);
        leave = std::fmin(leave, t1);
        if (enter > leave) return 0;
    }
    *fraction = enter;
    return 1;
}

int32_t RayRectEntry(const MoveContext* ctx, const float rect[4], float* fraction)
{
    const float box[6] = {rect[0], -1.0e30f, rect[1], rect[2], 1.0e30f, rect[3]};
    return RayBoxEntry(ctx, box, fraction);
}

// ---- Pass 3 -------------------------------------------------------------------------------------------
namespace {

struct BoxCandidate {
    ActorRecord* object;
    float fraction;
    int32_t index;                    // in the drawn-actors list
};

// BoxCorners: the bottom ring at min y, then the top ring, (min x, min z) first, each moved by m
// (or left in place without one).
void BoxCorners(const float box[6], const float* m, float c[8][3])
{
    const float ring[4][2] = {{box[0], box[2]}, {box[3], box[2]}, {box[3], box[5]}, {box[0], box[5]}};
    for (int32_t i = 0; i < 4; ++i) {
        const float lo[3] = {ring[i][0], box[1], ring[i][1]};
        const float hi[3] = {ring[i][0], box[4], ring[i][1]};
        if (m) {
            MatTransformPoint(m, lo, c[i]);
            MatTransformPoint(m, hi, c[i + 4]);
        } else {
            std::memcpy(c[i], lo, sizeof lo);
            std::memcpy(c[i + 4], hi, sizeof hi);
        }
    }
}

// The particle hit rules of type 104: once per object, area damage at the hit point and a sound.
// The struck object receives the damage event itself, with the shot as its source: the shot's
// owner decides whom it may hurt, and its flight gives the knock-back's heading (an object is
// never hurt by itself, so the object as its own source would deal nothing).
void SplashShotHit(MoveContext* ctx, ObjectHeader* x)
{
    ObjectHeader* m = ctx->object;
    if (m->objectClass != OBJECT_PARTICLE || m->typeIndex != PARTICLE_SPLASH_SHOT) return;
    ParticleSlot* p = reinterpret_cast<ParticleSlot*>(m);
    if (p->lastHit == x) return;
    p->lastHit = x;
    EventDispatch(x, m, SPLASH_EVENT, -1, ctx->point, SPLASH_ARGUMENT, 0);
    SoundPlayAt(SPLASH_SHOT_SOUND, ctx->point[0], ctx->point[1], ctx->point[2], nullptr, 0);
}

// BoxFacesContact: the six faces of 8 corners against the move; 1 when one was accepted.
int32_t BoxFacesContact(MoveContext* ctx, ActorRecord* x, const float c[8][3], const uint8_t* node, int32_t nodeIndex,
                        bool forced)
{
    const float* p = ctx->object->position;
    const int32_t kind = ObjectIsInanimate(&x->header) ? ctx->movement->wallResponse : ctx->movement->objectResponse;
    int32_t hit = 0;
    for (int32_t f = 0; f < 6; ++f) {
        float n[3];
        FaceNormal(c, f, n);
        const float* corner = c[FACES[f][0]];
        float from[3];
        Sub(from, p, corner);
        const float d = Dot(n, ctx->move);
        const float w = Dot(n, from);
        if (d == 0.0f || w == 0.0f) continue;
        const float t = -w / d;
        if (!(t < ctx->fraction)) continue;
        float at[3];
        for (int32_t i = 0; i < 3; ++i) at[i] = p[i] + ctx->move[i] * t;
        if (!forced && !PointInFaceEitherWinding(c, f, n, at)) continue;
        // A node forced by a received network hit is struck even when the steered move starts
        // inside it (a short move ending in the middle of the body): the contact may lie behind.
        if (!ContactResolve(ctx, n, corner, 1, kind, ctx->movement->friction, forced ? 1 : 0)) continue;
        hit = 1;
        ctx->slot = ContactSlot::Object;
        ctx->slotObject = &x->header;
        ctx->slotValue = nodeIndex;
        if (node) std::memcpy(ctx->result->objectNode, node, NODE_RECORD_SIZE);
        else std::memset(ctx->result->objectNode, 0, NODE_RECORD_SIZE);
        SplashShotHit(ctx, &x->header);
    }
    return hit;
}

// Node records (112 bytes): +0 mask, +4 size factor, +8 bone, +12 the box (6 floats).
constexpr uint32_t NODE_MASK = 0;
constexpr uint32_t NODE_FACTOR = 4;
constexpr uint32_t NODE_BONE = 8;
constexpr uint32_t NODE_BOX = 12;

int32_t ObjectBoxContact(MoveContext* ctx, ActorRecord* x, int32_t forcedNode)
{
    CacheBlock* info = ActorReadModelInfo(x);
    ByteView entry0{};
    ByteView nodes{};
    if (info && info->data) {
        const ByteView block{info->data, info->size};
        TableEntryView(block, 0, &entry0);
        if (TableCount(block) > NODE_TABLE_ENTRY) TableEntryView(block, NODE_TABLE_ENTRY, &nodes);
    }
    int32_t hit = 0;
    int32_t nodeCount = 0;
    if (nodes.size >= 8 && ReadU32(nodes.data) == NODE_RECORD_SIZE) {
        const uint32_t count = ReadU32(nodes.data + 4);
        if (count <= (nodes.size - 8) / NODE_RECORD_SIZE) nodeCount = static_cast<int32_t>(count);
    }
    if (nodeCount > 0) {
        float scale[3];
        MatGetScale(x->matrix, scale);
        const float largest = std::fmax(std::fabs(scale[0]), std::fmax(std::fabs(scale[1]), std::fabs(scale[2])));
        const int32_t xc = ClassOf(&x->header);
        const bool big = (ctx->movement->flags & MOVE_BIG_NODES) &&
                         (xc == CLASS_CREATURE || xc == CLASS_TURRET || (NetGame() && xc == CLASS_PLAYER));
        // A network game's handicap factor (its node expansion) takes the place of that growth
        // for a damaging projectile, when the game sets one.
        const float handicap = NetGame() ? *g_WorldHooks.netNodeExpansion : 1.0f;
        const ObjectHeader* mover = ctx->object;
        const bool handicapped = handicap != 1.0f && handicap > 0.0f && mover->objectClass == OBJECT_PARTICLE &&
                                 (reinterpret_cast<const ParticleSlot*>(mover)->netBits & PARTICLE_NET_DAMAGING) != 0;
        for (int32_t i = 0; i < nodeCount; ++i) {
            const uint8_t* node = nodes.data + 8 + static_cast<uint32_t>(i) * NODE_RECORD_SIZE;
            if (forcedNode >= 0 ? i != forcedNode : !(ReadU32(node + NODE_MASK) & x->ai.SkinMask)) continue;
            const int32_t bone = static_cast<int32_t>(ReadU32(node + NODE_BONE));
            const float* matrix = x->matrix;
            if (x->pose && bone >= 0 && bone < 64) matrix = x->pose + bone * 16;
            float half = largest * ReadF32(node + NODE_FACTOR) + 1.0f;
            if (handicapped) half *= handicap;
            else if (big) half *= NODE_BOX_GROWTH;
            const float cull[6] = {matrix[12] - half, matrix[13] - half, matrix[14] - half,
                                   matrix[12] + half, matrix[13] + half, matrix[14] + half};
            float entry = 0.0f;
            if (forcedNode < 0 && !RayBoxEntry(ctx, cull, &entry)) continue;
            float box[6];
            for (int32_t k = 0; k < 6; ++k) box[k] = ReadF32(node + NODE_BOX + 4 * static_cast<uint32_t>(k));
            float c[8][3];
            BoxCorners(box, matrix, c);
            hit |= BoxFacesContact(ctx, x, c, node, i, forcedNode >= 0);
        }
    } else if (entry0.size >= 24) {
        float box[6];
        for (int32_t k = 0; k < 6; ++k) box[k] = ReadF32(entry0.data + 4 * k);
        float c[8][3];
        BoxCorners(box, x->matrix, c);
        // A body without node boxes that a received hit steered the projectile into is struck
        // on its model box, as a forced node would be.
        hit = BoxFacesContact(ctx, x, c, nullptr, -1, forcedNode >= 0);
    } else {
        // The info block is not in the cache: the box the record keeps, already in the world.
        float c[8][3];
        BoxCorners(x->viewBox, nullptr, c);
        hit = BoxFacesContact(ctx, x, c, nullptr, -1, forcedNode >= 0);
    }
    if (info) CacheRelease(info);
    return hit;
}

// Whether a particle mover passes through an object without testing it.
bool ParticleSpares(const ParticleSlot* p, const ActorRecord* x)
{
    const ObjectHeader* xo = &x->header;
    if (xo == p->owner) {
        const int32_t oc = ClassOf(p->owner);
        if ((p->effectFlags & EFFECT_SPARES_OWNER) || SplitScreen() || oc == CLASS_CREATURE ||
            oc == CLASS_TURRET)
            return true;
    }
    if (NetGame() && (x->flags & ACTOR_PLAYER_BODY)) {
        if (!(p->netBits & PARTICLE_NET_REDIRECTED)) return true;
        if (xo == p->owner && p->travelled < OWNER_SPARED_DISTANCE) return true;
    }
    return false;
}

} // namespace

void ObjectBoxPass(MoveContext* ctx)
{
    const MovementClass* mc = ctx->movement;
    if (mc->objectResponse == 0 || !(mc->flags & MOVE_BOXES)) return;
    ObjectHeader* m = ctx->object;
    ParticleSlot* particle = m->objectClass == OBJECT_PARTICLE ? reinterpret_cast<ParticleSlot*>(m) : nullptr;
    int32_t redirected = -1;
    int32_t forcedNode = -1;
    if (particle && NetGame()) {
        redirected = g_WorldHooks.netHitRedirect(ctx, m, &forcedNode);
        if (redirected < 0) forcedNode = -1;
    }

    WorldState& w = g_WorldState;
    float swept[6];
    for (int32_t i = 0; i < 3; ++i) {
        swept[i] = std::fmin(m->position[i], ctx->target[i]);
        swept[3 + i] = std::fmax(m->position[i], ctx->target[i]);
    }
    BoxCandidate candidates[MAX_PASS_CANDIDATES];
    int32_t count = 0;
    const int32_t n = std::min(w.drawnActorCount, MAX_DRAWN_ACTORS);
    for (int32_t i = 0; i < n && count < MAX_PASS_CANDIDATES; ++i) {
        ActorRecord* x = w.drawnActors[i];
        if (!x || &x->header == m) continue;
        if (mc->objectResponse == RESPONSE_PASS && ctx->result->object == &x->header) continue;
        if ((mc->flags & MOVE_FIRST_SURFACE_ENDS) && x->typeId == TYPE_1615) continue;
        if (particle && ParticleSpares(particle, x)) continue;
        const float* b = x->viewBox;
        if (swept[3] < b[0] || swept[0] > b[3] || swept[4] < b[1] || swept[1] > b[4] || swept[5] < b[2] ||
            swept[2] > b[5])
            continue;
        float entry = 0.0f;
        if (!RayBoxEntry(ctx, b, &entry)) continue;
        candidates[count++] = BoxCandidate{x, entry, i};
    }
    std::sort(candidates, candidates + count,
              [](const BoxCandidate& a, const BoxCandidate& b) { return a.fraction < b.fraction; });
    Extents e;
    MakeExtents(ctx, &e);
    const CylinderMover mover = MakeCylinderMover(m);
    for (int32_t i = 0; i < count; ++i) {
        if (!(candidates[i].fraction < ctx->fraction)) break;
        ActorRecord* x = candidates[i].object;
        if ((x->flags & ACTOR_PLAYER_BODY) && !NetGame() && !SplitScreen()) {
            ObjectCylinderContact(ctx, e, mover, &x->header);
        } else {
            // A received hit forces its node on the body it steered the projectile into.
            ObjectBoxContact(ctx, x, candidates[i].index == redirected ? forcedNode : -1);
        }
    }
}
