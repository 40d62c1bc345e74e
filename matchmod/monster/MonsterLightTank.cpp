// wzMonsterLightTank: the flamethrower arm's zone and its destruction, the melee rules (always
// running, no evades, a pause after a direct hit), the ranged and flame states and the power-up.
#include "matchmod/monster/MonsterLightTank.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>

// Runs a tank whose flamethrower arm has health of its own and whose loss turns it into a
// close-range fighter. Hits reach the arm through ScaleByDamageZone, and the one that uses up its
// health calls DestroyWeapon, which sets weaponDestroyed and rewrites ranges, actions and anims.
// Before that, the current tactic decides which weapons are enabled, whether the tank runs and
// whether it may evade. CheckCombatActions then tries the actions in a fixed order, and the torso
// states play out the one that was chosen.
const hxStateCallback wzMonsterLightTank::stateTable[] = {
    MONSTER_STATE(wzMonsterLightTank, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterLightTank, "Torso_FlameThrower", State_Torso_FlameThrower),
    MONSTER_STATE(wzMonsterLightTank, "Torso_FlameThrowerThink", State_Torso_FlameThrowerThink),
    MONSTER_STATE(wzMonsterLightTank, "Torso_Pain", State_Torso_Pain),
    MONSTER_STATE(wzMonsterLightTank, "Torso_RangedAttack", State_Torso_RangedAttack),
    MONSTER_STATE(wzMonsterLightTank, "Torso_PowerUp", State_Torso_PowerUp),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterLightTank, wzMonsterLightTank::stateTable)

namespace {
constexpr int MELEE_BIT = 1 << AITACTICAL_MELEE;
constexpr int RANGED_BIT = 1 << AITACTICAL_RANGED;

// The sum is made in 64 bits and clamped, so a large offset late in a game stops at the limit and
// does not wrap into the past.
int32_t Later(int64_t offset) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + offset, INT32_MIN, INT32_MAX));
}
// Also 64 bits wide, so the difference holds for any stored time.
int64_t Since(int32_t time) { return static_cast<int64_t>(gameLocal.gameTime) - time; }
}  // namespace

void wzMonsterLightTank::Spawn() {
    flamethrowerHealth = Monster_IntKey(spawnArgs, "flamethrowerHealth", "160");
    meleeHoldTime = 0;
    actionFlameThrower.Parse(spawnArgs, "action_flameThrower", "Torso_FlameThrower", AIACTION_PARSE_ATTACK);
    actionPowerup.Parse(spawnArgs, "action_powerup", "Torso_PowerUp", 0);
    actionChargeAttack.Parse(spawnArgs, "action_chargeAttack", nullptr, AIACTION_PARSE_ATTACK);
    if (const char* text = spawnArgs.GetString("script_postWeaponDestroyed", nullptr)) {
        scriptPostWeaponDestroyed.Init(text);
    }
}

// Restore must read in this order; meleeStallTime comes after the actions and the script. The flag
// and the arm's health are both kept, since each is tested without the other.
void wzMonsterLightTank::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(flamethrowerHealth);
    savefile->WriteInt(meleeHoldTime);
    savefile->WriteBool(weaponDestroyed);
    savefile->WriteInt(powerupStartTime);
    actionFlameThrower.Save(savefile);
    actionPowerup.Save(savefile);
    actionChargeAttack.Save(savefile);
    scriptPostWeaponDestroyed.Save(savefile);
    savefile->WriteInt(meleeStallTime);
}

void wzMonsterLightTank::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(flamethrowerHealth);
    savefile->ReadInt(meleeHoldTime);
    savefile->ReadBool(weaponDestroyed);
    savefile->ReadInt(powerupStartTime);
    actionFlameThrower.Restore(savefile);
    actionPowerup.Restore(savefile);
    actionChargeAttack.Restore(savefile);
    scriptPostWeaponDestroyed.Restore(savefile);
    savefile->ReadInt(meleeStallTime);
}

// ---- Damage -------------------------------------------------------------------------------------------

void wzMonsterLightTank::NoteDamageDealt(hxEntity* victim, hxEntity* inflictor, int& damage) {
    // Counts only a blow the tank deals itself to its present enemy while in the melee tactic. A
    // separate inflictor, such as a projectile, starts no pause, and neither does a tank that has
    // lost its arm.
    if (!weaponDestroyed && victim != nullptr && victim == enemy.ent.GetEntity() && inflictor == this &&
        combat.tacticalCurrent == AITACTICAL_MELEE) {
        // The pause lasts MELEE_HOLD_MS plus a random part smaller than that again, so its length
        // varies. Until it has passed, FilterTacticalFlags withholds the melee tactic.
        meleeHoldTime = Later(MELEE_HOLD_MS + gameLocal.random.RandomInt() % MELEE_HOLD_MS);
    }
    hxAI::NoteDamageDealt(victim, inflictor, damage);
}

