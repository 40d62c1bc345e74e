// hxSurface: edge derivation, connectivity and convexity, plane tests, and the ray test
// that classifies each edge once against the ray.
#include "baselib/geometry/Surface.h"
#include "baselib/geometry/PointSides.h"
#include "baselib/geometry/WindingLocal.h"

#include <cmath>
#include <cstdlib>

// Scratch sizes kept on the stack; a mesh beyond them takes its scratch from the heap.
static constexpr int SCRATCH_VERTICES = 1024;
static constexpr int SCRATCH_INDEXES = 2048;
static constexpr int SCRATCH_TRIANGLES = 1024;
static constexpr int SCRATCH_EDGES = 4096;

// Finds shared edges through one linked chain per lower vertex number: vertexEdges holds the
// newest edge of a chain, edgeChain the next older one. Triangles (0, 1, 2) and (2, 1, 3) share
// edge 2, between vertices 1 and 2; the first runs it upward and stores +2, the second downward
// and stores -2.
void hxSurface::BuildEdges() {
    const int numIndexes = indexes.Num();
    hxWindingScratch<int, SCRATCH_VERTICES> vertexEdges(vertices.Num());
    // An index adds at most one edge, and edge 0 takes the extra element.
    hxWindingScratch<int, SCRATCH_INDEXES + 1> edgeChain(numIndexes + 1);
    for (int v = 0; v < vertices.Num(); v++) {
        vertexEdges[v] = -1;
    }

    edgeNumbers.SetNum(numIndexes, true);
    edges.Clear();
    // Edge 0 has no sign to carry a direction, so real edges start at 1. Its triangle starts are 0
    // rather than -1, which lets IsClosed pass over it, and it is not linked into a chain, so the
    // search cannot return it.
    edges.Append(hxSurfaceEdge{{0, 0}, {0, 0}});

    for (int i = 0; i + 3 <= numIndexes; i += 3) {
        for (int k = 0; k < 3; k++) {
            int a = indexes[i + k];
            int b = indexes[i + (k + 1) % 3];
            int lo = a < b ? a : b;
            int hi = a < b ? b : a;
            int e = vertexEdges[lo];
            while (e != -1 && edges[e].vertexNums[1] != hi) {
                e = edgeChain[e];
            }
            if (e == -1) {
                e = edges.Num();
                edges.Append(hxSurfaceEdge{{lo, hi}, {-1, -1}});
                edgeChain[e] = vertexEdges[lo];
                vertexEdges[lo] = e;
            }
            // A degenerate edge (a == b) counts as running upward.
            if (a == lo) {
                edges[e].triangleStarts[0] = i;
                edgeNumbers[i + k] = e;
            } else {
                edges[e].triangleStarts[1] = i;
                edgeNumbers[i + k] = -e;
            }
        }
    }
}

int hxSurface::EdgeBetween(int a, int b) const {
    int lo = a < b ? a : b;
    int hi = a < b ? b : a;
    for (int e = 1; e < edges.Num(); e++) {
        if (edges[e].vertexNums[0] == lo && edges[e].vertexNums[1] == hi) {
            return a < b ? e : -e;
        }
    }
    return 0;
}

bool hxSurface::IsClosed() const {
    for (int e = 0; e < edges.Num(); e++) {
        if (edges[e].triangleStarts[0] < 0 || edges[e].triangleStarts[1] < 0) {
            return false;
        }
    }
    return true;
}

// Flood fill over shared edges: an unlabelled triangle opens a new island and the queue spreads
// its number to the neighbours. Triangles are labelled before they are queued, so none enters
// twice and numTriangles entries are enough.
bool hxSurface::IsConnected() const {
    const int numTriangles = indexes.Num() / 3;
    hxWindingScratch<int, SCRATCH_TRIANGLES> islands(numTriangles);
    hxWindingScratch<int, SCRATCH_TRIANGLES> queue(numTriangles);
    for (int t = 0; t < numTriangles; t++) {
        islands[t] = 0;
    }
    int numIslands = 0;
    for (int t = 0; t < numTriangles; t++) {
        if (islands[t]) {
            continue;
        }
        numIslands++;
        islands[t] = numIslands;
        int head = 0;
        int tail = 0;
        queue[tail++] = t;
        while (head < tail) {
            int cur = queue[head++];
            for (int k = 0; k < 3; k++) {
                int s = edgeNumbers[cur * 3 + k];
                const hxSurfaceEdge& edge = edges[std::abs(s)];
                // A positive number means this triangle runs the edge upward and sits in slot 0,
                // so the neighbour is in slot 1; a negative number is the reverse.
                int neighbour = s > 0 ? edge.triangleStarts[1] : edge.triangleStarts[0];
                if (neighbour == -1) {
                    continue;
                }
                neighbour /= 3;
                if (!islands[neighbour]) {
                    islands[neighbour] = numIslands;
                    queue[tail++] = neighbour;
                }
            }
        }
    }
    return numIslands == 1;
}

