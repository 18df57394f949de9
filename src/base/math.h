// math.h -- matrices, vectors, quaternions, angles, frame-scaled approaches and random numbers.
//
// Vectors are three floats (x, y, z), +y up. Matrices are 16 floats, element k in row k / 4,
// column k % 4; a point is a row vector multiplied on the left (p' = p M), so rows 0-2 are the
// images of the axes and elements 12-14 the translation. A x B applies A first, then B.
// Quaternions are four floats (x, y, z, w), w the scalar part. Angles are radians unless a
// parameter says degrees. Unless a routine says otherwise, out may be the same array as an input.
#pragma once

#include <cstdint>

// ---- Constants ------------------------------------------------------------------------------
inline constexpr float MATH_PI = 3.1415927f;
inline constexpr float MATH_TWO_PI = 6.2831855f;
inline constexpr float MATH_HALF_PI = 1.5707964f;
// One degree in radians.
inline constexpr float MATH_DEGREE = 0.017453292f;
inline constexpr int32_t ARCCOS_TABLE_SIZE = 1024;

// ---- Four floats side by side ----------------------------------------------------------------
// A matrix row, a key's four components or four keys of one component, worked as one value: each
// lane is computed as the same expression on single floats would be, to the bit.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Bits4 __attribute__((vector_size(16)));

