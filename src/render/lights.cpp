// lights.cpp -- dynamic point lights, level light volumes baked into vertex colours, and the
// colour helpers.
#include "render/lights.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "base/addr32.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "data/tables.h"
#include "render/displaylist.h"
#include "render/geometry.h"
#include "render/renderhooks.h"

// The pool of dynamic lights. AllocLight pushes each new light onto the head of the active list,
// so FirstLight returns the newest one. EmitDynamicLights and AdjustShadowForLights look only at
// the first DYNAMIC_LIGHT_COUNT records of that list.
LightPool g_LightPool;

// Zero-initialised. BuildLitVertices reads only its direction, and only as the fallback light for
// vertices when the level has no light volumes at all.
StaticLightSet g_DefaultLightSet = {};

namespace {

// ---- The driver's light table --------------------------------------------------------------
alignas(16) uint8_t s_LightTable[LIGHT_TABLE_ENTRIES][LIGHT_ENTRY_BYTES];
// The half of s_LightTable written this frame: either 0 or LIGHT_TABLE_HALF. FlipLightTable
// toggles it and resets s_LightIndex to it.
int32_t s_LightWriteStart = 0;
// The next unused entry of the current half. Each view that EmitDynamicLights fills advances it by
// DYNAMIC_LIGHT_COUNT.
int32_t s_LightIndex = 0;

// The slot byte of the first light command. Slot s uses LIGHT_SLOT_FIRST + 2 s, placed in bits
// 8-15 of the command's first word.
constexpr uint32_t LIGHT_SLOT_FIRST = 0x8A;
// The first words passed to DlEmit to clear or to set the GEOMETRY_DYNAMIC_LIGHTS flag.
constexpr uint32_t DL_W0_CLEAR_GEOMETRY = 0xB6;
constexpr uint32_t DL_W0_SET_GEOMETRY = 0xB7;
// Written to bytes 14-15 of every entry, whether the slot is in use or not.
constexpr int16_t LIGHT_ENTRY_TAIL = 0x7F80;

// Scales a colour byte by a light's intensity, saturating at both ends. For example, 200 x 1.5 =
// 300 gives 255 and 100 x 0.5 gives 50. Negative or NaN products fail the > 0 test and give 0.
uint8_t ScaledByte(uint8_t value, float intensity)
{
    const float v = static_cast<float>(value) * intensity;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Truncates toward zero into int16 range with saturation. For example, -40000 gives -32768 and
// 40000.7 gives 32767. NaN fails the first test and the v != v check maps it to 0.
int16_t TruncToShort(float v)
{
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;
    if (v >= 32767.0f) return 32767;
    return static_cast<int16_t>(v);
}

// ---- Level volumes -------------------------------------------------------------------------
LightVolumeList s_LevelLists[LEVEL_LIGHT_LISTS];
// The number of leading entries of s_LevelLists in use. SetLevelLightVolumes sets it and stores
// only non-empty lists.
int32_t s_LevelListCount = 0;

// (i / 64)^(1/4) and sqrt(i / 64), i = 0..64.
struct FalloffTables {
    // Indexed by squared light-space distance r², so an entry holds sqrt(r), the falloff distance
    // of a sphere.
    float sphere[65];
    // Indexed by the squared off-axis radius, so an entry holds that radius; LightAtVertex divides
    // it by the depth along x.
    float cone[65];
};
// Built once on first use as a function-local static. For i = 16, x = 0.25, so sphere = 0.7071 and
// cone = 0.5.
const FalloffTables& Tables()
{
    static const FalloffTables tables = [] {
        FalloffTables t{};
        for (int32_t i = 0; i <= 64; ++i) {
            const double x = i / 64.0;
            t.sphere[i] = static_cast<float>(std::sqrt(std::sqrt(x)));
            t.cone[i] = static_cast<float>(std::sqrt(x));
        }
        return t;
    }();
    return tables;
}

// Entry floor(64 d) of a 65-entry table; false for NaN or d outside 0..1.
bool TableAt(const float table[65], float d, float* out)
{
    // The negated comparison also rejects NaN. d = 0.3 gives floor(19.2) = 19, and d = 1 gives
    // entry 64.
    if (!(d >= 0.0f) || d > 1.0f) return false;
    int32_t i = static_cast<int32_t>(std::floor(64.0f * d));
    if (i > 64) i = 64;
    *out = table[i];
    return true;
}

// Ninety signed offsets. LightFlickerValue steps through them with the frame counter.
constexpr int8_t FLICKER_TABLE[90] = {
    -9,  -7,  -8,  -11, 8,   14,  25,  12,  18,  23,  26,  14,  -4,  -18, -14, -29, -41, -30,
    -27, -25, -27, -35, -30, -22, -31, -27, -17, -14, 0,   2,   -2,  -13, -13, -9,  5,   2,
    -2,  9,   24,  31,  34,  29,  21,  24,  10,  13,  -3,  -6,  1,   19,  31,  39,  29,  30,
    20,  20,  -1,  -15, -26, -20, -24, -31, -29, -24, -26, -15, -15, 2,   17,  8,   7,   17,
    14,  9,   12,  12,  4,   12,  5,   10,  13,  5,   -3,  -2,  -10, -9,  -8,  -21, -21, -24,
};

// True only when all n floats are finite; n = 0 gives true.
bool Finite(const float* v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero, infinite or NaN length leaves the vector as it was, so a zero normal stays zero rather
// than becoming NaN.
void Normalise(float v[3])
{
    const float length = std::sqrt(Dot3(v, v));
    if (length != 0.0f && std::isfinite(length)) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// The light of one volume at world point p with world normal n, added to out. Returns the
// falloff, or -1 when the point is outside.
float AddVolumeLight(const LightVolume* v, const float p[3], const float n[3], float out[3])
{
    // The unrotated shortcut uses only the diagonal m[0], m[5], m[10] and the translation
    // m[12..14]. SetupLightRecord sets unrotated only when every angle is under 0.01, so the
    // off-diagonal terms it skips are small.
    float lp[3];
    float ln[3];
    const float* m = v->worldToLight;
    if (v->unrotated) {
        for (int32_t i = 0; i < 3; ++i) {
            lp[i] = p[i] * m[5 * i] + m[12 + i];
            ln[i] = n[i] * m[5 * i];
        }
    } else {
        MatTransformPoint(m, p, lp);
        MatRotateVector(m, n, ln);
    }
    // The volume's non-uniform scale stretches the normal, so it is renormalised before the facing
    // test.
    Normalise(ln);
    float direction[3];
    float falloff = 0.0f;
    if (!LightAtVertex(v, lp[0], lp[1], lp[2], direction, &falloff)) return -1.0f;
    // For non-box shapes the direction runs from the volume centre to the point, so surfaces
    // turned back toward the centre get positive facing.
    float facing = -Dot3(direction, ln);
    if (facing < 0.0f) facing = 0.0f;
    // Wrap lifts the unlit side. With facing 0.5, wrap 0.2 and falloff 1, the amount is 0.5 x 0.8
    // + 0.2 = 0.6; wrap 1 lights every facing fully.
    float amount = (facing * (1.0f - v->wrap) + v->wrap) * falloff;
    if (amount < 0.0f) amount = 0.0f;
    if (v->negative) amount = -amount;
    for (int32_t c = 0; c < 3; ++c) out[c] += amount * v->colour[c];
    // The falloff is returned even when the facing makes the added amount 0, so a back-facing
    // vertex can still pick the flicker marker.
    return falloff;
}

// The minimum is in box[0..2] and the maximum in box[3..5], both inclusive. A NaN coordinate
// counts as outside.
bool BoxContains(const float box[6], const float p[3])
{
    for (int32_t i = 0; i < 3; ++i)
        if (!(p[i] >= box[i] && p[i] <= box[3 + i])) return false;
    return true;
}

// NaN fails the first test and becomes lo.
float ClampF(float v, float lo, float hi)
{
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// Flicker marks of flag bits 4-6 for a value: (value mod 7) x 16 + 16.
uint16_t FlickerMarks(int32_t value)
{
    // Value 10 gives 10 mod 7 = 3, so 3 x 16 + 16 = 0x40. The fix-up for a negative remainder maps
    // -1 to 6, which gives 0x70; the mask keeps the result in bits 4-6.
    int32_t m = value % 7;
    if (m < 0) m += 7;
    return static_cast<uint16_t>((m * 16 + 16) & 0x70);
}

// records points at the first 20-byte vertex, just past an array's 8-byte header.
struct VertexArrayView {
    uint8_t* records;
    int32_t count;
};

} // namespace

// ---- Pool -----------------------------------------------------------------------------------
void InitLightPool(LightPool* pool)
{
    // Both lists are intrusive, linked through LightRecord::links, so records move between lists
    // without copying.
    ListInit(&pool->active, offsetof(LightRecord, links.prev), offsetof(LightRecord, links.next));
    ListInit(&pool->free, offsetof(LightRecord, links.prev), offsetof(LightRecord, links.next));
    // Every record is reset with intensity 1 and queued on the free list in array order.
    for (LightRecord& r : pool->records) {
        r = LightRecord{};
        r.intensity = 1.0f;
        ListPushTail(&pool->free, &r);
    }
}

// Returns null when the free list is empty. The new record starts inactive, and the emitters skip
// it until the caller sets active.
LightRecord* AllocLight(LightPool* pool, const uint8_t* definition)
{
    LightRecord* r = static_cast<LightRecord*>(pool->free.head);
    if (r == nullptr) return nullptr;
    ListRemove(&pool->free, r);
    ListPushHead(&pool->active, r);
    r->definition = definition;
    r->intensity = 1.0f;
    r->active = 0;
    return r;
}

// Takes no record unless the dynamic light table is at least 8 bytes and its first word is at
// least DYNAMIC_LIGHT_RECORD_MIN, and the hook yields a definition for the type.
LightRecord* AllocLightByType(LightPool* pool, int32_t type)
{
    const ByteView table = g_RenderHooks.dynamicLightTable();
    if (table.data == nullptr || table.size < 8 || ReadI32(table.data) < DYNAMIC_LIGHT_RECORD_MIN) return nullptr;
    const uint8_t* definition = g_RenderHooks.dynamicLightRecord(type);
    if (definition == nullptr) return nullptr;
    return AllocLight(pool, definition);
}

// Null is ignored. The record goes to the head of the free list, so the next AllocLight reuses it.
void FreeLight(LightPool* pool, LightRecord* record)
{
    if (record == nullptr) return;
    record->active = 0;
    ListRemove(&pool->active, record);
    ListPushHead(&pool->free, record);
}

LightRecord* FirstLight(LightPool* pool) { return static_cast<LightRecord*>(pool->active.head); }

LightRecord* NextLight(LightPool*, LightRecord* record)
{
    return record ? static_cast<LightRecord*>(record->links.next) : nullptr;
}

// ---- Light table and emission ---------------------------------------------------------------
void FlipLightTable()
{
    // Call once per frame, before any EmitDynamicLights. This frame's entries then go into the
    // half that the previous frame's list is not reading.
    s_LightWriteStart = s_LightWriteStart == 0 ? LIGHT_TABLE_HALF : 0;
    s_LightIndex = s_LightWriteStart;
}

int32_t LightTableWriteStart() { return s_LightWriteStart; }
int32_t LightTableIndex() { return s_LightIndex; }
// Null for an index outside the whole table, in either half.
const uint8_t* LightTableEntry(int32_t index)
{
    return index >= 0 && index < LIGHT_TABLE_ENTRIES ? s_LightTable[index] : nullptr;
}
const void* LightTableBase() { return s_LightTable; }

// The active-list check and the room check come first. Once the set command is emitted, every slot
// command must follow it.
void EmitDynamicLights(LightPool* pool, const float viewMatrix[16])
{
    // A half holds four views' worth; a further view in the same frame gets no point lights
    // rather than entries that the previous frame's list still reads.
    const bool halfFull = s_LightIndex + DYNAMIC_LIGHT_COUNT > s_LightWriteStart + LIGHT_TABLE_HALF;
    // With no lights, or after four views have filled the half, only the clear command is emitted
    // and no entries are used.
    if (pool->active.head == nullptr || halfFull) {
        DlEmit(DL_W0_CLEAR_GEOMETRY, GEOMETRY_DYNAMIC_LIGHTS);
        return;
    }
    // Without room for the set command plus one command per slot, nothing is emitted, not even the
    // clear.
    if (!DisplayListRoomFor(1 + DYNAMIC_LIGHT_COUNT)) return;
    DlEmit(DL_W0_SET_GEOMETRY, GEOMETRY_DYNAMIC_LIGHTS);
    LightRecord* r = FirstLight(pool);
    // Each slot consumes the next active-list record. An inactive record, or one without a
    // definition, still uses up its slot and leaves it switched off, so records past the first
    // DYNAMIC_LIGHT_COUNT are never seen.
    for (int32_t slot = 0; slot < DYNAMIC_LIGHT_COUNT; ++slot) {
        uint8_t* e = s_LightTable[s_LightIndex + slot];
        std::memset(e, 0, LIGHT_ENTRY_BYTES);
        LightRecord* use = nullptr;
        if (r != nullptr) {
            if (r->active && r->definition != nullptr) use = r;
            r = NextLight(pool, r);
        }
        if (use != nullptr) {
            // The integer world position is moved into view space, and each coordinate is stored
            // as a saturated int16 at bytes 0, 2 and 4.
            const float world[3] = {static_cast<float>(use->position[0]), static_cast<float>(use->position[1]),
                                    static_cast<float>(use->position[2])};
            float view[3];
            MatTransformPoint(viewMatrix, world, view);
            for (int32_t i = 0; i < 3; ++i) PutI16(e + 2 * i, TruncToShort(view[i]));
            const uint8_t* d = use->definition;
            // Definition bytes 6, 5 and 4 land at entry bytes 6, 7 and 8, in reverse order. Byte 7
            // goes to entry byte 9, and all four are scaled by intensity.
            e[6] = ScaledByte(d[6], use->intensity);
            e[7] = ScaledByte(d[5], use->intensity);
            e[8] = ScaledByte(d[4], use->intensity);
            e[9] = ScaledByte(d[7], use->intensity);
            // The definition's first two 16-bit words are copied unchanged. AdjustShadowForLights
            // reads the first of them as the light's range.
            PutI16(e + 10, static_cast<int16_t>(ReadU16(d)));
            PutI16(e + 12, static_cast<int16_t>(ReadU16(d + 2)));
        } else {
            // Only the off marker is written; the rest of the entry stays zero from the memset.
            PutI16(e + 10, LIGHT_SLOT_OFF);
        }
        PutI16(e + 14, LIGHT_ENTRY_TAIL);
        // Slot 2 gives 0x8A + 4 = 0x8E in bits 8-15, so the first word is 0x00108E03.
        const uint32_t w0 = 0x00100003u | (LIGHT_SLOT_FIRST + 2u * static_cast<uint32_t>(slot)) << 8;
        DlEmit(w0, Addr32(e));
    }
    s_LightIndex += DYNAMIC_LIGHT_COUNT;
}

// Sees the same first DYNAMIC_LIGHT_COUNT records as EmitDynamicLights; inactive ones still count
// toward the limit.
void AdjustShadowForLights(LightPool* pool, float x, float y, float z, float direction[3], float* darkness)
{
    int32_t seen = 0;
    for (LightRecord* r = FirstLight(pool); r != nullptr && seen < DYNAMIC_LIGHT_COUNT;
         r = NextLight(pool, r), ++seen) {
        if (!r->active || r->definition == nullptr) continue;
        // The range is the definition's first 16-bit word. Distance is Manhattan, the sum of the
        // axis differences.
        const float range = static_cast<float>(ReadU16(r->definition));
        const float diff[3] = {r->position[0] - x, r->position[1] - y, r->position[2] - z};
        const float d = std::fabs(diff[0]) + std::fabs(diff[1]) + std::fabs(diff[2]);
        // Skips lights out of range. A range of 0 always skips, so the division below never
        // divides by zero.
        if (!(d < range)) continue;
        // Range 100 and distance 25 give (1 - 0.25) x 0.4 = 0.3. This shifts direction toward the
        // light by 0.3 of the unit vector and lowers the darkness by 0.3.
        const float c = (1.0f - d / range) * 0.4f;
        float unit[3] = {diff[0], diff[1], diff[2]};
        Normalise(unit);
        for (int32_t i = 0; i < 3; ++i) direction[i] += c * unit[i];
        *darkness -= c;
    }
}

// ---- Volumes --------------------------------------------------------------------------------
int32_t SetupLightRecord(LightVolume* volume, const uint8_t* stored)
{
    *volume = LightVolume{};
    // Eighteen 32-bit words are read. A rejected record returns 0 and leaves the volume zeroed by
    // the reset above.
    int32_t w[18];
    for (int32_t i = 0; i < 18; ++i) w[i] = ReadI32(stored + 4 * i);
    // Scales that turn the stored integers into position, angle and fraction floats.
    constexpr float POSITION = 2.3283064e-6f * 10.24f;
    constexpr float ANGLE = 9.313226e-9f;
    constexpr float FRACTION = 9.313226e-10f;
    const float centre[3] = {w[0] * POSITION, w[1] * POSITION, w[2] * POSITION};
    float angles[3] = {w[3] * ANGLE, w[4] * ANGLE, w[5] * ANGLE};
    const float half[3] = {w[6] * POSITION, w[7] * POSITION, w[8] * POSITION};
    LightVolume v{};
    v.hardness = w[9] * FRACTION;
    v.wrap = w[10] * FRACTION;
    v.shape = static_cast<uint8_t>(w[11] & 0xFF);
    v.negative = static_cast<uint8_t>(w[13] & 0xFF);
    v.flickerKind = static_cast<uint8_t>(w[14] & 0xFF);
    // The phase is the low byte of w[3], the same word as the first angle.
    v.flickerPhase = static_cast<uint8_t>(w[3] & 0xFF);
    // Under the blackout cheat every volume is black, but it is still built and can still be
    // chosen.
    const bool dark = (*g_RenderHooks.activeCheats & CHEAT_BLACKOUT) != 0;
    for (int32_t c = 0; c < 3; ++c) v.colour[c] = dark ? 0.0f : w[15 + c] * ANGLE * 255.0f;

    // A zero half-extent would make lightToWorld singular, so the volume is rejected before
    // inverting.
    if (half[0] == 0.0f || half[1] == 0.0f || half[2] == 0.0f) return 0;

    // For a box, the Z and Y angles only aim the light direction (down, rotated). The angles are
    // then zeroed, so the box itself stays axis-aligned and takes the unrotated path.
    if (v.shape == LIGHT_SHAPE_BOX) {
        float r[16];
        MatIdentity(r);
        MatPostRotateZ(r, angles[0]);
        MatPostRotateY(r, angles[1]);
        const float down[3] = {0.0f, -1.0f, 0.0f};
        MatRotateVector(r, down, v.direction);
        angles[0] = angles[1] = angles[2] = 0.0f;
    }
    v.unrotated = std::fabs(angles[0]) < 0.01f && std::fabs(angles[1]) < 0.01f && std::fabs(angles[2]) < 0.01f;

    // The matrix maps the light-space cube [-1, 1]³ into the world: scale by the half-extents,
    // rotate about Z, Y and X in that order, then move to the centre. worldToLight is its inverse.
    MatIdentity(v.lightToWorld);
    MatScaleColumns(v.lightToWorld, half[0], half[1], half[2]);
    MatPostRotateZ(v.lightToWorld, angles[2]);
    MatPostRotateY(v.lightToWorld, angles[1]);
    MatPostRotateX(v.lightToWorld, angles[0]);
    MatAddTranslation(v.lightToWorld, centre);
    MatInverse(v.worldToLight, v.lightToWorld);

    // The world bounds are the box around the cube's eight transformed corners. They start from
    // +inf and -inf so the first corner sets them.
    for (int32_t i = 0; i < 3; ++i) {
        v.bounds[i] = INFINITY;
        v.bounds[3 + i] = -INFINITY;
    }
    for (int32_t corner = 0; corner < 8; ++corner) {
        const float p[3] = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
        float q[3];
        MatTransformPoint(v.lightToWorld, p, q);
        for (int32_t i = 0; i < 3; ++i) {
            v.bounds[i] = std::fmin(v.bounds[i], q[i]);
            v.bounds[3 + i] = std::fmax(v.bounds[3 + i], q[i]);
        }
    }
    // Every float the volume holds must be finite, else its inverse would be meaningless.
    if (!Finite(&v.hardness, 8) || !Finite(v.worldToLight, 16) || !Finite(v.lightToWorld, 16) || !Finite(v.bounds, 6))
        return 0;
    *volume = v;
    return 1;
}

// Takes a light-space point. Outside the open cube [-1, 1]³ it returns 0 with falloff 0 and
// direction +x.
int32_t LightAtVertex(const LightVolume* volume, float x, float y, float z, float direction[3], float* falloff)
{
    direction[0] = 1.0f;
    direction[1] = direction[2] = 0.0f;
    *falloff = 0.0f;
    if (!(x > -1.0f && x < 1.0f && y > -1.0f && y < 1.0f && z > -1.0f && z < 1.0f)) return 0;
    const FalloffTables& t = Tables();
    float e = 0.0f;
    switch (volume->shape) {
    // The sphere lookup yields sqrt(r). The point (0.5, 0, 0) gives d = 0.25, entry 16, and e =
    // 0.707.
    case LIGHT_SHAPE_SPHERE: {
        const float d = x * x + y * y + z * z;
        if (!TableAt(t.sphere, d, &e)) return 0;
        break;
    }
    case LIGHT_SHAPE_BOX:
        // A box measures by the largest axis, so e is constant on nested cube shells.
        e = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
        break;
    case LIGHT_SHAPE_CONE: {
        const float r2 = y * y + z * z;
        // A cone opens along +x and admits only points whose off-axis radius is at most x. For x =
        // 0.5 and y = 0.25, r² = 0.0625, entry 4 holds 0.25, and e = 0.25 / 0.5 = 0.5.
        if (!(x > 0.0f) || r2 > x * x) return 0;
        float c = 0.0f;
        if (!TableAt(t.cone, r2, &c)) return 0;
        e = c / x;
        break;
    }
    // An unknown shape gives e = 0, which means full light anywhere inside the cube.
    default:
        e = 0.0f;
        break;
    }
    // Light is full until 1 - e drops below hardness, then falls linearly. Hardness 0.4 and e =
    // 0.8 give 0.2 / 0.4 = 0.5. Hardness 0 gives a hard edge.
    const float rest = 1.0f - e;
    *falloff = rest >= volume->hardness ? 1.0f : rest / volume->hardness;
    // Box light comes from its fixed direction; other shapes shine outward from the centre. At the
    // centre itself the direction stays zero after Normalise.
    if (volume->shape == LIGHT_SHAPE_BOX) {
        direction[0] = volume->direction[0];
        direction[1] = volume->direction[1];
        direction[2] = volume->direction[2];
    } else {
        direction[0] = x;
        direction[1] = y;
        direction[2] = z;
    }
    Normalise(direction);
    return 1;
}

float LightFlickerValue(const LightVolume* volume)
{
    // Phase 3 at frame 100 gives ((3 + 1) x 16 + 100) mod 90 = 74. Different phases run the same
    // table at offsets 16 apart.
    const uint64_t i = (static_cast<uint64_t>(volume->flickerPhase % 7 + 1) * 16 + g_FrameCounter) % 90;
    return static_cast<float>(FLICKER_TABLE[i]);
}

// Replaces the level lists. Only each list's pointer and count are kept, so the volumes must stay
// alive while they are in use. Null or empty lists are dropped, and lists past LEVEL_LIGHT_LISTS
// are ignored.
void SetLevelLightVolumes(const LightVolumeList* lists, int32_t count)
{
    s_LevelListCount = 0;
    for (int32_t i = 0; i < count && s_LevelListCount < LEVEL_LIGHT_LISTS; ++i) {
        if (lists[i].volumes == nullptr || lists[i].count <= 0) continue;
        s_LevelLists[s_LevelListCount++] = lists[i];
    }
}

// ---- Lit vertices ---------------------------------------------------------------------------
CacheBlock* BuildLitVertices(const CacheBlock* geometry, const CacheBlock* section, const float bounds[6],
                             const float* matrices, int32_t matrixCount, int32_t skinned, const char** fault)
{
    *fault = nullptr;
    // Every fault returns null with *fault set. A failed allocation instead returns the
    // allocator's result with no fault.
    if (geometry == nullptr || geometry->data == nullptr) {
        *fault = "lit vertices without geometry";
        return nullptr;
    }
    const ByteView block{geometry->data, geometry->size};
    ByteView table;
    if (!TableEntryView(block, GEOMETRY_VERTEX_TABLE, &table) || TableCount(table) < 0) {
        *fault = "lit vertices: bad vertex table";
        return nullptr;
    }

    // The vertex arrays of the table, each {20, count} and its records.
    std::vector<VertexArrayView> arrays;
    int64_t vertexCount = 0;
    // Each array needs its 8-byte header and count x 20 bytes after it. The record-size word at
    // offset 0 is not checked.
    for (int32_t a = 0; a < TableCount(table); ++a) {
        ByteView array;
        if (!TableEntryView(table, a, &array) || array.size < 8) {
            *fault = "lit vertices: bad vertex array";
            return nullptr;
        }
        const int32_t count = ReadI32(array.data + 4);
        if (count < 0 || 8 + static_cast<int64_t>(count) * VERTEX_RECORD_BYTES > array.size) {
            *fault = "lit vertices: bad vertex array";
            return nullptr;
        }
        arrays.push_back(VertexArrayView{const_cast<uint8_t*>(array.data + 8), count});
        vertexCount += count;
    }

    // Baked colour offsets: one word per vertex, when the geometry has them.
    ByteView offsets;
    ByteView colourTable;
    // Colour offsets are optional, taken from sub-entry 0 of entry 1. When present they need one
    // 4-byte word per vertex across all arrays.
    if (TableEntryView(block, GEOMETRY_COLOUR_OFFSETS, &colourTable) && TableCount(colourTable) >= 1 &&
        TableEntryView(colourTable, 0, &offsets) && offsets.size > 0) {
        if (offsets.size / 4 < static_cast<uint64_t>(vertexCount)) {
            *fault = "lit vertices: colour offsets short of the vertices";
            return nullptr;
        }
    } else {
        offsets = ByteView{};
    }

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // No matrices means one identity matrix, so positions and normals are used as stored.
    if (matrices == nullptr) {
        matrices = identity;
        matrixCount = 1;
    }
    if (matrixCount < 1) {
        *fault = "lit vertices: no matrix";
        return nullptr;
    }
    // In skinned geometry the high byte of each vertex's flag word picks its matrix. One
    // out-of-range index rejects the whole build.
    if (skinned) {
        for (const VertexArrayView& a : arrays)
            for (int32_t i = 0; i < a.count; ++i)
                if (a.records[i * VERTEX_RECORD_BYTES + 7] >= matrixCount) {
                    *fault = "lit vertices: vertex names a missing matrix";
                    return nullptr;
                }
    }

    // Choose the volumes.
    const LightVolume* chosen[LIT_VERTICES_MAX_VOLUMES];
    int32_t chosenCount = 0;
    bool flicker = false;
    // Keeps at most LIT_VERTICES_MAX_VOLUMES volumes whose world bounds overlap the given bounds,
    // in the order offered; later ones are dropped. One flickering volume among them switches on
    // the flicker layout.
    auto consider = [&](const LightVolume* v) {
        if (chosenCount < LIT_VERTICES_MAX_VOLUMES && BoxesOverlap(v->bounds, bounds)) {
            chosen[chosenCount++] = v;
            flicker = flicker || v->flickerKind != 0;
        }
    };
    bool levelHasVolumes = false;
    for (int32_t l = 0; l < s_LevelListCount; ++l) levelHasVolumes = levelHasVolumes || s_LevelLists[l].count > 0;
    // A section with a valid entry 2 (element size matching LightVolume, then a count, then raw
    // volumes, with the count capped by the bytes present) supplies the volumes. A section without
    // one yields no volumes, and the level lists are not consulted.
    if (section != nullptr && section->data != nullptr) {
        ByteView lights;
        if (TableEntryView(ByteView{section->data, section->size}, 2, &lights) && lights.size >= 8 &&
            ReadI32(lights.data) == static_cast<int32_t>(sizeof(LightVolume))) {
            const int32_t count = ReadI32(lights.data + 4);
            const uint32_t room = (lights.size - 8) / sizeof(LightVolume);
            for (int32_t i = 0; i < count && static_cast<uint32_t>(i) < room; ++i)
                consider(reinterpret_cast<const LightVolume*>(lights.data + 8 + i * sizeof(LightVolume)));
        }
    } else {
        for (int32_t l = 0; l < s_LevelListCount; ++l)
            for (int32_t i = 0; i < s_LevelLists[l].count; ++i) consider(&s_LevelLists[l].volumes[i]);
    }

    const uint32_t header = flicker ? 16 : 8;
    // Header, copy of the vertex table, then 4 colour bytes per vertex when flickering. Table size
    // 1000 with 50 vertices gives 16 + 1000 + 200 = 1216 bytes.
    const uint64_t total = header + static_cast<uint64_t>(table.size) + (flicker ? 4 * static_cast<uint64_t>(vertexCount) : 0);
    if (total > 0x7FFFFFFF) {
        *fault = "lit vertices: too large";
        return nullptr;
    }
    CacheBlock* out = CacheAlloc(static_cast<uint32_t>(total), 0, "Lit Vertices");
    // On allocation failure the result is returned as is, and LitVerticesRoutine commits it.
    if (out == nullptr || out->data == nullptr) return out;
    uint8_t* data = out->data;
    // The flicker header's words name offset 16 for the table copy and table.size + 16 for the
    // colour array.
    if (flicker) {
        PutU32(data, 1);
        PutU32(data + 4, 16);
        PutU32(data + 8, table.size + 16);
        PutU32(data + 12, LIT_VERTICES_MARK);
    } else {
        PutU32(data, 0);
        PutU32(data + 4, 0);
    }
    std::memcpy(data + header, table.data, table.size);

    // The copy's arrays lie at the same offsets as the source's.
    std::vector<VertexArrayView> copies;
    for (const VertexArrayView& a : arrays)
        copies.push_back(VertexArrayView{data + header + (a.records - table.data), a.count});

    // Per-vertex RGB sums seeded from the offsets' signed bytes 2, 1 and 0, doubled. Bytes {-10,
    // 20, 5} give R 10, G 40 and B -20.
    std::vector<float> acc(static_cast<size_t>(vertexCount) * 3, 0.0f);
    if (offsets.data != nullptr) {
        for (int64_t v = 0; v < vertexCount; ++v) {
            const uint8_t* word = offsets.data + 4 * v;
            acc[3 * v + 0] += static_cast<float>(static_cast<int8_t>(word[2]) * 2);
            acc[3 * v + 1] += static_cast<float>(static_cast<int8_t>(word[1]) * 2);
            acc[3 * v + 2] += static_cast<float>(static_cast<int8_t>(word[0]) * 2);
        }
    }

    const uint32_t cheats = *g_RenderHooks.activeCheats;
    float defaultDirection[3] = {static_cast<float>(g_DefaultLightSet.direction[0]),
                                 static_cast<float>(g_DefaultLightSet.direction[1]),
                                 static_cast<float>(g_DefaultLightSet.direction[2])};
    Normalise(defaultDirection);

    int64_t index = 0;
    for (const VertexArrayView& a : copies) {
        for (int32_t i = 0; i < a.count; ++i, ++index) {
            uint8_t* rec = a.records + i * VERTEX_RECORD_BYTES;
            float* sum = &acc[3 * index];
            uint16_t flags = ReadU16(rec + 6);
            // Vertices with bit 0x80 set keep their copied colour bytes and flags; only the
            // blackout cheat below overrides them.
            if (flags & 0x80) continue;
            const float* m = matrices + 16 * (skinned ? (flags >> 8) : 0);
            const float lp[3] = {static_cast<float>(ReadI16(rec)), static_cast<float>(ReadI16(rec + 2)),
                                 static_cast<float>(ReadI16(rec + 4))};
            // Bytes 16-18 are read here as a signed normal, and the finishing pass overwrites them
            // with the colour.
            const float ln[3] = {static_cast<int8_t>(rec[16]) / 127.0f, static_cast<int8_t>(rec[17]) / 127.0f,
                                 static_cast<int8_t>(rec[18]) / 127.0f};
            float p[3];
            float n[3];
            MatTransformPoint(m, lp, p);
            MatRotateVector(m, ln, n);
            Normalise(n);

            // The stripes cheat replaces the sum, offsets included, with a hue from the position
            // along the diagonal. A sum of 1024 x sqrt(3) gives hue 1, which wraps to 0.
            if (cheats & CHEAT_SUGARY_STRIPES) {
                float rgb[3];
                HsvToRgb(rgb, (p[0] + p[1] + p[2]) / std::sqrt(3.0f) * 0.0009765625f, 1.0f, 1.0f);
                for (int32_t c = 0; c < 3; ++c) sum[c] = rgb[c] * 255.0f;
            } else if (chosenCount > 0) {
                float strongest = -1.0f;
                const LightVolume* marker = nullptr;
                for (int32_t k = 0; k < chosenCount; ++k) {
                    const LightVolume* v = chosen[k];
                    if (!BoxContains(v->bounds, p)) continue;
                    const float f = AddVolumeLight(v, p, n, sum);
                    if (f >= 0.0f && v->flickerKind != 0 && f > strongest) {
                        strongest = f;
                        marker = v;
                    }
                }
                if (marker != nullptr) {
                    // Kind 1 marks every vertex with the volume's phase. Other kinds derive the
                    // marks from position, so nearby vertices differ.
                    uint16_t marks = marker->flickerKind == 1
                                         ? FlickerMarks(marker->flickerPhase)
                                         : FlickerMarks(static_cast<int32_t>(ClampF((p[0] + p[1] + p[2]) / 10.0f, -1e9f, 1e9f)));
                    // Depth 0, 1 or 2 for falloff of at least 0.6, 0.3, or less, stored in bits
                    // 2-3. Falloff under 0.1 clears bits 2-6 entirely.
                    const uint16_t depth = strongest >= 0.6f ? 0 : strongest >= 0.3f ? 1 : 2;
                    flags = static_cast<uint16_t>((flags & ~0x7Cu) | marks | depth << 2);
                    if (strongest < 0.1f) flags = static_cast<uint16_t>(flags & ~0x7Cu);
                    PutU16(rec + 6, flags);
                }
            } else if (!levelHasVolumes) {
                float facing = Dot3(n, defaultDirection);
                if (facing < 0.0f) facing = 0.0f;
                for (int32_t c = 0; c < 3; ++c) sum[c] += (facing + 0.21960784f) * 255.0f;
            }
        }
    }

    // Finish: the brightness blend toward white, or black under the lights-off cheat.
    float b = static_cast<float>(*g_RenderHooks.lightingGamma) / 255.0f;
    // Brightness b in [0, 1] pulls every colour toward white. An accumulated 100 with gamma 51 (b
    // = 0.2) gives 100 x 0.8 + 51 = 131. The floor of 5 keeps unlit vertices from being pure
    // black.
    b = ClampF(b, 0.0f, 1.0f);
    index = 0;
    for (const VertexArrayView& a : copies) {
        for (int32_t i = 0; i < a.count; ++i, ++index) {
            uint8_t* rec = a.records + i * VERTEX_RECORD_BYTES;
            // Blackout zeroes every vertex, including those flagged 0x80.
            if (cheats & CHEAT_BLACKOUT) {
                rec[16] = rec[17] = rec[18] = 0;
                continue;
            }
            if (rec[6] & 0x80) continue;
            for (int32_t c = 0; c < 3; ++c) {
                const float value = ClampF(acc[3 * index + c], 5.0f, 255.0f) * (1.0f - b) + 255.0f * b;
                rec[16 + c] = static_cast<uint8_t>(ClampF(value, 0.0f, 255.0f));
            }
        }
    }

    // The flicker array holds each final colour clamped to 30..225 with a zero fourth byte, in the
    // same vertex order as the arrays.
    if (flicker) {
        uint8_t* colours = data + header + table.size;
        index = 0;
        for (const VertexArrayView& a : copies) {
            for (int32_t i = 0; i < a.count; ++i, ++index) {
                const uint8_t* rec = a.records + i * VERTEX_RECORD_BYTES;
                for (int32_t c = 0; c < 3; ++c)
                    colours[4 * index + c] = static_cast<uint8_t>(rec[16 + c] < 30 ? 30 : rec[16 + c] > 225 ? 225 : rec[16 + c]);
                colours[4 * index + 3] = 0;
            }
        }
    }
    return out;
}

// A missing parameter block or any build fault rejects the request. Otherwise the result is
// committed, even when allocation produced none.
void LitVerticesRoutine(void* context, CacheRequestRecord* request)
{
    const LitVerticesParams* params = static_cast<const LitVerticesParams*>(context);
    const char* fault = nullptr;
    CacheBlock* out = nullptr;
    if (params == nullptr) {
        fault = "lit vertices without parameters";
    } else {
        out = BuildLitVertices(request->block, request->secondSource, params->bounds, params->matrices,
                               params->matrixCount, params->skinned, &fault);
    }
    if (fault != nullptr) {
        CacheRejectRequest(request, fault);
        return;
    }
    CacheCommitDerived(request, out);
}

// ---- Colour helpers -------------------------------------------------------------------------
void RotateHue(int8_t angle, uint8_t* r, uint8_t* g, uint8_t* b)
{
    // The weights U, V and W sum to 85 for angles -85..85, and 0.011764706 rescales them to
    // roughly 100. Angle 40 gives u = 52, v = 0, w = 47, so red (200, 0, 0) mixes to (10400, 0,
    // 9400).
    const int32_t f = angle;
    if (f == 0) return;
    const int32_t U = (f >= 0 && f < 86) ? 85 - f : (f >= -85 && f < 0) ? f + 85 : 0;
    const int32_t V = (f >= -85 && f <= 0) ? -f : (f < -85) ? 170 + f : 0;
    const int32_t W = (f >= 0 && f < 86) ? f : (f >= 86) ? 170 - f : 0;
    const int32_t u = static_cast<int32_t>(static_cast<float>(U * 100) * 0.011764706f);
    const int32_t v = static_cast<int32_t>(static_cast<float>(V * 100) * 0.011764706f);
    const int32_t w = static_cast<int32_t>(static_cast<float>(W * 100) * 0.011764706f);
    const int32_t R = *r, G = *g, B = *b;
    const int32_t mr = u * R + w * G + v * B;
    const int32_t mg = v * R + u * G + w * B;
    const int32_t mb = w * R + v * G + u * B;
    const int32_t mixedMax = mr > mg ? (mr > mb ? mr : mb) : (mg > mb ? mg : mb);
    // Black input, or weights that all truncate to 0, leaves the colour unchanged.
    if (mixedMax == 0) return;
    // The mix is rescaled so its largest channel equals the input's largest. The example above
    // becomes (200, 0, 180).
    const int32_t inMax = R > G ? (R > B ? R : B) : (G > B ? G : B);
    *r = static_cast<uint8_t>(mr * inMax / mixedMax);
    *g = static_cast<uint8_t>(mg * inMax / mixedMax);
    *b = static_cast<uint8_t>(mb * inMax / mixedMax);
}

// Moves each channel percent of the way to the largest one: (200, 100, 0) at 50 gives (200, 150,
// 100). Percent 0 returns at once.
void BlendTowardMax(int32_t percent, uint8_t* r, uint8_t* g, uint8_t* b)
{
    if (percent == 0) return;
    const int32_t m = *r > *g ? (*r > *b ? *r : *b) : (*g > *b ? *g : *b);
    uint8_t* channels[3] = {r, g, b};
    for (uint8_t* c : channels)
        *c = static_cast<uint8_t>(ClampF(static_cast<float>(percent * m + *c * (100 - percent)) * 0.01f, 0.0f, 255.0f));
}

// Keeps (100 - percent)% of each channel: 25 turns 200 into 150. Percent 100 or more gives 0.
void DarkenColour(int32_t percent, uint8_t* r, uint8_t* g, uint8_t* b)
{
    uint8_t* channels[3] = {r, g, b};
    for (uint8_t* c : channels)
        *c = static_cast<uint8_t>(ClampF(static_cast<float>(*c * (100 - percent)) * 0.01f, 0.0f, 255.0f));
}

// Only the fractional part of h counts, with negatives wrapped into [0, 1) and non-finite hues
// taken as 0. Hue 0.25 at s = v = 1 gives sector 1, f = 0.5, and (0.5, 1, 0).
void HsvToRgb(float out[3], float h, float s, float v)
{
    float turn = h - std::trunc(h);
    if (turn < 0.0f) turn += 1.0f;
    if (!std::isfinite(turn)) turn = 0.0f;
    const float scaled = turn * 6.0f;
    int32_t sector = static_cast<int32_t>(scaled);
    // A tiny negative hue can round up to exactly 1 after wrapping, which would give sector 6; the
    // clamp keeps it on the last row.
    if (sector > 5) sector = 5;
    const float f = scaled - static_cast<float>(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    const float rows[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    out[0] = rows[sector][0];
    out[1] = rows[sector][1];
    out[2] = rows[sector][2];
}
