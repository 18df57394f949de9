// softraster.cpp -- Video_Soft's drawing: texture decoding, vertex transform and lighting,
// near-plane clipping, triangle, fill and texture rectangles, the mode-word colour terms and the
// render mode's depth test and blending.
#include "drivers/soft/softraster.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "drivers/common/bytes.h"
#include "drivers/gfxdll.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr float DECAL_SLOPE = 1.0f / 4096.0f;   // decal surfaces pass within this of the stored depth
constexpr float NEAR_W = 1.0e-5f;               // w at or below this lies behind the eye
constexpr uint32_t MAX_CLIPPED = 9;             // a triangle cut by two planes has at most 5 corners

// ---- Bytes ----------------------------------------------------------------------------------

// Entry i of the offset table of bytes bytes at table: [start, end) from the table's start.
bool TableEntry(const uint8_t* table, size_t bytes, uint32_t i, uint32_t* start, uint32_t* end)
{
    if (!table || bytes < 8) return false;
    const uint32_t count = DriverReadU32(table);
    if (i >= count || count > (bytes - 4) / 4 - 1) return false;
    *start = DriverReadU32(table + 4 + 4 * size_t{i});
    *end = DriverReadU32(table + 8 + 4 * size_t{i});
    return *start <= *end && *end <= bytes;
}

uint32_t RowBytes(uint8_t format, int32_t width)
{
    switch (format) {
    case GFXDLL_FORMAT_I8: return static_cast<uint32_t>(width);
    case GFXDLL_FORMAT_RGBA5551: return 2u * static_cast<uint32_t>(width);
    case GFXDLL_FORMAT_I4: return (static_cast<uint32_t>(width) + 1) / 2;
    case GFXDLL_FORMAT_IA44: return static_cast<uint32_t>(width);
    default: return 0;
    }
}

// ---- Colours --------------------------------------------------------------------------------

// n / d for every n up to d, divided once: the same values the division gives, without a
// division per pixel.
template <int D>
struct Fractions {
    float of[D + 1];
    constexpr Fractions() : of{}
    {
        for (int n = 0; n <= D; ++n) of[n] = static_cast<float>(n) / static_cast<float>(D);
    }
};
constexpr Fractions<255> BYTE_UNIT;
constexpr Fractions<31> FIVE_BIT_UNIT;
constexpr Fractions<15> NIBBLE_UNIT;

inline SoftRgba FromWord(uint32_t word)
{
    return SoftRgba{BYTE_UNIT.of[word & 0xFF], BYTE_UNIT.of[(word >> 8) & 0xFF], BYTE_UNIT.of[(word >> 16) & 0xFF],
                    BYTE_UNIT.of[word >> 24]};
}

