// Render models that exist on one machine only. wzClientModel shows a static or skeletal model
// without animating it; wzAnimatedClientEntity adds an animator, whose skeleton the render world
// asks for through the model callback when it draws the model.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEntity.h"
#include "renderer/RenderDefs.h"

class hxDeclSkin;

class wzClientModel : public wzClientEntity {
    HX_CLASS_PROTOTYPE(wzClientModel)

public:
    wzClientModel();
    // Out of the render world, then the base teardown.
    ~wzClientModel() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Creates or updates the render world's entity, unless a bound master is out of sight.
    void SubmitVisuals() override;
    void FrameUpdate() override;
    void FreeRenderHandles() override;

    // ---- Appended virtual operations, in slot order ------------------------------------------
    virtual hxRenderEntityParms* RenderEntityOf() { return &renderEntity; }
    // False, changing nothing, without a name or a material.
    virtual bool AssignCustomShader(const char* materialName);
    virtual void AssignModel(const char* modelName);
    virtual const hxAnimator* AnimatorConst() const { return nullptr; }
    virtual hxAnimator* AnimatorOf() { return nullptr; }
    // The offset of the visual model from the physical frame; false without one.
    virtual bool VisualOffset(hxVec3&, hxMat3&) { return false; }

    // The render world's callback for the geometry of an animated client model.
    static bool ModelCallback(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view);
    bool UpdateRenderEntity(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view);
    void UpdateRenderTransform();
    void UpdateRenderModel();
    void UpdateVisuals();
    void AssignSkin(const hxDeclSkin* skin);
    // A decal on the model's surfaces, turned by a random angle.
    void ProjectOverlay(const hxVec3& origin, const hxVec3& direction, float size, const char* materialName);

    hxRenderEntityParms renderEntity;
    int32_t modelDefHandle = -1;
    hxStr classname;

protected:
    // The plain model path of AssignModel, after the render handles are freed.
    void AssignPlainModel(const char* modelName);
};

class wzAnimatedClientEntity : public wzClientModel {
    HX_CLASS_PROTOTYPE(wzAnimatedClientEntity)

public:
    wzAnimatedClientEntity() = default;
    ~wzAnimatedClientEntity() override;

    void Spawn();

    void FrameUpdate() override;
    // A model definition first, else a plain model.
    void AssignModel(const char* modelName) override;
    const hxAnimator* AnimatorConst() const override { return &animator; }
    hxAnimator* AnimatorOf() override { return &animator; }
    virtual void StepAnimation();

    hxAnimator animator;
};
