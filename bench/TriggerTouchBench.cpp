// The frame's touch pass over trigger volumes: 2,000 multi triggers that any toucher sets off
// and 32 boxes moving through them, each box's touch pass with the triggers' touch handling,
// beside Bullet's btPairCachingGhostObjects in a btDbvtBroadphase with btGhostPairCallback
// finding the same overlaps. Both sides run frame by frame in one loop, so the ratio holds while
// the machine's load changes (the aim is at most twice Bullet's time).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Trigger.h"

#include <benchmark/benchmark.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int TRIGGERS = 2000;
constexpr int MOVERS = 32;
constexpr float TRIGGER_HALF = 32.0f;
constexpr float MOVER_HALF = 16.0f;
constexpr float SPAN = 1800.0f;
constexpr int STEP_MSEC = 16;

btVector3 Bt(const hxVec3& v) { return btVector3(v.x, v.y, v.z); }

void BM_TriggerTouchPassBesideBulletGhosts(benchmark::State& state) {
    FloorWorld world;
    gameLocal.frameMsec = STEP_MSEC;
    gameLocal.gameTime = 1000;
    std::mt19937 rng(69);
    std::uniform_real_distribution<float> pos(-SPAN, SPAN), speed(-12.0f, 12.0f);

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    btCollisionWorld bullet(&dispatcher, &broadphase, &config);
    btBoxShape triggerShape(btVector3(TRIGGER_HALF, TRIGGER_HALF, TRIGGER_HALF));
    btBoxShape moverShape(btVector3(MOVER_HALF, MOVER_HALF, MOVER_HALF));
    triggerShape.setMargin(0);
    moverShape.setMargin(0);

    std::vector<std::unique_ptr<btCollisionObject>> volumes;
    for (int i = 0; i < TRIGGERS; i++) {
        const hxVec3 at(pos(rng), pos(rng), 48.0f);
        SpawnAt<hxTrigger_Multi>(at, {{"mins", "-32 -32 -32"}, {"maxs", "32 32 32"}, {"anyTouch", "1"}, {"wait", "0"}});
        volumes.push_back(std::make_unique<btCollisionObject>());
        volumes.back()->setCollisionShape(&triggerShape);
        btTransform t;
        t.setIdentity();
        t.setOrigin(Bt(at));
        volumes.back()->setWorldTransform(t);
        bullet.addCollisionObject(volumes.back().get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::CharacterFilter);
    }
    std::vector<hxEntity*> movers;
    std::vector<hxVec3> velocities;
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    for (int i = 0; i < MOVERS; i++) {
        const hxVec3 at(pos(rng), pos(rng), 48.0f);
        movers.push_back(SpawnAt<hxEntity>(at, {{"mins", "-16 -16 -16"}, {"maxs", "16 16 16"}}));
        velocities.push_back(hxVec3(speed(rng), speed(rng), 0.0f));
        ghosts.push_back(std::make_unique<btPairCachingGhostObject>());
        ghosts.back()->setCollisionShape(&moverShape);
        ghosts.back()->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
        btTransform t;
        t.setIdentity();
        t.setOrigin(Bt(at));
        ghosts.back()->setWorldTransform(t);
        bullet.addCollisionObject(ghosts.back().get(), btBroadphaseProxy::CharacterFilter,
                                  btBroadphaseProxy::StaticFilter);
    }
    hxEvent::ServiceEvents();

    double ourSeconds = 0.0, bulletSeconds = 0.0;
    int64_t ourFired = 0, bulletFound = 0;
    for (auto _ : state) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        auto t0 = std::chrono::steady_clock::now();
        ourFired += StepBouncingMovers(movers, velocities, SPAN);
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < MOVERS; i++) {
            btTransform t = ghosts[size_t(i)]->getWorldTransform();
            t.setOrigin(Bt(movers[size_t(i)]->physics->OriginOf(0)));
            ghosts[size_t(i)]->setWorldTransform(t);
        }
        bullet.updateAabbs();
        broadphase.calculateOverlappingPairs(&dispatcher);
        for (const auto& ghost : ghosts) bulletFound += ghost->getNumOverlappingObjects();
        auto t2 = std::chrono::steady_clock::now();
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(ourFired);
    benchmark::DoNotOptimize(bulletFound);
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s_ours"] = frames / ourSeconds;
    state.counters["frames_per_s_bullet"] = frames / bulletSeconds;
    // Our time over Bullet's: below 1 when the touch pass is the faster.
    state.counters["ratio"] = ourSeconds / bulletSeconds;
    // The objects leave the world before they go: the world's destructor reads them.
    for (const auto& ghost : ghosts) bullet.removeCollisionObject(ghost.get());
    for (const auto& volume : volumes) bullet.removeCollisionObject(volume.get());
}
BENCHMARK(BM_TriggerTouchPassBesideBulletGhosts)->Unit(benchmark::kMicrosecond);

}  // namespace