// 0..1 to a byte, rounded; below 0 (and undefined values) 0, from 1 up 255.
inline uint32_t ToByte(float v)
{
    const float c = std::min(v > 0.0f ? v : 0.0f, 1.0f);
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

SoftRgba Mul(const SoftRgba& a, const SoftRgba& b)
{
    return SoftRgba{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

SoftRgba Lerp(const SoftRgba& a, const SoftRgba& b, float f)
{
    return SoftRgba{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a};
}

SoftRgba AddScaled(const SoftRgba& a, const SoftRgba& b, float f)
{
    return SoftRgba{a.r + b.r * f, a.g + b.g * f, a.b + b.b * f, a.a};
}

SoftRgba Grey(float v)
{
    return SoftRgba{v, v, v, v};
}

inline SoftRgba From5551(uint32_t v)
{
    return SoftRgba{FIVE_BIT_UNIT.of[(v >> 11) & 31], FIVE_BIT_UNIT.of[(v >> 6) & 31], FIVE_BIT_UNIT.of[(v >> 1) & 31],
                    (v & 1) ? 1.0f : 0.0f};
}

// One term of the mode-word table. Colour terms carry the product of their alphas; alpha terms
// carry their value in every channel.
SoftRgba Term(DlTerm term, const SoftRgba& t, const SoftRgba& v, const SoftRgba& p, const SoftRgba& e)
{
    switch (term) {
    case DlTerm::One: return Grey(1.0f);
    case DlTerm::T: return t;
    case DlTerm::TV: return Mul(t, v);
    case DlTerm::TE: return Mul(t, e);
    case DlTerm::TEV: return Mul(Mul(t, e), v);
    case DlTerm::P: return p;
    case DlTerm::PV: return Mul(p, v);
    case DlTerm::V: return v;
    case DlTerm::E: return e;
    case DlTerm::EV: return Mul(e, v);
    case DlTerm::TVlerpE: return Lerp(Mul(t, v), e, e.a);
    case DlTerm::PVlerpE: return Lerp(Mul(p, v), e, e.a);
    case DlTerm::TVaddE: return AddScaled(Mul(t, v), e, e.a);
    case DlTerm::PVaddE: return AddScaled(Mul(p, v), e, e.a);
    case DlTerm::TP: return Mul(t, p);
    case DlTerm::ElerpP:
        return SoftRgba{e.r + (p.r - e.r) * t.r, e.g + (p.g - e.g) * t.g, e.b + (p.b - e.b) * t.b,
                        e.a + (p.a - e.a) * t.a};
    case DlTerm::TaPa: return Grey(t.a * p.a);
    case DlTerm::TaEa: return Grey(t.a * e.a);
    case DlTerm::Ta: return Grey(t.a);
    case DlTerm::Pa: return Grey(p.a);
    case DlTerm::TaPaEa: return Grey(t.a * p.a * e.a);
    case DlTerm::TaVa: return Grey(t.a * v.a);
    case DlTerm::Va: return Grey(v.a);
    }
    return Grey(1.0f);
}

SoftRgba Combine(const SoftRaster& r, const SoftRgba& texel, const SoftRgba& shade)
{
    const DlModeWordRow& row = DlFindModeWord(r.modeWord);
    const SoftRgba p = FromWord(r.prim);
    const SoftRgba e = FromWord(r.env);
    SoftRgba out = Term(row.colour, texel, shade, p, e);
    out.a = Term(row.alpha, texel, shade, p, e).a;
    return out;
}

// Writes one pixel: replaced, or blended by its alpha when the render mode blends. The image
// itself stays opaque.
void Plot(SoftRaster& r, int32_t index, const SoftRgba& c, bool blend)
{
    SoftRgba out = c;
    if (blend) {
        const SoftRgba dst = FromWord(r.colour[index]);
        const float a = std::clamp(c.a, 0.0f, 1.0f);
        out = SoftRgba{c.r * a + dst.r * (1.0f - a), c.g * a + dst.g * (1.0f - a), c.b * a + dst.b * (1.0f - a), 1.0f};
    }
    r.colour[index] = ToByte(out.r) | ToByte(out.g) << 8 | ToByte(out.b) << 16 | 0xFFu << 24;
}

// ---- Textures -------------------------------------------------------------------------------

inline int32_t Wrap(int32_t i, int32_t size, bool clamp)
{
    if (clamp) return std::clamp(i, 0, size - 1);
    if ((size & (size - 1)) == 0) return i & (size - 1);   // a power of two: the same remainder
    const int32_t m = i % size;
    return m < 0 ? m + size : m;
}

// The texel a coordinate falls in. Far-off or undefined coordinates (a degenerate matrix) are
// kept where the conversion is defined. Rounded down: the conversion cuts toward zero, then a
// value below its cut steps down.
inline int32_t WholeTexel(float v)
{
    if (!(v == v)) return 0;
    const float c = std::clamp(v, -1.0e8f, 1.0e8f);
    const int32_t cut = static_cast<int32_t>(c);
    return c < static_cast<float>(cut) ? cut - 1 : cut;
}

// ---- Triangles ------------------------------------------------------------------------------

// A corner on its way to the screen: clip position, texels, shade.
struct Corner {
    float clip[4];
    float s, t;
    SoftRgba shade;
};

Corner LerpCorner(const Corner& a, const Corner& b, float f)
{
    Corner c;
    for (int k = 0; k < 4; ++k) c.clip[k] = a.clip[k] + (b.clip[k] - a.clip[k]) * f;
    c.s = a.s + (b.s - a.s) * f;
    c.t = a.t + (b.t - a.t) * f;
    c.shade = SoftRgba{a.shade.r + (b.shade.r - a.shade.r) * f, a.shade.g + (b.shade.g - a.shade.g) * f,
                       a.shade.b + (b.shade.b - a.shade.b) * f, a.shade.a + (b.shade.a - a.shade.a) * f};
    return c;
}

// Distance inside plane k: 0 the near plane (z + w >= 0), 1 in front of the eye (w > 0).
float Inside(const Corner& c, int plane)
{
    return plane == 0 ? c.clip[2] + c.clip[3] : c.clip[3] - NEAR_W;
}

uint32_t ClipPolygon(const Corner* in, uint32_t n, Corner* out, int plane)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Corner& a = in[i];
        const Corner& b = in[(i + 1) % n];
        const float da = Inside(a, plane), db = Inside(b, plane);
        if (da >= 0.0f && m < MAX_CLIPPED) out[m++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && m < MAX_CLIPPED) out[m++] = LerpCorner(a, b, da / (da - db));
    }
    return m;
}

// A corner on the screen: pixels, depth 0..1, 1/w and the attributes over w.
struct ScreenCorner {
    float x, y, z, invW;
    float sW, tW;
    SoftRgba shadeW;
};

ScreenCorner Project(const SoftRaster& r, const Corner& c)
{
    ScreenCorner p;
    p.invW = 1.0f / c.clip[3];
    p.x = c.clip[0] * p.invW * static_cast<float>(r.viewport[0]) / 4.0f + static_cast<float>(r.viewport[4]) / 4.0f;
    p.y = static_cast<float>(r.viewport[5]) / 4.0f - c.clip[1] * p.invW * static_cast<float>(r.viewport[1]) / 4.0f;
    p.z = (c.clip[2] * p.invW + 1.0f) * 0.5f;
    p.sW = c.s * p.invW;
    p.tW = c.t * p.invW;
    p.shadeW = SoftRgba{c.shade.r * p.invW, c.shade.g * p.invW, c.shade.b * p.invW, c.shade.a * p.invW};
    return p;
}

// ---- Triangles in spans -----------------------------------------------------------------------
// A triangle is covered row by row: its corners are snapped to 1/256 pixel, and the three edge
// functions, exact in 64-bit integers, give each row's first and last pixel whose centre lies
// inside (a pixel on an edge belongs to the triangle left or above it only, so triangles that
// share an edge never both draw a pixel). Each span then runs through one loop per stage, the
// stage's variant chosen once for the triangle: depth test, shade, texels, the mode word's
// colour and alpha terms, fog, and the write (replaced or blended).

constexpr int32_t SUBPIXEL_BITS = 8;
constexpr float SUBPIXEL = static_cast<float>(1 << SUBPIXEL_BITS);
constexpr int64_t HALF_PIXEL = int64_t{1} << (SUBPIXEL_BITS - 1);
// Corners farther out than this (pixels) are first cut to it: the edge functions stay well
// inside 64 bits, and the cut lies far outside any scissor.
constexpr float GUARD = 32768.0f;
// Fog: the factor grows linearly with the eye distance, from 0 at this share of the far plane to
// 1 at the far plane, so the near scene keeps its own colours and only the distance fades into
// the fog colour. (Read off the depth buffer's 0..1 scale, which crowds everything past a few
// hundred units into its last half percent, fog would wash the whole floor ahead of the eye.)
constexpr float FOG_START = 0.5f;

// The far plane of a perspective built for a near distance of 1, also when the camera's matrix
// is folded into it: every input row gives clip z = a x clip w with a = (far + 1) / (far - 1).
// 0 for a projection without w (orthographic).
float PerspectiveFar(const float m[16])
{
    int32_t row = 0;
    for (int32_t i = 1; i < 3; ++i)
        if (std::fabs(m[4 * i + 3]) > std::fabs(m[4 * row + 3])) row = i;
    if (!(std::fabs(m[4 * row + 3]) > 1e-6f)) return 0.0f;
    const float a = m[4 * row + 2] / m[4 * row + 3];
    return a > 1.0f ? (a + 1.0f) / (a - 1.0f) : 0.0f;
}

int64_t FloorDiv(int64_t a, int64_t b)   // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b)   // b > 0
{
    return -FloorDiv(-a, b);
}

// The pixels of one span that passed the depth test, with what the later stages need.
struct SpanPixels {
    int32_t count;
    int32_t offset[SOFT_WIDTH];   // pixels from the span's first
    float l[3][SOFT_WIDTH];       // the corners' weights at the pixel's centre
    float z[SOFT_WIDTH];
    float w[SOFT_WIDTH];
    SoftRgba texel[SOFT_WIDTH];
    SoftRgba shade[SOFT_WIDTH];
    SoftRgba out[SOFT_WIDTH];
};

// The mode word's terms, one loop per term; the compiler drops what a loop does not keep.
template <DlTerm K>
inline SoftRgba TermOf(const SoftRgba& t, const SoftRgba& v, const SoftRgba& p, const SoftRgba& e)
{
    return Term(K, t, v, p, e);
}

template <DlTerm K>
void ColourLoop(SpanPixels& s, const SoftRgba& p, const SoftRgba& e)
{
    for (int32_t i = 0; i < s.count; ++i) {
        const SoftRgba c = TermOf<K>(s.texel[i], s.shade[i], p, e);
        s.out[i].r = c.r;
        s.out[i].g = c.g;
        s.out[i].b = c.b;
    }
}

template <DlTerm K>
void AlphaLoop(SpanPixels& s, const SoftRgba& p, const SoftRgba& e)
{
    for (int32_t i = 0; i < s.count; ++i) s.out[i].a = TermOf<K>(s.texel[i], s.shade[i], p, e).a;
}

using TermLoop = void (*)(SpanPixels& s, const SoftRgba& p, const SoftRgba& e);

template <template <DlTerm> class Pick>
TermLoop LoopOf(DlTerm k)
{
    switch (k) {
    case DlTerm::One: return Pick<DlTerm::One>::run;
    case DlTerm::T: return Pick<DlTerm::T>::run;
    case DlTerm::TV: return Pick<DlTerm::TV>::run;
    case DlTerm::TE: return Pick<DlTerm::TE>::run;
    case DlTerm::TEV: return Pick<DlTerm::TEV>::run;
    case DlTerm::P: return Pick<DlTerm::P>::run;
    case DlTerm::PV: return Pick<DlTerm::PV>::run;
    case DlTerm::V: return Pick<DlTerm::V>::run;
    case DlTerm::E: return Pick<DlTerm::E>::run;
    case DlTerm::EV: return Pick<DlTerm::EV>::run;
    case DlTerm::TVlerpE: return Pick<DlTerm::TVlerpE>::run;
    case DlTerm::PVlerpE: return Pick<DlTerm::PVlerpE>::run;
    case DlTerm::TVaddE: return Pick<DlTerm::TVaddE>::run;
    case DlTerm::PVaddE: return Pick<DlTerm::PVaddE>::run;
    case DlTerm::TP: return Pick<DlTerm::TP>::run;
    case DlTerm::ElerpP: return Pick<DlTerm::ElerpP>::run;
    case DlTerm::TaPa: return Pick<DlTerm::TaPa>::run;
    case DlTerm::TaEa: return Pick<DlTerm::TaEa>::run;
    case DlTerm::Ta: return Pick<DlTerm::Ta>::run;
    case DlTerm::Pa: return Pick<DlTerm::Pa>::run;
    case DlTerm::TaPaEa: return Pick<DlTerm::TaPaEa>::run;
    case DlTerm::TaVa: return Pick<DlTerm::TaVa>::run;
    case DlTerm::Va: return Pick<DlTerm::Va>::run;
    }
    return Pick<DlTerm::One>::run;
}

template <DlTerm K>
struct PickColour {
    static void run(SpanPixels& s, const SoftRgba& p, const SoftRgba& e) { ColourLoop<K>(s, p, e); }
};
template <DlTerm K>
struct PickAlpha {
    static void run(SpanPixels& s, const SoftRgba& p, const SoftRgba& e) { AlphaLoop<K>(s, p, e); }
};

// The texels at whole texel coordinates already wrapped or clamped into the image, one loop
// per pixel format.
void FetchTexels(const SoftTexture& tex, uint32_t paletteMode, const int32_t* s, const int32_t* t, SoftRgba* out,
                 int32_t n)
{
    const bool paletted = paletteMode != 0 && tex.palette != nullptr;
    switch (tex.format) {
    case GFXDLL_FORMAT_RGBA5551:
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = tex.pixels + size_t{tex.rowBytes} * static_cast<size_t>(t[i]) + 2 * static_cast<size_t>(s[i]);
            out[i] = From5551(uint32_t{p[0]} << 8 | p[1]);
        }
        return;
    case GFXDLL_FORMAT_IA44:
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t v = tex.pixels[size_t{tex.rowBytes} * static_cast<size_t>(t[i]) + static_cast<size_t>(s[i])];
            const float c = NIBBLE_UNIT.of[v >> 4];
            out[i] = SoftRgba{c, c, c, NIBBLE_UNIT.of[v & 15]};
        }
        return;
    case GFXDLL_FORMAT_I4:
        if (!paletted) {
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t pair = tex.pixels[size_t{tex.rowBytes} * static_cast<size_t>(t[i]) + static_cast<size_t>(s[i] / 2)];
                out[i] = Grey(NIBBLE_UNIT.of[(s[i] & 1) ? pair & 15u : pair >> 4u]);
            }
            return;
        }
        break;
    default:
        if (!paletted) {
            for (int32_t i = 0; i < n; ++i)
                out[i] = Grey(BYTE_UNIT.of[tex.pixels[size_t{tex.rowBytes} * static_cast<size_t>(t[i]) +
                                                      static_cast<size_t>(s[i])]]);
            return;
        }
        break;
    }
    // Colour-indexed formats go through the shared fetch: its palette rules in one place.
    for (int32_t i = 0; i < n; ++i) out[i] = SoftFetchTexel(tex, s[i], t[i], paletteMode);
}

