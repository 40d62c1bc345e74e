// Projection bounds of boxes, bounds, other frustums (plain and cut by a box) and windings: the
// depth of the seen part and its extent across the view, with the side planes at -1 and +1.
#include "baselib/geometry/Box.h"
#include "baselib/geometry/Frustum.h"
#include "baselib/geometry/FrustumLocal.h"
#include "baselib/geometry/Winding.h"
#include "baselib/geometry/WindingLocal.h"


namespace {

// A side code with more than one bit means the shape reaches past two side planes, so a corner
// ray may pass through it.
bool MoreThanOneBit(int code) { return code != 0 && (code & (code - 1)) != 0; }

struct CornerRay {
    float sy;
    float sz;
    int bits;  // side planes the ray lies on, both needed in the outside code
};

// (-y,-z), (-y,+z), (+y,-z), (+y,+z).
const CornerRay CORNER_RAYS[4] = {{-1.0f, -1.0f, 2 | 8}, {-1.0f, 1.0f, 2 | 4}, {1.0f, -1.0f, 1 | 8}, {1.0f, 1.0f, 1 | 4}};

hxVec3 InSpace(const hxVec3& v, const hxMat3& axis) { return hxVec3(v * axis[0], v * axis[1], v * axis[2]); }

// A box's corners in a frustum's frame.
void BoxPointsIn(const hxFrustum& fr, const hxBox& box, hxVec3 points[8]) {
    hxMat3 localAxis;
    for (int k = 0; k < 3; k++) {
        localAxis[k] = InSpace(box.axis[k], fr.axis);
    }
    BoxToPoints(fr.ToLocal(box.center), box.extents, localAxis, points);
}

// Span of the ray start + t * v through frustum F (start and v in F's frame).
void FrustumRaySpan(const hxFrustum& F, const hxVec3& start, const hxVec3& v, float& s1, float& s2) {
    s1 = hxMath::INFINITE;
    s2 = -hxMath::INFINITE;
    const hxVec3 e = start + v;
    const float nearY = F.invFarDistance * F.farLeft * F.nearDistance;
    const float nearZ = F.invFarDistance * F.farUp * F.nearDistance;
    const float farY = F.invFarDistance * F.farLeft * F.farDistance;
    const float farZ = F.invFarDistance * F.farUp * F.farDistance;
    for (int face = 0; face < 6; face++) {
        if (face == 0 && !(F.nearDistance > 0.0f)) {
            continue;
        }
        auto value = [&](const hxVec3& p) {
            switch (face) {
                case 0: return F.nearDistance - p.x;
                case 1: return p.x - F.farDistance;
                case 2: return F.farDistance * p.y - F.farLeft * p.x;
                case 3: return -F.farDistance * p.y - F.farLeft * p.x;
                case 4: return F.farDistance * p.z - F.farUp * p.x;
                default: return -F.farDistance * p.z - F.farUp * p.x;
            }
        };
        const float a = value(start);
        const float b = value(e);
        if (a == b) {
            continue;
        }
        const float t = a / (a - b);
        const hxVec3 p = start + v * t;
        bool passes;
        if (face == 0) {
            passes = hxMath::Fabs(p.y) <= nearY && hxMath::Fabs(p.z) <= nearZ;
        } else if (face == 1) {
            passes = hxMath::Fabs(p.y) <= farY && hxMath::Fabs(p.z) <= farZ;
        } else if (face < 4) {
            passes = F.nearDistance <= p.x && p.x <= F.farDistance &&
                     hxMath::Fabs(p.z) <= p.x * F.invFarDistance * F.farUp;
        } else {
            passes = F.nearDistance <= p.x && p.x <= F.farDistance &&
                     hxMath::Fabs(p.y) <= p.x * F.invFarDistance * F.farLeft;
        }
        if (passes) {
            s1 = t < s1 ? t : s1;
            s2 = t > s2 ? t : s2;
        }
    }
}

// The origin of the viewer (this frustum's apex) inside F, boundary included.
bool OriginInside(const hxFrustum& F, const hxVec3& point) {
    const hxVec3 p = F.ToLocal(point);
    return F.nearDistance <= p.x && p.x <= F.farDistance &&
           hxMath::Fabs(p.y) <= p.x * F.invFarDistance * F.farLeft &&
           hxMath::Fabs(p.z) <= p.x * F.invFarDistance * F.farUp;
}

// The least and greatest of dir . p over F's corners, from the signs of four dot products.
void FrustumDepthInterval(const hxFrustum& F, const hxVec3& dir, float& lo, float& hi) {
    hxVec3 points[8], cornerVecs[4];
    F.ToIndexPointsAndCornerVecs(points, cornerVecs);
    const int h = (hxSignBit(dir * F.axis[1]) ? 2 : 0) + (hxSignBit(dir * F.axis[2]) ? 1 : 0);
    lo = dir * (hxSignBit(dir * cornerVecs[h]) ? points[4 + h] : points[h]);
    const int g = 3 - h;
    hi = dir * (hxSignBit(-(dir * cornerVecs[g])) ? points[4 + g] : points[g]);
}

hxVec3 CornerVector(const hxFrustum& fr, const CornerRay& ray) {
    return fr.axis[0] * fr.farDistance + fr.axis[1] * (ray.sy * fr.farLeft) + fr.axis[2] * (ray.sz * fr.farUp);
}

// Box interval along dir: centre projection and radius.
void BoxInterval(const hxBox& box, const hxVec3& dir, float& c, float& r) {
    c = dir * box.center;
    r = hxMath::Fabs(dir * box.axis[0]) * box.extents[0] + hxMath::Fabs(dir * box.axis[1]) * box.extents[1] +
        hxMath::Fabs(dir * box.axis[2]) * box.extents[2];
}

// Span of one of this frustum's corner rays through the box, in the box's space.
void BoxRaySpan(const hxFrustum& fr, const hxBox& box, const CornerRay& ray, float& s1, float& s2) {
    const hxVec3 start = InSpace(fr.origin - box.center, box.axis);
    const hxVec3 dir = InSpace(CornerVector(fr, ray), box.axis);
    hxBounds bounds;
    bounds[0] = -box.extents;
    bounds[1] = box.extents;
    fr.BoundsRayIntersection(bounds, start, dir, s1, s2);
}

// The ends of the span through F of each corner ray of the view that the outside code calls for;
// with a clip box, only of rays whose span through the box overlaps it.
void AddFrustumCornerRays(const hxFrustum& view, const hxFrustum& F, const hxBox* clip, int outside,
                          hxBounds& projectionBounds) {
    if (!MoreThanOneBit(outside)) {
        return;
    }
    const hxVec3 start = F.ToLocal(view.origin);
    for (const CornerRay& ray : CORNER_RAYS) {
        if ((outside & ray.bits) != ray.bits) {
            continue;
        }
        float s1, s2;
        FrustumRaySpan(F, start, InSpace(CornerVector(view, ray), F.axis), s1, s2);
        if (!(s1 <= s2 && s1 >= 0.0f)) {
            continue;
        }
        if (clip != nullptr) {
            float b1, b2;
            BoxRaySpan(view, *clip, ray, b1, b2);
            // Not the overlap of the two spans: the ends of the span through F.
            if (!(b1 <= b2 && s1 < b2 && b1 < s2)) {
                continue;
            }
        }
        projectionBounds.AddPoint(hxVec3(s1 * view.farDistance, ray.sy, ray.sz));
        projectionBounds.AddPoint(hxVec3(s2 * view.farDistance, ray.sy, ray.sz));
    }
}

// The side edges (i, i + 4) of an eight-point shape in the frame, which give every point its
// side code; returns the AND of the codes and sets outside to their OR.
int AddSideEdges(const hxFrustum& fr, const hxVec3 points[8], int codes[8], int& outside, hxBounds& projectionBounds) {
    int culled = 15;
    outside = 0;
    for (int i = 0; i < 4; i++) {
        fr.AddLocalLineToProjectionBounds(points[i], points[i + 4], codes[i], codes[i + 4], projectionBounds);
        culled &= codes[i] & codes[i + 4];
        outside |= codes[i] | codes[i + 4];
    }
    return culled;
}

// Crossings of the ring of four edges from point first to first + 3 and back.
void AddRingCrossings(const hxFrustum& fr, const hxVec3 points[8], const int codes[8], int first,
                      hxBounds& projectionBounds) {
    for (int i = 0; i < 4; i++) {
        const int a = first + i, b = first + ((i + 1) & 3);
        fr.AddLocalEdgeCrossings(points[a], points[b], codes[a], codes[b], projectionBounds);
    }
}

}  // namespace

