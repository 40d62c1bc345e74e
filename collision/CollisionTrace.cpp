// The node walk that every query shares, the completion of contacts, and the translation query
// with its feature tests: trace-model vertices and edges against model polygons and edges, and
// model vertices against the trace model's leading polygons.
#include "baselib/Lib.h"
#include "collision/CollisionMaterial.h"
#include "collision/CollisionModelLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <limits>

#include <xmmintrin.h>

namespace {

// A translation's work is picked by the way its trm's polygons lead, and the contact query's
// from works of their own: each work keeps the topology records of its last trm, and bodies
// moving their few usual ways find theirs written (see hxTrmTopologyMemo).
constexpr int CM_LEADING_WORKS = 16;
hxTraceWork translationWorks[CM_LEADING_WORKS];
hxTraceWork contactWorks[CM_LEADING_WORKS];

int LeadingWorkSlot(uint32_t leadingPolys) {
    return static_cast<int>((leadingPolys * 0x9E3779B1u) >> 28);
}

}  // namespace

bool CMIsRotated(const hxMat3& m) { return m[0][0] != 1.0f || m[1][1] != 1.0f || m[2][2] != 1.0f; }

namespace {

// Room for a polygon's loop vertices rounded up to whole groups of four.
constexpr int CM_RAY_LANES = (CM_MAX_POLYGON_EDGES + 3) & ~3;

// Bit of a trace-model edge in the side bits; edge numbers run 1-32, and bit 0 is never an edge's.
uint32_t EdgeBit(int edgeNum) { return 1u << (edgeNum & 31); }

// A feature within the margin plus this of a surface at the start counts as in range.
constexpr float IN_RANGE_EPSILON = 1e-4f;

bool PointInBounds(const hxVec3& p, const hxBounds& b) {
    return p.x >= b[0].x && p.x <= b[1].x && p.y >= b[0].y && p.y <= b[1].y && p.z >= b[0].z && p.z <= b[1].z;
}

// Squared distance between the segments p1-q1 and p2-q2.
float SegmentDistanceSqr(const hxVec3& p1, const hxVec3& q1, const hxVec3& p2, const hxVec3& q2) {
    const hxVec3 d1 = q1 - p1;
    const hxVec3 d2 = q2 - p2;
    const hxVec3 r = p1 - p2;
    const float a = d1 * d1;
    const float e = d2 * d2;
    const float f = d2 * r;
    const float c = d1 * r;
    const float b = d1 * d2;
    const float denom = a * e - b * b;
    float s = denom > 1e-9f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
    float t = e > 0.0f ? (b * s + f) / e : 0.0f;
    if (t < 0.0f) {
        t = 0.0f;
        s = a > 0.0f ? std::clamp(-c / a, 0.0f, 1.0f) : 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
        s = a > 0.0f ? std::clamp((b - c) / a, 0.0f, 1.0f) : 0.0f;
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).LengthSqr();
}

// Whether a polygon misses the sweep's bounds or its contents, every comparison of the bounds
// test and the contents test worked and joined without a branch: the leaf walk meets a dozen
// polygons a query in the same order, and the short-circuit form's branches were its most
// mispredicted. Each corner is read as four floats, the fourth masked off: a polygon's bounds
// are followed by its texture coordinates and the work's by its size.
bool PolygonOutOfSweep(const hxCollisionPolygon* poly, const hxTraceWork* tw) {
    static_assert(offsetof(hxCollisionPolygon, bounds) + sizeof(hxBounds) + sizeof(float) <= sizeof(hxCollisionPolygon));
    static_assert(offsetof(hxTraceWork, bounds) + sizeof(hxBounds) + sizeof(float) <= sizeof(hxTraceWork));
    const __m128 polyMin = _mm_loadu_ps(&poly->bounds[0].x);
    const __m128 polyMax = _mm_loadu_ps(&poly->bounds[1].x);
    const __m128 sweepMin = _mm_loadu_ps(&tw->bounds[0].x);
    const __m128 sweepMax = _mm_loadu_ps(&tw->bounds[1].x);
    const __m128 apart = _mm_or_ps(_mm_cmplt_ps(polyMax, sweepMin), _mm_cmpgt_ps(polyMin, sweepMax));
    return ((_mm_movemask_ps(apart) & 7) != 0) | ((poly->contents & tw->contents) == 0);
}

// Whether a polygon of the contents has bounds reaching the box, bounds holding a NaN taken as
// reaching, as the sweep's own bounds test takes them.
bool PolygonNearBox(const hxCollisionPolygon* poly, __m128 boxMin, __m128 boxMax, int contents) {
    if ((poly->contents & contents) == 0) return false;
    const __m128 apart = _mm_or_ps(_mm_cmplt_ps(_mm_loadu_ps(&poly->bounds[1].x), boxMin),
                                   _mm_cmpgt_ps(_mm_loadu_ps(&poly->bounds[0].x), boxMax));
    return (_mm_movemask_ps(apart) & 7) == 0;
}

// The first polygon near the box in a node that a sweep held by the box could walk; null where
// there is none. A child is passed over only when the box lies wholly on the other side of its
// split, where any sweep inside the box passes it over as well, so the answer needs nothing of
// how the polygons were filed.
const hxCollisionPolygon* PolygonNearBoxBelow(const hxCollisionNode* node, const hxBounds& box, __m128 boxMin,
                                              __m128 boxMax, int contents) {
    while (node != nullptr) {
        for (const hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
            if (PolygonNearBox(r->p, boxMin, boxMax, contents)) return r->p;
        }
        if (node->splitAxis == -1) return nullptr;
        const float split = node->splitValue;
        if (box[0][node->splitAxis] > split) {
            node = node->children[0];
        } else if (box[1][node->splitAxis] < split) {
            node = node->children[1];
        } else {
            if (const hxCollisionPolygon* p = PolygonNearBoxBelow(node->children[0], box, boxMin, boxMax, contents)) {
                return p;
            }
            node = node->children[1];
        }
    }
    return nullptr;
}

// Whether a sweep held by the box could meet a polygon of the contents: the one found last time
// is asked first.
bool AnyPolygonNearBox(hxCollisionModelLocal* model, const hxBounds& box, int contents) {
    const __m128 boxMin = _mm_setr_ps(box[0].x, box[0].y, box[0].z, 0.0f);
    const __m128 boxMax = _mm_setr_ps(box[1].x, box[1].y, box[1].z, 0.0f);
    if (model->nearPolygonHint != nullptr && PolygonNearBox(model->nearPolygonHint, boxMin, boxMax, contents)) {
        return true;
    }
    const hxCollisionPolygon* near = PolygonNearBoxBelow(model->root, box, boxMin, boxMax, contents);
    if (near == nullptr) return false;
    model->nearPolygonHint = near;
    return true;
}

// A box sure to hold every place a translation of the trm turned by trmAxis from start to end
// (both in the model's unturned space) walks or tests: along each axis, the segment grown by what
// the turn can make of the trm's largest vertex coordinates and twice its offset (their sizes
// times the sizes of the axis' column of trmAxis), the sweep's box margin, and room for the
// rounding of coordinates this large. False where it cannot be had (not finite).
bool TranslationHold(const hxTraceModel* trm, int numVerts, const hxMat3& trmAxis, const hxVec3& start,
                     const hxVec3& end, hxBounds& hold) {
    // Worked in lanes x, y and z throughout, each lane with the operations one axis had, and
    // kept in registers: a reach stored a float at a time and read back as a pair stalled.
    // The largest sizes four vertices (twelve coordinates) at a time, as three rows whose lanes
    // hold the coordinates x y z x / y z x y / z x y z; the largest does not depend on the order.
    // The largest would pass over a NaN: the full test answers for such a trm.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 rows[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    __m128 unordered = _mm_setzero_ps();
    const float* coords = trm->verts[0].ToFloatPtr();
    int i = 0;
    for (; i + 4 <= numVerts; i += 4) {
        for (int r = 0; r < 3; r++) {
            const __m128 c = _mm_loadu_ps(coords + 3 * i + 4 * r);
            unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(c, c));
            rows[r] = _mm_max_ps(rows[r], _mm_and_ps(c, absMask));
        }
    }
    // The rows' lanes gathered by axis: x from lanes 0, 3, 6 and 9 of the twelve, and so on.
    const __m128 ofFirst = rows[0];
    const __m128 t = _mm_shuffle_ps(rows[0], rows[1], _MM_SHUFFLE(1, 0, 3, 3));
    const __m128 ofSecond = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 0));
    const __m128 ofThird = _mm_shuffle_ps(rows[1], rows[2], _MM_SHUFFLE(0, 0, 3, 2));
    const __m128 ofFourth = _mm_shuffle_ps(rows[2], rows[2], _MM_SHUFFLE(3, 3, 2, 1));
    __m128 reach = _mm_max_ps(_mm_max_ps(ofFirst, ofSecond), _mm_max_ps(ofThird, ofFourth));
    for (; i < numVerts; i++) {
        const hxVec3& v = trm->verts[i];
        const __m128 c = _mm_setr_ps(v.x, v.y, v.z, 0.0f);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(c, c));
        reach = _mm_max_ps(reach, _mm_and_ps(c, absMask));
    }
    if ((_mm_movemask_ps(unordered) & 7) != 0) return false;
    const hxVec3& offset = trm->offset;
    reach = _mm_add_ps(reach, _mm_mul_ps(_mm_set1_ps(2.0f),
                                         _mm_and_ps(_mm_setr_ps(offset.x, offset.y, offset.z, 0.0f), absMask)));
    const auto column = [&](int j) {
        return _mm_and_ps(_mm_setr_ps(trmAxis[j][0], trmAxis[j][1], trmAxis[j][2], 0.0f), absMask);
    };
    const __m128 turned =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(reach, reach, _MM_SHUFFLE(0, 0, 0, 0)), column(0)),
                              _mm_mul_ps(_mm_shuffle_ps(reach, reach, _MM_SHUFFLE(1, 1, 1, 1)), column(1))),
                   _mm_mul_ps(_mm_shuffle_ps(reach, reach, _MM_SHUFFLE(2, 2, 2, 2)), column(2)));
    const __m128 from = _mm_setr_ps(start.x, start.y, start.z, 0.0f);
    const __m128 to = _mm_setr_ps(end.x, end.y, end.z, 0.0f);
    // Operands in the order that gives std::min's and std::max's choice where the two are equal
    // or unordered.
    const __m128 low = _mm_min_ps(to, from);
    const __m128 high = _mm_max_ps(to, from);
    const __m128 size = _mm_max_ps(_mm_and_ps(high, absMask), _mm_and_ps(low, absMask));
    const __m128 grow = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(turned, _mm_set1_ps(CM_BOX_EPSILON)), _mm_set1_ps(1.0f)),
        _mm_mul_ps(_mm_add_ps(size, turned), _mm_set1_ps(1e-5f)));
    alignas(16) float lows[4], highs[4];
    const __m128 holdLow = _mm_sub_ps(low, grow);
    const __m128 holdHigh = _mm_add_ps(high, grow);
    // Finite where the size is at most the largest float; a NaN fails the comparison.
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    const int finite = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(_mm_and_ps(holdLow, absMask), largest),
                                                  _mm_cmple_ps(_mm_and_ps(holdHigh, absMask), largest)));
    if ((finite & 7) != 7) return false;
    _mm_store_ps(lows, holdLow);
    _mm_store_ps(highs, holdHigh);
    hold[0].Set(lows[0], lows[1], lows[2]);
    hold[1].Set(highs[0], highs[1], highs[2]);
    return true;
}

}  // namespace