// Writes the span's pixels: replaced, or blended by their alpha; the image stays opaque.
template <bool Blend>
void WriteSpan(SoftRaster& r, int32_t first, const SpanPixels& s)
{
    uint32_t* row = r.colour + first;
    for (int32_t i = 0; i < s.count; ++i) {
        SoftRgba c = s.out[i];
        uint32_t& pixel = row[s.offset[i]];
        if (Blend) {
            const SoftRgba dst = FromWord(pixel);
            const float a = std::clamp(c.a, 0.0f, 1.0f);
            c = SoftRgba{c.r * a + dst.r * (1.0f - a), c.g * a + dst.g * (1.0f - a), c.b * a + dst.b * (1.0f - a), 1.0f};
        }
        pixel = ToByte(c.r) | ToByte(c.g) << 8 | ToByte(c.b) << 16 | 0xFFu << 24;
    }
}

enum class DepthKind { None, LessEqual, Decal };

// One span of a triangle for the fused loop: count pixels from (x, y).
struct FusedRun {
    int32_t x, y, count;
};

// Everything of one triangle that stays the same over its spans.
struct TriangleSetup {
    ScreenCorner v[3];
    float area;
    // The per-pixel rule the spans are held to: the corners' edge functions in floats, which
    // edges own their pixels, and the box of pixels tested. Off for a triangle cut at the guard.
    bool exact;
    bool topLeft[3];
    int32_t box[4];   // first x, first y, last x, last y
    bool smooth, textured, blend, depthWrite, fog;
    DepthKind depth;
    SoftRgba flat, p, e, fogColour;
    float fogFar;   // the perspective's far plane; 0 for an orthographic projection
    TermLoop colour, alpha;
    // The fused loop for this triangle's spans, or null for the staged one.
    void (*fused)(SoftRaster& r, const TriangleSetup& t, const FusedRun* runs, int32_t count);
};

// The weights of the three corners at a pixel's centre: each the edge function of the opposite
// edge over the triangle's doubled area, the same arithmetic for every pixel wherever it lies in
// its span, so a surface drawn twice (a second layer, a decal) meets its own depth exactly.
inline float EdgeAt(const ScreenCorner& a, const ScreenCorner& b, float px, float py)
{
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

template <DepthKind Depth>
void DepthStage(const SoftRaster& r, const TriangleSetup& t, int32_t x, int32_t y, int32_t count, SpanPixels& s)
{
    const float* stored = r.depth + y * SOFT_WIDTH + x;
    const ScreenCorner& v0 = t.v[0];
    const ScreenCorner& v1 = t.v[1];
    const ScreenCorner& v2 = t.v[2];
    const float py = static_cast<float>(y) + 0.5f;
    // Every pixel of the span first (a loop without branches), then the test.
    float l0[SOFT_WIDTH], l1[SOFT_WIDTH], l2[SOFT_WIDTH], z[SOFT_WIDTH];
    for (int32_t i = 0; i < count; ++i) {
        const float px = static_cast<float>(x + i) + 0.5f;
        l0[i] = EdgeAt(v1, v2, px, py) / t.area;
        l1[i] = EdgeAt(v2, v0, px, py) / t.area;
        l2[i] = EdgeAt(v0, v1, px, py) / t.area;
        z[i] = l0[i] * v0.z + l1[i] * v1.z + l2[i] * v2.z;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool pass = true;
        if (Depth == DepthKind::LessEqual) pass = z[i] <= stored[i];
        if (Depth == DepthKind::Decal) pass = z[i] <= stored[i] + DECAL_SLOPE;
        if (!pass) continue;
        s.offset[n] = i;
        s.l[0][n] = l0[i];
        s.l[1][n] = l1[i];
        s.l[2][n] = l2[i];
        s.z[n] = z[i];
        ++n;
    }
    s.count = n;
}

// The span loops in vector registers: 4 lanes on every x86-64 processor, and 8 lanes, compiled
// for 256-bit vectors without fused multiply-add, where the processor has them. Both draw the
// same pixels; SoftRaster::lanes says which one a frame uses.
namespace narrow {
constexpr int32_t LANES = 4;
#include "drivers/soft/softlanes.inc"
} // namespace narrow

#if defined(__x86_64__)
#define SOFT_WIDE_LANES 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
constexpr int32_t LANES = 8;
#include "drivers/soft/softlanes.inc"
} // namespace wide
#pragma GCC pop_options
#endif

using narrow::EyeDistanceShare;

// WriteSpan for a span whose every pixel is written, in the lanes the frame draws with.
template <bool Blend>
void WriteRunIn(SoftRaster& r, int32_t first, const SpanPixels& s)
{
#if defined(SOFT_WIDE_LANES)
    if (r.lanes == 8) return wide::WriteRun<Blend>(r, first, s);
#endif
    narrow::WriteRun<Blend>(r, first, s);
}

// One span of a triangle: count pixels from (x, y).
void DrawSpan(SoftRaster& r, const TriangleSetup& t, int32_t x, int32_t y, int32_t count, SpanPixels& s)
{
    switch (t.depth) {
    case DepthKind::None: DepthStage<DepthKind::None>(r, t, x, y, count, s); break;
    case DepthKind::LessEqual: DepthStage<DepthKind::LessEqual>(r, t, x, y, count, s); break;
    case DepthKind::Decal: DepthStage<DepthKind::Decal>(r, t, x, y, count, s); break;
    }
    if (s.count == 0) return;

    const ScreenCorner& v0 = t.v[0];
    const ScreenCorner& v1 = t.v[1];
    const ScreenCorner& v2 = t.v[2];
    const float* l0 = s.l[0];
    const float* l1 = s.l[1];
    const float* l2 = s.l[2];
    for (int32_t i = 0; i < s.count; ++i) {
        const float q = l0[i] * v0.invW + l1[i] * v1.invW + l2[i] * v2.invW;
        const float w = 1.0f / q;   // a select, not a branch: the loop runs four pixels at once
        s.w[i] = q != 0.0f ? w : 0.0f;
    }
    if (t.smooth) {
        for (int32_t i = 0; i < s.count; ++i) {
            const float w = s.w[i];
            s.shade[i] = SoftRgba{(l0[i] * v0.shadeW.r + l1[i] * v1.shadeW.r + l2[i] * v2.shadeW.r) * w,
                                  (l0[i] * v0.shadeW.g + l1[i] * v1.shadeW.g + l2[i] * v2.shadeW.g) * w,
                                  (l0[i] * v0.shadeW.b + l1[i] * v1.shadeW.b + l2[i] * v2.shadeW.b) * w,
                                  (l0[i] * v0.shadeW.a + l1[i] * v1.shadeW.a + l2[i] * v2.shadeW.a) * w};
        }
    } else {
        for (int32_t i = 0; i < s.count; ++i) s.shade[i] = t.flat;
    }
    const SoftTexture& tex = r.texture;
    if (t.textured && tex.valid) {
        int32_t ss[SOFT_WIDTH], tt[SOFT_WIDTH];
        for (int32_t i = 0; i < s.count; ++i) {
            const float w = s.w[i];
            ss[i] = Wrap(WholeTexel((l0[i] * v0.sW + l1[i] * v1.sW + l2[i] * v2.sW) * w), tex.width, r.clampS);
            tt[i] = Wrap(WholeTexel((l0[i] * v0.tW + l1[i] * v1.tW + l2[i] * v2.tW) * w), tex.height, r.clampT);
        }
        FetchTexels(tex, (r.otherMode >> DL_OM_PALETTE) & 3, ss, tt, s.texel, s.count);
    } else {
        for (int32_t i = 0; i < s.count; ++i) s.texel[i] = Grey(1.0f);
    }
    t.colour(s, t.p, t.e);
    t.alpha(s, t.p, t.e);
    if (t.fog) {
        const SoftRgba& f = t.fogColour;
        const float far = t.fogFar;
        for (int32_t i = 0; i < s.count; ++i) {
            const float share = EyeDistanceShare(far, s.z[i]);
            const float k = std::clamp((share - FOG_START) / (1.0f - FOG_START), 0.0f, 1.0f);
            SoftRgba& c = s.out[i];
            c.r += (f.r - c.r) * k;
            c.g += (f.g - c.g) * k;
            c.b += (f.b - c.b) * k;
        }
    }
    const int32_t first = y * SOFT_WIDTH + x;
    if (t.blend) WriteSpan<true>(r, first, s);
    else WriteSpan<false>(r, first, s);
    if (t.depthWrite) {
        float* depth = r.depth + first;
        for (int32_t i = 0; i < s.count; ++i) depth[s.offset[i]] = s.z[i];
    }
}

