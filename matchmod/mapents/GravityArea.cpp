// The game-local list of gravity areas and the lookups of gravity for points and entities.
#include "matchmod/mapents/GravityArea.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Keeps the gravity areas in one list on the game-local object and answers what gravity holds at a
// point, an entity or a client entity. Each query is reduced to an origin, the origin to a render
// area, and that to the first listed area connected to it; that area then computes the vector, and
// with no match the world's gravity is returned. Areas add themselves in Spawn and drop out in
// their destructor, so the list holds plain pointers that it does not own.
constexpr int GRAVITY_AREA_GRANULARITY = 16;
// Portals that let gravity through.
constexpr int GRAVITY_CONNECTION = 8;
// What a point query of the game clips against.
constexpr int POINT_QUERY_CLIP_MASK = 1;

hxVec3 SpawnOrigin(const hxDict& args) {
    hxVec3 origin(0.0f, 0.0f, 0.0f);
    args.GetVector("origin", "0 0 0", origin);
    return origin;
}

// Where an entity's physics object is.
hxVec3 EntityOrigin(const hxEntity* entity) { return entity->physics->OriginOf(0); }

}  // namespace

// ---- the entities ----

wzGravityArea::~wzGravityArea() {
    // A deleted area leaves no dangling entry behind.
    for (int i = gameLocal.gravityAreas.Num() - 1; i >= 0; i--) {
        // Walking from the end keeps the indices still to be visited valid when an entry is
        // removed.
        if (gameLocal.gravityAreas[i] == this) gameLocal.gravityAreas.RemoveIndex(i);
    }
}

void wzGravityArea::Spawn() {
    const hxRenderWorld* world = gameLocal.renderWorld;
    // The home area is found once, from the origin spawn key, and then saved; without a render
    // world it is -1.
    homeArea = world != nullptr ? world->PointInArea(SpawnOrigin(spawnArgs)) : -1;
    gameLocal.AddGravityArea(this);
}

void wzGravityArea::Save(hxSaveGame* savefile) const { savefile->WriteInt(homeArea); }

void wzGravityArea::Restore(hxRestoreGame* savefile) { savefile->ReadInt(homeArea); }

// The class has pure virtual methods and cannot be constructed, so its type record needs this
// stand-alone function, which raises an error.
hxClass* wzGravityArea::CreateInstance() {
    gameLocal.Error("Cannot instanciate abstract class %s.", "wzGravityArea");
    return nullptr;
}

void wzGravityArea_Static::Spawn() { spawnArgs.GetVector("gravity", "0 0 0", fixedGravity); }

void wzGravityArea_Static::Save(hxSaveGame* savefile) const { savefile->WriteVec3(fixedGravity); }

void wzGravityArea_Static::Restore(hxRestoreGame* savefile) { savefile->ReadVec3(fixedGravity); }

hxVec3 wzGravityArea_SurfaceNormal::GravityAtPoint(const hxVec3& origin, const hxMat3& axis, int clipMask,
                                                   const hxEntity* passEntity) const {
    // The trace runs against the body's own up axis, so a body tilted onto a wall looks for the
    // wall and not for the floor.
    const hxVec3 end = origin - axis[2] * SURFACE_REACH;
    hxTrace trace{};
    gameLocal.TracePoint(this, trace, origin, end, clipMask, passEntity);
    if (trace.fraction >= 1.0f) return gameLocal.GetGravity();
    // The normal points out of the surface, so its negative pulls inwards; only the length of the
    // world's gravity is used. With strength 800, a floor normal (0, 0, 1) gives (0, 0, -800) and
    // a wall normal (1, 0, 0) gives (-800, 0, 0).
    return -trace.contact.normal * gameLocal.GetGravity().Length();
}

hxVec3 wzGravityArea_SurfaceNormal::GravityForPhysics(const hxPhysics* physics) const {
    if (physics == nullptr) return gameLocal.GetGravity();
    // The body's owner is passed as the entity to ignore, so that the trace does not find the body
    // itself as the surface.
    return GravityAtPoint(physics->OriginOf(0), physics->AxisOf(0), physics->ClipMaskOf(-1), physics->OwnerEntity());
}

hxVec3 wzGravityArea_SurfaceNormal::GravityForEntity(const hxEntity* entity) const {
    return GravityForPhysics(entity != nullptr ? entity->physics : nullptr);
}

hxVec3 wzGravityArea_SurfaceNormal::GravityForClientEntity(const wzClientEntity* entity) const {
    return GravityForPhysics(entity != nullptr ? entity->PhysicsOf() : nullptr);
}

