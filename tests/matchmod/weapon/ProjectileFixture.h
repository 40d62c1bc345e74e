// Projectiles in a room of real collision: a floor, a plain wall at x 300 and a bouncy wall at
// x -300, a test projectile definition, damage definitions, entities that record the damage they
// take, frames that service the event queue, and contacts made by hand.
#pragma once

#include "matchmod/actor/Actor.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/script/Event.h"
#include "renderer/Material.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <string>
#include <utility>
#include <vector>

struct RecordedHit {
    hxEntity* inflictor;
    hxEntity* attacker;
    std::string def;
    float scale;
    int location;
};

// Records every damage call and push it receives.
template <class Base>
class DamageRecorder : public Base {
public:
    using Hit = RecordedHit;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3&, const char* def, float scale,
                       int location) override {
        hits.push_back({inflictor, attacker, def, scale, location});
    }
    void ApplyDamagePush(hxEntity*, int, const hxVec3&, const hxVec3&, const hxDict&) override { pushes++; }
    std::vector<Hit> hits;
    int pushes = 0;
};

class ProjectileFixture : public PlayerFixture {
protected:
    static constexpr const char* BOUNCY = "textures/bounce";
    static constexpr float WALL_X = 300.0f;
    // A pair with this value removes the key from the test definition.
    static constexpr const char* DELETE = "<delete>";

    void SetUp() override {
        PlayerFixture::SetUp();
        materials.Define(BOUNCY, "{ solid bounce }");
        materials.Define("textures/noimpact", "{ solid noimpact }");
        cmtest::MapText text;
        text.BeginEntity();
        text.Box(hxVec3(-1024, -1024, -16), hxVec3(1024, 1024, 0), cmtest::SOLID);
        text.Box(hxVec3(WALL_X, -1024, 0), hxVec3(WALL_X + 32, 1024, 512), cmtest::SOLID);
        text.Box(hxVec3(-WALL_X - 32, -1024, 0), hxVec3(-WALL_X, 1024, 512), BOUNCY);
        text.EndEntity();
        LoadWorldText(text);
        decls.DefineEntity("damage_direct", {{"damage", "40"}});
        decls.DefineEntity("damage_splash", {{"damage", "20"}, {"radius", "200"}});
        decls.DefineEntity("damage_residual", {{"damage", "5"}, {"radius", "200"}});
        g_predictedProjectiles.SetInteger(0);
    }
    void TearDown() override {
        g_predictedProjectiles.SetInteger(0);
        gameLocal.isListenServer = false;
        PlayerFixture::TearDown();
    }

    // The test projectile: a 4-unit cube with the pairs added to (or replacing) its keys.
    hxProjectile* MakeProjectile(std::vector<std::pair<std::string, std::string>> pairs = {}) {
        gameLocal.spawnArgs.Set("mins", "-2 -2 -2");
        gameLocal.spawnArgs.Set("maxs", "2 2 2");
        gameLocal.spawnArgs.Set("speed", "400");
        for (const auto& [key, value] : pairs) {
            if (value == DELETE) {
                gameLocal.spawnArgs.Delete(key.c_str());
            } else {
                gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
            }
        }
        auto* projectile = new hxProjectile;
        projectile->CallSpawn();
        return projectile;
    }
    // Prepared and launched from the point along the direction, at the game time now.
    hxProjectile* Fire(std::vector<std::pair<std::string, std::string>> pairs, const hxVec3& from,
                       const hxVec3& dir, hxEntity* owner = nullptr, float timeSinceFire = 0.0f) {
        hxProjectile* projectile = MakeProjectile(std::move(pairs));
        projectile->PrepareToLaunch(owner, from, dir, nullptr, nullptr);
        projectile->Launch(from, dir, hxVec3(0, 0, 0), timeSinceFire, 1.0f);
        return projectile;
    }
    // Advances the game time by one frame, services the queue and runs the projectile's frame
    // when it still exists; false once it is gone.
    bool Step(const hxEntityHandle& handle) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        hxEvent::ServiceEvents();
        hxEntity* entity = handle.GetEntity();
        if (entity == nullptr) return false;
        entity->FrameUpdate();
        return handle.GetEntity() != nullptr;
    }
    // Services the queue at the game time given (nothing else runs).
    void ServiceAt(int time) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime = time;
        hxEvent::ServiceEvents();
    }
    // A contact with the entity (or the world) facing back along -x at the point.
    hxTrace Contact(const hxVec3& point, int entityNumber = WORLD_ENTITY_NUM, const char* material = nullptr) {
        hxTrace trace{};
        trace.fraction = 0.5f;
        trace.endPosition = point;
        trace.endOrientation = hxMat3::IDENTITY;
        trace.contact.point = point;
        trace.contact.normal = hxVec3(-1, 0, 0);
        trace.contact.contents = CONTENTS_SOLID;
        trace.contact.entityNumber = entityNumber;
        trace.contact.material = material != nullptr ? materials.FindMaterial(material, false) : nullptr;
        return trace;
    }
    // An entity of class T with a 32-unit box of body contents centred at the point.
    template <class T>
    T* BodyAt(const hxVec3& at, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        T* entity = Spawn<T>(pairs);
        PlaceBox(entity, hxBounds(hxVec3(-16, -16, -16), hxVec3(16, 16, 16)), CONTENTS_BODY, at);
        return entity;
    }
};
