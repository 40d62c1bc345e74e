// hxTriangleSurface, the triangle surface of every model, area, interaction and shadow volume:
// the record, the pools its arrays come from, and the operations that build, derive and free it.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"
#include "baselib/simd/MeshRecords.h"
#include "renderer/world/VertexCache.h"

#include <cstdint>

class wzMD5WMesh;
struct hxFrameData;
struct hxSurfaceTraceTree;

// An edge of the silhouette: the triangle that defined it, the one across it (the triangle
// count when it has none) and its two vertices as silhouette indexes in tri1's winding.
struct hxSilEdge {
    int32_t tri1;
    int32_t tri2;
    int32_t vert1;
    int32_t vert2;
};
static_assert(sizeof(hxSilEdge) == 16);

constexpr int MAX_SIL_EDGES = 0x10000;

struct hxTriangleSurface {
    hxBounds bounds;
    uint8_t deriveNormals;
    uint8_t tangentsValid;
    uint8_t planesValid;
    uint8_t closedHull;
    uint8_t sharedTopology;
    uint8_t highlighted;   // set by the editor tools: the wireframe draws the surface green
    int32_t numVerts;
    hxDrawVert* verts;
    hxVec4* skinnedPositions;
    hxVec4* skinnedPositionsBlock;
    int32_t numIndexes;
    int32_t* indexes;
    int32_t* silIndexes;
    int32_t numMirroredVerts;
    int32_t* mirroredVerts;
    int32_t numDupVerts;
    int32_t* dupVerts;
    int32_t numSilEdges;
    hxSilEdge* silEdges;
    hxPlane* triPlanes;
    hxDominantTri* dominantTris;
    int32_t numIndexesNoFrontCaps;
    int32_t numIndexesNoCaps;
    int32_t capPlaneBits;
    hxVec4* shadowVerts;
    hxTriangleSurface* sourceSurface;
    hxTriangleSurface* nextToFree;
    vertCache_t* indexCache;
    vertCache_t* ambientCache;
    vertCache_t* lightCache;
    vertCache_t* shadowCache;
    wzMD5WMesh* meshSource;
    float* skinMatrices;
    float* skinMatricesBlock;
    int32_t skinMatrixCapacity;
    int32_t vertCapacity;
    int32_t indexCapacity;
    // The trace tree of a large surface traced often, and the traces made before it was built;
    // dropped whenever the planes are derived again.
    hxSurfaceTraceTree* traceTree;
    int32_t tracesWithoutTree;
};

// The topology of a skeletal mesh, shared by every snapshot of it.
struct hxDeformInfo {
    int32_t numSourceVerts;
    int32_t numOutputVerts;
    int32_t numMirroredVerts;
    int32_t* mirroredVerts;
    int32_t numIndexes;
    int32_t* indexes;
    int32_t* silIndexes;
    int32_t numDupVerts;
    int32_t* dupVerts;
    int32_t numSilEdges;
    hxSilEdge* silEdges;
    hxDominantTri* dominantTris;
};

// Allocation and freeing.
void R_InitSurfacePools();
void R_ShutdownSurfacePools();
hxTriangleSurface* R_CreateSurfaceTriangles();
void R_AllocSurfaceVertices(hxTriangleSurface* tri, int n);
void R_AllocSurfaceIndices(hxTriangleSurface* tri, int n);
void R_AllocSurfaceShadowVerts(hxTriangleSurface* tri, int n);
void R_AllocSurfaceSkinnedPositions(hxTriangleSurface* tri, int n);
void R_ReserveSurfaceSkinMatrices(hxTriangleSurface* tri, int n);
void R_AllocSurfacePlanes(hxTriangleSurface* tri, int numIndexes);
void R_ResizeSurfaceIndices(hxTriangleSurface* tri, int n);
void R_ResizeSurfaceShadowVerts(hxTriangleSurface* tri, int n);
void R_ResizeSurfaceVertices(hxTriangleSurface* tri, int n);
void R_FreeStaticTriSurf(hxTriangleSurface* tri);
void R_FreeStaticTriSurfNow(hxTriangleSurface* tri);
void R_FlushDeferredTriSurfs(hxFrameData* frame);
void R_CompactSurfacePools(hxFrameData* frame);
void R_ReleaseSurfaceCaches(hxTriangleSurface* tri);
void R_FreeSurfaceSilIndexes(hxTriangleSurface* tri);
// Records handed out, for the statistics.
int R_TriSurfaceRecordsInUse();
int R_SurfaceMemoryBytes(const hxTriangleSurface* tri);
int R_DeformInfoMemoryBytes(const hxDeformInfo* deform);
void R_ShowTriSurfMemory();

