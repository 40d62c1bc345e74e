// Arbitrary triangles, rays and decal windings: the surface trace answers a fraction on the
// segment and corners of the surface, a surface large and traced often enough to keep its trace
// tree answers exactly as the triangle loop does, and a decal projected onto a model of the
// triangles keeps its fixed-size records, whatever the geometry (degenerate, coplanar, shared or
// out-of-order corners, rays of zero length, windings of no area).
#include "baselib/Lib.h"
#include "baselib/geometry/Winding.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/Material.h"
#include "renderer/model/ModelDecal.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/SurfaceTraceTree.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Bytes as small values; an exhausted input reads zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // A coordinate within 4,096 units, in steps of 1/8.
    float Coord() {
        const int16_t v = int16_t(uint16_t(Byte()) | uint16_t(Byte() << 8));
        return float(v) / 8.0f;
    }
    hxVec3 Point() {
        const float x = Coord();
        const float y = Coord();
        return hxVec3(x, y, Coord());
    }
    bool Empty() const { return at >= size; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

hxTestDeclManager& Decls() {
    static hxTestDeclManager decls;
    return decls;
}

void Start() {
    static const bool started = [] {
        FuzzStartLibrary();
        hxRealCVars::Start();
        hxLib::fileService = &TestFileSystem();
        declManager = &Decls();
        Decls().Define("fuzz/surface", "{ { blend diffusemap map _white } }");
        R_InitFrameData();
        R_InitSurfacePools();
        return true;
    }();
    (void)started;
}

// Up to 32 triangles over up to 48 corners, the corners picked by the input.
hxTriangleSurface* Triangles(Input& in) {
    const int numVerts = 3 + in.Byte() % 46;
    const int numIndexes = 3 * (1 + in.Byte() % 32);
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, numVerts);
    R_AllocSurfaceIndices(tri, numIndexes);
    tri->numVerts = numVerts;
    tri->numIndexes = numIndexes;
    for (int i = 0; i < numVerts; i++) {
        tri->verts[i] = hxDrawVert{};
        tri->verts[i].position = in.Point();
    }
    for (int i = 0; i < numIndexes; i++) tri->indexes[i] = in.Byte() % numVerts;
    R_ComputeSurfaceBounds(tri);
    R_DeriveSurfacePlanes(tri);
    return tri;
}

void TraceRays(Input& in, hxTriangleSurface* tri, const hxMaterial* material) {
    for (int ray = 0; ray < 8 && !in.Empty(); ray++) {
        const hxVec3 start = in.Point();
        const hxVec3 end = in.Point();
        const float radius = float(in.Byte() % 64) / 4.0f;
        const hxLocalTrace hit = R_LocalSurfaceTrace(start, end, radius, tri, material);
        if (!(hit.fraction >= 0.0f && hit.fraction <= 1.0f)) __builtin_trap();
        if (hit.fraction < 1.0f) {
            for (int32_t index : hit.triIndexes) {
                if (index < 0 || index >= tri->numVerts) __builtin_trap();
            }
        }
    }
}

