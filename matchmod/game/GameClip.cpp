// Clip worlds: one per instance identifier. Every query is asked for an entity and goes to the
// clip world that entity lives in; a null entity uses clip world 0.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"

namespace {

// Growth step given to the list before AddClipWorld appends to it. It does not limit the number of
// worlds, since the append loop runs until the asked identifier has a slot.
constexpr int CLIP_WORLD_GRANULARITY = 16;

}  // namespace

// The index in clipWorlds is the world's identifier. A slot inside the list may hold null, because
// AddClipWorld fills gaps with null and RemoveClipWorld empties slots in place, so callers must
// test the result even for an entity with a valid number.
hxClip* hxGameLocal::GetEntityClipWorld(const hxEntity* entity) const {
    if (entity == nullptr) return clipWorlds.Num() > 0 ? clipWorlds[0] : nullptr;
    const int id = entity->OwningClipWorld();
    // With three slots, numbers 0 to 2 are accepted, while 3 or -1 goes on to the warning. An
    // accepted slot that is empty gives null without a message.
    if (id >= 0 && id < clipWorlds.Num()) return clipWorlds[id];
    Warning("hxGameLocal::GetEntityClipWorld() - invalid clip world %d on entity %s (valid range: 0 - %d)\n", id,
            entity->GetClassname(), clipWorlds.Num() - 1);
    return nullptr;
}

// Makes sure the world exists and returns the identifier unchanged. On an empty list, identifier 2
// appends three null slots and creates a world in slot 2 alone. A second call with the same
// identifier keeps the world already there.
int hxGameLocal::AddClipWorld(int id) {
    clipWorlds.SetGranularity(CLIP_WORLD_GRANULARITY);
    while (clipWorlds.Num() <= id) clipWorlds.Append(nullptr);
    if (clipWorlds[id] == nullptr) {
        clipWorlds[id] = new hxClip;
        // The world is set up from the map's file name, so mapFileName must be set before a world
        // is added. FreeCollisionMap releases the collision map under the same name.
        clipWorlds[id]->Init(mapFileName.Text());
    }
    return id;
}

// The slot is set to null and stays in the list: taking it out would move later worlds to lower
// indices, and entities find theirs by index. Unknown or empty identifiers return quietly, which
// lets RemoveAllClipWorlds run across gaps.
void hxGameLocal::RemoveClipWorld(int id) {
    if (id < 0 || id >= clipWorlds.Num() || clipWorlds[id] == nullptr) return;
    clipWorlds[id]->Shutdown();
    delete clipWorlds[id];
    clipWorlds[id] = nullptr;
}

void hxGameLocal::RemoveAllClipWorlds() {
    for (int i = 0; i < clipWorlds.Num(); i++) RemoveClipWorld(i);
    // Clearing comes last because the list holds the pointers the loop needs to shut the worlds
    // down and delete them.
    clipWorlds.Clear();
}

void hxGameLocal::FreeCollisionMap() { collisionModelManager->FreeMap(mapFileName.Text()); }

// Traces in clip world 0 with no entity passed over. Null bounds make it a point trace. The answer
// is what TraceTranslation itself returns, where TraceBounds judges by the fraction.
bool hxGameLocal::ClipTraceBounds(hxTrace* out, const hxVec3& start, const hxVec3& end, const hxBounds* bounds,
                                  int contentMask) {
    hxClip* clip = GetEntityClipWorld(nullptr);
    if (clip == nullptr || out == nullptr) return false;
    if (bounds == nullptr) {
        return clip->TraceTranslation(*out, start, end, nullptr, hxMat3::IDENTITY, contentMask, nullptr, nullptr);
    }
    hxTraceModel box;
    box.SetupBox(*bounds);
    hxClipModel& temporary = clip->TemporaryClipModel();
    temporary.UseTraceModel(box, nullptr, true);
    return clip->TraceTranslation(*out, start, end, &temporary, hxMat3::IDENTITY, contentMask, nullptr, nullptr);
}

// ---- the query family: look the clip world up, hand the arguments on ----

bool hxGameLocal::Translation(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                              const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                              const hxEntity* passEntity, const hxEntity* passEntity2) const {
    // Without a clip world the answer is false and the results stay as the caller passed them. The
    // null test must stand first, since it keeps the trace from being called on null; Rotation and
    // Motion work the same way.
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr && clip->TraceTranslation(results, start, end, mdl, trmAxis, contentMask, passEntity,
                                                     passEntity2);
}

bool hxGameLocal::Rotation(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                           const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                           const hxEntity* passEntity) const {
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr && clip->TraceRotation(results, start, rotation, mdl, trmAxis, contentMask, passEntity);
}

