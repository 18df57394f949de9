// effects.cpp -- ribbon trails, tint scripts, decals and the effect timers.
#include "render/effects.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/addr32.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/tables.h"
#include "drivers/dlformat.h"
#include "render/displaylist.h"
#include "render/material.h"
#include "render/renderdriver.h"
#include "render/renderhooks.h"

// The global effects store. InitRenderEffects must run on it before any trail, timer or decal
// routine uses its pools and lists, and BeginEffectsFrame must run each frame before trails are
// drawn.
RenderEffects g_RenderEffects;
// Minimum x, y, z followed by maximum x, y, z, as DrawDecals reads it. While every value is 0, no
// decal position passes the inside test, so each decal is freed on its first draw.
float g_LevelBoundingBox[6] = {0, 0, 0, 0, 0, 0};
// Multiplies the frame ticks only in TrailAge, where it scales trail life, segment life and the
// frame clock. Effect timers in UpdateTrails use the unscaled ticks.
float g_ParticleTimeScale = 1.0f;

namespace {

// ---- Shapes ---------------------------------------------------------------------------------
constexpr TrailShapePoint BLADE[2] = {{5.0f, 0.0f, 0.0f, {0, 0}}, {-5.0f, 0.0f, 0.0f, {0, 0}}};
// Five points on a circle of radius 5, with the first point repeated at the end so the
// cross-section closes into a loop.
constexpr TrailShapePoint PENTAGON[6] = {
    {5.0f, 0.0f, 0.0f, {0, 0}},          {1.5451f, 4.7553f, 0.0f, {0, 0}},  {-4.0451f, 2.9389f, 0.0f, {0, 0}},
    {-4.0451f, -2.9389f, 0.0f, {0, 0}}, {1.5451f, -4.7553f, 0.0f, {0, 0}}, {5.0f, 0.0f, 0.0f, {0, 0}},
};
// All six points sit at the origin, so every cross-section vertex taken from this shape collapses
// to one point before scaling.
constexpr TrailShapePoint POINT[6] = {};

// ---- Swoosh records -------------------------------------------------------------------------
// A record's float; one that is not finite reads as 0.
float RecordF32(const uint8_t* p, uint32_t at)
{
    // Non-finite values become 0. Otherwise a damaged record would put NaN into the life timers,
    // and tests such as life > 0 would then always fail.
    const float v = ReadF32(p + at);
    return std::isfinite(v) ? v : 0.0f;
}

// Byte offsets into a swoosh record header. PRIM and ENV are three-byte RGB triples, TEXTURE is a
// signed 16-bit id, and the shape bytes index g_TrailShapes. After the header come COUNT vertex
// entries of SWOOSH_VERTEX_BYTES each: start colour in bytes 0-3, end colour in bytes 4-7, a
// 16-bit shape A point index at 8 and a shape B point index at 10.
enum SwooshField : uint32_t {
    SW_LIFE = 0, SW_FADE = 4, SW_SEGMENT_LIFE = 8, SW_BONE = 12, SW_TEXTURE = 16, SW_END_CAP = 18,
    SW_PRIM = 22, SW_ENV = 25, SW_V_MODE = 28, SW_REPEATS = 29, SW_FRAME_MODE = 30, SW_SHAPE_A = 31,
    SW_SHAPE_B = 32, SW_SCALE_A = 33, SW_SCALE_B = 34, SW_COUNT = 35,
};

// Returns null when the record can be used, else a short reason. Checks run in order: header
// length, vertex count range, full length for that count, shape indices, then each vertex's point
// indices. A shape with a negative count skips the point check, and ShapePoint reads its points as
// the origin.
const char* CheckSwoosh(ByteView record)
{
    if (record.data == nullptr || record.size < SWOOSH_HEADER_BYTES) return "record too short";
    const int32_t n = record.data[SW_COUNT];
    if (n < SWOOSH_MIN_VERTICES || n > SWOOSH_MAX_VERTICES) return "cross-section vertex count out of range";
    // Example: n = 4 needs SWOOSH_HEADER_BYTES + 4 * SWOOSH_VERTEX_BYTES bytes in the record.
    if (record.size < SWOOSH_HEADER_BYTES + SWOOSH_VERTEX_BYTES * static_cast<uint32_t>(n)) return "record too short";
    const int32_t a = record.data[SW_SHAPE_A];
    const int32_t b = record.data[SW_SHAPE_B];
    // a and b come from unsigned bytes, so they are never negative and only the upper bound needs
    // checking.
    if (a >= TRAIL_SHAPES || b >= TRAIL_SHAPES) return "unknown shape";
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* v = record.data + SWOOSH_HEADER_BYTES + SWOOSH_VERTEX_BYTES * i;
        const int32_t countA = g_TrailShapes[a].count;
        const int32_t countB = g_TrailShapes[b].count;
        if ((countA >= 0 && ReadU16(v + 8) >= countA) || (countB >= 0 && ReadU16(v + 10) >= countB))
            return "shape point out of range";
    }
    return nullptr;
}

// Remembers up to 64 trail types already reported, so each bad record type prints once.
constexpr int32_t TRAIL_REPORTED_MAX = 64;
int32_t s_ReportedTypes[TRAIL_REPORTED_MAX];
int32_t s_ReportedCount = 0;
// Counts the messages actually printed; TrailReportCount returns it.
int32_t s_ReportCount = 0;

void ReportBadSwoosh(int32_t type, const char* why)
{
    for (int32_t i = 0; i < s_ReportedCount; ++i)
        if (s_ReportedTypes[i] == type) return;
    // Once the table is full, a new type is still printed but not remembered, so it prints again
    // on every later start.
    if (s_ReportedCount < TRAIL_REPORTED_MAX) s_ReportedTypes[s_ReportedCount++] = type;
    std::fprintf(stderr, "Bad particle swoosh %d: %s\n", type, why);
    s_ReportCount += 1;
}

// Returns a static origin point for a null shape, a shape without points, a negative count or an
// index past the count. Cross-section building therefore never reads outside a shape's points.
const TrailShapePoint& ShapePoint(const TrailShape* shape, uint16_t i)
{
    static const TrailShapePoint origin{};
    if (shape == nullptr || shape->points == nullptr || shape->count < 0 || i >= shape->count) return origin;
    return shape->points[i];
}

// ---- Helpers ----------------------------------------------------------------------------------
int16_t ToShort(float v)
{
    // NaN fails every comparison, so this test catches NaN as well as values at or below -32768.
    // NaN gives 0. Examples: 40000 gives 32767, and -1.5 truncates toward zero to -1.
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;
    if (v >= 32767.0f) return 32767;
    return static_cast<int16_t>(v);
}

