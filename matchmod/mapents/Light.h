// hxLight: the map entity that owns one render light. It keeps the light in step with its
// physics, steps through brightness levels on activation, blinks, flickers, fades, takes its
// colour from another entity's GUI, breaks, and sends its level, colour and radius to clients.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"
#include "renderer/RenderDefs.h"

class hxLight : public hxEntity {
    HX_CLASS_PROTOTYPE(hxLight)

public:
    hxLight();
    ~hxLight() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The editor's live change: the sound and the render light refilled from the dictionary (or
    // the light's own arguments).
    void ApplySpawnArgChanges(const hxDict* source = nullptr) override;
    void FrameUpdate() override;
    void SubmitVisuals() override;
    void AssignColorRGB(float red, float green, float blue) override;
    hxVec3 ColorVec3() const override;
    void AssignColorVec4(const hxVec4& color) override;
    hxVec4 ColorVec4() const override;
    void DropLightDef() override;
    bool SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    void OpenEditorTool() override;
    void PredictOnClient() override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;

    void TurnOn();
    void TurnOff();
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    void FadeTo(const hxVec4& color, float seconds);
    void AssignShader(const char* materialName);
    void AssignLightParm(int index, float value);
    void AssignRadius(float radius);
    void AssignRadiusXYZ(float x, float y, float z);
    void AssignLightParms(float red, float green, float blue, float alpha);
    void ApplyLevel();
    void BecomeBroken(hxEntity* activator);
    // Every spawn argument but the editor's and the parser's own.
    void ExportSpawnArgs(hxDict& out) const;
    hxLight* MasterLight() const;

    // The event that tells clients the light broke.
    static constexpr int EVENT_BECOMEBROKEN = 5;

    hxRenderLightParms renderLight;
    hxVec3 lightOffset{0.0f, 0.0f, 0.0f};
    hxMat3 lightAxisOffset = hxMat3::IDENTITY;
    int lightDefHandle = -1;
    hxStr brokenModelName;
    int levelCount = 0;
    int activeLevel = 0;
    hxVec3 fullColor{0.0f, 0.0f, 0.0f};
    bool breaksOnActivate = false;
    int activateCount = 0;
    int activateTally = 0;
    // The light whose sound emitter this one shares; a handle, so a removed master stops resolving.
    hxEntityHandle masterLight;
    hxVec4 fadeStartColor{1.0f, 1.0f, 1.0f, 1.0f};
    hxVec4 fadeEndColor{1.0f, 1.0f, 1.0f, 1.0f};
    int fadeStartTime = 0;
    int fadeEndTime = 0;
    hxEntityHandle guiSourceEntity;
    float flickerWait = 0.0f;
    float flickerRandom = 0.0f;
    bool soundHaltedByOff = false;

private:
    void ApplyColorRule();
    void PushLight();
    void PushModel();
    // The blink part of turning on or off; false without its sound key.
    bool StartBlink(const char* soundKey, const hxEventDef* done, const char* materialKey);
    bool EmitterPlaying() const;

    void Event_SetShader(const char* materialName) { AssignShader(materialName); }
    void Event_GetLightParm(int index);
    void Event_SetLightParm(int index, float value) { AssignLightParm(index, value); }
    void Event_SetLightParms(float r, float g, float b, float a) { AssignLightParms(r, g, b, a); }
    void Event_SetRadiusXYZ(float x, float y, float z) { AssignRadiusXYZ(x, y, z); }
    void Event_SetRadius(float radius) { AssignRadius(radius); }
    void Event_Hide();
    void Event_Show();
    void Event_On() { TurnOn(); }
    void Event_Off() { TurnOff(); }
    void Event_ToggleOnOff(hxEntity* activator);
    void Event_SetSoundHandles();
    void Event_FadeOut(float seconds) { FadeOut(seconds); }
    void Event_FadeIn(float seconds) { FadeIn(seconds); }
    void Event_SetLightGUI(const char* entityName);
    void Event_SetCurrentLightLevel(int level);
    void Event_SetMaxLightLevel(int level);
    void Event_IsOn();
    void Event_BecomeBroken(hxEntity* activator, float turnOff);
    void Event_DoneBlinking();
    void Event_DoneBlinkingOff();
    void Event_Earthorvan(float requirePvs);
    void Event_LightTimer();
};
