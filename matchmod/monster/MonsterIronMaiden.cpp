// wzMonsterIronMaiden: the banshee scream and its damage, the phase-out after a hit on its enemy,
// the hidden wait and the phase-in where nothing damageable stands.
#include "matchmod/monster/MonsterIronMaiden.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/ClipModel.h"

#include <algorithm>

// Runs a monster that screams at the actors before it and, after hurting its enemy, vanishes for a
// while and returns elsewhere. A hit stamps bansheeHitTime, which lets CheckPhaseOut start the
// phase-out anim; Frame_PhaseOut then conceals the monster and puts it in State_Phased. There
// CheckPhaseIn waits for time and room before it starts the phase-in anim, and Frame_PhaseIn makes
// the monster solid and visible again. A nonzero phaseTime means phased throughout, and it limits
// which actions may be chosen.
const hxStateCallback wzMonsterIronMaiden::stateTable[] = {
    MONSTER_STATE(wzMonsterIronMaiden, "State_Phased", State_Phased),
    MONSTER_STATE(wzMonsterIronMaiden, "Torso_PhaseOut", State_Torso_PhaseOut),
    MONSTER_STATE(wzMonsterIronMaiden, "Torso_PhaseIn", State_Torso_PhaseIn),
    MONSTER_STATE(wzMonsterIronMaiden, "Torso_BansheeAttack", State_Torso_BansheeAttack),
    MONSTER_STATE(wzMonsterIronMaiden, "Torso_BansheeAttackDone", State_Torso_BansheeAttackDone),
    MONSTER_STATE(wzMonsterIronMaiden, "Frame_PhaseIn", Frame_PhaseIn),
    MONSTER_STATE(wzMonsterIronMaiden, "Frame_PhaseOut", Frame_PhaseOut),
    MONSTER_STATE(wzMonsterIronMaiden, "Frame_BansheeAttack", Frame_BansheeAttack),
    MONSTER_STATE(wzMonsterIronMaiden, "Frame_EndBansheeAttack", Frame_EndBansheeAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterIronMaiden, wzMonsterIronMaiden::stateTable)

namespace {
// Widened to 64 bits before the subtraction, so no stored time can overflow it.
int64_t Since(int32_t time) { return static_cast<int64_t>(gameLocal.gameTime) - time; }
}  // namespace

wzMonsterIronMaiden::wzMonsterIronMaiden() {
    bansheeHitTime = 0;
    phaseTime = 0;
}

// Both results are derived from the spawn arguments and not saved, so Restore calls this as Spawn
// does.
void wzMonsterIronMaiden::ReadSpawnKeys() {
    const hxAnimator* animator = AnimatorOf();
    // Without an animator the joint is -1, and Frame_BansheeAttack then measures the scream from
    // the monster's own origin.
    bansheeJoint =
        animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_bansheeAttack", "mouth_effect")) : -1;
    const char* damageName = spawnArgs.GetString("def_banshee_damage", "");
    bansheeDamageKnown = damageName[0] != '\0' && gameLocal.FindEntityDefDict(damageName, false) != nullptr;
}

void wzMonsterIronMaiden::Spawn() {
    actionBansheeAttack.Parse(spawnArgs, "action_bansheeAttack", "Torso_BansheeAttack", AIACTION_PARSE_ATTACK);
    ReadSpawnKeys();
    if (!bansheeDamageKnown) {
        // An unknown damage definition would end the map at the first scream that hits.
        gameLocal.Warning("iron maiden '%s' has no damage definition 'def_banshee_damage' ('%s'): its banshee hurts nothing",
                          NameText(), spawnArgs.GetString("def_banshee_damage", ""));
    }
    Monster_EffectOnJoint(*this, "fx_dress", spawnArgs.GetString("joint_laser", "cog_bone"), true);
}

// Restore reads in this same order. Both times must be kept: phaseTime also tells a loaded game
// whether the monster is phased.
void wzMonsterIronMaiden::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(phaseTime);
    savefile->WriteInt(bansheeHitTime);
    actionBansheeAttack.Save(savefile);
}

void wzMonsterIronMaiden::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(phaseTime);
    savefile->ReadInt(bansheeHitTime);
    actionBansheeAttack.Restore(savefile);
    ReadSpawnKeys();
}

void wzMonsterIronMaiden::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_BansheeAttack", actionBansheeAttack);
}

int wzMonsterIronMaiden::FilterTacticalFlags(int kinds) {
    // The mask can only take kinds away. While concealed the monster keeps at most the ranged and
    // turret tactics out of those it was offered, and the base class filters what is left.
    if (IsConcealed()) kinds &= (1 << AITACTICAL_RANGED) | (1 << AITACTICAL_TURRET);
    return hxAI::FilterTacticalFlags(kinds);
}

