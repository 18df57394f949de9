// particle_draw.cpp -- drawing the particles seen by a view: camera- or surface-oriented sprite
// quads with their frames, colours and fades, small models, ground shadows, the trail segments
// of particles on and off screen, and the model matrix each particle builds once a frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/addr32.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "render/displaylist.h"
#include "render/effects.h"
#include "render/geometry.h"
#include "render/simplebatch.h"
#include "render/texref.h"
#include "render/viewvolume.h"
#include "world/collision.h"
#include "world/movement.h"
#include "world/world.h"
#include "world/worldstate.h"

namespace {

constexpr uint32_t LOAD_MATRIX = 0x00400201;
constexpr uint32_t TEXTURE_SCALE = 0x0100FFBB;
constexpr uint32_t PRIMITIVE_COLOUR = 0xFA;
constexpr uint32_t ENVIRONMENT_COLOUR = 0xFB;
constexpr uint32_t CHEAT_RENDER_ALT = 0x200;
constexpr int32_t SIGHT_ROW = 26;
constexpr float PI = 3.14159265f;
constexpr float HALF_PI = 1.5707964f;
constexpr float DEG = 0.017453292f;
constexpr float LIMIT = 20000.0f;
constexpr float QUIVER_TIP = 66.56f;

bool IsFlare(const ParticleSlot* p)
{
    return (p->effect.flags & EFFECT_FLARE) && p->effect.frameMode == 1;
}

float SizeFloat(const ParticleSlot* p, int32_t at)
{
    return p->effect.size ? ReadF32(p->effect.size + at) : 0.0f;
}

// a = a x b (b applies after a).
void Then(float a[16], const float b[16])
{
    float out[16];
    MatMultiply(out, a, b);
    MatCopy(a, out);
}

// a = b x a (b applies first, in a's own frame).
void First(float a[16], const float b[16])
{
    float out[16];
    MatMultiply(out, b, a);
    MatCopy(a, out);
}

// The rotation whose forward axis is d and whose up axis is as near y as it can be; false when d
// is zero.
bool FrameFromTravel(float m[16], const float d[3])
{
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(l > 0.0f)) return false;
    const float z[3] = {d[0] / l, d[1] / l, d[2] / l};
    float x[3] = {z[2], 0.0f, -z[0]};   // up x forward
    const float xl = std::sqrt(x[0] * x[0] + x[2] * x[2]);
    if (!(xl > 1e-6f)) {
        MatBasisFromDirection(m, z);
        return true;
    }
    x[0] /= xl;
    x[2] /= xl;
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    MatIdentity(m);
    for (int32_t i = 0; i < 3; ++i) {
        m[i] = x[i];
        m[4 + i] = y[i];
        m[8 + i] = z[i];
    }
    return true;
}

void QuatRotation(float m[16], const float q[4])
{
    QuatToMatrix(q, m);
    m[12] = m[13] = m[14] = 0.0f;
}

// The view's frustum planes by lane (planes 0..5 in two groups of four, the spare lanes always
// passed), so that a particle's cube meets them four at a time: per lane the same products,
// minima and sums, in the same order, as BoxInsidePlanes makes for the box (q - h, q + h).
constexpr int32_t PLANE_GROUPS = 2;
static_assert(VIEW_VOLUME_PLANES <= 4 * PLANE_GROUPS);

struct ViewCube {
    float box[6];
    __m128 normal[PLANE_GROUPS][3];
    __m128 distance[PLANE_GROUPS];

    explicit ViewCube(const ViewRecord* view)
    {
        std::memcpy(box, view->box, sizeof box);
        alignas(16) float lanes[4][4];
        for (int32_t g = 0; g < PLANE_GROUPS; ++g) {
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t n = 4 * g + i;
                const bool plane = n < VIEW_VOLUME_PLANES;
                for (int32_t k = 0; k < 3; ++k) lanes[k][i] = plane ? view->planes[n].normal[k] : 0.0f;
                lanes[3][i] = plane ? view->planes[n].distance : std::numeric_limits<float>::max();
            }
            for (int32_t k = 0; k < 3; ++k) normal[g][k] = _mm_load_ps(lanes[k]);
            distance[g] = _mm_load_ps(lanes[3]);
        }
    }

    // Whether the cube of half size h about q overlaps the view box (strictly) and lies on the
    // inner side of every plane.
    bool Sees(const float q[3], float h) const
    {
        const float lo[3] = {q[0] - h, q[1] - h, q[2] - h};
        const float hi[3] = {q[0] + h, q[1] + h, q[2] + h};
        if (!(hi[0] > box[0] && hi[1] > box[1] && hi[2] > box[2] && box[3] > lo[0] && box[4] > lo[1] &&
              box[5] > lo[2]))
            return false;
        int32_t out = 0;
        for (int32_t g = 0; g < PLANE_GROUPS; ++g) {
            __m128 nearest = _mm_setzero_ps();
            for (int32_t k = 0; k < 3; ++k) {
                const __m128 a = _mm_mul_ps(normal[g][k], _mm_set1_ps(lo[k]));
                const __m128 c = _mm_mul_ps(normal[g][k], _mm_set1_ps(hi[k]));
                nearest = _mm_add_ps(nearest, _mm_min_ps(a, c));   // a < c ? a : c
            }
            out |= _mm_movemask_ps(_mm_cmpgt_ps(nearest, distance[g]));
        }
        return out == 0;
    }
};