int CMPolygonIndex(const hxCollisionModelLocal* model, const hxCollisionPolygon* p) {
    return model->PolygonInArray(p) ? static_cast<int>(p - model->polygons) : 0;
}

namespace {

void ContactTexCoords(const hxVec3& point, const hxCollisionPolygon* p, float& s, float& t) {
    s = t = 0.5f;
    hxVec3 refs[3];
    CMTexCoordReferencePoints(p->bounds, refs);
    float weights[3];
    if (!CMTriangleWeights(p->plane.Normal(), refs[0], refs[1], refs[2], point, weights)) return;
    s = weights[0] * p->texCoords[0].x + weights[1] * p->texCoords[1].x + weights[2] * p->texCoords[2].x;
    t = weights[0] * p->texCoords[0].y + weights[1] * p->texCoords[1].y + weights[2] * p->texCoords[2].y;
}

// The material type of the contact c, found on p.
void ContactMaterialType(hxContactInfo& c, const hxCollisionPolygon* p) {
    c.materialType = nullptr;
    if (c.material == nullptr) return;
    if (p != nullptr && CMMaterialHasTypeMap(c.material)) {
        float s, t;
        ContactTexCoords(c.point, p, s, t);
        c.materialType = CMMaterialTypeAt(c.material, s, t);
    } else {
        c.materialType = CMMaterialDefaultType(c.material);
    }
}

}  // namespace

void CMSetContactMaterialType(hxTraceWork* tw, const hxCollisionPolygon* p) {
    ContactMaterialType(tw->trace.contact, p);
}

void CMResetTrace(hxTraceWork* tw) {
    tw->trace.fraction = 1.0f;
    tw->trace.contact.kind = CONTACT_NONE;
    tw->trace.contact.contents = 0;
    tw->trace.contact.material = nullptr;
    tw->trace.contact.materialType = nullptr;
    tw->trace.contact.entityNumber = 0;
    tw->trace.contact.clipId = 0;
}

namespace {

// Where a translation's feature test writes the contact it finds: a collecting query's next
// list entry while the list has room, so the contact is not written to the trace and copied
// over (the copy's wide loads waited for the field-by-field stores), else the trace's.
hxContactInfo& ContactSlot(hxTraceWork* tw) {
    if (tw->collecting && tw->numContacts < tw->maxContacts) {
        hxContactInfo& c = tw->contacts[tw->numContacts];
        c.entityNumber = 0;
        c.clipId = 0;
        return c;
    }
    return tw->trace.contact;
}

// A collecting query keeps the contact ContactSlot gave and goes on as far as before.
void KeepContact(hxTraceWork* tw) {
    if (tw->numContacts < tw->maxContacts) {
        tw->numContacts++;
        tw->trace.fraction = 1.0f;
    }
}

// Contacts of the model's space back into the world.
void ContactToWorld(hxContactInfo& c, bool modelRotated, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    if (modelRotated) {
        c.normal *= modelAxis;
        c.point *= modelAxis;
    }
    if (modelOrigin.x != 0.0f || modelOrigin.y != 0.0f || modelOrigin.z != 0.0f) {
        c.point += modelOrigin;
        c.dist += modelOrigin * c.normal;
    }
}

// Two planes through the start holding the move, at right angles: one upright (left of the
// move), the other its cross with the move's direction. The move's length and its length across
// the z axis are taken in one root and one division of two lanes, so neither waits for the
// other: the planes' set-up is the longest chain before a polygon's tests, and the planes only
// pass polygons and edges over, with a margin.
void SetupGuidePlanes(hxTraceWork* tw) {
    const hxVec3 d = tw->dir;
    const float q = d.x * d.x + d.y * d.y;
    const float lengthSqr = q + d.z * d.z;
    alignas(16) float inv[4];
    _mm_store_ps(inv, _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(_mm_setr_ps(lengthSqr, q, 1.0f, 1.0f))));
    const hxVec3 n = lengthSqr == 0.0f ? d : d * inv[0];
    hxVec3 left;
    if (q == 0.0f) {
        left.Set(1.0f, 0.0f, 0.0f);
    } else {
        left.Set(-d.y * inv[1], d.x * inv[1], 0.0f);
    }
    const hxVec3 up = left.Cross(n);
    tw->guidePlane1 = hxPlane(left, -(left * tw->start));
    tw->guidePlane2 = hxPlane(up, -(up * tw->start));
    tw->guideReach1 = 0.0f;
    tw->guideReach2 = 0.0f;
}

}  // namespace

// ---- the shared walk ----

void hxCollisionModelManagerLocal::SweepModel(hxTraceWork* tw) {
    if (!tw->rotation) {
        SweepNode(tw, tw->model->root, 0.0f, 1.0f, tw->start, tw->end);
        return;
    }
    const float d = tw->radius * std::fabs(tw->angle) * (hxMath::PI / 180.0f);
    hxVec3 segmentStart = tw->start;
    if (d > 64.0f) {
        const int numSteps = static_cast<int>(std::min(d / 64.0f, 1e6f));
        for (int i = 0; i < numSteps; i++) {
            hxRotation rot(tw->origin, tw->axis, tw->angle * static_cast<float>(i + 1) / static_cast<float>(numSteps));
            hxVec3 segmentEnd = (tw->start - tw->origin) * rot.ToMat3() + tw->origin;
            SweepNode(tw, tw->model->root, 0.0f, 1.0f, segmentStart, segmentEnd);
            segmentStart = segmentEnd;
        }
    }
    SweepNode(tw, tw->model->root, 0.0f, 1.0f, segmentStart, tw->end);
}

