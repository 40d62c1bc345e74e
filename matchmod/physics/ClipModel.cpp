// Clip models: their three kinds of shape, the queries on one model, and their save record.
// Linking into the sector grid is in Clip.cpp, the trace-model cache in TraceModelCache.cpp.
#include "matchmod/physics/ClipModel.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/Entity.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Gives a clip model its shape, hands that shape to collision and mass queries, and carries it
// through a save. Setting a new shape releases the one before, so a model refers to one kind of
// shape at a time. Trace models are held as an index into a shared cache that counts its users,
// collision models as handles of the manager, and render models as a bare handle that nothing here
// releases. Restoring needs the trace-model cache restored first, because the record holds an
// index into it.
const char* EntityName(const hxEntity* entity) { return entity != nullptr ? entity->NameText() : ""; }

// The bounds of a render entity the render world knows; false when it knows none.
bool RenderEntityBounds(int handle, hxBounds& out) {
    // The output is written on success alone, so a caller's bounds stay as they were when the
    // handle is unknown.
    if (handle == -1 || gameLocal.renderWorld == nullptr) return false;
    const hxRenderEntityParms* parms = gameLocal.renderWorld->GetRenderEntity(handle);
    if (parms == nullptr) return false;
    out = parms->bounds;
    return true;
}

hxCollisionModelHandle LoadNamedModel(const char* name) {
    // A null or empty name gives no model without asking the manager; the constructor, LoadModel,
    // the copy and Restore all rely on that null.
    if (collisionModelManager == nullptr || name == nullptr || name[0] == '\0') return nullptr;
    return collisionModelManager->LoadModel(gameLocal.mapFileName.Text(), name);
}

}  // namespace

void hxClipModel::Init() {
    enabled = true;
    inQuery = false;
    entity = nullptr;
    clipId = 0;
    owner = nullptr;
    origin.Zero();
    axis = hxMat3::IDENTITY;
    bounds = hxBounds::ZERO;
    absoluteBounds = hxBounds::ZERO;
    contents = CONTENTS_BODY;
    collisionModel = nullptr;
    traceModelIndex = -1;
    renderModelHandle = -1;
    links = nullptr;
    linksAtFront = false;
    stamp = -1;
}

hxClipModel::hxClipModel(const hxBounds& boxBounds, int boxContents, const hxMaterial* material) {
    hxTraceModel box;
    box.SetupBox(boxBounds);
    traceModelIndex = CacheTraceModel(box, material, false);
    bounds = box.bounds;
    contents = boxContents;
}

hxClipModel::hxClipModel(const hxTraceModel& traceModel, const hxMaterial* material) {
    traceModelIndex = CacheTraceModel(traceModel, material, false);
    bounds = traceModel.bounds;
}

hxClipModel::hxClipModel(const char* collisionModelName) {
    collisionModel = LoadNamedModel(collisionModelName);
    if (collisionModel == nullptr) return;
    if (!collisionModel->GetBounds(bounds)) bounds = hxBounds::ZERO;
    int modelContents = 0;
    // Assigned directly because a model under construction is in no sector. LoadModel goes through
    // SetContents, since there the model may be linked.
    if (collisionModel->GetContents(modelContents)) contents = modelContents;
}

hxClipModel::hxClipModel(int handle) {
    contents = CONTENTS_RENDERMODEL_CLIP;
    renderModelHandle = handle;
    RenderEntityBounds(handle, bounds);
}

hxClipModel::hxClipModel(const hxClipModel& other)
    : enabled(other.enabled),
      contents(other.contents),
      absoluteBounds(other.absoluteBounds),
      entity(other.entity),
      owner(other.owner),
      clipId(other.clipId),
      origin(other.origin),
      axis(other.axis),
      bounds(other.bounds),
      renderModelHandle(other.renderModelHandle) {
    // Both models release their shape when destroyed, so the copy takes a reference of its own.
    // The links are not copied: the new model is in no sector until it is linked.
    if (other.collisionModel != nullptr) collisionModel = LoadNamedModel(other.collisionModel->GetName());
    if (other.traceModelIndex != -1) traceModelIndex = CopyTraceModel(other.traceModelIndex);
}

hxClipModel::~hxClipModel() {
    // Sector links point back at this model, so they go first; a query walking a sector would
    // otherwise meet a destroyed model.
    UnlinkFromSectors();
    FreeModel();
}

