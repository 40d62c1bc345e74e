// The transfers: the failed one's split at a leg-shot death, and the slimy one's vomit stream,
// timed by its attack state between the frame commands that open and close it.
#include "matchmod/monster/MonsterTransfers.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <cmath>

// ---- wzMonsterFailedTransfer ---------------------------------------------------------------------------

HX_CLASS_DECLARATION(hxAI, wzMonsterFailedTransfer)

void wzMonsterFailedTransfer::Spawn() {
    // The legs figure is loaded before the whole one, so "ragdoll" is the later load. Split loads
    // the legs figure again when the body comes apart.
    LoadRagdollFigure("ragdoll_legs", true);
    LoadRagdollFigure("ragdoll", true);
}

// The choice is made in OnKilled but used in OnDeathCleanup, so a save between the two has to
// carry it.
void wzMonsterFailedTransfer::Save(hxSaveGame* savefile) const { savefile->WriteBool(spawnTorso); }

void wzMonsterFailedTransfer::Restore(hxRestoreGame* savefile) { savefile->ReadBool(spawnTorso); }

void wzMonsterFailedTransfer::OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                       int location) {
    // Both conditions must hold: 998 damage to the legs splits the body, 999 does not, and neither
    // does any blow to another zone. It is decided before the base handling, so whatever that
    // leads to already sees the result.
    spawnTorso = hxStr::CompareNoCase(DamageZoneName(location), "legs") == 0 && damage <= SPLIT_DAMAGE_MAX;
    hxAI::OnKilled(inflictor, attacker, damage, direction, location);
}

void wzMonsterFailedTransfer::OnDeathCleanup() {
    hxAI::OnDeathCleanup();
    // The split follows the base cleanup, so its ragdoll and skin are the last ones set.
    if (spawnTorso) Split();
}

void wzMonsterFailedTransfer::TorsoSpawnArgs(hxDict& args) const {
    static const char* const TORSO_DEF = "monster_failed_transfer_torso";
    if (const hxDict* def = gameLocal.FindEntityDefDict(TORSO_DEF, true)) args.Copy(*def);
    // The spawn looks the definition up again by its class name.
    if (args.FindKey("classname") == nullptr) args.Set("classname", TORSO_DEF);
    // Subtracting the gravity direction lifts the torso: with gravity pointing along (0, 0, -1), a
    // body at z = 10 puts the torso at z = 60.
    const hxVec3 origin = physicsObj.OriginOf(0) - physicsObj.GravityDirection() * TORSO_LIFT;
    args.Set("origin", origin.ToString(2));
    const double yaw = std::trunc(static_cast<double>(move.yaw_current));
    // The yaw loses its fraction, 89.9 becoming 89 and -89.9 becoming -89. It is clamped while
    // still a double, because converting an out-of-range double to int is undefined.
    const int angle = static_cast<int>(std::clamp(yaw, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    args.Set("angle", FormatTemp("%i", angle));
}

// Turns this body into the legs and spawns the torso as an entity of its own. If that spawn fails,
// the legs keep their new figure and skin and the event is still posted.
void wzMonsterFailedTransfer::Split() {
    LoadRagdollFigure("ragdoll_legs", true);
    Monster_EffectOnJoint(*this, "fx_bloodyburst", "chest", false);
    AssignSkin(declManager->FindSkin(spawnArgs.GetString("skin_legs", ""), true));
    hxDict args;
    TorsoSpawnArgs(args);
    hxEntity* torso = nullptr;
    if (gameLocal.SpawnEntityDef(args, &torso) && torso != nullptr) torso->SetFlag(EF_TAKEDAMAGE, false);
    // The corpse takes damage again a moment after the split.
    if (const hxEventDef* takeDamage = hxEventDef::FindEvent("takeDamage")) PostEventAfterMs(takeDamage, 100, 1.0f);
}

// ---- wzMonsterSlimyTransfer ----------------------------------------------------------------------------

const hxStateCallback wzMonsterSlimyTransfer::stateTable[] = {
    MONSTER_STATE(wzMonsterSlimyTransfer, "Torso_VomitAttack", State_Torso_VomitAttack),
    MONSTER_STATE(wzMonsterSlimyTransfer, "Torso_FinishVomitAttack", State_Torso_FinishVomitAttack),
    MONSTER_STATE(wzMonsterSlimyTransfer, "Frame_StartVomit", State_Frame_StartVomit),
    MONSTER_STATE(wzMonsterSlimyTransfer, "Frame_StopVomit", State_Frame_StopVomit),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterSlimyTransfer, wzMonsterSlimyTransfer::stateTable)

void wzMonsterSlimyTransfer::ReadSpawnKeys() {
    // These values come from the spawn arguments and are not saved, so Spawn and Restore both read
    // them. The default rate of .15 seconds gives 150 ms.
    const hxAnimator* animator = AnimatorOf();
    vomitJoint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_vomitMuzzle", "puke_bone")) : -1;
    vomitRate = Monster_SecondsKeyMs(spawnArgs, "attack_vomit_rate", ".15");
}

void wzMonsterSlimyTransfer::Spawn() {
    actionVomitAttack.Parse(spawnArgs, "action_vomitAttack", "Torso_VomitAttack", AIACTION_PARSE_ATTACK);
    ReadSpawnKeys();
}

void wzMonsterSlimyTransfer::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(nextVomitTime);
    actionVomitAttack.Save(savefile);
}

void wzMonsterSlimyTransfer::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(nextVomitTime);
    actionVomitAttack.Restore(savefile);
    ReadSpawnKeys();
}

