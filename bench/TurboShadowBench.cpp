// Turbo shadow volumes of a closed, bumpy 96 x 96 quad sheet lit from beside it, in the CPU form
// (shadow vertices written) and the vertex-program form (indexes only), with and without cull
// bits; and the plain surface trace of a surface too small for a trace tree.
#include "renderer/world/StaticMemory.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/TurboShadow.h"
#include "renderer/image/Material.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Builds shadow volumes over a large two-sided sheet and traces short lines against a small
// one-sided patch. The two shadow benchmarks share one ShadowScene, built on first use, which
// holds the sheet, the light, a facing flag per triangle and a cull byte per vertex. Each pass
// builds a volume from these and frees it again, so the measured time covers both. The trace
// benchmark makes its own surface and puts its own declaration manager in place while it runs.
constexpr int SHEET_QUADS = 96;

// Both sides of the sheet, so that every edge has two triangles.
hxTriangleSurface* MakeSheet() {
    const int side = SHEET_QUADS + 1;
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    // Two layers of 97 x 97 vertices make 18,818, and two of 96 x 96 quads with six indexes each
    // make 110,592. The loops below fill exactly these amounts.
    R_AllocSurfaceVertices(tri, 2 * side * side);
    R_AllocSurfaceIndices(tri, 2 * SHEET_QUADS * SHEET_QUADS * 6);
    for (int layer = 0; layer < 2; layer++) {
        for (int j = 0; j < side; j++) {
            for (int i = 0; i < side; i++) {
                hxDrawVert& d = tri->verts[tri->numVerts++];
                std::memset(static_cast<void*>(&d), 0, sizeof(d));
                // The height depends on the column and row alone, so both layers lie in the same
                // place and differ only in winding.
                const float h = 6.0f * std::sin(float(i) * 0.3f) * std::cos(float(j) * 0.2f);
                d.position.Set(float(i) * 4.0f, float(j) * 4.0f, h);
                d.texCoords.Set(float(i), float(j));
            }
        }
    }
    for (int layer = 0; layer < 2; layer++) {
        const int base = layer * side * side;
        for (int j = 0; j < SHEET_QUADS; j++) {
            for (int i = 0; i < SHEET_QUADS; i++) {
                // A step of one row is 97 vertices. The first quad of layer 0 has a 0, b 1, c 97
                // and d 98, which gives 0 97 1 and 1 97 98; layer 1 starts at vertex 9409 and
                // winds the same triangles the other way.
                const int a = base + j * side + i, b = a + 1, c = a + side, d = c + 1;
                const int up[6] = {a, c, b, b, c, d};
                const int down[6] = {a, b, c, b, d, c};
                for (int k : layer == 0 ? up : down) tri->indexes[tri->numIndexes++] = k;
            }
        }
    }
    // Must come before the scene's use of the sheet: ShadowScene reads the triangle planes, which
    // nothing else here fills.
    R_CleanupTriangles(tri, true, true, false);
    return tri;
}

struct ShadowScene {
    ShadowScene() {
        // The pools come first, since MakeSheet takes its surface from them.
        R_InitSurfacePools();
        tri = MakeSheet();
        const hxVec3 light(-50.0f, 190.0f, 40.0f);
        lightOrigin = light;
        for (int t = 0; t < tri->numIndexes / 3; t++) {
            // A light exactly in the triangle's plane counts as facing.
            facing.push_back(tri->triPlanes[t].Distance(light) >= 0.0f ? 1 : 0);
        }
        // One entry more than there are triangles: the index numIndexes / 3 is a valid read and
        // counts as facing.
        facing.push_back(1);
        // The far half of the sheet lies outside the light's first plane.
        for (int v = 0; v < tri->numVerts; v++) cull.push_back(tri->verts[v].position.x > 200.0f ? 1 : 0);
    }
    ~ShadowScene() { R_FreeStaticTriSurfNow(tri); }
    hxTriangleSurface* tri = nullptr;
    hxVec3 lightOrigin;
    std::vector<uint8_t> facing, cull;
};

