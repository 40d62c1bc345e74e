// hxClip: one clip world, in its least form: the world traces, contacts and contents go to the
// loaded map's collision model, and the clip models of entities are axis-aligned boxes linked
// into the world. hxClipModel is such a box with its owner.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/TraceModel.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "collision/CollisionModel.h"

class hxClip;
class hxEntity;
class hxPlayer;
class hxRotation;

class hxClipModel {
public:
    hxClipModel() = default;
    // A box of the local bounds with the contents.
    hxClipModel(const hxBounds& bounds, int contents);
    hxClipModel(const hxClipModel&) = delete;
    hxClipModel& operator=(const hxClipModel&) = delete;
    ~hxClipModel() { Unlink(); }

    // Box trace models only; the clip model keeps a copy.
    void UseTraceModel(const hxTraceModel& trm);
    const hxTraceModel* GetTraceModel() const { return hasTraceModel ? &traceModel : nullptr; }

    // Places the model at the origin in the clip world; the owner and identifier go with it.
    void Link(hxClip& clip, hxEntity* owner, int id, const hxVec3& origin, const hxMat3& axis = hxMat3::IDENTITY);
    void Unlink();
    bool IsLinked() const { return linkedTo != nullptr; }

    hxEntity* owner = nullptr;
    int id = 0;   // a negative identifier encodes a joint as its bitwise complement
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxBounds bounds = hxBounds::ZERO;      // local
    hxBounds absBounds = hxBounds::ZERO;   // in the world, while linked
    int contents = 0;
    int renderModelHandle = -1;
    // What a trace that meets the box reports as struck; null for none.
    const hxMaterial* material = nullptr;
    const wzDeclMatType* materialType = nullptr;

private:
    hxTraceModel traceModel;
    bool hasTraceModel = false;
    hxClip* linkedTo = nullptr;
};

class hxClip {
public:
    hxClip() = default;
    hxClip(const hxClip&) = delete;
    hxClip& operator=(const hxClip&) = delete;
    ~hxClip() { Shutdown(); }

    // Takes the world model of the map the collision model manager loaded.
    void Init(const char* mapName);
    void Shutdown();

    bool TraceTranslation(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                          const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity,
                          const hxEntity* passEntity2);
    bool TraceRotation(hxTrace& results, const hxVec3& start, const hxRotation& rotation, const hxClipModel* mdl,
                       const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity);
    bool TraceMotion(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxRotation& rotation,
                     const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity);
    int CollectContacts(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& dir, float depth,
                        const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity);
    int ContentsAt(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                   const hxEntity* passEntity);
    bool TraceTranslationEntitiesOnly(hxTrace& results, const hxVec3& start, const hxVec3& end,
                                      const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                      const hxEntity* passEntity, const hxEntity* passEntity2);
    void TraceTranslationVsModel(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                                 const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model,
                                 const hxVec3& modelOrigin, const hxMat3& modelAxis);
    void TraceRotationVsModel(hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                              const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                              hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis);
    int ContactsVsModel(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& dir, float depth,
                        const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, hxCollisionModelHandle model,
                        const hxVec3& modelOrigin, const hxMat3& modelAxis);
    int ContentsVsModel(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                        hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis);
    int EntitiesTouchingBounds(const hxBounds& bounds, int contentMask, hxEntity** entityList, int maxCount) const;
    int ClipModelsTouchingBounds(const hxBounds& bounds, int contentMask, hxClipModel** clipModelList,
                                 int maxCount) const;
    int PlayersTouchingBounds(const hxBounds& bounds, int contentMask, hxPlayer** entityList, int maxCount) const;
    // Needs the polygons of entity models, which are boxes here: nothing is built.
    bool ContactFeatureWinding(hxFixedWinding& winding, const hxClipModel* mdl, const hxContactInfo& contact) const;

    const hxBounds& GetWorldBounds() const { return worldBounds; }
    // The clip model that box traces of the world install their trace model in.
    hxClipModel& TemporaryClipModel() { return temporaryClipModel; }
    int NumLinked() const { return linked.Num(); }

private:
    friend class hxClipModel;

    // Entity boxes the swept shape meets before the fraction results holds; true when one did.
    bool TraceEntities(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                       int contentMask, const hxEntity* passEntity, const hxEntity* passEntity2) const;

    hxCollisionModelHandle world = nullptr;
    hxBounds worldBounds = hxBounds::ZERO;
    hxList<hxClipModel*> linked;
    hxClipModel temporaryClipModel;
};
