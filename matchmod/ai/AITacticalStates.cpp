// wzAITactical's way of fighting: the combat action it starts each think, arrival at its cover,
// and the torso states that fire bursts from the clip, lean and peek from cover and reload.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AITactical.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <cmath>

// ---- The action choice ----------------------------------------------------------------------------------------

bool wzAITactical::CheckCombatActions() {
    // Pain comes first, then an enemy's melee rush. During a rush the method returns whatever the
    // melee and elbow tries give, so posture changes, reloads, peeks and ranged fire wait until
    // the rush is over.
    if (CheckPainAction()) return true;
    if (EnemyMeleeRush()) {
        if (PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr)) return true;
        return PerformCombatAction(actionElbowAttack, &hxAI::CheckLeapAction, nullptr);
    }
    // The posture change goes ahead of the reload and the attacks. Past this point the ideal and
    // current postures are equal, so the checks below may index postureInfo with either.
    if (postureIdeal != postureCurrent) {
        BeginActionState("Torso_SetPosture", 4, true);
        return true;
    }
    // An ammo of -1 means unlimited: it can fire, yet it does not match the ammo == 0 test that
    // starts a reload.
    const bool canFire = ammo >= 1 || ammo == -1;
    if (!move.fl.moving && postureInfo[postureIdeal].hasReload && ammo == 0) {
        BeginActionState("Torso_Reload", 4, false);
        return true;
    }
    if (AtCover()) {
        // This is a reference, so the write below moves the clock for everyone using the slot:
        // team 1 has slot 1 and the other teams share slot 0. One peek closes the slot for 2000
        // ms, while actionTimerPeek spaces out this AI's own peeks.
        int32_t& peekClock = aiRegistry.chatterTimes[team == 1 ? 1 : 0][AI_CHATTER_PEEK];
        if (!EnemyInSight() && gameLocal.gameTime >= peekClock && actionTime >= actionTimerPeek.nextTime) {
            actionTimerPeek.Reset(actionTime, 0.5f, 1.0f, gameLocal.random);
            peekClock = gameLocal.gameTime + 2000;
            BeginActionState("Torso_Cover_Peek", 4, false);
            return true;
        }
        // At cover the choice ends with the ranged attacks; the melee and elbow tries further down
        // are reached only away from cover.
        if (!postureInfo[postureCurrent].hasRangeAttack || !canFire) return false;
        // Both attacks are given the same actionTimerRangedAttack, and the plain ranged attack is
        // tried only if this one does not start.
        if (postureInfo[postureCurrent].hasKillswitch && EnemyInSight() &&
            PerformCombatAction(actionKillswitchAttack, nullptr, &actionTimerRangedAttack)) {
            return true;
        }
        return PerformCombatAction(actionRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack);
    }
    if (PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr)) return true;
    if (PerformCombatAction(actionElbowAttack, &hxAI::CheckLeapAction, nullptr)) return true;
    if (!postureInfo[postureCurrent].hasRangeAttack || !canFire) return false;
    return PerformCombatAction(actionRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack);
}

void wzAITactical::OnStopMove(int command) {
    if (AtCover()) {
        // The walk that brought the AI here blends out over the next frames while the arrival's
        // posture action lets animations move the body again, and with no goal left nothing
        // stops that motion: the cycle stops moving the body now, so the AI stands at its cover.
        if (hxAnimBlend* legs = animator.CurrentAnim(ANIMCHANNEL_LEGS)) {
            const int walk = legs->AnimIndex();
            legs->EnableMovement(false);
            hxAnimBlend* torso = animator.CurrentAnim(ANIMCHANNEL_TORSO);
            // The torso is stopped only when it plays the same animation as the legs. A different
            // torso animation keeps its movement, and index 0 does not count as a match.
            if (torso != nullptr && walk != 0 && torso->AnimIndex() == walk) torso->EnableMovement(false);
        }
        // The first peek waits 1000 to 3000 ms after arrival.
        actionTimerPeek.nextTime = actionTime;
        actionTimerPeek.Extend(2000, 0.5f, gameLocal.random);
        actionKillswitchAttack.timer.Reset(actionTime, actionKillswitchAttack.diversity, 1.0f, gameLocal.random);
        if (const hxAASFeature* feature = aasSensor->ReservedFeature()) {
            FacePoint(physicsObj.OriginOf(0) + FeatureNormal(*feature) * 64.0f);
            // Copying the ideal yaw into the current one completes the turn at once.
            move.yaw_current = move.yaw_ideal;
        }
    }
    hxAI::OnStopMove(command);
}

// ---- Bursts and the clip ------------------------------------------------------------------------------------

void wzAITactical::StartBurst(const char* animName) {
    // The range is inclusive: a minShots of 4 and a maxShots of 8 give a span of 5 and an extra of
    // 0 to 4. The span test also keeps the modulo from dividing by zero.
    const int span = maxShots - minShots + 1;
    const int extra = span > 0 ? gameLocal.random.RandomInt() % span : 0;
    const float scale = combat.aggressiveScale;
    // Truncation drops part shots: 7 shots at a scale of 1.5 make 10.5, so 10. The clamp is done
    // on the double because casting a value outside the int32_t range is undefined.
    shots = static_cast<int32_t>(std::clamp(std::trunc(static_cast<double>(minShots + extra) * scale), 0.0, 1.0e9));
    // Unlimited ammunition (-1) leaves a count of -1: the burst is one shot.
    if (ammo < shots) shots = ammo;
    const int anim = LookupChannelAnim(ANIMCHANNEL_TORSO, animName);
    hxAnimator* anims = AnimatorOf();
    // The shot count is already set here, so a missing animation or a fireRate of zero or less
    // skips only the speed change, and the division below never sees zero.
    if (anim == 0 || anims == nullptr || fireRate <= 0) return;
    // A duration of 400 with a fireRate of 200 gives 2.0 at scale 1 and 3.0 at scale 1.5, so the
    // scale raises both the number of shots and their pace.
    const double rate = static_cast<double>(anims->AnimDuration(anim)) * scale / fireRate;
    anims->SetAnimSpeed(anim, static_cast<float>(rate));
}

