// particle_draw.cpp -- drawing the particles seen by a view: camera- or surface-oriented sprite
// quads with their frames, colours and fades, small models, ground shadows, the trail segments
// of particles on and off screen, and the model matrix each particle builds once a frame.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/addr32.h"
#include "base/bytes.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "player/views.h"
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

constexpr uint32_t TEXTURE_SCALE = 0x0100FFBB;
constexpr uint32_t PRIMITIVE_COLOUR = 0xFA;
constexpr uint32_t ENVIRONMENT_COLOUR = 0xFB;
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
    __m128 boxLow;                       // the view box's low corner, -inf in lane 3
    __m128 boxHigh;                      // its high corner, +inf in lane 3
    __m128 normal[PLANE_GROUPS][3];
    __m128 distance[PLANE_GROUPS];

    explicit ViewCube(const ViewRecord* view)
    {
        const float* box = view->box;
        const float inf = std::numeric_limits<float>::infinity();
        boxLow = _mm_setr_ps(box[0], box[1], box[2], -inf);
        boxHigh = _mm_setr_ps(box[3], box[4], box[5], inf);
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
        const __m128 at = _mm_setr_ps(q[0], q[1], q[2], 0.0f);
        const __m128 half = _mm_set1_ps(h);
        const __m128 lo = _mm_sub_ps(at, half);
        const __m128 hi = _mm_add_ps(at, half);
        // hi > box low and box high > lo on every axis (a NaN fails).
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(hi, boxLow), _mm_cmpgt_ps(boxHigh, lo))) != 0xF) return false;
        const __m128 low[3] = {_mm_shuffle_ps(lo, lo, 0x00), _mm_shuffle_ps(lo, lo, 0x55), _mm_shuffle_ps(lo, lo, 0xAA)};
        const __m128 high[3] = {_mm_shuffle_ps(hi, hi, 0x00), _mm_shuffle_ps(hi, hi, 0x55), _mm_shuffle_ps(hi, hi, 0xAA)};
        // (BoxInsidePlanes adds the three to a zero sum; that changes at most the sign of a zero
        // sum, which the comparison does not see.)
        int32_t out = 0;
        for (int32_t g = 0; g < PLANE_GROUPS; ++g) {
            __m128 nearest = _mm_min_ps(_mm_mul_ps(normal[g][0], low[0]), _mm_mul_ps(normal[g][0], high[0]));   // a < c ? a : c
            for (int32_t k = 1; k < 3; ++k) {
                const __m128 a = _mm_mul_ps(normal[g][k], low[k]);
                const __m128 c = _mm_mul_ps(normal[g][k], high[k]);
                nearest = _mm_add_ps(nearest, _mm_min_ps(a, c));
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

} // namespace

// The size factor of a particle at a depth in a view: its screen-size scale between the near and
// far factors of its size sub-record, turned by the view's field of view.
float ParticleDistanceScale(const ParticleSlot* p, float depth, const ViewRecord* view)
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

namespace {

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
        const int32_t contacts =
            MoveWithCollision(&body->header, to[0], to[1], to[2], MovementClassRow(MOVEMENT_ROW_SIGHT), nullptr);
        body->header = header;
        std::memcpy(body->velocity, velocity, sizeof velocity);
        std::memcpy(body->current, current, sizeof current);
        body->standingOn = standingOn;
        return contacts > 0;
    }
    std::memcpy(static_cast<void*>(&s_Probe), p, sizeof s_Probe);
    std::memcpy(s_Probe.header.position, eye, sizeof s_Probe.header.position);
    s_Probe.header.region = view->region;
    return MoveWithCollision(&s_Probe.header, to[0], to[1], to[2], MovementClassRow(MOVEMENT_ROW_SIGHT), nullptr) > 0;
}

