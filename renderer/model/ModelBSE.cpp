// The effect model: a named static model whose surfaces come from the effects system, so loading
// reads nothing and completion only grows the bounds.
#include "renderer/model/ModelBSE.h"

#include "renderer/world/TriSurface.h"

wzRenderModelBSE::wzRenderModelBSE() {
    bounds[0].Set(1e30f, 1e30f, 1e30f);
    bounds[1].Set(-1e30f, -1e30f, -1e30f);
}

void wzRenderModelBSE::InitFromFile(const char* fileName) { name = fileName; }

void wzRenderModelBSE::CompleteSurfaces() {
    // Starting from zero rather than cleared keeps the effect's origin inside its bounds.
    bounds[0].Set(0.0f, 0.0f, 0.0f);
    bounds[1].Set(0.0f, 0.0f, 0.0f);
    for (const hxModelSurface& surface : surfaces) {
        if (surface.geometry == nullptr) continue;
        bounds.AddPoint(surface.geometry->bounds[0]);
        bounds.AddPoint(surface.geometry->bounds[1]);
    }
}
