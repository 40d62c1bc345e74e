// hxFrustum planes, extents along directions and planes, far-plane constraints, the frustum that
// looks at a sphere, and the clipping steps that the projection-bounds code builds on.
#include "baselib/geometry/Frustum.h"

#include "baselib/geometry/FrustumLocal.h"

void hxFrustum::ToPlanes(hxPlane planes[6]) const {
    planes[0] = hxPlane(-axis[0], nearDistance);
    planes[1] = hxPlane(axis[0], -farDistance);
    const hxVec3 f = axis[0] * farDistance;
    const hxVec3 l = axis[1] * farLeft;
    const hxVec3 u = axis[2] * farUp;
    const hxVec3 v[4] = {f + l + u, f - l + u, f - l - u, f + l - u};
    for (int i = 0; i < 4; i++) {
        // Each side plane is spanned by a corner vector and the far edge to the next ring corner.
        // The edge from +left+up to -left+up gives the top plane, and the following steps give
        // right, bottom and left.
        hxVec3 normal = v[i].Cross(v[(i + 1) & 3] - v[i]);
        normal.Normalize();
        normal.SnapToAxis();
        // The distance is computed last, from the normal's final value, so that the plane still
        // passes through corner i after snapping.
        planes[2 + i] = hxPlane(normal, -(normal * v[i]));
    }
}

// The extremes along a direction are reached at corners, so two picked corners replace eight
// products. The corners and vectors must be this frustum's own, in index order and in the same
// space as axis and dir.
void hxFrustum::AxisProjection(const hxVec3 indexPoints[8], const hxVec3 cornerVecs[4], const hxVec3& dir, float& min,
                               float& max) const {
    min = dir * indexPoints[hxFrustumMinCorner(dir, axis, cornerVecs)];
    max = dir * indexPoints[hxFrustumMaxCorner(dir, axis, cornerVecs)];
}

void hxFrustum::AxisProjection(const hxVec3& dir, float& min, float& max) const {
    hxVec3 indexPoints[8], cornerVecs[4];
    ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
    AxisProjection(indexPoints, cornerVecs, dir, min, max);
}

void hxFrustum::AxisProjection(const hxMat3& ax, hxBounds& bounds) const {
    hxVec3 indexPoints[8], cornerVecs[4];
    ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
    // The corners are built once and shared by the three directions, with least values going into
    // bounds[0] and greatest into bounds[1].
    for (int k = 0; k < 3; k++) AxisProjection(indexPoints, cornerVecs, ax[k], bounds[0][k], bounds[1][k]);
}

// The projection interval shifted by plane.d holds the plane values of the whole frustum. The
// result is the end nearer to zero, or 0 when the interval contains zero: an interval from -7 to
// -2 gives -2.
float hxFrustum::PlaneDistance(const hxPlane& plane) const {
    float lo, hi;
    AxisProjection(plane.Normal(), lo, hi);
    lo += plane.d;
    hi += plane.d;
    if (lo > 0.0f) return lo;
    if (hi < 0.0f) return hi;
    return 0.0f;
}

int hxFrustum::PlaneSide(const hxPlane& plane, const float epsilon) const {
    float lo, hi;
    AxisProjection(plane.Normal(), lo, hi);
    lo += plane.d;
    hi += plane.d;
    // The front test is strict and comes first. With epsilon 0, a frustum that touches the plane
    // from behind has hi = 0 and is reported as crossing.
    if (lo > epsilon) return PLANESIDE_FRONT;
    // compared with +epsilon: a greatest value just above the plane still counts as behind
    if (hi < epsilon) return PLANESIDE_BACK;
    return PLANESIDE_CROSS;
}

namespace {

// t is a depth measured from the origin along the forward axis. MoveFarDistance rescales the far
// half-sizes by the ratio of new to old far distance, so the old one must not be zero. Far 10 with
// farLeft 5 and t = 6 becomes farLeft 3. A t at or before the near plane changes the frustum too,
// leaving it one unit deep.
bool ConstrainFar(hxFrustum& fr, float t) {
    if (!(t <= fr.nearDistance)) {
        fr.MoveFarDistance(t);
        return true;
    }
    fr.MoveFarDistance(fr.nearDistance + 1.0f);
    return false;
}

}  // namespace

bool hxFrustum::ConstrainToBounds(const hxBounds& bounds) {
    const hxVec3 c = bounds.GetCenter();
    const hxVec3 e = bounds[1] - c;
    // Depth of the farthest corner: the centre's projection plus the absolute share of each
    // half-extent, which picks the right corner without testing all eight. Subtracting the
    // origin's projection turns it into a distance from the apex.
    const float t = axis[0] * c + hxMath::Fabs(e.x * axis[0].x) + hxMath::Fabs(e.y * axis[0].y) +
                    hxMath::Fabs(e.z * axis[0].z) - axis[0] * origin;
    return ConstrainFar(*this, t);
}

