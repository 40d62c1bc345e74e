// hxTraceModel upkeep (edge normals, clearing, consistency checks) and its transforms,
// comparison, polygon area and silhouette queries.
#include "baselib/geometry/TraceModel.h"

#include <cstring>

namespace {

// 1 / (1 - 0.7): the length of a sharp edge's normal.
constexpr float SHARP_EDGE_DOT = -0.7f;
constexpr float SHARP_EDGE_SCALE = 3.3333333f;

float LengthOf(const hxVec3& v) {
    float sq = v.LengthSqr();
    return sq * hxMath::InvSqrt(sq);
}

}  // namespace

// The first three loop vertices fix the plane, so they must not lie on one line. The normal points
// to the side from which they run counter-clockwise: (0, 0, 5), (1, 0, 5), (1, 1, 5) give normal
// (0, 0, 1) and dist 5.
void hxTraceModel::SetLoopPlane(hxTraceModelPoly& poly) const {
    const hxVec3& p = verts[EdgeStart(poly.edges[0])];
    const hxVec3& q = verts[EdgeEnd(poly.edges[0])];
    const hxVec3& r = verts[EdgeEnd(poly.edges[1])];
    poly.normal = (q - p).Cross(r - p);
    poly.normal.Normalize();
    poly.dist = poly.normal * p;
}

// A zero normal marks an edge not met yet: the first polygon stores its own normal there and the
// next one combines with it, so polygon normals must be current. Edges count from 1 because the
// sign of an edge number carries its direction. Returns how many sharp edges were found.
int hxTraceModel::GenerateEdgeNormals() {
    for (int i = 0; i <= numEdges; i++) {
        edges[i].normal.Zero();
    }
    int sharpEdges = 0;
    for (int i = 0; i < numPolys; i++) {
        const hxTraceModelPoly& poly = polys[i];
        for (int j = 0; j < poly.numEdges; j++) {
            int s = poly.edges[j];
            hxVec3& e = edges[s < 0 ? -s : s].normal;
            if (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f) {
                e = poly.normal;
                continue;
            }
            float dot = e * poly.normal;
            // For nearly opposite faces 1 + dot nears zero and the formula below would blow up, so
            // the normal is taken at right angles to the edge and given a fixed length.
            if (dot < SHARP_EDGE_DOT) {
                hxVec3 dir = verts[EdgeEnd(s)] - verts[EdgeStart(s)];
                e = dir.Cross(poly.normal - e);
                e *= SHARP_EDGE_SCALE / LengthOf(e);
                sharpEdges++;
            } else {
                // Scaled so that its dot product with both polygon normals is 1: (1, 0, 0) and (0,
                // 1, 0) give (1, 1, 0).
                e = (e + poly.normal) * (1.0f / (1.0f + dot));
            }
        }
    }
    return sharpEdges;
}

// Zeroes the slots past each count and leaves live entries alone. Edge slot 0 is never a live
// edge, so the tail starts at numEdges + 1 and TRACE_MAX_EDGES itself is a valid index.
void hxTraceModel::ClearUnused() {
    for (int i = numVerts; i < TRACE_MAX_VERTICES; i++) {
        verts[i].Zero();
    }
    std::memset(&edges[0], 0, sizeof(edges[0]));
    for (int i = numEdges + 1; i <= TRACE_MAX_EDGES; i++) {
        std::memset(&edges[i], 0, sizeof(edges[i]));
    }
    for (int i = 0; i < numPolys; i++) {
        for (int j = polys[i].numEdges; j < TRACE_MAX_POLYGON_EDGES; j++) {
            polys[i].edges[j] = 0;
        }
    }
    for (int i = numPolys; i < TRACE_MAX_POLYGONS; i++) {
        std::memset(&polys[i], 0, sizeof(polys[i]));
    }
}

