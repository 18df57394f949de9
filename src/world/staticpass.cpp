// staticpass.cpp -- pass 2 of the mover: the static level geometry, collided triangle by
// triangle straight from the collision display lists of the static objects near the move.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "base/math.h"
#include "render/geometry.h"
#include "world/movement_internal.h"
#include "world/world.h"

namespace {

constexpr uint32_t LIST_DOUBLE_SIDED = 0x4;
constexpr uint32_t LIST_SPECIAL = 0x280;           // walked only for objects of material 9
constexpr int32_t SPECIAL_LIST_MATERIAL = 9;
constexpr uint16_t STATIC_NO_COLLISION = 0x10;
constexpr int32_t VERTEX_SLOTS = 32;
constexpr uint8_t OP_LOAD = 0x04;
constexpr uint8_t OP_TRIANGLE = 0xBF;
constexpr uint8_t OP_TWO_TRIANGLES = 0xB1;
constexpr uint8_t OP_END = 0xB8;
constexpr int32_t MAX_REJECTED_GEOMETRY = 64;

struct RayFrame {
    float origin[3];
    float axis[3][3];                 // x, y, z; z points back along the move
    float length;
};

struct Slot {
    float local[3];
    float ray[3];
    uint8_t outcode;
};

struct StaticCandidate {
    StaticObject* object;
    float fraction;
};

// Geometry whose collision lists were found bad: reported once, never walked again.
uint32_t s_Rejected[MAX_REJECTED_GEOMETRY];
int32_t s_RejectedCount = 0;
// The box, in the object's space, of every vertex a part's lists load (empty without a load).
struct PartBounds {
    float lo[3];
    float hi[3];
    bool any;
};

// Geometry whose lists were all found sound: not checked again (the latest ones, in a ring),
// kept with the box of the vertices its lists load.
constexpr int32_t MAX_SOUND_GEOMETRY = 256;
struct SoundPart {
    uint32_t key;
    int32_t part;
    PartBounds bounds;
};
SoundPart s_Sound[MAX_SOUND_GEOMETRY];
int32_t s_SoundCount = 0;
int32_t s_SoundNext = 0;

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(float out[3], const float a[3], const float b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool Normalise(float v[3])
{
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return false;
    for (int32_t i = 0; i < 3; ++i) v[i] /= length;
    return true;
}

// The frame whose origin is the start and whose z axis points back along the move; the side
// axis falls back to x when the move is vertical.
void MakeRayFrame(const MoveContext* ctx, RayFrame* f)
{
    std::memcpy(f->origin, ctx->object->position, sizeof f->origin);
    f->length = std::sqrt(Dot(ctx->move, ctx->move));
    for (int32_t i = 0; i < 3; ++i) f->axis[2][i] = -ctx->move[i] / f->length;
    const float up[3] = {0.0f, 1.0f, 0.0f};
    Cross(f->axis[0], up, f->axis[2]);
    if (!Normalise(f->axis[0])) {
        f->axis[0][0] = 1.0f;
        f->axis[0][1] = f->axis[0][2] = 0.0f;
    }
    Cross(f->axis[1], f->axis[2], f->axis[0]);
}

uint8_t Outcode(const float r[3], float far)
{
    uint8_t code = r[0] >= 0.0f ? 2 : 1;
    code |= r[1] >= 0.0f ? 4 : 8;
    if (r[2] >= 0.0f) code |= 0x10;
    if (r[2] < far) code |= 0x20;
    return code;
}

bool Rejected(uint32_t key)
{
    for (int32_t i = 0; i < s_RejectedCount; ++i) {
        if (s_Rejected[i] == key) return true;
    }
    return false;
}

const SoundPart* KnownSound(uint32_t key, int32_t part)
{
    for (int32_t i = 0; i < s_SoundCount; ++i) {
        if (s_Sound[i].key == key && s_Sound[i].part == part) return &s_Sound[i];
    }
    return nullptr;
}

void RememberSound(uint32_t key, int32_t part, const PartBounds& bounds)
{
    s_Sound[s_SoundNext] = SoundPart{key, part, bounds};
    s_SoundNext = (s_SoundNext + 1) % MAX_SOUND_GEOMETRY;
    if (s_SoundCount < MAX_SOUND_GEOMETRY) ++s_SoundCount;
}

void Reject(uint32_t key, const char* why)
{
    if (Rejected(key)) return;
    WorldReport("Bad collision list in static geometry at 0x%08X: %s", key, why);
    if (s_RejectedCount < MAX_REJECTED_GEOMETRY) s_Rejected[s_RejectedCount++] = key;
}

// The vertex arrays of the geometry's vertex table (entry 0): record offsets within the table.
struct VertexArrays {
    ByteView table;
    int32_t count;
};

// Whether count records from offset (within the table) lie inside one of its arrays.
bool LoadInsideAnArray(const VertexArrays& arrays, uint32_t offset, uint32_t count)
{
    for (int32_t a = 0; a < arrays.count; ++a) {
        ByteView array;
        if (!TableEntryView(arrays.table, a, &array) || array.size < 8) continue;
        const uint32_t first = static_cast<uint32_t>(array.data - arrays.table.data) + 8;
        const uint64_t records = std::min<uint64_t>(ReadU32(array.data + 4), (array.size - 8) / VERTEX_RECORD_BYTES);
        const uint64_t end = first + records * VERTEX_RECORD_BYTES;
        if (offset >= first && (offset - first) % VERTEX_RECORD_BYTES == 0 &&
            offset + uint64_t{count} * VERTEX_RECORD_BYTES <= end)
            return true;
    }
    return false;
}

// One coordinate of a vertex in the ray frame: r holds the axis's three weights and its offset.
// The walk and the bounds test below must round alike, so both compute it here.
inline float RayCoordinate(const float r[4], float x, float y, float z)
{
    return x * r[0] + y * r[1] + z * r[2] + r[3];
}

struct Walk {
    MoveContext* ctx;
    StaticObject* object;
    RayFrame frame;
    float toRay[3][4];                // object space straight into the ray frame (3 weights, offset)
    int32_t material;                 // the object's impact material, -1 until asked
    bool ended;                       // the class ends the pass at the first contact
};

int32_t MaterialOf(Walk& w)
{
    if (w.material < 0) w.material = ObjectImpactMaterial(&w.object->header);
    return w.material;
}

void Triangle(Walk& w, const Slot& a, const Slot& b, const Slot& c, bool doubleSided)
{
    if (a.outcode & b.outcode & c.outcode) return;
    MoveContext* ctx = w.ctx;
    float wa[3];
    float wb[3];
    float wc[3];
    MatTransformPoint(w.object->matrix, a.local, wa);
    MatTransformPoint(w.object->matrix, b.local, wb);
    MatTransformPoint(w.object->matrix, c.local, wc);
    float ab[3];
    float ac[3];
    for (int32_t i = 0; i < 3; ++i) {
        ab[i] = wb[i] - wa[i];
        ac[i] = wc[i] - wa[i];
    }
    float n[3];
    Cross(n, ab, ac);
    const float facing = Dot(n, ctx->move);
    if (facing == 0.0f) return;
    if (facing > 0.0f) {
        if (!doubleSided) return;
        for (int32_t k = 0; k < 3; ++k) n[k] = -n[k];
    }
    // The ray (the frame's origin along -z) must pass inside the triangle in x-y.
    const Slot* s[3] = {&a, &b, &c};
    bool positive = false;
    bool negative = false;
    for (int32_t i = 0; i < 3; ++i) {
        const float* p = s[i]->ray;
        const float* q = s[(i + 1) % 3]->ray;
        const float turn = (q[0] - p[0]) * (0.0f - p[1]) - (q[1] - p[1]) * (0.0f - p[0]);
        positive = positive || turn > 0.0f;
        negative = negative || turn < 0.0f;
    }
    if (positive && negative) return;
    const MovementClass* m = ctx->movement;
    const int32_t material = MaterialOf(w);
    if ((m->flags & MOVE_RECORD_SPECIAL) && (material == 1 || material == 7 || material == 8)) {
        if (ContactResolve(ctx, n, wa, 1, RESPONSE_PASS, 0.0f, 1)) {
            ctx->slot = ContactSlot::Liquid;
            ctx->slotObject = nullptr;
            ctx->slotValue = material;
        }
        return;
    }
    if (ContactResolve(ctx, n, wa, 1, m->wallResponse, m->friction, 1)) {
        ctx->slot = ContactSlot::Object;
        ctx->slotObject = &w.object->header;
        ctx->slotValue = -1;
        if (m->flags & MOVE_FIRST_SURFACE_ENDS) w.ended = true;
    }
}

// Widens bounds by count vertex records from offset within the vertex table (checked inside it).
void AddLoadToBounds(const VertexArrays& arrays, uint32_t offset, uint32_t count, PartBounds* bounds)
{
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* v = arrays.table.data + offset + k * VERTEX_RECORD_BYTES;
        for (int32_t i = 0; i < 3; ++i) {
            const float c = static_cast<float>(ReadI16(v + 2 * i));
            if (!bounds->any || c < bounds->lo[i]) bounds->lo[i] = c;
            if (!bounds->any || c > bounds->hi[i]) bounds->hi[i] = c;
        }
        bounds->any = true;
    }
}

// Whether every vertex inside bounds takes one outcode bit in the ray frame, so that no triangle
// of the part can pass (the walk would refuse each one). Exact, not a guess: each coordinate, as
// RayCoordinate rounds it, never falls as the vertex moves toward the box corner that weights
// pick for the largest value, and never rises toward the opposite corner; so the two corners
// bound every vertex's rounded coordinate. Weights too large to keep every sum finite test nothing.
bool NoTriangleCanPass(const Walk& w, const PartBounds& bounds, float far)
{
    if (!bounds.any) return true;
    constexpr float LARGEST_WEIGHT = 1.0e30f;   // x 32768 x 4 stays below the largest float
    float least[3];
    float most[3];
    for (int32_t i = 0; i < 3; ++i) {
        const float* r = w.toRay[i];
        float low[3];
        float high[3];
        for (int32_t j = 0; j < 4; ++j) {
            if (!(std::fabs(r[j]) <= LARGEST_WEIGHT)) return false;
        }
        for (int32_t j = 0; j < 3; ++j) {
            low[j] = r[j] >= 0.0f ? bounds.lo[j] : bounds.hi[j];
            high[j] = r[j] >= 0.0f ? bounds.hi[j] : bounds.lo[j];
        }
        least[i] = RayCoordinate(r, low[0], low[1], low[2]);
        most[i] = RayCoordinate(r, high[0], high[1], high[2]);
    }
    // The outcode bits: x >= 0 or < 0, y >= 0 or < 0, z >= 0, z < far.
    return least[0] >= 0.0f || most[0] < 0.0f || least[1] >= 0.0f || most[1] < 0.0f || least[2] >= 0.0f ||
           most[2] < far;
}

// Whether a list's commands are sound: every load inside the 32 slots and one vertex array,
// every triangle of loaded slots, an end before the list's bytes end. A bad list is skipped whole.
bool ListIsSound(const VertexArrays& arrays, ByteView commands, PartBounds* bounds, const char** why)
{
    uint32_t loaded = 0;
    for (uint32_t at = 0; at + 8 <= commands.size; at += 8) {
        const uint8_t* c = commands.data + at;
        const uint32_t w0 = ReadU32(c);
        switch (static_cast<uint8_t>(w0 & 0xFF)) {
        case OP_END:
            return true;
        case OP_LOAD: {
            const uint32_t first = (w0 >> 8) & 0xFF;
            const uint32_t count = w0 >> 16;
            if (count == 0 || first + count > VERTEX_SLOTS) {
                *why = "vertex load past slot 32";
                return false;
            }
            if (!LoadInsideAnArray(arrays, ReadU32(c + 4) & 0xFFFFFF, count)) {
                *why = "vertex load outside the vertex arrays";
                return false;
            }
            for (uint32_t k = 0; k < count; ++k) loaded |= 1u << (first + k);
            AddLoadToBounds(arrays, ReadU32(c + 4) & 0xFFFFFF, count, bounds);
            break;
        }
        case OP_TRIANGLE:
        case OP_TWO_TRIANGLES: {
            const bool two = (w0 & 0xFF) == OP_TWO_TRIANGLES;
            const uint8_t index[6] = {c[5], c[6], c[7], c[1], c[2], c[3]};
            for (int32_t k = 0; k < (two ? 6 : 3); ++k) {
                if (index[k] >= VERTEX_SLOTS || !(loaded & (1u << index[k]))) {
                    *why = "triangle of a slot not loaded";
                    return false;
                }
            }
            break;
        }
        default:
            break;   // matrices, texture words: nothing to collide
        }
    }
    *why = "list without end";
    return false;
}

// One sound list's triangles against the move.
void WalkList(Walk& w, const VertexArrays& arrays, ByteView commands, bool doubleSided)
{
    Slot slots[VERTEX_SLOTS];
    uint32_t loaded = 0;
    uint8_t common = 0;               // outcode bits every loaded vertex shares: no triangle can pass
    for (uint32_t at = 0; at + 8 <= commands.size && !w.ended; at += 8) {
        const uint8_t* c = commands.data + at;
        const uint8_t op = c[0];
        if (op == OP_TRIANGLE || op == OP_TWO_TRIANGLES) {
            if (common) {
                // No triangle can pass until a load changes the slots: on to the next load or end.
                while (at + 16 <= commands.size && commands.data[at + 8] != OP_LOAD && commands.data[at + 8] != OP_END)
                    at += 8;
                continue;
            }
            if (!(slots[c[5]].outcode & slots[c[6]].outcode & slots[c[7]].outcode))
                Triangle(w, slots[c[5]], slots[c[6]], slots[c[7]], doubleSided);
            if (op == OP_TWO_TRIANGLES && !w.ended && !(slots[c[1]].outcode & slots[c[2]].outcode & slots[c[3]].outcode))
                Triangle(w, slots[c[1]], slots[c[2]], slots[c[3]], doubleSided);
        } else if (op == OP_LOAD) {
            const uint32_t w0 = ReadU32(c);
            const uint32_t first = (w0 >> 8) & 0xFF;
            const uint32_t count = w0 >> 16;
            const uint32_t offset = ReadU32(c + 4) & 0xFFFFFF;
            const float far = -w.frame.length * w.ctx->fraction;
            for (uint32_t k = 0; k < count; ++k) {
                const uint8_t* v = arrays.table.data + offset + k * VERTEX_RECORD_BYTES;
                Slot& s = slots[first + k];
                s.local[0] = static_cast<float>(ReadI16(v));
                s.local[1] = static_cast<float>(ReadI16(v + 2));
                s.local[2] = static_cast<float>(ReadI16(v + 4));
                for (int32_t i = 0; i < 3; ++i) s.ray[i] = RayCoordinate(w.toRay[i], s.local[0], s.local[1], s.local[2]);
                s.outcode = Outcode(s.ray, far);
                loaded |= 1u << (first + k);
            }
            common = 0xFF;
            for (uint32_t bits = loaded; bits; bits &= bits - 1) common &= slots[__builtin_ctz(bits)].outcode;
        } else if (op == OP_END) {
            return;
        }
    }
}

int32_t WalkLists(MoveContext* ctx, StaticObject* object, ByteView geometry, const RayFrame& frame, bool* ended)
{
    const uint32_t key = object->geometryAddress;
    if (Rejected(key)) return 0;
    ByteView vertexTable;
    ByteView parts;
    ByteView part;
    if (!TableEntryView(geometry, GEOMETRY_VERTEX_TABLE, &vertexTable) ||
        !TableEntryView(geometry, GEOMETRY_PARTS, &parts))
        return 1;
    const int32_t skin = object->header.attributes ? object->header.attributes->byte14 : 0;
    if (!TableEntryView(parts, skin, &part)) return 1;
    VertexArrays arrays{vertexTable, std::max(0, TableCount(vertexTable))};
    Walk w{ctx, object, frame, {}, -1, false};
    // ray_i = (v M + t - origin) . axis_i, folded into one weight row per axis.
    const float* m = object->matrix;
    for (int32_t i = 0; i < 3; ++i) {
        const float* axis = frame.axis[i];
        for (int32_t j = 0; j < 3; ++j) w.toRay[i][j] = m[4 * j] * axis[0] + m[4 * j + 1] * axis[1] + m[4 * j + 2] * axis[2];
        w.toRay[i][3] = (m[12] - frame.origin[0]) * axis[0] + (m[13] - frame.origin[1]) * axis[1] +
                        (m[14] - frame.origin[2]) * axis[2];
    }
    const int32_t lists = TableCount(part);
    const SoundPart* known = KnownSound(key, skin);
    const bool checked = known != nullptr;
    // A part checked before whose vertices all lie to one side of the ray: nothing to walk.
    if (known && NoTriangleCanPass(w, known->bounds, -frame.length * ctx->fraction)) {
        *ended = false;
        return 1;
    }
    PartBounds bounds{};
    int32_t sound = 1;
    for (int32_t i = 0; i < lists && !w.ended; ++i) {
        ByteView subList;
        ByteView material;
        ByteView commands;
        if (!TableEntryView(part, i, &subList) || !TableEntryView(subList, 0, &material) ||
            !TableEntryView(subList, 1, &commands) || material.size < 4) {
            Reject(key, "sub-list outside its part");
            sound = 0;
            continue;
        }
        const char* why = "";
        if (!checked && !ListIsSound(arrays, commands, &bounds, &why)) {
            Reject(key, why);
            sound = 0;
            continue;
        }
        const uint32_t flags = ReadU32(material.data);
        if ((flags & LIST_SPECIAL) && MaterialOf(w) != SPECIAL_LIST_MATERIAL) continue;
        WalkList(w, arrays, commands, (flags & LIST_DOUBLE_SIDED) != 0);
    }
    *ended = w.ended;
    // Every list of the part was looked at (a walk that ended early checked only some).
    if (sound && !checked && !w.ended) RememberSound(key, skin, bounds);
    return sound;
}

ByteView CachedGeometry(StaticObject* object, CacheBlock** held)
{
    CacheBlock* block = StaticGeometryRequest(object);
    *held = block;
    return block && block->data ? ByteView{block->data, block->size} : ByteView{};
}

StaticGeometrySource s_Source = CachedGeometry;

} // namespace

