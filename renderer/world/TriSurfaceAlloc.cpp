// Triangle surfaces: the record pool and the eleven array pools, allocation, the deferred free,
// copies, merges and the memory report.
#include "renderer/world/TriSurface.h"

#include "baselib/Lib.h"
#include "baselib/containers/DynamicPool.h"
#include "framework/Common.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/SurfaceTraceTree.h"

#include <cstring>

namespace {

// Hands out and takes back the memory of triangle surfaces: the record comes from one pool, each
// kind of array from a pool of its own. A surface may own its arrays or borrow them from a source
// surface, a mesh or an hxDeformInfo, and the freeing code tells these cases apart by comparing
// pointers and testing flags. Frees normally join a chain kept in the frame data, which a later
// flush walks to do the real release. The array pools must be initialised before surfaces are
// filled.
hxCommon* Common() { return hxLib::commonService; }

constexpr int kMB = 1 << 20;
constexpr int kKB = 1 << 10;

hxBlockPool<hxTriangleSurface, 256> triSurfacePool;
// Several pools share an element type, so the compiler cannot catch a mix-up: an array has to go
// back to the pool it was taken from.
hxDynamicPool<hxDrawVert, 1 * kMB> vertexPool;
hxDynamicPool<int32_t, 256 * kKB> indexPool;
hxDynamicPool<hxVec4, 256 * kKB> shadowVertPool;
hxDynamicPool<hxPlane, 128 * kKB> triPlanePool;
hxDynamicPool<int32_t, 128 * kKB> silIndexPool;
hxDynamicPool<hxSilEdge, 128 * kKB> silEdgePool;
hxDynamicPool<hxDominantTri, 64 * kKB> dominantTriPool;
hxDynamicPool<int32_t, 64 * kKB> mirrorVertPool;
hxDynamicPool<int32_t, 64 * kKB> dupVertPool;
hxDynamicPool<hxVec4, 256 * kKB> skinnedPositionPool;
// Counted in floats, 16 to a matrix.
hxDynamicPool<float, 64 * kKB> skinMatrixPool;

template <typename Pool>
void InitPool(Pool& pool) {
    pool.Init();
    pool.SetPinMemory(true);
}

template <typename Pool>
void PrintPool(const char* what, const Pool& pool) {
    // Integer division drops the remainder, so 1536 bytes print as 1 kB.
    Common()->Printf("%6d kB %s memory (%d kB free in %d blocks, %d empty base blocks)\n", pool.GetBaseBlockMemory() / 1024,
                     what, pool.GetFreeBlockMemory() / 1024, pool.GetNumFreeBlocks(), pool.GetNumEmptyBaseBlocks());
}

}  // namespace

// A pool added above also needs its line here, in R_ShutdownSurfacePools and in
// R_CompactSurfacePools.
void R_InitSurfacePools() {
    R_InitSilEdgeScratch();
    InitPool(vertexPool);
    InitPool(indexPool);
    InitPool(shadowVertPool);
    InitPool(triPlanePool);
    InitPool(silIndexPool);
    InitPool(silEdgePool);
    InitPool(dominantTriPool);
    InitPool(mirrorVertPool);
    InitPool(dupVertPool);
    InitPool(skinnedPositionPool);
    InitPool(skinMatrixPool);
}

// The silhouette scratch has its own shutdown because it comes from R_StaticAlloc and not from a
// pool. Surfaces and deform arrays obtained earlier must not be used after this.
void R_ShutdownSurfacePools() {
    R_ShutdownSilEdgeScratch();
    triSurfacePool.ReleaseAll();
    vertexPool.ReleaseAll();
    indexPool.ReleaseAll();
    shadowVertPool.ReleaseAll();
    triPlanePool.ReleaseAll();
    silIndexPool.ReleaseAll();
    silEdgePool.ReleaseAll();
    dominantTriPool.ReleaseAll();
    mirrorVertPool.ReleaseAll();
    dupVertPool.ReleaseAll();
    skinnedPositionPool.ReleaseAll();
    skinMatrixPool.ReleaseAll();
}

hxTriangleSurface* R_CreateSurfaceTriangles() {
    hxTriangleSurface* tri = triSurfacePool.Alloc();
    // Later code reads a null pointer as "no such array" and a null nextToFree as "not waiting to
    // be freed", so a new record must start as all zeros.
    std::memset(static_cast<void*>(tri), 0, sizeof(*tri));
    return tri;
}

