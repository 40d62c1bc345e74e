// wzMonsterVornakHover: its keys, combat actions, weapon and strafe states, debug values and
// save. The flight, headlight and death spiral are in MonsterVornakHoverFlight.cpp.
#include "matchmod/monster/MonsterVornakHover.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "baselib/containers/Dict.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdint>

// Chooses and runs the hover's attacks: the checks test the enemy and the current movement, and an
// action that passes starts the torso state it names. The weapon states draw a shot count, fire,
// wait out a rate and repeat; they share one counter, so two bursts cannot overlap. The pursuit
// and circling flags hold back some actions and all tactical choices. Spawn keys supply joints,
// rates and counts, and must be read before effects are attached or saved effect handles are read
// back.
const hxStateCallback wzMonsterVornakHover::stateTable[] = {
    MONSTER_STATE(wzMonsterVornakHover, "Torso_MGunAttack", State_Torso_MGunAttack),
    MONSTER_STATE(wzMonsterVornakHover, "Torso_MissileAttack", State_Torso_MissileAttack),
    MONSTER_STATE(wzMonsterVornakHover, "Torso_BombAttack", State_Torso_BombAttack),
    MONSTER_STATE(wzMonsterVornakHover, "Torso_Strafe", State_Torso_Strafe),
    MONSTER_STATE(wzMonsterVornakHover, "Torso_CircleStrafe", State_Torso_CircleStrafe),
    MONSTER_STATE(wzMonsterVornakHover, "State_CircleStrafe", State_CircleStrafe),
    MONSTER_STATE(wzMonsterVornakHover, "State_DeathSpiral", State_DeathSpiral),
    MONSTER_STATE(wzMonsterVornakHover, "State_Pursue", State_Pursue),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterVornakHover, wzMonsterVornakHover::stateTable)

namespace {
const hxVec3 NONE(0.0f, 0.0f, 0.0f);
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// Adds in 64 bits and clamps, so a very large rate stops at INT32_MAX. A plain 32-bit sum could
// wrap to a negative time, which would count as already past and release the next shot at once.
int32_t Later(int64_t offset) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + offset, INT32_MIN, INT32_MAX));
}
}  // namespace

wzMonsterVornakHover::~wzMonsterVornakHover() {
    // A handle of -1 means no light is held. The render world may already be gone, in which case
    // there is nothing to free it from.
    if (lightHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightHandle);
    lightHandle = -1;
    // The marker is ours alone: it goes with the hover rather than staying behind in the map.
    if (hxEntity* spot = marker.GetEntity()) spot->PostEventAfterMs(&EV_Remove, 0);
    marker = hxEntityHandle();
}

// Gives -1 for an unset key or a missing animator; the effect and weapon code tests for a negative
// joint and skips it.
int wzMonsterVornakHover::JointOf(const char* key) {
    const char* name = spawnArgs.GetString(key, "");
    hxAnimator* animator = AnimatorOf();
    return name[0] != '\0' && animator != nullptr ? animator->FindJoint(name) : -1;
}

