// hxStaticEntity, a placed model with collision that follows its "solid" key and visibility, a
// colour fade other entities start, an optional per-frame GUI refresh and an activation that
// toggles two shader parameters; hxFuncEmitter, a particle emitter switched by activation; and
// hxFuncSplat, an emitter that also splats decals and plays sounds on each activation.
#pragma once

#include "matchmod/entity/Entity.h"

extern const hxEventDef EV_Splat;

class hxStaticEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxStaticEntity)

public:
    // Shader parameters these classes drive.
    static constexpr int PARM_TIME_OFFSET = 4;
    static constexpr int PARM_TOGGLE = 5;
    static constexpr int PARM_FLIP = 7;
    static constexpr int PARM_PARTICLE_STOP = 8;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void Conceal() override;
    void Reveal() override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    // Fades from the current colour to that one over the seconds.
    void FadeTo(const hxVec4& color, float seconds);

    int32_t toggleTime = 0;
    bool toggled = false;
    hxVec4 fadeColorFrom = hxVec4(1.0f, 1.0f, 1.0f, 1.0f);
    hxVec4 fadeColorTo = hxVec4(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t fadeBeginTime = 0;
    int32_t fadeFinishTime = 0;
    bool refreshGuis = false;

protected:
    void SetContentsAll(int contents);
    void Event_Activate(hxEntity* activator);
};

class hxFuncEmitter : public hxStaticEntity {
    HX_CLASS_PROTOTYPE(hxFuncEmitter)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    bool emitterOff = false;

protected:
    // Restarts or stops the emission.
    void ToggleEmission();
    void Event_Activate(hxEntity* activator);
};

class hxFuncSplat : public hxFuncEmitter {
    HX_CLASS_PROTOTYPE(hxFuncSplat)

public:
    void Spawn() {}
    void Splat();

protected:
    void Event_Activate(hxEntity* activator);
    void Event_Splat() { Splat(); }
};