// In-line forms of the matrix helpers the sprite path runs for every particle, with the same
// operations in the same order (so the same results to the bit).
inline void Translation(float m[16], float x, float y, float z)
{
    for (int32_t i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

inline void ScaleRows(float m[16], float a, float b, float c)
{
    const float k[3] = {a, b, c};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t col = 0; col < 3; ++col) m[r * 4 + col] *= k[r];
}

// out = a x b for affine a and b (b applies after a), then moved by at; the last column is
// (0, 0, 0, 1). Rows are written whole, so nothing reads back a part of what was just stored.
inline void AffineMultiplyAt(float out[16], const float a[16], const float b[16], const float at[3])
{
    const __m128 b0 = _mm_loadu_ps(b);
    const __m128 b1 = _mm_loadu_ps(b + 4);
    const __m128 b2 = _mm_loadu_ps(b + 8);
    const __m128 b3 = _mm_loadu_ps(b + 12);
    const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (int32_t r = 0; r < 3; ++r) {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[4 * r]), b0), _mm_mul_ps(_mm_set1_ps(a[4 * r + 1]), b1)),
                                    _mm_mul_ps(_mm_set1_ps(a[4 * r + 2]), b2));
        _mm_storeu_ps(out + 4 * r, _mm_and_ps(v, keep));
    }
    __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[12]), b0), _mm_mul_ps(_mm_set1_ps(a[13]), b1)),
                          _mm_mul_ps(_mm_set1_ps(a[14]), b2));
    v = _mm_add_ps(_mm_add_ps(v, b3), _mm_setr_ps(at[0], at[1], at[2], 0.0f));
    _mm_storeu_ps(out + 12, _mm_or_ps(_mm_and_ps(v, keep), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)));
}

// |z| of q in the camera frame m (MatTransformPoint's sums in the same order).
inline float DepthIn(const float m[16], const float q[3])
{
    return std::fabs(q[0] * m[2] + q[1] * m[6] + q[2] * m[10] + m[14]);
}

inline float DistanceScale(const ParticleSlot* p, float depth, const ViewRecord* view)
{
    float b = 1.0f;
    if (p->effect.flags & EFFECT_SCREEN_SIZE) {
        const float e = std::clamp((depth - 16.0f) * 0.000492126f, 0.0f, 1.0f);
        const float nearScale = SizeFloat(p, 28);
        const float farScale = SizeFloat(p, 32);
        b = depth * (nearScale + e * (farScale - nearScale)) * 0.001f;
    }
    const float fov = view ? view->fieldOfView : 47.5f;
    return b * (fov + (47.5f - fov) * 0.25f) * 0.021052632f;
}

// Restores the shared collision result after a probe of the drawing.
class ResultGuard {
public:
    ResultGuard() : saved_(*g_CollisionResult) {}
    ~ResultGuard() { *g_CollisionResult = saved_; }
    ResultGuard(const ResultGuard&) = delete;
    ResultGuard& operator=(const ResultGuard&) = delete;

private:
    CollisionResult saved_;
};

ParticleSlot s_Probe;

// The sprite quad in the display list's vertex layout: the corners (x, y, u, v) of the pool's
// quad, u and v written as 1/32-texel coordinates of SPRITE_CORNER (16384) each, opaque white.
// The texture command's scale (2^(13 + size exponent)) stretches one corner to the whole image.
constexpr int16_t SPRITE_CORNER = 16384;
constexpr int32_t SPRITE_SCALE_SHIFT = 13;
DisplayVertex s_SpriteVertices[SPRITE_QUAD_CORNERS] = {
    {-1, 1, 0, 0, SPRITE_CORNER, SPRITE_CORNER, {0, 0, 0, 0}, 255, 255, 255, 255},
    {1, 1, 0, 0, 0, SPRITE_CORNER, {0, 0, 0, 0}, 255, 255, 255, 255},
    {1, -1, 0, 0, 0, 0, {0, 0, 0, 0}, 255, 255, 255, 255},
    {-1, -1, 0, 0, SPRITE_CORNER, 0, {0, 0, 0, 0}, 255, 255, 255, 255},
};

