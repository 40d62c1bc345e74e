// hxRenderSystem: the render system as the engine core reaches it. A dedicated server never
// starts OpenGL, so only the start, the stop and the answers about the graphics exist so far.
#pragma once

#include "baselib/math/Vector.h"

class hxMaterial;

class hxRenderSystem {
public:
    virtual ~hxRenderSystem() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsOpenGLRunning() const = 0;
    // Whether OpenGL has been started; a program without graphics never starts it.
    virtual bool IsGLStarted() const = 0;
    virtual void StopOpenGL() = 0;
    // Frees the special-effect objects of the map being left.
    virtual void ClearPostProcessEffects() = 0;
    // The first flag marks an older graphics architecture.
    virtual void GetCardCaps(bool& oldCard, bool& nv10or20) = 0;
    // Runs a pending end-of-frame operation once and forgets it.
    virtual void RunDeferredEndFrame() = 0;
    // Sets or clears the bit of a special effect, and sets one float parameter of one.
    virtual void SetPostProcessEffect(int effect, bool enabled) = 0;
    virtual void SetPostProcessParm(int effect, int parameter, float value) = 0;
    // Texture-usage tracking over a cinematic: mode 0 starts it (frame rate, camera name), mode
    // 1 marks a view built (frame number, no name), mode 2 stops it (frame rate, no name).
    virtual void TrackTextureUsage(int mode, int number, const char* name) = 0;
    // The debug graph and the 2D drawing of the HUD pass (640 x 480 units). Nothing is drawn
    // without a window, so the base keeps nothing.
    virtual void PlotDebugGraphValue(float, float, float, const hxVec4&) {}
    virtual void SetDrawColor(float, float, float, float) {}
    virtual void DrawImageRect(float, float, float, float, float, float, float, float, const hxMaterial*) {}
    // The player view's screen effects: the colour as one vector, and rendering into a crop of
    // the screen that is copied to an image and undone. Without a window none of it draws.
    virtual void SetDrawColorVec(const hxVec4& colour) { SetDrawColor(colour.x, colour.y, colour.z, colour.w); }
    virtual void CropRenderSize(int, int, bool, bool) {}
    virtual void CopyRenderToImage(const char*) {}
    virtual void UnCrop() {}
};

// The engine's render system; always set.
extern hxRenderSystem* renderSystem;

// Render threading around an engine reload and the shutdown; there is no render thread here.
bool R_SuspendSMP();
void R_SetSavedSMPState(bool state);