bool wzMonsterLightTank::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                     int location) {
    const bool result = hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
    // Set after the base class has reacted, so an anim chosen there does not replace the one for a
    // running tank.
    if (move.fl.moving && move.fl.running) painAnim = "pain_charge";
    return result;
}

int wzMonsterLightTank::ScaleByDamageZone(int damage, int location) const {
    // Once the arm is gone or the tank is dead, a hit on this zone is scaled like any other.
    if (weaponDestroyed || aifl.dead || hxStr::CompareNoCase(DamageZoneName(location), "flamethrower") != 0) {
        return hxAI::ScaleByDamageZone(damage, location);
    }
    // The zone scaling is where a hit's location is known: the arm takes it, the tank none.
    auto* self = const_cast<wzMonsterLightTank*>(this);
    if (self->flamethrowerHealth > 0) {
        // From 160, a hit of 100 leaves 60, and one of 80 then gives -20 and destroys the arm. The
        // 64-bit step and the clamp keep extreme damage from wrapping round to a healthy value.
        const int64_t left = static_cast<int64_t>(self->flamethrowerHealth) - damage;
        self->flamethrowerHealth = static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
        if (self->flamethrowerHealth <= 0) self->DestroyWeapon();
    }
    // The tank loses nothing, not even the 20 points by which the last hit exceeded the arm's
    // health.
    return 0;
}

