// The model classes: the static model that every other derives from, the skeletal MD5 mesh, the
// MD3 and liquid models and the built-in beam and sprite models.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "baselib/math/Math.h"
#include "baselib/math/Vector.h"
#include "renderer/model/Model.h"

#include <cstdint>
#include <vector>

struct hxModelLodSource;
class hxLexer;
struct hxDeformInfo;
struct hxTriangleSurface;

class hxRenderModelStatic : public hxRenderModel {
public:
    hxRenderModelStatic();
    ~hxRenderModelStatic() override;

    void InitFromFile(const char* fileName) override;
    void LoadFromFileAgain(const char* fileName) override;
    void StartEmpty(const char* name) override;
    void StartEmptyNamed(const char* name, int unused) override;
    void AppendSurface(const hxModelSurface& surface) override;
    void CompleteSurfaces() override;
    void ReleaseSurfaces() override;
    void Reset() override {}
    void LoadModelData() override;
    bool HasData() const override { return !purged; }
    void SetUsedByLevel(bool used) override { levelLoadReferenced = used; }
    bool UsedByLevel() const override { return levelLoadReferenced; }
    void TouchMaterials() override;
    void ReleaseVertexCache() override;
    const char* Name() const override { return name.Text(); }
    void PrintInfo() const override;
    void PrintListLine() const override;
    int MemoryBytes() const override;
    uint32_t FileTimestamp() const override { return timeStamp; }
    int SurfaceCount() const override { return static_cast<int>(surfaces.size()); }
    int BaseSurfaceCount() const override { return SurfaceCount() - overlaysAdded; }
    const hxModelSurface* SurfaceAt(int index) const override { return &surfaces[static_cast<size_t>(index)]; }
    hxTriangleSurface* AllocSurfaceTriangles(int numVerts, int numIndexes) const override;
    void DeleteSurfaceTriangles(hxTriangleSurface* tri) const override;
    hxTriangleSurface* ShadowHullSurface() const override { return shadowHull; }
    bool IsWorldModel() const override { return isStaticWorldModel; }
    bool CanReload() const override { return reloadable; }
    hxDynamicModelKind DynamicKind() const override { return DM_STATIC; }
    bool IsDefaulted() const override { return defaulted; }
    hxBounds GetBounds(const hxRenderEntityParms*) const override { return bounds; }
    float DepthOffset() const override { return 0.0f; }
    bool HasCollisionOnlySurface(const hxRenderEntityParms* renderEntity) const override;
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                           hxRenderModel* cachedModel, int unused) override;
    int JointCount() const override { return 0; }
    const hxMD5Joint* JointList() const override { return nullptr; }
    int FindJoint(const char*) const override { return -1; }
    const char* JointNameAt(int) const override { return ""; }
    const hxJointQuat* DefaultPose() const override { return nullptr; }
    int NearestJoint(int, int, int, int) const override { return -1; }
    void LoadFromDemo(hxDemoFile* file) override;
    void SaveToDemo(hxDemoFile* file) override;
    uint32_t SurfaceUsesMaterial(const char* materialName) const override;
    void SetHasSky(bool sky) override { hasSky = sky; }
    bool HasSky() const override { return hasSky; }
    void SetSourceHandle(const hxModelLodSource*) override {}

    void MakeDefaultModel();
    bool FindSurfaceWithId(int id, int& surfaceNum) const;
    bool DeleteSurfaceWithId(int id);
    void DeleteSurfacesWithNegativeId();
    bool LoadFLT(const char* fileName);

    // The surfaces as the model keeps them, for the model classes and the importers.
    std::vector<hxModelSurface> surfaces;
    hxBounds bounds;
    int overlaysAdded = 0;
    int lastArchivedFrame = 0;
    int snapshotLevel = 0xffff;
    hxTriangleSurface* shadowHull = nullptr;
    bool isStaticWorldModel = false;
    bool defaulted = false;
    bool purged = false;
    bool fastLoad = false;
    bool reloadable = true;
    bool levelLoadReferenced = false;
    bool hasSky = false;
    uint32_t timeStamp = 0;

protected:
    hxStr name;
};

// A joint-weighted mesh of an md5mesh file.
class hxMD5Mesh {
public:
    hxMD5Mesh() = default;
    ~hxMD5Mesh();
    hxMD5Mesh(const hxMD5Mesh&) = delete;
    hxMD5Mesh& operator=(const hxMD5Mesh&) = delete;