uint8_t ToByte(float v)
{
    // Negative values and NaN give 0. Examples: 300 gives 255, and 12.9 truncates to 12.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

float Clamp255(float v)
{
    // Like ToByte but keeps the fraction: NaN and negatives give 0, values above 255 give 255.
    if (!(v > 0.0f)) return 0.0f;
    return v > 255.0f ? 255.0f : v;
}

// A particle's or bone's matrix as a segment takes it: rotation rows scaled, then every element
// kept within the 16.16 range.
void SegmentMatrix(const float src[16], float scale, float out[16])
{
    MatCopy(out, src);
    MatScaleRows(out, scale, scale, scale);
    // The clamp runs after the scaling, so it limits the scaled values that the segment finally
    // stores.
    MatClampToShort(out);
}

// Scales applied to a particle's matrix: model-drawing particles use the first, sprite particles
// the second. Bone trails use 0.01 as well.
constexpr float MODEL_PARTICLE_SCALE = 0.29257143f;
constexpr float SPRITE_PARTICLE_SCALE = 0.01f;

float ParticleScale(const ParticleTrailState* p) { return p->drawsModel ? MODEL_PARTICLE_SCALE : SPRITE_PARTICLE_SCALE; }

// The lists hold the record addresses themselves, so a list pointer is cast straight to the record
// type. A null pointer ends the walk.
TrailSegment* FirstSegment(const RibbonTrail* t) { return reinterpret_cast<TrailSegment*>(t->segments.first); }
TrailSegment* NextSegment(const TrailSegment* s) { return reinterpret_cast<TrailSegment*>(s->links.next); }
TrailSegment* PrevSegment(const TrailSegment* s) { return reinterpret_cast<TrailSegment*>(s->links.prev); }
RibbonTrail* FirstTrail(const RenderEffects* e) { return reinterpret_cast<RibbonTrail*>(e->trails.activeList.first); }
RibbonTrail* NextTrail(const RibbonTrail* t) { return reinterpret_cast<RibbonTrail*>(t->links.next); }

// Undoes, at most once per trail, the +1 that StartObjectTrail gave the counted particle, by
// clearing countedOn. Never takes trailCount below 0.
void LowerCount(RibbonTrail* trail)
{
    if (trail->countedOn != nullptr && trail->countedOn->trailCount > 0) trail->countedOn->trailCount -= 1;
    trail->countedOn = nullptr;
}

// Gives a trail that lost its owner a full fade window, because FillCrossSection fades while life
// <= fade. Example: fade 20 and life 5 raise life to 20; life 30 stays 30.
void KeepForFadeOut(RibbonTrail* trail)
{
    const float fade = RecordF32(trail->definition, SW_FADE);
    if (trail->life < fade) trail->life = fade;
}

// Each segment's distance to the next, with 0 for the last, and the trail total as their sum.
// Needed after bound segments have moved.
void RecomputeLengths(RibbonTrail* trail)
{
    trail->totalLength = 0.0f;
    for (TrailSegment* s = FirstSegment(trail); s != nullptr; s = NextSegment(s)) {
        TrailSegment* next = NextSegment(s);
        s->lengthToNext = next ? VecDistance(s->position, next->position) : 0.0f;
        trail->totalLength += s->lengthToNext;
    }
}

// v of every segment := its running length / the total length (0 for a trail of no length).
void NormaliseV(RibbonTrail* trail)
{
    // Example: lengths 10, 30, 0 give a total of 40 and v values 0, 0.25, 1.0.
    float running = 0.0f;
    for (TrailSegment* s = FirstSegment(trail); s != nullptr; s = NextSegment(s)) {
        s->v = trail->totalLength > 0.0f ? running / trail->totalLength : 0.0f;
        running += s->lengthToNext;
    }
}

// Owner-keyed trails, before drawing: bound segments follow their particles.
void RefreshOwnerKeyed(RibbonTrail* trail)
{
    // The frame parity picks which of a segment's two matrix slots belongs to this frame; the
    // other slot keeps the previous frame's matrix.
    const int32_t cur = g_FrameParity & 1;
    bool refreshed = false;
    for (TrailSegment* s = FirstSegment(trail); s != nullptr; s = NextSegment(s)) {
        // Copies the other slot into this frame's slot so both hold the same frozen matrix. The
        // segment is then unbound, so later frames leave it where it is.
        if (s->detached) {
            MatCopy(s->matrix[cur], s->matrix[cur ^ 1]);
            s->detached = 0;
            s->ownerParticle = nullptr;
        } else if (s->ownerParticle != nullptr) {
            float m[16];
            // A bound segment follows its particle's current matrix on every draw. Camera-facing
            // trails keep only the position and row scales, because BuildFacingMatrices rebuilds
            // their rotation.
            SegmentMatrix(s->ownerParticle->matrix[cur], ParticleScale(s->ownerParticle), m);
            MatGetTranslation(m, s->position);
            if (trail->flags & TRAIL_CAMERA_FACING) {
                MatGetScale(m, s->rowScale);
            } else {
                MatCopy(s->matrix[cur], m);
            }
            // While any segment is bound, that segment's life and the trail's life are reset to
            // full on every draw. A trail therefore lives as long as its particles keep it
            // refreshed.
            s->life = RecordF32(trail->definition, SW_SEGMENT_LIFE);
            refreshed = true;
        }
    }
    RecomputeLengths(trail);
    if (refreshed) trail->life = RecordF32(trail->definition, SW_LIFE);
}

// A detaching segment takes its particle's matrix one last time and is marked.
void DetachSegment(RibbonTrail* trail, TrailSegment* s)
{
    // Expects ownerParticle to be set, since it is dereferenced. UpdateObjectTrails calls this
    // only for segments bound to the particle.
    const int32_t cur = g_FrameParity & 1;
    float m[16];
    SegmentMatrix(s->ownerParticle->matrix[cur], ParticleScale(s->ownerParticle), m);
    MatGetTranslation(m, s->position);
    if (trail->flags & TRAIL_CAMERA_FACING) {
        MatGetScale(m, s->rowScale);
    } else {
        MatCopy(s->matrix[cur], m);
    }
    s->detached = 1;
}

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Returns false and leaves v unchanged when the length is zero, NaN or infinite.
bool NormaliseVec(float v[3])
{
    const float length = std::sqrt(Dot3(v, v));
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
}

// Camera-facing trails: each segment's frame from its position and the next different one.
// False when the trail has no two distinct positions (it is not drawn this frame).
bool BuildFacingMatrices(RibbonTrail* trail, const float cameraMatrix[16])
{
    const int32_t cur = g_FrameParity & 1;
    // The view direction is the third row of the camera matrix, elements 8 to 10.
    const float view[3] = {cameraMatrix[8], cameraMatrix[9], cameraMatrix[10]};
    bool any = false;
    for (TrailSegment* s = FirstSegment(trail); s != nullptr; s = NextSegment(s)) {
        float forward[3] = {0, 0, 0};
        bool found = false;
        // Searches ahead for the first later segment at a different position; coincident segments
        // fail to normalise and are skipped.
        for (TrailSegment* n = NextSegment(s); n != nullptr && !found; n = NextSegment(n)) {
            for (int32_t i = 0; i < 3; ++i) forward[i] = n->position[i] - s->position[i];
            found = NormaliseVec(forward);
        }
        // The last segment repeats the frame toward it from its nearest different predecessor.
        for (TrailSegment* p = PrevSegment(s); p != nullptr && !found; p = PrevSegment(p)) {
            for (int32_t i = 0; i < 3; ++i) forward[i] = s->position[i] - p->position[i];
            found = NormaliseVec(forward);
        }
        // A segment with no distinct neighbour in either direction means every position is equal.
        // That already shows on the first segment, so false is returned before any matrix is
        // written. An empty trail also returns false.
        if (!found) return false;
        any = true;
        const float along = Dot3(view, forward);
        // Removes the view's component along the trail, leaving a side axis perpendicular to the
        // trail in the plane of view and forward.
        float side[3] = {view[0] - along * forward[0], view[1] - along * forward[1], view[2] - along * forward[2]};
        if (!NormaliseVec(side)) {
            // Looking straight along the trail: any axis across it will do.
            const float up[3] = {std::fabs(forward[1]) < 0.9f ? 0.0f : 1.0f, std::fabs(forward[1]) < 0.9f ? 1.0f : 0.0f, 0.0f};
            const float a = Dot3(up, forward);
            for (int32_t i = 0; i < 3; ++i) side[i] = up[i] - a * forward[i];
            NormaliseVec(side);
        }
        // side × forward gives the third axis of an orthonormal frame.
        const float third[3] = {side[1] * forward[2] - side[2] * forward[1], side[2] * forward[0] - side[0] * forward[2],
                                side[0] * forward[1] - side[1] * forward[0]};
        float* m = s->matrix[cur];
        // The three axes become the rotation rows, each scaled by the row scale taken from the
        // particle's matrix; the position becomes the translation.
        const float* rows[3] = {third, side, forward};
        for (int32_t r = 0; r < 3; ++r) {
            for (int32_t c = 0; c < 3; ++c) m[4 * r + c] = rows[r][c] * s->rowScale[r];
            m[4 * r + 3] = 0.0f;
        }
        m[12] = s->position[0];
        m[13] = s->position[1];
        m[14] = s->position[2];
        m[15] = 1.0f;
        // Keeps elements within the 16.16 range, as SegmentMatrix does for other matrices.
        MatClampToShort(m);
    }
    return any;
}

// Frame of a texture from the trail's clock, by the frame mode (as particles choose theirs).
int32_t TrailFrame(RibbonTrail* trail, int32_t frames)
{
    // Guards the modulo operations below against a frame count of zero.
    if (frames <= 0) return 0;
    const float clock = trail->frameClock;
    // The clock is truncated and capped at 1e9, and negatives give 0, so the integer conversion
    // cannot overflow.
    const int32_t t = clock > 0.0f ? (clock < 1e9f ? static_cast<int32_t>(clock) : 1000000000) : 0;
    switch (trail->definition[SW_FRAME_MODE]) {
    case 0: return t < frames - 1 ? t : frames - 1;
    case 1: return t < frames - 1 ? t : frames - 1;
    case 2: return t % frames;
    // Ping-pong through the frames. Example: 4 frames give a period of 6, and t = 0..5 maps to 0,
    // 1, 2, 3, 2, 1. One frame gives period 0, raised to 1, so frame 0.
    case 3: {
        int32_t period = 2 * frames - 2;
        if (period < 1) period = 1;
        const int32_t m = t % period;
        return m < frames ? m : 2 * frames - m - 2;
    }
    case 4: return RandomInt() % frames;
    case 5:
        // The random frame is picked once per trail, since StartObjectTrail sets fixedFrame to -1.
        // The modulo keeps it valid if the set has fewer frames later.
        if (trail->fixedFrame < 0) trail->fixedFrame = RandomInt() % frames;
        return trail->fixedFrame % frames;
    default: return t % frames;
    }
}

uint32_t Colour(const uint8_t* rgb, uint8_t alpha)
{
    // Red goes in the low byte and alpha in the top byte. Example: {200, 100, 50} with alpha 255
    // gives 0xFF3264C8.
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16 | static_cast<uint32_t>(alpha) << 24;
}

// The cross-section of a segment into n vertices.
void FillCrossSection(const RibbonTrail* trail, const TrailSegment* s, DisplayVertex* out, int32_t n, bool textured,
                      float uScale, float vScale)
{
    const uint8_t* d = trail->definition;
    const float segmentLife = RecordF32(d, SW_SEGMENT_LIFE);
    const float fade = RecordF32(d, SW_FADE);
    // c follows a cosine ease of the segment's remaining life: full life gives 1 and zero life
    // gives 0. While the trail itself fades (life <= fade), c is also multiplied by the same curve
    // of trail life. t = 1 - c therefore runs from 0 for a fresh segment to 1 for an expired one.
    // Example: half life gives t = 0.5. A zero segment life gives t = 1.
    float c = segmentLife != 0.0f ? 0.5f - 0.5f * std::cos(MATH_PI * s->life / segmentLife) : 0.0f;
    if (trail->life <= fade) c *= fade != 0.0f ? 0.5f - 0.5f * std::cos(MATH_PI * trail->life / fade) : 0.0f;
    const float t = 1.0f - c;
    // Scale bytes are multiplied by 3.125; a byte of 32 gives 100.
    const float scaleA = d[SW_SCALE_A] * 3.125f;
    const float scaleB = d[SW_SCALE_B] * 3.125f;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* v = d + SWOOSH_HEADER_BYTES + SWOOSH_VERTEX_BYTES * i;
        const TrailShapePoint& pa = ShapePoint(trail->shapeA, ReadU16(v + 8));
        const TrailShapePoint& pb = ShapePoint(trail->shapeB, ReadU16(v + 10));
        const float a[3] = {pa.x * scaleA, pa.y * scaleA, pa.z * scaleA};
        const float b[3] = {pb.x * scaleB, pb.y * scaleB, pb.z * scaleB};
        DisplayVertex& o = out[i];
        o = DisplayVertex{};
        // Each vertex blends from its shape A point toward its shape B point by t, so a segment
        // reshapes as it ages.
        o.x = ToShort(a[0] + t * (b[0] - a[0]));
        o.y = ToShort(a[1] + t * (b[1] - a[1]));
        o.z = ToShort(a[2] + t * (b[2] - a[2]));
        uint8_t colour[4];
        // Each channel blends from start byte k to end byte 4 + k by t, then is clamped to 0..255.
        for (int32_t k = 0; k < 4; ++k) colour[k] = ToByte(v[k] + t * (static_cast<float>(v[4 + k]) - v[k]));
        o.r = colour[0];
        o.g = colour[1];
        o.b = colour[2];
        o.a = colour[3];
        if (textured) {
            // u runs from 0 at the first cross-section vertex to uScale at the last. v is the
            // segment's v times vScale.
            o.s = ToShort(static_cast<float>(i) / static_cast<float>(n - 1) * uScale);
            o.t = ToShort(s->v * vScale);
        }
    }
}

