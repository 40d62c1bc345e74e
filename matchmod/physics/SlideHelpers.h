// What the monster and particle moves share when they slide along surfaces.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/game/GameLocal.h"

// Surfaces are left this much further off than the exact clip would leave them.
constexpr float SLIDE_OVERCLIP = 1.001f;

inline bool IsZeroVector(const hxVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The vector less its component along the normal, scaled so it ends slightly off the surface.
inline hxVec3 ClipAgainstSurface(const hxVec3& v, const hxVec3& normal) {
    float d = v * normal;
    d = d < 0.0f ? d * SLIDE_OVERCLIP : d / SLIDE_OVERCLIP;
    return v - normal * d;
}

// Null for numbers outside the entity table, as contacts read from snapshots may hold.
inline hxEntity* EntityAtNumber(int number) {
    return number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
}
