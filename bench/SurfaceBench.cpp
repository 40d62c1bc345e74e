// The surface ray test, which classifies each shared edge once, next to a plain per-triangle
// Moller-Trumbore loop over the same subdivided patch; and the two patch subdivisions.
#include "baselib/geometry/Surface_Patch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Builds a small arched patch and uses it to time ray tests and subdivision. MakeArch lays out a 3
// by 3 grid of control points and, for a positive step count, subdivides it; with 0 it returns the
// bare grid for the benchmarks that subdivide it themselves. Both ray benchmarks use the same
// patch, the 64 starts from RayStarts and one direction, so their items per second can be compared
// directly.
hxSurface_Patch MakeArch(int steps) {
    hxSurface_Patch patch(3, 3);
    patch.SetSize(3, 3);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            hxDrawVert& v = patch[r * 3 + c];
            v = hxDrawVert{};
            // The grid spans 0 to 128 in x and y. Corners lie at height 0, and the middle point is
            // highest at 40 + 20 = 60.
            v.position.Set(64.0f * c, 64.0f * r, (c == 1 ? 40.0f : 0.0f) + (r == 1 ? 20.0f : 0.0f));
            v.texCoords.Set(static_cast<float>(c), static_cast<float>(r));
        }
    }
    if (steps > 0) {
        patch.SubdivideFixed(steps, steps, false, false);
    }
    return patch;
}

// Starts run diagonally from (3, 120) to (129, 25.5) at height 100, above the highest control
// point. The last begins past the edge at x = 128 and drifts further out, so a miss is measured
// too.
std::vector<hxVec3> RayStarts() {
    std::vector<hxVec3> starts;
    for (int i = 0; i < 64; i++) {
        starts.push_back(hxVec3(3.0f + 2.0f * i, 120.0f - 1.5f * i, 100.0f));
    }
    return starts;
}

// Returns the distance to the nearest hit in multiples of dir, which need not be unit length, or
// 1e30 for a miss. Nearest is by absolute value, so hits behind the start count as well. Between
// two vectors, * is the dot product.
float MollerTrumbore(const hxSurface& s, const hxVec3& start, const hxVec3& dir) {
    float best = 1e30f;
    const hxList<int>& idx = s.GetIndexes();
    for (int i = 0; i + 3 <= idx.Num(); i += 3) {
        const hxVec3& a = s[idx[i]].position;
        hxVec3 e1 = s[idx[i + 1]].position - a;
        hxVec3 e2 = s[idx[i + 2]].position - a;
        hxVec3 p = dir.Cross(e2);
        float det = e1 * p;
        // A determinant near zero means the ray runs parallel to the triangle, and dividing by it
        // would blow up. Using its absolute value accepts both faces.
        if (std::fabs(det) < 1e-12f) continue;
        float inv = 1.0f / det;
        hxVec3 t = start - a;
        float u = (t * p) * inv;
        // u and v are barycentric weights; a point is inside when neither is negative and their
        // sum is at most 1.
        if (u < 0.0f || u > 1.0f) continue;
        hxVec3 q = t.Cross(e1);
        float v = (dir * q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        float d = (e2 * q) * inv;
        if (std::fabs(d) < std::fabs(best)) best = d;
    }
    return best;
}

void BM_SurfaceRayIntersection(benchmark::State& state) {
    hxSurface_Patch patch = MakeArch(static_cast<int>(state.range(0)));
    std::vector<hxVec3> starts = RayStarts();
    const hxVec3 dir(0.1f, 0.05f, -1.0f);
    for (auto _ : state) {
        for (const hxVec3& s : starts) {
            float scale;
            benchmark::DoNotOptimize(patch.RayIntersection(s, dir, scale, false));
            benchmark::DoNotOptimize(scale);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(starts.size()));
}

void BM_PerTriangleMollerTrumbore(benchmark::State& state) {
    hxSurface_Patch patch = MakeArch(static_cast<int>(state.range(0)));
    std::vector<hxVec3> starts = RayStarts();
    const hxVec3 dir(0.1f, 0.05f, -1.0f);
    for (auto _ : state) {
        for (const hxVec3& s : starts) {
            benchmark::DoNotOptimize(MollerTrumbore(patch, s, dir));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(starts.size()));
}

void BM_PatchSubdivideFixed(benchmark::State& state) {
    for (auto _ : state) {
        // Subdividing changes the patch in place, so each pass needs a fresh one, and building it
        // is part of the measured time.
        hxSurface_Patch patch = MakeArch(0);
        patch.SubdivideFixed(16, 16, true, true);
        benchmark::DoNotOptimize(patch.GetIndexes().Num());
    }
}

void BM_PatchSubdivideAdaptive(benchmark::State& state) {
    for (auto _ : state) {
        hxSurface_Patch patch = MakeArch(0);
        patch.SubdivideAdaptive(0.25f, 0.25f, 8.0f, true);
        benchmark::DoNotOptimize(patch.GetIndexes().Num());
    }
}

}  // namespace

// Two subdivision levels show how each method's cost grows with the triangle count.
BENCHMARK(BM_SurfaceRayIntersection)->Arg(8)->Arg(32);
BENCHMARK(BM_PerTriangleMollerTrumbore)->Arg(8)->Arg(32);
BENCHMARK(BM_PatchSubdivideFixed);
BENCHMARK(BM_PatchSubdivideAdaptive);