void hxFrustum::AddLocalEdgeCrossings(const hxVec3& start, const hxVec3& end, int startCode, int endCode,
                                      hxBounds& projectionBounds) const {
    if (startCode == endCode) {
        return;
    }
    const hxVec3 d = end - start;
    float vs[4], ve[4];
    hxFrustumSideValues(*this, start, vs);
    hxFrustumSideValues(*this, end, ve);
    const float limitZ = farUp * invFarDistance;
    const float limitY = farLeft * invFarDistance;
    for (int i = 0; i < 4; i++) {
        if ((((startCode ^ endCode) >> i) & 1) == 0) {
            continue;
        }
        const float a = vs[i];
        const float b = ve[i];
        // A start exactly on the plane is no crossing of it.
        if (a == 0.0f || hxSignBit(a) == hxSignBit(b)) {
            continue;
        }
        const float f = a / (a - b);
        const float x = start.x + f * d.x;
        if (!(x > 0.0f)) {
            continue;
        }
        if (i < 2) {
            const float w = start.z + f * d.z;
            if (hxMath::Fabs(w) <= limitZ * x) {
                projectionBounds.AddPoint(hxVec3(x, i == 0 ? 1.0f : -1.0f, w * farDistance / (x * farUp)));
            }
        } else {
            const float w = start.y + f * d.y;
            if (hxMath::Fabs(w) <= limitY * x) {
                projectionBounds.AddPoint(hxVec3(x, w * farDistance / (x * farLeft), i == 2 ? 1.0f : -1.0f));
            }
        }
    }
}

