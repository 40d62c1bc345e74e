// hxFrustum built from a point to enclose a box or bounds, and the projection bounds of a sphere
// and of a frame segment (depth, and the cross-section as -1..1 across each pair of side planes).
#include "baselib/geometry/Frustum.h"

#include "baselib/geometry/FrustumLocal.h"

#include <algorithm>

// Fits a frustum around a box seen from a point, and measures how much of a frustum's view a
// sphere or line segment covers. Bounds become a box with identity axes, so one routine does the
// fitting: its first pass aims at the box centre, its second at the middle of the angles just
// measured. The measuring methods work in the frustum's own frame, where x is depth and the side
// planes widen in proportion to it.
bool hxFrustum::FromProjection(const hxBounds& bounds, const hxVec3& projectionOrigin, const float dFar) {
    const hxVec3 center = bounds.GetCenter();
    return FromProjection(hxBox(center, bounds[1] - center, hxMat3::IDENTITY), projectionOrigin, dFar);
}

// Returns false when the origin is the box centre or a corner is too close. The distances are then
// zero, but axis may already be overwritten, while origin, farLeft and farUp keep their old
// values.
bool hxFrustum::FromProjection(const hxBox& box, const hxVec3& projectionOrigin, const float dFar) {
    nearDistance = farDistance = invFarDistance = 0.0f;
    hxVec3 dir = box.center - projectionOrigin;
    const float lengthSqr = dir.LengthSqr();
    if (lengthSqr == 0.0f) {
        return false;
    }
    dir *= hxMath::InvSqrt(lengthSqr);

    // the box axis with the greatest squared extent per unit of absolute cosine gives "left"
    int best = 0;
    float bestCos = hxMath::Fabs(dir * box.axis[0]);
    for (int j = 1; j < 3; j++) {
        const float t = hxMath::Fabs(dir * box.axis[j]);
        // Multiplied out so that a zero cosine causes no division. With both cosines 0.5 and
        // extents 1 and 2, 2 beats 0.5 and the second axis wins.
        if (box.extents[j] * (bestCos * box.extents[j]) > box.extents[best] * (t * box.extents[best])) {
            best = j;
            bestCos = t;
        }
    }

    int minX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    hxVec3 points[8];
    for (int pass = 0; pass < 2; pass++) {
        axis[0] = dir;
        hxVec3 left = box.axis[best] - dir * (box.axis[best] * dir);
        if (left.LengthSqr() != 0.0f) {
            left.Normalize();
        } else {
            // the reference axis along the view: any perpendicular serves
            left = dir.ToMat3()[1];
        }
        axis[1] = left;
        axis[2] = axis[0].Cross(axis[1]);

        const hxVec3 d = box.center - projectionOrigin;
        const hxVec3 localCenter(axis[0] * d, axis[1] * d, axis[2] * d);
        hxMat3 localAxis;
        for (int i = 0; i < 3; i++) {
            localAxis[i].Set(box.axis[i] * axis[0], box.axis[i] * axis[1], box.axis[i] * axis[2]);
        }
        BoxToPoints(localCenter, box.extents, localAxis, points);
        for (int i = 0; i < 8; i++) {
            // A corner must be deeper than 1 in both passes, which also keeps the divisions by x
            // below valid.
            if (points[i].x <= 1.0f) {
                return false;
            }
        }

        minX = minY = maxY = minZ = maxZ = 0;
        for (int i = 1; i < 8; i++) {
            const hxVec3& p = points[i];
            if (p.x < points[minX].x) minX = i;
            // Compares the slopes y / x without dividing, which holds because x is positive for
            // every corner here.
            if (p.x * points[minY].y > p.y * points[minY].x) {
                minY = i;
            } else if (p.y * points[maxY].x > p.x * points[maxY].y) {
                maxY = i;
            }
            if (p.x * points[minZ].z > p.z * points[minZ].x) {
                minZ = i;
            } else if (p.z * points[maxZ].x > p.x * points[maxZ].z) {
                maxZ = i;
            }
        }

        if (pass == 0) {
            // aim at the middle of the angular extent and measure again
            const float ay = (hxMath::ATan16(points[minY].y, points[minY].x) + hxMath::ATan16(points[maxY].y, points[maxY].x)) * 0.5f;
            const float az = (hxMath::ATan16(points[minZ].z, points[minZ].x) + hxMath::ATan16(points[maxZ].z, points[maxZ].x)) * 0.5f;
            // dir and the axes have unit length, so adding a side axis times a tangent turns the
            // view by that angle. Slopes 0 and 1 span 0 to 45 degrees and turn it 22.5.
            dir = dir + axis[1] * hxMath::Tan16(ay) + axis[2] * hxMath::Tan16(az);
            if (dir.LengthSqr() != 0.0f) dir.Normalize();
        }
    }

    origin = projectionOrigin;
    nearDistance = points[minX].x;
    farDistance = dFar;
    // The frustum is symmetric, so the steeper side sets both: slopes -0.2 and 0.3 with dFar 100
    // give 30.
    farLeft = dFar * std::max(hxMath::Fabs(points[minY].y / points[minY].x), hxMath::Fabs(points[maxY].y / points[maxY].x));
    farUp = dFar * std::max(hxMath::Fabs(points[minZ].z / points[minZ].x), hxMath::Fabs(points[maxZ].z / points[maxZ].x));
    invFarDistance = 1.0f / dFar;
    return true;
}

