// viewvolume_test.cpp -- view-volume planes and the point, box and segment tests.
#include <gtest/gtest.h>

#include "render/viewvolume.h"

namespace {

// Eye at the origin looking down -z; far corners at z = -10 spanning -5..5: A top right, B top
// left, C bottom right, D bottom left, so that every normal points out of the volume.
void UnitFrustum(ViewPlane planes[VIEW_VOLUME_PLANES])
{
    const float eye[3] = {0, 0, 0};
    const float a[3] = {5, 5, -10}, b[3] = {-5, 5, -10}, c[3] = {5, -5, -10}, d[3] = {-5, -5, -10};
    BuildFrustumPlanes(planes, eye, a, b, c, d);
}

TEST(ViewVolume, PointsInsideAndOutside)
{
    ViewPlane planes[VIEW_VOLUME_PLANES];
    UnitFrustum(planes);
    struct Case {
        float p[3];
        int32_t inside, index;
    };
    const Case cases[] = {
        {{0, 0, -5}, 1, 6},
        {{0, 0, -20}, 0, 2},    // beyond the far corners
        {{0, 0, 1}, 0, 0},      // behind the eye: the side planes meet there
        {{9, 0, -5}, 0, 0},
        {{-9, 0, -5}, 0, 1},
        {{0, -9, -5}, 0, 3},
        {{0, 9, -5}, 0, 4},
        {{-9, -9, -20}, 0, 2},  // outside planes 2 and 3: the first one counts
    };
    for (const Case& c : cases) {
        const PlaneTestResult r = PointInsidePlanes(planes, c.p);
        EXPECT_EQ(r.inside, c.inside) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_EQ(r.index, c.index) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
}

TEST(ViewVolume, PointOnAPlaneIsInside)
{
    ViewPlane planes[VIEW_VOLUME_PLANES] = {};
    for (ViewPlane& p : planes) p = ViewPlane{{0, 0, 1}, 10};
    planes[3] = ViewPlane{{1, 0, 0}, 2};
    const float on[3] = {2, 0, 10};
    EXPECT_EQ(PointInsidePlanes(planes, on).inside, 1);
    const float past[3] = {2.5f, 0, 0};
    const PlaneTestResult r = PointInsidePlanes(planes, past);
    EXPECT_EQ(r.inside, 0);
    EXPECT_EQ(r.index, 3);
}

TEST(ViewVolume, BoxesAndSegments)
{
    ViewPlane planes[VIEW_VOLUME_PLANES];
    UnitFrustum(planes);
    const float straddling[6] = {-1, -1, -12, 1, 1, -8};
    const float outside[6] = {-1, -1, -30, 1, 1, -20};
    const float inside[6] = {-1, -1, -6, 1, 1, -4};
    EXPECT_EQ(BoxInsidePlanes(planes, straddling), 1);
    EXPECT_EQ(BoxInsidePlanes(planes, outside), 0);
    EXPECT_EQ(BoxInsidePlanes(planes, inside), 1);

    const ViewPlane floor{{0, 1, 0}, 2};
    const float a[3] = {0, 0, 0}, b[3] = {0, 4, 0}, c[3] = {5, 0, 0};
    EXPECT_FLOAT_EQ(SegmentPlaneParameter(floor, a, b), 0.5f);
    EXPECT_FLOAT_EQ(SegmentPlaneParameter(floor, a, c), 1.0f);   // parallel
}

} // namespace
