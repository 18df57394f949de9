// math_test.cpp -- matrices, quaternions, vectors, angles, approaches and the random generators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/framestate.h"
#include "base/math.h"
#include "multiplayer/multiplayer.h"
#include "pads/demo.h"

namespace {

// Checks two 16-float matrices element by element. A tolerance of 0 demands identical floats.
void ExpectMatNear(const float* a, const float* b, float tolerance)
{
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(a[k], b[k], tolerance) << "element " << k;
    }
}

void ExpectVecNear(const float* v, float x, float y, float z, float tolerance)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

// A random affine matrix: rotation, uneven scale and translation.
void RandomAffine(std::mt19937& random, float m[16])
{
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), scale(0.5f, 2.0f), move(-10, 10);
    float rotation[16], scaling[16];
    MatEulerRotation(rotation, angle(random), angle(random), angle(random));
    MatScale(scaling, scale(random), scale(random), scale(random));
    // Scale is applied before rotation, then a translation is added.
    MatMultiply(m, scaling, rotation);
    MatAddTranslation(m, move(random), move(random), move(random));
}

void RandomUnitQuat(std::mt19937& random, float q[4])
{
    std::uniform_real_distribution<float> part(-1.0f, 1.0f);
    for (int k = 0; k < 4; ++k) {
        q[k] = part(random);
    }
    // Normalized, so the matrix conversions compare pure rotations rather than scaled ones.
    QuatNormalize(q);
}

// Frame ticks, network flag, demo flag and random state are globals: each test starts clean.
class MathTest : public testing::Test {
protected:
    // Resets every global the math routines read or advance. TearDown runs it again so later tests
    // start from the same values.
    void SetUp() override
    {
        // With 1 tick, the frame-scaled approaches move by exactly their rate on each call.
        g_FrameTicks = 1.0f;
        g_NetSessionOpen = 0;
        SetDemoPlayingForTest(0);
        g_SecondFrameCounter = 0;
        g_RandomState = 0;
        g_RandomState2 = 0;
    }
    void TearDown() override { SetUp(); }
};

}  // namespace

TEST_F(MathTest, RotationAndTranslationMovePointsAsRowVectors)
{
    float rot[16], move[16], both[16], out[3];
    const float x[3] = {1, 0, 0}, origin[3] = {0, 0, 0};
    // A row vector times the matrix: the x axis, turned a quarter turn about Z, lands on +Y.
    MatRotationZ(rot, MATH_PI / 2);
    MatTransformPoint(rot, x, out);
    ExpectVecNear(out, 0, 1, 0, 1e-6f);

    MatTranslation(move, 1, 0, 0);
    MatMultiply(both, move, rot);   // translation first, then the rotation
    // The origin moves to (1, 0, 0), then the rotation carries it to (0, 1, 0).
    MatTransformPoint(both, origin, out);
    ExpectVecNear(out, 0, 1, 0, 1e-6f);
    float full[16];
    // For these affine inputs, the full 4x4 product equals the affine one.
    MatMultiply4x4(full, move, rot);
    ExpectMatNear(full, both, 1e-6f);
}

TEST_F(MathTest, InverseTimesMatrixIsIdentity)
{
    std::mt19937 random(7);
    float identity[16];
    MatIdentity(identity);
    for (int trial = 0; trial < 20; ++trial) {
        float a[16], inverse[16], product[16];
        RandomAffine(random, a);
        // The inverse on the left must give identity within 1e-5 for a random rotation, uneven
        // scale and translation.
        MatInverse(inverse, a);
        MatMultiply(product, inverse, a);
        ExpectMatNear(product, identity, 1e-5f);
        // Unlike MatMultiply, the output may alias the input here, and the result is
        // bit-identical.
        MatInverse(a, a);   // in place
        ExpectMatNear(a, inverse, 0.0f);
    }
}

TEST_F(MathTest, InverseOfASingularMatrixCopiesIt)
{
    float m[16], out[16];
    MatTranslation(m, 1, 2, 3);
    // Zeroing the second row makes the determinant zero. MatInverse then returns its input
    // unchanged.
    m[4] = m[5] = m[6] = 0.0f;   // zero row
    MatInverse(out, m);
    ExpectMatNear(out, m, 0.0f);
}