// The array pools, for the derivations.
int32_t* R_AllocSilIndexArray(int n);
hxSilEdge* R_AllocSilEdgeArray(int n);
int32_t* R_AllocMirrorVertArray(int n);
int32_t* R_AllocDupVertArray(int n);
hxDominantTri* R_AllocDominantTriArray(int n);

// Geometry.
void R_RangeCheckIndexes(const hxTriangleSurface* tri);
void R_ComputeSurfaceBounds(hxTriangleSurface* tri);
// The summed area of the surface's triangles; triangles naming a vertex it lacks add nothing.
float R_TriangleSurfaceArea(const hxTriangleSurface* tri);
int* R_BuildVertexRemapTable(const hxTriangleSurface* tri);
void R_BuildSilIndexes(hxTriangleSurface* tri);
void R_RemoveDegenerateTriangles(hxTriangleSurface* tri);
void R_BuildSilEdges(hxTriangleSurface* tri, bool omitCoplanarEdges = false, bool unused = false);
// The edge table every R_BuildSilEdges shares (MAX_SIL_EDGES entries of static memory), made at
// start-up and by the first build after a shutdown; the shutdown also frees the edge hash's tables.
void R_InitSilEdgeScratch();
void R_ShutdownSilEdgeScratch();
void R_SplitMirroredVerts(hxTriangleSurface* tri);
void R_BuildDupVerts(hxTriangleSurface* tri);
void R_DeriveSurfacePlanes(hxTriangleSurface* tri);
void R_BuildDominantTris(hxTriangleSurface* tri);
void R_ComputeSurfaceTangents(hxTriangleSurface* tri, bool allocFacePlanes);
void R_DeriveTangentsKeepNormals(hxTriangleSurface* tri);
void R_CleanupTriangles(hxTriangleSurface* tri, bool createNormals, bool identifySilEdges, bool useUnsmoothedTangents,
                        bool unused = true);
void R_CleanupTrianglesSimple(hxTriangleSurface* tri);
void R_ReverseTriangles(hxTriangleSurface* tri);
bool R_IsMirroredTriangle(const hxTriangleSurface* tri, int firstIndex);
hxTriangleSurface* R_CopySurfaceTriangles(const hxTriangleSurface* tri);
void R_CreateBackSideCopy(const hxTriangleSurface* tri, hxTriangleSurface*& target);
hxTriangleSurface* R_MergeSurfaces(const hxTriangleSurface* const* surfaces, int count);
hxTriangleSurface* R_MergeTwoSurfaces(const hxTriangleSurface* a, const hxTriangleSurface* b);
hxDeformInfo* R_CreateDeformInfo(int numVerts, const hxDrawVert* verts, int numIndexes, const int* indexes,
                                 bool useUnsmoothedTangents);
void R_FreeDeformInfo(hxDeformInfo* deform);
// A new surface on a deform information's topology (shared, not copied) with room for its output
// vertices; the vertices themselves are the caller's to fill.
hxTriangleSurface* R_SurfaceOnDeformInfo(const hxDeformInfo* deform);

// The convex polytope of at most six planes; windings, when asked for, are new hxWinding copies.
class hxWinding;
hxTriangleSurface* R_PolytopeSurface(int numPlanes, const hxPlane* planes, hxWinding** windings);