ShadowScene& Scene() {
    // Built by the first call, which each benchmark makes before its loop, so making the sheet is
    // not timed.
    static ShadowScene scene;
    return scene;
}

void BM_TurboShadowCpu(benchmark::State& state) {
    ShadowScene& s = Scene();
    const bool culled = state.range(0) != 0;
    std::vector<uint8_t> facing;
    for (auto _ : state) {
        // Each pass hands over a fresh copy, so the scene's flags stay as computed whatever the
        // builder does with the array. The copy is part of the measured time.
        facing = s.facing;
        hxTriangleSurface* volume =
                R_BuildTurboShadowVolume(s.tri, s.lightOrigin, facing.data(), culled ? s.cull.data() : nullptr);
        benchmark::DoNotOptimize(volume->numIndexes);
        R_FreeStaticTriSurfNow(volume);
    }
}
// Argument 0 passes no cull bits, argument 1 passes the scene's.
BENCHMARK(BM_TurboShadowCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TurboShadowVertexProgram(benchmark::State& state) {
    ShadowScene& s = Scene();
    const bool culled = state.range(0) != 0;
    std::vector<uint8_t> facing;
    for (auto _ : state) {
        facing = s.facing;
        // Takes no light position: here the light counts only through the facing flags.
        hxTriangleSurface* volume =
                R_BuildVertexProgramTurboShadowVolume(s.tri, facing.data(), culled ? s.cull.data() : nullptr);
        benchmark::DoNotOptimize(volume->numIndexes);
        R_FreeStaticTriSurfNow(volume);
    }
}
BENCHMARK(BM_TurboShadowVertexProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PlainSurfaceTrace(benchmark::State& state) {
    // The global manager is replaced by a local one, so the old pointer must be back before this
    // function returns.
    hxDeclManager* saved = declManager;
    hxTestDeclManager decls;
    declManager = &decls;
    hxLib::fileService = &TestFileSystem();
    R_InitSurfacePools();
    const hxMaterial* material = declManager->FindMaterial("bench/plain", true);
    // 15 x 8 quads: 240 triangles, below the size that gets a trace tree.
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, 16 * 9);
    R_AllocSurfaceIndices(tri, 15 * 8 * 6);
    for (int j = 0; j < 9; j++) {
        for (int i = 0; i < 16; i++) {
            hxDrawVert& d = tri->verts[tri->numVerts++];
            d = hxDrawVert{};
            d.position.Set(float(i) * 8.0f, float(j) * 8.0f, 2.0f * std::sin(float(i + j)));
        }
    }
    for (int j = 0; j < 8; j++) {
        for (int i = 0; i < 15; i++) {
            const int a = j * 16 + i, b = a + 1, c = a + 16, d = c + 1;
            for (int v : {a, c, b, b, c, d}) tri->indexes[tri->numIndexes++] = v;
        }
    }
    // This patch does not go through R_CleanupTriangles, so its bounds and planes are made here,
    // before the first trace.
    R_ComputeSurfaceBounds(tri);
    R_DeriveSurfacePlanes(tri);
    int k = 0;
    for (auto _ : state) {
        // The start point wanders over the patch, which spans 120 by 64 units: step 10 starts at x
        // 10 and y 70 % 64 = 6. The pattern repeats after 960 traces. Each line falls from z 20 to
        // -20 and passes z 0 halfway, at x + 1.5 and y - 1.
        const float x = float(k % 120), y = float((k * 7) % 64);
        k++;
        const hxLocalTrace hit = R_LocalSurfaceTrace(hxVec3(x, y, 20.0f), hxVec3(x + 3.0f, y - 2.0f, -20.0f), 0.0f,
                                                     tri, material);
        benchmark::DoNotOptimize(hit.fraction);
    }
    R_FreeStaticTriSurfNow(tri);
    declManager = saved;
}
BENCHMARK(BM_PlainSurfaceTrace);

}  // namespace
