// The generic SIMD processor's array operations over 1K and 64K floats, each next to a plain
// loop and memcpy of the same bytes, and skinning of 10K vertices with four weights each.
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "baselib/simd/Simd.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Times array kernels reached through activeSIMD against plain loops and memcpy, then vertex
// skinning against a scalar loop. Each array benchmark builds its Arrays from the size argument
// before the timed loop, so allocation and random filling stay out of the figures, and ends by
// reporting bytes through Throughput. The skinning benchmarks do the same with a SkinMesh, but
// report vertices instead of bytes. Fixed seeds make repeated runs of one build work on the same
// input.
struct Arrays {
    std::vector<float> a, b, dst;
    explicit Arrays(int n) : a(n), b(n), dst(n) {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-10.0f, 10.0f);
        for (int i = 0; i < n; i++) {
            a[i] = u(rng);
            // The shift puts b between 10 and 30 while a stays between -10 and 10, so b never
            // comes near zero.
            b[i] = u(rng) + 20.0f;
            dst[i] = u(rng);
        }
    }
};

// Bytes read and written per element: two sources and one destination.
void Throughput(benchmark::State& state, int64_t bytesPerElement) {
    // range(0) is the element count. Add over 1024 floats passes 12, so one iteration counts as
    // 12288 bytes; the callers pass 4 for each float array read or written.
    state.SetBytesProcessed(state.iterations() * state.range(0) * bytesPerElement);
}

}  // namespace

static void BM_SimdAdd(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        activeSIMD->Add(x.dst.data(), x.a.data(), x.b.data(), static_cast<int>(state.range(0)));
        // Nothing reads dst afterwards. The clobber makes the compiler treat memory as observed
        // here, so stores cannot be put off or merged across iterations.
        benchmark::ClobberMemory();
    }
    Throughput(state, 12);
}
BENCHMARK(BM_SimdAdd)->Arg(1024)->Arg(65536);

static void BM_PlainLoopAdd(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Raw pointers spare the loop from going through the vectors for each element. They carry
        // no promise that d is separate from a and b, so the compiler has to allow for overlap.
        float* d = x.dst.data();
        const float* a = x.a.data();
        const float* b = x.b.data();
        for (int64_t i = 0; i < state.range(0); i++) d[i] = a[i] + b[i];
        benchmark::ClobberMemory();
    }
    Throughput(state, 12);
}
BENCHMARK(BM_PlainLoopAdd)->Arg(1024)->Arg(65536);

static void BM_SimdMulAddConstant(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // dst is not refilled between iterations, so whatever is added to it builds up. With a no
        // larger than 10, the factor 1e-6 shifts an element by at most 1e-5 a pass, or about 10
        // after a million passes.
        activeSIMD->MulAdd(x.dst.data(), 1e-6f, x.a.data(), static_cast<int>(state.range(0)));
        benchmark::ClobberMemory();
    }
    // There is one source array here; the 12 bytes count dst twice, as read and as written.
    Throughput(state, 12);
}
BENCHMARK(BM_SimdMulAddConstant)->Arg(1024)->Arg(65536);

static void BM_SimdDot(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        float dot;
        activeSIMD->Dot(dot, x.a.data(), x.b.data(), static_cast<int>(state.range(0)));
        // The result is otherwise unused, and without this the work behind it could be removed.
        benchmark::DoNotOptimize(dot);
    }
    Throughput(state, 8);
}
BENCHMARK(BM_SimdDot)->Arg(1024)->Arg(65536);

static void BM_PlainLoopDot(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        float dot = 0.0f;
        // Each addition depends on the one before. Under strict floating-point rules the compiler
        // may not reorder the sum, which keeps this loop from being split into parallel lanes.
        for (int64_t i = 0; i < state.range(0); i++) dot += x.a[i] * x.b[i];
        benchmark::DoNotOptimize(dot);
    }
    Throughput(state, 8);
}
BENCHMARK(BM_PlainLoopDot)->Arg(1024)->Arg(65536);

static void BM_SimdClamp(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // With a spread evenly over -10 to 10, about a quarter of the elements fall below -5 and a
        // quarter above 5, so both limits and the pass-through case occur.
        activeSIMD->Clamp(x.dst.data(), x.a.data(), -5.0f, 5.0f, static_cast<int>(state.range(0)));
        benchmark::ClobberMemory();
    }
    Throughput(state, 8);
}
BENCHMARK(BM_SimdClamp)->Arg(1024)->Arg(65536);

static void BM_SimdMinMax(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        float mn, mx;
        activeSIMD->MinMax(mn, mx, x.a.data(), static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(mn);
        benchmark::DoNotOptimize(mx);
    }
    // Only one array is read and the results are two scalars, hence 4 bytes an element.
    Throughput(state, 4);
}
BENCHMARK(BM_SimdMinMax)->Arg(1024)->Arg(65536);

static void BM_SimdCopyFloats(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        activeSIMD->CopyFloats(x.dst.data(), x.a.data(), static_cast<int>(state.range(0)));
        benchmark::ClobberMemory();
    }
    Throughput(state, 8);
}
BENCHMARK(BM_SimdCopyFloats)->Arg(1024)->Arg(65536);

static void BM_Memcpy(benchmark::State& state) {
    Arrays x(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::memcpy(x.dst.data(), x.a.data(), static_cast<size_t>(state.range(0)) * sizeof(float));
        benchmark::ClobberMemory();
    }
    Throughput(state, 8);
}
BENCHMARK(BM_Memcpy)->Arg(1024)->Arg(65536);

