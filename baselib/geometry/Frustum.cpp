// hxFrustum: corners, the conservative culls and the exact segment and ray tests in the frame.
#include "baselib/geometry/Frustum.h"

#include "baselib/geometry/FrustumLocal.h"

// The signs of w along the left and up axes pick one of the four corner directions, then the sign
// along that corner vector picks the end: the far corner when it is not negative, otherwise the
// near one. With w = (1,0,0) and identity axes both side products are 0, which counts as positive,
// so index is 3 and the forward product raises it to 7. Both inputs must describe the same
// frustum, with cornerVecs in index order.
int hxFrustumMaxCorner(const hxVec3& w, const hxMat3& ax, const hxVec3 cornerVecs[4]) {
    int index = (hxSignBit(w * ax[1]) ? 0 : 2) | (hxSignBit(w * ax[2]) ? 0 : 1);
    if (!hxSignBit(w * cornerVecs[index])) index |= 4;
    return index;
}

// Mirrors the choice above with every sign reversed. For w = (1,0,0) and identity axes the index
// stays 0, a near corner, because its corner vector points forward along w.
int hxFrustumMinCorner(const hxVec3& w, const hxMat3& ax, const hxVec3 cornerVecs[4]) {
    int index = (hxSignBit(w * ax[1]) ? 2 : 0) | (hxSignBit(w * ax[2]) ? 1 : 0);
    if (hxSignBit(w * cornerVecs[index])) index |= 4;
    return index;
}

// Only the placement changes: a rotation and a shift leave the distances and far half-sizes as
// they were, so those come along with the plain copy. Each axis row of g is rewritten as its
// products with this frustum's axes, which must be unit length and perpendicular for that to hold.
hxFrustum hxFrustum::LocalCopy(const hxFrustum& g) const {
    hxFrustum local = g;
    local.origin = ToLocal(g.origin);
    for (int i = 0; i < 3; i++) {
        local.axis[i].Set(g.axis[i] * axis[0], g.axis[i] * axis[1], g.axis[i] * axis[2]);
    }
    return local;
}

void hxFrustum::ToPoints(hxVec3 points[8]) const {
    const hxVec3 f = axis[0] * farDistance;
    const hxVec3 l = axis[1] * farLeft;
    const hxVec3 u = axis[2] * farUp;
    const hxVec3 vecs[4] = {f + l + u, f - l + u, f - l - u, f + l - u};
    // Near corners lie on the same lines from the apex as the far ones, so one factor shrinks all
    // four vectors. With near 1 and far 4 it is 0.25. It relies on invFarDistance having been kept
    // in step with farDistance.
    const float scale = nearDistance * invFarDistance;
    for (int i = 0; i < 4; i++) {
        points[i] = origin + vecs[i] * scale;
        points[i + 4] = origin + vecs[i];
    }
}

void hxFrustum::ToClippedPoints(const float fractions[4], hxVec3 points[8]) const {
    const hxVec3 f = axis[0] * farDistance;
    const hxVec3 l = axis[1] * farLeft;
    const hxVec3 u = axis[2] * farUp;
    const hxVec3 vecs[4] = {f + l + u, f - l + u, f - l - u, f + l - u};
    const float scale = nearDistance * invFarDistance;
    for (int i = 0; i < 4; i++) {
        points[i] = origin + vecs[i] * scale;
        // A fraction shortens or lengthens the line from the apex to its far corner, and 1 gives
        // the same point as ToPoints. The near corners ignore the fractions. Entry i belongs to
        // ring corner i, the order in which ClipFrustumToBox writes its results.
        points[i + 4] = origin + vecs[i] * fractions[i];
    }
}

