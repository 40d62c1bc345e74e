// The fixture of the client-side entity tests: the entity fixture with a render world that keeps
// the records it is given, test render models, declarations of models, skins, materials and
// sounds in front of the entity definitions, and a sound system whose emitters record their
// starts. Client entities are made through their type records, as the game makes them.
#pragma once

#include "baselib/geometry/Plane.h"
#include "matchmod/script/Event.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RenderDecls.h"

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

// Keeps the entity records by handle, counting creations, updates and frees, and the overlays.
class ClientWorld final : public hxRenderWorld {
public:
    int created = 0;
    int updated = 0;
    int freed = 0;
    std::map<int, hxRenderEntityParms> live;
    struct Overlay {
        int handle;
        hxPlane planes[2];
        const hxMaterial* material;
    };
    std::vector<Overlay> overlays;

    int CreateEntityDef(const hxRenderEntityParms& parms) override {
        const int handle = next++;
        live[handle] = parms;
        created++;
        return handle;
    }
    void UpdateEntityDef(int handle, const hxRenderEntityParms& parms) override {
        live[handle] = parms;
        updated++;
    }
    void FreeEntityDef(int handle) override {
        live.erase(handle);
        freed++;
    }
    void ProjectOverlay(int handle, const hxPlane* planes, const hxMaterial* material) override {
        overlays.push_back({handle, {planes[0], planes[1]}, material});
    }

private:
    int next = 0;
};

class ClientFixture : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedModels = renderModelManager;
        savedDecls = declManager;
        savedSound = soundSystem;
        renderModelManager = &models;
        declManager = &renderDecls;
        soundSystem = &sound;
        gameLocal.renderWorld = &world;
        gameLocal.newFrame = true;
        TestCommon().Clear();
    }
    void TearDown() override {
        // Client entities go before the world they are in.
        while (wzClientEntity* entity = gameLocal.clientSpawnedEntities.First()) delete entity;
        gameLocal.renderWorld = nullptr;
        renderModelManager = savedModels;
        declManager = savedDecls;
        soundSystem = savedSound;
        TestCommon().editorActive = false;
        EntityFixture::TearDown();
    }
    // Made through the type record of the class name and spawned with the pairs.
    template <typename T>
    T* Make(const char* className, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Clear();
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        hxClass* object = hxClass::GetClass(className)->create();
        object->CallSpawn();
        return static_cast<T*>(object);
    }
    hxRecordingSoundEmitter* EmitterOf(const wzClientEntity* entity) const {
        return sound.Emitter(1, entity->refSound.emitterHandle);
    }
    int SoundStarts(const wzClientEntity* entity) const {
        const hxRecordingSoundEmitter* emitter = EmitterOf(entity);
        return emitter != nullptr ? emitter->starts : 0;
    }
    bool Warned(const std::string& text) const {
        for (const std::string& warning : TestCommon().warnings) {
            if (warning == text) return true;
        }
        return false;
    }

    ClientWorld world;
    hxTestModelManager models;
    hxRenderDeclManager renderDecls{&decls};
    hxRecordingSoundSystem sound;

private:
    hxRenderModelManager* savedModels = nullptr;
    hxDeclManager* savedDecls = nullptr;
    hxSoundSystem* savedSound = nullptr;
};
