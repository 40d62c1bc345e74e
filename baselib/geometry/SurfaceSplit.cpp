// hxSurface: splitting and clipping by a plane. One cut vertex per crossed edge, shared by
// both parts; every triangle is rebuilt from a fixed case table and the vertices renumbered.
#include "baselib/geometry/Surface.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A corner of an output triangle: a cut vertex (number below the cut count) or one of the
// surface's own vertices, tagged by CUT.
constexpr int CUT = 1 << 30;

// One output surface under construction: the cut vertices keep their numbers, own vertices
// are numbered from the cut count upward at their first use.
struct hxSurfacePart {
    // Cut vertices take the numbers 0 to numCut - 1, so the count must be final before the first
    // own vertex is numbered.
    int numCut = 0;
    std::vector<int> remap;   // own vertex -> new number, or -1
    std::vector<int> used;    // own vertices in first-use order
    hxList<int> indexes;
    std::vector<int> onPlaneEdges;

    hxSurfacePart(int numCutVerts, int numVerts) : numCut(numCutVerts), remap(numVerts, -1) {}

    // With numCut = 3, own vertex 7 seen first becomes 3, own vertex 2 becomes 4, and 7 seen again
    // stays 3. A corner tagged CUT just loses its tag.
    int Number(int corner) {
        if (corner & CUT) {
            return corner & ~CUT;
        }
        if (remap[corner] < 0) {
            remap[corner] = numCut + static_cast<int>(used.size());
            used.push_back(corner);
        }
        return remap[corner];
    }
    // Returns the index position of the triangle written.
    int Triangle(int a, int b, int c) {
        int start = indexes.Num();
        indexes.Append(Number(a));
        indexes.Append(Number(b));
        indexes.Append(Number(c));
        return start;
    }
    // Must run after the last Triangle call, since used is complete only then. Its order matches
    // the numbers handed out by Number, and own vertices that no triangle of this part used are
    // dropped. out must not be the list passed as own, because it is cleared first.
    void BuildVertices(const hxList<hxDrawVert>& cutVerts, const hxList<hxDrawVert>& own,
                       hxList<hxDrawVert>& out) const {
        out.Clear();
        out.SetGranularity(16);
        out.SetNum(numCut + static_cast<int>(used.size()));
        for (int i = 0; i < numCut; i++) {
            out[i] = cutVerts[i];
        }
        for (size_t i = 0; i < used.size(); i++) {
            out[numCut + static_cast<int>(i)] = own[used[i]];
        }
    }
};

}  // namespace

// The cross product points the same way as the normal hxPlane::FromPoints would give these three
// corners. Only its sign against the plane normal counts, so a result of +0, as a triangle without
// area can give, is taken as front.
bool hxSurface::FacesFront(int triangleStart, const hxPlane& plane) const {
    const hxVec3& p0 = vertices[indexes[triangleStart]].position;
    const hxVec3& p1 = vertices[indexes[triangleStart + 1]].position;
    const hxVec3& p2 = vertices[indexes[triangleStart + 2]].position;
    float f = (p1 - p0).Cross(p0 - p2) * plane.Normal();
    return !std::signbit(f);
}