    // False after a lexer error (reported through the lexer); counts above room are invalid.
    bool Parse(hxLexer& src, int numJoints, const hxJointMat* joints, int room);
    void BuildSurface(const hxRenderEntityParms* ent, const hxJointMat* joints, hxModelSurface* surface, bool tangents);
    hxBounds SkinnedBounds(const hxJointMat* joints) const;
    int NearestJoint(int a, int b, int c) const;
    // The animation level of detail: false keeps the surface of the last instance, for a small
    // entity far off, until the wait has passed.
    bool NeedsRebuild(const hxRenderEntityParms* ent, const hxModelLodSource* source, const hxModelSurface& surface);
    int NumVerts() const { return static_cast<int>(texCoords.size()); }
    int NumTris() const { return numTris; }
    int NumWeights() const { return numWeights; }
    const hxMaterial* Material() const { return material; }
    void SetMaterial(const hxMaterial* m) { material = m; }
    const hxDeformInfo* DeformInfo() const { return deformInfo; }
    const hxJointWeight* WeightIndex() const { return weightIndex; }
    const hxVec4* ScaledWeights() const { return scaledWeights; }

    int surfaceNum = -1;
    float lodTimer = 0.0f;

private:
    std::vector<hxVec2> texCoords;
    int numWeights = 0;
    int numIndexWeights = 0;   // numWeights plus the mirrored vertices' copies
    hxJointWeight* weightIndex = nullptr;
    hxVec4* bindFrames = nullptr;
    hxVec4* scaledWeights = nullptr;
    const hxMaterial* material = nullptr;
    int numTris = 0;
    hxDeformInfo* deformInfo = nullptr;
};

class hxRenderModelMD5 final : public hxRenderModelStatic {
public:
    hxRenderModelMD5() = default;
    ~hxRenderModelMD5() override;

    void InitFromFile(const char* fileName) override;
    void ReleaseSurfaces() override;
    void LoadModelData() override;
    void TouchMaterials() override;
    void PrintInfo() const override;
    void PrintListLine() const override;
    int MemoryBytes() const override;
    hxDynamicModelKind DynamicKind() const override { return DM_CACHED; }
    hxBounds GetBounds(const hxRenderEntityParms* renderEntity) const override;
    bool HasCollisionOnlySurface(const hxRenderEntityParms* renderEntity) const override;
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                           hxRenderModel* cachedModel, int flags) override;
    int JointCount() const override { return static_cast<int>(joints.size()); }
    const hxMD5Joint* JointList() const override { return joints.empty() ? nullptr : joints.data(); }
    int FindJoint(const char* jointName) const override;
    const char* JointNameAt(int joint) const override;
    const hxJointQuat* DefaultPose() const override { return defaultPose; }
    int NearestJoint(int surfaceNum, int a, int b, int c) const override;
    uint32_t SurfaceUsesMaterial(const char* materialName) const override;
    // Where the entity being instantiated stands, for the animation level of detail; null: none.
    void SetSourceHandle(const hxModelLodSource* source) override { lodSource = source; }
    // The inverse of every joint's model-space bind pose, which the conversion to MD5W reads.
    virtual const hxJointMat* InvertedBindPose() const { return invertedBindPose; }

    // Parent lines of the unselected joints only with drawParentLines.
    void DrawSkeleton(const hxRenderEntityParms* renderEntity, const hxViewDef* view, bool drawParentLines) const;

    int NumMeshes() const { return static_cast<int>(meshes.size()); }
    const hxMD5Mesh& MeshAt(int i) const { return *meshes[static_cast<size_t>(i)]; }

private:
    bool ParseJoint(hxLexer& src, int index, hxJointMat* modelPose);
    // The text after the file is open: false when a step refuses it without a reader error.
    bool ParseText(hxLexer& src, int room, hxJointMat*& modelPose);
    void FreeJointData();

    std::vector<hxMD5Joint> joints;
    std::vector<hxMD5Mesh*> meshes;
    hxJointQuat* defaultPose = nullptr;
    hxJointMat* invertedBindPose = nullptr;
    const hxModelLodSource* lodSource = nullptr;
};

// The built-in "_BEAM" and "_SPRITE" models: view-facing quads built every frame.
class hxRenderModelBeam final : public hxRenderModelStatic {
public:
    hxDynamicModelKind DynamicKind() const override { return DM_CONTINUOUS; }
    hxBounds GetBounds(const hxRenderEntityParms* renderEntity) const override;
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                           hxRenderModel* cachedModel, int unused) override;
    virtual bool IsLoaded() const { return true; }
};