void wzMonsterIronMaiden::OnDeathCleanup() {
    // Death can come in the middle of a scream, so its sound and effect are ended here, along with
    // the lasting dress effect.
    HaltSoundChannel(7, false);
    StopEffectByKey("fx_banshee", false);
    StopEffectByKey("fx_dress", false);
    hxAI::OnDeathCleanup();
}

// ---- Action choice ------------------------------------------------------------------------------------

bool wzMonsterIronMaiden::CheckPhaseIn() {
    // Three spans follow from the phase-out: under 3000 ms never, from 3000 to 10000 ms only when
    // the move is done, and after that even while moving. At 4000 ms a moving monster waits; at
    // 10001 ms it may return.
    if (Since(phaseTime) < PHASE_IN_EARLIEST_MS) return false;
    if (!(Since(phaseTime) > PHASE_IN_LATEST_MS || move.fl.done)) return false;
    // Needed at any age, however late, since becoming solid inside another body would leave both
    // stuck. It comes last because it searches the clip models, which the cheaper time tests often
    // spare.
    if (!HasRoomToBecomeSolid()) return false;
    BeginActionState("Torso_PhaseIn", 4, true);
    return true;
}

bool wzMonsterIronMaiden::CheckPhaseOut() {
    const float f = gameLocal.random.RandomFloat();
    // A hit time of 0 means no hit so far. A hit at 20000 leaves the chance open through 21500,
    // and each check in that span draws again. CheckPhaseIn holds the monster back at least 3000
    // ms, so one hit has gone stale before it returns.
    if (f > 0.5f || bansheeHitTime == 0 || Since(bansheeHitTime) > PHASE_OUT_WINDOW_MS) return false;
    BeginActionState("Torso_PhaseOut", 4, true);
    return true;
}