// The triangles repeated, each copy moved by an input offset, until the surface is large enough
// for a trace tree; then every ray traced through the tree answers as the plain loop does.
void TraceThroughTheTree(Input& in, const hxTriangleSurface* source, const hxMaterial* material) {
    const int sourceTris = source->numIndexes / 3;
    const int copies = (TRACE_TREE_MIN_TRIANGLES + sourceTris - 1) / sourceTris;
    hxTriangleSurface* treed = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(treed, source->numVerts * copies);
    R_AllocSurfaceIndices(treed, source->numIndexes * copies);
    treed->numVerts = source->numVerts * copies;
    treed->numIndexes = source->numIndexes * copies;
    for (int c = 0; c < copies; c++) {
        const hxVec3 offset = c == 0 ? hxVec3(0, 0, 0) : in.Point();
        for (int v = 0; v < source->numVerts; v++) {
            treed->verts[c * source->numVerts + v] = hxDrawVert{};
            treed->verts[c * source->numVerts + v].position = source->verts[v].position + offset;
        }
        for (int i = 0; i < source->numIndexes; i++) {
            treed->indexes[c * source->numIndexes + i] = source->indexes[i] + c * source->numVerts;
        }
    }
    R_ComputeSurfaceBounds(treed);
    R_DeriveSurfacePlanes(treed);
    hxTriangleSurface* plain = R_CopySurfaceTriangles(treed);
    R_DeriveSurfacePlanes(plain);
    for (int ray = 0; ray < 8 + TRACE_TREE_AFTER_TRACES && !in.Empty(); ray++) {
        const hxVec3 start = in.Point();
        const hxVec3 end = in.Point();
        const float radius = float(in.Byte() % 64) / 4.0f;
        R_FreeSurfaceTraceTree(plain);
        const hxLocalTrace a = R_LocalSurfaceTrace(start, end, radius, plain, material);
        const hxLocalTrace b = R_LocalSurfaceTrace(start, end, radius, treed, material);
        if (plain->traceTree != nullptr) __builtin_trap();
        if (!(a.fraction == b.fraction)) __builtin_trap();
        if (a.fraction < 1.0f) {
            for (int k = 0; k < 3; k++) {
                if (a.triIndexes[k] != b.triIndexes[k]) __builtin_trap();
            }
        }
    }
    R_FreeStaticTriSurfNow(plain);
    R_FreeStaticTriSurfNow(treed);
}

// A winding of four corners with texture coordinates, projected from a point onto the model.
void ProjectDecal(Input& in, hxRenderModelStatic& model, const hxMaterial* material) {
    hxFixedWinding winding;
    winding.SetNumPoints(4);
    for (int i = 0; i < 4; i++) {
        const hxVec3 p = in.Point();
        winding[i] = hxVec5(p.x, p.y, p.z, float(in.Byte()) / 64.0f, float(in.Byte()) / 64.0f);
    }
    const hxVec3 origin = in.Point();
    const bool parallel = (in.Byte() & 1) != 0;
    const float fadeDepth = float(in.Byte()) / 8.0f;
    hxDecalProjection info;
    if (!hxRenderModelDecal::CreateProjectionInfo(info, winding, origin, parallel, fadeDepth, material, 100)) return;
    hxRenderModelDecal* decal = hxRenderModelDecal::NewDecal();
    decal->AddDecal(&model, info);
    // A full link hands on to a new one: every link of the chain holds its own records.
    while (decal != nullptr) {
        const hxTriangleSurface& marks = decal->geometry;
        if (marks.numVerts < 0 || marks.numVerts > hxRenderModelDecal::MAX_DECAL_VERTS) __builtin_trap();
        if (marks.numIndexes < 0 || marks.numIndexes > hxRenderModelDecal::MAX_DECAL_INDEXES) __builtin_trap();
        for (int i = 0; i < marks.numIndexes; i++) {
            if (decal->indexes[i] < 0 || decal->indexes[i] >= marks.numVerts) __builtin_trap();
        }
        hxRenderModelDecal* next = decal->nextDecal;
        hxRenderModelDecal::FreeDecal(decal);
        decal = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Start();
    Input in(data, size);
    const hxMaterial* material = declManager->FindMaterial("fuzz/surface", true);
    hxTriangleSurface* tri = Triangles(in);
    TraceRays(in, tri, material);
    if ((in.Byte() & 1) != 0) TraceThroughTheTree(in, tri, material);
    // The model owns the surface from here.
    hxRenderModelStatic model;
    model.StartEmpty("fuzz_decal_target");
    hxModelSurface surf;
    surf.material = material;
    surf.geometry = tri;
    model.AppendSurface(surf);
    while (!in.Empty()) ProjectDecal(in, model, material);
    TestCommon().Clear();
    return 0;
}
