// The per-vertex vectors the fixed-function bump and specular passes read as texture coordinates
// of the normal cube map: towards the light, and halfway between light and viewer, each in the
// vertex's tangent space. They are built for each draw in client memory.
#pragma once

#include "baselib/math/Vector.h"

struct hxTriangleSurface;

// Light origin minus vertex, in tangent space and not normalised (the cube map normalises per
// pixel). The array holds one entry per vertex and stays valid until the next call.
const hxVec3* RB_CreateLightVectors(const hxTriangleSurface* tri, const hxVec3& localLightOrigin);
// The sum of the unit vectors towards light and viewer, in tangent space, with w = 1. One entry
// per vertex, valid until the next call.
const hxVec4* RB_CreateHalfAngleVectors(const hxTriangleSurface* tri, const hxVec3& localLightOrigin,
                                        const hxVec3& localViewOrigin);
// Points the current unit's texture-coordinate array at client memory.
void RB_ClientTexCoordPointer(int components, int stride, const void* data);
