// The nailgun's lock-on guide: while zoomed it looks along the owner's view for an actor in
// range, acquires it for a short time, then holds a lock; the zoom GUI shows the track and a
// marker effect, seen only in the owner's view, sits on the target.
#include "matchmod/weapon/WeaponNailgun.h"

#include "collision/CollisionModel.h"
#include "gui/UserInterface.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/weapon/LightningBolt.h"

#include <cmath>
#include <cstdio>

namespace {

// The map target that stands for another entity: "lock_joint" names the joint on its first target.
bool IsNailableTarget(const hxEntity& ent) {
    static const hxClassType* const type = hxClass::GetClass("wzTarget_Nailable");
    return type != nullptr && ent.IsType(*type);
}

float DistanceTo(const hxVec3& from, const hxEntity& ent) { return (ent.physics->OriginOf(0) - from).Length(); }

// The bearing of a point from the view, in (-180, 180].
float BearingOf(const hxVec3& direction, float viewYaw) {
    float yaw = std::fmod(direction.ToYaw() - viewYaw, 360.0f);
    if (yaw < 0.0f) yaw += 360.0f;
    if (yaw >= 360.0f) yaw -= 360.0f;
    if (yaw > 180.0f) yaw -= 360.0f;
    return yaw;
}

}  // namespace

void wzWeaponNailgun::DropTrack() {
    if (zoomGui != nullptr && guideEnt.GetEntity() != nullptr) zoomGui->ForwardNamedEvent("lockStop");
    guideEnt = hxEntityHandle();
    guideLocked = false;
    guideJoint = -1;
}

void wzWeaponNailgun::UpdateGuidance() {
    if (guideRange == 0.0f) return;
    const int now = gameLocal.gameTime;
    if (!Zoomed() || IsReloading() || IsHolstered()) {
        DropTrack();
        UpdateGuide(0.0f);
        return;
    }
    // In 64 bits: restored times may be anything.
    const int64_t phaseEnd = int64_t(guideStartTime) + guideTime;
    hxEntity* tracked = guideEnt.GetEntity();
    if (tracked != nullptr && tracked->health > 0 && !tracked->IsConcealed() && guideLocked) {
        const float distance = DistanceTo(playerViewOrigin, *tracked);
        if (distance <= guideRange && now <= phaseEnd) {
            UpdateGuide(distance);
            return;
        }
        DropTrack();
    }

    hxTrace trace;
    const hxVec3 end = playerViewOrigin + guideRange * playerViewAxis[0];
    gameLocal.TracePoint(owner, trace, playerViewOrigin, end, LOCK_CONTENT_MASK, owner);
    if (trace.fraction >= 1.0f) {
        DropTrack();
        UpdateGuide(0.0f);
        return;
    }
    hxEntity* hit = gameLocal.GetTraceEntity(trace);
    if (hit != nullptr && IsNailableTarget(*hit)) {
        const hxStr jointName(hit->spawnArgs.GetString("lock_joint", ""));
        hit = hit->targets.Num() > 0 ? hit->targets[0].GetEntity() : nullptr;
        if (hit == nullptr) {
            DropTrack();
            UpdateGuide(0.0f);
            return;
        }
        if (hxAnimator* animator = hit->AnimatorOf()) guideJoint = animator->FindJoint(jointName.Text());
    }
    // The own side is never tracked: outside a match the player's allies, in a team game its team
    // mates. The owner decides, not the local player: a dedicated server has none, and in a match
    // without teams every player shares team 0, so asking the local player would track nobody.
    const bool sidesCount = !gameLocal.isMultiplayer || hxMultiplayerGame::IsTeamGame(gameLocal.gameType);
    const bool teamMate = hit != nullptr && owner != nullptr && sidesCount && hit->IsType(hxActor::Type) &&
                          static_cast<const hxActor*>(hit)->team == owner->team;
    if (hit == nullptr || !hit->IsType(hxActor::Type) || hit == owner || teamMate) {
        DropTrack();
        UpdateGuide(0.0f);
        return;
    }
    const float distance = DistanceTo(playerViewOrigin, *hit);
    if (hit == guideEnt.GetEntity()) {
        if (now > phaseEnd) {
            lightning::StopEffect(guideEffect);
            guideLocked = true;
            guideTime = guideHoldTime;
            guideStartTime = now;
            if (zoomGui != nullptr) zoomGui->ForwardNamedEvent("lockAquired");
        }
        UpdateGuide(distance);
        return;
    }
    guideStartTime = now;
    guideTime = guideAquireTime;
    guideEnt.Set(hit);
    if (zoomGui != nullptr) zoomGui->ForwardNamedEvent("lockStart");
    UpdateGuide(distance);
}

void wzWeaponNailgun::UpdateGuide(float range) {
    const int now = gameLocal.gameTime;
    hxEntity* target = guideEnt.GetEntity();
    const float viewYaw = playerViewAxis.ToAngles().yaw;
    if (zoomGui != nullptr) {
        float status = 0.0f;
        if (target != nullptr) {
            if (guideLocked) {
                status = 1.0f;
            } else {
                status = float(double(int64_t(now) - guideStartTime) / double(guideTime));
                if (!(status == status) || status > 1.0f) status = 1.0f;
            }
        }
        if (owner != nullptr && owner == gameLocal.GetLocalPlayer()) {
            zoomGui->SetStateReal("lockStatus", status);
            zoomGui->SetStateReal("playerYaw", viewYaw);
        }
        if (target != nullptr) {
            hxVec3 direction = target->physics->OriginOf(0) - playerViewOrigin;
            direction.Normalize();
            zoomGui->SetStateReal("lockYaw", BearingOf(direction, viewYaw));
            char text[64];
            std::snprintf(text, sizeof(text), "%4.2f", double(range));
            zoomGui->SetStateText("lockRange", text);
            const double left = double(int64_t(guideStartTime) + guideTime - now) * 0.001;
            const int seconds = int(std::clamp(std::trunc(left), -1e9, 1e9)) + 1;
            std::snprintf(text, sizeof(text), "%02d", seconds);
            zoomGui->SetStateText("lockTime", text);
        }
    }

    if (target == nullptr) {
        lightning::StopEffect(guideEffect);
        return;
    }
    hxVec3 aim;
    hxMat3 jointAxis;
    auto* animated = target->IsType(hxAnimatedEntity::Type) ? static_cast<hxAnimatedEntity*>(target) : nullptr;
    if (guideJoint != -1 && animated != nullptr && animated->JointWorldTransform(guideJoint, now, aim, jointAxis)) {
        aim = 0.5f * (target->EyePoint() + aim);
    } else {
        aim = 0.5f * (target->EyePoint() + target->physics->WorldBoundsOf().GetCenter());
    }
    if (wzClientEffect* marker = lightning::EffectOf(guideEffect)) {
        marker->PlaceOrigin(aim);
        marker->PlaceAxis(playerViewAxis);
        return;
    }
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, guideLocked ? "fx_guide" : "fx_guidestart", nullptr);
    wzClientEffect* marker = gameLocal.PlayEffect(effect, aim, playerViewAxis, true, aim, false, false, 0,
                                                  hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    guideEffect = gameLocal.ClientEntityHandle(marker);
    if (marker != nullptr && owner != nullptr) {
        marker->renderEffect.showOnlyInViewId = owner->entityNumber + 1;
        marker->renderEffect.depthHackViewId = owner->entityNumber + 1;
    }
}
