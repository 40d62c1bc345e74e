// A clip world with a floor far below, a 16 ms frame, and movers spawned from keys; a frame
// services the events due and runs the given entities' frame updates.
#pragma once

#include "matchmod/game/GameCvars.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/physics/ClipFixture.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using KeyPairs = std::initializer_list<std::pair<const char*, const char*>>;

// What a blocker was dealt.
struct DamageLog {
    virtual ~DamageLog() = default;
    std::string damage;
    float damageScale = 0.0f;
};

// Keeps the damage it is dealt instead of reading a definition.
template <typename Base>
class Damageable : public Base, public DamageLog {
public:
    void ReceiveDamage(hxEntity*, hxEntity*, const hxVec3&, const char* damageDefName, float scale, int) override {
        damage = damageDefName;
        damageScale = scale;
    }
};

class MoverFixture : public ClipFixture {
public:
    static constexpr int FRAME = 16;

    template <typename T>
    T* Make(KeyPairs pairs = {}) {
        return Spawn<T>(pairs);
    }

protected:
    void SetUp() override {
        ClipFixture::SetUp();
        LoadWorld({{hxVec3(-2048, -2048, -2080), hxVec3(2048, 2048, -2048)}});
        gameLocal.frameMsec = FRAME;
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME;
        g_debugMover.SetInteger(0);
    }
    void TearDown() override {
        g_debugMover.SetInteger(0);
        // Doors outside a match leave avoid spheres in the registry, which outlives the test.
        aiRegistry.avoids.Clear();
        ClipFixture::TearDown();
    }

    // Spawns T with the base keys, then the extra ones (later keys win).
    template <typename T>
    T* SpawnWith(KeyPairs base, KeyPairs extra) {
        for (const auto& [key, value] : base) gameLocal.spawnArgs.Set(key, value);
        return Spawn<T>(extra);
    }
    void Frame(const std::vector<hxEntity*>& entities) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME;
        hxEvent::ServiceEvents();
        for (hxEntity* entity : entities) entity->FrameUpdate();
    }
    void Frames(const std::vector<hxEntity*>& entities, int count) {
        for (int i = 0; i < count; i++) Frame(entities);
    }
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }
};
