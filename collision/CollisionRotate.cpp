// The rotation query: a trace model or point turned about an axis against a model. Every feature
// test solves for the tangent of half the angle turned, so a piece needs no trigonometry per test.
#include "collision/CollisionModelLocal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

hxTraceWork rotationWork;

constexpr float ROTATION_AXIS_EPSILON = 6.25e-6f;   // squared distance from the axis that does not move
constexpr float IN_RANGE_EPSILON = 1e-4f;
constexpr float ARC_GAP_SQR = 1024.0f;               // 32 units of chord gap

bool BoundsIntersect(const hxBounds& a, const hxBounds& b) {
    return !(a[1].x < b[0].x || a[1].y < b[0].y || a[1].z < b[0].z || a[0].x > b[1].x || a[0].y > b[1].y ||
             a[0].z > b[1].z);
}

bool PointInBounds(const hxVec3& p, const hxBounds& b) {
    return p.x >= b[0].x && p.x <= b[1].x && p.y >= b[0].y && p.y <= b[1].y && p.z >= b[0].z && p.z <= b[1].z;
}

// Roots of a t^2 + 2 b t + c = 0, both negated for a negative angle; false when there are none.
bool Roots(double a, double b, double c, bool negative, double& r1, double& r2) {
    if (a == 0.0) {
        if (b == 0.0) return false;
        r1 = -c / (2.0 * b);
        r2 = 1e10;
    } else {
        const double d = b * b - a * c;
        if (d <= 0.0) return false;
        const double q = b > 0.0 ? std::sqrt(d) - b : -b - std::sqrt(d);
        r1 = q / a;
        r2 = c / q;
    }
    if (negative) {
        r1 = -r1;
        r2 = -r2;
    }
    return true;
}

hxPluecker MovedLine(const hxPluecker& L, const hxVec3& n, float k) {
    hxPluecker m = L;
    m[0] += k * (n.x * L[5] + n.y * L[2]);
    m[1] += k * (n.z * L[2] - n.x * L[4]);
    m[3] -= k * (n.y * L[4] + n.z * L[5]);
    return m;
}

// The rotation's vertex records from the set-up's lanes, for the first edge or face test: the
// vertex tests read the lanes, and most turns meet only a polygon far from its own edges.
void TurnVertexRecords(hxTraceWork* tw) {
    tw->vertexRecordsReady = true;
    const uint32_t moves = tw->turnMoves;
    for (int i = 0; i < tw->numVerts; i++) {
        hxTraceWorkVertex& v = tw->vertices[i];
        v.used = static_cast<int>((moves >> i) & 1u);
        v.arcBounds[0].x = tw->arcLanes[0][i];
        v.arcBounds[0].y = tw->arcLanes[1][i];
        v.arcBounds[0].z = tw->arcLanes[2][i];
        v.arcBounds[1].x = tw->arcLanes[3][i];
        v.arcBounds[1].y = tw->arcLanes[4][i];
        v.arcBounds[1].z = tw->arcLanes[5][i];
        v.p.x = tw->turnLanes[0][i];
        v.p.y = tw->turnLanes[1][i];
        v.p.z = tw->turnLanes[2][i];
        v.endPos.x = tw->turnLanes[3][i];
        v.endPos.y = tw->turnLanes[4][i];
        v.endPos.z = tw->turnLanes[5][i];
        v.axisPoint.x = tw->turnLanes[6][i];
        v.axisPoint.y = tw->turnLanes[7][i];
        v.axisPoint.z = tw->turnLanes[8][i];
    }
}

// The frame the tests measure in, the axis as its z, for the first polygon whose tests need it.
void TurnFrame(hxTraceWork* tw) {
    tw->frameReady = true;
    hxVec3 vr;
    const float q = tw->axis.x * tw->axis.x + tw->axis.y * tw->axis.y;
    if (q == 0.0f) {
        vr.Set(1.0f, 0.0f, 0.0f);
    } else {
        const float inv = 1.0f / std::sqrt(q);
        vr.Set(-tw->axis.y * inv, tw->axis.x * inv, 0.0f);
    }
    const hxVec3 vup = vr.Cross(tw->axis);
    tw->matrix = hxMat3(vr.x, -vup.x, tw->axis.x, vr.y, -vup.y, tw->axis.y, vr.z, -vup.z, tw->axis.z);
}

// Whether each trm edge moves and its arc's bounds, from its ends', worked out with the edge
// lines: only the edge tests and the polygons' bounds read them, and most turns reach neither.
void TurnEdgeBounds(hxTraceWork* tw) {
    if (tw->edgeBoundsReady) return;
    tw->edgeBoundsReady = true;
    if (!tw->vertexRecordsReady) TurnVertexRecords(tw);
    for (int i = 1; i <= tw->numEdges; i++) {
        hxTraceWorkEdge& e = tw->edges[i];
        const hxTraceWorkVertex& v0 = tw->vertices[e.vertexIndex[0]];
        const hxTraceWorkVertex& v1 = tw->vertices[e.vertexIndex[1]];
        e.used = (v0.used | v1.used) != 0 ? 1 : 0;
        // Bounds merged coordinate by coordinate: a whole-bounds copy read the floats back
        // in wider loads than they were stored with, which stalled.
        for (int k = 0; k < 3; k++) {
            e.arcBounds[0][k] = std::min(v0.arcBounds[0][k], v1.arcBounds[0][k]);
            e.arcBounds[1][k] = std::max(v0.arcBounds[1][k], v1.arcBounds[1][k]);
        }
    }
}

// The trm edges' lines, worked out for the first test that reads them: most turns meet only
// polygons whose own edges are far away, and no feature behind a polygon.
void TurnEdgeLines(hxTraceWork* tw) {
    if (tw->edgeLinesReady) return;
    tw->edgeLinesReady = true;
    TurnEdgeBounds(tw);
    for (int i = 1; i <= tw->numEdges; i++) {
        hxTraceWorkEdge& e = tw->edges[i];
        e.line.FromLine(tw->vertices[e.vertexIndex[0]].p, tw->vertices[e.vertexIndex[1]].p);
    }
}

// The trm polygons' planes through their first edges' start points, worked out for the first
// test that reads them.
void PolygonPlanes(hxTraceWork* tw) {
    if (tw->polyPlanesReady) return;
    tw->polyPlanesReady = true;
    if (!tw->vertexRecordsReady) TurnVertexRecords(tw);
    for (int i = 0; i < tw->numPolys; i++) {
        hxTraceWorkPolygon& wp = tw->polys[i];
        // The plane turns with the points when the piece starts part of the way round.
        hxVec3 normal = tw->trm->polys[i].normal * tw->planeAxis;
        if (tw->planesTurn) normal = normal * tw->planeTurn;
        const int first = wp.numEdges > 0 ? std::min(std::abs(wp.edges[0]), tw->numEdges) : 0;
        wp.plane = hxPlane(normal, -(normal * tw->vertices[tw->edges[first].vertexIndex[0]].p));
    }
}

// Whether the turn's axis passes through the convex trm: through a polygon facing against the
// axis whose edges all pass it on the inner side. Worked out for the first feature behind a
// polygon, the only case that reads it.
bool AxisThroughTrm(hxTraceWork* tw) {
    if (tw->axisThroughTrmKnown) return tw->axisThroughTrm;
    tw->axisThroughTrmKnown = true;
    TurnEdgeLines(tw);
    PolygonPlanes(tw);
    hxPluecker ray;
    ray.FromRay(tw->origin, tw->axis);
    for (int i = 0; i < tw->numPolys && !tw->axisThroughTrm; i++) {
        const hxTraceWorkPolygon& wp = tw->polys[i];
        if (wp.plane.Normal() * tw->axis >= 0.0f) continue;
        int j = 0;
        for (; j < wp.numEdges; j++) {
            const int t = wp.edges[j];
            const uint32_t side = hxPlueckerSide(tw->edges[std::abs(t)].line.PermutedInnerProduct(ray));
            if (side != (t < 0 ? 1u : 0u)) break;
        }
        if (j == wp.numEdges) tw->axisThroughTrm = true;
    }
    return tw->axisThroughTrm;
}

