// hxCollisionModelManager and hxCollisionModel: the collision model service as both deliverables
// see it, with the trace and contact records its queries answer in. The order of the virtual
// operations of both interfaces is part of the contract between the engine and the game module.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Rotation.h"
#include "baselib/math/Vector.h"

#include <cstdint>

class hxFixedWinding;
class hxMapEntity;
class hxMapFile;
class hxMaterial;
class hxRenderModel;
class hxTraceModel;
class wzDeclMatType;
struct hxMemInfo;

// Content flags of polygons and brushes.
constexpr int CONTENTS_SOLID = 0x1;
constexpr int CONTENTS_OPAQUE = 0x2;
constexpr int CONTENTS_WATER = 0x4;
constexpr int CONTENTS_PLAYERCLIP = 0x8;
constexpr int CONTENTS_MONSTERCLIP = 0x10;
constexpr int CONTENTS_MOVEABLECLIP = 0x20;
constexpr int CONTENTS_IKCLIP = 0x40;
constexpr int CONTENTS_BLOOD = 0x80;
constexpr int CONTENTS_BODY = 0x100;
constexpr int CONTENTS_CORPSE = 0x400;
constexpr int CONTENTS_TRIGGER = 0x1000;
constexpr int CONTENTS_AAS_SOLID = 0x2000;
constexpr int CONTENTS_AAS_OBSTACLE = 0x4000;
constexpr int CONTENTS_FLASHLIGHT_TRIGGER = 0x8000;
constexpr int CONTENTS_SIGHTCLIP = 0x10000;
// Bits a material may carry that make no collision geometry.
constexpr int CONTENTS_AREAPORTAL = 0x100000;
constexpr int CONTENTS_NOCSG = 0x200000;
constexpr int CONTENTS_COLLISION_MASK = 0xffcfffff;

// The material's surface flag that marks a collision surface of a render model.
constexpr int SURF_COLLISION = 0x40;

enum hxContactKind : int32_t {
    CONTACT_NONE = 0,
    CONTACT_EDGE = 1,         // trace-model edge against model edge, or one through a polygon
    CONTACT_MODELVERTEX = 2,  // model vertex against trace-model polygon
    CONTACT_TRMVERTEX = 3,    // trace-model vertex against model polygon, or inside a brush
};

// Fields in this order; the game reads them one by one (the 32-bit design has 64 bytes).
struct hxContactInfo {
    hxContactKind kind;
    hxVec3 point;
    hxVec3 normal;   // from the model towards the moving shape
    float dist;
    float separation;
    int contents;
    const hxMaterial* material;
    int modelPart;
    int trmPart;
    int entityNumber;   // filled by the game's clip code
    int clipId;         // filled by the game's clip code
    const wzDeclMatType* materialType;
};

// Fields in this order (the 32-bit design has 116 bytes).
struct hxTrace {
    float fraction;   // 1 when nothing was hit
    hxVec3 endPosition;
    hxMat3 endOrientation;
    hxContactInfo contact;   // meaningful only when fraction is below 1
};

class hxCollisionModel {
public:
    virtual ~hxCollisionModel() = default;
    virtual const char* GetName() const = 0;
    virtual bool GetBounds(hxBounds& bounds) const = 0;
    virtual bool GetContents(int& contents) const = 0;
    virtual bool GetModelVertex(int vertexIndex, hxVec3& point) const = 0;
    virtual bool GetModelEdge(int edgeNum, hxVec3& start, hxVec3& end) const = 0;
    virtual bool GetModelPolygon(int polygonNum, hxFixedWinding& winding) const = 0;
};

typedef hxCollisionModel* hxCollisionModelHandle;

class hxCollisionModelManager {
public:
    virtual ~hxCollisionModelManager() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;

    virtual void LoadMap(const hxMapFile* mapFile, bool forceReload) = 0;
    virtual void FreeMap(const char* mapName) = 0;

    virtual hxCollisionModelHandle LoadModel(const char* mapName, const char* modelName) = 0;
    virtual hxCollisionModelHandle LoadModel(hxRenderModel* renderModel, const char* modelName) = 0;
    virtual void PreCacheModel(const char* mapName, const char* modelName) = 0;
    virtual void ReleaseModel(hxCollisionModelHandle model) = 0;
    virtual void PurgeModels() = 0;
    // A null material stands for "_tracemodel".
    virtual hxCollisionModelHandle ModelFromTraceModel(const char* mapName, const char* modelName,
                                                       const hxTraceModel& trm, const hxMaterial* material) = 0;
    virtual bool TrmFromModel(const char* mapName, const char* modelName, hxTraceModel& trm) = 0;
    virtual int CompoundTrmFromModel(const char* mapName, const char* modelName, hxTraceModel* trms, int maxTrms) = 0;

    // Without a trace model a point is swept; start and end place the trace model's origin.
    virtual void Translation(hxTrace* results, const hxVec3& start, const hxVec3& end, const hxTraceModel* trm,
                             const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model,
                             const hxVec3& modelOrigin, const hxMat3& modelAxis) = 0;
    virtual void TraceRotation(hxTrace* results, const hxVec3& start, const hxRotation& rotation,
                               const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                               hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) = 0;
    virtual int ContentsInVolume(const hxVec3& start, const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                                 hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) = 0;
    virtual int ContactsInVolume(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& dir,
                                 float depth, const hxTraceModel* trm, const hxMat3& trmAxis, int contentMask,
                                 hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) = 0;

    virtual void DebugOutput(const hxVec3& viewOrigin, const hxMat3& viewAxis) = 0;
    virtual void DrawModel(hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis,
                           const hxVec3& viewOrigin, const hxMat3& viewAxis, float radius) = 0;
    virtual void ListModels() = 0;
    // A negative index prints the sum over all models.
    virtual void ModelInfo(int index) = 0;
    virtual void WriteMemoryReport(hxMemInfo* report) = 0;
    virtual bool IsLoaded() const = 0;
    virtual bool WriteCollisionModelForMapEntity(const hxMapEntity* mapEnt, const char* fileName,
                                                 bool testTraceModel) = 0;
};

// The engine's one manager; the game module receives it through the import record.
extern hxCollisionModelManager* collisionModelManager;

// The contents named by a text of content names ("solid,playerclip"); unknown names add nothing.
int ContentsFromString(const char* text);
// The names of the content flags in contents, joined by ","; a shared buffer, overwritten by the
// next call.
const char* ContentsToText(int contents);