void hxCollisionModelManagerLocal::SweepNode(hxTraceWork* tw, const hxCollisionNode* node, float f1, float f2,
                                             const hxVec3& p1, const hxVec3& p2) {
    while (true) {
        if (node == nullptr || tw->stopNow || tw->trace.fraction <= f1) return;
        if (node->polygons != nullptr || (tw->placeTest && node->brushes != nullptr)) {
            SweepLeaf(tw, node);
            if (tw->placeTest && tw->trace.fraction == 0.0f) return;
        }
        if (node->splitAxis == -1) return;
        const float t1 = p1[node->splitAxis] - node->splitValue;
        const float t2 = p2[node->splitAxis] - node->splitValue;
        const float offset = tw->extents[node->splitAxis];
        if (t1 >= offset && t2 >= offset) {
            node = node->children[0];
            continue;
        }
        if (t1 < -offset && t2 < -offset) {
            node = node->children[1];
            continue;
        }
        int side;
        float frac, frac2;
        if (t1 < t2) {
            const float idist = 1.0f / (t1 - t2);
            side = 1;
            frac2 = (t1 + offset) * idist;
            frac = (t1 - offset) * idist;
        } else if (t1 > t2) {
            const float idist = 1.0f / (t1 - t2);
            side = 0;
            frac2 = (t1 - offset) * idist;
            frac = (t1 + offset) * idist;
        } else {
            side = 0;
            frac = 1.0f;
            frac2 = 0.0f;
        }
        frac = std::clamp(frac, 0.0f, 1.0f);
        hxVec3 mid = p1 + (p2 - p1) * frac;
        float midf = f1 + (f2 - f1) * frac;
        SweepNode(tw, node->children[side], f1, midf, p1, mid);
        frac2 = std::clamp(frac2, 0.0f, 1.0f);
        mid = p1 + (p2 - p1) * frac2;
        midf = f1 + (f2 - f1) * frac2;
        SweepNode(tw, node->children[side ^ 1], midf, f2, mid, p2);
        return;
    }
}

void hxCollisionModelManagerLocal::SweepLeaf(hxTraceWork* tw, const hxCollisionNode* node) {
    if (tw->placeTest) {
        if (tw->trace.fraction == 0.0f) return;
        for (hxCollisionBrushRef* r = node->brushes; r != nullptr; r = r->next) {
            if (BrushPositionTest(tw, r->b)) return;
        }
        for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
            if (PolygonPositionTest(tw, r->p)) return;
        }
        return;
    }
    // The tests every polygon meets first, here rather than in each query's polygon test: most
    // polygons of a leaf end at them, and the call cost more than the tests.
    for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
        hxCollisionPolygon* poly = r->p;
        if (poly->visitStamp == visitStamp) continue;
        poly->visitStamp = visitStamp;
        if (PolygonOutOfSweep(poly, tw)) continue;
        if (tw->rotation ? RotatePolygon(tw, poly) : TranslatePolygon(tw, poly)) return;
    }
}

// ---- translation feature tests ----

namespace {

struct hxCMTranslate {
    hxTraceWork* tw;
    hxCollisionModelLocal* model;
    int stamp;
    // The polygon's edges no edge test takes (already tested or internal), settled once per
    // polygon: bit i for edge i.
    uint64_t skipEdges;
    // The polygon's edge lines and loop vertices' rays in the work's caches are worked out: they
    // wait for a test that reads them, and a polygon met far from its edges needs neither.
    bool linesReady;
    bool raysReady;
    // The loop vertices' rays' moment coordinates (0, 1 and 3) again, a coordinate a row and
    // zeros past the loop to a multiple of four, for the edge test's sides four vertices at a
    // time; the other three are the move's and the same for every vertex. The caller's room,
    // left unset.
    float (*rayLanes)[CM_RAY_LANES] = nullptr;
    // The polygon's edge lines, a coordinate a row and zeros past the loop to a multiple of
    // four, for the trm vertices' sides four edges at a time; the caller's room, left unset.
    float (*lineLanes)[CM_RAY_LANES] = nullptr;
    bool lineLanesReady = false;
    // Bit i set where the vertex test wants the negative side of edge i (a reversed edge).
    uint64_t reversedEdges = 0;

    void ModelEdgeLines(const hxCollisionPolygon* poly) {
        if (linesReady) return;
        linesReady = true;
        tw->CacheEdgeLines(model, poly);
    }
    void LoopVertexRays(const hxCollisionPolygon* poly) {
        if (raysReady) return;
        raysReady = true;
        const int n = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);
        for (int i = 0; i < n; i++) {
            tw->vertexRayCache[i].FromRay(model->vertices[model->EdgeStart(poly->edges[i])].position, -tw->dir);
        }
        tw->vertexRayCache[n] = tw->vertexRayCache[0];
        constexpr int MOMENTS[3] = {0, 1, 3};
        for (int k = 0; k < 3; k++) {
            for (int i = 0; i < n; i++) rayLanes[k][i] = tw->vertexRayCache[i][MOMENTS[k]];
            for (int i = n; i < ((n + 3) & ~3); i++) rayLanes[k][i] = 0.0f;
        }
    }