// Closed means that the polygons use each edge exactly twice. The sign is dropped, so two uses in
// the same direction also pass, and a model without edges counts as closed.
bool hxTraceModel::IsClosedSurface() const {
    int useCount[TRACE_MAX_EDGES + 1] = {};
    for (int i = 0; i < numPolys; i++) {
        for (int j = 0; j < polys[i].numEdges; j++) {
            int e = polys[i].edges[j];
            e = e < 0 ? -e : e;
            if (e <= TRACE_MAX_EDGES) {
                useCount[e]++;
            }
        }
    }
    for (int i = 1; i <= numEdges; i++) {
        if (useCount[i] != 2) {
            return false;
        }
    }
    return true;
}

// No vertex may lie more than 0.01 in front of any polygon plane, which relies on outward normals
// and current dist values.
void hxTraceModel::TestConvexity() {
    isConvex = true;
    for (int i = 0; i < numPolys; i++) {
        for (int j = 0; j < numVerts; j++) {
            if (polys[i].normal * verts[j] - polys[i].dist > 0.01f) {
                isConvex = false;
                return;
            }
        }
    }
}

bool hxTraceModel::VerifyPolygonPlanes() const {
    for (int i = 0; i < numPolys; i++) {
        const hxTraceModelPoly& poly = polys[i];
        for (int j = 0; j < poly.numEdges; j++) {
            float d = poly.normal * verts[EdgeStart(poly.edges[j])] - poly.dist;
            if (hxMath::Fabs(d) > 0.0001f) {
                return false;
            }
        }
    }
    return true;
}

void hxTraceModel::Translate(const hxVec3& translation) {
    for (int i = 0; i < numVerts; i++) {
        verts[i] += translation;
    }
    for (int i = 0; i < numPolys; i++) {
        // Since normal * (p + t) = dist + normal * t, a plane facing up at dist 5 and moved up by
        // 3 ends at 8. Normals do not change.
        polys[i].dist += polys[i].normal * translation;
        polys[i].bounds += translation;
    }
    offset += translation;
    bounds += translation;
}

void hxTraceModel::Rotate(const hxMat3& rotation) {
    // Vertices turn first, because the bounds and plane distances are read from the turned ones;
    // edge normals come last, because they need the new polygon normals. Nothing renormalizes the
    // polygon normals, so the matrix must be a pure rotation.
    for (int i = 0; i < numVerts; i++) {
        verts[i] = verts[i] * rotation;
    }
    bounds.Clear();
    for (int i = 0; i < numPolys; i++) {
        hxTraceModelPoly& poly = polys[i];
        poly.normal = poly.normal * rotation;
        poly.bounds.Clear();
        int last = -1;
        for (int j = 0; j < poly.numEdges; j++) {
            last = EdgeStart(poly.edges[j]);
            poly.bounds.AddPoint(verts[last]);
        }
        if (last >= 0) {
            poly.dist = poly.normal * verts[last];
        }
        bounds.AddBounds(poly.bounds);
    }
    GenerateEdgeNormals();
}

