// hxMoveable, hxBarrel and hxExplodingBarrel: physics-driven map objects.
#include "matchmod/EventFamilies.h"

#include "baselib/math/CurveSpline.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_RigidBody.h"

constinit const hxEventDef EV_BecomeNonSolid(FAMILY_EVENT, "becomeNonSolid");
constinit const hxEventDef EV_SetOwnerFromSpawnArgs(FAMILY_EVENT, "<setOwnerFromSpawnArgs>");
constinit const hxEventDef EV_IsAtRest(FAMILY_EVENT, "isAtRest", nullptr, 'd');
constinit const hxEventDef EV_CanDamage(FAMILY_EVENT, "canDamage", "f");
constinit const hxEventDef EV_SetHealth(FAMILY_EVENT, "setHealth", "f");
constinit const hxEventDef EV_RadiusDamage(FAMILY_EVENT, "<radiusDamage>", "es");
constinit const hxEventDef EV_Respawn(FAMILY_EVENT, "<respawn>");
constinit const hxEventDef EV_Triggertargets(FAMILY_EVENT, "<triggertargets>");

namespace {
const hxEventDef* const moveableEventList[] = {
    &EV_BecomeNonSolid,
    &EV_SetOwnerFromSpawnArgs,
    &EV_IsAtRest,
    &EV_CanDamage,
    &EV_SetHealth,
    &EV_RadiusDamage,
    &EV_Respawn,
    &EV_Triggertargets,
};
}  // namespace

constinit const hxEventFamily hxMoveableEvents("hxMoveable", moveableEventList);

// =============================================================================================
// Least forms: what a moveable releases when it goes
// =============================================================================================

class hxDamagable : public hxEntity {
    HX_CLASS_PROTOTYPE(hxDamagable)

public:
    void Spawn() {}
};

// The members are released in reverse order: the damage definition's name, the broken model's
// name, then the rigid body.
class hxMoveable : public hxDamagable {
    HX_CLASS_PROTOTYPE(hxMoveable)

public:
    // The initial curve goes first and the default physics comes back before any member does.
    ~hxMoveable() override {
        delete initialSpline;
        initialSpline = nullptr;
        InstallPhysics(nullptr);
    }
    void Spawn() {
        brokenModel = spawnArgs.GetString("broken", "");
        damage = spawnArgs.GetString("def_damage", "");
        initialSpline = CurveFromSpawnArgs();
    }

    hxPhysics_RigidBody physicsObj;
    hxStr brokenModel;
    hxStr damage;
    hxCurve_Spline<hxVec3>* initialSpline = nullptr;
};

class hxBarrel : public hxMoveable {
    HX_CLASS_PROTOTYPE(hxBarrel)

public:
    void Spawn() {}
};

HX_CLASS_DECLARATION(hxEntity, hxDamagable)
HX_CLASS_DECLARATION(hxDamagable, hxMoveable)
HX_CLASS_DECLARATION(hxMoveable, hxBarrel)
