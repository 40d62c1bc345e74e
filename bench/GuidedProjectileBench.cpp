// Steering 500 guided projectiles a frame (each one's aim at its guide point and the turn of its
// velocity by at most its turn rate) beside Eigen's AngleAxisf turning the same velocities by the
// same capped angles towards the same points (the aim is at most twice Eigen's time). The guide
// point circles, so every frame turns every velocity. Drifting projectiles' frames in a box room
// beside plain projectiles' frames of the same flights (the aim is at most 1.5 times as long).
#include "bench/support/FloorWorld.h"
#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/weapon/GuidedProjectile.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Two pairs of timings draw on the same starting positions and directions, computed from a
// projectile's index alone, so both sides of a pair get equal input. The steering pair only
// changes velocities and runs no projectile frames. The flight pair goes through RunFlights, which
// relaunches everything with the clock paused and then steps the game time frame by frame. Spawn
// keys and game time live in the global gameLocal, and each run that uses them makes its
// FloorWorld first.
constexpr int NUM_GUIDED = 500;
constexpr int FRAMES = 60;
constexpr int FRAME_MSEC = 16;
constexpr float TURN_DEGREES = 3.0f;
constexpr float SPEED = 600.0f;

// Spreads the starts evenly over a disc: the angle grows by a fixed step, and the square root
// keeps the density equal from centre to rim. Index 125 of 500 gives sqrt(0.25) = 0.5, so a radius
// of 600. Heights cycle through 200 to 800 in steps of 60.
hxVec3 StartOf(int i) {
    const float a = float(i) * 2.399963f;
    const float r = 1200.0f * std::sqrt(float(i) / NUM_GUIDED);
    return hxVec3(r * std::cos(a), r * std::sin(a), 200.0f + float(i % 11) * 60.0f);
}

hxVec3 FirstDirOf(int i) {
    hxVec3 dir(std::cos(float(i) * 1.3f), std::sin(float(i) * 1.3f), 0.1f);
    dir.Normalize();
    return dir;
}

// The guide point of the frame: a circle above the room.
hxVec3 TargetAt(int frame) {
    // At 0.2 radians a frame, 60 frames cover 12 radians, a little under two circles; the next
    // iteration starts again at angle 0.
    const float a = float(frame) * 0.2f;
    return hxVec3(1500.0f * std::cos(a), 1500.0f * std::sin(a), 700.0f);
}

template <typename T>
std::vector<T*> SpawnFlying(int count, std::initializer_list<std::pair<const char*, const char*>> keys) {
    std::vector<T*> made;
    for (int i = 0; i < count; i++) {
        // The spawn arguments are one shared dictionary, so it is emptied for each projectile and
        // once more after the loop; otherwise keys would leak into later spawns.
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("mins", "-2 -2 -2");
        gameLocal.spawnArgs.Set("maxs", "2 2 2");
        gameLocal.spawnArgs.Set("speed", "600");
        gameLocal.spawnArgs.Set("fuse", "1000");
        // The caller's keys go in last, so they can replace the defaults above.
        for (const auto& [key, value] : keys) gameLocal.spawnArgs.Set(key, value);
        T* projectile = new T;
        projectile->CallSpawn();
        made.push_back(projectile);
    }
    gameLocal.spawnArgs.Clear();
    return made;
}

void LaunchAll(const std::vector<hxProjectile*>& projectiles) {
    for (size_t i = 0; i < projectiles.size(); i++) {
        const hxVec3 start = StartOf(int(i));
        const hxVec3 dir = FirstDirOf(int(i));
        // The same objects are launched again in each iteration of RunFlights, so an EV_Fizzle
        // still pending from the previous flight must not carry over into the new one.
        projectiles[i]->CancelEvents(&EV_Fizzle);
        projectiles[i]->PrepareToLaunch(nullptr, start, dir, nullptr, nullptr);
        projectiles[i]->Launch(start, dir, hxVec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    }
}

void BM_GuidedSteering500(benchmark::State& state) {
    FloorWorld world;
    gameLocal.gameTime = 1000;
    std::vector<hxGuidedProjectile*> guided = SpawnFlying<hxGuidedProjectile>(NUM_GUIDED, {});
    // A vector of derived pointers does not convert to a vector of base pointers, hence the copy
    // through iterators.
    LaunchAll(std::vector<hxProjectile*>(guided.begin(), guided.end()));
    float checksum = 0.0f;
    int64_t turns = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; frame++) {
            const hxVec3 target = TargetAt(frame);
            for (hxGuidedProjectile* p : guided) {
                p->SetGuidePoint(target);
                hxVec3 dir;
                float dist = 0.0f;
                // A projectile that reports no target is skipped and not counted, so the item rate
                // covers only turns really made.
                if (!p->SteerTowardsTarget(dir, dist)) continue;
                hxVec3 v = p->flightPhysics.LinearVelocityOf(0);
                // The turn works on directions: the speed is taken out here and put back as SPEED
                // after turning, so it cannot drift over many frames.
                v.Normalize();
                const hxVec3 turned = hxGuidedProjectile::TurnTowards(v, dir, TURN_DEGREES);
                p->flightPhysics.AssignLinearVelocity(turned * SPEED);
                turns++;
            }
        }
        checksum += guided[0]->flightPhysics.LinearVelocityOf(0).x;
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(turns);
}
BENCHMARK(BM_GuidedSteering500)->Unit(benchmark::kMillisecond);

