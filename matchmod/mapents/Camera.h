// hxCamera: an entity that can drive the local player's view during a cinematic or show the
// portal sky, and its kinds: the placed view camera, the portal-sky camera, the camera that
// follows a recorded playback and the camera that plays an md5camera animation. The game-local
// object reads its spawn arguments ("disconnect", "ignore_enemies", "instantSkip").
#pragma once

#include "baselib/math/Interpolate.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

class hxDeclCameraDef;
class hxMD5CameraAnim;
class wzDeclPlayback;

// The camera's family numbers these; the effect entity answers them too.
extern const hxEventDef EV_Start;
extern const hxEventDef EV_Stop;
extern const hxEventDef EV_IsActive;

class hxCamera : public hxEntity {
    HX_CLASS_PROTOTYPE(hxCamera)

public:
    void Spawn() {}
    // The view the camera shows, written into the record; a null record is ignored.
    virtual void GetViewParms(hxRenderViewParms* view) = 0;
    // Ends the camera's use; the base does nothing.
    virtual void Stop() {}
    // The entity's render view, filled by the camera.
    hxRenderViewParms* CameraViewOf() override;
};

class hxCameraView : public hxCamera {
    HX_CLASS_PROTOTYPE(hxCameraView)

public:
    hxCameraView();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void GetViewParms(hxRenderViewParms* view) override;
    void Stop() override;
    float CurrentFov();

    hxInterpolate<float> fovSetting;
    // Handles resolved at each use: a removed carrier or target simply stops counting.
    hxEntityHandle attachedTo;
    hxEntityHandle attachedView;

private:
    void ResetFov(float fov);
    void Event_Activate(hxEntity* activator);
    void Event_SetAttachments();
    void Event_SetFOV(float fov) { ResetFov(fov); }
    void Event_BlendFOV(float beginFov, float endFov, float seconds);
    void Event_GetFOV();
};

class wzCameraPortalSky : public hxCamera {
    HX_CLASS_PROTOTYPE(wzCameraPortalSky)

public:
    void Spawn();
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) { Spawn(); }
    void GetViewParms(hxRenderViewParms* view) override;
};

class wzCameraPlayback : public hxCamera {
    HX_CLASS_PROTOTYPE(wzCameraPlayback)

public:
    void Spawn();
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) { Spawn(); }
    void GetViewParms(hxRenderViewParms* view) override;

    int pathStartTime = 0;
    const wzDeclPlayback* playback = nullptr;
};

class hxCameraAnim : public hxCamera {
    HX_CLASS_PROTOTYPE(hxCameraAnim)

public:
    ~hxCameraAnim() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void GetViewParms(hxRenderViewParms* view) override;
    void Stop() override;
    void Start();

    // The first animation of the definition, or null.
    const hxMD5CameraAnim* Animation() const;
    // Whether the camera is playing: the game's current camera, or, where there is no local
    // player whose view it could take (a dedicated server), started and not yet stopped.
    bool IsPlaying() const;
    // The raw frame (cuts not counted) and the blend towards the next at the game time.
    void FrameAt(int gameTime, int& rawFrame, float& blend) const;

    int threadNum = 0;
    hxVec3 offset{0.0f, 0.0f, 0.0f};
    int cycleStartTime = 0;
    int cycle = 1;
    const hxDeclCameraDef* cameraDef = nullptr;
    int lastFrame = -1;
    hxEntityHandle activator;

private:
    void LookUpDefinition();
    // The length of one cycle in ms: the frames that are shown, cuts excluded.
    int CycleMs(const hxMD5CameraAnim& anim) const;
    void Event_Start() { Start(); }
    void Event_Stop() { Stop(); }
    void Event_Activate(hxEntity* activatedBy);
    void Event_IsActive();
    void Event_SetCallback();
};