// Whether a pixel's centre lies inside by the edge functions in floats; a centre on an edge
// belongs to the triangle left or above it only. Each edge function is EdgeAt's arithmetic:
// its first product, the row's, is taken once per row.
struct RowCover {
    float row[3];              // (b.x - a.x) (py - a.y) of edge k, a = corner k + 1, b = corner k + 2
    float slope[3], start[3];  // b.y - a.y and a.x
    bool topLeft[3];

    RowCover(const TriangleSetup& t, int32_t y)
    {
        const float py = static_cast<float>(y) + 0.5f;
        for (int k = 0; k < 3; ++k) {
            const ScreenCorner& a = t.v[(k + 1) % 3];
            const ScreenCorner& b = t.v[(k + 2) % 3];
            row[k] = (b.x - a.x) * (py - a.y);
            slope[k] = b.y - a.y;
            start[k] = a.x;
            topLeft[k] = t.topLeft[k];
        }
    }

    bool Covers(int32_t x) const
    {
        const float px = static_cast<float>(x) + 0.5f;
        for (int k = 0; k < 3; ++k) {
            const float e = row[k] - slope[k] * (px - start[k]);
            if (!(e > 0.0f || (e == 0.0f && topLeft[k]))) return false;
        }
        return true;
    }

    // Whether the span lo..hi (lo <= hi) already has the ends the checks would give it: its
    // first and last pixels covered and the pixels just outside them (within the box) not. The
    // four pixels are checked at once, each lane with Covers' arithmetic.
    bool Settled(int32_t lo, int32_t hi, int32_t boxFirst, int32_t boxLast) const
    {
        using narrow::FL;
        using narrow::IL;
        const FL px = __builtin_convertvector((IL{lo - 1, lo, hi, hi + 1}), FL) + 0.5f;
        IL inside = IL{} - 1;
        for (int k = 0; k < 3; ++k) {
            const FL e = row[k] - slope[k] * (px - start[k]);
            inside &= (e > 0.0f) | ((e == 0.0f) & (topLeft[k] ? -1 : 0));
        }
        return inside[1] && inside[2] && !(lo > boxFirst && inside[0]) && !(hi < boxLast && inside[3]);
    }
};

// A corner snapped to the subpixel grid.
struct FixedCorner {
    int64_t x, y;
};

// Covers a snapped triangle (counter-clockwise on the y-down screen: its edge functions are
// positive inside) and draws its spans within the scissor.
void CoverTriangle(SoftRaster& r, const TriangleSetup& t, const FixedCorner* v, SpanPixels& s)
{
    const FixedCorner& a = v[0];
    const FixedCorner& b = v[1];
    const FixedCorner& c = v[2];
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0) return;
    // Edge k runs from corner k + 1 to k + 2, as the old per-pixel test named them.
    // Each edge bounds a row's span at FloorDiv(atRow, |perPixel|), atRow being its value at
    // pixel (0, row) less the bias. atRow grows by perRow from row to row, so that quotient is
    // stepped with its remainder: the same integers as a division per row.
    struct EdgeStep {
        int64_t quotient, remainder;   // FloorDiv(atRow, divisor) and what is left over
        int64_t stepQuotient, stepRemainder;
        int64_t divisor;               // |perPixel|, or 0 for an edge along the row
        int64_t perPixel;
        int64_t atRow, perRow;         // stepped for an edge along the row
    } edges[3];
    const int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    const int64_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const int64_t rowFirst = std::max<int64_t>(r.scissor[1], CeilDiv(minY - HALF_PIXEL, int64_t{1} << SUBPIXEL_BITS));
    const int64_t rowLast = std::min<int64_t>(r.scissor[3], FloorDiv(maxY - HALF_PIXEL, int64_t{1} << SUBPIXEL_BITS));
    const int64_t colFirst = std::max<int64_t>(r.scissor[0], CeilDiv(minX - HALF_PIXEL, int64_t{1} << SUBPIXEL_BITS));
    const int64_t colLast = std::min<int64_t>(r.scissor[2], FloorDiv(maxX - HALF_PIXEL, int64_t{1} << SUBPIXEL_BITS));
    if (rowFirst > rowLast || colFirst > colLast) return;
    for (int k = 0; k < 3; ++k) {
        const FixedCorner& p = v[(k + 1) % 3];
        const FixedCorner& q = v[(k + 2) % 3];
        const int64_t dx = q.x - p.x, dy = q.y - p.y;
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        const int64_t py = rowFirst * (int64_t{1} << SUBPIXEL_BITS) + HALF_PIXEL;
        const int64_t px = HALF_PIXEL;   // pixel column 0
        EdgeStep& e = edges[k];
        e.atRow = dx * (py - p.y) - dy * (px - p.x) - (topLeft ? 0 : 1);
        e.perRow = dx << SUBPIXEL_BITS;
        e.perPixel = -(dy << SUBPIXEL_BITS);
        e.divisor = e.perPixel < 0 ? -e.perPixel : e.perPixel;
        e.quotient = e.remainder = e.stepQuotient = e.stepRemainder = 0;
        if (e.divisor != 0) {
            e.quotient = FloorDiv(e.atRow, e.divisor);
            e.remainder = e.atRow - e.quotient * e.divisor;
            e.stepQuotient = FloorDiv(e.perRow, e.divisor);
            e.stepRemainder = e.perRow - e.stepQuotient * e.divisor;
        }
    }
    // The fused loop takes the triangle's spans in one call, in row order.
    FusedRun runs[SOFT_HEIGHT];
    int32_t runCount = 0;
    for (int64_t y = rowFirst; y <= rowLast; ++y) {
        int64_t lo = colFirst, hi = colLast;
        for (EdgeStep& e : edges) {
            // Inside where atRow + x perPixel >= 0: from -FloorDiv(atRow, perPixel) on for a
            // positive perPixel (CeilDiv(-atRow, perPixel)), up to FloorDiv(atRow, -perPixel)
            // for a negative one.
            if (e.perPixel > 0) lo = std::max(lo, -e.quotient);
            else if (e.perPixel < 0) hi = std::min(hi, e.quotient);
            else if (e.atRow < 0) hi = lo - 1;
            if (e.divisor != 0) {
                e.quotient += e.stepQuotient;
                e.remainder += e.stepRemainder;
                if (e.remainder >= e.divisor) {
                    e.remainder -= e.divisor;
                    ++e.quotient;
                }
            } else {
                e.atRow += e.perRow;
            }
        }
        if (lo > hi) continue;
        if (t.exact) {
            // The edge functions in floats grow or shrink steadily along a row, so the pixels
            // they cover form one run: move the snapped ends to that run's ends (at most a
            // pixel, where a corner's rounding moved an edge across a pixel's centre).
            const int32_t row = static_cast<int32_t>(y);
            if (row < t.box[1] || row > t.box[3]) continue;
            lo = std::max<int64_t>(lo, t.box[0]);
            hi = std::min<int64_t>(hi, t.box[2]);
            const RowCover cover(t, row);
            if (!(lo <= hi && cover.Settled(static_cast<int32_t>(lo), static_cast<int32_t>(hi), t.box[0], t.box[2]))) {
                while (lo <= hi && !cover.Covers(static_cast<int32_t>(lo))) ++lo;
                while (lo > t.box[0] && lo <= hi && cover.Covers(static_cast<int32_t>(lo - 1))) --lo;
                while (hi >= lo && !cover.Covers(static_cast<int32_t>(hi))) --hi;
                while (hi < t.box[2] && hi >= lo && cover.Covers(static_cast<int32_t>(hi + 1))) ++hi;
            }
            if (lo > hi) continue;
        }
        if (!t.fused) {
            DrawSpan(r, t, static_cast<int32_t>(lo), static_cast<int32_t>(y), static_cast<int32_t>(hi - lo + 1), s);
            continue;
        }
        if (runCount == SOFT_HEIGHT) {   // rows lie within the scissor: not reached
            t.fused(r, t, runs, runCount);
            runCount = 0;
        }
        runs[runCount++] =
            FusedRun{static_cast<int32_t>(lo), static_cast<int32_t>(y), static_cast<int32_t>(hi - lo + 1)};
    }
    if (runCount > 0) t.fused(r, t, runs, runCount);
}