__attribute__((always_inline)) inline int32_t FrameIndex(ParticleSlot* p, int32_t n)
{
    if (n <= 0) return 0;
    const int32_t t = static_cast<int32_t>(p->frameClock);
    // a mod b in 0..b-1 (b > 0), with one division unless a already lies there.
    auto mod = [](int32_t a, int32_t b) {
        if (static_cast<uint32_t>(a) < static_cast<uint32_t>(b)) return a;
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

// The three fade bytes of an effect's spawn parameters (mode, ticks in, ticks out).
struct FadeBytes {
    int32_t fadeMode = 0;
    int32_t fadeIn = 0;
    int32_t fadeOut = 0;

    bool plain = true;                   // mode 0 with no fade in or out

    FadeBytes() = default;
    explicit FadeBytes(const uint8_t* spawn)
        : fadeMode(spawn ? spawn[5] : 0), fadeIn(spawn ? spawn[9] : 0), fadeOut(spawn ? spawn[10] : 0),
          plain(fadeMode == 0 && fadeIn == 0 && fadeOut == 0)
    {
    }
};

// The sprite's alpha 0..255 at depth d in a view of that far plane, with its effect's fade bytes.
__attribute__((always_inline)) inline int32_t SpriteAlpha(const ParticleSlot* p, const FadeBytes& sp, float far, float d)
{
    const int32_t age = static_cast<int32_t>(p->age);
    const int32_t lifetime = p->lifetime;
    const bool falls = (p->effect.flags & EFFECT_ALPHA_FALLS) && lifetime > 0;
    const int32_t falling = falls ? (lifetime - age) * 255 / lifetime : 255;
    if (sp.plain && age >= 0) {
        // No fade in or out (mode 0): neither of their tests can pass. The distance fade's factor
        // is 1 (the quotient of an x >= far, or a NaN x, as std::min takes it) for all but the
        // farthest fifth, and then the alpha stays a whole number: clamped as it stands.
        const float x = (far - d) * 5.0f;
        if (far > 0.0f && x < far)
            return static_cast<int32_t>(std::clamp(static_cast<float>(falling) * std::min(1.0f, x / far), 0.0f, 255.0f));
        return std::clamp(falling, 0, 255);
    }
    float e = static_cast<float>(falling);
    if (age < sp.fadeIn) e = static_cast<float>(static_cast<int32_t>((age + 1) * e) / (sp.fadeIn + 1));
    const int32_t remaining = lifetime - age;
    if (sp.fadeOut > std::max(0, remaining))
        e = static_cast<float>(std::max(0, static_cast<int32_t>(remaining * e)) / (sp.fadeOut + 1));
    if (far > 0.0f) {
        // (Mode 0, the usual one, tested first.)
        if (sp.fadeMode == 0) e *= std::min(1.0f, (far - d) * 5.0f / far);
        else if (sp.fadeMode == 1) e *= (far / 2.0f - std::fabs(far / 2.0f - d)) / (far / 2.0f);
        else if (sp.fadeMode == 2) e *= std::min(1.0f, (far - d) * 10.0f / far);
    }
    return static_cast<int32_t>(std::clamp(e, 0.0f, 255.0f));
}

// Three bytes read as one 0x00BBGGRR word; the fourth byte read with them lies inside the same
// record (the slot's next colour, the colour record's next byte) and is masked off.
uint32_t ColourWord(const uint8_t* c)
{
    uint32_t bits;
    std::memcpy(&bits, c, 4);
    return bits & 0xFFFFFFu;
}

// Colour c at fraction f of the way to colour `to` (per channel c + f x (to - c), truncated and
// clamped to 0..255), as 0x00BBGGRR words.
uint32_t MixColour(uint32_t c, uint32_t to, float f)
{
    // The three bytes as 32-bit lanes 0..2, lane 3 zero.
    const __m128i zero = _mm_setzero_si128();
    auto lanes = [&](uint32_t x) {
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(x)), zero), zero);
    };
    const __m128i from = lanes(c);
    const __m128i end = lanes(to);
    const __m128i v = _mm_cvttps_epi32(
        _mm_add_ps(_mm_cvtepi32_ps(from), _mm_mul_ps(_mm_set1_ps(f), _mm_cvtepi32_ps(_mm_sub_epi32(end, from)))));
    // Saturating packs clamp to 0..255 (through the 16-bit range, which keeps the order).
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero))) & 0xFFFFFFu;
}

