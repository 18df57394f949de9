// viewvolume.cpp -- view-volume planes and the tests against them.
#include "render/viewvolume.h"

#include <cmath>

namespace {

void Sub(float out[3], const float a[3], const float b[3])
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// plane := normalised cross (u1 - u0, v1 - v0), distance normal . through.
void PlaneFrom(ViewPlane& plane, const float u1[3], const float u0[3], const float v1[3], const float v0[3],
               const float through[3])
{
    float u[3], v[3];
    Sub(u, u1, u0);
    Sub(v, v1, v0);
    float* n = plane.normal;
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    // If the two edge vectors are parallel, the cross product is zero and is left as it is. The
    // distance is then 0, and 0 <= 0 means every point counts as inside that plane.
    const float length = std::sqrt(Dot(n, n));
    if (length != 0.0f) {
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    }
    plane.distance = Dot(n, through);
}

} // namespace

void BuildFrustumPlanes(ViewPlane planes[VIEW_VOLUME_PLANES], const float eye[3], const float a[3],
                        const float b[3], const float c[3], const float d[3])
{
    // Plane 0's normal is (c - a) x (a - eye), and the plane passes through the eye. The other
    // side planes swap the corner pairs in the same way, so each normal points out of the volume.
    PlaneFrom(planes[0], c, a, a, eye, eye);
    PlaneFrom(planes[1], b, d, d, eye, eye);
    PlaneFrom(planes[2], d, b, b, a, a);
    PlaneFrom(planes[3], d, c, c, eye, eye);
    PlaneFrom(planes[4], a, b, b, eye, eye);
    // Plane 5 takes plane 2's normal reversed and moves it to the eye, so the volume is bounded on
    // both sides along that axis.
    for (int32_t k = 0; k < 3; ++k) planes[5].normal[k] = -planes[2].normal[k];
    planes[5].distance = Dot(planes[5].normal, eye);
}

PlaneTestResult PointInsidePlanes(const ViewPlane planes[VIEW_VOLUME_PLANES], const float p[3])
{
    for (int32_t i = 0; i < VIEW_VOLUME_PLANES; ++i) {
        // The test returns at the first plane the point lies strictly beyond. A point exactly on a
        // plane counts as inside.
        if (Dot(planes[i].normal, p) > planes[i].distance) return PlaneTestResult{0, i};
    }
    return PlaneTestResult{1, VIEW_VOLUME_PLANES};
}

int32_t BoxInsidePlanes(const ViewPlane planes[VIEW_VOLUME_PLANES], const float box[6])
{
    for (int32_t i = 0; i < VIEW_VOLUME_PLANES; ++i) {
        // This finds the smallest normal . x over the box's eight corners by taking, on each axis,
        // the smaller of the min and max products. For example, normal (1,0,0) and box x 2..5 give
        // 2; with distance 1 the box is outside. A box that straddles planes still returns 1.
        float nearest = 0.0f;
        for (int32_t k = 0; k < 3; ++k) {
            const float lo = planes[i].normal[k] * box[k];
            const float hi = planes[i].normal[k] * box[k + 3];
            nearest += lo < hi ? lo : hi;
        }
        if (nearest > planes[i].distance) return 0;
    }
    return 1;
}

float SegmentPlaneParameter(const ViewPlane& plane, const float a[3], const float b[3])
{
    const float na = Dot(plane.normal, a);
    const float nb = Dot(plane.normal, b);
    // Otherwise t = (distance - na) / (nb - na). For example, na 0, nb 4 and distance 1 give 0.25.
    // Values outside 0..1 mean the plane meets the line beyond the segment's ends.
    if (na == nb) return 1.0f;
    return (plane.distance - na) / (nb - na);
}
