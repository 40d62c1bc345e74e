// A render world that keeps the entity definitions it is given and traces a segment against each
// one's bounds at its origin (axis ignored), answering the joint a test chooses for the point;
// and a scope that puts one in the game.
#pragma once

#include "matchmod/game/GameLocal.h"
#include "renderer/world/RenderWorld.h"

#include <functional>
#include <map>

class hxModelTraceRenderWorld final : public hxRenderWorld {
public:
    std::map<int, hxRenderEntityParms> defs;
    // The joint a hit at that point strikes; 0 without one.
    std::function<int(const hxVec3& point)> jointAt;
    int traces = 0;

    int CreateEntityDef(const hxRenderEntityParms& parms) override {
        defs[nextHandle] = parms;
        return nextHandle++;
    }
    void UpdateEntityDef(int handle, const hxRenderEntityParms& parms) override { defs[handle] = parms; }
    void FreeEntityDef(int handle) override { defs.erase(handle); }
    const hxRenderEntityParms* GetRenderEntity(int handle) const override {
        auto found = defs.find(handle);
        return found != defs.end() ? &found->second : nullptr;
    }
    bool TraceEntityModel(hxModelTraceResult& result, int handle, const hxVec3& start, const hxVec3& end,
                          float) const override {
        result.fraction = 1.0f;
        const_cast<hxModelTraceRenderWorld*>(this)->traces++;
        const hxRenderEntityParms* parms = GetRenderEntity(handle);
        if (parms == nullptr) return false;
        const hxBounds box(parms->bounds[0] + parms->origin, parms->bounds[1] + parms->origin);
        const hxVec3 along = end - start;
        float scale = 0.0f;
        if (!box.RayIntersection(start, along, scale) || scale < 0.0f || scale > 1.0f) return false;
        result.fraction = scale;
        result.point = start + along * scale;
        result.normal = -along;
        result.normal.Normalize();
        result.entity = parms;
        result.jointNumber = jointAt ? jointAt(result.point) : 0;
        return true;
    }

private:
    int nextHandle = 0;
};

// Puts the world in the game for a scope, on a frame that presents visuals, and takes it out
// again however the scope ends.
class hxModelTraceScope {
public:
    hxModelTraceScope() : savedWorld(gameLocal.renderWorld), savedNew(gameLocal.newFrame), savedLast(gameLocal.isLastFrame) {
        gameLocal.renderWorld = &world;
        gameLocal.newFrame = true;
        gameLocal.isLastFrame = true;
    }
    ~hxModelTraceScope() {
        gameLocal.renderWorld = savedWorld;
        gameLocal.newFrame = savedNew;
        gameLocal.isLastFrame = savedLast;
    }
    hxModelTraceScope(const hxModelTraceScope&) = delete;
    hxModelTraceScope& operator=(const hxModelTraceScope&) = delete;

    hxModelTraceRenderWorld world;

private:
    hxRenderWorld* savedWorld;
    bool savedNew;
    bool savedLast;
};
