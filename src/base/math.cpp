// math.cpp -- matrices, vectors, quaternions, angles, frame-scaled approaches and random numbers.
#include "base/math.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "base/gamewords.h"

// Shared state of the main generator. RandomInt, RandomFloat, RandomFloatRange, VecRandomNear and
// DecodeRandomRange all advance it, so one extra draw shifts every later value.
uint32_t g_RandomState = 0;
// State of the second generator. Only RandomInt2 advances it here, so its draws leave the main
// sequence untouched.
uint32_t g_RandomState2 = 0;

namespace {

// 1/32767 as the float the generators scale 15-bit draws by.
constexpr float RANDOM_SCALE = 0.000030518509f;
// A generator step is state = RANDOM_ADD - state * RANDOM_MUL in 32-bit unsigned arithmetic, which
// wraps modulo 2^32.
constexpr uint32_t RANDOM_ADD = 0x58348C2Du;    // 1479838765
constexpr uint32_t RANDOM_MUL = 0x57B5A4ADu;    // 1471521965
// Network games run their approaches faster so that remote players keep up.
constexpr float NET_RATE_SCALE = 3.5f;

// Built at compile time, so that it is ready before any static initialiser may use it. Compilers
// without a compile-time std::acos (the fuzzing build's) fill it when the program starts.
#if defined(__clang__)
#define ARCCOS_TABLE_CONSTEXPR const
#else
#define ARCCOS_TABLE_CONSTEXPR constexpr
#endif

// Entry i holds acos(i / (ARCCOS_TABLE_SIZE - 1)). The table runs evenly over cosines 0..1, from
// pi/2 at entry 0 down to 0 at the last entry.
ARCCOS_TABLE_CONSTEXPR std::array<float, ARCCOS_TABLE_SIZE> BuildArcCosTable()
{
    std::array<float, ARCCOS_TABLE_SIZE> table{};
    for (int32_t i = 0; i < ARCCOS_TABLE_SIZE; ++i) {
        table[i] = static_cast<float>(std::acos(static_cast<double>(i) / (ARCCOS_TABLE_SIZE - 1)));
    }
    return table;
}

ARCCOS_TABLE_CONSTEXPR std::array<float, ARCCOS_TABLE_SIZE> g_ArcCosTable = BuildArcCosTable();

// Matrices are 16 floats stored row by row. Points are row vectors multiplied on the left, so row
// 3 (m[12..14]) holds the translation.
void SetRow(float m[16], int row, float x, float y, float z, float w)
{
    m[row * 4 + 0] = x;
    m[row * 4 + 1] = y;
    m[row * 4 + 2] = z;
    m[row * 4 + 3] = w;
}

// The 3x3 rotation part of a quaternion's matrix, row by row.
void QuatRotation(const float q[4], float r[9])
{
    // q is (x, y, z, w) with w last. For a q that is not unit length, every entry is scaled by its
    // squared length.
    float x = q[0], y = q[1], z = q[2], w = q[3];
    r[0] = w * w + x * x - y * y - z * z;
    r[1] = 2 * z * w + 2 * x * y;
    r[2] = 2 * x * z - 2 * y * w;
    r[3] = 2 * x * y - 2 * z * w;
    r[4] = y * y + w * w - x * x - z * z;
    r[5] = 2 * w * x + 2 * y * z;
    r[6] = 2 * x * z + 2 * y * w;
    r[7] = 2 * y * z - 2 * w * x;
    r[8] = z * z + w * w - x * x - y * y;
}

// out = A x B for the affine A of rows x, y, z (their first three entries) and translation t.
// Each row of the product is a sum of b's rows scaled by A's entries, worked four lanes at a time
// in the same order as one entry at a time, so the results are the same to the bit. b is read by
// whole rows and A by single entries: both are read the way a matrix is mostly written just
// before (a product's rows, a rotation's single entries), which keeps the processor from waiting
// on a store it cannot hand on to a wider or narrower load. The last column is (0, 0, 0, 1)
// whatever b holds there: its lanes are cleared by their bits.
__attribute__((always_inline)) inline void AffineTimes(float out[16], const float x[3], const float y[3],
                                                       const float z[3], const float t[3], const float b[16])
{
    const Float4 b0 = LoadFloat4(b);
    const Float4 b1 = LoadFloat4(b + 4);
    const Float4 b2 = LoadFloat4(b + 8);
    const Float4 b3 = LoadFloat4(b + 12);
    const float* a[4] = {x, y, z, t};
    Float4 rows[4];
    for (int r = 0; r < 4; ++r) rows[r] = a[r][0] * b0 + a[r][1] * b1 + a[r][2] * b2;
    // Only the translation row adds b's fourth row, as a point's implied w of 1 would. Rows x, y
    // and z transform directions and take none of it.
    rows[3] += b3;
    const Bits4 keep = {-1, -1, -1, 0};
    const Bits4 one = {0, 0, 0, 0x3F800000};   // 1.0f
    for (int r = 0; r < 4; ++r) {
        Bits4 bits = reinterpret_cast<Bits4>(rows[r]) & keep;
        if (r == 3) bits |= one;
        StoreFloat4(out + 4 * r, reinterpret_cast<Float4>(bits));
    }
}

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Dot4(const float a[4], const float b[4])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

float Length3(const float v[3]) { return std::sqrt(Dot3(v, v)); }

// Rows a and b (first three columns): a' = c a + s b, b' = c b - s a.
void MixRows(float m[16], int a, int b, float c, float s)
{
    for (int k = 0; k < 3; ++k) {
        // Both old entries are read before either is written, so each new row is built from the
        // unmixed pair.
        float ra = m[a * 4 + k];
        float rb = m[b * 4 + k];
        m[a * 4 + k] = c * ra + s * rb;
        m[b * 4 + k] = c * rb - s * ra;
    }
}

// Columns a and b of all four rows: a' = c a - s b, b' = c b + s a.
void MixColumns(float m[16], int a, int b, float c, float s)
{
    for (int row = 0; row < 4; ++row) {
        float ca = m[row * 4 + a];
        float cb = m[row * 4 + b];
        m[row * 4 + a] = c * ca - s * cb;
        m[row * 4 + b] = c * cb + s * ca;
    }
}

// One step of a generator. While a demo plays the second frame counter stands for the state, so
// the value depends only on the frame; the result is still stored.
uint32_t StepGenerator(uint32_t* state)
{
    uint32_t base = g_DemoPlaying != 0 ? g_SecondFrameCounter : *state;
    // The product wraps modulo 2^32. From a zero state with no demo playing, the first step gives
    // RANDOM_ADD itself, which SwapHalves turns into 0x0C2D5834.
    uint32_t s = RANDOM_ADD - base * RANDOM_MUL;
    *state = s;
    return s;
}

// The low 15 bits move up to bits 16..30 and the high 16 bits move to the bottom. Bit 31 stays
// clear, so the result is never negative: 0x12345678 gives 0x56781234.
int32_t SwapHalves(uint32_t s) { return static_cast<int32_t>(((s & 0x7FFFu) << 16) | (s >> 16)); }

// Bits 16..30 of the state as a value 0..32767. Scaled by RANDOM_SCALE, it spans 0..1 inclusive.
float Draw15(uint32_t s) { return static_cast<float>((s >> 16) & 0x7FFFu); }

// Only DecayToZero and AccelerateToward use this. MoveToward and EaseToward take their rate
// unchanged.
float ScaleForNetwork(float rate) { return g_NetSessionOpen ? rate * NET_RATE_SCALE : rate; }

}  // namespace

