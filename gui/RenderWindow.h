// hxRenderWindow: a small scene in a private render world (a main model, two attachments and
// up to five lights) built from the window's variables and drawn into its rectangle.
#pragma once

#include "gui/Window.h"
#include "renderer/RenderDefs.h"

class hxMD5Anim;
class hxRenderWorld;

class hxRenderWindow : public hxWindow {
public:
    static constexpr int NUM_SLOTS = 3;
    static constexpr int NUM_LIGHTS = 5;

    hxRenderWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxRenderWindow() override;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void DrawContents(int time, float x, float y) override;

    void BuildWorld();
    void UpdateEntities(int time);
    int BuildCount() const { return buildCount; }

    hxRenderWorld* world = nullptr;
    hxRenderEntityParms entities[NUM_SLOTS];
    int entityDefs[NUM_SLOTS] = {-1, -1, -1};
    hxRenderLightParms lightParms[NUM_LIGHTS];
    int lightDefs[NUM_LIGHTS] = {-1, -1, -1, -1, -1};
    bool lightEnabled[NUM_LIGHTS] = {true, false, false, false, false};
    hxWinStr modelName[NUM_SLOTS];
    hxWinStr jointName[NUM_SLOTS];
    hxWinStr animName[NUM_SLOTS];
    hxWinStr animClass[NUM_SLOTS];
    hxWinStr skinName[NUM_SLOTS];
    hxWinStr shaderParms[NUM_SLOTS][MAX_ENTITY_SHADER_PARMS];
    hxWinStr colors[NUM_SLOTS];
    hxWinVec4 lightOrigin[NUM_LIGHTS];
    hxWinVec4 lightColor[NUM_LIGHTS];
    hxWinVec4 modelOrigin;
    hxWinVec4 modelRotate;
    hxWinVec4 viewOffset;
    hxWinStr customShader;
    hxStr needUpdate;
    bool needRebuild = true;
    bool updateAnimation = true;
    hxRenderViewParms renderView;
    const hxMD5Anim* anims[NUM_SLOTS] = {nullptr, nullptr, nullptr};
    int animLength[NUM_SLOTS] = {0, 0, 0};
    int animEndTime[NUM_SLOTS] = {0, 0, 0};

private:
    bool BuildSlot(int slot);
    void FreeJoints(int slot);
    void SetupAnimations(int time);
    // Poses the slot's joints at the time; a cycle that has ended starts again at that time.
    void AnimateSlot(int slot, int time);
    int buildCount = 0;
};