// Called by Spawn and again in the middle of Restore, because these values are not saved.
void wzMonsterVornakHover::ReadSpawnKeys() {
    numHoverJoints = Monster_JointCountKey(spawnArgs, "num_hover_joints", "1", MAX_JOINTS);
    // Slots count from 0 but key names from 1: a count of 2 fills slots 0 and 1 from joint_hover1
    // and joint_hover2 and sets the rest to -1, which also clears joints from an earlier read.
    for (int i = 0; i < MAX_JOINTS; i++) jointHover[i] = i < numHoverJoints ? JointOf(FormatTemp("joint_hover%d", i + 1)) : -1;
    jointDust = JointOf("joint_dust");
    jointMGun = JointOf("joint_mgun");
    numMissileJoints = Monster_JointCountKey(spawnArgs, "num_missile_joints", "1", MAX_JOINTS);
    for (int i = 0; i < MAX_JOINTS; i++) {
        jointMissile[i] = i < numMissileJoints ? JointOf(FormatTemp("joint_missile%d", i + 1)) : -1;
    }
    jointBomb = JointOf("joint_bomb");
    // The rates are milliseconds between shots, so the default "0.1" means 100.
    mGunFireRate = Monster_SecondsKeyMs(spawnArgs, "mgun_fire_rate", "0.1");
    missileFireRate = Monster_SecondsKeyMs(spawnArgs, "missile_fire_rate", "0.25");
    bombFireRate = Monster_SecondsKeyMs(spawnArgs, "bomb_fire_rate", "0.5");
    // The minimum and maximum are not put in order here; DrawShots copes with a maximum below the
    // minimum.
    mGunMinShots = Monster_IntKey(spawnArgs, "mgun_minShots", "20");
    mGunMaxShots = Monster_IntKey(spawnArgs, "mgun_maxShots", "40");
    missileMinShots = Monster_IntKey(spawnArgs, "missile_minShots", "4");
    missileMaxShots = Monster_IntKey(spawnArgs, "missile_maxShots", "12");
    bombMinShots = Monster_IntKey(spawnArgs, "bomb_minShots", "5");
    bombMaxShots = Monster_IntKey(spawnArgs, "bomb_maxShots", "20");
    evadeDebounceRate = Monster_SecondsKeyMs(spawnArgs, "evade_rate", "0");
    evadeChance = spawnArgs.GetFloat("evade_chance", "0.6");
    evadeSpeed = spawnArgs.GetFloat("evade_speed", "400");
    strafeSpeed = spawnArgs.GetFloat("strafe_speed", "500");
    circleStrafeSpeed = spawnArgs.GetFloat("circle_strafe_speed", "200");
    jointLight = JointOf("joint_light");
    jointLightControl = JointOf("joint_light_control");
}

void wzMonsterVornakHover::Spawn() {
    actionMGunAttack.Parse(spawnArgs, "action_mGunAttack", "Torso_MGunAttack", AIACTION_PARSE_ATTACK);
    actionMissileAttack.Parse(spawnArgs, "action_missileAttack", "Torso_MissileAttack", AIACTION_PARSE_ATTACK);
    actionBombAttack.Parse(spawnArgs, "action_bombAttack", "Torso_BombAttack", AIACTION_PARSE_ATTACK);
    actionStrafe.Parse(spawnArgs, "action_strafe", "Torso_Strafe", 0);
    actionCircleStrafe.Parse(spawnArgs, "action_circleStrafe", "Torso_CircleStrafe", AIACTION_PARSE_ATTACK);
    // Has to come before the effects below, which use the joint counts and joint numbers it fills
    // in.
    ReadSpawnKeys();
    evadeDebounce = 0;
    const wzDeclEffect* hover = gameLocal.GetEffect(spawnArgs, "fx_hover", nullptr);
    for (int i = 0; i < numHoverJoints; i++) {
        // A missing joint or effect leaves this slot's handle as it was; the other joints still
        // get theirs.
        if (jointHover[i] < 0 || hover == nullptr) continue;
        hoverEffects[i] = gameLocal.ClientEntityHandle(
            PlayEffectOnJoint(hover, jointHover[i], NONE, hxMat3::IDENTITY, true, NONE, false, false, 0, WHITE));
    }
    // A marker already held is kept, so running this again does not put a second one in the map.
    if (marker.GetEntity() == nullptr) {
        // The spawn finds the class through the classname, which the definition's own keys lack.
        hxDict args;
        args.Set("classname", "target_null");
        hxEntity* spot = gameLocal.SpawnEntityByDefName("target_null", &args);
        // Emptied first, so a failed spawn leaves a clear handle that later reads see as no
        // marker.
        marker = hxEntityHandle();
        if (spot != nullptr) marker.Set(spot);
    }
    // Gives up a light already held before setup can make another, so the old one is not left in
    // the render world.
    ReleaseHeadlight();
    SetupHeadlight();
    // This glow is a client effect with its own handle, separate from the render light, and needs
    // the joint and the effect key.
    if (jointLight >= 0) {
        if (const wzDeclEffect* light = gameLocal.GetEffect(spawnArgs, "fx_headlight", nullptr)) {
            headlightEffect = gameLocal.ClientEntityHandle(
                PlayEffectOnJoint(light, jointLight, NONE, hxMat3::IDENTITY, true, NONE, false, false, 0, WHITE));
        }
    }
}