// ---- Matrix builders ------------------------------------------------------------------------

void MatIdentity(float m[16])
{
    SetRow(m, 0, 1, 0, 0, 0);
    SetRow(m, 1, 0, 1, 0, 0);
    SetRow(m, 2, 0, 0, 1, 0);
    SetRow(m, 3, 0, 0, 0, 1);
}

void MatLoadIdentity(float m[16]) { MatIdentity(m); }

void MatTranslation(float m[16], float x, float y, float z)
{
    MatIdentity(m);
    // The translation goes into row 3, where MatTransformPoint adds it to every point.
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void MatScale(float m[16], float sx, float sy, float sz)
{
    MatIdentity(m);
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
}

// Uses the same sign layout as MatAxisRotation about (1, 0, 0) and as MatEulerRotation with only
// ax set, so these builders turn the same way.
void MatRotationX(float m[16], float a)
{
    float c = std::cos(a), s = std::sin(a);
    SetRow(m, 0, 1, 0, 0, 0);
    SetRow(m, 1, 0, c, s, 0);
    SetRow(m, 2, 0, -s, c, 0);
    SetRow(m, 3, 0, 0, 0, 1);
}

void MatRotationY(float m[16], float a)
{
    float c = std::cos(a), s = std::sin(a);
    SetRow(m, 0, c, 0, -s, 0);
    SetRow(m, 1, 0, 1, 0, 0);
    SetRow(m, 2, s, 0, c, 0);
    SetRow(m, 3, 0, 0, 0, 1);
}

void MatRotationZ(float m[16], float a)
{
    float c = std::cos(a), s = std::sin(a);
    SetRow(m, 0, c, s, 0, 0);
    SetRow(m, 1, -s, c, 0, 0);
    SetRow(m, 2, 0, 0, 1, 0);
    SetRow(m, 3, 0, 0, 0, 1);
}

// Equals MatRotationY(pi), but with exact zeros where the trigonometric version would leave the
// rounding of sin(pi).
void MatRotationY180(float m[16])
{
    MatIdentity(m);
    m[0] = -1;
    m[10] = -1;
}

// The axis (x, y, z) is used as given and must be unit length for a pure rotation. With (1, 0, 0)
// the rows reduce exactly to MatRotationX's.
void MatAxisRotation(float m[16], float a, float x, float y, float z)
{
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    SetRow(m, 0, x * x + c * (1 - x * x), t * x * y + z * s, t * x * z - y * s, 0);
    SetRow(m, 1, t * x * y - z * s, y * y + c * (1 - y * y), t * y * z + x * s, 0);
    SetRow(m, 2, t * x * z + y * s, t * y * z - x * s, z * z + c * (1 - z * z), 0);
    SetRow(m, 3, 0, 0, 0, 1);
}

// Built in one pass from the three sines and cosines. Setting any two angles to zero gives exactly
// the matching single-axis builder.
void MatEulerRotation(float m[16], float ax, float ay, float az)
{
    float cx = std::cos(ax), sx = std::sin(ax);
    float cy = std::cos(ay), sy = std::sin(ay);
    float cz = std::cos(az), sz = std::sin(az);
    SetRow(m, 0, cz * cy, cy * sz, -sy, 0);
    SetRow(m, 1, sx * sy * cz - sz * cx, sx * sy * sz + cz * cx, sx * cy, 0);
    SetRow(m, 2, cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cy * cx, 0);
    SetRow(m, 3, 0, 0, 0, 1);
}


void QuatToMatrix(const float q[4], float m[16])
{
    float r[9];
    QuatRotation(q, r);
    SetRow(m, 0, r[0], r[1], r[2], 0);
    SetRow(m, 1, r[3], r[4], r[5], 0);
    SetRow(m, 2, r[6], r[7], r[8], 0);
    SetRow(m, 3, 0, 0, 0, 1);
}

// Projects each point along d onto the plane y = h: p maps to (px - kx (py - h), h, pz - kz (py -
// h)). It divides by d[1], so d needs a nonzero y.
void MatShadowProjection(float m[16], const float d[3], float h)
{
    float kx = d[0] / d[1], kz = d[2] / d[1];
    MatIdentity(m);
    m[4] = -kx;
    m[5] = 0;
    m[6] = -kz;
    m[12] = h * kx;
    m[13] = h;
    m[14] = h * kz;
}

// Row 2 is d. Row 0 is (d[2], 0, -d[0]), which is perpendicular to d, unless |d[1]| reaches 0.99;
// there that vector would be near zero, so the x axis is used instead. Row 1 is row0 × d, and no
// row is rescaled.
void MatBasisFromDirection(float m[16], const float d[3])
{
    float r0[3] = {1, 0, 0};
    if (std::fabs(d[1]) < 0.99f) {
        r0[0] = d[2];
        r0[2] = -d[0];
    }
    float r1[3] = {r0[1] * d[2] - r0[2] * d[1], r0[2] * d[0] - r0[0] * d[2],
                   r0[0] * d[1] - r0[1] * d[0]};
    float r2[3] = {d[0], d[1], d[2]};
    SetRow(m, 0, r0[0], r0[1], r0[2], 0);
    SetRow(m, 1, r1[0], r1[1], r1[2], 0);
    SetRow(m, 2, r2[0], r2[1], r2[2], 0);
    SetRow(m, 3, 0, 0, 0, 1);
}

void MatOrtho(float m[16], float l, float r, float b, float t, float n, float f, float /*scale*/)
{
    float built[16] = {};
    // Maps x = l to -1 and x = r to +1; for example l = 0, r = 2 gives scale 1 and offset -1. It
    // maps z = n to +1 and z = f to -1.
    built[0] = 2.0f / (r - l);
    built[5] = 2.0f / (t - b);
    built[10] = 2.0f / (n - f);
    built[12] = (l + r) / (l - r);
    built[13] = (b + t) / (b - t);
    built[14] = (n + f) / (f - n);
    built[15] = 1.0f;
    MatCopy(m, built);
}

void MatPerspective(float m[16], uint16_t* normOut, float fovyDegrees, float aspect,
                    float /*near*/, float far, float scale)
{
    // Degrees become radians before halving, so c is scale times the cotangent of half the
    // vertical field of view.
    float c = scale / std::tan(fovyDegrees * 0.017453292519944444f * 0.5f);
    for (int k = 0; k < 16; ++k) {
        m[k] = 0.0f;
    }
    m[0] = c / aspect;
    m[5] = c;
    m[10] = -scale * (far + 1.0f) / (far - 1.0f);
    // With -scale in column 3 and m[15] left at 0, the output w is -scale * z, which
    // MatProjectPoint divides by.
    m[11] = -scale;
    m[14] = -2.0f * scale * far / (far - 1.0f);
    if (normOut) {
        *normOut = 1;
    }
}

// ---- Matrix operations ----------------------------------------------------------------------

void MatCopy(float dst[16], const float src[16])
{
    // memmove copes with overlapping buffers, and an identical pointer is skipped outright.
    if (dst != src) {
        std::memmove(dst, src, 16 * sizeof(float));
    }
}

void MatCopyOut(const float m[16], float dst[16]) { MatCopy(dst, m); }

void MatCopyIn(float dst[16], const float src[16]) { MatCopy(dst, src); }

void MatMultiply(float out[16], const float a[16], const float b[16])
{
    // The assert is active only in builds without NDEBUG. a's fourth column is ignored, and the
    // product's last column is forced to (0, 0, 0, 1).
    assert(out != a && out != b);
    AffineTimes(out, a, a + 4, a + 8, a + 12, b);
}

// Gives the rotation of q with translation t, times b, without building that matrix first.
void MatQuatMultiply(float out[16], const float q[4], const float t[3], const float b[16])
{
    float r[9];
    QuatRotation(q, r);
    AffineTimes(out, r, r + 3, r + 6, t, b);
}

// Full 4x4 product that keeps every column. Use it for projections, where MatMultiply's affine
// shortcut would discard the w column.
void MatMultiply4x4(float out[16], const float a[16], const float b[16])
{
    assert(out != a && out != b);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] +
                             a[r * 4 + 3] * b[12 + c];
        }
    }
}