void wzAITactical::UseAmmo() {
    // This return covers the empty clip and the unlimited -1. Otherwise both counts drop together,
    // so a burst that StartBurst capped to the clip cannot outlast it.
    if (ammo <= 0) return;
    ammo--;
    if (shots > 0) shots--;
}

void wzAITactical::RerollShots() {
    // A dead enemy cuts a long burst to 0 to 5 further shots. Once shots is 5 or less it is left
    // alone, so later calls do not roll again.
    if (enemy.fl.dead && shots > 5) shots = gameLocal.random.RandomInt() % 6;
}

// ---- Torso states ----------------------------------------------------------------------------------------------

int wzAITactical::State_Torso_RangedAttack(const hxStateParms& parms) {
    // Stages 2 and 3 form the firing loop: with shots at 3, stage 2 runs three times before stage
    // 3 finds 0 and moves on to stage 4. The first shot is played before shots is tested, which is
    // why a count of -1 still fires once.
    switch (parms.stage) {
        case 0:
            // The moving state takes over before the legs channel is disabled and before a burst
            // is rolled; it rolls its own.
            if (move.fl.moving && IsFacingIdealYaw()) {
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_MovingRangedAttack", parms.blendFrames);
                return SRESULT_DONE;
            }
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            StartBurst("range_attack");
            if (HasChannelAnim(ANIMCHANNEL_TORSO, "range_attack_start", true)) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_start", parms.blendFrames);
                return SRESULT_STAGE(1);
            }
            return SRESULT_STAGE(2);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack", 0);
            UseAmmo();
            return SRESULT_STAGE(3);
        case 3:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // Losing the enemy from the field of view ends the burst even with shots left, but
            // still goes through the closing animation.
            if (!enemy.fl.inFov) return SRESULT_STAGE(4);
            RerollShots();
            return shots > 0 ? SRESULT_STAGE(2) : SRESULT_STAGE(4);
        case 4:
            if (HasChannelAnim(ANIMCHANNEL_TORSO, "range_attack_end", true)) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_end", parms.blendFrames);
                return SRESULT_STAGE(5);
            }
            return SRESULT_DONE;
        case 5:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzAITactical::State_Torso_MovingRangedAttack(const hxStateParms& parms) {
    // Unlike the standing attack, this state leaves the legs channel alone and has no start or end
    // animation. It too fires once before shots and the view are tested.
    switch (parms.stage) {
        case 0:
            StartBurst("range_attack_torso");
            return SRESULT_STAGE(1);
        case 1:
            UseAmmo();
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_torso", 0);
            return SRESULT_STAGE(2);
        case 2:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            RerollShots();
            if (shots < 1 || !enemy.fl.inFov) return SRESULT_DONE;
            return SRESULT_STAGE(1);
        default:
            return SRESULT_ERROR;
    }
}

int wzAITactical::State_Torso_Cover_LeanAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            StopChannelAnim(ANIMCHANNEL_TORSO, 0);
            StopChannelAnim(ANIMCHANNEL_LEGS, 0);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "lean_out", 0);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // The burst is rolled only after the lean out has finished, so it is capped by the
            // clip as it stands then.
            StartBurst("lean_attack");
            return SRESULT_STAGE(2);
        case 2:
            UseAmmo();
            PlayChannelAnim(ANIMCHANNEL_TORSO, "lean_attack", 0);
            return SRESULT_STAGE(3);
        case 3:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            RerollShots();
            // The enemy leaving the view does not end a lean: the burst runs out first.
            return shots > 0 ? SRESULT_STAGE(2) : SRESULT_STAGE(4);
        case 4:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "lean_in", 0);
            return SRESULT_STAGE(5);
        case 5:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_DONE : SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzAITactical::State_Torso_Cover_LeanSideAttack(const hxStateParms& parms) {
    // The side lean has no stages of its own: it queues the standing attack on the same channel
    // with the same blend and ends.
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_RangedAttack", parms.blendFrames);
    return SRESULT_DONE;
}

int wzAITactical::State_Torso_Cover_Peek(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // A result of 0 means nothing was played, so the state ends at once instead of waiting
            // on some other animation.
            return PlayChannelAnim(ANIMCHANNEL_TORSO, "peek", parms.blendFrames) != 0 ? SRESULT_STAGE(1) : SRESULT_DONE;
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzAITactical::State_Torso_Reload(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "reload", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 2)) return SRESULT_WAIT;
            // The clip is refilled only when the animation has finished. Until then ammo stays 0,
            // so a reload that is cut short can be chosen again by CheckCombatActions.
            ammo = AI_ClipFromKey(spawnArgs.GetInt("ammo", "0"));
            return SRESULT_DONE;
        default:
            return SRESULT_ERROR;
    }
}

int wzAITactical::State_Frame_Peek(const hxStateParms&) {
    LookForEnemy(true, true);
    return SRESULT_DONE;
}