namespace {

// Working state shared by Split and ClipSelf. Classify fills dists, sides and counts;
// MakeCutVertices reads those and fills edgeCut and cutVerts; TriangleCuts then looks up the cuts
// triangle by triangle.
struct hxSurfaceCut {
    std::vector<float> dists;
    std::vector<unsigned char> sides;
    std::vector<int> edgeCut;  // cut number per edge, or -1
    hxList<hxDrawVert> cutVerts;
    // Indexed by PLANESIDE_FRONT, PLANESIDE_BACK and PLANESIDE_ON, whose values are 0, 1 and 2;
    // Classify does not produce PLANESIDE_CROSS.
    int counts[3] = {0, 0, 0};
    // Uncut edges touching a vertex on the plane, without a back vertex, with a back vertex:
    // they size the index lists before the triangles are written.
    int uncutOn = 0;
    int uncutNoBack = 0;
    int uncutBack = 0;
};

void Classify(const hxList<hxDrawVert>& vertices, const hxPlane& plane, float epsilon, hxSurfaceCut& cut) {
    cut.dists.resize(vertices.Num());
    cut.sides.resize(vertices.Num());
    for (int i = 0; i < vertices.Num(); i++) {
        float d = plane.Distance(vertices[i].position);
        cut.dists[i] = d;
        cut.sides[i] = d > epsilon ? PLANESIDE_FRONT : (d < -epsilon ? PLANESIDE_BACK : PLANESIDE_ON);
        cut.counts[cut.sides[i]]++;
    }
}

// Needs edges that BuildEdges derived from the current vertices and indexes. An edge is cut when
// its ends lie on opposite sides, neither of them on the plane. The new vertex belongs to the
// edge, so the triangles sharing it get the same vertex and no crack opens between them.
void MakeCutVertices(const hxList<hxDrawVert>& vertices, const hxList<hxSurfaceEdge>& edges, hxSurfaceCut& cut) {
    cut.edgeCut.assign(edges.Num(), -1);
    for (int e = 0; e < edges.Num(); e++) {
        int a = edges[e].vertexNums[0];
        int b = edges[e].vertexNums[1];
        int sa = cut.sides[a];
        int sb = cut.sides[b];
        if (sa == PLANESIDE_ON || sb == PLANESIDE_ON || sa == sb) {
            // An edge touching the plane is counted here and again in one of the two counts below.
            cut.uncutOn += sa == PLANESIDE_ON || sb == PLANESIDE_ON;
            if (sa == PLANESIDE_BACK || sb == PLANESIDE_BACK) {
                cut.uncutBack++;
            } else {
                cut.uncutNoBack++;
            }
            continue;
        }
        hxDrawVert v;
        // Fraction of the way from a to b: distances 3 and -1 give 3 / (3 + 1) = 0.75. The
        // distances have opposite signs here, so the divisor is not zero.
        v.Interpolate(vertices[a], vertices[b], cut.dists[a] / (cut.dists[a] - cut.dists[b]));
        cut.edgeCut[e] = cut.cutVerts.Append(v);
    }
}

// The corners of the triangle at index i and, per edge, its cut vertex (tagged CUT) or -1;
// returns how many of its edges are cut.
int TriangleCuts(const hxSurfaceCut& cut, const hxList<int>& indexes, const hxList<int>& edgeNumbers, int i,
                 int c[3], int k[3]) {
    int numCutEdges = 0;
    for (int j = 0; j < 3; j++) {
        c[j] = indexes[i + j];
        // The sign only tells the running direction; both directions share one cut.
        const int e = cut.edgeCut[std::abs(edgeNumbers[i + j])];
        k[j] = e >= 0 ? (e | CUT) : -1;
        numCutEdges += e >= 0;
    }
    return numCutEdges;
}

}  // namespace

