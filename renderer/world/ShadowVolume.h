// Shadow volumes of surfaces for lights: the light's shadow frustums, and per surface the
// casting triangles clipped into each frustum as front caps, their projections on the frustum's
// far plane as rear caps, and the silhouette edges between casting and other triangles as quads.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"

#include <cstdint>

class hxRenderEntityLocal;
class hxRenderLightLocal;
struct hxSurfaceCullInfo;
struct hxTriangleSurface;

// Planes 0-3 bound the frustum's sides, 4 and 5 are its face; plane 5 is the projection plane.
struct hxShadowFrustum {
    int32_t numPlanes = 0;
    hxPlane planes[6]{};
    bool makeClippedPlanes = false;
};

constexpr int32_t MAX_SHADOW_VERTS = 98304;
constexpr int32_t MAX_SHADOW_INDEXES = 98304;
constexpr int32_t MAX_CLIP_SIL_EDGES = 2048;

// The light's frustums in world space (six at most for a point light, one for a projected
// light); the answer is their count.
int32_t R_BuildShadowFrustums(const hxRenderLightLocal* light, hxShadowFrustum frustums[6]);

// Mode 0: a dynamic shadow (the turbo forms allowed), 1: neither dynamic nor offline, 2: offline.
// A new surface (silhouette quads, then rear caps, then front caps), or null for no shadow. An
// offline shadow's front caps go to the editor tools' optimiser; with no tool module the surface
// keeps their vertices, unprojected, and no indexes. The tools hear of every surface built here.
hxTriangleSurface* R_CreateShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                        const hxRenderLightLocal* light, int mode, hxSurfaceCullInfo& info);

// The projection onto a plane from a point, as four rows of four.
void R_BuildPlanarShadowMatrix(const hxVec3& origin, const hxPlane& plane, float out[16]);
