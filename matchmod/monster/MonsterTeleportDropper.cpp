// wzMonsterTeleportDropper: its own spawner, the drop test with the room traces beside it, the
// cannons held back on a walled side, the hiding it prefers and the leap that hits once.
#include "matchmod/monster/MonsterTeleportDropper.h"

#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/anim/Animator.h"

// Drops reinforcements from cannons beside the body and leaps at the enemy when that suits it.
// Spawn makes one spawner entity and keeps a handle to it; PerformAttack hands it to each spawner
// projectile launched. The drop check runs the side traces last, and the two blocked flags they
// leave behind then steer which cannons fire, which tactics are allowed and whether a leap may
// start outside hiding. FrameUpdate applies the leap's blow, which a flag limits to one per
// accepted leap.
const hxStateCallback wzMonsterTeleportDropper::stateTable[] = {
    MONSTER_STATE(wzMonsterTeleportDropper, "State_CombatHide", State_CombatHide),
    MONSTER_STATE(wzMonsterTeleportDropper, "Torso_DropSpawners", State_Torso_DropSpawners),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterTeleportDropper, wzMonsterTeleportDropper::stateTable)

namespace {
// Tactical kinds are bit positions, so each is shifted into a mask before it is combined with the
// flag sets below.
constexpr int HIDE_BIT = 1 << AITACTICAL_HIDE;
constexpr int MELEE_BIT = 1 << AITACTICAL_MELEE;
constexpr int RANGED_BIT = 1 << AITACTICAL_RANGED;
}  // namespace

// Runs once for a new monster. A restored one gets its spawner back through the saved spawn id, so
// no second spawner is made.
void wzMonsterTeleportDropper::Spawn() {
    hxDict args;
    args.Set("classname", spawnArgs.GetString("def_spawner", ""));
    hxEntity* made = nullptr;
    if (gameLocal.SpawnEntityDef(args, &made) && made != nullptr) {
        spawner.Set(made);
        // A spawner in switching mode starts on this.
        made->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
    } else {
        // With no spawner made, Spawner() returns null and the limits on spawn points and active
        // monsters are skipped, so drops are not held back by them.
        spawner.SetSpawnId(0);
    }
    actionDropSpawners.Parse(spawnArgs, "action_dropSpawners", "Torso_DropSpawners", 0);
    FindCannonJoints();
    const char* leapDef = spawnArgs.GetString("def_attack_leap", "");
    if (leapDef[0] == '\0' || gameLocal.FindEntityDefDict(leapDef, false) == nullptr) {
        // Checked once here rather than at every leap: the leap then hurts nobody.
        gameLocal.Warning("monster '%s' has no damage for its leap (def_attack_leap '%s')", NameText(), leapDef);
    }
}

// Joint numbers are looked up by name and not saved, so both Spawn and Restore call this. A
// missing animator or an empty key gives -1.
void wzMonsterTeleportDropper::FindCannonJoints() {
    hxAnimator* animator = AnimatorOf();
    auto joint = [&](const char* key) {
        const char* jointName = spawnArgs.GetString(key, "");
        return animator != nullptr && jointName[0] != '\0' ? animator->FindJoint(jointName) : -1;
    };
    jointLeftFrontCannon = joint("joint_left_front_cannon");
    jointLeftRearCannon = joint("joint_left_rear_cannon");
    jointRightFrontCannon = joint("joint_right_front_cannon");
    jointRightRearCannon = joint("joint_right_rear_cannon");
}

// Restore must read these in exactly this order. The blocked flags are kept because tactics and
// leaps go on using the last room test until the next one.
void wzMonsterTeleportDropper::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(spawner.GetSpawnId());
    actionDropSpawners.Save(savefile);
    savefile->WriteBool(blockedLeft);
    savefile->WriteBool(blockedRight);
    savefile->WriteBool(leapHitDone);
}

void wzMonsterTeleportDropper::Restore(hxRestoreGame* savefile) {
    int32_t spawnerId = 0;
    savefile->ReadInt(spawnerId);
    spawner.SetSpawnId(spawnerId);
    actionDropSpawners.Restore(savefile);
    savefile->ReadBool(blockedLeft);
    savefile->ReadBool(blockedRight);
    savefile->ReadBool(leapHitDone);
    FindCannonJoints();
}