// Draws the pairs of a trail from the newest backwards.
void DrawTrailPairs(RenderEffects* effects, RibbonTrail* trail, bool textured, float uScale, float vScale)
{
    const int32_t cur = g_FrameParity & 1;
    const int32_t n = trail->definition[SW_COUNT];
    const bool cap = trail->definition[SW_END_CAP] != 0;
    for (TrailSegment* newer = reinterpret_cast<TrailSegment*>(trail->segments.last);
         newer != nullptr && PrevSegment(newer) != nullptr; newer = PrevSegment(newer)) {
        TrailSegment* older = PrevSegment(newer);
        // Stops the whole trail at the first pair containing a dead segment, so segments older
        // than that are not drawn.
        if (newer->life <= 0.0f || older->life <= 0.0f) return;
        if (effects->vertexBudget < 2 * n) return;
        // The reserved room matches what one pair emits: 2 commands for each of the two
        // cross-sections, n - 1 quad commands and an optional cap.
        if (!DisplayListRoomFor(4 + (n - 1) + (cap ? 1 : 0))) return;
        TrailSegment* pair[2] = {newer, older};
        for (int32_t k = 0; k < 2; ++k) {
            // Vertices go into this frame's buffer. Each pair writes its own copy of both
            // cross-sections, so a middle segment is filled twice: once as newer, once as older.
            DisplayVertex* vertices = effects->nextVertex;
            FillCrossSection(trail, pair[k], vertices, n, textured, uScale, vScale);
            effects->nextVertex += n;
            effects->vertexBudget -= n;
            DlEmit(0x00400201, Addr32(pair[k]->matrix[cur]));
            // The packed start, k * n, puts the newer cross-section's vertices at indices 0..n-1
            // and the older's at n..2n-1. The index words below rely on that layout.
            const uint32_t v0 = static_cast<uint32_t>(k * n);
            DlEmit(0x04u | v0 << 8 | static_cast<uint32_t>(n) << 16, Addr32(vertices));
        }
        for (int32_t i = 0; i + 1 < n; ++i) {
            const uint32_t a = static_cast<uint32_t>(i), b = a + 1, c = static_cast<uint32_t>(n + i + 1),
                           d = static_cast<uint32_t>(n + i);
            // Example: n = 3 and i = 0 give a = 0, b = 1, c = 4, d = 3, joining vertices 0 and 1
            // of the newer cross-section to 4 and 3 of the older.
            DlEmit(0xB1u | a << 8 | b << 16 | c << 24, a << 8 | c << 16 | d << 24);
        }
        if (cap) {
            const uint32_t last = static_cast<uint32_t>(n - 1);
            // Joins the last vertex back to vertex 0 and vertex n. Example: n = 3 gives 2, 0, 3.
            DlEmit(0xBF, last << 8 | 0u << 16 | static_cast<uint32_t>(n) << 24);
        }
    }
}