void hxFrustum::ToIndexPointsAndCornerVecs(hxVec3 indexPoints[8], hxVec3 cornerVecs[4]) const {
    const hxVec3 f = axis[0] * farDistance;
    const hxVec3 l = axis[1] * farLeft;
    const hxVec3 u = axis[2] * farUp;
    // The position in this array is the sign code that the corner pickers build: adding 2 means
    // +left and adding 1 means +up. The vectors are handed back unscaled and without the origin,
    // since the pickers need them to decide between the near and far end.
    cornerVecs[0] = f - l - u;
    cornerVecs[1] = f - l + u;
    cornerVecs[2] = f + l - u;
    cornerVecs[3] = f + l + u;
    const float scale = nearDistance * invFarDistance;
    for (int i = 0; i < 4; i++) {
        indexPoints[i] = origin + cornerVecs[i] * scale;
        indexPoints[i + 4] = origin + cornerVecs[i];
    }
}

void hxFrustum::ToIndexPoints(hxVec3 indexPoints[8]) const {
    hxVec3 cornerVecs[4];
    ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
}

int hxFrustumPointCull(const hxFrustum& fr, const hxVec3& p) {
    int code = 0;
    if (p.x < fr.nearDistance) {
        code = 1;
    } else if (p.x > fr.farDistance) {
        code = 2;
    }
    // Half the width at the point's own depth. Behind the apex it is negative, so the side tests
    // succeed even for a point on the axis: (-1,0,0) with a near distance of 0 or more gets 1 + 4
    // + 16 = 21. Points exactly on a plane get no bit for it.
    const float sx = (fr.invFarDistance * fr.farLeft) * p.x;
    if (hxMath::Fabs(p.y) > sx) code |= hxSignBit(p.y) ? 8 : 4;
    const float ux = (fr.invFarDistance * fr.farUp) * p.x;
    if (hxMath::Fabs(p.z) > ux) code |= hxSignBit(p.z) ? 32 : 16;
    return code;
}

bool hxFrustum::CullLocalPoints(const hxVec3* points, const int numPoints, int* pointCull) const {
    // Starts with all bits set and keeps the bits shared by every point, so a nonzero result means
    // one plane has all the points outside it. Points outside different planes, say codes 4 and 8,
    // leave 0 and are not culled. With numPoints 0 the start value survives and the result is
    // true.
    int culled = -1;
    for (int i = 0; i < numPoints; i++) {
        pointCull[i] = hxFrustumPointCull(*this, points[i]);
        culled &= pointCull[i];
    }
    return culled != 0;
}

bool hxFrustum::CullPoint(const hxVec3& point) const {
    const hxVec3 p = ToLocal(point);
    // Limits are strict, so a point lying on a plane is kept, in agreement with a zero code from
    // hxFrustumPointCull.
    if (nearDistance > p.x || p.x > farDistance) return true;
    const float scale = p.x * invFarDistance;
    if (hxMath::Fabs(p.y) > scale * farLeft) return true;
    if (hxMath::Fabs(p.z) > scale * farUp) return true;
    return false;
}

bool hxFrustum::CullLocalBox(const hxVec3& localOrigin, const hxVec3& extents, const hxMat3& localAxis) const {
    hxVec3 c = localOrigin;
    hxMat3 a = localAxis;
    const float n = nearDistance, f = farDistance, L = farLeft, U = farUp;
    // Half the box's reach along the forward axis. With near 1, a centre at x = -2 and a reach of
    // 2, the test gives 1 + 2 - 2 = 1, so even the foremost point is short of the near plane.
    const float r = hxMath::Fabs(extents[0] * a[0].x) + hxMath::Fabs(extents[1] * a[1].x) +
                    hxMath::Fabs(extents[2] * a[2].x);
    if (n - c.x - r > 0.0f) return true;
    if (c.x - f - r > 0.0f) return true;

    // mirrored onto the left side, one test covers left and right
    if (c.y < 0.0f) {
        // The box axes have to be mirrored together with the centre. Otherwise the reach computed
        // next would belong to a differently turned box.
        c.y = -c.y;
        for (int i = 0; i < 3; i++) a[i].y = -a[i].y;
    }
    // Centre value and reach are both taken along the unnormalised plane normal (-L, f), so they
    // carry the same length factor and can be compared without a square root. With f = L = 4, an
    // aligned box of extents 1 centred at (2,5,0) has reach 4 + 4 = 8 and value 20 - 8 = 12, so it
    // is culled.
    float s = hxMath::Fabs((f * a[0].y - L * a[0].x) * extents[0]) + hxMath::Fabs((f * a[1].y - L * a[1].x) * extents[1]) +
              hxMath::Fabs((f * a[2].y - L * a[2].x) * extents[2]);
    if (c.y * f - L * c.x - s > 0.0f) return true;

    if (c.z < 0.0f) {
        c.z = -c.z;
        for (int i = 0; i < 3; i++) a[i].z = -a[i].z;
    }
    s = hxMath::Fabs((f * a[0].z - U * a[0].x) * extents[0]) + hxMath::Fabs((f * a[1].z - U * a[1].x) * extents[1]) +
        hxMath::Fabs((f * a[2].z - U * a[2].x) * extents[2]);
    if (c.z * f - U * c.x - s > 0.0f) return true;
    return false;
}

