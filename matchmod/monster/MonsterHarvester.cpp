// wzMonsterHarvester: damage to its eight parts, what each part's loss takes away, the thrown-off
// legs, its action choice (turns on the spot, whips, spray, rockets, grenades) and its states.
#include "matchmod/monster/MonsterHarvester.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/mapents/Damagable.h"

#include <algorithm>
#include <cmath>

const hxStateCallback wzMonsterHarvester::stateTable[] = {
    MONSTER_STATE(wzMonsterHarvester, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterHarvester, "State_Dead", State_Dead),
    MONSTER_STATE(wzMonsterHarvester, "Torso_WhipAttack", State_Torso_WhipAttack),
    MONSTER_STATE(wzMonsterHarvester, "Torso_ClawAttack", State_Torso_ClawAttack),
    MONSTER_STATE(wzMonsterHarvester, "Torso_RangedAttack", State_Torso_RangedAttack),
    MONSTER_STATE(wzMonsterHarvester, "Torso_TurnRight90", State_Torso_TurnRight90),
    MONSTER_STATE(wzMonsterHarvester, "Torso_TurnLeft90", State_Torso_TurnLeft90),
    MONSTER_STATE(wzMonsterHarvester, "Torso_SprayAttack", State_Torso_SprayAttack),
    MONSTER_STATE(wzMonsterHarvester, "Torso_RocketAttack", State_Torso_RocketAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterHarvester, wzMonsterHarvester::stateTable)

namespace {
int32_t ClampToInt(double value) {
    return static_cast<int32_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}
float Fraction() { return gameLocal.random.RandomFloat(); }

// The leg each part number throws off, and its toe: the back legs' keys cross over.
const char* const LEG_TOES[4] = {"r_toe_front", "l_toe_front", "r_toe_back", "l_toe_back"};
const char* const LEG_DEFS[4] = {"def_leg_part1", "def_leg_part2", "def_leg_part4", "def_leg_part3"};
const char* const LEG_PREFIXES[4] = {"dmg_frt", "dmg_flt", "dmg_brt", "dmg_blt"};
const char* const LEG_PAINS[4] = {"leg_pain_fr", "leg_pain_fl", "leg_pain_br", "leg_pain_bl"};
}  // namespace

// ---- Spawn, save and restore ----------------------------------------------------------------------

void wzMonsterHarvester::ReadSpawnKeys() {
    hxAnimator* animator = AnimatorOf();
    auto joint = [&](const char* key) {
        return animator != nullptr ? animator->FindJoint(spawnArgs.GetString(key, "")) : -1;
    };
    jointWhipLeft = joint("joint_whip_left");
    jointWhipRight = joint("joint_whip_right");
    jointWhipCenter = joint("joint_whip_center");
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "1");
    minShots = Monster_IntKey(spawnArgs, "minShots", "1");
    for (int i = 0; i < NUM_PARTS; i++) {
        partLocation[i] = spawnArgs.GetString(FormatTemp("part_%d_location", i), "");
        partSurface[i] = spawnArgs.GetString(FormatTemp("part_%d_surf", i), "");
        partJoint[i] = spawnArgs.GetString(FormatTemp("part_%d_joint", i), "");
    }
    jointMuzzleLeftArm = joint("joint_muzzle_left_arm");
    jointMuzzleRightArm = joint("joint_muzzle_right_arm");
}

void wzMonsterHarvester::Spawn() {
    actionWhipAttack.Parse(spawnArgs, "action_whipAttack", "Torso_WhipAttack", AIACTION_PARSE_ATTACK);
    actionSprayAttack.Parse(spawnArgs, "action_sprayAttack", "Torso_SprayAttack", AIACTION_PARSE_ATTACK);
    actionRocketAttack.Parse(spawnArgs, "action_rocketAttack", "Torso_RocketAttack", AIACTION_PARSE_ATTACK);
    actionGrenadeAttack.Parse(spawnArgs, "action_grenadeAttack", nullptr, AIACTION_PARSE_ATTACK);
    ReadSpawnKeys();
    for (int i = 0; i < NUM_PARTS; i++) partHealth[i] = Monster_IntKey(spawnArgs, FormatTemp("part_%d_health", i), "500");
    for (hxEntityHandle& whip : whips) whip = hxEntityHandle();
    shots = 0;
}