bool hxFrustum::ProjectBox(const hxBox& box, hxBounds& projectionBounds) const {
    const hxVec3 q = origin - box.center;
    bool inside = true;
    for (int k = 0; k < 3 && inside; k++) {
        const float d = q * box.axis[k];
        inside = -box.extents[k] <= d && d <= box.extents[k];
    }
    if (inside) {
        float c, r;
        BoxInterval(box, axis[0], c, r);
        const float o = axis[0] * origin;
        projectionBounds[0].Set(c - r - o, -1.0f, -1.0f);
        projectionBounds[1].Set(c + r - o, 1.0f, 1.0f);
        return true;
    }

    projectionBounds.Clear();
    hxVec3 points[8];
    BoxPointsIn(*this, box, points);
    int codes[8];
    int outside;
    const int culled = AddSideEdges(*this, points, codes, outside, projectionBounds);
    if (culled != 0) {
        return false;
    }
    if (outside == 0) {
        return true;
    }
    AddRingCrossings(*this, points, codes, 0, projectionBounds);
    AddRingCrossings(*this, points, codes, 4, projectionBounds);
    if (MoreThanOneBit(outside)) {
        for (const CornerRay& ray : CORNER_RAYS) {
            if ((outside & ray.bits) != ray.bits) {
                continue;
            }
            float s1, s2;
            BoxRaySpan(*this, box, ray, s1, s2);
            if (s1 <= s2 && s1 >= 0.0f) {
                projectionBounds.AddPoint(hxVec3(s1 * farDistance, ray.sy, ray.sz));
                projectionBounds.AddPoint(hxVec3(s2 * farDistance, ray.sy, ray.sz));
            }
        }
    }
    return true;
}

bool hxFrustum::ProjectBounds(const hxBounds& bounds, hxBounds& projectionBounds) const {
    const hxVec3 center = (bounds[0] + bounds[1]) * 0.5f;
    return ProjectBox(hxBox(center, bounds[1] - center, hxMat3::IDENTITY), projectionBounds);
}

