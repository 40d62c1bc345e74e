// wzMonsterGunner: its action order (grenade, nailgun, the base, then a side-step after a quiet
// spell), the lean toward melee tactics while its weapons recharge, and its two nailgun states.
#include "matchmod/monster/MonsterGunner.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

const hxStateCallback wzMonsterGunner::stateTable[] = {
    MONSTER_STATE(wzMonsterGunner, "Torso_NailgunAttack", State_Torso_NailgunAttack),
    MONSTER_STATE(wzMonsterGunner, "Torso_MovingRangedAttack", State_Torso_MovingRangedAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterGunner, wzMonsterGunner::stateTable)

namespace {
constexpr int SND_CHANNEL_NAILGUN = 6;
constexpr int MELEE_HOLD_MS = 2000;

hxStr AnimName(const hxStr& base, const char* suffix) { return base + suffix; }
}  // namespace

void wzMonsterGunner::ReadSpawnKeys() {
    minShots = Monster_IntKey(spawnArgs, "action_nailgunAttack_minshots", "5");
    maxShots = Monster_IntKey(spawnArgs, "action_nailgunAttack_maxshots", "20");
    attackRate = Monster_SecondsKeyMs(spawnArgs, "attackRate", "0.3");
    const hxAnimator* animator = AnimatorOf();
    attackJoint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("attackJoint", "muzzle")) : -1;
}

void wzMonsterGunner::Spawn() {
    actionGrenadeAttack.Parse(spawnArgs, "action_grenadeAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionNailgunAttack.Parse(spawnArgs, "action_nailgunAttack", "Torso_NailgunAttack", AIACTION_PARSE_ATTACK);
    actionSideStepLeft.Parse(spawnArgs, "action_sideStepLeft", nullptr, 0);
    actionSideStepRight.Parse(spawnArgs, "action_sideStepRight", nullptr, 0);
    sideStepTimer.ParseRate(spawnArgs, "actionTimer_sideStep");
    ReadSpawnKeys();
}

void wzMonsterGunner::Save(hxSaveGame* savefile) const {
    actionGrenadeAttack.Save(savefile);
    actionNailgunAttack.Save(savefile);
    actionSideStepLeft.Save(savefile);
    actionSideStepRight.Save(savefile);
    sideStepTimer.Save(savefile);
    savefile->WriteInt(shots);
    savefile->WriteInt(nailLoops);
    savefile->WriteString(nailAnimBase.Text());
    savefile->WriteInt(nextNailTime);
}

void wzMonsterGunner::Restore(hxRestoreGame* savefile) {
    actionGrenadeAttack.Restore(savefile);
    actionNailgunAttack.Restore(savefile);
    actionSideStepLeft.Restore(savefile);
    actionSideStepRight.Restore(savefile);
    sideStepTimer.Restore(savefile);
    savefile->ReadInt(shots);
    savefile->ReadInt(nailLoops);
    savefile->ReadString(nailAnimBase);
    savefile->ReadInt(nextNailTime);
    ReadSpawnKeys();
}

void wzMonsterGunner::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_grenadeAttack", actionGrenadeAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_nailgunAttack", actionNailgunAttack);
    Monster_ReportAction(callback, data, "hxAI", "actionSideStepLeft", actionSideStepLeft);
    Monster_ReportAction(callback, data, "hxAI", "actionSideStepRight", actionSideStepRight);
}

// ---- Hooks ---------------------------------------------------------------------------------------------