int R_TriSurfaceRecordsInUse() { return triSurfacePool.GetAllocCount(); }

// Sets the capacity but not numVerts, which the caller keeps. A block already held is overwritten
// without being freed, so this is for surfaces that have no vertices yet; R_ResizeSurfaceVertices
// handles the others.
void R_AllocSurfaceVertices(hxTriangleSurface* tri, int n) {
    tri->verts = vertexPool.Alloc(n);
    tri->vertCapacity = n;
}

void R_AllocSurfaceIndices(hxTriangleSurface* tri, int n) {
    tri->indexes = indexPool.Alloc(n);
    tri->indexCapacity = n;
}

void R_AllocSurfaceShadowVerts(hxTriangleSurface* tri, int n) { tri->shadowVerts = shadowVertPool.Alloc(n); }

void R_AllocSurfaceSkinnedPositions(hxTriangleSurface* tri, int n) {
    // The Block pointer is the one R_FreeStaticTriSurfNow gives back to the pool, while
    // skinnedPositions is the one the data is read through. Code that points skinnedPositions
    // elsewhere must leave the Block pointer alone.
    tri->skinnedPositions = tri->skinnedPositionsBlock = skinnedPositionPool.Alloc(n);
}

// Grows only: a block that already holds n matrices is kept. Otherwise the old block is freed
// before the new one is taken, so earlier matrices are lost and must be written again. Room for 50
// matrices takes 16 * 50 = 800 floats.
void R_ReserveSurfaceSkinMatrices(hxTriangleSurface* tri, int n) {
    if (tri->skinMatrixCapacity >= n && tri->skinMatricesBlock != nullptr) return;
    skinMatrixPool.Free(tri->skinMatricesBlock);
    tri->skinMatrices = tri->skinMatricesBlock = n > 0 ? skinMatrixPool.Alloc(16 * n) : nullptr;
    tri->skinMatrixCapacity = n;
}

// One plane per triangle, so 36 indexes give 12 planes. The previous array is freed first, which
// makes a repeated call fine but discards the old planes.
void R_AllocSurfacePlanes(hxTriangleSurface* tri, int numIndexes) {
    triPlanePool.Free(tri->triPlanes);
    tri->triPlanes = triPlanePool.Alloc(numIndexes / 3);
}

// The array may move, so pointers into the old one must be fetched again from tri->indexes. The
// surface must own the array, not borrow it from its source surface or a deform info.
void R_ResizeSurfaceIndices(hxTriangleSurface* tri, int n) {
    tri->indexes = indexPool.Resize(tri->indexes, n);
    tri->indexCapacity = n;
}

void R_ResizeSurfaceShadowVerts(hxTriangleSurface* tri, int n) { tri->shadowVerts = shadowVertPool.Resize(tri->shadowVerts, n); }

void R_ResizeSurfaceVertices(hxTriangleSurface* tri, int n) {
    tri->verts = vertexPool.Resize(tri->verts, n);
    tri->vertCapacity = n;
}

void R_FreeSurfaceSilIndexes(hxTriangleSurface* tri) {
    silIndexPool.Free(tri->silIndexes);
    // Cleared because R_RemoveDegenerateTriangles, R_BuildSilEdges and R_BuildDupVerts test this
    // pointer to see whether silhouette indexes exist.
    tri->silIndexes = nullptr;
}

// Which vertex cache is given up depends on the kind of surface: a mesh instance only drops its
// references, a surface with a source frees its light cache, and a surface standing alone frees
// its ambient cache. Freed pointers are cleared, so a second call does not free them again.
void R_ReleaseSurfaceCaches(hxTriangleSurface* tri) {
    if (tri->meshSource != nullptr) {
        tri->meshSource = nullptr;
        // Only the reference goes; the edge array is not this surface's to free.
        tri->silEdges = nullptr;
    } else if (tri->sourceSurface != nullptr) {
        if (tri->lightCache != nullptr) vertexCache.Free(tri->lightCache);
        tri->lightCache = nullptr;
    } else {
        if (tri->ambientCache != nullptr) vertexCache.Free(tri->ambientCache);
        tri->ambientCache = nullptr;
    }
    if (tri->indexCache != nullptr) {
        vertexCache.Free(tri->indexCache);
        tri->indexCache = nullptr;
    }
    // A shadow cache without vertices of the surface's own belongs to the model surface.
    if (tri->shadowCache != nullptr && (tri->shadowVerts != nullptr || tri->verts != nullptr)) {
        vertexCache.Free(tri->shadowCache);
        tri->shadowCache = nullptr;
    }
}