void StaticGeometrySourceSet(StaticGeometrySource source)
{
    s_Source = source ? source : CachedGeometry;
    s_RejectedCount = 0;
    s_SoundCount = 0;
    s_SoundNext = 0;
}

int32_t StaticCollisionListsWalk(MoveContext* ctx, StaticObject* object, ByteView geometry)
{
    if (Dot(ctx->move, ctx->move) == 0.0f) return 1;
    RayFrame frame;
    MakeRayFrame(ctx, &frame);
    bool ended = false;
    return WalkLists(ctx, object, geometry, frame, &ended);
}

void StaticGeometryPass(MoveContext* ctx)
{
    const MovementClass* m = ctx->movement;
    if (!(m->flags & MOVE_STATIC_GEOMETRY) || m->wallResponse == 0) return;
    if (Dot(ctx->move, ctx->move) == 0.0f) return;
    RayFrame frame;
    MakeRayFrame(ctx, &frame);
    const float* p = ctx->object->position;
    float swept[6];
    for (int32_t i = 0; i < 3; ++i) {
        swept[i] = std::fmin(p[i], ctx->target[i]);
        swept[3 + i] = std::fmax(p[i], ctx->target[i]);
    }

    StaticCandidate candidates[MAX_PASS_CANDIDATES];
    int32_t count = 0;
    const WorldState& w = g_WorldState;
    const int32_t sections = std::min(w.frameSectionCount, MAX_FRAME_GRID_SECTIONS);
    for (int32_t s = 0; s < sections && count < MAX_PASS_CANDIDATES; ++s) {
        const WorldState::FrameSection& section = w.frameSections[s];
        const float* r = section.bounds;
        if (!section.block || !section.block->data) continue;
        if (swept[3] < r[0] || swept[0] > r[2] || swept[5] < r[1] || swept[2] > r[3]) continue;
        float entry = 0.0f;
        if (!RayRectEntry(ctx, r, &entry)) continue;
        ByteView statics;
        if (!TableEntryView(ByteView{section.block->data, section.block->size}, 0, &statics) || statics.size < 8 ||
            ReadU32(statics.data) != sizeof(StaticObject))
            continue;
        const uint32_t n = std::min<uint64_t>(ReadU32(statics.data + 4), (statics.size - 8) / sizeof(StaticObject));
        StaticObject* objects = reinterpret_cast<StaticObject*>(const_cast<uint8_t*>(statics.data) + 8);
        for (uint32_t i = 0; i < n && count < MAX_PASS_CANDIDATES; ++i) {
            StaticObject* o = &objects[i];
            if (o->flags & STATIC_NO_COLLISION) continue;
            const float* b = o->box;
            if (swept[3] < b[0] || swept[0] > b[3] || swept[4] < b[1] || swept[1] > b[4] || swept[5] < b[2] ||
                swept[2] > b[5])
                continue;
            if (!RayBoxEntry(ctx, b, &entry)) continue;
            candidates[count++] = StaticCandidate{o, entry};
        }
    }
    std::sort(candidates, candidates + count,
              [](const StaticCandidate& a, const StaticCandidate& b) { return a.fraction < b.fraction; });
    for (int32_t i = 0; i < count; ++i) {
        if (!(candidates[i].fraction < ctx->fraction)) break;
        CacheBlock* held = nullptr;
        const ByteView geometry = s_Source(candidates[i].object, &held);
        bool ended = false;
        if (geometry.size) WalkLists(ctx, candidates[i].object, geometry, frame, &ended);
        if (held) CacheRelease(held);
        if (ended) return;
    }
}