struct hxCMRotate {
    hxTraceWork* tw;
    hxCollisionModelLocal* model;
    int stamp;
    // Per polygon edge, settled once per polygon: whether the edge tests skip it (already tested
    // or internal), and its midpoint and half extent for the box rejects.
    bool skipEdge[CM_MAX_POLYGON_EDGES];
    hxVec3 edgeMid[CM_MAX_POLYGON_EDGES];
    hxVec3 edgeHalf[CM_MAX_POLYGON_EDGES];
    // The polygon's edge lines in the work's cache are worked out: they wait for a feature that
    // reaches the polygon.
    bool linesReady;

    void ModelEdgeLines(const hxCollisionPolygon* poly) {
        if (linesReady) return;
        linesReady = true;
        tw->CacheEdgeLines(model, poly);
    }

    hxVec3 RotateByTan(const hxVec3& q, float t) const {
        const hxVec3 v = q - tw->origin;
        const hxVec3 proj = tw->axis * (v * tw->axis);
        const hxVec3 w = v - proj;
        const float t2 = t * t;
        return tw->origin + proj + w * ((1.0f - t2) / (1.0f + t2)) - tw->axis.Cross(w) * (2.0f * t / (1.0f + t2));
    }

    hxVec3 Frame(const hxVec3& q) const { return (q - tw->origin) * tw->matrix; }

    // cp is where the point reaches the plane 0.25 out; test is where it goes on to cross the
    // plane itself, which the inside test uses, as a translation does with its straight path.
    bool PointToPlane(const hxVec3& point, const hxVec3& endPoint, const hxPlane& plane, float angle, const hxVec3& ro,
                      float& tan, hxVec3& cp, hxVec3& dir, hxVec3& test) const {
        const bool negative = angle < 0.0f;
        const hxVec3 normal = plane.Normal();
        // A feature behind the plane can still turn round into it, but it is not "already in
        // range": it meets the plane where it comes back, at the root where it approaches.
        const bool behind = plane.Distance(point) < 0.0f;
        const hxPlane eps(normal, plane.d - CM_CLIP_EPSILON);
        const float roDist = eps.Distance(ro);
        const float radiusSqr = (point - ro).LengthSqr();
        // A point on the axis does not move: it cannot turn into anything, however near it is.
        if (radiusSqr < ROTATION_AXIS_EPSILON) return false;
        // A circle that stays wholly in front of the band never reaches it; one that stays
        // wholly inside it is in range all the way round and is judged below.
        if (roDist > 0.0f && radiusSqr < roDist * roDist) return false;
        hxVec3 motion = (point - ro).Cross(tw->axis);
        if (negative) motion = -motion;
        if (motion * normal >= 0.0f) {
            if (eps.Distance(endPoint) >= 0.0f) return false;
            hxVec3 endMotion = (endPoint - ro).Cross(tw->axis);
            if (negative) endMotion = -endMotion;
            if (endMotion * normal > 0.0f) return false;
        }
        const hxVec3 p = Frame(point);
        const hxVec3 n = normal * tw->matrix;
        const double k0 = static_cast<double>(n.z) * p.z + eps.d + static_cast<double>(normal * tw->origin);
        const double k1 = static_cast<double>(n.x) * p.y - static_cast<double>(n.y) * p.x;
        const double k2 = static_cast<double>(n.x) * p.x + static_cast<double>(n.y) * p.y;
        double r1 = 0.0, r2 = 0.0;   // read only where the roots were found
        const bool haveRoots = Roots(k0 - k2, k1, k0 + k2, negative, r1, r2);
        const double best = tw->bestTan;
        double t;
        if (behind) {
            if (!haveRoots) return false;
            t = best;
            for (double r : {std::min(r1, r2), std::max(r1, r2)}) {
                if (!(r >= 0.0 && r < t)) continue;
                const float signedTan = static_cast<float>(negative ? -r : r);
                hxVec3 m = (RotateByTan(point, signedTan) - ro).Cross(tw->axis);
                if (negative) m = -m;
                if (m * normal < 0.0f) {
                    t = r;
                    break;
                }
            }
            if (negative) t = -t;
        } else if (eps.Distance(point) > IN_RANGE_EPSILON) {
            if (!haveRoots) return false;
            t = best;
            if (r1 >= 0.0 && r1 < t) t = r1;
            if (r2 >= 0.0 && r2 < t) t = r2;
            if (negative) t = -t;
        } else {
            const double s = negative ? -k1 : k1;
            if (s <= 0.0) {
                t = 0.0;
            } else {
                double s1, s2;
                if (!Roots(-k1, -k2, k1, negative, s1, s2)) return false;
                if (s1 < 0.0 && s2 < 0.0) return false;
                double startTan = std::max(s1, s2);
                if (negative) startTan = -startTan;
                if (std::fabs(startTan) >= best) return false;
                if (haveRoots) {
                    t = best;
                    if (std::fabs(startTan) <= r1 && r1 < t) t = r1;
                    if (std::fabs(startTan) <= r2 && r2 < t) t = r2;
                    if (negative) t = -t;
                } else {
                    t = startTan;
                }
            }
        }
        if (std::fabs(t) >= best) return false;
        tan = static_cast<float>(t);
        cp = tan != 0.0f ? RotateByTan(point, tan) : point;
        dir = -normal;
        // Where the path goes on to cross the plane itself, when it does before turning away.
        test = cp;
        double q1, q2;
        const double kr = k0 + CM_CLIP_EPSILON;
        if (Roots(kr - k2, k1, kr + k2, negative, q1, q2)) {
            const double from = std::fabs(t);
            double cross = -1.0;
            if (std::min(q1, q2) >= from) {
                cross = std::min(q1, q2);
            } else if (std::max(q1, q2) >= from) {
                cross = std::max(q1, q2);
            }
            if (cross >= 0.0) test = RotateByTan(point, static_cast<float>(negative ? -cross : cross));
        }
        return true;
    }

    void Hit(const hxCollisionPolygon* poly, float tan) {
        tw->bestTan = std::fabs(tan);
        tw->trace.contact.contents = poly->contents;
        tw->trace.contact.material = poly->material;
    }

    void TrmVertex(const hxCollisionPolygon* poly, const hxTraceWorkVertex& v, int index) {
        if (!BoundsIntersect(v.arcBounds, poly->bounds) ||
            CMBoundsPlaneSide(v.arcBounds, poly->plane, 0.1f) != PLANESIDE_CROSS) {
            return;
        }
        TrmVertexNear(poly, v, index);
    }

    // The vertex test for a vertex whose arc bounds meet the polygon's and cross its plane.
    // The axis test that may come first only works out and keeps a fact of the turn, so the
    // bounds may be tested before it.
    void TrmVertexNear(const hxCollisionPolygon* poly, const hxTraceWorkVertex& v, int index) {
        TrmVertexNear(poly, v.p, v.endPos, v.axisPoint, index);
    }