void DrawOneTrail(RenderEffects* effects, RibbonTrail* trail, bool textured)
{
    if (!textured) {
        DrawTrailPairs(effects, trail, false, 0.0f, 0.0f);
        return;
    }
    // If the texture header is not available this frame, nothing is drawn. Once obtained, the
    // header is released below on every path.
    CacheBlock* header = RequestTextureHeader(&trail->texture);
    if (header == nullptr) return;
    TextureSetInfo info{};
    GetTextureSetInfo(header, &info, &trail->texture);
    if (info.images > 0 && info.firstImage != nullptr && DisplayListRoomFor(6)) {
        const uint8_t* d = trail->definition;
        // V mode 2 renormalises v at each draw. Mode 0 renormalises at each append, and other
        // modes accumulate v in TrailAppendSegment.
        if (d[SW_V_MODE] == 2) NormaliseV(trail);
        const int32_t frame = TrailFrame(trail, info.images);
        SetRenderMode(13);
        // When the first image's leading byte is 3, the record's ENV and PRIM colours are loaded
        // and mode word 41 is used; otherwise 40.
        if (info.firstImage[0] == 3) {
            DlEmit(0xFB, Colour(d + SW_ENV, 255));
            DlEmit(0xFA, Colour(d + SW_PRIM, 255));
            SetModeWord(41);
        } else {
            SetModeWord(40);
        }
        EmitTextureSelect(&trail->texture, header, frame, 0, 0, 0, 0, 0, 0);
        // Texture coordinates below are in 1/32 texel at scale 1: the whole image is 32 x its
        // size, 2^(5 + log2 size).
        DlEmit(0x010000BB, 0xFFFFFFFF);
        // Example: an image byte of 0 gives exponent 6. With 2 repeats, uScale = 2048 * 2 - 32 =
        // 4064 and vScale = 2048. uScale is capped at 32767.
        const int32_t sExp = static_cast<int8_t>(info.firstImage[2]) + 6;
        const int32_t tExp = static_cast<int8_t>(info.firstImage[3]) + 6;
        float uScale = std::ldexp(1.0f, 5 + sExp) * d[SW_REPEATS] - 32.0f;
        if (uScale > 32767.0f) uScale = 32767.0f;
        const float vScale = std::ldexp(1.0f, 5 + tExp);
        DrawTrailPairs(effects, trail, true, uScale, vScale);
    }
    // Also reached when the image or room check failed, so the header is never left held.
    CacheRelease(header);
}

// ---- Decals -----------------------------------------------------------------------------------
DisplayVertex s_DecalQuad[4];
// A fixed list that DrawDecals runs with DL_CALL. It holds s_DecalQuad's address, so both must
// stay in static storage.
DisplayListCommand s_DecalList[DECAL_SETUP_COMMANDS];