bool hxFrustum::ProjectFrustum(const hxFrustum& frustum, hxBounds& projectionBounds) const {
    if (OriginInside(frustum, origin)) {
        float lo, hi;
        FrustumDepthInterval(frustum, axis[0], lo, hi);
        const float o = axis[0] * origin;
        projectionBounds[0].Set(lo - o, -1.0f, -1.0f);
        projectionBounds[1].Set(hi - o, 1.0f, 1.0f);
        return true;
    }

    projectionBounds.Clear();
    const hxFrustum local = LocalCopy(frustum);
    hxVec3 points[8];
    local.ToPoints(points);
    int codes[8];
    int outside;
    const int culled = AddSideEdges(*this, points, codes, outside, projectionBounds);
    if (culled != 0) {
        return false;
    }
    if (outside == 0) {
        return true;
    }
    if (frustum.nearDistance > 0.0f) {
        AddRingCrossings(*this, points, codes, 0, projectionBounds);
    }
    AddRingCrossings(*this, points, codes, 4, projectionBounds);
    AddFrustumCornerRays(*this, frustum, nullptr, outside, projectionBounds);
    return true;
}

bool hxFrustum::ProjectWinding(const hxWinding& winding, hxBounds& projectionBounds) const {
    projectionBounds.Clear();
    const int n = winding.GetNumPoints();
    if (n <= 0) {
        return false;
    }
    // A winding has no point limit: a large one takes its arrays from the heap, not the stack.
    hxWindingScratch<hxVec3, 64> pointScratch(n);
    hxWindingScratch<int, 64> codeScratch(n);
    hxVec3* points = pointScratch.Data();
    int* codes = codeScratch.Data();
    for (int i = 0; i < n; i++) {
        points[i] = ToLocal(winding[i].ToVec3());
    }
    int culled = 15, outside = 0;
    for (int i = 0; i < n; i += 2) {
        const int j = (i + 1) % n;
        AddLocalLineToProjectionBounds(points[i], points[j], codes[i], codes[j], projectionBounds);
        culled &= codes[i] & codes[j];
        outside |= codes[i] | codes[j];
    }
    if (culled != 0) {
        return false;
    }
    if (outside == 0) {
        return true;
    }
    for (int i = 1; i < n; i += 2) {
        const int j = (i + 1) % n;
        AddLocalEdgeCrossings(points[i], points[j], codes[i], codes[j], projectionBounds);
    }
    if (MoreThanOneBit(outside)) {
        hxPlane plane;
        winding.GetPlane(plane);
        for (const CornerRay& ray : CORNER_RAYS) {
            if ((outside & ray.bits) != ray.bits) {
                continue;
            }
            float scale;
            // Any hit on the plane's line counts, also behind the origin.
            if (winding.RayIntersection(plane, origin, CornerVector(*this, ray), scale, false)) {
                projectionBounds.AddPoint(hxVec3(farDistance * scale, ray.sy, ray.sz));
            }
        }
    }
    return true;
}

namespace {

// Box faces through each box corner: bits 1/2 the -/+ faces along axis row 0, 4/8 row 1, 16/32 row 2.
const int BOX_CORNER_FACES[8] = {1 | 4 | 16, 2 | 4 | 16, 2 | 8 | 16, 1 | 8 | 16, 1 | 4 | 32, 2 | 4 | 32, 2 | 8 | 32, 1 | 8 | 32};
// The two far corners (ring order) on each side plane: +y, -y, +z, -z.
// Side edges, then the -extent face's ring, then the +extent face's ring.
const int BOX_EDGES[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2}, {2, 3}, {3, 0},
                              {4, 5}, {5, 6}, {6, 7}, {7, 4}};
const int SIDE_FAR_CORNERS[4][2] = {{0, 3}, {1, 2}, {0, 1}, {2, 3}};