// Origins stay fixed while velocities carry over from frame to frame, as in the guided run, where
// the loop never moves a projectile.
void BM_EigenAngleAxisSteering500(benchmark::State& state) {
    std::vector<Eigen::Vector3f> origins(NUM_GUIDED);
    std::vector<Eigen::Vector3f> velocities(NUM_GUIDED);
    for (int i = 0; i < NUM_GUIDED; i++) {
        const hxVec3 start = StartOf(i);
        const hxVec3 dir = FirstDirOf(i);
        origins[i] = Eigen::Vector3f(start.x, start.y, start.z);
        velocities[i] = Eigen::Vector3f(dir.x, dir.y, dir.z) * SPEED;
    }
    const float maxRadians = TURN_DEGREES * float(M_PI) / 180.0f;
    float checksum = 0.0f;
    int64_t turns = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; frame++) {
            const hxVec3 t = TargetAt(frame);
            const Eigen::Vector3f target(t.x, t.y, t.z);
            for (int i = 0; i < NUM_GUIDED; i++) {
                const Eigen::Vector3f dir = (target - origins[i]).normalized();
                const Eigen::Vector3f v = velocities[i].normalized();
                // Rounding can push the dot product of two unit vectors just past 1, where acos
                // would return NaN.
                const float angle = std::acos(std::clamp(v.dot(dir), -1.0f, 1.0f));
                const Eigen::Vector3f axis = v.cross(dir);
                const float length = axis.norm();
                // The angle is capped at 3 degrees: a target 40 degrees off turns the velocity by
                // 3, one 2 degrees off is reached exactly. Parallel or opposite vectors have a
                // zero cross product and so no axis; the direction is then kept, which also avoids
                // dividing by zero.
                const Eigen::Vector3f turned =
                    length > 0.0f ? Eigen::AngleAxisf(std::min(angle, maxRadians), axis / length) * v : v;
                velocities[i] = turned * SPEED;
                turns++;
            }
        }
        checksum += velocities[0].x();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(turns);
}
BENCHMARK(BM_EigenAngleAxisSteering500)->Unit(benchmark::kMillisecond);

// Frames of flights over the floor: the projectiles keep flying for the whole run.
template <typename T>
void RunFlights(benchmark::State& state, std::initializer_list<std::pair<const char*, const char*>> keys) {
    FloorWorld world;
    gameLocal.frameMsec = FRAME_MSEC;
    gameLocal.gameTime = 1000;
    gameLocal.previousTime = 1000 - FRAME_MSEC;
    std::vector<T*> made = SpawnFlying<T>(NUM_GUIDED, keys);
    const std::vector<hxProjectile*> projectiles(made.begin(), made.end());
    int64_t frames = 0;
    for (auto _ : state) {
        // Relaunching restores the same starts and directions for each iteration, and its cost
        // stays out of the measured time.
        state.PauseTiming();
        LaunchAll(projectiles);
        state.ResumeTiming();
        for (int frame = 0; frame < FRAMES; frame++) {
            // The old time is saved before the clock advances, so the two always lie FRAME_MSEC
            // apart. The clock runs on across iterations and is not set back.
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += FRAME_MSEC;
            for (hxProjectile* p : projectiles) p->FrameUpdate();
        }
        frames += FRAMES;
    }
    state.SetItemsProcessed(frames * NUM_GUIDED);
}

void BM_DriftingProjectileFrames500(benchmark::State& state) {
    RunFlights<wzDriftingProjectile>(state, {{"driftTime", ".5"}, {"driftOffset", "8"}, {"driftSpeed", "100"}});
}
BENCHMARK(BM_DriftingProjectileFrames500)->Unit(benchmark::kMillisecond);

// With no extra keys, these projectiles spawn from the defaults in SpawnFlying alone, which the
// drifting ones share.
void BM_PlainProjectileFrames500(benchmark::State& state) { RunFlights<hxProjectile>(state, {}); }
BENCHMARK(BM_PlainProjectileFrames500)->Unit(benchmark::kMillisecond);

}  // namespace