void BuildDecalStatics()
{
    // A unit quad with corners at ±1 in x and z and y = 0. Texture coordinates are 0 or
    // DL_BUILTIN_TEXTURE_CORNER, and every vertex is opaque white.
    static const int16_t corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    static const int16_t coords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t i = 0; i < 4; ++i) {
        DisplayVertex& v = s_DecalQuad[i];
        v = DisplayVertex{};
        v.x = corners[i][0];
        v.z = corners[i][1];
        v.s = static_cast<int16_t>(coords[i][0] * DL_BUILTIN_TEXTURE_CORNER);
        v.t = static_cast<int16_t>(coords[i][1] * DL_BUILTIN_TEXTURE_CORNER);
        v.r = v.g = v.b = v.a = 255;
    }
    const DisplayListCommand list[DECAL_SETUP_COMMANDS] = {
        {0x020E00BA, 0},          {0x010000BB, 0x80008000}, {0xB6, 0x62000},   {0xB7, 0x10204},
        {0xAF, 0x22},             {0x1D0300B9, 0xC8104B50}, {0x040004BC, 1},   {0x04000CBC, 1},
        {0x040014BC, 0xFFFF},     {0x04001CBC, 0xFFFF},     {0x00040004, Addr32(s_DecalQuad)}, {0xB8, 0},
    };
    // Copied into static storage because the list includes the quad's address, which is taken at
    // run time.
    std::memcpy(s_DecalList, list, sizeof list);
}

DecalRecord* DecalHead(const ListHeader* list) { return static_cast<DecalRecord*>(list->head); }

// ---- Tint scripts -----------------------------------------------------------------------------
float Lerp(float from, float to, float f) { return from + f * (to - from); }

// Runs commands until one stops; at most TINT_SCRIPT_STEP_LIMIT in one step.
void RunTintCommands(TintState* s)
{
    // The state is set idle first. If a jump or set command keeps the loop running until the
    // limit, the state stays idle and the next step resumes. Op 0 and unknown ops leave the cursor
    // in place, so every later step stops there at once. The limit stops scripts made only of set
    // and jump ops, such as "3 a, 8", from looping forever.
    s->command = TINT_IDLE;
    for (int32_t done = 0; done < TINT_SCRIPT_STEP_LIMIT; ++done) {
        const float* c = s->cursor;
        const float code = c[0];
        // The code is converted only when finite and within ±1e9; otherwise it reads as -1, an
        // unknown op.
        const int32_t op = std::isfinite(code) && code > -1e9f && code < 1e9f ? static_cast<int32_t>(code) : -1;
        switch (op) {
        case 0:
            return;
        case 1:
            s->timer = c[1];
            s->command = TINT_WAITING;
            s->cursor = c + 2;
            return;
        case 2:
            s->timer = RandomFloatRange(c[1], c[2]);
            s->command = TINT_WAITING;
            s->cursor = c + 3;
            return;
        case 3:
            s->alpha = c[1];
            s->cursor = c + 2;
            break;
        case 4:
            s->alphaFrom = s->alpha;
            s->alphaTo = c[1];
            s->alphaTime = c[2];
            s->timer = 0.0f;
            s->command = TINT_FADING_ALPHA;
            s->cursor = c + 3;
            return;
        case 5:
            for (int32_t k = 0; k < 3; ++k) s->colour[k] = c[1 + k];
            s->intensity = c[4];
            s->cursor = c + 5;
            break;
        case 6:
            for (int32_t k = 0; k < 3; ++k) {
                s->colourFrom[k] = s->colour[k];
                s->colourTo[k] = c[1 + k];
            }
            s->intensityFrom = s->intensity;
            s->intensityTo = c[4];
            s->colourTime = c[5];
            s->timer = 0.0f;
            s->command = TINT_FADING_COLOUR;
            s->cursor = c + 6;
            return;
        case 7:
            s->cursor = c + 2;
            break;
        case 8:
            s->cursor = s->scriptStart;
            break;
        default:
            return;
        }
    }
}

} // namespace

// Index 0 is the two-point blade, 1 has no points and count -1, 2 is the pentagon and 3 the point.
// The shape bytes in swoosh records index this table.
const TrailShape g_TrailShapes[TRAIL_SHAPES] = {{BLADE, 2}, {nullptr, -1}, {PENTAGON, 6}, {POINT, 6}};

void ParticleCheckBloodColor(int32_t bloodMark, const TextureRef* ref)
{
    // Passes the texture id and blood mark on only when both a reference and the hook are present.
    if (ref != nullptr && g_GfxDll.CheckBloodColor != nullptr) g_GfxDll.CheckBloodColor(ref->id, bloodMark);
}

// ---- Frame ----------------------------------------------------------------------------------
void InitRenderEffects(RenderEffects* effects)
{
    // Zeroes the whole store, then builds the pools and lists: every segment and decal record
    // free, every bucket empty. A budget of 0 means no trail vertices until BeginEffectsFrame.
    std::memset(static_cast<void*>(effects), 0, sizeof *effects);
    NodePoolInit(&effects->trails, effects->trailRecords, sizeof(RibbonTrail), TRAIL_COUNT);
    NodePoolInit(&effects->timers, effects->timerRecords, sizeof(EffectTimer), EFFECT_TIMER_COUNT);
    NodeListClear(&effects->freeSegments);
    for (TrailSegment& s : effects->segments) NodeListAppend(&effects->freeSegments, &s);
    for (ListHeader& b : effects->decalBuckets)
        ListInit(&b, offsetof(DecalRecord, links.prev), offsetof(DecalRecord, links.next));
    ListInit(&effects->freeDecals, offsetof(DecalRecord, links.prev), offsetof(DecalRecord, links.next));
    for (DecalRecord& d : effects->decalRecords) ListPushTail(&effects->freeDecals, &d);
    effects->vertexBudget = 0;
    effects->nextVertex = effects->trailVertices[g_FrameParity & 1];
    BuildDecalStatics();
}

void BeginEffectsFrame(RenderEffects* effects)
{
    // Restores the full vertex budget and points at this parity's buffer; the buffer filled in the
    // other parity's frame is left untouched.
    effects->vertexBudget = TRAIL_VERTEX_BUDGET;
    effects->nextVertex = effects->trailVertices[g_FrameParity & 1];
}

