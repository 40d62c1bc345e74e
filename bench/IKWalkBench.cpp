// Walking IK of 32 actors a frame: each actor's legs traced down to the floor and bent with the
// two-joint solve, its waist lowered, through the actor's joint-controller step (the aim is at
// most 0.5 ms a frame), beside Eigen doing the bare two-joint solve of the same 64 legs (law of
// cosines and an axis-angle bend, no traces), to show what the traces and the animator add.
#include "bench/support/FloorWorld.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/IK.h"
#include "matchmod/physics/Physics_Static.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/support/TestSkeleton.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int ACTORS = 32;
constexpr int STEP_MSEC = 16;

// The biped of the IK tests: legs with a slight forward knee, so the rest pose is within reach.
const std::vector<hxTestSkeleton::Joint>& BipedJoints() {
    static const std::vector<hxTestSkeleton::Joint> joints = {
        {"origin", -1, {0, 0, 0}},  {"waist", 0, {0, 0, 40}},   {"lhip", 1, {0, 5, 38}},   {"lknee", 2, {2, 5, 20}},
        {"lankle", 3, {0, 5, 3}},   {"lfoot", 4, {0, 5, 0}},    {"rhip", 1, {0, -5, 38}},  {"rknee", 6, {2, -5, 20}},
        {"rankle", 7, {0, -5, 3}},  {"rfoot", 8, {0, -5, 0}}};
    return joints;
}

std::string BipedClip() {
    ClipText c;
    const auto& joints = BipedJoints();
    for (const auto& j : joints) {
        const hxVec3 t = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
        c.joints.push_back({j.name, j.parent, 0, 0, {t.x, t.y, t.z}, {0, 0, 0}});
    }
    c.frames.assign(2, {});
    return c.Text();
}

// A standing actor's physics: on the ground wherever it is placed.
class GroundedPhysics : public hxPhysics_Static {
public:
    bool TouchesGround() const override { return true; }
};

constexpr std::pair<const char*, const char*> LEG_KEYS[] = {
    {"ik_numLegs", "2"}, {"ik_foot1", "lfoot"}, {"ik_ankle1", "lankle"}, {"ik_knee1", "lknee"},
    {"ik_hip1", "lhip"}, {"ik_foot2", "rfoot"}, {"ik_ankle2", "rankle"}, {"ik_knee2", "rknee"},
    {"ik_hip2", "rhip"}, {"ik_waist", "waist"}};

// The two-joint solve of one leg as Eigen states it: the knee bent in the leg's plane so the
// thigh and shin reach from the hip to the foot.
Eigen::Vector3f SolveKnee(const Eigen::Vector3f& hip, const Eigen::Vector3f& foot, const Eigen::Vector3f& bend,
                          float thigh, float shin) {
    const Eigen::Vector3f reach = foot - hip;
    const float d = std::min(reach.norm(), thigh + shin - 1e-3f);
    const float cosHip = (thigh * thigh + d * d - shin * shin) / (2.0f * thigh * d);
    const float angle = std::acos(std::clamp(cosHip, -1.0f, 1.0f));
    const Eigen::Vector3f axis = reach.cross(bend).normalized();
    return hip + Eigen::AngleAxisf(angle, axis) * reach.normalized() * thigh;
}

void BM_WalkIKOf32ActorsBesideEigenTwoJointSolve(benchmark::State& state) {
    FloorWorld world;
    TestFileSystem().Put("anim/biped_pose.md5anim", BipedClip());
    auto skeleton = std::make_unique<hxTestSkeleton>(
        BipedJoints(), "biped", "anim ik_pose anim/biped_pose.md5anim\nanim idle anim/biped_pose.md5anim\n");
    ik_enable.SetInteger(1);
    gameLocal.newFrame = true;
    gameLocal.frameMsec = STEP_MSEC;
    gameLocal.gameTime = 1000;

    std::vector<std::unique_ptr<GroundedPhysics>> grounds;
    std::vector<hxActor*> actors;
    for (int i = 0; i < ACTORS; i++) {
        const hxVec3 at(float(i % 8) * 96.0f - 384.0f, float(i / 8) * 96.0f - 192.0f, 0.0f);
        gameLocal.spawnArgs.Clear();
        for (const auto& [key, value] : LEG_KEYS) gameLocal.spawnArgs.Set(key, value);
        gameLocal.spawnArgs.Set("model", "biped");
        gameLocal.spawnArgs.Set("origin", at.ToString(2));
        auto* actor = new hxActor;
        actor->CallSpawn();
        gameLocal.spawnArgs.Clear();
        grounds.push_back(std::make_unique<GroundedPhysics>());
        actor->InstallPhysics(grounds.back().get());
        grounds.back()->PlaceOrigin(at);
        actor->renderEntity.origin = at;
        actor->renderEntity.axis = hxMat3::IDENTITY;
        hxAnimator* animator = actor->AnimatorOf();
        animator->CycleAnim(ANIMCHANNEL_ALL, animator->FindAnim("idle"), gameLocal.gameTime, 0);
        actors.push_back(actor);
    }
    if (!actors.front()->walkIK.IsUsable()) {
        state.SkipWithError("the actors' walking IK is not usable");
        return;
    }

    const Eigen::Vector3f bend(1.0f, 0.0f, 0.0f);
    const float thigh = std::sqrt(4.0f + 18.0f * 18.0f), shin = std::sqrt(4.0f + 17.0f * 17.0f);
    double ourSeconds = 0.0, eigenSeconds = 0.0;
    float sink = 0.0f;
    for (auto _ : state) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        const auto t0 = std::chrono::steady_clock::now();
        for (hxActor* actor : actors) {
            actor->walkIK.ResetJointMods();
            actor->DriveJointControllers();
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (hxActor* actor : actors) {
            const hxVec3& o = actor->renderEntity.origin;
            for (const float side : {5.0f, -5.0f}) {
                const Eigen::Vector3f hip(o.x, o.y + side, o.z + 38.0f), foot(o.x, o.y + side, o.z);
                sink += SolveKnee(hip, foot, bend, thigh, shin).x();
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        eigenSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_us_ours"] = ourSeconds * 1e6 / frames;
    state.counters["frame_us_eigen"] = eigenSeconds * 1e6 / frames;
    for (hxActor* actor : actors) delete actor;
    skeleton.reset();
    animationLib.FreeAll();
}
BENCHMARK(BM_WalkIKOf32ActorsBesideEigenTwoJointSolve)->Unit(benchmark::kMicrosecond);

}  // namespace
