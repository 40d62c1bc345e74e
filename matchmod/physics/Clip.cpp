// The least clip world: the map's world model through the collision model manager, and entity
// clip models as boxes swept against by slabs.
#include "matchmod/physics/Clip.h"

#include "matchmod/entity/Entity.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"

#include <algorithm>
#include <bit>

namespace {

// The local bounds of the moving shape: the trace model's box, or a point.
hxBounds ShapeBounds(const hxClipModel* mdl) {
    const hxTraceModel* trm = mdl != nullptr ? mdl->GetTraceModel() : nullptr;
    return trm != nullptr ? trm->bounds : hxBounds::ZERO;
}

const hxTraceModel* ShapeOf(const hxClipModel* mdl) { return mdl != nullptr ? mdl->GetTraceModel() : nullptr; }

}  // namespace

// =============================================================================================
// Clip models
// =============================================================================================

hxClipLinkAllocator clipLinkAllocator;

namespace {
hxList<hxTraceModelCacheEntry*> traceModelCache;
hxHashIndex traceModelHash(1024, 1024);
hxClipModel scratchBoxModel;

// Equal trace models have equal bounds and kind, so the bounds' bits make the key.
int TraceModelKey(const hxTraceModel& trm) {
    uint32_t key = static_cast<uint32_t>(trm.type);
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 3; j++) key = key * 31u + std::bit_cast<uint32_t>(trm.bounds[i][j]);
    }
    return static_cast<int>(key & 0x7fffffffu);
}

bool SameTraceModel(const hxTraceModel& a, const hxTraceModel& b) {
    return a.type == b.type && a.bounds[0] == b.bounds[0] && a.bounds[1] == b.bounds[1] &&
           a.numVerts == b.numVerts && a.numPolys == b.numPolys;
}
}  // namespace

int hxClipModel::CacheTraceModel(const hxTraceModel& trm) {
    const int key = TraceModelKey(trm);
    for (int i = traceModelHash.First(key); i >= 0; i = traceModelHash.Next(i)) {
        if (SameTraceModel(traceModelCache[i]->trm, trm)) {
            traceModelCache[i]->refCount++;
            return i;
        }
    }
    hxTraceModelCacheEntry* entry = new hxTraceModelCacheEntry;
    entry->trm = trm;
    entry->refCount = 1;
    const int index = traceModelCache.Append(entry);
    traceModelHash.Add(key, index);
    return index;
}

const hxTraceModel* hxClipModel::CachedTraceModel(int index) {
    return index >= 0 && index < traceModelCache.Num() ? &traceModelCache[index]->trm : nullptr;
}

int hxClipModel::NumCachedTraceModels() { return traceModelCache.Num(); }

void hxClipModel::ClearTraceModelCache() {
    for (int i = 0; i < traceModelCache.Num(); i++) delete traceModelCache[i];
    traceModelCache.Clear();
    traceModelHash.Free();
    scratchBoxModel.traceModelIndex = -1;
}

hxClipModel& hxClipModel::ScratchBoxModel() {
    if (scratchBoxModel.traceModelIndex == -1) {
        hxTraceModel box;
        box.SetupBox(hxBounds(hxVec3(-8.0f, -8.0f, -8.0f), hxVec3(8.0f, 8.0f, 8.0f)));
        scratchBoxModel.traceModelIndex = CacheTraceModel(box);
        scratchBoxModel.traceModel = box;
        scratchBoxModel.hasTraceModel = true;
        scratchBoxModel.bounds = box.bounds;
    }
    return scratchBoxModel;
}

hxClipModel::hxClipModel(const hxBounds& bounds_, int contents_) : bounds(bounds_), contents(contents_) {
    hxTraceModel box;
    box.SetupBox(bounds_);
    UseTraceModel(box);
}

hxClipModel::hxClipModel(const hxTraceModel& trm) { UseTraceModel(trm); }

hxClipModel::hxClipModel(const char* collisionModelName) { LoadModel(collisionModelName); }