void wzMonsterTeleportDropper::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "wzMonsterTeleportDropper", "action_dropSpawners", actionDropSpawners);
}

// The type is tested before the cast because the handle holds a plain entity. Callers must accept
// null.
wzSpawner* wzMonsterTeleportDropper::Spawner() const {
    hxEntity* entity = spawner.GetEntity();
    return entity != nullptr && entity->IsType(wzSpawner::Type) ? static_cast<wzSpawner*>(entity) : nullptr;
}

// ---- Dropping ---------------------------------------------------------------------------------------------

void wzMonsterTeleportDropper::TestRoom() {
    // Both flags are cleared first, so a side that has opened up since the last test is usable
    // again.
    blockedLeft = false;
    blockedRight = false;
    // The traces start at the centre of mass, not the origin. With the centre at (0, 0, 40) and a
    // left axis of (0, 1, 0) they end at y = 64 and y = -64; a fraction below 1 means something
    // stopped the trace short of that.
    const hxVec3 origin = physicsObj.CenterOfMassWorld();
    const hxVec3 left = viewAxis[1] * ROOM_DISTANCE;
    hxTrace trace;
    gameLocal.TracePoint(this, trace, origin, origin + left, ROOM_TRACE_MASK, this);
    if (trace.fraction < 1.0f) blockedLeft = true;
    gameLocal.TracePoint(this, trace, origin, origin - left, ROOM_TRACE_MASK, this);
    if (trace.fraction < 1.0f) blockedRight = true;
}

// The cheap refusals come first and the two room traces last, so the blocked flags change only
// when everything before them has passed.
bool wzMonsterTeleportDropper::CheckDropSpawnersAction(const wzAICombatAction&, int anim) {
    if (enemy.ent.GetEntity() == nullptr) return false;
    if (const wzSpawner* own = Spawner()) {
        // One active entity still allows a drop, two do not, and neither does a spawn point that
        // is still listed. FilterTacticalFlags uses the same limits, so the two must change
        // together.
        if (own->spawnPoints.Num() != 0 || own->activeEntities.Num() > 1) return false;
    }
    if (!combat.fl.seenEnemyDirectly || enemy.lastVisibleTime == 0) return false;
    const float lost = static_cast<float>(gameLocal.gameTime) - static_cast<float>(enemy.lastVisibleTime);
    // The comparison is strict: with a limit of 3000 ms, an enemy last seen 2999 ms ago still
    // counts and one seen 3000 ms ago does not.
    if (!(static_cast<float>(combat.maxLostVisTime) > lost)) return false;
    if (anim != -1 && !CanHitEnemyFromOffset(anim, hxVec3(0.0f, 0.0f, 0.0f))) return false;
    TestRoom();
    return !(blockedLeft && blockedRight);
}

// The drop asks for one attack per joint, and a blocked side's joints are refused here before
// anything is launched. Attacks with another name pass straight to the base class.
hxEntity* wzMonsterTeleportDropper::PerformAttack(const char* attackName, const hxDict* def, int joint,
                                                  hxEntity* target, const hxVec3& pushVelocity) {
    if ((blockedLeft || blockedRight) && attackName != nullptr && hxStr::CompareNoCase(attackName, "dropSpawner") == 0) {
        if (blockedLeft) {
            if (joint == jointLeftFrontCannon || joint == jointLeftRearCannon) return nullptr;
        } else if (joint == jointRightFrontCannon || joint == jointRightRearCannon) {
            return nullptr;
        }
    }
    hxEntity* launched = hxAI::PerformAttack(attackName, def, joint, target, pushVelocity);
    if (launched != nullptr && launched->IsType(wzSpawnerProjectile::Type)) {
        // The projectile has to know its spawner to add a spawn point where it lands.
        static_cast<wzSpawnerProjectile*>(launched)->SetSpawner(spawner.GetEntity());
    }
    return launched;
}