TEST_F(MathTest, EulerAndAxisBuildersMatchTheirProducts)
{
    float rx[16], ry[16], rz[16], xy[16], expected[16], euler[16], axis[16];
    MatRotationX(rx, 0.3f);
    MatRotationY(ry, -1.1f);
    MatRotationZ(rz, 2.0f);
    MatMultiply(xy, rx, ry);
    // The Euler rotation equals X, then Y, then Z as row-vector products.
    MatMultiply(expected, xy, rz);
    MatEulerRotation(euler, 0.3f, -1.1f, 2.0f);
    ExpectMatNear(euler, expected, 1e-6f);

    // A rotation about the unit Z or X axis equals the single-axis builder.
    MatAxisRotation(axis, 2.0f, 0, 0, 1);
    ExpectMatNear(axis, rz, 1e-6f);
    MatAxisRotation(axis, 0.3f, 1, 0, 0);
    ExpectMatNear(axis, rx, 1e-6f);
}

TEST_F(MathTest, PreAndPostRotationsMultiplyOnTheirSides)
{
    using Builder = void (*)(float*, float);
    using Rotator = void (*)(float*, float);
    struct Case { Builder build; Rotator pre, post; };
    const Case cases[] = {{MatRotationX, MatPreRotateX, MatPostRotateX},
                          {MatRotationY, MatPreRotateY, MatPostRotateY},
                          {MatRotationZ, MatPreRotateZ, MatPostRotateZ}};
    std::mt19937 random(3);
    for (const Case& c : cases) {
        float m[16], r[16], expected[16], work[16];
        RandomAffine(random, m);
        c.build(r, 0.7f);
        // Pre-rotation puts the rotation on the left, so it is applied first to row vectors.
        // Post-rotation puts it on the right.
        MatMultiply(expected, r, m);
        MatCopy(work, m);
        c.pre(work, 0.7f);
        ExpectMatNear(work, expected, 1e-5f);

        MatMultiply(expected, m, r);
        MatCopy(work, m);
        c.post(work, 0.7f);
        ExpectMatNear(work, expected, 1e-5f);
    }
}

TEST_F(MathTest, BoundsProjectionAndSmallOperations)
{
    float m[16], out[6];
    MatRotationZ(m, MATH_PI / 2);
    // A quarter turn about Z, then a shift of 10 in x.
    MatAddTranslation(m, 10, 0, 0);
    const float box[6] = {0, 0, 0, 1, 2, 3};
    // The box is min xyz then max xyz. Corners map (x, y) to (10 - y, x), so x lies in [8, 10], y
    // in [0, 1] and z in [0, 3].
    MatTransformBounds(m, box, out);
    const float expected[6] = {8, 0, 0, 10, 1, 3};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(out[k], expected[k], 1e-6f) << k;
    }

    float p[16] = {};
    p[0] = p[5] = p[10] = 1.0f;
    p[11] = 1.0f;   // w = z
    const float point[3] = {2, 4, 2};
    float projected[3];
    // w comes from z = 2, so (2, 4, 2) divided by 2 gives exactly (1, 2, 1).
    MatProjectPoint(p, point, projected);
    ExpectVecNear(projected, 1, 2, 1, 0.0f);

    float s[16];
    MatScale(s, 40000, -50000, 2);
    // Each element is clamped to plus or minus 32767, and small values are left as they are.
    MatClampToShort(s);
    EXPECT_EQ(s[0], 32767.0f);
    EXPECT_EQ(s[5], -32767.0f);
    EXPECT_EQ(s[10], 2.0f);
}