void MatInverse(float dst[16], const float src[16])
{
    const float* m = src;
    // Only the 3x3 part's determinant is taken, so the inverse is that of an affine matrix whose
    // last column is treated as (0, 0, 0, 1).
    float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                m[2] * (m[4] * m[9] - m[5] * m[8]);
    // For a singular 3x3 part, dst receives a plain copy of src.
    if (det == 0.0f) {
        MatCopy(dst, src);
        return;
    }
    float k = 1.0f / det;
    float inv[16];
    inv[0] = (m[5] * m[10] - m[6] * m[9]) * k;
    inv[1] = (m[2] * m[9] - m[1] * m[10]) * k;
    inv[2] = (m[1] * m[6] - m[2] * m[5]) * k;
    inv[4] = (m[6] * m[8] - m[4] * m[10]) * k;
    inv[5] = (m[0] * m[10] - m[2] * m[8]) * k;
    inv[6] = (m[2] * m[4] - m[0] * m[6]) * k;
    inv[8] = (m[4] * m[9] - m[5] * m[8]) * k;
    inv[9] = (m[1] * m[8] - m[0] * m[9]) * k;
    inv[10] = (m[0] * m[5] - m[1] * m[4]) * k;
    for (int c = 0; c < 3; ++c) {
        // With p' = p R + t, the inverse is p = (p' - t) R⁻¹. Its translation is therefore -t R⁻¹,
        // computed here one column at a time.
        inv[12 + c] = -(m[12] * inv[c] + m[13] * inv[4 + c] + m[14] * inv[8 + c]);
    }
    inv[3] = inv[7] = inv[11] = 0.0f;
    inv[15] = 1.0f;
    MatCopy(dst, inv);
}