int wzMonsterTeleportDropper::State_Torso_DropSpawners(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "drop_spawners", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            // A fresh tactical choice follows the drop.
            ClearGoalSearch();
            return SRESULT_DONE;
    }
    return SRESULT_DONE;
}

// ---- Tactics and actions -------------------------------------------------------------------------------

const char* wzMonsterTeleportDropper::IdleAnimName() const {
    return combat.tacticalCurrent == AITACTICAL_HIDE ? "idle_hide" : hxAI::IdleAnimName();
}

// Hiding is in every result. While the drop action's timer runs, or the spawner is still busy, it
// is the only kind left, until the walled-in case below adds ranged combat.
int wzMonsterTeleportDropper::FilterTacticalFlags(int kinds) {
    int result = hxAI::FilterTacticalFlags(kinds) | HIDE_BIT | MELEE_BIT;
    if (actionTime < actionDropSpawners.timer.nextTime) result = HIDE_BIT;
    if (const wzSpawner* own = Spawner()) {
        if (own->spawnPoints.Num() != 0 || own->activeEntities.Num() >= 2) result &= HIDE_BIT;
    }
    if (blockedLeft && blockedRight && move.fl.done) {
        // Walled in on both sides it cannot drop: it may fight from range instead.
        ClearGoalSearch();
        result |= RANGED_BIT;
    }
    return result;
}

// The order is the priority: drop, then pain, then leap. The base version is not called, so its
// own list of actions is not tried here.
bool wzMonsterTeleportDropper::CheckCombatActions() {
    const ActionCheck drop = static_cast<ActionCheck>(&wzMonsterTeleportDropper::CheckDropSpawnersAction);
    if (PerformCombatAction(actionDropSpawners, drop, nullptr)) return true;
    if (CheckPainAction()) return true;
    const ActionCheck leap = static_cast<ActionCheck>(&wzMonsterTeleportDropper::CheckLeapAttackAction);
    return PerformCombatAction(actionLeapAttack, leap, nullptr);
}

// While hiding, it leaps only once its move has ended or is blocked, so it does not break off the
// run to cover. In other tactics it leaps only when walled in on both sides.
bool wzMonsterTeleportDropper::CheckLeapAttackAction(const wzAICombatAction& action, int anim) {
    if (combat.tacticalCurrent == AITACTICAL_HIDE) {
        if (!move.fl.done && !move.fl.blocked) return false;
    } else if (!(blockedLeft && blockedRight)) {
        return false;
    }
    if (!CheckLeapAction(action, anim)) return false;
    // Rearmed only after the base check accepts, so a refused leap cannot give a second blow to
    // the one before.
    leapHitDone = false;
    return true;
}

int wzMonsterTeleportDropper::State_CombatHide(const hxStateParms&) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity != nullptr && enemy.fl.visible && !move.fl.moving) FacePoint(enemy.lastKnownPosition);
    if ((FilterTacticalFlags(combat.tacticalMaskAvailable) & HIDE_BIT) == 0) ClearGoalSearch();
    if (UpdateTactical(5000)) return SRESULT_DONE_WAIT;
    TryCombatActions();
    return SRESULT_WAIT;
}

void wzMonsterTeleportDropper::FrameUpdate() {
    // The base update runs first, so the leap test sees this frame's state.
    hxAI::FrameUpdate();
    ApplyLeapHit();
}

void wzMonsterTeleportDropper::ApplyLeapHit() {
    if (!aifl.action || actionLeapAttack.status != AIACTIONSTATUS_OK || leapHitDone) return;
    // The range test is strict: an enemy at 63.9 units is hit, one at exactly 64 is not.
    if (enemy.ent.GetEntity() == nullptr || !enemy.fl.inFov || !(enemy.range < LEAP_HIT_RANGE)) return;
    const char* defName = spawnArgs.GetString("def_attack_leap", "");
    const hxDict* def = defName[0] != '\0' ? gameLocal.FindEntityDefDict(defName, false) : nullptr;
    MeleeAttackHit("leap", def);
    StartSoundByKey("snd_leap_hit", SND_CHANNEL_LEAP, 0, false, nullptr);
    // Without this the blow would land again on every frame the enemy stays in reach.
    leapHitDone = true;
}