HX_CLASS_TYPE(hxEntity, wzGravityArea, nullptr, hxClass::noStates)
HX_CLASS_DECLARATION(wzGravityArea, wzGravityArea_Static)
HX_CLASS_DECLARATION(wzGravityArea, wzGravityArea_SurfaceNormal)

// ---- the game-local list ----

int hxGameLocal::GetNumGravityAreas() { return gravityAreas.Num(); }

// The index must lie between 0 and GetNumGravityAreas() - 1; the lookups' -1 for no area has to be
// handled before calling.
hxEntity* hxGameLocal::GetGravityArea(int index) { return gravityAreas[index]; }

void hxGameLocal::SetGravityArea(int index, hxEntity* area) {
    gravityAreas[index] = static_cast<wzGravityArea*>(area);
}

void hxGameLocal::AddGravityArea(hxEntity* area) {
    // Null and entities of other types are ignored, which is what makes the cast below valid.
    if (area == nullptr || !area->IsType(wzGravityArea::Type)) return;
    wzGravityArea* gravityArea = static_cast<wzGravityArea*>(area);
    // A second add of the same area changes nothing, so its place in the search order stays.
    if (gravityAreas.FindIndex(gravityArea) >= 0) return;
    if (gravityAreas.GetGranularity() <= 0) gravityAreas.SetGranularity(GRAVITY_AREA_GRANULARITY);
    gravityAreas.Append(gravityArea);
}

int hxGameLocal::GetGravityAreaIndexForPoint(const hxVec3* point) {
    // With an empty list the render world is never asked, so maps without gravity areas pay almost
    // nothing per query.
    if (gravityAreas.Num() == 0 || point == nullptr || renderWorld == nullptr) return -1;
    const int pointArea = renderWorld->PointInArea(*point);
    if (pointArea < 0) return -1;
    for (int i = 0; i < gravityAreas.Num(); i++) {
        // List order decides: where two areas both connect to the point's area, the one added
        // first wins.
        if (renderWorld->AreAreasConnected(gravityAreas[i]->HomeArea(), pointArea, GRAVITY_CONNECTION)) return i;
    }
    return -1;
}

int hxGameLocal::GetGravityAreaIndexForEntity(hxEntity* entity) {
    if (gravityAreas.Num() == 0 || entity == nullptr) return -1;
    const hxVec3 origin = EntityOrigin(entity);
    return GetGravityAreaIndexForPoint(&origin);
}

bool hxGameLocal::InGravityArea(hxEntity* entity) { return GetGravityAreaIndexForEntity(entity) >= 0; }

hxVec3 hxGameLocal::GetCurrentGravity(hxEntity* entity) {
    const int index = GetGravityAreaIndexForEntity(entity);
    // A null entity gets index -1 and so the world's gravity; the area is asked only about a real
    // entity.
    return index < 0 ? gravity : gravityAreas[index]->GravityForEntity(entity);
}

int hxGameLocal::GetGravityAreaIndexForClientEntity(wzClientEntity* entity) {
    // A client entity may have no physics object; it then counts as outside every area.
    if (gravityAreas.Num() == 0 || entity == nullptr || entity->PhysicsOf() == nullptr) return -1;
    const hxVec3 origin = entity->PhysicsOf()->OriginOf();
    return GetGravityAreaIndexForPoint(&origin);
}

bool hxGameLocal::ClientEntityInGravityArea(wzClientEntity* entity) {
    return GetGravityAreaIndexForClientEntity(entity) >= 0;
}

hxVec3 hxGameLocal::GetCurrentGravityForClientEntity(wzClientEntity* entity) {
    const int index = GetGravityAreaIndexForClientEntity(entity);
    return index < 0 ? gravity : gravityAreas[index]->GravityForClientEntity(entity);
}

hxVec3 hxGameLocal::GetGravityAtPoint(const hxVec3* point, int) {
    // A null point also yields -1, so the dereference below is reached only with a real point.
    // With the identity axis, a surface area traces straight down from it.
    const int index = GetGravityAreaIndexForPoint(point);
    if (index < 0) return gravity;
    // An area's point query takes an orientation, a clip mask and an entity to pass; the caller's
    // integer fills none of them, so a point is asked upright against the point-query mask.
    return gravityAreas[index]->GravityAtPoint(*point, hxMat3::IDENTITY, POINT_QUERY_CLIP_MASK, nullptr);
}
