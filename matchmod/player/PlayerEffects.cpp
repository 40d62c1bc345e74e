// The visible signs of a player's powerups on every machine that shows the player: effects on
// joints or at its body, overlays, skins, a looping sound and the flag models of the carrier,
// their removal, and their restart when the player's snapshots resume.
#include "matchmod/player/Player.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientModel.h"
#include "matchmod/entity/ClientEffect.h"

#include <vector>

namespace {

// The sound channel the quad damage's idle hum plays on.
constexpr int QUAD_IDLE_SOUND_CHANNEL = 14;
// The render entity's selector that keeps a model out of one view: a player's is its number + 1.
constexpr int VIEW_SELECTOR_HIDE_IN_VIEW = 0;
const hxVec4 NO_TINT(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec3 NO_OFFSET(0.0f, 0.0f, 0.0f);

wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* entity = gameLocal.ClientEntityFromHandle(handle);
    return entity != nullptr && entity->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(entity) : nullptr;
}

hxEntityHandle HandleOf(const wzClientEffect* effect) {
    return effect != nullptr ? gameLocal.ClientEntityHandle(effect) : hxEntityHandle();
}

}  // namespace

// =============================================================================================
// Starting the signs
// =============================================================================================

void hxPlayer::StartWaitingPowerupEffects() {
    const hxAnimator* animator = AnimatorConst();
    const int joint = animator != nullptr ? animator->FindJoint("origin") : -1;
    const struct {
        bool& pending;
        hxEntityHandle& handle;
        const char* key;
    } waiting[] = {{regenEffectPending, regenEffect, "fx_guard"},
                   {ammoRegenEffectPending, ammoRegenEffect, "fx_ammoregen"},
                   {damageBoostEffectPending, damageBoostEffect, "fx_doubler"}};
    for (const auto& w : waiting) {
        if (!w.pending) continue;
        w.pending = false;
        const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, w.key, nullptr);
        w.handle = HandleOf(PlayEffectOnJoint(effect, joint, NO_OFFSET, hxMat3::IDENTITY, true, NO_OFFSET, false, false,
                                              0, NO_TINT));
    }
}

void hxPlayer::StartPowerupEffects(int kind) {
    // A joint the model lacks, or a player without a skeleton, gives -1: the effect is skipped.
    const auto jointNamed = [this](const char* name) {
        const hxAnimator* animator = AnimatorConst();
        return animator != nullptr ? animator->FindJoint(name) : -1;
    };
    const auto onJoint = [&](const char* key, int joint, const hxVec3& offset, const hxMat3& axis) {
        const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, key, nullptr);
        return PlayEffectOnJoint(effect, joint, offset, axis, true, NO_OFFSET, false, false, 0, NO_TINT);
    };
    const auto atBody = [&](const char* key) {
        const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, key, nullptr);
        return PlayEffectAt(effect, physicsObj.OriginOf(0), physicsObj.AxisOf(0), true, NO_OFFSET, false, false, 0,
                            NO_TINT);
    };
    const auto atRenderOrigin = [&](const char* key) {
        const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, key, nullptr);
        return PlayEffectAt(effect, renderEntity.origin, renderEntity.axis, true, NO_OFFSET, false, false, 0, NO_TINT);
    };
    // Buy-mode signs start once; a dead player gets them when it lives again.
    const auto startOnce = [&](hxEntityHandle& handle, bool& pending, const char* key) {
        if (EffectOf(handle) != nullptr) return;
        if (health <= 0) {
            pending = true;
            return;
        }
        handle = HandleOf(atRenderOrigin(key));
    };
    // The ammo regeneration, guard, doubler and scout share one slot: each stops the last at once.
    const auto replaceArena = [&](bool body, const char* key) {
        if (wzClientEffect* previous = EffectOf(arenaPowerupEffect)) previous->Stop(true);
        arenaPowerupEffect = HandleOf(body ? atBody(key) : atRenderOrigin(key));
    };
    const auto attachFlag = [&](const char* flagModel, const char* effectKey) {
        AttachClientModel("mp_ctf_flag_pole", nullptr);
        AttachClientModel(flagModel, nullptr);
        hxVec3 offset;
        spawnArgs.GetVector("flagEffectOrigin", "0 0 0", offset);
        const int joint = jointNamed(spawnArgs.GetString("flagEffectJoint", ""));
        flagEffect = HandleOf(onJoint(effectKey, joint, offset, physicsObj.AxisOf(0)));
    };
    const bool buyMode = gameLocal.IsBuyingEnabled();

    switch (kind) {
        case POWERUP_KIND_QUAD:
            powerupOverlay = overlayMaterials[0];
            StopEffectByKey("fx_regeneration", false);
            onJoint("fx_quaddamage", jointNamed("chest"), NO_OFFSET, hxMat3::IDENTITY);
            StartSoundByKey("snd_quaddamage_idle", QUAD_IDLE_SOUND_CHANNEL, 0, false, nullptr);
            crawlEffect = gameLocal.GetEffect(spawnArgs, "fx_quaddamage_crawl", nullptr);
            crawlEffectTime = gameLocal.gameTime;
            crawlEffectKind = POWERUP_KIND_QUAD;
            break;
        case POWERUP_KIND_HASTE:
            powerupOverlay = overlayMaterials[1];
            hasteEffect = HandleOf(atBody("fx_haste"));
            break;
        case POWERUP_KIND_REGENERATION:
            if (buyMode) {
                startOnce(regenEffect, regenEffectPending, "fx_guard");
                break;
            }
            powerupOverlay = overlayMaterials[2];
            StopEffectByKey("fx_quaddamage", false);
            onJoint("fx_regeneration", jointNamed("chest"), NO_OFFSET, hxMat3::IDENTITY);
            crawlEffect = gameLocal.GetEffect(spawnArgs, "fx_regeneration", nullptr);
            crawlEffectTime = gameLocal.gameTime;
            crawlEffectKind = POWERUP_KIND_REGENERATION;
            break;
        case POWERUP_KIND_INVISIBILITY: {
            powerupOverlay = overlayMaterials[3];
            const char* skin = spawnArgs.GetString("skin_invisibility", "");
            powerupSkin = skin[0] != '\0' && declManager != nullptr ? declManager->FindSkin(skin, false) : nullptr;
            break;
        }
        case POWERUP_KIND_MARINE_FLAG:
            attachFlag("mp_ctf_marine_flag_world", "fx_ctf_marine_flag_world");
            break;
        case POWERUP_KIND_VORNAK_FLAG:
            attachFlag("mp_ctf_vornak_flag_world", "fx_ctf_vornak_flag_world");
            break;
        case POWERUP_KIND_ONE_FLAG:
            AttachClientModel("mp_ctf_one_flag", nullptr);
            break;
        case POWERUP_KIND_AMMO_REGEN:
            if (buyMode) {
                startOnce(ammoRegenEffect, ammoRegenEffectPending, "fx_ammoregen");
            } else {
                replaceArena(false, "fx_ammoregen");
            }
            break;
        case POWERUP_KIND_GUARD:
            replaceArena(true, "fx_guard");
            break;
        case POWERUP_KIND_DOUBLER:
            replaceArena(false, "fx_doubler");
            break;
        case POWERUP_KIND_SCOUT:
            replaceArena(true, "fx_scout");
            break;
        case POWERUP_KIND_DEADZONE:
            onJoint("fx_deadzone", jointNamed("origin"), NO_OFFSET, hxMat3::IDENTITY);
            break;
        case POWERUP_KIND_DAMAGE_BOOST:
            // Shown the buy-mode way (one effect, started once) however the boost was given.
            startOnce(damageBoostEffect, damageBoostEffectPending, "fx_doubler");
            break;
        default:
            break;
    }
}