// The texture command's scale for a size exponent: 2^(13 + e), one more with the doubling flag.
uint32_t SpriteScale(int32_t exponent, bool doubled)
{
    const int32_t shift = std::clamp(SPRITE_SCALE_SHIFT + exponent + (doubled ? 1 : 0), 0, 16);
    return std::min<uint32_t>(1u << shift, 0xFFFFu);
}

// The player whose view this is, or null.
PlayerRecord* ViewPlayer(const ViewRecord* view)
{
    const ListHeader& l = g_Players.active;
    for (void* m = l.head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + l.nextOffset)) {
        PlayerRecord* player = static_cast<PlayerRecord*>(m);
        if (player->view == view) return player;
    }
    return nullptr;
}

// Whether the line from the view's eye to the particle is blocked.
bool FlareBlocked(ParticleSlot* p, const ViewRecord* view)
{
    ResultGuard guard;
    const float* eye = view->eye;
    const float* to = p->header.position;
    if (PlayerRecord* player = ViewPlayer(view)) {
        // The body is moved from the eye to the flare, then everything the move touched is put back.
        ActorRecord* body = &player->body;
        const ObjectHeader header = body->header;
        float velocity[3];
        float current[3];
        std::memcpy(velocity, body->velocity, sizeof velocity);
        std::memcpy(current, body->current, sizeof current);
        ObjectHeader* standingOn = body->standingOn;
        std::memcpy(body->header.position, eye, sizeof body->header.position);
        body->header.region = view->region ? view->region : body->header.region;
        const int32_t contacts = MoveWithCollision(&body->header, to[0], to[1], to[2], MovementClassRow(SIGHT_ROW));
        body->header = header;
        std::memcpy(body->velocity, velocity, sizeof velocity);
        std::memcpy(body->current, current, sizeof current);
        body->standingOn = standingOn;
        return contacts > 0;
    }
    std::memcpy(static_cast<void*>(&s_Probe), p, sizeof s_Probe);
    std::memcpy(s_Probe.header.position, eye, sizeof s_Probe.header.position);
    s_Probe.header.region = view->region;
    return MoveWithCollision(&s_Probe.header, to[0], to[1], to[2], MovementClassRow(SIGHT_ROW)) > 0;
}

int32_t FrameIndex(ParticleSlot* p, int32_t n)
{
    if (n <= 0) return 0;
    const int32_t t = static_cast<int32_t>(p->frameClock);
    // a mod b in 0..b-1 (b > 0), with one division.
    auto mod = [](int32_t a, int32_t b) {
        const int32_t r = a % b;
        return r < 0 ? r + b : r;
    };
    switch (p->effect.frameMode) {
    case 0:
        if (t < n - 1) return t;
        p->age = static_cast<float>(p->lifetime);
        return n - 1;
    case 1: return std::min(t, n - 1);
    case 2: return mod(t, n);
    case 3: {
        const int32_t period = std::max(1, 2 * n - 2);
        const int32_t m = mod(t, period);
        return m < n ? m : 2 * n - m - 2;
    }
    case 4: return mod(RandomInt(), n);
    case 5:
        if (p->fixedFrame < 0) p->fixedFrame = static_cast<int8_t>(mod(RandomInt(), n));
        return p->fixedFrame;
    default: return t;
    }
}