void wzMonsterHarvester::Save(hxSaveGame* savefile) const {
    actionWhipAttack.Save(savefile);
    actionSprayAttack.Save(savefile);
    actionRocketAttack.Save(savefile);
    actionGrenadeAttack.Save(savefile);
    // The whips as object references: a whip gone before the save restores as none.
    for (const hxEntityHandle& whip : whips) savefile->WriteObject(whip.GetEntity());
    savefile->WriteInt(nextTurnTime);
    savefile->WriteInt(sprayLoops);
    savefile->WriteInt(shots);
    for (int32_t health : partHealth) savefile->WriteInt(health);
}

void wzMonsterHarvester::Restore(hxRestoreGame* savefile) {
    actionWhipAttack.Restore(savefile);
    actionSprayAttack.Restore(savefile);
    actionRocketAttack.Restore(savefile);
    actionGrenadeAttack.Restore(savefile);
    for (hxEntityHandle& whip : whips) {
        hxClass* object = nullptr;
        savefile->ReadObject(object);
        whip = hxEntityHandle();
        if (object != nullptr && object->IsType(hxEntity::Type)) whip.Set(static_cast<hxEntity*>(object));
    }
    savefile->ReadInt(nextTurnTime);
    savefile->ReadInt(sprayLoops);
    savefile->ReadInt(shots);
    for (int32_t& health : partHealth) savefile->ReadInt(health);
    ReadSpawnKeys();
}

void wzMonsterHarvester::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_whipAttack", actionWhipAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_sprayAttack", actionSprayAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_rocketAttack", actionRocketAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_grenadeAttack", actionGrenadeAttack);
    for (int i = 0; i < NUM_PARTS; i++) {
        callback("wzMonsterHarvester", FormatTemp("partHealth[%d]", i), FormatTemp("%d", partHealth[i]), data);
    }
}

// ---- Damage and parts ---------------------------------------------------------------------------------

bool wzMonsterHarvester::AbsorbsImpulseFrom(hxEntity*, int) { return true; }

void wzMonsterHarvester::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                       const char* damageDefName, float damageScale, int location) {
    if (attacker == this) return;
    hxAI::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
}

int wzMonsterHarvester::ScaleByDamageZone(int damage, int location) const {
    // The zone scaling is the one place a hit's location is known: the part takes the hit.
    auto* self = const_cast<wzMonsterHarvester*>(this);
    const char* zone = DamageZoneName(location);
    if (zone[0] != '\0') {
        for (int i = 0; i < NUM_PARTS; i++) {
            if (partLocation[i].Length() == 0 || hxStr::CompareNoCase(zone, partLocation[i].Text()) != 0) continue;
            if (partHealth[i] <= 0) return 0;
            self->partHealth[i] = ClampToInt(static_cast<double>(partHealth[i]) - damage);
            self->painAnim = "pain";
            if (partHealth[i] <= 0) {
                if (animPrefix.Length() > 0 && IsLeg(i)) {
                    self->DestroyPart(i);
                    self->partHealth[i] = 0;
                    // A second leg lost is its death: the hit reaches the health whole, and at
                    // least as much as the health holds.
                    return std::max(damage, health);
                }
                self->DestroyPart(i);
            } else if (animPrefix.Length() == 0 && IsLeg(i)) {
                self->painAnim = LEG_PAINS[i - PART_FRONT_RIGHT_LEG];
            }
            if (static_cast<float>(damage) > pain.threshold && partHealth[i] > 0) {
                self->BeginTurn(0.0f, true);
                self->BeginActionState("Torso_Pain", 2, true);
            }
            return 0;
        }
    }
    const int threshold = Monster_IntKey(spawnArgs, "death_damage_threshold", "0");
    if (health <= threshold && damage < threshold) return 0;
    return hxAI::ScaleByDamageZone(damage, location);
}