TEST_F(MathTest, ArcCosUsesItsTable)
{
    struct Case { float x, expected; };
    // Inputs beyond [-1, 1], infinity included, give the end values. NaN is expected to give pi/2.
    const Case cases[] = {{1.0f, 0.0f}, {-1.0f, 3.1415927f}, {0.0f, 1.5707964f}, {2.0f, 0.0f},
                          {-2.0f, 3.1415927f}, {std::numeric_limits<float>::infinity(), 0.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 1.5707964f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ArcCos(c.x), c.expected) << "x " << c.x;
    }
    // Inside the open range, the table result stays within 1e-4 of std::acos.
    for (float x = -0.99f; x <= 0.99f; x += 0.001f) {
        ASSERT_NEAR(ArcCos(x), std::acos(x), 1e-4f) << "x " << x;
    }
}

TEST_F(MathTest, RandomIntFollowsTheGeneratorFromZero)
{
    // From state 0, the first new state is 0x58348C2D and the value returned is 0x0C2D5834: the
    // state's 16-bit halves swapped, with the top bit clear.
    EXPECT_EQ(RandomInt(), 0x0C2D5834);
    EXPECT_EQ(g_RandomState, 0x58348C2Du);
    EXPECT_EQ(RandomInt(), 0x7DC4AC13);
    EXPECT_EQ(RandomInt(), 0x7EB9388C);
    // The second generator has its own state.
    EXPECT_EQ(RandomInt2(), 0x0C2D5834);
    // Three draws from the main generator did not move the second, which starts its own sequence
    // from zero.
    EXPECT_EQ(g_RandomState2, 0x58348C2Du);
}

TEST_F(MathTest, RandomFloatAndRangeAdvanceTheMainGenerator)
{
    float f = RandomFloat(2.0f);
    EXPECT_EQ(g_RandomState, 0x58348C2Du);
    // RandomFloat advances the same state and scales its high half, 0x5834, by the argument.
    EXPECT_FLOAT_EQ(f, 0x5834 * 2.0f * 0.000030518509f);

    // Range 0: the base alone, no draw. 0x3F80 is 1.0 and 0x4000 is 2.0 as short floats.
    g_RandomState = 0;
    // A high half of 0 is a zero range, so only the base is returned and the state is untouched.
    EXPECT_EQ(DecodeRandomRange(0x00003F80u), 1.0f);
    EXPECT_EQ(g_RandomState, 0u);
    // A range of 2.0 draws once, as RandomFloat(2.0f) would, and adds the base.
    EXPECT_FLOAT_EQ(DecodeRandomRange(0x40003F80u), 1.0f + 0x5834 * 2.0f * 0.000030518509f);
    EXPECT_EQ(g_RandomState, 0x58348C2Du);

    g_RandomState = 0;   // first draw 0x0C2D5834: mod 10000 = 8292
    // The fraction t = 8292 * 0.00010001 weights the first argument. The result runs from 20 at t
    // = 0 to 10 at t = 1, about 11.7 here.
    EXPECT_FLOAT_EQ(RandomFloatRange(10.0f, 20.0f),
                    (1 - 8292 * 0.00010001f) * 20.0f + 8292 * 0.00010001f * 10.0f);
}

TEST_F(MathTest, DrawsWithinOneDemoFrameAreEqual)
{
    // During demo playback, each draw comes from g_SecondFrameCounter, so equal counters give
    // equal values.
    SetDemoPlayingForTest(1);
    g_SecondFrameCounter = 0;
    EXPECT_EQ(RandomInt(), 0x0C2D5834);   // the counter stands for the state
    EXPECT_EQ(RandomInt(), 0x0C2D5834);
    // Counter 0 leaves the same state as one step from zero.
    EXPECT_EQ(g_RandomState, 0x58348C2Du);
    g_SecondFrameCounter = 41;
    int32_t first = RandomInt();
    EXPECT_EQ(RandomInt(), first);
    // The second generator follows the same counter while a demo plays.
    EXPECT_EQ(RandomInt2(), first);
    g_SecondFrameCounter = 42;
    // Only a new counter value changes the draw.
    EXPECT_NE(RandomInt(), first);
}