// ---- Trails ---------------------------------------------------------------------------------
void StartObjectTrail(RenderEffects* effects, ParticleTrailState* particle, void* owner, int32_t type,
                      uint32_t effectFlags, int32_t bloodMark, int32_t trailType)
{
    // A keyed start reuses an active owner-keyed trail with the same owner and type key. Otherwise
    // it starts a new trail.
    const bool keyed = (effectFlags & EFFECT_TRAIL_ON_OWNER) != 0;
    RibbonTrail* trail = nullptr;
    if (keyed) {
        for (RibbonTrail* t = FirstTrail(effects); t != nullptr; t = NextTrail(t))
            if (t->owner == owner && t->key == type && (t->flags & TRAIL_OWNER_KEYED)) {
                trail = t;
                break;
            }
    }
    if (trail == nullptr) {
        const ByteView record = g_RenderHooks.particleSwooshRecord(trailType);
        // A bad record is reported and nothing starts; the particle's count is not raised.
        if (const char* why = CheckSwoosh(record)) {
            ReportBadSwoosh(trailType, why);
            return;
        }
        trail = static_cast<RibbonTrail*>(NodePoolTake(&effects->trails));
        if (trail == nullptr) return;
        // The pool links are kept, because resetting them would cut the trail out of the pool's
        // active list.
        const ListNode links = trail->links;
        *trail = RibbonTrail{};
        trail->links = links;
        const uint8_t* d = record.data;
        trail->definition = d;
        // The shape bytes were already checked by CheckSwoosh.
        trail->shapeA = &g_TrailShapes[d[SW_SHAPE_A]];
        trail->shapeB = &g_TrailShapes[d[SW_SHAPE_B]];
        NodeListClear(&trail->segments);
        trail->flags = TRAIL_FROM_PARTICLE | ((effectFlags & EFFECT_TRAIL_CAMERA_FACING) ? TRAIL_CAMERA_FACING : 0);
        if (keyed) {
            trail->flags |= TRAIL_OWNER_KEYED;
            trail->owner = owner;
            trail->key = type;
        } else {
            // An unkeyed trail is owned by the particle itself, so the per-particle append and
            // update routines find it.
            trail->owner = particle;
            trail->key = -1;
        }
        trail->life = RecordF32(d, SW_LIFE);
        trail->textureId = ReadI16(d + SW_TEXTURE);
        trail->fixedFrame = -1;
        trail->texture = EmptyTextureRef();
        // A negative id means an untextured trail. DrawTrails also requires a resolved address
        // before it draws the trail textured.
        if (trail->textureId >= 0) {
            ResolveTextureSetRef(&trail->texture, trail->textureId);
            ParticleCheckBloodColor(bloodMark, &trail->texture);
        }
    }
    // Every successful start counts the particle, including reuse of a keyed trail. countedOn
    // records only the latest starter.
    particle->trailCount += 1;
    trail->countedOn = particle;
    if (keyed) {
        float identity[16];
        MatIdentity(identity);
        TrailSegment* before = reinterpret_cast<TrailSegment*>(trail->segments.last);
        // The identity matrix is a placeholder that RefreshOwnerKeyed replaces at the next draw.
        // Comparing the last segment before and after catches the case where no free segment was
        // available.
        TrailAppendSegment(effects, trail, identity);
        TrailSegment* added = reinterpret_cast<TrailSegment*>(trail->segments.last);
        if (added != nullptr && added != before) added->ownerParticle = particle;
    }
}

void TrailAppendSegment(RenderEffects* effects, RibbonTrail* trail, const float matrix[16])
{
    // With no free segment, nothing is appended.
    TrailSegment* s = reinterpret_cast<TrailSegment*>(effects->freeSegments.first);
    if (s == nullptr) return;
    TrailSegment* previous = reinterpret_cast<TrailSegment*>(trail->segments.last);
    NodeListRemove(&effects->freeSegments, s);
    NodeListAppend(&trail->segments, s);
    // Resetting this keeps an owner-keyed trail's owner in TrailAge.
    trail->framesSinceAppend = 0;
    s->life = RecordF32(trail->definition, SW_SEGMENT_LIFE);
    s->ownerParticle = nullptr;
    s->detached = 0;
    MatGetTranslation(matrix, s->position);
    // Camera-facing trails keep only the translation and row scales. Other trails store the matrix
    // in both parity slots, so the first draw finds it whatever the parity.
    if (trail->flags & TRAIL_CAMERA_FACING) {
        MatGetScale(matrix, s->rowScale);
    } else {
        MatCopy(s->matrix[0], matrix);
        MatCopy(s->matrix[1], matrix);
    }
    s->lengthToNext = 0.0f;
    // Only the link from the previous segment changes, so the total is updated by that one length.
    if (previous != nullptr) {
        previous->lengthToNext = VecDistance(previous->position, s->position);
        trail->totalLength += previous->lengthToNext;
    }
    // V mode 0 renormalises the whole trail. Otherwise v grows by 0.005 per unit of length;
    // example: a 40-unit link adds 0.2.
    if (trail->definition[SW_V_MODE] == 0) {
        NormaliseV(trail);
    } else {
        trail->v += (previous ? previous->lengthToNext : 0.0f) * 0.005f;
        s->v = trail->v;
    }
}

void AppendTrailsFromBones(RenderEffects* effects, void* object, const float* bones, int32_t boneCount)
{
    for (RibbonTrail* t = FirstTrail(effects); t != nullptr; t = NextTrail(t)) {
        // A trail whose life has reached 0 stops growing.
        if (t->owner != object || !(t->life > 0.0f)) continue;
        const int32_t bone = ReadI32(t->definition + SW_BONE);
        // The bone index comes from the record; an index outside the supplied bones is skipped.
        if (bone < 0 || bone >= boneCount) continue;
        float m[16];
        SegmentMatrix(bones + 16 * bone, 0.01f, m);
        TrailAppendSegment(effects, t, m);
    }
}

void AppendTrailsFromMatrix(RenderEffects* effects, ParticleTrailState* particle, const float matrix[16])
{
    for (RibbonTrail* t = FirstTrail(effects); t != nullptr; t = NextTrail(t)) {
        if (t->owner != particle || !(t->life > 0.0f)) continue;
        float m[16];
        SegmentMatrix(matrix, ParticleScale(particle), m);
        TrailAppendSegment(effects, t, m);
    }
}