// =============================================================================================
// Client models
// =============================================================================================

int hxPlayer::AttachClientModel(const char* defName, const char* shaderName) {
    if (defName == nullptr) return 0;
    const hxDict* def = gameLocal.FindEntityDefDict(defName, false);
    if (def == nullptr) return 0;
    hxClass* object = gameLocal.SpawnClassDef(*def, "wzClientModel");
    if (object == nullptr) return 0;
    auto* model = static_cast<wzClientModel*>(object);
    // The name asked for, not the multiplayer variant found: a removal by that name finds it.
    model->classname = defName;

    hxAngles angles;
    def->GetAngles("angles", "0 0 0", angles);
    const hxMat3 axis = angles.ToMat3();
    hxVec3 origin;
    def->GetVector("origin", "0 0 0", origin);
    model->PlaceAxis(axis);
    model->PlaceOrigin(origin * axis);

    const hxAnimator* animator = AnimatorConst();
    const int joint = animator != nullptr ? animator->FindJoint(def->GetString("joint", "")) : -1;
    model->Bind(this, joint, false);
    if (shaderName != nullptr) model->AssignCustomShader(shaderName);

    // Never in its carrier's own view, and no shadow anywhere.
    model->renderEntity.viewSelectors[VIEW_SELECTOR_HIDE_IN_VIEW] = entityNumber + 1;
    model->renderEntity.noSelfShadow = true;
    model->renderEntity.noShadow = true;
    return gameLocal.ClientEntityHandle(model).GetSpawnId();
}

void hxPlayer::RemoveClientModel(const char* defName) {
    if (defName == nullptr) return;
    RemoveBoundClientModels(defName);
}

void hxPlayer::RemoveClientModels() { RemoveBoundClientModels(nullptr); }

void hxPlayer::RemoveBoundClientModels(const char* defName) {
    // Collected first: deleting one unlinks it from the list being walked.
    std::vector<wzClientEntity*> doomed;
    for (hxLinkNode<wzClientEntity>* node = clientEntities.Next(); node != &clientEntities; node = node->Next()) {
        wzClientEntity* entity = node->Owner();
        if (entity == nullptr || !entity->IsType(wzClientModel::Type)) continue;
        if (defName != nullptr && static_cast<wzClientModel*>(entity)->classname.CompareNoCase(defName) != 0) continue;
        doomed.push_back(entity);
    }
    for (wzClientEntity* entity : doomed) {
        entity->Unbind();
        delete entity;
    }
}

// =============================================================================================
// Snapshots resumed
// =============================================================================================

void hxPlayer::OnSnapshotResumed() {
    hxEntity::OnSnapshotResumed();
    renderEntity.axis = physicsObj.AxisOf(0);
    renderEntity.origin = physicsObj.OriginOf(0);
    teleportFrame = gameLocal.frameNum;
    smoothedOrigin = physicsObj.OriginOf(0);
    for (int kind = 0; kind < MAX_POWERUPS; kind++) {
        if (PowerupActive(kind)) StartPowerupEffects(kind);
    }
    // Without any player model declared the choice could only end the map for want of a default.
    if (declManager != nullptr && declManager->GetNumDecls(DECL_PLAYERMODEL) > 0) UpdateModelSetup(true);
    // The weapon's idle hum stopped with the stale snapshots.
    if (weapon != nullptr) weapon->StartIdleSound();
}