// Red and green of a 0x00BBGGRR colour swapped.
uint32_t SwapRedGreen(uint32_t c)
{
    return (c & 0xFF0000u) | (c & 0xFFu) << 8 | (c >> 8 & 0xFFu);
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

namespace {

// Where the particle is (a stuck or carried one where its holder has it), moved by the visual
// wobble of negative amplitudes across its direction.
void WobbledPosition(ParticleSlot* p, float at[3])
{
    float direction[3];
    if (p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_CARRIED)) {
        ParticleCurrentPosition(p, at, direction);
    } else {
        // What ParticleCurrentPosition gives a free particle.
        std::memcpy(at, p->header.position, 3 * sizeof(float));
    }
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
}

// The rotation: a free-spinning model turns its angles and then along its travel, another model
// its angles; a sprite is moved by its offset centre and turned in its plane. A bottom-edge pivot
// turns it about the edge lifted by s.
void ParticleRotation(const ParticleSlot* p, float s, float rot[16])
{
    const bool model = p->effect.model >= 0;
    if (model && p->orientationMode == -7) {
        MatEulerRotation(rot, p->angles[0] + MATH_HALF_PI, p->angles[1], p->angles[2]);
        float travel[16];
        if (FrameFromTravel(travel, p->direction)) Then(rot, travel);
    } else if (model) {
        MatEulerRotation(rot, p->angles[0], p->angles[1] + MATH_PI, p->angles[2]);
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
}

// Where the orientation mode keeps the particle: off the surface it was spawned on, above the
// floor (or snapped onto it, which the on-floor flag tells the shadow) or below the ceiling, and
// a facing sprite lifted by its pivot.
void KeepByOrientationMode(ParticleSlot* p, float s, float at[3])
{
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
}

// The size, by the distance scale r (a flare by its visibility too); a model's rows 1 and 2
// swap, as models stand on their own z.
void ScaleToSize(const ParticleSlot* p, float r, float rot[16])
{
    float c = r * p->size[2];
    if (IsFlare(p)) c *= static_cast<float>(p->visibility) / 255.0f;
    if (p->effect.model >= 0) {
        c *= 0.0341796875f;
        MatScaleRows(rot, p->size[0] * c, p->size[1] * c, 10.24f * c);
        MatSwapRows12(rot);
    } else {
        ScaleRows(rot, c * p->size[0], c * p->size[1], c * 10.24f);
    }
}

// The base frame of the orientation mode and the position, in one step, into out. The view's
// frames are used where they are; the others are built in base.
void PlaceInFrame(const ParticleSlot* p, const ViewRecord* view, float rot[16], const float at[3], float out[16])
{
    float base[16];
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
        std::memcpy(out, rot, 16 * sizeof(float));
    }
}

// A shaft stuck in a surface: the base frame and the position, then a quiver about its tip that
// fades with its quiver count, into out.
void QuiverInFrame(const ParticleSlot* p, const ViewRecord* view, float rot[16], const float at[3], float out[16])
{
    float base[16];
    if (ParticleOrientationBase(p, view, base)) Then(rot, base);
    MatAddTranslation(rot, at);
    const float v = static_cast<float>(p->quiver) * 0.007874016f;
    const float k = v * v;
    const float a = k * 5.0f * MATH_DEGREE;
    float q[16];
    float step[16];
    MatTranslation(q, 0.0f, 0.0f, QUIVER_TIP);
    MatRotationX(step, std::sin(k * 2520.0f * MATH_DEGREE) * a);
    Then(q, step);
    MatRotationY(step, std::sin(k * 1080.0f * MATH_DEGREE) * a * 0.25f);
    Then(q, step);
    MatTranslation(step, 0.0f, 0.0f, -QUIVER_TIP);
    Then(q, step);
    First(rot, q);
    MatCopy(out, rot);
}

} // namespace

void ParticleBuildMatrix(ParticleSlot* p, float out[16], const ViewRecord* view, float depth)
{
    // The distance scale, and the lift of a bottom-edge pivot.
    const float r = view ? ParticleDistanceScale(p, depth, view) : 1.0f;
    const float s = (p->effect.flags & EFFECT_BOTTOM_PIVOT) ? p->size[2] * p->size[1] * r : 0.0f;
    float at[3];
    WobbledPosition(p, at);
    float rot[16];
    ParticleRotation(p, s, rot);
    KeepByOrientationMode(p, s, at);
    // Never far outside the world (the length is measured only when it may be over).
    if (at[0] * at[0] + at[1] * at[1] + at[2] * at[2] > WORLD_LIMIT * WORLD_LIMIT) VecLimitLength(at, WORLD_LIMIT);
    ScaleToSize(p, r, rot);
    if ((p->flags & PARTICLE_STUCK_SURFACE) && p->quiver != 0) QuiverInFrame(p, view, rot, at, out);
    else PlaceInFrame(p, view, rot, at, out);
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
    int32_t modeWord = -1;               // 24 for formats 0 and 1, 29 for format 3, else -1 (none)
    bool environment = false;            // format 3: the environment colour is drawn too
    int32_t sExponent = 0;
    int32_t tExponent = 0;
    uint32_t select = 0;                 // the select command's first word (wraps 3 and 3)
    uint32_t scale[4] = {};              // the texture command's scale word by doubling flags (t 2, s 1)
    static constexpr int32_t FRAME_WORDS = 16;
    uint32_t frameWord[FRAME_WORDS] = {};   // the select command's second word of the first frames
    int32_t frameWords = 0;

    // The select command's second word for a frame.
    uint32_t FrameWord(int32_t frame) const
    {
        return static_cast<uint32_t>(frame) < static_cast<uint32_t>(frameWords) ? frameWord[frame]
                                                                                : TextureSelectWord1(frame, 0);
    }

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
        modeWord = (format == 0 || format == 1) ? 24 : format == 3 ? 29 : -1;
        environment = format == 3;
        sExponent = image ? static_cast<int8_t>(image[2]) : 0;
        tExponent = image ? static_cast<int8_t>(image[3]) : 0;
        select = TextureSelectWord0(texture->id, 3, 3);
        for (int32_t k = 0; k < 4; ++k)
            scale[k] = SpriteScale(tExponent, (k & 2) != 0) << 16 | SpriteScale(sExponent, (k & 1) != 0);
        frameWords = std::clamp(info.images, 1, FRAME_WORDS);
        for (int32_t k = 0; k < frameWords; ++k) frameWord[k] = TextureSelectWord1(k, 0);
        return block;
    }
};