// Tests the vertices against the plane of each triangle, so the cost is triangles times vertices.
// The windings must give outward normals under FromPoints, because a vertex more than epsilon in
// front of a plane ends the test with false.
bool hxSurface::IsConvexPolyhedron(float epsilon) const {
    if (!IsClosed()) {
        return false;
    }
    for (int i = 0; i + 3 <= indexes.Num(); i += 3) {
        hxPlane plane;
        if (!plane.FromPoints(vertices[indexes[i]].position, vertices[indexes[i + 1]].position,
                              vertices[indexes[i + 2]].position)) {
            continue;
        }
        for (int j = 0; j < vertices.Num(); j++) {
            if (plane.Distance(vertices[j].position) > epsilon) {
                return false;
            }
        }
    }
    return true;
}

int hxSurface::PlaneSide(const hxPlane& plane, float epsilon) const {
    return hxPointsPlaneSide(vertices.Num(), epsilon, [&](int i) { return plane.Distance(vertices[i].position); });
}

float hxSurface::PlaneDistance(const hxPlane& plane) const {
    return hxPointsPlaneDistance(vertices.Num(), [&](int i) { return plane.Distance(vertices[i].position); });
}

namespace {

// Six line coordinates whose permuted product with another line tells by its sign on which side
// the two pass. FromRay gives the same values as FromLine from start to start + dir.
struct hxPluecker {
    float p[6];

    void FromLine(const hxVec3& a, const hxVec3& b) {
        p[0] = a.x * b.y - b.x * a.y;
        p[1] = a.x * b.z - b.x * a.z;
        p[2] = a.x - b.x;
        p[3] = a.y * b.z - b.y * a.z;
        p[4] = a.z - b.z;
        p[5] = b.y - a.y;
    }
    void FromRay(const hxVec3& start, const hxVec3& dir) {
        p[0] = start.x * dir.y - dir.x * start.y;
        p[1] = start.x * dir.z - dir.x * start.z;
        p[2] = -dir.x;
        p[3] = start.y * dir.z - dir.y * start.z;
        p[4] = -dir.z;
        p[5] = dir.y;
    }
    // For the ray from zero along +z, only p[4] = -1 is nonzero. An edge from (1, 0, 0) to (1, 1,
    // 0) has p[0] = 1 and gives -1; moved to x = -1 it gives +1.
    float PermutedInnerProduct(const hxPluecker& r) const {
        return p[0] * r.p[4] + p[1] * r.p[5] + p[2] * r.p[3] + p[4] * r.p[0] + p[5] * r.p[1] + p[3] * r.p[2];
    }
};

}  // namespace

bool hxSurface::RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale, bool backFaceCull) const {
    scale = hxMath::INFINITE;
    // Without triangles even the placeholder edge has no vertex to stand on.
    if (indexes.Num() < 3) {
        return false;
    }

    hxPluecker rayLine;
    rayLine.FromRay(start, dir);
    hxWindingScratch<unsigned char, SCRATCH_EDGES> sidedness(edges.Num());
    for (int e = 0; e < edges.Num(); e++) {
        hxPluecker edgeLine;
        edgeLine.FromLine(vertices[edges[e].vertexNums[1]].position, vertices[edges[e].vertexNums[0]].position);
        // The edge's product with the ray, not the ray's with the edge: the terms are the same
        // but the sum runs in another order, which decides the side of a ray grazing the edge.
        sidedness[e] = std::signbit(edgeLine.PermutedInnerProduct(rayLine)) ? 1 : 0;
    }

    for (int i = 0; i + 3 <= indexes.Num(); i += 3) {
        int flags[3];
        for (int k = 0; k < 3; k++) {
            int s = edgeNumbers[i + k];
            // The stored side belongs to the edge run from its higher vertex to its lower one. A
            // negative edge number means the triangle runs it the other way from a positive one,
            // so the bit is flipped; after that, three equal flags mean the line passes through
            // the triangle.
            flags[k] = sidedness[std::abs(s)] ^ (s < 0 ? 1 : 0);
        }
        bool frontHit = flags[0] && flags[1] && flags[2];
        bool backHit = !flags[0] && !flags[1] && !flags[2];
        if (!frontHit && !(backHit && !backFaceCull)) {
            continue;
        }
        hxPlane plane;
        if (!plane.FromPoints(vertices[indexes[i]].position, vertices[indexes[i + 1]].position,
                              vertices[indexes[i + 2]].position)) {
            continue;
        }
        // Zero means that the ray runs parallel to the plane, and the division below would have no
        // finite result.
        float d = plane.Normal() * dir;
        if (d == 0.0f) {
            continue;
        }
        // Solves Distance(start + t * dir) = 0. With a start 5 behind the plane and d = 2, t = 5 /
        // 2 = 2.5.
        float t = -plane.Distance(start) / d;
        if (hxMath::Fabs(t) < hxMath::Fabs(scale)) {
            scale = t;
        }
    }
    return hxMath::Fabs(scale) < hxMath::INFINITE;
}

bool hxSurface::LineIntersection(const hxVec3& start, const hxVec3& end) const {
    float scale;
    // The direction is left unnormalised, so scale 0 is the start and 1 the end. The return value
    // is not needed: a miss leaves scale at INFINITE, which fails the upper bound.
    RayIntersection(start, end - start, scale, false);
    return scale >= 0.0f && scale <= 1.0f;
}
