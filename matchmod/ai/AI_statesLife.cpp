// hxAI's wake-up (once, with its wake-up targets and intro) and the states around it, and the
// death states: the body lies, may crawl with lightning and burn, and is removed.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/ClipModel.h"

#include <cmath>

namespace {

// Seconds to ms rounded; a value outside the int32 range answers -1 (for good) when asked.
int64_t SecondsToMs64(float seconds) {
    // NaN and negative infinity fall to -1 because neither compares greater than zero; positive
    // infinity becomes INT64_MAX. Finite values pass without an int32 range test, so State_Dead
    // clamps or tests the result itself before it casts.
    if (!std::isfinite(seconds)) return seconds > 0.0f ? INT64_MAX : -1;
    return static_cast<int64_t>(std::llround(static_cast<double>(seconds) * 1000.0));
}

void PlayBurnEffect(hxAI& ai, const wzDeclEffect* effect, int joint) {
    const hxVec3 none(0.0f, 0.0f, 0.0f);
    ai.PlayEffectOnJoint(effect, joint, none, hxMat3::IDENTITY, false, none, false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace

void hxAI::WakeUp() {
    // Later calls do nothing. The flag is raised before the targets, the tether and the script
    // run, so a call that came back in through them would stop here as well.
    if (aifl.initialized) return;
    UpdateCombatHelpers();
    aifl.initialized = true;
    if (spawnArgs.GetInt("static", "0") != 0) {
        ChangeMoveType(MOVETYPE_STATIC);
    } else if (spawnArgs.GetInt("flying", "0") != 0) {
        ChangeMoveType(MOVETYPE_FLY);
        // The destination lies fly_offset above the AI's position: origin z 100 with an offset of
        // 64 gives 164.
        move.moveDest = physicsObj.OriginOf(0) + hxVec3(0.0f, 0.0f, static_cast<float>(move.fly_offset));
    } else {
        ChangeMoveType(MOVETYPE_ANIM);
    }
    ChooseMoveType();
    ActivateWakeupTargets();
    if (!combat.fl.ignoreEnemies) {
        // A named enemy takes precedence: with a name given, forceEnemy is not looked at, even
        // when the name finds no entity.
        const char* enemyName = spawnArgs.GetString("enemy", "");
        if (enemyName[0] != '\0') {
            SetEnemy(gameLocal.FindEntity(enemyName));
        } else if (spawnArgs.GetInt("forceEnemy", "0") != 0) {
            SetEnemy(FindEnemy(false, true));
        }
    }
    const char* leaderName = spawnArgs.GetString("leader", "");
    if (leaderName[0] != '\0') SetLeader(gameLocal.FindEntity(leaderName));
    if (hxEntity* enemyEntity = enemy.ent.GetEntity();
        enemyEntity != nullptr && IsConcealed() && spawnArgs.GetInt("faceEnemy", "0") != 0) {
        // This has to come before Reveal, since the condition asks for a concealed AI. Copying
        // yaw_ideal into yaw_current makes the turn immediate, so the AI already faces its enemy
        // when it appears.
        FacePoint(enemyEntity->physics->OriginOf(0));
        move.yaw_current = move.yaw_ideal;
        viewAxis = hxAngles(0.0f, move.yaw_current, 0.0f).ToMat3();
    }
    Reveal();
    aiRegistry.AddToTeam(this);
    ExecScriptFunc(AISCRIPT_INIT);
    OnWakeUp();
}

void hxAI::ActivateWakeupTargets() {
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("wakeup_target"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("wakeup_target", kv)) {
        hxEntity* target = gameLocal.FindEntity(kv->Value().Text());
        if (target == nullptr) {
            gameLocal.Warning("Unknown wakeup_target '%s' on entity '%s'", kv->Value().Text(), name.Text());
            continue;
        }
        target->ClearSignalThread(2, nullptr);
        // The targets get their activation as a posted event, while the tether below is processed
        // within this call.
        target->PostEventAfterMs(&EV_Activate, 0, static_cast<hxEntity*>(this));
        target->NotifyGuisChanged();
    }
    const char* tetherName = spawnArgs.GetString("tether_target", "");
    if (tetherName[0] == '\0') return;
    hxEntity* target = gameLocal.FindEntity(tetherName);
    // Through "activate", so the tether also counts as the AI's activation.
    if (target != nullptr && target->IsType(wzAITether::Type)) ProcessEvent(&EV_Activate, target);
}

// ---- Birth ------------------------------------------------------------------------------------------

int hxAI::State_Wait_Activated(const hxStateParms&) {
    // Pain counts as much as an activation, but neither ends the wait while a damageable entity
    // occupies the space; the test is repeated each time the state runs.
    if ((aifl.activated || aifl.pain) && CanBecomeSolid()) return SRESULT_DONE;
    return SRESULT_WAIT;
}

// Wakes the AI and then picks one way on, in this order: the intro playback, the trigger
// animation, the wait for a trigger, or straight to combat.
int hxAI::State_WakeUp(const hxStateParms&) {
    WakeUp();
    const char* triggerAnim = spawnArgs.GetString("trigger_anim", "");
    if (spawnArgs.FindKey("playback_intro") != nullptr) {
        StartScriptedPlaybackMove("playback_intro", 65, 0);
    } else if (triggerAnim[0] != '\0' && HasChannelAnim(ANIMCHANNEL_TORSO, triggerAnim)) {
        // This way returns before State_Combat is queued, unlike the other three.
        QueueState("State_TriggerAnim");
        return SRESULT_DONE;
    } else if (spawnArgs.GetInt("trigger", "0") != 0) {
        ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
        ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
        if (head.GetEntity() != nullptr) ChangeChannelState(ANIMCHANNEL_HEAD, "Head_Idle", 4);
        QueueState("Wait_Activated");
    }
    QueueState("State_Combat");
    return SRESULT_DONE;
}

int hxAI::State_TriggerAnim(const hxStateParms&) {
    const char* triggerAnim = spawnArgs.GetString("trigger_anim", "");
    if (triggerAnim[0] != '\0' && HasChannelAnim(ANIMCHANNEL_TORSO, triggerAnim)) {
        Reveal();
        ScriptedAnim(triggerAnim, 4, false, true);
        SetFlag(EF_NEVER_DORMANT, true);
    } else {
        gameLocal.Warning("Missing or invalid 'trigger_anim' ('%s') specified for entity '%s'", triggerAnim, name.Text());
    }
    return SRESULT_DONE;
}

int hxAI::State_Wander(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            return StartWander() ? SRESULT_STAGE(1) : SRESULT_DONE;
        case 1:
            return enemy.ent.GetEntity() != nullptr ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

// ---- Death ---------------------------------------------------------------------------------------------

int hxAI::State_Killed(const hxStateParms&) {
    painDisabled = true;
    // A quick-burned body keeps the pose it died in while it burns away.
    if (HasFlag(EF_QUICK_BURN_DEATH)) {
        QueueState("State_Dead");
        return SRESULT_DONE;
    }
    ClearChannelState(ANIMCHANNEL_TORSO);
    ClearChannelState(ANIMCHANNEL_LEGS);
    if (head.GetEntity() != nullptr) ClearChannelState(ANIMCHANNEL_HEAD);
    animator.ClearAllChannels(gameLocal.gameTime, 0);
    // With remove_on_death set, State_Dead is passed by, so burnaway and removeDelay have no
    // effect.
    QueueState(spawnArgs.GetInt("remove_on_death", "0") != 0 ? "State_Remove" : "State_Dead");
    return SRESULT_DONE;
}

// Queues up to two follow-ups: the burning, when burnaway is positive, and then the removal. A
// concealed body goes straight to removal.
int hxAI::State_Dead(const hxStateParms&) {
    if (IsConcealed()) {
        QueueState("State_Remove");
        return SRESULT_DONE;
    }
    const float burn = spawnArgs.GetFloat("burnaway", "0");
    // A quick burn uses burnaway only as a switch: it is queued with 50 ms whatever the value, and
    // without lightning.
    if (burn > 0.0f && HasFlag(EF_QUICK_BURN_DEATH)) {
        StopRagdoll();
        QueueState("State_Burn", 50);
    } else if (burn > 0.0f) {
        const bool lightning = spawnArgs.FindKey("fx_burn_lightning") != nullptr;
        if (lightning) {
            // State_LightningDeath counts on both starting at zero, for its sound and for the
            // number of bursts.
            lightningEffectTime = 0;
            lightningEffectCount = 0;
        }
        // A burnaway of 3,000,000 seconds is 3,000,000,000 ms, above INT32_MAX, and is cut to that
        // limit so the cast cannot wrap.
        const int64_t delay = std::min<int64_t>(SecondsToMs64(burn), INT32_MAX);
        QueueState(lightning ? "State_LightningDeath" : "State_Burn", static_cast<int>(delay));
    }
    // A delay beyond the int32 millisecond range keeps the body for good, as a negative one does.
    const int64_t removeDelay = SecondsToMs64(spawnArgs.GetFloat("removeDelay", "0"));
    // A missing key reads as 0 and queues the removal without delay; -1 becomes -1000 and queues
    // none.
    if (removeDelay >= 0 && removeDelay <= INT32_MAX) QueueState("State_Remove", static_cast<int>(removeDelay));
    return SRESULT_DONE;
}

int hxAI::State_LightningDeath(const hxStateParms&) {
    // The comparison is strict, so after a burst at 5000 the next comes in the first run past
    // 5100.
    if (lightningEffectTime < gameLocal.gameTime) {
        if (lightningEffectCount == 0) StartSoundByKey("snd_burn_lightning", 3, 0, false, nullptr);
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_burn_lightning", nullptr)) {
            auto* crawl = new wzClientCrawlEffect(effect, this, 100, nullptr);
            crawl->Play(gameLocal.gameTime, false, hxVec3(0.0f, 0.0f, 0.0f));
        }
        lightningEffectTime = gameLocal.gameTime + 100;
        lightningEffectCount++;
    }
    // The count grows even when no effect was found, so the state still ends: the tenth burst
    // brings it to 10 and the same run goes on to the burning.
    if (lightningEffectCount <= 9) return SRESULT_WAIT;
    if (spawnArgs.GetFloat("burnaway", "0") > 0.0f) QueueState("State_Burn");
    return SRESULT_DONE;
}

int hxAI::State_Burn(const hxStateParms&) {
    if (IsConcealed()) return SRESULT_DONE;
    renderEntity.noShadow = true;
    EnableCombatModel(false);
    // Without this flag CanBecomeSolid passes over the body, so it no longer keeps a waiting AI
    // from appearing.
    SetFlag(EF_TAKEDAMAGE, false);
    // Body and head get the same time in seconds, 12500 ms giving 12.5. The head is an entity of
    // its own and needs its own copy to stay in step with the body.
    const float seconds = static_cast<float>(gameLocal.gameTime) * 0.001f;
    renderEntity.shaderParms[7] = seconds;
    if (hxEntity* headEntity = head.GetEntity()) headEntity->renderEntity.shaderParms[7] = seconds;
    RefreshVisualsAndSound();
    if (spawnArgs.FindKey("fx_burn_particles") != nullptr) {
        const int chest = animator.FindJoint(spawnArgs.GetString("joint_chestOffset", "chest"));
        if (chest != -1) {
            if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_burn_particles_chest", nullptr)) {
                PlayBurnEffect(*this, effect, chest);
            }
        }
        const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_burn_particles", nullptr);
        // Joint 0 is left out, and so is a joint for which FirstChildJoint answers the joint
        // itself.
        for (int j = animator.JointCount() - 1; effect != nullptr && j >= 1; j--) {
            if (animator.FirstChildJoint(j) != j) PlayBurnEffect(*this, effect, j);
        }
    }
    StartSoundByKey("snd_burn", 3, 0, false, nullptr);
    return SRESULT_DONE;
}

int hxAI::State_Remove(const hxStateParms&) {
    PostEventAfterMs(&EV_Remove, 0);
    return SRESULT_DONE;
}

// ---- What the wake-up asks ---------------------------------------------------------------------------

void hxAI::SetLeader(hxEntity* newLeader) {
    if (newLeader != nullptr && !newLeader->IsType(hxActor::Type)) {
        gameLocal.Error("'%s' is not an hxActor (player or ai controlled character)", newLeader->name.Text());
    }
    // The old leader is read before the handle is emptied. Only a real change drops the tactical
    // choice; setting the same leader again leaves it and a pending search alone. Null clears the
    // leader.
    hxEntity* previous = leader.GetEntity();
    leader = hxEntityHandle();
    if (newLeader != nullptr) leader.Set(newLeader);
    if (leader.GetEntity() != previous) ClearGoalSearch();
}

bool hxAI::CanBecomeSolid() const {
    static constexpr int MAX_TOUCHING = 4096;
    // Static to keep 4096 pointers off the stack, which means that calls share it: the contents
    // hold only until the next call.
    static hxClipModel* touching[MAX_TOUCHING];
    const int count = gameLocal.ClipModelsTouchingBounds(this, physicsObj.WorldBoundsOf(-1), 0x111, touching, MAX_TOUCHING);
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = touching[i];
        if (model->renderModelHandle != -1) continue;
        const hxEntity* other = model->owner;
        if (other == nullptr || other == this || !other->HasFlag(EF_TAKEDAMAGE)) continue;
        // Overlapping bounds are only the first sieve; the position is refused when the contact
        // test against the model itself finds contents.
        if (physicsObj.ContentsTouching(model) != 0) return false;
    }
    return true;
}