// One of the view's sprite frames (billboard or upright) as the plain sprite's matrix uses it. That
// matrix's row r is (k_r e_r) x frame: per lane j the sum of k_r b_rj and the products 0 k_r b_ij
// of the two other rows, in row order. With k_r and the b_ij finite those products are zeros
// whose signs are k_r's sign times b_ij's, and a sum of terms of which all but one are zeros is
// that one term, except that it is -0 only when every term is -0. So, for a k_r without its sign
// bit, the row is k_r b_r plus a zero that is -0 in the lanes where both other rows' signs are
// set, +0 elsewhere: the same bits with a third of the work.
struct PlainFrame {
    __m128 row[4];
    __m128 zeros[3];                     // by row, for k without its sign bit
    __m128 zeroRow2;                     // 0 x row 2, the translation's third product
    __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    bool finite = false;                 // rows 0..2 finite in lanes 0..2

    PlainFrame() = default;
    explicit PlainFrame(const float* b)
    {
        for (int32_t r = 0; r < 4; ++r) row[r] = _mm_loadu_ps(b + 4 * r);
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 s0 = _mm_and_ps(row[0], sign);
        const __m128 s1 = _mm_and_ps(row[1], sign);
        const __m128 s2 = _mm_and_ps(row[2], sign);
        zeros[0] = _mm_and_ps(s1, s2);
        zeros[1] = _mm_and_ps(s0, s2);
        zeros[2] = _mm_and_ps(s0, s1);
        zeroRow2 = _mm_mul_ps(_mm_set1_ps(0.0f), row[2]);
        int32_t within = 0x7;
        for (int32_t r = 0; r < 3; ++r)
            within &= _mm_movemask_ps(_mm_cmple_ps(_mm_andnot_ps(sign, row[r]), largest));
        finite = within == 0x7;
    }
};

// What the sprites of one walk share, read once: the view, and the one view whose matrices the
// particles keep (null in split screen), the buffer parity, the quad's address, the view's drawn
// bit and far plane, the size factor of a sprite of no screen size, the cheat and blood settings
// and the view's two sprite frames.
struct SpriteWalk {
    const ViewRecord* view;
    const ViewRecord* single = ParticleSingleView();
    bool own = single == view;           // the particles' own matrices serve this view
    int32_t parity = g_FrameParity & 1;
    uint32_t quad = Addr32(s_SpriteVertices);
    uint32_t drawnBit;
    float far;
    float plainScale;
    bool cheat = (g_GameState.settings.activeCheats & CHEAT_PEN_AND_INK) != 0;
    bool greenBlood = g_GameState.settings.bloodColour == 2;
    PlainFrame frames[2];                // billboard (modes -1, -4), upright (-6)

    explicit SpriteWalk(const ViewRecord* v)
        : view(v), drawnBit(PARTICLE_DRAWN_VIEWS & (0x8u << v->index)), far(v->farPlane),
          frames{PlainFrame(v->billboard), PlainFrame(v->upright)}
    {
        // ParticleDistanceScale's product for b = 1, in its order.
        const float b = 1.0f;
        const float fov = v->fieldOfView;
        plainScale = b * (fov + (47.5f - fov) * 0.25f) * 0.021052632f;
    }
};

// Whether every slot of the pool lies below 4 GB, so that the address of a particle's matrix fits
// a command word as it stands (Addr32's check made once for the whole pool).
bool PoolFitsCommandWords(const ParticleSystem* system)
{
    const uintptr_t to = reinterpret_cast<uintptr_t>(system->slots + PARTICLE_COUNT);
    return to - 1 <= 0xFFFFFFFFu;
}