// A surface that does not straddle the plane is copied whole to one side and the other pointer
// stays null. Otherwise the triangles are dealt out to two parts, which become two new surfaces.
int hxSurface::Split(const hxPlane& plane, float epsilon, hxSurface** front, hxSurface** back,
                     int* frontOnPlaneEdges, int* backOnPlaneEdges) const {
    hxSurfaceCut cut;
    Classify(vertices, plane, epsilon, cut);

    *front = *back = nullptr;
    const int numFront = cut.counts[PLANESIDE_FRONT];
    const int numBack = cut.counts[PLANESIDE_BACK];
    if (!numFront && numBack) {
        *back = new hxSurface(*this);
        return PLANESIDE_BACK;
    }
    if (!numFront && !numBack) {
        // With the whole surface in the plane no distance can decide, so the facing of the first
        // triangle does.
        if (indexes.Num() >= 3 && FacesFront(0, plane)) {
            *front = new hxSurface(*this);
            return PLANESIDE_FRONT;
        }
        *back = new hxSurface(*this);
        return PLANESIDE_BACK;
    }
    if (!numBack) {
        *front = new hxSurface(*this);
        return PLANESIDE_FRONT;
    }

    MakeCutVertices(vertices, edges, cut);
    const int m = cut.cutVerts.Num();
    // Both parts are given the same cut count, so a cut vertex has the same number in the front
    // and the back surface.
    hxSurfacePart parts[2] = {hxSurfacePart(m, vertices.Num()), hxSurfacePart(m, vertices.Num())};
    // Estimates only: the lists still grow when a part needs more.
    parts[0].indexes.Resize(2 * (cut.uncutOn + cut.uncutNoBack + 2 * m));
    parts[1].indexes.Resize(2 * (cut.uncutOn + cut.uncutBack + 2 * m));
    for (hxSurfacePart& part : parts) {
        part.onPlaneEdges.reserve(4 * cut.counts[PLANESIDE_ON] + 4 * m + 8);
    }

    for (int i = 0; i + 3 <= indexes.Num(); i += 3) {
        int c[3];
        int k[3];
        const int numCutEdges = TriangleCuts(cut, indexes, edgeNumbers, i, c, k);
        const unsigned char* s = cut.sides.data();

        if (numCutEdges == 0) {
            // Without a cut edge a triangle cannot have both a front and a back corner, so one
            // back corner is enough to send it to the back. The side code doubles as the index
            // into parts, front being 0 and back 1.
            bool allOn = s[c[0]] == PLANESIDE_ON && s[c[1]] == PLANESIDE_ON && s[c[2]] == PLANESIDE_ON;
            int to;
            if (allOn) {
                to = FacesFront(i, plane) ? PLANESIDE_FRONT : PLANESIDE_BACK;
            } else {
                bool anyBack = s[c[0]] == PLANESIDE_BACK || s[c[1]] == PLANESIDE_BACK || s[c[2]] == PLANESIDE_BACK;
                to = anyBack ? PLANESIDE_BACK : PLANESIDE_FRONT;
            }
            hxSurfacePart& part = parts[to];
            int p = part.Triangle(c[0], c[1], c[2]);
            for (int j = 0; j < 3; j++) {
                // p + j is the index position where the edge from corner j to the next one starts.
                // A triangle lying in the plane records three such edges.
                if (s[c[j]] == PLANESIDE_ON && s[c[(j + 1) % 3]] == PLANESIDE_ON) {
                    part.onPlaneEdges.push_back(p + j);
                }
            }
            continue;
        }
        // Two of three corners must share a side, so the sides allow at most two cut edges; the
        // case tables below cover one and two.
        if (numCutEdges == 3) {
            continue;
        }

        // The key corner's part receives the first triangles, the opposite part the rest.
        int key;
        // The key triangle and the first of the others begin with their two corners on the plane,
        // in the winding of the source triangle. That puts the on-plane edge at the triangle's own
        // start position, which is what gets recorded below. A reordered table entry would record
        // the wrong edge.
        int keyTri[3] = {};
        int otherTris[2][3] = {};
        int numOther = 1;
        if (numCutEdges == 1) {
            // With a single cut edge the opposite corner c2 must lie on the plane, or a second
            // edge would be cut too. The triangle is divided along the line from K to c2, giving
            // one triangle to each side.
            int e = k[0] >= 0 ? 0 : (k[1] >= 0 ? 1 : 2);
            int c0 = c[e];
            int c1 = c[(e + 1) % 3];
            int c2 = c[(e + 2) % 3];
            int K = k[e];
            key = c0;
            int t1[3] = {K, c2, c0};
            int t2[3] = {c2, K, c1};
            std::copy(t1, t1 + 3, keyTri);
            std::copy(t2, t2 + 3, otherTris[0]);
        } else {
            // The corner shared by the two cut edges is alone on its side.
            numOther = 2;
            // Walking the outline gives c0, k0, c1, k1, c2. Corner c1 is cut off as one triangle,
            // and the remaining quad k0, k1, c2, c0 is divided along k1 to c0. The other two
            // branches do the same around c0 and c2.
            if (k[0] >= 0 && k[1] >= 0) {
                key = c[1];
                int t[3] = {k[1], k[0], c[1]};
                int o1[3] = {k[0], k[1], c[0]};
                int o2[3] = {k[1], c[2], c[0]};
                std::copy(t, t + 3, keyTri);
                std::copy(o1, o1 + 3, otherTris[0]);
                std::copy(o2, o2 + 3, otherTris[1]);
            } else if (k[0] >= 0 && k[2] >= 0) {
                key = c[0];
                int t[3] = {k[0], k[2], c[0]};
                int o1[3] = {k[2], k[0], c[1]};
                int o2[3] = {c[1], c[2], k[2]};
                std::copy(t, t + 3, keyTri);
                std::copy(o1, o1 + 3, otherTris[0]);
                std::copy(o2, o2 + 3, otherTris[1]);
            } else {
                key = c[2];
                int t[3] = {k[2], k[1], c[2]};
                int o1[3] = {k[1], k[2], c[1]};
                int o2[3] = {c[0], c[1], k[2]};
                std::copy(t, t + 3, keyTri);
                std::copy(o1, o1 + 3, otherTris[0]);
                std::copy(o2, o2 + 3, otherTris[1]);
            }
        }
        // The key corner is an end of a cut edge, so it is either in front or behind, not on the
        // plane.
        int keySide = s[key] == PLANESIDE_FRONT ? 0 : 1;
        hxSurfacePart& keyPart = parts[keySide];
        hxSurfacePart& otherPart = parts[keySide ^ 1];
        keyPart.onPlaneEdges.push_back(keyPart.Triangle(keyTri[0], keyTri[1], keyTri[2]));
        otherPart.onPlaneEdges.push_back(otherPart.Triangle(otherTris[0][0], otherTris[0][1], otherTris[0][2]));
        if (numOther == 2) {
            otherPart.Triangle(otherTris[1][0], otherTris[1][1], otherTris[1][2]);
        }
    }

    hxSurface* results[2] = {new hxSurface, new hxSurface};
    for (int side = 0; side < 2; side++) {
        parts[side].BuildVertices(cut.cutVerts, vertices, results[side]->vertices);
        results[side]->indexes = parts[side].indexes;
        // The parts have new vertex numbers, so the edges have to be derived again from the new
        // indexes.
        results[side]->BuildEdges();
    }
    int* onPlane[2] = {frontOnPlaneEdges, backOnPlaneEdges};
    for (int side = 0; side < 2; side++) {
        if (!onPlane[side]) {
            continue;
        }
        const std::vector<int>& list = parts[side].onPlaneEdges;
        for (size_t j = 0; j < list.size(); j++) {
            onPlane[side][j] = list[j];
        }
        // The caller's array needs room for the recorded edges plus this end mark; no size is
        // passed in to check against.
        onPlane[side][list.size()] = -1;
    }
    *front = results[0];
    *back = results[1];
    return PLANESIDE_CROSS;
}