// Goes one way: no method here clears weaponDestroyed again except a load. The callers' test of
// that flag and of the arm's health keeps it from running twice.
void wzMonsterLightTank::DestroyWeapon() {
    StopEffectByKey("fx_flame_muzzle", false);
    if (hxAnimator* animator = AnimatorOf()) {
        const int elbow = animator->FindJoint("r_elbo");
        for (const char* part : {"r_smallShield_nadeLauncher", "r_bigShield_nadeLauncher", "r_gun_effect"}) {
            const int joint = animator->FindJoint(part);
            // Both joints must exist, so a model that lacks one of the parts keeps the others
            // working. The parts are drawn into the elbow, which makes the arm vanish there.
            if (joint >= 0 && elbow >= 0) animator->CollapseJoint(joint, elbow);
        }
    }
    // A value below zero also lifts the limit in FilterTacticalFlags that applies only to an
    // intact arm.
    flamethrowerHealth = -1;
    // Counts the loss as pain that has reached its threshold, and the fresh time makes the
    // power-up wait its full span from now.
    pain.taken = pain.threshold;
    pain.lastTakenTime = gameLocal.gameTime;
    Monster_EffectOnJoint(*this, "fx_destroy_arm", "r_elbo", false);
    Monster_EffectOnJoint(*this, "fx_destroy_arm_trail", "r_elbo", true);
    DisableAnimChannel(ANIMCHANNEL_LEGS);
    // Set before the channel enters the pain state, so that state finds this anim. The idle state
    // is posted behind it to take over when the pain ends.
    painAnim = "damaged";
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Pain", 0);
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    // A pause from an earlier blow is dropped, since melee is what the tank has left.
    meleeHoldTime = 0;
    weaponDestroyed = true;
    animPrefix = "damage";
    actionFlameThrower.fl.disabled = true;
    actionRangedAttack.fl.disabled = true;
    // A close-range fighter from now on.
    combat.attackRange[1] = 200.0f;
    combat.aggressiveRange = 400.0f;
    // Written into the spawn arguments first because Parse reads the action from them. The two
    // fields after Parse are set last for the opposite reason: parsing would replace them.
    spawnArgs.Set("action_meleeAttack_rate", FormatTemp("%f", 0.3f));
    actionMeleeAttack.Parse(spawnArgs, "action_meleeAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionMeleeAttack.failRate = 200;
    actionMeleeAttack.chance = 1.0f;
    // Takes the ranged tactic out of the available set, in keeping with the two actions disabled
    // above.
    combat.tacticalMaskAvailable &= ~RANGED_BIT;
    actionMeleeAttack.timer.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
    actionChargeAttack.timer.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
    if (scriptPostWeaponDestroyed.FunctionName() != nullptr && scriptPostWeaponDestroyed.FunctionName()[0] != '\0') {
        // The tank's name is inserted into a local copy of the call, so the stored script does not
        // gain a parameter.
        wzScriptFuncUtility call(scriptPostWeaponDestroyed);
        call.InsertParm(NameText(), 0);
        call.CallFunc(nullptr);
    }
}

// ---- Movement and tactics -----------------------------------------------------------------------------

bool wzMonsterLightTank::UpdateMoveMode() {
    // The tank runs exactly when its tactic is melee. The result is true when the wanted gait
    // differs from the present one, so the caller learns that a change is due.
    move.fl.run = combat.tacticalCurrent == AITACTICAL_MELEE;
    return move.fl.run != move.fl.running;
}

int wzMonsterLightTank::FilterTacticalFlags(int kinds) {
    // With the arm intact, the ranged tactic is withheld from an enemy inside attackRange[1]. If
    // that limit were 400, an enemy at 300 would bar it and one at 500 would not; a range of 0
    // bars it whatever the limit.
    if (flamethrowerHealth > 0 && (enemy.range == 0.0f || enemy.range < combat.attackRange[1])) kinds &= ~RANGED_BIT;
    if (gameLocal.gameTime < meleeHoldTime) kinds &= ~MELEE_BIT;
    return hxAI::FilterTacticalFlags(kinds);
}

void wzMonsterLightTank::OnStopMove(int command) {
    hxAI::OnStopMove(command);
    // Without an enemy there is nothing to attack, so the timers keep their waits.
    if (enemy.ent.GetEntity() == nullptr) return;
    if (combat.tacticalCurrent == AITACTICAL_RANGED) {
        // On arrival the waits of the tactic's own attacks are set to the present action time, so
        // the tank need not stand idle first. The ranged attack is also held by a shared timer,
        // which is why that one is set too.
        actionRangedAttack.timer.SetTime(actionTime);
        actionTimerRangedAttack.SetTime(actionTime);
        actionFlameThrower.timer.SetTime(actionTime);
    } else if (combat.tacticalCurrent == AITACTICAL_MELEE) {
        actionMeleeAttack.timer.SetTime(actionTime);
        actionChargeAttack.timer.SetTime(actionTime);
    }
}

void wzMonsterLightTank::AnnounceTactical(int kind) {
    const bool melee = kind == AITACTICAL_MELEE;
    // Melee turns both distance weapons off and any other tactic turns them on. CheckCombatActions
    // lifts the ban when the melee makes no headway.
    actionFlameThrower.fl.disabled = melee;
    actionRangedAttack.fl.disabled = melee;
}

// ---- Actions --------------------------------------------------------------------------------------------

bool wzMonsterLightTank::CheckEvadeLeftAction(const wzAICombatAction& action, int anim) {
    // Neither evade is allowed in melee or without the arm; CheckEvadeRightAction keeps the same
    // rule.
    if (weaponDestroyed || combat.tacticalCurrent == AITACTICAL_MELEE) return false;
    return hxAI::CheckEvadeLeftAction(action, anim);
}

bool wzMonsterLightTank::CheckEvadeRightAction(const wzAICombatAction& action, int anim) {
    if (weaponDestroyed || combat.tacticalCurrent == AITACTICAL_MELEE) return false;
    return hxAI::CheckEvadeRightAction(action, anim);
}

bool wzMonsterLightTank::CheckChargeAttackAction(const wzAICombatAction&, int) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr || !enemy.fl.inFov || weaponDestroyed) return false;
    // The general view flag is not enough for a charge: the enemy's origin must also pass this
    // separate, tighter test.
    if (!PointInFieldOfView(enemyEntity->physics->OriginOf(0), 10.0f)) return false;
    hxAnimator* animator = AnimatorOf();
    // The charge may start only out of the "run" anim, and every step to its name can be null,
    // with null meaning no charge. UpdateMoveMode asks for running only in melee, which ties the
    // charge to that tactic.
    const hxAnimBlend* torso = animator != nullptr ? animator->CurrentAnim(ANIMCHANNEL_TORSO) : nullptr;
    const char* base = torso != nullptr ? torso->AnimBaseName() : nullptr;
    return base != nullptr && hxStr::CompareNoCase(base, "run") == 0;
}

bool wzMonsterLightTank::CheckPowerupAction(const wzAICombatAction&, int) {
    // An armed tank does not stop to power up in melee. Without the arm melee is its normal state,
    // so there the tactic is no bar.
    if (!weaponDestroyed && combat.tacticalCurrent == AITACTICAL_MELEE) return false;
    if (health > POWERUP_HEALTH) return false;
    // Any recent pain puts the power-up off, the loss of the arm included, since DestroyWeapon
    // stamps the same time.
    return Since(pain.lastTakenTime) >= POWERUP_PAIN_WAIT_MS;
}

