// The game-local list of gravity areas and the lookups of gravity for points and entities.
#include "matchmod/GravityArea.h"

#include "matchmod/GameLocal.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/Clip.h"
#include "renderer/RenderWorld.h"

namespace {

constexpr int GRAVITY_AREA_GRANULARITY = 16;
// Portals that let gravity through.
constexpr int GRAVITY_CONNECTION = 8;

// Reads the position from the spawn arguments, not from a physics object; a missing key gives the
// map origin.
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
        // The loop runs from the end so that removing an entry does not shift one still to be
        // visited.
        if (gameLocal.gravityAreas[i] == this) gameLocal.gravityAreas.RemoveIndex(i);
    }
}

// Sets the home area before joining the list, because the point lookup compares against it. With
// no render world the area is -1, and the entity is listed all the same.
void wzGravityArea::Spawn() {
    const hxRenderWorld* world = gameLocal.renderWorld;
    area = world != nullptr ? world->PointInArea(SpawnOrigin(spawnArgs)) : -1;
    gameLocal.AddGravityArea(this);
}

// The base class answers with the world's gravity in all three forms; a derived class overrides
// them to change it.
hxVec3 wzGravityArea::GravityAtPoint(const hxVec3&, int, int, int) const { return gameLocal.gravity; }
hxVec3 wzGravityArea::GravityForEntity(const hxEntity*) const { return gameLocal.gravity; }
hxVec3 wzGravityArea::GravityForClientEntity(const wzClientEntity*) const { return gameLocal.gravity; }

// Only reads the vector; the home area and the list entry are set by wzGravityArea::Spawn.
void wzGravityArea_Static::Spawn() { spawnArgs.GetVector("gravity", "0 0 0", gravity); }

hxVec3 wzGravityArea_Static::GravityAtPoint(const hxVec3&, int, int, int) const { return gravity; }
hxVec3 wzGravityArea_Static::GravityForEntity(const hxEntity*) const { return gravity; }
hxVec3 wzGravityArea_Static::GravityForClientEntity(const wzClientEntity*) const { return gravity; }

HX_CLASS_DECLARATION(hxEntity, wzGravityArea)
HX_CLASS_DECLARATION(wzGravityArea, wzGravityArea_Static)

// ---- the game-local list ----

int hxGameLocal::GetNumGravityAreas() { return gravityAreas.Num(); }

// The index must be from 0 to GetNumGravityAreas() - 1; a -1 from the lookups below has to be
// filtered out first.
hxEntity* hxGameLocal::GetGravityArea(int index) { return gravityAreas[index]; }

void hxGameLocal::SetGravityArea(int index, hxEntity* area) {
    // The cast is unchecked, so the caller must pass a wzGravityArea. Unlike AddGravityArea, this
    // does not look for duplicates.
    gravityAreas[index] = static_cast<wzGravityArea*>(area);
}

void hxGameLocal::AddGravityArea(hxEntity* area) {
    if (area == nullptr || !area->IsType(wzGravityArea::Type)) return;
    wzGravityArea* gravityArea = static_cast<wzGravityArea*>(area);
    // Adding an area twice changes nothing, so indices already handed out stay valid.
    if (gravityAreas.FindIndex(gravityArea) >= 0) return;
    if (gravityAreas.GetGranularity() <= 0) gravityAreas.SetGranularity(GRAVITY_AREA_GRANULARITY);
    gravityAreas.Append(gravityArea);
}

// Finds the render area holding the point, then returns the first listed gravity area whose home
// area connects to it. Where several connect, list order decides. -1 means the world's gravity
// applies.
int hxGameLocal::GetGravityAreaIndexForPoint(const hxVec3* point) {
    if (gravityAreas.Num() == 0 || point == nullptr || renderWorld == nullptr) return -1;
    const int pointArea = renderWorld->PointInArea(*point);
    if (pointArea < 0) return -1;
    for (int i = 0; i < gravityAreas.Num(); i++) {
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

// Null entities, an empty list and places outside the gravity areas all yield index -1, and so the
// world's gravity.
hxVec3 hxGameLocal::GetCurrentGravity(hxEntity* entity) {
    const int index = GetGravityAreaIndexForEntity(entity);
    return index < 0 ? gravity : gravityAreas[index]->GravityForEntity(entity);
}

int hxGameLocal::GetGravityAreaIndexForClientEntity(wzClientEntity* entity) {
    if (gravityAreas.Num() == 0 || entity == nullptr) return -1;
    // Client entities are located by the origin in their spawn arguments, where
    // GetGravityAreaIndexForEntity asks the physics object.
    const hxVec3 origin = SpawnOrigin(entity->spawnArgs);
    return GetGravityAreaIndexForPoint(&origin);
}

bool hxGameLocal::ClientEntityInGravityArea(wzClientEntity* entity) {
    return GetGravityAreaIndexForClientEntity(entity) >= 0;
}

hxVec3 hxGameLocal::GetCurrentGravityForClientEntity(wzClientEntity* entity) {
    const int index = GetGravityAreaIndexForClientEntity(entity);
    return index < 0 ? gravity : gravityAreas[index]->GravityForClientEntity(entity);
}

hxVec3 hxGameLocal::GetGravityAtPoint(const hxVec3* point, int extra) {
    const int index = GetGravityAreaIndexForPoint(point);
    // A null point already gave -1 above, so it is dereferenced only when it is valid.
    return index < 0 ? gravity : gravityAreas[index]->GravityAtPoint(*point, extra, 1, 0);
}