// The sprite's alpha 0..255 at depth d in the view.
int32_t SpriteAlpha(const ParticleSlot* p, const ViewRecord* view, float d)
{
    // The three fade bytes of the spawn parameters (mode, ticks in, ticks out).
    const uint8_t* spawn = p->effect.spawn;
    const struct {
        int32_t fadeMode, fadeIn, fadeOut;
    } sp = {spawn ? spawn[5] : 0, spawn ? spawn[9] : 0, spawn ? spawn[10] : 0};
    const int32_t age = static_cast<int32_t>(p->age);
    const int32_t lifetime = p->lifetime;
    float e = 255.0f;
    if ((p->effect.flags & EFFECT_ALPHA_FALLS) && lifetime > 0)
        e = static_cast<float>((lifetime - age) * 255 / lifetime);
    if (age < sp.fadeIn) e = static_cast<float>(static_cast<int32_t>((age + 1) * e) / (sp.fadeIn + 1));
    const int32_t remaining = lifetime - age;
    if (sp.fadeOut > std::max(0, remaining))
        e = static_cast<float>(std::max(0, static_cast<int32_t>(remaining * e)) / (sp.fadeOut + 1));
    const float far = view ? view->farPlane : 0.0f;
    if (far > 0.0f) {
        switch (sp.fadeMode) {
        case 0: e *= std::min(1.0f, (far - d) * 5.0f / far); break;
        case 1: e *= (far / 2.0f - std::fabs(far / 2.0f - d)) / (far / 2.0f); break;
        case 2: e *= std::min(1.0f, (far - d) * 10.0f / far); break;
        default: break;
        }
    }
    return static_cast<int32_t>(std::clamp(e, 0.0f, 255.0f));
}

// Colours A and B at fraction f of the way to the record's end colours: per channel
// from + f x (to - from), truncated and clamped to 0..255, six at once.
void Channels(const ParticleSlot* p, float f, uint8_t a[3], uint8_t b[3])
{
    const uint8_t* end = p->effect.colour;
    const __m128i fromA = _mm_setr_epi32(p->colourA[0], p->colourA[1], p->colourA[2], 0);
    const __m128i fromB = _mm_setr_epi32(p->colourB[0], p->colourB[1], p->colourB[2], 0);
    const __m128i toA = end ? _mm_setr_epi32(end[6], end[7], end[8], 0) : fromA;
    const __m128i toB = end ? _mm_setr_epi32(end[9], end[10], end[11], 0) : fromB;
    const __m128 k = _mm_set1_ps(f);
    const __m128i ca = _mm_cvttps_epi32(
        _mm_add_ps(_mm_cvtepi32_ps(fromA), _mm_mul_ps(k, _mm_cvtepi32_ps(_mm_sub_epi32(toA, fromA)))));
    const __m128i cb = _mm_cvttps_epi32(
        _mm_add_ps(_mm_cvtepi32_ps(fromB), _mm_mul_ps(k, _mm_cvtepi32_ps(_mm_sub_epi32(toB, fromB)))));
    // Saturating packs clamp to 0..255 (through the 16-bit range, which keeps the order).
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(_mm_packs_epi32(ca, cb), _mm_setzero_si128()));
    std::memcpy(a, bytes, 3);
    std::memcpy(b, bytes + 4, 3);
}

uint32_t Rgb(const uint8_t c[3])
{
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16;
}

} // namespace

const DisplayVertex* ParticleSpriteVertices()
{
    return s_SpriteVertices;
}

ViewRecord* ParticleSingleView()
{
    return g_Views.usedViews.count == 1 ? static_cast<ViewRecord*>(g_Views.usedViews.head) : nullptr;
}

float ParticleViewDepth(const float point[3], const ViewRecord* view)
{
    return view ? DepthIn(view->cameraCopy, point) : 0.0f;
}

float ParticleDistanceScale(const ParticleSlot* p, float depth, const ViewRecord* view)
{
    return DistanceScale(p, depth, view);
}

int32_t ParticleOrientationBase(const ParticleSlot* p, const ViewRecord* view, float out[16])
{
    const int32_t mode = p->orientationMode;
    const CollisionRegion* region = p->header.region;
    float q[4];
    switch (mode) {
    case 0:
    case 1:
    case 2:
        if (!region) return 0;
        MatRotationY(out, RegionEdgeYaw(region, mode));
        return 1;
    case -8: MatBasisFromDirection(out, p->direction); return 1;
    case -6:
        if (!view) return 0;
        MatCopy(out, view->upright);
        return 1;
    case -4:
    case -1:
        if (!view) return 0;
        MatCopy(out, view->billboard);
        return 1;
    case -3:
        MatCopy(out, g_ParticleFlatMatrix);
        if (region && std::fabs(p->header.position[1] -
                                RegionFloorHeight(region, p->header.position[0], p->header.position[2])) <= 0.01f) {
            float floor[16];
            RegionFloorQuat(q, region);
            QuatRotation(floor, q);
            Then(out, floor);
        }
        return 1;
    case -5: MatCopy(out, g_ParticleFlatMatrix); return 1;
    case -2:
        if (!region) return 0;
        RegionCeilingQuat(q, region);
        QuatRotation(out, q);
        return 1;
    default: return 0;
    }
}

