// wzMonsterVornakMarine: its conditions (evades after pain, range-chance tests), the order of its
// own actions after the base ones, and its standing, moving, roll and spray attack states.
#include "matchmod/monster/MonsterVornakMarine.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

// Adds the marine's own attacks to those of the base AI. CheckCombatActions offers them in a fixed
// order, each with a check that reads the shared enemy, pain and combat data, and the torso states
// registered here play the attacks. ChooseShotCount sets how many shots a ranged attack gets, and
// the states count them down stage by stage. Values from spawn keys are not saved, so both Spawn
// and Restore have to read them.
const hxStateCallback wzMonsterVornakMarine::stateTable[] = {
    MONSTER_STATE(wzMonsterVornakMarine, "Torso_RollAttack", State_Torso_RollAttack),
    MONSTER_STATE(wzMonsterVornakMarine, "Torso_RangedAttack", State_Torso_RangedAttack),
    MONSTER_STATE(wzMonsterVornakMarine, "Torso_MovingRangedAttack", State_Torso_MovingRangedAttack),
    MONSTER_STATE(wzMonsterVornakMarine, "Torso_SprayAttack", State_Torso_SprayAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterVornakMarine, wzMonsterVornakMarine::stateTable)

namespace {
constexpr int SND_CHANNEL_WEAPON = 6;

// The formatted name is put into a string of its own, so it does not depend on the temporary
// buffer while the caller tests and plays it.
hxStr Variant(const char* format, int variant) { return hxStr(FormatTemp(format, variant)); }
}  // namespace

void wzMonsterVornakMarine::ReadSpawnKeys() {
    maxShots = Monster_IntKey(spawnArgs, "maxShots", "1");
    minShots = Monster_IntKey(spawnArgs, "minShots", "1");
    // Given in seconds and kept in milliseconds: the default 0.2 becomes 200.
    attackRate = Monster_SecondsKeyMs(spawnArgs, "attackRate", "0.2");
    const hxAnimator* animator = AnimatorOf();
    // Without an animator the joint is -1, and the moving attack then skips its shot and muzzle
    // flash.
    attackJoint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("attackJoint", "muzzle")) : -1;
}

