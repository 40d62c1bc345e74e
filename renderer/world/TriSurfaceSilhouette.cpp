// Triangle surfaces: range checks, silhouette indexes, degenerate triangles, silhouette edges,
// mirrored and duplicated vertices.
#include "renderer/world/TriSurface.h"

#include "baselib/Lib.h"
#include "baselib/containers/HashIndex.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/world/RenderMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Derives the topology a surface needs for silhouettes and smoothing. Vertices at the same
// position are first mapped to one representative, giving silhouette indexes that run parallel to
// the drawing indexes. Degenerate triangles, shared edges and duplicate pairs are then found
// through these, while vertices used by both mirrored and unmirrored triangles are split in two.
// Edge builds share one scratch table, so they must not overlap.
extern hxCVar r_useSilRemap;

namespace {

hxCommon* Common() { return hxLib::commonService; }

// Truncated toward zero, clamped so that no position makes the conversion undefined.
int TruncatedKey(float v) {
    // Written as a negated comparison so that NaN, which fails every comparison, lands here as
    // well and yields 0.
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int>(v);
}

}  // namespace

void R_RangeCheckIndexes(const hxTriangleSurface* tri) {
    if (tri->numIndexes < 0) Common()->Error("R_RangeCheckIndexes: numIndexes < 0");
    if (tri->numVerts < 0) Common()->Error("R_RangeCheckIndexes: numVerts < 0");
    if (tri->numIndexes % 3 != 0) Common()->Error("R_RangeCheckIndexes: numIndexes %% 3");
    for (int i = 0; i < tri->numIndexes; i++) {
        if (tri->indexes[i] < 0 || tri->indexes[i] >= tri->numVerts) {
            Common()->Error("R_RangeCheckIndexes: index out of range");
        }
    }
}

// Maps each vertex to the first one at exactly the same position: if vertex 4 lies where vertex 0
// does, table[4] is 0. The caller must give the table back with R_StaticRelease.
int* R_BuildVertexRemapTable(const hxTriangleSurface* tri) {
    int* table = static_cast<int*>(R_StaticAlloc(tri->numVerts * static_cast<int>(sizeof(int))));
    // With remapping off, each vertex stands for itself, so only corners sharing an index count as
    // joined.
    if (r_useSilRemap.IntegerValue() == 0) {
        for (int i = 0; i < tri->numVerts; i++) table[i] = i;
        return table;
    }
    hxHashIndex hash(1024, tri->numVerts > 0 ? tri->numVerts : 1);
    for (int i = 0; i < tri->numVerts; i++) {
        const hxVec3& p = tri->verts[i].position;
        // Equal positions give equal keys, so a match cannot be missed: (1.5, 2.2, -0.5) gives 1 +
        // 2 + 0 = 3. Unsigned addition may wrap without harm, and the mask below keeps the key
        // non-negative.
        const uint32_t key = uint32_t(TruncatedKey(p.x)) + uint32_t(TruncatedKey(p.y)) + uint32_t(TruncatedKey(p.z));
        const int hashKey = static_cast<int>(key & 0x7fffffffu);
        int found = -1;
        for (int j = hash.First(hashKey); j != -1; j = hash.Next(j)) {
            const hxVec3& q = tri->verts[j].position;
            if (q.x == p.x && q.y == p.y && q.z == p.z) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            table[i] = found;
        } else {
            table[i] = i;
            // Only first occurrences enter the hash, so a table entry leads straight to a
            // representative and not to another duplicate.
            hash.Add(hashKey, i);
        }
    }
    return table;
}

void R_BuildSilIndexes(hxTriangleSurface* tri) {
    R_FreeSurfaceSilIndexes(tri);
    int* table = R_BuildVertexRemapTable(tri);
    tri->silIndexes = R_AllocSilIndexArray(tri->numIndexes);
    // The indexes must be in range, since they are subscripts into the table.
    for (int i = 0; i < tri->numIndexes; i++) tri->silIndexes[i] = table[tri->indexes[i]];
    R_StaticRelease(table);
}

void R_RemoveDegenerateTriangles(hxTriangleSurface* tri) {
    if (tri->silIndexes == nullptr) return;
    int removed = 0;
    for (int i = 0; i + 2 < tri->numIndexes;) {
        const int a = tri->silIndexes[i], b = tri->silIndexes[i + 1], c = tri->silIndexes[i + 2];
        // Compared by silhouette index, so a triangle with three different vertices is caught when
        // two of them share a position.
        if (a == b || a == c || b == c) {
            // With 9 indexes and i = 3, one triangle of 3 integers moves down. Both arrays shift
            // together to stay parallel, and i stays put because the next triangle now sits there.
            const size_t tail = size_t(tri->numIndexes - i - 3) * sizeof(int32_t);
            std::memmove(tri->indexes + i, tri->indexes + i + 3, tail);
            std::memmove(tri->silIndexes + i, tri->silIndexes + i + 3, tail);
            tri->numIndexes -= 3;
            removed++;
        } else {
            i += 3;
        }
    }
    if (removed > 0) Common()->Printf("removed %i degenerate triangles\n", removed);
}