void ParticleBuildMatrix(ParticleSlot* p, float out[16], const ViewRecord* view, float depth)
{
    // 1. Distance scale and the bottom-edge pivot.
    const float r = view ? DistanceScale(p, depth, view) : 1.0f;
    const float s = (p->effect.flags & EFFECT_BOTTOM_PIVOT) ? p->size[2] * p->size[1] * r : 0.0f;
    // 2. Where it is.
    float at[3];
    float direction[3];
    if (p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_CARRIED)) {
        ParticleCurrentPosition(p, at, direction);
    } else {
        std::memcpy(at, p->header.position, sizeof at);   // (what ParticleCurrentPosition gives a free particle)
    }
    // 3. The visual wobble of negative amplitudes.
    if (!(p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE)) && p->age > 0.0f &&
        (p->wobbleAmplitude[0] < 0.0f || p->wobbleAmplitude[1] < 0.0f)) {
        const float m = (p->wobbleRamp > 0.0f && p->age < p->wobbleRamp) ? p->age / p->wobbleRamp : 1.0f;
        const float* d = p->direction;
        const float axisA[3] = {d[2], 0.0f, -d[0]};
        const float axisB[3] = {axisA[1] * d[2] - axisA[2] * d[1], axisA[2] * d[0] - axisA[0] * d[2],
                                axisA[0] * d[1] - axisA[1] * d[0]};
        const float* axes[2] = {axisA, axisB};
        for (int32_t k = 0; k < 2; ++k) {
            if (!(p->wobbleAmplitude[k] < 0.0f)) continue;
            const float w = m * std::sin(p->wobblePhase[k]) * p->wobbleAmplitude[k];
            for (int32_t i = 0; i < 3; ++i) at[i] -= w * axes[k][i];
        }
    }
    // 4. The rotation.
    const bool model = p->effect.model >= 0;
    float rot[16];
    if (model && p->orientationMode == -7) {
        MatEulerRotation(rot, p->angles[0] + HALF_PI, p->angles[1], p->angles[2]);
        float travel[16];
        if (FrameFromTravel(travel, p->direction)) Then(rot, travel);
    } else if (model) {
        MatEulerRotation(rot, p->angles[0], p->angles[1] + PI, p->angles[2]);
    } else {
        Translation(rot, -p->angles[0], -p->angles[1], 0.0f);
        if (p->angles[2] != 0.0f) MatPostRotateZ(rot, p->angles[2]);   // a turn of 0 changes nothing
    }
    if (s != 0.0f) {
        float before[16];
        float after[16];
        MatTranslation(before, 0.0f, s, 0.0f);
        MatTranslation(after, 0.0f, -s, 0.0f);
        First(rot, before);
        Then(rot, after);
    }
    // 5. Where the orientation mode keeps it.
    p->flags &= ~PARTICLE_ON_FLOOR;
    const CollisionRegion* region = p->header.region;
    const uint8_t recordByte10 = p->effect.wallResponse;
    switch (p->orientationMode) {
    case -8:
        for (int32_t i = 0; i < 3; ++i) at[i] += p->direction[i] * 5.12f;
        break;
    case -5:
        if (recordByte10 && region) at[1] = std::max(at[1], RegionFloorHeight(region, at[0], at[2]) + 5.12f);
        break;
    case -3:
        if (region) {
            const float floor = RegionFloorHeight(region, at[0], at[2]);
            if (p->effect.flags & EFFECT_FLOOR_SNAP) {
                if (at[1] < floor + 1.024f) {
                    at[1] = floor;
                    p->flags |= PARTICLE_ON_FLOOR;
                }
            } else {
                at[1] = std::max(at[1], floor + 5.12f);
            }
        }
        break;
    case -2:
        if (recordByte10 && region) at[1] = std::min(at[1], RegionCeilingHeight(region, at[0], at[2]) - 5.12f);
        break;
    case -1:
    case -4:
    case -6: at[1] += s; break;
    default: break;
    }
    // 6. Never far outside the world (the length is measured only when it may be over).
    if (at[0] * at[0] + at[1] * at[1] + at[2] * at[2] > LIMIT * LIMIT) VecLimitLength(at, LIMIT);
    // 7. Size.
    float c = r * p->size[2];
    if (IsFlare(p)) c *= static_cast<float>(p->visibility) / 255.0f;
    if (model) {
        c *= 0.0341796875f;
        MatScaleRows(rot, p->size[0] * c, p->size[1] * c, 10.24f * c);
        MatSwapRows12(rot);
    } else {
        ScaleRows(rot, c * p->size[0], c * p->size[1], c * 10.24f);
    }
    // 8. The base frame, then the position.
    float base[16];
    const bool quivers = (p->flags & PARTICLE_STUCK_SURFACE) && p->quiver != 0;
    if (!quivers) {
        // 10. (Nothing follows: built in place.)
        // The view's frames are used where they are; the others are built in base.
        const float* frame = base;
        const int32_t mode = p->orientationMode;
        if (view && (mode == -1 || mode == -4)) frame = view->billboard;
        else if (view && mode == -6) frame = view->upright;
        else if (mode == -5) frame = g_ParticleFlatMatrix;
        else if (!ParticleOrientationBase(p, view, base)) frame = nullptr;
        if (frame) {
            AffineMultiplyAt(out, rot, frame, at);
        } else {
            rot[12] += at[0];
            rot[13] += at[1];
            rot[14] += at[2];
            std::memcpy(out, rot, sizeof rot);
        }
        return;
    }
    if (ParticleOrientationBase(p, view, base)) Then(rot, base);
    MatAddTranslation(rot, at);
    // 9. A shaft stuck in a surface quivers about its tip.
    {
        const float v = static_cast<float>(p->quiver) * 0.007874016f;
        const float k = v * v;
        const float a = k * 5.0f * DEG;
        float q[16];
        float step[16];
        MatTranslation(q, 0.0f, 0.0f, QUIVER_TIP);
        MatRotationX(step, std::sin(k * 2520.0f * DEG) * a);
        Then(q, step);
        MatRotationY(step, std::sin(k * 1080.0f * DEG) * a * 0.25f);
        Then(q, step);
        MatTranslation(step, 0.0f, 0.0f, -QUIVER_TIP);
        Then(q, step);
        First(rot, q);
    }
    // 10.
    MatCopy(out, rot);
}