class hxRenderModelSprite final : public hxRenderModelStatic {
public:
    hxDynamicModelKind DynamicKind() const override { return DM_CONTINUOUS; }
    hxBounds GetBounds(const hxRenderEntityParms* renderEntity) const override;
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                           hxRenderModel* cachedModel, int unused) override;
    virtual bool IsLoaded() const { return true; }
};

// Set while a conversion instantiates an MD5 model: every mesh gets a surface, whatever its material.
extern bool instantiateAllMeshes;

// A new static model from the engine heap; null when the heap has none.
hxRenderModelStatic* R_NewStaticModel();
// The material a surface draws with for that entity: its custom shader, its skin's remapping, or
// the surface's own.
const hxMaterial* R_ResolveSurfaceMaterial(const hxRenderEntityParms* ent, const hxMaterial* material);
const hxMaterial* R_DefaultMaterial();
// A material only collision uses: collision-flagged, drawing nothing and casting no shadow.
bool R_IsCollisionOnlyMaterial(const hxMaterial* material);
// With a view, the skeleton of an entity is drawn unless r_skipSuppress honours the entity's
// suppression in that very view.
bool R_SkeletonShownInView(const hxRenderEntityParms* renderEntity, const hxViewDef* view);
// Debug lines to each joint's parent, the joints' axes, the entity bounds and, near the view,
// the joint names, into the session's render world. The model viewer's selected joints get a
// yellow marker, line and name; its hidden ones lose their axes, and their names unless
// nameHiddenJoints. White lines to the parents of unselected joints only with drawParentLines.
void R_DrawModelSkeleton(const hxMD5Joint* joints, int numJoints, const hxRenderEntityParms* renderEntity,
                         const hxViewDef* view, bool drawParentLines, bool nameHiddenJoints);

// A vertex-animated model of an MD3 file (version 15): snapshots interpolate two of its frames,
// chosen by the entity's shader parameters 8 (frame), 9 (previous frame) and 10 (back-lerp).
class hxRenderModelMD3 final : public hxRenderModelStatic {
public:
    void InitFromFile(const char* fileName) override;
    hxDynamicModelKind DynamicKind() const override { return DM_CACHED; }
    hxBounds GetBounds(const hxRenderEntityParms* renderEntity) const override;
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                           hxRenderModel* cachedModel, int unused) override;

    // A surface's name as the load stored it (lower case, a "_N" ending cut).
    hxStr SurfaceName(int surface) const;

    // The first ofsEnd bytes of the file; empty until a load gets that far.
    std::vector<uint8_t> fileImage;
    // The material of each surface's shader records, in file order: the file's 32-bit slot
    // cannot hold a pointer here.
    std::vector<std::vector<const hxMaterial*>> surfaceMaterials;
    int32_t dataSize = 0;
};

// A rippling liquid surface of a ".liquid" file: a grid whose heights follow a two-page wave
// simulation, disturbed by drops at a fixed interval. Every entity showing the model shares the
// one simulation.
class hxRenderModelLiquid final : public hxRenderModelStatic {
public:
    hxRenderModelLiquid();
    ~hxRenderModelLiquid() override;

    void InitFromFile(const char* fileName) override;
    void Reset() override;
    hxDynamicModelKind DynamicKind() const override { return DM_CONTINUOUS; }
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                           hxRenderModel* cachedModel, int unused) override;

    void AddDrop(int x, int y, float* page);
    void Step();
    hxModelSurface BuildSurface(float lerp);

    int verts_x = 32;
    int verts_y = 32;
    float spacingX = 256.0f;
    float spacingY = 256.0f;
    int simTime = 0;
    int liquid_type = 0;
    int stepMs = 33;
    int seed = 0;
    hxRandom dropRandom{0};
    const hxMaterial* material = nullptr;
    hxDeformInfo* deformInfo = nullptr;
    float density = 0.97f;
    float drop_height = 4.0f;
    int drop_radius = 4;
    float drop_delay = 1000.0f;
    std::vector<float> heightPages;
    float* currentPage = nullptr;
    float* previousPage = nullptr;
    std::vector<hxDrawVert> gridVerts;
    int nextDropMs = 0;
};
