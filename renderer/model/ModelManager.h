// hxRenderModelManager: the engine service that owns every render model, finds or loads models
// by name and offers the triangle-surface operations. The order of its virtual operations is
// part of the contract between the engine and the game module.
#pragma once

#include "renderer/model/Model.h"

class hxFile;
class hxPlane;
class hxWinding;
class hxRenderLightLocal;
struct hxMemInfo;

class hxRenderModelManager {
public:
    virtual ~hxRenderModelManager() = default;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void ClearAllModels() = 0;
    virtual void StartLevelLoad() = 0;
    virtual void EndLevelLoad() = 0;
    // A new, empty, unregistered static model.
    virtual hxRenderModel* AllocModel() = 0;
    virtual void FreeModel(hxRenderModel* model) = 0;
    // Finds or loads a model; never null for a non-empty name (a default cube stands in).
    virtual hxRenderModel* LookupModel(const char* name) = 0;
    virtual bool ContainsModel(hxRenderModel* model) const = 0;
    virtual hxRenderModel* LookupModelNoDefault(const char* name) = 0;
    virtual hxTriangleSurface* NewSurfaceTriangles(int numVerts, int numIndexes) = 0;
    virtual void ReleaseSurfaceTriangles(hxTriangleSurface* tri) = 0;
    virtual hxTriangleSurface* CopySurfaceTriangles(const hxTriangleSurface* tri) = 0;
    virtual hxTriangleSurface* PolytopeSurface(int numPlanes, const hxPlane* planes, hxWinding** windings) = 0;
    virtual void BuildSurfaceSilIndexes(hxTriangleSurface* tri) = 0;
    virtual void BuildSurfacePlanes(hxTriangleSurface* tri) = 0;
    virtual void ComputeSurfaceBounds(hxTriangleSurface* tri) = 0;
    virtual void CleanupSurfaceTriangles(hxTriangleSurface* tri, bool createNormals, bool identifySilEdges,
                                         bool useUnsmoothedTangents, bool unused) = 0;
    virtual void CleanupSurfaceTrianglesSimple(hxTriangleSurface* tri) = 0;
    virtual hxTriangleSurface* CreateShadowVolume(const hxTriangleSurface* tri, const hxRenderLightLocal* light,
                                                  int optimize) = 0;
    virtual hxRenderLightLocal* NewRenderLight() = 0;
    virtual void DeleteRenderLight(hxRenderLightLocal* light) = 0;
    virtual hxRenderModel* DefaultModel() = 0;
    virtual void RegisterModel(hxRenderModel* model) = 0;
    virtual void UnregisterModel(hxRenderModel* model) = 0;
    virtual void ReloadModelFiles(bool forceAll) = 0;
    virtual void WritePrecacheCommands(hxFile* file) = 0;
    virtual void ReleaseAllVertexCaches() = 0;
    virtual void WriteModelMemoryReport(hxMemInfo* memInfo) = 0;
    virtual int TotalModelBytes() = 0;
};

// The engine's render-model manager; the game module's copy comes from the import record.
extern hxRenderModelManager* renderModelManager;