// Frees at once, without regard to frames still being drawn; R_FreeStaticTriSurf is the entry that
// waits. Each array is returned only if the surface owns it.
void R_FreeStaticTriSurfNow(hxTriangleSurface* tri) {
    if (tri == nullptr) return;
    // Read before R_ReleaseSurfaceCaches, which clears meshSource; afterwards a mesh instance
    // could not be told from other surfaces.
    const bool fromMesh = tri->meshSource != nullptr;
    R_ReleaseSurfaceCaches(tri);
    const hxTriangleSurface* source = tri->sourceSurface;
    // Vertices equal to the source's are borrowed and stay. The comparison reads the source
    // record, so surfaces that borrow from a source must be freed before the source itself.
    if (source == nullptr || tri->verts != source->verts) vertexPool.Free(tri->verts);
    skinnedPositionPool.Free(tri->skinnedPositionsBlock);
    skinMatrixPool.Free(tri->skinMatricesBlock);
    // With sharedTopology set, the indexes and the arrays derived from them belong to an
    // hxDeformInfo and are released by R_FreeDeformInfo. The vertices, planes and skinning blocks
    // are still the surface's own.
    if (!tri->sharedTopology) {
        if (source == nullptr || tri->indexes != source->indexes) indexPool.Free(tri->indexes);
        silIndexPool.Free(tri->silIndexes);
        if (!fromMesh) silEdgePool.Free(tri->silEdges);
        dominantTriPool.Free(tri->dominantTris);
        mirrorVertPool.Free(tri->mirroredVerts);
        dupVertPool.Free(tri->dupVerts);
    }
    triPlanePool.Free(tri->triPlanes);
    shadowVertPool.Free(tri->shadowVerts);
    R_FreeSurfaceTraceTree(tri);
    // A record seen again after this is recognisably spent.
    std::memset(static_cast<void*>(tri), 0, sizeof(*tri));
    triSurfacePool.Free(tri);
}

void R_FreeStaticTriSurf(hxTriangleSurface* tri) {
    if (tri == nullptr) return;
    // A non-null nextToFree means the surface already waits in a chain. Linking it again would
    // corrupt the chain or release its arrays twice.
    if (tri->nextToFree != nullptr) {
        Common()->Error("R_FreeStaticTriSurf: freed a freed triangle");
        return;
    }
    // The wait is for the back end, which may still draw the surface in the frame in flight;
    // without OpenGL no frame is drawn or swapped, and a deferred free would never come.
    hxFrameData* frame = glConfig.isInitialized ? R_CurrentFrameDataRecord() : nullptr;
    if (frame != nullptr && !Common()->IsEditorActive()) {
        tri->nextToFree = nullptr;
        // The old tail pointed at itself and is now redirected to the new surface. Freeing A, B
        // and C in turn leaves A -> B -> C -> C, with firstDeferredFree at A and lastDeferredFree
        // at C.
        if (frame->lastDeferredFree != nullptr) frame->lastDeferredFree->nextToFree = tri;
        else frame->firstDeferredFree = tri;
        frame->lastDeferredFree = tri;
        // The last of the chain points at itself, so a second free of it is seen too.
        tri->nextToFree = tri;
        return;
    }
    R_FreeStaticTriSurfNow(tri);
}

// Releases the surfaces in the order they were handed in. The caller must be sure that the back
// end has finished with them.
void R_FlushDeferredTriSurfs(hxFrameData* frame) {
    if (frame == nullptr) return;
    hxTriangleSurface* tri = frame->firstDeferredFree;
    while (tri != nullptr) {
        // The successor is read before the free, which zeroes the record. A surface pointing at
        // itself is the end of the chain; without that test the loop would not stop there.
        hxTriangleSurface* next = tri->nextToFree == tri ? nullptr : tri->nextToFree;
        tri->nextToFree = nullptr;
        R_FreeStaticTriSurfNow(tri);
        tri = next;
    }
    // The records are gone, so the frame must not keep pointing at them; the next deferred free
    // would otherwise append to a released record.
    frame->firstDeferredFree = frame->lastDeferredFree = nullptr;
}

