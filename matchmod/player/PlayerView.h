// hxPlayerView: what a player's view shows over the world: the timed effects others start
// (damage blobs, tunnel and double vision, kicks, shake, fades and flashes) and the drawing of a
// frame through the render system's 2D forms on the 640 x 480 virtual screen.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"
#include "renderer/RenderDefs.h"

class hxBounds;
class hxDict;
class hxMaterial;
class hxPlayer;
class hxRestoreGame;
class hxSaveGame;
class hxUserInterface;

struct hxPlayerView {
    static constexpr int MAX_SCREEN_BLOBS = 8;
    // Damage within this many ms of the last counted one starts only tunnel vision.
    static constexpr int DAMAGE_GATE_MSEC = 150;
    // The cap of every kick component, in degrees.
    static constexpr float MAX_KICK_DEGREES = 70.0f;
    // Flags of DrawSceneAndOverlays: bit 8 skips the scene, bit 4 the overlays.
    static constexpr int DRAW_NO_SCENE = 8;
    static constexpr int DRAW_NO_OVERLAYS = 4;

    struct ScreenBlob {
        const hxMaterial* material = nullptr;
        float x = 0.0f;
        float y = 0.0f;
        float w = 0.0f;
        float h = 0.0f;
        float s1 = 0.0f;
        float t1 = 0.0f;
        float s2 = 0.0f;
        float t2 = 0.0f;
        int finishTime = 0;   // game time, ms
        int startFade = 0;
        float driftAmount = 0.0f;
    };

    hxPlayerView();

    void AttachPlayer(hxPlayer* owner);
    void ClearEffects();
    void DamageImpulse(const hxVec3& localKickDir, const hxDict* damageDef);
    void StartRecoil(const hxDict& weaponArgs);
    hxAngles KickAngles() const;
    void ShakeView(hxVec3& originOffset, hxAngles& angleOffset, const hxBounds& bounds) const;
    void StartFade(float red, float green, float blue, float alpha, int duration);
    void Flash(int duration);
    void DrawView(hxUserInterface* hudGui);
    void DrawSceneAndOverlays(hxUserInterface* hudGui, const hxRenderViewParms* view, int flags);
    void DrawDoubleVision(const hxRenderViewParms* view, int amount);

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // In save order.
    ScreenBlob screenBlobs[MAX_SCREEN_BLOBS];
    int dvFinishTime = 0;
    const hxMaterial* dvMaterial = nullptr;
    const hxMaterial* dvMaterialBlend = nullptr;
    float dvScale = 1.0f;
    int kickFinishTime = 0;
    hxAngles kickAngles{0.0f, 0.0f, 0.0f};
    bool effectFlag = false;   // only kept and saved
    const hxMaterial* tunnelMaterial = nullptr;
    const hxMaterial* armourMaterial = nullptr;
    const hxMaterial* bloodsprayMaterial = nullptr;
    float lastDamageTime = 0.0f;   // game seconds
    float shakeFinishTime = 0.0f;
    float shakeScale = 1.0f;
    float tvScale = 1.0f;
    int tvFinishTime = 0;
    int tvStartTime = 0;
    hxVec4 fadeColor{0.0f, 0.0f, 0.0f, 0.0f};
    hxVec4 fadeToColor{0.0f, 0.0f, 0.0f, 0.0f};
    hxVec4 fadeFromColor{0.0f, 0.0f, 0.0f, 0.0f};
    float fadeRate = 0.0f;
    int fadeTime = 0;   // high-water time the fade ends at; 0 while none runs
    hxPlayer* player = nullptr;
    hxRenderViewParms renderView{};   // only kept and saved

private:
    void ScreenFade();
    void DrawDoubleVisionQuads(float shift);
    void RenderPortalSky(const hxRenderViewParms* view, int renderFlags);
};