void wzMonsterHarvester::DestroyPart(int part) {
    const char* fxKey = nullptr;
    const char* trailKey = nullptr;
    if (IsArm(part)) {
        if (!PartAlive(part == PART_RIGHT_ARM ? PART_LEFT_ARM : PART_RIGHT_ARM)) {
            actionRangedAttack.fl.disabled = true;
            actionSprayAttack.fl.disabled = true;
            actionRocketAttack.minRange = actionRangedAttack.minRange;
        }
        fxKey = "fx_destroy_part_arm";
        trailKey = "fx_destroy_part_trail_arm";
    } else if (IsLeg(part)) {
        SpawnLegPart(part);
        actionMeleeAttack.fl.disabled = true;
        actionSprayAttack.fl.disabled = true;
        animPrefix = LEG_PREFIXES[part - PART_FRONT_RIGHT_LEG];
        painAnim = "damaged";
        fxKey = "fx_destroy_part_leg";
        trailKey = "fx_destroy_part_trail_leg";
    } else {
        if (!PartAlive(part == PART_RIGHT_HOPPER ? PART_LEFT_HOPPER : PART_RIGHT_HOPPER)) {
            actionRocketAttack.fl.disabled = true;
            actionRangedAttack.maxRange = actionRocketAttack.maxRange;
        }
        fxKey = "fx_destroy_part_tank";
        trailKey = "fx_destroy_part_trail_tank";
    }
    HideSurfaceNamed(partSurface[part].Text());
    hxAnimator* animator = AnimatorOf();
    const int joint = animator != nullptr ? animator->FindJoint(partJoint[part].Text()) : -1;
    if (joint >= 0) {
        const hxVec3 none(0.0f, 0.0f, 0.0f);
        const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, fxKey, nullptr)) {
            PlayEffectOnJoint(effect, joint, none, hxMat3::IDENTITY, false, none, false, false, 0, white);
        }
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, trailKey, nullptr)) {
            PlayEffectOnJoint(effect, joint, none, hxMat3::IDENTITY, true, none, false, false, 0, white);
        }
    }
    actionTimerPain.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
}

void wzMonsterHarvester::SpawnLegPart(int part) {
    if (!IsLeg(part)) return;
    const int leg = part - PART_FRONT_RIGHT_LEG;
    hxAnimator* animator = AnimatorOf();
    const int toe = animator != nullptr ? animator->FindJoint(LEG_TOES[leg]) : -1;
    if (toe < 0) return;
    const char* defName = spawnArgs.GetString(LEG_DEFS[leg], "");
    if (defName[0] == '\0' || gameLocal.FindEntityDefDict(defName, false) == nullptr) return;
    hxEntity* piece = gameLocal.SpawnEntityByDefName(defName);
    if (piece == nullptr) return;
    hxVec3 offset;
    hxMat3 axis;
    if (!animator->JointTransformAt(toe, gameLocal.gameTime, offset, axis)) {
        offset = hxVec3(0.0f, 0.0f, 0.0f);
        axis = hxMat3::IDENTITY;
    }
    const hxVec3 toeOrigin = renderEntity.origin + offset * renderEntity.axis;
    const hxMat3 toeAxis = axis * renderEntity.axis;
    if (piece->physics != nullptr) {
        piece->physics->PlaceOrigin(toeOrigin);
        piece->physics->PlaceAxis(toeAxis);
    }
    if (const wzDeclEffect* trail = gameLocal.GetEffect(piece->spawnArgs, "fx_trail", nullptr)) {
        piece->PlayEffectAt(trail, toeOrigin, axis, true, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                            hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    if (piece->IsType(hxDamagable::Type)) {
        static_cast<hxDamagable*>(piece)->invincibleUntil = Monster_TimeAfter(LEG_INVULNERABLE_MS);
    }
    if (toeOrigin.z - physicsObj.OriginOf(0).z <= 20.0f || piece->physics == nullptr) return;
    const int joint = animator->FindJoint(partJoint[part].Text());
    hxVec3 at;
    hxMat3 jointAxis;
    if (joint < 0 || !JointWorldTransform(joint, gameLocal.gameTime, at, jointAxis)) return;
    hxVec3 away = piece->physics->CenterOfMassWorld() - at;
    away.z = 0.0f;
    away.Normalize();
    const float f1 = Fraction();
    const float f2 = Fraction();
    const hxVec3 impulse = away * (2000.0f + 3000.0f * f1) + hxVec3(0.0f, 0.0f, 1000.0f + (f2 - 0.5f) * 1000.0f);
    piece->ApplyImpulseAt(this, 0, at, impulse);
}

bool wzMonsterHarvester::LoadAttackDef(const char* attackName, int joint, hxEntity* target, const hxVec3& pushVelocity) {
    // A gun whose arm is gone fires nothing.
    if (joint >= 0 && ((joint == jointMuzzleLeftArm && !PartAlive(PART_LEFT_ARM)) ||
                       (joint == jointMuzzleRightArm && !PartAlive(PART_RIGHT_ARM)))) {
        return false;
    }
    return hxAI::LoadAttackDef(attackName, joint, target, pushVelocity);
}

// ---- Turning, tactics and action choice --------------------------------------------------------------

bool wzMonsterHarvester::CanTurnNow() const {
    if (!hxAI::CanTurnNow()) return false;
    // Standing still it turns only through its turn states.
    return move.animTurnAngle != 0.0f || move.fl.moving;
}

int wzMonsterHarvester::FilterTacticalFlags(int kinds) {
    return kinds & ((1 << AITACTICAL_MELEE) | (1 << AITACTICAL_RANGED) | (1 << AITACTICAL_TURRET));
}

float wzMonsterHarvester::EnemyBearing() const {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr) return 0.0f;
    hxVec3 dir = enemyEntity->EyePoint() - physicsObj.OriginOf(0);
    dir.Normalize();
    const hxVec3 local(dir * viewAxis[0], dir * viewAxis[1], dir * viewAxis[2]);
    return AI_NormalizeYaw180(local.ToAngles().yaw);
}

bool wzMonsterHarvester::EnemyTracked() const {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !combat.fl.seenEnemyDirectly || enemy.lastVisibleTime == 0) return false;
    if (static_cast<int64_t>(gameLocal.gameTime) - enemy.lastVisibleTime >= combat.maxLostVisTime) return false;
    return enemyEntity->physics != nullptr && (enemyEntity->physics->OriginOf(0) - enemy.lastKnownPosition).Length() <= 128.0f;
}