bool hxFrustum::CullBounds(const hxBounds& bounds) const {
    const hxVec3 c = bounds.GetCenter();
    const hxVec3 e = bounds[1] - c;
    // The box's axes here are the world axes, and the rows of the transposed matrix are those axes
    // seen from the frustum's frame.
    return CullLocalBox(ToLocal(c), e, axis.Transpose());
}

bool hxFrustum::CullBox(const hxBox& box) const {
    hxMat3 localAxis;
    for (int i = 0; i < 3; i++) localAxis[i].Set(box.axis[i] * axis[0], box.axis[i] * axis[1], box.axis[i] * axis[2]);
    return CullLocalBox(ToLocal(box.center), box.extents, localAxis);
}

bool hxFrustum::CullSphere(const hxSphere& sphere) const {
    const hxVec3 p = ToLocal(sphere.origin);
    const float r = sphere.radius, n = nearDistance, f = farDistance, L = farLeft, U = farUp;
    if (r < n - p.x) return true;
    if (r < p.x - f) return true;
    // Taking the absolute value folds left and right into one test. Dividing d by the length of
    // (L, f) would give the distance to the plane; both sides are squared instead.
    float d = f * hxMath::Fabs(p.y) - p.x * L;
    // The d > 0 guard matters because squaring drops the sign, and a centre deep inside would
    // otherwise be culled. With f = 4, L = 3, radius 3 and a centre at (4,8,0), d is 20 and 400 >
    // 25 * 9, so the sphere is culled at distance 4.
    if (d > 0.0f && d * d > (L * L + f * f) * (r * r)) return true;
    d = f * hxMath::Fabs(p.z) - p.x * U;
    if (d > 0.0f && d * d > (U * U + f * f) * (r * r)) return true;
    return false;
}

// For each plane of this frustum, one corner of g is enough: the one that reaches furthest inward.
// If even that corner is outside, so are the other seven. g, indexPoints and cornerVecs must all
// be in this frustum's frame, as LocalCopy followed by ToIndexPointsAndCornerVecs gives them.
bool hxFrustum::CullLocalFrustum(const hxFrustum& g, const hxVec3 indexPoints[8], const hxVec3 cornerVecs[4]) const {
    const float n = nearDistance, f = farDistance, L = farLeft, U = farUp;
    const float sL = invFarDistance * farLeft, sU = invFarDistance * farUp;
    // near: the corner of greatest x
    hxVec3 p = indexPoints[hxFrustumMaxCorner(hxVec3(1, 0, 0), g.axis, cornerVecs)];
    if (n > p.x) return true;
    p = indexPoints[hxFrustumMinCorner(hxVec3(1, 0, 0), g.axis, cornerVecs)];
    if (p.x > f) return true;
    // (-L, f, 0) is the outward normal of the left plane, so the corner with the least value along
    // it is the innermost one. The remaining side planes follow the same pattern with their own
    // normals.
    p = indexPoints[hxFrustumMinCorner(hxVec3(-L, f, 0), g.axis, cornerVecs)];
    if (p.y > sL * p.x) return true;
    p = indexPoints[hxFrustumMinCorner(hxVec3(-L, -f, 0), g.axis, cornerVecs)];
    if (sL * -p.x > p.y) return true;
    p = indexPoints[hxFrustumMinCorner(hxVec3(-U, 0, f), g.axis, cornerVecs)];
    if (p.z > sU * p.x) return true;
    p = indexPoints[hxFrustumMinCorner(hxVec3(-U, 0, -f), g.axis, cornerVecs)];
    if (p.z < sU * -p.x) return true;
    return false;
}