    // The edge lines of the loop's first n edges into lineLanes, each lane with FromLine's
    // operations, so the same floats as edgeLineCache holds.
    void EdgeLineLanes(const hxCollisionPolygon* poly, int n) {
        if (lineLanesReady) return;
        lineLanesReady = true;
        reversedEdges = 0;
        for (int i = 0; i < n; i += 4) {
            alignas(16) float ends[6][4] = {};
            for (int j = 0; j < 4 && i + j < n; j++) {
                const int en = poly->edges[i + j];
                if (en < 0) reversedEdges |= uint64_t{1} << (i + j);
                const hxCollisionEdge& e = model->edges[std::abs(en)];
                const hxVec3& a = model->vertices[e.vertexIndex[0]].position;
                const hxVec3& b = model->vertices[e.vertexIndex[1]].position;
                ends[0][j] = a.x;
                ends[1][j] = a.y;
                ends[2][j] = a.z;
                ends[3][j] = b.x;
                ends[4][j] = b.y;
                ends[5][j] = b.z;
            }
            const __m128 ax = _mm_load_ps(ends[0]), ay = _mm_load_ps(ends[1]), az = _mm_load_ps(ends[2]);
            const __m128 bx = _mm_load_ps(ends[3]), by = _mm_load_ps(ends[4]), bz = _mm_load_ps(ends[5]);
            _mm_store_ps(&lineLanes[0][i], _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(bx, ay)));
            _mm_store_ps(&lineLanes[1][i], _mm_sub_ps(_mm_mul_ps(ax, bz), _mm_mul_ps(bx, az)));
            _mm_store_ps(&lineLanes[2][i], _mm_sub_ps(ax, bx));
            _mm_store_ps(&lineLanes[3][i], _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(by, az)));
            _mm_store_ps(&lineLanes[4][i], _mm_sub_ps(az, bz));
            _mm_store_ps(&lineLanes[5][i], _mm_sub_ps(by, ay));
        }
    }

    static void Hit(hxContactInfo& c, const hxCollisionPolygon* poly) {
        c.contents = poly->contents;
        c.material = poly->material;
    }

    void TrmVertex(const hxCollisionPolygon* poly, hxTraceWorkVertex& v, int bitNum, bool point) {
        const float f = CMPlaneFraction(poly->plane, v.p, v.endPos);
        if (tw->trace.fraction <= f) return;
        TrmVertexReaching(poly, v, bitNum, point, f);
    }

    // Whether the trm vertex's ray along the move passes inside the polygon's loop: on the side
    // of every edge line the edge's direction wants. Four edges at a time, each lane with the
    // permuted inner product's operations in their order, so the same signs as edge by edge;
    // the sides are not kept in the edges' caches, as the edge test works the same floats.
    bool RayInsideLoop(const hxCollisionPolygon* poly, int n, const hxPluecker& ray) {
        EdgeLineLanes(poly, n);
        const __m128 b0 = _mm_set1_ps(ray[0]), b1 = _mm_set1_ps(ray[1]), b2 = _mm_set1_ps(ray[2]);
        const __m128 b3 = _mm_set1_ps(ray[3]), b4 = _mm_set1_ps(ray[4]), b5 = _mm_set1_ps(ray[5]);
        uint64_t signs = 0;
        for (int i = 0; i < n; i += 4) {
            __m128 s = _mm_add_ps(_mm_mul_ps(_mm_load_ps(&lineLanes[0][i]), b4),
                                  _mm_mul_ps(_mm_load_ps(&lineLanes[1][i]), b5));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(&lineLanes[2][i]), b3));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(&lineLanes[4][i]), b0));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(&lineLanes[5][i]), b1));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(&lineLanes[3][i]), b2));
            signs |= uint64_t(_mm_movemask_ps(s)) << i;
        }
        const uint64_t loop = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
        return ((signs ^ reversedEdges) & loop) == 0;
    }

    // The vertex test past its plane fraction f, which stops short of the trace's.
    void TrmVertexReaching(const hxCollisionPolygon* poly, hxTraceWorkVertex& v, int bitNum, bool point, float f) {
        if (!point && poly->numEdges <= CM_MAX_POLYGON_EDGES) {
            if (!RayInsideLoop(poly, poly->numEdges, v.line)) return;
        } else {
            if (!RayInsideLoopCached(poly, v, bitNum, point)) return;
        }
        tw->trace.fraction = f < 0.0f ? 0.0f : f;
        VertexContact(poly, v, bitNum);
    }

    // The same test edge by edge through the edges' caches of sides: for a point's sweep, whose
    // edges keep the point's side, and a loop longer than the lanes' room.
    bool RayInsideLoopCached(const hxCollisionPolygon* poly, hxTraceWorkVertex& v, int bitNum, bool point) {
        for (int i = 0; i < poly->numEdges; i++) {
            const int en = poly->edges[i];
            hxCollisionEdge& e = model->edges[std::abs(en)];
            uint32_t side;
            if (point) {
                if (e.visitStamp != stamp) {
                    e.visitStamp = stamp;
                    hxPluecker line;
                    line.FromLine(model->vertices[e.vertexIndex[0]].position, model->vertices[e.vertexIndex[1]].position);
                    e.sideBits = hxPlueckerSide(line.PermutedInnerProduct(v.line));
                }
                side = e.sideBits;
            } else {
                const uint32_t bit = 1u << bitNum;
                if ((e.sideBitsSet & bit) == 0) {
                    ModelEdgeLines(poly);
                    const uint32_t s = hxPlueckerSide(tw->edgeLineCache[i].PermutedInnerProduct(v.line));
                    e.sideBits = (e.sideBits & ~bit) | (s << bitNum);
                    e.sideBitsSet |= bit;
                }
                side = (e.sideBits >> bitNum) & 1u;
            }
            if (side != (en < 0 ? 1u : 0u)) return false;
        }
        return true;
    }

    void VertexContact(const hxCollisionPolygon* poly, hxTraceWorkVertex& v, int bitNum) {
        hxContactInfo& c = ContactSlot(tw);
        c.normal = poly->plane.Normal();
        c.dist = -poly->plane.d;
        c.separation = poly->plane.Distance(v.p);
        Hit(c, poly);
        c.kind = CONTACT_TRMVERTEX;
        c.modelPart = CMPolygonIndex(model, poly);
        c.trmPart = bitNum;
        c.point = v.p + (v.endPos - v.p) * tw->trace.fraction;
        ContactMaterialType(c, poly);
        if (tw->collecting) {
            KeepContact(tw);
            v.used = 0;
        }
    }

    void TrmEdge(const hxCollisionPolygon* poly, hxTraceWorkEdge& te, int trmEdgeNum) {
        hxTraceWorkVertex& tv0 = tw->vertices[te.vertexIndex[0]];
        hxTraceWorkVertex& tv1 = tw->vertices[te.vertexIndex[1]];
        // The caches hold the first CM_MAX_POLYGON_EDGES edges only.
        const int n = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);
        // The side of the edge's swept plane each polygon vertex lies on, from the vertex's ray
        // as the vertex cache would hold it: worked for the whole loop at once, as most edges
        // end at the test that their two ends lie on one side.
        // Bit i set where vertex i lies on the negative side. Four vertices a lane at a time, each
        // lane with the permuted inner product's operations in their order, so the same floats
        // and signs as one by one; its first two terms and its last product take the move's
        // coordinates, the same for every vertex, and are worked once.
        uint64_t signs = 0;
        if (n > 0) {
            const hxPluecker& l = te.line;
            const hxPluecker& ray = tw->vertexRayCache[0];
            const __m128 head = _mm_set1_ps(l[0] * ray[4] + l[1] * ray[5]);
            const __m128 tail = _mm_set1_ps(l[3] * ray[2]);
            const __m128 l2 = _mm_set1_ps(l[2]), l4 = _mm_set1_ps(l[4]), l5 = _mm_set1_ps(l[5]);
            for (int i = 0; i < n; i += 4) {
                __m128 s = _mm_add_ps(head, _mm_mul_ps(l2, _mm_load_ps(&rayLanes[2][i])));
                s = _mm_add_ps(s, _mm_mul_ps(l4, _mm_load_ps(&rayLanes[0][i])));
                s = _mm_add_ps(s, _mm_mul_ps(l5, _mm_load_ps(&rayLanes[1][i])));
                s = _mm_add_ps(s, tail);
                signs |= uint64_t(_mm_movemask_ps(s)) << i;
            }
        }
        // Bit i set where vertex i and the next round the loop lie on different sides.
        const uint64_t loop = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
        signs &= loop;
        const uint64_t across = n > 0 ? (signs ^ ((signs >> 1) | ((signs & 1u) << (n - 1)))) & loop : 0;
        // Only edges whose ends lie on different sides go on, in order round the loop.
        for (uint64_t pending = across & ~skipEdges; pending != 0; pending &= pending - 1) {
            const int i = std::countr_zero(pending);
            const int en = poly->edges[i];
            hxCollisionEdge& e = model->edges[std::abs(en)];
            hxCollisionVertex& ca = model->vertices[model->EdgeStart(en)];
            hxCollisionVertex& cb = model->vertices[model->EdgeEnd(en)];
            const hxPluecker& L = tw->edgeLineCache[i];
            // The edge's cached sides of the two trace-model vertices, kept in registers while
            // they are filled in and stored back once.
            uint32_t sideBits = e.sideBits;
            uint32_t sideBitsSet = e.sideBitsSet;
            for (int k = 0; k < 2; k++) {
                const uint32_t vbit = 1u << te.vertexIndex[k];
                if ((sideBitsSet & vbit) == 0) {
                    const hxTraceWorkVertex& tv = k == 0 ? tv0 : tv1;
                    sideBits = (sideBits & ~vbit) | (hxPlueckerSide(L.PermutedInnerProduct(tv.line)) ? vbit : 0u);
                    sideBitsSet |= vbit;
                }
            }
            e.sideBits = sideBits;
            e.sideBitsSet = sideBitsSet;
            if ((((sideBits >> te.vertexIndex[0]) ^ (sideBits >> te.vertexIndex[1])) & 1u) == 0) continue;
            const hxVec3& mc = te.moveCross;
            const float den = mc.x * L[4] + mc.y * L[5] + mc.z * L[2];
            if (den == 0.0f) continue;
            const float f1 = te.line.PermutedInnerProduct(L) / den;
            if (f1 < 0.0f) continue;
            const hxVec3& n = e.normal;
            hxPluecker moved = L;
            moved[0] += CM_CLIP_EPSILON * (n.x * L[5] + n.y * L[2]);
            moved[1] += CM_CLIP_EPSILON * (n.z * L[2] - n.x * L[4]);
            moved[3] -= CM_CLIP_EPSILON * (n.y * L[4] + n.z * L[5]);
            float f2 = te.line.PermutedInnerProduct(moved) / den;
            if (!(f2 <= 1.0f && f2 <= f1)) continue;
            // Past the margin line already, but that is a band of infinite lines: on a grazing
            // path the edges themselves can be far apart, meeting only at f1. Then only a meeting
            // within this move counts, stopped the margin's length of travel short of it.
            if (f2 < 0.0f && SegmentDistanceSqr(tv0.p, tv1.p, ca.position, cb.position) >
                                 (CM_CLIP_EPSILON + IN_RANGE_EPSILON) * (CM_CLIP_EPSILON + IN_RANGE_EPSILON)) {
                if (f1 > 1.0f) continue;
                f2 = f1 - CM_CLIP_EPSILON / tw->dir.Length();
            }
            if (f2 < 0.0f) f2 = 0.0f;
            if (f2 < tw->trace.fraction) {
                tw->trace.fraction = f2;
                hxContactInfo& c = ContactSlot(tw);
                hxVec3 normal = (ca.position - cb.position).Cross(tv1.p - tv0.p);
                normal.Normalize();
                if (normal * tw->dir > 0.0f) normal = -normal;
                c.normal = normal;
                c.dist = normal * ca.position;
                c.separation = normal * tv0.p - c.dist;
                Hit(c, poly);
                c.kind = CONTACT_EDGE;
                c.modelPart = en;
                c.trmPart = trmEdgeNum;
                const hxVec3 m(-mc.z, mc.y, -mc.x);
                const float a = m * ca.position - m * tv0.p;
                const float b = m * cb.position - m * tv0.p;
                c.point = a != b ? ca.position + (cb.position - ca.position) * (a / (a - b)) : ca.position;
                ContactMaterialType(c, poly);
                if (!tw->collecting && tw->trace.fraction == 0.0f) return;
                if (tw->collecting) KeepContact(tw);
            }
        }
    }

    void ModelVertex(int trmPolyIndex, const hxCollisionPolygon* poly, int vertexIndex, const hxVec3& endPos,
                     const hxPluecker& ray) {
        const hxTraceWorkPolygon& tp = tw->polys[trmPolyIndex];
        hxCollisionVertex& v = model->vertices[vertexIndex];
        const float f = CMPlaneFraction(tp.plane, v.position, endPos);
        if (tw->trace.fraction <= f) return;
        for (int i = 0; i < tp.numEdges; i++) {
            const int t = tp.edges[i];
            const hxTraceWorkEdge& E = tw->edges[std::abs(t)];
            const uint32_t bit = EdgeBit(E.sideBit);
            if ((v.sideBitsSet & bit) == 0) {
                v.sideBits = (v.sideBits & ~bit) | (hxPlueckerSide(E.line.PermutedInnerProduct(ray)) ? bit : 0u);
                v.sideBitsSet |= bit;
            }
            if (((v.sideBits & bit) != 0) != (t < 0)) return;
        }
        tw->trace.fraction = f < 0.0f ? 0.0f : f;
        hxContactInfo& c = ContactSlot(tw);
        c.normal = -tp.plane.Normal();
        c.dist = c.normal * v.position;
        c.separation = tp.plane.Distance(v.position);
        Hit(c, poly);
        c.kind = CONTACT_MODELVERTEX;
        c.modelPart = vertexIndex;
        c.trmPart = trmPolyIndex;
        c.point = v.position;
        ContactMaterialType(c, poly);
        if (tw->collecting) KeepContact(tw);
    }
};

