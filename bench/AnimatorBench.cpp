// Skeletal animation on a 72-joint skeleton: blending two poses (slerp and lerp per joint) and
// building a whole frame from two channels with three blends, each next to the same work in
// Eigen (Quaternionf::slerp, Affine3f products down the hierarchy); and 64 animated entities'
// frames in one game frame (the aim: under 1 ms).
#include "baselib/simd/Simd.h"
#include "framework/files/FileSystem.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/Animator.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSkeleton.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kJoints = 72;
constexpr int kFrames = 30;
constexpr int kEntities = 64;

// A binary tree of joints, each a unit below its parent.
std::vector<hxTestSkeleton::Joint> BenchJoints() {
    std::vector<hxTestSkeleton::Joint> joints;
    for (int j = 0; j < kJoints; j++) {
        const int parent = j == 0 ? -1 : (j - 1) / 2;
        const hxVec3 origin = parent < 0 ? hxVec3(0, 0, 0) : joints[size_t(parent)].origin + hxVec3(0.1f * float(j % 3), 0, 1);
        joints.push_back({"joint" + std::to_string(j), parent, origin});
    }
    return joints;
}

// Every joint animates all six components, so a pose reads every value of its frames.
std::string BenchClip(float phase) {
    ClipText c;
    c.components = kJoints * 6;
    const auto joints = BenchJoints();
    for (int j = 0; j < kJoints; j++) {
        const auto& joint = joints[size_t(j)];
        const hxVec3 t = joint.parent >= 0 ? joint.origin - joints[size_t(joint.parent)].origin : joint.origin;
        c.joints.push_back({joint.name, joint.parent, 63, j * 6, {t.x, t.y, t.z}, {0, 0, 0}});
    }
    for (int f = 0; f < kFrames; f++) {
        std::vector<float> values;
        for (int j = 0; j < kJoints; j++) {
            const float a = 0.05f * std::sin(phase + 0.3f * float(f) + 0.1f * float(j));
            values.insert(values.end(), {0.01f * float(f), 0.0f, 1.0f, a, 0.5f * a, -a});
        }
        c.frames.push_back(values);
    }
    return c.Text();
}

// The clips, the skeleton's definition and the managers, installed for one benchmark.
class AnimWorld {
public:
    AnimWorld() {
        savedCommon = common;
        savedFiles = fileSystem;
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        TestFileSystem().Put("bench/walk.md5anim", BenchClip(0.0f));
        TestFileSystem().Put("bench/run.md5anim", BenchClip(1.0f));
        TestFileSystem().Put("bench/fire.md5anim", BenchClip(2.0f));
        skeleton = std::make_unique<hxTestSkeleton>(BenchJoints(), "bench",
                                                    "channel torso ( *joint2 )\n"
                                                    "anim walk bench/walk.md5anim\n"
                                                    "anim run bench/run.md5anim\n"
                                                    "anim fire bench/fire.md5anim\n");
    }
    ~AnimWorld() {
        skeleton.reset();
        animationLib.FreeAll();
        TestFileSystem().Clear();
        common = savedCommon;
        fileSystem = savedFiles;
    }
    // Two blends fading on channel 0 and one on the torso, all partly weighted at time 1000.
    void Dress(hxAnimator& animator) const {
        skeleton->Bind(animator);
        animator.CycleAnim(ANIMCHANNEL_ALL, animator.FindAnim("walk"), 0, 0);
        animator.CycleAnim(ANIMCHANNEL_ALL, animator.FindAnim("run"), 500, 1000);
        animator.CycleAnim(ANIMCHANNEL_TORSO, animator.FindAnim("fire"), 0, 2000);
    }

    std::unique_ptr<hxTestSkeleton> skeleton;

private:
    hxCommon* savedCommon = nullptr;
    hxFileSystem* savedFiles = nullptr;
};

// Two poses of the skeleton, as joint records and as Eigen's quaternions and translations.
struct TwoPoses {
    std::vector<hxJointQuat, Eigen::aligned_allocator<hxJointQuat>> a, b;
    std::vector<int> index;
    std::vector<Eigen::Quaternionf, Eigen::aligned_allocator<Eigen::Quaternionf>> qa, qb;
    std::vector<Eigen::Vector3f> ta, tb;
    TwoPoses() {
        for (int j = 0; j < kJoints; j++) {
            hxJointQuat x{};
            hxJointQuat y{};
            const float s = 0.02f * float(j);
            x.rotation.Set(s, 0.1f, -s, std::sqrt(1.0f - 2 * s * s - 0.01f));
            y.rotation.Set(-s, 0.2f, s * 0.5f, std::sqrt(1.0f - 1.25f * s * s - 0.04f));
            x.translation.Set(1, float(j), 2);
            y.translation.Set(2, float(j), 1);
            a.push_back(x);
            b.push_back(y);
            index.push_back(j);
            qa.emplace_back(x.rotation.w, x.rotation.x, x.rotation.y, x.rotation.z);
            qb.emplace_back(y.rotation.w, y.rotation.x, y.rotation.y, y.rotation.z);
            ta.emplace_back(x.translation.x, x.translation.y, x.translation.z);
            tb.emplace_back(y.translation.x, y.translation.y, y.translation.z);
        }
    }
};