void R_CompactSurfacePools(hxFrameData* frame) {
    // Flushed first, so that the arrays of waiting surfaces are back in their pools when these are
    // compacted. A null frame skips only this step.
    R_FlushDeferredTriSurfs(frame);
    vertexPool.Compact();
    indexPool.Compact();
    shadowVertPool.Compact();
    triPlanePool.Compact();
    silIndexPool.Compact();
    silEdgePool.Compact();
    dominantTriPool.Compact();
    mirrorVertPool.Compact();
    dupVertPool.Compact();
    skinnedPositionPool.Compact();
    skinMatrixPool.Compact();
}

// Estimates from the element counts, not from the capacities allocated. Vertices and indexes
// shared with the source surface are left out, so adding up a surface and its source does not
// count them twice. A pointer with all bits set is treated like null.
int R_SurfaceMemoryBytes(const hxTriangleSurface* tri) {
    if (tri == nullptr || reinterpret_cast<uintptr_t>(tri) == ~uintptr_t(0)) return 0;
    int64_t total = 0;
    const hxTriangleSurface* source = tri->sourceSurface;
    // When shadow vertices are present, numVerts is taken as their count, and the drawing vertices
    // are not added.
    if (tri->shadowVerts != nullptr) {
        total += int64_t(tri->numVerts) * int64_t(sizeof(hxVec4));
    } else if (tri->verts != nullptr && (source == nullptr || tri->verts != source->verts)) {
        total += int64_t(tri->numVerts) * int64_t(sizeof(hxDrawVert));
    }
    if (tri->triPlanes != nullptr) total += int64_t(tri->numIndexes / 3) * int64_t(sizeof(hxPlane));
    if (tri->indexes != nullptr && (source == nullptr || tri->indexes != source->indexes)) {
        total += int64_t(tri->numIndexes) * 4;
    }
    if (tri->silIndexes != nullptr) total += int64_t(tri->numIndexes) * 4;
    if (tri->silEdges != nullptr) total += int64_t(tri->numSilEdges) * int64_t(sizeof(hxSilEdge));
    if (tri->dominantTris != nullptr) total += int64_t(tri->numVerts) * int64_t(sizeof(hxDominantTri));
    if (tri->mirroredVerts != nullptr) total += int64_t(tri->numMirroredVerts) * 4;
    // A duplicate is a pair of int32_t, hence 8 bytes: 10 pairs take 80.
    if (tri->dupVerts != nullptr) total += int64_t(tri->numDupVerts) * 8;
    total += int64_t(sizeof(*tri));
    return static_cast<int>(total);
}

int R_DeformInfoMemoryBytes(const hxDeformInfo* deform) {
    if (deform == nullptr) return 0;
    int64_t total = 0;
    if (deform->indexes != nullptr) total += int64_t(deform->numIndexes) * 4;
    if (deform->silIndexes != nullptr) total += int64_t(deform->numIndexes) * 4;
    if (deform->silEdges != nullptr) total += int64_t(deform->numSilEdges) * int64_t(sizeof(hxSilEdge));
    // Sized by numOutputVerts and not numSourceVerts, because the dominant triangles are built
    // after mirrored vertices have been added.
    if (deform->dominantTris != nullptr) total += int64_t(deform->numOutputVerts) * int64_t(sizeof(hxDominantTri));
    if (deform->mirroredVerts != nullptr) total += int64_t(deform->numMirroredVerts) * 4;
    if (deform->dupVerts != nullptr) total += int64_t(deform->numDupVerts) * 8;
    total += int64_t(sizeof(*deform));
    return static_cast<int>(total);
}

void R_ShowTriSurfMemory() {
    const int recordBytes = R_TriSurfaceRecordsInUse() * static_cast<int>(sizeof(hxTriangleSurface));
    Common()->Printf("%6d kB in %d triangle surfaces\n", recordBytes / 1024, R_TriSurfaceRecordsInUse());
    PrintPool("vertex", vertexPool);
    PrintPool("index", indexPool);
    PrintPool("shadow vert", shadowVertPool);
    PrintPool("tri plane", triPlanePool);
    PrintPool("sil index", silIndexPool);
    PrintPool("sil edge", silEdgePool);
    PrintPool("dominant tri", dominantTriPool);
    PrintPool("mirror vert", mirrorVertPool);
    PrintPool("dup vert", dupVertPool);
    // The first term is widened so that the whole sum runs in 64 bits; only the kilobyte figure is
    // cut back to int.
    const int64_t total = int64_t(vertexPool.GetBaseBlockMemory()) + indexPool.GetBaseBlockMemory() +
                          shadowVertPool.GetBaseBlockMemory() + triPlanePool.GetBaseBlockMemory() +
                          silIndexPool.GetBaseBlockMemory() + silEdgePool.GetBaseBlockMemory() +
                          dominantTriPool.GetBaseBlockMemory() + mirrorVertPool.GetBaseBlockMemory() +
                          dupVertPool.GetBaseBlockMemory() + recordBytes;
    Common()->Printf("%6d kB total triangle memory\n", static_cast<int>(total / 1024));
}

