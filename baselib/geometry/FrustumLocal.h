// Helpers shared by the frustum's source files: sign bits, the frame plane values and face
// limits (planes numbered near, far, left, right, top, bottom) and the point cull code.
#pragma once

#include "baselib/geometry/Frustum.h"

#include <bit>
#include <cstdint>

// -0 counts as negative, as the frustum tests require.
inline bool hxSignBit(float f) { return (std::bit_cast<uint32_t>(f) >> 31) != 0; }

// Unnormalised value of a frame point, positive outside.
float hxFrustumPlaneValue(const hxFrustum& frustum, int plane, const hxVec3& p);
// Whether a frame point on the plane lies within that face (limits inclusive).
bool hxFrustumWithinFace(const hxFrustum& frustum, int plane, const hxVec3& c);
// 1 near, 2 far, 4 left, 8 right, 16 top, 32 bottom.
int hxFrustumPointCull(const hxFrustum& frustum, const hxVec3& p);

// Index-order corners rearranged to go around each rectangle, as the edge walks expect.
inline void hxFrustumIndexToRing(hxVec3 points[8]) {
    hxVec3 t = points[2];
    points[2] = points[3];
    points[3] = t;
    t = points[6];
    points[6] = points[7];
    points[7] = t;
}

// Inner-side values (positive inside) of the four side planes: left, right, top, bottom.
inline void hxFrustumSideValues(const hxFrustum& fr, const hxVec3& p, float v[4]) {
    const float f = fr.farDistance, L = fr.farLeft, U = fr.farUp;
    v[0] = L * p.x - f * p.y;
    v[1] = f * p.y + L * p.x;
    v[2] = U * p.x - f * p.z;
    v[3] = f * p.z + U * p.x;
}