// Tests the planes of this frustum alone. Two frustums kept apart by a plane of the other one
// still give false here, which is why IntersectsFrustum culls in both directions.
bool hxFrustum::CullFrustum(const hxFrustum& frustum) const {
    const hxFrustum local = LocalCopy(frustum);
    hxVec3 indexPoints[8], cornerVecs[4];
    local.ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
    return CullLocalFrustum(local, indexPoints, cornerVecs);
}

bool hxFrustum::BoundsCullLocalFrustum(const hxBounds& bounds, const hxFrustum& g, const hxVec3 indexPoints[8],
                                       const hxVec3 cornerVecs[4]) const {
    for (int j = 0; j < 3; j++) {
        hxVec3 w(0, 0, 0);
        w[j] = 1.0f;
        const float hi = indexPoints[hxFrustumMaxCorner(w, g.axis, cornerVecs)][j];
        const float lo = indexPoints[hxFrustumMinCorner(w, g.axis, cornerVecs)][j];
        // Strict comparisons: a frustum that just touches the bounds is not reported as apart.
        if (bounds[0][j] > hi || lo > bounds[1][j]) return true;
    }
    return false;
}

// Expects ring order, where neighbours i and i + 1 share an edge and the mask closes the loop from
// 3 back to 0. In index order the step from 1 to 2 would be a diagonal.
bool hxFrustum::EdgesIntersectBounds(const hxVec3 points[8], const hxBounds& bounds) const {
    for (int i = 0; i < 4; i++) {
        if (bounds.LineIntersection(points[i], points[i + 4])) return true;
    }
    // At near distance 0 the four near corners coincide at the apex, so there is no near rectangle
    // to walk.
    if (nearDistance > 0.0f) {
        for (int i = 0; i < 4; i++) {
            if (bounds.LineIntersection(points[i], points[(i + 1) & 3])) return true;
        }
    }
    for (int i = 0; i < 4; i++) {
        if (bounds.LineIntersection(points[4 + i], points[4 + ((i + 1) & 3)])) return true;
    }
    return false;
}

float hxFrustumPlaneValue(const hxFrustum& fr, int plane, const hxVec3& p) {
    const float f = fr.farDistance;
    switch (plane) {
        case 0: return fr.nearDistance - p.x;
        case 1: return p.x - f;
        // Side planes pass through the apex and need no constant term. With f = 4 and farLeft = 2,
        // the far edge point (4,2,0) gives 8 - 8 = 0.
        case 2: return f * p.y - fr.farLeft * p.x;
        case 3: return -f * p.y - fr.farLeft * p.x;
        case 4: return f * p.z - fr.farUp * p.x;
        default: return -f * p.z - fr.farUp * p.x;
    }
}

bool hxFrustumWithinFace(const hxFrustum& fr, int plane, const hxVec3& c) {
    const float sL = fr.invFarDistance * fr.farLeft, sU = fr.invFarDistance * fr.farUp;
    const float n = fr.nearDistance, f = fr.farDistance;
    switch (plane) {
        case 0: return hxMath::Fabs(c.y) <= sL * n && hxMath::Fabs(c.z) <= sU * n;
        case 1: return hxMath::Fabs(c.y) <= sL * f && hxMath::Fabs(c.z) <= sU * f;
        // The coordinate that the plane itself fixes is not checked, so c must already lie on the
        // plane. Opposite side faces share their limits, and the default covers both top and
        // bottom.
        case 2:
        case 3: return n <= c.x && c.x <= f && hxMath::Fabs(c.z) <= c.x * sU;
        default: return n <= c.x && c.x <= f && hxMath::Fabs(c.y) <= c.x * sL;
    }
}

