// wzEffect: the map entity that plays one effect declaration where it stands, toggled by
// "activate", aimed at a null target on request, and sent in every client's snapshot.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

class wzClientEffect;
class wzDeclEffect;

class wzEffect : public hxEntity {
    HX_CLASS_PROTOTYPE(wzEffect)

public:
    wzEffect();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void ApplySpawnArgChanges(const hxDict* source = nullptr) override;
    void FrameUpdate() override;
    void RequestVisualUpdate() override;
    void ReleaseVisuals() override;
    void OpenEditorTool() override;
    void PredictOnClient() override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    // It runs while a client effect is bound to it.
    bool EffectRunning() const { return clientEntities.Num() > 0; }
    // The running client effect, while its handle resolves.
    wzClientEffect* RunningEffect() const;

    bool loop = false;
    bool lookAtTarget = false;
    const wzDeclEffect* effect = nullptr;
    hxVec3 endOrigin{0.0f, 0.0f, 0.0f};
    hxEntityHandle clientEffect;   // over the client-entity table; 0 none

private:
    // Plays the declaration on the entity's render frame and copies its colour to the effect.
    void StartEffect(bool looping);
    // Starts it, warning where a view exists and nothing played, then aims it.
    void StartOrWarn();
    void CopyColorTo(wzClientEffect* played) const;

    void Event_Activate(hxEntity* activator);
    void Event_LookAtTarget();
    void Event_Earthorvan(float check);
    void Event_Start();
    void Event_Stop();
    void Event_Attenuate(float value);
    void Event_IsActive();
};