// ---- copies and merges ----------------------------------------------------------------------

hxTriangleSurface* R_CopySurfaceTriangles(const hxTriangleSurface* tri) {
    // Copies vertices and indexes only. Bounds, planes, silhouette data and the valid flags stay
    // zero in the copy, so the caller must set or derive what it needs. The capacities equal the
    // counts, whatever spare room the original had.
    hxTriangleSurface* copy = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(copy, tri->numVerts);
    R_AllocSurfaceIndices(copy, tri->numIndexes);
    if (tri->numVerts > 0) std::memcpy(copy->verts, tri->verts, size_t(tri->numVerts) * sizeof(hxDrawVert));
    if (tri->numIndexes > 0) std::memcpy(copy->indexes, tri->indexes, size_t(tri->numIndexes) * sizeof(int32_t));
    copy->numVerts = tri->numVerts;
    copy->numIndexes = tri->numIndexes;
    return copy;
}

// Turns the surface over in place. Swapping the first two corners reverses the winding, so 0, 1, 2
// becomes 1, 0, 2. Planes and silhouette data already derived are not updated, so this belongs
// before their derivation.
void R_ReverseTriangles(hxTriangleSurface* tri) {
    for (int i = 0; i < tri->numVerts; i++) tri->verts[i].normal = -tri->verts[i].normal;
    for (int i = 0; i + 2 < tri->numIndexes; i += 3) std::swap(tri->indexes[i], tri->indexes[i + 1]);
}

// Replaces whatever target held; a null target is fine, but it must not be tri, which is read
// after the free. The bounds can be copied because turning triangles over moves no vertex.
void R_CreateBackSideCopy(const hxTriangleSurface* tri, hxTriangleSurface*& target) {
    R_FreeStaticTriSurf(target);
    hxTriangleSurface* copy = R_CopySurfaceTriangles(tri);
    copy->bounds = tri->bounds;
    for (int i = 0; i < copy->numVerts; i++) copy->verts[i].normal = -copy->verts[i].normal;
    for (int i = 0; i + 2 < copy->numIndexes; i += 3) std::swap(copy->indexes[i], copy->indexes[i + 1]);
    target = copy;
}

// Joins the surfaces end to end without welding equal vertices. As with R_CopySurfaceTriangles,
// derived data is left to the caller.
hxTriangleSurface* R_MergeSurfaces(const hxTriangleSurface* const* surfaces, int count) {
    int numVerts = 0;
    int numIndexes = 0;
    for (int i = 0; i < count; i++) {
        numVerts += surfaces[i]->numVerts;
        numIndexes += surfaces[i]->numIndexes;
    }
    hxTriangleSurface* merged = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(merged, numVerts);
    R_AllocSurfaceIndices(merged, numIndexes);
    for (int i = 0; i < count; i++) {
        const hxTriangleSurface* s = surfaces[i];
        if (s->numVerts > 0) std::memcpy(merged->verts + merged->numVerts, s->verts, size_t(s->numVerts) * sizeof(hxDrawVert));
        // Indexes are shifted by the vertices already merged. After a first surface with 4
        // vertices, the second one's 0, 1, 2 become 4, 5, 6. numVerts therefore grows only after
        // this loop.
        for (int k = 0; k < s->numIndexes; k++) merged->indexes[merged->numIndexes + k] = s->indexes[k] + merged->numVerts;
        merged->numVerts += s->numVerts;
        merged->numIndexes += s->numIndexes;
    }
    return merged;
}

hxTriangleSurface* R_MergeTwoSurfaces(const hxTriangleSurface* a, const hxTriangleSurface* b) {
    const hxTriangleSurface* both[2] = {a, b};
    return R_MergeSurfaces(both, 2);
}

// ---- deform information ---------------------------------------------------------------------