// Pre-rotations mix rows, giving rotation(a) × m for the matching MatRotationX/Y/Z builder. The Y
// version passes -sin because that builder's row 0 carries -s in column 2.
void MatPreRotateX(float m[16], float a) { MixRows(m, 1, 2, std::cos(a), std::sin(a)); }

void MatPreRotateY(float m[16], float a) { MixRows(m, 0, 2, std::cos(a), -std::sin(a)); }

void MatPreRotateZ(float m[16], float a) { MixRows(m, 0, 1, std::cos(a), std::sin(a)); }

// Post-rotations mix the columns of all four rows, giving m × rotation(a). The translation row
// turns with the rest.
void MatPostRotateX(float m[16], float a) { MixColumns(m, 1, 2, std::cos(a), std::sin(a)); }

void MatPostRotateY(float m[16], float a) { MixColumns(m, 0, 2, std::cos(a), -std::sin(a)); }

void MatPostRotateZ(float m[16], float a) { MixColumns(m, 0, 1, std::cos(a), std::sin(a)); }

// Equals MatTranslation(x, y, z) × m: the offset is taken along m's own axes before it joins the
// translation.
void MatTranslateLocal(float m[16], float x, float y, float z)
{
    for (int c = 0; c < 3; ++c) {
        m[12 + c] += x * m[c] + y * m[4 + c] + z * m[8 + c];
    }
}

void MatAddTranslation(float m[16], float x, float y, float z)
{
    m[12] += x;
    m[13] += y;
    m[14] += z;
}

void MatAddTranslation(float m[16], const float v[3]) { MatAddTranslation(m, v[0], v[1], v[2]); }

// Gives scale(a, b, c) × m: each axis row is scaled and the translation row is left alone.
void MatScaleRows(float m[16], float a, float b, float c)
{
    const float k[3] = {a, b, c};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            m[r * 4 + col] *= k[r];
        }
    }
}

