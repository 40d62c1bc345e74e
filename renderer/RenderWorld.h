// hxRenderWorld: the render world as the engine's other services reach it. What exists so far is
// its debug drawing, which a dedicated server never shows, so every operation draws nothing.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

class hxWinding;

class hxRenderWorld {
public:
    virtual ~hxRenderWorld() = default;

    virtual void DrawDebugArrow(const hxVec4&, const hxVec3&, const hxVec3&, int, int) {}
    virtual void DrawDebugLine(const hxVec4&, const hxVec3&, const hxVec3&, int, bool) {}
    virtual void DrawDebugText(const char*, const hxVec3&, float, const hxVec4&, const hxMat3&, int, int, bool) {}
    virtual void DrawDebugWinding(const hxVec4&, const hxWinding&, const hxVec3&, const hxMat3&, int, bool) {}
};

// The session's render world; null while no map is shown.
hxRenderWorld* SessionRenderWorld();
// The session (or a test) names the world it shows.
void SetSessionRenderWorld(hxRenderWorld* world);