// The record has no field names, so Restore must read the same fields in the same order.
void wzMonsterVornakHover::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(shots);
    savefile->WriteInt(strafeTime);
    savefile->WriteBool(strafeRight);
    savefile->WriteBool(circleStrafing);
    for (float value : {deathPitch, deathRoll, deathPitchRate, deathYawRate, deathRollRate, deathSpeed, deathGrav}) {
        savefile->WriteFloat(value);
    }
    savefile->WriteInt(markerCheckTime);
    savefile->WriteVec3(markerOffset);
    actionMGunAttack.Save(savefile);
    actionMissileAttack.Save(savefile);
    actionBombAttack.Save(savefile);
    actionStrafe.Save(savefile);
    actionCircleStrafe.Save(savefile);
    // Writes as many ids as the keys gave joints, not MAX_JOINTS. With 2 joints there are two ids,
    // and Restore must arrive at the same count or each later field is read from the wrong place.
    for (int i = 0; i < numHoverJoints; i++) savefile->WriteInt(hoverEffects[i].GetSpawnId());
    savefile->WriteInt(dustEffect.GetSpawnId());
    savefile->WriteInt(headlightEffect.GetSpawnId());
    savefile->WriteInt(marker.GetSpawnId());
    savefile->WriteBool(inPursuit);
    for (int32_t value : {holdPosTime, nextMGunFireTime, nextMissileFireTime, nextBombFireTime}) savefile->WriteInt(value);
    savefile->WriteRenderLight(renderLight);
    // Restore uses this just to learn whether a light existed; the number belongs to the old
    // render world, and a new light is made from renderLight.
    savefile->WriteInt(lightHandle);
    savefile->WriteInt(evadeDebounce);
}

void wzMonsterVornakHover::Restore(hxRestoreGame* savefile) {
    // A light made before this restore belongs to the old state.
    ReleaseHeadlight();
    savefile->ReadInt(shots);
    savefile->ReadInt(strafeTime);
    savefile->ReadBool(strafeRight);
    savefile->ReadBool(circleStrafing);
    for (float* value : {&deathPitch, &deathRoll, &deathPitchRate, &deathYawRate, &deathRollRate, &deathSpeed, &deathGrav}) {
        savefile->ReadFloat(*value);
    }
    savefile->ReadInt(markerCheckTime);
    savefile->ReadVec3(markerOffset);
    actionMGunAttack.Restore(savefile);
    actionMissileAttack.Restore(savefile);
    actionBombAttack.Restore(savefile);
    actionStrafe.Restore(savefile);
    actionCircleStrafe.Restore(savefile);
    // The joint count comes from the keys, so the record holds as many effects as the keys say.
    ReadSpawnKeys();
    int32_t handle = 0;
    // Runs over all slots although the record may hold fewer ids: those past the joint count get
    // 0, so no handle from before the restore lingers.
    for (int i = 0; i < MAX_JOINTS; i++) {
        handle = 0;
        if (i < numHoverJoints) savefile->ReadInt(handle);
        hoverEffects[i].SetSpawnId(handle);
    }
    for (hxEntityHandle* reference : {&dustEffect, &headlightEffect, &marker}) {
        // Cleared for each reference, so a read that stores nothing gives 0 and not the id of the
        // one before.
        handle = 0;
        savefile->ReadInt(handle);
        reference->SetSpawnId(handle);
    }
    savefile->ReadBool(inPursuit);
    for (int32_t* value : {&holdPosTime, &nextMGunFireTime, &nextMissileFireTime, &nextBombFireTime}) savefile->ReadInt(*value);
    savefile->ReadRenderLight(renderLight);
    int32_t savedLight = -1;
    savefile->ReadInt(savedLight);
    savefile->ReadInt(evadeDebounce);
    // Set ahead of the failure test, so the early return leaves no light handle behind.
    lightHandle = -1;
    // After a failed read renderLight may be incomplete, so no light is built from it.
    if (savefile->Failed()) return;
    // The light comes back only where this machine may show it: a game saved on a faster machine
    // restores with no headlight where "com_machineSpec" is below 2.
    if (savedLight != -1 && gameLocal.renderWorld != nullptr && cvarSystem != nullptr &&
        cvarSystem->GetCVarInteger("com_machineSpec") >= 2) {
        lightHandle = gameLocal.renderWorld->CreateLightDef(renderLight);
    }
}