void ParticleBuildMatrix(ParticleSlot* p)
{
    const ViewRecord* view = ParticleSingleView();
    ParticleBuildMatrix(p, p->trail.matrix[g_FrameParity & 1], view, ParticleViewDepth(p->header.position, view));
    p->flags |= PARTICLE_MATRIX_BUILT;
}

namespace {

// The texture header a walk of the particles holds while its sprites share one texture set: asked
// for once and given back when the set changes or the walk ends, with the set's frame info, its
// first image's format and size exponents and its select word read once. A sprite drawn on its
// own asks for and gives back its header itself.
struct HeldHeader {
    TextureRef ref{};                    // the set it was asked for (address and number compared)
    CacheBlock* block = nullptr;
    TextureSetInfo info{};
    int32_t format = 0;
    int32_t sExponent = 0;
    int32_t tExponent = 0;
    uint32_t select = 0;                 // the select command's first word (wraps 3 and 3)

    HeldHeader() = default;
    HeldHeader(const HeldHeader&) = delete;
    HeldHeader& operator=(const HeldHeader&) = delete;
    ~HeldHeader() { Drop(); }

    void Drop()
    {
        if (block) CacheRelease(block);
        block = nullptr;
    }

    // The header of the set, or null while it is not cached.
    CacheBlock* For(const TextureRef* texture)
    {
        if (block && ref.address == texture->address && ref.id == texture->id) return block;
        Drop();
        block = RequestTextureHeader(texture);
        if (!block) return nullptr;
        ref = *texture;
        GetTextureSetInfo(block, &info, texture);
        const uint8_t* image = info.firstImage;
        format = image ? image[0] : 0;
        sExponent = image ? static_cast<int8_t>(image[2]) : 0;
        tExponent = image ? static_cast<int8_t>(image[3]) : 0;
        select = TextureSelectWord0(texture->id, 3, 3);
        return block;
    }
};

// What the sprites of one walk share: the view whose matrices the particles keep (null in split
// screen), the buffer parity and the quad's address.
struct SpriteWalk {
    const ViewRecord* single = ParticleSingleView();
    int32_t parity = g_FrameParity & 1;
    uint32_t quad = Addr32(s_SpriteVertices);
};

// The sprite of the particle at depth d in the view (ParticleDrawSprite's steps); h keeps the
// texture header, between sprites in a walk.
void DrawSprite(ParticleSlot* p, ViewRecord* view, float d, HeldHeader* h, const SpriteWalk& walk)
{
    // 1. Room, age and the texture header.
    if (DisplayListFree() < PARTICLE_SPRITE_RESERVE || p->age < 0.0f) return;
    CacheBlock* header = h->For(&p->texture);
    if (!header) return;
    const uint32_t flags = p->effect.flags;
    // 2. An occlusion flare fades in while seen and out behind walls.
    if (IsFlare(p)) {
        if (p->header.typeIndex != 96) p->age = 0.0f;
        const float step = 128.0f * g_FrameTicks;
        const float v = static_cast<float>(p->visibility) + (FlareBlocked(p, view) ? -step : step);
        p->visibility = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
        if (p->visibility == 0) return;   // the header goes back with its holder
    }
    // 3.
    p->flags |= PARTICLE_DRAWN_VIEWS & (0x8u << view->index);
    p->intensity = 255.0f;
    // 4. Colours along the lifetime.
    const float f = p->lifetime > 0 ? std::min(1.0f, p->age / static_cast<float>(p->lifetime)) : 1.0f;
    uint8_t a[3];
    uint8_t b[3];
    Channels(p, f, a, b);
    // 5. Green blood.
    if ((flags & EFFECT_BLOOD) && g_GameState.settings.bloodColour == 2) {
        std::swap(a[0], a[1]);
        std::swap(b[0], b[1]);
    }
    // 6. The frame.
    const int32_t frame = FrameIndex(p, h->info.images);
    // 7.
    if (!(p->flags & PARTICLE_MATRIX_BUILT)) ParticleBuildMatrix(p);
    p->frame = static_cast<uint8_t>(frame);
    // 8. The matrix: the particle's own with one view, a pool matrix per view in split screen.
    uint32_t matrix = 0;
    if (walk.single == view) {
        matrix = Addr32(p->trail.matrix[walk.parity]);
    } else {
        float* m = MatrixPoolAlloc(&g_WorldState.matrices, 1);
        if (!m) return;   // the header goes back with its holder
        ParticleBuildMatrix(p, m, view, d);
        matrix = Addr32(m);
    }
    // 9. Texture frame, scale and mode word. (The room asked for in step 1 holds every command
    // of the sprite.)
    const int32_t format = h->format;
    const uint32_t scale = SpriteScale(h->tExponent, (flags & EFFECT_TEXTURE_T2) != 0) << 16 |
                           SpriteScale(h->sExponent, (flags & EFFECT_TEXTURE_S2) != 0);
    if (DisplayListCommand* c = DisplayListTake(3)) {
        c[0] = {LOAD_MATRIX, matrix};
        c[1] = {h->select, TextureSelectWord1(frame, 0)};
        c[2] = {TEXTURE_SCALE, scale};
    }
    if (format == 0 || format == 1) SetModeWord(24);
    else if (format == 3) SetModeWord(29);
    // 10. Render mode.
    const bool cheat = (g_GameState.settings.activeCheats & CHEAT_RENDER_ALT) != 0;
    const bool lying = (p->flags & PARTICLE_ON_FLOOR) != 0;
    if (lying) SetRenderMode(15);
    else if ((flags & EFFECT_FLOOR_SNAP) && EffectSpawnParamsOf(&p->effect).orientationKind != 4) SetRenderMode(15);
    else if ((flags & EFFECT_RENDER_13) || (p->netBits & PARTICLE_NET_REMOTE)) SetRenderMode(cheat ? 17 : 13);
    else SetRenderMode(cheat ? 18 : 19);
    // 11. Alpha.
    const int32_t e = SpriteAlpha(p, view, d);
    // 12, 13. The environment colour of format 3, then the quad.
    const uint32_t intensity = (static_cast<uint32_t>(p->visibility) * static_cast<uint32_t>(e)) >> 8;
    const int32_t n = 3 + (format == 3) + lying;
    if (DisplayListCommand* c = DisplayListTake(n)) {
        if (format == 3) *c++ = {ENVIRONMENT_COLOUR, Rgb(b) | 255u << 24};
        c[0] = {0x00040004, walk.quad};
        c[1] = {PRIMITIVE_COLOUR, Rgb(a) | intensity << 24};
        c[2] = {0x020100B1, 0x30200};
        if (lying) c[3] = {TEXTURE_SCALE, scale};
    }
}

} // namespace