void wzMonsterVornakMarine::Spawn() {
    actionStrafe.Parse(spawnArgs, "action_strafe", nullptr, 0);
    actionCrouchRangedAttack.Parse(spawnArgs, "action_crouchRangedAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionRollAttack.Parse(spawnArgs, "action_rollAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionSprayAttack.Parse(spawnArgs, "action_sprayAttack", "Torso_SprayAttack", AIACTION_PARSE_ATTACK);
    actionAngry.Parse(spawnArgs, "action_angry", nullptr, 0);
    actionReload.Parse(spawnArgs, "action_reload", nullptr, 0);
    ReadSpawnKeys();
    shots = 0;
    shotsFired = 0;
}

// Restore reads the fields in this same order, so a field added to one has to be added at the same
// place in the other.
void wzMonsterVornakMarine::Save(hxSaveGame* savefile) const {
    actionStrafe.Save(savefile);
    actionCrouchRangedAttack.Save(savefile);
    actionRollAttack.Save(savefile);
    actionSprayAttack.Save(savefile);
    actionAngry.Save(savefile);
    actionReload.Save(savefile);
    savefile->WriteInt(shots);
    savefile->WriteInt(shotsFired);
    savefile->WriteInt(attackVariant);
    savefile->WriteBool(sprayRight);
    savefile->WriteInt(sprayCount);
    savefile->WriteInt(nextShotTime);
}

void wzMonsterVornakMarine::Restore(hxRestoreGame* savefile) {
    actionStrafe.Restore(savefile);
    actionCrouchRangedAttack.Restore(savefile);
    actionRollAttack.Restore(savefile);
    actionSprayAttack.Restore(savefile);
    actionAngry.Restore(savefile);
    actionReload.Restore(savefile);
    savefile->ReadInt(shots);
    savefile->ReadInt(shotsFired);
    savefile->ReadInt(attackVariant);
    savefile->ReadBool(sprayRight);
    savefile->ReadInt(sprayCount);
    savefile->ReadInt(nextShotTime);
    ReadSpawnKeys();
}

// ---- Conditions ------------------------------------------------------------------------------------------

int wzMonsterVornakMarine::ChooseShotCount() {
    const int64_t span = static_cast<int64_t>(maxShots) - minShots + 1;
    int64_t r = 0;
    // The span is 0 when maxShots is one below minShots; the remainder would then divide by zero,
    // so minShots is used as it is.
    if (span != 0) {
        r = gameLocal.random.RandomInt() % span;
        // A remainder takes the sign of the drawn number, so a negative one is lifted back into
        // range.
        if (r < 0) r += span < 0 ? -span : span;
    }
    const double scaled = static_cast<double>(static_cast<int64_t>(minShots) + r) * static_cast<double>(combat.aggressiveScale);
    return static_cast<int32_t>(std::clamp(scaled, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Thins out attacks by distance. With a range of 100 to 500 and the enemy at 200, d is 100 and w
// is 400: the inverse key passes about 75 percent of the time and favours near enemies, the plain
// key about 25 percent and favours far ones. With both set, two separate draws must pass; with
// neither, the answer is true.
bool wzMonsterVornakMarine::PassesRangeChance(const wzAICombatAction& action) {
    const float d = enemy.range - action.minRange;
    const float w = action.maxRange - action.minRange;
    if (Monster_IntKey(spawnArgs, "rangeAttackChanceInverse", "0") != 0) {
        if (d > gameLocal.random.RandomFloat() * w) return false;
    }
    if (Monster_IntKey(spawnArgs, "rangeAttackChance", "0") != 0) {
        if (gameLocal.random.RandomFloat() * w > d) return false;
    }
    return true;
}

bool wzMonsterVornakMarine::HurtRecently() const {
    // A marine never hurt has no pain time, however early in the map it is asked.
    return pain.lastTakenTime != 0 && static_cast<int64_t>(gameLocal.gameTime) - pain.lastTakenTime <= RECENT_PAIN_MS;
}

// True for a living enemy that is in the field of view, was seen within maxLostVisTime and is
// still within 128 units of where it was last known to be. It may be out of sight at the moment,
// which lets the marine fire at an enemy that has just ducked away.
bool wzMonsterVornakMarine::EnemyRecentlySeenNearby() const {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->health <= 0 || enemyEntity->physics == nullptr) return false;
    if (!enemy.fl.inFov || !combat.fl.seenEnemyDirectly) return false;
    if (enemy.lastVisibleTime == 0 || combat.maxLostVisTime <= gameLocal.gameTime - enemy.lastVisibleTime) return false;
    return (enemyEntity->physics->OriginOf(0) - enemy.lastKnownPosition).Length() <= 128.0f;
}

// Recent pain allows either side, but a shot counts for just one: a negative angle within the last
// 100 ms for the left, zero or above for the right. An anim of 0 or less means there is no
// movement to test for room.
bool wzMonsterVornakMarine::CheckEvadeLeftAction(const wzAICombatAction&, int anim) {
    const bool danger = combat.shotAtAngle < 0.0f && static_cast<float>(gameLocal.gameTime) - combat.shotAtTime <= 100.0f;
    return (HurtRecently() || danger) && (anim <= 0 || AnimMoveIsClear(anim));
}

bool wzMonsterVornakMarine::CheckEvadeRightAction(const wzAICombatAction&, int anim) {
    const bool danger = combat.shotAtAngle >= 0.0f && static_cast<float>(gameLocal.gameTime) - combat.shotAtTime <= 100.0f;
    return (HurtRecently() || danger) && (anim <= 0 || AnimMoveIsClear(anim));
}

bool wzMonsterVornakMarine::CheckAnimMoveAction(const wzAICombatAction&, int anim) {
    // Without damage or recent pain the marine does not make this move, however clear the way is.
    if (!aifl.damage && !HurtRecently()) return false;
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->health <= 0 || !enemy.fl.inFov || !enemy.fl.visible) return false;
    return anim <= 0 || AnimMoveIsClear(anim);
}

bool wzMonsterVornakMarine::CheckEnemyVisibleAction(const wzAICombatAction& action, int anim) {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->health <= 0 || !enemy.fl.inFov) return false;
    // The range draw comes before the base check, so a failed draw saves the work of that check.
    if (!PassesRangeChance(action)) return false;
    return hxAI::CheckEnemyVisibleAction(action, anim);
}

bool wzMonsterVornakMarine::CheckCrouchAction(const wzAICombatAction& action, int anim) {
    if (!EnemyRecentlySeenNearby() || !PassesRangeChance(action)) return false;
    // The enemy need not be visible now, so the animation itself is tested for whether it can hit
    // from the marine's place.
    return anim <= 0 || CanHitEnemyFromOffset(anim, hxVec3(0.0f, 0.0f, 0.0f));
}

bool wzMonsterVornakMarine::CheckRollAction(const wzAICombatAction&, int anim) {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->health <= 0 || !enemy.fl.inFov || !enemy.fl.visible) return false;
    return anim <= 0 || AnimMoveIsClear(anim);
}