void wzMonsterVornakHover::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    const char* c = "wzMonsterVornakHover";
    Monster_ReportAction(callback, data, c, "action_mGunAttack", actionMGunAttack);
    Monster_ReportAction(callback, data, c, "action_missileAttack", actionMissileAttack);
    Monster_ReportAction(callback, data, c, "action_bombAttack", actionBombAttack);
    Monster_ReportAction(callback, data, c, "action_strafe", actionStrafe);
    Monster_ReportAction(callback, data, c, "action_circleStrafe", actionCircleStrafe);
    callback(c, "inPursuit", Monster_FlagText(inPursuit), data);
    const hxEntity* spot = marker.GetEntity();
    // The marker's place is reported during a pursuit; at other times, or without physics, the
    // value is zeros, which need not be where the marker stands.
    if (inPursuit && spot != nullptr && spot->physics != nullptr) {
        const hxVec3 at = spot->physics->OriginOf(0);
        callback(c, "marker", FormatTemp("%f %f %f", at.x, at.y, at.z), data);
    } else {
        callback(c, "marker", "0 0 0", data);
    }
    callback(c, "holdPosTime", FormatTemp("%d", holdPosTime), data);
    callback(c, "circleStrafing", Monster_FlagText(circleStrafing), data);
    callback(c, "strafeRight", Monster_FlagText(strafeRight), data);
    callback(c, "strafeTime", FormatTemp("%d", strafeTime), data);
    const std::pair<const char*, int32_t> ints[] = {
        {"mGunFireRate", mGunFireRate},         {"missileFireRate", missileFireRate},
        {"bombFireRate", bombFireRate},         {"mGunMinShots", mGunMinShots},
        {"mGunMaxShots", mGunMaxShots},         {"missileMinShots", missileMinShots},
        {"missileMaxShots", missileMaxShots},   {"bombMinShots", bombMinShots},
        {"bombMaxShots", bombMaxShots},         {"nextMGunFireTime", nextMGunFireTime},
        {"nextMissileFireTime", nextMissileFireTime}, {"nextBombFireTime", nextBombFireTime},
        {"shots", shots},                       {"evadeDebounce", evadeDebounce},
        {"evadeDebounceRate", evadeDebounceRate},
    };
    for (const auto& [key, value] : ints) callback(c, key, FormatTemp("%d", value), data);
    callback(c, "evadeChance", FormatTemp("%g", evadeChance), data);
    callback(c, "evadeSpeed", FormatTemp("%g", evadeSpeed), data);
    callback(c, "strafeSpeed", FormatTemp("%g", strafeSpeed), data);
    callback(c, "circleStrafeSpeed", FormatTemp("%g", circleStrafeSpeed), data);
}