void ParticleDrawSprite(ParticleSlot* p, ViewRecord* view)
{
    HeldHeader own;   // asked for and given back by this sprite alone
    DrawSprite(p, view, ParticleViewDepth(p->header.position, view), &own, SpriteWalk{});
}

void ParticleDrawShadow(ParticleSlot* p, ViewRecord* /*view*/)
{
    float* m = MatrixPoolAlloc(&g_WorldState.matrices, 1);
    if (!m) return;
    const float* at = p->header.position;
    float ground = 0.0f;
    if (p->header.region) {
        float q[4];
        RegionFloorQuat(q, p->header.region);
        QuatRotation(m, q);
        ground = ObjectGroundHeight(&p->header);
    } else {
        ResultGuard guard;
        std::memcpy(static_cast<void*>(&s_Probe), p, sizeof s_Probe);
        s_Probe.header.position[1] += 10.24f;
        MoveWithCollision(&s_Probe.header, at[0], s_Probe.header.position[1] - 102400.0f, at[2],
                          MovementClassRow(SIGHT_ROW));
        if (!g_CollisionResult->object) return;
        ground = g_CollisionResult->objectPoint[1];
        float q[4];
        QuatFromDirection(q, g_CollisionResult->normal);
        QuatRotation(m, q);
        MatPreRotateX(m, HALF_PI);
    }
    const float g = at[1] - ground;
    float alpha = std::clamp(200.0f - g * 0.30517578125f, 0.0f, 255.0f);
    if ((p->effect.flags & EFFECT_ALPHA_FALLS) && p->lifetime > 0)
        alpha *= (static_cast<float>(p->lifetime) - p->age) / static_cast<float>(p->lifetime);
    alpha = std::clamp(alpha, 0.0f, 255.0f);
    const float h = p->size[2] * 10.24f * 0.75f * (p->effect.model >= 0 ? 8.0f : 1.0f) * SizeFloat(p, 24);
    const float size = std::max(0.0f, std::min(h, h - g * 0.1f));
    MatScaleRows(m, size, 1.0f, size);
    float place[3] = {at[0], ground, at[2]};
    VecLimitLength(place, LIMIT);
    m[12] = place[0];
    m[13] = place[1];
    m[14] = place[2];
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0x100000);
    DrawShadowBlob(m, 1, static_cast<int32_t>(alpha));
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0);
}