bool wzMonsterGunner::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                  int location) {
    actionTimerRangedAttack.nextTime = actionTime;
    actionNailgunAttack.timer.nextTime = actionTime;
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

bool wzMonsterGunner::UpdateMoveMode() {
    move.fl.run = false;
    return move.fl.runAnim;
}

bool wzMonsterGunner::NailgunReady() const {
    return actionTime >= actionNailgunAttack.timer.nextTime && actionTime >= actionTimerRangedAttack.nextTime;
}

bool wzMonsterGunner::GrenadeReady() const {
    return actionTime >= actionGrenadeAttack.timer.nextTime && actionTime >= actionTimerSpecialAttack.nextTime;
}

int wzMonsterGunner::FilterTacticalFlags(int kinds) {
    const int64_t soon = static_cast<int64_t>(actionTime) + 500;
    const bool nailgunLate = soon < actionNailgunAttack.timer.nextTime || soon < actionTimerRangedAttack.nextTime;
    const bool grenadeLate = soon < actionGrenadeAttack.timer.nextTime || soon < actionTimerSpecialAttack.nextTime;
    if (!move.fl.moving && enemy.range > combat.meleeRange && nailgunLate && grenadeLate) {
        combat.tacticalUpdateTime = 0;
        kinds |= 1 << AITACTICAL_MELEE;
        if ((gameLocal.random.RandomInt() & 1) == 0) kinds &= ~(1 << AITACTICAL_RANGED);
    }
    return hxAI::FilterTacticalFlags(kinds);
}

void wzMonsterGunner::OnStopMove(int) {
    if (enemy.ent.GetEntity() == nullptr || combat.tacticalCurrent == AITACTICAL_HIDE) return;
    if (combat.tacticalCurrent == AITACTICAL_MELEE || combat.meleeRange >= enemy.range) {
        actionMeleeAttack.timer.nextTime = actionTime;
        return;
    }
    if (NailgunReady() || GrenadeReady()) return;
    if (gameLocal.random.RandomInt() % 3 == 0) {
        actionGrenadeAttack.timer.nextTime = actionTime;
        actionTimerSpecialAttack.nextTime = actionTime;
    } else {
        actionNailgunAttack.timer.nextTime = actionTime;
        actionTimerRangedAttack.nextTime = actionTime;
    }
}

void wzMonsterGunner::AnnounceTactical(int kind) {
    if (kind != AITACTICAL_MELEE) return;
    const int64_t until = static_cast<int64_t>(gameLocal.gameTime) + MELEE_HOLD_MS + gameLocal.random.RandomInt() % 1000;
    combat.tacticalUpdateTime = static_cast<int32_t>(std::min<int64_t>(until, INT32_MAX));
}

bool wzMonsterGunner::CheckSideStepAction(const wzAICombatAction&, int anim) {
    if (anim <= 0) return false;
    // Judged from where the step ends, whether or not the step itself is clear.
    hxVec3 delta(0.0f, 0.0f, 0.0f);
    AnimMoveIsClear(anim, nullptr, &delta);
    if (actionNailgunAttack.anims.Num() == 0) return true;
    const int pick = gameLocal.random.RandomInt() % actionNailgunAttack.anims.Num();
    const int nailAnim = LookupChannelAnim(ANIMCHANNEL_TORSO, actionNailgunAttack.anims[pick].Text());
    return nailAnim == 0 || CanHitEnemyFromOffset(nailAnim, delta);
}

bool wzMonsterGunner::CheckCombatActions() {
    if (PerformCombatAction(actionGrenadeAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerSpecialAttack)) return true;
    if (PerformCombatAction(actionNailgunAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    if (hxAI::CheckCombatActions()) return true;
    const int64_t quiet = static_cast<int64_t>(gameLocal.gameTime) - lastAttackTime;
    if (enemy.ent.GetEntity() != nullptr && enemy.fl.visible &&
        quiet > static_cast<int64_t>(actionTimerRangedAttack.rate) + 1000) {
        const ActionCheck check = static_cast<ActionCheck>(&wzMonsterGunner::CheckSideStepAction);
        if (PerformCombatAction(actionSideStepLeft, check, &sideStepTimer)) return true;
        if (PerformCombatAction(actionSideStepRight, check, &sideStepTimer)) return true;
    }
    return false;
}

int wzMonsterGunner::RollShotCount() {
    int32_t count = minShots;
    if (maxShots != minShots) {
        const int64_t span = static_cast<int64_t>(maxShots) - minShots;
        int64_t pick = gameLocal.random.RandomInt() % span;
        if (pick < 0) pick += span < 0 ? -span : span;
        count = static_cast<int32_t>(std::clamp<int64_t>(minShots + pick, INT32_MIN, INT32_MAX));
    }
    const double scaled = static_cast<double>(count) * static_cast<double>(combat.aggressiveScale);
    return static_cast<int32_t>(std::clamp(scaled, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// ---- States ------------------------------------------------------------------------------------------

int wzMonsterGunner::State_Torso_NailgunAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            if (move.fl.moving && !actionNailgunAttack.fl.overrideLegs && IsFacingIdealYaw()) {
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_MovingRangedAttack", parms.blendFrames);
                return SRESULT_DONE;
            }
            shots = RollShotCount();
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            nailLoops = 0;
            nailAnimBase = (shots & 1) == 0 ? "nailgun_short" : "nailgun_long";
            const int loopAnim = LookupChannelAnim(ANIMCHANNEL_TORSO, AnimName(nailAnimBase, "_loop").Text());
            if (!CanHitEnemyFromOffset(loopAnim, hxVec3(0.0f, 0.0f, 0.0f))) {
                nailAnimBase = nailAnimBase == "nailgun_short" ? "nailgun_long" : "nailgun_short";
            }
            PlayChannelAnim(ANIMCHANNEL_TORSO, AnimName(nailAnimBase, "_start").Text(), parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, AnimName(nailAnimBase, "_loop").Text(), 0);
            nailLoops++;
            return SRESULT_STAGE(3);
        case 3:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            shots--;
            if (shots <= 0 || (nailLoops >= minShots && !enemy.fl.inFov) || aifl.damage) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, AnimName(nailAnimBase, "_end").Text(), 0);
                return SRESULT_STAGE(4);
            }
            return SRESULT_STAGE(2);
        case 4:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterGunner::State_Torso_MovingRangedAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            shots = RollShotCount();
            nailLoops = 0;
            return SRESULT_STAGE(1);
        case 1: {
            shots--;
            nailLoops++;
            nextNailTime = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + attackRate, INT32_MAX));
            if (attackJoint >= 0) {
                LoadAttackDef("nail", attackJoint, enemy.ent.GetEntity(), hxVec3(0.0f, 0.0f, 0.0f));
                if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_nail_flash", nullptr)) {
                    const hxVec3 none(0.0f, 0.0f, 0.0f);
                    PlayEffectOnJoint(effect, attackJoint, none, hxMat3::IDENTITY, false, none, false, false, 0,
                                      hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
                }
            }
            StartSoundByKey("snd_nailgun_fire", SND_CHANNEL_NAILGUN, 0, false, nullptr);
            return SRESULT_STAGE(2);
        }
        case 2:
            if (gameLocal.gameTime < nextNailTime) return SRESULT_WAIT;
            if (shots <= 0 || (!enemy.fl.inFov && nailLoops >= minShots) || !move.fl.moving) return SRESULT_DONE;
            return SRESULT_STAGE(1);
    }
    return SRESULT_ERROR;
}