bool wzMonsterHarvester::CheckWhipAction(const wzAICombatAction&, int) { return enemy.ent.GetEntity() != nullptr; }

bool wzMonsterHarvester::CheckSprayAction(const wzAICombatAction&, int) {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.inFov || !PointInFieldOfView(enemyEntity->EyePoint(), 20.0f)) return false;
    if (!EnemyTracked() || enemyEntity->physics == nullptr) return false;
    const hxVec3& velocity = enemyEntity->physics->LinearVelocityOf(0);
    return velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f;
}

bool wzMonsterHarvester::CheckRocketAction(const wzAICombatAction&, int) { return EnemyTracked(); }

bool wzMonsterHarvester::CheckGrenadeAction(const wzAICombatAction&, int) {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    return enemyEntity != nullptr && !PointInFieldOfView(enemyEntity->EyePoint(), 270.0f) && EnemyTracked();
}

bool wzMonsterHarvester::CheckEnemyVisibleAction(const wzAICombatAction& action, int anim) {
    if (!hxAI::CheckEnemyVisibleAction(action, anim)) return false;
    const float bearing = EnemyBearing();
    if (bearing > 20.0f) return PartAlive(PART_LEFT_ARM);
    if (bearing < -20.0f) return PartAlive(PART_RIGHT_ARM);
    return true;
}

bool wzMonsterHarvester::CheckFovAction(const wzAICombatAction&, int) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.inFov || enemyEntity->physics == nullptr ||
        !PointInFieldOfView(enemyEntity->physics->OriginOf(0), 90.0f)) {
        return false;
    }
    const float bearing = EnemyBearing();
    if (bearing > 10.0f) return PartAlive(PART_FRONT_LEFT_LEG);
    if (bearing < -10.0f) return PartAlive(PART_FRONT_RIGHT_LEG);
    if (Fraction() >= 0.5f && PartAlive(PART_FRONT_RIGHT_LEG)) return true;
    return PartAlive(PART_FRONT_LEFT_LEG);
}

bool wzMonsterHarvester::CheckCombatActions() {
    const int32_t now = gameLocal.gameTime;
    if (static_cast<int64_t>(nextTurnTime) - now > 500) nextTurnTime = now - 1;
    if (!move.fl.moving && now > nextTurnTime) {
        const float d = AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
        const float lookYaw = lookMax[1];
        const bool outOfView = enemy.ent.GetEntity() != nullptr && !enemy.fl.inFov;
        if (d > 0.6f * lookYaw || (d > 0.0f && outOfView)) {
            BeginActionState("Torso_TurnLeft90", 4, true);
            return true;
        }
        if (d < -0.6f * lookYaw || (d < 0.0f && outOfView)) {
            BeginActionState("Torso_TurnRight90", 4, true);
            return true;
        }
    }
    if (CheckPainAction()) return true;
    if (PerformCombatAction(actionWhipAttack, static_cast<ActionCheck>(&wzMonsterHarvester::CheckWhipAction), nullptr) ||
        PerformCombatAction(actionSprayAttack, static_cast<ActionCheck>(&wzMonsterHarvester::CheckSprayAction),
                            &actionTimerRangedAttack) ||
        PerformCombatAction(actionRocketAttack, static_cast<ActionCheck>(&wzMonsterHarvester::CheckRocketAction),
                            &actionTimerRangedAttack) ||
        PerformCombatAction(actionGrenadeAttack, static_cast<ActionCheck>(&wzMonsterHarvester::CheckGrenadeAction),
                            &actionTimerRangedAttack)) {
        return true;
    }
    return hxAI::CheckCombatActions();
}