// The command word of a particle's own matrix: the address as it stands when the walk knows the
// pool fits (InPool), else through Addr32.
template <bool InPool>
uint32_t MatrixWord(const float* m)
{
    if constexpr (InPool) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m));
    else return Addr32(m);
}

// What a walk knows of the display list while only its sprites write to it: the last write
// position at which a sprite still finds PARTICLE_SPRITE_RESERVE commands free, and the mode word
// and render mode its sprites last set. Every command written moves the position and lowers what
// DisplayListFree gives (the budget left and the room before the reserve) by one alike, so one
// call of it tells where sprites must stop; and a mode set again is a command not written, so a
// sprite in the modes of the last one writes all its commands at once, into room known to be
// there. Anything else that draws in between (a model, a shadow) makes it forget.
struct ListState {
    const DisplayListCommand* last = nullptr;   // null: not known
    int32_t modeWord = -1;                      // -1: not known
    int32_t renderMode = -1;

    void Forget() { *this = ListState{}; }

    // Whether a sprite starting at the write position `at` finds the commands it needs free.
    bool Room(const DisplayListCommand* at)
    {
        if (last) return at <= last;
        const int32_t free = DisplayListFree();
        if (free < PARTICLE_SPRITE_RESERVE) return false;
        last = at + (free - PARTICLE_SPRITE_RESERVE);
        return true;
    }
};

// The model matrix of the common sprite built in line, the same operations in the same order as
// ParticleBuildMatrix (so the same matrix to the bit): the one view's own frame (modes -1, -4, -6),
// free (not stuck or carried), no bottom pivot, no turn, no visual wobble. False (nothing done)
// for any other particle.
inline bool PlainSpriteMatrix(ParticleSlot* p, float out[16], const SpriteWalk& walk, float depth)
{
    const int32_t mode = p->orientationMode;
    const uint32_t effect = p->effect.flags;
    if (!walk.own || !(mode == -1 || mode == -4 || mode == -6) || (effect & EFFECT_BOTTOM_PIVOT) ||
        (p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE | PARTICLE_CARRIED)) || p->angles[2] != 0.0f ||
        (p->age > 0.0f && (p->wobbleAmplitude[0] < 0.0f || p->wobbleAmplitude[1] < 0.0f)))
        return false;
    // The distance scale; no bottom pivot, so no lift; a free particle is where it is.
    const float r = (effect & EFFECT_SCREEN_SIZE) ? ParticleDistanceScale(p, depth, walk.view) : walk.plainScale;
    const float s = 0.0f;
    float at[3] = {p->header.position[0], p->header.position[1], p->header.position[2]};
    // The keep of modes -1, -4 and -6: lifted by the (zero) lift.
    p->flags &= ~PARTICLE_ON_FLOOR;
    at[1] += s;
    // Never far outside the world.
    if (at[0] * at[0] + at[1] * at[1] + at[2] * at[2] > WORLD_LIMIT * WORLD_LIMIT) VecLimitLength(at, WORLD_LIMIT);
    // The size: the scaled rows of the unturned frame: (1, 0, 0) x k, (0, 1, 0) x k, (0, 0, 1) x k.
    float c = r * p->size[2];
    if (IsFlare(p)) c *= static_cast<float>(p->visibility) / 255.0f;
    // (k as four lanes, the fourth c x 0: the products are those of the three below.)
    const __m128 widthHeight = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p->size));
    const __m128 kv = _mm_mul_ps(_mm_set1_ps(c), _mm_movelh_ps(widthHeight, _mm_setr_ps(10.24f, 0.0f, 0.0f, 0.0f)));
    // Times the view's frame, then moved to the position.
    const PlainFrame& frame = walk.frames[mode == -6];
    const __m128 b0 = frame.row[0];
    const __m128 b1 = frame.row[1];
    const __m128 b2 = frame.row[2];
    const __m128 b3 = frame.row[3];
    const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    if (frame.finite && _mm_movemask_ps(kv) == 0 && _mm_movemask_ps(_mm_cmple_ps(kv, frame.largest)) == 0xF) {
        // Every k finite without its sign bit: each row is k x its frame row plus the zeros that
        // the two zero products add (PlainFrame).
        const __m128 k0 = _mm_shuffle_ps(kv, kv, 0x00);
        const __m128 k1 = _mm_shuffle_ps(kv, kv, 0x55);
        const __m128 k2 = _mm_shuffle_ps(kv, kv, 0xAA);
        _mm_storeu_ps(out, _mm_and_ps(_mm_add_ps(_mm_mul_ps(k0, b0), frame.zeros[0]), keep));
        _mm_storeu_ps(out + 4, _mm_and_ps(_mm_add_ps(_mm_mul_ps(k1, b1), frame.zeros[1]), keep));
        _mm_storeu_ps(out + 8, _mm_and_ps(_mm_add_ps(_mm_mul_ps(k2, b2), frame.zeros[2]), keep));
    } else {
        const float k[3] = {c * p->size[0], c * p->size[1], c * 10.24f};
        for (int32_t row = 0; row < 3; ++row) {
            const float on = 1.0f * k[row];
            const float off = 0.0f * k[row];
            const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(row == 0 ? on : off), b0),
                                                   _mm_mul_ps(_mm_set1_ps(row == 1 ? on : off), b1)),
                                        _mm_mul_ps(_mm_set1_ps(row == 2 ? on : off), b2));
            _mm_storeu_ps(out + 4 * row, _mm_and_ps(v, keep));
        }
    }
    __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-p->angles[0]), b0), _mm_mul_ps(_mm_set1_ps(-p->angles[1]), b1)),
                          frame.zeroRow2);
    v = _mm_add_ps(_mm_add_ps(v, b3), _mm_setr_ps(at[0], at[1], at[2], 0.0f));
    _mm_storeu_ps(out + 12, _mm_or_ps(_mm_and_ps(v, keep), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)));
    return true;
}

