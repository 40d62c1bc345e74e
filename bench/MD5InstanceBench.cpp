// Skinned characters per frame: 32 instances of a generated 5,000-vertex md5mesh of 24 joints
// (two weights a vertex) made again from their cached instances, beside a plain Eigen loop that
// skins the same weights per vertex (aim at least 1x its speed). Both run in one loop.
#include "baselib/Lib.h"
#include "baselib/geometry/Joint.h"
#include "baselib/simd/Simd.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kJoints = 24;
constexpr int kCharacters = 32;
constexpr int kColumns = 50;   // the sheet of vertexes: 100 rows of 50
constexpr int kRows = 100;
constexpr const char* kName = "models/bench/sheet.md5mesh";

// One weight line of the mesh, kept for the Eigen loop. Weights lie in pairs, so vertex v owns
// entries 2v and 2v + 1, and the loop finds them without a table.
struct Weight {
    int joint;
    float bias;
    float offset[3];
};

// A chain of joints up the z axis and a sheet of vertexes along it, each weighted to the joint
// below and above its height.
std::string SheetMesh(std::vector<Weight>& weights) {
    std::ostringstream s;
    s << "MD5Version 10\ncommandline \"bench\"\n\nnumJoints " << kJoints << "\nnumMeshes 1\n\njoints {\n";
    // Joint j stands at z = 4j with no rotation, so the chain runs from z = 0 to z = 92.
    for (int j = 0; j < kJoints; j++) s << "\t\"j" << j << "\"\t" << j - 1 << " ( 0 0 " << j * 4 << " ) ( 0 0 0 )\n";
    s << "}\n\nmesh {\n\tshader \"bench/skin\"\n\tnumverts " << kColumns * kRows << "\n";
    for (int r = 0, v = 0; r < kRows; r++) {
        for (int c = 0; c < kColumns; c++, v++) {
            // The 100 rows are spread over the chain's whole height of 92, about 0.93 apart.
            const float z = static_cast<float>(r) * (4.0f * (kJoints - 1) / (kRows - 1));
            // The top row reaches the last joint, which has none above it. The limit of 22 keeps
            // below + 1 a valid joint, and t then comes out near 1.
            const int below = std::min(static_cast<int>(z / 4.0f), kJoints - 2);
            const float t = z / 4.0f - static_cast<float>(below);
            for (int k = 0; k < 2; k++) {
                const int joint = below + k;
                // The joints are not rotated, so an offset is just the vertex minus its joint. Row
                // 50 is at z = 46.46: joint 11 gets bias 0.384 and offset z 2.46, joint 12 gets
                // 0.616 and -1.54, and both lead to the same point. The two biases add up to 1.
                weights.push_back({joint, k == 0 ? 1.0f - t : t, {static_cast<float>(c) - 25.0f, 3.0f, z - 4.0f * joint}});
            }
            s << "\tvert " << v << " ( " << c / float(kColumns) << " " << r / float(kRows) << " ) " << 2 * v << " 2\n";
        }
    }
    s << "\tnumtris " << 2 * (kColumns - 1) * (kRows - 1) << "\n";
    int tri = 0;
    for (int r = 0; r + 1 < kRows; r++) {
        for (int c = 0; c + 1 < kColumns; c++) {
            // The corners of one cell; its two triangles share the edge b-d. The first cell has a
            // = 0, b = 1, d = 50, e = 51 and gives (0, 50, 1) and (1, 50, 51).
            const int a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
            s << "\ttri " << tri++ << " " << a << " " << d << " " << b << "\n";
            s << "\ttri " << tri++ << " " << b << " " << d << " " << e << "\n";
        }
    }
    s << "\tnumweights " << weights.size() << "\n";
    for (size_t i = 0; i < weights.size(); i++) {
        const Weight& w = weights[i];
        // The stream prints six significant digits while the vector keeps the full floats, so the
        // two sides may differ in the last digits.
        s << "\tweight " << i << " " << w.joint << " " << w.bias << " ( " << w.offset[0] << " " << w.offset[1] << " "
          << w.offset[2] << " )\n";
    }
    s << "}\n";
    return s.str();
}

struct SheetScene {
    hxTestDeclManager decls;
    std::unique_ptr<hxRenderModelMD5> md5;
    std::vector<Weight> weights;
    std::vector<std::vector<hxJointMat>> poses;   // one per character
    bool ready = false;
};