// Gives m × scale(a, b, c): every row, the translation included, is scaled column by column.
void MatScaleColumns(float m[16], float a, float b, float c)
{
    for (int r = 0; r < 4; ++r) {
        m[r * 4 + 0] *= a;
        m[r * 4 + 1] *= b;
        m[r * 4 + 2] *= c;
    }
}

// Exchanges rows 1 and 2 in the first three columns only; the fourth column and the translation
// row stay.
void MatSwapRows12(float m[16])
{
    for (int c = 0; c < 3; ++c) {
        float t = m[4 + c];
        m[4 + c] = m[8 + c];
        m[8 + c] = t;
    }
}

void MatClampToShort(float m[16])
{
    for (int k = 0; k < 16; ++k) {
        if (m[k] > 32767.0f) {
            m[k] = 32767.0f;
        } else if (m[k] < -32767.0f) {
            m[k] = -32767.0f;
        }
    }
}

void MatGetTranslation(const float m[16], float out[3])
{
    out[0] = m[12];
    out[1] = m[13];
    out[2] = m[14];
}

// Each output is the length of one axis row. A rotation scaled by MatScaleRows(a, b, c) gives back
// |a|, |b| and |c|.
void MatGetScale(const float m[16], float out[3])
{
    for (int r = 0; r < 3; ++r) {
        out[r] = Length3(&m[r * 4]);
    }
}

// p is copied into locals first, so out may be the same array as p.
void MatTransformPoint(const float m[16], const float p[3], float out[3])
{
    float x = p[0], y = p[1], z = p[2];
    out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

// in and out hold n consecutive xyz triples. Working in place is possible because each point is
// read before it is written.
void MatTransformPoints(const float m[16], const float* in, float* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        MatTransformPoint(m, in + 3 * i, out + 3 * i);
    }
}

void MatRotateVector(const float m[16], const float v[3], float out[3])
{
    float x = v[0], y = v[1], z = v[2];
    out[0] = x * m[0] + y * m[4] + z * m[8];
    out[1] = x * m[1] + y * m[5] + z * m[9];
    out[2] = x * m[2] + y * m[6] + z * m[10];
}

// Multiplies by the transpose of the 3x3 part. This undoes MatRotateVector only when that part is
// a pure rotation.
void MatInverseRotateVector(const float m[16], const float v[3], float out[3])
{
    float x = v[0], y = v[1], z = v[2];
    out[0] = x * m[0] + y * m[1] + z * m[2];
    out[1] = x * m[4] + y * m[5] + z * m[6];
    out[2] = x * m[8] + y * m[9] + z * m[10];
}

// w comes from the fourth column. A zero w leaves the transformed point undivided.
void MatProjectPoint(const float m[16], const float p[3], float out[3])
{
    float x = p[0], y = p[1], z = p[2];
    float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    MatTransformPoint(m, p, out);
    if (w != 0.0f) {
        out[0] /= w;
        out[1] /= w;
        out[2] /= w;
    }
}

// box is (min x, y, z, max x, y, z). For each axis, the smaller and the larger of every term is
// added to the translation, so the result encloses all eight transformed corners. out may be box,
// because a temporary holds the result.
void MatTransformBounds(const float m[16], const float box[6], float out[6])
{
    float result[6];
    for (int i = 0; i < 3; ++i) {
        float lo = m[12 + i], hi = m[12 + i];
        for (int j = 0; j < 3; ++j) {
            float a = m[4 * j + i] * box[j];
            float b = m[4 * j + i] * box[3 + j];
            lo += a < b ? a : b;
            hi += a < b ? b : a;
        }
        result[i] = lo;
        result[3 + i] = hi;
    }
    std::memcpy(out, result, sizeof(result));
}

// ---- Quaternions ----------------------------------------------------------------------------

void QuatMultiply(float out[4], const float a[4], const float b[4])
{
    // Components are (x, y, z, w). Copying into locals first lets out alias a or b.
    float ax = a[0], ay = a[1], az = a[2], aw = a[3];
    float bx = b[0], by = b[1], bz = b[2], bw = b[3];
    out[0] = ax * bw - ay * bz + az * by + aw * bx;
    out[1] = ay * bw + ax * bz - az * bx + aw * by;
    out[2] = az * bw + aw * bz - ax * by + ay * bx;
    out[3] = aw * bw - (ax * bx + ay * by + az * bz);
}

void QuatNormalize(float q[4])
{
    float len = std::sqrt(Dot4(q, q));
    // A zero quaternion is left as it is instead of being divided by zero.
    if (len == 0.0f) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        q[k] /= len;
    }
}