bool hxFrustum::ConstrainToBox(const hxBox& box) {
    float t = axis[0] * box.center;
    // Same sum as for bounds, with the box's own axes projected onto the forward direction first.
    for (int m = 0; m < 3; m++) t += hxMath::Fabs((axis[0] * box.axis[m]) * box.extents[m]);
    t -= axis[0] * origin;
    return ConstrainFar(*this, t);
}

bool hxFrustum::ConstrainToSphere(const hxSphere& sphere) {
    const float t = axis[0] * sphere.origin + sphere.radius - axis[0] * origin;
    return ConstrainFar(*this, t);
}

bool hxFrustum::ConstrainToFrustum(const hxFrustum& frustum) {
    hxVec3 indexPoints[8], cornerVecs[4];
    frustum.ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
    // The corners and axis[0] are both in world space, so no local copy of the other frustum is
    // needed.
    const hxVec3& far = indexPoints[hxFrustumMaxCorner(axis[0], frustum.axis, cornerVecs)];
    return ConstrainFar(*this, axis[0] * far - axis[0] * origin);
}

bool hxFrustum::FromProjection(const hxSphere& sphere, const hxVec3& projectionOrigin, const float dFar) {
    hxVec3 dir = sphere.origin - projectionOrigin;
    const float dist = dir.Normalize();
    // The margin of one unit keeps the point outside the sphere, so the roots below stay real and
    // the near distance ends up above 1. On failure both distances become 0, which makes IsValid
    // false, while the origin, axes and half-sizes keep their earlier values.
    if (dist <= sphere.radius + 1.0f) {
        nearDistance = farDistance = invFarDistance = 0.0f;
        return false;
    }
    origin = projectionOrigin;
    axis = dir.ToMat3();
    // a is the length of a tangent line to the sphere, b the radius of the circle where the
    // tangents touch, and c the depth of that circle. For distance 5 and radius 3 they are 4, 2.4
    // and 3.2, so b / c is 0.75 and a dFar of 20 gives half-sizes of 15.
    const float a = hxMath::Sqrt(dist * dist - sphere.radius * sphere.radius);
    const float b = (sphere.radius / dist) * a;
    const float c = hxMath::Sqrt(a * a - b * b);
    nearDistance = dist - sphere.radius;
    farDistance = dFar;
    farLeft = farUp = (b / c) * dFar;
    invFarDistance = 1.0f / dFar;
    return true;
}

// Finds, for each far-corner vector in ring order, the fraction at which it reaches a face of the
// box. Everything is done in the box's frame, where the faces lie at plus and minus the extents.
void hxFrustum::ClipFrustumToBox(const hxBox& box, float clipFractions[4], int clipPlanes[4]) const {
    const hxVec3 d = origin - box.center;
    const hxVec3 o(d * box.axis[0], d * box.axis[1], d * box.axis[2]);
    hxMat3 ax;
    for (int i = 0; i < 3; i++) ax[i].Set(axis[i] * box.axis[0], axis[i] * box.axis[1], axis[i] * box.axis[2]);
    const hxVec3 f = ax[0] * farDistance;
    const hxVec3 l = ax[1] * farLeft;
    const hxVec3 u = ax[2] * farUp;
    const hxVec3 vecs[4] = {f + l + u, f - l + u, f - l - u, f + l - u};
    // Lower limit that keeps a clipped far corner at least one unit of depth beyond the near
    // plane. Near 1 and far 8 give 0.25.
    const float least = (1.0f + nearDistance) * invFarDistance;
    for (int i = 0; i < 4; i++) {
        float fraction = 131072.0f;
        int code = 1;
        for (int m = 0; m < 3; m++) {
            const float v = vecs[i][m];
            if (v == 0.0f) continue;
            const bool positive = !hxSignBit(v);
            // Only the face that the vector heads towards is considered on each axis. A zero
            // component never reaches either face and is skipped, which also avoids the division.
            const float face = positive ? box.extents[m] : -box.extents[m];
            const float t = (face - o[m]) / v;
            if (m == 0 || t < fraction) {
                fraction = t;
                // Two bits per box axis, the lower for the negative face and the higher for the
                // positive one. From the box centre with extents 4, the vector (8,2,0) reaches x
                // at 0.5 and y at 2, so the fraction is 0.5 and the code 2.
                code = (positive ? 2 : 1) << (2 * m);
            }
        }
        // The code keeps naming the face found above even when the fraction is raised here.
        if (least > fraction) fraction = least;
        clipFractions[i] = fraction;
        clipPlanes[i] = code;
    }
}