void hxTraceModel::Shrink(float margin) {
    // A flat polygon is shrunk by shortening its edges at both ends, which keeps the vertices in
    // its plane. An edge shorter than twice the margin is left as it is, since its ends would pass
    // each other.
    if (type == SHAPE_POLYGON) {
        const hxTraceModelPoly& front = polys[0];
        for (int k = 0; k < numEdges && k < front.numEdges; k++) {
            int s = front.edges[k];
            const hxTraceModelEdge& edge = edges[s < 0 ? -s : s];
            hxVec3& p = verts[edge.v[0]];
            hxVec3& q = verts[edge.v[1]];
            hxVec3 dir = q - p;
            float length = dir.Normalize();
            if (length < 2.0f * margin) {
                continue;
            }
            p += dir * margin;
            q -= dir * margin;
        }
        return;
    }

    constexpr int MAX_VERTEX_POLYGONS = 16;
    int vertexPolys[TRACE_MAX_VERTICES][MAX_VERTEX_POLYGONS];
    int vertexNumPolys[TRACE_MAX_VERTICES] = {};
    for (int i = 0; i < numPolys; i++) {
        // With outward normals this moves each plane inwards. All planes must move before the
        // first vertex is solved, because vertices are placed anew where the moved planes meet.
        polys[i].dist -= margin;
        for (int j = 0; j < polys[i].numEdges; j++) {
            int v = EdgeStart(polys[i].edges[j]);
            if (v >= 0 && v < TRACE_MAX_VERTICES && vertexNumPolys[v] < MAX_VERTEX_POLYGONS) {
                vertexPolys[v][vertexNumPolys[v]++] = i;
            }
        }
    }

    for (int i = 0; i < numVerts; i++) {
        const int* list = vertexPolys[i];
        int count = vertexNumPolys[i];
        if (count < 2) {
            continue;  // a vertex in fewer than two planes has no defined place
        }
        const hxTraceModelPoly& plane0 = polys[list[0]];
        int plane1Index = -1;
        float minDot = 1.0f;
        for (int j = 1; j < count; j++) {
            // plane1 is the plane nearest to a right angle with plane0, which keeps the divisor 1
            // - h * h as far from zero as the list allows.
            float dot = hxMath::Fabs(plane0.normal * polys[list[j]].normal);
            if (dot < minDot) {
                minDot = dot;
                plane1Index = j;
            }
        }
        if (plane1Index < 0) {
            continue;  // all planes parallel
        }
        const hxTraceModelPoly& plane1 = polys[list[plane1Index]];
        float h = plane0.normal * plane1.normal;
        float k = 1.0f / (1.0f - h * h);
        // A point on the line shared by both planes: x = 2 and y = 3 give h = 0, k = 1 and q = (2,
        // 3, 0). dir then runs along that line.
        hxVec3 q = ((plane0.dist - h * plane1.dist) * k) * plane0.normal +
                   ((plane1.dist - h * plane0.dist) * k) * plane1.normal;
        hxVec3 dir = plane0.normal.Cross(plane1.normal);

        const hxTraceModelPoly* plane2 = &plane1;
        float maxDot = 0.0f;
        for (int j = 1; j < count; j++) {
            if (j == plane1Index) {
                continue;
            }
            // The larger this value, the more squarely the plane cuts the line, and the less
            // rounding shifts the crossing point.
            float dot = hxMath::Fabs(dir * polys[list[j]].normal);
            if (dot > maxDot) {
                maxDot = dot;
                plane2 = &polys[list[j]];
            }
        }
        // Slides q along the line onto plane2. If that is z = 4 in the example above, t = (0 - 4)
        // / 1 = -4 and the vertex becomes (2, 3, 4).
        float t = (plane2->normal * q - plane2->dist) / (plane2->normal * dir);
        verts[i] = q - t * dir;
    }
}

bool hxTraceModel::Equals(const hxTraceModel& trm) const {
    if (type != trm.type || numVerts != trm.numVerts || numEdges != trm.numEdges || numPolys != trm.numPolys) {
        return false;
    }
    if (bounds != trm.bounds || offset != trm.offset) {
        return false;
    }
    // Edges and polygons are compared by count only. A new type whose vertices can differ at equal
    // bounds and offset therefore needs a case here.
    switch (type) {
        case SHAPE_BONE:
        case SHAPE_POLYGON:
        case SHAPE_POLYGON_VOLUME:
        case SHAPE_CUSTOM:
            for (int i = 0; i < numVerts; i++) {
                if (verts[i] != trm.verts[i]) {
                    return false;
                }
            }
            break;
        default:
            // Box to cone are fixed by type, counts, bounds and offset.
            break;
    }
    return true;
}