    // The same from the point's start, end and foot on the axis.
    void TrmVertexNear(const hxCollisionPolygon* poly, const hxVec3& p, const hxVec3& endPos, const hxVec3& axisPoint,
                       int index) {
        if (tw->convexTrm && poly->plane.Distance(p) < 0.0f && AxisThroughTrm(tw)) return;
        float tan;
        hxVec3 cp, dir, test;
        if (!PointToPlane(p, endPos, poly->plane, tw->angle, axisPoint, tan, cp, dir, test)) return;
        ModelEdgeLines(poly);
        hxPluecker ray;
        ray.FromRay(test, dir);
        const int n = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);
        for (int i = 0; i < n; i++) {
            const float d = tw->edgeLineCache[i].PermutedInnerProduct(ray);
            if (poly->edges[i] > 0 ? d < 0.0f : d > 0.0f) return;
        }
        Hit(poly, tan);
        hxContactInfo& c = tw->trace.contact;
        c.normal = poly->plane.Normal();
        c.dist = -poly->plane.d;
        c.separation = poly->plane.Distance(p);
        c.kind = CONTACT_TRMVERTEX;
        c.modelPart = CMPolygonIndex(model, poly);
        c.trmPart = index;
        c.point = cp;
        CMSetContactMaterialType(tw, poly);
    }

    void ModelVertex(int trmPolyIndex, const hxCollisionPolygon* poly, int vertexIndex, const hxVec3& ro) {
        const hxTraceWorkPolygon& tp = tw->polys[trmPolyIndex];
        const hxVec3& v = model->vertices[vertexIndex].position;
        // A model vertex behind a turning trm face is still tested, even with the axis through
        // the trm: the face can sweep past it and come back down onto it within the turn.
        if (!PointInBounds(v, tp.arcBounds) || (v - ro).LengthSqr() < ROTATION_AXIS_EPSILON) return;
        const hxVec3 endPoint = (v - tw->reverseRotation.GetOrigin()) * tw->reverseRotation.ToMat3() +
                                tw->reverseRotation.GetOrigin();
        float tan;
        hxVec3 cp, dir, test;
        if (!PointToPlane(v, endPoint, tp.plane, -tw->angle, ro, tan, cp, dir, test)) return;
        hxPluecker ray;
        ray.FromRay(test, dir);
        for (int i = 0; i < tp.numEdges; i++) {
            const int t = tp.edges[i];
            const float d = tw->edges[std::abs(t)].line.PermutedInnerProduct(ray);
            if (t > 0 ? d < 0.0f : d > 0.0f) return;
        }
        Hit(poly, tan);
        hxContactInfo& c = tw->trace.contact;
        c.normal = -tp.plane.Normal();
        c.dist = c.normal * v;
        c.separation = tp.plane.Distance(v);
        c.kind = CONTACT_MODELVERTEX;
        c.modelPart = vertexIndex;
        c.trmPart = trmPolyIndex;
        c.point = v;
        CMSetContactMaterialType(tw, poly);
    }

    bool EdgeCollisionPoint(const hxTraceWorkVertex& a, const hxTraceWorkVertex& b, const hxVec3& c, const hxVec3& d,
                            float tan, hxVec3& point, hxVec3& normal) const {
        const hxVec3 at = tan != 0.0f ? RotateByTan(a.p, tan) : a.p;
        const hxVec3 bt = tan != 0.0f ? RotateByTan(b.p, tan) : b.p;
        normal = (bt - at).Cross(d - c);
        hxPluecker l1, l2, r;
        l1.FromLine(at, bt);
        r.FromRay(d, normal);
        const float p1 = l1.PermutedInnerProduct(r);
        r.FromRay(c, normal);
        if (p1 * l1.PermutedInnerProduct(r) > 0.0f) return false;
        l2.FromLine(c, d);
        r.FromRay(bt, normal);
        const float p2 = l2.PermutedInnerProduct(r);
        r.FromRay(at, normal);
        if (p2 * l2.PermutedInnerProduct(r) > 0.0f) return false;
        const hxVec3 w2 = (d - c).Cross(normal);
        const float d1 = w2 * at - w2 * c;
        const float d2 = w2 * bt - w2 * c;
        if (d1 == d2) return false;
        point = at + (bt - at) * (d1 / (d1 - d2));
        hxVec3 motion = (point - tw->origin).Cross(tw->axis);
        if (tw->angle < 0.0f) motion = -motion;
        if (motion * normal > 0.0f) normal = -normal;
        return true;
    }

    // Whether the trm edge, turned to the unsigned tangent t, crosses the model edge's line
    // inwards: its place in the family of lines moved along the edge normal falls through t.
    bool MovesInward(const hxTraceWorkEdge& te, const hxPluecker& L, const hxVec3& edgeNormal, double t,
                     bool negative) const {
        const hxPluecker out = MovedLine(L, edgeNormal, 1.0f);
        auto offsetAt = [&](double u, float& offset) {
            const float signedTan = static_cast<float>(negative ? -u : u);
            hxPluecker turned;
            turned.FromLine(RotateByTan(tw->vertices[te.vertexIndex[0]].p, signedTan),
                            RotateByTan(tw->vertices[te.vertexIndex[1]].p, signedTan));
            const float g0 = turned.PermutedInnerProduct(L);
            const float g1 = turned.PermutedInnerProduct(out) - g0;
            if (g1 == 0.0f) return false;
            offset = -g0 / g1;
            return true;
        };
        const double delta = std::max(1e-5, t * 1e-3);
        float before, after;
        // Without a defined offset the lines are parallel to the band: count it as a touch.
        if (!offsetAt(std::max(0.0, t - delta), before) || !offsetAt(t + delta, after)) return true;
        return after < before;
    }

    // The segment of midpoint mid and half extent u against the box of centre m and half size h.
    static bool SegmentMissesBox(const hxVec3& mid, const hxVec3& u, const hxVec3& m, const hxVec3& h) {
        const hxVec3 s = mid - m;
        for (int k = 0; k < 3; k++) {
            if (std::fabs(s[k]) - std::fabs(u[k]) > h[k]) return true;
        }
        const hxVec3 cr = u.Cross(s);
        if (std::fabs(cr.x) > h.y * std::fabs(u.z) + h.z * std::fabs(u.y)) return true;
        if (std::fabs(cr.y) > h.x * std::fabs(u.z) + h.z * std::fabs(u.x)) return true;
        if (std::fabs(cr.z) > h.x * std::fabs(u.y) + h.y * std::fabs(u.x)) return true;
        return false;
    }

    void TrmEdge(const hxCollisionPolygon* poly, const hxTraceWorkEdge& te, int trmEdgeNum) {
        if (!BoundsIntersect(te.arcBounds, poly->bounds) ||
            CMBoundsPlaneSide(te.arcBounds, poly->plane, 0.1f) != PLANESIDE_CROSS) {
            return;
        }
        const bool negative = tw->angle < 0.0f;
        const int n = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);
        const hxVec3 boxCenter = te.arcBounds.GetCenter();
        const hxVec3 boxHalf = (te.arcBounds[1] - te.arcBounds[0]) * 0.5f;
        // The trm edge's line in the rotation's frame, worked out for the first model edge near
        // enough to need it: most turns bring none that near.
        hxPluecker frameLine{};
        bool haveFrameLine = false;
        for (int i = 0; i < n; i++) {
            if (skipEdge[i] || SegmentMissesBox(edgeMid[i], edgeHalf[i], boxCenter, boxHalf)) continue;
            ModelEdgeLines(poly);
            if (!haveFrameLine) {
                frameLine.FromLine(Frame(tw->vertices[te.vertexIndex[0]].p), Frame(tw->vertices[te.vertexIndex[1]].p));
                haveFrameLine = true;
            }
            const int en = poly->edges[i];
            const hxCollisionEdge& e = model->edges[std::abs(en)];
            const hxVec3& ca = model->vertices[model->EdgeStart(en)].position;
            const hxVec3& cb = model->vertices[model->EdgeEnd(en)].position;
            const hxPluecker& L = tw->edgeLineCache[i];
            const hxPluecker& T = te.line;
            const bool inRange = T.PermutedInnerProduct(L) * T.PermutedInnerProduct(MovedLine(L, e.normal, 0.2501f)) <= 0.0f;
            const float k = inRange ? 0.2501f : CM_CLIP_EPSILON;
            // The inner product of the moved model line with the turning trm edge line, as
            // k0 + k1 cos(angle) + k2 sin(angle).
            auto coefficients = [&](float distance, double& c0, double& c1, double& c2) {
                hxPluecker M;
                const hxVec3 offset = e.normal * distance;
                M.FromLine(Frame(model->vertices[e.vertexIndex[0]].position + offset),
                           Frame(model->vertices[e.vertexIndex[1]].position + offset));
                const hxPluecker& P = frameLine;
                c0 = static_cast<double>(M[4]) * P[0] + static_cast<double>(M[0]) * P[4];
                c1 = static_cast<double>(M[1]) * P[5] + static_cast<double>(M[2]) * P[3] +
                     static_cast<double>(M[5]) * P[1] + static_cast<double>(M[3]) * P[2];
                c2 = static_cast<double>(M[5]) * P[3] + static_cast<double>(M[1]) * P[2] -
                     static_cast<double>(M[2]) * P[1] - static_cast<double>(M[3]) * P[5];
            };
            double k0, k1, k2;
            coefficients(k, k0, k1, k2);
            const double a = k0 - k1;
            const double b = k2;
            const double c = k0 + k1;
            const double best = tw->bestTan;
            double r1 = 0.0, r2 = 0.0;
            const bool haveRoots = Roots(a, b, c, negative, r1, r2);
            // The tangents at which the two lines meet. Lines can meet where the segments do not,
            // so the candidates are tried nearest first until the edges really touch.
            double candidates[6];
            bool inwardOnly[6];
            int numCandidates = 0;
            auto add = [&](double candidate, bool inward) {
                if (numCandidates == 6) return;
                candidates[numCandidates] = candidate;
                inwardOnly[numCandidates] = inward;
                numCandidates++;
            };
            auto addRoots = [&](double from) {
                if (!haveRoots) return;
                double lo = std::min(r1, r2), hi = std::max(r1, r2);
                if (lo >= from && lo < best) add(lo, false);
                if (hi >= from && hi < best) add(hi, false);
            };
            if (!inRange) {
                addRoots(0.0);
            } else {
                double s = k2;
                if ((tw->angle <= 0.0f && c > 0.0) || (tw->angle > 0.0f && c <= 0.0)) s = -s;
                if (s <= 0.0) {
                    add(0.0, false);
                    addRoots(1e-12);
                } else {
                    double s1, s2;
                    if (Roots(-k2, -k1, k2, negative, s1, s2) && !(s1 < 0.0 && s2 < 0.0)) {
                        const double startTan = std::max(s1, s2);
                        if (startTan < best) {
                            addRoots(startTan);
                            if (!haveRoots) add(startTan, false);
                        }
                    }
                }
            }
            // The angles at which the unmoved lines meet. Near a corner of the trace model the
            // moved lines meet past the end of its edge while the corner is still clear. And the
            // margin band is one of infinite lines: a pair whose lines start inside it can be
            // judged as leaving while the segments close in and pass through each other, so
            // then the unmoved meeting counts too, where the trace model's edge is moving in.
            {
                double m0, m1, m2, u1, u2;
                coefficients(0.0f, m0, m1, m2);
                if (Roots(m0 - m1, m2, m0 + m1, negative, u1, u2)) {
                    const double lo = std::min(u1, u2), hi = std::max(u1, u2);
                    if (lo >= 0.0 && lo < best) add(lo, inRange);
                    if (hi >= 0.0 && hi < best) add(hi, inRange);
                }
            }
            // Nearest first (insertion sort of at most six).
            for (int x = 1; x < numCandidates; x++) {
                for (int y = x; y > 0 && candidates[y] < candidates[y - 1]; y--) {
                    std::swap(candidates[y], candidates[y - 1]);
                    std::swap(inwardOnly[y], inwardOnly[y - 1]);
                }
            }
            float tan = 0.0f;
            hxVec3 point, normal;
            bool touched = false;
            for (int ci = 0; ci < numCandidates && !touched; ci++) {
                tan = static_cast<float>(negative ? -candidates[ci] : candidates[ci]);
                if (!(std::fabs(tan) < tw->bestTan)) continue;
                if (inwardOnly[ci] && !MovesInward(te, L, e.normal, candidates[ci], negative)) continue;
                if (!EdgeCollisionPoint(tw->vertices[te.vertexIndex[0]], tw->vertices[te.vertexIndex[1]], ca, cb, tan,
                                        point, normal)) {
                    continue;
                }
                const hxVec3 fromAxis = point - tw->origin;
                const hxVec3 radial = fromAxis - tw->axis * (fromAxis * tw->axis);
                touched = radial.LengthSqr() >= ROTATION_AXIS_EPSILON;
                // Where the unmoved lines meet the edges touch: stop the margin short of it along
                // the arc, so that the end pose does not overlap by rounding.
                if (touched && inwardOnly[ci]) {
                    const double turned = 2.0 * std::atan(candidates[ci]) -
                                          static_cast<double>(CM_CLIP_EPSILON) / std::sqrt(radial.LengthSqr());
                    const double backed = turned > 0.0 ? std::tan(turned * 0.5) : 0.0;
                    tan = static_cast<float>(negative ? -backed : backed);
                }
            }
            if (!touched) continue;
            Hit(poly, tan);
            normal.Normalize();
            hxContactInfo& ci = tw->trace.contact;
            ci.normal = normal;
            ci.dist = normal * ca;
            ci.separation = normal * tw->vertices[te.vertexIndex[0]].p - ci.dist;
            ci.modelPart = en;
            ci.trmPart = trmEdgeNum;
            ci.kind = CONTACT_EDGE;
            ci.point = point;
            CMSetContactMaterialType(tw, poly);
            if (tw->bestTan == 0.0f) return;
        }
    }
};