// The translation's vertex record i from the set-up's lanes: the start point and whether a
// leading polygon holds the vertex, and for a held one its end point and its ray along the move.
void VertexRecord(hxTraceWork* tw, int i) {
    tw->vertexRecordsMade |= 1u << i;
    const hxVec3 dir = tw->dir;
    const uint32_t usedVerts = tw->memoLeadingVerts;
    hxTraceWorkVertex& v = tw->vertices[i];
    const float px = tw->vertexLanes[0][i], py = tw->vertexLanes[1][i], pz = tw->vertexLanes[2][i];
    v.p.x = px;
    v.p.y = py;
    v.p.z = pz;
    const int used = static_cast<int>((usedVerts >> i) & 1u);
    v.used = used;
    if (!used) return;
    v.endPos.x = px + dir.x;
    v.endPos.y = py + dir.y;
    v.endPos.z = pz + dir.z;
    // The ray's moment terms, as FromRay has them.
    const float a0 = px * dir.y, b0 = py * dir.x;
    const float a1 = px * dir.z, b1 = pz * dir.x;
    const float a3 = py * dir.z, b3 = pz * dir.y;
    v.line[0] = a0 - b0;
    v.line[1] = a1 - b1;
    v.line[2] = -dir.x;
    v.line[3] = a3 - b3;
    v.line[4] = -dir.z;
    v.line[5] = dir.y;
}

// Every vertex record not yet written (a vertex test writes those of the vertices it reaches
// and may mark one used up since).
void VertexRecords(hxTraceWork* tw) {
    tw->vertexRecordsReady = true;
    for (int i = 0; i < tw->numVerts; i++) {
        if (((tw->vertexRecordsMade >> i) & 1u) == 0) VertexRecord(tw, i);
    }
}

// The leading edges' lines and the move's cross with them, and the leading polygons' planes,
// from the vertices the set-up placed (the trace model's axis in the model's space in matrix).
void EdgeLines(hxTraceWork* tw) {
    tw->edgeLinesReady = true;
    if (!tw->vertexRecordsReady) VertexRecords(tw);
    const hxVec3& d = tw->dir;
    for (int i = 1; i <= tw->numEdges; i++) {
        hxTraceWorkEdge& e = tw->edges[i];
        if (!e.used) continue;
        e.line.FromLine(tw->vertices[e.vertexIndex[0]].p, tw->vertices[e.vertexIndex[1]].p);
        e.moveCross.Set(-(d.y * e.line[2]) - d.x * e.line[5], d.x * e.line[4] - d.z * e.line[2],
                        d.z * e.line[5] + d.y * e.line[4]);
    }
    for (int i = 0; i < tw->numPolys; i++) {
        hxTraceWorkPolygon& wp = tw->polys[i];
        if (!wp.used) continue;
        const hxVec3 normal = tw->trm->polys[i].normal * tw->matrix;
        const int first = std::abs(wp.edges[0]);
        const hxVec3& p0 = tw->vertices[first <= tw->numEdges ? tw->edges[first].vertexIndex[0] : 0].p;
        wp.plane = hxPlane(normal, -(normal * p0));
    }
}

// The translation's guide planes and the reaches of its trm vertices from them, from the start
// points the set-up placed: only a polygon's test reads them, and most sweeps meet none. Four
// vertices at a time, each lane doing the scalar operations in their order (no contraction), so
// the same floats. The reaches are the largest of distances that are never negative: which
// vertex gives them does not change them, and a NaN, which the scalar max passes over, is
// passed over in every lane.
void GuidePlanes(hxTraceWork* tw) {
    tw->guidesReady = true;
    SetupGuidePlanes(tw);
    // Read a coordinate at a time, as they were just written.
    const hxPlane& guide1 = tw->guidePlane1;
    const hxPlane& guide2 = tw->guidePlane2;
    const float reach1 = tw->guideReach1;
    const float reach2 = tw->guideReach2;
    const float edgeReach1 = 0.0f;
    const float edgeReach2 = 0.0f;
    const int numVerts = tw->numVerts;
    const uint32_t usedVerts = tw->memoLeadingVerts;
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    __m128 reachLanes1 = _mm_set1_ps(reach1), reachLanes2 = _mm_set1_ps(reach2);
    __m128 edgeLanes1 = _mm_set1_ps(edgeReach1), edgeLanes2 = _mm_set1_ps(edgeReach2);
    for (int i = 0; i < numVerts; i += 4) {
        const int count = std::min(4, numVerts - i);
        const __m128 p[3] = {_mm_load_ps(&tw->vertexLanes[0][i]), _mm_load_ps(&tw->vertexLanes[1][i]),
                             _mm_load_ps(&tw->vertexLanes[2][i])};
        const __m128 d1 = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(guide1.a), p[0]),
                                                           _mm_mul_ps(_mm_set1_ps(guide1.b), p[1])),
                                                _mm_mul_ps(_mm_set1_ps(guide1.c), p[2])),
                                     _mm_set1_ps(guide1.d));
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(guide2.a), p[0]),
                                                           _mm_mul_ps(_mm_set1_ps(guide2.b), p[1])),
                                                _mm_mul_ps(_mm_set1_ps(guide2.c), p[2])),
                                     _mm_set1_ps(guide2.d));
        const int laneCount = (1 << count) - 1;
        const int usedLanes = static_cast<int>((usedVerts >> i) & 15u) & laneCount;
        const __m128 inLane = _mm_castsi128_ps(
            _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(laneCount), laneBits), laneBits));
        const __m128 usedLane = _mm_castsi128_ps(
            _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(usedLanes), laneBits), laneBits));
        // Lanes left out give 0 to the reaches, which start at 0 or more.
        const __m128 r1 = _mm_and_ps(d1, absMask);
        const __m128 r2 = _mm_and_ps(d2, absMask);
        edgeLanes1 = _mm_max_ps(_mm_and_ps(r1, inLane), edgeLanes1);
        edgeLanes2 = _mm_max_ps(_mm_and_ps(r2, inLane), edgeLanes2);
        reachLanes1 = _mm_max_ps(_mm_and_ps(r1, usedLane), reachLanes1);
        reachLanes2 = _mm_max_ps(_mm_and_ps(r2, usedLane), reachLanes2);
    }
    // Folded across the lanes: the largest value does not depend on the order.
    tw->guideReach1 = std::max(reach1, CMFoldMax(reachLanes1)) + CM_BOX_EPSILON;
    tw->guideReach2 = std::max(reach2, CMFoldMax(reachLanes2)) + CM_BOX_EPSILON;
    tw->edgeReach1 = std::max(edgeReach1, CMFoldMax(edgeLanes1)) + CM_BOX_EPSILON;
    tw->edgeReach2 = std::max(edgeReach2, CMFoldMax(edgeLanes2)) + CM_BOX_EPSILON;
    if (tw->memoEdgeOutside) tw->edgeReach1 = tw->edgeReach2 = -1.0f;
}