// Follows the same steps as Split but builds the front part alone and replaces this surface with
// it. When it returns false the surface has been cleared; when nothing lies behind the plane it
// stays as it was, derived edges included.
bool hxSurface::ClipSelf(const hxPlane& plane, float epsilon, bool keepOn) {
    hxSurfaceCut cut;
    Classify(vertices, plane, epsilon, cut);

    const int numFront = cut.counts[PLANESIDE_FRONT];
    const int numBack = cut.counts[PLANESIDE_BACK];
    if (!numFront && numBack) {
        Clear();
        return false;
    }
    if (!numFront && !numBack) {
        if (indexes.Num() >= 3 && FacesFront(0, plane)) {
            return true;
        }
        Clear();
        return false;
    }
    if (!numBack) {
        return true;
    }

    MakeCutVertices(vertices, edges, cut);
    hxSurfacePart part(cut.cutVerts.Num(), vertices.Num());
    part.indexes.Resize(4 * cut.cutVerts.Num() + 2 * cut.uncutNoBack);
    const unsigned char* s = cut.sides.data();

    for (int i = 0; i + 3 <= indexes.Num(); i += 3) {
        int c[3];
        int k[3];
        const int numCutEdges = TriangleCuts(cut, indexes, edgeNumbers, i, c, k);

        if (numCutEdges == 0) {
            // No edge is cut, so a back corner means that there is no front corner and the
            // triangle can go whole.
            if (s[c[0]] == PLANESIDE_BACK || s[c[1]] == PLANESIDE_BACK || s[c[2]] == PLANESIDE_BACK) {
                continue;
            }
            bool allOn = s[c[0]] == PLANESIDE_ON && s[c[1]] == PLANESIDE_ON && s[c[2]] == PLANESIDE_ON;
            // Triangles lying in the plane survive only when keepOn is set and they face the way
            // the plane does.
            if (allOn && !(keepOn && FacesFront(i, plane))) {
                continue;
            }
            part.Triangle(c[0], c[1], c[2]);
            continue;
        }
        if (numCutEdges == 3) {
            continue;
        }
        if (numCutEdges == 1) {
            int e = k[0] >= 0 ? 0 : (k[1] >= 0 ? 1 : 2);
            int c0 = c[e];
            int c1 = c[(e + 1) % 3];
            int c2 = c[(e + 2) % 3];
            // c2 is on the plane, so the front half is the one holding whichever end of the cut
            // edge is in front.
            if (s[c0] == PLANESIDE_FRONT) {
                part.Triangle(c0, k[e], c2);
            } else {
                part.Triangle(k[e], c1, c2);
            }
            continue;
        }
        // Two cut edges: the corner they share is alone on its side.
        if (k[0] >= 0 && k[1] >= 0) {
            // A lone corner in front leaves one triangle. A lone corner behind leaves a quad,
            // written as two triangles: here k0, k1, c2, c0 without c1. The corners keep the
            // source winding, so the facing does not change.
            if (s[c[1]] == PLANESIDE_FRONT) {
                part.Triangle(c[1], k[1], k[0]);
            } else {
                part.Triangle(c[0], k[0], k[1]);
                part.Triangle(k[1], c[2], c[0]);
            }
        } else if (k[0] >= 0 && k[2] >= 0) {
            if (s[c[0]] == PLANESIDE_FRONT) {
                part.Triangle(c[0], k[0], k[2]);
            } else {
                part.Triangle(k[0], c[1], k[2]);
                part.Triangle(c[1], c[2], k[2]);
            }
        } else {
            if (s[c[2]] == PLANESIDE_FRONT) {
                part.Triangle(c[2], k[2], k[1]);
            } else {
                part.Triangle(k[2], c[1], k[1]);
                part.Triangle(c[0], c[1], k[2]);
            }
        }
    }

    // Built in a separate list because the old vertices are still being read while it fills.
    hxList<hxDrawVert> newVertices;
    part.BuildVertices(cut.cutVerts, vertices, newVertices);
    vertices = newVertices;
    indexes = part.indexes;
    // The old edges were needed by MakeCutVertices and TriangleCuts and refer to the old
    // numbering, so they are replaced last.
    BuildEdges();
    return true;
}