// ---- Combat actions --------------------------------------------------------------------------------

bool wzMonsterVornakHover::CheckCircleStrafeAction(const wzAICombatAction&, int) {
    // Waits for the current move to finish, so circling does not cut a journey short, and does not
    // start during a pursuit.
    return !inPursuit && enemy.fl.visible && enemy.fl.inFov && move.fl.done;
}

bool wzMonsterVornakHover::CheckBombAction(const wzAICombatAction&, int) {
    const hxEntity* target = enemy.ent.GetEntity();
    // The target's physics is needed for its position and velocity below, so an enemy without it
    // is never bombed.
    if (target == nullptr || target->physics == nullptr || !enemy.fl.visible) return false;
    // Not normalised: a far enemy passes at a lower approach speed.
    const hxVec3 toHover = physicsObj.OriginOf(0) - target->physics->OriginOf(0);
    // The dot product is positive when the enemy moves towards the hover. Coming straight on from
    // 500 units away at 1 unit per second it gives 500 and passes; from 100 units it takes 2.5. An
    // enemy standing still gives 0 and fails.
    return toHover * target->physics->LinearVelocityOf(0) >= 250.0f;
}

bool wzMonsterVornakHover::CheckStrafeAction(const wzAICombatAction&, int anim) {
    // In a pursuit, strafing is allowed just while a position is being held, which a nonzero
    // holdPosTime marks.
    if (inPursuit && holdPosTime == 0) return false;
    // The debounce time itself still blocks: with evadeDebounce at 5000, strafing is possible from
    // 5001.
    if (!enemy.fl.visible || !enemy.fl.inFov || !move.fl.done || evadeDebounce >= gameLocal.gameTime) return false;
    // A negative index means there is no animation whose path could be tested, so nothing can
    // block it.
    if (anim < 0 || AnimMoveIsClear(anim)) return true;
    // The way is blocked, so the ranged tactic's update time goes back to 0 and the choice of
    // position counts as long out of date.
    if (combat.tacticalCurrent == AITACTICAL_RANGED) combat.tacticalUpdateTime = 0;
    return false;
}

