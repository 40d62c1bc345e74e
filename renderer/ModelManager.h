// hxRenderModelManager and hxRenderModel: the render models as the collision model and the game
// reach them. No model format is loaded yet: a look-up with a default answers a named default
// model (no surfaces), one without finds nothing, so collision models come from collision-model
// files or trace models.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/text/Str.h"
#include "renderer/Material.h"

#include <cstdint>

class hxCollisionModelManager;
class hxMaterial;
class hxDrawVert;
class hxJointQuat;
struct hxRenderEntityParms;

// One surface's triangles: vertices with positions and texture coordinates, three indexes each.
struct hxRenderSurfaceGeometry {
    int numVerts = 0;
    const hxDrawVert* verts = nullptr;
    int numIndexes = 0;
    const int* indexes = nullptr;
};

// How a model's geometry is made: once, once per pose (skeletal meshes), or every frame.
enum hxDynamicModelKind : int {
    DM_STATIC = 0,
    DM_CACHED = 1,
    DM_CONTINUOUS = 2,
};

// Surfaces a hide mask can name.
constexpr int MAX_MASKED_SURFACES = 32;

class hxRenderModel {
public:
    virtual ~hxRenderModel() = default;
    virtual uint32_t FileTimestamp() const = 0;
    // The bounds for that render entity (a posed model's differ by pose); null asks for the
    // model's own.
    virtual hxBounds GetBounds(const hxRenderEntityParms* renderEntity = nullptr) const = 0;
    virtual int NumSurfaces() const = 0;
    virtual const hxMaterial* SurfaceMaterial(int surface) const = 0;
    virtual hxRenderSurfaceGeometry SurfaceGeometry(int surface) const = 0;
    virtual bool IsRenderMesh() const = 0;
    // A render-mesh model adds its own collision polygons through the manager.
    virtual void BuildCollisionModel(hxCollisionModelManager*) const {}
    // The name it was looked up by, which save games store.
    virtual const char* Name() const { return ""; }
    // The stand-in for a model that could not be loaded.
    virtual bool IsDefaultModel() const { return false; }
    // The name of a joint of an animated model; "" for a joint it does not have.
    virtual const char* GetJointName(int) const { return ""; }
    // The joints of an animated model; 0 for a static one.
    virtual int NumJoints() const { return 0; }
    // The parent of a joint of an animated model; -1 for a root or a joint it does not have.
    virtual int JointParent(int) const { return -1; }
    virtual hxDynamicModelKind DynamicKind() const { return DM_STATIC; }
    // Whether its data is loaded; a model found by name loads on demand.
    virtual bool HasData() const { return true; }
    virtual void LoadModelData() {}
    // Restarts what a model simulates on its own (a liquid); the others have nothing to reset.
    virtual void Reset() {}
    // The rest pose of an animated model, one joint record per joint; null for a static one.
    virtual const hxJointQuat* DefaultPose() const { return nullptr; }
    // Bit i for every surface i (of the first 32) whose material has that name. Inline: the game
    // module asks it of the engine's models without linking the renderer.
    uint32_t SurfaceUsesMaterial(const char* materialName) const {
        if (materialName == nullptr) return 0;
        uint32_t mask = 0;
        const int count = NumSurfaces() < MAX_MASKED_SURFACES ? NumSurfaces() : MAX_MASKED_SURFACES;
        for (int i = 0; i < count; i++) {
            const hxMaterial* material = SurfaceMaterial(i);
            if (material != nullptr && hxStr::Compare(material->GetName(), materialName) == 0) mask |= 1u << i;
        }
        return mask;
    }
};

class hxRenderModelManager {
public:
    virtual ~hxRenderModelManager() = default;
    // Finds or loads a model, giving a default model of that name when it is missing.
    virtual hxRenderModel* LookupModel(const char* name) = 0;
    virtual hxRenderModel* LookupModelNoDefault(const char* name) = 0;
};

// The engine's render-model manager.
extern hxRenderModelManager* renderModelManager;
