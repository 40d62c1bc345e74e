// The least render system of the dedicated server: it starts and stops, and reports that no
// graphics run.
#include "renderer/RenderSystem.h"

#include "framework/CVar.h"

#include <cstdint>
#include <string>

namespace {

hxCVar r_mode("r_mode", "3", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE | CVF_MOTD_STATS,
              "video mode number");
hxCVar r_fullscreen("r_fullscreen", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "0 = windowed, 1 = full screen");
hxCVar r_videoSettingsFailed("r_videoSettingsFailed", "0", CVF_INTEGER,
                             "set to 1 after startup if the current video settings failed");

class hxRenderSystemLocal final : public hxRenderSystem {
public:
    void Init() override { initialized = true; }
    void Shutdown() override { initialized = false; }
    bool IsInitialized() const override { return initialized; }
    bool IsOpenGLRunning() const override { return false; }
    bool IsGLStarted() const override { return false; }
    void StopOpenGL() override {}
    void ClearPostProcessEffects() override {}
    void GetCardCaps(bool& oldCard, bool& nv10or20) override {
        oldCard = false;
        nv10or20 = false;
    }
    void RunDeferredEndFrame() override {}
    // Nothing is drawn: only the bits of the effects 0-31 are kept, and no parameter.
    void SetPostProcessEffect(int effect, bool enabled) override {
        if (effect < 0 || effect >= 32) return;
        const uint32_t bit = 1u << effect;
        effectBits = enabled ? (effectBits | bit) : (effectBits & ~bit);
    }
    void SetPostProcessParm(int, int, float) override {}
    // No textures are loaded here: what is kept is which cinematic is tracked, at what frame
    // rate, and how many of its views were built.
    void TrackTextureUsage(int mode, int number, const char* name) override {
        switch (mode) {
            case 0:
                tracking = true;
                trackedRate = number;
                trackedName = name != nullptr ? name : "";
                trackedViews = 0;
                break;
            case 1:
                if (tracking) {
                    trackedViews++;
                    lastTrackedFrame = number;
                }
                break;
            case 2:
                tracking = false;
                break;
            default:
                break;
        }
    }

private:
    bool tracking = false;
    int trackedRate = 0;
    int trackedViews = 0;
    int lastTrackedFrame = 0;
    std::string trackedName;
    bool initialized = false;
    uint32_t effectBits = 0;
};

hxRenderSystemLocal renderSystemLocal;
bool smpState = false;

}  // namespace

hxRenderSystem* renderSystem = &renderSystemLocal;

bool R_SuspendSMP() {
    const bool previous = smpState;
    smpState = false;
    return previous;
}

void R_SetSavedSMPState(bool state) { smpState = state; }