// Bounds of the arc a point sweeps from p to endPos about the axis through o, with a margin of 1.
// Written straight into its place, coordinate by coordinate: a returned copy was read back in
// wider loads than it was stored with, which stalled. This and TurnedBy are forced inline: the
// set-up calls them dozens of times a query, and the compiler kept them out of line.
[[gnu::always_inline]] inline void ArcBounds(hxBounds& b, const hxVec3& p, const hxVec3& endPos, const hxVec3& o,
                                             const hxVec3& axis) {
    for (int i = 0; i < 3; i++) {
        b[0][i] = std::min(p[i], endPos[i]);
        b[1][i] = std::max(p[i], endPos[i]);
    }
    const float r2 = (p - o).LengthSqr();
    const hxVec3 m0 = (p - o).Cross(axis);
    const hxVec3 m1 = (endPos - o).Cross(axis);
    for (int i = 0; i < 3; i++) {
        if ((m0[i] < 0.0f) == (m1[i] < 0.0f)) continue;
        const float ext = std::sqrt(r2 * std::fabs(axis[i] * axis[i] - 1.0f));
        if ((p[i] + endPos[i]) * 0.5f < o[i]) {
            b[0][i] = o[i] - ext;
        } else {
            b[1][i] = o[i] + ext;
        }
    }
    for (int i = 0; i < 3; i++) {
        b[0][i] -= CM_BOX_EPSILON;
        b[1][i] += CM_BOX_EPSILON;
    }
}

// A box held as six scalars grown by b: arrays went to the stack and were copied out in wide loads.
[[gnu::always_inline]] inline void GrowBy(const hxBounds& b, float& lx, float& ly, float& lz, float& hx, float& hy,
                                          float& hz) {
    lx = std::min(lx, b[0].x);
    ly = std::min(ly, b[0].y);
    lz = std::min(lz, b[0].z);
    hx = std::max(hx, b[1].x);
    hy = std::max(hy, b[1].y);
    hz = std::max(hz, b[1].z);
}

// Each trm polygon's bounds over its edges' arcs.
void PolygonArcBounds(hxTraceWork* tw) {
    tw->polyBoundsReady = true;
    TurnEdgeBounds(tw);
    for (int i = 0; i < tw->numPolys; i++) {
        hxTraceWorkPolygon& wp = tw->polys[i];
        float lx = hxMath::INFINITE, ly = hxMath::INFINITE, lz = hxMath::INFINITE;
        float hx = -hxMath::INFINITE, hy = -hxMath::INFINITE, hz = -hxMath::INFINITE;
        for (int j = 0; j < wp.numEdges; j++) {
            const int ei = std::abs(wp.edges[j]);
            if (ei < 1 || ei > tw->numEdges) continue;
            GrowBy(tw->edges[ei].arcBounds, lx, ly, lz, hx, hy, hz);
        }
        wp.arcBounds[0].x = lx;
        wp.arcBounds[0].y = ly;
        wp.arcBounds[0].z = lz;
        wp.arcBounds[1].x = hx;
        wp.arcBounds[1].y = hy;
        wp.arcBounds[1].z = hz;
    }
}

