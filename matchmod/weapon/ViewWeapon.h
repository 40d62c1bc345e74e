// wzViewWeapon: the entity that shows the weapon in hand in first person. The player makes it
// once and keeps it across weapon changes; each weapon object dresses it and borrows it. Its
// weapon pointer is borrowed too: the weapon's destructor clears it, and every use checks it, so
// that between two weapons the entity behaves as a plain animated entity.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/AnimatedEntity.h"

// The entity events the view weapon answers or runs on itself.
extern const hxEventDef EV_CallFunction;
extern const hxEventDef EV_HideSurface;

class hxDeclSkin;
class hxMaterial;
class wzWeapon;

class wzViewWeapon : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(wzViewWeapon)

public:
    wzViewWeapon();
    ~wzViewWeapon() override;

    // No contents, no clip mask, no clip model.
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // ---- Overrides of hxAnimatedEntity, in their slot order -----------------------------------
    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;
    // The player presents the entity; it does not think by itself.
    void FrameUpdate() override {}
    // The physics' placement, not the render entity's.
    void RenderTransform(hxVec3& origin, hxMat3& axis) const override;
    void SyncRenderTransform() override;
    void ModelToWorld(hxVec3& point, hxMat3& axis) override;
    // With a weapon in hand its think steps the animation, and the owner's prediction runs that
    // think every client frame: a second step here would run each frame command twice a frame
    // (a shot's sound started twice, its effects and calls doubled).
    void PredictOnClient() override {
        if (weapon == nullptr) StepAnimation();
    }
    void PackSnapshot(hxDeltaBitMsg&) const override {}
    void UnpackSnapshot(hxDeltaBitMsg&) override {}
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;
    bool OnSnapshotStale() override;
    // ---- Added after the base's -----------------------------------------------------------------
    virtual void SetViewModel(const char* modelName, int modBits);

    // Resets the render entity, the sound and the animation, and frees the script object.
    void Clear();
    // Draws and runs the weapon in hand for this frame.
    void PresentWeapon(bool showViewModel);
    void PostGUIEvent(const char* eventName) { pendingGuiEvents.Append(hxStr(eventName)); }
    void SetSkin(const hxDeclSkin* skin);
    void SetSkinByName(const char* skinName);
    void SetOverlayMaterial(const hxMaterial* material) { renderEntity.customShader = material; }

    hxList<hxStr> pendingGuiEvents;
    wzWeapon* weapon = nullptr;

private:
    void Event_CallFunction(const char* functionName);
    // The physics axis with its forward row scaled by the weapon's foreshortening.
    hxMat3 ForeshortenedAxis() const;
};
