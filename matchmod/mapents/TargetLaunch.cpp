// The projectile launch target: the launch effect on activation, the projectile at once or after
// "delay", a guide to the first target for guided projectiles, and "loop_interval" repeats.
#include "matchmod/mapents/TargetLaunch.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/weapon/Projectile.h"

HX_CLASS_DECLARATION_EVENTS(hxTarget, wzTarget_LaunchProjectile)
HX_EVENT(EV_Activate, wzTarget_LaunchProjectile::Event_Activate)
HX_EVENT(EV_LaunchProjectile, wzTarget_LaunchProjectile::Event_LaunchProjectile)
HX_END_CLASS

void wzTarget_LaunchProjectile::Spawn() {
    if (spawnArgs.GetBool("start_on", "0")) PostEventAfterMs(&EV_Activate, 0, static_cast<hxEntity*>(this));
}

hxVec3 wzTarget_LaunchProjectile::LaunchDirection() const {
    if (targets.Num() > 0) {
        if (const hxEntity* first = targets[0].GetEntity()) {
            hxVec3 dir = first->physics->OriginOf(0) - physics->OriginOf(0);
            if (dir.LengthSqr() != 0.0f) dir.Normalize();
            return dir;
        }
    }
    return physics->AxisOf(0)[0];
}

void wzTarget_LaunchProjectile::Event_Activate(hxEntity* activator) {
    const hxVec3 dir = LaunchDirection();
    if (spawnArgs.FindKey("fx_launch") != nullptr) {
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_launch", nullptr)) {
            gameLocal.PlayEffect(effect, physics->OriginOf(0), dir.ToMat3(), false, hxVec3(0.0f, 0.0f, 0.0f), false, false,
                                 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
    }
    const float delay = spawnArgs.GetFloat("delay", "0");
    if (delay != 0.0f) {
        PostEventAfterSec(&EV_LaunchProjectile, delay, activator);
    } else {
        ProcessEvent(&EV_LaunchProjectile, activator);
    }
}

void wzTarget_LaunchProjectile::Event_LaunchProjectile(hxEntity* activator) {
    const char* defName = spawnArgs.GetString("def_projectile", "");
    const hxDict* def = gameLocal.FindEntityDefDict(defName, false);
    if (def == nullptr) {
        gameLocal.Error("Could not find entityDef '%s' for launch projectile target '%s'", defName, NameText());
        return;
    }
    hxEntity* entity = nullptr;
    gameLocal.SpawnEntityDef(*def, &entity);
    if (entity == nullptr) {
        gameLocal.Error("Could not spawn entityDef '%s'", def->GetString("classname"));
        return;
    }
    if (!entity->IsType(hxProjectile::Type)) {
        const hxStr className = entity->GetClassname();
        // Nothing else owns it: it goes rather than lie in the map unlaunched.
        delete entity;
        gameLocal.Error("'%s' is not an hxProjectile", className.Text());
        return;
    }
    auto* projectile = static_cast<hxProjectile*>(entity);
    const hxVec3 dir = LaunchDirection();
    const hxVec3 start = physics->OriginOf(0);
    projectile->PrepareToLaunch(this, start, dir, this, nullptr);
    projectile->Launch(start, dir, physics->LinearVelocityOf(0), 0.0f, 1.0f);
    if (targets.Num() > 0 && projectile->IsType(hxGuidedProjectile::Type)) {
        // A removed first target leaves the guide without an entity and tells no one.
        static_cast<hxGuidedProjectile*>(projectile)->SetGuideEntity(targets[0].GetEntity(), -1, hxVec3(0.0f, 0.0f, 0.0f));
    }
    const float interval = spawnArgs.GetFloat("loop_interval", "0");
    if (interval != 0.0f) PostEventAfterSec(&EV_Activate, interval, activator);
}