namespace {

// b, or -b when that is nearer to a; d receives the dot product with the chosen one.
void NearerTarget(const float a[4], const float b[4], float target[4], float* d)
{
    float dot = Dot4(a, b);
    // q and -q stand for the same rotation. Flipping b when the dot is negative takes the shorter
    // arc, so d is never negative afterwards.
    float sign = dot < -dot ? -1.0f : 1.0f;
    for (int k = 0; k < 4; ++k) {
        target[k] = sign * b[k];
    }
    *d = sign * dot;
}

void SlerpToTarget(float out[4], float t, const float a[4], const float target[4], float d)
{
    float angle = ArcCos(d);
    float s = std::sin(angle);
    // Since d is never negative, a zero sine occurs only at angle 0, where the formula would
    // divide by zero; a is returned instead.
    if (s == 0.0f) {
        std::memmove(out, a, 4 * sizeof(float));
        return;
    }
    float ka = std::sin((1.0f - t) * angle) / s;
    float kb = std::sin(t * angle) / s;
    float result[4];
    for (int k = 0; k < 4; ++k) {
        result[k] = a[k] * ka + target[k] * kb;
    }
    std::memcpy(out, result, sizeof(result));
}

}  // namespace

void QuatSlerp(float out[4], float t, const float a[4], const float b[4])
{
    float target[4], d;
    NearerTarget(a, b, target, &d);
    SlerpToTarget(out, t, a, target, d);
}

void QuatSlerpFast(float out[4], float t, const float a[4], const float b[4])
{
    float target[4], d;
    NearerTarget(a, b, target, &d);
    // For close quaternions, a linear blend followed by QuatNormalize replaces the sines. Larger
    // gaps fall back to the true slerp.
    if (d > 0.70710677f) {
        float result[4];
        for (int k = 0; k < 4; ++k) {
            result[k] = a[k] + t * (target[k] - a[k]);
        }
        QuatNormalize(result);
        std::memcpy(out, result, sizeof(result));
        return;
    }
    SlerpToTarget(out, t, a, target, d);
}

void QuatTurnToward(float q[4], const float target[4])
{
    float angle = ArcCos(Dot4(q, target));
    if (angle == 0.0f) {
        return;
    }
    // The step per frame grows with the remaining angle and has a constant part. t is that step as
    // a fraction of the gap, clamped to 0..1, so one call never passes the target.
    float step = (angle * 0.1388889f + 0.00017453292f) * g_FrameTicks;
    float t = step / angle;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    QuatSlerpFast(q, t, q, target);
}