// Releases a particle from every trail. Keyed segments bound to it are detached, its count is
// lowered once per trail, and trails it owns get a last segment, lose their owner and keep a fade
// window.
void UpdateObjectTrails(RenderEffects* effects, ParticleTrailState* particle)
{
    for (RibbonTrail* t = FirstTrail(effects); t != nullptr; t = NextTrail(t)) {
        if (t->flags & TRAIL_OWNER_KEYED) {
            bool bound = false;
            for (TrailSegment* s = FirstSegment(t); s != nullptr; s = NextSegment(s))
                if (s->ownerParticle == particle && !s->detached) {
                    DetachSegment(t, s);
                    bound = true;
                }
            // Once per trail that counted the particle (a reused trail counts each starter).
            if (t->countedOn == particle) {
                LowerCount(t);
            } else if (bound && particle->trailCount > 0) {
                particle->trailCount -= 1;
            }
        }
        if (t->owner == particle) {
            if (t->life > 0.0f) {
                float m[16];
                SegmentMatrix(particle->matrix[g_FrameParity & 1], ParticleScale(particle), m);
                TrailAppendSegment(effects, t, m);
            }
            if (t->countedOn == particle) LowerCount(t);
            t->owner = nullptr;
            KeepForFadeOut(t);
        }
    }
}

int32_t TrailAge(RenderEffects* effects, RibbonTrail* trail)
{
    // Nonzero while the trail still has segments, or while it has both life and an owner.
    const float ticks = g_FrameTicks * g_ParticleTimeScale;
    if (trail->flags & TRAIL_OWNER_KEYED) {
        trail->framesSinceAppend += 1;
        // A keyed trail with no append for more than two ages loses its owner. A later start then
        // cannot find it, and a new trail is made.
        if (trail->framesSinceAppend > 2) trail->owner = nullptr;
    }
    // A negative clockEnable freezes the texture frame clock.
    if (trail->clockEnable >= 0.0f) trail->frameClock += ticks;
    trail->life -= ticks;
    if (trail->life < 0.0f) trail->life = 0.0f;
    for (TrailSegment* s = FirstSegment(trail); s != nullptr;) {
        TrailSegment* next = NextSegment(s);
        if (s->life > 0.0f) {
            // Once the trail's life reaches 0, every live segment dies at once.
            if (trail->life == 0.0f) {
                s->life = 0.0f;
            } else {
                s->life -= ticks;
                if (s->life < 0.0f) s->life = 0.0f;
            }
        } else {
            // A dead segment stays in the list while its life counts down by 1 per call. It is
            // removed when its life falls below -3, that is, on the fourth call after reaching 0.
            s->life -= 1.0f;
            if (s->life < -3.0f) {
                // Its own length leaves the total. If it was the last segment, the previous
                // segment's link to it is dropped as well.
                trail->totalLength -= s->lengthToNext;
                TrailSegment* previous = PrevSegment(s);
                NodeListRemove(&trail->segments, s);
                if (previous != nullptr && next == nullptr) {
                    trail->totalLength -= previous->lengthToNext;
                    previous->lengthToNext = 0.0f;
                }
                s->ownerParticle = nullptr;
                s->detached = 0;
                NodeListAppend(&effects->freeSegments, s);
            }
        }
        s = next;
    }
    return trail->segments.count > 0 || (trail->life != 0.0f && trail->owner != nullptr);
}

void UpdateTrails(RenderEffects* effects)
{
    // Cleared even while paused, so one decal per frame can still be added.
    effects->decalThisFrame = 0;
    // While paused, trails do not age and timers do not run.
    if (*g_RenderHooks.paused) return;
    for (RibbonTrail* t = FirstTrail(effects); t != nullptr;) {
        RibbonTrail* next = NextTrail(t);
        // A dead trail drops its particle count and returns to the pool. next was taken first
        // because giving the trail back unlinks it.
        if (!TrailAge(effects, t)) {
            LowerCount(t);
            t->owner = nullptr;
            KeepForFadeOut(t);
            NodePoolGive(&effects->trails, t);
        }
        t = next;
    }
    const float ticks = g_FrameTicks;
    for (EffectTimer* timer = reinterpret_cast<EffectTimer*>(effects->timers.activeList.first); timer != nullptr;) {
        EffectTimer* next = reinterpret_cast<EffectTimer*>(timer->links.next);
        timer->time -= ticks;
        // A timer fires at most once per update. Example: time 1, period 5 and 3 ticks give -2,
        // reloaded to 3, then one call. It is freed when its count reaches 0.
        if (timer->time <= 0.0f) {
            timer->time += timer->period;
            if (timer->time < 0.0f) timer->time = 0.0f;
            if (timer->routine != nullptr) timer->routine(timer);
            timer->count -= 1;
            if (timer->count <= 0) NodePoolGive(&effects->timers, timer);
        }
        timer = next;
    }
}

void DrawTrails(RenderEffects* effects, const float cameraMatrix[16])
{
    // Nothing is drawn unless the shared setup fits in the display list.
    if (!DisplayListRoomFor(10)) return;
    DlEmit(DL_PIPE_SYNC, 0);
    ForgetRenderState();
    SetRenderMode(14);
    SetModeWord(28);
    DlEmit(0xB6, 0x76000);
    DlEmit(0xB7, 0x204);
    DlEmit(0x021400BA, 0);
    DlEmit(0x011300BA, 0x80000);
    DlEmit(0xBB, 0);
    // Untextured trails are drawn in the first pass and textured ones in the second.
    for (int32_t pass = 0; pass < 2; ++pass) {
        const bool textured = pass == 1;
        for (RibbonTrail* t = FirstTrail(effects); t != nullptr; t = NextTrail(t)) {
            // A trail is treated as textured only with an id and a resolved address; the others
            // are drawn in the untextured pass.
            const bool hasTexture = t->textureId >= 0 && t->texture.address != 0;
            if (hasTexture != textured) continue;
            if (t->flags & TRAIL_OWNER_KEYED) RefreshOwnerKeyed(t);
            if ((t->flags & TRAIL_CAMERA_FACING) && !BuildFacingMatrices(t, cameraMatrix)) continue;
            // A pair needs at least two segments.
            if (t->segments.count >= 2) DrawOneTrail(effects, t, textured);
        }
    }
    ForgetRenderState();
}

int32_t TrailReportCount() { return s_ReportCount; }

// ---- Tints ------------------------------------------------------------------------------------
void InitTintState(TintState* state, void* owner)
{
    *state = TintState{};
    // Starts at full alpha with zero intensity and no script, so StepTintScript does nothing until
    // StartTintScript.
    state->owner = owner;
    state->command = TINT_IDLE;
    state->alpha = 255.0f;
}

// The current colour and alpha are kept; the next step runs commands from the script start.
void StartTintScript(TintState* state, const float* script)
{
    state->command = TINT_IDLE;
    state->scriptStart = script;
    state->cursor = script;
}