// Trm vertices worked four at a time, one vertex a lane: every lane does the scalar set-up's
// operations in its order (no contraction), so each vertex gets the same floats as one at a time.
struct hxLanes3 {
    __m128 x, y, z;
};

[[gnu::always_inline]] inline __m128 Splat(float f) { return _mm_set1_ps(f); }

[[gnu::always_inline]] inline hxLanes3 Sub(const hxLanes3& a, const hxVec3& b) {
    return {_mm_sub_ps(a.x, Splat(b.x)), _mm_sub_ps(a.y, Splat(b.y)), _mm_sub_ps(a.z, Splat(b.z))};
}

// (p - o) * m + o, lane by lane.
[[gnu::always_inline]] inline hxLanes3 TurnedLanes(const hxMat3& m, const hxVec3& o, const hxLanes3& p) {
    const hxLanes3 d = Sub(p, o);
    hxLanes3 r;
    r.x = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(d.x, Splat(m[0].x)), _mm_mul_ps(d.y, Splat(m[1].x))),
                                _mm_mul_ps(d.z, Splat(m[2].x))),
                     Splat(o.x));
    r.y = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(d.x, Splat(m[0].y)), _mm_mul_ps(d.y, Splat(m[1].y))),
                                _mm_mul_ps(d.z, Splat(m[2].y))),
                     Splat(o.y));
    r.z = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(d.x, Splat(m[0].z)), _mm_mul_ps(d.y, Splat(m[1].z))),
                                _mm_mul_ps(d.z, Splat(m[2].z))),
                     Splat(o.z));
    return r;
}

[[gnu::always_inline]] inline __m128 DotLanes(const hxLanes3& d, const hxVec3& a) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(d.x, Splat(a.x)), _mm_mul_ps(d.y, Splat(a.y))), _mm_mul_ps(d.z, Splat(a.z)));
}

// One coordinate of ArcBounds: the arc's crossing of the axis-aligned extreme pushes the box out.
[[gnu::always_inline]] inline void ArcExtremeLanes(__m128& lo, __m128& hi, __m128 p, __m128 e, __m128 m0, __m128 m1,
                                                   __m128 o, float a, __m128 r2) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 crosses = _mm_xor_ps(_mm_cmplt_ps(m0, zero), _mm_cmplt_ps(m1, zero));
    const float k = std::fabs(a * a - 1.0f);
    const __m128 ext = _mm_sqrt_ps(_mm_mul_ps(r2, Splat(k)));
    const __m128 below = _mm_cmplt_ps(_mm_mul_ps(_mm_add_ps(p, e), Splat(0.5f)), o);
    const __m128 toLo = _mm_and_ps(crosses, below);
    const __m128 toHi = _mm_andnot_ps(below, crosses);
    lo = _mm_or_ps(_mm_and_ps(toLo, _mm_sub_ps(o, ext)), _mm_andnot_ps(toLo, lo));
    hi = _mm_or_ps(_mm_and_ps(toHi, _mm_add_ps(o, ext)), _mm_andnot_ps(toHi, hi));
}

// The turn's set-up of the trm vertices: each one's start and end point, its foot on the axis,
// whether it moves and its arc's bounds; gives the largest distance of a start point from guide.
float TurnTrmVertices(hxTraceWork* tw, const hxTraceModel* trm, const hxMat3& vertexAxis, const hxVec3& vertexOrigin,
                      const hxMat3& endMatrix, const hxMat3& startMatrix, bool turnStart, const hxPlane& guide) {
    const hxVec3 origin = tw->origin;
    const hxVec3 axis = tw->axis;
    // The distances' magnitudes are never negative, so their largest does not depend on the
    // order; a NaN, which the scalar max passes over, is passed over in every lane.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    __m128 reachLanes = _mm_setzero_ps();
    uint32_t movesAll = 0;
    for (int i = 0; i < tw->numVerts; i += 4) {
        const int count = std::min(4, tw->numVerts - i);
        hxLanes3 tv;
        CMVertexLanes(&trm->verts[i], count, tv.x, tv.y, tv.z);
        hxLanes3 p;
        p.x = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(tv.x, Splat(vertexAxis[0].x)), _mm_mul_ps(tv.y, Splat(vertexAxis[1].x))),
                       _mm_mul_ps(tv.z, Splat(vertexAxis[2].x))),
            Splat(vertexOrigin.x));
        p.y = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(tv.x, Splat(vertexAxis[0].y)), _mm_mul_ps(tv.y, Splat(vertexAxis[1].y))),
                       _mm_mul_ps(tv.z, Splat(vertexAxis[2].y))),
            Splat(vertexOrigin.y));
        p.z = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(tv.x, Splat(vertexAxis[0].z)), _mm_mul_ps(tv.y, Splat(vertexAxis[1].z))),
                       _mm_mul_ps(tv.z, Splat(vertexAxis[2].z))),
            Splat(vertexOrigin.z));
        const hxLanes3 e = TurnedLanes(endMatrix, origin, p);
        if (turnStart) p = TurnedLanes(startMatrix, origin, p);
        const hxLanes3 d = Sub(p, origin);
        const __m128 along = DotLanes(d, axis);
        const hxLanes3 onAxis = {_mm_add_ps(Splat(origin.x), _mm_mul_ps(Splat(axis.x), along)),
                                 _mm_add_ps(Splat(origin.y), _mm_mul_ps(Splat(axis.y), along)),
                                 _mm_add_ps(Splat(origin.z), _mm_mul_ps(Splat(axis.z), along))};
        // ArcBounds with o the foot on the axis; the squared distance from it also says whether the
        // vertex moves.
        const hxLanes3 po = {_mm_sub_ps(p.x, onAxis.x), _mm_sub_ps(p.y, onAxis.y), _mm_sub_ps(p.z, onAxis.z)};
        const hxLanes3 eo = {_mm_sub_ps(e.x, onAxis.x), _mm_sub_ps(e.y, onAxis.y), _mm_sub_ps(e.z, onAxis.z)};
        const __m128 r2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(po.x, po.x), _mm_mul_ps(po.y, po.y)), _mm_mul_ps(po.z, po.z));
        const int moves = _mm_movemask_ps(_mm_cmpge_ps(r2, Splat(ROTATION_AXIS_EPSILON)));
        __m128 lox = _mm_min_ps(e.x, p.x), loy = _mm_min_ps(e.y, p.y), loz = _mm_min_ps(e.z, p.z);
        __m128 hix = _mm_max_ps(e.x, p.x), hiy = _mm_max_ps(e.y, p.y), hiz = _mm_max_ps(e.z, p.z);
        const __m128 ax = Splat(axis.x), ay = Splat(axis.y), az = Splat(axis.z);
        const __m128 m0x = _mm_sub_ps(_mm_mul_ps(po.y, az), _mm_mul_ps(po.z, ay));
        const __m128 m0y = _mm_sub_ps(_mm_mul_ps(po.z, ax), _mm_mul_ps(po.x, az));
        const __m128 m0z = _mm_sub_ps(_mm_mul_ps(po.x, ay), _mm_mul_ps(po.y, ax));
        const __m128 m1x = _mm_sub_ps(_mm_mul_ps(eo.y, az), _mm_mul_ps(eo.z, ay));
        const __m128 m1y = _mm_sub_ps(_mm_mul_ps(eo.z, ax), _mm_mul_ps(eo.x, az));
        const __m128 m1z = _mm_sub_ps(_mm_mul_ps(eo.x, ay), _mm_mul_ps(eo.y, ax));
        ArcExtremeLanes(lox, hix, p.x, e.x, m0x, m1x, onAxis.x, axis.x, r2);
        ArcExtremeLanes(loy, hiy, p.y, e.y, m0y, m1y, onAxis.y, axis.y, r2);
        ArcExtremeLanes(loz, hiz, p.z, e.z, m0z, m1z, onAxis.z, axis.z, r2);
        const __m128 margin = Splat(CM_BOX_EPSILON);
        const __m128 dist = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat(guide.a), p.x), _mm_mul_ps(Splat(guide.b), p.y)),
                       _mm_mul_ps(Splat(guide.c), p.z)),
            Splat(guide.d));
        const __m128 rows[15] = {p.x, p.y, p.z, e.x, e.y, e.z, onAxis.x, onAxis.y, onAxis.z,
                                 _mm_sub_ps(lox, margin), _mm_sub_ps(loy, margin), _mm_sub_ps(loz, margin),
                                 _mm_add_ps(hix, margin), _mm_add_ps(hiy, margin), _mm_add_ps(hiz, margin)};
        for (int r = 0; r < 9; r++) _mm_store_ps(&tw->turnLanes[r][i], rows[r]);
        for (int r = 0; r < 6; r++) _mm_store_ps(&tw->arcLanes[r][i], rows[9 + r]);
        const int laneCount = (1 << count) - 1;
        const __m128 inLane = _mm_castsi128_ps(
            _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(laneCount), laneBits), laneBits));
        reachLanes = _mm_max_ps(_mm_and_ps(_mm_and_ps(dist, absMask), inLane), reachLanes);
        movesAll |= static_cast<uint32_t>(moves & laneCount) << i;
    }
    tw->turnMoves = movesAll;
    tw->vertexRecordsReady = false;
    const float guideReach = CMFoldMax(reachLanes);
    return guideReach;
}