bool wzMonsterVornakMarine::CheckSprayAction(const wzAICombatAction&, int) {
    if (!EnemyRecentlySeenNearby()) return false;
    // The pointers need no test here, since EnemyRecentlySeenNearby has already refused a missing
    // enemy or one without physics.
    const hxVec3 v = enemy.ent.GetEntity()->physics->LinearVelocityOf(0);
    // An enemy standing perfectly still is not sprayed.
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

bool wzMonsterVornakMarine::CheckStrafeAction(const wzAICombatAction&, int anim) {
    if (!enemy.fl.visible || !enemy.fl.inFov || !move.fl.done) return false;
    if (anim <= 0 || AnimMoveIsClear(anim)) return true;
    // This check has a side effect: a strafe with no room also clears the tactical update time
    // while the marine is in its ranged tactic.
    if (combat.tacticalCurrent == AITACTICAL_RANGED) combat.tacticalUpdateTime = 0;
    return false;
}

bool wzMonsterVornakMarine::CheckFacingEnemyAction(const wzAICombatAction&, int) {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    return enemyEntity != nullptr && enemyEntity->health > 0 && enemy.fl.inFov && enemy.fl.visible;
}

bool wzMonsterVornakMarine::CheckCombatActions() {
    // The base actions go first and the first one that starts ends the search, so the order below
    // is a ranking.
    if (hxAI::CheckCombatActions()) return true;
    using Check = ActionCheck;
    // Crouch, roll and spray share one timer with each other, so they are spaced as a group;
    // strafe, angry and reload pass no shared timer.
    if (PerformCombatAction(actionCrouchRangedAttack, static_cast<Check>(&wzMonsterVornakMarine::CheckCrouchAction),
                            &actionTimerRangedAttack)) {
        return true;
    }
    if (PerformCombatAction(actionRollAttack, static_cast<Check>(&wzMonsterVornakMarine::CheckRollAction),
                            &actionTimerRangedAttack)) {
        return true;
    }
    if (PerformCombatAction(actionSprayAttack, static_cast<Check>(&wzMonsterVornakMarine::CheckSprayAction),
                            &actionTimerRangedAttack)) {
        return true;
    }
    if (PerformCombatAction(actionStrafe, static_cast<Check>(&wzMonsterVornakMarine::CheckStrafeAction), nullptr)) {
        return true;
    }
    const Check facing = static_cast<Check>(&wzMonsterVornakMarine::CheckFacingEnemyAction);
    // Angry and reload use the same check, so reload gets its turn only when angry did not start.
    if (PerformCombatAction(actionAngry, facing, nullptr)) return true;
    return PerformCombatAction(actionReload, facing, nullptr);
}

void wzMonsterVornakMarine::OnStopMove(int) {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->health <= 0 || combat.tacticalCurrent == AITACTICAL_HIDE) return;
    if (combat.tacticalCurrent == AITACTICAL_MELEE) {
        // Setting the timers to actionTime drops any longer wait left from before, so the marine
        // can attack soon after it stops. In melee that is done for the melee attack alone, and
        // while hiding for none.
        actionMeleeAttack.timer.nextTime = actionTime;
        return;
    }
    actionRangedAttack.timer.nextTime = actionTime;
    actionTimerRangedAttack.nextTime = actionTime;
    actionCrouchRangedAttack.timer.nextTime = actionTime;
    actionRollAttack.timer.nextTime = actionTime;
    actionSprayAttack.timer.nextTime = actionTime;
}