namespace {

// Input for both skinning kernels. weights holds four consecutive entries per vertex, 40000 in
// all. perWeight runs parallel to it, one vector per weight, while perVertex holds four vectors
// per vertex: a position and three axis directions. Changing the order of one array means changing
// the others and the plain loop.
struct SkinMesh {
    static constexpr int NUM_JOINTS = 64;
    static constexpr int NUM_VERTS = 10000;
    static constexpr int WEIGHTS_PER_VERT = 4;
    std::vector<hxJointMat> joints;
    std::vector<hxJointWeight> weights;
    std::vector<hxVec4> perWeight;
    std::vector<hxVec4> perVertex;
    std::vector<hxDrawVert> verts;

    SkinMesh() : joints(NUM_JOINTS), verts(NUM_VERTS) {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (hxJointMat& m : joints) {
            hxQuat q(u(rng), u(rng), u(rng), 1.0f);
            // w is fixed at 1, so the length is at least 1 and the division is never by zero. For
            // x = y = z = 1 the length is 2 and s is 0.5.
            float s = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            m.SetRotation(q * s);
            m.SetTranslation(hxVec3(u(rng), u(rng), u(rng)));
        }
        for (int v = 0; v < NUM_VERTS; v++) {
            hxVec3 p(u(rng) * 10, u(rng) * 10, u(rng) * 10);
            for (int w = 0; w < WEIGHTS_PER_VERT; w++) {
                // Four weights of 0.25 sum to 1. The same joint may be drawn twice for a vertex,
                // which leaves the sum unchanged.
                float f = 0.25f;
                // The joint is stored as a byte offset, not a number: joint 3 becomes 3 *
                // sizeof(hxJointMat). The last field runs 48, 36, 24, 12 over a vertex's weights;
                // at 12 bytes for a float and two 32-bit integers, that is the distance to the
                // next vertex's first weight.
                weights.push_back({f, static_cast<int32_t>((rng() % NUM_JOINTS) * sizeof(hxJointMat)),
                                   static_cast<int32_t>(12 * (WEIGHTS_PER_VERT - w))});
                // The weight is multiplied in beforehand and kept in w, so it scales the joint's
                // translation too. Position (4, 8, -2) is stored as (1, 2, -0.5, 0.25).
                perWeight.push_back(hxVec4(f * p.x, f * p.y, f * p.z, f));
            }
            perVertex.push_back(hxVec4(p.x, p.y, p.z, 1));
            // A w of zero keeps joint translation out of the directions, whereas the position
            // above has w = 1.
            perVertex.push_back(hxVec4(0, 0, 1, 0));
            perVertex.push_back(hxVec4(1, 0, 0, 0));
            perVertex.push_back(hxVec4(0, 1, 0, 0));
        }
    }
};

}  // namespace

static void BM_SimdTransformVertsNew10K(benchmark::State& state) {
    SkinMesh mesh;
    hxBounds bounds;
    for (auto _ : state) {
        activeSIMD->TransformVertsNew(mesh.verts.data(), SkinMesh::NUM_VERTS, bounds, mesh.joints.data(),
                                      mesh.perWeight.data(), mesh.weights.data(),
                                      static_cast<int>(mesh.weights.size()));
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * SkinMesh::NUM_VERTS);
}
BENCHMARK(BM_SimdTransformVertsNew10K);

static void BM_SimdTransformVertsAndTangents10K(benchmark::State& state) {
    SkinMesh mesh;
    hxBounds bounds;
    for (auto _ : state) {
        // The perVertex vectors have no weight multiplied in, unlike perWeight, so the blend
        // factors must come from mesh.weights.
        activeSIMD->TransformVertsAndTangents(mesh.verts.data(), SkinMesh::NUM_VERTS, bounds, mesh.joints.data(),
                                              mesh.perVertex.data(), mesh.weights.data(),
                                              static_cast<int>(mesh.weights.size()));
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * SkinMesh::NUM_VERTS);
}
BENCHMARK(BM_SimdTransformVertsAndTangents10K);

// The same four-weight blend of positions as a plain loop over joint numbers.
static void BM_PlainLoopSkin10K(benchmark::State& state) {
    SkinMesh mesh;
    for (auto _ : state) {
        // Both pointers restart here each iteration and then run on through all 40000 entries
        // without a reset per vertex.
        const hxJointWeight* w = mesh.weights.data();
        const hxVec4* b = mesh.perWeight.data();
        for (int v = 0; v < SkinMesh::NUM_VERTS; v++) {
            hxVec3 p(0, 0, 0);
            for (int k = 0; k < SkinMesh::WEIGHTS_PER_VERT; k++, w++, b++) {
                // Dividing by the matrix size turns the byte offset back into an index. The matrix
                // is read as three rows of four floats, with the translation at 3, 7 and 11.
                const float* m = mesh.joints[w->jointOffset / sizeof(hxJointMat)].mat;
                p += hxVec3(m[0] * b->x + m[1] * b->y + m[2] * b->z + m[3] * b->w,
                            m[4] * b->x + m[5] * b->y + m[6] * b->z + m[7] * b->w,
                            m[8] * b->x + m[9] * b->y + m[10] * b->z + m[11] * b->w);
            }
            // Only the position is written; this loop computes no bounds, normals or tangents.
            mesh.verts[v].position = p;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SkinMesh::NUM_VERTS);
}
BENCHMARK(BM_PlainLoopSkin10K);