bool hxClipModel::LoadModel(const char* collisionModelName) {
    hasTraceModel = false;
    renderModelHandle = -1;
    collisionModel = collisionModelManager != nullptr && collisionModelName != nullptr
                         ? collisionModelManager->LoadModel(gameLocal.mapFileName.Text(), collisionModelName)
                         : nullptr;
    if (collisionModel == nullptr) {
        bounds = hxBounds::ZERO;
        return false;
    }
    if (!collisionModel->GetBounds(bounds)) bounds = hxBounds::ZERO;
    int modelContents = 0;
    if (collisionModel->GetContents(modelContents)) contents = modelContents;
    return true;
}

void hxClipModel::UseRenderModel(int renderEntityHandle) {
    hasTraceModel = false;
    collisionModel = nullptr;
    renderModelHandle = renderEntityHandle;
}

void hxClipModel::UseTraceModel(const hxTraceModel& trm) {
    traceModel = trm;
    hasTraceModel = true;
    bounds = trm.bounds;
}

void hxClipModel::Link(hxClip& clip, hxEntity* owner_, int id_, const hxVec3& origin_, const hxMat3& axis_) {
    Place(owner_, id_, origin_, axis_);
    clip.linked.Append(this);
    linkedTo = &clip;
}

void hxClipModel::LinkIntoSectors(hxEntity* owner_, int id_, const hxVec3& origin_, const hxMat3& axis_,
                                  int renderEntityHandle) {
    renderModelHandle = renderEntityHandle;
    // Quietly: an entity made before its map's clip worlds exist keeps its model unlinked.
    const int world = owner_ != nullptr ? owner_->OwningClipWorld() : 0;
    if (world >= 0 && world < gameLocal.clipWorlds.Num() && gameLocal.clipWorlds[world] != nullptr) {
        Link(*gameLocal.clipWorlds[world], owner_, id_, origin_, axis_);
    } else {
        Place(owner_, id_, origin_, axis_);
    }
}

void hxClipModel::Place(hxEntity* owner_, int id_, const hxVec3& origin_, const hxMat3& axis_) {
    UnlinkFromSectors();
    owner = owner_;
    id = id_;
    origin = origin_;
    axis = axis_;
    absBounds.FromTransformedBounds(bounds, origin, axis);
}

void hxClipModel::UnlinkFromSectors() {
    if (linkedTo == nullptr) return;
    hxList<hxClipModel*>& list = linkedTo->linked;
    for (int i = 0; i < list.Num(); i++) {
        if (list[i] == this) {
            list.RemoveIndex(i);
            break;
        }
    }
    linkedTo = nullptr;
}

// =============================================================================================
// The clip world
// =============================================================================================

void hxClip::Init(const char* mapName) {
    world = collisionModelManager != nullptr ? collisionModelManager->LoadModel(mapName, "worldMap") : nullptr;
    if (world == nullptr || !world->GetBounds(worldBounds)) worldBounds = hxBounds::ZERO;
    temporaryClipModel.UseTraceModel(hxTraceModel());
}

void hxClip::Shutdown() {
    while (linked.Num() > 0) linked[linked.Num() - 1]->UnlinkFromSectors();
    temporaryClipModel.UnlinkFromSectors();
    world = nullptr;
    worldBounds = hxBounds::ZERO;
}

