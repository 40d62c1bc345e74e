// wzMonsterVornakFlyer: its bursts, the alternating guns, the playback's buttons and impulses,
// the exhaust and fly sound at wake-up and the effect where it dies.
#include "matchmod/monster/MonsterVornakFlyer.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "framework/decl/DeclPlayback.h"
#include "matchmod/anim/Animator.h"

#include <cstdint>

// Fires two guns from two sources: torso states that combat actions start, and button presses in a
// recorded flight path. Both end in FireBlaster and DropBomb, which draw their gun from one shot
// counter, so the sides keep alternating across weapons. The torso states share one staged routine
// that compares two saved times with the game clock. Joints, durations and rates come from the
// spawn keys, stay out of the save and are read again on restore.
const hxStateCallback wzMonsterVornakFlyer::stateTable[] = {
    MONSTER_STATE(wzMonsterVornakFlyer, "State_ScriptedPlaybackMove", State_ScriptedPlaybackMove),
    MONSTER_STATE(wzMonsterVornakFlyer, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterVornakFlyer, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    MONSTER_STATE(wzMonsterVornakFlyer, "Torso_BombAttack", State_Torso_BombAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterVornakFlyer, wzMonsterVornakFlyer::stateTable)

namespace {
const hxVec3 NONE(0.0f, 0.0f, 0.0f);
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// Elapsed time without overflow, however far apart the two times are.
int64_t Since(int32_t time) { return static_cast<int64_t>(gameLocal.gameTime) - time; }
}  // namespace

// An unset key or a missing animator gives -1, which the shot methods take as no gun.
int wzMonsterVornakFlyer::JointOf(const char* key) {
    const char* name = spawnArgs.GetString(key, "");
    hxAnimator* animator = AnimatorOf();
    return name[0] != '\0' && animator != nullptr ? animator->FindJoint(name) : -1;
}

// Runs from both Spawn and Restore, since none of these values is in the save. The seconds keys
// end up in milliseconds, to be compared with gameTime: the default ".25" is 250.
void wzMonsterVornakFlyer::ReadSpawnKeys() {
    gunJointRight = JointOf("joint_gun_right");
    gunJointLeft = JointOf("joint_gun_left");
    blasterAttackDuration = Monster_SecondsKeyMs(spawnArgs, "blasterAttackDuration", "1");
    blasterAttackRate = Monster_SecondsKeyMs(spawnArgs, "blasterAttackRate", ".25");
    bombAttackDuration = Monster_SecondsKeyMs(spawnArgs, "bombAttackDuration", "1");
    bombAttackRate = Monster_SecondsKeyMs(spawnArgs, "bombAttackRate", ".25");
}

void wzMonsterVornakFlyer::Spawn() {
    // The third argument names the torso state to run and has to match an entry in stateTable.
    actionBombAttack.Parse(spawnArgs, "action_bombAttack", "Torso_BombAttack", AIACTION_PARSE_ATTACK);
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", "Torso_BlasterAttack", AIACTION_PARSE_ATTACK);
    ReadSpawnKeys();
}

// Restore reads in exactly this order, so a field added here needs its read at the same place
// there.
void wzMonsterVornakFlyer::Save(hxSaveGame* savefile) const {
    actionBombAttack.Save(savefile);
    actionBlasterAttack.Save(savefile);
    savefile->WriteVec3(playbackVelocity);
    savefile->WriteInt(shotCount);
    savefile->WriteInt(lastShotTime);
    savefile->WriteInt(attackStartTime);
}

void wzMonsterVornakFlyer::Restore(hxRestoreGame* savefile) {
    actionBombAttack.Restore(savefile);
    actionBlasterAttack.Restore(savefile);
    savefile->ReadVec3(playbackVelocity);
    savefile->ReadInt(shotCount);
    savefile->ReadInt(lastShotTime);
    savefile->ReadInt(attackStartTime);
    // Takes nothing from the save record, so it can follow the last read without shifting it.
    ReadSpawnKeys();
}

void wzMonsterVornakFlyer::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_blasterAttack", actionBlasterAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_bombAttack", actionBombAttack);
}

// ---- Shots --------------------------------------------------------------------------------------------

int wzMonsterVornakFlyer::NextGunJoint() {
    // The old count picks the gun: 0 is even and fires the left one, 1 the right. INT32_MAX is
    // odd, so the wrap to 0 still alternates.
    const int32_t count = shotCount;
    // The count runs on for ever; past int range it starts again at 0 (the left gun).
    shotCount = count == INT32_MAX ? 0 : count + 1;
    return (count & 1) != 0 ? gunJointRight : gunJointLeft;
}

void wzMonsterVornakFlyer::FireBlaster() {
    const int joint = NextGunJoint();
    // The counter has already moved on, so with one gun missing every second shot is dropped
    // without flash or attack and the other gun keeps its rhythm.
    if (joint < 0) return;
    if (const wzDeclEffect* flash = gameLocal.GetEffect(spawnArgs, "fx_muzzleflash", nullptr)) {
        PlayEffectOnJoint(flash, joint, NONE, hxMat3::IDENTITY, false, NONE, false, false, 0, WHITE);
    }
    // A playback button can fire while no enemy is held, so the target passed here may be null.
    LoadAttackDef("blaster", joint, enemy.ent.GetEntity(), NONE);
}

void wzMonsterVornakFlyer::DropBomb() {
    const int joint = NextGunJoint();
    if (joint < 0) return;
    StartSoundByKey("snd_bombrun", 0, 0, false, nullptr);
    if (const wzDeclEffect* flash = gameLocal.GetEffect(spawnArgs, "fx_bombflash", nullptr)) {
        PlayEffectOnJoint(flash, joint, NONE, hxMat3::IDENTITY, false, NONE, false, false, 0, WHITE);
    }
    LoadAttackDef("bomb", joint, enemy.ent.GetEntity(), NONE);
}

