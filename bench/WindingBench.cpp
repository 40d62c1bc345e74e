// Portal-style clipping of windings by planes next to a plain std::vector Sutherland-Hodgman
// clip, and the fixed winding's in-place split next to the heap split.
#include "baselib/geometry/Winding.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times four ways of cutting one 16-sided polygon by the same 64 planes. Polygon and planes are
// built before the timed loop, and every cut starts from the uncut polygon. The resulting point
// counts are summed into DoNotOptimize so the compiler can't drop the work, and one plane counts
// as one item.
constexpr int kSides = 16;
constexpr int kPlanes = 64;

std::vector<hxVec3> Polygon() {
    std::vector<hxVec3> pts;
    for (int i = 0; i < kSides; i++) {
        // The negative angle lists the points clockwise seen from +z: i = 4 gives -90 degrees, the
        // point (0, -100, 0).
        float a = -static_cast<float>(i) * hxMath::TWO_PI / kSides;
        pts.push_back(hxVec3(100 * std::cos(a), 100 * std::sin(a), 0));
    }
    return pts;
}

// Planes through points near the centre at varied angles, so most cut the polygon.
std::vector<hxPlane> Planes() {
    std::vector<hxPlane> planes;
    for (int i = 0; i < kPlanes; i++) {
        float a = static_cast<float>(i) * 2.3999632f;  // golden angle
        hxVec3 n(std::cos(a), std::sin(a), 0);
        // The second argument cycles through 60, 45, 30, 15, 0, -15 and -30, well inside the
        // polygon's radius of 100.
        planes.push_back(hxPlane(n, 60.0f - static_cast<float>(i % 7) * 15.0f));
    }
    return planes;
}

hxFixedWinding MakeWinding(const std::vector<hxVec3>& pts) {
    hxFixedWinding w;
    w.SetNumPoints(static_cast<int>(pts.size()));
    for (size_t i = 0; i < pts.size(); i++) {
        w[static_cast<int>(i)] = pts[i];
    }
    return w;
}

void BM_WindingClipSelf(benchmark::State& state) {
    const hxFixedWinding source = MakeWinding(Polygon());
    const std::vector<hxPlane> planes = Planes();
    for (auto _ : state) {
        int total = 0;
        for (const hxPlane& plane : planes) {
            // ClipSelf changes its own winding, so each plane needs a new copy, whose cost is
            // timed too.
            hxFixedWinding w = source;
            w.ClipSelf(plane, 0.1f, false);
            total += w.GetNumPoints();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kPlanes);
}
BENCHMARK(BM_WindingClipSelf);

// The textbook clip on a std::vector of points, the peer of ClipSelf.
void ClipVector(const std::vector<hxVec3>& in, const hxPlane& plane, float epsilon, std::vector<hxVec3>& out) {
    // in and out must be different vectors, or this empties the input. The capacity stays, so a
    // reused out soon stops allocating.
    out.clear();
    size_t n = in.size();
    for (size_t i = 0; i < n; i++) {
        const hxVec3& a = in[i];
        const hxVec3& b = in[(i + 1) % n];
        float da = plane.Distance(a), db = plane.Distance(b);
        if (da >= -epsilon) {
            out.push_back(a);
        }
        // An end within epsilon of the plane is kept as a point itself, so its edges add no
        // near-duplicate. The strict test also keeps da - db away from zero.
        if ((da > epsilon && db < -epsilon) || (da < -epsilon && db > epsilon)) {
            // With da = 30 and db = -10 the fraction is 0.75, three quarters of the way from a to
            // b.
            out.push_back(a + (b - a) * (da / (da - db)));
        }
    }
}

void BM_VectorSutherlandHodgman(benchmark::State& state) {
    const std::vector<hxVec3> source = Polygon();
    const std::vector<hxPlane> planes = Planes();
    std::vector<hxVec3> out;
    for (auto _ : state) {
        int total = 0;
        for (const hxPlane& plane : planes) {
            ClipVector(source, plane, 0.1f, out);
            total += static_cast<int>(out.size());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kPlanes);
}
BENCHMARK(BM_VectorSutherlandHodgman);

void BM_WindingSplitHeap(benchmark::State& state) {
    const hxFixedWinding source = MakeWinding(Polygon());
    const std::vector<hxPlane> planes = Planes();
    for (auto _ : state) {
        int total = 0;
        for (const hxPlane& plane : planes) {
            hxWinding *front, *back;
            // The caller owns both pieces; a null one counts as zero points. Deleting them here
            // puts the release inside the timed loop.
            source.Split(plane, 0.1f, &front, &back);
            total += (front ? front->GetNumPoints() : 0) + (back ? back->GetNumPoints() : 0);
            delete front;
            delete back;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kPlanes);
}
BENCHMARK(BM_WindingSplitHeap);

void BM_FixedWindingSplit(benchmark::State& state) {
    const hxFixedWinding source = MakeWinding(Polygon());
    const std::vector<hxPlane> planes = Planes();
    for (auto _ : state) {
        int total = 0;
        for (const hxPlane& plane : planes) {
            hxFixedWinding front = source;
            hxFixedWinding back;
            // front is both the input and one of the results, hence the copy for each plane.
            front.Split(&back, plane, 0.1f);
            total += front.GetNumPoints() + back.GetNumPoints();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kPlanes);
}
BENCHMARK(BM_FixedWindingSplit);

}  // namespace