hxDeformInfo* R_CreateDeformInfo(int numVerts, const hxDrawVert* verts, int numIndexes, const int* indexes,
                                 bool useUnsmoothedTangents) {
    // A working surface on the stack, used to run the ordinary derivations. It did not come from
    // the record pool, so it must not go through R_FreeStaticTriSurf; its arrays are either handed
    // to the result or freed below.
    hxTriangleSurface tri{};
    tri.numVerts = numVerts;
    R_AllocSurfaceVertices(&tri, numVerts);
    if (numVerts > 0) std::memcpy(tri.verts, verts, size_t(numVerts) * sizeof(hxDrawVert));
    tri.numIndexes = numIndexes;
    R_AllocSurfaceIndices(&tri, numIndexes);
    if (numIndexes > 0) std::memcpy(tri.indexes, indexes, size_t(numIndexes) * sizeof(int32_t));
    // The check comes first because the following steps use the indexes as subscripts. Duplicates
    // come after the mirror split so that the new copies are paired too, and dominant triangles
    // last because they need one entry for each final vertex.
    R_RangeCheckIndexes(&tri);
    R_BuildSilIndexes(&tri);
    R_BuildSilEdges(&tri);
    R_SplitMirroredVerts(&tri);
    R_BuildDupVerts(&tri);
    if (useUnsmoothedTangents) R_BuildDominantTris(&tri);

    auto* deform = static_cast<hxDeformInfo*>(R_StaticAllocZeroed(sizeof(hxDeformInfo)));
    deform->numSourceVerts = numVerts;
    // Source vertices plus mirrored copies: 100 vertices of which 8 are split give 108. numIndexes
    // keeps the input value, since no triangle is removed here.
    deform->numOutputVerts = tri.numVerts;
    deform->numIndexes = numIndexes;
    // Ownership of the arrays passes to the deform info from here on, without copying.
    deform->indexes = tri.indexes;
    deform->silIndexes = tri.silIndexes;
    deform->numMirroredVerts = tri.numMirroredVerts;
    deform->mirroredVerts = tri.mirroredVerts;
    deform->numDupVerts = tri.numDupVerts;
    deform->dupVerts = tri.dupVerts;
    deform->numSilEdges = tri.numSilEdges;
    deform->silEdges = tri.silEdges;
    deform->dominantTris = tri.dominantTris;
    vertexPool.Free(tri.verts);
    triPlanePool.Free(tri.triPlanes);
    return deform;
}

// Surfaces made by R_SurfaceOnDeformInfo point into these arrays, so they must be finished with
// before this call.
void R_FreeDeformInfo(hxDeformInfo* deform) {
    if (deform == nullptr) return;
    indexPool.Free(deform->indexes);
    silIndexPool.Free(deform->silIndexes);
    silEdgePool.Free(deform->silEdges);
    dominantTriPool.Free(deform->dominantTris);
    mirrorVertPool.Free(deform->mirroredVerts);
    dupVertPool.Free(deform->dupVerts);
    R_StaticRelease(deform);
}

// ---- array pools the derivations reach --------------------------------------------------------

int32_t* R_AllocSilIndexArray(int n) { return silIndexPool.Alloc(n); }
hxSilEdge* R_AllocSilEdgeArray(int n) { return silEdgePool.Alloc(n); }
int32_t* R_AllocMirrorVertArray(int n) { return mirrorVertPool.Alloc(n); }
// n counts integers, not pairs: 10 duplicates need n = 20.
int32_t* R_AllocDupVertArray(int n) { return dupVertPool.Alloc(n); }
hxDominantTri* R_AllocDominantTriArray(int n) { return dominantTriPool.Alloc(n); }

hxTriangleSurface* R_SurfaceOnDeformInfo(const hxDeformInfo* deform) {
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    // Marks the topology arrays as borrowed, which keeps R_FreeStaticTriSurfNow from releasing
    // them along with this surface.
    tri->sharedTopology = 1;
    tri->tangentsValid = 0;
    tri->planesValid = 0;
    tri->numIndexes = deform->numIndexes;
    tri->indexes = deform->indexes;
    tri->silIndexes = deform->silIndexes;
    tri->numMirroredVerts = deform->numMirroredVerts;
    tri->mirroredVerts = deform->mirroredVerts;
    tri->numDupVerts = deform->numDupVerts;
    tri->dupVerts = deform->dupVerts;
    tri->numSilEdges = deform->numSilEdges;
    tri->silEdges = deform->silEdges;
    tri->dominantTris = deform->dominantTris;
    tri->numVerts = deform->numOutputVerts;
    // Each surface gets its own vertices, so many can share one topology. Their contents are not
    // set here; the caller fills them, mirrored copies included, since the indexes refer to those
    // as well.
    R_AllocSurfaceVertices(tri, tri->numVerts);
    return tri;
}
