// Exact per-surface queries: a segment, widened by a radius, traced against one triangle surface
// in its own space; the material type under a hit; and the precise screen cull of a draw surface
// while a view is prepared.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/math/Vector.h"

#include <cstdint>

class hxMaterial;
class wzDeclMatType;
struct hxDrawSurf;
struct hxTriangleSurface;
struct hxViewDef;

// Only fraction is meaningful on a miss (1.0).
struct hxLocalTrace {
    float fraction = 1.0f;
    const wzDeclMatType* materialType = nullptr;
    hxVec3 point{0.0f, 0.0f, 0.0f};
    hxVec3 normal{0.0f, 0.0f, 0.0f};
    int32_t triIndexes[3] = {};
    float triPositions[9] = {};
    int32_t drawVertexNumbers[3] = {};
};

// Depth of GUI drawing into a surface; the screen cull skips its facing test while above 0.
extern int tr_guiRecursionLevel;
// Whether a GUI is being drawn into a surface now (the GUI nesting or the level above), when
// surfaces facing away from the view still count as seen.
bool R_SkipFacingTest();

// The fraction where the segment (widened by radius) hits the triangle of these corners and
// plane nearer than best, or -1; codes is the OR of the corners' trace cull codes.
float R_TraceTriangle(const hxVec3& start, const hxVec3& end, float radius, const hxVec3 corners[3],
                      const hxPlane& plane, uint8_t codes, float best);
hxLocalTrace R_LocalSurfaceTrace(const hxVec3& start, const hxVec3& end, float radius, hxTriangleSurface* tri,
                                 const hxMaterial* material);
const wzDeclMatType* R_SurfaceMaterialTypeAtPoint(const hxMaterial* material, const hxTriangleSurface* tri, int triangle,
                                                  const hxVec3& point);
// The four trace planes and the cull codes, for the tests and the batch traces.
void R_TracePlanes(const hxVec3& start, const hxVec3& end, class hxPlane planes[4]);
uint8_t R_TraceCullCode(const hxVec3& p, float radius, const hxPlane planes[4]);
// True when nothing of the surface is on screen; bounds gets the device-coordinate extent seen.
bool R_CullSurfaceToScreen(const hxDrawSurf* surf, hxBounds& ndcBounds);
// One model-space triangle of the screen cull: taken to world space, clipped by the view's four
// side planes, and each point left grows the device-coordinate bounds.
void R_AddTriangleToScreenBounds(const hxVec3& q1, const hxVec3& q2, const hxVec3& q3, const float* modelMatrix,
                                 const hxViewDef& view, hxBounds& ndcBounds);