// Each field is reset as it is released, so a second call does nothing. Bounds, contents and
// sector links are left alone.
void hxClipModel::FreeModel() {
    if (traceModelIndex != -1) {
        FreeTraceModel(traceModelIndex);
        traceModelIndex = -1;
    }
    if (collisionModel != nullptr) {
        if (collisionModelManager != nullptr) collisionModelManager->ReleaseModel(collisionModel);
        collisionModel = nullptr;
    }
    renderModelHandle = -1;
}

bool hxClipModel::LoadModel(const char* name) {
    // The old shape goes before the new one is looked up, so a failed load leaves no shape and
    // zero bounds, with the contents unchanged.
    FreeModel();
    collisionModel = LoadNamedModel(name);
    if (collisionModel == nullptr) {
        bounds = hxBounds::ZERO;
        return false;
    }
    if (!collisionModel->GetBounds(bounds)) bounds = hxBounds::ZERO;
    int modelContents = 0;
    if (collisionModel->GetContents(modelContents)) SetContents(modelContents);
    return true;
}

void hxClipModel::UseTraceModel(const hxTraceModel& traceModel, const hxMaterial* material, bool replaceInPlace) {
    // In place, the cache entry already held is overwritten and its index stays. The first such
    // call finds no index and caches an entry kept out of the hash, which later calls then
    // overwrite. The bounds change here, but absoluteBounds and the sector links wait for the next
    // link.
    if (replaceInPlace && traceModelIndex != -1) {
        ReplaceTraceModel(traceModelIndex, traceModel, material, true);
    } else {
        if (!replaceInPlace && traceModelIndex != -1) FreeTraceModel(traceModelIndex);
        if (collisionModel != nullptr) {
            if (collisionModelManager != nullptr) collisionModelManager->ReleaseModel(collisionModel);
            collisionModel = nullptr;
        }
        renderModelHandle = -1;
        traceModelIndex = CacheTraceModel(traceModel, material, replaceInPlace);
    }
    bounds = traceModel.bounds;
}

void hxClipModel::UseRenderModel(int handle) {
    if (traceModelIndex != -1) {
        FreeTraceModel(traceModelIndex);
        traceModelIndex = -1;
    }
    if (collisionModel != nullptr) {
        if (collisionModelManager != nullptr) collisionModelManager->ReleaseModel(collisionModel);
        collisionModel = nullptr;
    }
    renderModelHandle = handle;
    RenderEntityBounds(handle, bounds);
}

hxCollisionModelHandle hxClipModel::GetCollisionModel() const {
    // Render-model clip models and empty ones end in null, and the warning needs an entity to
    // name. The clip world's queries pass over render models before they call this.
    if (collisionModel != nullptr) return collisionModel;
    if (traceModelIndex != -1) return TraceModelCollisionModel(traceModelIndex);
    if (entity != nullptr) {
        gameLocal.Warning("hxClipModel::GetCollisionModel: clip model %d on '%s' (%x) is not a collision or trace model",
                          clipId, EntityName(entity), static_cast<unsigned>(entity->entityNumber));
    }
    return nullptr;
}

const hxTraceModel* hxClipModel::GetTraceModel() const { return CachedTraceModel(traceModelIndex); }

const hxTraceModelCacheEntry* TraceModelForClipModel(const hxClipModel* clipModel) {
    // A null clip model stands for a point and is no error, so it returns quietly.
    if (clipModel == nullptr) return nullptr;
    const hxTraceModelCacheEntry* entry = hxClipModel::CacheEntry(clipModel->traceModelIndex);
    if (entry != nullptr) return entry;
    if (clipModel->entity != nullptr) {
        gameLocal.Error("TraceModelForClipModel: clip model %d on '%s' is not a trace model\n", clipModel->clipId,
                        EntityName(clipModel->entity));
    } else {
        gameLocal.Error("TraceModelForClipModel: clip model %d is not a trace model\n", clipModel->clipId);
    }
    // Reached only when the error returns (editor tools): the shape is then none.
    return nullptr;
}

