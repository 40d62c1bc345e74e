// The light loop every draw path shares (stencil clear, shadow volumes, lit surfaces, then the
// translucent ones), the stencil shadow volumes, and the blend and fog lights.
#pragma once

struct hxDrawSurf;

using hxInteractionListFunction = void (*)(const hxDrawSurf* chain);

// What one path's loop does differently.
struct hxLightLoopPath {
    bool enableStencilFirst;
    bool skipLightsWithoutInteractions;
    bool shadowVertexProgram;
    bool depthEqualAfterTranslucent;
    bool arb2Arrays;   // unit 0 without its coordinate array before, vertex and unit-0 arrays after
};

// The fog distance factor of a fog colour's alpha.
constexpr float FOG_DEFAULT_FACTOR = -0.001f;
constexpr float FOG_ENTER_COORD = 0.5078125f;   // 65 / 128
constexpr float FOG_FADE_SCALE = 0.001f;
float RB_FogDistanceFactor(float alpha);

// The loop of a path by its number; paths without interaction drawing still walk their lights.
void RB_DrawLightsForPath(int path);
void RB_DrawLightLoop(const hxLightLoopPath& path, hxInteractionListFunction drawInteractions);
void RB_StencilShadowVolumes(const hxDrawSurf* chain);
void RB_T_StencilShadowVolume(const hxDrawSurf* surf);
void RB_FogAndBlendLights();
void RB_BlendLightPass(const hxDrawSurf* first, const hxDrawSurf* second);
void RB_FogLightPass(const hxDrawSurf* first, const hxDrawSurf* second);
