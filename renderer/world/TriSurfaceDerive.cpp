// Triangle surfaces: bounds, face planes, dominant triangles, tangents and the clean-up that
// runs every derivation a loaded surface needs.
#include "renderer/world/TriSurface.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/SurfaceTraceTree.h"

#include <algorithm>
#include <vector>

namespace {

// Computes what follows from a surface's vertices and indexes: bounds, face planes, tangents and
// normals, and area. The clean-up routine drives the rest: it checks and repairs the topology
// first, then takes one of three routes to tangents, by dominant triangles, by smoothing, or by
// keeping the given normals. Valid flags on the surface record what has been derived and let the
// smoothing and dominant-triangle routes skip finished work. The heavy loops go through the active
// SIMD processor, which is created on first use if there is none.
hxSIMDProcessor* Simd() {
    if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
    return activeSIMD;
}

}  // namespace

void R_ComputeSurfaceBounds(hxTriangleSurface* tri) {
    if (tri->numVerts <= 0 || tri->verts == nullptr) {
        // An empty surface gets cleared bounds, so no old box survives.
        tri->bounds.Clear();
        return;
    }
    hxVec3 mins, maxs;
    Simd()->MinMax(mins, maxs, tri->verts, tri->numVerts);
    tri->bounds[0] = mins;
    tri->bounds[1] = maxs;
}

void R_DeriveSurfacePlanes(hxTriangleSurface* tri) {
    R_FreeSurfaceTraceTree(tri);
    // An existing array is reused without looking at its size, so numIndexes must not have grown
    // since it was allocated.
    if (tri->triPlanes == nullptr) R_AllocSurfacePlanes(tri, tri->numIndexes);
    if (tri->meshSource != nullptr && tri->verts == nullptr) {
        // A mesh instance has no vertexes or indexes of its own: its batches give the planes.
        if (tri->triPlanes != nullptr && tri->skinnedPositions != nullptr) {
            tri->meshSource->DeriveTrianglePlanes(tri->triPlanes, tri->skinnedPositions);
        }
    } else if (tri->triPlanes != nullptr && tri->numIndexes >= 3 && tri->verts != nullptr && tri->indexes != nullptr) {
        Simd()->DeriveTriPlanes(tri->triPlanes, tri->verts, tri->numVerts, tri->indexes, tri->numIndexes);
    }
    tri->planesValid = 1;
}