hxVec3 Turned(const hxRotation& r, const hxVec3& p) { return (p - r.GetOrigin()) * r.ToMat3() + r.GetOrigin(); }

// The swept bounds over the arcs of the vertices in mask (bit i for vertex i), from the set-up's
// lanes, four at a time, grown from hxMath::INFINITE as the edge merge is. Every edge's bounds
// are the lower and higher of its two ends', so over the merged edges' ends these are the merge's
// minima and maxima, at most a zero of the other sign: a min or max of equal values keeps the
// first met, and the order differs. No test reads that sign (they compare the bounds, or take
// the size's magnitude). False, leaving the bounds unset, where an arc bound is not a number:
// there the merge's answer depends on which end an edge names first.
bool SweptBoundsOfVertices(const hxTraceWork* tw, uint32_t mask, hxBounds& out) {
    const __m128 far = _mm_set1_ps(hxMath::INFINITE);
    const __m128 nearFar = _mm_set1_ps(-hxMath::INFINITE);
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    __m128 lo[3] = {far, far, far};
    __m128 hi[3] = {nearFar, nearFar, nearFar};
    __m128 bad = _mm_setzero_ps();
    for (int i = 0; i < tw->numVerts; i += 4) {
        const __m128i bits = _mm_set1_epi32(static_cast<int>((mask >> i) & 0xfu));
        const __m128 take = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(bits, laneBits), laneBits));
        for (int k = 0; k < 3; k++) {
            const __m128 l = _mm_load_ps(&tw->arcLanes[k][i]);
            const __m128 h = _mm_load_ps(&tw->arcLanes[3 + k][i]);
            bad = _mm_or_ps(bad, _mm_and_ps(take, _mm_or_ps(_mm_cmpunord_ps(l, l), _mm_cmpunord_ps(h, h))));
            lo[k] = _mm_min_ps(lo[k], _mm_or_ps(_mm_and_ps(take, l), _mm_andnot_ps(take, far)));
            hi[k] = _mm_max_ps(hi[k], _mm_or_ps(_mm_and_ps(take, h), _mm_andnot_ps(take, nearFar)));
        }
    }
    if (_mm_movemask_ps(bad) != 0) return false;
    alignas(16) float l[3][4];
    alignas(16) float h[3][4];
    for (int k = 0; k < 3; k++) {
        _mm_store_ps(l[k], lo[k]);
        _mm_store_ps(h[k], hi[k]);
        out[0][k] = std::min(std::min(l[k][0], l[k][1]), std::min(l[k][2], l[k][3]));
        out[1][k] = std::max(std::max(h[k][0], h[k][1]), std::max(h[k][2], h[k][3]));
    }
    return true;
}

// Bit i set for trm vertex i when its arc bounds meet the polygon's bounds and cross its plane
// by CMBoundsPlaneSide with 0.1, the vertex test's first tests, four vertices at a time from the
// set-up's lanes, each lane with the scalar operations in their order (a NaN anywhere passes as
// it does there).
uint32_t ArcsNearPolygon(const hxTraceWork* tw, const hxCollisionPolygon* poly) {
    const hxBounds& pb = poly->bounds;
    const hxPlane& plane = poly->plane;
    const __m128 pa = Splat(plane.a), pbn = Splat(plane.b), pc = Splat(plane.c), pd = Splat(plane.d);
    const __m128 half = Splat(0.5f), epsilon = Splat(0.1f), minusEpsilon = Splat(-0.1f);
    const __m128 signBit = Splat(-0.0f);
    uint32_t near = 0;
    for (int i = 0; i < tw->numVerts; i += 4) {
        const __m128 lx = _mm_load_ps(&tw->arcLanes[0][i]), ly = _mm_load_ps(&tw->arcLanes[1][i]);
        const __m128 lz = _mm_load_ps(&tw->arcLanes[2][i]);
        const __m128 hx = _mm_load_ps(&tw->arcLanes[3][i]), hy = _mm_load_ps(&tw->arcLanes[4][i]);
        const __m128 hz = _mm_load_ps(&tw->arcLanes[5][i]);
        __m128 apart = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(hx, Splat(pb[0].x)), _mm_cmplt_ps(hy, Splat(pb[0].y))),
                                 _mm_cmplt_ps(hz, Splat(pb[0].z)));
        apart = _mm_or_ps(apart, _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(lx, Splat(pb[1].x)), _mm_cmpgt_ps(ly, Splat(pb[1].y))),
                                           _mm_cmpgt_ps(lz, Splat(pb[1].z))));
        const __m128 cx = _mm_mul_ps(_mm_add_ps(lx, hx), half);
        const __m128 cy = _mm_mul_ps(_mm_add_ps(ly, hy), half);
        const __m128 cz = _mm_mul_ps(_mm_add_ps(lz, hz), half);
        const __m128 d1 =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pa, cx), _mm_mul_ps(pbn, cy)), _mm_mul_ps(pc, cz)), pd);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_andnot_ps(signBit, _mm_mul_ps(_mm_sub_ps(hx, cx), pa)),
                                                _mm_andnot_ps(signBit, _mm_mul_ps(_mm_sub_ps(hy, cy), pbn))),
                                     _mm_andnot_ps(signBit, _mm_mul_ps(_mm_sub_ps(hz, cz), pc)));
        const __m128 front = _mm_cmpgt_ps(_mm_sub_ps(d1, d2), epsilon);
        const __m128 back = _mm_cmplt_ps(_mm_add_ps(d1, d2), minusEpsilon);
        const __m128 off = _mm_or_ps(apart, _mm_or_ps(front, back));
        near |= static_cast<uint32_t>(~_mm_movemask_ps(off) & 0xf) << i;
    }
    const int n = tw->numVerts;
    return n >= 32 ? near : near & ((1u << n) - 1u);
}

// As Turned, with the turn's matrix and origin taken once for a loop of points.
[[gnu::always_inline]] inline hxVec3 TurnedBy(const hxMat3& turn, const hxVec3& origin, const hxVec3& p) {
    return (p - origin) * turn + origin;
}

}  // namespace