// What the sprites of a run of particles spawned from one effect record share, worked out once
// for the run from the record's spawn parameters, colours and flags: the fade bytes, the end
// colours, whether it is drawn in green, the texture scale's doubling flags and the render modes
// it can take.
struct EffectRun {
    // What it was worked out from: the record (whose spawn parameters and colours lie in the
    // record's sub-records, so that a particle of the same record has the same ones; comparing
    // the record leaves the slot's line of sub-record pointers unread), and the flags.
    const uint8_t* record = nullptr;
    uint32_t flags = 0;
    bool known = false;
    FadeBytes fade;
    uint32_t endA = 0;                   // the end colours (0x00BBGGRR), with hasEnd
    uint32_t endB = 0;
    bool hasEnd = false;
    bool green = false;
    int32_t scaleIndex = 0;              // into HeldHeader::scale
    int32_t standing = 0;                // the render mode of a sprite not lying on the floor
    int32_t remote = 0;                  // the same for a remote machine's sprite (net bit 0x40)

    void For(const ParticleSlot* p, const SpriteWalk& walk)
    {
        const ParticleEffectView& e = p->effect;
        if (!known || e.record != record || e.flags != flags) Start(p, walk);
    }

    __attribute__((noinline)) void Start(const ParticleSlot* p, const SpriteWalk& walk)
    {
        const ParticleEffectView& e = p->effect;
        known = true;
        record = e.record;
        flags = e.flags;
        fade = FadeBytes(e.spawn);
        const uint8_t* colour = e.colour;
        hasEnd = colour != nullptr;
        endA = hasEnd ? ColourWord(colour + 6) : 0;
        endB = hasEnd ? ColourWord(colour + 9) : 0;
        green = (flags & EFFECT_BLOOD) && walk.greenBlood;
        scaleIndex = ((flags & EFFECT_TEXTURE_T2) ? 2 : 0) | ((flags & EFFECT_TEXTURE_S2) ? 1 : 0);
        const int32_t r13 = walk.cheat ? 17 : 13;
        const int32_t r19 = walk.cheat ? 18 : 19;
        if ((flags & EFFECT_FLOOR_SNAP) && EffectSpawnParamsOf(&e).orientationKind != 4) {
            standing = remote = 15;
        } else {
            standing = (flags & EFFECT_RENDER_13) ? r13 : r19;
            remote = r13;
        }
    }
};

// An occlusion flare fades in while seen and out behind walls. False when it is not to be drawn
// now.
__attribute__((noinline)) bool FlareStep(ParticleSlot* p, const ViewRecord* view)
{
    if (p->header.typeIndex != 96) p->age = 0.0f;
    const float step = 128.0f * g_FrameTicks;
    const float v = static_cast<float>(p->visibility) + (FlareBlocked(p, view) ? -step : step);
    p->visibility = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    return p->visibility != 0;
}

