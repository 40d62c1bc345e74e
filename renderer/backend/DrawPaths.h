// The draw paths for cards without ARB fragment programs: ARB (texture-environment combiners),
// NV10 and NV20 (NV register combiners) and R200 (ATI fragment shader). Each blends one
// interaction into the frame additively through destination alpha.
#pragma once

struct hxDrawInteraction;
struct hxDrawSurf;

// ---- ARB (DrawARB.cpp) ----
void RB_ARB_DrawAllLights();
void RB_ARB_DrawInteractionList(const hxDrawSurf* chain);
void RB_ARB_T_TwoUnitInteraction(const hxDrawInteraction* din);
void RB_ARB_T_ThreeUnitInteraction(const hxDrawInteraction* din);

// ---- NV10 (DrawNV10.cpp) ----
void R_NV10_Init();
void RB_NV10_DrawAllLights();
void RB_NV10_DrawInteractionList(const hxDrawSurf* chain);
void RB_NV10_DrawSurfaceInteractions(const hxDrawSurf* surf);

// ---- NV20 (DrawNV20.cpp) ----
void R_NV20_Init();
void RB_NV20_DrawAllLights();
void RB_NV20_DrawInteractionList(const hxDrawSurf* chain);
void RB_NV20_T_Interaction(const hxDrawInteraction* din);
// The four combiner set-ups; each calls its display list while r_useCombinerDisplayLists is
// on (GLenum mappings: identity, or inverted for inverse vertex colours).
void RB_NV20_SetBumpLightCombiners();
void RB_NV20_SetDiffuseCombiners(unsigned primaryMapping);
void RB_NV20_SetSpecularCombiners(unsigned primaryMapping);
void RB_NV20_SetDiffuseSpecularCombiners();

// ---- R200 (DrawR200.cpp) ----
constexpr unsigned FPROG_FAST_PATH = 255;
void R200_Init();
void RB_R200_DrawAllLights();
void RB_R200_DrawInteractionList(const hxDrawSurf* chain);
void RB_R200_T_Interaction(const hxDrawInteraction* din);