// ---- Hooks --------------------------------------------------------------------------------------------

bool wzMonsterVornakFlyer::CheckCombatActions() {
    // The bomb is offered first, and the first action that starts ends the check. Both use the
    // same ranged attack timer; the base class actions get their turn when neither starts.
    if (PerformCombatAction(actionBombAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    if (PerformCombatAction(actionBlasterAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    return hxAI::CheckCombatActions();
}

void wzMonsterVornakFlyer::OnPlaybackStep(const wzPlaybackFrame& frame) {
    wzAIPlaybackSample sample;
    sample.velocity = frame.velocity;
    sample.buttons = frame.buttons;
    sample.changedButtons = frame.changedButtons;
    // The impulse number is taken as a character code, so 40 arrives in the switch as '('.
    sample.impulse = static_cast<char>(frame.impulse);
    OnPlaybackSample(sample);
}

void wzMonsterVornakFlyer::OnPlaybackSample(const wzAIPlaybackSample& sample) {
    playbackVelocity = sample.velocity;
    // Keeps the buttons that are down and have just changed, so a held button fires once per
    // press. With buttons 5 and changed 4 the result is 4: a bomb drops, while the blaster held
    // since earlier stays quiet.
    const int32_t pressed = sample.changedButtons & sample.buttons;
    if ((pressed & BUTTON_BLASTER) != 0) FireBlaster();
    if ((pressed & BUTTON_BOMB) != 0) DropBomb();
    switch (sample.impulse) {
        // Attacks stay disabled until a ')' sample arrives. The button shots above do not test
        // this flag.
        case '(': aifl.disableAttacks = true; break;
        case ')': aifl.disableAttacks = false; break;
        case '*': StartSoundByKey("snd_bombrun", 0, 0, false, nullptr); break;
        default: break;
    }
}

void wzMonsterVornakFlyer::OnWakeUp() {
    hxAnimator* animator = AnimatorOf();
    // The fallback joint name applies when the key is absent. Without a joint the exhaust is left
    // out, but the fly sound below still starts.
    const int joint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_thruster", "tail_thrusters")) : -1;
    if (joint >= 0) {
        if (const wzDeclEffect* exhaust = gameLocal.GetEffect(spawnArgs, "fx_exhaust", nullptr)) {
            PlayEffectOnJoint(exhaust, joint, NONE, hxMat3::IDENTITY, true, NONE, false, false, 0, WHITE);
        }
    }
    StartSoundByKey("snd_flyloop", 0, 0, false, nullptr);
}

// ---- States -----------------------------------------------------------------------------------------

int wzMonsterVornakFlyer::Burst(const hxStateParms& parms, int32_t duration, int32_t rate,
                                void (wzMonsterVornakFlyer::*shot)()) {
    // Stage 0 notes the start, stage 1 shoots and stage 2 waits, then goes back to 1 or ends. The
    // duration is first tested after a shot, so even a duration of 0 gives one.
    switch (parms.stage) {
        case 0:
            attackStartTime = gameLocal.gameTime;
            return SRESULT_STAGE(1);
        case 1:
            lastShotTime = gameLocal.gameTime;
            (this->*shot)();
            return SRESULT_STAGE(2);
        case 2:
            // Losing the enemy from the field of view ends the burst early. Both time tests are
            // strict: with duration 1000, rate 250 and a clock moving in steps of 50, shots fall
            // at 0, 300, 600 and 900, and the burst ends at 1050.
            if (!enemy.fl.inFov || Since(attackStartTime) > duration) return SRESULT_DONE;
            return Since(lastShotTime) > rate ? SRESULT_STAGE(1) : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterVornakFlyer::State_Torso_BlasterAttack(const hxStateParms& parms) {
    return Burst(parms, blasterAttackDuration, blasterAttackRate, &wzMonsterVornakFlyer::FireBlaster);
}

int wzMonsterVornakFlyer::State_Torso_BombAttack(const hxStateParms& parms) {
    return Burst(parms, bombAttackDuration, bombAttackRate, &wzMonsterVornakFlyer::DropBomb);
}

int wzMonsterVornakFlyer::State_ScriptedPlaybackMove(const hxStateParms&) {
    // The state lasts while either the movement or the aim playback runs, so the end of one alone
    // does not finish it.
    if (playbackMove.playback != 0 || playbackAim.playback != 0) {
        if (enemy.ent.GetEntity() == nullptr) LookForEnemy(false, false);
        // Lets the burst states start during the path, alongside the shots its buttons fire.
        TryCombatActions();
        return SRESULT_WAIT;
    }
    // Both channels are cleared at the end, so a torso burst begun on the path is not carried into
    // what follows.
    ClearChannelState(ANIMCHANNEL_TORSO);
    ClearChannelState(ANIMCHANNEL_LEGS);
    return SRESULT_DONE;
}

int wzMonsterVornakFlyer::State_Killed(const hxStateParms& parms) {
    if (const wzDeclEffect* death = gameLocal.GetEffect(spawnArgs, "fx_death", nullptr)) {
        // Played at the origin, pointing against gravity, rather than on a joint, so it does not
        // depend on the model having one.
        PlayEffectAt(death, physicsObj.OriginOf(0), Monster_AxisAlong(-physicsObj.GravityDirection()), false, NONE,
                     false, false, 0, WHITE);
    }
    return hxAI::State_Killed(parms);
}