void QuatFromDirection(float out[4], const float d[3])
{
    // Builds the rotation that turns +z onto d; a zero d gives the identity.
    float len = Length3(d);
    if (len == 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    float ux = d[0] / len, uy = d[1] / len, uz = d[2] / len;
    if (uz > 0.99999f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    if (uz < -0.99999f) {
        // Straight back along -z: half a turn about y (the identity would point the wrong way).
        out[0] = 0.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
        out[3] = 0.0f;
        return;
    }
    // The axis is z × u = (-uy, ux, 0) and the angle is acos(uz). For d = (1, 0, 0) that is a
    // quarter turn about +y, giving (0, 0.707, 0, 0.707).
    float ax = -uy, ay = ux;
    float alen = std::sqrt(ax * ax + ay * ay);
    if (alen != 0.0f) {
        ax /= alen;
        ay /= alen;
    }
    float half = ArcCos(uz) * 0.5f;
    float s = std::sin(half);
    out[0] = ax * s;
    out[1] = ay * s;
    out[2] = 0.0f;
    out[3] = std::cos(half);
}

// ---- Vectors and angles ---------------------------------------------------------------------

float VecDistance(const float a[3], const float b[3])
{
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Length3(d);
}

// Returns 1 only when v was shortened. For example, (3, 4, 0) with max 2.5 has length 5, so k =
// 0.5 gives (1.5, 2, 0).
int32_t VecLimitLength(float v[3], float max)
{
    float len2 = Dot3(v, v);
    if (len2 <= max * max) {
        return 0;
    }
    float len = std::sqrt(len2);
    if (len == 0.0f) {
        return 0;
    }
    float k = max / len;
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
    return 1;
}

void VecClampLength(float v[3], float max) { VecLimitLength(v, max); }

void VecReflect(float out[3], const float v[3], const float n[3], float k)
{
    // Computes v - (1 + k)(v·n) n with n taken as given, which needs unit length for the usual
    // result. k = 1 mirrors v off the plane; k = 0 removes the normal part.
    float f = Dot3(v, n) * (1.0f + k);
    float result[3] = {v[0] - n[0] * f, v[1] - n[1] * f, v[2] - n[2] * f};
    std::memcpy(out, result, sizeof(result));
}

void VecProjectOnPlane(float out[3], const float v[3], const float n[3])
{
    VecReflect(out, v, n, 0.0f);
}

void VecSlideOnPlane(float out[3], const float v[3], const float n[3])
{
    // Projects v onto the plane, then restores v's original length: v = (1, -1, 0) on n = (0, 1,
    // 0) gives (1.414, 0, 0). A v along n projects to zero and stays zero.
    float vlen = Length3(v);
    float w[3];
    VecProjectOnPlane(w, v, n);
    float wlen = Length3(w);
    if (wlen != 0.0f) {
        float k = vlen / wlen;
        w[0] *= k;
        w[1] *= k;
        w[2] *= k;
    }
    std::memcpy(out, w, sizeof(w));
}

namespace {
float Clamp1(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }
}  // namespace

float VecYawAngle(const float v[3])
{
    float x = v[0], z = v[2];
    // Yaw in the x-z plane, with 0 facing -z. (0, 0, -1) gives 0, (1, 0, 0) gives -pi/2, (-1, 0,
    // 0) gives pi/2 and (0, 0, 1) gives about -pi. A vector along y returns 0.
    float r = std::sqrt(x * x + z * z);
    if (r == 0.0f) {
        return 0.0f;
    }
    if (std::fabs(x) < std::fabs(z)) {
        // Near the z axis the sine side is the precise one: asin(-x / r) = acos(x / r) - pi/2.
        float side = ArcCos(Clamp1(x / r)) - MATH_HALF_PI;
        if (z <= 0.0f) {
            return side;
        }
        return x >= 0.0f ? -MATH_PI - side : MATH_PI - side;
    }
    // Nearer the x axis, the angle comes from the cosine against -z, and the sign of x picks the
    // turning direction.
    float angle = ArcCos(Clamp1(-z / r));
    return x < 0.0f ? angle : -angle;
}

float VecPitchAngle(const float v[3])
{
    float len = Length3(v);
    if (v[1] == 0.0f || len == 0.0f) {
        return 0.0f;
    }
    float ratio = v[1] / len;
    if (ratio < -1.0f || ratio > 1.0f) {
        return 0.0f;
    }
    // Pitch from the y share of the length. Straight up, (0, 1, 0), gives -pi/2 and straight down
    // gives pi/2; any v with y exactly 0 returns 0 early.
    return ArcCos(ratio) - MATH_HALF_PI;
}

void VecRandomNear(float out[3], float d[3], float spread)
{
    float r[3];
    for (float& value : r) {
        // RandomInt is never negative, so each component falls in -10000..9999 before the vector
        // is normalised.
        value = static_cast<float>(RandomInt() % 20000 - 10000);
    }
    float rlen = Length3(r);
    if (rlen != 0.0f) {
        r[0] /= rlen;
        r[1] /= rlen;
        r[2] /= rlen;
    }
    float dlen = Length3(d);
    // d is normalised in place, so the caller's vector changes. spread 0 returns d and spread 1
    // the random unit direction; values between blend without renormalising.
    if (dlen != 0.0f) {
        d[0] /= dlen;
        d[1] /= dlen;
        d[2] /= dlen;
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = d[k] + spread * (r[k] - d[k]);
    }
}

void WrapAngle(float* a)
{
    if (!std::isfinite(*a)) {
        *a = 0.0f;   // nothing sensible to wrap; a stepwise wrap would never end
        return;
    }
    // Values beyond 64 turns are first reduced with fmod, so the stepping loops run at most about
    // 64 times. The result lies in [-pi, pi).
    if (std::fabs(*a) > 64.0f * MATH_TWO_PI) {
        *a = std::fmod(*a, MATH_TWO_PI);
    }
    while (*a >= MATH_PI) {
        *a -= MATH_TWO_PI;
    }
    while (*a < -MATH_PI) {
        *a += MATH_TWO_PI;
    }
}

namespace {
// b moved by a whole turn when that brings it nearer to a (both already wrapped).
float NearerTurn(float a, float b)
{
    // Example: for a = 3.0 and b = -3.0, the direct gap of 6.0 exceeds the wrapped gap of about
    // 0.283, so b becomes about 3.283.
    if (b < a) {
        if (a - b > b + MATH_TWO_PI - a) {
            return b + MATH_TWO_PI;
        }
    } else if (b - a > a - (b - MATH_TWO_PI)) {
        return b - MATH_TWO_PI;
    }
    return b;
}
}  // namespace

float AngleDifference(float a, float b)
{
    WrapAngle(&a);
    WrapAngle(&b);
    // Signed shortest difference: AngleDifference(3.0, -3.0) is about -0.283 rather than 6.0.
    return a - NearerTurn(a, b);
}

float InterpolateAngle(float t, float from, float to)
{
    WrapAngle(&from);
    WrapAngle(&to);
    // Blends the shorter way round, then wraps the result. From 3.0 to -3.0 at t = 0.25 this gives
    // about 3.071 instead of 1.5.
    to = NearerTurn(from, to);
    float result = from + t * (to - from);
    WrapAngle(&result);
    return result;
}

float ArcCos(float x)
{
    // NaN is read as 0, giving pi/2, so it never reaches the table index.
    if (std::isnan(x)) {
        x = 0.0f;
    }
    // |x| sets a fractional table position, so x = 0.5 lands halfway and interpolates between two
    // neighbours. |x| ≥ 1 takes the last entry, 0.
    float s = std::fabs(x) * (ARCCOS_TABLE_SIZE - 1);
    float result;
    // Compared as a float first: converting a huge value to an integer is undefined.
    if (s >= static_cast<float>(ARCCOS_TABLE_SIZE - 1)) {
        result = g_ArcCosTable[ARCCOS_TABLE_SIZE - 1];
    } else {
        int32_t i = static_cast<int32_t>(s);
        result = g_ArcCosTable[i] + (g_ArcCosTable[i + 1] - g_ArcCosTable[i]) * (s - i);
    }
    // acos(-x) = pi - acos(x) mirrors negative inputs. x = -0.5 gives about 2.094, and x ≤ -1
    // gives pi.
    return x < 0.0f ? MATH_PI - result : result;
}

// ---- Frame-scaled approaches ----------------------------------------------------------------

float MoveToward(float value, float target, float rate)
{
    // The step scales with g_FrameTicks and stops at the target. Example: value 0, target 1, rate
    // 0.4 over 3 ticks steps 1.2, which clamps to 1.
    float step = rate * g_FrameTicks;
    if (value < target) {
        value += step;
        return value > target ? target : value;
    }
    if (value > target) {
        value -= step;
        return value < target ? target : value;
    }
    return value;
}

void MoveToward(float* value, float target, float rate)
{
    *value = MoveToward(*value, target, rate);
}

float DecayToZero(float value, float rate)
{
    // Same clamping toward zero, but the rate grows by NET_RATE_SCALE while a network session is
    // open: rate 0.1 then steps 0.35 per tick.
    float step = ScaleForNetwork(rate) * g_FrameTicks;
    if (value > 0.0f) {
        value -= step;
        return value < 0.0f ? 0.0f : value;
    }
    if (value < 0.0f) {
        value += step;
        return value > 0.0f ? 0.0f : value;
    }
    return value;
}

float AccelerateToward(float value, float rate, float limit)
{
    rate = ScaleForNetwork(rate);
    // At or past the limit in the rate's direction, the value is returned unchanged, even when it
    // lies beyond the limit.
    if ((rate > 0.0f && value >= limit) || (rate < 0.0f && value <= -limit)) {
        return value;
    }
    // Example: value -2 with rate 1, outside a network game, over one tick. Braking makes the rate
    // 1.5, so the result is -0.5.
    if ((value < 0.0f && rate > 0.0f) || (value > 0.0f && rate < 0.0f)) {
        rate *= 1.5f;   // braking is faster than speeding up
    }
    float result = value + rate * g_FrameTicks;
    if (rate >= 0.0f) {
        return result > limit ? limit : result;
    }
    return result < -limit ? -limit : result;
}

void EaseToward(float* p, float target, float fraction)
{
    // fraction 1 snaps at once, whatever g_FrameTicks is. Otherwise the gap shrinks by fraction
    // per tick, and an overshoot from many ticks clamps to the target.
    if (fraction == 1.0f) {
        *p = target;
        return;
    }
    float value = *p;
    if (value == target) {
        return;
    }
    float next = value + fraction * (target - value) * g_FrameTicks;
    if ((value < target && next > target) || (value > target && next < target)) {
        next = target;
    }
    *p = next;
}

// ---- Random numbers -------------------------------------------------------------------------

int32_t RandomInt() { return SwapHalves(StepGenerator(&g_RandomState)); }

int32_t RandomInt2() { return SwapHalves(StepGenerator(&g_RandomState2)); }

// Draw15 times RANDOM_SCALE spans 0..1, so the result lies in 0..x. It advances the same state as
// RandomInt.
float RandomFloat(float x) { return Draw15(StepGenerator(&g_RandomState)) * x * RANDOM_SCALE; }

float RandomFloatRange(float a, float b)
{
    // f runs from 0 to about 0.99999 in steps near 0.0001. f = 0 gives b exactly, and the largest
    // f gives almost exactly a.
    float f = static_cast<float>(RandomInt() % 10000) * 0.00010001f;
    return (1.0f - f) * b + f * a;
}

float DecodeRandomRange(uint32_t v)
{
    // The low 16 bits hold the base and the high 16 bits the range, each as the top half of a
    // float. 0x40003F80 gives base 1.0 and range 2.0, so the result falls in 1..3. A zero range
    // draws nothing and leaves the generator state as it was.
    float base = ShortFloatToFloat(v & 0xFFFFu);
    float range = ShortFloatToFloat(v >> 16);
    if (range == 0.0f) {
        return base;
    }
    return base + Draw15(StepGenerator(&g_RandomState)) * range * RANDOM_SCALE;
}

// ---- Conversions ----------------------------------------------------------------------------

float ShortFloatToFloat(uint32_t v) { return std::bit_cast<float>((v & 0xFFFFu) << 16); }

// The right shift keeps the sign: -65536 gives -1, and 0x12345678 gives 0x1234.
int32_t HighWord(int32_t v) { return v >> 16; }