bool wzMonsterVornakMarine::EnemyDriftsRight() const {
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    hxVec3 v = enemyEntity->physics->LinearVelocityOf(0);
    v.z = 0.0f;
    if (v.LengthSqr() > 0.0f) v.Normalize();
    // viewAxis[1] points left, so a product of zero or less means drifting right. A still enemy
    // gives 0 and counts as right, while a missing one was answered with false above and counts as
    // left.
    return v * viewAxis[1] <= 0.0f;
}

// ---- States --------------------------------------------------------------------------------------------

int wzMonsterVornakMarine::State_Torso_RangedAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            // A running marine that already faces its way hands over to the moving attack, so its
            // legs are not taken from it. An attack that overrides the legs stays here.
            if (move.fl.moving && move.fl.runAnim && !actionRangedAttack.fl.overrideLegs && IsFacingIdealYaw()) {
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_MovingRangedAttack", parms.blendFrames);
                return SRESULT_DONE;
            }
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // One variant, 1 or 2, is drawn and kept for the start, loop and end animations, so
            // that they match.
            attackVariant = 1 + gameLocal.random.RandomInt() % 2;
            shots = ChooseShotCount();
            shotsFired = 0;
            const hxStr start = Variant("range_attack%d_start", attackVariant);
            if (HasChannelAnim(ANIMCHANNEL_TORSO, start.Text())) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, start.Text(), parms.blendFrames);
                return SRESULT_STAGE(1);
            }
            // The start animation is optional; without it the loop begins at once.
            return SRESULT_STAGE(2);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, Variant("range_attack%d_loop", attackVariant).Text(), 0);
            // Counted as the loop starts, before any test, so at least one shot is played even
            // when the drawn count is 0.
            shots--;
            shotsFired++;
            return SRESULT_STAGE(3);
        case 3:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // An enemy that leaves the view cuts the attack short, but not before minShots. With 5
            // drawn and a minimum of 2, losing sight after the first shot still brings a second
            // and then the end.
            return shots > 0 && (enemy.fl.inFov || shotsFired < minShots) ? SRESULT_STAGE(2) : SRESULT_STAGE(4);
        case 4: {
            const hxStr end = Variant("range_attack%d_end", attackVariant);
            if (!HasChannelAnim(ANIMCHANNEL_TORSO, end.Text())) return SRESULT_DONE;
            PlayChannelAnim(ANIMCHANNEL_TORSO, end.Text(), parms.blendFrames);
            return SRESULT_STAGE(5);
        }
        case 5:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