// CMPlaneFraction of every trm vertex from the set-up's lanes and the move, into fractions; bit
// i is set for vertex i when its fraction is not the 1 of a vertex that ends beyond the margin,
// starts behind the plane or keeps its distance.
uint32_t PlaneFractionLanes(const hxTraceWork* tw, const hxPlane& plane, float* fractions) {
    const __m128 dx = _mm_set1_ps(tw->dir.x), dy = _mm_set1_ps(tw->dir.y), dz = _mm_set1_ps(tw->dir.z);
    const __m128 a = _mm_set1_ps(plane.a), b = _mm_set1_ps(plane.b), c = _mm_set1_ps(plane.c);
    const __m128 d = _mm_set1_ps(plane.d);
    const __m128 epsilon = _mm_set1_ps(CM_CLIP_EPSILON);
    const __m128 zero = _mm_setzero_ps();
    uint32_t reaching = 0;
    for (int i = 0; i < tw->numVerts; i += 4) {
        const __m128 d2 = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, _mm_add_ps(_mm_load_ps(&tw->vertexLanes[0][i]), dx)),
                                  _mm_mul_ps(b, _mm_add_ps(_mm_load_ps(&tw->vertexLanes[1][i]), dy))),
                       _mm_mul_ps(c, _mm_add_ps(_mm_load_ps(&tw->vertexLanes[2][i]), dz))),
            d);
        const __m128 d1 = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, _mm_load_ps(&tw->vertexLanes[0][i])),
                                  _mm_mul_ps(b, _mm_load_ps(&tw->vertexLanes[1][i]))),
                       _mm_mul_ps(c, _mm_load_ps(&tw->vertexLanes[2][i]))),
            d);
        // d2 < epsilon, and neither d1 < 0 nor d1 <= d2: a NaN distance fails the first as the
        // scalar test does and passes the other two.
        const __m128 reach = _mm_and_ps(_mm_cmplt_ps(d2, epsilon),
                                        _mm_and_ps(_mm_cmpnlt_ps(d1, zero), _mm_cmpnle_ps(d1, d2)));
        _mm_store_ps(&fractions[i], _mm_div_ps(_mm_sub_ps(d1, epsilon), _mm_sub_ps(d1, d2)));
        reaching |= static_cast<uint32_t>(_mm_movemask_ps(reach)) << i;
    }
    const int n = tw->numVerts;
    return n >= 32 ? reaching : reaching & ((1u << n) - 1u);
}

}  // namespace

// A polygon the sweep's leaf walk has stamped and found within the sweep's bounds.
bool hxCollisionModelManagerLocal::TranslatePolygon(hxTraceWork* tw, hxCollisionPolygon* poly) {
    if (tw->dir * poly->plane.Normal() > 0.0f) return false;
    if (!tw->guidesReady) GuidePlanes(tw);
    if (std::fabs(CMBoundsPlaneDistance(poly->bounds, tw->guidePlane1)) > tw->guideReach1) return false;
    if (std::fabs(CMBoundsPlaneDistance(poly->bounds, tw->guidePlane2)) > tw->guideReach2) return false;
    const float oldFraction = tw->trace.fraction;
    alignas(16) float rayLanes[3][CM_RAY_LANES];
    alignas(16) float lineLanes[6][CM_RAY_LANES];
    hxCMTranslate test{tw, tw->model, visitStamp, 0, false, false, rayLanes, lineLanes};
    hxCollisionModelLocal* model = tw->model;

    if (tw->pointSweep) {
        test.TrmVertex(poly, tw->vertices[0], 0, true);
    } else {
        const int side = CMBoundsPlaneSide(tw->bounds, poly->plane, 0.1f);
        if (side == PLANESIDE_FRONT) {
            if (model->convexHull) {
                tw->stopNow = true;
                return true;
            }
            return false;
        }
        if (side != PLANESIDE_CROSS) return false;
        const int n = std::min(poly->numEdges, CM_MAX_POLYGON_EDGES);
        // Bit i for an edge outside the sweep's bounds: both its ends are outside them too.
        uint64_t outsideEdges = 0;
        for (int i = 0; i < n; i++) {
            const int en = poly->edges[i];
            hxCollisionEdge& e = model->edges[std::abs(en)];
            if (e.visitStamp != visitStamp) e.sideBitsSet = 0;
            const hxVec3& a = model->vertices[e.vertexIndex[0]].position;
            const hxVec3& b = model->vertices[e.vertexIndex[1]].position;
            hxCollisionVertex& v = model->vertices[model->EdgeStart(en)];
            if (v.visitStamp != visitStamp) v.sideBitsSet = 0;
            // An edge outside the sweep's bounds, which hold the whole swept shape and more than
            // the margin round it, is out of every trace-model edge's reach, as a polygon outside
            // them is; the turn's edge test rejects by boxes the same way.
            if (e.visitStamp == visitStamp || e.internal) {
                test.skipEdges |= uint64_t{1} << i;
            } else if (CMSegmentMissesBounds(a, b, tw->bounds)) {
                test.skipEdges |= uint64_t{1} << i;
                outsideEdges |= uint64_t{1} << i;
            }
        }
        bool anyEdge = false;
        const float r1 = tw->edgeReach1;
        const float r2 = tw->edgeReach2;
        for (int i = 0; i < n; i++) {
            if ((test.skipEdges >> i) & 1u) continue;
            // The side test takes the next loop vertex as the edge's end: only where it is.
            const int next = i + 1 < n ? i + 1 : 0;
            // Where the edge's ends lie across the guide planes: an edge wholly beyond the trace
            // model's reach on one side is seen along the move apart from every trace-model edge,
            // and the edge test's two side tests cannot both pass for it. Worked only for edges
            // still in the test: most of a large polygon's are out of the sweep's bounds.
            if (r1 >= 0.0f && model->EdgeEnd(poly->edges[i]) == model->EdgeStart(poly->edges[next])) {
                const hxVec3& start = model->vertices[model->EdgeStart(poly->edges[i])].position;
                const hxVec3& end = model->vertices[model->EdgeStart(poly->edges[next])].position;
                const float a1 = tw->guidePlane1.Distance(start), b1 = tw->guidePlane1.Distance(end);
                const float a2 = tw->guidePlane2.Distance(start), b2 = tw->guidePlane2.Distance(end);
                if ((a1 > r1 && b1 > r1) || (a1 < -r1 && b1 < -r1) || (a2 > r2 && b2 > r2) || (a2 < -r2 && b2 < -r2)) {
                    test.skipEdges |= uint64_t{1} << i;
                    continue;
                }
            }
            anyEdge = true;
        }
        // The vertex test's plane fraction here: most vertices end beyond the margin of the plane,
        // start behind it or keep their distance, and would end the test at once. Four at a time,
        // each lane with CMPlaneFraction's operations and tests in their order, so the same
        // fractions; a vertex that fails a test would get 1, which no trace's fraction exceeds.
        // Only the records of vertices that reach the plane are read here: the rest wait for an
        // edge test that reads them.
        alignas(16) float fractions[TRACE_MAX_VERTICES];
        const uint32_t reaching = PlaneFractionLanes(tw, poly->plane, fractions) & tw->memoLeadingVerts;
        for (uint32_t pending = reaching; pending != 0; pending &= pending - 1) {
            const int i = std::countr_zero(pending);
            if (((tw->vertexRecordsMade >> i) & 1u) == 0) VertexRecord(tw, i);
            hxTraceWorkVertex& v = tw->vertices[i];
            if (!v.used) continue;
            const float f = fractions[i];
            if (tw->trace.fraction > f) test.TrmVertexReaching(poly, v, i, false, f);
        }
        if (anyEdge) {
            if (!tw->edgeLinesReady) EdgeLines(tw);
            test.ModelEdgeLines(poly);
            test.LoopVertexRays(poly);
        }
        for (int i = 1; anyEdge && i <= tw->numEdges; i++) {
            if (tw->edges[i].used) {
                test.TrmEdge(poly, tw->edges[i], i);
                if (!tw->collecting && tw->trace.fraction == 0.0f) break;
            }
        }
        for (int i = 0; i < n; i++) {
            const int en = poly->edges[i];
            hxCollisionEdge& e = model->edges[std::abs(en)];
            if (e.visitStamp == visitStamp) continue;
            e.visitStamp = visitStamp;
            if (e.internal) continue;
            // Its ends would fail the bounds test here and for every later polygon of the query,
            // whose bounds only shrink: they are left unstamped for the later ones to pass over.
            if ((outsideEdges >> i) & 1u) continue;
            for (int k = 0; k < 2; k++) {
                const int vi = k == 0 ? model->EdgeStart(en) : model->EdgeEnd(en);
                hxCollisionVertex& v = model->vertices[vi];
                if (v.visitStamp == visitStamp) continue;
                v.visitStamp = visitStamp;
                if (!PointInBounds(v.position, tw->bounds)) continue;
                if (!tw->edgeLinesReady) EdgeLines(tw);
                test.LoopVertexRays(poly);
                const hxVec3 endPos = v.position - tw->dir;
                for (int j = 0; j < tw->numPolys; j++) {
                    if (tw->polys[j].used) test.ModelVertex(j, poly, vi, endPos, tw->vertexRayCache[i + k]);
                }
            }
        }
    }
    if (tw->trace.fraction < oldFraction && !tw->collecting) {
        const hxVec3 reached = tw->start + tw->dir * tw->trace.fraction;
        for (int k = 0; k < 3; k++) {
            if (reached[k] <= tw->start[k]) {
                tw->bounds[0][k] = reached[k] + tw->size[0][k] - CM_BOX_EPSILON;
                tw->bounds[1][k] = tw->start[k] + tw->size[1][k] + CM_BOX_EPSILON;
            } else {
                tw->bounds[0][k] = tw->start[k] + tw->size[0][k] - CM_BOX_EPSILON;
                tw->bounds[1][k] = reached[k] + tw->size[1][k] + CM_BOX_EPSILON;
            }
        }
    }
    return tw->trace.fraction == 0.0f;
}