bool hxGameLocal::Motion(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                         const hxRotation& rotation, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                         const hxEntity* passEntity) const {
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr &&
           clip->TraceMotion(results, start, end, rotation, mdl, trmAxis, contentMask, passEntity);
}

int hxGameLocal::Contacts(const hxEntity* ent, hxContactInfo* contacts, int maxContacts, const hxVec3& start,
                          const hxVec3& dir, float depth, const hxClipModel* mdl, const hxMat3& trmAxis,
                          int contentMask, const hxEntity* passEntity, bool sinceOwnMotion) const {
    hxClip* clip = GetEntityClipWorld(ent);
    // The contact array is not touched here, so a caller that reads as many entries as were
    // reported reads none.
    if (clip == nullptr) return 0;
    return clip->CollectContacts(contacts, maxContacts, start, dir, depth, mdl, trmAxis, contentMask, passEntity,
                                 sinceOwnMotion);
}

int hxGameLocal::Contents(const hxEntity* ent, const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis,
                          int contentMask, const hxEntity* passEntity) const {
    hxClip* clip = GetEntityClipWorld(ent);
    // An entity without a clip world gives 0, the same answer as a place where no content bit of
    // the mask is found.
    return clip != nullptr ? clip->ContentsAt(start, mdl, trmAxis, contentMask, passEntity) : 0;
}

bool hxGameLocal::TranslationEntities(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                                      const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                      const hxEntity* passEntity, const hxEntity* passEntity2) const {
    hxClip* clip = GetEntityClipWorld(ent);
    if (clip == nullptr) return false;
    clip->TraceTranslationEntitiesOnly(results, start, end, mdl, trmAxis, contentMask, passEntity, passEntity2);
    // The hit is read from the part of the move completed: a 100 unit move stopped after 25 units
    // has fraction 0.25 and gives true, a free move has 1 and gives false.
    return results.fraction < 1.0f;
}

void hxGameLocal::TranslationModel(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                                   const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                                   hxCollisionModel* model, const hxVec3& modelOrigin, const hxMat3& modelAxis) const {
    // Nothing tells the caller that the world was missing: the results then keep what they held
    // before. The entity serves just to choose the clip world; the model tested and its placement
    // come from the arguments.
    if (hxClip* clip = GetEntityClipWorld(ent)) {
        clip->TraceTranslationVsModel(results, start, end, mdl, trmAxis, contentMask, model, modelOrigin, modelAxis);
    }
}

void hxGameLocal::RotationModel(const hxEntity* ent, hxTrace& results, const hxVec3& start,
                                const hxRotation& rotation, const hxClipModel* mdl, const hxMat3& trmAxis,
                                int contentMask, hxCollisionModel* model, const hxVec3& modelOrigin,
                                const hxMat3& modelAxis) const {
    if (hxClip* clip = GetEntityClipWorld(ent)) {
        clip->TraceRotationVsModel(results, start, rotation, mdl, trmAxis, contentMask, model, modelOrigin, modelAxis);
    }
}

int hxGameLocal::ContactsModel(const hxEntity* ent, hxContactInfo* contacts, int maxContacts, const hxVec3& start,
                               const hxVec3& dir, float depth, const hxClipModel* mdl, const hxMat3& trmAxis,
                               int contentMask, hxCollisionModel* model, const hxVec3& modelOrigin,
                               const hxMat3& modelAxis) const {
    hxClip* clip = GetEntityClipWorld(ent);
    if (clip == nullptr) return 0;
    return clip->ContactsVsModel(contacts, maxContacts, start, dir, depth, mdl, trmAxis, contentMask, model,
                                 modelOrigin, modelAxis);
}

int hxGameLocal::ContentsModel(const hxEntity* ent, const hxVec3& start, const hxClipModel* mdl,
                               const hxMat3& trmAxis, int contentMask, hxCollisionModel* model,
                               const hxVec3& modelOrigin, const hxMat3& modelAxis) const {
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr ? clip->ContentsVsModel(start, mdl, trmAxis, contentMask, model, modelOrigin, modelAxis)
                           : 0;
}

int hxGameLocal::EntitiesTouchingBounds(const hxEntity* ent, const hxBounds& bounds, int contentMask,
                                        hxEntity** entityList, int maxCount) const {
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr ? clip->EntitiesTouchingBounds(bounds, contentMask, entityList, maxCount) : 0;
}

int hxGameLocal::ClipModelsTouchingBounds(const hxEntity* ent, const hxBounds& bounds, int contentMask,
                                          hxClipModel** clipModelList, int maxCount) const {
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr ? clip->ClipModelsTouchingBounds(bounds, contentMask, clipModelList, maxCount) : 0;
}