bool hxClip::TraceEntities(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                           int contentMask, const hxEntity* passEntity, const hxEntity* passEntity2) const {
    const hxBounds shape = ShapeBounds(mdl);
    const hxVec3 move = end - start;
    bool hit = false;
    for (int i = 0; i < linked.Num(); i++) {
        const hxClipModel* other = linked[i];
        if (other == mdl || !other->enabled || (other->contents & contentMask) == 0) continue;
        if (other->owner != nullptr && (other->owner == passEntity || other->owner == passEntity2)) continue;
        if (other->passOwner != nullptr && (other->passOwner == passEntity || other->passOwner == passEntity2)) continue;
        // The box grown by the moving shape, met by the moving origin.
        const hxVec3 lo = other->absBounds[0] - shape[1];
        const hxVec3 hi = other->absBounds[1] - shape[0];
        float enter = -1.0f;
        float leave = 1.0f;
        int enterAxis = -1;
        bool missed = false;
        for (int a = 0; a < 3 && !missed; a++) {
            if (move[a] == 0.0f) {
                if (start[a] < lo[a] || start[a] > hi[a]) missed = true;
                continue;
            }
            float t0 = (lo[a] - start[a]) / move[a];
            float t1 = (hi[a] - start[a]) / move[a];
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) {
                enter = t0;
                enterAxis = a;
            }
            leave = std::min(leave, t1);
            if (enter > leave) missed = true;
        }
        // A shape that only touches the box as it leaves it (a shot going on from the surface it
        // struck) meets nothing.
        if (missed || leave <= 0.0f) continue;
        const float fraction = std::max(enter, 0.0f);
        if (fraction >= results.fraction) continue;
        results.fraction = fraction;
        results.endPosition = start + move * fraction;
        results.endOrientation = hxMat3::IDENTITY;
        results.contact = hxContactInfo{};
        results.contact.kind = CONTACT_TRMVERTEX;
        results.contact.point = results.endPosition;
        if (enterAxis >= 0 && enter >= 0.0f) results.contact.normal[enterAxis] = move[enterAxis] > 0.0f ? -1.0f : 1.0f;
        results.contact.dist = results.contact.normal * results.endPosition;
        results.contact.contents = other->contents;
        results.contact.entityNumber = other->owner != nullptr ? other->owner->entityNumber : NO_ENTITY_NUM;
        results.contact.clipId = other->id;
        results.contact.material = other->material;
        results.contact.materialType = other->materialType;
        hit = true;
    }
    return hit;
}

bool hxClip::TraceTranslation(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxClipModel* mdl,
                              const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity,
                              const hxEntity* passEntity2) {
    TraceTranslationVsModel(results, start, end, mdl, trmAxis, contentMask, world, hxVec3(0.0f, 0.0f, 0.0f),
                            hxMat3::IDENTITY);
    if (results.fraction < 1.0f) results.contact.entityNumber = WORLD_ENTITY_NUM;
    TraceEntities(results, start, end, mdl, contentMask, passEntity, passEntity2);
    return results.fraction < 1.0f;
}

bool hxClip::TraceRotation(hxTrace& results, const hxVec3& start, const hxRotation& rotation, const hxClipModel* mdl,
                           const hxMat3& trmAxis, int contentMask, const hxEntity*) {
    TraceRotationVsModel(results, start, rotation, mdl, trmAxis, contentMask, world, hxVec3(0.0f, 0.0f, 0.0f),
                         hxMat3::IDENTITY);
    if (results.fraction < 1.0f) results.contact.entityNumber = WORLD_ENTITY_NUM;
    return results.fraction < 1.0f;
}

bool hxClip::TraceMotion(hxTrace& results, const hxVec3& start, const hxVec3& end, const hxRotation& rotation,
                         const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity) {
    if (start != end && TraceTranslation(results, start, end, mdl, trmAxis, contentMask, passEntity, nullptr)) {
        return true;
    }
    return TraceRotation(results, end, rotation, mdl, trmAxis, contentMask, passEntity);
}

int hxClip::CollectContacts(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& dir,
                            float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                            const hxEntity*) {
    return ContactsVsModel(contacts, maxContacts, start, dir, depth, mdl, trmAxis, contentMask, world,
                           hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY);
}

int hxClip::ContentsAt(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                       const hxEntity* passEntity) {
    int contents = ContentsVsModel(start, mdl, trmAxis, contentMask, world, hxVec3(0.0f, 0.0f, 0.0f),
                                   hxMat3::IDENTITY);
    const hxBounds at = ShapeBounds(mdl) + start;
    for (int i = 0; i < linked.Num(); i++) {
        const hxClipModel* other = linked[i];
        if (other == mdl || !other->enabled || (other->contents & contentMask) == 0) continue;
        if (other->owner != nullptr && other->owner == passEntity) continue;
        if (other->passOwner != nullptr && other->passOwner == passEntity) continue;
        if (other->absBounds.IntersectsBounds(at)) contents |= other->contents;
    }
    return contents;
}

bool hxClip::TraceTranslationEntitiesOnly(hxTrace& results, const hxVec3& start, const hxVec3& end,
                                          const hxClipModel* mdl, const hxMat3&, int contentMask,
                                          const hxEntity* passEntity, const hxEntity* passEntity2) {
    results = hxTrace{};
    results.fraction = 1.0f;
    results.endPosition = end;
    results.endOrientation = hxMat3::IDENTITY;
    TraceEntities(results, start, end, mdl, contentMask, passEntity, passEntity2);
    return results.fraction < 1.0f;
}

