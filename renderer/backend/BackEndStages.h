// The back end's stage texturing (image binding, texture matrices, cube-map coordinates), the
// light scale of a view, and the split of a light/surface pair into draw interactions.
#pragma once

#include "baselib/math/Vector.h"

struct hxDrawInteraction;
struct hxDrawSurf;
struct hxMaterialStage;
class hxImage;

using hxDrawInteractionFunction = void (*)(const hxDrawInteraction* din);

// Texture translations beyond this lose their integer part, so scrolling stays small.
constexpr float STAGE_TRANSLATION_WRAP = 40.0f;

float RB_WrapStageTranslation(float v);
void RB_BindStageImage(const hxMaterialStage* stage, const float* registers);
void RB_StageTextureMatrix(const float* registers, const hxMaterialStage* stage, float matrix[16]);
void RB_LoadStageTextureMatrix(const float* registers, const hxMaterialStage* stage);
void RB_PrepareStageTexturing(const hxMaterialStage* stage, const hxDrawSurf* surf, const float* registers);
void RB_FinishStageTexturing(const hxMaterialStage* stage, const hxDrawSurf* surf);
void RB_ComputeLightScale();
void RB_SetInteractionStage(const hxMaterialStage* stage, const float* registers, hxImage** image,
                            hxVec4 matrix[2], float* colour);
void RB_SubmitInteraction(hxDrawInteraction* din, hxDrawInteractionFunction draw);
void RB_BuildSurfaceInteractions(const hxDrawSurf* surf, hxDrawInteractionFunction draw);
