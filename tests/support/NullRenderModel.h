// Do-nothing render models and model managers, for doubles that override only what a suite reads.
#pragma once

#include "renderer/model/ModelManager.h"

// Stands in for render models and their manager with fixed answers, so code that needs either can
// run without a renderer. The model claims to be loaded, not defaulted and static, yet has no
// surfaces, joints or memory use. The manager hands out null for each model, triangle surface or
// light it is asked for, and its release and registration calls do nothing. Neither class holds
// state, so no call changes what a later one answers and no order of calls is needed.
class hxNullRenderModel : public hxRenderModel {
public:
    void InitFromFile(const char*) override {}
    void LoadFromFileAgain(const char*) override {}
    void StartEmpty(const char*) override {}
    void StartEmptyNamed(const char*, int) override {}
    void AppendSurface(const hxModelSurface&) override {}
    void CompleteSurfaces() override {}
    void ReleaseSurfaces() override {}
    void Reset() override {}
    void LoadModelData() override {}
    // Together with IsDefaulted returning false, this makes the model look like a good one that
    // has loaded, so callers don't take the path for missing data.
    bool HasData() const override { return true; }
    void SetUsedByLevel(bool) override {}
    bool UsedByLevel() const override { return true; }
    void TouchMaterials() override {}
    void ReleaseVertexCache() override {}
    // An empty string and not null, so a caller may compare or print the name unchecked.
    const char* Name() const override { return ""; }
    void PrintInfo() const override {}
    void PrintListLine() const override {}
    int MemoryBytes() const override { return 0; }
    uint32_t FileTimestamp() const override { return 0; }
    int SurfaceCount() const override { return 0; }
    // Goes through the virtual SurfaceCount, so a double that overrides only that one keeps both
    // counts equal: if SurfaceCount returns 3, this returns 3 too.
    int BaseSurfaceCount() const override { return SurfaceCount(); }
    // Null for whatever index is passed. A double that raises SurfaceCount must override this as
    // well, or a loop over the surfaces gets null pointers.
    const hxModelSurface* SurfaceAt(int) const override { return nullptr; }
    hxTriangleSurface* AllocSurfaceTriangles(int, int) const override { return nullptr; }
    void DeleteSurfaceTriangles(hxTriangleSurface*) const override {}
    hxTriangleSurface* ShadowHullSurface() const override { return nullptr; }
    bool IsWorldModel() const override { return false; }
    bool CanReload() const override { return false; }
    hxDynamicModelKind DynamicKind() const override { return DM_STATIC; }
    bool IsDefaulted() const override { return false; }
    hxBounds GetBounds(const hxRenderEntityParms*) const override { return hxBounds::ZERO; }
    float DepthOffset() const override { return 0.0f; }
    bool HasCollisionOnlySurface(const hxRenderEntityParms*) const override { return false; }
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms*, const hxViewDef*, hxRenderModel*, int) override {
        // Agrees with DynamicKind: a DM_STATIC model has no per-entity instance to build.
        return nullptr;
    }
    int JointCount() const override { return 0; }
    const hxMD5Joint* JointList() const override { return nullptr; }
    // With a JointCount of 0 no index is valid, so both joint searches answer -1.
    int FindJoint(const char*) const override { return -1; }
    const char* JointNameAt(int) const override { return ""; }
    const hxJointQuat* DefaultPose() const override { return nullptr; }
    int NearestJoint(int, int, int, int) const override { return -1; }
    void LoadFromDemo(hxDemoFile*) override {}
    void SaveToDemo(hxDemoFile*) override {}
    uint32_t SurfaceUsesMaterial(const char*) const override { return 0; }
    void SetHasSky(bool) override {}
    bool HasSky() const override { return false; }
    void SetSourceHandle(const hxModelLodSource*) override {}
};

class hxNullRenderModelManager : public hxRenderModelManager {
public:
    void Init() override {}
    void Shutdown() override {}
    void ClearAllModels() override {}
    void StartLevelLoad() override {}
    void EndLevelLoad() override {}
    hxRenderModel* AllocModel() override { return nullptr; }
    // Deletes nothing, so a model the test made itself still belongs to the test after this call.
    void FreeModel(hxRenderModel*) override {}
    // Null even here, since DefaultModel has nothing to put in place of a model that is not found.
    hxRenderModel* LookupModel(const char*) override { return nullptr; }
    bool ContainsModel(hxRenderModel*) const override { return false; }
    hxRenderModel* LookupModelNoDefault(const char*) override { return nullptr; }
    hxTriangleSurface* NewSurfaceTriangles(int, int) override { return nullptr; }
    void ReleaseSurfaceTriangles(hxTriangleSurface*) override {}
    hxTriangleSurface* CopySurfaceTriangles(const hxTriangleSurface*) override { return nullptr; }
    hxTriangleSurface* PolytopeSurface(int, const hxPlane*, hxWinding**) override { return nullptr; }
    void BuildSurfaceSilIndexes(hxTriangleSurface*) override {}
    void BuildSurfacePlanes(hxTriangleSurface*) override {}
    void ComputeSurfaceBounds(hxTriangleSurface*) override {}
    // Leaves the passed triangles as they were, so code under test finds no derived data filled in
    // by this or the other build calls.
    void CleanupSurfaceTriangles(hxTriangleSurface*, bool, bool, bool, bool) override {}
    void CleanupSurfaceTrianglesSimple(hxTriangleSurface*) override {}
    hxTriangleSurface* CreateShadowVolume(const hxTriangleSurface*, const hxRenderLightLocal*, int) override {
        return nullptr;
    }
    hxRenderLightLocal* NewRenderLight() override { return nullptr; }
    void DeleteRenderLight(hxRenderLightLocal*) override {}
    hxRenderModel* DefaultModel() override { return nullptr; }
    // Not remembered: ContainsModel still answers false for a model registered here.
    void RegisterModel(hxRenderModel*) override {}
    void UnregisterModel(hxRenderModel*) override {}
    void ReloadModelFiles(bool) override {}
    void WritePrecacheCommands(hxFile*) override {}
    void ReleaseAllVertexCaches() override {}
    void WriteModelMemoryReport(hxMemInfo*) override {}
    int TotalModelBytes() override { return 0; }
};