void StepTintScript(TintState* state)
{
    if (state->cursor == nullptr) return;
    const float ticks = g_FrameTicks;
    switch (state->command) {
    case TINT_IDLE:
        break;
    case TINT_WAITING:
        state->timer -= ticks;
        // The wait ends once the timer drops below 0, and the following commands then run in the
        // same step.
        if (!(state->timer < 0.0f)) return;
        break;
    case TINT_FADING_ALPHA: {
        state->timer += ticks;
        if (state->timer > state->alphaTime) state->timer = state->alphaTime;
        // A zero or negative duration completes at once, with f = 1.
        const float f = state->alphaTime > 0.0f ? state->timer / state->alphaTime : 1.0f;
        state->alpha = Lerp(state->alphaFrom, state->alphaTo, f);
        if (f < 1.0f) return;
        break;
    }
    case TINT_FADING_COLOUR: {
        state->timer += ticks;
        if (state->timer > state->colourTime) state->timer = state->colourTime;
        const float f = state->colourTime > 0.0f ? state->timer / state->colourTime : 1.0f;
        for (int32_t k = 0; k < 3; ++k) state->colour[k] = Lerp(state->colourFrom[k], state->colourTo[k], f);
        state->intensity = Lerp(state->intensityFrom, state->intensityTo, f);
        if (f < 1.0f) return;
        break;
    }
    default:
        return;
    }
    // Reached when the current command has finished, so the next commands run in the same step.
    RunTintCommands(state);
}

void SelectTint(const TintState* state)
{
    // Zero intensity gives a black tint colour.
    for (int32_t k = 0; k < 3; ++k) g_TintColour[k] = state->intensity != 0.0f ? state->colour[k] : 0.0f;
    g_TintIntensity = state->intensity;
    g_TintAlpha = state->alpha;
}

// Clamps the global tint to 0..255 and picks the mode. Full alpha gives 0 without intensity and 3
// with it. Partial alpha without intensity gives 1 and copies the alpha into the intensity;
// otherwise 6. Example: alpha 128 and intensity 0 give mode 1 with intensity 128.
void ClampTint()
{
    for (float& c : g_TintColour) c = Clamp255(c);
    g_TintIntensity = Clamp255(g_TintIntensity);
    g_TintAlpha = Clamp255(g_TintAlpha);
    if (g_TintAlpha == 255.0f) {
        g_TintMode = g_TintIntensity == 0.0f ? 0 : 3;
    } else if (g_TintIntensity == 0.0f) {
        g_TintMode = 1;
        g_TintIntensity = g_TintAlpha;
    } else {
        g_TintMode = 6;
    }
}

// ---- Decals -----------------------------------------------------------------------------------
DecalRecord* AddDecal(RenderEffects* effects, float x, float y, float z, float nx, float ny, float nz,
                      int32_t material, void* owner)
{
    // One decal per frame. The flag is set before the other checks, so a rejected call also uses
    // the frame's turn; UpdateTrails clears it.
    if (effects->decalThisFrame) return nullptr;
    effects->decalThisFrame = 1;
    if (material < 0 || material >= DECAL_BUCKETS) return nullptr;
    ListHeader* bucket = &effects->decalBuckets[material];
    DecalRecord* d = DecalHead(&effects->freeDecals);
    if (d != nullptr) {
        ListRemove(&effects->freeDecals, d);
    } else {
        // With no free record, the oldest decal of the same bucket is recycled, since records are
        // added at the tail. An empty bucket gives null.
        d = DecalHead(bucket);
        if (d == nullptr) return nullptr;
        ListRemove(bucket, d);
    }
    ListPushTail(bucket, d);
    d->owner = owner;

    float normal[3] = {nx, ny, nz};
    // A zero or invalid normal falls back to +Y.
    if (!NormaliseVec(normal)) {
        normal[0] = normal[2] = 0.0f;
        normal[1] = 1.0f;
    }
    float q[4];
    // Builds the orientation from the normal, pre-rotates it 90 degrees about X and scales the
    // first and third rows by 6.144. With the ±1 quad corners, that gives a 12.288-unit square.
    QuatFromDirection(q, normal);
    QuatToMatrix(q, d->matrix);
    MatPreRotateX(d->matrix, MATH_HALF_PI);
    MatScaleRows(d->matrix, 6.144f, 1.0f, 6.144f);
    // Lifted 2.048 units along the normal, off the surface.
    d->matrix[12] = x + normal[0] * 2.048f;
    d->matrix[13] = y + normal[1] * 2.048f;
    d->matrix[14] = z + normal[2] * 2.048f;
    return d;
}

void RemoveDecalsOfOwner(RenderEffects* effects, void* owner)
{
    // When every record is free, no bucket holds a decal.
    if (effects->freeDecals.count == DECAL_COUNT) return;
    for (ListHeader& bucket : effects->decalBuckets) {
        for (DecalRecord* d = DecalHead(&bucket); d != nullptr;) {
            DecalRecord* next = static_cast<DecalRecord*>(d->links.next);
            if (d->owner == owner) {
                ListRemove(&bucket, d);
                d->owner = nullptr;
                ListPushTail(&effects->freeDecals, d);
            }
            d = next;
        }
    }
}

void DrawDecals(RenderEffects* effects)
{
    if (effects->freeDecals.count == DECAL_COUNT) return;
    if (!DisplayListRoomFor(5)) return;
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0x100000);
    DlEmit(0xC00000A9u | (static_cast<uint32_t>(g_BuiltinTexture) & 0xFFFF) << 8, 0);
    DlEmit(0xFA, 0xC8FFFFFF);
    DlEmit(DL_CALL, Addr32(s_DecalList));
    const float* box = g_LevelBoundingBox;
    for (ListHeader& bucket : effects->decalBuckets) {
        for (DecalRecord* d = DecalHead(&bucket); d != nullptr;) {
            DecalRecord* next = static_cast<DecalRecord*>(d->links.next);
            const float* p = d->matrix + 12;
            // Minimum bounds are inclusive and maximum bounds exclusive. A decal outside the box
            // is freed while drawing.
            const bool inside = p[0] >= box[0] && p[0] < box[3] && p[1] >= box[1] && p[1] < box[4] &&
                                p[2] >= box[2] && p[2] < box[5];
            if (!inside) {
                ListRemove(&bucket, d);
                d->owner = nullptr;
                ListPushTail(&effects->freeDecals, d);
            } else if (DisplayListRoomFor(3)) {
                DlEmit(0x00400201, Addr32(d->matrix));
                DlEmit(0x00040004, Addr32(s_DecalQuad));
                DlEmit(0x020100B1, 0x30200);
            }
            d = next;
        }
    }
    ForgetRenderState();
}

// Read-only access to the static list and quad that BuildDecalStatics filled.
const DisplayListCommand* DecalSetupList() { return s_DecalList; }
const DisplayVertex* DecalQuad() { return s_DecalQuad; }