bool hxFrustum::ProjectionBounds(const hxSphere& sphere, hxBounds& projectionBounds) const {
    projectionBounds.Clear();
    const hxVec3 p = ToLocal(sphere.origin);
    const float r2 = sphere.radius * sphere.radius;
    const float f = farDistance, L = farLeft, U = farUp;
    const float hL = f * hxMath::Fabs(p.y) - L * p.x;
    // hL is the distance past the side plane times the length of (L, f). Its sign is tested first
    // because squaring loses it. With f and L 100 and p at x 10, y 20, hL is 1000 and a radius
    // under about 7.07 is rejected.
    if (hL > 0.0f && hL * hL > (L * L + f * f) * r2) return false;
    const float hU = f * hxMath::Fabs(p.z) - U * p.x;
    if (hU > 0.0f && hU * hU > (U * U + f * f) * r2) return false;
    // not outside a side plane: taken to cover the whole depth and cross-section
    projectionBounds[0].Set(0.0f, -1.0f, -1.0f);
    projectionBounds[1].Set(f, 1.0f, 1.0f);
    return true;
}

// Adds to bounds without clearing it, so a caller can gather several edges but must clear it
// first. The cull codes are pure outputs.
void hxFrustum::AddLocalLineToProjectionBounds(const hxVec3& start, const hxVec3& end, int& startCull, int& endCull,
                                               hxBounds& bounds) const {
    const float f = farDistance, L = farLeft, U = farUp;
    const float sL = farLeft * invFarDistance, sU = invFarDistance * farUp;
    float vs[4], ve[4];
    hxFrustumSideValues(*this, start, vs);
    hxFrustumSideValues(*this, end, ve);
    for (int i = 0; i < 4; i++) {
        if (vs[i] != 0.0f && hxSignBit(vs[i]) != hxSignBit(ve[i])) {
            const float t = vs[i] / (vs[i] - ve[i]);
            const hxVec3 c = start + (end - start) * t;
            // The side planes also extend behind the apex, where a crossing is not in view.
            if (!(c.x > 0.0f)) continue;
            if (i < 2) {
                if (sU * c.x >= hxMath::Fabs(c.z)) {
                    // z is divided by the half-height at this depth: f 100, U 50, x 10 and z 2.5
                    // give 0.5.
                    bounds.AddPoint(hxVec3(c.x, i == 0 ? 1.0f : -1.0f, c.z * f / (c.x * U)));
                }
            } else if (sL * c.x >= hxMath::Fabs(c.y)) {
                bounds.AddPoint(hxVec3(c.x, c.y * f / (c.x * L), i == 2 ? 1.0f : -1.0f));
            }
        }
    }
    startCull = endCull = 0;
    for (int i = 0; i < 4; i++) {
        if (hxSignBit(vs[i])) startCull |= 1 << i;
        if (hxSignBit(ve[i])) endCull |= 1 << i;
    }
    if (startCull == 0 && start.x > 0.0f) {
        bounds.AddPoint(hxVec3(start.x, start.y * f / (start.x * L), start.z * f / (start.x * U)));
    }
    if (endCull == 0 && end.x > 0.0f) {
        bounds.AddPoint(hxVec3(end.x, end.y * f / (end.x * L), end.z * f / (end.x * U)));
    }
    // the least depth covers both ends whatever their sides, never below the apex
    if (bounds[0].x > start.x) bounds[0].x = start.x < 0.0f ? 0.0f : start.x;
    if (bounds[0].x > end.x) bounds[0].x = end.x < 0.0f ? 0.0f : end.x;
}