bool hxClipModel::GetMassProperties(float density, float& mass, hxVec3& centerOfMass, hxMat3& inertiaTensor) const {
    const hxTraceModelCacheEntry* entry = CacheEntry(traceModelIndex);
    if (entry == nullptr) {
        if (entity != nullptr) {
            gameLocal.Error("hxClipModel::GetMassProperties: clip model %d on '%s' is not a trace model\n", clipId,
                            EntityName(entity));
        } else {
            gameLocal.Error("hxClipModel::GetMassProperties: clip model %d is not a trace model\n", clipId);
        }
        // The error returned: a unit mass at the origin keeps the caller's integration finite.
        mass = 1.0f;
        centerOfMass.Zero();
        inertiaTensor = hxMat3::IDENTITY;
        return false;
    }
    // The cache keeps volume and inertia at density 1, so both are scaled: a volume of 1000 at
    // density 0.2 weighs 200. The centre of mass does not depend on density.
    mass = density * entry->volume;
    centerOfMass = entry->centerOfMass;
    inertiaTensor = density * entry->inertiaTensor;
    return true;
}

// =============================================================================================
// Save record
// =============================================================================================

void hxClipModel::Save(hxSaveGame* savefile) const {
    // Restore reads these fields in the same order and with the same types; a field added here
    // needs its read at the same place there.
    savefile->WriteBool(enabled);
    savefile->WriteObject(entity);
    savefile->WriteInt(clipId);
    savefile->WriteObject(owner);
    savefile->WriteVec3(origin);
    savefile->WriteMat3(axis);
    savefile->WriteBounds(bounds);
    savefile->WriteBounds(absoluteBounds);
    savefile->WriteInt(contents);
    // A handle means nothing in another run, so the name is stored and the model loaded again. The
    // links are likewise stored as one bool and built anew.
    savefile->WriteString(collisionModel != nullptr ? collisionModel->GetName() : "");
    savefile->WriteInt(traceModelIndex);
    savefile->WriteInt(renderModelHandle);
    savefile->WriteBool(links != nullptr);
    savefile->WriteInt(stamp);
    savefile->WriteBool(inQuery);
}

void hxClipModel::Restore(hxRestoreGame* savefile) {
    UnlinkFromSectors();
    FreeModel();
    hxClass* entityObject = nullptr;
    hxClass* ownerObject = nullptr;
    hxStr collisionName;
    int32_t savedIndex = -1;
    int32_t savedHandle = -1;
    bool linked = false;
    savefile->ReadBool(enabled);
    savefile->ReadObject(entityObject);
    savefile->ReadInt(clipId);
    savefile->ReadObject(ownerObject);
    savefile->ReadVec3(origin);
    savefile->ReadMat3(axis);
    savefile->ReadBounds(bounds);
    savefile->ReadBounds(absoluteBounds);
    savefile->ReadInt(contents);
    savefile->ReadString(collisionName);
    savefile->ReadInt(savedIndex);
    savefile->ReadInt(savedHandle);
    savefile->ReadBool(linked);
    savefile->ReadInt(stamp);
    savefile->ReadBool(inQuery);
    // These values were read to keep the place in the record and are then dropped; the saved
    // render handle is not put back either.
    inQuery = false;
    stamp = -1;
    renderModelHandle = -1;
    // A failed read may leave some of the values above unfilled, so nothing is looked up or linked
    // from them.
    if (savefile->Failed()) {
        entity = owner = nullptr;
        return;
    }
    // Object references of a save are entities or null for clip models; anything else refuses it.
    auto asEntity = [&](hxClass* object, hxEntity*& out) {
        out = nullptr;
        if (object == nullptr) return true;
        if (!object->IsType(hxEntity::Type)) return false;
        out = static_cast<hxEntity*>(object);
        return true;
    };
    if (!asEntity(entityObject, entity) || !asEntity(ownerObject, owner)) {
        savefile->Error("hxClipModel::Restore: a clip model refers to an object that is not an entity");
        return;
    }
    // With a cache of 12 the indices -1 to 11 pass, -1 meaning no trace model; 12 is refused
    // before a reference is taken on it.
    if (savedIndex < -1 || savedIndex >= NumCachedTraceModels()) {
        savefile->Error("hxClipModel::Restore: trace model %d outside the cache of %d", savedIndex,
                        NumCachedTraceModels());
        entity = owner = nullptr;
        return;
    }
    collisionModel = LoadNamedModel(collisionName.Text());
    if (savedIndex >= 0) {
        traceModelIndex = savedIndex;
        // The cache came back with no references; each restored model takes its own.
        TakeRestoredReference(savedIndex);
    }
    // Linking comes last because it works from the placement, bounds and contents restored above,
    // and it needs the entity to find the clip world.
    if (linked && entity != nullptr) LinkIntoSectors(entity, clipId, origin, axis);
}
