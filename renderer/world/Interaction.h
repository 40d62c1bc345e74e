// hxInteraction: one entity lit by one light, on both definitions' chains, with per surface the
// lit triangles, the shadow volume and the cull data of the light against the surface.
#pragma once

#include "baselib/geometry/Frustum.h"
#include "baselib/geometry/Plane.h"

#include <cstdint>

class hxRenderEntityLocal;
class hxRenderLightLocal;
class hxRenderWorldLocal;
struct hxTriangleSurface;

// The marker of a surface decided later, and of cull bits where every vertex is inside.
inline hxTriangleSurface* const LIGHT_TRIS_DEFERRED = reinterpret_cast<hxTriangleSurface*>(~uintptr_t(0));
inline uint8_t* const LIGHT_CULL_ALL_FRONT = reinterpret_cast<uint8_t*>(~uintptr_t(0));
constexpr float LIGHT_CLIP_EPSILON = 0.1f;

struct hxSurfaceCullInfo {
    uint8_t* facing = nullptr;     // per triangle, and a last entry of 1
    uint8_t* cullBits = nullptr;   // per vertex, bit i outside light plane i
    hxPlane localClipPlanes[6]{};
};

struct hxSurfaceInteraction {
    hxTriangleSurface* lightTris = nullptr;
    hxTriangleSurface* shadowTris = nullptr;
    // The drawing front end's own.
    const void* ambientTris = nullptr;
    const void* material = nullptr;
    int32_t expCulled = 0;
    hxSurfaceCullInfo cullInfo;
};

struct hxAreaNumRef {
    hxAreaNumRef* next = nullptr;
    int32_t areaNum = 0;
};

struct hxInteraction {
    int32_t numSurfaces = -1;
    hxSurfaceInteraction* surfaces = nullptr;
    hxRenderEntityLocal* entityDef = nullptr;
    hxRenderLightLocal* lightDef = nullptr;
    hxInteraction* lightNext = nullptr;
    hxInteraction* lightPrev = nullptr;
    hxInteraction* entityNext = nullptr;
    hxInteraction* entityPrev = nullptr;
    int32_t dynamicModelFrameCount = 0;
    hxFrustum frustum;
    hxAreaNumRef* frustumAreas = nullptr;
    int32_t frustumState = 0;
    hxRenderWorldLocal* world = nullptr;   // whose pool it was taken from

    // Taken from the pool of the entity's world.
    static hxInteraction* AllocAndLink(hxRenderEntityLocal* entity, hxRenderLightLocal* light);
    void Unlink();
    void FreeSurfaces();
    void UnlinkAndFree();
    // Interactions taken and not yet given back.
    static int ActiveCount();
};

void R_ComputeInteractionFacing(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                const hxRenderLightLocal* light, hxSurfaceCullInfo& info);
void R_ComputeInteractionCullBits(const hxRenderEntityLocal* entity, const hxTriangleSurface* tri,
                                  const hxRenderLightLocal* light, hxSurfaceCullInfo& info);
void R_ReleaseInteractionCullInfo(hxSurfaceCullInfo& info);
int R_InteractionMemoryBytes(const hxInteraction* inter);
// The shadow volume the interaction keeps for surface surfaceNum (of numSurfaces) of its entity's
// model, made from the model surface tri on first use and null when it casts none. A dynamic
// model's volumes are made again for each new instance, as its surfaces are.
hxTriangleSurface* R_InteractionShadowVolume(hxInteraction* inter, int surfaceNum, int numSurfaces,
                                             hxTriangleSurface* tri);
// Frees every interaction on the definition's chain.
void R_FreeEntityInteractions(hxRenderEntityLocal* entity);
void R_FreeLightInteractions(hxRenderLightLocal* light);
// The showInteractionMemory command's report over the primary world.
void R_ShowInteractionMemory();