bool wzMonsterVornakHover::CheckCombatActions() {
    // Order is priority, and the first action that starts ends the check. Circling and bombing
    // pass no timer, while missiles and gun share the ranged attack timer, so one can hold back
    // the other. The casts turn this class's checks into the base class's pointer type, which is
    // sound because they are called on this same object.
    if (PerformCombatAction(actionCircleStrafe,
                            static_cast<ActionCheck>(&wzMonsterVornakHover::CheckCircleStrafeAction), nullptr)) {
        return true;
    }
    if (PerformCombatAction(actionBombAttack, static_cast<ActionCheck>(&wzMonsterVornakHover::CheckBombAction),
                            nullptr)) {
        return true;
    }
    if (PerformCombatAction(actionMissileAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    if (PerformCombatAction(actionMGunAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    // The base class's actions come before the plain strafe, which is tried when nothing else has
    // started.
    if (hxAI::CheckCombatActions()) return true;
    return PerformCombatAction(actionStrafe, static_cast<ActionCheck>(&wzMonsterVornakHover::CheckStrafeAction), nullptr);
}

int wzMonsterVornakHover::FilterTacticalFlags(int kinds) {
    const int base = hxAI::FilterTacticalFlags(kinds);
    // Circling and pursuit steer the hover themselves, so no tactic is offered that could start a
    // competing move.
    if (circleStrafing || inPursuit) return 0;
    // Keeps the ranged tactic out while a bomb wait runs: a bomb at 10000 with a rate of 500
    // blocks it up to and including 10500. Melee stays available even with the enemy in sight, as
    // the next test is not reached.
    if (nextBombFireTime >= gameLocal.gameTime) return base & ~(1 << AITACTICAL_RANGED);
    if (enemy.fl.visible) return base & ~(1 << AITACTICAL_MELEE);
    return base;
}

// ---- Weapons ---------------------------------------------------------------------------------------

int32_t wzMonsterVornakHover::DrawShots(int32_t minShots, int32_t maxShots) {
    // Equal limits must return here, since the span would be 0 and the remainder below would
    // divide by it.
    if (minShots == maxShots) return minShots;
    // Taken in 64 bits so that limits far apart cannot overflow. With 20 and 40 the span is 20 and
    // the pick 0 to 19, giving 20 to 39; the maximum itself is not drawn.
    const int64_t span = static_cast<int64_t>(maxShots) - minShots;
    // A negative span (max below min) draws downward from min, never past max.
    int64_t pick = static_cast<int64_t>(gameLocal.random.RandomInt()) % span;
    // The remainder takes the sign of the random number, so a negative one is folded back. With 12
    // and 4 the span is -8 and the pick 0 to 7, giving 12 down to 5.
    if (pick < 0) pick = -pick;
    return static_cast<int32_t>(span > 0 ? minShots + pick : minShots - pick);
}

// Switches the physics to moving by velocity before setting it. The switch is not undone here, so
// it stays on after the call.
void wzMonsterVornakHover::SetVelocity(const hxVec3& velocity) {
    physicsObj.AssignUseVelocityMove(true);
    physicsObj.AssignLinearVelocity(velocity);
}

void wzMonsterVornakHover::ApplyStrafe(bool left) {
    // The side push is added to the present velocity, so forward motion is kept and repeated
    // strafes add up. At a strafeSpeed of 500, left adds 500 along viewAxis[1] and right takes 500
    // off.
    const hxVec3 side = viewAxis[1] * (left ? strafeSpeed : -strafeSpeed);
    SetVelocity(physicsObj.LinearVelocityOf(0) + side);
}

// One name selects all three parts: "mgun" plays snd_mgun_fire, shows fx_mgun_flash and launches
// the attack "mgun". With a negative joint nothing happens, yet the calling state still sets its
// wait and counts the shot.
void wzMonsterVornakHover::FireWeapon(const char* attackName, int joint) {
    if (joint < 0) return;
    StartSoundByKey(FormatTemp("snd_%s_fire", attackName), 0, 0, false, nullptr);
    if (const wzDeclEffect* flash = gameLocal.GetEffect(spawnArgs, FormatTemp("fx_%s_flash", attackName), nullptr)) {
        PlayEffectOnJoint(flash, joint, NONE, hxMat3::IDENTITY, false, NONE, false, false, 0, WHITE);
    }
    LoadAttackDef(attackName, joint, enemy.ent.GetEntity(), NONE);
}

// The weapon states finish a burst through here, so a new tactical choice follows at once instead
// of waiting for its usual time.
int wzMonsterVornakHover::EndAttack() {
    ForceTacticalUpdate();
    return SRESULT_DONE;
}

int wzMonsterVornakHover::State_Torso_Strafe(const hxStateParms&) {
    // Draws above 0.5 go right, the rest left. The push is given once and the state is done;
    // nothing here slows the hover again.
    ApplyStrafe(!(gameLocal.random.RandomFloat() > 0.5f));
    return SRESULT_DONE;
}

int wzMonsterVornakHover::State_Torso_MGunAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            shots = DrawShots(mGunMinShots, mGunMaxShots);
            return SRESULT_STAGE(1);
        case 1:
            FireWeapon("mgun", jointMGun);
            nextMGunFireTime = Later(mGunFireRate);
            return SRESULT_STAGE(2);
        case 2:
            // The wait comes before the count, so the burst also holds for one full interval after
            // its last shot.
            if (gameLocal.gameTime < nextMGunFireTime) return SRESULT_WAIT;
            // The shot just fired is counted here: a draw of 3 goes to 2, 1 and 0 and fires three
            // times. A draw of 0 or less still fires once, because the first test comes after a
            // shot.
            if (--shots > 0) return SRESULT_STAGE(1);
            return EndAttack();
    }
    return SRESULT_ERROR;
}

int wzMonsterVornakHover::State_Torso_MissileAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            shots = DrawShots(missileMinShots, missileMaxShots);
            return SRESULT_STAGE(1);
        case 1: {
            // A tube is drawn for each missile, so the same one may fire twice running. A joint
            // count of 0 would make the remainder divide by zero; slot 0 is used instead, which
            // then holds -1, so FireWeapon does nothing.
            const int index = numMissileJoints > 0 ? gameLocal.random.RandomInt() % numMissileJoints : 0;
            FireWeapon("missile", jointMissile[index]);
            nextMissileFireTime = Later(missileFireRate);
            return SRESULT_STAGE(2);
        }
        case 2:
            if (gameLocal.gameTime < nextMissileFireTime) return SRESULT_WAIT;
            // Breaks off when the enemy gets well inside the minimum range. With minRange 400 the
            // burst goes on down to 300, so one begun near the limit is not ended by a small step
            // closer.
            if (--shots > 0 && enemy.range >= 0.75f * actionMissileAttack.minRange) return SRESULT_STAGE(1);
            return EndAttack();
    }
    return SRESULT_ERROR;
}