float hxTraceModel::GetPolygonArea(int polyNum) const {
    if (polyNum < 0 || polyNum >= numPolys) {
        return 0.0f;
    }
    const hxTraceModelPoly& poly = polys[polyNum];
    if (poly.numEdges <= 0) {
        return 0.0f;
    }
    // Sums a fan of triangles from the first vertex. A cross product is twice as long as the
    // triangle's area, hence the half at the end: a 2x2 square sums to 4 + 4 and yields 4. Lengths
    // carry no sign, so the polygon must be convex.
    const hxVec3& base = verts[EdgeStart(poly.edges[0])];
    float total = 0.0f;
    for (int i = 0; i < poly.numEdges; i++) {
        hxVec3 p = verts[EdgeStart(poly.edges[i])] - base;
        hxVec3 q = verts[EdgeEnd(poly.edges[i])] - base;
        total += LengthOf(p.Cross(q));
    }
    return total * 0.5f;
}

// Each polygon facing the origin toggles its edges, so an edge between two facing polygons clears
// again and one between a facing and an averted polygon stays marked. A polygon seen exactly
// edge-on counts as averted.
int hxTraceModel::SilhouetteEdgesSeenFrom(const hxVec3& projectionOrigin, int silEdges[TRACE_MAX_EDGES]) const {
    int edgeIsSilEdge[TRACE_MAX_EDGES + 1] = {};
    for (int i = 0; i < numPolys; i++) {
        const hxTraceModelPoly& poly = polys[i];
        if (poly.numEdges <= 0) {
            continue;
        }
        const hxVec3& v = verts[EdgeStart(poly.edges[0])];
        if ((v - projectionOrigin) * poly.normal < 0.0f) {
            for (int j = 0; j < poly.numEdges; j++) {
                int e = poly.edges[j];
                edgeIsSilEdge[e < 0 ? -e : e] ^= 1;
            }
        }
    }
    return OrderSilhouetteEdges(edgeIsSilEdge, silEdges);
}

// The parallel case: one direction serves the whole model, so only the normals decide which
// polygons face it, not their positions.
int hxTraceModel::SilhouetteEdgesAlong(const hxVec3& projectionDir, int silEdges[TRACE_MAX_EDGES]) const {
    int edgeIsSilEdge[TRACE_MAX_EDGES + 1] = {};
    for (int i = 0; i < numPolys; i++) {
        const hxTraceModelPoly& poly = polys[i];
        if (poly.normal * projectionDir < 0.0f) {
            for (int j = 0; j < poly.numEdges; j++) {
                int e = poly.edges[j];
                edgeIsSilEdge[e < 0 ? -e : e] ^= 1;
            }
        }
    }
    return OrderSilhouetteEdges(edgeIsSilEdge, silEdges);
}

int hxTraceModel::OrderSilhouetteEdges(const int edgeIsSilEdge[TRACE_MAX_EDGES + 1],
                                       int silEdges[TRACE_MAX_EDGES]) const {
    int unsorted[TRACE_MAX_EDGES];
    int count = 0;
    for (int i = 1; i <= numEdges && i <= TRACE_MAX_EDGES; i++) {
        if (edgeIsSilEdge[i]) {
            unsorted[count++] = i;
        }
    }
    if (count == 0) {
        return 0;
    }
    bool taken[TRACE_MAX_EDGES] = {};
    silEdges[0] = unsorted[0];
    taken[0] = true;
    int vertex = edges[unsorted[0]].v[0];
    // Walks on through shared vertices. An edge entered at v[1] is stored negative: at vertex 3,
    // edge 7 from 5 to 3 becomes -7 and the walk goes on from 5. The taken flags keep an edge from
    // being used twice.
    for (int k = 1; k < count; k++) {
        silEdges[k] = 1;
        for (int j = 1; j < count; j++) {
            if (taken[j]) {
                continue;
            }
            const hxTraceModelEdge& edge = edges[unsorted[j]];
            if (edge.v[0] == vertex) {
                silEdges[k] = unsorted[j];
                vertex = edge.v[1];
            } else if (edge.v[1] == vertex) {
                silEdges[k] = -unsorted[j];
                vertex = edge.v[0];
            } else {
                continue;
            }
            taken[j] = true;
            break;
        }
    }
    return count;
}