void wzMonsterSlimyTransfer::OnDeathCleanup() {
    // A death between the start and stop frame commands would otherwise leave the muzzle effect
    // running.
    StopEffectByKey("fx_vomit_muzzle", false);
    hxAI::OnDeathCleanup();
}

bool wzMonsterSlimyTransfer::CheckCombatActions() {
    // Vomiting is tried before the base actions and shares the ranged attack timer with them.
    if (PerformCombatAction(actionVomitAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    return hxAI::CheckCombatActions();
}

void wzMonsterSlimyTransfer::StopVomit() {
    StopEffectByKey("fx_vomit_muzzle", false);
    // Zero means the stream is closed; the attack state launches nothing until a start command
    // sets a time again.
    nextVomitTime = 0;
}

int wzMonsterSlimyTransfer::State_Torso_VomitAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // The stream starts closed, so a time left from an earlier attack cannot fire before
            // the start command.
            nextVomitTime = 0;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "vomit_attack", parms.blendFrames);
            // The finishing state is queued behind this one and closes the stream even if the
            // animation had no stop command.
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishVomitAttack", 0);
            return SRESULT_STAGE(1);
        case 1:
            if (IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_DONE;
            // At most one attack leaves per call, however late the call is.
            if (nextVomitTime != 0 && gameLocal.gameTime >= nextVomitTime) {
                LoadAttackDef("vomit", vomitJoint, enemy.ent.GetEntity(), hxVec3(0.0f, 0.0f, 0.0f));
                // The next time counts from now, not from the time that was due: due at 1000 and
                // fired at 1016 with a rate of 150, the next is 1166. The sum is made in 64 bits
                // and capped, so it cannot wrap to a negative time.
                const int64_t next = static_cast<int64_t>(gameLocal.gameTime) + vomitRate;
                nextVomitTime = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
            }
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterSlimyTransfer::State_Torso_FinishVomitAttack(const hxStateParms&) {
    StopVomit();
    return SRESULT_DONE;
}

int wzMonsterSlimyTransfer::State_Frame_StartVomit(const hxStateParms&) {
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_vomit_muzzle", nullptr); effect != nullptr &&
                                                                                                  vomitJoint >= 0) {
        const hxVec3 none(0.0f, 0.0f, 0.0f);
        PlayEffectOnJoint(effect, vomitJoint, none, hxMat3::IDENTITY, true, none, false, false, 0,
                          hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    // The present time makes the first attack due at the attack state's next check. It is set even
    // when the effect or the joint is missing, so the attacks do not depend on the effect.
    nextVomitTime = gameLocal.gameTime;
    return SRESULT_DONE;
}

int wzMonsterSlimyTransfer::State_Frame_StopVomit(const hxStateParms&) {
    // Ends the stream at the frame the animation chooses, which may be well before the animation
    // itself is over.
    StopVomit();
    return SRESULT_DONE;
}