// Read and write four floats at any alignment.
inline Float4 LoadFloat4(const void* p)
{
    Float4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreFloat4(void* p, Float4 v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// ---- Matrix builders (each writes all 16 elements) ------------------------------------------
// True when two boxes (min x, y, z, then max x, y, z) overlap with room on every axis: boxes that
// only touch do not.
inline bool BoxesOverlap(const float a[6], const float b[6])
{
    return a[3] > b[0] && a[4] > b[1] && a[5] > b[2] && b[3] > a[0] && b[4] > a[1] && b[5] > a[2];
}

void MatIdentity(float m[16]);
void MatLoadIdentity(float m[16]);
void MatTranslation(float m[16], float x, float y, float z);
void MatScale(float m[16], float sx, float sy, float sz);
void MatRotationX(float m[16], float a);
void MatRotationY(float m[16], float a);
void MatRotationZ(float m[16], float a);
void MatRotationY180(float m[16]);
// Rotation by a about the unit axis (x, y, z).
void MatAxisRotation(float m[16], float a, float x, float y, float z);
// RotationX(ax) x RotationY(ay) x RotationZ(az).
void MatEulerRotation(float m[16], float ax, float ay, float az);
// A non-unit quaternion also scales.
void QuatToMatrix(const float q[4], float m[16]);
// Projection along direction d onto the plane y = h.
void MatShadowProjection(float m[16], const float d[3], float h);
// Row 2 = d; rows 0 and 1 complete a basis (not normalised); no translation.
void MatBasisFromDirection(float m[16], const float d[3]);
void MatOrtho(float m[16], float l, float r, float b, float t, float n, float f, float scale);
// Built for a near distance of 1 whatever near says (the view code relies on it); writes 1 to
// normOut.
void MatPerspective(float m[16], uint16_t* normOut, float fovyDegrees, float aspect, float near,
                    float far, float scale);

// ---- Matrix operations ----------------------------------------------------------------------
void MatCopy(float dst[16], const float src[16]);
void MatCopyOut(const float m[16], float dst[16]);
void MatCopyIn(float dst[16], const float src[16]);
// Affine product A x B; out must be neither a nor b.
void MatMultiply(float out[16], const float a[16], const float b[16]);
// The product of QuatToMatrix (q) with t as its translation and b, as MatMultiply gives it, without
// the matrix between; out must not be b.
void MatQuatMultiply(float out[16], const float q[4], const float t[3], const float b[16]);
// Full 4x4 product A x B; out must be neither a nor b.
void MatMultiply4x4(float out[16], const float a[16], const float b[16]);
// Inverse of an affine matrix; a singular matrix is copied unchanged.
void MatInverse(float dst[16], const float src[16]);
// m = R(a) x m on the 3x3 part: the rotation applies first, in the object's own frame.
void MatPreRotateX(float m[16], float a);
void MatPreRotateY(float m[16], float a);
void MatPreRotateZ(float m[16], float a);
// m = m x R(a) on all four rows: the rotation applies last, translation included.
void MatPostRotateX(float m[16], float a);
void MatPostRotateY(float m[16], float a);
void MatPostRotateZ(float m[16], float a);
// translation += x row0 + y row1 + z row2.
void MatTranslateLocal(float m[16], float x, float y, float z);
void MatAddTranslation(float m[16], float x, float y, float z);
void MatAddTranslation(float m[16], const float v[3]);
void MatScaleRows(float m[16], float a, float b, float c);
void MatScaleColumns(float m[16], float a, float b, float c);
void MatSwapRows12(float m[16]);
// Keeps every element within +-32767, the console's 16.16 fixed-point range.
void MatClampToShort(float m[16]);
void MatGetTranslation(const float m[16], float out[3]);
void MatGetScale(const float m[16], float out[3]);
void MatTransformPoint(const float m[16], const float p[3], float out[3]);
void MatTransformPoints(const float m[16], const float* in, float* out, int32_t n);
void MatRotateVector(const float m[16], const float v[3], float out[3]);
// v times the transposed 3x3 part: (v . row0, v . row1, v . row2).
void MatInverseRotateVector(const float m[16], const float v[3], float out[3]);
void MatProjectPoint(const float m[16], const float p[3], float out[3]);
// box and out: (min x, y, z, max x, y, z).
void MatTransformBounds(const float m[16], const float box[6], float out[6]);

// ---- Quaternions ----------------------------------------------------------------------------
// Composes like MatMultiply: matrix(a x b) = matrix(a) x matrix(b).
void QuatMultiply(float out[4], const float a[4], const float b[4]);
void QuatNormalize(float q[4]);
void QuatSlerp(float out[4], float t, const float a[4], const float b[4]);
// Interpolates linearly (then normalises) when a and b are within 45 degrees.
void QuatSlerpFast(float out[4], float t, const float a[4], const float b[4]);
// Turns q toward target by 5/36 of the remaining angle plus 0.01 degree per tick.
void QuatTurnToward(float q[4], const float target[4]);
// The rotation that turns +z onto d.
void QuatFromDirection(float out[4], const float d[3]);

// ---- Vectors and angles ---------------------------------------------------------------------
float VecDistance(const float a[3], const float b[3]);
// 1 when v was longer than max and was scaled down to max, else 0.
int32_t VecLimitLength(float v[3], float max);
void VecClampLength(float v[3], float max);
// k = 0 slides along the plane of n, k = 1 mirrors.
void VecReflect(float out[3], const float v[3], const float n[3], float k);
void VecProjectOnPlane(float out[3], const float v[3], const float n[3]);
// As VecProjectOnPlane, keeping the length of v.
void VecSlideOnPlane(float out[3], const float v[3], const float n[3]);
// atan2(-x, -z): yaw 0 faces -z, +x gives -pi/2, +z gives -pi.
float VecYawAngle(const float v[3]);
// Up is negative.
float VecPitchAngle(const float v[3]);
// normalises d in place; out = d + spread (r - d) with r a random unit vector.
void VecRandomNear(float out[3], float d[3], float spread);
// Into [-pi, pi).
void WrapAngle(float* a);
// a - b the short way round.
float AngleDifference(float a, float b);
float InterpolateAngle(float t, float from, float to);
// Table lookup with linear interpolation; arguments beyond +-1 clamp, NaN counts as 0.
float ArcCos(float x);

// ---- Frame-scaled approaches (scale by g_FrameTicks) ----------------------------------------
float MoveToward(float value, float target, float rate);
void MoveToward(float* value, float target, float rate);
float DecayToZero(float value, float rate);
float AccelerateToward(float value, float rate, float limit);
void EaseToward(float* p, float target, float fraction);

// ---- Random numbers -------------------------------------------------------------------------
// Both 0 at start. While a demo plays the generators step from g_SecondFrameCounter instead, so
// every draw within one demo frame gives the same value.
extern uint32_t g_RandomState;
extern uint32_t g_RandomState2;

// A 31-bit value: the next state with its 16-bit halves swapped.
int32_t RandomInt();
int32_t RandomInt2();
// 0..x; advances the main generator.
float RandomFloat(float x);
float RandomFloatRange(float a, float b);
// v packs two short floats: base (low half) and range (high half).
float DecodeRandomRange(uint32_t v);

// ---- Conversions ----------------------------------------------------------------------------
// The float whose upper 16 bits are v and lower 16 bits 0.
float ShortFloatToFloat(uint32_t v);
// v shifted right by 16 with its sign.
int32_t HighWord(int32_t v);