// Plays no animation, so the run goes on undisturbed: the shot, flash and sound are started from
// here, and time rather than an animation sets the pace.
int wzMonsterVornakMarine::State_Torso_MovingRangedAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            shots = ChooseShotCount();
            shotsFired = 0;
            return SRESULT_STAGE(1);
        case 1:
            shots--;
            shotsFired++;
            // Added in 64 bits and capped, so a late game time cannot wrap. At 5000 with a rate of
            // 200 the next shot is due at 5200.
            nextShotTime = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + attackRate, INT32_MAX));
            if (attackJoint != -1) {
                LoadAttackDef("base", attackJoint, enemy.ent.GetEntity(), hxVec3(0.0f, 0.0f, 0.0f));
                if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_blaster_muzzleflash", nullptr)) {
                    const hxVec3 none(0.0f, 0.0f, 0.0f);
                    PlayEffectOnJoint(effect, attackJoint, none, hxMat3::IDENTITY, false, none, false, false, 0,
                                      hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
                }
            }
            StartSoundByKey("snd_weapon_fire", SND_CHANNEL_WEAPON, 0, false, nullptr);
            return SRESULT_STAGE(2);
        case 2:
            if (gameLocal.gameTime < nextShotTime) return SRESULT_WAIT;
            // Tested after the wait, so the attack also ends when the marine has stopped running,
            // whatever the shots left.
            if (shots > 0 && (enemy.fl.inFov || shotsFired < minShots) && move.fl.runAnim && move.fl.moving) {
                return SRESULT_STAGE(1);
            }
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterVornakMarine::State_Torso_RollAttack(const hxStateParms& parms) {
    // Asked for on each call, before the stage is looked at, so the marine keeps turning to the
    // enemy's last known place through the dive and the wait after it.
    FacePoint(enemy.lastKnownPosition);
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "dive_turn", parms.blendFrames);
            // Turning is explicitly allowed during the dive; the call above relies on it.
            SetFlagOverride(AIFLAGOVERRIDE_NOTURN, false);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_LEGS, 6) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2: {
            const hxEntity* enemyEntity = enemy.ent.GetEntity();
            // An enemy lost during the roll ends the attack without a shot, while one that is
            // visible but outside the view is waited for as the marine turns.
            if (enemyEntity == nullptr || enemyEntity->health <= 0 || !enemy.fl.visible) return SRESULT_DONE;
            if (!enemy.fl.inFov) return SRESULT_WAIT;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "shotgun_range_attack", parms.blendFrames);
            return SRESULT_STAGE(3);
        }
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 2) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

// Sweeps to and fro up to three times. Stage 1 starts a sweep and stage 2 decides what follows it;
// going back to stage 1 plays the next sweep at once, because the last one has already finished.
int wzMonsterVornakMarine::State_Torso_SprayAttack(const hxStateParms& parms) {
    const auto play = [this](const char* right, const char* left) {
        PlayChannelAnim(ANIMCHANNEL_TORSO, sprayRight ? right : left, 0);
    };
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // The first sweep goes the way the enemy is drifting.
            sprayRight = EnemyDriftsRight();
            sprayCount = 0;
            play("sprayright_start", "sprayleft_start");
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            sprayCount++;
            play("sprayright_sweep", "sprayleft_sweep");
            return SRESULT_STAGE(2);
        case 2: {
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // True after the third sweep, which keeps the random turns below from going on without
            // limit.
            bool end = sprayCount > 2;
            if (!end) {
                // An even draw reverses the sweep. On an odd one the spray ends if the last sweep
                // went the way the enemy drifts, and otherwise turns to follow it: after a sweep
                // to the right with the enemy now drifting left, a left sweep comes next.
                if ((gameLocal.random.RandomInt() & 1) == 0) {
                    sprayRight = !sprayRight;
                    return SRESULT_STAGE(1);
                }
                end = sprayRight == EnemyDriftsRight();
                if (!end) {
                    sprayRight = !sprayRight;
                    return SRESULT_STAGE(1);
                }
            }
            // The side is not flipped on the way here, so the closing animation matches the last
            // sweep.
            play("sprayright_end", "sprayleft_end");
            return SRESULT_STAGE(3);
        }
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}
