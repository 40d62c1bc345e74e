// hxRenderModel, the interface of every render model, and hxModelSurface, one of its surfaces.
// The order of the virtual operations is part of the contract between the engine and the game
// module, which calls models through this interface.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Joint.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxMaterial;
class hxDemoFile;
struct hxTriangleSurface;
struct hxRenderEntityParms;
struct hxViewDef;
struct hxModelLodSource;

// How a model's geometry is made: once, once per pose (skeletal meshes), or every frame.
enum hxDynamicModelKind : int {
    DM_STATIC = 0,
    DM_CACHED = 1,
    DM_CONTINUOUS = 2,
};

// Surfaces a hide mask can name.
constexpr int MAX_MASKED_SURFACES = 32;

// One surface of a model, kept by value in the model's list.
struct hxModelSurface {
    int32_t surfaceId = 0;
    const hxMaterial* material = nullptr;
    hxTriangleSurface* geometry = nullptr;   // owned by the model
    hxStr* text = nullptr;                   // optional; a copied surface gets its own
};

// A joint of a skeletal mesh: its name and its parent (null for a root), in the model's array.
struct hxMD5Joint {
    hxStr name;
    const hxMD5Joint* parent = nullptr;
};

class hxRenderModel {
public:
    // Keeps its place in the order; does nothing in every class.
    virtual void Reserved(int, int, int) {}
    // Warns when the model is still in the manager's list.
    virtual ~hxRenderModel();
    virtual void InitFromFile(const char* fileName) = 0;
    virtual void LoadFromFileAgain(const char* fileName) = 0;
    virtual void StartEmpty(const char* name) = 0;
    virtual void StartEmptyNamed(const char* name, int unused) = 0;
    virtual void AppendSurface(const hxModelSurface& surface) = 0;
    virtual void CompleteSurfaces() = 0;
    virtual void ReleaseSurfaces() = 0;
    virtual void Reset() = 0;
    virtual void LoadModelData() = 0;
    virtual bool HasData() const = 0;
    virtual void SetUsedByLevel(bool used) = 0;
    virtual bool UsedByLevel() const = 0;
    virtual void TouchMaterials() = 0;
    virtual void ReleaseVertexCache() = 0;
    virtual const char* Name() const = 0;
    virtual void PrintInfo() const = 0;
    virtual void PrintListLine() const = 0;
    virtual int MemoryBytes() const = 0;
    virtual uint32_t FileTimestamp() const = 0;
    virtual int SurfaceCount() const = 0;
    virtual int BaseSurfaceCount() const = 0;
    // No range check.
    virtual const hxModelSurface* SurfaceAt(int index) const = 0;
    virtual hxTriangleSurface* AllocSurfaceTriangles(int numVerts, int numIndexes) const = 0;
    virtual void DeleteSurfaceTriangles(hxTriangleSurface* tri) const = 0;
    virtual hxTriangleSurface* ShadowHullSurface() const = 0;
    virtual bool IsWorldModel() const = 0;
    virtual bool CanReload() const = 0;
    virtual hxDynamicModelKind DynamicKind() const = 0;
    virtual bool IsDefaulted() const = 0;
    // The bounds for that render entity (a posed model's differ by pose); null asks for the model's own.
    virtual hxBounds GetBounds(const hxRenderEntityParms* renderEntity = nullptr) const = 0;
    virtual float DepthOffset() const = 0;
    virtual bool HasCollisionOnlySurface(const hxRenderEntityParms* renderEntity) const = 0;
    // A new static snapshot for the entity; the cached instance handed in is deleted.
    virtual hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                                   hxRenderModel* cachedModel, int unused) = 0;
    virtual int JointCount() const = 0;
    virtual const hxMD5Joint* JointList() const = 0;
    // The handle of the joint of that name ignoring case; -1 when none.
    virtual int FindJoint(const char* name) const = 0;
    virtual const char* JointNameAt(int joint) const = 0;
    // The rest pose, one parent-relative record per joint; null for a static model.
    virtual const hxJointQuat* DefaultPose() const = 0;
    virtual int NearestJoint(int surface, int a, int b, int c) const = 0;
    virtual void LoadFromDemo(hxDemoFile* file) = 0;
    virtual void SaveToDemo(hxDemoFile* file) = 0;
    // Bit (i mod 32) for every surface i whose material is the one of that name.
    virtual uint32_t SurfaceUsesMaterial(const char* materialName) const = 0;
    virtual void SetHasSky(bool hasSky) = 0;
    virtual bool HasSky() const = 0;
    // What the front end knows of the entity being instantiated (its distance and screen share);
    // a record of the entity's, not a number, as a pointer does not fit 32 bits here.
    virtual void SetSourceHandle(const hxModelLodSource* source) = 0;
    virtual bool IsMD5WModel() const { return false; }

    // Helpers over the interface, inline so the game module needs no renderer code for them.
    int JointParent(int joint) const {
        const hxMD5Joint* joints = JointList();
        if (joints == nullptr || joint < 0 || joint >= JointCount() || joints[joint].parent == nullptr) return -1;
        return static_cast<int>(joints[joint].parent - joints);
    }
};