// Which of F's side planes a box corner (in F's frame) lies beyond; 15 for a corner on no face
// that cuts F's corner rays or not in front of F's origin, so that no edge through it survives.
int BoxCornerCode(const hxFrustum& F, const hxVec3& p, int faces, int usedFaces) {
    if ((faces & usedFaces) == 0 || !(p.x > 0.0f)) {
        return 15;
    }
    int code = 0;
    if (hxMath::Fabs(p.y) > F.invFarDistance * F.farLeft * p.x) {
        code |= hxSignBit(p.y) ? 2 : 1;
    }
    if (hxMath::Fabs(p.z) > F.invFarDistance * F.farUp * p.x) {
        code |= hxSignBit(p.z) ? 8 : 4;
    }
    return code;
}

}  // namespace

bool hxFrustum::ProjectClippedFrustum(const hxFrustum& frustum, const hxBox& clipBox, hxBounds& projectionBounds) const {
    const hxFrustum& F = frustum;
    const hxBox& B = clipBox;
    if (OriginInside(F, origin)) {
        float c, r, lo, hi;
        BoxInterval(B, axis[0], c, r);
        FrustumDepthInterval(F, axis[0], lo, hi);
        const float o = axis[0] * origin;
        projectionBounds[0].Set((c - r > lo ? c - r : lo) - o, -1.0f, -1.0f);
        projectionBounds[1].Set((c + r < hi ? c + r : hi) - o, 1.0f, 1.0f);
        return true;
    }

    projectionBounds.Clear();
    float fractions[4];
    int faces[4];
    F.ClipFrustumToBox(B, fractions, faces);
    const int usedFaces = faces[0] | faces[1] | faces[2] | faces[3];

    hxVec3 points[8];
    LocalCopy(F).ToClippedPoints(fractions, points);
    int codes[8];
    int outside;
    AddSideEdges(*this, points, codes, outside, projectionBounds);
    const int nearCull = codes[0] & codes[1] & codes[2] & codes[3];
    const int farCull = codes[4] & codes[5] & codes[6] & codes[7];

    bool boxEdges = true;
    if (outside != 0) {
        if (nearCull == 0 && F.nearDistance > 0.0f) {
            AddRingCrossings(*this, points, codes, 0, projectionBounds);
        }
        if (farCull != 0) {
            boxEdges = (farCull & nearCull) != 0;
        } else {
            AddRingCrossings(*this, points, codes, 4, projectionBounds);
        }
    }
    // One exit face means the far end is flat, the far cap already covers it.
    if (boxEdges && !(faces[0] == faces[1] && faces[1] == faces[2] && faces[2] == faces[3])) {
        hxVec3 inF[8], here[8];
        BoxPointsIn(F, B, inF);
        BoxPointsIn(*this, B, here);
        int boxCodes[8];
        for (int i = 0; i < 8; i++) {
            boxCodes[i] = BoxCornerCode(F, inF[i], BOX_CORNER_FACES[i], usedFaces);
        }
        for (const auto& [a, b] : BOX_EDGES) {
            if ((boxCodes[a] & boxCodes[b]) != 0) {
                continue;
            }
            hxVec3 start, end;
            int startClip, endClip;
            if (!F.ClipLine(inF, here, a, b, start, end, startClip, endClip)) {
                continue;
            }
            int startCode, endCode;
            AddLocalLineToProjectionBounds(start, end, startCode, endCode, projectionBounds);
            // A cut end lies on one of F's side faces: join it to that face's far corners.
            const int clips[2] = {startClip, endClip};
            const hxVec3* ends[2] = {&start, &end};
            const int endCodes[2] = {startCode, endCode};
            for (int s = 0; s < 2; s++) {
                if (clips[s] < 0) {
                    continue;
                }
                for (const int k : SIDE_FAR_CORNERS[clips[s]]) {
                    if (codes[4 + k] != endCodes[s]) {
                        AddLocalEdgeCrossings(points[4 + k], *ends[s], codes[4 + k], endCodes[s], projectionBounds);
                    }
                }
            }
            outside |= startCode | endCode;
        }
    }

    AddFrustumCornerRays(*this, F, &B, outside, projectionBounds);
    return true;
}
