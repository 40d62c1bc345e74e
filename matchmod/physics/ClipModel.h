// hxClipModel: the collision shape of one entity part (a cached convex trace model, a named
// collision model of the map, or a render model), and the module's one trace-model cache.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/TraceModel.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "collision/CollisionModel.h"

#include <cstdint>

class hxClip;
class hxClipModel;
class hxEntity;
class hxMaterial;
class hxRestoreGame;
class hxSaveGame;

// Contents of a clip model made from a render-model handle.
inline constexpr int CONTENTS_RENDERMODEL_CLIP = 2048;

// Saves keep a trace model as its in-memory image of the 32-bit layout, little-endian.
inline constexpr int TRACE_MODEL_IMAGE_BYTES = 2828;
static_assert(sizeof(hxTraceModel) == TRACE_MODEL_IMAGE_BYTES);

struct hxClipSector;
struct hxClipSectorRange;

// A link between a clip model and one clip sector it touches.
struct hxClipLink {
    hxClipModel* clipModel = nullptr;
    hxClipSector* sector = nullptr;
    hxClipLink* previousInSector = nullptr;
    hxClipLink* nextInSector = nullptr;
    hxClipLink* nextOfModel = nullptr;
};

// A trace model shared by the clip models that use it.
struct hxTraceModelCacheEntry {
    hxTraceModel traceModel;
    int referenceCount = 0;
    float volume = 0.0f;   // at density 1
    hxVec3 centerOfMass{0.0f, 0.0f, 0.0f};
    hxMat3 inertiaTensor = hxMat3::ZERO;   // at density 1
    const hxMaterial* material = nullptr;
    hxCollisionModelHandle collisionModel = nullptr;
    int hashKey = -1;   // -1 for an entry kept out of the hash
    // The trace model's bounds' radius, kept with the shape: a translation widens its candidates'
    // path by it (for render models), and would otherwise work it out every query.
    float boundsRadius = 0.0f;
};

class hxClipModel {
public:
    hxClipModel() = default;
    // A box of the local bounds with the contents (a shorthand of the trace-model form).
    hxClipModel(const hxBounds& boxBounds, int boxContents, const hxMaterial* material = nullptr);
    hxClipModel(const hxTraceModel& traceModel, const hxMaterial* material = nullptr);
    // The collision model of that name; without one the model has no shape.
    explicit hxClipModel(const char* collisionModelName);
    explicit hxClipModel(int renderModelHandle);
    hxClipModel(const hxClipModel& other);
    hxClipModel& operator=(const hxClipModel&) = delete;
    ~hxClipModel();

    void FreeModel();
    // Takes the named collision model of the loaded map and its bounds; false when there is none.
    bool LoadModel(const char* name);
    void UseTraceModel(const hxTraceModel& traceModel, const hxMaterial* material = nullptr,
                       bool replaceInPlace = false);
    void UseRenderModel(int handle);

    hxCollisionModelHandle GetCollisionModel() const;
    // The cached trace model, or null for a model that has none.
    const hxTraceModel* GetTraceModel() const;
    // False (with the game error) for a model that is not a trace-model clip model.
    bool GetMassProperties(float density, float& mass, hxVec3& centerOfMass, hxMat3& inertiaTensor) const;

    // Linking into the sector grid of the entity's clip world (see Clip.cpp).
    void LinkIntoSectors(hxEntity* owningEntity, int id, const hxVec3& newOrigin, const hxMat3& newAxis,
                         int renderHandle = -1);
    // Into a given clip world, whatever the entity's instance; tests and the clip world itself.
    void Link(hxClip& clip, hxEntity* owningEntity, int id, const hxVec3& newOrigin,
              const hxMat3& newAxis = hxMat3::IDENTITY);
    void RelinkInOwnerWorld();
    void UnlinkFromSectors();
    void Place(const hxVec3& newOrigin, const hxMat3& newAxis);
    // Every change of a model's contents goes through here: the sectors it is linked into keep
    // the OR of their models' contents, and a query skips a sector whose summary lacks its mask.
    void SetContents(int newContents);
    bool IsLinked() const { return links != nullptr; }
    hxClip* LinkedWorld() const { return linkedWorld; }

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The trace-model cache, shared by every clip world and instance.
    static int CacheTraceModel(const hxTraceModel& traceModel, const hxMaterial* material = nullptr,
                               bool keepOutOfHash = false);
    static int CopyTraceModel(int index);
    static void FreeTraceModel(int index);
    static hxCollisionModelHandle ReplaceTraceModel(int index, const hxTraceModel& traceModel,
                                                    const hxMaterial* material, bool keepOutOfHash);
    static const hxTraceModel* TraceModelEntry(int index);
    static hxCollisionModelHandle TraceModelCollisionModel(int index);
    static int TraceModelCacheBytes();
    static int TraceModelHash(const hxTraceModel& traceModel);
    static void ClearTraceModelCache();
    static void SaveTraceModelCache(hxSaveGame* savefile);
    static void RestoreTraceModelCache(hxRestoreGame* savefile);
    static hxClipModel& ScratchBoxModel();
    static void ReleaseScratchTraceModel();
    // Null outside the cache.
    static const hxTraceModelCacheEntry* CacheEntry(int index);
    static int NumCachedTraceModels();
    static const hxTraceModel* CachedTraceModel(int index) {
        const hxTraceModelCacheEntry* entry = CacheEntry(index);
        return entry != nullptr ? &entry->traceModel : nullptr;
    }

    // The fields a gather of candidates reads of every model linked in its sectors come first,
    // together, so that the walk meets one cache line a model rather than three.
    bool enabled = true;
    bool inQuery = false;   // set only while a touch query collects
    int contents = CONTENTS_BODY;
    hxBounds absoluteBounds = hxBounds::ZERO;   // world space, while linked
    hxEntity* entity = nullptr;
    hxEntity* owner = nullptr;   // traces passing this entity ignore the model
    int clipId = 0;   // a negative identifier encodes a joint as its bitwise complement
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxBounds bounds = hxBounds::ZERO;           // model space
    hxCollisionModelHandle collisionModel = nullptr;
    int traceModelIndex = -1;
    int renderModelHandle = -1;
    hxClipLink* links = nullptr;
    // Every link heads its sector, as linking leaves them: keeping the links then moves none.
    // Whatever goes in front of one of them clears it.
    bool linksAtFront = false;
    int stamp = -1;

private:
    friend class hxClip;
    void Init();
    // The sector steps of linking into a known clip world.
    void LinkInto(hxClip& clip);
    void KeepLinks();
    // A relink with the same contents into nearby sectors of the same clip world, done on the
    // sectors whose membership changes; false (with nothing changed) when they span over eight.
    bool ShiftLinksInWindow(hxClip& clip, const hxClipSectorRange& range);
    void NoteLinkedRange(const hxClipSectorRange& range);
    bool PlacedAsLinked() const;
    static void TakeRestoredReference(int index);

    hxClip* linkedWorld = nullptr;
    // What the links were made for: a relink to the same sectors with the same contents keeps them.
    int linkedMinX = 0, linkedMinY = 0, linkedMaxX = -1, linkedMaxY = -1;
    int linkedContents = 0;
    // The placement and model bounds the links were made from: the same again (bit for bit) gives
    // the same world bounds and sectors, so a relink keeps the links without recomputing them.
    hxVec3 linkedOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 linkedAxis = hxMat3::IDENTITY;
    hxBounds linkedBounds = hxBounds::ZERO;
};

// The cache entry of a moving shape; null (after the game error) for a model with none.
const hxTraceModelCacheEntry* TraceModelForClipModel(const hxClipModel* clipModel);