bool hxFrustum::LocalLineIntersection(const hxVec3& start, const hxVec3& end) const {
    bool inside = true;
    // The near face has no area at near distance 0, so its plane is left out.
    for (int plane = nearDistance > 0.0f ? 0 : 1; plane < 6; plane++) {
        const float d1 = hxFrustumPlaneValue(*this, plane, start);
        const float d2 = hxFrustumPlaneValue(*this, plane, end);
        if (!hxSignBit(d1)) inside = false;
        // Differing signs with a nonzero d1 also keep d1 - d2 away from zero. Values 2 and -6 put
        // the crossing at t = 2 / 8 = 0.25.
        if (d1 != 0.0f && hxSignBit(d1) != hxSignBit(d2)) {
            const float t = d1 / (d1 - d2);
            const hxVec3 c = start + (end - start) * t;
            if (hxFrustumWithinFace(*this, plane, c)) return true;
        }
    }
    // Reached when no face was crossed, so a segment starting inside lies wholly inside and counts
    // as a hit.
    return inside;
}

// Treats start and dir as an endless line: t may be negative or above 1, in multiples of dir.
// Values -4 and -2 at start and end give t = 2, one further dir beyond the end. When no face is
// hit, scale1 stays greater than scale2. The return value tells only whether start is inside, so
// callers must look at the scales as well.
bool hxFrustum::LocalRayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const {
    scale1 = hxMath::INFINITE;
    scale2 = -hxMath::INFINITE;
    const hxVec3 end = start + dir;
    bool inside = true;
    for (int plane = nearDistance > 0.0f ? 0 : 1; plane < 6; plane++) {
        const float d1 = hxFrustumPlaneValue(*this, plane, start);
        const float d2 = hxFrustumPlaneValue(*this, plane, end);
        if (!hxSignBit(d1)) inside = false;
        // Equal values mean the line runs parallel to the plane, and the division would have a
        // zero divisor.
        if (d1 != d2) {
            const float t = d1 / (d1 - d2);
            if (hxFrustumWithinFace(*this, plane, start + dir * t)) {
                if (t < scale1) scale1 = t;
                if (t > scale2) scale2 = t;
            }
        }
    }
    return inside;
}

bool hxFrustum::LineIntersection(const hxVec3& start, const hxVec3& end) const {
    return LocalLineIntersection(ToLocal(start), ToLocal(end));
}

bool hxFrustum::RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const {
    // A direction is rotated but not shifted by the origin. Rotation leaves the multiples of dir
    // unchanged, so the scales hold for the world ray too.
    const hxVec3 localDir(axis[0] * dir, axis[1] * dir, axis[2] * dir);
    const bool inside = LocalRayIntersection(ToLocal(start), localDir, scale1, scale2);
    return inside || scale2 >= scale1;
}

// Sees only the given edges against this frustum's faces, so a full test also needs the reverse
// call. testNearEdges must describe the frustum that owns the corners, not this one.
bool hxFrustum::LocalEdgesIntersect(const hxVec3 corners[8], bool testNearEdges) const {
    for (int i = 0; i < 4; i++) {
        if (LocalLineIntersection(corners[i], corners[i + 4])) return true;
    }
    if (testNearEdges) {
        for (int i = 0; i < 4; i++) {
            if (LocalLineIntersection(corners[i], corners[(i + 1) & 3])) return true;
        }
    }
    for (int i = 0; i < 4; i++) {
        if (LocalLineIntersection(corners[4 + i], corners[4 + ((i + 1) & 3)])) return true;
    }
    return false;
}
