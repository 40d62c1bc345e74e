// hxFrustum exact intersection with boxes, bounds, other frustums and spheres: cheap
// separations first, then edges of each shape against the other.
#include "baselib/geometry/Frustum.h"

#include "baselib/geometry/FrustumLocal.h"

namespace {

// All twelve edges are tested in the frustum's frame, with corners in ring order and p[i + 4]
// joined to p[i]. Unlike a frustum's near rectangle, neither end is skipped.
bool BoxEdgesIntersect(const hxFrustum& fr, const hxVec3 p[8]) {
    for (int i = 0; i < 4; i++) {
        if (fr.LocalLineIntersection(p[i], p[i + 4])) return true;
    }
    for (int i = 0; i < 4; i++) {
        if (fr.LocalLineIntersection(p[i], p[(i + 1) & 3])) return true;
    }
    for (int i = 0; i < 4; i++) {
        if (fr.LocalLineIntersection(p[4 + i], p[4 + ((i + 1) & 3)])) return true;
    }
    return false;
}

}  // namespace

// Works from cheap to costly: the frustum's planes against the box, the box's faces against the
// frustum, then edges in both directions. The early steps can only prove the shapes apart; a hit
// is decided by the edge tests.
bool hxFrustum::IntersectsBox(const hxBox& box) const {
    const hxVec3 localCenter = ToLocal(box.center);
    hxMat3 localAxis;
    for (int i = 0; i < 3; i++) localAxis[i].Set(box.axis[i] * axis[0], box.axis[i] * axis[1], box.axis[i] * axis[2]);
    if (CullLocalBox(localCenter, box.extents, localAxis)) {
        return false;
    }

    // this frustum in the box's frame, against the box's faces
    hxFrustum inBox = *this;
    // In this frame the box is centred on zero and spans -extents to extents, so its faces can be
    // compared one coordinate at a time. The distances and half-sizes stay valid because the
    // change of frame is rigid.
    const hxVec3 d = origin - box.center;
    inBox.origin.Set(box.axis[0] * d, box.axis[1] * d, box.axis[2] * d);
    for (int i = 0; i < 3; i++) inBox.axis[i].Set(axis[i] * box.axis[0], axis[i] * box.axis[1], axis[i] * box.axis[2]);
    hxVec3 points[8], cornerVecs[4];
    inBox.ToIndexPointsAndCornerVecs(points, cornerVecs);
    for (int j = 0; j < 3; j++) {
        hxVec3 w(0, 0, 0);
        w[j] = 1.0f;
        const float hi = points[hxFrustumMaxCorner(w, inBox.axis, cornerVecs)][j];
        const float lo = points[hxFrustumMinCorner(w, inBox.axis, cornerVecs)][j];
        // With extent 2 and a greatest frustum coordinate of -3, -2 > -3 proves a gap. Equal
        // values are left to the edge tests.
        if (-box.extents[j] > hi || box.extents[j] < lo) return false;
    }

    // Must come after the corner picks above, which read the array in index order, and before the
    // edge walk, which expects ring order.
    hxFrustumIndexToRing(points);
    if (EdgesIntersectBounds(points, hxBounds(-box.extents, box.extents))) {
        return true;
    }
    // The reverse direction is still needed: a thin box that pokes through one face touches no
    // frustum edge, and a box wholly inside is found because its edges start inside.
    hxVec3 boxPoints[8];
    BoxToPoints(localCenter, box.extents, localAxis, boxPoints);
    return BoxEdgesIntersect(*this, boxPoints);
}

bool hxFrustum::IntersectsBounds(const hxBounds& bounds) const {
    const hxVec3 center = bounds.GetCenter();
    const hxVec3 extents = bounds[1] - center;
    const hxVec3 localCenter = ToLocal(center);
    const hxMat3 localAxis = axis.Transpose();
    if (CullLocalBox(localCenter, extents, localAxis)) {
        return false;
    }

    hxVec3 points[8], cornerVecs[4];
    ToIndexPointsAndCornerVecs(points, cornerVecs);
    // The bounds are already aligned with the world axes, so the world corners are compared
    // directly and no second frame is needed, unlike for a turned box.
    for (int j = 0; j < 3; j++) {
        hxVec3 w(0, 0, 0);
        w[j] = 1.0f;
        const float hi = points[hxFrustumMaxCorner(w, axis, cornerVecs)][j];
        const float lo = points[hxFrustumMinCorner(w, axis, cornerVecs)][j];
        if (bounds[0][j] > hi || lo > bounds[1][j]) return false;
    }

    hxFrustumIndexToRing(points);
    if (EdgesIntersectBounds(points, bounds)) {
        return true;
    }
    hxVec3 boxPoints[8];
    BoxToPoints(localCenter, extents, localAxis, boxPoints);
    return BoxEdgesIntersect(*this, boxPoints);
}