void ParticlesDraw(ParticleSystem* system, ViewRecord* view)
{
    if (!system || !view || system->activeList.count == 0 || !system->activeList.head) return;
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x020400BA, 0x20);
    DlEmit(0x020600BA, 0x80);
    DlEmit(0x021400BA, 0);
    DlEmit(0xB6, 0x62000);
    const SpriteWalk walk;
    const int32_t parity = walk.parity;
    const ViewRecord* single = walk.single;
    HeldHeader held;
    const ViewCube cube(view);
    const ListHeader& list = system->activeList;
    for (void* at = list.head; at; at = *reinterpret_cast<void**>(static_cast<char*>(at) + list.nextOffset)) {
        ParticleSlot* p = static_cast<ParticleSlot*>(at);
        const bool drawnBefore = (p->flags & PARTICLE_MATRIX_BUILT) != 0;
        const bool model = p->effect.model >= 0;
        bool visible = !p->header.region || (p->header.region->visibilityMask & view->mask);
        if (visible && !(p->flags & PARTICLE_CARRIED) && !model) {
            const float h = std::max({p->size[2] * p->size[0], p->size[2] * p->size[1], p->size[2]}) * 1.4142135f * 0.5f;
            visible = cube.Sees(p->header.position, h);
        }
        float* matrix = p->trail.matrix[parity];
        const bool trails = p->trail.trailCount != 0 && !drawnBefore;
        if (visible) {
            // The depth in this view; with one view it is also the one the matrix is built for.
            const float depth = DepthIn(view->cameraCopy, p->header.position);
            if (!drawnBefore) {
                ParticleBuildMatrix(p, matrix, single, single == view ? depth : ParticleViewDepth(p->header.position, single));
                p->flags |= PARTICLE_MATRIX_BUILT;
            }
            if (model) {
                SampleStaticLights(&g_WorldState, p->header.position, &p->lightSet[parity]);
                DrawSimpObject(ObjectIndexAddress(&g_WorldState, p->effect.model), matrix, &p->lightSet[parity], 0,
                               -1);
            } else {
                DrawSprite(p, view, depth, &held, walk);
            }
            if (p->effect.flags & EFFECT_SHADOW) ParticleDrawShadow(p, view);
        } else if (trails) {
            ParticleBuildMatrix(p);
        }
        if (trails && !(p->effect.flags & EFFECT_TRAIL_ON_OWNER)) AppendTrailsFromMatrix(&g_RenderEffects, &p->trail, matrix);
    }
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0x100000);
    DlEmit(0x020600BA, 0);
    DlEmit(0x020400BA, 0x10);
}

void ParticlesDraw(void* view)
{
    ParticlesDraw(g_ParticleSystem, static_cast<ViewRecord*>(view));
}