// Cuts a screen polygon (x, y only) to one side of a guard line: axis 0 x, 1 y; sign +1 keeps
// values up to +GUARD, -1 down to -GUARD.
uint32_t CutToGuard(const float (*in)[2], uint32_t n, float (*out)[2], int axis, float sign)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float* a = in[i];
        const float* b = in[(i + 1) % n];
        const float da = GUARD - sign * a[axis], db = GUARD - sign * b[axis];
        if (da >= 0.0f && m < MAX_CLIPPED) {
            out[m][0] = a[0];
            out[m][1] = a[1];
            ++m;
        }
        if ((da >= 0.0f) != (db >= 0.0f) && m < MAX_CLIPPED) {
            const float f = da / (da - db);
            out[m][0] = a[0] + (b[0] - a[0]) * f;
            out[m][1] = a[1] + (b[1] - a[1]) * f;
            ++m;
        }
    }
    return m;
}

// Rounded to the nearest subpixel in the processor's rounding, as lrintf does it, without a
// library call per corner.
inline int64_t RoundToInt(float v)
{
#if defined(__x86_64__)
    return _mm_cvtss_si64(_mm_set_ss(v));
#else
    return lrintf(v);
#endif
}

FixedCorner Snap(const float* p)
{
    return FixedCorner{RoundToInt(p[0] * SUBPIXEL), RoundToInt(p[1] * SUBPIXEL)};
}

// Draws a screen triangle whose corners run so that its edge functions are positive inside.
void FillTriangle(SoftRaster& r, const ScreenCorner& v0, const ScreenCorner& v1, const ScreenCorner& v2,
                  const SoftRgba* flat)
{
    const float area = EdgeAt(v0, v1, v2.x, v2.y);
    if (!(area > 0.0f)) return;

    TriangleSetup t;
    t.v[0] = v0;
    t.v[1] = v1;
    t.v[2] = v2;
    t.area = area;
    for (int k = 0; k < 3; ++k) {
        const ScreenCorner& a = t.v[(k + 1) % 3];
        const ScreenCorner& b = t.v[(k + 2) % 3];
        const float dx = b.x - a.x, dy = b.y - a.y;
        t.topLeft[k] = dy < 0.0f || (dy == 0.0f && dx > 0.0f);
    }
    const float minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
    const float minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
    t.box[0] = std::max(r.scissor[0], static_cast<int32_t>(std::max(floorf(minX), -1.0f)));
    t.box[2] = std::min(r.scissor[2], static_cast<int32_t>(std::min(ceilf(maxX), 4096.0f)));
    t.box[1] = std::max(r.scissor[1], static_cast<int32_t>(std::max(floorf(minY), -1.0f)));
    t.box[3] = std::min(r.scissor[3], static_cast<int32_t>(std::min(ceilf(maxY), 4096.0f)));
    const auto outside = [](float x, float y) { return !(fabsf(x) <= GUARD && fabsf(y) <= GUARD); };
    t.exact = !outside(v0.x, v0.y) && !outside(v1.x, v1.y) && !outside(v2.x, v2.y);
    // A triangle held to its box draws nothing when the box is empty (off the screen or the
    // scissor): its modes need not be read.
    if (t.exact && (t.box[0] > t.box[2] || t.box[1] > t.box[3])) return;
    t.textured = r.texturing;
    t.smooth = flat == nullptr;
    t.flat = t.smooth ? Grey(1.0f) : *flat;
    const DlRenderModeBits mode = DlDecodeRenderMode(r.renderMode);
    t.blend = mode.blend;
    t.depthWrite = mode.depthWrite;
    t.depth = !mode.depthTest ? DepthKind::None
                              : mode.depthMode == DL_RM_DEPTH_DECAL ? DepthKind::Decal : DepthKind::LessEqual;
    t.fog = mode.fog && (r.geometryMode & DL_GEOM_FOG) != 0;
    t.fogColour = FromWord(r.fog);
    t.fogFar = PerspectiveFar(r.projection);
    // Triangles come in runs of one mode word: its row is looked up once per run.
    // Each drawing thread keeps its own.
    thread_local uint32_t s_RowWord = r.modeWord;
    thread_local const DlModeWordRow* s_Row = &DlFindModeWord(r.modeWord);
    if (r.modeWord != s_RowWord) {
        s_RowWord = r.modeWord;
        s_Row = &DlFindModeWord(r.modeWord);
    }
    const DlModeWordRow& row = *s_Row;
    t.p = FromWord(r.prim);
    t.e = FromWord(r.env);
    t.colour = LoopOf<PickColour>(row.colour);
    t.alpha = LoopOf<PickAlpha>(row.alpha);
#if defined(SOFT_WIDE_LANES)
    if (r.lanes == 8) t.fused = wide::PickFused(t, t.textured && r.texture.valid, row);
    else t.fused = narrow::PickFused(t, t.textured && r.texture.valid, row);
#else
    t.fused = narrow::PickFused(t, t.textured && r.texture.valid, row);
#endif

    thread_local SpanPixels s;   // one scratch span for each thread that draws
    float corners[MAX_CLIPPED][2] = {{v0.x, v0.y}, {v1.x, v1.y}, {v2.x, v2.y}};
    uint32_t n = 3;
    if (!t.exact) {
        float cut[MAX_CLIPPED][2];
        n = CutToGuard(corners, n, cut, 0, 1.0f);
        n = CutToGuard(cut, n, corners, 0, -1.0f);
        n = CutToGuard(corners, n, cut, 1, 1.0f);
        n = CutToGuard(cut, n, corners, 1, -1.0f);
    }
    for (uint32_t i = 1; i + 1 < n; ++i) {
        const FixedCorner fixed[3] = {Snap(corners[0]), Snap(corners[i]), Snap(corners[i + 1])};
        CoverTriangle(r, t, fixed, s);
    }
}

void Normalise(float v[3])
{
    const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
        for (int k = 0; k < 3; ++k) v[k] /= length;
}

// The 3 x 3 part of m applied to the row vector v.
void Rotate(const float m[16], const float v[3], float out[3])
{
    for (int j = 0; j < 3; ++j) out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
}

} // namespace

// ---- Textures -------------------------------------------------------------------------------