// ---- the translation query ----

void hxCollisionModelManagerLocal::Translation(hxTrace* results, const hxVec3& start, const hxVec3& end,
                                               const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                                               hxCollisionModelHandle handle, const hxVec3& modelOrigin,
                                               const hxMat3& modelAxis) {
    hxCollisionModelLocal* model = static_cast<hxCollisionModelLocal*>(handle);
    if (model == nullptr || model->root == nullptr) {
        results->fraction = 1.0f;
        results->endPosition = end;
        results->endOrientation = trmAxis;
        return;
    }
    if (start == end) {
        ContentsFull(results, start, trm, trmAxis, contentMask, handle, modelOrigin, modelAxis);
        return;
    }
    const bool trmRotated = CMIsRotated(trmAxis);
    const hxVec3 worldDir = end - start;
    // Most sweeps of a figure in the air come near no polygon: the answer is then a cleared
    // trace (or no contacts), found before the trm's polygons are read or a work is picked and
    // set up. A huge translation is left to its refusal below.
    if (trm != nullptr && !(worldDir * worldDir > CM_MAX_TRACE_LENGTH_SQR) && !CMIsRotated(modelAxis)) {
        hxBounds hold;
        if (TranslationHold(trm, std::clamp(trm->numVerts, 0, TRACE_MAX_VERTICES), trmAxis, start - modelOrigin,
                            end - modelOrigin, hold) &&
            !AnyPolygonNearBox(model, hold, contentMask)) {
            if (getContacts) {
                numContacts = 0;
            } else {
                hxTrace cleared{};
                cleared.fraction = 1.0f;
                cleared.contact.kind = CONTACT_NONE;
                *results = cleared;
                results->endPosition = start + (end - start) * results->fraction;
                results->endOrientation = trmAxis;
            }
            return;
        }
    }
    hxVec3 localDir = worldDir;
    if (trmRotated) localDir.Set(trmAxis[0] * worldDir, trmAxis[1] * worldDir, trmAxis[2] * worldDir);
    // Which polygons lead depends on the direction; which edges and vertices they hold, on the
    // trm's topology alone.
    const int numPolys = trm != nullptr ? std::clamp(trm->numPolys, 0, TRACE_MAX_POLYGONS) : 0;
    uint32_t leadingPolys = 0;
    for (int i = 0; i < numPolys; i++) {
        const float d = trm->polys[i].normal * localDir;
        // Without a branch: which polygons lead turns with the direction, query by query.
        leadingPolys |= static_cast<uint32_t>((d > 0.0f) | ((d == 0.0f) & !trm->isConvex)) << i;
    }
    hxTraceWork* tw = (getContacts ? contactWorks : translationWorks) + LeadingWorkSlot(leadingPolys);
    NextVisitStamp();
    CMResetTrace(tw);
    tw->contents = contentMask;
    tw->convexTrm = true;
    tw->rotation = false;
    tw->placeTest = false;
    tw->stopNow = false;
    tw->axisThroughTrm = false;
    tw->collecting = getContacts;
    tw->contacts = contacts;
    tw->maxContacts = maxContacts;
    tw->numContacts = 0;
    tw->model = model;
    tw->start = start - modelOrigin;
    tw->end = end - modelOrigin;
    tw->dir = tw->end - tw->start;
    const bool modelRotated = CMIsRotated(modelAxis);
    const hxMat3 invModelAxis = modelAxis.Transpose();

    auto finishContacts = [&]() {
        for (int i = 0; i < tw->numContacts; i++) ContactToWorld(tw->contacts[i], modelRotated, modelOrigin, modelAxis);
        numContacts = tw->numContacts;
    };

    if (trm == nullptr) {
        if (modelRotated) {
            tw->start *= invModelAxis;
            tw->end *= invModelAxis;
            tw->dir *= invModelAxis;
        }
        tw->size.Zero();
        for (int k = 0; k < 3; k++) {
            tw->bounds[0][k] = std::min(tw->start[k], tw->end[k]) - CM_BOX_EPSILON;
            tw->bounds[1][k] = std::max(tw->start[k], tw->end[k]) + CM_BOX_EPSILON;
        }
        tw->extents.Set(1.0f, 1.0f, 1.0f);
        SetupGuidePlanes(tw);
        tw->guideReach1 = tw->guideReach2 = 1.0f;
        tw->guidesReady = true;
        hxTraceWorkVertex& v = tw->vertices[0];
        v.p = tw->start;
        v.endPos = tw->start + tw->dir;
        v.line.FromRay(tw->start, tw->dir);
        v.used = 1;
        tw->numVerts = 1;
        tw->numEdges = 0;
        tw->numPolys = 0;
        tw->pointSweep = true;
        tw->vertexRecordsReady = true;
        SweepModel(tw);
        *results = tw->trace;
        results->endPosition = start + (end - start) * results->fraction;
        results->endOrientation = hxMat3::IDENTITY;
        if (results->fraction < 1.0f) {
            if (modelRotated) {
                results->contact.normal *= modelAxis;
                results->contact.point *= modelAxis;
            }
            results->contact.point += modelOrigin;
            results->contact.dist += modelOrigin * results->contact.normal;
        }
        finishContacts();
        return;
    }

    if (worldDir * worldDir > CM_MAX_TRACE_LENGTH_SQR) {
        results->fraction = 0.0f;
        results->endPosition = start;
        results->endOrientation = trmAxis;
        results->contact.normal.Zero();
        results->contact.material = nullptr;
        results->contact.point = start;
        if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("g_showCollisionTraces") &&
            SessionRenderWorld() != nullptr) {
            SessionRenderWorld()->DrawDebugArrow(hxVec4(1.0f, 0.0f, 0.0f, 1.0f), start, end, 1, 0);
        }
        hxLib::commonService->Printf("hxCollisionModelManagerLocal::Translation: huge translation\n");
        return;
    }
    tw->pointSweep = false;
    tw->convexTrm = trm->isConvex;

    // Trace-model vertices into the model's space with one matrix.
    hxMat3 vertexAxis = trmAxis;
    hxVec3 vertexOrigin = start - modelOrigin;
    if (modelRotated) {
        vertexAxis = trmAxis * invModelAxis;
        vertexOrigin *= invModelAxis;
    }
    // Kept in locals and stored once: reading a member back right after its stores, a
    // coordinate each, waited for them.
    const hxVec3 offset = trmRotated ? trm->offset * trmAxis : trm->offset;
    hxVec3 startLocal = start - modelOrigin;
    hxVec3 endLocal = end - modelOrigin;
    hxVec3 dirLocal = endLocal - startLocal;
    startLocal += offset;
    endLocal += offset;
    if (modelRotated) {
        startLocal *= invModelAxis;
        endLocal *= invModelAxis;
        dirLocal *= invModelAxis;
    }
    tw->start = startLocal;
    tw->end = endLocal;
    tw->dir = dirLocal;

    const int numVerts = std::clamp(trm->numVerts, 0, TRACE_MAX_VERTICES);
    const int numEdges = std::clamp(trm->numEdges, 0, TRACE_MAX_EDGES);
    tw->numVerts = numVerts;
    tw->numEdges = numEdges;
    tw->numPolys = numPolys;
    // A trm like the work's last one, leading the same way, finds its records written.
    uint32_t usedVerts = 0;
    if (leadingPolys == tw->memoLeadingPolys && tw->topology.Matches(trm, numVerts, numEdges, numPolys)) {
        usedVerts = tw->memoLeadingVerts;
    } else {
        uint64_t usedEdges = 0;
        bool edgeOutside = false;
        // The leading features gathered in bit sets and stored once with the vertices and edges:
        // marking the records one by one scattered stores over the whole work.
        for (int i = 0; i < numPolys; i++) {
            const hxTraceModelPoly& poly = trm->polys[i];
            hxTraceWorkPolygon& wp = tw->polys[i];
            wp.used = static_cast<int>((leadingPolys >> i) & 1u);
            if (!wp.used) continue;
            wp.numEdges = std::clamp(poly.numEdges, 0, TRACE_MAX_POLYGON_EDGES);
            for (int j = 0; j < wp.numEdges; j++) {
                const int en = poly.edges[j];
                wp.edges[j] = en;
                const int ei = std::abs(en);
                if (ei < 1 || ei > numEdges) continue;
                usedEdges |= uint64_t{1} << ei;
                const int vi = en > 0 ? trm->edges[ei].v[0] : trm->edges[ei].v[1];
                if (vi >= 0 && vi < numVerts) usedVerts |= 1u << vi;
            }
        }
        tw->edges[0].used = 0;
        for (int i = 1; i <= numEdges; i++) {
            hxTraceWorkEdge& e = tw->edges[i];
            e.vertexIndex[0] = std::clamp(trm->edges[i].v[0], 0, TRACE_MAX_VERTICES - 1);
            e.vertexIndex[1] = std::clamp(trm->edges[i].v[1], 0, TRACE_MAX_VERTICES - 1);
            const bool used = ((usedEdges >> i) & 1u) != 0;
            e.used = used ? 1 : 0;
            if (!used) continue;
            if (e.vertexIndex[0] >= numVerts || e.vertexIndex[1] >= numVerts) edgeOutside = true;
            e.sideBit = static_cast<uint16_t>(i);
        }
        tw->topology.Keep(trm, numVerts, numEdges, numPolys);
        tw->memoLeadingPolys = leadingPolys;
        tw->memoLeadingVerts = usedVerts;
        tw->memoLeadingEdges = usedEdges;
        tw->memoEdgeOutside = edgeOutside;
    }
    // Worked in locals and stored once: reading a vertex back right after its store stalled,
    // and each store made the work's members (size) be read again.
    hxBounds size;
    size.Clear();
    // Four vertices at a time, one a lane, each lane doing the scalar operations in their order
    // (no contraction), so the same floats. The size is the least and largest coordinates:
    // which vertex gives them does not change them, but for the sign of a zero coordinate, whose
    // size is taken vertex by vertex in order. A NaN, which the scalar max and min pass over, is
    // passed over in every lane.
    const __m128 plusInf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 minusInf = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    __m128 lowLanes[3], highLanes[3];
    for (int k = 0; k < 3; k++) {
        lowLanes[k] = _mm_set1_ps(size[0][k]);
        highLanes[k] = _mm_set1_ps(size[1][k]);
    }
    for (int i = 0; i < numVerts; i += 4) {
        const int count = std::min(4, numVerts - i);
        __m128 tx, ty, tz;
        CMVertexLanes(&trm->verts[i], count, tx, ty, tz);
        __m128 p[3];
        for (int k = 0; k < 3; k++) {
            p[k] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, _mm_set1_ps(vertexAxis[0][k])),
                                                    _mm_mul_ps(ty, _mm_set1_ps(vertexAxis[1][k]))),
                                         _mm_mul_ps(tz, _mm_set1_ps(vertexAxis[2][k]))),
                              _mm_set1_ps(vertexOrigin[k]));
        }
        _mm_store_ps(&tw->vertexLanes[0][i], p[0]);
        _mm_store_ps(&tw->vertexLanes[1][i], p[1]);
        _mm_store_ps(&tw->vertexLanes[2][i], p[2]);
        const int laneCount = (1 << count) - 1;
        const int usedLanes = static_cast<int>((usedVerts >> i) & 15u) & laneCount;
        const __m128 usedLane = _mm_castsi128_ps(
            _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(usedLanes), laneBits), laneBits));
        for (int k = 0; k < 3; k++) {
            lowLanes[k] = _mm_min_ps(_mm_or_ps(_mm_and_ps(usedLane, p[k]), _mm_andnot_ps(usedLane, plusInf)), lowLanes[k]);
            highLanes[k] = _mm_max_ps(_mm_or_ps(_mm_and_ps(usedLane, p[k]), _mm_andnot_ps(usedLane, minusInf)), highLanes[k]);
        }
    }
    // Folded across the lanes: the largest and least values do not depend on the order.
    bool zeroSize = false;
    for (int k = 0; k < 3; k++) {
        size[0][k] = CMFoldMin(lowLanes[k]);
        size[1][k] = CMFoldMax(highLanes[k]);
        zeroSize = zeroSize || size[0][k] == 0.0f || size[1][k] == 0.0f;
    }
    if (zeroSize) {
        size.Clear();
        for (int i = 0; i < numVerts; i++) {
            if (((usedVerts >> i) & 1u) == 0) continue;
            for (int k = 0; k < 3; k++) {
                size[0][k] = std::min(size[0][k], tw->vertexLanes[k][i]);
                size[1][k] = std::max(size[1][k], tw->vertexLanes[k][i]);
            }
        }
    }
    tw->vertexRecordsReady = false;
    tw->vertexRecordsMade = 0;
    tw->guidesReady = false;
    // The guide planes and reaches, the edges' lines and the planes wait for the first polygon
    // that needs them: most sweeps meet none.
    tw->edgeLinesReady = false;
    tw->trm = trm;
    tw->matrix = vertexAxis;
    for (int k = 0; k < 3; k++) {
        const float low = size[0][k] - startLocal[k];
        const float high = size[1][k] - startLocal[k];
        tw->size[0][k] = low;
        tw->size[1][k] = high;
        tw->bounds[0][k] = std::min(startLocal[k], endLocal[k]) + low - CM_BOX_EPSILON;
        tw->bounds[1][k] = std::max(startLocal[k], endLocal[k]) + high + CM_BOX_EPSILON;
        tw->extents[k] = std::max(std::fabs(low), std::fabs(high)) + CM_BOX_EPSILON;
    }
    SweepModel(tw);

    if (!tw->collecting) {
        *results = tw->trace;
        results->endPosition = start + (end - start) * results->fraction;
        results->endOrientation = trmAxis;
        if (results->fraction < 1.0f) {
            if (results->fraction > 0.0f && results->endPosition == start) results->fraction = 0.0f;
            ContactToWorld(results->contact, modelRotated, modelOrigin, modelAxis);
        }
    } else {
        finishContacts();
    }
}
