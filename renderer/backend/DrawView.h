// The passes of one view: depth fill, the draw path's lights, light scale, the material stages
// by sort range, fog and blend lights, and the copy of the frame post-process stages read.
#pragma once

#include <cstdint>

struct hxDrawSurf;
struct hxMaterialStage;
struct hxViewDef;

// Draw path numbers (the render system's backEndRenderer).
enum hxDrawPath : int { DRAW_PATH_ARB = 0, DRAW_PATH_NV10 = 1, DRAW_PATH_NV20 = 2, DRAW_PATH_R200 = 3,
                        DRAW_PATH_ARB2 = 4 };

// A 3D view has view entities; the GUI's 2D views have none.
bool RB_ViewHasEntities(const hxViewDef* view);
void RB_DrawViewStandard();
void RB_FillDepthBufferPass(hxDrawSurf* const* surfs, int count);
void RB_T_FillDepthBuffer(const hxDrawSurf* surf);
void RB_DrawShaderPassRange(hxDrawSurf* const* surfs, int count, int minSort, int maxSort);
void RB_T_RenderShaderPasses(const hxDrawSurf* surf);
void RB_BeginStageTexgen(const hxMaterialStage* stage, const hxDrawSurf* surf, const uint8_t* vertexBase,
                         bool depthFill);
void RB_EndStageTexgen(const hxMaterialStage* stage, const hxDrawSurf* surf, const uint8_t* vertexBase,
                       bool depthFill);
void RB_SetWindowProgramEnv();
void RB_SetSpaceProgramEnv();
void RB_CaptureCurrentRender(bool force);
void RB_ApplyLightScale();
// Texture generation planes S, T and Q made to include the light stage's texture matrix.
void RB_BakeTextureMatrix(float s[4], float t[4], const float q[4]);