// The sprite of the particle at depth d in the walk's view (what ParticleDrawSprite draws); h keeps
// the texture header and list what is known of the display list, between sprites in a walk.
template <bool InPool>
__attribute__((always_inline)) inline void DrawSprite(ParticleSlot* p, float d, HeldHeader* h, const SpriteWalk& walk,
                                                      ListState* list, EffectRun* run)
{
    const ViewRecord* view = walk.view;
    DisplayListWriter& writer = g_DisplayListWriter;
    // Room for every command of the sprite, an age that has started, and the texture header.
    if (!list->Room(writer.position) || p->age < 0.0f) return;
    CacheBlock* header = h->For(&p->texture);
    if (!header) return;
    run->For(p, walk);
    // A flare fades by what hides it (the header goes back with its holder).
    if (IsFlare(p) && !FlareStep(p, view)) return;
    // Drawn in this view, at full intensity.
    p->flags |= walk.drawnBit;
    p->intensity = 255.0f;
    // Colours along the lifetime.
    const float f = p->lifetime > 0 ? std::min(1.0f, p->age / static_cast<float>(p->lifetime)) : 1.0f;
    // (Colour B is the environment colour, drawn by format 3 only.)
    const uint32_t fromA = ColourWord(reinterpret_cast<const uint8_t*>(p) + offsetof(ParticleSlot, colourA));
    uint32_t a = MixColour(fromA, run->hasEnd ? run->endA : fromA, f);
    // Green blood.
    if (run->green) a = SwapRedGreen(a);
    // The texture frame, then the particle's own matrix once a frame: the frame is counted before
    // the matrix is built.
    const int32_t frame = FrameIndex(p, h->info.images);
    if (!(p->flags & PARTICLE_MATRIX_BUILT)) ParticleBuildMatrix(p);
    p->frame = static_cast<uint8_t>(frame);
    // The matrix: the particle's own with one view, a pool matrix per view in split screen.
    uint32_t matrix = 0;
    if (walk.own) {
        matrix = MatrixWord<InPool>(p->trail.matrix[walk.parity]);
    } else {
        float* m = MatrixPoolAlloc(&g_WorldState.matrices, 1);
        if (!m) return;   // the header goes back with its holder
        ParticleBuildMatrix(p, m, view, d);
        matrix = Addr32(m);
    }
    // Texture frame, scale and mode word, and the render mode (a sprite lying on the floor has its
    // own). The room found first holds every command of the sprite, mode commands included.
    const bool environment = h->environment;
    const uint32_t scale = h->scale[run->scaleIndex];
    const int32_t modeWord = h->modeWord;
    const bool lying = (p->flags & PARTICLE_ON_FLOOR) != 0;
    const int32_t renderMode = lying ? 15 : (p->netBits & PARTICLE_NET_REMOTE) ? run->remote : run->standing;
    // Alpha: the effect's fade at this age and depth, times the visibility.
    const int32_t e = SpriteAlpha(p, run->fade, walk.far, d);
    const uint32_t intensity = (static_cast<uint32_t>(p->visibility) * static_cast<uint32_t>(e)) >> 8;
    // The environment colour of format 3, then the quad.
    const int32_t n = 3 + environment + lying;
    DisplayListCommand* from = nullptr;   // the first three commands
    DisplayListCommand* c = nullptr;      // the rest
    if ((modeWord < 0 || modeWord == list->modeWord) && renderMode == list->renderMode) {
        // Both modes are in force already: all in one piece, in the room found first.
        from = writer.position;
        writer.position = from + 3 + n;
        c = from + 3;
    } else {
        from = DisplayListTake(3);
        if (modeWord >= 0) SetModeWord(modeWord);
        SetRenderMode(renderMode);
        if (modeWord >= 0) list->modeWord = modeWord;
        list->renderMode = renderMode;
        c = DisplayListTake(n);
    }
    if (from) {
        from[0] = {DL_LOAD_MATRIX, matrix};
        from[1] = {h->select, h->FrameWord(frame)};
        from[2] = {TEXTURE_SCALE, scale};
    }
    if (c) {
        if (environment) {
            const uint32_t fromB = p->colourB[0] | p->colourB[1] << 8 | p->colourB[2] << 16;
            const uint32_t b = MixColour(fromB, run->hasEnd ? run->endB : fromB, f);
            *c++ = {ENVIRONMENT_COLOUR, (run->green ? SwapRedGreen(b) : b) | 255u << 24};
        }
        c[0] = {0x00040004, walk.quad};
        c[1] = {PRIMITIVE_COLOUR, a | intensity << 24};
        c[2] = {0x020100B1, 0x30200};
        if (lying) c[3] = {TEXTURE_SCALE, scale};
    }
    if (!from || !c) list->Forget();
}

} // namespace