// ---- States -------------------------------------------------------------------------------------------

void wzMonsterHarvester::DeleteWhips() {
    for (hxEntityHandle& whip : whips) {
        if (hxEntity* entity = whip.GetEntity()) delete entity;
        whip = hxEntityHandle();
    }
}

int wzMonsterHarvester::State_Torso_WhipAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            if (enemy.ent.GetEntity() == nullptr) return SRESULT_DONE;
            const int joints[NUM_WHIPS] = {jointWhipLeft, jointWhipCenter, jointWhipRight};
            const char* defName = spawnArgs.GetString("def_attack_whip", "");
            const hxDict* def = defName[0] != '\0' ? gameLocal.FindEntityDefDict(defName, false) : nullptr;
            const hxVec3 none(0.0f, 0.0f, 0.0f);
            const hxVec3 up(0.0f, 0.0f, 1.0f);
            for (int i = 0; def != nullptr && i < NUM_WHIPS; i++) {
                // A whip needs its joint to grow from.
                if (joints[i] < 0) continue;
                hxEntity* spawned = nullptr;
                if (!gameLocal.SpawnEntityDef(*def, &spawned) || spawned == nullptr) continue;
                if (!spawned->IsType(hxProjectile::Type)) {
                    delete spawned;
                    continue;
                }
                auto* whip = static_cast<hxProjectile*>(spawned);
                whip->PrepareToLaunch(this, none, up, nullptr, nullptr);
                whip->Launch(none, up, none, 0.0f, 1.0f);
                whips[i].Set(whip);
                whip->AttachToJointHandle(this, joints[i], false);
                whip->PlaceAt(none);
                whip->OrientTo(hxMat3::IDENTITY);
            }
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack", parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            DeleteWhips();
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterHarvester::State_Torso_ClawAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            if (enemy.ent.GetEntity() == nullptr) return SRESULT_DONE;
            const float bearing = EnemyBearing();
            const char* anim = nullptr;
            if (bearing >= -10.0f && bearing <= 10.0f) {
                if (Fraction() >= 0.5f && PartAlive(PART_FRONT_RIGHT_LEG)) {
                    anim = "attack_rleg_fw";
                } else if (PartAlive(PART_FRONT_LEFT_LEG)) {
                    anim = "attack_lleg_fw";
                }
            } else if (bearing > 10.0f) {
                if (PartAlive(PART_FRONT_LEFT_LEG)) anim = "attack_lleg_fw_lt";
            } else if (PartAlive(PART_FRONT_RIGHT_LEG)) {
                anim = "attack_rleg_fw_rt";
            }
            if (anim == nullptr) return SRESULT_DONE;
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterHarvester::State_Torso_RangedAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (enemy.ent.GetEntity() == nullptr) return SRESULT_DONE;
            shots = Monster_RollShots(minShots, maxShots, combat.aggressiveScale);
            return SRESULT_STAGE(1);
        case 1: {
            if (enemy.ent.GetEntity() == nullptr) return SRESULT_DONE;
            const float bearing = EnemyBearing();
            const char* anim = "fire_forward";
            if (bearing < -20.0f) {
                if (!PartAlive(PART_RIGHT_ARM)) return SRESULT_DONE;
                anim = "fire_right";
            } else if (bearing > 20.0f) {
                if (!PartAlive(PART_LEFT_ARM)) return SRESULT_DONE;
                anim = "fire_left";
            }
            if (!move.fl.moving) DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, 0);
            return SRESULT_STAGE(2);
        }
        case 2:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            shots--;
            if (enemy.ent.GetEntity() != nullptr && !enemy.fl.inFov) return SRESULT_DONE;
            return shots > 0 ? SRESULT_STAGE(1) : SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