int hxGameLocal::PlayersTouchingBounds(const hxEntity* ent, const hxBounds& bounds, int contentMask,
                                       hxPlayer** entityList, int maxCount) const {
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr ? clip->PlayersTouchingBounds(bounds, contentMask, entityList, maxCount) : 0;
}

bool hxGameLocal::ContactFeatureWinding(const hxEntity* ent, hxFixedWinding& winding, const hxClipModel* mdl,
                                        const hxContactInfo& contact) const {
    hxClip* clip = GetEntityClipWorld(ent);
    return clip != nullptr && clip->ContactFeatureWinding(contact, mdl, winding);
}

const hxBounds& hxGameLocal::GetWorldBounds(const hxEntity* ent) const {
    if (hxClip* clip = GetEntityClipWorld(ent)) return clip->GetWorldBounds();
    // An entity without a clip world falls back to world 0, then to a constant. The function
    // returns a reference, so the last resort must be an object that outlives the call.
    if (hxClip* first = GetEntityClipWorld(nullptr)) return first->GetWorldBounds();
    return hxBounds::ZERO;
}

bool hxGameLocal::TracePoint(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                             int contentMask, const hxEntity* passEntity) const {
    hxClip* clip = GetEntityClipWorld(ent);
    if (clip == nullptr) return false;
    clip->TraceTranslation(results, start, end, nullptr, hxMat3::IDENTITY, contentMask, passEntity, nullptr);
    return results.fraction < 1.0f;
}

bool hxGameLocal::TraceBounds(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                              const hxBounds& bounds, int contentMask, const hxEntity* passEntity) const {
    hxClip* clip = GetEntityClipWorld(ent);
    if (clip == nullptr) return false;
    hxTraceModel box;
    box.SetupBox(bounds);
    // The box goes into a model borrowed from the clip world, so its shape has to be set before
    // the trace. The identity axis keeps the box aligned with the world whatever way the entity is
    // turned.
    hxClipModel& temporary = clip->TemporaryClipModel();
    temporary.UseTraceModel(box, nullptr, true);
    clip->TraceTranslation(results, start, end, &temporary, hxMat3::IDENTITY, contentMask, passEntity, nullptr);
    return results.fraction < 1.0f;
}

bool hxGameLocal::SpotIsOccupied(const hxPlayer* player, const hxEntity* spot) const {
    // The player's standing body, not the physics it has while dead: a respawning player still
    // lies as a ragdoll, whose bounds do not say what the spot must hold.
    const hxPhysics_Player& body = player->physicsObj;
    hxClip* clip = GetEntityClipWorld(player);
    // The player's clip world is searched, not the spot's. Without a clip world or a clip model
    // nothing can be measured, and the spot counts as free.
    if (clip == nullptr || body.ClipModelCount() == 0) return false;
    hxPlayer* touching[MAX_CLIENTS];
    // The body's local box is moved to the spot: a box from (-16, -16, 0) to (16, 16, 74) at spot
    // (100, 200, 0) is searched from (84, 184, 0) to (116, 216, 74).
    return clip->PlayersTouchingBounds(body.LocalBoundsOf(-1) + spot->physics->OriginOf(0), CONTENTS_BODY,
                                       touching, MAX_CLIENTS) > 0;
}

// ---- entity queries that read clip models ----

hxEntity* hxGameLocal::GetTraceEntity(const hxTrace& trace) const {
    // The trace stores a number, not a pointer, so the slot is checked again here: the entity may
    // have been removed since the trace was made.
    const int n = trace.contact.entityNumber;
    if (n < 0 || n >= MAX_GENTITIES || entities[n] == nullptr) return nullptr;
    // A hit on an attached entity is credited to the one it is attached to, so callers get the
    // owner and not the attachment.
    hxEntity* master = entities[n]->AttachMaster();
    return master != nullptr ? master : entities[n];
}

int hxGameLocal::EntitiesWithinRadius(const hxVec3& origin, float radius, hxEntity** entityList) const {
    // The search volume is a cube, not a sphere. With radius 100, a small entity offset by (90,
    // 90, 0) is listed although it is about 127 units away. The list follows the order of
    // spawnedEntities, not distance.
    const hxVec3 extent(radius, radius, radius);
    const hxBounds box(origin - extent, origin + extent);
    int count = 0;
    for (hxEntity* entity = spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (entity->physics->ClipModelCount() == 0) continue;
        if (entity->physics->WorldBoundsOf(-1).IntersectsBounds(box)) entityList[count++] = entity;
    }
    return count;
}