SheetScene& Scene() {
    // Allocated and never deleted, because declManager goes on pointing into it after the
    // benchmark returns.
    static SheetScene& s = *new SheetScene;
    if (s.ready) return s;
    hxRealCVars::Start();
    // The file service, declaration manager, frame data, surface pools and skin declaration are
    // all set up before InitFromFile reads the mesh.
    hxLib::fileService = &TestFileSystem();
    declManager = &s.decls;
    R_InitFrameData();
    R_InitSurfacePools();
    s.decls.Define("bench/skin", "{ forceShadows }");
    TestFileSystem().Put(kName, SheetMesh(s.weights));
    s.md5 = std::make_unique<hxRenderModelMD5>();
    s.md5->InitFromFile(kName);
    // Leaves ready false, which the benchmark turns into an error instead of a timing.
    if (s.md5->IsDefaulted()) return s;
    if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
    for (int c = 0; c < kCharacters; c++) {
        std::vector<hxJointQuat> q(kJoints);
        for (int j = 0; j < kJoints; j++) {
            // Half the turn about x, as a quaternion wants it: joint 5 of character 3 has half
            // 0.16 and so turns 0.32 radians. The angle depends on c, so no two characters share a
            // pose.
            const float half = 0.02f * static_cast<float>(j + c);
            q[size_t(j)].rotation.Set(std::sin(half), 0.0f, 0.0f, std::cos(half));
            q[size_t(j)].translation = hxVec3(static_cast<float>(c), 0.0f, 4.0f * static_cast<float>(j));
            q[size_t(j)].unused = 0.0f;
        }
        s.poses.emplace_back(kJoints);
        // ConvertJointQuatsToJointMats writes into memory the caller provides, so the pose gets
        // its kJoints matrices first.
        activeSIMD->ConvertJointQuatsToJointMats(s.poses.back().data(), q.data(), kJoints);
    }
    s.ready = true;
    return s;
}

void BM_SkinnedCharactersBesideEigen(benchmark::State& state) {
    SheetScene& s = Scene();
    if (!s.ready) return state.SkipWithError("the sheet did not load");
    std::vector<hxRenderEntityParms> entities(kCharacters);
    // Null on the first pass, so that one makes the instances from nothing, inside the timed part.
    // Later passes hand back the previous result and store what is returned in its place.
    std::vector<hxRenderModel*> instances(kCharacters, nullptr);
    for (int c = 0; c < kCharacters; c++) {
        // The entities only point at the poses, which the scene keeps alive and unchanged through
        // the run.
        entities[size_t(c)].joints = s.poses[size_t(c)].data();
        entities[size_t(c)].numJoints = kJoints;
    }
    // The Eigen side: the same 3x4 joint matrices, row-major as stored.
    using Mat34 = Eigen::Matrix<float, 3, 4, Eigen::RowMajor>;
    const int numVerts = kColumns * kRows;
    std::vector<Eigen::Vector3f> out(static_cast<size_t>(numVerts));
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int c = 0; c < kCharacters; c++) {
            instances[size_t(c)] = s.md5->InstantiateDynamicModel(&entities[size_t(c)], nullptr, instances[size_t(c)], ~0x40);
        }
        // The frame's end frees the surfaces the new instances replaced.
        R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
        // Taken after the flush, so freeing the replaced surfaces counts as part of our time.
        const auto t1 = std::chrono::steady_clock::now();
        for (int c = 0; c < kCharacters; c++) {
            const hxJointMat* joints = s.poses[size_t(c)].data();
            for (int v = 0; v < numVerts; v++) {
                Eigen::Vector3f p = Eigen::Vector3f::Zero();
                for (int k = 0; k < 2; k++) {
                    const Weight& w = s.weights[size_t(2 * v + k)];
                    // Map views the stored matrix in place, so the peer pays for no copy.
                    const Eigen::Map<const Mat34> m(joints[w.joint].mat);
                    // The fourth coordinate of 1 brings in the joint's translation column; the
                    // bias then weights the whole result.
                    p += w.bias * (m * Eigen::Vector4f(w.offset[0], w.offset[1], w.offset[2], 1.0f));
                }
                out[size_t(v)] = p;
            }
            // Each character overwrites the same output, so it is marked as used before the next
            // one; otherwise the work could be optimized away.
            benchmark::DoNotOptimize(out.data());
        }
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    // The instances hold every vertex of the sheet.
    if (instances[0] == nullptr || instances[0]->SurfaceCount() != 1 || instances[0]->SurfaceAt(0)->geometry->numVerts != numVerts) {
        state.SkipWithError("the instance does not hold the sheet");
    }
    // These deletions come after the loop's last flush, so another one follows them.
    for (hxRenderModel* instance : instances) delete instance;
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    // Above 1: the instances are made faster than the plain loop skins.
    state.counters["speedup"] = peer / ours;
    state.counters["ms_per_frame"] = 1e3 * ours / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SkinnedCharactersBesideEigen)->Unit(benchmark::kMillisecond);

}  // namespace