// Clips an edge between two corners against the four side planes; near and far play no part.
// localPoints and points must be the same corners in frame and world coordinates, because the
// fractions found in the frame are applied to the world points. The clip outputs number the planes
// 0 left, 1 right, 2 top, 3 bottom, with -1 for an end that was not moved.
bool hxFrustum::ClipLine(const hxVec3 localPoints[8], const hxVec3 points[8], int startIndex, int endIndex,
                         hxVec3& start, hxVec3& end, int& startClip, int& endClip) const {
    const hxVec3& s = localPoints[startIndex];
    const hxVec3& e = localPoints[endIndex];
    const float sL = invFarDistance * farLeft, sU = invFarDistance * farUp;
    startClip = endClip = -1;
    float lo = hxMath::INFINITE, hi = -hxMath::INFINITE;
    float vs[4], ve[4];
    hxFrustumSideValues(*this, s, vs);
    hxFrustumSideValues(*this, e, ve);
    bool startOut = false, endOut = false;
    for (int i = 0; i < 4; i++) {
        startOut |= hxSignBit(vs[i]);
        endOut |= hxSignBit(ve[i]);
        if (vs[i] != 0.0f && hxSignBit(vs[i]) != hxSignBit(ve[i])) {
            const float t = vs[i] / (vs[i] - ve[i]);
            const hxVec3 c = s + (e - s) * t;
            // The planes extend beyond the pyramid. The depth test drops crossings behind the
            // apex, and the other pair of sides limits the rest: height for left and right, width
            // for top and bottom.
            const bool counted = c.x >= 0.0f && (i < 2 ? c.x * sU >= hxMath::Fabs(c.z) : c.x * sL >= hxMath::Fabs(c.y));
            if (counted) {
                if (t < lo) {
                    lo = t;
                    startClip = i;
                }
                if (t > hi) {
                    hi = t;
                    endClip = i;
                }
            }
        }
    }
    if (!startOut && !endOut) {
        start = points[startIndex];
        end = points[endIndex];
        startClip = endClip = -1;
        return true;
    }
    // With an end outside and no crossing counted, lo and hi still hold their starting infinities,
    // so the edge misses the pyramid.
    if (lo > hi) {
        return false;
    }
    const hxVec3 delta = points[endIndex] - points[startIndex];
    // An inside end is kept exactly as given and its plane number cleared, since the loop may have
    // recorded one for it. An outside start moves to the first crossing, an outside end to the
    // last.
    if (startOut) {
        start = points[startIndex] + delta * lo;
    } else {
        start = points[startIndex];
        startClip = -1;
    }
    if (endOut) {
        end = points[startIndex] + delta * hi;
    } else {
        end = points[endIndex];
        endClip = -1;
    }
    return true;
}

// Intersects an endless line with the bounds and uses no state of the frustum. Start and bounds
// must share one space. The result says only whether start is inside; a hit from outside shows as
// scale1 <= scale2.
bool hxFrustum::BoundsRayIntersection(const hxBounds& bounds, const hxVec3& start, const hxVec3& dir, float& scale1,
                                      float& scale2) const {
    scale1 = hxMath::INFINITE;
    scale2 = -hxMath::INFINITE;
    const hxVec3 end = start + dir;
    bool inside = true;
    for (int i = 0; i < 2; i++) {
        for (int m = 0; m < 3; m++) {
            const float d1 = start[m] - bounds[i][m];
            const float d2 = end[m] - bounds[i][m];
            // Pass 0 takes the lower faces and pass 1 the upper ones, where the inner side has the
            // opposite sign. A start exactly on a lower face counts as inside, one on an upper
            // face does not.
            if (hxSignBit(d1) != (i == 1)) inside = false;
            if (d1 != d2) {
                const float t = d1 / (d1 - d2);
                const hxVec3 p = start + dir * t;
                const int m1 = (m + 1) % 3, m2 = (m + 2) % 3;
                // The crossing must fall within the other two axes' limits, edges included. Along
                // x, for bounds 0 to 2, start -2 and dir 4, the lower face is met at 0.5 and the
                // upper at 1.
                if (p[m1] >= bounds[0][m1] && p[m1] <= bounds[1][m1] && p[m2] >= bounds[0][m2] && p[m2] <= bounds[1][m2]) {
                    if (t < scale1) scale1 = t;
                    if (t > scale2) scale2 = t;
                }
            }
        }
    }
    return inside;
}