int wzMonsterVornakHover::State_Torso_BombAttack(const hxStateParms& parms) {
    hxVec3 velocity = physicsObj.LinearVelocityOf(0);
    // Runs on every call, in every stage, so the hover climbs through the whole bomb run. From
    // rest it gains 20 a call and stops adding after eight calls, at 160.
    if (velocity.z < 150.0f) {
        velocity.z += 20.0f;
        SetVelocity(velocity);
    }
    switch (parms.stage) {
        case 0: {
            // Replaces the flying height for the run; the last stage puts back the value of the
            // spawn key.
            move.fly_offset = BOMB_RUN_FLY_OFFSET;
            shots = DrawShots(bombMinShots, bombMaxShots);
            const hxEntity* target = enemy.ent.GetEntity();
            if (target != nullptr && target->physics != nullptr) {
                const float ownZ = physicsObj.OriginOf(0).z;
                const float enemyZ = target->physics->OriginOf(0).z;
                // Less than 150 above the enemy adds an upward kick, larger when below it. At
                // height 100 with the enemy at 150 it is 200 plus 2 times 50, so an upward speed
                // of 20 becomes 320.
                if (ownZ - enemyZ < 150.0f) {
                    velocity.z += 200.0f;
                    if (ownZ < enemyZ) velocity.z += 2.0f * (enemyZ - ownZ);
                    SetVelocity(velocity);
                }
            }
            // An attack move is stopped first, since MoveToEnemy below needs the move command to
            // be none. In a pursuit or while circling it is left out, as those do their own
            // steering.
            if (move.command == MOVE_TO_ATTACK) HaltMove(MOVE_STATUS_DONE);
            if (combat.tacticalCurrent == AITACTICAL_RANGED) ForceTacticalUpdate();
            if (move.command == MOVE_NONE && !inPursuit && !circleStrafing) MoveToEnemy();
            return SRESULT_STAGE(1);
        }
        case 1:
            FireWeapon("bomb", jointBomb);
            // Also read by FilterTacticalFlags, which holds back the ranged tactic until this time
            // has passed.
            nextBombFireTime = Later(bombFireRate);
            return SRESULT_STAGE(2);
        case 2:
            if (gameLocal.gameTime < nextBombFireTime) return SRESULT_WAIT;
            if (--shots > 0) return SRESULT_STAGE(1);
            // Read from the key again rather than remembered from before the run, so it is right
            // after a restore in the middle of one too.
            move.fly_offset = Monster_IntKey(spawnArgs, "fly_offset", "250");
            return EndAttack();
    }
    return SRESULT_ERROR;
}
