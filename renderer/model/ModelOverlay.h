// hxRenderModelOverlay: the overlays projected onto one entity's cached dynamic model, kept per
// material as the model triangles under a texture square, and copied into extra surfaces (ids
// -1, -2, ...) of each new instance of the model.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"

#include <cstdint>
#include <vector>

class hxMaterial;
class hxRenderModel;
class hxRenderModelStatic;

struct hxOverlayVertex {
    int32_t vertexNum = 0;
    hxVec2 st{0.0f, 0.0f};
};

struct hxOverlaySurface {
    int32_t surfaceNum = 0;
    int32_t surfaceId = 0;
    int32_t maxReferencedVertex = 0;
    std::vector<int32_t> indexes;
    std::vector<hxOverlayVertex> verts;
};

struct hxOverlayMaterial {
    const hxMaterial* material = nullptr;
    std::vector<hxOverlaySurface*> surfaces;   // oldest first
    bool needsRegen = false;
};

class hxRenderModelOverlay {
public:
    static constexpr int MAX_OVERLAY_SURFACES = 4;

    static hxRenderModelOverlay* NewOverlay();
    static void FreeOverlay(hxRenderModelOverlay* overlay);

    void AddOverlay(const hxRenderModel* model, const hxPlane localTextureAxis[2], const hxMaterial* material);
    void AddOverlaySurfacesToModel(hxRenderModel* baseModel);
    static void RemoveOverlaySurfacesFromModel(hxRenderModel* baseModel);

    std::vector<hxOverlayMaterial*> materials;

private:
    hxRenderModelOverlay() = default;
    ~hxRenderModelOverlay();
};
