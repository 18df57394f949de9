// viewvolume.h -- six-plane view volumes built from an eye point and four corner points, and the
// point, box and segment tests against them.
#pragma once

#include <cstdint>

// A plane: normal x, y, z and distance; a point p is inside when normal . p <= distance.
struct ViewPlane {
    float normal[3];
    float distance;
};
static_assert(sizeof(ViewPlane) == 16, "16-byte planes");

inline constexpr int32_t VIEW_VOLUME_PLANES = 6;

// Planes 0, 1, 3, 4 pass through the eye and two neighbouring corners, plane 2 through the far
// corners, plane 5 through the eye facing away from plane 2. Each normal is normalised unless
// its length is 0.
void BuildFrustumPlanes(ViewPlane planes[VIEW_VOLUME_PLANES], const float eye[3], const float a[3],
                        const float b[3], const float c[3], const float d[3]);

struct PlaneTestResult {
    int32_t inside;   // 1 inside every plane
    int32_t index;    // the first plane the point is outside of, 6 when inside
};
PlaneTestResult PointInsidePlanes(const ViewPlane planes[VIEW_VOLUME_PLANES], const float p[3]);

// box: min x, y, z, max x, y, z. 0 when it lies wholly outside some plane, else 1.
int32_t BoxInsidePlanes(const ViewPlane planes[VIEW_VOLUME_PLANES], const float box[6]);

// Where the segment a-b meets the plane, as a fraction of the way from a: 1 when the segment is
// parallel to it.
float SegmentPlaneParameter(const ViewPlane& plane, const float a[3], const float b[3]);