TEST_F(MathTest, AnglesWrapAndTakeTheShortWay)
{
    // 3 minus -3 is 6, which is past pi. The short way is 6 - 2 pi, about -0.283, and swapping the
    // arguments flips the sign.
    EXPECT_NEAR(AngleDifference(3.0f, -3.0f), -0.2831853f, 1e-5f);
    EXPECT_NEAR(AngleDifference(-3.0f, 3.0f), 0.2831853f, 1e-5f);
    EXPECT_NEAR(AngleDifference(0.5f, 0.2f), 0.3f, 1e-6f);
    EXPECT_NEAR(AngleDifference(7.0f, 0.0f), 7.0f - MATH_TWO_PI, 1e-5f);

    struct Case { float in, out; };
    // Results lie in [-pi, pi), so pi itself wraps to -pi. Infinity is expected to give 0.
    const Case cases[] = {{0.0f, 0.0f}, {MATH_PI, -MATH_PI}, {-MATH_PI, -MATH_PI},
                          {4.0f, 4.0f - MATH_TWO_PI}, {-10.0f, -10.0f + 2 * MATH_TWO_PI},
                          {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const Case& c : cases) {
        float a = c.in;
        WrapAngle(&a);
        EXPECT_NEAR(a, c.out, 1e-5f) << "in " << c.in;
    }
    float huge = 1e30f;
    // 1e30 can't be reduced exactly in floats, so the test checks only that the result lands in
    // range.
    WrapAngle(&huge);
    EXPECT_GE(huge, -MATH_PI);
    EXPECT_LT(huge, MATH_PI);

    // Half way from 3 to -3 goes through pi, not through 0.
    EXPECT_NEAR(std::fabs(InterpolateAngle(0.5f, 3.0f, -3.0f)), MATH_PI, 1e-5f);
    // Plain linear interpolation when no wrap is involved.
    EXPECT_NEAR(InterpolateAngle(0.25f, 0.0f, 1.0f), 0.25f, 1e-6f);
}

TEST_F(MathTest, ApproachesScaleByFrameTicks)
{
    float value = 0.0f;
    g_FrameTicks = 3.0f;
    EaseToward(&value, 10.0f, 0.5f);   // 1.5 of the way: lands on the target
    EXPECT_EQ(value, 10.0f);
    g_FrameTicks = 1.0f;
    value = 0.0f;
    EaseToward(&value, 10.0f, 0.5f);
    EXPECT_FLOAT_EQ(value, 5.0f);
    // A rate of 1 jumps straight to the target.
    EaseToward(&value, 8.0f, 1.0f);
    EXPECT_EQ(value, 8.0f);

    // MoveToward steps by at most the rate times ticks, from either side, and stops on the target.
    EXPECT_FLOAT_EQ(MoveToward(0.0f, 10.0f, 4.0f), 4.0f);
    EXPECT_FLOAT_EQ(MoveToward(9.0f, 10.0f, 4.0f), 10.0f);
    EXPECT_FLOAT_EQ(MoveToward(9.0f, -10.0f, 4.0f), 5.0f);
    // DecayToZero moves toward zero by the rate and stops at zero instead of crossing it.
    EXPECT_FLOAT_EQ(DecayToZero(3.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(DecayToZero(-1.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(DecayToZero(0.0f, 2.0f), 0.0f);
}

TEST_F(MathTest, AccelerateTowardBrakesFasterAndRunsFasterInNetworkGames)
{
    // Half a tick per frame, so each step below is half the rate.
    g_FrameTicks = 0.5f;
    struct Case { int32_t net; float value, rate, limit, expected; };
    const Case cases[] = {
        {0, -1.0f, 2.0f, 5.0f, 0.5f},     // opposite signs: rate 3
        {0, 1.0f, 2.0f, 5.0f, 2.0f},      // same sign: rate 2
        {0, 4.5f, 2.0f, 5.0f, 5.0f},      // clamped at the limit
        {0, 6.0f, 2.0f, 5.0f, 6.0f},      // already beyond: unchanged
        {0, -6.0f, -2.0f, 5.0f, -6.0f},
        {0, 1.0f, -2.0f, 5.0f, -0.5f},    // braking downward: rate -3
        {1, -1.0f, 2.0f, 5.0f, 4.25f},    // 2 x 3.5 x 1.5 = 10.5 per tick
        {1, -1.0f, 2.0f, 3.0f, 3.0f},
    };
    // Braking, with value and rate of opposite sign, uses 1.5 times the rate, and a network
    // session multiplies by 3.5 as well. The result is clamped to the limit, but a value already
    // past it is left there.
    for (const Case& c : cases) {
        g_NetSessionOpen = c.net;
        EXPECT_FLOAT_EQ(AccelerateToward(c.value, c.rate, c.limit), c.expected)
            << "net " << c.net << " value " << c.value << " rate " << c.rate;
    }
    g_NetSessionOpen = 1;
    // The network factor also applies to DecayToZero: 3 - 1 * 3.5 * 0.5 = 1.25.
    EXPECT_FLOAT_EQ(DecayToZero(3.0f, 1.0f), 1.25f);   // 1 x 3.5 x 0.5
}

TEST_F(MathTest, VecLimitLengthOnlyShortensLongerVectors)
{
    float v[3] = {3, 4, 0};
    // A length of 5 equals the limit, so nothing changes and 0 is returned. A return of 1 means
    // the vector was scaled.
    EXPECT_EQ(VecLimitLength(v, 5.0f), 0);
    ExpectVecNear(v, 3, 4, 0, 0.0f);
    EXPECT_EQ(VecLimitLength(v, 2.5f), 1);
    // Scaled by 2.5 / 5 = 0.5, keeping the direction.
    ExpectVecNear(v, 1.5f, 2, 0, 1e-6f);
    float zero[3] = {0, 0, 0};
    // A zero vector against a zero limit is not reported as shortened.
    EXPECT_EQ(VecLimitLength(zero, 0.0f), 0);
}

TEST_F(MathTest, PlaneHelpersSlideAndReflect)
{
    const float v[3] = {1, -1, 0}, up[3] = {0, 1, 0};
    float out[3];
    // A factor of 1 flips the normal component: (1, -1, 0) against +Y becomes (1, 1, 0).
    VecReflect(out, v, up, 1.0f);
    ExpectVecNear(out, 1, 1, 0, 0.0f);
    VecProjectOnPlane(out, v, up);
    ExpectVecNear(out, 1, 0, 0, 0.0f);
    // Sliding keeps the original length, sqrt 2, along the plane, unlike projection. A vector
    // straight into the plane gives zero.
    VecSlideOnPlane(out, v, up);
    ExpectVecNear(out, std::sqrt(2.0f), 0, 0, 1e-6f);
    const float down[3] = {0, -2, 0};
    VecSlideOnPlane(out, down, up);
    ExpectVecNear(out, 0, 0, 0, 0.0f);
}

TEST_F(MathTest, YawAndPitchFollowTheirConventions)
{
    for (float a = -3.1f; a < 3.14f; a += 0.1f) {
        const float v[3] = {-std::sin(a) * 2.0f, 0.5f, -std::cos(a) * 2.0f};
        // Yaw is atan2(-x, -z), so -Z is 0, and height does not change it.
        EXPECT_NEAR(VecYawAngle(v), std::atan2(-v[0], -v[2]), 2e-3f) << "a " << a;
    }
    const float plusZ[3] = {0, 0, 1}, plusX[3] = {1, 0, 0}, minusZ[3] = {0, 0, -1};
    // At +Z the result is -pi rather than +pi, and +X gives -pi/2.
    EXPECT_NEAR(VecYawAngle(plusZ), -MATH_PI, 1e-6f);
    EXPECT_NEAR(VecYawAngle(plusX), -MATH_HALF_PI, 1e-6f);
    EXPECT_EQ(VecYawAngle(minusZ), 0.0f);
    const float up[3] = {0, 3, 0}, flat[3] = {1, 0, 0}, none[3] = {0, 0, 0};
    // Pitch straight up is -pi/2, and the flat and zero vectors give 0.
    EXPECT_NEAR(VecPitchAngle(up), -MATH_HALF_PI, 1e-6f);
    EXPECT_EQ(VecPitchAngle(flat), 0.0f);
    EXPECT_EQ(VecPitchAngle(none), 0.0f);
}

TEST_F(MathTest, QuaternionProductMatchesMatrixProduct)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 20; ++trial) {
        float a[4], b[4], ab[4], ma[16], mb[16], mab[16], product[16];
        RandomUnitQuat(random, a);
        RandomUnitQuat(random, b);
        // The quaternion product a * b converts to a's matrix times b's, in the same order.
        QuatMultiply(ab, a, b);
        QuatToMatrix(ab, mab);
        QuatToMatrix(a, ma);
        QuatToMatrix(b, mb);
        MatMultiply(product, ma, mb);
        ExpectMatNear(mab, product, 1e-5f);
    }
}

TEST_F(MathTest, QuatFromDirectionTurnsZOntoTheDirection)
{
    const float dirs[][3] = {{1, 0, 0}, {0, 1, 0}, {0, -2, 0}, {1, 1, 1}, {-3, 0.5f, -2},
                             {0, 0, 4}, {0, 0, -1}, {0.001f, 0, -1}};
    for (const auto& d : dirs) {
        float q[4], m[16];
        QuatFromDirection(q, d);
        QuatToMatrix(q, m);
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // m[8..10] is the row that the Z axis maps to under row vectors. It must equal the unit
        // direction within 3e-3.
        ExpectVecNear(&m[8], d[0] / len, d[1] / len, d[2] / len, 3e-3f);
    }
    const float back[3] = {0, 0, -1}, zero[3] = {0, 0, 0};
    float q[4];
    // Exactly -Z has no unique turning axis, and the expected result has only q[1] set.
    QuatFromDirection(q, back);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 1.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 0.0f);
    // A zero direction gives q[3] = 1, the component that is 1 in the identity {0, 0, 0, 1} used
    // below.
    QuatFromDirection(q, zero);
    EXPECT_EQ(q[3], 1.0f);
}

TEST_F(MathTest, SlerpReachesItsEndsTheShortWay)
{
    std::mt19937 random(5);
    float a[4], b[4], out[4];
    RandomUnitQuat(random, a);
    RandomUnitQuat(random, b);
    float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation. Slerp takes the short way, so at t = 1 it may land on -b.
    float sign = d < 0 ? -1.0f : 1.0f;
    QuatSlerp(out, 0.0f, a, b);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(out[k], a[k], 1e-3f);
    }
    QuatSlerp(out, 1.0f, a, b);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(out[k], sign * b[k], 2e-3f);
    }

    // Turning toward a target converges and stays unit length.
    float q[4] = {0, 0, 0, 1};
    const float target[4] = {0, 0.70710677f, 0, 0.70710677f};
    for (int frame = 0; frame < 200; ++frame) {
        // Each call turns q part way toward a quarter turn about Y, and 200 calls must reach it
        // within 1e-3.
        QuatTurnToward(q, target);
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(q[k], target[k], 1e-3f);
    }
}

