// The turbo shadow volumes of dynamic shadows: every vertex paired with its projection to
// infinity (w = 0), the volume made of silhouette quads and, per casting triangle, its front cap
// and its rear cap at infinity. Flipping the low bit of a shadow-vertex index moves between the
// vertex and its projection.
#pragma once

#include "baselib/math/Vector.h"

#include <cstdint>

class hxRenderEntityLocal;
class hxRenderLightLocal;
class wzMD5WMesh;
struct hxSurfaceCullInfo;
struct hxTriangleSurface;

// The three forms on precomputed facing bytes (one per triangle, 0 casting, and one more entry)
// and, when not null, per-vertex cull bits: a casting triangle whose corners share a bit gets
// the facing byte 1 (the CPU and vertex-program forms) and casts nothing. Each
// answers a new surface, or null when no triangle casts.
hxTriangleSurface* R_BuildTurboShadowVolume(const hxTriangleSurface* tri, const hxVec3& localLightOrigin,
                                            uint8_t* facing, const uint8_t* cullBits);
hxTriangleSurface* R_BuildVertexProgramTurboShadowVolume(const hxTriangleSurface* tri, uint8_t* facing,
                                                         const uint8_t* cullBits);
hxTriangleSurface* R_BuildMeshTurboShadowVolume(const hxTriangleSurface* tri, wzMD5WMesh& mesh, uint8_t* facing,
                                                const uint8_t* cullBits);

// The builders as the shadow code calls them: the interaction's facing and, with
// r_useShadowProjectedCull, its cull bits are computed first.
hxTriangleSurface* R_CreateTurboShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                             const hxRenderLightLocal* light, hxSurfaceCullInfo& info);
hxTriangleSurface* R_CreateVertexProgramTurboShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                                          const hxRenderLightLocal* light, hxSurfaceCullInfo& info);
hxTriangleSurface* R_CreateMeshTurboShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                                 const hxRenderLightLocal* light, hxSurfaceCullInfo& info);