void BM_BlendJoints72_Orvan(benchmark::State& state) {
    TwoPoses p;
    std::vector<hxJointQuat, Eigen::aligned_allocator<hxJointQuat>> work = p.a;
    for (auto _ : state) {
        work = p.a;
        activeSIMD->BlendJoints(work.data(), p.b.data(), 0.37f, p.index.data(), kJoints);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendJoints72_Orvan);

void BM_BlendJoints72_Eigen(benchmark::State& state) {
    TwoPoses p;
    std::vector<Eigen::Quaternionf, Eigen::aligned_allocator<Eigen::Quaternionf>> q = p.qa;
    std::vector<Eigen::Vector3f> t = p.ta;
    for (auto _ : state) {
        q = p.qa;
        t = p.ta;
        for (int j = 0; j < kJoints; j++) {
            q[size_t(j)] = q[size_t(j)].slerp(0.37f, p.qb[size_t(j)]);
            t[size_t(j)] += (p.tb[size_t(j)] - t[size_t(j)]) * 0.37f;
        }
        benchmark::DoNotOptimize(q.data());
        benchmark::DoNotOptimize(t.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendJoints72_Eigen);

void BM_BuildFrame72_Orvan(benchmark::State& state) {
    AnimWorld world;
    hxAnimator animator;
    world.Dress(animator);
    int time = 1000;
    for (auto _ : state) {
        if (!animator.BuildFrame(time, true)) state.SkipWithError("no frame");
        time = time < 1400 ? time + 1 : 1000;
    }
    animator.ReleaseData();
}
BENCHMARK(BM_BuildFrame72_Orvan);

// The same frame in Eigen: each blend's frame pair slerped, the blends slerped together (the
// torso's over its subtree), then the hierarchy as Affine3f products.
void BM_BuildFrame72_Eigen(benchmark::State& state) {
    TwoPoses p;
    std::vector<int> parents;
    std::vector<bool> torso(kJoints, false);
    for (int j = 0; j < kJoints; j++) {
        parents.push_back(j == 0 ? -1 : (j - 1) / 2);
        torso[size_t(j)] = j == 2 || (j > 2 && torso[size_t((j - 1) / 2)]);
    }
    using Quats = std::vector<Eigen::Quaternionf, Eigen::aligned_allocator<Eigen::Quaternionf>>;
    Quats frame(kJoints);
    Quats blend(kJoints);
    std::vector<Eigen::Vector3f> ft(kJoints);
    std::vector<Eigen::Vector3f> bt(kJoints);
    std::vector<Eigen::Affine3f, Eigen::aligned_allocator<Eigen::Affine3f>> mats(kJoints);
    float lerp = 0.3f;
    for (auto _ : state) {
        // Three blends of a frame pair each (the frames store x, y and z; w is rebuilt as the
        // clip does), mixed by their running weights.
        for (int b = 0; b < 3; b++) {
            Quats& target = b == 0 ? frame : blend;
            std::vector<Eigen::Vector3f>& tt = b == 0 ? ft : bt;
            for (int j = 0; j < kJoints; j++) {
                const Eigen::Vector3f& va = p.qa[size_t(j)].vec();
                const Eigen::Vector3f& vb = p.qb[size_t(j)].vec();
                const Eigen::Quaternionf qa(std::sqrt(std::fabs(1.0f - va.squaredNorm())), va.x(), va.y(), va.z());
                const Eigen::Quaternionf qb(std::sqrt(std::fabs(1.0f - vb.squaredNorm())), vb.x(), vb.y(), vb.z());
                target[size_t(j)] = qa.slerp(lerp, qb);
                tt[size_t(j)] = p.ta[size_t(j)] + (p.tb[size_t(j)] - p.ta[size_t(j)]) * lerp;
            }
            if (b == 0) continue;
            const float w = b == 1 ? 0.4f : 0.6f;
            for (int j = 0; j < kJoints; j++) {
                if (b == 2 && !torso[size_t(j)]) continue;
                frame[size_t(j)] = frame[size_t(j)].slerp(w, blend[size_t(j)]);
                ft[size_t(j)] += (bt[size_t(j)] - ft[size_t(j)]) * w;
            }
        }
        for (int j = 0; j < kJoints; j++) {
            Eigen::Affine3f local = Eigen::Affine3f::Identity();
            local.linear() = frame[size_t(j)].toRotationMatrix();
            local.translation() = ft[size_t(j)];
            mats[size_t(j)] = parents[size_t(j)] < 0 ? local : mats[size_t(parents[size_t(j)])] * local;
        }
        benchmark::DoNotOptimize(mats.data());
        benchmark::ClobberMemory();
        lerp = lerp < 0.9f ? lerp + 0.001f : 0.1f;
    }
}
BENCHMARK(BM_BuildFrame72_Eigen);

// One game frame's builds of 64 animated entities' animators, each cycling one anim as most
// entities do (the map's animated entities, monsters walking).
void BM_SixtyFourEntityFrames(benchmark::State& state) {
    AnimWorld world;
    std::vector<std::unique_ptr<hxAnimator>> animators;
    for (int i = 0; i < kEntities; i++) {
        animators.push_back(std::make_unique<hxAnimator>());
        world.skeleton->Bind(*animators.back());
        animators.back()->CycleAnim(ANIMCHANNEL_ALL, animators.back()->FindAnim("walk"), -17 * i, 0);
    }
    int time = 1000;
    for (auto _ : state) {
        for (auto& animator : animators) animator->BuildFrame(time, false);
        time = time < 1400 ? time + 16 : 1000;
    }
    for (auto& animator : animators) animator->ReleaseData();
}
BENCHMARK(BM_SixtyFourEntityFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