namespace {

// The scratch of every edge build: main thread only.
struct SilEdgeScratch {
    hxSilEdge* edges = nullptr;   // MAX_SIL_EDGES entries
    int numEdges = 0;
    hxHashIndex hash{1024, MAX_SIL_EDGES};
};
SilEdgeScratch silEdgeScratch;

// Records a directed edge or closes an existing one. planeCount, one past the last triangle
// number, marks an edge that still lacks its second triangle.
void DefineSilEdge(SilEdgeScratch& s, int x, int y, int tri, int planeCount) {
    if (x == y) return;
    // The sum is the same in both directions, so the reversed edge is found under the same key.
    const int key = static_cast<int>((uint32_t(x) + uint32_t(y)) & 0x7fffffffu);
    for (int i = s.hash.First(key); i != -1; i = s.hash.Next(i)) {
        if (i >= s.numEdges) continue;
        hxSilEdge& e = s.edges[i];
        if (e.vert1 == x && e.vert2 == y) continue;
        // Example with 2 triangles: 0, 1, 2 stores edge 1-2 as {0, 2, 1, 2}; then 2, 1, 3 brings
        // edge 2-1, finds it open and sets tri2 to 1. An edge in the same direction, or one
        // already closed, does not match and leads to a new entry.
        if (e.vert1 == y && e.vert2 == x && e.tri2 == planeCount) {
            e.tri2 = tri;
            return;
        }
    }
    // When the table is full, the edge is dropped with a warning and the build continues.
    if (s.numEdges >= MAX_SIL_EDGES) {
        Common()->Warning("MAX_SIL_EDGES");
        return;
    }
    s.hash.Add(key, s.numEdges);
    s.edges[s.numEdges++] = hxSilEdge{tri, planeCount, x, y};
}

}  // namespace

void R_InitSilEdgeScratch() {
    if (silEdgeScratch.edges != nullptr) return;
    silEdgeScratch.edges = static_cast<hxSilEdge*>(R_StaticAlloc(MAX_SIL_EDGES * static_cast<int>(sizeof(hxSilEdge))));
    silEdgeScratch.numEdges = 0;
}

void R_ShutdownSilEdgeScratch() {
    R_StaticRelease(silEdgeScratch.edges);
    silEdgeScratch.edges = nullptr;
    silEdgeScratch.numEdges = 0;
    silEdgeScratch.hash.Free();
}

void R_BuildSilEdges(hxTriangleSurface* tri, bool, bool) {
    const int planeCount = tri->numIndexes / 3;
    SilEdgeScratch& s = silEdgeScratch;
    // A build after a shutdown (a tool working between two renderer starts) makes its table again.
    R_InitSilEdgeScratch();
    // The scratch still holds the previous surface's edges, so it is emptied before use.
    s.hash.Clear();
    s.numEdges = 0;
    tri->numSilEdges = 0;
    tri->silEdges = nullptr;
    if (tri->silIndexes != nullptr) {
        for (int t = 0; t < planeCount; t++) {
            const int a = tri->silIndexes[3 * t], b = tri->silIndexes[3 * t + 1], c = tri->silIndexes[3 * t + 2];
            DefineSilEdge(s, a, b, t, planeCount);
            DefineSilEdge(s, b, c, t, planeCount);
            DefineSilEdge(s, c, a, t, planeCount);
        }
    }
    hxSilEdge* const first = s.edges;
    hxSilEdge* const last = s.edges + s.numEdges;
    // Sorting moves the entries away from the slots the hash refers to, so no edge may be added
    // after this until the next build clears both.
    std::sort(first, last, [](const hxSilEdge& l, const hxSilEdge& r) {
        return l.tri1 != r.tri1 ? l.tri1 < r.tri1 : l.tri2 < r.tri2;
    });
    // The hull is closed when no edge is left with only one triangle.
    tri->closedHull = std::none_of(first, last, [&](const hxSilEdge& e) { return e.tri2 == planeCount; }) ? 1 : 0;
    tri->numSilEdges = s.numEdges;
    // The surface gets an array of exactly the needed size, which frees the scratch for the next
    // build.
    tri->silEdges = R_AllocSilEdgeArray(tri->numSilEdges);
    if (tri->numSilEdges > 0) std::memcpy(tri->silEdges, first, static_cast<size_t>(s.numEdges) * sizeof(hxSilEdge));
}