SoftTexture SoftTextureView(const uint8_t* table, size_t tableBytes, bool record, uint32_t image, uint32_t palette)
{
    SoftTexture view;
    uint32_t start, end;
    if (!TableEntry(table, tableBytes, 0, &start, &end) || end - start < 8) return view;
    const uint8_t* head = table + start;
    uint32_t pixelStart, pixelEnd;
    if (record) {
        // Format block, then a nested table of one entry holding the rows.
        view.format = head[0];
        view.width = head[2];
        view.height = head[3];
        uint32_t nestStart, nestEnd, rowsStart, rowsEnd;
        if (!TableEntry(table, tableBytes, 1, &nestStart, &nestEnd)) return view;
        if (!TableEntry(table + nestStart, nestEnd - nestStart, 0, &rowsStart, &rowsEnd)) return view;
        pixelStart = nestStart + rowsStart;
        pixelEnd = nestStart + rowsEnd;
    } else {
        const uint32_t records = (end - start) / 8;
        const uint32_t images = std::min<uint32_t>(head[6], records);
        if (images == 0) return view;
        image %= images;
        const uint8_t* rec = head + 8 * size_t{image};
        const int8_t we = static_cast<int8_t>(rec[2]), he = static_cast<int8_t>(rec[3]);
        if (we < -3 || we > 2 || he < -3 || he > 2) return view;
        view.format = rec[0];
        view.width = 1 << (we + 6);
        view.height = 1 << (he + 6);
        if (!TableEntry(table, tableBytes, 1 + image, &pixelStart, &pixelEnd)) return view;
        const uint32_t palettes = head[7];
        uint32_t palStart, palEnd;
        if (palettes > 0 && TableEntry(table, tableBytes, 1 + images + palette % palettes, &palStart, &palEnd)) {
            view.palette = table + palStart;
            view.paletteEntries = (palEnd - palStart) / 2;
        }
    }
    view.rowBytes = RowBytes(view.format, view.width);
    if (view.width <= 0 || view.height <= 0 || view.rowBytes == 0) return view;
    if (size_t{view.rowBytes} * static_cast<size_t>(view.height) > pixelEnd - pixelStart) return view;
    view.pixels = table + pixelStart;
    view.valid = true;
    return view;
}

SoftRgba SoftFetchTexel(const SoftTexture& texture, int32_t s, int32_t t, uint32_t paletteMode)
{
    if (!texture.valid || s < 0 || t < 0 || s >= texture.width || t >= texture.height) return Grey(1.0f);
    const uint8_t* row = texture.pixels + size_t{texture.rowBytes} * static_cast<size_t>(t);
    uint32_t index;
    switch (texture.format) {
    case GFXDLL_FORMAT_RGBA5551: return From5551(uint32_t{row[2 * s]} << 8 | row[2 * s + 1]);
    case GFXDLL_FORMAT_IA44:
        return SoftRgba{static_cast<float>(row[s] >> 4) / 15.0f, static_cast<float>(row[s] >> 4) / 15.0f,
                        static_cast<float>(row[s] >> 4) / 15.0f, static_cast<float>(row[s] & 15) / 15.0f};
    case GFXDLL_FORMAT_I4: {
        const uint8_t pair = row[s / 2];
        index = (s & 1) ? pair & 15u : pair >> 4u;
        if (paletteMode == 0 || !texture.palette) return Grey(static_cast<float>(index) / 15.0f);
        break;
    }
    default:
        index = row[s];
        if (paletteMode == 0 || !texture.palette) return Grey(static_cast<float>(index) / 255.0f);
        break;
    }
    // Colour-indexed: the palette's 16-bit entry, most significant byte first.
    if (index >= texture.paletteEntries) return Grey(1.0f);
    const uint8_t* entry = texture.palette + 2 * size_t{index};
    if (paletteMode == 3) {
        const float i = static_cast<float>(entry[0]) / 255.0f;
        return SoftRgba{i, i, i, static_cast<float>(entry[1]) / 255.0f};
    }
    return From5551(uint32_t{entry[0]} << 8 | entry[1]);
}

// ---- State ----------------------------------------------------------------------------------

// 8 where the processor has 256-bit integer vectors (and the program was built for x86-64),
// else 4.
static int32_t ProcessorLanes()
{
#if defined(SOFT_WIDE_LANES)
    static const int32_t lanes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2")) ? 8 : 4;
    return lanes;
#else
    return 4;
#endif
}

void SoftRasterClear(SoftRaster& raster)
{
    for (int32_t i = 0; i < SOFT_PIXELS; ++i) {
        raster.colour[i] = 0xFF000000u;
        raster.depth[i] = SOFT_DEPTH_FAR;
    }
}