// A polygon the sweep's leaf walk has stamped and found within the sweep's bounds.
bool hxCollisionModelManagerLocal::RotatePolygon(hxTraceWork* tw, hxCollisionPolygon* poly) {
    if (tw->convexTrm && poly->plane.Distance(tw->start) < 0.0f && AxisThroughTrm(tw)) return false;
    if (std::fabs(CMBoundsPlaneDistance(poly->bounds, tw->guidePlane1)) > tw->guideReach1) return false;
    hxCollisionModelLocal* model = tw->model;
    const int side = CMBoundsPlaneSide(tw->bounds, poly->plane, 0.1f);
    if (side == PLANESIDE_FRONT) {
        if (model->convexHull) {
            tw->stopNow = true;
            return true;
        }
        return false;
    }
    if (side != PLANESIDE_CROSS) return false;
    // The vertex tests read the set-up's lanes: the records wait for an edge or face test.
    if (!tw->frameReady) TurnFrame(tw);
    const int n = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);
    // The edge arrays are filled below for the polygon's edges, the only ones read: left
    // uninitialised, rather than zeroing a kilobyte and a half for every polygon met.
    hxCMRotate test;
    test.tw = tw;
    test.model = model;
    test.stamp = visitStamp;
    test.linesReady = false;
    bool anyEdge = false;
    for (int i = 0; i < n; i++) {
        const int en = poly->edges[i];
        const hxCollisionEdge& e = model->edges[std::abs(en)];
        const hxVec3& a = model->vertices[model->EdgeStart(en)].position;
        const hxVec3& b = model->vertices[model->EdgeEnd(en)].position;
        // An edge outside the whole turn's bounds is outside every trm edge's arc box in them,
        // which the edge test would find for each trm edge in turn.
        test.skipEdge[i] = e.visitStamp == visitStamp || e.internal || CMSegmentMissesBounds(a, b, tw->bounds);
        if (test.skipEdge[i]) continue;
        anyEdge = true;
        test.edgeMid[i] = (a + b) * 0.5f;
        test.edgeHalf[i] = (b - a) * 0.5f;
    }
    if (tw->pointSweep) {
        test.TrmVertex(poly, tw->vertices[0], 0);
    } else {
        // The moving vertices among them, in the same order.
        // Once a vertex touches at the start (tangent 0) no later test can be nearer: each takes a
        // hit only strictly below the best, and the sweep stops on this polygon's answer.
        for (uint32_t pending = ArcsNearPolygon(tw, poly) & tw->turnMoves; pending != 0 && tw->bestTan != 0.0f;
             pending &= pending - 1) {
            const int i = std::countr_zero(pending);
            const float(*lanes)[TRACE_MAX_VERTICES] = tw->turnLanes;
            test.TrmVertexNear(poly, hxVec3(lanes[0][i], lanes[1][i], lanes[2][i]),
                               hxVec3(lanes[3][i], lanes[4][i], lanes[5][i]),
                               hxVec3(lanes[6][i], lanes[7][i], lanes[8][i]), i);
        }
        if (tw->bestTan == 0.0f) return true;
        if (anyEdge) TurnEdgeLines(tw);
        for (int i = 1; anyEdge && i <= tw->numEdges; i++) {
            if (tw->edges[i].used) test.TrmEdge(poly, tw->edges[i], i);
        }
        if (tw->bestTan == 0.0f) return true;
        for (int i = 0; i < n; i++) {
            const int en = poly->edges[i];
            hxCollisionEdge& e = model->edges[std::abs(en)];
            if (e.visitStamp == visitStamp) continue;
            e.visitStamp = visitStamp;
            if (e.internal) continue;
            for (int k = 0; k < 2; k++) {
                const int vi = k == 0 ? model->EdgeStart(en) : model->EdgeEnd(en);
                hxCollisionVertex& v = model->vertices[vi];
                if (v.visitStamp == visitStamp) continue;
                v.visitStamp = visitStamp;
                if (!PointInBounds(v.position, tw->bounds)) continue;
                const hxVec3 ro = tw->origin + tw->axis * ((v.position - tw->origin) * tw->axis);
                TurnEdgeLines(tw);
                PolygonPlanes(tw);
                for (int j = 0; j < tw->numPolys; j++) {
                    if (!tw->polyBoundsReady) PolygonArcBounds(tw);
                    if (tw->polys[j].used) test.ModelVertex(j, poly, vi, ro);
                }
            }
        }
    }
    return tw->bestTan == 0.0f;
}

