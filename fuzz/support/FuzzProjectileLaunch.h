// The projectile launch run two fuzz targets share: the first 32 bytes are the run's choices and
// a contact (flags, the time since fire, the contact's normal, contents, struck entity and
// identifier, the surface, the frame count and the target's own choice), the rest the
// definition's pairs. The projectile is prepared, launched, made to hit the contact, flown for a
// few frames and killed; a bad key may end the map; nothing crashes, and the projectile and
// whatever it spawned go.
#pragma once

#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzPlayerRoom.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "renderer/Material.h"
#include "tests/support/TestDeclManager.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fuzzprojectile {

constexpr size_t CHOICE_BYTES = 32;

inline float FloatAt(const uint8_t* p) {
    uint32_t bits = 0;
    std::memcpy(&bits, p, 4);
    return std::bit_cast<float>(bits);
}

inline int32_t IntAt(const uint8_t* p) {
    uint32_t bits = 0;
    std::memcpy(&bits, p, 4);
    return static_cast<int32_t>(bits);
}

// Surfaces with the flags an impact reads: bounce, nodamage, noimpact.
inline const hxMaterial* SurfaceMaterial(int which) {
    static hxTestDeclManager surfaces;
    static bool defined = false;
    if (!defined) {
        defined = true;
        surfaces.Define("textures/bounce", "{ solid bounce }");
        surfaces.Define("textures/nodamage", "{ solid nodamage }");
        surfaces.Define("textures/noimpact", "{ solid noimpact }");
    }
    static const char* const names[3] = {"textures/bounce", "textures/nodamage", "textures/noimpact"};
    return surfaces.FindMaterial(names[which], false);
}

}  // namespace fuzzprojectile

// newProjectile gets the top five bits of byte 31.
inline int FuzzProjectileLaunch(const uint8_t* data, size_t size, hxProjectile* (*newProjectile)(int kind)) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}});
        FuzzDecls().DefineEntity("damage_fuzz", {{"damage", "10"}, {"radius", "100"}});
        FuzzDecls().DefineEntity("projectile_child", {{"classname", "projectile_child"}, {"spawnclass", "hxProjectile"}, {"speed", "50"}});
        // The warheads a definition may name: a projectile, a guided one and an entity that is none.
        FuzzDecls().DefineEntity("projectile_warhead", {{"spawnclass", "hxGuidedProjectile"}, {"speed", "80"}});
        FuzzDecls().DefineEntity("not_a_projectile", {{"spawnclass", "hxEntity"}});
    }
    hxPlayer* player = FuzzRoomPlayer();
    if (size < fuzzprojectile::CHOICE_BYTES) return 0;
    TestCommon().Clear();
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.newFrame = true;

    const uint8_t flags = data[0];
    gameLocal.isMultiplayer = (flags & 1) != 0;
    g_predictedProjectiles.SetInteger((flags & 2) != 0 ? 1 : 0);
    const float timeSinceFire = float(data[1]) * 0.05f;
    hxTrace trace{};
    trace.fraction = 0.5f;
    trace.endPosition = hxVec3(fuzzprojectile::FloatAt(data + 2), 0.0f, 32.0f);
    trace.endOrientation = hxMat3::IDENTITY;
    trace.contact.normal = hxVec3(fuzzprojectile::FloatAt(data + 6), fuzzprojectile::FloatAt(data + 10), fuzzprojectile::FloatAt(data + 14));
    trace.contact.point = trace.endPosition;
    trace.contact.contents = fuzzprojectile::IntAt(data + 18);
    trace.contact.entityNumber = fuzzprojectile::IntAt(data + 22) % 4;
    if (trace.contact.entityNumber == 3) trace.contact.entityNumber = WORLD_ENTITY_NUM;
    if (trace.contact.entityNumber == 2 && player != nullptr) trace.contact.entityNumber = player->entityNumber;
    trace.contact.clipId = fuzzprojectile::IntAt(data + 26);
    const int surface = data[30] % 4;
    trace.contact.material = surface < 3 ? fuzzprojectile::SurfaceMaterial(surface) : nullptr;
    const uint8_t frames = data[31] % 8;
    const int kind = data[31] >> 3;

    hxDict pairs;
    FuzzReadPairs(data + fuzzprojectile::CHOICE_BYTES, size - fuzzprojectile::CHOICE_BYTES, pairs);
    std::vector<std::pair<std::string, std::string>> def;
    for (int i = 0; i < pairs.Count(); i++) def.emplace_back(pairs.PairAt(i)->Key().Text(), pairs.PairAt(i)->Value().Text());

    gameLocal.spawnArgs.Clear();
    for (const auto& [key, value] : def) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
    hxProjectile* projectile = newProjectile(kind);
    if (!FuzzStep([&] { projectile->CallSpawn(); })) {
        delete projectile;
        projectile = nullptr;
    }
    gameLocal.spawnArgs.Clear();
    if (projectile != nullptr) {
        const hxEntityHandle handle(projectile);
        hxEntity* owner = (flags & 4) != 0 ? player : nullptr;
        FuzzStep([&] {
            projectile->PrepareToLaunch(owner, hxVec3(0, 0, 32), hxVec3(1, 0, 0), nullptr, nullptr);
            projectile->Launch(hxVec3(0, 0, 32), hxVec3(1, 0, 0), hxVec3(0, 0, 0), timeSinceFire, 1.0f);
        });
        if (hxProjectile* p = static_cast<hxProjectile*>(handle.GetEntity())) {
            FuzzStep([&] {
                bool touched = false;
                p->HandleImpactEx(trace, trace.contact.normal * -400.0f, touched);
            });
        }
        for (int i = 0; i < frames; i++) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += 16;
            FuzzStep([] { hxEvent::ServiceEvents(); });
            if (hxEntity* e = handle.GetEntity()) FuzzStep([&] { e->FrameUpdate(); });
        }
        if (hxProjectile* p = static_cast<hxProjectile*>(handle.GetEntity())) {
            FuzzStep([&] { p->OnKilled(nullptr, nullptr, 1, hxVec3(1, 0, 0), -1); });
        }
    }
    // Everything the run spawned but the player goes, with its events.
    std::vector<hxEntityHandle> spawned;
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        if (e != player) spawned.emplace_back(e);
    }
    for (const hxEntityHandle& h : spawned) {
        if (hxEntity* e = h.GetEntity()) FuzzStep([&] { delete e; });
    }
    hxEvent::ClearEventList();
    gameLocal.isMultiplayer = false;
    return 0;
}