void hxClip::TraceTranslationVsModel(hxTrace& results, const hxVec3& start, const hxVec3& end,
                                     const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                     hxCollisionModelHandle model, const hxVec3& modelOrigin,
                                     const hxMat3& modelAxis) {
    if (model == nullptr || collisionModelManager == nullptr) {
        results = hxTrace{};
        results.fraction = 1.0f;
        results.endPosition = end;
        results.endOrientation = trmAxis;
        return;
    }
    collisionModelManager->Translation(&results, start, end, ShapeOf(mdl), trmAxis, contentMask, model, modelOrigin,
                                       modelAxis);
}

void hxClip::TraceRotationVsModel(hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                                  const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                  hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    if (model == nullptr || collisionModelManager == nullptr) {
        results = hxTrace{};
        results.fraction = 1.0f;
        results.endPosition = start;
        results.endOrientation = trmAxis;
        return;
    }
    collisionModelManager->TraceRotation(&results, start, rotation, ShapeOf(mdl), trmAxis, contentMask, model,
                                         modelOrigin, modelAxis);
}

int hxClip::ContactsVsModel(hxContactInfo* contacts, int maxContacts, const hxVec3& start, const hxVec3& dir,
                            float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                            hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    if (model == nullptr || collisionModelManager == nullptr) return 0;
    return collisionModelManager->ContactsInVolume(contacts, maxContacts, start, dir, depth, ShapeOf(mdl), trmAxis,
                                                   contentMask, model, modelOrigin, modelAxis);
}

int hxClip::ContentsVsModel(const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                            hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3& modelAxis) {
    if (model == nullptr || collisionModelManager == nullptr) return 0;
    return collisionModelManager->ContentsInVolume(start, ShapeOf(mdl), trmAxis, contentMask, model, modelOrigin,
                                                   modelAxis);
}

int hxClip::EntitiesTouchingBounds(const hxBounds& bounds, int contentMask, hxEntity** entityList,
                                   int maxCount) const {
    int count = 0;
    for (int i = 0; i < linked.Num() && count < maxCount; i++) {
        hxEntity* owner = linked[i]->owner;
        if (owner == nullptr || !linked[i]->enabled || (linked[i]->contents & contentMask) == 0) continue;
        if (!linked[i]->absBounds.IntersectsBounds(bounds)) continue;
        // An entity with several clip models is listed once.
        if (std::find(entityList, entityList + count, owner) != entityList + count) continue;
        entityList[count++] = owner;
    }
    return count;
}

int hxClip::ClipModelsTouchingBounds(const hxBounds& bounds_, int contentMask, hxClipModel** clipModelList,
                                     int maxCount) const {
    const hxBounds bounds(bounds_[0] - CLIP_BOUNDS_MARGIN, bounds_[1] + CLIP_BOUNDS_MARGIN);
    int count = 0;
    for (int i = 0; i < linked.Num() && count < maxCount; i++) {
        if (!linked[i]->enabled || (linked[i]->contents & contentMask) == 0) continue;
        if (!linked[i]->absBounds.IntersectsBounds(bounds)) continue;
        clipModelList[count++] = linked[i];
    }
    return count;
}

int hxClip::PlayersTouchingBounds(const hxBounds& bounds, int contentMask, hxPlayer** entityList, int maxCount) const {
    int count = 0;
    for (int i = 0; i < linked.Num() && count < maxCount; i++) {
        hxEntity* owner = linked[i]->owner;
        if (owner == nullptr || !linked[i]->enabled || !owner->IsType(hxPlayer::Type)) continue;
        if ((linked[i]->contents & contentMask) == 0 || !linked[i]->absBounds.IntersectsBounds(bounds)) continue;
        hxPlayer* player = static_cast<hxPlayer*>(owner);
        if (std::find(entityList, entityList + count, player) != entityList + count) continue;
        entityList[count++] = player;
    }
    return count;
}

bool hxClip::ContactFeatureWinding(hxFixedWinding&, const hxClipModel*, const hxContactInfo&) const { return false; }