void hxCollisionModelManagerLocal::RotateUnder180(hxTrace* results, const hxVec3& rorg, const hxVec3& rotationAxis,
                                                  float startAngle, float endAngle, const hxVec3& start,
                                                  const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                                                  hxCollisionModelLocal* model, const hxVec3& modelOrigin,
                                                  const hxMat3& modelAxis) {
    hxTraceWork* tw = &rotationWork;
    NextVisitStamp();
    CMResetTrace(tw);
    tw->contents = contentMask;
    tw->model = model;
    tw->rotation = true;
    tw->convexTrm = true;
    tw->placeTest = false;
    tw->axisThroughTrm = false;
    tw->axisThroughTrmKnown = true;
    tw->edgeLinesReady = true;
    tw->polyPlanesReady = true;
    tw->stopNow = false;
    tw->collecting = false;
    tw->numContacts = 0;
    tw->maxContacts = 0;
    tw->angle = endAngle - startAngle;
    const float initialTan = std::fabs(std::tan(tw->angle * (hxMath::PI / 360.0f)));
    tw->bestTan = initialTan;

    const bool modelRotated = CMIsRotated(modelAxis);
    const hxMat3 invModelAxis = modelAxis.Transpose();
    const hxVec3 localStart = start - modelOrigin;
    tw->axis = rotationAxis;
    tw->origin = rorg - modelOrigin;
    tw->origin += tw->axis * ((localStart - tw->origin) * tw->axis);
    tw->radius = (localStart - tw->origin).Length();
    const float r2 = tw->radius * tw->radius;
    tw->maxError = r2 > ARC_GAP_SQR ? tw->radius - std::sqrt(r2 - ARC_GAP_SQR) : tw->radius;
    if (modelRotated) {
        tw->axis *= invModelAxis;
        tw->origin *= invModelAxis;
    }
    // The frame waits for a polygon's tests.
    tw->frameReady = false;
    const hxRotation startRotation(tw->origin, tw->axis, startAngle);
    const hxRotation endRotation(tw->origin, tw->axis, endAngle);
    const bool turnStart = startAngle != 0.0f;
    auto axisPoint = [&](const hxVec3& p) { return tw->origin + tw->axis * ((p - tw->origin) * tw->axis); };

    if (trm == nullptr) {
        hxVec3 s = localStart;
        if (modelRotated) s *= invModelAxis;
        tw->end = Turned(endRotation, s);
        if (turnStart) s = Turned(startRotation, s);
        tw->start = s;
        hxTraceWorkVertex& v = tw->vertices[0];
        v.p = s;
        v.endPos = tw->end;
        v.used = 1;
        tw->vertexRecordsReady = true;
        v.axisPoint = axisPoint(v.p);
        ArcBounds(v.arcBounds, v.p, v.endPos, v.axisPoint, tw->axis);
        tw->numVerts = 1;
        tw->numEdges = 0;
        tw->numPolys = 0;
        tw->pointSweep = true;
        tw->bounds = v.arcBounds;
        tw->extents.Set(tw->maxError + CM_BOX_EPSILON, tw->maxError + CM_BOX_EPSILON, tw->maxError + CM_BOX_EPSILON);
        tw->guidePlane1 = hxPlane(tw->axis, -(tw->axis * tw->start));
        tw->guideReach1 = CM_BOX_EPSILON;
    } else {
        tw->pointSweep = false;
        tw->convexTrm = trm->isConvex;
        hxVec3 s = localStart + (CMIsRotated(trmAxis) ? trm->offset * trmAxis : trm->offset);
        hxMat3 vertexAxis = trmAxis;
        hxVec3 vertexOrigin = localStart;
        if (modelRotated) {
            s *= invModelAxis;
            vertexAxis = trmAxis * invModelAxis;
            vertexOrigin *= invModelAxis;
        }
        tw->end = Turned(endRotation, s);
        if (turnStart) s = Turned(startRotation, s);
        tw->start = s;
        tw->numVerts = std::clamp(trm->numVerts, 0, TRACE_MAX_VERTICES);
        tw->numEdges = std::clamp(trm->numEdges, 0, TRACE_MAX_EDGES);
        tw->numPolys = std::clamp(trm->numPolys, 0, TRACE_MAX_POLYGONS);
        tw->guidePlane1 = hxPlane(tw->axis, -(tw->axis * tw->start));
        tw->guideReach1 = 0.0f;
        const hxMat3& endMatrix = endRotation.ToMat3();
        const hxMat3& startMatrix = turnStart ? startRotation.ToMat3() : hxMat3::IDENTITY;
        const float guideReach =
            TurnTrmVertices(tw, trm, vertexAxis, vertexOrigin, endMatrix, startMatrix, turnStart, tw->guidePlane1);
        tw->guideReach1 = guideReach + CM_BOX_EPSILON;
        // A trm like the last one finds its edge ends and polygon loops written.
        const bool knownTopology = tw->topology.Matches(trm, tw->numVerts, tw->numEdges, tw->numPolys);
        // The swept bounds take each edge's arc once, at its first place in the polygons' loops;
        // the edges' and polygons' own bounds wait for a test that needs them.
        if (!knownTopology) {
            for (int i = 1; i <= tw->numEdges; i++) {
                hxTraceWorkEdge& e = tw->edges[i];
                e.vertexIndex[0] = std::clamp(trm->edges[i].v[0], 0, TRACE_MAX_VERTICES - 1);
                e.vertexIndex[1] = std::clamp(trm->edges[i].v[1], 0, TRACE_MAX_VERTICES - 1);
                e.sideBit = static_cast<uint16_t>(i);
            }
            uint64_t merged = 0;
            tw->memoNumMergeOrder = 0;
            tw->memoMergeVerts = 0;
            tw->memoMergeOutside = false;
            for (int i = 0; i < tw->numPolys; i++) {
                hxTraceWorkPolygon& wp = tw->polys[i];
                wp.used = 1;
                wp.numEdges = std::clamp(trm->polys[i].numEdges, 0, TRACE_MAX_POLYGON_EDGES);
                for (int j = 0; j < wp.numEdges; j++) {
                    wp.edges[j] = trm->polys[i].edges[j];
                    const int ei = std::abs(wp.edges[j]);
                    if (ei < 1 || ei > tw->numEdges || ((merged >> ei) & 1u) != 0) continue;
                    merged |= uint64_t{1} << ei;
                    tw->memoMergeOrder[tw->memoNumMergeOrder++] = static_cast<uint8_t>(ei);
                    for (const int vi : tw->edges[ei].vertexIndex) {
                        if (vi >= tw->numVerts) {
                            tw->memoMergeOutside = true;
                        } else {
                            tw->memoMergeVerts |= 1u << vi;
                        }
                    }
                }
            }
            tw->topology.Keep(trm, tw->numVerts, tw->numEdges, tw->numPolys);
        }
        tw->edgeBoundsReady = false;
        hxBounds swept;
        // An edge ending at a vertex the trm does not have takes that record's old bounds: the
        // edges' merge then, as before.
        if (tw->memoMergeOutside || !SweptBoundsOfVertices(tw, tw->memoMergeVerts, swept)) {
            float sweptLx = hxMath::INFINITE, sweptLy = hxMath::INFINITE, sweptLz = hxMath::INFINITE;
            float sweptHx = -hxMath::INFINITE, sweptHy = -hxMath::INFINITE, sweptHz = -hxMath::INFINITE;
            TurnEdgeBounds(tw);
            for (int k = 0; k < tw->memoNumMergeOrder; k++) {
                GrowBy(tw->edges[tw->memoMergeOrder[k]].arcBounds, sweptLx, sweptLy, sweptLz, sweptHx, sweptHy,
                       sweptHz);
            }
            swept[0].Set(sweptLx, sweptLy, sweptLz);
            swept[1].Set(sweptHx, sweptHy, sweptHz);
        }
        tw->trm = trm;
        tw->planeAxis = vertexAxis;
        tw->planesTurn = turnStart;
        if (turnStart) tw->planeTurn = startMatrix;
        tw->polyPlanesReady = false;
        tw->polyBoundsReady = false;
        tw->edgeLinesReady = false;
        tw->bounds[0].x = swept[0].x;
        tw->bounds[0].y = swept[0].y;
        tw->bounds[0].z = swept[0].z;
        tw->bounds[1].x = swept[1].x;
        tw->bounds[1].y = swept[1].y;
        tw->bounds[1].z = swept[1].z;
        if (tw->bounds[0].x > tw->bounds[1].x) ArcBounds(tw->bounds, tw->start, tw->end, axisPoint(tw->start), tw->axis);
        for (int k = 0; k < 3; k++) {
            tw->size[0][k] = tw->bounds[0][k] - tw->start[k];
            tw->size[1][k] = tw->bounds[1][k] - tw->start[k];
            tw->extents[k] = std::max(std::fabs(tw->size[0][k]), std::fabs(tw->size[1][k])) + tw->maxError + CM_BOX_EPSILON;
        }
        if (tw->convexTrm) {
            if (tw->start == tw->origin) {
                tw->axisThroughTrm = true;
            } else {
                tw->axisThroughTrmKnown = false;
            }
        }
    }
    // Its matrix is worked out by the first model vertex test, the only reader.
    tw->reverseRotation.Set(tw->origin, tw->axis, -tw->angle);
    SweepModel(tw);

    *results = tw->trace;
    results->fraction = tw->bestTan == initialTan
                            ? 1.0f
                            : std::fabs(std::atan(tw->bestTan) * 360.0f / hxMath::PI / tw->angle);
    // A turn that reaches its end angle ends on the end turn's matrix, already worked: the matrix
    // depends on the axis and the angle only, and the axis is the caller's unless the model turns.
    const float reachedAngle = startAngle + tw->angle * results->fraction;
    const hxMat3 reachedTurn = !modelRotated && reachedAngle == endAngle
                                   ? endRotation.ToMat3()
                                   : hxRotation(rorg, rotationAxis, reachedAngle).ToMat3();
    results->endPosition = (start - rorg) * reachedTurn + rorg;
    results->endOrientation = trm != nullptr ? trmAxis * reachedTurn : hxMat3::IDENTITY;
    if (results->fraction < 1.0f) {
        if (modelRotated) {
            results->contact.normal *= modelAxis;
            results->contact.point *= modelAxis;
        }
        results->contact.point += modelOrigin;
        results->contact.dist += modelOrigin * results->contact.normal;
    }
}

void hxCollisionModelManagerLocal::TraceRotation(hxTrace* results, const hxVec3& start, const hxRotation& rotation,
                                                 const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                                                 hxCollisionModelHandle handle, const hxVec3& modelOrigin,
                                                 const hxMat3& modelAxis) {
    hxCollisionModelLocal* model = static_cast<hxCollisionModelLocal*>(handle);
    if (model == nullptr || model->root == nullptr) {
        results->fraction = 1.0f;
        results->endPosition = Turned(rotation, start);
        results->endOrientation = trmAxis * rotation.ToMat3();
        return;
    }
    const float angle = rotation.GetAngle();
    if (angle == 0.0f) {
        ContentsFull(results, start, trm, trmAxis, contentMask, handle, modelOrigin, modelAxis);
        return;
    }
    if (angle > -180.0f && angle < 180.0f) {
        RotateUnder180(results, rotation.GetOrigin(), rotation.GetVec(), 0.0f, angle, start, trm, trmAxis, contentMask,
                       model, modelOrigin, modelAxis);
        return;
    }
    float limit, step;
    if (angle >= 360.0f) {
        limit = 360.0f;
        step = 120.0f;
    } else if (angle <= -360.0f) {
        limit = -360.0f;
        step = -120.0f;
    } else {
        limit = angle;
        step = angle * 0.5f;
    }
    float last = 0.0f;
    for (float a = step; std::fabs(a) < std::fabs(limit) + 1.0f; a += step) {
        RotateUnder180(results, rotation.GetOrigin(), rotation.GetVec(), last, a, start, trm, trmAxis, contentMask, model,
                       modelOrigin, modelAxis);
        if (results->fraction < 1.0f) {
            results->fraction = (last + step * results->fraction) / angle;
            return;
        }
        last = a;
    }
    results->fraction = 1.0f;
}