TEST_F(MathTest, ShortFloatsAreTheUpperHalfOfASingle)
{
    // A short float is the upper 16 bits of a float: 0x3F80 is 1.0 and 0xC040 is -3.0. Only the
    // low 16 bits of the argument are used.
    EXPECT_EQ(ShortFloatToFloat(0x3F80u), 1.0f);
    EXPECT_EQ(ShortFloatToFloat(0xC0403F80u & 0xFFFFu), 1.0f);
    EXPECT_EQ(ShortFloatToFloat(0xC040u), -3.0f);
    // HighWord shifts arithmetically, so 0xC040 sign-extends to 0xFFFFC040.
    EXPECT_EQ(HighWord(static_cast<int32_t>(0xC0403F80u)), static_cast<int32_t>(0xFFFFC040u));
    EXPECT_EQ(HighWord(0x12345678), 0x1234);
}

TEST_F(MathTest, MultiplyRefusesAnOutputThatIsAnInput)
{
    float a[16], b[16];
    MatIdentity(a);
    MatIdentity(b);
    // Debug builds die when the output aliases an input. In other builds the call simply runs.
    EXPECT_DEBUG_DEATH(MatMultiply(a, a, b), "");
    EXPECT_DEBUG_DEATH(MatMultiply4x4(b, a, b), "");
}