// Each frustum is expressed in the other's frame so that both sets of planes get a chance to
// separate them before any edge is tested.
bool hxFrustum::IntersectsFrustum(const hxFrustum& frustum) const {
    const hxFrustum otherHere = LocalCopy(frustum);
    hxVec3 otherPoints[8], otherVecs[4];
    otherHere.ToIndexPointsAndCornerVecs(otherPoints, otherVecs);
    if (CullLocalFrustum(otherHere, otherPoints, otherVecs)) {
        return false;
    }
    const hxFrustum thisThere = frustum.LocalCopy(*this);
    hxVec3 thisPoints[8], thisVecs[4];
    thisThere.ToIndexPointsAndCornerVecs(thisPoints, thisVecs);
    if (frustum.CullLocalFrustum(thisThere, thisPoints, thisVecs)) {
        return false;
    }
    // Both arrays are reordered only after the two culls, since these pick corners by index order.
    hxFrustumIndexToRing(otherPoints);
    hxFrustumIndexToRing(thisPoints);
    // The flag follows the owner of the walked edges: the other frustum's near distance here, this
    // one's in the reverse call.
    if (LocalEdgesIntersect(otherPoints, frustum.nearDistance > 0.0f)) {
        return true;
    }
    return frustum.LocalEdgesIntersect(thisPoints, nearDistance > 0.0f);
}

bool hxFrustum::IntersectsSphere(const hxSphere& sphere) const {
    const hxVec3 p = ToLocal(sphere.origin);
    const float x = p.x, ay = hxMath::Fabs(p.y), az = hxMath::Fabs(p.z);  // mirrored onto +left, +up
    const float r = sphere.radius, n = nearDistance, f = farDistance, L = farLeft, U = farUp;
    const float r2 = r * r;

    if (n - x > r) return false;
    if (x - f > r) return false;
    const float hL = f * ay - L * x;
    // Compares squared distances from the left or right plane without a root. The sign check comes
    // first because a centre on the inner side has a negative value whose square could be large.
    if (hL > 0.0f && hL * hL > (L * L + f * f) * r2) return false;
    const float hU = f * az - U * x;
    if (hU > 0.0f && hU * hU > (U * U + f * f) * r2) return false;

    if (hxFrustumPointCull(*this, p) == 0) {
        return true;
    }
    // The nearest point of the frustum lies inside a face whose plane the centre is outside of,
    // or on an edge. Choosing the feature from the centre's region at its own depth is not enough:
    // a centre far above the top face and just beside the left one at its depth is nearest to the
    // top face, further forward where the frustum is wider.
    const hxVec3 normals[6] = {hxVec3(-1, 0, 0), hxVec3(1, 0, 0), hxVec3(-L, f, 0),
                               hxVec3(-L, -f, 0), hxVec3(-U, 0, f), hxVec3(-U, 0, -f)};
    for (int plane = n > 0.0f ? 0 : 1; plane < 6; plane++) {
        const float value = hxFrustumPlaneValue(*this, plane, p);
        if (value <= 0.0f) continue;
        const float lengthSqr = normals[plane].LengthSqr();
        // Drops the centre perpendicularly onto the plane. The normals are not unit length, hence
        // the division by the squared length. With f = L = U = 4 and a centre at (2,6,0), the left
        // plane's value is 16, the squared length 32, and the foot is (4,4,0).
        const hxVec3 onPlane = p - normals[plane] * (value / lengthSqr);
        if (hxFrustumWithinFace(*this, plane, onPlane)) {
            // A foot within its face is the nearest point of a convex solid, so the answer is
            // final. In that example the squared distance is 256 / 32 = 8: radius 3 hits because
            // 256 < 32 * 9.
            return value * value < lengthSqr * r2;
        }
    }
    // No face holds the nearest point, so it is on an edge or corner. From here on the work is in
    // world space, against the untransformed sphere.
    hxVec3 points[8];
    ToIndexPoints(points);
    for (int i = 0; i < 8; i++) {
        if ((points[i] - sphere.origin).LengthSqr() <= r2) return true;
    }
    for (int i = 0; i < 4; i++) {
        if (sphere.LineIntersection(points[i], points[i + 4])) return true;
    }
    // Corners stay in index order here, so the pairs spell out the rectangle: each step changes a
    // single bit, either left or up.
    const int rectangle[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    // Runs for the near rectangle and then the far one, or for the far one alone when the near
    // distance is 0.
    for (int base = n > 0.0f ? 0 : 4; base <= 4; base += 4) {
        for (const auto& edge : rectangle) {
            if (sphere.LineIntersection(points[base + edge[0]], points[base + edge[1]])) return true;
        }
    }
    return false;
}
