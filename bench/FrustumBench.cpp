// Frustum culls of bounds and oriented boxes per second, beside the textbook six-plane test
// written with Eigen (the positive-vertex test for aligned boxes, projected radius for boxes).
#include "baselib/geometry/Frustum.h"
#include "baselib/math/Angles.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int COUNT = 4096;

// Moved off the origin and turned by all three angles, so its planes do not line up with the world
// axes and no test gets an easy case. Both sides take their frustum from here.
hxFrustum MakeFrustum() {
    hxFrustum fr;
    fr.origin.Set(1, 2, 3);
    fr.axis = hxAngles(10, 30, 5).ToMat3();
    fr.SetSize(1, 60, 40, 25);
    return fr;
}

// One set of random shapes for all the benchmarks, repeatable through the fixed seed. Each bounds
// and the box of the same index share a centre and half-sizes; the box is also rotated. With x
// centre 10 and half-size 2, the bounds run from 8 to 12.
struct Shapes {
    std::vector<hxBounds> bounds;
    std::vector<hxBox> boxes;
    Shapes() {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-80, 80), size(0.5f, 6), ang(-180, 180);
        for (int i = 0; i < COUNT; i++) {
            hxVec3 c(pos(rng), pos(rng), pos(rng));
            hxVec3 e(size(rng), size(rng), size(rng));
            bounds.emplace_back(c - e, c + e);
            boxes.emplace_back(c, e, hxAngles(ang(rng), ang(rng), ang(rng)).ToMat3());
        }
    }
};

// Built on the first call and then shared. The benchmarks call it before their timed loops, so the
// building stays out of the figures.
const Shapes& TheShapes() {
    static Shapes shapes;
    return shapes;
}

// World planes with normals pointing out of the frustum.
std::vector<Eigen::Vector4f> EigenPlanes(const hxFrustum& fr) {
    hxPlane planes[6];
    fr.ToPlanes(planes);
    std::vector<Eigen::Vector4f> out;
    for (int i = 0; i < 6; i++) {
        hxVec3 n = planes[i].Normal();
        // The planes come relative to the frustum's origin, and n * fr.origin is a dot product.
        // Since n·(x - origin) + d equals n·x + (d - n·origin), this moves the plane into world
        // space: normal (1, 0, 0) with d = -60 and an origin x of 1 gives -61, the plane x = 61.
        float d = planes[i].d - n * fr.origin;
        // The first two planes are used as they come; the other four are turned round. Normal and
        // distance must change sign together, which keeps the plane and swaps its sides.
        if (i >= 2) {
            n = -n;
            d = -d;
        }
        out.emplace_back(n.x, n.y, n.z, d);
    }
    return out;
}

}  // namespace

static void BM_FrustumCullBounds(benchmark::State& state) {
    const hxFrustum fr = MakeFrustum();
    const Shapes& s = TheShapes();
    for (auto _ : state) {
        int culled = 0;
        for (const hxBounds& b : s.bounds) culled += fr.CullBounds(b);
        benchmark::DoNotOptimize(culled);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_FrustumCullBounds);

static void BM_EigenPlanesCullBounds(benchmark::State& state) {
    const std::vector<Eigen::Vector4f> planes = EigenPlanes(MakeFrustum());
    std::vector<Eigen::AlignedBox3f> boxes;
    for (const hxBounds& b : TheShapes().bounds) {
        boxes.emplace_back(Eigen::Vector3f(b[0].x, b[0].y, b[0].z), Eigen::Vector3f(b[1].x, b[1].y, b[1].z));
    }
    for (auto _ : state) {
        int culled = 0;
        for (const Eigen::AlignedBox3f& b : boxes) {
            // Centre and half-sizes are worked out inside the timed loop, so the peer pays for
            // them on each test.
            const Eigen::Vector3f c = b.center(), e = b.max() - c;
            bool out = false;
            for (const Eigen::Vector4f& p : planes) {
                const Eigen::Vector3f n = p.head<3>();
                // This is the signed distance of the corner deepest towards the inside. Above
                // zero, the whole box is outside this plane. For normal (1, 0, 0) and w = -61, a
                // centre x of 65 with half-size 3 gives 1 and is culled; half-size 5 gives -1 and
                // is kept.
                if (n.dot(c) + p.w() - n.cwiseAbs().dot(e) > 0.0f) {
                    out = true;
                    // One plane with the box wholly outside settles it. A box that passes all six
                    // may still miss the frustum near an edge or corner, so this test can keep too
                    // much but does not cull a visible box.
                    break;
                }
            }
            culled += out;
        }
        benchmark::DoNotOptimize(culled);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_EigenPlanesCullBounds);

static void BM_FrustumCullBox(benchmark::State& state) {
    const hxFrustum fr = MakeFrustum();
    const Shapes& s = TheShapes();
    for (auto _ : state) {
        int culled = 0;
        for (const hxBox& b : s.boxes) culled += fr.CullBox(b);
        benchmark::DoNotOptimize(culled);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_FrustumCullBox);

static void BM_EigenPlanesCullBox(benchmark::State& state) {
    const std::vector<Eigen::Vector4f> planes = EigenPlanes(MakeFrustum());
    struct EigenBox {
        Eigen::Vector3f center, extents;
        Eigen::Matrix3f axis;
    };
    std::vector<EigenBox> boxes;
    for (const hxBox& b : TheShapes().boxes) {
        EigenBox e;
        e.center = Eigen::Vector3f(b.center.x, b.center.y, b.center.z);
        e.extents = Eigen::Vector3f(b.extents.x, b.extents.y, b.extents.z);
        // The rows of the matrix are the box's own axes, and the radius below depends on that
        // layout.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) e.axis(r, c) = b.axis[r][c];
        boxes.push_back(e);
    }
    for (auto _ : state) {
        int culled = 0;
        for (const EigenBox& b : boxes) {
            bool out = false;
            for (const Eigen::Vector4f& p : planes) {
                const Eigen::Vector3f n = p.head<3>();
                // The product gives the normal's component along each box axis; weighted by the
                // half-sizes, they add up to the box's reach along the normal. Components 0.6,
                // 0.8, 0 with half-sizes 1, 2, 3 give 2.2. For an unrotated box this equals the
                // bounds test above.
                const float radius = (b.axis * n).cwiseAbs().dot(b.extents);
                if (n.dot(b.center) + p.w() - radius > 0.0f) {
                    out = true;
                    break;
                }
            }
            culled += out;
        }
        benchmark::DoNotOptimize(culled);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_EigenPlanesCullBox);

static void BM_FrustumIntersectsBounds(benchmark::State& state) {
    const hxFrustum fr = MakeFrustum();
    const Shapes& s = TheShapes();
    for (auto _ : state) {
        int hits = 0;
        // The sense is the reverse of the culls: true counts a bounds that meets the frustum.
        for (const hxBounds& b : s.bounds) hits += fr.IntersectsBounds(b);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_FrustumIntersectsBounds);
