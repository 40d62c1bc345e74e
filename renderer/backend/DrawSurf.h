// The front end's per-view records as the back end reads them: the view entity (a space with its
// matrices and depth hacks), the draw surface, the view light and the draw interaction.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"
#include "renderer/world/RenderMemory.h"

#include <cstdint>

class hxImage;
class hxMaterial;
struct hxTriangleSurface;
struct hxVertexCacheBlock;

struct hxViewEntity {
    hxViewEntity* next = nullptr;
    const void* entityDef = nullptr;
    hxPixelRect scissor{};
    // The number of the view in which this entity is the viewer's weapon; 0 none.
    int32_t weaponDepthHack = 0;
    float modelDepthHack = 0.0f;
    float modelMatrix[16] = {};
    float modelViewMatrix[16] = {};
    // The front end's: squared distance from the entity origin to the view origin.
    float distanceSquared = 0.0f;
};

// Marks a draw surface of the render system's own GUI model.
constexpr int32_t DSF_GUI_MODEL = 2;

struct hxDrawSurf {
    const hxTriangleSurface* geo = nullptr;
    const hxViewEntity* space = nullptr;
    const hxMaterial* material = nullptr;
    float sort = 0.0f;
    const float* shaderRegisters = nullptr;
    const hxDrawSurf* nextOnLight = nullptr;
    hxPixelRect scissor{};
    int32_t dsFlags = 0;
    // The front end's sky texture generation: per-vertex coordinates in the vertex cache, or a
    // texture matrix for a skinned mesh; both null otherwise.
    int32_t dynamicTexCoords = 0;
    hxVertexCacheBlock* texGenCache = nullptr;
    const float* texGenMatrix = nullptr;
    // r_showHitImages: the image of the material's hit-image name, loaded by the front end.
    hxImage* hitImage = nullptr;
};

class hxRenderLightLocal;

struct hxViewLight {
    hxViewLight* next = nullptr;
    hxVec3 globalLightOrigin{0.0f, 0.0f, 0.0f};
    hxPlane lightProject[4]{};
    const hxMaterial* lightShader = nullptr;
    const float* shaderRegisters = nullptr;
    hxImage* falloffImage = nullptr;
    const hxDrawSurf* globalInteractions = nullptr;
    const hxDrawSurf* localInteractions = nullptr;
    const hxDrawSurf* translucentInteractions = nullptr;
    // The light loop's: the light's screen rectangle, whether the view is inside the light
    // volume, the shadow-cap planes the view can see, the fog plane, the light volume's
    // triangles (fog lights draw them), and the two shadow chains.
    hxPixelRect scissor{};
    bool viewInsideLight = false;
    int32_t viewSeesShadowPlaneBits = 0;
    hxPlane fogPlane{};
    const hxTriangleSurface* frustumTris = nullptr;
    const hxDrawSurf* globalShadows = nullptr;
    const hxDrawSurf* localShadows = nullptr;
    // The light's definition, for the debug tools (its index, flags and areas); may be null.
    const hxRenderLightLocal* lightDef = nullptr;
};

// Bit 0 of a draw surface's flags: per-stage vertex colours follow its vertices (ambient
// surfaces), or the view is inside its shadow volume (shadow surfaces).
constexpr int32_t DSF_STAGE_COLORS = 1;
constexpr int32_t DSF_VIEW_INSIDE_SHADOW = 1;

// One light/surface/stage combination a draw path renders.
struct hxDrawInteraction {
    const hxDrawSurf* surf = nullptr;
    hxImage* lightImage = nullptr;
    hxImage* lightFalloffImage = nullptr;
    hxImage* bumpImage = nullptr;
    hxImage* diffuseImage = nullptr;
    hxImage* specularImage = nullptr;
    hxVec4 diffuseColor{0.0f, 0.0f, 0.0f, 0.0f};
    hxVec4 specularColor{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t vertexColor = 0;
    int32_t ambientLight = 0;
    hxVec4 localLightOrigin{0.0f, 0.0f, 0.0f, 0.0f};
    hxVec4 localViewOrigin{0.0f, 0.0f, 0.0f, 0.0f};
    hxVec4 lightProjection[4]{};
    hxVec4 bumpMatrix[2]{};
    hxVec4 diffuseMatrix[2]{};
    hxVec4 specularMatrix[2]{};
};
