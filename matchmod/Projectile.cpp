// hxProjectile, hxGuidedProjectile, wzDriftingProjectile, wzSpawnerProjectile and
// wzMIRVProjectile.
#include "matchmod/Projectile.h"

#include "matchmod/EventFamilies.h"

// Being constinit, each definition must be a compile-time constant, so the list and the family
// below can point at the events before any start-up initialiser has run.
constinit const hxEventDef EV_Explode(FAMILY_EVENT, "<explode>");
constinit const hxEventDef EV_Fizzle(FAMILY_EVENT, "<fizzle>");
constinit const hxEventDef EV_Radiusdmg(FAMILY_EVENT, "<radiusdmg>", "E");
constinit const hxEventDef EV_Residualdmg(FAMILY_EVENT, "<residualdmg>", "E");
constinit const hxEventDef EV_Emitdmg(FAMILY_EVENT, "<emitdmg>", "E");
constinit const hxEventDef EV_LaunchWarheads(FAMILY_EVENT, "launchWarheads");

namespace {
const hxEventDef* const projectileEventList[] = {
    &EV_Explode,
    &EV_Fizzle,
    &EV_Radiusdmg,
    &EV_Residualdmg,
    &EV_Emitdmg,
    &EV_LaunchWarheads,
};
}  // namespace

constinit const hxEventFamily hxProjectileEvents("hxProjectile", projectileEventList);

// Of the six events only "<explode>" is bound to a method here; the other five are in the family
// but have no handler in this type record.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxProjectile)
HX_EVENT(EV_Explode, hxProjectile::Event_Explode)
HX_END_CLASS

// Least launch: the projectile stands where it starts, facing its direction.
void hxProjectile::PrepareToLaunch(hxEntity* newOwner, const hxVec3& start, const hxVec3& dir, hxEntity*, hxEntity*) {
    // The owner is stored before the physics check, so a projectile without physics still knows
    // who fired it.
    owner = hxEntityHandle(newOwner);
    if (physics == nullptr) return;
    physics->PlaceOrigin(start);
    physics->PlaceAxis(dir.ToMat3());
}

// Sets the pose again from its own arguments, so it does not depend on the pose PrepareToLaunch
// gave.
void hxProjectile::Launch(const hxVec3& start, const hxVec3& dir, const hxVec3&, float, float) {
    if (physics == nullptr) return;
    physics->PlaceOrigin(start);
    physics->PlaceAxis(dir.ToMat3());
}