void SoftRasterResetState(SoftRaster& r)
{
    for (int k = 0; k < 16; ++k) r.model[k] = r.projection[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    const int16_t viewport[8] = {2 * SOFT_WIDTH, 2 * SOFT_HEIGHT, 1023, 0, 2 * SOFT_WIDTH, 2 * SOFT_HEIGHT, 0, 0};
    memcpy(r.viewport, viewport, sizeof viewport);
    r.scissor[0] = 0;
    r.scissor[1] = 0;
    r.scissor[2] = SOFT_WIDTH - 1;
    r.scissor[3] = SOFT_HEIGHT - 1;
    r.geometryMode = 0;
    r.otherMode = 0;
    r.renderMode = 0;
    r.modeWord = 13;
    r.prim = 0xFFFFFFFFu;
    r.env = 0xFFFFFFFFu;
    r.fog = 0;
    r.blend = 0;
    r.fill = 0;
    memset(r.ambient, 0, sizeof r.ambient);
    memset(r.lightColour, 0, sizeof r.lightColour);
    memset(r.lightDirection, 0, sizeof r.lightDirection);
    r.lightCount = 0;
    r.texturing = false;
    r.scaleS = r.scaleT = DL_TEXTURE_SCALE_HALF;
    r.texture = SoftTexture{};
    r.clampS = r.clampT = false;
    memset(r.slots, 0, sizeof r.slots);
    r.rectCorners[0] = r.rectCorners[1] = 0;
    r.rectPosition[0] = r.rectPosition[1] = 0;
    r.lanes = ProcessorLanes();
    r.rectPending = false;
}

// ---- Vertices -------------------------------------------------------------------------------

void SoftRasterLoadVertices(SoftRaster& r, const uint8_t* vertices, uint32_t first, uint32_t count)
{
    // The light's direction is the same for every vertex of the command: normalised once.
    float direction[3] = {static_cast<float>(r.lightDirection[0]), static_cast<float>(r.lightDirection[1]),
                          static_cast<float>(r.lightDirection[2])};
    Normalise(direction);
    // The turned normal feeds only lighting and generated texel coordinates.
    const bool turns = (r.geometryMode & (DL_GEOM_LIGHTING | DL_GEOM_TEXGEN | DL_GEOM_TEXGEN_LINEAR)) != 0;
    for (uint32_t i = 0; i < count && first + i < DL_VERTEX_SLOTS; ++i) {
        const uint8_t* v = vertices + size_t{i} * DL_VERTEX_BYTES;
        SoftVertex& out = r.slots[first + i];
        const float p[4] = {static_cast<float>(DriverReadI16(v + DL_VERTEX_X)), static_cast<float>(DriverReadI16(v + DL_VERTEX_Y)),
                            static_cast<float>(DriverReadI16(v + DL_VERTEX_Z)), 1.0f};
        float eye[4];
        for (int j = 0; j < 4; ++j)
            eye[j] = p[0] * r.model[j] + p[1] * r.model[4 + j] + p[2] * r.model[8 + j] + r.model[12 + j];
        for (int j = 0; j < 4; ++j)
            out.clip[j] = eye[0] * r.projection[j] + eye[1] * r.projection[4 + j] + eye[2] * r.projection[8 + j] +
                          eye[3] * r.projection[12 + j];

        const uint8_t* c = v + DL_VERTEX_COLOUR;
        const float alpha = static_cast<float>(c[3]) / 255.0f;
        float normal[3] = {static_cast<float>(static_cast<int8_t>(c[0])), static_cast<float>(static_cast<int8_t>(c[1])),
                           static_cast<float>(static_cast<int8_t>(c[2]))};
        float turned[3] = {0.0f, 0.0f, 0.0f};
        if (turns) {
            Rotate(r.model, normal, turned);
            Normalise(turned);
        }
        if (r.geometryMode & DL_GEOM_LIGHTING) {
            float light = 0.0f;
            if (r.lightCount > 0) {
                const float* d = direction;
                light = std::max(0.0f, turned[0] * d[0] + turned[1] * d[1] + turned[2] * d[2]);
            }
            float rgb[3];
            for (int k = 0; k < 3; ++k)
                rgb[k] = std::min(255.0f, static_cast<float>(r.ambient[k]) + static_cast<float>(r.lightColour[k]) * light);
            out.shade = SoftRgba{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, alpha};
        } else if (r.geometryMode & DL_GEOM_SHADE) {
            out.shade = SoftRgba{static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
                                 static_cast<float>(c[2]) / 255.0f, alpha};
        } else {
            out.shade = Grey(1.0f);
        }

        if (r.geometryMode & (DL_GEOM_TEXGEN | DL_GEOM_TEXGEN_LINEAR)) {
            out.s = (1.0f + turned[0]) * 0.5f * static_cast<float>(r.texture.width);
            out.t = (1.0f + turned[1]) * 0.5f * static_cast<float>(r.texture.height);
        } else {
            SoftRasterSetTexCoords(r, first + i, DriverReadI16(v + DL_VERTEX_S), DriverReadI16(v + DL_VERTEX_T));
        }
    }
}

void SoftRasterSetTexCoords(SoftRaster& r, uint32_t slot, int16_t s, int16_t t)
{
    if (slot >= DL_VERTEX_SLOTS) return;
    const float perTexel = static_cast<float>(DL_TEXCOORD_PER_TEXEL) * 65536.0f;
    r.slots[slot].s = static_cast<float>(s) * static_cast<float>(r.scaleS) / perTexel;
    r.slots[slot].t = static_cast<float>(t) * static_cast<float>(r.scaleT) / perTexel;
}

void SoftRasterTriangle(SoftRaster& r, uint32_t a, uint32_t b, uint32_t c)
{
    if (a >= DL_VERTEX_SLOTS || b >= DL_VERTEX_SLOTS || c >= DL_VERTEX_SLOTS) return;
    Corner corners[3];
    const uint32_t slots[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const SoftVertex& v = r.slots[slots[k]];
        memcpy(corners[k].clip, v.clip, sizeof v.clip);
        corners[k].s = v.s;
        corners[k].t = v.t;
        corners[k].shade = v.shade;
    }
    ScreenCorner screen[MAX_CLIPPED];
    uint32_t n = 3;
    const auto inFront = [](const Corner& k) { return Inside(k, 0) >= 0.0f && Inside(k, 1) >= 0.0f; };
    if (inFront(corners[0]) && inFront(corners[1]) && inFront(corners[2])) {
        // Nothing to cut: the clipped polygon would be the triangle itself.
        for (uint32_t i = 0; i < n; ++i) screen[i] = Project(r, corners[i]);
    } else {
        Corner nearCut[MAX_CLIPPED], frontCut[MAX_CLIPPED];
        const uint32_t n1 = ClipPolygon(corners, 3, nearCut, 0);
        n = ClipPolygon(nearCut, n1, frontCut, 1);
        if (n < 3) return;
        for (uint32_t i = 0; i < n; ++i) screen[i] = Project(r, frontCut[i]);
    }
    // Twice the signed area with y down: front faces (counter-clockwise with y up) are negative.
    float area = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const ScreenCorner& p = screen[i];
        const ScreenCorner& q = screen[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
    }
    if (area == 0.0f || !isfinite(area)) return;
    if ((r.geometryMode & DL_GEOM_CULL_BACK) && area > 0.0f) return;

    const SoftRgba flat = r.slots[a].shade;
    const SoftRgba* flatShade = (r.geometryMode & DL_GEOM_SMOOTH) ? nullptr : &flat;
    for (uint32_t i = 1; i + 1 < n; ++i) {
        if (area < 0.0f) FillTriangle(r, screen[0], screen[i + 1], screen[i], flatShade);
        else FillTriangle(r, screen[0], screen[i], screen[i + 1], flatShade);
    }
}

void SoftRasterLine(SoftRaster& r, uint32_t a, uint32_t b)
{
    if (a >= DL_VERTEX_SLOTS || b >= DL_VERTEX_SLOTS) return;
    const SoftVertex& va = r.slots[a];
    const SoftVertex& vb = r.slots[b];
    if (!(va.clip[3] > 0.0f) || !(vb.clip[3] > 0.0f)) return;
    Corner ends[2];
    for (int k = 0; k < 2; ++k) {
        const SoftVertex& v = k == 0 ? va : vb;
        memcpy(ends[k].clip, v.clip, sizeof v.clip);
        ends[k].s = ends[k].t = 0.0f;
        ends[k].shade = v.shade;
    }
    const ScreenCorner p = Project(r, ends[0]);
    const ScreenCorner q = Project(r, ends[1]);
    const float dx = q.x - p.x, dy = q.y - p.y;
    if (!isfinite(p.x) || !isfinite(p.y) || !isfinite(dx) || !isfinite(dy)) return;
    // One pixel per column (or row, along the steeper axis) between the ends, each at the line's
    // height at the pixel's centre; only the columns inside the scissor are walked.
    const bool alongX = fabsf(dx) >= fabsf(dy);
    const float start = alongX ? p.x : p.y, delta = alongX ? dx : dy;
    const float minorStart = alongX ? p.y : p.x, minorDelta = alongX ? dy : dx;
    const int32_t low = alongX ? r.scissor[0] : r.scissor[1], high = alongX ? r.scissor[2] : r.scissor[3];
    const float first = std::clamp(floorf(std::min(start, start + delta)), static_cast<float>(low) - 1.0f,
                                   static_cast<float>(high) + 1.0f);
    const float last = std::clamp(floorf(std::max(start, start + delta)), static_cast<float>(low) - 1.0f,
                                  static_cast<float>(high) + 1.0f);
    const bool smooth = (r.geometryMode & DL_GEOM_SMOOTH) != 0;
    const bool blend = DlDecodeRenderMode(r.renderMode).blend;
    for (int32_t m = std::max(low, static_cast<int32_t>(first)); m <= std::min(high, static_cast<int32_t>(last)); ++m) {
        const float f =
            delta != 0.0f ? std::clamp((static_cast<float>(m) + 0.5f - start) / delta, 0.0f, 1.0f) : 0.0f;
        const int32_t minor = static_cast<int32_t>(floorf(minorStart + minorDelta * f));
        const int32_t x = alongX ? m : minor, y = alongX ? minor : m;
        if (x < r.scissor[0] || x > r.scissor[2] || y < r.scissor[1] || y > r.scissor[3]) continue;
        const SoftRgba& s0 = ends[0].shade;
        const SoftRgba& s1 = ends[1].shade;
        const SoftRgba shade = smooth ? SoftRgba{s0.r + (s1.r - s0.r) * f, s0.g + (s1.g - s0.g) * f,
                                                 s0.b + (s1.b - s0.b) * f, s0.a + (s1.a - s0.a) * f}
                                      : s0;
        Plot(r, y * SOFT_WIDTH + x, Combine(r, Grey(1.0f), shade), blend);
    }
}

// ---- Rectangles -----------------------------------------------------------------------------

namespace {

// How much nearer than its neighbour a pixel must lie to be an outline: its distance from the
// eye, read from the depth (1 - depth falls as the distance grows), at least 10 % shorter.
constexpr float INK_STEP = 1.1f;

// The pen-and-ink fill: the colour over every pixel of the rectangle but the outlines, which
// keep the image's colour. A pixel is an outline when a neighbour (left, right, above, below,
// on the screen) lies clearly farther away, or is background.
void InkFill(SoftRaster& r, int32_t left, int32_t top, int32_t right, int32_t bottom, const SoftRgba& colour)
{
    const uint32_t word = ToByte(colour.r) | ToByte(colour.g) << 8 | ToByte(colour.b) << 16 | 0xFFu << 24;
    thread_local uint8_t outline[SOFT_PIXELS];   // one for each thread that draws, as the spans
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            const int32_t i = y * SOFT_WIDTH + x;
            const float nearness = 1.0f - r.depth[i];
            bool edge = false;
            const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4 && !edge; ++k) {
                const int32_t nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || nx >= SOFT_WIDTH || ny < 0 || ny >= SOFT_HEIGHT) continue;
                edge = nearness > (1.0f - r.depth[ny * SOFT_WIDTH + nx]) * INK_STEP;
            }
            outline[i] = edge ? 1 : 0;
        }
    }
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (!outline[y * SOFT_WIDTH + x]) r.colour[y * SOFT_WIDTH + x] = word;
}

// The text mode word (dlformat.h): its glyphs are the rectangles the filter below serves.
constexpr uint32_t MODE_WORD_TEXT = 26;
constexpr uint32_t FILTER_BILINEAR = 2;