void wzMonsterHarvester::FireGrenadeSalvo() {
    struct Canister {
        const char* muzzle;
        const char* firing;
    };
    static const Canister canisters[3] = {
        {"r_side_can_tip", "r_side_can_tip"}, {"l_side_can_tip", "l_side_can_base"}, {"back_can_tip", "back_can_base"}};
    hxAnimator* animator = AnimatorOf();
    hxEntity* target = enemy.ent.GetEntity();
    for (const Canister& can : canisters) {
        Monster_EffectOnJoint(*this, "fx_grenade_muzzleflash", can.muzzle, false);
        LoadAttackDef("grenade", animator != nullptr ? animator->FindJoint(can.firing) : -1, target,
                      hxVec3(0.0f, 0.0f, 0.0f));
    }
    actionGrenadeAttack.timer.nextTime = Monster_TimeAfter(500 + gameLocal.random.RandomInt() % 1000);
}

int wzMonsterHarvester::TurnState(const hxStateParms& parms, const char* anim) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            BeginTurn(90.0f, true);
            return SRESULT_STAGE(1);
        case 1: {
            if (!move.fl.moving && !IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) && Monster_TorsoAnimIs(*this, anim, true)) {
                const hxEntity* target = enemy.ent.GetEntity();
                if (target != nullptr && !PointInFieldOfView(target->EyePoint(), 270.0f) &&
                    gameLocal.gameTime >= actionGrenadeAttack.timer.nextTime) {
                    FireGrenadeSalvo();
                }
                return SRESULT_WAIT;
            }
            BeginTurn(0.0f, true);
            nextTurnTime = Monster_TimeAfter(TURN_PAUSE_MS);
            return SRESULT_DONE;
        }
    }
    return SRESULT_ERROR;
}

int wzMonsterHarvester::State_Torso_TurnRight90(const hxStateParms& parms) { return TurnState(parms, "turn_90_rt"); }

int wzMonsterHarvester::State_Torso_TurnLeft90(const hxStateParms& parms) { return TurnState(parms, "turn_90_lt"); }

int wzMonsterHarvester::State_Torso_SprayAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            sprayLoops = 0;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "fire_forward_spray_start", 0);
            return SRESULT_STAGE(1);
        case 1:
        case 2:
            return Monster_SprayLoopStage(*this, parms.stage, sprayLoops);
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterHarvester::State_Torso_RocketAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (animPrefix.Length() > 0) return SRESULT_STAGE(2);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "missile_fire_start", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) || !Monster_TorsoAnimIs(*this, "missile_fire_start", false)
                       ? SRESULT_STAGE(2)
                       : SRESULT_WAIT;
        case 2: {
            hxAnimator* animator = AnimatorOf();
            hxEntity* target = enemy.ent.GetEntity();
            if (PartAlive(PART_LEFT_HOPPER)) {
                Monster_EffectOnJoint(*this, "fx_rocket_muzzleflash", "l_hopper_muzzle_flash", false);
                LoadAttackDef("rocket", animator != nullptr ? animator->FindJoint("l_hopper_muzzle_flash") : -1, target,
                              hxVec3(0.0f, 0.0f, 0.0f));
            }
            if (PartAlive(PART_RIGHT_HOPPER)) {
                Monster_EffectOnJoint(*this, "fx_rocket_muzzleflash", "r_hopper_muzzle_flash", false);
                LoadAttackDef("rocket", animator != nullptr ? animator->FindJoint("r_hopper_muzzle_flash") : -1, target,
                              hxVec3(0.0f, 0.0f, 0.0f));
            }
            if (animPrefix.Length() > 0) return SRESULT_DONE;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "attack_rocket", parms.blendFrames);
            return SRESULT_STAGE(3);
        }
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) || !Monster_TorsoAnimIs(*this, "attack_rocket", false) ? SRESULT_DONE
                                                                                                       : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterHarvester::State_Killed(const hxStateParms&) {
    DisableAnimChannel(ANIMCHANNEL_LEGS);
    int legsLost = 0;
    for (int part = PART_FRONT_RIGHT_LEG; part <= PART_BACK_LEFT_LEG; part++) {
        if (!PartAlive(part)) legsLost++;
    }
    PlayChannelAnim(ANIMCHANNEL_TORSO, legsLost < 2 ? "death" : "dmg_death", 0);
    QueueState("State_Dead");
    return SRESULT_DONE;
}

int wzMonsterHarvester::State_Dead(const hxStateParms& parms) {
    if (IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return hxAI::State_Dead(parms);
    ClearChannelState(ANIMCHANNEL_TORSO);
    ClearChannelState(ANIMCHANNEL_LEGS);
    if (Head() != nullptr) ClearChannelState(ANIMCHANNEL_HEAD);
    return SRESULT_WAIT;
}
