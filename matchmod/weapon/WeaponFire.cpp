// The weapon's volley in its least form: ammunition and clip, then projectiles on the server,
// and the joint transform the classes aim from.
#include "matchmod/weapon/Weapon.h"

#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/Projectile.h"
#include "matchmod/StatManager.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/weapon/ViewWeapon.h"

#include <cmath>

void wzWeapon::FireShots(bool altFire, int shots, float spreadDegrees, float fuseOffset, float power) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "Attack");
        return;
    }
    if (view->IsConcealed()) return;
    if (!gameLocal.isClient) {
        if (AmmoAvailable() == 0 || (clipSize != 0 && ammoClip <= 0)) return;
        if (owner != nullptr) owner->inventory.UseAmmo(ammoType, ammoRequired);
        if (clipSize != 0 && ammoRequired != 0) {
            lastClipShotTime = gameLocal.gameTime;
            ammoClip--;
        }
    }
    const hxVec3 muzzleOrigin = playerViewOrigin + muzzleOffset * playerViewAxis[0];
    const hxMat3 muzzleAxis = playerViewAxis;
    if (gameLocal.isClient) return;
    const hxDict& dict = altFire ? altProjectileDict : projectileDict;
    if (owner != nullptr) power *= owner->PowerupModifier(1);
    if ((flagsB & (altFire ? WFB_ALT_HITSCAN : WFB_HITSCAN)) == 0) {
        LaunchProjectiles(dict, muzzleOrigin, muzzleAxis, shots, spreadDegrees, fuseOffset, power);
    }
    statManagerLocal.WeaponFired(owner, weaponIndex, shots);
}

void wzWeapon::LaunchProjectiles(const hxDict& dict, const hxVec3& muzzleOrigin, const hxMat3&, int shots,
                                 float spreadDegrees, float fuseOffset, float power) {
    if (gameLocal.isClient || shots < 1 || dict.Count() == 0) return;
    const float spreadRadians = spreadDegrees * float(M_PI) / 180.0f;
    for (int i = 0; i < shots; i++) {
        const float ang = std::sin(spreadRadians * gameLocal.random.RandomFloat());
        const float spin = 360.0f * float(M_PI) / 180.0f * gameLocal.random.RandomFloat();
        hxVec3 dir = playerViewAxis[0] + playerViewAxis[2] * (ang * std::sin(spin)) -
                     playerViewAxis[1] * (ang * std::cos(spin));
        dir.Normalize();
        hxEntity* spawned = nullptr;
        gameLocal.SpawnEntityDef(dict, &spawned);
        if (spawned == nullptr) {
            gameLocal.Error("failed to spawn projectile for weapon '%s'", weaponDef != nullptr ? weaponDef->GetName() : "");
            return;
        }
        if (!spawned->IsType(hxProjectile::Type)) continue;
        auto* projectile = static_cast<hxProjectile*>(spawned);
        projectile->PrepareToLaunch(owner, muzzleOrigin, dir, nullptr, nullptr);
        projectile->Launch(muzzleOrigin, dir, pushVelocity, fuseOffset, power);
        OnProjectileLaunched(projectile);
    }
}

bool wzWeapon::JointTransform(const hxEntity* model, int joint, hxVec3& origin, hxMat3& axis,
                              const hxVec3& offset) const {
    const wzViewWeapon* view = ViewModel();
    const hxEntity* world = WorldModel();
    hxAnimator* animator = nullptr;
    if (model != nullptr && model == view) animator = viewAnimator;
    if (model != nullptr && model == world) animator = worldAnimator;
    if (animator != nullptr && joint != -1 && animator->JointTransformAt(joint, gameLocal.gameTime, origin, axis)) {
        origin += offset.x * axis[0] + offset.y * axis[1] + offset.z * axis[2];
        if (model == view) {
            origin = viewModelOrigin + foreshorten * origin.x * viewModelAxis[0] + origin.y * viewModelAxis[1] +
                     origin.z * viewModelAxis[2];
            axis = axis * viewModelAxis;
        } else {
            const hxMat3 worldAxis = world->physics->AxisOf(0);
            origin = world->physics->OriginOf(0) + origin * worldAxis;
            axis = axis * worldAxis;
        }
        return true;
    }
    origin = viewModelOrigin + offset.x * viewModelAxis[0] + offset.y * viewModelAxis[1] + offset.z * viewModelAxis[2];
    axis = viewModelAxis;
    return false;
}