// One axis of a texture rectangle, sampled along count pixels from first: each pixel blends
// texels near[i] and far[i], far by weight[i]. Nearest sampling (weight 0) takes the texel
// under the pixel's leading edge; the filtered form blends the two texels whose centres lie
// either side of the pixel's centre.
struct RectAxis {
    int32_t nearTexel[SOFT_WIDTH];
    int32_t farTexel[SOFT_WIDTH];
    float weight[SOFT_WIDTH];
};
static_assert(SOFT_HEIGHT <= SOFT_WIDTH, "a rectangle's rows fit the axis arrays");

void SampleRectAxis(RectAxis& axis, int32_t first, int32_t count, float corner, float start, float step,
                    int32_t size, bool filtered)
{
    for (int32_t i = 0; i < count; ++i) {
        const float pixel = static_cast<float>(first + i) - corner;
        if (!filtered) {
            axis.nearTexel[i] = axis.farTexel[i] = std::clamp(static_cast<int32_t>(floorf(start + pixel * step)), 0, size - 1);
            axis.weight[i] = 0.0f;
            continue;
        }
        const float at = start + (pixel + 0.5f) * step - 0.5f;   // in texel centres
        const float whole = floorf(at);
        axis.nearTexel[i] = std::clamp(static_cast<int32_t>(whole), 0, size - 1);
        axis.farTexel[i] = std::clamp(static_cast<int32_t>(whole) + 1, 0, size - 1);
        axis.weight[i] = at - whole;
    }
}

// Four texels blended by their weights, colour weighted by alpha as well: a transparent
// texel's colour is no part of the picture (a masked tile leaves it black), so it lends the
// edge of a stroke no dark fringe; it only thins the coverage.
SoftRgba BlendTexels(const SoftRgba (&t)[4], const float (&w)[4])
{
    SoftRgba out{0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        const float cover = w[k] * t[k].a;
        out.r += cover * t[k].r;
        out.g += cover * t[k].g;
        out.b += cover * t[k].b;
        out.a += cover;
    }
    if (out.a > 0.0f) {
        out.r /= out.a;
        out.g /= out.a;
        out.b /= out.a;
    }
    return out;
}

} // namespace

void SoftRasterFillRect(SoftRaster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t left = std::max(x0, r.scissor[0]), right = std::min(x1 - 1, r.scissor[2]);
    const int32_t top = std::max(y0, r.scissor[1]), bottom = std::min(y1 - 1, r.scissor[3]);
    if (left > right || top > bottom) return;
    // The fill cycle paints the fill colour as it is; otherwise the primitive colour, blended by
    // its alpha when the render mode blends.
    const bool fillCycle = ((r.otherMode >> DL_OM_CYCLE) & 3) == 3;
    const SoftRgba colour = FromWord(fillCycle ? r.fill : r.prim);
    const bool blend = !fillCycle && (r.renderMode & DL_RM_BLEND) != 0;
    if (!fillCycle && DlRenderModeInk(r.renderMode)) {
        InkFill(r, left, top, right, bottom, colour);
        return;
    }
    thread_local SpanPixels s;
    const int32_t count = right - left + 1;
    for (int32_t i = 0; i < count; ++i) {
        s.offset[i] = i;
        s.out[i] = colour;
    }
    s.count = count;
    const uint32_t word = ToByte(colour.r) | ToByte(colour.g) << 8 | ToByte(colour.b) << 16 | 0xFFu << 24;
    for (int32_t y = top; y <= bottom; ++y) {
        if (blend) {
            WriteRunIn<true>(r, y * SOFT_WIDTH + left, s);
        } else {
            uint32_t* row = r.colour + y * SOFT_WIDTH + left;
            std::fill(row, row + count, word);
        }
    }
}

void SoftRasterTextureRect(SoftRaster& r, int32_t x0q, int32_t y0q, int32_t x1q, int32_t y1q, int16_t s, int16_t t,
                           uint16_t dsdx, uint16_t dtdy)
{
    // Pixels whose left (top) edge lies in [corner 0, corner 1).
    const int32_t left = std::max((x0q + 3) / 4, r.scissor[0]), right = std::min((x1q + 3) / 4 - 1, r.scissor[2]);
    const int32_t top = std::max((y0q + 3) / 4, r.scissor[1]), bottom = std::min((y1q + 3) / 4 - 1, r.scissor[3]);
    if (left > right || top > bottom) return;
    const bool blend = (r.renderMode & DL_RM_BLEND) != 0;
    const SoftTexture& tex = r.texture;
    const uint32_t paletteMode = (r.otherMode >> DL_OM_PALETTE) & 3;
    const float x0 = static_cast<float>(x0q) / 4.0f, y0 = static_cast<float>(y0q) / 4.0f;
    const float s0 = static_cast<float>(s) / static_cast<float>(DL_TEXCOORD_PER_TEXEL);
    const float t0 = static_cast<float>(t) / static_cast<float>(DL_TEXCOORD_PER_TEXEL);
    const float stepS = static_cast<float>(dsdx) / static_cast<float>(DL_TEXRECT_STEP_ONE);
    const float stepT = static_cast<float>(dtdy) / static_cast<float>(DL_TEXRECT_STEP_ONE);
    const DlModeWordRow& row = DlFindModeWord(r.modeWord);
    const TermLoop colour = LoopOf<PickColour>(row.colour), alpha = LoopOf<PickAlpha>(row.alpha);
    const SoftRgba p = FromWord(r.prim), e = FromWord(r.env);
    // Pictures keep nearest sampling, texel for texel as the tiles were drawn. Glyphs drawn
    // smaller than their tiles take the bilinear filter the text pass asks for, along each
    // direction they shrink in: nearest sampling there skips whole texel rows (every other
    // one at half size), and a stroke one texel thick vanishes.
    const bool textFilter = r.modeWord == MODE_WORD_TEXT && ((r.otherMode >> DL_OM_TEXTURE_FILTER) & 3) == FILTER_BILINEAR;
    const bool filterS = textFilter && stepS > 1.0f, filterT = textFilter && stepT > 1.0f;
    thread_local SpanPixels span;
    const int32_t count = right - left + 1;
    thread_local RectAxis columns, rows;
    for (int32_t i = 0; i < count; ++i) {
        span.offset[i] = i;
        span.shade[i] = Grey(1.0f);
    }
    span.count = count;
    if (tex.valid) {
        SampleRectAxis(columns, left, count, x0, s0, stepS, tex.width, filterS);
        SampleRectAxis(rows, top, bottom - top + 1, y0, t0, stepT, tex.height, filterT);
    }
    const bool filtered = tex.valid && (filterS || filterT);
    for (int32_t y = top; y <= bottom; ++y) {
        const int32_t j = y - top;
        if (!tex.valid) {
            for (int32_t i = 0; i < count; ++i) span.texel[i] = Grey(1.0f);
        } else if (!filtered) {
            int32_t texelRows[SOFT_WIDTH];
            std::fill(texelRows, texelRows + count, rows.nearTexel[j]);
            FetchTexels(tex, paletteMode, columns.nearTexel, texelRows, span.texel, count);
        } else {
            // The four texels around each pixel's sample: near and far column on the near
            // and far row.
            thread_local SoftRgba corner[4][SOFT_WIDTH];
            int32_t nearRow[SOFT_WIDTH], farRow[SOFT_WIDTH];
            std::fill(nearRow, nearRow + count, rows.nearTexel[j]);
            std::fill(farRow, farRow + count, rows.farTexel[j]);
            FetchTexels(tex, paletteMode, columns.nearTexel, nearRow, corner[0], count);
            FetchTexels(tex, paletteMode, columns.farTexel, nearRow, corner[1], count);
            FetchTexels(tex, paletteMode, columns.nearTexel, farRow, corner[2], count);
            FetchTexels(tex, paletteMode, columns.farTexel, farRow, corner[3], count);
            const float down = rows.weight[j];
            for (int32_t i = 0; i < count; ++i) {
                const float across = columns.weight[i];
                const SoftRgba texels[4] = {corner[0][i], corner[1][i], corner[2][i], corner[3][i]};
                const float weights[4] = {(1.0f - across) * (1.0f - down), across * (1.0f - down),
                                          (1.0f - across) * down, across * down};
                span.texel[i] = BlendTexels(texels, weights);
            }
        }
        colour(span, p, e);
        alpha(span, p, e);
        if (blend) WriteRunIn<true>(r, y * SOFT_WIDTH + left, span);
        else WriteRunIn<false>(r, y * SOFT_WIDTH + left, span);
    }
}