bool R_IsMirroredTriangle(const hxTriangleSurface* tri, int firstIndex) {
    const hxDrawVert& v0 = tri->verts[tri->indexes[firstIndex]];
    const hxDrawVert& v1 = tri->verts[tri->indexes[firstIndex + 1]];
    const hxDrawVert& v2 = tri->verts[tri->indexes[firstIndex + 2]];
    // Signed texture area, doubled. Coordinates (0,0), (1,0), (0,1) give 1; swapping the last two
    // corners gives -1, which is mirrored. Zero counts as unmirrored.
    const float area = (v1.texCoords.x - v0.texCoords.x) * (v2.texCoords.y - v0.texCoords.y) -
                       (v1.texCoords.y - v0.texCoords.y) * (v2.texCoords.x - v0.texCoords.x);
    return area < 0.0f;
}

// Gives mirrored triangles their own copy of a vertex that unmirrored ones use too, so that
// opposing tangents are not blended at it.
void R_SplitMirroredVerts(hxTriangleSurface* tri) {
    tri->numMirroredVerts = 0;
    tri->mirroredVerts = nullptr;
    if (tri->numVerts <= 0) return;
    // bit 1: used by an unmirrored triangle, bit 2: by a mirrored one
    std::vector<uint8_t> marks(size_t(tri->numVerts), 0);
    for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
        const uint8_t mark = R_IsMirroredTriangle(tri, i) ? 2 : 1;
        for (int k = 0; k < 3; k++) marks[size_t(tri->indexes[i + k])] |= mark;
    }
    std::vector<int> remap(size_t(tri->numVerts), -1);
    int count = 0;
    for (int v = 0; v < tri->numVerts; v++) {
        // Copies are numbered from the old end: with 10 vertices, of which 3 and 7 are shared,
        // they become 10 and 11, and mirroredVerts holds 3 and 7.
        if (marks[size_t(v)] == 3) remap[size_t(v)] = tri->numVerts + count++;
    }
    if (count == 0) return;
    const int oldVerts = tri->numVerts;
    tri->numMirroredVerts = count;
    tri->mirroredVerts = R_AllocMirrorVertArray(count);
    // The vertex array may move here, so it is reached through tri->verts afterwards.
    R_ResizeSurfaceVertices(tri, oldVerts + count);
    int k = 0;
    for (int v = 0; v < oldVerts; v++) {
        if (remap[size_t(v)] < 0) continue;
        tri->verts[remap[size_t(v)]] = tri->verts[v];
        tri->mirroredVerts[k++] = v;
    }
    for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
        // A copy has the same texture coordinates as its original, so this test agrees with the
        // marking pass. silIndexes are left alone, which keeps the copies tied to their old
        // position.
        if (!R_IsMirroredTriangle(tri, i)) continue;
        for (int j = 0; j < 3; j++) {
            const int r = remap[size_t(tri->indexes[i + j])];
            if (r >= 0) tri->indexes[i + j] = r;
        }
    }
    tri->numVerts = oldVerts + count;
}

void R_BuildDupVerts(hxTriangleSurface* tri) {
    tri->numDupVerts = 0;
    tri->dupVerts = nullptr;
    if (tri->silIndexes == nullptr || tri->numVerts <= 0) return;
    std::vector<int> table(size_t(tri->numVerts));
    for (int i = 0; i < tri->numVerts; i++) table[size_t(i)] = i;
    // Each used vertex learns its representative through the parallel index arrays. Mirrored
    // copies are picked up this way too, while unused vertices keep their own number and are not
    // listed.
    for (int k = 0; k < tri->numIndexes; k++) table[size_t(tri->indexes[k])] = tri->silIndexes[k];
    int count = 0;
    for (int i = 0; i < tri->numVerts; i++) {
        if (table[size_t(i)] != i) count++;
    }
    if (count == 0) return;
    tri->numDupVerts = count;
    tri->dupVerts = R_AllocDupVertArray(2 * count);
    int k = 0;
    for (int i = 0; i < tri->numVerts; i++) {
        if (table[size_t(i)] == i) continue;
        // The duplicate comes first, its representative second; R_ComputeSurfaceTangents depends
        // on this order.
        tri->dupVerts[2 * k] = i;
        tri->dupVerts[2 * k + 1] = table[size_t(i)];
        k++;
    }
}
