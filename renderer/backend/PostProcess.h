// The two full-screen special effects the game switches on: a depth blur composed over the frame
// at the 2D view after a 3D one, and additive light sprites drawn after a 3D view's depth fill.
#pragma once

#include "baselib/math/Vector.h"

#include <cstdint>

class hxImage;
class hxMaterial;
class hxPBufferImage;
class hxRenderWorld;
class wzGLSLShaderStage;
struct hxPostProcessCommand;

// The effect bits of hxRenderSystemLocal::effectBits.
constexpr uint32_t EFFECT_DEPTH_BLUR = 1;
constexpr uint32_t EFFECT_LIGHT_SPRITES = 2;
constexpr int POST_PROCESS_PARMS = 12;
constexpr int MAX_LIGHT_SPRITES = 100;
// The sizes of the effects' two targets; both effects share the targets' names.
constexpr int DEPTH_BLUR_TARGET_SIZE = 256;
constexpr int LIGHT_SPRITE_TARGET_SIZE = 512;
constexpr float LIGHT_SPRITE_SIZE = 300.0f;

struct hxDepthBlurEffect {
    hxPBufferImage* depthTarget = nullptr;
    hxPBufferImage* blurTarget = nullptr;
    const hxMaterial* material = nullptr;
    float* registers = nullptr;   // one per material register, 16-byte aligned
    float parms[POST_PROCESS_PARMS] = {0.694f, 0.694f, 0.694f, 1.0f, 4.0f, 0.31f, 0.5f, 500.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int fills = 0;   // counted for the statistics and the tests
    int steps = 0;
};

struct hxLightSpriteEffect {
    wzGLSLShaderStage* stage = nullptr;
    int32_t lightLocIndex = -1;
    int32_t lightColorIndex = -1;
    int32_t lightSizeIndex = -1;
    int32_t lightMinDistanceIndex = -1;
    hxPBufferImage* depthTarget = nullptr;
    hxPBufferImage* blurTarget = nullptr;
    const hxMaterial* material = nullptr;
    float lightOrigin[MAX_LIGHT_SPRITES][3] = {};
    float lightColor[MAX_LIGHT_SPRITES][3] = {};
    float lightSize[MAX_LIGHT_SPRITES] = {};
    int32_t lightCount = 0;
    float* registers = nullptr;
    float parms[POST_PROCESS_PARMS] = {};
    int fills = 0;
    int sprites = 0;   // sprites drawn, counted for the tests
};

extern hxDepthBlurEffect* depthBlurEffect;
extern hxLightSpriteEffect* lightSpriteEffect;
extern const hxMaterial* lightSpriteMaterial;

// The effect of that bit, made when ARB2 is allowed and it does not exist yet; null when its
// targets cannot be made (the effect then stays uncreated and nothing draws).
hxDepthBlurEffect* R_CreateDepthBlurEffect();
hxLightSpriteEffect* R_CreateLightSpriteEffect(const hxRenderWorld* world);
// The first 100 non-empty light definitions of the world: origins, unit colours, sizes.
void R_StoreEffectLights(hxLightSpriteEffect& effect, const hxRenderWorld* world);
void R_FreePostProcessEffects();
bool R_PostProcessEffectsExist();

void RB_PostProcessCommand(const hxPostProcessCommand& cmd);
// Called twice by each drawn view: at its start, and after its depth fill.
void RB_PostProcessSteps(bool hasViewEntities, bool start);
// One sprite; false when the frustum culls it.
bool RB_DrawLightSprite(hxLightSpriteEffect& effect, const hxVec3& position, float size, const hxVec3& colour);