bool wzMonsterIronMaiden::CheckCombatActions() {
    // While phased, the phase-in is the only choice, and its refusal is final for this pass.
    // Falling through would let a concealed monster scream or attack.
    if (phaseTime != 0) return CheckPhaseIn();
    if (PerformCombatAction(actionBansheeAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    if (CheckPhaseOut()) return true;
    return hxAI::CheckCombatActions();
}

// ---- Phasing ------------------------------------------------------------------------------------------

bool wzMonsterIronMaiden::HasRoomToBecomeSolid() const {
    // Any clip model of another damageable entity within its bounds blocks it. The bounds alone
    // decide, as the rule asks: the actor physics answers no contents for a touch, and a model's
    // entity (not its trace-ignore owner) is whose body it is.
    static hxClipModel* touching[MAX_GENTITIES];
    // The list is static to keep a large array off the stack. Only the first count entries belong
    // to this call; the rest are left from earlier ones.
    const int count =
        gameLocal.ClipModelsTouchingBounds(this, physicsObj.WorldBoundsOf(-1), 0x111, touching, MAX_GENTITIES);
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = touching[i];
        // Clip models that carry a render model do not count as bodies here.
        if (model->renderModelHandle != -1) continue;
        const hxEntity* other = model->entity;
        if (other != nullptr && other != this && other->HasFlag(EF_TAKEDAMAGE)) return false;
    }
    return true;
}

void wzMonsterIronMaiden::PlayPhaseEffect() {
    // The effect stays where the phase change happened.
    if (wzClientEffect* effect = Monster_EffectOnJoint(*this, "fx_phase", "cog_bone", false)) effect->Unbind();
}

void wzMonsterIronMaiden::FaceEnemyPosition() {
    // Uses the last known position, so an unseen enemy's true place is not given away. Without an
    // enemy the facing stays as it is.
    if (enemy.ent.GetEntity() != nullptr) FacePoint(enemy.lastKnownPosition);
}

void wzMonsterIronMaiden::PhaseOut() {
    // A second call while phased would restart the clock and the search, so it does nothing.
    if (phaseTime != 0) return;
    PlayPhaseEffect();
    Conceal();
    // Set before the search below, whose move has to be carried out while the monster is
    // concealed.
    move.allowHiddenMovement = true;
    if (const hxEventDef* nonSolid = hxEventDef::FindEvent("becomeNonSolid")) ProcessEvent(nonSolid);
    // The old move is ended before the search starts a new one; in the other order the halt would
    // cancel the way out.
    HaltMove(MOVE_STATUS_DONE);
    ChangeState("State_Phased", 0);
    SeekPositionOutOfRange(this, 500.0f, 150.0f);
    // The time goes to the shader in seconds: 12500 ms becomes 12.5.
    AssignShaderParm(5, static_cast<float>(gameLocal.gameTime) * 0.001f);
    phaseTime = gameLocal.gameTime;
}

void wzMonsterIronMaiden::PhaseIn() {
    if (phaseTime == 0) return;
    PlayPhaseEffect();
    FaceEnemyPosition();
    // The monster is made solid before it is shown, so it is not seen while it can still be walked
    // through.
    if (const hxEventDef* solid = hxEventDef::FindEvent("becomeSolid")) ProcessEvent(solid);
    Reveal();
    phaseTime = 0;
    // Replaces State_Phased, which never ends by itself, and queues the normal combat state behind
    // the wait.
    ChangeState("Wait_Action", 0);
    QueueState("State_Combat", 0, 0);
    AssignShaderParm(5, static_cast<float>(gameLocal.gameTime) * 0.001f);
}

int wzMonsterIronMaiden::State_Phased(const hxStateParms&) {
    // Having arrived at a spot that is blocked, it looks for another one, or the room test of
    // CheckPhaseIn could refuse it there for good.
    if (move.fl.done && !HasRoomToBecomeSolid()) SeekPositionOutOfRange(this, 300.0f, 150.0f);
    if (enemy.ent.GetEntity() == nullptr) LookForEnemy(false, false);
    FaceEnemyPosition();
    TryCombatActions();
    return SRESULT_WAIT;
}

// Only the anim is played here. Conceal and the change of state belong to Frame_PhaseOut, so the
// two can fall at different moments.
int wzMonsterIronMaiden::State_Torso_PhaseOut(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "phase_out", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterIronMaiden::State_Torso_PhaseIn(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            FaceEnemyPosition();
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "phase_in", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterIronMaiden::Frame_PhaseOut(const hxStateParms&) {
    PhaseOut();
    return 0;
}

int wzMonsterIronMaiden::Frame_PhaseIn(const hxStateParms&) {
    PhaseIn();
    return 0;
}

// ---- The banshee --------------------------------------------------------------------------------------

int wzMonsterIronMaiden::State_Torso_BansheeAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "banshee", parms.blendFrames);
            // Posted at the start with SFLAG_ONCLEAR, so stopping the effect does not rest on
            // stage 1 reaching its end.
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_BansheeAttackDone", 0, 0, SFLAG_ONCLEAR);
            return SRESULT_STAGE(1);
        case 1:
            FaceEnemyPosition();
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterIronMaiden::State_Torso_BansheeAttackDone(const hxStateParms&) {
    StopEffectByKey("fx_banshee", false);
    return SRESULT_DONE;
}

int wzMonsterIronMaiden::Frame_EndBansheeAttack(const hxStateParms&) {
    StopEffectByKey("fx_banshee", false);
    return 0;
}

int wzMonsterIronMaiden::Frame_BansheeAttack(const hxStateParms&) {
    // Without a known definition the scream still plays, but it looks for no targets and never
    // opens the phase-out window.
    if (!bansheeDamageKnown) return 0;
    hxVec3 origin;
    hxMat3 axis;
    if (bansheeJoint < 0 || !JointWorldTransform(bansheeJoint, gameLocal.gameTime, origin, axis)) {
        origin = physicsObj.OriginOf(0);
    }
    // The collection is not bounded by the caller's list: give it room for every entity.
    static hxEntity* found[MAX_GENTITIES];
    // The radius is the action's own maxRange, so the reach of the damage follows the range set
    // for the attack. The count is capped after the search has filled the list.
    const int count = std::min(gameLocal.EntitiesWithinRadius(origin, actionBansheeAttack.maxRange, found),
                               MAX_BANSHEE_TARGETS);
    const char* damageName = spawnArgs.GetString("def_banshee_damage", "");
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    for (int i = 0; i < count; i++) {
        hxEntity* other = found[i];
        if (other == this || !other->HasFlag(EF_TAKEDAMAGE) || !other->IsType(hxActor::Type)) continue;
        const hxVec3 eye = other->EyePoint();
        if (!PointInFieldOfView(eye, -1.0f)) continue;
        hxVec3 direction = eye - origin;
        // An eye exactly at the scream's origin has no direction, so the monster's forward axis
        // stands in and the damage never gets a zero vector.
        if (direction.Normalize() == 0.0f) direction = viewAxis[0];
        other->ReceiveDamage(this, this, direction, damageName, 1.0f, 0);
        // Only the current enemy counts; hurting other actors does not lead to a phase-out.
        if (other == enemyEntity) bansheeHitTime = gameLocal.gameTime;
    }
    return 0;
}