bool wzMonsterLightTank::CheckCombatActions() {
    // The first action that starts ends the pass, so the order is the priority: flame, charge,
    // pain, evades, jump and leap, melee, ranged and last the power-up.
    if (PerformCombatAction(actionFlameThrower, &hxAI::CheckEnemyVisibleAction, nullptr)) return true;
    const ActionCheck charge = static_cast<ActionCheck>(&wzMonsterLightTank::CheckChargeAttackAction);
    if (PerformCombatAction(actionChargeAttack, charge, nullptr)) return true;
    if (CheckPainAction()) return true;
    if (PerformCombatAction(actionEvadeLeft, &hxAI::CheckEvadeLeftAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionEvadeRight, &hxAI::CheckEvadeRightAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionJumpBack, &hxAI::CheckAnimMoveAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionLeapAttack, &hxAI::CheckLeapAction, nullptr)) return true;
    if (PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr)) {
        // A melee attack that starts proves the tank can reach its enemy, so the stall count
        // begins again.
        meleeStallTime = 0;
        return true;
    }
    // When melee stalls, the weapons that AnnounceTactical turned off are allowed again. The
    // ranged attack below can use this in the same pass; the flamethrower was already tried and
    // waits for the next.
    if (Monster_MeleeStalled(*this, meleeStallTime)) {
        actionFlameThrower.fl.disabled = false;
        actionRangedAttack.fl.disabled = false;
    }
    if (PerformCombatAction(actionRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    const ActionCheck powerup = static_cast<ActionCheck>(&wzMonsterLightTank::CheckPowerupAction);
    return PerformCombatAction(actionPowerup, powerup, nullptr);
}

// ---- States -----------------------------------------------------------------------------------------

int wzMonsterLightTank::State_Killed(const hxStateParms& parms) {
    // Both effects can still be running at death, and the trail has no other stop here.
    StopEffectByKey("fx_destroy_arm_trail", false);
    StopEffectByKey("fx_flame_muzzle", false);
    return hxAI::State_Killed(parms);
}

int wzMonsterLightTank::State_Torso_FlameThrower(const hxStateParms& parms) {
    DisableAnimChannel(ANIMCHANNEL_LEGS);
    Monster_EffectOnJoint(*this, "fx_flame_muzzle", "gun_effect", true);
    PlayChannelAnim(ANIMCHANNEL_TORSO, "flamethrower", parms.blendFrames);
    // The firing state ends at once and leaves the rest to the think state, posted with a delay,
    // which watches the enemy and the anim.
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_FlameThrowerThink", 0, 500);
    return SRESULT_DONE;
}

int wzMonsterLightTank::State_Torso_FlameThrowerThink(const hxStateParms&) {
    if (enemy.fl.inFov && !IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_WAIT;
    // The flame stops early once the enemy leaves its view.
    StopEffectByKey("fx_flame_muzzle", false);
    return SRESULT_DONE;
}

int wzMonsterLightTank::State_Torso_Pain(const hxStateParms& parms) {
    // Pain can take the torso channel before the think state has run to its end, so the flame is
    // stopped here too.
    StopEffectByKey("fx_flame_muzzle", false);
    return hxAI::State_Torso_Pain(parms);
}

int wzMonsterLightTank::State_Torso_RangedAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // On the move and already facing its target, the tank fires with the torso alone and
            // its legs keep going. Otherwise the legs channel is disabled and a different attack
            // anim is played.
            if (move.fl.moving && IsFacingIdealYaw()) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_torso", parms.blendFrames);
            } else {
                DisableAnimChannel(ANIMCHANNEL_LEGS);
                PlayChannelAnim(ANIMCHANNEL_TORSO, "range_megaattack", parms.blendFrames);
            }
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterLightTank::State_Torso_PowerUp(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // Stamped once on entry; stage 2 measures the longest allowed time from here,
            // including the opening anim.
            powerupStartTime = gameLocal.gameTime;
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "powerup_start", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            CycleChannelAnim(ANIMCHANNEL_TORSO, "powerup_loop", parms.blendFrames);
            return SRESULT_STAGE(2);
        case 2:
            // Each pass heals one point, and the test follows the gain. From 90 with a "health" of
            // 100 it takes ten passes, unless POWERUP_MAX_MS runs out first. A missing key reads
            // as 0 and ends the loop after one point.
            if (health < INT32_MAX) health += 1;
            if (health < spawnArgs.GetInt("health", "0") && Since(powerupStartTime) <= POWERUP_MAX_MS) {
                return SRESULT_WAIT;
            }
            PlayChannelAnim(ANIMCHANNEL_TORSO, "powerup_end", parms.blendFrames);
            return SRESULT_STAGE(3);
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}