void ParticleDrawSprite(ParticleSlot* p, ViewRecord* view)
{
    HeldHeader own;   // asked for and given back by this sprite alone
    ListState list;   // nothing known of the list
    EffectRun run;
    DrawSprite<false>(p, ParticleViewDepth(p->header.position, view), &own, SpriteWalk(view), &list, &run);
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
        std::memcpy(static_cast<void*>(&s_Probe), p, sizeof s_Probe);
        s_Probe.header.position[1] += 10.24f;
        CollisionResult below;
        MoveWithCollision(&s_Probe.header, at[0], s_Probe.header.position[1] - 102400.0f, at[2],
                          MovementClassRow(MOVEMENT_ROW_SIGHT), &below);
        if (!below.object) return;
        ground = below.objectPoint[1];
        float q[4];
        QuatFromDirection(q, below.normal);
        QuatRotation(m, q);
        MatPreRotateX(m, MATH_HALF_PI);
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
    VecLimitLength(place, WORLD_LIMIT);
    m[12] = place[0];
    m[13] = place[1];
    m[14] = place[2];
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0x100000);
    DrawShadowBlob(m, 1, static_cast<int32_t>(alpha));
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0);
}

namespace {

// ParticlesDraw's walk over the active list: what the view sees, each particle's matrix once a
// frame, the model or sprite, its shadow, and the trail segment from its matrix (also for a
// particle out of sight). InPool when the whole pool lies below 4 GB.
template <bool InPool>
void DrawActive(ParticleSystem* system, ViewRecord* view)
{
    const SpriteWalk walk(view);
    const int32_t parity = walk.parity;
    const ViewRecord* single = walk.single;
    HeldHeader held;
    ListState state;
    EffectRun run;
    const ViewCube cube(view);
    const ListHeader& list = system->activeList;
    for (void* at = list.head; at; at = *reinterpret_cast<void**>(static_cast<char*>(at) + list.nextOffset)) {
        ParticleSlot* p = static_cast<ParticleSlot*>(at);
        const bool drawnBefore = (p->flags & PARTICLE_MATRIX_BUILT) != 0;
        const bool model = p->effect.model >= 0;
        bool visible = !p->header.region || (p->header.region->visibilityMask & view->mask);
        if (visible && !(p->flags & PARTICLE_CARRIED) && !model) {
            // The largest of the three (std::max's comparisons, in its order).
            float h = p->size[2] * p->size[0];
            if (h < p->size[2] * p->size[1]) h = p->size[2] * p->size[1];
            if (h < p->size[2]) h = p->size[2];
            h = h * 1.4142135f * 0.5f;
            visible = cube.Sees(p->header.position, h);
        }
        float* matrix = p->trail.matrix[parity];
        if (visible) {
            // The depth in this view; with one view it is also the one the matrix is built for.
            const float depth = DepthIn(view->cameraCopy, p->header.position);
            if (!drawnBefore) {
                if (model || !PlainSpriteMatrix(p, matrix, walk, depth))
                    ParticleBuildMatrix(p, matrix, single, single == view ? depth : ParticleViewDepth(p->header.position, single));
                p->flags |= PARTICLE_MATRIX_BUILT;
            }
            if (model) {
                state.Forget();
                SampleStaticLights(&g_WorldState, p->header.position, &p->lightSet[parity]);
                DrawSimpObject(ObjectIndexAddress(&g_WorldState, p->effect.model), matrix, &p->lightSet[parity], 0,
                               -1);
            } else {
                DrawSprite<InPool>(p, depth, &held, walk, &state, &run);
            }
            if (p->effect.flags & EFFECT_SHADOW) {
                state.Forget();
                ParticleDrawShadow(p, view);
            }
        } else if (!drawnBefore && p->trail.trailCount != 0) {
            ParticleBuildMatrix(p);
        }
        if (!drawnBefore && p->trail.trailCount != 0 && !(p->effect.flags & EFFECT_TRAIL_ON_OWNER)) {
            state.Forget();
            AppendTrailsFromMatrix(&g_RenderEffects, &p->trail, matrix);
        }
    }
}

} // namespace

void ParticlesDraw(ParticleSystem* system, ViewRecord* view)
{
    if (!system || !view || system->activeList.count == 0 || !system->activeList.head) return;
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x020400BA, 0x20);
    DlEmit(0x020600BA, 0x80);
    DlEmit(0x021400BA, 0);
    DlEmit(0xB6, 0x62000);
    if (PoolFitsCommandWords(system)) DrawActive<true>(system, view);
    else DrawActive<false>(system, view);
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0x100000);
    DlEmit(0x020600BA, 0);
    DlEmit(0x020400BA, 0x10);
}

void ParticlesDraw(void* view)
{
    ParticlesDraw(g_ParticleSystem, static_cast<ViewRecord*>(view));
}