// Picks for each vertex the largest triangle that uses it, and stores the other two corners and
// three scales for R_ComputeSurfaceTangents. Needs final indexes and vertices, because later
// changes would leave the stored corners stale.
void R_BuildDominantTris(hxTriangleSurface* tri) {
    if (tri->numVerts <= 0) return;
    struct Entry {
        int vertex;
        int triangle;
    };
    auto* entries = static_cast<Entry*>(R_StaticAlloc(tri->numIndexes * static_cast<int>(sizeof(Entry))));
    for (int i = 0; i < tri->numIndexes; i++) entries[i] = Entry{tri->indexes[i], i / 3};
    // Sorting by vertex puts all triangles of one vertex side by side, so the loop below handles
    // each vertex in a single run.
    std::sort(entries, entries + tri->numIndexes, [](const Entry& a, const Entry& b) { return a.vertex < b.vertex; });
    tri->dominantTris = R_AllocDominantTriArray(tri->numVerts);
    // Vertices that no triangle uses keep these zeros.
    for (int v = 0; v < tri->numVerts; v++) tri->dominantTris[v] = hxDominantTri{0, 0, {0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < tri->numIndexes;) {
        const int v = entries[i].vertex;
        float maxArea = 0.0f;
        for (; i < tri->numIndexes && entries[i].vertex == v; i++) {
            const int* t = tri->indexes + entries[i].triangle * 3;
            const hxDrawVert& a = tri->verts[t[0]];
            const hxDrawVert& b = tri->verts[t[1]];
            const hxDrawVert& c = tri->verts[t[2]];
            const hxVec3 d1 = b.position - a.position;
            const hxVec3 d2 = c.position - a.position;
            const float area = d1.Cross(d2).Length();
            // The cross product's length is twice the area, which serves equally well for
            // comparing. Equal areas replace the earlier choice, so even a vertex with only
            // zero-area triangles gets corners.
            if (area < maxArea) continue;
            maxArea = area;
            hxDominantTri& dom = tri->dominantTris[v];
            // The corners are rotated so that the vertex itself comes first and the winding is
            // kept: for triangle 5, 6, 7 and vertex 6, the others are 7 and 5.
            if (v == t[0]) {
                dom.cornerB = t[1];
                dom.cornerC = t[2];
            } else if (v == t[1]) {
                dom.cornerB = t[2];
                dom.cornerC = t[0];
            } else {
                dom.cornerB = t[0];
                dom.cornerC = t[1];
            }
            dom.scales[2] = 1.0f / std::max(area, 0.001f);
            const float ds1 = b.texCoords.x - a.texCoords.x, dt1 = b.texCoords.y - a.texCoords.y;
            const float ds2 = c.texCoords.x - a.texCoords.x, dt2 = c.texCoords.y - a.texCoords.y;
            // Example: edges (2,0,0) and (0,2,0) with texture steps (1,0) and (0,1) give h = 2 and
            // a positive texture area, so the scales are 0.5, 1 and 0.25. The floor of 0.001
            // avoids dividing by zero.
            const float h = std::max((d1 * dt2 - d2 * dt1).Length(), 0.001f);
            const float texArea = ds1 * dt2 - ds2 * dt1;
            const float sign = texArea > 0.0f ? 1.0f : -1.0f;
            dom.scales[0] = sign / h;
            dom.scales[1] = sign;
        }
    }
    R_StaticRelease(entries);
}

namespace {

// Writes two unit vectors per triangle, at 2 * t and 2 * t + 1, along rising x and y texture
// coordinates.
void DeriveFaceTangents(const hxTriangleSurface* tri, std::vector<hxVec3>& tangents) {
    const int numTris = tri->numIndexes / 3;
    tangents.assign(size_t(numTris) * 2, hxVec3(0.0f, 0.0f, 0.0f));
    for (int t = 0; t < numTris; t++) {
        const hxDrawVert& a = tri->verts[tri->indexes[3 * t]];
        const hxDrawVert& b = tri->verts[tri->indexes[3 * t + 1]];
        const hxDrawVert& c = tri->verts[tri->indexes[3 * t + 2]];
        const hxVec3 d1 = b.position - a.position;
        const hxVec3 d2 = c.position - a.position;
        const float ds1 = b.texCoords.x - a.texCoords.x, dt1 = b.texCoords.y - a.texCoords.y;
        const float ds2 = c.texCoords.x - a.texCoords.x, dt2 = c.texCoords.y - a.texCoords.y;
        const float area = ds1 * dt2 - ds2 * dt1;
        // Without texture area there is no direction; the pair stays zero and adds nothing to the
        // vertex sums.
        if (hxMath::Fabs(area) < 1e-20f) continue;
        // Dividing by the area would give the true tangents. As they are normalised anyway, only
        // its sign matters, and it keeps mirrored triangles pointing the right way.
        const float sign = area < 0.0f ? -1.0f : 1.0f;
        hxVec3 t0 = (d1 * dt2 - d2 * dt1) * sign;
        hxVec3 t1 = (d2 * ds1 - d1 * ds2) * sign;
        if (t0.Length() != 0.0f) t0.Normalize();
        if (t1.Length() != 0.0f) t1.Normalize();
        tangents[size_t(2 * t)] = t0;
        tangents[size_t(2 * t + 1)] = t1;
    }
}

}  // namespace

// Sums the face tangents at each vertex and leaves the normals untouched.
void R_DeriveTangentsKeepNormals(hxTriangleSurface* tri) {
    std::vector<hxVec3> faces;
    DeriveFaceTangents(tri, faces);
    for (int v = 0; v < tri->numVerts; v++) tri->verts[v].tangents[0] = tri->verts[v].tangents[1] = hxVec3(0, 0, 0);
    for (int t = 0; t < tri->numIndexes / 3; t++) {
        for (int k = 0; k < 3; k++) {
            hxDrawVert& v = tri->verts[tri->indexes[3 * t + k]];
            v.tangents[0] += faces[size_t(2 * t)];
            v.tangents[1] += faces[size_t(2 * t + 1)];
        }
    }
    for (int v = 0; v < tri->numVerts; v++) {
        hxDrawVert& dv = tri->verts[v];
        for (hxVec3& t : dv.tangents) {
            // Removes the part along the normal, which must have unit length. For normal (0,0,1),
            // a sum of (3,0,4) becomes (3,0,0) and then (1,0,0).
            t -= dv.normal * (t * dv.normal);
            if (t.Length() != 0.0f) t.Normalize();
        }
    }
    tri->tangentsValid = 1;
}

void R_ComputeSurfaceTangents(hxTriangleSurface* tri, bool allocFacePlanes) {
    // With dominant triangles present, no smoothing takes place and no planes are derived.
    if (tri->dominantTris != nullptr) {
        if (!tri->tangentsValid) {
            Simd()->DeriveUnsmoothedTangents(tri->verts, tri->dominantTris, tri->numVerts);
            tri->tangentsValid = 1;
        }
        return;
    }
    if (tri->tangentsValid) return;
    R_FreeSurfaceTraceTree(tri);
    if (tri->triPlanes == nullptr && allocFacePlanes) R_AllocSurfacePlanes(tri, tri->numIndexes);
    std::vector<hxPlane> scratch;
    hxPlane* planes = tri->triPlanes;
    if (planes == nullptr) {
        // DeriveTangents writes planes as well, so a surface without a plane array lends it a
        // temporary one. At least one element keeps the pointer non-null.
        scratch.resize(size_t(std::max(tri->numIndexes / 3, 1)));
        planes = scratch.data();
    }
    if (tri->numIndexes >= 3) Simd()->DeriveTangents(planes, tri->verts, tri->numVerts, tri->indexes, tri->numIndexes);
    tr.pc.c_tangentIndexes += tri->numIndexes;
    // For the pair (7, 2), vertex 7 receives the sum of both normals, then vertex 2 copies it,
    // which hides the seam. Two loops are needed so that the sums read normals not yet
    // overwritten, and normalising must follow.
    for (int i = 0; i < tri->numDupVerts; i++) {
        tri->verts[tri->dupVerts[2 * i]].normal += tri->verts[tri->dupVerts[2 * i + 1]].normal;
    }
    for (int i = 0; i < tri->numDupVerts; i++) {
        tri->verts[tri->dupVerts[2 * i + 1]].normal = tri->verts[tri->dupVerts[2 * i]].normal;
    }
    if (tri->numVerts > 0) Simd()->NormalizeTangents(tri->verts, tri->numVerts);
    tri->planesValid = 1;
    tri->tangentsValid = 1;
}

void R_CleanupTriangles(hxTriangleSurface* tri, bool createNormals, bool identifySilEdges, bool useUnsmoothedTangents,
                        bool) {
    // The order matters. Indexes are checked before they serve as subscripts, silhouette indexes
    // are what reveals degenerate triangles, and these must go before edges and planes, which are
    // numbered by triangle. Duplicates follow the mirror split to include its copies.
    R_RangeCheckIndexes(tri);
    R_BuildSilIndexes(tri);
    R_RemoveDegenerateTriangles(tri);
    if (identifySilEdges) R_BuildSilEdges(tri);
    R_SplitMirroredVerts(tri);
    R_BuildDupVerts(tri);
    R_ComputeSurfaceBounds(tri);
    if (useUnsmoothedTangents) {
        R_BuildDominantTris(tri);
        // Without vertices, R_BuildDominantTris returns before allocating, hence the null test.
        if (!tri->tangentsValid && tri->dominantTris != nullptr) {
            Simd()->DeriveUnsmoothedTangents(tri->verts, tri->dominantTris, tri->numVerts);
            tri->tangentsValid = 1;
        }
    } else if (createNormals) {
        R_ComputeSurfaceTangents(tri, true);
    } else {
        // Planes are derived separately here because R_DeriveTangentsKeepNormals does not produce
        // them.
        R_DeriveSurfacePlanes(tri);
        R_DeriveTangentsKeepNormals(tri);
    }
}

void R_CleanupTrianglesSimple(hxTriangleSurface* tri) {
    R_RangeCheckIndexes(tri);
    R_BuildSilIndexes(tri);
    R_RemoveDegenerateTriangles(tri);
    // The silhouette indexes were needed only to find the degenerate triangles.
    R_FreeSurfaceSilIndexes(tri);
}

float R_TriangleSurfaceArea(const hxTriangleSurface* tri) {
    if (tri == nullptr || tri->verts == nullptr || tri->indexes == nullptr) return 0.0f;
    float area = 0.0f;
    for (int k = 0; k + 2 < tri->numIndexes; k += 3) {
        const int a = tri->indexes[k], b = tri->indexes[k + 1], c = tri->indexes[k + 2];
        // Triangles with an index out of range are skipped instead of raising an error, so this
        // also works on unchecked surfaces.
        if (a < 0 || b < 0 || c < 0 || a >= tri->numVerts || b >= tri->numVerts || c >= tri->numVerts) continue;
        const hxVec3 cross =
            (tri->verts[b].position - tri->verts[a].position).Cross(tri->verts[c].position - tri->verts[a].position);
        area += 0.5f * cross.Length();
    }
    return area;
}
