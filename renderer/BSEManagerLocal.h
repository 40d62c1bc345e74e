// wzBSEManagerLocal: the engine's effects manager. It shows an effect declaration's timeline in
// the effect's render world through render entities, lights, decals and sounds of its own, and
// counts the effects alive in each class so that the game can hold a class to a limit.
#pragma once

#include "framework/BSEManager.h"
#include "renderer/RenderDefs.h"

#include <cstdint>
#include <vector>

class hxRenderWorld;
class wzDeclEffect;
struct hxBSEEffectState;

class wzBSEManagerLocal final : public wzBSEManager {
public:
    static constexpr int NUM_EFFECT_CLASSES = 256;

    bool IsEffectFiltered(const char* name, int effectClass) const override;
    void StartFrame() override;
    void EndFrame() override;
    void Init() override;
    void Shutdown() override;
    void FinishLevelLoad() override;
    bool CanPlayEffect(int effectClass) override;
    float EffectDuration(const wzRenderEffectLocal* effect) const override;

    // The render world's side. Begin gives false when the effect cannot be shown (no declaration,
    // the manager not running); Update gives true once the effect has ended.
    bool BeginEffect(hxRenderWorld& world, wzRenderEffectLocal& effect, int time);
    bool UpdateEffect(wzRenderEffectLocal& effect, int time);
    void StopEffect(wzRenderEffectLocal& effect);
    // Frees what the effect shows (render entities, lights) and stops its sounds.
    void FreeEffect(wzRenderEffectLocal& effect);
    bool NeedsSound(const hxRenderEffectParms& parms) const;
    // The render system's frame start: sprites face the view the frame draws.
    void StartRenderFrame(const hxRenderViewParms* view);
    // A declaration that goes ends every effect that shows it.
    void ForgetDeclaration(const wzDeclEffect* decl);

    int LiveEffects() const { return static_cast<int>(live.size()); }
    int LiveEffectsOfClass(int effectClass) const;
    // Game frames started so far, and whether one is open now.
    uint32_t FrameCount() const { return frameCount; }
    bool InFrame() const { return inFrame; }

private:
    friend struct hxBSEEffectState;
    void Forget(hxBSEEffectState* state);

    std::vector<hxBSEEffectState*> live;
    int classCounts[NUM_EFFECT_CLASSES] = {};
    hxVec3 viewOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 viewAxis = hxMat3::IDENTITY;
    uint32_t frameCount = 0;
    bool inFrame = false;
    bool running = false;
};

extern wzBSEManagerLocal bseManagerLocal;
// What the engine hands the game module in its import record.
extern wzBSEManager* bseManager;
