// hxClip: one clip world, in its least form: the world traces, contacts and contents go to the
// loaded map's collision model, and the clip models of entities are axis-aligned boxes linked
// into the world's one list (its only sector). hxClipModel is such a box with its owner: from a
// trace model, or from a collision model found by name, whose bounds it takes.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/heap/BlockAlloc.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/TraceModel.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "collision/CollisionModel.h"

class hxClip;
class hxClipModel;
class hxEntity;
class hxPlayer;
class hxRotation;

// Queries of clip models touching bounds widen the bounds by this on every side.
inline constexpr hxVec3 CLIP_BOUNDS_MARGIN(1.0f, 1.0f, 1.0f);

struct hxClipSector;

// A link between a clip model and one clip sector it touches.
struct hxClipLink {
    hxClipModel* clipModel = nullptr;
    hxClipSector* sector = nullptr;
    hxClipLink* prevInSector = nullptr;
    hxClipLink* nextInSector = nullptr;
    hxClipLink* nextLink = nullptr;
};

inline constexpr int CLIP_LINK_BLOCK_SIZE = 1024;
using hxClipLinkAllocator = hxBlockAlloc<hxClipLink, CLIP_LINK_BLOCK_SIZE>;
extern hxClipLinkAllocator clipLinkAllocator;

// A trace model shared by the clip models that use it.
struct hxTraceModelCacheEntry {
    hxTraceModel trm;
    int refCount = 0;
};

class hxClipModel {
public:
    hxClipModel() = default;
    // A box of the local bounds with the contents.
    hxClipModel(const hxBounds& bounds, int contents);
    explicit hxClipModel(const hxTraceModel& trm);
    // The collision model of that name; without one the model has no shape (LoadModel's false).
    explicit hxClipModel(const char* collisionModelName);
    hxClipModel(const hxClipModel&) = delete;
    hxClipModel& operator=(const hxClipModel&) = delete;
    ~hxClipModel() { UnlinkFromSectors(); }

    // Takes the named collision model of the loaded map (inline models included) and its bounds;
    // false when there is none.
    bool LoadModel(const char* collisionModelName);
    hxCollisionModelHandle CollisionModel() const { return collisionModel; }
    // Drops its own shape and stands for the render-world entity instead.
    void UseRenderModel(int renderEntityHandle);

    // Box trace models only; the clip model keeps a copy.
    void UseTraceModel(const hxTraceModel& trm);

    // The index of the trace model in the module's cache, which takes it when it has none like it.
    static int CacheTraceModel(const hxTraceModel& trm);
    static const hxTraceModel* CachedTraceModel(int index);
    static int NumCachedTraceModels();
    // Drops every cached trace model (map shutdown).
    static void ClearTraceModelCache();
    // The shared scratch model: on first use it takes a box of plus and minus 8 units from the
    // cache; its origin and axis stay as they are.
    static hxClipModel& ScratchBoxModel();
    const hxTraceModel* GetTraceModel() const { return hasTraceModel ? &traceModel : nullptr; }

    // Places the model at the origin in the clip world; the owner and identifier go with it.
    void Link(hxClip& clip, hxEntity* owner, int id, const hxVec3& origin, const hxMat3& axis = hxMat3::IDENTITY);
    // The same in the clip world of the owner's instance; unlinked when the owner has none.
    void LinkIntoSectors(hxEntity* owner, int id, const hxVec3& origin, const hxMat3& axis,
                         int renderEntityHandle = -1);
    void UnlinkFromSectors();
    bool IsLinked() const { return linkedTo != nullptr; }
    // After a change of contents: the one list keeps no summary, so there is nothing to redo.
    void RefreshSectorContents() {}

    hxEntity* owner = nullptr;
    // Traces that pass this entity pass the model too (a thrown object and its thrower).
    hxEntity* passOwner = nullptr;
    int id = 0;   // a negative identifier encodes a joint as its bitwise complement
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxBounds bounds = hxBounds::ZERO;      // local
    hxBounds absBounds = hxBounds::ZERO;   // in the world, while linked
    bool enabled = true;
    int contents = 256;
    int traceModelIndex = -1;   // into the trace-model cache, -1 for none
    int renderModelHandle = -1;
    // What a trace that meets the box reports as struck; null for none.
    const hxMaterial* material = nullptr;
    const wzDeclMatType* materialType = nullptr;
    hxClipLink* clipLinks = nullptr;
    int touchCount = -1;

private:
    // Unlinked, with the owner, identifier and pose taken and the absolute bounds computed.
    void Place(hxEntity* owner, int id, const hxVec3& origin, const hxMat3& axis);

    hxTraceModel traceModel;
    bool hasTraceModel = false;
    hxCollisionModelHandle collisionModel = nullptr;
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
